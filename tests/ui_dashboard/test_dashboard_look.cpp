// The dashboard in the program's own fonts and style sheet, where the look depends on glyph sizes: the
// decimal comma against its digits, the ring's legend on one line each at the width of a 1366 px window.
#include "i18n/strings.h"
#include "storage/history.h"
#include "ui/dashboard/dashboard_page.h"
#include "ui/theme/stylesheet.h"
#include "ui/theme/theme.h"
#include "ui/workers/pool.h"
#include "ui_fixture.h"
#include "ui_text.h"
#include "vantro/outcome.h"

#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QStyleFactory>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>
#include <algorithm>

using namespace parlune;
using ui::dashboard::DashboardPage;

namespace {

const QDateTime kNow(QDate(2026, 3, 15), QTime(14, 30, 0));
// The page's width in a 1366 px window: the side bar takes 232.
constexpr int kPageAt1366 = 1366 - 232;

struct World : test::UiFixture {
    World() : UiFixture(Options().at(kNow).with_pool()) {}
    // A top-up closed `age_s` before now, `seconds` from its code to its end.
    void add(const QString& outcome, int age_s, int seconds) {
        const QDateTime saved = now;
        now = kNow.addSecs(-age_s);
        storage::SessionStart start;
        start.kind = QStringLiteral("transfer");
        start.method = QStringLiteral("normal");
        start.op = QStringLiteral("Mobilis");
        start.target_number = QStringLiteral("0660000000");
        start.amount_da = 500;
        const qint64 id =
            history->start_session(QStringLiteral("M1"), start.op, QStringLiteral("*610#"), start);
        history->set_outcome(id, {*parlune::vantro::status_of(outcome), QString()});
        now = now.addSecs(seconds);
        history->end_session(id, QStringLiteral("closed"));
        now = saved;
    }
};

bool settle(DashboardPage& page) {
    return QTest::qWaitFor([&] { return !page.busy(); }, 10000);
}

QFrame* frame_with(QWidget* root, const char* property, const QString& value) {
    for (QFrame* f : root->findChildren<QFrame*>())
        if (f->property(property).toString() == value && f->isVisibleTo(root))
            return f;
    return nullptr;
}

// The ink runs of a grabbed label, left to right: the first and last column of each.
QList<QPair<int, int>> ink_runs(QLabel* label) {
    QImage img(label->size(), QImage::Format_ARGB32);
    img.fill(Qt::white);
    label->render(&img);
    const int ground = 255;
    QList<QPair<int, int>> runs;
    bool in = false;
    for (int x = 0; x < img.width(); ++x) {
        bool ink = false;
        for (int y = 0; y < img.height() && !ink; ++y)
            ink = qGray(img.pixel(x, y)) < ground - 60;
        if (ink && !in)
            runs.append({x, x});
        if (ink)
            runs.last().second = x;
        in = ink;
    }
    return runs;
}

// The lines a rich-text label shows at its width.
int line_count(const QLabel* label) {
    QTextDocument doc;
    doc.setDefaultFont(label->font());
    doc.setDocumentMargin(0);
    doc.setHtml(label->text());
    doc.setTextWidth(label->contentsRect().width());
    doc.size();  // lays the blocks out
    int lines = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        lines += b.layout()->lineCount();
    return lines;
}

}  // namespace

class DashboardLookTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init() { i18n::set_language(QStringLiteral("fr")); }
    void cleanupTestCase() { i18n::set_language(QStringLiteral("fr")); }
    void decimal_comma_against_its_digits();
    void ring_legend_on_one_line_data();
    void ring_legend_on_one_line();
};

void DashboardLookTest::initTestCase() {
    ui::workers::init_dispatcher();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    ui::theme::load_fonts();
    qApp->setStyleSheet(ui::theme::stylesheet());
}

// "24,5 s" reads as one number: the comma stands against the digits around it, not apart as in "24 ,5 s".
void DashboardLookTest::decimal_comma_against_its_digits() {
    World w;
    w.add(QStringLiteral("success"), 600, 24);
    w.add(QStringLiteral("success"), 900, 25);
    DashboardPage page(*w.history, *w.sims, w.settings);
    page.resize(kPageAt1366, 900);
    page.show();
    QVERIFY(settle(page));
    QFrame* timing = frame_with(&page, "hero", QStringLiteral("timing"));
    QLabel* median = timing->findChild<QLabel*>(QStringLiteral("bigNumber"));
    QCOMPARE(test::shown(median), QStringLiteral("24,5 s"));
    // 2, 4, the comma, 5, s; where the comma's ink touches a digit's (Windows' rasteriser) one run fewer.
    const auto runs = ink_runs(median);
    QVERIFY2(runs.size() == 5 || runs.size() == 4, qPrintable(QString::number(runs.size())));
    // Inside "24,5" every gap is alike: the comma sits as close as the digits do to each other.
    QList<int> gaps;
    QStringList shown;
    for (qsizetype i = 1; i + 1 < runs.size(); ++i) {
        gaps << runs[i].first - runs[i - 1].second - 1;
        shown << QString::number(gaps.last());
    }
    const auto [least, most] = std::minmax_element(gaps.begin(), gaps.end());
    QVERIFY2(*most - *least <= 2, qPrintable(QStringLiteral("gaps inside the number: ") + shown.join(u' ')));
}

void DashboardLookTest::ring_legend_on_one_line_data() {
    QTest::addColumn<QString>("lang");
    QTest::newRow("fr") << "fr";
    QTest::newRow("ar") << "ar";
}

// "● SMS attendu · 0 · 0 %" and its neighbours each on one line at the page's width in a 1366 px window.
void DashboardLookTest::ring_legend_on_one_line() {
    QFETCH(QString, lang);
    i18n::set_language(lang);
    World w;
    w.add(QStringLiteral("success"), 600, 20);
    DashboardPage page(*w.history, *w.sims, w.settings);
    page.setLayoutDirection(i18n::is_rtl() ? Qt::RightToLeft : Qt::LeftToRight);
    page.resize(kPageAt1366, 900);
    page.show();
    QVERIFY(settle(page));
    QCoreApplication::processEvents();
    QFrame* status = nullptr;
    for (QLabel* title : page.findChildren<QLabel*>(QStringLiteral("cardTitle")))
        if (title->text() == i18n::tr("dash.status"))
            status = qobject_cast<QFrame*>(title->parentWidget());
    QVERIFY(status);
    QList<QLabel*> legend;
    for (QLabel* l : status->findChildren<QLabel*>())
        if (l->isVisibleTo(&page) && l->text().contains(QStringLiteral("●</span>")))
            legend << l;
    QCOMPARE(legend.size(), 4);
    for (QLabel* l : legend)
        QVERIFY2(line_count(l) == 1,
                 qPrintable(test::shown(l) + QStringLiteral(" at %1 px").arg(l->width())));
}

QTEST_MAIN(DashboardLookTest)
#include "test_dashboard_look.moc"
