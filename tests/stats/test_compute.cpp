// Dashboard statistics over a real history file: period edges, ordering of maps and reasons.
#include "monitor/stats.h"
#include "row_fold.h"
#include "storage/history.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <random>

using namespace parlune;
using monitor::compute;
using monitor::Counts;

namespace {

// Fixed, so that period edges can be written out as dates: 14 days run from 2024-03-02 to
// 2024-03-15.
const QDateTime kNow(QDate(2024, 3, 15), QTime(12, 0, 0));

// /dev/shm is memory-backed on Linux, which spares the disk; elsewhere the system temp path
// serves. QTemporaryDir replaces the XXXXXX with a unique suffix.
QString temp_template() {
    return QFileInfo(QStringLiteral("/dev/shm")).isWritable()
               ? QStringLiteral("/dev/shm/parlune-stats-XXXXXX")
               : QDir::tempPath() + QStringLiteral("/parlune-stats-XXXXXX");
}

// A fresh history in its own temporary directory. dir is declared before h, so it is built first
// and destroyed last: the store is gone before the directory is removed.
struct Hist {
    QTemporaryDir dir{temp_template()};
    std::unique_ptr<storage::HistoryStore> h;
    Hist() {
        qputenv("APPDATA", dir.path().toUtf8());
        h = std::make_unique<storage::HistoryStore>(dir.filePath("history.db"));
    }
    // Inserts by plain SQL, so a test can store stamps, outcomes and kinds exactly as given, even
    // unreadable ones. op fills both the operator and op columns. Without an ended value the
    // session yields no duration. Returns the row id, which the list tests match against.
    qint64 add(const QString& started, const QString& outcome, std::optional<qint64> amount = 500,
               const QString& op = "Djezzy", const QString& kind = "transfer", const QString& method = "",
               const QString& reason = "", const std::optional<QString>& ended = std::nullopt,
               const QString& modem = "M1") {
        return h
            ->_exec(
                "INSERT INTO sessions (modem_id, operator, initial_code, started_at, ended_at, status, kind, "
                "method, op, amount_da, outcome, outcome_reason) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)",
                {modem, op, "*x#", started, storage::Value(ended), "closed", kind, method, op,
                 storage::Value(amount), outcome, reason})
            .lastrowid;
    }
};

// Each row of the period lands in one day, so this sum must equal window.total(); the same holds
// for the hours below.
qint64 sum_days(const monitor::DashboardStats& st) {
    qint64 n = 0;
    for (const auto& [d, c] : st.per_day)
        n += c.total();
    return n;
}
qint64 sum_hours(const monitor::DashboardStats& st) {
    qint64 n = 0;
    for (auto v : st.hours)
        n += v;
    return n;
}
// Keeps the map's own order, so comparing the result checks first-met order as well as the names.
QStringList keys(const monitor::CountsMap& m) {
    QStringList k;
    for (const auto& [key, c] : m)
        k << key;
    return k;
}

// One column of a generated row: its SQL expression and the value bound to it, if any.
struct Cell {
    // Pasted into the VALUES list as it stands, so it must hold one ? when param is set and none
    // when it is empty; otherwise placeholders and bound values fall out of step.
    QString sql;
    std::optional<storage::Value> param;
};
Cell text_cell(const QString& s) {
    return {QStringLiteral("?"), storage::Value(s)};
}
// Same characters as text_cell but stored as a blob, which SQLite does not treat as equal to text
// of the same bytes. It shows whether both folds read such values alike.
Cell blob_cell(const QString& s) {
    return {QStringLiteral("CAST(? AS BLOB)"), storage::Value(s)};
}
// For values a QString cannot carry to the database: NULL, and bytes such as X'FF' that are not
// valid UTF-8.
Cell sql_cell(const QString& sql) {
    return {sql, std::nullopt};
}

// Shifts each ASCII digit into U+0660 to U+0669, so '7' becomes U+0667. Qt counts these as digits
// too, so such a stamp tells a reader that tests digits through QChar from one that accepts ASCII
// alone.
QString arabic_indic(QString s) {
    for (QChar& c : s)
        if (c >= u'0' && c <= u'9')
            c = QChar(char16_t(0x0660 + (c.unicode() - u'0')));
    return s;
}

// A start or end stamp in one of the forms a history can hold: mostly the exact form, else a form the
// lenient reader accepts or one it refuses, or the bytes of a stamp as a blob.
Cell stamp_cell(const QDateTime& t, std::mt19937& rng) {
    const QString exact = t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Cases 0 to 8 give one unusual form each and 9 to 19 the exact one, so on average 11 stamps
    // in 20 are plain.
    switch (std::uniform_int_distribution<int>(0, 19)(rng)) {
        case 0:
            return text_cell(t.toString(QStringLiteral("yyyy-M-d H:m:s")));
        case 1:
            return text_cell(arabic_indic(exact));
        case 2:
            return text_cell(t.toString(QStringLiteral("yyyy-MM-dd  \tHH:mm:ss")));
        case 3:
            return text_cell(t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
        case 4:
            return text_cell(exact + u' ');
        case 5:
            // The digits in the pattern are literal, so the date becomes 30 February: right in
            // shape but not on the calendar. The 24 and 60 below do the same for hour and second.
            return text_cell(t.toString(QStringLiteral("yyyy-02-30 HH:mm:ss")));
        case 6:
            return text_cell(t.toString(QStringLiteral("yyyy-MM-dd 24:mm:ss")));
        case 7:
            return blob_cell(exact);
        case 8:
            return text_cell(t.toString(QStringLiteral("yyyy-MM-dd HH:mm:60")));
        default:
            return text_cell(exact);
    }
}

// Both bounds are inclusive, so the list must hold at least one element. Listing a value twice
// doubles its chance.
template <class T>
T pick(std::mt19937& rng, const QList<T>& from) {
    return from[std::uniform_int_distribution<qsizetype>(0, from.size() - 1)(rng)];
}

// `n` top-ups around kNow (100 days before to 3 days after, many sharing a start second) with every
// kind of stored value the fold reads: stamps of every form, blobs, invalid UTF-8, empty and "?"
// texts, real and absent amounts, more modems than a short list holds.
void fill_generated(storage::HistoryStore& h, int n, unsigned seed) {
    // One generator serves the draws in a fixed order, so a seed repeats its history on each run,
    // and adding or moving a draw changes the rows after it. The standard leaves the
    // distributions' algorithms open, so another standard library may give other rows for the same
    // seed.
    std::mt19937 rng(seed);
    const QDateTime base = kNow.addDays(-100);
    // "success" is listed twice to make it commoner. "Success" and the blobs are near misses of
    // the plain outcomes, there to show whether both folds match outcomes in the same way.
    const QList<Cell> outcomes{text_cell("success"), text_cell("success"),     text_cell("failed"),
                               text_cell("review"),  text_cell("pending_sms"), text_cell("odd"),
                               blob_cell("success"), blob_cell("failed"),      text_cell("Success")};
    // X'FF' and X'FE' are different bytes that a decoder replacing bad UTF-8 turns into the same
    // character, so a fold keyed by raw bytes could make two operators where one keyed by text
    // makes one. The empty text and "?" must likewise meet in one key.
    const QList<Cell> operators{text_cell("Djezzy"), text_cell("Mobilis"), text_cell("Ooredoo"),
                                text_cell(""),       text_cell("?"),       text_cell("Dj\u00e9zzy"),
                                sql_cell("X'FF'"),   sql_cell("X'FE'"),    blob_cell("Mobilis")};
    // "normal" and "invoice" also occur among the methods, so a kind and a transfer's method can
    // fall on the same by_method key.
    const QList<Cell> kinds{text_cell("transfer"),   text_cell("transfer"), text_cell("offer_direct"),
                            text_cell("offer_menu"), text_cell("manual"),   text_cell("normal"),
                            text_cell("invoice"),    blob_cell("transfer"), text_cell("Transfer")};
    const QList<Cell> methods{text_cell(""), text_cell("invoice"), text_cell("flexy"), text_cell("normal"),
                              sql_cell("X'C3'")};
    // More distinct reasons than the six that are kept, so the cut has something to drop, and the
    // empty text has to merge with a stored "?".
    const QList<Cell> reasons{text_cell(""),   text_cell("r1"),  text_cell("r2"), text_cell("r3"),
                              text_cell("r4"), text_cell("r5"),  text_cell("r6"), text_cell("r7"),
                              text_cell("?"),  sql_cell("X'FF'")};
    h.transaction([&] {
        for (int i = 0; i < n; ++i) {
            // Starts fall on a grid of 7 minutes, so that many rows share their second.
            const qint64 slot = std::uniform_int_distribution<qint64>(0, 103 * 24 * 60 / 7)(rng);
            // Slots 0 to 21188 spread the starts from 2023-12-06 to 2024-03-18, so some rows fall
            // before the shorter periods and some after today.
            const QDateTime start = base.addSecs(slot * 7 * 60);
            Cell ended;
            switch (std::uniform_int_distribution<int>(0, 9)(rng)) {
                case 0:
                    ended = sql_cell("NULL");
                    break;
                case 1:
                    ended = stamp_cell(start.addSecs(-30), rng);  // before its start
                    break;
                case 2:
                    ended = text_cell("not a stamp");
                    break;
                default:
                    ended = stamp_cell(start.addSecs(std::uniform_int_distribution<int>(0, 900)(rng)), rng);
            }
            Cell amount;
            switch (std::uniform_int_distribution<int>(0, 9)(rng)) {
                case 0:
                    amount = sql_cell("NULL");
                    break;
                case 1:
                    amount = {QStringLiteral("?"), storage::Value(12.75)};
                    break;
                case 2:
                    amount = {QStringLiteral("?"), storage::Value(qint64(-40))};
                    break;
                default:
                    amount = {QStringLiteral("?"),
                              storage::Value(qint64(std::uniform_int_distribution<int>(1, 50)(rng) * 100))};
            }
            // About three rows in four use M0 to M3 and the rest one of 40 EXTRA names, so the
            // first-met order of by_modem is tested over dozens of keys.
            const Cell modem =
                std::uniform_int_distribution<int>(0, 3)(rng)
                    ? text_cell(QStringLiteral("M%1").arg(i % 4))
                    : text_cell(
                          QStringLiteral("EXTRA-%1").arg(std::uniform_int_distribution<int>(0, 39)(rng)));
            // The order must match the column list of the INSERT below. The language evaluates a
            // braced list from left to right, so the draws made inside it keep a fixed sequence.
            const QList<Cell> cells{modem,
                                    text_cell("Djezzy"),
                                    text_cell("*x#"),
                                    stamp_cell(start, rng),
                                    ended,
                                    text_cell("closed"),
                                    pick(rng, kinds),
                                    pick(rng, methods),
                                    pick(rng, operators),
                                    amount,
                                    pick(rng, outcomes),
                                    pick(rng, reasons)};
            QStringList sql;
            storage::Params params;
            for (const Cell& c : cells) {
                sql << c.sql;
                if (c.param)
                    params << *c.param;
            }
            h._exec(QStringLiteral(
                        "INSERT INTO sessions (modem_id, operator, initial_code, started_at, ended_at, "
                        "status, kind, method, op, amount_da, outcome, outcome_reason) VALUES (%1)")
                        .arg(sql.join(u',')),
                    params);
        }
    });
}

// A failed QCOMPARE returns from this function only, not from the test, so the caller has to look
// at QTest::currentTestFailed(). Lists are compared with their order, so the same keys or
// durations in another sequence count as a difference.
void compare_stats(const monitor::DashboardStats& got, const monitor::DashboardStats& want) {
    QCOMPARE(got.days, want.days);
    QCOMPARE(got.first_day, want.first_day);
    QCOMPARE(got.today, want.today);
    QCOMPARE(got.yesterday, want.yesterday);
    QCOMPARE(got.window, want.window);
    QCOMPARE(got.per_day, want.per_day);
    QCOMPARE(got.hours, want.hours);
    QCOMPARE(got.by_operator, want.by_operator);
    QCOMPARE(got.by_method, want.by_method);
    QCOMPARE(got.by_modem, want.by_modem);
    QCOMPARE(got.failure_reasons, want.failure_reasons);
    QCOMPARE(got.durations, want.durations);
    QCOMPARE(got.recent, want.recent);
    QCOMPARE(got.reviews, want.reviews);
    QCOMPARE(got.pending_sms, want.pending_sms);
}

}  // namespace

// Each test that needs a history fills its own Hist and passes kNow as the present, so tests share
// no rows and can run alone or in any order.
class ComputeTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Even without rows per_day holds an entry for each day, and the median, average and 90th
    // percentile are absent rather than 0.
    void empty_history() {
        Hist db;
        const auto st = compute(*db.h, 14, kNow);
        QCOMPARE(st.days, 14);
        QCOMPARE(st.first_day, QDate(2024, 3, 2));
        QCOMPARE(st.per_day.size(), 14);
        QCOMPARE(st.per_day.first().first, QDate(2024, 3, 2));
        QCOMPARE(st.per_day.last().first, QDate(2024, 3, 15));
        for (const auto& [d, c] : st.per_day)
            QCOMPARE(c, Counts{});
        QCOMPARE(sum_hours(st), 0);
        QVERIFY(st.by_operator.isEmpty() && st.by_method.isEmpty() && st.by_modem.isEmpty());
        QVERIFY(st.failure_reasons.isEmpty() && st.durations.isEmpty());
        QVERIFY(!st.median_seconds() && !st.average_seconds() && !st.p90_seconds());
        QVERIFY(st.recent.isEmpty() && st.reviews.isEmpty());
        QCOMPARE(st.pending_sms, 0);
        QCOMPARE(st.window, Counts{});
    }

