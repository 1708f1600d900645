// The charts' axis labels are drawn whole: the hour labels at both ends of the hour bars and the day labels
// at both ends of a long period, whatever the chart's width. Checked on the painted pixels: each end
// label's ink is as wide as the same text painted alone in the same font.
#include "ui/charts/chart.h"
#include "ui/charts/hour_bars.h"
#include "ui/charts/stacked_bars.h"

#include <QDate>
#include <QImage>
#include <QPainter>
#include <QtTest>
#include <optional>

using namespace parlune::ui::charts;

namespace {

QImage paint(QWidget* w, QSize size) {
    w->resize(size);
    QImage img(size, QImage::Format_ARGB32);
    img.fill(Qt::white);
    w->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

bool inked(const QImage& img, int x, int top, int bottom) {
    for (int y = std::max(0, top); y <= std::min(img.height() - 1, bottom); ++y)
        if (img.pixelColor(x, y).lightness() < 200)
            return true;
    return false;
}

// First and last inked columns of `img` between `left` and `right` in the band `top`..`bottom`.
std::optional<std::pair<int, int>> ink(const QImage& img, int left, int right, int top, int bottom) {
    std::optional<std::pair<int, int>> span;
    for (int x = std::max(0, left); x <= std::min(img.width() - 1, right); ++x) {
        if (!inked(img, x, top, bottom))
            continue;
        if (!span)
            span = std::pair{x, x};
        span->second = x;
    }
    return span;
}

// The ink width of `text` painted alone in `font`.
int ink_width(const QString& text, const QFont& font) {
    QImage img(200, 40, QImage::Format_ARGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QRectF(20, 0, 160, 40), Qt::AlignCenter, text);
    }
    const auto span = ink(img, 0, 199, 0, 39);
    return span ? span->second - span->first + 1 : 0;
}

QList<DayBar> days(int n) {
    QList<DayBar> bars;
    const QDate last(2026, 3, 15);
    for (int i = 0; i < n; ++i) {
        const QDate d = last.addDays(i - n + 1);
        bars.append(
            {d.toString(QStringLiteral("dd/MM")), {{1.0 + i % 3, QStringLiteral("#06c167")}}, i == n - 1});
    }
    return bars;
}

}  // namespace

class ChartLabelsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void hour_labels_whole_data();
    void hour_labels_whole();
    void day_labels_whole_data();
    void day_labels_whole();
};

void ChartLabelsTest::hour_labels_whole_data() {
    QTest::addColumn<int>("width");
    QTest::newRow("240 px") << 240;
    QTest::newRow("300 px") << 300;
    QTest::newRow("420 px") << 420;
}

void ChartLabelsTest::hour_labels_whole() {
    QFETCH(int, width);
    HourBars chart;
    QList<int> hours(24, 0);
    hours[9] = 5;
    chart.set_data(hours, 14);
    const QImage img = paint(&chart, QSize(width, 150));
    const QFont font = chart_font(11, QFont::DemiBold);
    const int band_top = 150 - HourBars::LABEL_BAND + 2;
    // "0h" at the left end, "23h" at the right end: each inked as wide as the text itself, inside the chart.
    const auto first = ink(img, 0, 30, band_top, 149);
    QVERIFY(first);
    QVERIFY2(first->second - first->first + 1 >= ink_width(QStringLiteral("0h"), font) - 1,
             qPrintable(QStringLiteral("0h inked %1..%2").arg(first->first).arg(first->second)));
    const auto last = ink(img, width - 40, width - 1, band_top, 149);
    QVERIFY(last);
    QVERIFY2(last->second - last->first + 1 >= ink_width(QStringLiteral("23h"), font) - 1,
             qPrintable(QStringLiteral("23h inked %1..%2 of %3, the text is %4 px")
                            .arg(last->first)
                            .arg(last->second)
                            .arg(width)
                            .arg(ink_width(QStringLiteral("23h"), font))));
}

void ChartLabelsTest::day_labels_whole_data() {
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("width");
    QTest::newRow("90 days in 900 px") << 90 << 900;
    QTest::newRow("90 days in 1200 px") << 90 << 1200;
    QTest::newRow("30 days in 700 px") << 30 << 700;
    QTest::newRow("14 days in 400 px") << 14 << 400;
}

void ChartLabelsTest::day_labels_whole() {
    QFETCH(int, n);
    QFETCH(int, width);
    StackedBars chart;
    const QList<DayBar> bars = days(n);
    chart.set_data(bars);
    const QImage img = paint(&chart, QSize(width, 210));
    const int band_top = 210 - 22 + 4;
    // The first day (demi-bold) and today (extra bold, last) at either end.
    const int first_w = ink_width(bars.first().text, chart_font(11, QFont::DemiBold));
    const int last_w = ink_width(bars.last().text, chart_font(11, QFont::ExtraBold));
    const auto first = ink(img, 0, first_w + 2, band_top, 209);
    QVERIFY(first);
    QVERIFY2(first->second - first->first + 1 >= first_w - 1,
             qPrintable(QStringLiteral("%1 inked %2..%3, the text is %4 px")
                            .arg(bars.first().text)
                            .arg(first->first)
                            .arg(first->second)
                            .arg(first_w)));
    const auto last = ink(img, width - last_w - 3, width - 1, band_top, 209);
    QVERIFY(last);
    QVERIFY2(last->second - last->first + 1 >= last_w - 1,
             qPrintable(QStringLiteral("%1 inked %2..%3 of %4, the text is %5 px")
                            .arg(bars.last().text)
                            .arg(last->first)
                            .arg(last->second)
                            .arg(width)
                            .arg(last_w)));
}

QTEST_MAIN(ChartLabelsTest)
#include "test_chart_labels.moc"
