#include "parser/menu_parser.h"

#include "base/text.h"

#include <QRegularExpression>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Lines, keys and offer details are read by hand-written scanners that give exactly what the reply
// patterns give: the same Unicode classes (\d any decimal digit, \s the engine's white space, \w letters,
// numbers and "_"), the same case-insensitive letters (with the long s and the Kelvin sign, which fold
// to "s" and "k"), the same leftmost, first-alternative match, and no match at all in a text holding
// half of a surrogate pair, which the engine refuses. Regular expressions remain for the rare shapes
// (items inside a line or a sentence) and for the prompt words.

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

// ---- characters as the patterns read them ----

// \s: the engine's white space (tab to carriage return, the Unicode separators, U+0085 and U+180E).
inline bool is_space(char32_t c) {
    if (c < 0x80)
        return c == u' ' || (c >= 0x09 && c <= 0x0d);
    return c == 0x85 || c == 0xa0 || c == 0x1680 || c == 0x180e || (c >= 0x2000 && c <= 0x200a) ||
           c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

// \d: a decimal digit of any script.
inline bool is_digit(char32_t c) {
    if (c < 0x80)
        return c >= u'0' && c <= u'9';
    return QChar::category(c) == QChar::Number_DecimalDigit;
}

// \w: a letter or number of any script, or "_".
bool is_word(char32_t c) {
    if (c < 0x80)
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
    return QChar::isLetterOrNumber(c);
}

// [A-Za-z] without case: also the long s and the Kelvin sign.
inline bool is_latin(char32_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == 0x017f || c == 0x212a;
}

// The keys' digits: ASCII and Arabic-Indic only.
bool is_key_digit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c.unicode() >= 0x0660 && c.unicode() <= 0x0669);
}

bool is_separator(QChar c) {
    const char16_t u = c.unicode();
    return u == u')' || u == u']' || u == u'.' || u == u':' || u == u'-' || u == 0x2013 || u == 0x2014;
}

// The code point at `i` and its length in UTF-16 units.
inline char32_t code_at(QStringView s, qsizetype i, qsizetype& width) {
    const QChar c = s[i];
    if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
        width = 2;
        return QChar::surrogateToUcs4(c, s[i + 1]);
    }
    width = 1;
    return c.unicode();
}

char32_t code_at(QStringView s, qsizetype i) {
    qsizetype w;
    return code_at(s, i, w);
}

// The engine refuses such a text: no pattern matches in it.
bool has_lone_surrogate(QStringView s) {
    // Most texts hold no surrogate at all: four characters at a time say so first (a lane is zero where
    // a surrogate is).
    qsizetype at = 0;
    bool any = false;
    for (; !any && at + 4 <= s.size(); at += 4) {
        quint64 x;
        std::memcpy(&x, s.data() + at, sizeof x);
        x = (x & 0xf800f800f800f800ull) ^ 0xd800d800d800d800ull;
        any = ((x - 0x0001000100010001ull) & ~x & 0x8000800080008000ull) != 0;
    }
    for (; !any && at < s.size(); ++at)
        any = s[at].isSurrogate();
    if (!any)
        return false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (!c.isSurrogate())
            continue;
        if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            ++i;
        else
            return true;
    }
    return false;
}

// White space is never outside the BMP, so a UTF-16 unit test is exact.
inline qsizetype skip_spaces(QStringView s, qsizetype i) {
    while (i < s.size() && is_space(s[i].unicode()))
        ++i;
    return i;
}

// Whether a \d digit starts at `i`; `width` receives the length of the character there.
inline bool digit_at(QStringView s, qsizetype i, qsizetype& width) {
    const char16_t u = s[i].unicode();
    if (u < 0x80) {
        width = 1;
        return u >= u'0' && u <= u'9';
    }
    return is_digit(code_at(s, i, width));
}

// End of the run of \d digits from `i`; `count` receives their number (code points).
inline qsizetype digits_end(QStringView s, qsizetype i, qsizetype* count = nullptr) {
    // ASCII digits first, as most are.
    const qsizetype from = i;
    while (i < s.size() && char16_t(s[i].unicode() - u'0') <= 9)
        ++i;
    qsizetype n = i - from, w = 1;
    while (i < s.size() && digit_at(s, i, w)) {
        i += w;
        ++n;
    }
    if (count)
        *count = n;
    return i;
}

// A letter of a pattern without case. In `pattern`, lower-case ASCII letters stand for both cases (s and
// k with their other folds), U+0001 for the class [ée], anything else for itself. U+0001 is a code of the
// pattern only: the same control character in the text is no letter.
inline bool same_letter(QChar t, char16_t p) {
    const char16_t u = t.unicode();
    if (p == 0x0001)
        return u == u'e' || u == u'E' || u == 0x00e9 || u == 0x00c9;
    if (u == p)
        return true;
    if (p >= u'a' && p <= u'z')
        return u == p - 32 || (p == u's' && u == 0x017f) || (p == u'k' && u == 0x212a);
    if (p == 0x00e9)
        return u == 0x00c9;
    return false;
}

// End of `word` matched at `i` without case, or -1.
inline qsizetype match_word(QStringView s, qsizetype i, std::u16string_view word) {
    if (s.size() - i < qsizetype(word.size()))
        return -1;
    for (char16_t p : word)
        if (!same_letter(s[i++], p))
            return -1;
    return i;
}

// `word` ends at `end` (without case).
bool word_ends_at(QStringView s, qsizetype end, std::u16string_view word) {
    const qsizetype start = end - qsizetype(word.size());
    return start >= 0 && match_word(s, start, word) == end;
}

inline bool latin_at(QStringView s, qsizetype i) {
    return i < s.size() && is_latin(s[i].unicode());
}

struct Span {
    qsizetype begin = -1;
    qsizetype end = -1;
    bool found() const { return begin >= 0; }
    QStringView in(QStringView s) const { return s.sliced(begin, end - begin); }
};

// ---- offer details ----

// A match of a detail: the whole text matched, the number and (validity, data) the unit.
struct Detail {
    Span whole, number, unit;
};

// "\s*(?:DA|DZD|دج|د\.ج)(?![A-Za-z])" at `i`: the end of the currency, or -1.
inline qsizetype currency_end(QStringView s, qsizetype i) {
    i = skip_spaces(s, i);
    const qsizetype n = s.size();
    if (i >= n)
        return -1;
    if (same_letter(s[i], u'd')) {
        if (i + 1 < n && same_letter(s[i + 1], u'a') && !latin_at(s, i + 2))
            return i + 2;
        if (i + 2 < n && same_letter(s[i + 1], u'z') && same_letter(s[i + 2], u'd') && !latin_at(s, i + 3))
            return i + 3;
        return -1;
    }
    if (s[i] == u'\u062f') {
        if (i + 1 < n && s[i + 1] == u'\u062c' && !latin_at(s, i + 2))
            return i + 2;
        if (i + 2 < n && s[i + 1] == u'.' && s[i + 2] == u'\u062c' && !latin_at(s, i + 3))
            return i + 3;
    }
    return -1;
}

// After the price's number at `e`: "(?:[.,]\d+)?" then the currency. The longest decimal part is the only
// one that can be followed by the currency (a shorter one leaves a digit next).
qsizetype price_tail(QStringView s, qsizetype e) {
    if (e < s.size() && (s[e] == u'.' || s[e] == u',')) {
        const qsizetype d = digits_end(s, e + 1);
        if (d > e + 1) {
            const qsizetype r = currency_end(s, d);
            if (r >= 0)
                return r;
        }
    }
    return currency_end(s, e);
}

// "\d{1,3}(?:[ .\u00a0]\d{3})+" from `p`, then the tail, with the groups given back one by one.
Detail price_grouped(QStringView s, qsizetype p) {
    qsizetype lead = 0;
    const qsizetype first = digits_end(s, p, &lead);
    if (lead > 3)
        return {};
    QVarLengthArray<qsizetype, 8> ends;
    qsizetype at = first;
    while (at < s.size() && (s[at] == u' ' || s[at] == u'.' || s[at] == u'\u00a0')) {
        qsizetype w = 1, k = at + 1, digits = 0;
        while (digits < 3 && k < s.size() && is_digit(code_at(s, k, w))) {
            k += w;
            ++digits;
        }
        if (digits < 3)
            break;
        ends.append(k);
        at = k;
    }
    for (qsizetype g = ends.size() - 1; g >= 0; --g) {
        const qsizetype r = price_tail(s, ends[g]);
        if (r >= 0)
            return {{p, r}, {p, ends[g]}, {}};
    }
    return {};
}

