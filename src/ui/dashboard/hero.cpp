/*
 * Lays four cards side by side once, then writes the statistics of each refresh into them. Each
 * build step makes one card and keeps pointers to the labels and charts that will change; show()
 * uses them without a test, which holds because the constructor runs all four steps. Today's card
 * compares today with yesterday, the rate and period cards read the whole window, and the last
 * card reads the separately passed timings. Lists of labels are matched by position, so the order
 * in which they are built matters to show().
 */
#include "ui/dashboard/hero.h"

#include "i18n/strings.h"
#include "ui/charts/gauge.h"
#include "ui/charts/outcomes.h"
#include "ui/charts/sparkline.h"
#include "ui/dashboard/rules.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/format.h"
#include "ui/kit/in_place.h"
#include "ui/kit/islands.h"
#include "ui/kit/widgets.h"

#include <QFontMetricsF>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace parlune::ui::dashboard {

namespace {

struct Card {
    QFrame* frame;
    QVBoxLayout* layout;
};

// A card of the row, a child of `host` from the start.
Card make_card(QWidget* host, const char* hero, bool dark = false) {
    auto* frame = new QFrame(host);
    QVBoxLayout* layout = kit::make_card(frame, dark);
    frame->setProperty("hero", QString::fromLatin1(hero));
    return {frame, layout};
}

QLabel* add_label(QVBoxLayout* layout, const QString& text, const char* name, bool wrap = false) {
    QLabel* l = kit::label(text, QString::fromLatin1(name), {.wrap = wrap});
    layout->addWidget(l);
    return l;
}

// A big figure, on the side of its card's title in either language.
QLabel* add_figure(QVBoxLayout* layout) {
    QLabel* l = add_label(layout, QString(), "bigNumber");
    kit::align_leading(l);
    return l;
}

// Seconds with the language's decimal mark (timings come rounded to the tenth), for `label`. The bundled font
// sets the comma with wide side bearings, which read as "24 ,5 s": the comma is drawn against its digits.
QString seconds_text(std::optional<double> value, QLabel* label) {
    // A missing timing shows as a dash, so that it is not taken for zero seconds.
    if (!value)
        return QStringLiteral("—");
    const QString text = i18n::tr("dash.seconds", {{QStringLiteral("n"), kit::fmt_decimal(*value, 1)}});
    const qsizetype at = text.indexOf(u',');
    // The comma is pulled only when it has a character on both sides. A text with a decimal point
    // has no comma, so `at` is -1 and the text is returned as it is.
    if (at < 1 || at + 1 >= text.size())
        return text;
    // A style sheet's font reaches a label when it is polished. Measured earlier, the bearings
    // could be those of another font.
    label->ensurePolished();
    const QFontMetricsF metrics(label->font());
    // Letter spacing acts after a character, so a negative value draws the next one closer. It is
    // rounded to whole pixels: a bearing of 1.6 gives -2px, one of 0.3 gives 0. The part is
    // escaped because the result is markup.
    const auto pulled = [](QStringView part, qreal by) {
        return QStringLiteral("<span style=\"letter-spacing:%1px\">%2</span>")
            .arg(-qRound(by))
            .arg(part.toString().toHtmlEscaped());
    };
    // For "24,5 s" `at` is 2: "2" stays as it is, "4" is tightened by the comma's left bearing,
    // the comma by its right bearing, and "5 s" follows unchanged. Tightening the digit before the
    // comma is what moves the comma to the left.
    return QStringView(text).left(at - 1).toString().toHtmlEscaped() +
           pulled(QStringView(text).mid(at - 1, 1), metrics.leftBearing(u',')) +
           pulled(u",", metrics.rightBearing(u',')) +
           QStringView(text).mid(at + 1).toString().toHtmlEscaped();
}

}  // namespace

HeroCards::HeroCards(QWidget* host) : row_(new QHBoxLayout) {
    row_->setSpacing(14);
    // The order of these calls is the order of the cards in the row.
    build_today(host);
    build_rate(host);
    build_period(host);
    build_timing(host);
}

void HeroCards::build_today(QWidget* host) {
    const Card c = make_card(host, "today", true);
    add_label(c.layout, i18n::tr("dash.today"), "cardTitle", true);
    today_total_ = add_figure(c.layout);
    add_label(c.layout, i18n::tr("dash.today.caption"), "small", true);
    trend_ = kit::plain_label(QString(), QStringLiteral("trend"));
    // Hidden until show() has a trend to give it.
    trend_->hide();
    c.layout->addWidget(trend_, 0, Qt::AlignLeft);
    // Four chips break onto a second line in a narrow card.
    auto* chips = new kit::FlowLayout;
    // The chips carry no name of their own: show() gives chip i the outcome at place i of
    // charts::outcome_colors().
    for (int i = 0; i < 4; ++i) {
        chips_.append(kit::label(QString(), QStringLiteral("small")));
        chips->addWidget(chips_.last());
    }
    c.layout->addLayout(chips);
    today_amount_ = add_label(c.layout, QString(), "small", true);
    row_->addWidget(c.frame, 1);
}

