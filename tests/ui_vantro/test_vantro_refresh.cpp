// What each of the window's passes means for the top-up page: its dialogue redrawn on a data change, shown
// or not; its recent top-ups read again when shown again and on every pass while it is the page shown.
#include "monitor/book.h"
#include "recording_session.h"
#include "storage/history.h"
#include "ui/vantro/vantro_page.h"
#include "ui_fixture.h"
#include "vantro/outcome.h"

#include <QListView>
#include <QtTest>

using namespace parlune;
using parlune::ui::page_api::Refresh;

namespace {

// Counts the redraws of the embedded screen.
class CountingSession : public RecordingSession {
public:
    using RecordingSession::RecordingSession;
    void render() override { ++renders; }
    int renders = 0;
};

}  // namespace

class TestVantroRefresh : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void refresh_policy_data();
    void refresh_policy();
};

void TestVantroRefresh::refresh_policy_data() {
    QTest::addColumn<int>("why");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("redrawn");  // the embedded dialogue drawn again
    QTest::addColumn<bool>("recent");   // the recent top-ups read again
    QTest::newRow("shown") << int(Refresh::Shown) << true << false << true;
    QTest::newRow("data, hidden") << int(Refresh::DataChanged) << false << true << false;
    QTest::newRow("data, shown") << int(Refresh::DataChanged) << true << true << true;
    QTest::newRow("settings, hidden") << int(Refresh::SettingsChanged) << false << true << false;
    QTest::newRow("clock, hidden") << int(Refresh::Clock) << false << false << false;
    QTest::newRow("clock, shown") << int(Refresh::Clock) << true << false << true;
}

void TestVantroRefresh::refresh_policy() {
    QFETCH(int, why);
    QFETCH(bool, visible);
    QFETCH(bool, redrawn);
    QFETCH(bool, recent);
    test::UiFixture u(test::UiFixture::Options().with_pool());
    CountingSession* panel = nullptr;
    ui::vantro::VantroPage page(u.deps(), [&](const ui::page_api::PageDeps&) {
        return panel = new CountingSession(u.manager, u.history, *u.book);
    });
    page.panel();  // the session screen is made on the first send otherwise
    auto* rows = page.findChild<QListView*>(QStringLiteral("recentRows"));
    QVERIFY(rows);
    QTest::qWait(200);  // the first reading of the recent top-ups, on the pool
    QCOMPARE(rows->model()->rowCount(), 0);
    panel->renders = 0;
    const qint64 id =
        u.history->start_session(QStringLiteral("DJZ-1"), QStringLiteral("Djezzy"), QStringLiteral("*1#"),
                                 {.kind = QStringLiteral("transfer"),
                                  .method = QStringLiteral("normal"),
                                  .op = QStringLiteral("Djezzy"),
                                  .target_number = QStringLiteral("0770123456"),
                                  .amount_da = 1000});
    u.history->set_outcome(id, {parlune::vantro::Status::Success, QStringLiteral("operator_success")});
    page.refresh(Refresh(why), visible);
    QCOMPARE(panel->renders > 0, redrawn);
    // Read on the pool: a reading asked for shows the row; none asked leaves the list as it was.
    if (recent)
        QTRY_COMPARE(rows->model()->rowCount(), 1);
    QTest::qWait(200);
    QCOMPARE(rows->model()->rowCount(), recent ? 1 : 0);
}

QTEST_MAIN(TestVantroRefresh)
#include "test_vantro_refresh.moc"
