// The real window on the counters' screens: over a seeded history and the demonstration modems, every page
// in French and in Arabic, at the window's first size on a 1366x768 and on a 1920x1080 screen, maximised on
// the large one and at its minimum, and on both at 150 % with a task bar. Nothing is below its minimum
// height, no page scrolls sideways, the window lies inside the screen, a USSD menu of four choices shows
// whole, and every dialog and box lies inside the screen with its buttons in view.
//
// One screen per process: PARLUNE_FIT_SCREEN ("1366x768" unless set) is the size of the screen,
// PARLUNE_FIT_SCALE its scale (1 unless set; Windows' 150 % is 1.5) and PARLUNE_FIT_TASKBAR the height of a
// task bar along its bottom edge, in logical pixels (0 unless set). ctest runs ui_fit (1366x768),
// ui_fit_large (1920x1080), ui_fit_150 and ui_fit_large_150 (the same at 150 % with a 40 px task bar).
#include "app/config.h"
#include "app/constants.h"
#include "base/clock.h"
#include "finders.h"
#include "history_seed.h"
#include "i18n/strings.h"
#include "modem/manager.h"
#include "storage/history.h"
#include "storage/sims.h"
#include "ui/kit/format.h"
#include "ui/kit/islands.h"
#include "ui/kit/prompts.h"
#include "ui/session/choice_button.h"
#include "ui/session/session_panel.h"
#include "ui/shell/composition.h"
#include "ui/shell/startup.h"
#include "ui/sims/sim_settings_dialog.h"
#include "ui/theme/theme.h"
#include "ui/vantro/ticket_dialog.h"
#include "ui/vantro/vantro_form.h"
#include "ui/vantro/vantro_page.h"
#include "ui/window/main_window.h"
#include "ui/window/placement.h"
#include "ui/window/settings_dialog.h"
#include "ui_fixture.h"
#include "window_parts.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cstring>
#include <functional>
#include <memory>

using namespace parlune;
using parlune::ui::window::MainWindow;

namespace {

// The screen of this process. The offscreen platform knows no task bar: its screen is the area that the
// task bar leaves, which is what a window may use.
struct FitScreen {
    QSize size;       // in device pixels, as the screen is sold
    qreal scale = 1;  // device pixels per logical pixel
    int taskbar = 0;  // logical pixels
    int dpi() const { return qRound(96 * scale); }
    // The area left to windows, in device pixels and in logical ones.
    QSize device_area() const { return {size.width(), size.height() - qRound(taskbar * scale)}; }
    QSize area() const { return (QSizeF(device_area()) / scale).toSize(); }
    QString name() const {
        QString n = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        if (scale != 1)
            n += QStringLiteral(" %1%").arg(qRound(scale * 100));
        return n;
    }
};

FitScreen fit_screen() {
    const QByteArray given = qgetenv("PARLUNE_FIT_SCREEN");
    const QList<QByteArray> wh = (given.isEmpty() ? QByteArray("1366x768") : given).split('x');
    FitScreen s;
    s.size = {wh.value(0).toInt(), wh.value(1).toInt()};
    const QByteArray scale = qgetenv("PARLUNE_FIT_SCALE");
    if (!scale.isEmpty())
        s.scale = scale.toDouble();
    s.taskbar = qEnvironmentVariableIntValue("PARLUNE_FIT_TASKBAR");
    return s;
}

// The width the pages are laid out for: the window's usual minimum.
constexpr int kPagesWidth = 1040;

// How the window stands in a row: as start-up places it, maximised, or at its minimum size.
enum class Stand { Start, Maximised, Minimum };

struct Size {
    QString name;
    Stand stand;
};

// The window's sizes worth a look on this screen.
QList<Size> sizes_on(const FitScreen& screen) {
    const QString full = screen.name();
    if (screen.area().height() < 880 + 40)
        return {{full, Stand::Start}};
    return {{QStringLiteral("1320x880"), Stand::Start},
            {full, Stand::Maximised},
            {QStringLiteral("1040x680"), Stand::Minimum}};
}

QString describe(const QWidget* w) {
    QString text;
    if (const auto* l = qobject_cast<const QLabel*>(w))
        text = l->text();
    else if (const auto* b = qobject_cast<const QAbstractButton*>(w))
        text = b->text();
    else if (const auto* e = qobject_cast<const QLineEdit*>(w))
        text = e->text().isEmpty() ? e->placeholderText() : e->text();
    text = text.simplified();
    if (text.size() > 40)
        text = text.left(40) + QStringLiteral("…");
    QString out = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        out += u'#' + w->objectName();
    if (!text.isEmpty())
        out += QStringLiteral(" \"") + text + u'"';
    return out;
}

// The height a widget needs to show itself whole: a wrapped label its height for its width, any other its
// minimum size hint.
int needed_height(const QWidget* w) {
    if (const auto* l = qobject_cast<const QLabel*>(w); l && l->wordWrap()) {
        const int h = l->heightForWidth(l->width());
        if (h >= 0)
            return h;
    }
    return w->minimumSizeHint().height();
}

bool checked_kind(const QWidget* w) {
    return qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w) ||
           qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w);
}