// The first price: "(?P<n>\d{1,3}(?:[ .\u00a0]\d{3})+|\d+)(?:[.,]\d+)?\s*(?:DA|DZD|دج|د\.ج)(?![A-Za-z])",
// from the run of `count` digits [i, end): from its first digit, the grouped form then the plain one; the
// plain one ends at the run's end whatever its start, so later starts can only give the grouped form.
// Every start in the run reaches the same groups, so only the first start of three digits or fewer can
// give what the run's first start did not.
Detail price_in_run(QStringView s, qsizetype i, qsizetype end, qsizetype count) {
    // Most runs are followed by neither a decimal mark, a grouping mark and a digit, nor (past white
    // space) a currency's first letter: no price starts in them.
    const qsizetype n = s.size();
    if (end >= n)
        return {};
    if (const char16_t c = s[end].unicode(); c != u'.' && c != u',') {
        qsizetype w = 1;
        if (!((c == u' ' || c == 0x00a0) && end + 1 < n && digit_at(s, end + 1, w))) {
            const qsizetype u = skip_spaces(s, end);
            const char16_t l = u < n ? s[u].unicode() : 0;
            if ((l | 0x20) != u'd' && l != 0x062f)
                return {};
        }
    }
    if (count <= 3)
        if (const Detail d = price_grouped(s, i); d.whole.found())
            return d;
    if (const qsizetype r = price_tail(s, end); r >= 0)
        return {{i, r}, {i, end}, {}};
    if (count > 3) {
        qsizetype at = i, w = 1;
        for (qsizetype k = 0; k < count - 3; ++k) {
            code_at(s, at, w);
            at += w;
        }
        if (const Detail d = price_grouped(s, at); d.whole.found())
            return d;
    }
    return {};
}

// "jours?|jrs?|j(?![a-z])|heures?|h(?![a-z])|mois|semaines?|days?|hours?|يوم|أيام|ايام|ساعة|ساعات|شهر|أسبوع"
// at `i`: its end, or -1.
qsizetype validity_unit_end(QStringView s, qsizetype i) {
    if (i >= s.size())
        return -1;
    const auto with_s = [&](qsizetype e) {
        return e >= 0 && e < s.size() && same_letter(s[e], u's') ? e + 1 : e;
    };
    // Only the words of the first letter can match; among them the pattern's order holds.
    char16_t first = s[i].unicode();
    if (first >= u'A' && first <= u'Z')
        first = char16_t(first + 32);
    else if (first == 0x017f)
        first = u's';
    qsizetype e;
    switch (first) {
        case u'j':
            if ((e = match_word(s, i, u"jour")) >= 0 || (e = match_word(s, i, u"jr")) >= 0)
                return with_s(e);
            return latin_at(s, i + 1) ? -1 : i + 1;
        case u'h':
            if ((e = match_word(s, i, u"heure")) >= 0)
                return with_s(e);
            if (!latin_at(s, i + 1))
                return i + 1;
            return (e = match_word(s, i, u"hour")) >= 0 ? with_s(e) : -1;
        case u'm':
            return match_word(s, i, u"mois");
        case u's':
            return with_s(match_word(s, i, u"semaine"));
        case u'd':
            return with_s(match_word(s, i, u"day"));
        case u'\u064a':
            return match_word(s, i, u"يوم");
        case u'\u0623':
            return (e = match_word(s, i, u"أيام")) >= 0 ? e : match_word(s, i, u"أسبوع");
        case u'\u0627':
            return match_word(s, i, u"ايام");
        case u'\u0633':
            return (e = match_word(s, i, u"ساعة")) >= 0 ? e : match_word(s, i, u"ساعات");
        case u'\u0634':
            return match_word(s, i, u"شهر");
        default:
            return -1;
    }
}

// The first validity: "(\d+)\s*(<unit>)". The number is a whole run of digits (a shorter one leaves a
// digit before the unit), so each run [i, end) is tried once.
Detail validity_in_run(QStringView s, qsizetype i, qsizetype end) {
    const qsizetype unit = skip_spaces(s, end);
    const qsizetype e = validity_unit_end(s, unit);
    if (e >= 0)
        return {{i, e}, {i, end}, {unit, e}};
    return {};
}

// The first data volume: "(\d+(?:[.,]\d+)?)\s*(Go|GB|Gb|Mo|MB|Mb|To|TB)(?![A-Za-z])", from the run
// [i, run). When a decimal part follows the run, only the number with it can reach a unit.
Detail data_in_run(QStringView s, qsizetype i, qsizetype run) {
    qsizetype end = run;
    if (run < s.size() && (s[run] == u'.' || s[run] == u',')) {
        const qsizetype d = digits_end(s, run + 1);
        if (d > run + 1)
            end = d;
    }
    const qsizetype u = skip_spaces(s, end);
    if (u + 1 < s.size() && (same_letter(s[u], u'g') || same_letter(s[u], u'm') || same_letter(s[u], u't')) &&
        (same_letter(s[u + 1], u'o') || same_letter(s[u + 1], u'b')) && !latin_at(s, u + 2))
        return {{i, u + 2}, {i, end}, {u, u + 2}};
    return {};
}

// The first price, data volume and validity of a text, each wanted when given: every pattern is tried
// from the first digit of each run of digits, left to right, so one pass over the runs finds them all.
void find_details(QStringView s, Detail* price, Detail* data, Detail* validity) {
    for (Detail* d : {price, data, validity})
        if (d)
            *d = {};
    qsizetype i = 0, w = 1;
    const qsizetype n = s.size();
    while (i < n && (price || data || validity)) {
        // ASCII characters other than digits, the most of a label, eight at a time where the processor
        // compares eight at once (a unit minus "0" saturated past 9 is zero only for a digit, a unit
        // saturated past 0x7f only for ASCII); otherwise four at a time: a lane below 0x80 plus 0x50 has
        // bit 7 set from "0" on, plus 0x46 from past "9" on.
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128(), ascii = _mm_set1_epi16(0x7f), nine = _mm_set1_epi16(9),
                      digit0 = _mm_set1_epi16(u'0');
        for (; i + 8 <= n; i += 8) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.utf16() + i));
            const __m128i digit = _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(x, digit0), nine), zero);
            const __m128i other = _mm_cmpeq_epi16(_mm_subs_epu16(x, ascii), zero);
            if (const int m =
                    _mm_movemask_epi8(_mm_or_si128(digit, _mm_andnot_si128(other, _mm_set1_epi16(-1))))) {
                i += std::countr_zero(unsigned(m)) / 2;
                break;
            }
        }
#else
        for (; i + 4 <= n; i += 4) {
            constexpr quint64 lanes = 0x0001000100010001ull, bit7 = 0x0080 * lanes;
            quint64 x;
            std::memcpy(&x, s.data() + i, sizeof x);
            if ((x & (0xff80 * lanes)) || ((x + 0x50 * lanes) & ~(x + 0x46 * lanes) & bit7))
                break;
        }
#endif
        while (i < n && s[i].unicode() < 0x80 && char16_t(s[i].unicode() - u'0') > 9)
            ++i;
        if (i == n)
            break;
        if (!digit_at(s, i, w)) {
            i += w;
            continue;
        }
        qsizetype count = 0;
        const qsizetype end = digits_end(s, i, &count);
        if (price && (*price = price_in_run(s, i, end, count)).whole.found())
            price = nullptr;
        if (data && (*data = data_in_run(s, i, end)).whole.found())
            data = nullptr;
        if (validity && (*validity = validity_in_run(s, i, end)).whole.found())
            validity = nullptr;
        i = end;
    }
}

// find_details over a plain text (printable ASCII, no two blanks in a row, as most labels are), where the
// classes the patterns test are plain comparisons: \d is 0-9, \s a single blank, a letter without case
// one of two. The same patterns, tried in the same order from the same runs; compared with the general
// reading in the tests.
class PlainDetails {
public:
    explicit PlainDetails(QStringView text) : s_(text.utf16()), n_(text.size()) {}

    void find(Detail* price, Detail* data, Detail* validity) const {
        *price = *data = *validity = {};
        bool want_price = true, want_data = true, want_validity = true;
        qsizetype i = 0;
        while (i < n_ && (want_price || want_data || want_validity)) {
            i = next_digit(i);
            if (i == n_)
                break;
            const qsizetype end = digits_from(i);
            if (want_price && (*price = price_at(i, end)).whole.found())
                want_price = false;
            if (want_data && (*data = data_at(i, end)).whole.found())
                want_data = false;
            if (want_validity && (*validity = validity_at(i, end)).whole.found())
                want_validity = false;
            i = end;
        }
    }

private:
    static bool digit(char16_t c) { return char16_t(c - u'0') <= 9; }
    // `c` is `letter` (lower case) in either case.
    static bool is(char16_t c, char16_t letter) { return (c | 0x20) == letter; }
    bool letter_at(qsizetype i) const { return i < n_ && char16_t((s_[i] | 0x20) - u'a') <= 25; }
    qsizetype blank(qsizetype i) const { return i < n_ && s_[i] == u' ' ? i + 1 : i; }
    qsizetype digits_from(qsizetype i) const {
        while (i < n_ && digit(s_[i]))
            ++i;
        return i;
    }
    qsizetype next_digit(qsizetype i) const {
#if defined(__SSE2__)
        const __m128i nine = _mm_set1_epi16(9), zero = _mm_setzero_si128(), digit0 = _mm_set1_epi16(u'0');
        for (; i + 8 <= n_; i += 8) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s_ + i));
            const __m128i d = _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(x, digit0), nine), zero);
            if (const int m = _mm_movemask_epi8(d))
                return i + std::countr_zero(unsigned(m)) / 2;
        }
