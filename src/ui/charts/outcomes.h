#pragma once
// The outcomes of top-ups as charts draw them: their order and colours, and counts as segments.
#include "monitor/stats_records.h"
#include "ui/charts/chart.h"

#include <QLatin1String>
#include <QList>

namespace parlune::ui::charts {

// The outcome fields in stacking and legend order, each with its colour.
struct OutcomeColor {
    QLatin1String field;
    QLatin1String color;
};
const QList<OutcomeColor>& outcome_colors();

// The four outcome counts as chart segments, in outcome_colors() order; zero counts stay.
QList<Segment> outcome_segments(const monitor::Counts& counts);

}  // namespace parlune::ui::charts
