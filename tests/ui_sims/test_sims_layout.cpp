// The SIM page as the clerk sees it: refreshed in place, cards of one row as wide as each other with the
// same inner spacing, titles and device lines on one line, credits on the side of their caption in Arabic,
// amounts that keep their unit beside them in Arabic lines; and the SIM settings dialog's PIN hint and
// threshold field.
#include "app/config.h"
#include "finders.h"
#include "i18n/strings.h"
#include "page_fit.h"
#include "storage/history.h"
#include "storage/sims.h"
#include "ui/kit/islands.h"
#include "ui/sims/sim_settings_dialog.h"
#include "ui/sims/sims_page.h"
#include "ui/workers/pool.h"
#include "ui_fixture.h"
#include "ui_text.h"

#include <QFrame>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextLayout>
#include <QtTest>
#include <functional>
#include <memory>
#include <optional>

using namespace parlune;
using ui::sims::SimSettingsDialog;
using ui::sims::SimsPage;

namespace {

// Measures a real SimsPage and SimSettingsDialog laid out over a seeded store, comparing widget
// positions, heights, the dark pixels of a grabbed image and caret places. A test builds its own
// World, which seeds three SIMs and creates the page; page tests that measure then call show(),
// which feeds the matching modems and lets the layout settle. A test that needs Arabic sets the
// language before World, so that the page is built in it, and cleanup() puts French back. The
// dialog is reached either through page->edit(), with World::script acting as the clerk, or built
// directly from a stored SIM.
const QDateTime kNow(QDate(2026, 3, 14), QTime(15, 30, 0));

// State defaults to "ready", so a caller names it just for a modem in trouble, as three() does for
// MB-6604. Fields not set here keep the defaults of ModemInfo.
modem::ModemInfo modem_info(const QString& id, const QString& network, const QString& model,
                            const QString& state = QStringLiteral("ready")) {
    modem::ModemInfo m;
    m.device_id = id;
    m.model = model;
    m.operator_name = network;
    m.state = state;
    m.signal_bars = 4;
    return m;
}

// The services come from the fixture base class, so they exist before the constructor body seeds
// them and outlive the page built on them.
struct World : test::UiFixture {
    World() : UiFixture(Options().at(kNow).with_pool().low_threshold(1000)) {
        // Stands in for the clerk when the page opens a dialog: the script works on it, then its
        // result goes back as if the dialog had been closed. The cast holds as long as the page
        // opens no other kind of dialog in these tests.
        prompts.default_dialog = [this](QDialog& d) {
            auto& dialog = static_cast<SimSettingsDialog&>(d);
            // Without a script nothing touches the dialog, and a QDialog that was neither accepted
            // nor given a result reports 0, which is Rejected.
            if (script)
                script(dialog);
            return dialog.result();
        };
        // Three SIMs: one plain, one with every flag and a note, one with a long model name.
        sims->ensure(QStringLiteral("DZ-7701"), QStringLiteral("Djezzy"));
        sims->set_number(QStringLiteral("DZ-7701"), QStringLiteral("0770123456"), std::nullopt,
                         QStringLiteral("ussd"));
        // 640 lies under the 1000 given to low_threshold() above, while the 15200 of OO-5503 lies
        // well over it.
        sims->record_balance(QStringLiteral("DZ-7701"), 640, QStringLiteral("ussd"));
        sims->ensure(QStringLiteral("MB-6604"), QStringLiteral("Mobilis"));
        sims->update(QStringLiteral("MB-6604"),
                     {{QStringLiteral("card_type"), QStringLiteral("arseli")},
                      {QStringLiteral("note"), QStringLiteral("Puce du comptoir")}});
        // Both alerts belong to one SIM. The row tests count on exactly two alerts, and the
        // refresh test on one being left after an acknowledgement.
        sims->raise_alert(QStringLiteral("MB-6604"), QStringLiteral("balance_deficit"),
                          QStringLiteral("8950|8450"));
        sims->raise_alert(QStringLiteral("MB-6604"), QStringLiteral("low_balance"),
                          QStringLiteral("8450|9000"));
        sims->ensure(QStringLiteral("OO-5503"), QStringLiteral("Ooredoo"));
        sims->set_number(QStringLiteral("OO-5503"), QStringLiteral("0555246810"), std::nullopt,
                         QStringLiteral("sms"));
        sims->record_balance(QStringLiteral("OO-5503"), 15200, QStringLiteral("sms"));
        // Set apart from the recorded 15200 on purpose of the data: the 750 between them gives
        // this card an expected balance line, which the Arabic amounts test reads.
        sims->update(QStringLiteral("OO-5503"), {{QStringLiteral("expected_da"), qint64(15950)}});
        page = std::make_unique<SimsPage>(manager, settings, *history, *sims, *monitor, prompts);
    }
    // Drops the page before the fixture is torn down, because the page was built on references to
    // the fixture's services.
    ~World() override { page.reset(); }
    // The ids repeat those seeded in the constructor, so each modem meets its stored SIM. The last
    // model name is long enough to overflow a card's device line, which
    // card_titles_stay_on_one_line() needs.
    QList<modem::ModemInfo> three() const {
        return {modem_info(QStringLiteral("DZ-7701"), QStringLiteral("Djezzy"), QStringLiteral("E3372h")),
                modem_info(QStringLiteral("MB-6604"), QStringLiteral("Mobilis"), QStringLiteral("E3372"),
                           QStringLiteral("error")),
                modem_info(QStringLiteral("OO-5503"), QStringLiteral("Ooredoo"),
                           QStringLiteral("E3372h-153 HiLink Turbo Stick 4G LTE"))};
    }
    // Has to return void, since QVERIFY leaves the function with a bare return. The modems are
    // given after the page is exposed, so the cards are laid out at the real size.
    void show(int width, int height = 900) {
        page->resize(width, height);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        page->set_modems(three());
        // processEvents() does not run deferred deletions by itself, so they are sent explicitly;
        // otherwise widgets already given to deleteLater() would still turn up in findChildren().
        // Several rounds are made because handling one batch of events can post another.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }
    // The card of a device: a frame "card" holding a "small" line that begins with the device id.
    QFrame* card(const QString& id) const {
        // The fleet tiles are frames named "card" too, so the device line is what tells a SIM's
        // card apart. The direction isolates U+2066 to U+2069 are stripped first, as they would
        // stand before the id and defeat startsWith(). Hidden cards are passed over, and no match
        // gives nullptr.
        for (QFrame* f : page->findChildren<QFrame*>(QStringLiteral("card")))
            if (f->isVisibleTo(page.get()))
                for (QLabel* l : f->findChildren<QLabel*>(QStringLiteral("small")))
                    if (l->isVisibleTo(f) &&
                        test::shown(l)
                            .remove(QRegularExpression(QStringLiteral("[\\x{2066}-\\x{2069}]")))
                            .startsWith(id + QStringLiteral(" \u00b7 ")))
                        return f;
        return nullptr;
    }
    // Run on the dialog inside default_dialog; it must be set before page->edit() is called.
    std::function<void(SimSettingsDialog&)> script;
    std::unique_ptr<SimsPage> page;
};

// Finds the label by name and by its rank among the visible ones, counted from 0. Hidden labels do
// not use up a rank, because n++ is reached after the visibility test. Returns nullptr when there
// are too few.
QLabel* shown_child(QWidget* root, const QString& name, int index = 0) {
    int n = 0;
    for (QLabel* l : root->findChildren<QLabel*>(name))
        if (l->isVisibleTo(root) && n++ == index)
            return l;
    return nullptr;
}

// `root` must be an ancestor of `w`, as mapTo() requires.
QRect rect_in(const QWidget* w, const QWidget* root) {
    return {w->mapTo(root, QPoint(0, 0)), w->size()};
}

// First and last columns of `rect` holding dark ink.
std::optional<std::pair<int, int>> ink(const QImage& img, const QRect& rect) {
    // Stays empty when no pixel is dark enough, which lets callers tell a blank area from ink at
    // column 0.
    std::optional<std::pair<int, int>> span;
    // The bounds are clamped to the image, so a rectangle partly outside it is read where they
    // overlap, and one fully outside gives no ink.
    for (int x = std::max(0, rect.left()); x <= std::min(img.width() - 1, rect.right()); ++x)
        for (int y = std::max(0, rect.top()); y <= std::min(img.height() - 1, rect.bottom()); ++y)
            if (img.pixelColor(x, y).lightness() < 140) {
                // Columns go from left to right, so the first dark one fixes the left end and each
                // later one moves the right end: dark columns 12, 13 and 20 give {12, 20}.
                if (!span)
                    span = std::pair{x, x};
                span->second = x;
                // One dark pixel settles a column, so the rest of its height need not be read.
                break;
            }
    return span;
}

// In a line laid out in `direction`, the caret after the character at `a` lies left of the caret after
// the character at `b` (inside their runs, where a caret's place is not ambiguous).
bool left_of(const QString& text, qsizetype a, qsizetype b, const QFont& font,
             Qt::LayoutDirection direction) {
    // QTextLayout applies the bidirectional algorithm with the paragraph direction given here, so
    // carets show the order on screen and not the order in the string.
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(direction);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Wide enough that the text does not wrap: a single line is created, and characters pushed
    // past it would have no caret place in it.
    line.setLineWidth(100000);
    layout.endLayout();
    // cursorToX() takes a position between characters, so the caret after character `a` is at a +
    // 1.
    return line.cursorToX(static_cast<int>(a) + 1) < line.cursorToX(static_cast<int>(b) + 1);
}

// Every amount of `line` reads figure then unit, left to right.
bool units_beside_figures(const QString& line, const QFont& font) {
    // A line with no " DA" passes, so the caller must choose lines that hold an amount. The search
    // resumes 3 characters on, past the unit just checked.
    for (qsizetype unit = line.indexOf(QStringLiteral(" DA")); unit >= 0;
         unit = line.indexOf(QStringLiteral(" DA"), unit + 3)) {
        // Walks back from the last digit over digits and the narrow no-break space U+202F that
        // groups them. With "15 200 DA" grouped that way, the unit is found at 6 and the figure
        // goes from 5 back to 0, so the caret after "1" is compared with the caret after "D" at 7.
        qsizetype figure = unit - 1;
        while (figure > 0 && (line[figure - 1].isDigit() || line[figure - 1] == QChar(0x202F)))
            --figure;
        if (!left_of(line, figure, unit + 1, font, Qt::RightToLeft))
            return false;
    }
    return true;
}

}  // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order declared. A
// slot ending in _data fills the table for the slot of the same name, which then runs once per
// row.
class SimsLayoutTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after every test function and every data row, failed ones included. The
    // language outlives a World, so an Arabic test would otherwise leak into the tests that look
    // for French text.
    void cleanup() { i18n::set_language(QStringLiteral("fr")); }

