#pragma once
// The choice buttons a session screen offers for its reply: the ones its choice area lays out, in that
// order. The buttons of an earlier reply leave the layout at once (hidden until deleted). The buttons of a
// new reply are in it as soon as the reply is shown, but Qt shows a widget added to a visible one only on
// the event loop's next pass: until then isHidden() is true, so it cannot tell the two apart.
#include "finders.h"
#include "ui/session/choice_button.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <QtGlobal>

namespace parlune::test {

inline QList<ui::session::ChoiceButton*> choice_buttons(const QWidget* screen) {
    const QLayout* area = child<QWidget>(screen, QStringLiteral("choicesHost"))->layout();
    return children<ui::session::ChoiceButton>(area, QStringLiteral("choice"));
}

// The button of `key`; the test stops, naming the keys offered, when there is none.
inline ui::session::ChoiceButton* choice_button(const QWidget* screen, const QString& key) {
    QStringList keys;
    for (ui::session::ChoiceButton* b : choice_buttons(screen)) {
        if (b->choice().key == key)
            return b;
        keys << b->choice().key;
    }
    qFatal("no choice button \"%s\" (offered: %s)", qPrintable(key), qPrintable(keys.join(u' ')));
}

}  // namespace parlune::test
