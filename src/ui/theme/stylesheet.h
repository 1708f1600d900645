#pragma once
// The one global style sheet: every look is keyed on a widget class, an object name, a dynamic property
// or a Qt state. Applied once to the application, right after theme::load_fonts.
#include <QString>

namespace parlune::ui::theme {

// The whole sheet, built from the theme's constants and check_image() at the moment of the call.
QString stylesheet();

// One rule per entry of STATUS_COLORS, in its order, joined by "\n" (none after the last).
QString status_rules();

}  // namespace parlune::ui::theme
