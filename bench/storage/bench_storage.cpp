// Years of history in a temporary folder: the listings, counts, look-ups and the CSV export,
// each beside the same statement run by the sqlite3 command-line shell on the same file, in
// alternating rounds by CPU time (the shell's own, its start-up taken off).
//
//   bench_storage [--goals] [folder]   "--goals": fewer rounds; a folder: build the file there and keep it
//
// Goals: every listing within 1.5x the shell's same statement (judged where the shell takes 1 ms or
// more), the export within 1.1x the shell's CSV export.
#include "../timing.h"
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
namespace bench = parlune::bench;

namespace {

// The label of the export goal at the end spells out 100,000 dialogues, and one_id is half of this
// number; a new value needs the label changed with it.
constexpr int kDialogues = 100000;
constexpr int kStepsEach = 3;
constexpr int kBalanceReads = 5000;
const QStringList kModems = {"dev-a", "dev-b", "dev-c", "dev-d"};

// Doubles each single quote, so that the text stays one SQL literal: O'Neil becomes 'O''Neil'. It
// serves the shell's scripts, which carry their values in the text where the store's queries bind
// them.
QString sql_literal(const QString& s) {
    return u'\'' + QString(s).replace(u'\'', QStringLiteral("''")) + u'\'';
}

// Set exe and db before any run, and baseline_ms before statement_cpu_ms. run_cpu_ms leaves the
// start-up in its figure, which is how the baseline itself can be measured with it.
struct Shell {
    QString exe;
    QString db;
    double baseline_ms = 0;  // CPU of a run with nothing to do

    // CPU milliseconds of one shell run of `script` (output discarded).
    double run_cpu_ms(const QString& script) const {
        QProcess p;
        // With the rows sent to /dev/null by the script's first line, what still arrives on the
        // merged channel is in effect error text, and it is passed on to stderr below.
        p.setProcessChannelMode(QProcess::MergedChannels);
        const double before = bench::children_cpu_ms();
        p.start(exe, {db});
        p.waitForStarted();
        p.write((QStringLiteral(".output /dev/null\n") + script + u'\n').toUtf8());
        // The shell reads its script from standard input and exits at its end. Without this close
        // it would wait for more, and the wait below, which has no time limit, would never return.
        p.closeWriteChannel();
        p.waitForFinished(-1);
        const double ms = bench::children_cpu_ms() - before;
        const QByteArray out = p.readAll();
        if (!out.trimmed().isEmpty())
            std::fprintf(stderr, "sqlite3: %s\n", out.constData());
        return ms;
    }

