// The scroll area a page sits in: the page keeps its natural height and scrolls, never squeezed; a page
// of parts that scroll themselves fills the view but never goes below its minimum. A dialog's fields
// scroll in theirs while the dialog keeps to the screen with its buttons in view.
#include "ui/kit/page_scroll.h"
#include "ui/kit/widgets.h"

#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

using parlune::ui::kit::PageScroll;

namespace {

// A block that would rather be `natural` px high but lets a layout squeeze it to 10.
class Block : public QWidget {
public:
    explicit Block(int natural) : natural_(natural) { setMinimumHeight(10); }
    QSize sizeHint() const override { return {200, natural_}; }
    QSize minimumSizeHint() const override { return {50, 10}; }

private:
    int natural_;
};

// A page of `blocks` blocks of 100 px, 10 px apart, without margins.
QWidget* page_of(int blocks) {
    auto* page = new QWidget;
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    for (int i = 0; i < blocks; ++i)
        col->addWidget(new Block(100));
    return page;
}

void show_at(QWidget& w, const QSize& size) {
    w.resize(size);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTest::qWait(20);
}

}  // namespace

class PageScrollTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void natural_height_data();
    void natural_height();
    void fill_never_below_minimum();
    void wrapped_text_gets_its_height_for_its_width();
    void page_inside_a_page_scrolls_once();
    void grows_with_its_content();
    void page_inside_a_page_follows_its_body_data();
    void page_inside_a_page_follows_its_body();
    void window_at_its_size_hint_never_scrolls_sideways_data();
    void window_at_its_size_hint_never_scrolls_sideways();
    void keep_on_screen_data();
    void keep_on_screen();
    void dialog_body_asks_no_height();
    void dialog_opens_at_its_height_inside_the_screen_data();
    void dialog_opens_at_its_height_inside_the_screen();
};

void PageScrollTest::natural_height_data() {
    QTest::addColumn<QSize>("view");
    QTest::addColumn<int>("height");  // of the page
    QTest::addColumn<bool>("scrolls");
    // Five blocks: 5 x 100 + 4 x 10 = 540 px.
    QTest::newRow("short view: the page scrolls") << QSize(400, 300) << 540 << true;
    QTest::newRow("tall view: the page fills it") << QSize(400, 800) << 800 << false;
    QTest::newRow("exact") << QSize(400, 540) << 540 << false;
}

void PageScrollTest::natural_height() {
    QFETCH(QSize, view);
    QFETCH(int, height);
    QFETCH(bool, scrolls);
    QWidget* page = page_of(5);
    const std::unique_ptr<QScrollArea> area(parlune::ui::kit::scroll_page(page));
    show_at(*area, view);
    QCOMPARE(page->height(), height);
    for (const Block* b : page->findChildren<Block*>())
        QVERIFY(b->height() >= 100);  // never squeezed; a tall view shares its extra height
    QCOMPARE(area->verticalScrollBar()->isVisible(), scrolls);
    QVERIFY(!area->horizontalScrollBar()->isVisible());
    // The page takes the view's width, less the vertical bar when it shows.
    QCOMPARE(page->width(), area->viewport()->width());
}

void PageScrollTest::fill_never_below_minimum() {
    QWidget* page = page_of(3);  // minimum 3 x 10 + 2 x 10 = 50 px
    PageScroll area(page, PageScroll::Height::Fill);
    show_at(area, QSize(400, 200));
    QCOMPARE(page->height(), 200);  // the view's height: its parts share it
    area.resize(400, 30);
    QTest::qWait(20);
    QCOMPARE(page->height(), 50);  // its minimum, scrolled
    QVERIFY(area.verticalScrollBar()->isVisible());
}

void PageScrollTest::wrapped_text_gets_its_height_for_its_width() {
    auto* page = new QWidget;
    auto* col = new QVBoxLayout(page);
    auto* text = new QLabel(QStringLiteral("une phrase qui se replie ").repeated(20));
    text->setWordWrap(true);
    col->addWidget(text);
    PageScroll area(page);
    show_at(area, QSize(600, 60));
    const int wide = text->height();
    QCOMPARE(wide, text->heightForWidth(text->width()));
    area.resize(250, 60);
    QTest::qWait(20);
    QVERIFY2(text->height() > wide, qPrintable(QStringLiteral("%1 <= %2").arg(text->height()).arg(wide)));
    QCOMPARE(text->height(), text->heightForWidth(text->width()));
}

