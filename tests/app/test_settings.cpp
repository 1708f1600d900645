/*
 * Drives Settings and data_dir() against a real settings.json in a throwaway folder and checks
 * what is loaded, logged, written and kept. The tests that touch the disk start with a DataFolder,
 * which decides where data_dir() and Settings::path() lead, so it has to exist before the first
 * load or save. Data then flows from raw file bytes through load into a SettingsData record, and
 * back through to_bytes and save, with both ends compared exactly. A LogCapture set up just before
 * the load shows whether the loader kept silent or reported its one error line. The last test
 * shares one Settings between two threads.
 */
#include "app/config.h"
#include "app/secure.h"
#include "base/json.h"
#include "base/log.h"
#include "data_folder.h"

#include <QDir>
#include <QtTest>
#include <atomic>
#include <filesystem>
#include <thread>

#ifndef Q_OS_WIN
#include <sys/stat.h>

#include <cerrno>

#include "fifo_release.h"

#include "file_size_limit.h"
#endif

using namespace parlune::app;
using parlune::base::Json;
using parlune::base::LogCapture;

namespace {

// The whole message is compared, so a change to the loader's wording has to be made here too.
const QString kUnreadable = QStringLiteral("settings.json illisible, valeurs par defaut utilisees");

// The exact text of a record that holds only defaults: members in save order, whole reals with a
// fraction (10.0), integers without one (180), and no line break after the last brace. The kinds
// rows further down lean on it, because a refused value shows there as its default from this text.
const QByteArray kDefaultText =
    "{\n"
    "  \"language\": \"fr\",\n"
    "  \"subnet\": \"192.168.8.0/24\",\n"
    "  \"gateway_ip\": \"192.168.8.1\",\n"
    "  \"request_timeout\": 10.0,\n"
    "  \"ussd_wait_seconds\": 10.0,\n"
    "  \"mobilis_wait_seconds\": 12.0,\n"
    "  \"poll_interval\": 0.15,\n"
    "  \"scan_interval\": 10.0,\n"
    "  \"auto_fix_apipa\": true,\n"
    "  \"safety_confirmations\": true,\n"
    "  \"confirm_every_send\": false,\n"
    "  \"favorite_codes\": [],\n"
    "  \"auto_sim_checks\": true,\n"
    "  \"balance_refresh_minutes\": 180,\n"
    "  \"low_balance_threshold_da\": 1000,\n"
    "  \"balance_tolerance_da\": 0,\n"
    "  \"monitor_interval\": 30.0,\n"
    "  \"modem_pins\": {}\n"
    "}";

// The JSON text that the loaded record would write for one key.
QByteArray saved_value(const SettingsData& d, const QString& key) {
    // The record goes out through to_bytes and is parsed again, so a test sees a value just as a
    // save would write it and one helper serves every kind of field. It relies on to_bytes giving
    // text that parse_json accepts.
    const auto doc = parlune::base::parse_json(Settings::to_bytes(d));
    const Json* v = doc->find(key);
    // "<missing>" is not JSON and equals no expected value, so an absent key ends in a readable
    // comparison failure and not in a null dereference. The indent of 2 is the one the expected
    // lists and maps are written with.
    return v ? parlune::base::dump_json(*v, 2) : QByteArray("<missing>");
}

}  // namespace

// Qt Test runs the private slots in the order declared here, and a slot ending in _data fills the
// table of its namesake, which then runs once per row. The class has no data members, so tests
// share nothing through it.
class TestSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void data_dir_under_appdata();
    void data_dir_home_when_appdata_empty();
    void data_dir_failure_raises();
    void missing_file_defaults_silently();
    void empty_object_defaults_silently();
    void unreadable_data();
    void unreadable();
    void unreadable_folder_in_place_of_file_data();
    void unreadable_folder_in_place_of_file();
    void kinds_data();
    void kinds();
    void duplicate_and_unknown_keys();
    void default_save_text_exact();
    void save_writes_values_and_replaces_unreadable_file();
    void failed_write_keeps_previous_file();
    void save_keeps_mode_and_passes_over_left_overs();
    void lone_surrogate_saved_as_read();
    void failed_write_names_cause_and_leaves_no_temporary();
    void pins_stored_protected_only();
    void pin_removal_and_order();
    void plain_pin_protected_on_next_save();
    void api_copies_and_threads();
};

