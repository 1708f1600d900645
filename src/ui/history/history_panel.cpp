#include "ui/history/history_panel.h"

#include "base/guard.h"
#include "base/log.h"
#include "i18n/strings.h"
#include "monitor/book.h"
#include "ui/history/history_delegate.h"
#include "ui/history/history_filter.h"
#include "ui/history/history_header.h"
#include "ui/history/history_model.h"
#include "ui/history/history_rows.h"
#include "ui/kit/format.h"
#include "ui/kit/prompts.h"
#include "ui/kit/widgets.h"
#include "ui/theme/theme.h"
#include "ui/workers/pool.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStandardPaths>
#include <QTableView>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace parlune::ui::history {

namespace vr = parlune::vantro;

namespace {

// The table, with its layout and geometries at hand: a refill does them before the paint.
// The rows paint their own ground, the table's surface: a refill then repaints the rows alone, not the
// page, the splitter and the table's frame behind them as well. The style sheet's bottom padding keeps them
// above the frame's rounded bottom corners, which only the frame can paint.
//
// The cells go straight to the delegate, which paints all of a cell that depends on it: its ground when
// selected, the row's line, the text or the pill. QTableView's own loop also asked the style sheet for each
// cell's row background, which this table has none of, at a third of the cell's cost.
class Table : public QTableView {
public:
    Table() { viewport()->setAttribute(Qt::WA_OpaquePaintEvent); }
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(viewport());
        painter.fillRect(event->rect(), QColor(theme::SURF));
        const QHeaderView* columns = horizontalHeader();
        const QHeaderView* rows = verticalHeader();
        QAbstractItemDelegate* delegate = itemDelegate();
        if (!model() || !delegate || columns->count() == 0 || rows->count() == 0)
            return;
        // The cells under what is to be painted (the painter keeps to it), each once, row by row.
        QRect area = event->region().boundingRect();
        const bool rtl = isRightToLeft();
        area.setBottom(std::min(area.bottom(), rows->length() - rows->offset() - 1));
        const int end = columns->length() - columns->offset();
        if (rtl)
            area.setLeft(std::max(area.left(), viewport()->width() - end));
        else
            area.setRight(std::min(area.right(), end - 1));
        if (!area.isValid())
            return;
        int first = columns->visualIndexAt(rtl ? area.right() : area.left());
        int last = columns->visualIndexAt(rtl ? area.left() : area.right());
        if (first == -1)
            first = 0;
        if (last == -1)
            last = columns->count() - 1;
        const int top = rows->visualIndexAt(area.top());
        int bottom = rows->visualIndexAt(area.bottom());
        if (bottom == -1)
            bottom = rows->count() - 1;
        if (top == -1 || top > bottom)
            return;
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        const QStyle::State state = option.state;
        const QItemSelectionModel* selection = selectionModel();
        for (int shown = top; shown <= bottom; ++shown) {
            const int row = rows->logicalIndex(shown);
            if (rows->isSectionHidden(row))
                continue;
            const int y = rowViewportPosition(row);
            const int height = rowHeight(row);
            for (int place = first; place <= last; ++place) {
                const int column = columns->logicalIndex(place);
                if (columns->isSectionHidden(column))
                    continue;
                const QModelIndex index = model()->index(row, column, rootIndex());
                if (!index.isValid())
                    continue;
                option.rect = QRect(columnViewportPosition(column), y, columnWidth(column), height);
                option.state = state;
                if (selection && selection->isSelected(index))
                    option.state |= QStyle::State_Selected;
                delegate->paint(&painter, option, index);
            }
        }
    }
    using QTableView::executeDelayedItemsLayout;
    using QTableView::updateGeometries;
};

const base::Logger& log() {
    static const base::Logger logger(QStringLiteral("parlune.ui.history"));
    return logger;
}

// Runs a handler of a signal; an error is logged and the page stays usable.
template <class F>
void guard(const char* what, F&& fn) {
    base::guarded(log(), QString::fromLatin1(what), std::forward<F>(fn));
}

QString outcome_text(const std::optional<vr::Outcome>& outcome) {
    return outcome ? kit::outcome_text(outcome->status) : QStringLiteral("—");
}

// An outcome's status as the history stores it, for the log; empty without outcome.
QString stored_text(const std::optional<vr::Outcome>& outcome) {
    return outcome ? vr::status_text(outcome->status) : QString();
}

