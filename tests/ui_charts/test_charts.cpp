// The painted charts: geometry from the pure functions, then the pixels of rendered widgets at known
// points (bar heights, arcs from 12 o'clock clockwise with their gaps, the gauge's end, hour colours),
// the empty and degenerate data, no mirroring right to left, and the device pixel ratio.
#include "ui/charts/chart.h"
#include "ui/charts/donut.h"
#include "ui/charts/gauge.h"
#include "ui/charts/hbar.h"
#include "ui/charts/hour_bars.h"
#include "ui/charts/sparkline.h"
#include "ui/charts/stacked_bars.h"
#include "ui/theme/theme.h"

#include <QApplication>
#include <QImage>
#include <QtTest>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>

using namespace parlune::ui;
using namespace parlune::ui::charts;

// Tests the charts in two ways: a static geometry() call is given a size and data and its
// rectangles are compared with worked values, or a widget gets its data, is rendered by paint()
// and is probed with EXPECT_PIXEL, darkest() and coloured(). Table-driven tests fetch one row per
// run from the slot of the same name ending in _data. Widgets are local to a test; the state that
// outlives one is the application's layout direction, which charts_never_mirror sets and puts
// back. The declaration here lets std::optional<double> be a column type in the tables.
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

// Colours as strings, the form a Segment takes. Pixel checks turn the same theme constants into a
// QColor with col(), so the drawn and the expected colour have one source.
const QString kGreen = QString(theme::ACC);
const QString kRed = QString(theme::ERR);
const QString kAmber = QString(theme::AMBER);

QColor col(QLatin1String c) {
    return QColor(QString(c));
}

