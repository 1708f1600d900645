#pragma once
// The top-up page: the customer's number with its operator, the type and amount, the SIM chosen to
// send it, the code preview, the ticket, and the embedded session screen that runs the dialogue,
// with the result badge and the last top-ups. The page sends nothing itself: it hands one initial
// code to its session screen, with the proof of the user's confirmation. Interface thread only.
#include "ui/page_api/views.h"
#include "vantro/catalog.h"
#include "vantro/routing.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

class QButtonGroup;
class QCheckBox;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;
class TestVantroFlow;
class TestVantroPage;
struct VantroPageEnv;

namespace parlune::ui::vantro {

class TicketDialog;

class VantroPage : public page_api::VantroView {
    Q_OBJECT
public:
    // Makes the embedded session screen through `make_panel`, with the same dependencies.
    VantroPage(const page_api::PageDeps& deps, const page_api::EmbeddedSessionMaker& make_panel);

    // The embedded session screen.
    page_api::SessionView* panel() const { return panel_; }
    void set_modems(const page_api::ModemInfos& infos) override;
    void reload_recent() override;
    void render_session() override;
    void render_result() override;
    void refresh_modems() override;
    void shutdown() override;

private:
    friend class ::TestVantroPage;
    friend struct ::VantroPageEnv;
    friend class ::TestVantroFlow;

    QWidget* build_form();
    QWidget* build_session_view();
    QString accent() const;
    void apply_accent();

    void on_number_changed();
    void update_operator_pill();

    std::optional<modem::ModemInfo> selected_info() const;
    QList<parlune::vantro::SimCandidate> candidates() const;
    void set_modem_note(const QString& text);
    void on_modem_changed();

    void rebuild_methods();
    void select_method(const parlune::vantro::RechargeMethod& method);
    void rebuild_amounts();
    void add_amount_button(QPushButton* button, qint64 amount, int index, int columns);
    void check_amount_button(qint64 amount);
    void select_offer(qint64 amount, const QString& label_text);
    void select_amount(qint64 amount);
    void on_custom_amount(const QString& text);

    parlune::vantro::BuiltCode build() const;
    void update_preview();
    void show_error(const QString& message);
    void on_go();
    void go();
    // The proof of an accepted ticket, or none when the user did not confirm.
    std::optional<page_api::UserConfirmed> confirm(const parlune::vantro::RechargeMethod& method,
                                                   const QString& number, const modem::ModemInfo& info,
                                                   const parlune::vantro::BuiltCode& built);
    void update_all();

    void new_recharge();
    void on_session_state();

    const page_api::PageDeps deps_;
    page_api::ModemInfos infos_;
    QString pin_device_;
    std::optional<QString> operator_;
    std::optional<parlune::vantro::RechargeMethod> method_;
    std::optional<qint64> amount_;
    QList<std::pair<QString, QPushButton*>> method_buttons_;
    QList<std::pair<QPushButton*, qint64>> amount_buttons_;
    parlune::vantro::Route route_;
    QString offer_label_;

    QStackedLayout* stack_ = nullptr;
    page_api::SessionView* panel_ = nullptr;

    // Form.
    QFrame* card_ = nullptr;
    QPushButton* clear_ = nullptr;
    QLineEdit* number_ = nullptr;
    QLabel* op_logo_ = nullptr;
    QLabel* op_name_ = nullptr;
    QLabel* number_err_ = nullptr;
    QWidget* type_box_ = nullptr;
    QVBoxLayout* type_layout_ = nullptr;
    QWidget* type_host_ = nullptr;
    QGridLayout* type_grid_ = nullptr;
    QButtonGroup* method_group_ = nullptr;
    QLabel* method_hint_ = nullptr;
    QWidget* amount_box_ = nullptr;
    QLabel* amount_title_ = nullptr;
    QVBoxLayout* amount_layout_ = nullptr;
    QWidget* amount_host_ = nullptr;
    QGridLayout* amount_grid_ = nullptr;
    QButtonGroup* amount_group_ = nullptr;
    QWidget* custom_row_ = nullptr;
    QLineEdit* custom_ = nullptr;
    QLabel* route_logo_ = nullptr;
    QLabel* route_label_ = nullptr;
    QLabel* modem_note_ = nullptr;
    QLineEdit* pin_ = nullptr;
    QCheckBox* remember_ = nullptr;
    QLabel* preview_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* go_ = nullptr;
    QFrame* recent_card_ = nullptr;
    QVBoxLayout* recent_list_ = nullptr;

    // Session view.
    QPushButton* back_ = nullptr;
    QLabel* session_title_ = nullptr;
    QFrame* result_ = nullptr;
    QLabel* result_badge_ = nullptr;
    QLabel* result_title_ = nullptr;
    QLabel* result_sub_ = nullptr;
};

}  // namespace parlune::ui::vantro
