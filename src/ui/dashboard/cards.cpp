/*
 * Builds the dashboard's cards from a DashboardStats snapshot. A builder takes a card from kit,
 * fills its layout from top to bottom with labels, charts and rows, and hands the frame to its
 * caller; the operator and type cards first sort their entries and then go through breakdown.
 * Nothing is kept between calls, so new figures need new cards. Outcome colours, their order and
 * their message keys come from charts::outcome_colors(), which keeps legends and segments alike.
 * Outside text is either escaped before it enters markup or given to a plain-text label.
 */
#include "ui/dashboard/cards.h"

#include "base/numbers.h"
#include "base/text.h"
#include "i18n/strings.h"
#include "ui/charts/donut.h"
#include "ui/charts/gauge.h"
#include "ui/charts/hbar.h"
#include "ui/charts/hour_bars.h"
#include "ui/charts/outcomes.h"
#include "ui/charts/sparkline.h"
#include "ui/charts/stacked_bars.h"
#include "ui/dashboard/flow_layout.h"
#include "ui/kit/format.h"
#include "ui/kit/widgets.h"
#include "ui/model/modem_state.h"
#include "ui/model/sim_flags.h"
#include "ui/theme/theme.h"
#include "vantro/operators.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

namespace parlune::ui::dashboard {

namespace {

// Adds tags without escaping, so a caller with outside text must run it through base::html_escape
// first, as FittedLabel and the top-up lists do.
QString bold(const QString& program_text) {
    return QStringLiteral("<b>") + program_text + QStringLiteral("</b>");
}

// The bold identity of a SIM card (a number, else the device id): whole when there is room, else cut
// with "…" rather than widening the card; the whole of it stays in the tooltip. The bold is our markup
// around the escaped text, as elsewhere on the page.
class FittedLabel : public QLabel {
public:
    // Both the text and the tooltip are markup and take the escaped form; plain_ keeps the raw
    // text, which paintEvent needs for cutting.
    explicit FittedLabel(const QString& plain) : plain_(plain) {
        setText(bold(base::html_escape(plain)));
        setToolTip(QStringLiteral("<nobr>") + base::html_escape(plain) + QStringLiteral("</nobr>"));
    }

    QSize minimumSizeHint() const override {
        QSize size = QLabel::minimumSizeHint();
        // Caps the minimum at the width of four digits and an ellipsis, so a layout may squeeze a
        // long identity; a shorter text keeps its own smaller minimum.
        size.setWidth(std::min(size.width(), fontMetrics().horizontalAdvance(QStringLiteral("0000\u2026"))));
        return size;
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        // With room for the whole text QLabel draws the markup itself; below that width the code
        // that follows takes over.
        if (width() >= QLabel::sizeHint().width()) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        // Elision works on the plain text, without the bold tags, so the weight has to be set on
        // the font. The same font measures and draws, or the cut would fall in the wrong place.
        QFont f = font();
        f.setBold(true);
        painter.setFont(f);
        // The cut text keeps its own direction: a number stays in order on a mirrored page.
        painter.setLayoutDirection(plain_.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        const QRect area = contentsRect();
        const QString shown = QFontMetrics(f).elidedText(plain_, Qt::ElideRight, area.width());
        // The position in the area follows the label's layout direction, whereas the reading order
        // was set on the painter from the text itself.
        style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()),
                              palette(), isEnabled(), shown, foregroundRole());
    }

private:
    QString plain_;
};

// Plain outside text that wraps between words, and inside a word too long for the width (a device id),
// so it never sets the width of its card and is never cut.
class BreakingLabel : public QLabel {
public:
    // The plain format is set before the text, so that characters such as "<" in outside text are
    // shown and not read as markup.
    BreakingLabel(const QString& plain, const QString& name) {
        setObjectName(name);
        setTextFormat(Qt::PlainText);
        setText(plain);
        setWordWrap(true);
    }

