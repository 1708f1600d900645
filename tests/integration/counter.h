#pragma once
// One counter as the application wires it: a real history and SIM store in a temporary data folder,
// the SIM book, the SIM monitor, simulated modems, and top-up dialogues built from the catalogue.
// Time is fake: one monotonic clock drives the dialogue waits, the monitor waits and the simulated
// operators; the wall clock (stamps, SMS dates) follows it from a fixed day.
#include "app/config.h"
#include "base/clock.h"
#include "modem/hilink_device.h"
#include "modem/simulator.h"
#include "monitor/book.h"
#include "monitor/maintenance.h"
#include "storage/history.h"
#include "storage/sims.h"
#include "ussd/session.h"
#include "vantro/catalog.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace parlune::integration {

inline const QString kMask = QStringLiteral("\u2022\u2022\u2022\u2022");
inline const QDateTime kDay(QDate(2024, 5, 1), QTime(10, 0, 0));

// The simulated operators' timers on the test's monotonic clock. While `hold` is set, due deliveries
// wait (an SMS that arrives after the dialogue gave up on it).
class ManualScheduler : public modem::SimScheduler {
public:
    explicit ManualScheduler(std::function<double()> seconds) : seconds_(std::move(seconds)) {}

    TimePoint now() const override {
        return TimePoint{} + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(seconds_() + 1000.0));
    }
    void call_at(TimePoint when, std::function<void()> task) override {
        std::lock_guard g(mutex_);
        tasks_.emplace(when, std::move(task));
    }
    void run_due() {
        if (hold.load())
            return;
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard g(mutex_);
                if (tasks_.empty() || tasks_.begin()->first > now())
                    return;
                task = std::move(tasks_.begin()->second);
                tasks_.erase(tasks_.begin());
            }
            task();
        }
    }
    qsizetype waiting() const {
        std::lock_guard g(mutex_);
        return tasks_.size();
    }
    // Takes out every waiting delivery (an SMS kept back longer than the others); `restore` gives
    // them back, due at once.
    std::multimap<TimePoint, std::function<void()>> take_waiting() {
        std::lock_guard g(mutex_);
        return std::exchange(tasks_, {});
    }
    void restore(std::multimap<TimePoint, std::function<void()>> tasks) {
        std::lock_guard g(mutex_);
        tasks_.merge(tasks);
    }

    std::atomic<bool> hold{false};

private:
    std::function<double()> seconds_;
    mutable std::mutex mutex_;
    std::multimap<TimePoint, std::function<void()>> tasks_;
};

// A finished (or still open) top-up dialogue.
struct TopUp {
    std::shared_ptr<ussd::UssdSession> session;
    qint64 id = 0;
    vantro::BuiltCode code;
};

struct Counter {
    QTemporaryDir dir{QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                          ? QStringLiteral("/dev/shm/parlune-integ-XXXXXX")
                          : QDir::tempPath() + QStringLiteral("/parlune-integ-XXXXXX")};
    std::atomic<double> t{0.0};  // fake monotonic seconds
    base::ScopedWallClock wall_clock{[this] { return now(); }};
    std::shared_ptr<ManualScheduler> sched = std::make_shared<ManualScheduler>([this] { return t.load(); });

    std::shared_ptr<storage::HistoryStore> history;
    std::unique_ptr<storage::SimStore> sims;
    app::Settings settings;
    std::shared_ptr<monitor::SimBook> book;
    std::unique_ptr<monitor::SimMonitor> mon;

    Counter() {
        qputenv("APPDATA", dir.path().toUtf8());
        history = std::make_shared<storage::HistoryStore>(dir.filePath(QStringLiteral("history.db")));
        sims = std::make_unique<storage::SimStore>(*history);
        const auto s = settings.snapshot();
        book = std::make_shared<monitor::SimBook>(*history, *sims, s.low_balance_threshold_da,
                                                  s.balance_tolerance_da);
        mon = std::make_unique<monitor::SimMonitor>(settings, *history, *sims, *book);
        mon->clock = wait_clock();
    }

    // Local wall-clock time: the fixed day plus the fake seconds, to the millisecond.
    QDateTime now() const { return kDay.addMSecs(qint64(std::llround(t.load() * 1000.0))); }
    void advance(double seconds) {
        t.fetch_add(seconds);
        sched->run_due();
        if (on_advance)
            on_advance();
    }
    // What else happens as time passes (set before any wait starts).
    std::function<void()> on_advance;

    // Every wait pauses on the fake clock and lets the operators' due deliveries run.
    ussd::WaitClock wait_clock() {
        return ussd::WaitClock{[this] { return t.load(); }, [this](double s) { advance(s); }};
    }

