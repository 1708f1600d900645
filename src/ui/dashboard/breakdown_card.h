#pragma once
// A card that breaks the period's top-ups down by one criterion: a line per entry (optionally led by its
// operator's logo) with its name, its count and its share of the card, and under it a thin bar of that
// entry's outcomes. Built once; each refresh sets its entries, showing or hiding kept lines.
#include "ui/dashboard/rules.h"
#include "ui/kit/in_place.h"

#include <QFrame>
#include <QList>
#include <QString>

class QLabel;
class QVBoxLayout;

namespace parlune::ui::charts {
class HBar;
}

namespace parlune::ui::dashboard {

// One entry: the line and its bar.
class BreakdownLine : public QWidget {
public:
    BreakdownLine(QWidget* parent, bool logo);
    // `sum`: the card's total (0 counts as 1).
    void show_item(const BreakdownItem& item, qint64 sum);

private:
    QLabel* logo_ = nullptr;
    QLabel* name_;
    QLabel* figures_;
    charts::HBar* bar_;
};

class BreakdownCard : public QFrame {
public:
    BreakdownCard(const QString& title, bool logos, QWidget* parent = nullptr);
    void set_items(const QList<BreakdownItem>& items);

private:
    QVBoxLayout* layout_;
    QLabel* empty_;
    kit::RowPool<BreakdownLine> lines_;
};

}  // namespace parlune::ui::dashboard