// The widget painted on white at `size`, as the page's background would show around it.
QImage paint(QWidget* w, QSize size, qreal dpr = 1.0) {
    w->resize(size);
    // The image is sized in device pixels: 300 x 210 at a ratio of 2 gives 600 x 420, and a probe
    // on it must double its logical coordinates.
    QImage img(size * dpr, QImage::Format_ARGB32);
    // Set before rendering, so that the painter scales the widget's logical coordinates up to the
    // image.
    img.setDevicePixelRatio(dpr);
    // A new QImage holds undefined pixels. The white also gives the tests their value for "nothing
    // drawn here".
    img.fill(Qt::white);
    // DrawChildren without DrawWindowBackground leaves the white in place wherever the chart
    // itself paints nothing.
    w->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

// Compares channel by channel and ignores alpha; the slack absorbs antialiasing and blending. With
// the default of 30, channels of 199 and 229 match, 199 and 230 do not.
bool near(const QColor& a, const QColor& b, int tol = 30) {
    return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol &&
           std::abs(a.blue() - b.blue()) <= tol;
}

QString describe(const QColor& c) {
    return c.name();
}

// A macro because QFAIL records the caller's line and returns from the test itself, so it fits in
// functions returning void. The do/while makes it one statement, which the unbraced ifs in
// charts_never_mirror rely on. The coordinates are device pixels, and they are evaluated a second
// time for the message on failure.
#define EXPECT_PIXEL(img, x, y, expected)                                        \
    do {                                                                         \
        const QColor got_ = (img).pixelColor((x), (y));                          \
        if (!near(got_, (expected)))                                             \
            QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) is %3, expected %4") \
                                 .arg(x)                                         \
                                 .arg(y)                                         \
                                 .arg(describe(got_), describe(expected))));     \
    } while (0)

// Darkest lightness inside `r` (255: nothing drawn there).
int darkest(const QImage& img, const QRect& r) {
    int best = 255;
    // QRect::bottom() and right() are the last row and column inside the rectangle, hence <=:
    // QRect(122, 2, 56, 14) covers rows 2 to 15. Clamping keeps pixelColor() off points outside
    // the image.
    for (int y = std::max(0, r.top()); y <= std::min(img.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(img.width() - 1, r.right()); ++x)
            best = std::min(best, img.pixelColor(x, y).lightness());
    return best;
}

// Pixels in `r` that are clearly coloured (not white, not grey).
int coloured(const QImage& img, const QRect& r) {
    // A pure grey has saturation 0 at any lightness. The threshold of 80 also lets faintly tinted
    // pixels through as uncoloured, so a count above 0 means that a strong colour was painted.
    int count = 0;
    for (int y = std::max(0, r.top()); y <= std::min(img.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(img.width() - 1, r.right()); ++x)
            if (img.pixelColor(x, y).hsvSaturation() > 80)
                ++count;
    return count;
}

// A point on a ring of radius r around (c, c), `deg` degrees clockwise from 12 o'clock.
QPoint on_ring(double c, double r, double deg) {
    // Sine goes to x and minus cosine to y, because y grows downwards: with c = 75 and r = 68, 0
    // degrees is (75, 7) and 90 degrees is (143, 75).
    const double a = deg * std::numbers::pi / 180.0;
    return QPoint(static_cast<int>(std::lround(c + r * std::sin(a))),
                  static_cast<int>(std::lround(c - r * std::cos(a))));
}

// Bars labelled "1" to "n", each holding a single segment of value 0, for tests of the layout
// where heights do not matter. `bold_at` is the index of the highlighted bar; the default of -1
// matches none.
QList<DayBar> zero_bars(int n, int bold_at = -1) {
    QList<DayBar> bars;
    for (int i = 0; i < n; ++i)
        bars.append({QString::number(i + 1), {{0, kGreen}}, i == bold_at});
    return bars;
}

}  // namespace

// Qt Test calls the private slots in the order declared here. A slot ending in _data is not a
// test: it runs before its namesake and fills the rows. A new test has to be declared among these
// slots to be run.
class ChartsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void chart_color_and_font();

    void day_bar_widths_data();
    void day_bar_widths();
    void day_bar_labels_thinned_data();
    void day_bar_labels_thinned();
    void day_bar_totals_data();
    void day_bar_totals();
    void day_bars_stack_from_the_baseline();
    void day_bars_empty_and_all_zero();
    void day_bar_highlighted_label();
    void day_bar_labels_not_cut_to_their_slot();

    void ring_arcs_data();
    void ring_arcs();
    void ring_pixels_clockwise_from_noon_with_gaps();
    void ring_without_total_draws_track_and_texts();
    void gauge_values_data();
    void gauge_values();
    void gauge_pixels();

    void sparkline_points();
    void sparkline_paints_nothing_below_two_values();
    void sparkline_all_zero_lies_on_the_zero_line();

    void hour_bars_geometry();
    void hour_bars_colours_data();
    void hour_bars_colours();
    void hour_bars_pixels();
    void hour_bars_fewer_counts();

    void hbar_fills_data();
    void hbar_fills();
    void hbar_pixels();

    void charts_never_mirror_data();
    void charts_never_mirror();
    void charts_scale_with_device_pixel_ratio();
    void given_texts_are_drawn_as_text();
};

void ChartsTest::chart_color_and_font() {
    const QColor c = chart_color(kGreen, 0.07);
    // rgb() reports an opaque colour whatever the alpha, so this compares the three channels and
    // leaves the alpha to the next check.
    QCOMPARE(c.rgb(), QColor(kGreen).rgb());
    QVERIFY(std::abs(c.alphaF() - 0.07) < 0.01);
    QCOMPARE(chart_color(kGreen).alpha(), 255);
    const QFont f = chart_font(11, QFont::ExtraBold);
    QCOMPARE(f.pixelSize(), 11);
    QCOMPARE(f.weight(), QFont::ExtraBold);
    // The order matters: Qt tries the families from first to last when a font or a glyph is
    // missing.
    QCOMPARE(f.families(), (QStringList{QStringLiteral("Plus Jakarta Sans"), QStringLiteral("Tajawal"),
                                        QStringLiteral("Segoe UI")}));
}

void ChartsTest::day_bar_widths_data() {
    QTest::addColumn<int>("n");
    QTest::addColumn<double>("slot");
    QTest::addColumn<double>("bar_w");
    // A bar takes 0.62 of its slot, held between 4 and 36 px. 7 bars would give 142.9 * 0.62 =
    // 88.6, cut to 36; 90 bars give 6.9; 300 would give 2.1, raised to 4. With no bar the width is
    // divided by 1, not by 0.
    QTest::newRow("7 bars: upper bound") << 7 << 1000.0 / 7 << 36.0;
    QTest::newRow("90 bars") << 90 << 1000.0 / 90 << 1000.0 / 90 * 0.62;
    QTest::newRow("300 bars: lower bound") << 300 << 1000.0 / 300 << 4.0;
    QTest::newRow("no bar counts as one slot") << 0 << 1000.0 << 36.0;
}

void ChartsTest::day_bar_widths() {
    QFETCH(int, n);
    QFETCH(double, slot);
    QFETCH(double, bar_w);
    const auto g = StackedBars::geometry(QSize(1000, 210), zero_bars(n));
    QCOMPARE(g.slot, slot);
    QCOMPARE(g.bar_w, bar_w);
    // Of the 210 px, 18 at the top and 22 at the bottom are kept out of the plot, which leaves
    // 170. The five grid lines divide that in steps of 42.5, the last one being the baseline at
    // 188.
    QCOMPARE(g.plot_h, 170.0);
    QCOMPARE(g.grid_y, (std::array<double, 5>{18, 60.5, 103, 145.5, 188}));
    QCOMPARE(static_cast<int>(g.columns.size()), n);
    if (n > 1) {  // centred in its slot
        const auto& b = g.columns[1].label_rect;
        // The label box overhangs its slot by 6 px on both sides: the second slot runs from `slot`
        // to 2 * `slot`, the box from `slot` - 6 to 2 * `slot` + 6.
        QCOMPARE(b, QRectF(slot - 6, 192, slot + 12, 16));
    }
}

void ChartsTest::day_bar_labels_thinned_data() {
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("bold");
    QTest::addColumn<QList<int>>("labelled");
    // Expected indexes, counted from the first bar: steps of 1 at 31 bars, 2 at 32, 3 at 45 and 6
    // at 90. `step6` ends at 84, the last multiple of 6 below 90, so the highlighted bar 89 is
    // appended by its row; being the highest index, it keeps the list in the ascending order the
    // test collects.
    QList<int> all31, even32, step3, step6;
    for (int i = 0; i < 31; ++i)
        all31 << i;
    for (int i = 0; i < 32; i += 2)
        even32 << i;
    for (int i = 0; i < 45; i += 3)
        step3 << i;
    for (int i = 0; i <= 84; i += 6)
        step6 << i;
    QTest::newRow("31 bars: every label") << 31 << -1 << all31;
    QTest::newRow("32 bars: even ones") << 32 << -1 << even32;
    QTest::newRow("32 bars: the highlighted odd one too") << 32 << 31 << (QList<int>(even32) << 31);
    QTest::newRow("45 bars: every third") << 45 << -1 << step3;
    QTest::newRow("90 bars, last highlighted") << 90 << 89 << (QList<int>(step6) << 89);
}

void ChartsTest::day_bar_labels_thinned() {
    QFETCH(int, n);
    QFETCH(int, bold);
    QFETCH(QList<int>, labelled);
    const auto g = StackedBars::geometry(QSize(1000, 210), zero_bars(n, bold));
    QList<int> got;
    for (int i = 0; i < n; ++i)
        if (g.columns[static_cast<size_t>(i)].labelled)
            got << i;
    QCOMPARE(got, labelled);
}

void ChartsTest::day_bar_totals_data() {
    QTest::addColumn<QList<Segment>>("segs");
    QTest::addColumn<QString>("total");
    QTest::addColumn<int>("blocks");
    // `blocks` counts the rectangles drawn, one for each segment above 0. The zero in the middle
    // leaves two, while the total is still 3 + 0 + 2 = 5.
    QTest::newRow("zero segment skipped")
        << QList<Segment>{{3, kGreen}, {0, kRed}, {2, kAmber}} << QStringLiteral("5") << 2;
    QTest::newRow("real with no fraction") << QList<Segment>{{12.0, kGreen}} << QStringLiteral("12") << 1;
    QTest::newRow("no grouping") << QList<Segment>{{1234, kGreen}} << QStringLiteral("1234") << 1;
    QTest::newRow("fraction cut") << QList<Segment>{{2.9, kGreen}} << QStringLiteral("2") << 1;
    QTest::newRow("negative lowers the total, not drawn")
        << QList<Segment>{{5, kGreen}, {-2, kRed}} << QStringLiteral("3") << 1;
    // The fraction is cut towards zero, so -7.5 reads -7 and not -8. A negative sum still has a
    // text; a sum of 0 has none.
    QTest::newRow("negative total") << QList<Segment>{{-7.5, kRed}} << QStringLiteral("-7") << 0;
    QTest::newRow("zeros: no total") << QList<Segment>{{0, kGreen}, {0, kRed}} << QString() << 0;
    QTest::newRow("no segment") << QList<Segment>{} << QString() << 0;
}

void ChartsTest::day_bar_totals() {
    QFETCH(QList<Segment>, segs);
    QFETCH(QString, total);
    QFETCH(int, blocks);
    const auto g = StackedBars::geometry(QSize(300, 210), {{QStringLiteral("17/12"), segs, false}});
    QCOMPARE(g.columns.front().total, total);
    QCOMPARE(static_cast<int>(g.columns.front().blocks.size()), blocks);
}

void ChartsTest::day_bars_stack_from_the_baseline() {
    // Two bars: the first (sum 5) is the peak and reaches the top line; the second (sum 2) is shorter.
    StackedBars chart;
    // The peak sum of 5 fills the 170 px of the plot, so one unit is 34 px: a segment of 3 is 102
    // px high, one of 2 is 68. Two slots of 300 px centre the 36 px bars on x = 150 and x = 450.
    chart.set_data({{QStringLiteral("16/12"), {{3, kGreen}, {0, kRed}, {2, kAmber}}, false},
                    {QStringLiteral("17/12"), {{1, kGreen}, {1, kRed}}, true}});
    const auto g = StackedBars::geometry(QSize(600, 210), chart.bars());
    const auto& first = g.columns[0];
    QCOMPARE(first.blocks[0].rect, QRectF(132, 188 - 102, 36, 102));
    // Index 1 is the amber segment, since the zero one before it made no block. It stands on the
    // green block and spans y 18 to 86.
    QCOMPARE(first.blocks[1].rect, QRectF(132, 18, 36, 68));
    // The total's box is 10 px wider than the bar on both sides and ends at y 16, 2 px above the
    // top of the peak bar.
    QCOMPARE(first.total_rect, QRectF(122, 2, 56, 14));
    QCOMPARE(g.columns[1].blocks[1].rect.top(), 188 - 68.0);

    const QImage img = paint(&chart, QSize(600, 210));
    EXPECT_PIXEL(img, 150, 150, col(theme::ACC));        // green on the baseline
    EXPECT_PIXEL(img, 150, 50, col(theme::AMBER));       // amber on top, up to the top line
    QVERIFY(darkest(img, QRect(122, 2, 56, 14)) < 100);  // the total "5"
    QCOMPARE(coloured(img, QRect(100, 0, 100, 210)) > 0, true);
    // No red in the first bar: the zero segment is not drawn.
    for (int y = 20; y < 186; y += 4)
        QVERIFY(!near(img.pixelColor(150, y), col(theme::ERR)));
    // The second bar: green 34 px, red 34 px above it, nothing higher.
    EXPECT_PIXEL(img, 450, 188 - 17, col(theme::ACC));
    // The red block spans y 120 to 154, so 137 is its middle, clear of the antialiased edges.
    EXPECT_PIXEL(img, 450, 188 - 51, col(theme::ERR));
    EXPECT_PIXEL(img, 450, 100, QColor(Qt::white));
    // Grid lines: y = 60.5 fills pixel row 60 exactly, beside the bars.
    EXPECT_PIXEL(img, 5, 60, col(theme::LINE));
    EXPECT_PIXEL(img, 5, 145, col(theme::LINE));
    EXPECT_PIXEL(img, 5, 100, QColor(Qt::white));
}

void ChartsTest::day_bars_empty_and_all_zero() {
    StackedBars empty;
    QImage img = paint(&empty, QSize(400, 210));
    EXPECT_PIXEL(img, 200, 60, col(theme::LINE));
    // Nothing may be darker than a grid line, less 40 for blending. Any text in the label or total
    // colour would fail this.
    QCOMPARE(darkest(img, img.rect()) >= QColor(QString(theme::LINE)).lightness() - 40, true);
    QCOMPARE(coloured(img, img.rect()), 0);

    StackedBars zeros;
    zeros.set_data(zero_bars(7));
    img = paint(&zeros, QSize(700, 210));
    QCOMPARE(coloured(img, img.rect()), 0);                     // no bar
    // Rows 0 to 185 stop short of the baseline at 188 and of the labels from 192 on, so dark ink
    // here could only be a total.
    QCOMPARE(darkest(img, QRect(0, 0, 700, 186)) > 200, true);  // no total, only the grid
    QVERIFY(darkest(img, QRect(0, 192, 700, 16)) < 180);        // the day labels
}

void ChartsTest::day_bar_highlighted_label() {
    StackedBars chart;
    chart.set_data(
        {{QStringLiteral("16/12"), {{1, kGreen}}, false}, {QStringLiteral("17/12"), {{1, kGreen}}, true}});
    const QImage img = paint(&chart, QSize(400, 210));
    // Two slots of 200 px: the left half of the label band holds the plain label, the right half
    // the highlighted one.
    const int plain = darkest(img, QRect(0, 192, 200, 16));
    const int bold = darkest(img, QRect(200, 192, 200, 16));
    QVERIFY2(bold < 40, qPrintable(QString::number(bold)));                   // text colour
    QVERIFY2(plain > 80 && plain < 140, qPrintable(QString::number(plain)));  // muted
}

void ChartsTest::day_bar_labels_not_cut_to_their_slot() {
    // 90 bars in 900 px: slots of 10 px, label boxes of 22 px; a thinned-out label shows whole.
    StackedBars chart;
    // At 90 bars one label in six is shown, so the neighbours 7 to 11 are blank and the next
    // label, 12, has its box at 114 to 136.
    QList<DayBar> bars = zero_bars(90);
    bars[6].text = QStringLiteral("00/00/2026");
    chart.set_data(bars);
    const QImage img = paint(&chart, QSize(900, 210));
    QCOMPARE(StackedBars::geometry(QSize(900, 210), bars).columns[6].label_rect, QRectF(54, 192, 22, 16));
    // Column 6's box ends at x = 76. Ink in columns 80 to 89 can therefore only be the long text
    // running out of its box.
    QVERIFY(darkest(img, QRect(80, 192, 10, 16)) < 180);
}

void ChartsTest::ring_arcs_data() {
    QTest::addColumn<QList<double>>("values");
    // Angles are in Qt's sixteenths of a degree: 5760 is a full turn, 1440 is 12 o'clock and a
    // negative span runs clockwise. For 3 and 1 the first share is 3/4 of 5760 = 4320, drawn 32 (2
    // degrees) shorter as 4288; the second starts at 1440 - 4320 = -2880.
    QTest::addColumn<QList<int>>("arcs");  // start, span pairs
    // Where the next arc would start, counted with the full shares and not the shortened spans. A
    // closed ring ends at 1440 - 5760 = -4320.
    QTest::addColumn<int>("end");
    QTest::newRow("3, 1") << QList<double>{3, 1} << QList<int>{1440, -4288, -2880, -1408} << -4320;
    // Shares are cut to integers: 5760 / 7 = 822.86 becomes 822 and 4937.14 becomes 4937. Together
    // they make 5759, so the end is -4319, one unit short of a full turn.
    QTest::newRow("1, 6") << QList<double>{1, 6} << QList<int>{1440, -790, 618, -4905} << -4319;
    QTest::newRow("2, 2") << QList<double>{2, 2} << QList<int>{1440, -2848, -1440, -2848} << -4320;
    QTest::newRow("5, 0, 0: no gap") << QList<double>{5, 0, 0} << QList<int>{1440, -5760} << -4320;
    // 5760 / 1001 is cut to 5, less than the gap of 32. Taking the gap off would turn the span's
    // sign round, so this arc is drawn at its full share.
    QTest::newRow("short arc keeps its span")
        << QList<double>{1, 1000} << QList<int>{1440, -5, 1435, -5722} << -4319;
    QTest::newRow("zero between two")
        << QList<double>{3, 0, 1} << QList<int>{1440, -4288, -2880, -1408} << -4320;
    QTest::newRow("empty") << QList<double>{} << QList<int>{} << 1440;
    QTest::newRow("all zero") << QList<double>{0, 0} << QList<int>{} << 1440;
}

void ChartsTest::ring_arcs() {
    QFETCH(QList<double>, values);
    QFETCH(QList<int>, arcs);
    QFETCH(int, end);
    QList<Segment> segs;
    for (const double v : values)
        segs.append({v, kGreen});
    const auto g = Donut::geometry(QSize(150, 150), segs);
    QList<int> got;
    for (const auto& a : g.arcs)
        got << a.start << a.span;
    QCOMPARE(got, arcs);
    QCOMPARE(g.end, end);
    // The centre is 75 and the radius 68, the numbers the ring's pixel tests pass to on_ring().
    QCOMPARE(g.ring, QRectF(7, 7, 136, 136));
    QCOMPARE(g.center_rect, QRectF(0, 53, 150, 26));
    QCOMPARE(g.caption_rect, QRectF(0, 79, 150, 16));
}

void ChartsTest::ring_pixels_clockwise_from_noon_with_gaps() {
    Donut ring;
    ring.set_data({{3, kGreen}, {1, kRed}}, QStringLiteral("4"), QStringLiteral("recharges"));
    const QImage img = paint(&ring, ring.size());
    // Green from 12 o'clock clockwise to just short of 9 o'clock, then red back to 12.
    for (const double deg : {5.0, 90.0, 180.0, 265.0}) {
        const QPoint pt = on_ring(75, 68, deg);
        EXPECT_PIXEL(img, pt.x(), pt.y(), col(theme::ACC));
    }
    for (const double deg : {275.0, 315.0, 355.0}) {
        const QPoint pt = on_ring(75, 68, deg);
        EXPECT_PIXEL(img, pt.x(), pt.y(), col(theme::ERR));
    }
    // The gaps: the last 2 degrees before 9 o'clock and before 12 show the track.
    for (const double deg : {269.0, 359.0}) {
        const QPoint pt = on_ring(75, 68, deg);
        const QColor c = img.pixelColor(pt);
        // At radius 68 a gap of 2 degrees is about 2.4 px wide, so its middle is probed. The wider
        // tolerance makes the check stricter here: a pixel even partly close to either arc's
        // colour fails.
        QVERIFY2(!near(c, col(theme::ACC), 60) && !near(c, col(theme::ERR), 60), qPrintable(c.name()));
    }
    QVERIFY(darkest(img, QRect(50, 53, 50, 26)) < 60);   // centre text
    QVERIFY(darkest(img, QRect(30, 79, 90, 16)) < 160);  // caption
    // y = 120 is inside the hole, below the caption's box, which ends at 95, and above the bottom
    // of the ring at 143.
    EXPECT_PIXEL(img, 75, 75 + 45, QColor(Qt::white));   // the ring is not filled
}

void ChartsTest::ring_without_total_draws_track_and_texts() {
    Donut fresh;
    QImage img = paint(&fresh, fresh.size());
    for (const double deg : {0.0, 90.0, 180.0, 270.0}) {
        const QPoint pt = on_ring(75, 68, deg);
        EXPECT_PIXEL(img, pt.x(), pt.y(), col(theme::LINE));
    }
    QCOMPARE(darkest(img, QRect(40, 40, 70, 70)), 255);  // no text

    Donut zeros;
    // With a sum of 0 there is no share to compute, so no arc is drawn, but the centre text still
    // is.
    zeros.set_data({{0, kGreen}, {0, kRed}}, QStringLiteral("0"), QString());
    img = paint(&zeros, zeros.size());
    QCOMPARE(coloured(img, img.rect()), 0);
    QVERIFY(darkest(img, QRect(50, 53, 50, 26)) < 60);

    Donut single;
    // Zeros on both sides of one positive value must not bring the gap back: the probes 1 degree
    // either side of noon would land in it or beside it.
    single.set_data({{0, kRed}, {4, kGreen}, {0, kAmber}}, QStringLiteral("4"), QString());
    img = paint(&single, single.size());
    for (const double deg : {1.0, 180.0, 359.0}) {  // the whole ring, no gap
        const QPoint pt = on_ring(75, 68, deg);
        EXPECT_PIXEL(img, pt.x(), pt.y(), col(theme::ACC));
    }
}

void ChartsTest::gauge_values_data() {
    QTest::addColumn<std::optional<double>>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("color");
    // The span is the value times 57.6 (5760 / 100), clockwise and cut to an integer: 69.9 gives
    // 4026.24, kept as -4026.
    QTest::addColumn<int>("span");
    QTest::newRow("absent") << std::optional<double>() << QStringLiteral("—") << QString() << 0;
    QTest::newRow("0") << std::optional<double>(0) << QStringLiteral("0 %") << kRed << 0;
    QTest::newRow("69.9") << std::optional<double>(69.9) << QStringLiteral("69.9 %") << kRed << -4026;
    QTest::newRow("70") << std::optional<double>(70) << QStringLiteral("70 %") << kAmber << -4032;
    QTest::newRow("87.5") << std::optional<double>(87.5) << QStringLiteral("87.5 %") << kAmber << -5040;
    // The colour follows the value, not its rounded text: 89.96 reads "90.0 %" but is below 90, so
    // it stays amber. A whole number is written without a decimal, another one with one decimal.
    QTest::newRow("89.96") << std::optional<double>(89.96) << QStringLiteral("90.0 %") << kAmber << -5181;
    QTest::newRow("90") << std::optional<double>(90) << QStringLiteral("90 %") << kGreen << -5184;
    QTest::newRow("92.0") << std::optional<double>(92.0) << QStringLiteral("92 %") << kGreen << -5299;
    QTest::newRow("99.96") << std::optional<double>(99.96) << QStringLiteral("100.0 %") << kGreen << -5757;
    QTest::newRow("100") << std::optional<double>(100) << QStringLiteral("100 %") << kGreen << -5760;
    // Values beyond 0 to 100 are not clamped: 120 spans more than a full turn, and -5 gives a
    // positive span, which runs anticlockwise.
    QTest::newRow("120") << std::optional<double>(120) << QStringLiteral("120 %") << kGreen << -6912;
    QTest::newRow("-5") << std::optional<double>(-5) << QStringLiteral("-5 %") << kRed << 288;
}

void ChartsTest::gauge_values() {
    QFETCH(std::optional<double>, value);
    QFETCH(QString, text);
    QFETCH(QString, color);
    QFETCH(int, span);
    const auto g = Gauge::geometry(QSize(118, 118), value);
    QCOMPARE(g.text, text);
    QCOMPARE(g.has_arc, value.has_value());
    QCOMPARE(g.ring, QRectF(5.5, 5.5, 107, 107));
    // Without a value there is no arc, and the row's colour and span are mere fillers that are not
    // compared.
    if (g.has_arc) {
        // QColor::name() gives lower-case "#rrggbb", so this match needs the theme constants to be
        // written in that form.
        QCOMPARE(g.color.name(), color);
        QCOMPARE(g.span, span);
    }
}

void ChartsTest::gauge_pixels() {
    Gauge gauge;
    QImage img = paint(&gauge, gauge.size());
    // Half of 118 is 59, and the ring of 107 px has a radius of 53.5.
    QPoint pt = on_ring(59, 53.5, 90);
    EXPECT_PIXEL(img, pt.x(), pt.y(), col(theme::LINE));
    QVERIFY(darkest(img, QRect(40, 45, 38, 28)) < 60);  // "—"

    gauge.set_value(70);  // amber to 252 degrees, the track after the round cap
    img = paint(&gauge, gauge.size());
    for (const double deg : {10.0, 180.0, 245.0}) {
        pt = on_ring(59, 53.5, deg);
        EXPECT_PIXEL(img, pt.x(), pt.y(), col(theme::AMBER));
    }
    for (const double deg : {270.0, 330.0}) {
        pt = on_ring(59, 53.5, deg);
        EXPECT_PIXEL(img, pt.x(), pt.y(), col(theme::LINE));
    }

    gauge.set_value(92);
    img = paint(&gauge, gauge.size());
    // 92 % ends at 331.2 degrees: 320 is still on the arc, 345 is past its round cap.
    pt = on_ring(59, 53.5, 320);
    EXPECT_PIXEL(img, pt.x(), pt.y(), col(theme::ACC));
    pt = on_ring(59, 53.5, 345);
    EXPECT_PIXEL(img, pt.x(), pt.y(), col(theme::LINE));
}

void ChartsTest::sparkline_points() {
    // The values are spread over the full width, and y = 42 - 40 * value / peak: 0 lies at 42, the
    // peak of 4 at 2, and 2 halfway at 22. The 2 px margins leave room for the line's thickness.
    const auto g = Sparkline::geometry(QSize(200, 44), {0, 4, 2});
    QCOMPARE(g.line, (QPolygonF{QPointF(0, 42), QPointF(100, 2), QPointF(200, 22)}));
    // The area is the line closed by the two corners on the zero line. The first point appears
    // twice because the first value is itself 0.
    QCOMPARE(g.area, (QPolygonF{QPointF(0, 42), QPointF(0, 42), QPointF(100, 2), QPointF(200, 22),
                                QPointF(200, 42)}));
    // The scale starts from 0 and not from the smallest value, so two equal positive values lie at
    // the top rather than at the bottom.
    const auto two = Sparkline::geometry(QSize(200, 44), {1, 1});
    QCOMPARE(two.line, (QPolygonF{QPointF(0, 2), QPointF(200, 2)}));

    Sparkline spark;
    spark.set_values({0, 4, 2});
    const QImage img = paint(&spark, QSize(200, 44));
    QVERIFY(darkest(img, QRect(98, 1, 5, 4)) < 60);   // the peak point
    QVERIFY(darkest(img, QRect(48, 20, 5, 4)) < 60);  // halfway up the first segment
    // The faint area under the line, white above it.
    const QColor under = img.pixelColor(100, 30);
    QVERIFY2(under.lightness() < 250 && under.lightness() > 220, qPrintable(under.name()));
    // At x = 20 the line is at y = 34, so this point is well above it.
    EXPECT_PIXEL(img, 20, 10, QColor(Qt::white));
}

void ChartsTest::sparkline_paints_nothing_below_two_values() {
    for (const QList<double>& values : {QList<double>{}, QList<double>{5}}) {
        Sparkline spark;
        spark.set_values(values);
        const QImage img = paint(&spark, QSize(200, 44));
        QCOMPARE(darkest(img, img.rect()), 255);
        QVERIFY(Sparkline::geometry(QSize(200, 44), values).line.isEmpty());
    }
}

void ChartsTest::sparkline_all_zero_lies_on_the_zero_line() {
    Sparkline spark;
    // The peak is 0 here, and the points must still land at y = 42 instead of coming from a
    // division by 0.
    spark.set_values({0, 0, 0});
    const QImage img = paint(&spark, QSize(200, 44));
    QVERIFY(darkest(img, QRect(90, 41, 20, 2)) < 60);
    QCOMPARE(darkest(img, QRect(0, 0, 200, 38)), 255);
}

void ChartsTest::hour_bars_geometry() {
    QList<int> hours(24, 1);
    hours[3] = 9;
    // The labels take the lower 18 px of 150, which leaves 132 for the bars. Slots are 240 / 24 =
    // 10 px and bars 7 px, so hour 3 starts at 31.5. Its 9 is the peak and gets the full 132; a
    // count of 1 gets 132 / 9 = 14.7.
    const auto g = HourBars::geometry(QSize(240, 150), hours, -1);
    QCOMPARE(g.slot, 10.0);
    QCOMPARE(g.peak_hour, 3);
    QCOMPARE(g.bars[3].rect, QRectF(31.5, 0, 7, 132));
    QCOMPARE(g.bars[0].rect, QRectF(1.5, 132 - 132.0 / 9, 7, 132.0 / 9));
    QCOMPARE(g.labels.size(), size_t(5));
    QCOMPARE(g.labels[1].text, QStringLiteral("6h"));
    // Label boxes are 30 px wide and centred on their hour's bar: hour 6 has its middle at 65,
    // hour 23 at 235.
    QCOMPARE(g.labels[1].rect, QRectF(50, 134, 30, 16));
    QCOMPARE(g.labels[4].text, QStringLiteral("23h"));
    QCOMPARE(g.labels[4].rect, QRectF(220, 134, 30, 16));

    hours[5] = 100;  // a count of 1 would be 1.32 px: a 2 px stub
    const auto stub = HourBars::geometry(QSize(240, 150), hours, -1);
    QCOMPARE(stub.bars[0].rect.height(), 2.0);
    QCOMPARE(stub.bars[10].rect.height(), 2.0);
}

void ChartsTest::hour_bars_colours_data() {
    QTest::addColumn<QList<int>>("hours");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("peak_hour");
    QTest::addColumn<QList<int>>("green");
    QList<int> tie(24, 0);
    tie[4] = 7;
    tie[9] = 7;
    // The current hour is green even with a count of 0. Of two equal counts the first is the peak,
    // so hour 4 is dark and hour 9 gets the faint colour of the others.
    QTest::newRow("ties: the earlier is the peak") << tie << 12 << 4 << QList<int>{12};
    QTest::newRow("current stays green on the peak") << tie << 4 << 4 << QList<int>{4};
    QTest::newRow("no current hour") << tie << -1 << 4 << QList<int>{};
    QTest::newRow("current past the hours") << tie << 24 << 4 << QList<int>{};
    // A peak needs a count above 0; with none the index is -1, which matches no hour.
    QTest::newRow("all zero: no peak, current green") << QList<int>(24, 0) << 7 << -1 << QList<int>{7};
}

void ChartsTest::hour_bars_colours() {
    QFETCH(QList<int>, hours);
    QFETCH(int, current);
    QFETCH(int, peak_hour);
    QFETCH(QList<int>, green);
    const auto g = HourBars::geometry(QSize(240, 150), hours, current);
    QCOMPARE(g.peak_hour, peak_hour);
    QList<int> got_green;
    for (int i = 0; i < 24; ++i) {
        const QColor c = g.bars[static_cast<size_t>(i)].color;
        // Green is tested before the peak, as the current hour keeps its green when it is also the
        // peak.
        if (c == chart_color(kGreen))
            got_green << i;
        else if (i == peak_hour)
            QCOMPARE(c, chart_color(QString(theme::TEXT), 0.7));
        else
            QCOMPARE(c, chart_color(QString(theme::TEXT), 0.22));
        // An hour without a count still shows as a 2 px stub, so the row of hours has no holes.
        if (hours[i] == 0)
            QCOMPARE(g.bars[static_cast<size_t>(i)].rect.height(), 2.0);
    }
    QCOMPARE(got_green, green);
}

void ChartsTest::hour_bars_pixels() {
    HourBars bars;
    QImage img = paint(&bars, QSize(240, 150));         // before any data: 24 stubs and the labels
    // Hour 3's bar covers x 31.5 to 38.5 and its stub y 130 to 132. White shows through at 78 %:
    // 255 * 0.78 = 199.
    EXPECT_PIXEL(img, 35, 131, QColor(199, 199, 199));  // black at 22 % over white
    QCOMPARE(darkest(img, QRect(0, 0, 240, 128)), 255);
    QVERIFY(darkest(img, QRect(50, 134, 30, 16)) < 160);  // "6h"

    QList<int> hours(24, 2);
    hours[3] = 10;
    bars.set_data(hours, 20);
    img = paint(&bars, QSize(240, 150));
    const QColor dark = img.pixelColor(35, 60);  // the peak reaches the top
    QVERIFY2(dark.lightness() > 60 && dark.lightness() < 90, qPrintable(dark.name()));
    EXPECT_PIXEL(img, 35, 2, dark);
    EXPECT_PIXEL(img, 205, 120, col(theme::ACC));  // current hour 20, 26.4 px high
    EXPECT_PIXEL(img, 205, 100, QColor(Qt::white));
    // Hour 5 is neither current nor peak. Its count of 2 against 10 reaches up to y = 105.6, so y
    // = 125 is in the bar and the probe at 100 is above it.
    const QColor light = img.pixelColor(55, 125);
    QVERIFY2(light.lightness() > 190 && light.lightness() < 210, qPrintable(light.name()));
    EXPECT_PIXEL(img, 55, 100, QColor(Qt::white));
}

void ChartsTest::hour_bars_fewer_counts() {
    const auto few = HourBars::geometry(QSize(240, 150), {1, 0, 3}, 2);
    QCOMPARE(few.bars.size(), size_t(3));
    // The slot stays at 1/24 of the width however few counts are given: the third bar starts at 2
    // * 10 + 1.5.
    QCOMPARE(few.bars[2].rect.left(), 21.5);
    QCOMPARE(few.labels.size(), size_t(5));
    // An empty list gives no bars, not even stubs, and a current hour that points at nothing is
    // harmless; the five hour labels do not depend on the counts.
    const auto none = HourBars::geometry(QSize(240, 150), {}, 5);
    QVERIFY(none.bars.empty());
    QCOMPARE(none.peak_hour, -1);
    QCOMPARE(none.labels.size(), size_t(5));
    HourBars widget;
    widget.set_data({}, 5);  // paints the labels only
    const QImage img = paint(&widget, QSize(240, 150));
    QCOMPARE(darkest(img, QRect(0, 0, 240, 132)), 255);
}

void ChartsTest::hbar_fills_data() {
    QTest::addColumn<QList<Segment>>("segs");
    QTest::addColumn<std::optional<double>>("total");
    QTest::addColumn<double>("kept_total");
    QTest::addColumn<QList<QRectF>>("fills");
    const QList<Segment> three{{3, kGreen}, {0, kRed}, {1, kAmber}};
    // Without a total the segments' sum is used: 3 + 0 + 1 = 4, so 3 fills 75 of the 100 px. The
    // zero segment leaves no rectangle, and the next one starts where the last one ended.
    QTest::newRow("total from the sum") << three << std::optional<double>() << 4.0
                                        << QList<QRectF>{QRectF(0, 0, 75, 8), QRectF(75, 0, 25, 8)};
    QTest::newRow("total given") << three << std::optional<double>(8) << 8.0
                                 << QList<QRectF>{QRectF(0, 0, 37.5, 8), QRectF(37.5, 0, 12.5, 8)};
    // A given 0 is not the same as no total: it is kept, not replaced by the sum of 4, and nothing
    // is filled.
    QTest::newRow("total 0 given: track only") << three << std::optional<double>(0) << 0.0 << QList<QRectF>{};
    QTest::newRow("no segment") << QList<Segment>{} << std::optional<double>() << 0.0 << QList<QRectF>{};
    // The sum is 3 - 1 = 2, so the positive segment gets 3 / 2 of the width, 150 px. geometry()
    // does not cut it; painting does, as hbar_pixels shows.
    QTest::newRow("sum counts negatives")
        << QList<Segment>{{3, kGreen}, {-1, kRed}} << std::optional<double>() << 2.0
        << QList<QRectF>{QRectF(0, 0, 150, 8)};
}

void ChartsTest::hbar_fills() {
    QFETCH(QList<Segment>, segs);
    QFETCH(std::optional<double>, total);
    QFETCH(double, kept_total);
    QFETCH(QList<QRectF>, fills);
    HBar bar;
    bar.set_data(segs, total);
    QCOMPARE(bar.total(), kept_total);
    const auto g = HBar::geometry(QSize(100, 8), bar.segments(), bar.total());
    QCOMPARE(g.radius, 4.0);
    QCOMPARE(g.track, QRectF(0, 0, 100, 8));
    QList<QRectF> got;
    for (const auto& f : g.fills)
        got << f.rect;
    QCOMPARE(got, fills);
}

void ChartsTest::hbar_pixels() {
    HBar bar;
    QCOMPARE(bar.height(), 8);
    bar.set_data({{3, kGreen}, {0, kRed}, {1, kAmber}}, 8.0);
    QImage img = paint(&bar, QSize(100, 8));
    EXPECT_PIXEL(img, 20, 4, col(theme::ACC));
    // With a total of 8, green ends at x = 37.5 and amber at 50; beyond that the track shows.
    EXPECT_PIXEL(img, 44, 4, col(theme::AMBER));
    EXPECT_PIXEL(img, 75, 4, col(theme::LINE));
    EXPECT_PIXEL(img, 0, 0, QColor(Qt::white));  // rounded ends

    bar.set_data({{3, kGreen}, {3, kAmber}}, 4.0);  // past the total: cut at the end
    img = paint(&bar, QSize(100, 8));
    EXPECT_PIXEL(img, 90, 4, col(theme::AMBER));
    // The corner stays white although amber would run on to x = 150: the fills are cut to the
    // rounded track, not just to the widget's edge.
    EXPECT_PIXEL(img, 99, 0, QColor(Qt::white));
}

void ChartsTest::charts_never_mirror_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("day bars") << 0;
    QTest::newRow("ring") << 1;
    QTest::newRow("gauge") << 2;
    QTest::newRow("sparkline") << 3;
    QTest::newRow("hour bars") << 4;
    QTest::newRow("thin bar") << 5;
}

