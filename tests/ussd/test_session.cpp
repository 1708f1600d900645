// The dialogue over a real SQLite history, a recording SIM book and scripted or HTTP modems.
#include "test_session.h"

#include "base/clock.h"
#include "base/log.h"
#include "fake_hilink.h"
#include "modem/hilink_device.h"
#include "modem/simulator.h"
#include "parser/safety.h"
#include "script_modem.h"
#include "storage/history.h"
#include "ussd/session.h"

#include <QTimeZone>
#include <QtTest>
#include <thread>

using namespace parlune;
using namespace parlune::ussd;
using parlune::test::FakeTime;
using parlune::test::ScriptModem;
using parlune::test::sms;

namespace {

// The mask has four signs whatever the length of the secret: the two-digit 99 of the balance test
// is shown the same way as 1234, so the mask does not tell how long the PIN is.
const QString kMask = QStringLiteral("\u2022\u2022\u2022\u2022");

// Whether `text` shows `pin` as a number of its own: read with every digit in ASCII, no digit beside it,
// and no decimal, date or time mark between it and a digit.
bool shows_pin(const QString& text, const QString& pin) {
    // Works on code points, so a character outside the basic plane is kept whole. A decimal digit
    // of any script becomes its ASCII form: ١٢٣٤ is searched as 1234, while letters and signs are
    // copied as they are.
    QString folded;
    for (char32_t c : text.toUcs4()) {
        const int d = QChar::category(c) == QChar::Number_DecimalDigit ? QChar::digitValue(c) : -1;
        folded += d >= 0 ? QString(QChar(u'0' + d)) : QString::fromUcs4(&c, 1);
    }
    // The last two are the Arabic decimal and thousands separators. A mark counts only with a
    // digit on its far side, which is what tells a decimal point from the full stop of a sentence.
    static const QString mark = QStringLiteral("[.,:/\\-\\x{066B}\\x{066C}]");
    // For the PIN 1234: "1234.50" is no match, as the point is followed by 5; "1234." is one, as
    // nothing follows the point; "51234" is none because of the 5. In "500*1234#" the star is no
    // mark, so the PIN is found there.
    const QRegularExpression lone(QStringLiteral("(?<![0-9])(?<![0-9]%1)%2(?![0-9])(?!%1[0-9])")
                                      .arg(mark, QRegularExpression::escape(pin)));
    return folded.contains(lone);
}

// Records what a dialogue hands to the SIM book and stores outcomes as the book would.
class RecordingBook : public SimBookApi {
public:
    struct Resolve {
        qint64 id;
        QString outcome, reason, resolved_by;
        std::optional<QString> sms_after;
    };
    struct Read {
        QString device_id;
        qint64 actual;
        QString source, detail;
    };

    explicit RecordingBook(std::shared_ptr<storage::HistoryStore> history) : history_(std::move(history)) {}

    // The call is recorded first and then stored in the real history, so a test can compare what
    // the dialogue handed over with what the row holds. The store is called after m_ is freed, and
    // a store that throws still leaves the call in resolves_.
    void resolve(qint64 session_id, const vantro::Outcome& outcome, const QString& resolved_by,
                 const std::optional<QString>& sms_after) override {
        {
            std::lock_guard l(m_);
            resolves_.append(
                {session_id, vantro::status_text(outcome.status), outcome.reason, resolved_by, sms_after});
        }
        history_->set_outcome(session_id, outcome, storage::OutcomeExtra{resolved_by, sms_after});
    }
    BalanceCheck balance_read(const QString& device_id, qint64 actual, const QString& source,
                              const QString& detail) override {
        std::lock_guard l(m_);
        reads_.append({device_id, actual, source, detail});
        return {};
    }
    // Three answers are possible: a card type, an empty string for a SIM that has a record without
    // a type, and nullopt for a device that was never given to set_card.
    std::optional<QString> sim_card_type(const QString& device_id) override {
        std::lock_guard l(m_);
        for (const auto& [id, card] : cards_)
            if (id == device_id)
                return card;
        return std::nullopt;
    }
    void sim_ensure(const QString& device_id, const QString& operator_name) override {
        std::lock_guard l(m_);
        ensured_ << device_id + u'|' + operator_name;
    }
    void sms_used(const QString& device_id, const QString& index, const QString& date) override {
        std::lock_guard l(m_);
        // Recorded with how many outcomes were stored before it.
        used_ << QStringLiteral("%1|%2|%3|%4").arg(device_id, index, date).arg(resolves_.size());
    }
    QStringList used() {
        std::lock_guard l(m_);
        return used_;
    }

    // Adds a pair without looking for an earlier one. sim_card_type returns the first match, so a
    // second call for the same device would change nothing.
    void set_card(const QString& id, const QString& card) {
        std::lock_guard l(m_);
        cards_.append({id, card});
    }
    // This and the other getters return copies, so a test can walk through the list while a worker
    // thread may still be adding to it.
    QList<Resolve> resolves() {
        std::lock_guard l(m_);
        return resolves_;
    }
    QList<Read> reads() {
        std::lock_guard l(m_);
        return reads_;
    }
    QStringList ensured() {
        std::lock_guard l(m_);
        return ensured_;
    }

private:
    std::shared_ptr<storage::HistoryStore> history_;
    // Guards the lists and cards below, which a dialogue on a worker thread and the test's own
    // thread both reach. The history pointer is set once in the constructor and is not covered by
    // it.
    std::mutex m_;
    QList<Resolve> resolves_;
    QList<Read> reads_;
    QStringList ensured_;
    QStringList used_;
    QList<QPair<QString, QString>> cards_;
};

// One dialogue with the objects it works on. The pointers are shared with the session, so a test
// changes the script or reads a counter here and the running dialogue sees it.
struct Rig {
    std::shared_ptr<ScriptModem> modem;
    std::shared_ptr<RecordingBook> book;
    std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();
    std::shared_ptr<UssdSession> session;
};

// Builds a dialogue that has not started. The history is passed in, not created here, so several
// rigs of one test write their rows into the same database; a test that counts sessions must count
// those of its earlier rigs too.
Rig rig(const std::shared_ptr<storage::HistoryStore>& history,
        const QString& network = QStringLiteral("Djezzy"), std::optional<SessionMeta> meta = std::nullopt,
        const QStringList& secrets = {}, SessionTimings timings = {}) {
    Rig r;
    r.modem = std::make_shared<ScriptModem>(network);
    r.book = std::make_shared<RecordingBook>(history);
    // The timings go in as a function with its own copy, since the session may call it long after
    // this function has returned.
    r.session = std::make_shared<UssdSession>(
        r.modem, [timings] { return timings; }, history, secrets, meta, r.book);
    // Must be set before the first start: with it, waiting for a reply costs no real time, and the
    // elapsed time of a step can be compared with an exact value.
    r.session->set_wait_clock(test::fake_clock(r.time));
    return r;
}

QString session_error(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const SessionError& e) {
        return e.code();
    }
    return QStringLiteral("<none>");
}

// A missing id or row gives a default row, so the comparison in the test fails with a readable
// message instead of reading an empty optional.
storage::SessionRow row(storage::HistoryStore& h, const std::optional<qint64>& id) {
    const auto r = id ? h.get_session(*id) : std::nullopt;
    return r.value_or(storage::SessionRow{});
}

// Reads a column by its database name, for values the tests want to see as stored. A missing row
// and a NULL both give an invalid QVariant, an integer comes back as qint64, and what remains is
// taken as text. The difference matters for amount_da, where NULL means no amount and not 0.
QVariant column(storage::HistoryStore& h, qint64 id, const char* name) {
    const auto r = h.raw_session(id);
    if (!r)
        return {};
    const auto& v = r->value(QString::fromLatin1(name));
    if (v.is_null())
        return {};
    if (v.is_integer())
        return QVariant::fromValue(*v.integer());
    return *v.text();
}

// A top-up known as such from the start, unlike a manual dialogue that becomes paid later. The
// number and the 500 DA are repeated in the SMS texts of the tests below; changing them here would
// turn those confirmations into ones for another top-up.
SessionMeta transfer(const QString& op, std::optional<qint64> amount = 500) {
    SessionMeta m;
    m.kind = QStringLiteral("transfer");
    m.method = QStringLiteral("flexy");
    m.operator_name = op;
    m.number = QStringLiteral("0661234567");
    m.amount = amount;
    return m;
}

// Polls in real time, since FakeTime moves only the session's clock. 500 tries with 10 ms between
// them give about 5 s, and one last check follows. Returns as soon as the condition holds, so a
// passing test rarely waits long.
bool wait_until(const std::function<bool()>& cond) {
    for (int i = 0; i < 500; ++i) {
        if (cond())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return cond();
}

}  // namespace

// Runs before each test function and before each row of a data-driven one. The database is named
// after the function alone, so the rows of one data table share a file and find the sessions of
// earlier rows in it. Such tests therefore look up their own session by _history_id. APPDATA
// points to the same temporary directory, which keeps anything looked up through it away from the
// user's data.
void SessionTest::init() {
    QVERIFY(dir_.isValid());
    qputenv("APPDATA", dir_.path().toUtf8());
    history_ =
        std::make_shared<storage::HistoryStore>(dir_.filePath(QStringLiteral("history_%1.db"))
                                                    .arg(QString::fromLatin1(QTest::currentTestFunction())));
}

// Closed explicitly, because rigs and books hold the store too and dropping this pointer alone
// need not end it. The storage failure test has already closed it by then, so closing twice has to
// work.
void SessionTest::cleanup() {
    history_->close();
    history_.reset();
}

// Fixes what a dialogue is when the caller says nothing about it: a manual one with no amount,
// which does not spend. The later tests rely on this when they pass no meta and expect no outcome.
void SessionTest::meta_defaults() {
    const SessionMeta m;
    QCOMPARE(m.kind, QStringLiteral("manual"));
    QVERIFY(m.method.isEmpty() && !m.operator_name && m.number.isEmpty() && !m.amount && !m.spends());
    for (const char* kind : {"transfer", "offer_direct", "offer_menu", "balance", "manual"}) {
        SessionMeta k;
        k.kind = QString::fromLatin1(kind);
        // A transfer and a direct offer pay with their first code. An offer reached through a menu
        // does not: there the payment comes with a later answer, which the caller marks as paid.
        QCOMPARE(k.spends(), k.kind == "transfer" || k.kind == "offer_direct");
    }
    // The operator comes from the modem's network name when none is given.
    Rig r = rig(history_, QStringLiteral("ALG Mobilis"));
    QCOMPARE(r.session->meta().operator_name, std::optional<QString>(QStringLiteral("Mobilis")));
    Rig unknown = rig(history_, QStringLiteral("Orange"));
    QVERIFY(!unknown.session->meta().operator_name);
    QCOMPARE(state_text(SessionState::AWAITING_USER), QStringLiteral("awaiting_user"));
}

