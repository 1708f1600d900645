// Simulated modems end to end through the device interface, on a clock moved by hand.
#include "base/clock.h"
#include "modem/simulator.h"

#include <QTest>
#include <map>

using namespace parlune;
using namespace parlune::modem;

namespace {

// The simulation's clock and timer queue, moved by the test.
class ManualScheduler : public SimScheduler {
public:
    // Time starts at a non-zero point and moves only in advance(), so a test sees exactly the
    // delays it asks for and no real waiting.
    TimePoint t = TimePoint(std::chrono::hours(1));
    // Sorted by due time. Tasks with the same due time stay in the order they were queued, which
    // std::multimap guarantees for emplace.
    std::multimap<TimePoint, std::function<void()>> tasks;

    TimePoint now() const override { return t; }
    // Queues the task and returns, even when its due time has already come. Nothing queued here
    // runs before the next advance(), so whatever a test sees without advancing did not come
    // through this queue.
    void call_at(TimePoint when, std::function<void()> task) override {
        tasks.emplace(when, std::move(task));
    }
    // Moves the time first, then runs what has come due, earliest first, on the calling thread. A
    // task that reads now() therefore sees the end of the step, not its own due time.
    void advance(double seconds) {
        t += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        // The front of the queue is looked up again on each turn, so a task queued by a running
        // task still runs in this call if it is due by t.
        while (!tasks.empty() && tasks.begin()->first <= t) {
            // The task is moved out and its entry erased before it runs. It may call call_at()
            // itself, and an entry it put at the front would be the one erased if the erase came
            // afterwards.
            auto task = std::move(tasks.begin()->second);
            tasks.erase(tasks.begin());
            task();
        }
    }
};

// init() installs this as the wall clock, so the Date of a received SMS can be compared with a
// fixed text.
const QString kDemoDate = QStringLiteral("2026-03-14 09:26:53");

// Reading uses the reply up. With nothing pending, ussd_get throws ModemError through run, and
// several tests rely on that to show that no reply is there.
QString content_of(ModemDevice& device) {
    return device.run([](ModemClient& c) { return c.ussd_get(); }).value("content").toString();
}

// Asks for the first page of up to twenty messages, newest first. A missing key becomes an empty
// map or list on the way, so an empty inbox gives an empty list.
QVariantList inbox_of(ModemDevice& device) {
    const ReplyMap list = device.run([](ModemClient& c) { return c.sms_get_sms_list(1, 20); });
    return list.value("Messages").toMap().value("Message").toList();
}

}  // namespace

// QtTest calls init() and cleanup() around each test and each data row, so every one starts with
// fresh modems at their starting credit, an empty task queue and a fixed date. Tests reach the
// modems through ModemDevice::run where the path matters and through fake_client() where they need
// the simulator's own books.
class SimulatorTest : public QObject {
    Q_OBJECT

    std::shared_ptr<ManualScheduler> clock;
    // The accessors below rely on the order in which demo_devices returns the modems.
    QList<std::shared_ptr<SimulatedDevice>> demo;
    // Replaces the wall clock for as long as it lives. It is separate from the scheduler's clock:
    // advance() does not move the date.
    std::unique_ptr<base::ScopedWallClock> wall;

    ModemDevice& djezzy() { return *demo[0]; }
    ModemDevice& mobilis() { return *demo[1]; }
    ModemDevice& ooredoo() { return *demo[2]; }

    // One user action: the send, nothing readable before the latency, then the reply once.
    QString ask(ModemDevice& device, const QString& text) {
        // The false tells run not to repeat the call after a failure. A repeated send would count
        // as a second user action.
        device.run([&](ModemClient& c) { c.ussd_send(text); }, false);
        // The default latency is 0.6 s. At 0.59 s the reply must still be hidden, and the 0.01 s
        // added further down makes it due.
        clock->advance(0.59);
        bool early = false;
        // This early read must fail and must also leave the pending reply in place, because the
        // same reply is read at the end.
        try {
            device.run([](ModemClient& c) { return c.ussd_get(); });
            early = true;
        } catch (const ModemError& e) {
            // A failure with another text counts as early too, so the normal path is open only to
            // the one expected error.
            if (QString::fromUtf8(e.what()) != QLatin1String("no ussd data"))
                early = true;
        }
        // QCOMPARE returns from the function without a value and cannot be used in one that
        // returns a QString. The marker text makes the caller's own comparison fail instead.
        if (early)
            return QStringLiteral("<reply readable before the latency>");
        clock->advance(0.01);
        return content_of(device);
    }