#endif
        while (i < n_ && !digit(s_[i]))
            ++i;
        return i;
    }
    // `word` (lower-case letters) at `i` without case: its end, or -1.
    qsizetype word_at(qsizetype i, std::u16string_view word) const {
        if (n_ - i < qsizetype(word.size()))
            return -1;
        for (const char16_t c : word)
            if (!is(s_[i++], c))
                return -1;
        return i;
    }
    qsizetype with_s(qsizetype e) const {
        return e >= 0 && e < n_ && is(s_[e], u's') ? e + 1 : e;
    }

    qsizetype currency_end(qsizetype i) const {
        i = blank(i);
        if (i + 1 >= n_ || !is(s_[i], u'd'))
            return -1;
        if (is(s_[i + 1], u'a'))
            return letter_at(i + 2) ? -1 : i + 2;
        if (is(s_[i + 1], u'z') && i + 2 < n_ && is(s_[i + 2], u'd') && !letter_at(i + 3))
            return i + 3;
        return -1;
    }
    qsizetype price_tail(qsizetype e) const {
        if (e < n_ && (s_[e] == u'.' || s_[e] == u',')) {
            const qsizetype d = digits_from(e + 1);
            if (d > e + 1)
                if (const qsizetype r = currency_end(d); r >= 0)
                    return r;
        }
        return currency_end(e);
    }
    Detail price_grouped(qsizetype p) const {
        const qsizetype first = digits_from(p);
        if (first - p > 3)
            return {};
        QVarLengthArray<qsizetype, 8> ends;
        for (qsizetype at = first; at < n_ && (s_[at] == u' ' || s_[at] == u'.');) {
            if (at + 3 >= n_ || !digit(s_[at + 1]) || !digit(s_[at + 2]) || !digit(s_[at + 3]))
                break;
            at += 4;
            ends.append(at);
        }
        for (qsizetype g = ends.size() - 1; g >= 0; --g)
            if (const qsizetype r = price_tail(ends[g]); r >= 0)
                return {{p, r}, {p, ends[g]}, {}};
        return {};
    }
    Detail price_at(qsizetype i, qsizetype end) const {
        if (end >= n_)
            return {};
        if (const char16_t c = s_[end]; c != u'.' && c != u',') {
            if (!(c == u' ' && end + 1 < n_ && digit(s_[end + 1]))) {
                const qsizetype u = blank(end);
                if (u >= n_ || !is(s_[u], u'd'))
                    return {};
            }
        }
        const qsizetype count = end - i;
        if (count <= 3)
            if (const Detail d = price_grouped(i); d.whole.found())
                return d;
        if (const qsizetype r = price_tail(end); r >= 0)
            return {{i, r}, {i, end}, {}};
        if (count > 3)
            if (const Detail d = price_grouped(end - 3); d.whole.found())
                return d;
        return {};
    }
    Detail data_at(qsizetype i, qsizetype run) const {
        qsizetype end = run;
        if (run < n_ && (s_[run] == u'.' || s_[run] == u',')) {
            const qsizetype d = digits_from(run + 1);
            if (d > run + 1)
                end = d;
        }
        const qsizetype u = blank(end);
        if (u + 1 < n_ && (is(s_[u], u'g') || is(s_[u], u'm') || is(s_[u], u't')) &&
            (is(s_[u + 1], u'o') || is(s_[u + 1], u'b')) && !letter_at(u + 2))
            return {{i, u + 2}, {i, end}, {u, u + 2}};
        return {};
    }
    qsizetype validity_unit_end(qsizetype i) const {
        if (i >= n_)
            return -1;
        qsizetype e;
        switch (s_[i] | 0x20) {
            case u'j':
                if ((e = word_at(i, u"jour")) >= 0 || (e = word_at(i, u"jr")) >= 0)
                    return with_s(e);
                return letter_at(i + 1) ? -1 : i + 1;
            case u'h':
                if ((e = word_at(i, u"heure")) >= 0)
                    return with_s(e);
                if (!letter_at(i + 1))
                    return i + 1;
                return (e = word_at(i, u"hour")) >= 0 ? with_s(e) : -1;
            case u'm':
                return word_at(i, u"mois");
            case u's':
                return with_s(word_at(i, u"semaine"));
            case u'd':
                return with_s(word_at(i, u"day"));
            default:
                return -1;
        }
    }
    Detail validity_at(qsizetype i, qsizetype end) const {
        const qsizetype unit = blank(end);
        // Only letters begin a unit: "| 0x20" above makes no letter of anything else.
        if (unit >= n_ || char16_t((s_[unit] | 0x20) - u'a') > 25)
            return {};
        if (const qsizetype e = validity_unit_end(unit); e >= 0)
            return {{i, e}, {i, end}, {unit, e}};
        return {};
    }

    const char16_t* s_;
    qsizetype n_;
};

Detail find_price(QStringView s) {
    Detail d;
    find_details(s, &d, nullptr, nullptr);
    return d;
}

Detail find_validity(QStringView s) {
    Detail d;
    find_details(s, nullptr, nullptr, &d);
    return d;
}

Detail find_data(QStringView s) {
    Detail d;
    find_details(s, nullptr, &d, nullptr);
    return d;
}

// Where the validity words end the text ("(?:valable|validit[ée]|...)\s*:?\s*$"), or -1. The words
// end with a letter, so they end where the trailing blanks and colon begin.
qsizetype validity_words_start(QStringView s) {
    qsizetype e = s.size();
    while (e > 0 && is_space(s[e - 1].unicode()))
        --e;
    if (e > 0 && s[e - 1] == u':')
        --e;
    while (e > 0 && is_space(s[e - 1].unicode()))
        --e;
    static constexpr std::u16string_view words[] = {u"valable", u"validit\u0001", u"validity",
                                                    u"valid",   u"pendant",       u"dur\u00e9e",
                                                    u"duree",   u"صالحة",         u"صلاحية"};
    if (e == 0)
        return -1;
    // The words end with an e, é, y, d or t (either case) or a ة.
    const char16_t last = s[e - 1].unicode(), folded = last | 0x20;
    if (last < 0x80 ? folded != u'e' && folded != u'y' && folded != u'd' && folded != u't'
                    : last != 0x00e9 && last != 0x00c9 && last != 0x0629)
        return -1;
    for (std::u16string_view word : words)
        if (same_letter(s[e - 1], word.back()) && word_ends_at(s, e, word))
            return e - qsizetype(word.size());
    return -1;
}

// The navigation words at the start of a label, each ending at a word boundary ("menu principal" starts
// with "menu"). Only the words of the label's first letter are tried.
bool starts_with_navigation(QStringView label) {
    static constexpr std::u16string_view words[] = {u"retour",  u"back",     u"pr\u0001c\u0001dent",
                                                    u"suivant", u"next",     u"accueil",
                                                    u"home",    u"menu",     u"quitter",
                                                    u"exit",    u"sortir",   u"sortie",
                                                    u"annuler", u"cancel",   u"رجوع",
                                                    u"عودة",    u"السابق",   u"التالي",
                                                    u"التالى",  u"الرئيسية", u"القائمة الرئيسية",
                                                    u"خروج",    u"إلغاء",    u"الغاء"};
    if (label.isEmpty())
        return false;
    // The words begin with a lower-case ASCII or an Arabic letter.
    char16_t first = label[0].unicode();
    if (first >= u'A' && first <= u'Z')
        first = char16_t(first + 32);
    else if (first == 0x017f)
        first = u's';
    // The words of each first letter, as bits of their places in `words` (the last entry: any other).
    static constexpr auto by_first = [] {
        std::array<quint32, 27> t{};
        for (std::size_t k = 0; k < std::size(words); ++k) {
            const char16_t f = words[k][0];
            t[f >= u'a' && f <= u'z' ? f - u'a' : 26] |= 1u << k;
        }
        return t;
    }();
    static_assert(std::size(words) <= 32);
    for (quint32 bits = by_first[first >= u'a' && first <= u'z' ? first - u'a' : 26]; bits;
         bits &= bits - 1) {
        const std::u16string_view word = words[std::countr_zero(bits)];
        if (word[0] != first)
            continue;
        const qsizetype e = match_word(label, 0, word);
        if (e >= 0 && (e == label.size() || !is_word(code_at(label, e))))
            return true;
    }
    return false;
}

// Digits of the price's number, its grouping marks left out; none beyond 64 bits.
std::optional<qint64> price_value(QStringView n) {
    // ASCII digits alone, as most prices are, and too few to overflow.
    if (n.size() <= 18) {
        qint64 value = 0;
        qsizetype i = 0;
        for (; i < n.size() && char16_t(n[i].unicode() - u'0') <= 9; ++i)
            value = value * 10 + (n[i].unicode() - u'0');
        if (i == n.size())
            return value;
    }
    qint64 value = 0;
    int digits = 0;
    qsizetype w = 1;
    for (qsizetype i = 0; i < n.size(); i += w) {
        const char32_t c = code_at(n, i, w);
        if (c == u' ' || c == u'.' || c == 0xa0)
            continue;
        const int d = c < 0x80 ? (c >= u'0' && c <= u'9' ? int(c - u'0') : -1) : base::digit_value(c);
        // Eighteen digits always fit.
        if (d < 0 || (++digits > 18 && value > (std::numeric_limits<qint64>::max() - d) / 10))
            return std::nullopt;
        value = value * 10 + d;
    }
    return value;
}

