#include "ui/shell/composition.h"

#include "modem/manager.h"
#include "modem/simulator.h"
#include "ui/dashboard/dashboard_page.h"
#include "ui/history/history_panel.h"
#include "ui/session/session_panel.h"
#include "ui/sims/sims_page.h"
#include "ui/vantro/vantro_page.h"
#include "ui/window/modem_panel.h"

namespace parlune::ui::shell {

using page_api::PageDeps;

page_api::PageFactory program_pages() {
    page_api::PageFactory f;
    f.modems = [](const PageDeps&, QWidget* parent) { return new window::ModemPanel(parent); };
    f.dashboard = [](const PageDeps& deps, QWidget* parent) {
        return new dashboard::DashboardPage(deps.history, deps.sims, deps.settings, parent);
    };
    f.session = [](const PageDeps& deps, QWidget* parent) {
        return session::make_session_panel(deps, parent);
    };
    f.vantro = [](const PageDeps& deps, QWidget* parent) {
        return new vantro::VantroPage(deps, &session::make_embedded_session, parent);
    };
    // Clearing waits while any modem is held by a dialogue, also between its end and its stored outcome.
    // The page fills its table when first shown.
    f.history = [](const PageDeps& deps, QWidget* parent) {
        return new history::HistoryPanel(
            deps.history, &deps.book, deps.prompts,
            [&manager = deps.manager] { return manager.any_session_active(); }, history::FirstFill::WhenShown,
            parent);
    };
    f.sims = [](const PageDeps& deps, QWidget* parent) {
        return new sims::SimsPage(deps.manager, deps.settings, deps.history, deps.sims, deps.monitor,
                                  deps.prompts, parent);
    };
    return f;
}

void add_demo_modems(modem::ModemManager& manager) {
    for (const auto& device : modem::demo_devices())
        manager.add_simulated(device);
}

}  // namespace parlune::ui::shell