// Each refusal has to come before anything reaches the modem or the history. The counters and the
// empty session list in the middle check that, as a refused start that left a row or a claim
// behind would disturb the next dialogue.
void SessionTest::refusals() {
    Rig r = rig(history_);
    auto& s = *r.session;
    QCOMPARE(session_error([&] { s.start(QStringLiteral("  \t")); }), ERR_EMPTY_CODE);
    QCOMPARE(session_error([&] { s.send(QStringLiteral("1")); }), ERR_NOT_AWAITING_USER);
    // Nothing is open here either, yet the empty input is what is reported: the text is checked
    // before the state.
    QCOMPARE(session_error([&] { s.send(QStringLiteral("  ")); }), ERR_EMPTY_INPUT);

    // Blocked is told before the claim is tried, even when the modem is also busy.
    QVERIFY(r.modem->try_begin_session());
    r.modem->set_blocked_reason(QStringLiteral("fleet limit"));
    QCOMPARE(session_error([&] { s.start(QStringLiteral("*100#")); }), ERR_MODEM_BLOCKED);
    // The optional now holds an empty string, not nothing. The start gets past the blocked check
    // and fails on the claim instead, so an empty reason counts as not blocked.
    r.modem->set_blocked_reason(QString());
    QCOMPARE(session_error([&] { s.start(QStringLiteral("*100#")); }), ERR_MODEM_BUSY);
    QVERIFY(r.modem->session_active());  // still the other holder's
    r.modem->end_session();
    QCOMPARE(s.state(), SessionState::IDLE);
    QCOMPARE(r.modem->count_sent(), 0);
    QVERIFY(history_->list_sessions().isEmpty());

    // The same object can still start after the refusals above, which shows that they left it idle
    // and usable.
    r.modem->reads = {ScriptModem::text(QStringLiteral("1. Solde\n2. Offres"))};
    s.start(QStringLiteral("*100#"));
    QCOMPARE(s.state(), SessionState::AWAITING_USER);
    QCOMPARE(session_error([&] { s.start(QStringLiteral("*100#")); }), ERR_SESSION_OPEN);
    s.close();
    QCOMPARE(session_error([&] { s.send(QStringLiteral("1")); }), ERR_NOT_AWAITING_USER);
    QCOMPARE(r.modem->count_sent(), 1);
}

// Follows one dialogue through three exchanges and a close. Two kinds of secret take part: 1234 is
// known from the start, and 4321 is marked as secret only when it is typed. Neither may show in a
// step or a stored row, while the modem must receive both unchanged.
void SessionTest::dialogue_masks_secrets() {
    base::set_root_level(base::LogLevel::Debug);
    base::LogCapture logs;
    Rig r = rig(history_, QStringLiteral("Djezzy"), std::nullopt, {QString(), QStringLiteral("1234")});
    auto& s = *r.session;
    r.modem->reads = {ScriptModem::text(QStringLiteral("1. Solde\n2. Code 1234 actif"))};

    // The spaces around the code are dropped before sending: the modem gets "*555*1234#", as the
    // list of sent texts shows further down.
    const Step first = s.start(QStringLiteral(" *555*1234# "));
    QCOMPARE(first.index, 0);
    QCOMPARE(first.sent, QStringLiteral("*555*") + kMask + u'#');
    QCOMPARE(first.received, QStringLiteral("1. Solde\n2. Code ") + kMask + QStringLiteral(" actif"));
    QCOMPARE(first.screen.kind, QStringLiteral("menu"));
    QVERIFY(!first.screen.raw.contains(QStringLiteral("1234")));
    QCOMPARE(first.source, QStringLiteral("ussd"));
    QVERIFY(first.note.isEmpty() && first.ack.isEmpty() && !first.sms_date);
    QCOMPARE(s.state(), SessionState::AWAITING_USER);
    QVERIFY(s.is_open());
    QVERIFY(r.modem->session_active());
    QCOMPARE(r.modem->count_releases(), 1);  // the stale session closed before the send

    r.modem->reads = {ScriptModem::text(QStringLiteral("Entrez votre code PIN :"))};
    const Step second = s.send(QStringLiteral("1"));
    QCOMPARE(second.index, 1);
    QCOMPARE(second.screen.kind, QStringLiteral("input"));

    r.modem->reads = {ScriptModem::text(QStringLiteral("Code 4321 accepte. Solde 100 DA"))};
    // The second argument marks this answer as secret. 4321 is not among the rig's secrets, yet
    // the operator's reply that echoes it is masked as well, so the session has to remember it for
    // the text that comes back.
    const Step third = s.send(QStringLiteral(" 4321 "), true);
    QCOMPARE(third.sent, kMask);
    QCOMPARE(third.received, QStringLiteral("Code ") + kMask + QStringLiteral(" accepte. Solde 100 DA"));

    // The modem receives every real text once.
    QCOMPARE(r.modem->sent,
             (QStringList{QStringLiteral("*555*1234#"), QStringLiteral("1"), QStringLiteral("4321")}));

    s.close();
    QCOMPARE(s.state(), SessionState::CLOSED);
    QVERIFY(!r.modem->session_active());
    // One release comes from the start and one from the close. The two answers in between add
    // none, because a release there would end the operator's menu.
    QCOMPARE(r.modem->count_releases(), 2);

    const auto id = s._history_id();
    QVERIFY(id);
    const auto session_row = row(*history_, id);
    QCOMPARE(session_row.status, QStringLiteral("closed"));
    QCOMPARE(session_row.initial_code, QStringLiteral("*555*") + kMask + u'#');
    QCOMPARE(session_row.modem_id, QStringLiteral("SN-1"));
    QCOMPARE(session_row.operator_name, QStringLiteral("Djezzy"));
    const auto steps = history_->list_steps(*id);
    QCOMPARE(steps.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(steps[i].idx, i);
        QVERIFY(!steps[i].sent.contains(QStringLiteral("1234")) &&
                !steps[i].sent.contains(QStringLiteral("4321")));
        QVERIFY(!steps[i].received.contains(QStringLiteral("1234")));
        QVERIFY(!steps[i].received.contains(QStringLiteral("4321")));
    }
    QCOMPARE(steps[2].sent, kMask);
    for (const QString& line : logs.messages())
        QVERIFY2(!line.contains(QStringLiteral("1234")), qPrintable(line));

    // A second close changes nothing.
    const auto ended = session_row.ended_at;
    // The status differs from the first close on purpose: if the second one did any work, the row
    // would change from closed to interrupted or get a new end time.
    s.close(STATUS_INTERRUPTED);
    QCOMPARE(r.modem->count_releases(), 2);
    QCOMPARE(row(*history_, id).status, QStringLiteral("closed"));
    QCOMPARE(row(*history_, id).ended_at, ended);

    const SessionSnapshot snap = s.snapshot();
    QCOMPARE(snap.steps.size(), 3);
    QCOMPARE(snap.current()->index, 2);
    QVERIFY(!snap.is_open());
    QVERIFY(!s.outcome());  // a free dialogue that paid nothing is no top-up
    base::set_root_level(base::LogLevel::Info);
}

// When the caller gives a display form, it goes to the step and the history row as it stands,
// while the modem still receives the real code. The display form cannot be sent by mistake: the
// list of sent texts holds the one with the PIN.
void SessionTest::display_form_used_unchanged() {
    Rig r = rig(history_, QStringLiteral("Ooredoo"), std::nullopt, {QStringLiteral("1234")});
    r.modem->reads = {ScriptModem::text(QStringLiteral("Merci"))};
    const Step st = r.session->start(QStringLiteral("*200*1234#"), QStringLiteral("*200*PIN#"));
    QCOMPARE(st.sent, QStringLiteral("*200*PIN#"));
    QCOMPARE(row(*history_, r.session->_history_id()).initial_code, QStringLiteral("*200*PIN#"));
    QCOMPARE(r.modem->sent, QStringList{QStringLiteral("*200*1234#")});
    // Without secrets the display form is the code.
    Rig plain = rig(history_);
    plain.modem->reads = {ScriptModem::text(QStringLiteral("Merci"))};
    QCOMPARE(plain.session->start(QStringLiteral("*100#")).sent, QStringLiteral("*100#"));
    QCOMPARE(plain.session->_mask(QStringLiteral("a 1234")), QStringLiteral("a 1234"));
    // Each lone occurrence is masked, not just the first one.
    QCOMPARE(r.session->_mask(QStringLiteral("1234 et 1234")), kMask + QStringLiteral(" et ") + kMask);
    // The PIN's digits twice in a row make another number.
    QCOMPARE(r.session->_mask(QStringLiteral("12341234")), QStringLiteral("12341234"));
}

