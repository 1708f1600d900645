#pragma once
// The top-up page: the form (VantroForm) and the last top-ups (RecentList) in one column; on send, the
// ticket, then the session view with the result (ResultView) over the embedded session screen that runs the
// dialogue. The page sends nothing itself: it hands one initial code to its session screen, with the proof of
// the user's confirmation. Interface thread only.
#include "ui/page_api/page.h"
#include "ui/page_api/views.h"
#include "vantro/catalog.h"

#include <QString>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace parlune::ui::vantro {

class RecentList;
class ResultView;
class VantroForm;

class VantroPage : public page_api::Page {
    Q_OBJECT
public:
    // Makes the embedded session screen through `make_panel`, with the same dependencies, on the first
    // send (or the first call of panel()).
    VantroPage(const page_api::PageDeps& deps, page_api::EmbeddedSessionMaker make_panel,
               QWidget* parent = nullptr);

    // The embedded session screen, made now when it was not yet.
    page_api::SessionView* panel();
    // Whether the embedded session screen has been made.
    bool has_panel() const { return panel_ != nullptr; }
    void set_modems(const page_api::ModemInfos& infos) override;
    // Shown again: the recent top-ups. A data change redraws the dialogue and its result, shown or not;
    // while shown, every pass also reloads the recent top-ups and the modems' routes.
    void refresh(page_api::Refresh why, bool visible) override;
    // Ends the embedded screen's open dialogue.
    void shutdown() override;
    void reload_recent();
    // Redraws the embedded session screen (the dialogue of a top-up).
    void render_session();
    void render_result();
    void refresh_modems();

private:
    // What one top-up carries from the form to the session screen, copied when the user clicked.
    struct TopUp {
        parlune::vantro::RechargeMethod method;
        QString op;
        std::optional<qint64> amount;
        QString pin;
        bool remember = false;
        QString number;  // national form, or empty
        modem::ModemInfo info;
        parlune::vantro::BuiltCode built;
    };

    QWidget* build_form_view();
    // Docks the form's action block under the column while the card, down to its main button, is taller
    // than the view; puts it back in the card once it fits.
    void place_action_block();
    bool eventFilter(QObject* watched, QEvent* event) override;
    QWidget* build_session_view();
    void on_go();
    void go();
    // The top-up of the form, or none after showing why it cannot be sent.
    std::optional<TopUp> take_top_up();
    // The proof of the user's confirmation: the ticket for a top-up that spends money.
    std::optional<page_api::UserConfirmed> confirmed(const TopUp& top_up);
    std::optional<page_api::UserConfirmed> confirm(const TopUp& top_up);
    bool store_pin(const TopUp& top_up);
    bool hand_over(const TopUp& top_up, page_api::UserConfirmed proof);
    void new_recharge();
    void on_session_state();

    const page_api::PageDeps deps_;
    page_api::EmbeddedSessionMaker make_panel_;
    std::optional<page_api::ModemInfos> infos_;  // the last list, for a session screen made later
    QStackedLayout* stack_ = nullptr;
    page_api::SessionView* panel_ = nullptr;
    VantroForm* form_ = nullptr;
    QScrollArea* form_scroll_ = nullptr;
    QWidget* dock_ = nullptr;
    QVBoxLayout* dock_layout_ = nullptr;
    bool placing_ = false;
    RecentList* recent_ = nullptr;
    ResultView* result_ = nullptr;
    QLabel* session_title_ = nullptr;
    QPushButton* back_ = nullptr;
};

}  // namespace parlune::ui::vantro
