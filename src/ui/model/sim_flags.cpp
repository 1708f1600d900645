/*
 * Collects the warnings about a SIM from its alerts, its record and its modem, derives a card's
 * tone from them, and words the age of a stamp. The order of the checks in sim_flags is the
 * display order, and card_tone reads only the tones it set.
 */
#include "ui/model/sim_flags.h"

#include "i18n/strings.h"
#include "vantro/operators.h"

#include <QSet>
#include <cmath>

namespace parlune::ui::model {

namespace {

std::optional<QString> non_empty(const QString& text) {
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

}  // namespace

QList<SimFlag> sim_flags(const std::optional<storage::SimRow>& sim,
                         const std::optional<modem::ModemInfo>& info, const QList<storage::AlertRow>& alerts,
                         bool pin_known) {
    QList<SimFlag> all;
    for (const auto& alert : alerts) {
        const bool critical = alert.severity == QLatin1String("critical");
        all.append(
            {i18n::tr(QStringLiteral("alert.") + alert.kind), critical ? QStringLiteral("bad") : QString()});
    }
    if (sim) {
        if (!sim->balance_da)
            all.append({i18n::tr(QStringLiteral("sim.flag.unknown_balance")), QString()});
        const auto method = vantro::balance_method(sim->operator_name, non_empty(sim->card_type));
        // Warns only when a balance method is found for this operator and card type, and that
        // method needs a PIN.
        if (method && method->needs_pin() && !pin_known)
            all.append({i18n::tr(QStringLiteral("sim.flag.no_pin")), QStringLiteral("muted")});
        if (sim->phone_number.isEmpty())
            all.append({i18n::tr(QStringLiteral("sim.flag.no_number")), QStringLiteral("muted")});
    }
    if (info && info->state == QLatin1String("error"))
        all.append({i18n::tr(QStringLiteral("sim.flag.offline")), QStringLiteral("bad")});

    QList<SimFlag> flags;
    QSet<QString> seen;
    // Duplicates are judged by translated text alone and the first one stays, so its tone wins
    // over that of a later flag.
    for (const auto& flag : all) {
        if (seen.contains(flag.text))
            continue;
        seen.insert(flag.text);
        flags.append(flag);
    }
    return flags;
}

QString card_tone(const QList<SimFlag>& flags) {
    QString tone;
    for (const auto& f : flags) {
        if (f.tone == QLatin1String("bad"))
            return QStringLiteral("bad");
        // Amber is only remembered, since a red flag further on still wins; a muted flag changes
        // nothing, so muted flags alone give an empty tone.
        if (f.tone.isEmpty())
            tone = QStringLiteral("warn");
    }
    return tone;
}

QString ago(const std::optional<QString>& ts) {
    const auto seconds = storage::seconds_since(ts);
    if (!seconds)
        return i18n::tr(QStringLiteral("time.never"));
    const double s = *seconds;
    // Rounds down, so a unit counts once complete: 119 s reads as 1 minute, 7199 s as 1 hour.
    auto whole = [](double v) { return QString::number(static_cast<qint64>(std::floor(v))); };
    // A future stamp has a negative age and is caught here as well.
    if (s < 60)
        return i18n::tr(QStringLiteral("time.now"));
    if (s < 3600)
        return i18n::tr(QStringLiteral("time.min"), {{QStringLiteral("n"), whole(s / 60)}});
    if (s < 86400)
        return i18n::tr(QStringLiteral("time.hour"), {{QStringLiteral("n"), whole(s / 3600)}});
    return i18n::tr(QStringLiteral("time.day"), {{QStringLiteral("n"), whole(s / 86400)}});
}

}  // namespace parlune::ui::model
