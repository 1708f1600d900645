#pragma once
// The allowed modem fleet (one Djezzy, one Ooredoo, one Mobilis Sama, one Mobilis Arseli) and the
// choice of the SIM that sends a top-up. Refusals are reason codes in the result, never errors.
// Pure functions: any thread, no lock.
#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <utility>

#include "vantro/catalog.h"

namespace parlune::vantro {

// ---------------------------------------------------------------------------------------------
// Fleet slots
// ---------------------------------------------------------------------------------------------

inline constexpr int MAX_MODEMS = 4;

// (operator, card type or none): Djezzy, Ooredoo, Mobilis sama, Mobilis arseli.
const QList<std::pair<QString, std::optional<QString>>>& SLOTS();

// Fleet refusals, shown through "routing.blocked." + reason.
inline const QString UNSUPPORTED = QStringLiteral("unsupported_operator");
inline const QString SLOT_TAKEN = QStringLiteral("slot_taken");
inline const QString TOO_MANY = QStringLiteral("too_many");

// One connected modem as the fleet rule sees it.
struct ModemSlot {
    QString device_id;
    QString network;                   // network name reported; empty when none
    std::optional<QString> card_type;  // recorded card type; none while unknown

    bool operator==(const ModemSlot&) const = default;
};

// The verdict of one modem: no reason when it is allowed.
struct SlotVerdict {
    QString device_id;
    std::optional<QString> reason;

    bool operator==(const SlotVerdict&) const = default;
};

// One verdict per distinct device id. Modems with a recorded card type go first, then by device id;
// the first modem of each slot wins. A Mobilis modem of unknown card type is allowed provisionally
// while a Mobilis place is free. The verdicts come in decision order; a repeated id keeps its
// first place and takes the later verdict.
QList<SlotVerdict> assign_slots(const QList<ModemSlot>& modems);

// ---------------------------------------------------------------------------------------------
// Choice of the sending SIM
// ---------------------------------------------------------------------------------------------

// One connected modem and its SIM.
struct SimCandidate {
    QString device_id;
    QString network;                   // network name reported by the modem
    QString state;                     // "ready", "busy", "blocked" or "error"
    std::optional<QString> card_type;  // "sama"/"arseli" when known; none otherwise
    std::optional<qint64> balance_da;  // last known credit; none when never read
    bool pin_problem = false;
    QString phone_number;  // for the caller's display; not read by the choice

    bool operator==(const SimCandidate&) const = default;
};

// The result of the choice: a device, or a reason shown through "routing." + reason.
struct Route {
    std::optional<QString> device_id;
    QString reason;                    // empty when a modem was chosen
    std::optional<QString> card_type;  // the card type the top-up requires
    QString warning;                   // "card_type_unknown" or empty

    bool operator==(const Route&) const = default;
};

// Reasons and the warning of choose_sim, in the order they are tested ("no_sama"/"no_arseli" are
// "no_" + the required card type).
inline const QString ROUTE_NO_OPERATOR = QStringLiteral("no_operator");
inline const QString ROUTE_NO_MODEM = QStringLiteral("no_modem");
inline const QString ROUTE_OFFLINE = QStringLiteral("offline");
inline const QString ROUTE_PIN_PROBLEM = QStringLiteral("pin_problem");
inline const QString ROUTE_INSUFFICIENT_BALANCE = QStringLiteral("insufficient_balance");
inline const QString ROUTE_BUSY = QStringLiteral("busy");
inline const QString ROUTE_CARD_TYPE_UNKNOWN = QStringLiteral("card_type_unknown");

// The card type a top-up requires: none unless the operator is Mobilis and a method is given; the
// method's card type, "arseli" when it has none.
std::optional<QString> required_card_type(const std::optional<QString>& operator_name,
                                          const RechargeMethod* method);

// Picks the sending SIM. Filters in order: operator and not blocked (no_modem), required card type
// with untyped SIMs standing in only when none is exact (no_<type>, warning card_type_unknown),
// not in error (offline), no PIN problem (pin_problem), credit covering sim_debit for spending
// methods with a non-zero amount (insufficient_balance), ready (busy). Among the rest: known credit
// first, highest first, then the smallest device id.
Route choose_sim(const std::optional<QString>& operator_name, const RechargeMethod* method,
                 std::optional<qint64> amount, const QList<SimCandidate>& candidates);

}  // namespace parlune::vantro
