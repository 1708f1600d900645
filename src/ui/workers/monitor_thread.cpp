#include "ui/workers/monitor_thread.h"

#include "app/config.h"
#include "base/guard.h"
#include "modem/manager.h"
#include "monitor/maintenance.h"

namespace parlune::ui::workers {

namespace {
const base::Logger& log() {
    static const base::Logger logger(QStringLiteral("parlune.ui.workers"));
    return logger;
}
}  // namespace

MonitorThread::MonitorThread(monitor::SimMonitor& monitor, modem::ModemManager& manager, double interval,
                             double first_delay)
    : MonitorThread([&monitor, &manager] { return monitor.run_cycle(manager.devices()); }, interval,
                    first_delay) {}

MonitorThread::MonitorThread(PassFn pass, double interval, double first_delay)
    : pass_(std::move(pass)),
      interval_(clamp_interval(interval, app::SettingsData{}.monitor_interval)),
      // The first delay may be shorter than an interval, but is bounded the same way.
      first_delay_(clamp_interval(first_delay, 3.0)) {}

MonitorThread::~MonitorThread() {
    // Destroying a running QThread aborts the program; a bounded wait is the owner's job, this is
    // the last resort.
    if (isRunning()) {
        stop();
        wait();
    }
    // Pairs with the end of run(): a thread checker then sees the loop's last accesses come first.
    wake_.is_set();
}

void MonitorThread::wake() {
    wake_.set();
}

void MonitorThread::stop() {
    stop_.store(true);
    wake_.set();
}

void MonitorThread::run() {
    wake_.wait(first_delay_);
    wake_.clear();
    while (!stop_.load()) {
        // A pass that fails emits nothing, even when it stored part of its work.
        base::guarded(log(), QStringLiteral("Echec des verifications automatiques des SIM"), [this] {
            if (pass_())
                Q_EMIT changed();
        });
        wake_.wait(interval_);
        wake_.clear();
    }
    wake_.clear();  // the last access of the loop, under the event's lock
}

}  // namespace parlune::ui::workers
