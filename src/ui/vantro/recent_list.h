#pragma once
// The last top-ups under the form: the card "Dernières recharges" with one row per top-up, newest first.
// The rows are one list view whose delegate paints each row (logo, number and date, amount, outcome pill)
// as plain text, mirrored as a whole in a right-to-left interface. Interface thread only.
#include <QAbstractListModel>
#include <QFrame>
#include <QList>
#include <QString>

class QLabel;
class QListView;

namespace parlune::storage {
class HistoryStore;
}

namespace parlune::ui::vantro {

// The rows of the recent list as shown: what each row reads, ready to paint.
class RecentModel : public QAbstractListModel {
public:
    enum Role {
        NumberRole = Qt::DisplayRole,  // the number, or the code of a top-up without one
        WhenRole = Qt::UserRole + 1,   // "dd/mm hh:mm · operator"
        AmountRole,                    // the amount with its unit, or a dash
        StatusRole,                    // the outcome's key ("success", ...; "none" when unknown)
        StatusTextRole,                // the outcome as the pill says it
        OperatorRole,
    };
    struct Row {
        QString op, number, when, amount, status, status_text;
    };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void set_rows(QList<Row> rows);

private:
    QList<Row> rows_;
};

class RecentList : public QFrame {
public:
    explicit RecentList(storage::HistoryStore& history, QWidget* parent = nullptr);

    // The six newest top-ups of the history again, or a line saying there is none yet.
    void reload();

private:
    storage::HistoryStore& history_;
    RecentModel* model_ = nullptr;
    QListView* view_ = nullptr;
    QLabel* none_ = nullptr;
};

}  // namespace parlune::ui::vantro
