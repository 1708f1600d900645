#pragma once
// The button of one numbered choice of an operator's menu, with the spend risk it was built with.
#include "parser/menu_parser.h"
#include "parser/safety.h"

#include <QPushButton>
#include <QString>

namespace parlune::ui::session {

// The most of a choice's label shown on its button, and of its data and validity, in code points: an
// operator's whole screen is shorter; past them, the marker of cut texts (the history keeps the reply).
inline constexpr qsizetype CHOICE_TEXT_MAX = 160;
inline constexpr qsizetype CHOICE_DETAIL_MAX = 60;

// "1500" -> "1 500": groups of three joined by an ordinary space, a leading minus kept.
QString group_spaced(qint64 value);

class ChoiceButton : public QPushButton {
    Q_OBJECT
public:
    // Parentless; the choice area adopts it. The "risk", "nav" and "compact" properties, which choose its
    // style-sheet rules, are set before its first polish and stay as built.
    ChoiceButton(parser::Choice choice, parser::Risk risk, bool compact = false);

    // Whether a button built for these shows them with the same rules: a button kept from an earlier
    // reply is given another choice only then, and keeps its resolved style.
    bool same_look(const parser::Choice& choice, const parser::Risk& risk, bool compact) const;
    // Another choice of the same look (see same_look): its text, tooltip, choice and risk.
    void show_choice(parser::Choice choice, parser::Risk risk);

    const parser::Choice& choice() const { return choice_; }
    const parser::Risk& risk() const { return risk_; }

    // Warning sign for a risky choice, the title (else the label), then price, data and validity; each text
    // bounded.
    QString build_text() const;

Q_SIGNALS:
    // The key when the pointer or the focus arrives, an empty text when it leaves.
    void previewed(const QString& key);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    parser::Choice choice_;
    parser::Risk risk_;
};

}  // namespace parlune::ui::session
