// The dashboard over a real history file and SIM tables with a fixed clock: tiles, headline figures, SIM
// cards, breakdowns, the two lists, the period, and the refresh cycle on the worker pool.
#include "app/config.h"
#include "app/secure.h"
#include "base/clock.h"
#include "finders.h"
#include "i18n/strings.h"
#include "storage/history.h"
#include "storage/sims.h"
#include "ui/charts/gauge.h"
#include "ui/charts/hbar.h"
#include "ui/charts/stacked_bars.h"
#include "ui/dashboard/breakdown_card.h"
#include "ui/dashboard/dashboard_page.h"
#include "ui/dashboard/rules.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/islands.h"
#include "ui/kit/segmented.h"
#include "ui/workers/pool.h"
#include "ui_fixture.h"
#include "ui_text.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>
#include <atomic>
#include <memory>
#include <thread>

using namespace parlune;
using namespace parlune::ui;
using dashboard::DashboardPage;

namespace {

// Every expected time and date hangs on this instant: 14:30 in the subtitle, 15/03 as the last
// bar, 14 March as yesterday, and 2 to 15 March as the 14-day period. Moving it means working out
// those expectations again.
const QDateTime kNow(QDate(2026, 3, 15), QTime(14, 30, 0));

// Fields not set here keep their defaults. An empty operator is a case of its own: the SIM card
// then reads "Opérateur inconnu".
modem::ModemInfo modem_in(const QString& id, const QString& state, const QString& op = QString()) {
    modem::ModemInfo m;
    m.device_id = id;
    m.state = state;
    m.operator_name = op;
    return m;
}

// One history row to store with Fixture::add. Only the time and the outcome must be given. The
// defaults describe a plain successful-looking transfer of 500, so a test spells out just the
// fields it checks. The duration and the reason are not constructor arguments and are set
// afterwards on the object.
struct Row {
    Row(QString when_, QString outcome_, QString op_ = QStringLiteral("Djezzy"),
        std::optional<qint64> amount_ = 500, QString method_ = QStringLiteral("normal"),
        QString kind_ = QStringLiteral("transfer"), QString number_ = QStringLiteral("0661234567"),
        QString modem_ = QStringLiteral("dev-1"))
        : when(std::move(when_)),
          outcome(std::move(outcome_)),
          op(std::move(op_)),
          amount(amount_),
          method(std::move(method_)),
          kind(std::move(kind_)),
          number(std::move(number_)),
          modem(std::move(modem_)) {}
    QString when;  // "yyyy-MM-dd HH:mm:ss"
    QString outcome;
    QString op;
    std::optional<qint64> amount;
    QString method;
    QString kind;
    QString number;
    QString modem;
    // How far add() moves the clock between the start and the end of the session. Rows that leave
    // it alone therefore still count as 10 s measures in the timing figures.
    int seconds = 10;
    // Reaches the store together with the outcome, so it has no effect on a row whose outcome is
    // empty.
    QString reason;
};

// The shared world with the wall clock on `now`; the pages' computations are waited for before the store
// closes.
struct Fixture : test::UiFixture {
    // Fixes the clock at kNow and turns the worker pool on, which the pages need for their
    // computations.
    Fixture() : UiFixture(Options().at(kNow).with_pool()) {}
    // Stores one session by moving the shared clock: it goes to r.when for the start, r.seconds
    // further for the end, then back to where it was. The tests add their rows before they build a
    // page, so no computation runs while the clock is away from its normal time.
    qint64 add(const Row& r) {
        const QDateTime saved = now;
        // The text must match this format exactly. Anything else parses to an invalid QDateTime
        // and the session gets no usable start time.
        now = QDateTime::fromString(r.when, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        storage::SessionStart start;
        start.kind = r.kind;
        start.method = r.method;
        start.op = r.op;
        start.target_number = r.number;
        start.amount_da = r.amount;
        // The initial code is built from the number, so a row with an empty number is stored with
        // "*710*#". The latest list falls back on that code when there is no number to show.
        const qint64 id =
            history->start_session(r.modem, r.op, QStringLiteral("*710*") + r.number + u'#', start);
        // An empty outcome leaves the session without one. Any other value must be a name
        // status_of knows, because its result is dereferenced without a check.
        if (!r.outcome.isEmpty())
            history->set_outcome(id, {*parlune::vantro::status_of(r.outcome), r.reason});
        // The clock moves on before end_session, so the stored length is r.seconds: a row of 12 s
        // from 09:00:00 ends at 09:00:12.
        now = now.addSecs(r.seconds);
        history->end_session(id, QStringLiteral("closed"));
        // Without this the page would be built at the time of the last row, and "today",
        // "yesterday" and the period would shift with it.
        now = saved;
        return id;
    }
    // Shows the page as the window does, so that it takes each new modem list in at once.
    static void show(QWidget& page) {
        // A failed QVERIFY here returns from show() alone. The calling test is marked failed but
        // runs on.
        page.resize(1300, 900);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
    }
    // Waits for the page's running computation (and any merged one) to be applied.
    static bool settle(DashboardPage& page) {
        // Runs the event loop while it waits, which is what lets a finished computation reach the
        // page. It gives false after 10 s, so callers wrap it in QVERIFY.
        return QTest::qWaitFor([&] { return !page.busy(); }, 10000);
    }
};

// Finds a card by a dynamic property such as "hero", "device" or "list", and gives the first match
// or null. isVisibleTo(root) asks whether the frame would show if root did, so this also works on
// a page that was never put on screen.
QFrame* frame_with(QWidget* root, const char* property, const QString& value) {
    for (QFrame* f : root->findChildren<QFrame*>()) {
        if (f->property(property).toString() == value && f->isVisibleTo(root))
            return f;
    }
    return nullptr;
}

// Every label under `root` that shows when `root` does (the page keeps lines it does not need hidden).
QList<QLabel*> labels(QWidget* root) {
    // The order is the one findChildren gives. Tests that compare whole lists of names or flags
    // depend on it.
    QList<QLabel*> out;
    for (QLabel* l : root->findChildren<QLabel*>()) {
        if (l->isVisibleTo(root))
            out << l;
    }
    return out;
}

// The labels under `root` with exactly this object name (empty: the unnamed ones).
QList<QLabel*> labels(QWidget* root, const QString& name) {
    // Builds on the overload above, so hidden labels are already gone. The match is exact: with an
    // empty name it keeps just the labels nobody named, which on these cards hold names,
    // identities and amounts.
    QList<QLabel*> out;
    for (QLabel* l : labels(root)) {
        if (l->objectName() == name)
            out << l;
    }
    return out;
}

// The chart widgets declare no meta-object of their own, so findChildren cannot tell them apart.
template <class T>
QList<T*> charts_in(QWidget* root) {
    QList<T*> out;
    // Tries a dynamic_cast on each widget below root. It serves for kit::Segmented as well as for
    // the charts. Callers that take first() rely on at least one being there.
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (auto* chart = dynamic_cast<T*>(w); chart && w->isVisibleTo(root))
            out << chart;
    }
    return out;
}

// Gives the strings as set on the labels, not as painted. A rich-text label therefore compares
// with its tags, as in "<b>—</b>".
QStringList texts(const QList<QLabel*>& list) {
    QStringList out;
    for (QLabel* l : list)
        out << l->text();
    return out;
}

// The attention tiles are the frames named "alert". Hidden ones are left out, so the size of the
// list is the number of tiles the user would see.
QList<QFrame*> tiles(QWidget* root) {
    QList<QFrame*> out;
    for (QFrame* f : root->findChildren<QFrame*>(QStringLiteral("alert")))
        if (f->isVisibleTo(root))
            out << f;
    return out;
}

// The title is the first unnamed label of the tile. Tags are stripped, so "<b>Title</b>" gives
// "Title". A tile without such a label gives an empty string.
QString tile_title(QFrame* tile) {
    for (QLabel* l : tile->findChildren<QLabel*>()) {
        if (l->objectName().isEmpty())
            return l->text().remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    }
    return QString();
}

// Null when no subtitle shows. The tests read it after the page has settled.
QLabel* subtitle(QWidget* root) {
    const auto list = labels(root, QStringLiteral("subtitle"));
    return list.isEmpty() ? nullptr : list.first();
}

}  // namespace

Q_DECLARE_METATYPE(std::optional<qint64>)

class DashboardTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first test, on the main thread, so that the dispatcher exists before a
    // page hands work to the pool.
    void initTestCase() { workers::init_dispatcher(); }
    // Fails the run if the pool has not stopped within 10 s, for instance because a computation
    // still hangs.
    void cleanupTestCase() { QVERIFY(workers::shutdown_pool(10000)); }
    // Runs before each test and again before each data row. A test that switches to Arabic, or
    // stops half way while in it, therefore does not change the language of the next one.
    void init() { i18n::set_language(QStringLiteral("fr")); }

    // Qt Test pairs a slot ending in _data with the test of the same name and runs that test once
    // for each newRow. The two names must stay in step, or the test runs without its columns and
    // its QFETCH fails.
    void attention_rules_data();
    void attention_rules();
    void attention_counts_at_most_fifty_reviews();
    void tile_press_leads_to_its_page();
    void type_names_data();
    void type_names();
    void trend_and_average_data();
    void trend_and_average();
    void daily_average_data();
    void daily_average();
    void headline_figures_from_history();
    void headline_figures_without_history();
    void sim_cards_from_records_and_alerts();
    void sim_card_pin_known_without_showing_it();
    void breakdown_rows_data();
    void breakdown_rows();
    void charts_orders_and_peak();
    void latest_and_to_decide_lists();
    void period_bar_recomputes();
    void periods_chosen_during_a_slow_computation();
    void set_modems_refreshes_on_pairs_only();
    void refreshes_during_a_computation_merge_into_one();
    void failed_refresh_shows_a_line_and_keeps_the_page();
    void markup_from_outside_is_shown_as_text();
    void no_raw_key_in_either_language_data();
    void no_raw_key_in_either_language();
    void long_texts_fit_a_narrow_window_data();
    void long_texts_fit_a_narrow_window();
};

