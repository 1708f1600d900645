/*
 * Takes the phone number, type, amount and PIN of a top-up, picks the SIM to send it from and
 * previews the code to dial; the main button only emits go_clicked. Typing the number sets the
 * operator, which fills the TypePicker. A change of operator, type, amount or modem list leads to
 * update_all for the button and preview, and to refresh_modems for the SIM. refresh_modems sets
 * route_ and checking_, shows them, and has on_modem_changed load that SIM's stored PIN. An error
 * shown stays until an input it concerns changes.
 */
#include "ui/vantro/vantro_form.h"

#include "app/config.h"
#include "base/guard.h"
#include "base/log.h"
#include "base/text.h"
#include "i18n/strings.h"
#include "modem/manager.h"
#include "monitor/maintenance.h"
#include "storage/sims.h"
#include "ui/kit/format.h"
#include "ui/kit/widgets.h"
#include "ui/theme/theme.h"
#include "ui/vantro/blocks.h"
#include "ui/vantro/type_picker.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace parlune::ui::vantro {

namespace vr = parlune::vantro;
using kit::ltr;
using namespace Qt::Literals::StringLiterals;

namespace {

const base::Logger& log() {
    static const base::Logger logger(QStringLiteral("parlune.ui.vantro"));
    return logger;
}

// The file name is the lowercased operator name. A missing picture gives a null pixmap, which
// callers test before showing the logo.
QPixmap operator_pixmap(const QString& op) {
    return QPixmap(
        theme::resource_path(QStringLiteral("assets/operators/") + op.toLower() + QStringLiteral(".png")));
}

// The card's own sheet: the number field's frame and the checked pills in the accent `acc` and its
// darker `dark`; the number's frame in the accent once the number is whole.
QString form_sheet(const QString& acc, const QString& dark, bool valid) {
    const QString BG = theme::BG, SURF = theme::SURF, TEXT = theme::TEXT, MUTED = theme::MUTED,
                  LINE = theme::LINE, INPUT_BD = theme::INPUT_BD, BTN = theme::BTN,
                  BTN_HOVER = theme::BTN_HOVER, ERR = theme::ERR, WHITE = theme::WHITE;
    const QString pill_radius = QString::number(PILL_HEIGHT / 2 - 2);
    const QString amount_radius = QString::number(AMOUNT_HEIGHT / 2 - 2);
    QString s;
    s += u"QFrame#rcCard { background: "_s + BG + u"; border: 1px solid "_s + LINE +
         u"; border-radius: 16px; }\n"_s;
    s += u"QLabel#rcLabel { font-size: 18px; font-weight: 700; }\n"_s;
    s += u"QLabel#rcSub { font-size: 15px; font-weight: 700; }\n"_s;
    s += u"QLabel#rcErr { color: "_s + ERR + u"; font-weight: 600; }\n"_s;
    s += u"QLineEdit#rcNumber { font-size: 40px; font-weight: 800; padding: 18px 64px; min-height: 52px; "_s
         u"border: 2px solid "_s +
         (valid ? acc : INPUT_BD) + u"; border-radius: 16px; background: "_s + SURF + u"; }\n"_s;
    s += u"QLineEdit#rcNumber:focus { border: 2px solid "_s + acc + u"; }\n"_s;
    s += u"QLineEdit#rcInput { min-height: 30px; border: 2px solid "_s + INPUT_BD +
         u"; border-radius: 12px; font-size: 16px; }\n"_s;
    s += u"QLineEdit#rcInput:focus { border: 2px solid "_s + acc + u"; }\n"_s;
    s += u"QPushButton#pill { background: "_s + SURF + u"; color: "_s + TEXT + u"; border: 1px solid "_s +
         SURF + u"; border-radius: "_s + pill_radius +
         u"px; padding: 0 14px; font-size: 14px; font-weight: 600; outline: none; }\n"_s;
    s += u"QPushButton#pill:hover { background: "_s + LINE + u"; border-color: "_s + LINE + u"; }\n"_s;
    s += u"QPushButton#pill:focus { border-color: "_s + INPUT_BD + u"; }\n"_s;
    // The checked rule follows the hover and focus rules: with equal weight the later one wins, so
    // a checked pill keeps its colour under the pointer.
    s += u"QPushButton#pill:checked { background: "_s + dark + u"; color: "_s + WHITE +
         u"; border-color: "_s + dark + u"; }\n"_s;
    s += u"QPushButton#amt, QPushButton#offer { background: "_s + SURF + u"; color: "_s + TEXT +
         u"; border: 2px solid "_s + SURF +
         u"; padding: 0 6px; font-size: 17px; font-weight: 700; outline: none; }\n"_s;
    s += u"QPushButton#amt { border-radius: "_s + amount_radius + u"px; }\n"_s;
    s += u"QPushButton#offer { border-radius: 18px; font-size: 15px; }\n"_s;
    s += u"QPushButton#amt:hover, QPushButton#offer:hover { background: "_s + LINE + u"; border-color: "_s +
         LINE + u"; }\n"_s;
    s += u"QPushButton#amt:focus, QPushButton#offer:focus { border-color: "_s + INPUT_BD + u"; }\n"_s;
    s += u"QPushButton#amt:checked, QPushButton#offer:checked { background: "_s + dark + u"; color: "_s +
         WHITE + u"; border: 2px solid "_s + acc + u"; }\n"_s;
    s += u"QFrame#rcSend { background: "_s + SURF + u"; border: none; border-radius: 12px; }\n"_s;
    s += u"QPushButton#rcNext { background: "_s + BTN + u"; color: "_s + WHITE +
         u"; border: none; border-radius: 12px; min-height: 50px; font-size: 17px; "_s
         u"font-weight: 700; }\n"_s;
    s += u"QPushButton#rcNext:hover { background: "_s + BTN_HOVER + u"; }\n"_s;
    s += u"QPushButton#rcNext:disabled { background: "_s + LINE + u"; color: "_s + MUTED + u"; }\n"_s;
    s += u"QLabel#routeLabel { font-size: 15px; font-weight: 700; }\n"_s;
    // The attribute selectors read dynamic properties. A style sheet does not notice a property
    // change by itself, so whoever sets bad or known must repolish the label.
    s += u"QLabel#routeLabel[bad=\"true\"] { color: "_s + ERR + u"; }\n"_s;
    s += u"QLabel#opPill { min-height: 26px; max-height: 26px; border-radius: 11px; padding: 0 14px; "_s
         u"font-size: 13px; font-weight: 700; }\n"_s;
    s += u"QLabel#opPill[known=\"true\"] { background: "_s + dark + u"; color: "_s + WHITE + u"; }\n"_s;
    return s;
}

}  // namespace

