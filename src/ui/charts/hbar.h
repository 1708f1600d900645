#pragma once
// A thin horizontal bar with rounded ends, filled from the left by coloured segments in proportion
// to a total.
#include "ui/charts/chart.h"

#include <QList>
#include <QRectF>
#include <QSize>
#include <QWidget>
#include <optional>
#include <vector>

namespace parlune::ui::charts {

class HBar : public QWidget {
public:
    static constexpr int DEFAULT_HEIGHT = 8;

    struct Fill {
        QRectF rect;
        QColor color;
    };
    struct Geometry {
        QRectF track;
        double radius = 0;
        std::vector<Fill> fills;  // may run past the track's end, where the clip cuts them
    };

    explicit HBar(int height = DEFAULT_HEIGHT);

    // Without a total the whole width stands for the sum of the values (all of them, 0 and below too).
    void set_data(QList<Segment> segments, std::optional<double> total = std::nullopt);
    const QList<Segment>& segments() const { return segments_; }
    double total() const { return total_; }

    static Geometry geometry(QSize size, const QList<Segment>& segments, double total);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<Segment> segments_;
    double total_ = 0.0;
};

}  // namespace parlune::ui::charts
