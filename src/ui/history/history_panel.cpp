#include "ui/history/history_panel.h"

#include "base/guard.h"
#include "base/log.h"
#include "i18n/strings.h"
#include "monitor/book.h"
#include "ui/history/rows.h"
#include "ui/kit/format.h"
#include "ui/kit/prompts.h"
#include "ui/kit/widgets.h"
#include "ui/theme/theme.h"
#include "ui/workers/pool.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QtMath>

namespace parlune::ui::history {

namespace {

const base::Logger& log() {
    static const base::Logger logger(QStringLiteral("parlune.ui.history"));
    return logger;
}

const QString kOutcomeSuccess = QStringLiteral("success");
const QString kOutcomeFailed = QStringLiteral("failed");

// Runs a handler of a signal; an error is logged and the page stays usable.
template <class F>
void guard(const char* what, F&& fn) {
    base::guarded(log(), QString::fromLatin1(what), std::forward<F>(fn));
}

QString outcome_text(const QString& outcome) {
    return outcome.isEmpty() ? QStringLiteral("—") : i18n::tr(QStringLiteral("outcome.") + outcome);
}

// The outcome pill of a result cell, painted as the status pill label was laid in the cell: the label's
// box (padding 4 10, radius 10, 12 px, weight 800) at the leading edge of the cell's text area, 8 px in.
// One label widget per row made each refill of hundreds of rows create, polish and paint as many widgets.
class PillCells : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString text = opt.text;
        opt.text.clear();
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        const QString tone = index.data(kToneRole).toString();
        if (tone.isEmpty())
            return;
        // The area a cell widget was given: the item's text rectangle over the whole cell.
        opt.showDecorationSelected = true;
        const QRect area =
            style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).adjusted(8, 0, -8, 0);
        QFont font = opt.font;
        font.setPixelSize(12);
        font.setWeight(QFont::ExtraBold);
        // Sized as the label sized itself: its text's width rounded up and the padding.
        const QFontMetricsF metrics(font);
        QRect pill(area.topLeft(),
                   QSize(std::min(qCeil(metrics.horizontalAdvance(text)) + 20, area.width()), area.height()));
        if (opt.direction == Qt::RightToLeft)
            pill.moveRight(area.right());
        const ToneColors colors = tone_colors(tone);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(colors.background);
        painter->drawRoundedRect(QRectF(pill), 10, 10);
        painter->setFont(font);
        painter->setPen(colors.text);
        painter->setLayoutDirection(opt.direction);
        painter->drawText(pill.adjusted(10, 4, -10, -4), Qt::AlignCenter, text);
        painter->restore();
    }
};

// Dates, modem ids, numbers, amounts, codes and counts read left to right in the Arabic interface too;
// each cell keeps the place that its alignment gives it in the mirrored table.
class LeftToRightCells : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (option->direction != Qt::RightToLeft)
            return;
        option->displayAlignment =
            QStyle::visualAlignment(Qt::RightToLeft, option->displayAlignment) | Qt::AlignAbsolute;
        option->direction = Qt::LeftToRight;
    }
};

}  // namespace

HistoryPanel::HistoryPanel(storage::HistoryStore& history, monitor::SimBook* book, kit::Prompts& prompts,
                           DialogueOpen dialogue_open, FirstFill fill, QWidget* parent)
    : page_api::HistoryView(parent),
      history_(history),
      book_(book),
      prompts_(prompts),
      dialogue_open_(std::move(dialogue_open)) {
    build();
    if (fill == FirstFill::Now)
        reload();
}

void HistoryPanel::showEvent(QShowEvent* event) {
    page_api::HistoryView::showEvent(event);
    if (!filled_)
        guard("Historique", [&] { reload(); });
}

void HistoryPanel::build() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addLayout(build_filters());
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
    for (const QString& key : filter_keys()) {
        auto* chip = new QPushButton(filter_text(key));
        chip->setObjectName(QStringLiteral("chip"));
        chip->setProperty("filter", key);
        chip->setCheckable(true);
        chip->setChecked(key == filter_);
        chip->setCursor(Qt::PointingHandCursor);
        connect(chip, &QPushButton::clicked, this,
                [this, key] { guard("Filtre de l'historique", [&] { set_filter(key); }); });
        filters->addWidget(chip);
        chips_.insert(key, chip);
    }
    filters->addStretch(1);
    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("search"));
    search_->setPlaceholderText(i18n::tr("history.search"));
    search_->setMinimumWidth(240);
    search_->setMaximumWidth(300);
    connect(search_, &QLineEdit::textChanged, this,
            [this] { guard("Recherche dans l'historique", [&] { reload(); }); });
    filters->addWidget(search_);
    return filters;
}

