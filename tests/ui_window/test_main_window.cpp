// The window's frame and its refresh policy, with recording pages over a real history file.
#include "app/config.h"
#include "base/log.h"
#include "choice_buttons.h"
#include "i18n/strings.h"
#include "modem/manager.h"
#include "modem/simulator.h"
#include "recording_page.h"
#include "scripted_prompts.h"
#include "storage/history.h"
#include "storage/sims.h"
#include "ui/kit/islands.h"
#include "ui/session/modem_panel.h"
#include "ui/session/session_page.h"
#include "ui/session/session_panel.h"
#include "ui/shell/composition.h"
#include "ui/sims/sims_page.h"
#include "ui/vantro/vantro_page.h"
#include "ui/window/main_window.h"
#include "ui/workers/monitor_thread.h"
#include "ui/workers/pool.h"
#include "ui/workers/scanner_thread.h"
#include "ui_fixture.h"
#include "ui_text.h"
#include "window_parts.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QtTest>
#include <future>
#include <memory>

using namespace parlune;
using namespace parlune::ui::page_api;
using namespace parlune::ui::window;

namespace {

using Calls = QStringList;
using Made = QMap<PageKey, test::RecordingPage*>;

// The close: the loops asked to stop, each page in side-bar order shut down, the loops waited for.
QStringList program_close_steps() {
    QStringList steps{"timer", "scanner.stop", "monitor.stop"};
    for (const QString& page : page_names(ui::shell::program_pages()))
        steps << page + ".shutdown";
    return steps + QStringList{"scanner.wait", "monitor.wait"};
}

// The program's row of `key`.
qsizetype row_of(PageKey key) {
    const PageRows rows = ui::shell::program_pages();
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (rows[i].key == key)
            return i;
    return -1;
}

modem::ModemInfo modem_in(const QString& id, const QString& state) {
    modem::ModemInfo m;
    m.device_id = id;
    m.state = state;
    return m;
}

// Records the window's first paint into the pages' list of calls.
class PaintSpy : public QObject {
public:
    PaintSpy(QWidget* window, test::PageCalls& r) : QObject(window), r_(r) {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            r_.add(QStringLiteral("paint"));
        }
        return false;
    }
    test::PageCalls& r_;
    bool seen_ = false;
};

struct Setup {
    bool demo = false;
    QString lang = QStringLiteral("fr");
    bool session_page = false;  // the program's own session page, over `simulated` modems S-1, S-2...
    int simulated = 0;
    bool show = true;   // shown, so that the loops start, and the first scan awaited
    bool idle = false;  // the pages not built yet are built in idle time after the first paint
    // Made after a page's maker, in the maker's place (the row's page in hand).
    std::function<void(PageKey)> after_make = {};
};

// A window over the shared world; the pages record into `rec`.
struct Fixture : test::UiFixture {
    explicit Fixture(const Setup& setup = {}) : UiFixture(Options().in(setup.lang)) {
        settings.set(&app::SettingsData::scan_interval, 3600.0);
        for (int i = 1; i <= setup.simulated; ++i)
            add_modem(QStringLiteral("S-%1").arg(i), QStringLiteral("Mobilis"));
        WindowHooks hooks;
        hooks.build_in_idle = setup.idle;
        hooks.on_close_step = [this](const QString& step) {
            closing << step;
            if (step == fail_step)
                throw std::runtime_error("step failed");
        };
        PageRows rows = test::recording_pages(&rec, &pages);
        if (setup.session_page)
            for (PageRow& row : rows)
                if (row.key == PageKey::Session)
                    row.make = ui::shell::program_pages()[int(row_of(PageKey::Session))].make;
        if (setup.after_make)
            for (PageRow& row : rows)
                row.make = [make = row.make, key = row.key, after = setup.after_make](const PageDeps& d,
                                                                                      QWidget* parent) {
                    Page* page = make(d, parent);
                    after(key);
                    return page;
                };
        window = std::make_unique<MainWindow>(settings, manager, *history, setup.demo, std::move(rows),
                                              prompts, std::move(hooks));
        start_calls = rec.calls;
        paint = new PaintSpy(window.get(), rec);
        if (setup.show) {
            // The loops start once the window has painted; the first scan (no modem here) then arrives
            // and all is quiet.
            window->show();
            scanned =
                QTest::qWaitFor([this] { return !test::modem_count(window.get())->text().isEmpty(); }, 10000);
        }
        first_scan_calls = rec.calls;
        rec.calls.clear();
    }
    ~Fixture() override { window.reset(); }

    // Shows every page once, so that each is built, then the top-up page again; forgets the calls.
    void build_every_page() {
        for (const QString& key : names)
            window->show_page(key);
        window->show_page(QStringLiteral("vantro"));
        rec.calls.clear();
    }

    const QStringList names = page_names(ui::shell::program_pages());  // in side-bar order
    QStringList closing;
    QString fail_step;
    Calls start_calls;       // what construction called
    Calls first_scan_calls;  // what construction, the first paint and the first scan called
    bool scanned = false;
    test::PageCalls rec;
    Made pages;  // what the window made so far
    PaintSpy* paint = nullptr;
    std::unique_ptr<MainWindow> window;
};

QStringList texts(const QList<QLabel*>& labels) {
    QStringList out;
    for (const QLabel* l : labels)
        out << l->text();
    return out;
}

}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pages_and_start();
    void page_built_on_first_showing_data();
    void page_built_on_first_showing();
    void refresh_policy_before_every_page_is_built();
    void loops_start_after_the_first_paint();
    void pages_built_in_idle_time();
    void loops_start_without_a_paint();
    void side_bar_data();
    void side_bar();
    void demo_flag();
    void crumb_data();
    void crumb();
    void unknown_key_changes_nothing_data();
    void unknown_key_changes_nothing();
    void each_button_its_own_key();
    void refresh_policy_data();
    void refresh_policy();
    void scan_result_data();
    void scan_result();
    void badges();
    void about_box();
    void refresh_button_scans_now();
    void program_pages_have_the_modem_list();
    void program_pages_made_late_show_the_latest();
    void modem_list_beside_session();
    void close_sequence_data();
    void close_sequence();
    void closing_with_pages_never_built();
    void closing_before_the_loops_started();
    void card_type_data();
    void card_type();
    void card_type_during_history_writes();
    void top_up_refreshes_the_window();
    void closing_during_check_all_data();
    void closing_during_check_all();
    void results_after_the_close_open_no_box_data();
    void results_after_the_close_open_no_box();
    void focus_stays_on_the_page_data();
    void focus_stays_on_the_page();
};