    // amount_da leaves out the failed and the review row: of the 800 in the period (100 + 300 +
    // 400) only 100 remains. Today's and yesterday's rows count in the window as well.
    void period_edges() {
        Hist db;
        db.add("2024-03-02 00:00:00", "success", 100);  // first day at midnight: in
        db.add("2024-03-01 23:59:59", "success", 200);  // the day before: nowhere
        db.add("2024-03-15 08:00:00", "failed", 300);
        db.add("2024-03-14 10:00:00", "review", 400);
        const auto st = compute(*db.h, 14, kNow);
        QCOMPARE(st.window.total(), 3);
        QCOMPARE(st.window.amount_da, 100);
        QCOMPARE(st.per_day.first().second.success, 1);
        QCOMPARE(st.today.failed, 1);
        QCOMPARE(st.yesterday.review, 1);
        QCOMPARE(st.hours[0], 1);
        QCOMPARE(st.hours[8], 1);
        QCOMPARE(st.hours[10], 1);
    }

    // With one day the period is today alone, yet yesterday keeps its figure. With zero days
    // first_day is tomorrow, 15 - (0 - 1) = 16, so no date fits between the two edges, while today
    // and yesterday are still filled.
    void one_day_and_zero_days() {
        Hist db;
        db.add("2024-03-14 09:00:00", "success", 100);
        db.add("2024-03-15 09:00:00", "success", 250);
        auto st = compute(*db.h, 1, kNow);
        QCOMPARE(st.first_day, QDate(2024, 3, 15));
        QCOMPARE(st.per_day.size(), 1);
        QCOMPARE(st.per_day[0].first, QDate(2024, 3, 15));
        QCOMPARE(st.yesterday.success, 1);
        QCOMPARE(st.yesterday.amount_da, 100);
        QCOMPARE(st.window.total(), 1);  // yesterday's top-up is in no period figure
        QCOMPARE(keys(st.by_operator), QStringList{"Djezzy"});
        QCOMPARE(st.by_operator[0].second.total(), 1);

        st = compute(*db.h, 0, kNow);
        QCOMPARE(st.first_day, QDate(2024, 3, 16));
        QVERIFY(st.per_day.isEmpty());
        QCOMPARE(st.today.success, 1);
        QCOMPARE(st.yesterday.success, 1);
        QCOMPARE(st.window.total(), 0);
        QCOMPARE(sum_hours(st), 0);
        QVERIFY(st.by_operator.isEmpty());
    }