// Refresh, export with its running note, then the two decisions and the clearing.
QLayout* HistoryPanel::build_actions() {
    auto* actions = new QHBoxLayout;
    actions->addWidget(kit::button(i18n::tr("history.refresh"), QString(), [this] { reload(); }));
    export_ = kit::button(i18n::tr("history.export"), QString(), [this] { export_csv(); });
    export_->setObjectName(QStringLiteral("export"));
    actions->addWidget(export_);
    busy_ = kit::label(i18n::tr("history.export.running"), QStringLiteral("muted"));
    busy_->setProperty("part", QStringLiteral("exportRunning"));
    busy_->hide();
    actions->addWidget(busy_);
    actions->addStretch(1);
    mark_ok_ = kit::button(i18n::tr("history.mark.success"), QStringLiteral("accent"),
                           [this] { mark(kOutcomeSuccess); });
    mark_ko_ = kit::button(i18n::tr("history.mark.failed"), QStringLiteral("danger"),
                           [this] { mark(kOutcomeFailed); });
    mark_ko_->setProperty("part", QStringLiteral("markFailed"));
    actions->addWidget(mark_ok_);
    actions->addWidget(mark_ko_);
    QPushButton* wipe = kit::button(i18n::tr("history.clear"), QStringLiteral("danger"), [this] { clear(); });
    wipe->setProperty("part", QStringLiteral("clearHistory"));
    actions->addWidget(wipe);
    return actions;
}

QWidget* HistoryPanel::build_table() {
    table_ = new QTableWidget(0, static_cast<int>(kColumns.size()));
    table_->setObjectName(QStringLiteral("historyTable"));
    QStringList headers;
    for (const char* name : kColumns)
        headers << column_header(QString::fromLatin1(name));
    table_->setHorizontalHeaderLabels(headers);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->verticalHeader()->setVisible(false);
    table_->verticalHeader()->setDefaultSectionSize(44);
    table_->setShowGrid(false);
    QHeaderView* header = table_->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(true);
    header->setSectionResizeMode(kResultColumn, QHeaderView::Fixed);
    table_->setColumnWidth(kResultColumn, 140);
    auto* ltr = new LeftToRightCells(table_);
    for (int column : {0, 1, 4, kAmountColumn, 7, 8})
        table_->setItemDelegateForColumn(column, ltr);
    table_->setItemDelegateForColumn(kResultColumn, new PillCells(table_));
    // Rows scrolled into view may be wider than the ones measured at the refill.
    connect(table_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { guard("Largeur des colonnes", [&] { fit_columns(true); }); });
    connect(table_, &QTableWidget::itemSelectionChanged, this,
            [this] { guard("Détail de l'historique", [&] { show_details(); }); });
    return table_;
}

void HistoryPanel::set_filter(const QString& key) {
    filter_ = key;
    for (auto it = chips_.cbegin(); it != chips_.cend(); ++it)
        it.value()->setChecked(it.key() == key);
    reload();
}

void HistoryPanel::reload() {
    filled_ = true;
    const std::optional<qint64> selected = selected_id();
    // The store is read before anything changes: an error leaves the table as it was.
    QList<storage::SessionRow> listed;
    if (filter_.isEmpty() || filter_ == QLatin1String("sessions"))
        listed = history_.list_sessions();
    else
        listed = history_.list_sessions(std::nullopt, 500, storage::SessionFilter{filter_});
    QList<storage::SessionRow> rows = visible_rows(listed, filter_, search_->text());
    if (rows == rows_ && table_->rowCount() == rows_.size()) {
        // Nothing listed changed (a refresh pass): the table and its selection stay; the pane may not.
        show_details();
        return;
    }
    rows_ = std::move(rows);

    {
        // The pane follows the selection once, below, and not half-way through the refill.
        const QSignalBlocker quiet(table_);
        const int count = static_cast<int>(rows_.size());
        table_->setRowCount(count);
        // Removed rows move the current row, and the view may select it: start from no selection.
        table_->clearSelection();
        std::optional<int> again;
        // Each changed cell would tell the view on its own (its rectangle, its accessibility): the model
        // stays quiet while the cells change and the view repaints once, below.
        {
            const QSignalBlocker model_quiet(table_->model());
            for (int i = 0; i < count; ++i) {
                const storage::SessionRow& r = rows_[i];
                const RowView v = row_view(r);
                for (int j = 0; j < v.cells.size(); ++j) {
                    if (QTableWidgetItem* item = table_->item(i, j)) {
                        item->setText(v.cells[j]);  // unchanged text: no update at all
                        continue;
                    }
                    auto* item = new QTableWidgetItem(v.cells[j]);
                    if (j == kAmountColumn)
                        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                    table_->setItem(i, j, item);
                }
                QTableWidgetItem* result = table_->item(i, kResultColumn);
                const PillLook pill = pill_look(v.pill);
                result->setText(pill.text);
                result->setData(kToneRole, pill.tone);
                result->setToolTip(v.pill_tooltip);
                if (selected && r.id == *selected)
                    again = i;
            }
        }
        table_->viewport()->update();
        fit_columns(false);
        if (again)
            select_row(*again);
    }
    show_details();
}

