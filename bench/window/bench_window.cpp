// The main window's start-up and its interface thread under load.
//
//   bench_window [--goals] [seconds]   start-up, then the stall probe (`seconds`, 30 by default)
//   bench_window --only startup|probe [seconds]   one of the two (the probe over 100,000 dialogues only)
//   bench_window --growth [sizes...]   start-up over histories of 1,000 to 1,000,000 dialogues (or `sizes`)
//   bench_window --fill <folder> <n>   writes a history of n dialogues under <folder> (for profiling:
//                                      APPDATA=<folder> bench_window --child window)
//
// Start-up: the program's own start-up in demonstration mode (a child process: `--child window`), from the
// process start to the end of the window's first paint, beside a bare Qt Widgets program that paints an
// empty QMainWindow of the same size (`--child bare`), in alternating rounds. Each child reports the CPU
// time of the whole process (every thread) when its first paint is done; the wall time is shown beside it.
//
// Stall probe: the window over the demonstration fleet and a fourth simulated modem, scans every second,
// the SIM monitor every 2 s, a data-change pass and a page change every 250 ms (a rescan asked every fourth
// time), while a 10 ms timer on the interface thread records each gap between its ticks three ways: the
// wall time; the stall, that is the wall time less the time the thread waited for a processor (the run-queue
// wait of /proc/thread-self/schedstat: what the machine's load adds, not what the program does; a wait on a
// lock or for the disk stays in); and the thread's CPU time. The measure starts after the first paint.
//
// Growth: the program's start-up as above over histories of each size, beside the bare window, with the
// child's peak resident memory at its first paint.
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
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QProcess>
#include <QScopeGuard>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>

using namespace parlune;

namespace {

double process_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Milliseconds the calling thread has waited on a run queue for a processor so far; 0 where the system
// does not tell.
double run_queue_wait_ms() {
#ifdef Q_OS_LINUX
    QFile f(QStringLiteral("/proc/thread-self/schedstat"));
    if (f.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> fields = f.readAll().split(' ');
        if (fields.size() >= 2)
            return fields[1].toDouble() / 1e6;
    }
#endif
    return 0;
}

// Prints "painted <process CPU ms> <peak resident MB>" once the watched window has painted for the first
// time, then closes it.
class FirstPaint : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !done_) {
            done_ = true;
            auto* w = static_cast<QWidget*>(watched);
            // After the paint itself has run.
            QTimer::singleShot(0, w, [w] {
                std::printf("painted %.3f %.1f\n", process_cpu_ms(), bench::status_mb("VmHWM"));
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

// `count` closed top-ups over three years in the data folder's history file; the few awaiting their SMS are
// the last ones, as at a counter.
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
            QString outcome = outcomes[i % 10];
            if (outcome == QLatin1String("pending_sms") && i < count - 40)
                outcome = QStringLiteral("success");
            history._exec(
                QStringLiteral("INSERT INTO sessions (modem_id, operator, initial_code, started_at, "
                               "ended_at, status, kind, method, op, target_number, amount_da, "
                               "outcome, outcome_reason) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                {modems[m], ops[m], QStringLiteral("*760*0770000000*500*••••#"), at, at,
                 QStringLiteral("closed"), QStringLiteral("transfer"), QStringLiteral("normal"), ops[m],
                 QStringLiteral("0770000000"), qint64(500), outcome, QStringLiteral("operator_success")});
        }
    });
    history.close();
}

struct Paint {
    double cpu_ms = -1;   // the child process's CPU time at its first paint
    double wall_ms = -1;  // from the start of the child to its line
    double peak_mb = -1;  // the child's peak resident memory at its first paint
};

Paint time_child(const QString& self, const QString& mode, const QString& appdata) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("APPDATA"), appdata);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer t;
    t.start();
    p.start(self, {QStringLiteral("--child"), mode});
    Paint out;
    QByteArray text;
    while (p.waitForReadyRead(30000)) {
        text += p.readAllStandardOutput();
        const qsizetype at = text.indexOf("painted ");
        if (at >= 0 && text.indexOf('\n', at) > at) {
            out.wall_ms = double(t.nsecsElapsed()) / 1e6;
            const QList<QByteArray> f = text.mid(at + 8, text.indexOf('\n', at) - at - 8).split(' ');
            out.cpu_ms = f.value(0).toDouble();
            out.peak_mb = f.value(1, "-1").toDouble();
            break;
        }
    }
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
    }
    return out;
}