    void refresh_keeps_its_widgets();
    void cards_of_a_row_share_it_equally();
    void cards_to_a_row_by_width_data();
    void cards_to_a_row_by_width();
    void card_titles_stay_on_one_line();
    void credits_sit_on_the_side_of_their_caption();
    void amounts_keep_their_unit_in_arabic_lines();
    void pin_hint_in_the_clerks_words_data();
    void pin_hint_in_the_clerks_words();
    void threshold_field_takes_what_it_uses_data();
    void threshold_field_takes_what_it_uses();
    void threshold_field_reacts_to_every_change();
    void network_names_are_islands_in_arabic();
    void blocks_whole_in_the_window_data();
    void blocks_whole_in_the_window();
};

void SimsLayoutTest::refresh_keeps_its_widgets() {
    World w;
    w.show(1300);
    // QPointer turns null when its widget is destroyed, so a card rebuilt with the same content
    // cannot pass for the one that was kept.
    const QPointer<QFrame> card = w.card(QStringLiteral("MB-6604"));
    const QPointer<QLabel> value = w.page->findChild<QLabel*>(QStringLiteral("metricValue"));
    QVERIFY(card && value);
    // The total must stay the same although an alert goes away, which means its widgets are kept
    // for reuse and not deleted.
    const auto widgets = w.page->findChildren<QWidget*>().size();
    w.sims->acknowledge(w.sims->open_alerts().first().id);
    w.page->refresh();
    // Carries out pending deletions before the pointers are read; a widget waiting in
    // deleteLater() would still look alive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(card && value);
    QCOMPARE(w.card(QStringLiteral("MB-6604")), card.data());
    QCOMPARE(w.page->findChild<QLabel*>(QStringLiteral("metricValue")), value.data());
    QCOMPARE(w.page->findChildren<QWidget*>().size(), widgets);
    // Buttons are counted by visibility, since those of the acknowledged alert may remain in the
    // tree. Two alerts less one leaves one "Vu", the French label of the button.
    int acks = 0;
    for (QPushButton* b : w.page->findChildren<QPushButton*>())
        acks += b->isVisibleTo(w.page.get()) && b->text() == QStringLiteral("Vu") ? 1 : 0;
    QCOMPARE(acks, 1);
}