void HistoryPanel::fit_columns(bool grow_only) {
    // The header and the rows in view: measuring every row through the style sheet cost many times the
    // store's listing. A hidden table has no height yet: a screenful then. A text keeps its width, so each
    // is measured once (dates, numbers and codes come back with every filter and search).
    table_->ensurePolished();
    QHeaderView* header = table_->horizontalHeader();
    const int first = std::max(0, table_->rowAt(0));
    const int in_view =
        table_->isVisible()
            ? table_->viewport()->height() / table_->verticalHeader()->defaultSectionSize() + 1
            : 20;
    const int last = std::min(table_->rowCount(), first + in_view);
    // Widths measured in another font (the style sheet polishes the table when it is first shown) are stale.
    if (widths_.size() > 20000 || widths_font_ != table_->font()) {
        widths_.clear();
        widths_font_ = table_->font();
    }
    for (int column = 0; column < table_->columnCount(); ++column) {
        if (column == kResultColumn)
            continue;
        int width = header->sectionSizeHint(column);
        for (int row = first; row < last; ++row) {
            const QTableWidgetItem* item = table_->item(row, column);
            if (!item)
                continue;
            const std::pair<int, QString> key{column, item->text()};
            auto found = widths_.constFind(key);
            if (found == widths_.cend())
                found = widths_.insert(key,
                                       table_->sizeHintForIndex(table_->model()->index(row, column)).width());
            width = std::max(width, *found);
        }
        if (!grow_only || width > header->sectionSize(column))
            header->resizeSection(column, width);
    }
}

