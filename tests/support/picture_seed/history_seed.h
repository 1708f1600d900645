#pragma once
// The stored history of the pictures and of the fit test: the same top-ups, SIM cards and alert on every
// run, so that a page looks the same from one run to the next.
#include <QDateTime>

namespace parlune::storage {
class HistoryStore;
class SimStore;
}  // namespace parlune::storage

namespace parlune::ui::screenshots {

// The moment every picture is taken (local time): a fixed clock for the whole run.
QDateTime picture_now();

// Fills an empty history for the demonstration modems (DEMO-0001 Djezzy, DEMO-0002 Mobilis, DEMO-0003
// Ooredoo): over the two weeks before `now`, a few dozen top-ups of each settled outcome (success, failed,
// to verify) and a balance check per card and day, each with its exchange, then three top-ups of the last
// minutes still awaiting their SMS; the three SIM cards with their numbers, card types and balance reads;
// one open low-balance alert. Stamps come from a wall clock stepped row by row; the clock is left fixed at
// `now`.
void seed_history(storage::HistoryStore& history, storage::SimStore& sims, const QDateTime& now);

}  // namespace parlune::ui::screenshots