void DashboardTest::attention_rules_data() {
    QTest::addColumn<int>("reviews");
    QTest::addColumn<QStringList>("alerts");  // "kind:severity", store order
    QTest::addColumn<QStringList>("states");  // empty: no modem
    QTest::addColumn<int>("pending");
    QTest::addColumn<QStringList>("expected");  // "level|title|text|page"
    const QStringList one_ready{QStringLiteral("ready")};
    // The last bar has nothing after it: the all-clear tile has no page to lead to, and joining
    // its four fields leaves an empty fourth one.
    const QString ok =
        QStringLiteral("ok|Tout fonctionne normalement|Aucune recharge à vérifier, aucune alerte|");
    const QString review = QStringLiteral(
        "critical|2 recharge(s) à vérifier|Résultat incertain : à trancher dans l’historique|history");
    const QString no_modem =
        QStringLiteral("critical|Aucun modem connecté|Branchez un modem Huawei Hi-Link|session");
    QTest::newRow("all clear") << 0 << QStringList{} << one_ready << 0 << QStringList{ok};
    QTest::newRow("reviews alone") << 2 << QStringList{} << one_ready << 0 << QStringList{review};
    // An empty list of modems is a critical state in itself and replaces the all-clear tile.
    QTest::newRow("no modem") << 0 << QStringList{} << QStringList{} << 0 << QStringList{no_modem};
    // A modem that is busy or blocked still answers, so neither state raises a tile.
    QTest::newRow("busy and blocked are fine")
        << 0 << QStringList{} << QStringList{QStringLiteral("busy"), QStringLiteral("blocked")} << 0
        << QStringList{ok};
    // Only the state "error" counts as unreachable: two of these three modems, hence 2 in the
    // title.
    QTest::newRow("unreachable modems")
        << 0 << QStringList{}
        << QStringList{QStringLiteral("error"), QStringLiteral("ready"), QStringLiteral("error")} << 0
        << QStringList{QStringLiteral(
               "critical|2 modem(s) injoignable(s)|Vérifiez le câble USB / l’alimentation|session")};
    // Three warnings of two kinds give one tile. Its number is the total, 3, and its text comes
    // from the first alert in store order, here the surplus, not from the kind that occurs most.
    QTest::newRow("warnings count together, newest text")
        << 0
        << QStringList{QStringLiteral("balance_surplus:warning"), QStringLiteral("low_balance:warning"),
                       QStringLiteral("low_balance:warning")}
        << one_ready << 0
        << QStringList{QStringLiteral("warning|3 alerte(s) SIM|Écart de solde (surplus)|sims")};
    QTest::newRow("awaited SMS")
        << 0 << QStringList{} << one_ready << 3
        << QStringList{QStringLiteral(
               "info|3 SMS de confirmation attendu(s)|Mobilis : le résultat arrive par SMS|history")};
    // Fixes the order around the modem tile: critical alerts go before it and warnings after it,
    // though both come from the same list of alerts.
    QTest::newRow("critical then warning around the modem tile")
        << 0 << QStringList{QStringLiteral("pin_problem:critical"), QStringLiteral("low_balance:warning")}
        << QStringList{} << 0
        << QStringList{QStringLiteral("critical|1 alerte(s) SIM critique(s)|Problème de PIN|sims"), no_modem,
                       QStringLiteral("warning|1 alerte(s) SIM|Solde bas|sims")};
    // The severity "odd" is no known one and is counted with the warnings. The expected order is
    // reviews, critical alerts, modems, warnings, awaited SMS.
    QTest::newRow("all five in order")
        << 2 << QStringList{QStringLiteral("balance_deficit:critical"), QStringLiteral("low_balance:odd")}
        << QStringList{QStringLiteral("error")} << 1
        << QStringList{
               review, QStringLiteral("critical|1 alerte(s) SIM critique(s)|Écart de solde (manque)|sims"),
               QStringLiteral(
                   "critical|1 modem(s) injoignable(s)|Vérifiez le câble USB / l’alimentation|session"),
               QStringLiteral("warning|1 alerte(s) SIM|Solde bas|sims"),
               QStringLiteral(
                   "info|1 SMS de confirmation attendu(s)|Mobilis : le résultat arrive par SMS|history")};
}

// Calls attention_tiles directly, with no store and no page, so the rules are checked apart from
// the way they are drawn.
void DashboardTest::attention_rules() {
    QFETCH(int, reviews);
    QFETCH(QStringList, alerts);
    QFETCH(QStringList, states);
    QFETCH(int, pending);
    QFETCH(QStringList, expected);
    monitor::DashboardStats stats;
    // Makes that many blank rows. Their content does not matter here, as the tile shows just how
    // many there are.
    stats.reviews = QList<storage::SessionRow>(reviews);
    stats.pending_sms = pending;
    QList<storage::AlertRow> rows;
    for (const QString& a : alerts) {
        // Splits "kind:severity" at the colon. The other fields of the alert stay at their
        // defaults.
        storage::AlertRow row;
        row.kind = a.section(u':', 0, 0);
        row.severity = a.section(u':', 1, 1);
        rows << row;
    }
    QList<modem::ModemInfo> infos;
    for (const QString& s : states)
        infos << modem_in(QStringLiteral("m%1").arg(infos.size()), s);
    QStringList got;
    // Each tile becomes one line, level|title|text|page, so a mismatch shows in the test output as
    // readable text. This works because none of the expected texts contains a bar.
    for (const auto& tile : dashboard::attention_tiles(stats, rows, infos))
        got << QStringList{tile.level, tile.title, tile.text, tile.page}.join(u'|');
    QCOMPARE(got, expected);
}

void DashboardTest::attention_counts_at_most_fifty_reviews() {
    Fixture fx;
    // The 73 reviews fall on 10 to 14 March, more than the statistics hold. The tile counts the
    // rows it was handed, so its title is expected to say 50 and not 73.
    for (int i = 0; i < 73; ++i)
        fx.add({QStringLiteral("2026-03-1%1 09:00:00").arg(i % 5), QStringLiteral("review")});
    fx.add({QStringLiteral("2026-03-15 09:00:00"), QStringLiteral("pending_sms")});
    fx.sims->ensure(QStringLiteral("dev-1"));
    fx.sims->raise_alert(QStringLiteral("dev-1"), QStringLiteral("low_balance"));
    fx.sims->raise_alert(QStringLiteral("dev-1"), QStringLiteral("pin_problem"));
    DashboardPage page(*fx.history, *fx.sims, fx.settings);
    Fixture::show(page);  // a hidden page takes a new modem list in when shown
    QVERIFY(Fixture::settle(page));
    // One modem in error adds the unreachable tile. With the reviews, the two alerts of different
    // severity and the awaited SMS, all five kinds of tile are present at once.
    page.set_modems({modem_in(QStringLiteral("dev-1"), QStringLiteral("error"))});
    QVERIFY(Fixture::settle(page));
    // The positions of the tiles are compared further down, and they mean something only once the
    // window is on screen and laid out at a known width.
    page.resize(1300, 900);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    const auto list = tiles(&page);
    QStringList titles;
    for (QFrame* f : list)
        titles << tile_title(f);
    QCOMPARE(titles,
             (QStringList{QStringLiteral("50 recharge(s) à vérifier"),
                          QStringLiteral("1 alerte(s) SIM critique(s)"),
                          QStringLiteral("1 modem(s) injoignable(s)"), QStringLiteral("1 alerte(s) SIM"),
                          QStringLiteral("1 SMS de confirmation attendu(s)")}));
    // Four to a row: the fifth opens the second row.
    QCOMPARE(list[3]->y(), list[0]->y());
    // With four columns, index 4 starts the second row: lower than index 0 and at the same x.
    QVERIFY(list[4]->y() > list[0]->y());
    QCOMPARE(list[4]->x(), list[0]->x());
}

void DashboardTest::tile_press_leads_to_its_page() {
    Fixture fx;
    fx.add({QStringLiteral("2026-03-15 09:00:00"), QStringLiteral("review")});
    DashboardPage page(*fx.history, *fx.sims, fx.settings);
    page.resize(1200, 900);
    QVERIFY(Fixture::settle(page));
    QSignalSpy nav(&page, &DashboardPage::navigate);
    // No modem is connected here either, so a second tile follows. The review tile is first by the
    // order of the rules.
    QFrame* review = tiles(&page).first();
    QCOMPARE(review->cursor().shape(), Qt::PointingHandCursor);
    QTest::mousePress(review, Qt::LeftButton);
    QTest::mouseRelease(review, Qt::LeftButton);
    // Presses a label inside the tile, with the other button. QLabel lets the press through to its
    // parent, so the tile must react wherever it is hit and whichever of the two buttons is used.
    QTest::mousePress(review->findChildren<QLabel*>().last(), Qt::RightButton);
    // One signal for the left press and one for the right press. The release in between must add
    // none.
    QCOMPARE(nav.count(), 2);
    QCOMPARE(nav.at(1).at(0).value<ui::page_api::PageKey>(), ui::page_api::PageKey::History);

    // The all-clear tile leads nowhere.
    Fixture calm;
    DashboardPage quiet(*calm.history, *calm.sims, calm.settings);
    Fixture::show(quiet);  // a hidden page takes a new modem list in when shown
    QVERIFY(Fixture::settle(quiet));
    // A connected, ready modem is needed here. Without one the critical "no modem" tile would take
    // the place of the all-clear tile under test.
    quiet.set_modems({modem_in(QStringLiteral("a"), QStringLiteral("ready"))});
    QVERIFY(Fixture::settle(quiet));
    QSignalSpy none(&quiet, &DashboardPage::navigate);
    QCOMPARE(tiles(&quiet).size(), 1);
    QFrame* ok = tiles(&quiet).first();
    QCOMPARE(ok->property("level").toString(), QStringLiteral("ok"));
    // The ordinary cursor tells the user that this tile cannot be clicked, in contrast to the
    // pointing hand of the review tile.
    QCOMPARE(ok->cursor().shape(), Qt::ArrowCursor);
    QTest::mousePress(ok, Qt::LeftButton);
    QCOMPARE(none.count(), 0);
}

