#pragma once
// How each operator answers: success and refusal phrases, the confirmation SMS, how a SIM learns its
// own number, the balance consultations, and the reading of amounts, numbers and PIN problems out of
// reply texts. Constant tables and pure functions: safe from any thread, no lock.
//
// Patterns are stored as texts. Their users search them anywhere in a text; `\d`, `\w`, `\s` are the
// Unicode classes. Profile patterns, OFFER_DELIVERED and FAILURE_SMS are searched ignoring case with
// `.` matching line breaks.
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QtGlobal>
#include <optional>

#include "vantro/catalog.h"

namespace parlune::vantro {

// ---------------------------------------------------------------------------------------------
// Operator profiles
// ---------------------------------------------------------------------------------------------

// Mobilis card types; only a Mobilis SIM has one.
inline const QString SAMA = QStringLiteral("sama");
inline const QString ARSELI = QStringLiteral("arseli");

// Extra debit (DA) of a top-up sent from a Mobilis Sama card.
inline constexpr qint64 MOBILIS_SAMA_FEE_DA = 10;

// One operator's reply rules.
struct OperatorProfile {
    QString name;              // the operator name, its key in PROFILES
    QString success;           // replies meaning a top-up went through
    QString failure;           // replies meaning a top-up was refused or failed
    bool async_sms = false;    // a success screen is only an acknowledgement; the result comes by SMS
    QString confirmation_sms;  // pattern of the confirmation SMS; empty: look for `success` in SMS
    QString number_ussd;       // USSD code whose reply tells the SIM's own number; empty for none
    QString number_sms_to;     // short number to send an SMS to, to learn the own number; empty for none
    QString number_sms_text;   // body of that SMS

    bool operator==(const OperatorProfile&) const = default;
};

// Djezzy, Mobilis, Ooredoo, in this order (the order in which canonical_operator tests them).
const QList<OperatorProfile>& PROFILES();

// The profile of exactly this operator name (case-sensitive), or nullptr.
const OperatorProfile* find_profile(QStringView operator_name);

// One pattern matching any of the phrases literally, each space standing for a run of white space:
// ( ) [ ] { } ? * + - | ^ $ \ . & ~ # and space, tab, LF, CR, VT, FF are escaped, each escaped space
// becomes `\s+`, each phrase is wrapped in `(?:` `)`, and they are joined with `|` in order.
QString _phrases(const QStringList& phrases);

// A USSD screen saying that an offer was transferred or activated with success.
inline const QString OFFER_DELIVERED =
    QStringLiteral("(?:transf[e\u00e9]r[e\u00e9]|activ[e\u00e9])\\w*\\s+avec\\s+succ[e\u00e8]s");
// An SMS saying that the transaction failed (names neither number nor amount).
inline const QString FAILURE_SMS = QStringLiteral("transaction\\s+[\u00e9e]chou[\u00e9e]e");

// The operator of a modem's network name: the first of Djezzy, Mobilis, Ooredoo whose alias occurs
// in the lower-cased name; none for an empty or unknown name.
std::optional<QString> canonical_operator(QStringView network_name);

// "arseli" for a Mobilis national number beginning "0660", "sama" for any other Mobilis number,
// none for another operator (case-sensitive) or an empty number. The number is not normalised.
std::optional<QString> card_type_for_number(QStringView operator_name, QStringView number);

// What a successful top-up of `amount` costs the sending SIM: the amount, plus MOBILIS_SAMA_FEE_DA
// for a Mobilis "sama" card.
qint64 sim_debit(QStringView operator_name, const std::optional<QString>& card_type, qint64 amount);

// ---------------------------------------------------------------------------------------------
// Balance consultations and values read from replies
// ---------------------------------------------------------------------------------------------

// One free balance consultation.
struct BalanceMethod {
    QString code;         // USSD code; may hold "{pin}"
    QString regex;        // pattern whose first capture group holds the balance
    bool by_sms = false;  // the balance comes by SMS, not in the USSD reply

    bool needs_pin() const;  // `code` contains "{pin}"
    // The code to send, every "{pin}" replaced by `pin` (not checked). Never log or store it.
    QString render(const QString& pin) const;
    // The code with every "{pin}" shown as PIN_MASK: the form for logs, history and screens.
    QString display() const;

    bool operator==(const BalanceMethod&) const = default;
};

// Patterns of PIN problems and of the SIM's own number.
inline const QString PIN_LOCKED = QStringLiteral("bloqu|tentatives?\\s+err?on");
inline const QString PIN_WRONG = QStringLiteral(
    "(?:code\\s+)?pin\\s+(?:est\\s+)?(?:incorrect|invalide|erron)|mot\\s+de\\s+passe\\s+incorrect");
// A number only counts when no digit stands right before or after it.
inline const QString NUMBER_REGEX = QStringLiteral(
    "(?:num[e\u00e9]ro\\s+(?:est\\s*(?:le)?\\s*:?\\s*)|MSISDN\\s*:?\\s*)(\\+?\\d{9,13})(?!\\d)");
inline const QString kAnyNumber = QStringLiteral("(?<!\\d)((?:(?:\\+|00)?213)?0?[567]\\d{8})(?!\\d)");

// Balance consultation by operator (one each), and the Mobilis Arseli one.
const QList<std::pair<QString, BalanceMethod>>& kBalance();
const BalanceMethod& kArseliBalance();

// PIN problem kinds given by pin_problem.
inline const QString PIN_PROBLEM_LOCKED = QStringLiteral("locked");
inline const QString PIN_PROBLEM_WRONG = QStringLiteral("wrong");

// The Arseli method for Mobilis with card "arseli", else the operator's method (exact name), else none.
std::optional<BalanceMethod> balance_method(QStringView operator_name,
                                            const std::optional<QString>& card_type);

// Whole dinars read by `pattern` (searched ignoring case, `.` matching line breaks; capture group 1,
// or the whole match without groups) out of `content`. With both "," and "." the rightmost kind is
// the decimal mark and the other is dropped; a lone kind is always the decimal mark. The fraction is
// dropped. None when nothing matches (an invalid pattern matches nothing), the text is no number, or
// the value is negative, not finite or beyond qint64.
std::optional<qint64> extract_amount(const QString& pattern, QStringView content);

// "locked" (tested first), "wrong", or none.
std::optional<QString> pin_problem(QStringView content);

// The SIM's own national number in a reply: the operator's wording first, then every number in the
// text in order, each standing with no digit right before or after it; nine digits starting 5, 6 or
// 7 get a leading "0". None when no candidate is valid.
std::optional<QString> number_from_text(QStringView content);

// True when `number` (national form) stands in `content` with no digit right before or after it, as
// itself, "213"+local part, "00213"+local part or the local part alone, with at most one space, point
// or hyphen between any two of its digits.
bool mentions_number(QStringView content, const QString& number);

// True when `amount` stands in `content` in plain digits with no digit right before or after it.
bool mentions_amount(QStringView content, qint64 amount);

}  // namespace parlune::vantro
