/*
 * Draws one percentage as an arc over a ring track, with its figure in the middle. set_value
 * stores the value and schedules a repaint; both paintEvent and text() go through geometry(), so
 * the text reported is the text painted.
 */
#include "ui/charts/gauge.h"

#include "ui/charts/chart.h"
#include "ui/theme/theme.h"

#include <QPainter>
#include <cmath>
#include <utility>

namespace parlune::ui::charts {

Gauge::Gauge(int size, Decimal decimal) : decimal_(std::move(decimal)) {
    setFixedSize(size, size);
}

QString Gauge::text() const {
    return geometry(size(), value_, decimal_).text;
}

void Gauge::set_value(std::optional<double> value) {
    if (value == value_)
        return;
    value_ = value;
    update();
}

Gauge::Geometry Gauge::geometry(QSize size, std::optional<double> value, const Decimal& decimal) {
    Geometry g;
    g.ring = QRectF(STROKE / 2.0, STROKE / 2.0, size.width() - STROKE, size.height() - STROKE);
    // Without a value only the track and a dash are drawn; has_arc stays false.
    if (!value) {
        g.text = QStringLiteral("—");
        return g;
    }
    const double v = *value;
    g.has_arc = true;
    // The unrounded value picks the colour: 89.96 reads "90.0 %" but is still below 90, so it
    // takes AMBER.
    g.color = chart_color(QString(v >= 90 ? theme::ACC : v >= 70 ? theme::AMBER : theme::ERR));
    // 75 gives -4320, three quarters of the 5760 sixteenths in a circle. 120 gives -6912, more
    // than a full turn.
    g.span = trunc_to_int(-5760.0 * v / 100.0);
    // Whole values without decimals, others with one ("89.96" shows 90.0 %).
    const bool whole = v == std::trunc(v);
    const int places = whole ? 0 : 1;
    g.text = (decimal ? decimal(v, places) : QString::asprintf("%.*f", places, v)) + QStringLiteral(" %");
    return g;
}

void Gauge::paintEvent(QPaintEvent* /*event*/) {
    paint_guarded(this, [this](QPainter& p) {
        const Geometry g = geometry(size(), value_, decimal_);
        p.setPen(QPen(chart_color(QString(theme::LINE)), STROKE));
        p.drawEllipse(g.ring);
        if (g.has_arc) {
            p.setPen(QPen(g.color, STROKE, Qt::SolidLine, Qt::RoundCap));
            p.drawArc(g.ring, 1440, g.span);
        }
        p.setPen(chart_color(QString(theme::TEXT)));
        p.setFont(chart_font(22, QFont::ExtraBold));
        p.drawText(QRectF(0, 0, width(), height()), Qt::AlignCenter, g.text);
    });
}

}  // namespace parlune::ui::charts