// The folder must be absent at the start, otherwise its presence afterwards would not show that
// data_dir() made it.
void TestSettings::data_dir_under_appdata() {
    DataFolder df;
    QVERIFY(!QDir(df.data()).exists());
    const QString d = data_dir();
    // Canonical paths resolve links, so two spellings of one folder compare equal.
    QCOMPARE(QDir(d).canonicalPath(), QDir(df.data()).canonicalPath());
    // canonicalPath() is empty for a folder that does not exist, so two missing folders would pass
    // the comparison above; this check rules that out.
    QVERIFY(QDir(d).exists());
    QCOMPARE(data_dir(), d);  // an existing folder is fine
    QCOMPARE(Settings::path(), d + QStringLiteral("/settings.json"));
}

// An APPDATA that is set but empty counts as no folder at all, and the home folder takes its
// place.
void TestSettings::data_dir_home_when_appdata_empty() {
    DataFolder df;
    qputenv("APPDATA", "");
#ifdef Q_OS_WIN
    // Windows takes the home folder from the user's profile, not from a variable: the folder is made in
    // the real profile, and removed again when this test made it.
    const QString expected = QDir::homePath() + QStringLiteral("/MorvelaUSSD");
    // Noted before data_dir() can create the folder. Without it the clean-up below would delete
    // the real settings of whoever runs the tests.
    const bool existed = QDir(expected).exists();
    const QString d = data_dir();
    // Read while the folder is still there: after the removal canonicalPath() would give an empty
    // string.
    const QString got = QDir(d).canonicalPath();
    if (!existed)
        QDir(expected).removeRecursively();
    // Compared only after the clean-up, because a failing QCOMPARE leaves the function at once and
    // would leave the folder behind.
    QCOMPARE(got, QDir(QDir::homePath()).canonicalPath() + QStringLiteral("/MorvelaUSSD"));
#else
    QTemporaryDir home;
    const QByteArray old_home = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    const QString d = data_dir();
    // HOME is put back before the comparison. A failing QCOMPARE returns at once, and later tests
    // would then run with a home folder that is already deleted.
    qputenv("HOME", old_home);
    QCOMPARE(QDir(d).canonicalPath(), QDir(home.path() + QStringLiteral("/MorvelaUSSD")).canonicalPath());
#endif
}

void TestSettings::data_dir_failure_raises() {
    DataFolder df;
    QVERIFY(write_all(df.root() + QStringLiteral("/file"), "x"));
    // APPDATA now names a regular file, and no folder can be made beneath a file, so data_dir()
    // has to throw.
    qputenv("APPDATA", (df.root() + QStringLiteral("/file")).toUtf8());
    QVERIFY_THROWS_EXCEPTION(std::filesystem::filesystem_error, data_dir());
    // load never fails: it falls back to the defaults and says so.
    LogCapture cap;
    // The capture starts after the direct call to data_dir(), so the single line counted below
    // comes from load.
    const auto s = Settings::load();
    QCOMPARE(s->snapshot(), SettingsData());
    QCOMPARE(cap.messages(QStringLiteral("parlune.config")), QStringList{kUnreadable});
}

// A first start has no file, and that is normal: the defaults apply and nothing is logged, unlike
// for a file that is there but cannot be read.
void TestSettings::missing_file_defaults_silently() {
    DataFolder df;
    LogCapture cap;
    const auto s = Settings::load();
    QCOMPARE(s->snapshot(), SettingsData());
    QVERIFY(cap.records().isEmpty());
    QVERIFY(!QFile::exists(df.file(QStringLiteral("settings.json"))));  // load never writes
}

void TestSettings::empty_object_defaults_silently() {
    DataFolder df;
    // Called for its side effect: the folder does not exist until data_dir() makes it, and the
    // file is about to be written into it.
    data_dir();
    QVERIFY(write_all(df.file(QStringLiteral("settings.json")), " {} \n"));
    LogCapture cap;
    QCOMPARE(Settings::load()->snapshot(), SettingsData());
    QVERIFY(cap.records().isEmpty());
}

