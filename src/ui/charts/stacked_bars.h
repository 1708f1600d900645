#pragma once
// Requests per day: one bar per day, a stack of coloured segments from the bottom up, the bar's total
// above it and the day's label under it.
#include "ui/charts/chart.h"

#include <QList>
#include <QRectF>
#include <QSize>
#include <QStaticText>
#include <QString>
#include <QWidget>
#include <array>
#include <vector>

namespace parlune::ui::charts {

struct DayBar {
    QString text;         // drawn under the bar, as plain text
    QList<Segment> segs;  // stacked from the bottom up
    bool bold = false;    // highlighted: label extra bold in the text colour, never thinned out

    bool operator==(const DayBar&) const = default;
};

class StackedBars : public QWidget {
public:
    static constexpr int DEFAULT_HEIGHT = 210;
    static constexpr double TOP = 18;
    static constexpr double BOTTOM = 22;

    struct Block {
        QRectF rect;
        QColor color;
    };
    struct Column {
        std::vector<Block> blocks;  // bottom up; segments of value 0 or less have none
        QString total;              // empty when the bar's total is zero
        QRectF total_rect;
        bool labelled = false;  // label drawn (thinning beyond 31 bars)
        QRectF label_rect;      // centres the label, which may run past it
        QRectF label_text;      // where the label is drawn: its own width, centred on label_rect, moved
                                // inside the chart where it would run past an edge
    };
    struct Geometry {
        double plot_h = 0;
        double peak = 1;
        std::array<double, 5> grid_y{};  // top line to baseline
        double slot = 0;
        double bar_w = 0;
        std::vector<Column> columns;  // one per bar, in order
    };

    explicit StackedBars(int height = DEFAULT_HEIGHT);

    // Replaces every bar at once and schedules a repaint (none when nothing changed).
    void set_data(QList<DayBar> bars);
    const QList<DayBar>& bars() const { return bars_; }

    // Everything a paint draws, in logical pixels, for a widget of `size`.
    static Geometry geometry(QSize size, const QList<DayBar>& bars);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<DayBar> bars_;
    // Each bar's label and total, laid out once per set of bars rather than at every paint.
    std::vector<QStaticText> labels_;
    std::vector<QStaticText> totals_;
};

}  // namespace parlune::ui::charts
