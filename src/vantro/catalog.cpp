/*
 * Turns typed phone numbers and modem network names into one of three operators, and a chosen
 * method into the USSD text to dial. The parts meet in build_code(): it asks the method's needs_
 * functions which arguments matter, passes the number through normalize_number(), and hands the
 * collected values to render() twice, once with the PIN and once with its mask. Bad input ends
 * there in a CodeError, while the number functions return an empty optional. The tables are
 * function-local constants, built on first call and only read afterwards.
 */
#include "vantro/catalog.h"

#include <QRegularExpression>

#include "base/text.h"
#include "vantro/patterns.h"

namespace parlune::vantro {

namespace {

// The digits of `raw` (any script) as they stand, every other character dropped.
QString digit_text(QStringView raw) {
    QString out;
    out.reserve(raw.size());
    // Walks code points, not QChars: a digit outside the Basic Multilingual Plane takes two UTF-16
    // units, and neither half is a digit by itself.
    for (char32_t c : raw.toUcs4()) {
        if (base::digit_value(c) >= 0)
            out += QString::fromUcs4(&c, 1);
    }
    return out;
}

bool is_national(const QString& digits) {
    // Anchored at both ends, so a longer run of digits that merely contains a national number is
    // refused.
    static const QRegularExpression national =
        detail::compile(QRegularExpression::anchoredPattern(QStringLiteral("0[567]\\d{8}")));
    return national.match(digits).hasMatch();
}

}  // namespace

const QList<std::pair<QString, QString>>& kPrefixes() {
    static const QList<std::pair<QString, QString>> table{
        {QStringLiteral("05"), OOREDOO},
        {QStringLiteral("06"), MOBILIS},
        {QStringLiteral("07"), DJEZZY},
    };
    return table;
}

const QList<std::pair<QString, QStringList>>& kNetworkAliases() {
    static const QList<std::pair<QString, QStringList>> table{
        {DJEZZY, {QStringLiteral("djezzy"), QStringLiteral("djezzi"), QStringLiteral("orascom")}},
        {MOBILIS, {QStringLiteral("mobilis"), QStringLiteral("at mobilis")}},
        {OOREDOO, {QStringLiteral("ooredoo"), QStringLiteral("nedjma"), QStringLiteral("wataniya")}},
    };
    return table;
}

std::optional<QString> normalize_number(QStringView raw) {
    QString digits = digit_text(raw);
    const qsizetype length = base::cp_len(digits);
    // Length and prefix are tested together, so only a complete international number is rewritten:
    // "+213 550 12 34 56" leaves 213550123456, 12 digits, and becomes 0550123456. With the inner
    // zero kept, 2130550123456 has 13 digits, stays as it is and fails the test below.
    if (length == 14 && digits.startsWith(u"00213"))
        digits = u'0' + digits.mid(5);
    else if (length == 12 && digits.startsWith(u"213"))
        digits = u'0' + digits.mid(3);
    if (is_national(digits))
        return digits;
    return std::nullopt;
}

std::optional<QString> partial_operator(QStringView raw) {
    QString digits = digit_text(raw);
    // Rewrites as soon as the prefix is there, as the number may still be incomplete: "2135"
    // becomes "05" and gives Ooredoo, while "213" alone becomes "0" and gives none yet.
    if (digits.startsWith(u"213"))
        digits = u'0' + digits.mid(3);
    // left(2) returns the whole text when it is shorter, and a single digit equals no prefix in
    // the table.
    const QString start = digits.left(2);
    for (const auto& [prefix, name] : kPrefixes()) {
        if (start == prefix)
            return name;
    }
    return std::nullopt;
}

bool modem_matches_operator(QStringView network_name, const QString& operator_name) {
    const QString name = network_name.toString().toLower();
    // The operator's own name is only the fallback: for an operator in the table the listed words
    // replace it. Those words are compared as they stand with the lowered network name, so a new
    // one must be written in lower case.
    QStringList aliases{operator_name.toLower()};
    for (const auto& [op, words] : kNetworkAliases()) {
        if (op == operator_name) {
            aliases = words;
            break;
        }
    }
    for (const QString& alias : aliases) {
        if (name.contains(alias))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------

bool RechargeMethod::needs_number() const {
    return template_text.contains(u"{num}");
}
bool RechargeMethod::needs_pin() const {
    return template_text.contains(u"{pin}");
}
// False for a method with offers even though its template holds "{amount}", because the price then
// comes with the offer. build_code() therefore tests the offers as well.
bool RechargeMethod::needs_amount() const {
    return template_text.contains(u"{amount}") && offers.isEmpty();
}
// In CATALOG() these two kinds are exactly the ones whose templates carry "{amount}".
bool RechargeMethod::spends_money() const {
    return kind == TRANSFER || kind == OFFER_DIRECT;
}

const QList<std::pair<QString, QList<RechargeMethod>>>& CATALOG() {
    static const QList<std::pair<QString, QList<RechargeMethod>>> catalog = [] {
        const QString arseli = QStringLiteral("arseli");
        const QString sama = QStringLiteral("sama");
        const QString note_arseli = QStringLiteral("vantro.note.arseli");
        const QString note_sama = QStringLiteral("vantro.note.sama");
        auto m = [](const char16_t* key, const QString& kind, const char16_t* templ,
                    const QString& note = QString(), std::optional<QString> card = std::nullopt,
                    QList<OfferChoice> offers = {}) {
            // The fields are filled by position, so this order must follow the declaration of
            // RechargeMethod. fromUtf16() without a length reads up to the terminating null, which
            // the literals passed here have.
            return RechargeMethod{QString::fromUtf16(key),   kind,
                                  QString::fromUtf16(templ), note,
                                  std::move(card),           std::move(offers)};
        };
        // Only the price reaches the code, not the label: "Pixx 50" and "Sama 50" build the same
        // text for the same number and PIN.
        const QList<OfferChoice> arseli_offers{
            {QStringLiteral("Pixx 50"), 50},
            {QStringLiteral("Pixx 100"), 100},
            {QStringLiteral("Sama 50"), 50},
            {QStringLiteral("Sama 100"), 100},
            {QStringLiteral("R\u00e9volution 100"), 100},
            {QStringLiteral("R\u00e9volution 300"), 300},
            {QStringLiteral("R\u00e9volution 500"), 500},
        };
        // A placeholder used here must be lower-case ASCII letters in braces and get a value in
        // build_code(); otherwise render() leaves it, braces included, in the dialled text.
        return QList<std::pair<QString, QList<RechargeMethod>>>{
            {DJEZZY,
             {
                 m(u"normal", TRANSFER, u"*760*{num}*{amount}*{pin}#"),
                 m(u"invoice", TRANSFER, u"*761*{num}*{amount}*{pin}#"),
                 m(u"offers", OFFER_MENU, u"*760*{num}*{pin}#"),
                 m(u"balance", BALANCE, u"*766#"),
             }},
            {MOBILIS,
             {
                 m(u"normal", TRANSFER, u"*630*{num}*{dist}*{amount}*{pin}#", note_arseli, arseli),
                 m(u"invoice", TRANSFER, u"*633*{num}*{dist}*{amount}*{pin}#", note_arseli, arseli),
                 m(u"international", TRANSFER, u"*633*1*{num}*{dist}*{amount}*{pin}#", note_arseli, arseli),
                 m(u"offers_arseli", OFFER_DIRECT, u"*696*1*{num}*{dist}*{amount}*{pin}#", note_arseli,
                   arseli, arseli_offers),
                 m(u"offers_1", OFFER_MENU, u"*665*1*{num}*{pin}#", note_sama, sama),
                 m(u"offers_2", OFFER_MENU, u"*665*2*{num}*{pin}#", note_sama, sama),
                 m(u"balance", BALANCE, u"*222#", QStringLiteral("vantro.note.balance_sama"), sama),
                 m(u"balance_arseli", BALANCE, u"*632*01*{pin}#",
                   QStringLiteral("vantro.note.balance_arseli"), arseli),
             }},
            {OOREDOO,
             {
                 m(u"normal", TRANSFER, u"*580*{num}*{amount}*{pin}#"),
                 m(u"invoice", TRANSFER, u"*580*{num}*{amount}*{pin}#"),
                 m(u"offers", OFFER_MENU, u"*585*{num}#"),
                 m(u"balance", BALANCE, u"*200*{pin}#"),
             }},
        };
    }();
    return catalog;
}

// Returns a copy of the list, so a caller can keep or change it without touching the catalogue.
QList<RechargeMethod> methods_for(QStringView operator_name) {
    for (const auto& [name, methods] : CATALOG()) {
        if (name == operator_name)
            return methods;
    }
    return {};
}

namespace {

// Fills every "{name}" in one pass; a name without value is left as written.
QString render(const QString& templ, const QList<std::pair<QString, QString>>& values) {
    static const QRegularExpression placeholder = detail::compile(QStringLiteral("\\{([a-z]+)\\}"));
    QString out;
    qsizetype last = 0;
    auto it = placeholder.globalMatch(templ);
    while (it.hasNext()) {
        const auto match = it.next();
        // Copies the literal text between the previous placeholder and this one. In
        // "*760*{num}*{pin}#" the first match spans 5 to 10, so "*760*" is copied and the next
        // piece starts at 10. Inserted values are not scanned again, so braces inside a value stay
        // text.
        out += QStringView(templ).mid(last, match.capturedStart() - last);
        const QString name = match.captured(1);
        QString value = match.captured(0);
        for (const auto& [key, text] : values) {
            if (key == name) {
                value = text;
                break;
            }
        }
        out += value;
        last = match.capturedEnd();
    }
    // The tail after the last placeholder, or the whole template when it has none, as with
    // "*766#".
    out += QStringView(templ).mid(last);
    return out;
}

}  // namespace

BuiltCode build_code(const RechargeMethod& method, QStringView number, std::optional<qint64> amount,
                     QStringView pin) {
    // Supplied for every method without a check; templates that lack "{dist}" simply do not use
    // it.
    QList<std::pair<QString, QString>> values{{QStringLiteral("dist"), MOBILIS_DISTRIBUTOR}};
    if (method.needs_number()) {
        const auto national = normalize_number(number);
        if (!national)
            throw CodeError(QStringLiteral("vantro.err.number"));
        // The network reads ASCII digits only; the display form shows the same digits.
        values.append({QStringLiteral("num"), base::ascii_digits(*national)});
    }
    // The second test brings in methods with offers, for which needs_amount() is false; without it
    // their "{amount}" would stay unfilled.
    if (method.needs_amount() || !method.offers.isEmpty()) {
        if (!amount || *amount <= 0 || *amount > MAX_AMOUNT_DA)
            throw CodeError(QStringLiteral("vantro.err.amount"));
        values.append({QStringLiteral("amount"), QString::number(*amount)});
    }
    // Stays empty when the template has no "{pin}"; the pair added below is then not looked up.
    QString clear_pin;
    if (method.needs_pin()) {
        static const QRegularExpression valid_pin =
            detail::compile(QRegularExpression::anchoredPattern(QStringLiteral("\\d{3,8}")));
        const QString typed = pin.trimmed().toString();
        // The PIN is only trimmed, not filtered like the number: " 1234 " passes, "12 34" is
        // refused.
        if (!valid_pin.match(typed).hasMatch())
            throw CodeError(QStringLiteral("vantro.err.pin"));
        clear_pin = base::ascii_digits(typed);
    }
    // The two lists differ in the PIN alone, so both forms agree everywhere else. The mask is four
    // dots for a PIN of 3 to 8 digits, so it does not show the length either.
    auto with_pin = values;
    with_pin.append({QStringLiteral("pin"), clear_pin});
    auto masked = values;
    masked.append({QStringLiteral("pin"), PIN_MASK});
    return BuiltCode{render(method.template_text, with_pin), render(method.template_text, masked)};
}

}  // namespace parlune::vantro
