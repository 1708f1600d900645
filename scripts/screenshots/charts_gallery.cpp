/*
 * Builds a single page that shows each chart widget with fixed data, so that two runs can be
 * compared picture by picture. The day history comes from arithmetic on the day index and a fixed
 * date, never from the clock or a random source. It feeds both the day bars and the sparkline, so
 * a change to its segment order reaches both. Each card is made first, filled through its layout,
 * and then placed on the page by its frame. Cases with no data or only zeros stand beside the
 * ordinary ones.
 */
#include "gallery.h"
#include "i18n/strings.h"
#include "ui/charts/donut.h"
#include "ui/charts/gauge.h"
#include "ui/charts/hbar.h"
#include "ui/charts/hour_bars.h"
#include "ui/charts/sparkline.h"
#include "ui/charts/stacked_bars.h"
#include "ui/kit/widgets.h"
#include "ui/theme/theme.h"

#include <QDate>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace parlune::ui::screenshots {

namespace {

// Charts below list their segments in the order ok, fail, review, pending, leaving out those they
// do not need.
const QString kOk = QString(theme::ACC);
const QString kFail = QString(theme::ERR);
const QString kReview = QString(theme::AMBER);
const QString kPending = QString(theme::INFO);

// A seeded history: a weekly rhythm, a few failures and reviews, today last and highlighted.
QList<charts::DayBar> days(int n) {
    // Nothing here depends on the real date. With n = 30 the last bar (i = 29) is 17/12 with 8 +
    // 203 % 13 = 16 ok, 145 % 4 = 1 failed, 0 in review and 1 pending.
    QList<charts::DayBar> bars;
    const QDate today(2026, 12, 17);
    for (int i = 0; i < n; ++i) {
        // The offset runs from -(n - 1) to 0, so the bars go from oldest to newest and the last
        // one falls on the fixed day.
        const QDate d = today.addDays(i - n + 1);
        // Day 5 is Friday in Qt, which numbers Monday as 1. The dip of 6 still leaves at least 8 +
        // 0 - 6 = 2, so the value cannot go negative.
        const int base = 8 + (i * 7) % 13 + (d.dayOfWeek() == 5 ? -6 : 0);
        // All four segments are added even when their value is 0, so a segment's index means the
        // same on every day; the sparkline reads indexes 0 and 1.
        bars.append({d.toString(QStringLiteral("dd/MM")),
                     {{static_cast<double>(base), kOk},
                      {static_cast<double>((i * 5) % 4), kFail},
                      {static_cast<double>(i % 6 == 0 ? 2 : 0), kReview},
                      {static_cast<double>(i == n - 1 ? 1 : 0), kPending}},
                     i == n - 1});
    }
    return bars;
}

// The caller adds its content to c.layout and must then put c.frame into the page, or the card
// does not appear.
kit::Card titled(const QString& title) {
    kit::Card c = kit::card();
    c.layout->addWidget(kit::label(title, QStringLiteral("cardTitle")));
    return c;
}

// Centres a chart above its caption. Adding the chart to the layout makes host its parent; host
// itself has no parent until the caller adds it to a row.
QWidget* stacked(QWidget* chart, const QString& caption) {
    auto* host = new QWidget;
    auto* col = new QVBoxLayout(host);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    col->addWidget(chart, 0, Qt::AlignHCenter);
    col->addWidget(kit::label(caption, QStringLiteral("small")), 0, Qt::AlignHCenter);
    return host;
}

}  // namespace

