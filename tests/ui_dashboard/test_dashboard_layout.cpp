// The dashboard as the clerk sees it on a real screen: refreshed in place (the same widgets, a hidden page
// brought up to date when shown), amounts in bold that keep their narrow no-break space, legends that break
// only inside their names, SIM cards whose lines stay on one line and that share their row equally, rows
// mirrored as a whole in Arabic, and amounts that keep their unit beside them in Arabic lines.
#include "app/config.h"
#include "base/clock.h"
#include "i18n/strings.h"
#include "page_fit.h"
#include "storage/history.h"
#include "storage/sims.h"
#include "ui/dashboard/dashboard_page.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/format.h"
#include "ui/kit/islands.h"
#include "ui/workers/pool.h"
#include "ui_fixture.h"
#include "ui_text.h"

#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>
#include <optional>

using namespace parlune;
using dashboard_page = parlune::ui::dashboard::DashboardPage;

namespace {

const QDateTime kNow(QDate(2026, 3, 15), QTime(14, 30, 0));
const QString kLongId = QStringLiteral("867530901234567890123456");

modem::ModemInfo modem_in(const QString& id, const QString& state, const QString& op) {
    modem::ModemInfo m;
    m.device_id = id;
    m.state = state;
    m.operator_name = op;
    return m;
}

// A world of four modems, their SIMs, and top-ups of several operators and amounts over the period.
struct World : test::UiFixture {
    World() : UiFixture(Options().at(kNow).with_pool()) {
        const QString ops[] = {QStringLiteral("Djezzy"), QStringLiteral("Mobilis"),
                               QStringLiteral("Ooredoo")};
        for (int i = 0; i < 18; ++i) {
            const QDateTime at = kNow.addSecs(-3600 * (1 + i * 5));
            add(at, modems()[i % 3], ops[i % 3],
                i % 4 == 3 ? QStringLiteral("failed") : QStringLiteral("success"), 1500);
        }
        add(kNow.addSecs(-600), modems()[0], ops[0], QStringLiteral("pending_sms"), 2000);
        sims->ensure(modems()[0], ops[0]);
        sims->set_number(modems()[0], QStringLiteral("0770001122"), std::nullopt, QStringLiteral("ussd"));
        sims->record_balance(modems()[0], 12345, QStringLiteral("ussd"));
        sims->ensure(modems()[1], ops[1]);
        sims->record_balance(modems()[1], 3420, QStringLiteral("sms"));
        sims->raise_alert(modems()[1], QStringLiteral("low_balance"));
        sims->raise_alert(modems()[1], QStringLiteral("balance_deficit"));
        sims->ensure(modems()[2], ops[2]);
    }
    static QStringList modems() {
        return {QStringLiteral("DZ-01"), QStringLiteral("MB-02"), QStringLiteral("OO-03"), kLongId};
    }
    QList<modem::ModemInfo> four() const {
        return {modem_in(modems()[0], QStringLiteral("ready"), QStringLiteral("Djezzy")),
                modem_in(modems()[1], QStringLiteral("busy"), QStringLiteral("ALG Mobilis")),
                modem_in(modems()[2], QStringLiteral("error"), QStringLiteral("Ooredoo")),
                modem_in(modems()[3], QStringLiteral("blocked"), QString())};
    }
    void add(const QDateTime& at, const QString& modem, const QString& op, const QString& outcome,
             qint64 amount) {
        const QDateTime saved = now;
        now = at;
        storage::SessionStart start;
        start.kind = QStringLiteral("transfer");
        start.method = QStringLiteral("normal");
        start.op = op;
        start.target_number = QStringLiteral("0661234567");
        start.amount_da = amount;
        const qint64 id = history->start_session(modem, op, QStringLiteral("*710*0661234567#"), start);
        history->set_outcome(id, {*vantro::status_of(outcome), QString()});
        now = at.addSecs(20);
        history->end_session(id, QStringLiteral("closed"));
        now = saved;
    }
};

bool settle(dashboard_page& page) {
    return QTest::qWaitFor([&] { return !page.busy(); }, 10000);
}

void show(QWidget& page, int width = 1300) {
    page.resize(width, 900);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
}

// Lays out pending size changes and deletes what was scheduled for deletion.
void lay_out(QWidget& page) {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    page.repaint();
}

QList<QLabel*> shown_labels(QWidget* root) {
    QList<QLabel*> out;
    for (QLabel* l : root->findChildren<QLabel*>())
        if (l->isVisibleTo(root))
            out << l;
    return out;
}

QFrame* frame_with(QWidget* root, const char* property, const QString& value) {
    for (QFrame* f : root->findChildren<QFrame*>())
        if (f->property(property).toString() == value && f->isVisibleTo(root))
            return f;
    return nullptr;
}

// The card (a frame named "card") whose title label reads `title`.
QFrame* card_titled(QWidget* root, const QString& title) {
    for (QLabel* l : shown_labels(root))
        if (l->objectName() == QLatin1String("cardTitle") && test::shown(l) == title)
            for (QWidget* w = l->parentWidget(); w; w = w->parentWidget())
                if (auto* f = qobject_cast<QFrame*>(w); f && f->objectName() == QLatin1String("card"))
                    return f;
    return nullptr;
}

// First and last columns of `rect` (in `img`) holding dark ink, the text of a label; none when blank.
std::optional<std::pair<int, int>> ink(const QImage& img, const QRect& rect) {
    std::optional<std::pair<int, int>> span;
    for (int x = std::max(0, rect.left()); x <= std::min(img.width() - 1, rect.right()); ++x)
        for (int y = std::max(0, rect.top()); y <= std::min(img.height() - 1, rect.bottom()); ++y)
            if (img.pixelColor(x, y).lightness() < 110) {
                if (!span)
                    span = std::pair{x, x};
                span->second = x;
                break;
            }
    return span;
}

// The number of dark pixels in each column of `img`, blank columns at both ends left out: where the text
// sits in its label does not matter, the order of its glyphs does.
QList<int> ink_columns(const QImage& img) {
    QList<int> out;
    for (int x = 0; x < img.width(); ++x) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            n += img.pixelColor(x, y).lightness() < 110 ? 1 : 0;
        out << n;
    }
    while (!out.isEmpty() && out.first() == 0)
        out.removeFirst();
    while (!out.isEmpty() && out.last() == 0)
        out.removeLast();
    return out;
}