    // Asks for four digits by one line only, which lets the card shrink; the height really needed
    // at a given width comes from heightForWidth.
    QSize minimumSizeHint() const override {
        const QMargins m = contentsMargins();
        return {fontMetrics().horizontalAdvance(QStringLiteral("0000")) + m.left() + m.right(),
                fontMetrics().height() + m.top() + m.bottom()};
    }
    // Layouts ask for heightForWidth only when this returns true; without it wrapped lines would
    // get no extra room.
    bool hasHeightForWidth() const override { return true; }
    // Runs the same lay_out as paintEvent, so the height reserved matches the lines drawn. Margins
    // come off the width and go back on the height: a width of 120 with 4 on either side is laid
    // out at 112.
    int heightForWidth(int width) const override {
        const QMargins m = contentsMargins();
        QTextLayout layout(text(), font());
        return lay_out(layout, width - m.left() - m.right()) + m.top() + m.bottom();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The layout is drawn directly, without QLabel's own painting, so the text colour has to
        // be taken from the palette here.
        painter.setPen(palette().color(foregroundRole()));
        const QRect area = contentsRect();
        QTextLayout layout(text(), font());
        lay_out(layout, area.width());
        layout.draw(&painter, area.topLeft());
    }

private:
    // Lines of `width`; returns their height.
    int lay_out(QTextLayout& layout, int width) const {
        QTextOption option(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft));
        // Breaks between words where it can and inside a word where it must, which is what keeps a
        // long device id within the card.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setTextDirection(layoutDirection());
        layout.setTextOption(option);
        layout.beginLayout();
        qreal y = 0;
        // createLine returns an invalid line once the text is used up, and that ends the loop.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // A widget narrower than its margins would give 0 or less; one pixel is the floor.
            line.setLineWidth(std::max(width, 1));
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        // Rounded up so that the last line is not clipped: three lines of 14.5 make 43.5 and
        // return 44.
        return static_cast<int>(std::ceil(y));
    }
};

// Caption on the left, value pushed to the right by the stretch. The value may carry markup, as
// the bold balance in sim_card does, so outside text must be escaped before it comes here. The row
// has no parent until the caller adds it to a layout, which then owns it.
QHBoxLayout* value_row(const QString& caption, const QString& value) {
    auto* row = new QHBoxLayout;
    row->addWidget(kit::label(caption, QStringLiteral("small"), {.wrap = true}));
    row->addStretch(1);
    row->addWidget(kit::label(value));
    return row;
}

// Only a missing value becomes a dash; 0 is a value and is shown in seconds.
QString seconds_text(std::optional<double> value) {
    if (!value)
        return QStringLiteral("—");
    return i18n::tr("dash.seconds", {{QStringLiteral("n"), *value}});
}

// The message key is built from the outcome's field, so a new row in outcome_colors() also needs
// its "dash.legend." text, and a "dash.chip." one for today_card.
QString legend(const charts::OutcomeColor& pair, const QString& symbol) {
    return QStringLiteral("<span style=\"color:%1\">%2</span> ").arg(QString(pair.color), symbol) +
           i18n::tr(QStringLiteral("dash.legend.") + QString(pair.field));
}

// Looks a count up by name. Whatever is not one of the three names tested falls through to
// pending, so a further outcome needs its own branch here.
qint64 field_of(const monitor::Counts& c, QLatin1String field) {
    if (field == QLatin1String("success"))
        return c.success;
    if (field == QLatin1String("failed"))
        return c.failed;
    if (field == QLatin1String("review"))
        return c.review;
    return c.pending;
}

// The key "?" groups top-ups without an operator; it is replaced by a translated text for display,
// while other keys are their own display name.
QString operator_name_of(const QString& key) {
    return key == QLatin1String("?") ? i18n::tr("modems.no_operator") : key;
}

// Counterpart of operator_name_of for logos: "?" becomes an empty name, so the logo code is not
// asked for an operator called "?".
QString operator_of_key(const QString& key) {
    return key == QLatin1String("?") ? QString() : key;
}

