// The SIM page over a real history file in a temporary data folder, simulated modems on the worker pool,
// a fixed wall clock and scripted boxes and dialogs.
#include "app/config.h"
#include "base/clock.h"
#include "base/log.h"
#include "finders.h"
#include "i18n/strings.h"
#include "modem/manager.h"
#include "modem/simulator.h"
#include "monitor/book.h"
#include "monitor/maintenance.h"
#include "scripted_prompts.h"
#include "storage/history.h"
#include "storage/sims.h"
#include "ui/charts/hbar.h"
#include "ui/kit/format.h"
#include "ui/shell/composition.h"
#include "ui/sims/sim_settings_dialog.h"
#include "ui/sims/sim_texts.h"
#include "ui/sims/sims_page.h"
#include "ui/workers/pool.h"
#include "ui_fixture.h"
#include "ui_text.h"
#include "ussd/session.h"
#include "vantro/catalog.h"
#include "vantro/outcome.h"

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStyle>
#include <QTextDocument>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace parlune;
using namespace parlune::ui::sims;
using modem::ModemInfo;

namespace {

// The fixed instant the clock stands on, and the base for each age in these tests. A top-up aged
// 86400 s starts on 2026-03-13 at 15:30:00, and a read stamped 7200 s earlier is shown as two
// hours old.
const QDateTime kNow(QDate(2026, 3, 14), QTime(15, 30, 0));
// Several tests search the log, the database cells, the settings file and the page texts for these
// four digits. Sample data that happened to contain them would make those searches fail for no
// real reason.
const QString kPin = QStringLiteral("9753");

// Builds a snapshot by hand, with no device behind it in the manager. That is enough to get a card
// drawn; a check asked on such a modem is refused. The default of 4 bars is what the card shows as
// "4/5".
ModemInfo modem_info(const QString& id, const QString& network,
                     const QString& state = QStringLiteral("ready"), int bars = 4) {
    // Fields left alone here keep their defaults. Tests that need a blocking reason or the
    // simulated mark set them on the returned copy.
    ModemInfo m;
    m.device_id = id;
    m.model = QStringLiteral("E3372");
    m.operator_name = network;
    m.state = state;
    m.signal_bars = bars;
    return m;
}

// The page over the shared world: the clock on kNow, a general low-balance threshold of 1000 DA.
struct Fixture : test::UiFixture {
    // The base class builds the stores, the settings, the clock and the worker pool first, so the
    // page below can be given references to them.
    Fixture() : UiFixture(Options().at(kNow).with_pool().low_threshold(1000)) {
        // Stands in for showing the dialog. It runs the test's script on the open dialog, then
        // hands back the result the script left. The cast holds because the settings dialog is the
        // one kind of dialog these tests open.
        prompts.default_dialog = [this](QDialog& d) {
            auto& dialog = static_cast<SimSettingsDialog&>(d);
            // Without a script, or with one that does not call check(), the result stays at the
            // QDialog default, Rejected, so the dialog counts as closed without saving.
            if (script)
                script(dialog);
            return dialog.result();
        };
        page = std::make_unique<SimsPage>(manager, settings, *history, *sims, *monitor, prompts);
    }
    // The page refers to objects that live in the base class, so it is destroyed first, while they
    // and the dialog script still exist.
    ~Fixture() override { page.reset(); }

    // A simulated modem in the fleet (no latency) and its snapshot.
    ModemInfo add_modem(const QString& serial, const QString& network, const QString& phone = QString()) {
        // Puts the device in the manager, but the page learns of it only when the test passes the
        // returned snapshot to set_modems. The serial doubles as the device id, which ties the
        // card, the SIM row and the modem together.
        modem::SimulatedDeviceOptions o;
        o.serial = serial;
        o.operator_name = network;
        o.latency = 0;
        o.phone = phone;
        UiFixture::add_modem(o);
        return modem_info(serial, network);
    }

    // The card of a device: the frame "card" holding a label that starts with the device id.
    QFrame* card(const QString& id) const {
        // The figure tiles are also frames named "card", so the small label decides. The separator
        // after the id matters: "DZ-1" must not match a card that starts with "DZ-10 · ". Hidden
        // cards are passed over, and the result is null when nothing matches.
        for (QFrame* f : page->findChildren<QFrame*>(QStringLiteral("card")))
            for (QLabel* l : f->findChildren<QLabel*>(QStringLiteral("small")))
                if (f->isVisibleTo(page.get()) && l->text().startsWith(id + QStringLiteral(" \u00b7 ")))
                    return f;
        return nullptr;
    }
    // Finds a button by its translated text in the current language, so the lookup follows
    // i18n::set_language. The first match in child order wins, and null means there is none.
    static QPushButton* button(const QWidget* w, const QString& key) {
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->text() == i18n::tr(key))
                return b;
        return nullptr;
    }
    // Visibility is asked relative to the page, so it works without the page being on screen.
    // Frames come in child order, which the tests rely on: the four figure tiles precede the modem
    // cards.
    QList<QFrame*> visible(const QString& name) const {
        QList<QFrame*> out;
        for (QFrame* f : page->findChildren<QFrame*>(name))
            if (f->isVisibleTo(page.get()) && f->parent())
                out << f;
        return out;
    }

    // What the clerk does in the next dialog. It runs while the page is still inside its own call,
    // and it often captures locals by reference, so those must live until the dialog has been
    // answered.
    std::function<void(SimSettingsDialog&)> script;
    // Title and text of each information box, and of each warning.
    QStringList infos() const { return flat(QStringLiteral("information")); }
    QStringList warnings() const { return flat(QStringLiteral("warning")); }
    // Each box gives two entries, the title and then the text. One box therefore has size 2 and
    // its text is at index 1; two boxes have size 4.
    QStringList flat(const QString& kind) const {
        QStringList out;
        for (const auto& box : prompts.of(kind))
            out << box.title << box.text;
        return out;
    }
    // Counts the dialogs since the start or since the last prompts.clear(), which resets this
    // count along with the boxes.
    int dialogs() const { return static_cast<int>(prompts.of(QStringLiteral("dialog")).size()); }
    std::unique_ptr<SimsPage> page;
};

// Writes one finished transfer into the history, aged age_s seconds before kNow. The outcome must
// be a name status_of knows, because its result is dereferenced unchecked.
void topup(storage::HistoryStore& h, const QString& modem, const QString& outcome, qint64 amount, int age_s) {
    const qint64 id = h.start_session(modem, QStringLiteral("Djezzy"), QStringLiteral("*610#"),
                                      {.kind = QStringLiteral("transfer"), .amount_da = amount});
    h.end_session(id, QStringLiteral("closed"));
    h.set_outcome(id, {*parlune::vantro::status_of(outcome), QString()});
    // The session was started under the fixed clock, so its start is moved back by hand. With
    // age_s = 86401 it becomes 2026-03-13 15:29:59, one second outside the 24-hour window.
    h._exec(QStringLiteral("UPDATE sessions SET started_at=? WHERE id=?"),
            {base::stamp(kNow.addSecs(-age_s)), id});
}

// The tile must hold a label named "metricValue"; the modem cards share the tile's frame name, so
// callers pick tiles by position first.
QString metric_value(const QFrame* tile) {
    return tile->findChild<QLabel*>(QStringLiteral("metricValue"))->text();
}

// Every cell of every table of the database, as text.
QStringList all_cells(storage::HistoryStore& h) {
    QStringList out;
    // The table names come from the schema itself, so a table added later is searched too. NULL
    // cells become empty text, which cannot match a search.
    for (const auto& t : h._query(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'")))
        for (const auto& row : h._query(QStringLiteral("SELECT * FROM \"%1\"").arg(*t.text(0))))
            for (int i = 0; i < row.size(); ++i)
                out << row.text(i).value_or(QString());
    return out;
}

// The demonstration's clock for a run that takes no real time: each reading of the clock is an hour after
// the one before, so every reply is readable at the next look, and every SMS arrives at once.
class InstantScheduler : public modem::SimScheduler {
public:
    TimePoint now() const override { return TimePoint{} + std::chrono::hours(hours_.fetch_add(1) + 1); }
    // The requested time is ignored and the task runs on the caller's thread before call_at
    // returns, so whatever it delivers is already there when the caller goes on.
    void call_at(TimePoint, std::function<void()> task) override { task(); }

private:
    // fetch_add returns the old value, so the first reading is hour 1 and the next hour 2. It is
    // mutable because now() is const, and atomic so that threads sharing the scheduler get
    // different hours.
    mutable std::atomic<qint64> hours_{0};
};

// The clerk's dialogues on the demonstration modems, as the top-up page and the session screen run them: the
// catalogue's code, then each answer, paid answers marked as the spend question leaves them.
struct DemoCounter {
    test::UiFixture& f;
    // The session takes a shared pointer, but the fixture keeps the book. The empty deleter makes
    // this one a mere reference, so it must not be used after the fixture is gone.
    std::shared_ptr<monitor::SimBook> book{f.book.get(), [](monitor::SimBook*) {}};

    // The top-up or offer `method` of `op` from `device`; `answers` are (text, price of what it buys).
    qint64 run(const QString& device, const QString& op, const QString& method, const QString& number,
               std::optional<qint64> amount,
               const QList<std::pair<QString, std::optional<qint64>>>& answers) {
        // Looks the method up by key in the operator's catalogue. The key must exist there, since
        // the result is dereferenced below without a check.
        std::optional<vantro::RechargeMethod> m;
        for (const auto& candidate : vantro::methods_for(op))
            if (candidate.key == method)
                m = candidate;
        // The PIN comes from the settings, as saved for this device, and goes both into the
        // dialled code and into the session's own list.
        const QString pin = f.settings.get_pin(device);
        const vantro::BuiltCode code = vantro::build_code(*m, number, amount, pin);
        ussd::SessionMeta meta;
        meta.kind = m->kind;
        meta.method = m->key;
        meta.operator_name = op;
        // The number must be one the catalogue accepts: a failed normalisation would be
        // dereferenced here.
        meta.number = *vantro::normalize_number(number);
        meta.amount = amount;
        // These are the same three values the demonstration test writes into the settings, so the
        // dialogues run here and the page's own checks are equally quick.
        const auto timings = [] { return ussd::SessionTimings{2.0, 0.3, 0.02}; };
        auto session = std::make_shared<ussd::UssdSession>(f.manager.get(device), timings, f.history,
                                                           QStringList{pin}, meta, book);
        session->start(code.code, code.display);
        // Answers go out in menu order. An empty price marks an answer without one, as in a plain
        // transfer's {"1", {}}; an offer carries its price on both answers, as in {"2", 500},
        // {"1", 500}.
        for (const auto& [text, price] : answers)
            session->send(text, false, true, price);
        // The session is closed before its history id is returned, so the caller can read the
        // outcome of a finished session straight away.
        session->close();
        return *session->_history_id();
    }
};

}  // namespace

// Each test builds its own Fixture, so no history, settings or page passes from one to the next.
// The language is the state they do share, which is why init() resets it. A slot ending in _data
// supplies the rows for the test of the same name.
class SimsPageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test and each data row. Expected texts are written in French,
    // and one test switches to Arabic.
    void init() { i18n::set_language(QStringLiteral("fr")); }

    void tiles_data();
    void tiles();
    void day_and_credit_tiles();
    void same_modems_only_mark_them_seen();
    void alert_texts_data();
    void alert_texts();
    void alert_tiles_and_ack_data();
    void alert_tiles_and_ack();
    void markup_in_alert_detail_is_text();
    void card_lines_data();
    void card_lines();
    void read_balance_end_to_end();
    void identify_end_to_end();
    void check_results_shown_data();
    void check_results_shown();
    void busy_modem_refused();
    void result_after_page_destroyed();
    void result_after_card_rebuilt();
    void check_all_says_what_it_skipped();
    void demo_run_and_restart_raise_no_alert();
    void demo_balance_from_the_history_data();
    void demo_balance_from_the_history();
    void threshold_parse_data();
    void threshold_parse();
    void settings_good_save();
    void settings_threshold_flags_at_once_data();
    void settings_threshold_flags_at_once();
    void settings_bad_field_writes_nothing_data();
    void settings_bad_field_writes_nothing();
    void settings_pin_kept_or_changed_data();
    void settings_pin_kept_or_changed();
    void settings_file_failure_writes_nothing();
    void rebuild_while_dialog_open();
    void reads_list();
    void clicks_read_on_the_pool();
    void late_answers_dropped_data();
    void late_answers_dropped();
    void failed_read_logged_data();
    void failed_read_logged();
    void store_failure_shows_error_line();
    void no_raw_keys_data();
    void no_raw_keys();
};

