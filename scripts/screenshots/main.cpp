// Renders the interface offscreen with the bundled fonts into PNG files, French and Arabic:
//   parlune_screenshots <folder> [<name>...]   (make screenshots: build/screenshots, every picture)
// Names ("kit", "session", "window"...) keep only those pictures, for a quick look while working on one.
#include "gallery.h"
#include "i18n/strings.h"
#include "ui/shell/startup.h"
#include "window_gallery.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdio>
#include <memory>

// Returns 1 when the set-up fails or when at least one picture could not be written. A failed
// picture is counted and the run goes on, so the others are still made.
int main(int argc, char** argv) {
    using namespace parlune;
    // The counter's usual laptop screen: the window pictures "-1366" are placed on it as start-up would.
    QTemporaryDir screens;
    // The folder is declared before the application, so the description is still there while the
    // application lives; it is removed when main() ends.
    QFile config(screens.filePath(QStringLiteral("screen.json")));
    if (!screens.isValid() || !config.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write the screen's description\n");
        return 1;
    }
    // Equal logical and base DPI and a ratio of 1 mean no scaling: one layout pixel is one pixel
    // of the PNG.
    config.write(R"({"screens": [{"name": "counter", "x": 0, "y": 0, "width": 1366, "height": 768,
                    "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    // Closing flushes the text to disk before the platform plugin reads it.
    config.close();
    // Has to come before QApplication, whose constructor loads the platform plugin; it replaces a
    // value already set in the environment.
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config.fileName()).toLocal8Bit());
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QStringList only;
    for (int i = 2; i < argc; ++i)
        only << QString::fromLocal8Bit(argv[i]);
    // An empty list keeps everything; otherwise the name must match exactly, so "sims" does not
    // bring "sims-dialogs".
    const auto wanted = [&only](const QString& name) { return only.isEmpty() || only.contains(name); };
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(out));
        return 1;
    }
    ui::shell::style_application(app);
    ui::shell::QtTexts qt_texts;

    int failed = 0;
    for (const QString& lang : {QStringLiteral("fr"), QStringLiteral("ar")}) {
        // Language and direction are set before the pages are built, because captions are chosen
        // during the build.
        i18n::set_language(lang);
        QApplication::setLayoutDirection(i18n::is_rtl() ? Qt::RightToLeft : Qt::LeftToRight);
        if (!qt_texts.load(lang))
            std::fprintf(stderr, "no Qt catalogue for %s: Qt's own texts in English\n", qPrintable(lang));
        // The name serves both as the command line filter and in the file name: "kit" in Arabic
        // gives kit-ar.png.
        const struct {
            const char* name;
            QWidget* (*build)();
        } pages[] = {{"kit", &ui::screenshots::build_kit_gallery},
                     {"charts", &ui::screenshots::build_charts_gallery},
                     {"modems", &ui::screenshots::build_modems_gallery},
                     {"dashboard", &ui::screenshots::build_dashboard_gallery},
                     {"vantro", &ui::screenshots::build_vantro_gallery},
                     {"sims", &ui::screenshots::build_sims_gallery},
                     {"sims-dialogs", &ui::screenshots::build_sims_dialogs_gallery},
                     {"session", &ui::screenshots::build_session_gallery},
                     {"history", &ui::screenshots::build_history_gallery}};
        for (const auto& page : pages) {
            if (!wanted(QLatin1String(page.name)))
                continue;
            // Deleted at the end of each round, so one page is gone before the next is built.
            const std::unique_ptr<QWidget> gallery(page.build());
            const QString path =
                QDir(out).filePath(QStringLiteral("%1-%2.png").arg(QLatin1String(page.name), lang));
            if (ui::screenshots::render_to_png(gallery.get(), path, 1180)) {
                std::printf("%s\n", qPrintable(path));
            } else {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                ++failed;
            }
        }
        // Handled apart from the table, as one call writes several pictures and returns a number
        // of failures to add.
        if (wanted(QStringLiteral("window")))
            failed += ui::screenshots::render_window_pictures(out, lang);
    }
    return failed == 0 ? 0 : 1;
}
