// Years of history in a temporary folder: the listings, counts, look-ups and the CSV export,
// each beside the same statement run by the sqlite3 command-line shell on the same file.
#include "base/clock.h"
#include "storage/history.h"
#include "storage/sims.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

using namespace parlune::storage;

namespace {

constexpr int kDialogues = 100000;
constexpr int kStepsEach = 3;
constexpr int kBalanceReads = 5000;
const QStringList kModems = {"dev-a", "dev-b", "dev-c", "dev-d"};

QString sql_literal(const QString& s) {
    return u'\'' + QString(s).replace(u'\'', QStringLiteral("''")) + u'\'';
}

// Median wall time of `runs` calls, in milliseconds.
double median_ms(int runs, const std::function<void()>& fn) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        fn();
        t.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

struct Shell {
    QString exe;
    QString db;
    double baseline_ms = 0;

    // Wall time of one shell run of `script` (output discarded).
    double run_ms(const QString& script) const {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer timer;
        timer.start();
        p.start(exe, {db});
        p.waitForStarted();
        p.write((QStringLiteral(".output /dev/null\n") + script + u'\n').toUtf8());
        p.closeWriteChannel();
        p.waitForFinished(-1);
        const double ms = timer.nsecsElapsed() / 1e6;
        const QByteArray out = p.readAll();
        if (!out.trimmed().isEmpty())
            std::fprintf(stderr, "sqlite3: %s\n", out.constData());
        return ms;
    }

