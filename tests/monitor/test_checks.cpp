// The free SIM checks against the simulated modems of the demonstration mode and against the fake
// Hi-Link modem served over HTTP on loopback.
#include "base/log.h"
#include "fake_device.h"
#include "fake_hilink.h"
#include "modem/hilink_device.h"
#include "modem/simulator.h"
#include "world.h"

#include <QtTest>
#include <map>

using namespace parlune;
using monitor::CheckResult;
using parlune::testing::stamp_at;
using parlune::testing::World;
using testing::kT0;

namespace {

// The text expected in place of a PIN in logs, results and stored reads. It is compared exactly,
// so its length matters as well as its characters.
const QString kMask = QStringLiteral("\u2022\u2022\u2022\u2022");

// Whether `text` shows `pin` as a number of its own: read with every digit in ASCII, no digit beside it,
// and no decimal, date or time mark between it and a digit.
bool shows_pin(const QString& text, const QString& pin) {
    QString folded;
    // The text is walked by code point, not by UTF-16 unit, since some decimal digits lie outside
    // the basic plane and would be split in two. Folding turns ١٢٣٤ into 1234, so one pattern
    // covers each script.
    for (char32_t c : text.toUcs4()) {
        const int d = QChar::category(c) == QChar::Number_DecimalDigit ? QChar::digitValue(c) : -1;
        folded += d >= 0 ? QString(QChar(u'0' + d)) : QString::fromUcs4(&c, 1);
    }
    static const QString mark = QStringLiteral("[.,:/\\-\\x{066B}\\x{066C}]");
    // For the PIN 1234, the texts 51234 and 12340 do not match because a digit touches it, nor do
    // 1234.50 and 5:1234, where a mark ties it to a digit. A sentence ending in 1234. does match,
    // as no digit follows the dot. The lookbehinds have a fixed length of one and two characters,
    // which the regular expression engine needs.
    const QRegularExpression lone(QStringLiteral("(?<![0-9])(?<![0-9]%1)%2(?![0-9])(?!%1[0-9])")
                                      .arg(mark, QRegularExpression::escape(pin)));
    return folded.contains(lone);
}

// The simulation's timers, driven by the test's fake monotonic clock.
class ManualScheduler : public modem::SimScheduler {
public:
    // Only the address of the test's clock is kept, so moving the clock on is seen at once by
    // now(). The clock has to outlive the scheduler's last use.
    explicit ManualScheduler(const double* t) : t_(t) {}
    TimePoint now() const override {
        // The fake seconds are shifted by 1000 and cast to the clock's own unit. Due times must be
        // on this same scale: at fake time 0.6, a task due at 1000.6 may run.
        return TimePoint{} +
               std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*t_ + 1000.0));
    }
    void call_at(TimePoint when, std::function<void()> task) override {
        std::lock_guard g(mutex_);
        // A multimap lets several tasks share one due time, and equal keys keep the order in which
        // they were added, so the run order can be repeated.
        tasks_.emplace(when, std::move(task));
    }
    // Runs the tasks that are due, earliest first. The clock is checked again on each turn, so a
    // task that plans another one for now or earlier has it run in the same call. A task that
    // keeps doing this would never let the call return.
    void run_due() {
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard g(mutex_);
                if (tasks_.empty() || tasks_.begin()->first > now())
                    return;
                // The task is moved out and erased under the lock but run after the lock is gone.
                // It may call call_at, which takes the same mutex, and std::mutex cannot be locked
                // twice by one thread.
                task = std::move(tasks_.begin()->second);
                tasks_.erase(tasks_.begin());
            }
            task();
        }
    }

private:
    const double* t_;
    std::mutex mutex_;
    std::multimap<TimePoint, std::function<void()>> tasks_;
};

struct SimWorld : World {
    // The clock belongs to the base class, which is built before this member, so its address is
    // already valid here.
    std::shared_ptr<ManualScheduler> sched = std::make_shared<ManualScheduler>(&t);
    SimWorld() {
        // Fake time passes only in the monitor's sleeps, and this hook then fires the timers that
        // came due. Without it the simulated replies would never arrive. It captures this, so a
        // SimWorld must not be copied or moved.
        after_sleep = [this] { sched->run_due(); };
    }
    std::shared_ptr<modem::SimulatedDevice> device(const QString& serial, const QString& network,
                                                   const QString& phone = QString()) {
        modem::SimulatedDeviceOptions o;
        o.serial = serial;
        o.operator_name = network;
        // Fake seconds, measured on the scheduler's clock, so the latency costs the test no real
        // waiting.
        o.latency = 0.6;
        o.phone = phone;
        o.scheduler = sched;
        auto d = std::make_shared<modem::SimulatedDevice>(o);
        d->identify();
        return d;
    }
};