void DashboardTest::type_names_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("latest");     // dashboard_type_name of such a row
    QTest::addColumn<QString>("breakdown");  // breakdown_type_name of the key (method, else kind)
    // Here the method has a text of its own and decides both names. The kind "transfer" plays no
    // part.
    QTest::newRow("menu offers") << "offers_1"
                                 << "transfer"
                                 << "Offres (menu 1)"
                                 << "Offres (menu 1)";
    // With an empty method both names come from the kind.
    QTest::newRow("manual session") << ""
                                    << "manual"
                                    << "Session manuelle"
                                    << "Session manuelle";
    // The method wins over the kind: "offer_direct" has a name too, yet "normal" is what shows.
    QTest::newRow("normal whatever the kind") << "normal"
                                              << "offer_direct"
                                              << "Recharge normale"
                                              << "Recharge normale";
    QTest::newRow("direct offer") << ""
                                  << "offer_direct"
                                  << "Offre directe"
                                  << "Offre directe";
    // The two functions part ways on a method without a text. The latest list falls back on the
    // key of the kind, while the breakdown, which is given one key and no kind, returns the key of
    // the method itself.
    QTest::newRow("method without text") << "mystery"
                                         << "transfer"
                                         << "dash.type.transfer"
                                         << "vantro.method.mystery";
}

void DashboardTest::type_names() {
    QFETCH(QString, method);
    QFETCH(QString, kind);
    QFETCH(QString, latest);
    QFETCH(QString, breakdown);
    storage::SessionRow row;
    row.method = method;
    row.kind = kind;
    QCOMPARE(dashboard::dashboard_type_name(row), latest);
    QCOMPARE(dashboard::breakdown_type_name(method.isEmpty() ? kind : method), breakdown);
}

void DashboardTest::trend_and_average_data() {
    QTest::addColumn<int>("today");
    QTest::addColumn<int>("yesterday");
    QTest::addColumn<QString>("trend");  // empty: no pill
    QTest::addColumn<bool>("up");
    // (9 - 8) / 8 is exactly 12.5 %. Halves go to the even neighbour, so it reads 12 and not 13.
    QTest::newRow("12.5 to even") << 9 << 8 << "▲ +12 %  vs hier" << true;
    // -62.5 % goes to -62 by the same rule.
    QTest::newRow("-62.5 to even") << 3 << 8 << "▼ -62 %  vs hier" << false;
    // No change counts as up and carries a plus sign.
    QTest::newRow("level") << 8 << 8 << "▲ +0 %  vs hier" << true;
    // (250 - 251) / 251 is about -0.4 % and rounds to 0. The direction comes from the counts and
    // not from the rounded number, so the arrow still points down and no plus sign appears.
    QTest::newRow("rounds to 0, still down") << 250 << 251 << "▼ 0 %  vs hier" << false;
    QTest::newRow("none today") << 0 << 5 << "▼ -100 %  vs hier" << false;
    // With nothing yesterday there is no base to divide by, so trend() returns no value. The
    // column "up" is not looked at for this row.
    QTest::newRow("none yesterday") << 7 << 0 << "" << true;
}

void DashboardTest::trend_and_average() {
    QFETCH(int, today);
    QFETCH(int, yesterday);
    QFETCH(QString, trend);
    QFETCH(bool, up);
    const auto got = dashboard::trend(today, yesterday);
    QCOMPARE(got.has_value(), !trend.isEmpty());
    // The first comparison has already settled whether a value is due, so this guard just keeps
    // the empty optional from being dereferenced.
    if (got) {
        QCOMPARE(got->text, trend);
        QCOMPARE(got->up, up);
    }
}

// The daily average: one decimal in the language's mark, a zero tenth dropped.
void DashboardTest::daily_average_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("tenths");
    QTest::newRow("fr") << "fr"
                        << "3,3";
    QTest::newRow("ar") << "ar"
                        << "3.3";
}

void DashboardTest::daily_average() {
    QFETCH(QString, lang);
    QFETCH(QString, tenths);
    i18n::set_language(lang);
    // 100 / 30 is 3.33, shown as 3,3 in French and 3.3 in Arabic. 90 / 30 below is exactly 3 and
    // shows no decimal in either language.
    QCOMPARE(dashboard::daily_average(100, 30), tenths);
    QCOMPARE(dashboard::daily_average(90, 30), QStringLiteral("3"));
    QCOMPARE(dashboard::daily_average(7, 7), QStringLiteral("1"));
    // A period of zero days must give 0 rather than divide by it.
    QCOMPARE(dashboard::daily_average(0, 0), QStringLiteral("0"));
}

void DashboardTest::headline_figures_from_history() {
    Fixture fx;
    // Yesterday 8; today 9: 5 successes (12 s, 10 s, 30 s, 8 s, 14 s), 2 failures, 1 to verify, 1 awaited.
    for (int i = 0; i < 8; ++i)
        fx.add({QStringLiteral("2026-03-14 10:%1:00").arg(i, 2, 10, QLatin1Char('0')),
                QStringLiteral("success")});
    // These add up to 74 s. The eight rows of yesterday add 80 s, and today's four rows that are
    // no successes add 40 s at the default 10 s each, which makes the 194 s over 17 measures used
    // further down.
    const int secs[] = {12, 10, 30, 8, 14};
    for (int i = 0; i < 5; ++i) {
        Row r{QStringLiteral("2026-03-15 09:0%1:00").arg(i), QStringLiteral("success")};
        // Five successes of 2500 give the 12 500 DA expected below. The failed, review and awaited
        // rows carry 500 each and must not enter that sum.
        r.amount = 2500;
        r.seconds = secs[i];
        fx.add(r);
    }
    fx.add({QStringLiteral("2026-03-15 10:00:00"), QStringLiteral("failed")});
    fx.add({QStringLiteral("2026-03-15 10:01:00"), QStringLiteral("failed")});
    fx.add({QStringLiteral("2026-03-15 10:02:00"), QStringLiteral("review")});
    fx.add({QStringLiteral("2026-03-15 10:03:00"), QStringLiteral("pending_sms")});
    // Dated after today: in no figure.
    fx.add({QStringLiteral("2026-03-16 10:00:00"), QStringLiteral("success")});

    DashboardPage page(*fx.history, *fx.sims, fx.settings);
    QVERIFY(Fixture::settle(page));
    QFrame* today = frame_with(&page, "hero", QStringLiteral("today"));
    QVERIFY(today);
    QCOMPARE(today->objectName(), QStringLiteral("cardDark"));
    QCOMPARE(texts(labels(today, QStringLiteral("bigNumber"))), QStringList{QStringLiteral("9")});
    // Nine today against eight yesterday is +12.5 %, shown as 12 because halves go to the even
    // number.
    const auto trend = labels(today, QStringLiteral("trend"));
    QCOMPARE(trend.size(), 1);
    QCOMPARE(trend.first()->text(), QStringLiteral("▲ +12 %  vs hier"));
    QCOMPARE(trend.first()->property("dir").toString(), QStringLiteral("up"));
    const QStringList small = texts(labels(today, QStringLiteral("small")));
    QVERIFY(small.contains(QStringLiteral("<span style=\"color:#06c167\">●</span> 5 réussies")));
    QVERIFY(small.contains(QStringLiteral("<span style=\"color:#2f6fed\">●</span> 1 SMS attendu")));
    // Thousands are parted by U+202F, the narrow no-break space. An ordinary space here would make
    // the comparison fail while looking the same on screen.
    QVERIFY(small.contains(QStringLiteral("12\u202F500 DA rechargés avec succès")));

    QFrame* rate = frame_with(&page, "hero", QStringLiteral("rate"));
    QVERIFY(texts(labels(rate, QStringLiteral("small"))).contains(QStringLiteral("13 réussies · 2 échecs")));
    const auto gauges = charts_in<charts::Gauge>(rate);
    QCOMPARE(gauges.size(), 1);
    // 13 / 15 is 86.67 %. The exact comparison with 86.7 holds because the gauge is given a value
    // already rounded to one decimal.
    QCOMPARE(gauges.first()->value(), std::optional<double>(86.7));  // 13 of 15, reviews and SMS left out
    QCOMPARE(gauges.first()->text(), QStringLiteral("86,7 %"));

    QFrame* period = frame_with(&page, "hero", QStringLiteral("period"));
    QCOMPARE(texts(labels(period, QStringLiteral("cardTitle"))), QStringList{QStringLiteral("Sur 14 jours")});
    // Eight rows yesterday and nine today, whatever their outcome. Over 14 days that is 1.21 a
    // day, shown as 1,2.
    QCOMPARE(texts(labels(period, QStringLiteral("bigNumber"))), QStringList{QStringLiteral("17")});
    QVERIFY(
        texts(labels(period, QStringLiteral("small"))).contains(QStringLiteral("1,2 par jour en moyenne")));

    QFrame* timing = frame_with(&page, "hero", QStringLiteral("timing"));
    // 17 measures: eight of 10 s yesterday, then today's; the median of the sorted list is 10.0, in French
    // 10,0.
    const auto shown = [](const QList<QLabel*>& list) {
        QStringList out;
        for (const QLabel* l : list)
            out << test::shown(l);
        return out;
    };
    QCOMPARE(shown(labels(timing, QStringLiteral("bigNumber"))), QStringList{QStringLiteral("10,0 s")});
    const QStringList values = shown(labels(timing, QString()));
    QVERIFY(values.contains(QStringLiteral("17")));
    QVERIFY2(values.contains(QStringLiteral("11,4 s")), qPrintable(values.join(u'|')));  // 194 / 17
    // Sorted, the measures are one of 8 s, thirteen of 10 s, then 12, 14 and 30 s. Index 15,
    // counted from zero, is therefore the 14 s.
    QVERIFY(values.contains(QStringLiteral("14,0 s")));  // p90: index 15 of the 17 sorted

    // The subtitle tells the time of the build.
    QCOMPARE(subtitle(&page)->text(), QStringLiteral("Mis à jour à 14:30 · recharges détectées sur ce PC"));
}