void TestMainWindow::pages_and_start() {
    Fixture f;
    MainWindow& w = *f.window;
    // The stack in side-bar order.
    const QStringList keys{"vantro", "dashboard", "session", "history", "sims"};
    QCOMPARE(f.names, keys);
    for (int i = 0; i < keys.size(); ++i)
        QCOMPARE(w.page_index(keys[i]), i);
    QCOMPARE(test::page_stack(&w)->count(), 5);
    // Start-up makes the top-up page alone and shows it; the others wait for their first showing.
    QCOMPARE(f.start_calls, Calls{"made.vantro"});  // it read its recent top-ups itself
    // Each page in its scroll area, named by its key.
    const auto page_in = [&w](int i) {
        auto* scroll = qobject_cast<QScrollArea*>(test::page_stack(&w)->widget(i));
        return scroll ? scroll->widget() : nullptr;
    };
    QCOMPARE(page_in(0), f.pages.value(PageKey::Vantro));
    QCOMPARE(w.page(PageKey::Vantro), f.pages.value(PageKey::Vantro));
    QCOMPARE(test::page_stack(&w)->widget(0)->property("page").toString(), QStringLiteral("vantro"));
    QCOMPARE(f.pages.keys(), QList<PageKey>{PageKey::Vantro});
    QCOMPARE(w.page(PageKey::Sims), nullptr);
    QCOMPARE(test::page_stack(&w)->currentIndex(), 0);
    QVERIFY(test::nav_button(&w, QStringLiteral("vantro"))->isChecked());
    QVERIFY(f.scanned);  // the scanner runs and its result reaches the window
    QCOMPARE(test::modem_count(&w)->text(), QStringLiteral("0/0 modem(s) en ligne"));
    for (const QString& k : keys)
        QVERIFY(test::nav_badge(&w, k)->isHidden());
    QCOMPARE(w.minimumSize(), QSize(1040, 680));
    QCOMPARE(w.windowTitle(), QStringLiteral("Tavrik Desktop"));

    // Each page, once shown, in its place of the stack.
    f.build_every_page();
    QCOMPARE(test::page_stack(&w)->count(), 5);
    for (int i = 0; i < keys.size(); ++i) {
        QCOMPARE(test::page_stack(&w)->widget(i)->property("page").toString(), keys[i]);
        QCOMPARE(w.page(*page_key(keys[i])), f.pages.value(*page_key(keys[i])));
    }
    QCOMPARE(page_in(1), f.pages.value(PageKey::Dashboard));
    QCOMPARE(page_in(4), f.pages.value(PageKey::Sims));
    // The session and history pages sit in wrappers that give them a header.
    for (const int i : {2, 3}) {
        QCOMPARE(page_in(i)->objectName(), QStringLiteral("page"));
        QVERIFY(page_in(i)->isAncestorOf(f.pages.value(*page_key(keys[i]))));
    }
    QCOMPARE(test::page_stack(&w)->currentIndex(), 0);
}
void TestMainWindow::page_built_on_first_showing_data() {
    QTest::addColumn<QString>("key");
    // Made, then handed the latest list and the scan under way, as a scan would.
    for (const char* key : {"dashboard", "session", "history", "sims"})
        QTest::newRow(key) << QString::fromLatin1(key);
}
// A page made on its first showing starts from the latest scan; it has read the stores itself, so that
// showing does not refresh it again, the next ones do.
void TestMainWindow::page_built_on_first_showing() {
    QFETCH(QString, key);
    Fixture f;
    MainWindow& w = *f.window;
    const ModemInfos latest{modem_in(QStringLiteral("M0"), QStringLiteral("ready")),
                            modem_in(QStringLiteral("M1"), QStringLiteral("busy"))};
    w.on_modems({modem_in(QStringLiteral("OLD"), QStringLiteral("ready"))});
    w.on_modems(latest);
    Q_EMIT w.scanner()->scanning(true);  // the next scan is under way
    QCOMPARE(f.rec.calls, (Calls{"vantro.set_modems", "vantro.set_modems", "vantro.set_scanning(true)"}));
    f.rec.calls.clear();
    f.rec.lists.clear();

    w.show_page(key);
    QCOMPARE(f.rec.calls, (Calls{"made." + key, key + ".set_modems", key + ".set_scanning(true)"}));
    QCOMPARE(test::page_stack(&w)->currentIndex(), w.page_index(key));
    QCOMPARE(f.rec.lists.keys(), QStringList{key});
    QCOMPARE(f.rec.lists.value(key), latest);
    f.rec.calls.clear();
    w.show_page(QStringLiteral("vantro"));
    f.rec.calls.clear();
    w.show_page(key);
    QCOMPARE(f.rec.calls, Calls{key + ".refresh(shown, visible)"});  // made once
    Q_EMIT w.scanner()->scanning(false);
}
// Scans and refresh passes reach the pages made so far; the others hear nothing.
void TestMainWindow::refresh_policy_before_every_page_is_built() {
    Fixture f;
    MainWindow& w = *f.window;
    w.data_changed();
    QCOMPARE(f.rec.calls, Calls{"vantro.refresh(data, visible)"});
    f.rec.calls.clear();
    w.on_modems({modem_in(QStringLiteral("M0"), QStringLiteral("ready"))});
    QCOMPARE(f.rec.calls, Calls{"vantro.set_modems"});

    // The dashboard made, then hidden: it hears of scans and passes, as a page not shown.
    w.show_page(QStringLiteral("dashboard"));
    w.show_page(QStringLiteral("vantro"));
    f.rec.calls.clear();
    w.on_modems({});
    QCOMPARE(f.rec.calls, (Calls{"vantro.set_modems", "dashboard.set_modems"}));
    f.rec.calls.clear();
    w.data_changed();
    QCOMPARE(f.rec.calls, (Calls{"vantro.refresh(data, visible)", "dashboard.refresh(data)"}));
}
void TestMainWindow::side_bar_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QStringList>("groups");
    QTest::addColumn<QStringList>("buttons");
    QTest::newRow("fr") << "fr" << QStringList{"PILOTAGE", "OPÉRATIONS", "RÉSEAU"}
                        << QStringList{"  Recharge Vantro", "  Vue d’ensemble", "  Session USSD",
                                       "  Historique", "  SIM"};
    QStringList ar_groups, ar_buttons;
    i18n::set_language(QStringLiteral("ar"));
    for (const char* group : {"nav.group.pilot", "nav.group.ops", "nav.group.network"})
        ar_groups << i18n::tr(group);  // no case in Arabic
    for (const QString& k : page_names(ui::shell::program_pages()))
        ar_buttons << QStringLiteral("  ") + i18n::tr(QStringLiteral("nav.") + k);
    i18n::set_language(QStringLiteral("fr"));
    QTest::newRow("ar") << "ar" << ar_groups << ar_buttons;
}