void SimsLayoutTest::cards_of_a_row_share_it_equally() {
    World w;
    w.show(1078);
    QList<QFrame*> cards;
    for (const auto& info : w.three())
        cards << w.card(info.device_id);
    QVERIFY(!cards.contains(nullptr));
    // One pixel of slack covers a row width that three does not divide: 1000 would be shared as
    // 333, 333 and 334.
    for (QFrame* c : cards)
        QVERIFY2(std::abs(c->width() - cards.first()->width()) <= 1,
                 qPrintable(QStringLiteral("widths %1 %2 %3")
                                .arg(cards[0]->width())
                                .arg(cards[1]->width())
                                .arg(cards[2]->width())));
    // The same spacing inside each card, a card with flags and a note too: number row to credit.
    QList<int> gaps;
    // Both labels must be visible in each card, also in that of MB-6604, which is seeded with
    // neither number nor balance. Positions are taken within the card, so its place on the page
    // does not count.
    for (QFrame* c : cards)
        gaps << shown_child(c, QStringLiteral("balance"))->mapTo(c, QPoint(0, 0)).y() -
                    shown_child(c, QStringLiteral("numberLine"))->mapTo(c, QPoint(0, 0)).y();
    QVERIFY2(gaps[0] == gaps[1] && gaps[1] == gaps[2],
             qPrintable(QStringLiteral("gaps %1 %2 %3").arg(gaps[0]).arg(gaps[1]).arg(gaps[2])));
}

