// The dialogue rules of the session screen without a widget: the desk driving real dialogues on simulated
// modems in memory, a real history file, the real worker pool. No box is shown: the desk hands its
// questions back.
#include "app/config.h"
#include "i18n/strings.h"
#include "modem/manager.h"
#include "modem/simulator.h"
#include "monitor/book.h"
#include "storage/history.h"
#include "ui/session/dialogue_desk.h"
#include "ui/workers/pool.h"
#include "ui_fixture.h"
#include "ui_text.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QSet>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <memory>

using namespace parlune;
using ui::session::DialogueDesk;
using ui::session::DialogueStatus;

namespace {

using Transitions = QList<QPair<QString, std::optional<QString>>>;

// Builds a script whose entry named "root" holds the first reply and its transitions, then appends
// the entries of `more`. A transition pairs an answer with the name of the entry that replies to
// it, so each name used in `next` needs its entry in `more`. With `next` left out, no answer has a
// transition.
modem::UssdScript script(const QString& root, const Transitions& next = {},
                         const modem::UssdScript& more = {}) {
    modem::UssdScript s{{QStringLiteral("root"), {root, next}}};
    s += more;
    return s;
}

// The root screen, then "Merci." for any answer.
modem::UssdScript answered(const QString& root) {
    // The "done" entry has no transitions of its own, so the scripted dialogue goes two screens
    // deep and no further.
    return script(root, {{QStringLiteral("*"), QStringLiteral("done")}},
                  {{QStringLiteral("done"), {QStringLiteral("Merci."), {}}}});
}

// What the modem was sent, oldest first, read inside device.run instead of straight from the fake
// client. The opening code counts as an entry: after "*100#" and the answer "1" the list has two.
// Tests use its size to prove that planning or asking sent nothing.
QStringList sent_to(modem::SimulatedDevice& device) {
    return device.run([&device](modem::ModemClient&) { return device.fake_client().ussd().sent(); });
}

// Looks the key up in the language in force at the moment of the call, so an expected text follows
// the language that init() sets.
QString t(const char* key) {
    return i18n::tr(QString::fromLatin1(key));
}

QString menu_of(int offers) {
    QString menu = QStringLiteral("Offres du jour");
    for (int i = 1; i <= offers; ++i)
        menu += QStringLiteral("\n%1. Pass %1 Go %2 DA").arg(i).arg(i * 10);
    return menu + QStringLiteral("\n0. Retour");
}

// Waits for `done` without running the event loop, so that no pool result is applied meanwhile.
template <class Pred>
bool without_events(Pred done, int ms = 5000) {
    // The condition is tried before the time limit is looked at, so one that already holds
    // succeeds at once. The calling thread sleeps between tries, which keeps queued results
    // queued; QTest::qWaitFor would deliver them.
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QThread::msleep(5);
    }
    return true;
}

// Makes the history refuse chosen writes: an UPDATE of `sessions` for which `when` holds aborts,
// and the row keeps its former values. Inserts are not touched, so a session can still be started.
// Both arguments are pasted into the SQL as they are, so `name` must be a plain identifier and
// `when` a valid SQL condition.
void add_trigger(storage::HistoryStore& h, const QString& name, const QString& when) {
    h._exec(QStringLiteral("CREATE TRIGGER %1 BEFORE UPDATE ON sessions WHEN %2 "
                           "BEGIN SELECT RAISE(ABORT, 'disque plein'); END")
                .arg(name, when));
}

// One desk over the shared world, with short reply waits and the worker pool.
struct Rig : test::UiFixture {
    // The desk runs its actions on the worker pool and applies their results through the event
    // loop, so the fixture is asked for a pool here. Tests that need longer or shorter reply waits
    // change the settings again after construction.
    Rig() : UiFixture(Options().with_pool()) {
        settings.update([](app::SettingsData& d) {
            d.ussd_wait_seconds = 3.0;
            d.mobilis_wait_seconds = 3.0;
            d.poll_interval = 0.05;
        });
        desk = std::make_unique<DialogueDesk>(manager, settings, *history, book.get());
    }
    // As at the window's close: the open dialogues end before the pool is waited for.
    ~Rig() override {
        // A test may already have destroyed the desk, as retired_or_deleted_desk_applies_nothing
        // does, hence the check. This body runs before the base destructor, so the dialogues end
        // while the fixture's history and modems still exist.
        if (desk)
            desk->shutdown();
    }

    // Adds a simulated modem and makes it usable by the desk: the device itself, a context for its
    // serial, then a fresh `infos` snapshot. The serial serves as the device id in all later
    // calls. A larger `latency` keeps an action in flight long enough for a test to act during it.
    std::shared_ptr<modem::SimulatedDevice> add_sim(const QString& serial, const modem::UssdScript& s,
                                                    double latency = 0.02,
                                                    const QString& op = QStringLiteral("Djezzy")) {
        modem::SimulatedDeviceOptions o;
        o.serial = serial;
        o.operator_name = op;
        o.latency = latency;
        o.script = s;
        auto device = add_modem(o);
        // Without a context the desk ignores a start on this id, as start_plan checks with
        // "SIM-X".
        desk->add_context(serial);
        infos = manager.infos();
        return device;
    }
    // The pointer leads into `infos`, which add_sim replaces. Use it before the next add_sim and
    // do not keep it. An unknown id gives null.
    const modem::ModemInfo* info(const QString& id) const {
        for (const modem::ModemInfo& i : infos)
            if (i.device_id == id)
                return &i;
        return nullptr;
    }
    // Dereferences the lookup unchecked, so the id must have been given to add_context before.
    const DialogueDesk::Context& ctx(const QString& id = QStringLiteral("SIM-1")) const {
        return *desk->context(id);
    }
    // A free dialogue, waited for until its result is applied.
    bool started(const QString& code, const QString& id = QStringLiteral("SIM-1")) {
        // True means that the result was applied, not that the dialogue went well: a start without
        // a reply also finishes its future. False means that no action was launched or that ten
        // seconds passed. qWaitFor runs the event loop, which the result needs to reach the desk.
        const DialogueDesk::Launch launch = desk->start(id, code);
        return launch.applied && QTest::qWaitFor([&] { return launch.applied->isFinished(); }, 10000);
    }
    // The answer through the gate, accepted whatever it asks; waited for until applied.
    bool answered_with(const DialogueDesk::Answer& answer, const QString& id = QStringLiteral("SIM-1")) {
        const auto pending = desk->gate(id, answer, info(id));
        if (!pending)
            return false;
        QFuture<void> applied = desk->send(*pending);
        return QTest::qWaitFor([&] { return applied.isFinished(); }, 10000);
    }
    // The first session listed, or a default row when the history is empty. It suits tests with a
    // single session in their history; with several, look the row up by its id instead.
    storage::SessionRow row() {
        const auto rows = history->list_sessions();
        return rows.isEmpty() ? storage::SessionRow{} : rows.first();
    }

