#pragma once
// The dashboard's cards, each built whole from the statistics of one refresh: the four headline cards, the
// charts, the breakdowns, a SIM of the fleet, the latest top-ups and the top-ups to decide. Interface thread
// only; every card is new and parentless.
#include "monitor/stats.h"
#include "ui/dashboard/rules.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>

class QFrame;

namespace parlune::ui::dashboard {

// Opens another page of the window by its key ("history", "sims").
using Navigate = std::function<void(const QString& page)>;

// Headline cards.
QFrame* today_card(const monitor::DashboardStats& stats);
QFrame* rate_card(const monitor::DashboardStats& stats);
QFrame* period_card(const monitor::DashboardStats& stats);
QFrame* timing_card(const monitor::DashboardStats& stats);

// Charts: the top-ups per day (full width) over a grid of the outcomes, the hours, the breakdowns by
// operator and by type, the failure reasons and the amounts per operator. `now` marks today and this hour.
QFrame* per_day_card(const monitor::DashboardStats& stats, const QDateTime& now);
QFrame* status_card(const monitor::DashboardStats& stats);
QFrame* hours_card(const monitor::DashboardStats& stats, const QDateTime& now);
QFrame* operator_breakdown(const monitor::DashboardStats& stats);
QFrame* type_breakdown(const monitor::DashboardStats& stats);
QFrame* reasons_card(const monitor::DashboardStats& stats);
QFrame* amounts_card(const monitor::DashboardStats& stats);

// One breakdown card: a line and a thin bar per (key, name, counts), in the given order.
struct BreakdownItem {
    QString key;
    QString name;
    monitor::Counts counts;
};
QFrame* breakdown(const QString& title, const QList<BreakdownItem>& items, bool logos = false);

// One modem's SIM with its activity of the period.
QFrame* sim_card(const SimCardData& data, const monitor::Counts& counts);

// The latest top-ups and the top-ups to decide, each with its way to the history.
QFrame* recent_card(const monitor::DashboardStats& stats, const Navigate& navigate);
QFrame* reviews_card(const monitor::DashboardStats& stats, const Navigate& navigate);

}  // namespace parlune::ui::dashboard