void TestMainWindow::side_bar() {
    QFETCH(QString, lang);
    QFETCH(QStringList, groups);
    QFETCH(QStringList, buttons);
    Fixture f({.lang = lang});
    QCOMPARE(texts(f.window->findChildren<QLabel*>(QStringLiteral("navGroup"))), groups);
    QStringList seen;
    for (const QPushButton* b : f.window->findChildren<QPushButton*>(QStringLiteral("nav")))
        seen << b->text();
    QCOMPARE(seen, buttons);
    VERIFY_NO_RAW_KEY(test::screen_texts(f.window.get()));
}

void TestMainWindow::demo_flag() {
    for (const bool demo : {false, true}) {
        Fixture f({.demo = demo});
        const QLabel* flag = f.window->findChild<QLabel*>(QStringLiteral("flag"));
        QCOMPARE(flag != nullptr, demo);
        if (flag)
            QCOMPARE(flag->text(), QStringLiteral("DÉMO — modems simulés"));
    }
}

void TestMainWindow::crumb_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::newRow("fr history") << "fr"
                                << "history"
                                << "/ Console / <b style='color:#000000'>Historique</b>";
    QTest::newRow("fr dashboard") << "fr"
                                  << "dashboard"
                                  << "/ Console / <b style='color:#000000'>Vue d’ensemble</b>";
    QTest::newRow("ar sims") << "ar"
                             << "sims"
                             << "/ لوحة التحكم / <b style='color:#000000'>الشرائح</b>";
    QTest::newRow("ar history") << "ar"
                                << "history"
                                << "/ لوحة التحكم / <b style='color:#000000'>السجل</b>";
}

void TestMainWindow::crumb() {
    QFETCH(QString, lang);
    QFETCH(QString, key);
    QFETCH(QString, text);
    Fixture f({.lang = lang});
    f.window->show_page(key);
    QCOMPARE(test::crumb(f.window.get())->text(), text);
}

void TestMainWindow::unknown_key_changes_nothing_data() {
    QTest::addColumn<QString>("key");
    QTest::newRow("empty") << "";
    QTest::newRow("unknown") << "settings";
    QTest::newRow("case") << "History";
}

void TestMainWindow::unknown_key_changes_nothing() {
    QFETCH(QString, key);
    Fixture f;
    f.window->show_page(QStringLiteral("sims"));
    const QString crumb = test::crumb(f.window.get())->text();
    f.rec.calls.clear();
    f.window->show_page(key);
    QCOMPARE(test::page_stack(f.window.get())->currentIndex(), 4);
    QVERIFY(test::nav_button(f.window.get(), QStringLiteral("sims"))->isChecked());
    QCOMPARE(test::crumb(f.window.get())->text(), crumb);
    QVERIFY(f.rec.calls.isEmpty());
}

void TestMainWindow::each_button_its_own_key() {
    Fixture f;
    f.build_every_page();  // a first showing also makes the page (page_built_on_first_showing)
    for (const char* key : {"history", "dashboard", "sims", "vantro", "history", "session", "session"}) {
        const QString k = QString::fromLatin1(key);
        f.rec.calls.clear();
        QTest::mouseClick(test::nav_button(f.window.get(), k), Qt::LeftButton);
        QCOMPARE(test::page_stack(f.window.get())->currentIndex(), f.window->page_index(k));
        QVERIFY(test::nav_button(f.window.get(), k)->isChecked());
        QCOMPARE(f.rec.calls, Calls{k + ".refresh(shown, visible)"});
    }
    // A page's navigation requests go the same way.
    f.rec.calls.clear();
    Q_EMIT f.pages.value(PageKey::Dashboard)->navigate(PageKey::Sims);
    QCOMPARE(test::page_stack(f.window.get())->currentIndex(), 4);
    QCOMPARE(f.rec.calls, Calls{"sims.refresh(shown, visible)"});
}
// Pages x events: every built page hears of each pass, with why and whether it is the page shown.
void TestMainWindow::refresh_policy_data() {
    QTest::addColumn<QString>("visible");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("why");
    const QStringList events{"vantro changed",
                             "dashboard changed",
                             "session changed",
                             "history changed",
                             "sims changed",
                             "monitor",
                             "clock"};
    for (const QString& page : page_names(ui::shell::program_pages()))
        for (const QString& event : events)
            QTest::addRow("%s on %s", qPrintable(event), qPrintable(page))
                << page << event << (event == QLatin1String("clock") ? "clock" : "data");
}
void TestMainWindow::refresh_policy() {
    QFETCH(QString, visible);
    QFETCH(QString, event);
    QFETCH(QString, why);
    Fixture f;
    f.build_every_page();  // the page that announces the change exists
    f.window->show_page(visible);
    f.rec.calls.clear();
    if (event == QLatin1String("monitor"))
        Q_EMIT f.window->monitor_thread()->changed();
    else if (event == QLatin1String("clock"))
        QMetaObject::invokeMethod(test::child<QTimer>(f.window.get(), QStringLiteral("refreshTimer")),
                                  "timeout");
    else
        Q_EMIT f.pages.value(*page_key(event.section(u' ', 0, 0)))->changed();
    Calls expected;
    for (const QString& page : f.names)
        expected << page + ".refresh(" + why + (page == visible ? ", visible)" : ")");
    QCOMPARE(f.rec.calls, expected);
}
void TestMainWindow::scan_result_data() {
    QTest::addColumn<QStringList>("states");
    QTest::addColumn<QString>("count");
    QTest::newRow("none") << QStringList{} << "0/0 modem(s) en ligne";
    QTest::newRow("ready busy error") << QStringList{"ready", "busy", "error"} << "2/3 modem(s) en ligne";
    QTest::newRow("blocked counts in total") << QStringList{"blocked", "ready"} << "1/2 modem(s) en ligne";
}