    // A member of the derived class, so it is destroyed before the fixture parts it was built
    // over.
    std::unique_ptr<DialogueDesk> desk;
    // Modem infos as they stood after the last add_sim; info() hands out pointers into this list.
    QList<modem::ModemInfo> infos;
};

}  // namespace

// Qt Test calls the private slots in the order declared, once per row of the matching _data slot,
// with init() before each row. The tests that need a desk build their own Rig, so modems, settings
// and history do not pass from one row to the next. The interface language is global and does.
class DialogueDeskTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void start_plan_data();
    void start_plan();
    void start_results_data();
    void start_results();
    void start_preset_refusals_data();
    void start_preset_refusals();
    void views_data();
    void views();
    void send_gate_data();
    void send_gate();
    void typed_answers_data();
    void typed_answers();
    void end_data();
    void end();
    void late_end_dropped_after_a_new_start();
    void replaced_dialogue_freed_on_the_pool();
    void shutdown_interrupts_every_open_dialogue();
    void retired_or_deleted_desk_applies_nothing();
    void busy_clock_data();
    void busy_clock();
    void banner_data();
    void banner();
    void status_lines_translated_data();
    void status_lines_translated();
};

void DialogueDeskTest::initTestCase() {
    // Done once, before the first Rig exists, because the tests depend on pool results being
    // brought back to this thread.
    ui::workers::init_dispatcher();
}

void DialogueDeskTest::init() {
    // The expected texts in the tables are French, so a row must not inherit a language left by an
    // earlier test.
    i18n::set_language(QStringLiteral("fr"));
}

void DialogueDeskTest::start_plan_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("every");
    QTest::addColumn<bool>("open");      // a dialogue awaits the user on the modem
    QTest::addColumn<QString>("plan");   // "ignored", "error", "question", "go"
    QTest::addColumn<QString>("asked");  // in the question's text

    QTest::newRow("code, defaults") << "*100#" << false << false << "go"
                                    << "";
    QTest::newRow("every send confirmed") << "*100#" << true << false << "question"
                                          << "Envoyer « *100# » au modem (";
    // Two rules in one row: the spaces around the code are dropped, and the digits equal to the
    // stored PIN become bullets. " *600*4821# " is asked about as "*600*••••#".
    QTest::newRow("stored PIN masked in the question") << " *600*4821# " << true << false << "question"
                                                       << "« *600*••••# »";
    // The code is blank once trimmed. With every send confirmed, this also shows that the error
    // comes before the question.
    QTest::newRow("spaces only: error, no question") << "   " << true << false << "error"
                                                     << "";
    QTest::newRow("dialogue open: nothing said") << "*100#" << true << true << "ignored"
                                                 << "";
    // An open dialogue is looked at before the code is, so the empty code does not produce its
    // error here.
    QTest::newRow("dialogue open, empty code: nothing said") << "" << false << true << "ignored"
                                                             << "";
}

// What Start does with a typed code, before anything is sent.
void DialogueDeskTest::start_plan() {
    QFETCH(QString, code);
    QFETCH(bool, every);
    QFETCH(bool, open);
    QFETCH(QString, plan);
    QFETCH(QString, asked);
    Rig r;
    auto device = r.add_sim(QStringLiteral("SIM-1"), script(QStringLiteral("Bienvenue\n1. Solde")));
    // Stored for all rows, so that the check for "4821" in the question has a PIN that could leak.
    r.settings.set_pin(QStringLiteral("SIM-1"), QStringLiteral("4821"));
    if (open)
        QVERIFY(r.started(QStringLiteral("*100#")));
    // Set after the optional dialogue was opened. That one went through start(), which does not
    // ask; only the plan below is affected.
    r.settings.set(&app::SettingsData::confirm_every_send, every);

    const DialogueDesk::StartPlan p = r.desk->plan_start(QStringLiteral("SIM-1"), code, r.info("SIM-1"));
    // The tests run in order of precedence: an ignored plan is named so whatever else it carries,
    // then an error, then a question. A plan with none of them means that the code may be sent at
    // once.
    const QString got = p.ignored                ? QStringLiteral("ignored")
                        : !p.error.isEmpty()     ? QStringLiteral("error")
                        : p.question.has_value() ? QStringLiteral("question")
                                                 : QStringLiteral("go");
    QCOMPARE(got, plan);
    if (plan == QLatin1String("error"))
        QCOMPARE(p.error, t("session.err.empty_code"));
    if (p.question) {
        // The question of a start is a plain one; the warning form is kept for risky answers.
        QVERIFY(!p.question->warning);
        QVERIFY2(p.question->text.contains(asked), qPrintable(p.question->text));
        QVERIFY(!p.question->text.contains(QStringLiteral("4821")));
        QCOMPARE(p.question->abort, t("confirm.abort"));
    }
    // Planning sends nothing; without a context nothing is planned at all.
    QCOMPARE(sent_to(*device).size(), open ? 1 : 0);
    // An id without a context and an empty id are both ignored, for any code of the table. The
    // null info does no harm there.
    QVERIFY(r.desk->plan_start(QStringLiteral("SIM-X"), code, nullptr).ignored);
    QVERIFY(r.desk->plan_start(QString(), code, nullptr).ignored);
}

void DialogueDeskTest::start_results_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("modem");  // "", "blocked", "claimed", "gone"
    QTest::addColumn<DialogueStatus>("status");
    QTest::addColumn<QString>("error");  // message key, empty: none
    QTest::addColumn<bool>("open");

    QTest::newRow("menu") << "Bienvenue\n1. Solde"
                          << "" << DialogueStatus::Awaiting << "" << true;
    // A text with no choices still leaves the dialogue open and the modem claimed until the user
    // ends it.
    QTest::newRow("final text waits for the user") << "Votre solde est de 100 DA."
                                                   << "" << DialogueStatus::Awaiting << "" << true;
    // The empty reply stands for silence: after the wait the dialogue is over and its claim on the
    // modem is given back, unlike the two rows above.
    QTest::newRow("no reply") << ""
                              << "" << DialogueStatus::NoResponse << "" << false;
    QTest::newRow("blocked modem") << "Bienvenue"
                                   << "blocked" << DialogueStatus::Idle << "session.err.modem_blocked"
                                   << false;
    QTest::newRow("modem held by a check")
        << "Bienvenue"
        << "claimed" << DialogueStatus::Idle << "session.err.modem_busy" << false;
}

