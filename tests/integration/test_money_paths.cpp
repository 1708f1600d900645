// The money paths end to end over the real modules: catalogue codes sent by a dialogue to the simulated
// operators, outcomes stored through the SIM book, balances read by the monitor, pending SMS settled
// from the inbox, and the dashboard statistics over what that left in the history.
#include "test_money_paths.h"

#include "base/log.h"
#include "counter.h"
#include "fake_hilink.h"
#include "monitor/stats.h"
#include "vantro/outcome.h"

#include <QFile>
#include <QtTest>

using namespace parlune;
using namespace parlune::integration;
using ussd::SessionState;

namespace {

const QString kDjezzy = QStringLiteral("Djezzy (d\u00e9mo)");
const QString kMobilis = QStringLiteral("Mobilis (d\u00e9mo)");
const QString kDjPin = QStringLiteral("8642");
const QString kMobPin = QStringLiteral("5317");
const QString kOoPin = QStringLiteral("2468");
const QString kDjCustomer = QStringLiteral("0770123456");
const QString kMobCustomer = QStringLiteral("0661234567");
const QString kOoCustomer = QStringLiteral("0555987654");
// A Mobilis SIM whose number makes it an Arseli card, the card the transfer methods need.
const QString kArseliPhone = QStringLiteral("0660112233");

std::optional<vantro::Outcome> outcome(const QString& status, const QString& reason) {
    return vantro::Outcome{*vantro::status_of(status), reason};
}

// A Djezzy modem whose balance the book already knows (3420 DA).
std::shared_ptr<modem::SimulatedDevice> djezzy_ready(Counter& c,
                                                     const QString& serial = QStringLiteral("DJ-1")) {
    auto d = c.modem(serial, kDjezzy);
    const auto r = c.mon->read_balance(*d);
    if (r.status != QLatin1String("ok"))
        qFatal("Djezzy balance read failed");
    return d;
}

// A Mobilis Arseli modem as the monitor learns it: own number, card type, PIN, balance (by SMS).
std::shared_ptr<modem::SimulatedDevice> mobilis_ready(Counter& c,
                                                      const QString& serial = QStringLiteral("MOB-1")) {
    auto d = c.modem(serial, kMobilis, kArseliPhone);
    const auto number = c.mon->detect_number(*d);
    if (number.status != QLatin1String("ok") || number.detail != QLatin1String("arseli"))
        qFatal("Mobilis number check failed");
    c.settings.set_pin(serial, kMobPin);
    const auto r = c.mon->read_balance(*d);
    if (r.status != QLatin1String("ok"))
        qFatal("Mobilis balance read failed");
    return d;
}

QByteArray read_file(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

void MoneyPathsTest::djezzy_transfer_debits_once_and_hides_the_pin() {
    Counter c;
    base::LogCapture log;
    auto dj = djezzy_ready(c);
    QCOMPARE(c.expected("DJ-1"), std::optional<qint64>(modem::kInitialBalanceDa));

    const TopUp run = c.topup(dj, vantro::DJEZZY, "normal", kDjCustomer, 500, kDjPin);
    QCOMPARE(run.code.code, "*760*0770123456*500*" + kDjPin + '#');
    QCOMPARE(run.code.display, "*760*0770123456*500*" + kMask + '#');
    // The operator got the real code, then the confirmation.
    QCOMPARE(dj->fake_client().ussd().sent().mid(1), (QStringList{run.code.code, "1"}));
    QCOMPARE(dj->fake_client().ussd().balance_da(), modem::kInitialBalanceDa - 500);

    const auto snap = run.session->snapshot();
    QCOMPARE(snap.state, SessionState::CLOSED);
    QCOMPARE(snap.outcome, outcome("success", "operator_success"));
    QVERIFY(!dj->session_active());

    QCOMPARE(c.col(run.id, "outcome"), QString("success"));
    QCOMPARE(c.col(run.id, "outcome_reason"), QString("operator_success"));
    QCOMPARE(c.col(run.id, "resolved_by"), QString());
    QCOMPARE(c.col(run.id, "status"), QString("closed"));
    QCOMPARE(c.col(run.id, "op"), QString("Djezzy"));
    QCOMPARE(c.col(run.id, "method"), QString("normal"));
    QCOMPARE(c.col(run.id, "target_number"), kDjCustomer);
    QCOMPARE(c.icol(run.id, "amount_da"), 500);
    QCOMPARE(c.icol(run.id, "debit_counted"), 1);
    QCOMPARE(c.expected("DJ-1"), std::optional<qint64>(2920));

    // The same decision again, as a second hand-off of the same row would make it: no second debit.
    c.book->resolve(run.id, {vantro::Status::Success, "operator_success"});
    QCOMPARE(c.expected("DJ-1"), std::optional<qint64>(2920));
    QCOMPARE(c.icol(run.id, "debit_counted"), 1);
    run.session->close();  // already closed: nothing more
    QCOMPARE(c.expected("DJ-1"), std::optional<qint64>(2920));

    // Everything kept shows the mask, never the PIN.
    const auto row = *c.history->get_session(run.id);
    QCOMPARE(row.initial_code, run.code.display);
    const auto steps = c.history->list_steps(run.id);
    QCOMPARE(steps.size(), 2);
    QCOMPARE(steps[0].sent, run.code.display);
    QCOMPARE(steps[1].sent, QString("1"));
    QVERIFY(steps[0].received.startsWith("Confirmer le transfert de 500 DA vers 0770123456"));
    QVERIFY(steps[1].received.contains("A ETE EFFECTUE VERS LE NUMERO 0770123456"));
    for (const auto& s : steps) {
        QVERIFY(!s.sent.contains(kDjPin));
        QVERIFY(!s.received.contains(kDjPin));
    }
    for (const auto& s : snap.steps)
        QVERIFY(!s.sent.contains(kDjPin));

    const QString csv_path = c.dir.filePath("export.csv");
    QVERIFY(c.history->export_csv(csv_path) >= 2);
    const QString csv = QString::fromUtf8(read_file(csv_path));
    QVERIFY(csv.contains(run.code.display));
    QVERIFY(!csv.contains(kDjPin));

    QVERIFY(log.contains(run.code.display));
    for (const auto& m : log.messages())
        QVERIFY2(!m.contains(kDjPin), qPrintable(m));
}

void MoneyPathsTest::mobilis_transfer_settled_by_sms_data() {
    QTest::addColumn<bool>("sms_late");
    QTest::newRow("sms caught by the dialogue") << false;
    QTest::newRow("sms after the dialogue, settled by the monitor") << true;
}

void MoneyPathsTest::mobilis_transfer_settled_by_sms() {
    QFETCH(bool, sms_late);
    Counter c;
    base::LogCapture log;
    auto mob = mobilis_ready(c);
    QCOMPARE(c.sims->get("MOB-1")->card_type, QString("arseli"));
    QCOMPARE(c.sims->get("MOB-1")->balance_source, QString("sms"));
    QCOMPARE(c.expected("MOB-1"), std::optional<qint64>(modem::kInitialBalanceDa));

    c.sched->hold = sms_late;
    const TopUp run = c.topup(mob, vantro::MOBILIS, "normal", kMobCustomer, 500, kMobPin);
    c.sched->hold = false;
    QCOMPARE(run.code.code, "*630*0661234567*04*500*" + kMobPin + '#');
    QCOMPARE(mob->fake_client().ussd().balance_da(), modem::kInitialBalanceDa - 500);
    QVERIFY(!mob->session_active());

    const auto steps = run.session->steps();
    QCOMPARE(steps.size(), 2);
    const QString ack = QString::fromUtf8("Votre demande est prise en charge, un sms vous sera envoyé.");
    if (!sms_late) {
        // Caught by the dialogue's SMS watch.
        QCOMPARE(steps[1].source, QString("sms"));
        QCOMPARE(steps[1].ack, ack);
        QVERIFY(steps[1].received.startsWith("Vous avez recharger un montant de 500 DA au 0661234567"));
        QCOMPARE(run.session->outcome(), outcome("success", "sms_confirmed"));
        QCOMPARE(c.col(run.id, "outcome"), QString("success"));
        QCOMPARE(c.expected("MOB-1"), std::optional<qint64>(2920));
        QCOMPARE(c.mon->recheck_pending_sms(*mob, c.now()), 0);
    } else {
        // Only the acknowledgement within the wait: the top-up waits for its SMS.
        QCOMPARE(steps[1].source, QString("ussd"));
        QCOMPARE(steps[1].received, ack);
        QCOMPARE(run.session->outcome(), outcome("pending_sms", "sms_expected"));
        QCOMPARE(c.col(run.id, "outcome"), QString("pending_sms"));
        const auto started = base::parse_stamp(c.col(run.id, "started_at"));
        QVERIFY(started);
        QCOMPARE(c.col(run.id, "sms_after"), base::stamp(started->addSecs(-5)));
        QCOMPARE(c.icol(run.id, "debit_counted"), 0);
        QCOMPARE(c.expected("MOB-1"), std::optional<qint64>(modem::kInitialBalanceDa));

        // Nothing in the inbox yet: the monitor leaves it pending.
        QCOMPARE(c.mon->recheck_pending_sms(*mob, c.now()), 0);
        QCOMPARE(c.col(run.id, "outcome"), QString("pending_sms"));

        c.advance(30.0);  // the operator's SMS lands
        QCOMPARE(c.sched->waiting(), 0);
        QCOMPARE(c.mon->recheck_pending_sms(*mob, c.now()), 1);
        QCOMPARE(c.col(run.id, "outcome"), QString("success"));
        QCOMPARE(c.col(run.id, "outcome_reason"), QString("sms_confirmed"));
        QCOMPARE(c.col(run.id, "resolved_by"), QString("sms"));
        QCOMPARE(c.col(run.id, "sms_after"), base::stamp(started->addSecs(-5)));
    }
    QCOMPARE(c.icol(run.id, "debit_counted"), 1);
    QCOMPARE(c.expected("MOB-1"), std::optional<qint64>(2920));

    // A second follow-up pass, later, changes nothing.
    c.advance(1000.0);
    QCOMPARE(c.mon->recheck_pending_sms(*mob, c.now()), 0);
    QCOMPARE(c.col(run.id, "outcome"), QString("success"));
    QCOMPARE(c.expected("MOB-1"), std::optional<qint64>(2920));

    // A balance read afterwards agrees with the book.
    QCOMPARE(c.mon->read_balance(*mob).amount(), std::optional<qint64>(2920));
    QCOMPARE(c.alerts("MOB-1"), QStringList());

    for (const auto& s : c.history->list_steps(run.id))
        QVERIFY(!s.sent.contains(kMobPin));
    for (const auto& m : log.messages())
        QVERIFY2(!m.contains(kMobPin), qPrintable(m));
    for (const auto& r : c.sims->balance_reads("MOB-1"))
        QVERIFY(!r.text("detail").value_or(QString()).contains(kMobPin));
}

void MoneyPathsTest::late_sms_caught_by_the_next_topup_counts_once() {
    Counter c;
    auto mob = mobilis_ready(c);
    const qint64 initial = modem::kInitialBalanceDa;

    // Top-up 1: its SMS is late, so it waits for it.
    c.sched->hold = true;
    const TopUp first = c.topup(mob, vantro::MOBILIS, "normal", kMobCustomer, 500, kMobPin);
    QCOMPARE(c.col(first.id, "outcome"), QString("pending_sms"));
    QCOMPARE(c.sched->waiting(), 1);
    c.advance(60.0);

    // Top-up 2 of the same number and amount: top-up 1's SMS lands during its watch, its own never.
    TopUp second = c.begin_topup(mob, vantro::MOBILIS, "normal", kMobCustomer, 500, kMobPin);
    bool released = false;
    c.on_advance = [&] {
        if (released)
            return;
        released = true;
        c.sched->hold = false;
        c.sched->run_due();
        c.sched->hold = true;
    };
    second.session->send(QStringLiteral("1"));
    second.session->close();
    c.on_advance = nullptr;
    QVERIFY(released);
    QCOMPARE(c.sched->waiting(), 1);  // top-up 2's own SMS, still held
    QCOMPARE(second.session->steps().last().source, QString("sms"));
    QCOMPARE(second.session->outcome(), outcome("success", "sms_confirmed"));
    QCOMPARE(c.icol(second.id, "debit_counted"), 1);
    QCOMPARE(c.expected("MOB-1"), std::optional<qint64>(initial - 500));

    // That SMS was top-up 2's evidence: the follow-up does not settle top-up 1 with it too.
    QCOMPARE(c.mon->recheck_pending_sms(*mob, c.now()), 0);
    QCOMPARE(c.col(first.id, "outcome"), QString("pending_sms"));
    QCOMPARE(c.icol(first.id, "debit_counted"), 0);
    QCOMPARE(c.expected("MOB-1"), std::optional<qint64>(initial - 500));

    // Without evidence of its own it becomes a top-up to verify.
    c.advance(1000.0);
    QCOMPARE(c.mon->recheck_pending_sms(*mob, c.now()), 1);
    QCOMPARE(c.col(first.id, "outcome"), QString("review"));
    QCOMPARE(c.col(first.id, "outcome_reason"), QString("no_sms"));
    QCOMPARE(c.icol(first.id, "debit_counted"), 0);
    QCOMPARE(c.expected("MOB-1"), std::optional<qint64>(initial - 500));
}

void MoneyPathsTest::mobilis_transfer_over_http() {
    // The same top-up against a Hi-Link web interface: the confirmation SMS is read from the modem's
    // XML inbox over HTTP.
    Counter c;
    testing::FakeHilink server;
    testing::FakeModem& fake = server.modem("127.0.0.2");
    fake.set_info("SN-HTTP", "IMEI-HTTP", "E3372");
    fake.set_plmn("Mobilis", "MOB");
    auto device = std::make_shared<modem::HilinkDevice>("127.0.0.2", server.gateway(), 3.0);
    QVERIFY(device->identify());
    c.sims->ensure("SN-HTTP", "Mobilis");
    c.sims->update("SN-HTTP", {{"card_type", QString("arseli")}});
    c.book->balance_read("SN-HTTP", 3420, "sms", "GTS est : 3420.00 DZD");

    const QString ack = QString::fromUtf8("Votre demande est prise en charge, un sms vous sera envoy\u00e9.");
    fake.script_ussd("Confirmer le transfert de 500 DA vers 0661234567 ?\n1. Oui\n2. Non", 1);
    fake.script_ussd(ack, 2);
    int turns_after_confirm = 0;
    c.on_advance = [&] {
        // The operator's SMS lands a few polls after the confirmation went out.
        if (fake.ussd_sent().size() == 2 && ++turns_after_confirm == 4)
            fake.set_sms({{"40001", "Mobilis", base::stamp(c.now()),
                           "Vous avez recharger un montant de 500 DA au 0661234567. Merci."}});
    };
    const TopUp run = c.topup(device, vantro::MOBILIS, "normal", kMobCustomer, 500, kMobPin);
    c.on_advance = nullptr;

    QCOMPARE(fake.ussd_sent(), (QStringList{run.code.code, "1"}));
    QCOMPARE(fake.ussd_releases(), 2);
    QVERIFY(!device->session_active());
    const auto steps = c.history->list_steps(run.id);
    QCOMPARE(steps.size(), 2);
    QCOMPARE(steps[1].source, QString("sms"));
    QCOMPARE(run.session->steps()[1].ack, ack);
    QCOMPARE(run.session->outcome(), outcome("success", "sms_confirmed"));
    QCOMPARE(c.icol(run.id, "debit_counted"), 1);
    QCOMPARE(c.expected("SN-HTTP"), std::optional<qint64>(2920));
    QCOMPARE(c.history->get_session(run.id)->initial_code, run.code.display);
    QCOMPARE(c.mon->recheck_pending_sms(*device, c.now()), 0);
    QCOMPARE(c.expected("SN-HTTP"), std::optional<qint64>(2920));
}

void MoneyPathsTest::refused_and_unclear_amounts_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<qint64>("modem_debit");    // what the operator really took
    QTest::addColumn<QString>("read_settles");  // what the next balance read decides
    QTest::newRow("djezzy refused") << "Djezzy" << qint64(999) << "failed"
                                    << "operator_rejected" << qint64(0) << "failed";
    QTest::newRow("djezzy system error") << "Djezzy" << qint64(777) << "review"
                                         << "no_clear_success" << qint64(777) << "success";
    // The simulated refusal is worded as Djezzy words it: unknown to the Mobilis rules, so to verify.
    QTest::newRow("mobilis refused") << "Mobilis" << qint64(999) << "review"
                                     << "no_clear_success" << qint64(0) << "failed";
    QTest::newRow("mobilis system error") << "Mobilis" << qint64(777) << "review"
                                          << "no_clear_success" << qint64(777) << "success";
}

void MoneyPathsTest::refused_and_unclear_amounts() {
    QFETCH(QString, op);
    QFETCH(qint64, amount);
    QFETCH(QString, status);
    QFETCH(QString, reason);
    QFETCH(qint64, modem_debit);
    QFETCH(QString, read_settles);
    Counter c;
    const bool djezzy = op == vantro::DJEZZY;
    auto device = djezzy ? djezzy_ready(c) : mobilis_ready(c);
    const QString id = *device->device_id();

    const TopUp run = djezzy ? c.topup(device, op, "normal", kDjCustomer, amount, kDjPin)
                             : c.topup(device, op, "normal", kMobCustomer, amount, kMobPin);
    QCOMPARE(run.session->outcome(), outcome(status, reason));
    QCOMPARE(c.col(run.id, "outcome"), status);
    QCOMPARE(c.col(run.id, "outcome_reason"), reason);
    QCOMPARE(c.icol(run.id, "debit_counted"), 0);
    QCOMPARE(c.expected(id), std::optional<qint64>(modem::kInitialBalanceDa));
    QCOMPARE(device->fake_client().ussd().balance_da(), modem::kInitialBalanceDa - modem_debit);
    QVERIFY(!device->session_active());

    // The next balance read: a top-up to verify is settled by what the operator really took; a
    // refused one leaves nothing to explain. No alert either way.
    const auto read = c.mon->read_balance(*device);
    QCOMPARE(read.amount(), std::optional<qint64>(modem::kInitialBalanceDa - modem_debit));
    QCOMPARE(c.col(run.id, "outcome"), read_settles);
    if (status == QLatin1String("review")) {
        QCOMPARE(c.col(run.id, "outcome_reason"), QString("balance_check"));
        QCOMPARE(c.col(run.id, "resolved_by"), QString("balance"));
    }
    QCOMPARE(c.icol(run.id, "debit_counted"), read_settles == QLatin1String("success") ? 1 : 0);
    QCOMPARE(c.expected(id), std::optional<qint64>(modem::kInitialBalanceDa - modem_debit));
    QCOMPARE(c.alerts(id), QStringList());
}

void MoneyPathsTest::balance_read_after_topups() {
    Counter c;
    auto dj = djezzy_ready(c);

    c.topup(dj, vantro::DJEZZY, "normal", kDjCustomer, 500, kDjPin);
    QCOMPARE(c.expected("DJ-1"), std::optional<qint64>(2920));
    // The user's balance dialogue agrees with the book: no alert.
    auto read = c.balance_dialogue(dj, vantro::DJEZZY);
    QCOMPARE(read->balance_da(), std::optional<qint64>(2920));
    QCOMPARE(c.col(*read->_history_id(), "kind"), QString("balance"));
    QCOMPARE(c.sims->get("DJ-1")->balance_da, std::optional<qint64>(2920));
    QCOMPARE(c.sims->get("DJ-1")->balance_source, QString("ussd"));
    QCOMPARE(c.alerts("DJ-1"), QStringList());

    // A top-up to verify is settled by the next balance dialogue (its own open row does not block it).
    const TopUp unclear = c.topup(dj, vantro::DJEZZY, "normal", kDjCustomer, 777, kDjPin);
    QCOMPARE(c.col(unclear.id, "outcome"), QString("review"));
    read = c.balance_dialogue(dj, vantro::DJEZZY);
    QCOMPARE(read->balance_da(), std::optional<qint64>(2143));
    QCOMPARE(c.col(unclear.id, "outcome"), QString("success"));
    QCOMPARE(c.col(unclear.id, "resolved_by"), QString("balance"));
    QCOMPARE(c.icol(unclear.id, "debit_counted"), 1);
    QCOMPARE(c.expected("DJ-1"), std::optional<qint64>(2143));
    QCOMPARE(c.alerts("DJ-1"), QStringList());

    // 20 DA spent elsewhere: inside the tolerance.
    c.book->tolerance_da = 50;
    Counter::spend_outside(*dj, "0770999999", 20);
    QCOMPARE(c.mon->read_balance(*dj).amount(), std::optional<qint64>(2123));
    QCOMPARE(c.alerts("DJ-1"), QStringList());
    QCOMPARE(c.expected("DJ-1"), std::optional<qint64>(2123));

    // 300 DA spent elsewhere: beyond it.
    Counter::spend_outside(*dj, "0770999999", 300);
    QCOMPARE(c.mon->read_balance(*dj).amount(), std::optional<qint64>(1823));
    QCOMPARE(c.alerts("DJ-1"), QStringList{"balance_deficit=2123|1823"});
    QCOMPARE(c.expected("DJ-1"), std::optional<qint64>(1823));

    // A refused top-up decided "success" by hand: the book took 999 DA that the operator never did.
    const TopUp refused = c.topup(dj, vantro::DJEZZY, "normal", kDjCustomer, 999, kDjPin);
    QCOMPARE(c.col(refused.id, "outcome"), QString("failed"));
    c.book->resolve(refused.id, {vantro::Status::Success, "manual"}, "manual");
    QCOMPARE(c.expected("DJ-1"), std::optional<qint64>(824));
    QCOMPARE(c.mon->read_balance(*dj).amount(), std::optional<qint64>(1823));
    QCOMPARE(c.alerts("DJ-1"), (QStringList{"balance_deficit=2123|1823", "balance_surplus=824|1823"}));
    QCOMPARE(c.expected("DJ-1"), std::optional<qint64>(1823));
}

void MoneyPathsTest::cancelled_while_the_sms_is_awaited() {
    // The user ends a Mobilis top-up while its SMS is awaited: the top-up is to verify; the SMS that
    // lands afterwards settles nothing (only pending top-ups are followed up); the next balance read
    // settles it, debited once.
    Counter c;
    auto mob = mobilis_ready(c);
    c.sched->hold = true;
    std::shared_ptr<ussd::UssdSession> live;
    int turns = 0;
    c.on_advance = [&] {
        if (live && live->snapshot().steps.size() == 1 && ++turns == 10)
            live->cancel();
    };
    const TopUp run = c.begin_topup(mob, vantro::MOBILIS, "normal", kMobCustomer, 500, kMobPin);
    QCOMPARE(run.session->state(), SessionState::AWAITING_USER);  // on the operator's confirmation
    live = run.session;
    const ussd::Step last = run.session->send("1");
    c.on_advance = nullptr;
    c.sched->hold = false;

    QCOMPARE(last.note, QString("cancelled"));
    QCOMPARE(run.session->state(), SessionState::CLOSED);
    QCOMPARE(c.col(run.id, "status"), QString("cancelled"));
    QCOMPARE(run.session->outcome(), outcome("review", "no_clear_success"));
    QCOMPARE(c.col(run.id, "outcome"), QString("review"));
    QCOMPARE(c.icol(run.id, "debit_counted"), 0);
    QVERIFY(!mob->session_active());

    c.advance(30.0);  // the SMS lands
    QCOMPARE(c.mon->recheck_pending_sms(*mob, c.now()), 0);
    QCOMPARE(c.col(run.id, "outcome"), QString("review"));
    QCOMPARE(c.mon->read_balance(*mob).amount(), std::optional<qint64>(2920));
    QCOMPARE(c.col(run.id, "outcome"), QString("success"));
    QCOMPARE(c.col(run.id, "outcome_reason"), QString("balance_check"));
    QCOMPARE(c.icol(run.id, "debit_counted"), 1);
    QCOMPARE(c.expected("MOB-1"), std::optional<qint64>(2920));
    QCOMPARE(c.alerts("MOB-1"), QStringList());
}

void MoneyPathsTest::balance_read_while_the_sms_is_awaited_data() {
    QTest::addColumn<bool>("sms_comes");
    QTest::newRow("sms settles it later") << true;
    QTest::newRow("no sms: the next read settles it") << false;
}

void MoneyPathsTest::balance_read_while_the_sms_is_awaited() {
    // A read taken while a top-up waits for its SMS already shows the top-up's debit. It is stored and
    // shown, but the book keeps its expected balance, so the top-up is taken once whatever comes next.
    QFETCH(bool, sms_comes);
    Counter c;
    auto mob = mobilis_ready(c);
    const qint64 initial = modem::kInitialBalanceDa;

    c.sched->hold = true;
    const TopUp run = c.topup(mob, vantro::MOBILIS, "normal", kMobCustomer, 500, kMobPin);
    QCOMPARE(c.col(run.id, "outcome"), QString("pending_sms"));
    auto late_sms = c.sched->take_waiting();
    QCOMPARE(late_sms.size(), size_t(1));
    c.sched->hold = false;

    const auto read = c.mon->read_balance(*mob);
    QCOMPARE(read.status, QString("ok"));
    QCOMPARE(read.amount(), std::optional<qint64>(initial - 500));
    QCOMPARE(c.sims->get("MOB-1")->balance_da, std::optional<qint64>(initial - 500));
    QCOMPARE(c.sims->balance_reads("MOB-1", 1).first().integer("balance_da"),
             std::optional<qint64>(initial - 500));
    QCOMPARE(c.expected("MOB-1"), std::optional<qint64>(initial));
    QCOMPARE(c.col(run.id, "outcome"), QString("pending_sms"));
    QCOMPARE(c.alerts("MOB-1"), QStringList());

    if (sms_comes) {
        c.sched->restore(std::move(late_sms));
        c.advance(1.0);
        QCOMPARE(c.mon->recheck_pending_sms(*mob, c.now()), 1);
        QCOMPARE(c.col(run.id, "outcome"), QString("success"));
        QCOMPARE(c.col(run.id, "resolved_by"), QString("sms"));
    } else {
        c.advance(1000.0);
        QCOMPARE(c.mon->recheck_pending_sms(*mob, c.now()), 1);
        QCOMPARE(c.col(run.id, "outcome"), QString("review"));
        QCOMPARE(c.col(run.id, "outcome_reason"), QString("no_sms"));
        QCOMPARE(c.expected("MOB-1"), std::optional<qint64>(initial));
        // The read that follows finds the debit missing from the book: the top-up went through.
        QCOMPARE(c.mon->read_balance(*mob).amount(), std::optional<qint64>(initial - 500));
        QCOMPARE(c.col(run.id, "outcome"), QString("success"));
        QCOMPARE(c.col(run.id, "resolved_by"), QString("balance"));
    }
    QCOMPARE(c.icol(run.id, "debit_counted"), 1);
    QCOMPARE(c.expected("MOB-1"), std::optional<qint64>(initial - 500));
    QCOMPARE(c.mon->read_balance(*mob).amount(), std::optional<qint64>(initial - 500));
    QCOMPARE(c.expected("MOB-1"), std::optional<qint64>(initial - 500));
    QCOMPARE(c.alerts("MOB-1"), QStringList());
}

void MoneyPathsTest::decision_by_hand_after_a_read_took_the_topup_in() {
    // A top-up to verify that a read could not explain (20 DA also went elsewhere): the read becomes the
    // expected balance with the top-up's debit in it. Deciding it by hand afterwards moves nothing.
    Counter c;
    c.book->tolerance_da = 50;
    auto dj = djezzy_ready(c);
    const qint64 initial = modem::kInitialBalanceDa;
    const TopUp unclear = c.topup(dj, vantro::DJEZZY, "normal", kDjCustomer, 777, kDjPin);
    QCOMPARE(c.col(unclear.id, "outcome"), QString("review"));
    Counter::spend_outside(*dj, "0770999999", 20);

    QCOMPARE(c.mon->read_balance(*dj).amount(), std::optional<qint64>(initial - 797));
    QCOMPARE(c.col(unclear.id, "outcome"), QString("review"));
    QCOMPARE(c.icol(unclear.id, "balance_reflected"), 1);
    QCOMPARE(c.expected("DJ-1"), std::optional<qint64>(initial - 797));
    QCOMPARE(c.alerts("DJ-1"), QStringList());

    c.book->resolve(unclear.id, {vantro::Status::Success, "manual"}, "manual");
    QCOMPARE(c.col(unclear.id, "outcome"), QString("success"));
    QCOMPARE(c.icol(unclear.id, "debit_counted"), 1);
    QCOMPARE(c.expected("DJ-1"), std::optional<qint64>(initial - 797));
    QCOMPARE(c.mon->read_balance(*dj).amount(), std::optional<qint64>(initial - 797));
    QCOMPARE(c.alerts("DJ-1"), QStringList());
    QCOMPARE(c.expected("DJ-1"), std::optional<qint64>(initial - 797));
}

void MoneyPathsTest::decision_after_the_first_read_data() {
    QTest::addColumn<bool>("read_before_send");  // the SIM's first good read came before the top-up
    QTest::addColumn<QString>("decision");       // "success" or "failed" by hand, or "read": the next read
    QTest::addColumn<QString>("outcome");        // the top-up's outcome after the decision
    QTest::addColumn<qint64>("expected");        // the SIM's expected balance after the decision
    QTest::addColumn<QStringList>("alerts");     // open alerts once the SIM is read again
    const qint64 taken = modem::kInitialBalanceDa - modem::kUnclearAmount;  // 2643 DA
    // The read already holds the debit: deciding moves nothing.
    QTest::newRow("read after the send, marked success") << false << "success"
                                                         << "success" << taken << QStringList();
    QTest::newRow("read after the send, marked failed") << false << "failed"
                                                        << "failed" << taken << QStringList();
    // A later read cannot tell what a read after the send already holds: the top-up stays to verify.
    QTest::newRow("read after the send, read again") << false << "read"
                                                     << "review" << taken << QStringList();
    // The read came first: the decision moves the expected balance, and the next read checks it.
    QTest::newRow("read before the send, marked success") << true << "success"
                                                          << "success" << taken << QStringList();
    QTest::newRow("read before the send, marked failed")
        << true << "failed"
        << "failed" << modem::kInitialBalanceDa << QStringList{"balance_deficit=3420|2643"};
    QTest::newRow("read before the send, read again") << true << "read"
                                                      << "success" << taken << QStringList();
}

void MoneyPathsTest::decision_after_the_first_read() {
    // The demo's Ooredoo SIM: a 777 DA top-up goes through with an unclear reply and is left to verify.
    QFETCH(bool, read_before_send);
    QFETCH(QString, decision);
    QFETCH(QString, outcome);
    QFETCH(qint64, expected);
    QFETCH(QStringList, alerts);
    Counter c;
    const QString id = QStringLiteral("DEMO-0003");
    auto oo = c.modem(id, QStringLiteral("Ooredoo (d\u00e9mo)"));
    c.settings.set_pin(id, kOoPin);
    const qint64 initial = modem::kInitialBalanceDa;
    const qint64 taken = initial - modem::kUnclearAmount;
    if (read_before_send) {
        QCOMPARE(c.mon->read_balance(*oo).amount(), std::optional<qint64>(initial));
        QCOMPARE(c.expected(id), std::optional<qint64>(initial));
    }
    const TopUp unclear = c.topup(oo, vantro::OOREDOO, "normal", kOoCustomer, modem::kUnclearAmount, kOoPin);
    QCOMPARE(c.col(unclear.id, "outcome"), QString("review"));
    if (!read_before_send) {
        // The SIM's first read, taken after the send: it becomes the expected balance with the debit in it.
        QCOMPARE(c.mon->read_balance(*oo).amount(), std::optional<qint64>(taken));
        QCOMPARE(c.col(unclear.id, "outcome"), QString("review"));
        QCOMPARE(c.expected(id), std::optional<qint64>(taken));
    }

    if (decision == QLatin1String("read"))
        QCOMPARE(c.mon->read_balance(*oo).amount(), std::optional<qint64>(taken));
    else
        c.book->resolve(unclear.id, {*vantro::status_of(decision), "manual"},
                        "manual");  // "Marquer réussie" / "Marquer échouée"
    QCOMPARE(c.col(unclear.id, "outcome"), outcome);
    QCOMPARE(c.icol(unclear.id, "debit_counted"), outcome == QLatin1String("success") ? 1 : 0);
    QCOMPARE(c.expected(id).value_or(-1), expected);

    // The next check of the SIM.
    QCOMPARE(c.mon->read_balance(*oo).amount(), std::optional<qint64>(taken));
    QCOMPARE(c.alerts(id), alerts);
    QCOMPARE(c.expected(id), std::optional<qint64>(taken));
    QCOMPARE(c.col(unclear.id, "outcome"), outcome);
}

void MoneyPathsTest::statistics_of_a_day() {
    Counter c;
    auto dj = djezzy_ready(c);
    auto mob = mobilis_ready(c);

    c.topup(dj, vantro::DJEZZY, "normal", kDjCustomer, 500, kDjPin);      // success
    c.topup(dj, vantro::DJEZZY, "invoice", kDjCustomer, 200, kDjPin);     // success
    c.topup(dj, vantro::DJEZZY, "normal", kDjCustomer, 999, kDjPin);      // failed
    c.topup(dj, vantro::DJEZZY, "normal", kDjCustomer, 777, kDjPin);      // review ...
    c.mon->read_balance(*dj);                                             // ... settled: success
    c.topup(mob, vantro::MOBILIS, "normal", kMobCustomer, 500, kMobPin);  // success by SMS
    // Two top-ups whose SMS come after their dialogues.
    c.sched->hold = true;
    c.topup(mob, vantro::MOBILIS, "normal", kMobCustomer, 300, kMobPin);
    c.topup(mob, vantro::MOBILIS, "normal", "0661000001", 100, kMobPin);
    c.sched->hold = false;
    QCOMPARE(c.history->count_outcome("pending_sms"), 2);
    const qsizetype inbox = mob->fake_client().sms().inbox().size();
    c.advance(1.0);
    QCOMPARE(mob->fake_client().sms().inbox().size(), inbox + 2);
    c.topup(mob, vantro::MOBILIS, "normal", kMobCustomer, 777, kMobPin);  // review
    // Each SMS names its own number and amount: both settle.
    QCOMPARE(c.mon->recheck_pending_sms(*mob, c.now()), 2);
    QCOMPARE(c.history->count_outcome("pending_sms"), 0);

    const auto st = monitor::compute(*c.history, 7, c.now());
    QCOMPARE(st.by_operator.size(), 2);
    QCOMPARE(st.by_operator[0].first, QString("Djezzy"));
    const monitor::Counts djc = st.by_operator[0].second;
    QCOMPARE(djc.success, 3);
    QCOMPARE(djc.failed, 1);
    QCOMPARE(djc.review, 0);
    QCOMPARE(djc.pending, 0);
    QCOMPARE(djc.amount_da, 500 + 200 + 777);
    const monitor::Counts* mc = monitor::find_counts(st.by_operator, "Mobilis");
    QVERIFY(mc);
    QCOMPARE(mc->success, 3);
    QCOMPARE(mc->failed, 0);
    QCOMPARE(mc->review, 1);
    QCOMPARE(mc->pending, 0);
    QCOMPARE(mc->amount_da, 500 + 300 + 100);
    QCOMPARE(st.today.total(), 8);
    QCOMPARE(st.window, st.today);
    QCOMPARE(st.today.rate(), std::optional<double>(85.7));
    QCOMPARE(st.pending_sms, 0);
    QCOMPARE(st.reviews.size(), 1);
    QCOMPARE(*monitor::find_counts(st.by_method, "invoice"), (monitor::Counts{1, 0, 0, 0, 200}));
    QCOMPARE(find_counts(st.by_modem, "DJ-1")->total(), 4);
    QCOMPARE(find_counts(st.by_modem, "MOB-1")->total(), 4);
    QCOMPARE(st.failure_reasons,
             (QList<std::pair<QString, qint64>>{{"operator_rejected", 1}, {"no_clear_success", 1}}));
    // The monitor's own consultations are not top-ups and leave no dialogue row.
    QCOMPARE(c.history->list_sessions().size(), 8);
}
