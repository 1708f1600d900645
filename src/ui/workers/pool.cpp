#include "ui/workers/pool.h"

#include "base/guard.h"
#include "base/log.h"
#include "storage/sqlite.h"
#include "ui/workers/metatypes.h"
#include "ussd/session.h"

#include <QMetaType>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace parlune::ui::workers {

namespace {

const base::Logger& log() {
    static const base::Logger logger(QStringLiteral("parlune.ui.workers"));
    return logger;
}

// Jobs and results cross threads inside Qt's queues, whose locking thread checkers cannot see; a
// lock taken on both sides of each crossing makes the order visible to them (it orders nothing more).
// The sending side holds it until its crossing is complete: for a result, until Qt has copied it into
// the queued call, so that the copy too comes before the interface thread's side.
std::mutex g_handoff_mutex;
void handoff() {
    std::lock_guard lock(g_handoff_mutex);
}

// Runs closures on the thread it lives on: the interface thread.
class Dispatcher : public QObject {
    Q_OBJECT
public:
    Dispatcher() { connect(this, &Dispatcher::call, this, &Dispatcher::invoke); }

Q_SIGNALS:
    void call(const parlune::ui::workers::Closure& fn);

private:
    void invoke(const Closure& fn) {
        handoff();
        base::guarded(log(), QStringLiteral("Erreur dans un callback d'interface"), fn);
    }
};

// The dispatcher is read by pool threads and replaced or removed by the interface thread: each
// emission happens under the lock, so a dispatcher is never deleted while a job posts to it.
std::mutex g_dispatcher_mutex;
Dispatcher* g_dispatcher = nullptr;

bool has_dispatcher() {
    std::lock_guard lock(g_dispatcher_mutex);
    return g_dispatcher != nullptr;
}

void post(const Closure& fn) {
    std::lock_guard lock(g_dispatcher_mutex);
    std::lock_guard crossing(g_handoff_mutex);
    if (g_dispatcher)
        Q_EMIT g_dispatcher->call(fn);
}

class Task {
public:
    explicit Task(std::function<Closure()> job) : job_(std::move(job)) {}
    void run() {
        // Without a dispatcher no result could come back: the job is not run at all.
        handoff();
        if (!has_dispatcher())
            return;
        // run_async catches the job's own errors; what is left is a failure to deliver.
        base::guarded(log(), QStringLiteral("Erreur dans une tache de fond"), [this] {
            if (const Closure deliver = job_())
                post(deliver);
        });
        handoff();  // the job's end, for whoever waits for it (wait_for_jobs)
    }

private:
    std::function<Closure()> job_;
};

// At most `max` threads run the jobs; a thread idle for 30 s ends. A job goes to the thread idle the shortest
// time, whose caches still hold what its last job used: handed to the one idle the longest (QThreadPool's
// order), a short read cost a third more CPU. A job waits in the queue only while every thread is busy.
class Pool {
public:
    explicit Pool(int max) : max_(max) {}

    void start(std::unique_ptr<Task> task) {
        std::unique_lock lock(mutex_);
        if (!idle_.empty()) {
            Idle* last = idle_.back();
            idle_.pop_back();
            last->task = std::move(task);
            ++busy_;
            last->wake.notify_one();
        } else if (threads_ < max_) {
            ++threads_;
            ++busy_;
            lock.unlock();
            try {
                std::thread([this, first = task.get()] { work(std::unique_ptr<Task>(first)); }).detach();
                (void)task.release();  // the thread's now
            } catch (const std::system_error& e) {
                // No thread to be had: the job waits for a busy one.
                log().warning(
                    QStringLiteral("Fil de travail non cree: %1").arg(QString::fromLocal8Bit(e.what())));
                lock.lock();
                --threads_;
                --busy_;
                queue_.push_back(std::move(task));
            }
        } else {
            queue_.push_back(std::move(task));  // taken by the first thread whose job ends
        }
    }

    // Drops the queued jobs; the ones given to a thread run.
    void clear() {
        std::deque<std::unique_ptr<Task>> dropped;
        {
            std::lock_guard lock(mutex_);
            dropped.swap(queue_);
        }
        done_.notify_all();
    }

    // Until no job is queued or running, at most `timeout_ms` (-1: without a bound).
    bool wait_for_done(int timeout_ms) {
        std::unique_lock lock(mutex_);
        const auto done = [this] { return queue_.empty() && busy_ == 0; };
        if (timeout_ms < 0) {
            done_.wait(lock, done);
            return true;
        }
        return done_.wait_for(lock, std::chrono::milliseconds(timeout_ms), done);
    }

private:
    struct Idle {
        std::condition_variable wake;
        std::unique_ptr<Task> task;  // given by start()
    };

