// Start-up with the real run_program: each test builds and ends its own Qt application.
#include "app/config.h"
#include "app/logging.h"
#include "base/files.h"
#include "base/log.h"
#include "data_folder.h"
#include "modem/manager.h"
#include "scripted_prompts.h"
#include "storage/history.h"
#include "ui/shell/composition.h"
#include "ui/shell/startup.h"
#include "ui/theme/stylesheet.h"
#include "ui/window/main_window.h"
#include "ui/workers/monitor_thread.h"
#include "ui/workers/scanner_thread.h"
#include "window_parts.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QWidget>
#include <QtTest>
#include <algorithm>
#include <memory>

#ifndef Q_OS_WIN
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include "fifo_release.h"
#endif

using namespace parlune;
using namespace parlune::ui::shell;
using parlune::ui::window::MainWindow;

namespace {
// The expected keys come from the same page list the program uses, so a page added there is
// clicked and checked by demo_end_to_end without a change here.
QStringList page_keys() {
    return ui::page_api::page_names(program_pages());
}
}  // namespace

namespace {

// What the window saw while the event loop was about to run.
struct Seen {
    // Stays false if the start ends before on_shown, so a run that returned 0 without ever showing
    // a window is still caught.
    bool shown = false;
    QStringList qt_arguments;
    QString style;
    bool style_sheet_set = false;  // compared while the application lives (it names asset paths)
    QString title;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    bool demo = false;
    QStringList modems;  // "id@address", in fleet order
    // The language as the settings object holds it, which may differ from the one in force: with a
    // stored "fr" and "--lang ar" this reads "fr" while the layout runs right to left.
    QString settings_language;
    QStringList window_args;   // what a restart would start again
    QList<QSize> window_icon;  // the sizes of the window's icon
    test::ScriptedPrompts prompts;
};

// The sizes an icon holds, smallest first.
QList<QSize> icon_sizes(const QIcon& icon) {
    // The order of availableSizes() is not something to rely on. Sorting by width gives the
    // ascending order of kIconSizes, so the two lists can be compared whole.
    QList<QSize> sizes = icon.availableSizes();
    std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
    return sizes;
}

// Every size Windows shows: lists and title bars, the task bar at 150 %, large icons, Explorer's tiles.
const QList<QSize> kIconSizes{{16, 16}, {24, 24}, {32, 32}, {48, 48}, {256, 256}};

// Hooks that record the window's surroundings and close it as soon as the event loop runs.
StartupHooks recording_hooks(Seen& seen) {
    // The hooks hold references to seen and a pointer to its prompts, so seen must outlive the run
    // and must not be moved or copied in place of the original.
    StartupHooks h;
    h.make_window = [&seen](const StartupContext& ctx) {
        seen.demo = ctx.demo;
        seen.window_args = ctx.args;
        for (const auto& d : ctx.manager.devices())
            seen.modems << d->device_id().value_or(QString()) + u'@' + d->source_ip();
        seen.settings_language = ctx.settings.get(&app::SettingsData::language);
        // A bare widget sets no title, icon or direction of its own, so whatever on_shown reads
        // from it was put there by the start-up code or comes from the application.
        return std::make_unique<QWidget>();
    };
    // All of this has to be read inside the hook: the application object ends with run_program,
    // and afterwards there is no style, style sheet or window left to ask.
    h.on_shown = [&seen](QWidget& w) {
        seen.shown = w.isVisible();
        seen.qt_arguments = QCoreApplication::arguments();
        // The style sheet wraps the style: its own palette tells Fusion apart.
        const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        seen.style =
            QApplication::style()->standardPalette() == fusion->standardPalette() ? "Fusion" : "other";
        seen.style_sheet_set = qApp->styleSheet() == ui::theme::stylesheet();
        seen.title = w.windowTitle();
        seen.direction = QApplication::layoutDirection();
        seen.window_icon = icon_sizes(w.windowIcon());
        // The zero delay puts the close off until the event loop turns, so the start finishes with
        // its window open. With the widget as context, the timer is dropped if the widget goes
        // first.
        QTimer::singleShot(0, &w, &QWidget::close);
    };
    // A box is a failure for the tests that use these hooks. QFAIL leaves only this lambda, so the
    // run itself goes on and the test is marked failed.
    seen.prompts.on_box = [](const test::ScriptedPrompts::Box& box) { QFAIL(qPrintable(box.text)); };
    h.prompts = &seen.prompts;
    return h;
}

}  // namespace

