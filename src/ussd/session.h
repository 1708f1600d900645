#pragma once
// One user-driven USSD dialogue on one modem: exactly one modem send per `start` or `send`, each reply
// analysed, recorded (secrets masked) and evaluated, the dialogue ended with a status.
// Logger "parlune.ussd.session".
//
// Threads: `start` and `send` run on a worker; `cancel`, `close` and every reader may run on any other
// thread at the same time. Readers get copies taken under the dialogue's lock (`snapshot`).
// Hold dialogues in std::shared_ptr: a worker may still run one after its screen dropped it.
#include "base/clock.h"
#include "modem/device_api.h"
#include "parser/menu_parser.h"
#include "ussd/book_api.h"
#include "ussd/transport.h"
#include "vantro/outcome.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace parlune::storage {
class HistoryStore;
}

namespace parlune::ussd {

enum class SessionState { IDLE, SENDING, AWAITING_USER, CLOSED };

// "idle", "sending", "awaiting_user", "closed".
QString state_text(SessionState state);

// An operation refused in the dialogue's state or for its input; carries a code, never a sentence.
class SessionError : public std::runtime_error {
public:
    explicit SessionError(const QString& code) : std::runtime_error(code.toStdString()), code_(code) {}
    const QString& code() const { return code_; }

private:
    QString code_;
};

// Codes of SessionError.
inline const QString ERR_EMPTY_CODE = QStringLiteral("empty_code");
inline const QString ERR_SESSION_OPEN = QStringLiteral("session_open");
inline const QString ERR_MODEM_BLOCKED = QStringLiteral("modem_blocked");
inline const QString ERR_MODEM_BUSY = QStringLiteral("modem_busy");
inline const QString ERR_EMPTY_INPUT = QStringLiteral("empty_input");
inline const QString ERR_NOT_AWAITING_USER = QStringLiteral("not_awaiting_user");

// End statuses of a dialogue's history row.
inline const QString STATUS_CLOSED = QStringLiteral("closed");
inline const QString STATUS_CANCELLED = QStringLiteral("cancelled");
inline const QString STATUS_NO_RESPONSE = QStringLiteral("no_response");
inline const QString STATUS_ERROR = QStringLiteral("error");
inline const QString STATUS_INTERRUPTED = QStringLiteral("interrupted");

// Notes of a step.
inline const QString NOTE_CANCELLED = QStringLiteral("cancelled");
inline const QString NOTE_NO_RESPONSE = QStringLiteral("no_response");

// The mask that replaces every secret.
inline const QString SECRET_MASK = QStringLiteral("\u2022\u2022\u2022\u2022");

// One exchange: one send and the reply that answered it. Texts are display forms: secrets masked in what
// was sent, and where they stand alone in what was received.
struct Step {
    qint64 index = 0;
    QString sent;
    QString received;
    QString source;  // "ussd", "sms" or "none"
    // Keys, prices, kind and spend rating read from the reply as received; its texts masked.
    parser::ParsedScreen screen;
    double elapsed = 0.0;  // seconds, to the hundredth
    QDateTime timestamp = base::now_local();
    std::optional<QString> sms_date;
    QString ack;   // USSD text on screen before an SMS answer
    QString note;  // "", "cancelled" or "no_response"
};

// What the user asked for.
struct SessionMeta {
    QString kind = QStringLiteral("manual");  // "manual", "transfer", "offer_direct", "offer_menu", "balance"
    QString method;
    std::optional<QString> operator_name;  // "Djezzy", "Mobilis", "Ooredoo"
    QString number;
    std::optional<qint64> amount;

    // The kinds that spend money with their first send.
    bool spends() const { return kind == QLatin1String("transfer") || kind == QLatin1String("offer_direct"); }
    bool operator==(const SessionMeta&) const = default;
};

// The wait settings, read afresh at every exchange.
struct SessionTimings {
    double ussd_wait_seconds = 10.0;
    double mobilis_wait_seconds = 12.0;
    double poll_interval = 0.15;
};
using TimingsSource = std::function<SessionTimings()>;

// A consistent copy of a live dialogue for the interface.
struct SessionSnapshot {
    SessionState state = SessionState::IDLE;
    QList<Step> steps;
    std::optional<vantro::Outcome> outcome;
    std::optional<qint64> balance_da;
    std::optional<qint64> history_id;
    bool spent = false;
    SessionMeta meta;
    // A reply came that the history could not record, or the outcome read from the replies could not be
    // stored (a full disk): the dialogue's row is behind what the dialogue holds.
    bool record_failed = false;

    bool is_open() const { return state == SessionState::SENDING || state == SessionState::AWAITING_USER; }
    // A top-up: money was spent, outside a balance consultation.
    bool is_recharge() const { return meta.kind != QLatin1String("balance") && spent; }
    std::optional<Step> current() const {
        return steps.isEmpty() ? std::nullopt : std::optional<Step>(steps.last());
    }
};

class UssdSession {
public:
    // Touches neither the modem nor the history. `meta` none: a free dialogue; its operator, when
    // absent, comes from the modem's network name.
    UssdSession(std::shared_ptr<modem::ModemDevice> device, TimingsSource settings,
                std::shared_ptr<storage::HistoryStore> history = nullptr, const QStringList& secrets = {},
                std::optional<SessionMeta> meta = std::nullopt, std::shared_ptr<SimBookApi> book = nullptr);
    ~UssdSession();
    UssdSession(const UssdSession&) = delete;
    UssdSession& operator=(const UssdSession&) = delete;