void DashboardTest::headline_figures_without_history() {
    Fixture fx;
    DashboardPage page(*fx.history, *fx.sims, fx.settings);
    QVERIFY(Fixture::settle(page));
    QFrame* today = frame_with(&page, "hero", QStringLiteral("today"));
    QCOMPARE(texts(labels(today, QStringLiteral("bigNumber"))), QStringList{QStringLiteral("0")});
    // Nothing was recorded yesterday, so there is no percentage to give and the pill must be
    // hidden rather than show a zero.
    QVERIFY(labels(today, QStringLiteral("trend")).isEmpty());
    QVERIFY(
        texts(labels(today, QStringLiteral("small"))).contains(QStringLiteral("0 DA rechargés avec succès")));
    QFrame* rate = frame_with(&page, "hero", QStringLiteral("rate"));
    // French uses the singular for zero, so these are not the plural forms seen when there are
    // recharges.
    QVERIFY(texts(labels(rate, QStringLiteral("small"))).contains(QStringLiteral("0 réussie · 0 échec")));
    QFrame* period = frame_with(&page, "hero", QStringLiteral("period"));
    QVERIFY(texts(labels(period, QStringLiteral("small"))).contains(QStringLiteral("0 par jour en moyenne")));
    QFrame* timing = frame_with(&page, "hero", QStringLiteral("timing"));
    // Without measures the median is a dash and not 0 s, which would read as a real duration.
    QCOMPARE(texts(labels(timing, QStringLiteral("bigNumber"))), QStringList{QStringLiteral("—")});
    // The median sits in the label named "bigNumber" and is not among these unnamed ones, so two
    // dashes remain.
    QCOMPARE(texts(labels(timing, QString())).count(QStringLiteral("—")), 2);  // average and 90 %
    QVERIFY(texts(labels(timing, QString())).contains(QStringLiteral("0")));
    // The empty cards of the grid and lists.
    const QStringList all = texts(labels(&page));
    QCOMPARE(all.count(QStringLiteral("Aucune recharge sur la période")),
             4);  // two breakdowns, amounts, latest
    QVERIFY(all.contains(QStringLiteral("Aucun échec sur la période")));
    QVERIFY(all.contains(QStringLiteral("Aucune recharge à vérifier")));
}

void DashboardTest::sim_cards_from_records_and_alerts() {
    Fixture fx;
    // The records set up here belong to device ids. They meet the modems by that id once
    // set_modems() names the same ones, and the comments below use the same letters as the ids.
    auto& s = *fx.sims;
    // a: Ooredoo SIM with number and balance, no PIN: muted flag only, no tone.
    s.ensure(QStringLiteral("a"), QStringLiteral("Ooredoo"));
    s.set_number(QStringLiteral("a"), QStringLiteral("0551234567"), std::nullopt, QStringLiteral("manual"));
    s.record_balance(QStringLiteral("a"), 1500, QStringLiteral("ussd"));
    // b: no balance: amber, "warn".
    s.ensure(QStringLiteral("b"), QStringLiteral("Djezzy"));
    s.set_number(QStringLiteral("b"), QStringLiteral("0771234567"), std::nullopt, QStringLiteral("manual"));
    // c: in error, with two alerts and no number: four flags, three shown, "bad".
    s.ensure(QStringLiteral("c"), QStringLiteral("Djezzy"));
    s.record_balance(QStringLiteral("c"), 0, QStringLiteral("ussd"));
    s.raise_alert(QStringLiteral("c"), QStringLiteral("pin_problem"));
    s.raise_alert(QStringLiteral("c"), QStringLiteral("low_balance"));
    // d: blocked, no record. e: busy, no record.
    for (int i = 0; i < 5; ++i)
        fx.add({QStringLiteral("2026-03-15 08:0%1:00").arg(i), QStringLiteral("success"),
                QStringLiteral("Ooredoo"), 500, QStringLiteral("normal"), QStringLiteral("transfer"),
                QStringLiteral("0551111111"), QStringLiteral("a")});
    // Together with the five successes above, modem "a" has 8 recharges and a rate of exactly 62.5
    // %, which its card must show as 62 %, the even neighbour.
    for (int i = 0; i < 3; ++i)
        fx.add({QStringLiteral("2026-03-15 09:0%1:00").arg(i), QStringLiteral("failed"),
                QStringLiteral("Ooredoo"), 500, QStringLiteral("normal"), QStringLiteral("transfer"),
                QStringLiteral("0551111111"), QStringLiteral("a")});

    DashboardPage page(*fx.history, *fx.sims, fx.settings);
    Fixture::show(page);  // a hidden page takes a new modem list in when shown
    QVERIFY(Fixture::settle(page));
    page.set_modems({modem_in(QStringLiteral("a"), QStringLiteral("ready"), QStringLiteral("Ooredoo")),
                     modem_in(QStringLiteral("b"), QStringLiteral("busy"), QStringLiteral("ALG Mobilis")),
                     modem_in(QStringLiteral("c"), QStringLiteral("error"), QStringLiteral("Orange FR")),
                     modem_in(QStringLiteral("d"), QStringLiteral("blocked")),
                     modem_in(QStringLiteral("e"), QStringLiteral("ready"))});
    QVERIFY(Fixture::settle(page));
    page.resize(1300, 900);
    page.show();

    // The two ready modems and the busy one count as online. The one in error and the blocked one
    // do not.
    QVERIFY(texts(labels(&page, QStringLiteral("small"))).contains(QStringLiteral("3/5 en ligne")));
    struct Expect {
        const char* id;
        // An empty string also matches a card on which the property was never set, as an invalid
        // QVariant converts to an empty string.
        const char* tone;
        QStringList flags;  // "text|tone"
        const char* pill;
        const char* status;
        // The SIM's number in groups when the record has one, otherwise the device id, as for "c"
        // and "d".
        const char* main;
        // The operator comes from the connected modem and not from the SIM record: "b" is recorded
        // under another operator, yet shows the name its modem reports, in short form. A name the
        // program does not know, as for "c", is shown as it came.
        const char* second;
        // A dash means that no balance was ever recorded, while a recorded zero shows as "0 DA".
        // "b" and "c" hold the two cases apart.
        const char* credit;
        // The rate is a dash when a modem has no recharges, since there is nothing to divide by.
        const char* stats;
    };
    // Modem "e" is not in the table. It is there to fill the second row of the grid and is checked
    // for its place and width at the end.
    const Expect cases[] = {
        {"a",
         "",
         {QStringLiteral("PIN non défini|muted")},
         "En ligne",
         "online",
         "0551 23 45 67",
         "Ooredoo · a",
         "1\u202F500 DA",
         "8 recharge(s) · 62 % réussite"},
        {"b",
         "warn",
         {QStringLiteral("Solde inconnu|")},
         "Occupé",
         "processing",
         "0771 23 45 67",
         "Mobilis · b",
         "—",
         "0 recharge(s) · — réussite"},
        {"c",
         "bad",
         {QStringLiteral("Problème de PIN|bad"), QStringLiteral("Solde bas|"),
          QStringLiteral("Numéro inconnu|muted")},
         "Hors ligne",
         "offline",
         "c",
         "Orange FR · c",
         "0 DA",
         "0 recharge(s) · — réussite"},
        {"d",
         "",
         {},
         "Non autorisé",
         "failed",
         "d",
         "Opérateur inconnu · d",
         "—",
         "0 recharge(s) · — réussite"},
    };
    for (const auto& e : cases) {
        QFrame* card = frame_with(&page, "device", QString::fromUtf8(e.id));
        QVERIFY2(card, e.id);
        QCOMPARE(card->property("tone").toString(), QString::fromUtf8(e.tone));
        QStringList flags;
        // The comparison covers the order as well, so the flags must come out with the gravest
        // first and none beyond those listed.
        for (QLabel* l : labels(card, QStringLiteral("flag")))
            flags << l->text() + u'|' + l->property("tone").toString();
        QCOMPARE(flags, e.flags);
        const auto pill = labels(card, QStringLiteral("status"));
        QCOMPARE(pill.size(), 1);
        QCOMPARE(pill.first()->text(), QString::fromUtf8(e.pill));
        QCOMPARE(pill.first()->property("status").toString(), QString::fromUtf8(e.status));
        // The identity and the credit in bold, as plain text (a bold font, not markup).
        const QStringList plain = texts(labels(card, QString()));
        QVERIFY2(plain.contains(QString::fromUtf8(e.main)), qPrintable(plain.join(u'|')));
        QVERIFY2(plain.contains(QString::fromUtf8(e.credit)), qPrintable(plain.join(u'|')));
        // Goes over the same labels again for their format. The two checks just above guarantee
        // that matching labels exist, so this loop cannot pass by finding nothing.
        for (QLabel* l : labels(card, QString())) {
            if (l->text() == QString::fromUtf8(e.main) || l->text() == QString::fromUtf8(e.credit)) {
                QCOMPARE(l->textFormat(), Qt::PlainText);
                auto* elided = dynamic_cast<kit::ElidedLabel*>(l);
                // An ElidedLabel is asked through its own bold(), an ordinary label through its
                // font.
                QVERIFY(elided ? elided->bold() : l->font().bold());
            }
        }
        const QStringList small = texts(labels(card, QStringLiteral("small")));
        QVERIFY2(small.contains(QString::fromUtf8(e.second)), qPrintable(small.join(u'|')));
        QVERIFY2(small.contains(QString::fromUtf8(e.stats)), qPrintable(small.join(u'|')));
    }
    // Four to a row, the fifth alone under the first, as wide as it.
    QFrame* first = frame_with(&page, "device", QStringLiteral("a"));
    QFrame* fifth = frame_with(&page, "device", QStringLiteral("e"));
    // Same x, a greater y and the same width: a card alone in the last row must keep to its column
    // and not stretch over the free space.
    QCOMPARE(fifth->x(), first->x());
    QVERIFY(fifth->y() > first->y());
    QCOMPARE(fifth->width(), first->width());
}

