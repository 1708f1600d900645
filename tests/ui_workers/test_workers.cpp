// Worker pool, dispatcher and the two background loops, with real threads and short intervals.
#include "app/config.h"
#include "base/log.h"
#include "modem/manager.h"
#include "modem/simulator.h"
#include "monitor/book.h"
#include "monitor/maintenance.h"
#include "storage/history.h"
#include "storage/sims.h"
#include "ui/workers/loop.h"
#include "ui/workers/monitor_thread.h"
#include "ui/workers/pool.h"
#include "ui/workers/scanner_thread.h"
#include "ui_fixture.h"
#include "ussd/session.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>

using namespace parlune;
using namespace parlune::ui::workers;
using namespace std::chrono_literals;

namespace {

// Records what arrives on the interface thread, in order.
struct Trail {
    // Plain list with no lock: the test body reads it on the interface thread, so it holds up only
    // while add is called on that same thread.
    QStringList events;
    bool all_on_gui = true;
    void add(const QString& e) {
        // The flag is never set back to true, so a single event from another thread among many
        // good ones still shows when the test reads it at the end.
        if (QThread::currentThread() != qApp->thread())
            all_on_gui = false;
        events << e;
    }
};

// Releases a semaphore on scope exit, so a failing check never leaves a pool thread blocked.
struct Release {
    // Held by reference, so the semaphore must be declared before its Release: locals and members
    // go in reverse order, and the destructor still needs it.
    QSemaphore& sem;
    int n;
    // Permits left over do no harm, so n need not be exact; it has to be at least the number of
    // jobs that can still be blocked.
    ~Release() { sem.release(n); }
};

// A pool taken up: as many jobs as it has threads running until the gate opens, three more queued, each
// reporting "done" on the interface thread. Members in this order: the gate opens (even after a failed
// check) before what the jobs use goes, and the context goes first.
struct FullPool {
    std::atomic<int> started{0};
    std::atomic<int> ended{0};
    Trail trail;
    QSemaphore gate;
    // 64 permits are more than the jobs can ask for: with 16 threads there are 16 + 3 = 19 of
    // them, each taking one.
    Release guard{gate, 64};
    QObject context;
    FullPool() {
        for (int i = 0; i < MAX_POOL_THREADS + 3; ++i)
            run_async(
                [this] {
                    // Counted before the gate, so a queued job that got a thread would show in
                    // started even if no permit were left for it. Tests rely on this to prove that
                    // queued jobs never ran.
                    ++started;
                    gate.acquire();
                    ++ended;
                },
                [this] { trail.add(QStringLiteral("done")); }, nullptr, &context);
    }
};

}  // namespace

// Each test drives the pool or a background loop and polls for the outcome with the QTRY macros,
// which run the event loop and so let queued callbacks and signals reach the test thread. Where
// nothing may happen there is nothing to poll for, and a fixed qWait is used instead.
class WorkersTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init and cleanup around each test function, and around each data row of a
    // data-driven one, so every case begins with a dispatcher of its own.
    void init() { init_dispatcher(); }
    // Must also succeed when the test has already shut the pool down itself, as several do. Ten
    // seconds leave room for jobs that a guard has only just released.
    void cleanup() { QVERIFY(shutdown_pool(10000)); }

    void job_without_dispatcher_never_runs();
    void dropped_value_destroyed_on_the_pool();
    void result_handed_to_its_callback_without_a_copy();
    void results_and_errors_reach_the_interface_thread_data();
    void results_and_errors_reach_the_interface_thread();
    void failing_callback_is_logged_and_later_ones_run();
    void callbacks_follow_the_order_jobs_finish();
    void seventeenth_job_waits_for_a_free_thread();
    void callback_dropped_when_its_context_died();
    void shutdown_drops_queued_jobs_and_late_callbacks();
    void wait_for_jobs_drops_queued_ones_and_keeps_the_pool();
    void job_given_to_a_thread_outlives_wait_for_jobs();
    void next_job_goes_to_the_thread_idle_the_shortest_time();

    void clamp_interval_data();
    void clamp_interval();
    void scanner_turns_arrive_in_order_on_the_interface_thread();
    void scanner_refresh_during_a_wait_scans_at_once();
    void scanner_requests_during_a_scan_give_one_more_turn();
    void scanner_stop_during_a_slow_scan_finishes_the_turn();
    void scanner_stop_during_a_wait_ends_at_once();
    void scanner_failed_scan_is_logged_and_loop_goes_on();
    void scanner_reads_the_interval_before_each_wait();
    void scanner_zero_interval_does_not_spin();
    void scanner_over_a_real_fleet();
    void monitor_wake_and_stop_in_the_first_delay();
    void monitor_changed_only_after_a_changing_pass();
    void monitor_failed_pass_is_logged_and_loop_goes_on();
    void monitor_stop_during_a_slow_pass();
    void monitor_over_a_real_sim_monitor();
};

