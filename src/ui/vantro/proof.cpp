#include "ui/vantro/proof.h"

#include "ui/vantro/ticket_dialog.h"

namespace parlune::ui::vantro {

std::optional<window::UserConfirmed> ProofIssuer::from_ticket(const TicketDialog& ticket) {
    if (ticket.result() != QDialog::Accepted)
        return std::nullopt;
    return window::UserConfirmed{};
}

std::optional<window::UserConfirmed> ProofIssuer::without_ticket(
    const parlune::vantro::RechargeMethod& method) {
    if (method.kind != parlune::vantro::OFFER_MENU && method.kind != parlune::vantro::BALANCE)
        return std::nullopt;
    return window::UserConfirmed{};
}

}  // namespace parlune::ui::vantro
