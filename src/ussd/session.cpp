/*
 * Runs one USSD dialogue on a modem: it sends a code, then the user's answers, keeps the masked
 * steps and the raw replies, and works out a top-up's outcome or a balance from them. start and
 * send both go through _exchange, which sends, records the step, evaluates it and then leaves the
 * dialogue waiting for the user or ends it through _finish. cancel and close may arrive during an
 * exchange, so state_lock_ decides whether the close or the send came first. outcome_lock_ covers
 * deciding and storing an outcome; it is taken before state_lock_, not while holding it. Calls to
 * the history and the book are made without state_lock_.
 */
#include "ussd/session.h"

#include "base/log.h"
#include "base/numbers.h"
#include "base/text.h"
#include "parser/safety.h"
#include "storage/history.h"
#include "vantro/operators.h"

namespace parlune::ussd {

namespace {

const base::Logger& logger() {
    static const base::Logger log(QStringLiteral("parlune.ussd.session"));
    return log;
}

// Frees the modem's dialogue claim when the scope ends, on every path.
class ClaimGuard {
public:
    // `owned` false makes the guard do nothing, for a dialogue that ends without holding the
    // claim. `device` is kept by reference and must outlive the guard.
    ClaimGuard(modem::ModemDevice& device, bool owned) : device_(device), owned_(owned) {}
    ~ClaimGuard() {
        if (owned_)
            device_.end_session();
    }
    // A copy would end the same claim twice, and the second time could free a claim taken by
    // another dialogue.
    ClaimGuard(const ClaimGuard&) = delete;
    ClaimGuard& operator=(const ClaimGuard&) = delete;

private:
    modem::ModemDevice& device_;
    bool owned_;
};

}  // namespace

QString state_text(SessionState state) {
    switch (state) {
        case SessionState::IDLE:
            return QStringLiteral("idle");
        case SessionState::SENDING:
            return QStringLiteral("sending");
        case SessionState::AWAITING_USER:
            return QStringLiteral("awaiting_user");
        case SessionState::CLOSED:
            return QStringLiteral("closed");
    }
    // Reached only for a value outside the four enumerators; gives a null text.
    return QString();
}

// `device` must not be null, since it is used without a check; `history`, `book` and `settings`
// may be empty, which skips recording, skips the SIM book and gives default timings. An operator
// name given in `meta` is kept, and only an absent one is filled from the modem.
UssdSession::UssdSession(std::shared_ptr<modem::ModemDevice> device, TimingsSource settings,
                         std::shared_ptr<storage::HistoryStore> history, const QStringList& secrets,
                         std::optional<SessionMeta> meta, std::shared_ptr<SimBookApi> book)
    : device_(std::move(device)),
      settings_(std::move(settings)),
      history_(std::move(history)),
      book_(std::move(book)),
      meta_(meta.value_or(SessionMeta())) {
    if (!meta_.operator_name)
        meta_.operator_name = vantro::canonical_operator(device_->operator_name().value_or(QString()));
    spent_ = meta_.spends();
    started_at_ = base::now_local();
    // Empty secrets are left out, here and in add_secret, so that _mask is not asked to replace an
    // empty text.
    for (const QString& s : secrets)
        if (!s.isEmpty())
            secrets_.append(s);
}

UssdSession::~UssdSession() = default;

// _exchange copies the clock when it begins, so a change takes effect from the next exchange and
// one exchange measures its time with a single clock.
void UssdSession::set_wait_clock(WaitClock clock) {
    std::lock_guard lock(state_lock_);
    wait_clock_ = std::move(clock);
}

// ---- Readers ----

SessionSnapshot UssdSession::snapshot() const {
    // One lock for all the fields gives values of the same moment; calling the single readers one
    // after another could mix a new state with an old outcome.
    std::lock_guard lock(state_lock_);
    return SessionSnapshot{state_, steps_, outcome_, balance_da_, history_id_, spent_, meta_, record_failed_};
}

SessionState UssdSession::state() const {
    std::lock_guard lock(state_lock_);
    return state_;
}

QList<Step> UssdSession::steps() const {
    std::lock_guard lock(state_lock_);
    return steps_;
}

std::optional<Step> UssdSession::current() const {
    std::lock_guard lock(state_lock_);
    // Before the first reply is kept there is no step, and last() on an empty list is not allowed.
    if (steps_.isEmpty())
        return std::nullopt;
    return steps_.last();
}

bool UssdSession::is_open() const {
    std::lock_guard lock(state_lock_);
    return state_ == SessionState::SENDING || state_ == SessionState::AWAITING_USER;
}

std::optional<vantro::Outcome> UssdSession::outcome() const {
    std::lock_guard lock(state_lock_);
    return outcome_;
}

std::optional<qint64> UssdSession::balance_da() const {
    std::lock_guard lock(state_lock_);
    return balance_da_;
}

std::optional<qint64> UssdSession::_history_id() const {
    std::lock_guard lock(state_lock_);
    return history_id_;
}

bool UssdSession::spent() const {
    std::lock_guard lock(state_lock_);
    return spent_;
}

SessionMeta UssdSession::meta() const {
    std::lock_guard lock(state_lock_);
    return meta_;
}

bool UssdSession::is_recharge() const {
    std::lock_guard lock(state_lock_);
    // Spending is what makes a dialogue a top-up: one that only walks through menus gets no
    // outcome until an answer is sent with `spend`, or unless its meta already counts as spending.
    return meta_.kind != QLatin1String("balance") && spent_;
}

// ---- Masking ----

QString UssdSession::_mask(const QString& text) const {
    // Secrets have a lock of their own, so a text can be masked whether or not other locks are
    // held, and a PIN added by send masks the replies that follow.
    std::lock_guard lock(secrets_lock_);
    QString out = text;
    for (const QString& s : secrets_)
        out = base::replace_standalone(out, s, SECRET_MASK);
    return out;
}

void UssdSession::add_secret(const QString& secret) {
    if (secret.isEmpty())
        return;
    std::lock_guard lock(secrets_lock_);
    if (!secrets_.contains(secret))
        secrets_.append(secret);
}

// Throws a new exception only when masking changed the text; otherwise the original goes on with
// its full type. Exceptions other than UssdError and ModemError pass through with their text as it
// was.
void UssdSession::rethrow_masked(std::exception_ptr error) const {
    // Modem texts may echo the code with its PIN.
    try {
        std::rethrow_exception(error);
    } catch (const UssdError& e) {
        const QString masked = _mask(e.text());
        if (masked != e.text())
            throw UssdError(masked);
        throw;
    } catch (const modem::ModemError& e) {
        const QString masked = _mask(e.text());
        if (masked != e.text())
            throw modem::ModemError(masked.toStdString());
        throw;
    }
}

// ---- Dialogue ----

Step UssdSession::start(const QString& code, const std::optional<QString>& display) {
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty())
        throw SessionError(ERR_EMPTY_CODE);
    // A given `display` is shown and stored as it stands, so the caller must have masked it;
    // without one the code itself is masked.
    const QString shown = display ? *display : _mask(trimmed);
    // Outside the try block on purpose: a refused claim must not reach _finish, which would close
    // the dialogue that is already open.
    claim_for_run();

