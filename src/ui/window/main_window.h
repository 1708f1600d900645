#pragma once
// The program's window: top bar, grouped side bar and the stack of the five pages, and the policy that
// decides which page hears of a scan result or a data change.
#include "ui/window/pages.h"

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QButtonGroup;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace parlune::app {
class Settings;
}
namespace parlune::storage {
class HistoryStore;
class SimStore;
}  // namespace parlune::storage

namespace parlune::ui::window {

// Side-bar groups in order: (group message key, page keys in order).
const QList<QPair<QString, QStringList>>& nav_groups();

// Page keys in stack order; the index of a key is its page's index in the stack.
const QStringList& page_keys();

// A modal information box: (parent, title, text).
using InfoAsker = std::function<void(QWidget*, const QString&, const QString&)>;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // `pages` empty: stand-ins. `ask_info` empty: QMessageBox::information.
    MainWindow(app::Settings& settings, storage::HistoryStore& history, bool demo, PageSet pages = {},
               InfoAsker ask_info = {});
    ~MainWindow() override;

    // Shows the page of `key` and refreshes it; an unknown key changes nothing.
    void show_page(const QString& key);
    // One scan result: to every page but the history, then the online count and the badges.
    void on_modems(const ModemInfos& infos);
    // One pass after stored data changed: badges, the visible heavy page, the session screens.
    void data_changed();
    // The review count on the history button and the open alerts on the SIM button.
    void update_badges();
    void about();

    QStackedWidget* stack() const { return stack_; }
    int page_index(const QString& key) const { return page_keys().indexOf(key); }
    QLabel* crumb() const { return crumb_; }
    QLabel* modem_count() const { return modem_count_; }
    QPushButton* nav_button(const QString& key) const { return nav_buttons_.value(key); }
    QLabel* nav_badge(const QString& key) const { return nav_badges_.value(key); }
    const PageSet& pages() const { return p_; }

private:
    QWidget* build_topbar(bool demo);
    QWidget* build_sidebar();
    QWidget* wrap(const QString& key, QWidget* widget);
    void set_badge(const QString& key, qint64 count, bool danger);

    storage::HistoryStore& history_;
    std::unique_ptr<storage::SimStore> sims_;
    InfoAsker ask_info_;
    PageSet p_;
    QStackedWidget* stack_ = nullptr;
    QLabel* crumb_ = nullptr;
    QLabel* modem_count_ = nullptr;
    QButtonGroup* nav_group_ = nullptr;
    QHash<QString, QPushButton*> nav_buttons_;
    QHash<QString, QLabel*> nav_badges_;
};

}  // namespace parlune::ui::window
