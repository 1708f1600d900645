// The main window's start-up and its interface thread under load.
//
//   bench_window [seconds]   both measures (the stall probe runs `seconds`, 30 by default)
//
// Start-up: the program's own start-up in demonstration mode (a child process: `--child window`), from the
// process start to the window's first paint, beside a bare Qt Widgets program that paints an empty
// QMainWindow of the same size (`--child bare`), taken in turns, over a fresh data folder and over a history
// of 100,000 dialogues. Stall probe: the window over the demonstration fleet and a fourth simulated modem,
// scans every second, the SIM monitor every 2 s, a data-change pass and a page change every 250 ms, while a
// 10 ms timer on the interface thread records the gaps between its ticks.
#include "../timing.h"
#include "app/config.h"
#include "base/clock.h"
#include "modem/manager.h"
#include "modem/simulator.h"
#include "storage/history.h"
#include "storage/sims.h"
#include "ui/kit/prompts.h"
#include "ui/shell/composition.h"
#include "ui/shell/startup.h"
#include "ui/theme/stylesheet.h"
#include "ui/theme/theme.h"
#include "ui/window/main_window.h"
#include "ui/workers/pool.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QProcess>
#include <QScopeGuard>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>

using namespace parlune;

namespace {

// Prints "painted" once the watched window has painted for the first time, then closes it.
class FirstPaint : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !done_) {
            done_ = true;
            auto* w = static_cast<QWidget*>(watched);
            // After the paint itself has run.
            QTimer::singleShot(0, w, [w] {
                std::printf("painted\n");
                std::fflush(stdout);
                w->close();
            });
        }
        return false;
    }

private:
    bool done_ = false;
};

int child_bare(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow w;
    w.resize(1320, 880);
    FirstPaint paint;
    w.installEventFilter(&paint);
    w.show();
    return QApplication::exec();
}

int child_window(const char* program) {
    ui::shell::StartupHooks hooks;
    auto paint = std::make_shared<FirstPaint>();
    hooks.on_shown = [paint](QWidget& w) { w.installEventFilter(paint.get()); };
    return ui::shell::run_program(program, {QStringLiteral("--demo")}, hooks);
}

// 100,000 closed top-ups over three years in the data folder's history file.
void fill_history(const QString& data_dir, int count) {
    QDir().mkpath(data_dir);
    storage::HistoryStore history(QDir(data_dir).filePath(QStringLiteral("history.db")));
    const QStringList modems{"DEMO-0001", "DEMO-0002", "DEMO-0003", "DEMO-0004"};
    const QStringList ops{"Djezzy", "Mobilis", "Ooredoo", "Mobilis"};
    const QStringList outcomes{"success", "success", "success", "success", "success",
                               "success", "success", "failed",  "review",  "pending_sms"};
    const QDateTime start = QDateTime::currentDateTime().addDays(-3 * 365);
    history.transaction([&] {
        for (int i = 0; i < count; ++i) {
            const QString at = base::stamp(start.addSecs(qint64(i) * 3 * 365 * 86400 / count));
            const int m = i % 4;
            history._exec(
                QStringLiteral("INSERT INTO sessions (modem_id, operator, initial_code, started_at, "
                               "ended_at, status, kind, method, op, target_number, amount_da, "
                               "outcome, outcome_reason) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                {modems[m], ops[m], QStringLiteral("*760*0770000000*500*••••#"), at, at,
                 QStringLiteral("closed"), QStringLiteral("transfer"), QStringLiteral("normal"), ops[m],
                 QStringLiteral("0770000000"), qint64(500), outcomes[i % 10],
                 QStringLiteral("operator_success")});
        }
    });
    history.close();
}

// Milliseconds from the child's start to its "painted" line; negative when it never came.
double time_child(const QString& self, const QString& mode, const QString& appdata) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("APPDATA"), appdata);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer t;
    t.start();
    p.start(self, {QStringLiteral("--child"), mode});
    double ms = -1;
    QByteArray out;
    while (p.waitForReadyRead(30000)) {
        out += p.readAllStandardOutput();
        if (out.contains("painted")) {
            ms = double(t.nsecsElapsed()) / 1e6;
            break;
        }
    }
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
    }
    return ms;
}

