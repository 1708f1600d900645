#pragma once
// A line of the cards that measure entries against each other (by operator, by type, failure reasons,
// amounts): optionally its operator's logo, a name, its figures, and under it a thin bar.
#include "ui/charts/chart.h"

#include <optional>

#include <QList>
#include <QWidget>

class QLabel;

namespace parlune::ui::charts {
class HBar;
}

namespace parlune::ui::dashboard {

class FigureLine : public QWidget {
public:
    // How the figures are set: one figure in bold (by its font, so that the narrow no-break space of an
    // amount stays unbreakable), or small text that may carry markup.
    enum class Figures { Bold, Small };

    FigureLine(QWidget* parent, bool logo, Figures figures);
    // `logo_operator` empty: the unknown operator's logo. `total` none: the bar's segments fill it.
    void show_line(const QString& logo_operator, const QString& name, const QString& figures,
                   QList<charts::Segment> bar, std::optional<double> total = std::nullopt);

private:
    QLabel* logo_ = nullptr;
    QLabel* name_;
    QLabel* figures_;
    charts::HBar* bar_;
};

}  // namespace parlune::ui::dashboard
