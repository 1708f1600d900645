#include "ui/history/history_delegate.h"

#include "ui/history/history_rows.h"
#include "ui/kit/format.h"
#include "ui/kit/paint_pill.h"
#include "ui/theme/theme.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolTip>
#include <QtMath>

namespace parlune::ui::history {

namespace {

// The space between a cell's edge and its text, as between a header section's edge and its title.
constexpr int kPadding = 10;
// Past this many texts kept, the cache starts again (a scroll through years of rows).
constexpr qsizetype kKept = 20000;

QFont pill_font(const QFont& base) {
    QFont font = base;
    font.setPixelSize(12);
    font.setWeight(QFont::ExtraBold);
    return font;
}

// The theme's colours, read once: cells are painted by the hundred.
const QColor& line_color() {
    static const QColor color(theme::LINE);
    return color;
}
const QColor& text_color() {
    static const QColor color(theme::TEXT);
    return color;
}

// Whether the cell's text reads right to left: the interface's direction, but for the islands.
bool reads_right_to_left(const QStyleOptionViewItem& option, int column) {
    return option.direction == Qt::RightToLeft && !reads_left_to_right(column);
}

}  // namespace

HistoryDelegate::Line HistoryDelegate::laid_out(const QString& text, bool right_to_left, const QFont& font) {
    auto layout = std::make_shared<QTextLayout>(text, font);  // plain text: stored texts are never markup
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(right_to_left ? Qt::RightToLeft : Qt::LeftToRight);
    // Laid out from x = 0 whatever the direction: the cell places it.
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (line.isValid())
        line.setPosition(QPointF(0, 0));
    layout->endLayout();
    Line out;
    out.layout = std::move(layout);
    if (line.isValid()) {
        out.ascent = line.ascent();
        out.width = qCeil(line.naturalTextWidth());
    }
    return out;
}

void HistoryDelegate::use_font(const QFont& font) const {
    if (cell_metrics_.height > 0 && font == font_ && shaped_[0].size() + shaped_[1].size() <= kKept)
        return;
    shaped_[0].clear();
    shaped_[1].clear();
    pills_.clear();
    font_ = font;
    const QFontMetrics cell(font);
    cell_metrics_ = {cell.ascent(), cell.height()};
    pill_font_ = pill_font(font);
    const QFontMetrics pill(pill_font_);
    pill_metrics_ = {pill.ascent(), pill.height()};
}

HistoryDelegate::Shaped& HistoryDelegate::shaped(const QString& text, bool right_to_left,
                                                 const QFont& font) const {
    use_font(font);
    QHash<QString, Shaped>& kept = shaped_[right_to_left ? 1 : 0];
    auto found = kept.find(text);
    if (found == kept.end()) {
        Shaped s;
        s.whole = laid_out(text, right_to_left, font);
        found = kept.insert(text, std::move(s));
    }
    return *found;
}

void HistoryDelegate::draw(QPainter* painter, const Line& line, const QRect& area, Qt::Alignment align,
                           Metrics metrics) {
    if (!line.layout)
        return;
    // Every cell's baseline where the cell font puts it, whichever fallback font a text was shaped in.
    const qreal baseline = area.top() + (area.height() - metrics.height) / 2.0 + metrics.ascent;
    const qreal x = (align & Qt::AlignRight) ? area.right() + 1 - line.width : area.left();
    line.layout->draw(painter, QPointF(x, baseline - line.ascent));
}

int HistoryDelegate::cell_width(int column, const QString& text, const QFont& font) const {
    if (column == kResultColumn) {
        if (text.isEmpty())
            return 0;
        // The pill (its text and 10 px each side) 8 px in from the padding on both sides.
        use_font(font);
        return QFontMetrics(pill_font_).horizontalAdvance(text) + 20 + 2 * (8 + kPadding) + 1;
    }
    return shaped(text, false, font).whole.width + 2 * kPadding;
}

void HistoryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    painter->save();
    // The selected row on the line colour; every row ends on a 1 px line.
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, line_color());
    painter->fillRect(QRect(option.rect.left(), option.rect.bottom(), option.rect.width(), 1), line_color());
    if (index.column() == kResultColumn)
        paint_pill(painter, option, index);
    else
        paint_text(painter, option, index);
    painter->restore();
}

void HistoryDelegate::paint_text(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty())
        return;
    const bool rtl = reads_right_to_left(option, index.column());
    Shaped& s = shaped(text, rtl, option.font);
    const QRect area = option.rect.adjusted(kPadding, 0, -kPadding, 0);
    const Line* shown = &s.whole;
    if (s.whole.width > area.width()) {
        if (s.cut_for != area.width()) {
            // A modem id is told from the others by its end.
            const Qt::TextElideMode mode = index.column() == kModemColumn ? Qt::ElideMiddle : Qt::ElideRight;
            const QString cut = QFontMetrics(option.font).elidedText(text, mode, area.width());
            s.cut = laid_out(cut, rtl, option.font);
            s.cut_for = area.width();
        }
        shown = &s.cut;
    }
    const Qt::Alignment align =
        QStyle::visualAlignment(option.direction, Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt()) &
                                                      Qt::AlignHorizontal_Mask);
    painter->setPen(text_color());
    draw(painter, *shown, area, align, cell_metrics_);
}

// The outcome pill at the leading edge of the cell, 8 px in: padding 4 10, radius 10, 12 px, weight 800.
void HistoryDelegate::paint_pill(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const QString tone = index.data(kToneRole).toString();
    if (tone.isEmpty())
        return;
    const QString text = index.data(Qt::DisplayRole).toString();
    use_font(option.font);
    auto found = pills_.find(text);
    if (found == pills_.end()) {
        Shaped s;
        s.whole = laid_out(text, option.direction == Qt::RightToLeft, pill_font_);
        found = pills_.insert(text, std::move(s));
    }
    const QRect area = option.rect.adjusted(8 + kPadding, 8, -8 - kPadding, -8);
    QRect pill(area.topLeft(), QSize(std::min(found->whole.width + 20, area.width()), area.height()));
    if (option.direction == Qt::RightToLeft)
        pill.moveRight(area.right());
    kit::paint_pill(painter, QRectF(pill), kit::pill_colors(tone));
    draw(painter, found->whole, pill.adjusted(10, 0, -10, 0), Qt::AlignLeft, pill_metrics_);
}

QSize HistoryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    return {cell_width(index.column(), index.data(Qt::DisplayRole).toString(), option.font), 44};
}

bool HistoryDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event && view && event->type() == QEvent::ToolTip && index.isValid() &&
        index.column() != kResultColumn) {
        const QString text = index.data(Qt::DisplayRole).toString();
        if (!text.isEmpty() && cell_width(index.column(), text, option.font) > option.rect.width()) {
            // The whole text, as text: stored texts are never markup.
            QString tip = text;
            if (option.direction == Qt::RightToLeft && reads_left_to_right(index.column()))
                tip = kit::ltr(tip);
            QToolTip::showText(event->globalPos(), Qt::convertFromPlainText(tip, Qt::WhiteSpaceNoWrap),
                               view->viewport(), option.rect);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

}  // namespace parlune::ui::history
