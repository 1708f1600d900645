/*
 * Holds the one table that ties an outcome to its colour and its counter, and reads counts through
 * it. outcome_segments walks that table and fetches each value with field_of, so the order of the
 * rows is the order of the segments.
 */
#include "ui/charts/outcomes.h"

#include "ui/theme/theme.h"

namespace parlune::ui::charts {

const QList<OutcomeColor>& outcome_colors() {
    static const QList<OutcomeColor> colors{
        {QLatin1String("success"), theme::ACC, &monitor::Counts::success},
        {QLatin1String("failed"), theme::ERR, &monitor::Counts::failed},
        {QLatin1String("review"), theme::AMBER, &monitor::Counts::review},
        {QLatin1String("pending"), theme::INFO, &monitor::Counts::pending}};
    return colors;
}

qint64 field_of(const monitor::Counts& counts, const OutcomeColor& field) {
    return counts.*field.count;
}

QList<Segment> outcome_segments(const monitor::Counts& counts) {
    QList<Segment> segments;
    for (const OutcomeColor& field : outcome_colors())
        segments.append({static_cast<double>(field_of(counts, field)), QString(field.color)});
    return segments;
}

}  // namespace parlune::ui::charts
