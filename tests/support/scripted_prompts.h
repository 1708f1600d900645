#pragma once
// The interface's boxes for tests: every box is recorded in order and answered from a queue, and nothing is
// shown unless a dialog's script shows it.
#include "ui/kit/prompts.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QDialog;
class QWidget;

namespace parlune::test {

class ScriptedPrompts : public ui::kit::Prompts {
public:
    struct Box {
        QString kind;                // "question", "information", "warning", "critical", "save" or "dialog"
        QString title;               // a dialog's window title, a save dialog's caption
        QString text;                // a save dialog: "<proposed file> | <filter>"; a dialog: nothing
        ui::kit::Question question;  // the whole question
        QWidget* parent = nullptr;
        QString details;  // a warning's details part
    };
    // Acts on the dialog as the user would (fields, a button, a key) and gives its result code.
    using DialogScript = std::function<int(QDialog&)>;

    QList<bool> answers;                     // to the questions in turn
    bool default_answer = false;             // once `answers` is empty
    QStringList paths;                       // to the save dialogs in turn
    QString default_path;                    // once `paths` is empty; empty: cancelled
    QList<DialogScript> dialogs;             // to the dialogs in turn
    DialogScript default_dialog;             // once `dialogs` is empty; none: rejected without being shown
    std::function<void(const Box&)> on_box;  // runs as each box opens, before it is answered

    const QList<Box>& boxes() const { return boxes_; }
    // The boxes of one kind, in order.
    QList<Box> of(const QString& kind) const;
    // "title | text" of each box of one kind.
    QStringList lines(const QString& kind) const;
    // The questions, in order.
    QList<ui::kit::Question> questions() const;
    void clear() { boxes_.clear(); }

    bool question(QWidget* parent, const ui::kit::Question& question) override;
    void information(QWidget* parent, const QString& title, const QString& text) override;
    void warning(QWidget* parent, const QString& title, const QString& text,
                 const QString& details = QString()) override;
    void critical(QWidget* parent, const QString& title, const QString& text) override;
    QString save_path(QWidget* parent, const QString& caption, const QString& proposed,
                      const QString& filter) override;
    int run_dialog(QDialog& dialog) override;

private:
    void record(Box box);

    QList<Box> boxes_;
};

}  // namespace parlune::test