// Each row gives the modem states, the number of alerts raised on the first modem, and the value
// and tone expected in the online and watch tiles.
void SimsPageTest::tiles_data() {
    QTest::addColumn<QStringList>("states");
    QTest::addColumn<int>("alerts_on_first");
    QTest::addColumn<QString>("online");
    QTest::addColumn<QString>("online_tone");
    QTest::addColumn<QString>("watch");
    QTest::addColumn<QString>("watch_tone");
    QTest::newRow("no modem") << QStringList{} << 0 << "0/0"
                              << ""
                              << "0"
                              << "good";
    // A busy modem counts as online: "ready" and "busy" give 2/2 with no warning tone.
    QTest::newRow("all ready") << QStringList{"ready", "busy"} << 0 << "2/2"
                               << ""
                               << "0"
                               << "good";
    // A blocked modem lowers the online figure to 1/2 but is not counted as one to watch.
    QTest::newRow("blocked is not online") << QStringList{"ready", "blocked"} << 0 << "1/2"
                                           << "warn"
                                           << "0"
                                           << "good";
    // The modem in error needs no alert to be counted: its state alone makes the watch figure 1.
    QTest::newRow("error is watched") << QStringList{"ready", "error"} << 0 << "1/2"
                                      << "warn"
                                      << "1"
                                      << "bad";
    // The figure counts modems, not alerts. M0 has two alerts and counts once, M1 is in error and
    // counts once, which makes 2 and not 3.
    QTest::newRow("two alerts count once") << QStringList{"ready", "error"} << 2 << "1/2"
                                           << "warn"
                                           << "2"
                                           << "bad";
}

void SimsPageTest::tiles() {
    QFETCH(QStringList, states);
    QFETCH(int, alerts_on_first);
    QFETCH(QString, online);
    QFETCH(QString, online_tone);
    QFETCH(QString, watch);
    QFETCH(QString, watch_tone);
    Fixture f;
    ui::page_api::ModemInfos infos;
    for (int i = 0; i < states.size(); ++i)
        infos << modem_info(QStringLiteral("M%1").arg(i), QStringLiteral("Djezzy"), states[i]);
    // The row for M0 is made even when no modem is listed. The empty case thus shows that the
    // online figure follows the modems plugged in, not the SIM rows stored.
    f.sims->ensure(QStringLiteral("M0"), QStringLiteral("Djezzy"));
    if (alerts_on_first > 0)
        f.sims->raise_alert(QStringLiteral("M0"), QStringLiteral("low_balance"), QStringLiteral("10|1000"));
    if (alerts_on_first > 1)
        f.sims->raise_alert(QStringLiteral("M0"), QStringLiteral("pin_problem"), QStringLiteral("wrong"));
    // An alert of a modem that is not plugged in: a tile, but no count in the watch figure.
    f.sims->ensure(QStringLiteral("GONE"));
    f.sims->raise_alert(QStringLiteral("GONE"), QStringLiteral("balance_unreadable"), QStringLiteral("x"));
    f.page->set_modems(infos);
    f.page->refresh();
    // The first four visible "card" frames are the figure tiles. Their order is online, credit,
    // the day's top-ups and watch, so index 0 and index 3 are the two tested here.
    const QList<QFrame*> tiles = f.visible(QStringLiteral("card")).mid(0, 4);
    QCOMPARE(metric_value(tiles[0]), online);
    QCOMPARE(tiles[0]->findChild<QLabel*>("metricValue")->property("tone").toString(), online_tone);
    QCOMPARE(metric_value(tiles[3]), watch);
    QCOMPARE(tiles[3]->findChild<QLabel*>("metricValue")->property("tone").toString(), watch_tone);
    // The extra one is the tile of GONE. Alerts raised on M0 each get a tile of their own,
    // although the watch figure counts M0 once.
    QCOMPARE(f.visible(QStringLiteral("alert")).size(), 1 + alerts_on_first);
    QCOMPARE(f.page->findChildren<QFrame*>(QStringLiteral("card")).size() - 4 >= 0, true);
    const bool empty_text =
        parlune::test::shown_texts(f.page.get()).join(u'|').contains(QStringLiteral("Aucun modem détecté."));
    // The "no modem" line must appear for the empty row and for no other, so the comparison works
    // in both directions.
    QCOMPARE(empty_text, states.isEmpty());
}

void SimsPageTest::same_modems_only_mark_them_seen() {
    // A scan with the same modems rebuilds nothing and writes "seen now" later, off the interface thread.
    Fixture f;
    f.page->set_modems({modem_info("A", "Djezzy")});
    // The frame's address is kept so that the second scan can be checked for reusing the very same
    // card rather than drawing an equal one.
    QFrame* card = f.card("A");
    QVERIFY(card);
    // An old date is planted so that the write of "seen now" can be told apart from the one made
    // by the first scan.
    f.sims->update(QStringLiteral("A"),
                   {{QStringLiteral("last_seen"), QStringLiteral("2020-01-01 00:00:00")}});
    f.page->set_modems({modem_info("A", "Djezzy")});
    QCOMPARE(f.card("A"), card);
    QTRY_VERIFY(f.sims->get(QStringLiteral("A"))->last_seen != QStringLiteral("2020-01-01 00:00:00"));
    // A new modem is recorded before the rebuild shows it.
    f.page->set_modems({modem_info("A", "Djezzy"), modem_info("B", "Mobilis")});
    QVERIFY(f.card("B"));
    // The record is polled for, since get() gives an empty result until the row exists.
    QTRY_VERIFY(f.sims->get(QStringLiteral("B")));
}

void SimsPageTest::day_and_credit_tiles() {
    Fixture f;
    f.sims->ensure(QStringLiteral("A"), QStringLiteral("Djezzy"));
    // This is the whole of the credit tile: 1500 for A plus 0 for B gives 1 500 DA.
    f.sims->record_balance(QStringLiteral("A"), 1500, QStringLiteral("ussd"));
    f.sims->ensure(QStringLiteral("B"), QStringLiteral("Mobilis"));  // never read: counts 0
    topup(*f.history, QStringLiteral("A"), QStringLiteral("success"), 500, 60);
    // The limit is inclusive: exactly 86400 s old still counts for the day, while the top-up of
    // 86401 s further down does not.
    topup(*f.history, QStringLiteral("A"), QStringLiteral("success"), 1000, 86400);  // exactly at the edge
    topup(*f.history, QStringLiteral("A"), QStringLiteral("failed"), 200, 3600);
    // A top-up on a SIM without a modem still counts in the day's total, but it must not reach the
    // card of A.
    topup(*f.history, QStringLiteral("GONE"), QStringLiteral("pending_sms"), 100, 600);  // no card
    topup(*f.history, QStringLiteral("A"), QStringLiteral("success"), 900, 86401);       // too old
    f.page->set_modems({modem_info("A", "Djezzy"), modem_info("B", "Mobilis")});
    // Index 1 is the credit tile and index 2 the day's activity. The thousands separator in the
    // expected texts is U+202F, the narrow no-break space.
    const QList<QFrame*> tiles = f.visible(QStringLiteral("card"));
    QCOMPARE(metric_value(tiles[1]), QStringLiteral("1\u202f500 DA"));
    // The day's activity comes from the pool.
    QTRY_COMPARE(metric_value(tiles[2]), QStringLiteral("4"));
    // Four top-ups fall within the day, but the pending one is not decided, so the rate is 2
    // successes out of 3, or 67 %. The amount adds up the successes alone: 500 + 1000 = 1 500 DA.
    QCOMPARE(tiles[2]->findChild<QLabel*>("small")->text(), QStringLiteral("67 % réussies · 1\u202f500 DA"));
    // The card of A: 3 top-ups, 67 %, and its bar of outcomes.
    QFrame* a = f.card("A");
    QVERIFY(a);
    const QString all = parlune::test::shown_texts(a).join(u'|');
    QVERIFY2(all.contains(QStringLiteral("3 · 1\u202f500 DA")), qPrintable(all));
    QVERIFY(all.contains(QStringLiteral("67 %")));
    // HBar declares no meta-object of its own: found by its C++ type.
    ui::charts::HBar* bar = nullptr;
    for (QWidget* w : a->findChildren<QWidget*>())
        if (auto* b = dynamic_cast<ui::charts::HBar*>(w))
            bar = b;
    QVERIFY(bar);
    // The number of segments does not depend on which outcomes occurred: A has just two kinds for
    // the day, yet there are four. The first two hold its 2 successes and its 1 failure.
    QCOMPARE(bar->segments().size(), 4);
    QCOMPARE(bar->segments()[0].value, 2.0);
    QCOMPARE(bar->segments()[1].value, 1.0);
}

// The detail of a gap alert is "expected|read" and that of a low balance "credit|threshold". Rows
// that do not fit their pattern show the fallback, which is the stored text as it stands.
void SimsPageTest::alert_texts_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("expected");
    // The expected time is the row's creation time without its seconds: 09:05:33 becomes 09:05.
    const QString at = QStringLiteral("2026-03-14 09:05");
    QTest::newRow("deficit") << "balance_deficit"
                             << "1500|900"
                             << "Attendu 1\u202f500 DA, lu 900 DA (" + at + ")";
    // An expected balance can be negative, so a leading minus must still be taken as a number.
    QTest::newRow("surplus negative") << "balance_surplus"
                                      << "-300|200"
                                      << "Attendu -300 DA, lu 200 DA (" + at + ")";
    QTest::newRow("low") << "low_balance"
                         << "800|1000"
                         << "Crédit 800 DA, seuil 1\u202f000 DA";
    // With one part instead of two there is no threshold to show, so the sentence is given up and
    // the raw detail is shown.
    QTest::newRow("low one part") << "low_balance"
                                  << "800"
                                  << "800";
    QTest::newRow("gap three parts") << "balance_deficit"
                                     << "1|2|3"
                                     << "1|2|3";
    // "1 000" with a space is not read as a number, and neither is "abc", so nothing is formatted.
    QTest::newRow("gap not numbers") << "balance_deficit"
                                     << "abc|1 000"
                                     << "abc|1 000";
    QTest::newRow("pin locked") << "pin_problem"
                                << "locked"
                                << "PIN bloqué / trop de tentatives";
    QTest::newRow("pin wrong") << "pin_problem"
                               << "wrong"
                               << "PIN refusé par l’opérateur";
    // A PIN detail other than "locked" or "wrong" is shown in full: 200 characters stay 200,
    // unlike the unreadable balance in the next row.
    QTest::newRow("pin other kept whole") << "pin_problem" << QString(200, u'p') << QString(200, u'p');
    QTest::newRow("unreadable cut at 160")
        << "balance_unreadable" << QString(200, u'u') << QString(160, u'u');
    QTest::newRow("empty") << "balance_unreadable"
                           << ""
                           << "";
    // A kind the page does not know keeps its detail untouched, even though it contains the
    // separator.
    QTest::newRow("unknown kind") << "mystery"
                                  << "a|b"
                                  << "a|b";
    // A cut never splits a character outside the basic plane.
    QTest::newRow("cut by characters")
        << "balance_unreadable" << QString::fromUcs4(U"\U0001F600").repeated(170)
        << QString::fromUcs4(U"\U0001F600").repeated(160);
}

