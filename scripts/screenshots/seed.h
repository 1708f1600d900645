#pragma once
// Stored data for the pictures: the same history, SIM cards and alert on every run, so that a page looks
// the same from one `make screenshots` to the next.
#include "app/config.h"
#include "gallery.h"
#include "history_seed.h"
#include "modem/manager.h"
#include "monitor/book.h"
#include "monitor/maintenance.h"
#include "storage/history.h"
#include "storage/sims.h"
#include "ui/page_api/deps.h"

#include <QDateTime>
#include <QObject>
#include <QTemporaryDir>
#include <memory>

namespace parlune::ui::screenshots {

// The settings, a fleet without discovery (only the simulated modems added to it) and the stores of a
// gallery, on a throw-away folder; closed when the gallery that owns them goes.
class PictureStores : public QObject {
public:
    explicit PictureStores(QObject* parent = nullptr, qint64 low_threshold_da = 0);
    ~PictureStores() override;

    // Short reply waits, so that the pictured dialogues end quickly.
    void quick_waits();
    // What the pages of the window would be given.
    page_api::PageDeps deps() { return {settings, manager, *history, *sims, *book, *monitor, prompts, {}}; }

    QTemporaryDir dir;
    app::Settings settings;
    modem::ModemManager manager;
    std::unique_ptr<storage::HistoryStore> history;
    std::unique_ptr<storage::SimStore> sims;
    std::unique_ptr<monitor::SimBook> book;
    std::unique_ptr<monitor::SimMonitor> monitor;
    PicturePrompts prompts;
};

}  // namespace parlune::ui::screenshots
