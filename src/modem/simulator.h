#pragma once
// Simulated modems of the demonstration mode: a Hi-Link device whose client lives in memory and answers
// USSD codes, menus and SMS like the operators do. Nothing leaves the process.
#include "modem/device_api.h"
#include "modem/hilink_device.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace parlune::modem {

// ---- Timing of the simulation -------------------------------------------------------------------

// The clock and the one timer queue of the simulation: reply latency is measured on now(), delayed SMS
// deliveries run through call_at. Tests install a scheduler whose clock they move by hand.
class SimScheduler {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;

    virtual ~SimScheduler() = default;
    virtual TimePoint now() const = 0;
    // Runs `task` once the clock has reached `when`; never before.
    virtual void call_at(TimePoint when, std::function<void()> task) = 0;

    void call_after(double seconds, std::function<void()> task);
};

// Monotonic clock and one worker thread, started on the first delayed task. shutdown() (also run by the
// destructor) drops the waiting tasks and joins the thread; later tasks are dropped.
class ThreadSimScheduler : public SimScheduler {
public:
    ThreadSimScheduler() = default;
    ~ThreadSimScheduler() override;
    ThreadSimScheduler(const ThreadSimScheduler&) = delete;
    ThreadSimScheduler& operator=(const ThreadSimScheduler&) = delete;

    TimePoint now() const override { return Clock::now(); }
    void call_at(TimePoint when, std::function<void()> task) override;
    void shutdown();

private:
    void loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::multimap<TimePoint, std::function<void()>> tasks_;  // equal times keep their order
    bool stopping_ = false;
    std::thread thread_;
};

// The scheduler shared by the simulated modems that were given none; stopped and joined at process exit.
std::shared_ptr<SimScheduler> default_sim_scheduler();

// ---- Script of the simulated USSD service ------------------------------------------------------

inline constexpr const char* kVantroDone = "vantro_done";
inline constexpr const char* kVantroConfirm = "vantro_confirm";

struct ScriptState {
    QString screen;
    // Answer -> next state; none ends the dialogue; "vantro_done" executes the recorded top-up;
    // the answer "*" stands for any answer not listed.
    QList<QPair<QString, std::optional<QString>>> transitions;
    // The price of the offer this state confirms: an answer that leads from it to a terminal state (one
    // without transitions) takes it from the credit. 0: nothing is bought here.
    qint64 price_da = 0;
};

// State name -> state, in the order written.
using UssdScript = QList<QPair<QString, ScriptState>>;

const UssdScript& default_script();

inline constexpr qint64 kFailAmount = 999;     // the operator refuses the top-up
inline constexpr qint64 kUnclearAmount = 777;  // the top-up goes through, the reply is unclear
inline constexpr qint64 kInitialBalanceDa = 3420;

// Pattern texts (full match, digits of any script).
extern const char* const kTransferCode;
extern const char* const kOfferMenuCode;
extern const char* const kBalanceCode;
extern const char* const kNumberCode;

// "djezzy", "mobilis", "ooredoo" (the first found in that order in the lower-cased name) or empty.
QString _kind(const QString& operator_name);
// The own number of a simulated SIM by operator kind; empty for an unknown kind.
QString demo_number(const QString& kind);

class FakeUssd;

// ---- SMS box ------------------------------------------------------------------------------------

// The inbox of one simulated modem: newest first, numbered from 40001. Deliveries may come from the
// scheduler's thread, so the box guards its lists with a lock of its own.
class FakeSms : public std::enable_shared_from_this<FakeSms> {
public:
    FakeSms(const FakeUssd* owner, std::shared_ptr<SimScheduler> scheduler);

    // Delivers now when `delay` is 0 (the message is listed before this returns), else `delay` seconds later.
    void receive(const QString& content, double delay = 0.0);
    // {"Count": n, "Messages": {"Message": [records]}}, the newest `read_count` records; `page` moves
    // nothing.
    ReplyMap get_sms_list(int page = 1, int read_count = 20) const;
    // Logs the send; "num" to "333" is answered by an SMS with the SIM's own number after the latency.
    QString send_sms(const QStringList& phone_numbers, const QString& message);

    QList<ReplyMap> inbox() const;
    QList<QPair<QStringList, QString>> sent() const;

private:
    void deliver(const QString& content);

    const FakeUssd* owner_;  // not owned; read only inside send_sms
    // Not owned: a waiting delivery holds the box, and a box holding its scheduler would let the last
    // delivery destroy that scheduler on its own worker thread.
    std::weak_ptr<SimScheduler> scheduler_;
    mutable std::mutex mutex_;
    QList<ReplyMap> inbox_;
    QList<QPair<QStringList, QString>> sent_;
    int index_ = 40000;
};

// ---- USSD service -------------------------------------------------------------------------------

// Called only through the simulated device's run, under its exchange lock: no lock of its own.
class FakeUssd {
public:
    FakeUssd(UssdScript script, double latency, const QString& operator_name, const QString& phone,
             std::shared_ptr<SimScheduler> scheduler, qint64 balance_da = kInitialBalanceDa);
    FakeUssd(const FakeUssd&) = delete;  // its SMS box points back at it
    FakeUssd& operator=(const FakeUssd&) = delete;

