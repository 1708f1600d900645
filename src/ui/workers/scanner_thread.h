#pragma once
// The modem scanner loop: scans at once when started, then after every scan_interval of the settings
// (read again before each wait) or at once when woken. Each turn emits scanning(true), then
// modems_updated with the scan's list (not when the scan failed: that is logged), then scanning(false).
#include "modem/device_api.h"
#include "ui/workers/loop.h"

#include <QList>
#include <QThread>
#include <atomic>
#include <functional>

namespace parlune::modem {
class ModemManager;
}

namespace parlune::ui::workers {

class ScannerThread : public QThread {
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
    // Ends the loop after the turn in progress (or at once when waiting); does not wait.
    void stop();

Q_SIGNALS:
    void modems_updated(const QList<parlune::modem::ModemInfo>& modems);
    void scanning(bool active);

protected:
    void run() override;

private:
    ScanFn scan_;
    IntervalFn interval_;
    WakeEvent wake_;
    std::atomic<bool> stop_{false};
};

}  // namespace parlune::ui::workers
