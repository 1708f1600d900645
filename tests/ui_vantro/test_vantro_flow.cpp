// The top-up page with its real embedded session screen, end to end: the form, the ticket, the dialogue
// on a simulated modem through the worker pool, the result view and the recent list, over real stores.
#include "app/config.h"
#include "choice_buttons.h"
#include "finders.h"
#include "i18n/strings.h"
#include "modem/manager.h"
#include "modem/simulator.h"
#include "monitor/book.h"
#include "monitor/maintenance.h"
#include "scripted_prompts.h"
#include "storage/history.h"
#include "storage/sims.h"
#include "ui/session/choice_button.h"
#include "ui/session/session_panel.h"
#include "ui/vantro/ticket_dialog.h"
#include "ui/vantro/vantro_page.h"
#include "ui/workers/pool.h"
#include "ui_fixture.h"

#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

using namespace parlune;
using parlune::ui::session::SessionPanel;
using parlune::ui::vantro::VantroPage;

namespace {

const QString kDjezzy = QStringLiteral("0770123456");

}  // namespace

class TestVantroFlow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void top_up_end_to_end();
    void refused_ticket_sends_and_stores_nothing();
    void reply_not_recorded_data();
    void reply_not_recorded();

private:
    // A page over the shared world with the program's embedded session screen and one Djezzy modem.
    struct Rig : test::UiFixture {
        explicit Rig(const QString& lang = QStringLiteral("fr")) : UiFixture(Options().in(lang).with_pool()) {
            settings.update([](app::SettingsData& d) {
                d.ussd_wait_seconds = 5.0;
                d.poll_interval = 0.05;
            });
            page = std::make_unique<VantroPage>(deps(), &ui::session::make_embedded_session);
            panel = qobject_cast<SessionPanel*>(page->panel());
            prompts.default_answer = true;
            prompts.default_dialog = [this](QDialog& d) {
                test::child<QPushButton>(&d, confirm ? QStringLiteral("rcGo") : QStringLiteral("rcGhost"))
                    ->click();
                return d.result();
            };
            modem::SimulatedDeviceOptions o;
            o.serial = QStringLiteral("DJZ-1");
            o.operator_name = QStringLiteral("Djezzy");
            o.latency = 0.02;
            device = add_modem(o);
            page->set_modems(manager.infos());
            page->resize(900, 1200);
            page->show();
        }
        // As at the window's close: the open dialogues end, then the pool is waited for.
        ~Rig() override { page->shutdown(); }

        // The typed number, the other amount and the PIN, then Continue.
        void fill_and_go(qint64 amount) {
            QTest::keyClicks(test::child<QLineEdit>(page.get(), QStringLiteral("rcNumber")), kDjezzy);
            QTest::keyClicks(test::child<QLineEdit>(page.get(), QStringLiteral("rcInput")),
                             QString::number(amount));
            test::child<QLineEdit>(page.get(), QStringLiteral("pin"))->setText(QStringLiteral("8642"));
            QTest::mouseClick(test::child<QPushButton>(page.get(), QStringLiteral("rcNext")), Qt::LeftButton);
        }
        bool settled() const { return panel->current() && !panel->current()->busy; }
        ui::session::ChoiceButton* button(const QString& key) const {
            return test::choice_button(panel, key);
        }
        QStringList recent_texts() const {
            QStringList out;
            auto* rows = test::child<QListView>(page.get(), QStringLiteral("recentRows"));
            for (int i = 0; i < rows->model()->rowCount(); ++i)
                for (int role : {int(Qt::DisplayRole), Qt::UserRole + 1, Qt::UserRole + 2, Qt::UserRole + 4})
                    out << rows->model()->index(i, 0).data(role).toString().remove(
                        QRegularExpression(QStringLiteral("[\\x{2066}-\\x{2069}]")));
            return out;
        }
        QStackedLayout* stack() const {
            return test::child<QStackedLayout>(page.get(), QStringLiteral("vantroStack"));
        }
        QFrame* result() const { return test::child<QFrame>(page.get(), QStringLiteral("rcResult")); }
        QPushButton* back() const { return test::part<QPushButton>(page.get(), QStringLiteral("newTopUp")); }
        QLabel* error() const { return test::part<QLabel>(page.get(), QStringLiteral("sendError")); }
        QPushButton* cancel() const { return test::child<QPushButton>(panel, QStringLiteral("danger")); }
        QList<ui::kit::Question> asked() const { return prompts.questions(); }
        int tickets() const { return static_cast<int>(prompts.of(QStringLiteral("dialog")).size()); }

        std::shared_ptr<modem::SimulatedDevice> device;
        std::unique_ptr<VantroPage> page;
        SessionPanel* panel = nullptr;
        bool confirm = true;
    };
};

void TestVantroFlow::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    ui::workers::init_dispatcher();
}

void TestVantroFlow::cleanup() {
    i18n::set_language(QStringLiteral("fr"));
}

