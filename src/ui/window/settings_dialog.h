#pragma once
// The dialog that edits twelve of the stored settings. It fills a copy of the record, writes the copy to
// the settings file and only then puts the edited keys into the shared record, so a write that fails
// leaves the record and the file as they were.
#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;
class QPlainTextEdit;
class QSpinBox;

namespace parlune::app {
class Settings;
struct SettingsData;
}  // namespace parlune::app

namespace parlune::ui::window {

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit SettingsDialog(app::Settings& settings, QWidget* parent = nullptr);

    // True after a Save whose language differs from the stored one.
    bool language_changed() const { return language_changed_; }

    // The favourites editor's text as codes: lines trimmed, empty ones dropped, order and repeats kept.
    static QStringList favorite_codes(const QString& text);

public Q_SLOTS:
    // Writes the edited copy, then commits it and accepts; a failed write is logged and shown, and the
    // dialog stays open with nothing changed.
    void save();

private:
    QFormLayout* build_form(const app::SettingsData& s);
    void name_fields();

    app::Settings& settings_;
    bool language_changed_ = false;
    QComboBox* lang_ = nullptr;
    QDoubleSpinBox* wait_ = nullptr;
    QDoubleSpinBox* mobilis_ = nullptr;
    QSpinBox* scan_ = nullptr;
    QSpinBox* refresh_ = nullptr;
    QSpinBox* low_ = nullptr;
    QSpinBox* tolerance_ = nullptr;
    QCheckBox* safety_ = nullptr;
    QCheckBox* every_ = nullptr;
    QCheckBox* auto_ = nullptr;
    QCheckBox* apipa_ = nullptr;
    QPlainTextEdit* favorites_ = nullptr;
    QLabel* error_ = nullptr;
};

}  // namespace parlune::ui::window
