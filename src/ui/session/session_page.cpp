#include "ui/session/session_page.h"

#include "monitor/book.h"
#include "ui/session/modem_panel.h"
#include "ui/session/session_panel.h"

#include <QSplitter>
#include <QVBoxLayout>

namespace parlune::ui::session {

using page_api::Refresh;

// Made in the splitter, in this order.
SessionPage::SessionPage(const page_api::PageDeps& deps, QWidget* parent) : page_api::Page(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Horizontal, this);
    modems_ = new ModemPanel(split);
    modems_->setMinimumWidth(290);
    screen_ =
        new SessionPanel(deps.manager, deps.settings, deps.history, deps.prompts, false, &deps.book, split);
    split->setStretchFactor(1, 1);
    split->setSizes({320, 860});
    // Right to left, a splitter places its panes one pixel too far right, past its own edge: the modem
    // list would lose its last column.
    if (split->isRightToLeft())
        split->setContentsMargins(0, 0, 1, 0);
    layout->addWidget(split);
    connect(modems_, &ModemPanel::modem_selected, screen_, &SessionPanel::select_modem);
    connect(modems_, &ModemPanel::refresh_requested, this, [rescan = deps.rescan] {
        if (rescan)
            rescan();
    });
    connect(screen_, &SessionPanel::history_changed, this, &Page::changed);
}

void SessionPage::set_modems(const page_api::ModemInfos& infos) {
    modems_->set_modems(infos);
    screen_->set_modems(infos);
}

void SessionPage::set_scanning(bool scanning) {
    modems_->set_scanning(scanning);
}

void SessionPage::refresh(Refresh why, bool) {
    if (why == Refresh::SettingsChanged)
        screen_->reload_favorites();
    if (why == Refresh::DataChanged || why == Refresh::SettingsChanged)
        screen_->render();
}

void SessionPage::shutdown() {
    screen_->shutdown();
}

}  // namespace parlune::ui::session
