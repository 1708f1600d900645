// The modem manager against the fake Hi-Link modems of tests/support, told apart by 127.0.0.x source
// addresses.
#include "app/config.h"
#include "base/log.h"
#include "fake_hilink.h"
#include "modem/hilink_device.h"
#include "modem/manager.h"
#include "modem/simulator.h"

#include <QElapsedTimer>
#include <QTest>
#include <atomic>
#include <thread>

using namespace parlune;
using namespace parlune::modem;
using parlune::testing::FakeHilink;
using parlune::testing::FakeReply;

namespace {

// A real Hi-Link device whose refresh can be made to fail without any text.
class SilentFailureDevice : public HilinkDevice {
public:
    using HilinkDevice::HilinkDevice;
    // Atomic because the test flips it from its own thread while a refresh may read it from
    // whichever thread the manager uses.
    std::atomic<bool> fail_silently{false};
    // With the flag off this is the ordinary Hi-Link refresh. With it on, no request is sent: the
    // last error is emptied and false is returned, so the manager gets a failure with nothing to
    // show for it.
    bool refresh() override {
        if (!fail_silently)
            return HilinkDevice::refresh();
        set_last_error(QString());
        return false;
    }
};

// Keeps list order and duplicates, so comparing the result checks the order of the modems as well
// as their presence.
QStringList ids(const QList<ModemInfo>& infos) {
    QStringList r;
    for (const auto& i : infos)
        r.append(i.device_id);
    return r;
}

// Returns the first match, or null when the identifier is absent. The pointer refers into the
// given list, so it must not outlive it; a list passed as a temporary lasts only until the end of
// the calling expression.
const ModemInfo* find(const QList<ModemInfo>& infos, const QString& id) {
    for (const auto& i : infos)
        if (i.device_id == id)
            return &i;
    return nullptr;
}

}  // namespace

// Qt Test runs init() before and cleanup() after each test slot, so every test starts with a new
// server, settings and manager. Tests steer the manager by editing the shared address list and the
// fake modems' replies, call scan(), then check the returned infos, the device objects and the
// request counts on the server.
class ManagerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeHilink> server;
    // Declared before the manager and so destroyed after it: the manager reads these settings at
    // scan time, as settingsReachDiscovery() shows, and needs them for as long as it lives.
    std::unique_ptr<app::Settings> settings;
    std::unique_ptr<ModemManager> manager;
    // The discovery callback holds a copy of this pointer, so assigning to *ips changes what the
    // next scan finds without rebuilding the manager.
    std::shared_ptr<QStringList> ips;
    std::shared_ptr<std::atomic<bool>> discovery_fails;
    // One scheduler for all simulated devices of the run; unlike the other members, it is not
    // rebuilt by init().
    std::shared_ptr<SimScheduler> sim_clock = std::make_shared<ThreadSimScheduler>();

    // Sets what the fake modem at this address answers: the serial becomes the device identifier,
    // and the network name becomes the operator name. Calling it between scans is how a test plugs
    // in another modem.
    void modem(const QString& ip, const QString& serial, const QString& network) {
        auto& m = server->modem(ip);
        m.set_info(serial, QString(), "E3372h-320");
        m.set_plmn(network, QString());
    }

    std::shared_ptr<SimulatedDevice> simulated(const QString& serial, const QString& op, const QString& ip) {
        SimulatedDeviceOptions options;
        options.serial = serial;
        options.operator_name = op;
        options.source_ip = ip;
        options.scheduler = sim_clock;
        return std::make_shared<SimulatedDevice>(options);
    }