    // Reads the amount from the simulator itself, without a code that would disturb an open
    // dialogue. The cast is valid only for a SimulatedDevice, so no other kind of modem may be
    // passed.
    qint64 balance(ModemDevice& device) {
        return static_cast<SimulatedDevice&>(device).fake_client().ussd().balance_da();
    }

private Q_SLOTS:
    void init() {
        wall = std::make_unique<base::ScopedWallClock>(
            [] { return QDateTime::fromString(kDemoDate, base::kStampFormat); });
        // A new scheduler for each test also drops the tasks the previous test left waiting, once
        // nothing else holds the old one.
        clock = std::make_shared<ManualScheduler>();
        demo = demo_devices(clock);
        // Identification fills in what info() shows, so the tests can compare it without a first
        // step of their own.
        for (auto& d : demo)
            d->identify();
    }
    // The modems go while the fixed date is still in place; the real wall clock comes back last.
    void cleanup() {
        demo.clear();
        wall.reset();
    }

    void demoModems() {
        const ModemInfo info = mobilis().info();
        ModemInfo expected;
        expected.device_id = "DEMO-0002";
        expected.model = "Simulated E3372";
        expected.operator_name = QString::fromUtf8("Mobilis (démo)");
        expected.source_ip = "127.0.0.2";
        expected.signal_bars = 4;
        // info() shows the network as a word, while the raw status read further down gives the
        // number 19.
        expected.network_type = "LTE";
        expected.sim_status = "1";
        expected.state = "ready";
        expected.simulated = true;
        QCOMPARE(info, expected);
        QCOMPARE(djezzy().info().device_id, QString("DEMO-0001"));
        QCOMPARE(djezzy().source_ip(), QString("127.0.0.1"));
        QCOMPARE(ooredoo().info().operator_name, QString::fromUtf8("Ooredoo (démo)"));
        QCOMPARE(demo[0]->fake_client().phone(), QString("0770123456"));
        QCOMPARE(demo[1]->fake_client().phone(), QString("0661234567"));
        QCOMPARE(demo[2]->fake_client().phone(), QString("0555123456"));
        // The fixed readings of the client itself.
        const ReplyMap status = mobilis().run([](ModemClient& c) { return c.monitoring_status(); });
        QCOMPARE(status, (ReplyMap{{"SignalIcon", "4"}, {"CurrentNetworkType", "19"}, {"SimStatus", "1"}}));
        QCOMPARE(mobilis().run([](ModemClient& c) { return c.device_information(); }),
                 (ReplyMap{{"SerialNumber", "DEMO-0002"}, {"DeviceName", "Simulated E3372"}}));
        QCOMPARE(mobilis().run([](ModemClient& c) { return c.net_current_plmn(); }),
                 (ReplyMap{{"FullName", QString::fromUtf8("Mobilis (démo)")}}));
        // The claim and the shown state.
        QVERIFY(mobilis().try_begin_session());
        QCOMPARE(mobilis().info().state, QString("busy"));
        mobilis().end_session();
    }

    // Covers a device built from default options, then the same options changed step by step. Each
    // device is built from the options as they stand at that moment.
    void defaults() {
        SimulatedDeviceOptions options;
        options.scheduler = clock;
        SimulatedDevice device(options);
        QVERIFY(device.identify());
        // A second identification of the same device succeeds as well.
        QVERIFY(device.identify());
        QCOMPARE(device.info().device_id, QString("SIM0000001"));
        QCOMPARE(device.info().operator_name, QString("Demo Telecom"));
        QCOMPARE(device.info().source_ip, QString("127.0.0.1"));
        QCOMPARE(device.gateway_ip(), QString("127.0.0.1"));
        QCOMPARE(device.fake_client().phone(), QString("0661000000"));
        QVERIFY(device.simulated());

        options.operator_name = "Djezzy";
        options.phone = "0699999999";
        // An empty script does not mean a modem without menus: the default script is used, as the
        // first screen shown for the code proves.
        options.script = UssdScript{};
        SimulatedDevice custom(options);
        QCOMPARE(custom.fake_client().phone(), QString("0699999999"));
        custom.identify();
        QCOMPARE(ask(custom, "*123#"), default_script().first().second.screen);

        // A script is a list of named states, each with its screen and its answers. An answer that
        // leads to std::nullopt ends the dialogue, and the modem then sends its farewell text.
        UssdScript own = {{"root", {"Menu\n1. Fin", {{"1", std::nullopt}}}}};
        options.script = own;
        SimulatedDevice scripted(options);
        scripted.identify();
        QCOMPARE(ask(scripted, "#1#"), QString("Menu\n1. Fin"));
        QCOMPARE(ask(scripted, "1"), QString("Merci et a bientot."));
    }