// The question before a decision by hand: the decision, the number and the amount of the top-up.
QString mark_question(const storage::SessionRow& row, vr::Status decision) {
    const QString number = kit::fmt_number(row.target_number);
    // In Arabic the number and the amount with its unit each read left to right, in their place.
    const auto island = [](const QString& text) { return i18n::is_rtl() ? kit::ltr(text) : text; };
    return i18n::tr(
        QStringLiteral("history.mark.confirm"),
        {{QStringLiteral("result"), kit::outcome_text(decision)},
         {QStringLiteral("number"), number.isEmpty() ? QStringLiteral("—") : island(number)},
         {QStringLiteral("amount"), row.amount_da ? island(kit::fmt_da(row.amount_da)) : kit::fmt_da({})}});
}

// Why the history cannot be cleared (a message key), or empty when it can: a dialogue running or recorded
// open, a top-up awaiting its SMS.
QString clear_blocker(bool dialogue_open, const storage::Unsettled& unsettled) {
    if (dialogue_open || unsettled.open)
        return QStringLiteral("history.clear.refused.open");
    if (unsettled.awaiting_sms)
        return QStringLiteral("history.clear.refused.sms");
    return QString();
}

enum class Decided { Written, Changed, Gone };

// Writes a decision by hand through the book, unless the stored row is gone or its outcome's status is no
// longer the one shown (`now` then holds the stored outcome). The stored outcome is read again inside the
// book's transaction: a top-up that the SIM checks settled since the last reload keeps their outcome.
Decided decide(storage::HistoryStore& history, monitor::SimBook& book, const storage::SessionRow& row,
               vr::Status decision, std::optional<vr::Outcome>& now) {
    const auto status = [](const std::optional<vr::Outcome>& o) {
        return o ? std::optional<vr::Status>(o->status) : std::nullopt;
    };
    Decided result = Decided::Written;
    history.transaction([&] {
        const auto stored = history.get_session(row.id);
        if (!stored) {
            result = Decided::Gone;
            return;
        }
        if (status(stored->outcome) != status(row.outcome)) {
            result = Decided::Changed;
            now = stored->outcome;
            return;
        }
        book.resolve(row.id, {decision, vr::REASON_MANUAL}, QStringLiteral("manual"));
    });
    return result;
}

}  // namespace

HistoryPanel::HistoryPanel(storage::HistoryStore& history, monitor::SimBook* book, kit::Prompts& prompts,
                           DialogueOpen dialogue_open, FirstFill fill, QWidget* parent)
    : page_api::Page(parent),
      history_(history),
      book_(book),
      prompts_(prompts),
      dialogue_open_(std::move(dialogue_open)) {
    build();
    if (fill == FirstFill::Now)
        reload();
}

void HistoryPanel::resizeEvent(QResizeEvent* event) {
    page_api::Page::resizeEvent(event);
    place_bars();
}

HistoryPanel::BarWidths HistoryPanel::bar_widths() const {
    const int spacing = std::max(0, filters_->spacing());
    // Widgets side by side at their natural widths; the decision buttons and the export note counted while
    // hidden, so that the bars do not move when a row is picked or an export runs.
    const auto row = [spacing](std::initializer_list<const QWidget*> widgets) {
        int width = -spacing;
        for (const QWidget* w : widgets)
            width += w->sizeHint().width() + spacing;
        return std::max(0, width);
    };
    int chips = -spacing;
    for (const auto& [show, chip] : chips_)
        chips += chip->sizeHint().width() + spacing;
    const int search = search_->minimumWidth();
    const int decisions = row({mark_ok_, mark_ko_, clear_});
    const int tools = row({refresh_, export_, busy_});
    return {std::max(chips + spacing + search, tools + spacing + decisions),
            std::max({chips, tools + spacing + search, decisions})};
}

QSize HistoryPanel::minimumSizeHint() const {
    QSize hint = page_api::Page::minimumSizeHint();
    // The layout asks for the arrangement in place; the bars can take the narrow one.
    const QMargins margins = layout()->contentsMargins();
    hint.setWidth(
        std::max(bar_widths().apart + margins.left() + margins.right(), table_->minimumSizeHint().width()));
    return hint;
}

