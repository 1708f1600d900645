#pragma once
// The program's own parts, put together: the pages of its window and the modems of the demonstration mode.
#include "ui/page_api/views.h"

namespace parlune::modem {
class ModemManager;
}

namespace parlune::ui::shell {

// The pages the program's window shows: the top-up page with its own embedded session screen, the session
// page's screen beside the modem list, the dashboard, the history and the SIM page.
page_api::PageFactory program_pages();

// Adds the demonstration modems (modem::demo_devices()) to the fleet, before any scan.
void add_demo_modems(modem::ModemManager& manager);

}  // namespace parlune::ui::shell
