#pragma once
// The whole program window for the pictures: each page, the settings dialog and the about box.
class QString;

namespace parlune::ui::screenshots {

// Renders, in the current language (i18n::set_language first), the main window in demonstration mode over
// the seeded history (seed.h) with a fixed clock, as `window-<page>-<lang>.png` for each page, then
// `window-settings-<lang>.png` and `window-about-<lang>.png`, into `folder`. The window's data folder is
// `folder`/window-data, made afresh. Prints each written path; returns the number of pictures that failed.
int render_window_pictures(const QString& folder, const QString& lang);

}  // namespace parlune::ui::screenshots
