#pragma once
// Local time stamps "yyyy-MM-dd HH:mm:ss" and an injectable wall clock.
// Differences between stamps are naive wall-clock differences: no daylight-saving shift is counted.
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

namespace parlune::base {

using WallClock = std::function<QDateTime()>;

// Local time now, from the installed clock (the system clock unless a test installed another).
QDateTime now_local();

// Installs a clock for tests; an empty function restores the system clock.
void set_wall_clock(WallClock clock);

// RAII: a fixed or scripted clock for the length of a test.
class ScopedWallClock {
public:
    explicit ScopedWallClock(WallClock clock) { set_wall_clock(std::move(clock)); }
    ~ScopedWallClock() { set_wall_clock({}); }
    ScopedWallClock(const ScopedWallClock&) = delete;
    ScopedWallClock& operator=(const ScopedWallClock&) = delete;
};

inline constexpr const char* kStampFormat = "yyyy-MM-dd HH:mm:ss";

// "yyyy-MM-dd HH:mm:ss" of the civil fields of `t`.
QString stamp(const QDateTime& t);

// Stamp of now_local().
QString now_stamp();

// The civil fields of a stamp as a naive date-time (held as UTC so that arithmetic is plain);
// none for anything that is not exactly "yyyy-MM-dd HH:mm:ss".
std::optional<QDateTime> parse_stamp(const QString& text);

// The civil fields of a local date-time as a naive date-time (UTC-held), for plain arithmetic.
QDateTime naive(const QDateTime& t);

// `to` minus `from` in seconds on their civil fields; none when either does not parse.
std::optional<qint64> stamp_diff_seconds(const QString& from, const QString& to);

}  // namespace parlune::base
