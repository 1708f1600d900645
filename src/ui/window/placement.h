#pragma once
// Where the main window opens: inside the screen it opens on, at its described size when that fits with
// its frame, maximised when it does not; never below its minimum.
#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace parlune::ui::window {

struct Placement {
    QRect geometry;  // the window without its frame; when maximised, the size it takes back when restored
    bool maximised = false;
};

// On a screen whose free area (without the task bar) is `available`, for a frame of `frame`: the described
// size, at least the minimum, centred in the area when it fits there with its frame; else maximised, with
// the described size cut to the area as its restored size.
Placement first_placement(const QRect& available, const QMargins& frame, const QSize& described,
                          const QSize& minimum);

// Shows `window` as first_placement says on its screen, for the size and minimum it has been given.
void show_placed(QWidget& window);

}  // namespace parlune::ui::window
