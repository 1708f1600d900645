#include "monitor/stats.h"

#include "base/clock.h"
#include "vantro/outcome.h"

#include <QHash>
#include <algorithm>

namespace parlune::monitor {

namespace {

// A CountsMap filled in first-met order, with an index for the look-ups.
class Tally {
public:
    Counts& at(const QString& key) {
        const auto it = index_.constFind(key);
        if (it != index_.constEnd()) return map_[*it].second;
        index_.insert(key, map_.size());
        map_.append({key, Counts{}});
        return map_.last().second;
    }
    CountsMap take() { return std::move(map_); }

private:
    CountsMap map_;
    QHash<QString, qsizetype> index_;
};

}  // namespace

DashboardStats compute(storage::HistoryStore& history, int days, const std::optional<QDateTime>& now) {
    const QDate today = (now ? *now : base::now_local()).date();
    DashboardStats st;
    st.days = days;
    st.first_day = today.addDays(-(qint64(days) - 1));
    const QDate yesterday = today.addDays(-1);
    const QDate bound = std::min(st.first_day, yesterday);

    const storage::Rows rows =
        history.recharge_rows(bound.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00"));

    // Days of the period by their offset from first_day.
    for (int i = 0; i < days; ++i) st.per_day.append({st.first_day.addDays(i), Counts{}});

    Tally by_operator, by_method, by_modem;
    QList<std::pair<QString, qint64>> reasons;
    QHash<QString, qsizetype> reason_index;
    const QString transfer = QStringLiteral("transfer");
    const QString unknown = QStringLiteral("?");

    for (const auto& row : rows) {
        const auto start = _parse(row.text(QStringLiteral("started_at")));
        if (!start) continue;
        const QDate day = start->date();
        const QString outcome = row.text(QStringLiteral("outcome")).value_or(QString());
        const auto amount = row.integer(QStringLiteral("amount_da"));

        if (day == today)
            st.today.add(outcome, amount);
        else if (day == yesterday)
            st.yesterday.add(outcome, amount);
        // Rows after today (clock set back) have no day in the period and count in none of its figures.
        if (day < st.first_day || day > today) continue;

        st.window.add(outcome, amount);
        st.per_day[st.first_day.daysTo(day)].second.add(outcome, amount);
        ++st.hours[start->time().hour()];

        const QString op = row.text(QStringLiteral("op")).value_or(QString());
        by_operator.at(op.isEmpty() ? unknown : op).add(outcome, amount);
        const QString kind = row.text(QStringLiteral("kind")).value_or(QString());
        QString type = kind;
        if (kind == transfer) {
            type = row.text(QStringLiteral("method")).value_or(QString());
            if (type.isEmpty()) type = QStringLiteral("normal");
        }
        by_method.at(type).add(outcome, amount);
        by_modem.at(row.text(QStringLiteral("modem_id")).value_or(QString())).add(outcome, amount);

        if (outcome == vantro::OUTCOME_FAILED || outcome == vantro::OUTCOME_REVIEW) {
            QString reason = row.text(QStringLiteral("outcome_reason")).value_or(QString());
            if (reason.isEmpty()) reason = unknown;
            const auto it = reason_index.constFind(reason);
            if (it != reason_index.constEnd()) {
                ++reasons[*it].second;
            } else {
                reason_index.insert(reason, reasons.size());
                reasons.append({reason, 1});
            }
        }

        const auto end = _parse(row.text(QStringLiteral("ended_at")));
        if (end && *end >= *start) st.durations.append(double(start->secsTo(*end)));
    }

    st.recent = history.list_sessions(std::nullopt, 8, storage::SessionFilter{std::nullopt, true});
    st.reviews = history.list_sessions(std::nullopt, 50, storage::SessionFilter{vantro::OUTCOME_REVIEW, false});
    st.pending_sms = history.count_outcome(vantro::OUTCOME_PENDING_SMS);

    st.by_operator = by_operator.take();
    st.by_method = by_method.take();
    st.by_modem = by_modem.take();
    std::stable_sort(reasons.begin(), reasons.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    if (reasons.size() > 6) reasons.resize(6);
    st.failure_reasons = std::move(reasons);
    return st;
}

}  // namespace parlune::monitor
