// The settings dialog over a real settings file, and what the window does after a Save: thresholds, the
// monitor, the restart question and the restart itself through a recording launcher.
#include "app/config.h"
#include "base/log.h"
#include "i18n/strings.h"
#include "modem/manager.h"
#include "monitor/book.h"
#include "recording_page.h"
#include "scripted_prompts.h"
#include "storage/history.h"
#include "ui/window/main_window.h"
#include "ui/window/settings_dialog.h"
#include "ui/workers/scanner_thread.h"
#include "ui_fixture.h"
#include "window_parts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QtTest>
#include <cmath>
#include <limits>
#include <memory>

using namespace parlune;
using namespace parlune::ui::page_api;
using namespace parlune::ui::window;

namespace {

// A window over a fresh data folder; the dialog run, the question and the launcher are recorded.
struct WindowFixture : test::UiFixture {
    // The interval and the hooks are set before MainWindow is built, since both are handed to it
    // there. 3600 lies above the 300 that the dialog allows, so a Save in this fixture also brings
    // the scan interval down to 300. The lambdas capture this, so the fixture must stay where it
    // was built.
    WindowFixture() {
        settings.set(&app::SettingsData::scan_interval, 3600.0);
        WindowHooks hooks;
        // Stands in for starting a process. The marker is read from the environment during the
        // call itself, because the window removes it afterwards and a later read would find
        // nothing.
        hooks.start_process = [this](const QString& program, const QStringList& args) {
            launched << program;
            launched_args = args;
            launched_marker = qgetenv(ui::window::kRestartMarker);
            return start_ok;
        };
        // Plays the user: runs the test's edit, if there is one, then saves. When the save fails,
        // the result returned is not Accepted, which the window sees as a dialog that was left.
        // The cast is unchecked, so a test that brings up another kind of dialog needs its own
        // answer here.
        prompts.default_dialog = [this](QDialog& d) {
            auto& dialog = static_cast<SettingsDialog&>(d);
            if (edit)
                edit(dialog);
            dialog.save();
            return dialog.result();
        };
        // The window gets the address of pages and references to settings, manager, history and
        // prompts, so all of these must outlive it.
        window = std::make_unique<MainWindow>(settings, manager, *history, false,
                                              test::recording_pages(&pages), prompts, std::move(hooks));
        // The session page is built when first shown; shown once, so that saved settings reach it.
        window->show_page(QStringLiteral("session"));
        // Leaves vantro as the page on view. That is why the tests expect its refresh to be marked
        // visible and the session page's refresh not to be.
        window->show_page(QStringLiteral("vantro"));
        // The loops start once the window has painted.
        window->show();
        // The outcome is kept instead of checked here: QVERIFY in a constructor would only return
        // from the constructor, and the test would go on.
        running = QTest::qWaitFor([this] { return window->scanner()->isRunning(); }, 10000);
        // Drops what the pages recorded while the window was being set up, so that calls() holds
        // only what the test itself causes.
        pages.calls.clear();
    }
    // The refresh passes and shutdowns the pages heard of (not the scans, which come when they come).
    QStringList calls() const {
        // The pattern may match anywhere in an entry, so "session.refresh(settings)" passes and
        // the order of the entries is kept.
        return pages.calls.filter(QRegularExpression(QStringLiteral("refresh|shutdown")));
    }
    test::PageCalls pages;
    // Ends the window while the page log, the launcher's lists and the base fixture are still
    // there, as closing may still write to them. Members would be destroyed in reverse order
    // anyway; the explicit reset keeps this true if a member is added after window.
    ~WindowFixture() override { window.reset(); }
    QStringList launched, launched_args;
    bool running = false;        // the loops started
    QByteArray launched_marker;  // the restart marker the new copy inherits
    // Title and text of each question, and of each warning.
    QStringList questions() const { return flat(QStringLiteral("question")); }
    QStringList warnings() const { return flat(QStringLiteral("warning")); }
    // Each box gives two entries, title then text, so one question makes a list of two and two
    // questions a list of four.
    QStringList flat(const QString& kind) const {
        QStringList out;
        for (const auto& box : prompts.of(kind))
            out << box.title << box.text;
        return out;
    }
    // Read by the launcher hook at the time of the call, so a test can change it after the window
    // is built.
    bool start_ok = true;
    // Must be set before the settings open. Left empty, the dialog is saved just as it was loaded.
    std::function<void(SettingsDialog&)> edit;
    std::unique_ptr<MainWindow> window;
};

// settings.json becomes a folder, so that putting the new file in its place fails.
void block_settings_file(const DataFolder& df) {
    // One mkpath call makes both levels. It needs settings.json not to exist as a file yet: a
    // folder cannot be made beneath a file, and the result is not checked here.
    QDir().mkpath(df.file(QStringLiteral("settings.json")) + QStringLiteral("/inside"));
}

// A field of the dialog, found by the name of the setting it edits.
template <class T>
T* field(const QWidget& dialog, const char* name) {
    return test::child<T>(&dialog, QString::fromLatin1(name));
}

}  // namespace

