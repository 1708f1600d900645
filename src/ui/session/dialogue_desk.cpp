/*
 * Runs the USSD dialogues of several modems for a screen, with one context per modem id, and
 * announces changes with changed(device_id). Starts, answers and ends go to workers as jobs; a
 * result is applied only while the context still holds the dialogue it was started for. Each job
 * has a promise in pending_, which settle() finishes or drops, so the caller's future ends
 * finished or cancelled. An answer is rated by choice_answer or typed_answer, passes gate(), which
 * may attach a question for the screen to ask, and leaves through send(). Contexts must be added
 * before anything can start on their modem.
 */
#include "ui/session/dialogue_desk.h"

#include "app/config.h"
#include "base/guard.h"
#include "base/log.h"
#include "base/text.h"
#include "i18n/strings.h"
#include "modem/manager.h"
#include "storage/history.h"
#include "ui/kit/format.h"
#include "ui/session/choice_layout.h"
#include "ui/workers/pool.h"
#include "vantro/operators.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace parlune::ui::session {

namespace {

using app::SettingsData;

// Built at the first call, not at program start, so it does not depend on the order in which
// static objects are made.
const base::Logger& log() {
    static const base::Logger logger(QStringLiteral("parlune.ui.session"));
    return logger;
}

// A monotonic clock: setting the system time does not disturb a wait being counted. Only
// differences between two readings mean anything.
double steady_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Stores the desk does not own: the window keeps them until after the pool has stopped.
template <class T>
std::shared_ptr<T> borrowed(T* object) {
    // A null object gives a null pointer, which is how a desk without a SIM book is passed on.
    return object ? std::shared_ptr<T>(object, [](T*) {}) : nullptr;
}

// Characters of a choice's label in the spend question.
constexpr qsizetype kQuestionLabelMax = 160;

const QString kArrow = QStringLiteral("\n\u2192 ");

// What the screen says of a failed job: a history that could not be written (a full disk) is no modem
// fault.
QString failure_text(const workers::JobError& error) {
    return i18n::tr(error.storage ? "session.err.storage" : "session.err.generic",
                    {{QStringLiteral("error"), error.text}});
}

// Only the step's note counts. A step with neither note, a final screen included, leaves the
// dialogue awaiting, since it stays open until it is closed.
DialogueStatus status_after(const ussd::Step& step) {
    if (step.note == ussd::NOTE_CANCELLED)
        return DialogueStatus::Cancelled;
    if (step.note == ussd::NOTE_NO_RESPONSE)
        return DialogueStatus::NoResponse;
    return DialogueStatus::Awaiting;
}

// `busy` covers the time when a worker has the dialogue but may not have opened it yet, so a
// second start is refused then too.
bool running_or_open(const DialogueDesk::Context& ctx) {
    return ctx.busy || (ctx.session && ctx.session->is_open());
}

// The menu's choice of `key` when no button offers that key (the choices past the buttons' bound).
const parser::Choice* unbuttoned(const parser::ParsedScreen& screen, const QString& key) {
    // Of 205 ordinary choices without navigation, the last 5 are found here. A key that some
    // button also offers counts as buttoned, even if a later choice repeats it; among those left,
    // the first match wins.
    if (screen.kind != QLatin1String("menu"))
        return nullptr;
    const ButtonedChoices buttoned = buttoned_choices(screen.choices);
    for (const QList<const parser::Choice*>* list : {&buttoned.regular, &buttoned.nav})
        for (const parser::Choice* c : *list)
            if (c->key == key)
                return nullptr;
    for (const parser::Choice& c : screen.choices)
        if (c.key == key)
            return &c;
    return nullptr;
}

// The operator in the question's parentheses: a demonstration modem's "(démo)" would nest a second pair,
// so it is said in the phrase's own words.
QString operator_phrase(const modem::ModemInfo* info) {
    // No modem information and an unnamed operator read the same. For a demonstration modem the
    // canonical name is used when there is one, else the name as it stands.
    if (!info || info->operator_name.isEmpty())
        return kit::isolated(i18n::tr(QStringLiteral("modems.no_operator")));
    if (!info->simulated)
        return kit::isolated(info->operator_name);
    return kit::isolated(
        i18n::tr(QStringLiteral("confirm.demo_operator"),
                 {{QStringLiteral("operator"),
                   parlune::vantro::canonical_operator(info->operator_name).value_or(info->operator_name)}}));
}

}  // namespace