    try {
        // A session left open by an earlier dialogue could block this one. Skipped once this dialogue
        // has ended: the modem may already belong to another one.
        release_session(*device_, false, [this] {
            std::lock_guard lock(state_lock_);
            return !closed_locked();
        });
        {
            // Taken again after the old session is released, because the time bound for a
            // confirming SMS is computed from it.
            std::lock_guard lock(state_lock_);
            started_at_ = base::now_local();
        }
        if (history_)
            open_row(shown);
        return _exchange(trimmed, shown);
    } catch (...) {
        const auto error = std::current_exception();
        _finish(STATUS_ERROR, false);
        rethrow_masked(error);
    }
}

void UssdSession::claim_for_run() {
    // The check of the state, the claim on the modem and the reset are one step under the lock, so
    // two concurrent starts cannot both pass. The modem is claimed last among the checks: a
    // refusal before it leaves nothing to give back.
    std::lock_guard lock(state_lock_);
    if (state_ == SessionState::SENDING || state_ == SessionState::AWAITING_USER)
        throw SessionError(ERR_SESSION_OPEN);
    const auto blocked = device_->blocked_reason();
    if (blocked && !blocked->isEmpty())
        throw SessionError(ERR_MODEM_BLOCKED);
    if (!device_->try_begin_session())
        throw SessionError(ERR_MODEM_BUSY);
    owns_device_ = true;
    state_ = SessionState::SENDING;
    // steps_ and raw_ are emptied together, since entry i of one belongs to entry i of the other.
    // The row id and spend marks go too, so that nothing of an earlier run is written to the new
    // row.
    steps_.clear();
    raw_.clear();
    history_id_.reset();
    stored_outcome_.reset();
    end_status_.clear();
    unsent_spend_.reset();
    spend_to_undo_.reset();
    row_spent_ = false;
    record_failed_ = false;
    cancel_.clear();
}

