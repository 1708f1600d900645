/*
 * Stands in for a modem and a clock, so that a dialogue can be run without hardware or real
 * pauses. A test fills the queues and flags of ScriptModem; run_impl then hands the caller a
 * ScriptClient, which counts each request and answers or throws as scripted. One lock covers
 * script and counters, while the read gate and the blocked reason have locks of their own. Hooks
 * are copied under the script lock and called after it is freed, so they may use the counters or
 * cancel the dialogue. FakeTime adds a pause to its time instead of sleeping.
 */
#pragma once
// A modem for the dialogue tests: scripted replies, counters of every request, a USSD read that can
// block until the test lets it go, and the same two locks as a real modem.
#include "fake_device_base.h"
#include "modem/device_api.h"
#include "ussd/transport.h"

#include <QStringList>
#include <QVariantMap>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace parlune::test {

using modem::ModemClient;
using modem::ReplyMap;

// Declared ahead because the client keeps a reference to it; the client's bodies use its members,
// so they come after the full class.
class ScriptModem;

class ScriptClient : public ModemClient {
public:
    explicit ScriptClient(ScriptModem& m) : m_(m) {}
    ReplyMap device_information() override { return {}; }
    ReplyMap net_current_plmn() override { return {}; }
    ReplyMap monitoring_status() override;
    void ussd_send(const QString& content) override;
    ReplyMap ussd_get() override;
    void ussd_release() override;
    ReplyMap sms_get_sms_list(int page, int read_count) override;
    void sms_send_sms(const QStringList&, const QString&) override {}

private:
    ScriptModem& m_;
};

class ScriptModem : public testing::FakeDeviceBase {
public:
    // What one USSD read gives: no reply yet (the modem answers with an error), or a content.
    struct Read {
        bool error = true;
        QString content;
    };
    // Takes one place in the queue, so a late reply can be scripted: {nothing(), nothing(),
    // text(t)} fails two reads and gives t on the third.
    static Read nothing() { return {}; }
    static Read text(const QString& t) { return {false, t}; }

    explicit ScriptModem(QString op = QStringLiteral("Djezzy"), QString id = QStringLiteral("SN-1"))
        : FakeDeviceBase(std::move(id), std::move(op), QStringLiteral("script")) {}

    // ---- Script (set before the run, or from the on_send hook) ----
    std::mutex mutex;                                  // guards the script and the counters
    std::deque<Read> reads;                            // consumed one per USSD read; empty: no reply
    QList<QVariantMap> inbox;                          // newest first
    std::deque<QList<QVariantMap>> inbox_after_reads;  // inbox replaced after each read, when present
    bool probe_fails = false;
    bool send_fails = false;
    QString send_error_text = QStringLiteral("125002: session");
    bool inbox_fails = false;
    bool release_fails = false;
    std::function<void(const QString&)> on_send;  // called after a send, without the script lock
    std::function<void()> on_probe;               // called after each probe
    std::function<void()> on_release;             // called after each release

    // ---- Counters ----
    QStringList sent;
    int probes = 0;
    int gets = 0;
    int inbox_reads = 0;
    int releases = 0;

    int count_sent() {
        std::lock_guard l(mutex);
        return int(sent.size());
    }
    int count_gets() {
        std::lock_guard l(mutex);
        return gets;
    }
    int count_inbox() {
        std::lock_guard l(mutex);
        return inbox_reads;
    }
    int count_releases() {
        std::lock_guard l(mutex);
        return releases;
    }
    int count_probes() {
        std::lock_guard l(mutex);
        return probes;
    }

    // ---- Blocking USSD read ----
    void block_reads() {
        std::lock_guard l(block_mutex_);
        blocked_ = true;
    }
    void unblock_reads() {
        {
            std::lock_guard l(block_mutex_);
            blocked_ = false;
        }
        block_cv_.notify_all();
    }
    // Waits until a read is held by block_reads (at most 5 s).
    bool wait_read_blocked() {
        std::unique_lock l(block_mutex_);
        return block_cv_.wait_for(l, std::chrono::seconds(5), [&] { return waiting_ > 0; });
    }
    // Each read passes here, blocked or not. waiting_ goes up before the wait, so
    // wait_read_blocked sees the read already held. notify_all is needed since the test and the
    // reads wait on the same condition variable.
    void block_point() {
        std::unique_lock l(block_mutex_);
        ++waiting_;
        block_cv_.notify_all();
        block_cv_.wait(l, [&] { return !blocked_; });
        --waiting_;
    }

