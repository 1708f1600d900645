// Program entry: command line, log, settings. The window comes later.
#include "app/cli.h"
#include "app/config.h"
#include "app/logging.h"
#include "i18n/strings.h"

#include <QStringList>
#include <cstdio>

int main(int argc, char** argv) {
    using namespace parlune::app;
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    const CommandLine cl = parse_command_line(args);
    if (cl.exit_code) {
        std::fputs(cl.out_text.toLocal8Bit().constData(), stdout);
        std::fputs(cl.err_text.toLocal8Bit().constData(), stderr);
        return *cl.exit_code;
    }
    try {
        setup_logging();
        const auto settings = Settings::load();
        // The option chooses the language of this run only; the setting stays as read.
        parlune::i18n::set_language(cl.lang ? *cl.lang : settings->get(&SettingsData::language));
        std::puts("Tavrik Desktop: la fenetre principale n'est pas encore construite.");
        return 0;
    } catch (const std::exception& e) {
        // An error that leaves start-up ends the process with code 1.
        std::fprintf(stderr, "%s\n", parlune::base::exception_text(e).toLocal8Bit().constData());
        return 1;
    }
}