// Each row gives a PIN, the way the reply arrives, and what may be seen of it. A row with "="
// checks that a text merely holding the PIN's digits is left alone; the others check that the PIN
// on its own is masked. The two kinds are needed together, since masking everything or nothing
// would pass one of them.
void SessionTest::received_text_masks_only_the_lone_pin_data() {
    QTest::addColumn<QString>("pin");
    QTest::addColumn<QString>("source");  // "ussd", or "sms": an acknowledgement then the SMS answer
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("shown");  // "=": the reply as received
    // 0555123456 holds 1234 with a 5 on each side. Masking it would hide from the clerk the number
    // that is about to receive the money.
    QTest::newRow("number holding the PIN")
        << "1234"
        << "ussd"
        << "Confirmer le transfert de 777 DA vers 0555123456 ?\n1. Oui\n2. Non"
        << "=";
    QTest::newRow("amount holding the PIN") << "0000"
                                            << "ussd"
                                            << "Montant 10000 DA"
                                            << "=";
    QTest::newRow("reference holding the PIN") << "4321"
                                               << "ussd"
                                               << "Transfert effectue. Ref. 98765432101"
                                               << "=";
    // ٩ is the digit 9, so the text shows the number 91234. A check for ASCII digits alone would
    // take the 9 for a letter and mask the rest.
    QTest::newRow("arabic-indic digit before") << "1234"
                                               << "ussd"
                                               << "الرقم ٩1234 صحيح"
                                               << "=";
    QTest::newRow("arabic-indic digit after") << "1234"
                                              << "ussd"
                                              << "الرقم 1234٩ صحيح"
                                              << "=";
    QTest::newRow("sms naming the number") << "1234"
                                           << "sms"
                                           << "Vous avez transfere 500 DA au 0661234567. Ref 51234"
                                           << "=";
    QTest::newRow("lone pin") << "1234"
                              << "ussd"
                              << "Votre code 1234 est incorrect"
                              << "Votre code \u2022\u2022\u2022\u2022 est incorrect";
    // Letters and brackets do not make a number longer, so both places are masked; the full stop
    // at the end has no digit after it and does not count as a decimal point.
    QTest::newRow("lone pin beside letters and signs")
        << "1234"
        << "ussd"
        << "PIN1234 refuse (1234)."
        << "PIN\u2022\u2022\u2022\u2022 refuse (\u2022\u2022\u2022\u2022).";
    QTest::newRow("lone pin is the whole reply") << "1234"
                                                 << "ussd"
                                                 << "1234"
                                                 << "\u2022\u2022\u2022\u2022";
    QTest::newRow("lone pin beside a number") << "1234"
                                              << "ussd"
                                              << "Code 1234 pour le 0555123456"
                                              << "Code \u2022\u2022\u2022\u2022 pour le 0555123456";
    // A decimal, date or time mark joins the PIN's digits to a number: the balance is shown as written.
    QTest::newRow("balance with a decimal point") << "1234"
                                                  << "ussd"
                                                  << "Votre solde est de 1234.50 DA"
                                                  << "=";
    // The comma followed by 00 makes 1500,00 a single amount. Without that rule a clerk whose PIN
    // is 1500 would see a masked balance.
    QTest::newRow("balance with a decimal comma") << "1500"
                                                  << "ussd"
                                                  << "Solde: 1500,00 DA"
                                                  << "=";
    // Here the mark stands before the PIN's digits: 2026 follows "2/", a digit and a date mark, so
    // the year is part of the date.
    QTest::newRow("date holding the pin") << "2026"
                                          << "sms"
                                          << "Votre pass expire le 17/12/2026 a 14:57"
                                          << "=";
    // 1457 is followed by a colon and a 3, so it belongs to the duration 1457:30.
    QTest::newRow("time holding the pin") << "1457"
                                          << "ussd"
                                          << "Appel de 1457:30 min"
                                          << "=";
    QTest::newRow("pin ending a sentence") << "1234"
                                           << "ussd"
                                           << "Votre code est 1234."
                                           << "Votre code est \u2022\u2022\u2022\u2022.";
    // The PIN echoed in another script is the PIN.
    QTest::newRow("pin echoed in arabic-indic digits") << "1234"
                                                       << "ussd"
                                                       << "رمزك ١٢٣٤ خاطئ"
                                                       << "رمزك \u2022\u2022\u2022\u2022 خاطئ";
    // These digits come from the Persian and Urdu set, whose code points differ from those of the
    // row above. Both sets must be read as 1234.
    QTest::newRow("pin echoed in eastern arabic-indic digits") << "1234"
                                                               << "sms"
                                                               << "الرمز ۱۲۳۴ غير صحيح"
                                                               << "الرمز \u2022\u2022\u2022\u2022 غير صحيح";
    QTest::newRow("lone pin in an sms") << "1234"
                                        << "sms"
                                        << "Votre code 1234 est valide"
                                        << "Votre code \u2022\u2022\u2022\u2022 est valide";
}

// In received text the PIN is masked only where it stands as a run of digits of its own: a number, an
// amount or a reference that holds its digits reaches the clerk, the history, the export and the log as
// the operator wrote it. What is sent stays masked.
void SessionTest::received_text_masks_only_the_lone_pin() {
    QFETCH(QString, pin);
    QFETCH(QString, source);
    QFETCH(QString, reply);
    QFETCH(QString, shown);
    if (shown == QLatin1String("="))
        shown = reply;
    // The wall clock stands at 10:00:00, so the message dated 10:00:02 is later than the start of
    // the dialogue and can be its answer.
    base::ScopedWallClock wall([] { return QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0)); });
    base::set_root_level(base::LogLevel::Debug);
    base::LogCapture logs;
    const bool by_sms = source == QLatin1String("sms");
    // The network name decides whether SMS are read while waiting: they are for Mobilis and not
    // for Djezzy. An SMS row would never see its message under the other name.
    Rig r = rig(history_, by_sms ? QStringLiteral("Mobilis") : QStringLiteral("Djezzy"), std::nullopt, {pin});
    if (by_sms) {
        r.modem->reads = {ScriptModem::text(QStringLiteral("Votre demande est en cours"))};
        // The acknowledgement comes with the first read and the message only with the third, so
        // the dialogue has to keep waiting after a text that is not yet the answer.
        r.modem->inbox_after_reads = {{}, {}, {sms("4", "2024-05-01 10:00:02", reply)}};
    } else {
        r.modem->reads = {ScriptModem::text(reply)};
    }
    const Step st = r.session->start(QStringLiteral("*610*") + pin + u'#');
    // Put back before the first check, because a failing QCOMPARE leaves the function at once and
    // the level applies to the whole program.
    base::set_root_level(base::LogLevel::Info);
    QCOMPARE(st.source, source);

    // On the screen: the reply box, the analysed screen (whose text the risk question quotes).
    QCOMPARE(st.received, shown);
    QCOMPARE(st.screen.raw, shown);
    QCOMPARE(r.session->current()->received, shown);
    // What was sent stays masked.
    QCOMPARE(st.sent, QStringLiteral("*610*") + kMask + u'#');

    // Stored, and exported.
    const qint64 id = *r.session->_history_id();
    const auto steps = history_->list_steps(id);
    QCOMPARE(steps.size(), 1);
    QCOMPARE(steps[0].received, shown);
    QCOMPARE(steps[0].sent, QStringLiteral("*610*") + kMask + u'#');
    const QString csv = dir_.filePath(QStringLiteral("export.csv"));
    // At least one and not exactly one: the rows of this table share a database, so the export
    // also holds the sessions of the rows before.
    QVERIFY(history_->export_csv(csv) >= 1);
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString exported = QString::fromUtf8(file.readAll());
    // A reply of several lines is looked up line by line, so the check does not depend on how the
    // export writes a line break inside a field.
    for (const QString& line : shown.split(u'\n'))
        QVERIFY2(exported.contains(line), qPrintable(exported));

    // Logged: the sent code masked, the PIN never as a number of its own.
    QVERIFY(logs.messages().join(u'\n').contains(QStringLiteral("*610*") + kMask + u'#'));
    for (const QString& line : logs.messages())
        QVERIFY2(!shows_pin(line, pin), qPrintable(line));
    // The export also holds the earlier rows with their own PINs, so this looks only for the PIN
    // of the current row.
    QVERIFY(!shows_pin(exported, pin));
    r.session->close();
}

// Each row gives a first code and an answer, with what may be shown of each. The PIN is 1234
// throughout, so the rows differ only in where its digits stand.
void SessionTest::sent_text_masks_the_pin_standing_alone_data() {
    QTest::addColumn<QString>("code");   // typed by the clerk
    QTest::addColumn<QString>("shown");  // "=": the code as typed
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("answer_shown");
    // The number and the amount the clerk checks stay whole; the PIN standing alone is masked.
    QTest::newRow("transfer holding the pin in the number") << "*710*0555123456*500*1234#"
                                                            << "*710*0555123456*500*\u2022\u2022\u2022\u2022#"
                                                            << "0555123456"
                                                            << "0555123456";
    // 12345 begins with the PIN's digits but goes on with a 5, so the amount stays whole. The last
    // part stands between a star and a hash, neither of which joins numbers, and is masked.
    QTest::newRow("amount holding the pin") << "*710*0661000000*12345*1234#"
                                            << "*710*0661000000*12345*\u2022\u2022\u2022\u2022#"
                                            << "12345"
                                            << "12345";
    QTest::newRow("balance code") << "*200*1234#"
                                  << "*200*\u2022\u2022\u2022\u2022#"
                                  << "1234"
                                  << "\u2022\u2022\u2022\u2022";
    // The known secret is 1234 in ASCII, and the clerk types it in other digits. It is masked all
    // the same, while the modem still gets the characters that were typed.
    QTest::newRow("pin typed in arabic-indic digits") << "*200*١٢٣٤#"
                                                      << "*200*\u2022\u2022\u2022\u2022#"
                                                      << "١٢٣٤"
                                                      << "\u2022\u2022\u2022\u2022";
    QTest::newRow("no pin") << "*100#"
                            << "="
                            << "1"
                            << "1";
}

// What the clerk types is shown, stored and logged with the PIN masked where it stands as a number of its
// own: a number or an amount that holds its digits is what the clerk must read before confirming.
void SessionTest::sent_text_masks_the_pin_standing_alone() {
    QFETCH(QString, code);
    QFETCH(QString, shown);
    QFETCH(QString, answer);
    QFETCH(QString, answer_shown);
    if (shown == QLatin1String("="))
        shown = code;
    base::set_root_level(base::LogLevel::Debug);
    base::LogCapture logs;
    Rig r = rig(history_, QStringLiteral("Djezzy"), std::nullopt, {QStringLiteral("1234")});
    // The reply holds no digit, so a PIN found in the log could only come from what was sent.
    r.modem->reads = {ScriptModem::text(QStringLiteral("Entrez le numero :"))};
    const Step first = r.session->start(code);
    r.modem->reads = {ScriptModem::text(QStringLiteral("Merci"))};
    const Step second = r.session->send(answer);
    base::set_root_level(base::LogLevel::Info);

    QCOMPARE(first.sent, shown);
    QCOMPARE(second.sent, answer_shown);
    // Masking works on a copy for display: the code and the answer reach the modem as they were
    // typed, PIN included.
    QCOMPARE(r.modem->sent, (QStringList{code, answer}));
    const qint64 id = *r.session->_history_id();
    QCOMPARE(row(*history_, id).initial_code, shown);
    const auto steps = history_->list_steps(id);
    QCOMPARE(steps.size(), 2);
    QCOMPARE(steps[0].sent, shown);
    QCOMPARE(steps[1].sent, answer_shown);
    // Without this check the one after it would also pass if nothing were logged at all. The shown
    // form has to be there, and the bare PIN must not.
    QVERIFY(logs.messages().join(u'\n').contains(shown));
    for (const QString& line : logs.messages())
        QVERIFY2(!shows_pin(line, QStringLiteral("1234")), qPrintable(line));
    r.session->close();
}