// Takes a message key, not a text, and wraps the result so that a long translation does not widen
// the card.
QWidget* card_title(const char* key) {
    return kit::label(i18n::tr(key), QStringLiteral("cardTitle"), {.wrap = true});
}

}  // namespace

// ---- Headline cards -----------------------------------------------------------------------------

QFrame* today_card(const monitor::DashboardStats& stats) {
    const auto c = kit::card(true);
    c.frame->setProperty("hero", QStringLiteral("today"));
    c.layout->addWidget(card_title("dash.today"));
    c.layout->addWidget(kit::label(QString::number(stats.today.total()), QStringLiteral("bigNumber")));
    c.layout->addWidget(kit::label(i18n::tr("dash.today.caption"), QStringLiteral("small"), {.wrap = true}));
    // trend may return nothing, and the card then has no pill at all, not an empty one.
    if (const auto tr = trend(stats.today.total(), stats.yesterday.total())) {
        QLabel* pill = kit::label(tr->text, QStringLiteral("trend"));
        pill->setTextFormat(Qt::PlainText);
        pill->setProperty("dir", tr->up ? QStringLiteral("up") : QStringLiteral("down"));
        c.layout->addWidget(pill, 0, Qt::AlignLeft);
    }
    // Four chips break onto a second line in a narrow card.
    auto* chips = new FlowLayout;
    for (const auto& pair : charts::outcome_colors()) {
        // Only the colour and the count go through arg; the translated text is joined on
        // afterwards, so a percent sign in it cannot be taken for a placeholder.
        const QString text = QStringLiteral("<span style=\"color:%1\">●</span> %2 ")
                                 .arg(QString(pair.color))
                                 .arg(field_of(stats.today, pair.field)) +
                             i18n::tr(QStringLiteral("dash.chip.") + QString(pair.field));
        chips->addWidget(kit::label(text, QStringLiteral("small")));
    }
    c.layout->addLayout(chips);
    c.layout->addWidget(kit::label(
        i18n::tr("dash.today.amount", {{QStringLiteral("amount"), kit::fmt_da(stats.today.amount_da)}}),
        QStringLiteral("small"), {.wrap = true}));
    return c.frame;
}

// The success rate of the period.
QFrame* rate_card(const monitor::DashboardStats& stats) {
    const auto c = kit::card();
    c.frame->setProperty("hero", QStringLiteral("rate"));
    c.layout->addWidget(card_title("dash.rate"));
    auto* gauge = new charts::Gauge;
    // The rate is optional and goes to the gauge as it is, so a period without a rate is not
    // turned into 0 here.
    gauge->set_value(stats.window.rate());
    c.layout->addWidget(gauge, 0, Qt::AlignCenter);
    // The caption gives successes and failures only; top-ups in review or pending do not appear in
    // it.
    QLabel* caption = kit::label(i18n::tr("dash.rate.caption", {{QStringLiteral("ok"), stats.window.success},
                                                                {QStringLiteral("ko"), stats.window.failed}}),
                                 QStringLiteral("small"), {.wrap = true});
    caption->setAlignment(Qt::AlignCenter);
    c.layout->addWidget(caption);
    return c.frame;
}

QFrame* period_card(const monitor::DashboardStats& stats) {
    const auto c = kit::card();
    c.frame->setProperty("hero", QStringLiteral("period"));
    c.layout->addWidget(kit::label(i18n::tr("dash.period", {{QStringLiteral("n"), stats.days}}),
                                   QStringLiteral("cardTitle"), {.wrap = true}));
    c.layout->addWidget(kit::label(QString::number(stats.window.total()), QStringLiteral("bigNumber")));
    // The average is taken over stats.days, the length of the period, and not over the number of
    // entries in per_day.
    c.layout->addWidget(kit::label(
        i18n::tr("dash.period.avg", {{QStringLiteral("n"), daily_average(stats.window.total(), stats.days)}}),
        QStringLiteral("small"), {.wrap = true}));
    auto* spark = new charts::Sparkline;
    QList<double> values;
    // One point per entry of per_day, in its order. With fewer than two entries the sparkline
    // paints nothing, but it still takes its place in the card.
    for (const auto& day : stats.per_day)
        values.append(static_cast<double>(day.second.total()));
    spark->set_values(values);
    c.layout->addWidget(spark);
    c.layout->addWidget(kit::label(
        i18n::tr("dash.period.amount", {{QStringLiteral("amount"), kit::fmt_da(stats.window.amount_da)}}),
        QStringLiteral("small"), {.wrap = true}));
    return c.frame;
}

