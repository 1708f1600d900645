/*
 * Draws segments side by side in a bar with rounded ends. set_data fixes the total that stands for
 * the full width, and paintEvent lays the fills out through geometry() at the current size.
 */
#include "ui/charts/hbar.h"

#include "ui/theme/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QSizePolicy>

namespace parlune::ui::charts {

HBar::HBar(int height) {
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HBar::set_data(QList<Segment> segments, std::optional<double> total) {
    double sum = 0.0;
    // A given total larger than the segments leaves track showing. Segments 30 and 20 on a bar 200
    // wide fill 60 and 40 with total 100, but 120 and 80 with their own sum.
    if (total) {
        sum = *total;
    } else {
        for (const Segment& s : segments)
            sum += s.value;
    }
    if (segments == segments_ && sum == total_)
        return;
    // The sum and the comparison come first, since the move empties the argument.
    segments_ = std::move(segments);
    total_ = sum;
    update();
}

HBar::Geometry HBar::geometry(QSize size, const QList<Segment>& segments, double total) {
    Geometry g;
    const double w = size.width();
    const double h = size.height();
    g.track = QRectF(0, 0, w, h);
    g.radius = h / 2;
    // Leaves only the track and avoids dividing by zero.
    if (total == 0)
        return g;
    double x = 0.0;
    for (const Segment& s : segments) {
        if (s.value <= 0)
            continue;
        const double fill_w = w * s.value / total;
        g.fills.push_back({QRectF(x, 0, fill_w, h), chart_color(s.color)});
        x += fill_w;
    }
    return g;
}

void HBar::paintEvent(QPaintEvent* /*event*/) {
    paint_guarded(this, [this](QPainter& p) {
        const Geometry g = geometry(size(), segments_, total_);
        QPainterPath track;
        track.addRoundedRect(g.track, g.radius, g.radius);
        p.fillPath(track, chart_color(QString(theme::LINE)));
        // Fills are plain rectangles; the clip rounds the outer ends and cuts whatever runs past
        // the track.
        p.setClipPath(track);
        for (const Fill& fill : g.fills)
            p.fillRect(fill.rect, fill.color);
    });
}

}  // namespace parlune::ui::charts
