#pragma once
// The program's start-up, from the command line to the closed history store:
//
//   int main(int argc, char** argv) { return run_program(argv[0], arguments_after_the_first); }
//
// Everything a test needs to replace (the window, the boxes, the pause between tries at the store) is a
// hook; empty hooks give the program's own behaviour.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QApplication;
class QTranslator;
class QWidget;

namespace parlune::app {
class Settings;
}
namespace parlune::modem {
class ModemManager;
}
namespace parlune::storage {
class HistoryStore;
}
namespace parlune::ui::kit {
class Prompts;
}

namespace parlune::ui::shell {

// What start-up hands to the main window; everything outlives the window.
struct StartupContext {
    app::Settings& settings;
    modem::ModemManager& manager;
    storage::HistoryStore& history;
    kit::Prompts& prompts;
    bool demo = false;
    QStringList args;  // the command line after the program's name, as the process was started
};

using WindowFactory = std::function<std::unique_ptr<QWidget>(const StartupContext&)>;

struct StartupHooks {
    WindowFactory make_window;               // empty: the program's main window
    kit::Prompts* prompts = nullptr;         // every box of the run; none: kit::BoxPrompts
    std::function<void(QWidget&)> on_shown;  // called once the window is shown, before the event loop
    std::function<void(int)> pause;          // milliseconds between tries at a locked store; empty: sleep
    int lock_retry_ms = 20000;               // how long the copy a restart replaces may hold the store
    int lock_retry_step_ms = 250;
};

// Qt's own texts (the standard buttons Yes, No, OK, Cancel, the file dialog) in the interface's language.
class QtTexts {
public:
    QtTexts();
    ~QtTexts();
    QtTexts(const QtTexts&) = delete;
    QtTexts& operator=(const QtTexts&) = delete;

    // Installs Qt's catalogue "qtbase_<lang>" from the first folder that holds it: assets/translations
    // beside the program (the Windows package), "translations" beside the program, Qt's own translations
    // folder; an earlier language's catalogue goes. False when none was found: Qt's texts stay in English.
    bool load(const QString& lang);
    // The catalogue in use; empty when none.
    QString file() const { return file_; }

private:
    std::unique_ptr<QTranslator> translator_;
    QString file_;
};

// The process id that a restart hands to the copy it starts, through the environment: that copy waits for
// the one it replaces to let go of the data folder. Read and cleared once, at the start.
std::optional<qint64> take_restart_marker();

// The program's look, after Qt read its options so that ours win: name, style, fonts, style sheet, layout
// direction of the current language, the icon of every window.
void style_application(QApplication& qapp);

// "app.title", followed by " — DEMO" in demonstration mode.
QString window_title(bool demo);

// Runs the program: `program` is the process's first argument as started, `args` the ones after it.
// Returns the exit code: the event loop's result, 1 when the history cannot be opened, 0 after --help,
// 2 after a command-line error. Any other error of start-up leaves the function.
int run_program(const QByteArray& program, const QStringList& args, const StartupHooks& hooks = {});

}  // namespace parlune::ui::shell
