#pragma once
// The settings of one SIM: its number, its own low-balance threshold, the reseller PIN kept for it and a
// note. Save checks every field first and closes only when all of them are good; the dialog writes
// nothing itself: SimsPage stores values() once the dialog was accepted.
#include "storage/sims.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace parlune::app {
class Settings;
}

namespace parlune::ui::sims {

// The largest threshold the field takes, in whole dinars.
inline constexpr qint64 MAX_THRESHOLD_DA = 10'000'000;

// What a save stores, every field already checked.
struct SimSettingsValues {
    QString number;                   // national form, or "" to clear the number
    std::optional<qint64> threshold;  // none: the general threshold applies
    QString pin;                      // "" removes the stored PIN
    QString note;                     // trimmed
};

// A threshold text: none when blank, else a plain run of ASCII digits (C locale, no group separator,
// no sign) from 0 to MAX_THRESHOLD_DA; false when it is anything else.
bool parse_threshold(const QString& text, std::optional<qint64>& out);
// A reseller PIN: 3 to 8 ASCII digits, or empty.
bool valid_pin(const QString& pin);

class SimSettingsDialog : public QDialog {
    Q_OBJECT
public:
    // Reads the record and the settings while it is built and keeps neither.
    SimSettingsDialog(const storage::SimRow& sim, const app::Settings& settings, QWidget* parent = nullptr);

    // The checked fields; set once Save accepted the dialog.
    const std::optional<SimSettingsValues>& values() const { return values_; }

public Q_SLOTS:
    // Checks every field; accepts with values() set, or shows what is wrong and stays open.
    void check();

private:
    // The fields' errors, in form order; `out` takes the values read.
    QStringList field_errors(SimSettingsValues* out) const;
    // After a refused save: the error line again, from the fields as they are now.
    void recheck();

    bool checked_ = false;
    std::optional<SimSettingsValues> values_;
    QLineEdit* number_ = nullptr;
    QLineEdit* threshold_ = nullptr;
    QLineEdit* pin_ = nullptr;
    QPlainTextEdit* note_ = nullptr;
    QLabel* error_ = nullptr;
};

}  // namespace parlune::ui::sims