void PageScrollTest::page_inside_a_page_scrolls_once() {
    // A page that keeps its own scroll area (a header above a scrolled body), inside the window's.
    auto* page = new QWidget;
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(new Block(60));
    QWidget* body = page_of(4);  // 430 px
    QScrollArea* inner = parlune::ui::kit::scroll_page(body);
    col->addWidget(inner);
    PageScroll outer(page);
    show_at(outer, QSize(500, 300));
    QCOMPARE(body->height(), 430);
    QCOMPARE(inner->height(), 430);
    QTRY_VERIFY(!inner->verticalScrollBar()->isVisible());  // after the layout pass the body asked for
    QTRY_VERIFY(outer.verticalScrollBar()->isVisible());
    QCOMPARE(page->height(), 490);
}

void PageScrollTest::grows_with_its_content() {
    QWidget* page = page_of(1);
    PageScroll area(page);
    show_at(area, QSize(400, 150));
    QCOMPARE(page->height(), 150);
    page->layout()->addWidget(new Block(100));
    page->layout()->addWidget(new Block(100));
    QTRY_COMPARE(page->height(), 320);
    for (const Block* b : page->findChildren<Block*>())
        QCOMPARE(b->height(), 100);
}

void PageScrollTest::page_inside_a_page_follows_its_body_data() {
    QTest::addColumn<bool>("hidden");  // the body fills while the page is not on screen
    QTest::newRow("on screen") << false;
    QTest::newRow("hidden, then shown") << true;
}

// A page whose own scroll area gets its body later (figures that arrive): the page grows with it, and
// the inner area still never scrolls.
void PageScrollTest::page_inside_a_page_follows_its_body() {
    QFETCH(bool, hidden);
    auto* page = new QWidget;
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(new Block(60));
    QWidget* body = page_of(1);  // 100 px
    QScrollArea* inner = parlune::ui::kit::scroll_page(body);
    col->addWidget(inner);
    PageScroll outer(page);
    show_at(outer, QSize(500, 300));
    QCOMPARE(page->height(), 300);
    if (hidden)
        outer.hide();
    for (int i = 0; i < 3; ++i)
        body->layout()->addWidget(new Block(100));  // 430 px
    QTest::qWait(20);
    if (hidden)
        show_at(outer, QSize(500, 300));
    QTRY_COMPARE(page->height(), 490);
    QCOMPARE(inner->height(), 430);
    QCOMPARE(body->height(), 430);
    QTRY_VERIFY(!inner->verticalScrollBar()->isVisible());  // after the layout pass the body asked for
    QTRY_VERIFY(outer.verticalScrollBar()->isVisible());
}

void PageScrollTest::window_at_its_size_hint_never_scrolls_sideways_data() {
    QTest::addColumn<int>("height");
    QTest::newRow("tall: no vertical bar") << 2000;
    QTest::newRow("short: the vertical bar takes its width") << 200;
}

// A dialog sized by its layout, then cut to the screen's height: the vertical bar that appears must not
// push its widest field out of view.
void PageScrollTest::window_at_its_size_hint_never_scrolls_sideways() {
    QFETCH(int, height);
    QWidget* page = page_of(6);
    auto* wide = new QWidget;
    wide->setMinimumSize(400, 20);
    page->layout()->addWidget(wide);
    QWidget w;
    auto* col = new QVBoxLayout(&w);
    auto* area = new PageScroll(page);
    col->addWidget(area);
    w.adjustSize();
    show_at(w, QSize(w.width(), height));
    QVERIFY(!area->horizontalScrollBar()->isVisible());
    QCOMPARE(area->verticalScrollBar()->isVisible(), height < 600);
    QVERIFY(wide->width() >= 400);
}

void PageScrollTest::keep_on_screen_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("at");
    QTest::newRow("taller than the screen") << QSize(300, 5000) << QPoint(10, 10);
    QTest::newRow("below the bottom edge") << QSize(300, 200) << QPoint(0, 100000);
    QTest::newRow("left of the screen") << QSize(300, 200) << QPoint(-5000, 40);
    QTest::newRow("already inside") << QSize(300, 200) << QPoint(40, 40);
}

