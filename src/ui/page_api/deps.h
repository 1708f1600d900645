#pragma once
// What the window shares with its pages; all of it outlives them.
#include <functional>

namespace parlune::app {
class Settings;
}
namespace parlune::modem {
class ModemManager;
}
namespace parlune::storage {
class HistoryStore;
class SimStore;
}  // namespace parlune::storage
namespace parlune::monitor {
class SimBook;
class SimMonitor;
}  // namespace parlune::monitor
namespace parlune::ui::kit {
class Prompts;
}

namespace parlune::ui::page_api {

struct PageDeps {
    app::Settings& settings;
    modem::ModemManager& manager;
    storage::HistoryStore& history;
    storage::SimStore& sims;
    monitor::SimBook& book;
    monitor::SimMonitor& monitor;
    kit::Prompts& prompts;         // every modal box and dialog of the pages
    std::function<void()> rescan;  // asks the scanner for a scan now
};

}  // namespace parlune::ui::page_api
