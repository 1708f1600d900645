/*
 * Opens the stores a gallery reads, on a database in its own folder, and takes them down in
 * reverse order.
 */
#include "seed.h"

#include "storage/history.h"
#include "storage/sims.h"

namespace parlune::ui::screenshots {

PictureStores::PictureStores(QObject* parent, qint64 low_threshold_da)
    : QObject(parent),
      manager(settings, [](const QString&, const QString&, bool) { return QStringList(); }),
      history(std::make_unique<storage::HistoryStore>(dir.filePath(QStringLiteral("history.db")))),
      sims(std::make_unique<storage::SimStore>(*history)),
      book(std::make_unique<monitor::SimBook>(*history, *sims, low_threshold_da)),
      monitor(std::make_unique<monitor::SimMonitor>(settings, *history, *sims, *book)) {}

// Each object goes before those it was built on: the monitor refers to the book, and the book to
// both stores. The history is closed last.
PictureStores::~PictureStores() {
    monitor.reset();
    book.reset();
    sims.reset();
    history->close();
}

// Shortens the waits, so pictured dialogues finish quickly.
void PictureStores::quick_waits() {
    settings.update([](app::SettingsData& d) {
        d.ussd_wait_seconds = 3.0;
        d.poll_interval = 0.05;
    });
}

}  // namespace parlune::ui::screenshots
