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

namespace parlune::ui::dashboard {

class FigureLine;

class BreakdownCard : public QFrame {
public:
    BreakdownCard(const QString& title, bool logos, QWidget* parent = nullptr);
    void set_items(const QList<BreakdownItem>& items);

private:
    QVBoxLayout* layout_;
    QLabel* empty_;
    kit::RowPool<FigureLine> lines_;
};

}  // namespace parlune::ui::dashboard
