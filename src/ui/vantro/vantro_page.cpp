#include "ui/vantro/vantro_page.h"

#include "app/config.h"
#include "base/guard.h"
#include "base/log.h"
#include "base/text.h"
#include "i18n/strings.h"
#include "modem/manager.h"
#include "storage/history.h"
#include "storage/sims.h"
#include "ui/kit/format.h"
#include "ui/kit/prompts.h"
#include "ui/kit/widgets.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/vantro/blocks.h"
#include "ui/vantro/proof.h"
#include "ui/vantro/ticket_dialog.h"
#include "ussd/session.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <stdexcept>

namespace parlune::ui::vantro {

namespace vr = parlune::vantro;
using namespace Qt::Literals::StringLiterals;

namespace {

const base::Logger& log() {
    static const base::Logger logger(QStringLiteral("parlune.ui.vantro"));
    return logger;
}

QString t(const QString& key) {
    return i18n::tr(key);
}

QString t(const QString& key, const base::NamedArgs& values) {
    return i18n::tr(key, values);
}

// Every digit of any script as its ASCII digit; other characters unchanged. The network reads ASCII
// digits only, so the number and the PIN are folded before anything is built from them.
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

using kit::ltr;

QString sheet_value(QLatin1String colour) {
    return QString(colour);
}

QPixmap operator_pixmap(const QString& op) {
    return QPixmap(
        theme::resource_path(QStringLiteral("assets/operators/") + op.toLower() + QStringLiteral(".png")));
}

QString badge_colour(const QString& status) {
    if (status == vr::OUTCOME_SUCCESS)
        return QStringLiteral("#16a34a");
    if (status == vr::OUTCOME_FAILED)
        return theme::ERR;
    if (status == vr::OUTCOME_REVIEW)
        return theme::AMBER;
    if (status == vr::OUTCOME_PENDING_SMS)
        return theme::INFO;
    if (status == QLatin1String("balance"))
        return theme::TEXT;
    return theme::MUTED;
}

}  // namespace

VantroPage::VantroPage(const page_api::PageDeps& deps, const page_api::EmbeddedSessionMaker& make_panel)
    : deps_(deps) {
    route_.reason = vr::ROUTE_NO_OPERATOR;
    stack_ = new QStackedLayout(this);
    stack_->addWidget(build_form());
    panel_ = make_panel ? make_panel(deps_) : nullptr;
    if (panel_ == nullptr)
        throw std::invalid_argument("the top-up page needs its session screen");
    stack_->addWidget(build_session_view());
    apply_accent();
    update_all();
    reload_recent();
}

// ---------------------------------------------------------------------------------------------
// Form
// ---------------------------------------------------------------------------------------------

QWidget* VantroPage::build_form() {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* host = new QWidget;
    host->setObjectName(QStringLiteral("scrollHost"));
    auto* root = new QVBoxLayout(host);
    root->setContentsMargins(24, 28, 24, 28);
    root->setSpacing(18);
    scroll->setWidget(host);

    const FormCard form = card();
    card_ = form.frame;
    QVBoxLayout* col = form.layout;

    // Number title and the clear link.
    auto* head = new QHBoxLayout;
    head->addWidget(kit::label(t(QStringLiteral("vantro.number")), QStringLiteral("rcLabel")));
    head->addStretch(1);
    clear_ = new QPushButton(t(QStringLiteral("rc.clear")));
    clear_->setObjectName(QStringLiteral("link"));
    clear_->setCursor(Qt::PointingHandCursor);
    head->addWidget(clear_);
    col->addLayout(head);

    // The number with the operator's logo over its trailing end.
    auto* field = new QWidget;
    auto* field_grid = new QGridLayout(field);
    field_grid->setContentsMargins(0, 0, 0, 0);
    number_ = new QLineEdit;
    number_->setObjectName(QStringLiteral("rcNumber"));
    number_->setLayoutDirection(Qt::LeftToRight);
    number_->setAlignment(Qt::AlignCenter);
    number_->setPlaceholderText(QStringLiteral("05XX XX XX XX"));
    number_->setMaxLength(18);
    field_grid->addWidget(number_, 0, 0);
    auto* badge = new QWidget;
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* badge_row = new QHBoxLayout(badge);
    badge_row->setContentsMargins(0, 0, 18, 0);
    badge_row->addStretch(1);
    op_logo_ = new QLabel;
    op_logo_->setFixedSize(36, 36);
    op_logo_->setScaledContents(true);
    badge_row->addWidget(op_logo_);
    field_grid->addWidget(badge, 0, 0);
    col->addWidget(field);

    auto* op_row = new QHBoxLayout;
    op_row->addStretch(1);
    op_name_ = new QLabel;
    op_name_->setObjectName(QStringLiteral("opPill"));
    op_name_->setTextFormat(Qt::PlainText);
    op_row->addWidget(op_name_);
    op_row->addStretch(1);
    col->addLayout(op_row);

    number_err_ = kit::plain_label(QString(), QStringLiteral("rcErr"), {.wrap = true});
    number_err_->hide();
    col->addWidget(number_err_);

    // Types.
    type_box_ = new QWidget;
    type_layout_ = new QVBoxLayout(type_box_);
    type_layout_->setContentsMargins(0, 4, 0, 0);
    type_layout_->setSpacing(8);
    std::tie(type_host_, type_grid_) = fresh_grid(type_layout_, nullptr, 0);
    method_hint_ = kit::plain_label(QString(), QStringLiteral("small"), {.wrap = true});
    type_layout_->addWidget(method_hint_);
    method_group_ = new QButtonGroup(this);
    method_group_->setExclusive(true);
    col->addWidget(type_box_);

    // Amounts.
    amount_box_ = new QWidget;
    amount_layout_ = new QVBoxLayout(amount_box_);
    amount_layout_->setContentsMargins(0, 4, 0, 0);
    amount_layout_->setSpacing(10);
    amount_title_ = kit::label(t(QStringLiteral("vantro.amount")), QStringLiteral("rcSub"));
    amount_layout_->addWidget(amount_title_);
    std::tie(amount_host_, amount_grid_) = fresh_grid(amount_layout_, nullptr, 1);
    custom_row_ = new QWidget;
    auto* custom_layout = new QVBoxLayout(custom_row_);
    custom_layout->setContentsMargins(0, 0, 0, 0);
    custom_layout->setSpacing(6);
    custom_layout->addWidget(kit::label(t(QStringLiteral("rc.custom")), QStringLiteral("rcSub")));
    custom_ = new QLineEdit;
    custom_->setObjectName(QStringLiteral("rcInput"));
    custom_->setLayoutDirection(Qt::LeftToRight);
    custom_->setValidator(new QIntValidator(1, static_cast<int>(vr::MAX_AMOUNT_DA), custom_));
    custom_layout->addWidget(custom_);
    amount_layout_->addWidget(custom_row_);
    offer_label_.clear();
    amount_group_ = new QButtonGroup(this);
    amount_group_->setExclusive(true);
    col->addWidget(amount_box_);

    // The sending SIM and its PIN.
    auto* send = new QFrame;
    send->setObjectName(QStringLiteral("rcSend"));
    auto* send_layout = new QVBoxLayout(send);
    send_layout->setContentsMargins(14, 12, 14, 12);
    send_layout->setSpacing(8);
    send_layout->addWidget(kit::label(t(QStringLiteral("rc.from")), QStringLiteral("rcSub")));
    auto* route_row = new QHBoxLayout;
    route_logo_ = new QLabel;
    route_logo_->setFixedSize(28, 28);
    route_logo_->setScaledContents(true);
    route_row->addWidget(route_logo_);
    // The SIM's number and the modem's id are outside text.
    route_label_ = kit::plain_label(QString(), QStringLiteral("routeLabel"), {.wrap = true});
    route_row->addWidget(route_label_, 1);
    send_layout->addLayout(route_row);
    modem_note_ = kit::plain_label(QString(), QStringLiteral("small"), {.wrap = true});
    modem_note_->hide();
    send_layout->addWidget(modem_note_);
    auto* pin_row = new QHBoxLayout;
    pin_row->addWidget(kit::label(t(QStringLiteral("vantro.pin")), QStringLiteral("small")));
    pin_ = new QLineEdit;
    pin_->setLayoutDirection(Qt::LeftToRight);
    pin_->setEchoMode(QLineEdit::Password);
    pin_->setPlaceholderText(t(QStringLiteral("vantro.pin.placeholder")));
    pin_->setMaxLength(8);
    // ASCII digits only on purpose: the PIN goes into the dialled code as typed.
    pin_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,8}")), pin_));
    pin_row->addWidget(pin_, 1);
    remember_ = new QCheckBox(t(QStringLiteral("vantro.pin.remember")));
    remember_->setChecked(true);
    pin_row->addWidget(remember_);
    send_layout->addLayout(pin_row);
    col->addWidget(send);

