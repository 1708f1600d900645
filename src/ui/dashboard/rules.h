#pragma once
// The dashboard's pure rules: what a refresh reads off the interface thread, the attention tiles, the
// type names, and the figure texts of the cards. No widget here; tests call them directly.
#include "modem/device_api.h"
#include "monitor/stats.h"
#include "storage/history.h"
#include "storage/sims.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace parlune::ui::dashboard {

// Opens another page of the window by its key ("history", "sims", "session").
using Navigate = std::function<void(const QString& page)>;

// One modem's SIM as its card shows it.
struct SimCardData {
    modem::ModemInfo info;
    std::optional<storage::SimRow> sim;
    QList<storage::AlertRow> alerts;  // the SIM's open alerts, store order
    bool pin_known = false;
};

// Everything one build of the page reads: computed together, so a build never mixes two moments.
// A top-up's duration over the period, figured on the pool: sorting a million durations is no work for the
// interface thread.
struct Timings {
    std::optional<double> median;
    std::optional<double> average;
    std::optional<double> p90;
    qsizetype count = 0;
};

struct Snapshot {
    monitor::DashboardStats stats;  // its list of durations left empty: `timings` holds what is shown of it
    Timings timings;
    QList<storage::AlertRow> alerts;  // every open alert, critical first, newest first
    QList<modem::ModemInfo> infos;    // the modem list the snapshot was taken for
    QList<SimCardData> cards;         // one per modem of `infos`, same order
};

// Reads the statistics of `days` days ending on the date of `now`, the open alerts and each modem's SIM
// record and alerts. Any thread (the stores serialise their statements); errors reach the caller.
// `pins` says, per modem of `infos` in order, whether a PIN is stored.
Snapshot load_snapshot(storage::HistoryStore& history, storage::SimStore& sims, int days,
                       const QDateTime& now, const QList<modem::ModemInfo>& infos, const QList<bool>& pins);

struct Tile {
    QString level;  // "critical", "warning", "info", "ok"
    QString title;
    QString text;
    QString page;  // "history", "sims", "session", or empty: leads nowhere

    bool operator==(const Tile&) const = default;
};

// The attention tiles in display order: reviews, critical alerts, unreachable modems or none at all,
// other alerts, awaited SMS; "all clear" alone when none of these applies.
QList<Tile> attention_tiles(const monitor::DashboardStats& stats, const QList<storage::AlertRow>& alerts,
                            const QList<modem::ModemInfo>& infos);

// Type of a history row for the latest top-ups: the method's (else the kind's) "vantro.method." text,
// else the kind's "dash.type." text (that key itself when it has none).
QString dashboard_type_name(const storage::SessionRow& row);

// Type key of the breakdown by type: its "dash.type." text, else its "vantro.method." text (that key
// itself when it has none).
QString breakdown_type_name(const QString& key);

// One entry of a breakdown card.
struct BreakdownItem {
    QString key;   // an operator ("?" for none) or a type key: chooses the logo
    QString name;  // shown as given, as plain text
    monitor::Counts counts;
};
// The breakdown by operator ("?" first, then by name, "?" named "Opérateur inconnu") and by type (the
// busiest first, ties in the order met).
QList<BreakdownItem> operator_items(const monitor::DashboardStats& stats);
QList<BreakdownItem> type_items(const monitor::DashboardStats& stats);

// Today against yesterday ("▲ +12 %  vs hier", the figure an island in Arabic) and whether it went up;
// none when yesterday had none.
struct Trend {
    QString text;
    bool up = true;
};
std::optional<Trend> trend(qint64 today, qint64 yesterday);

// Daily average of a period with one decimal in the language's mark, a zero tenth dropped ("3,3" in French,
// "3.3" in Arabic, "3"); "0" for no day.
QString daily_average(qint64 total, int days);

// A share of a total in whole percent, halves to even; a total of 0 counts as 1.
qint64 share_percent(qint64 part, qint64 total);

// The first hour holding the largest count; none when every count is 0.
std::optional<int> peak_hour(const std::array<qint64, 24>& hours);

}  // namespace parlune::ui::dashboard
