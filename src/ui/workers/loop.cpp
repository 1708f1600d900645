/*
 * Turns seconds into bounded milliseconds and lets threads wait on a mutex-guarded flag that stays
 * set until cleared.
 */
#include "ui/workers/loop.h"

#include <algorithm>
#include <cmath>

namespace parlune::ui::workers {

std::chrono::milliseconds clamp_interval(double seconds, double fallback) {
    if (std::isnan(seconds))
        seconds = fallback;
    // The fallback may be NaN too, and clamping would let it through to llround.
    if (std::isnan(seconds))
        seconds = MIN_INTERVAL_SECONDS;
    seconds = std::clamp(seconds, MIN_INTERVAL_SECONDS, MAX_INTERVAL_SECONDS);
    return std::chrono::milliseconds(static_cast<long long>(std::llround(seconds * 1000.0)));
}

void WakeEvent::set() {
    {
        std::lock_guard lock(mutex_);
        flag_ = true;
    }
    cond_.notify_all();
}

void WakeEvent::clear() {
    std::lock_guard lock(mutex_);
    flag_ = false;
}

bool WakeEvent::is_set() const {
    std::lock_guard lock(mutex_);
    return flag_;
}

bool WakeEvent::wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // The predicate ignores spurious wake-ups and catches a set() made before the wait.
    return cond_.wait_for(lock, timeout, [this] { return flag_; });
}

}  // namespace parlune::ui::workers