    preview_ = kit::plain_label(QString(), QStringLiteral("small"));
    preview_->setLayoutDirection(Qt::LeftToRight);
    preview_->setWordWrap(true);
    col->addWidget(preview_);
    error_ = kit::plain_label(QString(), QStringLiteral("rcErr"), {.wrap = true});
    error_->hide();
    col->addWidget(error_);
    go_ = new QPushButton;
    go_->setObjectName(QStringLiteral("rcNext"));
    go_->setCursor(Qt::PointingHandCursor);
    col->addWidget(go_);

    // Recent top-ups.
    const FormCard recent = card();
    recent_card_ = recent.frame;
    auto* recent_head = new QHBoxLayout;
    recent_head->addWidget(kit::label(t(QStringLiteral("rc.recent")), QStringLiteral("rcH2")));
    recent_head->addStretch(1);
    recent.layout->addLayout(recent_head);
    recent_list_ = new QVBoxLayout;
    recent_list_->setSpacing(8);
    recent.layout->addLayout(recent_list_);

    root->addWidget(centered(card_));
    root->addWidget(centered(recent_card_));
    root->addStretch(1);

    connect(clear_, &QPushButton::clicked, this,
            [this] { base::guarded(log(), QStringLiteral("Effacer"), [&] { number_->clear(); }); });
    connect(number_, &QLineEdit::textChanged, this,
            [this] { base::guarded(log(), QStringLiteral("Numéro"), [&] { on_number_changed(); }); });
    connect(custom_, &QLineEdit::textEdited, this, [this](const QString& text) {
        base::guarded(log(), QStringLiteral("Montant"), [&] { on_custom_amount(text); });
    });
    connect(pin_, &QLineEdit::textChanged, this,
            [this] { base::guarded(log(), QStringLiteral("PIN"), [&] { update_preview(); }); });
    connect(go_, &QPushButton::clicked, this, [this] { on_go(); });
    return scroll;
}

