#pragma once
// The attention tiles under the page header: what needs the clerk now, four tiles to a row, each one that
// names a problem leading to its page on a press. The tiles are kept and set anew at each refresh.
#include "ui/dashboard/rules.h"
#include "ui/kit/in_place.h"

#include <QFrame>
#include <QList>

class QGridLayout;
class QLabel;

namespace parlune::ui::dashboard {

// One tile: an "alert" frame with its level's glyph, a bold title and a line of text.
class AttentionTile : public QFrame {
public:
    // A press anywhere on a tile that has a page opens it (on the press, any button).
    AttentionTile(QWidget* parent, const Navigate& navigate);
    void show_tile(const Tile& tile);

private:
    QLabel* icon_;
    QLabel* title_;
    QLabel* text_;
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