    // Claims the modem, releases a stale USSD session, opens the history row and sends the code.
    // `display`: the caller's own display form of the code, used unchanged.
    Step start(const QString& code, const std::optional<QString>& display = std::nullopt);
    // One answer. `secret`: shown as the mask; `spend`: the user confirmed a paid action.
    Step send(const QString& text, bool secret = false, bool spend = false,
              std::optional<qint64> amount = std::nullopt);
    // Any thread, any time: stops a wait; ends an open dialogue with "cancelled".
    void cancel();
    // Any thread: ends the dialogue with `status`; nothing on a closed one.
    void close(const QString& status = STATUS_CLOSED);

    SessionSnapshot snapshot() const;
    SessionState state() const;
    QList<Step> steps() const;
    std::optional<Step> current() const;
    bool is_open() const;
    std::optional<vantro::Outcome> outcome() const;
    std::optional<qint64> balance_da() const;
    std::optional<qint64> _history_id() const;
    bool spent() const;
    SessionMeta meta() const;
    bool is_recharge() const;

    const std::shared_ptr<modem::ModemDevice>& device() const { return device_; }

    // What is shown, stored or logged of a text typed or received (codes, answers, replies, SMS, error
    // texts): each secret masked where it stands as a number of its own (base::replace_standalone), so that
    // a number, an amount or a date holding its digits stays whole. A code the program builds comes with its
    // own display form, the PIN masked where the builder put it.
    QString _mask(const QString& text) const;

    // Test hook: the monotonic clock and pause of the waits.
    void set_wait_clock(WaitClock clock);

protected:
    Step _exchange(const QString& text, const QString& shown);
    void _finish(const QString& status, bool release = false);
    void _evaluate();
    void _read_balance();
    // The inbox message (`Index`, `Date`) an outcome was decided from.
    struct SmsEvidence {
        QString index;
        QString date;
    };
    // With `evidence`, the book first hears that the message is spent on this top-up.
    void _store_outcome(const vantro::Outcome& outcome,
                        const std::optional<SmsEvidence>& evidence = std::nullopt);

private:
    struct RawReply {
        QString text;
        QString source;
        bool interactive = false;
        QString ack;
        bool ack_interactive = false;
        std::optional<QString> sms_index;  // an SMS answer's place in the inbox
        std::optional<QString> sms_date;

        // The reply's texts and SMS references; the interactive marks are left to the caller.
        static RawReply of(const UssdReply& reply);
    };

    // What a paid answer changed before its send, to restore when that send never goes out.
    struct SpendMark {
        bool spent = false;
        std::optional<qint64> amount;
        bool row_spent = false;
    };

    bool closed_locked() const { return state_ == SessionState::CLOSED; }
    // `start`'s refusals, then the claim and the reset of a new run, under the state lock.
    void claim_for_run();
    // The history row of the run, ended at once when a close came first.
    void open_row(const QString& shown);
    // The one send of an exchange and the wait for its reply.
    UssdReply send_once(const QString& text, const QString& shown, bool watching, const WaitClock& clock,
                        std::function<bool(const QString&)> interactive);
    // `elapsed`: the seconds since just before the send, read once the reply is analysed.
    Step make_step(const UssdReply& reply, const QString& shown, const parser::ParsedScreen& screen,
                   const std::function<double()>& elapsed) const;
    // Appends the step and its reply as received, and records the step in the history.
    void keep(Step& step, const RawReply& raw);
    [[noreturn]] void rethrow_masked(std::exception_ptr error) const;
    void add_secret(const QString& secret);
    void take_back_unsent_spend(const std::optional<qint64>& history_id);

    const std::shared_ptr<modem::ModemDevice> device_;
    const TimingsSource settings_;
    const std::shared_ptr<storage::HistoryStore> history_;
    const std::shared_ptr<SimBookApi> book_;

    mutable std::mutex secrets_lock_;
    QStringList secrets_;

    // Guards every field below; held only for short member updates.
    mutable std::mutex state_lock_;
    SessionMeta meta_;
    bool spent_ = false;
    std::optional<vantro::Outcome> outcome_;
    std::optional<vantro::Outcome> stored_outcome_;  // last outcome written for the current row
    std::optional<qint64> balance_da_;
    QDateTime started_at_;
    SessionState state_ = SessionState::IDLE;
    QList<Step> steps_;
    QList<RawReply> raw_;  // the replies as received, beside steps_, for the evaluation only
    std::optional<qint64> history_id_;
    bool owns_device_ = false;
    QString end_status_;
    // A paid answer from its spent mark until its send goes out (or a close stops it).
    std::optional<SpendMark> unsent_spend_;
    // The mark of a paid answer whose send a close stopped: taken back from the row by `send`.
    std::optional<SpendMark> spend_to_undo_;
    bool row_spent_ = false;      // the row's spent mark, as sends that went out left it
    bool record_failed_ = false;  // see SessionSnapshot::record_failed
    WaitClock wait_clock_ = WaitClock::system();

    // Deciding an outcome and storing it are one step, whichever thread does it.
    std::mutex outcome_lock_;

    Event cancel_;
};

}  // namespace parlune::ussd
