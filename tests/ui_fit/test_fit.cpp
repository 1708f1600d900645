// The real window on the counters' screens: over a seeded history and the demonstration modems, every page
// in French and in Arabic, at the window's first size on a 1366x768 and on a 1920x1080 screen, maximised on
// the large one and at its minimum. Nothing is below its minimum height, no page scrolls sideways, the
// window lies inside the screen, and a USSD menu of four choices shows whole.
//
// One screen per process: PARLUNE_FIT_SCREEN ("1366x768" unless set) is the size of the offscreen screen;
// ctest runs ui_fit (1366x768) and ui_fit_large (1920x1080).
#include "app/config.h"
#include "base/clock.h"
#include "finders.h"
#include "history_seed.h"
#include "i18n/strings.h"
#include "modem/manager.h"
#include "storage/history.h"
#include "storage/sims.h"
#include "ui/session/choice_button.h"
#include "ui/session/session_panel.h"
#include "ui/shell/composition.h"
#include "ui/shell/startup.h"
#include "ui/vantro/vantro_page.h"
#include "ui/window/main_window.h"
#include "ui/window/placement.h"
#include "ui_fixture.h"
#include "window_parts.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace parlune;
using parlune::ui::window::MainWindow;

namespace {

QSize screen_size() {
    const QByteArray given = qgetenv("PARLUNE_FIT_SCREEN");
    const QList<QByteArray> wh = (given.isEmpty() ? QByteArray("1366x768") : given).split('x');
    return {wh.value(0).toInt(), wh.value(1).toInt()};
}

// How the window stands in a row: as start-up places it, maximised, or at its minimum size.
enum class Stand { Start, Maximised, Minimum };

struct Size {
    QString name;
    Stand stand;
};

// The window's sizes worth a look on this screen.
QList<Size> sizes_on(QSize screen) {
    const QString full = QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height());
    if (screen.height() < 880 + 40)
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

// What does not fit in a window as it stands, one line per fault.
QStringList fit_faults(const QWidget& win) {
    QStringList out;
    const QRect available = win.screen()->availableGeometry();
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
        if (bar->orientation() == Qt::Horizontal && bar->isVisibleTo(&win))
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

}  // namespace

class TestFit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void page_fits_data();
    void page_fits();
    void menu_in_full_view_data();
    void menu_in_full_view();
    void settings_dialog_fits_data();
    void settings_dialog_fits();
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
    QCOMPARE(QGuiApplication::primaryScreen()->size(), screen_size());
    ui::shell::style_application(*qApp);
}

void TestFit::page_fits_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<int>("stand");
    QTest::addColumn<QString>("page");
    for (const QString& lang : {QStringLiteral("fr"), QStringLiteral("ar")})
        for (const Size& size : sizes_on(screen_size()))
            for (const QString& page : ui::window::page_keys())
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
    const QStringList faults = fit_faults(*w.window);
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
    World& w = world(lang);
    QVERIFY(w.scanned);
    w.stand(Stand::Start);
    w.window->show_page(where);
    auto* stack = test::page_stack(w.window.get());
    ui::session::SessionPanel* panel = test::only<ui::session::SessionPanel>(stack->currentWidget());
    if (where == QLatin1String("session")) {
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
        QVERIFY(QTest::qWaitFor([panel] { return awaiting(panel); }, 10000));
    }
    settle(*w.window);
    const QStringList faults = menu_faults(panel) + fit_faults(*w.window);
    panel->shutdown();
    QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("\n  ") + faults.join(QStringLiteral("\n  "))));
}

void TestFit::settings_dialog_fits_data() {
    QTest::addColumn<QString>("lang");
    QTest::newRow("fr") << "fr";
    QTest::newRow("ar") << "ar";
}

void TestFit::settings_dialog_fits() {
    QFETCH(QString, lang);
    World& w = world(lang);
    w.stand(Stand::Start);
    QStringList faults;
    bool shown = false;
    w.u.prompts.default_dialog = [&](QDialog& d) {
        d.show();
        shown = QTest::qWaitForWindowExposed(&d);
        settle(d);
        faults = fit_faults(d);
        // Clear of the screen's edges, not pressed against them.
        const QRect room = d.screen()->availableGeometry().marginsRemoved(QMargins(8, 8, 8, 8));
        if (!room.contains(d.frameGeometry()))
            faults << QStringLiteral("dialog %1,%2 %3x%4 against the screen's edge")
                          .arg(d.frameGeometry().x())
                          .arg(d.frameGeometry().y())
                          .arg(d.frameGeometry().width())
                          .arg(d.frameGeometry().height());
        d.hide();
        return int(QDialog::Rejected);
    };
    w.window->open_settings();
    w.u.prompts.default_dialog = nullptr;
    QVERIFY(shown);
    QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("\n  ") + faults.join(QStringLiteral("\n  "))));
}

// The screen comes from the platform's configuration, read when the application starts.
int main(int argc, char** argv) {
    const QSize screen = screen_size();
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(config));
    file.write(QStringLiteral(R"({"screens": [{"name": "fit", "x": 0, "y": 0, "width": %1, "height": %2,
                                   "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                   .arg(screen.width())
                   .arg(screen.height())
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
