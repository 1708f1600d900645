/*
 * Builds the chart cards once, then refills them from the statistics of each refresh. The
 * constructor lays out the full-width card and a grid of two rows by three columns, and keeps
 * pointers to the parts that change; show() hands those parts new data and hides the texts that do
 * not apply. The reason and amount lines come from two pools, whose factories insert a new line at
 * its place in the card. The outcome ring is sized by hand: fit_ring() runs after new legend texts
 * and whenever its card is resized.
 */
#include "ui/dashboard/charts_band.h"

#include "i18n/strings.h"
#include "ui/charts/donut.h"
#include "ui/charts/hour_bars.h"
#include "ui/charts/outcomes.h"
#include "ui/charts/stacked_bars.h"
#include "ui/dashboard/breakdown_card.h"
#include "ui/dashboard/figure_line.h"
#include "ui/dashboard/rules.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/format.h"
#include "ui/kit/islands.h"
#include "ui/kit/widgets.h"
#include "ui/theme/theme.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace parlune::ui::dashboard {

namespace {

// Returns rich text, so it suits only labels that read HTML. The name is appended after arg() has
// run, so a percent sign in a translation is not taken for a place marker.
QString legend(const charts::OutcomeColor& pair, const QString& symbol) {
    // The symbol stays with the name's first word: a line of its own would hold only the dot.
    return QStringLiteral("<span style=\"color:%1\">%2</span>\u00a0").arg(QString(pair.color), symbol) +
           i18n::tr(QStringLiteral("dash.legend.") + QString(pair.field));
}

// The key "?" gets a translated text, while another key is its own name. show_amounts() tests for
// the same key, to hand the line an empty key instead.
QString operator_name_of(const QString& key) {
    return key == QLatin1String("?") ? i18n::tr("modems.no_operator") : key;
}

// Hands back two things: the card, and through `layout` the layout that make_card() gave it, which
// the caller then fills.
QFrame* chart_card(QWidget* host, QVBoxLayout*& layout) {
    auto* frame = new QFrame(host);
    layout = kit::make_card(frame);
    return frame;
}

QLabel* card_title(QVBoxLayout* layout, const char* key) {
    QLabel* title = kit::label(i18n::tr(key), QStringLiteral("cardTitle"), {.wrap = true});
    layout->addWidget(title);
    return title;
}

// The widest one-line width of the legends' texts.
int legend_width(const QList<QLabel*>& legends) {
    qreal widest = 0;
    for (const QLabel* l : legends) {
        // The texts are HTML, so plain font metrics would count the tags as well. A document with
        // the label's own font and no margin measures the visible text alone, unwrapped. A widest
        // text of 123.2 gives 125 in the end.
        QTextDocument doc;
        doc.setDocumentMargin(0);
        doc.setDefaultFont(l->font());
        doc.setHtml(l->text());
        widest = std::max(widest, doc.idealWidth());
    }
    // A pixel more: the label lays its text out with rounded advances.
    return static_cast<int>(std::ceil(widest)) + 1;
}

// Calls `fit` when the watched card changes width.
class OnResize : public QObject {
public:
    // The watched card is also the parent, so the filter is deleted with it and the caller need
    // not keep it. Whatever `fit` captures must still be alive whenever the card is resized.
    OnResize(QWidget* watched, std::function<void()> fit) : QObject(watched), fit_(std::move(fit)) {
        watched->installEventFilter(this);
    }

protected:
    // Runs for a change of height too, so `fit` has to bear being repeated at the same width.
    // Returning false lets the card handle the event as usual; true would swallow the resize.
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Resize)
            fit_();
        return false;
    }

private:
    std::function<void()> fit_;
};

}  // namespace

// The factories only capture `this` here. The layouts they use are null until build_lines_card()
// sets them in the body, so no line may be asked for before that.
ChartsBand::ChartsBand(QWidget* host)
    : outer_(new QVBoxLayout),
      reasons_([this, host](int i) {
          // Index 0 is the title and 1 the empty text, so line i goes to 2 + i, ahead of the
          // stretch: the third line lands at 4.
          auto* line = new FigureLine(host, false, FigureLine::Figures::Bold);
          reasons_layout_->insertWidget(2 + i, line);
          return line;
      }),
      amounts_([this, host](int i) {
          // Here the empty text comes after the lines, so line i goes to 1 + i, right below the
          // title. Lines have to be made in order, since each index counts on the earlier ones
          // being there.
          auto* line = new FigureLine(host, true, FigureLine::Figures::Bold);
          amounts_layout_->insertWidget(1 + i, line);
          return line;
      }) {
    outer_->setSpacing(14);
    outer_->addWidget(build_per_day(host));
    auto* grid = new QGridLayout;
    grid->setSpacing(14);
    grid->addWidget(build_status(host), 0, 0);
    grid->addWidget(build_hours(host), 0, 1);
    by_operator_ = new BreakdownCard(i18n::tr("dash.by_operator"), true, host);
    grid->addWidget(by_operator_, 0, 2);
    by_type_ = new BreakdownCard(i18n::tr("dash.by_type"), false, host);
    grid->addWidget(by_type_, 1, 0);
    grid->addWidget(build_lines_card(host, "reasons", "dash.reasons", no_reason_, reasons_layout_), 1, 1);
    grid->addWidget(build_lines_card(host, "amounts", "dash.amounts", no_amount_, amounts_layout_), 1, 2);
    // Equal stretches share the width evenly between the three columns, as far as their minimum
    // widths allow.
    for (int col = 0; col < 3; ++col)
        grid->setColumnStretch(col, 1);
    outer_->addLayout(grid);
}

