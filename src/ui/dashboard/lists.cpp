/*
 * Fills two cards side by side, one with recent sessions and one with sessions to review.
 * BottomLists::show sets the number of lines in each pool, then gives each line its session; new
 * lines are inserted into the card at a fixed offset, and the text for an empty list is shown or
 * hidden to match. Lines are reused by position, so their show_row methods rewrite every part that
 * depends on the session. The buttons of both cards lead to the history page.
 */
#include "ui/dashboard/lists.h"

#include "base/text.h"
#include "i18n/strings.h"
#include "ui/kit/format.h"
#include "ui/kit/islands.h"
#include "ui/kit/widgets.h"
#include "ui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace parlune::ui::dashboard {

namespace {

// Of 12 sessions to review the first 8 get a line; the button under them leads to the history.
constexpr int kReviewsShown = 8;

// The text comes from stored sessions and goes into a label that reads markup, so it is escaped
// first: a "<" in it would otherwise be taken for the start of a tag.
QString bold_plain(const QString& outside) {
    return QStringLiteral("<b>") + base::html_escape(outside) + QStringLiteral("</b>");
}

QHBoxLayout* line_layout(QWidget* line) {
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    return row;
}

}  // namespace

RecentLine::RecentLine(QWidget* parent) : QWidget(parent) {
    QHBoxLayout* row = line_layout(this);
    logo_ = kit::operator_logo(QString(), 24);
    row->addWidget(logo_);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    number_ = kit::label();
    kit::align_leading(number_);
    texts->addWidget(number_);
    // A plain label, so the operator's name needs no escaping here, unlike the number above it.
    details_ = kit::plain_label(QString(), QStringLiteral("small"), {.wrap = true});
    kit::align_leading(details_);
    texts->addWidget(details_);
    // The texts take the free width, which keeps the pill and the time at the end of the line.
    row->addLayout(texts, 1);
    pill_ = kit::status_pill(QStringLiteral("none"), QString());
    row->addWidget(pill_);
    time_ = kit::plain_label(QString(), QStringLiteral("small"));
    row->addWidget(time_);
}

void RecentLine::show_row(const storage::SessionRow& r) {
    kit::set_operator_logo(logo_, r.op, 24);
    // A session without a target number is shown by its initial code instead.
    QString number = kit::fmt_number(r.target_number);
    if (number.isEmpty())
        number = r.initial_code;
    kit::set_text(number_, bold_plain(number));
    QStringList parts;
    if (!r.op.isEmpty())
        parts << kit::island(r.op);
    parts << dashboard_type_name(r);
    // An amount that is missing or zero is left out, rather than shown as a top-up of nothing.
    if (r.amount_da && *r.amount_da != 0)
        parts << kit::island(kit::fmt_da(r.amount_da));
    // Removes empty parts before joining, so that no separator stands with nothing beside it. With
    // no operator and no amount, the line is the type's name alone.
    parts.removeAll(QString());
    kit::set_text(details_, parts.join(QStringLiteral(" · ")));
    // A session without an outcome gets the neutral look the pill was built with, and a dash for
    // its text.
    kit::set_look(pill_, "status",
                  r.outcome ? parlune::vantro::status_text(r.outcome->status) : QStringLiteral("none"));
    kit::set_text(pill_, r.outcome ? kit::outcome_text(r.outcome->status) : QStringLiteral("—"));
    // Counts on a stamp with a ten-character date and one separator: "2024-05-03T14:07:09" gives
    // "14:07". The time is shown as stored, with no change of zone, and a text of 11 characters or
    // fewer gives nothing.
    kit::set_text(time_, r.started_at.mid(11, 5));
}

ReviewLine::ReviewLine(QWidget* parent) : QWidget(parent) {
    QHBoxLayout* row = line_layout(this);
    logo_ = kit::operator_logo(QString(), 22);
    row->addWidget(logo_);
    number_ = kit::label();
    kit::align_leading(number_);
    row->addWidget(number_, 1);
    amount_ = kit::plain_label(QString());
    row->addWidget(amount_);
    reason_ = kit::plain_label(QString(), QStringLiteral("small"), {.wrap = true});
    row->addWidget(reason_);
}