// Qt Test runs the private slots in the order declared here, and a slot named with the suffix
// _data fills the rows for the slot of the same name. There is no initTestCase: each test sets up
// its own data folder.
class TestStartup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after each test and each data row, even a failed one, so that the logging
    // set up by one run is not carried into the next.
    void cleanup() { app::teardown_logging(); }
    void qt_application_data();
    void qt_application();
    void demo_fleet_data();
    void demo_fleet();
    void logs_and_never_saves();
    void store_cannot_open();
    void file_size_limit_is_an_error_not_a_kill();
    void restart_waits_for_the_copy_it_replaces();
    void gives_up_when_the_replaced_copy_stays();
    void second_copy_is_told_at_once_data();
    void second_copy_is_told_at_once();
    void odd_files_never_block_the_start_data();
    void odd_files_never_block_the_start();
    void qt_texts_data();
    void qt_texts();
    void demo_end_to_end();
};

void TestStartup::qt_application_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("stored_language");
    QTest::addColumn<QStringList>("qt_args");  // after the program's name, once Qt took its own options
    QTest::addColumn<bool>("rtl");
    QTest::newRow("none") << QStringList() << "fr" << QStringList() << false;
    // The program's own "--demo" is taken out, and the three words it does not know must stay, in
    // the order given.
    QTest::newRow("unknown words in order") << QStringList{"--demo", "--zeta", "value", "plain"} << "fr"
                                            << QStringList{"--zeta", "value", "plain"} << false;
    // Qt takes "-style" together with its value, so only the last word is left. The test still
    // expects Fusion, which shows that the program's choice wins over the command line.
    QTest::newRow("qt style overridden") << QStringList{"--demo", "-style", "windows", "--nobody-knows"}
                                         << "fr" << QStringList{"--nobody-knows"} << false;
    // Qt would turn the layout right to left for "-reverse". The expected false means the language
    // decides the direction, here the stored "fr".
    QTest::newRow("qt reverse overridden")
        << QStringList{"-reverse", "x"} << "fr" << QStringList{"x"} << false;
    QTest::newRow("--lang ar over the setting")
        << QStringList{"--lang", "ar", "y"} << "fr" << QStringList{"y"} << true;
    QTest::newRow("stored ar") << QStringList() << "ar" << QStringList() << true;
    // An option may be shortened: "--la=fr" counts as "--lang=fr". It beats the stored "ar" for
    // this run, so the layout is left to right.
    QTest::newRow("--la=fr over stored ar") << QStringList{"--la=fr"} << "ar" << QStringList() << false;
    QTest::newRow("stored other") << QStringList() << "en" << QStringList() << false;
}

