/*
 * Keeps one connected client for a modem and the last values read from it, and serialises the
 * requests that reach the modem. Identification, refresh and the two run methods hold the
 * recursive exchange lock while they use the client; a failed exchange usually drops it, and the
 * next call that needs a client builds a new one. Results are copied into fields under a second,
 * short-held mutex, so getters and the info snapshot do not wait for a slow modem. Where both
 * locks are needed, the exchange lock is taken first. The session claim is a separate atomic flag
 * that makes refresh step aside.
 */
#include "modem/hilink_device.h"

#include "base/log.h"
#include "modem/hilink_client.h"

namespace parlune::modem {

namespace {

const base::Logger& logger() {
    static const base::Logger log(QStringLiteral("parlune.modem.device"));
    return log;
}

// First of the members that holds a non-empty text.
std::optional<QString> first_text(const ReplyMap& map, std::initializer_list<const char*> keys) {
    // Key order is priority, and a missing key reads as empty text. With SerialNumber "" and Imei
    // "123", the result is "123".
    for (const char* key : keys) {
        const QString value = map.value(QString::fromLatin1(key)).toString();
        if (!value.isEmpty())
            return value;
    }
    return std::nullopt;
}

QString error_text(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

// Errors after which the modem's session or tokens can no longer be trusted.
bool spoils_session(const ResponseError& e) {
    return e.code() == kErrorSystemCsrf || e.code() == kErrorWrongSessionToken ||
           e.code() == kErrorSystemNoRights;
}

}  // namespace

HilinkDevice::HilinkDevice(QString source_ip, QString gateway_ip, double timeout)
    : source_ip_(std::move(source_ip)), gateway_ip_(std::move(gateway_ip)), timeout_(timeout) {}

HilinkDevice::~HilinkDevice() = default;

std::optional<QString> HilinkDevice::device_id() const {
    std::lock_guard g(fields_mutex_);
    return device_id_;
}

std::optional<QString> HilinkDevice::operator_name() const {
    std::lock_guard g(fields_mutex_);
    return operator_;
}

std::optional<QString> HilinkDevice::model() const {
    std::lock_guard g(fields_mutex_);
    return model_;
}

std::optional<QString> HilinkDevice::last_error() const {
    std::lock_guard g(fields_mutex_);
    return last_error_;
}

void HilinkDevice::set_last_error(const std::optional<QString>& text) {
    std::lock_guard g(fields_mutex_);
    last_error_ = text;
}

std::optional<QString> HilinkDevice::blocked_reason() const {
    std::lock_guard g(fields_mutex_);
    return blocked_reason_;
}

void HilinkDevice::set_blocked_reason(const std::optional<QString>& reason) {
    std::lock_guard g(fields_mutex_);
    blocked_reason_ = reason;
}

int HilinkDevice::signal_bars() const {
    std::lock_guard g(fields_mutex_);
    return signal_bars_;
}

QString HilinkDevice::network_type() const {
    std::lock_guard g(fields_mutex_);
    return network_type_;
}

QString HilinkDevice::sim_status() const {
    std::lock_guard g(fields_mutex_);
    return sim_status_;
}

void HilinkDevice::set_identity(const std::optional<QString>& device_id, const std::optional<QString>& model,
                                const std::optional<QString>& operator_name) {
    // One lock for all three writes, so info() cannot pair the new id with the old model or
    // operator.
    std::lock_guard g(fields_mutex_);
    device_id_ = device_id;
    model_ = model;
    operator_ = operator_name;
}

void HilinkDevice::set_operator_name(const std::optional<QString>& operator_name) {
    std::lock_guard g(fields_mutex_);
    operator_ = operator_name;
}

bool HilinkDevice::try_begin_session() {
    bool expected = false;
    // Compare and set is one atomic step, so of two threads claiming at once exactly one gets
    // true.
    return session_claim_.compare_exchange_strong(expected, true);
}

void HilinkDevice::end_session() {
    // Clears the claim without checking who holds it, so only the caller whose try_begin_session()
    // returned true should call this.
    session_claim_.store(false);
}

bool HilinkDevice::session_active() const {
    return session_claim_.load();
}

std::unique_ptr<ModemClient> HilinkDevice::_connect() {
    return std::make_unique<Client>(source_ip_, gateway_ip_, timeout_);
}

ModemClient& HilinkDevice::_ensure_connected() {
    // Callers in this class already hold lock_; taking it again works because the mutex is
    // recursive. The returned reference is valid only until client_ is reset or replaced, so keep
    // the lock while using it.
    std::lock_guard g(lock_);
    if (!client_)
        client_ = _connect();
    return *client_;
}

void HilinkDevice::cache_client(std::unique_ptr<ModemClient> client) {
    std::lock_guard g(lock_);
    client_ = std::move(client);
}

void HilinkDevice::_read_status(ModemClient& client) {
    try {
        const ReplyMap status = client.monitoring_status();
        // -1 stays when the reply has no SignalIcon. A present value must parse as an integer: " 3
        // " gives 3, while an empty text throws and leaves all three status fields as they were.
        int bars = -1;
        const QVariant icon = status.value(QStringLiteral("SignalIcon"));
        if (status.contains(QStringLiteral("SignalIcon"))) {
            bool ok = false;
            bars = icon.toString().trimmed().toInt(&ok);
            if (!ok)
                throw ModemError(("invalid SignalIcon: '" + icon.toString() + "'").toStdString());
        }
        const QString network = status.value(QStringLiteral("CurrentNetworkType")).toString();
        const QString sim = status.value(QStringLiteral("SimStatus")).toString();
        // Taken only after the request and the parsing, so readers of the fields are not held up
        // by the modem.
        std::lock_guard g(fields_mutex_);
        signal_bars_ = bars;
        network_type_ = network;
        sim_status_ = sim;
    } catch (const std::exception& e) {
        logger().log(base::LogLevel::Debug, QStringLiteral("Lecture du statut modem impossible"),
                     base::exception_text(e));
    }
}

bool HilinkDevice::identify() {
    std::lock_guard g(lock_);
    try {
        std::unique_ptr<ModemClient> fresh = _connect();
        const ReplyMap info = fresh->device_information();
        const ReplyMap plmn = fresh->net_current_plmn();
        // Taken before the move, which empties `fresh`; the client object itself stays where it
        // is, so the reference remains valid.
        ModemClient& client = *fresh;
        client_ = std::move(fresh);
        std::optional<QString> id = first_text(info, {"SerialNumber", "Imei"});
        // The adapter address stands in, so a successful identification always leaves an id set.
        if (!id)
            id = source_ip_;
        std::optional<QString> model;
        if (info.contains(QStringLiteral("DeviceName")) && !info.value(QStringLiteral("DeviceName")).isNull())
            model = info.value(QStringLiteral("DeviceName")).toString();
        set_identity(id, model, first_text(plmn, {"FullName", "ShortName"}));
        set_last_error(std::nullopt);
        _read_status(client);
        return true;
    } catch (const std::exception& e) {
        set_last_error(error_text(e));
        // Also drops a client cached before this call, even if the failure came from building the
        // new one.
        client_.reset();
        return false;
    }
}

bool HilinkDevice::refresh() {
    if (session_active())
        return true;
    // Tries the lock instead of waiting, so a long exchange cannot stall the caller. True
    // therefore means "no failure seen", not that the modem has just answered.
    std::unique_lock g(lock_, std::try_to_lock);
    if (!g.owns_lock())
        return true;
    try {
        ModemClient& client = _ensure_connected();
        const ReplyMap plmn = client.net_current_plmn();
        // Without a name in the reply the previous operator is kept, whereas identify() overwrites
        // it with nothing.
        if (const auto name = first_text(plmn, {"FullName", "ShortName"}))
            set_operator_name(name);
        _read_status(client);
        set_last_error(std::nullopt);
        return true;
    } catch (const std::exception& e) {
        set_last_error(error_text(e));
        client_.reset();
        return false;
    }
}

// With `retry`, `fn` may run twice, the second time on a new client, so it must tolerate a repeat
// after partly completing. Exceptions from the second run reach the caller, as do those from
// connecting, which happens outside the try block.
void HilinkDevice::run_impl(const std::function<void(ModemClient&)>& fn, bool retry) {
    std::lock_guard g(lock_);
    ModemClient* client = &_ensure_connected();
    try {
        fn(*client);
        return;
    } catch (...) {
        client_.reset();
        if (!retry)
            throw;
    }
    client = &_ensure_connected();
    fn(*client);
}

// Runs `fn` once and passes every exception on. Unlike run_impl(), it keeps the client after a
// ResponseError unless the code is one that spoils_session() lists; any other exception drops it.
void HilinkDevice::run_poll_impl(const std::function<void(ModemClient&)>& fn) {
    std::lock_guard g(lock_);
    ModemClient& client = _ensure_connected();
    try {
        fn(client);
    } catch (const ResponseError& e) {
        // "No reply yet" answers keep the open connection for the next poll.
        if (spoils_session(e))
            client_.reset();
        throw;
    } catch (...) {
        client_.reset();
        throw;
    }
}

ModemInfo HilinkDevice::info() const {
    const bool busy = session_active();
    std::lock_guard g(fields_mutex_);
    ModemInfo out;
    out.device_id = device_id_.value_or(QString());
    if (out.device_id.isEmpty())
        out.device_id = source_ip_;
    out.model = model_.value_or(QString());
    if (out.model.isEmpty())
        out.model = QStringLiteral("Hi-Link");
    out.operator_name = operator_.value_or(QString());
    out.source_ip = source_ip_;
    out.signal_bars = signal_bars_;
    out.network_type = network_type_;
    out.sim_status = sim_status_;
    // The order sets precedence: a modem with both an error and a blocked reason reports "error",
    // though `blocked` below still carries the reason. An empty text counts as unset.
    if (!last_error_.value_or(QString()).isEmpty())
        out.state = QStringLiteral("error");
    else if (!blocked_reason_.value_or(QString()).isEmpty())
        out.state = QStringLiteral("blocked");
    else if (busy)
        out.state = QStringLiteral("busy");
    else
        out.state = QStringLiteral("ready");
    out.error = last_error_.value_or(QString());
    out.simulated = simulated();
    out.blocked = blocked_reason_.value_or(QString());
    return out;
}

}  // namespace parlune::modem
