#pragma once
// What a user reads on a screen, for the interface tests.
#include <QLabel>
#include <QStringList>
#include <QTextDocument>
#include <QWidget>

namespace parlune::test {

// A label's text as shown, whatever its text format (rich text read back as plain text).
inline QString shown(const QLabel* label) {
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    if (!rich)
        return label->text();
    QTextDocument doc;
    doc.setHtml(label->text());
    return doc.toPlainText();
}

// The shown texts of the labels under `w` that are not hidden.
inline QStringList shown_texts(const QWidget* w) {
    QStringList out;
    for (const QLabel* label : w->findChildren<QLabel*>())
        if (!label->isHidden())
            out << shown(label);
    return out;
}

}  // namespace parlune::test
