#pragma once
// The history page: every recorded dialogue and top-up with outcome chips and a search, the detail pane
// of the selected one, the manual decision of a top-up left to verify, CSV export and clearing.
#include "storage/history.h"
#include "ui/page_api/views.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTextBrowser;

namespace parlune::monitor {
class SimBook;
}
namespace parlune::ui::kit {
class Prompts;
}

namespace parlune::ui::history {

// True while some dialogue holds a modem (its row may not be written yet, or its outcome not yet stored).
// Called on the interface thread inside the store's transaction: it must only read flags (such as the
// modems' dialogue claims) and never wait for anything that a thread may hold while it waits for the store.
using DialogueOpen = std::function<bool()>;

// When the panel first reads the store: at once, or at its first showing (a window that reloads its pages
// when it shows them need not fill a hidden table at start-up).
enum class FirstFill { Now, WhenShown };

class HistoryPanel : public page_api::HistoryView {
    Q_OBJECT
public:
    // `book` may be null: the decision buttons then stay hidden. Its questions, boxes and the file chooser
    // go through `prompts`. Fills the table once, as `fill` says.
    HistoryPanel(storage::HistoryStore& history, monitor::SimBook* book, kit::Prompts& prompts,
                 DialogueOpen dialogue_open = {}, FirstFill fill = FirstFill::Now, QWidget* parent = nullptr);

    // Reads the rows of the current filter and search again and keeps the selected session selected
    // (and its details refilled); a session no longer listed leaves nothing selected.
    void reload() override;
    // Makes `key` (a filter_keys() entry) the filter, checks its chip alone, reloads.
    void set_filter(const QString& key);

    // Selects the listed session of that id (nothing when it is not listed).
    void select_session(qint64 id);
    std::optional<storage::SessionRow> selected_row() const;
    std::optional<qint64> selected_id() const;
    const QList<storage::SessionRow>& rows() const { return rows_; }
    const QString& filter() const { return filter_; }

    // The actions behind the buttons (public for the window's tests and the screenshots).
    void show_details();
    void mark(const QString& outcome);
    void export_csv();
    void clear();

    bool export_running() const { return exporting_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    QLayout* build_filters();
    QLayout* build_actions();
    QWidget* build_table();
    void update_actions();
    void select_row(int row);
    // Column widths from the header and the rows in view; `grow_only` keeps wider columns as they are.
    void fit_columns(bool grow_only);
    bool ask(const QString& title, const QString& text);
    void inform(const QString& title, const QString& text);
    void export_done(const QString& text);
    // Why the history cannot be cleared now (a message key), or empty when it can.
    QString clear_blocker();

    storage::HistoryStore& history_;
    monitor::SimBook* book_;
    kit::Prompts& prompts_;
    DialogueOpen dialogue_open_;
    QList<storage::SessionRow> rows_;
    QString filter_;
    QHash<QString, QPushButton*> chips_;
    QLineEdit* search_ = nullptr;
    QPushButton* export_ = nullptr;
    QLabel* busy_ = nullptr;
    QPushButton* mark_ok_ = nullptr;
    QPushButton* mark_ko_ = nullptr;
    QTableWidget* table_ = nullptr;
    QTextBrowser* details_ = nullptr;
    // What the pane shows: the session and its HTML, so an unchanged refill keeps the reader's place.
    std::optional<qint64> shown_id_;
    QString shown_html_;
    // A note about one session (a decision refused), shown above its details while it stays selected.
    std::optional<qint64> notice_id_;
    QString notice_;
    // Measured width of a cell text, by column and text.
    QHash<std::pair<int, QString>, int> widths_;
    QFont widths_font_;
    bool exporting_ = false;
    bool filled_ = false;
};

}  // namespace parlune::ui::history
