#include "window_gallery.h"

#include "app/config.h"
#include "base/clock.h"
#include "gallery.h"
#include "modem/manager.h"
#include "seed.h"
#include "storage/history.h"
#include "storage/sims.h"
#include "ui/dashboard/dashboard_page.h"
#include "ui/shell/composition.h"
#include "ui/shell/startup.h"
#include "ui/window/main_window.h"
#include "ui/window/placement.h"
#include "ui/workers/pool.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QString>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace parlune::ui::screenshots {

namespace {

// Lets queued results (scans, redraws) reach the widgets for a moment.
void settle(int ms = 150) {
    const QDeadlineTimer until(ms);
    while (!until.hasExpired()) {
        QApplication::processEvents();
        QThread::msleep(5);
    }
}

bool save(QWidget& widget, const QString& path) {
    settle();
    // The dashboard builds its body from a computation on the pool: a picture taken while one still runs,
    // or just after its body went in, shows the page half laid out.
    const QList<dashboard::DashboardPage*> boards = widget.findChildren<dashboard::DashboardPage*>();
    if (!wait_for(
            [&] { return std::none_of(boards.begin(), boards.end(), [](auto* b) { return b->busy(); }); }))
        std::fprintf(stderr, "the dashboard is still computing\n");
    settle();
    if (!widget.grab().save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// The choices the session screen shows for the dialogue on screen.
int shown_choices(const QWidget& page) {
    int n = 0;
    for (const QPushButton* b : page.findChildren<QPushButton*>(QStringLiteral("choice")))
        n += b->isVisibleTo(&page) ? 1 : 0;
    return n;
}

// Opens the first modem's root menu (a title and four choices) on the session page, as the clerk would by
// typing its code; false when it did not come.
bool open_root_menu(window::MainWindow& win) {
    win.show_page(QStringLiteral("session"));
    QWidget* page = win.findChild<QStackedWidget*>(QStringLiteral("pages"))->currentWidget();
    auto* code = page->findChild<QLineEdit*>(QStringLiteral("code"));
    QWidget* row = page->findChild<QWidget*>(QStringLiteral("codeRow"));
    QPushButton* send = row ? row->findChild<QPushButton*>(QStringLiteral("primary")) : nullptr;
    if (!code || !send)
        return false;
    code->setText(QStringLiteral("*555#"));
    send->click();
    return wait_for([page] { return shown_choices(*page) >= 4; });
}

}  // namespace

int render_window_pictures(const QString& folder, const QString& lang) {
    const auto file = [&](const QString& name) {
        return QDir(folder).filePath(QStringLiteral("window-%1-%2.png").arg(name, lang));
    };
    // A fresh data folder of its own, so the about box and the stored data are the same on every run.
    QDir data(QDir(folder).absoluteFilePath(QStringLiteral("window-data")));
    data.removeRecursively();
    qputenv("APPDATA", data.path().toUtf8());
    if (!QDir().mkpath(app::data_dir())) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(app::data_dir()));
        return 1;
    }

    int failed = 0;
    workers::init_dispatcher();
    {
        storage::HistoryStore history(QDir(app::data_dir()).filePath(QStringLiteral("history.db")));
        {
            storage::SimStore sims(history);
            seed_history(history, sims, picture_now());
        }
        app::Settings settings;
        settings.set(&app::SettingsData::language, lang);
        // One scan at start, no monitor pass while the pictures are taken: the seeded data stays as it is.
        settings.set(&app::SettingsData::scan_interval, 3600.0);
        settings.set(&app::SettingsData::monitor_interval, 3600.0);
        modem::ModemManager manager(settings);
        shell::add_demo_modems(manager, history);

        QString about_title;
        QString about_text;
        bool settings_shot = false;
        PicturePrompts prompts;
        prompts.on_information = [&](const QString& title, const QString& text) {
            about_title = title;
            about_text = text;
        };
        prompts.on_dialog = [&](QDialog& dialog) {
            // Its own size: the offscreen screen is small, and a window shown there is cut to fit it.
            dialog.resize(dialog.sizeHint().expandedTo(dialog.minimumSize()));
            dialog.show();
            settings_shot = save(dialog, file(QStringLiteral("settings")));
            dialog.hide();
            return int(QDialog::Rejected);
        };
        window::MainWindow win(settings, manager, history, true, shell::program_pages(), prompts);
        win.setWindowTitle(shell::window_title(true));
        win.show();
        // The first scan brings the three demonstration modems.
        const QLabel* count =
            win.findChild<QWidget*>(QStringLiteral("topbar"))->findChild<QLabel*>(QStringLiteral("muted"));
        const QDeadlineTimer scan(10000);
        while (count->text().isEmpty() && !scan.hasExpired()) {
            QApplication::processEvents();
            QThread::msleep(5);
        }
        if (count->text().isEmpty())
            std::fprintf(stderr, "no scan result within 10 s\n");

        // At the window's usual size, whatever the screen.
        win.resize(1320, 880);
        for (const QString& key : page_api::page_names(shell::program_pages())) {
            win.show_page(key);
            failed += save(win, file(key)) ? 0 : 1;
        }

        // As start-up opens it on the counter's 1366x768 screen: each page, then a live menu of four choices.
        window::show_placed(win);
        for (const QString& key : page_api::page_names(shell::program_pages())) {
            win.show_page(key);
            failed += save(win, file(key + QStringLiteral("-1366"))) ? 0 : 1;
        }
        // A laptop's client area under a Windows title bar and task bar, a Mobilis number typed: the
        // type and amount rows in, the main button in view.
        win.showNormal();
        win.resize(1366, 698);
        win.show_page(QStringLiteral("vantro"));
        if (auto* number = win.findChild<QLineEdit*>(QStringLiteral("rcNumber"))) {
            number->setText(QStringLiteral("0661234567"));
            failed += save(win, file(QStringLiteral("vantro-form-1366x698"))) ? 0 : 1;
            number->clear();
        }
        window::show_placed(win);
        if (open_root_menu(win)) {
            failed += save(win, file(QStringLiteral("session-menu-1366"))) ? 0 : 1;
        } else {
            std::fprintf(stderr, "the demonstration menu did not open\n");
            ++failed;
        }
        win.showNormal();
        win.resize(1320, 880);

        win.open_settings();
        failed += settings_shot ? 0 : 1;

        // The box the program shows, built as QMessageBox::information builds it.
        win.about();
        QMessageBox box(QMessageBox::Information, about_title, about_text, QMessageBox::Ok, &win);
        box.show();
        failed += save(box, file(QStringLiteral("about"))) ? 0 : 1;
        box.hide();

        win.close();
        workers::shutdown_pool(-1);
    }
    base::set_wall_clock({});
    data.removeRecursively();
    return failed;
}

}  // namespace parlune::ui::screenshots
