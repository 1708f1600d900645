#pragma once
// The one way to send a USSD text to a modem: ONE send, then a wait for the USSD reply or, when
// asked, for an SMS answer in the modem's inbox. Nothing here chains a second send.
// Logger "parlune.ussd.transport".
#include "modem/device_api.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

namespace parlune::ussd {

// The modem's clock, which dates SMS, and the computer's may differ by this much.
inline constexpr std::chrono::seconds SMS_CLOCK_SKEW{5};
// The form of the modem's SMS dates (Qt form of "%Y-%m-%d %H:%M:%S"); compared as text.
inline const QString SMS_DATE_FORMAT = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// A failed communication with a modem.
class UssdError : public std::runtime_error {
public:
    explicit UssdError(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromUtf8(what()); }
};

// A flag another thread sets to end a wait early.
class Event {
public:
    void set() { flag_.store(true); }
    void clear() { flag_.store(false); }
    bool is_set() const { return flag_.load(); }

private:
    std::atomic<bool> flag_{false};
};

// Monotonic seconds and a pause, injectable so that tests never sleep for real.
struct WaitClock {
    std::function<double()> monotonic;
    std::function<void(double)> sleep;
    static WaitClock system();
};

// The result of one send and wait.
struct UssdReply {
    QString content;
    QString source;  // "ussd", "sms" or "none"
    bool timed_out = false;
    double elapsed = 0.0;
    std::optional<QString> sms_date;
    std::optional<QString> sms_index;  // inbox `Index` of the SMS answer
    QString ussd_content;
    bool cancelled = false;
};

using InboxMessage = QVariantMap;

struct SendOptions {
    bool watch_sms = false;
    // With watch_sms: true when a USSD text already is the real answer (no SMS to await).
    std::function<bool(const QString&)> accept_ussd;
    const Event* cancel_event = nullptr;
    // The text as it may be shown (PIN masked): used in the log and in send errors.
    std::optional<QString> display;
    // Asked exactly once, under the modem's exchange lock right before the send: true means the send
    // goes out; false sends nothing and gives the cancelled result (a dialogue closed meanwhile).
    std::function<bool()> may_send;
    WaitClock clock = WaitClock::system();
};

// Probe, optional inbox snapshot, ONE send (never repeated), then turns of: cancel check, USSD read,
// SMS check (when watched), deadline, pause. Throws UssdError when the modem is unreachable before
// the send or when the send fails.
UssdReply send_and_wait(modem::ModemDevice& device, const QString& text, double wait_seconds,
                        double poll_interval, const SendOptions& options = {});

// Closes a USSD session left open on the modem. Failures are logged at DEBUG level and, only with
// raise_errors, thrown as UssdError. `may_release` is looked at under the exchange lock: false skips it.
void release_session(modem::ModemDevice& device, bool raise_errors = false,
                     const std::function<bool()>& may_release = {});

// Messages per inbox page, as the modem's own web page asks for them.
inline constexpr int SMS_PAGE_SIZE = 20;
// Pages read at most going back through the inbox (more than a modem's inbox holds).
inline constexpr int SMS_MAX_PAGES = 50;

// First inbox page (20 messages, newest first); empty when it cannot be read.
QList<InboxMessage> _sms_messages(modem::ModemClient& client);
// Inbox messages, newest first, page after page until a page holds a message dated before `since`
// (compared as text), comes back short, or brings nothing not listed yet (a modem that ignores the
// page index); at most SMS_MAX_PAGES pages. A message the inbox moved onto the next page meanwhile is
// kept once. A page that cannot be read ends the read; a failed exchange with the modem is thrown.
// Each page is its own exchange, so a dialogue's polls of the modem go on in between.
QList<InboxMessage> sms_messages_since(modem::ModemDevice& device, const QString& since);
// The `Index` texts of the first inbox page.
QSet<QString> _sms_ids(modem::ModemClient& client);
// The newest message dated at or after `after` (to the second, as text) and not in `known`.
std::optional<InboxMessage> _recent_sms(modem::ModemClient& client, const QDateTime& after,
                                        const std::optional<QSet<QString>>& known = std::nullopt);

// `t` in SMS_DATE_FORMAT, to the second.
QString sms_date_text(const QDateTime& t);

// Python-style literal of a text ('...'), as the send log line writes it.
QString _quoted(const QString& text);

}  // namespace parlune::ussd
