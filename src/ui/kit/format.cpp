/*
 * Builds the strings the interface shows for amounts, decimals, phone numbers and outside texts,
 * following the current language where the form depends on it. Lengths and cuts of outside text
 * are counted in code points while QString indexes UTF-16 units, so the functions here convert
 * between the two. shown_text() passes its count of dropped characters through fmt_da(), and the
 * last three functions add invisible direction marks around or before a text.
 */
#include "ui/kit/format.h"

#include "base/numbers.h"
#include "base/text.h"
#include "i18n/strings.h"

#include <algorithm>

namespace parlune::ui::kit {

QString fmt_da(std::optional<qint64> amount, bool unit) {
    if (!amount)
        return QStringLiteral("\u2014");
    // Digits of the magnitude by hand: the lowest qint64 has no positive counterpart.
    const bool negative = *amount < 0;
    // Unsigned subtraction wraps instead of overflowing: -1500 gives 1500, and the lowest qint64
    // gives 9223372036854775808.
    quint64 magnitude = negative ? quint64(0) - quint64(*amount) : quint64(*amount);
    const QString digits = QString::number(magnitude);
    QString out;
    if (negative)
        out += QLatin1Char('-');
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A separator goes in when the digits left are a multiple of three: 1234567 gets one at i
        // = 1 (six left) and at i = 4 (three left). The test on i keeps 123 from starting with
        // one.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += QChar(0x202F);
        out += digits.at(i);
    }
    if (unit)
        out += QStringLiteral(" DA");
    return out;
}

QString fmt_decimal(double x, int places) {
    QString text = base::fixed_text(x, places);
    if (i18n::current_language() == QLatin1String("fr"))
        text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

QString outcome_text(parlune::vantro::Status status) {
    return i18n::tr(QStringLiteral("outcome.") + parlune::vantro::status_text(status));
}

QLocale number_locale() {
    QLocale locale = i18n::current_language() == QLatin1String("fr")
                         ? QLocale(QLocale::French, QLocale::France)
                         : QLocale::c();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

QString fmt_number(const std::optional<QString>& number) {
    if (!number || number->isEmpty())
        return QString();
    if (base::cp_len(*number) != 10)
        return *number;
    // UTF-16 offsets of the cuts after code points 4, 6 and 8.
    QList<qsizetype> cuts;
    qsizetype points = 0;
    for (qsizetype i = 0; i < number->size(); ++i) {
        // The second half of a surrogate pair is not a new character, so a cut never falls inside
        // a pair. The length check above ensures that all three cuts are found; for ten plain
        // digits they are 4, 6 and 8.
        if (number->at(i).isLowSurrogate() && i > 0 && number->at(i - 1).isHighSurrogate())
            continue;
        if (points == 4 || points == 6 || points == 8)
            cuts << i;
        ++points;
    }
    const QString& n = *number;
    return n.left(cuts[0]) + QLatin1Char(' ') + n.mid(cuts[0], cuts[1] - cuts[0]) + QLatin1Char(' ') +
           n.mid(cuts[1], cuts[2] - cuts[1]) + QLatin1Char(' ') + n.mid(cuts[2]);
}

QString shown_text(const QString& text, qsizetype& budget) {
    const qsizetype keep = std::max<qsizetype>(budget, 0);
    // Counted only as far as needed: a text shorter than the budget in UTF-16 units is shown whole.
    if (text.size() <= keep) {
        budget -= base::cp_len(text);
        return text;
    }
    // More UTF-16 units than the budget can still be few enough code points, as surrogate pairs
    // take two units each.
    const qsizetype length = base::cp_len(text);
    if (length <= keep) {
        budget -= length;
        return text;
    }
    // With a budget of 10, a text of 25 characters shows 10 and a marker for 15. The next
    // non-empty text then finds a budget of 0 and shows its marker alone, without the line break.
    budget = 0;
    QString shown = base::cp_left(text, keep);
    if (!shown.isEmpty())
        shown += u'\n';
    return shown +
           i18n::tr(QStringLiteral("text.cut"), {{QStringLiteral("n"), fmt_da(length - keep, false)}});
}

QString shown_text(const QString& text) {
    qsizetype budget = SHOWN_TEXT_MAX;
    return shown_text(text, budget);
}

QString ltr(const QString& text) {
    return QChar(0x2066) + text + QChar(0x2069);
}

QString isolated(const QString& text) {
    return QChar(0x2068) + text + QChar(0x2069);
}

QString interface_line(const QString& text) {
    // A mark sets the line's direction; what is inside it keeps its own islands.
    return QChar(i18n::is_rtl() ? 0x200f : 0x200e) + text;
}

}  // namespace parlune::ui::kit