    // Per-statement CPU: `repeat` copies in one run, less the cost of starting the shell.
    double statement_cpu_ms(const QString& sql, int repeat) const {
        QString script;
        for (int i = 0; i < repeat; ++i)
            script += sql + QStringLiteral(";\n");
        // For a run of 45 ms, a baseline of 5 ms and 20 copies this gives 2 ms per statement. A
        // quick script can measure below the baseline through noise, so the difference is held at
        // 0.
        return std::max(0.0, run_cpu_ms(script) - baseline_ms) / repeat;
    }
};

// One operation of the store beside the shell's same statement.
struct Measure {
    // Not owned: the text has to outlive the Measure, as the string literals passed in main do.
    const char* what;
    bench::Pair pair;
    bool judged;  // the shell takes 1 ms or more: below that its figure is mostly start-up noise
};

void report(const Measure& m) {
    std::printf("%-44s %8.3f/%-8.3f sqlite3 %8.3f/%-8.3f ", m.what, bench::minimum(m.pair.program),
                bench::median(m.pair.program), bench::minimum(m.pair.anchor), bench::median(m.pair.anchor));
    // The ratio column stays empty for a statement that is not judged, though its times are
    // printed.
    if (m.judged)
        std::printf("ratio %.2f/%.2f", m.pair.ratio_min(), m.pair.ratio_median());
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    const bool goals = bench::goals_only(argc, argv);
    QCoreApplication app(argc, argv);
    // An optional folder argument keeps the built file there for a look with the shell afterwards.
    QString keep;
    // The last argument other than --goals wins.
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]) != "--goals")
            keep = QString::fromLocal8Bit(argv[i]);
    QTemporaryDir tmp;
    if (!tmp.isValid())
        return 1;
    const QDir dir(!keep.isEmpty() ? keep : tmp.path());
    // An existing history.db is refused, so a run neither mixes its rows into a file already there
    // nor overwrites it. The folder must exist, as it is not created here.
    if (!dir.exists() || QFile::exists(dir.filePath(QStringLiteral("history.db")))) {
        std::fprintf(stderr, "usage: bench_storage [existing folder without history.db]\n");
        return 2;
    }
    const QString path = dir.filePath(QStringLiteral("history.db"));
    // Taken once, before the clock is replaced below. All dates of the build and the limits of the
    // later queries count from this one moment.
    const QDateTime now = QDateTime::currentDateTime();

    HistoryStore store(path);
    SimStore sims(store);

    // ---- Build the history: one dialogue every ~16 minutes over three years ----
    QElapsedTimer build;
    build.start();
    // The fixed seed gives the same draws on each run, so figures of two runs with the same
    // standard library compare the same mix of dialogues.
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> pct(0, 99);
    // 94,608,000 seconds. The 64-bit type matters: span * i below reaches about 9.5 * 10^12, far
    // beyond 32 bits.
    const qint64 span = 3LL * 365 * 24 * 3600;
    {
        std::optional<parlune::base::ScopedWallClock> clock;
        QDateTime at;
        // The lambda holds `at` by reference, so assigning `at` moves the wall clock that it
        // supplies, and the clock stands still between two assignments. The enclosing block ends
        // the replacement before anything is measured.
        clock.emplace([&at] { return at; });
        // One transaction for each 5,000 dialogues, 20 in all. Without them each insert would be
        // committed by itself, which makes a SQLite build of this size very slow.
        for (int chunk = 0; chunk < kDialogues; chunk += 5000) {
            store.transaction([&] {
                for (int i = chunk; i < std::min(kDialogues, chunk + 5000); ++i) {
                    // Multiplying before dividing keeps the spacing even: i = 0 lies the full span
                    // back, i = 50,000 exactly half of it, and the last dialogue 947 s before
                    // `now`.
                    at = now.addSecs(-span + span * i / kDialogues);
                    const int k = pct(rng);
                    // k runs from 0 to 99, so the limits are percentages: 25 balance, 10 manual,
                    // 45 transfer, 15 offer_direct and 5 offer_menu. The top-ups are the last
                    // three, about 65,000 dialogues.
                    const QString kind = k < 25   ? "balance"
                                         : k < 35 ? "manual"
                                         : k < 80 ? "transfer"
                                         : k < 95 ? "offer_direct"
                                                  : "offer_menu";
                    // Modems go round by index while the kind is drawn at random, so each modem
                    // gets about the same mix.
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
                    // Step 0 sends the code and the later ones the reply "1". The received text
                    // holds a semicolon and a line break, the separator of the CSV below and a
                    // character that forces quoting, so the export has to quote this field in
                    // every row.
                    for (int s = 0; s < kStepsEach; ++s)
                        store.add_step(id, s, s ? QStringLiteral("1") : QStringLiteral("*710#"),
                                       QStringLiteral("Votre solde est de 1234,50 DA; merci\nBonus: 0 DA"),
                                       "ussd", 1.25 + s);
                    if (kind != "manual") {
                        // Manual dialogues are given no outcome, and balance dialogues are
                        // successes whatever is drawn. Top-ups split into 85% success, 8% failed,
                        // 5% review and 2% pending_sms: about 3,250 reviews, enough to fill the
                        // limit of 500 in the listing below.
                        const int o = pct(rng);
                        const QString outcome = kind == "balance" ? "success"
                                                : o < 85          ? "success"
                                                : o < 93          ? "failed"
                                                : o < 98          ? "review"
                                                                  : "pending_sms";
                        // The result of status_of is dereferenced without a test, so each outcome
                        // text above must be one that it knows.
                        store.set_outcome(id, {*parlune::vantro::status_of(outcome), "operator_success"});
                    }
                    store.end_session(id, QStringLiteral("closed"));
                }
            });
        }
        // A second walk over the same three years, with `at` set back to the beginning: one read
        // about every 5.3 hours, 1,250 for each modem. ensure runs before each read, so the modem
        // is registered by the time its balance is recorded.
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
    // A missing shell is not a failure: the run ends with 0 after the build, and no goal is
    // reported.
    if (shell.exe.isEmpty()) {
        std::printf("sqlite3 shell not found: no comparison\n");
        return 0;
    }
    // An empty script still opens the shell, redirects its output and exits. The median of five
    // such runs is the cost taken off later figures.
    QList<double> starts;
    for (int i = 0; i < 5; ++i)
        starts << shell.run_cpu_ms(QString());
    shell.baseline_ms = bench::median(starts);

    const QString since = parlune::base::stamp(now.addDays(-90));
    // Takes for granted that ids count up from 1 in the new file, which makes this a dialogue from
    // the middle of the history.
    const qint64 one_id = kDialogues / 2;
    const QString modem = kModems[1];
    const QString day_ago = parlune::base::stamp(now.addDays(-1));
    const int rounds = goals ? 5 : 9;
    QList<Measure> measures;
    // `calls` store calls per sample, `repeat` statements per shell run: each sample takes a few ms or more.
    auto measure = [&](const char* what, int calls, const std::function<void()>& fn, const QString& sql,
                       int repeat) {
        // One call outside the samples, so that the first round does not pay for filling caches.
        fn();  // warm
        const bench::Pair p = bench::alternate(
            rounds, [&] { return bench::cpu_ms_each(calls, fn); },
            [&] { return shell.statement_cpu_ms(sql, repeat); });
        // The median decides, per statement and without start-up. A measure that is not judged is
        // still printed, but it takes no part in the listings' goal.
        measures.append({what, p, bench::median(p.anchor) >= 1.0});
        report(measures.last());
    };

    std::printf("CPU ms, min/median of %d rounds: %-19s %-17s %s\n", rounds, "store", "shell, same statement",
                "ratio");
    // The SQL given here is the yardstick for the store call beside it. When the store's own
    // statement changes, this text has to follow, or the ratio compares different work.
    measure(
        "list_sessions() limit 500", 5, [&] { store.list_sessions(); },
        QStringLiteral(
            "SELECT s.*, (SELECT COUNT(*) FROM steps t WHERE t.session_id = s.id) AS n FROM sessions s "
            "ORDER BY s.id DESC LIMIT 500"),
        20);
    measure(
        "list_sessions(outcome=review) limit 500", 5,
        [&] { store.list_sessions(std::nullopt, 500, {.outcome = parlune::vantro::Status::Review}); },
        QStringLiteral(
            "SELECT s.*, (SELECT COUNT(*) FROM steps t WHERE t.session_id = s.id) AS n FROM sessions s "
            "WHERE s.outcome = 'review' ORDER BY s.id DESC LIMIT 500"),
        20);
    measure(
        "list_sessions(recharges_only) limit 8", 50,
        [&] { store.list_sessions(std::nullopt, 8, {.recharges_only = true}); },
        QStringLiteral(
            "SELECT s.*, (SELECT COUNT(*) FROM steps t WHERE t.session_id = s.id) AS n "
            "FROM sessions s WHERE s.outcome <> '' AND s.kind <> 'balance' ORDER BY s.id DESC LIMIT 8"),
        20);
    measure(
        "recharge_rows(90 days)", 2, [&] { store.recharge_rows(since); },
        QStringLiteral(
            "SELECT id, modem_id, op, kind, method, target_number, amount_da, outcome, outcome_reason, "
            "started_at, ended_at FROM sessions WHERE outcome <> '' AND kind <> 'balance' AND "
            "started_at >= %1 ORDER BY started_at")
            .arg(sql_literal(since)),
        20);
    measure(
        "count_outcome(review)", 50, [&] { store.count_outcome("review"); },
        "SELECT COUNT(*) FROM sessions WHERE outcome='review' AND kind <> 'balance'", 20);
    measure(
        "count_outcome(pending_sms)", 50, [&] { store.count_outcome("pending_sms"); },
        "SELECT COUNT(*) FROM sessions WHERE outcome='pending_sms' AND kind <> 'balance'", 20);
    measure(
        "list_steps(one dialogue)", 200, [&] { store.list_steps(one_id); },
        QStringLiteral("SELECT * FROM steps WHERE session_id=%1 ORDER BY idx, id").arg(one_id), 200);
    measure(
        "pending_sms()", 2, [&] { store.pending_sms(); },
        "SELECT * FROM sessions WHERE outcome='pending_sms' ORDER BY id", 20);
    // This and the next two run their statement through _query directly, with bound values on the
    // store's side and the same values as literals in the shell's.
    measure(
        "modem: pending SMS or open dialogue", 50,
        [&] {
            store._query(QStringLiteral("SELECT 1 FROM sessions WHERE modem_id=? AND (outcome=? OR "
                                        "(status='open' AND kind <> 'balance'))"),
                         {modem, "pending_sms"});
        },
        QStringLiteral(
            "SELECT 1 FROM sessions WHERE modem_id=%1 AND (outcome='pending_sms' OR (status='open' AND "
            "kind <> 'balance'))")
            .arg(sql_literal(modem)),
        20);
    measure(
        "modem: review top-ups not reflected", 5,
        [&] {
            store._query(QStringLiteral("SELECT * FROM sessions WHERE modem_id=? AND outcome=? AND "
                                        "balance_reflected=0 ORDER BY id"),
                         {modem, "review"});
        },
        QStringLiteral("SELECT * FROM sessions WHERE modem_id=%1 AND outcome='review' AND "
                       "balance_reflected=0 ORDER BY id")
            .arg(sql_literal(modem)),
        20);
    // Dialogues lie about 946 s apart, so a day holds some 91 of them and one modem's share is
    // about 23: a narrow range out of 100,000 rows.
    measure(
        "modem: successful top-ups since a day", 50,
        [&] {
            store._query(QStringLiteral("SELECT COUNT(*) FROM sessions WHERE modem_id=? AND outcome=? AND "
                                        "started_at >= ?"),
                         {modem, "success", day_ago});
        },
        QStringLiteral(
            "SELECT COUNT(*) FROM sessions WHERE modem_id=%1 AND outcome='success' AND started_at >= %2")
            .arg(sql_literal(modem), sql_literal(day_ago)),
        20);
    // The three look-ups form one sample, so the printed figure is the cost of all three together,
    // averaged over 200 turns.
    const double sims_ms = bench::cpu_ms_each(200, [&] {
        sims.get(modem);
        sims.balance_reads(modem, 15);
        sims.open_alerts(modem);
    });
    std::printf("%-44s %8.3f (no statement of the shell to compare)\n",
                "sims.get + balance_reads(15) + open_alerts", sims_ms);

    // ---- Export ----
    const QString csv = dir.filePath(QStringLiteral("export.csv"));
    const QString shell_csv = dir.filePath(QStringLiteral("shell.csv"));
    // .once sends the next statement's output to the file, in place of the /dev/null set at the
    // start of each run. The doubled backslashes reach the shell as \r\n, which it turns into the
    // line ending itself. The LEFT JOIN would keep a dialogue without steps as one line.
    const QString script =
        QStringLiteral(
            ".headers on\n.mode csv\n.separator \";\" \"\\r\\n\"\n.once %1\n"
            "SELECT s.id AS session, s.modem_id, s.operator, s.kind, s.target_number, "
            "s.amount_da, s.outcome, s.initial_code, s.status, t.idx, t.ts, t.sent, "
            "t.received, t.source, t.elapsed, t.error FROM sessions s LEFT JOIN steps t ON "
            "t.session_id = s.id ORDER BY s.id, t.idx;")
            .arg(shell_csv);
    qint64 lines = 0;
    // The shell runs its script once per sample, so the start-up is taken off and there is no
    // repeat count to divide by.
    const bench::Pair exports = bench::alternate(
        goals ? 3 : 5, [&] { return bench::cpu_ms([&] { lines = store.export_csv(csv); }); },
        [&] { return shell.run_cpu_ms(script) - shell.baseline_ms; });
    const Measure export_measure{"export_csv (all)", exports, true};
    report(export_measure);
    std::printf("  %lld data lines, %.1f MB\n", static_cast<long long>(lines), QFile(csv).size() / 1048576.0);

    // The listing furthest above the shell decides the listings' goal.
    const Measure* worst = nullptr;
    int judged = 0;
    for (const Measure& m : measures) {
        if (!m.judged)
            continue;
        ++judged;
        // Compared by the ratio of the minimum times, which a busy moment in a few rounds disturbs
        // less than the others.
        if (!worst || m.pair.ratio_min() > worst->pair.ratio_min())
            worst = &m;
    }
    // Stays null when no listing reached 1 ms in the shell; then no goal for the listings is
    // reported.
    if (worst) {
        const QByteArray what = QStringLiteral("store listings / sqlite3 shell, furthest of %1 (%2)")
                                    .arg(judged)
                                    .arg(QString::fromLatin1(worst->what))
                                    .toUtf8();
        bench::goal_ratio(what.constData(), worst->pair, 1.5);
    }
    bench::goal_ratio("CSV export of 100,000 dialogues / sqlite3 shell CSV export", exports, 1.1);
    store.close();
    return 0;
}
