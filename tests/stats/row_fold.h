#pragma once
// The statistics as first written: every row of the period read into a Row, then folded. Kept as the
// reference that the fold over rows read in place must equal, figure for figure.
#include "monitor/stats.h"

namespace parlune::monitor::reference {

DashboardStats compute_from_rows(storage::HistoryStore& history, int days, const QDateTime& now);

}  // namespace parlune::monitor::reference
