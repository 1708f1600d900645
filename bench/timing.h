#pragma once
// Timing helpers shared by the benchmark programs.
#include <QElapsedTimer>
#include <QList>

#include <algorithm>
#include <ctime>
#include <functional>

namespace parlune::bench {

inline double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0.0 : v[v.size() / 2];
}

// Wall-clock milliseconds of one call.
inline double time_ms(const std::function<void()>& fn) {
    QElapsedTimer t;
    t.start();
    fn();
    return double(t.nsecsElapsed()) / 1e6;
}

// CPU milliseconds of the calling thread for one call: what another process on a shared machine does
// not count.
inline double cpu_ms(const std::function<void()>& fn) {
    timespec a{};
    timespec b{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
    fn();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
    return double(b.tv_sec - a.tv_sec) * 1e3 + double(b.tv_nsec - a.tv_nsec) / 1e6;
}

}  // namespace parlune::bench
