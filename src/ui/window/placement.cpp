#include "ui/window/placement.h"

#include <QPointer>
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

QMargins frame_of(QWidget& window) {
    (void)window.winId();  // the native window, so that the platform can tell its frame where it can
    QMargins frame = window.windowHandle() ? window.windowHandle()->frameMargins() : QMargins();
    if (frame.isNull())
        frame = QMargins(0, kGuessedTitleBar, 0, 0);
    return frame;
}

// Keeps the minimum of the window it belongs to inside the free area of the window's screen: the minimum
// the window had when first placed, cut to that area, as the window changes screens or the area changes.
class MinimumOnScreen : public QObject {
public:
    MinimumOnScreen(QWidget& window, QSize described)
        : QObject(&window), window_(window), described_(described) {
        setObjectName(QStringLiteral("minimumOnScreen"));
    }

    void watch() {
        QWindow* handle = window_.windowHandle();
        if (!handle || watched_ == handle)
            return;
        watched_ = handle;
        connect(handle, &QWindow::screenChanged, this, [this](QScreen*) { follow_screen(); });
        follow_screen();
    }

    void fit() {
        const QScreen* screen = window_.screen();
        if (!screen)
            return;
        const QSize least = fitting_minimum(screen->availableGeometry(), frame_of(window_), described_);
        if (window_.minimumSize() != least)
            window_.setMinimumSize(least);
    }

private:
    void follow_screen() {
        disconnect(area_changed_);
        if (const QScreen* screen = window_.screen())
            area_changed_ = connect(screen, &QScreen::availableGeometryChanged, this, [this] { fit(); });
        fit();
    }

    QWidget& window_;
    QSize described_;
    QPointer<QWindow> watched_;
    QMetaObject::Connection area_changed_;
};

MinimumOnScreen& minimum_keeper(QWidget& window) {
    auto* keeper =
        window.findChild<MinimumOnScreen*>(QStringLiteral("minimumOnScreen"), Qt::FindDirectChildrenOnly);
    return keeper ? *keeper : *new MinimumOnScreen(window, window.minimumSize());
}

}  // namespace

QSize fitting_minimum(const QRect& available, const QMargins& frame, const QSize& minimum) {
    return minimum.boundedTo(available.size().shrunkBy(frame)).expandedTo(QSize(0, 0));
}

Placement first_placement(const QRect& available, const QMargins& frame, const QSize& described,
                          const QSize& minimum) {
    const QSize least = fitting_minimum(available, frame, minimum);
    const QSize wanted = described.expandedTo(least);
    const QSize outer = wanted.grownBy(frame);
    if (outer.width() <= available.width() && outer.height() <= available.height())
        return {centred(outer, available).marginsRemoved(frame), false};
    const QSize restored = available.size().shrunkBy(frame).boundedTo(wanted).expandedTo(least);
    return {centred(restored.grownBy(frame), available).marginsRemoved(frame), true};
}

void show_placed(QWidget& window) {
    const QMargins frame = frame_of(window);
    MinimumOnScreen& keeper = minimum_keeper(window);
    keeper.watch();
    keeper.fit();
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