void TestStartup::qt_application() {
    QFETCH(QStringList, args);
    QFETCH(QString, stored_language);
    QFETCH(QStringList, qt_args);
    QFETCH(bool, rtl);
    DataFolder df;
    QVERIFY(QDir().mkpath(df.data()));
    // Kept in a variable because the same bytes are compared after the run: a start that rewrote
    // the file, even with equal values in another layout, would fail.
    const QByteArray settings = "{\"language\": \"" + stored_language.toUtf8() + "\"}";
    QVERIFY(write_all(df.file(QStringLiteral("settings.json")), settings));

    Seen seen;
    // run_program returns only after the recorded close has ended the event loop, so seen is
    // complete from here on.
    QCOMPARE(run_program("parlune-under-test", args, recording_hooks(seen)), 0);
    QVERIFY(seen.shown);
    // For the row "qt style overridden" the expected list is the program's name followed by
    // "--nobody-knows".
    QCOMPARE(seen.qt_arguments, QStringList{"parlune-under-test"} + qt_args);
    // The window keeps the whole line, Qt's own options too, as the process was started.
    QCOMPARE(seen.window_args, args);
    QCOMPARE(seen.style, QStringLiteral("Fusion"));
    QVERIFY(seen.style_sheet_set);
    QCOMPARE(seen.direction, rtl ? Qt::RightToLeft : Qt::LeftToRight);
    // Any window, whatever made it, carries the program's icon.
    QCOMPARE(seen.window_icon, kIconSizes);
    QCOMPARE(seen.settings_language, stored_language);  // the option is never stored
    QCOMPARE(read_all(df.file(QStringLiteral("settings.json"))), settings);
    QVERIFY(QCoreApplication::instance() == nullptr);  // ended with the run
}

void TestStartup::demo_fleet_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("modems");
    // The order matters, as the modems are compared as a list in fleet order.
    const QStringList demo{"DEMO-0001@127.0.0.1", "DEMO-0002@127.0.0.2", "DEMO-0003@127.0.0.3"};
    QTest::newRow("plain fr") << QStringList() << "Tavrik Desktop" << QStringList();
    QTest::newRow("demo fr") << QStringList{"--demo"} << QString::fromUtf8("Tavrik Desktop \u2014 DEMO")
                             << demo;
    // Two things at once: "--de" is short for "--demo", and the Arabic interface changes neither
    // the window title nor the fleet.
    QTest::newRow("demo ar abbreviated")
        << QStringList{"--de", "--lang=ar"} << QString::fromUtf8("Tavrik Desktop \u2014 DEMO") << demo;
    QTest::newRow("plain ar") << QStringList{"--lang", "ar"} << "Tavrik Desktop" << QStringList();
}

void TestStartup::demo_fleet() {
    QFETCH(QStringList, args);
    QFETCH(QString, title);
    QFETCH(QStringList, modems);
    DataFolder df;
    Seen seen;
    QCOMPARE(run_program("parlune", args, recording_hooks(seen)), 0);
    QCOMPARE(seen.title, title);
    // The rows carry no demo flag of their own. A row that expects modems is a demo row: three
    // modems give true, an empty list gives false.
    QCOMPARE(seen.demo, !modems.isEmpty());
    QCOMPARE(seen.modems, modems);
}

void TestStartup::logs_and_never_saves() {
    // The program's own window stand-in, closed by the test once shown.
    DataFolder df;
    // Neither make_window nor prompts is set, so the program uses its own. The hook on_shown is
    // still needed, because without a close the event loop would go on.
    StartupHooks h;
    QString title;
    h.on_shown = [&title](QWidget& w) {
        title = w.windowTitle();
        QTimer::singleShot(0, &w, &QWidget::close);
    };
    QCOMPARE(run_program("parlune", {"--demo", "-style", "fusion"}, h), 0);
    QCOMPARE(title, QString::fromUtf8("Tavrik Desktop \u2014 DEMO"));
    QVERIFY(QFile::exists(df.file(QStringLiteral("logs/app.log"))));
    // No settings file existed before the run, so the defaults must have stayed in memory and the
    // start and the close must not have written them.
    QVERIFY(!QFile::exists(df.file(QStringLiteral("settings.json"))));
    // The store was closed at the end: another copy opens it at once.
    storage::HistoryStore again(df.file(QStringLiteral("history.db")));
    QVERIFY(again.is_open());
}

