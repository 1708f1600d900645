/*
 * Fills a grid of SIM cards from a snapshot. SimPark::show brings the pool to the number of
 * entries, looks up each entry's counts by its modem's id and passes both to show_sim, which
 * rewrites the card. A card belongs to a place in the grid and not to a modem, so after a refresh
 * it may show another SIM than before; show_sim therefore sets or hides all that varies and leaves
 * nothing from the previous one.
 */
#include "ui/dashboard/fleet.h"

#include "base/numbers.h"
#include "i18n/strings.h"
#include "ui/charts/hbar.h"
#include "ui/charts/outcomes.h"
#include "ui/kit/card_head.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/format.h"
#include "ui/kit/islands.h"
#include "ui/kit/widgets.h"
#include "ui/model/modem_state.h"
#include "ui/model/sim_flags.h"
#include "vantro/operators.h"

#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace parlune::ui::dashboard {

namespace {

// Flags past the third are dropped, so the order in which model::sim_flags returns them decides
// which are seen.
constexpr int kFlagsShown = 3;
// Used for a card's place, for the columns' stretch and for the span of the empty text, which have
// to agree.
constexpr int kColumns = 4;

}  // namespace

FleetCard::FleetCard(QWidget* parent) : QFrame(parent) {
    QVBoxLayout* lay = kit::make_card(this);
    // One line each, cut with "…" (whole in the tooltip) rather than widening the card.
    const kit::CardHead head = kit::card_head(28, 0);
    logo_ = head.logo;
    identity_ = head.first;
    second_ = head.second;
    pill_ = head.pill;
    lay->addLayout(head.layout);

    auto* credit = new QHBoxLayout;
    credit->addWidget(kit::label(i18n::tr("sim.balance"), QStringLiteral("small")));
    credit->addStretch(1);
    // Bold by its font: markup would turn the amount's narrow no-break space into a breakable one.
    credit_ = kit::plain_label(QString());
    QFont bold = credit_->font();
    bold.setBold(true);
    credit_->setFont(bold);
    credit->addWidget(credit_);
    lay->addLayout(credit);

    stats_ = kit::label(QString(), QStringLiteral("small"), {.wrap = true});
    lay->addWidget(stats_);
    bar_ = new charts::HBar;
    lay->addWidget(bar_);
    auto* flags = new kit::FlowLayout;
    // The labels are made here and stay hidden until show_sim has a flag for them. Its loop
    // indexes flags_ up to kFlagsShown, so exactly that many must exist.
    for (int i = 0; i < kFlagsShown; ++i) {
        flags_.append(kit::flag(QString()));
        flags_.last()->hide();
        flags->addWidget(flags_.last());
    }
    lay->addLayout(flags);
    // A card shorter than its row keeps its own spacing: the rest of the height stays below.
    lay->addStretch(1);
}

QSize FleetCard::sizeHint() const {
    return {minimumSizeHint().width(), QFrame::sizeHint().height()};
}

