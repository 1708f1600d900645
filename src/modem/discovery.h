#pragma once
// Finds the PC-side addresses of the plugged Hi-Link modems (one local IPv4 address in the modems' subnet
// per modem) and, before that, gives modem adapters stuck on a self-assigned 169.254 address a free
// static address of the subnet with netsh. Keeps nothing between calls.
#include "modem/discovery_platform.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

namespace parlune::modem {

// A subnet or gateway text from the settings that is not a strict IPv4 network or address.
class AddressError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

struct Ipv4Network {
    quint32 address = 0;  // the network's own address
    int prefix = 32;
    quint32 mask() const { return prefix == 0 ? 0u : ~quint32(0) << (32 - prefix); }
    quint64 size() const { return quint64(1) << (32 - prefix); }
    bool contains(quint32 ip) const { return (ip & mask()) == address; }
};

// Dotted decimal, four groups of ASCII digits 0..255 without leading zeros; none otherwise.
std::optional<quint32> parse_ipv4(const QString& text);
QString ipv4_text(quint32 address);
// "a.b.c.d/n" naming the network itself (no host bits set); without "/n" a network of one address.
// Throws AddressError.
Ipv4Network parse_ipv4_network(const QString& text);
// Throws AddressError unless the text is a strict dotted IPv4 address.
quint32 parse_gateway(const QString& text);

inline constexpr const char* kLinkLocalNetwork = "169.254.0.0/16";
inline constexpr const char* kHilinkAdapterPattern = "RNDIS|Remote NDIS|HUAWEI|Hi-?Link";
inline constexpr int kAssignHostFirst = 100;  // candidate host offsets 100..254
inline constexpr int kAssignHostLast = 254;
inline constexpr std::chrono::seconds kPowerShellTimeout{20};
inline constexpr std::chrono::seconds kArpTimeout{10};
inline constexpr std::chrono::seconds kNetshTimeout{30};

// True for an IPv4 address text inside 169.254.0.0/16; false for anything else.
bool _is_link_local(const QString& ip);

class Discovery {
public:
    // The system's interface list and process runner.
    Discovery();
    Discovery(std::shared_ptr<const InterfaceLister> lister, std::shared_ptr<ProcessRunner> runner);

    // The local IPv4 addresses inside `subnet` except `gateway_ip`, each once, sorted as text.
    // Runs the repair first when `auto_fix`; a failed repair is logged, never raised.
    // Throws AddressError for a bad subnet or gateway, and whatever the interface list throws.
    QStringList discover_source_ips(const QString& subnet, const QString& gateway_ip,
                                    bool auto_fix = true) const;

    // The repair pass; any error leaves it.
    void fix_apipa_adapters(const QString& subnet, const QString& gateway_ip) const;

    QSet<QString> _hilink_adapter_names() const;
    QSet<QString> _used_ipv4_addresses() const;
    static std::optional<QString> _pick_free_hilink_ip(const QSet<QString>& used, const QString& subnet,
                                                       const QString& gateway_ip);
    bool _assign_static_ip(const QString& adapter_name, const QString& ip, const QString& subnet) const;

private:
    std::shared_ptr<const InterfaceLister> lister_;
    std::shared_ptr<ProcessRunner> runner_;
};

}  // namespace parlune::modem
