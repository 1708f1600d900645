/*
 * Builds the application's style sheet by filling a fixed template with the theme's values.
 * stylesheet() walks kSheet once from left to right, copies the plain text and hands each name
 * found between two "@" signs to value_of(). That answers with a palette colour, the font family,
 * an escaped image path or the block of rules from status_rules(). Nothing but a constant lookup
 * table is kept between calls, so the image paths follow the resource root of the moment.
 */
#include "ui/theme/stylesheet.h"

#include "ui/theme/theme.h"

#include <QLatin1String>
#include <QList>
#include <QPair>
#include <stdexcept>

namespace parlune::ui::theme {

namespace {

// The sheet with "@NAME@" standing for theme values; the order of the rules is the cascade.
constexpr char kSheet[] =
    R"css(* { font-family: "@FONT_FAMILY@", "Tajawal", "Segoe UI"; font-size: 14px; color: @TEXT@; }
QMainWindow, QWidget#root { background: @BG@; }
QDialog, QMessageBox { background: @BG@; }
QDialogButtonBox { dialogbuttonbox-buttons-have-icons: 0; }
QToolTip { background: @TEXT@; color: @BG@; border: none; border-radius: 10px; padding: 6px 10px; }

QLabel { background: transparent; }
QLabel#muted, QLabel[muted="true"] { color: @MUTED@; font-weight: 500; }
QLabel#small { color: @MUTED@; font-size: 12px; font-weight: 600; }
QLabel#error { color: @ERR@; background: @ERR_BG@; border-radius: 12px; padding: 10px 14px; font-weight: 600; }
QLabel#statusBar { color: @TEXT@; font-weight: 700; padding: 2px 0; }
QLabel#preview { color: @TEXT@; background: @SURF@; border-radius: 12px; padding: 10px 14px; font-weight: 600; }
QLabel#badge { background: @SURF@; color: @TEXT@; border-radius: 10px; padding: 2px 10px; font-size: 12px; font-weight: 700; }
QLabel#badgeSms { background: @WARN_BG@; color: @WARN@; border-radius: 10px; padding: 2px 10px; font-size: 12px; font-weight: 700; }
QLabel#groupHeader { color: @MUTED@; font-weight: 700; padding-top: 6px; }

QWidget#topbar { background: @BG@; border-bottom: 1px solid @LINE@; }
QLabel#brand { font-size: 22px; font-weight: 800; }
QLabel#brandSub { color: @MUTED@; font-size: 12px; font-weight: 600; }
QLabel#crumb { color: @MUTED@; font-size: 15px; font-weight: 600; }
QWidget#sidebar { background: @SURF@; border-right: 1px solid @LINE@; }
QLabel#navGroup { color: @MUTED@; font-size: 11px; font-weight: 800; padding: 14px 12px 4px 12px; }
QPushButton#nav { text-align: left; background: transparent; color: @MUTED@; border: none; border-radius: 12px; padding: 10px 12px; font-size: 14px; font-weight: 700; }
QPushButton#nav:hover { background: @LINE@; color: @TEXT@; }
QPushButton#nav:checked { background: @BTN@; color: #ffffff; }
QLabel#navBadge { background: @AMBER@; color: #ffffff; border-radius: 9px; padding: 1px 7px; font-size: 11px; font-weight: 800; }
QLabel#navBadge[danger="true"] { background: @ERR@; }
QLabel#navFoot { color: @MUTED@; font-size: 12px; border-top: 1px solid @LINE@; padding-top: 10px; }
QWidget#page { background: @BG@; }
QLabel#h1 { font-size: 28px; font-weight: 800; }
QLabel#subtitle { color: @MUTED@; font-size: 14px; }
QLabel#section { font-size: 16px; font-weight: 800; padding-top: 8px; }

QFrame#card { background: @SURF@; border: 1px solid @LINE@; border-radius: 18px; }
QFrame#card[tone="warn"] { border: 1px solid rgba(194,145,0,102); }
QFrame#card[tone="bad"] { border: 1px solid rgba(225,25,0,102); }
QFrame#cardDark { background: #000000; border: 1px solid #000000; border-radius: 18px; }
QFrame#cardDark QLabel { color: #ffffff; }
QFrame#cardDark QLabel#small, QFrame#cardDark QLabel#muted { color: rgba(255,255,255,170); }
QLabel#cardTitle { font-size: 14px; font-weight: 800; }
QLabel#metricLabel { color: @MUTED@; font-size: 13px; font-weight: 700; }
QLabel#metricValue { font-size: 26px; font-weight: 800; }
QLabel#metricValue[tone="bad"] { color: @ERR@; }
QLabel#metricValue[tone="good"] { color: @ACC@; }
QLabel#metricValue[tone="warn"] { color: @AMBER@; }
QLabel#bigNumber { font-size: 40px; font-weight: 800; }
QLabel#balance { font-size: 28px; font-weight: 800; }
QLabel#numberLine { background: @BG@; border: 1px solid @LINE@; border-radius: 12px; padding: 8px 12px; font-size: 15px; font-weight: 700; }
QLabel#trend { border-radius: 9px; padding: 3px 8px; font-size: 12px; font-weight: 800; }
QLabel#trend[dir="up"] { color: @ACC@; background: rgba(6,193,103,26); }
QLabel#trend[dir="down"] { color: @ERR@; background: rgba(225,25,0,26); }
QFrame#cardDark QLabel#trend[dir="up"] { color: #4be39a; }
QFrame#cardDark QLabel#trend[dir="down"] { color: #ff8a80; }
QFrame#alert { background: @BG@; border: 1px solid @LINE@; border-radius: 14px; }
QFrame#alert[level="critical"] { border: 1px solid rgba(225,25,0,85); }
QFrame#alert[level="warning"] { border: 1px solid rgba(194,145,0,85); }
QFrame#alert[level="info"] { border: 1px solid rgba(47,111,237,85); }
QFrame#alert[level="ok"] { border: 1px solid rgba(6,193,103,85); }
QLabel#alertIcon { border-radius: 10px; font-size: 16px; font-weight: 800; qproperty-alignment: AlignCenter; }
QLabel#alertIcon[level="critical"] { color: @ERR@; background: rgba(225,25,0,20); }
QLabel#alertIcon[level="warning"] { color: @AMBER@; background: rgba(194,145,0,20); }
QLabel#alertIcon[level="info"] { color: @INFO@; background: rgba(47,111,237,20); }
QLabel#alertIcon[level="ok"] { color: @ACC@; background: rgba(6,193,103,20); }
QLabel#flag { border-radius: 9px; padding: 3px 9px; font-size: 11px; font-weight: 800; color: @AMBER@; background: rgba(194,145,0,31); }
QLabel#flag[tone="bad"] { color: @ERR@; background: rgba(225,25,0,26); }
QLabel#flag[tone="muted"] { color: @MUTED@; background: @LINE@; }
QLabel#status { border-radius: 10px; padding: 4px 10px; font-size: 12px; font-weight: 800; }
@STATUS_RULES@
QLabel#rcErrSmall { color: @ERR@; font-size: 12px; font-weight: 700; }
QLabel#banner { border-radius: 14px; padding: 12px 16px; font-size: 15px; font-weight: 800; }
QLabel#banner[status="success"] { color: @OK@; background: rgba(6,193,103,34); }
QLabel#banner[status="failed"] { color: @ERR@; background: rgba(225,25,0,26); }
QLabel#banner[status="review"] { color: @WARN@; background: rgba(194,145,0,34); }
QLabel#banner[status="pending_sms"] { color: @INFO@; background: rgba(47,111,237,31); }
QLabel#banner[status="balance"] { color: @TEXT@; background: @SURF@; border: 1px solid @LINE@; }

QGroupBox { background: @BG@; border: 1px solid @LINE@; border-radius: 16px; margin-top: 14px; padding: 16px 14px 12px 14px; }
QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 16px; padding: 0 8px; background: @BG@; color: @TEXT@; font-weight: 800; }
QListWidget#modemList { background: @BG@; border: 1px solid @LINE@; border-radius: 16px; outline: none; padding: 6px; }
QListWidget#modemList::item { border: 1px solid @LINE@; border-radius: 16px; margin: 3px; }
QListWidget#modemList::item:selected { background: @SURF@; border: 2px solid @TEXT@; }
QListWidget#modemList::item:hover:!selected { background: @SURF@; }
QListWidget { background: @BG@; border: 1px solid @LINE@; border-radius: 12px; outline: none; padding: 4px; }
QListWidget::item { padding: 3px 6px; }

QLineEdit, QPlainTextEdit, QTextBrowser, QComboBox, QSpinBox, QDoubleSpinBox { background: @SURF@; border: 2px solid @INPUT_BD@; border-radius: 12px; padding: 8px 14px; font-weight: 600; selection-background-color: @ACC@; selection-color: #ffffff; }
QLineEdit:focus, QPlainTextEdit:focus, QTextBrowser:focus, QComboBox:focus, QSpinBox:focus, QDoubleSpinBox:focus { border: 2px solid @TEXT@; }
QLineEdit:disabled, QComboBox:disabled { color: @MUTED@; border-color: @LINE@; }
QLineEdit { min-height: 24px; }
QLineEdit#search { border: 1px solid @LINE@; padding: 8px 14px; }
QLineEdit#search:focus { border: 1px solid @TEXT@; }
QTextBrowser { background: @BG@; border: 1px solid @LINE@; border-radius: 16px; font-weight: 500; }
QPlainTextEdit#raw { background: @BTN@; color: #ffffff; border: none; border-radius: 16px; padding: 14px 16px; font-weight: 600; selection-background-color: @ACC@; }
QSpinBox::up-button, QDoubleSpinBox::up-button { subcontrol-origin: border; subcontrol-position: top right; width: 30px; border: none; background: transparent; }
QSpinBox::down-button, QDoubleSpinBox::down-button { subcontrol-origin: border; subcontrol-position: bottom right; width: 30px; border: none; background: transparent; }
QSpinBox::up-button:hover, QDoubleSpinBox::up-button:hover, QSpinBox::down-button:hover, QDoubleSpinBox::down-button:hover { background: @LINE@; border-radius: 6px; }
QSpinBox::up-arrow, QDoubleSpinBox::up-arrow { image: url("@ARROW_UP@"); width: 10px; height: 6px; }
QSpinBox::down-arrow, QDoubleSpinBox::down-arrow { image: url("@ARROW_DOWN@"); width: 10px; height: 6px; }
QComboBox::drop-down { subcontrol-origin: border; subcontrol-position: center right; width: 34px; border: none; background: transparent; }
QComboBox::down-arrow { image: url("@ARROW_DOWN@"); width: 10px; height: 6px; }

QPushButton { background: @LINE@; color: @TEXT@; border: 1px solid transparent; border-radius: 12px; padding: 10px 16px; font-weight: 700; }
QPushButton:hover { background: @MUTED@; color: #ffffff; }
QPushButton:pressed { background: #4f4f4f; color: #ffffff; }
QPushButton:disabled { background: @LINE@; color: #a8a8a8; border-color: @LINE@; }
QPushButton#primary, QPushButton:default { background: @BTN@; color: #ffffff; border: 1px solid transparent; }
QPushButton#primary:hover, QPushButton:default:hover { background: @BTN_HOVER@; }
QPushButton#primary:disabled { background: @LINE@; color: @MUTED@; }
QPushButton#accent { background: @ACC@; color: #ffffff; }
QPushButton#accent:hover { background: #05a759; }
QPushButton#danger { background: @ERR@; color: #ffffff; border: 1px solid transparent; }
QPushButton#danger:hover { background: #a31200; }
QPushButton#danger:disabled { background: @LINE@; color: @MUTED@; }
QPushButton#small { padding: 6px 12px; font-size: 13px; border-radius: 10px; }
QPushButton#link { background: transparent; color: @TEXT@; border: none; padding: 2px 4px; font-size: 12px; font-weight: 800; text-decoration: underline; }
QPushButton#link:hover { color: @ACC@; background: transparent; }
QPushButton#choice { text-align: left; background: @SURF@; color: @TEXT@; border: 1px solid @SURF@; border-radius: 16px; padding: 14px 18px; font-size: 15px; font-weight: 700; }
QPushButton#choice:hover, QPushButton#choice:focus { background: @BTN@; color: #ffffff; border: 1px solid @BTN@; }
QPushButton#choice:disabled { background: @SURF@; color: #a8a8a8; }
QPushButton#choice[compact="true"] { text-align: center; border-radius: 20px; min-width: 120px; padding: 13px 26px; }
QPushButton#choice[risk="true"] { background: @WARN_BG@; color: @WARN@; border: 1px solid @WARN@; }
QPushButton#choice[risk="true"]:hover, QPushButton#choice[risk="true"]:focus { background: @WARN@; color: #ffffff; border: 1px solid @WARN@; }
QPushButton#choice[risk="true"]:disabled { background: @SURF@; color: #a8a8a8; border-color: @LINE@; }
QPushButton#choice[nav="true"] { background: @BG@; color: @MUTED@; border: 1px solid @LINE@; border-radius: 18px; font-size: 14px; font-weight: 600; padding: 8px 18px; }
QPushButton#choice[nav="true"]:hover { background: @SURF@; color: @TEXT@; border: 1px solid @LINE@; }
QPushButton#chip { background: @SURF@; color: @TEXT@; border: 1px solid @LINE@; border-radius: 18px; padding: 9px 16px; font-weight: 700; }
QPushButton#chip:hover { background: @LINE@; color: @TEXT@; }
QPushButton#chip:checked { background: @BTN@; color: #ffffff; border-color: @BTN@; }
QPushButton#seg { background: transparent; color: @MUTED@; border: none; border-radius: 9px; padding: 7px 12px; font-size: 13px; font-weight: 800; }
QPushButton#seg:hover { background: @LINE@; color: @TEXT@; }
QPushButton#seg:checked { background: @BTN@; color: #ffffff; }

QFrame#segBar { background: @SURF@; border: 1px solid @LINE@; border-radius: 12px; }
QLabel#opPill { background: @LINE@; color: @MUTED@; border-radius: 14px; padding: 5px 14px; font-size: 13px; font-weight: 700; }
QLabel#opPill[known="true"] { background: @BTN@; color: #ffffff; }
QLabel#sessionTitle { font-size: 16px; font-weight: 800; padding-left: 8px; padding-right: 8px; }

QCheckBox { spacing: 10px; font-weight: 600; }
QCheckBox::indicator { width: 18px; height: 18px; border: 2px solid @INPUT_BD@; border-radius: 6px; background: @BG@; }
QCheckBox::indicator:checked { background: @BTN@; border-color: @BTN@; image: url("@CHECK_IMAGE@"); }
QTabWidget::pane { border: none; }
QTabBar::tab { background: transparent; color: @MUTED@; padding: 10px 22px; margin-right: 6px; border-radius: 12px; font-weight: 600; }
QTabBar::tab:selected { background: @SURF@; color: @TEXT@; font-weight: 800; border-bottom: 3px solid @ACC@; }
QTabBar::tab:hover:!selected { background: @SURF@; }
QTableView { background: @SURF@; border: 1px solid @LINE@; border-radius: 14px; gridline-color: transparent; selection-background-color: @LINE@; selection-color: @TEXT@; outline: none; }
QTableView#historyTable { padding-bottom: 13px; }
QHeaderView::section { background: @BG@; border: none; border-bottom: 1px solid @LINE@; padding: 9px 10px; font-size: 12px; font-weight: 800; color: @MUTED@; }
QScrollArea { border: none; background: transparent; }
QScrollArea > QWidget > QWidget#scrollHost { background: transparent; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar::handle:vertical { background: @LINE@; border-radius: 4px; min-height: 30px; }
QScrollBar::handle:vertical:hover { background: @INPUT_BD@; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }
QScrollBar::handle:horizontal { background: @LINE@; border-radius: 4px; min-width: 30px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
QPlainTextEdit#raw QScrollBar::handle:vertical { background: #3a3a3a; }
QSplitter::handle { background: transparent; }
)css";

// A path inside the quotes of url("..."): a program folder such as "Program Files (x86)" would end a bare
// url( ) early.
QString quoted_url(QString path) {
    // Backslashes must be doubled before the quotes are escaped. In this order a"b becomes a\"b,
    // which the sheet reads as one quote; the other way round the backslash just added would be
    // doubled too, giving a\\"b, and the quote would end the url() text. The paths arrive with "/"
    // separators, yet outside Windows a backslash is an ordinary character in a folder name and
    // can still be there.
    path.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    return path;
}

// Turns one marker name, without its "@" signs, into the text to insert. The name must match in
// full and in case, so "WARN" is not taken for "WARN_BG". Palette values come from the table,
// while image paths and status rules are worked out on each call. The text comes back bare: the
// quotes around the font family and the image paths belong to the template.
QString value_of(QStringView name) {
    // Built on the first call and kept for the life of the program; the pairs are views of string
    // literals, so no text is copied. A constant in theme.h can't be used in the sheet until it
    // has an entry here, spelled as in the marker. WHITE and GO have none, for instance, so
    // "@WHITE@" would end in the exception below.
    static const QList<QPair<QLatin1String, QLatin1String>> palette{
        {QLatin1String("BG"), BG},           {QLatin1String("SURF"), SURF},
        {QLatin1String("TEXT"), TEXT},       {QLatin1String("MUTED"), MUTED},
        {QLatin1String("LINE"), LINE},       {QLatin1String("INPUT_BD"), INPUT_BD},
        {QLatin1String("BTN"), BTN},         {QLatin1String("BTN_HOVER"), BTN_HOVER},
        {QLatin1String("ACC"), ACC},         {QLatin1String("OK"), OK},
        {QLatin1String("ERR"), ERR},         {QLatin1String("WARN"), WARN},
        {QLatin1String("WARN_BG"), WARN_BG}, {QLatin1String("ERR_BG"), ERR_BG},
        {QLatin1String("AMBER"), AMBER},     {QLatin1String("INFO"), INFO},
        {QLatin1String("GREY"), GREY},       {QLatin1String("FONT_FAMILY"), FONT_FAMILY},
    };
    for (const auto& [key, value] : palette)
        if (name == key)
            return value;
    // In the static table this path would be frozen at the first call, and a root set later would
    // be ignored. A sheet already handed out keeps its old paths until stylesheet() is called
    // again and the new text applied.
    if (name == QLatin1String("CHECK_IMAGE"))
        return quoted_url(check_image());
    if (name == QLatin1String("ARROW_UP"))
        return quoted_url(arrow_image(true));
    // The down arrow serves both the number fields and the combo box, so this marker stands in the
    // sheet twice and one file changes both.
    if (name == QLatin1String("ARROW_DOWN"))
        return quoted_url(arrow_image(false));
    // Unlike the other values, which fill one place in a declaration, this one is several whole
    // rules. They follow the plain QLabel#status rule, which sets shape and font, and add just the
    // two colours. A label whose status has no entry therefore keeps the pill's padding but shows
    // the general text colour on a transparent ground.
    if (name == QLatin1String("STATUS_RULES"))
        return status_rules();
    // Reached when the template names a value that has no entry above. That is a slip in the
    // source, not in user data, so the call stops with the name in the message instead of leaving
    // a marker in the text for Qt's parser to trip over. Neither this function nor stylesheet()
    // catches it.
    throw std::logic_error("style sheet: unknown value " + name.toString().toStdString());
}

}  // namespace

// Turns STATUS_COLORS into sheet text, so a new pill needs a row in theme.h and no edit of the
// template. The row "failed" gives QLabel#status[status="failed"] { color: #e11900; background:
// rgba(225,25,0,34); }. The banner rules for the same words are written out in the template and
// don't follow this table. Qt matches property selectors when a widget is polished, so a label
// whose status changes later must be polished again to show the new colours.
QString status_rules() {
    QStringList lines;
    // One arg() call with three values fills %1, %2 and %3 in a single pass; chained calls would
    // scan text already inserted. The order of the rows decides nothing as long as each status
    // word is unique, since the selectors then exclude one another.
    for (const auto& entry : STATUS_COLORS)
        lines << QStringLiteral("QLabel#status[status=\"%1\"] { color: %2; background: %3; }")
                     .arg(entry.status, entry.text, entry.tint);
    // The template has its own line break after "@STATUS_RULES@", so none is added here: nine rows
    // make nine lines with eight breaks between them.
    return lines.join(QLatin1Char('\n'));
}

// Each "@" in the template must have its partner, and a plain "@" can't be written there. Rules
// keep their places through the filling, which matters where two selectors weigh the same: a
// choice button with both compact and nav set gets radius 18 from the later nav rule, not 20, and
// button_radius() repeats that choice. Throws std::logic_error for an unknown name.
QString stylesheet() {
    // One pass: an inserted value (a folder name holding "@", say) is never read again.
    const QString templ = QString::fromUtf8(kSheet);
    QString out;
    // Leaves room for values longer than their markers: "@BG@" has 4 characters and "#ffffff" 7,
    // and the status block replaces 14 with several hundred. This only saves reallocations; a
    // longer result still grows the string.
    out.reserve(templ.size() + 4096);
    // The first template position not yet copied. It moves past a whole marker in each round,
    // which is what brings the loop to its end.
    qsizetype i = 0;
    while (i < templ.size()) {
        const qsizetype at = templ.indexOf(QLatin1Char('@'), i);
        // No marker is left, so the remainder goes over in one piece: the rules after the last
        // "@LINE@", in the horizontal scroll bar's handle. Without this copy the sheet would lose
        // its end.
        if (at < 0) {
            out += QStringView(templ).mid(i);
            break;
        }
        // In the first round at is 18 and end is 30. The 18 characters through the opening quote
        // are copied, the name is the 30 - 18 - 1 = 11 characters of FONT_FAMILY, and the next
        // round starts at 31, on the closing quote. The search starts at at + 1 because from at it
        // would find the opening sign again.
        const qsizetype end = templ.indexOf(QLatin1Char('@'), at + 1);
        out += QStringView(templ).mid(i, at - i);
        // An exception from here drops the half-filled text with the call, so a caller gets a
        // whole sheet or none.
        out += value_of(QStringView(templ).mid(at + 1, end - at - 1));
        i = end + 1;
    }
    return out;
}

}  // namespace parlune::ui::theme