    // The match ignores case and surrounding text. When two names occur, a fixed precedence
    // decides and not the position: the third case gives the name that stands second. An unknown
    // operator gives an empty string.
    void operatorKind() {
        QCOMPARE(_kind("MOBILIS"), QString("mobilis"));
        QCOMPARE(_kind(QString::fromUtf8("Mobilis (démo)")), QString("mobilis"));
        QCOMPARE(_kind("Ooredoo via Djezzy"), QString("djezzy"));
        QCOMPARE(_kind("Mobilis Ooredoo"), QString("mobilis"));
        QCOMPARE(_kind("Demo Telecom"), QString());
    }

    void djezzyTransfer() {
        const QString confirm = "Confirmer le transfert de 100 DA vers 0770123456 ?\n1. Oui\n2. Non";
        // A release with no dialogue open must be accepted quietly.
        djezzy().run([](ModemClient& c) { c.ussd_release(); });
        QCOMPARE(ask(djezzy(), "*760*0770123456*100*1234#"), confirm);
        // A wrong answer repeats the same question under an error line and leaves the transfer
        // waiting, so the "1" that follows still confirms it.
        QCOMPARE(ask(djezzy(), "3"), "Choix invalide.\n" + confirm);
        QCOMPARE(ask(djezzy(), "1"),
                 QString("Le transfert de 100 DA A ETE EFFECTUE VERS LE NUMERO 0770123456."));
        // 3420 - 100 = 3320. The wrong answer before the confirmation cost nothing.
        QCOMPARE(balance(djezzy()), 3320);
        QCOMPARE(ask(djezzy(), "*766#"), QString("VOTRE SOLDE EST 3320 DA. Validite 31/12/2026"));

        // "2" ends the dialogue and spends nothing; leading zeros show as typed, count as the number.
        QCOMPARE(ask(djezzy(), "*760*1*0770123456*0100*1234#"),
                 QString("Confirmer le transfert de 0100 DA vers 0770123456 ?\n1. Oui\n2. Non"));
        QCOMPARE(ask(djezzy(), "2"), QString("Merci et a bientot."));
        QCOMPARE(balance(djezzy()), 3320);
        // The "2" closed the dialogue, so this "1" is read as a code of its own and refused.
        QCOMPARE(ask(djezzy(), "1"), QString("Connection MMI invalide ou code USSD incorrect."));
        QCOMPARE(ask(djezzy(), "*760*0770123456*0100*1234#"),
                 QString("Confirmer le transfert de 0100 DA vers 0770123456 ?\n1. Oui\n2. Non"));
        QCOMPARE(ask(djezzy(), "1"),
                 QString("Le transfert de 100 DA A ETE EFFECTUE VERS LE NUMERO 0770123456."));
        // 3320 - 100 = 3220: the "0100" was booked as the number 100.
        QCOMPARE(balance(djezzy()), 3220);
        QVERIFY(inbox_of(djezzy()).isEmpty());
    }

    // This modem answers a confirmed transfer twice: with an acknowledgement by USSD and with the
    // result by SMS. Both appear only when the latency has passed.
    void mobilisTransferAnsweredBySms() {
        QCOMPARE(ask(mobilis(), "*630*0661234567*01*500*1234#"),
                 QString("Confirmer le transfert de 500 DA vers 0661234567 ?\n1. Oui\n2. Non"));
        // Sent by hand and not through ask(), so that the inbox can be looked at while the answer
        // is still on its way.
        mobilis().run([](ModemClient& c) { c.ussd_send("1"); }, false);
        QVERIFY(inbox_of(mobilis()).isEmpty());
        clock->advance(0.599);
        QVERIFY(inbox_of(mobilis()).isEmpty());
        QVERIFY_THROWS_EXCEPTION(ModemError, content_of(mobilis()));
        // 0.599 + 0.001 reaches the 0.6 s latency exactly; a delivery is due at that instant, not
        // after it.
        clock->advance(0.001);
        QCOMPARE(content_of(mobilis()),
                 QString::fromUtf8("Votre demande est prise en charge, un sms vous sera envoyé."));
        const QVariantList inbox = inbox_of(mobilis());
        QCOMPARE(inbox.size(), 1);
        QCOMPARE(inbox[0].toMap(),
                 (ReplyMap{{"Index", "40001"},
                           {"Date", kDemoDate},
                           {"Content", "Vous avez recharger un montant de 500 DA au 0661234567. Merci."},
                           {"Phone", "Operateur"}}));
        // 3420 - 500 = 2920.
        QCOMPARE(balance(mobilis()), 2920);
    }

