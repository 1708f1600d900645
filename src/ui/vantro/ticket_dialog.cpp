/*
 * Builds the whole ticket in its constructor: a summary of rows and a total inside a scrollable
 * body, with two buttons beneath. Nothing is computed here; titles, values and total arrive as
 * finished text. The answer travels through QDialog's own result, Accepted or Rejected, which
 * ProofIssuer::from_ticket() reads afterwards. Looks come from one style sheet keyed on object
 * names, so a name changed in the constructor must change in ticket_sheet() too.
 */
#include "ui/vantro/ticket_dialog.h"

#include "i18n/strings.h"
#include "ui/kit/widgets.h"
#include "ui/theme/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace parlune::ui::vantro {

namespace {

using namespace Qt::Literals::StringLiterals;

// `accent` is pasted into the sheet as it stands, so it must be a colour that Qt style sheets
// accept. "ticketNumber" is not set in the constructor: a row asks for it through its `style`.
QString ticket_sheet(const QString& accent) {
    const QString BG = theme::BG, SURF = theme::SURF, TEXT = theme::TEXT, LINE = theme::LINE,
                  WHITE = theme::WHITE, GO = theme::GO, GO_HOVER = theme::GO_HOVER;
    return u"QDialog#ticket { background: "_s + BG + u"; }\n"_s +
           u"QLabel#rcH2 { font-size: 22px; font-weight: 800; }\n"_s +
           // A lone border-bottom on a plain frame is not drawn by Qt: the other sides are set to none first.
           u"QFrame#ticketRow { border: none; border-bottom: 1px solid "_s + LINE + u"; }\n"_s +
           u"QLabel#ticketValue { font-size: 15px; font-weight: 800; }\n"_s +
           u"QLabel#ticketNumber { font-size: 24px; font-weight: 800; }\n"_s +
           u"QLabel#ticketTotal { font-size: 30px; font-weight: 800; color: "_s + accent + u"; }\n"_s +
           u"QPushButton#rcGo { background: "_s + GO + u"; color: "_s + WHITE +
           u"; border: none; border-radius: 12px; min-height: 50px; font-size: 17px; font-weight: 700; }\n"_s +
           u"QPushButton#rcGo:hover { background: "_s + GO_HOVER + u"; }\n"_s +
           u"QPushButton#rcGhost { background: "_s + SURF + u"; color: "_s + TEXT +
           u"; border: 1px solid "_s + LINE +
           u"; border-radius: 12px; min-height: 48px; font-size: 16px; font-weight: 700; }\n"_s;
}

}  // namespace

TicketDialog::TicketDialog(QWidget* parent, const QList<TicketRow>& rows, const QString& total,
                           const QString& accent)
    : QDialog(parent) {
    setWindowTitle(i18n::tr(QStringLiteral("confirm.title")));
    setMinimumWidth(460);
    setObjectName(QStringLiteral("ticket"));

    // The summary scrolls when the screen is too short for it; the two buttons stay in view below it.
    auto* summary = new QWidget;
    auto* layout = new QVBoxLayout(summary);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(kit::plain_label(i18n::tr(QStringLiteral("rc.summary")), QStringLiteral("rcH2")));
    layout->addSpacing(10);

    // Rows appear in the order of the list; an empty list leaves just the heading, the total and
    // the note.
    for (const TicketRow& r : rows) {
        // Each row is a frame of its own so that the sheet can draw the line under it.
        auto* line = new QFrame;
        line->setObjectName(QStringLiteral("ticketRow"));
        layout->addWidget(line);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 13, 0, 13);
        row->addWidget(kit::plain_label(r.title, QStringLiteral("muted")));
        // The stretch pushes the value to the far edge, so the values line up there whatever the
        // length of the titles.
        row->addStretch(1);
        // Values carry outside text (the network name, the number): never markup.
        row->addWidget(
            kit::plain_label(r.value, r.style.isEmpty() ? QStringLiteral("ticketValue") : r.style));
    }

    // This frame has no object name, so the "ticketRow" rule does not match it and no line is
    // drawn under the total.
    auto* tot = new QFrame;
    layout->addWidget(tot);
    auto* tot_row = new QHBoxLayout(tot);
    tot_row->setContentsMargins(0, 16, 0, 16);
    tot_row->addWidget(kit::plain_label(i18n::tr(QStringLiteral("rc.total")), QStringLiteral("ticketValue")));
    tot_row->addStretch(1);
    tot_row->addWidget(kit::plain_label(total, QStringLiteral("ticketTotal")));

    layout->addWidget(kit::plain_label(i18n::tr(QStringLiteral("rc.manual_note")), QStringLiteral("small"),
                                       {.wrap = true}));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(26, 24, 26, 24);
    outer->setSpacing(0);
    // The body takes all spare height through its stretch of 1; the buttons are added to the outer
    // layout, outside the part that scrolls.
    outer->addWidget(kit::dialog_body(summary), 1);
    outer->addSpacing(14);

    auto* go = new QPushButton(i18n::tr("rc.confirm"));
    go->setObjectName(QStringLiteral("rcGo"));
    go->setCursor(Qt::PointingHandCursor);
    connect(go, &QPushButton::clicked, this, &QDialog::accept);

    auto* back = new QPushButton(i18n::tr("rc.modify"));
    back->setObjectName(QStringLiteral("rcGhost"));
    back->setCursor(Qt::PointingHandCursor);
    // Escape and closing the window also end in reject(), so each of these leaves the same result
    // as this button.
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    // Set explicitly because, without a default button, QDialog would pick the first eligible one
    // when shown, and `go` is created first.
    back->setDefault(true);

    outer->addWidget(go);
    outer->addSpacing(8);
    outer->addWidget(back);
    setStyleSheet(ticket_sheet(accent));
    kit::fit_on_screen_when_shown(this);
}

}  // namespace parlune::ui::vantro
