#pragma once
// What a USSD dialogue hands to the SIM book: the outcome of a recorded top-up and the balance
// it read. The SIM book of the monitor module implements this; the dialogue only knows this face.
// Implementations are called from worker threads and the interface thread at the same time.
#include <QList>
#include <QPair>
#include <QString>
#include <QtGlobal>
#include <optional>

#include "vantro/outcome.h"

namespace parlune::ussd {

// Result of comparing one good balance read with the SIM's expected balance.
struct BalanceCheck {
    QList<QPair<qint64, vantro::Status>> resolved;  // (session id, success or failed), ascending id
    QString alert;                                  // "", "balance_deficit" or "balance_surplus"
    qint64 gap = 0;                                 // read minus expected, 0 when not compared
};

class SimBookApi {
public:
    virtual ~SimBookApi() = default;

    // Stores the outcome of the `sessions` row `session_id` and keeps its SIM's expected balance
    // in step with it. `sms_after` absent keeps a bound stored earlier.
    virtual void resolve(qint64 session_id, const vantro::Outcome& outcome,
                         const QString& resolved_by = QString(),
                         const std::optional<QString>& sms_after = std::nullopt) = 0;

    // A good balance read of the modem's SIM (`source` "ussd" or "sms", `detail` already masked).
    virtual BalanceCheck balance_read(const QString& device_id, qint64 actual, const QString& source,
                                      const QString& detail = QString()) = 0;

    // The SIM store behind the book, as far as a dialogue needs it:
    // the card type of the SIM's record (none when there is no record; may be the empty text) ...
    virtual std::optional<QString> sim_card_type(const QString& device_id) = 0;
    // ... and creating the record when missing (operator replaced only when not empty).
    virtual void sim_ensure(const QString& device_id, const QString& operator_name) = 0;

    // An inbox message (modem, `Index`, `Date`) that decided a top-up: it must not settle another
    // one later. Called before the decision is stored.
    virtual void sms_used(const QString& /*device_id*/, const QString& /*index*/, const QString& /*date*/) {}
};

}  // namespace parlune::ussd