// The returned widget has no parent, so the caller owns it; deleting it deletes everything placed
// in its layouts.
QWidget* build_charts_gallery() {
    using namespace charts;
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("root"));
    auto* col = new QVBoxLayout(root);
    col->setContentsMargins(28, 24, 28, 28);
    col->setSpacing(14);
    col->addWidget(kit::page_header(t("Graphiques", "الرسوم البيانية"),
                                    t("Chaque graphique dessiné, avec des données fixes",
                                      "كل رسم بياني مرسوم، ببيانات ثابتة"))
                       .host);

    // Day bars over 30 and 90 days, and a week.
    for (const int n : {30, 90}) {
        // Any count other than 30 gets the 90-day title, so a new period in the loop needs its own
        // title too.
        kit::Card c = titled(n == 30 ? t("Recharges par jour, 30 jours", "التعبئات يوميًا، 30 يومًا")
                                     : t("Recharges par jour, 90 jours", "التعبئات يوميًا، 90 يومًا"));
        auto* bars = new StackedBars;
        bars->set_data(days(n));
        c.layout->addWidget(bars);
        col->addWidget(c.frame);
    }

    // Ring and gauges.
    auto* grid = new QGridLayout;
    grid->setSpacing(12);
    col->addLayout(grid);
    {
        kit::Card c = titled(t("Statuts", "الحالات"));
        auto* ring = new Donut;
        // The centre text is passed separately from the segments and has to be kept equal to their
        // sum by hand: 412 + 31 + 9 + 4 = 456.
        ring->set_data({{412, kOk}, {31, kFail}, {9, kReview}, {4, kPending}}, QStringLiteral("456"),
                       t("recharges", "تعبئة"));
        auto* row = new QHBoxLayout;
        row->addWidget(stacked(ring, QStringLiteral("412 · 31 · 9 · 4")));
        auto* two = new Donut;
        two->set_data({{3, kOk}, {1, kFail}}, QStringLiteral("4"), t("3 et 1", "3 و 1"));
        row->addWidget(stacked(two, QStringLiteral("3 · 1")));
        // An empty segment list has a sum of zero, the case where shares of the total cannot be
        // computed.
        auto* empty = new Donut;
        empty->set_data({}, QStringLiteral("0"), t("aucune", "لا شيء"));
        row->addWidget(stacked(empty, t("vide", "فارغ")));
        c.layout->addLayout(row);
        grid->addWidget(c.frame, 0, 0);
    }
    {
        kit::Card c = titled(t("Taux de réussite", "نسبة النجاح"));
        auto* row = new QHBoxLayout;
        // The last entry is an empty optional, which is a rate that is not known, as distinct from
        // a rate of 0.
        for (const std::optional<double> v :
             {std::optional<double>(96.4), std::optional<double>(90), std::optional<double>(75),
              std::optional<double>(41), std::optional<double>()}) {
            auto* g = new Gauge;
            g->set_value(v);
            row->addWidget(g);
        }
        c.layout->addLayout(row);
        grid->addWidget(c.frame, 0, 1);
    }

    // Sparkline and hour bars.
    {
        kit::Card c = titled(t("Période", "الفترة"));
        c.layout->addWidget(kit::label(QStringLiteral("456"), QStringLiteral("bigNumber")));
        auto* spark = new Sparkline;
        QList<double> values;
        // Adds ok and failed by position, leaving out review and pending. The first point is 8 + 0
        // = 8 and the last 16 + 1 = 17.
        for (const DayBar& bar : days(30))
            values << bar.segs.front().value + bar.segs[1].value;
        spark->set_values(values);
        c.layout->addWidget(spark);
        // Equal values give a range of zero between lowest and highest, a case that scaling to the
        // height must cope with.
        auto* flat = new Sparkline;
        flat->set_values({0, 0, 0, 0});
        c.layout->addWidget(flat);
        c.layout->addStretch(1);
        grid->addWidget(c.frame, 1, 0);
    }
    {
        kit::Card c = titled(t("Par heure", "حسب الساعة"));
        auto* hours = new HourBars;
        // Round brackets matter here: they make 24 zeros, while braces would make a list of the
        // two numbers 24 and 0.
        QList<int> counts(24, 0);
        // One count per hour, index 0 being midnight. The array must keep 24 entries to match the
        // loop and the list; the highest is 21, at index 16.
        const int shape[24] = {0,  0, 0,  0,  0,  0,  1,  3, 9, 14, 18, 16,
                               11, 9, 12, 17, 21, 19, 13, 8, 5, 2,  1,  0};
        for (int i = 0; i < 24; ++i)
            counts[i] = shape[i];
        hours->set_data(counts, 14);
        c.layout->addWidget(hours);
        grid->addWidget(c.frame, 1, 1);
    }

    // Thin bars, as the breakdown rows and the SIM cards draw them.
    {
        kit::Card c = titled(t("Barres fines", "أشرطة رفيعة"));
        // The first three rows share the total 360, and their segments add up to it: 224 + 100 +
        // 36. That gives the percentages in the labels, for example 224 / 360 = 62 %, so change
        // both together. The last two rows pass no total.
        const struct {
            const char* fr;
            const char* ar;
            QList<Segment> segs;
            std::optional<double> total;
        } rows[] = {
            {"Mobilis 62 %", "موبيليس 62 %", {{212, kOk}, {9, kFail}, {3, kReview}}, 360.0},
            {"Djezzy 28 %", "جيزي 28 %", {{96, kOk}, {4, kFail}}, 360.0},
            {"Ooredoo 10 %", "أوريدو 10 %", {{30, kOk}, {6, kFail}}, 360.0},
            {"24 h : 18 · 2 · 1", "24 سا: 18 · 2 · 1", {{18, kOk}, {2, kFail}, {1, kReview}}, std::nullopt},
            {"vide", "فارغ", {}, std::nullopt},
        };
        auto* table = new QGridLayout;
        table->setHorizontalSpacing(12);
        // Only the bar column takes the spare width, so the bars start at one edge and have the
        // same length available whatever their label.
        table->setColumnStretch(1, 1);
        int r = 0;
        for (const auto& row : rows) {
            table->addWidget(kit::label(t(row.fr, row.ar), QStringLiteral("muted")), r, 0);
            auto* bar = new HBar;
            bar->set_data(row.segs, row.total);
            table->addWidget(bar, r, 1);
            ++r;
        }
        c.layout->addLayout(table);
        col->addWidget(c.frame);
    }

    // Empty data: the grid alone, no line, stubs only.
    {
        kit::Card c = titled(t("Sans données", "بدون بيانات"));
        auto* row = new QHBoxLayout;
        // Neither chart in this card gets a set_data call, so they show the state they have
        // straight after construction.
        auto* bars = new StackedBars(150);
        row->addWidget(bars, 2);
        auto* hours = new HourBars;
        row->addWidget(hours, 1);
        c.layout->addLayout(row);
        col->addWidget(c.frame);
    }
    // Takes up the spare height at the bottom, so that the cards are not stretched when the page
    // is taller than its content.
    col->addStretch(1);
    return root;
}

}  // namespace parlune::ui::screenshots