int distance(const QList<int>& a, const QList<int>& b) {
    int d = 0;
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i)
        d += std::abs(a.value(i) - b.value(i));
    return d;
}

// The lines `label`'s text breaks into at `width`, as the label lays it out (word wrap).
QStringList lines_at(const QLabel* label, int width) {
    QTextDocument doc;
    doc.setDefaultFont(label->font());
    QTextOption option = doc.defaultTextOption();
    option.setTextDirection(label->layoutDirection());
    option.setWrapMode(QTextOption::WordWrap);
    doc.setDefaultTextOption(option);
    doc.setHtml(label->text());
    doc.setTextWidth(width);
    doc.size();  // lays the document out
    QStringList out;
    const QTextBlock block = doc.begin();
    const QString text = block.text();
    QTextLayout* layout = block.layout();
    for (int i = 0; i < layout->lineCount(); ++i)
        out << text.mid(layout->lineAt(i).textStart(), layout->lineAt(i).textLength());
    return out;
}

// The first character of `line` a reader sees (format characters and spaces left out).
QChar first_seen(const QString& line) {
    for (const QChar c : line)
        if (!c.isSpace() && c.category() != QChar::Other_Format)
            return c;
    return QChar();
}

// In a line laid out in `direction`, the caret after the character at `a` lies left of the caret after
// the character at `b` (inside their runs, where a caret's place is not ambiguous).
bool left_of(const QString& text, qsizetype a, qsizetype b, const QFont& font,
             Qt::LayoutDirection direction) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(direction);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(100000);
    layout.endLayout();
    return line.cursorToX(static_cast<int>(a) + 1) < line.cursorToX(static_cast<int>(b) + 1);
}

}  // namespace

class DashboardLayoutTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { ui::workers::init_dispatcher(); }
    void cleanupTestCase() { QVERIFY(ui::workers::shutdown_pool(10000)); }
    void cleanup() {
        i18n::set_language(QStringLiteral("fr"));
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    void refresh_keeps_its_widgets();
    void hidden_page_refreshes_when_shown();
    void bold_amounts_keep_their_narrow_space();
    void ring_legend_breaks_inside_its_name_only_data();
    void ring_legend_breaks_inside_its_name_only();
    void fleet_card_lines_stay_on_one_line();
    void fleet_cards_share_their_row_equally();
    void rows_mirror_in_arabic_data();
    void rows_mirror_in_arabic();
    void amounts_keep_their_unit_in_arabic_lines();
    void shares_read_left_to_right_in_arabic();
    void figures_sit_under_their_titles_in_arabic();
    void fleet_numbers_read_left_to_right();
    void network_names_are_islands_in_arabic();
    void blocks_whole_in_the_window_data();
    void blocks_whole_in_the_window();
};

void DashboardLayoutTest::refresh_keeps_its_widgets() {
    World w;
    dashboard_page page(*w.history, *w.sims, w.settings);
    show(page);
    QVERIFY(settle(page));
    page.set_modems(w.four());
    QVERIFY(settle(page));
    lay_out(page);
    const QPointer<QLabel> subtitle = page.findChild<QLabel*>(QStringLiteral("subtitle"));
    const QPointer<QFrame> first_card = frame_with(&page, "device", World::modems()[0]);
    QVERIFY(subtitle && first_card);
    const auto widgets = page.findChildren<QWidget*>().size();

    w.now = kNow.addSecs(60);
    page.refresh();
    QVERIFY(settle(page));
    lay_out(page);
    QVERIFY(subtitle);
    QCOMPARE(page.findChild<QLabel*>(QStringLiteral("subtitle")), subtitle.data());
    QCOMPARE(subtitle->text(), QStringLiteral("Mis à jour à 14:31 · recharges détectées sur ce PC"));
    QCOMPARE(page.findChildren<QWidget*>().size(), widgets);

    // Fewer modems: their cards are hidden, nothing is made, the first card stays.
    page.set_modems(w.four().mid(0, 2));
    QVERIFY(settle(page));
    lay_out(page);
    QCOMPARE(frame_with(&page, "device", World::modems()[0]), first_card.data());
    QVERIFY(!frame_with(&page, "device", World::modems()[2]));
    QCOMPARE(page.findChildren<QWidget*>().size(), widgets);
}

void DashboardLayoutTest::hidden_page_refreshes_when_shown() {
    World w;
    dashboard_page page(*w.history, *w.sims, w.settings);
    show(page);
    QVERIFY(settle(page));
    const int before = page.computations();
    page.hide();
    // Scans that change the modems while the page is hidden cost it nothing.
    page.set_modems(w.four());
    page.set_modems(w.four().mid(0, 3));
    QCOMPARE(page.computations(), before);
    QVERIFY(!page.busy());
    // Shown again: one refresh with the last list.
    page.show();
    QTRY_COMPARE(page.computations(), before + 1);
    QVERIFY(settle(page));
    QVERIFY(frame_with(&page, "device", World::modems()[2]));
    QVERIFY(!frame_with(&page, "device", World::modems()[3]));
    QTest::qWait(50);
    QCOMPARE(page.computations(), before + 1);
}

void DashboardLayoutTest::bold_amounts_keep_their_narrow_space() {
    World w;
    dashboard_page page(*w.history, *w.sims, w.settings);
    show(page);
    QVERIFY(settle(page));
    page.set_modems(w.four());
    QVERIFY(settle(page));
    lay_out(page);
    // As shown on screen: a rich-text label would have turned U+202F into a breakable space.
    QFrame* amounts_card = frame_with(&page, "chart", QStringLiteral("amounts"));
    QFrame* first_card = frame_with(&page, "device", World::modems()[0]);
    QVERIFY(amounts_card && first_card);
    QStringList amounts;
    for (QLabel* l : shown_labels(amounts_card))
        amounts << test::shown(l);
    QVERIFY2(amounts.contains(QStringLiteral("7\u202F500 DA")), qPrintable(amounts.join(u'|')));
    QStringList credit;
    for (QLabel* l : shown_labels(first_card))
        credit << test::shown(l);
    QVERIFY2(credit.contains(QStringLiteral("12\u202F345 DA")), qPrintable(credit.join(u'|')));
    for (QLabel* l : shown_labels(&page))
        if (test::shown(l).contains(QStringLiteral(" DA")) && l->text().contains(QStringLiteral("<b>")))
            QVERIFY2(!l->text().contains(QChar(0x202F)), qPrintable(l->text()));
}

