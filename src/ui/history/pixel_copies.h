#pragma once
// Whether a painter's drawing can be replaced by a copy of the pixels the same drawing gave before.
#include <QCache>
#include <QHash>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QString>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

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

// Each value written into a copy's key, four code units apiece, the key grown once (a unit at a time, it grew
// twenty times per cell).
inline void add_to_key(QString& key, std::initializer_list<qint64> values) {
    const qsizetype start = key.size();
    key.resize(start + 4 * qsizetype(values.size()));
    QChar* out = key.data() + start;
    for (const qint64 value : values)
        for (int shift = 48; shift >= 0; shift -= 16)
            *out++ = QChar(static_cast<char16_t>((value >> shift) & 0xFFFF));
}

// Drawings kept as pixels by what their pixels depend on (the key), from their second showing: one shown once
// costs nothing more. At most `kib` KiB of pixels; the count of showings starts again past `counted` keys.
class PixelCopies {
public:
    struct Copy {
        QImage pixels;
        QPoint at;  // where they go from the drawing's own origin
    };
    PixelCopies(int kib, qsizetype counted) : kept_(kib), counted_(counted) {}

    const Copy* find(const QString& key) const { return kept_.object(key); }
    // Whether this showing of `key` is the one to keep (its second).
    bool to_keep(const QString& key) {
        if (int& shown = shown_[key]; ++shown < 2) {
            if (shown_.size() > counted_)
                shown_.clear();
            return false;
        }
        shown_.remove(key);
        return true;
    }
    // `key`'s drawing cannot be copied: never tried again.
    void refuse(const QString& key) { shown_[key] = std::numeric_limits<int>::min(); }
    // Kept; `opaque` pixels without alpha, copied rather than blended.
    void keep(const QString& key, QImage pixels, QPoint at, bool opaque) {
        if (opaque)
            pixels.convertTo(QImage::Format_RGB32);
        const int cost = std::max<int>(1, static_cast<int>(pixels.sizeInBytes() / 1024));
        kept_.insert(key, new Copy{std::move(pixels), at}, cost);
    }
    void clear() {
        kept_.clear();
        shown_.clear();
    }
    qsizetype size() const { return kept_.size(); }

private:
    QCache<QString, Copy> kept_;  // cost: KiB
    QHash<QString, int> shown_;   // showings of the keys not kept yet
    qsizetype counted_;
};

}  // namespace parlune::ui::history
