#include "ui/window/placement.h"

#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace parlune::ui::window {

namespace {

// The frame of a window that the platform cannot measure before it is shown (X11 before the window
// manager took it): a title bar of this height.
constexpr int kGuessedTitleBar = 40;

QRect centred(const QSize& size, const QRect& area) {
    QRect r(QPoint(0, 0), size);
    r.moveCenter(area.center());
    // A window larger than the area keeps its title bar inside it.
    r.moveTopLeft(QPoint(std::max(r.left(), area.left()), std::max(r.top(), area.top())));
    return r;
}

}  // namespace

Placement first_placement(const QRect& available, const QMargins& frame, const QSize& described,
                          const QSize& minimum) {
    const QSize wanted = described.expandedTo(minimum);
    const QSize outer = wanted.grownBy(frame);
    if (outer.width() <= available.width() && outer.height() <= available.height())
        return {centred(outer, available).marginsRemoved(frame), false};
    const QSize restored = available.size().shrunkBy(frame).boundedTo(wanted).expandedTo(minimum);
    return {centred(restored.grownBy(frame), available).marginsRemoved(frame), true};
}

void show_placed(QWidget& window) {
    (void)window.winId();  // the native window, so that the platform can tell its frame where it can
    QMargins frame = window.windowHandle() ? window.windowHandle()->frameMargins() : QMargins();
    if (frame.isNull())
        frame = QMargins(0, kGuessedTitleBar, 0, 0);
    const QScreen* screen = window.screen();
    if (!screen) {
        window.show();
        return;
    }
    const Placement p =
        first_placement(screen->availableGeometry(), frame, window.size(), window.minimumSize());
    window.resize(p.geometry.size());
    window.move(p.geometry.topLeft() - QPoint(frame.left(), frame.top()));
    if (p.maximised)
        window.showMaximized();
    else
        window.show();
}

}  // namespace parlune::ui::window
