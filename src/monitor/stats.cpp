#include "monitor/stats.h"

#include "base/clock.h"
#include "vantro/outcome.h"

#include <QHash>
#include <algorithm>
#include <cstring>

namespace parlune::monitor {

namespace {

using storage::Cells;
using storage::HistoryStore;

// CountsMap-like tallies filled in first-met order, with an index for the look-ups.
template <class V>
class Tally {
public:
    qsizetype index(const QString& key) {
        const auto it = index_.constFind(key);
        if (it != index_.constEnd())
            return *it;
        index_.insert(key, map_.size());
        map_.append({key, V{}});
        return map_.size() - 1;
    }
    V& operator[](qsizetype i) { return map_[i].second; }
    QList<std::pair<QString, V>> take() { return std::move(map_); }

private:
    QList<std::pair<QString, V>> map_;
    QHash<QString, qsizetype> index_;
};

bool same(QByteArrayView a, QByteArrayView b) {
    return a.size() == b.size() && (a.isEmpty() || std::memcmp(a.data(), b.data(), size_t(a.size())) == 0);
}

// The tally entry of a column's text as stored, so that a text met before is neither decoded nor
// hashed as a QString again. Keys are the stored bytes: two byte strings that read as one text (invalid
// UTF-8) simply share the entry found through the text.
class EntryCache {
public:
    qsizetype find(QByteArrayView bytes) {
        if (last_ >= 0 && same(small_[last_].first, bytes))
            return small_[last_].second;
        for (qsizetype k = 0; k < small_.size(); ++k) {
            if (same(small_[k].first, bytes)) {
                last_ = k;
                return small_[k].second;
            }
        }
        if (many_.isEmpty())
            return -1;
        const auto it = many_.constFind(bytes.toByteArray());
        return it == many_.constEnd() ? -1 : *it;
    }
    void remember(QByteArrayView bytes, qsizetype i) {
        if (small_.size() < 16)
            small_.append({bytes.toByteArray(), i});
        else
            many_.insert(bytes.toByteArray(), i);
    }

private:
    QList<std::pair<QByteArray, qsizetype>> small_;
    QHash<QByteArray, qsizetype> many_;
    qsizetype last_ = -1;
};

bool is_text(int type) {
    return type == Cells::Text || type == Cells::Blob;
}

// The column's text as a Row would give it; the empty text for NULL.
QString text_of(const Cells& c, int i) {
    return c.value(i).text().value_or(QString());
}

// The entry of column `i`'s text, through `key_of` (the text to the tally key) on first meeting.
template <class V, class KeyOf>
qsizetype entry(const Cells& c, int i, Tally<V>& tally, EntryCache& cache, KeyOf key_of) {
    if (!is_text(c.type(i)))
        return tally.index(key_of(text_of(c, i)));
    const QByteArrayView b = c.utf8(i);
    qsizetype e = cache.find(b);
    if (e < 0) {
        e = tally.index(key_of(QString::fromUtf8(b.data(), b.size())));
        cache.remember(b, e);
    }
    return e;
}

enum class Result { Success, Failed, Review, Other };

// The outcome as Counts::add tells it apart: only these three texts, byte for byte.
Result result_of(const Cells& c, int i) {
    if (!is_text(c.type(i)))
        return Result::Other;
    const QByteArrayView b = c.utf8(i);
    if (same(b, "success"))
        return Result::Success;
    if (same(b, "failed"))
        return Result::Failed;
    if (same(b, "review"))
        return Result::Review;
    return Result::Other;
}

// Counts::add for an outcome already told apart.
void add(Counts& c, Result r, const std::optional<qint64>& amount) {
    switch (r) {
        case Result::Success:
            ++c.success;
            if (amount)
                c.amount_da += *amount;
            break;
        case Result::Failed:
            ++c.failed;
            break;
        case Result::Review:
            ++c.review;
            break;
        case Result::Other:
            ++c.pending;
            break;
    }
}

int two_digits(const char* p) {
    if (p[0] < '0' || p[0] > '9' || p[1] < '0' || p[1] > '9')
        return -1;
    return (p[0] - '0') * 10 + (p[1] - '0');
}

// Reads stamps as _parse_parts does, the exact stored form straight from its bytes. The rows come in
// start order, so the date of the row before is nearly always the date again.
class StampReader {
public:
    std::optional<StampParts> read(const Cells& c, int i) {
        const int type = c.type(i);
        if (type == Cells::Null)
            return std::nullopt;
        if (!is_text(type))
            return _parse_parts(text_of(c, i));
        const QByteArrayView b = c.utf8(i);
        const char* p = b.data();
        if (b.size() != 19 || p[4] != '-' || p[7] != '-' || p[10] != ' ' || p[13] != ':' || p[16] != ':')
            return _parse_parts(QString::fromUtf8(p, b.size()));
        const int century = two_digits(p), year = two_digits(p + 2), month = two_digits(p + 5),
                  day = two_digits(p + 8), hour = two_digits(p + 11), minute = two_digits(p + 14),
                  second = two_digits(p + 17);
        if ((century | year | month | day | hour | minute | second) < 0)
            return _parse_parts(QString::fromUtf8(p, b.size()));
        if (century * 100 + year < 1 || hour > 23 || minute > 59 || second > 59)
            return std::nullopt;
        if (!has_day_ || std::memcmp(day_, p, sizeof day_) != 0) {
            std::memcpy(day_, p, sizeof day_);
            has_day_ = true;
            date_ = QDate(century * 100 + year, month, day);
        }
        if (!date_.isValid())
            return std::nullopt;
        return StampParts{date_, hour * 3600 + minute * 60 + second};
    }

private:
    char day_[10] = {};
    bool has_day_ = false;
    QDate date_;
};

QString or_unknown(const QString& s) {
    return s.isEmpty() ? QStringLiteral("?") : s;
}

QString as_is(const QString& s) {
    return s;
}

QString or_normal(const QString& s) {
    return s.isEmpty() ? QStringLiteral("normal") : s;
}

// The period's figures, each row folded in as it is read; none is kept.
class Fold {
public:
    Fold(DashboardStats& st, QDate today) : st_(st), today_(today), yesterday_(today.addDays(-1)) {}

