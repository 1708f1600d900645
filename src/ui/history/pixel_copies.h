#pragma once
// Whether a painter's drawing can be replaced by a copy of the pixels the same drawing gave before.
#include <QPaintEngine>
#include <QPainter>
#include <QTransform>
#include <cmath>

namespace parlune::ui::history {

// Drawn on pixels one for one, at whole-pixel offsets: a copy of the pixels a drawing gave then matches the
// drawing anew.
inline bool copies_exactly(QPainter* painter) {
    const QTransform t = painter->deviceTransform();
    return painter->paintEngine() && painter->paintEngine()->type() == QPaintEngine::Raster &&
           painter->device()->devicePixelRatio() == 1 && t.type() <= QTransform::TxTranslate &&
           t.dx() == std::floor(t.dx()) && t.dy() == std::floor(t.dy()) && painter->opacity() == 1 &&
           painter->compositionMode() == QPainter::CompositionMode_SourceOver;
}

}  // namespace parlune::ui::history
