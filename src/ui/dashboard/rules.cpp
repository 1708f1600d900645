/*
 * Turns stored top-ups, alerts and modem states into the values and texts the dashboard shows.
 * load_snapshot does the store reads and gathers the results in one Snapshot; the other functions
 * work only on the values passed to them, plus the translation tables. They keep no state between
 * calls, so they can be called in any order. Percentages go through the same half-to-even
 * rounding, and divisors that may be zero are handled before dividing.
 */
#include "ui/dashboard/rules.h"

#include "base/numbers.h"
#include "i18n/strings.h"
#include "ui/kit/format.h"
#include "ui/kit/islands.h"

#include <algorithm>

namespace parlune::ui::dashboard {

namespace {

QString tn(const QString& key, qint64 n) {
    return i18n::tr(key, {{QStringLiteral("n"), n}});
}

// The text of a key, or none when no table holds it (the look-up gives the key back).
std::optional<QString> text_of(const QString& key) {
    const QString text = i18n::tr(key);
    if (text == key)
        return std::nullopt;
    return text;
}

}  // namespace

Snapshot load_snapshot(storage::HistoryStore& history, storage::SimStore& sims, int days,
                       const QDateTime& now, const QList<modem::ModemInfo>& infos, const QList<bool>& pins) {
    Snapshot snap;
    snap.stats = monitor::compute(history, days, now);
    // The timings must be taken before the durations are emptied below: all four values come from
    // that list.
    snap.timings = {snap.stats.median_seconds(), snap.stats.average_seconds(), snap.stats.p90_seconds(),
                    snap.stats.durations.size()};
    snap.stats.durations = {};
    snap.alerts = sims.open_alerts();
    snap.infos = infos;
    for (qsizetype i = 0; i < infos.size(); ++i) {
        SimCardData card;
        card.info = infos[i];
        card.sim = sims.get(infos[i].device_id);
        card.alerts = sims.open_alerts(infos[i].device_id);
        // A `pins` list shorter than `infos` is accepted: the modems past its end count as having
        // no known PIN.
        card.pin_known = i < pins.size() && pins[i];
        snap.cards.append(std::move(card));
    }
    return snap;
}

QList<Tile> attention_tiles(const monitor::DashboardStats& stats, const QList<storage::AlertRow>& alerts,
                            const QList<modem::ModemInfo>& infos) {
    const QString critical = QStringLiteral("critical");
    QList<Tile> tiles;
    if (!stats.reviews.isEmpty())
        tiles.append({critical, tn(QStringLiteral("dash.att.review"), stats.reviews.size()),
                      i18n::tr("dash.att.review.text"), QStringLiteral("history")});

    // Splitting keeps the incoming order within each group, so the kind named on a tile is that of
    // the first alert given for its group, while the title counts them all.
    QList<storage::AlertRow> bad, other;
    for (const auto& alert : alerts)
        (alert.severity == critical ? bad : other).append(alert);
    if (!bad.isEmpty())
        tiles.append({critical, tn(QStringLiteral("dash.att.critical"), bad.size()),
                      i18n::tr(QStringLiteral("alert.") + bad.first().kind), QStringLiteral("sims")});

    qint64 offline = 0;
    for (const auto& info : infos)
        offline += info.state == QLatin1String("error") ? 1 : 0;
    if (offline > 0)
        tiles.append({critical, tn(QStringLiteral("dash.att.offline"), offline),
                      i18n::tr("dash.att.offline.text"), QStringLiteral("session")});
    // Never appears beside the offline tile, since an empty list has no modem in error.
    if (infos.isEmpty())
        tiles.append({critical, i18n::tr("dash.att.no_modem"), i18n::tr("dash.att.no_modem.text"),
                      QStringLiteral("session")});

    if (!other.isEmpty())
        tiles.append({QStringLiteral("warning"), tn(QStringLiteral("dash.att.warning"), other.size()),
                      i18n::tr(QStringLiteral("alert.") + other.first().kind), QStringLiteral("sims")});
    if (stats.pending_sms != 0)
        tiles.append({QStringLiteral("info"), tn(QStringLiteral("dash.att.sms"), stats.pending_sms),
                      i18n::tr("dash.att.sms.text"), QStringLiteral("history")});
    // Has to stay the last check: it relies on every earlier one having had its chance to add a
    // tile.
    if (tiles.isEmpty())
        tiles.append(
            {QStringLiteral("ok"), i18n::tr("dash.att.ok"), i18n::tr("dash.att.ok.text"), QString()});
    return tiles;
}

QString dashboard_type_name(const storage::SessionRow& row) {
    // Rows without a method are looked up by their kind; the fallback below uses the kind even
    // when a method was set.
    const QString m = row.method.isEmpty() ? row.kind : row.method;
    if (auto text = text_of(QStringLiteral("vantro.method.") + m))
        return *text;
    return i18n::tr(QStringLiteral("dash.type.") + row.kind);
}

QString breakdown_type_name(const QString& key) {
    if (auto text = text_of(QStringLiteral("dash.type.") + key))
        return *text;
    return i18n::tr(QStringLiteral("vantro.method.") + key);
}

QList<BreakdownItem> operator_items(const monitor::DashboardStats& stats) {
    // Sorted on a copy, as `stats` is const. Keys compare by character code, not by locale: "?"
    // comes before Latin letters, and capitals before small letters.
    auto entries = stats.by_operator;
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<BreakdownItem> items;
    for (const auto& [key, counts] : entries)
        items.append({key, key == QLatin1String("?") ? i18n::tr("modems.no_operator") : key, counts});
    return items;
}

QList<BreakdownItem> type_items(const monitor::DashboardStats& stats) {
    auto entries = stats.by_method;
    // The stable sort is what keeps types with equal totals in their `by_method` order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.second.total() > b.second.total(); });
    QList<BreakdownItem> items;
    for (const auto& [key, counts] : entries)
        items.append({key, breakdown_type_name(key), counts});
    return items;
}

std::optional<Trend> trend(qint64 today, qint64 yesterday) {
    if (yesterday == 0)
        return std::nullopt;
    const qint64 diff = today - yesterday;
    const double pct =
        base::round_half_even(100.0 * static_cast<double>(diff) / static_cast<double>(yesterday));
    // The direction follows the exact difference, not the rounded figure: equal days give "▲ +0
    // %", while 999 against 1000 rounds to zero yet still gets "▼ 0 %". A fall needs no sign in
    // `head`, because the number brings its own minus: 22 against 25 gives "▼ -12 %".
    const bool up = diff >= 0;
    const QString figure = QString::number(static_cast<qint64>(pct));
    const QString head = up ? QStringLiteral("▲ +") : QStringLiteral("▼ ");
    return Trend{kit::island(head + figure + QStringLiteral(" %")) + QStringLiteral("  ") +
                     i18n::tr("dash.vs_yesterday"),
                 up};
}

QString daily_average(qint64 total, int days) {
    const double avg = days == 0 ? 0.0 : static_cast<double>(total) / static_cast<double>(days);
    QString text = kit::fmt_decimal(avg, 1);
    // Tested on the rounded text, with either decimal mark: 21 over 7 days gives "3.0", then "3";
    // 10 over 3 days stays "3.3".
    if (text.endsWith(QLatin1String(".0")) || text.endsWith(QLatin1String(",0")))
        text.chop(2);
    return text;
}

qint64 share_percent(qint64 part, qint64 total) {
    const double whole = total == 0 ? 1.0 : static_cast<double>(total);
    // Each share is rounded by itself, so a card's shares need not add up to 100: three equal
    // parts give 33 each. Exact halves go to the even side: 1 of 8 is 12.5 and gives 12, 3 of 8 is
    // 37.5 and gives 38.
    return static_cast<qint64>(base::round_half_even(100.0 * static_cast<double>(part) / whole));
}

std::optional<int> peak_hour(const std::array<qint64, 24>& hours) {
    int best = -1;
    for (int h = 0; h < 24; ++h) {
        // The `best < 0` test must come first, as it keeps -1 from being used as an index. The
        // strict comparison leaves a tie with the earlier hour: equal peaks at 9 and 14 give 9.
        if (hours[h] > 0 && (best < 0 || hours[h] > hours[best]))
            best = h;
    }
    if (best < 0)
        return std::nullopt;
    return best;
}

}  // namespace parlune::ui::dashboard
