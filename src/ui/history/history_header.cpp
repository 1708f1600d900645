/*
 * Draws the history table's column titles, cutting those too wide for their column, and copies
 * repeated sections from kept pixels. shown_title decides the cut from cached text widths and
 * paddings; initStyleOptionForIndex puts its result in the style option, so painting and the key
 * of the pixel cache both see the cut title. viewportEvent compares the same result with the full
 * title to choose a tooltip. The caches are filled from const methods and emptied in changeEvent,
 * so a cached value that depends on font or style has to be cleared there.
 */
#include "ui/history/history_header.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyleOptionHeaderV2>
#include <QToolTip>
#include <algorithm>

namespace parlune::ui::history {

namespace {

// The painted sections kept, in KiB: the sections of a few dozen column widths.
constexpr int kKeptKiB = 4 * 1024;
// Past this many sections seen once, their count starts again.
constexpr qsizetype kShown = 4096;

}  // namespace

HistoryHeader::HistoryHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent), kept_(kKeptKiB, kShown) {
    // As the table's own header.
    setSectionsClickable(true);
    setHighlightSections(true);
}

QFont HistoryHeader::title_font() const {
    // As the style sheet's header sections: 12 px, weight 800.
    QFont font = this->font();
    font.setPixelSize(12);
    font.setWeight(QFont::ExtraBold);
    return font;
}

QString HistoryHeader::shown_title(int section) const {
    const QString title = model() ? model()->headerData(section, orientation()).toString() : QString();
    if (title.isEmpty())
        return title;
    const QFontMetrics metrics(title_font());
    auto advance = advances_.find(title);
    if (advance == advances_.end())
        advance = advances_.insert(title, metrics.horizontalAdvance(title));
    // The padding is what the section's size hint has beyond its title: a hint of 84 for a title
    // 60 wide gives 24. In a column of 70 that leaves 46, so the title is cut to fit 46; from 84
    // up it is shown whole.
    auto padding = paddings_.find(title);
    if (padding == paddings_.end())
        padding = paddings_.insert(title, std::max(0, sectionSizeHint(section) - *advance));
    const int room = sectionSize(section) - *padding;
    if (*advance <= room)
        return title;
    return metrics.elidedText(title, Qt::ElideRight, std::max(0, room));
}

void HistoryHeader::initStyleOptionForIndex(QStyleOptionHeader* option, int section) const {
    QHeaderView::initStyleOptionForIndex(option, section);
    option->text = shown_title(section);
}

QSize HistoryHeader::sizeHint() const {
    QStringList titles;
    titles.reserve(count() + 1);
    for (int section = 0; section < count(); ++section) {
        QString title = model() ? model()->headerData(section, orientation()).toString() : QString();
        // A hidden section's title gets a null character in front, so that hiding or showing a
        // column alters the list and has the hint measured again.
        if (isSectionHidden(section))
            title.prepend(QChar(0));
        titles << title;
    }
    // The sorted section counts too, since its arrow can take room; -1 stands for no indicator.
    titles << QString::number(isSortIndicatorShown() ? sortIndicatorSection() : -1);
    if (!hint_.isValid() || titles != hint_titles_) {
        hint_ = QHeaderView::sizeHint();
        hint_titles_ = titles;
    }
    return hint_;
}

void HistoryHeader::changeEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::FontChange:
        case QEvent::StyleChange:
            // A font or style change alters both measures and pixels, so it falls through; a
            // palette or direction change empties the pixels alone and keeps the measures.
            paddings_.clear();
            advances_.clear();
            hint_ = QSize();
            [[fallthrough]];
        case QEvent::PaletteChange:
        case QEvent::LayoutDirectionChange:
            kept_.clear();
            break;
        default:
            break;
    }
    QHeaderView::changeEvent(event);
}

void HistoryHeader::paintSection(QPainter* painter, const QRect& rect, int section) const {
    if (!keeping_ || !rect.isValid() || !copies_exactly(painter)) {
        QHeaderView::paintSection(painter, rect, section);
        return;
    }
    // The section's option as the header builds it: everything its pixels depend on but the style and the
    // font, whose changes empty the cache.
    QStyleOptionHeaderV2 option;
    initStyleOption(&option);
    initStyleOptionForIndex(&option, section);
    // The key holds no icon, so a section with one is painted directly.
    if (!option.icon.isNull()) {
        QHeaderView::paintSection(painter, rect, section);
        return;
    }
    // Neither the section's index nor its place is in the key, only its size: a section moved from
    // x = 100 to x = 140 with the same look finds its copy.
    QString key = option.text;
    add_to_key(key, {qint64(option.state), qint64(option.position), qint64(option.selectedPosition),
                     qint64(option.sortIndicator), qint64(option.textAlignment), qint64(option.orientation),
                     qint64(option.direction), qint64(option.textElideMode),
                     qint64(option.isSectionDragTarget), qint64(rect.width()), qint64(rect.height()),
                     option.palette.cacheKey(), qint64(painter->layoutDirection()),
                     qint64(painter->font().pixelSize()), qint64(painter->renderHints())});
    if (const PixelCopies::Copy* kept = kept_.find(key)) {
        painter->drawImage(rect.topLeft(), kept->pixels);
        return;
    }
    // Kept from its second showing: a width shown once costs nothing more.
    if (!kept_.to_keep(key)) {
        QHeaderView::paintSection(painter, rect, section);
        return;
    }
    QImage pixels(rect.size(), QImage::Format_ARGB32_Premultiplied);
    pixels.fill(Qt::transparent);
    {
        // Scoped so that painting onto the image has ended before its pixels are read. The base
        // class draws at `rect`, so the translation brings a section at x = 120 to column 0 of the
        // image.
        QPainter onto(&pixels);
        onto.setRenderHints(painter->renderHints());
        onto.setFont(painter->font());
        onto.setPen(painter->pen());
        onto.setBrush(painter->brush());
        onto.setLayoutDirection(painter->layoutDirection());
        onto.setBrushOrigin(painter->brushOrigin() - rect.topLeft());
        onto.translate(-rect.topLeft());
        QHeaderView::paintSection(&onto, rect, section);
    }
    // Only a section that covers its whole rectangle looks the same copied over whatever lies beneath.
    bool opaque = true;
    for (int y = 0; opaque && y < pixels.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        opaque = std::all_of(line, line + pixels.width(), [](QRgb p) { return qAlpha(p) == 255; });
    }
    if (!opaque) {
        kept_.refuse(key);
        QHeaderView::paintSection(painter, rect, section);
        return;
    }
    // Drawn before it is kept, since keep() is handed the image by move.
    painter->drawImage(rect.topLeft(), pixels);
    kept_.keep(key, std::move(pixels), QPoint(), true);
}

bool HistoryHeader::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int section = logicalIndexAt(help->pos());
        if (section >= 0 && model()) {
            const QString title = model()->headerData(section, orientation()).toString();
            // Only a cut title gets a tooltip. Returning true in both cases keeps the base class
            // from showing one of its own.
            if (shown_title(section) != title) {
                QToolTip::showText(help->globalPos(), title, viewport());
                event->accept();
            } else {
                QToolTip::hideText();
                event->ignore();
            }
            return true;
        }
    }
    return QHeaderView::viewportEvent(event);
}

}  // namespace parlune::ui::history
