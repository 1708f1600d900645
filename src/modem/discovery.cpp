/*
 * Finds the local IPv4 addresses inside the modems' subnet and, when asked, first moves Hi-Link
 * adapters off their 169.254 addresses. The strict parsers turn texts into 32-bit numbers, so a
 * subnet test is one mask and one comparison. The repair narrows step by step: adapters with a
 * 169.254 address, then those whose description matches the Hi-Link pattern, then a free host
 * number and a netsh command for an adapter that is left. It has to run before the interface list
 * is read for the result, so that a new address can show up in the same call.
 */
#include "modem/discovery.h"

#include "base/log.h"
#include "base/text.h"

#include <QRegularExpression>
#include <algorithm>

namespace parlune::modem {

namespace {

const base::Logger& logger() {
    static const base::Logger log(QStringLiteral("parlune.modem.discovery"));
    return log;
}

// Octet or prefix: ASCII digits, no leading zero, at most `max`.
std::optional<int> parse_small(QStringView s, int max) {
    // The limit of three characters keeps the value at 999 or less, so the sum below cannot
    // overflow.
    if (s.isEmpty() || s.size() > 3)
        return std::nullopt;
    // "0" alone passes, "010" does not: some tools read a leading zero as octal, and one address
    // must have one spelling for the text comparisons made later.
    if (s.size() > 1 && s[0] == QLatin1Char('0'))
        return std::nullopt;
    int value = 0;
    for (QChar c : s) {
        // Compared with the ASCII range because QChar::isDigit would also accept the digits of
        // other scripts.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    if (value > max)
        return std::nullopt;
    return value;
}

// Control characters (and line separators) must never reach a log line unescaped.
bool is_control(QChar c) {
    const auto cat = c.category();
    return cat == QChar::Other_Control || cat == QChar::Separator_Line || cat == QChar::Separator_Paragraph;
}

QString visible(const QString& text) {
    QString out;
    for (QChar c : text) {
        if (is_control(c))
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

}  // namespace

std::optional<quint32> parse_ipv4(const QString& text) {
    // The split keeps empty parts: "10..0.5" gives four parts, and parse_small refuses the empty
    // one.
    const auto parts = QStringView(text).split(QLatin1Char('.'));
    if (parts.size() != 4)
        return std::nullopt;
    quint32 address = 0;
    for (const auto& part : parts) {
        const auto octet = parse_small(part, 255);
        if (!octet)
            return std::nullopt;
        address = (address << 8) | quint32(*octet);
    }
    return address;
}

QString ipv4_text(quint32 a) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(QString::number(a >> 24), QString::number((a >> 16) & 0xff), QString::number((a >> 8) & 0xff),
             QString::number(a & 0xff));
}

Ipv4Network parse_ipv4_network(const QString& text) {
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    const QString address_part = slash < 0 ? text : text.left(slash);
    const auto address = parse_ipv4(address_part);
    // Without a slash the prefix stays 32, a network of one address. With a slash and nothing
    // after it, parse_small gives none and the text is refused.
    std::optional<int> prefix = 32;
    if (slash >= 0)
        prefix = parse_small(QStringView(text).mid(slash + 1), 32);
    if (!address || !prefix)
        throw AddressError(("'" + text + "' does not appear to be an IPv4 network").toStdString());
    Ipv4Network net{*address, *prefix};
    if ((net.address & net.mask()) != net.address)
        throw AddressError((text + " has host bits set").toStdString());
    return net;
}

quint32 parse_gateway(const QString& text) {
    const auto address = parse_ipv4(text);
    if (!address)
        throw AddressError(("'" + text + "' does not appear to be an IPv4 address").toStdString());
    return *address;
}

bool _is_link_local(const QString& ip) {
    // Parsed at the first call and kept; the constant is a valid network, so this does not throw.
    static const Ipv4Network link_local = parse_ipv4_network(QString::fromLatin1(kLinkLocalNetwork));
    const auto address = parse_ipv4(ip);
    return address && link_local.contains(*address);
}

Discovery::Discovery()
    : lister_(std::make_shared<SystemInterfaceLister>()), runner_(std::make_shared<SystemProcessRunner>()) {}

Discovery::Discovery(std::shared_ptr<const InterfaceLister> lister, std::shared_ptr<ProcessRunner> runner)
    : lister_(std::move(lister)), runner_(std::move(runner)) {}

QStringList Discovery::discover_source_ips(const QString& subnet, const QString& gateway_ip,
                                           bool auto_fix) const {
    // A failed repair must not cost the caller the addresses that already work. A bad subnet or
    // gateway swallowed here still reaches the caller, because both texts are parsed again below.
    if (auto_fix) {
        try {
            fix_apipa_adapters(subnet, gateway_ip);
        } catch (const std::exception& e) {
            logger().exception(QStringLiteral("Correction des adresses 169.254 echouee"), e);
        } catch (...) {
            logger().log(base::LogLevel::Error, QStringLiteral("Correction des adresses 169.254 echouee"),
                         QStringLiteral("unknown error"));
        }
    }
    // Both texts are checked before the interfaces are read, so a bad setting raises even on a
    // machine without a matching adapter. The gateway's parsed value is not needed, just the
    // exception.
    const Ipv4Network network = parse_ipv4_network(subnet);
    parse_gateway(gateway_ip);

    QStringList found;
    const auto interfaces = lister_->interfaces();
    for (const LocalInterface& iface : interfaces) {
        for (const InterfaceAddress& a : iface.addresses) {
            // Comparing texts is enough here: the strict parser allows one spelling per address.
            if (!a.ipv4 || a.text == gateway_ip)
                continue;
            const auto address = parse_ipv4(a.text);
            if (address && network.contains(*address) && !found.contains(a.text))
                found.append(a.text);
        }
    }
    // This is text order, not numeric order: an address ending in .100 comes before the same one
    // ending in .99.
    std::sort(found.begin(), found.end());
    return found;
}

void Discovery::fix_apipa_adapters(const QString& subnet, const QString& gateway_ip) const {
    QStringList stuck;
    const auto interfaces = lister_->interfaces();
    // One 169.254 address is enough to count an adapter as stuck, even when it has other addresses
    // too.
    for (const LocalInterface& iface : interfaces) {
        const bool link_local =
            std::any_of(iface.addresses.begin(), iface.addresses.end(),
                        [](const InterfaceAddress& a) { return a.ipv4 && _is_link_local(a.text); });
        if (link_local)
            stuck.append(iface.name);
    }
    // Leaving here spares the start of PowerShell when no adapter is stuck.
    if (stuck.isEmpty())
        return;

    const QSet<QString> hilink = _hilink_adapter_names();
    QStringList retained;
    for (const QString& name : stuck)
        if (hilink.contains(name))
            retained.append(name);
    if (retained.isEmpty())
        return;

    // Read once for the whole pass. Addresses given out in the loop are added by hand, otherwise
    // two adapters could be offered the same one.
    QSet<QString> used = _used_ipv4_addresses();
    for (const QString& name : retained) {
        const auto ip = _pick_free_hilink_ip(used, subnet, gateway_ip);
        if (!ip) {
            logger().error(
                QStringLiteral("Aucune adresse libre dans %1 pour la carte %2").arg(subnet, visible(name)));
            // Stops instead of going on to the next adapter: the set of used addresses does not
            // shrink during the pass, so the next search would fail as well.
            return;
        }
        // After a netsh failure the address stays unmarked and can be offered to the next adapter.
        if (_assign_static_ip(name, *ip, subnet))
            used.insert(*ip);
    }
}

QSet<QString> Discovery::_hilink_adapter_names() const {
    static const QRegularExpression pattern(
        QString::fromLatin1(kHilinkAdapterPattern),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    ProcessResult result;
    try {
        result = runner_->run(
            QStringLiteral("powershell"),
            {QStringLiteral("-NoProfile"), QStringLiteral("-Command"),
             QStringLiteral("Get-NetAdapter | ForEach-Object { $_.Name + '|' + $_.InterfaceDescription }")},
            kPowerShellTimeout);
    } catch (const ProcessError& e) {
        logger().exception(QStringLiteral("Impossible de lister les cartes reseau"), e);
        // With an empty set no stuck adapter is retained, so the repair ends without changing
        // anything.
        return {};
    }
    QSet<QString> names;
    const auto lines = base::split_lines(result.standard_output);
    for (const QString& line : lines) {
        // Cut at the first bar: "Ethernet 3|Remote NDIS Device" gives the name "Ethernet 3" and a
        // description that matches. The pattern is tried on the description alone, because users
        // can rename adapters.
        const qsizetype bar = line.indexOf(QLatin1Char('|'));
        if (bar < 0)
            continue;
        if (pattern.match(line.mid(bar + 1)).hasMatch())
            names.insert(line.left(bar).trimmed());
    }
    return names;
}

QSet<QString> Discovery::_used_ipv4_addresses() const {
    // Picks addresses by their shape, so the language arp prints in does not matter. Groups above
    // 255 also match, but such an entry can never equal a candidate.
    static const QRegularExpression address_pattern(QStringLiteral("\\b\\d{1,3}(?:\\.\\d{1,3}){3}\\b"),
                                                    QRegularExpression::UseUnicodePropertiesOption);
    QSet<QString> used;
    const auto interfaces = lister_->interfaces();
    for (const LocalInterface& iface : interfaces)
        for (const InterfaceAddress& a : iface.addresses)
            if (a.ipv4)
                used.insert(a.text);
    // The ARP table adds addresses held by other machines. If arp cannot be run, the search goes
    // on with the local addresses alone.
    try {
        const ProcessResult result = runner_->run(QStringLiteral("arp"), {QStringLiteral("-a")}, kArpTimeout);
        auto it = address_pattern.globalMatch(result.standard_output);
        while (it.hasNext())
            used.insert(it.next().captured(0));
    } catch (const ProcessError& e) {
        logger().exception(QStringLiteral("Impossible de lire la table ARP"), e);
    }
    return used;
}

std::optional<QString> Discovery::_pick_free_hilink_ip(const QSet<QString>& used, const QString& subnet,
                                                       const QString& gateway_ip) {
    const Ipv4Network network = parse_ipv4_network(subnet);
    parse_gateway(gateway_ip);
    for (int offset = kAssignHostFirst; offset <= kAssignHostLast; ++offset) {
        // In a subnet smaller than a /24 the upper offsets lie outside it.
        if (quint64(offset) >= network.size())
            break;
        const QString candidate = ipv4_text(network.address + quint32(offset));
        if (candidate != gateway_ip && !used.contains(candidate))
            return candidate;
    }
    return std::nullopt;
}

bool Discovery::_assign_static_ip(const QString& adapter_name, const QString& ip,
                                  const QString& subnet) const {
    // The name stands between double quotes on an elevated command line: a quote or a control
    // character in it could change what netsh is told to do.
    if (adapter_name.contains(QLatin1Char('"')) ||
        std::any_of(adapter_name.begin(), adapter_name.end(), is_control)) {
        logger().error(QStringLiteral("Nom de carte inutilisable par netsh, carte ignoree: %1")
                           .arg(visible(adapter_name)));
        return false;
    }
    const QString mask = ipv4_text(parse_ipv4_network(subnet).mask());
    const QString command = QStringLiteral("netsh interface ipv4 set address name=\"") + adapter_name +
                            QStringLiteral("\" source=static address=") + ip + QStringLiteral(" mask=") +
                            mask;
    // Sent as one line because the quotes must stand around the name alone, as in name="Ethernet
    // 3"; an argument list may be quoted differently on its way. A ProcessError is not caught
    // here: it ends the repair pass and is logged by discover_source_ips.
    const ProcessResult result = runner_->run_command_line(command, kNetshTimeout);
    if (result.exit_code != 0) {
        logger().error(QStringLiteral("netsh a echoue sur %1 (droits administrateur requis): %2")
                           .arg(adapter_name, result.standard_output + result.standard_error));
        return false;
    }
    logger().warning(QStringLiteral("Carte %1: adresse 169.254 remplacee par %2").arg(adapter_name, ip));
    return true;
}

}  // namespace parlune::modem