// Whether the widget lies whole inside each of its containers, up to the window or the view of a scroll
// area (whose content may pass its edges: it scrolls).
bool inside_parents(const QWidget* w) {
    for (const QWidget* c = w; c->parentWidget() && !c->isWindow(); c = c->parentWidget()) {
        const QWidget* p = c->parentWidget();
        if (qobject_cast<const QAbstractScrollArea*>(p->parentWidget()) &&
            p == qobject_cast<const QAbstractScrollArea*>(p->parentWidget())->viewport())
            return true;
        if (!p->rect().contains(c->geometry()))
            return false;
    }
    return true;
}

// What does not fit in a window as it stands, one line per fault. A window narrower than the width its
// pages are laid out for (a 150 % screen of 1366 pixels) may scroll them sideways.
QStringList fit_faults(const QWidget& win, int sideways_below = 0) {
    QStringList out;
    const QRect available = win.screen()->availableGeometry();
    // The window can be brought back inside the screen whatever the user did: its minimum fits.
    const QMargins frame = win.windowHandle() ? win.windowHandle()->frameMargins() : QMargins();
    const QSize least = win.minimumSize().grownBy(frame);
    if (least.width() > available.width() || least.height() > available.height())
        out << QStringLiteral("minimum %1x%2 with its frame larger than the screen's %3x%4")
                   .arg(least.width())
                   .arg(least.height())
                   .arg(available.width())
                   .arg(available.height());
    if (!available.contains(win.frameGeometry()))
        out << QStringLiteral("window %1,%2 %3x%4 outside the screen's %5x%6")
                   .arg(win.frameGeometry().x())
                   .arg(win.frameGeometry().y())
                   .arg(win.frameGeometry().width())
                   .arg(win.frameGeometry().height())
                   .arg(available.width())
                   .arg(available.height());
    for (const QWidget* w : win.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&win))
            continue;
        const int need = needed_height(w);
        if (w->height() < need && (checked_kind(w) || w->layout()))
            out << QStringLiteral("%1: %2 px high, needs %3").arg(describe(w)).arg(w->height()).arg(need);
        else if (checked_kind(w) && !inside_parents(w))
            out << QStringLiteral("%1: cut by its container").arg(describe(w));
    }
    for (const QScrollBar* bar : win.findChildren<QScrollBar*>())
        if (bar->orientation() == Qt::Horizontal && bar->isVisibleTo(&win) && win.width() >= sideways_below)
            out << QStringLiteral("horizontal scroll bar in %1 (%2 px wider than its view)")
                       .arg(describe(bar->parentWidget()->parentWidget()))
                       .arg(bar->maximum());
    return out;
}