    // The start alone decides day and hour, so nothing counts for today. Index 12 is the 14th,
    // twelve days after 2024-03-02.
    void dialogue_across_midnight() {
        Hist db;
        db.add("2024-03-14 23:59:50", "success", 100, "Djezzy", "transfer", "", "",
               QString("2024-03-15 00:00:20"));
        const auto st = compute(*db.h, 14, kNow);
        QCOMPARE(st.yesterday.success, 1);
        QCOMPARE(st.today.total(), 0);
        QCOMPARE(st.per_day[12].first, QDate(2024, 3, 14));
        QCOMPARE(st.per_day[12].second.success, 1);
        QCOMPARE(st.hours[23], 1);
        QCOMPARE(st.durations, QList<double>{30.0});
    }

    // Rows dated after kNow must reach neither the period nor today. The second row brings an
    // operator and a reason of its own, which would show up if either were tallied before the date
    // check.
    void row_after_today_counts_in_no_period_figure() {
        Hist db;
        db.add("2024-03-15 10:00:00", "success", 100);
        db.add("2024-03-16 10:00:00", "failed", 100, "Mobilis", "transfer", "", "x");  // clock moved back
        db.add("2025-01-01 10:00:00", "success", 100, "Ooredoo");
        const auto st = compute(*db.h, 7, kNow);
        QCOMPARE(st.window.total(), 1);
        QCOMPARE(st.window.total(), sum_days(st));
        QCOMPARE(sum_hours(st), 1);
        QCOMPARE(keys(st.by_operator), QStringList{"Djezzy"});
        QVERIFY(st.failure_reasons.isEmpty());
        QCOMPARE(st.today.total(), 1);
        QCOMPARE(st.yesterday.total(), 0);
    }

