#pragma once
// Stored data for the pictures: the same history, SIM cards and alert on every run, so that a page looks
// the same from one `make screenshots` to the next.
#include "app/config.h"
#include "gallery.h"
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

// The moment every picture is taken (local time): a fixed clock for the whole run.
QDateTime picture_now();

// Fills an empty history for the demonstration modems (DEMO-0001 Djezzy, DEMO-0002 Mobilis, DEMO-0003
// Ooredoo): over the two weeks before `now`, a few dozen top-ups of each settled outcome (success, failed,
// to verify) and a balance check per card and day, each with its exchange, then three top-ups of the last
// minutes still awaiting their SMS; the three SIM cards with their numbers, card types and balance reads;
// one open low-balance alert. Stamps come from a wall clock stepped row by row; the clock is left fixed at
// `now`.
void seed_history(storage::HistoryStore& history, storage::SimStore& sims, const QDateTime& now);

// The settings, a fleet without discovery (only the simulated modems added to it) and the stores of a
// gallery, on a throw-away folder; closed when the gallery that owns them goes.
class PictureStores : public QObject {
public:
    explicit PictureStores(QObject* parent = nullptr, qint64 low_threshold_da = 0);
    ~PictureStores() override;

    // Short reply waits, so that the pictured dialogues end quickly.
    void quick_waits();
    // What the pages of the window would be given.
    page_api::PageDeps deps() { return {settings, manager, *history, *sims, *book, *monitor, prompts}; }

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