void TestStartup::store_cannot_open() {
    DataFolder df;
    // mkpath also creates the parent folders, so the data folder exists and the store's own path
    // is the one thing that is wrong.
    QVERIFY(QDir().mkpath(df.file(QStringLiteral("history.db"))));  // a folder where the file belongs
    // Must exist before the run, since the record looked for below is logged during it.
    base::LogCapture capture;
    StartupHooks h;
    test::ScriptedPrompts prompts;
    bool window_made = false;
    // Checked at the moment the box is asked for: a real message box needs a living application,
    // so the error has to be reported before the application is torn down.
    prompts.on_box = [](const test::ScriptedPrompts::Box&) {
        QVERIFY(QCoreApplication::instance() != nullptr);
    };
    h.prompts = &prompts;
    h.make_window = [&window_made](const StartupContext&) {
        window_made = true;
        return std::make_unique<QWidget>();
    };
    // The exit code is 1, and the failure comes back as a return value, not as an exception.
    QCOMPARE(run_program("parlune", {"--demo"}, h), 1);
    QVERIFY(!window_made);
    const QList<test::ScriptedPrompts::Box> boxes = prompts.boxes();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].kind, QStringLiteral("critical"));
    QCOMPARE(boxes[0].title, QStringLiteral("Tavrik Desktop"));
    QVERIFY(!boxes[0].text.isEmpty());
    QVERIFY2(!boxes[0].text.contains(QStringLiteral("StorageError")),
             qPrintable(boxes[0].text));  // the text, not the type
    const auto records = capture.records();
    // Other records may be logged during the start, so the one about the store is found by its
    // message and not by its position.
    const auto it = std::find_if(records.begin(), records.end(), [](const base::LogRecord& r) {
        return r.message == QStringLiteral("Historique inaccessible");
    });
    QVERIFY(it != records.end());
    QCOMPARE(it->name, QStringLiteral("parlune.app"));
    QCOMPARE(it->level, base::LogLevel::Error);
    // The log and the box must tell the same cause, so that what a user reads out can be found
    // again in the log.
    QVERIFY(it->trace.contains(boxes[0].text));
}

// Under a file-size limit a write past it raises SIGXFSZ, whose default ends the process without a word.
// The program takes it as the failed write it also is, and reports it as it reports a full disk.
void TestStartup::file_size_limit_is_an_error_not_a_kill() {
#ifdef Q_OS_WIN
    QSKIP("no file-size signal on Windows");
#else
    DataFolder df;
    QVERIFY(QDir().mkpath(df.data()));
    StartupHooks h;
    test::ScriptedPrompts prompts;
    h.prompts = &prompts;
    h.make_window = [](const StartupContext&) -> std::unique_ptr<QWidget> {
        qFatal("no window without a store");
        return nullptr;
    };
    // As a shell's `ulimit -f 0` leaves it: the limit, and the signal's default disposition.
    const auto old_handler = std::signal(SIGXFSZ, SIG_DFL);
    rlimit old{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit now = old;
    // Only the soft limit is lowered. The hard limit keeps its value, which lets the process raise
    // the soft one back after the run without special rights.
    now.rlim_cur = 0;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &now), 0);
    // The code is kept and checked later. A QCOMPARE here would return from the test on failure
    // and leave the zero limit and the changed signal handling to the tests that follow.
    const int code = run_program("parlune", {}, h);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);

    QCOMPARE(code, 1);
    const QList<test::ScriptedPrompts::Box> boxes = prompts.boxes();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].kind, QStringLiteral("critical"));
    // The user has to be told about the disk, as for a full one. A general message with the right
    // exit code would not do.
    QVERIFY2(boxes[0].text.contains(QStringLiteral("disk")), qPrintable(boxes[0].text));
#endif
}

// Sets the marker a restart hands to the copy it starts, for one test.
struct RestartMarker {
    // The marker is the process number in decimal text, placed in the environment, where a newly
    // started copy would find it.
    explicit RestartMarker(qint64 pid) { qputenv(ui::window::kRestartMarker, QByteArray::number(pid)); }
    // The environment belongs to the whole process. Clearing it in the destructor also covers a
    // test that returns early, so that a later test does not start as if it replaced another copy.
    ~RestartMarker() { qunsetenv(ui::window::kRestartMarker); }
};

