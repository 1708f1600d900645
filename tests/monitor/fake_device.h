#pragma once
// An in-memory modem for the monitor's tests: scripted USSD answers, an inbox, counters of what
// reached it, and switches for failures.
#include "fake_device_base.h"
#include "modem/device_api.h"

#include <QList>
#include <QPair>
#include <QStringList>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <mutex>

namespace parlune::testing {

class ScriptClient : public modem::ModemClient {
public:
    // USSD code -> reply text; a code not listed gets no reply at all.
    QList<QPair<QString, QString>> answers;
    QList<QVariantMap> inbox;  // newest first, as the modem lists it
    bool send_fails = false;

    QStringList sent;  // every ussd_send
    QList<QPair<QStringList, QString>> sms_sent;
    int releases = 0;
    int inbox_reads = 0;
    // Called after an SMS is sent (a test delivers the answer with it).
    std::function<void(ScriptClient&)> on_sms;
    // Called as the inbox is read (a test acts "meanwhile").
    std::function<void()> on_inbox_read;

    modem::ReplyMap device_information() override { return {}; }
    modem::ReplyMap net_current_plmn() override { return {}; }
    modem::ReplyMap monitoring_status() override { return {{"ConnectionStatus", "901"}}; }
    void ussd_send(const QString& content) override {
        if (send_fails)
            throw modem::ModemError("send refused for " + content.toStdString());
        sent << content;
        pending_.clear();
        for (const auto& [code, reply] : answers)
            if (code == content)
                pending_ = reply;
    }
    modem::ReplyMap ussd_get() override {
        if (pending_.isEmpty())
            throw modem::ResponseError(111019, "no reply");
        return {{"content", pending_}};
    }
    void ussd_release() override { ++releases; }
    modem::ReplyMap sms_get_sms_list(int, int) override {
        ++inbox_reads;
        if (on_inbox_read)
            on_inbox_read();
        QVariantList list;
        for (const auto& m : inbox)
            list << m;
        return {{"Count", QString::number(inbox.size())}, {"Messages", QVariantMap{{"Message", list}}}};
    }
    void sms_send_sms(const QStringList& phones, const QString& message) override {
        sms_sent.append({phones, message});
        if (on_sms)
            on_sms(*this);
    }

    void add_sms(const QString& index, const QString& date, const QString& content) {
        inbox.prepend(QVariantMap{{"Index", index}, {"Date", date}, {"Content", content}});
    }

private:
    QString pending_;
};

class FakeDevice : public FakeDeviceBase {
public:
    FakeDevice(std::optional<QString> id, std::optional<QString> op)
        : FakeDeviceBase(std::move(id), std::move(op), QStringLiteral("fake"), QStringLiteral("127.0.0.9")) {}

    ScriptClient client;
    std::optional<QString> error;
    std::optional<QString> blocked;
    bool run_fails = false;        // every run fails before reaching the modem
    bool operator_throws = false;  // reading the operator fails (a broken step)
    std::atomic<int> runs{0};

    std::optional<QString> operator_name() const override {
        if (operator_throws)
            throw std::runtime_error("operator unreadable");
        return FakeDeviceBase::operator_name();
    }
    std::optional<QString> last_error() const override { return error; }
    void set_last_error(const std::optional<QString>& t) override { error = t; }
    std::optional<QString> blocked_reason() const override { return blocked; }
    void set_blocked_reason(const std::optional<QString>& r) override { blocked = r; }

protected:
    void run_impl(const std::function<void(modem::ModemClient&)>& fn, bool retry) override {
        std::lock_guard lock(mutex_);
        ++runs;
        if (run_fails)
            throw modem::ModemError("connection refused");
        try {
            fn(client);
        } catch (const modem::ModemError&) {
            if (!retry)
                throw;
            fn(client);
        }
    }

private:
    std::recursive_mutex mutex_;
};

}  // namespace parlune::testing