// The processing time of a top-up.
QFrame* timing_card(const monitor::DashboardStats& stats) {
    const auto c = kit::card();
    c.frame->setProperty("hero", QStringLiteral("timing"));
    c.layout->addWidget(card_title("dash.timing"));
    // The median is the headline figure; the average and the p90 value stand beneath it in smaller
    // rows.
    c.layout->addWidget(kit::label(seconds_text(stats.median_seconds()), QStringLiteral("bigNumber")));
    c.layout->addWidget(kit::label(i18n::tr("dash.timing.caption"), QStringLiteral("small"), {.wrap = true}));
    c.layout->addLayout(value_row(i18n::tr("dash.timing.avg"), seconds_text(stats.average_seconds())));
    c.layout->addLayout(value_row(i18n::tr("dash.timing.p90"), seconds_text(stats.p90_seconds())));
    // Counts the recorded durations, not the top-ups of the period as period_card does.
    c.layout->addLayout(value_row(i18n::tr("dash.timing.count"), QString::number(stats.durations.size())));
    return c.frame;
}

// ---- Charts -------------------------------------------------------------------------------------

QFrame* per_day_card(const monitor::DashboardStats& stats, const QDateTime& now) {
    const auto c = kit::card();
    auto* head = new QHBoxLayout;
    head->addWidget(card_title("dash.per_day"), 1);
    auto* legends = new FlowLayout(12);
    // The legend walks the same table as outcome_segments, so its colours and order match the
    // stacks below it.
    for (const auto& pair : charts::outcome_colors())
        legends->addWidget(kit::label(legend(pair, QStringLiteral("■")), QStringLiteral("small")));
    head->addLayout(legends);
    c.layout->addLayout(head);
    QList<charts::DayBar> bars;
    // In the pattern "MM" is the month ("mm" would be minutes), so the fifth of March reads
    // "05/03". The bar dated like now is the bold one, whose label is never thinned out; without
    // such an entry no bar is highlighted.
    for (const auto& [day, counts] : stats.per_day)
        bars.append(
            {day.toString(QStringLiteral("dd/MM")), charts::outcome_segments(counts), day == now.date()});
    auto* chart = new charts::StackedBars;
    chart->set_data(bars);
    c.layout->addWidget(chart);
    return c.frame;
}

// The outcomes of the period as a ring, with a legend of counts and shares.
QFrame* status_card(const monitor::DashboardStats& stats) {
    const auto c = kit::card();
    c.layout->addWidget(card_title("dash.status"));
    auto* row = new QHBoxLayout;
    auto* ring = new charts::Donut;
    // The segments, the total given to the ring and the shares in the legend all come from
    // stats.window, so they describe the same set of top-ups.
    ring->set_data(charts::outcome_segments(stats.window), QString::number(stats.window.total()),
                   i18n::tr("dash.requests"));
    row->addWidget(ring);
    auto* legends = new QVBoxLayout;
    for (const auto& pair : charts::outcome_colors()) {
        const qint64 n = field_of(stats.window, pair.field);
        // Wraps in a narrow card; the no-break space keeps "%" with its figure.
        legends->addWidget(kit::label(legend(pair, QStringLiteral("●")) + QStringLiteral(" · ") +
                                          bold(QString::number(n)) + QStringLiteral(" · ") +
                                          QString::number(share_percent(n, stats.window.total())) +
                                          QStringLiteral("\u00a0%"),
                                      QString(), {.wrap = true}));
    }
    legends->addStretch(1);
    row->addLayout(legends, 1);
    c.layout->addLayout(row);
    return c.frame;
}