// Lets the pool's results and the layouts settle: until two looks a moment apart find the same geometry.
void settle(const QWidget& root) {
    const auto look = [&root] {
        QList<QRect> rects;
        for (const QWidget* w : root.findChildren<QWidget*>())
            if (w->isVisibleTo(&root))
                rects << QRect(w->mapTo(&root, QPoint(0, 0)), w->size());
        return rects;
    };
    QList<QRect> before = look();
    for (int i = 0; i < 50; ++i) {
        QTest::qWait(100);
        const QList<QRect> now = look();
        if (now == before && i >= 2)
            return;
        before = now;
    }
}

// One language's world: the seeded history, the demonstration fleet and the program's window.
struct World {
    explicit World(const QString& lang) : u(test::UiFixture::Options().in(lang).with_pool()) {
        ui::screenshots::seed_history(*u.history, *u.sims, ui::screenshots::picture_now());
        u.settings.update([](app::SettingsData& d) {
            d.scan_interval = 3600.0;
            d.monitor_interval = 3600.0;
            d.poll_interval = 0.05;
        });
        ui::shell::add_demo_modems(u.manager, *u.history);
        QApplication::setLayoutDirection(i18n::is_rtl() ? Qt::RightToLeft : Qt::LeftToRight);
        window = std::make_unique<MainWindow>(u.settings, u.manager, *u.history, true,
                                              ui::shell::program_pages(), u.prompts);
        window->setWindowTitle(ui::shell::window_title(true));
        ui::window::show_placed(*window);
        scanned = QTest::qWaitFor(
            [this] { return test::modem_count(window.get())->text().startsWith(QStringLiteral("3/3")); },
            20000);
    }
    ~World() {
        window.reset();
        base::set_wall_clock({});
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    void stand(Stand how) {
        switch (how) {
            case Stand::Start:  // as start-up opens it
                window->showNormal();
                window->resize(1320, 880);
                ui::window::show_placed(*window);
                break;
            case Stand::Maximised:
                window->showMaximized();
                break;
            case Stand::Minimum:
                window->showNormal();
                window->resize(window->minimumSize());
                break;
        }
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        settle(*window);
    }

    test::UiFixture u;
    std::unique_ptr<MainWindow> window;
    bool scanned = false;
};

bool awaiting(const ui::session::SessionPanel* panel) {
    return panel->current() && !panel->current()->busy &&
           panel->current()->status == ui::session::DialogueStatus::Awaiting;
}

// Opens a menu on `panel` by its code field and waits for it: four choices, five reply lines.
bool open_menu(ui::session::SessionPanel* panel, const QString& code) {
    test::child<QLineEdit>(panel, QStringLiteral("code"))->setText(code);
    test::child<QPushButton>(test::child<QWidget>(panel, QStringLiteral("codeRow")),
                             QStringLiteral("primary"))
        ->click();
    return QTest::qWaitFor([panel] { return awaiting(panel); }, 10000);
}

// What of a shown menu is not in full view: choices outside their viewport, reply lines to scroll to.
QStringList menu_faults(ui::session::SessionPanel* panel) {
    QStringList out;
    int choices = 0;
    for (ui::session::ChoiceButton* b :
         test::children<ui::session::ChoiceButton>(panel, QStringLiteral("choice"))) {
        if (!b->isVisibleTo(panel))
            continue;
        ++choices;
        QWidget* viewport = b->parentWidget();
        while (viewport && !qobject_cast<QScrollArea*>(viewport->parentWidget()))
            viewport = viewport->parentWidget();
        const QRect at(b->mapTo(viewport, QPoint(0, 0)), b->size());
        if (viewport && !viewport->rect().contains(at))
            out << QStringLiteral("choice %1 at %2,%3 outside its %4x%5 view")
                       .arg(describe(b))
                       .arg(at.x())
                       .arg(at.y())
                       .arg(viewport->width())
                       .arg(viewport->height());
    }
    if (choices != 4)
        out << QStringLiteral("%1 choices shown, 4 expected").arg(choices);
    auto* raw = test::child<QPlainTextEdit>(panel, QStringLiteral("raw"));
    if (raw->document()->blockCount() != 5)
        out << QStringLiteral("the reply has %1 lines, 5 expected").arg(raw->document()->blockCount());
    if (raw->verticalScrollBar()->maximum() > 0)
        out << QStringLiteral("the reply box scrolls (%1 px high)").arg(raw->height());
    return out;
}

// Runs `open`, which shows a modal dialog or box and returns once it is closed: `look` gets the dialog
// while it is shown, then it is closed.
void run_and_look(const std::function<void()>& open, const std::function<void(QDialog&)>& look) {
    bool done = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (done || !d || !d->isVisible())
            return;
        done = true;
        poll.stop();
        look(*d);
        d->done(QDialog::Rejected);
    });
    poll.start();
    open();
}