void PageScrollTest::keep_on_screen() {
    QFETCH(QSize, size);
    QFETCH(QPoint, at);
    QWidget w;
    auto* col = new QVBoxLayout(&w);
    col->addWidget(new PageScroll(page_of(60)));
    w.resize(size);
    w.move(at);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    parlune::ui::kit::keep_on_screen(&w);
    QTest::qWait(20);
    const QRect area = w.screen()->availableGeometry();
    QVERIFY2(area.contains(w.frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                              .arg(w.frameGeometry().x())
                                                              .arg(w.frameGeometry().y())
                                                              .arg(w.frameGeometry().width())
                                                              .arg(w.frameGeometry().height())));
    if (size.height() < area.height() - 40)
        QCOMPARE(w.height(), size.height());  // a window that fits keeps its size
}

// A page of `blocks` blocks and a wrapped line: its height depends on its width.
QWidget* wrapping_page_of(int blocks) {
    QWidget* page = page_of(blocks);
    auto* line = new QLabel(QStringLiteral("une ligne qui se replie ").repeated(4));
    line->setWordWrap(true);
    page->layout()->addWidget(line);
    return page;
}

// A dialog: `blocks` blocks in a dialog body, a wrapped note and a button below it.
struct Dialog {
    explicit Dialog(int blocks) {
        auto* col = new QVBoxLayout(&window);
        body = wrapping_page_of(blocks);
        area = parlune::ui::kit::dialog_body(body);
        col->addWidget(area, 1);
        auto* note = new QLabel(QStringLiteral("une note qui se replie ").repeated(6));
        note->setWordWrap(true);
        col->addWidget(note);
        button = new QPushButton(QStringLiteral("Enregistrer"));
        col->addWidget(button);
    }
    QDialog window;
    QWidget* body = nullptr;
    QScrollArea* area = nullptr;
    QPushButton* button = nullptr;
};

// A window platform that applies the layout's height for a width (Windows) keeps a dialog shorter than its
// fields: they scroll, the button stays in view. A page's area, inside another page's, asks for all of it.
void PageScrollTest::dialog_body_asks_no_height() {
    Dialog d(6);  // 6 x 100 + 5 x 10 = 650 px of blocks, then a line
    show_at(d.window, QSize(400, 300));
    QCOMPARE(QLayout::closestAcceptableSize(&d.window, d.window.size()), d.window.size());
    QCOMPARE(d.window.height(), 300);
    QVERIFY(d.body->height() > 650);
    QVERIFY(d.area->verticalScrollBar()->isVisible());
    QVERIFY(d.window.rect().contains(QRect(d.button->mapTo(&d.window, QPoint(0, 0)), d.button->size())));

    QWidget page;
    auto* col = new QVBoxLayout(&page);
    col->addWidget(new PageScroll(wrapping_page_of(6)));
    QVERIFY(QLayout::closestAcceptableSize(&page, QSize(400, 300)).height() > 650);
}

void PageScrollTest::dialog_opens_at_its_height_inside_the_screen_data() {
    QTest::addColumn<int>("blocks");
    // The offscreen screen is 800 px high: Qt would open any of them at two thirds of it.
    QTest::newRow("taller than two thirds of the screen, shorter than it") << 4;
    QTest::newRow("taller than the screen") << 12;
}

void PageScrollTest::dialog_opens_at_its_height_inside_the_screen() {
    QFETCH(int, blocks);
    Dialog d(blocks);
    parlune::ui::kit::fit_on_screen_when_shown(&d.window);
    d.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d.window));
    QTest::qWait(20);
    const QRect area = d.window.screen()->availableGeometry();
    const QRect room = area.marginsRemoved(QMargins(16, 16, 16, 16));
    const QRect frame = d.window.frameGeometry();
    QVERIFY2(room.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                  .arg(frame.x())
                                                  .arg(frame.y())
                                                  .arg(frame.width())
                                                  .arg(frame.height())));
    const int natural = d.window.layout()->totalHeightForWidth(d.window.width());
    QCOMPARE(natural + frame.height() - d.window.height() <= room.height(), blocks == 4);
    if (blocks == 4) {
        QCOMPARE(d.window.height(), natural);  // whole, no scrolling
        QVERIFY(!d.area->verticalScrollBar()->isVisible());
    } else {
        QVERIFY(d.window.height() > area.height() * 2 / 3);  // all the room there is
        QVERIFY(d.area->verticalScrollBar()->isVisible());
    }
    QCOMPARE(QLayout::closestAcceptableSize(&d.window, d.window.size()), d.window.size());
}

QTEST_MAIN(PageScrollTest)
#include "test_page_scroll.moc"
