/*
 * Draws one line of text, cut to the label's width at each paint, while QLabel keeps the whole
 * text. The size hints, the cut and the tooltip all measure with shown_font, so they agree with
 * what is painted. The tooltip depends on text, font and width, so update_tip runs after a change
 * to any of them. Text must therefore be changed through set_full_text, as a plain setText leaves
 * the tooltip behind.
 */
#include "ui/kit/elided_label.h"

#include "base/text.h"
#include "ui/kit/islands.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <algorithm>
#include <cmath>

namespace parlune::ui::kit {

ElidedLabel::ElidedLabel(const QString& text, const QString& name, QWidget* parent) : QLabel(parent) {
    if (!name.isEmpty())
        setObjectName(name);
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    set_full_text(text);
}

void ElidedLabel::set_emphasis(int pixel_size, bool bold) {
    pixel_size_ = pixel_size;
    bold_ = bold;
    // The emphasis changes the text's width and height, so the layout has to ask for the size
    // hints again.
    updateGeometry();
    update_tip();
    update();
}

void ElidedLabel::set_full_text(const QString& text) {
    if (text == this->text())
        return;
    setText(text);
    update_tip();
}

// Works on a copy of the label's font, so the style's own font stays untouched and a later style
// change still shows through wherever no emphasis overrides it.
QFont ElidedLabel::shown_font() const {
    QFont f = font();
    if (bold_)
        f.setBold(true);
    if (pixel_size_ > 0)
        f.setPixelSize(pixel_size_);
    return f;
}

bool ElidedLabel::elided() const {
    const int room = contentsRect().width();
    return QFontMetrics(shown_font()).horizontalAdvance(text()) > room;
}

QSize ElidedLabel::sizeHint() const {
    const QFontMetrics fm(shown_font());
    const QMargins m = contentsMargins();
    // The extra pixel makes the room wider than the text, so a label given its hinted width is not
    // elided.
    return {fm.horizontalAdvance(text()) + m.left() + m.right() + 1, fm.height() + m.top() + m.bottom()};
}

QSize ElidedLabel::minimumSizeHint() const {
    // Room for a few characters and the "…"; less text than that needs only its own width.
    const QFontMetrics fm(shown_font());
    const QMargins m = contentsMargins();
    // If the sample measures 45 pixels, a text of 20 asks for 21 and a text of 200 asks for 45.
    const int least =
        std::min(fm.horizontalAdvance(text()) + 1, fm.horizontalAdvance(QStringLiteral("0000\u2026")));
    return {least + m.left() + m.right(), fm.height() + m.top() + m.bottom()};
}

void ElidedLabel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QFont f = shown_font();
    painter.setFont(f);
    const QRect area = contentsRect();
    const QString shown = QFontMetrics(f).elidedText(text(), Qt::ElideRight, area.width());
    // The text's own direction orders it (the page's when it has none of its own); the page's places it.
    painter.setLayoutDirection(text_direction(shown, layoutDirection()));
    style()->drawItemText(&painter, area,
                          QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter),
                          palette(), isEnabled(), shown, foregroundRole());
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    update_tip();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // A new font can make the text fit or overflow without any resize.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        update_tip();
}

void ElidedLabel::update_tip() {
    // The tooltip is rich text, so the text is escaped, and nobr keeps it on one line. Text that
    // fits clears the tooltip.
    const QString tip = elided()
                            ? QStringLiteral("<nobr>") + base::html_escape(text()) + QStringLiteral("</nobr>")
                            : QString();
    if (toolTip() != tip)
        setToolTip(tip);
}

}  // namespace parlune::ui::kit
