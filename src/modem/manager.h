#pragma once
// The modem fleet: real Hi-Link modems found scan after scan on the PC's adapters, the simulated modems
// of the demonstration mode, and the fleet limit written into every modem's blocked_reason.
//
// Threads: scan() on the scanner thread only; devices() on the monitor thread (and through scan);
// get() on the interface thread. The manager's lock is held only to copy or replace its maps, never
// while a modem, the discovery or the card-type look-up is called.
#include "app/config.h"
#include "modem/device_api.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace parlune::modem {

using DevicePtr = std::shared_ptr<ModemDevice>;
using DeviceList = QList<DevicePtr>;

// Identifier -> device in insertion order; a replaced key keeps its place.
class DeviceMap {
public:
    void insert(const QString& key, DevicePtr device);
    DevicePtr value(const QString& key) const;
    const QList<QPair<QString, DevicePtr>>& entries() const { return entries_; }
    bool isEmpty() const { return entries_.isEmpty(); }

private:
    QList<QPair<QString, DevicePtr>> entries_;
};

class ModemManager {
public:
    // (subnet, gateway_ip, auto_fix) -> local source addresses of the plugged modems.
    using DiscoverFn = std::function<QStringList(const QString&, const QString&, bool)>;
    // A new real modem: (source_ip, gateway_ip, timeout in seconds).
    using DeviceFactory = std::function<DevicePtr(const QString&, const QString&, double)>;
    // Device identifier -> "sama", "arseli" or none. Called on the scanner and monitor threads.
    using CardTypeLookup = std::function<std::optional<QString>(const QString&)>;

    // Discovery on the system's adapters.
    explicit ModemManager(app::Settings& settings);
    // Another discovery, and another kind of device for new addresses (a HilinkDevice when empty).
    ModemManager(app::Settings& settings, DiscoverFn discover, DeviceFactory make_device = {});
    ModemManager(const ModemManager&) = delete;
    ModemManager& operator=(const ModemManager&) = delete;

    // Read by the scanner thread for scan_interval; never written here.
    app::Settings& settings;

    // Replaces the card-type look-up (the default knows no card type).
    void set_card_type_lookup(CardTypeLookup lookup);

    // Identifies the simulated modem and keeps it under its device_id (its source_ip when that is empty);
    // a later modem under the same key replaces the earlier one.
    void add_simulated(DevicePtr device);

    // The simulated modem first, then the real one; null when neither map holds the identifier.
    DevicePtr get(const QString& device_id) const;

    // One scan cycle; the snapshots of all modems, simulated first, with the limits just applied.
    QList<ModemInfo> scan();

    // Simulated modems in registration order, then real ones in scan order, with the limits applied.
    DeviceList devices();

    // Whether a dialogue holds any modem now. Reads flags only, never the card-type look-up: safe
    // inside a history transaction.
    bool any_session_active() const;

    // Writes blocked_reason of every identified device of the list.
    void apply_limits(const DeviceList& devices);

    QList<ModemInfo> infos();

private:
    CardTypeLookup lookup() const;
    // Simulated then real modems, as held now; no limits applied.
    DeviceList all_devices() const;

    DiscoverFn discover_;
    DeviceFactory make_device_;
    mutable std::mutex lock_;
    DeviceMap devices_;    // replaced whole by each scan
    DeviceMap simulated_;  // filled at start-up only
    CardTypeLookup card_type_lookup_;
};

}  // namespace parlune::modem
