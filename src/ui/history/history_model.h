#pragma once
// The listed sessions as a table for the history page: one change of the whole list per refill, no item
// per cell. Each row's texts are made when the view first asks for them (a refill costs the rows in view,
// not all 500).
#include "storage/history.h"
#include "ui/history/history_rows.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>
#include <optional>
#include <vector>

namespace parlune::ui::history {

class HistoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit HistoryModel(QObject* parent = nullptr);

    // Every row replaced at once.
    // Returns the rows shown until now.
    QList<storage::SessionRow> set_rows(QList<storage::SessionRow> rows);
    const QList<storage::SessionRow>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    // Display: the cell text (the result cell: its pill's text); alignment; tooltip: the pill's;
    // kToneRole: the pill's tone (empty: no pill).
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The column headers, aligned as their cells.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const RowView& view(int row) const;

    QList<storage::SessionRow> rows_;
    QStringList headers_;
    mutable std::vector<std::optional<RowView>> views_;
};

}  // namespace parlune::ui::history
