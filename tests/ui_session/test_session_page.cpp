// The session page: its modem list and screen wired together, and what each of the window's passes means
// for it.
#include "app/config.h"
#include "modem/manager.h"
#include "ui/page_api/page.h"
#include "ui/session/modem_panel.h"
#include "ui/session/session_page.h"
#include "ui/session/session_panel.h"
#include "ui_fixture.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace parlune;
using namespace parlune::ui::session;
using parlune::ui::page_api::Refresh;

namespace {

modem::ModemInfo modem_in(const QString& id) {
    modem::ModemInfo m;
    m.device_id = id;
    m.state = QStringLiteral("ready");
    m.operator_name = QStringLiteral("Mobilis");
    return m;
}

}  // namespace

class TestSessionPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void list_chooses_the_screen_modem();
    void refresh_policy_data();
    void refresh_policy();
    void list_asks_the_window_for_a_scan();
};

// A scan reaches the list first: its choice is the screen's modem before the screen gets the list.
void TestSessionPage::list_chooses_the_screen_modem() {
    test::UiFixture u;
    SessionPage page(u.deps());
    page.set_modems({modem_in(QStringLiteral("A")), modem_in(QStringLiteral("B"))});
    QCOMPARE(page.modems()->selected(), QStringLiteral("A"));
    QVERIFY(page.screen()->current());
    QCOMPARE(page.screen()->current()->device_id, QStringLiteral("A"));
    page.set_scanning(true);
    const auto refresh_button = [&page] {
        for (QPushButton* b : page.modems()->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Actualiser"))
                return b;
        return static_cast<QPushButton*>(nullptr);
    };
    QVERIFY(refresh_button());
    QVERIFY(!refresh_button()->isEnabled());
    page.set_scanning(false);
    QVERIFY(refresh_button()->isEnabled());
}

void TestSessionPage::refresh_policy_data() {
    QTest::addColumn<int>("why");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("redrawn");    // the screen drawn again (its banner reads the stored outcome)
    QTest::addColumn<bool>("favorites");  // the favourite codes read again
    QTest::newRow("shown") << int(Refresh::Shown) << true << false << false;
    QTest::newRow("data, hidden") << int(Refresh::DataChanged) << false << true << false;
    QTest::newRow("data, shown") << int(Refresh::DataChanged) << true << true << false;
    QTest::newRow("settings") << int(Refresh::SettingsChanged) << false << true << true;
    // The desk redraws the screen for its own changes; the minute brings nothing new.
    QTest::newRow("clock, hidden") << int(Refresh::Clock) << false << false << false;
    QTest::newRow("clock, shown") << int(Refresh::Clock) << true << false << false;
}

void TestSessionPage::refresh_policy() {
    QFETCH(int, why);
    QFETCH(bool, visible);
    QFETCH(bool, redrawn);
    QFETCH(bool, favorites);
    test::UiFixture u;
    SessionPage page(u.deps());
    page.set_modems({modem_in(QStringLiteral("A"))});
    auto* codes = page.screen()->findChild<QComboBox*>(QStringLiteral("favorites"));
    QVERIFY(codes);
    const int before = codes->count();
    u.settings.set(&app::SettingsData::favorite_codes, QStringList{QStringLiteral("*600#")});
    QSignalSpy drawn(page.screen(), &SessionPanel::state_changed);
    page.refresh(Refresh(why), visible);
    QCOMPARE(drawn.count() > 0, redrawn);
    QCOMPARE(codes->count() != before, favorites);
}

void TestSessionPage::list_asks_the_window_for_a_scan() {
    test::UiFixture u;
    int asked = 0;
    ui::page_api::PageDeps deps = u.deps();
    deps.rescan = [&asked] { ++asked; };
    SessionPage page(deps);
    Q_EMIT page.modems()->refresh_requested();
    QCOMPARE(asked, 1);
}

QTEST_MAIN(TestSessionPage)
#include "test_session_page.moc"
