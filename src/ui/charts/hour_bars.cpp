/*
 * Turns counts per hour into bar and label rectangles and paints them. The constructor lays out
 * the label texts once, set_data stores new counts and asks for a repaint, and paintEvent runs
 * geometry on the current size and draws the result. labels_ and Geometry::labels both follow the
 * order of kLabelled, since the painter pairs them by index.
 */
#include "ui/charts/hour_bars.h"

#include "ui/charts/chart.h"
#include "ui/theme/theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QSizePolicy>
#include <algorithm>

namespace parlune::ui::charts {

namespace {

constexpr int kLabelled[] = {0, 6, 12, 18, 23};

QFont label_font() {
    return chart_font(11, QFont::DemiBold);
}

QString label_text(int hour) {
    return QString::number(hour) + QLatin1Char('h');
}

}  // namespace

HourBars::HourBars(int height) {
    setMinimumHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    for (const int hour : kLabelled)
        labels_.push_back(static_text(label_text(hour), label_font()));
}

void HourBars::set_data(QList<int> hours, int current) {
    if (hours == hours_ && current == current_)
        return;
    hours_ = std::move(hours);
    current_ = current;
    update();
}

HourBars::Geometry HourBars::geometry(QSize size, const QList<int>& hours, int current) {
    Geometry g;
    const double w = size.width();
    // The bars stand on y = h, above the label band: a height of 150 leaves 132.
    const double h = size.height() - LABEL_BAND;
    const int largest = hours.isEmpty() ? 0 : *std::max_element(hours.begin(), hours.end());
    // Counts are never negative; a list without a positive count has no peak hour.
    const double peak = largest > 0 ? largest : 1;
    if (largest > 0)
        g.peak_hour = static_cast<int>(std::find(hours.begin(), hours.end(), largest) - hours.begin());
    // A slot is a 24th of the width whatever the length of the list.
    g.slot = w / 24;
    const QColor green = chart_color(QString(theme::ACC));
    const QColor dark = chart_color(QString(theme::TEXT), 0.7);
    const QColor light = chart_color(QString(theme::TEXT), 0.22);
    for (qsizetype i = 0; i < hours.size(); ++i) {
        const int v = hours[i];
        // An hour without a count keeps a stub of 2 pixels, and tiny bars are raised to it. With h
        // = 132 and a peak of 40, a count of 10 gives 33.
        const double bar_h = v != 0 ? std::max(2.0, h * v / peak) : 2.0;
        const double left = static_cast<double>(i) * g.slot + g.slot * 0.15;
        // The current hour stays green even when it is also the peak.
        const QColor& color = i == current ? green : i == g.peak_hour ? dark : light;
        g.bars.push_back({QRectF(left, h - bar_h, g.slot * 0.7, bar_h), color});
    }
    const QFontMetricsF metrics(label_font());
    for (const int hour : kLabelled) {
        Label label{label_text(hour), QRectF(hour * g.slot - 10, h + 2, g.slot + 20, 16), {}};
        const double text_w = metrics.horizontalAdvance(label.text);
        // For w = 240, hour 23 is centred at 235; a text 20 wide would start at 225 and is moved
        // to 220.
        const double left = std::max(0.0, std::min(label.rect.center().x() - text_w / 2, w - text_w));
        label.shown = QRectF(left, label.rect.top(), text_w, label.rect.height());
        g.labels.push_back(label);
    }
    return g;
}

void HourBars::paintEvent(QPaintEvent* /*event*/) {
    paint_guarded(this, [this](QPainter& p) {
        const Geometry g = geometry(size(), hours_, current_);
        for (const Bar& bar : g.bars) {
            QPainterPath path;
            path.addRoundedRect(bar.rect, 2, 2);
            p.fillPath(path, bar.color);
        }
        p.setPen(chart_color(QString(theme::MUTED)));
        p.setFont(label_font());
        for (size_t i = 0; i < g.labels.size(); ++i)
            draw_centred(p, labels_[i], g.labels[i].shown);
    });
}

}  // namespace parlune::ui::charts