    // ---- ModemDevice ----
    std::optional<QString> last_error() const override { return std::nullopt; }
    void set_last_error(const std::optional<QString>&) override {}
    std::optional<QString> blocked_reason() const override {
        std::lock_guard l(field_mutex_);
        return blocked_reason_;
    }
    void set_blocked_reason(const std::optional<QString>& r) override {
        std::lock_guard l(field_mutex_);
        blocked_reason_ = r;
    }

protected:
    // The exchange lock is held for the whole of fn, so a blocked read keeps other threads out of
    // the modem. It is recursive because a hook may cancel the dialogue and come back here on the
    // same thread to release. With retry, a throw runs fn again from its start on a new client,
    // and requests made before the throw are counted twice.
    void run_impl(const std::function<void(ModemClient&)>& fn, bool retry) override {
        std::lock_guard exchange(exchange_);
        ScriptClient client(*this);
        try {
            fn(client);
        } catch (const std::exception&) {
            if (!retry)
                throw;
            ScriptClient fresh(*this);
            fn(fresh);
        }
    }

private:
    friend class ScriptClient;
    mutable std::mutex field_mutex_;
    std::optional<QString> blocked_reason_;
    std::recursive_mutex exchange_;

    std::mutex block_mutex_;
    std::condition_variable block_cv_;
    bool blocked_ = false;
    int waiting_ = 0;
};

// A failing probe is counted but throws before the hook is fetched, so on_probe runs for
// successful probes only.
inline ReplyMap ScriptClient::monitoring_status() {
    std::function<void()> hook;
    {
        std::lock_guard l(m_.mutex);
        ++m_.probes;
        if (m_.probe_fails)
            throw modem::ModemError("connexion refusée");
        hook = m_.on_probe;
    }
    if (hook)
        hook();
    return {{QStringLiteral("ConnectionStatus"), QStringLiteral("901")}};
}

// The text is recorded before the scripted failure, so count_sent includes failed attempts. The
// error repeats the content, which lets a test check that a PIN in it does not reach the caller's
// message.
inline void ScriptClient::ussd_send(const QString& content) {
    std::function<void(const QString&)> hook;
    {
        std::lock_guard l(m_.mutex);
        m_.sent << content;
        if (m_.send_fails)
            throw modem::ModemError((m_.send_error_text + QStringLiteral(" for ") + content).toStdString());
        hook = m_.on_send;
    }
    if (hook)
        hook(content);
}

inline ReplyMap ScriptClient::ussd_get() {
    // Waits before taking the script lock; otherwise a held read would also block the counters and
    // the hooks of other requests.
    m_.block_point();
    std::lock_guard l(m_.mutex);
    ++m_.gets;
    // The inbox changes even when this read gives no reply. With {{}, {}, {sms}} it is empty after
    // reads one and two and holds the message from the third on.
    if (!m_.inbox_after_reads.empty()) {
        m_.inbox = m_.inbox_after_reads.front();
        m_.inbox_after_reads.pop_front();
    }
    if (m_.reads.empty())
        throw modem::ResponseError(111019, QStringLiteral("no reply"));
    const auto r = m_.reads.front();
    m_.reads.pop_front();
    if (r.error)
        throw modem::ResponseError(111019, QStringLiteral("no reply"));
    return {{QStringLiteral("content"), r.content}};
}

inline void ScriptClient::ussd_release() {
    std::function<void()> hook;
    {
        std::lock_guard l(m_.mutex);
        ++m_.releases;
        if (m_.release_fails)
            throw modem::ResponseError(100002, QStringLiteral("No support"));
        hook = m_.on_release;
    }
    if (hook)
        hook();
}

// Page and size are ignored: the whole inbox comes back at once, in the order the test gave it.
inline ReplyMap ScriptClient::sms_get_sms_list(int, int) {
    std::lock_guard l(m_.mutex);
    ++m_.inbox_reads;
    if (m_.inbox_fails)
        throw modem::ResponseError(100004, QStringLiteral("busy"));
    QVariantList list;
    for (const auto& m : m_.inbox)
        list << m;
    return {{QStringLiteral("Count"), QString::number(list.size())},
            {QStringLiteral("Messages"), QVariantMap{{QStringLiteral("Message"), list}}}};
}

inline QVariantMap sms(const QString& index, const QString& date, const QString& content) {
    return {{QStringLiteral("Index"), index},
            {QStringLiteral("Date"), date},
            {QStringLiteral("Content"), content}};
}

// A clock whose pauses only move the time on.
struct FakeTime {
    std::mutex m;
    double now = 1000.0;
    int sleeps = 0;
    double slept = 0.0;
    std::function<void()> on_sleep;
};

// Both functions share ownership of the time, so it lives as long as the clock does. From 1000.0,
// four pauses of 0.25 give 1001.0 and sleeps = 4. The hook runs after the lock is freed, so it may
// read the clock itself.
inline ussd::WaitClock fake_clock(const std::shared_ptr<FakeTime>& t) {
    return ussd::WaitClock{[t] {
                               std::lock_guard l(t->m);
                               return t->now;
                           },
                           [t](double s) {
                               std::function<void()> hook;
                               {
                                   std::lock_guard l(t->m);
                                   t->now += s;
                                   ++t->sleeps;
                                   t->slept += s;
                                   hook = t->on_sleep;
                               }
                               if (hook)
                                   hook();
                           }};
}

}  // namespace parlune::test