// Goes by code points, not UTF-16 units, so a character outside the basic plane is copied whole. A
// character to which base::digit_value gives a value, say 3, becomes the ASCII digit 3; the rest,
// such as spaces and letters, stay as they are.
QString fold_digits(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (char32_t c : text.toUcs4()) {
        const int v = base::digit_value(c);
        if (v >= 0)
            out += QChar(u'0' + v);
        else
            out += QString::fromUcs4(&c, 1);
    }
    return out;
}

VantroForm::VantroForm(const page_api::PageDeps& deps, QWidget* parent) : QFrame(parent), deps_(deps) {
    // Until the first refresh no SIM has been looked for, so the route starts as that of an empty
    // form. Styling and update_all use the widgets, so build has to come before them.
    route_.reason = vr::ROUTE_NO_OPERATOR;
    build(make_card(this));
    apply_accent();
    update_all();
}

// ---- Layout -------------------------------------------------------------------------------------

void VantroForm::build(QVBoxLayout* col) {
    build_number(col);
    picker_ = new TypePicker(this);
    col->addWidget(picker_->type_box());
    col->addWidget(picker_->amount_box());
    col->addWidget(build_send_frame());

    // Kept so that take_back_action_block can return the block, which is a widget of its own
    // because it can be docked elsewhere.
    col_ = col;
    action_ = new QWidget(this);
    action_->setObjectName(QStringLiteral("rcAction"));
    auto* action = new QVBoxLayout(action_);
    action->setContentsMargins(0, 0, 0, 0);
    action->setSpacing(col->spacing());
    // The sentence follows the interface's direction; the code in it is a left-to-right island.
    preview_ = kit::plain_label(QString(), QStringLiteral("small"), {.wrap = true});
    preview_->setProperty("part", QStringLiteral("preview"));
    action->addWidget(preview_);
    error_ = kit::plain_label(QString(), QStringLiteral("rcErr"), {.wrap = true});
    error_->setProperty("part", QStringLiteral("sendError"));
    error_->hide();
    action->addWidget(error_);
    go_ = new QPushButton(action_);
    go_->setObjectName(QStringLiteral("rcNext"));
    go_->setCursor(Qt::PointingHandCursor);
    action->addWidget(go_);
    col->addWidget(action_);

    // Connected only once all widgets exist: a change of the number alone reaches the picker, the
    // SIM line, the PIN and the button.
    connect(clear_, &QPushButton::clicked, this,
            [this] { base::guarded(log(), QStringLiteral("Effacer"), [&] { number_->clear(); }); });
    connect(number_, &QLineEdit::textChanged, this,
            [this] { base::guarded(log(), QStringLiteral("Numéro"), [&] { on_number_changed(); }); });
    // The type and amount weigh in the choice of SIM, so the route is worked out again as well.
    connect(picker_, &TypePicker::changed, this, [this] {
        input_changed(ChoiceInput);
        update_all();
        refresh_modems();
    });
    // The PIN has no part in the choice of SIM, so only the preview follows. This also runs when
    // on_modem_changed fills the field, which withdraws an error about the previous PIN.
    connect(pin_, &QLineEdit::textChanged, this, [this] {
        base::guarded(log(), QStringLiteral("PIN"), [&] {
            input_changed(PinInput);
            update_preview();
        });
    });
    connect(go_, &QPushButton::clicked, this, &VantroForm::go_clicked);
    // Enter in a field acts as the main button while it can be used (a top-up's ticket still asks).
    const auto enter = [this] {
        if (go_->isEnabled())
            Q_EMIT go_clicked();
    };
    connect(number_, &QLineEdit::returnPressed, this, enter);
    connect(picker_, &TypePicker::entered, this, enter);
    connect(pin_, &QLineEdit::returnPressed, this, enter);
}

