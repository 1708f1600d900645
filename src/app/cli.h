#pragma once
// The command line: --demo, --lang fr|ar, -h/--help. Long options may be abbreviated; everything else
// goes on to Qt in the order given.
#include <QString>
#include <QStringList>
#include <optional>

namespace parlune::app {

struct CommandLine {
    bool demo = false;
    std::optional<QString> lang;  // "fr" or "ar"; the last --lang counts
    QStringList qt_args;          // unrecognised arguments, in order
    // Set when the process must end now: 0 after --help, 2 after an error.
    std::optional<int> exit_code;
    QString out_text;  // for stdout (help)
    QString err_text;  // for stderr (usage and error line)
};

QString usage_text();  // "usage: parlune [-h] [--demo] [--lang {fr,ar}]\n"
QString help_text();

// Parses the arguments that follow the program name. Never exits and prints nothing.
CommandLine parse_command_line(const QStringList& args);

}  // namespace parlune::app