    void refusedAndUnclearAmounts_data() {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<qint64>("balance");
        QTest::newRow("999") << "999"
                             << "VOUS NE POUVEZ PAS EFFECTUER CETTE OPERATION" << qint64(3420);
        QTest::newRow("0999") << "0999"
                              << "VOUS NE POUVEZ PAS EFFECTUER CETTE OPERATION" << qint64(3420);
        // The reply reports an error although the money is gone: 3420 - 777 = 2643. A caller must
        // not read this text as proof that nothing was spent.
        QTest::newRow("777") << "777"
                             << "Erreur systeme. Veuillez reessayer plus tard." << qint64(3420 - 777);
    }
    void refusedAndUnclearAmounts() {
        QFETCH(QString, amount);
        QFETCH(QString, reply);
        // This local name hides the helper of the same name, hence this->balance below.
        QFETCH(qint64, balance);
        // The same three outcomes hold on each demonstration modem, whatever its operator.
        for (ModemDevice* device : {&djezzy(), &mobilis(), &ooredoo()}) {
            QCOMPARE(ask(*device, "*633*0555123456*" + amount + "*1234#"),
                     "Confirmer le transfert de " + amount + " DA vers 0555123456 ?\n1. Oui\n2. Non");
            QCOMPARE(ask(*device, "1"), reply);
            QCOMPARE(this->balance(*device), balance);
            // Far longer than the latency, so an SMS on its way would have arrived by now.
            clock->advance(5);
            QVERIFY(inbox_of(*device).isEmpty());
        }
    }

    void otherOperatorsResults() {
        QCOMPARE(ask(ooredoo(), "*580*0555000111*250*12345678#"),
                 QString("Confirmer le transfert de 250 DA vers 0555000111 ?\n1. Oui\n2. Non"));
        QCOMPARE(ask(ooredoo(), "1"),
                 QString::fromUtf8("Recharge de l'abonné 0555000111 de 250 DA realisee avec succes."));
        SimulatedDeviceOptions options;
        options.scheduler = clock;
        SimulatedDevice plain(options);
        plain.identify();
        // The question itself is not checked here; the call is needed to open the confirmation
        // that the next "1" answers.
        ask(plain, "*696*0770000000*50*123#");
        QCOMPARE(ask(plain, "1"), QString("Votre transfert a ete transfere avec succes."));
        // Balances are kept per modem; the shared default script never gains the confirmation state.
        QCOMPARE(balance(ooredoo()), 3170);
        QCOMPARE(balance(plain), 3370);
        QCOMPARE(balance(djezzy()), 3420);
        for (const auto& state : default_script())
            QVERIFY(state.first != QLatin1String("vantro_confirm"));
        QCOMPARE(default_script().size(), 10);
    }

    void balanceAndNumberCodes() {
        QCOMPARE(ask(djezzy(), "*766#"), QString("VOTRE SOLDE EST 3420 DA. Validite 31/12/2026"));
        QCOMPARE(ask(mobilis(), "*222#"), QString("Sama, Solde 3.420,00DA"));
        QCOMPARE(ask(ooredoo(), "*200*1234#"), QString("Votre credit Storm-Credit est 3420 Dinar"));
        // The number is given in international form: the leading 0 of 0770123456 is replaced by
        // 213.
        QCOMPARE(ask(djezzy(), "*99#"), QString("MSISDN: 213770123456"));
        QCOMPARE(ask(mobilis(), "*101#"), QString::fromUtf8("votre numéro est : 213661234567"));
        QCOMPARE(ask(ooredoo(), "*99#"), QString::fromUtf8("votre numéro est : 213555123456"));
        // The Arabic acknowledgement, then the balance SMS after the latency, on a modem of any kind.
        QCOMPARE(ask(djezzy(), "*632*01*1234#"),
                 QString::fromUtf8("تم استلام طلبك، سيتم إرسال رسالة نصية لك.Mobilis"));
        const QVariantList inbox = inbox_of(djezzy());
        QCOMPARE(inbox.size(), 1);
        QCOMPARE(inbox[0].toMap().value("Content").toString(),
                 QString("GTS est : 3420.00 DZD .\nMOBILIS est : 1950.00 DZD ."));
        // Not balance codes: any other *...# opens the menu.
        const QString root = default_script().first().second.screen;
        // The balance code needs a further field, as in *200*1234# above. Without it the text is
        // an ordinary code and opens the menu.
        QCOMPARE(ask(djezzy(), "*200#"), root);
        QCOMPARE(ask(djezzy(), "*632*01#"), root);
        QCOMPARE(ask(djezzy(), "#12#"), root);
    }

