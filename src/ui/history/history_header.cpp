#include "ui/history/history_header.h"

#include <QHelpEvent>
#include <QToolTip>

namespace parlune::ui::history {

HistoryHeader::HistoryHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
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
        if (isSectionHidden(section))
            title.prepend(QChar(0));
        titles << title;
    }
    titles << QString::number(isSortIndicatorShown() ? sortIndicatorSection() : -1);
    if (!hint_.isValid() || titles != hint_titles_) {
        hint_ = QHeaderView::sizeHint();
        hint_titles_ = titles;
    }
    return hint_;
}

void HistoryHeader::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        paddings_.clear();
        advances_.clear();
        hint_ = QSize();
    }
    QHeaderView::changeEvent(event);
}

bool HistoryHeader::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int section = logicalIndexAt(help->pos());
        if (section >= 0 && model()) {
            const QString title = model()->headerData(section, orientation()).toString();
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