void WorkersTest::job_without_dispatcher_never_runs() {
    // Undoes what init() set up for this test.
    QVERIFY(shutdown_pool(1000));  // no dispatcher from here on
    std::atomic<bool> ran{false};
    bool called = false;
    run_async([&ran] { ran = true; }, [&called] { called = true; },
              [&called](const JobError&) { called = true; }, nullptr);
    // Long enough for a wrongly accepted job to run, and the event loop turns meanwhile, so a
    // wrongly posted callback would be delivered too.
    QTest::qWait(200);
    QVERIFY(!ran);
    QVERIFY(!called);
}

// Each row picks a job by its kind, which the switch in the test maps to a lambda. An empty
// expected text means that no callback may run at all; an empty warning means that nothing may be
// logged.
void WorkersTest::results_and_errors_reach_the_interface_thread_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("with_callbacks");
    QTest::addColumn<QString>("expected");  // what the callbacks saw
    QTest::addColumn<QString>("warning");   // the warning logged, or empty

    QTest::newRow("value") << 0 << true << "done:42"
                           << "";
    QTest::newRow("void") << 1 << true << "done"
                          << "";
    QTest::newRow("throw") << 2 << true << "fail:runtime_error:boom"
                           << "Operation echouee: runtime_error: boom";
    QTest::newRow("empty message") << 3 << true << "fail:runtime_error:"
                                   << "Operation echouee: runtime_error: ";
    // The job throws an int, which has neither a class name to report nor a message: the type
    // falls back to "exception" and the text stays empty.
    QTest::newRow("not an exception") << 4 << true << "fail:exception:"
                                      << "Operation echouee: exception: ";
    // A dialogue's error reaches the screen with its code, so the screen never rethrows to read it.
    QTest::newRow("dialogue error with its code")
        << 5 << true << "fail:SessionError:modem_busy code=modem_busy"
        << "Operation echouee: SessionError: modem_busy";
    QTest::newRow("value, no callback") << 0 << false << ""
                                        << "";
    // With nobody to tell, the failure must still leave its warning in the log.
    QTest::newRow("throw, no callback") << 2 << false << ""
                                        << "Operation echouee: runtime_error: boom";
}

void WorkersTest::results_and_errors_reach_the_interface_thread() {
    QFETCH(int, kind);
    QFETCH(bool, with_callbacks);
    QFETCH(QString, expected);
    QFETCH(QString, warning);
    // In place before the job is started, so a warning logged on the pool thread is caught however
    // early it comes.
    base::LogCapture logs;
    Trail trail;
    std::atomic<bool> job_off_gui{false};
    std::atomic<bool> finished{false};
    const auto start = [&] {
        // Stored before finished, the flag the test polls: once finished reads true, job_off_gui
        // has its final value.
        job_off_gui = QThread::currentThread() != qApp->thread();
        finished = true;
    };
    // QVERIFY returns from this lambda only. A null error therefore adds no event, and the
    // comparison of the trail fails as well.
    const FailFn on_fail = [&trail](const JobError& e) {
        QVERIFY(e.error != nullptr);
        trail.add(QStringLiteral("fail:%1:%2").arg(e.type, e.text) +
                  (e.code.isEmpty() ? QString() : QStringLiteral(" code=") + e.code));
    };
    // Without callbacks an empty function is passed, so the pool has to check it before calling.
    const FailFn fail = with_callbacks ? on_fail : FailFn();
    QObject context;
    switch (kind) {
        case 0:
            run_async(
                [&] {
                    start();
                    return 42;
                },
                with_callbacks ? std::function<void(int)>(
                                     [&trail](int v) { trail.add(QStringLiteral("done:%1").arg(v)); })
                               : std::function<void(int)>(),
                fail, &context);
            break;
        case 1:
            run_async([&] { start(); }, [&trail] { trail.add(QStringLiteral("done")); }, fail, &context);
            break;
        case 2:
        case 3:
            // The return type is spelled out because a lambda that only throws would be deduced as
            // void, while the callback below expects an int. That callback must not run: a "done"
            // in the trail would fail the row.
            run_async(
                [&, kind]() -> int {
                    start();
                    throw std::runtime_error(kind == 2 ? "boom" : "");
                },
                [&trail](int) { trail.add(QStringLiteral("done")); }, fail, &context);
            break;
        case 4:
            run_async(
                [&] {
                    start();
                    throw 7;
                },
                [&trail] { trail.add(QStringLiteral("done")); }, fail, &context);
            break;
        case 5:
            run_async(
                [&] {
                    start();
                    throw ussd::SessionError(ussd::ERR_MODEM_BUSY);
                },
                [&trail] { trail.add(QStringLiteral("done")); }, fail, &context);
            break;
    }
    // Only says that the job's body was entered: the flag is set before the job returns or throws.
    // The delivery may still be on its way, hence the further waits below.
    QTRY_VERIFY(finished);
    if (expected.isEmpty()) {
        QTest::qWait(150);
        QVERIFY(trail.events.isEmpty());
    } else {
        QTRY_COMPARE(trail.events, QStringList{expected});
        QTest::qWait(50);
        QCOMPARE(trail.events, QStringList{expected});  // exactly one callback
    }
    QVERIFY(job_off_gui);
    QVERIFY(trail.all_on_gui);
    // Limited to the workers' own log category, so messages from elsewhere cannot disturb the
    // exact comparison.
    const QStringList messages = logs.messages(QStringLiteral("parlune.ui.workers"));
    if (warning.isEmpty()) {
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'|')));
    } else {
        // Compares the whole list, so the same failure logged twice would be caught too.
        QCOMPARE(messages, QStringList{warning});
        QCOMPARE(logs.records().constFirst().level, base::LogLevel::Warning);
    }
}

