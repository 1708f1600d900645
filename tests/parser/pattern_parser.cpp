/*
 * Turns the text of a USSD reply into a ParsedScreen of kind "empty", "menu", "input" or "final".
 * Lines are first read as one choice each; if that gives nothing coherent, choices inside a line
 * or a sentence are tried, and a text without choices becomes a prompt or a plain message by its
 * wording. Choices from either route go through make_choice, which reads price, validity, data and
 * title from the label. The patterns are function-local statics, compiled on first use and then
 * shared.
 */
#include "pattern_parser.h"

#include "base/text.h"

#include <QRegularExpression>

namespace parlune::parser::patterns {

namespace {

using RX = QRegularExpression;

RX make_rx(const QString& pattern, bool ci = false) {
    // With Unicode properties, \d, \w, \s and \b cover other scripts too, so prices in
    // Arabic-Indic digits match and \b works after an Arabic word.
    RX::PatternOptions opts = RX::UseUnicodePropertiesOption;
    if (ci)
        opts |= RX::CaseInsensitiveOption;
    RX rx(pattern, opts);
    Q_ASSERT_X(rx.isValid(), "pattern_parser", qPrintable(rx.errorString()));
    return rx;
}

// Narrower than \d on purpose: translate_arabic_digits converts just these Arabic-Indic digits, so
// a key in another script would never become ASCII.
#define PARLUNE_DIGITS "[0-9\\x{0660}-\\x{0669}]"

// The separator needs a blank or a non-digit after it: "1) 5 Go" is choice 1, while "1.5 Go" is no
// choice.
const RX& STRICT() {
    static const RX rx = make_rx(QStringLiteral("^\\s*[(\\[]?\\s*(?P<key>" PARLUNE_DIGITS
                                                "{1,3}|[#*])\\s*[)\\].:\\-\\x{2013}\\x{2014}]+"
                                                "(?:\\s+|(?=\\D))(?P<label>\\S.*?)\\s*$"));
    return rx;
}

// No separator is needed here, so the label must start with a letter. "2 Go offerts" still reads
// as choice 2, which is why coherent() judges loose matches afterwards.
const RX& LOOSE() {
    static const RX rx = make_rx(
        QStringLiteral("^\\s*(?P<key>" PARLUNE_DIGITS "{1,3}|[#*])\\s+(?P<label>[^\\W\\d_].*?)\\s*$"));
    return rx;
}

// The lazy label stops before the next key with its separator: "Choix 1:Oui 2:Non" gives 1/Oui and
// 2/Non. A label cannot start with a digit, so "10:30" is no choice.
const RX& INLINE() {
    static const RX rx =
        make_rx(QStringLiteral("(?P<key>" PARLUNE_DIGITS "{1,2})\\s*[:.)\\-]\\s*(?P<label>[^\\d\\n][^\\n]*?)"
                               "(?=\\s+" PARLUNE_DIGITS "{1,2}\\s*[:.)\\-]|\\s*$)"));
    return rx;
}

const RX& POUR() {
    static const RX rx =
        make_rx(QStringLiteral("(?<![\\w.])" PARLUNE_DIGITS "{1,2}\\s+(?:pour|pr)\\s+[^,;.\\n]+"), true);
    return rx;
}

const RX& POUR_ITEM() {
    static const RX rx = make_rx(
        QStringLiteral("(?P<key>" PARLUNE_DIGITS "{1,2})\\s+(?:pour|pr)\\s+(?P<label>[^,;.\\n]+)"), true);
    return rx;
}

#undef PARLUNE_DIGITS

// The closing \b keeps longer words out: "Retour" is navigation, "Retourner" is not.
const RX& NAV() {
    static const RX rx = make_rx(
        QStringLiteral(
            "^(retour|back|pr[ée]c[ée]dent|suivant|next|accueil|home|menu(\\s+principal)?|quitter|exit|"
            "sortir|sortie|annuler|cancel|رجوع|عودة|السابق|التالي|التالى|الرئيسية|القائمة الرئيسية|خروج|"
            "إلغاء|الغاء)\\b"),
        true);
    return rx;
}

const RX& INPUT_PROMPT() {
    static const RX rx = make_rx(
        QStringLiteral(
            "(entrez|entrer|saisissez|saisir|tapez|taper|veuillez\\s+(?:entrer|saisir|taper)|introduisez|"
            "donnez|indiquez|merci de saisir|enter|please\\s+enter|type\\s+in|input|أدخل|ادخل|إدخال|ادخال|"
            "اكتب|الرجاء إدخال|يرجى إدخال|اختر)|[:\\x{FF1A}]\\s*$"),
        true);
    return rx;
}

// Decimals stay outside the group n, so "1 500,00 DA" captures "1 500". The final lookahead
// refuses a longer word such as "DAB".
const RX& PRICE() {
    static const RX rx = make_rx(
        QStringLiteral(
            "(?P<n>\\d{1,3}(?:[ .\\x{00a0}]\\d{3})+|\\d+)(?:[.,]\\d+)?\\s*(?:DA|DZD|دج|د\\.ج)(?![A-Za-z])"),
        true);
    return rx;
}

const RX& VALIDITY() {
    static const RX rx = make_rx(
        QStringLiteral(
            "(\\d+)\\s*(jours?|jrs?|j(?![a-z])|heures?|h(?![a-z])|mois|semaines?|days?|hours?|يوم|أيام|ايام|"
            "ساعة|ساعات|شهر|أسبوع)"),
        true);
    return rx;
}

const RX& DATA() {
    static const RX rx =
        make_rx(QStringLiteral("(\\d+(?:[.,]\\d+)?)\\s*(Go|GB|Gb|Mo|MB|Mb|To|TB)(?![A-Za-z])"), true);
    return rx;
}

// Anchored at the end because strip_info applies it to the text that stands before a validity.
const RX& VALIDITY_WORDS() {
    static const RX rx = make_rx(
        QStringLiteral("(?:valable|validit[ée]|validity|valid|pendant|durée|duree|صالحة|صلاحية)\\s*:?\\s*$"),
        true);
    return rx;
}

QString translate_arabic_digits(const QString& s) {
    QString out = s;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if (u >= 0x0660 && u <= 0x0669)
            c = QChar(u'0' + (u - 0x0660));
    }
    return out;
}

QString strip_separators(const QString& s) {
    static const QString set = QStringLiteral(" -\u2013\u2014,;\u2022|+/:");
    qsizetype b = 0, e = s.size();
    while (b < e && set.contains(s[b]))
        ++b;
    while (e > b && set.contains(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

QString rstrip_colons(const QString& s) {
    qsizetype e = s.size();
    while (e > 0 && s[e - 1] == u':')
        --e;
    return s.left(e);
}

bool is_ascii_digits(const QString& s) {
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

bool looks_like_continuation(const QString& line) {
    const QString s = line.trimmed();
    if (s.isEmpty())
        return false;
    char32_t first = s.front().unicode();
    // A letter outside the BMP takes two QChars; they are joined so that isLower sees the real
    // character.
    if (s.size() > 1 && s[0].isHighSurrogate() && s[1].isLowSurrogate())
        first = QChar::surrogateToUcs4(s[0], s[1]);
    if (QChar::isLower(first))
        return true;
    // The ASCII test must precede the cast, which would cut a code point above U+FFFF down to an
    // unrelated character.
    return first < 0x80 && QStringLiteral("(+-/&,.0123456789").contains(QChar(char16_t(first)));
}

// Strict matches are accepted as they are. With a loose one, there must be two choices, a digit
// key, and either a strict match or keys counting 1, 2, 3 in order; loose keys 1, 2, 0 pass, 1, 3
// fail.
bool coherent(const QList<Choice>& choices, const QList<bool>& loose) {
    if (!loose.contains(true))
        return true;
    if (choices.size() < 2)
        return false;
    QList<qint64> numbers;
    bool any_digit_key = false;
    for (const Choice& c : choices) {
        if (!is_ascii_digits(c.key))
            continue;
        any_digit_key = true;
        // "0" may stand anywhere in the menu, so it takes no part in the count.
        if (c.key == QLatin1String("0"))
            continue;
        numbers.append(c.key.toLongLong());
    }
    if (!any_digit_key)
        return false;
    bool run = true;
    for (qsizetype i = 0; i < numbers.size(); ++i)
        if (numbers[i] != i + 1)
            run = false;
    return run || loose.contains(false);
}

}  // namespace

Choice make_choice(const QString& key, const QString& label, const QString& group) {
    Choice c;
    c.key = translate_arabic_digits(key);
    c.label = label.simplified();
    c.group = group;
    c.is_nav = NAV().match(c.label).hasMatch();
    extract_info(c);
    return c;
}

// Fields are written only on a match, so calling this again after the label has grown keeps
// earlier finds and adds new ones.
void extract_info(Choice& choice) {
    auto m = PRICE().match(choice.label);
    if (!m.hasMatch())
        m = PRICE().match(choice.group + u' ' + choice.label);
    if (m.hasMatch()) {
        QString digits = m.captured(u"n");
        static const RX grouping = make_rx(QStringLiteral("[ .\\x{00a0}]"));
        digits.remove(grouping);
        if (const auto v = base::parse_digits(digits))
            choice.price_da = *v;
    }
    const auto v = VALIDITY().match(choice.label);
    if (v.hasMatch())
        choice.validity = v.captured(1) + u' ' + v.captured(2);
    const auto d = DATA().match(choice.label);
    if (d.hasMatch())
        choice.data = d.captured(1) + u' ' + d.captured(2);
    QString title = choice.label;
    if (choice.has_info()) {
        const QString stripped = strip_info(choice);
        // A label made of details alone, such as "500 DA", strips to nothing and then serves whole
        // as the title.
        if (!stripped.isEmpty())
            title = stripped;
    }
    choice.title = title;
}

QString strip_info(const Choice& choice) {
    QString text = choice.label;
    // Each pattern reads what the previous cut left, so the order matters: in "Pass 9 2 Go jours",
    // cutting "2 Go" leaves "9" before "jours", which is then cut as a validity, giving "Pass".
    for (const RX* rx : {&PRICE(), &DATA(), &VALIDITY()}) {
        const auto m = rx->match(text);
        if (!m.hasMatch())
            continue;
        QString before = text.left(m.capturedStart());
        // Comparing addresses works because VALIDITY() returns the same static object on each
        // call.
        if (rx == &VALIDITY())
            before.remove(VALIDITY_WORDS());
        text = before + u' ' + text.mid(m.capturedEnd());
    }
    static const RX empty_parens = make_rx(QStringLiteral("\\(\\s*\\)"));
    static const RX separator_run =
        make_rx(QStringLiteral("(?:\\s*[-\\x{2013}\\x{2014},;\\x{2022}|+/:]\\s*){2,}"));
    static const RX white_run = make_rx(QStringLiteral("\\s+"));
    // Parentheses go first, since emptying them can bring two separators together. "Pass - 500 DA
    // - Nuit" ends as "Pass - Nuit".
    text.replace(empty_parens, QStringLiteral(" "));
    text.replace(separator_run, QStringLiteral(" - "));
    text.replace(white_run, QStringLiteral(" "));
    return strip_separators(text);
}

LineAnalysis parse_lines(const QStringList& lines) {
    LineAnalysis out;
    QString group;
    for (const QString& line : lines) {
        const QString stripped = line.trimmed();
        if (stripped.isEmpty())
            continue;
        bool loose = false;
        QRegularExpressionMatch m = STRICT().match(line);
        if (!m.hasMatch()) {
            m = LOOSE().match(line);
            loose = m.hasMatch();
        }
        if (m.hasMatch()) {
            out.choices.append(make_choice(m.captured(u"key"), m.captured(u"label"), group));
            out.loose.append(loose);
            // A title applies to the next choice only, and lines followed by a choice are not the
            // footer.
            group.clear();
            out.footer.clear();
            continue;
        }
        if (out.choices.isEmpty()) {
            out.header.append(stripped);
        } else if (looks_like_continuation(line)) {
            Choice& last = out.choices.last();
            last.label += u' ' + stripped;
            // The joined line may bring a detail: "valable 7 jours" under "1) Pass Nuit" adds the
            // validity.
            extract_info(last);
        } else {
            out.footer.append(stripped);
            // Reached only after a first choice, so header lines never become a group; of several
            // titles in a row, the last one counts.
            group = rstrip_colons(stripped).trimmed();
        }
    }
    return out;
}

ParsedScreen parse_ussd(const QString& text) {
    QString norm = text;
    norm.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Must follow the CR LF replacement, or each CR LF would become two line feeds.
    norm.replace(u'\r', u'\n');
    norm = norm.trimmed();
    if (norm.isEmpty())
        return ParsedScreen{QString(""), QStringLiteral("empty"), QString(""), {}, QString(""), std::nullopt};

    const QStringList lines = norm.split(u'\n');
    LineAnalysis a = parse_lines(lines);
    // Dropping the analysis opens the fallbacks: "1 pour oui, 2 pour non" first reads as a single
    // loose choice 1, is refused here, and then gives 1/oui and 2/non.
    if (!a.choices.isEmpty() && !coherent(a.choices, a.loose))
        a = LineAnalysis{};

    if (a.choices.isEmpty()) {
        struct Item {
            QString key, label, whole;
        };
        QList<Item> inline_items;
        for (const QString& line : lines) {
            auto it = INLINE().globalMatch(line);
            while (it.hasNext()) {
                const auto m = it.next();
                inline_items.append({m.captured(u"key"), m.captured(u"label"), m.captured(0)});
            }
        }
        // A single hit is more likely ordinary text than a menu.
        if (inline_items.size() < 2)
            inline_items.clear();
        QList<Item> prose_items;
        qsizetype pour_count = 0;
        for (auto it = POUR().globalMatch(norm); it.hasNext(); it.next())
            ++pour_count;
        if (pour_count >= 2) {
            auto it = POUR_ITEM().globalMatch(norm);
            while (it.hasNext()) {
                const auto m = it.next();
                prose_items.append({m.captured(u"key"), m.captured(u"label"), m.captured(0)});
            }
        }
        const QList<Item>& items = inline_items.isEmpty() ? prose_items : inline_items;
        for (const Item& item : items)
            a.choices.append(make_choice(item.key, item.label));
        if (!items.isEmpty()) {
            // The text before the first item becomes the header: "Tapez" in "Tapez 1 pour oui, 2
            // pour non."
            const qsizetype at = norm.indexOf(items.first().whole);
            const QString head = norm.left(at < 0 ? 0 : at).trimmed();
            a.header = head.isEmpty() ? QStringList{} : QStringList{head};
            a.footer.clear();
        }
    }
    if (!a.choices.isEmpty())
        return ParsedScreen{norm,      QStringLiteral("menu"), a.header.join(u'\n'),
                            a.choices, a.footer.join(u'\n'),   std::nullopt};
    // Tested only when no choices were found, so a menu that also says "Entrez" stays a menu.
    const QString kind =
        INPUT_PROMPT().match(norm).hasMatch() ? QStringLiteral("input") : QStringLiteral("final");
    return ParsedScreen{norm, kind, norm, {}, QString(""), std::nullopt};
}

}  // namespace parlune::parser::patterns