// "<a> <b>".
QString spaced(QStringView a, QStringView b) {
    QString out(a.size() + 1 + b.size(), Qt::Uninitialized);
    QChar* p = out.data();
    std::copy(a.begin(), a.end(), p);
    p[a.size()] = u' ';
    std::copy(b.begin(), b.end(), p + a.size() + 1);
    return out;
}

// The details a title goes without, in their order in the label, and the texts around them. When the
// cuts search nothing (strip_info), the title reads only these texts and the details' order: a cut's
// neighbourhood is read past white space in the texts around, or stops at the last character of a
// detail, always a letter; each detail becomes one blank.
struct Around {
    Span span[3];
    char kind[3] = {};
    int count = 0;
    // The text before detail `k` (at `count`: after the last).
    QStringView piece(QStringView label, int k) const {
        const qsizetype begin = k ? span[k - 1].end : 0, end = k < count ? span[k].begin : label.size();
        return label.sliced(begin, end - begin);
    }
};

// Whether `n` UTF-16 units at `a` and `b` are the same, four at a time: the texts compared are short,
// where a call to compare memory costs more than the comparison.
inline bool same_units(const char16_t* a, const char16_t* b, qsizetype n) {
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
        quint64 x, y;
        std::memcpy(&x, a + i, sizeof x);
        std::memcpy(&y, b + i, sizeof y);
        if (x != y)
            return false;
    }
    for (; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// The texts made for the choices of one reply: a long menu repeats a few detail texts ("30 jours") and
// often its titles ("Pass Internet"), which its choices then share. Each text has one place, by its
// characters; a text met there replaces the one before. Titles have places of their own, so that a
// menu of distinct titles keeps its details shared.
class ReplyTexts {
public:
    // "<a> <b>".
    QString spaced(QStringView a, QStringView b) {
        // The place by the length and the characters at both ends of the number and of the unit (neither
        // is empty): a long menu's details differ there, if anywhere.
        const qsizetype n = a.size() + 1 + b.size();
        const quint64 h = quint64(n) | quint64(a.front().unicode()) << 8 | quint64(a.back().unicode()) << 24 |
                          quint64(b.front().unicode()) << 40 | quint64(b.back().unicode()) << 56;
        static_assert(std::tuple_size_v<decltype(details_)> == 32);
        QString& at = details_[(h * 0x9e3779b97f4a7c15ull) >> 59];
        // Read only: the text is shared.
        const char16_t* had = reinterpret_cast<const char16_t*>(at.constData());
        if (at.size() == n && had[a.size()] == u' ' && same_units(a.utf16(), had, a.size()) &&
            same_units(b.utf16(), had + a.size() + 1, b.size()))
            return at;
        at = parser::spaced(a, b);
        return at;
    }

    QString title(QStringView t) {
        std::size_t h = std::size_t(t.size());
        for (const QChar c : t)
            h = h * 31 + c.unicode();
        QString& at = titles_[h % titles_.size()];
        if (at.size() == t.size() && std::equal(t.begin(), t.end(), at.constData()))
            return at;
        at = t.toString();
        return at;
    }

    // The title last tidied, when `cut` is the text it was tidied from: the choices of a menu often
    // leave the same text once their details are cut out ("Pass Internet", then blanks).
    const QString* tidied_before(QStringView cut) const {
        if (last_title_.isNull() || cut.size() != last_cut_.size() ||
            !std::equal(cut.begin(), cut.end(), last_cut_.constData()))
            return nullptr;
        return &last_title_;
    }
    void tidied(QStringView cut, const QString& title) {
        last_cut_.clear();
        last_cut_.append(cut.data(), cut.size());
        last_title_ = title;
    }

    // The title kept for a label whose details stand among the same texts in the same order (see
    // Around), or null.
    const QString* around(QStringView label, const Around& a) const {
        if (!around_any_ || a.count != around_.count)
            return nullptr;
        for (int k = 0; k < a.count; ++k)
            if (a.kind[k] != around_.kind[k])
                return nullptr;
        const char16_t* kept = around_text_.constData();
        for (int k = 0; k <= a.count; ++k) {
            const QStringView piece = a.piece(label, k);
            if (piece.size() != piece_[k] || !same_units(piece.utf16(), kept, piece.size()))
                return nullptr;
            kept += piece.size();
        }
        return &around_title_;
    }
    void keep_around(QStringView label, const Around& a, const QString& title) {
        around_ = a;
        around_text_.clear();
        for (int k = 0; k <= a.count; ++k) {
            const QStringView piece = a.piece(label, k);
            piece_[k] = piece.size();
            around_text_.append(piece.utf16(), piece.size());
        }
        around_title_ = title;
        around_any_ = true;
    }

private:
    Around around_;
    qsizetype piece_[4] = {};
    QVarLengthArray<char16_t, 256> around_text_;
    QString around_title_;
    bool around_any_ = false;
    std::array<QString, 32> details_;
    std::array<QString, 8> titles_;
    QVarLengthArray<QChar, 256> last_cut_;
    QString last_title_;
};

// ---- the title: the label without its details, tidied ----

using Buffer = QVarLengthArray<QChar, 256>;

QStringView view(const Buffer& b) {
    return QStringView(b.constData(), b.size());
}

// The text before `span`, one blank, the text after it.
void cut(Buffer& b, Span span, qsizetype keep_before) {
    b[keep_before] = u' ';
    b.erase(b.begin() + keep_before + 1, b.begin() + span.end);
}

bool in_title_separators(QChar c) {
    const char16_t u = c.unicode();
    if (u < 0x80) {
        // - , ; | + / :
        constexpr quint64 low = (1ull << u'-') | (1ull << u',') | (1ull << u';') | (1ull << u'+') |
                                (1ull << u'/') | (1ull << u':');
        return u < 64 ? (low >> u) & 1 : u == u'|';
    }
    return u == 0x2013 || u == 0x2014 || u == 0x2022;
}

enum class TitleClass : std::uint8_t { Other, Space, Separator };

// A character of the title: white space, one of the separators, or any other.
inline TitleClass title_class(QChar c) {
    const char16_t u = c.unicode();
    if (u < 0x80) {
        static constexpr auto table = [] {
            std::array<TitleClass, 128> t{};
            for (char16_t x : {u' ', u'\t', u'\n', u'\v', u'\f', u'\r'})
                t[x] = TitleClass::Space;
            for (char16_t x : {u'-', u',', u';', u'|', u'+', u'/', u':'})
                t[x] = TitleClass::Separator;
            return t;
        }();
        return table[u];
    }
    if (is_space(u))
        return TitleClass::Space;
    return in_title_separators(c) ? TitleClass::Separator : TitleClass::Other;
}

// "\(\s*\)" by one blank, then each stretch of white space and separators holding two separators or more
// by " - ", then each run of white space by one blank; finally the separators and blanks at both ends go.
// The last two replacements are one pass.
QString tidy_title(const Buffer& text, ReplyTexts* texts) {
    const QStringView s = view(text);
    if (texts)
        if (const QString* before = texts->tidied_before(s))
            return *before;
    Buffer a;
    const bool parens = std::find(s.begin(), s.end(), u'(') != s.end();
    for (qsizetype i = 0; parens && i < s.size();) {
        if (s[i] == u'(') {
            const qsizetype j = skip_spaces(s, i + 1);
            if (j < s.size() && s[j] == u')') {
                a.append(u' ');
                i = j + 1;
                continue;
            }
        }
        a.append(s[i++]);
    }
    // Stretches of white space and separators: with two separators or more, " - "; otherwise each run of
    // white space in them becomes one blank (white space appears nowhere else). Written straight into the
    // title through a pointer: the text grows by at most one character per stretch.
    const QStringView t = parens ? view(a) : s;
    const qsizetype n = t.size();
    Buffer title(n + n / 2 + 3);
    QChar* const begin = title.data();
    QChar* out = begin;
    const QChar* const in = t.data();
    for (qsizetype i = 0; i < n;) {
        const QChar ch = in[i];
        const TitleClass cls = title_class(ch);
        if (cls == TitleClass::Other) {
            *out++ = ch;
            ++i;
            // The rest of a word: its characters are copied as they are.
            while (i < n && title_class(in[i]) == TitleClass::Other)
                *out++ = in[i++];
            continue;
        }
        // A lone blank between two other characters, as between most words.
        if (ch == u' ' && i + 1 < n && title_class(in[i + 1]) == TitleClass::Other) {
            *out++ = ch;
            ++i;
            continue;
        }
        qsizetype j = i;
        qsizetype separators = 0;
        for (TitleClass k; j < n && (k = title_class(in[j])) != TitleClass::Other; ++j)
            separators += k == TitleClass::Separator;
        if (separators >= 2) {
            *out++ = u' ';
            *out++ = u'-';
            *out++ = u' ';
        } else {
            for (qsizetype k = i; k < j; ++k) {
                if (title_class(in[k]) == TitleClass::Separator)
                    *out++ = in[k];
                else if (k == i || title_class(in[k - 1]) != TitleClass::Space)
                    *out++ = u' ';
            }
        }
        i = j;
    }
    const QChar* from = begin;
    const QChar* to = out;
    while (from < to && (*from == u' ' || in_title_separators(*from)))
        ++from;
    while (to > from && (to[-1] == u' ' || in_title_separators(to[-1])))
        --to;
    if (!texts)
        return QString(from, to - from);
    QString tidied = texts->title(QStringView(from, to - from));
    texts->tidied(s, tidied);
    return tidied;
}

// " -–—,;•|+/:" from both ends: a text the patterns cannot read keeps everything else.
QString strip_separators(QStringView s) {
    qsizetype b = 0, e = s.size();
    while (b < e && (s[b] == u' ' || in_title_separators(s[b])))
        ++b;
    while (e > b && (s[e - 1] == u' ' || in_title_separators(s[e - 1])))
        --e;
    return s.sliced(b, e - b).toString();
}

// The label's own details, as found in it, for the title.
struct Found {
    Detail data, validity;
};

// A detail of the label that is still the first of its kind in the text as cut so far, at its place
// there; or, without `at` found, none is there. Unknown (`known` false) once a cut may have changed that.
struct Known {
    bool known = false;
    Detail at;
};

// After `span` of `text` is cut to one blank. A detail found before the cut keeps all it reads. Elsewhere
// each run of digits reads what it read before (a cut begins with a digit and ends with a letter, which
// the blank answers alike) unless it could reach the cut through its digits, a decimal mark or white
// space: the character before the cut, past white space, must be none of these. Then a detail after the
// cut is only moved, and none stays none.
void after_cut(Known& k, QStringView text, Span span) {
    if (!k.known || (k.at.whole.found() && k.at.whole.end < span.begin))
        return;
    qsizetype b = span.begin;
    while (b > 0 && is_space(text[b - 1].unicode()))
        --b;
    if (b > 0) {
        qsizetype start = b - 1;
        if (start > 0 && text[start].isLowSurrogate() && text[start - 1].isHighSurrogate())
            --start;
        const char32_t c = code_at(text, start);
        if (is_digit(c) || c == u'.' || c == u',') {
            k.known = false;
            return;
        }
    }
    if (!k.at.whole.found())
        return;
    if (k.at.whole.begin < span.end) {
        k.known = false;
        return;
    }
    const qsizetype shift = span.end - span.begin - 1;
    for (Span* x : {&k.at.whole, &k.at.number, &k.at.unit})
        if (x->found()) {
            x->begin -= shift;
            x->end -= shift;
        }
}

// The label without its first price, its first data volume and its first validity (with the validity
// words before it), each cut leaving one blank, the next searched in the text the cut before left; then
// tidied. A detail found in the label is not searched again while the cuts leave it first (see
// after_cut). `price` is the price the title goes without (none: searched in the label). `searched`, when
// given, tells whether a detail was searched in the text (rather than known from `found`).
QString strip_info(QStringView label, bool readable, const Detail* price, const Found* found = nullptr,
                   ReplyTexts* texts = nullptr, bool* searched = nullptr) {
    if (!readable)
        return strip_separators(label);
    Buffer text;
    text.append(label.data(), label.size());
    Known data{found != nullptr, found ? found->data : Detail{}};
    Known validity{found != nullptr, found ? found->validity : Detail{}};
    const auto cut_and_follow = [&](Span span, qsizetype keep_before) {
        after_cut(data, view(text), span);
        after_cut(validity, view(text), span);
        cut(text, span, keep_before);
    };
    if (searched)
        *searched = !price || !data.known;
    const Detail p = price ? *price : find_price(label);
    if (p.whole.found())
        cut_and_follow(p.whole, p.whole.begin);
    if (searched && !data.known)
        *searched = true;
    if (const Detail d = data.known ? data.at : find_data(view(text)); d.whole.found()) {
        data.known = false;
        cut_and_follow(d.whole, d.whole.begin);
    }
    if (searched && !validity.known)
        *searched = true;
    if (const Detail v = validity.known ? validity.at : find_validity(view(text)); v.whole.found()) {
        const qsizetype words = validity_words_start(view(text).first(v.whole.begin));
        // The words go with the duration: the text before them, one blank, the text after the match.
        cut(text, v.whole, words >= 0 ? words : v.whole.begin);
    }
    return tidy_title(text, texts);
}

// Printable ASCII without two blanks in a row. Eight characters at a time where the processor compares
// eight at once; otherwise four at a time: in a lane below 0x80, adding 0x60 sets its bit 7 from 0x20
// on, adding 1 sets it at 0x7f, and adding 0x7f to the lane xor 0x20 leaves it clear only for a blank.
bool plain_ascii(QStringView s) {
    const qsizetype n = s.size();
    qsizetype i = 0;
    bool before = false;  // the character before `i` is a blank
#if defined(__SSE2__)
    const __m128i low = _mm_set1_epi16(0x1f), high = _mm_set1_epi16(0x7f), blank = _mm_set1_epi16(0x20);
    for (; i + 8 <= n; i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.utf16() + i));
        // Compared as signed: a unit from 0x8000 on is below 0x1f.
        if (_mm_movemask_epi8(_mm_and_si128(_mm_cmpgt_epi16(x, low), _mm_cmplt_epi16(x, high))) != 0xffff)
            return false;
        // Two bits for each unit that is a blank: shifted by two, the next unit's meet this one's.
        const int blanks = _mm_movemask_epi8(_mm_cmpeq_epi16(x, blank));
        if ((blanks & (blanks >> 2)) || (before && (blanks & 1)))
            return false;
        before = (blanks >> 15) & 1;
    }