void HistoryPanel::select_row(int row) {
    // Through the selection model: QTableView::selectRow finds no column in a right-to-left table that was
    // never laid out, and selects nothing.
    table_->selectionModel()->setCurrentIndex(
        table_->model()->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void HistoryPanel::select_session(qint64 id) {
    for (int i = 0; i < rows_.size(); ++i)
        if (rows_[i].id == id) {
            select_row(i);
            return;
        }
}

std::optional<storage::SessionRow> HistoryPanel::selected_row() const {
    const QItemSelectionModel* model = table_->selectionModel();
    if (!model)
        return std::nullopt;
    const QModelIndexList picked = model->selectedRows();
    if (picked.isEmpty() || picked.first().row() >= rows_.size())
        return std::nullopt;
    return rows_[picked.first().row()];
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
        row && book_ &&
        (row->outcome == QLatin1String("review") || row->outcome == QLatin1String("pending_sms"));
    mark_ok_->setVisible(open);
    mark_ko_->setVisible(open);
}

void HistoryPanel::show_details() {
    update_actions();
    const auto row = selected_row();
    if (!row) {
        shown_id_.reset();
        shown_html_.clear();
        notice_id_.reset();
        notice_.clear();
        details_->clear();
        return;
    }
    if (notice_id_ != row->id) {
        notice_id_.reset();
        notice_.clear();
    }
    QString html = details_html(*row, history_.list_steps(row->id));
    if (notice_id_)
        html = QStringLiteral("<p><b style='color:") + QString(theme::ERR) + QStringLiteral("'>") +
               notice_.toHtmlEscaped() + QStringLiteral("</b></p><hr>") + html;
    const bool same = shown_id_ == row->id;
    if (same && html == shown_html_)
        return;
    // A refill of the same session keeps the reader where they were.
    QScrollBar* bar = details_->verticalScrollBar();
    const int at = bar->value();
    details_->setHtml(html);
    if (same)
        bar->setValue(at);
    shown_id_ = row->id;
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

void HistoryPanel::mark(const QString& outcome) {
    // Copied before the question: the modal box lets reloads run underneath it.
    const std::optional<storage::SessionRow> row = selected_row();
    if (!row || !book_)
        return;
    const QString number = kit::fmt_number(row->target_number);
    const QString question =
        i18n::tr(QStringLiteral("history.mark.confirm"),
                 {{QStringLiteral("result"), i18n::tr(QStringLiteral("outcome.") + outcome)},
                  {QStringLiteral("number"), number.isEmpty() ? QStringLiteral("—") : number},
                  {QStringLiteral("amount"), kit::fmt_da(row->amount_da)}});
    if (!ask(i18n::tr("history.tab"), question))
        return;

    enum class Result { Written, Changed, Gone };
    Result result = Result::Written;
    QString now;
    // The stored outcome is read again inside the book's transaction: a top-up that the SIM checks settled
    // since the last reload keeps their outcome.
    history_.transaction([&] {
        const auto stored = history_.get_session(row->id);
        if (!stored) {
            result = Result::Gone;
            return;
        }
        if (stored->outcome != row->outcome) {
            result = Result::Changed;
            now = stored->outcome;
            return;
        }
        book_->resolve(row->id, outcome, QStringLiteral("manual"), QStringLiteral("manual"));
    });

    switch (result) {
        case Result::Written:
            log().info(QStringLiteral("Decision manuelle: session %1 -> %2").arg(row->id).arg(outcome));
            reload();
            Q_EMIT changed();
            return;
        case Result::Changed:
            log().info(QStringLiteral("Decision manuelle ignoree: session %1 deja tranchee (%2 -> %3)")
                           .arg(row->id)
                           .arg(row->outcome, now));
            notice_id_ = row->id;
            notice_ = i18n::tr(QStringLiteral("history.mark.stale"),
                               {{QStringLiteral("result"), outcome_text(now)}});
            reload();
            return;
        case Result::Gone:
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
    const QString proposed = QStringLiteral("historique-ussd.csv");
    const QString filter = QStringLiteral("CSV (*.csv)");
    const QString path = prompts_.save_path(this, caption, proposed, filter);
    if (path.isEmpty())
        return;

    exporting_ = true;
    export_->setEnabled(false);
    busy_->show();
    storage::HistoryStore* store = &history_;
    workers::run_async(
        [store, path] { return store->export_csv(path); },
        [this, path](qint64 lines) {
            log().info(QStringLiteral("Historique exporte: %1 ligne(s) vers %2").arg(lines).arg(path));
            export_done(i18n::tr(QStringLiteral("history.exported"), {{QStringLiteral("n"), lines}}));
        },
        [this](const workers::JobError& e) {
            const QString why = e.text.isEmpty() ? e.type : e.text;
            export_done(i18n::tr(QStringLiteral("history.export.failed"), {{QStringLiteral("error"), why}}));
        },
        this);
}

void HistoryPanel::export_done(const QString& text) {
    exporting_ = false;
    export_->setEnabled(true);
    busy_->hide();
    inform(i18n::tr("history.tab"), text);
}

QString HistoryPanel::clear_blocker() {
    if (dialogue_open_ && dialogue_open_())
        return QStringLiteral("history.clear.refused.open");
    const storage::Unsettled unsettled = history_.unsettled();
    if (unsettled.open)
        return QStringLiteral("history.clear.refused.open");
    if (unsettled.awaiting_sms)
        return QStringLiteral("history.clear.refused.sms");
    return QString();
}

void HistoryPanel::clear() {
    const QString title = i18n::tr("history.clear");
    QString why = clear_blocker();
    if (why.isEmpty()) {
        if (!ask(title, i18n::tr("history.clear.confirm")))
            return;
        // Checked again with the deletion in one transaction: no dialogue can record itself in between.
        history_.transaction([&] {
            why = clear_blocker();
            if (why.isEmpty())
                history_.clear();
        });
    }
    if (!why.isEmpty()) {
        log().info(QStringLiteral("Effacement de l'historique refuse: %1").arg(why));
        inform(title, i18n::tr(why));
        return;
    }
    log().info(QStringLiteral("Historique efface"));
    reload();
    Q_EMIT changed();
}

}  // namespace parlune::ui::history