// The switch has no default, so a compiler can warn of a status added without a key; the last
// return serves values outside the enumeration.
QString status_key(DialogueStatus status) {
    switch (status) {
        case DialogueStatus::Idle:
            return QStringLiteral("idle");
        case DialogueStatus::Awaiting:
            return QStringLiteral("awaiting");
        case DialogueStatus::NoResponse:
            return QStringLiteral("no_response");
        case DialogueStatus::Cancelled:
            return QStringLiteral("cancelled");
        case DialogueStatus::Closed:
            return QStringLiteral("closed");
    }
    return QStringLiteral("idle");
}

DialogueDesk::DialogueDesk(modem::ModemManager& manager, app::Settings& settings,
                           storage::HistoryStore& history, ussd::SimBookApi* book, QObject* parent)
    : QObject(parent),
      manager_(manager),
      settings_(settings),
      history_(borrowed(&history)),
      book_(borrowed(book)),
      clock_(&steady_seconds) {}

// The futures still pending are cancelled here, while the screen that owns the desk still stands.
DialogueDesk::~DialogueDesk() = default;

// To be set while nothing runs: busy_since was read from the earlier clock, and a difference
// between two clocks means nothing.
void DialogueDesk::set_clock(Clock clock) {
    clock_ = std::move(clock);
}

// ---- Contexts -----------------------------------------------------------------------------------

DialogueDesk::Context* DialogueDesk::find(const QString& device_id) const {
    // Each context is an allocation of its own, so the pointer stays good when the list grows. The
    // callbacks of run() and end() count on that.
    if (device_id.isEmpty())
        return nullptr;
    for (const auto& c : ctx_)
        if (c->device_id == device_id)
            return c.get();
    return nullptr;
}

// Adding a known modem again changes nothing, so a dialogue under way on it is kept.
void DialogueDesk::add_context(const QString& device_id) {
    if (device_id.isEmpty() || find(device_id))
        return;
    auto ctx = std::make_unique<Context>();
    ctx->device_id = device_id;
    ctx_.push_back(std::move(ctx));
}

const DialogueDesk::Context* DialogueDesk::context(const QString& device_id) const {
    return find(device_id);
}

bool DialogueDesk::active(const QString& device_id) const {
    const Context* ctx = find(device_id);
    return ctx && running_or_open(*ctx);
}

// Everything is derived from one snapshot, so the flags agree with each other even while a worker
// moves the dialogue on. A step may still be there after the dialogue has ended, hence show_step
// apart from step. While a job runs the dialogue is open but not awaiting, so neither final nor
// secret is set.
DialogueDesk::View DialogueDesk::view(const Context& ctx) const {
    View v;
    if (ctx.session)
        v.snap = ctx.session->snapshot();
    v.open = v.snap && v.snap->is_open();
    v.awaiting = v.open && !ctx.busy && v.snap->state == ussd::SessionState::AWAITING_USER;
    v.step = v.snap ? v.snap->current() : std::nullopt;
    v.show_step = v.step && v.open;
    v.final = v.show_step && v.step->screen.kind == QLatin1String("final") && v.awaiting;
    v.secret = v.awaiting && v.step && v.step->screen.kind == QLatin1String("input") &&
               parser::is_secret_prompt(v.step->received);
    return v;
}

// Unlike View::step, this gives nothing once the dialogue has ended.
std::optional<ussd::Step> DialogueDesk::current_step(const QString& device_id) const {
    const Context* ctx = find(device_id);
    if (!ctx || !ctx->session)
        return std::nullopt;
    const ussd::SessionSnapshot snap = ctx->session->snapshot();
    if (!snap.is_open())
        return std::nullopt;
    return snap.current();
}

// Whole seconds, rounded down: 3.9 gives 3. A clock reading earlier than the start gives 0 instead
// of a negative wait.
qint64 DialogueDesk::waited_seconds(const Context& ctx) const {
    return static_cast<qint64>(std::floor(std::max(0.0, clock_() - ctx.busy_since)));
}

