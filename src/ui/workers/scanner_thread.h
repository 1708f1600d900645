#pragma once
// The modem scanner loop: scans at once when started, then after every scan_interval of the settings
// (read again before each wait) or at once when woken. Each turn emits scanning(true), then
// modems_updated with the scan's list (not when the scan failed: that is logged), then scanning(false).
#include "modem/device_api.h"
#include "ui/workers/loop_thread.h"

#include <QList>
#include <functional>

namespace parlune::modem {
class ModemManager;
}

namespace parlune::ui::workers {

class ScannerThread : public LoopThread {
    Q_OBJECT
public:
    using ScanFn = std::function<QList<modem::ModemInfo>()>;
    using IntervalFn = std::function<double()>;  // seconds, read before each wait

    // Scans `manager` (not owned) with its settings' scan_interval.
    explicit ScannerThread(modem::ModemManager& manager);
    // Any scan and interval source, e.g. for tests.
    ScannerThread(ScanFn scan, IntervalFn interval);
    // The owner stops the loop and waits for it before destroying the thread.
    ~ScannerThread() override;

    // Any thread. A request during a scan gives exactly one more scan right after it.
    void refresh_now();

Q_SIGNALS:
    void modems_updated(const QList<parlune::modem::ModemInfo>& modems);
    void scanning(bool active);

protected:
    void loop() override;

private:
    ScanFn scan_;
    IntervalFn interval_;
};

}  // namespace parlune::ui::workers
