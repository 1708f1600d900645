#include "ui/workers/scanner_thread.h"

#include "app/config.h"
#include "base/guard.h"
#include "modem/manager.h"
#include "ui/workers/metatypes.h"
#include "ui/workers/pool.h"

namespace parlune::ui::workers {

namespace {
const base::Logger& log() {
    static const base::Logger logger(QStringLiteral("parlune.ui.workers"));
    return logger;
}
}  // namespace

ScannerThread::ScannerThread(modem::ModemManager& manager)
    : ScannerThread([&manager] { return manager.scan(); },
                    [&manager] { return manager.settings.get(&app::SettingsData::scan_interval); }) {}

ScannerThread::ScannerThread(ScanFn scan, IntervalFn interval)
    : scan_(std::move(scan)), interval_(std::move(interval)) {
    register_metatypes();
}

ScannerThread::~ScannerThread() {
    end_loop();
}

void ScannerThread::refresh_now() {
    wake_loop();
}

void ScannerThread::loop() {
    const QString failed = QStringLiteral("Echec du scan des modems");
    const double fallback = app::SettingsData{}.scan_interval;
    // The signals are emitted on the interface thread, where this object lives, in the order of the turn.
    auto emit_there = [this](Closure fn) { run_on(this, std::move(fn)); };
    while (!stopping()) {
        base::guarded(log(), failed, [&] { emit_there([this] { Q_EMIT scanning(true); }); });
        // A failed scan emits no list: the pages keep the one they have.
        base::guarded(log(), failed,
                      [&] { emit_there([this, modems = scan_()] { Q_EMIT modems_updated(modems); }); });
        base::guarded(log(), failed, [&] { emit_there([this] { Q_EMIT scanning(false); }); });
        double seconds = fallback;
        base::guarded(log(), failed, [&] { seconds = interval_(); });
        pause(clamp_interval(seconds, fallback));
    }
}

}  // namespace parlune::ui::workers