struct Samples {
    QList<double> cpu;
    QList<double> wall;
    QList<double> peak;
    bool missed = false;
    double add(const Paint& p) {
        missed = missed || p.cpu_ms < 0;
        cpu << p.cpu_ms;
        wall << p.wall_ms;
        peak << p.peak_mb;
        return p.cpu_ms;
    }
    void print(const char* what, const Samples* anchor) const {
        std::printf("  %-38s CPU %7.1f / %7.1f ms", what, bench::minimum(cpu), bench::median(cpu));
        if (anchor)
            std::printf(" (%.2fx / %.2fx)", bench::minimum(cpu) / bench::minimum(anchor->cpu),
                        bench::median(cpu) / bench::median(anchor->cpu));
        std::printf("   wall %7.1f ms%s\n", bench::median(wall),
                    missed ? "   (some runs never painted)" : "");
    }
};

void startup_bench(const QString& self, const QString& big, bool goals) {
    const int rounds = goals ? 7 : 9;
    QTemporaryDir root;
    Samples bare;
    Samples fresh;
    Samples full;
    bench::Pair pair;  // 100,000 dialogues / bare, for the goal
    for (int i = 0; i < rounds; ++i) {
        pair.anchor << bare.add(
            time_child(self, QStringLiteral("bare"), root.filePath(QStringLiteral("bare"))));
        pair.program << full.add(time_child(self, QStringLiteral("window"), big));
        if (!goals)
            fresh.add(
                time_child(self, QStringLiteral("window"), root.filePath(QStringLiteral("fresh%1").arg(i))));
    }
    std::printf("start-up to the end of the first paint, %d rounds in turns, offscreen; min / median:\n",
                rounds);
    bare.print("bare QMainWindow", nullptr);
    if (!goals)
        fresh.print("main window, demo, fresh data folder", &bare);
    full.print("main window, demo, 100,000 dialogues", &bare);
    bench::goal_ratio(
        "first paint, demo over 100,000 dialogues, process CPU of every thread / a bare QMainWindow of the "
        "same "
        "program",
        pair, 3.0);
}

// Start-up over histories of each size in `sizes`, in turns with the bare window: CPU time and peak memory.
void growth_bench(const QString& self, const QList<int>& sizes) {
    const int rounds = 5;
    QTemporaryDir root;
    std::printf("start-up to the end of the first paint by history size, %d rounds in turns, offscreen\n",
                rounds);
    std::printf("%12s %10s %9s | %-30s | %-30s\n", "dialogues", "file MB", "built s",
                "bare: CPU min/med ms, peak MB", "window: CPU min/med ms (x bare), peak MB");
    for (const int n : sizes) {
        const QString appdata = root.filePath(QStringLiteral("h%1").arg(n));
        const QString data = appdata + QStringLiteral("/MorvelaUSSD");
        QElapsedTimer t;
        t.start();
        fill_history(data, n);
        const double built_s = double(t.elapsed()) / 1000.0;
        const double file_mb = double(QFileInfo(data + QStringLiteral("/history.db")).size()) / 1048576.0;
        Samples bare;
        Samples window;
        for (int i = 0; i < rounds; ++i) {
            bare.add(time_child(self, QStringLiteral("bare"), root.filePath(QStringLiteral("bare"))));
            window.add(time_child(self, QStringLiteral("window"), appdata));
        }
        std::printf("%12d %10.1f %9.1f | %7.1f / %7.1f, %6.1f MB | %7.1f / %7.1f (%.2fx), %6.1f MB%s\n", n,
                    file_mb, built_s, bench::minimum(bare.cpu), bench::median(bare.cpu),
                    bench::median(bare.peak), bench::minimum(window.cpu), bench::median(window.cpu),
                    bench::median(window.cpu) / bench::median(bare.cpu), bench::median(window.peak),
                    window.missed ? "   (some runs never painted)" : "");
        std::fflush(stdout);
        QDir(appdata).removeRecursively();
    }
}