#else
    constexpr quint64 lanes = 0x0001000100010001ull, bit7 = 0x0080 * lanes;
    quint64 blank_before = 0;  // bit 7 of the last lane: the character before was a blank
    for (; i + 4 <= n; i += 4) {
        quint64 x;
        std::memcpy(&x, s.data() + i, sizeof x);
        if (x & (0xff80 * lanes))
            return false;
        if ((~(x + 0x60 * lanes) & bit7) || ((x + lanes) & bit7))
            return false;
        const quint64 blank = ~((x ^ (0x20 * lanes)) + 0x7f * lanes) & bit7;
        if ((blank & ((blank << 16) | blank_before)) != 0)
            return false;
        blank_before = blank >> 48;
    }
    before = blank_before != 0;
#endif
    for (; i < n; ++i) {
        const char16_t u = s[i].unicode();
        if (char16_t(u - 0x20) >= 0x5f || (u == u' ' && before))
            return false;
        before = u == u' ';
    }
    return true;
}

// The label unchanged when it is already simplified (QString::simplified, without a copy to look).
QString simplified(QStringView s) {
    const qsizetype n = s.size();
    // Printable ASCII and single blanks inside, as most labels are: nothing to look at twice.
    if (plain_ascii(s) && (n == 0 || (s.front() != u' ' && s.back() != u' ')))
        return s.toString();
    bool plain = n == 0 || (!s.front().isSpace() && !s.back().isSpace());
    for (qsizetype i = 0; plain && i < n; ++i)
        if (s[i].isSpace() && (s[i] != u' ' || s[i + 1].isSpace()))
            plain = false;
    return plain ? s.toString() : s.toString().simplified();
}

QString translate_arabic_digits(QStringView s) {
    QString out = s.toString();
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if (u >= 0x0660 && u <= 0x0669)
            c = QChar(u'0' + (u - 0x0660));
    }
    return out;
}

// Every key a choice can have: "#", "*" and one to three ASCII digits, each ending with a null in a slot
// of its own, so that the choices of a long menu share their keys as they would share a literal.
struct KeyTable {
    char16_t slot[2 + 10 + 100 + 1000][4] = {};
};

constexpr KeyTable make_key_table() {
    KeyTable t;
    t.slot[0][0] = u'#';
    t.slot[1][0] = u'*';
    int at = 2;
    for (int length = 1, count = 10; length <= 3; ++length, count *= 10)
        for (int v = 0; v < count; ++v, ++at)
            for (int k = length - 1, x = v; k >= 0; --k, x /= 10)
                t.slot[at][k] = char16_t(u'0' + x % 10);
    return t;
}

constexpr KeyTable kKeyTable = make_key_table();

// The key with its Arabic-Indic digits translated.
QString key_text(QStringView s) {
    const auto shared = [](int slot, qsizetype length) {
        return QString::fromRawData(reinterpret_cast<const QChar*>(kKeyTable.slot[slot]), length);
    };
    if (s.size() == 1 && (s[0] == u'#' || s[0] == u'*'))
        return shared(s[0] == u'#' ? 0 : 1, 1);
    if (s.isEmpty() || s.size() > 3)
        return translate_arabic_digits(s);
    int value = 0;
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            value = value * 10 + (u - u'0');
        else if (u >= 0x0660 && u <= 0x0669)
            value = value * 10 + (u - 0x0660);
        else
            return translate_arabic_digits(s);
    }
    return shared((s.size() == 1 ? 2 : s.size() == 2 ? 12 : 112) + value, s.size());
}