void TestStartup::restart_waits_for_the_copy_it_replaces() {
    DataFolder df;
    QVERIFY(QDir().mkpath(df.data()));
    // The copy being replaced, here in this very process, holds the data folder.
    auto other = std::make_unique<storage::HistoryStore>(df.file(QStringLiteral("history.db")));
    // The lock is held by this very process, so its own number is the one to name as the copy
    // being replaced.
    const RestartMarker marker(QCoreApplication::applicationPid());
    Seen seen;
    StartupHooks h = recording_hooks(seen);
    int pauses = 0;
    // Stands in for the real wait, so the retries cost no time. No retry values are set here, so
    // the 250 ms compared below is the default step.
    h.pause = [&](int ms) {
        QCOMPARE(ms, 250);
        // The attempts before pauses 1, 2 and 3 find the store locked. It is closed during the
        // third, the next attempt opens it, and the count stays at 3.
        if (++pauses == 3)
            other->close();  // the old copy of a restart lets go
    };
    QCOMPARE(run_program("parlune", {}, h), 0);
    QCOMPARE(pauses, 3);
    QVERIFY(seen.shown);
    QVERIFY(qgetenv(ui::window::kRestartMarker).isEmpty());  // read once, not handed further
}

void TestStartup::gives_up_when_the_replaced_copy_stays() {
    DataFolder df;
    QVERIFY(QDir().mkpath(df.data()));
    storage::HistoryStore other(df.file(QStringLiteral("history.db")));
    const RestartMarker marker(QCoreApplication::applicationPid());
    StartupHooks h;
    int pauses = 0;
    test::ScriptedPrompts prompts;
    h.prompts = &prompts;
    h.pause = [&pauses](int) { ++pauses; };
    // The limit divided by the step gives the number of pauses expected below: 1000 / 100 = 10.
    // Since the hook only counts, these are nominal times.
    h.lock_retry_ms = 1000;
    h.lock_retry_step_ms = 100;
    h.make_window = [](const StartupContext&) -> std::unique_ptr<QWidget> {
        qFatal("no window without a store");
        return nullptr;
    };
    QCOMPARE(run_program("parlune", {}, h), 1);
    QCOMPARE(pauses, 10);
    // Two counts are needed: one box in all, and one box that is a warning. Together they rule out
    // a second box of another kind.
    const QList<test::ScriptedPrompts::Box> boxes = prompts.of(QStringLiteral("warning"));
    QCOMPARE(prompts.boxes().size(), 1);
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].details.contains(QStringLiteral("history.db.lock")), qPrintable(boxes[0].details));
    QVERIFY(other.is_open());  // the other copy keeps its store
}

void TestStartup::second_copy_is_told_at_once_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("details");  // its first words
    QTest::newRow("fr") << "fr"
                        << "Tavrik Desktop est déjà ouvert sur ce poste : utilisez la fenêtre déjà ouverte "
                           "(elle est peut-être réduite dans la barre des tâches)."
                        << "Dossier de données : ";
    QTest::newRow("ar") << "ar"
                        << "البرنامج مفتوح بالفعل على هذا الجهاز: استخدم نافذته المفتوحة (قد تكون مصغّرة "
                           "في شريط المهام)."
                        << "مجلد البيانات: ";
}