QString VantroPage::accent() const {
    const QString colour = theme::operator_color(operator_.value_or(QString()));
    return colour.isEmpty() ? QString(theme::ACC) : colour;
}

void VantroPage::apply_accent() {
    const QString acc = accent();
    const QString dark = mix_black(acc);
    const bool valid = vr::normalize_number(fold_digits(number_->text())).has_value();
    const QString BG = sheet_value(theme::BG), SURF = sheet_value(theme::SURF),
                  TEXT = sheet_value(theme::TEXT), MUTED = sheet_value(theme::MUTED),
                  LINE = sheet_value(theme::LINE), INPUT_BD = sheet_value(theme::INPUT_BD),
                  BTN = sheet_value(theme::BTN), BTN_HOVER = sheet_value(theme::BTN_HOVER),
                  ERR = sheet_value(theme::ERR);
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
    s += u"QPushButton#pill:checked { background: "_s + dark + u"; color: #ffffff; border-color: "_s + dark +
         u"; }\n"_s;
    s += u"QPushButton#amt, QPushButton#offer { background: "_s + SURF + u"; color: "_s + TEXT +
         u"; border: 2px solid "_s + SURF +
         u"; padding: 0 6px; font-size: 17px; font-weight: 700; outline: none; }\n"_s;
    s += u"QPushButton#amt { border-radius: "_s + amount_radius + u"px; }\n"_s;
    s += u"QPushButton#offer { border-radius: 18px; font-size: 15px; }\n"_s;
    s += u"QPushButton#amt:hover, QPushButton#offer:hover { background: "_s + LINE + u"; border-color: "_s +
         LINE + u"; }\n"_s;
    s += u"QPushButton#amt:focus, QPushButton#offer:focus { border-color: "_s + INPUT_BD + u"; }\n"_s;
    s += u"QPushButton#amt:checked, QPushButton#offer:checked { background: "_s + dark +
         u"; color: #ffffff; border: 2px solid "_s + acc + u"; }\n"_s;
    s += u"QFrame#rcSend { background: "_s + SURF + u"; border: none; border-radius: 12px; }\n"_s;
    s += u"QPushButton#rcNext { background: "_s + BTN +
         u"; color: #ffffff; border: none; border-radius: 12px; min-height: 50px; font-size: 17px; "_s
         u"font-weight: 700; }\n"_s;
    s += u"QPushButton#rcNext:hover { background: "_s + BTN_HOVER + u"; }\n"_s;
    s += u"QPushButton#rcNext:disabled { background: "_s + LINE + u"; color: "_s + MUTED + u"; }\n"_s;
    s += u"QLabel#routeLabel { font-size: 15px; font-weight: 700; }\n"_s;
    s += u"QLabel#routeLabel[bad=\"true\"] { color: "_s + ERR + u"; }\n"_s;
    s += u"QLabel#opPill { min-height: 26px; max-height: 26px; border-radius: 11px; padding: 0 14px; "_s
         u"font-size: 13px; font-weight: 700; }\n"_s;
    s += u"QLabel#opPill[known=\"true\"] { background: "_s + dark + u"; color: #ffffff; }\n"_s;
    card_->setStyleSheet(s);
    recent_card_->setStyleSheet(
        u"QFrame#rcCard { background: "_s + BG + u"; border: 1px solid "_s + LINE +
        u"; border-radius: 16px; }\nQLabel#rcH2 { font-size: 22px; font-weight: 800; }\n"_s);
}

// ---------------------------------------------------------------------------------------------
// Number and operator
// ---------------------------------------------------------------------------------------------

