#pragma once
// The dialogues of one session screen, apart from its widgets: one context per modem (its current or last
// dialogue, whether an action of it runs on the pool and since when, the status the last action left, its
// error), the start, answers, end and shutdown of those dialogues, the send gate's questions, the waiting
// clock and the outcome banner. The screen draws what the desk holds and draws again on `changed`. The desk
// shows nothing and asks nothing: where a question is due it hands the question back, and the screen asks
// it through kit::Prompts.
//
// Nothing reaches a modem but through start, start_preset and send, each one exchange on the worker pool
// with the desk as context: a desk gone, or under a retired window, applies nothing. The futures of start,
// start_preset, send and end finish once their result is applied to its context, and are cancelled when
// it is dropped (the context holds a newer dialogue by then) or never comes (the desk deleted, its window
// retired). Bind them to the screen that owns the desk, and delete the desk while that screen still stands
// (from its destructor): a future cancelled then runs no continuation. Interface thread only; only
// shutdown waits for the modems.
#include "parser/menu_parser.h"
#include "parser/safety.h"
#include "ui/kit/prompts.h"
#include "ui/workers/page_jobs.h"
#include "ussd/session.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace parlune::app {
class Settings;
}
namespace parlune::modem {
class ModemManager;
struct ModemInfo;
}  // namespace parlune::modem
namespace parlune::storage {
class HistoryStore;
}
namespace parlune::ui::workers {
struct JobError;
}

namespace parlune::ui::session {

// What the last action of a context left.
enum class DialogueStatus { Idle, Awaiting, NoResponse, Cancelled, Closed };

// "idle", "awaiting", "no_response", "cancelled", "closed": the status line's key is "session.state." + it.
QString status_key(DialogueStatus status);

class DialogueDesk final : public QObject {
    Q_OBJECT
public:
    // The dialogue context of one modem; lives as long as the desk.
    struct Context {
        QString device_id;
        std::shared_ptr<ussd::UssdSession> session;  // current or last dialogue
        bool busy = false;                           // a start or send runs on the pool
        double busy_since = 0.0;                     // the desk's clock, seconds
        DialogueStatus status = DialogueStatus::Idle;
        QString error;  // translated text of the last failure
    };
    // What a drawing shows of a context's dialogue, from one consistent copy (a worker may be changing it).
    struct View {
        std::optional<ussd::SessionSnapshot> snap;
        std::optional<ussd::Step> step;  // the last step
        bool open = false;
        bool awaiting = false;   // open, not busy, waiting for the user
        bool show_step = false;  // the last step belongs to the open dialogue
        bool final = false;      // a final reply awaiting the user
        bool secret = false;     // a PIN prompt awaiting the user: typed masked
    };
    // A start, an answer or an end handed to the pool, or why nothing was.
    struct Launch {
        std::optional<QFuture<void>> applied;  // none: nothing went to the pool
        QString error;                         // when not empty: shown once, in place of a start
    };
    // What Start does with a typed code.
    struct StartPlan {
        bool ignored = false;                   // a dialogue runs or is open there: nothing is said
        QString error;                          // shown, nothing started
        std::optional<kit::Question> question;  // asked first; a refusal starts nothing
    };
    // One answer through the send gate.
    struct Answer {
        QString text;                  // sent as typed
        parser::Risk risk;             // of the choice or the typed text
        QString context;               // the reply and the answer, for the spend question
        QString shown;                 // what the question and the history show; empty: the text
        bool secret = false;           // a masked entry
        std::optional<qint64> amount;  // the choice's price
    };
    // An answer the gate let through: the dialogue it goes to, as it was before any question, and the
    // question to ask first.
    struct Pending {
        QString device_id;
        std::shared_ptr<ussd::UssdSession> session;
        Answer answer;
        std::optional<kit::Question> question;
    };
    struct Banner {
        QString status;  // empty, "balance" or an outcome's status: the banner's "status" property
        QString text;    // empty: no banner
    };
    using Clock = std::function<double()>;  // monotonic seconds

    // `history` and `book` (may be null) outlive the desk.
    DialogueDesk(modem::ModemManager& manager, app::Settings& settings, storage::HistoryStore& history,
                 ussd::SimBookApi* book, QObject* parent = nullptr);
    ~DialogueDesk() override;

    // The busy clock; a steady clock unless set.
    void set_clock(Clock clock);