    // Per-statement time: `repeat` copies in one run, less the cost of starting the shell.
    double statement_ms(const QString& sql, int repeat) const {
        QString script;
        for (int i = 0; i < repeat; ++i)
            script += sql + QStringLiteral(";\n");
        std::vector<double> t;
        for (int i = 0; i < 3; ++i)
            t.push_back(run_ms(script));
        std::sort(t.begin(), t.end());
        return std::max(0.0, t[1] - baseline_ms) / repeat;
    }
};

// Goals: under `goal_ms`, and within 1.5x the shell's same statement (below 1 ms the shell's figure is
// mostly the noise of subtracting its start-up, so no ratio is judged there).
void report(const char* what, double ours, std::optional<double> shell, double goal_ms) {
    if (shell) {
        const bool near = ours <= 1.5 * *shell || ours < 1.0;
        std::printf("%-44s %9.3f ms   sqlite3 %9.3f ms   ", what, ours, *shell);
        if (*shell >= 1.0)
            std::printf("ratio %.2f ", ours / *shell);
        std::printf("%s\n", ours <= goal_ms && near ? "ok" : "SLOW");
    } else {
        std::printf("%-44s %9.3f ms   %s\n", what, ours, ours <= goal_ms ? "ok" : "SLOW");
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // An optional folder argument keeps the built file there for a look with the shell afterwards.
    QTemporaryDir tmp;
    if (!tmp.isValid())
        return 1;
    const QDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : tmp.path());
    if (!dir.exists() || QFile::exists(dir.filePath(QStringLiteral("history.db")))) {
        std::fprintf(stderr, "usage: bench_storage [existing folder without history.db]\n");
        return 2;
    }
    const QString path = dir.filePath(QStringLiteral("history.db"));
    const QDateTime now = QDateTime::currentDateTime();

    HistoryStore store(path);
    SimStore sims(store);

    // ---- Build the history: one dialogue every ~16 minutes over three years ----
    QElapsedTimer build;
    build.start();
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> pct(0, 99);
    const qint64 span = 3LL * 365 * 24 * 3600;
    {
        std::optional<parlune::base::ScopedWallClock> clock;
        QDateTime at;
        clock.emplace([&at] { return at; });
        for (int chunk = 0; chunk < kDialogues; chunk += 5000) {
            store.transaction([&] {
                for (int i = chunk; i < std::min(kDialogues, chunk + 5000); ++i) {
                    at = now.addSecs(-span + span * i / kDialogues);
                    const int k = pct(rng);
                    const QString kind = k < 25   ? "balance"
                                         : k < 35 ? "manual"
                                         : k < 80 ? "transfer"
                                         : k < 95 ? "offer_direct"
                                                  : "offer_menu";
                    const QString modem = kModems[i % kModems.size()];
                    const bool topup = kind != "balance" && kind != "manual";
                    const qint64 id =
                        store.start_session(modem, QStringLiteral("Djezzy"),
                                            topup ? QStringLiteral("*710*0661234567*500*••••#") : "*710#",
                                            {.kind = kind,
                                             .method = topup ? "flexy" : "",
                                             .op = topup ? "Djezzy" : "",
                                             .target_number = topup ? "0661234567" : "",
                                             .amount_da = topup ? std::optional<qint64>(500) : std::nullopt});
                    for (int s = 0; s < kStepsEach; ++s)
                        store.add_step(id, s, s ? QStringLiteral("1") : QStringLiteral("*710#"),
                                       QStringLiteral("Votre solde est de 1234,50 DA; merci\nBonus: 0 DA"),
                                       "ussd", 1.25 + s);
                    if (kind != "manual") {
                        const int o = pct(rng);
                        const QString outcome = kind == "balance" ? "success"
                                                : o < 85          ? "success"
                                                : o < 93          ? "failed"
                                                : o < 98          ? "review"
                                                                  : "pending_sms";
                        store.set_outcome(id, outcome, "operator_success");
                    }
                    store.end_session(id, QStringLiteral("closed"));
                }
            });
        }
        store.transaction([&] {
            for (int i = 0; i < kBalanceReads; ++i) {
                at = now.addSecs(-span + span * i / kBalanceReads);
                const QString modem = kModems[i % kModems.size()];
                sims.ensure(modem, QStringLiteral("Djezzy"));
                sims.record_balance(modem, 1000 + i, QStringLiteral("ussd"), QStringLiteral("Solde 1000 DA"));
            }
        });
    }
    std::printf("built %d dialogues, %d steps, %d balance reads in %.1f s (%.1f MB)\n\n", kDialogues,
                kDialogues * kStepsEach, kBalanceReads, build.nsecsElapsed() / 1e9,
                QFile(path).size() / 1048576.0);

    Shell shell;
    shell.exe = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    shell.db = path;
    const bool have_shell = !shell.exe.isEmpty();
    if (have_shell) {
        std::vector<double> t;
        for (int i = 0; i < 5; ++i)
            t.push_back(shell.run_ms(QString()));
        std::sort(t.begin(), t.end());
        shell.baseline_ms = t[2];
    } else {
        std::printf("sqlite3 shell not found: no comparison\n");
    }
    auto shell_ms = [&](const QString& sql, int repeat = 20) -> std::optional<double> {
        if (!have_shell)
            return std::nullopt;
        return shell.statement_ms(sql, repeat);
    };

    const QString since = parlune::base::stamp(now.addDays(-90));
    const qint64 one_id = kDialogues / 2;
    const QString modem = kModems[1];
    const QString list_sql = QStringLiteral(
        "SELECT s.*, (SELECT COUNT(*) FROM steps t WHERE t.session_id = s.id) AS n FROM sessions s "
        "ORDER BY s.id DESC LIMIT 500");
    const QString review_sql = QStringLiteral(
        "SELECT s.*, (SELECT COUNT(*) FROM steps t WHERE t.session_id = s.id) AS n FROM sessions s "
        "WHERE s.outcome = 'review' ORDER BY s.id DESC LIMIT 500");
    const QString recharge_sql =
        QStringLiteral(
            "SELECT id, modem_id, op, kind, method, target_number, amount_da, outcome, outcome_reason, "
            "started_at, ended_at FROM sessions WHERE outcome <> '' AND kind <> 'balance' AND "
            "started_at >= %1 ORDER BY started_at")
            .arg(sql_literal(since));
    const QString blocking_sql = QStringLiteral(
        "SELECT 1 FROM sessions WHERE modem_id=%1 AND (outcome='pending_sms' OR (status='open' AND kind <> "
        "'balance'))");
    const QString reviews_sql = QStringLiteral(
        "SELECT * FROM sessions WHERE modem_id=%1 AND outcome='review' AND balance_reflected=0 ORDER BY id");
    const QString success_sql = QStringLiteral(
        "SELECT COUNT(*) FROM sessions WHERE modem_id=%1 AND outcome='success' AND started_at >= %2");
    const QString day_ago = parlune::base::stamp(now.addDays(-1));

    std::printf("%-44s %12s   %20s\n", "operation (median)", "store", "shell, same statement");
    report("list_sessions() limit 500", median_ms(20, [&] { store.list_sessions(); }), shell_ms(list_sql),
           20);
    report("list_sessions(outcome=review) limit 500",
           median_ms(20, [&] { store.list_sessions(std::nullopt, 500, {.outcome = QString("review")}); }),
           shell_ms(review_sql), 20);
    report(
        "list_sessions(recharges_only) limit 8",
        median_ms(50, [&] { store.list_sessions(std::nullopt, 8, {.recharges_only = true}); }),
        shell_ms(QStringLiteral("SELECT s.*, (SELECT COUNT(*) FROM steps t WHERE t.session_id = s.id) AS n "
                                "FROM sessions s WHERE s.outcome <> '' AND s.kind <> 'balance' "
                                "ORDER BY s.id DESC LIMIT 8")),
        20);
    report("recharge_rows(90 days)", median_ms(20, [&] { store.recharge_rows(since); }),
           shell_ms(recharge_sql), 20);
    report("count_outcome(review)", median_ms(50, [&] { store.count_outcome("review"); }),
           shell_ms("SELECT COUNT(*) FROM sessions WHERE outcome='review' AND kind <> 'balance'"), 20);
    report("count_outcome(pending_sms)", median_ms(50, [&] { store.count_outcome("pending_sms"); }),
           shell_ms("SELECT COUNT(*) FROM sessions WHERE outcome='pending_sms' AND kind <> 'balance'"), 20);
    report(
        "list_steps(one dialogue)", median_ms(200, [&] { store.list_steps(one_id); }),
        shell_ms(QStringLiteral("SELECT * FROM steps WHERE session_id=%1 ORDER BY idx, id").arg(one_id), 200),
        20);
    report("pending_sms()", median_ms(20, [&] { store.pending_sms(); }),
           shell_ms("SELECT * FROM sessions WHERE outcome='pending_sms' ORDER BY id"), 20);
    report("modem: pending SMS or open dialogue",
           median_ms(50,
                     [&] {
                         store._query(
                             QStringLiteral("SELECT 1 FROM sessions WHERE modem_id=? AND (outcome=? OR "
                                            "(status='open' AND kind <> 'balance'))"),
                             {modem, "pending_sms"});
                     }),
           shell_ms(blocking_sql.arg(sql_literal(modem))), 20);
    report("modem: review top-ups not reflected",
           median_ms(50,
                     [&] {
                         store._query(
                             QStringLiteral("SELECT * FROM sessions WHERE modem_id=? AND outcome=? AND "
                                            "balance_reflected=0 ORDER BY id"),
                             {modem, "review"});
                     }),
           shell_ms(reviews_sql.arg(sql_literal(modem))), 20);
    report("modem: successful top-ups since a day",
           median_ms(50,
                     [&] {
                         store._query(QStringLiteral(
                                          "SELECT COUNT(*) FROM sessions WHERE modem_id=? AND outcome=? AND "
                                          "started_at >= ?"),
                                      {modem, "success", day_ago});
                     }),
           shell_ms(success_sql.arg(sql_literal(modem), sql_literal(day_ago))), 20);
    report("sims.get + balance_reads(15) + open_alerts",
           median_ms(200,
                     [&] {
                         sims.get(modem);
                         sims.balance_reads(modem, 15);
                         sims.open_alerts(modem);
                     }),
           std::nullopt, 20);

    // ---- Export ----
    const QString csv = dir.filePath(QStringLiteral("export.csv"));
    qint64 lines = 0;
    const double ours = median_ms(3, [&] { lines = store.export_csv(csv); });
    std::optional<double> theirs;
    if (have_shell) {
        const QString shell_csv = dir.filePath(QStringLiteral("shell.csv"));
        const QString script =
            QStringLiteral(
                ".headers on\n.mode csv\n.separator \";\" \"\\r\\n\"\n.once %1\n"
                "SELECT s.id AS session, s.modem_id, s.operator, s.kind, s.target_number, s.amount_da, "
                "s.outcome, s.initial_code, s.status, t.idx, t.ts, t.sent, t.received, t.source, "
                "t.elapsed, t.error FROM sessions s LEFT JOIN steps t ON t.session_id = s.id "
                "ORDER BY s.id, t.idx;")
                .arg(shell_csv);
        std::vector<double> t;
        for (int i = 0; i < 3; ++i)
            t.push_back(shell.run_ms(script) - shell.baseline_ms);
        std::sort(t.begin(), t.end());
        theirs = t[1];
    }
    std::printf("%-44s %9.1f ms   sqlite3 %9.1f ms   ", "export_csv (all)", ours, theirs.value_or(0));
    if (theirs)
        std::printf("ratio %.2f %s\n", ours / *theirs, ours <= 1.5 * *theirs ? "ok" : "SLOW");
    else
        std::printf("\n");
    std::printf("  %lld data lines, %.1f MB\n", static_cast<long long>(lines), QFile(csv).size() / 1048576.0);
    store.close();
    return 0;
}