    // What the session screen reads from the settings at every exchange.
    ussd::TimingsSource timings() {
        return [this] {
            const auto s = settings.snapshot();
            return ussd::SessionTimings{s.ussd_wait_seconds, s.mobilis_wait_seconds, s.poll_interval};
        };
    }

    std::shared_ptr<modem::SimulatedDevice> modem(const QString& serial, const QString& network,
                                                  const QString& phone = QString(), double latency = 0.6) {
        modem::SimulatedDeviceOptions o;
        o.serial = serial;
        o.operator_name = network;
        o.latency = latency;
        o.phone = phone;
        o.scheduler = sched;
        auto d = std::make_shared<modem::SimulatedDevice>(o);
        d->identify();
        return d;
    }

    // A top-up as the top-up page hands it to its session screen: the catalogue method's code with
    // the PIN as a secret, started with its masked display form. The dialogue is left open.
    TopUp begin_topup(const std::shared_ptr<modem::ModemDevice>& device, const QString& op,
                      const QString& method_key, const QString& number, qint64 amount, const QString& pin) {
        std::optional<vantro::RechargeMethod> method;
        for (const auto& m : vantro::methods_for(op))
            if (m.key == method_key)
                method = m;
        if (!method)
            throw std::runtime_error("no such method");
        TopUp run;
        run.code = vantro::build_code(*method, number, amount, pin);
        ussd::SessionMeta meta;
        meta.kind = method->kind;
        meta.method = method->key;
        meta.operator_name = op;
        meta.number = vantro::normalize_number(number).value_or(QString());
        meta.amount = amount;
        run.session =
            std::make_shared<ussd::UssdSession>(device, timings(), history, QStringList{pin}, meta, book);
        run.session->set_wait_clock(wait_clock());
        run.session->start(run.code.code, run.code.display);
        run.id = run.session->_history_id().value_or(0);
        return run;
    }

    // The whole top-up: started, the operator's confirmation menu answered "1", then closed.
    TopUp topup(const std::shared_ptr<modem::ModemDevice>& device, const QString& op,
                const QString& method_key, const QString& number, qint64 amount, const QString& pin) {
        TopUp run = begin_topup(device, op, method_key, number, amount, pin);
        const auto current = run.session->current();
        if (current && current->screen.kind == QLatin1String("menu") && run.session->is_open())
            run.session->send(QStringLiteral("1"));
        run.session->close();
        return run;
    }

    // The operator's balance method of the catalogue run as a dialogue (the balance hand-off).
    std::shared_ptr<ussd::UssdSession> balance_dialogue(const std::shared_ptr<modem::ModemDevice>& device,
                                                        const QString& op, const QString& pin = QString()) {
        std::optional<vantro::RechargeMethod> method;
        for (const auto& m : vantro::methods_for(op))
            if (m.kind == vantro::BALANCE && !method)
                method = m;
        if (!method)
            throw std::runtime_error("no balance method");
        const vantro::BuiltCode code = vantro::build_code(*method, QString(), std::nullopt, pin);
        ussd::SessionMeta meta;
        meta.kind = method->kind;
        meta.method = method->key;
        meta.operator_name = op;
        auto s = std::make_shared<ussd::UssdSession>(
            device, timings(), history, pin.isEmpty() ? QStringList{} : QStringList{pin}, meta, book);
        s->set_wait_clock(wait_clock());
        s->start(code.code, code.display);
        s->close();
        return s;
    }

    // Credit spent from the SIM behind the book's back (the card used in a phone, say).
    static void spend_outside(modem::SimulatedDevice& device, const QString& number, qint64 amount) {
        device.run(
            [&](modem::ModemClient& c) {
                c.ussd_send(QStringLiteral("*760*") + number + u'*' + QString::number(amount) +
                            QStringLiteral("*1111#"));
                c.ussd_send(QStringLiteral("1"));
                c.ussd_release();
            },
            false);
    }

    // ---- Reading the database ----

    std::optional<qint64> expected(const QString& device_id) const {
        const auto s = sims->get(device_id);
        return s ? s->expected_da : std::nullopt;
    }
    QString col(qint64 session, const QString& column) const {
        return history->raw_session(session)->text(column).value_or(QStringLiteral("<null>"));
    }
    qint64 icol(qint64 session, const QString& column) const {
        return history->raw_session(session)->integer(column).value_or(-1);
    }
    // Open alerts of one SIM as "kind=detail", sorted.
    QStringList alerts(const QString& device_id) const {
        QStringList out;
        for (const auto& a : sims->open_alerts(device_id))
            out << a.kind + u'=' + a.detail;
        out.sort();
        return out;
    }
};

}  // namespace parlune::integration