// The first case that fits wins: a balance, then a recharge whose record failed, then any other
// outcome. With none of them the banner stays empty.
DialogueDesk::Banner DialogueDesk::banner(const ussd::SessionSnapshot* snap) {
    Banner b;
    if (snap && snap->balance_da) {
        b.status = QStringLiteral("balance");
        b.text = i18n::tr(QStringLiteral("outcome.banner.balance"),
                          {{QStringLiteral("amount"), kit::fmt_da(*snap->balance_da, false)}});
    } else if (snap && snap->record_failed && snap->is_recharge()) {
        // The reply came and the history could not keep it: the dialogue's own outcome, the row being behind.
        b.status = parlune::vantro::status_text(snap->outcome ? snap->outcome->status
                                                              : parlune::vantro::Status::Review);
        b.text = i18n::tr(QStringLiteral("outcome.banner.") + b.status) + QStringLiteral(" \u2014 ") +
                 i18n::tr(QStringLiteral("outcome.unrecorded"));
    } else if (snap && snap->outcome) {
        // The dialogue's own outcome serves until the history's row has been read; from then on
        // the row's outcome wins, as it may have been settled later. Each drawing asks for the row
        // again, and a different answer brings another drawing through changed().
        parlune::vantro::Outcome shown = *snap->outcome;
        if (snap->history_id) {
            const auto it = stored_.find(*snap->history_id);
            if (it != stored_.end() && it->second.outcome)
                shown = *it->second.outcome;
            read_stored(*snap->history_id);
        }
        b.status = parlune::vantro::status_text(shown.status);
        b.text = i18n::tr(QStringLiteral("outcome.banner.") + b.status) + QStringLiteral(" \u2014 ") +
                 i18n::tr(QStringLiteral("outcome.reason.") + shown.reason);
    }
    return b;
}

void DialogueDesk::read_stored(qint64 history_id) {
    // Creates the entry at the first request, still without an outcome, which is why banner()
    // checks for one.
    Stored& stored = stored_[history_id];
    if (stored.request)
        return;  // its answer brings the newest row
    // Numbers are raised before use, so that 0 can mean that no read is under way.
    const quint64 request = stored.request = ++last_read_;
    workers::run_async(
        [history = history_, history_id] {
            const std::optional<storage::SessionRow> row = history->get_session(history_id);
            return row ? row->outcome : std::nullopt;
        },
        [this, history_id, request](const std::optional<parlune::vantro::Outcome>& outcome) {
            Stored& s = stored_[history_id];
            // An answer counts only while its number is the one waited for.
            if (s.request != request)
                return;
            s.request = 0;
            // This ends the circle of drawing, reading and announcing: the drawing that follows a
            // change reads the same value and stops here.
            if (s.outcome == outcome)
                return;
            s.outcome = outcome;
            // The contexts are searched now, not when the read began: a dialogue replaced in the
            // meantime is not announced.
            for (const auto& ctx : ctx_)
                if (ctx->session && ctx->session->snapshot().history_id == history_id)
                    Q_EMIT changed(ctx->device_id);
        },
        [this, history_id, request](const workers::JobError&) {
            // The last known outcome is kept, and the cleared number lets the next drawing try
            // again.
            if (stored_[history_id].request == request)
                stored_[history_id].request = 0;
        },
        this);
}

// ---- Start, run, end ----------------------------------------------------------------------------

std::shared_ptr<ussd::UssdSession> DialogueDesk::new_session(
    const std::shared_ptr<modem::ModemDevice>& device, const QStringList& secrets,
    std::optional<ussd::SessionMeta> meta) const {
    // The timings are read from the settings when the session calls for them, not copied here. The
    // lambda holds the settings and not the desk, since a dialogue handed to the pool can outlast
    // the desk.
    app::Settings* settings = &settings_;
    auto timings = [settings] {
        const SettingsData d = settings->snapshot();
        return ussd::SessionTimings{d.ussd_wait_seconds, d.mobilis_wait_seconds, d.poll_interval};
    };
    return std::make_shared<ussd::UssdSession>(device, timings, history_, secrets, std::move(meta), book_);
}

// Sends nothing. The result is ignored, an error or a question; with none of the three, start()
// may be called at once.
DialogueDesk::StartPlan DialogueDesk::plan_start(const QString& device_id, const QString& code,
                                                 const modem::ModemInfo* info) const {
    StartPlan plan;
    const Context* ctx = find(device_id);
    const QString trimmed = code.trimmed();
    if (!ctx || running_or_open(*ctx)) {
        // An unknown modem or a dialogue under way is passed over in silence, even if the code is
        // empty too.
        plan.ignored = true;
    } else if (trimmed.isEmpty()) {
        plan.error = i18n::tr(QStringLiteral("session.err.empty_code"));
    } else if (settings_.get(&SettingsData::confirm_every_send)) {
        // The question shows the code as the history will: without the stored PIN.
        const QString pin = settings_.get_pin(device_id);
        const QString shown = base::replace_standalone(trimmed, pin, ussd::SECRET_MASK);
        // Asked without a risk, so the wording is the plain one for every send, not the spend
        // warning.
        plan.question = question(shown, parser::NO_RISK, QString(), info);
    }
    return plan;
}

