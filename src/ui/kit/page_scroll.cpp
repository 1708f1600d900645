#include "ui/kit/page_scroll.h"

#include <QEvent>
#include <QScrollBar>
#include <algorithm>

namespace parlune::ui::kit {

PageScroll::PageScroll(QWidget* content, Height height, QWidget* parent) : PageScroll(height, parent) {
    set_content(content);
}

PageScroll::PageScroll(Height height, QWidget* parent) : QScrollArea(parent), height_(height) {
    setFrameShape(QFrame::NoFrame);
    // Sized here, not by the area: a resizable area would give the content no more than its minimum.
    setWidgetResizable(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void PageScroll::set_content(QWidget* content) {
    hint_.reset();
    setWidget(content);
    content->installEventFilter(this);
    fit();
}

int PageScroll::content_height(int width) const {
    const QWidget* content = widget();
    const bool hfw = content->hasHeightForWidth();
    if (height_ == Height::Natural)
        return hfw ? content->heightForWidth(width) : content->sizeHint().height();
    const int min = content->minimumSizeHint().height();
    return hfw ? std::max(min, content->heightForWidth(width)) : min;
}

QSize PageScroll::sizeHint() const {
    const QWidget* content = widget();
    if (!content)
        return QScrollArea::sizeHint();
    if (!hint_) {
        const QSize hint = content->sizeHint();
        hint_ = QSize(hint.width(), content_height(hint.width()));
    }
    // Room for the vertical bar: a window cut to a short screen must not lose its widest field under it.
    int bar = 0;
    if (verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        bar = verticalScrollBar()->sizeHint().width();
    return {hint_->width() + bar, hint_->height()};
}

void PageScroll::set_whole_height_asked(bool asked) {
    whole_height_asked_ = asked;
    updateGeometry();
}

bool PageScroll::hasHeightForWidth() const {
    return whole_height_asked_ && widget() && widget()->hasHeightForWidth();
}

int PageScroll::heightForWidth(int width) const {
    return widget() && whole_height_asked_ ? content_height(width) : QScrollArea::heightForWidth(width);
}

void PageScroll::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    fit();
}

bool PageScroll::viewportEvent(QEvent* event) {
    // A child of the view without a layout asks its parent, the view, to lay it out again.
    if (event->type() == QEvent::LayoutRequest)
        content_changed();
    return QScrollArea::viewportEvent(event);
}

bool PageScroll::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget() && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show))
        content_changed();
    return QScrollArea::eventFilter(watched, event);
}

// The area's own hints are the content's: the layout holding the area keeps them until told, and would
// otherwise give a page inside a page the height its body had before it was filled (or while hidden).
void PageScroll::content_changed() {
    hint_.reset();
    fit();
    updateGeometry();
}

// The content at the view's width (or its own minimum width, which then scrolls sideways) and at the
// height it needs, or the view's when that is more. When the content is taller than the view, the
// vertical scroll bar takes its share of the width first.
void PageScroll::fit() {
    QWidget* content = widget();
    if (!content || fitting_)
        return;
    fitting_ = true;
    const QSize view = maximumViewportSize();
    const int min_width = content->minimumSizeHint().width();
    int width = std::max(view.width(), min_width);
    int height = content_height(width);
    if (height > view.height() && verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) {
        width = std::max(view.width() - verticalScrollBar()->sizeHint().width(), min_width);
        height = content_height(width);
    }
    height = std::clamp(std::max(height, view.height()), content->minimumHeight(), content->maximumHeight());
    width = std::clamp(width, content->minimumWidth(), content->maximumWidth());
    if (content->size() != QSize(width, height))
        content->resize(width, height);
    fitting_ = false;
}

}  // namespace parlune::ui::kit
