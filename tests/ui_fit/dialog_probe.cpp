// A helper of the Windows checks (scripts/windows/smoke): the window and every dialog and box under the
// platform the program really runs on (Qt's Windows platform under Wine), on the screen it is given.
//   parlune_dialog_probe LANG SHOTS NAME
// The window is shown as start-up shows it, then each dialog and box modal over it. Each must lie inside
// the screen's free area with its buttons, and stay so once the user widens it (Windows bends a window
// whose layout asks for more height back to that height). One line per window; the settings dialog and
// the ticket are saved as SHOTS/windows-<dialog>-NAME-LANG.png, the whole screen. Exit code 0 when all
// fit, 1 when one does not, 2 on a wrong command line.
#include "app/config.h"
#include "app/constants.h"
#include "i18n/strings.h"
#include "storage/sims.h"
#include "ui/kit/format.h"
#include "ui/kit/islands.h"
#include "ui/kit/prompts.h"
#include "ui/shell/startup.h"
#include "ui/sims/sim_settings_dialog.h"
#include "ui/theme/theme.h"
#include "ui/vantro/ticket_dialog.h"
#include "ui/window/placement.h"
#include "ui/window/settings_dialog.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <functional>

using namespace parlune;

namespace {

QString rect_text(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

void wait(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool scrolled(const QWidget* w) {
    for (const QWidget* c = w; c && c->parentWidget(); c = c->parentWidget()) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(c->parentWidget()->parentWidget());
        if (area && c->parentWidget() == area->viewport())
            return true;
    }
    return false;
}

// What of a shown window lies outside the screen's free area: the window, its buttons (those not in a
// scrolled part), its minimum.
QStringList faults_of(const QWidget& w) {
    QStringList out;
    const QRect area = w.screen()->availableGeometry();
    // Maximised, Windows puts the borders past the screen's edges: the rest counts.
    const QRect outer = w.isMaximized() ? w.geometry() : w.frameGeometry();
    if (!area.contains(outer))
        out << QStringLiteral("window %1 outside %2").arg(rect_text(outer), rect_text(area));
    const QSize least = w.minimumSize().grownBy(w.windowHandle()->frameMargins());
    if (least.width() > area.width() || least.height() > area.height())
        out << QStringLiteral("minimum %1x%2 with its frame").arg(least.width()).arg(least.height());
    for (const QAbstractButton* b : w.findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(&w) || scrolled(b) || qobject_cast<const QCheckBox*>(b))
            continue;
        const QRect at(b->mapToGlobal(QPoint(0, 0)), b->size());
        if (!area.contains(at) || !QRect(w.mapToGlobal(QPoint(0, 0)), w.size()).contains(at))
            out << QStringLiteral("button \"%1\" at %2").arg(b->text(), rect_text(at));
    }
    for (const QScrollBar* bar : w.findChildren<QScrollBar*>())
        if (bar->orientation() == Qt::Horizontal && bar->isVisibleTo(&w) && bar->maximum() > 0)
            out << QStringLiteral("scrolls sideways by %1 px").arg(bar->maximum());
    return out;
}

class Probe {
public:
    Probe(QString shots, QString name, QString lang)
        : shots_(std::move(shots)), name_(std::move(name)), lang_(std::move(lang)) {}

    // Looks at `w` as shown, then widened by 40 px as a user would, and says what does not fit.
    void look(const QString& what, QWidget& w, bool picture) {
        wait(600);
        const QRect first = w.frameGeometry();
        QStringList faults = faults_of(w);
        if (picture)
            save_screen(what);
        if (!w.isMaximized()) {
            w.resize(w.width() + 40, w.height());
            wait(400);
            for (const QString& f : faults_of(w))
                faults << QStringLiteral("widened: ") + f;
            w.resize(w.width() - 40, w.height());
            wait(200);
        }
        std::printf(
            "%s %s: %s %s\n", qPrintable(what), faults.isEmpty() ? "fits" : "DOES NOT FIT",
            qPrintable(rect_text(first)),
            qPrintable(faults.isEmpty() ? QString() : QStringLiteral("(") + faults.join(u"; ") + u')'));
        std::fflush(stdout);
        ok_ = ok_ && faults.isEmpty();
    }

    // Runs `open`, which shows a modal dialog and returns once it is closed; looks at it meanwhile.
    void modal(const QString& what, const std::function<void()>& open, bool picture = false,
               const std::function<void(QDialog&)>& before = {}) {
        bool done = false;
        QTimer poll;
        poll.setInterval(50);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (done || !d || !d->isVisible())
                return;
            done = true;
            poll.stop();
            if (before)
                before(*d);
            look(what, *d, picture);
            d->done(QDialog::Rejected);
        });
        poll.start();
        open();
        if (!done) {
            std::printf("%s: never shown\n", qPrintable(what));
            ok_ = false;
        }
    }

    bool ok() const { return ok_; }

