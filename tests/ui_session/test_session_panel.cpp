// The session screen driving real dialogues: simulated modems in memory and a fake Hi-Link modem over
// HTTP on loopback, a real history file, the real worker pool. Modal questions are scripted.
#include "app/config.h"
#include "base/log.h"
#include "choice_buttons.h"
#include "fake_hilink.h"
#include "finders.h"
#include "i18n/strings.h"
#include "modem/manager.h"
#include "modem/simulator.h"
#include "monitor/book.h"
#include "painted_text.h"
#include "scripted_prompts.h"
#include "storage/history.h"
#include "storage/sims.h"
#include "ui/kit/format.h"
#include "ui/session/choice_button.h"
#include "ui/session/choice_layout.h"
#include "ui/session/session_panel.h"
#include "ui/theme/stylesheet.h"
#include "ui/vantro/proof.h"
#include "ui/workers/pool.h"
#include "ui_fixture.h"
#include "ui_text.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QtTest>
#include <ctime>
#include <memory>

#ifndef Q_OS_WIN
#include "file_size_limit.h"
#endif

using namespace parlune;
using namespace parlune::ui::session;
using modem::SimulatedDevice;
using modem::UssdScript;

namespace {

using Transitions = QList<QPair<QString, std::optional<QString>>>;

// What the simulated modem received, read under its exchange lock (a worker may be sending meanwhile).
QStringList sent_to(modem::SimulatedDevice& device) {
    return device.run([&device](modem::ModemClient&) { return device.fake_client().ussd().sent(); });
}

// The top-up page's proof, from its own maker: a balance check is sent without a ticket.
ui::page_api::UserConfirmed user_confirmed() {
    parlune::vantro::RechargeMethod balance;
    balance.kind = parlune::vantro::BALANCE;
    const std::optional<ui::page_api::UserConfirmed> proof = ui::vantro::ProofIssuer::without_ticket(balance);
    if (!proof)
        qFatal("no proof for a balance check");
    return *proof;
}

UssdScript script(const QString& root, const Transitions& next = {}, const UssdScript& more = {}) {
    UssdScript s{{QStringLiteral("root"), {root, next}}};
    s += more;
    return s;
}

// A priced offer whose choice, answered, ends on `reply`.
UssdScript pass_offer(const QString& reply) {
    return script(QStringLiteral("Choisissez votre offre:\n1. Pass Mois 1500 DA - 20 Go\n2. Aide"),
                  {{QStringLiteral("*"), QStringLiteral("done")}}, {{QStringLiteral("done"), {reply, {}}}});
}

QString t(const char* key) {
    return i18n::tr(QString::fromLatin1(key));
}

// The screen's widgets, found by their names.
struct Widgets {
    explicit Widgets(const QWidget* p)
        : stack(test::child<QStackedLayout>(p, QStringLiteral("sessionStack"))),
          modem_label(test::child<QLabel>(p, QStringLiteral("modemTitle"))),
          code_box(test::child<QWidget>(p, QStringLiteral("codeRow"))),
          favorites(test::child<QComboBox>(p, QStringLiteral("favorites"))),
          code(test::child<QLineEdit>(p, QStringLiteral("code"))),
          start(test::child<QPushButton>(code_box, QStringLiteral("primary"))),
          state(test::child<QLabel>(p, QStringLiteral("statusBar"))),
          error(test::child<QLabel>(p, QStringLiteral("error"))),
          banner(test::child<QLabel>(p, QStringLiteral("banner"))),
          kind_badge(test::child<QLabel>(p, QStringLiteral("badge"))),
          source_badge(test::child<QLabel>(p, QStringLiteral("badgeSms"))),
          raw(test::child<QPlainTextEdit>(p, QStringLiteral("raw"))),
          ack(test::child<QLabel>(test::child<QWidget>(p, QStringLiteral("rawBox")),
                                  QStringLiteral("muted"))),
          final_hint(test::part<QLabel>(p, QStringLiteral("finalHint"))),
          choices_host(test::child<QWidget>(p, QStringLiteral("choicesHost"))),
          choices_layout(qobject_cast<QVBoxLayout*>(choices_host->layout())),
          preview(test::child<QLabel>(p, QStringLiteral("preview"))),
          input(test::child<QLineEdit>(p, QStringLiteral("input"))),
          next(test::child<QPushButton>(test::child<QLayout>(p, QStringLiteral("inputRow")),
                                        QStringLiteral("primary"))),
          cancel(test::child<QPushButton>(p, QStringLiteral("danger"))),
          steps(test::child<QListWidget>(p, QStringLiteral("steps"))) {}
    QStackedLayout* stack;
    QLabel* modem_label;
    QWidget* code_box;
    QComboBox* favorites;
    QLineEdit* code;
    QPushButton* start;
    QLabel* state;
    QLabel* error;
    QLabel* banner;
    QLabel* kind_badge;
    QLabel* source_badge;
    QPlainTextEdit* raw;
    QLabel* ack;
    QLabel* final_hint;
    QWidget* choices_host;
    QVBoxLayout* choices_layout;
    QLabel* preview;
    QLineEdit* input;
    QPushButton* next;
    QPushButton* cancel;
    QListWidget* steps;
};

// One screen over the shared world, with short reply waits and the worker pool.
struct Rig : test::UiFixture {
    explicit Rig(bool embedded = false) : UiFixture(Options().with_pool()) {
        settings.update([](app::SettingsData& d) {
            d.ussd_wait_seconds = 3.0;
            d.mobilis_wait_seconds = 3.0;
            d.poll_interval = 0.05;
        });
        panel = std::make_unique<SessionPanel>(manager, settings, *history, prompts, embedded, book.get());
        panel->resize(900, 900);
        panel->show();
    }
    // As at the window's close: the open dialogues end before the pool is waited for.
    ~Rig() override { panel->shutdown(); }

    std::shared_ptr<SimulatedDevice> add_sim(const QString& serial, const UssdScript& s,
                                             double latency = 0.02,
                                             const QString& op = QStringLiteral("Djezzy")) {
        modem::SimulatedDeviceOptions o;
        o.serial = serial;
        o.operator_name = op;
        o.latency = latency;
        o.script = s;
        return add_modem(o);
    }
    // The newest list, then the modem shown, as the window does.
    void show(const QString& id) {
        panel->set_modems(manager.infos());
        panel->select_modem(id);
    }
    Widgets w() const { return Widgets(panel.get()); }
    const SessionPanel::Ctx& ctx() const { return *panel->current(); }
    QString status() const { return status_key(ctx().status); }
    bool settled() const { return panel->current() && !panel->current()->busy; }
    void start(const QString& code) {
        w().code->setText(code);
        w().start->click();
    }
    QList<ChoiceButton*> buttons() const { return test::choice_buttons(panel.get()); }
    ChoiceButton* button(const QString& key) const { return test::choice_button(panel.get(), key); }
    QStringList steps() const {
        QStringList out;
        for (int i = 0; i < w().steps->count(); ++i)
            out << w().steps->item(i)->text();
        return out;
    }
    storage::SessionRow row() {
        const auto rows = history->list_sessions();
        return rows.isEmpty() ? storage::SessionRow{} : rows.first();
    }
    QList<ui::kit::Question> asked() const { return prompts.questions(); }

    QList<bool>& answers = prompts.answers;
    std::unique_ptr<SessionPanel> panel;
};

// The choice area as text: "row[1,2*]" a row (a * marks a compact button), "btn:3" a button on its line,
// "hdr:Name" a heading, "|" between items; the trailing stretch is left out.
QString describe(QVBoxLayout* layout) {
    QStringList items;
    for (int i = 0; i < layout->count() - 1; ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (auto* b = qobject_cast<ChoiceButton*>(item->widget())) {
            items << QStringLiteral("btn:") + b->choice().key;
        } else if (auto* l = qobject_cast<QLabel*>(item->widget())) {
            items << QStringLiteral("hdr:") + l->text();
        } else if (QLayout* row = item->layout()) {
            QStringList keys;
            for (int j = 0; j < row->count(); ++j)
                if (auto* in_row = qobject_cast<ChoiceButton*>(row->itemAt(j)->widget()))
                    keys << in_row->choice().key +
                                (in_row->property("compact").toBool() ? QStringLiteral("*") : QString());
            items << QStringLiteral("row[") + keys.join(u',') + u']';
        } else {
            items << QStringLiteral("?");
        }
    }
    return items.join(u'|');
}

void add_trigger(storage::HistoryStore& h, const QString& name, const QString& when) {
    h._exec(QStringLiteral("CREATE TRIGGER %1 BEFORE UPDATE ON sessions WHEN %2 "
                           "BEGIN SELECT RAISE(ABORT, 'disque plein'); END")
                .arg(name, when));
}

// CPU milliseconds of the calling thread so far: what the interface thread spends, whatever the load.
double thread_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// A menu of `count` priced offers, one per line, each answered by the next screen.
QString offers_menu(const QString& title, int count) {
    QString text = title;
    for (int i = 1; i <= count; ++i)
        text += QStringLiteral("\n%1. Pass %2 %3 DA - 1 Go").arg(i).arg(title).arg(i * 100);
    return text;
}

// Each shown button as a new one built for its choice would be, placed in the same area: text, tooltip,
// the look its risk (priced keys in `risky`), navigation and compact row give it, size and pixels; Tab
// going through them in their laid-out order.
void check_shown_buttons(const Rig& r, const QStringList& risky) {
    QVBoxLayout* area = r.w().choices_layout;
    const QList<ChoiceButton*> shown = r.buttons();
    QVERIFY(!shown.isEmpty());
    for (ChoiceButton* b : shown) {
        const QString key = b->choice().key;
        QVERIFY2(b->risk().needs_confirmation() == risky.contains(key), qPrintable(key + b->text()));
        QCOMPARE(b->text(), b->build_text());
        QCOMPARE(b->toolTip(),
                 i18n::tr(QStringLiteral("session.will_send"), {{QStringLiteral("text"), key}}));
        // Compact buttons stand in a row of their own; the other offers each on its line.
        const bool compact = !b->choice().is_nav && area->indexOf(b) < 0;
        ChoiceButton fresh(b->choice(), b->risk(), compact);
        fresh.setParent(r.w().choices_host);
        fresh.setEnabled(b->isEnabled());
        fresh.ensurePolished();
        QVERIFY2(fresh.sizeHint() == b->sizeHint(), qPrintable(key));
        fresh.resize(b->size());
        QVERIFY2(fresh.grab().toImage() == b->grab().toImage(), qPrintable(key));
    }
    for (qsizetype i = 0; i + 1 < shown.size(); ++i) {
        QWidget* next = shown.at(i)->nextInFocusChain();
        while (next != shown.at(i) && !(qobject_cast<ChoiceButton*>(next) && !next->isHidden()))
            next = next->nextInFocusChain();
        QVERIFY2(next == shown.at(i + 1), qPrintable(shown.at(i)->choice().key));
    }
}

}  // namespace

class SessionPanelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void render_states_data();
    void render_states();
    void choice_layout_data();
    void choice_layout();
    void choices_found_with_the_reply();
    void send_gate_data();
    void send_gate();
    void risky_choice_over_http();
    void secret_prompt_masks_pin();
    void cancel_during_first_wait();
    void end_on_final_screen();
    void failed_cancel_shown_as_error();
    void storage_failure_named_as_such_data();
    void storage_failure_named_as_such();
    void unrecorded_outcome_on_banner();
    void banner_colours_follow_its_status();
    void late_result_after_cancel_and_new_start();
    void start_preset_refused();
    void shutdown_closes_every_dialogue();
    void shutdown_stops_running_waits();
    void markup_shown_as_text();
    void long_reply_shown_bounded();
    void huge_menu_shown_and_answered_data();
    void huge_menu_shown_and_answered();
    void choices_past_the_bound_typed();
    void kept_buttons_show_the_next_menu();
    void embedded_panel();
    void new_reply_starts_at_top();
    void replies_of_one_length_each_shown();
    void reply_box_follows_its_text();
    void steps_never_scroll_sideways();
    void arabic_reading_order();
    void frame_follows_the_modem_list();
    void favourites_and_empty_code();
    void modem_phrase_data();
    void modem_phrase();
    void no_raw_keys_data();
    void no_raw_keys();
    void typed_answer_on_a_screen_read_as_final_data();
    void typed_answer_on_a_screen_read_as_final();
    void manual_code_question_keeps_the_number();
};

void SessionPanelTest::initTestCase() {
    ui::workers::init_dispatcher();
}

void SessionPanelTest::init() {
    i18n::set_language(QStringLiteral("fr"));
}

void SessionPanelTest::render_states_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("action");  // "", "cancel", "blocked"
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("kind");  // badge text, empty: hidden
    QTest::addColumn<QString>("cancel");
    QTest::addColumn<bool>("cancel_on");
    QTest::addColumn<bool>("input_on");
    QTest::addColumn<bool>("password");
    QTest::addColumn<bool>("final_hint");
    QTest::addColumn<bool>("raw");
    QTest::addColumn<bool>("error");

    QTest::newRow("awaiting") << "Bienvenue\n1. Solde\n2. Offres"
                              << ""
                              << "session.state.awaiting"
                              << "session.kind.menu"
                              << "session.cancel" << true << true << false << false << true << false;
    QTest::newRow("final") << "Votre solde est de 100 DA."
                           << ""
                           << "session.state.awaiting"
                           << "session.kind.final"
                           << "session.end" << true << true << false << true << true << false;
    QTest::newRow("secret prompt") << "Entrez votre code PIN :"
                                   << ""
                                   << "session.state.awaiting"
                                   << "session.kind.input"
                                   << "session.cancel" << true << true << true << false << true << false;
    QTest::newRow("error") << "Bienvenue\n1. Solde"
                           << "blocked"
                           << "session.state.idle"
                           << ""
                           << "session.cancel" << false << false << false << false << false << true;
    QTest::newRow("cancelled") << "Bienvenue\n1. Solde\n2. Offres"
                               << "cancel"
                               << "session.state.cancelled"
                               << ""
                               << "session.cancel" << false << false << false << false << false << false;
    QTest::newRow("no response") << ""
                                 << ""
                                 << "session.state.no_response"
                                 << ""
                                 << "session.cancel" << false << false << false << false << false << false;
}

void SessionPanelTest::render_states() {
    QFETCH(QString, reply);
    QFETCH(QString, action);
    QFETCH(QString, state);
    QFETCH(QString, kind);
    QFETCH(QString, cancel);
    QFETCH(bool, cancel_on);
    QFETCH(bool, input_on);
    QFETCH(bool, password);
    QFETCH(bool, final_hint);
    QFETCH(bool, raw);
    QFETCH(bool, error);

    Rig r;
    r.settings.set(&app::SettingsData::ussd_wait_seconds, 0.5);
    auto device = r.add_sim(QStringLiteral("SIM-1"), script(reply));
    r.show(QStringLiteral("SIM-1"));
    if (action == QLatin1String("blocked"))
        device->set_blocked_reason(QStringLiteral("limit"));
    QSignalSpy history(r.panel.get(), &SessionPanel::history_changed);
    r.start(QStringLiteral("*100#"));
    QTRY_VERIFY_WITH_TIMEOUT(r.settled(), 10000);
    QCOMPARE(history.count(), 1);
    if (action == QLatin1String("cancel")) {
        r.w().cancel->click();
        QTRY_COMPARE(r.status(), QStringLiteral("cancelled"));
    }

    QCOMPARE(r.w().stack->currentIndex(), 1);
    QCOMPARE(r.w().state->text(), i18n::tr(state));
    QCOMPARE(!r.w().kind_badge->isHidden(), !kind.isEmpty());
    if (!kind.isEmpty())
        QCOMPARE(r.w().kind_badge->text(), i18n::tr(kind));
    QCOMPARE(r.w().cancel->text(), i18n::tr(cancel));
    QCOMPARE(r.w().cancel->isEnabled(), cancel_on);
    QCOMPARE(r.w().input->isEnabled(), input_on);
    QCOMPARE(r.w().next->isEnabled(), input_on);
    QCOMPARE(r.w().input->echoMode() == QLineEdit::Password, password);
    QCOMPARE(!r.w().final_hint->isHidden(), final_hint);
    QCOMPARE(r.w().raw->toPlainText(), raw ? reply : QString());
    QCOMPARE(r.w().start->isEnabled(), !input_on);
    QCOMPARE(!r.w().error->isHidden(), error);
    if (error)
        QCOMPARE(r.w().error->text(), t("session.err.modem_blocked"));
    // The steps list keeps every exchange, ended or not (none when the modem refused).
    QCOMPARE(r.w().steps->count(), error ? 0 : 1);
}

void SessionPanelTest::choice_layout_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("layout");

    QTest::newRow("four short plain: compact") << "Menu\n1. Solde\n2. Offres\n3. Aide\n4. Langue"
                                               << "row[1*,2*,3*,4*]";
    QTest::newRow("fourteen characters still compact") << "Menu\n1. Abcdefghijklmn\n2. Aide"
                                                       << "row[1*,2*]";
    QTest::newRow("fifteen characters: one per line") << "Menu\n1. Abcdefghijklmno\n2. Aide"
                                                      << "btn:1|btn:2";
    QTest::newRow("five: one per line") << "Menu\n1. Un\n2. Deux\n3. Trois\n4. Quatre\n5. Cinq"
                                        << "btn:1|btn:2|btn:3|btn:4|btn:5";
    QTest::newRow("a price: one per line") << "Offres\n1. Pass 100 DA\n2. Aide"
                                           << "btn:1|btn:2";
    QTest::newRow("navigation last") << "Menu\n1. Solde\n0. Retour\n2. Offres\n#. Accueil"
                                     << "row[1*,2*]|row[0,#]";
    QTest::newRow("only navigation") << "Fin de liste\n0. Retour\n00. Accueil"
                                     << "row[0,00]";
    // A plain line before the first choice belongs to the header.
    QTest::newRow("groups headed again when they come back")
        << "Offres\nInternet\n1. Pass A\n2. Pass B\nAppels\n3. Pass C\n4. Pass D\nInternet\n5. Pass E\n9. "
           "Retour"
        << "btn:1|btn:2|hdr:Appels|btn:3|btn:4|hdr:Internet|btn:5|row[9]";
}

void SessionPanelTest::choice_layout() {
    QFETCH(QString, reply);
    QFETCH(QString, layout);
    Rig r;
    r.add_sim(QStringLiteral("SIM-1"), script(reply));
    r.show(QStringLiteral("SIM-1"));
    r.start(QStringLiteral("*100#"));
    QTRY_COMPARE_WITH_TIMEOUT(r.status(), QStringLiteral("awaiting"), 10000);
    QCOMPARE(describe(r.w().choices_layout), layout);
    // Navigation buttons come after every offer; a re-render keeps the same buttons.
    const QList<ChoiceButton*> before = r.buttons();
    r.panel->render();
    QCOMPARE(r.buttons(), before);
    QCOMPARE(r.w().choices_layout->itemAt(r.w().choices_layout->count() - 1)->spacerItem() != nullptr, true);
}

// The buttons come with the reply: the moment its result reaches the screen, before the event loop's
// next pass (which is when Qt shows a widget added to a visible one), they are found and can be clicked.
void SessionPanelTest::choices_found_with_the_reply() {
    Rig r;
    auto device = r.add_sim(QStringLiteral("SIM-1"), script(QStringLiteral("Menu\n1. Solde\n2. Offres")));
    r.show(QStringLiteral("SIM-1"));
    r.start(QStringLiteral("*100#"));
    QVERIFY(ui::workers::wait_for_jobs(10000));  // the reply is in; its result waits in the queue
    QCOMPARE(r.status(), QStringLiteral("idle"));
    QCoreApplication::sendPostedEvents();  // the result alone: what it posts waits for the next pass
    QCOMPARE(r.status(), QStringLiteral("awaiting"));
    QCOMPARE(r.buttons().size(), 2);
    ChoiceButton* offers = r.button(QStringLiteral("2"));
    QVERIFY(offers->isEnabled());
    QTRY_VERIFY(offers->isVisible());
    offers->click();
    QTRY_COMPARE_WITH_TIMEOUT(r.ctx().busy, false, 10000);
    QCOMPARE(sent_to(*device), QStringList({QStringLiteral("*100#"), QStringLiteral("2")}));
}