void SimsPageTest::alert_texts() {
    QFETCH(QString, kind);
    QFETCH(QString, detail);
    QFETCH(QString, expected);
    // The row is made by hand with the three fields the text depends on, so the formatting is
    // tested without a store or a page.
    storage::AlertRow a;
    a.kind = kind;
    a.detail = detail;
    a.created_at = QStringLiteral("2026-03-14 09:05:33");
    // In the last row each emoji takes two UTF-16 units, so 170 of them are 340 units. The
    // expected 160 characters are 320 units; a cut at 160 units would keep just 80.
    QCOMPARE(alert_text(a), expected);
}

// A missing amount, an unreadable balance and a PIN problem are critical, while a low credit and a
// surplus are warnings. Each title joins the kind's name with the SIM's number, grouped for
// reading.
void SimsPageTest::alert_tiles_and_ack_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("level");
    QTest::newRow("low") << "low_balance"
                         << "800|1000"
                         << "Solde bas — 0770 12 34 56"
                         << "warning";
    QTest::newRow("deficit") << "balance_deficit"
                             << "1500|900"
                             << "Écart de solde (manque) — 0770 12 34 56"
                             << "critical";
    QTest::newRow("surplus") << "balance_surplus"
                             << "900|1500"
                             << "Écart de solde (surplus) — 0770 12 34 56"
                             << "warning";
    QTest::newRow("unreadable") << "balance_unreadable"
                                << "timeout"
                                << "Solde illisible — 0770 12 34 56"
                                << "critical";
    QTest::newRow("pin") << "pin_problem"
                         << "wrong"
                         << "Problème de PIN — 0770 12 34 56"
                         << "critical";
}

void SimsPageTest::alert_tiles_and_ack() {
    QFETCH(QString, kind);
    QFETCH(QString, detail);
    QFETCH(QString, title);
    QFETCH(QString, level);
    Fixture f;
    f.sims->ensure(QStringLiteral("A"), QStringLiteral("Djezzy"));
    // The stored number is what the title shows. Without one, the title falls back to the device
    // id, as the markup test expects.
    f.sims->set_number(QStringLiteral("A"), QStringLiteral("0770123456"), std::nullopt,
                       QStringLiteral("ussd"));
    // The return value is checked so that a refused alert fails here and not later as a missing
    // tile.
    QVERIFY(f.sims->raise_alert(QStringLiteral("A"), kind, detail));
    f.page->set_modems({modem_info("A", "Djezzy")});
    const QList<QFrame*> tiles = f.visible(QStringLiteral("alert"));
    QCOMPARE(tiles.size(), 1);
    QCOMPARE(tiles[0]->property("level").toString(), level);
    QStringList shown_texts = parlune::test::shown_texts(tiles[0]);
    QVERIFY2(shown_texts.contains(title), qPrintable(shown_texts.join(u'|')));
    // The expected text is built from the stored alert with alert_text, whose own formats are
    // checked in alert_texts.
    QVERIFY(shown_texts.contains(alert_text(f.sims->open_alerts().value(0))));
    // The spy has to exist before the click, or the signal could be missed.
    QSignalSpy changed(f.page.get(), &SimsPage::changed);
    QPushButton* ack = Fixture::button(tiles[0], QStringLiteral("sims.alert.ack"));
    QVERIFY(ack);
    QTest::mouseClick(ack, Qt::LeftButton);
    // The acknowledgement is stored away from the interface thread, so the signal is awaited. Once
    // it has come, both the store and the page must already be free of the alert.
    QTRY_COMPARE(changed.size(), 1);
    QVERIFY(f.sims->open_alerts().isEmpty());
    QVERIFY(f.visible(QStringLiteral("alert")).isEmpty());
    // The section heading has to go along with the last alert, not stay above an empty space.
    QVERIFY(!parlune::test::shown_texts(f.page.get()).contains(QStringLiteral("Alertes")));
}

// Both the device id and the detail carry markup, since both end up in labels of the tile.
void SimsPageTest::markup_in_alert_detail_is_text() {
    Fixture f;
    const QString detail = QStringLiteral("<b>Solde</b> <a href='http://x'>ici</a> &amp; <img src=x>");
    f.sims->ensure(QStringLiteral("<i>dev</i>"));
    f.sims->raise_alert(QStringLiteral("<i>dev</i>"), QStringLiteral("balance_unreadable"), detail);
    f.page->refresh();
    const QList<QFrame*> tiles = f.visible(QStringLiteral("alert"));
    QCOMPARE(tiles.size(), 1);
    const QStringList texts = parlune::test::shown_texts(tiles[0]);
    QVERIFY2(texts.contains(detail), qPrintable(texts.join(u'|')));
    QVERIFY(texts.contains(QStringLiteral("Solde illisible — <i>dev</i>")));
    // QLabel::text() returns the source string even when it is drawn as rich text, so the
    // comparisons above would not notice a rendered tag. The format has to be checked as well,
    // because the QLabel default guesses from the content.
    for (QLabel* l : tiles[0]->findChildren<QLabel*>())
        if (l->text() == detail)
            QCOMPARE(l->textFormat(), Qt::PlainText);
}

// "pill" is the status property that drives the style and "pill_text" the words shown. "enabled"
// covers the two buttons that talk to the modem, and "credit_line" is the line under the balance.
void SimsPageTest::card_lines_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("with_pin");
    QTest::addColumn<bool>("with_balance");
    QTest::addColumn<QString>("pill");
    QTest::addColumn<QString>("pill_text");
    QTest::addColumn<QString>("tone");
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("credit_line");
    QTest::newRow("online") << "ready" << true << true << "online"
                            << "En ligne"
                            << "" << QStringList{} << true << "lu il y a 2 h · USSD · attendu 1\u202f800 DA";
    // The stored balance stays readable when the modem is down. What changes is the tone, the flag
    // and the two modem buttons.
    QTest::newRow("offline") << "error" << true << true << "offline"
                             << "Hors ligne"
                             << "bad" << QStringList{"Injoignable"} << false
                             << "lu il y a 2 h · USSD · attendu 1\u202f800 DA";
    // A blocked modem gets neither a tone nor a flag, and the buttons that need the modem are off.
    QTest::newRow("blocked") << "blocked" << true << true << "failed"
                             << "Non autorisé"
                             << "" << QStringList{} << false
                             << "lu il y a 2 h · USSD · attendu 1\u202f800 DA";
    // A missing PIN is flagged, but the buttons stay enabled; the refusal comes when a read is
    // actually asked for.
    QTest::newRow("no pin") << "ready" << false << true << "online"
                            << "En ligne"
                            << "" << QStringList{"PIN non défini"} << true
                            << "lu il y a 2 h · USSD · attendu 1\u202f800 DA";
    // A busy modem cannot be asked again, so its buttons are off, and a SIM without a balance says
    // so in the flag and in the credit line.
    QTest::newRow("unknown balance") << "busy" << true << false << "processing"
                                     << "Occupé"
                                     << "warn" << QStringList{"Solde inconnu"} << false << "Solde jamais lu";
}

void SimsPageTest::card_lines() {
    QFETCH(QString, state);
    QFETCH(bool, with_pin);
    QFETCH(bool, with_balance);
    QFETCH(QString, pill);
    QFETCH(QString, pill_text);
    QFETCH(QString, tone);
    QFETCH(QStringList, flags);
    QFETCH(bool, enabled);
    QFETCH(QString, credit_line);
    Fixture f;
    const QString id = QStringLiteral("OO-1");
    f.sims->ensure(id, QStringLiteral("Ooredoo"));
    f.sims->set_number(id, QStringLiteral("0555123456"), std::nullopt, QStringLiteral("sms"));
    if (with_balance) {
        // The read is stamped with the fixture's clock, so the clock goes back 7200 s for this one
        // write. It must return to kNow before the page is filled, or the line would not say two
        // hours.
        f.now = kNow.addSecs(-7200);
        f.sims->record_balance(id, 1500, QStringLiteral("ussd"));
        // The expected balance is set after the read and differs from it, 1800 against 1500, which
        // is what makes the credit line mention it.
        f.sims->update(id, {{QStringLiteral("expected_da"), qint64(1800)}});
        f.now = kNow;
    }
    if (with_pin)
        f.settings.set_pin(id, kPin);
    ModemInfo info = modem_info(id, QStringLiteral("Ooredoo DZ"), state);
    // The reason is present for each state on purpose. The check further down verifies that it is
    // shown for "blocked" and for no other state.
    info.blocked = QStringLiteral("slot_taken");
    f.page->set_modems({info});
    QFrame* c = f.card(id);
    QVERIFY(c);
    QCOMPARE(c->property("tone").toString(), tone);
    auto* status = c->findChild<QLabel*>(QStringLiteral("status"));
    QCOMPARE(status->property("status").toString(), pill);
    QCOMPARE(status->text(), pill_text);
    // Flag labels can exist while hidden, so they are filtered by visibility within the card. The
    // list is compared as a whole, which also fixes the order.
    QStringList got_flags;
    for (QLabel* l : c->findChildren<QLabel*>(QStringLiteral("flag")))
        if (l->isVisibleTo(c))
            got_flags << l->text();
    QCOMPARE(got_flags, flags);
    QCOMPARE(Fixture::button(c, QStringLiteral("sim.identify"))->isEnabled(), enabled);
    QCOMPARE(Fixture::button(c, QStringLiteral("sim.read_balance"))->isEnabled(), enabled);
    // Settings and past reads come from the store, not from the modem, so these two stay usable in
    // each state.
    QVERIFY(Fixture::button(c, QStringLiteral("sim.settings"))->isEnabled());
    QVERIFY(Fixture::button(c, QStringLiteral("sim.reads"))->isEnabled());
    const QStringList texts = parlune::test::shown_texts(c);
    QVERIFY2(texts.contains(credit_line), qPrintable(texts.join(u'|')));
    QVERIFY(texts.contains(QStringLiteral("0555 12 34 56")));
    QCOMPARE(texts.contains(i18n::tr(QStringLiteral("routing.blocked.slot_taken"))), state == "blocked");
    QVERIFY(texts.contains(QStringLiteral("4/5")));
    QVERIFY(texts.contains(QStringLiteral("1\u202f000 DA")));  // the general threshold
}

