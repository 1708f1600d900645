#include "ui/history/history_delegate.h"

#include "ui/history/history_rows.h"
#include "ui/kit/format.h"
#include "ui/kit/paint_pill.h"
#include "ui/theme/theme.h"

#include <QAbstractItemView>
#include <QGlyphRun>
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
// The drawn texts kept, in KiB: a few screenfuls of cells.
constexpr int kKeptKiB = 8 * 1024;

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
const QColor& surface_color() {
    static const QColor color(theme::SURF);
    return color;
}

// Where a line's origin lands in `area`: on the baseline a font of `height` and `ascent` centred in it has.
QPointF origin_of(qreal line_ascent, int line_width, const QRect& area, Qt::Alignment align, int height,
                  int ascent) {
    const qreal baseline = area.top() + (area.height() - height) / 2.0 + ascent;
    const qreal x = (align & Qt::AlignRight) ? area.right() + 1 - line_width : area.left();
    return {x, baseline - line_ascent};
}

// Whether the cell's text reads right to left: the interface's direction, but for the islands.
bool reads_right_to_left(const QStyleOptionViewItem& option, int column) {
    return option.direction == Qt::RightToLeft && !reads_left_to_right(column);
}

}  // namespace

HistoryDelegate::HistoryDelegate(QObject* parent) : QStyledItemDelegate(parent), kept_(kKeptKiB, kKept) {}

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
    pill_widths_.clear();
    kept_.clear();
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
    line.layout->draw(painter,
                      origin_of(line.ascent, line.width, area, align, metrics.height, metrics.ascent));
}

void HistoryDelegate::draw_kept(QPainter* painter, const Line& line, const QRect& area, Qt::Alignment align,
                                const QRect& inside, const QColor& ground, bool right_to_left) const {
    if (!line.layout)
        return;
    const QPointF origin =
        origin_of(line.ascent, line.width, area, align, cell_metrics_.height, cell_metrics_.ascent);
    if (!keeping_ || !copies_exactly(painter)) {
        line.layout->draw(painter, origin);
        return;
    }
    // The glyphs land on the same pixels for the same fraction of a pixel under the origin.
    const QPoint whole(qFloor(origin.x()), qFloor(origin.y()));
    const QPointF part = origin - QPointF(whole);
    // The text, then what else its pixels depend on, as code units.
    QString key = line.layout->text();
    add_to_key(key, {right_to_left, qRound(part.x() * 64), qRound(part.y() * 64), ground.rgba(),
                     painter->pen().color().rgba()});
    if (const PixelCopies::Copy* kept = kept_.find(key)) {
        const QRect at(whole + kept->at, kept->pixels.size());
        if (inside.contains(at))
            painter->drawImage(at.topLeft(), kept->pixels);
        else
            line.layout->draw(painter, origin);
        return;
    }
    // Kept from its second showing: a text shown once (most dates) costs nothing more.
    if (!kept_.to_keep(key)) {
        line.layout->draw(painter, origin);
        return;
    }
    QRectF ink;
    for (const QGlyphRun& run : line.layout->glyphRuns())
        ink |= run.boundingRect();
    // Antialiasing and hinting reach a pixel or so past the outlines.
    const QRect box = ink.translated(part).toAlignedRect().adjusted(-2, -2, 2, 2);
    if (ink.isEmpty() || !inside.contains(box.translated(whole))) {
        line.layout->draw(painter, origin);
        return;
    }
    QImage pixels(box.size(), QImage::Format_ARGB32_Premultiplied);
    pixels.fill(ground);
    {
        QPainter onto(&pixels);
        onto.setRenderHints(painter->renderHints());
        onto.setPen(painter->pen());
        line.layout->draw(&onto, part - QPointF(box.topLeft()));
    }
    painter->drawImage(whole + box.topLeft(), pixels);
    // Drawn over an opaque ground, the pixels are opaque.
    kept_.keep(key, std::move(pixels), box.topLeft(), ground.alpha() == 255);
}

int HistoryDelegate::cell_width(int column, const QString& text, const QFont& font) const {
    if (column == kResultColumn) {
        if (text.isEmpty())
            return 0;
        // The pill (its text and 10 px each side) 8 px in from the padding on both sides.
        use_font(font);
        auto width = pill_widths_.find(text);
        if (width == pill_widths_.end())
            width = pill_widths_.insert(text, QFontMetrics(pill_font_).horizontalAdvance(text));
        return *width + 20 + 2 * (8 + kPadding) + 1;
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
        auto cut = s.cuts.find(area.width());
        if (cut == s.cuts.end()) {
            if (s.cuts.size() >= 4)
                s.cuts.clear();
            // A modem id is told from the others by its end.
            const Qt::TextElideMode mode = index.column() == kModemColumn ? Qt::ElideMiddle : Qt::ElideRight;
            cut = s.cuts.insert(
                area.width(),
                laid_out(QFontMetrics(option.font).elidedText(text, mode, area.width()), rtl, option.font));
        }
        shown = &*cut;
    }
    const Qt::Alignment align =
        QStyle::visualAlignment(option.direction, Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt()) &
                                                      Qt::AlignHorizontal_Mask);
    painter->setPen(text_color());
    // The cell's ground under its text: the selection's, or the table's (the row's line is at its bottom).
    const bool selected = option.state & QStyle::State_Selected;
    draw_kept(painter, *shown, area, align, option.rect.adjusted(0, 0, 0, -1),
              selected ? line_color() : surface_color(), rtl);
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
    const bool rtl = option.direction == Qt::RightToLeft;
    if (rtl)
        pill.moveRight(area.right());
    const auto paint = [&](QPainter* onto, const QRect& at) {
        kit::paint_pill(onto, QRectF(at), kit::pill_colors(tone));
        draw(onto, found->whole, at.adjusted(10, 0, -10, 0), Qt::AlignLeft, pill_metrics_);
    };
    if (!keeping_ || !copies_exactly(painter)) {
        paint(painter, pill);
        return;
    }
    // A pill is copied as its text's cells are: the whole pill on the cell's ground, by what its pixels
    // depend on (the text's place within its pixel among them).
    const QColor& ground = (option.state & QStyle::State_Selected) ? line_color() : surface_color();
    const QPointF origin = origin_of(found->whole.ascent, found->whole.width, pill.adjusted(10, 0, -10, 0),
                                     Qt::AlignLeft, pill_metrics_.height, pill_metrics_.ascent);
    const QPointF part = origin - QPointF(qFloor(origin.x()), qFloor(origin.y()));
    QString key = QStringLiteral("pill:") + tone + u':' + text;
    add_to_key(
        key, {rtl, pill.width(), pill.height(), qRound(part.x() * 64), qRound(part.y() * 64), ground.rgba()});
    if (const PixelCopies::Copy* kept = kept_.find(key)) {
        painter->drawImage(pill.topLeft(), kept->pixels);
        return;
    }
    if (!kept_.to_keep(key)) {
        paint(painter, pill);
        return;
    }
    QImage pixels(pill.size(), QImage::Format_ARGB32_Premultiplied);
    pixels.fill(ground);
    {
        QPainter onto(&pixels);
        onto.setRenderHints(painter->renderHints());
        paint(&onto, QRect(QPoint(0, 0), pill.size()));
    }
    painter->drawImage(pill.topLeft(), pixels);
    kept_.keep(key, std::move(pixels), QPoint(), ground.alpha() == 255);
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
