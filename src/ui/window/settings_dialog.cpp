/*
 * Builds the settings form from one snapshot of the stored settings and writes the edited values
 * back on Save. build_form() creates every field, bringing each stored number into its box's
 * range, and the constructor then places the fields that are not form rows. Nothing leaves the
 * fields until save() reads them over a fresh snapshot. Since save() stores what the fields show,
 * a number adjusted for display is stored adjusted even if the user never touched it.
 */
#include "ui/window/settings_dialog.h"

#include "app/config.h"
#include "base/log.h"
#include "base/text.h"
#include "i18n/strings.h"
#include "ui/kit/format.h"
#include "ui/kit/widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>

namespace parlune::ui::window {

namespace {

const base::Logger& log() {
    static const base::Logger logger(QStringLiteral("parlune.ui.settings_dialog"));
    return logger;
}

// A stored number brought into [lo, hi] before any conversion; a value that is not a number shows the
// lower bound.
double bounded(double v, double lo, double hi) {
    // std::clamp would hand NaN back, as both its comparisons are false, and converting NaN to an
    // int is undefined.
    return std::isnan(v) ? lo : std::clamp(v, lo, hi);
}

// Decimals with the mark of the interface's language ("10,00" in French); a point typed on the keypad
// counts as that mark.
class DecimalBox : public QDoubleSpinBox {
public:
    DecimalBox() { setLocale(kit::number_locale()); }
    QValidator::State validate(QString& text, int& pos) const override {
        // Done in the caller's text before the base class judges it: with a comma locale, "2.5" is
        // checked and kept as "2,5".
        text.replace(QLatin1Char('.'), locale().decimalPoint());
        return QDoubleSpinBox::validate(text, pos);
    }
};

QDoubleSpinBox* real_box(double lo, double hi, double value) {
    auto* box = new DecimalBox;
    // The range comes first: a new box stops at 99.99 and would cut a stored 120. It also keeps
    // two decimals, so 10.456 shows as 10.46.
    box->setRange(lo, hi);
    box->setValue(bounded(value, lo, hi));
    return box;
}

QSpinBox* whole_box(int lo, int hi, int step) {
    auto* box = new QSpinBox;
    box->setLocale(kit::number_locale());
    // Set before the callers give a value: a new QSpinBox stops at 99, which would cut 1440.
    box->setRange(lo, hi);
    box->setSingleStep(step);
    return box;
}

// Whole part of the stored value, toward zero, once it is inside the range.
QSpinBox* int_box(int lo, int hi, double value, int step = 1) {
    QSpinBox* box = whole_box(lo, hi, step);
    // In a box from 3 to 300, 7.8 gives 7 and 1e300 gives 300; without the bound, converting 1e300
    // would be undefined.
    box->setValue(static_cast<int>(bounded(value, lo, hi)));
    return box;
}

// Whole numbers are clamped as 64-bit values before narrowing, so 5000000000 in a box ending at
// 10000000 shows 10000000. The stored field's type picks the overload; a plain int would be
// ambiguous.
QSpinBox* int_box(int lo, int hi, qint64 value, int step = 1) {
    QSpinBox* box = whole_box(lo, hi, step);
    box->setValue(static_cast<int>(std::clamp<qint64>(value, lo, hi)));
    return box;
}

QCheckBox* check(const char* key, bool on) {
    auto* box = new QCheckBox(i18n::tr(key));
    box->setChecked(on);
    return box;
}

QLabel* muted(const char* key, bool wrap) {
    auto* label = new QLabel(i18n::tr(key));
    label->setObjectName(QStringLiteral("muted"));
    label->setWordWrap(wrap);
    return label;
}

}  // namespace

SettingsDialog::SettingsDialog(app::Settings& settings, QWidget* parent)
    : QDialog(parent), settings_(settings) {
    const app::SettingsData s = settings.snapshot();
    setWindowTitle(i18n::tr("settings.title"));
    setMinimumWidth(520);

    // The fields scroll when the screen is too short for them; the buttons stay in view.
    auto* body = new QWidget;
    auto* fields = new QVBoxLayout(body);
    fields->setContentsMargins(0, 0, 0, 0);
    // Has to come before the lines below: safety_, every_, auto_, apipa_ and favorites_ are null
    // until build_form() has run.
    fields->addLayout(build_form(s));
    fields->addWidget(safety_);
    fields->addWidget(muted("settings.safety.warning", false));
    fields->addWidget(every_);
    fields->addWidget(auto_);
    fields->addWidget(muted("settings.auto_sim.note", true));
    fields->addWidget(apipa_);
    fields->addWidget(new QLabel(i18n::tr("settings.favorites")));
    fields->addWidget(favorites_);
    fields->addWidget(muted("settings.restart", true));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(kit::dialog_body(body), 1);

    // Hidden until a write fails; the system's cause is outside text.
    error_ = new QLabel;
    error_->setObjectName(QStringLiteral("error"));
    error_->setTextFormat(Qt::PlainText);
    error_->setWordWrap(true);
    error_->hide();
    layout->addWidget(error_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Save)->setText(i18n::tr("save"));
    buttons->button(QDialogButtonBox::Cancel)->setText(i18n::tr("cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &SettingsDialog::save);
    connect(buttons, &QDialogButtonBox::rejected, this, &SettingsDialog::reject);
    layout->addWidget(buttons);
    // At its fields' height where the screen has room, and inside the screen.
    kit::fit_on_screen_when_shown(this);
}

// The fields, each from its stored value: the form's rows, then the boxes and the favourites placed below.
QFormLayout* SettingsDialog::build_form(const app::SettingsData& s) {
    auto* form = new QFormLayout;
    lang_ = new QComboBox;
    lang_->addItem(i18n::tr("language.fr"), QStringLiteral("fr"));
    lang_->addItem(i18n::tr("language.ar"), QStringLiteral("ar"));
    // findData() gives -1 for a language not in the list, "FR" included since case counts; the
    // first entry, French, is then shown and Save stores "fr".
    lang_->setCurrentIndex(
        std::max(0, lang_->findData(s.language, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive)));
    form->addRow(i18n::tr("settings.language"), lang_);
    wait_ = real_box(2, 120, s.ussd_wait_seconds);
    form->addRow(i18n::tr("settings.wait"), wait_);
    mobilis_ = real_box(2, 180, s.mobilis_wait_seconds);
    form->addRow(i18n::tr("settings.mobilis_wait"), mobilis_);
    scan_ = int_box(3, 300, s.scan_interval);
    form->addRow(i18n::tr("settings.scan"), scan_);
    // Created here but not added to the form, like the three other check boxes and the favourites:
    // the constructor's layout gives it a parent, without which nothing would delete it.
    auto_ = check("settings.auto_sim", s.auto_sim_checks);
    refresh_ = int_box(15, 1440, s.balance_refresh_minutes);
    form->addRow(i18n::tr("settings.balance_refresh"), refresh_);
    low_ = int_box(0, 10000000, s.low_balance_threshold_da, 500);
    form->addRow(i18n::tr("settings.low_balance"), low_);
    tolerance_ = int_box(0, 100000, s.balance_tolerance_da);
    form->addRow(i18n::tr("settings.tolerance"), tolerance_);
    apipa_ = check("settings.apipa", s.auto_fix_apipa);
    safety_ = check("settings.safety", s.safety_confirmations);
    every_ = check("settings.every", s.confirm_every_send);
    favorites_ = new QPlainTextEdit;
    // Runs once the last field exists, since it dereferences all twelve pointers.
    name_fields();
    // Plain text: a code is shown as typed, never as markup.
    favorites_->setPlainText(s.favorite_codes.join(u'\n'));
    favorites_->setMaximumHeight(90);
    return form;
}

// Each field by the setting it edits.
void SettingsDialog::name_fields() {
    lang_->setObjectName(QStringLiteral("language"));
    wait_->setObjectName(QStringLiteral("ussdWait"));
    mobilis_->setObjectName(QStringLiteral("mobilisWait"));
    scan_->setObjectName(QStringLiteral("scanInterval"));
    refresh_->setObjectName(QStringLiteral("balanceRefresh"));
    low_->setObjectName(QStringLiteral("lowBalance"));
    tolerance_->setObjectName(QStringLiteral("tolerance"));
    safety_->setObjectName(QStringLiteral("safety"));
    every_->setObjectName(QStringLiteral("everySend"));
    auto_->setObjectName(QStringLiteral("autoChecks"));
    apipa_->setObjectName(QStringLiteral("apipa"));
    favorites_->setObjectName(QStringLiteral("favorites"));
}

// Lines of spaces count as empty: " *1# ", "  " and "*1#" give two equal codes, and a blank text
// gives an empty list.
QStringList SettingsDialog::favorite_codes(const QString& text) {
    QStringList out;
    for (const QString& line : base::split_lines(text)) {
        const QString code = line.trimmed();
        if (!code.isEmpty())
            out << code;
    }
    return out;
}

void SettingsDialog::save() {
    try {
        // Taken anew rather than kept from the constructor, so the settings this dialog does not
        // edit go to the file with their current values.
        app::SettingsData d = settings_.snapshot();
        const QString old_lang = d.language;
        d.language = lang_->currentData().toString();
        d.ussd_wait_seconds = wait_->value();
        d.mobilis_wait_seconds = mobilis_->value();
        d.scan_interval = static_cast<double>(scan_->value());
        d.auto_fix_apipa = apipa_->isChecked();
        d.safety_confirmations = safety_->isChecked();
        d.confirm_every_send = every_->isChecked();
        d.auto_sim_checks = auto_->isChecked();
        d.balance_refresh_minutes = refresh_->value();
        d.low_balance_threshold_da = low_->value();
        d.balance_tolerance_da = tolerance_->value();
        d.favorite_codes = favorite_codes(favorites_->toPlainText());

        // A separate Settings object does the writing; an exception from its save() jumps over the
        // update below.
        app::Settings copy(d);
        copy.save();

        // Only the edited keys: what others changed in memory meanwhile stays theirs.
        settings_.update([&d](app::SettingsData& s) {
            s.language = d.language;
            s.ussd_wait_seconds = d.ussd_wait_seconds;
            s.mobilis_wait_seconds = d.mobilis_wait_seconds;
            s.scan_interval = d.scan_interval;
            s.auto_fix_apipa = d.auto_fix_apipa;
            s.safety_confirmations = d.safety_confirmations;
            s.confirm_every_send = d.confirm_every_send;
            s.auto_sim_checks = d.auto_sim_checks;
            s.balance_refresh_minutes = d.balance_refresh_minutes;
            s.low_balance_threshold_da = d.low_balance_threshold_da;
            s.balance_tolerance_da = d.balance_tolerance_da;
            s.favorite_codes = d.favorite_codes;
        });
        // Set after the write, so a failed Save leaves it false, and before accept(), whose
        // signals may lead a caller to ask language_changed().
        language_changed_ = d.language != old_lang;
        error_->hide();
        accept();
    } catch (const std::exception& e) {
        // Handling the exception here also keeps it inside the slot: Qt does not support one
        // leaving it.
        log().exception(QStringLiteral("Enregistrement des parametres impossible"), e);
        error_->setText(i18n::tr("settings.save_failed") + u'\n' + QString::fromUtf8(e.what()));
        error_->show();
    }
}

}  // namespace parlune::ui::window
