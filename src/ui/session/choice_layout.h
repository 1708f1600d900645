#pragma once
// Where a reply's choice buttons go in the choice area of the session screen. Interface thread only.
#include "parser/menu_parser.h"

#include <QList>
#include <functional>

class QVBoxLayout;

namespace parlune::ui::session {

class ChoiceButton;

// The most buttons one reply gets, the navigation row's included: far more than an operator's screen
// holds, few enough that building and laying them out takes a few tens of milliseconds whatever was
// received. The choices past them are answered by typing their key.
inline constexpr qsizetype CHOICE_BUTTONS_MAX = 200;
// The most of those in the navigation row, which does not wrap.
inline constexpr qsizetype NAV_BUTTONS_MAX = 8;
// The most of a group heading shown, in code points; past it, the marker of cut texts.
inline constexpr qsizetype GROUP_TEXT_MAX = 160;

// The choices that get a button, each list in reply order, and how many get none past the bounds above.
struct ButtonedChoices {
    QList<const parser::Choice*> regular;
    QList<const parser::Choice*> nav;
    qsizetype left_out = 0;
};
// Only the choices that get a button are taken: a reply of 4 MiB may hold a million of them. The pointers
// point into `choices`.
ButtonedChoices buttoned_choices(const QList<parser::Choice>& choices);

// Up to four short plain choices (at most 14 characters, no details, no group) side by side as compact
// buttons, else one per line under a heading each time their group changes; the navigation choices last,
// in one row. Inserted before the area's last item, its stretch; `make` gives each button, told whether it
// is a compact one. Returns the number of choices left without a button past the bounds above.
qsizetype place_choices(QVBoxLayout* area, const QList<parser::Choice>& choices,
                        const std::function<ChoiceButton*(const parser::Choice&, bool compact)>& make);

// Empties the area but its last item, the stretch: widgets hidden, and deleted later but for the choice
// buttons, which their maker keeps; rows emptied and deleted later.
void clear_choices(QVBoxLayout* area);

}  // namespace parlune::ui::session
