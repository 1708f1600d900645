#pragma once
// The only maker of the session screen's proof that the user confirmed a top-up: from an accepted
// ticket, or for the kinds that spend nothing on their first send (the offer menu, the balance).
#include "ui/page_api/user_confirmed.h"
#include "vantro/catalog.h"

#include <optional>

namespace parlune::ui::vantro {

class TicketDialog;

class ProofIssuer {
public:
    // A proof only when the ticket ended through its confirm button.
    static std::optional<page_api::UserConfirmed> from_ticket(const TicketDialog& ticket);
    // A proof only for "offer_menu" and "balance", which the page sends without a ticket.
    static std::optional<page_api::UserConfirmed> without_ticket(
        const parlune::vantro::RechargeMethod& method);
};

}  // namespace parlune::ui::vantro