// Checks again what plan_start checked, because a dialogue may have begun while the question was
// open. An empty Launch means that nothing started; only a modem that has gone brings an error
// text.
DialogueDesk::Launch DialogueDesk::start(const QString& device_id, const QString& code) {
    Context* ctx = find(device_id);
    const QString trimmed = code.trimmed();
    if (!ctx || running_or_open(*ctx) || trimmed.isEmpty())
        return {};
    const modem::DevicePtr device = manager_.get(device_id);
    if (!device)
        return {std::nullopt, i18n::tr(QStringLiteral("session.err.nodevice"))};
    QStringList secrets;
    // An empty PIN is left out of the secrets.
    if (const QString pin = settings_.get_pin(device_id); !pin.isEmpty())
        secrets << pin;
    const auto session = new_session(device, secrets, std::nullopt);
    // Before run(), whose callbacks compare the context's dialogue with the one they were made
    // for.
    replace_session(ctx, session);
    auto action = [session, trimmed] { return session->start(trimmed); };
    return {run(ctx, action, session), QString()};
}

// Every refusal gives the same empty Launch, without a text, and the caller has to report it. The
// device is asked as well, since a dialogue may be open on it that this desk did not start. `code`
// goes to the modem as given, untrimmed, and `display` stands for it where it is shown.
DialogueDesk::Launch DialogueDesk::start_preset(const QString& device_id, const QString& code,
                                                const QString& display, const QStringList& secrets,
                                                const ussd::SessionMeta& meta) {
    Context* ctx = find(device_id);
    const modem::DevicePtr device = device_id.isEmpty() ? nullptr : manager_.get(device_id);
    if (!ctx || !device || running_or_open(*ctx) || device->session_active())
        return {};
    const auto session = new_session(device, secrets, meta);
    replace_session(ctx, session);
    auto action = [session, code, display] { return session->start(code, display); };
    return {run(ctx, action, session), QString()};
}

// The dialogue replaced goes to the pool to be freed: its steps may hold a reply of megabytes and a
// million parsed choices, which would hold the interface thread as long as the parse held the worker.
void DialogueDesk::replace_session(Context* ctx, std::shared_ptr<ussd::UssdSession> session) {
    // The new dialogue is in place before the old one is let go, so a late result of the old one
    // finds that it is no longer current. The first dialogue of a modem replaces nothing.
    std::shared_ptr<ussd::UssdSession> old = std::exchange(ctx->session, std::move(session));
    if (old)
        workers::drop(std::move(old));
}

// The common path of starts and answers. The context is marked busy and announced before the job
// is queued, so the screen draws the wait and a second start is refused from that moment.
QFuture<void> DialogueDesk::run(Context* ctx, std::function<ussd::Step()> action,
                                std::shared_ptr<ussd::UssdSession> session) {
    ctx->busy = true;
    ctx->busy_since = clock_();
    ctx->error.clear();
    Q_EMIT changed(ctx->device_id);

    // A result for a dialogue that is no longer the context's changes nothing.
    const auto [token, future] = promise();
    // The callback holds the session itself, not just its address: while it does, no later session
    // can be made at the same address and pass for it.
    auto done = [this, ctx, session, token = token](const ussd::Step& step) {
        const bool current = ctx->session == session;
        // For a stale result `busy` is left alone too, as it now speaks of the newer dialogue.
        if (current) {
            ctx->busy = false;
            ctx->status = status_after(step);
        }
        settle(ctx, token, current);
    };
    auto failed = [this, ctx, session, token = token](const workers::JobError& error) {
        const bool current = ctx->session == session;
        if (current)
            apply_failure(ctx, error);
        settle(ctx, token, current);
    };
    jobs_.run(std::move(action), std::function<void(ussd::Step)>(done), workers::FailFn(failed));
    return future;
}

// A busy or blocked modem has a message of its own, its key built from the error code; other
// failures are told as a storage or a general fault.
void DialogueDesk::apply_failure(Context* ctx, const workers::JobError& error) {
    ctx->busy = false;
    ctx->status = DialogueStatus::Idle;
    if (error.code == ussd::ERR_MODEM_BUSY || error.code == ussd::ERR_MODEM_BLOCKED)
        ctx->error = i18n::tr(QStringLiteral("session.err.") + error.code);
    else
        ctx->error = failure_text(error);
}

