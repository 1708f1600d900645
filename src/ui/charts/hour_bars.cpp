#include "ui/charts/hour_bars.h"

#include "ui/charts/chart.h"
#include "ui/theme/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QSizePolicy>
#include <algorithm>

namespace parlune::ui::charts {

HourBars::HourBars(int height) {
    setMinimumHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HourBars::set_data(QList<int> hours, int current) {
    hours_ = std::move(hours);
    current_ = current;
    update();
}

HourBars::Geometry HourBars::geometry(QSize size, const QList<int>& hours, int current) {
    Geometry g;
    const double w = size.width();
    const double h = size.height() - LABEL_BAND;
    const int largest = hours.isEmpty() ? 0 : *std::max_element(hours.begin(), hours.end());
    // Counts are never negative; a list without a positive count has no peak hour.
    const double peak = largest > 0 ? largest : 1;
    if (largest > 0)
        g.peak_hour = static_cast<int>(std::find(hours.begin(), hours.end(), largest) - hours.begin());
    g.slot = w / 24;
    const QColor green = chart_color(QString(theme::ACC));
    const QColor dark = chart_color(QString(theme::TEXT), 0.7);
    const QColor light = chart_color(QString(theme::TEXT), 0.22);
    for (qsizetype i = 0; i < hours.size(); ++i) {
        const int v = hours[i];
        const double bar_h = v != 0 ? std::max(2.0, h * v / peak) : 2.0;
        const double left = static_cast<double>(i) * g.slot + g.slot * 0.15;
        const QColor& color = i == current ? green : i == g.peak_hour ? dark : light;
        g.bars.push_back({QRectF(left, h - bar_h, g.slot * 0.7, bar_h), color});
    }
    for (const int hour : {0, 6, 12, 18, 23})
        g.labels.push_back(
            {QString::number(hour) + QLatin1Char('h'), QRectF(hour * g.slot - 10, h + 2, g.slot + 20, 16)});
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
        p.setFont(chart_font(11, QFont::DemiBold));
        for (const Label& label : g.labels)
            p.drawText(label.rect, Qt::AlignCenter, label.text);
    });
}

}  // namespace parlune::ui::charts