// Whether `w` lies in a scroll area's content (a field that may be scrolled out of view).
bool scrolled(const QWidget* w) {
    for (const QWidget* c = w; c; c = c->parentWidget()) {
        const auto* area = c->parentWidget()
                               ? qobject_cast<const QAbstractScrollArea*>(c->parentWidget()->parentWidget())
                               : nullptr;
        if (area && c->parentWidget() == area->viewport())
            return true;
    }
    return false;
}

// What does not fit of a shown dialog, one line per fault.
QStringList dialog_faults(const QDialog& d) {
    QStringList out = fit_faults(d);
    const QRect available = d.screen()->availableGeometry();
    const QRect frame = d.frameGeometry();
    // Clear of the screen's edges, not pressed against them.
    if (!available.marginsRemoved(QMargins(8, 8, 8, 8)).contains(frame))
        out << QStringLiteral("dialog %1,%2 %3x%4 against or past the screen's edge (%5x%6)")
                   .arg(frame.x())
                   .arg(frame.y())
                   .arg(frame.width())
                   .arg(frame.height())
                   .arg(available.width())
                   .arg(available.height());
    // The size a platform that applies the layout's height for a width (Windows) would give it instead.
    const QSize kept = QLayout::closestAcceptableSize(&d, d.size());
    if (kept != d.size())
        out << QStringLiteral("the platform would make the dialog %1x%2, not %3x%4")
                   .arg(kept.width())
                   .arg(kept.height())
                   .arg(d.width())
                   .arg(d.height());
    // Its buttons (those outside any scrolled part) whole inside the dialog and the screen.
    int buttons = 0;
    for (const QAbstractButton* b : d.findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(&d) || scrolled(b) || qobject_cast<const QCheckBox*>(b))
            continue;
        ++buttons;
        const QRect at(b->mapToGlobal(QPoint(0, 0)), b->size());
        if (!QRect(d.mapToGlobal(QPoint(0, 0)), d.size()).contains(at) || !available.contains(at))
            out << QStringLiteral("%1 at %2,%3 out of view").arg(describe(b)).arg(at.x()).arg(at.y());
    }
    if (buttons == 0)
        out << QStringLiteral("no button found");
    return out;
}

}  // namespace

class TestFit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void page_fits_data();
    void page_fits();
    void menu_in_full_view_data();
    void menu_in_full_view();
    void dialogs_fit_data();
    void dialogs_fit();
    void form_action_in_view_data();
    void form_action_in_view();
    void cleanupTestCase() { world_.reset(); }

private:
    World& world(const QString& lang) {
        if (!world_ || lang_ != lang) {
            world_.reset();
            world_ = std::make_unique<World>(lang);
            lang_ = lang;
        }
        return *world_;
    }

    std::unique_ptr<World> world_;
    QString lang_;
};

void TestFit::initTestCase() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    QCOMPARE(screen->availableGeometry().size(), fit_screen().area());
    QCOMPARE(screen->devicePixelRatio(), fit_screen().scale);
    ui::shell::style_application(*qApp);
}

