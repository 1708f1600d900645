// The session screen inside the program's real window on a 1366x768 laptop, in French and in Arabic, with
// the bundled fonts and the style sheet: a menu of four choices and a reply of five lines show whole,
// without scrolling, on the session page and in the top-up page's session view; no text of the screen is
// drawn lower than it needs (the dots under Arabic letters stay).
#include "app/config.h"
#include "finders.h"
#include "i18n/strings.h"
#include "modem/manager.h"
#include "storage/history.h"
#include "ui/session/choice_button.h"
#include "ui/session/session_panel.h"
#include "ui/shell/composition.h"
#include "ui/theme/stylesheet.h"
#include "ui/theme/theme.h"
#include "ui/vantro/vantro_page.h"
#include "ui/window/main_window.h"
#include "ui/workers/pool.h"
#include "ui_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTextBlock>
#include <QtTest>
#include <memory>

using namespace parlune;
using ui::session::ChoiceButton;
using ui::session::SessionPanel;

namespace {

// The program's window over the demonstration modems, at the laptop's size.
struct Window : test::UiFixture {
    explicit Window(const QString& lang) : UiFixture(Options().in(lang).with_pool()) {
        QApplication::setLayoutDirection(i18n::is_rtl() ? Qt::RightToLeft : Qt::LeftToRight);
        settings.update([](app::SettingsData& d) {
            d.scan_interval = 3600.0;
            d.monitor_interval = 3600.0;
            d.auto_sim_checks = false;
        });
        ui::shell::add_demo_modems(manager, *history);
        window = std::make_unique<ui::window::MainWindow>(settings, manager, *history, true,
                                                          ui::shell::program_pages(), prompts);
        window->resize(1366, 768);
        window->show();
    }
    ~Window() override {
        window.reset();
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }
    std::unique_ptr<ui::window::MainWindow> window;
};

// The panel of a page: the only one under `root` that is shown.
SessionPanel* shown_panel(const QWidget* root) {
    for (SessionPanel* p : root->findChildren<SessionPanel*>())
        if (p->isVisible())
            return p;
    return nullptr;
}

QList<ChoiceButton*> shown_buttons(const SessionPanel* panel) {
    QList<ChoiceButton*> out;
    for (ChoiceButton* b : panel->findChildren<ChoiceButton*>())
        if (b->isVisible())
            out << b;
    return out;
}

// Every choice button lies whole inside the choice area's viewport, which does not scroll; every line
// of the reply lies inside the reply box, which does not scroll either.
void verify_whole(SessionPanel* panel, int choices, int lines) {
    // The screen itself does not scroll: everything of it is in view.
    QCOMPARE(test::child<QScrollArea>(panel, QStringLiteral("sessionScroll"))->verticalScrollBar()->maximum(),
             0);
    const QList<ChoiceButton*> buttons = shown_buttons(panel);
    QCOMPARE(buttons.size(), choices);
    auto* scroll =
        qobject_cast<QScrollArea*>(buttons.first()->parentWidget()->parentWidget()->parentWidget());
    QVERIFY(scroll);
    QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
    const QRect viewport = scroll->viewport()->rect();
    for (ChoiceButton* b : buttons) {
        const QRect r(b->mapTo(scroll->viewport(), QPoint(0, 0)), b->size());
        QVERIFY2(viewport.contains(r), qPrintable(QStringLiteral("choice %1 at %2,%3 %4x%5 outside %6x%7")
                                                      .arg(b->choice().key)
                                                      .arg(r.x())
                                                      .arg(r.y())
                                                      .arg(r.width())
                                                      .arg(r.height())
                                                      .arg(viewport.width())
                                                      .arg(viewport.height())));
        QVERIFY2(b->height() >= b->minimumSizeHint().height(), qPrintable(b->text()));
    }
    auto* raw = test::child<QPlainTextEdit>(panel, QStringLiteral("raw"));
    QCOMPARE(raw->document()->lineCount(), lines);
    QCOMPARE(raw->verticalScrollBar()->maximum(), 0);
    QTextCursor first(raw->document());
    QTextCursor last(raw->document());
    last.movePosition(QTextCursor::End);
    const QRect inside = raw->viewport()->rect();
    QVERIFY2(raw->cursorRect(first).top() >= inside.top(), qPrintable(raw->toPlainText()));
    QVERIFY2(raw->cursorRect(last).bottom() <= inside.bottom(),
             qPrintable(QStringLiteral("last line ends at %1, the box shows %2")
                            .arg(raw->cursorRect(last).bottom())
                            .arg(inside.bottom())));
}

// No label of the screen is lower than its text needs (a wrapped one: its height for its width).
void verify_labels(SessionPanel* panel) {
    for (QLabel* l : panel->findChildren<QLabel*>()) {
        if (!l->isVisible() || l->text().isEmpty())
            continue;
        const int need = l->wordWrap() ? l->heightForWidth(l->width()) : l->minimumSizeHint().height();
        QVERIFY2(l->height() >= need, qPrintable(QStringLiteral("%1 \"%2\": %3 px of %4")
                                                     .arg(l->objectName(), l->text().left(40))
                                                     .arg(l->height())
                                                     .arg(need)));
    }
}

}  // namespace

class SessionFitTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void session_page_data();
    void session_page();
    void top_up_session_view_data();
    void top_up_session_view();
};

void SessionFitTest::initTestCase() {
    ui::workers::init_dispatcher();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    ui::theme::load_fonts();
    qApp->setStyleSheet(ui::theme::stylesheet());
}

void SessionFitTest::session_page_data() {
    QTest::addColumn<QString>("lang");
    QTest::newRow("fr") << "fr";
    QTest::newRow("ar") << "ar";
}

// The demonstration's first menu: five lines, four choices.
void SessionFitTest::session_page() {
    QFETCH(QString, lang);
    Window w(lang);
    w.window->show_page(QStringLiteral("session"));
    auto* list = test::child<QListWidget>(w.window.get(), QStringLiteral("modemList"));
    QTRY_VERIFY_WITH_TIMEOUT(list->count() == 3, 10000);
    list->setCurrentRow(0);
    SessionPanel* panel = shown_panel(w.window.get());
    QVERIFY(panel);
    test::child<QLineEdit>(panel, QStringLiteral("code"))->setText(QStringLiteral("*100#"));
    test::child<QPushButton>(test::child<QWidget>(panel, QStringLiteral("codeRow")),
                             QStringLiteral("primary"))
        ->click();
    QTRY_COMPARE_WITH_TIMEOUT(shown_buttons(panel).size(), 4, 10000);
    QTRY_VERIFY(panel->current() && !panel->current()->busy);
    QApplication::processEvents();
    verify_whole(panel, 4, 5);
    verify_labels(panel);
}

void SessionFitTest::top_up_session_view_data() {
    QTest::addColumn<QString>("lang");
    QTest::newRow("fr") << "fr";
    QTest::newRow("ar") << "ar";
}

// The operator's offers menu opened from the top-up page: three priced offers on two lines each and the
// way back, under a reply of five lines.
void SessionFitTest::top_up_session_view() {
    QFETCH(QString, lang);
    Window w(lang);
    w.window->show_page(QStringLiteral("vantro"));
    auto* page = w.window->findChild<ui::vantro::VantroPage*>();
    QVERIFY(page);
    // The session page, with its modem list, is made only when first shown.
    QTRY_VERIFY_WITH_TIMEOUT(w.manager.infos().size() == 3, 10000);
    QTest::keyClicks(test::child<QLineEdit>(page, QStringLiteral("rcNumber")), QStringLiteral("0770123456"));
    for (QPushButton* b : test::children<QPushButton>(page, QStringLiteral("pill")))
        if (b->property("method").toString() == QLatin1String("offers"))
            b->click();
    // A SIM chosen: the page has the window's modem list.
    QTRY_VERIFY_WITH_TIMEOUT(test::child<QLabel>(page, QStringLiteral("routeLabel"))
                                 ->text()
                                 .contains(QStringLiteral("Djezzy \u00b7")),
                             10000);
    test::child<QLineEdit>(page, QStringLiteral("pin"))->setText(QStringLiteral("1234"));
    test::child<QPushButton>(page, QStringLiteral("rcNext"))->click();
    SessionPanel* panel = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((panel = shown_panel(page)) != nullptr, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(shown_buttons(panel).size(), 4, 10000);
    QTRY_VERIFY(panel->current() && !panel->current()->busy);
    QApplication::processEvents();
    verify_whole(panel, 4, 5);
    verify_labels(panel);
}

QTEST_MAIN(SessionFitTest)
#include "test_session_fit.moc"
