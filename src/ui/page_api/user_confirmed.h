#pragma once
// Proof that the user confirmed a top-up (its ticket, or a kind sent without one by design). Only the
// top-up page's proof maker makes it, so no other caller can start a paid dialogue by accident.

namespace parlune::ui::vantro {
class ProofIssuer;
}

namespace parlune::ui::page_api {

class UserConfirmed {
private:
    UserConfirmed() = default;
    friend class vantro::ProofIssuer;
};

}  // namespace parlune::ui::page_api