void HistoryPanel::place_bars() {
    const QMargins margins = layout()->contentsMargins();
    const bool narrow = width() - margins.left() - margins.right() < bar_widths().beside;
    if (narrow == narrow_)
        return;
    narrow_ = narrow;
    const QList<QWidget*> moved{refresh_, export_, busy_};
    if (narrow) {
        filters_->removeWidget(search_);
        for (QWidget* w : moved) {
            actions_->removeWidget(w);
            search_row_->addWidget(w);
        }
        search_row_->addStretch(1);
        search_row_->addWidget(search_);
        return;
    }
    while (QLayoutItem* item = search_row_->takeAt(0))
        delete item;  // the stretch, and the items of the widgets (not the widgets)
    for (int i = 0; i < moved.size(); ++i)
        actions_->insertWidget(i, moved[i]);
    filters_->addWidget(search_);
}

void HistoryPanel::refresh(page_api::Refresh why, bool visible) {
    if (why == page_api::Refresh::Shown && std::exchange(filled_on_show_, false))
        return;
    if (why == page_api::Refresh::Shown || visible)
        reload();
}

void HistoryPanel::shutdown() {
    jobs_.shutdown();
}

void HistoryPanel::showEvent(QShowEvent* event) {
    page_api::Page::showEvent(event);
    if (filled_)
        return;
    guard("Historique", [&] { reload(); });
    filled_on_show_ = filled_;
}

void HistoryPanel::hideEvent(QHideEvent* event) {
    page_api::Page::hideEvent(event);
    filled_on_show_ = false;
}

void HistoryPanel::build() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addLayout(build_filters());
    search_row_ = new QHBoxLayout;
    root->addLayout(search_row_);
    root->addLayout(build_actions());

    auto* split = new QSplitter(Qt::Vertical);
    split->addWidget(build_table());
    details_ = new QTextBrowser;
    details_->setObjectName(QStringLiteral("details"));
    details_->setPlaceholderText(i18n::tr("history.select"));
    // Stored texts are shown, never followed.
    details_->setOpenLinks(false);
    details_->setOpenExternalLinks(false);
    // A stored line without a space wraps anywhere instead of being laid out as one line.
    details_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    split->addWidget(details_);
    split->setSizes({440, 200});
    root->addWidget(split, 1);
}

// The outcome chips, then the search.
QLayout* HistoryPanel::build_filters() {
    auto* filters = new QHBoxLayout;
    filters_ = filters;
    for (const Show show : storage::HistoryQuery::kShows) {
        auto* chip = new QPushButton(filter_text(show));
        chip->setObjectName(QStringLiteral("chip"));
        chip->setProperty("filter", filter_key(show));
        chip->setCheckable(true);
        chip->setChecked(show == filter_);
        chip->setCursor(Qt::PointingHandCursor);
        connect(chip, &QPushButton::clicked, this,
                [this, show] { guard("Filtre de l'historique", [&] { set_filter(show); }); });
        filters->addWidget(chip);
        chips_.append({show, chip});
    }
    filters->addStretch(1);
    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("search"));
    search_->setPlaceholderText(i18n::tr("history.search"));
    search_->setMinimumWidth(240);
    search_->setMaximumWidth(300);
    // It takes numbers, codes and modem ids: typed left to right in Arabic too.
    search_->setLayoutDirection(Qt::LeftToRight);
    connect(search_, &QLineEdit::textChanged, this,
            [this] { guard("Recherche dans l'historique", [&] { reload(); }); });
    filters->addWidget(search_);
    return filters;
}

// Refresh, export with its running note, then the two decisions and the clearing.
QLayout* HistoryPanel::build_actions() {
    auto* actions = new QHBoxLayout;
    actions_ = actions;
    refresh_ = kit::button(i18n::tr("history.refresh"), QString(), [this] { reload(); });
    actions->addWidget(refresh_);
    export_ = kit::button(i18n::tr("history.export"), QString(), [this] { export_csv(); });
    export_->setObjectName(QStringLiteral("export"));
    actions->addWidget(export_);
    busy_ = kit::label(i18n::tr("history.export.running"), QStringLiteral("muted"));
    busy_->setProperty("part", QStringLiteral("exportRunning"));
    busy_->hide();
    actions->addWidget(busy_);
    actions->addStretch(1);
    mark_ok_ = kit::button(i18n::tr("history.mark.success"), QStringLiteral("accent"),
                           [this] { mark(vr::Status::Success); });
    mark_ko_ = kit::button(i18n::tr("history.mark.failed"), QStringLiteral("danger"),
                           [this] { mark(vr::Status::Failed); });
    mark_ko_->setProperty("part", QStringLiteral("markFailed"));
    actions->addWidget(mark_ok_);
    actions->addWidget(mark_ko_);
    clear_ = kit::button(i18n::tr("history.clear"), QStringLiteral("danger"), [this] { clear(); });
    clear_->setProperty("part", QStringLiteral("clearHistory"));
    actions->addWidget(clear_);
    return actions;
}

