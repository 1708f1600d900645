#pragma once
// A soft shadow under a card, painted on the card's parent beneath it from an image made once per card size:
// the look of Qt's drop-shadow effect without rendering the card and its children off screen on every paint.
// Interface thread.
#include <QColor>
#include <QPoint>

class QWidget;

namespace parlune::ui::kit {

struct Shadow {
    int blur = 0;  // radius
    QPoint offset;
    QColor color;
};

// Gives `card` its shadow for as long as it lives, whatever parent it gets later. The parent is meant to be a
// plain container: the shadow is drawn over its background, before its children.
void cast_shadow(QWidget* card, const Shadow& shadow);

}  // namespace parlune::ui::kit