// Detail texts of the most common forms, "<number> <unit>": one or two ASCII digits (three for a data
// volume) and a unit as these write it, each ending with a null in a slot of its own, so that the choices
// of a long menu share them as they would share a literal.
struct CommonUnit {
    std::u16string_view unit;
    int digits;
    constexpr qsizetype texts() const { return digits == 3 ? 1110 : 110; }  // by length, then value
    constexpr qsizetype width() const { return digits + 1 + qsizetype(unit.size()) + 1; }
};

constexpr CommonUnit kCommonUnits[] = {{u"Go", 3}, {u"Mo", 3}, {u"jours", 2}, {u"jour", 2},
                                       {u"j", 2},  {u"h", 2},  {u"mois", 2}};

constexpr qsizetype common_texts_size() {
    qsizetype n = 0;
    for (const CommonUnit& u : kCommonUnits)
        n += u.texts() * u.width();
    return n;
}

struct CommonTexts {
    char16_t text[common_texts_size()] = {};
};

constexpr CommonTexts make_common_texts() {
    CommonTexts t;
    qsizetype at = 0;
    for (const CommonUnit& u : kCommonUnits)
        for (int length = 1, count = 10; length <= u.digits; ++length, count *= 10)
            for (int v = 0; v < count; ++v, at += u.width()) {
                for (int k = length - 1, x = v; k >= 0; --k, x /= 10)
                    t.text[at + k] = char16_t(u'0' + x % 10);
                t.text[at + length] = u' ';
                for (std::size_t k = 0; k < u.unit.size(); ++k)
                    t.text[at + length + 1 + qsizetype(k)] = u.unit[k];
            }
    return t;
}

constexpr CommonTexts kCommonTexts = make_common_texts();

// Where each unit's texts begin.
constexpr auto kCommonBase = [] {
    std::array<qsizetype, std::size(kCommonUnits)> base{};
    qsizetype at = 0;
    for (std::size_t k = 0; k < base.size(); ++k) {
        base[k] = at;
        at += kCommonUnits[k].texts() * kCommonUnits[k].width();
    }
    return base;
}();
static_assert(kCommonUnits[0].unit == u"Go" && kCommonUnits[1].unit == u"Mo" &&
              kCommonUnits[2].unit == u"jours" && kCommonUnits[3].unit == u"jour" &&
              kCommonUnits[4].unit == u"j" && kCommonUnits[5].unit == u"h" &&
              kCommonUnits[6].unit == u"mois");

// "<number> <unit>" from the common texts, or a null text when it is none of them.
QString common_detail_text(QStringView number, QStringView unit) {
    const qsizetype length = number.size();
    if (length > 3)
        return QString();
    int value = 0;
    for (const QChar c : number) {
        const char16_t u = c.unicode();
        if (u < u'0' || u > u'9')
            return QString();
        value = value * 10 + (u - u'0');
    }
    // The only unit that can be the one written, by its length and first letter.
    int k;
    switch (unit.size()) {
        case 1:
            k = unit[0] == u'j' ? 4 : 5;
            break;
        case 2:
            k = unit[0] == u'G' ? 0 : 1;
            break;
        case 4:
            k = unit[0] == u'j' ? 3 : 6;
            break;
        case 5:
            k = 2;
            break;
        default:
            return QString();
    }
    const CommonUnit& u = kCommonUnits[k];
    if (length > u.digits || unit.size() != qsizetype(u.unit.size()) ||
        !same_units(u.unit.data(), unit.utf16(), unit.size()))
        return QString();
    const qsizetype slot = (length == 1 ? 0 : length == 2 ? 10 : 110) + value;
    return QString::fromRawData(
        reinterpret_cast<const QChar*>(kCommonTexts.text + kCommonBase[std::size_t(k)] + slot * u.width()),
        length + 1 + unit.size());
}

// The text without the colons that end it.
QStringView rstrip_colons(QStringView s) {
    qsizetype e = s.size();
    while (e > 0 && s[e - 1] == u':')
        --e;
    return s.first(e);
}

bool is_ascii_digits(const QString& s) {
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// ---- lines ----

// The label of a choice line ends where its trailing white space begins; it cannot hold a line feed
// (looked for only where the line may hold one: `feeds`).
Span label_span(QStringView line, qsizetype start, bool feeds) {
    qsizetype end = line.size();
    while (end > start && is_space(line[end - 1].unicode()))
        --end;
    if (feeds && std::find(line.begin() + start, line.begin() + end, u'\n') != line.begin() + end)
        return {};
    return {start, end};
}

struct ChoiceLine {
    Span key, label;
    bool loose = false;
    bool plain = false;  // the label is printable ASCII without two blanks in a row (already simplified)
    bool found() const { return key.found(); }
};

// A choice's key at `i`: "#", "*" or one to three key digits; not found when there is none.
Span key_span(QStringView line, qsizetype i) {
    const qsizetype n = line.size();
    if (i < n && (line[i] == u'#' || line[i] == u'*'))
        return {i, i + 1};
    qsizetype k = i;
    while (k < n && k - i < 3 && is_key_digit(line[k]))
        ++k;
    if (k == i)
        return {};
    return {i, k};
}

// "^\s*[(\[]?\s*(?P<key>KEY)\s*[)\].:\-–—]+(?:\s+|(?=\D))(?P<label>\S.*?)\s*$", KEY one to three key
// digits or "#" or "*". After the separators, the label starts past the blanks, or at once on any other
// character that is no digit; before a digit, at the end, or with only blanks left, the run of separators
// gives back its last one as the label's first character (when it has two or more).
ChoiceLine strict_line(QStringView line, bool feeds) {
    const qsizetype n = line.size();
    qsizetype i = skip_spaces(line, 0);
    if (i < n && (line[i] == u'(' || line[i] == u'['))
        i = skip_spaces(line, i + 1);
    const Span key = key_span(line, i);
    if (!key.found())
        return {};
    const qsizetype run = skip_spaces(line, key.end);
    qsizetype e = run;
    while (e < n && is_separator(line[e]))
        ++e;
    if (e == run)
        return {};
    qsizetype start = -1;
    if (e < n && is_space(line[e].unicode())) {
        const qsizetype w = skip_spaces(line, e);
        if (w < n)
            start = w;
    } else if (e < n && !is_digit(code_at(line, e))) {
        start = e;
    }
    if (start < 0) {
        if (e - run < 2)
            return {};
        start = e - 1;
    }
    const Span label = label_span(line, start, feeds);
    if (!label.found())
        return {};
    return {key, label, false};
}

// "^\s*(?P<key>KEY)\s+(?P<label>[^\W\d_].*?)\s*$": blanks after the key, then a letter (or a number that
// is no decimal digit).
ChoiceLine loose_line(QStringView line, bool feeds) {
    const qsizetype n = line.size();
    const qsizetype i = skip_spaces(line, 0);
    const Span key = key_span(line, i);
    if (!key.found())
        return {};
    const qsizetype w = skip_spaces(line, key.end);
    if (w == key.end || w >= n)
        return {};
    const char32_t first = code_at(line, w);
    if (!is_word(first) || is_digit(first) || first == u'_')
        return {};
    const Span label = label_span(line, w, feeds);
    if (!label.found())
        return {};
    return {key, label, true};
}

// A line holding half of a surrogate pair is no choice; it is looked for only in a line that reads as one.
ChoiceLine choice_line(QStringView line, bool feeds) {
    ChoiceLine c = strict_line(line, feeds);
    if (!c.found())
        c = loose_line(line, feeds);
    if (!c.found())
        return c;
    // A plain label holds no surrogate: only the rest of the line is looked at.
    const QStringView label = c.label.in(line);
    c.plain = plain_ascii(label) && (label.isEmpty() || (label.front() != u' ' && label.back() != u' '));
    if (c.plain
            ? has_lone_surrogate(line.first(c.label.begin)) || has_lone_surrogate(line.sliced(c.label.end))
            : has_lone_surrogate(line))
        return {};
    return c;
}

bool looks_like_continuation(QStringView line) {
    const QStringView s = line.trimmed();
    if (s.isEmpty())
        return false;
    const char32_t first = code_at(s, 0);
    if (QChar::isLower(first))
        return true;
    switch (first) {
        case u'(':
        case u'+':
        case u'-':
        case u'/':
        case u'&':
        case u',':
        case u'.':
            return true;
        default:
            return first >= u'0' && first <= u'9';
    }
}

void extract_info(Choice& choice, bool readable, ReplyTexts* texts = nullptr, bool plain = false);

// `readable`: the label holds no half of a surrogate pair (known for the items the scanner found).
// Fills `c`, a choice as made by default (in place: a long menu's choices are not moved once more).
// `plain`: the label is known to be simplified already.
void fill_choice(Choice& c, QStringView key, QStringView label, QStringView group, bool readable,
                 ReplyTexts* texts = nullptr, bool plain = false) {
    c.key = key_text(key);
    c.label = plain ? label.toString() : simplified(label);
    if (!group.isNull())
        c.group = group.toString();
    c.is_nav = readable && starts_with_navigation(c.label);
    extract_info(c, readable, texts, plain);
}

Choice make_choice(QStringView key, QStringView label, QStringView group, bool readable,
                   ReplyTexts* texts = nullptr) {
    Choice c;
    fill_choice(c, key, label, group, readable, texts);
    return c;
}

// The line analysis over views of the reply: header and footer lines stay views until they are kept.
struct Analysis {
    QList<QStringView> header;
    QList<Choice> choices;
    QList<QStringView> footer;
    QList<bool> loose;
};

// Room for the choices after the second one, whose line is at `it`: as many as the lines read so far
// promise in the rest (for a text's lines: see LinesOf).
qsizetype more_choices(const QList<QStringView>& lines, QList<QStringView>::const_iterator it) {
    return lines.cend() - it - 1;
}

class LinesOf;

// `Lines`: views of lines, which may hold line feeds unless they are a text's LinesOf.
template <class Lines>
Analysis analyse_lines(const Lines& lines) {
    Analysis out;
    QStringView group;
    // The last choice took joined lines: its details are read once, when it is complete, so that a
    // long run of joined lines costs each line once. `readable`: its label holds no half of a surrogate
    // pair.
    bool joined = false, readable = true;
    ReplyTexts texts;
    auto complete_last = [&] {
        if (joined)
            extract_info(out.choices.last(), readable, &texts);
        joined = false;
    };
    for (auto it = lines.begin(); it != lines.end(); ++it) {
        const QStringView line = *it;
        // A blank line reads as no choice.
        const ChoiceLine m = choice_line(line, !std::is_same_v<Lines, LinesOf>);
        if (m.found()) {
            complete_last();
            // A long menu's list is made about once: at its second choice, for as many as the text
            // promises.
            if (out.choices.size() == 1) {
                const qsizetype more = more_choices(lines, it);
                out.choices.reserve(2 + more);
                out.loose.reserve(2 + more);
            }
            fill_choice(out.choices.emplace_back(), m.key.in(line), m.label.in(line), group, true, &texts,
                        m.plain);
            out.loose.append(m.loose);
            readable = true;
            group = QStringView();
            out.footer.clear();
            continue;
        }
        const QStringView stripped = line.trimmed();
        if (stripped.isEmpty())
            continue;
        if (out.choices.isEmpty()) {
            out.header.append(stripped);
        } else if (looks_like_continuation(line)) {
            // A line the patterns cannot read makes the whole label unreadable to them: the details of
            // the label so far are read first, as they would have been line by line.
            if (readable && has_lone_surrogate(stripped)) {
                complete_last();
                readable = false;
            }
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
    if (out.choices.capacity() > out.choices.size() + out.choices.size() / 2 + 16) {
        out.choices.squeeze();
        out.loose.squeeze();
    }
    return out;
}

// The lines of a text split at line feeds, as views.
class LinesOf {
public:
    explicit LinesOf(QStringView text) : text_(text) {}
    struct Iterator {
        QStringView text;
        qsizetype at;  // start of the current line; past the end when done
        qsizetype end;
        QStringView operator*() const { return text.sliced(at, end - at); }
        Iterator& operator++() {
            at = end + 1;
            end = at <= text.size() ? next_end() : at;
            return *this;
        }
        bool operator!=(const Iterator& o) const { return at != o.at; }
        qsizetype next_end() const {
#if defined(__SSE2__)
            // Eight characters at a time: a line is short, where a call to search costs more.
            const qsizetype n = text.size();
            const __m128i feed = _mm_set1_epi16(u'\n');
            qsizetype i = at;
            for (; i + 8 <= n; i += 8) {
                const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.utf16() + i));
                if (const int m = _mm_movemask_epi8(_mm_cmpeq_epi16(x, feed)))
                    return i + std::countr_zero(unsigned(m)) / 2;
            }
            while (i < n && text[i] != u'\n')
                ++i;
            return i;
#else
            const qsizetype f = text.indexOf(u'\n', at);
            return f < 0 ? text.size() : f;
#endif
        }
    };
    Iterator begin() const {
        Iterator it{text_, 0, 0};
        it.end = it.next_end();
        return it;
    }
    Iterator end() const {
        return {text_, text_.size() + 1, text_.size() + 1};
    }
    QStringView text() const {
        return text_;
    }

private:
    QStringView text_;
};

qsizetype more_choices(const LinesOf& lines, const LinesOf::Iterator& it) {
    const qsizetype read = it.end + 1, left = lines.text().size() - read;
    if (left <= 0)
        return 0;
    // Two choices in `read` characters; a choice line takes three characters at least.
    return std::min(left / 3, left * 2 / read + left / (4 * read) + 4);
}

QString join_lines(const QList<QStringView>& lines) {
    QString out;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i)
            out += u'\n';
        out += lines[i];
    }
    return out;
}

