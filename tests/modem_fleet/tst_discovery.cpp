// Adapter discovery and link-local repair against a recording interface list and process runner,
// plus the real process runner on this system.
#include "base/log.h"
#include "modem/discovery.h"

#include <QElapsedTimer>
#include <QTest>
#include <functional>

using namespace parlune;
using namespace parlune::modem;
using namespace std::chrono_literals;

namespace {

const QString kSubnet = QStringLiteral("192.168.8.0/24");
const QString kGateway = QStringLiteral("192.168.8.1");
// Compared literally with the argument given to PowerShell. It prints one name|description line
// per adapter, the shape the fake answers below imitate.
const QString kPsScript =
    QStringLiteral("Get-NetAdapter | ForEach-Object { $_.Name + '|' + $_.InterfaceDescription }");

// Builds an adapter entry; the flag stored with an address is true for IPv4 and false for IPv6.
LocalInterface iface(const QString& name, const QStringList& ipv4, const QStringList& ipv6 = {}) {
    LocalInterface i;
    i.name = name;
    for (const QString& a : ipv4)
        i.addresses.append({true, a});
    for (const QString& a : ipv6)
        i.addresses.append({false, a});
    return i;
}

// Shared with the Discovery under test, so a test or a fake netsh can change the list between two
// reads and the next read shows it.
class FakeLister : public InterfaceLister {
public:
    QList<LocalInterface> list;
    // Mutable because interfaces() is const. A read that throws is counted too, since the
    // increment comes first.
    mutable int reads = 0;
    bool fail = false;
    QList<LocalInterface> interfaces() const override {
        ++reads;
        if (fail)
            throw std::runtime_error("interface list unavailable");
        return list;
    }
};

// One attempt to start a tool. Runs by argument list leave command_line empty, and runs by command
// line leave arguments empty.
struct Call {
    QString program;
    QStringList arguments;
    QString command_line;  // set for run_command_line
    std::chrono::milliseconds timeout;
};

// Takes the place of the process runner: both ways of starting a tool end in answer(), which notes
// the call and then asks the handler set for that program. Nothing is started on the system.
class RecordingRunner : public ProcessRunner {
public:
    QList<Call> calls;
    // Answers per program; a missing entry means the program cannot be started.
    std::function<ProcessResult(const Call&)> powershell, arp, netsh;

    ProcessResult run(const QString& program, const QStringList& arguments,
                      std::chrono::milliseconds timeout) override {
        return answer({program, arguments, QString(), timeout});
    }
    ProcessResult run_command_line(const QString& line, std::chrono::milliseconds timeout) override {
        // The program is the text up to the first blank, so "netsh interface ipv4 ..." is recorded
        // as netsh and finds the same handler as a plain run.
        return answer({line.section(QLatin1Char(' '), 0, 0), {}, line, timeout});
    }
    QStringList programs() const {
        QStringList p;
        for (const Call& c : calls)
            p.append(c.program);
        return p;
    }
    QStringList netsh_lines() const {
        QStringList p;
        for (const Call& c : calls)
            if (c.program == QLatin1String("netsh"))
                p.append(c.command_line);
        return p;
    }

private:
    ProcessResult answer(const Call& call) {
        // Recorded before the handler is looked up, so an attempt that cannot start still counts;
        // netshThatCannotStartEndsThePass relies on finding one such line.
        calls.append(call);
        // A program other than powershell and arp falls through to the netsh handler. The
        // reference avoids copying the std::function.
        const auto& fn = call.program == QLatin1String("powershell") ? powershell
                         : call.program == QLatin1String("arp")      ? arp
                                                                     : netsh;
        // An empty handler throws the same exception type, with the same "cannot start" wording,
        // that systemRunner() checks on the real runner.
        if (!fn)
            throw ProcessError((call.program + ": cannot start (No such file or directory)").toStdString());
        return fn(call);
    }
};

ProcessResult out(const QString& text, int code = 0, const QString& err = QString()) {
    return {code, text, err};
}

// Spells out the complete command expected for one adapter. The name stands in quotes because
// adapter names hold blanks, and the default mask is that of the /24 in kSubnet.
QString netsh_line(const QString& name, const QString& ip,
                   const QString& mask = QStringLiteral("255.255.255.0")) {
    return QStringLiteral("netsh interface ipv4 set address name=\"%1\" source=static address=%2 mask=%3")
        .arg(name, ip, mask);
}

// Keeps the messages of one level from the discovery logger, in the order logged, so records of
// other loggers cannot disturb a comparison. Tests that need the trace read capture.records()
// directly.
QStringList records(const base::LogCapture& capture, base::LogLevel level) {
    QStringList r;
    for (const auto& rec : capture.records())
        if (rec.name == QLatin1String("parlune.modem.discovery") && rec.level == level)
            r.append(rec.message);
    return r;
}

}  // namespace

