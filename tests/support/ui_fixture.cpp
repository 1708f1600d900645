/*
 * Builds the settings, modem manager, stores and monitor that pages work on, over a data folder of
 * the test's own, and takes them down again. Construction runs from the history store outwards,
 * since the SIM store, the book and the monitor each take references to what was made before them;
 * destruction goes the other way.
 */
#include "ui_fixture.h"

#include "app/config.h"
#include "base/clock.h"
#include "i18n/strings.h"
#include "modem/manager.h"
#include "modem/simulator.h"
#include "monitor/book.h"
#include "monitor/maintenance.h"
#include "storage/history.h"
#include "storage/sims.h"
#include "ui/workers/pool.h"

#include <QDir>

namespace parlune::test {

UiFixture::UiFixture() : UiFixture(Options{}) {}

// The manager's callback reads `adapter_addresses` at each call, so a test can change the
// addresses after construction.
UiFixture::UiFixture(Options options)
    : manager(settings, [this](const QString&, const QString&, bool) { return adapter_addresses; }),
      pool_(options.pool) {
    if (options.lang)
        i18n::set_language(*options.lang);
    // The clock reads the `now` member each time it is asked, so a test moves time by assigning to
    // it.
    if (options.now) {
        now = *options.now;
        clock_ = std::make_unique<base::ScopedWallClock>([this] { return now; });
    }
    if (pool_)
        ui::workers::init_dispatcher();
    // The folder must exist before the history database is opened in it.
    if (!QDir().mkpath(df.data()))
        qFatal("cannot make the data folder %s", qPrintable(df.data()));
    history = std::make_shared<storage::HistoryStore>(df.file(QStringLiteral("history.db")));
    sims = std::make_unique<storage::SimStore>(*history);
    book = std::make_unique<monitor::SimBook>(*history, *sims, options.low_threshold_da);
    monitor = std::make_unique<monitor::SimMonitor>(settings, *history, *sims, *book);
}

UiFixture::~UiFixture() {
    // The store never closes under a running job.
    if (pool_)
        ui::workers::shutdown_pool(-1);
    // Dependants go first, while the objects they refer to still exist.
    monitor.reset();
    book.reset();
    sims.reset();
    history->close();
    // The language is shared by the whole process, so it is set to French whatever this test
    // chose.
    i18n::set_language(QStringLiteral("fr"));
}

std::shared_ptr<modem::SimulatedDevice> UiFixture::add_modem(const modem::SimulatedDeviceOptions& o) {
    auto device = std::make_shared<modem::SimulatedDevice>(o);
    manager.add_simulated(device);
    devices << device;
    return device;
}

std::shared_ptr<modem::SimulatedDevice> UiFixture::add_modem(const QString& serial, const QString& op) {
    modem::SimulatedDeviceOptions o;
    o.serial = serial;
    o.operator_name = op;
    o.latency = 0.0;
    return add_modem(o);
}

ui::page_api::PageDeps UiFixture::deps() {
    return {settings, manager, *history, *sims, *book, *monitor, prompts, {}};
}

}  // namespace parlune::test