void DashboardTest::sim_card_pin_known_without_showing_it() {
    Fixture fx;
    fx.sims->ensure(QStringLiteral("a"), QStringLiteral("Ooredoo"));
    fx.sims->set_number(QStringLiteral("a"), QStringLiteral("0551234567"), std::nullopt,
                        QStringLiteral("manual"));
    fx.sims->record_balance(QStringLiteral("a"), 900, QStringLiteral("ussd"));
    // With the number, the balance and a readable PIN all present, card "a" has nothing left to
    // flag.
    fx.settings.set_pin(QStringLiteral("a"), QStringLiteral("4321"));
    // A stored form that cannot be read counts as no PIN.
    fx.sims->ensure(QStringLiteral("b"), QStringLiteral("Ooredoo"));
    fx.sims->set_number(QStringLiteral("b"), QStringLiteral("0551234568"), std::nullopt,
                        QStringLiteral("manual"));
    fx.sims->record_balance(QStringLiteral("b"), 900, QStringLiteral("ussd"));
    // Writes the stored form straight into the settings instead of going through set_pin, so that
    // the page meets a value it cannot turn back into a PIN.
    fx.settings.update([](app::SettingsData& d) {
        d.modem_pins.append({QStringLiteral("b"), QStringLiteral("dpapi:@@")});
    });
    DashboardPage page(*fx.history, *fx.sims, fx.settings);
    Fixture::show(page);  // a hidden page takes a new modem list in when shown
    QVERIFY(Fixture::settle(page));
    page.set_modems({modem_in(QStringLiteral("a"), QStringLiteral("ready"), QStringLiteral("Ooredoo")),
                     modem_in(QStringLiteral("b"), QStringLiteral("ready"), QStringLiteral("Ooredoo"))});
    QVERIFY(Fixture::settle(page));
    QVERIFY(labels(frame_with(&page, "device", QStringLiteral("a")), QStringLiteral("flag")).isEmpty());
    QCOMPARE(texts(labels(frame_with(&page, "device", QStringLiteral("b")), QStringLiteral("flag"))),
             QStringList{QStringLiteral("PIN non défini")});
    // The card may tell whether a PIN exists, but no label that shows may contain its digits.
    for (const QString& text : texts(labels(&page)))
        QVERIFY(!text.contains(QStringLiteral("4321")));
    // Removing the PIN shows at the next refresh.
    fx.settings.set_pin(QStringLiteral("a"), QString());
    // The refresh is asked for by hand: the list of modems is unchanged, so nothing else here
    // would make the page read the settings again.
    page.refresh();
    QVERIFY(Fixture::settle(page));
    QCOMPARE(texts(labels(frame_with(&page, "device", QStringLiteral("a")), QStringLiteral("flag"))),
             QStringList{QStringLiteral("PIN non défini")});
}

void DashboardTest::breakdown_rows_data() {
    QTest::addColumn<QList<int>>("totals");
    QTest::addColumn<QStringList>("shares");
    // The total is 8, so the exact shares are 12.5, 37.5 and 50. Halves go to the even number: 12
    // goes down and 38 goes up.
    QTest::newRow("halves to even") << QList<int>{1, 3, 4}
                                    << QStringList{QStringLiteral("<b>1</b> · 12 %"),
                                                   QStringLiteral("<b>3</b> · 38 %"),
                                                   QStringLiteral("<b>4</b> · 50 %")};
    QTest::newRow("thirds need not add up")
        << QList<int>{1, 1, 1}
        << QStringList{QStringLiteral("<b>1</b> · 33 %"), QStringLiteral("<b>1</b> · 33 %"),
                       QStringLiteral("<b>1</b> · 33 %")};
    // A total of zero must give 0 % on each line instead of a division by zero.
    QTest::newRow("all zero") << QList<int>{0, 0}
                              << QStringList{QStringLiteral("<b>0</b> · 0 %"),
                                             QStringLiteral("<b>0</b> · 0 %")};
    QTest::newRow("single") << QList<int>{4} << QStringList{QStringLiteral("<b>4</b> · 100 %")};
    // With no items the card shows its empty text in a label named "small", which is why the same
    // comparison serves. No bar may be left.
    QTest::newRow("none") << QList<int>{} << QStringList{QStringLiteral("Aucune recharge sur la période")};
}

void DashboardTest::breakdown_rows() {
    QFETCH(QList<int>, totals);
    QFETCH(QStringList, shares);
    Fixture fx;
    DashboardPage page(*fx.history, *fx.sims, fx.settings);
    QVERIFY(Fixture::settle(page));
    QList<dashboard::BreakdownItem> items;
    for (int n : totals) {
        monitor::Counts c;
        // The share is worked out from the counts of all outcomes. Filling in the successes alone
        // makes the total of each item equal to n.
        c.success = n;
        items.append(
            {QStringLiteral("k%1").arg(items.size()), QStringLiteral("<i>n%1</i>").arg(items.size()), c});
    }
    // The card has no parent, so the unique_ptr owns it. It is never shown, and the helpers cope
    // because they ask for visibility relative to the card.
    auto card = std::make_unique<dashboard::BreakdownCard>(QStringLiteral("Titre"), true);
    card->set_items(items);
    QCOMPARE(texts(labels(card.get(), QStringLiteral("small"))), shares);
    QCOMPARE(charts_in<charts::HBar>(card.get()).size(), totals.size());
    // Names are shown as given, never as markup; unknown keys get the neutral dot.
    for (int i = 0; i < totals.size(); ++i) {
        const auto plain = labels(card.get(), QString());
        QVERIFY(texts(plain).contains(QStringLiteral("<i>n%1</i>").arg(i)));
    }
    for (QLabel* l : labels(card.get(), QString())) {
        if (l->text().startsWith(QLatin1String("<i>")))
            QCOMPARE(l->textFormat(), Qt::PlainText);
    }
}

// Checks how each card orders its lines, above all when totals are equal, and which hour is named
// as the peak. The rows are chosen so that each list holds a tie.
void DashboardTest::charts_orders_and_peak() {
    Fixture fx;
    // Types: normal 5, offers 9, invoice 5 (held in that order) -> offers, normal, invoice.
    // Amounts: Mobilis 800, Djezzy 1500, Ooredoo 1500 (held in that order) -> Djezzy, Ooredoo, Mobilis.
    auto add = [&](const QString& when, const QString& op, const QString& method, qint64 amount,
                   const QString& outcome) {
        Row r{when, outcome, op, amount, method};
        fx.add(r);
    };
    add(QStringLiteral("2026-03-10 09:00:00"), QStringLiteral("Mobilis"), QStringLiteral("normal"), 800,
        QStringLiteral("success"));
    add(QStringLiteral("2026-03-10 14:00:00"), QStringLiteral("Djezzy"), QStringLiteral("normal"), 1500,
        QStringLiteral("success"));
    add(QStringLiteral("2026-03-10 14:05:00"), QStringLiteral("Ooredoo"), QStringLiteral("normal"), 1500,
        QStringLiteral("success"));
    for (int i = 0; i < 2; ++i)
        add(QStringLiteral("2026-03-11 09:1%1:00").arg(i), QStringLiteral("Djezzy"), QStringLiteral("normal"),
            100, QStringLiteral("failed"));
    // Four rows fall in hour 9 and five in hour 8. With the three earlier rows from 9 o'clock,
    // hour 9 reaches seven, level with hour 14, which has two plus five.
    for (int i = 0; i < 9; ++i)
        add(QStringLiteral("2026-03-12 0%1:00:00").arg(i < 4 ? 9 : 8), QStringLiteral(""),
            QStringLiteral("offers"), 100, QStringLiteral("review"));
    for (int i = 0; i < 5; ++i)
        add(QStringLiteral("2026-03-13 14:3%1:00").arg(i), QStringLiteral("Djezzy"),
            QStringLiteral("invoice"), 100, QStringLiteral("failed"));
    DashboardPage page(*fx.history, *fx.sims, fx.settings);
    QVERIFY(Fixture::settle(page));

    QFrame* by_type = frame_with(&page, "breakdown", QStringLiteral("Par type de recharge"));
    // Normal and invoice both hold five recharges, and the one met first in the history stays
    // first.
    QCOMPARE(texts(labels(by_type, QString())),
             (QStringList{QStringLiteral("Offres"), QStringLiteral("Recharge normale"),
                          QStringLiteral("Facture")}));
    QFrame* by_op = frame_with(&page, "breakdown", QStringLiteral("Par opérateur"));
    QStringList names;
    for (QLabel* l : labels(by_op, QString())) {
        // Logos and the neutral dot are unnamed labels as well and would otherwise turn up among
        // the names.
        if (l->pixmap().isNull() && l->text() != QStringLiteral("●"))
            names << l->text();
    }
    // The order goes by number of recharges: 9, 8, 1 and 1. The unknown operator leads here, and
    // the two single ones keep the order in which the history met them.
    QCOMPARE(names, (QStringList{QStringLiteral("Opérateur inconnu"), QStringLiteral("Djezzy"),
                                 QStringLiteral("Mobilis"), QStringLiteral("Ooredoo")}));
    QFrame* amounts = frame_with(&page, "chart", QStringLiteral("amounts"));
    QStringList amount_names;
    for (QLabel* l : labels(amounts, QString())) {
        // The names, not the logos nor the amounts (in bold).
        if (l->pixmap().isNull() && !l->font().bold() && l->text() != QStringLiteral("●"))
            amount_names << l->text();
    }
    // Successes alone add to the amounts. The nine reviews without an operator carry 100 each, and
    // if they counted, their 900 would rank above the 800. The line is expected last, so they do
    // not.
    QCOMPARE(amount_names, (QStringList{QStringLiteral("Djezzy"), QStringLiteral("Ooredoo"),
                                        QStringLiteral("Mobilis"), QStringLiteral("Opérateur inconnu")}));

    // Hours: 9 and 14 hold seven each; the earlier names the peak.
    QVERIFY2(texts(labels(&page, QStringLiteral("small"))).contains(QStringLiteral("pic à 9h · heure du PC")),
             qPrintable(texts(labels(&page, QStringLiteral("small"))).join(u'|')));

    // One bar per day, today flagged and last.
    auto* bars = charts_in<charts::StackedBars>(&page).first();
    // Days without any recharge get a bar too. The history covers only four days here, yet there
    // are 14 bars.
    QCOMPARE(bars->bars().size(), 14);
    QVERIFY(bars->bars().last().bold);
    QCOMPARE(bars->bars().last().text, QStringLiteral("15/03"));
    for (qsizetype i = 0; i + 1 < bars->bars().size(); ++i)
        QVERIFY(!bars->bars()[i].bold);
}

