#pragma once
// The SIM fleet: a head with the count online and the way to the SIM page, then one card per modem of
// the last list, four to a row, every card of a row as wide as the others. Cards are kept and set anew
// at each refresh.
#include "monitor/stats_records.h"
#include "ui/dashboard/rules.h"
#include "ui/kit/in_place.h"

#include <QFrame>
#include <QList>

class QGridLayout;
class QLabel;
class QVBoxLayout;

namespace parlune::ui::charts {
class HBar;
}
namespace parlune::ui::kit {
class ElidedLabel;
}

namespace parlune::ui::dashboard {

// One modem's SIM: logo, identity over operator and modem, state pill, credit, figures of the period,
// their bar, and up to three flags.
class FleetCard : public QFrame {
public:
    explicit FleetCard(QWidget* parent);
    void show_sim(const SimCardData& sim, const monitor::Counts& counts);

    // As narrow as its content allows: the cards of a row share its width equally.
    QSize sizeHint() const override;

private:
    QLabel* logo_;
    kit::ElidedLabel* identity_;
    kit::ElidedLabel* second_;
    QLabel* pill_;
    QLabel* credit_;
    QLabel* stats_;
    charts::HBar* bar_;
    QList<QLabel*> flags_;
};

class SimPark {
public:
    SimPark(QWidget* host, Navigate navigate);
    QVBoxLayout* layout() const { return column_; }
    void show(const Snapshot& snap);

private:
    QVBoxLayout* column_;
    QLabel* count_;
    QGridLayout* grid_;
    QLabel* empty_;
    kit::RowPool<FleetCard> cards_;
};

}  // namespace parlune::ui::dashboard
