/*
 * Turns stored session records into what the history page shows: filtered lists, cell texts, pill
 * looks and the HTML of the detail pane. Nothing is kept between calls except the colour table
 * that tone_colors builds on first use. Labels come from message keys made of a fixed prefix and a
 * stored value; status and type texts fall back to the stored value when the key has no message.
 * An empty outcome runs through the code as one case: no pill text, no tooltip and no header in
 * the detail pane.
 */
#include "ui/history/rows.h"

#include "base/numbers.h"
#include "base/text.h"
#include "i18n/strings.h"
#include "ui/kit/format.h"
#include "ui/theme/theme.h"

namespace parlune::ui::history {

namespace {

// A message, or `fallback` when no table has the key.
QString message_or(const QString& key, const QString& fallback) {
    // A key without a message is recognised by tr giving the key itself back.
    const QString text = i18n::tr(key);
    return text == key ? fallback : text;
}

// Takes the text colour of the matching status entry; an outcome the theme does not list gets the
// muted colour, so the header always has a usable one.
QString outcome_color(const QString& outcome) {
    for (const auto& c : theme::STATUS_COLORS)
        if (c.status == outcome)
            return c.text;
    return theme::MUTED;
}

// A colour of the theme's tables: "#rrggbb" or the style sheets' "rgba(r,g,b,a)" with a from 0 to 255.
QColor theme_color(QLatin1String text) {
    const QString s = text;
    if (!s.startsWith(QLatin1String("rgba(")) || !s.endsWith(QLatin1Char(')')))
        return QColor(s);
    // The prefix takes five characters and the closing bracket one: "rgba(1,2,3,40)" has 14, so
    // mid(5, 8) leaves "1,2,3,40".
    const QStringList parts = s.mid(5, s.size() - 6).split(QLatin1Char(','));
    // Any other count of parts gives an invalid QColor. A part that is not a number does not:
    // toInt reads it as 0.
    if (parts.size() != 4)
        return QColor();
    return QColor(parts[0].trimmed().toInt(), parts[1].trimmed().toInt(), parts[2].trimmed().toInt(),
                  parts[3].trimmed().toInt());
}

QString without_spaces(QString s) {
    return s.remove(QLatin1Char(' '));
}

}  // namespace

QString filter_text(const QString& key) {
    return i18n::tr(QStringLiteral("history.filter.") + (key.isEmpty() ? QStringLiteral("all") : key));
}

QString column_header(const QString& name) {
    return i18n::tr(QStringLiteral("history.col.") + name).toUpper();
}

QString status_text(const QString& status) {
    return message_or(QStringLiteral("history.status.") + status, status);
}

QString type_text(const storage::SessionRow& row) {
    // The method decides the key when there is one, yet the fallback below is the kind in both
    // cases.
    const QString key = row.method.isEmpty() ? QStringLiteral("history.kind.") + row.kind
                                             : QStringLiteral("vantro.method.") + row.method;
    return message_or(key, row.kind);
}

RowView row_view(const storage::SessionRow& row) {
    RowView v;
    // An absent amount and a stored zero both leave the cell empty; the optional is tested before
    // it is read.
    const bool amount = row.amount_da && *row.amount_da != 0;
    // The order must follow kColumns, since cells are found by position. The empty seventh entry
    // holds the result column's place, so that code, steps and status stay at 7, 8 and 9.
    v.cells = {row.started_at,
               row.modem_id,
               row.op.isEmpty() ? row.operator_name : row.op,
               type_text(row),
               kit::fmt_number(row.target_number),
               amount ? kit::fmt_da(row.amount_da) : QString(),
               QString(),
               row.initial_code,
               QString::number(row.steps),
               status_text(row.status)};
    v.pill = row.outcome;
    // Who resolved the session is told on the pill, so without an outcome there is no tooltip even
    // when resolved_by is set.
    if (!row.outcome.isEmpty() && !row.resolved_by.isEmpty())
        v.pill_tooltip = i18n::tr(QStringLiteral("history.resolved.") + row.resolved_by);
    return v;
}

PillLook pill_look(const QString& outcome) {
    PillLook look;
    if (outcome.isEmpty())
        return look;
    look.text = i18n::tr(QStringLiteral("outcome.") + outcome);
    // An outcome the theme does not know keeps its text and takes the neutral tone, so the tone is
    // always a known key or "none".
    look.tone = theme::is_known_status(outcome) ? outcome : QStringLiteral("none");
    return look;
}

ToneColors tone_colors(const QString& tone) {
    // Parsed once: the table paints them for every pill in view.
    static const QList<std::pair<QString, ToneColors>> table = [] {
        QList<std::pair<QString, ToneColors>> out;
        for (const auto& c : theme::STATUS_COLORS)
            out.append({QString(c.status), ToneColors{theme_color(c.text), theme_color(c.tint)}});
        return out;
    }();
    // The fallback starts at the last entry and moves to "none" if the loop meets it, so an
    // unknown tone gets a colour even from a table without "none". The table must have at least
    // one entry for last() to be valid.
    const auto* none = &table.last().second;
    for (const auto& [key, colors] : table) {
        if (key == tone)
            return colors;
        if (key == QLatin1String("none"))
            none = &colors;
    }
    return *none;
}

// Trims the ends, then drops the plain spaces inside: " 0550 12 34 " becomes "05501234". Other
// white space inside the text stays.
QString search_query(const QString& text) {
    return without_spaces(text.trimmed());
}

QList<storage::SessionRow> visible_rows(const QList<storage::SessionRow>& listed, const QString& filter,
                                        const QString& search) {
    // Cleaned once here, so callers can pass the field's text as typed. An empty query matches
    // every row.
    const QString q = search_query(search);
    const QString q_lower = q.toLower();
    const bool others = filter == QLatin1String("sessions");
    QList<storage::SessionRow> out;
    out.reserve(listed.size());
    for (const auto& r : listed) {
        // "sessions" keeps the rows without outcome and the balance rows whatever their outcome;
        // no other filter value drops a row here.
        if (others && !(r.outcome.isEmpty() || r.kind == QLatin1String("balance")))
            continue;
        // One match is enough: the number as stored, the code without its spaces (the query has
        // none either), or the modem id in any case.
        if (!q.isEmpty() && !r.target_number.contains(q) && !without_spaces(r.initial_code).contains(q) &&
            !r.modem_id.toLower().contains(q_lower))
            continue;
        out.append(r);
    }
    return out;
}

QString elapsed_text(double seconds) {
    return kit::fmt_decimal(seconds, 1);
}

QString details_html(const storage::SessionRow& row, const QList<storage::StepRow>& steps) {
    QString html;
    const QString muted = theme::MUTED;
    if (!row.outcome.isEmpty()) {
        html += QStringLiteral("<p><b style='color:") + outcome_color(row.outcome) + QStringLiteral("'>") +
                i18n::tr(QStringLiteral("outcome.") + row.outcome) + QStringLiteral("</b> — ") +
                i18n::tr(QStringLiteral("outcome.reason.") + row.outcome_reason);
        if (!row.resolved_by.isEmpty())
            html += QStringLiteral(" <span style='color:") + muted + QStringLiteral("'>(") +
                    i18n::tr(QStringLiteral("history.resolved.") + row.resolved_by) +
                    QStringLiteral(")</span>");
        html += QStringLiteral("</p><hr>");
    }
    // The sent code reads left to right inside an Arabic line too.
    const bool rtl = i18n::is_rtl();
    // The pane is one view: its outside texts share one bound, so that a huge reply is laid out at once.
    qsizetype budget = kit::SHOWN_TEXT_MAX;
    for (const auto& s : steps) {
        // The sent text is taken before the received one, step after step, so the earlier steps
        // draw on the shared bound first.
        const QString sent = kit::shown_text(s.sent, budget);
        // The order matters: cut first, so that no entity is split; then escaped; then line ends
        // become tags, which escaping afterwards would turn into visible text.
        QString received = base::html_escape(kit::shown_text(s.received, budget))
                               .replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        if (received.isEmpty())
            received = QStringLiteral("<i>—</i>");
        html += QStringLiteral("<p dir='auto'><span style='color:") + muted + QStringLiteral("'>") + s.ts +
                QStringLiteral(" · ") + elapsed_text(s.elapsed) + QStringLiteral("s</span><br><b>") +
                i18n::tr("history.sent") + QStringLiteral(" :</b> <code>") +
                (rtl ? kit::ltr(base::html_escape(sent)) : base::html_escape(sent)) +
                QStringLiteral("</code><br><b>") + i18n::tr("history.received") +
                (s.source == QLatin1String("sms") ? QStringLiteral(" (SMS)") : QString()) +
                QStringLiteral(" :</b><br>") + received;
        if (!s.error.isEmpty())
            html += QStringLiteral("<br><span style='color:") + QString(theme::ERR) + QStringLiteral("'>") +
                    base::html_escape(s.error) + QStringLiteral("</span>");
        html += QStringLiteral("</p><hr>");
    }
    return html;
}

}  // namespace parlune::ui::history
