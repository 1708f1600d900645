#pragma once
// Whether a page shows every block whole at the size the window gives it: nothing laid out below the
// height it needs (a word-wrapped label its height for its width, anything else its minimum size hint),
// and no horizontal scroll bar. One line per fault, naming the widget.
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScrollBar>
#include <QStringList>
#include <QWidget>

namespace parlune::test {

inline QStringList fit_faults(const QWidget* root) {
    const auto needed = [](const QWidget* w) {
        if (const auto* l = qobject_cast<const QLabel*>(w); l && l->wordWrap()) {
            const int h = l->heightForWidth(l->width());
            if (h >= 0)
                return h;
        }
        return w->minimumSizeHint().height();
    };
    const auto checked = [](const QWidget* w) {
        return qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w) ||
               qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
               qobject_cast<const QAbstractSpinBox*>(w) || w->layout();
    };
    QStringList out;
    for (const QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root) || !checked(w))
            continue;
        if (w->height() < needed(w)) {
            QString text;
            if (const auto* l = qobject_cast<const QLabel*>(w))
                text = l->text().left(40);
            else if (const auto* b = qobject_cast<const QAbstractButton*>(w))
                text = b->text().left(40);
            out << QStringLiteral("%1#%2 \"%3\": %4 px high, needs %5")
                       .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), text)
                       .arg(w->height())
                       .arg(needed(w));
        }
    }
    for (const QScrollBar* bar : root->findChildren<QScrollBar*>())
        if (bar->orientation() == Qt::Horizontal && bar->isVisibleTo(root) && bar->maximum() > 0)
            out << QStringLiteral("a horizontal scroll bar of %1 px").arg(bar->maximum());
    return out;
}

}  // namespace parlune::test
