#pragma once
// The head of a modem's card (the dashboard's fleet, the SIM page): the operator's logo, two lines that are
// cut with "…" rather than widen the card (the first in bold), and a status pill at the top of the far side.
class QHBoxLayout;
class QLabel;

namespace parlune::ui::kit {

class ElidedLabel;

struct CardHead {
    QHBoxLayout* layout;
    QLabel* logo;
    ElidedLabel* first;
    ElidedLabel* second;  // small
    QLabel* pill;
};

// `logo_size`: the logo's side; `first_size`: the first line's pixel size (0: the style's).
CardHead card_head(int logo_size, int first_size);

}  // namespace parlune::ui::kit
