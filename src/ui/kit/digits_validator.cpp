/*
 * Keeps a number field to ASCII digits within a top value. Both validate and fixup first pass the
 * input through folded, which rewrites digits of other scripts; validate then judges the rewritten
 * text and also hands it back with the caret moved to match.
 */
#include "ui/kit/digits_validator.h"

#include "base/text.h"

namespace parlune::ui::kit {

namespace {

// `input` with every decimal digit of any script as ASCII; `pos` follows (a digit outside the basic plane
// takes two code units and becomes one).
QString folded(const QString& input, int* pos) {
    QString out;
    out.reserve(input.size());
    int new_pos = pos ? *pos : 0;
    for (qsizetype i = 0; i < input.size();) {
        const qsizetype start = i;
        char32_t c = input.at(i).unicode();
        if (input.at(i).isHighSurrogate() && i + 1 < input.size() && input.at(i + 1).isLowSurrogate())
            c = QChar::surrogateToUcs4(input.at(i), input.at(i + 1));
        i += c > 0xFFFF ? 2 : 1;
        const int d = base::digit_value(c);
        if (d >= 0) {
            out += QChar(u'0' + d);
            // Only a digit that shrinks from two units to one, and starts before the caret, moves
            // it: with the caret at 2 after one such digit, it ends at 1.
            if (pos && i - start == 2 && start < *pos)
                --new_pos;
        } else {
            out += input.mid(start, i - start);
        }
    }
    if (pos)
        *pos = new_pos;
    return out;
}

}  // namespace

WholeNumberValidator::WholeNumberValidator(qint64 top, QObject* parent) : QValidator(parent), top_(top) {}

QValidator::State WholeNumberValidator::validate(QString& input, int& pos) const {
    input = folded(input, &pos);
    if (input.isEmpty())
        return Intermediate;
    // Runs after the folding, so whatever is not an ASCII digit by now, such as a sign, space or
    // letter, is refused.
    for (const QChar c : input)
        if (c < u'0' || c > u'9')
            return Invalid;
    const std::optional<qint64> value = base::parse_digits(input);
    // With a top of 50, "50" is accepted and "51" refused; digits that give no value are refused
    // too.
    if (!value || *value > top_)
        return Invalid;
    return Acceptable;
}

void WholeNumberValidator::fixup(QString& input) const {
    input = folded(input, nullptr);
}

}  // namespace parlune::ui::kit
