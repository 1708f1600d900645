#pragma once
// The last top-ups under the form: the card "Dernières recharges" with one row per top-up, newest first.
// The rows are one list view whose delegate paints each row (logo, number and date, amount, outcome pill)
// as plain text, mirrored as a whole in a right-to-left interface. Interface thread only.
#include <QAbstractListModel>
#include <QFrame>
#include <QList>
#include <QString>

#include "ui/workers/requests.h"

class QLabel;
class QListView;

namespace parlune::storage {
class HistoryStore;
struct SessionRow;
}  // namespace parlune::storage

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

    // The six newest top-ups of the history again, or a line saying there is none yet: read on the pool,
    // shown when the latest request comes back (a read that fails keeps the rows shown).
    void reload();
    // A reload's read is still on the pool.
    bool loading() const { return loading_ != 0; }

private:
    void show_rows(const QList<storage::SessionRow>& rows);

    storage::HistoryStore& history_;
    workers::Requests requests_;
    int loading_ = 0;
    RecentModel* model_ = nullptr;
    QListView* view_ = nullptr;
    QLabel* none_ = nullptr;
};

}  // namespace parlune::ui::vantro