    void groupedBalance_data() {
        QTest::addColumn<qint64>("spent");
        QTest::addColumn<QString>("sama");
        QTest::addColumn<QString>("plain");
        // Each row spends enough to reach the amount in its name, for example 3420 - 2421 = 999.
        // The negative rows guard the grouping: the sign is no digit, so -996580 must become
        // -996.580 and not start with a separator.
        QTest::newRow("999") << qint64(2421) << "Sama, Solde 999,00DA"
                             << "VOTRE SOLDE EST 999 DA. Validite 31/12/2026";
        QTest::newRow("-580") << qint64(4000) << "Sama, Solde -580,00DA"
                              << "VOTRE SOLDE EST -580 DA. Validite 31/12/2026";
        QTest::newRow("-996580") << qint64(1000000) << "Sama, Solde -996.580,00DA"
                                 << "VOTRE SOLDE EST -996580 DA. Validite 31/12/2026";
        QTest::newRow("-1996580") << qint64(2000000) << "Sama, Solde -1.996.580,00DA"
                                  << "VOTRE SOLDE EST -1996580 DA. Validite 31/12/2026";
    }
    void groupedBalance() {
        QFETCH(qint64, spent);
        QFETCH(QString, sama);
        QFETCH(QString, plain);
        // A transfer larger than the credit is not refused, which is how the balance gets below
        // zero.
        ask(djezzy(), "*760*0770123456*" + QString::number(spent) + "*1234#");
        ask(djezzy(), "1");
        // The code decides the wording, not the operator: this modem answers both codes, each in
        // its own format.
        QCOMPARE(ask(djezzy(), "*222#"), sama);
        QCOMPARE(ask(djezzy(), "*766#"), plain);
    }

    void menusAndInvalidAnswers() {
        const UssdScript& script = default_script();
        // Finds a screen by the name of its state. An unknown name gives an empty string, so a
        // misspelt name fails the comparison with a real screen.
        auto screen = [&](const char* name) {
            for (const auto& s : script)
                if (s.first == QLatin1String(name))
                    return s.second.screen;
            return QString();
        };
        const QString mmi = "Connection MMI invalide ou code USSD incorrect.";
        QCOMPARE(ask(ooredoo(), "1"), mmi);
        QCOMPARE(ask(ooredoo(), "*123#"), screen("root"));
        // Answers are compared as typed: the leading space makes this one invalid, and the
        // dialogue stays at the root screen.
        QCOMPARE(ask(ooredoo(), " 1"), "Choix invalide.\n" + screen("root"));
        QCOMPARE(ask(ooredoo(), "3"), screen("transfer_number"));
        // The number and amount screens accept whatever is typed, even an empty text, and move on.
        QCOMPARE(ask(ooredoo(), ""), screen("transfer_amount"));
        QCOMPARE(ask(ooredoo(), "abc"), screen("transfer_confirm"));
        QCOMPARE(ask(ooredoo(), "1"), screen("done"));
        // The last screen offers no "1" but keeps the dialogue open, so the answer is invalid
        // instead of an unknown code.
        QCOMPARE(ask(ooredoo(), "1"), "Choix invalide.\n" + screen("done"));
        QCOMPARE(balance(ooredoo()), 3420);
        // A code sent inside an open dialogue starts again from the root.
        QCOMPARE(ask(ooredoo(), "#2#"), screen("root"));
        QCOMPARE(ask(ooredoo(), "2"), screen("balance"));
        QCOMPARE(ask(ooredoo(), "9"), "Choix invalide.\n" + screen("balance"));
        QCOMPARE(ask(ooredoo(), "*111#"), screen("root"));
        QCOMPARE(ask(ooredoo(), "4"), QString("Merci et a bientot."));
        QCOMPARE(ask(ooredoo(), "4"), mmi);

        // An offer-menu code records no top-up; the offer bought through it is paid for.
        QCOMPARE(ask(djezzy(), "*760*0770123456*1234#"), screen("offers"));
        QCOMPARE(ask(djezzy(), "1"), screen("confirm_day"));
        QCOMPARE(ask(djezzy(), "1"), screen("done"));
        // The day offer costs 100: 3420 - 100 = 3320.
        QCOMPARE(balance(djezzy()), 3320);
        QCOMPARE(ask(djezzy(), "*665*2*0661234567*1234#"), screen("offers"));
        QCOMPARE(ask(djezzy(), "*585*0661234567#"), screen("offers"));
        QCOMPARE(ask(djezzy(), "0"), screen("root"));
        QCOMPARE(balance(djezzy()), 3320);

        // A balance code in the middle of a confirmation closes it without executing the top-up.
        ask(djezzy(), "*760*0770123456*300*1234#");
        QCOMPARE(ask(djezzy(), "*766#"), QString("VOTRE SOLDE EST 3320 DA. Validite 31/12/2026"));
        // The balance code ended the pending confirmation, so this "1" confirms nothing. The
        // balance checked at the end of this part is still 3320.
        QCOMPARE(ask(djezzy(), "1"), mmi);
        // After a release, answers are out of any dialogue.
        ask(djezzy(), "*760*0770123456*300*1234#");
        djezzy().run([](ModemClient& c) { c.ussd_release(); });
        QVERIFY_THROWS_EXCEPTION(ModemError, content_of(djezzy()));
        QCOMPARE(ask(djezzy(), "1"), mmi);
        QCOMPARE(balance(djezzy()), 3320);
        // Text that is no code, out of any dialogue.
        QCOMPARE(ask(mobilis(), "*760*0770123456*1234#*"), mmi);
        // A trailing line feed makes no code.
        QCOMPARE(ask(mobilis(), "*766#\n"), mmi);
    }

