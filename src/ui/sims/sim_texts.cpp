/*
 * Turns stored rows into text for the user, falling back to the stored detail when it cannot be
 * read as expected. For an alert, the kind decides how the detail is taken apart, and whole_da
 * refuses any amount that is not a plain number, so a malformed detail never becomes a sentence
 * with wrong figures. alert_text wraps this step and catches its exceptions. The list of reads is
 * built row by row, with a substitute for each missing column.
 */
#include "ui/sims/sim_texts.h"

#include "base/text.h"
#include "i18n/strings.h"
#include "ui/kit/format.h"
#include "ui/kit/islands.h"

#include <QStringList>
#include <exception>

namespace parlune::ui::sims {

namespace {

// A whole number of dinars as the SIM book writes it: an optional minus, then ASCII digits.
std::optional<qint64> whole_da(const QString& text) {
    // A view into `text`, so removing the sign copies nothing. "-250" becomes "250" and is negated
    // at the end; "+5" and "1 500" give none.
    QStringView digits(text);
    const bool negative = digits.startsWith(u'-');
    if (negative)
        digits = digits.mid(1);
    // Catches both empty text and a lone "-".
    if (digits.isEmpty())
        return std::nullopt;
    for (const QChar c : digits)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    // The digits do not fit in 64 bits. Otherwise the value is zero or more here, so negating it
    // below cannot overflow.
    if (!ok)
        return std::nullopt;
    return negative ? -value : value;
}

QString sentence(const storage::AlertRow& alert) {
    // The two amounts are separated by one bar, and their order depends on the kind: expected then
    // actual for a gap, actual then threshold for a low balance. A balance_deficit with
    // "1500|1200" reads as 1500 expected and 1200 found. Any other number of parts falls through
    // to the cut detail at the end.
    const QStringList parts = alert.detail.split(u'|');
    const bool gap =
        alert.kind == QLatin1String("balance_deficit") || alert.kind == QLatin1String("balance_surplus");
    if ((gap || alert.kind == QLatin1String("low_balance")) && parts.size() == 2) {
        const auto first = whole_da(parts[0]);
        const auto second = whole_da(parts[1]);
        // Tests that both amounts were read, not that they differ from zero: "0|500" is a valid
        // low balance.
        if (first && second) {
            // Amounts and the date keep their own order in an Arabic sentence.
            if (gap)
                return i18n::tr(QStringLiteral("alert.gap.text"),
                                {{QStringLiteral("expected"), kit::island(kit::fmt_da(first))},
                                 {QStringLiteral("actual"), kit::island(kit::fmt_da(second))},
                                 {QStringLiteral("at"), kit::island(base::cp_left(alert.created_at, 16))}});
            return i18n::tr(QStringLiteral("alert.low.text"),
                            {{QStringLiteral("actual"), kit::island(kit::fmt_da(first))},
                             {QStringLiteral("threshold"), kit::island(kit::fmt_da(second))}});
        }
    }
    if (alert.kind == QLatin1String("pin_problem")) {
        // Only these two details are made into a message key; another one is returned as it is
        // stored.
        if (alert.detail == QLatin1String("wrong") || alert.detail == QLatin1String("locked"))
            return i18n::tr(QStringLiteral("alert.pin.") + alert.detail);
        return alert.detail;
    }
    return base::cp_left(alert.detail, 160);
}

}  // namespace

QString alert_text(const storage::AlertRow& alert) {
    try {
        return sentence(alert);
    } catch (const std::exception&) {
        // A message table whose text asks for a value we do not give: the raw detail still says it.
        return base::cp_left(alert.detail, 160);
    }
}

QString reads_text(const storage::Rows& reads) {
    static const QString sep = QStringLiteral("  \u00b7  ");
    QStringList entries;
    for (const storage::Row& r : reads) {
        QString amount;
        // A missing "ok" counts as a failed read, and the balance column is then not looked at.
        if (r.integer(QStringLiteral("ok")).value_or(0) != 0)
            amount = kit::island(kit::fmt_da(r.integer(QStringLiteral("balance_da"))));
        else
            amount = i18n::tr(QStringLiteral("sim.read.failed"));
        const QString source = r.text(QStringLiteral("source")).value_or(QString()).toUpper();
        QString detail = r.text(QStringLiteral("detail")).value_or(QString());
        // Done before the cut, one character for one, so a detail of several lines cannot break
        // the two-line form of an entry.
        detail.replace(u'\n', u' ');
        entries << kit::island(r.text(QStringLiteral("ts")).value_or(QString())) + sep + amount + sep +
                       (source.isEmpty() ? QStringLiteral("\u2014") : kit::island(source)) +
                       QStringLiteral("\n      ") + base::cp_left(detail, 90);
    }
    if (entries.isEmpty())
        return i18n::tr(QStringLiteral("sim.never_read"));
    return entries.join(u'\n');
}

}  // namespace parlune::ui::sims