// Two families of bad content: bytes that are not valid JSON, and valid JSON whose outermost value
// is not an object. Several rows carry the language "ar", which would show against the default
// "fr" if any part of a refused file were taken over.
void TestSettings::unreadable_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not json") << QByteArray("language = fr");
    QTest::newRow("empty file") << QByteArray("");
    QTest::newRow("array") << QByteArray("[{\"language\": \"ar\"}]");
    QTest::newRow("text") << QByteArray("\"ar\"");
    QTest::newRow("number") << QByteArray("12");
    QTest::newRow("boolean") << QByteArray("true");
    QTest::newRow("null") << QByteArray("null");
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{\"language\": \"ar\"}");
    QTest::newRow("invalid utf-8") << QByteArray("{\"language\": \"a\xffr\"}");
    QTest::newRow("cut short") << QByteArray("{\"language\": \"ar\",");
    // A reader that calls itself for each level with no limit could exhaust the stack on 100000
    // brackets. The file has to end as an ordinary unreadable one instead.
    QTest::newRow("nested too deep") << "{\"favorite_codes\": " + QByteArray(100000, '[') +
                                            QByteArray(100000, ']') + "}";
}

void TestSettings::unreadable() {
    QFETCH(QByteArray, content);
    DataFolder df;
    data_dir();
    const QString file = df.file(QStringLiteral("settings.json"));
    QVERIFY(write_all(file, content));
    LogCapture cap;
    const auto s = Settings::load();
    QCOMPARE(s->snapshot(), SettingsData());
    const auto recs = cap.records();
    // The count is checked before recs[0] is touched; a failing QCOMPARE returns, so an empty list
    // is never indexed.
    QCOMPARE(recs.size(), 1);
    QCOMPARE(recs[0].name, QStringLiteral("parlune.config"));
    QCOMPARE(recs[0].level, parlune::base::LogLevel::Error);
    QCOMPARE(recs[0].message, kUnreadable);
    QVERIFY(!recs[0].trace.isEmpty());  // the cause goes with it
    QCOMPARE(read_all(file), content);  // untouched until a save
}

void TestSettings::unreadable_folder_in_place_of_file_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("what");  // how the log names it
    // The French words complete the sentence of the log trace, after "c'est ".
    QTest::newRow("folder") << "folder"
                            << "un dossier";
#ifndef Q_OS_WIN
    QTest::newRow("fifo") << "fifo"
                          << "un tube nommé (FIFO)";
#endif
}

// A folder or a pipe in the file's place counts as an unreadable file: the defaults and the one error line,
// whose cause names the file and what it is. A pipe is never opened (it would hold the start).
void TestSettings::unreadable_folder_in_place_of_file() {
    QFETCH(QString, kind);
    QFETCH(QString, what);
    DataFolder df;
    const QString file = df.file(QStringLiteral("settings.json"));
    // mkpath also makes the missing parents, so the data folder appears along with the folder that
    // stands in for the file.
    if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(file));
#ifndef Q_OS_WIN
    // mkfifo makes no parent folders, so the data folder has to be there first. In the "folder"
    // row it already is, and mkpath accepts that.
    QVERIFY(QDir().mkpath(df.data()));
    if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
#endif
    LogCapture cap;
    // Declared outside the lambda that fills it, so the record can still be examined once the
    // timed call is over.
    std::unique_ptr<Settings> loaded;
#ifndef Q_OS_WIN
    // Opening a FIFO for reading blocks until a writer comes, so a load that opened it could hold
    // the whole run. Five seconds are allowed for the load to end by itself.
    QVERIFY2(ends_without_help(std::chrono::seconds(5), {file}, [&] { loaded = Settings::load(); }),
             "the load waited on the pipe");
#else
    loaded = Settings::load();
#endif
    QCOMPARE(loaded->snapshot(), SettingsData());
    // No logger name is given, so this also proves that no other logger added a line.
    QCOMPARE(cap.messages(), QStringList{kUnreadable});
    // The trace is the exception's type, a colon and its message, with the path in the system's
    // own separators.
    QCOMPARE(cap.records().first().trace,
             QStringLiteral("NotRegularFileError: ") + QDir::toNativeSeparators(file) +
                 QStringLiteral(" n'est pas un fichier ordinaire : c'est ") + what);
}

