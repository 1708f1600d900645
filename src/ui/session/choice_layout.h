#pragma once
// Where a reply's choice buttons go in the choice area of the session screen. Interface thread only.
#include "parser/menu_parser.h"

#include <QList>
#include <functional>

class QVBoxLayout;

namespace parlune::ui::session {

class ChoiceButton;

// Up to four short plain choices (at most 14 characters, no details, no group) side by side as compact
// buttons, else one per line under a heading each time their group changes; the navigation choices last,
// in one row. Inserted before the area's last item, its stretch; `make` builds each button.
void place_choices(QVBoxLayout* area, const QList<parser::Choice>& choices,
                   const std::function<ChoiceButton*(const parser::Choice&)>& make);

// Empties the area but its last item, the stretch: widgets hidden and deleted later, rows emptied and
// deleted later.
void clear_choices(QVBoxLayout* area);

}  // namespace parlune::ui::session
