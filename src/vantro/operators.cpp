/*
 * Describes how each operator replies and reads values out of those replies. The phrase lists pass
 * through _phrases() into the pattern texts of the profiles, which are handed out as text and not
 * searched here. canonical_operator() maps a network name to the exact name that find_profile()
 * and balance_method() compare with, and the regex of a BalanceMethod has the form
 * extract_amount() expects, with the balance in group 1. The remaining functions search a reply
 * for PIN trouble, a phone number or an amount. Nothing but constant tables and compiled patterns
 * is kept between calls.
 */
#include "vantro/operators.h"

#include <QRegularExpression>
#include <cmath>

#include "base/text.h"
#include "vantro/patterns.h"

namespace parlune::vantro {

// ---------------------------------------------------------------------------------------------
// Operator profiles
// ---------------------------------------------------------------------------------------------

QString _phrases(const QStringList& phrases) {
    // Includes white space, so that every space is escaped first and can then be found as
    // backslash plus space below.
    static const QString special = QStringLiteral("()[]{}?*+-|^$\\.&~# \t\n\r\v\f");
    QStringList parts;
    parts.reserve(phrases.size());
    for (const QString& phrase : phrases) {
        QString escaped;
        escaped.reserve(phrase.size() * 2);
        for (const QChar c : phrase) {
            if (special.contains(c))
                escaped += u'\\';
            escaped += c;
        }
        escaped.replace(QStringLiteral("\\ "), QStringLiteral("\\s+"));
        parts << QStringLiteral("(?:") + escaped + u')';
    }
    // The alternation has no outer group: put one around it before joining it to a longer pattern.
    // An empty list would give an empty pattern, which matches any text, so pass at least one
    // phrase.
    return parts.join(u'|');
}

namespace {

// The phrases are matched letter by letter apart from case and white space, so mending a spelling
// or an accent changes which replies are recognised. The values after the two lists are
// positional: no asynchronous SMS, no separate confirmation pattern, then the USSD code that asks
// for the SIM's own number, and no SMS query.
OperatorProfile djezzy_profile() {
    return OperatorProfile{
        DJEZZY,
        _phrases({
            QStringLiteral("avez recharger un montant de"),
            QStringLiteral("de la transaction est"),
            QStringLiteral("credit transmis"),
            QStringLiteral("GSM"),
            QStringLiteral("\u062a\u0645 \u0627\u0633\u062a\u0644\u0627\u0645 \u0637\u0644\u0628\u0643"),
            QStringLiteral("votre demande est prise en charge"),
            QStringLiteral("OK num"),
            QStringLiteral("a \u00e9t\u00e9 transf\u00e9r\u00e9 avec succ\u00e8s pour"),
            QStringLiteral("TRANSFERE DE VOTRE COMPTE VERS LE NUMERO"),
            QStringLiteral("Dinar realisee. Numero de l'operation"),
            QStringLiteral("A ETE EFFECTUER VERS LE NUMERO"),
            QStringLiteral("A ETE EFFECTUE VERS LE NUMERO"),
            QStringLiteral("est actuellement en cours de traitement"),
            QStringLiteral("le payement de facture de"),
            QStringLiteral("le paiement de facture de"),
            QStringLiteral("numero de l'operation"),
        }),
        _phrases({
            QStringLiteral("demmande de transfert echoue"),
            QStringLiteral("VOUS NE POUVEZ PAS RECHARGER LE COMPTE DE VOTRE CORRESPONDANT "
                           "INTERNET INSUFFISANT"),
            QStringLiteral("VOUS NE POUVEZ PAS RECHARGER LE COMPTE DE VOTRE CORRESPONDANT "
                           "MONTANT NON AUTORISE"),
            QStringLiteral("VOUS NE POUVEZ PAS RECHARGER LE COMPTE DE VOTRE CORRESPONDANT "
                           "CREDIT INSUFFISANT"),
            QStringLiteral("Service non autorise"),
            QStringLiteral("VOUS NE POUVEZ PAS EFFECTUER CETTE OPERATION"),
            QStringLiteral("You have insufficient credit for this transaction"),
        }),
        false,
        QString(),
        QStringLiteral("*99#"),
        QString(),
        QString(),
    };
}

// The success list includes two phrases, one French and one Arabic, that only promise an SMS,
// which is why async_sms is set. The confirmation pattern leaves both out, so an acknowledgement
// cannot pass for the final result. It is written as a regular expression and does not go through
// _phrases(), so its spaces have to be spelled "\s+" by hand.
OperatorProfile mobilis_profile() {
    return OperatorProfile{
        MOBILIS,
        _phrases({
            QStringLiteral("a \u00e9t\u00e9 transf\u00e9r\u00e9 avec succ\u00e8s"),
            QStringLiteral("credit transmis vers le"),
            QStringLiteral("Votre demande est prise en charge, un sms vous sera envoy\u00e9."),
            QStringLiteral("Vous avez recharger un montant de"),
            QStringLiteral("\u062a\u0645 \u0627\u0633\u062a\u0644\u0627\u0645 "
                           "\u0637\u0644\u0628\u0643\u060c \u0633\u064a\u062a\u0645 "
                           "\u0625\u0631\u0633\u0627\u0644 \u0631\u0633\u0627\u0644\u0629 "
                           "\u0646\u0635\u064a\u0629 \u0644\u0643"),
        }),
        _phrases({
            QStringLiteral("error"),
            QStringLiteral("UNKNOWN APPLICATION"),
            QStringLiteral("Transaction \u00e9chou\u00e9e"),
            QStringLiteral("Votre cr\u00e9dit est insuffisant"),
            QStringLiteral("veuillez recharger votre compte"),
            QStringLiteral("Votre code PIN est incorrect"),
            QStringLiteral("La balance du compte DefaultAccount"),
        }),
        true,
        QStringLiteral("(?:vous\\s+avez\\s+recharger\\s+un\\s+montant\\s+de"
                       "|a\\s+\u00e9t\u00e9\\s+transf\u00e9r\u00e9\\s+avec\\s+succ\u00e8s"
                       "|credit\\s+transmis\\s+vers\\s+le"
                       "|\u062a\u0645\\s+\u0634\u062d\u0646)"),
        QStringLiteral("*101#"),
        QString(),
        QString(),
    };
}

// Has no USSD code for the SIM's own number; the last two fields work as a pair instead, the text
// "num" sent to 333.
OperatorProfile ooredoo_profile() {
    return OperatorProfile{
        OOREDOO,
        _phrases({
            QStringLiteral("realisee avec succes"),
            QStringLiteral("OK num"),
            QStringLiteral("Recharge de l'abonn\u00e9"),
        }),
        _phrases({
            QStringLiteral("Vous n'avez pas suffisamment de cr\u00e9dit"),
            QStringLiteral("Le MSISDN donn\u00e9 n'est pas conforme"),
        }),
        false,
        QString(),
        QString(),
        QStringLiteral("333"),
        QStringLiteral("num"),
    };
}

}  // namespace

// The list lives until the program ends and is never changed, which keeps the pointers from
// find_profile() valid.
const QList<OperatorProfile>& PROFILES() {
    static const QList<OperatorProfile> profiles{djezzy_profile(), mobilis_profile(), ooredoo_profile()};
    return profiles;
}

// The pointer refers into the PROFILES() table, so the caller must not delete it and must test it
// for null.
const OperatorProfile* find_profile(QStringView operator_name) {
    for (const OperatorProfile& profile : PROFILES()) {
        if (profile.name == operator_name)
            return &profile;
    }
    return nullptr;
}

// The profile name also selects the words in kNetworkAliases(), so both tables must spell it
// alike; otherwise only the lowered name itself would be tried. "AT Mobilis" contains "mobilis"
// and gives "Mobilis".
std::optional<QString> canonical_operator(QStringView network_name) {
    for (const OperatorProfile& profile : PROFILES()) {
        if (modem_matches_operator(network_name, profile.name))
            return profile.name;
    }
    return std::nullopt;
}

std::optional<QString> card_type_for_number(QStringView operator_name, QStringView number) {
    if (operator_name != MOBILIS || number.isEmpty())
        return std::nullopt;
    // Looks at the text as given: "0660123456" gives arseli, but "213660123456" gives sama, so the
    // number should go through normalize_number() first.
    return number.startsWith(u"0660") ? ARSELI : SAMA;
}

qint64 sim_debit(QStringView operator_name, const std::optional<QString>& card_type, qint64 amount) {
    // The optional is tested before it is read, so an unknown card type adds no fee. An amount of
    // 100 costs 110 from a Sama card and 100 otherwise.
    const bool sama_fee = operator_name == MOBILIS && card_type && *card_type == SAMA;
    return amount + (sama_fee ? MOBILIS_SAMA_FEE_DA : 0);
}

// ---------------------------------------------------------------------------------------------
// Balance consultations
// ---------------------------------------------------------------------------------------------

bool BalanceMethod::needs_pin() const {
    return code.contains(u"{pin}");
}

QString BalanceMethod::render(const QString& pin) const {
    // replace() edits in place, so it works on a copy and the stored code keeps its placeholder.
    QString out = code;
    return out.replace(QStringLiteral("{pin}"), pin);
}

// Goes through render() like the real code, so the two texts differ only where the PIN stands.
QString BalanceMethod::display() const {
    return render(PIN_MASK);
}

// The codes also stand as BALANCE entries in CATALOG(); changing one table does not change the
// other. Group 1 must stay the balance, hence the non-capturing groups in the Ooredoo pattern.
// That pattern allows up to 60 non-digits between the word and the amount: "Votre credit est de
// 1.250,50 DA" captures "1.250,50".
const QList<std::pair<QString, BalanceMethod>>& kBalance() {
    static const QList<std::pair<QString, BalanceMethod>> table{
        {DJEZZY,
         {QStringLiteral("*766#"), QStringLiteral("VOTRE\\s+SOLDE\\s+EST\\s+([\\d.,]+)\\s*DA"), false}},
        {MOBILIS, {QStringLiteral("*222#"), QStringLiteral("Solde\\s+([\\d.,]+)\\s*DA"), false}},
        {OOREDOO,
         {QStringLiteral("*200*{pin}#"),
          QStringLiteral("(?:cr[e\u00e9]dit|solde)[^\\d]{0,60}?(\\d[\\d.,]*)\\s*(?:DA|Dinars?)"), false}},
    };
    return table;
}

// Kept apart because kBalance() holds one entry per operator and its Mobilis row is the one for
// other cards.
const BalanceMethod& kArseliBalance() {
    static const BalanceMethod method{QStringLiteral("*632*01*{pin}#"),
                                      QStringLiteral("GTS\\s+est\\s*:?\\s*([\\d.,]+)\\s*DZD"), true};
    return method;
}

std::optional<BalanceMethod> balance_method(QStringView operator_name,
                                            const std::optional<QString>& card_type) {
    // Must come before the table search, which would find the general Mobilis row for an Arseli
    // card too. Mobilis with no known card type falls through to that row.
    if (operator_name == MOBILIS && card_type && *card_type == ARSELI)
        return kArseliBalance();
    for (const auto& [name, method] : kBalance()) {
        if (name == operator_name)
            return method;
    }
    return std::nullopt;
}

namespace {

// Reads "[sign] digits [. digits] [exponent]" with digits of any script, at least one digit in the
// mantissa and in the exponent; none for anything else.
std::optional<double> read_decimal(QStringView text) {
    const QList<uint> cps = text.toUcs4();
    QByteArray ascii;
    qsizetype i = 0;
    const qsizetype n = cps.size();
    auto sign = [&] {
        if (i < n && (cps[i] == '+' || cps[i] == '-'))
            ascii += char(cps[i++]);
    };
    auto digits = [&] {
        qsizetype count = 0;
        while (i < n) {
            const int d = base::digit_value(cps[i]);
            if (d < 0)
                break;
            ascii += char('0' + d);
            ++i;
            ++count;
        }
        return count;
    };
    sign();
    qsizetype mantissa = digits();
    if (i < n && cps[i] == '.') {
        ascii += '.';
        ++i;
        mantissa += digits();
    }
    // Counts digits on both sides of the point, so "5." and ".5" pass while "." and an empty text
    // do not.
    if (mantissa == 0)
        return std::nullopt;
    if (i < n && (cps[i] == 'e' || cps[i] == 'E')) {
        ascii += 'e';
        ++i;
        sign();
        if (digits() == 0)
            return std::nullopt;
    }
    // Anything left over refuses the whole text, so "12a" or "1.250.000" gives none and not a
    // partial number.
    if (i != n)
        return std::nullopt;
    // The text is well formed here, so a refusal only means out of range: Qt then still gives
    // infinity (too large) or 0 (too small), as a real reader would.
    bool ok = false;
    return QString::fromLatin1(ascii).toDouble(&ok);
}

}  // namespace

std::optional<qint64> extract_amount(const QString& pattern, QStringView content) {
    const QRegularExpression& re = detail::cached(pattern, detail::kFolded);
    const auto match = re.match(content);
    if (!match.hasMatch())
        return std::nullopt;
    // A group that took no part in the match gives an empty text, which read_decimal() refuses
    // further down.
    QString text = re.captureCount() >= 1 ? match.captured(1) : match.captured(0);
    text = text.trimmed();
    // Spaces and no-break spaces may group thousands: "1 250,50" becomes "1250,50".
    text.remove(QChar(0x00A0));
    text.remove(u' ');
    const qsizetype last_comma = text.lastIndexOf(u',');
    const qsizetype last_point = text.lastIndexOf(u'.');
    if (last_comma >= 0 && last_point >= 0) {
        // The later mark is the decimal one: "1.250,50" and "1,250.50" both become "1250.50".
        if (last_comma > last_point) {
            text.remove(u'.');
            text.replace(u',', u'.');
        } else {
            text.remove(u',');
        }
    } else if (last_comma >= 0) {
        // A lone comma is read as the decimal mark even before three digits: "1,250" becomes 1.25
        // and yields 1. With several commas the text gets several points and is refused.
        text.replace(u',', u'.');
    }
    const auto value = read_decimal(text);
    // Tested before the fraction is cut, so -0.5 is refused and does not turn into 0.
    if (!value || !std::isfinite(*value) || *value < 0)
        return std::nullopt;
    const double whole = std::trunc(*value);
    // 2^63 is the first value that does not fit.
    if (whole >= 9223372036854775808.0)
        return std::nullopt;
    // The value now lies from 0 to below 2^63. The checks have to come first, since converting a
    // double that does not fit is undefined behaviour.
    return static_cast<qint64>(whole);
}

std::optional<QString> pin_problem(QStringView content) {
    static const QRegularExpression locked =
        detail::compile(PIN_LOCKED, QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression wrong =
        detail::compile(PIN_WRONG, QRegularExpression::CaseInsensitiveOption);
    // Locked goes first because one reply can match both: "Code PIN incorrect, SIM bloquée" has to
    // be reported as locked.
    if (locked.match(content).hasMatch())
        return PIN_PROBLEM_LOCKED;
    if (wrong.match(content).hasMatch())
        return PIN_PROBLEM_WRONG;
    return std::nullopt;
}

std::optional<QString> number_from_text(QStringView content) {
    static const QRegularExpression worded = detail::compile(NUMBER_REGEX, detail::kFolded);
    static const QRegularExpression any_number = detail::compile(kAnyNumber);
    QStringList candidates;
    const auto match = worded.match(content);
    // Goes to the front of the list, so a number introduced by the operator's wording wins over
    // one that merely stands earlier in the text. The general search may add it again, which
    // changes nothing.
    if (match.hasMatch())
        candidates << match.captured(1);
    auto it = any_number.globalMatch(content);
    while (it.hasNext())
        candidates << it.next().captured(1);
    for (const QString& candidate : std::as_const(candidates)) {
        QString digits;
        // Drops the "+" that the patterns let through, so that the count below sees digits only.
        for (char32_t c : candidate.toUcs4()) {
            if (base::digit_value(c) >= 0)
                digits += QString::fromUcs4(&c, 1);
        }
        // normalize_number() does not complete nine digits itself: "550123456" needs its zero here
        // to become 0550123456.
        if (base::cp_len(digits) == 9 &&
            (digits.startsWith(u'5') || digits.startsWith(u'6') || digits.startsWith(u'7')))
            digits.prepend(u'0');
        // An invalid candidate is skipped and the next one tried; the first valid number ends the
        // search.
        if (auto national = normalize_number(digits))
            return national;
    }
    return std::nullopt;
}

bool mentions_number(QStringView content, const QString& number) {
    const QString local = number.startsWith(u'0') ? number.mid(1) : number;
    // Each form needs its own search because of the digit guards: inside "213550123456" the local
    // part 550123456 follows a 3 and would not count. `number` must not be empty, as its pattern
    // would then be the two guards alone and match almost any text.
    const QStringList forms{number, QStringLiteral("213") + local, QStringLiteral("00213") + local, local};
    for (const QString& form : forms) {
        QStringList chars;
        for (char32_t c : form.toUcs4())
            chars << QRegularExpression::escape(QString::fromUcs4(&c, 1));
        // The optional separator stands between any two digits, so "0550 12-34.56" is found, but
        // two spaces in a row break the match.
        const QString pattern =
            QStringLiteral("(?<!\\d)") + chars.join(QStringLiteral("[ .\\-]?")) + QStringLiteral("(?!\\d)");
        if (detail::cached(pattern, {}).match(content).hasMatch())
            return true;
    }
    return false;
}

bool mentions_amount(QStringView content, qint64 amount) {
    // The guards keep 500 from being found in "1500 DA", while "500,00 DA" counts. Grouped digits
    // are not joined, so 1500 is not found in "1 500 DA".
    const QString pattern = QStringLiteral("(?<!\\d)") + QString::number(amount) + QStringLiteral("(?!\\d)");
    return detail::cached(pattern, {}).match(content).hasMatch();
}

}  // namespace parlune::vantro