void WorkersTest::failing_callback_is_logged_and_later_ones_run() {
    base::LogCapture logs;
    Trail trail;
    QObject context;
    // The job itself succeeds and only its callback throws. That must not be taken for a failed
    // job, so the failure callback, which would add "fail", has to stay silent.
    run_async([] { return 1; }, [](int) { throw std::logic_error("callback broke"); },
              [&trail](const JobError&) { trail.add(QStringLiteral("fail")); }, &context);
    QTRY_VERIFY(logs.contains(QStringLiteral("Erreur dans un callback d'interface")));
    run_async([] { return 2; }, [&trail](int v) { trail.add(QString::number(v)); }, nullptr, &context);
    QTRY_COMPARE(trail.events, QStringList{QStringLiteral("2")});  // on_fail never ran for the first
    for (const auto& r : logs.records())
        if (r.message == QLatin1String("Erreur dans un callback d'interface")) {
            QCOMPARE(r.level, base::LogLevel::Error);
            QCOMPARE(r.trace, QStringLiteral("logic_error: callback broke"));
        }
}

void WorkersTest::callbacks_follow_the_order_jobs_finish() {
    QSemaphore a_may_end;
    // Opens the gate if the first comparison below fails; otherwise job A would stay blocked and
    // cleanup could not end the pool in time.
    Release guard{a_may_end, 1};
    Trail trail;
    QObject context;
    run_async([&a_may_end] { a_may_end.acquire(); }, [&trail] { trail.add(QStringLiteral("A")); }, nullptr,
              &context);
    run_async([] {}, [&trail] { trail.add(QStringLiteral("B")); }, nullptr, &context);
    // A was started first but is still blocked, so B alone shows that results are delivered as
    // jobs end, not as they were asked for.
    QTRY_COMPARE(trail.events, QStringList{QStringLiteral("B")});
    a_may_end.release();
    QTRY_COMPARE(trail.events, (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
}

void WorkersTest::seventeenth_job_waits_for_a_free_thread() {
    QSemaphore gate;
    Release guard{gate, 64};
    std::atomic<int> started{0};
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    Trail trail;
    QObject context;
    for (int i = 0; i < 17; ++i)
        run_async(
            [&] {
                ++started;
                // Keeps the highest number of jobs seen running at once. When another thread
                // changes most first, the failed exchange reloads seen and the test is made again:
                // with now = 5 and seen = 3, a rival's 6 ends the loop and stays, while a rival's
                // 4 leads to another try.
                const int now = ++running;
                int seen = most.load();
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                gate.acquire();
                // Lowered while the job still holds its thread, so the job that takes the thread
                // next is not counted on top of it: 16 running, then 15, then 16 again.
                --running;
            },
            [&trail] { trail.add(QStringLiteral("done")); }, nullptr, &context);
    QTRY_COMPARE(started.load(), MAX_POOL_THREADS);
    QTest::qWait(150);
    QCOMPARE(started.load(), MAX_POOL_THREADS);  // the seventeenth is queued
    // One permit ends exactly one job and so frees one thread, which is all the seventeenth needs
    // to start.
    gate.release(1);
    QTRY_COMPARE(started.load(), 17);
    // With the single permit above this makes 17, one for each job.
    gate.release(16);
    QTRY_COMPARE(trail.events.size(), 17);
    QCOMPARE(most.load(), MAX_POOL_THREADS);
}

void WorkersTest::callback_dropped_when_its_context_died() {
    QSemaphore may_end;
    Release guard{may_end, 1};
    Trail trail;
    // On the heap so that it can be destroyed in the middle of the test, with both jobs still
    // blocked.
    auto* page = new QObject;
    QObject survivor;
    // One job that succeeds and one that throws, so both the result path and the failure path are
    // tried against a dead context.
    run_async([&may_end] { may_end.acquire(); }, [&trail] { trail.add(QStringLiteral("page done")); },
              [&trail](const JobError&) { trail.add(QStringLiteral("page fail")); }, page);
    run_async(
        [&may_end]() -> int {
            may_end.acquire();
            throw std::runtime_error("late");
        },
        [&trail](int) { trail.add(QStringLiteral("page done")); },
        [&trail](const JobError&) { trail.add(QStringLiteral("page fail")); }, page);
    delete page;  // the page closes while its jobs still run
    // Both jobs wait on the same semaphore, one permit each.
    may_end.release(2);
    // A later job on a live context: its callback comes after the page's would have.
    QSemaphore both_ended;
    run_async([] {}, [&trail] { trail.add(QStringLiteral("survivor")); }, nullptr, &survivor);
    QTRY_VERIFY(trail.events.contains(QStringLiteral("survivor")));
    // Waits for the page's jobs to end, and the processEvents after it delivers whatever is still
    // queued for this thread. The survivor's result had to be seen before this point, as a
    // shutdown drops late ones.
    QVERIFY(shutdown_pool(5000));
    QCoreApplication::processEvents();
    QCOMPARE(trail.events, QStringList{QStringLiteral("survivor")});
    // Without a context the callbacks always run.
    init_dispatcher();
    // Needs the init_dispatcher call above: after a shutdown run_async would silently ignore the
    // job.
    run_async([] { return 5; }, [&trail](int v) { trail.add(QString::number(v)); }, nullptr, nullptr);
    QTRY_COMPARE(trail.events.size(), 2);
    QCOMPARE(trail.events.last(), QStringLiteral("5"));
}

void WorkersTest::shutdown_drops_queued_jobs_and_late_callbacks() {
    FullPool full;
    QTRY_COMPARE(full.started.load(), MAX_POOL_THREADS);
    // The binding has to name every member in declaration order, including guard and context,
    // which are not used here. The names refer to full itself, not to copies.
    auto& [started, ended, trail, gate, guard, context] = full;
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!shutdown_pool(200));  // bounded: the running jobs do not finish in time
    QVERIFY(timer.elapsed() < 2000);
    // Just enough for the jobs already running. One of the queued three, had it started, would
    // block at the gate but would already be counted in started.
    gate.release(MAX_POOL_THREADS);
    QTRY_COMPARE(ended.load(), MAX_POOL_THREADS);
    QTest::qWait(100);
    QCOMPARE(started.load(), MAX_POOL_THREADS);  // the queued ones never ran
    QVERIFY(trail.events.isEmpty());             // and nothing came back after the shutdown
}

// What the window does before it deletes what its pages' jobs use: the queued jobs never run, the running
// ones end before the wait returns, and the pool with its dispatcher serves the next jobs.
void WorkersTest::wait_for_jobs_drops_queued_ones_and_keeps_the_pool() {
    FullPool full;
    QTRY_COMPARE(full.started.load(), MAX_POOL_THREADS);
    auto& [started, ended, trail, gate, guard, context] = full;
    QVERIFY(!wait_for_jobs(100));  // bounded: the running jobs go on
    gate.release(MAX_POOL_THREADS);
    // A negative time means no limit, which is why ended can be compared directly on the next line
    // instead of being polled.
    QVERIFY(wait_for_jobs(-1));
    QCOMPARE(ended.load(), MAX_POOL_THREADS);  // all ended when the wait returned
    QTest::qWait(100);
    QCOMPARE(started.load(), MAX_POOL_THREADS);  // the queued ones never ran
    // The running jobs' results still come back, and a later job runs as before.
    QTRY_COMPARE(trail.events.size(), MAX_POOL_THREADS);
    // No new init_dispatcher call comes first: unlike shutdown_pool, wait_for_jobs leaves the
    // dispatcher in place.
    run_async([] { return 7; }, [&trail](int v) { trail.add(QString::number(v)); }, nullptr, &context);
    QTRY_COMPARE(trail.events.last(), QStringLiteral("7"));
}

// Only a job waiting for a busy pool is dropped: one given to an idle or a new thread runs, even when the
// wait comes before that thread woke up.
void WorkersTest::job_given_to_a_thread_outlives_wait_for_jobs() {
    // The case depends on timing, the wait arriving before the chosen thread has woken up, so it
    // is repeated many times. Each round waits for its job before ran goes out of scope.
    for (int i = 0; i < 300; ++i) {
        std::atomic<bool> ran{false};
        run_async([&ran] { ran = true; }, {}, {}, nullptr);
        QVERIFY(wait_for_jobs(-1));
        QVERIFY2(ran, qPrintable(QStringLiteral("job %1 dropped").arg(i)));
    }
}

// The thread whose job ended last takes the next job (its caches still hold what that job used), not the one
// idle the longest.
void WorkersTest::next_job_goes_to_the_thread_idle_the_shortest_time() {
    constexpr int kThreads = 3;
    QSemaphore gates[kThreads];
    // The tests below also release each gate by hand; the guards' extra permits matter only when a
    // check fails midway.
    Release guards[kThreads]{{gates[0], 1}, {gates[1], 1}, {gates[2], 1}};
    std::mutex m;
    Qt::HANDLE ran_on[kThreads] = {};
    std::atomic<int> ended{0};
    for (int i = 0; i < kThreads; ++i)
        run_async(
            [&, i] {
                {
                    std::lock_guard lock(m);
                    // Indexed by job. The three jobs are blocked at the same time, so they hold
                    // three different threads.
                    ran_on[i] = QThread::currentThreadId();
                }
                gates[i].acquire();
                ++ended;
            },
            {}, {}, nullptr);
    // The lambda is called again at each retry and takes the lock only for that one look, so the
    // jobs can store their thread in between.
    QTRY_VERIFY([&] {
        std::lock_guard lock(m);
        return std::all_of(std::begin(ran_on), std::end(ran_on), [](Qt::HANDLE h) { return h != nullptr; });
    }());
    // Ended one after the other: the last one's thread went idle last (a few instructions after its job).
    for (int i = 0; i < kThreads; ++i) {
        gates[i].release();
        QTRY_COMPARE(ended.load(), i + 1);
        // ended is raised inside the job, a little before its thread is back among the idle ones.
        // The pause lets that happen before the next gate opens, so the threads go idle in the
        // order 0, 1, 2.
        QTest::qWait(250);
    }
    std::atomic<Qt::HANDLE> next{nullptr};
    run_async([&next] { next = QThread::currentThreadId(); }, {}, {}, nullptr);
    QVERIFY(wait_for_jobs(-1));
    std::lock_guard lock(m);
    // The last gate opened was number 2, so its thread has been idle the shortest time and must be
    // the one chosen.
    QCOMPARE(next.load(), ran_on[kThreads - 1]);
}

void WorkersTest::clamp_interval_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<double>("fallback");
    QTest::addColumn<qint64>("ms");
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("default") << 10.0 << 10.0 << qint64(10000);
    QTest::newRow("fraction") << 2.5 << 10.0 << qint64(2500);
    QTest::newRow("zero") << 0.0 << 10.0 << qint64(500);
    QTest::newRow("negative") << -5.0 << 10.0 << qint64(500);
    QTest::newRow("tiny") << 0.15 << 10.0 << qint64(500);
    // Far beyond what an integer of milliseconds can hold, so the limit has to be applied while
    // the value is still a double.
    QTest::newRow("huge") << 1e300 << 10.0 << qint64(86400000);
    QTest::newRow("infinite") << inf << 10.0 << qint64(86400000);
    QTest::newRow("minus infinite") << -inf << 10.0 << qint64(500);
    // NaN compares false with everything and would slip through a plain range check, so the
    // fallback of 30 s is used instead. The next row shows that a fallback which is NaN itself
    // ends at the minimum.
    QTest::newRow("not a number") << nan << 30.0 << qint64(30000);
    QTest::newRow("not a number twice") << nan << nan << qint64(500);
}

