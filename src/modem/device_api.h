#pragma once
// What the rest of the program sees of a modem: the web-interface client handed to `run`,
// the failures it raises, the snapshot for the pages, and the device with its two locks.
// HilinkDevice (real modem) and SimulatedDevice (demonstration mode) implement it.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace parlune::modem {

// Any failure of an exchange with a modem (transport, HTTP status, unreadable reply).
// what() is the text that callers show, log and store.
class ModemError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    QString text() const { return QString::fromUtf8(what()); }
};

// An error reply of the modem: "<code>: <message>", for example "100002: No support".
class ResponseError : public ModemError {
public:
    ResponseError(int code, const QString& message)
        : ModemError((QString::number(code) + QStringLiteral(": ") + message).toStdString()),
          code_(code),
          message_(message) {}
    int code() const { return code_; }
    const QString& message() const { return message_; }

private:
    int code_;
    QString message_;
};

// Modem reply codes the program reacts to.
inline constexpr int kErrorSystemUnknown = 100001;
inline constexpr int kErrorSystemNoSupport = 100002;
inline constexpr int kErrorSystemNoRights = 100003;
inline constexpr int kErrorSystemBusy = 100004;
inline constexpr int kErrorFormatError = 100005;
inline constexpr int kErrorVoiceBusy = 120001;
inline constexpr int kErrorWrongToken = 125001;
inline constexpr int kErrorSystemCsrf = 125002;
inline constexpr int kErrorWrongSessionToken = 125003;

// Reply maps: a member is a text (QString), absent (null QVariant), a nested map (QVariantMap)
// or a list (QVariantList) for an element that occurs more than once.
using ReplyMap = QVariantMap;

// The operations of a modem's web interface that the program uses. Not safe for simultaneous use:
// every call happens inside the device's `run`, under its exchange lock.
class ModemClient {
public:
    virtual ~ModemClient() = default;
    virtual ReplyMap device_information() = 0;           // GET device/information
    virtual ReplyMap net_current_plmn() = 0;             // GET net/current-plmn
    virtual ReplyMap monitoring_status() = 0;            // GET monitoring/status
    virtual void ussd_send(const QString& content) = 0;  // POST ussd/send (never repeated)
    virtual ReplyMap ussd_get() = 0;                     // GET ussd/get
    // Ends the modem's USSD dialogue: POST ussd/release with an empty body on a real modem,
    // the simulated client's own release in demonstration mode.
    virtual void ussd_release() = 0;
    // POST sms/sms-list; `Messages` is always a map whose `Message` is always a list.
    virtual ReplyMap sms_get_sms_list(int page = 1, int read_count = 20) = 0;
    // POST sms/send-sms (never repeated).
    virtual void sms_send_sms(const QStringList& phone_numbers, const QString& message) = 0;
};

// Snapshot of one modem for the pages; holds no link back to the device.
struct ModemInfo {
    QString device_id;
    QString model;
    QString operator_name;  // "operator" in the pages' vocabulary
    QString source_ip;
    int signal_bars = -1;
    QString network_type;
    QString sim_status;
    QString state;  // "ready", "busy", "blocked" or "error"
    QString error;
    bool simulated = false;
    QString blocked;  // fleet refusal reason, empty when allowed

    bool operator==(const ModemInfo&) const = default;
};

// One modem. Identity and status fields are read from any thread (copies taken under a small lock);
// `run` is the only way to talk to the modem; the dialogue claim is taken on one thread and may be
// freed on another.
class ModemDevice {
public:
    virtual ~ModemDevice() = default;

    virtual QString source_ip() const = 0;
    virtual QString gateway_ip() const = 0;
    virtual bool simulated() const = 0;

    virtual std::optional<QString> device_id() const = 0;
    virtual std::optional<QString> operator_name() const = 0;
    virtual std::optional<QString> model() const = 0;
    virtual std::optional<QString> last_error() const = 0;
    virtual void set_last_error(const std::optional<QString>& text) = 0;
    virtual std::optional<QString> blocked_reason() const = 0;
    virtual void set_blocked_reason(const std::optional<QString>& reason) = 0;

    // The one-dialogue claim: an atomic flag, never waited for.
    virtual bool try_begin_session() = 0;
    virtual void end_session() = 0;
    virtual bool session_active() const = 0;

    virtual bool identify() = 0;
    virtual bool refresh() = 0;
    virtual ModemInfo info() const = 0;

    // Calls fn with the client under the exchange lock; at most one second attempt on a fresh client
    // when `retry` is true. Errors reach the caller unchanged (ModemError or whatever fn threw).
    template <class F>
    auto run(F&& fn, bool retry = true) -> std::invoke_result_t<F, ModemClient&> {
        using R = std::invoke_result_t<F, ModemClient&>;
        if constexpr (std::is_void_v<R>) {
            run_impl([&](ModemClient& c) { fn(c); }, retry);
        } else {
            std::optional<R> result;
            run_impl([&](ModemClient& c) { result.emplace(fn(c)); }, retry);
            return std::move(*result);
        }
    }

    // One poll of an awaited reply (ussd_get): never repeated. An error answer of the modem keeps the
    // client, so that the next poll goes over the same open connection; a transport failure or a
    // session/token error (125002, 125003, 100003) drops it as `run` does.
    template <class F>
    auto run_poll(F&& fn) -> std::invoke_result_t<F, ModemClient&> {
        using R = std::invoke_result_t<F, ModemClient&>;
        if constexpr (std::is_void_v<R>) {
            run_poll_impl([&](ModemClient& c) { fn(c); });
        } else {
            std::optional<R> result;
            run_poll_impl([&](ModemClient& c) { result.emplace(fn(c)); });
            return std::move(*result);
        }
    }

protected:
    virtual void run_impl(const std::function<void(ModemClient&)>& fn, bool retry) = 0;
    // Devices without a connection to keep simply run the poll without a second attempt.
    virtual void run_poll_impl(const std::function<void(ModemClient&)>& fn) { run_impl(fn, false); }
};

}  // namespace parlune::modem
