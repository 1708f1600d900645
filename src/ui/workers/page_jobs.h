#pragma once
// The pool jobs of one page, in a scope of their own. A job's result reaches the page only while the page
// lives and has not shut down; a job run for a request (run_latest) lands only while that request is still
// the page's latest, so a late answer never shows what the user no longer asked. shutdown() drops every
// result from then on and waits for the page's jobs: the stores a page's jobs use outlive them because the
// page goes first, not because its window waits for every job.
//
//   jobs_.run_latest([store] { return store->list(q); }, [this](Rows r) { show(r); }, on_fail);
#include "ui/workers/pool.h"
#include "ui/workers/requests.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace parlune::ui::workers {

class PageJobs {
public:
    // Results go to callbacks bound to `page`, which owns this scope.
    explicit PageJobs(const QObject* page);
    // shutdown().
    ~PageJobs();
    PageJobs(const PageJobs&) = delete;
    PageJobs& operator=(const PageJobs&) = delete;

    // A new request of the page: the earlier ones are out of date from now on.
    quint64 ask() { return requests_.ask(); }
    quint64 latest() const { return requests_.latest(); }
    bool current(quint64 request) const { return requests_.current(request); }

    // Every result of these lands (each check of a batch, an export).
    template <class Job, class R = std::invoke_result_t<Job&>>
    void run(Job job, typename DoneFn<R>::type on_done, FailFn on_fail) {
        start<Job, R>(std::move(job), std::move(on_done), std::move(on_fail), 0);
    }
    // A new request: its result lands only while no later one was asked.
    template <class Job, class R = std::invoke_result_t<Job&>>
    quint64 run_latest(Job job, typename DoneFn<R>::type on_done, FailFn on_fail) {
        const quint64 request = ask();
        start<Job, R>(std::move(job), std::move(on_done), std::move(on_fail), request);
        return request;
    }

    // Drops the results still to come, then waits for the page's jobs, queued or running, to end (logged
    // past a bound, then without one: none may outlive what it uses). A job asked for runs: an end of a
    // dialogue must still free its modem. From then on the page starts no job. Interface thread.
    void shutdown();
    bool closed() const { return closed_; }
    // Jobs of the page queued or running now. Any thread.
    int pending() const;

private:
    // Shared with the pool threads: counts the jobs queued or running.
    struct Gate {
        mutable std::mutex mutex;
        std::condition_variable idle;
        int pending = 0;
        void enter();
        void leave();
    };
    struct Ticket {
        explicit Ticket(std::shared_ptr<Gate> g) : gate(std::move(g)) { gate->enter(); }
        ~Ticket() { gate->leave(); }
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;
        std::shared_ptr<Gate> gate;
    };

    template <class Job, class R>
    void start(Job job, typename DoneFn<R>::type on_done, FailFn on_fail, quint64 request) {
        if (closed_)
            return;
        const auto live = [this, request] {
            return !closed_ && (request == 0 || requests_.current(request));
        };
        std::function<Closure()> task =
            detail::task_of<Job, R>(std::move(job), std::move(on_done), std::move(on_fail), page_, live);
        // Counted until the pool lets go of the job: run, or dropped unrun (no dispatcher, a cleared queue).
        auto ticket = std::make_shared<Ticket>(gate_);
        detail::submit([ticket, task = std::move(task)]() -> Closure { return task(); });
    }

    const QObject* page_;
    std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
    Requests requests_;
    bool closed_ = false;
};

}  // namespace parlune::ui::workers
