/*
 * Replaces Fusion's focus rectangle on buttons with a rounded ring and hands other primitives on
 * unchanged. When Qt asks for a button's focus frame, drawPrimitive gets the corner radius from
 * button_radius, which reads nothing but the object name and two properties. Neither keeps any
 * state.
 */
#include "ui/theme/app_style.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

namespace parlune::ui::theme {

AppStyle::AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

// Kept in step with the push-button rules of the style sheet.
int button_radius(const QWidget* button) {
    const QString name = button->objectName();
    if (name == QLatin1String("choice")) {
        // nav is tested before compact because the sheet's nav rule stands later with equal
        // weight: with both set, 18 wins over 20.
        if (button->property("nav").toBool())
            return 18;
        return button->property("compact").toBool() ? 20 : 16;
    }
    if (name == QLatin1String("chip"))
        return 18;
    if (name == QLatin1String("small"))
        return 10;
    if (name == QLatin1String("seg"))
        return 9;
    if (name == QLatin1String("link"))
        return 4;
    return 12;
}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    if (element != PE_FrameFocusRect || !button) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // Like Fusion, only once the keyboard has moved the focus: a click leaves no mark.
    if (!(option->state & State_KeyboardFocusChange))
        return;
    constexpr qreal kInset = 3.0;
    constexpr qreal kWidth = 2.0;
    const QRectF ring = QRectF(button->rect()).adjusted(kInset, kInset, -kInset, -kInset);
    // The ring lies 3 pixels inside the button, so its radius shrinks by 3: 12 gives 9. The cap
    // stops it at half the ring's height, and 0 covers buttons lower than 6 pixels.
    const qreal radius =
        std::max<qreal>(0.0, std::min<qreal>(button_radius(button) - kInset, ring.height() / 2));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(option->palette.color(QPalette::ButtonText), kWidth));
    // A pen straddles its path, so one more pixel inward keeps the stroke inside the ring.
    const qreal half = kWidth / 2;
    painter->drawRoundedRect(ring.adjusted(half, half, -half, -half), radius, radius);
    painter->restore();
}

}  // namespace parlune::ui::theme