// Joins the details of the stored reads of one SIM, one to a line, with a null shown as empty. A
// test can thus search them all for a PIN, or compare the whole text when there is a single read.
QString reads_details(testing::Db& db, const QString& id) {
    QStringList out;
    for (const auto& r : db.sims->balance_reads(id))
        out << r.text("detail").value_or("");
    return out.join('\n');
}

}  // namespace

// The tests use three kinds of modem: the simulator in a SimWorld, a FakeDevice with scripted
// answers, and a real HilinkDevice talking HTTP to a fake server. The monitor under test is the
// same for all, and each test starts with a new world, so its clock, settings and database are its
// own.
class ChecksTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // ---- simulated modems ----

    void balance_of_each_operator_data() {
        QTest::addColumn<QString>("network");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("source");
        QTest::newRow("djezzy") << "Djezzy (d\u00e9mo)"
                                << ""
                                << ""
                                << "*766#"
                                << "ussd";
        QTest::newRow("mobilis card unknown") << "Mobilis (d\u00e9mo)"
                                              << ""
                                              << ""
                                              << "*222#"
                                              << "ussd";
        QTest::newRow("mobilis sama") << "Mobilis (d\u00e9mo)"
                                      << "sama"
                                      << ""
                                      << "*222#"
                                      << "ussd";
        QTest::newRow("ooredoo") << "Ooredoo (d\u00e9mo)"
                                 << ""
                                 << "1234"
                                 << "*200*1234#"
                                 << "ussd";
        // For this card the code carries the PIN and the USSD reply is a mere acknowledgement. The
        // balance comes later by SMS, so the stored source must be sms and some fake time has to
        // pass.
        QTest::newRow("mobilis arseli by sms") << "Mobilis (d\u00e9mo)"
                                               << "arseli"
                                               << "4321"
                                               << "*632*01*4321#"
                                               << "sms";
    }
    void balance_of_each_operator() {
        QFETCH(QString, network);
        QFETCH(QString, card);
        QFETCH(QString, pin);
        QFETCH(QString, code);
        QFETCH(QString, source);
        SimWorld w;
        auto d = w.device("SIM-1", network);
        // A SIM record is made beforehand only when the row names a card. The other rows start
        // without one, so the read also has to create it.
        if (!card.isEmpty()) {
            w.db.sims->ensure("SIM-1", "");
            w.db.sims->update("SIM-1", {{"card_type", card}});
        }
        if (!pin.isEmpty())
            w.settings.set_pin("SIM-1", pin);
        // Capturing starts just before the read, so the messages searched below are those the
        // check itself writes.
        base::LogCapture log;
        const CheckResult r = w.mon.read_balance(*d);
        QCOMPARE(r.status, QString("ok"));
        QCOMPARE(r.amount(), modem::kInitialBalanceDa);
        QCOMPARE(d->fake_client().ussd().sent(), QStringList{code});
        const auto sim = *w.db.sims->get("SIM-1");
        QCOMPARE(sim.balance_da, modem::kInitialBalanceDa);
        QCOMPARE(sim.balance_source, source);
        QVERIFY(!d->session_active());
        if (!pin.isEmpty()) {
            // The log must still show which code was sent, with the PIN alone replaced: *200*1234#
            // appears as *200*••••#. The loop after it looks for the bare digits in each message.
            QVERIFY(log.contains(QString(code).replace(pin, kMask)));
            for (const auto& m : log.messages())
                QVERIFY2(!m.contains(pin), qPrintable(m));
            QVERIFY(!r.detail.contains(pin));
            QVERIFY(!reads_details(w.db, "SIM-1").contains(pin));
        }
        if (source == "sms")
            QVERIFY(w.t >= 0.6);  // waited past the USSD acknowledgement
    }

    void pin_rules_before_sending() {
        SimWorld w;
        auto ooredoo = w.device("OO-1", "Ooredoo (d\u00e9mo)");
        // The clock is moved off its start so that the stamp of the attempt can be told from a
        // default. A read refused for want of a PIN still counts as an attempt and is stamped with
        // second 7.
        w.wall = kT0.addSecs(7);
        CheckResult r = w.mon.read_balance(*ooredoo);
        QCOMPARE(r.status, QString("no_pin"));
        QVERIFY(ooredoo->fake_client().ussd().sent().isEmpty());
        QCOMPARE(w.db.sims->get("OO-1")->balance_attempt_at, stamp_at(7));

        w.settings.set_pin("OO-1", "1234");
        // The attempt time is cleared along with setting the problem, so that the check below can
        // show that this refusal, unlike the one for a missing PIN, leaves it empty.
        w.db.sims->update("OO-1", {{"pin_problem", "locked"}, {"balance_attempt_at", storage::Value()}});
        r = w.mon.read_balance(*ooredoo);
        QCOMPARE(r.status, QString("pin_problem"));
        QCOMPARE(r.detail, QString("locked"));
        QVERIFY(ooredoo->fake_client().ussd().sent().isEmpty());
        QVERIFY(!w.db.sims->get("OO-1")->balance_attempt_at.has_value());

        // A manual read is let through in spite of the recorded problem, and its success clears
        // the problem. Otherwise a SIM once marked as locked could never be read again.
        r = w.mon.read_balance(*ooredoo, /*manual=*/true);
        QCOMPARE(r.status, QString("ok"));
        QCOMPARE(w.db.sims->get("OO-1")->pin_problem, QString());
    }

    void busy_modem_sends_nothing() {
        SimWorld w;
        auto d = w.device("DJ-1", "Djezzy (d\u00e9mo)");
        QVERIFY(d->try_begin_session());
        QCOMPARE(w.mon.read_balance(*d).status, QString("busy"));
        // The two checks differ when the modem is taken: a refused balance read leaves no attempt
        // time, while a refused number check stamps its own. Code that plans the next attempt sees
        // the two cases differently.
        QVERIFY(!w.db.sims->get("DJ-1")->balance_attempt_at.has_value());
        QCOMPARE(w.mon.detect_number(*d).status, QString("busy"));
        QCOMPARE(w.db.sims->get("DJ-1")->number_attempt_at, stamp_at(0));
        QVERIFY(d->fake_client().ussd().sent().isEmpty());
        QVERIFY(d->session_active());  // the user's claim is left alone
        d->end_session();

        // A blocked modem has no open session, yet both checks answer busy. They must also leave
        // it unclaimed, or it would stay taken once the block is lifted.
        d->set_blocked_reason(QString("limit"));
        QCOMPARE(w.mon.read_balance(*d).status, QString("busy"));
        QCOMPARE(w.mon.detect_number(*d).status, QString("busy"));
        QVERIFY(d->fake_client().ussd().sent().isEmpty());
        QVERIFY(!d->session_active());
    }

    void number_by_ussd_data() {
        QTest::addColumn<QString>("network");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("card");
        QTest::newRow("djezzy") << "Djezzy (d\u00e9mo)"
                                << ""
                                << "*99#"
                                << "";
        QTest::newRow("mobilis sama") << "Mobilis (d\u00e9mo)"
                                      << ""
                                      << "*101#"
                                      << "sama";
        QTest::newRow("mobilis arseli") << "Mobilis (d\u00e9mo)"
                                        << "0660123456"
                                        << "*101#"
                                        << "arseli";
    }
    void number_by_ussd() {
        QFETCH(QString, network);
        QFETCH(QString, phone);
        QFETCH(QString, code);
        QFETCH(QString, card);
        SimWorld w;
        auto d = w.device("M-1", network, phone);
        const CheckResult r = w.mon.detect_number(*d);
        QCOMPARE(r.status, QString("ok"));
        // A row without a phone leaves the device option empty, and the simulator then answers
        // with the demonstration number for that network.
        const QString expected = phone.isEmpty() ? modem::demo_number(modem::_kind(network)) : phone;
        QCOMPARE(r.number(), expected);
        QCOMPARE(r.detail, card);
        QCOMPARE(d->fake_client().ussd().sent(), QStringList{code});
        const auto sim = *w.db.sims->get("M-1");
        QCOMPARE(sim.phone_number, expected);
        // No card type was stored before the check, so this value was learnt from the operator's
        // reply. The same value is handed back as the result's detail, which is empty for Djezzy.
        QCOMPARE(sim.card_type, card);
        QCOMPARE(sim.number_source, QString("ussd"));
        QVERIFY(!d->session_active());
    }

    void number_by_sms_on_ooredoo() {
        SimWorld w;
        auto d = w.device("OO-1", "Ooredoo (d\u00e9mo)");
        // An older message holding a number is not the answer.
        w.wall = kT0.addSecs(-6);
        d->fake_client().sms().receive("Votre num\u00e9ro est : 0555999999");
        w.wall = kT0;
        const CheckResult r = w.mon.detect_number(*d);
        QCOMPARE(r.status, QString("ok"));
        QCOMPARE(r.number(), QString("0555123456"));
        const auto sent = d->fake_client().sms().sent();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].first, QStringList{"333"});
        QCOMPARE(sent[0].second, QString("num"));
        QCOMPARE(w.db.sims->get("OO-1")->number_source, QString("sms"));
        QVERIFY(d->fake_client().ussd().sent().isEmpty());
    }

    void number_sms_date_bound_data() {
        QTest::addColumn<qint64>("dated");  // seconds from the start of the exchange
        QTest::addColumn<QString>("status");
        // The lower date bound is the start of the exchange less 5 seconds, edge included. At 6
        // seconds the message is ignored, and the check waits to the end and gives up as
        // unreadable.
        QTest::newRow("5 s before: the clocks may differ that much") << qint64(-5) << "ok";
        QTest::newRow("6 s before: an older message") << qint64(-6) << "unreadable";
    }
    void number_sms_date_bound() {
        QFETCH(qint64, dated);
        QFETCH(QString, status);
        World w;
        testing::FakeDevice d(QString("OO-1"), QString("Ooredoo"));
        d.client.add_sms("1", stamp_at(dated), "Votre numero est 0555123456");
        const CheckResult r = w.mon.detect_number(d);
        QCOMPARE(r.status, status);
        QCOMPARE(w.db.sims->get("OO-1")->phone_number, status == "ok" ? QString("0555123456") : QString());
        // One request goes out in both rows: finding no usable answer does not make the check send
        // again.
        QCOMPARE(d.client.sms_sent.size(), 1);
    }

    // While a check holds a modem's dialogue, the monitor says so (the top-up page tells a SIM being checked
    // from one taken by a dialogue); not before, not after, and not for a modem it could not claim.
    void checking_while_the_claim_lasts() {
        World w;
        testing::FakeDevice d(QString("DJ-1"), QString("Djezzy"));
        QList<bool> seen;
        // Two facts are sampled at each sleep: that the monitor reports the check and that the
        // modem is claimed. One false anywhere in the list means they were out of step at some
        // point of the wait.
        w.after_sleep = [&] { seen << w.mon.checking("DJ-1") << d.session_active(); };
        QVERIFY(!w.mon.checking("DJ-1"));
        w.mon.read_balance(d);  // no reply: the wait runs its course
        QVERIFY(!seen.isEmpty());
        QVERIFY(!seen.contains(false));
        QVERIFY(!w.mon.checking("DJ-1"));
        QVERIFY(!d.session_active());

        QVERIFY(d.try_begin_session());  // a dialogue holds it
        seen.clear();
        w.mon.read_balance(d);
        // The claim failed, so the read came back without a single sleep and the hook never ran.
        // The monitor must not report a check here, because the modem is held by someone else.
        QVERIFY(seen.isEmpty());
        QVERIFY(!w.mon.checking("DJ-1"));
        d.end_session();
    }

    void number_by_sms_gives_up_after_45_seconds() {
        World w;
        testing::FakeDevice d(QString("OO-1"), QString("Ooredoo"));
        const CheckResult r = w.mon.detect_number(d);
        QCOMPARE(r.status, QString("unreadable"));
        QCOMPARE(r.detail, QString());
        // Fifteen waits of 3 seconds make the 45 seconds. The upper bound of 48 rules out a
        // sixteenth.
        QVERIFY(w.t >= 45.0 && w.t < 48.0);
        QCOMPARE(w.sleeps, 15);  // 3 s between inbox reads with the default poll interval
        QCOMPARE(d.client.sms_sent.size(), 1);
    }

    void balance_waits_and_sms_watch_data() {
        QTest::addColumn<QString>("network");
        QTest::addColumn<QString>("card");
        QTest::addColumn<double>("mobilis_wait");  // the setting; 0 = default
        QTest::addColumn<bool>("sms_answer");      // an SMS with the balance arrives after the send
        QTest::addColumn<double>("waited");        // fake seconds the read took
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("source");
        // This network's read does not watch the inbox, so the first reply ends it even though it
        // holds no amount. No fake time passes at all.
        QTest::newRow("djezzy: no watch, first reply") << "Djezzy"
                                                       << "" << 0.0 << false << 0.0 << "unreadable"
                                                       << "";
        QTest::newRow("sama: watched, ussd wait") << "ALG Mobilis"
                                                  << "sama" << 0.0 << false << 10.0 << "unreadable"
                                                  << "";
        // The SMS is put in the inbox after the first sleep, so the read ends at the next look,
        // after about 0.15 seconds, instead of using up its 10.
        QTest::newRow("sama: answered by sms") << "ALG Mobilis"
                                               << "sama" << 0.0 << true << 0.15 << "ok"
                                               << "sms";
        // For this card the wait has a floor of 20 seconds, twice that of the sama row under the
        // same setting. The next row sets 30, which is above the floor and is used as it is.
        QTest::newRow("arseli: at least 20 s") << "ALG Mobilis"
                                               << "arseli" << 0.0 << false << 20.0 << "unreadable"
                                               << "";
        QTest::newRow("arseli: longer setting") << "ALG Mobilis"
                                                << "arseli" << 30.0 << false << 30.0 << "unreadable"
                                                << "";
    }
    void balance_waits_and_sms_watch() {
        QFETCH(QString, network);
        QFETCH(QString, card);
        QFETCH(double, mobilis_wait);
        QFETCH(bool, sms_answer);
        QFETCH(double, waited);
        QFETCH(QString, status);
        QFETCH(QString, source);
        World w;
        testing::FakeDevice d(QString("M-1"), network);
        const QString ack = QStringLiteral("Votre demande est en cours de traitement");
        // Each code gets the same acknowledgement without an amount, so the USSD side can never
        // supply the balance. What differs between rows is how long the read waits and whether the
        // SMS comes.
        d.client.answers = {{"*766#", ack}, {"*222#", ack}, {"*632*01*4321#", ack}};
        w.db.sims->ensure("M-1", "");
        if (!card.isEmpty())
            w.db.sims->update("M-1", {{"card_type", card}});
        w.settings.set_pin("M-1", "4321");
        if (mobilis_wait > 0)
            w.settings.set(&app::SettingsData::mobilis_wait_seconds, mobilis_wait);
        if (sms_answer) {
            // The hook runs after each sleep, and the test for an empty inbox makes it deliver one
            // message, not one per sleep. Coming after the send, it stands for a real answer and
            // not for an old message.
            w.after_sleep = [&] {
                if (d.client.inbox.isEmpty())
                    d.client.add_sms("7", stamp_at(0), "Solde 700 DA");
            };
        }
        const CheckResult r = w.mon.read_balance(d);
        QCOMPARE(r.status, status);
        // The upper margin of 0.2 leaves room for a last polling step past the limit, yet still
        // fails if a read waits for a whole extra period.
        QVERIFY2(w.t >= waited && w.t < waited + 0.2, qPrintable(QString::number(w.t)));
        if (status == "ok") {
            QCOMPARE(r.amount(), 700);
            QCOMPARE(w.db.sims->get("M-1")->balance_source, source);
        } else {
            QCOMPARE(r.detail, ack);  // the acknowledgement is what came, booked as unreadable
            QCOMPARE(reads_details(w.db, "M-1"), ack);
        }
        QCOMPARE(d.client.sent.size(), 1);
    }

    void check_result_defaults() {
        // A result built from a status alone carries neither an amount nor a number. Callers must
        // test for a value first, as a refusal such as busy has none.
        const CheckResult r(QStringLiteral("busy"));
        QVERIFY(!r.has_value());
        QVERIFY(!r.amount() && !r.number());
        QCOMPARE(r.detail, QString());
    }

    void number_unknown_operator() {
        World w;
        testing::FakeDevice d(QString("X-1"), QString("Orange"));
        // A network the monitor has no codes for is refused by both checks before anything goes to
        // the modem.
        QCOMPARE(w.mon.detect_number(d).status, QString("not_configured"));
        QCOMPARE(w.mon.read_balance(d).status, QString("not_configured"));
        QVERIFY(d.client.sent.isEmpty());
    }

    // ---- the fake Hi-Link modem over HTTP ----

    void hilink_replies_data() {
        QTest::addColumn<QString>("reply");  // "" = the network never answers
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("pin_problem");
        QTest::addColumn<qint64>("amount");  // with "ok"
        // The balance happens to equal the PIN, so the shown text is masked while the amount must
        // still be 1234. The amount therefore has to be read from the reply before masking, since
        // the masked text no longer holds it.
        QTest::newRow("balance equal to the PIN") << "Votre solde: 1234 DA, bonus 50 DA"
                                                  << "ok"
                                                  << "Votre solde: " + kMask + " DA, bonus 50 DA"
                                                  << "" << qint64(1234);
        // The PIN's digits inside a longer number: the answer is kept as the operator wrote it.
        QTest::newRow("balance and reference holding the PIN") << "Votre solde: 51234 DA, ref 12340"
                                                               << "ok"
                                                               << "Votre solde: 51234 DA, ref 12340"
                                                               << "" << qint64(51234);
        // A balance with decimals holding the PIN's digits: the answer stored and shown as written.
        QTest::newRow("balance with decimals holding the PIN") << "Votre credit est de 1234.50 DA"
                                                               << "ok"
                                                               << "Votre credit est de 1234.50 DA"
                                                               << "" << qint64(1234);
        QTest::newRow("balance with a decimal comma holding the PIN") << "Votre solde est 1234,00 DA"
                                                                      << "ok"
                                                                      << "Votre solde est 1234,00 DA"
                                                                      << "" << qint64(1234);
        // The PIN echoed in Arabic-Indic digits is masked.
        QTest::newRow("PIN echoed in arabic-indic digits") << "تم استلام الرمز ١٢٣٤"
                                                           << "unreadable"
                                                           << "تم استلام الرمز " + kMask << "" << qint64(0);
        // For a PIN problem the detail is the short word for the problem and not the operator's
        // sentence. The same word is stored with the SIM, where it stops later automatic reads.
        QTest::newRow("wrong PIN") << "Votre code PIN est incorrect"
                                   << "pin_problem"
                                   << "wrong"
                                   << "wrong" << qint64(0);
        QTest::newRow("locked SIM") << "Carte SIM bloqu\u00e9e apres 3 tentatives"
                                    << "pin_problem"
                                    << "locked"
                                    << "locked" << qint64(0);
        QTest::newRow("no amount") << "Service momentanement indisponible"
                                   << "unreadable"
                                   << "Service momentanement indisponible"
                                   << "" << qint64(0);
        QTest::newRow("no answer") << ""
                                   << "unreadable"
                                   << ""
                                   << "" << qint64(0);
    }
    void hilink_replies() {
        QFETCH(QString, reply);
        QFETCH(QString, status);
        QFETCH(QString, detail);
        QFETCH(QString, pin_problem);
        QFETCH(qint64, amount);
        World w;
        w.settings.set(&app::SettingsData::ussd_wait_seconds, 1.0);
        testing::FakeHilink server;
        // The fake server tells its modems apart by loopback address, so the address given here
        // must be the one the HilinkDevice is opened with.
        auto& m = server.modem("127.0.0.2");
        m.set_info("SN-OO", "IMEI-OO", "E3372");
        m.set_plmn("Ooredoo", "OOREDOO");
        if (!reply.isEmpty())
            m.script_ussd(reply, 2);
        modem::HilinkDevice d("127.0.0.2", server.gateway(), 2.0);
        // The device has to be identified first: the PIN, the SIM record and the stored reads are
        // all kept under the serial SN-OO that it then reports.
        QVERIFY(d.identify());
        w.settings.set_pin("SN-OO", "1234");
        base::LogCapture log;
        const CheckResult r = w.mon.read_balance(d);
        QCOMPARE(r.status, status);
        QCOMPARE(r.detail, detail);
        QCOMPARE(m.ussd_sent(), QStringList{"*200*1234#"});
        // A lower bound, not an exact count, so the monitor may release the USSD session more
        // often than this. The claim on the modem must be gone as well, whatever the reply was.
        QVERIFY(m.ussd_releases() >= 2);
        QVERIFY(!d.session_active());
        const auto sim = *w.db.sims->get("SN-OO");
        QCOMPARE(sim.pin_problem, pin_problem);
        if (status == "ok") {
            QCOMPARE(r.amount(), amount);
            QCOMPARE(sim.balance_da, amount);
            // This is the SIM's first read, so there is nothing to compare it with and it becomes
            // the expected balance directly.
            QCOMPARE(sim.expected_da, amount);
        } else {
            // An unreadable reply, a PIN problem and silence each count as one failed read.
            QCOMPARE(sim.balance_failures, 1);
        }
        if (reply.isEmpty())
            QCOMPARE(reads_details(w.db, "SN-OO"), QString("no_response"));
        // The PIN never stands as a number of its own in the log or the stored reads.
        for (const auto& msg : log.messages())
            QVERIFY2(!shows_pin(msg, "1234"), qPrintable(msg));
        // A plain search for the digits would fail on 51234 or 12340, which are kept on purpose.
        // The helper objects only to the PIN standing alone, in whatever digits it is written.
        QVERIFY(!shows_pin(reads_details(w.db, "SN-OO"), "1234"));
        if (status == "ok")
            QCOMPARE(reads_details(w.db, "SN-OO"), detail);
    }

    void hilink_send_failure_frees_the_modem() {
        World w;
        testing::FakeHilink server;
        auto& m = server.modem("127.0.0.3");
        m.set_info("SN-DJ", "IMEI-DJ", "E3372");
        m.set_plmn("Djezzy", "DJEZZY");
        // The send itself is refused with an error, so the check fails before there is any reply
        // to wait for.
        m.set_reply("POST", "ussd/send", testing::FakeReply::error(100002, "No support"));
        modem::HilinkDevice d("127.0.0.3", server.gateway(), 2.0);
        QVERIFY(d.identify());
        const CheckResult r = w.mon.read_balance(d);
        QCOMPARE(r.status, QString("error"));
        // Only the start of the message is compared, as what follows it comes from the modem's
        // error.
        QVERIFY(r.detail.startsWith("Echec de l'envoi USSD: "));
        // A failed send must clean up like a finished read: the USSD session is released and the
        // claim dropped. The failure is also counted for the SIM.
        QVERIFY(m.ussd_releases() >= 2);
        QVERIFY(!d.session_active());
        QCOMPARE(w.db.sims->get("SN-DJ")->balance_failures, 1);
        // The scripted error is removed, and the same device object is used again. This shows that
        // the failed send left nothing behind in it that would block the next read.
        m.clear_replies();
        m.script_ussd("VOTRE SOLDE EST 900 DA");
        QCOMPARE(w.mon.read_balance(d).status, QString("ok"));  // not refused as busy
    }

    void hilink_number_by_sms() {
        World w;
        testing::FakeHilink server;
        auto& m = server.modem("127.0.0.4");
        m.set_info("SN-O2", "IMEI-O2", "E3372");
        m.set_plmn("Ooredoo DZ", "OOREDOO");
        // Both messages hold a number, but the first is dated a minute before the exchange and
        // must be ignored. The second, one second after the start, is the answer. Taking the first
        // match in the list would give the wrong number.
        m.set_sms({{"40001", "Ooredoo", stamp_at(-60), "Votre numero est 0555000111"},
                   {"40002", "Ooredoo", stamp_at(1), "Votre numero est 0555123987"}});
        modem::HilinkDevice d("127.0.0.4", server.gateway(), 2.0);
        QVERIFY(d.identify());
        const CheckResult r = w.mon.detect_number(d);
        QCOMPARE(r.status, QString("ok"));
        QCOMPARE(r.number(), QString("0555123987"));
        QCOMPARE(m.sms_sent().size(), 1);
        // The request is checked in the XML body the modem received, so the test covers the path
        // through HilinkDevice down to the recipient and the text. It goes out once and no USSD
        // code is sent.
        QVERIFY(m.sms_sent()[0].contains("<Phone>333</Phone>"));
        QVERIFY(m.sms_sent()[0].contains("<Content>num</Content>"));
        QVERIFY(m.ussd_sent().isEmpty());
    }
};

#include "test_checks.moc"

QTEST_GUILESS_MAIN(ChecksTest)
