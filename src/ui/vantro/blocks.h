#pragma once
// Building blocks of the top-up page: its fixed amounts and pill sizes, the checkable pills, the pill
// grids that are replaced whole at each rebuild, the shadowed cards and their centred column.
// Interface thread only.
#include <QString>
#include <QtGlobal>
#include <array>
#include <utility>

class QFrame;
class QGridLayout;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace parlune::ui::vantro {

// The amount pills of a type without offers, in whole dinars, in this order.
inline constexpr std::array<qint64, 7> AMOUNTS{50, 100, 200, 300, 500, 1000, 2000};
inline constexpr int CARD_WIDTH = 820;
inline constexpr int PILL_HEIGHT = 40;
inline constexpr int AMOUNT_HEIGHT = 52;
inline constexpr int OFFER_HEIGHT = 64;

// Each component of "#rrggbb" times `ratio`, truncated toward zero; "#rrggbb" in lower case.
QString mix_black(const QString& color, double ratio = 0.8);

// A checkable pill that takes the focus from the Tab key only, so its focus ring never follows a click.
QPushButton* pill(const QString& text, const QString& object_name = QStringLiteral("pill"),
                  int height = PILL_HEIGHT);

// A new host and grid (margins 0, spacing 8) at `index` of `host_layout`; `old` (may be null) is
// hidden, detached and deleted later. A grid keeps its former empty columns, so it is never reused.
std::pair<QWidget*, QGridLayout*> fresh_grid(QVBoxLayout* host_layout, QWidget* old, int index);

// Makes `frame` the card "rcCard" with a soft drop shadow; its layout (margins 24, 22, 24, 24; spacing 12).
QVBoxLayout* make_card(QFrame* frame);

// A row of `parent` that keeps what place_centered() puts in it at most CARD_WIDTH wide and centred; the
// widget is created with the row as its parent, so that nothing built is moved afterwards.
QWidget* centered_row(QWidget* parent);
void place_centered(QWidget* row, QWidget* widget);

}  // namespace parlune::ui::vantro
