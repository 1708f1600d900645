// The history page over a real history file: filters, search, cells, the pane that follows the selection,
// manual decisions (also racing an SMS settlement), clearing and CSV export.
#include "base/log.h"
#include "finders.h"
#include "i18n/strings.h"
#include "monitor/book.h"
#include "scripted_prompts.h"
#include "storage/history.h"
#include "storage/sims.h"
#include "ui/history/history_delegate.h"
#include "ui/history/history_filter.h"
#include "ui/history/history_header.h"
#include "ui/history/history_panel.h"
#include "ui/history/history_rows.h"
#include "ui/kit/format.h"
#include "ui/kit/paint_pill.h"
#include "ui/shell/composition.h"
#include "ui/theme/stylesheet.h"
#include "ui/theme/theme.h"
#include "ui/window/main_window.h"
#include "ui/workers/pool.h"
#include "ui_fixture.h"
#include "ui_text.h"

#include <unistd.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStyleFactory>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextLayout>
#include <QTimer>
#include <QToolTip>
#include <QtTest>
#include <atomic>
#include <memory>
#include <thread>

using namespace parlune;
using parlune::ui::history::HistoryPanel;
using storage::SessionRow;
using storage::SessionStart;
using storage::StepRow;

// These types have to travel through QVariant, because QTest columns hold their values that way:
// the details_html rows carry a SessionRow and a list of StepRow, and the cells rows an optional
// amount.
Q_DECLARE_METATYPE(parlune::storage::SessionRow)
Q_DECLARE_METATYPE(parlune::storage::StepRow)
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

using Ids = QList<qint64>;
using Show = storage::HistoryQuery::Show;

// A row's outcome status as the history stores it; empty without outcome.
QString outcome_of(const SessionRow& row) {
    // Turns the status into its stored word, so a test can compare it with the plain strings of
    // its data rows. A session without outcome gives a null QString, which compares equal to an
    // empty one.
    return row.outcome ? vantro::status_text(row.outcome->status) : QString();
}

// The page's widgets, found by their names.
QTableView* table(const QWidget* p) {
    // The lookup goes by object name below whatever widget is given, so a test may pass the panel
    // itself or the main window that holds it, as the window fitting tests do.
    return test::child<QTableView>(p, QStringLiteral("historyTable"));
}
// Once the panel's reads on the pool have come back.
void settled(const QWidget* p) {
    // The one-element loop only gives the cast a name. A widget that is not a HistoryPanel, such
    // as the main window, casts to null and nothing is waited for; those tests settle the panel
    // themselves. The wait turns the event loop, which lets the reads come back, and gives up
    // after ten seconds without failing, so the check that follows reports the missing rows.
    for (const auto* panel : {qobject_cast<const HistoryPanel*>(p)})
        if (panel)
            (void)QTest::qWaitFor([panel] { return !panel->loading(); }, 10000);
}
// Counts the model's rows after waiting, because the table still holds the former rows while a
// read is on the pool.
int row_count(const QWidget* p) {
    settled(p);
    return table(p)->model()->rowCount();
}
// What the table holds for a cell, under a role.
QVariant cell(const QWidget* p, int row, int column, int role = Qt::DisplayRole) {
    // Asks the model and not the view, so the text comes back whole even where the column is too
    // narrow to paint it.
    settled(p);
    return table(p)->model()->index(row, column).data(role);
}
// Does not wait for anything: the steps in the pane are read on the pool, so callers settle first,
// through Fixture::select, a settle or a helper that waits.
QTextBrowser* details(const QWidget* p) {
    return test::child<QTextBrowser>(p, QStringLiteral("details"));
}
QLineEdit* search_box(const QWidget* p) {
    return test::child<QLineEdit>(p, QStringLiteral("search"));
}
// The chips share one object name and are told apart by their "filter" property, which holds the
// key that ui::history::filter_key gives. The empty key is the chip that shows the sessions
// unfiltered.
QPushButton* chip(const QWidget* p, const QString& key) {
    return test::child<QPushButton>(p, QStringLiteral("chip"), "filter", key);
}
// Waits first, since whether the button is hidden depends on the selected row, and a reload or a
// decision may still be replacing that row.
QPushButton* mark_ok_button(const QWidget* p) {
    settled(p);
    return test::child<QPushButton>(p, QStringLiteral("accent"));
}
QPushButton* mark_ko_button(const QWidget* p) {
    settled(p);
    return test::part<QPushButton>(p, QStringLiteral("markFailed"));
}
QPushButton* export_button(const QWidget* p) {
    return test::child<QPushButton>(p, QStringLiteral("export"));
}
QPushButton* clear_button(const QWidget* p) {
    return test::part<QPushButton>(p, QStringLiteral("clearHistory"));
}
// Looked up without waiting, because export_to_a_good_path has to see the label while the export
// is still running as well as after it.
QLabel* busy_label(const QWidget* p) {
    return test::part<QLabel>(p, QStringLiteral("exportRunning"));
}

// A data folder with the real store, SIM records and SIM book; the page's questions answered by script.
struct Fixture : test::UiFixture {
    // An export still running is waited for before the store closes.
    Fixture() : UiFixture(Options().with_pool()) {}
    // The panel is null when a test built its own page and never called make(), as
    // first_fill_when_shown does; the wait then ends at once. Otherwise the event loop turns until
    // the export reports its end, for at most five seconds.
    ~Fixture() override {
        (void)QTest::qWaitFor([this] { return !panel || !panel->export_running(); }, 5000);
    }

    // Stores one session and returns its id. With the defaults it is a closed session without
    // outcome, as add("M1", "*100#") gives. The status "open" leaves it unfinished, which is how a
    // running dialogue looks to the page. Call it before make() for rows the first fill must show,
    // or reload afterwards.
    qint64 add(const QString& modem, const QString& code, const SessionStart& extra = {},
               const QString& status = QStringLiteral("closed"), const QString& outcome = QString(),
               const QString& reason = QString(), const QString& resolved_by = QString()) {
        // The operator given here belongs to the session; a SessionStart may carry another one for
        // the top-up itself. The cells test gives two different ones and checks that the top-up's
        // is shown.
        const qint64 id = history->start_session(modem, QStringLiteral("Djezzy"), code, extra);
        if (status != QLatin1String("open"))
            history->end_session(id, status);
        // The outcome must be a word that vantro::status_of knows, such as "pending_sms", since
        // its result is dereferenced. An empty word leaves the session without outcome, so it
        // shows no pill.
        if (!outcome.isEmpty())
            history->set_outcome(id, {*vantro::status_of(outcome), reason},
                                 storage::OutcomeExtra{resolved_by});
        return id;
    }
    // A closed normal top-up whose number is stored twice, in the code and in its own field:
    // 0661234567 gives the code *710*0661234567#. It writes to the history alone, not through the
    // SIM book, so the expected balance does not move here.
    qint64 topup(const QString& number, std::optional<qint64> amount, const QString& outcome,
                 const QString& modem = QStringLiteral("M1")) {
        return add(modem, QStringLiteral("*710*") + number + QStringLiteral("#"),
                   SessionStart{QStringLiteral("transfer"), QStringLiteral("normal"),
                                QStringLiteral("Djezzy"), number, amount},
                   QStringLiteral("closed"), outcome, QStringLiteral("no_response"));
    }

    // Builds the page over the rows stored so far and waits for its first fill. It also sets the
    // scripted answer to yes, so a test that wants "no" must set default_answer after this call.
    // Without a book the page gets a null pointer and offers no decision buttons.
    HistoryPanel& make(bool with_book = true) {
        prompts.default_answer = true;
        // Runs while a box is being answered, which lets a test make something happen between the
        // question and its answer. on_question is looked up at each box, so it can be assigned or
        // replaced after make().
        prompts.on_box = [this](const test::ScriptedPrompts::Box& box) {
            if (box.kind == QLatin1String("question") && on_question)
                on_question();
        };
        // The wrapper reads dialogue_open anew at each call instead of keeping a copy, so the
        // function a test puts there takes effect whenever it is set.
        panel = std::make_unique<HistoryPanel>(*history, with_book ? book.get() : nullptr, prompts,
                                               [this] { return dialogue_open(); });
        settle();
        return *panel;
    }
    // The rows are read on the pool: what the last reload asked is shown once it came back.
    void settle() const { settle(*panel); }
    // The static form serves pages the fixture does not own, such as the main window's or one a
    // test built itself, where the member form would dereference a null panel. The result of the
    // wait is dropped: a read that never returns shows as a failed check in the caller.
    static void settle(const HistoryPanel& p) {
        (void)QTest::qWaitFor([&p] { return !p.loading(); }, 10000);
    }

    // The ids in the page's own order, newest first, taken from the panel's rows after its reads
    // are back. Tests compare them with the ids that add and topup returned.
    Ids shown() const {
        settle();
        Ids ids;
        for (const auto& r : panel->rows())
            ids << r.id;
        return ids;
    }
    // Selects through the table as a user would, relying on table row i showing rows()[i]. An id
    // that is not listed selects nothing and fails the comparison below. That comparison returns
    // from select alone, so the calling test goes on with the failure already recorded.
    void select(qint64 id) {
        settle();
        for (int i = 0; i < panel->rows().size(); ++i)
            if (panel->rows()[i].id == id)
                table(panel.get())->selectRow(i);
        QCOMPARE(panel->selected_id(), std::optional<qint64>(id));
        settle();  // its steps are read on the pool
    }
    // Needs a SIM record whose expected balance is set, so call set_expected for the same modem
    // first; both optionals are dereferenced.
    qint64 expected(const QString& modem = QStringLiteral("M1")) { return *sims->get(modem)->expected_da; }
    // ensure comes before update so that the modem has a record to change. Tests that follow the
    // balance call this before the first decision or settlement.
    void set_expected(qint64 value, const QString& modem = QStringLiteral("M1")) {
        sims->ensure(modem, QStringLiteral("Djezzy"));
        sims->update(modem, {{QStringLiteral("expected_da"), value}});
    }

    // As a member of the derived class it is destroyed before the base's store, book and prompts,
    // which the page refers to.
    std::unique_ptr<HistoryPanel> panel;
    // No dialogue runs by default. The clearing tests put a function here that reports one, from
    // the start or from its second call on.
    std::function<bool()> dialogue_open = [] { return false; };
    // Empty by default, and the hook in make() tests it before calling it.
    std::function<void()> on_question;
    // Each line joins the box's title and its text with " | ", as in "Effacer l'historique | ...",
    // so one comparison covers both.
    QStringList questions() const { return prompts.lines(QStringLiteral("question")); }
    QStringList infos() const { return prompts.lines(QStringLiteral("information")); }
    // The proposed file and the filter of each save dialog.
    QStringList saves() const {
        // One entry for each save dialog that was opened, also when the script cancelled it, so
        // the count tells how often the user was asked.
        QStringList out;
        for (const auto& box : prompts.of(QStringLiteral("save")))
            out << box.text;
        return out;
    }
};

// The program's look for the tests that measure or grab: the interface language and its direction,
// Fusion, the bundled fonts and the style sheet; back to French, the platform's style and the application's
// font after (on Windows the style is not Fusion, the style sheet leaves its font behind, and the tests after
// this one measure with them).
struct ProgramLook {
    // The style's name and the font are recorded in the initialiser list, before the body changes
    // them. Tests declare this object before their Fixture, so the page is built under the new
    // look and is gone again before the look is undone.
    explicit ProgramLook(const QString& lang)
        : style(QApplication::style()->name()), font(QApplication::font()) {
        i18n::set_language(lang);
        // Must follow set_language, since is_rtl answers for the language now in force. The
        // direction has to be set before the page is built for its widgets to inherit it.
        QApplication::setLayoutDirection(i18n::is_rtl() ? Qt::RightToLeft : Qt::LeftToRight);
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        ui::theme::load_fonts();
        qApp->setStyleSheet(ui::theme::stylesheet());
    }
    // The style sheet goes first, then the platform's style comes back, then the font, which the
    // sheet would otherwise leave changed. Direction and language return to the left-to-right
    // French the other tests start from.
    ~ProgramLook() {
        qApp->setStyleSheet(QString());
        QApplication::setStyle(QStyleFactory::create(style));
        QApplication::setFont(font);
        QApplication::setLayoutDirection(Qt::LeftToRight);
        i18n::set_language(QStringLiteral("fr"));
    }
    // A copy would restore the look a second time when it is destroyed, possibly in the middle of
    // a test that still needs it.
    ProgramLook(const ProgramLook&) = delete;
    ProgramLook& operator=(const ProgramLook&) = delete;
    // The name is kept and not the style object, because QApplication::setStyle deletes the style
    // it replaces; the destructor creates a new one from the name.
    const QString style;
    const QFont font;
};

// Thirty successful top-ups on the page, shown `width` px wide, its reads back and its first paints done;
// null when the page was never shown.
HistoryPanel* shown_successes(Fixture& f, int width) {
    // Padding to two digits gives ten-digit numbers from 0661234500 to 0661234529. The page lists
    // the newest first, so rows()[0] is ...29 and rows()[6] is ...23.
    for (int i = 0; i < 30; ++i)
        f.topup(QStringLiteral("06612345%1").arg(i, 2, 10, QLatin1Char('0')), 500, QStringLiteral("success"));
    auto& p = f.make();
    p.resize(width, 700);
    p.show();
    // Callers must check for null before using the page: without an exposed window, grabbing and
    // counting paints would tell nothing.
    if (!QTest::qWaitForWindowExposed(&p))
        return nullptr;
    f.settle();
    // Lets the paints asked for by the fill run now, so that a test counting paint events starts
    // from a quiet page.
    QTest::qWait(50);
    return &p;
}

// The threshold splits text from background: a grey of 139 counts as ink and 140 does not. Pale
// tints and the faint edges of smoothed letters stay out, so profiles of the same text compare
// well on slightly different backgrounds.
bool inked(QRgb pixel) {
    return qGray(pixel) < 140;
}

// Dark pixels per column of `image`, from its first inked column to its last.
QList<int> ink_columns(const QImage& image) {
    // The result is a profile of the text: column counts 0, 0, 3, 5, 0, 2, 0 give 3, 5, 0, 2. Gaps
    // inside are kept, since the space between glyphs is part of the shape. An image without ink
    // gives an empty list.
    QList<int> columns;
    for (int x = 0; x < image.width(); ++x) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            n += inked(image.pixel(x, y)) ? 1 : 0;
        columns << n;
    }
    // Trimming both ends makes the profile independent of margins, so a cell with padding can be
    // compared with the tight image that drawn() returns.
    while (!columns.isEmpty() && columns.first() == 0)
        columns.removeFirst();
    while (!columns.isEmpty() && columns.last() == 0)
        columns.removeLast();
    return columns;
}

