// The dashboard over 100,000 top-ups in 90 days: `compute` alone, then full refreshes of the page for 90
// days timed as the longest stall of the interface thread, its total busy time, and the time until painted;
// and the interface thread's CPU time per refresh, which the goal bounds (the statistics are computed on a
// pool thread, so this is what a refresh costs the clerk's window). Then the growth rows: the same refresh
// over histories of 1,000 to 1,000,000 top-ups.
//
//   bench_ui_dashboard [--goals] [sizes...]   "--goals": the interface thread's CPU per refresh only, fewer
//                                             rounds; sizes: the growth rows' top-up counts
//                                             (default 1000 10000 100000 1000000)
//   bench_ui_dashboard --child <count>        one growth row, run by the parent
#include "../timing.h"
#include "app/config.h"
#include "base/clock.h"
#include "monitor/stats.h"
#include "storage/history.h"
#include "storage/sims.h"
#include "ui/dashboard/dashboard_page.h"
#include "ui/kit/segmented.h"
#include "ui/theme/stylesheet.h"
#include "ui/theme/theme.h"
#include "ui/workers/pool.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

using namespace parlune;

namespace {

using bench::median;
using bench::minimum;
using bench::time_ms;

// ?1: now, ?2: the number of top-ups, spread over the last 89 days.
const char* kFill =
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?2 - 1) "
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
    "CASE i % 10 WHEN 0 THEN 'operator_rejected' WHEN 1 THEN 'no_clear_success' ELSE '' END FROM n";

// Gaps between turns of the event loop while a refresh runs.
struct Probe {
    QElapsedTimer clock;
    qint64 last = 0;
    double longest = 0;
    double busy = 0;  // sum of the gaps above 2 ms
    void tick() {
        const qint64 t = clock.nsecsElapsed();
        const double gap = double(t - last) / 1e6;
        longest = std::max(longest, gap);
        if (gap > 2.0)
            busy += gap;
        last = t;
    }
};

// The page over the filled history, shown, with four modems, on the 90-day period.
struct Bench {
    Bench(storage::HistoryStore& history, storage::SimStore& sims, app::Settings& settings)
        : page(history, sims, settings) {
        page.resize(1400, 900);
        page.show();
        settle();
        QList<modem::ModemInfo> infos;
        for (int i = 0; i < 4; ++i) {
            modem::ModemInfo m;
            m.device_id = QStringLiteral("MODEM-%1").arg(i);
            m.operator_name = QStringLiteral("Djezzy");
            m.state = QStringLiteral("ready");
            infos << m;
        }
        page.set_modems(infos);
        settle();
        period(3);
    }
    void settle() {
        while (page.busy())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // Clicks the period button `index` (7, 14, 30, 90 days) and waits for its refresh to be painted.
    void period(int index) {
        for (QWidget* w : page.findChildren<QWidget*>()) {
            if (auto* bar = dynamic_cast<ui::kit::Segmented*>(w)) {
                bar->buttons()[index].second->click();
                break;
            }
        }
        until_painted();
    }
    // Waits for the running refresh without spinning, then paints the page as the screen would.
    void until_painted() {
        while (page.busy())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        page.repaint();
    }
    ui::dashboard::DashboardPage page;
};

// The interface thread's CPU per refresh: a refresh of the same period (the window's data-change pass)
// and a change of period (90 days to 30 and back, so the charts and lists change), taken in turns.
bench::Pair interface_cpu(Bench& b, int rounds) {
    bench::Pair p;  // program: the same period; anchor: a change of period
    for (int i = 0; i < rounds; ++i) {
        p.program << bench::cpu_ms([&] {
            b.page.refresh();
            b.until_painted();
        });
        p.anchor << bench::cpu_ms([&] { b.period(i % 2 == 0 ? 2 : 3); });
    }
    return p;
}

void stalls(Bench& b) {
    // Until painted, without the probe, which keeps the interface thread spinning.
    QList<double> total;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer whole;
        whole.start();
        b.page.refresh();
        b.until_painted();
        total << double(whole.nsecsElapsed()) / 1e6;
    }
    QList<double> longest, busy;
    for (int run = 0; run < 5; ++run) {
        Probe probe;
        QTimer timer;
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [&] { probe.tick(); });
        probe.clock.start();
        timer.start();
        b.page.refresh();
        probe.tick();
        b.settle();
        b.page.repaint();
        probe.tick();
        timer.stop();
        longest << probe.longest;
        busy << probe.busy;
    }
    std::printf("refresh, longest interface-thread stall: %.1f ms\n", median(longest));
    std::printf("refresh, interface-thread busy in all: %.1f ms\n", median(busy));
    std::printf("refresh, total until painted: %.1f ms (wall)\n", median(total));
}