// The number's title with the clear link, the number with the operator's logo over its trailing end, the
// operator pill and the number's error line.
void VantroForm::build_number(QVBoxLayout* col) {
    auto* head = new QHBoxLayout;
    head->addWidget(kit::plain_label(i18n::tr("vantro.number"), QStringLiteral("rcLabel")));
    head->addStretch(1);
    clear_ = new QPushButton(i18n::tr("rc.clear"), this);
    clear_->setObjectName(QStringLiteral("link"));
    clear_->setCursor(Qt::PointingHandCursor);
    head->addWidget(clear_);
    col->addLayout(head);

    auto* field = new QWidget(this);
    auto* field_grid = new QGridLayout(field);
    field_grid->setContentsMargins(0, 0, 0, 0);
    number_ = new QLineEdit(field);
    number_->setObjectName(QStringLiteral("rcNumber"));
    number_->setLayoutDirection(Qt::LeftToRight);
    number_->setAlignment(Qt::AlignCenter);
    number_->setPlaceholderText(QStringLiteral("05XX XX XX XX"));
    // Room for a spaced number: the placeholder's shape alone takes 13 characters.
    number_->setMaxLength(18);
    field_grid->addWidget(number_, 0, 0);
    auto* badge = new QWidget(field);
    // The badge lies over the field in the same grid cell, so mouse events must pass through it to
    // reach the text.
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* badge_row = new QHBoxLayout(badge);
    // Logo and margin take 36 + 18 = 54 px, less than the 64 px side padding the sheet gives the
    // field, so the text keeps clear of the logo.
    badge_row->setContentsMargins(0, 0, 18, 0);
    badge_row->addStretch(1);
    op_logo_ = new QLabel(badge);
    op_logo_->setObjectName(QStringLiteral("opLogo"));
    op_logo_->setFixedSize(36, 36);
    op_logo_->setScaledContents(true);
    badge_row->addWidget(op_logo_);
    field_grid->addWidget(badge, 0, 0);
    col->addWidget(field);

    auto* op_row = new QHBoxLayout;
    op_row->addStretch(1);
    op_name_ = new QLabel(this);
    op_name_->setObjectName(QStringLiteral("opPill"));
    op_name_->setTextFormat(Qt::PlainText);
    op_row->addWidget(op_name_);
    op_row->addStretch(1);
    col->addLayout(op_row);

    number_err_ = kit::plain_label(QString(), QStringLiteral("rcErr"), {.wrap = true});
    number_err_->setProperty("part", QStringLiteral("numberError"));
    number_err_->hide();
    col->addWidget(number_err_);
}