void VantroPage::on_number_changed() {
    const QString raw = number_->text();
    const QString folded = fold_digits(raw);
    const std::optional<QString> op = vr::partial_operator(folded);
    if (op != operator_) {
        operator_ = op;
        rebuild_methods();
        refresh_modems();
    }
    const std::optional<QString> full = vr::normalize_number(folded);
    const QString digits = base::ascii_digits(raw);
    const bool invalid = !digits.isEmpty() && (!op || (digits.size() >= 10 && !full));
    number_err_->setText(invalid ? t(QStringLiteral("vantro.operator.invalid")) : QString());
    number_err_->setVisible(invalid);
    clear_->setVisible(!raw.isEmpty());
    update_operator_pill();
    apply_accent();
    update_all();
}

void VantroPage::update_operator_pill() {
    if (operator_) {
        const QPixmap logo = operator_pixmap(*operator_);
        op_logo_->setPixmap(logo);
        op_logo_->setVisible(!logo.isNull());
        op_name_->setText(*operator_);
        op_name_->setProperty("known", true);
    } else {
        op_logo_->hide();
        op_name_->setText(t(QStringLiteral("vantro.operator.unknown")));
        op_name_->setProperty("known", false);
    }
    kit::repolish(op_name_);
}

// ---------------------------------------------------------------------------------------------
// Sending SIM
// ---------------------------------------------------------------------------------------------

std::optional<modem::ModemInfo> VantroPage::selected_info() const {
    if (!route_.device_id)
        return std::nullopt;
    for (const modem::ModemInfo& info : infos_) {
        if (info.device_id == *route_.device_id)
            return info;
    }
    return std::nullopt;
}