// One gap between two ticks of the probe's timer.
struct Gap {
    double wall = 0;
    double stall = 0;  // wall less the run-queue wait
    double cpu = 0;
    double at = 0;  // seconds into the probe
    QString page;   // the page shown by the last page change before it
};

double percentile(QList<double> v, double p) {
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[qsizetype(double(v.size() - 1) * p)];
}

void print_gaps(const QString& what, const QList<Gap>& gaps, int seconds, int passes, double longest_pass,
                bool goal) {
    QList<double> wall, stall, cpu;
    for (const Gap& g : gaps) {
        wall << g.wall;
        stall << g.stall;
        cpu << g.cpu;
    }
    std::printf("stall probe, %s: %d s, %d page changes and data-change passes, %lld ticks of 10 ms\n",
                qPrintable(what), seconds, passes, static_cast<long long>(gaps.size()));
    std::printf(
        "  gap between ticks, 99th percentile / worst: stall %.1f / %.1f ms, wall %.1f / %.1f ms, "
        "CPU %.1f / %.1f ms; longest pass %.1f ms\n",
        percentile(stall, 0.99), percentile(stall, 1), percentile(wall, 0.99), percentile(wall, 1),
        percentile(cpu, 0.99), percentile(cpu, 1), longest_pass);
    QList<Gap> worst = gaps;
    std::sort(worst.begin(), worst.end(), [](const Gap& a, const Gap& b) { return a.stall > b.stall; });
    std::printf("  largest stalls (ms, at s, after showing):");
    for (qsizetype i = 0; i < std::min<qsizetype>(8, worst.size()); ++i)
        std::printf(" %.0f@%.1f %s%s", worst[i].stall, worst[i].at, qPrintable(worst[i].page),
                    i + 1 < std::min<qsizetype>(8, worst.size()) ? "," : "\n");
    if (!goal)
        return;
    const QByteArray p99 = ("interface-thread stall, 99th percentile, " + what).toUtf8();
    const QByteArray max = ("interface-thread stall, worst, " + what).toUtf8();
    bench::goal_at_most(p99.constData(), percentile(stall, 0.99), 30, "ms");
    bench::goal_at_most(max.constData(), percentile(stall, 1), 50, "ms");
}

// The first visit of each page not shown yet: the interface thread's CPU from the click to the end of the
// paint that follows; the worst one against the goal.
void first_visits(ui::window::MainWindow& win) {
    QString worst_page;
    double worst = 0;
    std::printf("page first visit, interface-thread CPU:");
    for (const ui::page_api::PageKey page : {ui::page_api::PageKey::Dashboard, ui::page_api::PageKey::Session,
                                             ui::page_api::PageKey::History, ui::page_api::PageKey::Sims}) {
        const QString key = ui::page_api::page_name(page);  // the top-up page is the one of the first paint
        const double ms = bench::cpu_ms([&] {
            win.show_page(key);
            QApplication::processEvents();
        });
        std::printf(" %s %.1f ms", qPrintable(key), ms);
        if (ms > worst) {
            worst = ms;
            worst_page = key;
        }
    }
    std::printf("\n");
    win.show_page(QStringLiteral("vantro"));
    QApplication::processEvents();
    const QByteArray what =
        ("page first visit, worst (" + worst_page + "), interface-thread CPU to its paint").toUtf8();
    bench::goal_at_most(what.constData(), worst, 50, "ms");
}