// The columns give what the analysis must find for the first choice and its menu. An invalid price
// means that the choice itself names no amount, even if the question above it does.
void SessionTest::analysis_reads_the_reply_as_received_data() {
    QTest::addColumn<QString>("pin");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QVariant>("price");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("header");
    // The PIN inside a price: the price is shown as written.
    QTest::newRow("priced offer") << QStringLiteral("0000")
                                  << QStringLiteral("Offres\n1. Pass Max 10000 DA\n2. Retour")
                                  << QVariant(10000) << QStringLiteral("priced_offer")
                                  << QStringLiteral("Pass Max 10000 DA") << QStringLiteral("Offres");
    QTest::newRow("amount only in the question")
        << QStringLiteral("0000") << QStringLiteral("Achat du Pass Max a 10000 DA\n1. Oui\n2. Non")
        << QVariant() << QStringLiteral("confirm_screen") << QStringLiteral("Oui")
        << QStringLiteral("Achat du Pass Max a 10000 DA");
    // The PIN standing alone as the price: masked where shown, while the price still counts.
    QTest::newRow("priced offer, the PIN as its price")
        << QStringLiteral("1000") << QStringLiteral("Offres\n1. Pass Max 1000 DA\n2. Retour")
        << QVariant(1000) << QStringLiteral("priced_offer") << QStringLiteral("Pass Max ") + kMask + " DA"
        << QStringLiteral("Offres");
    // The PIN and the amount are both 1000. The header is shown masked, yet the choice must still
    // be rated as a confirmation that spends money; masking before the analysis could lose the
    // amount that makes the question one about a payment.
    QTest::newRow("the PIN as the amount of the question")
        << QStringLiteral("1000") << QStringLiteral("Achat du Pass Max a 1000 DA\n1. Oui\n2. Non")
        << QVariant() << QStringLiteral("confirm_screen") << QStringLiteral("Oui")
        << QStringLiteral("Achat du Pass Max a ") + kMask + " DA";
}

// Keys, prices and the spend rating come from the reply as received; only what is shown, stored or
// logged is masked, and there only the PIN standing alone.
void SessionTest::analysis_reads_the_reply_as_received() {
    QFETCH(QString, pin);
    QFETCH(QString, reply);
    QFETCH(QVariant, price);
    QFETCH(QString, reason);
    QFETCH(QString, label);
    QFETCH(QString, header);
    base::set_root_level(base::LogLevel::Debug);
    base::LogCapture logs;
    Rig r = rig(history_, QStringLiteral("Djezzy"), std::nullopt, {pin});
    r.modem->reads = {ScriptModem::text(reply)};
    const Step st = r.session->start(QStringLiteral("*720#"));
    base::set_root_level(base::LogLevel::Info);

    QCOMPARE(st.screen.kind, QStringLiteral("menu"));
    QCOMPARE(st.screen.choices.size(), 2);
    const parser::Choice choice = st.screen.choices.first();
    QCOMPARE(choice.key, QStringLiteral("1"));
    // An invalid QVariant stands for no price, which is not the same as a price of 0. In the row
    // where the PIN is the price, the label is masked while this value remains 1000.
    QCOMPARE(choice.price_da, price.isValid() ? std::optional<qint64>(price.toLongLong()) : std::nullopt);
    QCOMPARE(choice.label, label);
    QCOMPARE(st.screen.header, header);
    const parser::Risk risk = parser::assess_choice(st.screen, choice);
    QCOMPARE(risk.level, parser::HIGH);
    QCOMPARE(risk.reason, reason);
    if (reason == QLatin1String("confirm_screen"))  // a typed key on a spend-worded menu
        QCOMPARE(parser::assess_text(&st.screen, QStringLiteral("1")), risk);
    // The screen kept by the session must rate the same as the one returned by start, since the
    // interface may ask about either.
    QCOMPARE(parser::assess_choice(r.session->current()->screen, choice), risk);

    // The screen asks for a confirmation, so the answer goes out as paid and with its price.
    r.modem->reads = {ScriptModem::text(QStringLiteral("Merci"))};
    // The arguments after the key say that it is no secret, that the answer is paid, and at what
    // price. The price comes from the choice, so a confirmation without one leaves amount_da empty
    // while spent becomes 1.
    r.session->send(choice.key, false, risk.needs_confirmation(), choice.price_da);
    QVERIFY(r.session->is_recharge());
    const auto id = *r.session->_history_id();
    QCOMPARE(column(*history_, id, "spent").toLongLong(), 1);
    QCOMPARE(column(*history_, id, "amount_da"),
             price.isValid() ? QVariant::fromValue(price.toLongLong()) : QVariant());
    r.session->close();

    // Nothing shown, stored or logged holds the PIN standing alone.
    const QRegularExpression lone(QStringLiteral("(?<!\\d)") + pin + QStringLiteral("(?!\\d)"),
                                  QRegularExpression::UseUnicodePropertiesOption);
    QVERIFY(!st.received.contains(lone));
    QVERIFY(!st.screen.raw.contains(lone));
    QVERIFY(!st.screen.header.contains(lone) && !st.screen.footer.contains(lone));
    for (const parser::Choice& c : st.screen.choices)
        QVERIFY(!c.label.contains(lone) && !c.title.contains(lone) && !c.group.contains(lone));
    for (const storage::StepRow& step : history_->list_steps(id))
        QVERIFY2(!step.received.contains(lone) && !step.sent.contains(lone), qPrintable(step.received));
    for (const QString& line : logs.messages())
        QVERIFY2(!line.contains(lone), qPrintable(line));
}

// The limits are 1.0 s without SMS and 2.0 s with them, and the pause is 0.25 s. Djezzy gets the
// first limit, so the step ends after exactly 1.0 s of the fake clock. No reply closes the
// dialogue at once: the user does not have to close it, the claim is freed and the code is not
// sent again.
void SessionTest::no_response_ends_the_dialogue() {
    Rig r = rig(history_, QStringLiteral("Djezzy"), std::nullopt, {}, SessionTimings{1.0, 2.0, 0.25});
    const Step st = r.session->start(QStringLiteral("*100#"));
    QCOMPARE(st.note, NOTE_NO_RESPONSE);
    QCOMPARE(st.source, QStringLiteral("none"));
    QVERIFY(st.received.isEmpty() && !st.sms_date && st.ack.isEmpty());
    QCOMPARE(st.screen.kind, QStringLiteral("empty"));
    QCOMPARE(st.elapsed, 1.0);
    QCOMPARE(r.session->state(), SessionState::CLOSED);
    QCOMPARE(row(*history_, r.session->_history_id()).status, STATUS_NO_RESPONSE);
    QCOMPARE(history_->list_steps(*r.session->_history_id()).first().error, NOTE_NO_RESPONSE);
    QCOMPARE(r.modem->count_releases(), 2);
    QVERIFY(!r.modem->session_active());
    QCOMPARE(r.modem->count_sent(), 1);
}

// The name comes from the network and may carry a prefix or another case: "ALG MOBILIS" still has
// to be taken for Mobilis and get the longer wait.
void SessionTest::waits_by_network_name_data() {
    QTest::addColumn<QString>("network");
    QTest::addColumn<double>("elapsed");
    QTest::addColumn<bool>("watched");
    QTest::newRow("mobilis") << "ALG MOBILIS" << 7.0 << true;
    QTest::newRow("djezzy") << "Djezzy" << 3.0 << false;
    QTest::newRow("unknown") << "" << 3.0 << false;
}

void SessionTest::waits_by_network_name() {
    QFETCH(QString, network);
    QFETCH(double, elapsed);
    QFETCH(bool, watched);
    // No reply is scripted, so each dialogue waits to its limit: 7.0 s where SMS are watched, 3.0
    // s elsewhere. The elapsed time therefore shows which limit was chosen.
    Rig r = rig(history_, network, std::nullopt, {}, SessionTimings{3.0, 7.0, 0.5});
    const Step st = r.session->start(QStringLiteral("*100#"));
    QCOMPARE(st.elapsed, elapsed);
    QCOMPARE(r.modem->count_inbox() > 0, watched);
}

// Compares two USSD texts on a network whose answers may come by SMS. A menu needs the user and
// ends the wait; a mere acknowledgement is kept aside in ack, and the message that follows becomes
// the received text.
void SessionTest::sms_answer_and_ack() {
    base::ScopedWallClock wall([] { return QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0)); });
    // A menu ends the wait at once, even while SMS are watched.
    Rig menu = rig(history_, QStringLiteral("Mobilis"));
    menu.modem->reads = {ScriptModem::text(QStringLiteral("1. Oui\n2. Non"))};
    const Step m = menu.session->start(QStringLiteral("*600#"));
    QCOMPARE(m.source, QStringLiteral("ussd"));
    // No pause at all: the menu came with the first read and nothing more was waited for.
    QCOMPARE(menu.time->sleeps, 0);

    // An acknowledgement does not: the SMS that follows is the answer.
    Rig r = rig(history_, QStringLiteral("Mobilis"), std::nullopt, {QStringLiteral("1234")});
    r.modem->reads = {ScriptModem::text(QStringLiteral("Votre demande est en cours"))};
    r.modem->inbox_after_reads = {{}, {}, {sms("4", "2024-05-01 10:00:02", "Votre code 1234 est valide")}};
    const Step st = r.session->start(QStringLiteral("*600#"));
    QCOMPARE(st.source, QStringLiteral("sms"));
    QCOMPARE(st.received, QStringLiteral("Votre code ") + kMask + QStringLiteral(" est valide"));
    QCOMPARE(st.ack, QStringLiteral("Votre demande est en cours"));
    QCOMPARE(st.sms_date, std::optional<QString>(QStringLiteral("2024-05-01 10:00:02")));
    QCOMPARE(r.session->state(), SessionState::AWAITING_USER);  // a final text waits for the user too
}

