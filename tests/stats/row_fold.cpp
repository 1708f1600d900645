/*
 * Folds recharge rows into a DashboardStats in one pass, giving the tests figures to hold against
 * those of compute. A row's start stamp decides its day: today and yesterday are tallied first,
 * then rows inside the period feed the window, day, hour, operator, type, modem, reason and
 * duration figures. Tally and the reason list keep first-met order through a hash of positions, so
 * the order of the rows decides the order of the maps and of equal reasons. The recent, review and
 * pending figures come from separate queries that are given no period.
 */
#include "row_fold.h"

#include "vantro/outcome.h"

#include <QHash>
#include <algorithm>

namespace parlune::monitor::reference {

namespace {

// A CountsMap filled in first-met order, with an index for the look-ups.
class Tally {
public:
    // The reference points into map_, so a later call that appends a key may leave it dangling;
    // callers add to it in the same expression.
    Counts& at(const QString& key) {
        const auto it = index_.constFind(key);
        if (it != index_.constEnd())
            return map_[*it].second;
        index_.insert(key, map_.size());
        map_.append({key, Counts{}});
        return map_.last().second;
    }
    // Leaves index_ holding positions in a moved-out list, so call it once, after the last at().
    CountsMap take() { return std::move(map_); }

private:
    CountsMap map_;
    QHash<QString, qsizetype> index_;
};

}  // namespace

DashboardStats compute_from_rows(storage::HistoryStore& history, int days, const QDateTime& now) {
    const QDate today = now.date();
    DashboardStats st;
    st.days = days;
    st.first_day = today.addDays(-(qint64(days) - 1));
    const QDate yesterday = today.addDays(-1);
    // Yesterday has its own figure even when the period is shorter: for days = 1 on 2024-03-15
    // first_day is the 15th, yet rows are asked for from the 14th.
    const QDate bound = std::min(st.first_day, yesterday);

    const storage::Rows rows =
        history.recharge_rows(bound.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00"));

    for (int i = 0; i < days; ++i)
        st.per_day.append({st.first_day.addDays(i), Counts{}});

    Tally by_operator, by_method, by_modem;
    QList<std::pair<QString, qint64>> reasons;
    QHash<QString, qsizetype> reason_index;
    const QString transfer = QStringLiteral("transfer");
    const QString unknown = QStringLiteral("?");

    int c_started = -1, c_ended = -1, c_outcome = -1, c_amount = -1, c_op = -1, c_kind = -1, c_method = -1,
        c_modem = -1, c_reason = -1;
    if (!rows.isEmpty()) {
        const auto& r = rows.first();
        c_started = r.index_of(QStringLiteral("started_at"));
        c_ended = r.index_of(QStringLiteral("ended_at"));
        c_outcome = r.index_of(QStringLiteral("outcome"));
        c_amount = r.index_of(QStringLiteral("amount_da"));
        c_op = r.index_of(QStringLiteral("op"));
        c_kind = r.index_of(QStringLiteral("kind"));
        c_method = r.index_of(QStringLiteral("method"));
        c_modem = r.index_of(QStringLiteral("modem_id"));
        c_reason = r.index_of(QStringLiteral("outcome_reason"));
    }
    const auto text = [](const storage::Row& r, int c) { return r.at(c).text().value_or(QString()); };

    for (const auto& row : rows) {
        const auto start = _parse_parts(text(row, c_started));
        if (!start)
            continue;
        const QDate day = start->date;
        const QString outcome = text(row, c_outcome);
        const auto amount = row.at(c_amount).integer();

        if (day == today)
            st.today.add(outcome, amount);
        else if (day == yesterday)
            st.yesterday.add(outcome, amount);
        // Stops yesterday's rows when days is 0 or 1, and rows dated after today. What passes has
        // a daysTo between 0 and days - 1, a valid index into per_day.
        if (day < st.first_day || day > today)
            continue;

        st.window.add(outcome, amount);
        st.per_day[st.first_day.daysTo(day)].second.add(outcome, amount);
        ++st.hours[start->seconds / 3600];

        const QString op = text(row, c_op);
        by_operator.at(op.isEmpty() ? unknown : op).add(outcome, amount);
        const QString kind = text(row, c_kind);
        // Only transfers are split by method; other kinds keep their own name, so a kind "invoice"
        // shares its key with a transfer whose method is "invoice".
        QString type = kind;
        if (kind == transfer) {
            type = text(row, c_method);
            if (type.isEmpty())
                type = QStringLiteral("normal");
        }
        by_method.at(type).add(outcome, amount);
        by_modem.at(text(row, c_modem)).add(outcome, amount);

        if (outcome == vantro::OUTCOME_FAILED || outcome == vantro::OUTCOME_REVIEW) {
            QString reason = text(row, c_reason);
            if (reason.isEmpty())
                reason = unknown;
            const auto it = reason_index.constFind(reason);
            if (it != reason_index.constEnd()) {
                ++reasons[*it].second;
            } else {
                reason_index.insert(reason, reasons.size());
                reasons.append({reason, 1});
            }
        }

        if (const auto ended = row.at(c_ended).text()) {
            if (const auto end = _parse_parts(*ended)) {
                // Days are counted apart so that a session may cross midnight: 23:59:50 to
                // 00:00:20 gives 86400 + 20 - 86390 = 30.
                const qint64 secs = start->date.daysTo(end->date) * 86400 + end->seconds - start->seconds;
                if (secs >= 0)
                    st.durations.append(double(secs));
            }
        }
    }

    st.recent = history.list_sessions(std::nullopt, 8, storage::SessionFilter{std::nullopt, true});
    st.reviews =
        history.list_sessions(std::nullopt, 50, storage::SessionFilter{vantro::Status::Review, false});
    st.pending_sms = history.count_outcome(vantro::OUTCOME_PENDING_SMS);

    st.by_operator = by_operator.take();
    st.by_method = by_method.take();
    st.by_modem = by_modem.take();
    // Sorting before the cut lets a late but frequent reason into the six; stability keeps equal
    // counts in first-met order.
    std::stable_sort(reasons.begin(), reasons.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    if (reasons.size() > 6)
        reasons.resize(6);
    st.failure_reasons = std::move(reasons);
    return st;
}

}  // namespace parlune::monitor::reference