void SessionPanelTest::send_gate_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("safety");
    QTest::addColumn<bool>("every");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("asked");  // "", "warning", "question"
    QTest::addColumn<bool>("sent");
    QTest::addColumn<bool>("spent");

    // Key 1 is a priced offer (high risk), key 2 a plain choice.
    QTest::newRow("plain, defaults: sent at once") << "2" << true << false << false << "" << true << false;
    QTest::newRow("plain, safety off") << "2" << false << false << false << "" << true << false;
    QTest::newRow("plain, every send, accepted")
        << "2" << true << true << true << "question" << true << false;
    QTest::newRow("plain, every send, refused")
        << "2" << false << true << false << "question" << false << false;
    QTest::newRow("risky, safety on, accepted") << "1" << true << false << true << "warning" << true << true;
    QTest::newRow("risky, safety on, refused") << "1" << true << true << false << "warning" << false << false;
    QTest::newRow("risky, built safe, then safety off")
        << "1" << false << false << false << "" << true << true;
    QTest::newRow("risky, then safety off, every send")
        << "1" << false << true << true << "question" << true << true;
}

void SessionPanelTest::send_gate() {
    QFETCH(QString, key);
    QFETCH(bool, safety);
    QFETCH(bool, every);
    QFETCH(bool, answer);
    QFETCH(QString, asked);
    QFETCH(bool, sent);
    QFETCH(bool, spent);

    Rig r;
    auto device = r.add_sim(QStringLiteral("SIM-1"), pass_offer(QStringLiteral("Merci.")));
    r.show(QStringLiteral("SIM-1"));
    r.start(QStringLiteral("*100#"));
    QTRY_COMPARE_WITH_TIMEOUT(r.status(), QStringLiteral("awaiting"), 10000);
    QVERIFY(r.button(QStringLiteral("1"))->risk().needs_confirmation());
    QVERIFY(!r.button(QStringLiteral("2"))->risk().needs_confirmation());

    // The buttons were built with the safety on; the settings are read again at the click.
    r.settings.set(&app::SettingsData::safety_confirmations, safety);
    r.settings.set(&app::SettingsData::confirm_every_send, every);
    r.answers << answer;
    r.button(key)->click();
    QCOMPARE(r.asked().size(), asked.isEmpty() ? 0 : 1);
    if (!asked.isEmpty()) {
        QCOMPARE(r.asked().first().warning, asked == QLatin1String("warning"));
        QVERIFY(r.asked().first().text.contains(QStringLiteral("« ") + key + QStringLiteral(" »")));
        QVERIFY(r.asked().first().text.contains(QStringLiteral("Djezzy")));
    }
    if (sent)
        QTRY_COMPARE_WITH_TIMEOUT(
            r.status() == QLatin1String("awaiting") && !r.ctx().busy && r.ctx().session->steps().size() == 2,
            true, 10000);
    QCOMPARE(sent_to(*device),
             sent ? QStringList({QStringLiteral("*100#"), key}) : QStringList({QStringLiteral("*100#")}));
    const auto raw = r.history->raw_session(r.row().id);
    QVERIFY(raw);
    QCOMPARE(raw->value(QStringLiteral("spent")).integer().value_or(0) != 0, spent);
    QCOMPARE(r.row().amount_da, spent ? std::optional<qint64>(1500) : std::nullopt);
}