void TestStartup::second_copy_is_told_at_once() {
    QFETCH(QString, lang);
    QFETCH(QString, text);
    QFETCH(QString, details);
    DataFolder df;
    QVERIFY(QDir().mkpath(df.data()));
    // Holds the lock for the whole test. No restart marker is set, so the start has no reason to
    // expect this copy to leave.
    storage::HistoryStore first(df.file(QStringLiteral("history.db")));
    StartupHooks h;
    int pauses = 0;
    test::ScriptedPrompts prompts;
    QList<QSize> box_icon;  // what a box opened then would show in its title bar
    // The icon is read while the box is asked for, because the application that carries it is gone
    // once run_program returns.
    prompts.on_box = [&box_icon](const test::ScriptedPrompts::Box&) {
        box_icon = icon_sizes(QApplication::windowIcon());
    };
    h.prompts = &prompts;
    h.pause = [&pauses](int) { ++pauses; };
    h.make_window = [](const StartupContext&) -> std::unique_ptr<QWidget> {
        qFatal("no window without a store");
        return nullptr;
    };
    base::LogCapture logs;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(run_program("parlune", {QStringLiteral("--lang"), lang}, h), 1);
    QCOMPARE(pauses, 0);
    // The pause count shows only that the hook was not used. The clock also catches a wait made in
    // some other way.
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(prompts.boxes().size(), 1);
    const test::ScriptedPrompts::Box box = prompts.boxes().first();
    QCOMPARE(box.kind, QStringLiteral("warning"));
    QCOMPARE(box.title, QStringLiteral("Tavrik Desktop"));
    QCOMPARE(box.text, text);
    // The details: the data folder, the process and the lock file, the paths reading left to right.
    const QString lock = QDir::toNativeSeparators(df.file(QStringLiteral("history.db.lock")));
    QVERIFY2(box.details.startsWith(details), qPrintable(box.details));
    // U+2066 and U+2069 open and close a left-to-right isolate. Without them, the separators and
    // parts of a path inside an Arabic sentence could be displayed in the wrong order.
    QVERIFY2(box.details.contains(QChar(0x2066) + lock + QChar(0x2069)), qPrintable(box.details));
    // The number is this process's own, because the first store was opened here.
    QVERIFY2(box.details.contains(QString::number(QCoreApplication::applicationPid())),
             qPrintable(box.details));
    QVERIFY(logs.contains(lock));
    QVERIFY(first.is_open());
    QCOMPARE(box_icon, kIconSizes);
}

void TestStartup::odd_files_never_block_the_start_data() {
    QTest::addColumn<QString>("name");  // in the data folder
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("lang");
    // Three names with two kinds give six rows, or three on Windows, where there are no pipes to
    // make. The Arabic row comes on top.
    for (const char* name : {"settings.json", "history.db.lock", "logs/app.log"}) {
        QTest::addRow("folder at %s", name) << QString::fromLatin1(name) << "folder"
                                            << "fr";
#ifndef Q_OS_WIN
        QTest::addRow("fifo at %s", name) << QString::fromLatin1(name) << "fifo"
                                          << "fr";
#endif
    }
    // The Arabic text expected below has the word for a folder written in, so an Arabic row for a
    // pipe would need its own wording there.
    QTest::newRow("folder at history.db.lock, in Arabic") << "history.db.lock"
                                                          << "folder"
                                                          << "ar";
}

// A folder or a pipe where the program keeps a file: the start never waits on it and says what it found.
// The settings are then unreadable (defaults, the start goes on); the log cannot be set up (the start ends
// with the error, before any window); the lock file cannot tell whether another copy runs (a box names the
// file and what it is, never "another copy", and the start ends).
void TestStartup::odd_files_never_block_the_start() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, lang);
    DataFolder df;
    const QString path = df.file(name);
    // For "logs/app.log" this makes the logs folder as well, so the last part of the path is the
    // only odd thing.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(path));
#ifndef Q_OS_WIN
    if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
