/*
 * Serves the listed sessions to the table view, making a row's texts on first request. set_rows
 * swaps in a new list and empties the cached views; data then reaches a row through view, which
 * fills its slot once and reuses it until the next set_rows. Headers are made once in the
 * constructor, and their number bounds the columns.
 */
#include "ui/history/history_model.h"

namespace parlune::ui::history {

HistoryModel::HistoryModel(QObject* parent) : QAbstractTableModel(parent) {
    for (const char* name : kColumns)
        headers_ << column_header(QString::fromLatin1(name));
}

QList<storage::SessionRow> HistoryModel::set_rows(QList<storage::SessionRow> rows) {
    // Rows added or removed at the end and the others changed in place: a reset would have the header
    // repaint its titles and the view lay itself out again at every refill.
    const int before = static_cast<int>(rows_.size());
    const int after = static_cast<int>(rows.size());
    // When the count changes, this runs between the begin and end calls, so that rowCount changes
    // only there. The swap leaves the old rows in `rows`, which is returned; the cached views are
    // dropped even for rows that stay.
    const auto replace = [&] {
        rows_.swap(rows);
        views_.assign(static_cast<size_t>(after), std::nullopt);
    };
    if (after < before) {
        beginRemoveRows(QModelIndex(), after, before - 1);
        replace();
        endRemoveRows();
    } else if (after > before) {
        beginInsertRows(QModelIndex(), before, after - 1);
        replace();
        endInsertRows();
    } else {
        replace();
    }
    // Going from 500 rows to 480 removes 480 to 499 and reports 0 to 479 as changed; from an empty
    // list nothing is reported as changed.
    if (const int kept = std::min(before, after); kept > 0)
        Q_EMIT dataChanged(index(0, 0), index(kept - 1, columnCount() - 1));
    return rows;
}

int HistoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int HistoryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(kColumns.size());
}

const RowView& HistoryModel::view(int row) const {
    // `row` must be in range: data checks it first. The reference holds until set_rows next
    // empties the views.
    std::optional<RowView>& slot = views_[static_cast<size_t>(row)];
    if (!slot) {
        slot = row_view(rows_[row]);
        // The result cell holds its pill's text.
        slot->cells[kResultColumn] = pill_look(slot->pill).text;
    }
    return *slot;
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size() || index.column() >= headers_.size())
        return {};
    const int column = index.column();
    switch (role) {
        case Qt::DisplayRole:
            return view(index.row()).cells[column];
        case Qt::TextAlignmentRole:
            return static_cast<int>(column_alignment(column));
        case Qt::ToolTipRole:
            if (column == kResultColumn && !view(index.row()).pill_tooltip.isEmpty())
                return view(index.row()).pill_tooltip;
            return {};
        case kToneRole:
            if (column == kResultColumn)
                return pill_look(view(index.row()).pill).tone;
            return {};
        default:
            return {};
    }
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // A vertical header falls to the base class, which numbers the rows from 1.
    if (orientation != Qt::Horizontal || section < 0 || section >= headers_.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (role) {
        case Qt::DisplayRole:
            return headers_[section];
        case Qt::TextAlignmentRole:
            return static_cast<int>(column_alignment(section));
        default:
            return {};
    }
}

}  // namespace parlune::ui::history
