/*
 * Reads local time through a replaceable clock guarded by one mutex, and converts date-times to
 * 19-character stamps and back. Parsed stamps and naive() values hold civil fields marked as UTC,
 * so subtracting them counts plain seconds.
 */
#include "base/clock.h"

#include <mutex>

namespace parlune::base {

namespace {
std::mutex g_clock_mutex;
WallClock g_clock;
}  // namespace

// The lock stays held while the installed clock runs, so that clock must not call now_local() or
// set_wall_clock(): the mutex is not recursive.
QDateTime now_local() {
    {
        std::lock_guard lock(g_clock_mutex);
        if (g_clock)
            return g_clock();
    }
    return QDateTime::currentDateTime();
}

void set_wall_clock(WallClock clock) {
    std::lock_guard lock(g_clock_mutex);
    g_clock = std::move(clock);
}

QString stamp(const QDateTime& t) {
    return t.toString(QString::fromLatin1(kStampFormat));
}

QString now_stamp() {
    return stamp(now_local());
}

std::optional<QDateTime> parse_stamp(const QString& text) {
    // Read the fields directly: a local wall-clock time inside a daylight-saving gap is still a stamp.
    if (text.size() != 19 || text[10] != u' ')
        return std::nullopt;
    const QDate d = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime tm = QTime::fromString(text.mid(11), QStringLiteral("HH:mm:ss"));
    if (!d.isValid() || !tm.isValid())
        return std::nullopt;
    return QDateTime(d, tm, Qt::UTC);
}

QDateTime naive(const QDateTime& t) {
    return QDateTime(t.date(), t.time(), Qt::UTC);
}

// From 23:59:50 to 00:00:10 on the next day gives 20; swapped, -20.
std::optional<qint64> stamp_diff_seconds(const QString& from, const QString& to) {
    const auto a = parse_stamp(from);
    const auto b = parse_stamp(to);
    if (!a || !b)
        return std::nullopt;
    return a->secsTo(*b);
}

}  // namespace parlune::base