void HeroCards::build_rate(QWidget* host) {
    const Card c = make_card(host, "rate");
    add_label(c.layout, i18n::tr("dash.rate"), "cardTitle", true);
    // The gauge is handed the formatter that seconds_text uses too, so its figure and the timings
    // are written alike.
    gauge_ = new charts::Gauge(charts::Gauge::DEFAULT_SIZE, &kit::fmt_decimal);
    c.layout->addWidget(gauge_, 0, Qt::AlignCenter);
    rate_caption_ = add_label(c.layout, QString(), "small", true);
    rate_caption_->setAlignment(Qt::AlignCenter);
    row_->addWidget(c.frame, 1);
}

void HeroCards::build_period(QWidget* host) {
    const Card c = make_card(host, "period");
    period_title_ = add_label(c.layout, QString(), "cardTitle", true);
    period_total_ = add_figure(c.layout);
    period_avg_ = add_label(c.layout, QString(), "small", true);
    spark_ = new charts::Sparkline;
    c.layout->addWidget(spark_);
    period_amount_ = add_label(c.layout, QString(), "small", true);
    row_->addWidget(c.frame, 1);
}

void HeroCards::build_timing(QWidget* host) {
    const Card c = make_card(host, "timing");
    add_label(c.layout, i18n::tr("dash.timing"), "cardTitle", true);
    median_ = add_figure(c.layout);
    add_label(c.layout, i18n::tr("dash.timing.caption"), "small", true);
    // These keys fix what timing_values_ holds at 0, 1 and 2. show() writes the average, the 90th
    // percentile and the count by index, so a key added or moved here must be matched there.
    for (const char* key : {"dash.timing.avg", "dash.timing.p90", "dash.timing.count"}) {
        auto* row = new QHBoxLayout;
        row->addWidget(kit::label(i18n::tr(key), QStringLiteral("small"), {.wrap = true}));
        row->addStretch(1);
        timing_values_.append(kit::label());
        row->addWidget(timing_values_.last());
        c.layout->addLayout(row);
    }
    row_->addWidget(c.frame, 1);
}

void HeroCards::show(const monitor::DashboardStats& stats, const Timings& timings) {
    kit::set_text(today_total_, QString::number(stats.today.total()));
    // Without a trend the label is hidden and its old text stays in it unseen; text and direction
    // are set before it is shown again.
    const auto tr = trend(stats.today.total(), stats.yesterday.total());
    if (tr) {
        kit::set_text(trend_, tr->text);
        kit::set_look(trend_, "dir", tr->up ? QStringLiteral("up") : QStringLiteral("down"));
    }
    kit::set_shown(trend_, tr.has_value());
    const auto& pairs = charts::outcome_colors();
    // Stops at the shorter of the two lists, so an outcome without a chip is left out rather than
    // read past the end. The outcome's field selects both the count and the text key: a field
    // "success" reads dash.count.success.
    for (qsizetype i = 0; i < pairs.size() && i < chips_.size(); ++i)
        kit::set_text(chips_[i],
                      QStringLiteral("<span style=\"color:%1\">●</span> ").arg(QString(pairs[i].color)) +
                          i18n::tr_count(QStringLiteral("dash.count.") + QString(pairs[i].field),
                                         charts::field_of(stats.today, pairs[i])));
    kit::set_text(today_amount_,
                  i18n::tr("dash.today.amount",
                           {{QStringLiteral("amount"), kit::island(kit::fmt_da(stats.today.amount_da))}}));

    gauge_->set_value(stats.window.rate());
    kit::set_text(rate_caption_, i18n::tr_count("dash.count.success", stats.window.success) +
                                     QStringLiteral(" · ") +
                                     i18n::tr_count("dash.count.failed", stats.window.failed));

    // The number of days comes from the statistics, not from the period selector, so the title and
    // the average match the figures shown beside them.
    kit::set_text(period_title_, i18n::tr("dash.period", {{QStringLiteral("n"), stats.days}}));
    kit::set_text(period_total_, QString::number(stats.window.total()));
    kit::set_text(period_avg_,
                  i18n::tr("dash.period.avg",
                           {{QStringLiteral("n"), daily_average(stats.window.total(), stats.days)}}));
    // One point per entry of per_day, in its order. The day itself is not used, so a day absent
    // from the list would leave no gap in the line.
    QList<double> values;
    values.reserve(stats.per_day.size());
    for (const auto& day : stats.per_day)
        values.append(static_cast<double>(day.second.total()));
    spark_->set_values(values);
    kit::set_text(period_amount_,
                  i18n::tr("dash.period.amount",
                           {{QStringLiteral("amount"), kit::island(kit::fmt_da(stats.window.amount_da))}}));

    // Each timing is formatted for the label that will show it, as the bearings depend on that
    // label's font: a text made for the big figure would be pulled too far or too little in a
    // small row.
    kit::set_text(median_, seconds_text(timings.median, median_));
    kit::set_text(timing_values_[0], seconds_text(timings.average, timing_values_[0]));
    kit::set_text(timing_values_[1], seconds_text(timings.p90, timing_values_[1]));
    kit::set_text(timing_values_[2], QString::number(timings.count));
}

}  // namespace parlune::ui::dashboard
