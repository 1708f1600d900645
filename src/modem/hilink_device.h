#pragma once
// One Hi-Link USB modem reached through the address of its own adapter.
#include "modem/device_api.h"

#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace parlune::modem {

class HilinkDevice : public ModemDevice {
public:
    HilinkDevice(QString source_ip, QString gateway_ip, double timeout = 10.0);
    ~HilinkDevice() override;
    HilinkDevice(const HilinkDevice&) = delete;
    HilinkDevice& operator=(const HilinkDevice&) = delete;

    QString source_ip() const override { return source_ip_; }
    QString gateway_ip() const override { return gateway_ip_; }
    double timeout() const { return timeout_; }
    bool simulated() const override { return false; }

    std::optional<QString> device_id() const override;
    std::optional<QString> operator_name() const override;
    std::optional<QString> model() const override;
    std::optional<QString> last_error() const override;
    void set_last_error(const std::optional<QString>& text) override;
    std::optional<QString> blocked_reason() const override;
    void set_blocked_reason(const std::optional<QString>& reason) override;
    int signal_bars() const;
    QString network_type() const;
    QString sim_status() const;

    bool try_begin_session() override;
    void end_session() override;
    bool session_active() const override;

    // Connects on a fresh client and reads identity, operator and status. Never throws.
    bool identify() override;
    // Re-reads operator and status; returns true at once while a dialogue is open or another
    // thread holds the exchange lock. Never waits, never throws.
    bool refresh() override;
    ModemInfo info() const override;

protected:
    // Builds a new client (session bound to source_ip, token set-up). Leaves the cached one alone.
    virtual std::unique_ptr<ModemClient> _connect();

    // The cached client, built with _connect() when there is none. Call with lock_ held.
    ModemClient& _ensure_connected();
    // Caches `client` in place of the current one (identify of a derived device).
    void cache_client(std::unique_ptr<ModemClient> client);

    // Reads signal, network type and SIM status; failures are only logged at debug level.
    void _read_status(ModemClient& client);

    // Field writers for derived devices; each takes the field lock briefly.
    void set_identity(const std::optional<QString>& device_id, const std::optional<QString>& model,
                      const std::optional<QString>& operator_name);
    void set_operator_name(const std::optional<QString>& operator_name);

    void run_impl(const std::function<void(ModemClient&)>& fn, bool retry) override;
    void run_poll_impl(const std::function<void(ModemClient&)>& fn) override;

    // Exchange lock: one request sequence at a time reaches the modem.
    std::recursive_mutex lock_;

private:
    const QString source_ip_;
    const QString gateway_ip_;
    const double timeout_;

    std::atomic<bool> session_claim_{false};
    std::unique_ptr<ModemClient> client_;  // guarded by lock_

    mutable std::mutex fields_mutex_;  // never held across I/O
    std::optional<QString> device_id_;
    std::optional<QString> operator_;
    std::optional<QString> model_;
    std::optional<QString> last_error_;
    std::optional<QString> blocked_reason_;
    int signal_bars_ = -1;
    QString network_type_;
    QString sim_status_;
};

}  // namespace parlune::modem
