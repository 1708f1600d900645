#pragma once
// The session page: the modem list and the session screen side by side in a splitter. The list's choice
// is the screen's modem; its refresh button asks the window for a scan.
#include "ui/page_api/deps.h"
#include "ui/page_api/page.h"

namespace parlune::ui::session {

class ModemPanel;
class SessionPanel;

class SessionPage final : public page_api::Page {
    Q_OBJECT
public:
    explicit SessionPage(const page_api::PageDeps& deps, QWidget* parent = nullptr);

    ModemPanel* modems() const { return modems_; }
    SessionPanel* screen() const { return screen_; }

    // As a scan is taken in: the list first, whose new choice reaches the screen before the screen gets the
    // list.
    void set_modems(const page_api::ModemInfos& infos) override;
    void set_scanning(bool scanning) override;
    // A data change redraws the screen (its banner reads the dialogue's stored outcome); saved settings
    // bring the favourite codes again first. Its own desk redraws it for everything else.
    void refresh(page_api::Refresh why, bool visible) override;
    // Ends the open dialogues as interrupted.
    void shutdown() override;

private:
    ModemPanel* modems_ = nullptr;
    SessionPanel* screen_ = nullptr;
};

}  // namespace parlune::ui::session
