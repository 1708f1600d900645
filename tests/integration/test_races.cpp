// The threads of the counter on one modem: the interface thread, a dialogue's worker and the monitor
// thread deciding the same top-ups.
#include "test_races.h"

#include "counter.h"

#include <QtTest>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace parlune;
using namespace parlune::integration;

namespace {

// Busy wait of a few microseconds, so that the two threads meet at every point of each other's work.
void jitter(int micros) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(micros);
    while (std::chrono::steady_clock::now() < until) {
    }
}

}  // namespace

void RacesTest::manual_decision_against_the_monitor_data() {
    QTest::addColumn<bool>("whole_check");
    QTest::addColumn<int>("rounds");
    QTest::newRow("monitor reads the modem") << true << 200;
    QTest::newRow("book hears the read") << false << 400;
}

void RacesTest::manual_decision_against_the_monitor() {
    QFETCH(bool, whole_check);
    QFETCH(int, rounds);
    Counter c;
    const qint64 after = modem::kInitialBalanceDa - modem::kUnclearAmount;
    int settled_by_read = 0;
    for (int i = 0; i < rounds; ++i) {
        const QString serial = QStringLiteral("R-%1").arg(i);
        auto dj = c.modem(serial, QStringLiteral("Djezzy"), QString(), 0.0);
        QCOMPARE(c.mon->read_balance(*dj).status, QString("ok"));
        const TopUp run = c.topup(dj, vantro::DJEZZY, "normal", "0770123456", modem::kUnclearAmount, "8642");
        QCOMPARE(c.col(run.id, "outcome"), QString("review"));

        std::atomic<int> ready{0};
        auto meet = [&ready] {
            ready.fetch_add(1);
            while (ready.load() < 2) {
            }
        };
        std::thread monitor([&] {
            meet();
            if (whole_check) {
                c.mon->read_balance(*dj);
            } else if (!c.book->balance_read(serial, after, "ussd", "VOTRE SOLDE EST 2643 DA")
                            .resolved.isEmpty()) {
                ++settled_by_read;
            }
        });
        meet();
        jitter((i * 37) % (whole_check ? 1200 : 120));
        c.book->resolve(run.id, {vantro::Status::Success, "manual"}, "manual");
        monitor.join();

        QCOMPARE(c.col(run.id, "outcome"), QString("success"));
        QCOMPARE(c.icol(run.id, "debit_counted"), 1);
        QCOMPARE(c.expected(serial), std::optional<qint64>(after));
        QVERIFY2(c.alerts(serial).isEmpty(),
                 qPrintable(QStringLiteral("round %1: ").arg(i) + c.alerts(serial).join(' ')));
    }
    if (!whole_check)
        qInfo("the read settled the top-up first in %d of %d rounds", settled_by_read, rounds);
}

void RacesTest::monitor_passes_during_topups() {
    // The monitor thread passes over the modem again and again while a worker runs two Mobilis
    // top-ups on it: it never comes between a dialogue's sends, and each top-up is debited once,
    // the second one settled by the monitor when its late SMS lands.
    Counter c;
    auto mob = c.modem("MOB-1", QStringLiteral("Mobilis"), QStringLiteral("0660112233"));
    QCOMPARE(c.mon->detect_number(*mob).status, QString("ok"));
    c.settings.set_pin("MOB-1", "5317");
    QCOMPARE(c.mon->read_balance(*mob).status, QString("ok"));
    const QStringList before = mob->fake_client().ussd().sent();

    std::atomic<bool> stop{false};
    std::atomic<int> passes{0};
    std::thread monitor([&] {
        while (!stop.load()) {
            c.mon->run_cycle({mob}, c.now());
            passes.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });

    TopUp caught, late;
    QString failure;
    std::thread worker([&] {
        try {
            caught = c.topup(mob, vantro::MOBILIS, "normal", "0661234567", 500, "5317");
            c.sched->hold = true;
            late = c.topup(mob, vantro::MOBILIS, "normal", "0661234567", 300, "5317");
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
    });
    worker.join();
    if (!failure.isEmpty()) {
        stop = true;
        monitor.join();
        QFAIL(qPrintable(failure));
    }
    QCOMPARE(c.col(late.id, "outcome"), QString("pending_sms"));
    c.sched->hold = false;
    c.advance(1.0);  // the late SMS lands
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (c.col(late.id, "outcome") == QLatin1String("pending_sms") &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int seen = passes.load();
    while (passes.load() < seen + 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop = true;
    monitor.join();

    QCOMPARE(c.col(caught.id, "outcome"), QString("success"));
    QCOMPARE(c.col(caught.id, "outcome_reason"), QString("sms_confirmed"));
    QCOMPARE(c.col(late.id, "outcome"), QString("success"));
    QCOMPARE(c.col(late.id, "resolved_by"), QString("sms"));
    QCOMPARE(c.icol(caught.id, "debit_counted"), 1);
    QCOMPARE(c.icol(late.id, "debit_counted"), 1);
    QCOMPARE(c.expected("MOB-1"), std::optional<qint64>(modem::kInitialBalanceDa - 800));
    QCOMPARE(c.alerts("MOB-1"), QStringList());
    // Each dialogue's code and its confirmation reached the operator back to back.
    const QStringList sent = mob->fake_client().ussd().sent().mid(before.size());
    const qsizetype first = sent.indexOf(caught.code.code);
    const qsizetype second = sent.indexOf(late.code.code);
    QVERIFY(first >= 0 && second > first);
    QCOMPARE(sent.value(first + 1), QString("1"));
    QCOMPARE(sent.value(second + 1), QString("1"));
}