    // Modem Z marks the two rows that must be left out, so its absence from by_modem shows that
    // they were. Method "x" on the offer_direct row must not appear either, since that kind is its
    // own type.
    void keys_types_and_first_met_order() {
        Hist db;
        db.add("2024-03-10 10:00:00", "success", 100, "Ooredoo", "transfer", "invoice", "", std::nullopt,
               "B");
        db.add("2024-03-10 11:00:00", "success", 100, "", "transfer", "", "", std::nullopt, "A");
        db.add("2024-03-10 12:00:00", "pending_sms", 100, "Mobilis", "offer_direct", "x", "", std::nullopt,
               "C");
        db.add("2024-03-10 13:00:00", "failed", 100, "Djezzy", "offer_menu", "", "", std::nullopt, "B");
        db.add("2024-03-10 14:00:00", "success", 100, "Ooredoo", "manual", "", "", std::nullopt, "A");
        db.add("2024-03-10 15:00:00", "success", 100, "Djezzy", "balance", "", "", std::nullopt,
               "Z");  // not a top-up
        db.add("2024-03-10 16:00:00", "", 100, "Djezzy", "transfer", "", "", std::nullopt,
               "Z");  // no outcome
        const auto st = compute(*db.h, 14, kNow);
        QCOMPARE(keys(st.by_operator), (QStringList{"Ooredoo", "?", "Mobilis", "Djezzy"}));
        QCOMPARE(keys(st.by_method),
                 (QStringList{"invoice", "normal", "offer_direct", "offer_menu", "manual"}));
        QCOMPARE(keys(st.by_modem), (QStringList{"B", "A", "C"}));
        QCOMPARE(monitor::find_counts(st.by_operator, "Ooredoo")->success, 2);
        QCOMPARE(monitor::find_counts(st.by_modem, "C")->pending, 1);
        // Pending never enters the reasons; a failure without reason counts under "?".
        QCOMPARE(st.failure_reasons, (QList<std::pair<QString, qint64>>{{"?", 1}}));
    }

