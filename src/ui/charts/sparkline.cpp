/*
 * Scales a series to the widget's size and strokes it over a faint fill. set_values stores the
 * series and schedules a repaint; paintEvent passes it to geometry, whose two polygons share the
 * same curve points.
 */
#include "ui/charts/sparkline.h"

#include "ui/charts/chart.h"
#include "ui/theme/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QSizePolicy>
#include <algorithm>

namespace parlune::ui::charts {

Sparkline::Sparkline(int height) {
    setMinimumHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Sparkline::set_values(QList<double> values) {
    if (values == values_)
        return;
    values_ = std::move(values);
    update();
}

Sparkline::Geometry Sparkline::geometry(QSize size, const QList<double>& values) {
    Geometry g;
    const qsizetype n = values.size();
    if (n < 2)
        return g;
    const double w = size.width();
    // Two pixels stay free above and below, so the 2-pixel stroke is not cut at the peak or on the
    // zero line.
    const double h = size.height() - 4;
    double peak = *std::max_element(values.begin(), values.end());
    if (peak <= 0)  // counts are never negative; an all-zero series lies on the zero line
        peak = 1;
    // The early return for n < 2 keeps this divisor at 1 or more.
    const double step = w / static_cast<double>(n - 1);
    g.area << QPointF(0, h + 2);
    for (qsizetype i = 0; i < n; ++i) {
        // At a height of 44, h is 40: the peak lies at y = 2, half of it at 22, zero at 42.
        const QPointF pt(static_cast<double>(i) * step, 2 + h - h * values[i] / peak);
        g.line << pt;
        g.area << pt;
    }
    g.area << QPointF(w, h + 2);
    return g;
}

void Sparkline::paintEvent(QPaintEvent* /*event*/) {
    if (values_.size() < 2)
        return;
    paint_guarded(this, [this](QPainter& p) {
        const Geometry g = geometry(size(), values_);
        QPainterPath area;
        area.addPolygon(g.area);
        p.fillPath(area, chart_color(QString(theme::TEXT), 0.07));
        QPainterPath line;
        line.addPolygon(g.line);
        p.setPen(QPen(chart_color(QString(theme::TEXT)), 2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(line);
    });
}

}  // namespace parlune::ui::charts