void DashboardTest::latest_and_to_decide_lists() {
    Fixture fx;
    // Three weeks ago: still listed, whatever the period.
    Row old{QStringLiteral("2026-02-20 08:15:00"), QStringLiteral("success")};
    old.amount = 0;
    fx.add(old);
    for (int i = 0; i < 10; ++i) {
        // The digit fills both the day and the minute, so the dates run from 10 to 15 March and
        // start over. The last row, i = 9, is dated 13 March at 11:23 but is expected on top
        // below: "newest" means stored last, not dated latest.
        Row r{QStringLiteral("2026-03-1%1 11:2%1:00").arg(i % 6), QStringLiteral("review")};
        r.reason = i == 9 ? QString() : QStringLiteral("no_response");
        r.number = i == 9 ? QString() : QStringLiteral("06612345%1").arg(i, 2, 10, QLatin1Char('0'));
        // The last row has no reason, no number and an amount of zero at once, so one line of each
        // list shows all the fallbacks.
        r.amount = i == 9 ? std::optional<qint64>(0) : std::optional<qint64>(1000);
        fx.add(r);
    }
    DashboardPage page(*fx.history, *fx.sims, fx.settings);
    QVERIFY(Fixture::settle(page));
    QSignalSpy nav(&page, &DashboardPage::navigate);

    QFrame* recent = frame_with(&page, "list", QStringLiteral("recent"));
    // Eleven rows are stored and eight are listed. The list of reviews stops at eight as well, out
    // of ten.
    QCOMPARE(labels(recent, QStringLiteral("status")).size(), 8);
    QFrame* decide = frame_with(&page, "list", QStringLiteral("reviews"));
    QCOMPARE(decide->property("tone").toString(), QStringLiteral("warn"));
    QStringList reasons;
    for (QLabel* l : labels(decide, QStringLiteral("small")))
        reasons << l->text();
    QCOMPARE(reasons.size(), 8);
    QCOMPARE(reasons.first(), QStringLiteral("—"));  // newest: no reason
    QCOMPARE(reasons.last(), QStringLiteral("aucune réponse de l’opérateur"));
    const QStringList plain = texts(labels(decide, QString()));
    QVERIFY(plain.contains(QStringLiteral("<b>—</b>")));
    // The two lists treat a zero amount differently: this one prints "0 DA", while the latest list
    // leaves the amount out of its line.
    QVERIFY(plain.contains(QStringLiteral("0 DA")));
    // The newest line of the latest list: no number, so the initial code; no amount part for 0.
    const QStringList recent_small = texts(labels(recent, QStringLiteral("small")));
    QVERIFY(recent_small.contains(QStringLiteral("Djezzy · Recharge normale")));
    QVERIFY(recent_small.contains(QStringLiteral("Djezzy · Recharge normale · 1\u202F000 DA")));
    QVERIFY(texts(labels(recent, QString())).contains(QStringLiteral("<b>*710*#</b>")));
    QVERIFY(recent_small.contains(QStringLiteral("11:23")));

    // Clicks whatever buttons the latest list has. The total of two signals below then proves that
    // this list sends exactly one, as the other list has a single button.
    for (QPushButton* b : recent->findChildren<QPushButton*>())
        b->click();
    auto buttons = decide->findChildren<QPushButton*>();
    QCOMPARE(buttons.size(), 1);
    QCOMPARE(buttons.first()->objectName(), QStringLiteral("small"));
    buttons.first()->click();
    QCOMPARE(nav.count(), 2);
    QCOMPARE(nav.at(0).at(0).value<ui::page_api::PageKey>(), ui::page_api::PageKey::History);
    QCOMPARE(nav.at(1).at(0).value<ui::page_api::PageKey>(), ui::page_api::PageKey::History);
}

void DashboardTest::period_bar_recomputes() {
    Fixture fx;
    fx.add({QStringLiteral("2026-02-20 08:15:00"), QStringLiteral("success")});  // 24 days ago
    DashboardPage page(*fx.history, *fx.sims, fx.settings);
    QVERIFY(Fixture::settle(page));
    auto period_title = [&] {
        return texts(
            labels(frame_with(&page, "hero", QStringLiteral("period")), QStringLiteral("cardTitle")));
    };
    auto bar = [&] { return charts_in<kit::Segmented>(&page).first(); };
    QCOMPARE(page.days(), 14);
    // The buttons are 7, 14 and 30 days in that order, so index 1 is the period the page starts
    // with.
    QVERIFY(bar()->buttons()[1].second->isChecked());
    // The constructor has already run a computation, so the counts that follow are taken relative
    // to this one.
    const int before = page.computations();
    bar()->buttons()[2].second->click();
    QVERIFY(Fixture::settle(page));
    QCOMPARE(page.days(), 30);
    // One click must cost one computation, not one for the button and another for the change of
    // period.
    QCOMPARE(page.computations(), before + 1);
    QCOMPARE(period_title(), QStringList{QStringLiteral("Sur 30 jours")});
    QCOMPARE(texts(labels(frame_with(&page, "hero", QStringLiteral("period")), QStringLiteral("bigNumber"))),
             QStringList{QStringLiteral("1")});
    QVERIFY(bar()->buttons()[2].second->isChecked());
    // The chart has one bar per day of the period, so its size shows that the new figures were
    // drawn and not just the title changed.
    QCOMPARE(charts_in<charts::StackedBars>(&page).first()->bars().size(), 30);
    // The same button again computes again; the refresh button keeps the period.
    bar()->buttons()[2].second->click();
    QVERIFY(Fixture::settle(page));
    QCOMPARE(page.computations(), before + 2);
    // Moved while no computation is running. The subtitle must then read 14:32, which tells a real
    // refresh from a mere redraw.
    fx.now = kNow.addSecs(120);
    for (QPushButton* b : page.findChildren<QPushButton*>()) {
        if (b->text() == QStringLiteral("Actualiser") && b->isVisibleTo(&page))
            b->click();
    }
    QVERIFY(Fixture::settle(page));
    QCOMPARE(page.days(), 30);
    QVERIFY(bar()->buttons()[2].second->isChecked());
    QCOMPARE(subtitle(&page)->text(), QStringLiteral("Mis à jour à 14:32 · recharges détectées sur ce PC"));
}

// The clerk picks 7 days while the figures are slow to come (a large history), then 30 before any came: the
// figures for 7 days are dropped when they arrive, the 30 days' are shown, and the button clicked last stays
// the one checked all along.
void DashboardTest::periods_chosen_during_a_slow_computation() {
    Fixture fx;
    fx.add({QStringLiteral("2026-02-20 08:15:00"), QStringLiteral("success")});  // 24 days ago
    DashboardPage page(*fx.history, *fx.sims, fx.settings);
    QVERIFY(Fixture::settle(page));
    // Made after the first settle, so that it counts only the refreshes caused by the clicks.
    QSignalSpy done(&page, &DashboardPage::refreshed);
    kit::Segmented* bar = charts_in<kit::Segmented>(&page).first();
    // Collects the values of all checked buttons. Comparing with a list of one catches both a
    // wrong button and two checked at the same time.
    auto checked = [bar] {
        QList<int> out;
        for (const auto& [value, button] : bar->buttons())
            if (button->isChecked())
                out << value.toInt();
        return out;
    };
    auto period_title = [&] {
        return texts(
            labels(frame_with(&page, "hero", QStringLiteral("period")), QStringLiteral("cardTitle")));
    };

    // Another thread holds the store, so the computation started by the first click waits for it.
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        fx.history->locked([&] {
            held = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    });
    // Clicking before the lock is really taken could let the computation finish at once, and the
    // overlap under test would not happen. Until "release" is set this thread must not read the
    // store itself, or it would wait for the holder without end.
    QTRY_VERIFY(held);
    const int before = page.computations();
    bar->buttons()[0].second->click();  // 7 days
    QVERIFY(page.busy());
    // The counter moves when a computation starts, not when it ends, so it can be checked while
    // this one is blocked.
    QCOMPARE(page.computations(), before + 1);
    bar->buttons()[2].second->click();  // 30 days, before the first figures came
    // The chosen period changes at the click itself. Only the figures have to wait.
    QCOMPARE(page.days(), 30);
    QCOMPARE(checked(), QList<int>{30});
    release = true;
    // The thread uses local variables by reference, so it has to end before they go out of scope.
    holder.join();

    // Until everything settled, only the last click is shown checked.
    QElapsedTimer waited;
    waited.start();
    // Waits in steps of a millisecond instead of calling settle(), so that a button flipping back
    // for a moment between two deliveries would be caught.
    while (page.busy() && waited.elapsed() < 10000) {
        QTest::qWait(1);
        QCOMPARE(checked(), QList<int>{30});
    }
    QVERIFY(!page.busy());
    // One computation for 7 days and one for 30. The first runs to its end, but its result is
    // thrown away.
    QCOMPARE(page.computations(), before + 2);
    QCOMPARE(done.count(), 1);  // the 7 days' figures were never shown
    QCOMPARE(checked(), QList<int>{30});
    QCOMPARE(period_title(), QStringList{QStringLiteral("Sur 30 jours")});
    QCOMPARE(charts_in<charts::StackedBars>(&page).first()->bars().size(), 30);
}

