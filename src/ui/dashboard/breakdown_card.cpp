#include "ui/dashboard/breakdown_card.h"

#include "i18n/strings.h"
#include "ui/charts/hbar.h"
#include "ui/charts/outcomes.h"
#include "ui/dashboard/rules.h"
#include "ui/kit/islands.h"
#include "ui/kit/widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace parlune::ui::dashboard {

BreakdownLine::BreakdownLine(QWidget* parent, bool logo) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* line = new QHBoxLayout;
    if (logo) {
        logo_ = kit::operator_logo(QString(), 22);
        line->addWidget(logo_);
    }
    // Names are shown as given; in Arabic a Latin name sits beside its logo, not beside the figures.
    name_ = kit::plain_label(QString(), QString(), {.wrap = true});
    kit::align_leading(name_);
    line->addWidget(name_, 1);
    figures_ = kit::label(QString(), QStringLiteral("small"));
    line->addWidget(figures_);
    column->addLayout(line);
    bar_ = new charts::HBar;
    column->addWidget(bar_);
}

void BreakdownLine::show_item(const BreakdownItem& item, qint64 sum) {
    if (logo_)
        kit::set_operator_logo(logo_, item.key == QLatin1String("?") ? QString() : item.key, 22);
    kit::set_text(name_, item.name);
    const qint64 n = item.counts.total();
    kit::set_text(figures_,
                  kit::island(QStringLiteral("<b>") + QString::number(n) + QStringLiteral("</b> · ") +
                              QString::number(share_percent(n, sum)) + QStringLiteral(" %")));
    bar_->set_data(charts::outcome_segments(item.counts));
}

BreakdownCard::BreakdownCard(const QString& title, bool logos, QWidget* parent)
    : QFrame(parent),
      layout_(kit::make_card(this)),
      empty_(kit::label(i18n::tr("dash.empty"), QStringLiteral("small"))),
      lines_([this, logos](int i) {
          auto* line = new BreakdownLine(this, logos);
          layout_->insertWidget(1 + i, line);
          return line;
      }) {
    setProperty("breakdown", title);
    layout_->addWidget(kit::plain_label(title, QStringLiteral("cardTitle"), {.wrap = true}));
    layout_->addWidget(empty_);
    layout_->addStretch(1);
}

void BreakdownCard::set_items(const QList<BreakdownItem>& items) {
    qint64 sum = 0;
    for (const auto& item : items)
        sum += item.counts.total();
    lines_.show(static_cast<int>(items.size()));
    for (int i = 0; i < items.size(); ++i)
        lines_.at(i)->show_item(items[i], sum);
    kit::set_shown(empty_, items.isEmpty());
}

}  // namespace parlune::ui::dashboard
