#pragma once
// A ring track with one arc showing a percentage clockwise from 12 o'clock, coloured by thresholds,
// the percentage written in the middle.
#include <QColor>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace parlune::ui::charts {

class Gauge : public QWidget {
public:
    static constexpr int DEFAULT_SIZE = 118;
    static constexpr int STROKE = 11;

    struct Geometry {
        QRectF ring;
        bool has_arc = false;
        int span = 0;  // sixteenths of a degree from 12 o'clock, negative clockwise
        QColor color;
        QString text;  // "—" without a value
    };

    // A real with the given decimals, as the interface writes it.
    using Decimal = std::function<QString(double x, int places)>;

    // Without `decimal`, the percentage is written with a point.
    explicit Gauge(int size = DEFAULT_SIZE, Decimal decimal = {});

    // A percentage, or none; not clamped.
    void set_value(std::optional<double> value);
    std::optional<double> value() const { return value_; }

    // The text written in the middle.
    QString text() const;

    static Geometry geometry(QSize size, std::optional<double> value, const Decimal& decimal = {});

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<double> value_;
    Decimal decimal_;
};

}  // namespace parlune::ui::charts
