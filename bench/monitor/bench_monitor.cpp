// Dashboard statistics over a busy 90 days, beside a plain read of the same rows (the same statement
// stepped through the SQLite C API, every column read in its type; and the sqlite3 shell), in
// alternating rounds by CPU time; and one monitor pass over four simulated modems with nothing due.
//
//   bench_monitor [--goals]   "--goals": the statistics goal only, in fewer rounds
#include "../timing.h"
#include "app/config.h"
#include "base/clock.h"
#include "modem/simulator.h"
#include "monitor/book.h"
#include "monitor/maintenance.h"
#include "monitor/stats.h"
#include "storage/history.h"
#include "storage/sims.h"

#include <sqlite3.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace parlune;

namespace {

// CPU milliseconds of one sqlite3 shell run of `sql` on `file`, output thrown away; negative when the
// shell is missing or fails.
double shell_cpu_ms(const QString& shell, const QString& file, const QString& sql) {
    QProcess p;
    // The child writes to the null device itself, so no rows pass through a pipe for this process
    // to read and buffer.
    p.setStandardOutputFile(QProcess::nullDevice());
    const double before = bench::children_cpu_ms();
    p.start(shell, {QStringLiteral("-readonly"), file, sql});
    // waitForFinished also returns false when the shell could not be started, so a missing
    // program, a run of over 60 s and a non-zero exit code all end in -1.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return -1.0;
    return bench::children_cpu_ms() - before;
}

// Steps `sql` (one text parameter) to the end on its own connection, reading every column in its
// type, as the least any reader of these rows must do. Returns the rows read.
qint64 c_api_read(sqlite3* db, const QByteArray& sql, const QByteArray& since) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr);
    // SQLITE_TRANSIENT makes SQLite take its own copy of the bytes, so the binding does not depend
    // on how long `since` lives.
    sqlite3_bind_text(st, 1, since.constData(), int(since.size()), SQLITE_TRANSIENT);
    qint64 rows = 0, sink = 0;
    const int n = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++rows;
        for (int i = 0; i < n; ++i) {
            // The type is asked before the value is read, because the column_text call in the
            // default branch may convert the stored value and the type is undefined after that.
            switch (sqlite3_column_type(st, i)) {
                case SQLITE_INTEGER:
                    sink += sqlite3_column_int64(st, i);
                    break;
                case SQLITE_NULL:
                    break;
                default:
                    // Adds the first byte and the length. An empty text still points at its
                    // terminating zero, so it adds 0 and needs no test of its own.
                    sink += *sqlite3_column_text(st, i) + sqlite3_column_bytes(st, i);
                    break;
            }
        }
    }
    sqlite3_finalize(st);
    // The result depends on `sink`, so the compiler cannot drop the column reads as unused. The
    // extra 1 would appear only for a sum of exactly 42, far below what the ids of a full history
    // add up to.
    return rows + (sink == 42 ? 1 : 0);  // keeps the reads
}

// Inserts 100,000 top-ups, i from 0 to 99999, with ?1 the present time. The start lies (i * 7717)
// % 7,689,600 seconds back: i = 1 starts 7,717 s ago and ends 7,696 s ago, lasting 21 s. At i =
// 997 the product passes 89 days and wraps to 4,249 s, so ids do not follow start times and ORDER
// BY started_at is not simply id order. Of every ten rows one is failed, one review, one
// pending_sms and seven success.
const char* kFill =
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99999) "
    "INSERT INTO sessions (modem_id, operator, initial_code, started_at, ended_at, status, kind, method, op, "
    "target_number, amount_da, outcome, outcome_reason) "
    "SELECT 'MODEM-' || (i % 4), 'Djezzy', '*x#', "
    "strftime('%Y-%m-%d %H:%M:%S', ?1, '-' || ((i * 7717) % (89 * 86400)) || ' seconds'), "
    "strftime('%Y-%m-%d %H:%M:%S', ?1, '-' || ((i * 7717) % (89 * 86400) - 20 - i % 40) || ' seconds'), "
    "'closed', CASE i % 4 WHEN 0 THEN 'offer_direct' WHEN 1 THEN 'offer_menu' ELSE 'transfer' END, "
    "CASE i % 5 WHEN 0 THEN 'invoice' ELSE '' END, "
    "CASE i % 3 WHEN 0 THEN 'Djezzy' WHEN 1 THEN 'Mobilis' ELSE 'Ooredoo' END, '0770123456', "
    "100 + (i % 10) * 100, "
    "CASE i % 10 WHEN 0 THEN 'failed' WHEN 1 THEN 'review' WHEN 2 THEN 'pending_sms' ELSE 'success' END, "
    "CASE i % 10 WHEN 0 THEN 'operator_rejected' WHEN 1 THEN CASE i % 7 WHEN 0 THEN '' ELSE "
    "'no_clear_success' END "
    "ELSE '' END FROM n";

}  // namespace