void TestFit::page_fits_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<int>("stand");
    QTest::addColumn<QString>("page");
    for (const QString& lang : {QStringLiteral("fr"), QStringLiteral("ar")})
        for (const Size& size : sizes_on(fit_screen()))
            for (const QString& page : ui::page_api::page_names(ui::shell::program_pages()))
                QTest::addRow("%s %s %s", qPrintable(size.name), qPrintable(lang), qPrintable(page))
                    << lang << int(size.stand) << page;
}

void TestFit::page_fits() {
    QFETCH(QString, lang);
    QFETCH(int, stand);
    QFETCH(QString, page);
    World& w = world(lang);
    QVERIFY(w.scanned);
    w.stand(Stand(stand));
    w.window->show_page(page);
    settle(*w.window);
    const QStringList faults = fit_faults(*w.window, kPagesWidth);
    QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("\n  ") + faults.join(QStringLiteral("\n  "))));
}

void TestFit::menu_in_full_view_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("where");
    for (const QString& lang : {QStringLiteral("fr"), QStringLiteral("ar")})
        for (const QString& where : {QStringLiteral("session"), QStringLiteral("vantro")})
            QTest::addRow("%s %s", qPrintable(lang), qPrintable(where)) << lang << where;
}

void TestFit::menu_in_full_view() {
    QFETCH(QString, lang);
    QFETCH(QString, where);
    if (fit_screen().scale != 1 && where == QLatin1String("vantro"))
        QSKIP("at 150 % the top-up page's session screen keeps its choices short: an offers menu scrolls");
    World& w = world(lang);
    QVERIFY(w.scanned);
    w.stand(Stand::Start);
    w.window->show_page(where);
    auto* stack = test::page_stack(w.window.get());
    ui::session::SessionPanel* panel = nullptr;
    if (where == QLatin1String("session")) {
        panel = test::only<ui::session::SessionPanel>(stack->currentWidget());
        QVERIFY(open_menu(panel, QStringLiteral("*555#")));  // the root menu: a title and four choices
    } else {
        // The offers menu of the top-up page: a title, three offers and the way back.
        auto* page = test::only<ui::vantro::VantroPage>(stack->currentWidget());
        QVERIFY(page);
        test::child<QLineEdit>(page, QStringLiteral("rcNumber"))->setText(QStringLiteral("0770123456"));
        QPushButton* offers =
            test::child<QPushButton>(page, QStringLiteral("pill"), "method", QStringLiteral("offers"));
        QTest::mouseClick(offers, Qt::LeftButton);
        test::child<QLineEdit>(page, QStringLiteral("pin"))->setText(QStringLiteral("8642"));
        test::child<QPushButton>(page, QStringLiteral("rcNext"))->click();
        panel = test::only<ui::session::SessionPanel>(page);  // made on the first send
        QVERIFY(QTest::qWaitFor([panel] { return awaiting(panel); }, 10000));
    }
    settle(*w.window);
    const QStringList faults = menu_faults(panel) + fit_faults(*w.window, kPagesWidth);
    panel->shutdown();
    QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("\n  ") + faults.join(QStringLiteral("\n  "))));
}

void TestFit::dialogs_fit_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("dialog");
    for (const QString& lang : {QStringLiteral("fr"), QStringLiteral("ar")})
        for (const char* dialog : {"settings", "sim settings", "sim settings refused", "ticket", "question",
                                   "about", "warning with details", "settings at its least",
                                   "sim settings at its least", "ticket at its least"})
            QTest::addRow("%s %s", qPrintable(lang), dialog) << lang << QString::fromLatin1(dialog);
}