// Three cards and two alerts to a row where the window leaves room for them, fewer on a narrow window
// (French at the window's minimum size, Arabic, whose cards are narrower, a little below); widening the
// window puts them back.
void SimsLayoutTest::cards_to_a_row_by_width_data() {
    // Widths are those of the page, 232 less than the window's: 1320 gives 1088, 1366 gives 1134
    // and 1040 gives 808. The row lists hold one row number per widget.
    QTest::addColumn<QString>("lang");
    QTest::addColumn<int>("width");
    QTest::addColumn<QList<int>>("card_rows");
    QTest::addColumn<QList<int>>("alert_rows");
    const QList<int> one{0, 0, 0};
    for (const char* lang : {"fr", "ar"}) {
        QTest::addRow("%s, 1320x880", lang) << QString::fromLatin1(lang) << 1088 << one << QList<int>{0, 0};
        QTest::addRow("%s, 1366x768", lang) << QString::fromLatin1(lang) << 1134 << one << QList<int>{0, 0};
    }
    // {0, 0, 1} reads as two cards on the first row and the third below; {0, 1} puts the alerts
    // one under the other.
    QTest::addRow("fr, 1040x680") << QStringLiteral("fr") << 808 << QList<int>{0, 0, 1} << QList<int>{0, 1};
    QTest::addRow("ar, narrow") << QStringLiteral("ar") << 700 << QList<int>{0, 0, 1} << QList<int>{0, 1};
    QTest::addRow("ar, narrower") << QStringLiteral("ar") << 480 << QList<int>{0, 1, 2} << QList<int>{0, 1};
}