void TestVantroFlow::top_up_end_to_end() {
    Rig r;
    QVERIFY(r.panel);
    r.fill_and_go(500);
    QCOMPARE(r.tickets(), 1);
    QCOMPARE(r.error()->text(), QString());
    QCOMPARE(r.stack()->currentIndex(), 1);
    QVERIFY(r.page->panel()->isVisible());

    // The code runs on the modem through the worker pool; the operator asks to confirm.
    const QString code = QStringLiteral("*760*0770123456*500*8642#");
    QTRY_COMPARE_WITH_TIMEOUT(status_key(r.panel->current()->status), QStringLiteral("awaiting"), 10000);
    QCOMPARE(r.device->fake_client().ussd().sent(), QStringList{code});
    QVERIFY(r.result()->isHidden());
    QVERIFY(!r.back()->isEnabled());
    ui::session::ChoiceButton* yes = r.button(QStringLiteral("1"));
    QVERIFY(yes);
    yes->click();
    QCOMPARE(r.asked().size(), 1);
    QVERIFY(r.asked().first().warning);
    QTRY_COMPARE_WITH_TIMEOUT(r.panel->current_session()->steps().size(), 2, 10000);
    QTRY_VERIFY(r.settled());
    QCOMPARE(r.device->fake_client().ussd().sent(), (QStringList{code, QStringLiteral("1")}));

    // The result view: badge and title of a success, read from the dialogue's stored row.
    QVERIFY(!r.result()->isHidden());
    QCOMPARE(test::child<QLabel>(r.result(), QStringLiteral("rcResultTitle"))->text(),
             QStringLiteral("Recharge réussie !"));
    QVERIFY(!test::child<QLabel>(r.result(), QStringLiteral("rcBadge"))->pixmap().isNull());

    // End, then back to the form: the new top-up heads the recent list, without the PIN.
    QTRY_VERIFY(r.cancel()->isEnabled());
    r.cancel()->click();
    QTRY_VERIFY_WITH_TIMEOUT(r.back()->isEnabled(), 5000);
    QTest::mouseClick(r.back(), Qt::LeftButton);
    QCOMPARE(r.stack()->currentIndex(), 0);
    const QList<storage::SessionRow> rows = r.history->list_sessions();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().status, QStringLiteral("closed"));
    QVERIFY(rows.first().outcome);
    QCOMPARE(rows.first().outcome->status, vantro::Status::Success);
    QCOMPARE(rows.first().target_number, kDjezzy);
    QVERIFY(!rows.first().initial_code.contains(QStringLiteral("8642")));
    QTRY_VERIFY(r.recent_texts().join(u'|').contains(QStringLiteral("0770 12 34 56")));  // read on the pool
    const QStringList recent = r.recent_texts();
    QVERIFY(recent.contains(QStringLiteral("Réussie")));
    QVERIFY(!recent.join(u'|').contains(QStringLiteral("8642")));
}

void TestVantroFlow::refused_ticket_sends_and_stores_nothing() {
    Rig r;
    r.confirm = false;
    r.fill_and_go(500);
    QCOMPARE(r.tickets(), 1);
    QTest::qWait(300);  // a start on the pool would have sent by now
    QCOMPARE(r.device->fake_client().ussd().sent(), QStringList());
    QVERIFY(r.history->list_sessions().isEmpty());
    QCOMPARE(r.stack()->currentIndex(), 0);
    QVERIFY(!r.panel->current_session());
    QVERIFY(!r.panel->session_active());
    QVERIFY(r.settings.get(&app::SettingsData::modem_pins).isEmpty());
    QVERIFY(!r.device->session_active());
}

void TestVantroFlow::reply_not_recorded_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<bool>("step_too");  // the reply's step cannot be written either
    QTest::addColumn<QString>("title");
    QTest::newRow("outcome, fr") << "fr" << false << "rc.result.success";
    QTest::newRow("outcome, ar") << "ar" << false << "rc.result.success";
    QTest::newRow("step and outcome, fr") << "fr" << true << "rc.result.review";
}

// The disk fills once the first exchange is recorded: the operator's success reply comes, the history
// cannot keep it. The result says that the reply came and was not recorded, never that none came.
void TestVantroFlow::reply_not_recorded() {
    QFETCH(QString, lang);
    QFETCH(bool, step_too);
    QFETCH(QString, title);
    Rig r(lang);
    r.fill_and_go(500);
    QTRY_COMPARE_WITH_TIMEOUT(status_key(r.panel->current()->status), QStringLiteral("awaiting"), 10000);
    const auto full = [&r](const QString& name, const QString& on) {
        r.history->_exec(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 BEGIN "
                                        "SELECT RAISE(ABORT, 'database or disk is full'); END")
                             .arg(name, on));
    };
    full(QStringLiteral("no_outcome"), QStringLiteral("UPDATE ON sessions WHEN NEW.outcome <> OLD.outcome"));
    if (step_too)
        full(QStringLiteral("no_step"), QStringLiteral("INSERT ON steps"));
    r.button(QStringLiteral("1"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(r.settled(), 10000);
    QCOMPARE(r.device->fake_client().ussd().sent().size(), 2);

    QVERIFY(!r.result()->isHidden());
    const QString sub = test::child<QLabel>(r.result(), QStringLiteral("muted"))->text();
    QCOMPARE(sub, i18n::tr(QStringLiteral("outcome.unrecorded")));
    QVERIFY(sub != i18n::tr(QStringLiteral("outcome.reason.no_response")));
    QCOMPARE(test::child<QLabel>(r.result(), QStringLiteral("rcResultTitle"))->text(), i18n::tr(title));
    // The screen still names the disk, the row is still without an outcome (the next start reviews it).
    QVERIFY(test::child<QLabel>(r.panel, QStringLiteral("error"))
                ->text()
                .startsWith(i18n::tr(QStringLiteral("session.err.storage")).section(u'\n', 0, 0)));
    QVERIFY(!r.history->list_sessions().first().outcome);
    QVERIFY(r.back()->isEnabled());
}

QTEST_MAIN(TestVantroFlow)
#include "test_vantro_flow.moc"