    // The modem's context, made on its first showing; nothing for an empty id.
    void add_context(const QString& device_id);
    // The modem's context, or null.
    const Context* context(const QString& device_id) const;
    // The modem has an action running or an open dialogue.
    bool active(const QString& device_id) const;
    View view(const Context& ctx) const;
    // The last step of the modem's open dialogue, or none: what an answer answers.
    std::optional<ussd::Step> current_step(const QString& device_id) const;
    // Whole seconds the context's action has been running.
    qint64 waited_seconds(const Context& ctx) const;
    // Balance first, then an outcome the history could not keep, then the outcome (the history row's when
    // it holds one: read again on the pool at each call, `changed` when it differs from the last read).
    Banner banner(const ussd::SessionSnapshot* snap);

    StartPlan plan_start(const QString& device_id, const QString& code, const modem::ModemInfo* info) const;
    // A free dialogue with the code, the modem's stored PIN as its secret; nothing while a dialogue runs or
    // is open there.
    Launch start(const QString& device_id, const QString& code);
    // A prepared dialogue, asked for nothing (the caller holds the user's confirmation); nothing when the
    // modem is gone, busy or in a dialogue.
    Launch start_preset(const QString& device_id, const QString& code, const QString& display,
                        const QStringList& secrets, const ussd::SessionMeta& meta);
    // End (a final screen with no request in flight) or Cancel (anything else, a reply awaited too).
    Launch end(const QString& device_id);
    // Closes every open dialogue as interrupted, in the order the contexts were made, and stops the waits.
    void shutdown();

    // The risk a choice button is built with, as the settings are now.
    parser::Risk choice_risk(const parser::ParsedScreen& screen, const parser::Choice& choice) const;
    Answer choice_answer(const ussd::Step& step, const parser::Choice& choice,
                         const parser::Risk& risk) const;
    // Rated on its screen; a key of the menu that got no button is rated and priced as that choice.
    Answer typed_answer(const QString& device_id, const ussd::Step& step, const QString& text,
                        bool secret) const;
    // The send gate as the settings are now; none without a dialogue.
    std::optional<Pending> gate(const QString& device_id, const Answer& answer,
                                const modem::ModemInfo* info) const;
    // One send of the answer the gate let through.
    QFuture<void> send(const Pending& pending);

Q_SIGNALS:
    // The context of `device_id` changed: an action began, or its result was applied.
    void changed(const QString& device_id);

private:
    Context* find(const QString& device_id) const;
    std::shared_ptr<ussd::UssdSession> new_session(const std::shared_ptr<modem::ModemDevice>& device,
                                                   const QStringList& secrets,
                                                   std::optional<ussd::SessionMeta> meta) const;
    kit::Question question(const QString& text, const parser::Risk& risk, const QString& context,
                           const modem::ModemInfo* info) const;
    void replace_session(Context* ctx, std::shared_ptr<ussd::UssdSession> session);
    QFuture<void> run(Context* ctx, std::function<ussd::Step()> action,
                      std::shared_ptr<ussd::UssdSession> session);
    void apply_failure(Context* ctx, const workers::JobError& error);
    // A promise kept until its result is applied or dropped, and its future.
    std::pair<quint64, QFuture<void>> promise();
    // Applied: the future finishes and `changed` follows; else it is cancelled.
    void settle(Context* ctx, quint64 token, bool applied);

    // The outcome the history row of a dialogue holds, as last read on the pool for its banner.
    struct Stored {
        std::optional<parlune::vantro::Outcome> outcome;
        quint64 request = 0;  // the read in flight, 0 when none
    };
    void read_stored(qint64 history_id);

    modem::ModemManager& manager_;
    app::Settings& settings_;
    std::map<qint64, Stored> stored_;
    quint64 last_read_ = 0;
    std::shared_ptr<storage::HistoryStore> history_;  // not owned
    std::shared_ptr<ussd::SimBookApi> book_;          // not owned; may be null
    std::vector<std::unique_ptr<Context>> ctx_;       // in creation order
    std::map<quint64, QPromise<void>> pending_;
    quint64 last_token_ = 0;
    Clock clock_;
    // Last: it goes first, waiting for the dialogue steps still on the pool (they use the store and book).
    workers::PageJobs jobs_{this};
};

}  // namespace parlune::ui::session