QWidget* HistoryPanel::build_table() {
    table_ = new Table;
    table_->setObjectName(QStringLiteral("historyTable"));
    model_ = new HistoryModel(table_);
    cells_ = new HistoryDelegate(table_);
    table_->setHorizontalHeader(new HistoryHeader(table_));
    table_->setModel(model_);
    table_->setItemDelegate(cells_);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setWordWrap(false);
    table_->verticalHeader()->setVisible(false);
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(44);
    table_->setShowGrid(false);
    QHeaderView* header = table_->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setMinimumSectionSize(kNarrowestColumn);
    header->setStretchLastSection(true);
    header->setSectionResizeMode(kResultColumn, QHeaderView::Fixed);
    table_->setColumnWidth(kResultColumn, kResultWidth);
    table_->viewport()->installEventFilter(this);
    // Rows scrolled into view may be wider than the ones measured at the refill.
    connect(table_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { guard("Largeur des colonnes", [&] { fit_columns(true); }); });
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!refilling_)
            guard("Détail de l'historique", [&] { show_details(); });
    });
    return table_;
}

bool HistoryPanel::eventFilter(QObject* watched, QEvent* event) {
    if (table_ && watched == table_->viewport() && event->type() == QEvent::Resize)
        guard("Largeur des colonnes", [&] { apply_widths(); });
    return page_api::Page::eventFilter(watched, event);
}

const QList<storage::SessionRow>& HistoryPanel::rows() const {
    return model_->rows();
}

void HistoryPanel::set_filter(Show show) {
    filter_ = show;
    for (const auto& [key, chip] : std::as_const(chips_))
        chip->setChecked(key == show);
    reload();
}

void HistoryPanel::reload() {
    filled_ = true;
    const quint64 request = jobs_.ask();
    // The store is read before anything changes: an error leaves the table as it was. Every answer lands
    // (the count of reads in flight stays true); only the latest request's rows are shown.
    read(
        "Historique",
        [&history = history_, query = storage::HistoryQuery{filter_, search_->text()}] {
            return history.list(query);
        },
        [this, request](QList<storage::SessionRow> rows) {
            if (jobs_.current(request))
                refill(std::move(rows));
            else
                workers::drop(std::move(rows));  // freed on the pool, where they were read
        });
}

template <class Job>
void HistoryPanel::read(const char* what, Job job,
                        typename workers::DoneFn<std::invoke_result_t<Job&>>::type done,
                        std::function<void()> ended) {
    using R = std::invoke_result_t<Job&>;
    ++loading_;
    jobs_.run(
        std::move(job),
        [this, done = std::move(done), ended](R result) {
            --loading_;
            if (ended)
                ended();
            done(std::move(result));
        },
        [this, what, ended](const workers::JobError& e) {
            --loading_;
            if (ended)
                ended();
            guard(what, [&] { std::rethrow_exception(e.error); });
        });
}

void HistoryPanel::refill(QList<storage::SessionRow> rows) {
    const std::optional<qint64> selected = selected_id();
    if (rows == model_->rows()) {
        // Nothing listed changed (a refresh pass): the table and its selection stay; the pane may not. An
        // empty first fill still sizes the columns to their headers.
        workers::drop(std::move(rows));
        if (natural_.size() != model_->columnCount())
            fit_columns(false);
        show_details();
        return;
    }
    // The pane follows the selection once, below, and not half-way through the refill.
    refilling_ = true;
    table_->selectionModel()->clear();
    const qsizetype before = model_->rowCount();
    workers::drop(model_->set_rows(std::move(rows)));
    // Rows come or gone: the table lays itself out again in its next paint and, updating itself from
    // there, paints a second time. Laid out now, it paints once. (Not the first rows of a table perhaps not
    // laid out yet.)
    if (before > 0 && model_->rowCount() != before)
        static_cast<Table*>(table_)->executeDelayedItemsLayout();
    fit_columns(false);
    if (selected)
        select_session(*selected);
    refilling_ = false;
    show_details();
}

