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

QString html_escape(const QString& s) {
    QString out = s.toHtmlEscaped();
    out.replace(u'\'', QStringLiteral("&#x27;"));
    return out;
}

}  // namespace parlune::base
