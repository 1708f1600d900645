#pragma once
// The program's style: Qt's Fusion, whose keyboard focus mark on a push button is drawn as a ring that
// follows the button's rounded corners, in the button's text colour, instead of Fusion's square frame.
#include <QProxyStyle>

namespace parlune::ui::theme {

class AppStyle : public QProxyStyle {
    Q_OBJECT
public:
    AppStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

// The corner radius in pixels that the style sheet gives a push button, by its object name and properties.
int button_radius(const QWidget* button);

}  // namespace parlune::ui::theme