// The window over four simulated modems in `data` (a data folder's parent), driven for `seconds`.
void stall_probe(QApplication& app, const QString& what, const QString& appdata, int seconds, bool goal) {
    qputenv("APPDATA", appdata.toUtf8());
    QDir().mkpath(app::data_dir());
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
    {
        ui::window::MainWindow win(settings, manager, history, true, ui::shell::program_pages(), prompts);
        // The measure starts once the window has painted (start-up is measured on its own).
        bool painted = false;
        class Painted : public QObject {
        public:
            explicit Painted(bool& flag) : flag_(flag) {}
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::Paint)
                    flag_ = true;
                return false;
            }
            bool& flag_;
        } filter(painted);
        win.installEventFilter(&filter);
        win.show();
        QElapsedTimer wait;
        wait.start();
        while (!painted && wait.elapsed() < 10000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        win.removeEventFilter(&filter);
        if (goal) {
            // The clerk's first click comes a moment after the window appears; the time between is idle.
            wait.restart();
            while (wait.elapsed() < 1000)
                QApplication::processEvents(QEventLoop::AllEvents, 50);
            first_visits(win);
        }

        QList<Gap> gaps;
        QElapsedTimer run;
        run.start();
        double last_wall = 0;
        double last_cpu = bench::thread_cpu_ms();
        double last_runq = run_queue_wait_ms();
        QString page = QStringLiteral("vantro");
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(10);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const double wall = double(run.nsecsElapsed()) / 1e6;
            const double cpu = bench::thread_cpu_ms();
            const double runq = run_queue_wait_ms();
            Gap g;
            g.wall = wall - last_wall;
            g.stall = g.wall - (runq - last_runq);
            g.cpu = cpu - last_cpu;
            g.at = wall / 1000.0;
            g.page = page;
            gaps << g;
            last_wall = wall;
            last_cpu = cpu;
            last_runq = runq;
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
            static const QStringList keys = ui::page_api::page_names(ui::shell::program_pages());
            page = keys[tick % keys.size()];
            win.show_page(page);
            win.data_changed();
            if (tick % 4 == 0)
                win.refresh();
            ++tick;
        });
        probe.start();
        driver.start();
        // The close (which waits for the loops to end) is not part of the measure.
        QTimer::singleShot(seconds * 1000, &app, [&] {
            probe.stop();
            driver.stop();
            win.close();
            QApplication::exit();
        });
        QApplication::exec();
        print_gaps(what, gaps, seconds, tick, longest_pass, goal);
    }
    ui::workers::wait_for_jobs(-1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 3 && qstrcmp(argv[1], "--fill") == 0) {
        QCoreApplication app(argc, argv);
        fill_history(QString::fromLocal8Bit(argv[2]) + QStringLiteral("/MorvelaUSSD"), atoi(argv[3]));
        return 0;
    }
    if (argc > 2 && qstrcmp(argv[1], "--child") == 0) {
        if (qstrcmp(argv[2], "bare") == 0)
            return child_bare(argc, argv);
        return child_window(argv[0]);
    }
    if (argc > 1 && qstrcmp(argv[1], "--growth") == 0) {
        QCoreApplication app(argc, argv);
        QList<int> sizes;
        for (int i = 2; i < argc; ++i)
            if (const int n = atoi(argv[i]); n > 0)
                sizes << n;
        if (sizes.isEmpty())
            sizes = {1000, 10000, 100000, 1000000};
        growth_bench(QCoreApplication::applicationFilePath(), sizes);
        return 0;
    }
    const bool goals = bench::goals_only(argc, argv);
    int seconds = 30;
    QByteArray only;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--only") == 0 && i + 1 < argc)
            only = argv[++i];
        else if (const int n = atoi(argv[i]); n > 0)
            seconds = n;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir root;
    const QString big = root.filePath(QStringLiteral("big"));
    QElapsedTimer fill;
    fill.start();
    fill_history(big + QStringLiteral("/MorvelaUSSD"), 100000);
    std::printf("history of 100,000 dialogues built in %.0f ms\n", double(fill.elapsed()));
    if (only != "probe")
        startup_bench(QApplication::applicationFilePath(), big, goals);
    if (only == "startup")
        return 0;

    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    ui::theme::load_fonts();
    app.setStyleSheet(ui::theme::stylesheet());
    ui::workers::init_dispatcher();
    if (!goals && only.isEmpty())
        stall_probe(app, QStringLiteral("fresh data folder"), root.filePath(QStringLiteral("probe-fresh")),
                    seconds, false);
    stall_probe(app, QStringLiteral("100,000 dialogues"), big, seconds, true);
    ui::workers::shutdown_pool(-1);
    return 0;
}
