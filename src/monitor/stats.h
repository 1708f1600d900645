#pragma once
// Dashboard statistics of the local top-up history for a period of whole days ending today.
#include "monitor/stats_records.h"
#include "storage/history.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <array>
#include <optional>
#include <utility>

namespace parlune::monitor {

// Every figure of the dashboard for one period.
struct DashboardStats {
    int days = 0;
    QDate first_day;  // today - (days - 1)
    Counts today;
    Counts yesterday;                         // also when yesterday lies outside the period
    Counts window;                            // top-ups started from first_day to today
    QList<std::pair<QDate, Counts>> per_day;  // every day of the period, ascending
    std::array<qint64, 24> hours{};           // period top-ups by start hour
    CountsMap by_operator;                    // "?" for no operator
    CountsMap by_method;                      // a transfer's method ("normal" without), else the kind
    CountsMap by_modem;
    QList<std::pair<QString, qint64>> failure_reasons;  // at most 6, most frequent first
    QList<double> durations;                            // seconds, in the order of the rows
    QList<storage::SessionRow> recent;                  // 8 newest top-ups of the whole history
    QList<storage::SessionRow> reviews;                 // at most 50 newest "review" top-ups
    qint64 pending_sms = 0;                             // "pending_sms" top-ups of the whole history

    std::optional<double> median_seconds() const { return median_of(durations); }
    std::optional<double> average_seconds() const { return average_of(durations); }
    std::optional<double> p90_seconds() const { return p90_of(durations); }
};

// Builds the statistics of the `days` days ending on the date of `now` (local now when none).
// A row whose start cannot be read, or that lies after today (the clock was set back), counts in no
// period figure. Database errors reach the caller.
DashboardStats compute(storage::HistoryStore& history, int days = 14,
                       const std::optional<QDateTime>& now = std::nullopt);

}  // namespace parlune::monitor
