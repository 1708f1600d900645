#include "ui/sims/sim_card.h"

#include "base/numbers.h"
#include "base/text.h"
#include "i18n/strings.h"
#include "ui/charts/hbar.h"
#include "ui/charts/outcomes.h"
#include "ui/kit/format.h"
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

// A value in bold. Plain text with a bold font, not "<b>" markup: the rich-text reader would turn the
// narrow no-break space inside amounts into an ordinary space, and a line could break inside "1 500 DA".
QLabel* bold_label(const QString& text) {
    QLabel* l = kit::plain_label(text);
    QFont font = l->font();
    font.setBold(true);
    l->setFont(font);
    return l;
}

}  // namespace

SimCard::SimCard(const Data& card, const Actions& actions) {
    const QList<model::SimFlag> flags = model::sim_flags(card.sim, card.info, card.alerts, card.pin_known);
    QVBoxLayout* lay = kit::make_card(this, false, model::card_tone(flags));
    lay->setSpacing(10);
    const bool can_check = card.info.state == QLatin1String("ready") && !card.checking;

    lay->addLayout(head(card));
    if (card.info.state == QLatin1String("blocked"))
        lay->addWidget(kit::label(i18n::tr(QStringLiteral("routing.blocked.") + card.info.blocked),
                                  QStringLiteral("rcErrSmall"), {.wrap = true}));
    lay->addLayout(number_row(card, can_check, actions));
    lay->addLayout(balance_row(card, can_check, actions));
    lay->addLayout(figures(card));

    auto* bar = new charts::HBar;
    bar->set_data(charts::outcome_segments(card.counts));
    lay->addWidget(bar);

    if (!flags.isEmpty()) {
        auto* flag_row = new QHBoxLayout;
        for (qsizetype i = 0; i < flags.size() && i < 4; ++i)
            flag_row->addWidget(kit::flag(flags[i].text, flags[i].tone));
        flag_row->addStretch(1);
        lay->addLayout(flag_row);
    }
    if (card.sim && !card.sim->note.isEmpty())
        lay->addWidget(kit::plain_label(card.sim->note, QStringLiteral("small"), {.wrap = true}));

    auto* foot = new QHBoxLayout;
    foot->addWidget(kit::button(i18n::tr("sim.settings"), QStringLiteral("small"), actions.edit));
    foot->addWidget(kit::button(i18n::tr("sim.reads"), QStringLiteral("small"), actions.show_reads));
    foot->addStretch(1);
    lay->addLayout(foot);
}

// The logo, "operator · card type" over "device · model", and the state pill (in progress during a check).
QHBoxLayout* SimCard::head(const Data& card) {
    const modem::ModemInfo& info = card.info;
    const std::optional<QString> op = parlune::vantro::canonical_operator(info.operator_name);
    const QString card_type = card.sim && !card.sim->card_type.isEmpty()
                                  ? i18n::tr(QStringLiteral("sim.type.") + card.sim->card_type)
                                  : QString();
    model::StatePill pill = model::state_pill(info.state);
    if (card.checking) {
        pill.status = QStringLiteral("processing");
        if (info.state != QLatin1String("blocked"))
            pill.text_key = QStringLiteral("sim.state.processing");
    }

    auto* head = new QHBoxLayout;
    head->addWidget(kit::operator_logo(op.value_or(QString()), 34));
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    QStringList title_parts;
    for (const QString& part : {op.value_or(info.operator_name), card_type})
        if (!part.isEmpty())
            title_parts << base::html_escape(part);
    names->addWidget(kit::label(QStringLiteral("<b style='font-size:15px'>") +
                                title_parts.join(QStringLiteral(" \u00b7 ")) + QStringLiteral("</b>")));
    QString device_line = info.device_id + QStringLiteral(" \u00b7 ") + info.model;
    if (info.simulated)
        device_line += QStringLiteral(" \u00b7 ") + i18n::tr("modems.simulated");
    // Wraps, so three cards fit side by side in the window's usual width.
    names->addWidget(kit::plain_label(device_line, QStringLiteral("small"), {.wrap = true}));
    head->addLayout(names, 1);
    head->addWidget(kit::status_pill(pill.status, i18n::tr(pill.text_key)), 0, Qt::AlignTop);
    return head;
}

