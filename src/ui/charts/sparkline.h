#pragma once
// A compact line over a series of counts with a faint filled area beneath it.
#include <QList>
#include <QPolygonF>
#include <QSize>
#include <QWidget>

namespace parlune::ui::charts {

class Sparkline : public QWidget {
public:
    static constexpr int DEFAULT_HEIGHT = 44;

    struct Geometry {
        QPolygonF line;  // one point per value, left edge to right edge; empty below two values
        QPolygonF area;  // the line closed down to the zero line
    };

    explicit Sparkline(int height = DEFAULT_HEIGHT);

    void set_values(QList<double> values);
    const QList<double>& values() const { return values_; }

    static Geometry geometry(QSize size, const QList<double>& values);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<double> values_;
};

}  // namespace parlune::ui::charts