void ReviewLine::show_row(const storage::SessionRow& r) {
    kit::set_operator_logo(logo_, r.op, 22);
    QString number = kit::fmt_number(r.target_number);
    // Here a missing number shows as a dash; the initial code is not used as it is in the recent
    // list.
    if (number.isEmpty())
        number = QStringLiteral("—");
    kit::set_text(number_, bold_plain(number));
    kit::set_text(amount_, kit::fmt_da(r.amount_da));
    // The stored reason is the last part of the text key, so a new reason needs its own text under
    // "outcome.reason.".
    kit::set_text(reason_,
                  i18n::tr(QStringLiteral("outcome.reason.") + (r.outcome ? r.outcome->reason : QString())));
}

BottomLists::BottomLists(QWidget* host, const Navigate& navigate)
    : row_(new QHBoxLayout),
      recent_([this, host](int i) {
          // recent_layout_ is set in the constructor's body, after the pools are made, so no line
          // may be asked for before the constructor ends. Index 0 is the head, so line i goes to 1
          // + i and pushes the empty text and the stretch down.
          auto* line = new RecentLine(host);
          recent_layout_->insertWidget(1 + i, line);
          return line;
      }),
      reviews_([this, host](int i) {
          auto* line = new ReviewLine(host);
          reviews_layout_->insertWidget(2 + i, line);
          return line;
      }) {
    row_->setSpacing(14);
    auto* recent = new QFrame(host);
    recent_layout_ = kit::make_card(recent);
    recent->setProperty("list", QStringLiteral("recent"));
    auto* head = new QHBoxLayout;
    head->addWidget(kit::label(i18n::tr("dash.recent"), QStringLiteral("cardTitle"), {.wrap = true}));
    head->addStretch(1);
    head->addWidget(kit::button(i18n::tr("dash.recent.all"), QStringLiteral("link"),
                                [navigate] { navigate(QStringLiteral("history")); }));
    recent_layout_->addLayout(head);
    no_recent_ = kit::label(i18n::tr("dash.empty"), QStringLiteral("small"));
    recent_layout_->addWidget(no_recent_);
    recent_layout_->addStretch(1);
    // The two cards share the row 7 to 5, leaving more room for the recent lines, which hold more.
    row_->addWidget(recent, 7);

    reviews_card_ = new QFrame(host);
    reviews_layout_ = kit::make_card(reviews_card_);
    reviews_card_->setProperty("list", QStringLiteral("reviews"));
    reviews_layout_->addWidget(
        kit::label(i18n::tr("dash.to_review"), QStringLiteral("cardTitle"), {.wrap = true}));
    no_review_ = kit::label(i18n::tr("dash.to_review.none"), QStringLiteral("small"));
    reviews_layout_->addWidget(no_review_);
    decide_ = kit::button(i18n::tr("dash.to_review.open"), QStringLiteral("small"),
                          [navigate] { navigate(QStringLiteral("history")); });
    reviews_layout_->addWidget(decide_, 0, Qt::AlignLeft);
    reviews_layout_->addStretch(1);
    row_->addWidget(reviews_card_, 5);
}

void BottomLists::show(const monitor::DashboardStats& stats) {
    // The pool is sized first, so that at(i) has a line for each session in the loop.
    recent_.show(static_cast<int>(stats.recent.size()));
    for (int i = 0; i < stats.recent.size(); ++i)
        recent_.at(i)->show_row(stats.recent[i]);
    kit::set_shown(no_recent_, stats.recent.isEmpty());

    // The card's tone, the empty text and the button all follow this one flag, so a card with
    // nothing to review has no warning look and no button.
    const bool any = !stats.reviews.isEmpty();
    kit::set_look(reviews_card_, "tone", any ? QStringLiteral("warn") : QString());
    // The limit is applied before the pool is sized, and the loop runs to the same number: 3
    // sessions give 3 lines, 12 give 8.
    const int shown = static_cast<int>(std::min<qsizetype>(stats.reviews.size(), kReviewsShown));
    reviews_.show(shown);
    for (int i = 0; i < shown; ++i)
        reviews_.at(i)->show_row(stats.reviews[i]);
    kit::set_shown(no_review_, !any);
    kit::set_shown(decide_, any);
}

}  // namespace parlune::ui::dashboard