void HistoryPanel::fit_columns(bool grow_only) {
    // The header and the rows in view: measuring every row cost many times the store's listing. A hidden
    // table has no height yet: a screenful then. The cells keep each text's width once measured.
    table_->ensurePolished();
    QHeaderView* header = table_->horizontalHeader();
    const int columns = model_->columnCount();
    // The headers' own widths change only with their font (the style sheet's, once polished).
    if (header_hints_.size() != columns || header_font_ != header->font()) {
        header_font_ = header->font();
        header_hints_.clear();
        for (int column = 0; column < columns; ++column)
            header_hints_ << header->sectionSizeHint(column);
    }
    if (!grow_only || natural_.size() != columns)
        natural_ = header_hints_;
    const int first = std::max(0, table_->rowAt(0));
    const int in_view =
        table_->isVisible()
            ? table_->viewport()->height() / table_->verticalHeader()->defaultSectionSize() + 1
            : 20;
    const int last = std::min(model_->rowCount(), first + in_view);
    const QFont font = table_->font();
    for (int column = 0; column < columns; ++column) {
        if (column == kResultColumn) {
            // Its width while there is room; its header and its widest pill when the table is narrow.
            int least = grow_only ? std::max(result_least_, header_hints_[column]) : header_hints_[column];
            for (int row = first; row < last; ++row)
                least = std::max(
                    least, cells_->cell_width(column, model_->index(row, column).data().toString(), font));
            result_least_ = least;
            natural_[column] = std::max(kResultWidth, least);
            continue;
        }
        for (int row = first; row < last; ++row)
            natural_[column] =
                std::max(natural_[column],
                         cells_->cell_width(column, model_->index(row, column).data().toString(), font));
    }
    apply_widths();
}

void HistoryPanel::apply_widths() {
    if (fitting_ || natural_.size() != model_->columnCount())
        return;
    fitting_ = true;
    // Shown, the columns share the table's width; hidden, it has none yet.
    const QList<int> widths =
        table_->isVisible() ? fit_widths(natural_, table_->viewport()->width(), result_least_) : natural_;
    QHeaderView* header = table_->horizontalHeader();
    if (!refilling_) {
        for (int column = 0; column < widths.size(); ++column)
            if (header->sectionSize(column) != widths[column])
                header->resizeSection(column, widths[column]);
        fitting_ = false;
        return;
    }
    // A refill repaints the rows at once: the table told of each column (and of the stretched last one at
    // the next turn of the loop) would repaint them all a second time after that.
    bool changed = false;
    const int length = header->length();
    {
        const QSignalBlocker quiet(header);
        int stretched = -1;
        if (header->stretchLastSection())
            for (int visual = header->count() - 1; visual >= 0 && stretched < 0; --visual)
                if (const int column = header->logicalIndex(visual); !header->isSectionHidden(column))
                    stretched = column;
        for (int column = 0; column < widths.size(); ++column)
            if (column != stretched && header->sectionSize(column) != widths[column]) {
                header->resizeSection(column, widths[column]);
                changed = true;
            }
        if (stretched >= 0 && stretched < widths.size()) {
            // Stretched over the room the others leave, the last section told its width again would only
            // shrink and grow back: the header and every row painted again for nothing.
            const int now = header->sectionSize(stretched);
            const bool fills = !changed && now > widths[stretched] &&
                               header->sectionPosition(stretched) + now == header->viewport()->width();
            if (now != widths[stretched] && !fills) {
                header->resizeSection(stretched, widths[stretched]);
                changed = true;
            }
        }
        if (changed)
            static_cast<HistoryHeader*>(header)->stretch_now();
    }
    if (changed) {
        // The scroll range and the header's place follow the whole length only (the header's height is
        // measured again from every title when asked after a resize).
        if (header->length() != length)
            static_cast<Table*>(table_)->updateGeometries();
        table_->viewport()->update();
    }
    fitting_ = false;
}

void HistoryPanel::select_row(int row) {
    // Through the selection model: QTableView::selectRow finds no column in a right-to-left table that was
    // never laid out, and selects nothing.
    table_->selectionModel()->setCurrentIndex(
        table_->model()->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void HistoryPanel::select_session(qint64 id) {
    const QList<storage::SessionRow>& rows = model_->rows();
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].id == id) {
            select_row(i);
            return;
        }
}

