#pragma once
// Background jobs of the interface: a private pool of at most 16 threads, and the dispatcher that
// brings each job's result or error back to the interface thread.
//
//   run_async([id] { return manager.get(id)->check(); },        // pool thread: values only, no widgets
//             [this](Result r) { show(r); },                     // interface thread
//             [this](const JobError& e) { show_error(e); },      // interface thread
//             this);                                             // callbacks dropped once `this` is gone
//
// A job cannot be cancelled and has no time-out. A job that throws is logged as a warning
// "Operation echouee: <type>: <text>" and reaches on_fail; a callback that throws is logged and dropped.
#include <QObject>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace parlune::ui::workers {

// What a failed job threw, as the interface shows it; `error` can be rethrown to look at its kind.
struct JobError {
    QString type;          // the exception's class without namespaces, "exception" for a non-standard throw
    QString text;          // what(); may be empty
    QString code;          // the short reason code of a dialogue's error ("modem_busy"), else empty
    bool storage = false;  // the history could not be read or written (a full disk): no modem fault
    std::exception_ptr error;
};

using Closure = std::function<void()>;

// Creates the dispatcher on the calling thread, which must be the interface thread; replaces any
// earlier one. Start-up calls it once, after the application object exists and before any job.
void init_dispatcher();

// Drops the jobs still queued, waiting for a busy pool (their callbacks never run), and waits up to
// `timeout_ms` (-1: without a bound) for the running ones; the dispatcher stays, so later jobs run as before.
// Returns true when no job is left running. Whoever deletes what jobs use calls it first: the window before
// its SIM monitor, book and store.
bool wait_for_jobs(int timeout_ms);

// wait_for_jobs, then removes the dispatcher, so that no callback runs any more and jobs still running
// end without one. Returns true when every job had finished. Called at exit before the history store
// closes.
bool shutdown_pool(int timeout_ms);

// Any thread: runs `fn` on the thread of `context` through its event loop, in the order of the calls,
// and drops it when `context` is gone first. Like a queued signal, but the hand-over is visible to
// thread checkers (what the caller did before comes before `fn`): the loops send their lists this way.
void run_on(QObject* context, Closure fn);

// From now on the jobs bound to `scope`, or to any object under it, deliver nothing: their results and errors
// are dropped. A window that starts closing retires itself, so that a late result opens no box and changes
// no page. Interface thread.
void retire(QObject* scope);

// Pool threads at most.
inline constexpr int MAX_POOL_THREADS = 16;

namespace detail {
// `context` or one of its parents was retired. Interface thread.
bool retired(const QObject* context);
// Queues `job` on the pool. `job` returns the closure to deliver (empty: nothing to deliver).
void submit(std::function<Closure()> job);
// JobError of the exception in flight, logged as the job's failure.
JobError current_failure();
}  // namespace detail

// Lets a pool thread destroy `value`: a large result read on the pool is freed there, where it was
// allocated, and not on the interface thread. Any thread.
template <class T>
void drop(T value) {
    auto held = std::make_shared<T>(std::move(value));
    // Moved in: a copy left here could be the last one, freed here, when the pool runs first.
    detail::submit([held = std::move(held)]() mutable -> Closure {
        held.reset();
        return {};
    });
}

template <class R>
struct DoneFn {
    using type = std::function<void(R)>;
};
template <>
struct DoneFn<void> {
    using type = std::function<void()>;
};
using FailFn = std::function<void(const JobError&)>;

namespace detail {
// What the pool runs for `job`: the job, then the closure that brings its result or error to the interface
// thread, where it runs only while `context` lives and is not retired (a null context binds to nothing) and
// `live()` holds (empty: always).
template <class Job, class R = std::invoke_result_t<Job&>>
std::function<Closure()> task_of(Job job, typename DoneFn<R>::type on_done, FailFn on_fail,
                                 const QObject* context, std::function<bool()> live = {}) {
    const bool bound = context != nullptr;
    const QPointer<const QObject> guard(context);
    // The closure checks the context on the interface thread, where the context is destroyed.
    auto deliver = [bound, guard, live = std::move(live)](Closure call) -> Closure {
        return [bound, guard, live, call = std::move(call)] {
            if (bound && (guard.isNull() || retired(guard.data())))
                return;
            if (live && !live())
                return;
            call();
        };
    };
    return [job = std::move(job), on_done = std::move(on_done), on_fail = std::move(on_fail),
            deliver]() mutable -> Closure {
        try {
            if constexpr (std::is_void_v<R>) {
                job();
                if (!on_done)
                    return {};
                return deliver([on_done] { on_done(); });
            } else {
                auto result = std::make_shared<R>(job());
                if (!on_done)
                    return {};
                // Handed over, not copied: a callback done with a large result can have it freed elsewhere.
                return deliver([on_done, result] { on_done(std::move(*result)); });
            }
        } catch (...) {
            JobError failure = current_failure();
            if (!on_fail)
                return {};
            return deliver([on_fail, failure] { on_fail(failure); });
        }
    };
}
}  // namespace detail

// Runs `job` on the pool and returns at once. Its result goes to on_done, or its error to on_fail, on
// the interface thread, each only while `context` lives and is not retired (a null context binds to nothing:
// the callbacks always run). No dispatcher: the job is not run.
template <class Job, class R = std::invoke_result_t<Job&>>
void run_async(Job job, typename DoneFn<R>::type on_done, FailFn on_fail, const QObject* context) {
    detail::submit(detail::task_of<Job, R>(std::move(job), std::move(on_done), std::move(on_fail), context));
}

}  // namespace parlune::ui::workers