// Goes through cancel and close in each state a dialogue can be in: idle, waiting for the user,
// closed, and never started while another one holds the modem. The release counter shows each time
// whether the modem was touched.
void SessionTest::cancel_and_close_states() {
    {
        // Cancel on an idle dialogue only sets the event; the next start clears it.
        Rig r = rig(history_);
        r.session->cancel();
        QCOMPARE(r.session->state(), SessionState::IDLE);
        QCOMPARE(r.modem->count_releases(), 0);
        r.modem->reads = {ScriptModem::text(QStringLiteral("1. A\n2. B"))};
        const Step st = r.session->start(QStringLiteral("*1#"));
        QVERIFY(st.note.isEmpty());
        QCOMPARE(r.session->state(), SessionState::AWAITING_USER);
        r.session->cancel();
        QCOMPARE(r.session->state(), SessionState::CLOSED);
        QCOMPARE(row(*history_, r.session->_history_id()).status, STATUS_CANCELLED);
        // One release from the start and one from the cancel. The cancel on the idle dialogue
        // added none, because it had no session to end.
        QCOMPARE(r.modem->count_releases(), 2);
        QVERIFY(!r.modem->session_active());
        r.session->cancel();  // closed: nothing more
        QCOMPARE(r.modem->count_releases(), 2);
        // A new run on the same object: new row, indexes from 0.
        const auto first_row = r.session->_history_id();
        r.modem->reads = {ScriptModem::text(QStringLiteral("1. A\n2. B"))};
        QCOMPARE(r.session->start(QStringLiteral("*1#")).index, 0);
        QVERIFY(r.session->_history_id() != first_row);
        QCOMPARE(r.session->steps().size(), 1);
        r.session->close(STATUS_INTERRUPTED);
        QCOMPARE(row(*history_, r.session->_history_id()).status, STATUS_INTERRUPTED);
    }
    {
        // Close on a dialogue that never claimed the modem: no release, no row, just closed.
        Rig r = rig(history_);
        QVERIFY(r.modem->try_begin_session());  // another dialogue is live on the modem
        r.session->close();
        QCOMPARE(r.session->state(), SessionState::CLOSED);
        QCOMPARE(r.modem->count_releases(), 0);
        // The claim belongs to the other dialogue. A close that freed it or sent a release would
        // cut that one off.
        QVERIFY(r.modem->session_active());
        // Both rows come from the two runs in the block above, which shares this history. The
        // dialogue closed here without a start adds none.
        QVERIFY(history_->list_sessions().size() == 2);
    }
}

// Cancels while a read is under way on another thread, as happens when the clerk presses cancel
// during a wait. The third read would bring a text, but the cancel lands during the first one, so
// that text must not become the answer.
void SessionTest::cancel_during_wait_from_another_thread() {
    Rig r = rig(history_, QStringLiteral("Djezzy"), transfer(QStringLiteral("Djezzy")));
    r.modem->reads = {ScriptModem::nothing(), ScriptModem::nothing(),
                      ScriptModem::text(QStringLiteral("Demande recue"))};
    // Set before the worker starts, otherwise the first read could be over before the cancel and
    // the test would check something else.
    r.modem->block_reads();
    std::optional<Step> result;
    std::thread worker([&] { result = r.session->start(QStringLiteral("*510*0661234567*500#")); });
    QVERIFY(r.modem->wait_read_blocked());
    // The worker holds the modem's exchange lock in its read; cancel must not deadlock with it.
    std::thread ui([&] { r.session->cancel(); });
    // The read is still held at this point, so the state has to change without waiting for the
    // modem. Only after that is the read let go, which frees the exchange lock for the release.
    QVERIFY(wait_until([&] { return r.session->state() == SessionState::CLOSED; }));
    r.modem->unblock_reads();
    ui.join();
    worker.join();

    QVERIFY(result);
    QCOMPARE(result->note, NOTE_CANCELLED);
    QCOMPARE(result->source, QStringLiteral("none"));
    QCOMPARE(r.modem->count_sent(), 1);
    // One release from the start and one from the cancel. The worker, which wakes up to find the
    // dialogue closed, must not add a third.
    QCOMPARE(r.modem->count_releases(), 2);
    QVERIFY(!r.modem->session_active());
    const auto id = r.session->_history_id();
    QCOMPARE(row(*history_, id).status, STATUS_CANCELLED);
    // The cancelled step is recorded, also after the row ended.
    QCOMPARE(history_->list_steps(*id).size(), 1);
    QCOMPARE(history_->list_steps(*id).first().error, NOTE_CANCELLED);
    // A top-up that got nothing: review with no_response, stored once.
    QCOMPARE(r.session->outcome(),
             (std::optional<vantro::Outcome>(vantro::Outcome{vantro::Status::Review, "no_response"})));
    QCOMPARE(r.book->resolves().size(), 1);
}

// Lets a cancel and a close run against each other while the worker is held in its read. Which one
// comes first depends on the scheduler, so the test runs twenty rounds and accepts either end
// status, but never two finishes.
void SessionTest::cancel_and_close_race() {
    for (int round = 0; round < 20; ++round) {
        Rig r = rig(history_, QStringLiteral("Djezzy"), transfer(QStringLiteral("Djezzy")));
        r.modem->block_reads();
        std::thread worker([&] { r.session->start(QStringLiteral("*510#")); });
        QVERIFY(r.modem->wait_read_blocked());
        std::thread a([&] { r.session->cancel(); });
        std::thread b([&] { r.session->close(STATUS_INTERRUPTED); });
        QVERIFY(wait_until([&] { return r.session->state() == SessionState::CLOSED; }));
        r.modem->unblock_reads();
        a.join();
        b.join();
        worker.join();
        // One finish: one release after the start's own, one end status, one stored outcome.
        QCOMPARE(r.modem->count_releases(), 2);
        const QString status = row(*history_, r.session->_history_id()).status;
        QVERIFY2(status == STATUS_CANCELLED || status == STATUS_INTERRUPTED, qPrintable(status));
        QCOMPARE(r.book->resolves().size(), 1);
        QVERIFY(!r.modem->session_active());
        QCOMPARE(r.modem->count_sent(), 1);
    }
}

// The word names the hook through which the cancel comes: during the release that opens a start,
// during the probe before the first send, or during the probe before an answer.
void SessionTest::cancelled_before_the_send_data() {
    QTest::addColumn<QString>("when");
    QTest::newRow("before the history row") << "release";
    QTest::newRow("before the send of start") << "probe";
    QTest::newRow("before the send of an answer") << "answer";
}

// A cancel that comes before the send must keep the code from going out, since a top-up sent after
// it would spend money the clerk believes was not spent. Each case cancels from inside a modem
// hook, which fixes the moment without a second thread.
void SessionTest::cancelled_before_the_send() {
    QFETCH(QString, when);
    Rig r = rig(history_, QStringLiteral("Djezzy"), transfer(QStringLiteral("Djezzy")));
    auto* session = r.session.get();
    std::atomic<bool> fired{false};
    auto cancel_once = [&] {
        // The cancel may itself release the modem and so call the same hook again. The exchange
        // lets only the first call through and stops that loop.
        if (!fired.exchange(true))
            session->cancel();
    };
    Step st;
    if (when == "release") {
        r.modem->on_release = cancel_once;
        st = r.session->start(QStringLiteral("*510*0661234567*500#"));
        // The start stops right after its own release: it does not even probe the modem.
        QCOMPARE(r.modem->count_probes(), 0);
    } else if (when == "probe") {
        r.modem->on_probe = cancel_once;
        st = r.session->start(QStringLiteral("*510*0661234567*500#"));
    } else {
        r.modem->reads = {ScriptModem::text(QStringLiteral("1. Confirmer\n2. Annuler"))};
        r.session->start(QStringLiteral("*510*0661234567*500#"));
        // Set only after the start has finished, so that the cancel falls in the probe of the
        // answer and not in the one before the first code.
        r.modem->on_probe = cancel_once;
        st = r.session->send(QStringLiteral("1"));
    }
    QVERIFY(fired);
    // In the answer case the 1 is the first code, which had gone out before the cancel.
    QCOMPARE(r.modem->count_sent(), when == "answer" ? 1 : 0);
    QCOMPARE(st.note, NOTE_CANCELLED);
    QCOMPARE(r.session->state(), SessionState::CLOSED);
    QVERIFY(!r.modem->session_active());
    const auto id = r.session->_history_id();
    QVERIFY(id);
    // The row never stays "open".
    QCOMPARE(row(*history_, id).status, STATUS_CANCELLED);
    // Nothing reached the modem for this action: the top-up is left to verify.
    QCOMPARE(column(*history_, *id, "outcome").toString(), QStringLiteral("review"));
    // In the answer case the menu had already come back, so there was a reply, though not one that
    // shows success. In the other two nothing was received at all.
    QCOMPARE(column(*history_, *id, "outcome_reason").toString(),
             when == "answer" ? QStringLiteral("no_clear_success") : QStringLiteral("no_response"));
    QCOMPARE(r.book->resolves().size(), 1);
}

// The stored spent flag and amount must tell what really went out. They are given apart from the
// session's own view, because a transfer counts as spending by its kind even while the row's flag
// is still 0.
void SessionTest::paid_answer_cancelled_before_the_send_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("when");       // where the cancel lands
    QTest::addColumn<bool>("earlier_paid");  // a paid answer without amount went out before
    QTest::addColumn<int>("sent");
    QTest::addColumn<qint64>("row_spent");
    QTest::addColumn<qint64>("row_amount");  // -1: none
    QTest::addColumn<bool>("spent");
    QTest::addColumn<QString>("reason");  // outcome reason, empty: no outcome
    QTest::newRow("first paid answer") << "manual"
                                       << "probe" << false << 1 << 0LL << -1LL << false << "";
    QTest::newRow("first paid answer, cancel on another thread")
        << "manual"
        << "probe_thread" << false << 1 << 0LL << -1LL << false << "";
    // Two texts went out: the first code and the earlier paid answer. That answer keeps the
    // dialogue paid, but it named no amount, so the 300 of the cancelled one must not be stored in
    // its place.
    QTest::newRow("after a paid answer that went out")
        << "manual"
        << "probe" << true << 2 << 1LL << -1LL << true << "no_clear_success";
    // A transfer has its 500 DA from the start and is a top-up even without a paid answer. Its
    // outcome is therefore decided, although spent in the row stays 0.
    QTest::newRow("transfer") << "transfer"
                              << "probe" << false << 1 << 0LL << 500LL << true << "no_clear_success";
    // The counterpart of the first row: here the cancel comes after the modem has taken the
    // answer. The 300 DA may have been spent, so the flag and the amount stay and the top-up goes
    // to review.
    QTest::newRow("cancel after the send went out")
        << "manual"
        << "send" << false << 2 << 1LL << 300LL << true << "no_clear_success";
}

