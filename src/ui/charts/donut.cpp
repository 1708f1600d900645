/*
 * Draws a ring of proportional arcs with two lines of text in its middle. set_data stores the
 * content and asks for a repaint; paintEvent then has geometry() work out everything from the
 * current size and segments, and only draws the result.
 */
#include "ui/charts/donut.h"

#include "ui/theme/theme.h"

#include <QPainter>

namespace parlune::ui::charts {

Donut::Donut(int size) {
    setFixedSize(size, size);
}

void Donut::set_data(QList<Segment> segments, QString center, QString caption) {
    // Unchanged data costs no repaint.
    if (segments == segments_ && center == center_ && caption == caption_)
        return;
    segments_ = std::move(segments);
    center_ = std::move(center);
    caption_ = std::move(caption);
    update();
}

Donut::Geometry Donut::geometry(QSize size, const QList<Segment>& segments) {
    const double w = size.width();
    const double h = size.height();
    Geometry g;
    // Inset by half the stroke, because the pen is centred on this line: at size 150 the ring is
    // 136 wide and starts at 7.
    g.ring = QRectF(STROKE / 2.0, STROKE / 2.0, w - STROKE, h - STROKE);
    g.center_rect = QRectF(0, h / 2 - 22, w, 26);
    g.caption_rect = QRectF(0, h / 2 + 4, w, 16);
    int non_zero = 0;
    for (const Segment& s : segments) {
        g.total += s.value;
        if (s.value != 0)
            ++non_zero;
    }
    // The text boxes are already set, so an empty ring still shows its texts, and the division
    // below never meets zero.
    if (g.total == 0)
        return g;
    const int gap = non_zero > 1 ? GAP : 0;
    int start = 1440;
    for (const Segment& s : segments) {
        if (s.value <= 0)
            continue;
        // Values 1 and 3 give spans -1440 and -4320, drawn as -1408 and -4288. An arc no longer
        // than the gap stays whole, as shortening it would turn its direction.
        const int span = trunc_to_int(-5760.0 * s.value / g.total);
        g.arcs.push_back({start, span < -gap ? span + gap : span, chart_color(s.color)});
        // Advances by the full span, so the gap stays open before the next arc.
        start += span;
    }
    g.end = start;
    return g;
}

void Donut::paintEvent(QPaintEvent* /*event*/) {
    paint_guarded(this, [this](QPainter& p) {
        const Geometry g = geometry(size(), segments_);
        p.setPen(QPen(chart_color(QString(theme::LINE)), STROKE));
        p.drawEllipse(g.ring);
        for (const Arc& arc : g.arcs) {
            // Flat caps end at the exact angle; longer ones would cover the gap.
            p.setPen(QPen(arc.color, STROKE, Qt::SolidLine, Qt::FlatCap));
            p.drawArc(g.ring, arc.start, arc.span);
        }
        p.setPen(chart_color(QString(theme::TEXT)));
        p.setFont(chart_font(22, QFont::ExtraBold));
        p.drawText(g.center_rect, Qt::AlignCenter, center_);
        p.setPen(chart_color(QString(theme::MUTED)));
        p.setFont(chart_font(11, QFont::DemiBold));
        p.drawText(g.caption_rect, Qt::AlignCenter, caption_);
    });
}

}  // namespace parlune::ui::charts