    // Runs `task`, then the queued jobs, then each job given while idle.
    void work(std::unique_ptr<Task> task) {
        Idle self;
        std::unique_lock lock(mutex_, std::defer_lock);
        for (;;) {
            task->run();
            task.reset();  // what the job held is freed here too, outside the lock
            lock.lock();
            if (!queue_.empty()) {
                task = std::move(queue_.front());
                queue_.pop_front();
                lock.unlock();
                continue;
            }
            if (--busy_ == 0)
                done_.notify_all();
            idle_.push_back(&self);
            if (!self.wake.wait_for(lock, std::chrono::seconds(30), [&] { return self.task != nullptr; })) {
                idle_.erase(std::find(idle_.begin(), idle_.end(), &self));
                --threads_;
                return;
            }
            task = std::move(self.task);
            lock.unlock();
        }
    }

    std::mutex mutex_;
    std::condition_variable done_;
    std::deque<std::unique_ptr<Task>> queue_;  // only while every thread is busy
    std::vector<Idle*> idle_;                  // the thread idle the shortest time last
    int threads_ = 0;
    int busy_ = 0;  // threads given a job
    const int max_;
};

// Never destroyed: its threads may still be waiting when the program ends.
Pool& pool() {
    static Pool* p = new Pool(MAX_POOL_THREADS);
    return *p;
}

}  // namespace

void register_metatypes() {
    qRegisterMetaType<Closure>("parlune::ui::workers::Closure");
    qRegisterMetaType<modem::ModemInfo>("parlune::modem::ModemInfo");
    qRegisterMetaType<QList<modem::ModemInfo>>("QList<parlune::modem::ModemInfo>");
}

void init_dispatcher() {
    register_metatypes();
    auto* created = new Dispatcher;
    Dispatcher* old = nullptr;
    {
        std::lock_guard lock(g_dispatcher_mutex);
        old = g_dispatcher;
        g_dispatcher = created;
    }
    delete old;
}

bool wait_for_jobs(int timeout_ms) {
    pool().clear();
    const bool done = pool().wait_for_done(timeout_ms);
    handoff();  // what the ended jobs did comes before what the caller does next
    return done;
}

bool shutdown_pool(int timeout_ms) {
    const bool done = wait_for_jobs(timeout_ms);
    Dispatcher* old = nullptr;
    {
        std::lock_guard lock(g_dispatcher_mutex);
        old = g_dispatcher;
        g_dispatcher = nullptr;
    }
    delete old;
    return done;
}

namespace {
// The dynamic property that marks a retired scope.
constexpr const char* kRetired = "parluneRetired";
}  // namespace

void retire(QObject* scope) {
    scope->setProperty(kRetired, true);
}

void run_on(QObject* context, Closure fn) {
    std::lock_guard crossing(g_handoff_mutex);
    QMetaObject::invokeMethod(
        context,
        [fn = std::move(fn)] {
            handoff();
            base::guarded(log(), QStringLiteral("Erreur dans un callback d'interface"), fn);
        },
        Qt::QueuedConnection);
}

namespace {

void describe(JobError& failure, const std::exception& e) {
    failure.text = QString::fromUtf8(e.what());
    const QString full = base::exception_text(e);
    failure.type = full.left(full.size() - failure.text.size() - 2);
}

}  // namespace

namespace detail {

bool retired(const QObject* context) {
    for (const QObject* o = context; o; o = o->parent())
        if (o->property(kRetired).toBool())
            return true;
    return false;
}

void submit(std::function<Closure()> job) {
    auto task = std::make_unique<Task>(std::move(job));
    handoff();
    pool().start(std::move(task));
}

JobError current_failure() {
    JobError failure;
    failure.error = std::current_exception();
    try {
        std::rethrow_exception(failure.error);
    } catch (const ussd::SessionError& e) {
        failure.code = e.code();
        describe(failure, e);
    } catch (const storage::StorageError& e) {
        failure.storage = true;
        describe(failure, e);
    } catch (const std::exception& e) {
        describe(failure, e);
    } catch (...) {
        failure.type = QStringLiteral("exception");
    }
    log().warning(QStringLiteral("Operation echouee: %1: %2").arg(failure.type, failure.text));
    return failure;
}

}  // namespace detail

}  // namespace parlune::ui::workers

#include "pool.moc"
