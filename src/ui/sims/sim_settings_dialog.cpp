/*
 * Builds the form for one SIM's settings and lets it close through Save only with values that
 * passed every check. The validators limit what can be typed, but the decision falls at Save:
 * check() calls field_errors, which reads all the fields into one set of values and collects their
 * errors. With no error the set moves to values_ and the dialog is accepted; otherwise the errors
 * are shown and the dialog stays open. After a first Save, each change of a checked field runs
 * field_errors again through recheck, for the messages alone.
 */
#include "ui/sims/sim_settings_dialog.h"

#include "app/config.h"
#include "i18n/strings.h"
#include "ui/kit/digits_validator.h"
#include "ui/kit/widgets.h"
#include "vantro/catalog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>

namespace parlune::ui::sims {

namespace {

// Compares with '0' to '9' directly because QChar::isDigit also accepts the digits of other
// scripts. Empty text gives false, so callers for whom blank is valid test for it first.
bool ascii_digits_only(const QString& text) {
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return !text.isEmpty();
}

}  // namespace

// On false, `out` is left as it was. Blank text resets it, which is not the same as "0", a real
// threshold of zero. So " 500 " gives 500, while "1 500", "-5" and "10000001" are refused.
bool parse_threshold(const QString& text, std::optional<qint64>& out) {
    const QString s = text.trimmed();
    if (s.isEmpty()) {
        out.reset();
        return true;
    }
    // Digits only: the C locale would still take a sign, and the user's locale a group separator.
    if (!ascii_digits_only(s))
        return false;
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const qlonglong value = c.toLongLong(s, &ok);
    // `ok` is false when the digits do not fit in 64 bits; the upper limit is checked on the
    // number itself, so leading zeros do no harm.
    if (!ok || value < 0 || value > MAX_THRESHOLD_DA)
        return false;
    out = value;
    return true;
}

// Does not trim: a space around the digits makes the PIN invalid, so field_errors trims before
// calling. "12" is too short, "123" and "12345678" pass.
bool valid_pin(const QString& pin) {
    return pin.isEmpty() || (pin.size() >= 3 && pin.size() <= 8 && ascii_digits_only(pin));
}

SimSettingsDialog::SimSettingsDialog(const storage::SimRow& sim, const app::Settings& settings,
                                     QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(
        i18n::tr(QStringLiteral("sim.settings.title"), {{QStringLiteral("device"), sim.device_id}}));
    setMinimumWidth(460);

    auto* form = new QFormLayout;
    number_ = new QLineEdit(sim.phone_number);
    number_->setObjectName(QStringLiteral("simNumber"));
    number_->setPlaceholderText(QStringLiteral("06XX XX XX XX"));
    form->addRow(i18n::tr("sim.settings.number"), number_);

    // The field is filled only with the SIM's own threshold. When there is none it stays empty and
    // the placeholder shows the general value that applies instead.
    threshold_ = new QLineEdit(sim.low_threshold_da ? QString::number(*sim.low_threshold_da) : QString());
    threshold_->setObjectName(QStringLiteral("threshold"));
    // Only what a save stores: digits (any script's, as ASCII), nothing above the top.
    threshold_->setValidator(new kit::WholeNumberValidator(MAX_THRESHOLD_DA, this));
    threshold_->setPlaceholderText(
        i18n::tr(QStringLiteral("sim.settings.threshold.default"),
                 {{QStringLiteral("n"), settings.get(&app::SettingsData::low_balance_threshold_da)}}));
    form->addRow(i18n::tr("sim.settings.threshold"), threshold_);

    // The clear PIN stays inside the field, drawn as bullets only.
    pin_ = new QLineEdit(settings.get_pin(sim.device_id));
    pin_->setObjectName(QStringLiteral("resellerPin"));
    pin_->setEchoMode(QLineEdit::Password);
    static const QRegularExpression kPinChars(QStringLiteral("[0-9]{0,8}"));  // ASCII on purpose
    // Lengths from 0 to 8 are accepted while typing, so "12" can stand in the field; valid_pin
    // turns it down at Save.
    pin_->setValidator(new QRegularExpressionValidator(kPinChars, this));
    form->addRow(i18n::tr("sim.settings.pin"), pin_);

    note_ = new QPlainTextEdit(sim.note);
    note_->setObjectName(QStringLiteral("note"));
    note_->setMaximumHeight(80);
    form->addRow(i18n::tr("sim.settings.note"), note_);

    // The fields, the hint and the errors scroll when the screen is too short for them; the buttons stay
    // in view.
    auto* body = new QWidget;
    auto* fields = new QVBoxLayout(body);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->addLayout(form);
    fields->addWidget(kit::label(i18n::tr("sim.settings.hint"), QStringLiteral("small"), {.wrap = true}));
    error_ = kit::plain_label(QString(), QStringLiteral("rcErrSmall"), {.wrap = true});
    error_->hide();
    fields->addWidget(error_);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(kit::dialog_body(body), 1);

    auto* box = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    box->button(QDialogButtonBox::Save)->setText(i18n::tr("save"));
    box->button(QDialogButtonBox::Cancel)->setText(i18n::tr("cancel"));
    // Save goes to check() and not straight to accept(), so the dialog cannot close on it before
    // the fields have passed.
    connect(box, &QDialogButtonBox::accepted, this, &SimSettingsDialog::check);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(box);
    kit::fit_on_screen_when_shown(this);
    // Once a save was refused, the error line follows every change of the fields.
    for (QLineEdit* field : {number_, threshold_, pin_})
        connect(field, &QLineEdit::textChanged, this, [this] { recheck(); });
}

void SimSettingsDialog::recheck() {
    // Until the first Save nothing is reported, so a half-typed number does not show an error
    // while the user is still writing it.
    if (!checked_)
        return;
    // Passing null asks for the errors alone: values_ is not touched here, and correcting the last
    // error hides the line but does not close the dialog.
    const QStringList errors = field_errors(nullptr);
    error_->setText(errors.join(u'\n'));
    error_->setVisible(!errors.isEmpty());
}

// Does not stop at the first error, so the user sees all of them at once. `out` is filled even
// when there are errors, with a refused number or threshold left empty; the caller must use it
// only if the returned list is empty.
QStringList SimSettingsDialog::field_errors(SimSettingsValues* out) const {
    QStringList errors;
    SimSettingsValues v;
    // A blank number is no error: v.number stays empty, which clears the stored one.
    if (!number_->text().trimmed().isEmpty()) {
        const std::optional<QString> number = parlune::vantro::normalize_number(number_->text());
        if (number)
            v.number = *number;
        else
            errors << i18n::tr("vantro.err.number");
    }
    if (!parse_threshold(threshold_->text(), v.threshold))
        errors << i18n::tr("sim.settings.err.threshold");
    v.pin = pin_->text().trimmed();
    if (!valid_pin(v.pin))
        errors << i18n::tr("sim.settings.err.pin");
    v.note = note_->toPlainText().trimmed();
    if (out)
        *out = std::move(v);
    return errors;
}

void SimSettingsDialog::check() {
    // Every field is read before anything is kept, so a save never stores half of them.
    checked_ = true;
    SimSettingsValues v;
    const QStringList errors = field_errors(&v);
    if (!errors.isEmpty()) {
        // values() must not offer a set of values while the dialog is refusing the fields.
        values_.reset();
        error_->setText(errors.join(u'\n'));
        error_->show();
        return;
    }
    error_->hide();
    // Must come before accept(), which ends the dialog and tells its listeners: they may read
    // values() at once.
    values_ = std::move(v);
    accept();
}

}  // namespace parlune::ui::sims
