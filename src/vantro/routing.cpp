/*
 * Decides which connected modems may work and which SIM sends a given top-up. assign_slots sorts
 * the modems, gives places to those whose slot is certain, then shares the Mobilis places left
 * among cards of unknown type. choose_sim narrows one candidate list filter by filter and returns
 * at the first filter that empties it, so the order of the filters decides which reason is
 * reported. Both rely on canonical_operator to turn a reported network name into an operator.
 */
#include "vantro/routing.h"

#include <algorithm>

#include "vantro/operators.h"
#include "vantro/patterns.h"

namespace parlune::vantro {

using Slot = std::pair<QString, std::optional<QString>>;

// Built on the first call, so the constants it copies need only be initialised by then.
const QList<Slot>& SLOTS() {
    static const QList<Slot> slots{
        {DJEZZY, std::nullopt},
        {OOREDOO, std::nullopt},
        {MOBILIS, SAMA},
        {MOBILIS, ARSELI},
    };
    return slots;
}

namespace {

// Keeps the first place of a device id; a later verdict for the same id replaces the earlier one.
void set_verdict(QList<SlotVerdict>& verdicts, const QString& device_id,
                 const std::optional<QString>& reason) {
    // An absent reason overwrites too, so a later approval of the same id erases an earlier
    // refusal.
    for (SlotVerdict& verdict : verdicts) {
        if (verdict.device_id == device_id) {
            verdict.reason = reason;
            return;
        }
    }
    verdicts.append(SlotVerdict{device_id, reason});
}

// A recorded type other than these two counts as unknown, so the modem is set aside rather than
// refused.
bool is_mobilis_card(const std::optional<QString>& card_type) {
    return card_type && (*card_type == SAMA || *card_type == ARSELI);
}

}  // namespace

QList<SlotVerdict> assign_slots(const QList<ModemSlot>& modems) {
    QList<ModemSlot> ordered = modems;
    // The card type comes before the id for every operator: of two Ooredoo modems, "b" with a
    // recorded type is placed ahead of "a" without one.
    std::stable_sort(ordered.begin(), ordered.end(), [](const ModemSlot& a, const ModemSlot& b) {
        const bool a_unknown = !a.card_type.has_value();
        const bool b_unknown = !b.card_type.has_value();
        if (a_unknown != b_unknown)
            return !a_unknown;
        return detail::cp_compare(a.device_id, b.device_id) < 0;
    });

    QList<SlotVerdict> verdicts;
    QList<Slot> taken;
    int allowed = 0;
    // Holds pointers into ordered, which must not be modified before the second pass has read
    // them.
    QList<const ModemSlot*> set_aside;
    for (const ModemSlot& modem : std::as_const(ordered)) {
        const auto operator_name = canonical_operator(modem.network);
        if (!operator_name) {
            set_verdict(verdicts, modem.device_id, UNSUPPORTED);
            continue;
        }
        if (*operator_name == MOBILIS && !is_mobilis_card(modem.card_type)) {
            set_aside << &modem;
            continue;
        }
        // The card type is dropped outside Mobilis, so two Djezzy modems with different recorded
        // types still compete for the same slot.
        const Slot slot =
            *operator_name == MOBILIS ? Slot{MOBILIS, modem.card_type} : Slot{*operator_name, std::nullopt};
        // Tested before the total, so a modem that fails both tests is reported as slot_taken.
        if (taken.contains(slot)) {
            set_verdict(verdicts, modem.device_id, SLOT_TAKEN);
        } else if (allowed >= MAX_MODEMS) {
            set_verdict(verdicts, modem.device_id, TOO_MANY);
        } else {
            taken << slot;
            ++allowed;
            set_verdict(verdicts, modem.device_id, std::nullopt);
        }
    }

    // Mobilis modems whose card is not known yet hold one of the remaining Mobilis places.
    int free_mobilis = 0;
    // With Sama taken and Arseli open the count is 1: the first modem set aside is allowed and a
    // second gets slot_taken.
    for (const Slot& slot : SLOTS()) {
        if (slot.first == MOBILIS && !taken.contains(slot))
            ++free_mobilis;
    }
    for (const ModemSlot* modem : std::as_const(set_aside)) {
        if (free_mobilis <= 0) {
            set_verdict(verdicts, modem->device_id, SLOT_TAKEN);
        } else if (allowed >= MAX_MODEMS) {
            set_verdict(verdicts, modem->device_id, TOO_MANY);
        } else {
            --free_mobilis;
            ++allowed;
            set_verdict(verdicts, modem->device_id, std::nullopt);
        }
    }
    return verdicts;
}

std::optional<QString> required_card_type(const std::optional<QString>& operator_name,
                                          const RechargeMethod* method) {
    if (!operator_name || *operator_name != MOBILIS || !method)
        return std::nullopt;
    if (!method->card_type || method->card_type->isEmpty())
        return ARSELI;
    return method->card_type;
}

namespace {

// Keeps the cards of the required type, else those of no known type (with `warning` set); false when neither
// is left.
bool keep_card_type(QList<SimCandidate>& kept, const QString& required, QString& warning) {
    // Cards of a different known type enter neither list and are lost to the later filters.
    QList<SimCandidate> exact;
    QList<SimCandidate> untyped;
    for (const SimCandidate& c : std::as_const(kept)) {
        if (c.card_type == required)
            exact << c;
        else if (!c.card_type)
            untyped << c;
    }
    if (exact.isEmpty() && untyped.isEmpty())
        return false;
    if (exact.isEmpty())
        warning = ROUTE_CARD_TYPE_UNKNOWN;
    // Untyped cards are discarded once an exact one exists. If that exact card later proves busy,
    // the refusal is "busy"; the untyped ones are not tried again.
    kept = exact.isEmpty() ? untyped : exact;
    return true;
}

// Known credit first, the highest first; then the smallest device id.
bool better(const SimCandidate& a, const SimCandidate& b) {
    const bool a_unknown = !a.balance_da.has_value();
    const bool b_unknown = !b.balance_da.has_value();
    if (a_unknown != b_unknown)
        return !a_unknown;
    // Here both credits are known or both are unknown, so the 0 stands in only when both are
    // missing and the ids decide. A known credit of 0 still ranks above an unknown one.
    const qint64 a_balance = a.balance_da.value_or(0);
    const qint64 b_balance = b.balance_da.value_or(0);
    if (a_balance != b_balance)
        return a_balance > b_balance;
    return detail::cp_compare(a.device_id, b.device_id) < 0;
}

}  // namespace

Route choose_sim(const std::optional<QString>& operator_name, const RechargeMethod* method,
                 std::optional<qint64> amount, const QList<SimCandidate>& candidates) {
    // Must come first, since the code below dereferences both. This refusal alone carries no
    // required card type.
    if (!operator_name || !method)
        return Route{std::nullopt, ROUTE_NO_OPERATOR, std::nullopt, {}};
    const auto required = required_card_type(operator_name, method);
    auto refuse = [&](const QString& reason) { return Route{std::nullopt, reason, required, {}}; };

    QList<SimCandidate> kept;
    for (const SimCandidate& c : candidates) {
        // The name is compared as given, so the caller must pass the canonical form. A network
        // that yields no operator never equals it.
        if (canonical_operator(c.network) == *operator_name && c.state != QStringLiteral("blocked"))
            kept << c;
    }
    if (kept.isEmpty())
        return refuse(ROUTE_NO_MODEM);

    QString warning;
    if (required && !keep_card_type(kept, *required, warning))
        return refuse(QStringLiteral("no_") + *required);

    kept.removeIf([](const SimCandidate& c) { return c.state == QStringLiteral("error"); });
    if (kept.isEmpty())
        return refuse(ROUTE_OFFLINE);

    kept.removeIf([](const SimCandidate& c) { return c.pin_problem; });
    if (kept.isEmpty())
        return refuse(ROUTE_PIN_PROBLEM);

    if (method->spends_money() && amount && *amount != 0) {
        // Unknown credit passes, and credit equal to the debit is enough. The debit is worked out
        // from each candidate's own card type, so it may differ between SIMs.
        kept.removeIf([&](const SimCandidate& c) {
            return c.balance_da && *c.balance_da < sim_debit(*operator_name, c.card_type, *amount);
        });
        if (kept.isEmpty())
            return refuse(ROUTE_INSUFFICIENT_BALANCE);
    }

    // Runs last so that "busy" means a SIM passed every other test. With one ready SIM short of
    // credit and one busy SIM with enough, the reason is busy, not insufficient_balance. Any state
    // not removed earlier and other than "ready" also ends here.
    kept.removeIf([](const SimCandidate& c) { return c.state != QStringLiteral("ready"); });
    if (kept.isEmpty())
        return refuse(ROUTE_BUSY);

    // The list is not empty at this point, so first() has an element to return.
    std::stable_sort(kept.begin(), kept.end(), better);
    return Route{kept.first().device_id, QString(), required, warning};
}

}  // namespace parlune::vantro