void UssdSession::open_row(const QString& shown) {
    SessionMeta meta = this->meta();
    storage::SessionStart extra;
    extra.kind = meta.kind;
    extra.method = meta.method;
    extra.op = meta.operator_name.value_or(QString());
    extra.target_number = meta.number;
    extra.amount_da = meta.amount;
    const qint64 id = history_->start_session(device_->device_id().value_or(QString()),
                                              device_->operator_name().value_or(QString()), shown, extra);
    QString ended_with;
    {
        // Storing the id and looking for a close share one lock. Either _finish comes later and
        // finds the id, or it came earlier and its status is picked up here; the row is ended in
        // both cases.
        std::lock_guard lock(state_lock_);
        history_id_ = id;
        if (closed_locked())
            ended_with = end_status_;
    }
    if (ended_with.isEmpty())
        return;
    // Ended before its row existed: the row must not stay "open".
    history_->end_session(id, ended_with);
    // _finish may have decided the outcome before the id existed, and then stored nothing, or just
    // after, and then stored it. Waiting for outcome_lock_ and comparing with stored_outcome_
    // writes it here only in the first case.
    std::lock_guard decide(outcome_lock_);
    const auto held = outcome();
    bool stored;
    {
        std::lock_guard lock(state_lock_);
        stored = stored_outcome_ == held;
    }
    if (is_recharge() && held && !stored)
        _store_outcome(*held);
}

Step UssdSession::send(const QString& text, bool secret, bool spend, std::optional<qint64> amount) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        throw SessionError(ERR_EMPTY_INPUT);
    std::optional<qint64> history_id;
    {
        // Leaving AWAITING_USER under the same lock that checks it makes a second send, such as a
        // double click, fail instead of sending twice.
        std::lock_guard lock(state_lock_);
        if (state_ != SessionState::AWAITING_USER)
            throw SessionError(ERR_NOT_AWAITING_USER);
        state_ = SessionState::SENDING;
        cancel_.clear();
        if (spend) {
            // Remembers what to go back to if the dialogue closes before this answer is sent.
            // may_send drops the mark once the send goes out, and _finish uses it when the close
            // wins. An amount already in the meta is kept; `amount` only fills a missing one.
            unsent_spend_ = SpendMark{spent_, meta_.amount, row_spent_};
            spent_ = true;
            if (amount && !meta_.amount)
                meta_.amount = amount;
        }
        history_id = history_id_;
    }
    // Added before anything is shown or sent, so that a reply or error echoing the PIN is masked.
    if (secret)
        add_secret(trimmed);
    // The row is marked before the answer goes out: if this write fails nothing is sent, and if
    // the program stops midway the history shows money possibly spent rather than none.
    if (spend && history_ && history_id) {
        try {
            history_->mark_spent(*history_id, amount);
        } catch (...) {
            // Left SENDING for cancel or close to end; the answer still counts as paid in memory.
            std::lock_guard lock(state_lock_);
            unsent_spend_.reset();
            throw;
        }
    }

    const QString shown = secret ? SECRET_MASK : _mask(trimmed);
    try {
        Step step = _exchange(trimmed, shown);
        // Also needed on a normal return, because an exchange closed before its send gives back a
        // cancelled step and does not throw.
        take_back_unsent_spend(history_id);
        return step;
    } catch (...) {
        const auto error = std::current_exception();
        {
            // The exchange itself failed (no close came first): the answer stays paid.
            std::lock_guard lock(state_lock_);
            // Must come before _finish, which reads a mark still present as proof that the answer
            // was never sent and would take the spend back.
            if (unsent_spend_) {
                unsent_spend_.reset();
                row_spent_ = true;
            }
        }
        _finish(STATUS_ERROR, false);
        take_back_unsent_spend(history_id);
        rethrow_masked(error);
    }
}