std::optional<storage::SessionRow> HistoryPanel::selected_row() const {
    const QItemSelectionModel* model = table_->selectionModel();
    if (!model)
        return std::nullopt;
    const QModelIndexList picked = model->selectedRows();
    if (picked.isEmpty() || picked.first().row() >= model_->rows().size())
        return std::nullopt;
    return model_->rows()[picked.first().row()];
}

std::optional<qint64> HistoryPanel::selected_id() const {
    const auto row = selected_row();
    if (!row)
        return std::nullopt;
    return row->id;
}

void HistoryPanel::update_actions() {
    const auto row = selected_row();
    const bool open =
        row && book_ && row->outcome &&
        (row->outcome->status == vr::Status::Review || row->outcome->status == vr::Status::PendingSms);
    mark_ok_->setVisible(open);
    mark_ko_->setVisible(open);
}

void HistoryPanel::show_details() {
    update_actions();
    // A later selection, refill or clear makes this read out of date.
    const quint64 request = details_requests_.ask();
    const auto row = selected_row();
    if (!row) {
        shown_id_.reset();
        shown_html_.clear();
        notice_id_.reset();
        notice_.clear();
        // An empty pane stays as it is: clearing it again would repaint it at every refill.
        if (!details_->document()->isEmpty())
            details_->clear();
        return;
    }
    if (notice_id_ != row->id) {
        notice_id_.reset();
        notice_.clear();
    }
    // The steps are read on the pool; the pane keeps what it shows until they come back.
    read(
        "Détail de l'historique", [&history = history_, id = row->id] { return history.list_steps(id); },
        [this, request, row = *row](const QList<storage::StepRow>& steps) {
            if (details_requests_.current(request))
                show_details(row, steps);
        });
}

void HistoryPanel::show_details(const storage::SessionRow& row, const QList<storage::StepRow>& steps) {
    QString html = details_html(row, steps);
    if (notice_id_ == row.id)
        html = QStringLiteral("<p><b style='color:") + QString(theme::ERR) + QStringLiteral("'>") +
               notice_.toHtmlEscaped() + QStringLiteral("</b></p><hr>") + html;
    const bool same = shown_id_ == row.id;
    if (same && html == shown_html_)
        return;
    // A refill of the same session keeps the reader where they were.
    QScrollBar* bar = details_->verticalScrollBar();
    const int at = bar->value();
    details_->setHtml(html);
    if (same)
        bar->setValue(at);
    shown_id_ = row.id;
    shown_html_ = html;
}

bool HistoryPanel::ask(const QString& title, const QString& text) {
    kit::Question question;
    question.title = title;
    question.text = text;
    return prompts_.question(this, question);
}

void HistoryPanel::inform(const QString& title, const QString& text) {
    prompts_.information(this, title, text);
}

void HistoryPanel::mark(vr::Status decision) {
    // Copied before the question: the modal box lets reloads run underneath it.
    const std::optional<storage::SessionRow> row = selected_row();
    if (!row || !book_)
        return;
    if (!ask(i18n::tr("history.tab"), mark_question(*row, decision)))
        return;
    std::optional<vr::Outcome> now;
    switch (decide(history_, *book_, *row, decision, now)) {
        case Decided::Written:
            log().info(QStringLiteral("Decision manuelle: session %1 -> %2")
                           .arg(row->id)
                           .arg(vr::status_text(decision)));
            reload();
            Q_EMIT changed();
            return;
        case Decided::Changed:
            log().info(QStringLiteral("Decision manuelle ignoree: session %1 deja tranchee (%2 -> %3)")
                           .arg(row->id)
                           .arg(stored_text(row->outcome), stored_text(now)));
            notice_id_ = row->id;
            notice_ = i18n::tr(QStringLiteral("history.mark.stale"),
                               {{QStringLiteral("result"), outcome_text(now)}});
            reload();
            return;
        case Decided::Gone:
            log().info(QStringLiteral("Decision manuelle ignoree: session %1 absente").arg(row->id));
            reload();
            inform(i18n::tr("history.tab"), i18n::tr("history.mark.gone"));
            return;
    }
}

