#pragma once
// Display rules shared by the dashboard and the SIM page, so both read a SIM and an age the same way.
#include "modem/device_api.h"
#include "storage/sims.h"

#include <QList>
#include <QString>
#include <optional>

namespace parlune::ui::model {

// A SIM warning: its translated text and tone ("bad" red, "" amber, "muted" grey).
struct SimFlag {
    QString text;
    QString tone;

    bool operator==(const SimFlag&) const = default;
};

// The warnings of one SIM, in display order: its open alerts (store order), then from its record an unknown
// balance, a missing reseller PIN its balance check needs, an unknown number, then an unreachable modem.
// A text already listed is dropped.
QList<SimFlag> sim_flags(const std::optional<storage::SimRow>& sim,
                         const std::optional<modem::ModemInfo>& info, const QList<storage::AlertRow>& alerts,
                         bool pin_known);

// A SIM card's tone from its flags: "bad" when any flag is red, "warn" when any is amber, else "".
QString card_tone(const QList<SimFlag>& flags);

// The age of a stored stamp as a short text ("jamais", "à l’instant", minutes, hours, days); a missing or
// unreadable stamp reads "jamais", a stamp in the future "à l’instant".
QString ago(const std::optional<QString>& ts);

}  // namespace parlune::ui::model