void DashboardTest::set_modems_refreshes_on_pairs_only() {
    Fixture fx;
    DashboardPage page(*fx.history, *fx.sims, fx.settings);
    // Shown: a hidden page takes a new list in only when it is next shown.
    page.resize(1300, 900);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(Fixture::settle(page));
    int n = page.computations();
    // The page starts with no modems, so an empty list is no change and must not start anything.
    page.set_modems({});
    QCOMPARE(page.computations(), n);
    const auto a = modem_in(QStringLiteral("a"), QStringLiteral("ready"), QStringLiteral("Djezzy"));
    const auto b = modem_in(QStringLiteral("b"), QStringLiteral("busy"));
    page.set_modems({a, b});
    QVERIFY(Fixture::settle(page));
    QCOMPARE(page.computations(), ++n);
    // The same two modems in another order do count as a change and cost a computation, because
    // the order of the cards follows the list.
    page.set_modems({b, a});  // another order
    QVERIFY(Fixture::settle(page));
    QCOMPARE(page.computations(), ++n);
    auto renamed = a;
    renamed.operator_name = QStringLiteral("Mobilis");
    renamed.signal_bars = 3;
    // Ids, states and order are the same as in the last list, and only the operator and the signal
    // differ. There is no settle before the next check, since a computation would already be
    // counted when set_modems() returns.
    page.set_modems({b, renamed});  // no pair changed
    QCOMPARE(page.computations(), n);
    page.refresh();
    QVERIFY(Fixture::settle(page));
    // The refresh sees the kept list, with its new operator.
    QVERIFY(texts(labels(&page, QStringLiteral("small"))).contains(QStringLiteral("Mobilis · a")));
}

void DashboardTest::refreshes_during_a_computation_merge_into_one() {
    Fixture fx;
    DashboardPage page(*fx.history, *fx.sims, fx.settings);
    QSignalSpy done(&page, &DashboardPage::refreshed);
    // The first computation is under way until the event loop delivers it.
    QVERIFY(page.busy());
    for (int i = 0; i < 5; ++i)
        page.refresh();
    page.set_modems({modem_in(QStringLiteral("a"), QStringLiteral("ready"))});
    // Five refreshes and a new list of modems came in, yet no second computation may start while
    // the first one is still to be delivered.
    QCOMPARE(page.computations(), 1);
    // The first computation's figures, asked for before the later requests, are dropped: only the merged
    // refresh shows.
    QTRY_COMPARE_WITH_TIMEOUT(page.computations(), 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!page.busy(), 10000);
    QCOMPARE(done.count(), 1);
    // The merged refresh saw the last modem list.
    QVERIFY(frame_with(&page, "device", QStringLiteral("a")));
    // Gives a surplus refresh the time to appear. Without the wait, the check that follows would
    // pass before one could arrive.
    QTest::qWait(50);
    QCOMPARE(done.count(), 1);
}

void DashboardTest::failed_refresh_shows_a_line_and_keeps_the_page() {
    Fixture fx;
    fx.add({QStringLiteral("2026-03-15 09:00:00"), QStringLiteral("success")});
    DashboardPage page(*fx.history, *fx.sims, fx.settings);
    QSignalSpy done(&page, &DashboardPage::refreshed);
    QVERIFY(Fixture::settle(page));
    // The first argument of refreshed() tells whether the computation succeeded.
    QCOMPARE(done.at(0).at(0).toBool(), true);
    QLabel* error = nullptr;
    // The line for errors is there from the start but hidden. Its tone tells it from other labels
    // named "flag", and no SIM cards exist here that could bring flags of their own.
    for (QLabel* l : page.findChildren<QLabel*>(QStringLiteral("flag"))) {
        if (l->property("tone").toString() == QStringLiteral("bad") && !l->isVisibleTo(&page))
            error = l;
    }
    QVERIFY(error);
    const QString shown = subtitle(&page)->text();

    // Ten minutes later, so that a failed refresh that still changed the subtitle would show up as
    // 14:40.
    fx.now = kNow.addSecs(600);
    // Takes the table away by renaming it, so the queries fail but the rows survive and can be
    // brought back below.
    fx.history->_exec(QStringLiteral("ALTER TABLE sessions RENAME TO sessions_away"));
    page.refresh();
    QVERIFY(Fixture::settle(page));
    QCOMPARE(done.count(), 2);
    QCOMPARE(done.at(1).at(0).toBool(), false);
    QVERIFY(error->isVisibleTo(&page));
    // Only the fixed beginning is compared, as the rest is the error text from below and may vary.
    QVERIFY2(error->text().startsWith(QStringLiteral("Actualisation impossible : ")),
             qPrintable(error->text()));
    // That error text comes from outside the program, so it must not be read as markup.
    QCOMPARE(error->textFormat(), Qt::PlainText);
    // The previous figures and time stay.
    QCOMPARE(subtitle(&page)->text(), shown);
    QCOMPARE(texts(labels(frame_with(&page, "hero", QStringLiteral("today")), QStringLiteral("bigNumber"))),
             QStringList{QStringLiteral("1")});

    // The next good refresh takes the line away and tells its own time.
    fx.history->_exec(QStringLiteral("ALTER TABLE sessions_away RENAME TO sessions"));
    page.refresh();
    QVERIFY(Fixture::settle(page));
    QCOMPARE(done.count(), 3);
    QVERIFY(!error->isVisibleTo(&page));
    // The clock still stands at ten minutes past kNow, so this refresh reads 14:40, while the
    // failed one before it left 14:30 in place.
    QCOMPARE(subtitle(&page)->text(), QStringLiteral("Mis à jour à 14:40 · recharges détectées sur ce PC"));
}

void DashboardTest::markup_from_outside_is_shown_as_text() {
    Fixture fx;
    // Holds tags and also an entity: interpreting the id would turn "&amp;" into "&", and escaping
    // it in a plain-text label would show "&amp;amp;". Either would break the exact comparison
    // with the id.
    const QString id = QStringLiteral("<img src=x>&amp;<b>dev</b>");
    Row r{QStringLiteral("2026-03-15 09:00:00"), QStringLiteral("review")};
    r.number = QStringLiteral("<i>06</i>");
    r.op = QStringLiteral("<u>Op</u>");
    r.modem = id;
    r.reason = QStringLiteral("<s>x</s>");
    fx.add(r);
    DashboardPage page(*fx.history, *fx.sims, fx.settings);
    Fixture::show(page);  // a hidden page takes a new modem list in when shown
    QVERIFY(Fixture::settle(page));
    page.set_modems({modem_in(id, QStringLiteral("ready"), QStringLiteral("<h1>Net</h1>"))});
    QVERIFY(Fixture::settle(page));
    page.resize(1300, 900);
    page.show();
    // Every label that shows outside text is plain, or escaped inside the program's own bold.
    const QStringList outside{id, QStringLiteral("<i>06</i>"), QStringLiteral("<u>Op</u>"),
                              QStringLiteral("<h1>Net</h1>"), QStringLiteral("<s>x</s>")};
    int seen = 0;
    for (QLabel* l : labels(&page)) {
        for (const QString& o : outside) {
            // An escaped text has "&lt;" where the original has "<" and does not match here. So a
            // label that matches carries the raw string, and plain text is then the one acceptable
            // format.
            if (l->text().contains(o)) {
                ++seen;
                QVERIFY2(l->textFormat() == Qt::PlainText, qPrintable(l->text()));
            }
        }
    }
    // Guards the loop above against passing because the outside texts did not appear at all.
    QVERIFY(seen >= 5);
    QFrame* card = frame_with(&page, "device", id);
    // The card's identity: the id itself, in a plain-text label (bold by its font).
    QVERIFY(texts(labels(card, QString())).contains(id));
    // The other way to show outside text: the label is rich because of the program's own bold, so
    // the number inside it has to be escaped.
    QVERIFY(texts(labels(&page, QString())).contains(QStringLiteral("<b>&lt;i&gt;06&lt;/i&gt;</b>")));
}

void DashboardTest::no_raw_key_in_either_language_data() {
    QTest::addColumn<QString>("lang");
    QTest::newRow("fr") << "fr";
    QTest::newRow("ar") << "ar";
}