// Tests of the dialog alone pair a DataFolder with their own app::Settings and call save()
// directly, without showing the dialog. Tests of what the window does afterwards use
// WindowFixture, where open_settings() goes through the scripted prompts to the edit function and
// the same save().
class TestSettingsDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before every test function and every data row. The decimals test switches the language,
    // and other tests compare French texts, so each must start again from French.
    void init() { i18n::set_language(QStringLiteral("fr")); }
    void save_copies_the_keys();
    void failed_write_changes_nothing();
    void numbers_clamped_data();
    void numbers_clamped();
    void decimals_in_the_interface_language_data();
    void decimals_in_the_interface_language();
    void favorites_data();
    void favorites();
    void language_changed_data();
    void language_changed();
    void window_applies_a_save();
    void cancel_applies_nothing();
    void language_change_offers_restart_data();
    void language_change_offers_restart();
    void restart_arguments_data();
    void restart_arguments();
    void failed_start_keeps_window();
    void settings_button_opens_dialog();
};

// Compares the whole settings structure and not just the edited keys, so a key changed by accident
// fails the test as well.
void TestSettingsDialog::save_copies_the_keys() {
    DataFolder df;
    app::Settings settings;
    // Keys the dialog does not edit keep their values in memory and go to the file with them.
    settings.set(&app::SettingsData::subnet, QStringLiteral("10.0.0.0/24"));
    settings.set(&app::SettingsData::request_timeout, 4.5);
    SettingsDialog d(settings);
    // Index 0 is French and index 1 Arabic; the saved value is the code "ar", not the index.
    field<QComboBox>(d, "language")->setCurrentIndex(1);
    // 20.5 and 30.25 fit the field's two decimals and are exact in binary, so they come back
    // unchanged and the structures can be compared for equality.
    field<QDoubleSpinBox>(d, "ussdWait")->setValue(20.5);
    field<QDoubleSpinBox>(d, "mobilisWait")->setValue(30.25);
    field<QSpinBox>(d, "scanInterval")->setValue(42);
    field<QSpinBox>(d, "balanceRefresh")->setValue(60);
    field<QSpinBox>(d, "lowBalance")->setValue(2500);
    field<QSpinBox>(d, "tolerance")->setValue(7);
    field<QCheckBox>(d, "safety")->setChecked(false);
    field<QCheckBox>(d, "everySend")->setChecked(true);
    field<QCheckBox>(d, "autoChecks")->setChecked(false);
    field<QCheckBox>(d, "apipa")->setChecked(false);
    field<QPlainTextEdit>(d, "favorites")->setPlainText(QStringLiteral("*766#\n*222#"));
    d.save();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QVERIFY(d.language_changed());

    // Starts from the default values, so a key not listed below must still have its default after
    // the save.
    app::SettingsData want;
    want.language = QStringLiteral("ar");
    want.subnet = QStringLiteral("10.0.0.0/24");
    want.request_timeout = 4.5;
    want.ussd_wait_seconds = 20.5;
    want.mobilis_wait_seconds = 30.25;
    want.scan_interval = 42.0;
    want.auto_fix_apipa = false;
    want.safety_confirmations = false;
    want.confirm_every_send = true;
    want.favorite_codes = QStringList{QStringLiteral("*766#"), QStringLiteral("*222#")};
    want.auto_sim_checks = false;
    want.balance_refresh_minutes = 60;
    want.low_balance_threshold_da = 2500;
    want.balance_tolerance_da = 7;
    QCOMPARE(settings.snapshot(), want);
    // The expected bytes come from to_bytes itself. This proves that the save writes that form of
    // these settings, not what the form looks like.
    QCOMPARE(read_all(df.file(QStringLiteral("settings.json"))),
             platform_text(app::Settings::to_bytes(want)));
    // isHidden() tells whether the label itself was hidden. isVisible() would be false in either
    // case, because the dialog is never shown.
    QVERIFY(field<QLabel>(d, "error")->isHidden());
}

