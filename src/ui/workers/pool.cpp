#include "ui/workers/pool.h"

#include "base/guard.h"
#include "base/log.h"
#include "storage/sqlite.h"
#include "ui/workers/metatypes.h"
#include "ussd/session.h"

#include <QMetaType>
#include <QRunnable>
#include <QThreadPool>
#include <mutex>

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

// Never destroyed: QThreadPool's destructor would wait for every job without a bound.
QThreadPool& pool() {
    static QThreadPool* p = [] {
        auto* created = new QThreadPool;
        created->setMaxThreadCount(MAX_POOL_THREADS);
        return created;
    }();
    return *p;
}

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

class Task : public QRunnable {
public:
    explicit Task(std::function<Closure()> job) : job_(std::move(job)) {}
    void run() override {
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
    const bool done = pool().waitForDone(timeout_ms);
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
    auto* task = new Task(std::move(job));
    handoff();
    pool().start(task);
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