void HistoryPanel::export_csv() {
    if (exporting_)
        return;
    const QString caption = i18n::tr("history.export");
    const QString proposed = QDir(export_folder()).filePath(QStringLiteral("historique-ussd.csv"));
    const QString filter = QStringLiteral("CSV (*.csv)");
    const QString path = prompts_.save_path(this, caption, proposed, filter);
    if (path.isEmpty())
        return;
    export_folder_ = QFileInfo(path).absolutePath();

    exporting_ = true;
    export_->setEnabled(false);
    busy_->show();
    storage::HistoryStore* store = &history_;
    jobs_.run(
        [store, path] { return store->export_csv(path); },
        [this, path](qint64 lines) {
            log().info(QStringLiteral("Historique exporte: %1 ligne(s) vers %2").arg(lines).arg(path));
            export_done(i18n::tr(QStringLiteral("history.exported"), {{QStringLiteral("n"), lines}}));
        },
        [this](const workers::JobError& e) {
            // The file's path and the system's words read left to right in an Arabic box too.
            QString why = e.text.isEmpty() ? e.type : e.text;
            if (i18n::is_rtl())
                why = kit::ltr(why);
            export_done(i18n::tr(QStringLiteral("history.export.failed"), {{QStringLiteral("error"), why}}));
        });
}

// The folder chosen last in this run, else the user's documents (else the home folder): never the working
// folder, which may be the program's own, where a file is lost on uninstall or refused.
QString HistoryPanel::export_folder() const {
    if (!export_folder_.isEmpty())
        return export_folder_;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QDir(documents).exists())
        return documents;
    return QDir::homePath();
}

void HistoryPanel::export_done(const QString& text) {
    exporting_ = false;
    export_->setEnabled(true);
    busy_->hide();
    inform(i18n::tr("history.tab"), text);
}

void HistoryPanel::clear() {
    if (clearing_)
        return;
    // The store is read on the pool: what blocks the clearing, then the top-ups awaiting a decision, which
    // the question names (two counts on the outcome's index).
    struct Before {
        storage::Unsettled unsettled;
        qint64 undecided = 0;
    };
    clearing_ = true;
    const auto over = [this] { clearing_ = false; };
    read(
        "Effacement de l'historique",
        [&history = history_] {
            Before b;
            b.unsettled = history.unsettled();
            if (!b.unsettled.open && !b.unsettled.awaiting_sms)
                b.undecided = history.count_outcome(vr::status_text(vr::Status::Review)) +
                              history.count_outcome(vr::status_text(vr::Status::PendingSms));
            return b;
        },
        [this, over](const Before& b) {
            guard("Effacement de l'historique", [&] {
                const QString why = clear_blocker(dialogue_open_ && dialogue_open_(), b.unsettled);
                if (!why.isEmpty())
                    return cleared(why);
                if (!ask(i18n::tr("history.clear"), clear_question(b.undecided)))
                    return;
                // Checked again, the store with the deletion in one transaction: no dialogue can record
                // itself in between.
                if (dialogue_open_ && dialogue_open_())
                    return cleared(QStringLiteral("history.clear.refused.open"));
                clearing_ = true;
                read(
                    "Effacement de l'historique",
                    [&history = history_] {
                        QString refused;
                        history.transaction([&] {
                            refused = clear_blocker(false, history.unsettled());
                            if (refused.isEmpty())
                                history.clear();
                        });
                        return refused;
                    },
                    [this](const QString& refused) {
                        guard("Effacement de l'historique", [&] { cleared(refused); });
                    },
                    over);
            });
        },
        over);
}

QString HistoryPanel::clear_question(qint64 undecided) {
    if (undecided == 0)
        return i18n::tr("history.clear.confirm");
    if (undecided == 1)
        return i18n::tr("history.clear.confirm.one");
    return i18n::tr(QStringLiteral("history.clear.confirm.many"),
                    {{QStringLiteral("n"), kit::fmt_da(undecided, false)}});
}

void HistoryPanel::cleared(const QString& refused) {
    if (!refused.isEmpty()) {
        log().info(QStringLiteral("Effacement de l'historique refuse: %1").arg(refused));
        inform(i18n::tr("history.clear"), i18n::tr(refused));
        return;
    }
    log().info(QStringLiteral("Historique efface"));
    reload();
    Q_EMIT changed();
}

}  // namespace parlune::ui::history
