#pragma once
// What every painted chart shares: the segment type, colours and fonts of the theme, and the paint
// boundary. Charts draw left to right and clockwise in every language; they never mirror.
#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <functional>

class QPainter;
class QRectF;
class QStaticText;
class QWidget;

namespace parlune::ui::charts {

// One part of a whole: a quantity and the colour text ("#rrggbb") it is drawn in. A segment of
// value 0 or less is never drawn; sums (bar totals, ring totals) still count it.
struct Segment {
    double value = 0.0;
    QString color;

    bool operator==(const Segment&) const = default;
};

// The colour read from `value` with its alpha set from the fraction `alpha` (1.0 opaque).
QColor chart_color(const QString& value, double alpha = 1.0);
// A chart font: the theme families, `px` pixels high, of the given weight.
QFont chart_font(int px, QFont::Weight weight);

// `text` laid out once in `font`, to be drawn at every paint without being shaped again.
QStaticText static_text(const QString& text, const QFont& font);
// Draws `text` (laid out by static_text in the painter's font) centred in `box`, not cut to it.
void draw_centred(QPainter& painter, const QStaticText& text, const QRectF& box);

// Whole part of `value` toward zero, held inside the int range (drawArc takes whole sixteenths).
int trunc_to_int(double value);

// Opens an antialiased painter on `widget`, runs `draw`, ends the painter; an exception is logged and
// the paint abandoned. The painter works in logical pixels: Qt scales it by the device pixel ratio.
void paint_guarded(QWidget* widget, const std::function<void(QPainter&)>& draw);

}  // namespace parlune::ui::charts
