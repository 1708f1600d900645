/*
 * Builds one line of widgets in the constructor and refills those same widgets at each show_line,
 * so a card can renew its list without creating lines again. The choices of a logo and of the
 * figures' style are made once, for the life of the line; show_line brings new contents but cannot
 * change them.
 */
#include "ui/dashboard/figure_line.h"

#include "ui/charts/hbar.h"
#include "ui/kit/in_place.h"
#include "ui/kit/islands.h"
#include "ui/kit/widgets.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace parlune::ui::dashboard {

FigureLine::FigureLine(QWidget* parent, bool logo, Figures figures) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* line = new QHBoxLayout;
    if (logo) {
        logo_ = kit::operator_logo(QString(), 22);
        line->addWidget(logo_);
    }
    // Names are shown as given and wrap rather than widen the page; in Arabic a Latin name sits beside its
    // logo, not beside the figures.
    name_ = kit::plain_label(QString(), QString(), {.wrap = true});
    kit::align_leading(name_);
    // The name takes the width the figures leave, which keeps the figures at the far end of the
    // line.
    line->addWidget(name_, 1);
    if (figures == Figures::Bold) {
        figures_ = kit::plain_label(QString());
        QFont bold = figures_->font();
        bold.setBold(true);
        figures_->setFont(bold);
    } else {
        figures_ = kit::label(QString(), QStringLiteral("small"));
    }
    line->addWidget(figures_);
    column->addLayout(line);
    bar_ = new charts::HBar;
    column->addWidget(bar_);
}

void FigureLine::show_line(const QString& logo_operator, const QString& name, const QString& figures,
                           QList<charts::Segment> bar, std::optional<double> total) {
    // A line built without a logo keeps a null logo_, and logo_operator is then ignored.
    if (logo_)
        kit::set_operator_logo(logo_, logo_operator, 22);
    kit::set_text(name_, name);
    kit::set_text(figures_, figures);
    bar_->set_data(std::move(bar), total);
}

}  // namespace parlune::ui::dashboard