void TestMainWindow::scan_result() {
    QFETCH(QStringList, states);
    QFETCH(QString, count);
    Fixture f;
    ModemInfos infos;
    for (int i = 0; i < states.size(); ++i)
        infos << modem_in(QStringLiteral("M%1").arg(i), states[i]);
    f.build_every_page();  // every page made: each hears of the scan
    f.window->show_page(QStringLiteral("dashboard"));
    f.rec.calls.clear();
    f.window->on_modems(infos);
    Calls expected;
    for (const QString& page : f.names)
        expected << page + ".set_modems";
    QCOMPARE(f.rec.calls, expected);  // no page refresh
    for (const QString& page : f.names)
        QCOMPARE(f.rec.lists.value(page), infos);
    QCOMPARE(test::modem_count(f.window.get())->text(), count);
}

void TestMainWindow::badges() {
    Fixture f;
    MainWindow& w = *f.window;
    QLabel* hist = test::nav_badge(&w, QStringLiteral("history"));
    QLabel* sims = test::nav_badge(&w, QStringLiteral("sims"));
    w.data_changed();
    QVERIFY(hist->isHidden());
    QVERIFY(sims->isHidden());

    storage::HistoryStore& h = *f.history;
    const qint64 a = h.start_session(QStringLiteral("M1"), QStringLiteral("Djezzy"), QStringLiteral("*1#"),
                                     {.kind = QStringLiteral("transfer")});
    h.set_outcome(a, {parlune::vantro::Status::Review, QString()});
    const qint64 b = h.start_session(QStringLiteral("M1"), QStringLiteral("Djezzy"), QStringLiteral("*2#"),
                                     {.kind = QStringLiteral("transfer")});
    h.set_outcome(b, {parlune::vantro::Status::PendingSms, QString()});  // not counted
    storage::SimStore store(h);
    store.raise_alert(QStringLiteral("NOT-PLUGGED"), QStringLiteral("low_balance"));
    w.on_modems({});
    QCOMPARE(hist->text(), QStringLiteral("1"));
    QVERIFY(!hist->isHidden());
    QCOMPARE(hist->property("danger").toBool(), false);
    QCOMPARE(sims->text(), QStringLiteral("1"));
    QVERIFY(!sims->isHidden());
    QCOMPARE(sims->property("danger").toBool(), false);  // a warning is amber

    store.raise_alert(QStringLiteral("M1"), QStringLiteral("pin_problem"));
    store.raise_alert(QStringLiteral("M2"), QStringLiteral("balance_surplus"));
    w.data_changed();
    QCOMPARE(sims->text(), QStringLiteral("3"));
    QCOMPARE(sims->property("danger").toBool(), true);

    for (const auto& alert : store.open_alerts())
        store.acknowledge(alert.id);
    h.set_outcome(a, {parlune::vantro::Status::Success, QString()});
    w.data_changed();
    QVERIFY(hist->isHidden());
    QVERIFY(sims->isHidden());
    for (const char* k : {"vantro", "dashboard", "session"})
        QVERIFY(test::nav_badge(&w, QString::fromLatin1(k))->isHidden());
}

void TestMainWindow::about_box() {
    Fixture f;
    QPushButton* about = nullptr;
    for (QPushButton* b : f.window->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("À propos"))
            about = b;
    QVERIFY(about);
    QTest::mouseClick(about, Qt::LeftButton);
    const QList<test::ScriptedPrompts::Box> boxes = f.prompts.boxes();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].kind, QStringLiteral("information"));
    QCOMPARE(boxes[0].title, QStringLiteral("Tavrik Desktop"));
    QVERIFY2(boxes[0].text.startsWith(QStringLiteral("Version 1.2.2\n\n")), qPrintable(boxes[0].text));
    // The path reads left to right in an Arabic line too, and a wrapped line never breaks it.
    QVERIFY(boxes[0].text.endsWith(ui::kit::path_island(QDir::toNativeSeparators(app::data_dir()))));
}

void TestMainWindow::refresh_button_scans_now() {
    Fixture f;  // scan interval of an hour: only the request can bring a second scan
    QVERIFY(f.scanned);
    f.window->show_page(QStringLiteral("session"));
    f.rec.calls.clear();
    f.pages.value(PageKey::Session)->rescan();
    QTRY_COMPARE_WITH_TIMEOUT(f.rec.calls.count(QStringLiteral("session.set_modems")), 1, 10000);
}
void TestMainWindow::program_pages_have_the_modem_list() {
    test::UiFixture u;
    u.settings.set(&app::SettingsData::scan_interval, 3600.0);
    MainWindow window(u.settings, u.manager, *u.history, false, ui::shell::program_pages(), u.prompts);
    QVERIFY(window.findChildren<ui::session::ModemPanel*>().isEmpty());  // made with its page
    window.show_page(QStringLiteral("session"));
    QVERIFY(test::only<ui::session::ModemPanel>(&window));
}

