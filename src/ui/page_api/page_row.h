#pragma once
// One page of the window as the composition lists it: the window builds its side bar, its stack, its
// badges and its close from these rows, in their order, and names no page itself.
#include "ui/kit/page_scroll.h"
#include "ui/page_api/deps.h"
#include "ui/page_api/page.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace parlune::ui::page_api {

// The count on a side-bar button; hidden at zero.
struct Badge {
    qint64 count = 0;
    bool danger = false;  // red, else amber
};

struct PageRow {
    PageKey key = PageKey::Vantro;
    // The side-bar group's message key; the rows of one group follow each other.
    QString group;
    // A page of blocks at its natural height, or one whose lists scroll inside it at the window's height.
    kit::PageScroll::Height height = kit::PageScroll::Height::Natural;
    // Under a header of the window's own: "page.<name>.title" and "page.<name>.subtitle".
    bool titled = false;
    // Makes the page as a child of `parent`, where it stays: a finished page moved under the application's
    // style sheet is styled again, widget by widget. A page made fills itself from the stores: the showing
    // that made it does not refresh it again.
    std::function<Page*(const PageDeps&, QWidget* parent)> make;
    // Its side-bar count after every scan and data change; none: no badge.
    std::function<Badge(const PageDeps&)> badge;
};

// In side-bar order, which is also the stack's.
using PageRows = QList<PageRow>;

// The rows' page names, in their order.
inline QStringList page_names(const PageRows& rows) {
    QStringList names;
    for (const PageRow& row : rows)
        names << page_name(row.key);
    return names;
}

}  // namespace parlune::ui::page_api