// Each row sets one key and gives the text a later save would write for it. An expected value
// equal to the default in kDefaultText means the member was refused: 5 for scan_interval comes
// back as 5.0, but the text "5" comes back as 10.0.
void TestSettings::kinds_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("taken");  // what the next save writes for the key
    QTest::newRow("integer for real") << "scan_interval" << QByteArray("5") << QByteArray("5.0");
    // Booleans pass as numbers here, 1.0 and 0.0 in a real field, 1 and 0 in an integer field.
    QTest::newRow("true for real") << "poll_interval" << QByteArray("true") << QByteArray("1.0");
    QTest::newRow("false for real") << "poll_interval" << QByteArray("false") << QByteArray("0.0");
    QTest::newRow("real for real") << "request_timeout" << QByteArray("2.5") << QByteArray("2.5");
    QTest::newRow("exponent for real") << "request_timeout" << QByteArray("1e1") << QByteArray("10.0");
    QTest::newRow("text for real") << "scan_interval" << QByteArray("\"5\"") << QByteArray("10.0");
    // A real is refused for an integer field even when it is whole. 60.0 has a fraction part and
    // 6e1 an exponent, both read as reals, so the default of 180 stays.
    QTest::newRow("60.0 for integer") << "balance_refresh_minutes" << QByteArray("60.0") << QByteArray("180");
    QTest::newRow("6e1 for integer") << "balance_refresh_minutes" << QByteArray("6e1") << QByteArray("180");
    QTest::newRow("true for integer") << "balance_refresh_minutes" << QByteArray("true") << QByteArray("1");
    QTest::newRow("false for integer")
        << "low_balance_threshold_da" << QByteArray("false") << QByteArray("0");
    QTest::newRow("integer") << "balance_refresh_minutes" << QByteArray("60") << QByteArray("60");
    QTest::newRow("negative integer") << "balance_tolerance_da" << QByteArray("-5") << QByteArray("-5");
    // Twenty nines do not fit 64 bits, and the JSON reader then gives a real. The integer field
    // refuses that and stays at 1000, while the real field in the next row takes it as 1e+20, the
    // nearest double.
    QTest::newRow("integer beyond range")
        << "low_balance_threshold_da" << QByteArray("99999999999999999999") << QByteArray("1000");
    QTest::newRow("big integer for real")
        << "request_timeout" << QByteArray("99999999999999999999") << QByteArray("1e+20");
    // The conversion goes one way only: a number never becomes a boolean. Both numbers are chosen
    // against the default, 0 where it is true and 1 where it is false, so taking them would show.
    QTest::newRow("0 for boolean") << "auto_fix_apipa" << QByteArray("0") << QByteArray("true");
    QTest::newRow("1 for boolean") << "confirm_every_send" << QByteArray("1") << QByteArray("false");
    QTest::newRow("boolean") << "auto_fix_apipa" << QByteArray("false") << QByteArray("false");
    // A null is treated as a wrong kind, so text, real, boolean, list and map fields all keep
    // their defaults.
    QTest::newRow("null for text") << "language" << QByteArray("null") << QByteArray("\"fr\"");
    QTest::newRow("null for real") << "scan_interval" << QByteArray("null") << QByteArray("10.0");
    QTest::newRow("null for boolean") << "auto_sim_checks" << QByteArray("null") << QByteArray("true");
    QTest::newRow("null for list") << "favorite_codes" << QByteArray("null") << QByteArray("[]");
    QTest::newRow("null for map") << "modem_pins" << QByteArray("null") << QByteArray("{}");
    QTest::newRow("text") << "language" << QByteArray("\"ar\"") << QByteArray("\"ar\"");
    // The language is not held against a list of known ones: text of any content is taken.
    QTest::newRow("any text") << "language" << QByteArray("\"en\"") << QByteArray("\"en\"");
    QTest::newRow("number for text") << "gateway_ip" << QByteArray("1") << QByteArray("\"192.168.8.1\"");
    // Only the kind is checked at load, not the range. Zero and -3.5 come through as they stand,
    // so code that uses an interval cannot count on a positive number.
    QTest::newRow("zero interval") << "monitor_interval" << QByteArray("0") << QByteArray("0.0");
    QTest::newRow("negative interval") << "scan_interval" << QByteArray("-3.5") << QByteArray("-3.5");
    // saved_value dumps the list on its own, so its items are indented by two blanks; inside the
    // whole file they have four.
    QTest::newRow("list") << "favorite_codes" << QByteArray("[\"*100#\", \"#111#\"]")
                          << QByteArray("[\n  \"*100#\",\n  \"#111#\"\n]");
    // Items are judged one by one: the number, the null and the inner array are dropped, and the
    // list itself survives with "*100#".
    QTest::newRow("list keeps texts only")
        << "favorite_codes" << QByteArray("[\"*100#\", 1, null, [\"x\"]]") << QByteArray("[\n  \"*100#\"\n]");
    QTest::newRow("text for list") << "favorite_codes" << QByteArray("\"*100#\"") << QByteArray("[]");
    QTest::newRow("object for list") << "favorite_codes" << QByteArray("{}") << QByteArray("[]");
    // The map keeps the order of the file, B before A, and an empty text is still a text and
    // stays.
    QTest::newRow("map") << "modem_pins" << QByteArray("{\"B\": \"dpapi:x\", \"A\": \"\"}")
                         << QByteArray("{\n  \"B\": \"dpapi:x\",\n  \"A\": \"\"\n}");
    QTest::newRow("map keeps texts only") << "modem_pins" << QByteArray("{\"A\": 1234, \"B\": \"dpapi:y\"}")
                                          << QByteArray("{\n  \"B\": \"dpapi:y\"\n}");
    QTest::newRow("array for map") << "modem_pins" << QByteArray("[]") << QByteArray("{}");
}