int main(int argc, char** argv) {
    const bool goals = bench::goals_only(argc, argv);
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // Set before the stores are opened, so that code which looks up APPDATA lands in the temporary
    // folder and not in the user's own data.
    qputenv("APPDATA", dir.path().toUtf8());
    const QString file = dir.filePath(QStringLiteral("history.db"));
    // Declared after `dir` and before `sims`: destruction runs the other way, so the stores are
    // gone before the folder that holds their file is removed.
    storage::HistoryStore history(file);
    storage::SimStore sims(history);

    // ---- statistics ----
    const QDateTime now = base::now_local();
    history._exec(QString::fromLatin1(kFill), {base::stamp(now)});
    const qint64 rows =
        history._query(QStringLiteral("SELECT COUNT(*) FROM sessions"))[0].integer(0).value_or(0);

    monitor::DashboardStats st;
    // Midnight 89 days back gives 90 calendar days with today included: from 2024-03-30 it is
    // 2024-01-01 00:00:00. The filled rows start less than 89 days ago, so all of them fall
    // inside. The fixed-width format lets SQL compare the times as text.
    const QString since =
        now.date().addDays(-89).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
    const QString select_sql = QStringLiteral(
        "SELECT id, modem_id, op, kind, method, target_number, amount_da, outcome, outcome_reason, "
        "started_at, ended_at FROM sessions WHERE outcome <> '' AND kind <> 'balance' AND "
        "started_at >= ? ORDER BY started_at");
    // The shell run binds no parameter, so the time is put in as a quoted literal. The replacement
    // works on a copy, as select_sql must keep its single `?` for the C API read.
    const QString shell_select = QString(select_sql).replace(u'?', u'\'' + since + u'\'');
    sqlite3* reader = nullptr;
    // A separate read-only connection, so the anchor shares no statement or page cache with the
    // store it is compared to.
    sqlite3_open_v2(file.toUtf8().constData(), &reader, SQLITE_OPEN_READONLY, nullptr);
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    // The measures take turns, so that the load of a shared machine weighs on all of them alike.
    QList<double> store_read, whole_history, shell_read, shell_start;
    qint64 read_rows = 0;
    // The first function yields p.program, the second p.anchor. The extra samples are taken inside
    // the second one but outside its timed call, so they follow the same rounds without adding to
    // the anchor's figure.
    const bench::Pair p = bench::alternate(
        goals ? 7 : 11, [&] { return bench::cpu_ms([&] { st = monitor::compute(history, 90, now); }); },
        [&] {
            if (!goals) {
                store_read << bench::cpu_ms([&] { history.recharge_rows(since); });
                whole_history << bench::cpu_ms([&] {
                    history.list_sessions(std::nullopt, 8, storage::SessionFilter{std::nullopt, true});
                    history.list_sessions(std::nullopt, 50,
                                          storage::SessionFilter{vantro::Status::Review, false});
                    history.count_outcome(QStringLiteral("pending_sms"));
                });
                if (!shell.isEmpty()) {
                    shell_read << shell_cpu_ms(shell, file, shell_select);
                    // A statement that reads no table costs about the shell's start-up alone; its
                    // median is taken off shell_read below.
                    shell_start << shell_cpu_ms(shell, file, QStringLiteral("SELECT 1"));
                }
            }
            return bench::cpu_ms(
                [&] { read_rows = c_api_read(reader, select_sql.toUtf8(), since.toUtf8()); });
        });
    // c_api_read has finalized its statement on each call; sqlite3_close would otherwise return
    // SQLITE_BUSY and leave the connection open.
    sqlite3_close(reader);
    const double c = bench::median(p.program);
    std::printf("history: %lld top-ups, %lld in the 90-day window (%lld read by the C API)\n",
                static_cast<long long>(rows), static_cast<long long>(st.window.total()),
                static_cast<long long>(read_rows));
    std::printf("CPU ms, min / median of %lld rounds:\n", static_cast<long long>(p.program.size()));
    std::printf("compute(days=90): %.1f / %.1f\n", bench::minimum(p.program), c);
    std::printf("C-API read of the same statement: %.1f / %.1f\n", bench::minimum(p.anchor),
                bench::median(p.anchor));
    if (!goals) {
        std::printf("recharge_rows alone, in process: %.1f / %.1f\n", bench::minimum(store_read),
                    bench::median(store_read));
        std::printf("the three whole-history reads (recent, reviews, pending count): %.2f / %.2f\n",
                    bench::minimum(whole_history), bench::median(whole_history));
        if (shell.isEmpty()) {
            std::printf("sqlite3 shell not found: no comparison with it\n");
        } else {
            // Medians are subtracted, not paired rounds. Noise could bring the difference to 0 or
            // below, and then the ratio is printed as 0.00 in place of a division.
            const double s = bench::median(shell_read) - bench::median(shell_start);
            std::printf(
                "sqlite3 shell SELECT of the same rows: %.1f (%.1f run minus %.1f start-up), "
                "compute / shell %.2f\n",
                s, bench::median(shell_read), bench::median(shell_start), s > 0 ? c / s : 0.0);
        }
    }
    bench::goal_ratio("statistics, compute(90 days, 100,000 top-ups) / C-API read of its rows", p, 1.0);
    if (goals)
        return 0;

    // ---- one monitor pass with nothing due ----
    app::Settings settings;
    monitor::SimBook book(history, sims, 1000, 0);
    monitor::SimMonitor mon(settings, history, sims, book);
    // Must come after the statistics, which need the mix of outcomes. It turns the 20,000 review
    // and pending_sms rows into successes, so that no top-up is left waiting when the pass is
    // timed.
    history._exec(
        QStringLiteral("UPDATE sessions SET outcome='success' WHERE outcome IN ('review','pending_sms')"));
    monitor::DeviceList devices;
    const QStringList networks{QStringLiteral("Djezzy (d\u00e9mo)"), QStringLiteral("Mobilis (d\u00e9mo)"),
                               QStringLiteral("Ooredoo (d\u00e9mo)"), QStringLiteral("Djezzy (d\u00e9mo)")};
    for (int i = 0; i < 4; ++i) {
        modem::SimulatedDeviceOptions o;
        o.serial = QStringLiteral("BENCH-%1").arg(i);
        o.operator_name = networks[i];
        auto d = std::make_shared<modem::SimulatedDevice>(o);
        d->identify();
        // The SIM is registered first, then given its number and balance, so that the pass starts
        // with both known. The count of codes sent, printed at the end, shows whether a pass asked
        // the modem for something all the same.
        sims.ensure(o.serial, QString());
        sims.set_number(o.serial, QStringLiteral("0770000000"), std::nullopt, QStringLiteral("manual"));
        sims.record_balance(o.serial, 5000, QStringLiteral("ussd"), QString());
        devices << d;
    }
    QList<double> passes;
    bool changed = false;
    // Every pass gets the same `now`, so by that argument no time goes by that could make
    // something due. `changed` is OR-ed, so a single pass that reports a change shows in the
    // result.
    for (int i = 0; i < 50; ++i)
        passes << bench::time_ms([&] { changed |= mon.run_cycle(devices, now); });
    int sent = 0;
    // The unchecked cast holds because the loop above puts nothing but SimulatedDevice objects in
    // the list; another kind of device here would be undefined behaviour.
    for (const auto& d : devices)
        sent += int(static_cast<modem::SimulatedDevice&>(*d).fake_client().ussd().sent().size());
    std::printf(
        "monitor pass, 4 simulated modems, nothing due: %.2f ms wall (median of 50); changed=%s, codes "
        "sent=%d\n",
        bench::median(passes), changed ? "true" : "false", sent);
    return 0;
}