    void send(const QString& text);
    // {"content": reply} once the reply is readable, then forgotten; otherwise ModemError "no ussd data".
    ReplyMap get();
    void release();

    double latency() const { return latency_; }
    const QString& operator_kind() const { return kind_; }
    const QString& phone() const { return phone_; }
    qint64 balance_da() const { return balance_da_; }
    std::optional<QString> state() const { return state_; }
    const QStringList& sent() const { return sent_; }
    const UssdScript& script() const { return script_; }
    const std::shared_ptr<FakeSms>& sms() const { return sms_; }

private:
    // A code the simulated network knows (transfer, offers, balance, own number, any other short code): true
    // when `text` was one and got its reply.
    bool answer_code(const QString& text);
    // Asks to confirm a transfer of `amount` to `number`.
    void confirm_transfer(const QString& number, const QString& amount_text, qint64 amount);
    // A choice in the screen shown: its transition, "*" for any, else the screen again.
    void answer_choice(const QString& text);
    void _show(const std::optional<QString>& state, const QString& reply = QString());
    QString _balance_reply(const QString& code);
    QString _number_reply() const;
    QString _transfer_done();
    // What the SIM pays for something priced `amount`: a Mobilis Sama card adds its fee.
    qint64 _cost(qint64 amount) const;
    const ScriptState* find_state(const QString& name) const;

    UssdScript script_;
    double latency_;
    QString kind_;
    QString phone_;
    qint64 balance_da_ = kInitialBalanceDa;
    std::shared_ptr<SimScheduler> scheduler_;
    std::shared_ptr<FakeSms> sms_;
    std::optional<QString> state_;
    SimScheduler::TimePoint ready_at_{};
    std::optional<QString> pending_;
    std::optional<QPair<QString, qint64>> transfer_;
    QStringList sent_;
};

// ---- Client -------------------------------------------------------------------------------------

class FakeClient : public ModemClient {
public:
    FakeClient(const QString& serial, const QString& operator_name, const UssdScript& script, double latency,
               const QString& phone = QString(), std::shared_ptr<SimScheduler> scheduler = nullptr,
               qint64 balance_da = kInitialBalanceDa);

    ReplyMap device_information() override;
    ReplyMap net_current_plmn() override;
    ReplyMap monitoring_status() override;
    void ussd_send(const QString& content) override;
    ReplyMap ussd_get() override;
    void ussd_release() override;
    ReplyMap sms_get_sms_list(int page = 1, int read_count = 20) override;
    void sms_send_sms(const QStringList& phone_numbers, const QString& message) override;

    FakeUssd& ussd() { return ussd_; }
    const FakeUssd& ussd() const { return ussd_; }
    FakeSms& sms() { return *ussd_.sms(); }
    const FakeSms& sms() const { return *ussd_.sms(); }
    const QString& phone() const { return ussd_.phone(); }

private:
    QString serial_;
    QString operator_name_;
    FakeUssd ussd_;
};

// ---- Device -------------------------------------------------------------------------------------

struct SimulatedDeviceOptions {
    QString serial = QStringLiteral("SIM0000001");
    QString operator_name = QStringLiteral("Demo Telecom");
    QString source_ip = QStringLiteral("127.0.0.1");
    double latency = 0.6;
    std::optional<UssdScript> script;         // none or empty: the default script
    QString phone;                            // empty: the demo number of the operator
    std::shared_ptr<SimScheduler> scheduler;  // none: default_sim_scheduler()
    qint64 balance_da = kInitialBalanceDa;    // the SIM's credit at the start
};

class SimulatedDevice : public HilinkDevice {
public:
    explicit SimulatedDevice(const SimulatedDeviceOptions& options = SimulatedDeviceOptions());

    bool simulated() const override { return true; }
    // Takes the identity given at construction; sends nothing and cannot fail.
    bool identify() override;

    FakeClient& fake_client() const { return *fake_; }

protected:
    // Every connection of a simulated modem is the same in-memory client.
    std::unique_ptr<ModemClient> _connect() override;

private:
    QString serial_;
    QString operator_name_;
    UssdScript script_;
    std::shared_ptr<FakeClient> fake_;
};

// The credit a demonstration SIM starts with, by its serial; none: kInitialBalanceDa.
using DemoBalance = std::function<std::optional<qint64>(const QString& serial)>;

// The three modems of the demonstration mode: DEMO-0001 Djezzy, DEMO-0002 Mobilis, DEMO-0003 Ooredoo, their
// network names followed by `suffix` (the interface's word for a demonstration, " (démo)" in French).
QList<std::shared_ptr<SimulatedDevice>> demo_devices(std::shared_ptr<SimScheduler> scheduler = nullptr,
                                                     const QString& suffix = QStringLiteral(" (d\u00e9mo)"),
                                                     const DemoBalance& balance = {});

}  // namespace parlune::modem
