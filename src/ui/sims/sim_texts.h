#pragma once
// Texts of the SIM page built from stored rows: an alert's sentence and the list of balance reads.
// Interface thread (they read the message tables); they never throw.
#include "storage/sims.h"

#include <QString>

namespace parlune::ui::sims {

// The sentence of one open alert from its kind and detail. A detail that does not have the form its
// kind is written with gives its first 160 characters.
QString alert_text(const storage::AlertRow& alert);

// One entry per read, newest first as given: "ts  ·  amount  ·  SOURCE" then, on a line of its own
// indented by six spaces, the detail with line feeds as spaces, cut to 90 characters. "Solde jamais lu"
// when there is no read.
QString reads_text(const storage::Rows& reads);

}  // namespace parlune::ui::sims
