#pragma once
// The SIM page: every scanned modem's SIM as a card (number, credit, activity of the last 24 hours,
// flags), the fleet figures, the open alerts to acknowledge, and the free checks started by hand
// (identify the number, read the balance, check every ready modem) on the worker pool.
//
// The page is built once: refresh() reads the stores and the last modem list again and sets what the
// kept widgets show, showing or hiding kept tiles and cards where the lists grew or shrank. A card's
// buttons act on the SIM the card shows when clicked. Checks report back through callbacks bound to the
// page, so a result that comes after the page is gone is dropped.
#include "monitor/stats_records.h"
#include "storage/sims.h"
#include "ui/page_api/deps.h"
#include "ui/page_api/page.h"
#include "ui/workers/page_jobs.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QResizeEvent;
class QScrollArea;
class QVBoxLayout;

namespace parlune::monitor {
struct CheckResult;
}
namespace parlune::ui::kit {
class AlertTile;
class Prompts;
template <class Row>
class RowPool;
}  // namespace parlune::ui::kit

namespace parlune::ui::sims {

class SimCard;
struct SimSettingsValues;

class SimsPage : public page_api::Page {
    Q_OBJECT
public:
    // The six shared objects outlive the page; it neither creates nor closes them. Its boxes and the SIM
    // settings dialog go through `prompts`. Builds the page once.
    SimsPage(modem::ModemManager& manager, app::Settings& settings, storage::HistoryStore& history,
             storage::SimStore& sims, monitor::SimMonitor& monitor, kit::Prompts& prompts,
             QWidget* parent = nullptr);

    ~SimsPage() override;

    // Shows the cards and alerts as the stores published them at once, and the activity of the last 24
    // hours once the pool has read it again; a read that fails leaves the header and an error line.
    void refresh();
    // Reads again when shown again, and on every pass while it is the page shown.
    void refresh(page_api::Refresh why, bool visible) override;
    // The checks' results are dropped, and the close waits for the checks.
    void shutdown() override;
    // Keeps the list, makes sure every modem has a SIM record, and rebuilds when the (device id, state,
    // network name) list changed.
    void set_modems(const page_api::ModemInfos& infos) override;

    // Top-ups of the last 24 hours by modem id (decided ones, balance consultations left out), as last read.
    const QList<std::pair<QString, monitor::Counts>>& activity() const { return activity_; }
    // A refresh's read is still on the pool.
    bool reading() const { return reading_ != 0; }

    // Actions of the page's buttons, callable by tests. The settings dialog and the reads box open once the
    // pool has read what they show.
    void identify(const QString& device_id);
    void read_balance(const QString& device_id);
    void check_all();
    void acknowledge(qint64 alert_id);
    void edit(const QString& device_id);
    void show_reads(const QString& device_id);

    // Device ids with a check of this page in flight.
    const QSet<QString>& busy() const { return busy_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // One "Tout vérifier": what it passed over and why, reported once its last check ended.
    struct Batch {
        int pending = 0;
        QStringList skipped;
    };
    using Action = std::function<monitor::CheckResult(std::shared_ptr<modem::ModemDevice>)>;
    using Describe = std::function<QString(const monitor::CheckResult&)>;

    // Everything one refresh shows, read before any widget changes.
    struct View;
    struct AlertView {
        storage::AlertRow alert;
        QString who;  // the SIM's number, else its device id
    };

    static QList<std::pair<QString, monitor::Counts>> read_activity(storage::HistoryStore& history);
    void show_now();
    void build();
    QHBoxLayout* build_kpis();
    void build_lists(QVBoxLayout* column);
    View read_view();
    void show_view(const View& view);
    void show_kpis(const View& view);
    void show_alerts(const QList<AlertView>& alerts);
    void show_cards(const View& view);
    // Puts the alerts (two at most) and the cards (three at most) as many to a row as the page's width lets
    // them stand whole.
    void place_cards();
    // The modem to check, or null after telling the user that it is busy (or gone) when `tell`.
    std::shared_ptr<modem::ModemDevice> device(const QString& device_id, bool tell);
    // Marks the modem, rebuilds and starts `action` on the pool; false when the modem was refused.
    bool run(const QString& device_id, std::shared_ptr<modem::ModemDevice> dev, Action action,
             Describe describe, std::optional<int> batch);
    void check_done(const QString& device_id, const monitor::CheckResult& result, const Describe& describe,
                    std::optional<int> batch);
    void check_failed(const QString& device_id, const QString& text, std::optional<int> batch);
    void batch_step(int batch, const QString& skipped);
    QString who(const QString& device_id);
    // Runs the settings dialog on `sim` and stores what it accepted.
    void open_settings(storage::SimRow sim);
    bool store(const storage::SimRow& sim, const SimSettingsValues& values);
    void keep_pin(const QString& device_id, const std::optional<QString>& stored_pin);
    void info(const QString& title, const QString& text);
    void warning(const QString& title, const QString& text);

    modem::ModemManager& manager_;
    app::Settings& settings_;
    storage::HistoryStore& history_;
    storage::SimStore& sims_;
    monitor::SimMonitor& monitor_;
    kit::Prompts& prompts_;
    page_api::ModemInfos infos_;
    QSet<QString> busy_;
    QList<std::pair<QString, monitor::Counts>> activity_;
    int reading_ = 0;
    QHash<int, Batch> batches_;
    int next_batch_ = 0;
    QScrollArea* scroll_ = nullptr;
    QWidget* body_ = nullptr;
    QLabel* error_ = nullptr;
    QWidget* content_ = nullptr;
    QList<QLabel*> kpi_values_;
    QList<QLabel*> kpi_hints_;
    QLabel* alerts_title_ = nullptr;
    QGridLayout* alerts_grid_ = nullptr;
    int alert_columns_ = 2;  // alerts to a row
    std::unique_ptr<kit::RowPool<kit::AlertTile>> alert_tiles_;
    QList<qint64> alert_ids_;  // the alert each shown tile acknowledges
    QGridLayout* cards_grid_ = nullptr;
    QLabel* no_modem_ = nullptr;
    int columns_ = 3;  // cards to a row
    std::unique_ptr<kit::RowPool<SimCard>> cards_;
    // The reads a card's settings and reads buttons ask for: only the last click's answer opens anything.
    workers::PageJobs asked_{this};
    workers::PageJobs jobs_{this};  // last: it goes first, waiting for the checks
};

}  // namespace parlune::ui::sims