void TestSettings::kinds() {
    QFETCH(QString, key);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, taken);
    DataFolder df;
    data_dir();
    // The value is pasted in as it is, which is why the rows for texts carry their own quotes.
    // With a single member in the file, nothing else can influence the result.
    QVERIFY(write_all(df.file(QStringLiteral("settings.json")), "{\"" + key.toUtf8() + "\": " + value + "}"));
    LogCapture cap;
    const auto s = Settings::load();
    QCOMPARE(saved_value(s->snapshot(), key), taken);
    QVERIFY(cap.records().isEmpty());  // a member of the wrong kind is ignored silently
}

void TestSettings::duplicate_and_unknown_keys() {
    DataFolder df;
    data_dir();
    const QString file = df.file(QStringLiteral("settings.json"));
    QVERIFY(write_all(file,
                      "{\"language\": \"ar\", \"Language\": \"en\", \"extra\": 1, \"scan_interval\": 3,"
                      " \"language\": \"fr\", \"scan_interval\": 4}"));
    const auto s = Settings::load();
    QCOMPARE(s->get(&SettingsData::language), QStringLiteral("fr"));  // last value wins
    QCOMPARE(s->get(&SettingsData::scan_interval), 4.0);
    s->save();
    const QByteArray saved = read_all(file);
    // Unknown keys do not outlive a save. QByteArray::contains minds the case, so the proper
    // "language" key does not trip the check for "Language".
    QVERIFY(!saved.contains("extra"));
    QVERIFY(!saved.contains("Language"));
    QVERIFY(saved.contains("\"scan_interval\": 4.0,"));
}

void TestSettings::default_save_text_exact() {
    DataFolder df;
    Settings s;
    // Nothing has made the data folder yet, so this save also shows that saving creates it.
    s.save();
    // The file is compared through platform_text but to_bytes as it is, so a difference between
    // platforms belongs to the writing step and not to to_bytes.
    QCOMPARE(read_all(df.file(QStringLiteral("settings.json"))), platform_text(kDefaultText));
    QVERIFY(!QFile::exists(df.file(QStringLiteral("settings.tmp"))));
    QCOMPARE(Settings::to_bytes(SettingsData()), kDefaultText);
}