// The sending SIM: its line with the operator's logo, the note under it, and its PIN.
QWidget* VantroForm::build_send_frame() {
    auto* send = new QFrame(this);
    send->setObjectName(QStringLiteral("rcSend"));
    auto* send_layout = new QVBoxLayout(send);
    send_layout->setContentsMargins(14, 12, 14, 12);
    send_layout->setSpacing(8);
    send_layout->addWidget(kit::plain_label(i18n::tr("rc.from"), QStringLiteral("rcSub")));
    auto* route_row = new QHBoxLayout;
    route_logo_ = new QLabel(send);
    route_logo_->setObjectName(QStringLiteral("routeLogo"));
    route_logo_->setFixedSize(28, 28);
    route_logo_->setScaledContents(true);
    route_row->addWidget(route_logo_);
    // The SIM's number and the modem's id are outside text.
    route_label_ = kit::plain_label(QString(), QStringLiteral("routeLabel"), {.wrap = true});
    route_row->addWidget(route_label_, 1);
    send_layout->addLayout(route_row);
    modem_note_ = kit::plain_label(QString(), QStringLiteral("small"), {.wrap = true});
    modem_note_->setProperty("part", QStringLiteral("modemNote"));
    modem_note_->hide();
    send_layout->addWidget(modem_note_);
    auto* pin_row = new QHBoxLayout;
    pin_row->addWidget(kit::plain_label(i18n::tr("vantro.pin"), QStringLiteral("small")));
    pin_ = new QLineEdit(send);
    pin_->setObjectName(QStringLiteral("pin"));
    pin_->setLayoutDirection(Qt::LeftToRight);
    pin_->setEchoMode(QLineEdit::Password);
    pin_->setPlaceholderText(i18n::tr("vantro.pin.placeholder"));
    // The validator set next accepts zero to eight digits. Zero matters: QLineEdit emits
    // returnPressed only for acceptable input, so without it Enter would do nothing on an empty
    // PIN.
    pin_->setMaxLength(8);
    // ASCII digits only on purpose: the PIN goes into the dialled code as typed.
    pin_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,8}")), pin_));
    pin_row->addWidget(pin_, 1);
    remember_ = new QCheckBox(i18n::tr("vantro.pin.remember"), send);
    remember_->setObjectName(QStringLiteral("remember"));
    remember_->setChecked(true);
    pin_row->addWidget(remember_);
    send_layout->addLayout(pin_row);
    return send;
}

QString VantroForm::accent() const {
    const QString colour = theme::operator_color(operator_.value_or(QString()));
    return colour.isEmpty() ? QString(theme::ACC) : colour;
}

void VantroForm::apply_accent() {
    const QString acc = accent();
    // Depends on both the operator and whether the number is whole, so the sheet is made again at
    // each change of the number.
    const QString sheet = form_sheet(acc, mix_black(acc), vr::normalize_number(number()).has_value());
    setStyleSheet(sheet);
    // Its own copy: docked under the column, the block is no child of the card.
    action_->setStyleSheet(sheet);
}

void VantroForm::take_back_action_block() {
    // addWidget puts the block back at the end of the column, where build placed it, and reparents
    // it; a block already in the card is left alone.
    if (action_->parentWidget() != this)
        col_->addWidget(action_);
}

// ---- State --------------------------------------------------------------------------------------

const std::optional<vr::RechargeMethod>& VantroForm::method() const {
    return picker_->method();
}

std::optional<qint64> VantroForm::amount() const {
    return picker_->amount();
}

const QString& VantroForm::offer_label() const {
    return picker_->offer_label();
}

QString VantroForm::number() const {
    return fold_digits(number_->text());
}

QString VantroForm::pin() const {
    return fold_digits(pin_->text().trimmed());
}

bool VantroForm::remember_pin() const {
    return remember_->isChecked();
}

