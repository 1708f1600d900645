#pragma once
// The SIM book: each SIM's expected balance kept in step with the outcomes of the top-ups sent from
// it, balance reads compared with it, top-ups to verify settled, SIM alerts raised and closed.
// Called from worker threads, the monitor thread and the interface thread at once; everything it
// keeps lives in the history database.
#include "storage/sims.h"
#include "storage/sqlite.h"
#include "ussd/book_api.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <mutex>
#include <optional>

namespace parlune::storage {
class HistoryStore;
class SimStore;
}  // namespace parlune::storage

namespace parlune::monitor {

using BalanceCheck = ussd::BalanceCheck;

// Failed reads in a row from which the unreadable-balance alert is raised.
inline constexpr int UNREADABLE_AFTER = 2;

class SimBook : public ussd::SimBookApi {
public:
    SimBook(storage::HistoryStore& history, storage::SimStore& sims, qint64 low_threshold_da = 0,
            qint64 tolerance_da = 0);

    storage::HistoryStore& history;
    storage::SimStore& sims;
    // Written by the interface thread after the settings dialog, read by the balance side anywhere.
    std::atomic<qint64> low_threshold_da;
    std::atomic<qint64> tolerance_da;

    // Stores the outcome and moves the expected balance: a success takes the debit once, a failure
    // gives a counted debit back once. A top-up sent before the read that made the expected balance
    // (reflected) only has its flag set: that read holds whatever the top-up really took. A read taken
    // while a top-up is in flight never becomes the expected balance, so the top-ups to verify when a read
    // becomes it are exactly those sent before it.
    // The read, the writes and the flag change are one transaction, so two threads deciding the same
    // top-up never both count (or both give back) its debit.
    void resolve(qint64 session_id, const vantro::Outcome& outcome, const QString& resolved_by = QString(),
                 const std::optional<QString>& sms_after = std::nullopt) override;

    // The debit of a `sessions` row: its amount, plus the Mobilis Sama fee when it applies.
    qint64 _debit(const storage::Row& session);

    // resolve, only while the stored outcome is still `current` (read in the same transaction). False,
    // with nothing written, when the row is gone or was decided meanwhile: that decision stands.
    bool resolve_if(qint64 session_id, vantro::Status current, const vantro::Outcome& outcome,
                    const QString& resolved_by = QString(),
                    const std::optional<QString>& sms_after = std::nullopt);

    // Compares a good read with the expected balance; settles reviews or raises a gap alert. One
    // transaction, so that a decision made meanwhile on another thread cannot fake a gap.
    BalanceCheck check_balance(const QString& device_id, qint64 actual);
    // A good read: compared, stored as the new expected balance, alerts closed or raised. A read taken
    // while a top-up waits for its SMS or is in its dialogue is stored and shown but not compared, and
    // the expected balance stays: the read may already hold that top-up's debit, which its outcome
    // takes later. Comparison and storing are one transaction.
    BalanceCheck balance_read(const QString& device_id, qint64 actual, const QString& source,
                              const QString& detail = QString()) override;
    // Raises or closes the SIM's low-balance alert from its last good read against its threshold (its own,
    // else the general one): a threshold changed between reads takes effect at once. Nothing without a read.
    void recheck_low_balance(const QString& device_id);
    // A read that gave no balance; alerted from the second failure in a row.
    void balance_failed(const QString& device_id, const QString& detail);
    // The operator refused the PIN ("wrong") or reports the SIM locked ("locked").
    void pin_problem(const QString& device_id, const QString& problem, const QString& detail);

    std::optional<QString> sim_card_type(const QString& device_id) override;
    void sim_ensure(const QString& device_id, const QString& operator_name) override;

    // Inbox messages (modem, `Index`, `Date`) spent on a top-up, by a dialogue or by the pending-SMS
    // follow-up: such a message is no evidence for another top-up. Kept in memory for this run, until
    // forget_spent_sms finds that no top-up could still take it.
    void sms_used(const QString& device_id, const QString& index, const QString& date) override;
    bool sms_is_used(const QString& device_id, const QString& index, const QString& date);
    // Marks the message unless it already is; true when this call marked it.
    bool claim_sms(const QString& device_id, const QString& index, const QString& date);
    // Undoes a claim whose settlement could not be stored.
    void release_sms(const QString& device_id, const QString& index, const QString& date);
    // Forgets the spent messages dated before the SMS bound of every top-up of their modem that waits
    // for its SMS or is still in its dialogue (its start less the clock allowance), and before `now`
    // less that allowance, where any later top-up's bound lies: none of them can settle anything now.
    void forget_spent_sms(const QDateTime& now);

private:
    std::mutex used_mutex_;
    // Spent messages by modem: (`Index`, `Date`) key -> `Date`.
    QHash<QString, QHash<QString, QString>> used_sms_;

    // The body of check_balance, run inside its transaction. True when the read is to become the
    // expected balance; false when a top-up in flight kept it out of the comparison.
    bool compare_locked(const QString& device_id, qint64 actual, BalanceCheck& result);
    // Marks the modem's top-ups to verify as taken in by the read that becomes the expected balance.
    void take_in_reviews(const QString& device_id);
    void flag_low_balance(const QString& device_id, qint64 balance,
                          const std::optional<storage::SimRow>& sim);
};

}  // namespace parlune::monitor