// The program's own pages, made well after the first scan, show the modem it found and what is stored.
void TestMainWindow::program_pages_made_late_show_the_latest() {
    test::UiFixture u(test::UiFixture::Options().with_pool());
    u.settings.set(&app::SettingsData::scan_interval, 3600.0);
    u.add_modem(QStringLiteral("SIM-LATE-1"), QStringLiteral("Mobilis"));
    const qint64 id = u.history->start_session(QStringLiteral("SIM-LATE-1"), QStringLiteral("Mobilis"),
                                               QStringLiteral("*1#"), {.kind = QStringLiteral("transfer")});
    u.history->set_outcome(id, {parlune::vantro::Status::Review, QString()});
    MainWindow w(u.settings, u.manager, *u.history, false, ui::shell::program_pages(), u.prompts);
    w.show();
    QTRY_COMPARE_WITH_TIMEOUT(test::modem_count(&w)->text(), QStringLiteral("1/1 modem(s) en ligne"), 10000);
    const auto page_shows_the_modem = [&w](const QString& key) {
        QWidget* page = test::page_stack(&w)->widget(w.page_index(key));
        return test::screen_texts(page).join(u'|').contains(QStringLiteral("SIM-LATE-1"));
    };
    for (const char* key : {"sims", "dashboard", "session"}) {
        w.show_page(QString::fromLatin1(key));
        QTRY_VERIFY2_WITH_TIMEOUT(page_shows_the_modem(QString::fromLatin1(key)), key, 10000);
    }
    w.show_page(QStringLiteral("history"));
    QWidget* history = test::page_stack(&w)->widget(w.page_index(QStringLiteral("history")));
    const auto rows = [history] {
        int most = 0;
        for (const QAbstractItemView* view : history->findChildren<QAbstractItemView*>())
            if (view->model())
                most = std::max(most, view->model()->rowCount());
        return most;
    };
    QTRY_COMPARE_WITH_TIMEOUT(rows(), 1, 10000);
}

