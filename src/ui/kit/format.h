#pragma once
// Display forms of amounts, phone numbers, outcomes and outside texts. Pure; any thread.
#include "vantro/outcome.h"

#include <QLocale>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace parlune::ui::kit {

// Whole dinars with groups of three separated by U+202F, then " DA" (U+0020) when `unit`;
// "—" alone for none. -1500 -> "-1 500 DA".
QString fmt_da(std::optional<qint64> amount, bool unit = true);

// A real with `places` decimals (halves to even), the decimal mark of the interface's language: a comma
// in French ("39,0"), a point in Arabic, whose digits stay ASCII.
QString fmt_decimal(double x, int places);

// The message of an outcome status ("Réussie", "Échouée", "À vérifier", "SMS attendu").
QString outcome_text(parlune::vantro::Status status);

// The locale of the number fields: French without group separators in French, the C locale in Arabic.
QLocale number_locale();

// A ten-character number in groups 4-2-2-2 ("0661 23 45 67"); any other text unchanged; none or
// empty -> "". Characters are counted as code points and need not be digits.
QString fmt_number(const std::optional<QString>& number);

// The most of outside text (modem replies, SMS) that one view lays out: far more than an operator's
// screen holds, little enough that laying it out takes a few milliseconds whatever was received.
inline constexpr qsizetype SHOWN_TEXT_MAX = 4000;

// What a view shows of outside text whose stored copy stays whole: the text up to `budget` code points;
// past that, its first `budget` code points, a line break and the marker "text.cut" saying how many
// were left out. `budget` goes down by what is shown, so that the texts of one view share one bound.
// Lay the result out with lines wrapped anywhere: a long line without a space must not widen the view.
QString shown_text(const QString& text, qsizetype& budget);
// One text alone in its view.
QString shown_text(const QString& text);

// `text` as a left-to-right island (isolated, so its place in the line stays): codes, numbers and amounts
// inside a line that may read right to left.
QString ltr(const QString& text);

// `text` as an island in its own direction, that of its first letter (left to right without one): outside
// text and an amount with its unit ("100 DA", "100 دج") stay whole, in their own order, inside a line of
// either direction.
QString isolated(const QString& text);

// `text` read in the interface's direction whatever letter it starts with: an Arabic line that begins with
// a Latin name (an operator) still runs right to left, from the side of its logo.
QString interface_line(const QString& text);

}  // namespace parlune::ui::kit
