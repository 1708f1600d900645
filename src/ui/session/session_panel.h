#pragma once
// The USSD session screen: free dialogues typed by the user on the shown modem, answered through the
// detected choices or the manual input, with the spend-risk gate; and, embedded in the top-up page,
// the prepared top-up dialogues that page hands over.
//
// The screen draws the shown modem's context of its dialogue desk, which holds the dialogues and their
// rules, and draws again on the desk's `changed` and, for the waiting counter, on its own clock. Nothing
// reaches a modem except as the direct result of Start, a choice, Next, or start_preset; the questions the
// desk hands back are asked here, through kit::Prompts.
#include "parser/menu_parser.h"
#include "ui/page_api/views.h"
#include "ui/session/dialogue_desk.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QResizeEvent;
class QScrollArea;
class QStackedLayout;
class QTimer;
class QVBoxLayout;
class QWidget;

namespace parlune::ussd {
class SimBookApi;
}
namespace parlune::ui::kit {
class Prompts;
}

namespace parlune::ui::session {

class ChoiceButton;

class SessionPanel final : public page_api::SessionView {
    Q_OBJECT
public:
    using Ctx = DialogueDesk::Context;

    // Made in `parent` (none for a screen placed later); `history`, `prompts` and `book` outlive the panel
    // (book may be null). The send confirmations are questions of `prompts`.
    SessionPanel(modem::ModemManager& manager, app::Settings& settings, storage::HistoryStore& history,
                 kit::Prompts& prompts, bool embedded = false, ussd::SimBookApi* book = nullptr,
                 QWidget* parent = nullptr);
    ~SessionPanel() override;

    void select_modem(const QString& device_id) override;
    void set_modems(const page_api::ModemInfos& infos) override;
    void render() override;
    void reload_favorites() override;
    void shutdown() override;
    bool start_preset(const QString& device_id, const QString& code, const QString& display,
                      const QStringList& secrets, const ussd::SessionMeta& meta,
                      page_api::UserConfirmed confirmed) override;
    bool session_active() const override;
    std::shared_ptr<ussd::UssdSession> current_session() const override;

    // The shown modem's context, or null.
    const Ctx* current() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The widgets that later code reads or changes.
    struct Parts {
        QStackedLayout* stack = nullptr;
        QLabel* modem_label = nullptr;
        QComboBox* favorites = nullptr;
        QLineEdit* code = nullptr;
        QPushButton* start = nullptr;
        QLabel* state = nullptr;
        QLabel* error = nullptr;
        QLabel* banner = nullptr;
        QLabel* kind_badge = nullptr;
        QLabel* source_badge = nullptr;
        QPlainTextEdit* raw = nullptr;
        QLabel* ack = nullptr;
        QLabel* final_hint = nullptr;
        QScrollArea* choices_scroll = nullptr;
        QVBoxLayout* choices_layout = nullptr;
        QLabel* more_choices = nullptr;  // how many choices got no button
        QLabel* preview = nullptr;
        QLineEdit* input = nullptr;
        QPushButton* next = nullptr;
        QPushButton* cancel = nullptr;
        QListWidget* steps = nullptr;
        // The blocks that change places with the panel's shape.
        QGridLayout* body = nullptr;
        QWidget* reply_box = nullptr;
        QWidget* choices_box = nullptr;
        QWidget* input_box = nullptr;
        QWidget* steps_box = nullptr;
    };
    struct RenderKey {
        QString device_id;
        const void* session = nullptr;
        std::optional<qsizetype> step;  // number of steps when the last one is shown
        bool operator==(const RenderKey&) const = default;
    };

    void build();
    QWidget* build_code_row(QWidget* parent);
    QWidget* build_reply_box(QWidget* parent);
    QWidget* build_choices_box(QWidget* parent);
    QWidget* build_input_row(QWidget* parent);
    QWidget* build_steps_box(QWidget* parent);
    // The reply and the choices one under the other, or side by side.
    void arrange(bool two_columns);
    const modem::ModemInfo* info_of(const QString& device_id) const;
    void on_favorite(int index);
    void on_start();
    bool secret_input() const;
    void on_input_changed();
    void on_choice(ChoiceButton* button);
    void on_next();
    bool send(const DialogueDesk::Answer& answer);
    void on_cancel();
    // The desk's question, asked; false when refused or when the screen went meanwhile.
    bool ask(const kit::Question& question);
    // Once the action's result is applied, the window hears of it.
    void announce(QFuture<void> applied);
    void show_error(const QString& message);
    void update_preview(const QString& text);
    void tick();
    void render_title(const modem::ModemInfo& info);
    void render_reply(const Ctx& ctx, const DialogueDesk::View& shown);
    const QString& reply_text(const QString& received);
    void show_reply(const QString& text);
    void render_choices(const Ctx& ctx, const DialogueDesk::View& shown);
    void render_controls(const Ctx& ctx, const DialogueDesk::View& shown);
    void render_steps(const DialogueDesk::View& shown);
    void render_banner(const ussd::SessionSnapshot* session);
    void rebuild_choices(const parser::ParsedScreen* screen);
    void fill_choices(const parser::ParsedScreen* screen);
    ChoiceButton* take_button(const parser::Choice& choice, const parser::Risk& risk, bool compact);

    app::Settings& settings_;
    const bool embedded_;
    kit::Prompts& prompts_;
    DialogueDesk* desk_ = nullptr;
    QList<modem::ModemInfo> infos_;
    QString device_id_;
    QList<ChoiceButton*> buttons_;
    // Buttons of earlier replies, hidden in the choice area (out of its layout) until a later reply takes
    // them again; at most CHOICE_BUTTONS_MAX, the oldest dropped first.
    QList<ChoiceButton*> spare_;
    std::optional<RenderKey> rendered_key_;
    QString reply_shown_;  // the reply box's text, set again only when it changes
    // The last reply seen, in the language it was shown in, and what the box shows of it.
    QString reply_source_;
    QString reply_language_;
    QString reply_text_;
    std::optional<bool> two_columns_;
    Parts w_;
    QTimer* timer_ = nullptr;
};

// The top-up page's embedded screen (no code row, no banner), for page_api::EmbeddedSessionMaker.
page_api::SessionView* make_embedded_session(const page_api::PageDeps& deps);

}  // namespace parlune::ui::session
