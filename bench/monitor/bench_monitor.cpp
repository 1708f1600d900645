// Dashboard statistics over a busy 90 days, beside a plain read of the same rows by the sqlite3 shell;
// and one monitor pass over four simulated modems with nothing due.
#include "../timing.h"
#include "app/config.h"
#include "base/clock.h"
#include "modem/simulator.h"
#include "monitor/book.h"
#include "monitor/maintenance.h"
#include "monitor/stats.h"
#include "storage/history.h"
#include "storage/sims.h"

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

using bench::median;
using bench::time_ms;

// Milliseconds of one sqlite3 shell run of `sql` on `file`, output thrown away; negative when the
// shell is missing.
double shell_ms(const QString& shell, const QString& file, const QString& sql) {
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(shell, {QStringLiteral("-readonly"), file, sql});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return -1.0;
    return double(t.nsecsElapsed()) / 1e6;
}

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
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("APPDATA", dir.path().toUtf8());
    const QString file = dir.filePath(QStringLiteral("history.db"));
    storage::HistoryStore history(file);
    storage::SimStore sims(history);

    // ---- statistics ----
    const QDateTime now = base::now_local();
    history._exec(QString::fromLatin1(kFill), {base::stamp(now)});
    const qint64 rows =
        history._query(QStringLiteral("SELECT COUNT(*) FROM sessions"))[0].integer(0).value_or(0);

    monitor::DashboardStats st;
    const QString since =
        now.date().addDays(-89).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
    const QString select =
        QStringLiteral(
            "SELECT id, modem_id, op, kind, method, target_number, amount_da, outcome, outcome_reason, "
            "started_at, ended_at FROM sessions WHERE outcome <> '' AND kind <> 'balance' AND "
            "started_at >= '%1' ORDER BY started_at")
            .arg(since);
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    // The measures take turns, so that the load of a shared machine weighs on all of them alike.
    QList<double> compute_runs, store_read, whole_history, shell_read, shell_start;
    for (int i = 0; i < 9; ++i) {
        compute_runs << time_ms([&] { st = monitor::compute(history, 90, now); });
        store_read << time_ms([&] { history.recharge_rows(since); });
        whole_history << time_ms([&] {
            history.list_sessions(std::nullopt, 8, storage::SessionFilter{std::nullopt, true});
            history.list_sessions(std::nullopt, 50, storage::SessionFilter{QStringLiteral("review"), false});
            history.count_outcome(QStringLiteral("pending_sms"));
        });
        if (!shell.isEmpty()) {
            shell_read << shell_ms(shell, file, select);
            shell_start << shell_ms(shell, file, QStringLiteral("SELECT 1"));
        }
    }
    const double c = median(compute_runs);
    const double s = median(shell_read) - median(shell_start);
    std::printf("history: %lld top-ups, %lld in the 90-day window\n", static_cast<long long>(rows),
                static_cast<long long>(st.window.total()));
    std::printf("compute(days=90): %.1f ms (median of 9)\n", c);
    std::printf("recharge_rows alone, in process: %.1f ms\n", median(store_read));
    std::printf("the three whole-history reads (recent, reviews, pending count): %.2f ms\n",
                median(whole_history));
    std::printf("fold over the rows (compute minus those reads): %.1f ms\n",
                c - median(store_read) - median(whole_history));
    if (shell.isEmpty()) {
        std::printf("sqlite3 shell not found: no comparison\n");
    } else {
        std::printf("sqlite3 shell SELECT of the same rows: %.1f ms (%.1f ms run minus %.1f ms start-up)\n",
                    s, median(shell_read), median(shell_start));
        std::printf("ratio compute / shell read: %.2f\n", c / s);
    }

    // ---- one monitor pass with nothing due ----
    app::Settings settings;
    monitor::SimBook book(history, sims, 1000, 0);
    monitor::SimMonitor mon(settings, history, sims, book);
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
        sims.ensure(o.serial, QString());
        sims.set_number(o.serial, QStringLiteral("0770000000"), std::nullopt, QStringLiteral("manual"));
        sims.record_balance(o.serial, 5000, QStringLiteral("ussd"), QString());
        devices << d;
    }
    QList<double> passes;
    bool changed = false;
    for (int i = 0; i < 50; ++i)
        passes << time_ms([&] { changed |= mon.run_cycle(devices, now); });
    int sent = 0;
    for (const auto& d : devices)
        sent += int(static_cast<modem::SimulatedDevice&>(*d).fake_client().ussd().sent().size());
    std::printf(
        "monitor pass, 4 simulated modems, nothing due: %.2f ms (median of 50); changed=%s, codes sent=%d\n",
        median(passes), changed ? "true" : "false", sent);
    return 0;
}
