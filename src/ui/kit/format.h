#pragma once
// Display forms of amounts and phone numbers. Pure; any thread.
#include <QString>
#include <QtGlobal>
#include <optional>

namespace parlune::ui::kit {

// Whole dinars with groups of three separated by U+202F, then " DA" (U+0020) when `unit`;
// "—" alone for none. -1500 -> "-1 500 DA".
QString fmt_da(std::optional<qint64> amount, bool unit = true);

// A ten-character number in groups 4-2-2-2 ("0661 23 45 67"); any other text unchanged; none or
// empty -> "". Characters are counted as code points and need not be digits.
QString fmt_number(const std::optional<QString>& number);

// `text` as a left-to-right island (isolated, so its place in the line stays): codes, numbers and amounts
// inside a line that may read right to left.
QString ltr(const QString& text);

}  // namespace parlune::ui::kit
