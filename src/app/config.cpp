/*
 * Maps the settings to JSON and back, and keeps the settings file and the stored PINs in step with
 * memory. One table of fields drives both directions: reading hands each member of the document to
 * the field with the same key, and writing dumps the fields in table order. Loading ends in usable
 * settings either way, falling back to the defaults with one logged error. A save holds
 * save_mutex_ from start to end, while mutex_ guards the fields only for short copies and edits;
 * it is not held while a PIN is sealed or opened or the file is written.
 */
#include "app/config.h"

#include "app/secure.h"
#include "base/files.h"
#include "base/json.h"
#include "base/log.h"

#include <QDir>
#include <QFile>
#include <QtGlobal>
#include <system_error>

namespace parlune::app {

using base::Json;

namespace {

const base::Logger& log() {
    static const base::Logger logger(QStringLiteral("parlune.config"));
    return logger;
}

// How a member of the file is taken into a field, and how the field is written back.
struct Field {
    // The name in the file for both reading and writing; it is converted as Latin-1, so keep it
    // ASCII.
    const char* key;
    // Returns false and leaves the field untouched when the value has the wrong kind.
    std::function<bool(SettingsData&, const Json&)> take;
    std::function<Json(const SettingsData&)> dump;
};

// The member pointer is captured by value, so both lambdas stay valid after this function has
// returned; the other factories do the same.
Field text_field(const char* key, QString SettingsData::*m) {
    return {key,
            [m](SettingsData& d, const Json& v) {
                if (v.kind() != Json::Kind::String)
                    return false;
                d.*m = v.as_string();
                return true;
            },
            [m](const SettingsData& d) { return Json::string(d.*m); }};
}

// Accepts any JSON number and also booleans: 2 is taken as 2.0 and true as 1.0, while the text "2"
// is refused.
Field real_field(const char* key, double SettingsData::*m) {
    return {key,
            [m](SettingsData& d, const Json& v) {
                switch (v.kind()) {
                    case Json::Kind::Real:
                        d.*m = v.as_real();
                        return true;
                    case Json::Kind::Int:
                        d.*m = double(v.as_int());
                        return true;
                    case Json::Kind::Bool:
                        d.*m = v.as_bool() ? 1.0 : 0.0;
                        return true;
                    default:
                        return false;
                }
            },
            [m](const SettingsData& d) { return Json::real(d.*m); }};
}

Field int_field(const char* key, qint64 SettingsData::*m) {
    return {key,
            [m](SettingsData& d, const Json& v) {
                switch (v.kind()) {
                    case Json::Kind::Int:
                        d.*m = v.as_int();
                        return true;
                    case Json::Kind::Bool:
                        d.*m = v.as_bool() ? 1 : 0;
                        return true;
                    default:
                        return false;  // 180.0 is not an integer
                }
            },
            [m](const SettingsData& d) { return Json::integer(d.*m); }};
}

// Stricter than the numeric fields: 1 is not taken as true.
Field bool_field(const char* key, bool SettingsData::*m) {
    return {key,
            [m](SettingsData& d, const Json& v) {
                if (v.kind() != Json::Kind::Bool)
                    return false;
                d.*m = v.as_bool();
                return true;
            },
            [m](const SettingsData& d) { return Json::boolean(d.*m); }};
}

// A setting without a row here is neither read nor written. Row order is the order in the file,
// and the table is built once, on first use.
const QList<Field>& fields() {
    static const QList<Field> table = {
        text_field("language", &SettingsData::language),
        text_field("subnet", &SettingsData::subnet),
        text_field("gateway_ip", &SettingsData::gateway_ip),
        real_field("request_timeout", &SettingsData::request_timeout),
        real_field("ussd_wait_seconds", &SettingsData::ussd_wait_seconds),
        real_field("mobilis_wait_seconds", &SettingsData::mobilis_wait_seconds),
        real_field("poll_interval", &SettingsData::poll_interval),
        real_field("scan_interval", &SettingsData::scan_interval),
        bool_field("auto_fix_apipa", &SettingsData::auto_fix_apipa),
        bool_field("safety_confirmations", &SettingsData::safety_confirmations),
        bool_field("confirm_every_send", &SettingsData::confirm_every_send),
        {"favorite_codes",
         [](SettingsData& d, const Json& v) {
             if (v.kind() != Json::Kind::Array)
                 return false;
             // Every reader expects texts: other elements are left out.
             QStringList codes;
             for (const Json& e : v.as_array())
                 if (e.kind() == Json::Kind::String)
                     codes << e.as_string();
             // Replaces the whole list, so ["*100#", 5] gives one code and an array without texts
             // gives an empty list.
             d.favorite_codes = codes;
             return true;
         },
         [](const SettingsData& d) {
             Json::Array a;
             for (const QString& c : d.favorite_codes)
                 a << Json::string(c);
             return Json::array(a);
         }},
        bool_field("auto_sim_checks", &SettingsData::auto_sim_checks),
        int_field("balance_refresh_minutes", &SettingsData::balance_refresh_minutes),
        int_field("low_balance_threshold_da", &SettingsData::low_balance_threshold_da),
        int_field("balance_tolerance_da", &SettingsData::balance_tolerance_da),
        real_field("monitor_interval", &SettingsData::monitor_interval),
        {"modem_pins",
         [](SettingsData& d, const Json& v) {
             if (v.kind() != Json::Kind::Object)
                 return false;
             // A stored PIN is a text; any other value could never be read back.
             PinMap pins;
             for (const auto& [k, e] : v.as_object())
                 if (e.kind() == Json::Kind::String)
                     pins.append({k, e.as_string()});
             d.modem_pins = pins;
             return true;
         },
         [](const SettingsData& d) {
             Json::Object o;
             for (const auto& [k, p] : d.modem_pins)
                 o.append({k, Json::string(p)});
             return Json::object(o);
         }},
    };
    return table;
}

}  // namespace

// Going through UTF-16 keeps accented letters in a folder name intact on Windows, where a narrow
// string would be read in the active code page.
std::filesystem::path fs_path(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

QString data_dir() {
    QString base = qEnvironmentVariable("APPDATA");
    if (base.isEmpty())
        base = QDir::homePath();
    const QString dir = QDir::cleanPath(QDir::fromNativeSeparators(base) + QStringLiteral("/MorvelaUSSD"));
    const auto p = fs_path(dir);
    std::filesystem::create_directories(p);
    // Checked separately, so that a path is returned only when a directory really stands there,
    // whatever create_directories makes of a file with that name.
    if (!std::filesystem::is_directory(p))
        throw std::filesystem::filesystem_error("not a directory", p,
                                                std::make_error_code(std::errc::not_a_directory));
    return dir;
}

QString Settings::path() {
    return data_dir() + QStringLiteral("/settings.json");
}

bool Settings::read_bytes(const QByteArray& bytes, SettingsData& out, QString* error) {
    // Reset first: members absent from the document keep their defaults, and a failed read leaves
    // nothing of the caller's earlier values.
    out = SettingsData();
    QString why;
    const auto doc = base::parse_json(bytes, &why);
    if (!doc) {
        if (error)
            *error = why;
        return false;
    }
    if (doc->kind() != Json::Kind::Object) {
        if (error)
            *error = QStringLiteral("le document n'est pas un objet JSON");
        return false;
    }
    // The parser already keeps the last value of a repeated key.
    for (const auto& [key, value] : doc->as_object()) {
        // A key without a row matches nothing and is skipped, so it disappears from the file at
        // the next save.
        for (const Field& f : fields()) {
            if (key == QLatin1String(f.key)) {
                // The result is ignored on purpose of tolerance: one bad member does not fail the
                // read. {"language": 5, "scan_interval": 3} keeps "fr" and sets 3.0.
                f.take(out, value);
                break;
            }
        }
    }
    return true;
}

QByteArray Settings::to_bytes(const SettingsData& data) {
    Json::Object o;
    for (const Field& f : fields())
        o.append({QString::fromLatin1(f.key), f.dump(data)});
    return base::dump_json(Json::object(o), 2);
}

std::unique_ptr<Settings> Settings::load() {
    SettingsData data;
    QString cause;
    // path() creates the data folder and may throw, so it belongs inside the try for load() to
    // keep its promise not to.
    try {
        const QString file = path();
        std::error_code ec;
        const auto st = std::filesystem::status(fs_path(file), ec);
        QFile f(file);
        // Tested before ec, because a missing file can set ec as well and would then be logged as
        // an error on a first run.
        if (st.type() == std::filesystem::file_type::not_found) {
            return std::make_unique<Settings>(data);  // first run: nothing to say
        } else if (ec) {
            cause = QStringLiteral("OSError: ") + QString::fromStdString(ec.message());
        } else if (st.type() != std::filesystem::file_type::regular) {
            // A folder is no settings file, and a pipe would hold the start until someone wrote to it.
            throw base::NotRegularFileError(file, base::file_kind(file));
        } else if (!f.open(QIODevice::ReadOnly)) {
            cause = QStringLiteral("OSError: ") + f.errorString();
        } else {
            // readAll cannot signal failure through its result, so the error state is checked
            // before the bytes are parsed.
            const QByteArray bytes = f.readAll();
            if (f.error() != QFileDevice::NoError)
                cause = QStringLiteral("OSError: ") + f.errorString();
            else if (read_bytes(bytes, data, &cause))
                return std::make_unique<Settings>(data);
        }
    } catch (const std::exception& e) {
        cause = base::exception_text(e);
    }
    log().log(base::LogLevel::Error, QStringLiteral("settings.json illisible, valeurs par defaut utilisees"),
              cause);
    return std::make_unique<Settings>(SettingsData());
}

void Settings::save() {
    // Held until the file is in place, so an older snapshot cannot overwrite a newer one. The
    // order is save_mutex_, then mutex_: calling save() from inside an update() callback would
    // deadlock.
    std::lock_guard saving(save_mutex_);
    // Must come before the snapshot, so that the bytes written already hold the sealed forms.
    protect_plain_pins();
    QByteArray bytes = to_bytes(snapshot());
#ifdef Q_OS_WIN
    // JSON strings carry line breaks only in escaped form, so this changes the layout and no
    // value.
    bytes.replace("\n", "\r\n");  // text mode
#endif
    const QString target = path();
    // One step: the old file stays whole until the new one takes its place.
    base::write_file_replacing(target, bytes);
}

// Works in three steps: copy the clear entries under the lock, seal each one unlocked, then lock
// again to store it. Other threads can read settings during the slow part, and the final
// comparison with the copied text keeps a PIN that set_pin stored in between.
void Settings::protect_plain_pins() {
    const QLatin1String plain(kPrefixPlain);
    PinMap clear;
    {
        std::lock_guard lock(mutex_);
        for (const auto& entry : d_.modem_pins)
            if (entry.second.startsWith(plain))
                clear.append(entry);
    }
    for (const auto& [id, stored] : clear) {
        const QString pin = unprotect(stored);
        if (pin.isEmpty())
            continue;  // unreadable: nothing to protect, left as found
        QString sealed;
        try {
            sealed = protect(pin);
        } catch (const ProtectError&) {
            continue;  // written as it was read, as before; the next save tries again
        }
        std::lock_guard lock(mutex_);
        for (auto& [key, value] : d_.modem_pins)
            if (key == id && value == stored)  // not replaced meanwhile
                value = sealed;
    }
}

// Only the lookup runs under the lock; the copy is opened afterwards, since unprotect may have to
// read a key file.
QString Settings::get_pin(const QString& device_id) const {
    QString stored;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, value] : d_.modem_pins) {
            if (id == device_id) {
                stored = value;
                break;
            }
        }
    }
    if (stored.isEmpty())
        return QString();
    return unprotect(stored);
}

void Settings::set_pin(const QString& device_id, const QString& pin) {
    if (pin.isEmpty()) {
        std::lock_guard lock(mutex_);
        // An unknown device id removes nothing and is no error.
        d_.modem_pins.removeIf([&](const auto& p) { return p.first == device_id; });
        return;
    }
    // Sealed before the lock is taken, so readers of other settings do not wait for it.
    const QString stored = protect(pin);  // may throw: the map stays as it was
    std::lock_guard lock(mutex_);
    for (auto& [id, value] : d_.modem_pins) {
        if (id == device_id) {
            value = stored;
            return;
        }
    }
    // Reached only when no entry has this id; a known device was updated in place above and kept
    // its position.
    d_.modem_pins.append({device_id, stored});
}

}  // namespace parlune::app