void SessionTest::paid_answer_cancelled_before_the_send() {
    QFETCH(QString, kind);
    QFETCH(QString, when);
    QFETCH(bool, earlier_paid);
    QFETCH(int, sent);
    QFETCH(qint64, row_spent);
    QFETCH(qint64, row_amount);
    QFETCH(bool, spent);
    QFETCH(QString, reason);
    std::optional<SessionMeta> meta;
    if (kind == "transfer")
        meta = transfer(QStringLiteral("Djezzy"));
    Rig r = rig(history_, QStringLiteral("Djezzy"), meta);
    auto* session = r.session.get();
    r.modem->reads = {ScriptModem::text(QStringLiteral("1. Pass 1 Go 300 DA\n2. Pass 2 Go 900 DA"))};
    r.session->start(QStringLiteral("*720#"));
    if (earlier_paid) {
        r.modem->reads = {ScriptModem::text(QStringLiteral("1. Pass jour\n2. Pass semaine"))};
        // Marked as paid but without a price, so that the dialogue counts as spending while its
        // amount is still unknown.
        r.session->send(QStringLiteral("1"), false, true);
    }
    const std::optional<qint64> amount_before = r.session->meta().amount;

    std::atomic<bool> fired{false};
    std::thread ui;
    if (when == "probe") {
        // Set after the start and the earlier answer, so the cancel falls in the probe of the last
        // answer only.
        r.modem->on_probe = [&] {
            if (!fired.exchange(true))
                session->cancel();
        };
    } else if (when == "send") {
        // This hook runs once the text has been recorded as sent, so the cancel comes too late to
        // hold it back.
        r.modem->on_send = [&](const QString&) {
            if (!fired.exchange(true))
                session->cancel();
        };
    } else {
        // The worker waits in its probe until the interface thread has closed the dialogue.
        r.modem->on_probe = [&] {
            if (fired.exchange(true))
                return;
            ui = std::thread([&] { session->cancel(); });
            // The cancel runs on its own thread while the worker's probe still holds the exchange
            // lock. Waiting only for the state is essential: waiting for the thread to end here
            // could block both, as its release needs that lock.
            QVERIFY(wait_until([&] { return session->state() == SessionState::CLOSED; }));
        };
    }
    const Step st = r.session->send(QStringLiteral("1"), false, true, 300);
    // Only the case with the second thread has one to join. It can finish its release once the
    // worker has left the exchange.
    if (ui.joinable())
        ui.join();

    QVERIFY(fired);
    QCOMPARE(st.note, NOTE_CANCELLED);
    QCOMPARE(r.modem->count_sent(), sent);
    QCOMPARE(r.session->state(), SessionState::CLOSED);
    QVERIFY(!r.modem->session_active());
    const auto id = *r.session->_history_id();
    QCOMPARE(row(*history_, id).status, STATUS_CANCELLED);
    QCOMPARE(column(*history_, id, "spent").toLongLong(), row_spent);
    const QVariant amount_da = column(*history_, id, "amount_da");
    // -1 stands for NULL in the table, so an amount that was never stored is told apart from one
    // of 0.
    QCOMPARE(amount_da.isNull() ? -1LL : amount_da.toLongLong(), row_amount);
    QCOMPARE(r.session->spent(), spent);
    QCOMPARE(r.session->is_recharge(), spent);
    // Memory and row agree on the amount: 300 only when that answer went out.
    QCOMPARE(r.session->meta().amount, when == "send" ? std::optional<qint64>(300) : amount_before);
    if (reason.isEmpty()) {
        QVERIFY(!r.session->outcome());
        QVERIFY(column(*history_, id, "outcome").toString().isEmpty());
        QVERIFY(r.book->resolves().isEmpty());
    } else {
        QCOMPARE(r.session->outcome(),
                 (std::optional<vantro::Outcome>(vantro::Outcome{vantro::Status::Review, reason})));
        QCOMPARE(column(*history_, id, "outcome_reason").toString(), reason);
        QCOMPARE(r.book->resolves().size(), 1);
    }
}

// Differs from the cancel test in how the dialogue ends. After a cancel the step is marked as
// cancelled and the reply is dropped; after a close the text that was on its way is still returned
// and stored, with no note.
void SessionTest::close_after_the_reply_arrived() {
    // The reply is in the worker's hands when the dialogue is closed: the exchange records it and
    // leaves the dialogue closed.
    Rig r = rig(history_);
    r.modem->reads = {ScriptModem::text(QStringLiteral("1. Oui\n2. Non"))};
    r.modem->block_reads();
    std::optional<Step> result;
    std::thread worker([&] { result = r.session->start(QStringLiteral("*600#")); });
    QVERIFY(r.modem->wait_read_blocked());
    std::thread ui([&] { r.session->close(); });
    QVERIFY(wait_until([&] { return r.session->state() == SessionState::CLOSED; }));
    r.modem->unblock_reads();
    ui.join();
    worker.join();
    QVERIFY(result);
    QVERIFY(result->note.isEmpty());
    QCOMPARE(result->received, QStringLiteral("1. Oui\n2. Non"));
    // Checked again after the worker has ended: a menu would normally make the dialogue wait for
    // the user, and handling the late reply must not reopen it.
    QCOMPARE(r.session->state(), SessionState::CLOSED);
    QCOMPARE(row(*history_, r.session->_history_id()).status, STATUS_CLOSED);
    QCOMPARE(history_->list_steps(*r.session->_history_id()).size(), 1);
    QCOMPARE(r.modem->count_releases(), 2);
    QVERIFY(!r.modem->session_active());
    QCOMPARE(session_error([&] { r.session->send(QStringLiteral("1")); }), ERR_NOT_AWAITING_USER);
}

// Two failures on the same dialogue: first the probe of a start, then the send of an answer. Both
// must end with the claim free and the row marked as an error, and the second start shows that the
// object can be used again after the first.
void SessionTest::failure_after_claim_frees_it() {
    Rig r = rig(history_, QStringLiteral("Djezzy"), std::nullopt, {QStringLiteral("1234")});
    r.modem->probe_fails = true;
    try {
        r.session->start(QStringLiteral("*200*1234#"));
        QFAIL("no error");
    } catch (const UssdError& e) {
        QCOMPARE(e.text(), QStringLiteral("Modem injoignable: connexion refusée"));
    }
    QCOMPARE(r.session->state(), SessionState::CLOSED);
    QVERIFY(!r.modem->session_active());
    QCOMPARE(r.modem->count_releases(), 1);  // the start's own; a failure releases nothing
    QCOMPARE(row(*history_, r.session->_history_id()).status, STATUS_ERROR);

    // Failure of an answer's send: the code with its secret never shows in the error.
    r.modem->probe_fails = false;
    r.modem->reads = {ScriptModem::text(QStringLiteral("Entrez votre PIN :"))};
    r.session->start(QStringLiteral("*200#"));
    // The scripted modem puts the sent text into its error: "125002: session for 1234". The
    // session has to mask it before it builds its own message, or the PIN would reach the screen.
    r.modem->send_fails = true;
    try {
        r.session->send(QStringLiteral("1234"));
        QFAIL("no error");
    } catch (const UssdError& e) {
        QVERIFY2(!e.text().contains(QStringLiteral("1234")), qPrintable(e.text()));
        QVERIFY(e.text().startsWith(QStringLiteral("Echec de l'envoi USSD: ")));
    }
    QCOMPARE(r.modem->count_sent(), 2);  // one per call that got past the probe, never repeated
    QVERIFY(!r.modem->session_active());
    QCOMPARE(row(*history_, r.session->_history_id()).status, STATUS_ERROR);
}

// The store is closed before the start, so writing the row fails after the modem has been claimed.
// The error goes on to the caller, but the claim must not stay behind, and the code must not go
// out without a record of it.
void SessionTest::storage_failure_frees_claim() {
    Rig r = rig(history_, QStringLiteral("Djezzy"), transfer(QStringLiteral("Djezzy")));
    history_->close();
    QVERIFY_THROWS_EXCEPTION(std::exception, r.session->start(QStringLiteral("*510#")));
    QCOMPARE(r.session->state(), SessionState::CLOSED);
    QVERIFY(!r.modem->session_active());
    QCOMPARE(r.modem->count_sent(), 0);
    // The outcome is still decided in memory.
    QCOMPARE(r.session->outcome(),
             (std::optional<vantro::Outcome>(vantro::Outcome{vantro::Status::Review, "no_response"})));
}

// On Mobilis a success text over USSD does not settle a top-up: the confirmation SMS does. The
// test follows the outcome from pending to confirmed and counts how often the book is told, since
// each change of the outcome is to be stored once.
void SessionTest::pending_sms_kept_and_confirmed() {
    // Three seconds past the minute, so that the bound of five seconds earlier falls in the hour
    // before: 10:00:03 becomes 09:59:58.
    base::ScopedWallClock wall([] { return QDateTime(QDate(2024, 5, 1), QTime(10, 0, 3)); });
    Rig r = rig(history_, QStringLiteral("ALG Mobilis"), transfer(QStringLiteral("Mobilis")), {},
                SessionTimings{1.0, 1.0, 0.5});
    r.modem->reads = {ScriptModem::text(
        QStringLiteral("Le montant de 500 DA a \u00e9t\u00e9 transf\u00e9r\u00e9 avec succ\u00e8s"))};
    const Step st = r.session->start(QStringLiteral("*610*0661234567*500#"));
    QCOMPARE(st.source, QStringLiteral("ussd"));
    QCOMPARE(r.session->outcome(),
             (std::optional<vantro::Outcome>(vantro::Outcome{vantro::Status::PendingSms, "sms_expected"})));
    auto resolves = r.book->resolves();
    QCOMPARE(resolves.size(), 1);
    // The book is told the id of the history row, and the bound is checked both in the call and in
    // the stored column.
    QCOMPARE(resolves[0].id, *r.session->_history_id());
    QCOMPARE(resolves[0].sms_after, std::optional<QString>(QStringLiteral("2024-05-01 09:59:58")));
    QVERIFY(resolves[0].resolved_by.isEmpty());
    QCOMPARE(column(*history_, resolves[0].id, "sms_after").toString(),
             QStringLiteral("2024-05-01 09:59:58"));

    // Another screen that decides nothing keeps it and stores nothing.
    r.modem->reads = {ScriptModem::text(QStringLiteral("1. Retour"))};
    r.session->send(QStringLiteral("0"));
    QCOMPARE(r.book->resolves().size(), 1);

    // The confirmation SMS in a later exchange: success, stored once, without a bound.
    r.modem->inbox_after_reads = {
        {sms("8", "2024-05-01 10:00:20", "Credit transmis vers le 0661234567 de 500 DA")}};
    // The message names the number and the 500 DA of this top-up, so it can settle it. It is dated
    // 10:00:20, after the bound.
    r.session->send(QStringLiteral("1"));
    QCOMPARE(r.session->outcome(),
             (std::optional<vantro::Outcome>(vantro::Outcome{vantro::Status::Success, "sms_confirmed"})));
    resolves = r.book->resolves();
    QCOMPARE(resolves.size(), 2);
    // The bound tells from when to look for a confirmation. Once the outcome is decided there is
    // nothing left to look for, so none is passed.
    QVERIFY(!resolves[1].sms_after);
    r.session->close();
    QCOMPARE(r.book->resolves().size(), 2);

    // A pending top-up that ends so keeps "pending_sms".
    Rig p = rig(history_, QStringLiteral("ALG Mobilis"), transfer(QStringLiteral("Mobilis")), {},
                SessionTimings{1.0, 1.0, 0.5});
    p.modem->reads = {ScriptModem::text(QStringLiteral("Credit transmis vers le 0661234567"))};
    p.session->start(QStringLiteral("*610#"));
    p.session->close();
    QVERIFY(p.session->outcome());
    QCOMPARE(p.session->outcome()->status, vantro::Status::PendingSms);
    QCOMPARE(column(*history_, *p.session->_history_id(), "outcome").toString(),
             QStringLiteral("pending_sms"));
    // The close finds the outcome already pending and does not store it a second time.
    QCOMPARE(p.book->resolves().size(), 1);
}