void SimsLayoutTest::cards_to_a_row_by_width() {
    QFETCH(QString, lang);
    QFETCH(int, width);
    QFETCH(QList<int>, card_rows);
    QFETCH(QList<int>, alert_rows);
    i18n::set_language(lang);
    World w;
    // The direction is set on the page itself, as there is no main window here to pass it down.
    w.page->setLayoutDirection(i18n::is_rtl() ? Qt::RightToLeft : Qt::LeftToRight);
    // The row of each widget, numbered from the top by distinct heights.
    const auto rows_of = [&](const QList<QWidget*>& widgets) {
        // Tops of 120, 120 and 410 reduce to the distinct values 120 and 410, giving rows 0, 0 and
        // 1. Tops must match to the pixel to count as one row.
        QList<int> tops;
        for (QWidget* x : widgets)
            tops << x->mapTo(w.page.get(), QPoint(0, 0)).y();
        QList<int> distinct = tops;
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        QList<int> out;
        for (int t : tops)
            out << static_cast<int>(distinct.indexOf(t));
        return out;
    };
    const auto cards = [&] {
        QList<QWidget*> out;
        for (const auto& info : w.three())
            out << w.card(info.device_id);
        return rows_of(out);
    };
    const auto alerts = [&] {
        QList<QWidget*> out;
        for (QFrame* f : w.page->findChildren<QFrame*>(QStringLiteral("alert")))
            if (f->isVisibleTo(w.page.get()))
                out << f;
        return rows_of(out);
    };
    const QList<int> one{0, 0, 0};
    // Starts wide, narrows and widens the same page, so that the cards have to move both ways
    // without being built anew by the test.
    w.show(1700);
    QCOMPARE(cards(), one);
    QCOMPARE(alerts(), (QList<int>{0, 0}));
    w.page->resize(width, 900);
    // A resize posts layout requests; the positions are out of date until they have been handled.
    QCoreApplication::processEvents();
    QCOMPARE(cards(), card_rows);
    QCOMPARE(alerts(), alert_rows);
    w.page->resize(1700, 900);
    QCoreApplication::processEvents();
    QCOMPARE(cards(), one);
    QCOMPARE(alerts(), (QList<int>{0, 0}));
}

void SimsLayoutTest::card_titles_stay_on_one_line() {
    World w;
    w.show(1040);
    QFrame* card = w.card(QStringLiteral("OO-5503"));
    QVERIFY(card);
    // Matched on text(), which holds the whole line even when the label draws a shortened one.
    QLabel* device = nullptr;
    for (QLabel* l : card->findChildren<QLabel*>(QStringLiteral("small")))
        if (l->isVisibleTo(card) && l->text().startsWith(QStringLiteral("OO-5503 \u00b7 ")))
            device = l;
    QVERIFY(device);
    // A second line would add a full font height, far beyond the 4 pixels allowed.
    QVERIFY2(device->height() <= device->fontMetrics().height() + 4,
             qPrintable(QStringLiteral("%1 px high").arg(device->height())));
    // Makes sure the text really is too long for the label; if the card were wide enough the
    // height check would prove nothing. What does not fit must then be found in the tooltip.
    QVERIFY(device->fontMetrics().horizontalAdvance(device->text()) > device->width());
    QVERIFY2(device->toolTip().contains(QStringLiteral("E3372h-153 HiLink Turbo Stick 4G LTE")),
             qPrintable(device->toolTip()));
    // "operator · card type" on one line too.
    QFrame* mobilis = w.card(QStringLiteral("MB-6604"));
    // The limit lies between one line and two: with a font 16 high it is 24 + 6 = 30, under the 32
    // that two lines would take.
    for (QLabel* l : mobilis->findChildren<QLabel*>())
        if (l->isVisibleTo(mobilis) && test::shown(l).startsWith(QStringLiteral("Mobilis")))
            QVERIFY2(l->height() <= QFontMetrics(l->font()).height() * 3 / 2 + 6,
                     qPrintable(QStringLiteral("%1 px high").arg(l->height())));
}

