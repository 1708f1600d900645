#pragma once
// The kit gallery: every factory of the kit in its variants, on one page, for the screenshots.
#include "ui/kit/prompts.h"

#include <QString>

#include <functional>

class QWidget;

namespace parlune::ui::screenshots {

// The boxes of the pictured pages: every question answered yes (the clerk goes on), no box shown; a dialog
// and an information box go to the callbacks when set (a dialog is rejected otherwise).
class PicturePrompts : public kit::Prompts {
public:
    bool question(QWidget*, const kit::Question&) override { return true; }
    void information(QWidget*, const QString& title, const QString& text) override;
    void warning(QWidget*, const QString&, const QString&, const QString& = QString()) override {}
    void critical(QWidget*, const QString&, const QString&) override {}
    QString save_path(QWidget*, const QString&, const QString&, const QString&) override { return QString(); }
    int run_dialog(QDialog& dialog) override;

    std::function<int(QDialog&)> on_dialog;
    std::function<void(const QString& title, const QString& text)> on_information;
};

// A caption of a gallery itself (a developer's picture, not program text), in French or Arabic.
QString t(const char* fr, const char* ar);
// Runs the event loop until `done` holds (the worker pool's results come back through it); false after `ms`.
bool wait_for(const std::function<bool()>& done, int ms = 10000);

// Builds the gallery in the current language (i18n::set_language first); parentless.
QWidget* build_kit_gallery();
// Every chart with fixed data and with none, in cards as the pages show them; parentless.
QWidget* build_charts_gallery();
// The modem list in its states: several modems, the first scan, no modem; parentless.
QWidget* build_modems_gallery();
// The dashboard over a seeded 30-day history, every tile kind, four modems and their SIMs; parentless.
QWidget* build_dashboard_gallery();

// The top-up page: empty, filled with its SIM and preview, its ticket, and a successful result.
QWidget* build_vantro_gallery();

// The SIM page over seeded SIMs and alerts; parentless.
QWidget* build_sims_gallery();
// The SIM settings dialog (good and refused) and the list of balance reads; parentless.
QWidget* build_sims_dialogs_gallery();

// The session screen with live demonstration dialogues: a menu, a PIN prompt, a top-up done; parentless.
QWidget* build_session_gallery();

// The history page over a seeded history: mixed outcomes, a selected row with its details; parentless.
QWidget* build_history_gallery();

// Clicks the choice button of `key` on a session screen, as the clerk would; false when there is none.
bool click_choice(QWidget* panel, const QString& key);

// Renders `widget` at its size hint (at least `min_width` wide) into a PNG file; false on failure.
bool render_to_png(QWidget* widget, const QString& path, int min_width);

}  // namespace parlune::ui::screenshots
