#pragma once
// The history page's filters as its chips show them: one chip per filter of the store's query, in its
// order. Pure; interface thread or any.
#include "storage/history.h"

#include <QString>

namespace parlune::ui::history {

using Show = storage::HistoryQuery::Show;

// A filter's key: its chip's "filter" property and the end of its message key; empty for everything,
// an outcome's text for an outcome, "sessions" for the other sessions.
QString filter_key(Show show);
// The chip's text ("Tout", "Réussies", ... "Autres sessions").
QString filter_text(Show show);

}  // namespace parlune::ui::history