// Each dialog and box as the program runs it, modal over the window: inside the screen and clear of its
// edges, its buttons in view, nothing squeezed, and at a size the platform keeps (Windows bends a window
// whose layout asks for more height at its width back to that height, whatever the screen).
void TestFit::dialogs_fit() {
    QFETCH(QString, lang);
    QFETCH(QString, dialog);
    World& w = world(lang);
    w.stand(Stand::Start);
    QStringList faults;
    bool seen = false;
    const bool least = dialog.endsWith(QLatin1String(" at its least"));
    if (least)
        dialog.chop(qsizetype(std::strlen(" at its least")));
    const auto look = [&](QDialog& d) {
        seen = QTest::qWaitForWindowExposed(&d);
        if (dialog == QLatin1String("warning with details")) {
            for (QAbstractButton* b : d.findChildren<QAbstractButton*>())
                if (qobject_cast<QMessageBox*>(&d)->buttonRole(b) == QMessageBox::ActionRole)
                    b->click();  // "Show Details..."
        }
        if (least) {
            // As small as the user can make it: its fields scroll, never sideways.
            d.resize(d.minimumSize());
            settle(d);
            QVERIFY(d.height() < 420);
        }
        settle(d);
        faults = dialog_faults(d);
    };
    ui::kit::BoxPrompts boxes;
    if (dialog == QLatin1String("settings")) {
        ui::window::SettingsDialog d(w.u.settings, w.window.get());
        run_and_look([&] { boxes.run_dialog(d); }, look);
    } else if (dialog.startsWith(QLatin1String("sim settings"))) {
        storage::SimRow sim;
        sim.device_id = QStringLiteral("DEMO-0002");
        sim.operator_name = QStringLiteral("Mobilis");
        sim.phone_number = QStringLiteral("0661234567");
        sim.note = QStringLiteral("Puce du comptoir, rechargée chaque lundi.");
        ui::sims::SimSettingsDialog d(sim, w.u.settings, w.window.get());
        if (dialog.endsWith(QLatin1String("refused"))) {
            // Every field wrong: the errors stand above the buttons.
            test::child<QLineEdit>(&d, QStringLiteral("simNumber"))->setText(QStringLiteral("12"));
            test::child<QLineEdit>(&d, QStringLiteral("threshold"))->setText(QStringLiteral("99999999"));
            test::child<QLineEdit>(&d, QStringLiteral("resellerPin"))->setText(QStringLiteral("1"));
            d.check();
        }
        run_and_look([&] { boxes.run_dialog(d); }, look);
    } else if (dialog == QLatin1String("ticket")) {
        const QList<ui::vantro::TicketRow> rows{
            {i18n::tr("rc.l.number"), ui::kit::fmt_number(QStringLiteral("0770123456")),
             QStringLiteral("ticketNumber")},
            {i18n::tr("rc.l.operator"), QStringLiteral("Djezzy"), QString()},
            {i18n::tr("rc.l.type"), i18n::tr("vantro.method.normal"), QString()},
            {i18n::tr("rc.l.modem"), QStringLiteral("Djezzy (démo) \u00b7 0770 12 34 56"), QString()},
            {i18n::tr("rc.l.code"),
             ui::kit::ltr(QStringLiteral("*710*0770123456*500*\u2022\u2022\u2022\u2022#")), QString()},
        };
        ui::vantro::TicketDialog d(
            w.window.get(), rows, i18n::tr("rc.amount", {{QStringLiteral("n"), ui::kit::fmt_da(500, false)}}),
            ui::theme::operator_color(QStringLiteral("Djezzy")));
        run_and_look([&] { boxes.run_dialog(d); }, look);
    } else if (dialog == QLatin1String("question")) {
        run_and_look(
            [&] {
                ui::kit::Question q;
                q.title = i18n::tr("history.clear");
                q.text = i18n::tr("history.clear.confirm");
                boxes.question(w.window.get(), q);
            },
            look);
    } else if (dialog == QLatin1String("about")) {
        // As the window's about box: the version and the data folder's path.
        const QString text = i18n::tr(
            QStringLiteral("about.text"),
            {{QStringLiteral("version"), QString::fromUtf8(app::kVersion)},
             {QStringLiteral("path"), ui::kit::path_island(QDir::toNativeSeparators(app::data_dir()))}});
        run_and_look([&] { boxes.information(w.window.get(), QString::fromUtf8(app::APP_NAME), text); },
                     look);
    } else {
        // The box of a second copy, shown before any window.
        const QString details = i18n::tr(
            QStringLiteral("app.already_open.details"),
            {{QStringLiteral("path"), ui::kit::ltr(QDir::toNativeSeparators(w.u.df.data()))},
             {QStringLiteral("pid"), QStringLiteral("4242")},
             {QStringLiteral("file"),
              ui::kit::ltr(QDir::toNativeSeparators(w.u.df.file(QStringLiteral("history.db.lock"))))}});
        run_and_look(
            [&] {
                boxes.warning(nullptr, QStringLiteral("Tavrik Desktop"), i18n::tr("app.already_open"),
                              details);
            },
            look);
    }
    QVERIFY(seen);
    QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("\n  ") + faults.join(QStringLiteral("\n  "))));
}

