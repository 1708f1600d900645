#pragma once
// A ring cut into coloured arcs, laid clockwise from 12 o'clock in list order with small gaps between
// them, a large centre text and a small caption under it.
#include "ui/charts/chart.h"

#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QWidget>
#include <vector>

namespace parlune::ui::charts {

class Donut : public QWidget {
public:
    static constexpr int DEFAULT_SIZE = 150;
    static constexpr int STROKE = 14;
    static constexpr int GAP = 32;  // sixteenths of a degree taken off an arc's clockwise end

    // Angles as QPainter::drawArc takes them: sixteenths of a degree, 0 at 3 o'clock, counter-clockwise.
    struct Arc {
        int start = 0;
        int span = 0;  // as drawn, the gap already taken off
        QColor color;
    };
    struct Geometry {
        QRectF ring;  // centre line of the stroke
        double total = 0;
        std::vector<Arc> arcs;
        int end = 1440;  // start after the last arc
        QRectF center_rect;
        QRectF caption_rect;
    };

    explicit Donut(int size = DEFAULT_SIZE);

    // Texts are drawn as plain text.
    void set_data(QList<Segment> segments, QString center, QString caption);
    const QList<Segment>& segments() const { return segments_; }

    static Geometry geometry(QSize size, const QList<Segment>& segments);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<Segment> segments_;
    QString center_;
    QString caption_;
};

}  // namespace parlune::ui::charts