// `sim.sim` may be empty, when no SIM record goes with the modem: the identity line then falls
// back to the modem's id and the credit is formatted from no value. The modem's own facts come
// from `sim.info`, which is there in either case.
void FleetCard::show_sim(const SimCardData& sim, const monitor::Counts& counts) {
    const auto& info = sim.info;
    const auto flags = model::sim_flags(sim.sim, sim.info, sim.alerts, sim.pin_known);
    kit::set_look(this, "tone", model::card_tone(flags));
    // Follows the modem now on the card, as the same card can serve another one after a refresh.
    setProperty("device", info.device_id);

    // A name that is not recognised gives no canonical operator: the logo is then the one for an
    // empty operator, while the line below still shows the name as the modem reported it.
    const auto op = parlune::vantro::canonical_operator(info.operator_name);
    kit::set_operator_logo(logo_, op.value_or(QString()), 28);
    const bool has_number = sim.sim && !sim.sim->phone_number.isEmpty();
    // An island: a number's groups, with nothing strong around them, would read from the right in Arabic.
    identity_->set_full_text(
        kit::island(has_number ? kit::fmt_number(sim.sim->phone_number) : info.device_id));
    // In Arabic the line reads from the right: operator, then modem. A name the network gives is an island;
    // our own words for no operator are not.
    const QString op_text = op.value_or(info.operator_name);
    // Three cases: the canonical name, else the reported name, else our words for no operator when
    // both are missing. The modem's id follows in each of them, even when the identity line
    // already shows it.
    second_->set_full_text((op_text.isEmpty() ? i18n::tr("modems.no_operator") : kit::island(op_text)) +
                           QStringLiteral(" · ") + kit::island(info.device_id));
    const model::StatePill pill = model::state_pill(info.state);
    kit::set_look(pill_, "status", pill.status);
    kit::set_text(pill_, i18n::tr(pill.text_key));

    kit::set_text(credit_, kit::fmt_da(sim.sim ? sim.sim->balance_da : std::nullopt));
    // No rate is not a rate of zero: it shows as a dash, so a modem without one does not look like
    // a modem that failed every time.
    const auto rate = counts.rate();
    const QString rate_text = rate ? base::fixed_text(*rate, 0) + QStringLiteral(" %") : QStringLiteral("—");
    kit::set_text(stats_, i18n::tr("dash.sim.stats", {{QStringLiteral("n"), counts.total()},
                                                      {QStringLiteral("rate"), kit::island(rate_text)}}));
    bar_->set_data(charts::outcome_segments(counts));
    // Runs over the labels and not over the flags, so that labels filled by an earlier SIM are
    // hidden again. With 2 flags, labels 0 and 1 are set and label 2 is hidden; with 5, the first
    // three are shown. The `shown` test also keeps flags[i] within its list.
    for (int i = 0; i < kFlagsShown; ++i) {
        const bool shown = i < flags.size();
        if (shown) {
            kit::set_text(flags_[i], flags[i].text);
            kit::set_look(flags_[i], "tone", flags[i].tone);
        }
        kit::set_shown(flags_[i], shown);
    }
}

SimPark::SimPark(QWidget* host, Navigate navigate)
    : column_(new QVBoxLayout),
      count_(kit::label(QString(), QStringLiteral("small"))),
      grid_(new QGridLayout),
      empty_(kit::label(i18n::tr("modems.empty"), QStringLiteral("muted"), {.wrap = true})),
      cards_([this, host](int i) {
          // Card i goes to row i / 4, column i % 4: card 5 lands in row 1, column 1. The lambda
          // reads grid_ through `this`, so a SimPark has to stay at its address once built.
          auto* card = new FleetCard(host);
          grid_->addWidget(card, i / kColumns, i % kColumns);
          return card;
      }) {
    auto* head = new QHBoxLayout;
    head->addWidget(kit::label(i18n::tr("dash.sims"), QStringLiteral("section")));
    head->addWidget(count_);
    head->addStretch(1);
    // `navigate` is captured by copy, since the button outlives the constructor's parameter.
    head->addWidget(kit::button(i18n::tr("dash.sims.manage"), QStringLiteral("link"),
                                [navigate] { navigate(QStringLiteral("sims")); }));
    column_->addLayout(head);
    grid_->setSpacing(12);
    // Columns without a card get the same stretch as the others, so a lone card does not spread
    // over the whole row.
    for (int c = 0; c < kColumns; ++c)
        grid_->setColumnStretch(c, 1);
    // Shares its cell with the first card; show() makes it visible only when there are no cards,
    // so the two do not overlap.
    grid_->addWidget(empty_, 0, 0, 1, kColumns);
    column_->addLayout(grid_);
}

void SimPark::show(const Snapshot& snap) {
    // Both figures of the head come from the modem list, not from the cards below it.
    const auto online = std::count_if(snap.infos.begin(), snap.infos.end(), &model::is_online);
    kit::set_text(count_, i18n::tr("dash.sims.count", {{QStringLiteral("online"), qint64(online)},
                                                       {QStringLiteral("total"), snap.infos.size()}}));
    // Has to come before at(i) is used below: it brings the pool to the number of cards the loop
    // asks for.
    cards_.show(static_cast<int>(snap.cards.size()));
    for (int i = 0; i < snap.cards.size(); ++i) {
        const auto& entry = snap.cards[i];
        // A modem with no entry in the period's statistics gets empty counts, which replace the
        // figures its card showed before.
        const monitor::Counts* found = monitor::find_counts(snap.stats.by_modem, entry.info.device_id);
        cards_.at(i)->show_sim(entry, found ? *found : monitor::Counts{});
    }
    kit::set_shown(empty_, snap.cards.isEmpty());
}

}  // namespace parlune::ui::dashboard
