#pragma once
// The summary shown before a top-up that spends money: its rows, the total, "Confirmer la recharge"
// and "Modifier". Only the confirm button accepts it; "Modifier" is the default button, so Enter
// never confirms by accident. Every value is shown as plain text.
#include <QDialog>
#include <QList>
#include <QString>

namespace parlune::ui::vantro {

struct TicketRow {
    QString title;
    QString value;
    QString style;  // object name of the value's label; empty: "ticketValue"
};

class TicketDialog : public QDialog {
    Q_OBJECT
public:
    // The total is shown in `accent`, the operator's colour.
    TicketDialog(QWidget* parent, const QList<TicketRow>& rows, const QString& total, const QString& accent);
};

}  // namespace parlune::ui::vantro