private:
    void save_screen(const QString& what) {
        const QString file =
            QDir(shots_).filePath(QStringLiteral("windows-%1-%2-%3.png").arg(what, name_, lang_));
        if (!QGuiApplication::primaryScreen()->grabWindow(0).save(file))
            std::printf("cannot save %s\n", qPrintable(file));
    }

    QString shots_, name_, lang_;
    bool ok_ = true;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4) {
        std::fputs("usage: parlune_dialog_probe LANG SHOTS NAME\n", stderr);
        return 2;
    }
    i18n::set_language(args[1]);
    ui::shell::style_application(app);
    const QScreen* screen = QGuiApplication::primaryScreen();
    std::printf("screen %s, free %s, %g device pixels per pixel\n", qPrintable(rect_text(screen->geometry())),
                qPrintable(rect_text(screen->availableGeometry())), screen->devicePixelRatio());
    Probe probe(args[2], args[3], args[1]);

    // The window as start-up shows it: its described size and minimum, placed on the screen.
    QWidget window;
    window.setWindowTitle(QString::fromUtf8(app::APP_NAME));
    window.setMinimumSize(1040, 680);
    window.resize(1320, 880);
    ui::window::show_placed(window);
    probe.look(QStringLiteral("window"), window, false);

    app::Settings settings;
    ui::kit::BoxPrompts boxes;
    probe.modal(
        QStringLiteral("settings"),
        [&] {
            ui::window::SettingsDialog d(settings, &window);
            boxes.run_dialog(d);
        },
        true);
    probe.modal(QStringLiteral("sim-settings"), [&] {
        storage::SimRow sim;
        sim.device_id = QStringLiteral("DEMO-0002");
        sim.operator_name = QStringLiteral("Mobilis");
        sim.phone_number = QStringLiteral("0661234567");
        ui::sims::SimSettingsDialog d(sim, settings, &window);
        // Every field wrong: the errors stand above the buttons.
        d.findChild<QLineEdit*>(QStringLiteral("simNumber"))->setText(QStringLiteral("12"));
        d.findChild<QLineEdit*>(QStringLiteral("resellerPin"))->setText(QStringLiteral("1"));
        d.check();
        boxes.run_dialog(d);
    });
    probe.modal(
        QStringLiteral("ticket"),
        [&] {
            const QList<ui::vantro::TicketRow> rows{
                {i18n::tr("rc.l.number"), ui::kit::fmt_number(QStringLiteral("0770123456")),
                 QStringLiteral("ticketNumber")},
                {i18n::tr("rc.l.operator"), QStringLiteral("Djezzy"), QString()},
                {i18n::tr("rc.l.type"), i18n::tr("vantro.method.normal"), QString()},
                {i18n::tr("rc.l.modem"), QStringLiteral("Djezzy \u00b7 0770 12 34 56"), QString()},
                {i18n::tr("rc.l.code"),
                 ui::kit::ltr(QStringLiteral("*710*0770123456*500*\u2022\u2022\u2022\u2022#")), QString()},
            };
            ui::vantro::TicketDialog d(
                &window, rows, i18n::tr("rc.amount", {{QStringLiteral("n"), ui::kit::fmt_da(500, false)}}),
                ui::theme::operator_color(QStringLiteral("Djezzy")));
            boxes.run_dialog(d);
        },
        true);
    probe.modal(QStringLiteral("question"), [&] {
        ui::kit::Question q;
        q.title = i18n::tr("history.clear");
        q.text = i18n::tr("history.clear.confirm");
        boxes.question(&window, q);
    });
    probe.modal(QStringLiteral("about"), [&] {
        boxes.information(&window, QString::fromUtf8(app::APP_NAME),
                          i18n::tr(QStringLiteral("about.text"),
                                   {{QStringLiteral("version"), QString::fromUtf8(app::kVersion)},
                                    {QStringLiteral("path"),
                                     ui::kit::path_island(QDir::toNativeSeparators(app::data_dir()))}}));
    });
    probe.modal(
        QStringLiteral("warning-details"),
        [&] {
            const QString details = i18n::tr(
                QStringLiteral("app.already_open.details"),
                {{QStringLiteral("path"), ui::kit::path_island(QDir::toNativeSeparators(app::data_dir()))},
                 {QStringLiteral("pid"), QStringLiteral("4242")},
                 {QStringLiteral("file"), ui::kit::ltr(QDir::toNativeSeparators(app::data_dir()) +
                                                       QStringLiteral("\\history.db.lock"))}});
            boxes.warning(nullptr, QString::fromUtf8(app::APP_NAME), i18n::tr("app.already_open"), details);
        },
        false,
        [](QDialog& d) {
            auto* box = qobject_cast<QMessageBox*>(&d);
            for (QAbstractButton* b : box->buttons())
                if (box->buttonRole(b) == QMessageBox::ActionRole)
                    b->click();  // "Show Details..."
        });
    return probe.ok() ? 0 : 1;
}