// Acts only on a mark that _finish moved to spend_to_undo_; the swap takes it out, so it is
// applied once. For a first paid answer of 1000 with no earlier amount, the mark holds spent
// false, no amount and row_spent false, and the row returns to spent 0 with no amount. Had an
// earlier paid answer gone out, row_spent would be true and spent stays 1.
void UssdSession::take_back_unsent_spend(const std::optional<qint64>& history_id) {
    std::optional<SpendMark> undo;
    {
        std::lock_guard lock(state_lock_);
        undo.swap(spend_to_undo_);
    }
    if (!undo || !history_ || !history_id)
        return;
    // Nothing was sent for this answer: the row goes back to what it held before its mark.
    // Built one value at a time: GCC 12 at -O3 takes the copy of a braced list holding an empty optional
    // for a read of an uninitialised text (a false -Wmaybe-uninitialized).
    storage::Params params;
    params.reserve(3);
    params.append(qint64(undo->row_spent ? 1 : 0));
    params.append(storage::Value(undo->amount));
    params.append(*history_id);
    history_->_exec(QStringLiteral("UPDATE sessions SET spent=?, amount_da=? WHERE id=?"), params);
}

void UssdSession::cancel() {
    // Set before the state is read, so a running wait is told at once, without waiting for the
    // release and the history writes in _finish.
    cancel_.set();
    bool open;
    {
        std::lock_guard lock(state_lock_);
        open = state_ == SessionState::SENDING || state_ == SessionState::AWAITING_USER;
    }
    if (open)
        _finish(STATUS_CANCELLED, true);
}

void UssdSession::close(const QString& status) {
    _finish(status, true);
}

Step UssdSession::_exchange(const QString& text, const QString& shown) {
    const QString network = device_->operator_name().value_or(QString());
    const bool watching = network.toLower().contains(QStringLiteral("mobilis"));

    // Each reply text is analysed once: the wait polls the same acknowledgement many times, and the
    // reply it returns is one of the texts it was shown (or an SMS).
    std::optional<std::pair<QString, parser::ParsedScreen>> last_analysed;
    // The returned reference points into the single cached entry and is valid only until a
    // different text is analysed.
    auto analysed = [&last_analysed](const QString& t) -> const parser::ParsedScreen& {
        if (!last_analysed || last_analysed->first != t)
            last_analysed.emplace(t, parser::parse_ussd(t));
        return last_analysed->second;
    };

    WaitClock clock;
    bool closed;
    {
        // Only an early look that spares the call; a close after this point is caught by may_send,
        // right at the send.
        std::lock_guard lock(state_lock_);
        clock = wait_clock_;
        closed = closed_locked();
    }
    const double t0 = clock.monotonic();

    UssdReply reply;
    if (closed) {
        // Ended by the user before the send: nothing goes to the modem.
        reply.source = QStringLiteral("none");
        reply.cancelled = true;
    } else {
        reply = send_once(text, shown, watching, clock,
                          [&analysed](const QString& t) { return analysed(t).is_interactive(); });
    }

    RawReply raw = RawReply::of(reply);
    // Must stay ahead of `screen` below: analysing the acknowledgement afterwards would replace
    // the cached entry that `screen` refers to.
    raw.ack_interactive = !raw.ack.isEmpty() && analysed(raw.ack).is_interactive();
    // Keys, prices, kind and spend rating come from the reply as received: a secret masked first
    // could erase a price ("1000 DA" with the PIN 1000). Only the texts are masked.
    const parser::ParsedScreen& screen = analysed(reply.content);
    raw.interactive = screen.is_interactive();
    Step step = make_step(reply, shown, screen, [&clock, t0] { return clock.monotonic() - t0; });
    keep(step, raw);

    // Runs before the cancelled check, so a text that came with a cancelled reply still counts,
    // and after keep, because it reads the replies from raw_.
    _evaluate();

    if (reply.cancelled)
        return step;
    {
        // A close may have come during the wait or the evaluation. Checking it under the same lock
        // that sets AWAITING_USER keeps a closed dialogue, which no longer holds the modem, from
        // opening again.
        std::lock_guard lock(state_lock_);
        if (closed_locked())
            return step;
        if (!reply.content.isEmpty())
            state_ = SessionState::AWAITING_USER;
    }
    if (reply.content.isEmpty())
        _finish(STATUS_NO_RESPONSE, true);
    return step;
}

