#pragma once
// The dashboard: the counter's activity over 7, 14, 30 or 90 days, from the local history.
//
// Every refresh reads the statistics, the open alerts and each modem's SIM on a pool thread, then builds
// a whole new body on the interface thread and puts it in place of the old one. Until then the page keeps
// what it shows; refreshes asked for meanwhile become one more refresh after the running one. A refresh
// that fails leaves the previous body and shows an error line above it.
#include "ui/dashboard/rules.h"
#include "ui/page_api/views.h"

#include <QHash>
#include <QString>

class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLayout;
class QVBoxLayout;

namespace parlune::ui::dashboard {

class DashboardPage : public page_api::DashboardView {
    Q_OBJECT
public:
    // The stores and settings outlive the page. Starts the first refresh.
    DashboardPage(storage::HistoryStore& history, storage::SimStore& sims, app::Settings& settings,
                  QWidget* parent = nullptr);

    void refresh() override;
    void set_modems(const page_api::ModemInfos& infos) override;

    int days() const { return days_; }
    // A computation is running.
    bool busy() const { return busy_; }
    // Computations started since construction.
    int computations() const { return computations_; }

Q_SIGNALS:
    // A refresh finished: `ok` false when it failed and the previous body stayed.
    void refreshed(bool ok);

private:
    void start();
    void apply(const Snapshot& snap);
    void fail(const QString& error);
    void set_days(int days);
    bool pin_known(const QString& device_id);

    QWidget* build_body(const Snapshot& snap);
    QGridLayout* attention(const Snapshot& snap);
    QHBoxLayout* hero(const monitor::DashboardStats& stats);
    QVBoxLayout* charts(const monitor::DashboardStats& stats);
    QVBoxLayout* sim_park(const Snapshot& snap);
    QHBoxLayout* bottom(const monitor::DashboardStats& stats);

    storage::HistoryStore& history_;
    storage::SimStore& sims_;
    app::Settings& settings_;
    page_api::ModemInfos infos_;
    int days_ = 14;
    bool busy_ = false;
    bool again_ = false;
    int computations_ = 0;
    QHash<QString, bool> pin_forms_;  // stored PIN form -> readable, so a form is opened once
    QLabel* error_ = nullptr;
    QVBoxLayout* host_ = nullptr;  // holds the current body
};

}  // namespace parlune::ui::dashboard