void TestMainWindow::modem_list_beside_session() {
    Fixture f({.session_page = true, .simulated = 3});
    MainWindow& w = *f.window;
    // The session page, made on its first showing after the first scan.
    QVERIFY(f.scanned);
    w.show_page(QStringLiteral("session"));
    auto* page = qobject_cast<ui::session::SessionPage*>(w.page(PageKey::Session));
    QVERIFY(page);
    ui::session::ModemPanel* panel = page->modems();
    // The list first in a splitter, the session screen second and stretching.
    auto* split = qobject_cast<QSplitter*>(panel->parentWidget());
    QVERIFY(split);
    QCOMPARE(split->widget(0), panel);
    QCOMPARE(split->widget(1), page->screen());
    QCOMPARE(panel->minimumWidth(), 290);
    QVERIFY(test::page_stack(&w)->widget(w.page_index(QStringLiteral("session")))->isAncestorOf(split));
    const auto shown = [page] {
        return page->screen()->current() ? page->screen()->current()->device_id : QString();
    };

    // The first scan fills the list, and its first modem becomes the session screen's.
    auto* list = panel->findChild<QListWidget*>(QStringLiteral("modemList"));
    QVERIFY(list);
    QCOMPARE(list->count(), 3);
    QCOMPARE(panel->selected(), QStringLiteral("S-1"));
    QCOMPARE(shown(), QStringLiteral("S-1"));

    // Choosing a card chooses the modem of the session screen.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
    QCOMPARE(shown(), QStringLiteral("S-3"));

    // Its refresh button asks for a scan now; the chosen modem stays chosen.
    QPushButton* refresh = nullptr;
    for (QPushButton* b : panel->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Actualiser"))
            refresh = b;
    QVERIFY(refresh);
    f.rec.calls.clear();
    QTest::mouseClick(refresh, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(f.rec.calls.count(QStringLiteral("vantro.set_modems")), 1, 10000);
    QCOMPARE(panel->selected(), QStringLiteral("S-3"));
    QCOMPARE(shown(), QStringLiteral("S-3"));
    QTRY_VERIFY(refresh->isEnabled());
}
void TestMainWindow::close_sequence_data() {
    QTest::addColumn<QString>("fail_step");
    QTest::newRow("none fails") << "";
    for (const QString& step : program_close_steps())
        QTest::newRow(qPrintable(step + QStringLiteral(" fails"))) << step;
}
void TestMainWindow::close_sequence() {
    QFETCH(QString, fail_step);
    Fixture f;
    f.build_every_page();  // both session screens exist
    f.fail_step = fail_step;
    QCOMPARE(f.window->close_steps(), program_close_steps());
    base::LogCapture capture;
    QVERIFY(f.window->close());
    QCOMPARE(f.closing, program_close_steps());  // every step ran, in order
    // Each page was shut down unless that very step failed before it ran.
    for (const QString& page : f.names) {
        const QString step = page + ".shutdown";
        QCOMPARE(f.rec.calls.contains(step), fail_step != step);
    }
    QCOMPARE(test::child<QTimer>(f.window.get(), QStringLiteral("refreshTimer"))->isActive(),
             fail_step == QLatin1String("timer"));
    // Both loops have ended when the close returns, unless the failing step is that loop's own wait.
    QCOMPARE(f.window->scanner()->isFinished() || fail_step == QLatin1String("scanner.wait"), true);
    QCOMPARE(f.window->monitor_thread()->isFinished() || fail_step == QLatin1String("monitor.wait"), true);
    QCOMPARE(capture.contains(QStringLiteral("Fermeture: ") + fail_step), !fail_step.isEmpty());
}
void TestMainWindow::closing_with_pages_never_built() {
    Fixture f;
    base::LogCapture capture;
    QVERIFY(f.window->close());
    QCOMPARE(f.closing, program_close_steps());
    QCOMPARE(f.rec.calls, Calls{"vantro.shutdown"});
    QVERIFY(f.window->scanner()->isFinished());
    QVERIFY(f.window->monitor_thread()->isFinished());
    QVERIFY2(!capture.contains(QStringLiteral("Fermeture")), "no step failed");
}

// Closed before its first paint: the loops never start, even when their time comes.
void TestMainWindow::closing_before_the_loops_started() {
    Fixture f({.show = false});
    f.window->setUpdatesEnabled(false);  // shown but never painted, as a window shown minimised
    f.window->show();
    QVERIFY(f.window->close());
    QCOMPARE(f.closing, program_close_steps());
    QTest::qWait(2600);
    QVERIFY(!f.window->scanner()->isRunning() && !f.window->scanner()->isFinished());
    QVERIFY(!f.window->monitor_thread()->isRunning() && !f.window->monitor_thread()->isFinished());
    QVERIFY(test::modem_count(f.window.get())->text().isEmpty());
}

// The first scan's result must not come before the window has painted: the loops start after it.
void TestMainWindow::loops_start_after_the_first_paint() {
    Fixture f({.show = false});
    MainWindow& w = *f.window;
    QTest::qWait(200);
    QVERIFY(!w.scanner()->isRunning());
    QVERIFY(!w.monitor_thread()->isRunning());
    QVERIFY(!test::child<QTimer>(&w, QStringLiteral("refreshTimer"))->isActive());
    QVERIFY(f.rec.calls.isEmpty());

    w.show();
    QTRY_VERIFY_WITH_TIMEOUT(!test::modem_count(&w)->text().isEmpty(), 10000);
    QVERIFY(w.scanner()->isRunning());
    QVERIFY(w.monitor_thread()->isRunning());
    QVERIFY(test::child<QTimer>(&w, QStringLiteral("refreshTimer"))->isActive());
    QCOMPARE(f.rec.calls.value(0), QStringLiteral("paint"));
    QVERIFY(f.rec.calls.contains(QStringLiteral("vantro.set_modems")));
}

// After the first paint the other pages are built one at a time, hidden, in side-bar order; a click that
// comes meanwhile is served before the next one, and a page built so is only refreshed when shown.
void TestMainWindow::pages_built_in_idle_time() {
    MainWindow* window = nullptr;
    Setup setup{.show = false, .idle = true};
    setup.after_make = [&window](PageKey key) {
        // The clerk clicks the SIM button while the dashboard is being built.
        if (key == PageKey::Dashboard)
            QMetaObject::invokeMethod(test::nav_button(window, QStringLiteral("sims")), "click",
                                      Qt::QueuedConnection);
    };
    Fixture f(setup);
    window = f.window.get();
    QTest::qWait(100);
    QCOMPARE(f.pages.keys(), QList<PageKey>{PageKey::Vantro});  // nothing before the first paint
    f.window->show();
    QTRY_COMPARE_WITH_TIMEOUT(f.pages.size(), 5, 10000);
    QCOMPARE(f.rec.calls.filter(QStringLiteral("made.")),
             (Calls{"made.dashboard", "made.sims", "made.session", "made.history"}));
    QCOMPARE(test::page_stack(window)->currentIndex(), window->page_index(QStringLiteral("sims")));
    for (const PageKey key : {PageKey::Vantro, PageKey::Dashboard, PageKey::Session, PageKey::History})
        QVERIFY(!f.pages.value(key)->isVisible());
    f.rec.calls.clear();
    window->show_page(QStringLiteral("history"));
    QCOMPARE(f.rec.calls, Calls{"history.refresh(shown, visible)"});
    QVERIFY(f.pages.value(PageKey::History)->isVisible());
}

// A window shown but not painted (minimised) still scans, a moment later.
void TestMainWindow::loops_start_without_a_paint() {
    Fixture f({.show = false});
    MainWindow& w = *f.window;
    w.setUpdatesEnabled(false);
    w.show();
    QTest::qWait(500);
    QVERIFY(!w.scanner()->isRunning());
    // The loops start 2 s after the show at the latest; the first scan may take long on a loaded machine.
    QTRY_VERIFY_WITH_TIMEOUT(!test::modem_count(&w)->text().isEmpty(), 30000);
    QVERIFY(!f.rec.calls.contains(QStringLiteral("paint")));
}

void TestMainWindow::card_type_data() {
    QTest::addColumn<QString>("stored");    // "-": no SIM record
    QTest::addColumn<QString>("expected");  // "-": none
    QTest::newRow("no record") << "-"
                               << "-";
    QTest::newRow("empty card type") << ""
                                     << "-";
    QTest::newRow("sama") << "sama"
                          << "sama";
    QTest::newRow("arseli") << "arseli"
                            << "arseli";
}

void TestMainWindow::card_type() {
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    Fixture f;
    storage::SimStore store(*f.history);
    if (stored != QLatin1String("-")) {
        store.ensure(QStringLiteral("M1"), QStringLiteral("Mobilis"));
        store.update(QStringLiteral("M1"), {{QStringLiteral("card_type"), stored}});
    }
    const std::optional<QString> got = f.window->card_type(QStringLiteral("M1"));
    QCOMPARE(got.value_or(QStringLiteral("-")), expected);
}

void TestMainWindow::card_type_during_history_writes() {
    // Scans (the look-up reads the SIM table under the store's lock) while another thread writes the
    // history in transactions: neither waits for the other for ever.
    test::UiFixture u;
    storage::HistoryStore& history = *u.history;
    modem::ModemManager& manager = u.manager;
    u.settings.set(&app::SettingsData::scan_interval, 0.5);
    for (const char* serial : {"S-1", "S-2", "S-3"})
        u.add_modem(QString::fromLatin1(serial), QStringLiteral("Mobilis"));
    MainWindow window(u.settings, manager, history, false, ui::shell::program_pages(), u.prompts);
    storage::SimStore& store = *u.sims;
    auto writer = std::async(std::launch::async, [&] {
        for (int i = 0; i < 200; ++i) {
            history.transaction([&] {
                const qint64 id = history.start_session(QStringLiteral("S-1"), QStringLiteral("Mobilis"),
                                                        QStringLiteral("*600#"));
                store.ensure(QStringLiteral("S-2"), QStringLiteral("Mobilis"));
                store.update(QStringLiteral("S-2"), {{QStringLiteral("card_type"), QStringLiteral("sama")}});
                history.end_session(id, QStringLiteral("closed"));
            });
        }
    });
    for (int i = 0; i < 50; ++i)
        QCOMPARE(manager.scan().size(), 3);
    QCOMPARE(writer.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    writer.get();
    QCOMPARE(window.card_type(QStringLiteral("S-2")), std::optional<QString>(QStringLiteral("sama")));
}

namespace {

// The top-up page's texts outside its session screen, the recent top-ups' rows (painted from their model)
// included.
QStringList page_texts(const QWidget* page, const QWidget* panel) {
    QStringList labels;
    for (QLabel* l : page->findChildren<QLabel*>())
        if (!panel->isAncestorOf(l))
            labels << l->text();
    const QAbstractItemModel* recent = test::child<QListView>(page, QStringLiteral("recentRows"))->model();
    for (int row = 0; row < recent->rowCount(); ++row)
        for (int role : {int(Qt::DisplayRole), Qt::UserRole + 4})
            labels << recent->index(row, 0).data(role).toString().remove(
                QRegularExpression(QStringLiteral("[\\x{2066}-\\x{2069}]")));
    return labels;
}

}  // namespace

void TestMainWindow::top_up_refreshes_the_window() {
    {
        test::UiFixture u(test::UiFixture::Options().with_pool());
        storage::HistoryStore& history = *u.history;
        u.settings.update([](app::SettingsData& d) {
            d.scan_interval = 3600.0;
            d.ussd_wait_seconds = 5.0;
            d.poll_interval = 0.05;
        });
        modem::SimulatedDeviceOptions o;
        o.serial = QStringLiteral("DJZ-1");
        o.operator_name = QStringLiteral("Djezzy");
        o.latency = 0.02;
        u.add_modem(o);
        u.prompts.default_answer = true;  // the operator's own question before the transfer
        u.prompts.default_dialog = [](QDialog& d) {
            test::child<QPushButton>(&d, QStringLiteral("rcGo"))->click();
            return d.result();
        };
        MainWindow w(u.settings, u.manager, history, false, ui::shell::program_pages(), u.prompts);
        w.show();  // the scans start once it has painted
        QTRY_COMPARE_WITH_TIMEOUT(test::modem_count(&w)->text(), QStringLiteral("1/1 modem(s) en ligne"),
                                  10000);
        auto* page = test::only<ui::vantro::VantroPage>(&w);
        QVERIFY(page);
        auto* panel = qobject_cast<ui::session::SessionPanel*>(page->panel());
        QVERIFY(panel);
        QLabel* reviews = test::nav_badge(&w, QStringLiteral("history"));
        QVERIFY(reviews->isHidden());

        // A Djezzy transfer the operator answers unclearly: the top-up ends "to review".
        test::child<QLineEdit>(page, QStringLiteral("rcNumber"))->setText(QStringLiteral("0770123456"));
        QTest::keyClicks(test::child<QLineEdit>(page, QStringLiteral("rcInput")), QStringLiteral("777"));
        test::child<QLineEdit>(page, QStringLiteral("pin"))->setText(QStringLiteral("8642"));
        test::child<QPushButton>(page, QStringLiteral("rcNext"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(
            panel->current() && panel->current()->status == ui::session::DialogueStatus::Awaiting, 10000);
        test::choice_button(panel, QStringLiteral("1"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(panel->current_session()->steps().size() == 2 && !panel->current()->busy,
                                 10000);
        QPushButton* end = test::child<QPushButton>(panel, QStringLiteral("danger"));
        QVERIFY(end->isEnabled());
        end->click();

        // The end's callback announced the change: by the time it is done, the window has counted the
        // review and, its page being shown, reloaded the recent top-ups (the monitor's first pass, a
        // few seconds after the start, must not be what refreshes them).
        QTRY_COMPARE_WITH_TIMEOUT(panel->current()->status, ui::session::DialogueStatus::Closed, 2500);
        QVERIFY(!reviews->isHidden());
        QCOMPARE(reviews->text(), QStringLiteral("1"));
        QCOMPARE(history.count_outcome(QStringLiteral("review")), 1);
        const QStringList labels = page_texts(page, panel);
        QVERIFY2(labels.join(u'|').contains(QStringLiteral("0770 12 34 56")), qPrintable(labels.join(u'|')));
        QVERIFY(labels.contains(QStringLiteral("À vérifier")));
    }
}

void TestMainWindow::closing_during_check_all_data() {
    QTest::addColumn<bool>("close");  // closed first, else destroyed as it stands (an error at start-up)
    QTest::newRow("closed") << true;
    QTest::newRow("destroyed without a close") << false;
}

// Closing the window while "Tout vérifier" runs on slow modems: the window's SIM monitor, SIM book and SIM
// store must outlive every check. When the window is gone, no check is running and none writes afterwards.
void TestMainWindow::closing_during_check_all() {
    QFETCH(bool, close);
    test::UiFixture u(test::UiFixture::Options().with_pool());
    u.settings.update([](app::SettingsData& d) {
        d.scan_interval = 3600.0;
        d.auto_sim_checks = false;
        d.poll_interval = 0.05;
    });
    QList<std::shared_ptr<modem::SimulatedDevice>> devices;
    for (const char* op : {"Djezzy", "Mobilis"}) {
        modem::SimulatedDeviceOptions o;
        o.serial = QString::fromLatin1(op).toUpper() + QStringLiteral("-1");
        o.operator_name = QString::fromLatin1(op);
        o.latency = 1.5;  // each check waits on its modem
        devices << u.add_modem(o);
    }
    auto window = std::make_unique<MainWindow>(u.settings, u.manager, *u.history, false,
                                               ui::shell::program_pages(), u.prompts);
    window->show();  // the scans start once it has painted
    QTRY_COMPARE_WITH_TIMEOUT(test::modem_count(window.get())->text(),
                              QStringLiteral("2/2 modem(s) en ligne"), 10000);
    window->show_page(QStringLiteral("sims"));
    QPushButton* check_all = nullptr;
    for (QPushButton* b : test::only<ui::sims::SimsPage>(window.get())->findChildren<QPushButton*>())
        if (b->text() == i18n::tr("sims.check_all"))
            check_all = b;
    QVERIFY(check_all);
    check_all->click();
    QTRY_VERIFY_WITH_TIMEOUT(devices[0]->session_active() && devices[1]->session_active(), 5000);

    if (close)
        window->close();
    window.reset();
    // Every check has ended with the window: no modem is claimed any more...
    QVERIFY(!devices[0]->session_active());
    QVERIFY(!devices[1]->session_active());
    // ...and nothing is written once it is gone.
    storage::SimStore sims(*u.history);
    auto stamps = [&sims] {
        QStringList out;
        for (const QString& id : {QStringLiteral("DJEZZY-1"), QStringLiteral("MOBILIS-1")}) {
            const auto sim = sims.get(id);
            out << id + u'|' + (sim ? sim->balance_attempt_at.value_or(QString()) : QString()) + u'|' +
                       QString::number(sim ? sim->balance_da.value_or(-1) : -2) + u'|' +
                       QString::number(sims.balance_reads(id).size());
        }
        return out;
    };
    const QStringList after_close = stamps();
    QTest::qWait(2500);
    QCOMPARE(stamps(), after_close);
}

// A page action that hides or disables the focused button (a period chosen, "Lire le solde" while it reads,
// the offers menu starting) leaves the focus on the page, not on the top bar's buttons where Enter would open
// the settings; the user's own move to the top bar stays where it goes.
void TestMainWindow::results_after_the_close_open_no_box_data() {
    QTest::addColumn<bool>("check_all");  // "Tout vérifier", else the card's own balance read
    // The batch passes over the Ooredoo SIM (no PIN) and says so once the Djezzy check has ended.
    QTest::newRow("check all, one SIM passed over") << true;
    // The read gets no answer in its wait and says so.
    QTest::newRow("one read that reads nothing") << false;
}

// The window closes while a check started on the SIM page still waits on its modem; the check ends after the
// close, before the window is gone (the event loop still turns until the program quits). Its result shows
// nothing: a box then would keep the program running behind the closed window until someone answered it.
void TestMainWindow::results_after_the_close_open_no_box() {
    QFETCH(bool, check_all);
    test::UiFixture u(test::UiFixture::Options().with_pool());
    u.settings.update([](app::SettingsData& d) {
        d.scan_interval = 3600.0;
        d.auto_sim_checks = false;
        d.poll_interval = 0.05;
        d.ussd_wait_seconds = 1.0;
    });
    modem::SimulatedDeviceOptions o;
    o.serial = QStringLiteral("DJEZZY-1");
    o.operator_name = QStringLiteral("Djezzy");
    o.latency = check_all ? 0.6 : 1.5;  // a read answers within the wait, or never in it
    const auto djezzy = u.add_modem(o);
    if (check_all)
        u.add_modem(QStringLiteral("OOREDOO-1"), QStringLiteral("Ooredoo"));
    auto window = std::make_unique<MainWindow>(u.settings, u.manager, *u.history, false,
                                               ui::shell::program_pages(), u.prompts);
    window->show();
    const QString online = QStringLiteral("%1/%1 modem(s) en ligne").arg(check_all ? 2 : 1);
    QTRY_COMPARE_WITH_TIMEOUT(test::modem_count(window.get())->text(), online, 10000);
    window->show_page(QStringLiteral("sims"));
    auto* page = test::only<ui::sims::SimsPage>(window.get());
    const QString button = i18n::tr(check_all ? "sims.check_all" : "sim.read_balance");
    for (QPushButton* b : page->findChildren<QPushButton*>())
        if (b->text() == button && b->isVisibleTo(page))
            b->click();
    QTRY_VERIFY_WITH_TIMEOUT(djezzy->session_active(), 5000);
    QCOMPARE(u.prompts.boxes().size(), 0);

    QElapsedTimer closing;
    closing.start();
    window->close();
    // The check ends and its result comes back while the closed window still exists.
    QVERIFY(ui::workers::wait_for_jobs(10000));
    QVERIFY(!djezzy->session_active());
    QTest::qWait(100);
    QCOMPARE(u.prompts.lines(QStringLiteral("information")).join(QStringLiteral(" / ")), QString());
    QCOMPARE(u.prompts.boxes().size(), 0);
    // Nor does it change the page, which still shows the check under way.
    QVERIFY(page->busy().contains(QStringLiteral("DJEZZY-1")));
    window.reset();
    QVERIFY2(closing.elapsed() < 8000, qPrintable(QString::number(closing.elapsed())));
}

void TestMainWindow::focus_stays_on_the_page_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("on_page");
    QTest::newRow("button hidden") << "hide" << true;
    QTest::newRow("button disabled") << "disable" << true;
    QTest::newRow("user tabs to the top bar") << "user" << false;
}

void TestMainWindow::focus_stays_on_the_page() {
    QFETCH(QString, action);
    QFETCH(bool, on_page);
    Fixture f;
    MainWindow& w = *f.window;
    w.show_page(QStringLiteral("dashboard"));
    auto* period = new QPushButton(QStringLiteral("7 jours"), f.pages.value(PageKey::Dashboard));
    period->setFocusPolicy(Qt::StrongFocus);
    period->show();
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    period->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), period);
    auto* settings = w.findChild<QPushButton*>(QStringLiteral("settingsButton"));
    QVERIFY(settings);
    if (action == QLatin1String("hide"))
        period->hide();
    else if (action == QLatin1String("disable"))
        period->setEnabled(false);
    else
        settings->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    QWidget* now = QApplication::focusWidget();
    QVERIFY(now);
    QWidget* page = test::page_stack(&w)->currentWidget();
    QCOMPARE(now == page || page->isAncestorOf(now), on_page);
    QCOMPARE(now == settings, !on_page);
}

#include "test_main_window.moc"
QTEST_MAIN(TestMainWindow)
