#pragma once
// The whole program window for the pictures: each page, the settings dialog and the about box.
class QString;

namespace parlune::ui::screenshots {

// Renders, in the current language (i18n::set_language first), the main window in demonstration mode over
// the seeded history (seed.h) with a fixed clock, as `window-<page>-<lang>.png` for each page at the
// window's usual size, `window-<page>-1366-<lang>.png` as start-up places it on the 1366x768 screen (main.cpp
// gives the program that screen), `window-session-menu-1366-<lang>.png` with a menu of four choices open,
// then `window-settings-<lang>.png` and `window-about-<lang>.png`, into `folder`. The window's data folder is
// `folder`/window-data, made afresh. Prints each written path; returns the number of pictures that failed.
int render_window_pictures(const QString& folder, const QString& lang);

}  // namespace parlune::ui::screenshots