void TestFit::form_action_in_view_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("number");
    for (const QString& lang : {QStringLiteral("fr"), QStringLiteral("ar")})
        for (const char* number : {"0770123456", "0661234567", "0551234567"})
            QTest::addRow("%s %s", qPrintable(lang), number) << lang << QString::fromLatin1(number);
}

// On a 1366x768 screen with a Windows title bar and task bar (1366x698 of client), once a number brings the
// type and amount rows, the form's main button is in view without a scroll; the recent list may scroll.
void TestFit::form_action_in_view() {
    QFETCH(QString, lang);
    QFETCH(QString, number);
    const QSize client(1366, 698);
    if (fit_screen().area().width() < client.width() || fit_screen().area().height() < client.height())
        QSKIP("the screen is smaller than the client area of a 1366x768 laptop");
    World& w = world(lang);
    QVERIFY(w.scanned);
    w.window->showNormal();
    w.window->resize(client);
    QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
    w.window->show_page(QStringLiteral("vantro"));
    auto* page = test::only<ui::vantro::VantroPage>(test::page_stack(w.window.get())->currentWidget());
    QVERIFY(page);
    auto* field = test::child<QLineEdit>(page, QStringLiteral("rcNumber"));
    field->setText(number);
    settle(*w.window);
    QPushButton* go = test::child<QPushButton>(page, QStringLiteral("rcNext"));
    QVERIFY(go->isEnabled());
    QVERIFY(go->isVisible());
    // Inside the view of every scroll area around it (the form's column, the window's page).
    QStringList faults;
    for (QWidget* v = go->parentWidget(); v; v = v->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(v->parentWidget());
        if (!area || v != area->viewport())
            continue;
        const QRect at(go->mapTo(v, QPoint(0, 0)), go->size());
        if (!v->rect().contains(at))
            faults << QStringLiteral("\"%1\" at %2..%3 in a view %4 px high")
                          .arg(go->text())
                          .arg(at.top())
                          .arg(at.bottom())
                          .arg(v->height());
    }
    field->clear();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    // The empty form fits: its button is back at the end of its card.
    auto* card = test::only<ui::vantro::VantroForm>(page);
    QTRY_VERIFY(card->isAncestorOf(go));
}

// The screen comes from the platform's configuration, read when the application starts.
int main(int argc, char** argv) {
    const FitScreen screen = fit_screen();
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(config));
    // A scale as Windows gives it: a logical resolution above the base one.
    file.write(QStringLiteral(R"({"screens": [{"name": "fit", "x": 0, "y": 0, "width": %1, "height": %2,
                                   "logicalDpi": %3, "logicalBaseDpi": 96, "dpr": 1}]})")
                   .arg(screen.device_area().width())
                   .arg(screen.device_area().height())
                   .arg(screen.dpi())
                   .toUtf8());
    file.close();
    // Named from its folder: the platform's arguments are split at colons, a drive letter's too.
    if (!QDir::setCurrent(dir.path()))
        qFatal("cannot enter %s", qPrintable(dir.path()));
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=screen.json");
    QApplication app(argc, argv);
    TestFit test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_fit.moc"
