#pragma once
// Widget factories of every page. Each call builds new widgets that carry only an object name and at most
// one dynamic property; their look comes from the global style sheet. Interface thread only.
//
// Every factory takes the parent the new widget stays in (none by default). Give it: a finished widget
// moved to another parent under the application's style sheet is styled again, with all its children, so a
// screen built bottom-up pays for each level again.
//
// Outside text (modem replies, SMS, model and network names, device ids, numbers, codes, stored rows,
// alert details, error texts) is never markup: show it with plain_label, or escape it with
// base::html_escape before it goes inside program markup. label() keeps Qt's automatic rich-text
// recognition for the program's own texts ("<b>…</b>").
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QLayout;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace parlune::ui::kit {

struct LabelOptions {
    bool wrap = false;
    QWidget* parent = nullptr;
};

// Unpolish then polish with the widget's current style, after a property the sheet selects on changed.
void repolish(QWidget* widget);

// A label of program text; object name when `name` is not empty; word wrap as `opts.wrap`.
// Call as label(text, name, {.wrap = true, .parent = host}).
QLabel* label(const QString& text = QString(), const QString& name = QString(), LabelOptions opts = {});
// The same for outside text: always plain text, never rich text or links.
QLabel* plain_label(const QString& text, const QString& name = QString(), LabelOptions opts = {});

// Small tone pill "flag"; property "tone" only when `tone` is not empty.
QLabel* flag(const QString& text, const QString& tone = QString(), QWidget* parent = nullptr);

// Centred pill "status" with property "status" (a key of STATUS_COLORS, else "none"); shows `text`
// when given (an empty text too), else the message "outcome.<status>".
QLabel* status_pill(const QString& status, const std::optional<QString>& text = std::nullopt,
                    QWidget* parent = nullptr);

// Push button with the pointing-hand cursor; each click runs `on_click` once (exceptions logged).
QPushButton* button(const QString& text, const QString& name = QString(),
                    std::function<void()> on_click = nullptr, QWidget* parent = nullptr);

// size x size label with the logo of "Djezzy", "Mobilis" or "Ooredoo" (any case); for any other
// name, or when the image does not load, a centred "●" in MUTED at size/2 px.
QLabel* operator_logo(const QString& operator_name, int size = 28, QWidget* parent = nullptr);

struct Card {
    QFrame* frame;
    QVBoxLayout* layout;  // margins 18, 16, 18, 16; spacing 8
};
// Frame "card" ("cardDark" when dark); property "tone" only when `tone` is not empty.
Card card(bool dark = false, const QString& tone = QString(), QWidget* parent = nullptr);
// The same look on a frame of its own class (a page's card); its layout.
QVBoxLayout* make_card(QFrame* frame, bool dark = false, const QString& tone = QString());

struct Metric {
    QFrame* frame;
    QLabel* value;
    QLabel* hint;
};
// KPI tile: a light card of minimum height 96 holding "metricLabel", "metricValue" (property "tone"
// when not empty) and the wrapped "small" hint (present even when empty), then a stretch.
Metric metric(const QString& title, const QString& value, const QString& hint = QString(),
              const QString& tone = QString(), QWidget* parent = nullptr);

// Alert frame "alert" with property "level"; its layout() is the row, so callers may append to it.
// Title and text are shown as written (outside text is safe): the title in bold, the text plain.
QFrame* alert_tile(const QString& level, const QString& title, const QString& text,
                   QWidget* parent = nullptr);

struct PageHeader {
    QWidget* host;
    QLabel* subtitle;
};
// Row (margins 0, 0, 0, 6): column of "h1" over the wrapped "subtitle", then `actions` aligned bottom.
PageHeader page_header(const QString& title, const QString& subtitle = QString(),
                       const QList<QWidget*>& actions = {}, QWidget* parent = nullptr);

// Frameless scroll area (a PageScroll) that takes `content`, names it "scrollHost" and gives it the view's
// width and its preferred height, so a short view scrolls the content instead of squeezing it.
QScrollArea* scroll_page(QWidget* content);

// Frameless scroll area (a PageScroll) for the fields of a dialog: `content`, named "scrollHost", at the
// view's width and its preferred height. It asks the dialog for no height of its own, so the dialog can be
// shorter than its fields (they scroll) while its buttons, outside the area, stay in view.
QScrollArea* dialog_body(QWidget* content);

// Moves a shown window or dialog inside the available area of its screen, `margin` pixels from each edge
// where it can; a window taller than that area first gets that area's height (its content then scrolls).
void keep_on_screen(QWidget* window, int margin = 16);

// A dialog as it opens: at the size its layout asks for (Qt opens a window at two thirds of the screen at
// most, narrower than its fields on a small screen), as far as the available area leaves room `margin`
// pixels from each edge, about where it was centred, then kept inside that area.
void fit_on_screen(QWidget* window, int margin = 16);

// Runs fit_on_screen each time `window` is shown.
void fit_on_screen_when_shown(QWidget* window, int margin = 16);

// Empties `layout` in place: widgets hidden and deleted later (they stay children of their parent until
// then); nested layouts emptied the same way and deleted later; spacers freed. The layout stays installed.
void clear_layout(QLayout* layout);

}  // namespace parlune::ui::kit