QFrame* hours_card(const monitor::DashboardStats& stats, const QDateTime& now) {
    const auto c = kit::card();
    c.layout->addWidget(card_title("dash.hours"));
    QList<int> hours;
    // HourBars takes int while the counts are 64-bit: a count above 2147483647 is held at that
    // value, where a bare cast could turn it negative and upset the scale.
    for (qint64 n : stats.hours)
        hours.append(static_cast<int>(std::min<qint64>(n, std::numeric_limits<int>::max())));
    auto* chart = new charts::HourBars;
    // The hour is also the index of the bar to paint green. An invalid time yields -1, which
    // matches no bar.
    chart->set_data(hours, now.time().hour());
    c.layout->addWidget(chart);
    // Worked out from the original 64-bit counts, not the capped list; the line is left out when
    // there is no peak.
    if (const auto peak = peak_hour(stats.hours))
        c.layout->addWidget(kit::label(i18n::tr("dash.hours.peak", {{QStringLiteral("h"), *peak}}),
                                       QStringLiteral("small"), {.wrap = true}));
    return c.frame;
}

// By operator: "?" sorts before any letter.
QFrame* operator_breakdown(const monitor::DashboardStats& stats) {
    // Sorting needs a copy, because stats is const and shared with the other cards.
    auto entries = stats.by_operator;
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<BreakdownItem> items;
    // The key travels beside the display name because breakdown picks the logo by key.
    for (const auto& [key, counts] : entries)
        items.append({key, operator_name_of(key), counts});
    return breakdown(i18n::tr("dash.by_operator"), items, true);
}

// By type, busiest first.
QFrame* type_breakdown(const monitor::DashboardStats& stats) {
    auto entries = stats.by_method;
    // Greater-than puts the largest total first, and the stable sort leaves types with equal
    // totals in the order stats gave them.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.second.total() > b.second.total(); });
    QList<BreakdownItem> items;
    for (const auto& [key, counts] : entries)
        items.append({key, breakdown_type_name(key), counts});
    return breakdown(i18n::tr("dash.by_type"), items);
}

// The main failure reasons, each with a bar against the most frequent.
QFrame* reasons_card(const monitor::DashboardStats& stats) {
    const auto c = kit::card();
    c.frame->setProperty("chart", QStringLiteral("reasons"));
    c.layout->addWidget(card_title("dash.reasons"));
    if (stats.failure_reasons.isEmpty())
        c.layout->addWidget(kit::label(i18n::tr("dash.reasons.none"), QStringLiteral("small")));
    // Starting at 1 keeps the scale above zero even if no reason has a positive count.
    qint64 top = 1;
    for (const auto& reason : stats.failure_reasons)
        top = std::max(top, reason.second);
    // The lines keep the order of failure_reasons; nothing is sorted here. The code completes a
    // message key, so a new reason needs its "outcome.reason." text.
    for (const auto& [code, n] : stats.failure_reasons) {
        auto* line = new QHBoxLayout;
        // Long reasons wrap rather than widen the whole page.
        line->addWidget(
            kit::plain_label(i18n::tr(QStringLiteral("outcome.reason.") + code), QString(), {.wrap = true}),
            1);
        line->addWidget(kit::label(bold(QString::number(n))));
        c.layout->addLayout(line);
        auto* bar = new charts::HBar;
        // The shared total makes the bars comparable: counts of 12, 6 and 3 fill the whole, half
        // and a quarter of the width. Without it each bar would be scaled to its own value and
        // look full.
        bar->set_data({{static_cast<double>(n), QString(theme::ERR)}}, static_cast<double>(top));
        c.layout->addWidget(bar);
    }
    c.layout->addStretch(1);
    return c.frame;
}