void WorkersTest::clamp_interval() {
    QFETCH(double, seconds);
    QFETCH(double, fallback);
    QFETCH(qint64, ms);
    // Qualified because inside the class the plain name means this test method, which hides the
    // free function.
    QCOMPARE(qint64(ui::workers::clamp_interval(seconds, fallback).count()), ms);
}

namespace {

// A scanner over a scripted scan; every signal lands in `trail` on the interface thread.
struct ScannerRig {
    std::atomic<int> scans{0};
    // Atomic because the scanner thread reads it while a test may change it. At 60 s the loop does
    // not come round by itself within a test, so a second scan must have been asked for.
    std::atomic<double> interval{60.0};
    // Not protected by a lock: it has to be set before the thread is started and left alone
    // afterwards.
    std::function<void(int)> during_scan;  // called on the scanner thread with the scan number
    Trail trail;
    // Lives on the test thread, so signals emitted on the scanner thread are queued to it and run
    // when the event loop turns.
    QObject receiver;
    std::unique_ptr<ScannerThread> thread;

    ScannerRig() {
        thread = std::make_unique<ScannerThread>(
            [this] {
                // A scan that throws has used up its number too: after a failed first scan the
                // next list is M2.
                const int n = ++scans;
                if (during_scan)
                    during_scan(n);
                modem::ModemInfo info;
                info.device_id = QStringLiteral("M%1").arg(n);
                return QList<modem::ModemInfo>{info};
            },
            [this] { return interval.load(); });
        QObject::connect(thread.get(), &ScannerThread::scanning, &receiver,
                         [this](bool on) { trail.add(on ? QStringLiteral("on") : QStringLiteral("off")); });
        QObject::connect(thread.get(), &ScannerThread::modems_updated, &receiver,
                         [this](const QList<modem::ModemInfo>& list) {
                             trail.add(QStringLiteral("list ") + list.value(0).device_id);
                         });
    }
    // The thread calls back into this rig, so it has to have ended before the members are
    // destroyed.
    ~ScannerRig() {
        thread->stop();
        thread->wait(5000);
    }
    // The trail of n successful turns.
    static QStringList turns(int n) {
        QStringList out;
        for (int i = 1; i <= n; ++i)
            out << QStringLiteral("on") << QStringLiteral("list M%1").arg(i) << QStringLiteral("off");
        return out;
    }
};

}  // namespace

