// Where the window first opens: its described size on a screen that holds it, maximised on one that does
// not, never below its minimum, always inside the screen's free area; and the minimum itself never larger
// than that area.
#include "ui/window/placement.h"

#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <QtTest>

using parlune::ui::window::first_placement;
using parlune::ui::window::fitting_minimum;
using parlune::ui::window::Placement;

class TestPlacement : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void first_placement_data();
    void first_placement();
    void minimum_within_the_screen_data();
    void minimum_within_the_screen();
    void shown_window_keeps_its_minimum_on_screen();
};

void TestPlacement::first_placement_data() {
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<bool>("maximised");
    const QMargins title(0, 30, 0, 0);
    const QMargins borders(8, 31, 8, 8);
    // The window: described 1320x880, minimum 1040x680.
    QTest::newRow("1920x1080 with a task bar: centred")
        << QRect(0, 0, 1920, 1040) << title << QRect(300, 95, 1320, 880) << false;
    QTest::newRow("1366x768 with a task bar: maximised, restores to what fits")
        << QRect(0, 0, 1366, 728) << title << QRect(23, 30, 1320, 698) << true;
    QTest::newRow("1366x768 with borders")
        << QRect(0, 0, 1366, 728) << borders << QRect(23, 31, 1320, 689) << true;
    QTest::newRow("exactly room for it with its frame")
        << QRect(0, 0, 1320, 910) << title << QRect(0, 30, 1320, 880) << false;
    QTest::newRow("one pixel short") << QRect(0, 0, 1320, 909) << title << QRect(0, 30, 1320, 879) << true;
    QTest::newRow("second screen to the right")
        << QRect(1920, 0, 2560, 1400) << title << QRect(2540, 275, 1320, 880) << false;
    QTest::newRow("smaller than the minimum: the whole area, title bar in it")
        << QRect(0, 0, 1024, 560) << title << QRect(0, 30, 1024, 530) << true;
    // Logical pixels at 150 %, with a 40 px task bar.
    QTest::newRow("1366x768 at 150 %") << QRect(0, 0, 911, 472) << title << QRect(0, 30, 911, 442) << true;
    QTest::newRow("1920x1080 at 150 %") << QRect(0, 0, 1280, 680) << title << QRect(0, 30, 1280, 650) << true;
}

void TestPlacement::first_placement() {
    QFETCH(QRect, available);
    QFETCH(QMargins, frame);
    QFETCH(QRect, geometry);
    QFETCH(bool, maximised);
    const Placement p = ::first_placement(available, frame, QSize(1320, 880), QSize(1040, 680));
    QCOMPARE(p.geometry, geometry);
    QCOMPARE(p.maximised, maximised);
    const QSize least = fitting_minimum(available, frame, QSize(1040, 680));
    QVERIFY(p.geometry.width() >= least.width() && p.geometry.height() >= least.height());
    // Restored or not, the window lies inside the area with its frame.
    QVERIFY(available.contains(p.geometry.marginsAdded(frame)));
}

void TestPlacement::minimum_within_the_screen_data() {
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("minimum");
    const QMargins title(0, 30, 0, 0);
    QTest::newRow("1920x1080 with a task bar: as described") << QRect(0, 0, 1920, 1040) << QSize(1040, 680);
    QTest::newRow("1366x768 with a task bar: as described") << QRect(0, 0, 1366, 728) << QSize(1040, 680);
    QTest::newRow("1366x768 at 150 %: both cut") << QRect(0, 0, 911, 472) << QSize(911, 442);
    QTest::newRow("1920x1080 at 150 %: the height cut") << QRect(0, 0, 1280, 680) << QSize(1040, 650);
    QTest::newRow("a second screen, small") << QRect(1920, 0, 800, 600) << QSize(800, 570);
}

void TestPlacement::minimum_within_the_screen() {
    QFETCH(QRect, available);
    QFETCH(QSize, minimum);
    QCOMPARE(fitting_minimum(available, QMargins(0, 30, 0, 0), QSize(1040, 680)), minimum);
}

// The offscreen screen of the tests (800x800) is narrower than the minimum: the window shown on it gets a
// minimum that it can keep there with its frame, and lies inside the screen.
void TestPlacement::shown_window_keeps_its_minimum_on_screen() {
    QWidget w;
    w.setMinimumSize(1040, 680);
    w.resize(1320, 880);
    parlune::ui::window::show_placed(w);
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QRect available = w.screen()->availableGeometry();
    const QMargins frame = w.windowHandle()->frameMargins();
    QCOMPARE(w.minimumSize(), QSize(available.width() - frame.left() - frame.right(), 680));
    w.showNormal();
    w.resize(w.minimumSize());
    QVERIFY(w.frameGeometry().width() <= available.width());
    QVERIFY(w.frameGeometry().height() <= available.height());
    // Placed again on the same screen, it keeps the same minimum.
    parlune::ui::window::show_placed(w);
    QCOMPARE(w.minimumSize(), QSize(available.width() - frame.left() - frame.right(), 680));
}

QTEST_MAIN(TestPlacement)
#include "test_placement.moc"
