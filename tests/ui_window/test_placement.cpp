// Where the window first opens: its described size on a screen that holds it, maximised on one that does
// not, never below its minimum, always inside the screen's free area.
#include "ui/window/placement.h"

#include <QtTest>

using parlune::ui::window::first_placement;
using parlune::ui::window::Placement;

class TestPlacement : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void first_placement_data();
    void first_placement();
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
    QTest::newRow("smaller than the minimum: the minimum, title bar in the area")
        << QRect(0, 0, 1024, 560) << title << QRect(0, 30, 1040, 680) << true;
}

void TestPlacement::first_placement() {
    QFETCH(QRect, available);
    QFETCH(QMargins, frame);
    QFETCH(QRect, geometry);
    QFETCH(bool, maximised);
    const Placement p = ::first_placement(available, frame, QSize(1320, 880), QSize(1040, 680));
    QCOMPARE(p.geometry, geometry);
    QCOMPARE(p.maximised, maximised);
    QVERIFY(p.geometry.width() >= 1040 && p.geometry.height() >= 680);
    if (!maximised)
        QVERIFY(available.contains(p.geometry.marginsAdded(frame)));
}

QTEST_MAIN(TestPlacement)
#include "test_placement.moc"
