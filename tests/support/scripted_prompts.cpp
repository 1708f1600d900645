/*
 * Answers the interface's boxes from queues a test fills beforehand, and keeps a record of each
 * box for the test to read afterwards. Every kind of box goes through record() first, and those
 * that need an answer then take the front of their own queue, or the default once it is empty. The
 * queries filter that one record by kind, so they keep the order in which the boxes opened.
 */
#include "scripted_prompts.h"

#include <QDialog>

namespace parlune::test {

QList<ScriptedPrompts::Box> ScriptedPrompts::of(const QString& kind) const {
    QList<Box> out;
    for (const Box& b : boxes_)
        if (b.kind == kind)
            out << b;
    return out;
}

QStringList ScriptedPrompts::lines(const QString& kind) const {
    QStringList out;
    for (const Box& b : of(kind))
        out << b.title + QStringLiteral(" | ") + b.text;
    return out;
}

QList<ui::kit::Question> ScriptedPrompts::questions() const {
    QList<ui::kit::Question> out;
    for (const Box& b : of(QStringLiteral("question")))
        out << b.question;
    return out;
}

// The box is stored before the callback runs, so a callback already finds it in boxes(). It is
// handed this function's own copy, which stays valid even if the callback calls clear().
void ScriptedPrompts::record(Box box) {
    boxes_ << box;
    if (on_box)
        on_box(box);
}

// The queue is read after recording, so on_box can still add the answer to this very question.
// With answers {true} and the default false, two questions get true, then false.
bool ScriptedPrompts::question(QWidget* parent, const ui::kit::Question& question) {
    record({QStringLiteral("question"), question.title, question.text, question, parent, {}});
    return answers.isEmpty() ? default_answer : answers.takeFirst();
}

void ScriptedPrompts::information(QWidget* parent, const QString& title, const QString& text) {
    record({QStringLiteral("information"), title, text, {}, parent, {}});
}

void ScriptedPrompts::warning(QWidget* parent, const QString& title, const QString& text,
                              const QString& details) {
    record({QStringLiteral("warning"), title, text, {}, parent, details});
}

void ScriptedPrompts::critical(QWidget* parent, const QString& title, const QString& text) {
    record({QStringLiteral("critical"), title, text, {}, parent, {}});
}

QString ScriptedPrompts::save_path(QWidget* parent, const QString& caption, const QString& proposed,
                                   const QString& filter) {
    record({QStringLiteral("save"), caption, proposed + QStringLiteral(" | ") + filter, {}, parent, {}});
    return paths.isEmpty() ? default_path : paths.takeFirst();
}

int ScriptedPrompts::run_dialog(QDialog& dialog) {
    record({QStringLiteral("dialog"), dialog.windowTitle(), QString(), {}, dialog.parentWidget(), {}});
    const DialogScript script = dialogs.isEmpty() ? default_dialog : dialogs.takeFirst();
    // An empty script taken from the queue rejects the dialog just as a missing default does.
    if (!script)
        return QDialog::Rejected;
    // The script is a copy already off the queue, so it may open a further dialog, which takes the
    // next entry.
    return script(dialog);
}

}  // namespace parlune::test