QFrame* ChartsBand::build_per_day(QWidget* host) {
    QVBoxLayout* layout = nullptr;
    QFrame* card = chart_card(host, layout);
    auto* head = new QHBoxLayout;
    head->addWidget(kit::label(i18n::tr("dash.per_day"), QStringLiteral("cardTitle"), {.wrap = true}), 1);
    auto* legends = new kit::FlowLayout(12);
    // One entry per outcome, in the order of the colour table. These texts carry no figures, so no
    // pointer to them is kept.
    for (const auto& pair : charts::outcome_colors())
        legends->addWidget(kit::label(legend(pair, QStringLiteral("■")), QStringLiteral("small")));
    head->addLayout(legends);
    layout->addLayout(head);
    per_day_ = new charts::StackedBars;
    layout->addWidget(per_day_);
    return card;
}

QFrame* ChartsBand::build_status(QWidget* host) {
    QVBoxLayout* layout = nullptr;
    QFrame* card = chart_card(host, layout);
    card_title(layout, "dash.status");
    auto* row = new QHBoxLayout;
    status_ = card;
    ring_row_ = row;
    // fit_ring() reads the ring, its row and the legends, so they must all be in place before the
    // first resize event is delivered.
    new OnResize(card, [this] { fit_ring(); });
    ring_ = new charts::Donut;
    row->addWidget(ring_);
    auto* legends = new QVBoxLayout;
    // The labels start empty and show() fills one per outcome, stopping at the shorter of the two
    // lists: a fifth outcome would need a fifth label here.
    for (int i = 0; i < 4; ++i) {
        ring_legend_.append(kit::label(QString(), QString(), {.wrap = true}));
        legends->addWidget(ring_legend_.last());
    }
    legends->addStretch(1);
    row->addLayout(legends, 1);
    layout->addLayout(row);
    return card;
}

// The ring gives up some of its size, down to RING_MIN, before a legend breaks over two lines (a 1366 px
// window leaves the card too narrow for both at full size).
void ChartsBand::fit_ring() {
    // The ring's room is the card's inner width less the margins, the gap and the widest legend.
    // With a row of 280, a gap of 6 and a legend of 150 the room is 124, and the ring takes it
    // unless its default size is smaller. A legend of 180 leaves 94, and the ring stops at 110.
    const QMargins m = status_->layout()->contentsMargins();
    const int row = status_->contentsRect().width() - m.left() - m.right();
    const int room = row - ring_row_->spacing() - legend_width(ring_legend_);
    const int size = std::clamp(room, RING_MIN, int(charts::Donut::DEFAULT_SIZE));
    // The ring is kept square, so comparing its width is enough.
    if (ring_->width() != size)
        ring_->setFixedSize(size, size);
}

QFrame* ChartsBand::build_hours(QWidget* host) {
    QVBoxLayout* layout = nullptr;
    QFrame* card = chart_card(host, layout);
    card_title(layout, "dash.hours");
    hours_ = new charts::HourBars;
    layout->addWidget(hours_);
    peak_ = kit::label(QString(), QStringLiteral("small"), {.wrap = true});
    layout->addWidget(peak_);
    return card;
}

// The reasons and amounts cards: title, [the empty text,] lines, stretch.
QFrame* ChartsBand::build_lines_card(QWidget* host, const char* chart, const char* title, QLabel*& empty,
                                     QVBoxLayout*& layout) {
    QFrame* card = chart_card(host, layout);
    card->setProperty("chart", QString::fromLatin1(chart));
    card_title(layout, title);
    // The kind of card decides both the wording of the empty text and its place, and the pool
    // factories in the constructor count on that place.
    const bool reasons = QLatin1String(chart) == QLatin1String("reasons");
    empty = kit::label(i18n::tr(reasons ? "dash.reasons.none" : "dash.empty"), QStringLiteral("small"));
    if (reasons)
        layout->addWidget(empty);
    layout->addStretch(1);
    // Goes between the title and the stretch. The pool inserts its lines from index 1 on, which
    // pushes this text below them.
    if (!reasons)
        layout->insertWidget(1, empty);
    return card;
}