void WorkersTest::scanner_turns_arrive_in_order_on_the_interface_thread() {
    ScannerRig rig;
    rig.interval = 0.5;
    QElapsedTimer timer;
    timer.start();
    rig.thread->start();
    QTRY_COMPARE_WITH_TIMEOUT(rig.trail.events.size() >= 1, true, 1000);  // the first scan comes at once
    // Less than the 500 ms interval, so the first scan cannot have waited for it.
    QVERIFY(timer.elapsed() < 400);
    QTRY_COMPARE_WITH_TIMEOUT(rig.trail.events.size() >= 9, true, 5000);
    rig.thread->stop();
    QVERIFY(rig.thread->wait(3000));
    QCoreApplication::processEvents();
    // Three events make a turn, so 12 events are compared with turns(4). A turn cut short leaves a
    // remainder, the lists then differ in length and the check fails.
    const int n = int(rig.trail.events.size()) / 3;
    QCOMPARE(rig.trail.events, ScannerRig::turns(n));
    QVERIFY(rig.trail.all_on_gui);
}

void WorkersTest::scanner_refresh_during_a_wait_scans_at_once() {
    ScannerRig rig;
    rig.thread->start();
    QTRY_COMPARE(rig.trail.events, ScannerRig::turns(1));
    // The last signal of a turn comes before the wait; the pause lets the thread get there, so the
    // request finds it waiting.
    QTest::qWait(100);
    QElapsedTimer timer;
    timer.start();
    rig.thread->refresh_now();
    QTRY_COMPARE(rig.trail.events, ScannerRig::turns(2));
    QVERIFY(timer.elapsed() < 2000);
}

