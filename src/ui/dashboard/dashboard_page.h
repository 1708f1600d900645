#pragma once
// The dashboard: the counter's activity over 7, 14, 30 or 90 days, from the local history.
//
// The page is built once. Every refresh reads the statistics, the open alerts and each modem's SIM on a
// pool thread, then sets the figures, the charts' data and the tiles' states in place on the interface
// thread, showing or hiding kept lines where a list grew or shrank. Until then the page keeps what it
// shows; refreshes asked for meanwhile become one more refresh after the running one, and the running one's
// result, computed for a request that is no longer the latest (another period, say), is dropped. A refresh
// that fails leaves the figures as they were and shows an error line above them. A modem list that changes
// while the page is hidden is taken in when the page is next shown.
#include "ui/dashboard/rules.h"
#include "ui/page_api/deps.h"
#include "ui/page_api/page.h"
#include "ui/workers/page_jobs.h"

#include <QHash>
#include <QString>
#include <memory>

class QLabel;
class QVBoxLayout;

namespace parlune::ui::kit {
class Segmented;
}

namespace parlune::ui::dashboard {

class AttentionGrid;
class BottomLists;
class ChartsBand;
class HeroCards;
class SimPark;

class DashboardPage : public page_api::Page {
    Q_OBJECT
public:
    // The stores and settings outlive the page. Starts the first refresh.
    DashboardPage(storage::HistoryStore& history, storage::SimStore& sims, app::Settings& settings,
                  QWidget* parent = nullptr);
    ~DashboardPage() override;

    void refresh();
    void set_modems(const page_api::ModemInfos& infos) override;
    // Computes again when shown again, and on every pass while it is the page shown.
    void refresh(page_api::Refresh why, bool visible) override;
    // Its computation's result is dropped, and the close waits for it.
    void shutdown() override;

    int days() const { return days_; }
    // A computation is running.
    bool busy() const { return busy_; }
    // Computations started since construction.
    int computations() const { return computations_; }

Q_SIGNALS:
    // A refresh finished: `ok` false when it failed and the previous figures stayed.
    void refreshed(bool ok);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void start();
    void finished();
    void apply(const Snapshot& snap);
    void fail(const QString& error);
    void set_days(int days);
    bool pin_known(const QString& device_id);

    storage::HistoryStore& history_;
    storage::SimStore& sims_;
    app::Settings& settings_;
    page_api::ModemInfos infos_;
    int days_ = 14;
    bool busy_ = false;
    bool again_ = false;
    bool stale_ = false;  // the modem list changed while the page was hidden
    workers::PageJobs jobs_{this};
    int computations_ = 0;
    QHash<QString, bool> pin_forms_;  // stored PIN form -> readable, so a form is opened once

    QLabel* error_ = nullptr;
    QWidget* body_ = nullptr;
    QLabel* subtitle_ = nullptr;
    kit::Segmented* period_ = nullptr;
    std::unique_ptr<AttentionGrid> attention_;
    std::unique_ptr<HeroCards> hero_;
    std::unique_ptr<ChartsBand> charts_;
    std::unique_ptr<SimPark> park_;
    std::unique_ptr<BottomLists> bottom_;
};

}  // namespace parlune::ui::dashboard
