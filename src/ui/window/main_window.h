#pragma once
// The program's window: top bar, grouped side bar and the stack of the five pages, and the policy that
// decides which page hears of a scan result or a data change. It knows the pages only by their contracts.
//
// Start-up builds the frame and the top-up page only; every other page is built on its first showing and
// then gets the latest modem list before it is refreshed. The scanner, the monitor and the refresh timer
// start once the window has painted for the first time.
#include "ui/page_api/views.h"

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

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

// Side-bar groups in order: (group message key, page keys in order).
const QList<QPair<QString, QStringList>>& nav_groups();

// Page keys in stack order; the index of a key is its page's index in the stack.
const QStringList& page_keys();

// Starts a detached process without a shell: (program, arguments) -> started.
using ProcessLauncher = std::function<bool(const QString&, const QStringList&)>;

// The arguments a restart passes again: the given ones without any language option, which would undo the
// language just chosen. Options end at "--"; abbreviations and the "=value" form count.
QStringList restart_arguments(const QStringList& args);

// What a test replaces; empty members give the program's own.
struct WindowHooks {
    // One step of the close sequence, by name, run before the step itself (a test makes one fail).
    std::function<void(const QString&)> on_close_step;
    ProcessLauncher start_process;  // QProcess::startDetached
};

// The steps of the close sequence, in order.
const QStringList& close_steps();

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Builds the frame and the top-up page (the others through `pages` when first shown), installs the
    // card-type look-up in the fleet and makes the loops, which start after the first paint; the window is
    // not shown. Every box of the window and its pages goes through `prompts`, which outlives it.
    MainWindow(app::Settings& settings, modem::ModemManager& manager, storage::HistoryStore& history,
               bool demo, const page_api::PageFactory& pages, kit::Prompts& prompts, WindowHooks hooks = {});
    // Stops and waits for the loops when no close did, waits for the pages' background jobs (they use the
    // window's SIM monitor, book and store), and takes the look-up back from the fleet.
    ~MainWindow() override;

    // The stored card type of the modem's SIM, none when no record or an empty one. Loop threads.
    std::optional<QString> card_type(const QString& device_id);
    // Asks the scanner for a scan now.
    void refresh();

    // Shows the page of `key` (built first when it does not exist yet) and refreshes it; an unknown key
    // changes nothing.
    void show_page(const QString& key);
    // One scan result: kept for the pages not built yet, and to every built page but the history, then the
    // online count and the badges.
    void on_modems(const page_api::ModemInfos& infos);
    // One pass after stored data changed: badges, the visible heavy page, the session screens.
    void data_changed();
    // The review count on the history button and the open alerts on the SIM button.
    void update_badges();
    void about();
    // Runs the settings dialog; after a Save, applies it and, when the language changed, offers a restart.
    void open_settings();
    // Starts a new copy of the program with the arguments of this run, then closes and quits. A copy that
    // does not start is logged and shown, and this window stays open. True when the copy started.
    bool restart();
    // The arguments after the program's name, as the process was started (before Qt took its own).
    void set_command_line(const QStringList& args) { args_ = args; }

    int page_index(const QString& key) const { return page_keys().indexOf(key); }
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
    void build(bool demo);
    void make_loops();
    void start_loops();  // once, and never after the close began
    void stop_loops();   // stop requests and waits, without limit after the bound
    QWidget* build_topbar(QWidget* parent, bool demo);
    QWidget* build_sidebar(QWidget* parent);
    // A page with the header of `key` over what `content` makes as a child of that page.
    QWidget* wrap(const QString& key, const std::function<QWidget*(QWidget* page)>& content);
    page_api::PageDeps deps() const;
    bool built(const QString& key) const;
    // Builds the page of `key` in its place of the stack when it does not exist yet, then hands it the
    // latest modem list. A page that cannot be built leaves its place empty (the error goes to the caller).
    void ensure_page(const QString& key);
    QWidget* build_page(const QString& key);
    QWidget* build_session_page();
    void hand_latest(const QString& key);
    // Makes the page of `key` the visible one, its button checked and its name in the crumb.
    void present(const QString& key);
    // Has the page of `key`, which exists, read the stores again.
    void reread(const QString& key);
    void set_badge(const QString& key, qint64 count, bool danger);

    app::Settings& settings_;
    modem::ModemManager& manager_;
    storage::HistoryStore& history_;
    kit::Prompts& prompts_;
    std::unique_ptr<storage::SimStore> sims_;
    std::unique_ptr<monitor::SimBook> book_;
    std::unique_ptr<monitor::SimMonitor> monitor_;
    WindowHooks hooks_;
    page_api::PageFactory makers_;
    page_api::PageSet p_;                        // the pages built so far
    std::optional<page_api::ModemInfos> infos_;  // the latest scan result, for the pages built later
    bool scanning_ = false;                      // a scan runs: for a modem list built meanwhile
    bool loops_asked_ = false;
    bool loops_started_ = false;
    bool closing_ = false;
    std::unique_ptr<workers::ScannerThread> scanner_;
    std::unique_ptr<workers::MonitorThread> monitor_thread_;
    QTimer* timer_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QLabel* crumb_ = nullptr;
    QLabel* modem_count_ = nullptr;
    QButtonGroup* nav_group_ = nullptr;
    QHash<QString, QPushButton*> nav_buttons_;
    QHash<QString, QLabel*> nav_badges_;
    QStringList args_;
};

}  // namespace parlune::ui::window