// A start's result on its context: the status, the error, the modem's dialogue claim.
void DialogueDeskTest::start_results() {
    QFETCH(QString, reply);
    QFETCH(QString, modem);
    QFETCH(DialogueStatus, status);
    QFETCH(QString, error);
    QFETCH(bool, open);
    Rig r;
    // Shortens the silent row, which has to sit through the whole wait before it can report that
    // no reply came.
    r.settings.set(&app::SettingsData::ussd_wait_seconds, 0.5);
    auto device = r.add_sim(QStringLiteral("SIM-1"), script(reply));
    if (modem == QLatin1String("blocked"))
        device->set_blocked_reason(QStringLiteral("limit"));
    // Takes the modem's single session from outside the desk, as another user of the modem would.
    // The test holds this claim and must give it back itself.
    if (modem == QLatin1String("claimed"))
        QVERIFY(device->try_begin_session());
    QSignalSpy changed(r.desk.get(), &DialogueDesk::changed);

    const DialogueDesk::Launch launch = r.desk->start(QStringLiteral("SIM-1"), QStringLiteral(" *100# "));
    // Holds for the refused rows too: start() launches the action whatever the modem's state, and
    // the refusal arrives later as the context's error. start_preset differs, since it refuses a
    // claimed modem by returning no future.
    QVERIFY(launch.applied && launch.error.isEmpty());
    QVERIFY(r.ctx().busy);
    QVERIFY(r.desk->active(QStringLiteral("SIM-1")));
    // The signal is sent from within start() itself; no event has run yet. A drawing can therefore
    // show the busy state at once.
    QCOMPARE(changed.count(), 1);  // busy
    QTRY_VERIFY_WITH_TIMEOUT(launch.applied->isFinished(), 10000);
    QVERIFY(!launch.applied->isCanceled());
    // Exactly one more signal when the result is applied. A second one here would mean needless
    // redrawing, none would leave the screen showing busy.
    QCOMPARE(changed.count(), 2);  // applied
    QCOMPARE(changed.last().first().toString(), QStringLiteral("SIM-1"));

    QVERIFY(!r.ctx().busy);
    QCOMPARE(r.ctx().status, status);
    QCOMPARE(r.ctx().error, error.isEmpty() ? QString() : t(qPrintable(error)));
    QCOMPARE(r.desk->active(QStringLiteral("SIM-1")), open);
    // The typed spaces are gone from what the modem received, and a refused start sent nothing at
    // all.
    QCOMPARE(sent_to(*device), error.isEmpty() ? QStringList{QStringLiteral("*100#")} : QStringList{});
    // In the claimed row the modem's session belongs to the test, so its state says nothing about
    // the desk and is only released. Elsewhere the claim must last exactly as long as the dialogue
    // is open.
    if (modem == QLatin1String("claimed"))
        device->end_session();
    else
        QCOMPARE(device->session_active(), open);
}

void DialogueDeskTest::start_preset_refusals_data() {
    QTest::addColumn<QString>("device");  // the id given
    QTest::addColumn<QString>("state");   // "", "claimed", "running", "no context"
    QTest::addColumn<bool>("started");

    QTest::newRow("free modem") << "SIM-1"
                                << "" << true;
    QTest::newRow("held by a check") << "SIM-1"
                                     << "claimed" << false;
    QTest::newRow("a start running") << "SIM-1"
                                     << "running" << false;
    // This id has a context but no modem behind it, which sets the refusal apart from that of an
    // unknown context.
    QTest::newRow("no such modem") << "SIM-9"
                                   << "" << false;
    QTest::newRow("no modem") << ""
                              << "" << false;
}

// A prepared top-up is started without a question, or refused with nothing sent.
void DialogueDeskTest::start_preset_refusals() {
    QFETCH(QString, device);
    QFETCH(QString, state);
    QFETCH(bool, started);
    Rig r;
    // Half a second of latency keeps the "running" row's first start unfinished while the preset
    // is tried.
    auto modem = r.add_sim(QStringLiteral("SIM-1"), script(QStringLiteral("Bienvenue\n1. Solde")), 0.5);
    r.desk->add_context(QStringLiteral("SIM-9"));
    r.settings.set(&app::SettingsData::confirm_every_send, true);  // asks nothing all the same
    ussd::SessionMeta meta;
    meta.kind = QStringLiteral("transfer");
    meta.amount = 100;
    if (state == QLatin1String("claimed"))
        QVERIFY(modem->try_begin_session());
    std::shared_ptr<ussd::UssdSession> running;
    if (state == QLatin1String("running")) {
        QVERIFY(r.desk->start(QStringLiteral("SIM-1"), QStringLiteral("*100#")).applied);
        // Kept so that the test can prove that the refused preset did not replace the session
        // already running.
        running = r.ctx().session;
    }

    // The code is given twice: the clear form goes to the modem, the masked one to the history.
    // The checks at the end verify both, "*510*1234#" among the codes sent and "*510*••••#" in the
    // stored row.
    const DialogueDesk::Launch launch = r.desk->start_preset(
        device, QStringLiteral("*510*1234#"), QStringLiteral("*510*••••#"), {QStringLiteral("1234")}, meta);
    // A refusal shows at once, as a launch without a future; there is no result to wait for.
    QCOMPARE(launch.applied.has_value(), started);
    if (running)
        QCOMPARE(r.ctx().session, running);
    if (state == QLatin1String("claimed"))
        modem->end_session();
    // Lets the pool run dry before looking at what was sent. Checked earlier, the absence of the
    // preset's code would prove nothing, as a job could still send it.
    QVERIFY(ui::workers::wait_for_jobs(10000));
    const QStringList sent = sent_to(*modem);
    // Looks for the code instead of comparing the list, because the "running" row has also sent
    // "*100#".
    QCOMPARE(sent.contains(QStringLiteral("*510*1234#")), started);
    if (started) {
        QCOMPARE(r.row().initial_code, QStringLiteral("*510*••••#"));
        QCOMPARE(r.row().kind, QStringLiteral("transfer"));
    }
}

