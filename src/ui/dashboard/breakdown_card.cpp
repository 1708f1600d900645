/*
 * Builds the frame, the title and the text for an empty card once, then refills pooled lines at
 * each set_items. Lines are paired with items by position, so their order is the caller's.
 */
#include "ui/dashboard/breakdown_card.h"

#include "i18n/strings.h"
#include "ui/charts/outcomes.h"
#include "ui/dashboard/figure_line.h"
#include "ui/dashboard/rules.h"
#include "ui/kit/islands.h"
#include "ui/kit/widgets.h"

#include <QLabel>
#include <QVBoxLayout>

namespace parlune::ui::dashboard {

BreakdownCard::BreakdownCard(const QString& title, bool logos, QWidget* parent)
    : QFrame(parent),
      layout_(kit::make_card(this)),
      empty_(kit::label(i18n::tr("dash.empty"), QStringLiteral("small"))),
      lines_([this, logos](int i) {
          auto* line = new FigureLine(this, logos, FigureLine::Figures::Small);
          // The title holds index 0, so line i goes to 1 + i, ahead of the empty text and the
          // stretch.
          layout_->insertWidget(1 + i, line);
          return line;
      }) {
    setProperty("breakdown", title);
    layout_->addWidget(kit::plain_label(title, QStringLiteral("cardTitle"), {.wrap = true}));
    layout_->addWidget(empty_);
    layout_->addStretch(1);
}

void BreakdownCard::set_items(const QList<BreakdownItem>& items) {
    // The shares need the sum over all items, so it is complete before the first line is set.
    qint64 sum = 0;
    for (const auto& item : items)
        sum += item.counts.total();
    lines_.show(static_cast<int>(items.size()));
    for (int i = 0; i < items.size(); ++i) {
        const BreakdownItem& item = items[i];
        const qint64 n = item.counts.total();
        // The key "?" is passed on as an empty one, while the name is still shown.
        lines_.at(i)->show_line(
            item.key == QLatin1String("?") ? QString() : item.key, item.name,
            kit::island(QStringLiteral("<b>") + QString::number(n) + QStringLiteral("</b> · ") +
                        QString::number(share_percent(n, sum)) + QStringLiteral(" %")),
            charts::outcome_segments(item.counts));
    }
    kit::set_shown(empty_, items.isEmpty());
}

}  // namespace parlune::ui::dashboard
