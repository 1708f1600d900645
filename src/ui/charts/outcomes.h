#pragma once
// The outcomes of top-ups as charts draw them: their order and colours, and counts as segments.
#include "monitor/stats_records.h"
#include "ui/charts/chart.h"

#include <QLatin1String>
#include <QList>

namespace parlune::ui::charts {

// The outcome fields in stacking and legend order, each with its colour and its count in Counts.
struct OutcomeColor {
    QLatin1String field;  // the end of its legend's and chip's message keys
    QLatin1String color;
    qint64 monitor::Counts::*count;
};
const QList<OutcomeColor>& outcome_colors();

// The count of one outcome field.
qint64 field_of(const monitor::Counts& counts, const OutcomeColor& field);

// The four outcome counts as chart segments, in outcome_colors() order; zero counts stay.
QList<Segment> outcome_segments(const monitor::Counts& counts);

}  // namespace parlune::ui::charts
