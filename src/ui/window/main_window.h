#pragma once
// The program's window: top bar, grouped side bar and the stack of the pages the composition lists, each
// row a page. It names no page: every page built so far hears of each scan result, scan and refresh pass
// through the page contract, and decides itself what these mean for it.
//
// Start-up builds the frame and the first row's page only. Once the window has painted for the first time,
// the scanner, the monitor and the refresh timer start, and the other pages are built one at a time whenever
// the event queue is empty (each hidden in its place), so that a click meanwhile is served first; a page
// shown before its turn is built then. Each page built gets the latest modem list.
#include "ui/page_api/page_row.h"

#include <QList>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QButtonGroup;
class QCloseEvent;
class QEvent;
class QShowEvent;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;

namespace parlune::ui::kit {
class Prompts;
}
namespace parlune::ui::workers {
class ScannerThread;
class MonitorThread;
}  // namespace parlune::ui::workers

namespace parlune::ui::window {

// Starts a detached process without a shell: (program, arguments) -> started.
using ProcessLauncher = std::function<bool(const QString&, const QStringList&)>;

// The arguments a restart passes again: the given ones without any language option, which would undo the
// language just chosen. Options end at "--"; abbreviations and the "=value" form count.
QStringList restart_arguments(const QStringList& args);

// The environment variable through which a restart hands its process id to the copy it starts.
inline constexpr char kRestartMarker[] = "PARLUNE_RESTART_OF";

// What a test replaces; empty members give the program's own.
struct WindowHooks {
    // One step of the close sequence, by name, run before the step itself (a test makes one fail).
    std::function<void(const QString&)> on_close_step;
    ProcessLauncher start_process;  // QProcess::startDetached
    // After the first paint the pages not built yet are built one by one in idle time, so that no first
    // visit waits for its page; a test of the policy of pages built on their first showing turns it off.
    bool build_in_idle = true;
};

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Builds the frame and the first row's page (the others when first shown), installs the card-type
    // look-up in the fleet and makes the loops, which start after the first paint; the window is not shown.
    // Every box of the window and its pages goes through `prompts`, which outlives it.
    MainWindow(app::Settings& settings, modem::ModemManager& manager, storage::HistoryStore& history,
               bool demo, page_api::PageRows pages, kit::Prompts& prompts, WindowHooks hooks = {});
    // Stops and waits for the loops when no close did, then destroys the pages, whose jobs end with them,
    // before the SIM monitor, book and store they use; takes the look-up back from the fleet.
    ~MainWindow() override;

    // The stored card type of the modem's SIM, none when no record or an empty one. Loop threads.
    std::optional<QString> card_type(const QString& device_id);
    // Asks the scanner for a scan now.
    void refresh();

    // Shows the page of `key` (built first when it does not exist yet) and refreshes it; a page the rows do
    // not list changes nothing.
    void show_page(page_api::PageKey key);
    // The same by the page's name; any other text changes nothing.
    void show_page(const QString& name);
    // One scan result: kept for the pages not built yet, and to every built page, then the online count
    // and the badges.
    void on_modems(const page_api::ModemInfos& infos);
    // One pass after stored data changed: the badges, then every built page.
    void data_changed();
    // The rows' counts on their side-bar buttons.
    void update_badges();
    void about();
    // Runs the settings dialog; after a Save, applies it and, when the language changed, offers a restart.
    void open_settings();
    // Starts a new copy of the program with the arguments of this run, then closes and quits. A copy that
    // does not start is logged and shown, and this window stays open. True when the copy started.
    bool restart();
    // The arguments after the program's name, as the process was started (before Qt took its own).
    void set_command_line(const QStringList& args) { args_ = args; }

    // The place of the page in the stack and the side bar; -1 for a page the rows do not list.
    int page_index(page_api::PageKey key) const;
    int page_index(const QString& name) const;
    // The page, once built; else null.
    page_api::Page* page(page_api::PageKey key) const;
    // The steps of the close sequence, in order: the loops asked to stop, each row's page shut down, the
    // loops waited for.
    QStringList close_steps() const;
    workers::ScannerThread* scanner() const { return scanner_.get(); }
    workers::MonitorThread* monitor_thread() const { return monitor_thread_.get(); }
    const monitor::SimBook& book() const { return *book_; }

protected:
    // Stops the timer and the loops, ends the open dialogues as interrupted, waits for the loops. Each step
    // runs even when an earlier one failed; the close is never refused.
    void closeEvent(QCloseEvent* event) override;
    // The first paint starts the loops.
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    using Step = std::pair<QString, std::function<void()>>;

    void build(bool demo);
    void make_loops();
    void start_loops();  // once, and never after the close began
    void stop_loops();   // stop requests and waits, without limit after the bound
    QList<Step> close_sequence() const;
    QWidget* build_topbar(QWidget* parent, bool demo);
    QWidget* build_sidebar(QWidget* parent);
    QPushButton* nav_button(const page_api::PageRow& row, QWidget* parent);
    // A page made in `place` under the header of `key`, over what `make` makes as a child of that page.
    QWidget* wrap(page_api::PageKey key, QWidget* place, const std::function<QWidget*(QWidget* page)>& make);
    page_api::PageDeps deps();
    // Builds the page of row `index` in its place of the stack when it does not exist yet, then hands it the
    // latest modem list. A page that cannot be built leaves its place empty (the error goes to the caller).
    void ensure_page(int index);
    // Row `index`'s page, wired, in `scroll`.
    page_api::Page* make_page(int index, QWidget* place);
    void hand_latest(page_api::Page* page);
    // Makes the page of row `index` the visible one, its button checked and its name in the crumb.
    void present(int index);
    // One refresh pass over the badges and every built page.
    void pass(page_api::Refresh why);
    void keep_focus_on_page(QWidget* old, QWidget* now);
    void set_badge(int index, const page_api::Badge& badge);
    void destroy_pages();
    // One page not built yet, built hidden; the idle builds end when none is left.
    void build_next_in_idle();

    app::Settings& settings_;
    modem::ModemManager& manager_;
    storage::HistoryStore& history_;
    kit::Prompts& prompts_;
    std::unique_ptr<storage::SimStore> sims_;
    std::unique_ptr<monitor::SimBook> book_;
    std::unique_ptr<monitor::SimMonitor> monitor_;
    WindowHooks hooks_;
    const page_api::PageRows rows_;
    QList<page_api::Page*> pages_;               // by row; null until built
    std::optional<page_api::ModemInfos> infos_;  // the latest scan result, for the pages built later
    bool scanning_ = false;                      // a scan runs: for a modem list built meanwhile
    bool loops_asked_ = false;
    bool loops_started_ = false;
    bool closing_ = false;
    std::unique_ptr<workers::ScannerThread> scanner_;
    std::unique_ptr<workers::MonitorThread> monitor_thread_;
    QTimer* timer_ = nullptr;
    QTimer* idle_build_ = nullptr;  // zero interval: times out when the event queue is empty
    qsizetype idle_next_ = 0;       // the next row the idle builds look at
    QStackedWidget* stack_ = nullptr;
    QLabel* crumb_ = nullptr;
    QLabel* modem_count_ = nullptr;
    QButtonGroup* nav_group_ = nullptr;
    QList<QPushButton*> nav_buttons_;  // by row
    QList<QLabel*> nav_badges_;        // by row
    QStringList args_;
    QMetaObject::Connection focus_watch_;
};

}  // namespace parlune::ui::window