void DashboardLayoutTest::ring_legend_breaks_inside_its_name_only_data() {
    QTest::addColumn<QString>("lang");
    QTest::newRow("fr") << "fr";
    QTest::newRow("ar") << "ar";
}

void DashboardLayoutTest::ring_legend_breaks_inside_its_name_only() {
    QFETCH(QString, lang);
    i18n::set_language(lang);
    World w;
    dashboard_page page(*w.history, *w.sims, w.settings);
    page.setLayoutDirection(i18n::is_rtl() ? Qt::RightToLeft : Qt::LeftToRight);
    show(page, 1078);
    QVERIFY(settle(page));
    lay_out(page);
    QList<QLabel*> legend;
    for (QLabel* l : shown_labels(card_titled(&page, i18n::tr("dash.status"))))
        if (l->text().contains(QStringLiteral("●</span>")))
            legend << l;
    QCOMPARE(legend.size(), 4);
    for (QLabel* l : legend)
        // At its width on the page, and at any width the layout may give it (never below its minimum).
        for (const int width : {l->width(), l->minimumSizeHint().width(), l->minimumSizeHint().width() + 25,
                                l->minimumSizeHint().width() + 50, l->minimumSizeHint().width() + 80}) {
            const QStringList lines = lines_at(l, width);
            QVERIFY(!lines.isEmpty());
            // The dot goes with the name: never a line of its own.
            QVERIFY2(
                std::any_of(lines.first().begin(), lines.first().end(), [](QChar c) { return c.isLetter(); }),
                qPrintable(QStringLiteral("%1 px: %2").arg(width).arg(lines.join(QStringLiteral(" / ")))));
            // A later line never starts with the figures or a separator: "0 %" stays with its count.
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QChar c = first_seen(lines[i]);
                QVERIFY2(!c.isDigit() && c != u'%' && c != u'·',
                         qPrintable(
                             QStringLiteral("%1 px: %2").arg(width).arg(lines.join(QStringLiteral(" / ")))));
            }
        }
}

void DashboardLayoutTest::fleet_card_lines_stay_on_one_line() {
    World w;
    dashboard_page page(*w.history, *w.sims, w.settings);
    show(page, 1078);
    QVERIFY(settle(page));
    page.set_modems(w.four());
    QVERIFY(settle(page));
    lay_out(page);
    QFrame* card = frame_with(&page, "device", kLongId);
    QVERIFY(card);
    QLabel* second = nullptr;
    for (QLabel* l : shown_labels(card))
        if (l->objectName() == QLatin1String("small") && l->text().contains(kLongId))
            second = l;
    QVERIFY(second);
    // One line, and the whole of it in the tooltip when it is cut.
    QVERIFY2(second->height() <= second->fontMetrics().height() + 4,
             qPrintable(QStringLiteral("%1 px high").arg(second->height())));
    QVERIFY(second->fontMetrics().horizontalAdvance(second->text()) > second->width());
    QVERIFY2(second->toolTip().contains(kLongId), qPrintable(second->toolTip()));
    // A line with room has no tooltip.
    QFrame* roomy = frame_with(&page, "device", World::modems()[0]);
    for (QLabel* l : shown_labels(roomy))
        if (l->objectName() == QLatin1String("small") && l->text().contains(World::modems()[0]))
            QVERIFY(l->toolTip().isEmpty());
}