void WorkersTest::scanner_requests_during_a_scan_give_one_more_turn() {
    ScannerRig rig;
    QSemaphore in_scan, may_end;
    Release guard{may_end, 4};
    rig.during_scan = [&](int n) {
        // Only the first scan is held; the extra one must run through without a permit.
        if (n == 1) {
            in_scan.release();
            may_end.acquire();
        }
    };
    rig.thread->start();
    // Blocks this thread until the scan is under way, so the three requests below surely fall
    // inside it.
    QVERIFY(in_scan.tryAcquire(1, 5000));
    rig.thread->refresh_now();
    rig.thread->refresh_now();
    rig.thread->refresh_now();
    may_end.release();
    QTRY_COMPARE(rig.trail.events, ScannerRig::turns(2));
    QTest::qWait(600);
    QCOMPARE(rig.scans.load(), 2);  // one extra turn, then the normal interval
}

void WorkersTest::scanner_stop_during_a_slow_scan_finishes_the_turn() {
    ScannerRig rig;
    QSemaphore in_scan, may_end;
    Release guard{may_end, 4};
    rig.during_scan = [&](int) {
        in_scan.release();
        may_end.acquire();
    };
    rig.thread->start();
    QVERIFY(in_scan.tryAcquire(1, 5000));
    rig.thread->stop();
    QVERIFY(!rig.thread->wait(100));  // the scan is not interrupted
    may_end.release();
    QVERIFY(rig.thread->wait(2000));  // and the loop ends without waiting out its interval
    // The signals were queued while this thread was blocked in wait, and they are delivered now
    // although the scanner has already ended.
    QTRY_COMPARE(rig.trail.events, ScannerRig::turns(1));
    QCOMPARE(rig.scans.load(), 1);
}

void WorkersTest::scanner_stop_during_a_wait_ends_at_once() {
    ScannerRig rig;
    rig.thread->start();
    QTRY_COMPARE(rig.trail.events, ScannerRig::turns(1));
    QElapsedTimer timer;
    timer.start();
    rig.thread->stop();
    QVERIFY(rig.thread->wait(2000));
    QVERIFY(timer.elapsed() < 1000);
    QCOMPARE(rig.scans.load(), 1);
}

void WorkersTest::scanner_failed_scan_is_logged_and_loop_goes_on() {
    base::LogCapture logs;
    ScannerRig rig;
    rig.interval = 0.5;
    rig.during_scan = [](int n) {
        if (n == 1)
            throw std::runtime_error("adapter list unreadable");
    };
    rig.thread->start();
    QTRY_COMPARE_WITH_TIMEOUT(rig.trail.events.size() >= 5, true, 5000);
    rig.thread->stop();
    QVERIFY(rig.thread->wait(3000));
    QCoreApplication::processEvents();
    // No list in the failed turn, scanning(false) all the same, then the next turn.
    QCOMPARE(rig.trail.events.mid(0, 5),
             (QStringList{QStringLiteral("on"), QStringLiteral("off"), QStringLiteral("on"),
                          QStringLiteral("list M2"), QStringLiteral("off")}));
    bool logged = false;
    for (const auto& r : logs.records())
        if (r.message == QLatin1String("Echec du scan des modems")) {
            logged = true;
            QCOMPARE(r.level, base::LogLevel::Error);
            QCOMPARE(r.trace, QStringLiteral("runtime_error: adapter list unreadable"));
        }
    QVERIFY(logged);
}

void WorkersTest::scanner_reads_the_interval_before_each_wait() {
    ScannerRig rig;
    rig.interval = 0.5;
    rig.during_scan = [&rig](int n) {
        // Runs on the scanner thread during the second scan, so the new value is there before the
        // loop reads it for the next wait.
        if (n == 2)
            rig.interval = 60.0;  // read again before the wait that follows this scan
    };
    rig.thread->start();
    QTRY_COMPARE_WITH_TIMEOUT(rig.scans.load(), 2, 3000);
    // At the old 0.5 s, two more scans would have fitted into this time.
    QTest::qWait(1200);
    QCOMPARE(rig.scans.load(), 2);
}

