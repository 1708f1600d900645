#pragma once
// One SIM of the SIM page: its operator and card type, the modem, the number with "Identifier", the credit
// read with "Lire le solde", the figures of the last 24 hours, the activity bar, the flags, the note, and the
// settings and reads buttons. Built whole from one rebuild's data; keeps nothing. Interface thread only.
#include "modem/device_api.h"
#include "monitor/stats_records.h"
#include "storage/sims.h"

#include <QFrame>
#include <QList>
#include <functional>
#include <optional>

class QHBoxLayout;
class QGridLayout;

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
    // What the card's buttons do.
    struct Actions {
        std::function<void()> identify;
        std::function<void()> read_balance;
        std::function<void()> edit;
        std::function<void()> show_reads;
    };

    SimCard(const Data& card, const Actions& actions);

private:
    QHBoxLayout* head(const Data& card);
    QHBoxLayout* number_row(const Data& card, bool can_check, const Actions& actions);
    QHBoxLayout* balance_row(const Data& card, bool can_check, const Actions& actions);
    QGridLayout* figures(const Data& card);
};

}  // namespace parlune::ui::sims