void DashboardLayoutTest::fleet_cards_share_their_row_equally() {
    World w;
    dashboard_page page(*w.history, *w.sims, w.settings);
    show(page, 1300);
    QVERIFY(settle(page));
    page.set_modems(w.four());
    QVERIFY(settle(page));
    lay_out(page);
    QList<int> widths;
    for (const QString& id : World::modems())
        widths << frame_with(&page, "device", id)->width();
    for (int width : widths)
        QVERIFY2(std::abs(width - widths.first()) <= 1, qPrintable(QStringLiteral("widths %1 %2 %3 %4")
                                                                       .arg(widths[0])
                                                                       .arg(widths[1])
                                                                       .arg(widths[2])
                                                                       .arg(widths[3])));
}

void DashboardLayoutTest::rows_mirror_in_arabic_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("card");
    QTest::newRow("fr, by operator") << "fr"
                                     << "Par opérateur";
    QTest::newRow("fr, amounts") << "fr"
                                 << "Montants rechargés";
    QTest::newRow("ar, by operator") << "ar"
                                     << "حسب المشغل";
    QTest::newRow("ar, amounts") << "ar"
                                 << "المبالغ المشحونة";
}

// Logo, then the name beside it, the figures at the far end: in Arabic the name sits left of its logo.
void DashboardLayoutTest::rows_mirror_in_arabic() {
    QFETCH(QString, lang);
    QFETCH(QString, card);
    i18n::set_language(lang);
    const bool rtl = i18n::is_rtl();
    World w;
    dashboard_page page(*w.history, *w.sims, w.settings);
    page.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    show(page, 1300);
    QVERIFY(settle(page));
    lay_out(page);
    QFrame* frame = card_titled(&page, card);
    QVERIFY(frame);
    const QImage img = frame->grab().toImage();
    QList<QLabel*> logos;
    for (QLabel* l : shown_labels(frame))
        if (l->width() == 22 && l->height() == 22)
            logos << l;
    int checked = 0;
    for (const QString& name :
         {QStringLiteral("Djezzy"), QStringLiteral("Mobilis"), QStringLiteral("Ooredoo")}) {
        for (QLabel* l : shown_labels(frame)) {
            if (l->text() != name)
                continue;
            const QRect rect(l->mapTo(frame, QPoint(0, 0)), l->size());
            QLabel* logo = nullptr;
            for (QLabel* candidate : logos) {
                const QRect r(candidate->mapTo(frame, QPoint(0, 0)), candidate->size());
                if (std::abs(r.center().y() - rect.center().y()) <= 12)
                    logo = candidate;
            }
            QVERIFY(logo);
            const QRect logo_rect(logo->mapTo(frame, QPoint(0, 0)), logo->size());
            const auto text = ink(img, rect);
            QVERIFY(text);
            const int gap = rtl ? logo_rect.left() - text->second : text->first - logo_rect.right();
            QVERIFY2(gap >= 0 && gap <= 16, qPrintable(QStringLiteral("%1: logo %2..%3, text %4..%5")
                                                           .arg(name)
                                                           .arg(logo_rect.left())
                                                           .arg(logo_rect.right())
                                                           .arg(text->first)
                                                           .arg(text->second)));
            ++checked;
        }
    }
    QCOMPARE(checked, 3);
}

// In an Arabic line an amount reads "1 500 DA", its unit right of its figure.
void DashboardLayoutTest::amounts_keep_their_unit_in_arabic_lines() {
    i18n::set_language(QStringLiteral("ar"));
    World w;
    dashboard_page page(*w.history, *w.sims, w.settings);
    page.setLayoutDirection(Qt::RightToLeft);
    show(page);
    QVERIFY(settle(page));
    lay_out(page);
    QStringList lines;
    for (const char* where : {"today", "period"})
        for (QLabel* l : shown_labels(frame_with(&page, "hero", QString::fromLatin1(where))))
            if (l->text().contains(QStringLiteral("DA")))
                lines << l->text();
    for (QLabel* l : shown_labels(frame_with(&page, "list", QStringLiteral("recent"))))
        if (l->objectName() == QLatin1String("small") && l->text().contains(QStringLiteral("DA")))
            lines << l->text();
    QVERIFY2(lines.size() >= 3, qPrintable(lines.join(u'|')));
    const QFont font = page.font();
    for (const QString& line : lines) {
        const qsizetype unit = line.indexOf(QStringLiteral(" DA"));
        qsizetype figure = unit - 1;
        while (figure > 0 && (line[figure - 1].isDigit() || line[figure - 1] == QChar(0x202F)))
            --figure;
        QVERIFY2(left_of(line, figure, unit + 1, font, Qt::RightToLeft), qPrintable(line));
    }
}