// Checks which local addresses discovery returns and how it replaces 169.254 addresses on Hi-Link
// adapters. Each test fills the shared lister and runner, calls the discovery, then compares the
// returned addresses, the recorded tool calls and the captured log.
class DiscoveryTest : public QObject {
    Q_OBJECT

    std::shared_ptr<FakeLister> lister;
    std::shared_ptr<RecordingRunner> runner;
    std::unique_ptr<Discovery> discovery;

    // Two Hi-Link adapters stuck on 169.254 and one ordinary adapter; netsh success shows the new address.
    void two_stuck_adapters() {
        // Tests reach into this list by position: index 0 is Wi-Fi and index 1 is Ethernet 3. No
        // address here lies in kSubnet, so an address found there later must come from the repair
        // or from the test itself. The netsh handler stays empty; a test that expects a repair
        // sets its own.
        lister->list = {iface("Wi-Fi", {"10.0.0.5"}), iface("Ethernet 3", {"169.254.10.1"}),
                        iface("Ethernet 4", {"169.254.20.2"}, {"fe80::1"})};
        runner->powershell = [](const Call&) {
            return out(
                "Wi-Fi|Intel(R) Wi-Fi 6 AX201\r\nEthernet 3|Remote NDIS based Internet Sharing Device\r\n"
                "Ethernet 4|Remote NDIS based Internet Sharing Device #2\r\n");
        };
        runner->arp = [](const Call&) {
            return out("Interface: 10.0.0.5 --- 0x4\n  10.0.0.1  00-11-22  dynamic\n");
        };
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so lists, handlers and
    // recorded calls never carry over. toolsMissing() also calls it by hand to start afresh
    // halfway.
    void init() {
        lister = std::make_shared<FakeLister>();
        runner = std::make_shared<RecordingRunner>();
        discovery = std::make_unique<Discovery>(lister, runner);
    }

    // Passing false skips the repair although Ethernet 9 holds a 169.254 address: no tool is
    // started and the interface list is read once.
    void resultWithoutRepair() {
        lister->list = {
            iface("Wi-Fi", {"10.0.0.5"}, {"fe80::2"}), iface("Ethernet 2", {"192.168.8.2", "192.168.8.100"}),
            iface("Ethernet 5", {"192.168.8.101", "192.168.8.1", "192.168.8.255", "192.168.8.0"}),
            iface("Loopback", {"127.0.0.1", "192.168.8.101"}), iface("Ethernet 9", {"169.254.1.1", "bogus"})};
        const QStringList ips = discovery->discover_source_ips(kSubnet, kGateway, false);
        // The order is that of text, not of numbers, so .100 comes before .2. The gateway .1 is
        // dropped, .101 appears once although two adapters hold it, and .0 and .255 are kept. The
        // unreadable "bogus" is passed over without an exception.
        QCOMPARE(ips, (QStringList{"192.168.8.0", "192.168.8.100", "192.168.8.101", "192.168.8.2",
                                   "192.168.8.255"}));
        QVERIFY(runner->calls.isEmpty());
        QCOMPARE(lister->reads, 1);
    }

    // The IPv6 address fe80::1 is link-local as well but does not trigger the repair, so
    // PowerShell is not started at all.
    void noLinkLocalStartsNoTool() {
        lister->list = {iface("Ethernet 2", {"192.168.8.100"}), iface("v6", {}, {"fe80::1"})};
        QCOMPARE(discovery->discover_source_ips(kSubnet, kGateway), QStringList{"192.168.8.100"});
        QVERIFY(runner->calls.isEmpty());
    }

    // Both adapters are on 169.254, but neither description marks a Hi-Link device. The pass
    // therefore ends after PowerShell, before arp or netsh, and its exit code of 1 leaves no log
    // record.
    void linkLocalOnOtherAdaptersIsLeftAlone() {
        lister->list = {iface("Ethernet 7", {"169.254.7.7"}), iface("Tap", {"169.254.8.8"})};
        runner->powershell = [](const Call&) {
            return out("Ethernet 7|Realtek PCIe GbE Family Controller\nTap|TAP-Windows Adapter V9\n", 1);
        };
        base::LogCapture capture;
        QCOMPARE(discovery->discover_source_ips(kSubnet, kGateway), QStringList());
        QCOMPARE(runner->programs(), QStringList{"powershell"});
        const Call& ps = runner->calls.first();
        QCOMPARE(ps.arguments, (QStringList{"-NoProfile", "-Command", kPsScript}));
        QCOMPARE(ps.timeout, std::chrono::milliseconds(20s));
        QVERIFY(capture.records().isEmpty());
    }

    void twoStuckAdaptersGetConsecutiveAddresses() {
        two_stuck_adapters();
        runner->netsh = [this](const Call& c) {
            // The adapter now shows the address it was given.
            const QString ip =
                c.command_line.section(QStringLiteral("address="), 1).section(QLatin1Char(' '), 0, 0);
            const QString name = c.command_line.section(QLatin1Char('"'), 1, 1);
            for (auto& i : lister->list)
                if (i.name == name)
                    i.addresses.append({true, ip});
            return out("Ok.\n");
        };
        base::LogCapture capture;
        const QStringList ips = discovery->discover_source_ips(kSubnet, kGateway);
        // The order matters: adapter names decide whether there is anything to repair, arp then
        // tells which addresses are taken, and netsh runs once per stuck adapter.
        QCOMPARE(runner->programs(), (QStringList{"powershell", "arp", "netsh", "netsh"}));
        QCOMPARE(runner->calls[1].arguments, QStringList{"-a"});
        QCOMPARE(runner->calls[1].timeout, std::chrono::milliseconds(10s));
        QCOMPARE(runner->calls[2].timeout, std::chrono::milliseconds(30s));
        // The second adapter gets .101 because .100 was handed out earlier in the same pass.
        QCOMPARE(runner->netsh_lines(), (QStringList{netsh_line("Ethernet 3", "192.168.8.100"),
                                                     netsh_line("Ethernet 4", "192.168.8.101")}));
        QCOMPARE(records(capture, base::LogLevel::Warning),
                 (QStringList{"Carte Ethernet 3: adresse 169.254 remplacee par 192.168.8.100",
                              "Carte Ethernet 4: adresse 169.254 remplacee par 192.168.8.101"}));
        // The list is read after the repair, so the new addresses are found in the same call.
        QCOMPARE(ips, (QStringList{"192.168.8.100", "192.168.8.101"}));
        // One read finds the stuck adapters, one collects the addresses in use, and the last one
        // builds the result.
        QCOMPARE(lister->reads, 3);
    }

    // An address counts as used only once netsh has accepted it. The first call exits with 1, so
    // .100 stays free and goes to Ethernet 4; the failure on one adapter does not stop the next.
    void failedNetshLeavesTheAddressFree() {
        two_stuck_adapters();
        int n = 0;
        runner->netsh = [&n](const Call&) {
            return ++n == 1 ? out("Run as administrator\n", 1, "denied") : out("Ok.\n");
        };
        base::LogCapture capture;
        discovery->discover_source_ips(kSubnet, kGateway);
        QCOMPARE(runner->netsh_lines(), (QStringList{netsh_line("Ethernet 3", "192.168.8.100"),
                                                     netsh_line("Ethernet 4", "192.168.8.100")}));
        // The error carries the tool's standard output followed by its standard error, so neither
        // half of the explanation is lost.
        QCOMPARE(records(capture, base::LogLevel::Error),
                 QStringList{"netsh a echoue sur Ethernet 3 (droits administrateur requis): Run as "
                             "administrator\ndenied"});
        QCOMPARE(records(capture, base::LogLevel::Warning),
                 QStringList{"Carte Ethernet 4: adresse 169.254 remplacee par 192.168.8.100"});
    }

    // The ordinary address is put ahead of the 169.254 one on Ethernet 3, so a check that looked
    // at the first address alone would miss this adapter.
    void adapterWithASecondAddressIsRepaired() {
        two_stuck_adapters();
        lister->list[1].addresses.prepend({true, "10.9.9.9"});
        runner->netsh = [](const Call&) { return out("Ok."); };
        discovery->fix_apipa_adapters(kSubnet, kGateway);
        QCOMPARE(runner->netsh_lines(), (QStringList{netsh_line("Ethernet 3", "192.168.8.100"),
                                                     netsh_line("Ethernet 4", "192.168.8.101")}));
    }

    void usedAddressesAreSkipped() {
        two_stuck_adapters();
        // A local address, arp entries (groups above 255 count too) and the gateway are all passed over.
        lister->list[0].addresses.append({true, "192.168.8.100"});
        runner->arp = [](const Call&) {
            return out(
                "Interface: 192.168.8.100 --- 0xb\n  192.168.8.101   ff-ff  static\n  192.168.8.999 junk\n"
                "  ١٩٢.١٦٨.٨.١٠٥ other digits\n");
        };
        runner->netsh = [](const Call&) { return out("Ok."); };
        const QSet<QString> used = discovery->_used_ipv4_addresses();
        QVERIFY(used.contains("192.168.8.999"));
        QVERIFY(used.contains("169.254.10.1"));
        QVERIFY(used.contains(QString::fromUtf8("١٩٢.١٦٨.٨.١٠٥")));
        // The gateway is passed apart from the used set and must be skipped as well: .100 is
        // local, .101 comes from arp, .102 is the gateway, which leaves .103.
        QCOMPARE(Discovery::_pick_free_hilink_ip(used, kSubnet, "192.168.8.102"), QString("192.168.8.103"));
        runner->calls.clear();
        discovery->fix_apipa_adapters(kSubnet, "192.168.8.102");
        QCOMPARE(runner->netsh_lines(), (QStringList{netsh_line("Ethernet 3", "192.168.8.103"),
                                                     netsh_line("Ethernet 4", "192.168.8.104")}));
    }

    // Numbers 100 to 254 are all taken. Lower ones such as .3 are free but are not candidates, so
    // the repair gives up without starting netsh, while discovery still returns the address
    // already present.
    void allCandidatesTaken() {
        two_stuck_adapters();
        lister->list.append(iface("Ethernet 2", {"192.168.8.2"}));
        runner->arp = [](const Call&) {
            QString text;
            for (int i = 100; i <= 254; ++i)
                text += QStringLiteral("  192.168.8.%1  aa-bb  dynamic\n").arg(i);
            return out(text);
        };
        base::LogCapture capture;
        QCOMPARE(discovery->discover_source_ips(kSubnet, kGateway), QStringList{"192.168.8.2"});
        QCOMPARE(runner->programs(), (QStringList{"powershell", "arp"}));
        // One error for two stuck adapters: running out of addresses at Ethernet 3 ends the pass,
        // and Ethernet 4 is not tried.
        QCOMPARE(records(capture, base::LogLevel::Error),
                 QStringList{"Aucune adresse libre dans 192.168.8.0/24 pour la carte Ethernet 3"});
    }

    void smallSubnetKeepsCandidatesInside() {
        QCOMPARE(Discovery::_pick_free_hilink_ip({}, "192.168.8.128/25", "192.168.8.129"),
                 QString("192.168.8.228"));
        QCOMPARE(Discovery::_pick_free_hilink_ip({}, "192.168.8.0/25", kGateway), QString("192.168.8.100"));
        QSet<QString> used;
        // In a /25 starting at .0 the last address is .127, so filling 100 to 127 leaves no
        // candidate, and the search must not run on into .128.
        for (int i = 100; i <= 127; ++i)
            used.insert(QStringLiteral("192.168.8.%1").arg(i));
        QCOMPARE(Discovery::_pick_free_hilink_ip(used, "192.168.8.0/25", kGateway), std::nullopt);
        // A /28 has 16 addresses, so an offset of 100 already lies outside it and there is no
        // answer even with nothing in use.
        QCOMPARE(Discovery::_pick_free_hilink_ip({}, "192.168.8.0/28", kGateway), std::nullopt);
        QCOMPARE(Discovery::_pick_free_hilink_ip({}, "10.1.0.0/16", "10.1.0.1"), QString("10.1.0.100"));
    }

    void powershellOutputParsing() {
        // Covers the shapes a line can take: a name padded with blanks, a line without a bar, a
        // second bar inside the description, and lines ended by \r\n, \v or \x1c. The literal is
        // broken after \x1c because the E of "Ethernet" is a hex digit and would become part of
        // the escape.
        runner->powershell = [](const Call&) {
            return out(
                "  Ethernet 3  |HUAWEI Mobile Connect - Network Card\n"
                "no bar here Remote NDIS\n"
                "Eth|x|remote ndis compatible device\r\n"
                "Ethernet 5|hilink adapter\vEthernet 6|Generic Hi-Link\x1c"
                "Ethernet 7|Realtek\n"
                "Ethernet 8|rndis\n");
        };
        // The name is the trimmed text before the first bar, and the description is matched
        // without regard to case. The line without a bar is dropped even though it mentions Remote
        // NDIS.
        QCOMPARE(discovery->_hilink_adapter_names(),
                 (QSet<QString>{"Ethernet 3", "Eth", "Ethernet 5", "Ethernet 6", "Ethernet 8"}));
    }

    // Without PowerShell no adapter can be recognised as Hi-Link, so the pass stops before arp.
    // Without arp it goes on, knowing fewer used addresses.
    void toolsMissing() {
        two_stuck_adapters();
        runner->powershell = nullptr;
        base::LogCapture capture;
        discovery->discover_source_ips(kSubnet, kGateway);
        QCOMPARE(runner->programs(), QStringList{"powershell"});
        auto errors = capture.records();
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors[0].message, QString("Impossible de lister les cartes reseau"));
        QCOMPARE(errors[0].level, base::LogLevel::Error);
        QVERIFY(errors[0].trace.contains("ProcessError: powershell: cannot start"));

        // arp missing: the local addresses are the only used ones and the repair goes on.
        init();
        two_stuck_adapters();
        lister->list[0].addresses.append({true, "192.168.8.100"});
        // A time-out arrives as the same ProcessError as a program that cannot start, and the
        // repair treats it as an unreadable table.
        runner->arp = [](const Call&) -> ProcessResult {
            throw ProcessError("arp: no answer within 10 s, stopped");
        };
        runner->netsh = [](const Call&) { return out("Ok."); };
        capture.clear();
        discovery->discover_source_ips(kSubnet, kGateway);
        QCOMPARE(records(capture, base::LogLevel::Error), QStringList{"Impossible de lire la table ARP"});
        // The local .100 is still respected without arp, which moves the two adapters to .101 and
        // .102.
        QCOMPARE(runner->netsh_lines(), (QStringList{netsh_line("Ethernet 3", "192.168.8.101"),
                                                     netsh_line("Ethernet 4", "192.168.8.102")}));
    }