    // What the SIM pays for an offer bought through the menus: its price once the purchase is confirmed (a
    // Mobilis Sama card its fee on top, as the SIM book counts it), nothing for a purchase left unconfirmed
    // or a transfer typed through the menus.
    void offersPaid_data() {
        QTest::addColumn<int>("modem");            // 0 Djezzy, 1 Mobilis (Sama), 2 Ooredoo, 3 Mobilis Arseli
        QTest::addColumn<QStringList>("answers");  // after the code that opens the menu
        QTest::addColumn<qint64>("paid");
        QTest::newRow("day pass") << 0 << QStringList{"1", "1"} << qint64(100);
        QTest::newRow("week pass") << 2 << QStringList{"2", "1"} << qint64(500);
        QTest::newRow("month pass") << 0 << QStringList{"3", "1"} << qint64(1500);
        QTest::newRow("Sama card, its fee on top") << 1 << QStringList{"2", "1"} << qint64(510);
        QTest::newRow("Arseli card, no fee") << 3 << QStringList{"2", "1"} << qint64(500);
        QTest::newRow("not confirmed") << 0 << QStringList{"2", "2"} << qint64(0);
        // The month pass is chosen, then declined with "2", which leads back to the offers. The
        // day pass is then chosen and confirmed, so 100 is paid and not 1500.
        QTest::newRow("back, then another") << 2 << QStringList{"3", "2", "1", "1"} << qint64(100);
        // The third "1" lands on the closing screen, where it is an invalid answer and must not
        // charge again.
        QTest::newRow("confirmed twice") << 0 << QStringList{"1", "1", "1"} << qint64(100);
        QTest::newRow("typed transfer") << 0 << QStringList{"0", "3", "0770000000", "200", "1"} << qint64(0);
    }
    void offersPaid() {
        QFETCH(int, modem);
        QFETCH(QStringList, answers);
        QFETCH(qint64, paid);
        std::shared_ptr<SimulatedDevice> arseli;
        // The demonstration set has no such SIM, so this row builds its own. It pays the bare
        // price of 500, against 510 for the same purchase on demo[1].
        if (modem == 3) {
            SimulatedDeviceOptions o;
            o.serial = "ARSELI-1";
            o.operator_name = "Mobilis";
            o.phone = "0660112233";
            o.scheduler = clock;
            arseli = std::make_shared<SimulatedDevice>(o);
            arseli->identify();
        }
        ModemDevice& device = modem == 3 ? *arseli : *demo[modem];
        ask(device, "*585*0661234567#");
        for (const QString& answer : answers)
            ask(device, answer);
        // Every row starts from a fresh modem, so the difference from the starting credit is
        // exactly what the offer cost.
        QCOMPARE(balance(device), kInitialBalanceDa - paid);
    }