vr::BuiltCode VantroForm::build() const {
    // A missing type is refused here, before *method() would read an empty optional. Callers must
    // expect CodeError; update_preview catches it for each incomplete entry.
    if (!method())
        throw vr::CodeError(QStringLiteral("vantro.err.method"));
    return vr::build_code(*method(), number(), amount(), fold_digits(pin_->text()));
}

// Remembers which inputs the message concerns, so input_changed knows when to withdraw it. An
// empty message hides the label and forgets them.
void VantroForm::show_error(const QString& message, Inputs about) {
    error_->setText(message);
    error_->setVisible(!message.isEmpty());
    error_about_ = message.isEmpty() ? Inputs() : about;
}

void VantroForm::show_code_error(const QString& key) {
    // A key not listed below concerns every input, so a change to any of them withdraws it. A
    // missing type counts for the number as well, because the number's operator decides which
    // types exist.
    Inputs about = NumberInput | ChoiceInput | PinInput;
    if (key == QLatin1String("vantro.err.number"))
        about = NumberInput;
    else if (key == QLatin1String("vantro.err.amount"))
        about = ChoiceInput;
    else if (key == QLatin1String("vantro.err.pin"))
        about = PinInput;
    else if (key == QLatin1String("vantro.err.method"))
        about = NumberInput | ChoiceInput;
    show_error(i18n::tr(key), about);
}

void VantroForm::input_changed(Inputs input) {
    // An amount error, marked ChoiceInput, goes at the next choice of type or amount but stays
    // while the PIN is typed.
    if (error_about_ & input)
        show_error(QString());
}

void VantroForm::set_modems(const QList<modem::ModemInfo>& infos) {
    infos_ = infos;
    refresh_modems();
    update_all();
}

// After any change of operator, type, amount or modem list.
void VantroForm::update_all() {
    picker_->update_sections();
    const std::optional<vr::RechargeMethod>& m = method();
    // Only a type and an operator are needed to enable the button; the amount, the PIN, the rest
    // of the number and the route are not tested here.
    go_->setEnabled(m.has_value() && operator_.has_value());
    go_->setText(!m || m->spends_money() ? i18n::tr("rc.continue")
                                         : i18n::tr(QStringLiteral("vantro.go.") + m->kind));
    update_preview();
}

void VantroForm::update_preview() {
    // An unfinished entry makes build() throw, which is the usual state while typing, so it gives
    // a placeholder line and not an error.
    try {
        const vr::BuiltCode built = build();
        preview_->setText(i18n::tr("vantro.preview", {{QStringLiteral("code"), ltr(built.display)}}));
    } catch (const vr::CodeError&) {
        preview_->setText(i18n::tr("session.will_send.none"));
    }
}

// ---- Number and operator ------------------------------------------------------------------------

void VantroForm::on_number_changed() {
    input_changed(NumberInput);
    const QString raw = number_->text();
    const QString folded = fold_digits(raw);
    const std::optional<QString> op = vr::partial_operator(folded);
    // Only a real change of operator rebuilds the pills; otherwise each further digit would reset
    // the chosen type and amount. operator_ is set first because set_operator can emit changed(),
    // whose handler reads it. The refresh after it covers an operator without types, for which
    // set_operator emits nothing.
    if (op != operator_) {
        operator_ = op;
        picker_->set_operator(op);
        refresh_modems();
    }
    const std::optional<QString> full = vr::normalize_number(folded);
    const QString digits = base::ascii_digits(raw);
    // Digits that match no operator are refused at once. With an operator the check waits for ten
    // digits: 4 digits show no error, 10 that do not normalize do. A field without digits is not
    // refused.
    const bool invalid = !digits.isEmpty() && (!op || (digits.size() >= 10 && !full));
    number_err_->setText(invalid ? i18n::tr("vantro.operator.invalid") : QString());
    number_err_->setVisible(invalid);
    clear_->setVisible(!raw.isEmpty());
    update_operator_pill();
    apply_accent();
    update_all();
}

void VantroForm::update_operator_pill() {
    if (operator_) {
        const QPixmap logo = operator_pixmap(*operator_);
        op_logo_->setPixmap(logo);
        op_logo_->setVisible(!logo.isNull());
        op_name_->setText(*operator_);
        op_name_->setProperty("known", true);
    } else {
        op_logo_->hide();
        op_name_->setText(i18n::tr("vantro.operator.unknown"));
        op_name_->setProperty("known", false);
    }
    kit::repolish(op_name_);
}