    // No netsh handler is set, so the first attempt throws. Unlike a non-zero exit code, which
    // costs one adapter, the exception ends the whole pass: one attempt for two adapters, one
    // record, and discovery still returns the address it has.
    void netshThatCannotStartEndsThePass() {
        two_stuck_adapters();
        lister->list.append(iface("Ethernet 2", {"192.168.8.2"}));
        base::LogCapture capture;
        QCOMPARE(discovery->discover_source_ips(kSubnet, kGateway), QStringList{"192.168.8.2"});
        QCOMPARE(runner->netsh_lines().size(), 1);
        const auto recs = capture.records();
        QCOMPARE(recs.size(), 1);
        QCOMPARE(recs[0].message, QString("Correction des adresses 169.254 echouee"));
        QVERIFY(recs[0].trace.contains("netsh: cannot start"));
    }

    // A quote inside the name would close name="..." early and change the rest of the command.
    // Such an adapter is skipped before an address is used up, so Ethernet 5 still gets .100.
    void quotedAdapterNameIsRefused() {
        lister->list = {iface("Eth\" & calc", {"169.254.1.1"}), iface("Ethernet\n4", {"169.254.1.2"}),
                        iface("Ethernet 5", {"169.254.1.3"})};
        runner->powershell = [](const Call&) {
            return out("Eth\" & calc|Remote NDIS\nEthernet 5|Remote NDIS\n");
        };
        runner->arp = [](const Call&) { return out(""); };
        runner->netsh = [](const Call&) { return out("Ok."); };
        base::LogCapture capture;
        discovery->fix_apipa_adapters(kSubnet, kGateway);
        QCOMPARE(runner->netsh_lines(), QStringList{netsh_line("Ethernet 5", "192.168.8.100")});
        QCOMPARE(records(capture, base::LogLevel::Error),
                 QStringList{"Nom de carte inutilisable par netsh, carte ignoree: Eth\" & calc"});
        // A control character never reaches netsh nor a log line as such.
        capture.clear();
        // PowerShell's output is split at line breaks, so a name holding one cannot come through
        // the adapter list; the check is therefore called directly.
        QVERIFY(!discovery->_assign_static_ip("Ethernet\n4", "192.168.8.100", kSubnet));
        QCOMPARE(records(capture, base::LogLevel::Error),
                 QStringList{"Nom de carte inutilisable par netsh, carte ignoree: Ethernet\\u000a4"});
        // The single line is the one for Ethernet 5 from the pass above; the refused name added
        // none.
        QCOMPARE(runner->netsh_lines().size(), 1);
    }

