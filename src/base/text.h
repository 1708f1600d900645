#pragma once
// Text helpers that count code points and read digits of any script.
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QtGlobal>
#include <optional>

namespace parlune::base {

// Number of code points (a surrogate pair counts once).
qsizetype cp_len(QStringView s);

// The first n code points; never splits a surrogate pair.
QString cp_left(QStringView s, qsizetype n);

// Split "into lines": at \n, \r\n, \r, \v, \f, \x1c, \x1d, \x1e, \x85, U+2028, U+2029.
// A final line break does not produce an empty last line; an empty text gives no line.
QStringList split_lines(QStringView s);

// Split at '\n' only, keeping empty parts.
QStringList split_lf(const QString& s);

// Decimal value of a digit of any script (ASCII, Arabic-Indic, Eastern Arabic-Indic, ...); -1 otherwise.
int digit_value(char32_t c);

// Value of a run of digits of any script; none when empty, when a character is not a digit,
// or when the value does not fit in qint64.
std::optional<qint64> parse_digits(QStringView s);

// Keeps the digits of any script, mapped to ASCII ("٠٦ 12" -> "0612").
QString ascii_digits(QStringView s);

// `text` with every occurrence of `part` that stands as a number of its own replaced by `with`: no digit
// of any script directly before or after it, and no decimal, grouping, date or time mark (". , / - :" and
// the Arabic decimal and thousands separators) between it and a digit, so that a number, an amount, a
// date or a time holding `part` stays whole. Both are read with every digit as its ASCII digit, so `part`
// is found whatever the script of its digits.
QString replace_standalone(const QString& text, const QString& part, const QString& with);

// HTML escaping of outside text: & < > " and ' (as &#x27;).
QString html_escape(const QString& s);

}  // namespace parlune::base
