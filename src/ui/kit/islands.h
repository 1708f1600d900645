#pragma once
// Right-to-left lines that hold left-to-right pieces. An Arabic line reads from the right, but a code, a
// number, an amount with its unit, a date or a modem id inside it must keep its own order: it goes in as
// an island (isolated, so that it moves as one piece and leaves the line's order alone). A label whose
// whole text is such a piece reads right by itself, but QLabel places it by the text's own direction:
// align_leading() puts it on the reading start of the page, beside its Arabic neighbours.
// Interface thread for the labels; island() is pure.
#include <QString>
#include <Qt>

class QLabel;

namespace parlune::ui::kit {

// `text` isolated left to right (U+2066 ... U+2069) while the interface reads right to left; unchanged
// while it reads left to right.
QString island(const QString& text);

// A file or folder path as one left-to-right island (in either interface) that a wrapped line never breaks:
// its spaces no-break, a word joiner after each separator ("C:" stays with the rest).
QString path_island(const QString& path);

// The direction of the first strong character of `text` outside its islands, or `fallback` when there
// is none: a line made only of islands and figures reads in the page's direction.
Qt::LayoutDirection text_direction(const QString& text, Qt::LayoutDirection fallback);

// Aligns the label's text on the reading start of the label's layout direction (the right in Arabic),
// whatever the direction of the text, now and after each change of direction.
void align_leading(QLabel* label, Qt::Alignment vertical = Qt::AlignVCenter);

}  // namespace parlune::ui::kit
