/*
 * Chooses which of a reply's choices get a button, lays them out above the area's closing stretch,
 * and takes them out again before the next reply. place_choices bounds the list through
 * buttoned_choices, then picks one compact row or a list under headings, with the navigation row
 * last. The buttons belong to whoever `make` gets them from: clearing hides them and frees the
 * headings and rows.
 */
#include "ui/session/choice_layout.h"

#include "base/text.h"
#include "ui/kit/format.h"
#include "ui/session/choice_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

namespace parlune::ui::session {

namespace {

// Hidden; deleted later unless a choice button, which its maker keeps for the next replies.
void drop(QWidget* widget) {
    // Out of its layout a widget keeps its parent and would stay painted where it was, so it is
    // hidden at once.
    widget->hide();
    if (!qobject_cast<ChoiceButton*>(widget))
        widget->deleteLater();
}

// takeAt hands the item over but not the widget it wraps, so each is dealt with separately.
void clear_row(QLayout* layout) {
    while (layout->count() > 0) {
        QLayoutItem* item = layout->takeAt(0);
        if (QWidget* widget = item->widget())
            drop(widget);
        delete item;
    }
    layout->deleteLater();
}

// One unfit choice is enough to refuse the row: "Oui" and "Non" share it, but a 15-character label
// beside them puts each on its own line.
bool compact(const QList<const parser::Choice*>& regular) {
    if (regular.isEmpty() || regular.size() > 4)
        return false;
    for (const parser::Choice* c : regular)
        if (base::cp_len(c->label) > 14 || c->has_info() || !c->group.isEmpty())
            return false;
    return true;
}

}  // namespace

// Navigation is served first so that a long menu cannot push it out. With 300 choices, 12 of them
// navigation, 8 and 192 get a button and 100 are left out. Room that one kind leaves unused is not
// lent to the other.
ButtonedChoices buttoned_choices(const QList<parser::Choice>& choices) {
    qsizetype nav_total = 0;
    for (const parser::Choice& c : choices)
        nav_total += c.is_nav ? 1 : 0;
    const qsizetype nav_room = std::min(nav_total, NAV_BUTTONS_MAX);
    const qsizetype regular_room = CHOICE_BUTTONS_MAX - nav_room;
    ButtonedChoices out;
    for (const parser::Choice& c : choices) {
        if (c.is_nav ? out.nav.size() < nav_room : out.regular.size() < regular_room)
            (c.is_nav ? out.nav : out.regular).append(&c);
        // Both lists are full, so the rest need not be read; the count left out comes from the
        // sizes.
        if (out.nav.size() == nav_room && out.regular.size() == regular_room)
            break;
    }
    out.left_out = choices.size() - out.regular.size() - out.nav.size();
    return out;
}

qsizetype place_choices(QVBoxLayout* area, const QList<parser::Choice>& choices,
                        const std::function<ChoiceButton*(const parser::Choice&, bool compact)>& make) {
    const ButtonedChoices picked = buttoned_choices(choices);
    const QList<const parser::Choice*>& regular = picked.regular;
    const QList<const parser::Choice*>& nav = picked.nav;

    int insert_at = 0;
    if (compact(regular)) {
        auto* row = new QHBoxLayout;
        for (const parser::Choice* c : regular)
            row->addWidget(make(*c, true));
        row->addStretch(1);
        area->insertLayout(insert_at++, row);
    } else {
        // A choice without a group does not reset this: groups A, none, A give a single heading.
        QString last_group;
        for (const parser::Choice* c : regular) {
            if (!c->group.isEmpty() && c->group != last_group) {
                // The heading is the operator's own text: plain, and bounded.
                auto* header = new QLabel;
                header->setTextFormat(Qt::PlainText);
                header->setObjectName(QStringLiteral("groupHeader"));
                header->setWordWrap(false);
                qsizetype budget = GROUP_TEXT_MAX;
                header->setText(kit::shown_text(c->group, budget));
                area->insertWidget(insert_at++, header);
                last_group = c->group;
            }
            area->insertWidget(insert_at++, make(*c, false), 0);
        }
    }
    if (!nav.isEmpty()) {
        auto* row = new QHBoxLayout;
        for (const parser::Choice* c : nav)
            row->addWidget(make(*c, false));
        row->addStretch(1);
        area->insertLayout(insert_at, row);
    }
    return picked.left_out;
}

void clear_choices(QVBoxLayout* area) {
    // Relies on the stretch being the last item; without it one button or row would stay behind.
    while (area->count() > 1) {
        QLayoutItem* item = area->takeAt(0);
        if (QWidget* widget = item->widget()) {
            drop(widget);
            delete item;
        } else if (QLayout* row = item->layout()) {
            // Here the item is the layout itself, which clear_row deletes later: deleting it as
            // well would free it twice.
            clear_row(row);
        } else {
            delete item;
        }
    }
}

}  // namespace parlune::ui::session