void ChartsTest::charts_never_mirror() {
    QFETCH(int, kind);
    std::unique_ptr<QWidget> w;
    QSize size(300, 150);
    // The data of each kind is lopsided, so a mirrored drawing could not equal the first one.
    switch (kind) {
        case 0: {
            auto* c = new StackedBars;
            c->set_data({{QStringLiteral("16/12"), {{3, kGreen}}, false},
                         {QStringLiteral("17/12"), {{1, kRed}}, true}});
            w.reset(c);
            size.setHeight(210);
            break;
        }
        case 1: {
            auto* c = new Donut;
            // Digits with signs and spaces between them: a right-to-left base direction would
            // reorder them, so these texts also catch a painter that takes the widget's direction.
            c->set_data({{3, kGreen}, {1, kRed}}, QStringLiteral("4 %"), QStringLiteral("3 · 1 + 2"));
            w.reset(c);
            size = c->size();
            break;
        }
        case 2: {
            auto* c = new Gauge;
            c->set_value(40);
            w.reset(c);
            size = c->size();
            break;
        }
        case 3: {
            auto* c = new Sparkline;
            c->set_values({0, 5, 1, 1});
            w.reset(c);
            size.setHeight(44);
            break;
        }
        case 4: {
            auto* c = new HourBars;
            QList<int> hours(24, 0);
            hours[2] = 5;
            c->set_data(hours, 20);
            w.reset(c);
            break;
        }
        default: {
            auto* c = new HBar;
            c->set_data({{1, kGreen}, {3, kRed}});
            w.reset(c);
            size.setHeight(8);
            break;
        }
    }
    w->resize(size);
    const QImage ltr = w->grab().toImage();
    // Both the application and the widget are switched, so a chart that read either direction
    // would be caught.
    QApplication::setLayoutDirection(Qt::RightToLeft);
    w->setLayoutDirection(Qt::RightToLeft);
    const QImage rtl = w->grab().toImage();
    // Put back before the checks: a failing QVERIFY returns at once, and the tests after it would
    // otherwise run right to left.
    QApplication::setLayoutDirection(Qt::LeftToRight);
    QVERIFY(ltr == rtl);
    // The first item is drawn at the left.
    if (kind == 0)
        EXPECT_PIXEL(rtl, 75, 150, col(theme::ACC));
    if (kind == 5)
        EXPECT_PIXEL(rtl, 30, 4, col(theme::ACC));
}

