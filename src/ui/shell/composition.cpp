#include "ui/shell/composition.h"

#include "i18n/strings.h"
#include "modem/manager.h"
#include "modem/simulator.h"
#include "ui/dashboard/dashboard_page.h"
#include "ui/history/history_panel.h"
#include "ui/session/session_panel.h"
#include "ui/sims/sims_page.h"
#include "ui/vantro/vantro_page.h"
#include "ui/window/modem_panel.h"

namespace parlune::ui::shell {

page_api::PageSet make_program_pages(const page_api::PageDeps& deps) {
    page_api::PageSet pages;
    pages.modems = new window::ModemPanel;
    pages.dashboard = new dashboard::DashboardPage(deps.history, deps.sims, deps.settings);
    pages.session = session::make_session_panel(deps);
    pages.vantro = new vantro::VantroPage(deps, &session::make_embedded_session);
    // Clearing waits while any modem is held by a dialogue, also between its end and its stored outcome.
    // The window reloads the page whenever it shows it: no table of 500 rows to fill at start-up.
    pages.history = new history::HistoryPanel(
        deps.history, &deps.book, deps.prompts,
        [&manager = deps.manager] { return manager.any_session_active(); }, history::FirstFill::WhenShown);
    pages.sims =
        new sims::SimsPage(deps.manager, deps.settings, deps.history, deps.sims, deps.monitor, deps.prompts);
    return pages;
}

void add_demo_modems(modem::ModemManager& manager) {
    for (const auto& device : modem::demo_devices(nullptr, i18n::tr("modem.demo_suffix")))
        manager.add_simulated(device);
}

}  // namespace parlune::ui::shell
