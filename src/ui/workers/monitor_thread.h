#pragma once
// The automatic SIM checks loop: a first pass after `first_delay` seconds (at once when woken), then
// one pass every `interval` seconds or when woken; changed() after a pass that changed stored data.
#include "ui/workers/loop_thread.h"

#include <chrono>
#include <functional>

namespace parlune::modem {
class ModemManager;
}
namespace parlune::monitor {
class SimMonitor;
}

namespace parlune::ui::workers {

class MonitorThread : public LoopThread {
    Q_OBJECT
public:
    using PassFn = std::function<bool()>;  // one pass; true when stored data changed

    // SimMonitor::run_cycle over ModemManager::devices() (neither owned). `interval` is fixed here.
    MonitorThread(monitor::SimMonitor& monitor, modem::ModemManager& manager, double interval,
                  double first_delay = 3.0);
    // Any pass, e.g. for tests.
    MonitorThread(PassFn pass, double interval, double first_delay = 3.0);
    // The owner stops the loop and waits for it before destroying the thread.
    ~MonitorThread() override;

    // Any thread: the next pass starts at once (right after the one in progress).
    void wake();

    std::chrono::milliseconds interval() const { return interval_; }
    std::chrono::milliseconds first_delay() const { return first_delay_; }

Q_SIGNALS:
    void changed();

protected:
    void loop() override;

private:
    PassFn pass_;
    std::chrono::milliseconds interval_;
    std::chrono::milliseconds first_delay_;
};

}  // namespace parlune::ui::workers