void DialogueDeskTest::views_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("busy");  // an answer on its way
    QTest::addColumn<bool>("awaiting");
    QTest::addColumn<bool>("final");
    QTest::addColumn<bool>("secret");

    QTest::newRow("menu") << "Bienvenue\n1. Solde\n2. Offres" << false << true << false << false;
    QTest::newRow("final text") << "Votre solde est de 100 DA." << false << true << true << false;
    // The masked entry depends on what the screen asks for: a PIN prompt turns it on, while the
    // prompt for a number in the next row does not.
    QTest::newRow("PIN prompt: typed masked") << "Entrez votre code PIN :" << false << true << false << true;
    QTest::newRow("number prompt") << "Entrez le numero du beneficiaire :" << false << true << false << false;
    // While an answer is on its way there is nothing to type, so awaiting, final and secret are
    // all off, whatever the last screen was.
    QTest::newRow("PIN prompt, answer on its way")
        << "Entrez votre code PIN :" << true << false << false << false;
    QTest::newRow("final text, answer on its way")
        << "Votre solde est de 100 DA." << true << false << false << false;
}

// What a drawing reads of a context: whether the user may answer, a final screen, a masked entry.
void DialogueDeskTest::views() {
    QFETCH(QString, reply);
    QFETCH(bool, busy);
    QFETCH(bool, awaiting);
    QFETCH(bool, final);
    QFETCH(bool, secret);
    Rig r;
    r.add_sim(QStringLiteral("SIM-1"), script(reply, {{QStringLiteral("*"), QStringLiteral("done")}},
                                              {{QStringLiteral("done"), {QStringLiteral("Merci."), {}}}}));
    QVERIFY(r.started(QStringLiteral("*100#")));
    if (busy) {
        DialogueDesk::Answer a;
        a.text = QStringLiteral("1");
        const auto pending = r.desk->gate(QStringLiteral("SIM-1"), a, r.info("SIM-1"));
        // Under the default settings an unrated answer needs no confirmation, so it can go
        // straight to send().
        QVERIFY(pending && !pending->question);
        // The returned future is dropped on purpose: the test wants the state between sending and
        // the result, and the next line shows that busy is set before send() returns.
        r.desk->send(*pending);
        QVERIFY(r.ctx().busy);
    }
    // Read with no event run since the send, so the result cannot have been applied and the step
    // shown is still the one that was answered.
    const DialogueDesk::View v = r.desk->view(r.ctx());
    QVERIFY(v.open && v.show_step);
    QCOMPARE(v.step->received, reply);
    QCOMPARE(v.awaiting, awaiting);
    QCOMPARE(v.final, final);
    QCOMPARE(v.secret, secret);
    // What an answer answers: the open dialogue's last step.
    QCOMPARE(r.desk->current_step(QStringLiteral("SIM-1"))->received, reply);
}

void DialogueDeskTest::send_gate_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("safety");
    QTest::addColumn<bool>("every");
    QTest::addColumn<QString>("asked");  // "", "warning", "question"
    QTest::addColumn<bool>("spent");

    // Key 1 is a priced offer (rated risky while the safety is on), key 2 a plain choice.
    QTest::newRow("plain, defaults: at once") << "2" << true << false << "" << false;
    QTest::newRow("plain, every send") << "2" << true << true << "question" << false;
    QTest::newRow("priced, safety on") << "1" << true << false << "warning" << true;
    // Both settings would ask, yet only one question results, and it is the stronger one.
    QTest::newRow("priced, safety on, every send: the warning") << "1" << true << true << "warning" << true;
    // No question is asked, but the amount is still counted as spent: the rating travels with the
    // answer and turning the safety off does not erase it.
    QTest::newRow("priced, safety then off: at once, spent") << "1" << false << false << "" << true;
    QTest::newRow("priced, safety then off, every send: a question")
        << "1" << false << true << "question" << true;
}

// The gate as the settings are at the click, for a choice rated when its button was built (safety on).
void DialogueDeskTest::send_gate() {
    QFETCH(QString, key);
    QFETCH(bool, safety);
    QFETCH(bool, every);
    QFETCH(QString, asked);
    QFETCH(bool, spent);
    Rig r;
    auto device =
        r.add_sim(QStringLiteral("SIM-1"),
                  answered(QStringLiteral("Choisissez votre offre:\n1. Pass Mois 1500 DA - 20 Go\n2. Aide")));
    QVERIFY(r.started(QStringLiteral("*100#")));
    // A copy, not a reference. `choice` below points into its list of choices and must stay valid
    // while the dialogue moves on.
    const ussd::Step step = *r.desk->current_step(QStringLiteral("SIM-1"));
    const parser::Choice* choice = nullptr;
    for (const parser::Choice& c : step.screen.choices)
        if (c.key == key)
            choice = &c;
    QVERIFY(choice);
    // Rated while the safety is still on, its default here, which is how a button drawn earlier
    // would hold its rating.
    const parser::Risk risk = r.desk->choice_risk(step.screen, *choice);
    QCOMPARE(risk.needs_confirmation(), key == QLatin1String("1"));

    // Changed after the rating and before the gate, so the rows show which rule uses the old state
    // and which the new: the question follows the current settings, the spent mark the earlier
    // rating.
    r.settings.set(&app::SettingsData::safety_confirmations, safety);
    r.settings.set(&app::SettingsData::confirm_every_send, every);
    const DialogueDesk::Answer answer = r.desk->choice_answer(step, *choice, risk);
    const auto pending = r.desk->gate(QStringLiteral("SIM-1"), answer, r.info("SIM-1"));
    QVERIFY(pending);
    QCOMPARE(pending->question.has_value(), !asked.isEmpty());
    if (pending->question) {
        QCOMPARE(pending->question->warning, asked == QLatin1String("warning"));
        QVERIFY(pending->question->text.contains(QStringLiteral("« ") + key + QStringLiteral(" »")));
        // The warning quotes the line chosen, so the user sees the offer and its price, not merely
        // the key "1".
        if (pending->question->warning)
            QVERIFY2(pending->question->text.contains(QStringLiteral("→ 1. Pass Mois")),
                     qPrintable(pending->question->text));
    }
    // Asking is the screen's part; the gate sent nothing meanwhile.
    QCOMPARE(sent_to(*device).size(), 1);
    QFuture<void> applied = r.desk->send(*pending);
    QTRY_VERIFY_WITH_TIMEOUT(applied.isFinished(), 10000);
    QCOMPARE(sent_to(*device), (QStringList{QStringLiteral("*100#"), key}));
    // The `spent` flag is read from the raw row, with a missing value taken as not spent.
    const auto raw = r.history->raw_session(r.row().id);
    QVERIFY(raw);
    QCOMPARE(raw->value(QStringLiteral("spent")).integer().value_or(0) != 0, spent);
    // The price in the chosen line, "1500 DA", becomes the session's amount. For key 2 nothing was
    // spent and the amount stays empty, not zero.
    QCOMPARE(r.row().amount_da, spent ? std::optional<qint64>(1500) : std::nullopt);
}

