/*
 * Creates the widgets of a card's head, arranges them in a layout and returns pointers to them;
 * the layout has no parent yet, so the caller must place it in a widget or another layout, which
 * then owns it.
 */
#include "ui/kit/card_head.h"

#include "ui/kit/elided_label.h"
#include "ui/kit/widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace parlune::ui::kit {

CardHead card_head(int logo_size, int first_size) {
    CardHead head{};
    head.layout = new QHBoxLayout;
    head.logo = operator_logo(QString(), logo_size);
    head.layout->addWidget(head.logo);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(0);
    head.first = new ElidedLabel;
    head.first->set_emphasis(first_size, true);
    lines->addWidget(head.first);
    head.second = new ElidedLabel(QString(), QStringLiteral("small"));
    lines->addWidget(head.second);
    head.layout->addLayout(lines, 1);
    head.pill = status_pill(QStringLiteral("none"), QString());
    head.layout->addWidget(head.pill, 0, Qt::AlignTop);
    return head;
}

}  // namespace parlune::ui::kit