// A save that cannot reach the file must leave the settings in memory as they were and the dialog
// not accepted, with its entries intact. The second half removes the obstacle and saves from the
// same dialog, so a failure must leave nothing behind that blocks a later try.
void TestSettingsDialog::failed_write_changes_nothing() {
    DataFolder df;
    block_settings_file(df);
    app::Settings settings;
    settings.set(&app::SettingsData::low_balance_threshold_da, qint64(300));
    const app::SettingsData before = settings.snapshot();
    base::LogCapture logs;
    SettingsDialog d(settings);
    field<QComboBox>(d, "language")->setCurrentIndex(1);
    field<QSpinBox>(d, "lowBalance")->setValue(9000);
    field<QPlainTextEdit>(d, "favorites")->setPlainText(QStringLiteral("*1#"));
    d.save();
    QVERIFY(d.result() != QDialog::Accepted);
    QCOMPARE(settings.snapshot(), before);
    // The language box stands at another entry, but only a successful save counts as a change;
    // otherwise a restart would be offered for a language that was not stored.
    QVERIFY(!d.language_changed());
    QVERIFY(!field<QLabel>(d, "error")->isHidden());
    // Only the beginning is fixed, which leaves room for a reason after the message.
    QVERIFY(field<QLabel>(d, "error")->text().startsWith(i18n::tr(QStringLiteral("settings.save_failed"))));
    // As plain text, a character such as < in the message is displayed as it is and not read as
    // markup.
    QCOMPARE(field<QLabel>(d, "error")->textFormat(), Qt::PlainText);
    QVERIFY(logs.contains(QStringLiteral("Enregistrement des parametres impossible")));
    // The user's entries stay for another try.
    QCOMPARE(field<QSpinBox>(d, "lowBalance")->value(), 9000);

    // Once the file can be written, the same dialog saves.
    QDir(df.file(QStringLiteral("settings.json"))).removeRecursively();
    d.save();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QVERIFY(d.language_changed());
    QCOMPARE(settings.get(&app::SettingsData::low_balance_threshold_da), qint64(9000));
}