// "84 %" keeps its sign right of its figure in Arabic lines: the ring legend, the SIM cards' rates; the
// legend reads name, count, share from the right.
void DashboardLayoutTest::shares_read_left_to_right_in_arabic() {
    i18n::set_language(QStringLiteral("ar"));
    World w;
    dashboard_page page(*w.history, *w.sims, w.settings);
    page.setLayoutDirection(Qt::RightToLeft);
    show(page);
    QVERIFY(settle(page));
    page.set_modems(w.four());
    QVERIFY(settle(page));
    lay_out(page);
    QStringList lines;
    for (QLabel* l : shown_labels(card_titled(&page, i18n::tr("dash.status"))))
        if (l->text().contains(QStringLiteral("●</span>")))
            lines << test::shown(l);
    for (QLabel* l : shown_labels(frame_with(&page, "device", World::modems()[0])))
        if (test::shown(l).contains(u'%'))
            lines << test::shown(l);
    QCOMPARE(lines.size(), 5);
    const QFont font = page.font();
    for (const QString& line : lines) {
        const qsizetype sign = line.indexOf(u'%');
        qsizetype figure = sign - 1;
        while (figure > 0 && !line[figure - 1].isDigit())
            --figure;
        while (figure > 0 && line[figure - 1].isDigit())
            --figure;
        QVERIFY2(left_of(line, figure, sign - 1, font, Qt::RightToLeft), qPrintable(line));
    }
    // Count, then share, from the right: the count is drawn right of the share.
    const QString legend = lines.first();
    const qsizetype count = legend.indexOf(QRegularExpression(QStringLiteral("\\d")));
    const qsizetype share = legend.indexOf(u'%');
    QVERIFY2(left_of(legend, share - 2, count, font, Qt::RightToLeft), qPrintable(legend));
}

// The headline cards' big figures sit on the side of their titles: the right in Arabic.
void DashboardLayoutTest::figures_sit_under_their_titles_in_arabic() {
    i18n::set_language(QStringLiteral("ar"));
    World w;
    dashboard_page page(*w.history, *w.sims, w.settings);
    page.setLayoutDirection(Qt::RightToLeft);
    show(page);
    QVERIFY(settle(page));
    lay_out(page);
    for (const char* where : {"today", "period", "timing"}) {
        QFrame* card = frame_with(&page, "hero", QString::fromLatin1(where));
        QVERIFY(card);
        const QImage img = card->grab().toImage();
        QLabel* title = nullptr;
        QLabel* figure = nullptr;
        for (QLabel* l : shown_labels(card)) {
            if (l->objectName() == QLatin1String("cardTitle"))
                title = l;
            if (l->objectName() == QLatin1String("bigNumber"))
                figure = l;
        }
        QVERIFY(title && figure);
        // Ink that differs from the card's own colour, light on the dark card too.
        const QColor ground = img.pixelColor(card->width() / 2, 3);
        auto edge = [&](QLabel* l) {
            const QRect r(l->mapTo(card, QPoint(0, 0)), l->size());
            int right = -1;
            for (int x = r.left(); x <= r.right(); ++x)
                for (int y = r.top(); y <= r.bottom(); ++y)
                    if (std::abs(img.pixelColor(x, y).lightness() - ground.lightness()) > 100)
                        right = x;
            return right;
        };
        QVERIFY2(std::abs(edge(title) - edge(figure)) <= 4,
                 qPrintable(QStringLiteral("%1: title ends at %2, figure at %3")
                                .arg(QLatin1String(where))
                                .arg(edge(title))
                                .arg(edge(figure))));
    }
}