// ---- Sending SIM --------------------------------------------------------------------------------

std::optional<modem::ModemInfo> VantroForm::selected_info() const {
    // Looked up anew each time, since set_modems replaces the list: a chosen modem that has gone
    // from it gives nothing, as does a route without a SIM.
    if (!route_.device_id)
        return std::nullopt;
    for (const modem::ModemInfo& info : infos_) {
        if (info.device_id == *route_.device_id)
            return info;
    }
    return std::nullopt;
}

// The state the SIM is chosen on: the list's, but as the SIM monitor's own check stands now, since the list
// is up to a scan old. A modem the check holds shows busy (the route then says the SIM is being checked); one
// the list gave busy while a check was seen holding it shows ready once that check is over. A dialogue that
// took the modem since the scan is left to the send's own busy test, which comes after the code's.
QString VantroForm::route_state(const modem::ModemInfo& info) {
    const QString& id = info.device_id;
    if (info.state != QLatin1String("ready") && info.state != QLatin1String("busy")) {
        checked_.remove(id);
        return info.state;
    }
    if (deps_.monitor.checking(id)) {
        // Remembered so that a later busy from the same old list can be told from a dialogue's.
        checked_.insert(id);
        return QStringLiteral("busy");
    }
    if (info.state == QLatin1String("ready")) {
        checked_.remove(id);
        return info.state;
    }
    const modem::DevicePtr device = deps_.manager.get(id);
    // The list still says busy, but the check seen earlier is over and no session runs, so the
    // modem counts as ready before the next scan says so. Without a remembered check, or when the
    // manager gives no device, busy stands.
    if (checked_.contains(id) && device && !device->session_active())
        return QStringLiteral("ready");
    return info.state;
}

QList<vr::SimCandidate> VantroForm::candidates() {
    QList<vr::SimCandidate> out;
    // The cards as the writers published them: a commit in progress never holds the form.
    const storage::Published published = deps_.sims.history().published();
    for (const modem::ModemInfo& info : infos_) {
        const std::optional<storage::SimRow> rec = published.sim(info.device_id);
        // A modem without a stored SIM row still becomes a candidate, with only its id, network
        // and state set.
        vr::SimCandidate c;
        c.device_id = info.device_id;
        c.network = info.operator_name;
        c.state = route_state(info);
        if (rec && !rec->card_type.isEmpty())
            c.card_type = rec->card_type;
        if (rec) {
            c.balance_da = rec->balance_da;
            c.pin_problem = !rec->pin_problem.isEmpty();
            c.phone_number = rec->phone_number;
        }
        out << c;
    }
    return out;
}

void VantroForm::refresh_modems() {
    const std::optional<vr::RechargeMethod>& m = method();
    const QList<vr::SimCandidate> all = candidates();
    // The order matters: checked_route reads route_, show_route reads route_ and checking_, and
    // on_modem_changed needs both to pick the PIN. A missing type goes in as a null pointer.
    route_ = vr::choose_sim(operator_, m ? &*m : nullptr, amount(), all);
    checking_ = checked_route(all);
    show_route(selected_info());
    on_modem_changed();
}

// When every SIM left is busy, the one the choice would take if the automatic check held none of them.
std::optional<vr::Route> VantroForm::checked_route(const QList<vr::SimCandidate>& all) const {
    if (route_.reason != vr::ROUTE_BUSY)
        return std::nullopt;
    // Works on a copy, so the trial leaves route_ and the real candidates alone. Say A is busy
    // with the check and B with a dialogue: only A is turned to ready, and if the choice then
    // falls on A, its route is returned.
    QList<vr::SimCandidate> freed = all;
    bool any = false;
    for (vr::SimCandidate& c : freed) {
        if (c.state == QLatin1String("busy") && deps_.monitor.checking(c.device_id)) {
            c.state = QStringLiteral("ready");
            any = true;
        }
    }
    if (!any)
        return std::nullopt;
    const std::optional<vr::RechargeMethod>& m = method();
    const vr::Route r = vr::choose_sim(operator_, m ? &*m : nullptr, amount(), freed);
    // The result counts only if it names a SIM the check holds; any other outcome leaves the plain
    // refusal in place.
    if (!r.device_id || !deps_.monitor.checking(*r.device_id))
        return std::nullopt;
    return r;
}

