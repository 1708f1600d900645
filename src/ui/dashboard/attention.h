#pragma once
// The attention tiles under the page header: what needs the clerk now, four tiles to a row, each one that
// names a problem leading to its page on a press. The tiles are kept and set anew at each refresh.
#include "ui/dashboard/rules.h"
#include "ui/kit/alert_tile.h"
#include "ui/kit/in_place.h"

#include <QList>

class QGridLayout;

namespace parlune::ui::dashboard {

// One tile: an alert tile that leads to its page.
class AttentionTile : public kit::AlertTile {
public:
    // A press anywhere on a tile that has a page opens it (on the press, any button).
    AttentionTile(QWidget* parent, const Navigate& navigate);
    void show_tile(const Tile& tile);

private:
    QString page_;
};

class AttentionGrid {
public:
    AttentionGrid(QWidget* host, Navigate navigate);
    QGridLayout* layout() const { return grid_; }
    void show(const QList<Tile>& tiles);

private:
    QGridLayout* grid_;
    kit::RowPool<AttentionTile> tiles_;
};

}  // namespace parlune::ui::dashboard