// In Arabic a SIM card's number reads as it is written, "0770 00 11 22", not group by group from the right:
// the label as painted against the same label painting the number left to right, and its groups reversed.
void DashboardLayoutTest::fleet_numbers_read_left_to_right() {
    i18n::set_language(QStringLiteral("ar"));
    World w;
    dashboard_page page(*w.history, *w.sims, w.settings);
    page.setLayoutDirection(Qt::RightToLeft);
    show(page, 1300);
    QVERIFY(settle(page));
    page.set_modems(w.four());
    QVERIFY(settle(page));
    lay_out(page);
    const QString number = ui::kit::fmt_number(QStringLiteral("0770001122"));
    QCOMPARE(number, QStringLiteral("0770 00 11 22"));
    ui::kit::ElidedLabel* identity = nullptr;
    for (auto* l : frame_with(&page, "device", World::modems()[0])->findChildren<ui::kit::ElidedLabel*>())
        if (l->text().contains(number))
            identity = l;
    QVERIFY(identity);
    QVERIFY(!identity->elided());
    const QList<int> painted = ink_columns(identity->grab().toImage());
    const QString text = identity->text();
    identity->setLayoutDirection(Qt::LeftToRight);
    identity->set_full_text(number);
    const QList<int> right = ink_columns(identity->grab().toImage());
    identity->set_full_text(QStringLiteral("22 11 00 0770"));
    const QList<int> reversed = ink_columns(identity->grab().toImage());
    identity->setLayoutDirection(Qt::RightToLeft);
    identity->set_full_text(text);
    QVERIFY2(distance(painted, right) < distance(painted, reversed),
             qPrintable(QStringLiteral("%1 from the number, %2 from its groups reversed")
                            .arg(distance(painted, right))
                            .arg(distance(painted, reversed))));
}

// A network name we do not know ("Orange DZ") is Latin text in an Arabic line: it goes in as an island.
void DashboardLayoutTest::network_names_are_islands_in_arabic() {
    i18n::set_language(QStringLiteral("ar"));
    World w;
    dashboard_page page(*w.history, *w.sims, w.settings);
    page.setLayoutDirection(Qt::RightToLeft);
    show(page, 1300);
    QVERIFY(settle(page));
    page.set_modems(
        {modem_in(QStringLiteral("XX-0001"), QStringLiteral("ready"), QStringLiteral("Orange DZ"))});
    QVERIFY(settle(page));
    QFrame* card = frame_with(&page, "device", QStringLiteral("XX-0001"));
    QVERIFY(card);
    QStringList lines;
    for (QLabel* l : shown_labels(card))
        if (l->text().contains(QStringLiteral("Orange DZ")))
            lines << l->text();
    QCOMPARE(lines, QStringList{ui::kit::island(QStringLiteral("Orange DZ")) + QStringLiteral(" · ") +
                                ui::kit::island(QStringLiteral("XX-0001"))});
}

// The room the window leaves the page beside its side bar and under its top bar, at its usual size and on
// a 1366x768 screen. The page scrolls; none of its blocks is squeezed to fit.
void DashboardLayoutTest::blocks_whole_in_the_window_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QSize>("size");
    for (const char* lang : {"fr", "ar"}) {
        QTest::addRow("%s, 1320x880", lang) << QString::fromLatin1(lang) << QSize(1088, 816);
        QTest::addRow("%s, 1366x768", lang) << QString::fromLatin1(lang) << QSize(1134, 704);
    }
}

void DashboardLayoutTest::blocks_whole_in_the_window() {
    QFETCH(QString, lang);
    QFETCH(QSize, size);
    i18n::set_language(lang);
    World w;
    dashboard_page page(*w.history, *w.sims, w.settings);
    page.setLayoutDirection(i18n::is_rtl() ? Qt::RightToLeft : Qt::LeftToRight);
    page.resize(size);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(settle(page));
    page.set_modems(w.four());
    QVERIFY(settle(page));
    lay_out(page);
    const QStringList faults = test::fit_faults(&page);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    auto* area = page.findChild<QScrollArea*>();
    QVERIFY(area);
    QVERIFY(area->verticalScrollBar()->maximum() > 0);
}

QTEST_MAIN(DashboardLayoutTest)
#include "test_dashboard_layout.moc"
