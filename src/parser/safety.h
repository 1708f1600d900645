#pragma once
// Spend-risk rating of the user's next answer: tells the screen when to ask for a confirmation.
// It only rates; it never sends, blocks or changes anything.
#include "parser/menu_parser.h"

#include <QString>
#include <functional>

namespace parlune::parser {

inline const QString HIGH = QStringLiteral("high");

struct Risk {
    QString level;   // "none" or HIGH
    QString reason;  // "", "confirm_screen", "priced_offer" or "spend_input"

    bool needs_confirmation() const { return level == HIGH; }
    bool operator==(const Risk&) const = default;
};

inline const Risk NO_RISK{QStringLiteral("none"), QString()};

// Picking `choice` (a choice of `screen`) by a click.
Risk assess_choice(const ParsedScreen& screen, const Choice& choice);

// Sending typed `text` as the answer to `screen`, whatever its kind; a null screen means no screen. A key
// of a spend-worded menu is rated as its choice; any other answer by the screen's text, as a menu's screen
// is rated (spend words with a question, an amount or a price).
Risk assess_text(const ParsedScreen* screen, const QString& text);

// What the rating reads of the whole screen: its wording, read from its texts, and whether a choice has
// a price. The first rating of a parsed screen keeps it (ParsedScreen::wording_once), so it is read once
// per reply however many choices are rated.
SpendWording spend_wording(const ParsedScreen& screen);

// The screen as it may be shown, stored or logged: every text passed through `mask`, while keys,
// prices, kind and the spend rating stay those of the reply as received.
ParsedScreen masked_screen(const ParsedScreen& screen, const std::function<QString(const QString&)>& mask);

// spend_wording with every word pattern run over the whole text, for the tests.
SpendWording _spend_wording_by_patterns(const ParsedScreen& screen);

// A spend-worded screen that asks no confirmation question and shows no amount or price.
bool _is_plain_navigation(const ParsedScreen& screen, const Choice& choice);

}  // namespace parlune::parser
