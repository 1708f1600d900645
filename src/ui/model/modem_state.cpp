/*
 * Turns a modem's state text into an online test and into a pill's status and message key, by
 * exact comparison.
 */
#include "ui/model/modem_state.h"

namespace parlune::ui::model {

bool is_online(const modem::ModemInfo& info) {
    return info.state == QLatin1String("ready") || info.state == QLatin1String("busy");
}

StatePill state_pill(const QString& state) {
    if (state == QLatin1String("ready"))
        return {QStringLiteral("online"), QStringLiteral("sim.state.online")};
    if (state == QLatin1String("busy"))
        return {QStringLiteral("processing"), QStringLiteral("sim.state.processing")};
    if (state == QLatin1String("blocked"))
        return {QStringLiteral("failed"), QStringLiteral("sim.state.blocked")};
    // An empty or unlisted state ends here too, so a new state reads as offline until it has a
    // branch above.
    return {QStringLiteral("offline"), QStringLiteral("sim.state.offline")};
}

}  // namespace parlune::ui::model
