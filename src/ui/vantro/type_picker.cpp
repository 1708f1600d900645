/*
 * Shows the type pills of an operator and, under them, the ways to give an amount for the chosen
 * type, and holds the resulting type, amount and offer label for the form to read. An operator
 * change rebuilds the type pills and applies the first through select_method, which stores the
 * type and then rebuilds the amount pills to suit it. Pills and the typed field exclude each
 * other: taking a pill empties the field, typing unchecks the pills. Both ways end in amount_ and
 * then changed().
 */
#include "ui/vantro/type_picker.h"

#include "base/guard.h"
#include "base/log.h"
#include "base/text.h"
#include "i18n/strings.h"
#include "ui/kit/digits_validator.h"
#include "ui/kit/widgets.h"
#include "ui/vantro/blocks.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QWidget>

namespace parlune::ui::vantro {

namespace vr = parlune::vantro;

namespace {

const base::Logger& log() {
    static const base::Logger logger(QStringLiteral("parlune.ui.vantro"));
    return logger;
}

}  // namespace

TypePicker::TypePicker(QWidget* parent) : QObject(parent) {
    build_types(parent);
    build_amounts(parent);
    // Every change counts, typed or not (a fix-up when the field is left): the amount is what it shows.
    connect(custom_, &QLineEdit::returnPressed, this, &TypePicker::entered);
    // textChanged fires for setText and clear too, not only for typing, so code that writes to
    // this field must block its signals or the handler will replace the amount and uncheck the
    // pills.
    connect(custom_, &QLineEdit::textChanged, this, [this](const QString& text) {
        base::guarded(log(), QStringLiteral("Montant"), [&] { on_custom_amount(text); });
    });
}

void TypePicker::build_types(QWidget* parent) {
    type_box_ = new QWidget(parent);
    type_box_->setObjectName(QStringLiteral("typeBox"));
    type_layout_ = new QVBoxLayout(type_box_);
    type_layout_->setContentsMargins(0, 4, 0, 0);
    type_layout_->setSpacing(8);
    std::tie(type_host_, type_grid_) = fresh_grid(type_layout_, nullptr, 0);
    method_hint_ = kit::plain_label(QString(), QStringLiteral("small"), {.wrap = true});
    type_layout_->addWidget(method_hint_);
    method_group_ = new QButtonGroup(this);
    method_group_->setExclusive(true);
}

void TypePicker::build_amounts(QWidget* parent) {
    amount_box_ = new QWidget(parent);
    amount_box_->setObjectName(QStringLiteral("amountBox"));
    amount_layout_ = new QVBoxLayout(amount_box_);
    amount_layout_->setContentsMargins(0, 4, 0, 0);
    amount_layout_->setSpacing(10);
    amount_title_ = kit::plain_label(i18n::tr("vantro.amount"), QStringLiteral("rcSub"));
    amount_title_->setProperty("part", QStringLiteral("amountTitle"));
    amount_layout_->addWidget(amount_title_);
    std::tie(amount_host_, amount_grid_) = fresh_grid(amount_layout_, nullptr, 1);
    custom_row_ = new QWidget(amount_box_);
    custom_row_->setObjectName(QStringLiteral("customRow"));
    auto* custom_layout = new QVBoxLayout(custom_row_);
    custom_layout->setContentsMargins(0, 0, 0, 0);
    custom_layout->setSpacing(6);
    custom_layout->addWidget(kit::plain_label(i18n::tr("rc.custom"), QStringLiteral("rcSub")));
    custom_ = new QLineEdit(custom_row_);
    custom_->setObjectName(QStringLiteral("rcInput"));
    custom_->setLayoutDirection(Qt::LeftToRight);
    // Only what is sent: digits (Arabic-Indic ones as ASCII), no separator, nothing above the top.
    custom_->setValidator(new kit::WholeNumberValidator(vr::MAX_AMOUNT_DA, custom_));
    custom_layout->addWidget(custom_);
    amount_layout_->addWidget(custom_row_);
    offer_label_.clear();
    amount_group_ = new QButtonGroup(this);
    amount_group_->setExclusive(true);
}

void TypePicker::set_operator(const std::optional<QString>& op) {
    // The group outlives the pills, so the old ones leave it before their grid is replaced.
    for (const auto& [key, button] : method_buttons_)
        method_group_->removeButton(button);
    method_buttons_.clear();
    std::tie(type_host_, type_grid_) = fresh_grid(type_layout_, type_host_, 0);
    // With method_ empty, select_method finds no earlier type and keeps no amount: an amount given
    // under one operator does not pass to the next.
    method_.reset();
    const QList<vr::RechargeMethod> methods = op ? vr::methods_for(*op) : QList<vr::RechargeMethod>();
    for (qsizetype i = 0; i < methods.size(); ++i) {
        const vr::RechargeMethod m = methods[i];
        QPushButton* button = pill(i18n::tr(QStringLiteral("vantro.method.") + m.key));
        button->setProperty("method", m.key);
        connect(button, &QPushButton::clicked, this,
                [this, m] { base::guarded(log(), QStringLiteral("Type"), [&] { select_method(m); }); });
        // Four pills to a row: index 5 lands in row 1, column 1.
        type_grid_->addWidget(button, static_cast<int>(i / 4), static_cast<int>(i % 4));
        method_group_->addButton(button);
        method_buttons_.append({m.key, button});
    }
    type_box_->setVisible(!methods.isEmpty());
    // setChecked does not emit clicked, so the first type has to be applied by hand. Without
    // types, only the amount pills are cleared and changed() is not emitted; the caller refreshes
    // itself.
    if (!methods.isEmpty()) {
        method_buttons_.first().second->setChecked(true);
        select_method(methods.first());
    } else {
        rebuild_amounts();
    }
}

void TypePicker::update_sections() {
    const bool has = method_.has_value();
    // A type with neither amount nor offers hides the whole section, typed field included, since
    // its row is a child of the box.
    amount_box_->setVisible(has && (method_->needs_amount() || !method_->offers.isEmpty()));
    custom_row_->setVisible(has && method_->needs_amount());
}

void TypePicker::select_method(const vr::RechargeMethod& method_in) {
    const vr::RechargeMethod method = method_in;  // the caller's may be the field replaced below
    std::optional<qint64> kept;
    // The amount carries over only between two types that both need one: 500 chosen under the
    // first stays 500 under the second. Coming from or going to a type that needs none, it is
    // dropped.
    if (method_ && method_->needs_amount() && method.needs_amount())
        kept = amount_;
    const QString kept_text = kept ? custom_->text() : QString();
    method_ = method;
    amount_ = kept;
    offer_label_.clear();
    {
        const QSignalBlocker quiet(custom_);  // the amount kept is already set
        custom_->setText(kept_text);
    }
    QString hint = i18n::tr(QStringLiteral("vantro.hint.") + method.kind) + u'\n';
    if (!method.note_key.isEmpty())
        hint += i18n::tr(method.note_key);
    method_hint_->setText(hint.trimmed());
    rebuild_amounts();
    // An amount kept with no text came from a pill, so its twin among the new pills is checked. A
    // typed amount stays in the field and no pill is checked.
    if (kept && kept_text.isEmpty())
        check_amount_button(*kept);
    Q_EMIT changed();
}

void TypePicker::rebuild_amounts() {
    for (const auto& [button, amount] : amount_buttons_)
        amount_group_->removeButton(button);
    amount_buttons_.clear();
    std::tie(amount_host_, amount_grid_) = fresh_grid(amount_layout_, amount_host_, 1);
    // Tested after the old pills are gone, so a type without amounts or offers ends with an empty
    // grid.
    if (!method_ || (!method_->needs_amount() && method_->offers.isEmpty()))
        return;
    if (!method_->offers.isEmpty())
        add_offers();
    else
        add_amounts();
}

void TypePicker::add_offers() {
    amount_title_->setText(i18n::tr("vantro.offer"));
    const int columns = 4;
    for (qsizetype i = 0; i < method_->offers.size(); ++i) {
        const vr::OfferChoice offer = method_->offers[i];
        QPushButton* button =
            pill(offer.label + u'\n' + i18n::tr("rc.amount", {{QStringLiteral("n"), offer.amount_da}}),
                 QStringLiteral("offer"), OFFER_HEIGHT);
        // The offer is captured by value: the click comes after this loop, when the local copy is
        // gone.
        connect(button, &QPushButton::clicked, this, [this, offer] {
            base::guarded(log(), QStringLiteral("Offre"),
                          [&] { select_offer(offer.amount_da, offer.label); });
        });
        add_amount_button(button, offer.amount_da, static_cast<int>(i), columns);
    }
    // All four columns share the width, even with two offers, so those pills take a quarter each
    // rather than half.
    for (int c = 0; c < columns; ++c)
        amount_grid_->setColumnStretch(c, 1);
}

void TypePicker::add_amounts() {
    amount_title_->setText(i18n::tr("vantro.amount"));
    const int columns = static_cast<int>(AMOUNTS.size());
    for (std::size_t i = 0; i < AMOUNTS.size(); ++i) {
        const qint64 amount = AMOUNTS[i];
        QPushButton* button = pill(i18n::tr("rc.amount", {{QStringLiteral("n"), amount}}),
                                   QStringLiteral("amt"), AMOUNT_HEIGHT);
        connect(button, &QPushButton::clicked, this, [this, amount] {
            base::guarded(log(), QStringLiteral("Montant"), [&] { select_amount(amount); });
        });
        add_amount_button(button, amount, static_cast<int>(i), columns);
    }
    for (int c = 0; c < columns; ++c)
        amount_grid_->setColumnStretch(c, 1);
}

void TypePicker::add_amount_button(QPushButton* button, qint64 amount, int index, int columns) {
    button->setMinimumWidth(0);
    button->setProperty("amount", amount);
    amount_grid_->addWidget(button, index / columns, index % columns);
    amount_group_->addButton(button);
    amount_buttons_.append({button, amount});
}

void TypePicker::check_amount_button(qint64 amount) {
    // A checked pill that already shows this amount wins, so when two pills share a value the one
    // clicked stays checked.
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

// The click has already checked the pill, and two offers may cost the same, so nothing looks a
// pill up by amount here; the label tells them apart.
void TypePicker::select_offer(qint64 amount, const QString& label_text) {
    amount_ = amount;
    offer_label_ = label_text;
    clear_custom();
    Q_EMIT changed();
}

void TypePicker::select_amount(qint64 amount) {
    amount_ = amount;
    offer_label_.clear();
    clear_custom();
    check_amount_button(amount);
    Q_EMIT changed();
}

// Emptied for a pill: the pill's amount stays.
void TypePicker::clear_custom() {
    // Unblocked, clearing a filled field would run on_custom_amount, which unchecks the pill just
    // clicked and overwrites its amount.
    const QSignalBlocker quiet(custom_);
    custom_->clear();
}

void TypePicker::on_custom_amount(const QString& text) {
    // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted while
    // every pill is cleared, then restored.
    amount_group_->setExclusive(false);
    for (const auto& [button, value] : amount_buttons_)
        button->setChecked(false);
    amount_group_->setExclusive(true);
    amount_ = base::parse_digits(text);
    Q_EMIT changed();
}

}  // namespace parlune::ui::vantro