// Follows one click from the button to the modem, the SIM row and the card, then searches for
// traces of the PIN.
void SimsPageTest::read_balance_end_to_end() {
    Fixture f;
    // The capture starts before the PIN is set, so anything logged from then on is searched at the
    // end.
    base::LogCapture log;
    const ModemInfo info = f.add_modem(QStringLiteral("OO-9"), QStringLiteral("Ooredoo (d\u00e9mo)"));
    f.settings.set_pin(QStringLiteral("OO-9"), kPin);
    f.page->set_modems({info});
    QSignalSpy changed(f.page.get(), &SimsPage::changed);
    QTest::mouseClick(Fixture::button(f.card("OO-9"), QStringLiteral("sim.read_balance")), Qt::LeftButton);
    // Marked at once, before any result.
    QVERIFY(f.page->busy().contains(QStringLiteral("OO-9")));
    // The card is looked up again for each check, because a refresh may have given the SIM another
    // frame.
    QCOMPARE(f.card("OO-9")->findChild<QLabel*>(QStringLiteral("status"))->property("status").toString(),
             QStringLiteral("processing"));
    QVERIFY(!Fixture::button(f.card("OO-9"), QStringLiteral("sim.read_balance"))->isEnabled());
    // The wait runs the event loop, which is what lets the result come back from the pool. The
    // device leaves the busy set once the result has been handled.
    QTRY_VERIFY_WITH_TIMEOUT(f.page->busy().isEmpty(), 20000);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(f.infos(), QStringList{});
    QCOMPARE(f.sims->get(QStringLiteral("OO-9"))->balance_da,
             std::optional<qint64>(modem::kInitialBalanceDa));
    QVERIFY(parlune::test::shown_texts(f.card("OO-9")).contains(ui::kit::fmt_da(modem::kInitialBalanceDa)));
    // The exact list shows that the balance code went out once, with the PIN in it: *200*9753#.
    // Without this, finding no PIN elsewhere would prove nothing.
    QCOMPARE(f.devices[0]->fake_client().ussd().sent(), QStringList{QStringLiteral("*200*") + kPin + u'#'});
    // The PIN reached the modem and nothing else.
    for (const auto& r : log.records())
        QVERIFY2(!r.message.contains(kPin) && !r.trace.contains(kPin), qPrintable(r.message));
    // Every table is searched, not just the sessions, so a copy of the PIN in any text column
    // would be found.
    for (const QString& cell : all_cells(*f.history))
        QVERIFY2(!cell.contains(kPin), qPrintable(cell));
}

