/*
 * Sorts outcome texts into tallies, reads stored time stamps and reduces lists of durations to
 * single figures. Both stamp readers share one path: _parse wraps what _parse_parts returns, so
 * they accept and refuse the same texts. A rate, median, mean or percentile without data comes
 * back empty, not as zero.
 */
#include "monitor/stats_records.h"

#include "base/numbers.h"
#include "base/text.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace parlune::monitor {

namespace {
const QString kSuccess = QStringLiteral("success");
const QString kFailed = QStringLiteral("failed");
const QString kReview = QStringLiteral("review");
}  // namespace

std::optional<double> success_rate(qint64 success, qint64 failed) {
    const qint64 sum = success + failed;
    // Reviews and pending top-ups stay out of the sum, so a set of only those has no rate. 2
    // successes and 1 failure give 66.7.
    if (sum == 0)
        return std::nullopt;
    return base::round_half_even(100.0 * static_cast<double>(success) / static_cast<double>(sum), 1);
}

void Counts::add(const QString& outcome, std::optional<qint64> amount) {
    // The match is case-sensitive: "Success" would land in pending. result_of and the free add in
    // stats.cpp apply the same mapping, so change them together.
    if (outcome == kSuccess) {
        ++success;
        if (amount)
            amount_da += *amount;
    } else if (outcome == kFailed) {
        ++failed;
    } else if (outcome == kReview) {
        ++review;
    } else {
        ++pending;
    }
}

// The pointer leads into the map's own storage and lasts only while the map is unchanged.
const Counts* find_counts(const CountsMap& map, const QString& key) {
    for (const auto& [k, v] : map)
        if (k == key)
            return &v;
    return nullptr;
}

std::optional<StampParts> _parse_parts(const QString& t) {
    if (t.isEmpty())
        return std::nullopt;
    int v[6];
    // The common exact form "yyyy-MM-dd HH:mm:ss" in ASCII digits is read without a regular expression.
    bool fast =
        t.size() == 19 && t[4] == u'-' && t[7] == u'-' && t[10] == u' ' && t[13] == u':' && t[16] == u':';
    if (fast) {
        static constexpr int from[6] = {0, 5, 8, 11, 14, 17};
        static constexpr int len[6] = {4, 2, 2, 2, 2, 2};
        for (int k = 0; k < 6 && fast; ++k) {
            v[k] = 0;
            for (int i = from[k]; i < from[k] + len[k]; ++i) {
                const char16_t c = t[i].unicode();
                if (c < u'0' || c > u'9') {
                    // Not yet a refusal: the pattern below rereads the whole text, since its \d
                    // also takes digits of other scripts.
                    fast = false;
                    break;
                }
                v[k] = v[k] * 10 + (c - u'0');
            }
        }
    }
    if (!fast) {
        static const QRegularExpression re(
            QRegularExpression::anchoredPattern(
                QStringLiteral("(\\d{4})-(\\d{1,2})-(\\d{1,2})\\s+(\\d{1,2}):(\\d{1,2}):(\\d{1,2})")),
            QRegularExpression::UseUnicodePropertiesOption);
        const auto m = re.match(t);
        if (!m.hasMatch())
            return std::nullopt;
        for (int i = 0; i < 6; ++i) {
            const auto d = base::parse_digits(m.capturedView(i + 1));
            if (!d)
                return std::nullopt;
            v[i] = static_cast<int>(*d);
        }
    }
    // StampReader in stats.cpp repeats these limits on raw bytes; keep both alike. Month and day
    // are left to QDate.
    if (v[0] < 1 || v[3] > 23 || v[4] > 59 || v[5] > 59)
        return std::nullopt;
    const QDate date(v[0], v[1], v[2]);
    if (!date.isValid())
        return std::nullopt;
    // "01:02:03" gives 3600 + 120 + 3 = 3723. The maximum, 86399, keeps Fold's division by 3600
    // within its 24 hours.
    return StampParts{date, v[3] * 3600 + v[4] * 60 + v[5]};
}

std::optional<QDateTime> _parse(const std::optional<QString>& ts) {
    if (!ts)
        return std::nullopt;
    const auto p = _parse_parts(*ts);
    if (!p)
        return std::nullopt;
    return QDateTime(p->date, QTime(0, 0).addSecs(p->seconds), Qt::UTC);
}

std::optional<double> median_of(QList<double> values) {
    if (values.isEmpty())
        return std::nullopt;
    // Sorts the by-value copy, so the caller's list keeps its order.
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    const double m = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
    return base::round_half_even(m, 1);
}

std::optional<double> average_of(const QList<double>& values) {
    if (values.isEmpty())
        return std::nullopt;
    double sum = 0.0;
    for (double d : values)
        sum += d;
    return base::round_half_even(sum / static_cast<double>(values.size()), 1);
}

std::optional<double> p90_of(QList<double> values) {
    if (values.isEmpty())
        return std::nullopt;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    // Ten values pick index 9, the largest; twenty pick 18, the second largest.
    const auto idx = std::min<qsizetype>(n - 1, static_cast<qsizetype>(static_cast<double>(n) * 0.9));
    return base::round_half_even(values[idx], 1);
}

}  // namespace parlune::monitor
