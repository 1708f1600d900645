#include "ui/shell/startup.h"

#include "app/cli.h"
#include "app/config.h"
#include "app/constants.h"
#include "app/logging.h"
#include "base/files.h"
#include "base/log.h"
#include "i18n/strings.h"
#include "modem/manager.h"
#include "storage/history.h"
#include "ui/kit/format.h"
#include "ui/kit/prompts.h"
#include "ui/shell/composition.h"
#include "ui/theme/app_style.h"
#include "ui/theme/stylesheet.h"
#include "ui/theme/theme.h"
#include "ui/window/main_window.h"
#include "ui/window/placement.h"
#include "ui/workers/pool.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QIcon>
#include <QLibraryInfo>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#ifndef Q_OS_WIN
#include <csignal>
#endif

namespace parlune::ui::shell {

namespace {

const base::Logger& log() {
    static const base::Logger logger(QStringLiteral("parlune.app"));
    return logger;
}

// Running jobs are bounded by the modems' request time-outs; past this the wait goes on without limit,
// since the store must not close under a job.
constexpr int kPoolWaitMs = 10000;

void stop_pool() {
    if (!workers::shutdown_pool(kPoolWaitMs)) {
        log().warning(QStringLiteral("Travaux en cours a la fermeture, attente de leur fin"));
        workers::shutdown_pool(-1);
    }
}

// Shuts the pool down when start-up is left by an error after the dispatcher exists.
struct PoolGuard {
    bool armed = true;
    ~PoolGuard() {
        if (armed)
            stop_pool();
    }
};

std::unique_ptr<QWidget> program_window(const StartupContext& ctx) {
    auto main = std::make_unique<window::MainWindow>(ctx.settings, ctx.manager, ctx.history, ctx.demo,
                                                     program_pages(), ctx.prompts);
    main->set_command_line(ctx.args);
    return main;
}

// Opens "history.db" in the data folder. While the copy that a restart replaces (`predecessor`) still
// holds the folder, closing its store, tries again for up to hooks.lock_retry_ms; any other copy holding it
// is reported at once.
std::unique_ptr<storage::HistoryStore> open_history(const StartupHooks& hooks,
                                                    std::optional<qint64> predecessor) {
    const QString path = QDir(app::data_dir()).filePath(QStringLiteral("history.db"));
    const int step = std::max(1, hooks.lock_retry_step_ms);
    int waited = 0;
    for (;;) {
        try {
            return std::make_unique<storage::HistoryStore>(path);
        } catch (const storage::AlreadyRunningError& e) {
            if (!predecessor || e.owner != predecessor || waited >= hooks.lock_retry_ms)
                throw;
            if (waited == 0)
                log().info(QStringLiteral("Historique tenu par la copie remplacee, nouvel essai"));
        }
        if (hooks.pause)
            hooks.pause(step);
        else
            QThread::msleep(static_cast<unsigned long>(step));
        waited += step;
    }
}

// The Qt application's arguments: the program's name, then what the command line did not take, in order. Qt
// keeps pointers into argv for the application's life.
struct QtArguments {
    QtArguments(const QByteArray& program, const QStringList& qt_args) {
        bytes.push_back(program);
        for (const QString& a : qt_args)
            bytes.push_back(a.toLocal8Bit());
        for (QByteArray& a : bytes)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        argc = static_cast<int>(bytes.size());
    }
    std::vector<QByteArray> bytes;
    std::vector<char*> argv;
    int argc = 0;
};

// What the box of a second copy shows under "details": the data folder, the process and the lock file.
QString already_open_details(const storage::AlreadyRunningError& e) {
    return i18n::tr(QStringLiteral("app.already_open.details"),
                    {{QStringLiteral("path"), kit::ltr(e.folder)},
                     {QStringLiteral("pid"), e.owner ? QString::number(*e.owner) : QStringLiteral("?")},
                     {QStringLiteral("file"), kit::ltr(e.lock_path)}});
}

// What the box says when the lock file's place holds something else: the file, reading left to right,
// and what it is, in the interface's language.
QString odd_lock_text(const storage::LockFileError& e) {
    const char* kind = "file.kind.other";
    switch (e.kind) {
        case base::FileKind::Folder:
            kind = "file.kind.folder";
            break;
        case base::FileKind::Link:
            kind = "file.kind.link";
            break;
        case base::FileKind::Fifo:
            kind = "file.kind.fifo";
            break;
        case base::FileKind::Socket:
            kind = "file.kind.socket";
            break;
        case base::FileKind::Device:
            kind = "file.kind.device";
            break;
        case base::FileKind::Missing:
        case base::FileKind::Regular:
        case base::FileKind::Other:
            break;
    }
    return i18n::tr("app.lock_file_odd", {{QStringLiteral("file"), kit::ltr(e.lock_path)},
                                          {QStringLiteral("kind"), i18n::tr(kind)}});
}

// The history store, or none after logging why and telling the user: that the program is already open
// (another copy holds the data folder), or the error in a critical box.
std::unique_ptr<storage::HistoryStore> open_or_tell(const StartupHooks& hooks, kit::Prompts& prompts,
                                                    std::optional<qint64> predecessor) {
    try {
        return open_history(hooks, predecessor);
    } catch (const storage::AlreadyRunningError& e) {
        log().warning(QStringLiteral("Programme deja ouvert : ") + QString::fromUtf8(e.what()));
        prompts.warning(nullptr, QString::fromUtf8(app::APP_NAME), i18n::tr("app.already_open"),
                        already_open_details(e));
        return nullptr;
    } catch (const storage::LockFileError& e) {
        log().exception(QStringLiteral("Historique inaccessible"), e);
        prompts.critical(nullptr, QString::fromUtf8(app::APP_NAME), odd_lock_text(e));
        return nullptr;
    } catch (const std::exception& e) {
        log().exception(QStringLiteral("Historique inaccessible"), e);
        // The error's text may quote a path or a process name: the box shows it as plain text.
        prompts.critical(nullptr, QString::fromUtf8(app::APP_NAME), QString::fromUtf8(e.what()));
        return nullptr;
    }
}

}  // namespace

QtTexts::QtTexts() = default;

QtTexts::~QtTexts() {
    if (translator_)
        QCoreApplication::removeTranslator(translator_.get());
}

bool QtTexts::load(const QString& lang) {
    if (translator_)
        QCoreApplication::removeTranslator(translator_.get());
    translator_.reset();
    file_.clear();
    const QString name = QStringLiteral("qtbase_") + lang;
    const QStringList folders{
        theme::resource_path(QStringLiteral("assets/translations")),
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
        QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    for (const QString& folder : folders) {
        auto translator = std::make_unique<QTranslator>();
        // No search delimiters: "qtbase_ar" must not fall back on another catalogue of the folder.
        if (!translator->load(name, folder, QString(), QStringLiteral(".qm")))
            continue;
        QCoreApplication::installTranslator(translator.get());
        file_ = translator->filePath();
        translator_ = std::move(translator);
        return true;
    }
    return false;
}

std::optional<qint64> take_restart_marker() {
    const QByteArray value = qgetenv(window::kRestartMarker);
    qunsetenv(window::kRestartMarker);
    bool ok = false;
    const qint64 pid = value.toLongLong(&ok);
    return ok && pid > 0 ? std::optional<qint64>(pid) : std::nullopt;
}

// Runs `fn` once, after the first paint of `window` has run.
void after_first_paint(QWidget& window, std::function<void()> fn) {
    class Watch : public QObject {
    public:
        Watch(QWidget& w, std::function<void()> f) : QObject(&w), fn_(std::move(f)) {
            w.installEventFilter(this);
        }
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint && fn_) {
                watched->removeEventFilter(this);
                QTimer::singleShot(0, this, [this] {
                    std::exchange(fn_, {})();
                    deleteLater();
                });
            }
            return false;
        }

    private:
        std::function<void()> fn_;
    };
    new Watch(window, std::move(fn));
}