// One column of doubles serves both the whole-number and the decimal settings. The expected value
// is the nearest end of the field's range, or the stored value fitted to the field: 7.9 loses its
// fraction and gives 7, while 10.257 is rounded to two decimals and gives 10.26.
void TestSettingsDialog::numbers_clamped_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<double>("stored");
    QTest::addColumn<double>("shown");
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("scan whole part") << "scan" << 7.9 << 7.0;
    QTest::newRow("scan far above") << "scan" << 1e12 << 300.0;
    QTest::newRow("scan infinite") << "scan" << inf << 300.0;
    // Comparisons with NaN are false, so ordinary range checks may let it through; the lower end
    // of the range is expected.
    QTest::newRow("scan not a number") << "scan" << nan << 3.0;
    QTest::newRow("scan below") << "scan" << -1e12 << 3.0;
    QTest::newRow("wait below") << "wait" << 1.0 << 2.0;
    QTest::newRow("wait two decimals") << "wait" << 10.257 << 10.26;
    QTest::newRow("wait not a number") << "wait" << nan << 2.0;
    QTest::newRow("mobilis above") << "mobilis" << 500.0 << 180.0;
    QTest::newRow("refresh below") << "refresh" << 5.0 << 15.0;
    // The limit must be applied before narrowing to int. The low 32 bits of 1e15 read as a signed
    // number are -1530494976, which would end up at 15 instead of 1440.
    QTest::newRow("refresh beyond int") << "refresh" << 1e15 << 1440.0;
    QTest::newRow("low beyond int") << "low" << 9e15 << 10000000.0;
    // Here narrowing first would turn the sign round: the low 32 bits of -9e15 give 889552896,
    // which would be shown as 10000000 instead of 0.
    QTest::newRow("low negative") << "low" << -9e15 << 0.0;
    QTest::newRow("tolerance above") << "tolerance" << 5000000000.0 << 100000.0;
}

// The value is stored before the dialog is built, as the fields are filled from the settings then.
// Saving without touching a field must write the limited value, so both the field and the settings
// are checked against the same number.
void TestSettingsDialog::numbers_clamped() {
    QFETCH(QString, key);
    QFETCH(double, stored);
    QFETCH(double, shown);
    DataFolder df;
    app::Settings settings;
    // A key that matches no branch ends up in the tolerance. The casts to qint64 need finite
    // values within its range, so rows with infinity or NaN belong to the keys stored as double.
    settings.update([&](app::SettingsData& s) {
        if (key == QLatin1String("scan"))
            s.scan_interval = stored;
        else if (key == QLatin1String("wait"))
            s.ussd_wait_seconds = stored;
        else if (key == QLatin1String("mobilis"))
            s.mobilis_wait_seconds = stored;
        else if (key == QLatin1String("refresh"))
            s.balance_refresh_minutes = static_cast<qint64>(stored);
        else if (key == QLatin1String("low"))
            s.low_balance_threshold_da = static_cast<qint64>(stored);
        else
            s.balance_tolerance_da = static_cast<qint64>(stored);
    });
    SettingsDialog d(settings);
    const QHash<QString, double> boxes{{"scan", field<QSpinBox>(d, "scanInterval")->value()},
                                       {"wait", field<QDoubleSpinBox>(d, "ussdWait")->value()},
                                       {"mobilis", field<QDoubleSpinBox>(d, "mobilisWait")->value()},
                                       {"refresh", field<QSpinBox>(d, "balanceRefresh")->value()},
                                       {"low", field<QSpinBox>(d, "lowBalance")->value()},
                                       {"tolerance", field<QSpinBox>(d, "tolerance")->value()}};
    // QCOMPARE allows a tiny relative difference between doubles, so 10.26 need not match to the
    // last bit. A key missing from the hash would give 0.
    QCOMPARE(boxes.value(key), shown);
    d.save();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    const app::SettingsData s = settings.snapshot();
    const QHash<QString, double> written{{"scan", s.scan_interval},
                                         {"wait", s.ussd_wait_seconds},
                                         {"mobilis", s.mobilis_wait_seconds},
                                         {"refresh", double(s.balance_refresh_minutes)},
                                         {"low", double(s.low_balance_threshold_da)},
                                         {"tolerance", double(s.balance_tolerance_da)}};
    QCOMPARE(written.value(key), shown);
}

