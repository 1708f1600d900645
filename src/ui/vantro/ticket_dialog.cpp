#include "ui/vantro/ticket_dialog.h"

#include "i18n/strings.h"
#include "ui/kit/widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace parlune::ui::vantro {

TicketDialog::TicketDialog(QWidget* parent, const QList<TicketRow>& rows, const QString& total)
    : QDialog(parent) {
    setWindowTitle(i18n::tr(QStringLiteral("confirm.title")));
    setMinimumWidth(460);
    setObjectName(QStringLiteral("ticket"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(26, 24, 26, 24);
    layout->setSpacing(0);
    layout->addWidget(kit::label(i18n::tr(QStringLiteral("rc.summary")), QStringLiteral("rcH2")));
    layout->addSpacing(10);

    for (const TicketRow& r : rows) {
        auto* line = new QFrame;
        line->setObjectName(QStringLiteral("ticketRow"));
        layout->addWidget(line);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 13, 0, 13);
        row->addWidget(kit::plain_label(r.title, QStringLiteral("muted")));
        row->addStretch(1);
        // Values carry outside text (the network name, the number): never markup.
        row->addWidget(
            kit::plain_label(r.value, r.style.isEmpty() ? QStringLiteral("ticketValue") : r.style));
    }

    auto* tot = new QFrame;
    layout->addWidget(tot);
    auto* tot_row = new QHBoxLayout(tot);
    tot_row->setContentsMargins(0, 16, 0, 16);
    tot_row->addWidget(kit::plain_label(i18n::tr(QStringLiteral("rc.total")), QStringLiteral("ticketValue")));
    tot_row->addStretch(1);
    tot_row->addWidget(kit::plain_label(total, QStringLiteral("ticketTotal")));

    layout->addWidget(
        kit::label(i18n::tr(QStringLiteral("rc.manual_note")), QStringLiteral("small"), {.wrap = true}));
    layout->addSpacing(14);

    go_ = new QPushButton(i18n::tr(QStringLiteral("rc.confirm")));
    go_->setObjectName(QStringLiteral("rcGo"));
    go_->setCursor(Qt::PointingHandCursor);
    connect(go_, &QPushButton::clicked, this, &QDialog::accept);

    back_ = new QPushButton(i18n::tr(QStringLiteral("rc.modify")));
    back_->setObjectName(QStringLiteral("rcGhost"));
    back_->setCursor(Qt::PointingHandCursor);
    connect(back_, &QPushButton::clicked, this, &QDialog::reject);
    back_->setDefault(true);

    layout->addWidget(go_);
    layout->addSpacing(8);
    layout->addWidget(back_);
}

}  // namespace parlune::ui::vantro