UssdSession::RawReply UssdSession::RawReply::of(const UssdReply& reply) {
    RawReply raw;
    raw.text = reply.content;
    raw.source = reply.source;
    // The acknowledgement is kept apart only when an SMS was the reply; for a USSD reply the text
    // already is the network's answer.
    raw.ack = reply.source == QLatin1String("sms") ? reply.ussd_content : QString();
    raw.sms_index = reply.sms_index;
    raw.sms_date = reply.sms_date;
    return raw;
}

UssdReply UssdSession::send_once(const QString& text, const QString& shown, bool watching,
                                 const WaitClock& clock, std::function<bool(const QString&)> interactive) {
    // Read for each send, so changed settings apply from the next answer on.
    const SessionTimings timings = settings_ ? settings_() : SessionTimings();
    const double wait = watching ? timings.mobilis_wait_seconds : timings.ussd_wait_seconds;
    SendOptions options;
    options.watch_sms = watching;
    options.accept_ussd = std::move(interactive);
    options.cancel_event = &cancel_;
    options.display = shown;
    options.may_send = [this] {
        // This lock settles the race with _finish. If the close came first, the send is refused
        // and the mark is left to be undone; if the send came first, the mark is gone and a later
        // close leaves the answer paid.
        std::lock_guard lock(state_lock_);
        if (closed_locked())
            return false;
        // The send goes out: a paid answer marked before it is spent for good.
        if (unsent_spend_) {
            unsent_spend_.reset();
            row_spent_ = true;
        }
        return true;
    };
    options.clock = clock;
    return send_and_wait(*device_, text, wait, timings.poll_interval, options);
}

// Builds the step from the raw reply and masks each text on the way out; the screen is parsed
// first and masked afterwards. `index` is left for keep to set. A cancelled reply is noted as
// cancelled even when it is empty too.
Step UssdSession::make_step(const UssdReply& reply, const QString& shown, const parser::ParsedScreen& screen,
                            const std::function<double()>& elapsed) const {
    const bool by_sms = reply.source == QLatin1String("sms");
    Step step;
    step.sent = shown;
    step.received = _mask(reply.content);
    step.source = reply.source;
    step.screen = parser::masked_screen(screen, [this](const QString& t) { return _mask(t); });
    step.elapsed = base::round_half_even(elapsed(), 2);
    step.sms_date = reply.sms_date;
    step.ack = by_sms ? _mask(reply.ussd_content) : QString();
    step.note = reply.cancelled ? NOTE_CANCELLED : (reply.content.isEmpty() ? NOTE_NO_RESPONSE : QString());
    step.timestamp = base::now_local();
    return step;
}

void UssdSession::keep(Step& step, const RawReply& raw) {
    std::optional<qint64> history_id;
    {
        std::lock_guard lock(state_lock_);
        // The size before appending is the index: 0 for the first step, 1 for the second. Both
        // lists grow under one lock and so stay the same length.
        step.index = steps_.size();
        steps_.append(step);
        raw_.append(raw);
        history_id = history_id_;
    }
    try {
        if (history_ && history_id)
            history_->add_step(*history_id, step.index, step.sent, step.received, step.source, step.elapsed,
                               step.note);
    } catch (...) {
        // The reply came all the same: what the screen shows of it is not in the history.
        std::lock_guard lock(state_lock_);
        // An empty reply lost from the history hides nothing from the user, so it does not raise
        // the flag; a flag already set stays set.
        record_failed_ = record_failed_ || !raw.text.isEmpty();
        throw;
    }
}