// The field shows the language's decimal mark and takes the keypad's point as that mark; the stored value is
// the number.
void TestSettingsDialog::decimals_in_the_interface_language_data() {
    // The rows type with ordinary key events, without the keypad modifier, so the point is
    // accepted in French from any key.
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("saved");
    QTest::newRow("fr comma") << "fr"
                              << "10,00"
                              << "12,5" << 12.5;
    QTest::newRow("fr keypad point") << "fr"
                                     << "10,00"
                                     << "12.5" << 12.5;
    QTest::newRow("ar point") << "ar"
                              << "10.00"
                              << "39.25" << 39.25;
}

// The language is set before the dialog is built. Selecting everything first makes the typed text
// replace "10,00" instead of being inserted into it, and the value is read without Enter or a
// change of focus.
void TestSettingsDialog::decimals_in_the_interface_language() {
    QFETCH(QString, lang);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(double, saved);
    i18n::set_language(lang);
    DataFolder df;
    app::Settings settings;
    settings.set(&app::SettingsData::ussd_wait_seconds, 10.0);
    SettingsDialog d(settings);
    auto* wait = field<QDoubleSpinBox>(d, "ussdWait");
    QCOMPARE(wait->text(), shown);
    wait->selectAll();
    QTest::keyClicks(wait, typed);
    QCOMPARE(wait->value(), saved);
    d.save();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(settings.get(&app::SettingsData::ussd_wait_seconds), saved);
}

void TestSettingsDialog::favorites_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("codes");
    QTest::newRow("empty") << "" << QStringList();
    QTest::newRow("one") << "*766#" << QStringList{"*766#"};
    QTest::newRow("trimmed, blanks dropped, repeats kept")
        << "  *766#  \n\n   \n*222#\n*766#" << QStringList{"*766#", "*222#", "*766#"};
    // Windows line ends, a lone carriage return and the Unicode line separator each part two
    // codes, and the final newline adds no empty one.
    QTest::newRow("other line ends") << "*1#\r\n*2#\r*3#\u2028*4#\n"
                                     << QStringList{"*1#", "*2#", "*3#", "*4#"};
    QTest::newRow("tabs only") << "\t\t\n \t" << QStringList();
}

// The list starts with "old", so the rows that expect an empty list show that a save replaces the
// stored codes and does not add to them.
void TestSettingsDialog::favorites() {
    QFETCH(QString, text);
    QFETCH(QStringList, codes);
    DataFolder df;
    app::Settings settings;
    settings.set(&app::SettingsData::favorite_codes, QStringList{QStringLiteral("old")});
    SettingsDialog d(settings);
    QCOMPARE(field<QPlainTextEdit>(d, "favorites")->toPlainText(), QStringLiteral("old"));
    field<QPlainTextEdit>(d, "favorites")->setPlainText(text);
    d.save();
    QCOMPARE(settings.get(&app::SettingsData::favorite_codes), codes);
}

// A change is judged by the stored text against the saved code, not by the position in the box.
// "en" and "AR" both show entry 0 and are saved as "fr", so they count as changed although nobody
// touched the box.
void TestSettingsDialog::language_changed_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<bool>("changed");
    QTest::newRow("fr kept") << "fr" << 0 << 0 << false;
    QTest::newRow("ar kept") << "ar" << 1 << 1 << false;
    QTest::newRow("fr to ar") << "fr" << 0 << 1 << true;
    QTest::newRow("ar to fr") << "ar" << 1 << 0 << true;
    QTest::newRow("unknown shows fr") << "en" << 0 << 0 << true;
    QTest::newRow("case counts") << "AR" << 0 << 0 << true;
}

