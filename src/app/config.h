#pragma once
// The data folder and the persistent settings ("settings.json").
//
// Settings is shared by every thread: the interface writes it while the scanner, the monitor and the
// worker pool read it. All fields sit behind one internal mutex and are handed out as copies:
//
//   double t = settings.get(&SettingsData::request_timeout);      // one field
//   settings.set(&SettingsData::scan_interval, 5.0);               // one field
//   SettingsData s = settings.snapshot();                          // all fields at one moment
//   settings.update([&](SettingsData& d) { d.language = "ar"; });  // several fields in one step
//   settings.save();                                               // writes what is in memory
//
// PINs go in and out only through get_pin / set_pin; modem_pins holds protected forms only.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

namespace parlune::app {

// The data folder "MorvelaUSSD" inside %APPDATA% (the home folder when APPDATA is unset or empty),
// created with its parents. Throws std::filesystem::filesystem_error when it cannot be created.
QString data_dir();

// A Qt path as a std::filesystem path (UTF-16 on Windows, UTF-8 elsewhere).
std::filesystem::path fs_path(const QString& path);

// Device id -> protected PIN, in insertion order (a replaced entry keeps its place).
using PinMap = QList<QPair<QString, QString>>;

// The 18 settings with their defaults, in the order of the file.
struct SettingsData {
    QString language = QStringLiteral("fr");
    QString subnet = QStringLiteral("192.168.8.0/24");
    QString gateway_ip = QStringLiteral("192.168.8.1");
    double request_timeout = 10.0;
    double ussd_wait_seconds = 10.0;
    double mobilis_wait_seconds = 12.0;
    double poll_interval = 0.15;
    double scan_interval = 10.0;
    bool auto_fix_apipa = true;
    bool safety_confirmations = true;
    bool confirm_every_send = false;
    QStringList favorite_codes;
    bool auto_sim_checks = true;
    qint64 balance_refresh_minutes = 180;
    qint64 low_balance_threshold_da = 1000;
    qint64 balance_tolerance_da = 0;
    double monitor_interval = 30.0;
    PinMap modem_pins;

    bool operator==(const SettingsData&) const = default;
};

class Settings {
public:
    explicit Settings(SettingsData data = {}) : d_(std::move(data)) {}
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // data_dir()/settings.json (creates the data folder).
    static QString path();

    // Reads settings.json: a missing file gives the defaults silently; an unreadable one, or one whose
    // top level is not an object, gives the defaults and an error line. Never throws.
    static std::unique_ptr<Settings> load();

    // The defaults overlaid with the members of a parsed file that have the right kind.
    // False (and the defaults) when the bytes are not a JSON object; `error` then says why.
    static bool read_bytes(const QByteArray& bytes, SettingsData& out, QString* error = nullptr);

    // The exact text that save() writes (LF line ends, no final line end).
    static QByteArray to_bytes(const SettingsData& data);

    // Writes a new temporary file beside settings.json, then puts it in place of settings.json in one step,
    // keeping the file's permissions (base::write_file_replacing). Throws on failure
    // (base::FileWriteError naming the system's cause), leaving settings.json as it was.
    // A PIN still stored in clear ("plain:", from an older file) is protected first, in memory too.
    void save();

    SettingsData snapshot() const {
        std::lock_guard lock(mutex_);
        return d_;
    }
    void update(const std::function<void(SettingsData&)>& edit) {
        std::lock_guard lock(mutex_);
        edit(d_);
    }
    template <class T>
    T get(T SettingsData::*field) const {
        std::lock_guard lock(mutex_);
        return d_.*field;
    }
    template <class T, class V>
    void set(T SettingsData::*field, V&& value) {
        std::lock_guard lock(mutex_);
        d_.*field = std::forward<V>(value);
    }

    // The clear PIN of a modem; empty when none is stored or the stored form cannot be read.
    QString get_pin(const QString& device_id) const;
    // Stores protect(pin) under the device id; an empty PIN removes the entry. Does not save.
    // A protection failure is thrown before anything changes.
    void set_pin(const QString& device_id, const QString& pin);

private:
    void protect_plain_pins();

    mutable std::mutex mutex_;
    mutable std::mutex save_mutex_;  // one writer of settings.tmp at a time
    SettingsData d_;
};

}  // namespace parlune::app