void DialogueDeskTest::typed_answers_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("secret");
    QTest::addColumn<bool>("safety");
    QTest::addColumn<bool>("warned");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<qint64>("amount");  // 0: none

    const QString long_menu = menu_of(250);
    // The transfer screen makes key 1 risky although its own line names no price. No amount is
    // attached: the 500 DA stands in the text above the choice.
    QTest::newRow("transfer confirmed by a typed key")
        << "Confirmer le transfert de 500 DA vers 0555123456\n1 Confirmer"
        << "1" << false << true << true << "1" << qint64(0);
    // A sum of money in the text is not enough for a warning; the only choice here leads back.
    QTest::newRow("one back line") << "Votre solde est 250 DA\n1 Retour"
                                   << "1" << false << true << false << "1" << qint64(0);
    // Key 240 of the long menu has no button, so typing it is treated like picking its line:
    // risky, and priced at 240 × 10 = 2400 DA.
    QTest::newRow("past the buttons: rated and priced as its choice")
        << long_menu << "240" << false << true << true << "240" << qint64(2400);
    // With the safety off the answer still carries its 2400 DA, but it is not rated risky, so no
    // amount reaches the history.
    QTest::newRow("past the buttons, safety off")
        << long_menu << "240" << false << false << false << "240" << qint64(2400);
    QTest::newRow("a key with a button: no price")
        << long_menu << "5" << false << true << false << "5" << qint64(0);
    QTest::newRow("PIN typed masked") << "Entrez votre code PIN :"
                                      << "4821" << true << true << false << "••••" << qint64(0);
    // The prompt did not ask for a masked entry, so `secret` is false, yet the text equals the
    // stored PIN and is shown as bullets all the same.
    QTest::newRow("the stored PIN typed in clear") << "Entrez le code :"
                                                   << "4821" << false << true << false << "••••" << qint64(0);
}

// The answer typed in the field: its rating, its price, what the question and the history show of it.
void DialogueDeskTest::typed_answers() {
    QFETCH(QString, reply);
    QFETCH(QString, typed);
    QFETCH(bool, secret);
    QFETCH(bool, safety);
    QFETCH(bool, warned);
    QFETCH(QString, shown);
    QFETCH(qint64, amount);
    Rig r;
    r.settings.set_pin(QStringLiteral("SIM-1"), QStringLiteral("4821"));
    r.add_sim(QStringLiteral("SIM-1"), answered(reply));
    QVERIFY(r.started(QStringLiteral("*100#")));
    // Set before typed_answer, because a typed answer is rated when it is built. In send_gate the
    // safety changes after the rating.
    r.settings.set(&app::SettingsData::safety_confirmations, safety);
    const ussd::Step step = *r.desk->current_step(QStringLiteral("SIM-1"));

    const DialogueDesk::Answer a = r.desk->typed_answer(QStringLiteral("SIM-1"), step, typed, secret);
    // The answer holds two forms: `text` is what goes to the modem, clear even for a PIN, and
    // `shown` is what a question or the history may display.
    QCOMPARE(a.text, typed);
    QCOMPARE(a.secret, secret);
    QCOMPARE(a.risk.needs_confirmation(), warned);
    QCOMPARE(a.shown, shown);
    QCOMPARE(a.amount.value_or(0), amount);
    QVERIFY2(a.context.endsWith(QStringLiteral("\n→ ") + shown), qPrintable(a.context));
    // Compares at most the first 400 characters, so the context may shorten a long menu. Replies
    // below that length must appear whole.
    QVERIFY(a.context.startsWith(reply.left(400)));

    const auto pending = r.desk->gate(QStringLiteral("SIM-1"), a, r.info("SIM-1"));
    QVERIFY(pending);
    QCOMPARE(pending->question.has_value(), warned);
    if (pending->question)
        QVERIFY(!pending->question->text.contains(QStringLiteral("4821")));
    QFuture<void> applied = r.desk->send(*pending);
    QTRY_VERIFY_WITH_TIMEOUT(applied.isFinished(), 10000);
    const QList<storage::StepRow> steps = r.history->list_steps(r.row().id);
    // One step for the opening code and one for the answer; the last must hold the masked form
    // when a PIN was typed.
    QCOMPARE(steps.size(), 2);
    QCOMPARE(steps.last().sent, shown);
    // The amount is stored only if the answer was also rated risky. The row with the safety off
    // has an amount of 2400 and stores none.
    QCOMPARE(r.row().amount_da, warned && amount ? std::optional<qint64>(amount) : std::nullopt);
}

void DialogueDeskTest::end_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("in_flight");  // an answer sent, its reply awaited
    QTest::addColumn<bool>("failing");    // the history refuses the end
    QTest::addColumn<DialogueStatus>("status");
    QTest::addColumn<QString>("row");

    QTest::newRow("final screen: closed")
        << "Votre solde est de 100 DA." << false << false << DialogueStatus::Closed << "closed";
    QTest::newRow("menu: cancelled") << "Bienvenue\n1. Solde" << false << false << DialogueStatus::Cancelled
                                     << "cancelled";
    // A final screen alone does not make an end "closed": an answer has left since and its outcome
    // is unknown, so the dialogue counts as cancelled.
    QTest::newRow("final screen, answer awaited: cancelled")
        << "Votre solde est de 100 DA." << true << false << DialogueStatus::Cancelled << "cancelled";
    // The write is refused, so the stored row stays "open" while the desk itself lets go of the
    // dialogue and reports the error.
    QTest::newRow("failed end: idle with the error")
        << "Bienvenue\n1. Solde" << false << true << DialogueStatus::Idle << "open";
}