// The last column tells whether the message belongs to this top-up, for 0661234567 and 500 DA. A
// confirmation must match both: one for another number or for 1000 DA may be the proof of another
// top-up on the same SIM.
void SessionTest::sms_answer_reported_as_used_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("reported");
    QTest::newRow("confirmation") << "Credit transmis vers le 0661234567 de 500 DA"
                                  << "sms_confirmed" << true;
    QTest::newRow("failure") << "Transaction \u00e9chou\u00e9e"
                             << "sms_failed" << true;
    // Another top-up's confirmation decides nothing here: it stays free for that top-up.
    QTest::newRow("other number") << "Credit transmis vers le 0770000000 de 500 DA"
                                  << "" << false;
    QTest::newRow("other amount") << "Credit transmis vers le 0661234567 de 1000 DA"
                                  << "" << false;
}

void SessionTest::sms_answer_reported_as_used() {
    QFETCH(QString, text);
    QFETCH(QString, reason);
    QFETCH(bool, reported);
    base::ScopedWallClock wall([] { return QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0)); });
    Rig r = rig(history_, QStringLiteral("ALG Mobilis"), transfer(QStringLiteral("Mobilis")));
    r.modem->reads = {ScriptModem::text(QStringLiteral("Votre demande est en cours"))};
    // Two messages with the same text come with the second read. Number 7 is dated two seconds
    // after the start, number 6 an hour before it, so the reported index shows that the old one
    // was passed over.
    r.modem->inbox_after_reads = {
        {}, {sms("7", "2024-05-01 10:00:02", text), sms("6", "2024-05-01 09:00:00", text)}};
    const Step st = r.session->start(QStringLiteral("*610*0661234567*500#"));
    QCOMPARE(st.source, QStringLiteral("sms"));
    const auto outcome = r.session->outcome();
    // In the rows that are not reported, the reason is empty and the expected result is false, so
    // this also checks that the foreign message did not confirm or fail the top-up.
    QCOMPARE(outcome && outcome->reason == reason, reported);
    if (reported) {
        // Reported before the decision is stored, once, with the message's own Index and Date.
        QCOMPARE(r.book->used(), QStringList{QStringLiteral("SN-1|7|2024-05-01 10:00:02|0")});
        QCOMPARE(r.book->resolves().size(), 1);
        QCOMPARE(r.book->resolves()[0].reason, reason);
    } else {
        QVERIFY(r.book->used().isEmpty());
    }
    r.session->close();
    // The close must not report the message again.
    QCOMPARE(r.book->used().size(), reported ? 1 : 0);
}

void SessionTest::sms_after_on_a_daylight_saving_day() {
    // Started one instant after the clocks went forward: the bound is five wall-clock seconds earlier.
    const QDateTime started(QDate(2024, 3, 31), QTime(3, 0, 2), QTimeZone("Europe/Paris"));
    // Without the system's time zone data the zone is invalid and so is the date; the test is then
    // skipped, not failed.
    if (!started.isValid())
        QSKIP("no time zone data");
    base::ScopedWallClock wall([started] { return started; });
    Rig r = rig(history_, QStringLiteral("ALG Mobilis"), transfer(QStringLiteral("Mobilis")), {},
                SessionTimings{1.0, 1.0, 0.5});
    r.modem->reads = {ScriptModem::text(QStringLiteral("Credit transmis vers le 0661234567"))};
    r.session->start(QStringLiteral("*610#"));
    QVERIFY(r.session->outcome());
    QCOMPARE(r.session->outcome()->status, vantro::Status::PendingSms);
    QCOMPARE(r.book->resolves().size(), 1);
    QCOMPARE(r.book->resolves()[0].sms_after, std::optional<QString>(QStringLiteral("2024-03-31 02:59:57")));
}

// The probe fails, so no code was sent, but the row of the transfer already exists. It must not
// stay without an outcome: it goes to review, and with no bound for an SMS, as none is expected.
void SessionTest::failed_start_gives_review() {
    Rig r = rig(history_, QStringLiteral("Djezzy"), transfer(QStringLiteral("Djezzy")));
    r.modem->probe_fails = true;
    QVERIFY_THROWS_EXCEPTION(UssdError, r.session->start(QStringLiteral("*510#")));
    const auto id = *r.session->_history_id();
    QCOMPARE(row(*history_, id).status, STATUS_ERROR);
    QCOMPARE(column(*history_, id, "outcome").toString(), QStringLiteral("review"));
    QCOMPARE(column(*history_, id, "outcome_reason").toString(), QStringLiteral("no_response"));
    QVERIFY(column(*history_, id, "sms_after").isNull());
    QCOMPARE(r.book->resolves().size(), 1);
}

// A dialogue typed by hand becomes a top-up with the first answer marked as paid. From then on it
// has an amount and needs an outcome, just like a transfer.
void SessionTest::manual_dialogue_turned_paid() {
    Rig r = rig(history_, QStringLiteral("Djezzy"));
    QVERIFY(!r.session->is_recharge());
    r.modem->reads = {ScriptModem::text(QStringLiteral("1. Pass 1 Go 500 DA\n2. Pass 2 Go 900 DA"))};
    r.session->start(QStringLiteral("*720#"));
    r.modem->reads = {ScriptModem::text(QStringLiteral("Confirmer ?\n1. Oui\n2. Non"))};
    r.session->send(QStringLiteral("1"), false, true, 500);
    QVERIFY(r.session->is_recharge());
    QCOMPARE(r.session->meta().amount, std::optional<qint64>(500));
    r.modem->reads = {ScriptModem::text(QStringLiteral("Merci"))};
    // The second paid answer is the confirmation of the same purchase. Memory and row both keep
    // the 500 of the first one.
    r.session->send(QStringLiteral("1"), false, true, 300);  // a known amount is never replaced
    QCOMPARE(r.session->meta().amount, std::optional<qint64>(500));
    const auto id = *r.session->_history_id();
    QCOMPARE(column(*history_, id, "spent").toLongLong(), 1);
    QCOMPARE(column(*history_, id, "amount_da").toLongLong(), 500);
    // "Merci" proves neither success nor failure, so nothing is decided while the dialogue is
    // open: a clearer text could still follow. The close then has to decide, and chooses review.
    QVERIFY(!r.session->outcome());
    r.session->close();
    QCOMPARE(r.session->outcome(),
             (std::optional<vantro::Outcome>(vantro::Outcome{vantro::Status::Review, "no_clear_success"})));
    QCOMPARE(column(*history_, id, "outcome").toString(), QStringLiteral("review"));
    QCOMPARE(r.modem->count_sent(), 3);
}

// Checks both directions: a rejection after a success and a success after a rejection. The first
// clear text wins, and the book is told once, because a later screen of the same dialogue may
// speak of something else.
void SessionTest::decided_outcome_stays() {
    {
        Rig r = rig(history_, QStringLiteral("Djezzy"), transfer(QStringLiteral("Djezzy")));
        r.modem->reads = {ScriptModem::text(QStringLiteral("Credit transmis au 0661234567"))};
        r.session->start(QStringLiteral("*510#"));
        QCOMPARE(
            r.session->outcome(),
            (std::optional<vantro::Outcome>(vantro::Outcome{vantro::Status::Success, "operator_success"})));
        r.modem->reads = {ScriptModem::text(QStringLiteral("Service non autorise"))};
        r.session->send(QStringLiteral("1"));
        QCOMPARE(r.session->outcome()->status, vantro::Status::Success);
        r.session->close();
        QCOMPARE(r.book->resolves().size(), 1);
    }
    {
        Rig r = rig(history_, QStringLiteral("Djezzy"), transfer(QStringLiteral("Djezzy")));
        r.modem->reads = {ScriptModem::text(QStringLiteral("Service non autorise"))};
        r.session->start(QStringLiteral("*510#"));
        QCOMPARE(
            r.session->outcome(),
            (std::optional<vantro::Outcome>(vantro::Outcome{vantro::Status::Failed, "operator_rejected"})));
        r.modem->reads = {ScriptModem::text(QStringLiteral("Credit transmis"))};
        r.session->send(QStringLiteral("1"));
        QCOMPARE(r.session->outcome()->status, vantro::Status::Failed);
        QCOMPARE(r.book->resolves().size(), 1);
    }
}

// Runs with no history, no book and no timings function. The outcome must still be decided in
// memory, and the steps are kept there; the test's own store stays empty, as the session does not
// know it.
void SessionTest::without_history() {
    auto modem = std::make_shared<ScriptModem>(QStringLiteral("Djezzy"));
    auto time = std::make_shared<FakeTime>();
    auto s = std::make_shared<UssdSession>(modem, nullptr, nullptr, QStringList{},
                                           transfer(QStringLiteral("Djezzy")));
    s->set_wait_clock(test::fake_clock(time));
    modem->reads = {ScriptModem::text(QStringLiteral("Credit transmis"))};
    s->start(QStringLiteral("*510#"));
    QVERIFY(!s->_history_id());
    QCOMPARE(s->outcome()->reason, QStringLiteral("operator_success"));
    s->close();
    QCOMPARE(s->steps().size(), 1);
    QVERIFY(history_->list_sessions().isEmpty());
}