#endif
    base::LogCapture logs;
    StartupHooks h;
    test::ScriptedPrompts prompts;
    h.prompts = &prompts;
    bool shown = false;
    h.on_shown = [&shown](QWidget& w) {
        shown = true;
        QTimer::singleShot(0, &w, &QWidget::close);
    };
    h.make_window = [](const StartupContext&) { return std::make_unique<QWidget>(); };
    // Stays at -1 when run_program throws, which cannot be mistaken for either of the exit codes 0
    // and 1.
    int code = -1;
    QString error;
    // The exception is caught inside the callable and kept as text, since the case of the log file
    // expects run_program to end by throwing.
    auto start = [&] {
        try {
            code = run_program("parlune", {QStringLiteral("--lang"), lang}, h);
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
    };
#ifndef Q_OS_WIN
    // Opening a pipe in the ordinary way blocks until its other end is opened too, so a start that
    // did this would never return. The time limit turns such a hang into a failed test.
    QVERIFY2(ends_without_help(std::chrono::seconds(10), {path}, start), "the start waited on the pipe");
#else
    start();
#endif
    // These are the words used in the log, in the exception and in the French box. The Arabic box
    // has its own.
    const QString what = kind == QLatin1String("folder") ? QStringLiteral("un dossier")
                                                         : QStringLiteral("un tube nommé (FIFO)");
    const QString native = QDir::toNativeSeparators(path);
    const QString named = native + QStringLiteral(" n'est pas un fichier ordinaire : c'est ") + what;
    if (name == QLatin1String("settings.json")) {
        QCOMPARE(code, 0);
        QVERIFY(shown);
        QVERIFY(prompts.boxes().isEmpty());
        QVERIFY(logs.contains(QStringLiteral("settings.json illisible, valeurs par defaut utilisees")));
        QVERIFY(logs.contains(named));
    } else if (name == QLatin1String("logs/app.log")) {
        // The whole text is compared, so the error must name the path and its kind and nothing
        // more. No exit code is checked, as none was returned.
        QCOMPARE(error, named);
        QVERIFY(!shown);
        QVERIFY(prompts.boxes().isEmpty());
    } else {
        QCOMPARE(code, 1);
        QVERIFY(!shown);
        QCOMPARE(prompts.boxes().size(), 1);
        const test::ScriptedPrompts::Box box = prompts.boxes().first();
        // "critical", unlike the "warning" shown when another copy holds the lock: here the
        // program cannot tell whether there is one.
        QCOMPARE(box.kind, QStringLiteral("critical"));
        const QString file = QChar(0x2066) + native + QChar(0x2069);
        const QString expected =
            lang == QLatin1String("ar")
                ? QStringLiteral("ملف القفل ") + file +
                      QStringLiteral(
                          " ليس ملفًا عاديًا: إنه مجلد. لا يستطيع البرنامج معرفة ما إذا كانت نسخة "
                          "أخرى تستخدم مجلد البيانات هذا. احذف هذا العنصر أو غيّر اسمه، ثم أعد "
                          "تشغيل البرنامج.")
                : QStringLiteral("Le fichier de verrou ") + file +
                      QStringLiteral(" n'est pas un fichier ordinaire : c'est ") + what +
                      QStringLiteral(
                          ". Le programme ne peut pas savoir si une autre copie utilise déjà ce "
                          "dossier de données. Supprimez ou renommez cet élément, puis relancez le "
                          "programme.");
        QCOMPARE(box.text, expected);
        QVERIFY(logs.contains(QStringLiteral("Historique inaccessible")));
        QVERIFY(logs.contains(native));
        // With the lock in doubt, the store must not even be created.
        QVERIFY(!QFile::exists(df.file(QStringLiteral("history.db"))));
    }
    // The entry is still there and of the same kind, so the start neither deleted nor replaced
    // what it found.
    QCOMPARE(base::entry_kind(path),
             kind == QLatin1String("folder") ? base::FileKind::Folder : base::FileKind::Fifo);
}

void TestStartup::qt_texts_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("yes");
    QTest::addColumn<QString>("no");
    QTest::newRow("fr") << "fr"
                        << "Oui"
                        << "Non";
    QTest::newRow("ar") << "ar"
                        << "نعم"
                        << "لا";
}