void WorkersTest::scanner_zero_interval_does_not_spin() {
    ScannerRig rig;
    rig.interval = 0.0;
    rig.thread->start();
    QTest::qWait(1300);
    // Zero is raised to 500 ms, so scans are due at about 0, 500 and 1000 ms: three within 1300
    // ms, with one either way for a slow machine.
    const int scans = rig.scans.load();
    QVERIFY2(scans >= 2 && scans <= 4, qPrintable(QString::number(scans)));
}

void WorkersTest::scanner_over_a_real_fleet() {
    app::Settings settings;
    settings.set(&app::SettingsData::scan_interval, 0.5);
    std::atomic<int> discoveries{0};
    // The discovery function finds no device, so no hardware is needed and each list is empty;
    // what counts is that it is called once more for each turn.
    modem::ModemManager manager(settings, [&discoveries](const QString&, const QString&, bool) {
        ++discoveries;
        return QStringList{};
    });
    ScannerThread scanner(manager);
    QObject receiver;  // queued to this thread, as the window receives them
    QList<QList<modem::ModemInfo>> lists;
    QObject::connect(&scanner, &ScannerThread::modems_updated, &receiver,
                     [&lists](const QList<modem::ModemInfo>& list) { lists << list; });
    scanner.start();
    QTRY_VERIFY_WITH_TIMEOUT(lists.size() >= 2, 5000);
    scanner.stop();
    QVERIFY(scanner.wait(3000));
    QVERIFY(discoveries.load() >= 2);
    QVERIFY(lists.at(0).isEmpty());
}

namespace {

struct MonitorRig {
    std::atomic<int> passes{0};
    // Left unset, a pass counts as one that changed nothing.
    std::function<bool(int)> pass;  // on the monitor thread, with the pass number
    Trail trail;
    QObject receiver;
    std::unique_ptr<MonitorThread> thread;

    explicit MonitorRig(double interval, double first_delay = 3.0) {
        thread = std::make_unique<MonitorThread>(
            [this] {
                const int n = ++passes;
                return pass ? pass(n) : false;
            },
            interval, first_delay);
        // The number is read when the signal is delivered, not when it is emitted, so it names the
        // right pass only as long as no other has begun in between.
        QObject::connect(thread.get(), &MonitorThread::changed, &receiver,
                         [this] { trail.add(QStringLiteral("changed %1").arg(passes.load())); });
    }
    ~MonitorRig() {
        thread->stop();
        thread->wait(5000);
    }
};

}  // namespace

void WorkersTest::monitor_wake_and_stop_in_the_first_delay() {
    {
        MonitorRig rig(60.0);
        QCOMPARE(rig.thread->first_delay(), 3000ms);
        rig.thread->start();
        QTest::qWait(100);
        QCOMPARE(rig.passes.load(), 0);
        QElapsedTimer timer;
        timer.start();
        rig.thread->wake();
        QTRY_COMPARE(rig.passes.load(), 1);
        QVERIFY(timer.elapsed() < 2000);
    }
    {
        MonitorRig rig(60.0);
        rig.thread->start();
        QTest::qWait(100);
        QElapsedTimer timer;
        timer.start();
        rig.thread->stop();
        QVERIFY(rig.thread->wait(2000));
        QVERIFY(timer.elapsed() < 1000);
        // Read after the thread has ended, so no pass can still come.
        QCOMPARE(rig.passes.load(), 0);  // stopped in its first delay: no pass at all
    }
}

void WorkersTest::monitor_changed_only_after_a_changing_pass() {
    MonitorRig rig(0.5, 0.5);
    // Even passes report a change: after four passes the trail must be "changed 2", "changed 4".
    rig.pass = [](int n) { return n % 2 == 0; };
    rig.thread->start();
    QTRY_VERIFY_WITH_TIMEOUT(rig.passes.load() >= 4, 5000);
    rig.thread->stop();
    QVERIFY(rig.thread->wait(3000));
    QCoreApplication::processEvents();
    const int n = rig.passes.load();
    QStringList expected;
    for (int i = 2; i <= n; i += 2)
        expected << QStringLiteral("changed %1").arg(i);
    QCOMPARE(rig.trail.events, expected);
    QVERIFY(rig.trail.all_on_gui);
}

void WorkersTest::monitor_failed_pass_is_logged_and_loop_goes_on() {
    base::LogCapture logs;
    // After the short first delay the next pass is 60 s away, so the second one can only come from
    // the wake call.
    MonitorRig rig(60.0, 0.5);
    rig.pass = [](int n) -> bool {
        if (n == 1)
            throw std::runtime_error("modem vanished");
        return true;
    };
    rig.thread->start();
    QTRY_VERIFY(logs.contains(QStringLiteral("Echec des verifications automatiques des SIM")));
    QTest::qWait(100);
    QVERIFY(rig.trail.events.isEmpty());
    rig.thread->wake();
    QTRY_COMPARE(rig.trail.events, QStringList{QStringLiteral("changed 2")});
}

