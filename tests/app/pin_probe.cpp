// A helper of the Windows checks (scripts/windows/smoke): stores a SIM PIN in the settings of the data
// folder, or checks the stored one, through the program's own settings and secret layers.
//   parlune_pin_probe set DEVICE PIN     stores it and saves the settings
//   parlune_pin_probe check DEVICE PIN   exit code 0 when the stored PIN is that one, 1 when not
// The PIN itself is never printed.
#include "app/config.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    try {
        if (args.size() == 4 && args[1] == QStringLiteral("set")) {
            const auto settings = parlune::app::Settings::load();
            settings->set_pin(args[2], args[3]);
            settings->save();
            return 0;
        }
        if (args.size() == 4 && args[1] == QStringLiteral("check")) {
            const bool same = parlune::app::Settings::load()->get_pin(args[2]) == args[3];
            std::puts(same ? "same PIN" : "another PIN, or none");
            return same ? 0 : 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 3;
    }
    std::fputs("usage: parlune_pin_probe set|check DEVICE PIN\n", stderr);
    return 2;
}
