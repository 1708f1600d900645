#pragma once
// The automatic SIM checks, none of which spends money: a SIM's own number (and Mobilis card type),
// its balance, and the follow-up of top-ups waiting for their confirmation SMS. Called by the monitor
// thread (run_cycle) and by the SIM page on worker threads (read_balance, detect_number).
#include "monitor/book.h"
#include "ussd/transport.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

namespace parlune::app {
class Settings;
}
namespace parlune::modem {
class ModemDevice;
}
namespace parlune::storage {
struct SimRow;
}

namespace parlune::monitor {

// Least time between two balance attempts on one SIM.
inline constexpr int BALANCE_RETRY_SECONDS = 300;
// Successful top-ups since the last good read that make a new read due.
inline constexpr int BALANCE_AUDIT_EVERY = 5;
// Wait before asking again for the own number: by number code, by SMS.
inline constexpr int NUMBER_USSD_RETRY_SECONDS = 3600;
inline constexpr int NUMBER_SMS_RETRY_SECONDS = 21600;
// Wait for the SMS carrying the own number.
inline constexpr int NUMBER_SMS_WAIT_SECONDS = 45;
// Least wait for a balance answered by SMS.
inline constexpr int BALANCE_SMS_WAIT_SECONDS = 20;
// Age beyond which (strictly) a top-up still waiting for its SMS becomes a top-up to verify.
inline constexpr int PENDING_SMS_MAX_SECONDS = 900;

// The result of one check. `value`: the balance (whole DA) or the own number with "ok".
struct CheckResult {
    using Value = std::variant<std::monostate, qint64, QString>;

    QString status;  // "ok", "not_configured", "pin_problem", "no_pin", "error", "busy", "unreadable"
    Value value;
    QString detail;  // the masked reply, the error text, the PIN problem or the card type

    CheckResult(QString status_, Value value_ = {}, QString detail_ = QString())
        : status(std::move(status_)), value(std::move(value_)), detail(std::move(detail_)) {}

    bool has_value() const { return !std::holds_alternative<std::monostate>(value); }
    std::optional<qint64> amount() const;
    std::optional<QString> number() const;
    bool operator==(const CheckResult&) const = default;
};

using DeviceList = QList<std::shared_ptr<modem::ModemDevice>>;

class SimMonitor {
public:
    SimMonitor(app::Settings& settings, storage::HistoryStore& history, storage::SimStore& sims,
               SimBook& book);

    app::Settings& settings;
    storage::HistoryStore& history;
    storage::SimStore& sims;
    SimBook& book;

    // Monotonic clock and pause of every wait (consultations, own-number SMS); tests install their own.
    ussd::WaitClock clock = ussd::WaitClock::system();

    // One claimed USSD consultation: none when the modem is blocked or its dialogue is claimed
    // (nothing sent). The modem's USSD session is released before and after; errors of the send
    // reach the caller after the claim is freed.
    std::optional<ussd::UssdReply> _consult(modem::ModemDevice& device, const QString& code, bool watch_sms,
                                            const std::function<bool(const QString&)>& accept = {},
                                            std::optional<double> wait = std::nullopt,
                                            const std::optional<QString>& display = std::nullopt);
    // Reads and books the SIM's balance. With `manual` false a recorded PIN problem stops the read.
    CheckResult read_balance(modem::ModemDevice& device, bool manual = false);
    // Learns and stores the SIM's own number and card type.
    CheckResult detect_number(modem::ModemDevice& device);
    // Sends `text` to `to` (retry off) and waits for an SMS holding a number; its text, or "".
    QString _number_by_sms(modem::ModemDevice& device, const QString& to, const QString& text);

    // Settles the modem's "pending_sms" top-ups from its inbox, read back to the oldest one's SMS bound
    // (page after page), or gives up on those older than PENDING_SMS_MAX_SECONDS. One message settles
    // at most one top-up. Returns how many changed.
    int recheck_pending_sms(modem::ModemDevice& device, const std::optional<QDateTime>& now = std::nullopt);

    bool _balance_due(const storage::SimRow& sim, const QDateTime& now);
    bool _number_due(modem::ModemDevice& device, const storage::SimRow& sim, const QDateTime& now);

    // One monitor pass over the modems; true when stored data changed. Errors end the pass. A modem
    // skipped because a dialogue holds it gets its pending-SMS follow-up at the next pass, busy or not
    // (the follow-up claims nothing), so a modem kept busy cannot keep its top-ups from settling.
    bool run_cycle(const DeviceList& devices, const std::optional<QDateTime>& now = std::nullopt);

    // True while one of these checks holds `device_id`'s dialogue (any thread): the modem is busy for a
    // moment, not taken by a dialogue.
    bool checking(const QString& device_id) const;

private:
    friend struct CheckClaim;
    mutable std::mutex checking_mutex_;
    QSet<QString> checking_;  // guarded by checking_mutex_

    // Modems skipped as busy when last visited; only run_cycle, one pass at a time, touches it.
    QSet<QString> followup_owed_;
};

}  // namespace parlune::monitor