void style_application(QApplication& qapp) {
    QApplication::setApplicationName(QString::fromUtf8(app::APP_NAME));
    QApplication::setStyle(new theme::AppStyle);
    // The other family's files wait for the first paint (see run_program).
    theme::load_fonts(theme::FontFiles::InterfaceFamily, i18n::is_rtl());
    qapp.setStyleSheet(theme::stylesheet());
    QApplication::setLayoutDirection(i18n::is_rtl() ? Qt::RightToLeft : Qt::LeftToRight);
    // Every window, the boxes shown before the main window included, carries the program's icon (else the
    // system's default one).
    const QString icon = theme::resource_path(QStringLiteral("assets/icon.ico"));
    if (QFile::exists(icon))
        QApplication::setWindowIcon(QIcon(icon));
}

QString window_title(bool demo) {
    QString title = i18n::tr(QStringLiteral("app.title"));
    if (demo)
        title += QStringLiteral(" \u2014 DEMO");
    return title;
}

namespace {

// --help and command-line errors: their text, and the exit code the run ends with.
int answer_command_line(const app::CommandLine& cl) {
    std::fputs(cl.out_text.toLocal8Bit().constData(), stdout);
    std::fputs(cl.err_text.toLocal8Bit().constData(), stderr);
    std::fflush(stdout);
    return *cl.exit_code;
}

// Qt's own texts (its standard buttons and dialogs) in the interface's language, when shipped.
void load_qt_texts(QtTexts& qt_texts) {
    if (qt_texts.load(i18n::current_language()))
        log().info(QStringLiteral("Textes de Qt : ") + QDir::toNativeSeparators(qt_texts.file()));
    else
        log().info(QStringLiteral("Textes de Qt introuvables, ils restent en anglais"));
}

}  // namespace