    void row(const Cells& c) {
        const auto start = starts_.read(c, HistoryStore::kStartedAt);
        if (!start)
            return;
        const QDate day = start->date;
        const Result outcome = result_of(c, HistoryStore::kOutcome);
        // Read before the period test, as a Row is: a text amount is an error wherever the row falls.
        const std::optional<qint64> amount = c.type(HistoryStore::kAmountDa) == Cells::Integer
                                                 ? std::optional<qint64>(c.integer(HistoryStore::kAmountDa))
                                                 : c.value(HistoryStore::kAmountDa).integer();

        if (day == today_)
            add(st_.today, outcome, amount);
        else if (day == yesterday_)
            add(st_.yesterday, outcome, amount);
        // Rows after today (clock set back) have no day in the period and count in none of its figures.
        if (day < st_.first_day || day > today_)
            return;

        add(st_.window, outcome, amount);
        add(st_.per_day[st_.first_day.daysTo(day)].second, outcome, amount);
        ++st_.hours[start->seconds / 3600];
        breakdowns(c, outcome, amount);
        if (const auto end = ends_.read(c, HistoryStore::kEndedAt)) {
            const qint64 secs = start->date.daysTo(end->date) * 86400 + end->seconds - start->seconds;
            if (secs >= 0)
                st_.durations.append(double(secs));
        }
    }

    // Hands the breakdowns to the figures, the reasons sorted and cut to the six most frequent.
    void finish() {
        st_.by_operator = by_operator_.take();
        st_.by_method = by_method_.take();
        st_.by_modem = by_modem_.take();
        QList<std::pair<QString, qint64>> top = reasons_.take();
        std::stable_sort(top.begin(), top.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        if (top.size() > 6)
            top.resize(6);
        st_.failure_reasons = std::move(top);
    }

private:
    void breakdowns(const Cells& c, Result outcome, const std::optional<qint64>& amount) {
        add(by_operator_[entry(c, HistoryStore::kOp, by_operator_, operators_, or_unknown)], outcome, amount);
        // A transfer counts under its method ("normal" without), any other top-up under its kind.
        const bool is_transfer = is_text(c.type(HistoryStore::kKind))
                                     ? same(c.utf8(HistoryStore::kKind), "transfer")
                                     : text_of(c, HistoryStore::kKind) == transfer_;
        const qsizetype type = is_transfer ? entry(c, HistoryStore::kMethod, by_method_, methods_, or_normal)
                                           : entry(c, HistoryStore::kKind, by_method_, kinds_, as_is);
        add(by_method_[type], outcome, amount);
        add(by_modem_[entry(c, HistoryStore::kModemId, by_modem_, modems_, as_is)], outcome, amount);
        if (outcome == Result::Failed || outcome == Result::Review)
            ++reasons_[entry(c, HistoryStore::kReason, reasons_, reason_texts_, or_unknown)];
    }

    DashboardStats& st_;
    const QDate today_;
    const QDate yesterday_;
    const QString transfer_ = QStringLiteral("transfer");
    Tally<Counts> by_operator_, by_method_, by_modem_;
    Tally<qint64> reasons_;
    EntryCache operators_, kinds_, methods_, modems_, reason_texts_;
    StampReader starts_, ends_;
};

}  // namespace

DashboardStats compute(storage::HistoryStore& history, int days, const std::optional<QDateTime>& now) {
    const QDate today = (now ? *now : base::now_local()).date();
    DashboardStats st;
    st.days = days;
    st.first_day = today.addDays(-(qint64(days) - 1));
    const QDate bound = std::min(st.first_day, today.addDays(-1));

    // Days of the period by their offset from first_day.
    for (int i = 0; i < days; ++i)
        st.per_day.append({st.first_day.addDays(i), Counts{}});

    Fold fold(st, today);
    history.each_recharge_row(bound.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00"),
                              [&](const Cells& c) { fold.row(c); });

    st.recent = history.list_sessions(std::nullopt, 8, storage::SessionFilter{std::nullopt, true});
    st.reviews =
        history.list_sessions(std::nullopt, 50, storage::SessionFilter{vantro::Status::Review, false});
    st.pending_sms = history.count_outcome(vantro::OUTCOME_PENDING_SMS);
    fold.finish();
    return st;
}

}  // namespace parlune::monitor