    void netmaskOfTheSubnet() {
        runner->netsh = [](const Call&) { return out(""); };
        QVERIFY(discovery->_assign_static_ip("Ethernet 3", "10.8.0.100", "10.8.0.0/16"));
        QVERIFY(discovery->_assign_static_ip("Ethernet 3", "192.168.8.200", "192.168.8.128/25"));
        QCOMPARE(runner->netsh_lines(),
                 (QStringList{netsh_line("Ethernet 3", "10.8.0.100", "255.255.0.0"),
                              netsh_line("Ethernet 3", "192.168.8.200", "255.255.255.128")}));
    }

    void strictSubnetAndGateway_data() {
        QTest::addColumn<QString>("subnet");
        QTest::addColumn<QString>("gateway");
        QTest::newRow("host bits") << "192.168.8.1/24"
                                   << "192.168.8.1";
        QTest::newRow("prefix 33") << "192.168.8.0/33"
                                   << "192.168.8.1";
        QTest::newRow("empty prefix") << "192.168.8.0/"
                                      << "192.168.8.1";
        QTest::newRow("leading zero") << "192.168.08.0/24"
                                      << "192.168.8.1";
        QTest::newRow("not a network") << "modems"
                                       << "192.168.8.1";
        QTest::newRow("ipv6") << "fe80::/64"
                              << "192.168.8.1";
        QTest::newRow("netmask form") << "192.168.8.0/255.255.255.0"
                                      << "192.168.8.1";
        QTest::newRow("blank") << " 192.168.8.0/24"
                               << "192.168.8.1";
        QTest::newRow("arabic digits") << "١٩٢.168.8.0/24"
                                       << "192.168.8.1";
        QTest::newRow("gateway with port") << "192.168.8.0/24"
                                           << "192.168.8.1:80";
        QTest::newRow("gateway quoted") << "192.168.8.0/24"
                                        << "192.168.8.1\" x";
        QTest::newRow("gateway empty") << "192.168.8.0/24"
                                       << "";
    }
    void strictSubnetAndGateway() {
        QFETCH(QString, subnet);
        QFETCH(QString, gateway);
        two_stuck_adapters();
        runner->netsh = [](const Call&) { return out("Ok."); };
        base::LogCapture capture;
        // The stuck adapters make sure the repair reaches the bad value. The repair swallows its
        // own exception, so the one seen here comes from the listing that follows.
        QVERIFY_THROWS_EXCEPTION(AddressError, discovery->discover_source_ips(subnet, gateway));
        // The repair needed them first: its failure is logged, and no netsh was started.
        QCOMPARE(records(capture, base::LogLevel::Error),
                 QStringList{"Correction des adresses 169.254 echouee"});
        QVERIFY(runner->netsh_lines().isEmpty());
        // With the repair switched off the same values must still be refused, so the check cannot
        // live in the repair alone.
        QVERIFY_THROWS_EXCEPTION(AddressError, discovery->discover_source_ips(subnet, gateway, false));
    }

