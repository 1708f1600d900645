#pragma once
// What a user reads on a screen, for the interface tests, and the check that none of it is a message key.
#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStringList>
#include <QTableView>
#include <QTextBrowser>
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

// Every text a screen can show under `root`, hidden widgets too: labels (their text and tooltip), buttons,
// line edits' placeholders, combo box items, group titles, table headers, text views' placeholders.
inline QStringList screen_texts(const QWidget* root) {
    QStringList out;
    for (const QLabel* l : root->findChildren<QLabel*>())
        out << l->text() << l->toolTip();
    for (const QAbstractButton* b : root->findChildren<QAbstractButton*>())
        out << b->text();
    for (const QLineEdit* e : root->findChildren<QLineEdit*>())
        out << e->placeholderText();
    for (const QComboBox* c : root->findChildren<QComboBox*>())
        for (int i = 0; i < c->count(); ++i)
            out << c->itemText(i);
    for (const QGroupBox* g : root->findChildren<QGroupBox*>())
        out << g->title();
    for (const QTableView* t : root->findChildren<QTableView*>())
        if (const QAbstractItemModel* m = t->model())
            for (int c = 0; c < m->columnCount(); ++c)
                out << m->headerData(c, Qt::Horizontal).toString();
    for (const QTextBrowser* b : root->findChildren<QTextBrowser*>())
        out << b->placeholderText();
    for (const QPlainTextEdit* e : root->findChildren<QPlainTextEdit*>())
        out << e->placeholderText();
    out.removeAll(QString());
    return out;
}

// The lines of `texts` that are, or hold, a message key such as "sims.title" (a key the tables lack shows
// as itself), markup removed first; empty when none does.
inline QStringList raw_keys(const QStringList& texts) {
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    static const QRegularExpression key(QStringLiteral("(?<![\\w.])[a-z_]+(\\.[a-z0-9_]+)+(?![\\w.])"),
                                        QRegularExpression::UseUnicodePropertiesOption);
    QStringList found;
    for (const QString& text : texts)
        for (QString line : text.split(u'\n')) {
            line.remove(tags);
            if (key.match(line).hasMatch())
                found << line;
        }
    return found;
}

}  // namespace parlune::test

// Fails the test, quoting them, when any of `texts` is or holds a message key.
#define VERIFY_NO_RAW_KEY(texts)                                                                    \
    do {                                                                                            \
        const QStringList raw_keys_found = parlune::test::raw_keys(texts);                          \
        QVERIFY2(raw_keys_found.isEmpty(), qPrintable(raw_keys_found.join(QStringLiteral(" | ")))); \
    } while (false)