// In Arabic a figure sits on the right like its caption, not across its card.
void SimsLayoutTest::credits_sit_on_the_side_of_their_caption() {
    i18n::set_language(QStringLiteral("ar"));
    World w;
    w.page->setLayoutDirection(Qt::RightToLeft);
    w.show(1300);
    // One image serves all the measurements. At a device pixel ratio of 1 its pixels match the
    // page coordinates that rect_in() returns.
    const QImage img = w.page->grab().toImage();
    int checked = 0;
    for (const auto& info : w.three()) {
        QFrame* c = nullptr;
        // Looks the id up in all the texts of the card, and asks for a visible credit label as
        // well, since that label is measured below.
        for (QFrame* f : w.page->findChildren<QFrame*>(QStringLiteral("card")))
            if (f->isVisibleTo(w.page.get()) && test::shown_texts(f).join(u'|').contains(info.device_id) &&
                shown_child(f, QStringLiteral("balance")))
                c = f;
        QVERIFY(c);
        QLabel* caption = nullptr;
        for (QLabel* l : c->findChildren<QLabel*>(QStringLiteral("small")))
            if (l->isVisibleTo(c) && l->text() == i18n::tr("sim.balance"))
                caption = l;
        QVERIFY(caption);
        // The drawn ink is compared and not the label rectangles: a label can be as wide as its
        // card, and its rectangle would then be right wherever the text sits in it.
        const auto caption_ink = ink(img, rect_in(caption, w.page.get()));
        const auto amount_ink = ink(img, rect_in(shown_child(c, QStringLiteral("balance")), w.page.get()));
        QVERIFY(caption_ink && amount_ink);
        // Compares the right ends, the side where an Arabic line starts. The 3 pixels allow for
        // the blank margin that differs from one glyph to another.
        QVERIFY2(std::abs(caption_ink->second - amount_ink->second) <= 3,
                 qPrintable(QStringLiteral("%1: caption ends at %2, credit at %3")
                                .arg(info.device_id)
                                .arg(caption_ink->second)
                                .arg(amount_ink->second)));
        ++checked;
    }
    // The fleet figures under their titles.
    for (QFrame* tile : w.page->findChildren<QFrame*>(QStringLiteral("card"))) {
        QLabel* title = shown_child(tile, QStringLiteral("metricLabel"));
        QLabel* value = shown_child(tile, QStringLiteral("metricValue"));
        if (!title || !value || !tile->isVisibleTo(w.page.get()))
            continue;
        const auto title_ink = ink(img, rect_in(title, w.page.get()));
        const auto value_ink = ink(img, rect_in(value, w.page.get()));
        QVERIFY(title_ink && value_ink);
        QVERIFY2(std::abs(title_ink->second - value_ink->second) <= 3,
                 qPrintable(QStringLiteral("%1: title ends at %2, value at %3")
                                .arg(value->text())
                                .arg(title_ink->second)
                                .arg(value_ink->second)));
        ++checked;
    }
    // Three SIM cards and four fleet figures. Without this count, a renamed label would make the
    // second loop skip its tiles and still pass.
    QCOMPARE(checked, 3 + 4);
}

void SimsLayoutTest::amounts_keep_their_unit_in_arabic_lines() {
    i18n::set_language(QStringLiteral("ar"));
    World w;
    w.page->setLayoutDirection(Qt::RightToLeft);
    w.show(1300);
    QStringList lines;
    // Keeps lines that mix an amount with at least one character of the Arabic block, the case
    // where the surrounding text can carry the unit to the wrong side of its figure.
    for (QLabel* l : w.page->findChildren<QLabel*>())
        if (l->isVisibleTo(w.page.get()) && test::shown(l).contains(QStringLiteral(" DA")) &&
            test::shown(l).contains(QRegularExpression(QStringLiteral("[\\x{0600}-\\x{06FF}]"))))
            lines << test::shown(l);
    // The day's hint, the alerts' sentences, a card's expected balance.
    QVERIFY2(lines.size() >= 4, qPrintable(lines.join(u'|')));
    // The texts are laid out again by units_beside_figures() with a right-to-left paragraph, so
    // the check is on the string and not on the painted label.
    for (const QString& line : lines)
        QVERIFY2(units_beside_figures(line, w.page->font()), qPrintable(line));
}