void startup_bench(const QString& self) {
    constexpr int kRuns = 7;
    QTemporaryDir root;
    const QString big = root.filePath(QStringLiteral("big"));
    QElapsedTimer fill;
    fill.start();
    fill_history(big + QStringLiteral("/MorvelaUSSD"), 100000);
    std::printf("history of 100,000 dialogues built in %.0f ms\n", double(fill.elapsed()));

    QList<double> bare;
    QList<double> fresh;
    QList<double> full;
    for (int i = 0; i < kRuns; ++i) {
        bare << time_child(self, QStringLiteral("bare"), root.filePath(QStringLiteral("bare")));
        const QString folder = root.filePath(QStringLiteral("fresh%1").arg(i));
        fresh << time_child(self, QStringLiteral("window"), folder);
        full << time_child(self, QStringLiteral("window"), big);
    }
    const double b = bench::median(bare);
    const double f = bench::median(fresh);
    const double h = bench::median(full);
    std::printf("start-up to first paint, median of %d runs each (offscreen):\n", kRuns);
    std::printf("  bare QMainWindow                        %7.1f ms\n", b);
    std::printf("  main window, demo, fresh data folder    %7.1f ms   ratio %.2f\n", f, f / b);
    std::printf("  main window, demo, 100,000 dialogues    %7.1f ms   ratio %.2f\n", h, h / b);
    if (bare.contains(-1) || fresh.contains(-1) || full.contains(-1))
        std::printf("  (some runs never painted)\n");
}

void stall_probe(QApplication& app, int seconds) {
    QTemporaryDir root;
    qputenv("APPDATA", root.path().toUtf8());
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    ui::theme::load_fonts();
    app.setStyleSheet(ui::theme::stylesheet());
    ui::workers::init_dispatcher();
    QDir().mkpath(app::data_dir());
    {
        storage::HistoryStore history(QDir(app::data_dir()).filePath(QStringLiteral("history.db")));
        app::Settings settings;
        settings.set(&app::SettingsData::scan_interval, 1.0);
        settings.set(&app::SettingsData::monitor_interval, 2.0);
        modem::ModemManager manager(settings);
        for (const auto& device : modem::demo_devices())
            manager.add_simulated(device);
        modem::SimulatedDeviceOptions fourth;
        fourth.serial = QStringLiteral("DEMO-0004");
        fourth.operator_name = QStringLiteral("Mobilis (démo)");
        fourth.source_ip = QStringLiteral("127.0.0.4");
        manager.add_simulated(std::make_shared<modem::SimulatedDevice>(fourth));

        ui::kit::BoxPrompts prompts;
        ui::window::MainWindow win(settings, manager, history, true, &ui::shell::make_program_pages, prompts);
        win.show();

        QList<double> gaps;
        QElapsedTimer since;
        since.start();
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(10);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            gaps << double(since.nsecsElapsed()) / 1e6;
            since.restart();
        });
        int tick = 0;
        QTimer driver;
        driver.setInterval(250);
        double longest_pass = 0;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            QElapsedTimer pass;
            pass.start();
            const auto done = qScopeGuard(
                [&] { longest_pass = std::max(longest_pass, double(pass.nsecsElapsed()) / 1e6); });
            const QStringList& keys = ui::window::page_keys();
            win.show_page(keys[tick % keys.size()]);
            win.data_changed();
            if (tick % 4 == 0)
                win.refresh();
            ++tick;
        });
        probe.start();
        driver.start();
        QElapsedTimer run;
        run.start();
        double worst_at = 0;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (!gaps.isEmpty() && gaps.last() >= *std::max_element(gaps.begin(), gaps.end()))
                worst_at = double(run.elapsed()) / 1000.0;
        });
        // The close (which waits for the loops to end) is not part of the measure.
        QTimer::singleShot(seconds * 1000, &app, [&] {
            probe.stop();
            driver.stop();
            win.close();
        });
        QApplication::exec();

        std::sort(gaps.begin(), gaps.end());
        const double worst = gaps.isEmpty() ? 0 : gaps.last();
        const double p99 = gaps.isEmpty() ? 0 : gaps[qsizetype(double(gaps.size() - 1) * 0.99)];
        std::printf(
            "interface thread, %d s, 4 simulated modems, %d passes: %lld ticks of 10 ms, "
            "99th percentile gap %.1f ms, worst gap %.1f ms at %.1f s (goal: 50 ms); longest pass %.1f ms\n",
            seconds, tick, static_cast<long long>(gaps.size()), p99, worst, worst_at, longest_pass);
        ui::workers::shutdown_pool(-1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && qstrcmp(argv[1], "--child") == 0) {
        if (qstrcmp(argv[2], "bare") == 0)
            return child_bare(argc, argv);
        return child_window(argv[0]);
    }
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    startup_bench(QApplication::applicationFilePath());
    stall_probe(app, seconds);
    return 0;
}