// Only the kind of the dialogue makes it read a balance, not the code that is typed. The same
// value seen twice is reported once, so three replies with 1500, 1500 and 1490 give two reads.
void SessionTest::balance_dialogue() {
    SessionMeta meta;
    meta.kind = QStringLiteral("balance");
    meta.operator_name = QStringLiteral("Djezzy");
    // 99 is the secret here, so that the menu number at the end of the reply is masked in the
    // detail handed to the book, while the balance before it is read as usual.
    Rig r = rig(history_, QStringLiteral("Djezzy"), meta, {QStringLiteral("99")});
    r.book->set_card(QStringLiteral("SN-1"), QString());  // a record without card type
    r.modem->reads = {ScriptModem::text(QStringLiteral("VOTRE SOLDE EST 1500 DA. Menu 99"))};
    r.session->start(QStringLiteral("*766#"));
    QCOMPARE(r.session->balance_da(), std::optional<qint64>(1500));
    r.modem->reads = {ScriptModem::text(QStringLiteral("VOTRE SOLDE EST 1500 DA"))};
    r.session->send(QStringLiteral("1"));
    r.modem->reads = {ScriptModem::text(QStringLiteral("VOTRE SOLDE EST 1490 DA"))};
    r.session->send(QStringLiteral("1"));
    const auto reads = r.book->reads();
    QCOMPARE(reads.size(), 2);  // the same value is reported once
    QCOMPARE(reads[0].device_id, QStringLiteral("SN-1"));
    QCOMPARE(reads[0].actual, 1500);
    QCOMPARE(reads[0].source, QStringLiteral("ussd"));
    QCOMPARE(reads[0].detail, QStringLiteral("VOTRE SOLDE EST 1500 DA. Menu ") + kMask);
    QCOMPARE(reads[1].actual, 1490);
    QCOMPARE(r.book->ensured().first(), QStringLiteral("SN-1|Djezzy"));
    // A paid answer does not make a balance dialogue a top-up.
    r.modem->reads = {ScriptModem::text(QStringLiteral("Merci"))};
    // Marked as paid, yet no outcome may follow: a balance dialogue buys nothing, and an entry to
    // review would have no top-up behind it.
    r.session->send(QStringLiteral("1"), false, true);
    r.session->close();
    QVERIFY(!r.session->outcome());
    QVERIFY(r.book->resolves().isEmpty());

    // A free dialogue that types a balance code reads no balance.
    Rig free_dialogue = rig(history_);
    free_dialogue.modem->reads = {ScriptModem::text(QStringLiteral("VOTRE SOLDE EST 1500 DA"))};
    free_dialogue.session->start(QStringLiteral("*766#"));
    QVERIFY(!free_dialogue.session->balance_da());
    QVERIFY(free_dialogue.book->reads().isEmpty());
}

// The balance comes in an SMS after a USSD acknowledgement. It is kept in whole dinars, so 250,50
// becomes 250, and the read is reported with sms as its source. The PIN in the code is masked in
// the row as elsewhere.
void SessionTest::arseli_balance_by_sms() {
    base::ScopedWallClock wall([] { return QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0)); });
    SessionMeta meta;
    meta.kind = QStringLiteral("balance");
    Rig r = rig(history_, QStringLiteral("Mobilis"), meta, {QStringLiteral("4321")});
    // The card type must be known before the start, as the wording of this SMS belongs to that
    // kind of card.
    r.book->set_card(QStringLiteral("SN-1"), QStringLiteral("arseli"));
    r.modem->reads = {ScriptModem::text(QStringLiteral("Demande recue"))};
    r.modem->inbox_after_reads = {{sms("2", "2024-05-01 10:00:01", "Votre solde GTS est : 250,50 DZD")}};
    const Step st = r.session->start(QStringLiteral("*632*01*4321#"));
    QCOMPARE(st.source, QStringLiteral("sms"));
    QCOMPARE(r.session->balance_da(), std::optional<qint64>(250));
    QCOMPARE(r.book->reads().size(), 1);
    QCOMPARE(r.book->reads().first().source, QStringLiteral("sms"));
    QCOMPARE(row(*history_, r.session->_history_id()).initial_code,
             QStringLiteral("*632*01*") + kMask + u'#');
}

// Runs the dialogue through the real HTTP client against a local server instead of the scripted
// modem. The server's request counts show what actually goes over the wire, such as how often a
// code is posted and how many polls a reply takes.
void SessionTest::over_http_fake_hilink() {
    testing::FakeHilink server;
    testing::FakeModem& fake = server.modem(QStringLiteral("127.0.0.2"));
    fake.set_info(QStringLiteral("SN-HTTP"), QStringLiteral("IMEI-HTTP"), QStringLiteral("E3372"));
    fake.set_plmn(QStringLiteral("Djezzy"), QStringLiteral("DJZ"));
    auto device = std::make_shared<modem::HilinkDevice>(QStringLiteral("127.0.0.2"), server.gateway(), 3.0);
    QVERIFY(device->identify());
    auto book = std::make_shared<RecordingBook>(history_);
    auto s = std::make_shared<UssdSession>(
        device,
        [] {
            // No fake clock is set here, so these are real seconds: a poll each 20 ms keeps the
            // test short, and 5 s is only the upper limit.
            return SessionTimings{5.0, 5.0, 0.02};
        },
        history_, QStringList{QStringLiteral("9876")}, transfer(QStringLiteral("Djezzy")), book);

    // The 2 asks for two polls without a reply before the text, which makes the three requests
    // counted below.
    fake.script_ussd(QStringLiteral("Confirmer le transfert de 500 DA ?\n1. Oui\n2. Non"), 2);
    // Forgets the requests made by identify, so that the counts below belong to the dialogue
    // alone.
    fake.clear_requests();
    const Step first = s->start(QStringLiteral("*510*0661234567*500*9876#"));
    QCOMPARE(first.screen.kind, QStringLiteral("menu"));
    // The two "no reply yet" polls and the reply all go to the client set up by identify: no new set-up.
    QCOMPARE(fake.count(QStringLiteral("api/ussd/get")), 3);
    QCOMPARE(fake.count(QString()), 0);
    QCOMPARE(
        fake.count(QStringLiteral("webserver/token")) + fake.count(QStringLiteral("webserver/SesTokInfo")),
        0);
    QCOMPARE(s->state(), SessionState::AWAITING_USER);
    fake.script_ussd(QStringLiteral("Credit transmis au 0661234567"), 1);
    s->send(QStringLiteral("1"));
    s->close();

    QCOMPARE(fake.count(QStringLiteral("api/ussd/send")), 2);
    QCOMPARE(fake.ussd_sent(),
             (QStringList{QStringLiteral("*510*0661234567*500*9876#"), QStringLiteral("1")}));
    QCOMPARE(fake.ussd_releases(), 2);
    QVERIFY(!device->session_active());
    const auto id = *s->_history_id();
    QCOMPARE(row(*history_, id).initial_code, QStringLiteral("*510*0661234567*500*") + kMask + u'#');
    QCOMPARE(row(*history_, id).status, STATUS_CLOSED);
    QCOMPARE(row(*history_, id).modem_id, QStringLiteral("SN-HTTP"));
    QVERIFY(row(*history_, id).outcome);
    QCOMPARE(row(*history_, id).outcome->status, vantro::Status::Success);

    // Cancelled before the send over HTTP: nothing posted.
    auto s2 = std::make_shared<UssdSession>(
        device,
        [] {
            return SessionTimings{5.0, 5.0, 0.02};
        },
        history_, QStringList{}, transfer(QStringLiteral("Djezzy")), book);
    // Holds the answer to the probe back for 300 ms, which leaves time to cancel after the claim
    // and before the send.
    fake.push_reply("GET", QStringLiteral("monitoring/status"), testing::FakeReply::ok().delayed(300));
    std::thread worker([&] { s2->start(QStringLiteral("*510#")); });
    // The claim is the first sign that the start is under way. A cancel before it would find an
    // idle dialogue and be cleared by the start.
    QVERIFY(wait_until([&] { return device->session_active(); }));
    s2->cancel();
    worker.join();
    // Still the two posts of the first dialogue: the cancelled one added none.
    QCOMPARE(fake.count(QStringLiteral("api/ussd/send")), 2);
    QCOMPARE(row(*history_, s2->_history_id()).status, STATUS_CANCELLED);
}

// Runs a top-up and then a balance request on one simulated modem. The order matters: the second
// dialogue can claim the modem only after the first has closed, and its balance shows the effect
// of the first.
void SessionTest::on_simulated_modem() {
    modem::SimulatedDeviceOptions options;
    options.serial = QStringLiteral("DEMO-1");
    options.operator_name = QStringLiteral("Djezzy (d\u00e9mo)");
    options.latency = 0.0;
    auto device = std::make_shared<modem::SimulatedDevice>(options);
    QVERIFY(device->identify());
    auto book = std::make_shared<RecordingBook>(history_);
    // Real time here too, so the pause is only 10 ms; with no latency in the simulator, a reply is
    // there almost at once.
    const auto timings = [] { return SessionTimings{2.0, 2.0, 0.01}; };

    auto topup = std::make_shared<UssdSession>(device, timings, history_, QStringList{QStringLiteral("4321")},
                                               transfer(QStringLiteral("Djezzy")), book);
    const Step confirm = topup->start(QStringLiteral("*760*0661234567*500*4321#"));
    QCOMPARE(confirm.screen.kind, QStringLiteral("menu"));
    QCOMPARE(confirm.sent, QStringLiteral("*760*0661234567*500*") + kMask + u'#');
    topup->send(QStringLiteral("1"));
    topup->close();
    QCOMPARE(device->fake_client().ussd().sent(),
             (QStringList{QStringLiteral("*760*0661234567*500*4321#"), QStringLiteral("1")}));
    QCOMPARE(topup->outcome(),
             (std::optional<vantro::Outcome>(vantro::Outcome{vantro::Status::Success, "operator_success"})));
    QCOMPARE(row(*history_, topup->_history_id()).status, STATUS_CLOSED);

    SessionMeta meta;
    meta.kind = QStringLiteral("balance");
    auto balance = std::make_shared<UssdSession>(device, timings, history_, QStringList{}, meta, book);
    balance->start(QStringLiteral("*766#"));
    balance->close();
    // The 500 DA of the confirmed transfer have left the simulated balance, so the amount was
    // taken exactly once.
    QCOMPARE(balance->balance_da(), std::optional<qint64>(modem::kInitialBalanceDa - 500));
    QCOMPARE(book->reads().size(), 1);
    QCOMPARE(book->reads().first().device_id, QStringLiteral("DEMO-1"));
    QVERIFY(!device->session_active());
}