// The first and last inked columns of `image`; (-1, -1) when nothing is inked.
std::pair<int, int> ink_span(const QImage& image) {
    // Scans column by column and leaves a column at its first inked pixel. With ink in columns 12
    // to 40 the result is 12 and 40; columns without ink in between do not matter.
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (inked(image.pixel(x, y))) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

// How far apart two ink profiles are: 0 the same, 1 nothing in common.
double apart(QList<int> a, QList<int> b) {
    // The shorter profile is filled up with zeros, so a difference in width counts as difference
    // in ink. For 3, 5 against 3, 1, 2 the differences add up to 6 and the ink to 14, which gives
    // about 0.43. The lists are taken by value because they are resized.
    const qsizetype n = std::max(a.size(), b.size());
    a.resize(n);
    b.resize(n);
    double diff = 0;
    double all = 0;
    for (qsizetype i = 0; i < n; ++i) {
        diff += std::abs(a[i] - b[i]);
        all += a[i] + b[i];
    }
    // Two profiles without ink give 1, not 0: a cell that painted nothing must not pass as equal
    // to a reference that is blank too.
    return all > 0 ? diff / all : 1.0;
}

// `text` drawn black on white in `font`, read in `direction`.
QImage drawn(const QString& text, const QFont& font, Qt::LayoutDirection direction) {
    // Lays the text out with QTextLayout on one line, apart from the page's own painting, and so
    // gives a reference image. The direction is explicit, which lets the same string be drawn both
    // ways for comparison.
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(direction);
    option.setWrapMode(QTextOption::NoWrap);
    // AlignAbsolute keeps left meaning left in a right-to-left text as well; otherwise the
    // alignment would be mirrored and the margin below would not hold.
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setPosition(QPointF(0, 0));
    layout.endLayout();
    // The 8 and 4 extra pixels are the margins around the text: 4 on each side and 2 above and
    // below, matching the offset it is drawn at.
    QImage image(qCeil(line.naturalTextWidth()) + 8, qCeil(line.height()) + 4, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    layout.draw(&painter, QPointF(4, 2));
    return image;
}

// Where `text` sits in the pane: its block and its position in the block; nullopt when absent.
std::optional<std::pair<QTextBlock, int>> find_in_pane(const QTextBrowser* pane, const QString& text) {
    // Gives the first block that contains the text. A text that runs across two blocks is not
    // found, so callers look for pieces that lie within one paragraph.
    for (QTextBlock b = pane->document()->begin(); b.isValid(); b = b.next())
        if (const int at = b.text().indexOf(text); at >= 0)
            return std::pair{b, at};
    return std::nullopt;
}

// The rows of a test run in French and in Arabic.
void both_languages() {
    // One string column and two rows, for tests that only need the language. Those that need more
    // columns or cases fill their own table.
    QTest::addColumn<QString>("lang");
    QTest::newRow("fr") << "fr";
    QTest::newRow("ar") << "ar";
}

// Where `copied` differs from `drawn` first, or empty when they are the same pixels.
QString first_difference(const QImage& drawn, const QImage& copied) {
    // Compares colours exactly, row by row from the top, so the message names the topmost
    // differing pixel and, within its row, the leftmost. The two colours are printed in
    // hexadecimal with their alpha.
    if (copied.size() != drawn.size())
        return QStringLiteral("sizes differ");
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            if (copied.pixel(x, y) != drawn.pixel(x, y))
                return QStringLiteral("pixel %1,%2: %3 drawn, %4 copied")
                    .arg(x)
                    .arg(y)
                    .arg(drawn.pixel(x, y), 8, 16)
                    .arg(copied.pixel(x, y), 8, 16);
    return {};
}

// The glyphs of `text` in the pane in the order they are painted, from left to right.
QList<quint32> painted_glyphs(const QTextBrowser* pane, const QString& text) {
    // Reads back what the pane laid out instead of what it was given: the glyph runs of the text's
    // range, put in order of their horizontal position. If the text was reordered by its
    // surroundings, the sequence differs from that of glyphs_left_to_right. An absent text gives
    // an empty list, which the caller must rule out before comparing.
    const auto found = find_in_pane(pane, text);
    if (!found)
        return {};
    QList<std::pair<qreal, quint32>> glyphs;
    for (const QGlyphRun& run : found->first.layout()->glyphRuns(found->second, text.size())) {
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> at = run.positions();
        for (qsizetype i = 0; i < indexes.size(); ++i)
            glyphs.append({at[i].x(), indexes[i]});
    }
    // Runs may come back in the order of the text and not of the screen, so the positions decide.
    // The stable sort keeps glyphs that share a position in their run order.
    std::stable_sort(glyphs.begin(), glyphs.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<quint32> out;
    for (const auto& g : glyphs)
        out << g.second;
    return out;
}

// The glyphs of `text` read from left to right in the font the pane shaped it with.
QList<quint32> glyphs_left_to_right(const QTextBrowser* pane, const QString& text) {
    const auto found = find_in_pane(pane, text);
    if (!found)
        return {};
    const QList<QGlyphRun> runs = found->first.layout()->glyphRuns(found->second, text.size());
    // Glyph indexes mean something only within one font, so the font is taken from the pane's own
    // run. The mapping goes character by character without shaping, which suits the digits, signs
    // and Latin letters the test looks for.
    return runs.isEmpty() ? QList<quint32>{} : runs.first().rawFont().glyphIndexesForString(text);
}

}  // namespace

// Each test builds its own Fixture, and with it its own store and page, so the tests can run in
// any order or alone. What they share is process-wide: the language, the layout direction, the
// application's style and the worker pool. A test that changes one of these must put it back or
// rely on init().
class TestHistoryPanel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the first page exists. The dispatcher has to be there before a page sends
    // its first read to the pool.
    void initTestCase() {
        ui::workers::init_dispatcher();
        i18n::set_language(QStringLiteral("fr"));
    }
    // Runs after the last test, when each Fixture has been destroyed and no page is left that
    // could ask the pool for a read.
    void cleanupTestCase() { ui::workers::shutdown_pool(5000); }
    // Runs before each data row too. Several tests switch to Arabic and do not switch back, and a
    // failed check leaves a test early, so French is set anew here.
    void init() { i18n::set_language(QStringLiteral("fr")); }

    // With nothing stored the page still has a defined state: the unfiltered chip is checked,
    // nothing is selected, the decision buttons are hidden and the pane is blank.
    void empty_history() {
        Fixture f;
        auto& p = f.make();
        QCOMPARE(row_count(&p), 0);
        QVERIFY(chip(&p, QString())->isChecked());
        QVERIFY(!p.selected_row());
        QVERIFY(!p.selected_id());
        QVERIFY(mark_ok_button(&p)->isHidden());
        QVERIFY(mark_ko_button(&p)->isHidden());
        QVERIFY(details(&p)->toPlainText().isEmpty());
    }

    void first_fill_when_shown() {
        // The window's panel reads the store at its first showing, not at start-up; a reload before counts.
        Fixture f;
        const qint64 a = f.topup(QStringLiteral("0661000001"), 500, QStringLiteral("success"));
        // Built directly, because make() uses the default that fills at construction. The empty
        // braces pass no function that tells whether a dialogue runs.
        HistoryPanel later(*f.history, f.book.get(), f.prompts, {}, ui::history::FirstFill::WhenShown);
        // One session is already in the store, so zero rows means that the page has not read it
        // yet, not that there is nothing to read.
        QCOMPARE(row_count(&later), 0);
        later.show();
        // row_count waits for the read that the first showing started.
        QCOMPARE(row_count(&later), 1);
        QCOMPARE(later.rows().first().id, a);
        f.topup(QStringLiteral("0661000002"), 200, QStringLiteral("failed"));
        later.hide();
        later.show();  // shown again: the window's own reload brings the news, not the panel
        QCOMPARE(row_count(&later), 1);
        later.reload();
        // The static settle is needed, since this page is a local one and the fixture's own panel
        // is null.
        Fixture::settle(later);
        QCOMPARE(row_count(&later), 2);
    }

    // Each chip against the rows it must show (newest first); the chip alone is checked.
    void filters_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QList<int>>("expected");  // positions in the seed list below
        // Positions count down because the page lists the newest session first and the seeds are
        // stored in list order: position 6 is the last one stored.
        QTest::newRow("all") << QString() << QList<int>{6, 5, 4, 3, 2, 1, 0};
        // The store's outcome filter keeps balance consultations with that outcome.
        QTest::newRow("success") << QStringLiteral("success") << QList<int>{5, 1};
        QTest::newRow("failed") << QStringLiteral("failed") << QList<int>{2};
        QTest::newRow("review") << QStringLiteral("review") << QList<int>{3};
        QTest::newRow("pending_sms") << QStringLiteral("pending_sms") << QList<int>{4};
        // No outcome, and every balance consultation whatever its outcome.
        QTest::newRow("sessions") << QStringLiteral("sessions") << QList<int>{6, 5, 0};
    }
    void filters() {
        QFETCH(QString, key);
        QFETCH(QList<int>, expected);
        Fixture f;
        // A braced list is evaluated from left to right, so the ids are stored in list order and
        // the expected positions hold.
        Ids seeded{
            f.add(QStringLiteral("M1"), QStringLiteral("*100#")),
            f.topup(QStringLiteral("0661234567"), 500, QStringLiteral("success")),
            f.topup(QStringLiteral("0661234568"), 500, QStringLiteral("failed")),
            f.topup(QStringLiteral("0661234569"), 500, QStringLiteral("review")),
            f.topup(QStringLiteral("0661234560"), 500, QStringLiteral("pending_sms")),
            f.add(QStringLiteral("M1"), QStringLiteral("*766#"), SessionStart{QStringLiteral("balance")},
                  QStringLiteral("closed"), QStringLiteral("success"), QStringLiteral("operator_success")),
            f.add(QStringLiteral("M2"), QStringLiteral("*101#")),
        };
        auto& p = f.make();
        QTest::mouseClick(chip(&p, key), Qt::LeftButton);
        Ids want;
        for (int i : expected)
            want << seeded[i];
        // shown() waits for the read that the click started; comparing earlier would see the rows
        // of the former filter.
        QCOMPARE(f.shown(), want);
        QCOMPARE(row_count(&p), want.size());
        // Walks the store's own list of filters, so a filter without a matching chip would show up
        // here. Exactly the clicked key may be checked.
        for (const Show show : storage::HistoryQuery::kShows) {
            const QString k = ui::history::filter_key(show);
            QCOMPARE(chip(&p, k)->isChecked(), k == key);
        }
        // A click on the checked chip keeps it checked and the same rows.
        QTest::mouseClick(chip(&p, key), Qt::LeftButton);
        QVERIFY(chip(&p, key)->isChecked());
        QCOMPARE(f.shown(), want);
    }

    // Reading a session's steps, and the checks before clearing, never hold the interface thread on the
    // store.
    void details_and_clearing_read_on_the_pool() {
        Fixture f;
        const qint64 id = f.topup(QStringLiteral("0661234567"), 500, QStringLiteral("review"));
        f.history->add_step(id, 0, QStringLiteral("*710#"), QStringLiteral("Transfert en cours"),
                            QStringLiteral("ussd"), 1.0);
        f.topup(QStringLiteral("0661234568"), 500, QStringLiteral("success"));
        auto& p = f.make();
        f.prompts.default_answer = true;
        // From here on the store notes the statements that this thread runs on it. The test thread
        // is the interface thread, so a read or a deletion that select or clear did not hand to
        // the pool would appear in the list.
        f.history->watch_thread(std::this_thread::get_id());
        f.select(id);
        QVERIFY(details(&p)->toPlainText().contains(QStringLiteral("Transfert en cours")));
        p.clear();
        f.settle();
        const QStringList calls = f.history->watched_statements();
        // Watching ends before the test looks into the store itself, since those reads run on this
        // same thread and would be noted too.
        f.history->watch_thread({});
        QVERIFY2(calls.isEmpty(), qPrintable(calls.join(QLatin1Char('\n'))));
        // One question was asked and answered yes, and the history is empty, which shows that the
        // clearing really ran while the thread was watched.
        QCOMPARE(f.questions().size(), 1);
        QVERIFY(f.history->list_sessions().isEmpty());
        QCOMPARE(row_count(&p), 0);
    }

    void search_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<int>>("expected");
        // The number is stored without spaces. Spaces around and between the typed digits must not
        // matter, so a number copied in its displayed grouping finds its row.
        QTest::newRow("number with spaces around") << QStringLiteral("  0661 23 45 67 ") << QList<int>{0};
        QTest::newRow("partial number") << QStringLiteral("0661") << QList<int>{1, 0};
        // Text made of spaces alone counts as no search at all and leaves the four rows listed.
        QTest::newRow("only spaces") << QStringLiteral("   ") << QList<int>{3, 2, 1, 0};
        // Here the space is on the other side: the stored code is "*123* 1#", and the text typed
        // without it still matches.
        QTest::newRow("code typed without its spaces") << QStringLiteral("*123*1#") << QList<int>{2};
        QTest::newRow("code, exact case") << QStringLiteral("*ABC#") << QList<int>{3};
        // Codes are matched with their case, unlike modem ids, where "sim-mob" finds both
        // SIM-MOB-01 and SIM-MOB-02.
        QTest::newRow("code, other case") << QStringLiteral("*abc#") << QList<int>{};
        QTest::newRow("modem id, any case") << QStringLiteral("sim-mob") << QList<int>{3, 1};
        QTest::newRow("modem id, partial") << QStringLiteral("86753") << QList<int>{2};
        QTest::newRow("nothing matches") << QStringLiteral("0799") << QList<int>{};
    }
    void search() {
        QFETCH(QString, typed);
        QFETCH(QList<int>, expected);
        Fixture f;
        Ids seeded{
            f.topup(QStringLiteral("0661234567"), 500, QStringLiteral("success"), QStringLiteral("M1")),
            f.topup(QStringLiteral("0661999999"), 500, QStringLiteral("review"),
                    QStringLiteral("SIM-MOB-01")),
            f.add(QStringLiteral("867530901234567"), QStringLiteral("*123* 1#")),
            f.add(QStringLiteral("SIM-MOB-02"), QStringLiteral("*ABC#")),
        };
        auto& p = f.make();
        // Types key by key, so the text changes many times before it is complete. The rows that
        // count are those shown once the page has settled on the final text.
        QTest::keyClicks(search_box(&p), typed);
        settled(&p);
        Ids want;
        for (int i : expected)
            want << seeded[i];
        QCOMPARE(f.shown(), want);
    }

    void search_looks_among_the_newest_500() {
        Fixture f;
        const qint64 old = f.topup(QStringLiteral("0661111111"), 100, QStringLiteral("success"));
        // The 500 newer sessions are stored in a single transaction instead of one each. They push
        // the first top-up to place 501, just outside what the page loads.
        f.history->transaction([&] {
            for (int i = 0; i < 500; ++i)
                f.add(QStringLiteral("M1"), QStringLiteral("*100#"));
        });
        auto& p = f.make();
        QCOMPARE(p.rows().size(), 500);
        QVERIFY(!f.shown().contains(old));
        search_box(&p)->setText(QStringLiteral("0661111111"));
        settled(&p);
        // The top-up is in the store but beyond the 500 newest, and the search box looks through
        // these alone.
        QVERIFY(p.rows().isEmpty());
        search_box(&p)->clear();
        settled(&p);
        // A chip works differently from the search: the store selects by outcome before the limit
        // applies, so the old top-up is now among the newest 500 that match.
        p.set_filter(Show::Success);
        Fixture::settle(p);
        QCOMPARE(f.shown(), Ids{old});
    }

    // Cell texts, alignment and pills of one stored row.
    void cells_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("status");
        QTest::addColumn<std::optional<qint64>>("amount");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("resolved_by");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("status_text");
        QTest::addColumn<QString>("amount_text");
        QTest::addColumn<QString>("tooltip");  // "-" : no pill at all
        // Thousands are separated by a narrow no-break space, U+202F, so 12500 reads as 12 500 DA
        // without breaking. The kind of session is named by its method here.
        QTest::newRow("normal top-up decided by hand")
            << "normal"
            << "transfer"
            << "closed" << std::optional<qint64>(12500) << "success"
            << "manual"
            << "Recharge normale"
            << "Terminée" << QStringLiteral("12\u202F500 DA") << "décidé manuellement";
        // An outcome whose resolver is unknown still gets its pill; only the tooltip, which names
        // who decided, is empty.
        QTest::newRow("outcome without resolver") << "normal"
                                                  << "transfer"
                                                  << "no_response" << std::optional<qint64>(500) << "review"
                                                  << ""
                                                  << "Recharge normale"
                                                  << "Sans réponse"
                                                  << "500 DA"
                                                  << "";
        QTest::newRow("manual session") << ""
                                        << "manual"
                                        << "cancelled" << std::optional<qint64>() << ""
                                        << ""
                                        << "Session manuelle"
                                        << "Annulée"
                                        << ""
                                        << "-";
        // "mystery" has no message, so the type falls back to the stored kind, "transfer". An
        // amount of 0 is shown as an empty cell, the same as no amount.
        QTest::newRow("method without message shows the raw kind")
            << "mystery"
            << "transfer"
            << "closed" << std::optional<qint64>(0) << "failed"
            << "sms"
            << "transfer"
            << "Terminée"
            << ""
            << "confirmé par SMS";
        // With an empty method the type is named by the kind. A status that has no message is
        // shown as stored, so an unknown word stays visible instead of leaving the cell empty.
        QTest::newRow("status without message as stored") << ""
                                                          << "offer_menu"
                                                          << "weird" << std::optional<qint64>() << ""
                                                          << ""
                                                          << "Menu des offres"
                                                          << "weird"
                                                          << ""
                                                          << "-";
    }
    void cells() {
        QFETCH(QString, method);
        QFETCH(QString, kind);
        QFETCH(QString, status);
        QFETCH(std::optional<qint64>, amount);
        QFETCH(QString, outcome);
        QFETCH(QString, resolved_by);
        Fixture f;
        // The reason is "manual" in each row, while the tooltips expected differ with the resolver
        // alone: the tooltip follows resolved_by, not the reason.
        f.add(QStringLiteral("M1"), QStringLiteral("*710*0661234567#"),
              SessionStart{kind, method, QStringLiteral("Mobilis"), QStringLiteral("0661234567"), amount},
              status, outcome, QStringLiteral("manual"), resolved_by);
        auto& p = f.make();
        QCOMPARE(row_count(&p), 1);
        QCOMPARE(cell(&p, 0, 1).toString(), QStringLiteral("M1"));
        QCOMPARE(cell(&p, 0, 2).toString(), QStringLiteral("Mobilis"));  // the top-up's operator first
        QTEST(cell(&p, 0, 3).toString(), "type");
        // The number is stored as ten digits and shown in groups of 4, 2, 2 and 2.
        QCOMPARE(cell(&p, 0, 4).toString(), QStringLiteral("0661 23 45 67"));
        QTEST(cell(&p, 0, 5).toString(), "amount_text");
        QCOMPARE(cell(&p, 0, 5, Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
        // No step was stored for this session, so the count is shown as "0" and not left empty.
        QCOMPARE(cell(&p, 0, 8).toString(), QStringLiteral("0"));
        QTEST(cell(&p, 0, 9).toString(), "status_text");
        QFETCH(QString, tooltip);
        // The pill is painted from the result cell: its text, tone and tooltip.
        const int pill = ui::history::kResultColumn;
        // Without outcome the result cell has neither text nor tone, and the test ends here
        // because the pill's checks below would not apply.
        if (tooltip == QLatin1String("-")) {
            QCOMPARE(cell(&p, 0, pill).toString(), QString());
            QCOMPARE(cell(&p, 0, pill, ui::history::kToneRole).toString(), QString());
            return;
        }
        QCOMPARE(cell(&p, 0, pill).toString(), i18n::tr(QStringLiteral("outcome.") + outcome));
        // The tone is the untranslated status word, which selects the pill's colours; the display
        // text is its translation.
        QCOMPARE(cell(&p, 0, pill, ui::history::kToneRole).toString(), outcome);
        QCOMPARE(cell(&p, 0, pill, Qt::ToolTipRole).toString(), tooltip);
    }

    void table_frame() {
        Fixture f;
        auto& p = f.make();
        QTableView* t = table(&p);
        QCOMPARE(t->model()->columnCount(), 10);
        QCOMPARE(t->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("OPÉRATEUR"));
        QCOMPARE(t->model()->headerData(8, Qt::Horizontal).toString(), QStringLiteral("ÉTAPES"));
        // The result column is fixed at 140 px, while the others stay interactive and the last one
        // stretches over what remains.
        QCOMPARE(t->horizontalHeader()->sectionResizeMode(6), QHeaderView::Fixed);
        QCOMPARE(t->columnWidth(6), 140);
        QCOMPARE(t->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
        QVERIFY(t->horizontalHeader()->stretchLastSection());
        QCOMPARE(t->verticalHeader()->defaultSectionSize(), 44);
        // The page relies on table row i showing rows()[i], newest first. Sorting in the view
        // would break that link between what is highlighted and what is selected.
        QVERIFY(!t->isSortingEnabled());
    }

    // A row that showed a pill shows none once a session without outcome takes its place, and a kept pill
    // follows its new row's outcome.
    void pills_follow_their_rows() {
        // Row 0 is watched throughout while the search puts other sessions in it: first the
        // success, then the session without outcome, then the one to verify, and last the success
        // again after it was changed to failed.
        Fixture f;
        const qint64 plain = f.add(QStringLiteral("M1"), QStringLiteral("*100#"));
        f.topup(QStringLiteral("0661234567"), 500, QStringLiteral("review"));
        const qint64 won = f.topup(QStringLiteral("0661234568"), 500, QStringLiteral("success"));
        auto& p = f.make();
        const auto tone = [&p] { return cell(&p, 0, 6, ui::history::kToneRole).toString(); };
        QCOMPARE(tone(), QStringLiteral("success"));
        search_box(&p)->setText(QStringLiteral("*100#"));
        settled(&p);
        QCOMPARE(f.shown(), Ids{plain});
        QCOMPARE(tone(), QString());
        QCOMPARE(cell(&p, 0, 6).toString(), QString());
        QCOMPARE(cell(&p, 0, 6, Qt::ToolTipRole).toString(), QString());
        search_box(&p)->setText(QStringLiteral("0661234567"));
        settled(&p);
        QCOMPARE(tone(), QStringLiteral("review"));
        QCOMPARE(cell(&p, 0, 6).toString(), QStringLiteral("À vérifier"));
        // Changes the outcome in the store behind the page's back. Emptying the search box below
        // makes the page read again, and the pill must follow.
        f.history->set_outcome(won, {vantro::Status::Failed, QStringLiteral("manual")},
                               storage::OutcomeExtra{QStringLiteral("manual")});
        search_box(&p)->clear();
        settled(&p);
        QCOMPARE(tone(), QStringLiteral("failed"));
        QCOMPARE(cell(&p, 0, 6, Qt::ToolTipRole).toString(), QStringLiteral("décidé manuellement"));
    }

    // The painted pill has its outcome's background (the tint over the cell) at the leading side of the
    // result cell, in both directions.
    void pill_pixels_data() {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<bool>("rtl");
        // Four outcomes in two directions give eight rows; the expected colour comes from the same
        // pill_colors table the page uses.
        for (const char* outcome : {"success", "failed", "review", "pending_sms"}) {
            QTest::addRow("%s, left to right", outcome) << QString::fromLatin1(outcome) << false;
            QTest::addRow("%s, right to left", outcome) << QString::fromLatin1(outcome) << true;
        }
    }
    void pill_pixels() {
        QFETCH(QString, outcome);
        QFETCH(bool, rtl);
        Fixture f;
        // Stored first, so it is listed second: row 1 is the one without a pill that the end of
        // the test looks at, and row 0 the top-up.
        f.add(QStringLiteral("M1"), QStringLiteral("*100#"));
        f.topup(QStringLiteral("0661234567"), 500, outcome);
        auto& p = f.make();
        p.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        p.resize(1200, 700);
        p.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p));
        QTableView* t = table(&p);
        // The rectangle is in viewport coordinates, which is what grab on the viewport expects.
        // Right to left, the column simply lies elsewhere and visualRect follows it.
        const QRect cell = t->visualRect(t->model()->index(0, ui::history::kResultColumn));
        const QImage shot = t->viewport()->grab(cell).toImage();
        const int y = shot.height() / 2;
        // The cell's own background, at its trailing end, under the translucent tint.
        const QColor under = shot.pixelColor(rtl ? 2 : shot.width() - 3, y);
        const QColor tint = ui::kit::pill_colors(outcome).background;
        // The usual blend of a translucent colour over an opaque one, in whole numbers: a
        // background of 255 under a tint of 0 with alpha 51 gives 255 * 204 / 255 = 204.
        const auto mix = [&](int a, int b) { return (a * (255 - tint.alpha()) + b * tint.alpha()) / 255; };
        const QColor expected(mix(under.red(), tint.red()), mix(under.green(), tint.green()),
                              mix(under.blue(), tint.blue()));
        // If the blended colour equalled the bare cell, each background pixel would count as a hit
        // and the test would prove nothing.
        QVERIFY(under != expected);
        QList<int> hits;
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // A difference of up to 3 per channel is accepted, since the painter may round the
            // blend differently. The pill's text crosses this middle line, so the hits need not be
            // contiguous.
            if (std::abs(c.red() - expected.red()) <= 3 && std::abs(c.green() - expected.green()) <= 3 &&
                std::abs(c.blue() - expected.blue()) <= 3)
                hits << x;
        }
        QVERIFY2(hits.size() >= 20,
                 qPrintable(QStringLiteral("%1 pixels of the pill colour").arg(hits.size())));
        // Near the leading edge of the cell, the trailing end left bare.
        if (rtl)
            QVERIFY(hits.last() >= shot.width() - 24 && hits.first() > 10);
        else
            QVERIFY(hits.first() < 24 && hits.last() < shot.width() - 10);
        // A row without outcome has no pill.
        const QImage plain = t->viewport()->grab(t->visualRect(t->model()->index(1, 6))).toImage();
        // Each pixel on the middle line must equal the one near the trailing edge, so neither a
        // pill nor text may be left in this cell.
        for (int x = 0; x < plain.width(); ++x)
            QCOMPARE(plain.pixelColor(x, plain.height() / 2),
                     plain.pixelColor(rtl ? 2 : plain.width() - 3, plain.height() / 2));
    }

    // A cell's text shown again is copied from the pixels it gave when it was kept: those pixels must be
    // the ones drawing it anew gives, on a plain row and on the selected one, in both languages (Arabic
    // texts shaped right to left).
    void texts_copied_as_drawn_data() { both_languages(); }
    void texts_copied_as_drawn() {
        QFETCH(QString, lang);
        const ProgramLook look(lang);
        Fixture f;
        // The rows mix long and short texts, and cells with and without a pill, so that different
        // kinds of cell go through both ways of drawing.
        f.add(QStringLiteral("A-VERY-LONG-MODEM-IDENTIFIER-01"), QStringLiteral("*100#"));
        f.topup(QStringLiteral("0661234567"), 1234500, QStringLiteral("review"));
        f.topup(QStringLiteral("0770123456"), 500, QStringLiteral("success"));
        f.add(QStringLiteral("M2"), QStringLiteral("*222#"));
        auto& p = f.make();
        p.resize(1200, 700);
        p.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p));
        f.settle();
        QTableView* t = table(&p);
        t->selectRow(1);
        auto* cells = qobject_cast<ui::history::HistoryDelegate*>(t->itemDelegate());
        QVERIFY(cells);
        // Covers the four rows from the top of the viewport to the bottom of row 3, at the full
        // width of the viewport.
        const QRect rows(0, 0, t->viewport()->width(), t->rowViewportPosition(3) + t->rowHeight(3));
        // With keeping off the delegate draws each text anew, and this image is the reference for
        // the two below.
        cells->set_keeping(false);
        const QImage drawn = t->viewport()->grab(rows).toImage();
        cells->set_keeping(true);
        // Shown by the page itself and by this grab: kept.
        const QImage kept = t->viewport()->grab(rows).toImage();
        // Proves that texts were really kept. Without this check a delegate that never copies
        // would pass the comparison too.
        QVERIFY2(cells->kept_texts() >= 10, qPrintable(QString::number(cells->kept_texts())));
        // The second grab with keeping on can take its texts from those kept before, so it tests
        // the copies and not their first drawing.
        const QImage copied = t->viewport()->grab(rows).toImage();
        for (const QImage* image : {&kept, &copied})
            if (const QString difference = first_difference(drawn, *image); !difference.isEmpty())
                QFAIL(qPrintable(difference));
    }

    // The page's table paints its cells itself: the same pixels as Qt's own table view over the same model,
    // delegate, selection, widths and scrolled position, for the whole viewport and for parts of it (cut
    // through cells, or below the last row), in both languages.
    void cells_painted_as_a_plain_table_view_data() { both_languages(); }
    void cells_painted_as_a_plain_table_view() {
        QFETCH(QString, lang);
        const ProgramLook look(lang);
        Fixture f;
        // At 900 px the columns have to give way, so cut texts are among those compared.
        HistoryPanel* shown = shown_successes(f, 900);
        QVERIFY(shown);
        QTableView* t = table(shown);
        // Chosen by the page: QTableView::selectRow misses the row right to left.
        shown->select_session(shown->rows()[6].id);
        f.settle();
        QCOMPARE(t->selectionModel()->selectedRows().size(), 1);
        // A position part of the way down, away from both ends, so that rows lie hidden above the
        // viewport as well as below it.
        t->verticalScrollBar()->setValue(t->verticalScrollBar()->maximum() / 3 + 7);

        // The view shares the page's model, selection and delegate but owns none of them. It is
        // declared after the fixture, so it is destroyed before the page that does.
        QTableView plain;
        // The object name is copied because style sheet rules may select by it, and the two tables
        // must match the same rules.
        plain.setObjectName(t->objectName());
        plain.setModel(t->model());
        plain.setSelectionModel(t->selectionModel());
        plain.setItemDelegate(t->itemDelegate());
        plain.setShowGrid(false);
        plain.setHorizontalScrollMode(t->horizontalScrollMode());
        plain.setVerticalScrollMode(t->verticalScrollMode());
        plain.verticalHeader()->setVisible(false);
        plain.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        plain.verticalHeader()->setDefaultSectionSize(t->verticalHeader()->defaultSectionSize());
        // Widths are not shared through the model, so they are copied now and again after the page
        // refits its columns further down.
        const auto same_widths = [&] {
            for (int c = 0; c < t->model()->columnCount(); ++c)
                plain.setColumnWidth(c, t->columnWidth(c));
        };
        same_widths();
        plain.resize(t->size());
        plain.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plain));
        // The checks from here to the column positions are conditions for comparing pixels: the
        // same viewport size, scroll position and column places. A failure here means a different
        // setup and not a different drawing.
        QCOMPARE(plain.viewport()->size(), t->viewport()->size());
        plain.verticalScrollBar()->setValue(t->verticalScrollBar()->value());
        QCOMPARE(plain.rowViewportPosition(10), t->rowViewportPosition(10));
        QCOMPARE(plain.columnViewportPosition(3), t->columnViewportPosition(3));

        // Drawn anew on both sides: copies of earlier drawings are checked on their own
        // (texts_copied_as_drawn).
        auto* cells = qobject_cast<ui::history::HistoryDelegate*>(t->itemDelegate());
        QVERIFY(cells);
        cells->set_keeping(false);
        // Grabs the same rectangle from both viewports and returns the first difference with the
        // rectangle in front of it, or an empty string when all parts match.
        const auto same = [&](const QList<QRect>& parts) {
            for (const QRect& part : parts) {
                const QImage expected = plain.viewport()->grab(part).toImage();
                const QImage painted = t->viewport()->grab(part).toImage();
                if (const QString difference = first_difference(expected, painted); !difference.isEmpty())
                    return QStringLiteral("%1,%2 %3x%4: ")
                               .arg(part.x())
                               .arg(part.y())
                               .arg(part.width())
                               .arg(part.height()) +
                           difference;
            }
            return QString();
        };
        const QRect all = t->viewport()->rect();
        // The whole viewport, then a part that starts inside a column and is 97 px tall, more than
        // two rows of 44, so its edges run through cells.
        QString difference = same({all, QRect(all.width() / 3 + 5, 30, all.width() / 4, 97)});
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        // One row left, selected: the room below it too.
        shown->findChild<QLineEdit*>(QStringLiteral("search"))->setText(QStringLiteral("0661234512"));
        f.settle();
        QTRY_COMPARE(t->model()->rowCount(), 1);
        shown->select_session(shown->rows()[0].id);
        QTRY_VERIFY(!t->verticalScrollBar()->isVisible());  // the columns fitted again to the row left
        // The page has refitted its columns to the single row left, and the plain view has to be
        // given the new widths.
        same_widths();
        QTest::qWait(20);
        QCOMPARE(plain.rowViewportPosition(0), t->rowViewportPosition(0));
        QCOMPARE(plain.columnViewportPosition(3), t->columnViewportPosition(3));
        const int end = t->rowViewportPosition(0) + t->rowHeight(0);
        // Guarantees 60 px of empty room below the row, since the parts compared next reach down
        // to 45 px below it.
        QVERIFY(end + 60 < all.bottom());
        QCOMPARE(t->selectionModel()->selectedRows().size(), 1);
        // Three parts: the whole viewport, a band from 20 px inside the row to 40 px below it, and
        // a band that begins 5 px under the row and holds no cell at all.
        difference =
            same({all, QRect(40, end - 20, all.width() - 80, 60), QRect(0, end + 5, all.width(), 40)});
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // A refill repaints the rows alone: the table's frame and the page behind it are not painted again,
    // and the rows stop above the frame's rounded bottom corners.
    void refill_paints_only_the_rows() {
        const ProgramLook look(QStringLiteral("fr"));
        Fixture f;
        HistoryPanel* shown = shown_successes(f, 1200);
        QVERIFY(shown);
        HistoryPanel& p = *shown;
        QTableView* t = table(&p);
        // Leaves at least 13 px between the last row of the viewport and the bottom of the table,
        // the room for the rounded corners. In a table 600 px high the viewport ends at 586 at the
        // latest.
        QVERIFY(t->viewport()->geometry().bottom() <= t->height() - 1 - 13);

        // What was painted, in the table's coordinates.
        struct Paints : QObject {
            QWidget* table = nullptr;
            QHash<const QObject*, QRegion> painted;
            // Adds up the painted regions per widget, moved from the widget's own coordinates into
            // the table's so they can be compared with one another. It returns false, so painting
            // goes on as usual.
            bool eventFilter(QObject* o, QEvent* e) override {
                if (e->type() == QEvent::Paint) {
                    auto* w = static_cast<QWidget*>(o);
                    painted[o] += static_cast<QPaintEvent*>(e)->region().translated(
                        table->mapFromGlobal(w->mapToGlobal(QPoint())));
                }
                return false;
            }
        } paints;
        paints.table = t;
        // Installed after shown_successes has waited for the first paints, so that what is
        // collected comes from the refill.
        for (QObject* o : std::initializer_list<QObject*>{&p, t, t->viewport()})
            o->installEventFilter(&paints);
        // The new top-up is the newest and takes row 0, so the other rows move down and the
        // viewport has to be repainted as a whole.
        f.topup(QStringLiteral("0770123456"), 1000, QStringLiteral("review"));
        p.reload();
        f.settle();
        // Paints are queued and run when the event loop turns; without this wait the regions could
        // still be empty.
        QTest::qWait(50);
        const QRect rows = t->viewport()->geometry();
        QCOMPARE(paints.painted.value(t->viewport()).boundingRect(), rows);
        // The scroll bar's range may change: it is painted with what lies behind it, beside the rows.
        QVERIFY(!paints.painted.value(t).intersects(rows));
        QVERIFY(!paints.painted.value(&p).intersects(rows));
    }

    // A refill whose columns keep their widths leaves the header as it was: the last column, stretched over
    // the room the others leave, is not shrunk to its own width and stretched back (which painted the header
    // again at every refill).
    void refill_keeps_the_header_when_its_columns_stay() {
        const ProgramLook look(QStringLiteral("fr"));
        Fixture f;
        // At 1700 px the columns have more room than they need, and the last one stretches over
        // the rest. That is the state in which a refill should leave the header alone.
        HistoryPanel* shown = shown_successes(f, 1700);
        QVERIFY(shown);
        HistoryPanel& p = *shown;
        QHeaderView* header = table(&p)->horizontalHeader();
        const int last = header->count() - 1;
        // True when the last section ends exactly at the viewport's right edge: no gap is left and
        // nothing reaches beyond it.
        const auto fills = [&] {
            return header->sectionPosition(last) + header->sectionSize(last) == header->viewport()->width();
        };
        QVERIFY(fills());
        QList<int> widths;
        for (int c = 0; c <= last; ++c)
            widths << header->sectionSize(c);

        struct Paints : QObject {
            int count = 0;
            bool eventFilter(QObject*, QEvent* e) override {
                count += e->type() == QEvent::Paint;
                return false;
            }
        } paints;
        header->viewport()->installEventFilter(&paints);
        // The added top-ups have the same modem, amount and outcome as the thirty others and
        // numbers of equal length, so the widths the columns need do not change.
        for (const QString& number : {QStringLiteral("0661234599"), QStringLiteral("0661234598")}) {
            f.topup(number, 500, QStringLiteral("success"));
            p.reload();
            f.settle();
            QTest::qWait(50);
        }
        // Two refills and not one paint of the header; the widths checked below show that it did
        // not change unpainted either.
        QCOMPARE(paints.count, 0);
        for (int c = 0; c <= last; ++c)
            QCOMPARE(header->sectionSize(c), widths[c]);
        QVERIFY(fills());
        // Narrower, the columns are fitted again and the last one still takes what is left.
        p.resize(1300, 700);
        // Which column gives way is left to the fitting: either the last or the first one being
        // narrower proves that a refit took place.
        QTRY_VERIFY(header->sectionSize(last) < widths[last] || header->sectionSize(0) < widths[0]);
        QVERIFY(header->sectionPosition(last) + header->sectionSize(last) <= header->viewport()->width());
    }

    // A header section shown again is copied from the pixels it gave: the copies match the drawing, through
    // a selection (the sections' state) and a change of style.
    void sections_copied_as_drawn_data() { both_languages(); }
    void sections_copied_as_drawn() {
        QFETCH(QString, lang);
        const ProgramLook look(lang);
        Fixture f;
        f.topup(QStringLiteral("0661234567"), 1234500, QStringLiteral("review"));
        const qint64 latest = f.topup(QStringLiteral("0770123456"), 500, QStringLiteral("success"));
        auto& p = f.make();
        p.resize(1200, 700);
        p.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p));
        f.settle();
        auto* header = qobject_cast<ui::history::HistoryHeader*>(table(&p)->horizontalHeader());
        QVERIFY(header);
        // Draws the header once with keeping off as the reference, then three times with keeping
        // on. The first of these may still draw, and the later ones can copy. The name passed in
        // tells which state failed.
        const auto same = [header](const char* when) {
            header->set_keeping(false);
            const QImage drawn = header->viewport()->grab().toImage();
            header->set_keeping(true);
            for (int showing = 0; showing < 3; ++showing) {
                const QString difference = first_difference(drawn, header->viewport()->grab().toImage());
                if (!difference.isEmpty())
                    QFAIL(qPrintable(QStringLiteral("%1, showing %2, %3")
                                         .arg(QLatin1String(when))
                                         .arg(showing)
                                         .arg(difference)));
            }
            // Makes sure that copies exist, so that equal pixels are not merely the result of
            // drawing anew each time. One section may be missing from the count.
            QVERIFY2(header->kept_sections() >= header->count() - 1, when);
        };
        // Sections drawn apart once highlighted, as a style may.
        header->setStyleSheet(QStringLiteral("QHeaderView::section:checked { background: #dfe7fd; }"));
        same("shown");
        // QFAIL and QVERIFY2 inside the lambda return from the lambda alone, so the test has to
        // ask for itself whether it failed before going on.
        if (QTest::currentTestFailed())
            return;
        // Kept from the plain state, shown with a row selected (the sections highlighted).
        header->viewport()->grab();
        header->viewport()->grab();
        const QImage plain = header->viewport()->grab().toImage();
        table(&p)->selectionModel()->setCurrentIndex(
            table(&p)->model()->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        f.settle();
        QCOMPARE(p.selected_id(), std::optional<qint64>(latest));
        // The selection must change how the header looks; otherwise outdated copies would equal
        // the right drawing and go unnoticed.
        QVERIFY(header->viewport()->grab().toImage() != plain);
        same("selected");
        if (QTest::currentTestFailed())
            return;
        header->viewport()->grab();
        header->viewport()->grab();
        // Replaces the sheet set earlier, after more grabs kept sections in the old colours.
        // Copies made before the change of style must not be shown any more.
        header->setStyleSheet(
            QStringLiteral("QHeaderView::section { background: #fde8e8; color: #7a1010; }"));
        same("restyled");
    }

    // The header's size hint is kept between refills: it must still be the one Qt measures after a
    // refill resized the sections and after the sections' style changed.
    void header_hint_follows_style() {
        const ProgramLook look(QStringLiteral("fr"));
        Fixture f;
        f.topup(QStringLiteral("0661234567"), 500, QStringLiteral("review"));
        auto& p = f.make();
        p.resize(1200, 700);
        p.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p));
        f.settle();
        auto* header = qobject_cast<ui::history::HistoryHeader*>(table(&p)->horizontalHeader());
        QVERIFY(header);
        const QSize before = header->sizeHint();
        // The qualified call bypasses the override in HistoryHeader and measures with Qt's own
        // code, which gives the value that the kept hint has to match.
        QCOMPARE(before, header->QHeaderView::sizeHint());
        // A much larger amount than in the first row, so the refill has a reason to resize the
        // sections before the hints are compared again.
        f.topup(QStringLiteral("0661234567"), 1234500, QStringLiteral("success"));
        p.reload();
        f.settle();
        QCOMPARE(header->sizeHint(), header->QHeaderView::sizeHint());
        header->setStyleSheet(QStringLiteral("QHeaderView::section { font-size: 24px; padding: 20px; }"));
        // Measured by Qt first and checked to be taller, so the comparison that follows cannot
        // pass on a style that changed nothing.
        const QSize after = header->QHeaderView::sizeHint();
        QVERIFY(after.height() > before.height());
        QCOMPARE(header->sizeHint(), after);
        // The hint must also have reached the layout: the header already has its new height here,
        // without another turn of the event loop in between.
        QCOMPARE(header->height(), after.height());
    }

    // Each column is as wide as its header and its widest cell in view, in French and in Arabic.
    void columns_fit_header_and_cells_data() {
        QTest::addColumn<QString>("lang");
        QTest::newRow("fr") << "fr";
        QTest::newRow("ar") << "ar";
    }
    void columns_fit_header_and_cells() {
        QFETCH(QString, lang);
        // Sets the language alone: the direction and style stay as they were, since this test
        // compares widths and not positions.
        i18n::set_language(lang);
        Fixture f;
        f.add(QStringLiteral("A-VERY-LONG-MODEM-IDENTIFIER-01"), QStringLiteral("*100#"));
        f.topup(QStringLiteral("0661234567"), 1234500, QStringLiteral("review"));
        auto& p = f.make();
        p.resize(1400, 900);
        p.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p));
        // Read again once the page is visible, so the widths are measured for the rows really in
        // view at this size.
        p.reload();
        Fixture::settle(p);
        QTableView* t = table(&p);
        QHeaderView* header = t->horizontalHeader();
        // Stops before the last column, which stretches, and passes over the result column, whose
        // width is fixed and checked at the end.
        for (int c = 0; c < t->model()->columnCount() - 1; ++c) {
            if (c == ui::history::kResultColumn)
                continue;
            QVERIFY2(header->sectionSize(c) >= header->sectionSizeHint(c), qPrintable(QString::number(c)));
            for (int r = 0; r < t->model()->rowCount(); ++r)
                QVERIFY2(header->sectionSize(c) >= t->sizeHintForIndex(t->model()->index(r, c)).width(),
                         qPrintable(QStringLiteral("column %1 row %2").arg(c).arg(r)));
        }
        QCOMPARE(t->columnWidth(ui::history::kResultColumn), 140);
    }

    // A row scrolled into view widens its columns (the first screenful was measured alone).
    void columns_widen_on_scroll() {
        Fixture f;
        // Stored first among 121 sessions, so it lies at the bottom. At 44 px a row, a page 700 px
        // high shows at most 15 whole rows, far from this one.
        f.add(QStringLiteral("A-VERY-LONG-MODEM-IDENTIFIER-01"), QStringLiteral("*100#"));  // listed last
        for (int i = 0; i < 120; ++i)
            f.add(QStringLiteral("M1"), QStringLiteral("*100#"));
        auto& p = f.make();
        p.resize(1400, 700);
        p.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p));
        p.reload();
        Fixture::settle(p);
        QTableView* t = table(&p);
        const QModelIndex last = t->model()->index(t->model()->rowCount() - 1, 1);
        const int needed = t->sizeHintForIndex(last).width();
        // The long modem id must not fit yet. If it did, the check after scrolling would hold
        // without any widening.
        QVERIFY(t->columnWidth(1) < needed);
        t->scrollToBottom();
        // Checked right after scrolling, without turning the event loop, so the widening has to
        // happen as part of the scroll itself.
        QVERIFY(t->columnWidth(1) >= needed);
    }

    // The selected session stays selected across reloads, at its new row, with its pane refilled.
    void reselection_keeps_the_session() {
        Fixture f;
        // Left open, as a dialogue still running, so that it can receive another step while its
        // row is selected.
        const qint64 open = f.add(QStringLiteral("M1"), QStringLiteral("*100#"), {}, QStringLiteral("open"));
        f.history->add_step(open, 0, QStringLiteral("*100#"), QStringLiteral("1. Offres"),
                            QStringLiteral("ussd"), 1.0);
        auto& p = f.make();
        f.select(open);
        QVERIFY(details(&p)->toPlainText().contains(QStringLiteral("1. Offres")));
        f.add(QStringLiteral("M2"), QStringLiteral("*101#"));
        f.add(QStringLiteral("M2"), QStringLiteral("*102#"));
        f.history->add_step(open, 1, QStringLiteral("1"), QStringLiteral("Pass 2 Go"), QStringLiteral("ussd"),
                            1.5);
        // Watches for the signal that decisions and clearing send; a plain reload must not send
        // it.
        QSignalSpy changed(&p, &HistoryPanel::changed);
        p.reload();
        Fixture::settle(p);
        QCOMPARE(p.selected_id(), std::optional<qint64>(open));
        // Two newer sessions were stored above it, so the selected one moved from row 0 to row 2
        // and the highlight has to move along.
        QCOMPARE(table(&p)->selectionModel()->selectedRows().first().row(), 2);
        // The running dialogue's new step appears without a click.
        QVERIFY(details(&p)->toPlainText().contains(QStringLiteral("Pass 2 Go")));
        QCOMPARE(changed.count(), 0);
    }

    // In Arabic a page that was never laid out (hidden in the window's stack) keeps its selection too.
    void reselection_right_to_left_before_layout() {
        // Set before the fixture so that the page is built right to left. The page is never shown,
        // so its table has had no layout when the selection is restored.
        QApplication::setLayoutDirection(Qt::RightToLeft);
        Fixture f;
        const qint64 id = f.topup(QStringLiteral("0661234567"), 500, QStringLiteral("review"));
        auto& p = f.make();
        const QModelIndex first = table(&p)->model()->index(0, 0);
        // Selects through the selection model, which needs only model indexes and no cell
        // geometry.
        table(&p)->selectionModel()->setCurrentIndex(
            first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QCOMPARE(p.selected_id(), std::optional<qint64>(id));
        f.add(QStringLiteral("M2"), QStringLiteral("*101#"));
        p.reload();
        Fixture::settle(p);
        // Put back before the comparisons, since a failed one returns at once and would leave the
        // direction to the tests that follow.
        QApplication::setLayoutDirection(Qt::LeftToRight);
        QCOMPARE(p.selected_id(), std::optional<qint64>(id));
        QVERIFY(!mark_ok_button(&p)->isHidden());
    }

    // A selected session that is no longer listed leaves nothing selected: the highlight does not move to
    // another dialogue while the pane and the buttons speak of the old one.
    void reselection_gone_clears_the_pane() {
        Fixture f;
        // The oldest of the three, so it sits in the last row. After the refill that row no longer
        // exists, and the highlight could easily land on a neighbour.
        const qint64 review = f.topup(QStringLiteral("0661234567"), 500, QStringLiteral("review"));
        f.topup(QStringLiteral("0661234568"), 500, QStringLiteral("review"));
        f.topup(QStringLiteral("0661234569"), 500, QStringLiteral("review"));
        auto& p = f.make();
        p.set_filter(Show::Review);
        Fixture::settle(p);
        f.select(review);
        QVERIFY(!mark_ok_button(&p)->isHidden());
        QVERIFY(!details(&p)->toPlainText().isEmpty());
        // Settled through the book, as an incoming SMS would do it, while the page still shows the
        // row as one to verify. The next read with this filter no longer returns it.
        f.book->resolve(review, {vantro::Status::Success, QStringLiteral("sms_confirmed")},
                        QStringLiteral("sms"));
        p.reload();
        Fixture::settle(p);
        QCOMPARE(p.rows().size(), 2);
        // The view, the panel's own selection, the pane and the buttons are checked separately,
        // since they must all let go of the old session together.
        QVERIFY(table(&p)->selectionModel()->selectedRows().isEmpty());
        QVERIFY(!p.selected_id());
        QVERIFY(details(&p)->toPlainText().isEmpty());
        QVERIFY(mark_ok_button(&p)->isHidden());
        QVERIFY(mark_ko_button(&p)->isHidden());
    }

    // The expected pieces are compared with the raw HTML and not with rendered text, so colours,
    // breaks and escapes are part of the contract.
    void details_html_data() {
        QTest::addColumn<SessionRow>("row");
        QTest::addColumn<QList<StepRow>>("steps");
        QTest::addColumn<QStringList>("contains");
        QTest::addColumn<QStringList>("lacks");
        SessionRow manual;
        manual.outcome = vantro::Outcome{vantro::Status::Success, QStringLiteral("manual")};
        manual.resolved_by = QStringLiteral("manual");
        // The first text is the outcome's reason and the one in brackets its resolver. Both are
        // stored as "manual" and therefore read the same.
        QTest::newRow("decided by hand")
            << manual << QList<StepRow>{}
            << QStringList{QStringLiteral("<p><b style='color:#06c167'>Réussie</b> — décidé manuellement "
                                          "<span style='color:#6b6b6b'>(décidé manuellement)</span></p><hr>")}
            << QStringList{};
        SessionRow bare;
        bare.outcome = vantro::Outcome{vantro::Status::Review, QString()};
        // An empty reason becomes a dash, and without a resolver the brackets are left out
        // completely, which the missing "(" proves.
        QTest::newRow("empty reason, no resolver")
            << bare << QList<StepRow>{}
            << QStringList{QStringLiteral("<p><b style='color:#c29100'>À vérifier</b> — —</p><hr>")}
            << QStringList{QStringLiteral("(")};
        // A session without outcome, for the rows that test steps: the heading paragraph with the
        // outcome must then be absent.
        const SessionRow none;
        StepRow markup{0,
                       QStringLiteral("2026-12-16 10:00:00"),
                       QStringLiteral("*1*<x>#"),
                       QStringLiteral("<b>5 DA</b> & \"ok\" 'y'\nligne 2"),
                       QStringLiteral("ussd"),
                       12.34,
                       QString()};
        // The sent code and the reply are escaped before line feeds become breaks, so the breaks
        // survive and a stored tag does not. 12.34 seconds are shown as 12,3s.
        QTest::newRow("markup escaped, line feeds broken")
            << none << QList<StepRow>{markup}
            << QStringList{QStringLiteral(
                   "<p dir='auto'><span style='color:#6b6b6b'>2026-12-16 10:00:00 · "
                   "12,3s</span><br><b>Envoyé :</b> <code>*1*&lt;x&gt;#</code><br><b>Reçu "
                   ":</b><br>&lt;b&gt;5 DA&lt;/b&gt; &amp; &quot;ok&quot; &#x27;y&#x27;"
                   "<br>ligne 2</p><hr>")}
            << QStringList{QStringLiteral("<b>5 DA</b>"), QStringLiteral("<p><b style")};
        StepRow empty{1,
                      QStringLiteral("2026-12-16 10:00:05"),
                      QStringLiteral("2"),
                      QString(),
                      QStringLiteral("none"),
                      0.0,
                      QStringLiteral("no_<response>")};
        // An empty reply is shown as a dash in italics, so the reader can tell it from missing
        // text. The error follows on its own line, escaped as well.
        QTest::newRow("empty reply and an error")
            << none << QList<StepRow>{empty}
            << QStringList{QStringLiteral("· 0,0s</span>"), QStringLiteral(":</b><br><i>—</i>"),
                           QStringLiteral(
                               "<br><span style='color:#e11900'>no_&lt;response&gt;</span></p><hr>")}
            << QStringList{};
        StepRow lf{2,
                   QStringLiteral("2026-12-16 10:00:09"),
                   QString(),
                   QStringLiteral("\n"),
                   QStringLiteral("sms"),
                   0.05,
                   QString()};
        // A reply of a single line feed is not empty: one break ends the label, the second is the
        // line feed itself, and no dash appears. The channel "sms" adds its name to the label.
        QTest::newRow("sms with only a line feed")
            << none << QList<StepRow>{lf} << QStringList{QStringLiteral("<b>Reçu (SMS) :</b><br><br></p>")}
            << QStringList{QStringLiteral("<i>—</i>")};
    }
    void details_html() {
        QFETCH(SessionRow, row);
        QFETCH(QList<StepRow>, steps);
        QFETCH(QStringList, contains);
        QFETCH(QStringList, lacks);
        // Called as a plain function without a page or a store, so these rows test the text
        // building alone.
        const QString html = ui::history::details_html(row, steps);
        for (const QString& c : contains)
            QVERIFY2(html.contains(c), qPrintable(html));
        for (const QString& l : lacks)
            QVERIFY2(!html.contains(l), qPrintable(html));
    }

    // In Arabic the sent code is isolated left to right inside its line; French keeps the plain form.
    void details_sent_code_reads_left_to_right_in_arabic() {
        // The angle brackets show that escaping and the isolating characters work together: the
        // marks go around the escaped code.
        const StepRow step{0,
                           QStringLiteral("2026-12-16 10:00:00"),
                           QStringLiteral("*610*<1>#"),
                           QString(),
                           QStringLiteral("ussd"),
                           1.0,
                           QString()};
        i18n::set_language(QStringLiteral("ar"));
        const QString ar = ui::history::details_html(SessionRow{}, {step});
        i18n::set_language(QStringLiteral("fr"));
        const QString fr = ui::history::details_html(SessionRow{}, {step});
        // U+2066 opens a left-to-right isolate and U+2069 closes it. Without them the signs and
        // digit groups could change places within an Arabic line.
        QVERIFY2(ar.contains(QStringLiteral("<code>\u2066*610*&lt;1&gt;#\u2069</code>")), qPrintable(ar));
        QVERIFY2(fr.contains(QStringLiteral("<code>*610*&lt;1&gt;#</code>")), qPrintable(fr));
    }

    // A comma in French, a point in Arabic.
    void elapsed_text_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << "fr" << 0.0 << "0,0";
        QTest::newRow("12.34") << "fr" << 12.34 << "12,3";
        QTest::newRow("2.4") << "fr" << 2.4 << "2,4";
        // 0.25 is exactly representable in binary, so this is a true tie between 0.2 and 0.3, and
        // the even digit wins.
        QTest::newRow("half goes to even") << "fr" << 0.25 << "0,2";
        QTest::newRow("ar 39") << "ar" << 39.0 << "39.0";
        QTest::newRow("ar half goes to even") << "ar" << 0.25 << "0.2";
    }
    void elapsed_text() {
        QFETCH(QString, lang);
        QFETCH(double, seconds);
        i18n::set_language(lang);
        QTEST(ui::history::elapsed_text(seconds), "text");
    }

    // Stored outside text reaches the pane and the table as text, never as markup or a link.
    void markup_in_a_stored_reply_is_text() {
        Fixture f;
        const qint64 id = f.add(QStringLiteral("<b>M1</b>"), QStringLiteral("*1#<i>"));
        f.history->add_step(id, 0, QStringLiteral("*1#<i>"),
                            QStringLiteral("<a href='http://x'>lien</a> <img src=x> &amp;"),
                            QStringLiteral("ussd"), 1.0);
        auto& p = f.make();
        f.select(id);
        const QString text = details(&p)->toPlainText();
        // If the reply had been taken as HTML, the tags would be gone from the plain text and
        // &amp; would read as a single &. Finding the stored text unchanged rules out both.
        QVERIFY2(text.contains(QStringLiteral("<a href='http://x'>lien</a> <img src=x> &amp;")),
                 qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("*1#<i>")));
        // Neither kind of link opening is on, so even a link in the pane would lead nowhere.
        QVERIFY(!details(&p)->openLinks());
        QVERIFY(!details(&p)->openExternalLinks());
        QCOMPARE(cell(&p, 0, 1).toString(), QStringLiteral("<b>M1</b>"));
    }

    // A reply of one line of a million characters (the client takes up to 4 MiB): selecting its row lays
    // out a bounded copy at once, while the store keeps it whole.
    void long_reply_shown_bounded() {
        Fixture f;
        const qint64 id = f.add(QStringLiteral("M1"), QStringLiteral("*100#"));
        QString line;
        // Ten characters at a time up to exactly 1,000,000, without a space or a line feed where
        // the layout could break the line.
        while (line.size() < 1000000)
            line += QStringLiteral("0123456789");
        f.history->add_step(id, 0, QStringLiteral("*100#"), line, QStringLiteral("ussd"), 1.0);
        // A short step after the long one, so the pane has something to lay out beyond the reply
        // that is cut.
        f.history->add_step(id, 1, QStringLiteral("1"), QStringLiteral("Merci, a bientot"),
                            QStringLiteral("ussd"), 0.5);
        auto& p = f.make();
        p.resize(1366, 768);
        p.show();
        QElapsedTimer t;
        t.start();
        f.select(id);
        // Grabbing forces the layout and the painting, which would otherwise wait for a later turn
        // of the event loop and escape the measurement.
        details(&p)->grab();  // laid out and painted
        const qint64 ms = t.elapsed();
        QVERIFY2(ms < 3000, qPrintable(QStringLiteral("%1 ms").arg(ms)));
        const QString text = details(&p)->toPlainText();
        // The beginning of the reply is shown unchanged, the whole pane stays below 20,000
        // characters, and a note says that characters were left out.
        QVERIFY(text.contains(line.left(1000)));
        QVERIFY2(text.size() < 20000, qPrintable(QString::number(text.size())));
        QVERIFY2(text.contains(QStringLiteral("caractère(s) non affiché(s)")), qPrintable(text.right(300)));
        // The limit belongs to the display alone: the store returns the million characters.
        QCOMPARE(f.history->list_steps(id).first().received, line);
    }

    void decision_buttons_data() {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<bool>("with_book");
        QTest::addColumn<bool>("visible");
        QTest::newRow("review") << "review" << true << true;
        QTest::newRow("pending_sms") << "pending_sms" << true << true;
        QTest::newRow("success") << "success" << true << false;
        QTest::newRow("failed") << "failed" << true << false;
        QTest::newRow("no outcome") << "" << true << false;
        // Without a book the buttons stay hidden even for an outcome that awaits a decision.
        QTest::newRow("review without a book") << "review" << false << false;
    }
    void decision_buttons() {
        QFETCH(QString, outcome);
        QFETCH(bool, with_book);
        QFETCH(bool, visible);
        Fixture f;
        const qint64 id = f.topup(QStringLiteral("0661234567"), 500, outcome);
        auto& p = f.make(with_book);
        // Nothing is selected after the first fill, so no decision is offered whatever the outcome
        // of the row.
        QVERIFY(mark_ok_button(&p)->isHidden() && mark_ko_button(&p)->isHidden());
        f.select(id);
        QCOMPARE(!mark_ok_button(&p)->isHidden(), visible);
        QCOMPARE(!mark_ko_button(&p)->isHidden(), visible);
        // Hiding follows the loss of the selection directly, not just the choice of another row.
        table(&p)->clearSelection();
        QVERIFY(mark_ok_button(&p)->isHidden() && mark_ko_button(&p)->isHidden());
    }

    // A decision on a row to verify: stored with the right resolver, the balance moved once.
    void mark_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("decision");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<qint64>("balance");
        // The SIM starts at 10000 and the top-up is 500. A decision for success counts the debit
        // and leaves 9500; failed or the answer no leaves 10000.
        QTest::newRow("review, success") << "review"
                                         << "success" << true << "success" << qint64(9500);
        QTest::newRow("review, failed") << "review"
                                        << "failed" << true << "failed" << qint64(10000);
        QTest::newRow("pending_sms, success") << "pending_sms"
                                              << "success" << true << "success" << qint64(9500);
        QTest::newRow("pending_sms, failed") << "pending_sms"
                                             << "failed" << true << "failed" << qint64(10000);
        QTest::newRow("answer no") << "review"
                                   << "success" << false << "review" << qint64(10000);
    }
    void mark() {
        QFETCH(QString, before);
        QFETCH(QString, decision);
        QFETCH(bool, yes);
        Fixture f;
        f.set_expected(10000);
        const qint64 id = f.topup(QStringLiteral("0661234567"), 500, before);
        auto& p = f.make();
        f.select(id);
        // After make(), which sets the answer to yes.
        f.prompts.default_answer = yes;
        QSignalSpy changed(&p, &HistoryPanel::changed);
        base::LogCapture logs;
        QTest::mouseClick(decision == QLatin1String("success") ? mark_ok_button(&p) : mark_ko_button(&p),
                          Qt::LeftButton);
        QCOMPARE(f.questions().size(), 1);
        const QString result = i18n::tr(QStringLiteral("outcome.") + decision);
        // Compared in full, title included. The question names the decision by its translated
        // outcome and the number and amount as the table shows them.
        QCOMPARE(
            f.questions().first(),
            QStringLiteral("Historique | Marquer cette recharge comme « %1 » ?\n\nNuméro : 0661 23 45 67\n"
                           "Montant : 500 DA\n\nLe solde attendu de la SIM sera ajusté.")
                .arg(result));
        // The standard buttons: "No", the seam's default and escape button, is the safe answer.
        const ui::kit::Question asked = f.prompts.questions().first();
        QVERIFY(asked.accept.isEmpty() && asked.abort.isEmpty());
        const auto stored = f.history->get_session(id);
        QTEST(outcome_of(*stored), "stored");
        QTEST(f.expected(), "balance");
        // A decision sends changed exactly once. The answer no sends nothing, so no other part of
        // the program refreshes for it.
        QCOMPARE(changed.count(), yes ? 1 : 0);
        if (!yes)
            return;
        // Both the resolver and the reason say that a person decided, unlike the "sms" and
        // "sms_confirmed" that a settlement leaves.
        QCOMPARE(stored->resolved_by, QStringLiteral("manual"));
        QCOMPARE(stored->outcome->reason, QStringLiteral("manual"));
        QCOMPARE(p.selected_id(), std::optional<qint64>(id));
        // The session stays selected with its new outcome, which no longer awaits a decision, so
        // the buttons disappear.
        QVERIFY(mark_ok_button(&p)->isHidden());
        QVERIFY(details(&p)->toPlainText().contains(QStringLiteral("(décidé manuellement)")));
        QVERIFY(logs.contains(QStringLiteral("session %1 -> %2").arg(id).arg(decision)));
    }

    void mark_question_without_number_or_amount() {
        Fixture f;
        const qint64 id =
            f.add(QStringLiteral("M1"), QStringLiteral("*1#"), SessionStart{QStringLiteral("transfer")},
                  QStringLiteral("closed"), QStringLiteral("review"));
        auto& p = f.make();
        f.select(id);
        // Declined on purpose: this test is about the wording, and nothing should be stored.
        f.prompts.default_answer = false;
        p.mark(vantro::Status::Failed);
        Fixture::settle(p);
        QCOMPARE(f.questions().size(), 1);
        QVERIFY(f.questions().first().contains(QStringLiteral("Numéro : —\nMontant : —")));
    }

    // The SIM checks settled the row after the last reload: the clerk's decision writes nothing, says so,
    // and the debit stays counted once.
    void mark_on_a_stale_row_writes_nothing_data() {
        QTest::addColumn<QString>("decision");
        QTest::newRow("success") << "success";
        QTest::newRow("failed") << "failed";
    }
    void mark_on_a_stale_row_writes_nothing() {
        QFETCH(QString, decision);
        Fixture f;
        f.set_expected(10000);
        const qint64 id = f.topup(QStringLiteral("0661234567"), 500, QStringLiteral("pending_sms"));
        auto& p = f.make();
        f.select(id);
        // The page still shows the row as awaiting its SMS, since nothing made it read again. The
        // settlement has counted the debit: 10000 - 500 = 9500.
        f.book->resolve(id, {vantro::Status::Success, QStringLiteral("sms_confirmed")},
                        QStringLiteral("sms"));
        QCOMPARE(f.expected(), 9500);
        QSignalSpy changed(&p, &HistoryPanel::changed);
        p.mark(*vantro::status_of(decision));
        Fixture::settle(p);
        const auto stored = f.history->get_session(id);
        // Also with the decision "success", which agrees with the stored outcome, the resolver
        // must remain "sms". With "failed" the debit must not be given back.
        QCOMPARE(outcome_of(*stored), QStringLiteral("success"));
        QCOMPARE(stored->resolved_by, QStringLiteral("sms"));
        QCOMPARE(f.expected(), 9500);
        QCOMPARE(changed.count(), 0);
        const QString pane = details(&p)->toPlainText();
        QVERIFY2(pane.contains(QStringLiteral("Décision non enregistrée")), qPrintable(pane));
        QVERIFY(pane.contains(QStringLiteral("« Réussie »")));
        // The page has read the row again: it is still selected, shows its settled outcome and
        // offers no decision.
        QCOMPARE(p.selected_id(), std::optional<qint64>(id));
        QVERIFY(mark_ok_button(&p)->isHidden());
        // The note belongs to that row only.
        table(&p)->clearSelection();
        f.select(id);
        // Selecting the same row a second time shows its plain details, so the note is not kept
        // with the session.
        QVERIFY(!details(&p)->toPlainText().contains(QStringLiteral("Décision non enregistrée")));
    }

    // A decision and an SMS settlement of the same top-up at the same moment, many times: the expected
    // balance always matches the final outcome, the debit counted at most once.
    void mark_races_an_sms_settlement() {
        Fixture f;
        // Large enough for each of the 60 rounds to count a debit of 700, at most 42000 in total,
        // without reaching zero.
        f.set_expected(100000);
        auto& p = f.make();
        int written_by_hand = 0;
        int refused = 0;
        for (int round = 0; round < 60; ++round) {
            const qint64 before = f.expected();
            // The remainders by 2, 3 and 4 vary the start, the decision and the timing
            // independently, so the rounds go through their different combinations.
            const QString start = round % 2 ? QStringLiteral("review") : QStringLiteral("pending_sms");
            const QString decision = round % 3 ? QStringLiteral("failed") : QStringLiteral("success");
            const qint64 id = f.topup(QStringLiteral("0661234567"), 700, start);
            p.reload();
            Fixture::settle(p);
            f.select(id);
            std::atomic<bool> go{false};
            std::atomic<bool> done{false};
            // Plays the monitor that receives the SMS. It holds back until the question is open,
            // and join() below therefore relies on the question having been asked.
            std::thread monitor([&] {
                while (!go.load())
                    std::this_thread::yield();
                f.book->resolve(id, {vantro::Status::Success, QStringLiteral("sms_confirmed")},
                                QStringLiteral("sms"));
                done = true;
            });
            const int asked = f.questions().size();
            f.prompts.default_answer = true;
            // The settlement starts while the clerk answers; every fourth round it ends before the answer.
            f.on_question = [&] {
                go = true;
                // Every fourth round waits for the settlement to finish, which makes the refusal
                // certain. The others yield between 0 and 1200 times to shift the moment at which
                // the two writers meet.
                if (round % 4 == 0)
                    while (!done.load())
                        std::this_thread::yield();
                else
                    for (int spin = 0; spin < (round % 7) * 200; ++spin)
                        std::this_thread::yield();
            };
            p.mark(*vantro::status_of(decision));
            Fixture::settle(p);
            // Both writers must have finished before the store is read; otherwise the balance and
            // the outcome could come from different moments.
            monitor.join();
            QCOMPARE(f.questions().size(), asked + 1);
            const auto stored = f.history->get_session(id);
            const auto raw = f.history->raw_session(id);
            // Reads the stored column itself, since it records whether the debit has been taken
            // from the balance. An empty value counts as not taken.
            const bool counted = raw->integer(QStringLiteral("debit_counted")).value_or(0) != 0;
            // Who won does not matter, only that the three facts agree: success goes with 700 less
            // and the mark set, failed with the old balance and no mark.
            if (outcome_of(*stored) == QLatin1String("success")) {
                QCOMPARE(f.expected(), before - 700);
                QVERIFY(counted);
            } else {
                QCOMPARE(outcome_of(*stored), QStringLiteral("failed"));
                QCOMPARE(f.expected(), before);
                QVERIFY(!counted);
            }
            // The note in the pane tells whether the clerk's decision came too late in this round.
            if (details(&p)->toPlainText().contains(QStringLiteral("Décision non enregistrée")))
                ++refused;
            else
                ++written_by_hand;
        }
        qInfo("decisions written %d, refused as settled meanwhile %d", written_by_hand, refused);
        // Rounds 0, 4, 8 and so on up to 56 are settled before the answer: 15 rounds in which the
        // decision has to be refused. Others may add to that by chance.
        QVERIFY(refused >= 15);
    }

    // Clearing is refused while a dialogue runs or a top-up waits for its SMS.
    void clear_refused_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("message");
        QTest::newRow("open dialogue row") << "open"
                                           << "pendant qu'une session est en cours";
        QTest::newRow("top-up awaiting its SMS") << "pending_sms"
                                                 << "attend son SMS";
        // No stored row is open in this case. The function given to the page alone reports that a
        // dialogue holds a modem.
        QTest::newRow("a modem held by a dialogue") << "claim"
                                                    << "pendant qu'une session est en cours";
    }
    void clear_refused() {
        QFETCH(QString, state);
        QFETCH(QString, message);
        Fixture f;
        // A finished top-up that nothing stands against; it must survive the refusal like the
        // rest.
        const qint64 done = f.topup(QStringLiteral("0661234567"), 500, QStringLiteral("success"));
        if (state == QLatin1String("open"))
            f.add(QStringLiteral("M1"), QStringLiteral("*100#"), {}, QStringLiteral("open"));
        else if (state == QLatin1String("pending_sms"))
            f.topup(QStringLiteral("0661234568"), 500, QStringLiteral("pending_sms"));
        else
            f.dialogue_open = [] { return true; };
        auto& p = f.make();
        QSignalSpy changed(&p, &HistoryPanel::changed);
        base::LogCapture logs;
        QTest::mouseClick(clear_button(&p), Qt::LeftButton);
        f.settle();
        // The refusal comes before the question, so the user is told why and is not asked to
        // confirm something that cannot happen.
        QVERIFY(f.questions().isEmpty());
        QCOMPARE(f.infos().size(), 1);
        QVERIFY2(f.infos().first().contains(message), qPrintable(f.infos().first()));
        QVERIFY(f.history->get_session(done));
        QCOMPARE(changed.count(), 0);
        QVERIFY(logs.contains(QStringLiteral("refuse")));
    }

    // A dialogue that starts while the question is open is seen before anything is deleted.
    void clear_checks_again_after_the_question() {
        Fixture f;
        const qint64 done = f.topup(QStringLiteral("0661234567"), 500, QStringLiteral("success"));
        int calls = 0;
        // Answers no dialogue at the check before the question and a running one from the second
        // call on, as if it had started while the question was open.
        f.dialogue_open = [&calls] { return ++calls > 1; };
        auto& p = f.make();
        p.clear();
        f.settle();
        // One question and one message: the user agreed, and the second check then refused with
        // nothing deleted.
        QCOMPARE(f.questions().size(), 1);
        QCOMPARE(f.infos().size(), 1);
        QVERIFY(f.history->get_session(done));
    }

    void clear_accepted_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void clear_accepted() {
        QFETCH(bool, yes);
        Fixture f;
        f.set_expected(10000);
        const qint64 id = f.topup(QStringLiteral("0661234567"), 500, QStringLiteral("review"));
        f.history->add_step(id, 0, QStringLiteral("*710#"), QStringLiteral("ok"), QStringLiteral("ussd"),
                            1.0);
        auto& p = f.make();
        f.select(id);
        f.prompts.default_answer = yes;
        QSignalSpy changed(&p, &HistoryPanel::changed);
        base::LogCapture logs;
        p.clear();
        f.settle();
        QCOMPARE(
            f.questions(),
            QStringList{QStringLiteral(
                "Effacer l'historique | Effacer définitivement tout l'historique ?\n\n1 recharge attend "
                "encore une décision (« À vérifier » ou SMS attendu) : elle sera effacée avec le reste.")});
        // The standard buttons: "No", the seam's default and escape button, is the safe answer.
        const ui::kit::Question asked = f.prompts.questions().first();
        QVERIFY(asked.accept.isEmpty() && asked.abort.isEmpty() && !asked.title.isEmpty());
        QVERIFY(f.infos().isEmpty());
        QCOMPARE(changed.count(), yes ? 1 : 0);
        QCOMPARE(f.history->list_sessions().isEmpty(), yes);
        // Clearing does not touch the balance, since the debit of an undecided top-up had not been
        // counted.
        QCOMPARE(f.expected(), 10000);
        if (!yes) {
            // After the answer no, the selection is still in place.
            QCOMPARE(p.selected_id(), std::optional<qint64>(id));
            return;
        }
        QCOMPARE(row_count(&p), 0);
        QVERIFY(details(&p)->toPlainText().isEmpty());
        QVERIFY(mark_ok_button(&p)->isHidden() && mark_ko_button(&p)->isHidden());
        // The SIM's record is no part of the history and remains.
        QVERIFY(f.sims->get(QStringLiteral("M1")));
        QVERIFY(logs.contains(QStringLiteral("Historique efface")));
    }

    // The clearing question names the top-ups still awaiting a decision, which go with the rest; balance
    // consultations and decided top-ups are not counted.
    void clear_question_names_the_undecided_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("review");
        QTest::addColumn<QString>("question");
        QTest::newRow("none") << "fr" << 0 << "Effacer définitivement tout l'historique ?";
        // The French text has separate forms for one top-up and for several, so both are given in
        // full. With none the question has no second paragraph.
        QTest::newRow("one") << "fr" << 1
                             << "Effacer définitivement tout l'historique ?\n\n1 recharge attend encore une "
                                "décision (« À vérifier » ou SMS attendu) : elle sera effacée avec le reste.";
        QTest::newRow("three")
            << "fr" << 3
            << "Effacer définitivement tout l'historique ?\n\n3 recharges attendent encore "
               "une décision (« À vérifier » ou SMS attendu) : elles seront effacées avec "
               "le reste.";
        QTest::newRow("none, Arabic") << "ar" << 0 << "هل تريد مسح السجل بالكامل نهائيًا؟";
        QTest::newRow("three, Arabic")
            << "ar" << 3
            << "هل تريد مسح السجل بالكامل نهائيًا؟\n\nعمليات شحن ما زالت تنتظر قرارًا («للتحقق» أو في انتظار "
               "SMS)، عددها: 3. ستُمسح مع الباقي.";
    }
    void clear_question_names_the_undecided() {
        QFETCH(QString, lang);
        QFETCH(int, review);
        i18n::set_language(lang);
        Fixture f;
        f.topup(QStringLiteral("0661234567"), 500, QStringLiteral("success"));
        f.topup(QStringLiteral("0661234568"), 500, QStringLiteral("failed"));
        // A consultation with the outcome "review" is not a top-up that awaits a decision, so it
        // must not raise the number in the question.
        f.add(QStringLiteral("M1"), QStringLiteral("*222#"),
              SessionStart{QStringLiteral("balance"), QStringLiteral("balance"), QStringLiteral("Djezzy"),
                           QString(), std::nullopt},
              QStringLiteral("closed"), QStringLiteral("review"));
        for (int i = 0; i < review; ++i)
            f.topup(QStringLiteral("066123450") + QString::number(i), 500, QStringLiteral("review"));
        auto& p = f.make();
        // The answer no keeps the sessions, so the count at the end shows that asking alone
        // deletes nothing: the three fixed ones plus those to verify.
        f.prompts.default_answer = false;
        p.clear();
        f.settle();
        QCOMPARE(f.prompts.questions().size(), 1);
        QTEST(f.prompts.questions().first().text, "question");
        QVERIFY(f.prompts.questions().first().accept.isEmpty());  // the standard Yes and No, No the default
        QCOMPARE(f.history->list_sessions().size(), 3 + review);
    }

    // The whole history, whatever the filter shows, as the store writes it; the page stays usable meanwhile.
    void export_to_a_good_path() {
        Fixture f;
        const qint64 id = f.topup(QStringLiteral("+213661234567"), 500, QStringLiteral("success"));
        // Values that make the file hard to write: a text that a spreadsheet would take for a
        // formula, and a reply holding the separator, a line feed and quotation marks.
        f.history->add_step(id, 0, QStringLiteral("=1+1"), QStringLiteral("a;b\n\"c\""),
                            QStringLiteral("ussd"), 2.0);
        f.add(QStringLiteral("M2"), QStringLiteral("*100#"));
        auto& p = f.make();
        // Neither session failed, so the table is empty during the export. The two exported lines
        // show that the filter has no part in it.
        p.set_filter(Show::Failed);
        Fixture::settle(p);
        f.prompts.default_path = f.df.file(QStringLiteral("out.csv"));
        p.export_csv();
        QCOMPARE(f.saves().size(), 1);
        QVERIFY(f.saves().first().endsWith(QStringLiteral("/historique-ussd.csv | CSV (*.csv)")));
        // Checked before the event loop turns again, while the end of the export cannot have been
        // reported yet: the button is off and the label is visible.
        QVERIFY(p.export_running());
        QVERIFY(!export_button(&p)->isEnabled());
        QVERIFY(!busy_label(&p)->isHidden());
        QVERIFY(!busy_label(&p)->text().isEmpty());
        QTRY_COMPARE(f.infos().size(), 1);
        QCOMPARE(f.infos().first(), QStringLiteral("Historique | 2 ligne(s) exportée(s)."));
        QVERIFY(!p.export_running());
        QVERIFY(export_button(&p)->isEnabled());
        QVERIFY(busy_label(&p)->isHidden());
        const QString reference = f.df.file(QStringLiteral("reference.csv"));
        // The store writes a second file directly, and the two are compared byte by byte, so the
        // page adds and removes nothing.
        QCOMPARE(f.history->export_csv(reference), 2);
        QFile a(f.prompts.default_path), b(reference);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        const QByteArray written = a.readAll();
        QCOMPARE(written, b.readAll());
        // A number in international form begins with a plus sign and is still written without the
        // leading apostrophe that the formula below gets.
        QVERIFY(written.contains(";+213661234567;"));
        QVERIFY(written.contains(";'=1+1;"));  // a spreadsheet shows it, never runs it
    }

    void export_cancelled() {
        Fixture f;
        auto& p = f.make();
        // The script has no path to give, which stands for a cancelled dialog.
        p.export_csv();
        QCOMPARE(f.saves().size(), 1);
        QVERIFY(!p.export_running());
        // Gives a late message the time to appear before its absence is checked.
        QTest::qWait(50);
        QVERIFY(f.infos().isEmpty());
    }

    // The save dialog opens in the user's documents (the working folder may be the hidden program folder,
    // whose files go with an uninstall), then in the folder chosen last; a cancelled dialog changes nothing.
    void export_folder_data() {
        QTest::addColumn<bool>("documents");
        QTest::newRow("documents folder") << true;
        QTest::newRow("no documents folder") << false;
    }
    void export_folder() {
        QFETCH(bool, documents);
        QTemporaryDir home;
        QVERIFY(home.isValid());
#ifdef Q_OS_WIN
        if (!documents)
            QSKIP("Windows' documents folder is the system's");
        const QString expected = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QVERIFY(QDir(expected).exists());
#else
        // A home of the test's own, where the documents folder is there or not.
        const QByteArray old_home = qgetenv("HOME"), old_config = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
        // Restores the environment on leaving the function, also when a check fails and returns
        // early; the other tests would otherwise look into a deleted folder.
        const auto restore = qScopeGuard([&] {
            qputenv("HOME", old_home);
            // A variable that was not set differs from one set to an empty value, so it is removed
            // again instead of being set to nothing.
            if (old_config.isNull())
                qunsetenv("XDG_CONFIG_HOME");
            else
                qputenv("XDG_CONFIG_HOME", old_config);
        });
        // Without a documents folder the dialog is expected to open in the home folder itself.
        const QString expected = home.filePath(documents ? QStringLiteral("Documents") : QString());
        if (documents)
            QVERIFY(QDir().mkpath(expected));
#endif
        Fixture f;
        f.topup(QStringLiteral("0661234567"), 500, QStringLiteral("success"));
        auto& p = f.make();
        const QString proposed = QStringLiteral("historique-ussd.csv | CSV (*.csv)");
        const QString chosen = f.df.file(QStringLiteral("exports"));
        QVERIFY(QDir().mkpath(chosen));

        p.export_csv();  // cancelled
        QVERIFY(!p.export_running());
        // A path for one dialog only; the next export finds none and is cancelled again.
        f.prompts.paths = {chosen + QStringLiteral("/mine.csv")};
        p.export_csv();
        QTRY_COMPARE(f.infos().size(), 1);
        p.export_csv();  // cancelled
        QTRY_VERIFY(!p.export_running());

        const QStringList saves = f.saves();
        QCOMPARE(saves.size(), 3);
        const auto folder_of = [](const QString& save) {
            return QFileInfo(save.section(QStringLiteral(" | "), 0, 0)).absolutePath();
        };
        for (const QString& save : saves)
            QVERIFY2(save.endsWith(u'/' + proposed), qPrintable(save));
        // Canonical paths are compared, because a temporary folder may be reached through a
        // symbolic link and be spelled in two ways.
        QCOMPARE(QDir(folder_of(saves[0])).canonicalPath(), QDir(expected).canonicalPath());
        QCOMPARE(QDir(folder_of(saves[1])).canonicalPath(), QDir(expected).canonicalPath());
        // The third dialog opens where mine.csv went, but proposes the standard file name again
        // and not the one chosen last.
        QCOMPARE(QDir(folder_of(saves[2])).canonicalPath(), QDir(chosen).canonicalPath());
        QVERIFY(QFile::exists(chosen + QStringLiteral("/mine.csv")));
    }

    void export_failure_data() {
        QTest::addColumn<QString>("where");
        QTest::newRow("missing folder") << "missing";
        QTest::newRow("read-only folder") << "readonly";
    }
    void export_failure() {
        QFETCH(QString, where);
        Fixture f;
        f.topup(QStringLiteral("0661234567"), 500, QStringLiteral("success"));
        auto& p = f.make();
        QString folder = f.df.file(where);
        // True while the folder is one the test may change. It turns false when a system folder
        // has to stand in, whose permissions and files are then left alone.
        bool kept = true;  // an earlier export in the folder
        if (where == QLatin1String("readonly")) {
            QVERIFY(QDir().mkpath(folder));
            QFile old(folder + QStringLiteral("/out.csv"));
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("earlier export");
            old.close();
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            // Tries to write before relying on the permissions just set, since some users can
            // write in spite of them.
            QFile probe(folder + QStringLiteral("/probe"));
            if (probe.open(QIODevice::WriteOnly)) {
                // Root writes into any folder of its own: a folder of the system that refuses even root.
                probe.close();
                probe.remove();
                QFile::setPermissions(
                    folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
                folder = QStringLiteral("/sys");
                kept = false;
                QFile sys(folder + QStringLiteral("/probe"));
                if (sys.open(QIODevice::WriteOnly))
                    QSKIP("no folder refuses this user");
            }
        }
        f.prompts.default_path = folder + QStringLiteral("/out.csv");
        p.export_csv();
        QTRY_COMPARE(f.infos().size(), 1);
        // The right to write comes back before the checks, so the temporary folder can be removed
        // even if one of them fails.
        if (kept)
            QFile::setPermissions(folder,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY2(f.infos().first().startsWith(QStringLiteral("Historique | L'export a échoué")),
                 qPrintable(f.infos().first()));
        QVERIFY2(f.infos().first().contains(QStringLiteral("out.csv")), qPrintable(f.infos().first()));
        QVERIFY(export_button(&p)->isEnabled());
        QVERIFY(busy_label(&p)->isHidden());
        // A failed export must not leave its partial file next to the chosen path.
        QVERIFY(!QFile::exists(f.prompts.default_path + QStringLiteral(".tmp")));
        if (where == QLatin1String("missing")) {
            QVERIFY(!QFile::exists(f.prompts.default_path));
        } else if (kept) {
            // The earlier file is unchanged: a failed export does not empty or replace what was
            // there.
            QFile old(f.prompts.default_path);
            QVERIFY(old.open(QIODevice::ReadOnly));
            QCOMPARE(old.readAll(), QByteArray("earlier export"));
        }
    }

    // The columns share the table's width: what does not fit gives way (the code first, then the texts),
    // the result column keeps its width, and nothing goes below its floor while the floors fit.
    void fit_widths_data() {
        QTest::addColumn<QList<int>>("natural");
        QTest::addColumn<int>("available");
        QTest::addColumn<QList<int>>("expected");
        // The ten widths the columns would take by themselves. Position 6 is the result, 7 the
        // code, and 4 and 5 the number and the amount.
        const QList<int> natural{169, 110, 109, 142, 116, 94, 140, 274, 76, 82};  // sum 1312
        QTest::newRow("room to spare") << natural << 1400 << natural;
        QTest::newRow("exactly") << natural << 1312 << natural;
        // 100 px are missing from 1312, and the code alone gives them up: 274 becomes 174.
        QTest::newRow("the code gives first")
            << natural << 1212 << QList<int>{169, 110, 109, 142, 116, 94, 140, 174, 76, 82};
        // The code stops at 72. The columns that do not give way, with the code, take 749 of the
        // 1066; the remaining 317 are shared by the three widest texts at 105 each, and 2 px stay
        // unused.
        QTest::newRow("then the widest texts, alike")
            << natural << 1066 << QList<int>{169, 105, 105, 105, 116, 94, 140, 72, 76, 82};
        // Then the date, the counts and the result's blank beside its pill; the number and amount stay.
        QTest::newRow("then the date and the result")
            << natural << 850 << QList<int>{126, 64, 56, 64, 116, 94, 126, 72, 76, 56};
        // The result has come down to the pill's 100 px and the texts to 56, while the date takes
        // the 62 left over. The number and the amount still have 116 and 94, and the sum is
        // exactly 700.
        QTest::newRow("then the code and texts alike, then the date")
            << natural << 700 << QList<int>{62, 56, 56, 56, 116, 94, 100, 56, 48, 56};
        // The number, the amount and the pill keep 310 of the 600. The other seven columns share
        // 290, which is 41 each with 3 px left.
        QTest::newRow("then the date with them")
            << natural << 600 << QList<int>{41, 41, 41, 41, 116, 94, 100, 41, 41, 41};
    }
    void fit_widths() {
        QFETCH(QList<int>, natural);
        QFETCH(int, available);
        // The last argument is the width of the widest pill, below which the result column does
        // not go in these cases.
        const QList<int> widths = ui::history::fit_widths(natural, available, 100);
        QTEST(widths, "expected");
    }

    // Whatever the width, the columns fit it (down to 24 px each); the number and the amount give way, with
    // the result's pill, only once every other column is as narrow as it gets; the result gives way down to
    // its pill, and the date, only once the code and the texts sit on their floors.
    void fit_widths_never_overflow() {
        const QList<int> natural{169, 180, 109, 142, 116, 94, 140, 274, 76, 82};
        const int pill = 100;
        // Steps of 7 px from far too narrow to wider than the natural sum of 1382, so that each
        // stage of giving way is passed through.
        for (int available = 300; available <= 1500; available += 7) {
            const QList<int> w = ui::history::fit_widths(natural, available, pill);
            const QString at = QString::number(available);
            int sum = 0;
            for (int c = 0; c < w.size(); ++c) {
                // No column is widened beyond its natural width, and none becomes narrower than 24
                // px.
                QVERIFY2(w[c] >= 24 && w[c] <= natural[c],
                         qPrintable(QStringLiteral("%1: column %2").arg(available).arg(c)));
                sum += w[c];
            }
            QVERIFY2(sum <= std::max(available, 10 * 24), qPrintable(at));
            // The protected columns are the number, the amount and the result down to its pill. If
            // one of them was cut, the seven others must already be at 24 px.
            const bool kept_cut = w[4] < natural[4] || w[5] < natural[5] || w[6] < pill;
            if (kept_cut)
                for (int c : {0, 1, 2, 3, 7, 8, 9})
                    QVERIFY2(w[c] == 24, qPrintable(at + QStringLiteral(": column %1").arg(c)));
            else
                QVERIFY2(w[4] == natural[4] && w[5] == natural[5], qPrintable(at));
            // The date or the result may give way only when the code is at 72 or less and the two
            // texts at 64 or less, which keeps the order of giving way.
            if (w[0] < natural[0] || w[6] < natural[6])
                QVERIFY2(w[7] <= 72 && w[1] <= 64 && w[3] <= 64, qPrintable(at));
        }
    }

    // The real window at the counter's sizes: every column's section inside the table, no horizontal
    // scroll bar, the numbers, amounts and pills whole, and from 1320 px on the dates and counts too.
    void table_fits_the_window_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("sessions");
        for (const char* lang : {"fr", "ar"}) {
            for (const QSize size : {QSize(1040, 680), QSize(1366, 768), QSize(1320, 880), QSize(1920, 1080)})
                QTest::addRow("%s %dx%d", lang, size.width(), size.height())
                    << QString::fromLatin1(lang) << size << 30;
            QTest::addRow("%s 1040x680, empty history", lang)
                << QString::fromLatin1(lang) << QSize(1040, 680) << 0;
        }
    }
    void table_fits_the_window() {
        QFETCH(QString, lang);
        QFETCH(QSize, size);
        QFETCH(int, sessions);
        const ProgramLook look(lang);
        Fixture f;
        // A long interval keeps the window's periodic scan of the modems out of the measurements.
        f.settings.set(&app::SettingsData::scan_interval, 3600.0);
        // Long values in most columns: a 15-digit modem id, a long code and an amount in the
        // millions, so that the columns have to compete for the width.
        for (int i = 0; i < sessions; ++i)
            f.add(QStringLiteral("867530901234567"), QStringLiteral("*610*••••*0661234567*12500#"),
                  SessionStart{QStringLiteral("transfer"), QStringLiteral("normal"),
                               QStringLiteral("Mobilis"), QStringLiteral("0661234567"), 1234500},
                  QStringLiteral("no_response"), QStringLiteral("review"), QStringLiteral("no_response"));
        ui::window::MainWindow window(f.settings, f.manager, *f.history, false, ui::shell::program_pages(),
                                      f.prompts);
        window.resize(size);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The page is one of the window's stack and reads the store when it is first shown, so it
        // is settled after this call.
        window.show_page(QStringLiteral("history"));
        auto* panel = window.findChild<HistoryPanel*>();
        QVERIFY(panel);
        Fixture::settle(*panel);
        QTableView* t = table(&window);
        QVERIFY(t->isVisible());
        QHeaderView* header = t->horizontalHeader();
        // Qt shows or hides a scroll bar one turn of the event loop after its range changed.
        QTRY_VERIFY2(!t->horizontalScrollBar()->isVisible(),
                     qPrintable(QString::number(t->horizontalScrollBar()->maximum())));
        const int width = t->viewport()->width();
        QCOMPARE(t->horizontalScrollBar()->maximum(), 0);
        for (int c = 0; c < header->count(); ++c) {
            const int at = header->sectionViewportPosition(c);
            QVERIFY(!header->isSectionHidden(c));
            QVERIFY2(header->sectionSize(c) >= 24 && at >= 0 && at + header->sectionSize(c) <= width,
                     qPrintable(QStringLiteral("column %1 at %2, %3 wide, table %4")
                                    .arg(c)
                                    .arg(at)
                                    .arg(header->sectionSize(c))
                                    .arg(width)));
            // A title too long for its column is cut with "…", not clipped in the middle of a letter.
            auto* titles = qobject_cast<ui::history::HistoryHeader*>(header);
            QVERIFY(titles);
            const QString title = t->model()->headerData(c, Qt::Horizontal).toString();
            const QString shown = titles->shown_title(c);
            const QFontMetrics metrics(titles->title_font());
            // What the style adds around a title is found by subtraction: a section hint of 90 for
            // a title 60 px wide leaves 30. A shortened title of 50 px then needs 80.
            const int padding = header->sectionSizeHint(c) - metrics.horizontalAdvance(title);
            QVERIFY2(shown == title || (shown.endsWith(QChar(0x2026)) &&
                                        metrics.horizontalAdvance(shown) + padding <= header->sectionSize(c)),
                     qPrintable(QStringLiteral("%1 \"%2\" in %3, padding %4")
                                    .arg(c)
                                    .arg(shown)
                                    .arg(header->sectionSize(c))
                                    .arg(padding)));
            // Compares the ink really painted in the section with that of the expected title drawn
            // alone. A title clipped by the section's edge would come out narrower; 2 px are
            // allowed for rounding.
            const QList<int> painted = ink_columns(
                header->viewport()->grab(QRect(at, 0, header->sectionSize(c), header->height())).toImage());
            const qsizetype wide =
                ink_columns(drawn(shown, titles->title_font(), t->layoutDirection())).size();
            QVERIFY2(std::abs(painted.size() - wide) <= 2,
                     qPrintable(QStringLiteral("header %1 \"%2\": %3 px of ink, %4 expected")
                                    .arg(c)
                                    .arg(shown)
                                    .arg(painted.size())
                                    .arg(wide)));
        }
        // The number and the amount whole at every size, the result's pill too.
        for (int r = 0; r < t->model()->rowCount(); ++r)
            for (int c : {ui::history::kNumberColumn, ui::history::kAmountColumn, ui::history::kResultColumn})
                QVERIFY2(header->sectionSize(c) >= t->sizeHintForIndex(t->model()->index(r, c)).width(),
                         qPrintable(QStringLiteral("column %1: %2 px, needs %3")
                                        .arg(c)
                                        .arg(header->sectionSize(c))
                                        .arg(t->sizeHintForIndex(t->model()->index(r, c)).width())));
        // Below 1320 px the dates and counts may be cut, and with an empty history there is no row
        // 0 to measure.
        if (size.width() < 1320 || sessions == 0)
            return;
        for (int c : {ui::history::kDateColumn, ui::history::kNumberColumn, ui::history::kAmountColumn,
                      ui::history::kStepsColumn})
            QVERIFY2(header->sectionSize(c) >= t->sizeHintForIndex(t->model()->index(0, c)).width(),
                     qPrintable(QStringLiteral("column %1").arg(c)));
    }

    // Every chip and button whole and apart from the others and from the search box, the decision buttons
    // shown; the search box goes below the chips only when the bars do not fit.
    void filter_bar_fits_the_window_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("beside");
        for (const char* lang : {"fr", "ar"}) {
            // The two sizes expect different layouts: at 1040 px the search box moves below the
            // chips, at 1366 px it stays on their line.
            QTest::addRow("%s 1040x680", lang) << QString::fromLatin1(lang) << QSize(1040, 680) << false;
            QTest::addRow("%s 1366x768", lang) << QString::fromLatin1(lang) << QSize(1366, 768) << true;
        }
    }
    void filter_bar_fits_the_window() {
        QFETCH(QString, lang);
        QFETCH(QSize, size);
        QFETCH(bool, beside);
        const ProgramLook look(lang);
        Fixture f;
        f.settings.set(&app::SettingsData::scan_interval, 3600.0);
        const qint64 id = f.topup(QStringLiteral("0661234567"), 500, QStringLiteral("review"));
        ui::window::MainWindow window(f.settings, f.manager, *f.history, false, ui::shell::program_pages(),
                                      f.prompts);
        window.resize(size);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.show_page(QStringLiteral("history"));
        auto* panel = window.findChild<HistoryPanel*>();
        QVERIFY(panel);
        Fixture::settle(*panel);
        // Selecting the row to verify brings up the two decision buttons, which is when the bar
        // needs the most room.
        panel->select_session(id);
        QTest::qWait(50);
        QVERIFY(mark_ok_button(panel)->isVisible() && mark_ko_button(panel)->isVisible());
        const QRect inside(QPoint(0, 0), window.size());
        QLineEdit* search = search_box(&window);
        QVERIFY(search->isVisible());
        const QRect box(search->mapTo(&window, QPoint(0, 0)), search->size());
        QVERIFY2(search->width() >= search->minimumWidth(), qPrintable(QString::number(search->width())));
        QVERIFY(inside.contains(box));
        // Starts with the search box, and each visible button is added after it has been compared
        // with those before it, so each pair is checked once.
        QList<QRect> placed{box};
        QList<QRect> chips;
        for (QPushButton* button : panel->findChildren<QPushButton*>()) {
            if (!button->isVisible())
                continue;
            const QRect r(button->mapTo(&window, QPoint(0, 0)), button->size());
            QVERIFY2(button->width() >= button->sizeHint().width() && inside.contains(r),
                     qPrintable(QStringLiteral("%1: %2 of %3")
                                    .arg(button->text())
                                    .arg(button->width())
                                    .arg(button->sizeHint().width())));
            for (const QRect& other : placed)
                QVERIFY2(!r.intersects(other), qPrintable(button->text()));
            placed << r;
            if (button->objectName() == QLatin1String("chip"))
                chips << r;
        }
        // One chip for each filter of the store; fewer would mean that one was hidden to save
        // room.
        QCOMPARE(chips.size(), 6);
        // Beside the chips: on their line; else below them.
        if (beside)
            QVERIFY(std::abs(box.center().y() - chips.first().center().y()) <= 4);
        else
            QVERIFY(box.top() >= chips.first().bottom());
    }

    // A cut cell shows its whole text in a tooltip, as text; a whole cell shows none.
    void cut_cell_has_its_text_as_tooltip_data() {
        QTest::addColumn<QString>("lang");
        QTest::newRow("fr") << "fr";
        QTest::newRow("ar") << "ar";
    }
    void cut_cell_has_its_text_as_tooltip() {
        QFETCH(QString, lang);
        const ProgramLook look(lang);
        Fixture f;
        // The tags in the code would vanish if the tooltip showed it as markup, and its length
        // ensures that the cell is cut at this page width.
        const QString code = QStringLiteral("*610*<b>0661234567</b>*12500*1*2*3*4*5*6*7*8*9#");
        f.add(QStringLiteral("M1"), code);
        auto& p = f.make();
        p.resize(700, 500);
        p.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p));
        QTableView* t = table(&p);
        // The tooltip a pointer resting on the cell brings (none when the event is left unanswered).
        const auto tip_at = [t](int column) {
            // Sends the event Qt would send for a resting pointer. Whether it was accepted
            // decides, since QToolTip::text() could still hold the text of an earlier tooltip.
            const QRect cell = t->visualRect(t->model()->index(0, column));
            QHelpEvent help(QEvent::ToolTip, cell.center(), t->viewport()->mapToGlobal(cell.center()));
            QApplication::sendEvent(t->viewport(), &help);
            return help.isAccepted() ? QToolTip::text() : QString();
        };
        const QString tip = tip_at(ui::history::kCodeColumn);
        // The tooltip is rich text, so it is read through a document to get what the user would
        // see; the escaped tags then appear as typed.
        QTextDocument shown;
        shown.setHtml(tip);
        const QString plain = shown.toPlainText();
        // In Arabic the code is also wrapped in the marks that keep it reading left to right.
        QCOMPARE(plain, lang == QLatin1String("ar") ? ui::kit::ltr(code) : code);
        QCOMPARE(tip_at(ui::history::kStepsColumn), QString());  // "0" fits
        QToolTip::hideText();
        // A cut title has its whole title as tooltip too; a whole one has none.
        auto* header = qobject_cast<ui::history::HistoryHeader*>(t->horizontalHeader());
        QVERIFY(header);
        const auto title_tip = [header](int column) {
            const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                            header->height() / 2);
            QHelpEvent help(QEvent::ToolTip, at, header->viewport()->mapToGlobal(at));
            QApplication::sendEvent(header->viewport(), &help);
            return help.isAccepted() ? QToolTip::text() : QString();
        };
        int cut = 0;
        for (int c = 0; c < header->count(); ++c) {
            const QString title = t->model()->headerData(c, Qt::Horizontal).toString();
            // A shown title that equals the model's has not been cut, and a tooltip repeating it
            // would tell nothing new.
            const bool whole = header->shown_title(c) == title;
            cut += whole ? 0 : 1;
            QCOMPARE(title_tip(c), whole ? QString() : title);
        }
        // At least one title has to be cut at this width, or the loop would have tested whole
        // titles alone.
        QVERIFY(cut > 0);
        QToolTip::hideText();
    }

    // Headers sit on the same side as their cells: leading, or the amount's side, in both directions.
    void headers_aligned_with_cells_data() {
        QTest::addColumn<QString>("lang");
        QTest::newRow("fr") << "fr";
        QTest::newRow("ar") << "ar";
    }
    void headers_aligned_with_cells() {
        QFETCH(QString, lang);
        const ProgramLook look(lang);
        const bool rtl = lang == QLatin1String("ar");
        Fixture f;
        f.add(QStringLiteral("867530901234567"), QStringLiteral("*610*0661234567*12500*1234#"),
              SessionStart{QStringLiteral("transfer"), QStringLiteral("normal"), QStringLiteral("Mobilis"),
                           QStringLiteral("0661234567"), 12345678},
              QStringLiteral("no_response"));
        auto& p = f.make();
        // Wide enough for the long values to be shown whole, so that the ink's edges give the
        // alignment and not the cut.
        p.resize(1800, 600);
        p.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p));
        QTableView* t = table(&p);
        QHeaderView* header = t->horizontalHeader();
        using namespace ui::history;
        for (int c : {kDateColumn, kModemColumn, kTypeColumn, kAmountColumn, kCodeColumn, kStatusColumn}) {
            const int at = header->sectionViewportPosition(c);
            const int w = header->sectionSize(c);
            const auto head = ink_span(header->viewport()->grab(QRect(at, 0, w, header->height())).toImage());
            const auto cell = ink_span(t->viewport()->grab(t->visualRect(t->model()->index(0, c))).toImage());
            // Without ink the positions are -1, and two blank images would seem to be aligned.
            QVERIFY(head.first >= 0 && cell.first >= 0);
            // The amount sits at the right in French, at the left in Arabic; the rest at the leading side.
            const bool at_left = (c == kAmountColumn) == rtl;
            const QString where = QStringLiteral("column %1: header ink %2..%3, cell ink %4..%5 of %6")
                                      .arg(c)
                                      .arg(head.first)
                                      .arg(head.second)
                                      .arg(cell.first)
                                      .arg(cell.second)
                                      .arg(w);
            // In French the amount sits at the right and the other columns at the left; in Arabic
            // it is the reverse. Header and cell ink may differ by 2 px at that edge, and the
            // header's must lie in the outer quarter, so two centred texts would not pass.
            if (at_left)
                QVERIFY2(std::abs(head.first - cell.first) <= 2 && head.first < w / 4, qPrintable(where));
            else
                QVERIFY2(std::abs(head.second - cell.second) <= 2 && head.second > w * 3 / 4,
                         qPrintable(where));
        }
    }

    // The code cell paints `*760*...#` in the glyph order of the same text read left to right, in both
    // languages, whole or cut.
    void code_cell_reads_left_to_right_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("narrow");
        QTest::newRow("fr") << "fr" << false;
        QTest::newRow("ar") << "ar" << false;
        QTest::newRow("fr, cut") << "fr" << true;
        QTest::newRow("ar, cut") << "ar" << true;
    }
    void code_cell_reads_left_to_right() {
        QFETCH(QString, lang);
        QFETCH(bool, narrow);
        const ProgramLook look(lang);
        Fixture f;
        const QString code = QStringLiteral("*760*0661234567*500#");
        f.add(QStringLiteral("M1"), code);
        auto& p = f.make();
        // At 640 px the code column is too narrow for the code, at 1600 px it shows it whole; the
        // check on the shortened text below confirms both.
        p.resize(narrow ? 640 : 1600, 500);
        p.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p));
        QTableView* t = table(&p);
        const QRect rect = t->visualRect(t->model()->index(0, ui::history::kCodeColumn));
        const QImage shot = t->viewport()->grab(rect).toImage();
        QString shown = code;
        const QFontMetrics metrics(t->font());
        // Works out what the cell should show, with 20 px of its width left to padding, so that
        // the references contain the same ellipsis.
        if (metrics.horizontalAdvance(code) > rect.width() - 20)
            shown = metrics.elidedText(code, Qt::ElideRight, rect.width() - 20);
        QCOMPARE(shown != code, narrow);
        const QList<int> painted = ink_columns(shot);
        // The same text is drawn in both directions. In a right-to-left paragraph the digit groups
        // change places around the stars, which gives a clearly different profile.
        const double ltr = apart(painted, ink_columns(drawn(shown, t->font(), Qt::LeftToRight)));
        const double rtl = apart(painted, ink_columns(drawn(shown, t->font(), Qt::RightToLeft)));
        // Close to one reference is not enough by itself: the other must be more than twice as far
        // away, or the two drawings would be too alike to tell the direction.
        QVERIFY2(ltr < 0.2 && rtl > 2 * ltr,
                 qPrintable(
                     QStringLiteral("%1 apart from left to right, %2 from right to left").arg(ltr).arg(rtl)));
    }

    // In Arabic the pane reads as an Arabic page (the labels at the right) while the sent code, the time,
    // the elapsed seconds, the error and a French reply each read left to right.
    void details_read_left_to_right_in_arabic() {
        const ProgramLook look(QStringLiteral("ar"));
        Fixture f;
        const qint64 id = f.add(QStringLiteral("M1"), QStringLiteral("*760*0661234567*500#"));
        f.history->add_step(id, 0, QStringLiteral("*760*0661234567*500#"),
                            QStringLiteral("Transfert de 500 DA vers 0661234567 valide."),
                            QStringLiteral("ussd"), 2.5, QStringLiteral("no_response"));
        auto& p = f.make();
        p.resize(1200, 800);
        p.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p));
        Fixture::settle(p);
        p.select_session(id);
        QCOMPARE(p.selected_id(), std::optional<qint64>(id));
        Fixture::settle(p);
        QTextBrowser* pane = details(&p);
        // The time is taken from the store, since it is set when the step is written and cannot be
        // known beforehand.
        const QString stamp = f.history->list_steps(id).first().ts;
        for (const QString& text :
             {QStringLiteral("*760*0661234567*500#"), stamp, QStringLiteral("2.5s"),
              QStringLiteral("no_response"), QStringLiteral("Transfert de 500 DA vers 0661234567 valide.")}) {
            // An empty list means that the text was not found in one block, and two empty lists
            // would compare as equal, so that is checked first.
            const QList<quint32> painted = painted_glyphs(pane, text);
            QVERIFY2(!painted.isEmpty(), qPrintable(text));
            QVERIFY2(painted == glyphs_left_to_right(pane, text), qPrintable(text));
        }
        // The paragraph reads right to left: the label "sent" at the right of its code.
        const auto code = find_in_pane(pane, QStringLiteral("*760*0661234567*500#"));
        const auto label = find_in_pane(pane, i18n::tr("history.sent"));
        QVERIFY(code && label);
        // The direction may be set explicitly on the layout or follow from the block's content;
        // either makes the paragraph read right to left.
        QVERIFY(code->first.layout()->textOption().textDirection() == Qt::RightToLeft ||
                code->first.textDirection() == Qt::RightToLeft);
        const QTextLine line = label->first.layout()->lineForTextPosition(label->second);
        // Both positions are measured on the label's own line. The label precedes the code in the
        // text, so a larger x means that the line runs from right to left.
        QVERIFY(line.cursorToX(label->second) > line.cursorToX(code->second));
    }

    // The decision's question in Arabic keeps the number and the amount with its unit left to right.
    void mark_question_isolates_number_and_amount() {
        Fixture f;
        const qint64 id = f.topup(QStringLiteral("0661234567"), 1500, QStringLiteral("review"));
        // Set before the page is built and asked, so the page and its question are in Arabic; the
        // stored top-up does not depend on the language.
        i18n::set_language(QStringLiteral("ar"));
        auto& p = f.make();
        f.select(id);
        f.prompts.default_answer = false;
        p.mark(vantro::Status::Success);
        Fixture::settle(p);
        QCOMPARE(f.questions().size(), 1);
        const QString q = f.questions().first();
        // ui::kit::ltr adds the isolating marks, so the number must be enclosed as a whole, with
        // its spaces, and the amount together with its unit.
        QVERIFY2(q.contains(ui::kit::ltr(QStringLiteral("0661 23 45 67"))), qPrintable(q));
        QVERIFY2(q.contains(ui::kit::ltr(QStringLiteral("1\u202F500 DA"))), qPrintable(q));
    }

    // With the program's own boxes, the safe answer is the default: Enter on the clearing question and on
    // a decision's question changes nothing.
    void enter_on_a_question_changes_nothing_data() {
        QTest::addColumn<QString>("action");
        QTest::newRow("clear") << "clear";
        QTest::newRow("mark") << "mark";
    }
    void enter_on_a_question_changes_nothing() {
        QFETCH(QString, action);
        Fixture f;
        const qint64 id = f.topup(QStringLiteral("0661234567"), 500, QStringLiteral("review"));
        // Real message boxes instead of the script, because the default button and the keys are
        // what is being tested.
        ui::kit::BoxPrompts boxes;
        HistoryPanel p(*f.history, f.book.get(), boxes);
        p.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p));
        Fixture::settle(p);
        p.select_session(id);
        QString default_text;
        QString other_text;
        // The box comes once the checks before it are read on the pool.
        QTimer answer;
        answer.setInterval(5);
        // A modal box runs its own event loop and holds up the code that opened it, so a timer has
        // to find and answer it. Turns without a box do nothing.
        QObject::connect(&answer, &QTimer::timeout, &p, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            answer.stop();
            QVERIFY(box->defaultButton());
            default_text = box->defaultButton()->text();
            // The default must be the No button and Escape must lead to it as well, so neither
            // Enter nor Escape starts anything.
            QCOMPARE(box->standardButton(box->defaultButton()), QMessageBox::No);
            QCOMPARE(box->escapeButton(), box->defaultButton());
            other_text = box->button(QMessageBox::Yes)->text();
            QTest::keyClick(box, Qt::Key_Return);
        });
        answer.start();
        QSignalSpy changed(&p, &HistoryPanel::changed);
        if (action == QLatin1String("clear"))
            p.clear();
        else
            p.mark(vantro::Status::Success);
        Fixture::settle(p);
        // Both texts are filled in by the timer alone, so this proves that a box really appeared
        // and was answered.
        QVERIFY(!default_text.isEmpty() && !other_text.isEmpty());
        QCOMPARE(changed.count(), 0);
        QCOMPARE(outcome_of(*f.history->get_session(id)), QStringLiteral("review"));
    }

    // The search box holds codes and numbers: it reads left to right in Arabic too.
    void search_box_reads_left_to_right() {
        i18n::set_language(QStringLiteral("ar"));
        QApplication::setLayoutDirection(Qt::RightToLeft);
        Fixture f;
        auto& p = f.make();
        // Both directions are read first and compared after the application's direction is back,
        // since a failed comparison leaves the test at once.
        const Qt::LayoutDirection search = search_box(&p)->layoutDirection();
        const Qt::LayoutDirection rest = table(&p)->layoutDirection();
        QApplication::setLayoutDirection(Qt::LeftToRight);
        QCOMPARE(search, Qt::LeftToRight);
        // The table has to follow the language; it shows that the search box is a deliberate
        // exception and not a page that ignored the direction.
        QCOMPARE(rest, Qt::RightToLeft);
    }

    // No visible text of the page looks like a message key, in either language.
    void no_raw_keys_data() {
        QTest::addColumn<QString>("lang");
        QTest::newRow("fr") << "fr";
        QTest::newRow("ar") << "ar";
    }
    void no_raw_keys() {
        QFETCH(QString, lang);
        i18n::set_language(lang);
        Fixture f;
        const qint64 id = f.topup(QStringLiteral("0661234567"), 500, QStringLiteral("review"));
        // Adds a reason and the resolver "balance", so the pane has to translate the status, the
        // reason and the resolver.
        f.history->set_outcome(id, {vantro::Status::Review, QStringLiteral("no_response")},
                               storage::OutcomeExtra{QStringLiteral("balance")});
        auto& p = f.make();
        f.select(id);
        // Normally hidden while no export runs; it is shown here so that its text is among those
        // collected.
        busy_label(&p)->show();
        QStringList texts = test::screen_texts(&p);
        // Messages for situations this test does not bring about are added by name, so their
        // translations are checked too.
        for (const char* k :
             {"history.export.running", "history.export.failed", "history.mark.stale", "history.mark.gone",
              "history.clear.refused.open", "history.clear.refused.sms"}) {
            const QString name = QString::fromLatin1(k);
            texts << i18n::tr(name);
            // Each new message has its own text in this language's table.
            bool found = false;
            // Looks in the language's own table, since text borrowed from another language would
            // not look like a key.
            for (const auto& row : i18n::table(lang))
                found = found || (row.first == name && !row.second.isEmpty());
            QVERIFY2(found, k);
        }
        VERIFY_NO_RAW_KEY(texts);
        QVERIFY(!details(&p)->toPlainText().contains(QStringLiteral("outcome.")));
    }
};

// Makes the main function with a QApplication, which widgets need, and runs the slots of the
// class. The moc file is included below because the Q_OBJECT class is defined in this source file
// and not in a header.
QTEST_MAIN(TestHistoryPanel)
#include "test_history_panel.moc"
