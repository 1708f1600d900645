#pragma once
// The world an interface test runs in: a data folder of its own, the settings, a fleet without adapter
// discovery, the history store with its SIM records, SIM book and monitor, the scripted boxes, and on
// request a fixed wall clock and the worker pool. A test's rig derives from it and adds its page.
#include "app/config.h"
#include "data_folder.h"
#include "modem/manager.h"
#include "scripted_prompts.h"
#include "ui/page_api/deps.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace parlune::base {
class ScopedWallClock;
}
namespace parlune::modem {
class SimulatedDevice;
struct SimulatedDeviceOptions;
}  // namespace parlune::modem
namespace parlune::storage {
class HistoryStore;
class SimStore;
}  // namespace parlune::storage
namespace parlune::monitor {
class SimBook;
class SimMonitor;
}  // namespace parlune::monitor

namespace parlune::test {

class UiFixture {
public:
    struct Options {
        std::optional<QString> lang;   // the interface's language for the test; none: as it is
        std::optional<QDateTime> now;  // a wall clock that stays on `now` until the test moves it
        bool pool = false;             // a dispatcher for the worker pool, waited for at the end
        qint64 low_threshold_da = 0;   // the SIM book's general low-balance threshold

        Options& in(const QString& language) { return lang = language, *this; }
        Options& at(const QDateTime& time) { return now = time, *this; }
        Options& with_pool() { return pool = true, *this; }
        Options& low_threshold(qint64 da) { return low_threshold_da = da, *this; }
    };

    UiFixture();
    explicit UiFixture(Options options);
    // Waits for the pool's jobs (with `pool`), then closes the store; the language goes back to French.
    virtual ~UiFixture();
    UiFixture(const UiFixture&) = delete;
    UiFixture& operator=(const UiFixture&) = delete;

    // A simulated modem in the fleet, answering after `o.latency` seconds.
    std::shared_ptr<modem::SimulatedDevice> add_modem(const modem::SimulatedDeviceOptions& o);
    // A simulated modem answering at once, with the default script.
    std::shared_ptr<modem::SimulatedDevice> add_modem(const QString& serial, const QString& op);
    // What the window would hand its pages.
    ui::page_api::PageDeps deps();

    DataFolder df;
    QDateTime now;                  // the fixed clock's time, when there is one
    QStringList adapter_addresses;  // what the fleet's discovery finds (the fake Hi-Link modem's address)
    app::Settings settings;
    modem::ModemManager manager;
    std::shared_ptr<storage::HistoryStore> history;
    std::unique_ptr<storage::SimStore> sims;
    std::unique_ptr<monitor::SimBook> book;
    std::unique_ptr<monitor::SimMonitor> monitor;
    ScriptedPrompts prompts;
    QList<std::shared_ptr<modem::SimulatedDevice>> devices;  // every modem added, in order

private:
    std::unique_ptr<base::ScopedWallClock> clock_;
    bool pool_ = false;
};

}  // namespace parlune::test