void DashboardTest::no_raw_key_in_either_language() {
    QFETCH(QString, lang);
    i18n::set_language(lang);
    Fixture fx;
    const QString kinds[] = {QStringLiteral("success"), QStringLiteral("failed"), QStringLiteral("review"),
                             QStringLiteral("pending_sms")};
    for (int i = 0; i < 12; ++i) {
        Row r{QStringLiteral("2026-03-1%1 1%1:00:00").arg(i % 6), kinds[i % 4]};
        // Only the failed rows, those with i % 4 equal to 1, get a reason, so the card of failure
        // reasons has something to translate.
        r.reason = i % 4 == 1 ? QStringLiteral("operator_rejected") : QString();
        r.method = i % 3 == 0 ? QStringLiteral("offers_1") : QStringLiteral("normal");
        fx.add(r);
    }
    fx.sims->ensure(QStringLiteral("a"), QStringLiteral("Ooredoo"));
    fx.sims->raise_alert(QStringLiteral("a"), QStringLiteral("pin_problem"));
    fx.sims->raise_alert(QStringLiteral("a"), QStringLiteral("low_balance"));
    DashboardPage page(*fx.history, *fx.sims, fx.settings);
    Fixture::show(page);  // a hidden page takes a new modem list in when shown
    QVERIFY(Fixture::settle(page));
    // The modem in error brings the unreachable tile and the offline pill, and the ready one
    // brings a card without a record. That puts more translated texts on the page.
    page.set_modems({modem_in(QStringLiteral("a"), QStringLiteral("error")),
                     modem_in(QStringLiteral("b"), QStringLiteral("ready"))});
    QVERIFY(Fixture::settle(page));
    QStringList shown;
    for (QLabel* l : labels(&page))
        shown << l->text();
    // Takes the buttons whether they show or not, unlike the labels, which are limited to those
    // that show.
    for (QPushButton* b : page.findChildren<QPushButton*>())
        shown << b->text();
    // Makes sure a full page was collected. An empty one would pass the checks below without
    // proving anything.
    QVERIFY(shown.size() > 60);
    VERIFY_NO_RAW_KEY(shown + test::screen_texts(&page));
    // A text without a translation comes back as its key, so a leftover "dash." means that a
    // string is absent in this language.
    for (const QString& text : shown)
        QVERIFY2(!text.contains(QStringLiteral("dash.")), qPrintable(text));
    i18n::set_language(QStringLiteral("fr"));
}

void DashboardTest::long_texts_fit_a_narrow_window_data() {
    QTest::addColumn<QString>("lang");
    QTest::newRow("fr") << "fr";
    QTest::newRow("ar") << "ar";
}

// The longest texts the page shows (every failure reason, every type, four SIMs with flags, five
// tiles, five-figure counts) wrap or shrink to the main window's usual width, where the page gets about
// 1078 px: nothing makes it scroll sideways, and no label is narrower than it needs.
void DashboardTest::long_texts_fit_a_narrow_window() {
    QFETCH(QString, lang);
    i18n::set_language(lang);
    Fixture fx;
    const QString modems[] = {QStringLiteral("867530901234567"), QStringLiteral("358240051111110"),
                              QStringLiteral("861234567890123"), QStringLiteral("352099001761481")};
    const QString ops[] = {QStringLiteral("Djezzy"), QStringLiteral("Mobilis"), QStringLiteral("Ooredoo"),
                           QString()};
    const QString methods[] = {QStringLiteral("normal"),        QStringLiteral("invoice"),
                               QStringLiteral("international"), QStringLiteral("offers"),
                               QStringLiteral("offers_arseli"), QStringLiteral("offers_1"),
                               QStringLiteral("offers_2"),      QString()};
    const QString reasons[] = {QStringLiteral("sms_failed"),    QStringLiteral("no_clear_success"),
                               QStringLiteral("no_sms"),        QStringLiteral("interrupted"),
                               QStringLiteral("balance_check"), QStringLiteral("operator_rejected"),
                               QStringLiteral("no_response"),   QString()};
    const QString outcomes[] = {QStringLiteral("success"), QStringLiteral("failed"), QStringLiteral("review"),
                                QStringLiteral("pending_sms")};
    for (int i = 0; i < 48; ++i) {
        // The days run from 2 to 15 March, exactly the 14-day period. The rows of the 15th fall at
        // 09:13, 11:27 and 13:41, before the fixed 14:30.
        Row r{QStringLiteral("2026-03-%1 %2:%3:00")
                  .arg(2 + i % 14, 2, 10, QLatin1Char('0'))
                  .arg(8 + i % 12, 2, 10, QLatin1Char('0'))
                  .arg(i % 60, 2, 10, QLatin1Char('0')),
              outcomes[i % 4], ops[i % 4], 1000000 + i};
        r.method = methods[i % 8];
        // Every eighth row has no method, so its type name has to come from the kind instead.
        r.kind = i % 8 == 7 ? QStringLiteral("offer_menu") : QStringLiteral("transfer");
        // The reason changes once per four rows while the outcome changes with each row, so every
        // reason meets all four outcomes, failures among them.
        r.reason = reasons[(i / 4) % 8];
        r.modem = modems[i % 4];
        // Every fifth row has no number, which brings the fallback texts into the lists too.
        r.number = i % 5 == 0 ? QString() : QStringLiteral("0661%1").arg(100000 + i);
        r.seconds = 5 + i;
        fx.add(r);
    }
    // Five-figure counts today, for the chips, the legends and the SIM lines.
    for (const QString& outcome : {QStringLiteral("success"), QStringLiteral("failed")}) {
        Row r{QStringLiteral("2026-03-15 10:00:00"), outcome, ops[0], 2000};
        r.modem = modems[0];
        const qint64 id = fx.add(r);
        // Copies the row just added inside the database, which is far quicker than tens of
        // thousands of calls to add(). The recursive part counts from 1 to the first bound value,
        // and each number gives one copy of the row with the given id: 23456 more successes, or
        // 12345 more failures.
        fx.history->_exec(
            QStringLiteral("INSERT INTO sessions (modem_id, operator, initial_code, started_at, ended_at, "
                           "status, kind, method, op, target_number, amount_da, outcome, outcome_reason) "
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                           "SELECT modem_id, operator, initial_code, started_at, ended_at, status, kind, "
                           "method, op, target_number, amount_da, outcome, outcome_reason "
                           "FROM sessions, n WHERE id = ?"),
            {outcome == QLatin1String("success") ? 23456 : 12345, id});
    }
    fx.sims->ensure(modems[0], ops[0]);
    fx.sims->set_number(modems[0], QStringLiteral("0770001122"), std::nullopt, QStringLiteral("ussd"));
    fx.sims->record_balance(modems[0], 12345678, QStringLiteral("ussd"));
    fx.sims->raise_alert(modems[0], QStringLiteral("balance_surplus"));
    fx.sims->ensure(modems[1], ops[1]);
    fx.sims->set_number(modems[1], QStringLiteral("0661002030"), QStringLiteral("arseli"),
                        QStringLiteral("sms"));
    fx.sims->record_balance(modems[1], 3420, QStringLiteral("sms"));
    fx.sims->raise_alert(modems[1], QStringLiteral("balance_deficit"));
    fx.sims->raise_alert(modems[1], QStringLiteral("low_balance"));
    // This SIM gets neither a number nor a balance, and the fourth modem gets no record at all, so
    // the cards also show their texts for unknown values.
    fx.sims->ensure(modems[2], ops[2]);
    fx.sims->raise_alert(modems[2], QStringLiteral("balance_unreadable"));
    fx.sims->raise_alert(modems[2], QStringLiteral("pin_problem"));

    DashboardPage page(*fx.history, *fx.sims, fx.settings);
    Fixture::show(page);  // a hidden page takes a new modem list in when shown
    // The page stands alone here, with no main window around it, so the test sets the direction
    // that goes with the language.
    page.setLayoutDirection(i18n::is_rtl() ? Qt::RightToLeft : Qt::LeftToRight);
    QVERIFY(Fixture::settle(page));
    page.set_modems({modem_in(modems[0], QStringLiteral("ready"), QStringLiteral("Djezzy")),
                     modem_in(modems[1], QStringLiteral("busy"), QStringLiteral("ALG Mobilis")),
                     modem_in(modems[2], QStringLiteral("error"), QStringLiteral("Ooredoo")),
                     modem_in(modems[3], QStringLiteral("blocked"))});
    QVERIFY(Fixture::settle(page));
    // All five kinds of tile must be there, or the width would be measured on a page with fewer
    // texts than the worst case.
    QCOMPARE(tiles(&page).size(), 5);
    // The failed rows carry seven different named reasons, yet six bars are expected, so the card
    // limits its length.
    QCOMPARE(charts_in<charts::HBar>(frame_with(&page, "chart", QStringLiteral("reasons"))).size(), 6);

    auto* area = page.findChild<QScrollArea*>();
    QVERIFY(area && area->widget());
    // Measured on the content of the scroll area, since the area itself would accept any width and
    // just start to scroll. Checking it before the resize puts the width really needed in the
    // failure message.
    const int needed = area->widget()->minimumSizeHint().width();
    QVERIFY2(needed <= 1040, qPrintable(QStringLiteral("the page needs %1 px").arg(needed)));
    page.resize(1078, 900);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // A maximum of zero means that there is nothing to scroll to sideways.
    QCOMPARE(area->horizontalScrollBar()->maximum(), 0);
    // The absence of a scroll bar is not enough: a label squeezed below its minimum hint would be
    // cut off while the page still fits.
    for (QLabel* l : labels(area->widget())) {
        if (l->isVisibleTo(area->widget()))
            QVERIFY2(l->width() >= l->minimumSizeHint().width(), qPrintable(l->text()));
    }
    // The device id stays whole in its card's line.
    QVERIFY(texts(labels(frame_with(&page, "device", modems[3]), QStringLiteral("small")))
                .contains(QStringLiteral("%1 · %2").arg(i18n::tr(QStringLiteral("modems.no_operator")),
                                                        kit::island(modems[3]))));
    i18n::set_language(QStringLiteral("fr"));
}

// Supplies main() with a QApplication, which widgets need. The class with Q_OBJECT is declared in
// a .cpp file, so its generated moc code has to be included below it.
QTEST_MAIN(DashboardTest)
#include "test_dashboard.moc"