// End or Cancel: closed on a final screen with nothing in flight, cancelled otherwise; the modem freed.
void DialogueDeskTest::end() {
    QFETCH(QString, reply);
    QFETCH(bool, in_flight);
    QFETCH(bool, failing);
    QFETCH(DialogueStatus, status);
    QFETCH(QString, row);
    Rig r;
    // Far longer than the five seconds allowed further down, so the test can pass with an answer
    // in flight only if ending cuts the wait short.
    r.settings.set(&app::SettingsData::ussd_wait_seconds, 30.0);
    // Any answer gets no reply: its wait runs until the end stops it.
    auto device =
        r.add_sim(QStringLiteral("SIM-1"), script(reply, {{QStringLiteral("*"), QStringLiteral("mute")}},
                                                  {{QStringLiteral("mute"), {QString(), {}}}}));
    QVERIFY(!r.desk->end(QStringLiteral("SIM-1")).applied);  // no dialogue yet
    QVERIFY(r.started(QStringLiteral("*100#")));
    if (in_flight) {
        DialogueDesk::Answer a;
        a.text = QStringLiteral("1");
        const auto pending = r.desk->gate(QStringLiteral("SIM-1"), a, r.info("SIM-1"));
        QVERIFY(pending && !pending->question);
        r.desk->send(*pending);
        // Waits until the modem has the answer. Ending sooner could catch the job before it sent
        // anything, which is another case.
        QTRY_COMPARE_WITH_TIMEOUT(sent_to(*device).size(), 2, 5000);
        QVERIFY(r.ctx().busy);
    }
    // Installed once the dialogue is running, and it fires only when the status leaves "open". The
    // updates made while the session stays open still pass.
    if (failing)
        add_trigger(*r.history, QStringLiteral("no_end"), QStringLiteral("NEW.status <> 'open'"));

    const DialogueDesk::Launch launch = r.desk->end(QStringLiteral("SIM-1"));
    QVERIFY(launch.applied);
    // Both conditions are needed: the end's future is done and the context is no longer busy, also
    // after an answer was interrupted.
    QTRY_VERIFY_WITH_TIMEOUT(launch.applied->isFinished() && !r.ctx().busy, 5000);
    QCOMPARE(r.ctx().status, status);
    QCOMPARE(r.row().status, row);
    // Checked for the failing row as well: a history that cannot be written must not leave the
    // modem claimed.
    QVERIFY(!device->session_active());
    QVERIFY(!r.desk->active(QStringLiteral("SIM-1")));
    // Only the first line of the storage message is compared, since what follows it may vary with
    // the failure.
    if (failing)
        QVERIFY2(r.ctx().error.startsWith(t("session.err.storage").section(u'\n', 0, 0)),
                 qPrintable(r.ctx().error));
    else
        QCOMPARE(r.ctx().error, QString());
}

// An end whose result arrives after a new dialogue took the context changes nothing: its future is
// cancelled, and the newer dialogue keeps its status.
void DialogueDeskTest::late_end_dropped_after_a_new_start() {
    Rig r;
    auto device = r.add_sim(QStringLiteral("SIM-1"), script(QStringLiteral("Bienvenue\n1. Solde")));
    QVERIFY(r.started(QStringLiteral("*100#")));
    // Holds the first session past its replacement, for the check below that it was ended and that
    // the context got another one.
    const auto first = r.ctx().session;
    const DialogueDesk::Launch ended = r.desk->end(QStringLiteral("SIM-1"));
    QVERIFY(ended.applied);
    // Cancelled on the pool and the modem freed; the result waits in the queue, events not being run.
    QVERIFY(without_events([&] { return !first->is_open() && !device->session_active(); }));
    // Created after the end was launched, so that the busy signal of the end is not among those
    // counted.
    QSignalSpy changed(r.desk.get(), &DialogueDesk::changed);

    const DialogueDesk::Launch second = r.desk->start(QStringLiteral("SIM-1"), QStringLiteral("*100#"));
    QVERIFY(second.applied);
    QVERIFY(r.ctx().session != first);
    // This wait is the first to run events since the end, so the old result is delivered here,
    // after the second start took the context. It must be dropped.
    QTRY_VERIFY_WITH_TIMEOUT(second.applied->isFinished(), 10000);
    QVERIFY(ended.applied->isCanceled());
    QCOMPARE(r.ctx().status, DialogueStatus::Awaiting);
    QCOMPARE(changed.count(), 2);  // the new start's: busy, applied
}

