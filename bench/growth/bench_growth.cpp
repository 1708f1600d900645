// How time and memory grow with the history: each measure over histories of 1,000, 10,000, 100,000
// and 1,000,000 dialogues, each in a fresh child process (so that one measure's freed memory cannot
// hide the next one's), giving the CPU time of the call and the peak resident memory it added. A measure
// of a page runs offscreen with the program's style, its page built and shown before the timed call.
//
//   bench_growth [--goals] [sizes...]   "--goals": only the goal measures at 1,000,000 dialogues;
//                                       sizes: the dialogue counts to run (default 1000 10000 100000 1000000)
//   bench_growth --child <measure> <history.db>   one measure, run by the parent
//
// A measure is one line of kMeasures. Goal: the CSV export's added memory stays flat (at most 16 MB at
// 1,000,000 dialogues; the whole file was held in memory before).
#include "../timing.h"
#include "base/clock.h"
#include "monitor/book.h"
#include "monitor/stats.h"
#include "storage/history.h"
#include "storage/sims.h"
#include "ui/history/history_panel.h"
#include "ui/kit/prompts.h"
#include "ui/theme/stylesheet.h"
#include "ui/theme/theme.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <memory>

using namespace parlune;

namespace {

// What a measure is given in its child process: the history file, opened.
struct Context {
    QString path;
    storage::HistoryStore& history;
    QString folder;
};

struct MeasureDef {
    const char* name;  // its argument after --child
    const char* what;  // its row in the table
    std::function<void(Context&)> run;
    double goal_mb;                            // > 0: a goal on the added memory at the largest size
    std::function<void(Context&)> setup = {};  // before the timed call, not measured
    bool widgets = false;                      // runs in a widget application, offscreen
};

// The history page over the file, built on request (the first fill is a measure of its own).
struct HistoryWorld {
    explicit HistoryWorld(storage::HistoryStore& history) : sims(history), book(history, sims) {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        ui::theme::load_fonts();
        qApp->setStyleSheet(ui::theme::stylesheet());
    }
    void show_page() {
        panel = std::make_unique<ui::history::HistoryPanel>(sims.history(), &book, prompts);
        panel->resize(1400, 900);
        panel->show();
        QApplication::processEvents();
    }
    storage::SimStore sims;
    monitor::SimBook book;
    ui::kit::BoxPrompts prompts;  // asks nothing here
    std::unique_ptr<ui::history::HistoryPanel> panel;
};
std::unique_ptr<HistoryWorld> history_world;

const QList<MeasureDef>& measures() {
    static const QList<MeasureDef> list{
        {"statistics", "compute(days=90)",
         [](Context& c) { monitor::compute(c.history, 90, base::now_local()); }, 0},
        {"export", "export_csv",
         [](Context& c) { c.history.export_csv(c.folder + QStringLiteral("/export.csv")); }, 16},
        {"history_fill", "history page, first fill", [](Context&) { history_world->show_page(); }, 0,
         [](Context& c) { history_world = std::make_unique<HistoryWorld>(c.history); }, true},
        {"history_reload", "history filter change",
         [](Context&) {
             history_world->panel->set_filter(storage::HistoryQuery::Show::Review);
             QApplication::processEvents();
         },
         0,
         [](Context& c) {
             history_world = std::make_unique<HistoryWorld>(c.history);
             history_world->show_page();
         },
         true},
    };
    return list;
}

const MeasureDef* measure(const QString& name) {
    for (const MeasureDef& m : measures())
        if (QLatin1String(m.name) == name)
            return &m;
    return nullptr;
}

// Dialogues over the last 89 days, recorded in time order as a counter records them (ids follow the
// start times), 4 modems, three operators, a tenth balance consultations, each with two steps (the code
// sent and the operator's reply).
void build(const QString& path, qint64 dialogues) {
    storage::HistoryStore h(path);
    const QString now = base::stamp(base::now_local());
    h._exec(
        QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?2 - 1) "
            "INSERT INTO sessions (modem_id, operator, initial_code, started_at, ended_at, status, kind, "
            "method, "
            "op, target_number, amount_da, outcome, outcome_reason) "
            "SELECT 'MODEM-' || (i % 4), 'Djezzy', '*710*0661234567*500*****#', "
            "strftime('%Y-%m-%d %H:%M:%S', ?1, '-' || ((?2 - 1 - i) * (89 * 86400) / ?2) || ' seconds'), "
            "strftime('%Y-%m-%d %H:%M:%S', ?1, '-' || ((?2 - 1 - i) * (89 * 86400) / ?2 - 20 - i % 40) || ' "
            "seconds'), "
            "'closed', CASE i % 10 WHEN 9 THEN 'balance' WHEN 0 THEN 'offer_direct' WHEN 1 THEN 'offer_menu' "
            "ELSE 'transfer' END, CASE i % 5 WHEN 0 THEN 'invoice' ELSE '' END, "
            "CASE i % 3 WHEN 0 THEN 'Djezzy' WHEN 1 THEN 'Mobilis' ELSE 'Ooredoo' END, '0661234567', "
            "100 + (i % 10) * 100, "
            "CASE i % 10 WHEN 0 THEN 'failed' WHEN 1 THEN 'review' WHEN 2 THEN 'pending_sms' ELSE 'success' "
            "END, "
            "CASE i % 10 WHEN 0 THEN 'operator_rejected' WHEN 1 THEN 'no_clear_success' ELSE '' END FROM n"),
        {now, dialogues});
    h._exec(
        QStringLiteral("INSERT INTO steps (session_id, idx, ts, sent, received, source, elapsed) "
                       "SELECT id, k.idx, started_at, CASE k.idx WHEN 0 THEN initial_code ELSE '1' END, "
                       "'Votre solde est de ' || (id % 5000) || ',50 DA; merci' || char(10) || 'Bonus: 0 "
                       "DA', 'ussd', 1.25 + k.idx "
                       "FROM sessions, (SELECT 0 AS idx UNION ALL SELECT 1) AS k"));
}