void TestSettings::save_writes_values_and_replaces_unreadable_file() {
    DataFolder df;
    data_dir();
    const QString file = df.file(QStringLiteral("settings.json"));
    QVERIFY(write_all(file, "not json at all"));
    auto s = Settings::load();
    s->update([](SettingsData& d) {
        d.language = QStringLiteral("ar");
        // A quote, a backslash and Arabic letters in one value: the first two must be escaped, the
        // letters written as raw UTF-8.
        d.subnet = QStringLiteral("10.0.0.0/8 \"q\" \\ عربي");
        d.favorite_codes = {QStringLiteral("*100#"), QStringLiteral("*600*1#")};
        d.balance_tolerance_da = 50;
        d.poll_interval = 0.2;
    });
    // A file at the name an older version used for its temporary file is not the program's to open.
    QVERIFY(write_all(df.file(QStringLiteral("settings.tmp")), "left from an earlier attempt, much longer"));
    s->save();
    const QByteArray text = read_all(file);
    QVERIFY(text.contains("\"language\": \"ar\","));
    QVERIFY(text.contains("\"subnet\": \"10.0.0.0/8 \\\"q\\\" \\\\ \xd8\xb9\xd8\xb1\xd8\xa8\xd9\x8a\","));
    // The expected piece spans several lines, so it goes through platform_text like the whole file
    // does. Items inside the record are indented by four.
    QVERIFY(text.contains(platform_text("\"favorite_codes\": [\n    \"*100#\",\n    \"*600*1#\"\n  ],")));
    QVERIFY(text.contains("\"poll_interval\": 0.2,"));
    QVERIFY(!text.endsWith('\n'));
    QCOMPARE(read_all(df.file(QStringLiteral("settings.tmp"))),
             QByteArray("left from an earlier attempt, much longer"));
    // The complete listing shows that the save left no temporary file under any other name.
    QCOMPARE(QDir(df.data()).entryList(QDir::Files), (QStringList{"settings.json", "settings.tmp"}));
    // What was saved loads back the same.
    QCOMPARE(Settings::load()->snapshot(), s->snapshot());
}

void TestSettings::failed_write_keeps_previous_file() {
    DataFolder df;
    Settings s;
    s.save();
    const QString file = df.file(QStringLiteral("settings.json"));
    const QByteArray before = read_all(file);
    // A file its owner marked read-only: refused, on every system alike.
    QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadUser));
    s.set(&SettingsData::language, QStringLiteral("ar"));
    QString message;
    // Caught by hand because the wording of the message is checked, not just that something was
    // thrown.
    try {
        s.save();
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    }
    QCOMPARE(message, file + QStringLiteral(": read-only file"));
    QCOMPARE(read_all(file), before);
    QCOMPARE(QDir(df.data()).entryList(QDir::Files), QStringList{"settings.json"});
    QCOMPARE(s.get(&SettingsData::language), QStringLiteral("ar"));  // the record stays as it was
    // Windows does not delete a read-only file, so the right to write is given back before the
    // folder is cleaned up.
    QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
}

#ifndef Q_OS_WIN
// The file holds the protected PINs: a save keeps it readable by its owner only, and a link left at the
// old temporary name carries nothing elsewhere.
void TestSettings::save_keeps_mode_and_passes_over_left_overs() {
    DataFolder df;
    Settings s;
    s.save();
    const QString file = df.file(QStringLiteral("settings.json"));
    // Narrowed by hand after the first save, so the next save has a mode to preserve that differs
    // from the usual one for new files.
    QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0600), 0);
    const QString elsewhere = df.root() + QStringLiteral("/elsewhere.txt");
    QVERIFY(write_all(elsewhere, "not the settings"));
    QVERIFY(QFile::link(elsewhere, df.file(QStringLiteral("settings.tmp"))));
    s.set(&SettingsData::language, QStringLiteral("ar"));
    s.save();
    QVERIFY(read_all(file).contains("\"language\": \"ar\""));
    // Read after the second save, so this is the mode of whatever file that save left under the
    // name.
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0600u);
    QCOMPARE(read_all(elsewhere), QByteArray("not the settings"));
    QVERIFY(QFileInfo(df.file(QStringLiteral("settings.tmp"))).isSymLink());
    // QDir::System adds special files and broken links to the listing, so a left-over of that sort
    // could not hide.
    QCOMPARE(QDir(df.data()).entryList(QDir::Files | QDir::System),
             (QStringList{"settings.json", "settings.tmp"}));
}
#else
// The class declares the slot on every platform, so Windows needs a body as well. QSKIP reports it
// as skipped, not as passed.
void TestSettings::save_keeps_mode_and_passes_over_left_overs() {
    QSKIP("modes and links are the Unix way");
}
#endif