void ChartsTest::charts_scale_with_device_pixel_ratio() {
    StackedBars chart;
    chart.set_data({{QStringLiteral("17/12"), {{3, kGreen}, {2, kAmber}}, true}});
    const QImage img = paint(&chart, QSize(300, 210), 2.0);
    QCOMPARE(img.size(), QSize(600, 420));
    // Device pixel (300, 300) is the logical point (150, 150). The bar is centred there, its green
    // part spanning logical y 86 to 188 and the amber 18 to 86.
    EXPECT_PIXEL(img, 300, 300, col(theme::ACC));
    EXPECT_PIXEL(img, 300, 100, col(theme::AMBER));
    EXPECT_PIXEL(img, 10, 121, col(theme::LINE));  // the grid line at y = 60.5, two pixel rows high
    EXPECT_PIXEL(img, 10, 20, QColor(Qt::white));
}

void ChartsTest::given_texts_are_drawn_as_text() {
    // Tags in a caller's text are characters on the chart: "<b>7</b>" is much wider than "7".
    const auto inked_width = [](const QString& caption, const QString& label) {
        Donut ring;
        // No segments and no centre text, so that the caption is the dark ink in its band.
        ring.set_data({}, QString(), caption);
        const QImage r = paint(&ring, ring.size());
        StackedBars bars;
        bars.set_data({{label, {{1, kGreen}}, false}});
        const QImage b = paint(&bars, QSize(300, 210));
        // Distance between the first and last dark columns in the band. The ring's track crosses
        // the caption's band too, but it is lighter than 200 and does not count.
        const auto extent = [](const QImage& img, const QRect& band) {
            int lo = img.width(), hi = -1;
            for (int y = band.top(); y <= band.bottom(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    if (img.pixelColor(x, y).lightness() < 200) {
                        lo = std::min(lo, x);
                        hi = std::max(hi, x);
                    }
            return hi - lo;
        };
        return std::make_pair(extent(r, QRect(0, 79, 150, 16)), extent(b, QRect(0, 192, 300, 16)));
    };
    const auto plain = inked_width(QStringLiteral("7"), QStringLiteral("7"));
    const auto tagged = inked_width(QStringLiteral("<b>7</b>"), QStringLiteral("<b>7</b>"));
    // The tagged text has eight characters against one. Read as markup it would be a bold "7",
    // nowhere near four times as wide.
    QVERIFY2(tagged.first > 4 * plain.first,
             qPrintable(QStringLiteral("%1 %2").arg(tagged.first).arg(plain.first)));
    QVERIFY2(tagged.second > 4 * plain.second,
             qPrintable(QStringLiteral("%1 %2").arg(tagged.second).arg(plain.second)));
}

// Creates the QApplication that widgets and fonts need, then runs the slots. The .moc include
// after it supplies the meta-object code for a Q_OBJECT class defined in a .cpp file.
QTEST_MAIN(ChartsTest)
#include "test_charts.moc"