// The items a text may hold, false only when none can be found: `inline_item`, a key digit followed,
// after white space, by one of ":.)-"; `prose_item`, a key digit followed by white space and a "p".
struct MayHold {
    bool inline_item = false, prose_item = false;
};

MayHold may_hold_items(QStringView s) {
    MayHold out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t u = s[i].unicode();
        if (char16_t(u - u'0') > 9 && char16_t(u - 0x0660) > 9)  // no key digit
            continue;
        const qsizetype j = skip_spaces(s, i + 1);
        if (j >= s.size())
            break;
        const QChar c = s[j];
        if (c == u':' || c == u'.' || c == u')' || c == u'-')
            out.inline_item = true;
        else if (j > i + 1 && (c == u'p' || c == u'P'))
            out.prose_item = true;
        if (out.inline_item && out.prose_item)
            break;
    }
    return out;
}

// The input prompt pattern can match only where the text ends with a colon and white space, or holds one
// of these words, which every other match of the pattern holds ("veuillez entrer" holds "entrer", "type
// in" holds "type"). The words are looked for without case by an automaton read once over the text,
// every character that the pattern takes for a word's letter without case reading as that letter (both
// ASCII cases, the long s for "s").
class PromptWords {
public:
    PromptWords() {
        static constexpr std::u16string_view words[] = {
            u"entrez",      u"entrer", u"saisissez", u"saisir", u"tapez", u"taper",
            u"introduisez", u"donnez", u"indiquez",  u"enter",  u"type",  u"input",
            u"أدخل",        u"ادخل",   u"إدخال",     u"ادخال",  u"اكتب",  u"اختر"};
        int classes = 1;  // 0: any other character
        for (std::u16string_view word : words)
            for (char16_t c : word) {
                std::uint8_t& k = c < 0x80 ? ascii_[c] : arabic_[c - 0x600];
                if (!k) {
                    Q_ASSERT(classes < kClasses);
                    k = std::uint8_t(classes++);
                    if (c >= u'a' && c <= u'z')
                        ascii_[c - 32] = k;
                }
            }
        // The words' tree, then each state's moves completed by those of its longest proper suffix.
        std::vector<std::array<int, kClasses>> move(1);
        std::vector<bool> end(1);
        for (std::u16string_view word : words) {
            int state = 0;
            for (char16_t c : word) {
                const int k = class_of(c);
                if (!move[state][k]) {
                    move[state][k] = int(move.size());
                    move.emplace_back();
                    end.push_back(false);
                }
                state = move[state][k];
            }
            end[state] = true;
        }
        std::vector<int> suffix(move.size()), order{0};
        for (std::size_t at = 0; at < order.size(); ++at) {
            const int state = order[at];
            for (int k = 0; k < kClasses; ++k) {
                const int to = move[state][k];
                if (to && (state || k)) {
                    suffix[to] = state ? move[suffix[state]][k] : 0;
                    end[to] = end[to] || end[suffix[to]];
                    order.push_back(to);
                } else {
                    move[state][k] = state ? move[suffix[state]][k] : 0;
                }
            }
        }
        classes_.resize(0x10000);
        for (std::size_t u = 0; u < classes_.size(); ++u)
            classes_[u] =
                std::uint8_t(class_of(char16_t(u)) | (is_key_digit(QChar(char16_t(u))) ? kKeyDigit : 0));
        // A move that ends a word leads to kFound, where the reading stops.
        Q_ASSERT(move.size() < kFound);
        next_.resize(move.size() * kClasses);
        for (std::size_t state = 0; state < move.size(); ++state)
            for (int k = 0; k < kClasses; ++k) {
                const int to = move[state][k];
                next_[state * kClasses + k] = end[std::size_t(to)] ? kFound : std::uint8_t(to);
            }
    }

