/*
 * Builds the widgets of one card in the constructor and rewrites their contents on each call to
 * show_sim. The build_ methods create labels, buttons and layouts and keep pointers to the ones
 * that change; show_sim and its show_ helpers then fill those same widgets, so a refresh creates
 * and deletes no labels or buttons of its own. The buttons share device_id_ with show_sim: they
 * hold its address, so a click goes to the SIM shown last. Optional data is tested before use, and
 * each refresh also undoes what the SIM shown before left visible.
 */
#include "ui/sims/sim_card.h"

#include "base/numbers.h"
#include "i18n/strings.h"
#include "ui/charts/hbar.h"
#include "ui/charts/outcomes.h"
#include "ui/kit/card_head.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/format.h"
#include "ui/kit/in_place.h"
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

namespace parlune::ui::sims {

namespace {

// The constructor makes this many flag labels and show_sim walks the same number, so both loops
// must use this constant. Flags past the fourth are not drawn, yet they still reach card_tone:
// with six flags, four are shown and the card's tone is worked out from all six.
constexpr int kFlagsShown = 4;

// A value in bold. Plain text with a bold font, not "<b>" markup: the rich-text reader would turn the
// narrow no-break space inside amounts into an ordinary space, and a line could break inside "1 500 DA".
QLabel* bold_label() {
    QLabel* l = kit::plain_label(QString());
    QFont font = l->font();
    font.setBold(true);
    l->setFont(font);
    kit::align_leading(l);
    return l;
}

// The action is copied into the click handler, so the Actions given to the constructor may go away
// afterwards. The device id is taken by address and read at the click: a copy would stay fixed at
// the empty id the card has while it is built. The string pointed to must therefore live as long
// as the button can be clicked.
QPushButton* card_button(const char* key, const char* name, const SimCard::Action& action,
                         const QString* device_id) {
    return kit::button(i18n::tr(key), QString::fromLatin1(name), [action, device_id] { action(*device_id); });
}

}  // namespace

// The order of the additions is the order from top to bottom. The build_ methods return layouts
// without a parent; adding them here hands them and their widgets to the card, which then owns
// them.
SimCard::SimCard(const Actions& actions, QWidget* parent) : QFrame(parent) {
    QVBoxLayout* lay = kit::make_card(this);
    lay->setSpacing(10);
    lay->addLayout(build_head());
    refused_ = kit::label(QString(), QStringLiteral("rcErrSmall"), {.wrap = true});
    // Hidden widgets take no room in a layout, so a card without a refusal, flags or a note has no
    // gap where they would be. show_sim shows them again when there is something to say.
    refused_->hide();
    lay->addWidget(refused_);
    lay->addLayout(build_number(actions));
    lay->addLayout(build_balance(actions));
    lay->addLayout(build_figures());
    bar_ = new charts::HBar;
    lay->addWidget(bar_);
    // Flags go onto a second line rather than widen the card.
    auto* flag_row = new kit::FlowLayout;
    // The labels are made once and reused. Later refreshes change only their text, tone and
    // visibility, and index i in flags_ is the i-th flag of the list.
    for (int i = 0; i < kFlagsShown; ++i) {
        flags_.append(kit::flag(QString()));
        flags_.last()->hide();
        flag_row->addWidget(flags_.last());
    }
    lay->addLayout(flag_row);
    note_ = kit::plain_label(QString(), QStringLiteral("small"), {.wrap = true});
    note_->hide();
    lay->addWidget(note_);
    // A card shorter than its row keeps its own spacing; the buttons stay at the foot of every card.
    lay->addStretch(1);
    lay->addLayout(build_foot(actions));
}

QSize SimCard::sizeHint() const {
    // Only the preferred width is replaced. The height is still the frame's normal one, so the
    // card does not ask to be squeezed vertically.
    return {minimumSizeHint().width(), QFrame::sizeHint().height()};
}

// The logo, "operator · card type" over "device · model", and the state pill, each title on one line.
QHBoxLayout* SimCard::build_head() {
    const kit::CardHead head = kit::card_head(34, 15);
    logo_ = head.logo;
    title_ = head.first;
    device_ = head.second;
    pill_ = head.pill;
    return head.layout;
}

QHBoxLayout* SimCard::build_number(const Actions& actions) {
    auto* row = new QHBoxLayout;
    number_ = kit::plain_label(QString(), QStringLiteral("numberLine"));
    // Lets the user select the number with the mouse and copy it.
    number_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    kit::align_leading(number_);
    // The stretch of 1 gives the spare width to the number; the button keeps its own size.
    row->addWidget(number_, 1);
    identify_ = card_button("sim.identify", "link", actions.identify, &device_id_);
    row->addWidget(identify_);
    return row;
}

// The credit read, when and how it was read, the expected balance when it differs, and "Lire le solde";
// the figures sit on the same side as their caption.
QHBoxLayout* SimCard::build_balance(const Actions& actions) {
    auto* row = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(kit::label(i18n::tr("sim.balance"), QStringLiteral("small")));
    balance_ = kit::plain_label(QString(), QStringLiteral("balance"));
    kit::align_leading(balance_);
    texts->addWidget(balance_);
    meta_ = kit::plain_label(QString(), QStringLiteral("small"), {.wrap = true});
    kit::align_leading(meta_);
    texts->addWidget(meta_);
    row->addLayout(texts, 1);
    read_ = card_button("sim.read_balance", "small", actions.read_balance, &device_id_);
    // Aligned to the bottom, the button stays level with the last line of the texts when meta_
    // wraps onto more lines.
    row->addWidget(read_, 0, Qt::AlignBottom);
    return row;
}

// Top-ups of the day and their amount, success rate, signal and threshold, two by two.
QGridLayout* SimCard::build_figures() {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    // This order fixes the meaning of the indexes in figures_: show_figures writes 0 as the day, 1
    // as the rate, 2 as the signal and 3 as the threshold. Moving a title here without moving its
    // value there would put a figure under the wrong caption.
    const char* titles[] = {"sim.stat.day", "sim.stat.rate", "sim.stat.signal", "sim.stat.threshold"};
    for (int i = 0; i < 4; ++i) {
        auto* cell = new QVBoxLayout;
        cell->setSpacing(0);
        cell->addWidget(kit::label(i18n::tr(titles[i]), QStringLiteral("small")));
        figures_.append(bold_label());
        cell->addWidget(figures_.last());
        // Row i / 2 and column i % 2 fill the grid line by line: 0 and 1 go to the first row, 2
        // and 3 to the second, so the signal (i = 2) lands at row 1, column 0.
        grid->addLayout(cell, i / 2, i % 2);
    }
    return grid;
}

QHBoxLayout* SimCard::build_foot(const Actions& actions) {
    auto* foot = new QHBoxLayout;
    foot->addWidget(card_button("sim.settings", "small", actions.edit, &device_id_));
    foot->addWidget(card_button("sim.reads", "small", actions.show_reads, &device_id_));
    // The stretch comes after both buttons and keeps them together on the leading side.
    foot->addStretch(1);
    return foot;
}

// Shows another SIM, or the same one with fresher data. Every part is set again on each call,
// because the card may have held a different SIM just before.
void SimCard::show_sim(const Data& card) {
    // Assigned in place: the buttons hold the address of this member, so from here on they act on
    // the new SIM.
    device_id_ = card.info.device_id;
    const QList<model::SimFlag> flags = model::sim_flags(card.sim, card.info, card.alerts, card.pin_known);
    kit::set_look(this, "tone", model::card_tone(flags));
    // A check can start only on a ready modem with no check already running on it. The settings
    // and reads buttons do not depend on this and stay usable in any state.
    const bool can_check = card.info.state == QLatin1String("ready") && !card.checking;
    show_head(card);
    const bool blocked = card.info.state == QLatin1String("blocked");
    // The message key is built from info.blocked, which is read only in the blocked state.
    // Otherwise the label keeps its old text but is hidden below.
    if (blocked)
        kit::set_text(refused_, i18n::tr(QStringLiteral("routing.blocked.") + card.info.blocked));
    kit::set_shown(refused_, blocked);
    kit::set_text(number_, card.sim && !card.sim->phone_number.isEmpty()
                               ? kit::fmt_number(card.sim->phone_number)
                               : i18n::tr("sim.number.unknown"));
    identify_->setEnabled(can_check);
    read_->setEnabled(can_check);
    show_balance(card);
    show_figures(card);
    bar_->set_data(charts::outcome_segments(card.counts));
    // Runs over the labels, not over the flags, so that labels left from the previous SIM are
    // hidden. With two flags, labels 0 and 1 are filled and 2 and 3 are hidden; with none, all
    // four are hidden.
    for (int i = 0; i < kFlagsShown; ++i) {
        const bool shown = i < flags.size();
        if (shown) {
            kit::set_text(flags_[i], flags[i].text);
            kit::set_look(flags_[i], "tone", flags[i].tone);
        }
        kit::set_shown(flags_[i], shown);
    }
    // card.sim is tested first because a modem may have no stored SIM record; the note is then
    // cleared and hidden.
    const bool noted = card.sim && !card.sim->note.isEmpty();
    kit::set_text(note_, noted ? card.sim->note : QString());
    kit::set_shown(note_, noted);
}

// The logo, "operator · card type" over "device · model", and the state pill (in progress during a check).
void SimCard::show_head(const Data& card) {
    const modem::ModemInfo& info = card.info;
    const std::optional<QString> op = parlune::vantro::canonical_operator(info.operator_name);
    // An operator that is not recognised gives an empty name here, while the title below still
    // falls back to the name the network reported.
    kit::set_operator_logo(logo_, op.value_or(QString()), 34);
    const QString card_type = card.sim && !card.sim->card_type.isEmpty()
                                  ? i18n::tr(QStringLiteral("sim.type.") + card.sim->card_type)
                                  : QString();
    // The operator's Latin name (or the one the network gives) as an island: in Arabic the title reads from
    // the right, operator first.
    QStringList title_parts;
    const QString network = op.value_or(info.operator_name);
    // Empty parts are left out so that no separator dangles. With a network and a card type the
    // title is "network · type"; with only one of them it is that one alone, and with neither it
    // is empty.
    for (const QString& part : {network.isEmpty() ? QString() : kit::island(network), card_type})
        if (!part.isEmpty())
            title_parts << part;
    title_->set_full_text(title_parts.join(QStringLiteral(" \u00b7 ")));
    QString device_line = kit::island(info.device_id) + QStringLiteral(" \u00b7 ") + kit::island(info.model);
    if (info.simulated)
        device_line += QStringLiteral(" \u00b7 ") + i18n::tr("modems.simulated");
    device_->set_full_text(device_line);
    model::StatePill pill = model::state_pill(info.state);
    // A running check takes over the pill's look in every state, but a blocked modem keeps its own
    // wording, so the user can still read that it is blocked while the check runs.
    if (card.checking) {
        pill.status = QStringLiteral("processing");
        if (info.state != QLatin1String("blocked"))
            pill.text_key = QStringLiteral("sim.state.processing");
    }
    kit::set_look(pill_, "status", pill.status);
    kit::set_text(pill_, i18n::tr(pill.text_key));
}

void SimCard::show_balance(const Data& card) {
    const std::optional<storage::SimRow>& sim = card.sim;
    kit::set_text(balance_, kit::fmt_da(sim ? sim->balance_da : std::nullopt));
    QStringList meta;
    // The source is added only along with the time of the read, never on its own.
    if (sim && sim->balance_at && !sim->balance_at->isEmpty()) {
        meta << i18n::tr("sim.read_ago", {{QStringLiteral("ago"), model::ago(sim->balance_at)}});
        if (!sim->balance_source.isEmpty())
            meta << kit::island(sim->balance_source.toUpper());
    }
    // Both amounts must be known and must differ. A balance of 1500 with 1200 expected adds the
    // expected amount; 1500 with 1500 adds nothing. This does not depend on the time of the read,
    // so it can be the only part of the line.
    if (sim && sim->expected_da && sim->balance_da && *sim->expected_da != *sim->balance_da)
        meta << i18n::tr("sim.expected",
                         {{QStringLiteral("amount"), kit::island(kit::fmt_da(sim->expected_da))}});
    kit::set_text(meta_, meta.isEmpty() ? i18n::tr("sim.never_read") : meta.join(QStringLiteral(" \u00b7 ")));
}

void SimCard::show_figures(const Data& card) {
    const monitor::Counts& counts = card.counts;
    const auto rate = counts.rate();
    kit::set_text(figures_[0],
                  i18n::tr("sim.stat.day.value",
                           {{QStringLiteral("n"), counts.total()},
                            {QStringLiteral("amount"), kit::island(kit::fmt_da(counts.amount_da))}}));
    // Tests whether there is a rate, not its value: a rate of 0 reads "0 %", while no rate at all
    // gives a dash.
    kit::set_text(figures_[1],
                  rate ? base::fixed_text(*rate, 0) + QStringLiteral(" %") : QStringLiteral("\u2014"));
    // A negative bar count means the signal is unknown and gives "?". Higher counts are capped at
    // five: 0 gives "0/5", 3 gives "3/5" and 7 gives "5/5".
    kit::set_text(figures_[2],
                  card.info.signal_bars >= 0
                      ? QString::number(std::min(card.info.signal_bars, 5)) + QStringLiteral("/5")
                      : QStringLiteral("?"));
    kit::set_text(figures_[3], kit::fmt_da(card.threshold));
}

}  // namespace parlune::ui::sims
