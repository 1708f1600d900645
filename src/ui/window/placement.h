#pragma once
// Where the main window opens: inside the screen it opens on, at its described size when that fits with
// its frame, maximised when it does not; never below its minimum, and that minimum never larger than the
// screen's free area (a 1366x768 laptop at 150 % leaves 911x472 logical pixels: the pages scroll).
#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace parlune::ui::window {

struct Placement {
    QRect geometry;  // the window without its frame; when maximised, the size it takes back when restored
    bool maximised = false;
};

// The described minimum cut to what a screen's free area `available` leaves a window of frame `frame`.
QSize fitting_minimum(const QRect& available, const QMargins& frame, const QSize& minimum);

// On a screen whose free area (without the task bar) is `available`, for a frame of `frame`: the described
// size, at least the fitting minimum, centred in the area when it fits there with its frame; else
// maximised, with the described size cut to the area as its restored size.
Placement first_placement(const QRect& available, const QMargins& frame, const QSize& described,
                          const QSize& minimum);

// Shows `window` as first_placement says on its screen, for the size and minimum it has been given. From
// then on the window's minimum is the one it had, cut to the free area of the screen it is on, again
// whenever it changes screens or that area changes (a task bar moved, another scale).
void show_placed(QWidget& window);

}  // namespace parlune::ui::window
