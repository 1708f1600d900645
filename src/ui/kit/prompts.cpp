/*
 * Puts questions, notices and file choices to the user in modal windows, each call returning only
 * once its window is closed. The three notices share plain_box(), while question() builds its own
 * box to control the buttons. Both show their text as plain text.
 */
#include "ui/kit/prompts.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace parlune::ui::kit {

namespace {

void plain_box(QMessageBox::Icon icon, QWidget* parent, const QString& title, const QString& text,
               const QString& details = QString()) {
    // The text is left empty here and set after the format, so that markup in it appears as typed.
    QMessageBox box(icon, title, QString(), QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    if (!details.isEmpty())
        box.setDetailedText(details);  // always plain text
    box.exec();
}

}  // namespace

bool BoxPrompts::question(QWidget* parent, const Question& question) {
    QMessageBox box(parent);
    box.setWindowTitle(question.title);
    box.setTextFormat(Qt::PlainText);
    box.setIcon(question.warning ? QMessageBox::Warning : QMessageBox::Question);
    box.setText(question.text);
    // An empty label takes Qt's standard Yes, or No below, with Qt's own wording.
    QPushButton* accept = question.accept.isEmpty() ? box.addButton(QMessageBox::Yes)
                                                    : box.addButton(question.accept, QMessageBox::AcceptRole);
    QPushButton* abort = question.abort.isEmpty() ? box.addButton(QMessageBox::No)
                                                  : box.addButton(question.abort, QMessageBox::RejectRole);
    // Enter on the freshly opened box, Escape and closing the window all count as a refusal.
    box.setDefaultButton(abort);
    box.setEscapeButton(abort);
    box.exec();
    // Compared by button, because the value exec() returns is not meaningful for buttons with
    // custom labels.
    return box.clickedButton() == accept;
}

void BoxPrompts::information(QWidget* parent, const QString& title, const QString& text) {
    plain_box(QMessageBox::Information, parent, title, text);
}

void BoxPrompts::warning(QWidget* parent, const QString& title, const QString& text, const QString& details) {
    plain_box(QMessageBox::Warning, parent, title, text, details);
}

void BoxPrompts::critical(QWidget* parent, const QString& title, const QString& text) {
    plain_box(QMessageBox::Critical, parent, title, text);
}

QString BoxPrompts::save_path(QWidget* parent, const QString& caption, const QString& proposed,
                              const QString& filter) {
    // Cancelling gives an empty string.
    return QFileDialog::getSaveFileName(parent, caption, proposed, filter);
}

int BoxPrompts::run_dialog(QDialog& dialog) {
    return dialog.exec();
}

}  // namespace parlune::ui::kit