// Ends the dialogue once: the first caller's status stands and later calls return at once. Then,
// in order, the modem's session is released if asked, the row is ended, a top-up's outcome is
// settled, and the claim is freed.
void UssdSession::_finish(const QString& status, bool release) {
    bool owned;
    std::optional<qint64> history_id;
    {
        std::lock_guard lock(state_lock_);
        if (state_ == SessionState::CLOSED)
            return;
        state_ = SessionState::CLOSED;
        // Taking the ownership over under the lock means that one caller alone frees the claim,
        // which may belong to another dialogue soon after.
        owned = owns_device_;
        owns_device_ = false;
        history_id = history_id_;
        end_status_ = status;
        // With the earlier values back, is_recharge below is false for a first paid answer that
        // was never sent, so no outcome is decided for it. The row itself is corrected by send,
        // through take_back_unsent_spend.
        if (unsent_spend_) {
            // Closed before the send of a paid answer: that send never goes out, nothing was spent.
            spent_ = unsent_spend_->spent;
            meta_.amount = unsent_spend_->amount;
            spend_to_undo_ = unsent_spend_;
            unsent_spend_.reset();
        }
    }
    // Freed last, and also when a write below fails.
    ClaimGuard claim(*device_, owned);

    // Only the holder of the claim may tear down the modem's USSD session.
    if (release && owned) {
        try {
            release_session(*device_);
        } catch (const std::exception& e) {
            logger().log(base::LogLevel::Debug, QStringLiteral("release failed"), base::exception_text(e));
        }
    }
    if (history_ && history_id)
        history_->end_session(*history_id, status);

    if (is_recharge()) {
        std::lock_guard decide(outcome_lock_);
        bool responded = false;
        std::optional<vantro::Outcome> held;
        {
            std::lock_guard lock(state_lock_);
            for (const Step& s : steps_)
                if (!s.received.isEmpty())
                    responded = true;
            held = outcome_;
        }
        const vantro::Outcome final_outcome = vantro::finalize(held, responded);
        // An outcome that finalize leaves unchanged was handed to _store_outcome when it was
        // decided and is not written again.
        if (!held || *held != final_outcome) {
            {
                std::lock_guard lock(state_lock_);
                outcome_ = final_outcome;
            }
            _store_outcome(final_outcome);
        }
    }
}

// ---- Outcome and balance ----

void UssdSession::_evaluate() {
    // Held from reading the replies until the outcome is stored, so a _finish on another thread
    // cannot settle the outcome in between and be overwritten by an older decision.
    std::lock_guard decide(outcome_lock_);
    SessionMeta meta;
    bool recharge;
    std::optional<vantro::Outcome> held;
    QList<RawReply> raws;
    {
        std::lock_guard lock(state_lock_);
        meta = meta_;
        recharge = meta_.kind != QLatin1String("balance") && spent_;
        held = outcome_;
        raws = raw_;
    }
    if (meta.kind == QLatin1String("balance")) {
        _read_balance();
        return;
    }
    if (!recharge)
        return;
    // Only a pending outcome may still change; once decided, later screens of the dialogue do not
    // overturn it.
    if (held && held->status != vantro::Status::PendingSms)
        return;

    QList<vantro::Reply> replies;
    // The whole dialogue is classified again each time. A reply that came by SMS counts as two
    // when it had an acknowledgement: first that text as "ussd", then the message, in the order
    // they arrived.
    for (const RawReply& r : raws) {
        if (r.source == QLatin1String("sms") && !r.ack.isEmpty())
            replies.append({r.ack, QStringLiteral("ussd"), r.ack_interactive});
        replies.append({r.text, r.source, r.interactive});
    }
    const QString op = meta.operator_name.value_or(QString());
    const bool offer = meta.kind != QLatin1String("transfer");
    const auto result = vantro::classify(op, replies, meta.number, meta.amount, offer);
    if (!result || (held && *held == *result))
        return;

    // Decided by an SMS: that message is this top-up's evidence and may not settle another one.
    std::optional<SmsEvidence> evidence;
    if (result->reason == vantro::REASON_SMS_CONFIRMED || result->reason == vantro::REASON_SMS_FAILED) {
        for (const RawReply& r : raws) {
            if (r.source != QLatin1String("sms") || !r.sms_date)
                continue;
            // Finds the message that decides by itself: the first dated SMS which, classified
            // alone, gives the same outcome. If none does, the outcome is stored without evidence.
            const auto alone =
                vantro::classify(op, {{r.text, r.source, r.interactive}}, meta.number, meta.amount, offer);
            if (alone && *alone == *result) {
                evidence = SmsEvidence{r.sms_index.value_or(QString()), *r.sms_date};
                break;
            }
        }
    }
    {
        std::lock_guard lock(state_lock_);
        outcome_ = *result;
    }
    _store_outcome(*result, evidence);
}