// The amounts per operator, largest first.
QFrame* amounts_card(const monitor::DashboardStats& stats) {
    const auto c = kit::card();
    c.frame->setProperty("chart", QStringLiteral("amounts"));
    c.layout->addWidget(card_title("dash.amounts"));
    auto entries = stats.by_operator;
    // Sorted by amount, so the order can differ from operator_breakdown, which goes by key.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.second.amount_da > b.second.amount_da; });
    // The largest amount sets the full width, with 1 as a floor for when all are 0. Amounts of
    // 5000 and 2000 give a full bar and one filled to 40 percent.
    qint64 top = 1;
    for (const auto& entry : entries)
        top = std::max(top, entry.second.amount_da);
    for (const auto& [key, counts] : entries) {
        auto* line = new QHBoxLayout;
        line->addWidget(kit::operator_logo(operator_of_key(key), 22));
        line->addWidget(kit::plain_label(operator_name_of(key), QString(), {.wrap = true}), 1);
        line->addWidget(kit::label(bold(kit::fmt_da(counts.amount_da))));
        c.layout->addLayout(line);
        QString color = theme::operator_color(key);
        // An operator without a colour of its own gets the text colour, so its bar stays visible.
        if (color.isEmpty())
            color = QString(theme::TEXT);
        auto* bar = new charts::HBar;
        bar->set_data({{static_cast<double>(counts.amount_da), color}}, static_cast<double>(top));
        c.layout->addWidget(bar);
    }
    if (entries.isEmpty())
        c.layout->addWidget(kit::label(i18n::tr("dash.empty"), QStringLiteral("small")));
    c.layout->addStretch(1);
    return c.frame;
}

// Keeps the order of items, so the callers sort beforehand. With logos set, a line starts with the
// logo found by the item's key; otherwise the name comes first.
QFrame* breakdown(const QString& title, const QList<BreakdownItem>& items, bool logos) {
    const auto c = kit::card();
    c.frame->setProperty("breakdown", title);
    c.layout->addWidget(kit::plain_label(title, QStringLiteral("cardTitle"), {.wrap = true}));
    // The base of the shares is the sum over these items, not the period's total: counts of 30 and
    // 10 are measured against 40. It must be complete before the first line is built.
    qint64 sum = 0;
    for (const auto& item : items)
        sum += item.counts.total();
    for (const auto& item : items) {
        auto* line = new QHBoxLayout;
        if (logos)
            line->addWidget(kit::operator_logo(operator_of_key(item.key), 22));
        line->addWidget(kit::plain_label(item.name, QString(), {.wrap = true}), 1);
        // Only figures enter this markup; the name, which may be outside text, went into a plain
        // label above.
        line->addWidget(kit::label(bold(QString::number(item.counts.total())) + QStringLiteral(" · ") +
                                       QString::number(share_percent(item.counts.total(), sum)) +
                                       QStringLiteral(" %"),
                                   QStringLiteral("small")));
        c.layout->addLayout(line);
        auto* bar = new charts::HBar;
        // No total is passed, so the width stands for this item's own sum: the bar shows the mix
        // of its outcomes, while its share is told by the figure above.
        bar->set_data(charts::outcome_segments(item.counts));
        c.layout->addWidget(bar);
    }
    if (items.isEmpty())
        c.layout->addWidget(kit::label(i18n::tr("dash.empty"), QStringLiteral("small")));
    c.layout->addStretch(1);
    return c.frame;
}

// ---- The SIM fleet ------------------------------------------------------------------------------