    void networkForms() {
        lister->list = {iface("A", {"192.168.8.5", "192.168.8.6"}), iface("B", {"0.0.0.0"})};
        QCOMPARE(discovery->discover_source_ips("192.168.8.5", kGateway, false), QStringList{"192.168.8.5"});
        QCOMPARE(discovery->discover_source_ips("0.0.0.0/0", "192.168.8.6", false),
                 (QStringList{"0.0.0.0", "192.168.8.5"}));
    }

    // The failure is met twice: the repair logs it and goes on, then the final listing lets it
    // reach the caller instead of returning an empty list.
    void interfaceListFailureRaises() {
        lister->fail = true;
        base::LogCapture capture;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, discovery->discover_source_ips(kSubnet, kGateway));
        QCOMPARE(records(capture, base::LogLevel::Error),
                 QStringList{"Correction des adresses 169.254 echouee"});
    }

    void linkLocal_data() {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<bool>("expected");
        QTest::newRow("low") << "169.254.0.0" << true;
        QTest::newRow("high") << "169.254.255.255" << true;
        QTest::newRow("below") << "169.253.255.255" << false;
        QTest::newRow("above") << "169.255.0.1" << false;
        QTest::newRow("ipv6") << "fe80::1" << false;
        QTest::newRow("garbage") << "169.254.1" << false;
        QTest::newRow("octet too big") << "169.254.300.1" << false;
    }
    void linkLocal() {
        QFETCH(QString, ip);
        QFETCH(bool, expected);
        QCOMPARE(_is_link_local(ip), expected);
    }

    // The real runner on this system.
    void systemRunner() {
        SystemProcessRunner real;
        try {
            real.run("parlune-no-such-tool", {"-a"}, 2s);
            QFAIL("a missing program must fail");
        } catch (const ProcessError& e) {
            // Only the start is compared, since the reason after it is worded by the system.
            QVERIFY(QString::fromUtf8(e.what()).startsWith("parlune-no-such-tool: cannot start"));
        }

        const QString tool = QStringLiteral(PARLUNE_CHILD_TOOL);
        QVERIFY2(!tool.contains(u' '), "a command line names its program up to the first blank");
        QElapsedTimer timer;
        timer.start();
        // The bound of 3 seconds leaves slack for a slow machine above the 200 ms time-out, yet
        // stays well under the 5 passed to the child.
        QVERIFY_THROWS_EXCEPTION(ProcessError, real.run(tool, {"sleep", "5"}, 200ms));
        QVERIFY2(timer.elapsed() < 3000, "the child must be stopped at its time-out");

        // A non-zero exit code is an ordinary result, not an exception, and the two output streams
        // are kept apart.
        const ProcessResult r = real.run(tool, {"print", "out", "err", "3"}, 5s);
        QCOMPARE(r.exit_code, 3);
        QCOMPARE(r.standard_output, QString("out"));
        QCOMPARE(r.standard_error, QString("err"));

        // One command line, quotes kept together, no shell: the ';' reaches the program as a word.
        const ProcessResult line = real.run_command_line(tool + " echo name=\"Ethernet 3\" x; y", 5s);
        QCOMPARE(line.exit_code, 0);
        QCOMPARE(line.standard_output, QString("name=Ethernet 3 x; y\n"));

        // Without PowerShell here, the repair pass only logs and discovery goes on.
        Discovery system;
        base::LogCapture capture;
        const QStringList ips = system.discover_source_ips("127.0.0.0/8", "127.0.0.2");
        QVERIFY(ips.contains("127.0.0.1"));
    }
};

// The moc output is included below because the Q_OBJECT class is defined in a .cpp; without it the
// class's meta-object code would be missing at link time.
QTEST_GUILESS_MAIN(DiscoveryTest)

#include "tst_discovery.moc"