void SimsLayoutTest::pin_hint_in_the_clerks_words_data() {
    QTest::addColumn<QString>("lang");
    QTest::newRow("fr") << "fr";
    QTest::newRow("ar") << "ar";
}

void SimsLayoutTest::pin_hint_in_the_clerks_words() {
    QFETCH(QString, lang);
    i18n::set_language(lang);
    World w;
    // Built straight from the stored SIM and not shown; the texts are read from its widgets.
    SimSettingsDialog dialog(*w.sims->get(QStringLiteral("DZ-7701")), w.settings);
    QStringList texts = test::shown_texts(&dialog);
    QVERIFY(texts.contains(i18n::tr("sim.settings.hint")));
    // Where the PIN is kept, in words a clerk knows, and no name of a system service.
    for (const QString& text : texts)
        QVERIFY2(!text.contains(QStringLiteral("DPAPI")), qPrintable(text));
}

void SimsLayoutTest::threshold_field_takes_what_it_uses_data() {
    // "shown" serves twice: it is the expected text of the field and, turned into a number, the
    // threshold expected in the store.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "2500"
                           << "2500";
    // The comma is refused and the digits after it still go in, so 12,5 becomes 125 and not 12.
    QTest::newRow("decimal comma dropped") << "12,5"
                                           << "125";
    QTest::newRow("group separators dropped") << "1 000.5"
                                              << "10005";
    // Digits of other scripts must come out as ASCII ones, since the test compares the text
    // itself.
    QTest::newRow("arabic-indic digits") << QString::fromUtf8("\u0665\u0660\u0660") << "500";
    QTest::newRow("eastern arabic-indic digits") << QString::fromUtf8("\u06F1\u06F2\u06F0\u06F0") << "1200";
    // Seven nines are taken; the eighth would make 99999999, over the top of 10000000, and the
    // field keeps 9999999.
    QTest::newRow("above the top refused while typing") << "99999999"
                                                        << "9999999";
    // Eight digits are accepted here, which shows that the limit is on the value and not on the
    // length.
    QTest::newRow("the top itself") << "10000000"
                                    << "10000000";
    QTest::newRow("sign and letters dropped") << "-5a"
                                              << "5";
}

// Types `text` into `field` key by key, as a keyboard of any script would.
void type_keys(QLineEdit* field, const QString& text) {
    // The events carry key code 0 and just the character as text, so the field has to work from
    // the text and not from a Latin key code. sendEvent() delivers at once, so one character is
    // settled before the next. Characters go in as single UTF-16 units, which suits the digits of
    // the table.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &release);
    }
}

// Typed key by key: what the field shows is the threshold a save stores.
void SimsLayoutTest::threshold_field_takes_what_it_uses() {
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    World w;
    std::optional<qint64> stored_before;
    // Runs while page->edit() has its dialog open. A failed QCOMPARE leaves just this lambda, so
    // check() is then not reached and nothing is accepted.
    w.script = [&](SimSettingsDialog& d) {
        auto* field = test::child<QLineEdit>(&d, QStringLiteral("threshold"));
        // Empties the field first, or the typed keys would be added to a threshold already filled
        // in.
        field->clear();
        type_keys(field, typed);
        QCOMPARE(field->text(), shown);
        d.check();
    };
    w.page->edit(QStringLiteral("DZ-7701"));
    // Retries while events run, so the dialog may be opened after edit() has returned; exactly one
    // must have been asked for.
    QTRY_COMPARE(w.prompts.of(QStringLiteral("dialog")).size(), 1);
    // Read back from the store and not from the dialog, so the whole way from key to saved value
    // is covered.
    QCOMPARE(w.sims->get(QStringLiteral("DZ-7701"))->low_threshold_da,
             std::optional<qint64>(shown.toLongLong()));
}

