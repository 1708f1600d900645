/*
 * Keeps the set of known modems up to date and hands out snapshots of it. A scan asks the
 * discovery for local addresses, reuses the device already known at each address or makes a new
 * one, queries it, and then replaces the map of real modems in one step. Simulated modems sit in a
 * second map that scans leave alone. Listing goes through devices(), which copies both maps under
 * the lock and then writes the slot limits into the copied device pointers, so the shared devices
 * themselves are changed.
 */
#include "modem/manager.h"

#include "base/log.h"
#include "modem/discovery.h"
#include "modem/hilink_device.h"
#include "vantro/routing.h"

namespace parlune::modem {

namespace {

const base::Logger& logger() {
    static const base::Logger log(QStringLiteral("parlune.modem.manager"));
    return log;
}

}  // namespace

void DeviceMap::insert(const QString& key, DevicePtr device) {
    // A linear search that preserves insertion order, which a hash or a sorted map would lose.
    for (auto& entry : entries_) {
        if (entry.first == key) {
            entry.second = std::move(device);
            return;
        }
    }
    entries_.append({key, std::move(device)});
}

DevicePtr DeviceMap::value(const QString& key) const {
    for (const auto& entry : entries_)
        if (entry.first == key)
            return entry.second;
    return nullptr;
}

// std::function needs a copyable callable, so the Discovery sits behind a shared_ptr. Copies of
// the function then share one Discovery, which lives as long as any of them.
ModemManager::ModemManager(app::Settings& settings_)
    : ModemManager(settings_, [discovery = std::make_shared<Discovery>()](
                                  const QString& subnet, const QString& gateway, bool auto_fix) {
          return discovery->discover_source_ips(subnet, gateway, auto_fix);
      }) {}

ModemManager::ModemManager(app::Settings& settings_, DiscoverFn discover, DeviceFactory make_device)
    : settings(settings_),
      discover_(std::move(discover)),
      make_device_(std::move(make_device)),
      card_type_lookup_([](const QString&) { return std::optional<QString>(); }) {}

void ModemManager::set_card_type_lookup(CardTypeLookup lookup) {
    std::lock_guard g(lock_);
    card_type_lookup_ = std::move(lookup);
}

// Returns a copy so that the caller can run the look-up after the lock is released, even if
// set_card_type_lookup() replaces it meanwhile.
ModemManager::CardTypeLookup ModemManager::lookup() const {
    std::lock_guard g(lock_);
    return card_type_lookup_;
}

void ModemManager::add_simulated(DevicePtr device) {
    // Identification comes first because the key is read from its result, and it runs before the
    // lock is taken because it calls into the device.
    device->identify();
    const auto id = device->device_id();
    const QString key = id && !id->isEmpty() ? *id : device->source_ip();
    std::lock_guard g(lock_);
    simulated_.insert(key, std::move(device));
}

DevicePtr ModemManager::get(const QString& device_id) const {
    std::lock_guard g(lock_);
    if (DevicePtr d = simulated_.value(device_id))
        return d;
    return devices_.value(device_id);
}

QList<ModemInfo> ModemManager::scan() {
    const app::SettingsData config = settings.snapshot();

    // Known modems indexed by address. Reusing the object keeps what it holds from one scan to the
    // next, and callers that kept a pointer still see the current modem.
    DeviceMap by_ip;
    {
        std::lock_guard g(lock_);
        for (const auto& entry : devices_.entries())
            by_ip.insert(entry.second->source_ip(), entry.second);
    }
    DeviceMap found;

    QStringList ips;
    try {
        ips = discover_(config.subnet, config.gateway_ip, config.auto_fix_apipa);
    } catch (const std::exception& e) {
        logger().exception(QStringLiteral("Echec de la decouverte des modems"), e);
        // A failed discovery says nothing about which modems are plugged in, so the known
        // addresses are queried again. A discovery that succeeds with an empty list is different:
        // it empties the map of real modems.
        ips.clear();
        for (const auto& entry : by_ip.entries())
            ips.append(entry.first);
    }

    for (const QString& ip : ips) {
        DevicePtr device = by_ip.value(ip);
        if (!device)
            device = make_device_
                         ? make_device_(ip, config.gateway_ip, config.request_timeout)
                         : std::make_shared<HilinkDevice>(ip, config.gateway_ip, config.request_timeout);
        // A device that already has an identifier is only refreshed; a new one must be identified
        // to obtain the key it is stored under.
        const bool ok = device->device_id() ? device->refresh() : device->identify();
        const auto id = device->device_id();
        // Without an identifier there is no key, so the device is dropped and the next scan that
        // finds this address makes a new one.
        if (!id) {
            logger().warning(QStringLiteral("Modem injoignable sur %1: %2")
                                 .arg(ip, device->last_error().value_or(QString())));
            continue;
        }
        // A modem that has an identifier but failed to answer stays in the list, and the fallback
        // text ensures that it carries an error.
        if (!ok) {
            const auto error = device->last_error();
            if (!error || error->isEmpty())
                device->set_last_error(QStringLiteral("unreachable"));
        }
        // If two addresses report the same identifier, the later device replaces the earlier one
        // in its place.
        found.insert(*id, device);
    }

    {
        // Swapping the finished map in at once means get() and devices() see the old fleet or the
        // new one, never a half-filled scan. A device missing from the new map lives on while
        // someone still holds its pointer.
        std::lock_guard g(lock_);
        devices_ = found;
    }
    return infos();
}

DeviceList ModemManager::all_devices() const {
    DeviceList list;
    {
        std::lock_guard g(lock_);
        for (const auto& entry : simulated_.entries())
            list.append(entry.second);
        for (const auto& entry : devices_.entries())
            list.append(entry.second);
    }
    return list;
}

DeviceList ModemManager::devices() {
    DeviceList list = all_devices();
    apply_limits(list);
    return list;
}

bool ModemManager::any_session_active() const {
    for (const DevicePtr& device : all_devices())
        if (device->session_active())
            return true;
    return false;
}

void ModemManager::apply_limits(const DeviceList& devices) {
    const CardTypeLookup card_type = lookup();
    // The whole slot list first: a failing look-up leaves every blocked_reason as it was.
    QList<vantro::ModemSlot> fleet;
    for (const DevicePtr& device : devices) {
        // Devices without an identifier take no slot and are skipped in both passes, so their
        // blocked_reason is left as it was.
        const auto id = device->device_id();
        if (!id || id->isEmpty())
            continue;
        fleet.append({*id, device->operator_name().value_or(QString()), card_type(*id)});
    }
    const QList<vantro::SlotVerdict> verdicts = vantro::assign_slots(fleet);
    for (const DevicePtr& device : devices) {
        const auto id = device->device_id();
        if (!id || id->isEmpty())
            continue;
        // Starts empty for each device, so a modem that was blocked earlier is released when no
        // verdict gives it a reason this time.
        std::optional<QString> reason;
        for (const auto& verdict : verdicts)
            if (verdict.device_id == *id)
                reason = verdict.reason;
        device->set_blocked_reason(reason);
    }
}

QList<ModemInfo> ModemManager::infos() {
    QList<ModemInfo> result;
    const DeviceList list = devices();
    for (const DevicePtr& device : list)
        result.append(device->info());
    return result;
}

}  // namespace parlune::modem
