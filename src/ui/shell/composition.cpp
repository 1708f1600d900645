#include "ui/shell/composition.h"

#include "i18n/strings.h"
#include "modem/manager.h"
#include "modem/simulator.h"
#include "storage/history.h"
#include "storage/sims.h"
#include "ui/dashboard/dashboard_page.h"
#include "ui/history/history_panel.h"
#include "ui/session/session_panel.h"
#include "ui/sims/sims_page.h"
#include "ui/vantro/vantro_page.h"
#include "ui/window/modem_panel.h"
#include "vantro/outcome.h"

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

std::optional<qint64> demo_balance(storage::HistoryStore& history, const QString& device_id) {
    storage::SimStore sims(history);  // its tables exist from here on, on a new data folder too
    const std::optional<storage::SimRow> sim = sims.get(device_id);
    if (!sim || !(sim->expected_da || sim->balance_da))
        return std::nullopt;
    // A read that never became the expected balance was taken while a top-up was in flight: it may hold that
    // top-up already, so it is taken as it is.
    if (!sim->expected_da)
        return sim->balance_da;
    qint64 balance = *sim->expected_da;
    const storage::Rows taken = history._query(
        QStringLiteral(
            "SELECT amount_da FROM sessions WHERE modem_id=? AND outcome IN (?, ?) AND debit_counted=0 "
            "AND balance_reflected=0 AND amount_da IS NOT NULL AND amount_da<>?"),
        {device_id, parlune::vantro::OUTCOME_REVIEW, parlune::vantro::OUTCOME_PENDING_SMS,
         modem::kFailAmount});
    for (const storage::Row& row : taken)
        balance -= row.integer(QStringLiteral("amount_da")).value_or(0);
    return balance;
}

void add_demo_modems(modem::ModemManager& manager, storage::HistoryStore& history,
                     std::shared_ptr<modem::SimScheduler> scheduler) {
    const auto held = [&history](const QString& serial) { return demo_balance(history, serial); };
    for (const auto& device : modem::demo_devices(std::move(scheduler), i18n::tr("modem.demo_suffix"), held))
        manager.add_simulated(device);
}

}  // namespace parlune::ui::shell
