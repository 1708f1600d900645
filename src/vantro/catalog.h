#pragma once
// Customer numbers and the operator behind them, and the fixed catalogue of top-up and consultation
// codes with the code builder. Constant tables and pure functions: safe from any thread, no lock.
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QtGlobal>
#include <optional>
#include <stdexcept>
#include <utility>

namespace parlune::vantro {

// ---------------------------------------------------------------------------------------------
// Operators and numbers
// ---------------------------------------------------------------------------------------------

// Operator names, stored unchanged (case-sensitive) in the history and SIM records.
inline const QString DJEZZY = QStringLiteral("Djezzy");
inline const QString MOBILIS = QStringLiteral("Mobilis");
inline const QString OOREDOO = QStringLiteral("Ooredoo");

// First two digits of a national number -> operator: "05" Ooredoo, "06" Mobilis, "07" Djezzy.
const QList<std::pair<QString, QString>>& kPrefixes();

// Operator -> lower-case words that identify it in a modem's network name, in test order.
const QList<std::pair<QString, QStringList>>& kNetworkAliases();

// The national mobile number ("0" then 5, 6 or 7 then eight digits) of `raw`, or none.
// Every non-digit is dropped first; "00213"+9 digits (14 digits) and "213"+9 digits (12 digits)
// become "0"+9 digits; no other length is rewritten. Digits of any script count as digits, the
// literal "0", "5".."7", "213" and "00213" are ASCII. A null text counts as empty.
std::optional<QString> normalize_number(QStringView raw);

// The operator shown while a number is typed: from its first two digits after a leading "213"
// became "0". No length test and no "00213" rule. None for fewer than two digits or another prefix.
std::optional<QString> partial_operator(QStringView raw);

// True when the lower-cased network name contains one of the operator's aliases (substring test).
// An operator outside the three has its own lower-cased name as its only alias.
bool modem_matches_operator(QStringView network_name, const QString& operator_name);

// ---------------------------------------------------------------------------------------------
// Catalogue
// ---------------------------------------------------------------------------------------------

// Kinds of method, stored in the history.
inline const QString TRANSFER = QStringLiteral("transfer");
inline const QString OFFER_DIRECT = QStringLiteral("offer_direct");
inline const QString OFFER_MENU = QStringLiteral("offer_menu");
inline const QString BALANCE = QStringLiteral("balance");

// Largest amount (DA) that build_code accepts.
inline constexpr qint64 MAX_AMOUNT_DA = 1000000;
// Value of "{dist}" in the Mobilis templates.
inline const QString MOBILIS_DISTRIBUTOR = QStringLiteral("04");
// How the PIN appears in every copy that is shown, logged or stored.
inline const QString PIN_MASK = QStringLiteral("\u2022\u2022\u2022\u2022");

// One fixed offer of a direct-offer method.
struct OfferChoice {
    QString label;     // shown on its button and ticket
    qint64 amount_da;  // price, the amount that goes into the code

    bool operator==(const OfferChoice&) const = default;
};

// One predefined code of one operator. `template_text` holds the placeholders "{num}", "{amount}",
// "{pin}" and "{dist}".
struct RechargeMethod {
    QString key;                       // unique within its operator; stored as the top-up's method
    QString kind;                      // TRANSFER, OFFER_DIRECT, OFFER_MENU or BALANCE
    QString template_text;             // the USSD code with placeholders
    QString note_key;                  // message key of the note under the method; empty for none
    std::optional<QString> card_type;  // Mobilis card the sending SIM must have; none elsewhere
    QList<OfferChoice> offers;         // fixed offers; empty for all methods but one

    bool needs_number() const;  // the template contains "{num}"
    bool needs_pin() const;     // the template contains "{pin}"
    bool needs_amount() const;  // the template contains "{amount}" and there are no offers
    bool spends_money() const;  // kind is TRANSFER or OFFER_DIRECT

    bool operator==(const RechargeMethod&) const = default;
};

// A built code: `code` goes to the modem (PIN included); `display` shows the PIN as PIN_MASK and is
// the only form that may be shown, logged or stored.
struct BuiltCode {
    QString code;
    QString display;

    bool operator==(const BuiltCode&) const = default;
};

// A missing or invalid top-up parameter; carries only a message key ("vantro.err.number",
// "vantro.err.amount", "vantro.err.pin"; the top-up page also raises "vantro.err.method").
class CodeError : public std::invalid_argument {
public:
    explicit CodeError(const QString& key) : std::invalid_argument(key.toStdString()), key_(key) {}
    const QString& key() const { return key_; }

private:
    QString key_;
};

// Operator -> its methods, in button order (Djezzy, Mobilis, Ooredoo; 16 methods in all).
const QList<std::pair<QString, QList<RechargeMethod>>>& CATALOG();

// The operator's methods in catalogue order; empty for any other text (exact, case-sensitive).
QList<RechargeMethod> methods_for(QStringView operator_name);

// Builds the code of `method`. Checks, in this order and only what the method needs: the number
// (normalised; "vantro.err.number"), the amount (1..MAX_AMOUNT_DA, also for methods with offers;
// "vantro.err.amount"), the PIN (trimmed, 3 to 8 digits; "vantro.err.pin"). Arguments the method
// does not need are ignored. Digits of any script go into both forms as ASCII digits. Throws CodeError.
BuiltCode build_code(const RechargeMethod& method, QStringView number, std::optional<qint64> amount,
                     QStringView pin);

}  // namespace parlune::vantro