// Allowed while a job runs, which is how a wait for a reply gets cancelled. A final screen with
// nothing running is closed and ends as Closed; anything else is cancelled. With no open dialogue
// the empty Launch says that there was nothing to end.
DialogueDesk::Launch DialogueDesk::end(const QString& device_id) {
    Context* ctx = find(device_id);
    if (!ctx || !ctx->session || !ctx->session->is_open())
        return {};
    const std::shared_ptr<ussd::UssdSession> session = ctx->session;
    const std::optional<ussd::Step> step = session->current();
    const bool closing = step && step->screen.kind == QLatin1String("final") && !ctx->busy;

    // A failed close or cancel is shown as such; the dialogue has freed its modem either way.
    const auto [token, future] = promise();
    // Serves success and failure alike: no text means that the dialogue ended as asked, a text is
    // the error to show.
    auto ended = [this, ctx, session, closing, token = token](const std::optional<QString>& failure) {
        const bool current = ctx->session == session;
        if (current) {
            ctx->busy = false;
            ctx->status = failure ? DialogueStatus::Idle
                                  : (closing ? DialogueStatus::Closed : DialogueStatus::Cancelled);
            if (failure)
                ctx->error = *failure;
        }
        settle(ctx, token, current);
    };
    // Closing and cancelling may wait on the modem, so they leave the interface thread like any
    // other job.
    jobs_.run(
        [session, closing] {
            if (closing)
                session->close();
            else
                session->cancel();
        },
        std::function<void()>([ended] { ended(std::nullopt); }),
        workers::FailFn([ended](const workers::JobError& e) { ended(failure_text(e)); }));
    return {future, QString()};
}

// Runs on the calling thread, not the pool, so the attempts are over when it returns. Nothing is
// announced to the screen.
void DialogueDesk::shutdown() {
    // Each close stands alone: a failing one must not leave the later modems' dialogues open.
    for (const auto& c : ctx_) {
        const std::shared_ptr<ussd::UssdSession> session = c->session;
        if (!session || !session->is_open())
            continue;
        base::guarded(log(),
                      QStringLiteral("Fermeture de la session du modem %1 impossible").arg(c->device_id),
                      [&] { session->close(ussd::STATUS_INTERRUPTED); });
        // A reply wait still running on a worker would hold the close until its time-out. Closed
        // first, the dialogue keeps "interrupted": the stopped wait records its step and ends nothing.
        base::guarded(log(), QStringLiteral("Arret de l'attente du modem %1 impossible").arg(c->device_id),
                      [&] { session->cancel(); });
    }
}

// The promise stays here and the callbacks carry its token: a QPromise can only be moved, while a
// std::function needs captures that can be copied. It is started before its future is handed out,
// so the caller gets one that is already running.
std::pair<quint64, QFuture<void>> DialogueDesk::promise() {
    QPromise<void> p;
    p.start();
    QFuture<void> future = p.future();
    const quint64 token = ++last_token_;
    pending_.emplace(token, std::move(p));
    return {token, future};
}

void DialogueDesk::settle(Context* ctx, quint64 token, bool applied) {
    // The entry leaves pending_ before anyone is told, so code woken by the future can start
    // another job without meeting it.
    auto node = pending_.extract(token);
    if (!applied || node.empty())
        return;  // the promise, dropped unfinished, cancels its future
    // The screen hears of the result before it draws it.
    node.mapped().finish();
    Q_EMIT changed(ctx->device_id);
}

// ---- The send gate ------------------------------------------------------------------------------

kit::Question DialogueDesk::question(const QString& text, const parser::Risk& risk, const QString& context,
                                     const modem::ModemInfo* info) const {
    // Two wordings: a risky answer is asked with its context, so that the user sees the menu being
    // paid from, and any other send with just its text and the operator.
    const QString op = operator_phrase(info);
    kit::Question q;
    q.title = i18n::tr(QStringLiteral("confirm.title"));
    q.warning = risk.needs_confirmation();
    if (q.warning)
        q.text = i18n::tr(QStringLiteral("confirm.spend"), {{QStringLiteral("text"), text},
                                                            {QStringLiteral("operator"), op},
                                                            {QStringLiteral("context"), context.trimmed()}});
    else
        q.text = i18n::tr(QStringLiteral("confirm.every"),
                          {{QStringLiteral("text"), text}, {QStringLiteral("operator"), op}});
    q.accept = i18n::tr(QStringLiteral("confirm.send"));
    q.abort = i18n::tr(QStringLiteral("confirm.abort"));
    return q;
}