namespace {

// The operator's logo, the SIM's identity over its operator and modem, and the state pill.
QHBoxLayout* sim_head(const SimCardData& sim) {
    const auto& info = sim.info;
    // The result is optional. The logo uses only a recognised name and otherwise gets an empty
    // one, whereas the text below can still show the name as reported.
    const auto op = parlune::vantro::canonical_operator(info.operator_name);
    auto* head = new QHBoxLayout;
    head->addWidget(kit::operator_logo(op.value_or(QString()), 28));
    auto* who = new QVBoxLayout;
    who->setSpacing(0);
    // The stored phone number identifies the SIM; without a SIM record, or with an empty number,
    // the device id takes its place.
    const bool has_number = sim.sim && !sim.sim->phone_number.isEmpty();
    const QString identity = has_number ? kit::fmt_number(sim.sim->phone_number) : info.device_id;
    // Four cards share a row: a long device id must not widen them.
    who->addWidget(new FittedLabel(identity));
    // Three steps: the recognised name, then the reported one, then a translated text when both
    // are missing.
    QString op_text = op.value_or(info.operator_name);
    if (op_text.isEmpty())
        op_text = i18n::tr("modems.no_operator");
    // The device id is shown here even when it already serves as the identity above.
    who->addWidget(
        new BreakingLabel(op_text + QStringLiteral(" · ") + info.device_id, QStringLiteral("small")));
    head->addLayout(who, 1);
    const model::StatePill pill = model::state_pill(info.state);
    head->addWidget(kit::status_pill(pill.status, i18n::tr(pill.text_key)), 0, Qt::AlignTop);
    return head;
}

}  // namespace

QFrame* sim_card(const SimCardData& sim, const monitor::Counts& counts) {
    // Worked out once and used twice: the whole list decides the card's tone, and its first
    // entries become the flags at the bottom.
    const auto flags = model::sim_flags(sim.sim, sim.info, sim.alerts, sim.pin_known);
    const auto c = kit::card(false, model::card_tone(flags));
    c.frame->setProperty("device", sim.info.device_id);
    c.layout->addLayout(sim_head(sim));

    // A missing SIM record and a record without a balance both end as an unset value, which fmt_da
    // receives as such and not as 0.
    const std::optional<qint64> balance = sim.sim ? sim.sim->balance_da : std::nullopt;
    c.layout->addLayout(value_row(i18n::tr("sim.balance"), bold(kit::fmt_da(balance))));

    const auto rate = counts.rate();
    // A dash stands for "no rate", which keeps a SIM without one apart from a SIM at 0 %.
    const QString rate_text = rate ? base::fixed_text(*rate, 0) + QStringLiteral(" %") : QStringLiteral("—");
    c.layout->addWidget(kit::label(i18n::tr("dash.sim.stats", {{QStringLiteral("n"), counts.total()},
                                                               {QStringLiteral("rate"), rate_text}}),
                                   QStringLiteral("small"), {.wrap = true}));
    auto* bar = new charts::HBar;
    // Scaled to this SIM's own counts, so bar lengths say nothing about how busy one SIM is beside
    // another.
    bar->set_data(charts::outcome_segments(counts));
    c.layout->addWidget(bar);

    if (!flags.isEmpty()) {
        auto* row = new FlowLayout;
        // At most three flags are shown, in the order of sim_flags; with five, the last two are
        // left out though they still count towards the tone.
        for (qsizetype i = 0; i < flags.size() && i < 3; ++i)
            row->addWidget(kit::flag(flags[i].text, flags[i].tone));
        c.layout->addLayout(row);
    }
    return c.frame;
}

// ---- Lists --------------------------------------------------------------------------------------

