/*
 * Turns a dialog's result or a method's kind into a UserConfirmed value, or nullopt when the
 * condition is not met.
 */
#include "ui/vantro/proof.h"

#include "ui/vantro/ticket_dialog.h"

namespace parlune::ui::vantro {

std::optional<page_api::UserConfirmed> ProofIssuer::from_ticket(const TicketDialog& ticket) {
    // QDialog starts with the result Rejected, so a ticket not yet answered gives no proof.
    if (ticket.result() != QDialog::Accepted)
        return std::nullopt;
    return page_api::UserConfirmed{};
}

std::optional<page_api::UserConfirmed> ProofIssuer::without_ticket(
    const parlune::vantro::RechargeMethod& method) {
    if (method.kind != parlune::vantro::OFFER_MENU && method.kind != parlune::vantro::BALANCE)
        return std::nullopt;
    return page_api::UserConfirmed{};
}

}  // namespace parlune::ui::vantro