void SimsPageTest::identify_end_to_end() {
    Fixture f;
    // The third argument is the number the simulated SIM gives about itself. The store has none
    // yet, so the card first says that it is unknown.
    const ModemInfo info = f.add_modem(QStringLiteral("DZ-9"), QStringLiteral("Djezzy (d\u00e9mo)"),
                                       QStringLiteral("0770998877"));
    f.page->set_modems({info});
    QVERIFY(parlune::test::shown_texts(f.card("DZ-9")).contains(QStringLiteral("Numéro inconnu")));
    QTest::mouseClick(Fixture::button(f.card("DZ-9"), QStringLiteral("sim.identify")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(f.page->busy().isEmpty(), 20000);
    // The number is stored without spaces and grouped on the card alone.
    QCOMPARE(f.sims->get(QStringLiteral("DZ-9"))->phone_number, QStringLiteral("0770998877"));
    QVERIFY(parlune::test::shown_texts(f.card("DZ-9")).contains(QStringLiteral("0770 99 88 77")));
    QCOMPARE(f.infos(), QStringList{});
}

void SimsPageTest::check_results_shown_data() {
    QTest::addColumn<QString>("network");
    QTest::addColumn<bool>("identify");
    QTest::addColumn<QString>("text");  // empty: no box
    QTest::newRow("read ok") << "Djezzy (d\u00e9mo)" << false << "";
    // No PIN is set in this test, and the Ooredoo balance code needs one, so the read ends with a
    // message pointing to the settings.
    QTest::newRow("read without the PIN it needs")
        << "Ooredoo (d\u00e9mo)" << false
        << "Le code de solde de cette SIM demande le PIN revendeur : renseignez-le dans « Réglages… ».";
    QTest::newRow("read, operator unknown")
        << "Demo Telecom" << false << "Opérateur non reconnu : aucun code de consultation connu.";
    QTest::newRow("identify, operator unknown")
        << "Demo Telecom" << true << "Opérateur non reconnu : aucun code de consultation connu.";
}

void SimsPageTest::check_results_shown() {
    QFETCH(QString, network);
    QFETCH(bool, identify);
    QFETCH(QString, text);
    Fixture f;
    f.page->set_modems({f.add_modem(QStringLiteral("M-1"), network)});
    QSignalSpy changed(f.page.get(), &SimsPage::changed);
    // The page is called directly here, because the subject is the message after the check and not
    // the button.
    if (identify)
        f.page->identify(QStringLiteral("M-1"));
    else
        f.page->read_balance(QStringLiteral("M-1"));
    QTRY_VERIFY_WITH_TIMEOUT(f.page->busy().isEmpty(), 20000);
    // A check that fails still announces a change, once, just like one that succeeds.
    QCOMPARE(changed.size(), 1);
    const QStringList expected = text.isEmpty() ? QStringList() : QStringList({QStringLiteral("SIM"), text});
    QCOMPARE(f.infos(), expected);
}

// Two modems cannot be used: one whose session is already taken and one that the page lists but
// the manager does not have. Both get the same message.
void SimsPageTest::busy_modem_refused() {
    Fixture f;
    const ModemInfo info = f.add_modem(QStringLiteral("DZ-1"), QStringLiteral("Djezzy (d\u00e9mo)"));
    f.page->set_modems({info, modem_info(QStringLiteral("GONE"), QStringLiteral("Djezzy"))});
    // Takes the modem's session as another user of it would. It has to be given back at the end of
    // the test.
    QVERIFY(f.devices[0]->try_begin_session());
    f.page->read_balance(QStringLiteral("DZ-1"));
    f.page->identify(QStringLiteral("GONE"));
    const QString busy = i18n::tr(QStringLiteral("sim.busy"));
    QCOMPARE(f.infos(), (QStringList{"SIM", busy, "SIM", busy}));
    // A refused check leaves no busy mark, which nothing would clear later, and sends nothing to
    // the modem.
    QVERIFY(f.page->busy().isEmpty());
    QVERIFY(f.devices[0]->fake_client().ussd().sent().isEmpty());
    f.devices[0]->end_session();
}

void SimsPageTest::result_after_page_destroyed() {
    Fixture f;
    const ModemInfo info = f.add_modem(QStringLiteral("DZ-2"), QStringLiteral("Djezzy (d\u00e9mo)"));
    f.page->set_modems({info});
    f.page->read_balance(QStringLiteral("DZ-2"));
    // The page goes while the job is still under way, so its callbacks come back to an object that
    // no longer exists.
    f.page.reset();
    // The job still runs to its end and books the read; its callbacks find no page and are dropped.
    QTRY_VERIFY_WITH_TIMEOUT(f.sims->get(QStringLiteral("DZ-2"))->balance_da.has_value(), 20000);
    // The balance is stored before the job's last callback. Waiting for the pool to finish, and
    // then running the queued events, makes sure each callback has had its turn before the absence
    // of boxes is checked.
    QVERIFY(ui::workers::shutdown_pool(10000));
    QCoreApplication::processEvents();
    QCOMPARE(f.infos(), QStringList{});
    QCOMPARE(f.warnings(), QStringList{});
}

void SimsPageTest::result_after_card_rebuilt() {
    Fixture f;
    const ModemInfo a = f.add_modem(QStringLiteral("DZ-3"), QStringLiteral("Djezzy (d\u00e9mo)"));
    f.page->set_modems({a});
    // The card that asked shows another SIM before the result comes.
    f.page->read_balance(QStringLiteral("DZ-3"));
    // A QPointer becomes null when the frame is deleted, so the comparison below can hold only if
    // the card was reused and not replaced.
    QPointer<QFrame> old_card = f.card("DZ-3");
    ModemInfo other = modem_info(QStringLiteral("X"), QStringLiteral("Mobilis"), QStringLiteral("error"));
    // Putting X first shifts DZ-3 to the second place, and the card that asked now belongs to X.
    f.page->set_modems({other, a});
    f.page->refresh();
    // Widgets dropped by the rebuild wait for a deferred delete event. Sending those events now
    // means no leftover frame can be found by the lookups below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(f.card("X"), old_card.data());
    QVERIFY(f.card("DZ-3") != old_card.data());
    QTRY_VERIFY_WITH_TIMEOUT(f.page->busy().isEmpty(), 20000);
    // The result went to the SIM that asked, not to the card it came from.
    QVERIFY(!parlune::test::shown_texts(f.card("X")).contains(ui::kit::fmt_da(modem::kInitialBalanceDa)));
    // The result is looked up by device id when it comes, so it lands on the frame that shows DZ-3
    // by then, and the processing mark is cleared there too.
    QVERIFY(parlune::test::shown_texts(f.card("DZ-3")).contains(ui::kit::fmt_da(modem::kInitialBalanceDa)));
    QCOMPARE(f.card("DZ-3")->findChild<QLabel*>(QStringLiteral("status"))->property("status").toString(),
             QStringLiteral("online"));
}

// The four modems cover the cases: one fully checked, one lacking its PIN, one blocked and one in
// error.
void SimsPageTest::check_all_says_what_it_skipped() {
    Fixture f;
    const ModemInfo dz = f.add_modem(QStringLiteral("DZ-4"), QStringLiteral("Djezzy (d\u00e9mo)"));
    const ModemInfo oo = f.add_modem(QStringLiteral("OO-4"), QStringLiteral("Ooredoo (d\u00e9mo)"));
    f.sims->ensure(QStringLiteral("OO-4"), QStringLiteral("Ooredoo"));
    // Having a number decides how a SIM is named in the box: this one by its grouped number, the
    // other two by their device id.
    f.sims->set_number(QStringLiteral("OO-4"), QStringLiteral("0555000111"), std::nullopt,
                       QStringLiteral("sms"));
    const ModemInfo blocked =
        modem_info(QStringLiteral("BL-4"), QStringLiteral("Djezzy"), QStringLiteral("blocked"));
    const ModemInfo down =
        modem_info(QStringLiteral("ER-4"), QStringLiteral("Mobilis"), QStringLiteral("error"));
    f.page->set_modems({dz, oo, blocked, down});
    QSignalSpy changed(f.page.get(), &SimsPage::changed);
    QTest::mouseClick(Fixture::button(f.page.get(), QStringLiteral("sims.check_all")), Qt::LeftButton);
    // Just the two ready modems are marked, and at once. The blocked one and the one in error are
    // set aside at the click.
    QCOMPARE(f.page->busy(), (QSet<QString>{QStringLiteral("DZ-4"), QStringLiteral("OO-4")}));
    QTRY_VERIFY_WITH_TIMEOUT(f.page->busy().isEmpty(), 30000);
    // One change for each SIM that was checked, so the two skipped modems add none.
    QCOMPARE(changed.size(), 2);
    // One box once the last check ended; the Djezzy SIM was checked and is not in it.
    QCOMPARE(f.infos().size(), 2);
    // The SIM without a PIN comes last, although its modem was listed second. All reasons are
    // gathered in one text, which is why the box waits for the last check.
    QCOMPARE(f.infos()[1], QStringLiteral("SIM non vérifiées :\n"
                                          "BL-4 : Non autorisé\n"
                                          "ER-4 : Hors ligne\n"
                                          "0555 00 01 11 : PIN revendeur non défini"));
    QVERIFY(f.sims->get(QStringLiteral("DZ-4"))->balance_da.has_value());
    // Checking everything does both jobs: it reads the balance and asks for the number where none
    // is known.
    QVERIFY(!f.sims->get(QStringLiteral("DZ-4"))->phone_number.isEmpty());
}

// A counter's demonstration as the clerk uses it: top-ups of every kind (the unclear and the refused amounts
// too) and offers bought through the operators' menus, a check of every SIM, more of the same, then the
// program closed and started again over the same history. No check raises a balance alert: the demo's
// SIMs pay for their offers and start again from what the history says they hold.
void SimsPageTest::demo_run_and_restart_raise_no_alert() {
    Fixture f;
    f.book->low_threshold_da = 0;  // the credit runs low on purpose: only the gap alerts are looked at
    f.settings.update([](app::SettingsData& d) {
        d.poll_interval = 0.02;
        d.ussd_wait_seconds = 2.0;
        d.mobilis_wait_seconds = 0.3;
    });
    const QString dj = QStringLiteral("DEMO-0001");
    const QString mob = QStringLiteral("DEMO-0002");
    const QString oo = QStringLiteral("DEMO-0003");
    // Each SIM has its own PIN, so a code built with another SIM's would not pass unnoticed.
    f.settings.set_pin(dj, QStringLiteral("8642"));
    f.settings.set_pin(mob, QStringLiteral("5317"));
    f.settings.set_pin(oo, QStringLiteral("2468"));
    // One scheduler serves both runs, so its clock keeps moving forward over the restart and does
    // not begin again.
    const auto instant = std::make_shared<InstantScheduler>();
    ui::shell::add_demo_modems(f.manager, *f.history, instant);
    f.page->set_modems(f.manager.infos());
    QCOMPARE(f.manager.infos().size(), 3);
    DemoCounter c{f};
    // A failed check inside this lambda leaves the lambda and not the test. The busy test comes
    // first, so a click that started nothing is not taken for a finished check.
    auto check_all = [&f](SimsPage& page) {
        QTest::mouseClick(Fixture::button(&page, QStringLiteral("sims.check_all")), Qt::LeftButton);
        QVERIFY(!page.busy().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(page.busy().isEmpty(), 30000);
    };
    // The alerts are joined into one text so that a failed comparison prints which SIM raised
    // what.
    auto alerts = [&f] {
        QStringList out;
        for (const auto& a : f.sims->open_alerts())
            out << a.device_id + u' ' + a.kind + u'=' + a.detail;
        return out.join(QStringLiteral("; "));
    };
    auto outcome = [&f](qint64 id) { return f.history->raw_session(id)->text(QStringLiteral("outcome")); };
    // Reads the credit held by the simulated SIM itself, against which the page's own bookkeeping
    // is compared.
    auto credit = [&f](const QString& id) {
        return static_cast<modem::SimulatedDevice&>(*f.manager.get(id)).fake_client().ussd().balance_da();
    };
    const QString transfer = QStringLiteral("normal");

    check_all(*f.page);  // numbers and first balances: 3 420 DA each
    // The check finds the card type as well, and the fee expected on this SIM below depends on it.
    QCOMPARE(f.sims->get(mob)->card_type, QStringLiteral("sama"));
    QCOMPARE(alerts(), QString());

    QCOMPARE(outcome(c.run(dj, vantro::DJEZZY, transfer, "0770998877", 500, {{"1", {}}})), "success");
    // 777 is an amount the simulator takes while leaving the answer unclear, so the session ends
    // as "review" until a balance read settles it.
    const qint64 dj_unclear = c.run(dj, vantro::DJEZZY, transfer, "0770998877", 777, {{"1", {}}});
    QCOMPARE(outcome(dj_unclear), "review");
    // Both answers carry 500, yet the offer is one purchase: the credit checked below falls by
    // 500, not by 1000.
    QCOMPARE(outcome(c.run(dj, vantro::DJEZZY, "offers", "0770998877", {}, {{"2", 500}, {"1", 500}})),
             "success");
    QCOMPARE(outcome(c.run(mob, vantro::MOBILIS, "offers_1", "0661998877", {}, {{"1", 100}, {"1", 100}})),
             "success");
    QCOMPARE(outcome(c.run(oo, vantro::OOREDOO, transfer, "0555998877", 300, {{"1", {}}})), "success");
    // 999 also ends as "review", but nothing is taken for it. The two cases look alike to the
    // clerk and differ in the balance alone.
    const qint64 oo_refused = c.run(oo, vantro::OOREDOO, transfer, "0555998877", 999, {{"1", {}}});
    QCOMPARE(outcome(oo_refused), "review");
    QCOMPARE(outcome(c.run(oo, vantro::OOREDOO, "offers", "0555998877", {}, {{"3", 1500}, {"1", 1500}})),
             "success");

    check_all(*f.page);
    QCOMPARE(alerts(), QString());
    // The unclear 777 is part of the sum, which gives 1643 DA. For the Ooredoo SIM the refused 999
    // is left out, which gives 1620 DA.
    QCOMPARE(credit(dj), 3420 - 500 - 777 - 500);
    QCOMPARE(credit(mob), 3420 - 110);  // a Sama card pays its fee on top
    QCOMPARE(credit(oo), 3420 - 300 - 1500);
    // The second check settles both doubtful top-ups: the balance had dropped by 777 on one SIM
    // and had not moved by 999 on the other.
    QCOMPARE(outcome(dj_unclear), "success");
    QCOMPARE(outcome(oo_refused), "failed");
    // After a check the expected balance equals the credit really held. The next check compares
    // against it, so a difference here would surface later as a gap alert.
    for (const QString& id : {dj, mob, oo})
        QCOMPARE(f.sims->get(id)->expected_da, std::optional<qint64>(credit(id)));

    // More of the same, left unchecked when the program closes.
    QCOMPARE(outcome(c.run(dj, vantro::DJEZZY, transfer, "0770998877", 200, {{"1", {}}})), "success");
    // Left in doubt when the program closes, so it is the check after the restart that has to
    // settle it.
    const qint64 dj_unclear_2 = c.run(dj, vantro::DJEZZY, transfer, "0770998877", 777, {{"1", {}}});
    QCOMPARE(outcome(c.run(mob, vantro::MOBILIS, "offers_2", "0661998877", {}, {{"2", 500}, {"1", 500}})),
             "success");
    const qint64 oo_refused_2 = c.run(oo, vantro::OOREDOO, transfer, "0555998877", 999, {{"1", {}}});
    // Two doubtful top-ups now sit on one SIM that held 1620 DA. It ends at 843 DA, which fits 777
    // taken and 999 not; had 999 been taken instead, 621 DA would remain.
    const qint64 oo_unclear = c.run(oo, vantro::OOREDOO, transfer, "0555998877", 777, {{"1", {}}});
    // Remembers what each SIM holds at closing. For the Djezzy SIM that is 1643 - 200 - 777 = 666
    // DA.
    QList<qint64> held;
    for (const QString& id : {dj, mob, oo})
        held << credit(id);
    // The first page is closed before the second one opens over the same stores.
    f.page.reset();

    // The next start: new demonstration modems over the same history, a new page.
    modem::ModemManager again(f.settings, [](const QString&, const QString&, bool) { return QStringList(); });
    // The same history is passed in, and that is where the new modems get their opening credit
    // from.
    ui::shell::add_demo_modems(again, *f.history, instant);
    // Declared after its manager, so it is destroyed before it. The stores and the prompts are
    // those of the first run.
    SimsPage page(again, f.settings, *f.history, *f.sims, *f.monitor, f.prompts);
    page.set_modems(again.infos());
    check_all(page);
    QCOMPARE(alerts(), QString());
    // Each SIM started with what it held when the program closed.
    for (int i = 0; i < 3; ++i) {
        // The order of the list matches the order in which the credits were remembered.
        const auto device = again.get(QStringList{dj, mob, oo}[i]);
        QCOMPARE(static_cast<modem::SimulatedDevice&>(*device).fake_client().ussd().balance_da(), held[i]);
    }
    // Settled by the new program from the history alone, since nothing in memory came over from
    // the first run.
    QCOMPARE(outcome(dj_unclear_2), "success");
    // Two to verify on one SIM, told apart by what was taken: 777 DA, not 999 DA.
    QCOMPARE(outcome(oo_refused_2), "failed");
    QCOMPARE(outcome(oo_unclear), "success");
    // Covers both runs, as the two pages share the prompts. With each PIN set, nothing was skipped
    // and there was nothing to report.
    QCOMPARE(f.infos(), QStringList());
}

void SimsPageTest::demo_balance_from_the_history_data() {
    // Each row describes what the history knows of a SIM and the credit a demonstration modem
    // should start with, where an empty value means that the history cannot tell.
    QTest::addColumn<std::optional<qint64>>("read");      // the SIM's last read, none: never read
    QTest::addColumn<std::optional<qint64>>("expected");  // its expected balance
    // Top-ups of the SIM: "outcome amount counted reflected", or "other ..." for another SIM's.
    QTest::addColumn<QStringList>("topups");
    QTest::addColumn<std::optional<qint64>>("held");
    using B = std::optional<qint64>;
    // Without any read there is no base to subtract from, so the doubtful top-up does not produce
    // a figure.
    QTest::newRow("never read") << B{} << B{} << QStringList{"review 777 0 0"} << B{};
    // The expected balance is preferred to the last read. The success is marked as counted, so its
    // 500 is already out of the 2000.
    QTest::newRow("expected balance") << B(3000) << B(2000) << QStringList{"success 500 1 0"} << B(2000);
    // The read was taken while a top-up was in flight: it may hold it already.
    QTest::newRow("read, no expected balance yet")
        << B(1500) << B{} << QStringList{"review 500 0 0"} << B(1500);
    // The doubtful top-up was neither counted nor reflected in the read, so it is taken off: 2000
    // - 777 = 1223.
    QTest::newRow("to verify, taken") << B(2000) << B(2000) << QStringList{"review 777 0 0"} << B(1223);
    QTest::newRow("refused amount takes nothing")
        << B(2000) << B(2000) << QStringList{"review 999 0 0"} << B(2000);
    // A top-up waiting for its SMS has left the SIM already: 2000 - 500 = 1500.
    QTest::newRow("awaiting its SMS") << B(2000) << B(2000) << QStringList{"pending_sms 500 0 0"} << B(1500);
    // Either mark is enough to keep the amount from being taken off twice: reflected in the read
    // here, counted in the expected balance in the next row.
    QTest::newRow("already in the read") << B(2000) << B(2000) << QStringList{"review 777 0 1"} << B(2000);
    QTest::newRow("already counted") << B(2000) << B(2000) << QStringList{"review 777 1 0"} << B(2000);
    QTest::newRow("another SIM's") << B(2000) << B(2000) << QStringList{"other review 777 0 0"} << B(2000);
}

void SimsPageTest::demo_balance_from_the_history() {
    QFETCH(std::optional<qint64>, read);
    QFETCH(std::optional<qint64>, expected);
    QFETCH(QStringList, topups);
    QFETCH(std::optional<qint64>, held);
    Fixture f;
    const QString id = QStringLiteral("DEMO-0001");
    f.sims->ensure(id, QStringLiteral("Djezzy"));
    // Both columns are written directly, so a row can describe pairs of values that a normal read
    // would not leave behind.
    f.sims->update(id, {{QStringLiteral("balance_da"), storage::Value(read)},
                        {QStringLiteral("expected_da"), storage::Value(expected)}});
    // The line is taken by value because remove() edits it in place.
    for (QString line : topups) {
        const bool other = line.startsWith(QLatin1String("other "));
        // "review 777 0 1" splits into the outcome, the amount, the counted mark and the reflected
        // mark. The prefix for another SIM is removed first so that the positions stay the same.
        const QStringList w = line.remove(QStringLiteral("other ")).split(u' ');
        const qint64 s = f.history->start_session(
            other ? QStringLiteral("DEMO-0002") : id, QStringLiteral("Djezzy"), QStringLiteral("*760#"),
            {.kind = QStringLiteral("transfer"), .amount_da = w[1].toLongLong()});
        f.history->end_session(s, QStringLiteral("closed"));
        f.history->set_outcome(s, {*parlune::vantro::status_of(w[0]), QString()});
        // The two marks are written after set_outcome, so the row ends up with the marks of the
        // test case whatever was there before.
        f.history->_exec(
            QStringLiteral("UPDATE sessions SET debit_counted=?, balance_reflected=? WHERE id=?"),
            {w[2].toLongLong(), w[3].toLongLong(), s});
    }
    // The function is called directly on the store, with no modem or page, so the result depends
    // on the rows above alone.
    QCOMPARE(ui::shell::demo_balance(*f.history, id), held);
}

void SimsPageTest::threshold_parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("value");  // -1: none
    // Blank text is accepted and means that the SIM has no threshold of its own, which is not the
    // same as the zero in the next row.
    QTest::newRow("blank") << "  " << true << qint64(-1);
    QTest::newRow("zero") << "0" << true << qint64(0);
    QTest::newRow("spaces around") << " 1500 " << true << qint64(1500);
    // The highest value accepted. One more is refused, and so is 99999999, which has the same
    // number of digits.
    QTest::newRow("top") << "10000000" << true << qint64(10000000);
    QTest::newRow("above") << "10000001" << false << qint64(-1);
    QTest::newRow("eight digits") << "99999999" << false << qint64(-1);
    // Grouped figures are refused and not trimmed, so "1,000" cannot slip through as 1.
    QTest::newRow("group comma") << "1,000" << false << qint64(-1);
    QTest::newRow("group space") << "1 000" << false << qint64(-1);
    QTest::newRow("negative") << "-5" << false << qint64(-1);
    QTest::newRow("plus") << "+5" << false << qint64(-1);
    QTest::newRow("letters") << "abc" << false << qint64(-1);
    QTest::newRow("decimal") << "10.5" << false << qint64(-1);
    // These are digits to Unicode, but just 0 to 9 are accepted.
    QTest::newRow("arabic digits") << "\u0661\u0660\u0660" << false << qint64(-1);
    // Far beyond 64 bits: it must be refused, not wrapped around into some valid value.
    QTest::newRow("huge") << "99999999999999999999999" << false << qint64(-1);
}

void SimsPageTest::threshold_parse() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(qint64, value);
    // Starts empty, so a blank text that is accepted leaves it empty and compares as -1. After a
    // refusal the value is not looked at.
    std::optional<qint64> out;
    QCOMPARE(parse_threshold(text, out), ok);
    if (ok)
        QCOMPARE(out.value_or(-1), value);
}

void SimsPageTest::settings_good_save() {
    Fixture f;
    f.sims->ensure(QStringLiteral("MB-1"), QStringLiteral("Mobilis"));
    f.page->set_modems({modem_info(QStringLiteral("MB-1"), QStringLiteral("Mobilis"))});
    f.script = [](SimSettingsDialog& d) {
        QCOMPARE(test::child<QLineEdit>(&d, QStringLiteral("resellerPin"))->echoMode(), QLineEdit::Password);
        // The international form with spaces is saved as the national one: +213 660 12 34 56
        // becomes 0660123456.
        test::child<QLineEdit>(&d, QStringLiteral("simNumber"))->setText(QStringLiteral("+213 660 12 34 56"));
        test::child<QLineEdit>(&d, QStringLiteral("threshold"))->setText(QStringLiteral("2500"));
        test::child<QLineEdit>(&d, QStringLiteral("resellerPin"))->setText(kPin);
        test::child<QPlainTextEdit>(&d, QStringLiteral("note"))
            ->setPlainText(QStringLiteral("  ligne 1\nligne 2 \n\n"));
        // check() does what the save button leads to: it validates the fields and accepts the
        // dialog if all are good.
        d.check();
    };
    QSignalSpy changed(f.page.get(), &SimsPage::changed);
    QTest::mouseClick(Fixture::button(f.card("MB-1"), QStringLiteral("sim.settings")), Qt::LeftButton);
    // The dialog opens after the pool has read the SIM row, so it is awaited. By then the script
    // has run as well, and the lines below can look at what was saved.
    QTRY_COMPARE(f.dialogs(), 1);
    QCOMPARE(changed.size(), 1);
    const storage::SimRow sim = *f.sims->get(QStringLiteral("MB-1"));
    QCOMPARE(sim.phone_number, QStringLiteral("0660123456"));
    QCOMPARE(sim.card_type, QStringLiteral("arseli"));
    QCOMPARE(sim.number_source, QStringLiteral("manual"));
    QCOMPARE(sim.low_threshold_da, std::optional<qint64>(2500));
    // Blank space is trimmed at both ends of the note, while the line break inside it is kept.
    QCOMPARE(sim.note, QStringLiteral("ligne 1\nligne 2"));
    QCOMPARE(f.settings.get_pin(QStringLiteral("MB-1")), kPin);
    const QByteArray file = read_all(app::Settings::path());
    // An empty or absent file would pass the next check without proving anything, so it is ruled
    // out first.
    QVERIFY(!file.isEmpty());
    QVERIFY(!file.contains(kPin.toUtf8()));
    // The card was redrawn by the save, and the SIM's own 2 500 DA replaces the general 1 000 DA.
    QVERIFY(parlune::test::shown_texts(f.card("MB-1")).contains(QStringLiteral("2\u202f500 DA")));
    QVERIFY(!parlune::test::shown_texts(f.page.get()).join(u'|').contains(kPin));
}

void SimsPageTest::settings_threshold_flags_at_once_data() {
    QTest::addColumn<std::optional<qint64>>("balance");  // the last good read, none before any
    QTest::addColumn<bool>("open_before");               // a low-balance alert already open
    QTest::addColumn<QString>("threshold");              // typed in the dialog; blank: the general 1000 DA
    QTest::addColumn<QString>("alert");                  // the open low-balance alert's detail after, "" none
    // The credit of 1500 was fine under the general 1000 and is too low under the new 2000, so
    // saving opens an alert with both figures.
    QTest::newRow("raised above the credit") << std::optional<qint64>(1500) << false << "2000"
                                             << "1500|2000";
    // The reverse case: 1500 is above the new 1200, so the open alert is closed by the save.
    QTest::newRow("lowered under the credit") << std::optional<qint64>(1500) << true << "1200"
                                              << "";
    QTest::newRow("cleared, general applies") << std::optional<qint64>(800) << false << ""
                                              << "800|1000";
    QTest::newRow("cleared, credit above general") << std::optional<qint64>(1500) << true << ""
                                                   << "";
    // Without a balance there is nothing to compare, so even a threshold of 5000 raises no alert.
    QTest::newRow("no read yet") << std::optional<qint64>() << false << "5000"
                                 << "";
}

// Saving the threshold re-reads the flag from the last balance read, without waiting for the next read.
void SimsPageTest::settings_threshold_flags_at_once() {
    QFETCH(std::optional<qint64>, balance);
    QFETCH(bool, open_before);
    QFETCH(QString, threshold);
    QFETCH(QString, alert);
    Fixture f;
    const QString id = QStringLiteral("MB-1");
    f.sims->ensure(id, QStringLiteral("Mobilis"));
    if (balance)
        f.sims->record_balance(id, *balance, QStringLiteral("ussd"), QString(), true);
    // The planted detail names a threshold of 9000 that no row uses, so an alert that was simply
    // left alone cannot pass for a new one.
    if (open_before)
        f.sims->raise_alert(id, QStringLiteral("low_balance"), QStringLiteral("1500|9000"));
    f.page->set_modems({modem_info(id, QStringLiteral("Mobilis"))});
    f.script = [&](SimSettingsDialog& d) {
        test::child<QLineEdit>(&d, QStringLiteral("threshold"))->setText(threshold);
        test::child<QLineEdit>(&d, QStringLiteral("resellerPin"))->setText(kPin);
        d.check();
    };
    QTest::mouseClick(Fixture::button(f.card(id), QStringLiteral("sim.settings")), Qt::LeftButton);
    QTRY_COMPARE(f.dialogs(), 1);
    QStringList details;
    // Alerts of other kinds are ignored, as the threshold concerns the low-balance one.
    for (const storage::AlertRow& a : f.sims->open_alerts(id))
        if (a.kind == QLatin1String("low_balance"))
            details << a.detail;
    QCOMPARE(details, alert.isEmpty() ? QStringList() : QStringList{alert});
    // The card shows the flag from the same save.
    QCOMPARE(parlune::test::shown_texts(f.card(id)).join(u'|').contains(i18n::tr("alert.low_balance")),
             !alert.isEmpty());
}

// Each row has exactly one bad field and good values elsewhere, so the error shown can be traced
// to that field.
void SimsPageTest::settings_bad_field_writes_nothing_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("threshold");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<QString>("error_key");
    QTest::newRow("threshold grouped") << "0661234567"
                                       << "1,000" << kPin << "sim.settings.err.threshold";
    QTest::newRow("threshold negative") << "0661234567"
                                        << "-5" << kPin << "sim.settings.err.threshold";
    QTest::newRow("threshold too high") << "0661234567"
                                        << "99999999" << kPin << "sim.settings.err.threshold";
    QTest::newRow("threshold letters") << "0661234567"
                                       << "abc" << kPin << "sim.settings.err.threshold";
    // Two digits are too few and the nine of the next row are too many; the PIN 9753 used
    // elsewhere passes.
    QTest::newRow("pin too short") << "0661234567"
                                   << "500"
                                   << "12"
                                   << "sim.settings.err.pin";
    QTest::newRow("pin too long") << "0661234567"
                                  << "500"
                                  << "123456789"
                                  << "sim.settings.err.pin";
    QTest::newRow("number") << "12345"
                            << "500" << kPin << "vantro.err.number";
}

