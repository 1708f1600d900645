#pragma once
// 24 slim bars, one per hour of the day: the busiest hour darker, the current hour in the accent green,
// hour labels beneath.
#include <QColor>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QStaticText>
#include <QString>
#include <QWidget>
#include <vector>

namespace parlune::ui::charts {

class HourBars : public QWidget {
public:
    static constexpr int DEFAULT_HEIGHT = 150;
    static constexpr int LABEL_BAND = 18;

    struct Bar {
        QRectF rect;
        QColor color;
    };
    struct Label {
        QString text;
        QRectF rect;   // centres the label under its hour
        QRectF shown;  // where it is drawn: its own width, centred on rect, moved inside the chart at
                       // either end so that "0h" and "23h" stay whole
    };
    struct Geometry {
        double slot = 0;
        int peak_hour = -1;     // first busiest hour; -1 when every count is 0
        std::vector<Bar> bars;  // one per count given, in hour order
        std::vector<Label> labels;
    };

    explicit HourBars(int height = DEFAULT_HEIGHT);

    // Counts per hour (position = hour) and the hour to show in green (-1: none); no repaint when
    // nothing changed.
    void set_data(QList<int> hours, int current);
    const QList<int>& hours() const { return hours_; }
    int current() const { return current_; }

    static Geometry geometry(QSize size, const QList<int>& hours, int current);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<int> hours_ = QList<int>(24, 0);
    int current_ = -1;
    std::vector<QStaticText> labels_;  // the hour labels, laid out once
};

}  // namespace parlune::ui::charts
