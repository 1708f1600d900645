#pragma once
// The part every in-memory test modem shares: a fixed identity, the one-dialogue claim and no-op
// identify/refresh. Each test area adds its own scripting (the client handed to `run`, failures, counters).
#include "modem/device_api.h"

#include <QString>
#include <atomic>
#include <optional>
#include <utility>

namespace parlune::testing {

class FakeDeviceBase : public modem::ModemDevice {
public:
    FakeDeviceBase(std::optional<QString> id, std::optional<QString> op, QString model,
                   QString source_ip = QStringLiteral("127.0.0.1"))
        : id_(std::move(id)),
          op_(std::move(op)),
          model_(std::move(model)),
          source_ip_(std::move(source_ip)) {}

    QString source_ip() const override { return source_ip_; }
    QString gateway_ip() const override { return QStringLiteral("127.0.0.1"); }
    bool simulated() const override { return true; }
    std::optional<QString> device_id() const override { return id_; }
    std::optional<QString> operator_name() const override { return op_; }
    std::optional<QString> model() const override { return model_; }

    // Taken on one thread and possibly freed on another, as on a real modem.
    bool try_begin_session() override {
        bool expected = false;
        return claim_.compare_exchange_strong(expected, true);
    }
    void end_session() override { claim_.store(false); }
    bool session_active() const override { return claim_.load(); }

    bool identify() override { return true; }
    bool refresh() override { return true; }
    modem::ModemInfo info() const override { return {}; }

private:
    const std::optional<QString> id_;
    const std::optional<QString> op_;
    const QString model_;
    const QString source_ip_;
    std::atomic<bool> claim_{false};
};

}  // namespace parlune::testing
