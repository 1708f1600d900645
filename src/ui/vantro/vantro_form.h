#pragma once
// The top-up form, the first card of the top-up page: the customer's number with its operator, the type and
// amount, the SIM chosen to send it with its PIN, the code preview, the send error and the main button. It
// keeps what the user chose; the page reads it on send. Interface thread only.
#include "modem/device_api.h"
#include "ui/page_api/deps.h"
#include "vantro/catalog.h"
#include "vantro/routing.h"

#include <QFrame>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace parlune::ui::vantro {

class TypePicker;

class VantroForm : public QFrame {
    Q_OBJECT
public:
    // The card "rcCard", parentless, in the theme's accent until an operator is known.
    explicit VantroForm(const page_api::PageDeps& deps, QWidget* parent = nullptr);

    // The last modem list: the sending SIM is chosen again.
    void set_modems(const QList<modem::ModemInfo>& infos);
    // Chooses the sending SIM again and redraws its line, its note and the PIN.
    void refresh_modems();

    const std::optional<QString>& operator_name() const { return operator_; }
    const std::optional<parlune::vantro::RechargeMethod>& method() const;
    std::optional<qint64> amount() const;
    // The label of the chosen offer, empty for a plain amount.
    const QString& offer_label() const;
    const parlune::vantro::Route& route() const { return route_; }
    // Why no SIM can send, as the route line says it (empty while a SIM is chosen).
    QString route_refusal() const;
    // The modem of the chosen SIM in the last list, or none.
    std::optional<modem::ModemInfo> selected_info() const;
    // The typed number with every digit as an ASCII digit.
    QString number() const;
    // The typed PIN, its digits as ASCII digits, trimmed.
    QString pin() const;
    bool remember_pin() const;
    // The code of the form; a CodeError names what is missing or wrong.
    parlune::vantro::BuiltCode build() const;
    // The operator's colour, or the theme's accent without an operator.
    QString accent() const;
    // The inputs an error of the send line speaks of: the line goes as soon as one of them changes.
    enum Input { NoInput = 0x0, NumberInput = 0x1, ChoiceInput = 0x2, PinInput = 0x4 };
    Q_DECLARE_FLAGS(Inputs, Input)
    // The send error line, about `about`; empty hides it.
    void show_error(const QString& message, Inputs about = NoInput);
    // The send error line for a code that cannot be built (a CodeError's message key).
    void show_code_error(const QString& key);

    // The preview, the send error line and the main button: one block, the card's last, that the page may
    // dock under its column when the card is too tall for the view; it keeps the form's look there.
    QWidget* action_block() const { return action_; }
    // Puts the block back at the card's end.
    void take_back_action_block();

Q_SIGNALS:
    // The main button was clicked.
    void go_clicked();

private:
    void build(QVBoxLayout* col);
    void build_number(QVBoxLayout* col);
    QWidget* build_send_frame();
    void apply_accent();
    void update_all();
    void on_number_changed();
    void update_operator_pill();
    QString route_state(const modem::ModemInfo& info);
    QList<parlune::vantro::SimCandidate> candidates();
    std::optional<parlune::vantro::Route> checked_route(
        const QList<parlune::vantro::SimCandidate>& all) const;
    void show_route(const std::optional<modem::ModemInfo>& info);
    void set_modem_note(const QString& text);
    void on_modem_changed();
    void update_preview();
    // An input changed: an error that speaks of it is stale.
    void input_changed(Inputs input);

    const page_api::PageDeps deps_;
    QList<modem::ModemInfo> infos_;
    QString pin_device_;
    std::optional<QString> operator_;
    parlune::vantro::Route route_;
    // The SIM that would be chosen but for the automatic check holding its modem for a moment.
    std::optional<parlune::vantro::Route> checking_;
    // Modems seen held by the SIM monitor's check since the list last gave them ready.
    QSet<QString> checked_;
    TypePicker* picker_ = nullptr;
    Inputs error_about_;

    QPushButton* clear_ = nullptr;
    QLineEdit* number_ = nullptr;
    QLabel* op_logo_ = nullptr;
    QLabel* op_name_ = nullptr;
    QLabel* number_err_ = nullptr;
    QLabel* route_logo_ = nullptr;
    QLabel* route_label_ = nullptr;
    QLabel* modem_note_ = nullptr;
    QLineEdit* pin_ = nullptr;
    QCheckBox* remember_ = nullptr;
    QVBoxLayout* col_ = nullptr;
    QWidget* action_ = nullptr;
    QLabel* preview_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* go_ = nullptr;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(VantroForm::Inputs)

// Every digit of any script as its ASCII digit; other characters unchanged. The network reads ASCII digits
// only, so the number and the PIN are folded before anything is built from them.
QString fold_digits(QStringView text);

}  // namespace parlune::ui::vantro
