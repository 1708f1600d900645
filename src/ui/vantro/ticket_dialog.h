#pragma once
// The summary shown before a top-up that spends money: its rows, the total, "Confirmer la recharge"
// and "Modifier". Only the confirm button accepts it; "Modifier" is the default button, so Enter
// never confirms by accident. Every value is shown as plain text.
#include <QDialog>
#include <QList>
#include <QString>

class QPushButton;

namespace parlune::ui::vantro {

struct TicketRow {
    QString title;
    QString value;
    QString style;  // object name of the value's label; empty: "ticketValue"
};

class TicketDialog : public QDialog {
    Q_OBJECT
public:
    TicketDialog(QWidget* parent, const QList<TicketRow>& rows, const QString& total);

    QPushButton* go() const { return go_; }
    QPushButton* back() const { return back_; }

private:
    QPushButton* go_ = nullptr;
    QPushButton* back_ = nullptr;
};

}  // namespace parlune::ui::vantro
