// Program entry: start-up runs the whole program.
#include "base/log.h"
#include "ui/shell/startup.h"

#include <QString>
#include <QStringList>
#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    try {
        return parlune::ui::shell::run_program(QByteArray(argc > 0 ? argv[0] : "parlune"), args);
    } catch (const std::exception& e) {
        // An error that leaves start-up ends the process with code 1.
        std::fprintf(stderr, "%s\n", parlune::base::exception_text(e).toLocal8Bit().constData());
        return 1;
    }
}