    // Failures and reviews alternate because both feed the reasons. Starts one second apart fix
    // the first-met order, so of seven reasons met once each, r7 is the one cut.
    void top_reasons_stable_and_capped() {
        Hist db;
        const QStringList first_seven{"r1", "r2", "r3", "r4", "r5", "r6", "r7"};
        for (int i = 0; i < 7; ++i)
            db.add(QString("2024-03-10 10:00:%1").arg(i, 2, 10, QChar('0')), i % 2 ? "failed" : "review", 100,
                   "Djezzy", "transfer", "", first_seven[i]);
        auto st = compute(*db.h, 14, kNow);
        QCOMPARE(st.failure_reasons.size(), 6);
        for (int i = 0; i < 6; ++i)
            QCOMPARE(st.failure_reasons[i], (std::pair<QString, qint64>{first_seven[i], 1}));

        // A later reason met more often moves up; ties keep their first-met order.
        db.add("2024-03-11 10:00:00", "failed", 100, "Djezzy", "transfer", "", "r7");
        db.add("2024-03-11 10:00:01", "failed", 100, "Djezzy", "transfer", "", "r3");
        // r3 and r7 now stand at 2 and lead in first-met order, though the second r7 comes before
        // the second r3. r1, r2, r4 and r5 fill the other four places and r6 drops out.
        st = compute(*db.h, 14, kNow);
        QCOMPARE(st.failure_reasons[0].first, QString("r3"));
        QCOMPARE(st.failure_reasons[1].first, QString("r7"));
        QCOMPARE(st.failure_reasons[2].first, QString("r1"));
        QCOMPARE(st.failure_reasons[5].first, QString("r5"));
    }

