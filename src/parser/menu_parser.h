#pragma once
// Analysis of one operator reply into a menu of numbered choices, an input prompt or a final text.
// Pure functions over patterns compiled once; callable from any thread.
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <optional>

namespace parlune::parser {

// One numbered item of a reply, with the offer details read from its text.
struct Choice {
    QString key;    // ASCII digits (Arabic-Indic translated), "#" or "*"
    QString label;  // white space collapsed, trimmed
    bool is_nav = false;
    QString group;
    std::optional<qint64> price_da;  // whole dinars; 0 is a price
    QString validity;                // "30 jours", "٣٠ يوم": as written
    QString data;                    // "1,5 Go": as written
    QString title;                   // label without price, data and validity

    bool has_info() const { return price_da.has_value() || !validity.isEmpty() || !data.isEmpty(); }
    bool operator==(const Choice&) const = default;
};

// What the spend rating reads of a whole reply (see safety.h), once per reply.
struct SpendWording {
    bool spend = false;          // spend words of a menu screen
    bool question = false;       // a confirmation question
    bool amount = false;         // an amount in dinars
    bool spend_input = false;    // asks for an amount, a top-up, a transfer, a voucher or a beneficiary
    bool debit = false;          // speaks of a debit
    bool price = false;          // an input prompt's price in dinars, as a choice carries one
    bool purchase = false;       // an input prompt's purchase or payment words
    bool priced_choice = false;  // at least one of the choices has a price
};

// The wording of one reply, read on its first rating and then kept for every copy of its screen.
struct WordingOnce {
    std::once_flag read;
    SpendWording wording;
};

struct ParsedScreen {
    QString raw;
    QString kind;  // "empty", "menu", "input" or "final"
    QString header;
    QList<Choice> choices;
    QString footer;
    // Read from the reply as received, kept when the texts above are masked afterwards (masked_screen
    // sets it; a copy whose texts change must too).
    std::optional<SpendWording> wording;
    // Without `wording`: where the first rating keeps what it read of this reply, so that rating each
    // choice of a long menu never reads the reply again (parse_ussd makes it; copies share it; any
    // thread). None (a screen built by hand): read at every rating.
    std::shared_ptr<WordingOnce> wording_once = nullptr;

    bool is_interactive() const { return kind == QLatin1String("menu") || kind == QLatin1String("input"); }
};

// Any text (a null text counts as empty); never fails.
ParsedScreen parse_ussd(const QString& text);

// The text asks for a PIN or a secret code.
bool is_secret_prompt(const QString& text);

// The text holds a price in dinars, as a choice's label carries one ("500 DA"; "6000 Ar" is none).
bool has_price(const QString& text);

// Offer details of a choice.
Choice _make_choice(const QString& key, const QString& label, const QString& group = QString());
void _extract_info(Choice& choice);
QString _strip_info(const Choice& choice);

// Line analysis of one reply, with the loose flag of each choice.
struct LineAnalysis {
    QStringList header;
    QList<Choice> choices;
    QStringList footer;
    QList<bool> loose;
};
LineAnalysis _parse_lines(const QStringList& lines);
bool _loose_list_is_coherent(const QList<Choice>& choices, const QList<bool>& loose);
bool _looks_like_continuation(const QString& line);

}  // namespace parlune::parser

// Choices are moved in memory as they are, so a long menu grows its list without copying each one.
Q_DECLARE_TYPEINFO(parlune::parser::Choice, Q_RELOCATABLE_TYPE);
