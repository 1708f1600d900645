#pragma once
// One SIM of the SIM page: its operator and card type, the modem, the number with "Identifier", the credit
// read with "Lire le solde", the figures of the last 24 hours, the activity bar, the flags, the note, and the
// settings and reads buttons. Built once; each refresh shows the SIM its place in the grid now holds, and
// its buttons act on that SIM. The cards of one row are as wide as each other and keep the same spacing
// whatever their content. Interface thread only.
#include "modem/device_api.h"
#include "monitor/stats_records.h"
#include "storage/sims.h"

#include <QFrame>
#include <QList>
#include <functional>
#include <optional>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace parlune::ui::charts {
class HBar;
}
namespace parlune::ui::kit {
class ElidedLabel;
}

namespace parlune::ui::sims {

class SimCard : public QFrame {
public:
    struct Data {
        modem::ModemInfo info;
        std::optional<storage::SimRow> sim;
        QList<storage::AlertRow> alerts;  // the SIM's open alerts
        bool pin_known = false;           // a reseller PIN is stored for it
        bool checking = false;            // a check of the page runs on it
        std::optional<qint64> threshold;  // its own low-balance threshold, else the general one
        monitor::Counts counts;           // its top-ups of the last 24 hours
    };
    // What the card's buttons do, given the device id the card shows.
    using Action = std::function<void(const QString& device_id)>;
    struct Actions {
        Action identify;
        Action read_balance;
        Action edit;
        Action show_reads;
    };

    SimCard(const Actions& actions, QWidget* parent = nullptr);
    void show_sim(const Data& card);

    // As narrow as its content allows: the cards of a row share its width equally.
    QSize sizeHint() const override;

private:
    QHBoxLayout* build_head();
    QHBoxLayout* build_number(const Actions& actions);
    QHBoxLayout* build_balance(const Actions& actions);
    QGridLayout* build_figures();
    QHBoxLayout* build_foot(const Actions& actions);
    void show_head(const Data& card);
    void show_balance(const Data& card);
    void show_figures(const Data& card);

    QString device_id_;
    QLabel* logo_ = nullptr;
    kit::ElidedLabel* title_ = nullptr;
    kit::ElidedLabel* device_ = nullptr;
    QLabel* pill_ = nullptr;
    QLabel* refused_ = nullptr;
    QLabel* number_ = nullptr;
    QPushButton* identify_ = nullptr;
    QLabel* balance_ = nullptr;
    QLabel* meta_ = nullptr;
    QPushButton* read_ = nullptr;
    QList<QLabel*> figures_;  // day, rate, signal, threshold
    charts::HBar* bar_ = nullptr;
    QList<QLabel*> flags_;
    QLabel* note_ = nullptr;
};

}  // namespace parlune::ui::sims
