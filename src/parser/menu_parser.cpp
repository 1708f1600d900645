#include "parser/menu_parser.h"

#include "base/text.h"
#include "parser/safety.h"

#include <QRegularExpression>

namespace parlune::parser {

namespace {

using RX = QRegularExpression;

RX make_rx(const QString& pattern, bool ci = false) {
    RX::PatternOptions opts = RX::UseUnicodePropertiesOption;
    if (ci)
        opts |= RX::CaseInsensitiveOption;
    RX rx(pattern, opts);
    Q_ASSERT_X(rx.isValid(), "menu_parser", qPrintable(rx.errorString()));
    return rx;
}

// One ASCII or Arabic-Indic digit.
#define PARLUNE_DIGITS "[0-9\\x{0660}-\\x{0669}]"

const RX& STRICT() {
    static const RX rx = make_rx(QStringLiteral("^\\s*[(\\[]?\\s*(?P<key>" PARLUNE_DIGITS
                                                "{1,3}|[#*])\\s*[)\\].:\\-\\x{2013}\\x{2014}]+"
                                                "(?:\\s+|(?=\\D))(?P<label>\\S.*?)\\s*$"));
    return rx;
}

const RX& LOOSE() {
    static const RX rx = make_rx(
        QStringLiteral("^\\s*(?P<key>" PARLUNE_DIGITS "{1,3}|[#*])\\s+(?P<label>[^\\W\\d_].*?)\\s*$"));
    return rx;
}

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

const RX& SECRET_PROMPT() {
    static const RX rx = make_rx(
        QStringLiteral(
            "(?:\\bpin\\b|code\\s+secret|mot\\s+de\\s+passe|password|\\bpasscode\\b|رمز\\s+(?:السري|سري)|"
            "الرقم\\s+السري)"),
        true);
    return rx;
}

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

const RX& VALIDITY_WORDS() {
    static const RX rx = make_rx(
        QStringLiteral("(?:valable|validit[ée]|validity|valid|pendant|durée|duree|صالحة|صلاحية)\\s*:?\\s*$"),
        true);
    return rx;
}

const RX& PRICE_GROUPING() {
    static const RX rx = make_rx(QStringLiteral("[ .\\x{00a0}]"));
    return rx;
}

const RX& EMPTY_PARENS() {
    static const RX rx = make_rx(QStringLiteral("\\(\\s*\\)"));
    return rx;
}

const RX& SEPARATOR_RUN() {
    static const RX rx = make_rx(QStringLiteral("(?:\\s*[-\\x{2013}\\x{2014},;\\x{2022}|+/:]\\s*){2,}"));
    return rx;
}

const RX& WHITE_RUN() {
    static const RX rx = make_rx(QStringLiteral("\\s+"));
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

// Removes every character of " -–—,;•|+/:" from both ends.
QString strip_separators(const QString& s) {
    static const QString set = QStringLiteral(" -\u2013\u2014,;\u2022|+/:");
    qsizetype b = 0, e = s.size();
    while (b < e && set.contains(s[b]))
        ++b;
    while (e > b && set.contains(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

// Python-like strip of only ':' at the right end.
QString rstrip_colons(const QString& s) {
    qsizetype e = s.size();
    while (e > 0 && s[e - 1] == u':')
        --e;
    return s.left(e);
}

bool is_key_digit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= QChar(0x0660) && c <= QChar(0x0669));
}

// False when the stripped line cannot be a numbered choice: it begins with a letter, or with more
// digits than a key has. Spares the choice patterns on most header, footer and joined lines.
bool may_be_choice(const QString& stripped) {
    const QChar first = stripped.front();
    if (first.isLetter())
        return false;
    qsizetype digits = 0;
    while (digits < stripped.size() && is_key_digit(stripped[digits]))
        ++digits;
    return digits <= 3;
}

// Prefilters: each answers false only when its pattern provably cannot match, and the pattern runs
// otherwise. Any non-ASCII character may be a pattern digit (\d) or white space (\s); the ASCII ones
// are exact (pinned by the tests).
bool may_be_digit(QChar c) {
    return (c >= u'0' && c <= u'9') || c.unicode() >= 0x80;
}

bool may_be_space(QChar c) {
    const char16_t u = c.unicode();
    return u == u' ' || (u >= 0x09 && u <= 0x0d) || u >= 0x80;
}

bool in_set(QChar c, QStringView set) {
    for (QChar m : set)
        if (m == c)
            return true;
    return false;
}

bool contains_any(QStringView s, QStringView set) {
    for (QChar c : s)
        if (in_set(c, set))
            return true;
    return false;
}

// False when no digit is followed, after white space, by one of `units` (first letters of the unit
// words in every case that matches them): a pattern "<digits>\s*<unit>" then cannot match.
bool may_have_unit(QStringView s, QStringView units) {
    qsizetype i = 0;
    while (i < s.size()) {
        if (!may_be_digit(s[i])) {
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        while (j < s.size() && may_be_space(s[j]) && !in_set(s[j], units))
            ++j;
        if (j < s.size() && in_set(s[j], units))
            return true;
        // A digit inside the run just skipped ends at the same character.
        i = j;
    }
    return false;
}

// Unit first letters: DA, DZD, دج, د.ج; Go, GB, Mo, MB, To, TB; jours, heures, mois, semaines (and
// the long s that matches s without case), days, hours, يوم, أيام, ايام, ساعة, شهر, أسبوع.
constexpr QStringView kPriceUnits = u"dD\u062F";
constexpr QStringView kDataUnits = u"gGmMtT";
constexpr QStringView kValidityUnits = u"jJhHmMsSdD\u017F\u064A\u0623\u0627\u0633\u0634";

bool has_separator_pair(QStringView s) {
    static constexpr QStringView set = u"-\u2013\u2014,;\u2022|+/:";
    int n = 0;
    for (QChar c : s)
        if (in_set(c, set) && ++n == 2)
            return true;
    return false;
}

// Each run of white space becomes one space, as WHITE_RUN does; by hand for ASCII text.
QString collapse_white(const QString& s) {
    QString out;
    out.reserve(s.size());
    bool in_run = false;
    for (QChar c : s) {
        if (c.unicode() >= 0x80) {
            QString copy = s;
            return copy.replace(WHITE_RUN(), QStringLiteral(" "));
        }
        if (may_be_space(c)) {
            if (!in_run)
                out += u' ';
            in_run = true;
        } else {
            out += c;
            in_run = false;
        }
    }
    return out;
}

// False when the validity words cannot end `s`: ASCII text that, without its trailing white space and
// colons, ends with none of their ASCII forms (any other text may).
bool may_end_with_validity_words(QStringView s) {
    qsizetype e = s.size();
    for (QChar c : s)
        if (c.unicode() >= 0x80)
            return true;
    while (e > 0 && (may_be_space(s[e - 1]) || s[e - 1] == u':'))
        --e;
    const QStringView rest = s.left(e);
    for (QStringView word : {u"valable", u"validite", u"validity", u"valid", u"pendant", u"duree"})
        if (rest.endsWith(word, Qt::CaseInsensitive))
            return true;
    return false;
}

QString strip_info(const Choice& choice, const QRegularExpressionMatch* price_in_label);

bool is_ascii_digits(const QString& s) {
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

}  // namespace

Choice _make_choice(const QString& key, const QString& label, const QString& group) {
    Choice c;
    c.key = translate_arabic_digits(key);
    c.label = label.simplified();
    c.group = group;
    c.is_nav = NAV().match(c.label).hasMatch();
    _extract_info(c);
    return c;
}

void _extract_info(Choice& choice) {
    QRegularExpressionMatch m;
    bool in_label = false;
    if (may_have_unit(choice.label, kPriceUnits)) {
        m = PRICE().match(choice.label);
        in_label = m.hasMatch();
    }
    if (!in_label && (contains_any(choice.label, kPriceUnits) || contains_any(choice.group, kPriceUnits))) {
        const QString joined = choice.group + u' ' + choice.label;
        if (may_have_unit(joined, kPriceUnits))
            m = PRICE().match(joined);
    }
    if (m.hasMatch()) {
        QString digits = m.captured(u"n");
        if (contains_any(digits, u" .\u00a0"))
            digits.remove(PRICE_GROUPING());
        // A digit run beyond 64 bits is no price.
        if (const auto v = base::parse_digits(digits))
            choice.price_da = *v;
    }
    if (may_have_unit(choice.label, kValidityUnits)) {
        const auto v = VALIDITY().match(choice.label);
        if (v.hasMatch())
            choice.validity = v.captured(1) + u' ' + v.captured(2);
    }
    if (may_have_unit(choice.label, kDataUnits)) {
        const auto d = DATA().match(choice.label);
        if (d.hasMatch())
            choice.data = d.captured(1) + u' ' + d.captured(2);
    }

    QString title = choice.label;
    if (choice.has_info()) {
        QRegularExpressionMatch none;
        const QString stripped = strip_info(choice, in_label ? &m : &none);
        if (!stripped.isEmpty())
            title = stripped;
    }
    choice.title = title;
}

QString _strip_info(const Choice& choice) {
    return strip_info(choice, nullptr);
}

namespace {

// `price_in_label`: the price pattern's match in the label when already known.
QString strip_info(const Choice& choice, const QRegularExpressionMatch* price_in_label) {
    QString text = choice.label;
    struct Step {
        const RX* rx;
        QStringView units;
    };
    const Step steps[] = {{&PRICE(), kPriceUnits}, {&DATA(), kDataUnits}, {&VALIDITY(), kValidityUnits}};
    for (const Step& step : steps) {
        QRegularExpressionMatch m;
        if (step.rx == &PRICE() && price_in_label)
            m = *price_in_label;
        else if (may_have_unit(text, step.units))
            m = step.rx->match(text);
        if (!m.hasMatch())
            continue;
        QString before = text.left(m.capturedStart());
        if (step.rx == &VALIDITY() && may_end_with_validity_words(before))
            before.remove(VALIDITY_WORDS());
        text = before + u' ' + text.mid(m.capturedEnd());
    }
    if (text.contains(u'('))
        text.replace(EMPTY_PARENS(), QStringLiteral(" "));
    if (has_separator_pair(text))
        text.replace(SEPARATOR_RUN(), QStringLiteral(" - "));
    return strip_separators(collapse_white(text));
}

}  // namespace

bool _looks_like_continuation(const QString& line) {
    const QString s = line.trimmed();
    if (s.isEmpty())
        return false;
    char32_t first = s.front().unicode();
    if (s.size() > 1 && s[0].isHighSurrogate() && s[1].isLowSurrogate())
        first = QChar::surrogateToUcs4(s[0], s[1]);
    if (QChar::isLower(first))
        return true;
    return first < 0x80 && QStringLiteral("(+-/&,.0123456789").contains(QChar(char16_t(first)));
}

LineAnalysis _parse_lines(const QStringList& lines) {
    LineAnalysis out;
    QString group;
    // The last choice took joined lines: its details are read once, when it is complete, so that
    // a long run of joined lines costs each line once.
    bool joined = false;
    auto complete_last = [&] {
        if (joined)
            _extract_info(out.choices.last());
        joined = false;
    };
    for (const QString& line : lines) {
        const QString stripped = line.trimmed();
        if (stripped.isEmpty())
            continue;
        bool loose = false;
        QRegularExpressionMatch m;
        if (may_be_choice(stripped)) {
            m = STRICT().match(line);
            if (!m.hasMatch()) {
                m = LOOSE().match(line);
                loose = m.hasMatch();
            }
        }
        if (m.hasMatch()) {
            complete_last();
            out.choices.append(_make_choice(m.captured(u"key"), m.captured(u"label"), group));
            out.loose.append(loose);
            group.clear();
            out.footer.clear();
            continue;
        }
        if (out.choices.isEmpty()) {
            out.header.append(stripped);
        } else if (_looks_like_continuation(line)) {
            QString& label = out.choices.last().label;
            label += u' ';
            label += stripped;
            joined = true;
        } else {
            out.footer.append(stripped);
            group = rstrip_colons(stripped).trimmed();
        }
    }
    complete_last();
    return out;
}

bool _loose_list_is_coherent(const QList<Choice>& choices, const QList<bool>& loose) {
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
    if (run)
        return true;
    return loose.contains(false);
}

ParsedScreen parse_ussd(const QString& text) {
    QString norm = text;
    norm.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    norm.replace(u'\r', u'\n');
    norm = norm.trimmed();
    if (norm.isEmpty())
        return ParsedScreen{QString(""), QStringLiteral("empty"), QString(""), {}, QString(""), std::nullopt};

    const QStringList lines = base::split_lf(norm);
    LineAnalysis a = _parse_lines(lines);
    if (!a.choices.isEmpty() && !_loose_list_is_coherent(a.choices, a.loose))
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
            a.choices.append(_make_choice(item.key, item.label));
        if (!items.isEmpty()) {
            const qsizetype at = norm.indexOf(items.first().whole);
            const QString head = norm.left(at < 0 ? 0 : at).trimmed();
            a.header = head.isEmpty() ? QStringList{} : QStringList{head};
            a.footer.clear();
        }
    }

    ParsedScreen screen;
    if (!a.choices.isEmpty()) {
        screen = ParsedScreen{norm,      QStringLiteral("menu"), a.header.join(u'\n'),
                              a.choices, a.footer.join(u'\n'),   std::nullopt};
    } else {
        const QString kind =
            INPUT_PROMPT().match(norm).hasMatch() ? QStringLiteral("input") : QStringLiteral("final");
        screen = ParsedScreen{norm, kind, norm, {}, QString(""), std::nullopt};
    }
    // Read once here, so that rating each choice of a long menu never reads the reply again. A final
    // text offers nothing to rate.
    if (screen.kind != QLatin1String("final"))
        screen.wording = spend_wording(screen);
    return screen;
}

bool is_secret_prompt(const QString& text) {
    return SECRET_PROMPT().match(text).hasMatch();
}

bool has_price(const QString& text) {
    return PRICE().match(text).hasMatch();
}

}  // namespace parlune::parser