    // A simulated SIM starts with the credit it is given; the demonstration's by serial, the others 3420 DA.
    void startingCredit() {
        SimulatedDeviceOptions o;
        o.scheduler = clock;
        o.balance_da = 1250;
        SimulatedDevice one(o);
        one.identify();
        QCOMPARE(ask(one, "*766#"), QString("VOTRE SOLDE EST 1250 DA. Validite 31/12/2026"));
        // The function is asked by serial, and std::nullopt selects the default credit. A starting
        // credit below zero is taken as it is.
        const auto fleet = demo_devices(clock, QString(), [](const QString& serial) {
            return serial == QLatin1String("DEMO-0002") ? std::optional<qint64>(-80) : std::nullopt;
        });
        QCOMPARE(fleet[0]->fake_client().ussd().balance_da(), kInitialBalanceDa);
        QCOMPARE(fleet[1]->fake_client().ussd().balance_da(), -80);
        QCOMPARE(fleet[2]->fake_client().ussd().balance_da(), kInitialBalanceDa);
    }

    void replyTiming() {
        auto& client = demo[0]->fake_client();
        QVERIFY_THROWS_EXCEPTION(ModemError, client.ussd_get());
        client.ussd_send("*766#");
        clock->advance(0.3);
        client.ussd_send("*99#");  // replaces the unread reply and starts the latency again
        clock->advance(0.4);
        // 0.7 s after the first send but only 0.4 s after the second. Had the first reply kept its
        // own due time, it would be readable here.
        QVERIFY_THROWS_EXCEPTION(ModemError, client.ussd_get());
        clock->advance(0.2);
        QCOMPARE(client.ussd_get().value("content").toString(), QString("MSISDN: 213770123456"));
        QVERIFY_THROWS_EXCEPTION(ModemError, client.ussd_get());
        // Both codes are recorded as sent, although the first was never answered.
        QCOMPARE(client.ussd().sent(), (QStringList{"*766#", "*99#"}));

        // A failing call inside run leaves the dialogue and the inbox as they were (same client again).
        ask(djezzy(), "*760*0770123456*100*1234#");
        try {
            djezzy().run([](ModemClient& c) { return c.ussd_get(); });
            QFAIL("no reply is readable");
        } catch (const ModemError& e) {
            QCOMPARE(QString::fromUtf8(e.what()), QString("no ussd data"));
        }
        // The failed read above did not close the confirmation, so "1" still executes the
        // transfer.
        QCOMPARE(ask(djezzy(), "1"),
                 QString("Le transfert de 100 DA A ETE EFFECTUE VERS LE NUMERO 0770123456."));

        // With no latency the reply and its SMS are there as soon as send returns.
        SimulatedDeviceOptions options;
        options.operator_name = "Mobilis";
        options.latency = 0;
        options.scheduler = clock;
        SimulatedDevice instant(options);
        instant.identify();
        // ask() does not fit here, because it expects the reply to be hidden at first. The clock
        // is not advanced again, so nothing in this part can depend on the queue.
        instant.run([](ModemClient& c) { c.ussd_send("*630*0661234567*01*200*1234#"); }, false);
        instant.run([](ModemClient& c) { c.ussd_get(); });
        instant.run([](ModemClient& c) { c.ussd_send("1"); }, false);
        QCOMPARE(content_of(instant),
                 QString::fromUtf8("Votre demande est prise en charge, un sms vous sera envoyé."));
        QCOMPARE(inbox_of(instant).size(), 1);
    }

    void ownNumberBySms() {
        auto send = [](ModemDevice& d, const QStringList& to, const QString& text) {
            d.run([&](ModemClient& c) { c.sms_send_sms(to, text); }, false);
        };
        // Case and surrounding white space do not matter in the request text.
        send(ooredoo(), {"333"}, "  NuM \n");
        QVERIFY(inbox_of(ooredoo()).isEmpty());
        clock->advance(0.6);
        QVariantList inbox = inbox_of(ooredoo());
        QCOMPARE(inbox.size(), 1);
        QCOMPARE(inbox[0].toMap().value("Content").toString(),
                 QString::fromUtf8("Votre numéro est : 0555123456"));

        send(djezzy(), {"333", "444"}, "num");
        send(djezzy(), {"0333"}, "num");
        // Of these five messages only the first is answered. The service number must be the first
        // recipient, written exactly so, and the text must be the bare word; an empty list of
        // recipients is accepted but gets nothing.
        send(djezzy(), {"444", "333"}, "num");
        send(djezzy(), {"333"}, "num please");
        send(djezzy(), {}, "num");
        clock->advance(1);
        inbox = inbox_of(djezzy());
        QCOMPARE(inbox.size(), 1);
        QCOMPARE(inbox[0].toMap().value("Content").toString(),
                 QString::fromUtf8("Votre numéro est : 0770123456"));
        // Sending is recorded whether or not an answer follows.
        QCOMPARE(demo[0]->fake_client().sms().sent().size(), 5);
        QCOMPARE(demo[0]->fake_client().sms().sent()[0],
                 (QPair<QStringList, QString>({"333", "444"}, "num")));
    }

