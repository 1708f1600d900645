/*
 * Brings existing widgets up to date by comparing what they show with the new value and touching
 * them only on a difference. set_operator_logo() takes its picture from operator_pixmap(), which
 * shares scaled logos through QPixmapCache, and falls back to a text dot when there is none.
 */
#include "ui/kit/in_place.h"

#include "ui/kit/widgets.h"
#include "ui/theme/theme.h"

#include <QLabel>
#include <QPixmap>
#include <QPixmapCache>
#include <QVariant>
#include <QWidget>

namespace parlune::ui::kit {

namespace {

// The logo of a known operator (any case) scaled to `size`, loaded once per size; null otherwise.
QPixmap operator_pixmap(const QString& operator_name, int size) {
    for (const auto& entry : theme::OPERATOR_COLORS) {
        if (operator_name.compare(entry.name, Qt::CaseInsensitive) != 0)
            continue;
        const QString path = theme::resource_path(QStringLiteral("assets/operators/") +
                                                  QString(entry.name).toLower() + ".png");
        const QString key = QStringLiteral("operator-logo:%1:%2").arg(path).arg(size);
        QPixmap pix;
        // A failed load leaves `pix` null and caches nothing, so the caller shows the dot and the
        // next call tries the file again.
        if (!QPixmapCache::find(key, &pix) && pix.load(path)) {
            pix = pix.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            QPixmapCache::insert(key, pix);
        }
        return pix;
    }
    return {};
}

}  // namespace

void set_text(QLabel* label, const QString& text) {
    if (label->text() != text)
        label->setText(text);
}

void set_look(QWidget* widget, const char* property, const QString& value) {
    const QVariant now = widget->property(property);
    // An unset property reads as an invalid QVariant, and setting an invalid one removes a dynamic
    // property; the empty value relies on both.
    if (value.isEmpty() ? !now.isValid() : now.toString() == value)
        return;
    widget->setProperty(property, value.isEmpty() ? QVariant() : QVariant(value));
    repolish(widget);
}

void set_shown(QWidget* widget, bool shown) {
    // isHidden() is the widget's own state: inside a parent not yet shown, isVisible() would be
    // false even for a widget meant to show.
    if (widget->isHidden() == shown)
        widget->setVisible(shown);
}

void set_operator_logo(QLabel* logo, const QString& operator_name, int size) {
    const QPixmap pix = operator_pixmap(operator_name, size);
    if (!pix.isNull()) {
        // Copies of one cached pixmap share a cache key, so an equal key means the same picture.
        if (logo->pixmap().cacheKey() != pix.cacheKey())
            logo->setPixmap(pix);
        return;
    }
    set_text(logo, QStringLiteral("\u25CF"));
    // Styled only while the label has no style sheet, so repeated refreshes skip this; size 32
    // gives a 16 px dot.
    if (logo->styleSheet().isEmpty()) {
        logo->setStyleSheet(
            QStringLiteral("color: %1; font-size: %2px;").arg(theme::MUTED, QString::number(size / 2)));
        logo->setAlignment(Qt::AlignCenter);
    }
}

}  // namespace parlune::ui::kit
