#include "ui/session/choice_button.h"

#include "i18n/strings.h"
#include "ui/kit/format.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QStringList>
#include <QStyle>
#include <QVariant>

namespace parlune::ui::session {

QString group_spaced(qint64 value) {
    const QString digits =
        QString::number(value < 0 ? -static_cast<quint64>(value) : static_cast<quint64>(value));
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += u' ';
        out += digits.at(i);
    }
    return value < 0 ? u'-' + out : out;
}

ChoiceButton::ChoiceButton(parser::Choice choice, parser::Risk risk, bool compact)
    : choice_(std::move(choice)), risk_(std::move(risk)) {
    setObjectName(QStringLiteral("choice"));
    // No icon: its size, asked at each measure and paint, is fixed once instead of resolved each time
    // through the style sheet's rules for this button.
    const int icon = style()->pixelMetric(QStyle::PM_ButtonIconSize);
    setIconSize(QSize(icon, icon));
    setCursor(Qt::PointingHandCursor);
    setProperty("risk", risk_.needs_confirmation());
    setProperty("nav", choice_.is_nav);
    if (compact)
        setProperty("compact", true);
    setText(build_text());
    setToolTip(i18n::tr(QStringLiteral("session.will_send"), {{QStringLiteral("text"), choice_.key}}));
}

bool ChoiceButton::same_look(const parser::Choice& choice, const parser::Risk& risk, bool compact) const {
    return risk.needs_confirmation() == risk_.needs_confirmation() && choice.is_nav == choice_.is_nav &&
           compact == property("compact").toBool();
}

// Qt measures the text again only when it changed: a menu shown again keeps its buttons' sizes.
void ChoiceButton::show_choice(parser::Choice choice, parser::Risk risk) {
    Q_ASSERT(same_look(choice, risk, property("compact").toBool()));
    choice_ = std::move(choice);
    risk_ = std::move(risk);
    setDown(false);
    setText(build_text());
    setToolTip(i18n::tr(QStringLiteral("session.will_send"), {{QStringLiteral("text"), choice_.key}}));
}

namespace {

// An operator's text as one island, at most `max` code points of it; past that, the marker of cut texts
// on a line of its own.
QString island(const QString& text, qsizetype max) {
    qsizetype budget = max;
    const QString shown = kit::shown_text(text, budget);
    if (shown == text)
        return kit::isolated(text);
    const qsizetype cut = shown.lastIndexOf(u'\n');
    return kit::isolated(shown.left(cut)) + u'\n' + shown.mid(cut + 1);
}

}  // namespace

// Each piece is an island: in an Arabic line the price keeps its unit beside it, and the operator's own
// words ("20 Go", "30 jours") keep their order.
QString ChoiceButton::build_text() const {
    QString first = risk_.needs_confirmation() ? QStringLiteral("\u26A0  ") : QString();
    first += island(choice_.title.isEmpty() ? choice_.label : choice_.title, CHOICE_TEXT_MAX);
    QStringList extras;
    if (choice_.price_da)
        // The figure's groups, split by ordinary spaces, stay in order in a right-to-left line too.
        extras << kit::isolated(i18n::tr(QStringLiteral("offer.price"),
                                         {{QStringLiteral("n"), kit::ltr(group_spaced(*choice_.price_da))}}));
    if (!choice_.data.isEmpty())
        extras << island(choice_.data, CHOICE_DETAIL_MAX);
    if (!choice_.validity.isEmpty())
        extras << island(choice_.validity, CHOICE_DETAIL_MAX);
    if (extras.isEmpty())
        return first;
    return first + u'\n' + extras.join(QStringLiteral("   \u2022   "));
}

void ChoiceButton::enterEvent(QEnterEvent* event) {
    Q_EMIT previewed(choice_.key);
    QPushButton::enterEvent(event);
}

void ChoiceButton::leaveEvent(QEvent* event) {
    Q_EMIT previewed(QString());
    QPushButton::leaveEvent(event);
}

void ChoiceButton::focusInEvent(QFocusEvent* event) {
    Q_EMIT previewed(choice_.key);
    QPushButton::focusInEvent(event);
}

void ChoiceButton::focusOutEvent(QFocusEvent* event) {
    Q_EMIT previewed(QString());
    QPushButton::focusOutEvent(event);
}

}  // namespace parlune::ui::session