    void smsListing() {
        FakeSms& box = demo[1]->fake_client().sms();
        QCOMPARE(box.get_sms_list(),
                 (ReplyMap{{"Count", "0"}, {"Messages", ReplyMap{{"Message", QVariantList()}}}}));
        box.receive("one");
        QCOMPARE(box.get_sms_list().value("Count").toString(), QString("1"));
        box.receive("two");
        // The delayed message is not in the inbox until its two seconds have passed.
        box.receive("three", 2.0);
        QCOMPARE(box.inbox().size(), 2);
        clock->advance(2.0);
        const ReplyMap one = box.get_sms_list(1, 1);
        // Count gives the number of records in this reply, not the size of the box, which holds
        // three messages here.
        QCOMPARE(one.value("Count").toString(), QString("1"));
        const QVariantList listed = one.value("Messages").toMap().value("Message").toList();
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed[0].toMap().value("Content").toString(), QString("three"));
        QCOMPARE(listed[0].toMap().value("Index").toString(), QString("40003"));
        // The page number makes no difference: page 2 would be empty with three messages, yet it
        // repeats page 1. A caller that pages until an empty reply would not stop.
        QCOMPARE(box.get_sms_list(2, 20), box.get_sms_list(1, 20));
        const QVariantList all = box.get_sms_list().value("Messages").toMap().value("Message").toList();
        QCOMPARE(all[1].toMap().value("Index").toString(), QString("40002"));
        QCOMPARE(all[2].toMap().value("Index").toString(), QString("40001"));
    }

    // The real scheduler delivers on its own thread and is joined at shutdown, dropping what waits.
    void threadScheduler() {
        auto real = std::make_shared<ThreadSimScheduler>();
        SimulatedDeviceOptions options;
        options.operator_name = "Ooredoo";
        options.latency = 0.02;
        options.scheduler = real;
        auto device = std::make_shared<SimulatedDevice>(options);
        device->identify();
        device->run([](ModemClient& c) { c.sms_send_sms({"333"}, "num"); }, false);
        // The delivery happens on another thread in real time, so the check polls for up to two
        // seconds instead of looking once.
        QTRY_COMPARE_WITH_TIMEOUT(inbox_of(*device).size(), 1, 2000);
        // Taken before the device goes, so that the box can still be examined after it.
        const std::shared_ptr<FakeSms> box = device->fake_client().ussd().sms();
        box->receive("later", 30.0);
        device.reset();  // the waiting delivery keeps the box alive
        // One reference is held here and one by the waiting delivery; the device's own is gone.
        QCOMPARE(box.use_count(), 2);
        real->shutdown();
        // The count can be compared safely because the worker has been joined and no longer holds
        // a task.
        QCOMPARE(box.use_count(), 1);
        QCOMPARE(box->inbox().size(), 1);
        box->receive("after shutdown", 0.01);  // dropped, never run
        QCOMPARE(box->inbox().size(), 1);
    }

    // A modem that alone held its scheduler takes the scheduler and its waiting deliveries with it,
    // on the thread that lets the modem go, never on the scheduler's own worker.
    void schedulerLeavesWithItsModem() {
        SimulatedDeviceOptions options;
        options.scheduler = std::make_shared<ThreadSimScheduler>();
        // Watches the scheduler without keeping it alive.
        const std::weak_ptr<SimScheduler> scheduler = options.scheduler;
        auto device = std::make_shared<SimulatedDevice>(options);
        // The device must be the last owner, so the reference left in the options has to go.
        options.scheduler.reset();
        device->identify();
        const std::shared_ptr<FakeSms> box = device->fake_client().ussd().sms();
        box->receive("late", 0.05);
        device.reset();
        // The box is still held here, so this also shows that the box does not keep the scheduler
        // alive.
        QVERIFY(scheduler.expired());
        QCOMPARE(box.use_count(), 1);
        QVERIFY(box->inbox().isEmpty());
    }
};

// Provides main() with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(SimulatorTest)

#include "tst_simulator.moc"
