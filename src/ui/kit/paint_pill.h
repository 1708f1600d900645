#pragma once
// The status pills that item delegates paint themselves (the history's result cells, the last top-ups), in
// the colours and the shape of the style sheet's status pills. Interface thread.
#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace parlune::ui::kit {

struct PillColors {
    QColor text;
    QColor background;
};

// The colours of a status pill's key (a key of theme::STATUS_COLORS; the "none" ones for any other).
const PillColors& pill_colors(const QString& status);

// The pill's body at `body`: rounded by 10 px, antialiased, in the background colour. The painter is left
// with no brush and the text colour as its pen, for the caller to draw the pill's text.
void paint_pill(QPainter* painter, const QRectF& body, const PillColors& colors);

}  // namespace parlune::ui::kit