void TestSettingsDialog::language_changed() {
    QFETCH(QString, stored);
    QFETCH(int, shown);
    QFETCH(int, chosen);
    QFETCH(bool, changed);
    DataFolder df;
    app::Settings settings;
    settings.set(&app::SettingsData::language, stored);
    SettingsDialog d(settings);
    QCOMPARE(field<QComboBox>(d, "language")->currentIndex(), shown);
    field<QComboBox>(d, "language")->setCurrentIndex(chosen);
    d.save();
    QCOMPARE(d.language_changed(), changed);
    QCOMPARE(settings.get(&app::SettingsData::language),
             chosen ? QStringLiteral("ar") : QStringLiteral("fr"));
}

// The language is left alone, so the new limits must reach the running window's book with no
// question and no restart.
void TestSettingsDialog::window_applies_a_save() {
    WindowFixture f;
    f.edit = [](SettingsDialog& d) {
        field<QSpinBox>(d, "lowBalance")->setValue(4500);
        field<QSpinBox>(d, "tolerance")->setValue(12);
    };
    f.window->open_settings();
    // Every page built so far hears of the saved settings (the session page reads its favourites again).
    QCOMPARE(f.calls(), (QStringList{"vantro.refresh(settings, visible)", "session.refresh(settings)"}));
    QCOMPARE(f.window->book().low_threshold_da.load(), qint64(4500));
    QCOMPARE(f.window->book().tolerance_da.load(), qint64(12));
    QVERIFY(f.questions().isEmpty());
    QVERIFY(f.launched.isEmpty());
}

void TestSettingsDialog::cancel_applies_nothing() {
    WindowFixture f;
    block_settings_file(f.df);  // the Save fails, the dialog is left without being accepted
    // The language is changed too, so the absence of a question shows that the offer depends on
    // the save succeeding.
    f.edit = [](SettingsDialog& d) {
        field<QSpinBox>(d, "lowBalance")->setValue(4500);
        field<QComboBox>(d, "language")->setCurrentIndex(1);
    };
    const qint64 low = f.window->book().low_threshold_da.load();
    f.window->open_settings();
    QVERIFY(f.calls().isEmpty());
    QCOMPARE(f.window->book().low_threshold_da.load(), low);
    QVERIFY(f.questions().isEmpty());
}

void TestSettingsDialog::language_change_offers_restart_data() {
    QTest::addColumn<bool>("answer");
    QTest::newRow("no") << false;
    QTest::newRow("yes") << true;
}

// Follows a language change from Save to question to answer. The new language is stored before the
// answer matters; "no" leaves the window working, while "yes" starts one new copy and closes this
// one.
void TestSettingsDialog::language_change_offers_restart() {
    QFETCH(bool, answer);
    WindowFixture f;
    f.prompts.answers << answer;
    // The old language choice must not be passed on: of these three arguments only --demo reaches
    // the new copy.
    f.window->set_command_line({QStringLiteral("--demo"), QStringLiteral("--lang"), QStringLiteral("fr")});
    f.edit = [](SettingsDialog& d) { field<QComboBox>(d, "language")->setCurrentIndex(1); };
    f.window->open_settings();
    // Asked in the running language, which stays French.
    QCOMPARE(f.questions(),
             (QStringList{QStringLiteral("Paramètres"),
                          QStringLiteral("Le changement de langue sera appliqué au redémarrage de "
                                         "l'application.\n\nRedémarrer maintenant ?")}));
    QCOMPARE(f.settings.get(&app::SettingsData::language), QStringLiteral("ar"));
    if (!answer) {
        QVERIFY(f.launched.isEmpty());
        // Confirms that the scanner had started in the first place, so the next check means it was
        // not stopped.
        QVERIFY(f.running);
        QVERIFY(f.window->scanner()->isRunning());
        return;
    }
    QCOMPARE(f.launched, QStringList{QCoreApplication::applicationFilePath()});
    QVERIFY(QDir::isAbsolutePath(f.launched.first()));
    QCOMPARE(f.launched_args, QStringList{QStringLiteral("--demo")});
    // The new copy knows which copy it waits for; this one keeps no marker.
    QCOMPARE(f.launched_marker, QByteArray::number(QCoreApplication::applicationPid()));
    QVERIFY(qgetenv(ui::window::kRestartMarker).isEmpty());
    // The window went through its close: dialogues ended, loops finished.
    QVERIFY(f.calls().contains(QStringLiteral("session.shutdown")));
    QVERIFY(f.window->scanner()->isFinished());
}

