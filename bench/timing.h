#pragma once
// Timing helpers shared by the benchmark programs.
#include <QElapsedTimer>
#include <QList>

#include <algorithm>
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

}  // namespace parlune::bench