#ifndef Q_OS_WIN
void TestSettings::failed_write_names_cause_and_leaves_no_temporary() {
    DataFolder df;
    Settings s;
    s.save();
    const QString file = df.file(QStringLiteral("settings.json"));
    const QByteArray before = read_all(file);
    // One item takes 26 bytes in the file: 4 blanks, 18 characters, 2 quotes, a comma and a line
    // break. Forty of them come to about 1040 and pass the limit of 1024 by themselves.
    s.set(&SettingsData::favorite_codes, QStringList(40, QStringLiteral("*600*1*0661234567#")));
    QString message;
    {
        // A file size limit holds for the process, not for one file. The block ends it before the
        // checks, so that their own output cannot run into it.
        const FileSizeLimit limit(1024);  // a full disk past 1 KB
        QVERIFY(limit.ok());
        try {
            s.save();
        } catch (const std::exception& e) {
            message = QString::fromUtf8(e.what());
        }
    }
    QCOMPARE(message, file + QStringLiteral(": ") + qt_error_string(EFBIG));
    QCOMPARE(read_all(file), before);
    QVERIFY(!QFile::exists(df.file(QStringLiteral("settings.tmp"))));
}
#else
void TestSettings::failed_write_names_cause_and_leaves_no_temporary() {
    QSKIP("a full disk is played with a file size limit, which Windows does not have");
}
#endif

void TestSettings::lone_surrogate_saved_as_read() {
    DataFolder df;
    data_dir();
    const QString file = df.file(QStringLiteral("settings.json"));
    // The doubled backslash puts the six characters of the escape into the file, not a surrogate.
    // QString can hold half a pair, but UTF-8 has no form for it, so the writer must return to the
    // escape.
    QVERIFY(write_all(file, "{\"language\": \"\\ud800x\", \"favorite_codes\": [\"*1\\udc00#\"]}"));
    const auto s = Settings::load();
    QCOMPARE(s->get(&SettingsData::language), QString(QChar(char16_t(0xD800))) + u'x');
    s->save();
    const QByteArray text = read_all(file);
    QVERIFY2(text.contains("\"language\": \"\\ud800x\","), text.constData());
    QVERIFY2(text.contains("\"*1\\udc00#\""), text.constData());
    QCOMPARE(Settings::load()->snapshot(), s->snapshot());
}

void TestSettings::pins_stored_protected_only() {
    DataFolder df;
    Settings s;
    s.set_pin(QStringLiteral("SN-1"), QStringLiteral("4821"));
    const PinMap pins = s.get(&SettingsData::modem_pins);
    QCOMPARE(pins.size(), 1);
    QCOMPARE(pins[0].first, QStringLiteral("SN-1"));
    // The prefix tells the stored form apart from the "plain:" one that a later test loads.
    QVERIFY(pins[0].second.startsWith(QStringLiteral("dpapi:")));
    QVERIFY(!pins[0].second.contains(QStringLiteral("4821")));
    QCOMPARE(s.get_pin(QStringLiteral("SN-1")), QStringLiteral("4821"));
    QVERIFY(!QFile::exists(df.file(QStringLiteral("settings.json"))));  // set_pin never saves
    s.save();
    const QByteArray text = read_all(df.file(QStringLiteral("settings.json")));
    QVERIFY(!text.contains("4821"));
    // Read through a second object, so the PIN is recovered from the file alone and not from the
    // memory of the first.
    QCOMPARE(Settings::load()->get_pin(QStringLiteral("SN-1")), QStringLiteral("4821"));
}

void TestSettings::plain_pin_protected_on_next_save() {
    DataFolder df;
    data_dir();
    const QString file = df.file(QStringLiteral("settings.json"));
    // Protected once and kept, so the later comparison can show that the save left this entry
    // alone, letter for letter.
    const QString kept = protect(QStringLiteral("1234"));
    QVERIFY(write_all(file, "{\"modem_pins\": {\"SN-1\": \"plain:NDgyMQ==\", \"SN-2\": \"" + kept.toLatin1() +
                                "\", \"SN-3\": \"plain:OTk5OQ==\"}}"));
    const auto s = Settings::load();
    // A "plain:" entry can be read straight after the load, before any save has converted it.
    QCOMPARE(s->get_pin(QStringLiteral("SN-1")), QStringLiteral("4821"));
    s->save();
    const QByteArray text = read_all(file);
    QVERIFY2(!text.contains("plain:"), text.constData());
    // Taken from the record that was saved and not from the file: save replaces the plain entries
    // in memory too, which is why the snapshots below agree.
    const PinMap pins = s->get(&SettingsData::modem_pins);
    QCOMPARE(pins.size(), 3);
    QCOMPARE(pins[0].first, QStringLiteral("SN-1"));
    QVERIFY(pins[0].second.startsWith(QStringLiteral("dpapi:")));
    QCOMPARE(pins[1].second, kept);  // already protected: left as it was
    QVERIFY(pins[2].second.startsWith(QStringLiteral("dpapi:")));
    const auto again = Settings::load();
    QCOMPARE(again->snapshot(), s->snapshot());
    QCOMPARE(again->get_pin(QStringLiteral("SN-1")), QStringLiteral("4821"));
    QCOMPARE(again->get_pin(QStringLiteral("SN-2")), QStringLiteral("1234"));
    QCOMPARE(again->get_pin(QStringLiteral("SN-3")), QStringLiteral("9999"));
}

