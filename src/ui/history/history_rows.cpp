#include "ui/history/history_rows.h"

#include "base/text.h"
#include "i18n/strings.h"
#include "ui/kit/format.h"
#include "ui/theme/theme.h"

#include <algorithm>

namespace parlune::ui::history {

namespace vr = parlune::vantro;

namespace {

// A message, or `fallback` when no table has the key.
QString message_or(const QString& key, const QString& fallback) {
    const QString text = i18n::tr(key);
    return text == key ? fallback : text;
}

// The text colour of an outcome's pill, as the style sheet writes it.
QString outcome_color(vr::Status outcome) {
    const QString& key = vr::status_text(outcome);
    for (const auto& c : theme::STATUS_COLORS)
        if (c.status == key)
            return c.text;
    return theme::MUTED;
}

// How a column gives way when the table is too narrow: its turn (0 first) and the width it keeps.
struct Give {
    int turn;
    int floor;
};
constexpr std::array<Give, kColumns.size()> kGive{{
    {2, 88},  // date
    {1, 64},  // modem
    {1, 56},  // operator
    {1, 64},  // type
    {-1, 0},  // number: kept
    {-1, 0},  // amount: kept
    {2, 0},   // result: down to its pill, given by the caller
    {0, 72},  // code
    {2, 48},  // steps
    {1, 56},  // status
}};
// The narrowest the code, the texts and the counts get while the others keep their floors.
constexpr int kTight = 56;

// Lowers the widest of `columns` towards one cap, none below its floor, until `excess` pixels are freed or
// every one sits on its floor. Returns what is still in excess.
int give_way(QList<int>& widths, const QList<int>& columns, const QList<int>& floors, int excess) {
    const auto freed = [&](int cap) {
        int sum = 0;
        for (int c : columns)
            sum += widths[c] - std::max(floors[c], std::min(widths[c], cap));
        return sum;
    };
    int widest = 0;
    for (int c : columns)
        widest = std::max(widest, widths[c]);
    // The highest cap that frees enough (freed() grows as the cap goes down).
    int low = 0;
    int high = widest;
    if (freed(low) < excess)
        high = low;
    while (low < high) {
        const int mid = (low + high + 1) / 2;
        if (freed(mid) >= excess)
            low = mid;
        else
            high = mid - 1;
    }
    const int done = freed(low);
    for (int c : columns)
        widths[c] = std::max(floors[c], std::min(widths[c], low));
    return std::max(0, excess - done);
}

// A reply as the pane shows it: escaped, its line feeds as breaks; in Arabic each line isolated in the
// direction of its own first letter.
QString received_html(const QString& text, bool rtl) {
    QStringList lines = base::html_escape(text).split(QLatin1Char('\n'));
    if (rtl)
        for (QString& line : lines)
            if (!line.isEmpty())
                line = QChar(0x2068) + line + QChar(0x2069);
    return lines.join(QStringLiteral("<br>"));
}

}  // namespace

Qt::Alignment column_alignment(int column) {
    return column == kAmountColumn ? (Qt::AlignRight | Qt::AlignVCenter)
                                   : (Qt::AlignLeading | Qt::AlignVCenter);
}

bool reads_left_to_right(int column) {
    switch (column) {
        case kDateColumn:
        case kModemColumn:
        case kNumberColumn:
        case kAmountColumn:
        case kCodeColumn:
        case kStepsColumn:
            return true;
        default:
            return false;
    }
}

QList<int> fit_widths(const QList<int>& natural, int available, int result_least) {
    QList<int> widths = natural;
    int excess = -available;
    for (int w : widths)
        excess += w;
    if (excess <= 0 || widths.size() != static_cast<qsizetype>(kGive.size()))
        return widths;
    QList<int> floors(widths.size());
    for (int c = 0; c < widths.size(); ++c)
        floors[c] = std::min(widths[c], c == kResultColumn ? result_least : kGive[c].floor);
    for (int turn = 0; turn <= 2 && excess > 0; ++turn) {
        QList<int> columns;
        for (int c = 0; c < widths.size(); ++c)
            if (kGive[c].turn == turn)
                columns << c;
        excess = give_way(widths, columns, floors, excess);
    }
    // Then alike: the code, the texts and the counts down to a narrow floor; then the date with them, as
    // narrow as they get; the numbers, the amounts and the result's pill last.
    for (int pass = 0; pass < 3 && excess > 0; ++pass) {
        QList<int> columns;
        QList<int> least(widths.size());
        for (int c = 0; c < widths.size(); ++c) {
            const bool kept = kGive[c].turn < 0 || c == kResultColumn;
            least[c] = std::min(widths[c], pass == 0 ? kTight : kNarrowestColumn);
            if (pass == 0 ? !kept && c != kDateColumn : kept == (pass == 2))
                columns << c;
        }
        excess = give_way(widths, columns, least, excess);
    }
    return widths;
}

QString column_header(const QString& name) {
    return i18n::tr(QStringLiteral("history.col.") + name).toUpper();
}

QString status_text(const QString& status) {
    return message_or(QStringLiteral("history.status.") + status, status);
}

QString type_text(const storage::SessionRow& row) {
    const QString key = row.method.isEmpty() ? QStringLiteral("history.kind.") + row.kind
                                             : QStringLiteral("vantro.method.") + row.method;
    return message_or(key, row.kind);
}

RowView row_view(const storage::SessionRow& row) {
    RowView v;
    const bool amount = row.amount_da && *row.amount_da != 0;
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
    if (row.outcome) {
        v.pill = row.outcome->status;
        if (!row.resolved_by.isEmpty())
            v.pill_tooltip = i18n::tr(QStringLiteral("history.resolved.") + row.resolved_by);
    }
    return v;
}

PillLook pill_look(const std::optional<vr::Status>& outcome) {
    if (!outcome)
        return {};
    return {kit::outcome_text(*outcome), vr::status_text(*outcome)};
}

QString elapsed_text(double seconds) {
    return kit::fmt_decimal(seconds, 1);
}

QString details_html(const storage::SessionRow& row, const QList<storage::StepRow>& steps) {
    QString html;
    const QString muted = theme::MUTED;
    if (row.outcome) {
        html += QStringLiteral("<p><b style='color:") + outcome_color(row.outcome->status) +
                QStringLiteral("'>") + kit::outcome_text(row.outcome->status) + QStringLiteral("</b> — ") +
                i18n::tr(QStringLiteral("outcome.reason.") + row.outcome->reason);
        if (!row.resolved_by.isEmpty())
            html += QStringLiteral(" <span style='color:") + muted + QStringLiteral("'>(") +
                    i18n::tr(QStringLiteral("history.resolved.") + row.resolved_by) +
                    QStringLiteral(")</span>");
        html += QStringLiteral("</p><hr>");
    }
    // In Arabic the pane reads right to left while the times, codes and errors read left to right and each
    // line of a reply in its own direction, every one isolated so that it keeps its place in the line.
    const bool rtl = i18n::is_rtl();
    const auto island = [rtl](const QString& text) { return rtl ? kit::ltr(text) : text; };
    // The pane is one view: its outside texts share one bound, so that a huge reply is laid out at once.
    qsizetype budget = kit::SHOWN_TEXT_MAX;
    for (const auto& s : steps) {
        const QString sent = kit::shown_text(s.sent, budget);
        QString received = received_html(kit::shown_text(s.received, budget), rtl);
        if (received.isEmpty())
            received = QStringLiteral("<i>—</i>");
        html += (rtl ? QStringLiteral("<p dir='rtl'>") : QStringLiteral("<p dir='auto'>")) +
                QStringLiteral("<span style='color:") + muted + QStringLiteral("'>") + island(s.ts) +
                QStringLiteral(" · ") + island(elapsed_text(s.elapsed) + QStringLiteral("s")) +
                QStringLiteral("</span><br><b>") + i18n::tr("history.sent") +
                QStringLiteral(" :</b> <code>") + island(base::html_escape(sent)) +
                QStringLiteral("</code><br><b>") + i18n::tr("history.received") +
                (s.source == QLatin1String("sms") ? QStringLiteral(" (SMS)") : QString()) +
                QStringLiteral(" :</b><br>") + received;
        if (!s.error.isEmpty())
            html += QStringLiteral("<br><span style='color:") + QString(theme::ERR) + QStringLiteral("'>") +
                    island(base::html_escape(s.error)) + QStringLiteral("</span>");
        html += QStringLiteral("</p><hr>");
    }
    return html;
}

}  // namespace parlune::ui::history
