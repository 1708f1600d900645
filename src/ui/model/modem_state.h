#pragma once
// How the pages read a modem's state: online or not, and the state pill of its SIM card. Pure; any thread.
#include "modem/device_api.h"

#include <QString>

namespace parlune::ui::model {

// A modem counts as online when it is ready or busy with a dialogue ("blocked" and "error" do not).
bool is_online(const modem::ModemInfo& info);

// The state pill of a SIM card: its status (a key of theme::STATUS_COLORS) and the message key of its text.
struct StatePill {
    QString status;
    QString text_key;
};
// "ready" online, "busy" processing, "blocked" failed (its own text), anything else offline.
StatePill state_pill(const QString& state);

}  // namespace parlune::ui::model