void TestSettings::pin_removal_and_order() {
    DataFolder df;
    Settings s;
    QCOMPARE(s.get_pin(QStringLiteral("none")), QString());
    s.set_pin(QStringLiteral("none"), QString());  // nothing to remove: no error
    QVERIFY(s.get(&SettingsData::modem_pins).isEmpty());
    s.set_pin(QStringLiteral("A"), QStringLiteral("1111"));
    s.set_pin(QStringLiteral("B"), QStringLiteral("2222"));
    s.set_pin(QStringLiteral("A"), QStringLiteral("3333"));  // replaced in place
    PinMap pins = s.get(&SettingsData::modem_pins);
    QCOMPARE(pins.size(), 2);
    QCOMPARE(pins[0].first, QStringLiteral("A"));
    QCOMPARE(s.get_pin(QStringLiteral("A")), QStringLiteral("3333"));
    // An empty PIN removes the entry and does not store an empty one.
    s.set_pin(QStringLiteral("A"), QString());
    pins = s.get(&SettingsData::modem_pins);
    QCOMPARE(pins.size(), 1);
    QCOMPARE(pins[0].first, QStringLiteral("B"));
    // An empty or unreadable stored value gives no PIN.
    s.update([](SettingsData& d) {
        // Appended straight into the record, past set_pin, to play values that a hand-edited file
        // might hold.
        d.modem_pins.append({QStringLiteral("E"), QString()});
        d.modem_pins.append({QStringLiteral("C"), QStringLiteral("4821")});
    });
    QCOMPARE(s.get_pin(QStringLiteral("E")), QString());
    QCOMPARE(s.get_pin(QStringLiteral("C")), QString());  // a clear PIN is never taken
}

void TestSettings::api_copies_and_threads() {
    DataFolder df;
    Settings s;
    SettingsData copy = s.snapshot();
    copy.language = QStringLiteral("ar");
    QCOMPARE(s.get(&SettingsData::language), QStringLiteral("fr"));  // a copy, not a view
    // Readers on other threads while the interface thread writes: every read sees a whole value.
    std::atomic<bool> stop{false};
    // Faults are counted and judged on the main thread later: a QCOMPARE in the lambda would only
    // return from the lambda.
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!stop) {
            const QString l = s.get(&SettingsData::language);
            const SettingsData d = s.snapshot();
            // The two reads are separate calls, and a write may fall between them, so the language
            // and the list are each checked alone and never against each other.
            if (l != QStringLiteral("fr") && l != QStringLiteral("ar"))
                ++torn;
            if (d.favorite_codes.size() != 0 && d.favorite_codes.size() != 2)
                ++torn;
        }
    });
    for (int i = 0; i < 5000; ++i) {
        s.set(&SettingsData::language, i % 2 ? QStringLiteral("ar") : QStringLiteral("fr"));
        s.update([i](SettingsData& d) {
            // Odd rounds store two items and even rounds none, so a list of size one would be a
            // half-made value.
            d.favorite_codes = i % 2 ? QStringList{"a", "b"} : QStringList{};
            d.scan_interval = i;
        });
    }
    stop = true;
    // The reader must have ended before its count is final. No check stands between its start and
    // this line, since an early return would destroy a running std::thread and end the program.
    reader.join();
    QCOMPARE(torn.load(), 0);
}

#include "test_settings.moc"
// A core application without a display is enough here. The .moc file is included above because the
// class with Q_OBJECT lives in a .cpp file.
QTEST_GUILESS_MAIN(TestSettings)
