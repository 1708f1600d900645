/*
 * Breaks a row of items into lines, starting a new one when the next item would pass the right
 * edge. A single pass, arrange(), does both the measuring and the placing: heightForWidth() runs
 * it without touching the items and setGeometry() runs it for real, so the height asked for and
 * the lines drawn follow the same breaks. The layout owns the items in items_ until takeAt() hands
 * one over.
 */
#include "ui/kit/flow_layout.h"

#include <QStyle>
#include <QWidget>
#include <algorithm>

namespace parlune::ui::kit {

FlowLayout::FlowLayout(int h_spacing, int v_spacing) : h_spacing_(h_spacing), v_spacing_(v_spacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    // Each item leaves the list before it is deleted; null from the empty list ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
    items_.append(item);
}

int FlowLayout::count() const {
    return static_cast<int>(items_.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    // Qt walks a layout by index until it gets null, so an index past the end is a normal call.
    return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size())
        return nullptr;
    return items_.takeAt(index);
}

Qt::Orientations FlowLayout::expandingDirections() const {
    return {};
}

bool FlowLayout::hasHeightForWidth() const {
    return true;
}

int FlowLayout::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const {
    // As narrow as the widest single item: everything else goes onto further lines.
    QSize size;
    for (const QLayoutItem* item : items_)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
    // Everything on one line.
    int width = 0;
    int height = 0;
    int shown = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // Spacing goes only between items that show: widths 40, 50 and 30 with a spacing of 6 give
        // 132.
        width += hint.width() + (shown++ > 0 ? h_spacing_ : 0);
        height = std::max(height, hint.height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    const Qt::LayoutDirection direction =
        parentWidget() ? parentWidget()->layoutDirection() : Qt::LeftToRight;
    int x = area.x();
    int y = area.y();
    int line_height = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        // A wide item is cut to the area's width but never below its own minimum, so it can still
        // overrun the edge.
        QSize size = item->sizeHint().boundedTo(QSize(area.width(), QWIDGETSIZE_MAX));
        size = size.expandedTo(item->minimumSize());
        if (item->hasHeightForWidth())
            size.setHeight(item->heightForWidth(size.width()));
        // QRect::right() is one less than the edge, hence the + 1: in an area 100 wide from 0, an
        // item at 60 stays if it is 40 wide and wraps at 41. The first test keeps an item too wide
        // for any line from leaving an empty line above it.
        if (x > area.x() && x + size.width() > area.right() + 1) {
            x = area.x();
            y += line_height + v_spacing_;
            line_height = 0;
        }
        if (apply)
            item->setGeometry(QStyle::visualRect(direction, area, QRect(QPoint(x, y), size)));
        x += size.width() + h_spacing_;
        line_height = std::max(line_height, size.height());
    }
    const QMargins m = contentsMargins();
    // y started below the top margin, so only the bottom one is still to add.
    return y + line_height - rect.y() + m.bottom();
}

}  // namespace parlune::ui::kit
