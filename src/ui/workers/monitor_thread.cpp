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
    end_loop();
}

void MonitorThread::wake() {
    wake_loop();
}

void MonitorThread::loop() {
    pause(first_delay_);
    while (!stopping()) {
        // A pass that fails emits nothing, even when it stored part of its work.
        base::guarded(log(), QStringLiteral("Echec des verifications automatiques des SIM"), [this] {
            if (pass_())
                Q_EMIT changed();
        });
        pause(interval_);
    }
}

}  // namespace parlune::ui::workers
