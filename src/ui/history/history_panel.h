#pragma once
// The history page: every recorded dialogue and top-up with outcome chips and a search, the detail pane
// of the selected one, the manual decision of a top-up left to verify, CSV export and clearing.
#include "storage/history.h"
#include "ui/page_api/deps.h"
#include "ui/page_api/page.h"
#include "ui/workers/page_jobs.h"

#include <QFont>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

class QHBoxLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QTableView;
class QTextBrowser;

namespace parlune::monitor {
class SimBook;
}
namespace parlune::ui::kit {
class Prompts;
}

namespace parlune::ui::history {

class HistoryDelegate;
class HistoryModel;

// True while some dialogue holds a modem (its row may not be written yet, or its outcome not yet stored).
// Called on the interface thread inside the store's transaction: it must only read flags (such as the
// modems' dialogue claims) and never wait for anything that a thread may hold while it waits for the store.
using DialogueOpen = std::function<bool()>;

// When the panel first reads the store: at once, or at its first showing (a window that reloads its pages
// when it shows them need not fill a hidden table at start-up).
enum class FirstFill { Now, WhenShown };

class HistoryPanel : public page_api::Page {
    Q_OBJECT
public:
    // `book` may be null: the decision buttons then stay hidden. Its questions, boxes and the file chooser
    // go through `prompts`. Fills the table once, as `fill` says.
    HistoryPanel(storage::HistoryStore& history, monitor::SimBook* book, kit::Prompts& prompts,
                 DialogueOpen dialogue_open = {}, FirstFill fill = FirstFill::Now, QWidget* parent = nullptr);

    // Reads the rows of the current filter and search again on the pool and, when the latest request comes
    // back, shows them, keeping the selected session selected (and its details refilled); a session no
    // longer listed leaves nothing selected. A read that fails leaves the table as it was.
    void reload();
    // A read of the panel (rows, a session's steps, a clearing's checks) is still on the pool.
    bool loading() const { return loading_ != 0; }
    // Reads again when shown again, and on every pass while it is the page shown.
    void refresh(page_api::Refresh why, bool visible) override;
    // The export's result is dropped, and the close waits for the export.
    void shutdown() override;
    // Makes `show` the filter, checks its chip alone, reloads.
    void set_filter(storage::HistoryQuery::Show show);

    // Selects the listed session of that id (nothing when it is not listed).
    void select_session(qint64 id);
    std::optional<storage::SessionRow> selected_row() const;
    std::optional<qint64> selected_id() const;
    const QList<storage::SessionRow>& rows() const;
    storage::HistoryQuery::Show filter() const { return filter_; }

    // The actions behind the buttons (public for the window's tests and the screenshots).
    void show_details();
    void mark(parlune::vantro::Status decision);
    void export_csv();
    void clear();

    bool export_running() const { return exporting_; }

    // As narrow as the bars can go with the search box on its own row: a page given that much reflows.
    QSize minimumSizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The table's viewport: a new width fits the columns again.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    QLayout* build_filters();
    QLayout* build_actions();
    // The search box beside the chips and every button on the action bar, or, when either bar would not fit,
    // the search box with the refresh and export buttons on a row of their own between the two.
    void place_bars();
    // The width the bars need in each arrangement: search box beside the chips, or on its own row.
    struct BarWidths {
        int beside = 0;
        int apart = 0;
    };
    BarWidths bar_widths() const;
    QWidget* build_table();
    // The rows read for the current filter and search in the table, the selected session kept selected.
    void refill(QList<storage::SessionRow> rows);
    void update_actions();
    void select_row(int row);
    // Each column's natural width from the header and the rows in view (`grow_only`: the widths measured
    // since the refill kept, for rows scrolled into view), then the widths that fit the table.
    void fit_columns(bool grow_only);
    void apply_widths();
    bool ask(const QString& title, const QString& text);
    void inform(const QString& title, const QString& text);
    void export_done(const QString& text);
    // Where the save dialog of an export opens.
    QString export_folder() const;
    // The clearing question, naming the top-ups that still await a decision (they go with the rest).
    static QString clear_question(qint64 undecided);
    // Runs `job` on the pool, counted by loading(): `done` gets its result; a failure is logged as `what`.
    // `ended`, when given, runs first either way.
    template <class Job>
    void read(const char* what, Job job, typename workers::DoneFn<std::invoke_result_t<Job&>>::type done,
              std::function<void()> ended = {});
    // The end of a clearing: refused (a message key, told to the clerk) or done (`refused` empty).
    void cleared(const QString& refused);
    // The selected session's details with its steps, read on the pool.
    void show_details(const storage::SessionRow& row, const QList<storage::StepRow>& steps);

    storage::HistoryStore& history_;
    monitor::SimBook* book_;
    kit::Prompts& prompts_;
    DialogueOpen dialogue_open_;
    storage::HistoryQuery::Show filter_ = storage::HistoryQuery::Show::All;
    QList<std::pair<storage::HistoryQuery::Show, QPushButton*>> chips_;
    QLineEdit* search_ = nullptr;
    QHBoxLayout* filters_ = nullptr;
    QHBoxLayout* search_row_ = nullptr;
    QHBoxLayout* actions_ = nullptr;
    QPushButton* refresh_ = nullptr;
    QPushButton* clear_ = nullptr;
    bool narrow_ = false;
    QPushButton* export_ = nullptr;
    QLabel* busy_ = nullptr;
    QPushButton* mark_ok_ = nullptr;
    QPushButton* mark_ko_ = nullptr;
    QTableView* table_ = nullptr;
    HistoryModel* model_ = nullptr;
    HistoryDelegate* cells_ = nullptr;
    QTextBrowser* details_ = nullptr;
    // What the pane shows: the session and its HTML, so an unchanged refill keeps the reader's place.
    std::optional<qint64> shown_id_;
    QString shown_html_;
    // A note about one session (a decision refused), shown above its details while it stays selected.
    std::optional<qint64> notice_id_;
    QString notice_;
    // The widest each column wants, from its header and the rows measured since the last refill.
    QList<int> natural_;
    QList<int> header_hints_;
    // The least the result column takes: its header and its widest pill measured since the refill.
    int result_least_ = 0;
    QFont header_font_;
    bool fitting_ = false;
    bool refilling_ = false;
    bool exporting_ = false;
    bool clearing_ = false;  // from the click until the clearing is refused, declined or done
    workers::Requests details_requests_;
    workers::PageJobs jobs_{this};
    QString export_folder_;  // the folder of the last export chosen in this run
    bool filled_ = false;
    int loading_ = 0;
    bool filled_on_show_ = false;  // by this showing: its refresh reads nothing again
};

}  // namespace parlune::ui::history