// A new start hands the ended dialogue, with its steps (a reply may hold a million parsed choices), to the
// pool to be freed: with every pool thread taken it is still there, and it goes once a thread is free; the
// new dialogue runs meanwhile as before.
void DialogueDeskTest::replaced_dialogue_freed_on_the_pool() {
    Rig r;
    r.add_sim(QStringLiteral("SIM-1"), script(menu_of(50)));
    QVERIFY(r.started(QStringLiteral("*100#")));
    const DialogueDesk::Launch ended = r.desk->end(QStringLiteral("SIM-1"));
    QVERIFY(ended.applied);
    QTRY_VERIFY_WITH_TIMEOUT(ended.applied->isFinished(), 10000);
    // A weak pointer, so that the test does not keep the session alive itself. Until the second
    // start the context is what holds it.
    const std::weak_ptr<ussd::UssdSession> first = r.ctx().session;

    QSemaphore gate;
    std::atomic<int> taken{0};
    QObject context;
    // QVERIFY leaves the function when it fails. Without this guard the blocked jobs would then
    // hold their threads for good and the Rig could not shut down. Declared after the Rig, it runs
    // before the Rig's destructor. On the normal path its release is a second one that no job
    // needs.
    struct Open {
        QSemaphore& gate;
        ~Open() { gate.release(ui::workers::MAX_POOL_THREADS); }
    } open{gate};
    // One job per pool thread, each stopped on the semaphore, which starts at zero. Whatever is
    // queued afterwards has to wait for a release.
    for (int i = 0; i < ui::workers::MAX_POOL_THREADS; ++i)
        ui::workers::run_async(
            [&] {
                ++taken;
                gate.acquire();
            },
            [] {}, nullptr, &context);
    // `taken` is raised before each job blocks, so reaching the maximum means that no pool thread
    // is left.
    QVERIFY(without_events([&] { return taken == ui::workers::MAX_POOL_THREADS; }));

    const DialogueDesk::Launch second = r.desk->start(QStringLiteral("SIM-1"), QStringLiteral("*100#"));
    QVERIFY(second.applied);
    QVERIFY(r.ctx().session != first.lock());
    // Still alive although the context has let go of it: the start did not free it on the calling
    // thread, where a large dialogue would stall the interface.
    QVERIFY(!first.expired());

    gate.release(ui::workers::MAX_POOL_THREADS);
    QTRY_VERIFY_WITH_TIMEOUT(first.expired(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(second.applied->isFinished(), 10000);
    QCOMPARE(r.ctx().status, DialogueStatus::Awaiting);
    // The new dialogue has its own single step and took nothing over from the one replaced.
    QCOMPARE(r.ctx().session->snapshot().steps.size(), 1);
}

// At the window's close every open dialogue ends "interrupted", a failing one not stopping the next, and
// the reply waits still running stop.
void DialogueDeskTest::shutdown_interrupts_every_open_dialogue() {
    // Three modems in three states: SIM-A awaits the user, SIM-B has already ended, SIM-C waits
    // for a reply that takes a minute.
    Rig r;
    r.settings.set(&app::SettingsData::ussd_wait_seconds, 30.0);
    r.add_sim(QStringLiteral("SIM-A"), script(QStringLiteral("Bienvenue\n1. Solde")));
    r.add_sim(QStringLiteral("SIM-B"), script(QStringLiteral("Votre solde est de 100 DA.")), 0.02,
              QStringLiteral("Ooredoo"));
    auto slow = r.add_sim(QStringLiteral("SIM-C"), script(QStringLiteral("Bienvenue")), 60.0,
                          QStringLiteral("Mobilis"));
    QVERIFY(r.started(QStringLiteral("*100#"), QStringLiteral("SIM-A")));
    QVERIFY(r.started(QStringLiteral("*100#"), QStringLiteral("SIM-B")));
    const DialogueDesk::Launch b_end = r.desk->end(QStringLiteral("SIM-B"));
    QTRY_VERIFY(b_end.applied->isFinished());
    QVERIFY(r.desk->start(QStringLiteral("SIM-C"), QStringLiteral("*100#")).applied);
    // SIM-C must be past its sending and inside its reply wait, otherwise the shutdown would have
    // no running wait to stop.
    QTRY_VERIFY_WITH_TIMEOUT(sent_to(*slow).size() == 1, 5000);
    // The sessions are held here so that their state can be checked after the shutdown.
    const auto a = r.ctx(QStringLiteral("SIM-A")).session;
    const auto b = r.ctx(QStringLiteral("SIM-B")).session;
    const auto c = r.ctx(QStringLiteral("SIM-C")).session;
    // Tied to SIM-A's row by its id, so only that end fails in the history. SIM-C's row must still
    // be written.
    add_trigger(*r.history, QStringLiteral("no_end_a"),
                QStringLiteral("NEW.id = %1 AND NEW.status <> 'open'").arg(*a->_history_id()));

    QElapsedTimer clock;
    clock.start();
    r.desk->shutdown();
    QVERIFY(ui::workers::wait_for_jobs(2000));
    // The reply waits are set to 30 seconds, so finishing in under 2.5 shows that they were
    // interrupted and not sat through.
    QVERIFY2(clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));
    // SIM-A is closed in memory even though its row could not be updated.
    QVERIFY(!a->is_open() && !c->is_open());
    // SIM-B ended normally before the shutdown and keeps "closed"; only dialogues still open
    // become "interrupted".
    QCOMPARE(r.history->get_session(*b->_history_id())->status, QStringLiteral("closed"));
    QCOMPARE(r.history->get_session(*c->_history_id())->status, QStringLiteral("interrupted"));
    for (const char* id : {"SIM-A", "SIM-B", "SIM-C"})
        QVERIFY(!r.manager.get(QString::fromLatin1(id))->session_active());
}

// Under a window that started closing, a result changes nothing; once the screen deletes its desk, the
// futures still pending are cancelled and their continuations run nothing.
void DialogueDeskTest::retired_or_deleted_desk_applies_nothing() {
    Rig r;
    // The latency leaves time to retire the window before the reply arrives.
    r.add_sim(QStringLiteral("SIM-1"), script(QStringLiteral("Bienvenue\n1. Solde")), 0.2);
    QObject window;
    QObject screen;
    // Makes the desk a child of the window, which ties it to the retire() call below even though
    // that call names only the window.
    r.desk->setParent(&window);
    bool ran = false;
    const DialogueDesk::Launch launch = r.desk->start(QStringLiteral("SIM-1"), QStringLiteral("*100#"));
    // The launch is const, so the continuation is attached to a copy, which shares the same state.
    // With `screen` as its context it would run through that object's event loop.
    QFuture<void>(*launch.applied).then(&screen, [&ran] { ran = true; });
    const auto session = r.ctx().session;
    QSignalSpy changed(r.desk.get(), &DialogueDesk::changed);
    ui::workers::retire(&window);

    // The worker's part goes on as usual and the session gets its step; only applying the result
    // to the desk is withheld.
    QTRY_COMPARE_WITH_TIMEOUT(session->steps().size(), 1, 10000);  // the reply came
    QTest::qWait(100);                                             // its result had its turn
    QVERIFY(r.ctx().busy);
    // Still pending, not cancelled: retiring the window merely keeps the result from being
    // applied. Cancellation comes with the desk's destruction below.
    QVERIFY(!launch.applied->isFinished());
    QCOMPARE(changed.count(), 0);

    r.desk->setParent(nullptr);
    r.desk.reset();
    QVERIFY(launch.applied->isCanceled());
    // Gives a continuation queued by the cancellation its chance to run, so that the check on
    // `ran` means something.
    QCoreApplication::processEvents();
    QVERIFY(!ran);
    // The desk is gone and the Rig's destructor will find nothing to shut down, so the test closes
    // the session it still holds.
    session->close();
}

void DialogueDeskTest::busy_clock_data() {
    QTest::addColumn<double>("later");
    QTest::addColumn<qint64>("seconds");
    QTest::newRow("at once") << 0.0 << qint64(0);
    QTest::newRow("first second") << 0.99 << qint64(0);
    QTest::newRow("fraction dropped") << 1.99 << qint64(1);
    QTest::newRow("a minute") << 61.5 << qint64(61);
    // A clock set back gives a negative difference, which is shown as 0 and not as -3.
    QTest::newRow("a clock gone back") << -3.0 << qint64(0);
}

// The waiting counter: whole seconds since the action began.
void DialogueDeskTest::busy_clock() {
    QFETCH(double, later);
    QFETCH(qint64, seconds);
    Rig r;
    double now = 1000.25;
    // The lambda reads `now` by reference, so changing the variable moves the desk's clock without
    // any real waiting.
    r.desk->set_clock([&now] { return now; });
    r.add_sim(QStringLiteral("SIM-1"), script(QStringLiteral("Bienvenue")));
    QVERIFY(r.desk->start(QStringLiteral("SIM-1"), QStringLiteral("*100#")).applied);
    // The start time is taken once, when the action begins. 1000.25 has an exact binary form, so
    // comparing for equality is sound here.
    QCOMPARE(r.ctx().busy_since, 1000.25);
    now += later;
    QCOMPARE(r.desk->waited_seconds(r.ctx()), seconds);
}

void DialogueDeskTest::banner_data() {
    QTest::addColumn<std::optional<qint64>>("balance");
    QTest::addColumn<QString>("outcome");  // status/reason, empty: none
    QTest::addColumn<QString>("stored");   // the row's status/reason, empty: none
    QTest::addColumn<bool>("record_failed");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("text");

    using B = std::optional<qint64>;
    QTest::newRow("nothing") << B() << ""
                             << "" << false << ""
                             << "";
    // Zero is a balance like any other; only a missing value means that there is none to show.
    QTest::newRow("balance of 0") << B(0) << ""
                                  << "" << false << "balance"
                                  << "Solde de la SIM : 0 DA (enregistré)";
    // The balance takes the whole banner even with an outcome present. Thousands are split by a
    // narrow no-break space, so 1234567 reads as 1 234 567 and does not wrap.
    QTest::newRow("balance wins over an outcome") << B(1234567) << "success/operator_success"
                                                  << "" << false << "balance"
                                                  << "Solde de la SIM : 1\u202f234\u202f567 DA (enregistré)";
    QTest::newRow("live outcome")
        << B() << "pending_sms/sms_expected"
        << "" << false << "pending_sms"
        << "En attente du SMS de confirmation — accusé reçu, le résultat arrive par SMS";
    // The snapshot still says that an SMS is awaited, while the stored row has been settled
    // meanwhile. The row is the newer word and decides.
    QTest::newRow("the row settled since wins")
        << B() << "pending_sms/sms_expected"
        << "success/sms_confirmed" << false << "success"
        << "Recharge réussie — SMS de confirmation reçu (numéro et montant)";
    // An empty reason is drawn as a dash, so the line keeps its two parts.
    QTest::newRow("empty reason") << B() << "review/"
                                  << "" << false << "review"
                                  << "À vérifier — —";
    // The status stays, but the notice that the reply was not recorded takes the place of the
    // reason.
    QTest::newRow("reply not recorded") << B() << "success/operator_success"
                                        << "" << true << "success"
                                        << "Recharge réussie — " + t("outcome.unrecorded");
    // With no outcome to fall back on, an unrecorded reply is put up for checking instead of
    // leaving the banner empty.
    QTest::newRow("reply not recorded, nothing decided") << B() << ""
                                                         << "" << true << "review"
                                                         << "À vérifier — " + t("outcome.unrecorded");
}

// The banner of a dialogue as the history holds it; built from a snapshot alone.
void DialogueDeskTest::banner() {
    QFETCH(std::optional<qint64>, balance);
    QFETCH(QString, outcome);
    QFETCH(QString, stored);
    QFETCH(bool, record_failed);
    QFETCH(QString, status);
    QFETCH(QString, text);
    Rig r;
    ussd::SessionSnapshot snap;
    snap.balance_da = balance;
    snap.spent = true;
    snap.meta.kind = QStringLiteral("transfer");
    snap.record_failed = record_failed;
    // Splits "status/reason" at the first slash; "review/" gives an empty reason. The status is
    // dereferenced unchecked, so the table may name only statuses that status_of knows.
    if (!outcome.isEmpty())
        snap.outcome =
            vantro::Outcome{*vantro::status_of(outcome.section(u'/', 0, 0)), outcome.section(u'/', 1)};
    // A real row is needed even when no outcome is stored, because the banner looks the session up
    // by this id.
    snap.history_id =
        r.history->start_session(QStringLiteral("SIM-1"), QStringLiteral("Djezzy"), QStringLiteral("*510#"));
    if (!stored.isEmpty())
        r.history->set_outcome(
            *snap.history_id,
            vantro::Outcome{*vantro::status_of(stored.section(u'/', 0, 0)), stored.section(u'/', 1)});

    // The row is read on the pool: the dialogue's own outcome until it is back.
    QTRY_COMPARE(r.desk->banner(&snap).status, status);
    const DialogueDesk::Banner b = r.desk->banner(&snap);
    QCOMPARE(b.status, status);
    QCOMPARE(b.text, text);
    // Without a snapshot there is no banner text.
    QCOMPARE(r.desk->banner(nullptr).text, QString());
}

void DialogueDeskTest::status_lines_translated_data() {
    QTest::addColumn<QString>("lang");
    QTest::newRow("fr") << "fr";
    QTest::newRow("ar") << "ar";
}

// Every status names a line of its own in both languages.
void DialogueDeskTest::status_lines_translated() {
    QFETCH(QString, lang);
    i18n::set_language(lang);
    QStringList lines;
    // The statuses are listed by hand, so a new one has to be added here to be covered.
    for (DialogueStatus s : {DialogueStatus::Idle, DialogueStatus::Awaiting, DialogueStatus::NoResponse,
                             DialogueStatus::Cancelled, DialogueStatus::Closed})
        lines << i18n::tr(QStringLiteral("session.state.") + ui::session::status_key(s));
    VERIFY_NO_RAW_KEY(lines);
    // A set drops duplicates, so equal sizes mean that no two statuses share a line.
    QCOMPARE(QSet<QString>(lines.begin(), lines.end()).size(), lines.size());
    i18n::set_language(QStringLiteral("fr"));
}

// Runs under a core application without a display, which is enough because the desk returns its
// questions as data and opens no widget.
QTEST_GUILESS_MAIN(DialogueDeskTest)
#include "test_dialogue_desk.moc"