// With the safety setting off a choice is not assessed at all and counts as riskless.
parser::Risk DialogueDesk::choice_risk(const parser::ParsedScreen& screen,
                                       const parser::Choice& choice) const {
    return settings_.get(&SettingsData::safety_confirmations) ? parser::assess_choice(screen, choice)
                                                              : parser::NO_RISK;
}

// The context shows the menu and then the line picked: key 2 labelled "500 Mo" adds "2. 500 Mo"
// behind the arrow. The screen is cut at 400 code points and the label at 160, so that a huge
// reply still fits a question. `shown` stays empty, and gate() then uses the key.
DialogueDesk::Answer DialogueDesk::choice_answer(const ussd::Step& step, const parser::Choice& choice,
                                                 const parser::Risk& risk) const {
    Answer a;
    a.text = choice.key;
    a.risk = risk;
    qsizetype label_budget = kQuestionLabelMax;
    a.context = base::cp_left(step.screen.raw, 400) + kArrow + choice.key + QStringLiteral(". ") +
                kit::shown_text(choice.label, label_budget);
    a.amount = choice.price_da;
    return a;
}

DialogueDesk::Answer DialogueDesk::typed_answer(const QString& device_id, const ussd::Step& step,
                                                const QString& text, bool secret) const {
    Answer a;
    a.text = text;
    a.secret = secret;
    // A secret is replaced whole. Other text goes through the session's mask below, which covers a
    // known secret typed into an ordinary answer.
    a.shown = secret ? ussd::SECRET_MASK : text;
    if (const Context* ctx = find(device_id); ctx && ctx->session)
        a.shown = ctx->session->_mask(a.shown);
    const bool safety = settings_.get(&SettingsData::safety_confirmations);
    // The text itself is rated, not its masked form.
    a.risk = safety ? parser::assess_text(&step.screen, text) : parser::NO_RISK;
    // A choice left without a button is answered here: as its button would have been.
    if (const parser::Choice* choice = unbuttoned(step.screen, text); choice && !secret) {
        // The choice's own rating is needed only when the typed text did not already call for a
        // question. The price is noted even with the safety off; send() passes it on only for a
        // risky answer.
        if (safety && !a.risk.needs_confirmation())
            a.risk = parser::assess_choice(step.screen, *choice);
        a.amount = choice->price_da;
    }
    // Built from the masked form, so that a typed secret does not reach the question.
    a.context = base::cp_left(step.screen.raw, 400) + kArrow + a.shown;
    return a;
}

// Nothing when the modem has no dialogue to answer. Otherwise the answer comes back tied to its
// dialogue: with a question it waits for the user's yes, without one it can go to send() directly.
std::optional<DialogueDesk::Pending> DialogueDesk::gate(const QString& device_id, const Answer& answer,
                                                        const modem::ModemInfo* info) const {
    const Context* ctx = find(device_id);
    if (!ctx || !ctx->session)
        return std::nullopt;
    Pending p{device_id, ctx->session, answer, std::nullopt};
    // The setting is read again here: with the safety switched off since the answer was rated, the
    // spend question is not asked.
    const parser::Risk asked =
        settings_.get(&SettingsData::safety_confirmations) ? answer.risk : parser::NO_RISK;
    // Asking before every send overrides a riskless rating, and the question then takes the plain
    // wording.
    if (asked.needs_confirmation() || settings_.get(&SettingsData::confirm_every_send))
        p.question = question(p.session->_mask(answer.shown.isEmpty() ? answer.text : answer.shown), asked,
                              answer.context, info);
    return p;
}

QFuture<void> DialogueDesk::send(const Pending& pending) {
    Context* ctx = find(pending.device_id);
    // The spend is the answer's own rating: a button built while the safety was on keeps it.
    const bool spend = pending.answer.risk.needs_confirmation();
    // An amount goes along only with a spend: a choice priced 500 but rated riskless is sent
    // without one.
    const std::optional<qint64> paid = spend ? pending.answer.amount : std::nullopt;
    const std::shared_ptr<ussd::UssdSession> session = pending.session;
    // Text and flags are copied into the job, because `pending` is the caller's and may be gone
    // when the worker runs.
    return run(
        ctx,
        [session, text = pending.answer.text, secret = pending.answer.secret, spend, paid] {
            return session->send(text, secret, spend, paid);
        },
        session);
}

}  // namespace parlune::ui::session
