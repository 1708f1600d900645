#pragma once
// What the history page shows of the stored rows: columns, cell texts, pills and the detail pane's HTML.
// Pure functions over the store's records (no widget, no store); interface thread or any.
#include "storage/history.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace parlune::ui::history {

// Column names in display order.
inline constexpr std::array<const char*, 10> kColumns{"date",   "modem",  "operator", "type",  "number",
                                                      "amount", "result", "code",     "steps", "status"};
inline constexpr int kDateColumn = 0;
inline constexpr int kModemColumn = 1;
inline constexpr int kOperatorColumn = 2;
inline constexpr int kTypeColumn = 3;
inline constexpr int kNumberColumn = 4;
inline constexpr int kAmountColumn = 5;
inline constexpr int kResultColumn = 6;
inline constexpr int kCodeColumn = 7;
inline constexpr int kStepsColumn = 8;
inline constexpr int kStatusColumn = 9;
// The result column's width while the table has room; narrower, it keeps its header and its widest pill.
inline constexpr int kResultWidth = 140;
// The result cell holds its pill: the text (display role), the tooltip (tooltip role) and the tone under
// this role (the outcome's key of the theme's status colours; empty: no pill).
inline constexpr int kToneRole = Qt::UserRole;

// Where a column's cells and its header sit: amounts at the right (mirrored in Arabic), the rest leading.
Qt::Alignment column_alignment(int column);
// Dates, modem ids, numbers, amounts, codes and counts read left to right in the Arabic interface too.
bool reads_left_to_right(int column);

// Column widths for a table `available` pixels wide, from each column's natural width (its header and its
// widest cell in view). While they fit, the natural widths; past that the widest columns give way first, in
// turns: the code, then the texts (type, status, modem, operator), then the dates, the counts and the result
// (down to `result_least`, its header and its widest pill), each down to a floor; then those alike. The
// numbers and amounts the clerk reads keep their widths; they give way, with the result, only when every
// other column is as narrow as it gets.
QList<int> fit_widths(const QList<int>& natural, int available, int result_least = kResultWidth);
// The narrowest a column gets when every floor is too wide; the table's header must let a column be that
// narrow (the style's own minimum, from its font and sort arrow, is wider under Windows).
inline constexpr int kNarrowestColumn = 24;

// Header text: the column's message upper-cased with the full case mapping (OPÉRATEUR).
QString column_header(const QString& name);

// The message of a session status, or the status as stored when it has none.
QString status_text(const QString& status);
// The message of the top-up method (when set) or of the kind; the raw kind when that key has no message.
QString type_text(const storage::SessionRow& row);

// One table row: the ten cell texts (the result cell empty) and its pill.
struct RowView {
    QStringList cells;
    std::optional<parlune::vantro::Status> pill;  // none: no pill
    QString pill_tooltip;                         // empty: none
};
RowView row_view(const storage::SessionRow& row);

// What a pill shows: its text and its tone (both empty without outcome).
struct PillLook {
    QString text;
    QString tone;
};
PillLook pill_look(const std::optional<parlune::vantro::Status>& outcome);

// The detail pane of one session: the outcome header (when it has one), then each step. Outside texts
// (sent, received, error) are escaped, the sent and received ones bounded together (kit::shown_text); an
// empty text when neither header nor step exists.
QString details_html(const storage::SessionRow& row, const QList<storage::StepRow>& steps);

// Elapsed seconds of a step, one decimal ("2.4", "0.0").
QString elapsed_text(double seconds);

}  // namespace parlune::ui::history