// After a save refused for the threshold, the error line follows the field as it changes.
void SimsLayoutTest::threshold_field_reacts_to_every_change() {
    // The dialog is built directly here because it must stay open after the refused save.
    World w;
    SimSettingsDialog dialog(*w.sims->get(QStringLiteral("DZ-7701")), w.settings);
    dialog.show();
    auto* field = test::child<QLineEdit>(&dialog, QStringLiteral("threshold"));
    auto* error = test::child<QLabel>(&dialog, QStringLiteral("rcErrSmall"));
    // A value from an older file, above the top.
    field->setText(QStringLiteral("99999999"));
    dialog.check();
    QVERIFY(error->isVisibleTo(&dialog));
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    field->setFocus();
    // Puts the cursor at the end with nothing selected, so Backspace takes one digit: 99999999
    // becomes 9999999, back under the top.
    field->end(false);
    QTest::keyClick(field, Qt::Key_Backspace);
    QCOMPARE(field->text(), QStringLiteral("9999999"));
    QVERIFY(!error->isVisibleTo(&dialog));
    // Over the top again, this time set by code; the error must return without another call to
    // check().
    field->setText(QStringLiteral("123456789"));
    QVERIFY(error->isVisibleTo(&dialog));
}

// A network name we do not know ("Orange DZ") is Latin text in an Arabic title: it goes in as an island.
void SimsLayoutTest::network_names_are_islands_in_arabic() {
    i18n::set_language(QStringLiteral("ar"));
    World w;
    w.show(1300);
    // Replaces the three modems with one whose id has no stored SIM and whose network is not among
    // those seeded.
    w.page->set_modems(
        {modem_info(QStringLiteral("XX-0001"), QStringLiteral("Orange DZ"), QStringLiteral("E3372"))});
    QStringList titles;
    // Waits up to ten seconds for the title. The list is emptied at each try, so a label seen
    // twice is not counted twice.
    QVERIFY(QTest::qWaitFor(
        [&] {
            titles.clear();
            for (QLabel* l : w.page->findChildren<QLabel*>())
                if (l->isVisibleTo(w.page.get()) && l->text().contains(QStringLiteral("Orange DZ")))
                    titles << l->text();
            return !titles.isEmpty();
        },
        10000));
    // Asks for exactly one label, whose whole text is the island; a bare name would differ by its
    // missing direction marks.
    QCOMPARE(titles, QStringList{ui::kit::island(QStringLiteral("Orange DZ"))});
}

// The room the window leaves the page beside its side bar and under its top bar, at its usual size, on
// a 1366x768 screen and at its minimum size. The page scrolls; none of its blocks is squeezed to fit.
void SimsLayoutTest::blocks_whole_in_the_window_data() {
    // The page gets 232 less than the window in width and 64 less in height: 1320x880 leaves
    // 1088x816, and 1040x680 leaves 808x616.
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QSize>("size");
    for (const char* lang : {"fr", "ar"}) {
        QTest::addRow("%s, 1320x880", lang) << QString::fromLatin1(lang) << QSize(1088, 816);
        QTest::addRow("%s, 1366x768", lang) << QString::fromLatin1(lang) << QSize(1134, 704);
        QTest::addRow("%s, 1040x680", lang) << QString::fromLatin1(lang) << QSize(808, 616);
    }
}

void SimsLayoutTest::blocks_whole_in_the_window() {
    QFETCH(QString, lang);
    QFETCH(QSize, size);
    i18n::set_language(lang);
    World w;
    w.page->setLayoutDirection(i18n::is_rtl() ? Qt::RightToLeft : Qt::LeftToRight);
    w.show(size.width(), size.height());
    QVERIFY(QTest::qWaitFor([&] { return w.card(QStringLiteral("OO-5503")) != nullptr; }, 10000));
    // The wait above ends as soon as the card exists; these rounds let the last deletions and
    // layout requests finish before anything is measured.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    // One entry per block that does not fit; they are joined one to a line so that a failure names
    // them all at once.
    const QStringList faults = test::fit_faults(w.page.get());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
}

// Supplies main() with a QApplication, which the widgets need. Since the Q_OBJECT class lives in a
// .cpp file, its moc output has to be included after it, or the meta-object would be undefined at
// link time.
QTEST_MAIN(SimsLayoutTest)
#include "test_sims_layout.moc"
