#include "base/text.h"

#include <QChar>
#include <limits>

namespace parlune::base {

qsizetype cp_len(QStringView s) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (QChar::isHighSurrogate(s[i].unicode()) && i + 1 < s.size() &&
            QChar::isLowSurrogate(s[i + 1].unicode()))
            ++i;
        ++n;
    }
    return n;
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

// The code point that ends just before `at`, or the one that starts at `at`; 0 at either end.
char32_t code_point_before(const QString& s, qsizetype at) {
    if (at <= 0)
        return 0;
    const QChar low = s.at(at - 1);
    if (low.isLowSurrogate() && at >= 2 && s.at(at - 2).isHighSurrogate())
        return QChar::surrogateToUcs4(s.at(at - 2), low);
    return low.unicode();
}

char32_t code_point_at(const QString& s, qsizetype at) {
    if (at >= s.size())
        return 0;
    const QChar high = s.at(at);
    if (high.isHighSurrogate() && at + 1 < s.size() && s.at(at + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(high, s.at(at + 1));
    return high.unicode();
}

}  // namespace

QString replace_standalone(const QString& text, const QString& part, const QString& with) {
    if (part.isEmpty())
        return text;
    QString out;
    qsizetype copied = 0;
    for (qsizetype at = text.indexOf(part); at >= 0; at = text.indexOf(part, at + 1)) {
        const qsizetype end = at + part.size();
        if (at < copied || digit_value(code_point_before(text, at)) >= 0 ||
            digit_value(code_point_at(text, end)) >= 0)
            continue;
        out += QStringView(text).mid(copied, at - copied);
        out += with;
        copied = end;
    }
    if (copied == 0)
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