void SessionPanelTest::risky_choice_over_http() {
    testing::FakeHilink server;
    testing::FakeModem& fake = server.modem(QStringLiteral("127.0.0.2"));
    fake.set_info(QStringLiteral("SN-HTTP"), QStringLiteral("IMEI-HTTP"), QStringLiteral("E3372"));
    fake.set_plmn(QStringLiteral("Djezzy"), QStringLiteral("DJZ"));
    Rig r;
    r.settings.set(&app::SettingsData::gateway_ip, server.gateway());
    r.adapter_addresses = {QStringLiteral("127.0.0.2")};
    r.panel->set_modems(r.manager.scan());
    r.panel->select_modem(QStringLiteral("SN-HTTP"));

    fake.script_ussd(QStringLiteral("Confirmer l'achat du Pass Mois pour 1500 DA ?\n1. Oui\n2. Non"), 1);
    r.start(QStringLiteral("*600#"));
    QTRY_COMPARE_WITH_TIMEOUT(r.status(), QStringLiteral("awaiting"), 10000);
    QVERIFY(r.button(QStringLiteral("1"))->risk().needs_confirmation());
    QVERIFY(r.button(QStringLiteral("1"))->text().startsWith(QStringLiteral("\u26A0  ")));

    // Refused: nothing reaches the modem.
    fake.clear_requests();
    r.answers << false;
    r.button(QStringLiteral("1"))->click();
    QCOMPARE(r.asked().size(), 1);
    QVERIFY(r.asked().first().warning);
    QVERIFY(r.asked().first().text.contains(QStringLiteral("→ 1. Oui")));
    QTest::qWait(300);
    QCOMPARE(fake.count(QStringLiteral("api/ussd/send")), 0);
    QCOMPARE(r.ctx().busy, false);

    // Confirmed: exactly one send of the key.
    fake.script_ussd(QStringLiteral("Votre offre a ete activee."), 1);
    r.answers << true;
    r.button(QStringLiteral("1"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(r.ctx().session->steps().size(), 2, 10000);
    QTRY_VERIFY(r.settled());
    QCOMPARE(fake.ussd_sent(), (QStringList{QStringLiteral("*600#"), QStringLiteral("1")}));
    QCOMPARE(r.w().cancel->text(), t("session.end"));
}

void SessionPanelTest::secret_prompt_masks_pin() {
    base::LogCapture logs;
    Rig r;
    const QString pin = QStringLiteral("4821");
    r.settings.set_pin(QStringLiteral("SIM-1"), pin);
    r.settings.set(&app::SettingsData::confirm_every_send, true);
    r.add_sim(
        QStringLiteral("SIM-1"),
        script(QStringLiteral("Entrez votre code PIN :"), {{QStringLiteral("*"), QStringLiteral("done")}},
               {{QStringLiteral("done"), {QStringLiteral("Operation reussie."), {}}}}));
    r.show(QStringLiteral("SIM-1"));

    r.answers << true;
    r.start(QStringLiteral("*600*") + pin + u'#');
    QCOMPARE(r.asked().size(), 1);
    QVERIFY(!r.asked().first().warning);
    QVERIFY(r.asked().first().text.contains(QStringLiteral("*600*••••#")));
    QTRY_COMPARE_WITH_TIMEOUT(r.status(), QStringLiteral("awaiting"), 10000);
    QCOMPARE(r.w().input->echoMode(), QLineEdit::Password);

    QTest::keyClicks(r.w().input, pin);
    QCOMPARE(r.w().preview->text(), i18n::tr(QStringLiteral("session.will_send"),
                                             {{QStringLiteral("text"), ui::kit::isolated("••••")}}));
    r.answers << true;
    QTest::keyClick(r.w().input, Qt::Key_Return);
    QCOMPARE(r.asked().size(), 2);
    QVERIFY(r.asked().last().text.contains(QStringLiteral("« •••• »")));
    QVERIFY(!r.asked().last().text.contains(pin));
    QCOMPARE(r.w().input->text(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(r.ctx().session->steps().size(), 2, 10000);
    QTRY_VERIFY(r.settled());

    const QStringList steps = r.steps();
    QCOMPARE(steps.size(), 2);
    // The sent text is a left-to-right island, so a code keeps its order in an Arabic line.
    QVERIFY2(steps[0].startsWith(QStringLiteral("→ \u2066*600*••••#\u2069")), qPrintable(steps[0]));
    QVERIFY(steps[1].startsWith(QStringLiteral("→ \u2066••••\u2069")));
    for (const QString& s : steps)
        QVERIFY2(!s.contains(pin), qPrintable(s));
    QVERIFY(!r.w().banner->text().contains(pin));
    QVERIFY(!r.w().error->text().contains(pin));
    QVERIFY(!r.w().state->text().contains(pin));
    for (const storage::StepRow& s : r.history->list_steps(r.row().id))
        QVERIFY(!s.sent.contains(pin));
    QCOMPARE(r.row().initial_code, QStringLiteral("*600*••••#"));
    for (const base::LogRecord& rec : logs.records())
        QVERIFY2(!rec.message.contains(pin) && !rec.trace.contains(pin), qPrintable(rec.message));
}

void SessionPanelTest::cancel_during_first_wait() {
    Rig r;
    auto device = r.add_sim(QStringLiteral("SIM-1"), script(QStringLiteral("Bienvenue\n1. Solde")), 30.0);
    r.settings.set(&app::SettingsData::ussd_wait_seconds, 60.0);
    r.show(QStringLiteral("SIM-1"));
    r.start(QStringLiteral("*100#"));
    QVERIFY(r.ctx().busy);
    QVERIFY(r.panel->session_active());
    QCOMPARE(r.w().state->text(), i18n::tr(QStringLiteral("session.waiting"), {{QStringLiteral("s"), 0}}));
    // Nothing but the timer renders while the first reply is awaited (a busy machine may take seconds to
    // start the worker; the reply takes 30).
    QTRY_VERIFY_WITH_TIMEOUT(r.w().cancel->isEnabled(), 10000);
    r.w().cancel->click();
    QTRY_COMPARE_WITH_TIMEOUT(r.status(), QStringLiteral("cancelled"), 5000);
    QTRY_VERIFY(!r.ctx().busy);
    QVERIFY(!r.panel->session_active());
    QVERIFY(!device->session_active());
    QCOMPARE(r.w().state->text(), t("session.state.cancelled"));
    QVERIFY(r.w().start->isEnabled());
    QCOMPARE(r.row().status, QStringLiteral("cancelled"));
}

void SessionPanelTest::end_on_final_screen() {
    Rig r;
    auto device = r.add_sim(QStringLiteral("SIM-1"), script(QStringLiteral("Votre solde est de 100 DA.")));
    r.show(QStringLiteral("SIM-1"));
    QSignalSpy history(r.panel.get(), &SessionPanel::history_changed);
    r.start(QStringLiteral("*100#"));
    QTRY_COMPARE_WITH_TIMEOUT(r.status(), QStringLiteral("awaiting"), 10000);
    QCOMPARE(r.w().cancel->text(), t("session.end"));
    r.w().cancel->click();
    QTRY_COMPARE_WITH_TIMEOUT(r.status(), QStringLiteral("closed"), 5000);
    QCOMPARE(history.count(), 2);
    QCOMPARE(r.w().state->text(), t("session.state.closed"));
    QCOMPARE(r.w().raw->toPlainText(), QStringLiteral("Votre solde est de 100 DA."));
    QVERIFY(r.w().kind_badge->isHidden());
    QVERIFY(r.buttons().isEmpty());
    QVERIFY(r.w().start->isEnabled());
    QVERIFY(!r.w().cancel->isEnabled());
    QCOMPARE(r.row().status, QStringLiteral("closed"));
    QVERIFY(!device->session_active());
}

void SessionPanelTest::failed_cancel_shown_as_error() {
    Rig r;
    auto device =
        r.add_sim(QStringLiteral("SIM-1"), script(QStringLiteral("Bienvenue\n1. Solde\n2. Offres")));
    r.show(QStringLiteral("SIM-1"));
    r.start(QStringLiteral("*100#"));
    QTRY_COMPARE_WITH_TIMEOUT(r.status(), QStringLiteral("awaiting"), 10000);
    add_trigger(*r.history, QStringLiteral("no_cancel"), QStringLiteral("NEW.status = 'cancelled'"));

    r.w().cancel->click();
    QTRY_VERIFY_WITH_TIMEOUT(!r.w().error->isHidden(), 5000);
    // A failed write of the history is no modem fault.
    QVERIFY(r.w().error->text().startsWith(t("session.err.storage").section(u'\n', 0, 0)));
    QVERIFY(r.w().error->text().contains(QStringLiteral("disque plein")));
    QVERIFY(r.w().state->text() != t("session.state.cancelled"));
    QCOMPARE(r.status(), QStringLiteral("idle"));
    // The modem is free again, and a new dialogue can start.
    QVERIFY(!device->session_active());
    QVERIFY(!r.panel->session_active());
    QVERIFY(r.w().start->isEnabled());
}

void SessionPanelTest::storage_failure_named_as_such_data() {
    QTest::addColumn<QString>("lang");
    QTest::newRow("fr") << "fr";
    QTest::newRow("ar") << "ar";
}

// A full disk refuses the start before anything is sent, and says the history could not be written:
// not a modem fault.
void SessionPanelTest::storage_failure_named_as_such() {
#ifdef Q_OS_WIN
    QSKIP("a file-size limit stands for the full disk on POSIX only");
#else
    QFETCH(QString, lang);
    i18n::set_language(lang);
    Rig r;
    auto device = r.add_sim(QStringLiteral("SIM-1"), script(QStringLiteral("Bienvenue\n1. Solde")));
    r.show(QStringLiteral("SIM-1"));
    {
        const FileSizeLimit limit(1024);  // a full disk: the history file cannot grow
        QVERIFY(limit.ok());
        r.start(QStringLiteral("*100#"));
        QTRY_VERIFY_WITH_TIMEOUT(r.settled(), 10000);
    }
    const QString error = r.w().error->text();
    QVERIFY2(!r.w().error->isHidden() && error.startsWith(t("session.err.storage").section(u'\n', 0, 0)),
             qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("database or disk is full")) ||
                 error.contains(QStringLiteral("disk I/O error")),
             qPrintable(error));
    QVERIFY(!error.contains(t("session.err.generic").section(u'\n', 0, 0)));
    QVERIFY(t("session.err.storage") != QStringLiteral("session.err.storage"));
    // Nothing is sent that is not recorded; the modem is free.
    QVERIFY(sent_to(*device).isEmpty());
    QVERIFY(r.history->list_sessions().isEmpty());
    QVERIFY(!device->session_active());
    QVERIFY(r.w().start->isEnabled());
#endif
}

// The banner's colours follow its status: the style sheet's rules are resolved again when the status
// changes, both ways, and a drawing of the same state keeps them.
void SessionPanelTest::banner_colours_follow_its_status() {
    qApp->setStyleSheet(ui::theme::stylesheet());
    const auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    const auto colour_of = [](const QString& status) {
        QLabel ref;
        ref.setObjectName(QStringLiteral("banner"));
        ref.setProperty("status", status);
        ref.ensurePolished();
        return ref.palette().color(ref.foregroundRole());
    };
    const auto shown = [](QLabel* banner) { return banner->palette().color(banner->foregroundRole()); };
    QVERIFY(colour_of(QStringLiteral("success")) != colour_of(QString()));
    Rig r;
    r.add_sim(QStringLiteral("SIM-1"), pass_offer(QStringLiteral("Votre pass a été activé avec succès.")));
    r.show(QStringLiteral("SIM-1"));
    r.start(QStringLiteral("*100#"));
    QTRY_COMPARE_WITH_TIMEOUT(r.status(), QStringLiteral("awaiting"), 10000);
    QVERIFY(r.w().banner->isHidden());
    QCOMPARE(shown(r.w().banner), colour_of(QString()));

    r.answers << true;
    r.button(QStringLiteral("1"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(r.settled() && r.ctx().session->steps().size() == 2, 10000);
    QVERIFY(!r.w().banner->isHidden());
    QCOMPARE(r.w().banner->property("status").toString(), QStringLiteral("success"));
    QCOMPARE(shown(r.w().banner), colour_of(QStringLiteral("success")));
    r.panel->render();
    QCOMPARE(shown(r.w().banner), colour_of(QStringLiteral("success")));

    // Ended, then a new dialogue without an outcome: the banner's own colours again.
    r.w().cancel->click();
    QTRY_COMPARE_WITH_TIMEOUT(r.status(), QStringLiteral("closed"), 10000);
    const auto ended = r.ctx().session;
    r.start(QStringLiteral("*100#"));
    QTRY_VERIFY_WITH_TIMEOUT(r.ctx().session != ended && r.status() == QLatin1String("awaiting"), 10000);
    QVERIFY(r.w().banner->isHidden());
    QCOMPARE(shown(r.w().banner), colour_of(QString()));
}

// A paid offer whose success reply came while the history could not keep its outcome: the banner says
// the reply came and was not recorded.
void SessionPanelTest::unrecorded_outcome_on_banner() {
    Rig r;
    r.add_sim(QStringLiteral("SIM-1"), pass_offer(QStringLiteral("Votre pass a été activé avec succès.")));
    r.show(QStringLiteral("SIM-1"));
    r.start(QStringLiteral("*100#"));
    QTRY_COMPARE_WITH_TIMEOUT(r.status(), QStringLiteral("awaiting"), 10000);
    add_trigger(*r.history, QStringLiteral("no_outcome"), QStringLiteral("NEW.outcome <> OLD.outcome"));
    r.answers << true;
    r.button(QStringLiteral("1"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(r.settled() && r.ctx().session->steps().size() == 2, 10000);
    QVERIFY(!r.w().banner->isHidden());
    QCOMPARE(r.w().banner->text(),
             t("outcome.banner.success") + QStringLiteral(" \u2014 ") + t("outcome.unrecorded"));
    QVERIFY(!r.w().error->isHidden());
    QVERIFY(!r.row().outcome);
}

void SessionPanelTest::late_result_after_cancel_and_new_start() {
    Rig r;
    // Replies take long (longer than a busy machine may take to start the worker and the cancel); the
    // cancelled wait notices the cancel only at its next poll, a second later.
    auto device = r.add_sim(QStringLiteral("SIM-1"), script(QStringLiteral("Bienvenue\n1. Solde")), 10.0);
    r.settings.update([](app::SettingsData& d) {
        d.ussd_wait_seconds = 30.0;
        d.poll_interval = 1.5;
    });
    r.show(QStringLiteral("SIM-1"));
    r.start(QStringLiteral("*100#"));
    const auto first = r.ctx().session;
    QTRY_VERIFY_WITH_TIMEOUT(r.w().cancel->isEnabled(), 5000);
    r.w().cancel->click();
    QTRY_COMPARE_WITH_TIMEOUT(r.status(), QStringLiteral("cancelled"), 3000);
    QVERIFY(first->steps().isEmpty());  // the cancelled start has not returned yet

    QSignalSpy history(r.panel.get(), &SessionPanel::history_changed);
    r.start(QStringLiteral("*100#"));
    const auto second = r.ctx().session;
    QVERIFY(second != first);
    QVERIFY(r.ctx().busy);
    // The first start returns (cancelled) while the second waits: its result changes nothing.
    QTRY_COMPARE_WITH_TIMEOUT(first->steps().size(), 1, 5000);
    QCOMPARE(first->steps().first().note, QStringLiteral("cancelled"));
    QTest::qWait(200);
    QCOMPARE(history.count(), 0);
    QVERIFY(r.ctx().busy);
    QCOMPARE(r.status(), QStringLiteral("cancelled"));
    QCOMPARE(r.ctx().session, second);
    QTRY_COMPARE_WITH_TIMEOUT(r.status(), QStringLiteral("awaiting"), 20000);
    QCOMPARE(history.count(), 1);
    QVERIFY(!sent_to(*device).isEmpty());
}

void SessionPanelTest::start_preset_refused() {
    Rig r;
    auto a = r.add_sim(QStringLiteral("SIM-A"), script(QStringLiteral("Bienvenue\n1. Solde")));
    auto b = r.add_sim(QStringLiteral("SIM-B"), script(QStringLiteral("Bienvenue\n1. Solde")), 5.0,
                       QStringLiteral("Ooredoo"));
    r.show(QStringLiteral("SIM-A"));
    ussd::SessionMeta meta;
    meta.kind = QStringLiteral("transfer");
    meta.amount = 100;

    // The modem's dialogue is held by an automatic check: refused, nothing sent, the modem shown.
    QVERIFY(a->try_begin_session());
    QVERIFY(!r.panel->start_preset(QStringLiteral("SIM-A"), QStringLiteral("*510#"), QStringLiteral("*510#"),
                                   {}, meta, user_confirmed()));
    a->end_session();
    QCOMPARE(r.w().stack->currentIndex(), 1);
    QVERIFY(!r.ctx().session);

    // A start running on the modem: refused.
    r.settings.set(&app::SettingsData::ussd_wait_seconds, 30.0);
    QVERIFY(r.panel->start_preset(QStringLiteral("SIM-B"), QStringLiteral("*510#"), QStringLiteral("*510#"),
                                  {}, meta, user_confirmed()));
    QVERIFY(r.ctx().busy);
    const auto running = r.ctx().session;
    QVERIFY(!r.panel->start_preset(QStringLiteral("SIM-B"), QStringLiteral("*511#"), QStringLiteral("*511#"),
                                   {}, meta, user_confirmed()));
    QCOMPARE(r.ctx().session, running);
    QCOMPARE(r.panel->current()->device_id, QStringLiteral("SIM-B"));

    // No modem: refused, none shown.
    QVERIFY(!r.panel->start_preset(QString(), QStringLiteral("*510#"), QStringLiteral("*510#"), {}, meta,
                                   user_confirmed()));
    QCOMPARE(r.w().stack->currentIndex(), 0);
    QCOMPARE(sent_to(*a), QStringList());
    QTRY_VERIFY_WITH_TIMEOUT(sent_to(*b).size() == 1, 5000);
    running->cancel();  // ends the wait for a reply that the close at the end would leave running
}

void SessionPanelTest::shutdown_closes_every_dialogue() {
    base::LogCapture logs;
    Rig r;
    r.add_sim(QStringLiteral("SIM-A"), script(QStringLiteral("Bienvenue\n1. Solde")));
    r.add_sim(QStringLiteral("SIM-B"), script(QStringLiteral("Bienvenue\n1. Solde")), 0.02,
              QStringLiteral("Ooredoo"));
    r.panel->set_modems(r.manager.infos());
    ussd::SessionMeta meta;
    meta.kind = QStringLiteral("transfer");
    meta.operator_name = QStringLiteral("Djezzy");
    meta.number = QStringLiteral("0770123456");
    meta.amount = 100;
    QVERIFY(r.panel->start_preset(QStringLiteral("SIM-A"), QStringLiteral("*510*0770123456*100#"),
                                  QStringLiteral("*510*0770123456*100#"), {}, meta, user_confirmed()));
    QTRY_COMPARE_WITH_TIMEOUT(r.status(), QStringLiteral("awaiting"), 10000);
    const auto a = r.ctx().session;
    r.panel->select_modem(QStringLiteral("SIM-B"));
    r.start(QStringLiteral("*100#"));
    QTRY_COMPARE_WITH_TIMEOUT(r.status(), QStringLiteral("awaiting"), 10000);
    const auto b = r.ctx().session;

    // Storing the first top-up's final outcome fails.
    add_trigger(*r.history, QStringLiteral("no_outcome"),
                QStringLiteral("NEW.id = %1 AND NEW.outcome IS NOT OLD.outcome").arg(*a->_history_id()));
    r.panel->shutdown();

    QVERIFY(!a->is_open());
    QVERIFY(!b->is_open());
    QCOMPARE(r.history->get_session(*a->_history_id())->status, QStringLiteral("interrupted"));
    QCOMPARE(r.history->get_session(*b->_history_id())->status, QStringLiteral("interrupted"));
    QVERIFY(!r.manager.get(QStringLiteral("SIM-A"))->session_active());
    QVERIFY(!r.manager.get(QStringLiteral("SIM-B"))->session_active());
    bool logged = false;
    for (const base::LogRecord& rec : logs.records())
        logged =
            logged || (rec.level == base::LogLevel::Error && rec.message.contains(QStringLiteral("SIM-A")));
    QVERIFY(logged);
}

void SessionPanelTest::shutdown_stops_running_waits() {
    Rig r;
    r.settings.update([](app::SettingsData& d) {
        d.ussd_wait_seconds = 12.0;
        d.mobilis_wait_seconds = 12.0;
    });
    // Neither modem answers within the wait.
    auto a = r.add_sim(QStringLiteral("SIM-A"), script(QStringLiteral("Bienvenue\n1. Solde")), 60.0);
    auto b = r.add_sim(QStringLiteral("SIM-B"), script(QStringLiteral("Bienvenue\n1. Solde")), 60.0,
                       QStringLiteral("Ooredoo"));
    r.panel->set_modems(r.manager.infos());
    ussd::SessionMeta meta;
    meta.kind = QStringLiteral("transfer");
    meta.operator_name = QStringLiteral("Djezzy");
    meta.number = QStringLiteral("0770123456");
    meta.amount = 100;
    QVERIFY(r.panel->start_preset(QStringLiteral("SIM-A"), QStringLiteral("*510*0770123456*100#"),
                                  QStringLiteral("*510*0770123456*100#"), {}, meta, user_confirmed()));
    const auto first = r.ctx().session;
    r.panel->select_modem(QStringLiteral("SIM-B"));
    r.start(QStringLiteral("*100#"));
    const auto second = r.ctx().session;
    // Both codes went out: each worker waits for its reply.
    QTRY_VERIFY_WITH_TIMEOUT(sent_to(*a).size() == 1 && sent_to(*b).size() == 1, 5000);

    QElapsedTimer clock;
    clock.start();
    r.panel->shutdown();
    // The window's close then waits for the pool: the waits must not run on to their end.
    QVERIFY(ui::workers::shutdown_pool(2000));
    QVERIFY2(clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));
    ui::workers::init_dispatcher();

    for (const auto& session : {first, second}) {
        QVERIFY(!session->is_open());
        const storage::SessionRow row = *r.history->get_session(*session->_history_id());
        QCOMPARE(row.status, QStringLiteral("interrupted"));
        // The stopped wait is the dialogue's one step, not lost and not doubled.
        const QList<storage::StepRow> steps = r.history->list_steps(row.id);
        QCOMPARE(steps.size(), 1);
        QCOMPARE(steps.first().received, QString());
        QCOMPARE(steps.first().error, QStringLiteral("cancelled"));
        QCOMPARE(session->steps().size(), 1);
    }
    QCOMPARE(sent_to(*a).size(), 1);
    QCOMPARE(sent_to(*b).size(), 1);
    QVERIFY(!a->session_active());
    QVERIFY(!b->session_active());
}

void SessionPanelTest::markup_shown_as_text() {
    Rig r;
    const QString reply = QStringLiteral(
        "<b>Offres</b> <img src=\"//host/x\">\n1. Aide\n<i>Internet</i>\n2. <b>Pass</b> 100 DA\n3. Non");
    r.add_sim(QStringLiteral("SIM-1"), script(reply), 0.02, QStringLiteral("Djezzy <img src=\"//host/y\">"));
    r.show(QStringLiteral("SIM-1"));
    r.start(QStringLiteral("*100#"));
    QTRY_COMPARE_WITH_TIMEOUT(r.status(), QStringLiteral("awaiting"), 10000);

    QCOMPARE(r.w().raw->toPlainText(), reply);
    QVERIFY(r.button(QStringLiteral("2"))->text().contains(QStringLiteral("<b>Pass</b>")));
    bool header = false;
    for (QLabel* l : r.w().choices_host->findChildren<QLabel*>()) {
        if (l->objectName() == QLatin1String("groupHeader")) {
            header = true;
            QCOMPARE(l->text(), QStringLiteral("<i>Internet</i>"));
            QCOMPARE(l->textFormat(), Qt::PlainText);
        }
    }
    QVERIFY(header);
    // The title is program markup around escaped outside text.
    QVERIFY(r.w().modem_label->text().contains(QStringLiteral("&lt;img src=&quot;//host/y&quot;&gt;")));
    QVERIFY(!r.w().modem_label->text().contains(QStringLiteral("<img")));
    for (QLabel* l : {r.w().state, r.w().error, r.w().banner, r.w().ack, r.w().kind_badge, r.w().source_badge,
                      r.w().preview})
        QCOMPARE(l->textFormat(), Qt::PlainText);
    QVERIFY(r.steps().first().contains(QStringLiteral("<b>Offres</b> <img src=\"//host/x\">")));
}

// A reply of one line of a million characters (the client takes up to 4 MiB) is shown at once, as a
// bounded copy that says how much it leaves out; the history keeps it whole.
void SessionPanelTest::long_reply_shown_bounded() {
    Rig r;
    QString line;
    while (line.size() < 1000000)
        line += QStringLiteral("0123456789");
    r.add_sim(QStringLiteral("SIM-1"), script(line));
    r.show(QStringLiteral("SIM-1"));
    QElapsedTimer t;
    t.start();
    r.start(QStringLiteral("*100#"));
    QTRY_VERIFY_WITH_TIMEOUT(r.settled() && r.status() == QLatin1String("awaiting"), 600000);
    r.panel->grab();  // laid out and painted
    const qint64 ms = t.elapsed();
    QVERIFY2(ms < 5000, qPrintable(QStringLiteral("%1 ms").arg(ms)));
    const QString shown = r.w().raw->toPlainText();
    QVERIFY(shown.startsWith(line.left(1000)));
    QVERIFY2(shown.size() < 10000, qPrintable(QString::number(shown.size())));
    QVERIFY2(shown.contains(QStringLiteral("caractère(s) non affiché(s)")), qPrintable(shown.right(200)));
    QVERIFY(r.steps().join(u'\n').size() < 10000);
    QCOMPARE(r.history->list_steps(r.row().id).first().received, line);
}

void SessionPanelTest::huge_menu_shown_and_answered_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("left_out");  // choices without a button

    QString menu = QStringLiteral("Offres");
    for (int i = 0; i < 4000; ++i)
        menu += QStringLiteral("\n%1. Pass numero %2 100 DA").arg(i % 999 + 1).arg(i);
    QTest::newRow("4,000 choices") << menu << 4000 - 200;
    QString label;
    while (label.size() < 1000000)
        label += QStringLiteral("Internet illimite ");
    QTest::newRow("one choice of 1 MB")
        << QStringLiteral("Offre\n1. ") + label + QStringLiteral("100 DA") << 0;
    QTest::newRow("a heading of 1 MB")
        << QStringLiteral("Offres\n1. Pass A 100 DA\n") + label + QStringLiteral("\n2. Pass B 200 DA") << 0;
}

// Replies reach up to 4 MiB from whatever answers on a modem's address: showing one, and answering it,
// costs the interface thread a bounded time; the history keeps the reply whole.
void SessionPanelTest::huge_menu_shown_and_answered() {
    QFETCH(QString, reply);
    QFETCH(int, left_out);
    Rig r;
    r.settings.update([](app::SettingsData& d) { d.ussd_wait_seconds = 60.0; });
    auto device = r.add_sim(QStringLiteral("SIM-1"),
                            script(reply, {{QStringLiteral("*"), QStringLiteral("done")}},
                                   {{QStringLiteral("done"), {QStringLiteral("Merci."), {}}}}));
    r.show(QStringLiteral("SIM-1"));
    r.start(QStringLiteral("*100#"));
    QVERIFY(ui::workers::wait_for_jobs(120000));  // parsed on the worker; its result waits in the queue

    double cpu = thread_cpu_ms();
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
    r.panel->grab();  // laid out and painted
    const double shown_ms = thread_cpu_ms() - cpu;
    qInfo("interface thread, CPU ms: shown %.0f", shown_ms);
    QCOMPARE(r.status(), QStringLiteral("awaiting"));
    const QList<ChoiceButton*> buttons = r.buttons();
    QVERIFY(!buttons.isEmpty());
    for (ChoiceButton* b : buttons)
        QVERIFY2(b->text().size() < 1000, qPrintable(b->text().left(100)));
    for (QLabel* l : r.w().choices_host->findChildren<QLabel*>())
        QVERIFY2(l->text().size() < 1000, qPrintable(l->text().left(100)));
    if (left_out > 0) {
        QCOMPARE(buttons.size(), 4000 - left_out);
        QLabel* more = test::part<QLabel>(r.panel.get(), QStringLiteral("moreChoices"));
        QCOMPARE(more->text(), i18n::tr(QStringLiteral("session.choices.more"),
                                        {{QStringLiteral("n"), ui::kit::fmt_da(left_out, false)}}));
        QVERIFY(more->isVisible());
    }

    cpu = thread_cpu_ms();
    r.answers << true;
    buttons.first()->click();
    QApplication::processEvents();
    r.panel->grab();
    const double clicked_ms = thread_cpu_ms() - cpu;
    QCOMPARE(r.asked().size(), 1);  // a priced offer: the spend question
    QVERIFY2(r.asked().first().text.size() < 5000,
             qPrintable(QString::number(r.asked().first().text.size())));
    QVERIFY(r.ctx().busy);

    QVERIFY(ui::workers::wait_for_jobs(60000));
    cpu = thread_cpu_ms();
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
    r.panel->grab();
    const double next_ms = thread_cpu_ms() - cpu;
    QCOMPARE(r.status(), QStringLiteral("awaiting"));
    QCOMPARE(r.w().raw->toPlainText(), QStringLiteral("Merci."));
    QVERIFY(test::part<QLabel>(r.panel.get(), QStringLiteral("moreChoices"))->isHidden());
    QCOMPARE(sent_to(*device),
             (QStringList{QStringLiteral("*100#"), buttons.isEmpty() ? QString() : QStringLiteral("1")}));
    qInfo("interface thread, CPU ms: clicked %.0f, next reply %.0f", clicked_ms, next_ms);
    for (const double ms : {shown_ms, clicked_ms, next_ms})
        QVERIFY2(ms < 2000, qPrintable(QStringLiteral("%1 ms").arg(ms)));
    QCOMPARE(r.history->list_steps(r.row().id).first().received, reply);
}

// The choices past the buttons' bound are said, and answered by typing their key: a priced one asks the
// spend question its button would have asked, and is sent once with its price.
void SessionPanelTest::choices_past_the_bound_typed() {
    QString menu = QStringLiteral("Offres du jour");
    for (int i = 1; i <= 250; ++i)
        menu += QStringLiteral("\n%1. Pass %1 Go %2 DA").arg(i).arg(i * 10);
    menu += QStringLiteral("\n0. Retour");
    Rig r;
    auto device = r.add_sim(QStringLiteral("SIM-1"),
                            script(menu, {{QStringLiteral("*"), QStringLiteral("done")}},
                                   {{QStringLiteral("done"), {QStringLiteral("Merci."), {}}}}));
    r.show(QStringLiteral("SIM-1"));
    r.start(QStringLiteral("*100#"));
    QTRY_COMPARE_WITH_TIMEOUT(r.status(), QStringLiteral("awaiting"), 10000);
    const QList<ChoiceButton*> buttons = r.buttons();
    QCOMPARE(buttons.size(), int(CHOICE_BUTTONS_MAX));
    QCOMPARE(buttons.last()->choice().key, QStringLiteral("0"));  // the navigation row stays
    QCOMPARE(buttons.at(buttons.size() - 2)->choice().key, QString::number(CHOICE_BUTTONS_MAX - 1));
    QCOMPARE(test::part<QLabel>(r.panel.get(), QStringLiteral("moreChoices"))->text(),
             i18n::tr(QStringLiteral("session.choices.more"), {{QStringLiteral("n"), QStringLiteral("51")}}));

    r.answers << true;
    r.w().input->setText(QStringLiteral("240"));
    r.w().next->click();
    QCOMPARE(r.asked().size(), 1);
    QVERIFY(r.asked().first().warning);
    QTRY_COMPARE_WITH_TIMEOUT(r.ctx().session->steps().size(), 2, 10000);
    QTRY_VERIFY(r.settled());
    QCOMPARE(sent_to(*device), (QStringList{QStringLiteral("*100#"), QStringLiteral("240")}));
    QCOMPARE(r.row().amount_da, std::optional<qint64>(2400));
}

void SessionPanelTest::embedded_panel() {
    Rig r(true);
    r.settings.set(&app::SettingsData::favorite_codes, QStringList{QStringLiteral("*100#")});
    r.panel->reload_favorites();
    r.add_sim(QStringLiteral("SIM-1"), script(QStringLiteral("Bienvenue\n1. Solde")));
    r.panel->set_modems(r.manager.infos());
    ussd::SessionMeta meta;
    meta.kind = QStringLiteral("balance");
    meta.operator_name = QStringLiteral("Djezzy");
    QVERIFY(r.panel->start_preset(QStringLiteral("SIM-1"), QStringLiteral("*766#"), QStringLiteral("*766#"),
                                  {}, meta, user_confirmed()));
    QTRY_COMPARE_WITH_TIMEOUT(r.status(), QStringLiteral("awaiting"), 10000);
    QVERIFY(!r.w().code_box->isVisible());
    QVERIFY(r.w().raw->isVisible());
    QVERIFY(r.w().input->isVisible());
    // The top-up page shows the outcome itself: the banner stays hidden even with a balance read.
    QVERIFY(r.ctx().session->balance_da().has_value());
    QVERIFY(!r.w().banner->text().isEmpty());
    QVERIFY(r.w().banner->isHidden());
}

// The reply box shows each new reply, also one as long as the one before: the box's text is worked out once
// per reply, and a reply of the same length is another reply.
void SessionPanelTest::replies_of_one_length_each_shown() {
    Rig r;
    r.settings.set(&app::SettingsData::safety_confirmations, false);
    r.add_sim(
        QStringLiteral("SIM-1"),
        script(offers_menu(QStringLiteral("Premier"), 3), {{QStringLiteral("*"), QStringLiteral("next")}},
               {{QStringLiteral("next"), {offers_menu(QStringLiteral("Dernier"), 3), {}}}}));
    r.show(QStringLiteral("SIM-1"));
    r.start(QStringLiteral("*100#"));
    QTRY_COMPARE_WITH_TIMEOUT(r.status(), QStringLiteral("awaiting"), 10000);
    QCOMPARE(r.w().raw->toPlainText(), offers_menu(QStringLiteral("Premier"), 3));
    r.button(QStringLiteral("1"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(r.settled() && r.ctx().session->steps().size() == 2, 10000);
    QCOMPARE(r.w().raw->toPlainText(), offers_menu(QStringLiteral("Dernier"), 3));
}

// A reply and a menu longer than their boxes: scrolled down by the user, the next reply and the next menu
// start at their top; a new drawing of the same reply leaves them where the user put them.
void SessionPanelTest::new_reply_starts_at_top() {
    Rig r;
    r.panel->resize(600, 560);
    r.settings.set(&app::SettingsData::safety_confirmations, false);
    r.add_sim(
        QStringLiteral("SIM-1"),
        script(offers_menu(QStringLiteral("Premier"), 12), {{QStringLiteral("*"), QStringLiteral("next")}},
               {{QStringLiteral("next"), {offers_menu(QStringLiteral("Second"), 12), {}}}}));
    r.show(QStringLiteral("SIM-1"));
    r.start(QStringLiteral("*100#"));
    QTRY_COMPARE_WITH_TIMEOUT(r.status(), QStringLiteral("awaiting"), 10000);
    auto* choices = test::child<QScrollArea>(r.panel.get(), QStringLiteral("choicesScroll"));
    QApplication::processEvents();
    QVERIFY(choices->verticalScrollBar()->maximum() > 0);
    QVERIFY(r.w().raw->verticalScrollBar()->maximum() > 0);
    choices->verticalScrollBar()->setValue(choices->verticalScrollBar()->maximum());
    r.w().raw->verticalScrollBar()->setValue(r.w().raw->verticalScrollBar()->maximum());

    r.panel->render();  // a data-change pass: the same reply stays scrolled
    QApplication::processEvents();
    QCOMPARE(choices->verticalScrollBar()->value(), choices->verticalScrollBar()->maximum());
    QCOMPARE(r.w().raw->verticalScrollBar()->value(), r.w().raw->verticalScrollBar()->maximum());

    r.button(QStringLiteral("12"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(r.ctx().session->steps().size(), 2, 10000);
    QTRY_VERIFY(r.settled());
    QApplication::processEvents();
    QVERIFY(r.w().raw->toPlainText().startsWith(QStringLiteral("Second")));
    QCOMPARE(choices->verticalScrollBar()->value(), 0);
    QCOMPARE(r.w().raw->verticalScrollBar()->value(), 0);
}

// The reply box is as high as a reply that fits, so it shows no scroll handle; a long one keeps the box at
// its largest and scrolls. Without a reply (cancelled) the box says so instead of standing empty and black.
void SessionPanelTest::reply_box_follows_its_text() {
    Rig r;
    r.add_sim(QStringLiteral("SIM-1"),
              script(QStringLiteral("Bienvenue\n1. Solde\n2. Offres"),
                     {{QStringLiteral("*"), QStringLiteral("long")}},
                     {{QStringLiteral("long"), {offers_menu(QStringLiteral("Liste"), 14), {}}}}));
    r.show(QStringLiteral("SIM-1"));
    r.start(QStringLiteral("*100#"));
    QTRY_COMPARE_WITH_TIMEOUT(r.status(), QStringLiteral("awaiting"), 10000);
    QApplication::processEvents();
    QPlainTextEdit* raw = r.w().raw;
    QCOMPARE(raw->verticalScrollBar()->maximum(), 0);
    QVERIFY(!raw->verticalScrollBar()->isVisible());
    const int short_height = raw->height();

    r.button(QStringLiteral("2"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(r.ctx().session->steps().size(), 2, 10000);
    QTRY_VERIFY(r.settled());
    // The box grows when its layout next runs, which a busy machine may hold back.
    QTRY_VERIFY(raw->height() > short_height);
    QVERIFY(raw->height() <= 160);
    QVERIFY(raw->verticalScrollBar()->maximum() > 0);

    r.w().cancel->click();
    QTRY_COMPARE_WITH_TIMEOUT(r.status(), QStringLiteral("cancelled"), 5000);
    QApplication::processEvents();
    QCOMPARE(raw->toPlainText(), QString());
    QCOMPARE(raw->verticalScrollBar()->maximum(), 0);
    const QStringList painted = test::painted_lines(raw->viewport());
    QVERIFY2(painted.join(u'\n').contains(t("session.raw.none")), qPrintable(painted.join(u'|')));
}

// A step whose reply is longer than the box takes one line, cut with "…" at the box's edge, the whole line
// in its tooltip: no sideways scroll bar eats the box's height.
void SessionPanelTest::steps_never_scroll_sideways() {
    Rig r;
    const QString reply = QStringLiteral(
        "Le transfert de 500 DA A ETE EFFECTUE VERS LE NUMERO 0770123456. Merci "
        "de votre confiance, votre solde restant est de 12 345 DA valable 30 jours.");
    r.add_sim(QStringLiteral("SIM-1"), script(reply));
    r.panel->resize(560, 900);
    r.show(QStringLiteral("SIM-1"));
    r.start(QStringLiteral("*100#"));
    QTRY_VERIFY_WITH_TIMEOUT(r.settled() && r.ctx().session && r.ctx().session->steps().size() == 1, 10000);
    QApplication::processEvents();
    QListWidget* steps = r.w().steps;
    QVERIFY(steps->isVisible());
    QVERIFY(!steps->horizontalScrollBar()->isVisible());
    QCOMPARE(steps->horizontalScrollBar()->maximum(), 0);
    QCOMPARE(steps->count(), 1);
    QVERIFY(steps->visualItemRect(steps->item(0)).right() < steps->viewport()->width());
    const QStringList painted = test::painted_lines(steps->viewport());
    QCOMPARE(painted.size(), 1);
    QVERIFY2(painted.first().endsWith(QChar(0x2026)), qPrintable(painted.first()));
    QVERIFY(steps->item(0)->toolTip().contains(QStringLiteral("0770123456. Merci")));
}

// In Arabic a code, an operator's reply and a price keep their own order inside the right-to-left lines of
// the screen: the steps, a choice's details, the favourite codes and what will be sent.
void SessionPanelTest::arabic_reading_order() {
    i18n::set_language(QStringLiteral("ar"));
    QApplication::setLayoutDirection(Qt::RightToLeft);
    {
        Rig r;
        r.settings.set(&app::SettingsData::favorite_codes, QStringList{QStringLiteral("*222#")});
        r.panel->reload_favorites();
        r.add_sim(
            QStringLiteral("SIM-1"),
            script(QStringLiteral(
                "Choisissez votre offre:\n1. Pass Mois 1500 DA - 20 Go - valable 30 jours\n0. Retour")));
        r.show(QStringLiteral("SIM-1"));
        // The example in the empty code field reads as it is dialled.
        const QString example = test::painted_lines(r.w().code).join(u'|');
        QVERIFY2(example.contains(test::painted_left_to_right(QStringLiteral("*123#"))), qPrintable(example));
        r.start(QStringLiteral("*100#"));
        QTRY_COMPARE_WITH_TIMEOUT(r.status(), QStringLiteral("awaiting"), 10000);
        QApplication::processEvents();

        const QString step = test::painted_lines(r.w().steps->viewport()).value(0);
        QVERIFY2(step.contains(test::painted_left_to_right(QStringLiteral("*100#"))), qPrintable(step));
        QVERIFY2(step.contains(QStringLiteral("Choisissez votre offre:")), qPrintable(step));

        const QStringList offer = test::painted_lines(r.button(QStringLiteral("1")));
        QCOMPARE(offer.size(), 2);
        const QString details = offer[1];
        const QString price = test::painted_left_to_right(QStringLiteral("1 500"));
        QVERIFY2(details.contains(QStringLiteral("20 Go")) && details.contains(QStringLiteral("30 jours")),
                 qPrintable(details));
        // Right to left: the price (with its unit beside it), the volume, the validity.
        QVERIFY2(details.indexOf(QStringLiteral("30 jours")) < details.indexOf(QStringLiteral("20 Go")) &&
                     details.indexOf(QStringLiteral("20 Go")) < details.indexOf(price),
                 qPrintable(details));
        QVERIFY2(details.indexOf(price) > details.lastIndexOf(QStringLiteral("•")), qPrintable(details));

        r.w().favorites->setCurrentIndex(1);
        QVERIFY2(test::painted_lines(r.w().favorites).join(u'|').contains(QStringLiteral("*222#")),
                 qPrintable(test::painted_lines(r.w().favorites).join(u'|')));

        QTest::keyClicks(r.w().input, QStringLiteral("*123#"));
        const QString preview = test::painted_lines(r.w().preview).value(0);
        QVERIFY2(preview.contains(test::painted_left_to_right(QStringLiteral("*123#"))), qPrintable(preview));
    }
    QApplication::setLayoutDirection(Qt::LeftToRight);
    i18n::set_language(QStringLiteral("fr"));
}

void SessionPanelTest::frame_follows_the_modem_list() {
    Rig r;
    QSignalSpy drawn(r.panel.get(), &SessionPanel::state_changed);
    QCOMPARE(r.w().stack->currentIndex(), 0);
    QVERIFY(!r.panel->current());
    QVERIFY(!r.panel->session_active());

    // Selected before its list arrives: a context, the placeholder, no redraw signal.
    r.add_sim(QStringLiteral("SIM-1"), script(QStringLiteral("Bienvenue\n1. Solde")));
    r.panel->select_modem(QStringLiteral("SIM-1"));
    QVERIFY(r.panel->current());
    QCOMPARE(r.w().stack->currentIndex(), 0);
    QCOMPARE(drawn.count(), 0);
    r.panel->set_modems(r.manager.infos());
    QCOMPARE(r.w().stack->currentIndex(), 1);
    QCOMPARE(drawn.count(), 1);

    r.start(QStringLiteral("  *100#  "));
    QVERIFY(r.panel->session_active());
    QTRY_COMPARE_WITH_TIMEOUT(r.status(), QStringLiteral("awaiting"), 10000);
    QCOMPARE(r.ctx().session->steps().first().sent, QStringLiteral("*100#"));
    // A list without the modem hides its page and keeps its dialogue; the next list brings it back.
    const auto session = r.ctx().session;
    r.panel->set_modems({});
    QCOMPARE(r.w().stack->currentIndex(), 0);
    r.panel->set_modems(r.manager.infos());
    QCOMPARE(r.w().stack->currentIndex(), 1);
    QCOMPARE(r.ctx().session, session);
    QVERIFY(r.panel->session_active());
    r.panel->select_modem(QString());
    QVERIFY(!r.panel->current());
    QVERIFY(!r.panel->session_active());
}

// The question names the modem's operator in parentheses: a demonstration modem is said in the phrase's
// own words (whatever the simulated name says), never as a second pair inside the first.
void SessionPanelTest::modem_phrase_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("phrase");
    QTest::newRow("demo fr") << "fr"
                             << "Djezzy (démo)"
                             << "au modem (Djezzy, démo) ?";
    QTest::newRow("demo ar") << "ar"
                             << "Mobilis (démo)"
                             << "إلى المودم (Mobilis، تجريبي)؟";
    QTest::newRow("plain name fr") << "fr"
                                   << "Ooredoo"
                                   << "au modem (Ooredoo, démo) ?";
}

void SessionPanelTest::modem_phrase() {
    QFETCH(QString, language);
    QFETCH(QString, op);
    QFETCH(QString, phrase);
    i18n::set_language(language);
    {
        Rig r;
        r.add_sim(QStringLiteral("SIM-1"), script(QStringLiteral("Bienvenue")), 0.02, op);
        r.show(QStringLiteral("SIM-1"));
        r.settings.set(&app::SettingsData::confirm_every_send, true);
        r.answers << false;
        r.start(QStringLiteral("*100#"));
        QCOMPARE(r.asked().size(), 1);
        QString text = r.asked().first().text;
        text.remove(QRegularExpression(QStringLiteral("[\\x{2066}-\\x{2069}]")));
        QVERIFY2(text.contains(phrase), qPrintable(text));
        QCOMPARE(text.count(u'('), 1);
    }
    i18n::set_language(QStringLiteral("fr"));
}

void SessionPanelTest::favourites_and_empty_code() {
    Rig r;
    QVERIFY(r.w().favorites->isHidden());
    QCOMPARE(r.w().favorites->count(), 1);
    r.settings.set(&app::SettingsData::favorite_codes,
                   QStringList{QStringLiteral("*100#"), QStringLiteral("*200#")});
    r.panel->reload_favorites();
    QVERIFY(!r.w().favorites->isHidden());
    auto device = r.add_sim(QStringLiteral("SIM-1"), script(QStringLiteral("Bienvenue\n1. Solde")));
    r.show(QStringLiteral("SIM-1"));

    // A code of spaces: the error line, no question even with every send confirmed, nothing started.
    r.settings.set(&app::SettingsData::confirm_every_send, true);
    r.start(QStringLiteral("   "));
    QCOMPARE(r.w().error->text(), t("session.err.empty_code"));
    QVERIFY(!r.w().error->isHidden());
    QVERIFY(r.asked().isEmpty());
    QVERIFY(!r.ctx().session);

    // A favourite only fills the field, and can be chosen again at once.
    r.w().favorites->activated(2);
    QCOMPARE(r.w().code->text(), QStringLiteral("*200#"));
    QCOMPARE(r.w().favorites->currentIndex(), 0);
    r.w().code->clear();
    r.w().favorites->activated(2);
    QCOMPARE(r.w().code->text(), QStringLiteral("*200#"));
    r.w().favorites->activated(0);
    QCOMPARE(r.w().code->text(), QStringLiteral("*200#"));
    QTest::qWait(100);
    QVERIFY(sent_to(*device).isEmpty());
    QVERIFY(!r.ctx().session);

    // Refusing the every-send question starts nothing.
    r.answers << false;
    r.w().start->click();
    QCOMPARE(r.asked().size(), 1);
    QVERIFY(r.asked().first().text.contains(QStringLiteral("« *200# »")));
    QVERIFY(!r.ctx().session);
}

void SessionPanelTest::no_raw_keys_data() {
    QTest::addColumn<QString>("lang");
    QTest::newRow("fr") << "fr";
    QTest::newRow("ar") << "ar";
}

void SessionPanelTest::no_raw_keys() {
    QFETCH(QString, lang);
    i18n::set_language(lang);
    Rig r;
    r.settings.set(&app::SettingsData::favorite_codes, QStringList{QStringLiteral("*100#")});
    r.panel->reload_favorites();
    r.add_sim(QStringLiteral("SIM-1"), script(QStringLiteral("Votre solde est de 100 DA.")));
    r.show(QStringLiteral("SIM-1"));
    r.start(QStringLiteral("*100#"));
    QTRY_COMPARE_WITH_TIMEOUT(r.status(), QStringLiteral("awaiting"), 10000);
    // Labels, buttons, placeholders, the favourites (with the list's own first item) and group titles.
    const QStringList texts = test::screen_texts(r.panel.get());
    QVERIFY(texts.contains(r.w().favorites->itemText(0)));
    VERIFY_NO_RAW_KEY(texts);
    i18n::set_language(QStringLiteral("fr"));
}

void SessionPanelTest::typed_answer_on_a_screen_read_as_final_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("warned");
    // One numbered line makes no menu: these screens are final, with no button, and the field sends.
    QTest::newRow("transfer confirmation")
        << "Confirmer le transfert de 500 DA vers 0555123456\n1 Confirmer" << true;
    QTest::newRow("arabic transfer confirmation") << "هل تريد تحويل 500 دج إلى 0555123456\n1 تأكيد" << true;
    QTest::newRow("credit with one offer line") << "Votre credit est: 0 Ar\n1 Mes offres" << false;
    QTest::newRow("one back line") << "Votre solde est 250 DA\n1 Retour" << false;
}

// A key typed on a screen read as final goes out only after the spend question when the screen confirms a
// spend, and then marks the dialogue as paid.
void SessionPanelTest::typed_answer_on_a_screen_read_as_final() {
    QFETCH(QString, reply);
    QFETCH(bool, warned);
    Rig r;
    auto device = r.add_sim(QStringLiteral("SIM-1"),
                            script(reply, {{QStringLiteral("*"), QStringLiteral("done")}},
                                   {{QStringLiteral("done"), {QStringLiteral("Merci."), {}}}}));
    r.show(QStringLiteral("SIM-1"));
    r.start(QStringLiteral("*610#"));
    QTRY_COMPARE_WITH_TIMEOUT(r.status(), QStringLiteral("awaiting"), 10000);
    QCOMPARE(r.ctx().session->current()->screen.kind, QStringLiteral("final"));
    QVERIFY(r.buttons().isEmpty());
    QVERIFY(r.w().input->isEnabled());

    // Refused: nothing is sent and the field keeps the key.
    r.answers << false;
    QTest::keyClicks(r.w().input, QStringLiteral("1"));
    QTest::keyClick(r.w().input, Qt::Key_Return);
    QCOMPARE(r.asked().size(), warned ? 1 : 0);
    if (warned) {
        QVERIFY(r.asked().first().warning);
        QCOMPARE(r.w().input->text(), QStringLiteral("1"));
        QCOMPARE(sent_to(*device), QStringList{QStringLiteral("*610#")});
        r.answers << true;
        QTest::keyClick(r.w().input, Qt::Key_Return);
        QCOMPARE(r.asked().size(), 2);
    }
    QTRY_COMPARE_WITH_TIMEOUT(r.ctx().session->steps().size(), 2, 10000);
    QTRY_VERIFY(r.settled());
    QCOMPARE(sent_to(*device), (QStringList{QStringLiteral("*610#"), QStringLiteral("1")}));
    const auto raw = r.history->raw_session(r.row().id);
    QVERIFY(raw);
    QCOMPARE(raw->value(QStringLiteral("spent")).integer().value_or(0) != 0, warned);
}

// A manual code holding the stored PIN: the question shows the number the clerk checks, the PIN masked.
void SessionPanelTest::manual_code_question_keeps_the_number() {
    Rig r;
    r.settings.set_pin(QStringLiteral("SIM-1"), QStringLiteral("1234"));
    r.settings.set(&app::SettingsData::confirm_every_send, true);
    r.add_sim(QStringLiteral("SIM-1"), script(QStringLiteral("Transfert en cours.")));
    r.show(QStringLiteral("SIM-1"));
    r.answers << true;
    r.start(QStringLiteral("*710*0555123456*500*1234#"));
    QCOMPARE(r.asked().size(), 1);
    QVERIFY2(r.asked().first().text.contains(QStringLiteral("*710*0555123456*500*\u2022\u2022\u2022\u2022#")),
             qPrintable(r.asked().first().text));
    QTRY_COMPARE_WITH_TIMEOUT(r.status(), QStringLiteral("awaiting"), 10000);
    QCOMPARE(r.row().initial_code, QStringLiteral("*710*0555123456*500*\u2022\u2022\u2022\u2022#"));
    QVERIFY(r.steps().first().contains(QStringLiteral("*710*0555123456*500*\u2022\u2022\u2022\u2022#")));
}

// The screen keeps the buttons of a reply for the next ones: through menus where the same buttons change
// places, looks and language, each shows its new choice as a new button would, and a click sends it.
void SessionPanelTest::kept_buttons_show_the_next_menu() {
    qApp->setStyleSheet(ui::theme::stylesheet());
    const auto restore = qScopeGuard([] {
        qApp->setStyleSheet(QString());
        QApplication::setLayoutDirection(Qt::LeftToRight);
        i18n::set_language(QStringLiteral("fr"));
    });
    const auto next = [](const char* state) {
        return Transitions{{QStringLiteral("*"), QString::fromLatin1(state)}};
    };
    Rig r;
    auto device = r.add_sim(
        QStringLiteral("SIM-1"),
        script(
            QStringLiteral("Menu\n1. Solde\n2. Offres\n3. Aide"), next("offers"),
            {{QStringLiteral("offers"),
              {QStringLiteral("Offres\n1. Aide en ligne\n2. Pass Mois 1500 DA - 20 Go\n"
                              "3. Pass Semaine 500 DA - 5 Go\n4. Autres offres\n0. Retour"),
               next("more")}},
             {QStringLiteral("more"),
              {QStringLiteral("Autres offres\n1. Pass Nuit 100 DA - 1 Go\n2. Pass Jour 200 DA - 2 Go\n"
                              "3. Assistance\n0. Accueil"),
               next("confirm")}},
             {QStringLiteral("confirm"), {QStringLiteral("Confirmer ?\n1. Oui\n2. Non"), Transitions{}}}}));
    r.show(QStringLiteral("SIM-1"));
    const auto answered = [&r](qsizetype steps) {
        return QTest::qWaitFor(
            [&] {
                return r.status() == QLatin1String("awaiting") && !r.ctx().busy &&
                       r.ctx().session->steps().size() == steps;
            },
            10000);
    };
    r.start(QStringLiteral("*100#"));
    QVERIFY(answered(1));
    QCOMPARE(describe(r.w().choices_layout), QStringLiteral("row[1*,2*,3*]"));
    check_shown_buttons(r, {});
    if (QTest::currentTestFailed())
        return;

    // The next menus in Arabic, right to left.
    i18n::set_language(QStringLiteral("ar"));
    QApplication::setLayoutDirection(Qt::RightToLeft);
    r.button(QStringLiteral("2"))->click();
    QVERIFY(answered(2));
    check_shown_buttons(r, {QStringLiteral("2"), QStringLiteral("3")});
    if (QTest::currentTestFailed())
        return;

    r.button(QStringLiteral("4"))->click();
    QVERIFY(answered(3));
    QCOMPARE(describe(r.w().choices_layout), QStringLiteral("btn:1|btn:2|btn:3|row[0]"));
    check_shown_buttons(r, {QStringLiteral("1"), QStringLiteral("2")});
    if (QTest::currentTestFailed())
        return;

    r.answers << true;
    r.button(QStringLiteral("1"))->click();
    QCOMPARE(r.asked().size(), 1);
    QVERIFY(answered(4));
    QCOMPARE(describe(r.w().choices_layout), QStringLiteral("row[1*,2*]"));
    check_shown_buttons(r, {QStringLiteral("1")});  // the confirmation of a purchase
    QCOMPARE(sent_to(*device), (QStringList{QStringLiteral("*100#"), QStringLiteral("2"), QStringLiteral("4"),
                                            QStringLiteral("1")}));
    QCOMPARE(r.row().amount_da, std::optional<qint64>(100));
}

QTEST_MAIN(SessionPanelTest)
#include "test_session_panel.moc"
