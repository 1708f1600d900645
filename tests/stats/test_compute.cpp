// Dashboard statistics over a real history file: period edges, ordering of maps and reasons.
#include "monitor/stats.h"
#include "storage/history.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace parlune;
using monitor::compute;
using monitor::Counts;

namespace {

const QDateTime kNow(QDate(2024, 3, 15), QTime(12, 0, 0));

QString temp_template() {
    return QFileInfo(QStringLiteral("/dev/shm")).isWritable()
               ? QStringLiteral("/dev/shm/parlune-stats-XXXXXX")
               : QDir::tempPath() + QStringLiteral("/parlune-stats-XXXXXX");
}

struct Hist {
    QTemporaryDir dir{temp_template()};
    std::unique_ptr<storage::HistoryStore> h;
    Hist() {
        qputenv("APPDATA", dir.path().toUtf8());
        h = std::make_unique<storage::HistoryStore>(dir.filePath("history.db"));
    }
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
QStringList keys(const monitor::CountsMap& m) {
    QStringList k;
    for (const auto& [key, c] : m)
        k << key;
    return k;
}

}  // namespace

class ComputeTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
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
        st = compute(*db.h, 14, kNow);
        QCOMPARE(st.failure_reasons[0].first, QString("r3"));
        QCOMPARE(st.failure_reasons[1].first, QString("r7"));
        QCOMPARE(st.failure_reasons[2].first, QString("r1"));
        QCOMPARE(st.failure_reasons[5].first, QString("r5"));
    }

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
        QCOMPARE(*st.average_seconds(), 21.7);
        QCOMPARE(*st.p90_seconds(), 65.0);
        QCOMPARE(st.window.success, 5);
    }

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