// Reads the amount from the last raw reply, because masking could erase digits of it, and reports
// it to the book. Without a book, a reply text or a known balance method nothing is read.
void UssdSession::_read_balance() {
    std::optional<RawReply> last;
    std::optional<qint64> held;
    std::optional<QString> operator_name;
    {
        std::lock_guard lock(state_lock_);
        if (!raw_.isEmpty())
            last = raw_.last();
        held = balance_da_;
        operator_name = meta_.operator_name;
    }
    if (!last || last->text.isEmpty() || !book_)
        return;
    const QString device_id = device_->device_id().value_or(QString());
    std::optional<QString> card_type = book_->sim_card_type(device_id);
    if (card_type && card_type->isEmpty())
        card_type.reset();
    const auto method = vantro::balance_method(operator_name.value_or(QString()), card_type);
    if (!method)
        return;
    const auto amount = vantro::extract_amount(method->regex, last->text);
    // The same amount is not reported twice: 1250 read again from the next screen stops here,
    // while 1300 goes to the book as a new read.
    if (!amount || amount == held)
        return;
    {
        std::lock_guard lock(state_lock_);
        balance_da_ = amount;
    }
    book_->sim_ensure(device_id, operator_name.value_or(QString()));
    // The book is given "ussd" or "sms" only; any other source is passed as "ussd".
    const QString source = (last->source == QLatin1String("ussd") || last->source == QLatin1String("sms"))
                               ? last->source
                               : QStringLiteral("ussd");
    book_->balance_read(device_id, *amount, source, _mask(last->text));
}

// Writes through the book when there is one, so the SIM's expected balance follows, else straight
// to the history. Without a row it returns quietly; open_row stores the outcome later if the
// dialogue ended before its row existed.
void UssdSession::_store_outcome(const vantro::Outcome& outcome, const std::optional<SmsEvidence>& evidence) {
    std::optional<qint64> history_id;
    QDateTime started_at;
    {
        std::lock_guard lock(state_lock_);
        history_id = history_id_;
        started_at = started_at_;
    }
    if (!history_ || !history_id)
        return;
    std::optional<QString> sms_after;
    // Only a pending outcome carries a bound: the start time less SMS_CLOCK_SKEW, so a
    // confirmation stamped by a clock slightly behind still falls after it.
    if (outcome.status == vantro::Status::PendingSms)
        sms_after = sms_date_text(base::naive(started_at).addSecs(-SMS_CLOCK_SKEW.count()));
    try {
        if (book_) {
            // Marked first: the monitor's follow-up must not settle an earlier top-up with it meanwhile.
            if (evidence)
                book_->sms_used(device_->device_id().value_or(QString()), evidence->index, evidence->date);
            book_->resolve(*history_id, outcome, QString(), sms_after);
        } else {
            history_->set_outcome(*history_id, outcome, storage::OutcomeExtra{QString(), sms_after});
        }
    } catch (...) {
        std::lock_guard lock(state_lock_);
        // A new start may have replaced the row during the write; a failure or success for the old
        // row must not mark the new one.
        if (history_id_ == history_id)
            record_failed_ = true;
        throw;
    }
    std::lock_guard lock(state_lock_);
    if (history_id_ == history_id)
        stored_outcome_ = outcome;
}

}  // namespace parlune::ussd