    // Whether the words are in `s`, and the items it may hold (as may_hold_items), in one reading.
    bool read(QStringView s, MayHold& may) const {
        std::size_t state = 0;
        bool found = false;
        const qsizetype n = s.size();
        for (qsizetype i = 0; i < n; ++i) {
            const std::uint8_t k = classes_[s[i].unicode()];
            if (!found) {
                state = next_[state * kClasses + (k & kClassMask)];
                found = state == kFound;
            }
            if (k & kKeyDigit) {
                const qsizetype j = skip_spaces(s, i + 1);
                if (j >= n)
                    break;  // white space to the end: no word, no digit
                const QChar c = s[j];
                if (c == u':' || c == u'.' || c == u')' || c == u'-')
                    may.inline_item = true;
                else if (j > i + 1 && (c == u'p' || c == u'P'))
                    may.prose_item = true;
            }
            if (found && may.inline_item && may.prose_item)
                break;
        }
        return found;
    }

private:
    static constexpr int kClasses = 32;
    static constexpr std::uint8_t kFound = 255;
    static constexpr std::uint8_t kClassMask = kClasses - 1, kKeyDigit = 0x80;

    int class_of(char16_t u) const {
        if (u < 0x80)
            return ascii_[u];
        if (u >= 0x0600 && u < 0x0700)
            return arabic_[u - 0x0600];
        return u == 0x017f ? ascii_[u's'] : 0;
    }

    std::array<std::uint8_t, 128> ascii_{};
    std::array<std::uint8_t, 256> arabic_{};
    std::vector<std::uint8_t> next_;
    std::vector<std::uint8_t> classes_;  // of every UTF-16 unit, with kKeyDigit for the keys' digits
};

// The input prompt pattern's other alternative: a colon, then white space to the end.
bool ends_with_colon(QStringView s) {
    qsizetype e = s.size();
    while (e > 0 && is_space(s[e - 1].unicode()))
        --e;
    return e > 0 && (s[e - 1] == u':' || s[e - 1] == u'\uff1a');
}

// What a reply without a list may hold: items (see may_hold_items) and the input prompt's words.
struct ReplyWords {
    MayHold items;
    bool prompt_words = false;
};

ReplyWords read_reply_words(QStringView s) {
    static const PromptWords words;
    ReplyWords out;
    out.prompt_words = words.read(s, out.items);
    return out;
}

// The details in their order and the texts around them; false when two of them overlap.
bool around_details(const Detail& price, const Found& found, Around& a) {
    const Detail* details[] = {&price, &found.data, &found.validity};
    for (int i = 0; i < 3; ++i)
        if (details[i]->whole.found()) {
            a.span[a.count] = details[i]->whole;
            a.kind[a.count++] = "pdv"[i];
        }
    // In their order in the label: three at most.
    const auto order = [&](int x, int y) {
        if (a.span[y].begin < a.span[x].begin) {
            std::swap(a.span[x], a.span[y]);
            std::swap(a.kind[x], a.kind[y]);
        }
    };
    if (a.count > 1)
        order(0, 1);
    if (a.count > 2) {
        order(1, 2);
        order(0, 1);
    }
    for (int k = 1; k < a.count; ++k)
        if (a.span[k].begin < a.span[k - 1].end)
            return false;
    return true;
}

// `plain`: the label is known to be plain (see plain_ascii).
void extract_info(Choice& choice, bool readable, ReplyTexts* texts, bool plain) {
    const QStringView label = choice.label;
    if (!readable) {
        // The patterns read nothing here; an earlier price stays.
        if (choice.has_info()) {
            const QString stripped = strip_separators(label);
            choice.title = stripped.isEmpty() ? choice.label : stripped;
        } else {
            choice.title = choice.label;
        }
        return;
    }
    Detail price;
    Found found;
    if (plain)
        PlainDetails(label).find(&price, &found.data, &found.validity);
    else
        find_details(label, &price, &found.data, &found.validity);
    const bool in_label = price.whole.found();
    Buffer joined;
    if (!in_label && !choice.group.isEmpty()) {
        // A price in the group title counts for the item; it may run on into the label.
        joined.append(choice.group.constData(), choice.group.size());
        joined.append(u' ');
        joined.append(label.data(), label.size());
        if (!has_lone_surrogate(choice.group))
            price = find_price(view(joined));
    }
    if (price.whole.found()) {
        // A digit run beyond 64 bits is no price.
        if (const auto v = price_value(price.number.in(in_label ? label : view(joined))))
            choice.price_da = *v;
    }
    const auto text_of = [&](const Detail& d) {
        const QStringView number = d.number.in(label), unit = d.unit.in(label);
        if (QString common = common_detail_text(number, unit); !common.isNull())
            return common;
        return texts ? texts->spaced(number, unit) : spaced(number, unit);
    };
    if (found.validity.whole.found())
        choice.validity = text_of(found.validity);
    if (found.data.whole.found())
        choice.data = text_of(found.data);

    if (choice.has_info()) {
        static const Detail none;
        const Detail* cut_price = in_label ? &price : &none;
        Around a;
        const bool keyed = texts && around_details(*cut_price, found, a);
        if (keyed)
            if (const QString* kept = texts->around(label, a)) {
                choice.title = kept->isEmpty() ? choice.label : *kept;
                return;
            }
        bool searched = false;
        QString stripped = strip_info(label, true, cut_price, &found, texts, &searched);
        if (keyed && !searched)
            texts->keep_around(label, a, stripped);
        if (!stripped.isEmpty()) {
            choice.title = std::move(stripped);
            return;
        }
    }
    choice.title = choice.label;
}

}  // namespace

Choice _make_choice(const QString& key, const QString& label, const QString& group) {
    return make_choice(key, label, group, !has_lone_surrogate(label));
}

void _extract_info(Choice& choice) {
    extract_info(choice, !has_lone_surrogate(choice.label));
}

QString _strip_info(const Choice& choice) {
    return strip_info(choice.label, !has_lone_surrogate(choice.label), nullptr);
}

bool _looks_like_continuation(const QString& line) {
    return looks_like_continuation(line);
}

LineAnalysis _parse_lines(const QStringList& lines) {
    QList<QStringView> views;
    views.reserve(lines.size());
    for (const QString& l : lines)
        views.append(l);
    Analysis a = analyse_lines(views);
    LineAnalysis out;
    for (QStringView h : a.header)
        out.header.append(h.toString());
    out.choices = std::move(a.choices);
    for (QStringView f : a.footer)
        out.footer.append(f.toString());
    out.loose = std::move(a.loose);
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

namespace {

// A choice written inside a line ("1:Oui 2:Non") or in prose ("pour X tapez 1"), and the text it was read
// from.
struct WrittenItem {
    QString key, label, whole;
};

// The choices of a reply without a list: two or more written inside its lines, else two or more in prose.
QList<WrittenItem> items_in_lines(const LinesOf& lines, const QString& norm, MayHold may) {
    QList<WrittenItem> inline_items;
    for (const QStringView line : lines) {
        if (!may.inline_item || !may_hold_items(line).inline_item)
            continue;
        auto it = INLINE().globalMatch(line);
        while (it.hasNext()) {
            const auto m = it.next();
            inline_items.append({m.captured(u"key"), m.captured(u"label"), m.captured(0)});
        }
    }
    if (inline_items.size() >= 2)
        return inline_items;
    QList<WrittenItem> prose_items;
    if (may.prose_item) {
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
    }
    return prose_items;
}

}  // namespace

ParsedScreen parse_ussd(const QString& text) {
    QString norm = text;
    if (norm.contains(u'\r')) {
        norm.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        norm.replace(u'\r', u'\n');
    }
    norm = norm.trimmed();
    if (norm.isEmpty())
        return ParsedScreen{QString(""), QStringLiteral("empty"), QString(""), {}, QString(""), std::nullopt,
                            nullptr};

    const LinesOf lines(norm);
    Analysis a = analyse_lines(lines);
    if (!a.choices.isEmpty() && !_loose_list_is_coherent(a.choices, a.loose))
        a = Analysis{};

    QString header;
    ReplyWords words;
    if (a.choices.isEmpty()) {
        words = read_reply_words(norm);
        const QList<WrittenItem> items = items_in_lines(lines, norm, words.items);
        for (const WrittenItem& item : items)
            a.choices.append(make_choice(item.key, item.label, QStringView(), true));
        if (!items.isEmpty()) {
            const qsizetype at = norm.indexOf(items.first().whole);
            header = QStringView(norm).first(at < 0 ? 0 : at).trimmed().toString();
            a.footer.clear();
        }
    } else {
        header = join_lines(a.header);
    }

    // The rating reads the reply's wording on its first need, once for all its choices.
    if (!a.choices.isEmpty())
        return ParsedScreen{
            norm,         QStringLiteral("menu"),         header, a.choices, join_lines(a.footer),
            std::nullopt, std::make_shared<WordingOnce>()};
    // The pattern runs only where its words or its colon are.
    const QString kind =
        (words.prompt_words || ends_with_colon(norm)) && INPUT_PROMPT().match(norm).hasMatch()
            ? QStringLiteral("input")
            : QStringLiteral("final");
    return ParsedScreen{norm, kind, norm, {}, QString(""), std::nullopt, std::make_shared<WordingOnce>()};
}

bool is_secret_prompt(const QString& text) {
    return SECRET_PROMPT().match(text).hasMatch();
}

bool has_price(const QString& text) {
    // As the price pattern reads it: nothing in a text holding half of a surrogate pair.
    return !has_lone_surrogate(text) && find_price(text).whole.found();
}

}  // namespace parlune::parser