QHBoxLayout* SimCard::number_row(const Data& card, bool can_check, const Actions& actions) {
    auto* row = new QHBoxLayout;
    QLabel* number = kit::plain_label(card.sim && !card.sim->phone_number.isEmpty()
                                          ? kit::fmt_number(card.sim->phone_number)
                                          : i18n::tr("sim.number.unknown"),
                                      QStringLiteral("numberLine"));
    number->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(number, 1);
    QPushButton* identify = kit::button(i18n::tr("sim.identify"), QStringLiteral("link"), actions.identify);
    identify->setEnabled(can_check);
    row->addWidget(identify);
    return row;
}

// The credit read, when and how it was read, the expected balance when it differs, and "Lire le solde".
QHBoxLayout* SimCard::balance_row(const Data& card, bool can_check, const Actions& actions) {
    const std::optional<storage::SimRow>& sim = card.sim;
    auto* row = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(kit::label(i18n::tr("sim.balance"), QStringLiteral("small")));
    texts->addWidget(
        kit::label(kit::fmt_da(sim ? sim->balance_da : std::nullopt), QStringLiteral("balance")));
    QStringList meta;
    if (sim && sim->balance_at && !sim->balance_at->isEmpty()) {
        meta << i18n::tr("sim.read_ago", {{QStringLiteral("ago"), model::ago(sim->balance_at)}});
        if (!sim->balance_source.isEmpty())
            meta << sim->balance_source.toUpper();
    }
    if (sim && sim->expected_da && sim->balance_da && *sim->expected_da != *sim->balance_da)
        meta << i18n::tr("sim.expected", {{QStringLiteral("amount"), kit::fmt_da(sim->expected_da)}});
    texts->addWidget(
        kit::plain_label(meta.isEmpty() ? i18n::tr("sim.never_read") : meta.join(QStringLiteral(" \u00b7 ")),
                         QStringLiteral("small")));
    row->addLayout(texts, 1);
    QPushButton* read =
        kit::button(i18n::tr("sim.read_balance"), QStringLiteral("small"), actions.read_balance);
    read->setEnabled(can_check);
    row->addWidget(read, 0, Qt::AlignBottom);
    return row;
}

// Top-ups of the day and their amount, success rate, signal and threshold, two by two.
QGridLayout* SimCard::figures(const Data& card) {
    const monitor::Counts& counts = card.counts;
    const auto rate = counts.rate();
    const QString cells[4][2] = {
        {i18n::tr("sim.stat.day"),
         i18n::tr("sim.stat.day.value", {{QStringLiteral("n"), counts.total()},
                                         {QStringLiteral("amount"), kit::fmt_da(counts.amount_da)}})},
        {i18n::tr("sim.stat.rate"),
         rate ? base::fixed_text(*rate, 0) + QStringLiteral(" %") : QStringLiteral("\u2014")},
        {i18n::tr("sim.stat.signal"),
         card.info.signal_bars >= 0
             ? QString::number(std::min(card.info.signal_bars, 5)) + QStringLiteral("/5")
             : QStringLiteral("?")},
        {i18n::tr("sim.stat.threshold"), kit::fmt_da(card.threshold)},
    };
    auto* stats = new QGridLayout;
    stats->setHorizontalSpacing(16);
    for (int i = 0; i < 4; ++i) {
        auto* cell = new QVBoxLayout;
        cell->setSpacing(0);
        cell->addWidget(kit::label(cells[i][0], QStringLiteral("small")));
        cell->addWidget(bold_label(cells[i][1]));
        stats->addLayout(cell, i / 2, i % 2);
    }
    return stats;
}

}  // namespace parlune::ui::sims