void SimsPageTest::settings_bad_field_writes_nothing() {
    QFETCH(QString, number);
    QFETCH(QString, threshold);
    QFETCH(QString, pin);
    QFETCH(QString, error_key);
    Fixture f;
    f.sims->ensure(QStringLiteral("MB-2"), QStringLiteral("Mobilis"));
    // The row gets a note and a threshold first, so an unwanted write would show as a change and
    // not merely as a filled blank.
    f.sims->update(QStringLiteral("MB-2"), {{QStringLiteral("note"), QStringLiteral("avant")},
                                            {QStringLiteral("low_threshold_da"), qint64(700)}});
    const storage::SimRow before = *f.sims->get(QStringLiteral("MB-2"));
    QString error;
    // Starts as true, so the check below can pass only if the script really ran and found the
    // dialog refused.
    bool accepted = true;
    f.script = [&](SimSettingsDialog& d) {
        test::child<QLineEdit>(&d, QStringLiteral("simNumber"))->setText(number);
        test::child<QLineEdit>(&d, QStringLiteral("threshold"))->setText(threshold);
        test::child<QLineEdit>(&d, QStringLiteral("resellerPin"))->setText(pin);
        // The note is valid and new in each row. It must be held back with the rest: one bad field
        // stops the whole save.
        test::child<QPlainTextEdit>(&d, QStringLiteral("note"))->setPlainText(QStringLiteral("après"));
        d.check();
        // isHidden() reads the label's own hidden mark, so it works although the dialog is not on
        // screen. The text must be read here, while the dialog exists.
        error = test::child<QLabel>(&d, QStringLiteral("rcErrSmall"))->isHidden()
                    ? QString()
                    : test::child<QLabel>(&d, QStringLiteral("rcErrSmall"))->text();
        accepted = d.result() == QDialog::Accepted;
    };
    QSignalSpy changed(f.page.get(), &SimsPage::changed);
    f.page->edit(QStringLiteral("MB-2"));
    QTRY_COMPARE(f.dialogs(), 1);
    QVERIFY(!accepted);
    QCOMPARE(error, i18n::tr(error_key));
    QCOMPARE(*f.sims->get(QStringLiteral("MB-2")), before);
    QCOMPARE(f.settings.get_pin(QStringLiteral("MB-2")), QString());
    // The settings file does not exist until a first save, so its absence shows that no save was
    // even begun.
    QVERIFY(!QFile::exists(app::Settings::path()));
    QCOMPARE(changed.size(), 0);
}

