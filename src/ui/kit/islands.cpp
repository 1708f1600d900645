/*
 * Keeps left-to-right pieces in order and labels on the reading side when the interface may run
 * right to left. island() and path_island() wrap text through ltr(), and text_direction() skips
 * whatever such marks enclose. align_leading() attaches a filter object to a label that aligns it
 * at once and again whenever its layout direction changes.
 */
#include "ui/kit/islands.h"

#include "i18n/strings.h"
#include "ui/kit/format.h"

#include <QEvent>
#include <QLabel>
#include <algorithm>

namespace parlune::ui::kit {

namespace {

Qt::Alignment leading(Qt::LayoutDirection direction, Qt::Alignment vertical) {
    // AlignAbsolute stops Qt from mirroring left and right itself; without it, the right chosen
    // here would turn back into left in a right-to-left label.
    return Qt::AlignAbsolute | (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | vertical;
}

// Keeps a label's alignment on the reading start when its layout direction changes.
class LeadingAlignment : public QObject {
public:
    // The label is the parent and so deletes this object with itself.
    LeadingAlignment(QLabel* label, Qt::Alignment vertical) : QObject(label), vertical_(vertical) {
        label->installEventFilter(this);
        label->setAlignment(leading(label->layoutDirection(), vertical_));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::LayoutDirectionChange) {
            auto* label = static_cast<QLabel*>(watched);
            label->setAlignment(leading(label->layoutDirection(), vertical_));
        }
        return QObject::eventFilter(watched, event);
    }

private:
    Qt::Alignment vertical_;
};

}  // namespace

QString island(const QString& text) {
    return i18n::is_rtl() ? ltr(text) : text;
}

QString path_island(const QString& path) {
    QString out;
    out.reserve(path.size() * 2);
    for (const QChar c : path) {
        if (c == u' ') {
            out += QChar(0x00a0);
            continue;
        }
        out += c;
        // In "C:\a b" a joiner follows the colon and the backslash, and the space has become a
        // no-break one.
        if (c == u'\\' || c == u'/' || c == u':' || c == u'-')
            out += QChar(0x2060);
    }
    return ltr(out);
}

Qt::LayoutDirection text_direction(const QString& text, Qt::LayoutDirection fallback) {
    int isolates = 0;
    for (const char32_t c : text.toUcs4()) {
        switch (QChar::direction(c)) {
            case QChar::DirLRI:
            case QChar::DirRLI:
            case QChar::DirFSI:
                ++isolates;
                break;
            case QChar::DirPDI:
                // An unmatched closing mark must not take the count below zero, or the letters
                // after it would be ignored as if they were inside an island.
                isolates = std::max(0, isolates - 1);
                break;
            case QChar::DirL:
                if (isolates == 0)
                    return Qt::LeftToRight;
                break;
            case QChar::DirR:
            case QChar::DirAL:
                if (isolates == 0)
                    return Qt::RightToLeft;
                break;
            default:
                break;
        }
    }
    return fallback;
}

void align_leading(QLabel* label, Qt::Alignment vertical) {
    new LeadingAlignment(label, vertical);
}

}  // namespace parlune::ui::kit