// One growth row, in a child process of its own (so that memory freed by an earlier row cannot hide this
// one's): a fresh history of `count` top-ups; the peak memory the page added while it was built and showed
// its first 90 days; `compute` alone; then the refresh of the shown page.
int growth_child(qint64 count) {
    QTemporaryDir dir;
    qputenv("APPDATA", dir.path().toUtf8());
    storage::HistoryStore history(dir.filePath(QStringLiteral("history.db")));
    storage::SimStore sims(history);
    app::Settings settings;
    const QDateTime now = base::now_local();
    history._exec(QString::fromLatin1(kFill), {base::stamp(now), count});
    const double before = bench::status_mb("VmRSS");
    const bool peak_known = bench::reset_peak_memory();
    Bench b(history, sims, settings);
    const double added = peak_known ? bench::status_mb("VmHWM") - before : -1.0;
    QList<double> alone;
    for (int i = 0; i < 3; ++i)
        alone << time_ms([&] { monitor::compute(history, 90, now); });
    QList<double> cpu, wall;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer whole;
        whole.start();
        cpu << bench::cpu_ms([&] {
            b.page.refresh();
            b.until_painted();
        });
        wall << double(whole.nsecsElapsed()) / 1e6;
    }
    std::printf("result %.3f %.3f %.3f %.3f\n", median(alone), median(cpu), median(wall), added);
    return 0;
}

void growth_row(qint64 count) {
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), QString::number(count)});
    if (!p.waitForFinished(30 * 60 * 1000) || p.exitCode() != 0) {
        std::printf("%10lld failed: %s\n", static_cast<long long>(count),
                    p.readAllStandardError().constData());
        return;
    }
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() == 5 && f[0] == "result")
            std::printf("%10lld %10.1f %10.1f %10.1f %10.1f\n", static_cast<long long>(count),
                        f[1].toDouble(), f[2].toDouble(), f[3].toDouble(), f[4].toDouble());
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::theme::load_fonts();
    app.setStyleSheet(ui::theme::stylesheet());
    if (argc == 3 && QByteArray(argv[1]) == "--child") {
        ui::workers::init_dispatcher();
        const int status = growth_child(QByteArray(argv[2]).toLongLong());
        ui::workers::shutdown_pool(10000);
        return status;
    }
    const bool goals = bench::goals_only(argc, argv);
    ui::workers::init_dispatcher();
    QTemporaryDir dir;
    qputenv("APPDATA", dir.path().toUtf8());
    storage::HistoryStore history(dir.filePath(QStringLiteral("history.db")));
    storage::SimStore sims(history);
    app::Settings settings;
    const QDateTime now = base::now_local();
    history._exec(QString::fromLatin1(kFill), {base::stamp(now), qint64(100000)});
    QList<qint64> sizes;
    for (int i = 1; i < argc; ++i)
        if (const qint64 n = QByteArray(argv[i]).toLongLong(); n > 0)
            sizes << n;
    if (sizes.isEmpty())
        sizes = {1000, 10000, 100000, 1000000};

    if (!goals) {
        QList<double> alone;
        for (int i = 0; i < 5; ++i)
            alone << time_ms([&] { monitor::compute(history, 90, now); });
        std::printf("compute(90 days) alone: %.1f ms (wall, median of 5)\n", median(alone));
    }
    {
        Bench b(history, sims, settings);
        if (!goals)
            stalls(b);
        const bench::Pair cpu = interface_cpu(b, goals ? 7 : 15);
        std::printf("interface-thread CPU per refresh, same period: %.1f ms min, %.1f ms median\n",
                    minimum(cpu.program), median(cpu.program));
        std::printf("interface-thread CPU per refresh, period changed: %.1f ms min, %.1f ms median\n",
                    minimum(cpu.anchor), median(cpu.anchor));
        bench::goal_at_most("dashboard refresh, interface-thread CPU (90 days, 100,000 top-ups, median)",
                            median(cpu.program), 50, "ms");
        bench::goal_at_most("dashboard period change, interface-thread CPU (100,000 top-ups, median)",
                            median(cpu.anchor), 50, "ms");
    }
    if (!goals) {
        std::printf(
            "\ngrowth, 90 days (ms): top-ups, compute alone (wall), refresh interface-thread CPU, "
            "refresh until painted (wall), peak MB added by the page's build and first 90 days\n");
        for (const qint64 n : sizes)
            growth_row(n);
    }
    ui::workers::shutdown_pool(10000);
    return 0;
}