void ChartsBand::show(const monitor::DashboardStats& stats, const QDateTime& now) {
    QList<charts::DayBar> bars;
    bars.reserve(stats.per_day.size());
    // The bars keep the order of per_day. If no day in it is today, no bar is marked.
    for (const auto& [day, counts] : stats.per_day)
        bars.append(
            {day.toString(QStringLiteral("dd/MM")), charts::outcome_segments(counts), day == now.date()});
    per_day_->set_data(bars);

    ring_->set_data(charts::outcome_segments(stats.window), QString::number(stats.window.total()),
                    i18n::tr("dash.requests"));
    const auto& pairs = charts::outcome_colors();
    for (qsizetype i = 0; i < pairs.size() && i < ring_legend_.size(); ++i) {
        const qint64 n = charts::field_of(stats.window, pairs[i]);
        // Only the name may break: its last word stays with the figures, and the figures together. In
        // Arabic the count comes first from the right, then the share, each reading left to right.
        const QString figures =
            kit::island(QStringLiteral("<b>") + QString::number(n) + QStringLiteral("</b>")) +
            QStringLiteral("\u00a0·\u00a0") +
            kit::island(QString::number(share_percent(n, stats.window.total())) + QStringLiteral("\u00a0%"));
        kit::set_text(ring_legend_[i],
                      legend(pairs[i], QStringLiteral("●")) + QStringLiteral("\u00a0·\u00a0") + figures);
    }
    // Comes after the legend texts, as their new figures change the width left for the ring.
    fit_ring();

    QList<int> hours;
    // The counts have 64 bits and the chart takes ints: a larger count is capped at the greatest
    // int instead of being cut to a wrong value.
    for (qint64 n : stats.hours)
        hours.append(static_cast<int>(std::min<qint64>(n, std::numeric_limits<int>::max())));
    hours_->set_data(hours, now.time().hour());
    const auto peak = peak_hour(stats.hours);
    // Without a peak the label keeps its former text, but is hidden just below.
    if (peak)
        kit::set_text(peak_, i18n::tr("dash.hours.peak", {{QStringLiteral("h"), *peak}}));
    kit::set_shown(peak_, peak.has_value());

    by_operator_->set_items(operator_items(stats));
    by_type_->set_items(type_items(stats));
    show_reasons(stats);
    show_amounts(stats);
}

void ChartsBand::show_reasons(const monitor::DashboardStats& stats) {
    // Starting at 1 keeps the scale above zero when the list is empty or holds only zeros.
    qint64 top = 1;
    for (const auto& reason : stats.failure_reasons)
        top = std::max(top, reason.second);
    // The pool is set to the number of lines before at(i) reaches for them. Each line gets the
    // same top, so counts of 8 and 2 are both measured against 8.
    reasons_.show(static_cast<int>(stats.failure_reasons.size()));
    for (int i = 0; i < stats.failure_reasons.size(); ++i) {
        const auto& [code, n] = stats.failure_reasons[i];
        // The text key is built from the code, so each reason code needs its own entry under
        // "outcome.reason.".
        reasons_.at(i)->show_line(QString(), i18n::tr(QStringLiteral("outcome.reason.") + code),
                                  QString::number(n), {{static_cast<double>(n), QString(theme::ERR)}},
                                  static_cast<double>(top));
    }
    kit::set_shown(no_reason_, stats.failure_reasons.isEmpty());
}

void ChartsBand::show_amounts(const monitor::DashboardStats& stats) {
    // Sorted as a copy, because the statistics are read-only here. The stable sort leaves equal
    // amounts in their given order: 500, 900, 500 becomes 900, the first 500, then the second.
    auto entries = stats.by_operator;
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.second.amount_da > b.second.amount_da; });
    qint64 top = 1;
    for (const auto& entry : entries)
        top = std::max(top, entry.second.amount_da);
    amounts_.show(static_cast<int>(entries.size()));
    for (int i = 0; i < entries.size(); ++i) {
        const auto& [key, counts] = entries[i];
        // An operator for which the theme gives no colour gets the text colour.
        QString color = theme::operator_color(key);
        if (color.isEmpty())
            color = QString(theme::TEXT);
        amounts_.at(i)->show_line(key == QLatin1String("?") ? QString() : key, operator_name_of(key),
                                  kit::fmt_da(counts.amount_da),
                                  {{static_cast<double>(counts.amount_da), color}}, static_cast<double>(top));
    }
    kit::set_shown(no_amount_, entries.isEmpty());
}

}  // namespace parlune::ui::dashboard