struct Result {
    double cpu_ms = -1;
    double added_mb = -1;
    double peak_mb = -1;
};

// One measure in this process: the history opened first, then the call timed with the peak reset.
int child(const MeasureDef& m, const QString& path) {
    storage::HistoryStore history(path);
    Context c{path, history, QFileInfo(path).absolutePath()};
    if (m.setup)
        m.setup(c);
    const double before = bench::status_mb("VmRSS");
    bench::reset_peak_memory();
    const double cpu = bench::cpu_ms([&] { m.run(c); });
    const double peak = bench::status_mb("VmHWM");
    std::printf("result %.3f %.3f %.3f\n", cpu, peak - before, peak);
    history_world.reset();
    return 0;
}

Result run_child(const QString& name, const QString& path) {
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), name, path});
    if (!p.waitForFinished(30 * 60 * 1000) || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(name), p.readAllStandardError().constData());
        return {};
    }
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() == 4 && f[0] == "result")
            return {f[1].toDouble(), f[2].toDouble(), f[3].toDouble()};
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && QByteArray(argv[1]) == "--child") {
        const MeasureDef* m = measure(QString::fromLocal8Bit(argv[2]));
        if (!m) {
            std::fprintf(stderr, "no measure %s\n", argv[2]);
            return 2;
        }
        if (!m->widgets) {
            QCoreApplication app(argc, argv);
            return child(*m, QString::fromLocal8Bit(argv[3]));
        }
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return child(*m, QString::fromLocal8Bit(argv[3]));
    }
    QCoreApplication app(argc, argv);
    const bool goals = bench::goals_only(argc, argv);
    QList<qint64> sizes;
    for (int i = 1; i < argc; ++i)
        if (const qint64 n = QByteArray(argv[i]).toLongLong(); n > 0)
            sizes << n;
    if (sizes.isEmpty())
        sizes = goals ? QList<qint64>{1000000} : QList<qint64>{1000, 10000, 100000, 1000000};

    QTemporaryDir dir;
    qputenv("APPDATA", dir.path().toUtf8());
    QList<QList<Result>> table;  // [size][measure]
    for (const qint64 n : sizes) {
        const QString folder = dir.filePath(QString::number(n));
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/history.db");
        QElapsedTimer t;
        t.start();
        build(path, n);
        std::printf("%lld dialogues built in %.1f s (%.1f MB)\n", static_cast<long long>(n),
                    t.nsecsElapsed() / 1e9, QFile(path).size() / 1048576.0);
        std::fflush(stdout);
        QList<Result> row;
        for (const MeasureDef& m : measures()) {
            if (goals && m.goal_mb <= 0)
                continue;
            row << run_child(QString::fromLatin1(m.name), path);
        }
        table << row;
        QDir(folder).removeRecursively();
    }

    std::printf("\n%-22s", "CPU ms / added MB");
    for (const qint64 n : sizes)
        std::printf(" %20lld", static_cast<long long>(n));
    std::printf("\n");
    int k = 0;
    for (const MeasureDef& m : measures()) {
        if (goals && m.goal_mb <= 0)
            continue;
        std::printf("%-22s", m.what);
        for (qsizetype s = 0; s < sizes.size(); ++s)
            std::printf(" %10.1f / %7.1f", table[s][k].cpu_ms, table[s][k].added_mb);
        std::printf("\n");
        if (m.goal_mb > 0 && sizes.last() >= 1000000) {
            const QByteArray what = QStringLiteral("%1, peak memory added at %2 dialogues")
                                        .arg(QLatin1String(m.what))
                                        .arg(sizes.last())
                                        .toUtf8();
            bench::goal_at_most(what.constData(), table.last()[k].added_mb, m.goal_mb, "MB");
        }
        ++k;
    }
    return 0;
}