void SimsPageTest::settings_pin_kept_or_changed_data() {
    QTest::addColumn<QString>("typed");  // "=": left as it was
    QTest::addColumn<QString>("pin_after");
    QTest::addColumn<QString>("problem_after");
    QTest::addColumn<bool>("file_written");
    // An unchanged PIN writes no file and keeps the recorded problem: the operator refused this
    // PIN, and it is still the same one.
    QTest::newRow("unchanged") << "="
                               << "1234"
                               << "wrong" << false;
    // A new PIN clears the problem, since the refusal concerned the old one. Emptying the field in
    // the next row clears it too.
    QTest::newRow("changed") << "4321"
                             << "4321"
                             << "" << true;
    QTest::newRow("emptied") << ""
                             << ""
                             << "" << true;
}

void SimsPageTest::settings_pin_kept_or_changed() {
    QFETCH(QString, typed);
    QFETCH(QString, pin_after);
    QFETCH(QString, problem_after);
    QFETCH(bool, file_written);
    Fixture f;
    f.sims->ensure(QStringLiteral("OO-2"), QStringLiteral("Ooredoo"));
    f.sims->update(QStringLiteral("OO-2"), {{QStringLiteral("pin_problem"), QStringLiteral("wrong")}});
    // set_pin changes the settings in memory and not the file, which is why the unchanged row can
    // expect no file at all.
    f.settings.set_pin(QStringLiteral("OO-2"), QStringLiteral("1234"));
    // The PIN of a second device has to survive each of the three cases, in memory and in the
    // file.
    f.settings.set_pin(QStringLiteral("OTHER"), QStringLiteral("5555"));
    f.script = [&](SimSettingsDialog& d) {
        QCOMPARE(test::child<QLineEdit>(&d, QStringLiteral("resellerPin"))->text(), QStringLiteral("1234"));
        QCOMPARE(test::child<QLineEdit>(&d, QStringLiteral("resellerPin"))->echoMode(), QLineEdit::Password);
        // The field holds the PIN but displays four mask characters. The mask is asked of the
        // style, because it differs from one style to another.
        QCOMPARE(test::child<QLineEdit>(&d, QStringLiteral("resellerPin"))->displayText(),
                 QString(4, QChar(char16_t(test::child<QLineEdit>(&d, QStringLiteral("resellerPin"))
                                               ->style()
                                               ->styleHint(QStyle::SH_LineEdit_PasswordCharacter)))));
        if (typed != QLatin1String("="))
            test::child<QLineEdit>(&d, QStringLiteral("resellerPin"))->setText(typed);
        // The note changes in each row, so the SIM row is saved even when the PIN is left as it
        // was.
        test::child<QPlainTextEdit>(&d, QStringLiteral("note"))->setPlainText(QStringLiteral("n"));
        d.check();
    };
    f.page->edit(QStringLiteral("OO-2"));
    QTRY_COMPARE(f.dialogs(), 1);
    QCOMPARE(f.settings.get_pin(QStringLiteral("OO-2")), pin_after);
    QCOMPARE(f.settings.get_pin(QStringLiteral("OTHER")), QStringLiteral("5555"));
    QCOMPARE(f.sims->get(QStringLiteral("OO-2"))->pin_problem, problem_after);
    QCOMPARE(f.sims->get(QStringLiteral("OO-2"))->note, QStringLiteral("n"));
    QCOMPARE(QFile::exists(app::Settings::path()), file_written);
    if (file_written) {
        // What is in memory is what the file holds.
        std::unique_ptr<app::Settings> loaded = app::Settings::load();
        // Loading into a fresh object checks the file itself, and shows that a stored PIN can be
        // read back.
        QCOMPARE(loaded->get_pin(QStringLiteral("OO-2")), pin_after);
        QCOMPARE(loaded->get_pin(QStringLiteral("OTHER")), QStringLiteral("5555"));
    }
}

void SimsPageTest::settings_file_failure_writes_nothing() {
    Fixture f;
    f.sims->ensure(QStringLiteral("MB-3"), QStringLiteral("Mobilis"));
    const storage::SimRow before = *f.sims->get(QStringLiteral("MB-3"));
    // A folder in place of the settings file: the file cannot be replaced.
    QVERIFY(QDir().mkpath(app::Settings::path() + QStringLiteral("/blocked")));
    // All fields are valid, so the settings file is the one thing that can stop this save.
    f.script = [](SimSettingsDialog& d) {
        test::child<QLineEdit>(&d, QStringLiteral("simNumber"))->setText(QStringLiteral("0661234567"));
        test::child<QLineEdit>(&d, QStringLiteral("threshold"))->setText(QStringLiteral("300"));
        test::child<QLineEdit>(&d, QStringLiteral("resellerPin"))->setText(kPin);
        d.check();
    };
    QSignalSpy changed(f.page.get(), &SimsPage::changed);
    f.page->edit(QStringLiteral("MB-3"));
    QTRY_COMPARE(f.dialogs(), 1);
    // The SIM row must be as before: a save that fails on the file leaves neither half of the
    // change behind, in the store or in memory.
    QCOMPARE(*f.sims->get(QStringLiteral("MB-3")), before);
    QCOMPARE(f.settings.get_pin(QStringLiteral("MB-3")), QString());
    // Title and text of a single box. The message gives the cause but must not quote the PIN that
    // could not be saved.
    QCOMPARE(f.warnings().size(), 2);
    QVERIFY(f.warnings()[1].startsWith(QStringLiteral("Réglages non enregistrés : ")));
    QVERIFY(!f.warnings()[1].contains(kPin));
    QCOMPARE(changed.size(), 0);
}

void SimsPageTest::rebuild_while_dialog_open() {
    Fixture f;
    f.sims->ensure(QStringLiteral("DZ-5"), QStringLiteral("Djezzy"));
    f.page->set_modems({modem_info(QStringLiteral("DZ-5"), QStringLiteral("Djezzy"))});
    QPointer<QFrame> asked = f.card("DZ-5");
    // The page is called again from inside its own dialog call, as happens when a scan comes in
    // while the clerk is typing.
    f.script = [&](SimSettingsDialog& d) {
        // A scan and a refresh pass while the dialog is open: the card that asked shows another SIM.
        f.page->set_modems(
            {modem_info(QStringLiteral("OTHER"), QStringLiteral("Mobilis")),
             modem_info(QStringLiteral("DZ-5"), QStringLiteral("Djezzy"), QStringLiteral("busy"))});
        f.page->refresh();
        // Deletes dropped widgets while the dialog is still open, so code that held on to one of
        // them would be caught here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(f.card("OTHER"), asked.data());
        test::child<QLineEdit>(&d, QStringLiteral("threshold"))->setText(QStringLiteral("1200"));
        d.check();
    };
    QTest::mouseClick(Fixture::button(asked, QStringLiteral("sim.settings")), Qt::LeftButton);
    QTRY_COMPARE(f.dialogs(), 1);
    // The save goes by the device id the dialog was opened for, not by whatever its card shows
    // now.
    QCOMPARE(f.sims->get(QStringLiteral("DZ-5"))->low_threshold_da, std::optional<qint64>(1200));
    // The other SIM may or may not have a row by now, so the row is tested before its threshold is
    // read.
    QVERIFY(!f.sims->get(QStringLiteral("OTHER")) || !f.sims->get(QStringLiteral("OTHER"))->low_threshold_da);
    QVERIFY(parlune::test::shown_texts(f.card("DZ-5")).contains(QStringLiteral("1\u202f200 DA")));
}

void SimsPageTest::reads_list() {
    Fixture f;
    const QString id = QStringLiteral("MB-7");
    f.sims->ensure(id, QStringLiteral("Mobilis"));
    f.page->show_reads(id);
    QTRY_COMPARE(f.infos(), (QStringList{"Lectures du solde", "Solde jamais lu"}));
    // Empties the record so that the box counted next is the one of the second request.
    f.prompts.clear();
    f.sims->record_balance(id, 100, QStringLiteral("ussd"), QStringLiteral("old"));
    // Gives the balances 1500 to 1513. With the older read above and the failed one below that
    // makes 16 reads, one more than the list shows.
    for (int i = 0; i < 14; ++i)
        f.sims->record_balance(id, 1500 + i, QStringLiteral("ussd"), QStringLiteral("r%1").arg(i));
    // A failed read keeps the operator's reply. This one has markup, two kinds of line break and
    // more text than fits.
    f.sims->record_failed_read(id, QStringLiteral("<b>pas</b>\nde\r\nréponse ") + QString(100, u'x'));
    f.page->show_reads(id);
    QTRY_COMPARE(f.infos().size(), 2);
    const QStringList lines = f.infos()[1].split(u'\n');
    QCOMPARE(lines.size(), 30);  // 15 reads of two lines, the oldest left out
    // The clock stands still, so all reads carry the same time, and newest first cannot come from
    // the time alone.
    const QString ts = base::stamp(kNow);
    QCOMPARE(lines[0], ts + QStringLiteral("  ·  illisible  ·  \u2014"));
    // Line feeds become spaces so that a reply stays on one line, while the carriage return is
    // kept. The cut at 90 leaves out the indent: 23 characters of reply and then 67 of the 100 x.
    QCOMPARE(lines[1], QStringLiteral("      ") +
                           (QStringLiteral("<b>pas</b> de\r réponse ") + QString(100, u'x')).left(90));
    // The latest good read is 1500 + 13 = 1513, right after the failed one, which is newer.
    QCOMPARE(lines[2], ts + QStringLiteral("  ·  1\u202f513 DA  ·  USSD"));
    QCOMPARE(lines[3], QStringLiteral("      r13"));
    QVERIFY(!f.infos()[1].contains(QStringLiteral("old")));
}

