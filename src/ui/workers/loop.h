#pragma once
// What the two background loops share: the wake-up event and the bounds of their intervals.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace parlune::ui::workers {

// Seconds between two turns of a loop are kept within [0.5 s, one day]: a hand-edited 0 or -5 would
// spin, 1e300 would overflow the milliseconds. A value that is not a number takes `fallback`.
inline constexpr double MIN_INTERVAL_SECONDS = 0.5;
inline constexpr double MAX_INTERVAL_SECONDS = 86400.0;
std::chrono::milliseconds clamp_interval(double seconds, double fallback);

// A flag several threads share: set, clear, and a timed wait that returns as soon as the flag is set
// (at once when it already is) or when the time runs out, without clearing it.
class WakeEvent {
public:
    void set();
    void clear();
    bool is_set() const;
    // True when the flag is set on return.
    bool wait(std::chrono::milliseconds timeout);

private:
    mutable std::mutex mutex_;
    std::condition_variable cond_;
    bool flag_ = false;
};

}  // namespace parlune::ui::workers
