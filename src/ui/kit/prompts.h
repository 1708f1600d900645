#pragma once
// The one seam for every modal box of the interface: questions, information, warnings, errors, the file
// chooser and the dialogs a page runs. The program hands BoxPrompts to the window and the pages; tests hand
// a scripted one. Interface thread only.
#include <QString>

class QDialog;
class QWidget;

namespace parlune::ui::kit {

struct Question {
    QString title;
    QString text;
    QString accept;        // the button that goes on; empty: the standard "Yes"
    QString abort;         // the default and escape button; empty: the standard "No"
    bool warning = false;  // a warning sign in place of the question mark
};

class Prompts {
public:
    virtual ~Prompts() = default;

    // True only when the user chose `accept`: Enter, Escape and closing the box abort.
    virtual bool question(QWidget* parent, const Question& question) = 0;
    virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
    // `details`, when not empty, goes to the box's details part, which the user opens on demand.
    virtual void warning(QWidget* parent, const QString& title, const QString& text,
                         const QString& details = QString()) = 0;
    virtual void critical(QWidget* parent, const QString& title, const QString& text) = 0;
    // The file to save to, or empty when the user cancelled.
    virtual QString save_path(QWidget* parent, const QString& caption, const QString& proposed,
                              const QString& filter) = 0;
    // Runs `dialog` modally; its result code.
    virtual int run_dialog(QDialog& dialog) = 0;
};

// Qt's message boxes in plain text (outside text never becomes markup), its save dialog, QDialog::exec.
class BoxPrompts final : public Prompts {
public:
    bool question(QWidget* parent, const Question& question) override;
    void information(QWidget* parent, const QString& title, const QString& text) override;
    void warning(QWidget* parent, const QString& title, const QString& text,
                 const QString& details = QString()) override;
    void critical(QWidget* parent, const QString& title, const QString& text) override;
    QString save_path(QWidget* parent, const QString& caption, const QString& proposed,
                      const QString& filter) override;
    int run_dialog(QDialog& dialog) override;
};

}  // namespace parlune::ui::kit