QString VantroForm::route_refusal() const {
    if (selected_info())
        return QString();
    // When a check is all that stands in the way, the card type comes from the route it holds up
    // and the text is the checking one, whatever reason route_ gives.
    const vr::Route& r = checking_ ? *checking_ : route_;
    const QString kind = r.card_type ? i18n::tr(QStringLiteral("sim.type.") + *r.card_type) : QString();
    QString text = i18n::tr(
        QStringLiteral("routing.") + (checking_ ? QStringLiteral("checking") : r.reason),
        {{QStringLiteral("operator"), operator_.value_or(QString())}, {QStringLiteral("type"), kind}});
    // An operator without card types leaves its place empty: one space, not two.
    static const QRegularExpression spaces(QStringLiteral(" {2,}"));
    return text.replace(spaces, QStringLiteral(" "));
}

// The chosen SIM (operator, card type, number or modem, credit), or why none can send.
void VantroForm::show_route(const std::optional<modem::ModemInfo>& info) {
    const QString op = operator_.value_or(QString());
    // A missing row still gives a line: the operator and the modem's id, which also stands in for
    // a phone number not known.
    if (info) {
        const std::optional<storage::SimRow> rec = deps_.sims.history().published().sim(info->device_id);
        QStringList pieces{op};
        if (rec && !rec->card_type.isEmpty())
            pieces << i18n::tr(QStringLiteral("sim.type.") + rec->card_type);
        if (rec && !rec->phone_number.isEmpty())
            pieces << ltr(kit::fmt_number(rec->phone_number));
        else
            pieces << ltr(info->device_id);
        if (rec && rec->balance_da)
            pieces << i18n::tr("sim.balance") + u' ' + ltr(kit::fmt_da(rec->balance_da));
        // In Arabic the line runs from its logo, though it starts with a Latin name.
        route_label_->setText(kit::interface_line(pieces.join(QStringLiteral(" \u00b7 "))));
        route_label_->setProperty("bad", false);
        const QPixmap logo = operator_pixmap(op);
        route_logo_->setPixmap(logo);
        route_logo_->setVisible(!logo.isNull());
    } else {
        // No operator yet is not marked bad either: the line then only reflects an empty or
        // unfinished number.
        route_label_->setText(route_refusal());
        // A SIM being checked is no refusal: the line stays in the text colour, with its logo.
        route_label_->setProperty("bad", route_.reason != vr::ROUTE_NO_OPERATOR && !checking_);
        const QPixmap logo = checking_ ? operator_pixmap(op) : QPixmap();
        route_logo_->setPixmap(logo);
        route_logo_->setVisible(!logo.isNull());
    }
    kit::repolish(route_label_);
}

void VantroForm::set_modem_note(const QString& text) {
    modem_note_->setText(text);
    modem_note_->setVisible(!text.isEmpty());
}

void VantroForm::on_modem_changed() {
    const std::optional<modem::ModemInfo> info = selected_info();
    // Three cases: a SIM held by the check, no SIM, a chosen SIM. pin_device_ names the SIM whose
    // PIN is in the field, and the stored PIN is loaded only when that changes; otherwise each new
    // modem list would overwrite a PIN being typed.
    if (!info && checking_) {
        // Checked for a moment: its PIN stays in the field.
        set_modem_note(QString());
        if (*checking_->device_id != pin_device_) {
            pin_device_ = *checking_->device_id;
            pin_->setText(deps_.settings.get_pin(pin_device_));
        }
        update_preview();
        return;
    }
    if (!info) {
        set_modem_note(QString());
        // Forgetting the SIM makes its PIN load again if it comes back. No preview call is needed:
        // the code depends on the SIM only through the PIN, and clearing a filled field runs its
        // textChanged handler.
        pin_device_.clear();
        pin_->clear();
        return;
    }
    set_modem_note(route_.warning.isEmpty() ? QString()
                                            : i18n::tr(QStringLiteral("routing.") + route_.warning));
    if (info->device_id != pin_device_) {
        pin_device_ = info->device_id;
        pin_->setText(deps_.settings.get_pin(info->device_id));
    }
    update_preview();
}

}  // namespace parlune::ui::vantro