// The clerk's clicks on an alert, a card and "Tout vérifier" call no store on the interface thread: the
// dialog and the box open with what is stored once the pool has read it.
void SimsPageTest::clicks_read_on_the_pool() {
    Fixture f;
    // Two modems on purpose: one whose SIM has a number, a threshold, a note and an alert, and one
    // without any row until the page records it.
    const ModemInfo known = f.add_modem(QStringLiteral("DZ-8"), QStringLiteral("Djezzy"));
    const ModemInfo fresh = f.add_modem(QStringLiteral("DZ-9"), QStringLiteral("Djezzy"));
    const QString id = known.device_id;
    f.sims->ensure(id, QStringLiteral("Djezzy"));
    f.sims->set_number(id, QStringLiteral("0770111222"), std::nullopt, QStringLiteral("manual"));
    f.sims->update(id, {{QStringLiteral("low_threshold_da"), qint64(700)},
                        {QStringLiteral("note"), QStringLiteral("comptoir")}});
    f.sims->record_balance(id, 1234, QStringLiteral("ussd"), QStringLiteral("lu"));
    QVERIFY(f.sims->raise_alert(id, QStringLiteral("pin_problem"), QStringLiteral("wrong")));
    f.page->set_modems({known, fresh});
    // Setting the modems starts work in the background. Both waits let it end before the watch
    // begins, so that what follows comes from the clicks.
    QTRY_VERIFY(f.history->published().sim(fresh.device_id).has_value());
    QTRY_VERIFY(!f.page->reading());
    QStringList shown;  // what each dialog opened with; closed without saving
    // Notes what the fields hold on opening and does not call check(), so the dialog ends without
    // saving.
    f.script = [&](SimSettingsDialog& d) {
        shown << d.windowTitle() << test::child<QLineEdit>(&d, QStringLiteral("simNumber"))->text()
              << test::child<QLineEdit>(&d, QStringLiteral("threshold"))->text()
              << test::child<QPlainTextEdit>(&d, QStringLiteral("note"))->toPlainText();
    };

    // From here until the watch is lifted, statements run on this thread are recorded. The test
    // must not query the store itself in between, which is why it looks at the page and the
    // prompts alone.
    f.history->watch_thread(std::this_thread::get_id());
    QCOMPARE(f.visible(QStringLiteral("alert")).size(), 1);
    QTest::mouseClick(Fixture::button(f.page.get(), QStringLiteral("sims.alert.ack")), Qt::LeftButton);
    QTRY_VERIFY(f.visible(QStringLiteral("alert")).isEmpty());
    QTest::mouseClick(Fixture::button(f.card(id), QStringLiteral("sim.settings")), Qt::LeftButton);
    QTRY_COMPARE(f.dialogs(), 1);
    QCOMPARE(shown, (QStringList{QStringLiteral("Réglages de la SIM DZ-8"), QStringLiteral("0770111222"),
                                 QStringLiteral("700"), QStringLiteral("comptoir")}));
    QTest::mouseClick(Fixture::button(f.card(id), QStringLiteral("sim.reads")), Qt::LeftButton);
    QTRY_COMPARE(f.infos().size(), 2);
    QCOMPARE(f.infos(),
             (QStringList{QStringLiteral("Lectures du solde"),
                          base::stamp(kNow) + QStringLiteral("  ·  1\u202f234 DA  ·  USSD\n      lu")}));
    // Also sets the dialog count back to zero, so the later wait for one dialog means the next
    // one.
    f.prompts.clear();
    QTest::mouseClick(Fixture::button(f.page.get(), QStringLiteral("sims.check_all")), Qt::LeftButton);
    QCOMPARE(f.page->busy(), (QSet<QString>{id, fresh.device_id}));
    QTRY_VERIFY_WITH_TIMEOUT(f.page->busy().isEmpty(), 30000);
    // Both SIMs could be checked without a PIN, so there is nothing to report.
    QCOMPARE(f.infos(), QStringList());
    // A SIM without a record yet: the dialog opens on the record just made.
    shown.clear();
    f.page->edit(QStringLiteral("NEW-1"));
    QTRY_COMPARE(f.dialogs(), 1);
    QCOMPARE(shown,
             (QStringList{QStringLiteral("Réglages de la SIM NEW-1"), QString(), QString(), QString()}));
    // The list is taken before the watch is lifted, and the lift comes before the store is queried
    // again below. A thread id made by default stands for no thread.
    const QStringList calls = f.history->watched_statements();
    f.history->watch_thread({});
    QVERIFY2(calls.isEmpty(), qPrintable(calls.join(u'\n')));

    // The check read the number of the SIM that had none, and kept the one typed by hand.
    QCOMPARE(f.sims->get(id)->phone_number, QStringLiteral("0770111222"));
    QVERIFY(!f.sims->get(fresh.device_id)->phone_number.isEmpty());
    QVERIFY(f.sims->get(id)->balance_da.has_value());
    QVERIFY(f.sims->get(QStringLiteral("NEW-1")).has_value());
    // The PIN alert acknowledged earlier must still be closed after the check.
    for (const storage::AlertRow& a : f.sims->open_alerts())
        QVERIFY2(a.kind != QLatin1String("pin_problem"), qPrintable(a.kind));
}

void SimsPageTest::late_answers_dropped_data() {
    QTest::addColumn<QStringList>("clicks");   // "settings <id>", "reads <id>" or "shutdown", at once
    QTest::addColumn<QStringList>("dialogs");  // the devices of the dialogs opened
    QTest::addColumn<int>("boxes");
    // Closing the page after the click cancels the answer: neither a dialog nor a box may appear.
    QTest::newRow("settings, page closed") << QStringList{"settings A", "shutdown"} << QStringList() << 0;
    QTest::newRow("reads, page closed") << QStringList{"reads A", "shutdown"} << QStringList() << 0;
    QTest::newRow("settings, then another's")
        << QStringList{"settings A", "settings B"} << QStringList{"B"} << 0;
    // The two kinds of request replace each other too: asking for the reads of A drops the dialog
    // that was asked for just before.
    QTest::newRow("settings, then reads") << QStringList{"settings A", "reads A"} << QStringList() << 1;
    QTest::newRow("reads, then settings") << QStringList{"reads A", "settings B"} << QStringList{"B"} << 0;
}

// Only the last click shows its answer, and none shows once the page is closed.
void SimsPageTest::late_answers_dropped() {
    QFETCH(QStringList, clicks);
    QFETCH(QStringList, dialogs);
    QFETCH(int, boxes);
    Fixture f;
    for (const char* id : {"A", "B"})
        f.sims->ensure(QString::fromLatin1(id), QStringLiteral("Mobilis"));
    QStringList opened;
    f.script = [&](SimSettingsDialog& d) { opened << d.windowTitle(); };
    // The clicks follow each other without a return to the event loop, so no answer can arrive
    // between them and the last one is known before the first answer is handled.
    for (const QString& click : clicks) {
        const QStringList w = click.split(u' ');
        if (w[0] == QLatin1String("settings"))
            f.page->edit(w[1]);
        else if (w[0] == QLatin1String("reads"))
            f.page->show_reads(w[1]);
        else
            f.page->shutdown();
    }
    QStringList expected;
    for (const QString& id : dialogs)
        expected << i18n::tr("sim.settings.title", {{QStringLiteral("device"), id}});
    // Where nothing is expected, this holds at once and proves little. It is the pause below and
    // the second comparison that give a late answer time to show up.
    QTRY_COMPARE(opened, expected);
    QTRY_COMPARE(f.infos().size(), 2 * boxes);
    // The earlier click's answer has come and gone meanwhile.
    QTest::qWait(300);
    QCOMPARE(opened, expected);
    QCOMPARE(f.infos().size(), 2 * boxes);
}

void SimsPageTest::failed_read_logged_data() {
    QTest::addColumn<bool>("settings");  // the settings dialog, else the balance reads
    QTest::addColumn<QString>("table");  // dropped under the page
    QTest::addColumn<QString>("line");
    QTest::newRow("settings") << true << "sims"
                              << "Fiche SIM illisible";
    QTest::newRow("reads") << false << "balance_reads"
                           << "Lectures du solde illisibles";
}

// A store that cannot be read: one error line in the log, as before, and nothing opens.
void SimsPageTest::failed_read_logged() {
    QFETCH(bool, settings);
    QFETCH(QString, table);
    QFETCH(QString, line);
    Fixture f;
    f.sims->ensure(QStringLiteral("A"), QStringLiteral("Mobilis"));
    // The table is removed from under the running page, so the query fails while the store itself
    // stays open.
    f.history->_exec(QStringLiteral("DROP TABLE ") + table);
    base::LogCapture logs;
    if (settings)
        f.page->edit(QStringLiteral("A"));
    else
        f.page->show_reads(QStringLiteral("A"));
    // Keeps warnings and errors, each with its logger's name, so ordinary messages do not disturb
    // the comparison.
    const auto seen = [&logs] {
        QStringList out;
        for (const base::LogRecord& r : logs.records())
            if (r.level >= base::LogLevel::Warning)
                out << r.name + u' ' + r.message;
        return out;
    };
    // Waits for the first line, then leaves time for a second. The exact comparison that follows
    // allows one and no more.
    QTRY_VERIFY(!seen().isEmpty());
    QTest::qWait(300);
    QCOMPARE(seen(), QStringList{QStringLiteral("parlune.ui.sims ") + line});
    QCOMPARE(f.dialogs(), 0);
    // Boxes of each kind are counted here, so a warning would be noticed as well as an information
    // box.
    QCOMPARE(f.prompts.boxes().size(), 0);
}

void SimsPageTest::store_failure_shows_error_line() {
    Fixture f;
    f.page->set_modems({modem_info(QStringLiteral("A"), QStringLiteral("Djezzy"))});
    // The first reading has to end before the table goes, or it could fail instead of the refresh
    // that is being tested.
    QTRY_VERIFY(!f.page->reading());
    f.history->_exec(QStringLiteral("DROP TABLE sessions"));
    f.page->refresh();
    QTRY_VERIFY(!f.page->reading());
    // The tiles and the card of the earlier, good display may still wait for deletion. They are
    // removed now so that the lookups see the new display alone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The header and one error line: no tile, no card, no half of a grid.
    auto* error = f.page->findChild<QLabel*>(QStringLiteral("rcErrSmall"));
    QVERIFY(error);
    QVERIFY2(error->text().startsWith(QStringLiteral("Page incomplète : ")), qPrintable(error->text()));
    QVERIFY(f.visible(QStringLiteral("card")).isEmpty());
    // The header keeps its refresh button, so the page can be asked to read again.
    QVERIFY(Fixture::button(f.page.get(), QStringLiteral("refresh")));
}

void SimsPageTest::no_raw_keys_data() {
    QTest::addColumn<QString>("lang");
    QTest::newRow("fr") << "fr";
    QTest::newRow("ar") << "ar";
}

void SimsPageTest::no_raw_keys() {
    QFETCH(QString, lang);
    // Set before the fixture, so that the page is built in the language being tested.
    i18n::set_language(lang);
    Fixture f;
    for (const char* id : {"A", "B", "C", "D"})
        f.sims->ensure(QString::fromLatin1(id), QStringLiteral("Mobilis"));
    f.sims->update(QStringLiteral("A"), {{QStringLiteral("card_type"), QStringLiteral("sama")}});
    f.sims->record_balance(QStringLiteral("A"), 300, QStringLiteral("sms"));
    // One alert of each kind, so that each title and level text is drawn at least once.
    for (const char* kind :
         {"low_balance", "balance_deficit", "balance_surplus", "balance_unreadable", "pin_problem"})
        f.sims->raise_alert(QStringLiteral("A"), QString::fromLatin1(kind), QStringLiteral("wrong"));
    ModemInfo sim = modem_info(QStringLiteral("B"), QStringLiteral("Mobilis"), QStringLiteral("blocked"));
    sim.blocked = QStringLiteral("too_many");
    sim.simulated = true;
    // The four modems cover the states ready, blocked, error and busy, with a blocking reason, a
    // simulated modem and an unknown network added.
    f.page->set_modems({modem_info(QStringLiteral("A"), QStringLiteral("Mobilis")), sim,
                        modem_info(QStringLiteral("C"), QStringLiteral("Mobilis"), QStringLiteral("error")),
                        modem_info(QStringLiteral("D"), QStringLiteral("?"), QStringLiteral("busy"))});
    // A key anywhere in a text, also inside a joined title ("Mobilis · sim.type.sama").
    QStringList seen = test::shown_texts(f.page.get()) + test::screen_texts(f.page.get());
    f.script = [&](SimSettingsDialog& d) {
        // Collects what the general text search may not reach: the window title, the placeholder
        // and the labels of the buttons.
        seen << test::shown_texts(&d) << test::screen_texts(&d) << d.windowTitle()
             << test::child<QLineEdit>(&d, QStringLiteral("threshold"))->placeholderText();
        for (QPushButton* b : d.findChildren<QPushButton*>())
            seen << b->text();
        // A value that cannot be valid brings up the error line, whose text is then collected as
        // well.
        test::child<QLineEdit>(&d, QStringLiteral("threshold"))->setText(QStringLiteral("x"));
        d.check();
        seen << test::child<QLabel>(&d, QStringLiteral("rcErrSmall"))->text();
    };
    f.page->edit(QStringLiteral("A"));
    QTRY_COMPARE(f.dialogs(), 1);
    // The box with the past reads is collected last, which completes the texts of the page, the
    // dialog and the boxes before the single check below.
    f.page->show_reads(QStringLiteral("A"));
    QTRY_COMPARE(f.infos().size(), 2);
    seen << f.infos();
    VERIFY_NO_RAW_KEY(seen);
    i18n::set_language(QStringLiteral("fr"));
}

#include "test_sims_page.moc"
// Creates the application object the widgets need and runs the test slots. The moc file is
// included above because the test class is declared in this source file and not in a header.
QTEST_MAIN(SimsPageTest)
