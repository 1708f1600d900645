#pragma once
// The program's own parts, put together: the pages of its window and the modems of the demonstration mode.
#include "ui/page_api/page_row.h"

#include <QString>
#include <memory>
#include <optional>

namespace parlune::modem {
class ModemManager;
class SimScheduler;
}  // namespace parlune::modem
namespace parlune::storage {
class HistoryStore;
}

namespace parlune::ui::shell {

// The pages the program's window shows, in side-bar order: the top-up page with its own embedded session
// screen and the dashboard; the session page (the modem list beside the session screen) and the history,
// each under a header of the window's; the SIM page. The history counts the top-ups to verify, the SIM
// page the open alerts.
page_api::PageRows program_pages();

// Adds the demonstration modems (modem::demo_devices()) to the fleet, before any scan, their network names
// marked as demonstrations in the interface's language ("Djezzy (démo)"). Each SIM starts with the credit
// the history says it holds (demo_balance), so a restart raises no balance alert of its own.
// `scheduler`: the simulation's clock and timers (none: the program's own).
void add_demo_modems(modem::ModemManager& manager, storage::HistoryStore& history,
                     std::shared_ptr<modem::SimScheduler> scheduler = nullptr);

// What a demonstration SIM holds as far as the history knows: its expected balance, less what the simulated
// operator took for its top-ups not yet counted in it (to verify or awaiting their SMS; the refused amount
// takes nothing); its last read as it is when it has no expected balance yet; none for a SIM never read.
std::optional<qint64> demo_balance(storage::HistoryStore& history, const QString& device_id);

}  // namespace parlune::ui::shell