int run_program(const QByteArray& program, const QStringList& args, const StartupHooks& hooks) {
    // 1. Command line: --help and errors end here, before any file is touched.
    const app::CommandLine cl = app::parse_command_line(args);
    if (cl.exit_code)
        return answer_command_line(cl);
#ifndef Q_OS_WIN
    // Under a file-size limit a write past it raises SIGXFSZ, which ends the process without a word;
    // ignored, the write fails (EFBIG) and is reported like a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    const std::optional<qint64> predecessor = take_restart_marker();

    // 2-4. Log, settings, language. The option chooses the language of this run only.
    app::setup_logging();
    const std::unique_ptr<app::Settings> settings = app::Settings::load();
    i18n::set_language(cl.lang ? *cl.lang : settings->get(&app::SettingsData::language));

    // 5-10. Qt application, then our look over Qt's options.
    QtArguments qt(program, cl.qt_args);
    QApplication qapp(qt.argc, qt.argv.data());
    style_application(qapp);
    QtTexts qt_texts;
    load_qt_texts(qt_texts);

    kit::BoxPrompts boxes;
    kit::Prompts& prompts = hooks.prompts ? *hooks.prompts : boxes;

    // 11. The interface thread's dispatcher; from here on the pool is shut down on every way out.
    workers::init_dispatcher();
    PoolGuard pool_guard;

    // 12. History: the one guarded step.
    const std::unique_ptr<storage::HistoryStore> history = open_or_tell(hooks, prompts, predecessor);
    if (!history)
        return 1;

    // 13-14. The fleet, with the demonstration modems before any scan.
    modem::ModemManager manager(*settings);
    if (cl.demo)
        add_demo_modems(manager, *history);

    // 15-17. The window.
    const StartupContext ctx{*settings, manager, *history, prompts, cl.demo, args};
    std::unique_ptr<QWidget> window = hooks.make_window ? hooks.make_window(ctx) : program_window(ctx);
    window->setWindowTitle(window_title(cl.demo));
    window::show_placed(*window);
    after_first_paint(*window, [] { theme::load_fonts(theme::FontFiles::OtherFamily, i18n::is_rtl()); });
    if (hooks.on_shown)
        hooks.on_shown(*window);

    // 18-20. The event loop; then the window (its threads), the pool, and the store last.
    const int result = QApplication::exec();
    window.reset();
    pool_guard.armed = false;
    stop_pool();
    history->close();
    return result;
}

}  // namespace parlune::ui::shell
