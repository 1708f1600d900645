#include "ui/shell/composition.h"

#include "i18n/strings.h"
#include "modem/manager.h"
#include "modem/simulator.h"
#include "storage/history.h"
#include "storage/sims.h"
#include "ui/dashboard/dashboard_page.h"
#include "ui/history/history_panel.h"
#include "ui/session/session_page.h"
#include "ui/session/session_panel.h"
#include "ui/sims/sims_page.h"
#include "ui/vantro/vantro_page.h"
#include "vantro/outcome.h"

#include <algorithm>

namespace parlune::ui::shell {

using page_api::Badge;
using page_api::PageDeps;
using page_api::PageKey;
using Height = kit::PageScroll::Height;

namespace {

template <class P, class... Args>
page_api::Page* made(Args&&... args) {
    return new P(std::forward<Args>(args)...);
}

// Clearing waits while any modem is held by a dialogue, also between its end and its stored outcome. The
// page fills its table when first shown.
page_api::Page* history_page(const PageDeps& deps, QWidget* parent) {
    return made<history::HistoryPanel>(
        deps.history, &deps.book, deps.prompts,
        [&manager = deps.manager] { return manager.any_session_active(); }, history::FirstFill::WhenShown,
        parent);
}

page_api::Page* sims_page(const PageDeps& deps, QWidget* parent) {
    return made<sims::SimsPage>(deps.manager, deps.settings, deps.history, deps.sims, deps.monitor,
                                deps.prompts, parent);
}

// The top-ups to verify, as the writers published them: the interface thread never waits for the store.
Badge reviews(const PageDeps& deps) {
    return {deps.history.published().reviews, false};
}

// The open alerts, red when one is critical; as published.
Badge alerts(const PageDeps& deps) {
    const QList<storage::AlertRow> open = deps.history.published().alerts;
    const bool critical = std::any_of(open.begin(), open.end(), [](const storage::AlertRow& a) {
        return a.severity == QLatin1String("critical");
    });
    return {open.size(), critical};
}

}  // namespace

page_api::PageRows program_pages() {
    const QString pilot = QStringLiteral("nav.group.pilot");
    const QString ops = QStringLiteral("nav.group.ops");
    const QString network = QStringLiteral("nav.group.network");
    return {
        {PageKey::Vantro,
         pilot,
         Height::Natural,
         false,
         [](const PageDeps& deps, QWidget* parent) {
             return made<vantro::VantroPage>(deps, &session::make_embedded_session, parent);
         },
         {}},
        {PageKey::Dashboard,
         pilot,
         Height::Natural,
         false,
         [](const PageDeps& deps, QWidget* parent) {
             return made<dashboard::DashboardPage>(deps.history, deps.sims, deps.settings, parent);
         },
         {}},
        {PageKey::Session,
         ops,
         Height::Fill,
         true,
         [](const PageDeps& deps, QWidget* parent) { return made<session::SessionPage>(deps, parent); },
         {}},
        {PageKey::History, ops, Height::Fill, true, &history_page, &reviews},
        {PageKey::Sims, network, Height::Natural, false, &sims_page, &alerts},
    };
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