// Removes --lang and its shortened forms, with the value either after = or in the next argument.
// In the abbreviated row, --la takes "ar" with it, --l=fr goes alone and --lan takes "fr", which
// leaves nothing. Longer names such as --language stay, and so does everything from a bare --
// onwards.
void TestSettingsDialog::restart_arguments_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("out");
    QTest::newRow("none") << QStringList() << QStringList();
    QTest::newRow("kept in order") << QStringList{"--demo", "-style", "fusion"}
                                   << QStringList{"--demo", "-style", "fusion"};
    QTest::newRow("lang and value") << QStringList{"--lang", "ar", "--demo"} << QStringList{"--demo"};
    QTest::newRow("lang with =") << QStringList{"--demo", "--lang=fr"} << QStringList{"--demo"};
    QTest::newRow("abbreviated") << QStringList{"--la", "ar", "--l=fr", "--lan", "fr"} << QStringList();
    QTest::newRow("twice") << QStringList{"--lang", "ar", "--lang", "fr"} << QStringList();
    QTest::newRow("after -- kept") << QStringList{"--lang", "ar", "--", "--lang", "x"}
                                   << QStringList{"--", "--lang", "x"};
    QTest::newRow("spaces and quotes untouched")
        << QStringList{"a b", "\"c\"", "$(x)", ";rm"} << QStringList{"a b", "\"c\"", "$(x)", ";rm"};
    QTest::newRow("other long options") << QStringList{"--language", "--langue=x", "--demo"}
                                        << QStringList{"--language", "--langue=x", "--demo"};
}

void TestSettingsDialog::restart_arguments() {
    QFETCH(QStringList, args);
    QFETCH(QStringList, out);
    QCOMPARE(ui::window::restart_arguments(args), out);
}

// The new copy must start before this one closes. If the start fails, restart() returns false,
// warns and logs, and the window goes on with its scanner running.
void TestSettingsDialog::failed_start_keeps_window() {
    WindowFixture f;
    f.start_ok = false;
    f.window->set_command_line({QStringLiteral("a b"), QStringLiteral("$(x)")});
    base::LogCapture logs;
    QVERIFY(!f.window->restart());
    // Arguments handed over one by one, never as a command line for a shell.
    QCOMPARE(f.launched_args, (QStringList{QStringLiteral("a b"), QStringLiteral("$(x)")}));
    QCOMPARE(f.warnings(), (QStringList{QStringLiteral("Paramètres"),
                                        i18n::tr(QStringLiteral("settings.restart.failed"))}));
    QVERIFY(logs.contains(QStringLiteral("Redemarrage impossible")));
    QVERIFY(f.calls().isEmpty());  // no close: nothing ended
    QVERIFY(f.window->scanner()->isRunning());
}

// The click returns after the scripted dialog has run, so the count can be checked at once. The
// edit touches no field, yet the pages are refreshed: an accepted save is enough.
void TestSettingsDialog::settings_button_opens_dialog() {
    WindowFixture f;
    int runs = 0;
    f.edit = [&runs](SettingsDialog&) { ++runs; };
    test::settings_button(f.window.get())->click();
    QCOMPARE(runs, 1);
    // Every page built so far hears of the saved settings (the session page reads its favourites again).
    QCOMPARE(f.calls(), (QStringList{"vantro.refresh(settings, visible)", "session.refresh(settings)"}));
}

// Creates the QApplication that the widgets need and runs the slots. The test class is declared in
// a source file, so its generated moc code has to be included below.
QTEST_MAIN(TestSettingsDialog)
#include "test_settings_dialog.moc"
