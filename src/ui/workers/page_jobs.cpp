/*
 * Counts a page's jobs in a gate shared with the pool threads, and holds shutdown() until that
 * count is back to zero.
 */
#include "ui/workers/page_jobs.h"

#include "base/log.h"

#include <chrono>

namespace parlune::ui::workers {

namespace {

const base::Logger& log() {
    static const base::Logger logger(QStringLiteral("parlune.ui.workers"));
    return logger;
}

// A job is bounded by the modems' request time-outs; past this the wait is logged and goes on.
constexpr std::chrono::seconds kWaitBound{10};

}  // namespace

void PageJobs::Gate::enter() {
    std::lock_guard lock(mutex);
    ++pending;
}

void PageJobs::Gate::leave() {
    std::lock_guard lock(mutex);
    --pending;
    idle.notify_all();
}

PageJobs::PageJobs(const QObject* page) : page_(page) {}

PageJobs::~PageJobs() {
    shutdown();
}

void PageJobs::shutdown() {
    // Comes before the wait: start() then refuses new jobs, so the count can only fall.
    closed_ = true;
    std::unique_lock lock(gate_->mutex);
    const auto done = [this] { return gate_->pending == 0; };
    // Waiting releases the mutex, which leave() needs to lower the count; with no job pending it
    // returns at once.
    if (gate_->idle.wait_for(lock, kWaitBound, done))
        return;
    log().warning(QStringLiteral("Travaux de la page toujours actifs apres %1 s, attente de leur fin")
                      .arg(kWaitBound.count()));
    gate_->idle.wait(lock, done);
}

int PageJobs::pending() const {
    std::lock_guard lock(gate_->mutex);
    return gate_->pending;
}

}  // namespace parlune::ui::workers