namespace {

// One top-up of the latest: logo, number (else its code) over operator, type and amount, pill, time.
QHBoxLayout* recent_line(const storage::SessionRow& r) {
    auto* line = new QHBoxLayout;
    line->addWidget(kit::operator_logo(r.op, 24));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    QString number = kit::fmt_number(r.target_number);
    if (number.isEmpty())
        number = r.initial_code;
    // The number or code is outside text placed inside bold tags, so it has to be escaped first.
    texts->addWidget(kit::label(bold(base::html_escape(number))));
    QStringList parts;
    if (!r.op.isEmpty())
        parts << r.op;
    parts << dashboard_type_name(r);
    // An amount of 0 is treated like a missing one and left out of the line.
    if (r.amount_da && *r.amount_da != 0)
        parts << kit::fmt_da(r.amount_da);
    // Empty parts go before the join, or two separators would stand side by side with nothing
    // between them.
    parts.removeAll(QString());
    texts->addWidget(
        kit::plain_label(parts.join(QStringLiteral(" · ")), QStringLiteral("small"), {.wrap = true}));
    line->addLayout(texts, 1);
    line->addWidget(kit::status_pill(r.outcome));
    // Takes five characters from position 11, which in a text shaped "yyyy-MM-ddTHH:mm:ss" is
    // "HH:mm". The time is shown as stored, with no change of zone, and a text of eleven
    // characters or fewer leaves the label empty.
    line->addWidget(kit::plain_label(r.started_at.mid(11, 5), QStringLiteral("small")));
    return line;
}

}  // namespace

QFrame* recent_card(const monitor::DashboardStats& stats, const Navigate& navigate) {
    const auto c = kit::card();
    c.frame->setProperty("list", QStringLiteral("recent"));
    auto* head = new QHBoxLayout;
    head->addWidget(card_title("dash.recent"));
    head->addStretch(1);
    // The callback holds its own copy of navigate, because the button outlives this call and the
    // reference may not.
    head->addWidget(kit::button(i18n::tr("dash.recent.all"), QStringLiteral("link"),
                                [navigate] { navigate(QStringLiteral("history")); }));
    c.layout->addLayout(head);
    // No limit is applied here: the length of stats.recent decides how many lines the card has.
    for (const auto& r : stats.recent)
        c.layout->addLayout(recent_line(r));
    if (stats.recent.isEmpty())
        c.layout->addWidget(kit::label(i18n::tr("dash.empty"), QStringLiteral("small")));
    c.layout->addStretch(1);
    return c.frame;
}

QFrame* reviews_card(const monitor::DashboardStats& stats, const Navigate& navigate) {
    // Decides three things together: the warning tone, the text for an empty list, and the button
    // at the bottom.
    const bool any = !stats.reviews.isEmpty();
    const auto c = kit::card(false, any ? QStringLiteral("warn") : QString());
    c.frame->setProperty("list", QStringLiteral("reviews"));
    c.layout->addWidget(card_title("dash.to_review"));
    if (!any)
        c.layout->addWidget(kit::label(i18n::tr("dash.to_review.none"), QStringLiteral("small")));
    // Eight rows at most, in the order of stats.reviews. With 11 waiting, three are not listed,
    // and the button below leads on to the history page.
    for (qsizetype i = 0; i < stats.reviews.size() && i < 8; ++i) {
        const auto& r = stats.reviews[i];
        auto* line = new QHBoxLayout;
        line->addWidget(kit::operator_logo(r.op, 22));
        // Unlike recent_line, a missing number is not replaced by the initial code but by a dash.
        QString number = kit::fmt_number(r.target_number);
        if (number.isEmpty())
            number = QStringLiteral("—");
        line->addWidget(kit::label(bold(base::html_escape(number))), 1);
        line->addWidget(kit::label(kit::fmt_da(r.amount_da)));
        // The reason is turned into text through the same message keys as in reasons_card, and
        // wraps so that a long one does not widen the card.
        line->addWidget(kit::plain_label(i18n::tr(QStringLiteral("outcome.reason.") + r.outcome_reason),
                                         QStringLiteral("small"), {.wrap = true}));
        c.layout->addLayout(line);
    }
    if (any)
        c.layout->addWidget(kit::button(i18n::tr("dash.to_review.open"), QStringLiteral("small"),
                                        [navigate] { navigate(QStringLiteral("history")); }),
                            0, Qt::AlignLeft);
    // Takes up the spare height, so the rows stay together at the top when the card is stretched.
    c.layout->addStretch(1);
    return c.frame;
}

}  // namespace parlune::ui::dashboard
