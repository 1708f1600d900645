#include "ui/charts/outcomes.h"

#include "ui/theme/theme.h"

namespace parlune::ui::charts {

const QList<OutcomeColor>& outcome_colors() {
    static const QList<OutcomeColor> colors{{QLatin1String("success"), theme::ACC},
                                            {QLatin1String("failed"), theme::ERR},
                                            {QLatin1String("review"), theme::AMBER},
                                            {QLatin1String("pending"), theme::INFO}};
    return colors;
}

QList<Segment> outcome_segments(const monitor::Counts& counts) {
    const qint64 values[] = {counts.success, counts.failed, counts.review, counts.pending};
    QList<Segment> segments;
    const auto& colors = outcome_colors();
    for (int i = 0; i < colors.size(); ++i)
        segments.append({static_cast<double>(values[i]), QString(colors[i].color)});
    return segments;
}

}  // namespace parlune::ui::charts