void TestStartup::qt_texts() {
    QFETCH(QString, lang);
    QFETCH(QString, yes);
    QFETCH(QString, no);
    DataFolder df;
    Seen seen;
    StartupHooks h = recording_hooks(seen);
    QString shown_yes;
    QString shown_no;
    // The recording hook is copied before h.on_shown is replaced. The new hook calls this copy at
    // its end, and without that call the window would not be closed.
    const auto on_shown = h.on_shown;
    h.on_shown = [&](QWidget& w) {
        // Qt's own question box, as the program's boxes build it.
        QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("q"),
                        QMessageBox::Yes | QMessageBox::No);
        // The ampersand marks the shortcut letter in a button's text and may stand anywhere in it,
        // so "&Oui" is compared as "Oui".
        shown_yes = box.button(QMessageBox::Yes)->text().remove(u'&');
        shown_no = box.button(QMessageBox::No)->text().remove(u'&');
        on_shown(w);
    };
    QCOMPARE(run_program("parlune", {QStringLiteral("--lang"), lang}, h), 0);
    QCOMPARE(shown_yes, yes);
    QCOMPARE(shown_no, no);
}

void TestStartup::demo_end_to_end() {
    // The program's own window: wait for the three simulated modems, visit every page, close.
    DataFolder df;
    StartupHooks h;
    QString count;
    QStringList visited;
    bool loops_ended = false;
    h.on_shown = [&](QWidget& w) {
        // With no make_window hook set, the widget handed over must be the program's real main
        // window.
        auto* win = qobject_cast<MainWindow*>(&w);
        QVERIFY(win);
        auto* poll = new QTimer(win);
        // Unlike the timer, this has no parent to delete it. The last tick deletes it, after the
        // timer has been stopped.
        auto* deadline = new QElapsedTimer;
        deadline->start();
        // The results are captured by reference, as they live in the test until run_program
        // returns. The three pointers are captured by value, as they are locals of a hook that has
        // returned by the first tick.
        connect(poll, &QTimer::timeout, win, [&, win, poll, deadline] {
            count = test::modem_count(win)->text();
            // Waits for "3/3" for at most 20 seconds, then goes on all the same. The window is
            // thus still closed, and a fleet that never came online shows as a failed comparison,
            // not as a hang.
            if (!count.startsWith(QStringLiteral("3/3")) && deadline->elapsed() < 20000)
                return;
            // Stopped before the clicks and the close, so that no later tick can run this again or
            // read the deleted clock.
            poll->stop();
            delete deadline;
            for (const QString& key : page_keys()) {
                // A page counts as visited only if the stack really moved to it, so a click
                // without effect leaves a gap in the list.
                QTest::mouseClick(test::nav_button(win, key), Qt::LeftButton);
                if (test::page_stack(win)->currentIndex() == win->page_index(key))
                    visited << key;
            }
            // Both threads are fetched before the close and asked right after it: their loops must
            // have ended by the time close() returns, not at some later point.
            const QPointer<ui::workers::ScannerThread> s = win->scanner();
            const QPointer<ui::workers::MonitorThread> m = win->monitor_thread();
            win->close();
            loops_ended = s->isFinished() && m->isFinished();
        });
        poll->start(50);
    };
    QCOMPARE(run_program("parlune", {"--demo"}, h), 0);
    QCOMPARE(count, QStringLiteral("3/3 modem(s) en ligne"));
    // Equal lists mean that each page was reached once and in the program's order.
    QCOMPARE(visited, page_keys());
    QVERIFY(loops_ended);
    storage::HistoryStore again(df.file(QStringLiteral("history.db")));  // closed and its lock released
    QVERIFY(again.is_open());
}

#include "test_startup.moc"
// This main creates no application object. Qt allows one at a time, and run_program builds its own
// for each run.
QTEST_APPLESS_MAIN(TestStartup)