private Q_SLOTS:
    void init() {
        // The server comes first because the settings below need its gateway address.
        server = std::make_unique<FakeHilink>();
        app::SettingsData data;
        data.gateway_ip = server->gateway();
        data.subnet = "127.0.0.0/24";
        data.request_timeout = 2.0;
        settings = std::make_unique<app::Settings>(data);
        ips = std::make_shared<QStringList>();
        discovery_fails = std::make_shared<std::atomic<bool>>(false);
        manager = std::make_unique<ModemManager>(
            *settings,
            [ips = ips, fails = discovery_fails](const QString& subnet, const QString& gateway, bool fix) {
                // The flag is tested before the list is returned, so a failing discovery yields no
                // addresses at all, whatever *ips holds.
                if (*fails)
                    throw std::runtime_error("interface list unavailable");
                Q_UNUSED(subnet);
                Q_UNUSED(gateway);
                Q_UNUSED(fix);
                return *ips;
            });
    }
    // The manager goes before the server, so its devices are released while the server they talk
    // to still exists.
    void cleanup() {
        manager.reset();
        server.reset();
    }

    void settingsReachDiscovery() {
        QStringList seen;
        ModemManager m(*settings, [&seen](const QString& subnet, const QString& gateway, bool fix) {
            seen = {subnet, gateway, fix ? "fix" : "nofix"};
            return QStringList();
        });
        // Changed after the manager was built, yet "nofix" is expected below: the settings must be
        // read at each scan, not copied at construction.
        settings->set(&app::SettingsData::auto_fix_apipa, false);
        QVERIFY(m.scan().isEmpty());
        QCOMPARE(seen, (QStringList{"127.0.0.0/24", server->gateway(), "nofix"}));
        QVERIFY(m.devices().isEmpty());
        QCOMPARE(m.get("anything"), nullptr);
    }

    void identifyRefreshDrop() {
        modem("127.0.0.2", "SN-A", "Djezzy");
        modem("127.0.0.3", "SN-B", "Ooredoo DZ");
        *ips = {"127.0.0.3", "127.0.0.2"};
        QList<ModemInfo> infos = manager->scan();
        QCOMPARE(ids(infos), (QStringList{"SN-B", "SN-A"}));
        QCOMPARE(infos[1].operator_name, QString("Djezzy"));
        QCOMPARE(infos[1].source_ip, QString("127.0.0.2"));
        QCOMPARE(infos[1].state, QString("ready"));
        const DevicePtr a = manager->get("SN-A");
        QVERIFY(a);
        QCOMPARE(a->gateway_ip(), server->gateway());

        // Known modems are only refreshed, on the same device objects.
        server->modem("127.0.0.2").set_plmn("Djezzy Algerie", QString());
        infos = manager->scan();
        QCOMPARE(ids(infos), (QStringList{"SN-B", "SN-A"}));
        QCOMPARE(manager->get("SN-A"), a);
        QCOMPARE(a->operator_name(), QString("Djezzy Algerie"));
        // Identification happened once, in the first scan. The operator was read twice, once by
        // each scan, which shows that the second one only refreshed.
        QCOMPARE(server->modem("127.0.0.2").count("device/information"), 1);
        QCOMPARE(server->modem("127.0.0.2").count("net/current-plmn"), 2);

        // A known modem that fails stays, with its failure text.
        server->modem("127.0.0.2")
            .set_reply("GET", "net/current-plmn", FakeReply::error(100002, "No support"));
        infos = manager->scan();
        // The modem still answers, but with an error code, so the info carries the device's own
        // message and not the generic "unreachable".
        QCOMPARE(find(infos, "SN-A")->state, QString("error"));
        QVERIFY(!find(infos, "SN-A")->error.isEmpty());
        QVERIFY(find(infos, "SN-A")->error != QLatin1String("unreachable"));
        server->modem("127.0.0.2").clear_replies();
        QCOMPARE(find(manager->scan(), "SN-A")->state, QString("ready"));

        // An address no longer listed leaves at once; the dropped device stays usable by its holders.
        *ips = {"127.0.0.3"};
        // Capturing starts just before the drop, so the check below covers that scan alone: a
        // modem that goes away is not worth a log line.
        base::LogCapture capture;
        QCOMPARE(ids(manager->scan()), QStringList{"SN-B"});
        QCOMPARE(manager->get("SN-A"), nullptr);
        QVERIFY(capture.records().isEmpty());
        QCOMPARE(a->info().device_id, QString("SN-A"));

        // Plugged in again: a new device object under its former identifier.
        *ips = {"127.0.0.3", "127.0.0.2"};
        manager->scan();
        // The comparison is meaningful because the old device is still held here, so its address
        // cannot be reused for the new one.
        QVERIFY(manager->get("SN-A") != a);
        QCOMPARE(server->modem("127.0.0.2").count("device/information"), 2);
    }

    void discoveryFailureKeepsKnownModems() {
        modem("127.0.0.2", "SN-A", "Mobilis");
        base::LogCapture capture;
        *discovery_fails = true;
        // The exception does not leave scan(): it is logged as an error with its text in the
        // trace, and the scan returns the modems already known, here none.
        QVERIFY(manager->scan().isEmpty());
        QCOMPARE(capture.messages("parlune.modem.manager"), QStringList{"Echec de la decouverte des modems"});
        QCOMPARE(capture.records().first().level, base::LogLevel::Error);
        QVERIFY(capture.records().first().trace.contains("interface list unavailable"));

        *discovery_fails = false;
        *ips = {"127.0.0.2"};
        manager->scan();
        modem("127.0.0.4", "SN-D", "Ooredoo");
        *ips = {"127.0.0.2", "127.0.0.4"};
        *discovery_fails = true;
        const QList<ModemInfo> infos = manager->scan();
        // SN-D is in the list, but discovery throws before returning it. Only the known SN-A is
        // left, and it is still refreshed: its second operator read is counted below.
        QCOMPARE(ids(infos), QStringList{"SN-A"});
        QCOMPARE(server->modem("127.0.0.2").count("net/current-plmn"), 2);
        QCOMPARE(server->modem("127.0.0.4").count("device/information"), 0);
    }

    void unreachableNewAddress() {
        modem("127.0.0.2", "SN-A", "Djezzy");
        server->modem("127.0.0.9")
            .set_reply("GET", "device/information", FakeReply::error(100002, "No support"));
        *ips = {"127.0.0.2", "127.0.0.9"};
        base::LogCapture capture;
        QCOMPARE(ids(manager->scan()), QStringList{"SN-A"});
        // An address that could not be identified is not registered, not even under its IP.
        QCOMPARE(manager->get("127.0.0.9"), nullptr);
        const QStringList warnings = capture.messages("parlune.modem.manager");
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings[0].startsWith("Modem injoignable sur 127.0.0.9: 100002"), qPrintable(warnings[0]));
        QCOMPARE(capture.records().first().level, base::LogLevel::Warning);
        // Every cycle tries again with a new device.
        manager->scan();
        QCOMPARE(capture.messages("parlune.modem.manager").size(), 2);
        QCOMPARE(server->modem("127.0.0.9").count("device/information"), 2);
    }

    void failureWithoutText() {
        // The third argument replaces the device factory, so this manager builds devices whose
        // refresh can be made to fail. Discovery reads *ips at each call, as in init().
        ModemManager m(
            *settings, [this](const QString&, const QString&, bool) { return *ips; },
            [](const QString& ip, const QString& gateway, double timeout) {
                return std::make_shared<SilentFailureDevice>(ip, gateway, timeout);
            });
        modem("127.0.0.2", "SN-A", "Djezzy");
        *ips = {"127.0.0.2"};
        m.scan();
        // The cast succeeds only if the device came from the factory above; the timeout check then
        // shows that the settings value reached it.
        auto device = std::dynamic_pointer_cast<SilentFailureDevice>(m.get("SN-A"));
        QVERIFY(device);
        QCOMPARE(device->timeout(), 2.0);
        device->fail_silently = true;
        QList<ModemInfo> infos = m.scan();
        QCOMPARE(infos.size(), 1);
        QCOMPARE(infos[0].state, QString("error"));
        // The device left its error empty, so the manager supplies this text. After a successful
        // refresh the error must be empty again.
        QCOMPARE(infos[0].error, QString("unreachable"));
        device->fail_silently = false;
        infos = m.scan();
        QCOMPARE(infos[0].state, QString("ready"));
        QCOMPARE(infos[0].error, QString());
    }

    void sameIdentifierOnTwoAddresses() {
        modem("127.0.0.2", "SN-A", "Djezzy");
        modem("127.0.0.3", "SN-B", "Ooredoo");
        modem("127.0.0.4", "SN-A", "Djezzy");
        *ips = {"127.0.0.2", "127.0.0.3", "127.0.0.4"};
        const QList<ModemInfo> infos = manager->scan();
        QCOMPARE(ids(infos), (QStringList{"SN-A", "SN-B"}));
        QCOMPARE(infos[0].source_ip, QString("127.0.0.4"));
        QCOMPARE(manager->get("SN-A")->source_ip(), QString("127.0.0.4"));
    }

    void simulatedModemsComeFirst() {
        modem("127.0.0.2", "SN-A", "Djezzy");
        *ips = {"127.0.0.2"};
        const auto sim = simulated("SN-A", "Djezzy (demo)", "127.0.0.1");
        manager->add_simulated(sim);
        manager->add_simulated(simulated("DEMO-0003", "Ooredoo (demo)", "127.0.0.3"));
        QCOMPARE(sim->device_id(), QString("SN-A"));  // identified on registration
        const QList<ModemInfo> infos = manager->scan();
        // Simulated modems come in registration order, before the real ones. The simulated and the
        // real SN-A are both listed, while get() returns the simulated one.
        QCOMPARE(ids(infos), (QStringList{"SN-A", "DEMO-0003", "SN-A"}));
        QVERIFY(infos[0].simulated);
        QVERIFY(!infos[2].simulated);
        QCOMPARE(manager->get("SN-A"), DevicePtr(sim));
        // The simulated Djezzy has the smaller place in nothing: equal ids share one verdict.
        const DeviceList list = manager->devices();
        QCOMPARE(list.size(), 3);
        QCOMPARE(list[0], DevicePtr(sim));

        // A later registration under the same key replaces the earlier one in its place.
        const auto again = simulated("SN-A", "Mobilis (demo)", "127.0.0.5");
        manager->add_simulated(again);
        QCOMPARE(manager->get("SN-A"), DevicePtr(again));
        QCOMPARE(manager->devices()[0], DevicePtr(again));
        // Scans never identify or refresh a simulated modem again.
        QCOMPARE(server->modem("127.0.0.1").count("device/information"), 0);
    }

    void secondDjezzyBlockedThenFreed() {
        modem("127.0.0.2", "SN-B", "Djezzy");
        modem("127.0.0.3", "SN-A", "DJEZZY 4G");
        modem("127.0.0.4", "SN-C", "Orange FR");
        *ips = {"127.0.0.2", "127.0.0.3", "127.0.0.4"};
        QStringList asked;
        // Guards the list in case the look-up is called from more than one thread.
        std::mutex asked_mutex;
        bool unknown = false;
        // The look-up refers to locals of this test, so nothing may run it once the function has
        // returned.
        manager->set_card_type_lookup([&](const QString& id) {
            // Never called with the manager's lock held: a look-up may use the manager itself.
            if (!manager->get(id))
                unknown = true;
            std::lock_guard g(asked_mutex);
            asked.append(id);
            return std::optional<QString>();
        });
        QList<ModemInfo> infos = manager->scan();
        // Djezzy has one place, and the smaller identifier gets it: SN-A wins although SN-B is
        // listed first. "DJEZZY 4G" counts as Djezzy despite its case and suffix.
        QCOMPARE(find(infos, "SN-A")->blocked, QString());
        QCOMPARE(find(infos, "SN-A")->state, QString("ready"));
        QCOMPARE(find(infos, "SN-B")->blocked, QString("slot_taken"));
        QCOMPARE(find(infos, "SN-B")->state, QString("blocked"));
        QCOMPARE(find(infos, "SN-C")->blocked, QString("unsupported_operator"));
        // One question per modem, in list order, whatever its operator.
        QCOMPARE(asked, (QStringList{"SN-B", "SN-A", "SN-C"}));
        QVERIFY(!unknown);

        // The first Djezzy leaves: the second is allowed at the next pass.
        *ips = {"127.0.0.2", "127.0.0.4"};
        infos = manager->scan();
        QCOMPARE(find(infos, "SN-B")->blocked, QString());
        // No reason on the device corresponds to an empty string in the info.
        QCOMPARE(manager->get("SN-B")->blocked_reason(), std::nullopt);
    }

    void openDialogueAndUnknownOperator() {
        modem("127.0.0.2", "SN-A", "Djezzy");
        modem("127.0.0.3", "SN-B", QString());  // no operator name read yet
        *ips = {"127.0.0.2", "127.0.0.3"};
        QList<ModemInfo> infos = manager->scan();
        QCOMPARE(find(infos, "SN-B")->operator_name, QString());
        QCOMPARE(find(infos, "SN-B")->blocked, QString("unsupported_operator"));

        // A dialogue is open on SN-A: the scan keeps it without any exchange and leaves the claim alone.
        const DevicePtr a = manager->get("SN-A");
        // Claims the modem as a dialogue would. Until end_session(), its state is reported as
        // "busy".
        QVERIFY(a->try_begin_session());
        const int plmn_reads = server->modem("127.0.0.2").count("net/current-plmn");
        infos = manager->scan();
        QCOMPARE(server->modem("127.0.0.2").count("net/current-plmn"), plmn_reads);
        QCOMPARE(manager->get("SN-A"), a);
        QVERIFY(a->session_active());
        QCOMPARE(find(infos, "SN-A")->state, QString("busy"));
        a->end_session();

        // Once a refresh reads its operator, the refused modem takes its slot.
        server->modem("127.0.0.3").set_plmn("Ooredoo", QString());
        // A refused modem is still refreshed at each scan; otherwise its new operator name would
        // never be read and it would stay blocked.
        infos = manager->scan();
        QCOMPARE(find(infos, "SN-B")->blocked, QString());
        QCOMPARE(find(infos, "SN-B")->state, QString("ready"));
    }

    void anySessionActiveReadsOnlyTheClaims() {
        // Called inside a history transaction: it must never run the card-type look-up.
        int lookups = 0;
        manager->set_card_type_lookup([&](const QString&) -> std::optional<QString> {
            ++lookups;
            return std::nullopt;
        });
        const auto first = simulated("DEMO-0001", "Djezzy (demo)", "127.0.0.1");
        const auto second = simulated("DEMO-0002", "Mobilis (demo)", "127.0.0.2");
        manager->add_simulated(first);
        manager->add_simulated(second);
        modem("127.0.0.3", "SN-A", "Djezzy");
        *ips = {"127.0.0.3"};
        manager->scan();
        // The scan above runs the look-up itself, so the count restarts here to cover only the
        // calls to any_session_active().
        lookups = 0;
        QVERIFY(!manager->any_session_active());
        QVERIFY(second->try_begin_session());
        QVERIFY(manager->any_session_active());
        second->end_session();
        QVERIFY(manager->get("SN-A")->try_begin_session());  // a real modem counts too
        QVERIFY(manager->any_session_active());
        manager->get("SN-A")->end_session();
        QVERIFY(!manager->any_session_active());
        QCOMPARE(lookups, 0);
    }

    void demoModemsTakePartInTheLimit() {
        for (const auto& d : demo_devices(sim_clock))
            manager->add_simulated(d);
        modem("127.0.0.2", "SN-A", "Djezzy");
        modem("127.0.0.3", "SN-M", "Mobilis");
        *ips = {"127.0.0.2", "127.0.0.3"};
        const QList<ModemInfo> infos = manager->scan();
        QCOMPARE(ids(infos), (QStringList{"DEMO-0001", "DEMO-0002", "DEMO-0003", "SN-A", "SN-M"}));
        QCOMPARE(find(infos, "DEMO-0001")->blocked, QString());
        // The simulated DEMO-0001 already holds the Djezzy place, so a real modem can be refused
        // because of a demo one.
        QCOMPARE(find(infos, "SN-A")->blocked, QString("slot_taken"));
        // Two Mobilis modems of unknown card type hold the two Mobilis places.
        QCOMPARE(find(infos, "DEMO-0002")->blocked, QString());
        QCOMPARE(find(infos, "SN-M")->blocked, QString());
        QCOMPARE(find(infos, "DEMO-0003")->blocked, QString());
        // The same address as the real SN-M: sharing it makes neither modem replace the other.
        QCOMPARE(manager->get("DEMO-0003")->source_ip(), QString("127.0.0.3"));
    }

    void mobilisCardTypes() {
        modem("127.0.0.2", "SN-1", "Mobilis");
        modem("127.0.0.3", "SN-2", "ALG Mobilis");
        modem("127.0.0.4", "SN-3", "Mobilis");
        *ips = {"127.0.0.2", "127.0.0.3", "127.0.0.4"};
        QList<ModemInfo> infos = manager->scan();
        QCOMPARE(find(infos, "SN-1")->blocked, QString());
        QCOMPARE(find(infos, "SN-2")->blocked, QString());
        // With no card type known, Mobilis has two places, taken in identifier order: SN-1 and
        // SN-2 fit, SN-3 does not.
        QCOMPARE(find(infos, "SN-3")->blocked, QString("slot_taken"));
        // Once the card types are known, the next pass assigns by them.
        manager->set_card_type_lookup([](const QString& id) {
            return id == QLatin1String("SN-2") ? std::optional<QString>() : std::optional<QString>("sama");
        });
        // No scan is needed: devices() itself runs the look-up and assigns the places again. SN-1
        // and SN-3 are both "sama", so SN-1 takes that place and SN-2, of unknown type, the other.
        const DeviceList list = manager->devices();
        QCOMPARE(list.size(), 3);
        QCOMPARE(manager->get("SN-1")->blocked_reason(), std::nullopt);
        QCOMPARE(manager->get("SN-2")->blocked_reason(), std::nullopt);
        QCOMPARE(manager->get("SN-3")->blocked_reason(), QString("slot_taken"));

        // A failing look-up leaves every reason as it was.
        manager->set_card_type_lookup([](const QString& id) -> std::optional<QString> {
            if (id == QLatin1String("SN-3"))
                throw std::runtime_error("SIM book unavailable");
            return std::nullopt;
        });
        // Unlike a discovery failure, which scan() logs, this exception reaches the caller.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, manager->devices());
        QCOMPARE(manager->get("SN-3")->blocked_reason(), QString("slot_taken"));
    }

    void getAnswersWhileScanIsStalled() {
        modem("127.0.0.2", "SN-A", "Djezzy");
        *ips = {"127.0.0.2"};
        manager->scan();
        modem("127.0.0.5", "SN-E", "Ooredoo");
        server->modem("127.0.0.5")
            .set_reply("GET", "device/information",
                       FakeReply::response("<SerialNumber>SN-E</SerialNumber>").delayed(1200));
        *ips = {"127.0.0.2", "127.0.0.5"};
        std::atomic<bool> done{false};
        std::thread scanner([&] {
            manager->scan();
            done = true;
        });
        // Waits until the slow modem has received the request, so the scanner is known to be
        // inside the 1200 ms exchange when the reads below are made.
        QTRY_VERIFY_WITH_TIMEOUT(server->modem("127.0.0.5").count("device/information") == 1, 5000);
        QVERIFY(!done);
        QElapsedTimer timer;
        timer.start();
        QVERIFY(manager->get("SN-A"));
        // SN-E is not listed while its identification is still running.
        QCOMPARE(manager->devices().size(), 1);
        QCOMPARE(manager->infos().size(), 1);
        // Taken before join(), so the rest of the delayed reply is not counted. The scan must
        // still be unfinished here, or the reads would not have overlapped it.
        const qint64 elapsed = timer.elapsed();
        QVERIFY(!done);
        scanner.join();
        // Far below the 1200 ms delay: had a read waited for the scan to finish, it would have
        // taken much longer.
        QVERIFY2(elapsed < 300, qPrintable(QString::number(elapsed)));
        QVERIFY(manager->get("SN-E"));
    }
};

// The tests need an event loop but no display, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(ManagerTest)

#include "tst_manager.moc"
