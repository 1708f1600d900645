#include "base/text.h"

#include <QChar>
#include <QList>
#include <cstring>
#include <limits>

namespace parlune::base {

// Each unit counts but the second half of a surrogate pair. Four units are looked at together while none
// of them is a surrogate half, the usual case: a reply of megabytes is counted whole to say how much of it is
// not shown.
qsizetype cp_len(QStringView s) {
    const char16_t* u = s.utf16();
    const qsizetype n = s.size();
    constexpr quint64 kTop = 0xf800f800f800f800ULL;   // the bits that tell a surrogate half
    constexpr quint64 kHalf = 0xd800d800d800d800ULL;  // a surrogate half's
    constexpr quint64 kOne = 0x0001000100010001ULL;
    constexpr quint64 kSign = 0x8000800080008000ULL;
    qsizetype pairs = 0;
    qsizetype i = 0;
    const auto pair_at = [&](qsizetype j) {
        return QChar::isHighSurrogate(u[j]) && j + 1 < n && QChar::isLowSurrogate(u[j + 1]);
    };
    for (; i + 4 <= n; i += 4) {
        quint64 w;
        std::memcpy(&w, u + i, sizeof w);
        const quint64 z = (w & kTop) ^ kHalf;  // a lane is zero where its unit is a surrogate half
        if (((z - kOne) & ~z & kSign) == 0)
            continue;
        for (qsizetype j = i; j < i + 4; ++j)
            pairs += pair_at(j) ? 1 : 0;
    }
    for (; i < n; ++i)
        pairs += pair_at(i) ? 1 : 0;
    return n - pairs;
}

QString cp_left(QStringView s, qsizetype n) {
    if (n <= 0)
        return QString();
    qsizetype i = 0, count = 0;
    while (i < s.size() && count < n) {
        if (QChar::isHighSurrogate(s[i].unicode()) && i + 1 < s.size() &&
            QChar::isLowSurrogate(s[i + 1].unicode()))
            i += 2;
        else
            i += 1;
        ++count;
    }
    return s.left(i).toString();
}

static bool is_line_break(QChar c) {
    switch (c.unicode()) {
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x1C:
        case 0x1D:
        case 0x1E:
        case 0x85:
        case 0x2028:
        case 0x2029:
            return true;
        default:
            return false;
    }
}

QStringList split_lines(QStringView s) {
    QStringList out;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < s.size()) {
        const QChar c = s[i];
        if (is_line_break(c)) {
            out << s.mid(start, i - start).toString();
            if (c == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n')
                ++i;
            ++i;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < s.size())
        out << s.mid(start).toString();
    return out;
}

QStringList split_lf(const QString& s) {
    return s.split(u'\n');
}

int digit_value(char32_t c) {
    if (c >= U'0' && c <= U'9')
        return int(c - U'0');
    if (c < 0x80)
        return -1;
    if (QChar::category(c) != QChar::Number_DecimalDigit)
        return -1;
    return QChar::digitValue(c);
}

std::optional<qint64> parse_digits(QStringView s) {
    if (s.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (char32_t c : s.toUcs4()) {
        const int d = digit_value(c);
        if (d < 0)
            return std::nullopt;
        if (value > (std::numeric_limits<qint64>::max() - d) / 10)
            return std::nullopt;
        value = value * 10 + d;
    }
    return value;
}

QString ascii_digits(QStringView s) {
    QString out;
    for (char32_t c : s.toUcs4()) {
        const int d = digit_value(c);
        if (d >= 0)
            out += QChar(u'0' + d);
    }
    return out;
}

namespace {

// Marks that join digits into one number: decimal and grouping marks (Arabic ones included), the
// separators of a date and of a time.
bool joins_digits(QChar c) {
    switch (c.unicode()) {
        case u'.':
        case u',':
        case u'/':
        case u'-':
        case u':':
        case 0x066b:  // Arabic decimal separator
        case 0x066c:  // Arabic thousands separator
            return true;
        default:
            return false;
    }
}

bool ascii_digit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// `s` with every digit of any script as its ASCII digit, and where each unit of it starts in `s`
// (one more entry: the end). Empty `at` when nothing changed.
struct Folded {
    QString text;
    QList<qsizetype> at;
    qsizetype source(qsizetype i) const { return at.isEmpty() ? i : at[i]; }
};

Folded fold_digits(const QString& s) {
    Folded f;
    bool changed = false;
    for (QChar c : s)
        if (c.unicode() >= 0x0660) {
            changed = true;
            break;
        }
    if (!changed) {
        f.text = s;  // no digit beyond ASCII below U+0660
        return f;
    }
    f.text.reserve(s.size());
    f.at.reserve(s.size() + 1);
    for (qsizetype i = 0; i < s.size();) {
        char32_t c = s.at(i).unicode();
        qsizetype width = 1;
        if (s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(s.at(i), s.at(i + 1));
            width = 2;
        }
        const int d = digit_value(c);
        if (d >= 0) {
            f.text += QChar(u'0' + d);
            f.at.append(i);
        } else {
            for (qsizetype k = 0; k < width; ++k) {
                f.text += s.at(i + k);
                f.at.append(i + k);
            }
        }
        i += width;
    }
    f.at.append(s.size());
    return f;
}

}  // namespace

QString replace_standalone(const QString& text, const QString& part, const QString& with) {
    if (part.isEmpty())
        return text;
    const QString needle = fold_digits(part).text;
    const Folded folded = fold_digits(text);
    const QString& t = folded.text;
    const qsizetype n = t.size();
    // Part of a larger number: a digit next to it, or a mark between it and a digit.
    auto joined_before = [&](qsizetype at) {
        return at > 0 &&
               (ascii_digit(t[at - 1]) || (at > 1 && joins_digits(t[at - 1]) && ascii_digit(t[at - 2])));
    };
    auto joined_after = [&](qsizetype end) {
        return end < n &&
               (ascii_digit(t[end]) || (end + 1 < n && joins_digits(t[end]) && ascii_digit(t[end + 1])));
    };
    QString out;
    qsizetype copied = 0;     // in `text`
    qsizetype free_from = 0;  // in the folded text: where the next occurrence may start
    for (qsizetype at = t.indexOf(needle); at >= 0; at = t.indexOf(needle, at + 1)) {
        const qsizetype end = at + needle.size();
        if (at < free_from || joined_before(at) || joined_after(end))
            continue;
        const qsizetype from = folded.source(at);
        out += QStringView(text).mid(copied, from - copied);
        out += with;
        copied = folded.source(end);
        free_from = end;
    }
    if (free_from == 0)
        return text;
    out += QStringView(text).mid(copied);
    return out;
}

QString html_escape(const QString& s) {
    QString out = s.toHtmlEscaped();
    out.replace(u'\'', QStringLiteral("&#x27;"));
    return out;
}

}  // namespace parlune::base
