/*
 * Draws one stacked column per day over five grid lines. set_data stores the bars and lays out
 * their texts; paintEvent then asks geometry for the rectangles of the current size and draws
 * grid, blocks, totals and labels. bars_, labels_, totals_ and the columns of the geometry share
 * one index, so they must keep the same length and order.
 */
#include "ui/charts/stacked_bars.h"

#include "ui/theme/theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QSizePolicy>
#include <algorithm>
#include <cmath>
#include <limits>

namespace parlune::ui::charts {

namespace {

double sum_of(const QList<Segment>& segs) {
    double total = 0;
    for (const Segment& s : segs)
        total += s.value;
    return total;
}

// The total's whole part toward zero, plain digits.
QString whole_text(double total) {
    const double t = std::trunc(total);
    // Infinity and NaN have no integer form, so they must leave before the cast below.
    if (!std::isfinite(t))
        return QString::number(t);
    // As a double this limit rounds up to 2^63, which qint64 cannot hold; hence >= in the test,
    // with format 'f' printing larger totals without an exponent.
    constexpr double lim = static_cast<double>(std::numeric_limits<qint64>::max());
    if (std::fabs(t) >= lim)
        return QString::number(t, 'f', 0);
    return QString::number(static_cast<qint64>(t));
}

QFont label_font(bool bold) {
    return chart_font(11, bold ? QFont::ExtraBold : QFont::DemiBold);
}

// A text of width `text_w` centred on `box`, moved inside 0..`w` where it would run past an edge.
QRectF kept_inside(const QRectF& box, double text_w, double w) {
    double left = box.center().x() - text_w / 2;
    // The left edge wins when the text is wider than the chart, because max is applied last.
    left = std::max(0.0, std::min(left, w - text_w));
    return QRectF(left, box.top(), text_w, box.height());
}

}  // namespace

StackedBars::StackedBars(int height) {
    setMinimumHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void StackedBars::set_data(QList<DayBar> bars) {
    if (bars == bars_)
        return;
    bars_ = std::move(bars);
    labels_.clear();
    totals_.clear();
    const QFont total_font = label_font(true);
    for (const DayBar& bar : bars_) {
        labels_.push_back(static_text(bar.text, label_font(bar.bold)));
        const double total = sum_of(bar.segs);
        // A zero total gets an empty text rather than no entry, which keeps totals_ in step with
        // bars_.
        totals_.push_back(static_text(total != 0 ? whole_text(total) : QString(), total_font));
    }
    update();
}

StackedBars::Geometry StackedBars::geometry(QSize size, const QList<DayBar>& bars) {
    const int w = size.width();
    const int h = size.height();
    Geometry g;
    g.plot_h = h - TOP - BOTTOM;
    // The peak starts at 1, so a chart of empty days never divides by zero.
    for (const DayBar& bar : bars)
        g.peak = std::max(g.peak, sum_of(bar.segs));
    // At a height of 210, plot_h is 170 and the lines fall at 18, 60.5, 103, 145.5 and 188.
    for (int i = 0; i < 5; ++i)
        g.grid_y[static_cast<size_t>(i)] = TOP + g.plot_h * i / 4.0;

    // An empty list counts as one bar, to keep the slot width finite.
    const auto n = std::max<qsizetype>(1, bars.size());
    g.slot = static_cast<double>(w) / static_cast<double>(n);
    g.bar_w = std::max(4.0, std::min(36.0, g.slot * 0.62));
    // Thinning interval for the labels: 90 bars give 6, so bars 0, 6, 12 and so on are labelled.
    const qsizetype step = std::max<qsizetype>(1, n / 15);
    const QFontMetricsF plain(label_font(false));
    const QFontMetricsF bold(label_font(true));

    g.columns.reserve(static_cast<size_t>(bars.size()));
    for (qsizetype i = 0; i < bars.size(); ++i) {
        const DayBar& bar = bars[i];
        Column col;
        const double left = static_cast<double>(i) * g.slot;
        const double x = left + (g.slot - g.bar_w) / 2;
        // y starts on the baseline and climbs by each block's height; after the loop it is the top
        // of the stack, where the total is placed.
        double y = TOP + g.plot_h;
        for (const Segment& seg : bar.segs) {
            if (seg.value <= 0)
                continue;
            const double seg_h = g.plot_h * seg.value / g.peak;
            y -= seg_h;
            col.blocks.push_back({QRectF(x, y, g.bar_w, seg_h), chart_color(seg.color)});
        }
        const double total = sum_of(bar.segs);
        if (total != 0) {
            col.total = whole_text(total);
            col.total_rect = QRectF(x - 10, y - 16, g.bar_w + 20, 14);
        }
        col.labelled = n <= 31 || i % step == 0 || bar.bold;
        col.label_rect = QRectF(left - 6, h - BOTTOM + 4, g.slot + 12, 16);
        // Measured in the weight the label is painted with, since bold text is wider and would
        // otherwise sit off centre.
        const double text_w = (bar.bold ? bold : plain).horizontalAdvance(bar.text);
        col.label_text = kept_inside(col.label_rect, text_w, w);
        g.columns.push_back(std::move(col));
    }
    return g;
}

void StackedBars::paintEvent(QPaintEvent* /*event*/) {
    paint_guarded(this, [this](QPainter& p) {
        const Geometry g = geometry(size(), bars_);
        p.setPen(QPen(chart_color(QString(theme::LINE)), 1));
        for (const double y : g.grid_y)
            p.drawLine(QPointF(0, y), QPointF(width(), y));

        const QFont total_font = label_font(true);
        const QFont plain_font = label_font(false);
        const QColor text = chart_color(QString(theme::TEXT));
        const QColor muted = chart_color(QString(theme::MUTED));
        for (size_t i = 0; i < g.columns.size(); ++i) {
            const Column& col = g.columns[i];
            const DayBar& bar = bars_[static_cast<qsizetype>(i)];
            p.setPen(Qt::NoPen);
            for (const Block& b : col.blocks) {
                QPainterPath path;
                path.addRoundedRect(b.rect, 3, 3);
                p.fillPath(path, b.color);
            }
            p.setFont(total_font);
            p.setPen(text);
            if (!col.total.isEmpty())
                draw_centred(p, totals_[i], col.total_rect);
            if (col.labelled) {
                p.setFont(bar.bold ? total_font : plain_font);
                p.setPen(bar.bold ? text : muted);
                // Whole: a label wider than its slot runs past it, and the first and last stay inside.
                draw_centred(p, labels_[i], col.label_text);
            }
        }
    });
}

}  // namespace parlune::ui::charts