    // A duration of zero is kept. An end one second before its start, or one that cannot be read,
    // gives no duration, but its row still counts in the window, hence 5 successes beside 3
    // durations.
    void durations_and_unreadable_stamps() {
        Hist db;
        db.add("2024-03-10 10:00:00", "success", 100, "Djezzy", "transfer", "", "",
               QString("2024-03-10 10:00:00"));
        db.add("2024-03-10 11:00:00", "success", 100, "Djezzy", "transfer", "", "",
               QString("2024-03-10 11:00:00"));
        db.add("2024-03-10 12:00:00", "success", 100, "Djezzy", "transfer", "", "",
               QString("2024-03-10 11:59:59"));
        db.add("2024-03-10 13:00:00", "success", 100, "Djezzy", "transfer", "", "", QString("not a stamp"));
        db.add("2024-03-10 14:00:00", "success", 100, "Djezzy", "transfer", "", "",
               QString("2024-03-10 14:01:05"));
        db.add("2024-03-10 15:00:00 ", "success", 100);  // unreadable start: left out of everything
        const auto st = compute(*db.h, 14, kNow);
        QCOMPARE(st.durations, (QList<double>{0.0, 0.0, 65.0}));
        QCOMPARE(*st.median_seconds(), 0.0);
        // 65 / 3 = 21.67, given to one decimal.
        QCOMPARE(*st.average_seconds(), 21.7);
        QCOMPARE(*st.p90_seconds(), 65.0);
        QCOMPARE(st.window.success, 5);
    }

    // The fold over rows read in place gives every figure the fold over whole rows gives, over generated
    // histories holding every form of stored value and periods from none to longer than the history.
    void same_figures_as_the_row_fold_data() {
        QTest::addColumn<unsigned>("seed");
        for (unsigned seed : {1u, 2u, 3u})
            QTest::addRow("history %u", seed) << seed;
    }
    void same_figures_as_the_row_fold() {
        QFETCH(unsigned, seed);
        Hist db;
        fill_generated(*db.h, 3000, seed);
        int compared = 0;
        // 0 and 1 cover the periods that leave yesterday out; 120 starts on 2023-11-17, before the
        // earliest generated row.
        for (int days : {0, 1, 2, 7, 14, 30, 90, 120}) {
            const auto want = monitor::reference::compute_from_rows(*db.h, days, kNow);
            const auto got = compute(*db.h, days, kNow);
            compare_stats(got, want);
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("figures differ for %1 days").arg(days)));
            // A row near today is counted again in each longer period, so this is a sum over
            // periods, not a number of rows. It keeps the test from passing on two folds that
            // agree because both are empty.
            compared += int(want.window.total());
        }
        QVERIFY(compared > 3000);  // the periods did hold rows
    }

    // A text amount is an error wherever its row falls, as reading the row as a whole made it.
    void text_amount_is_an_error_in_both() {
        Hist db;
        db.add("2024-03-10 10:00:00", "success", 100);
        // SQLite keeps 'abc' as text even in a column of integer affinity, so the amount comes
        // back as text.
        db.h->_exec("UPDATE sessions SET amount_da = 'abc'");
        QString want, got;
        try {
            monitor::reference::compute_from_rows(*db.h, 1, kNow);  // the row lies outside the period
        } catch (const storage::StorageError& e) {
            want = e.message();
        }
        try {
            compute(*db.h, 1, kNow);
        } catch (const storage::StorageError& e) {
            got = e.message();
        }
        // Without this check, two folds that both ran through without an error would compare equal
        // as empty strings.
        QVERIFY(!want.isEmpty());
        QCOMPARE(got, want);
    }

    // The lists and pending_sms ignore the period: the review of 2023 is found, and pending_sms
    // counts the 2023 transfer and today's row, 2 in all, where the window has 1.
    void whole_history_lists() {
        Hist db;
        for (int i = 0; i < 10; ++i)
            db.add("2023-01-01 10:00:00", "success", 100);
        const qint64 old_review = db.add("2023-01-02 10:00:00", "review", 100);
        db.add("2023-01-03 10:00:00", "pending_sms", 100);
        db.add("2023-01-03 10:00:00", "pending_sms", 100, "Djezzy", "balance");  // not counted
        const qint64 newest = db.add("2024-03-15 10:00:00", "pending_sms", 100);
        const auto st = compute(*db.h, 14, kNow);
        QCOMPARE(st.recent.size(), 8);
        QCOMPARE(st.recent[0].id, newest);
        QCOMPARE(st.reviews.size(), 1);
        QCOMPARE(st.reviews[0].id, old_review);
        QCOMPARE(st.pending_sms, 2);
        QCOMPARE(st.window.pending, 1);
    }
};

#include "test_compute.moc"

QTEST_GUILESS_MAIN(ComputeTest)