QList<vr::SimCandidate> VantroPage::candidates() const {
    QList<vr::SimCandidate> out;
    for (const modem::ModemInfo& info : infos_) {
        const std::optional<storage::SimRow> rec = deps_.sims.get(info.device_id);
        vr::SimCandidate c;
        c.device_id = info.device_id;
        c.network = info.operator_name;
        c.state = info.state;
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

void VantroPage::refresh_modems() {
    route_ = vr::choose_sim(operator_, method_ ? &*method_ : nullptr, amount_, candidates());
    const std::optional<modem::ModemInfo> info = selected_info();
    const QString op = operator_.value_or(QString());
    if (info) {
        const std::optional<storage::SimRow> rec = deps_.sims.get(info->device_id);
        QStringList pieces{op};
        if (rec && !rec->card_type.isEmpty())
            pieces << t(QStringLiteral("sim.type.") + rec->card_type);
        if (rec && !rec->phone_number.isEmpty())
            pieces << ltr(kit::fmt_number(rec->phone_number));
        else
            pieces << info->device_id;
        if (rec && rec->balance_da)
            pieces << t(QStringLiteral("sim.balance")) + u' ' + ltr(kit::fmt_da(rec->balance_da));
        route_label_->setText(pieces.join(QStringLiteral(" \u00b7 ")));
        route_label_->setProperty("bad", false);
        const QPixmap logo = operator_pixmap(op);
        route_logo_->setPixmap(logo);
        route_logo_->setVisible(!logo.isNull());
    } else {
        const QString kind =
            route_.card_type ? t(QStringLiteral("sim.type.") + *route_.card_type) : QString();
        route_label_->setText(t(QStringLiteral("routing.") + route_.reason,
                                {{QStringLiteral("operator"), op}, {QStringLiteral("type"), kind}}));
        route_label_->setProperty("bad", route_.reason != vr::ROUTE_NO_OPERATOR);
        route_logo_->hide();
    }
    kit::repolish(route_label_);
    on_modem_changed();
}

void VantroPage::set_modem_note(const QString& text) {
    modem_note_->setText(text);
    modem_note_->setVisible(!text.isEmpty());
}

void VantroPage::on_modem_changed() {
    const std::optional<modem::ModemInfo> info = selected_info();
    if (!info) {
        set_modem_note(QString());
        pin_device_.clear();
        pin_->clear();
        return;
    }
    set_modem_note(route_.warning.isEmpty() ? QString() : t(QStringLiteral("routing.") + route_.warning));
    if (info->device_id != pin_device_) {
        pin_device_ = info->device_id;
        pin_->setText(deps_.settings.get_pin(info->device_id));
    }
    update_preview();
}

// ---------------------------------------------------------------------------------------------
// Type and amount
// ---------------------------------------------------------------------------------------------

void VantroPage::rebuild_methods() {
    for (const auto& [key, button] : method_buttons_)
        method_group_->removeButton(button);
    method_buttons_.clear();
    std::tie(type_host_, type_grid_) = fresh_grid(type_layout_, type_host_, 0);
    method_.reset();
    const QList<vr::RechargeMethod> methods =
        operator_ ? vr::methods_for(*operator_) : QList<vr::RechargeMethod>();
    for (qsizetype i = 0; i < methods.size(); ++i) {
        const vr::RechargeMethod m = methods[i];
        QPushButton* button = pill(t(QStringLiteral("vantro.method.") + m.key));
        connect(button, &QPushButton::clicked, this,
                [this, m] { base::guarded(log(), QStringLiteral("Type"), [&] { select_method(m); }); });
        type_grid_->addWidget(button, static_cast<int>(i / 4), static_cast<int>(i % 4));
        method_group_->addButton(button);
        method_buttons_.append({m.key, button});
    }
    type_box_->setVisible(!methods.isEmpty());
    if (!methods.isEmpty()) {
        method_buttons_.first().second->setChecked(true);
        select_method(methods.first());
    } else {
        rebuild_amounts();
    }
}

void VantroPage::select_method(const vr::RechargeMethod& method_in) {
    const vr::RechargeMethod method = method_in;  // the caller's may be the field replaced below
    std::optional<qint64> kept;
    if (method_ && method_->needs_amount() && method.needs_amount())
        kept = amount_;
    const QString kept_text = kept ? custom_->text() : QString();
    method_ = method;
    amount_ = kept;
    offer_label_.clear();
    custom_->setText(kept_text);
    QString hint = t(QStringLiteral("vantro.hint.") + method.kind) + u'\n';
    if (!method.note_key.isEmpty())
        hint += t(method.note_key);
    method_hint_->setText(hint.trimmed());
    rebuild_amounts();
    if (kept && kept_text.isEmpty())
        check_amount_button(*kept);
    update_all();
    refresh_modems();
}

void VantroPage::rebuild_amounts() {
    for (const auto& [button, amount] : amount_buttons_)
        amount_group_->removeButton(button);
    amount_buttons_.clear();
    std::tie(amount_host_, amount_grid_) = fresh_grid(amount_layout_, amount_host_, 1);
    if (!method_ || (!method_->needs_amount() && method_->offers.isEmpty()))
        return;
    int columns = 0;
    if (!method_->offers.isEmpty()) {
        amount_title_->setText(t(QStringLiteral("vantro.offer")));
        columns = 4;
        for (qsizetype i = 0; i < method_->offers.size(); ++i) {
            const vr::OfferChoice offer = method_->offers[i];
            QPushButton* button =
                pill(offer.label + u'\n' +
                         t(QStringLiteral("rc.amount"), {{QStringLiteral("n"), offer.amount_da}}),
                     QStringLiteral("offer"), OFFER_HEIGHT);
            connect(button, &QPushButton::clicked, this, [this, offer] {
                base::guarded(log(), QStringLiteral("Offre"),
                              [&] { select_offer(offer.amount_da, offer.label); });
            });
            add_amount_button(button, offer.amount_da, static_cast<int>(i), columns);
        }
    } else {
        amount_title_->setText(t(QStringLiteral("vantro.amount")));
        columns = static_cast<int>(AMOUNTS.size());
        for (std::size_t i = 0; i < AMOUNTS.size(); ++i) {
            const qint64 amount = AMOUNTS[i];
            QPushButton* button = pill(t(QStringLiteral("rc.amount"), {{QStringLiteral("n"), amount}}),
                                       QStringLiteral("amt"), AMOUNT_HEIGHT);
            connect(button, &QPushButton::clicked, this, [this, amount] {
                base::guarded(log(), QStringLiteral("Montant"), [&] { select_amount(amount); });
            });
            add_amount_button(button, amount, static_cast<int>(i), columns);
        }
    }
    for (int c = 0; c < columns; ++c)
        amount_grid_->setColumnStretch(c, 1);
}

void VantroPage::add_amount_button(QPushButton* button, qint64 amount, int index, int columns) {
    button->setMinimumWidth(0);
    amount_grid_->addWidget(button, index / columns, index % columns);
    amount_group_->addButton(button);
    amount_buttons_.append({button, amount});
}

void VantroPage::check_amount_button(qint64 amount) {
    for (const auto& [button, value] : amount_buttons_) {
        if (button->isChecked() && value == amount)
            return;
    }
    for (const auto& [button, value] : amount_buttons_) {
        if (value == amount) {
            button->setChecked(true);
            return;
        }
    }
}

void VantroPage::select_offer(qint64 amount, const QString& label_text) {
    amount_ = amount;
    offer_label_ = label_text;
    custom_->clear();
    update_all();
    refresh_modems();
}

void VantroPage::select_amount(qint64 amount) {
    amount_ = amount;
    offer_label_.clear();
    custom_->clear();
    check_amount_button(amount);
    update_all();
    refresh_modems();
}

void VantroPage::on_custom_amount(const QString& text) {
    amount_group_->setExclusive(false);
    for (const auto& [button, value] : amount_buttons_)
        button->setChecked(false);
    amount_group_->setExclusive(true);
    amount_ = base::parse_digits(text);
    update_all();
    refresh_modems();
}

// ---------------------------------------------------------------------------------------------
// Preview, checks and send
// ---------------------------------------------------------------------------------------------

vr::BuiltCode VantroPage::build() const {
    if (!method_)
        throw vr::CodeError(QStringLiteral("vantro.err.method"));
    return vr::build_code(*method_, fold_digits(number_->text()), amount_, fold_digits(pin_->text()));
}

void VantroPage::update_preview() {
    try {
        const vr::BuiltCode built = build();
        // The preview reads left to right in both languages, like the code it shows.
        preview_->setText(QChar(0x200e) + t(QStringLiteral("vantro.preview"),
                                            {{QStringLiteral("code"), ltr(built.display)}}));
    } catch (const vr::CodeError&) {
        preview_->setText(t(QStringLiteral("session.will_send.none")));
    }
}

void VantroPage::show_error(const QString& message) {
    error_->setText(message);
    error_->setVisible(!message.isEmpty());
}

void VantroPage::on_go() {
    base::guarded(log(), QStringLiteral("Envoi de la recharge"), [&] { go(); });
}

void VantroPage::go() {
    show_error(QString());
    if (!method_ || !operator_) {
        show_error(t(QStringLiteral("vantro.err.method")));
        return;
    }
    refresh_modems();
    const std::optional<modem::ModemInfo> info = selected_info();
    if (!info) {
        const QString kind =
            route_.card_type ? t(QStringLiteral("sim.type.") + *route_.card_type) : QString();
        show_error(t(QStringLiteral("routing.") + route_.reason,
                     {{QStringLiteral("operator"), *operator_}, {QStringLiteral("type"), kind}}));
        return;
    }
    vr::BuiltCode built;
    try {
        built = build();
    } catch (const vr::CodeError& e) {
        show_error(t(e.key()));
        return;
    }
    // Everything the send uses is taken now: the ticket's event loop may redraw the form behind it.
    const vr::RechargeMethod method = *method_;
    const QString op = *operator_;
    const std::optional<qint64> amount = amount_;
    const QString pin = fold_digits(pin_->text().trimmed());
    const bool remember = remember_->isChecked();

    const modem::DevicePtr device = deps_.manager.get(info->device_id);
    if (!device || device->session_active() || panel_->session_active()) {
        show_error(t(QStringLiteral("vantro.err.busy")));
        return;
    }
    const QString number = vr::normalize_number(fold_digits(number_->text())).value_or(QString());

    std::optional<page_api::UserConfirmed> proof;
    if (method.spends_money()) {
        const QPointer<VantroPage> alive(this);
        proof = confirm(method, number, *info, built);
        if (!alive || !proof)
            return;
    } else {
        proof = ProofIssuer::without_ticket(method);
        if (!proof)
            return;
    }

    try {
        deps_.settings.set_pin(info->device_id, remember ? pin : QString());
    } catch (const std::exception& e) {
        log().warning(QStringLiteral("PIN du modem %1 non protégé, rien n'est envoyé: %2")
                          .arg(info->device_id, base::exception_text(e)));
        show_error(t(QStringLiteral("vantro.err.pin_protect")));
        return;
    }
    try {
        deps_.settings.save();
    } catch (const std::exception& e) {
        log().warning(
            QStringLiteral("Réglages non enregistrés, rien n'est envoyé: %1").arg(base::exception_text(e)));
        show_error(t(QStringLiteral("vantro.err.settings_write")));
        return;
    }

    QStringList secrets;
    if (!pin.isEmpty())
        secrets << pin;
    ussd::SessionMeta meta;
    meta.kind = method.kind;
    meta.method = method.key;
    meta.operator_name = op;
    meta.number = method.needs_number() ? number : QString();
    meta.amount = amount;
    if (!panel_->start_preset(info->device_id, built.code, built.display, secrets, meta, *proof)) {
        show_error(t(QStringLiteral("vantro.err.busy")));
        return;
    }
    const QString shown_number = kit::fmt_number(number);
    session_title_->setText(t(QStringLiteral("vantro.session.title"),
                              {{QStringLiteral("method"), t(QStringLiteral("vantro.method.") + method.key)},
                               {QStringLiteral("number"), shown_number.isEmpty() ? op : ltr(shown_number)}}));
    back_->setEnabled(false);
    result_->hide();
    stack_->setCurrentIndex(1);
}

std::optional<page_api::UserConfirmed> VantroPage::confirm(const vr::RechargeMethod& method,
                                                           const QString& number,
                                                           const modem::ModemInfo& info,
                                                           const vr::BuiltCode& built) {
    const std::optional<storage::SimRow> sim = deps_.sims.get(info.device_id);
    const QString modem_text =
        info.operator_name + QStringLiteral(" \u00b7 ") +
        (sim && !sim->phone_number.isEmpty() ? kit::fmt_number(sim->phone_number) : info.device_id);
    QString type = t(QStringLiteral("vantro.method.") + method.key);
    if (!offer_label_.isEmpty())
        type += QStringLiteral(" \u00b7 ") + offer_label_;
    const QList<TicketRow> rows{
        {t(QStringLiteral("rc.l.number")), kit::fmt_number(number), QStringLiteral("ticketNumber")},
        {t(QStringLiteral("rc.l.operator")), operator_.value_or(QString()), QString()},
        {t(QStringLiteral("rc.l.type")), type, QString()},
        {t(QStringLiteral("rc.l.modem")), modem_text, QString()},
        {t(QStringLiteral("rc.l.code")), ltr(built.display), QString()},
    };
    const QString total =
        amount_ ? t(QStringLiteral("rc.amount"), {{QStringLiteral("n"), kit::fmt_da(amount_, false)}})
                : QStringLiteral("\u2014");
    const QPointer<TicketDialog> dialog = new TicketDialog(this, rows, total);
    const QString BG = sheet_value(theme::BG), SURF = sheet_value(theme::SURF),
                  TEXT = sheet_value(theme::TEXT), LINE = sheet_value(theme::LINE);
    dialog->setStyleSheet(
        u"QDialog#ticket { background: "_s + BG + u"; }\n"_s +
        u"QLabel#rcH2 { font-size: 22px; font-weight: 800; }\n"_s +
        u"QFrame#ticketRow { border-bottom: 1px solid "_s + LINE + u"; }\n"_s +
        u"QLabel#ticketValue { font-size: 15px; font-weight: 800; }\n"_s +
        u"QLabel#ticketNumber { font-size: 24px; font-weight: 800; }\n"_s +
        u"QLabel#ticketTotal { font-size: 30px; font-weight: 800; color: "_s + accent() + u"; }\n"_s +
        u"QPushButton#rcGo { background: #16a34a; color: #ffffff; border: none; border-radius: 12px; "_s
        u"min-height: 50px; font-size: 17px; font-weight: 700; }\n"_s +
        u"QPushButton#rcGo:hover { background: #15803d; }\n"_s + u"QPushButton#rcGhost { background: "_s +
        SURF + u"; color: "_s + TEXT + u"; border: 1px solid "_s + LINE +
        u"; border-radius: 12px; min-height: 48px; font-size: 16px; font-weight: 700; }\n"_s);
    deps_.prompts.run_dialog(*dialog);
    if (!dialog)
        return std::nullopt;
    const std::optional<page_api::UserConfirmed> proof = ProofIssuer::from_ticket(*dialog);
    delete dialog.data();
    return proof;
}

void VantroPage::update_all() {
    const bool has = method_.has_value();
    amount_box_->setVisible(has && (method_->needs_amount() || !method_->offers.isEmpty()));
    custom_row_->setVisible(has && method_->needs_amount());
    go_->setEnabled(has && operator_.has_value());
    go_->setText(!has || method_->spends_money() ? t(QStringLiteral("rc.continue"))
                                                 : t(QStringLiteral("vantro.go.") + method_->kind));
    update_preview();
}

// ---------------------------------------------------------------------------------------------
// Main window calls
// ---------------------------------------------------------------------------------------------

void VantroPage::set_modems(const page_api::ModemInfos& infos) {
    infos_ = infos;
    panel_->set_modems(infos);
    refresh_modems();
    update_all();
}

void VantroPage::shutdown() {
    panel_->shutdown();
}

void VantroPage::render_session() {
    panel_->render();
}

// ---------------------------------------------------------------------------------------------
// Session view and result
// ---------------------------------------------------------------------------------------------

QWidget* VantroPage::build_session_view() {
    auto* view = new QWidget;
    auto* root = new QVBoxLayout(view);
    root->setContentsMargins(24, 18, 24, 12);

    auto* top = new QHBoxLayout;
    session_title_ = kit::plain_label(QString(), QStringLiteral("sessionTitle"));
    top->addWidget(session_title_, 1);
    back_ = new QPushButton(t(QStringLiteral("rc.again")));
    back_->setObjectName(QStringLiteral("primary"));
    back_->setCursor(Qt::PointingHandCursor);
    top->addWidget(back_);
    root->addLayout(top);

    result_ = new QFrame;
    result_->setObjectName(QStringLiteral("rcResult"));
    auto* result_row = new QHBoxLayout(result_);
    result_row->setContentsMargins(18, 14, 18, 14);
    result_row->setSpacing(16);
    result_badge_ = new QLabel;
    result_badge_->setObjectName(QStringLiteral("rcBadge"));
    result_badge_->setFixedSize(72, 72);
    result_badge_->setAlignment(Qt::AlignCenter);
    result_row->addWidget(result_badge_);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    result_title_ = kit::plain_label(QString(), QStringLiteral("rcResultTitle"));
    result_sub_ = kit::plain_label(QString(), QStringLiteral("muted"), {.wrap = true});
    texts->addWidget(result_title_);
    texts->addWidget(result_sub_);
    result_row->addLayout(texts, 1);
    result_->hide();
    root->addWidget(result_);
    root->addWidget(panel_, 1);

    connect(back_, &QPushButton::clicked, this,
            [this] { base::guarded(log(), QStringLiteral("Nouvelle recharge"), [&] { new_recharge(); }); });
    connect(panel_, &page_api::SessionView::history_changed, this, &page_api::VantroView::history_changed);
    connect(panel_, &page_api::SessionView::state_changed, this, [this] {
        base::guarded(log(), QStringLiteral("État de la session"), [&] { on_session_state(); });
    });
    return view;
}

void VantroPage::on_session_state() {
    back_->setEnabled(!panel_->session_active());
    render_result();
}

void VantroPage::render_result() {
    const std::shared_ptr<ussd::UssdSession> session = panel_->current_session();
    QString status;
    QString reason;
    std::optional<qint64> balance;
    if (session) {
        // One copy under the dialogue's lock: a worker may be writing it.
        const ussd::SessionSnapshot snap = session->snapshot();
        if (snap.balance_da) {
            status = QStringLiteral("balance");
            balance = snap.balance_da;
        } else if (snap.outcome) {
            status = snap.outcome->status;
            reason = snap.outcome->reason;
            if (snap.history_id) {
                const std::optional<storage::SessionRow> row = deps_.history.get_session(*snap.history_id);
                if (row && !row->outcome.isEmpty()) {
                    status = row->outcome;
                    reason = row->outcome_reason;
                }
            }
        }
    }
    if (status.isEmpty()) {
        result_->hide();
        return;
    }
    result_badge_->setPixmap(theme::result_badge(status, QColor(badge_colour(status)), 72));
    result_->setStyleSheet(
        u"QFrame#rcResult { background: "_s + sheet_value(theme::BG) + u"; border: 1px solid "_s +
        sheet_value(theme::LINE) +
        u"; border-radius: 16px; }QLabel#rcResultTitle { font-size: 24px; font-weight: 800; }"_s);
    if (status == QLatin1String("balance")) {
        result_title_->setText(t(QStringLiteral("outcome.banner.balance"),
                                 {{QStringLiteral("amount"), kit::fmt_da(balance, false)}}));
        result_sub_->clear();
    } else {
        result_title_->setText(t(QStringLiteral("rc.result.") + status));
        result_sub_->setText(t(QStringLiteral("outcome.reason.") + reason));
    }
    result_->show();
}

void VantroPage::new_recharge() {
    stack_->setCurrentIndex(0);
    reload_recent();
}

// ---------------------------------------------------------------------------------------------
// Recent top-ups
// ---------------------------------------------------------------------------------------------

void VantroPage::reload_recent() {
    kit::clear_layout(recent_list_);
    storage::SessionFilter filter;
    filter.recharges_only = true;
    const QList<storage::SessionRow> rows = deps_.history.list_sessions(std::nullopt, 6, filter);
    for (const storage::SessionRow& row : rows) {
        auto* frame = new QFrame;
        frame->setObjectName(QStringLiteral("card"));
        auto* line = new QHBoxLayout(frame);
        line->setContentsMargins(14, 10, 14, 10);
        line->addWidget(kit::operator_logo(row.op, 30));
        auto* col = new QVBoxLayout;
        col->setSpacing(0);
        QString number = kit::fmt_number(row.target_number);
        if (number.isEmpty())
            number = row.initial_code;
        // Stored text inside the program's own markup: escaped.
        auto* first = kit::label(QStringLiteral("<span style='font-size:18px; font-weight:800'>") +
                                 base::html_escape(number) + QStringLiteral("</span>"));
        first->setTextFormat(Qt::RichText);
        col->addWidget(first);
        const QString when = row.started_at.mid(8, 2) + u'/' + row.started_at.mid(5, 2) + u' ' +
                             row.started_at.mid(11, 5) + QStringLiteral(" \u00b7 ") + row.op;
        col->addWidget(kit::plain_label(when, QStringLiteral("small")));
        line->addLayout(col, 1);
        auto* amount = kit::label(QStringLiteral("<b style='font-size:16px'>") + kit::fmt_da(row.amount_da) +
                                  QStringLiteral("</b>"));
        amount->setTextFormat(Qt::RichText);
        line->addWidget(amount);
        line->addWidget(kit::status_pill(row.outcome));
        recent_list_->addWidget(frame);
    }
    if (rows.isEmpty())
        recent_list_->addWidget(kit::label(t(QStringLiteral("rc.recent.none")), QStringLiteral("small")));
    recent_card_->setVisible(true);
}

}  // namespace parlune::ui::vantro
