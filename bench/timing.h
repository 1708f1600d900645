#pragma once
// Timing helpers shared by the benchmark programs.
//
// Goals: a benchmark compares the program with its anchor side by side, in alternating rounds, by CPU
// time (stable on a loaded machine, unlike wall time), and prints one line per goal:
//
//   goal: <what>: <figure> (goal <limit>) met        (or "missed")
//
// scripts/bench-goals runs the benchmarks with "--goals" and collects exactly these lines.
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#endif

namespace parlune::bench {

inline double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0.0 : v[v.size() / 2];
}

inline double minimum(const QList<double>& v) {
    return v.isEmpty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

// Wall-clock milliseconds of one call.
inline double time_ms(const std::function<void()>& fn) {
    QElapsedTimer t;
    t.start();
    fn();
    return double(t.nsecsElapsed()) / 1e6;
}

// CPU milliseconds used so far by the calling thread.
inline double thread_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// CPU milliseconds of the calling thread for one call.
inline double cpu_ms(const std::function<void()>& fn) {
    const double start = thread_cpu_ms();
    fn();
    return thread_cpu_ms() - start;
}

// CPU milliseconds used so far by the whole process (every thread).
inline double process_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// CPU milliseconds of the whole process for one call: for work the call hands to other threads.
inline double process_cpu_ms(const std::function<void()>& fn) {
    const double start = process_cpu_ms();
    fn();
    return process_cpu_ms() - start;
}

// CPU milliseconds of one call per repetition: `repeat` calls timed together, so that a call far
// shorter than the clock's own cost still reads right.
inline double cpu_ms_each(int repeat, const std::function<void()>& fn) {
    const double start = thread_cpu_ms();
    for (int i = 0; i < repeat; ++i)
        fn();
    return (thread_cpu_ms() - start) / repeat;
}

// CPU milliseconds (user and system) of every child process waited for so far; negative where the
// system does not tell.
inline double children_cpu_ms() {
#ifdef Q_OS_LINUX
    rusage ru{};
    getrusage(RUSAGE_CHILDREN, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 +
           double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
#else
    return -1.0;
#endif
}

// One field of /proc/self/status in MB ("VmRSS", "VmHWM"); negative where there is none.
inline double status_mb(const char* field) {
#ifdef Q_OS_LINUX
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1.0;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
#else
    (void)field;
#endif
    return -1.0;
}

// Sets the peak resident size back to the present one, so that VmHWM then tells the peak of what
// follows. False where the system cannot.
inline bool reset_peak_memory() {
#ifdef Q_OS_LINUX
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
#else
    return false;
#endif
}

// The program's and the anchor's samples, taken in turns.
struct Pair {
    QList<double> program;
    QList<double> anchor;

    double ratio_min() const { return minimum(anchor) > 0 ? minimum(program) / minimum(anchor) : 0.0; }
    double ratio_median() const { return median(anchor) > 0 ? median(program) / median(anchor) : 0.0; }
};

// `rounds` rounds of program then anchor; each function returns its own measure (CPU ms).
inline Pair alternate(int rounds, const std::function<double()>& program,
                      const std::function<double()>& anchor) {
    Pair p;
    for (int i = 0; i < rounds; ++i) {
        p.program << program();
        p.anchor << anchor();
    }
    return p;
}

// Prints the goal line of a ratio: "goal: <what>: 1.23x min, 1.30x median (goal <= 2x) met". The verdict
// is the ratio of the two minimums, the rounds least disturbed by the rest of the machine, and with
// Judged::min_and_median the ratio of the medians as well; the median ratio is shown beside it. Returns
// whether it was met.
enum class Judged { min, min_and_median };
inline bool goal_ratio(const char* what, const Pair& p, double limit, Judged judged = Judged::min) {
    const bool met = p.ratio_min() <= limit && (judged == Judged::min || p.ratio_median() <= limit);
    std::printf("goal: %s: %.2fx min, %.2fx median (goal <= %gx) %s\n", what, p.ratio_min(), p.ratio_median(),
                limit, met ? "met" : "missed");
    std::fflush(stdout);
    return met;
}

// Prints the goal line of a plain figure that must stay at or under `limit`.
inline bool goal_at_most(const char* what, double figure, double limit, const char* unit) {
    const bool met = figure <= limit;
    std::printf("goal: %s: %.1f %s (goal <= %g %s) %s\n", what, figure, unit, limit, unit,
                met ? "met" : "missed");
    std::fflush(stdout);
    return met;
}

// True when the program was started with "--goals": only the goal measures, quickly.
inline bool goals_only(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]) == "--goals")
            return true;
    return false;
}

}  // namespace parlune::bench