void WorkersTest::monitor_stop_during_a_slow_pass() {
    MonitorRig rig(60.0, 0.5);
    QSemaphore in_pass, may_end;
    Release guard{may_end, 4};
    rig.pass = [&](int) {
        in_pass.release();
        may_end.acquire();
        // Reports a change although stop was already requested: the pass under way is completed
        // and its signal still goes out.
        return true;
    };
    rig.thread->start();
    QVERIFY(in_pass.tryAcquire(1, 5000));
    rig.thread->stop();
    QVERIFY(!rig.thread->wait(100));
    may_end.release();
    QVERIFY(rig.thread->wait(2000));
    QTRY_COMPARE(rig.trail.events, QStringList{QStringLiteral("changed 1")});
    QCOMPARE(rig.passes.load(), 1);
}

void WorkersTest::monitor_over_a_real_sim_monitor() {
    // A simulated modem whose top-up waits for an SMS far too long: the pass turns it to "review".
    test::UiFixture world;
    world.settings.set(&app::SettingsData::auto_sim_checks,
                       false);  // no consultation: only the SMS follow-up
    storage::HistoryStore& history = *world.history;
    auto device = world.add_modem(QStringLiteral("SIM-A"), QStringLiteral("Djezzy"));
    const QString modem_id = device->device_id().value_or(QString());
    QVERIFY(!modem_id.isEmpty());
    storage::SessionStart start;
    start.kind = QStringLiteral("transfer");
    start.op = QStringLiteral("Djezzy");
    start.target_number = QStringLiteral("0770123456");
    start.amount_da = 500;
    const qint64 row =
        history.start_session(modem_id, QStringLiteral("Djezzy"), QStringLiteral("*code#"), start);
    history.end_session(row, QStringLiteral("closed"));
    history.set_outcome(row, {parlune::vantro::Status::PendingSms, QStringLiteral("test")});
    // Moves the start years back, so the wait for the SMS is over at the first pass without the
    // test having to wait.
    history._exec(QStringLiteral("UPDATE sessions SET started_at='2020-01-01 00:00:00' WHERE id=?"), {row});

    MonitorThread thread(*world.monitor, world.manager, 60.0, 0.5);
    QObject receiver;
    int changed = 0;
    QObject::connect(&thread, &MonitorThread::changed, &receiver, [&changed] { ++changed; });
    thread.start();
    QTRY_COMPARE_WITH_TIMEOUT(changed, 1, 5000);
    thread.stop();
    QVERIFY(thread.wait(5000));
    QCOMPARE(history.raw_session(row)->text(QStringLiteral("outcome")).value_or(QString()),
             QStringLiteral("review"));
}

// Only expands to main, so the two tests defined below it are still part of the run: being
// declared as slots of the class is what counts.
QTEST_MAIN(WorkersTest)
// A result given back to the pool is destroyed there, not on the interface thread, and only once.
void WorkersTest::dropped_value_destroyed_on_the_pool() {
    struct Tracked {
        // Shared with the test, which can read the counters after the value itself is gone.
        std::shared_ptr<std::atomic<int>> ends = std::make_shared<std::atomic<int>>(0);
        std::shared_ptr<std::atomic<bool>> on_caller = std::make_shared<std::atomic<bool>>(false);
        QThread* caller = QThread::currentThread();
        // Marks the empty shells that moves leave behind: their destructors run as well, here on
        // the calling thread, and must not be counted.
        bool moved_from = false;
        Tracked() = default;
        Tracked(Tracked&& o) noexcept : ends(o.ends), on_caller(o.on_caller), caller(o.caller) {
            o.moved_from = true;
        }
        // drop has to get along with moves alone; an attempt to copy the value would not compile.
        Tracked(const Tracked&) = delete;
        ~Tracked() {
            if (moved_from)
                return;
            ends->fetch_add(1);
            if (QThread::currentThread() == caller)
                on_caller->store(true);
        }
    };
    Tracked value;
    const auto ends = value.ends;
    const auto on_caller = value.on_caller;
    drop(std::move(value));
    QTRY_COMPARE_WITH_TIMEOUT(ends->load(), 1, 5000);
    QVERIFY(!on_caller->load());
}

// The callback receives the job's result itself: it can hand it on (to be freed on the pool) and no copy of
// it is left to be freed with the delivery on the interface thread.
void WorkersTest::result_handed_to_its_callback_without_a_copy() {
    struct Counted {
        std::shared_ptr<std::atomic<int>> copies = std::make_shared<std::atomic<int>>(0);
        Counted() = default;
        // Every copy made through this constructor raises one counter shared by the whole family,
        // whichever thread makes it. Moves hand the pointer over and leave the count as it is.
        Counted(const Counted& o) : copies(o.copies) { copies->fetch_add(1); }
        Counted(Counted&&) noexcept = default;
        Counted& operator=(const Counted&) = default;
        Counted& operator=(Counted&&) noexcept = default;
    };
    std::shared_ptr<std::atomic<int>> copies;
    bool done = false;
    QObject context;
    run_async([] { return Counted(); },
              [&](Counted c) {
                  // Copies only the pointer to the counter, not the Counted, so this line does not
                  // raise the count itself.
                  copies = c.copies;
                  done = true;
              },
              nullptr, &context);
    QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
    QCOMPARE(copies->load(), 0);
}

#include "test_workers.moc"
