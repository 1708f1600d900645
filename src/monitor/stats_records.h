#pragma once
// Statistics records of the top-up history: tallies per outcome, the one success-rate rule, and the
// lenient reader of the history's time stamps.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <utility>

namespace parlune::monitor {

// 100 × success / (success + failed), one decimal, halves to even; none when both are 0.
std::optional<double> success_rate(qint64 success, qint64 failed);

// Outcomes and credited amount of a set of top-ups.
struct Counts {
    qint64 success = 0;
    qint64 failed = 0;
    qint64 review = 0;
    qint64 pending = 0;    // any other outcome text, in practice "pending_sms"
    qint64 amount_da = 0;  // successes only

    void add(const QString& outcome, std::optional<qint64> amount);
    qint64 total() const { return success + failed + review + pending; }
    std::optional<double> rate() const { return success_rate(success, failed); }

    bool operator==(const Counts&) const = default;
};

// Text-keyed tallies in the order their keys were first met.
using CountsMap = QList<std::pair<QString, Counts>>;

// The entry of `key`, or null.
const Counts* find_counts(const CountsMap& map, const QString& key);

// A history stamp as a naive date-time (held as UTC), or none. Leading zeros are optional and the
// blank may be any run of white space; anything else (extra text, impossible dates) gives none.
std::optional<QDateTime> _parse(const std::optional<QString>& ts);

// The same reading as a date and the seconds since its midnight, for tallies over many rows.
struct StampParts {
    QDate date;
    int seconds = 0;
};
std::optional<StampParts> _parse_parts(const QString& ts);

// Median, mean and 90th percentile (index min(n-1, trunc(n*0.9)) of the sorted list), one decimal.
std::optional<double> median_of(QList<double> values);
std::optional<double> average_of(const QList<double>& values);
std::optional<double> p90_of(QList<double> values);

}  // namespace parlune::monitor
