// Theme and style sheet: asset paths, font registration, the sheet parsed without a warning, and the
// cascade of its rules checked on rendered pixels.
#include "ui/kit/widgets.h"
#include "ui/theme/app_style.h"
#include "ui/theme/stylesheet.h"
#include "ui/theme/theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>
#include <functional>
#include <memory>
#include <mutex>

using namespace parlune;
using namespace parlune::ui;

namespace {

// Messages Qt writes while the test runs.
std::mutex g_messages_mutex;
// Everything capture() has recorded since the last clear. A test that judges warnings clears it
// first, so that messages of earlier tests don't count. Hold g_messages_mutex around each access,
// since Qt may log from another thread.
QStringList g_messages;
// The handler that was installed before capture(). Null until initTestCase() stores it, hence the
// check before forwarding.
QtMessageHandler g_previous = nullptr;

// Records a message and passes it on, so the test log still shows what it would show without the
// capture.
void capture(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    {
        // The inner block releases the mutex before the previous handler runs, so foreign code is
        // never called with the lock held.
        std::lock_guard lock(g_messages_mutex);
        g_messages << message;
    }
    if (g_previous)
        g_previous(type, context, message);
}

// Filters the recorded messages by two case-sensitive fragments and returns copies. The list
// itself is left as it was, so calling this twice gives the same warnings unless something was
// logged in between.
QStringList parse_warnings() {
    std::lock_guard lock(g_messages_mutex);
    QStringList out;
    for (const QString& m : g_messages)
        if (m.contains(QLatin1String("Could not parse")) || m.contains(QLatin1String("stylesheet")))
            out << m;
    return out;
}

// The assets beside the test program. It doesn't ask theme::resource_path(), so it still points at
// the real files after a test has moved the resource root.
QString shipped_assets() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/assets");
}

// A colour with alpha laid over an opaque one.
QColor over(int r, int g, int b, int a, const QColor& under) {
    // Source-over blending per channel; the added 127 rounds to the nearest integer instead of
    // cutting down. For over(6, 193, 103, 34, white) red is (6*34 + 255*221 + 127) / 255 = 222,
    // and the whole result is (222, 247, 235).
    const auto mix = [a](int top, int bottom) { return (top * a + bottom * (255 - a) + 127) / 255; };
    return QColor(mix(r, under.red()), mix(g, under.green()), mix(b, under.blue()));
}

// The largest difference on a single channel, not a sum: (10, 20, 30) against (12, 15, 30) gives
// 5. A tolerance of 3 therefore allows each channel to be off by 3. Alpha is ignored.
int distance(const QColor& a, const QColor& b) {
    return qMax(qAbs(a.red() - b.red()), qMax(qAbs(a.green() - b.green()), qAbs(a.blue() - b.blue())));
}

// The text colour: the most frequent colour clearly apart from `background` (antialiased edges and
// glyph seams are rarer than the fully covered inside of the blocks).
QColor ink(const QImage& img, const QColor& background) {
    QHash<QRgb, int> counts;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // Anything within 24 of the background counts as background. This also swallows a
            // slightly different surface around the label, such as the black card around a dark
            // tint.
            if (distance(c, background) > 24)
                ++counts[c.rgb()];
        }
    // With no pixel far enough from the background, the background itself comes back. Missing text
    // then shows up as a wrong colour in the caller's comparison.
    QRgb best = background.rgb();
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            // Strictly greater, so the first of two equally frequent colours stays. QHash has no
            // fixed order, so a tie would be arbitrary; the solid blocks are there to give one
            // clear winner.
            most = it.value();
            best = it.key();
        }
    return QColor(best);
}

// Full blocks: text whose pixels are fully covered, so its colour can be read back.
const QString kBlocks = QStringLiteral("\u2588\u2588\u2588");

// What a builder hands to cascade(): the widget to look at and the colours expected on it. An
// invalid colour switches its check off, so a case can test the background alone, the text alone
// or both. Coordinates are relative to the target's top left corner.
struct Probe {
    QWidget* target = nullptr;
    QPoint at;                                 // a pixel of the target's background or border; (-1, -1): none
    QColor background;                         // expected there
    QColor text;                               // expected ink; invalid: not checked
    // Needed whenever `text` is valid: ink() uses it to tell text pixels from the rest. For a
    // translucent tint it must be the blended colour, not the one written in the sheet.
    QColor text_over;                          // the background the ink is read against
    // For positions that depend on the final layout, such as the rectangle of a tab. cascade()
    // calls it after the page is shown and overwrites `at` with the result.
    std::function<QPoint()> locate = nullptr;  // `at` found once shown, when set
};

using Builder = std::function<Probe(QVBoxLayout*)>;
// A widget with the dynamic property "underMouse" true gets the pointer moved onto it once shown.

QPushButton* push(QVBoxLayout* host, const QString& name, const QString& text = kBlocks) {
    auto* b = new QPushButton(text);
    // The name is what the sheet's #name selectors match. It is set before the widget is first
    // shown, so the rules are right when the style is first applied. An empty name leaves the
    // button to the general button rules.
    b->setObjectName(name);
    b->setFocusPolicy(Qt::NoFocus);  // a focused choice would take its hover look
    host->addWidget(b);
    return b;
}

// Puts a label of solid blocks in a dark card and returns the label, not the card. Ownership
// passes through the layouts to the page, so the caller deletes nothing.
QLabel* in_dark_card(QVBoxLayout* host, const QString& name, const QString& dir = QString()) {
    const kit::Card dark = kit::card(true);
    QLabel* l = kit::label(kBlocks, name);
    // Set before the first show, because a style sheet doesn't look at a property selector again
    // by itself when the property changes later. Without a direction the property stays unset.
    if (!dir.isEmpty())
        l->setProperty("dir", dir);
    dark.layout->addWidget(l);
    host->addWidget(dark.frame);
    return l;
}

// The cases, built once on the first call and shared by cascade_data() and cascade(). Each is a
// name and a builder that adds its widgets to the given layout. The name is also the lookup key,
// so keep names unique: with a duplicate, cascade() would run the later builder for both rows.
const QList<QPair<QString, Builder>>& cascade_cases() {
    // The builders capture these by value. They outlive this call inside the static list, so a
    // capture by reference would dangle.
    const QColor white(Qt::white), black(Qt::black);
    static const QList<QPair<QString, Builder>> cases{
        {QStringLiteral("online pill"),
         [=](QVBoxLayout* h) {
             QLabel* l = kit::status_pill(QStringLiteral("online"), kBlocks);
             h->addWidget(l);
             // The same colour and alpha as the pill rules of the sheet, rgba(6,193,103,34), laid
             // over the white page: (222, 247, 235).
             const QColor tint = over(6, 193, 103, 34, white);
             // The builder runs before the layout has given the label its size, so the middle is
             // taken from sizeHint(). Row 1 is close to the top edge, and the middle column stays
             // clear of the rounded ends.
             return Probe{l, {l->sizeHint().width() / 2, 1}, tint, QColor(theme::ACC), tint};
         }},
        {QStringLiteral("none pill"),
         [=](QVBoxLayout* h) {
             QLabel* l = kit::status_pill(QStringLiteral("none"), kBlocks);
             h->addWidget(l);
             // Grey at alpha 38 on white gives (233, 234, 236). The text is a darker grey than the
             // one used for the tint, so the two are stated separately.
             const QColor tint = over(107, 114, 128, 38, white);
             return Probe{l, {l->sizeHint().width() / 2, 1}, tint, QColor(theme::GREY), tint};
         }},
        {QStringLiteral("unknown status pill looks like none"),
         [=](QVBoxLayout* h) {
             // A status that isn't in the table. The expected colours are those of the "none" case
             // above and have to change together with it.
             QLabel* l = kit::status_pill(QStringLiteral("bogus"), kBlocks);
             h->addWidget(l);
             const QColor tint = over(107, 114, 128, 38, white);
             return Probe{l, {l->sizeHint().width() / 2, 1}, tint, QColor(theme::GREY), tint};
         }},
        {QStringLiteral("checked nav"),
         [=](QVBoxLayout* h) {
             QPushButton* b = push(h, QStringLiteral("nav"));
             b->setCheckable(true);
             // Has to follow setCheckable(true): a button that isn't checkable ignores
             // setChecked().
             b->setChecked(true);
             return Probe{b, {30, 2}, black, white, black};
         }},
        {QStringLiteral("hovered nav"),
         [=](QVBoxLayout* h) {
             QPushButton* b = push(h, QStringLiteral("nav"));
             b->setCheckable(true);
             // A plain marker for cascade(), which reads it and moves the pointer. It doesn't put
             // the button into the hover state by itself.
             b->setProperty("underMouse", true);
             return Probe{b, {30, 2}, QColor(theme::LINE), black, QColor(theme::LINE)};
         }},
        {QStringLiteral("nav at rest"),
         [=](QVBoxLayout* h) {
             QPushButton* b = push(h, QStringLiteral("nav"));
             b->setCheckable(true);
             // Neither checked nor hovered. This relies on cascade() parking the pointer in a
             // corner of the page before it reads pixels.
             return Probe{b, {30, 2}, white, QColor(theme::MUTED), white};
         }},
        {QStringLiteral("label in dark card"),
         [=](QVBoxLayout* h) {
             return Probe{in_dark_card(h, QString()), {-1, -1}, {}, white, black};
         }},
        {QStringLiteral("small label in dark card"),
         [=](QVBoxLayout* h) {
             // White at alpha 170 on black: (255*170 + 127) / 255 = 170, so the expected text is
             // the grey (170, 170, 170).
             return Probe{in_dark_card(h, QStringLiteral("small")),
                          {-1, -1},
                          {},
                          over(255, 255, 255, 170, black),
                          black};
         }},
        {QStringLiteral("muted label in dark card"),
         [=](QVBoxLayout* h) {
             return Probe{in_dark_card(h, QStringLiteral("muted")),
                          {-1, -1},
                          {},
                          over(255, 255, 255, 170, black),
                          black};
         }},
        {QStringLiteral("rising trend in dark card"),
         [=](QVBoxLayout* h) {
             QLabel* l = in_dark_card(h, QStringLiteral("trend"), QStringLiteral("up"));
             // The ink is read against the tint on black, (1, 20, 11). The bare card around it
             // differs by at most 20, under the 24 of ink(), so neither surface is taken for text.
             return Probe{l, {-1, -1}, {}, QColor(QStringLiteral("#4be39a")), over(6, 193, 103, 26, black)};
         }},
        {QStringLiteral("falling trend in dark card"),
         [=](QVBoxLayout* h) {
             QLabel* l = in_dark_card(h, QStringLiteral("trend"), QStringLiteral("down"));
             // Here the tint on black is (23, 3, 0), which is 23 away from the bare card and so
             // just within the limit of ink(). A stronger tint would make the card's black count
             // as text.
             return Probe{l, {-1, -1}, {}, QColor(QStringLiteral("#ff8a80")), over(225, 25, 0, 26, black)};
         }},
        {QStringLiteral("rising trend"),
         [=](QVBoxLayout* h) {
             QLabel* l = kit::label(kBlocks, QStringLiteral("trend"));
             l->setProperty("dir", QStringLiteral("up"));
             h->addWidget(l);
             const QColor tint = over(6, 193, 103, 26, white);
             return Probe{l, {l->sizeHint().width() / 2, 1}, tint, QColor(theme::ACC), tint};
         }},
        {QStringLiteral("risky choice"),
         [=](QVBoxLayout* h) {
             QPushButton* b = push(h, QStringLiteral("choice"));
             b->setProperty("risk", true);
             // Row 3 is the fill, inside the border line that a case below reads at row 0.
             return Probe{b, {30, 3}, QColor(theme::WARN_BG), QColor(theme::WARN), QColor(theme::WARN_BG)};
         }},
        {QStringLiteral("hovered risky choice"),
         [=](QVBoxLayout* h) {
             QPushButton* b = push(h, QStringLiteral("choice"));
             b->setProperty("risk", true);
             b->setProperty("underMouse", true);
             // Under the pointer the colours swap: the warning colour becomes the fill and the
             // text turns white.
             return Probe{b, {30, 3}, QColor(theme::WARN), white, QColor(theme::WARN)};
         }},
        {QStringLiteral("disabled risky choice"),
         [=](QVBoxLayout* h) {
             QPushButton* b = push(h, QStringLiteral("choice"));
             b->setProperty("risk", true);
             // The risk property stays set, so the disabled look has to win over the risk rule and
             // not merely over the default one.
             b->setEnabled(false);
             return Probe{
                 b, {30, 3}, QColor(theme::SURF), QColor(QStringLiteral("#a8a8a8")), QColor(theme::SURF)};
         }},
        {QStringLiteral("disabled risky choice border"),
         [=](QVBoxLayout* h) {
             QPushButton* b = push(h, QStringLiteral("choice"));
             b->setProperty("risk", true);
             b->setEnabled(false);
             // Row 0 is the border itself. The case above finds SURF at row 3 of the same button,
             // so LINE here proves that a separate line is drawn.
             return Probe{b, {30, 0}, QColor(theme::LINE), {}, {}};
         }},
        {QStringLiteral("compact nav choice takes the nav rule"),
         [=](QVBoxLayout* h) {
             QPushButton* b = push(h, QStringLiteral("choice"));
             b->setProperty("compact", true);
             // A string here and a bool in compact_nav_choice_takes_the_nav_padding(). Property
             // selectors compare the value as text, so both match "true".
             b->setProperty("nav", QStringLiteral("true"));
             return Probe{b, {30, 3}, white, QColor(theme::MUTED), white};
         }},
        {QStringLiteral("balance banner has a border"),
         [=](QVBoxLayout* h) {
             QLabel* l = kit::label(kBlocks, QStringLiteral("banner"));
             l->setProperty("status", QStringLiteral("balance"));
             h->addWidget(l);
             // The border is read at row 0 and the text against the SURF fill, so one probe covers
             // three colours of the rule.
             return Probe{l, {40, 0}, QColor(theme::LINE), black, QColor(theme::SURF)};
         }},
        {QStringLiteral("success banner has none"),
         [=](QVBoxLayout* h) {
             QLabel* l = kit::label(kBlocks, QStringLiteral("banner"));
             l->setProperty("status", QStringLiteral("success"));
             h->addWidget(l);
             const QColor tint = over(6, 193, 103, 34, white);
             // The tint already starts at row 0, where the balance banner has its line.
             return Probe{l, {40, 0}, tint, QColor(theme::OK), tint};
         }},
        {QStringLiteral("hovered primary"),
         [=](QVBoxLayout* h) {
             QPushButton* b = push(h, QStringLiteral("primary"));
             b->setProperty("underMouse", true);
             return Probe{b, {30, 3}, QColor(theme::BTN_HOVER), {}, {}};
         }},
        {QStringLiteral("hovered accent"),
         [=](QVBoxLayout* h) {
             QPushButton* b = push(h, QStringLiteral("accent"));
             b->setProperty("underMouse", true);
             return Probe{b, {30, 3}, QColor(QStringLiteral("#05a759")), {}, {}};
         }},
        {QStringLiteral("hovered danger"),
         [=](QVBoxLayout* h) {
             QPushButton* b = push(h, QStringLiteral("danger"));
             b->setProperty("underMouse", true);
             return Probe{b, {30, 3}, QColor(QStringLiteral("#a31200")), {}, {}};
         }},
        {QStringLiteral("pressed plain button"),
         [=](QVBoxLayout* h) {
             QPushButton* b = push(h, QString());
             // Puts the button into the pressed state without a mouse event. No release follows,
             // so the look holds until the pixels are read.
             b->setDown(true);
             return Probe{b, {30, 3}, QColor(QStringLiteral("#4f4f4f")), {}, {}};
         }},
        {QStringLiteral("plain button"),
         [=](QVBoxLayout* h) {
             QPushButton* b = push(h, QString());
             return Probe{b, {30, 3}, QColor(theme::LINE), black, QColor(theme::LINE)};
         }},
        {QStringLiteral("warn card border"),
         [=](QVBoxLayout* h) {
             const kit::Card c = kit::card(false, QStringLiteral("warn"));
             // The card is empty, so a fixed height gives it a body; the probe then reads its top
             // border well away from the left corner.
             c.frame->setFixedHeight(60);
             h->addWidget(c.frame);
             // Amber at alpha 102, which is 40 %, over white: (231, 211, 153).
             return Probe{c.frame, {60, 0}, over(194, 145, 0, 102, white), {}, {}};
         }},
        {QStringLiteral("good metric value"),
         [=](QVBoxLayout* h) {
             // The frame goes into the layout, but the probe targets the value label inside it,
             // whose text lies on the metric's SURF background.
             const kit::Metric m =
                 kit::metric(QStringLiteral("x"), kBlocks, QString(), QStringLiteral("good"));
             h->addWidget(m.frame);
             return Probe{m.value, {-1, -1}, {}, QColor(theme::ACC), QColor(theme::SURF)};
         }},
        {QStringLiteral("amber flag"),
         [=](QVBoxLayout* h) {
             QLabel* l = kit::flag(kBlocks);
             h->addWidget(l);
             // The alpha of 31 over white gives (248, 242, 224).
             const QColor tint = over(194, 145, 0, 31, white);
             return Probe{l, {l->sizeHint().width() / 2, 1}, tint, QColor(theme::AMBER), tint};
         }},
        {QStringLiteral("muted flag"),
         [=](QVBoxLayout* h) {
             QLabel* l = kit::flag(kBlocks, QStringLiteral("muted"));
             h->addWidget(l);
             return Probe{l,
                          {l->sizeHint().width() / 2, 1},
                          QColor(theme::LINE),
                          QColor(theme::MUTED),
                          QColor(theme::LINE)};
         }},
        {QStringLiteral("raw box scroll handle"),
         [=](QVBoxLayout* h) {
             auto* raw = new QPlainTextEdit;
             raw->setObjectName(QStringLiteral("raw"));
             raw->setFixedSize(300, 160);
             // 200 lines can't fit into 160 pixels, so the scroll bar appears with a range and a
             // handle to read.
             raw->setPlainText(QStringLiteral("ligne\n").repeated(200));
             h->addWidget(raw);
             QScrollBar* bar = raw->verticalScrollBar();
             bar->ensurePolished();
             // The target is the bar, not the text box. The view starts at the top, so the handle
             // covers the upper end of the bar where this point lies.
             return Probe{bar, {5, 15}, QColor(QStringLiteral("#3a3a3a")), {}, {}};
         }},
        {QStringLiteral("selected tab underline"),
         [=](QVBoxLayout* h) {
             auto* tabs = new QTabBar;
             tabs->addTab(kBlocks);
             tabs->addTab(kBlocks);
             h->addWidget(tabs);
             return Probe{tabs, {}, QColor(theme::ACC), {}, {}, [tabs] {
                              // QTabBar makes the first tab added the current one, so tab 0 is
                              // selected without further calls. bottom() is the last row inside
                              // the rectangle; the probe reads the row above it.
                              const QRect first = tabs->tabRect(0);
                              return QPoint(first.center().x(), first.bottom() - 1);
                          }};
         }},
        {QStringLiteral("unselected tab"),
         [=](QVBoxLayout* h) {
             auto* tabs = new QTabBar;
             tabs->addTab(kBlocks);
             tabs->addTab(kBlocks);
             h->addWidget(tabs);
             // The second tab is not current. Its upper edge is read, where the page's white has
             // to show.
             return Probe{tabs, {}, white, {}, {}, [tabs] {
                              const QRect second = tabs->tabRect(1);
                              return QPoint(second.center().x(), second.top() + 2);
                          }};
         }},
    };
    return cases;
}

}  // namespace

// QtTest runs the slots in the order they are declared, and that order matters: fonts stay
// registered with the application once loaded, so the run without a font folder comes before the
// one that loads some. Style, style sheet and message handler belong to the application and are
// shared by all tests.
class ThemeTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    // Runs after each test function and each data row. It drops a root that points into a
    // temporary folder, which is deleted when its test returns, and brings back the default beside
    // the program.
    void cleanup() { theme::set_resource_root(QString()); }

    void fonts_without_a_font_folder();
    void fonts_from_the_folder_only_ttf_directly_inside();
    void colour_tables();
    void resource_paths();
    void status_rules_follow_the_table();
    void sheet_parses_on_every_styled_widget();
    void check_image_in_a_folder_with_spaces_and_parentheses();
    void cascade_data();
    void cascade();
    void compact_nav_choice_takes_the_nav_padding();
    void dialog_buttons_without_icons();
    void number_fields_and_lists_draw_their_arrows_data();
    void number_fields_and_lists_draw_their_arrows();
    void focus_ring_follows_the_button_data();
    void focus_ring_follows_the_button();
};

void ThemeTest::initTestCase() {
    // Installed before the sheet is set, so that what Qt says about the sheet from then on is
    // recorded.
    g_previous = qInstallMessageHandler(capture);
    // QApplication takes ownership of the style and deletes it when another one is set.
    QApplication::setStyle(new theme::AppStyle);
    qApp->setStyleSheet(theme::stylesheet());
}

void ThemeTest::cleanupTestCase() {
    qInstallMessageHandler(g_previous);
}

void ThemeTest::fonts_without_a_font_folder() {
    QTemporaryDir empty;
    // A folder without assets/fonts. load_fonts() must cope with that and still set the
    // application font.
    theme::set_resource_root(empty.path());
    theme::load_fonts();
    const QFont font = QApplication::font();
    // The order is the fallback order: Qt tries the next family when one is not available, so the
    // list is compared as a whole.
    QCOMPARE(font.families(), (QStringList{QStringLiteral("Plus Jakarta Sans"), QStringLiteral("Tajawal"),
                                           QStringLiteral("Segoe UI")}));
    QCOMPARE(font.pixelSize(), 14);
}

void ThemeTest::fonts_from_the_folder_only_ttf_directly_inside() {
    const QString family = QStringLiteral("Plus Jakarta Sans");
    // A precondition of the test: if the system had the font, finding the family later would not
    // prove that load_fonts() registered it.
    QVERIFY2(!QFontDatabase::families().contains(family), "the family must not be installed on the system");
    QVERIFY(!QFontDatabase::families().contains(QStringLiteral("Tajawal")));
    QTemporaryDir root;
    const QDir fonts(root.filePath(QStringLiteral("assets/fonts")));
    QVERIFY(QDir().mkpath(fonts.filePath(QStringLiteral("nested"))));
    const QString src = shipped_assets() + QStringLiteral("/fonts/");
    // Copies a shipped font under a new name. Each source has its own style or family, so the
    // database shows afterwards which of the files were taken.
    const auto copy = [&](const char* from, const QString& to) {
        QVERIFY(QFile::copy(src + QLatin1String(from), fonts.filePath(to)));
    };
    copy("PlusJakartaSans_500Medium.ttf", QStringLiteral("a.ttf"));
    // If load_fonts() stopped at a file it can't load, c.ttf and with it the ExtraBold style would
    // be missing.
    QFile broken(fonts.filePath(QStringLiteral("b.ttf")));  // sorted between the two good ones
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("not a font at all");
    broken.close();
    copy("PlusJakartaSans_800ExtraBold.ttf", QStringLiteral("c.ttf"));
    // From here on, real fonts that must be left out: one with another extension, one in a
    // subfolder, one with no dot before "ttf" and one whose name goes on after ".ttf".
    copy("PlusJakartaSans_700Bold.ttf", QStringLiteral("d.otf"));
    copy("PlusJakartaSans_600SemiBold.ttf", QStringLiteral("nested/e.ttf"));
    copy("Tajawal_400Regular.ttf", QStringLiteral("f_ttf"));
    copy("Tajawal_700Bold.ttf", QStringLiteral("g.ttf.bak"));
    theme::set_resource_root(root.path());
    theme::load_fonts();

    QVERIFY(QFontDatabase::families().contains(family));
    const QStringList styles = QFontDatabase::styles(family);
    QVERIFY2(styles.contains(QStringLiteral("Medium")), qPrintable(styles.join(u',')));
    QVERIFY2(styles.contains(QStringLiteral("ExtraBold")), qPrintable(styles.join(u',')));
    // contains() compares whole entries, so "ExtraBold" is not taken for "Bold". Bold could come
    // only from d.otf, and SemiBold only from nested/e.ttf.
    QVERIFY2(!styles.contains(QStringLiteral("Bold")), qPrintable(styles.join(u',')));
    QVERIFY2(!styles.contains(QStringLiteral("SemiBold")), qPrintable(styles.join(u',')));
    // Covers both Tajawal copies, f_ttf and g.ttf.bak: loading either would register the family.
    QVERIFY(!QFontDatabase::families().contains(QStringLiteral("Tajawal")));
    QCOMPARE(QApplication::font().pixelSize(), 14);
    QCOMPARE(QApplication::font().families().constFirst(), family);
}

void ThemeTest::colour_tables() {
    QStringList statuses;
    for (const auto& s : theme::STATUS_COLORS)
        statuses << s.status;
    // The order counts as well as the content: status_rules() writes one line per entry, and its
    // test expects success first and none last.
    QCOMPARE(statuses, (QStringList{"success", "online", "failed", "offline", "review", "warning",
                                    "pending_sms", "processing", "none"}));
    QStringList operators;
    for (const auto& o : theme::OPERATOR_COLORS)
        operators << o.name;
    QCOMPARE(operators, (QStringList{"Djezzy", "Mobilis", "Ooredoo"}));
    QCOMPARE(theme::operator_color(QStringLiteral("Mobilis")), QStringLiteral("#16a34a"));
    // The lookup is case-sensitive, and an unknown name gives an empty string instead of a default
    // colour.
    QCOMPARE(theme::operator_color(QStringLiteral("mobilis")), QString());
    QVERIFY(theme::is_known_status(QStringLiteral("processing")));
    QVERIFY(!theme::is_known_status(QString()));
}

void ThemeTest::resource_paths() {
    // By default: beside the program, where the build copies assets/.
    const QString beside = QDir(QCoreApplication::applicationDirPath()).canonicalPath();
    // The default root is compared in canonical form, with symbolic links resolved. The root given
    // by a test further down is compared as a plain absolute path.
    QCOMPARE(theme::resource_path(QStringLiteral("assets/check.png")),
             beside + QStringLiteral("/assets/check.png"));
    QVERIFY(QFile::exists(theme::resource_path(QStringLiteral("assets/icon.ico"))));
    QVERIFY(QFile::exists(theme::check_image()));
    QVERIFY(QFileInfo(theme::resource_path(QStringLiteral("assets/fonts"))).isDir());
    // A root given by a test; nothing is checked.
    QTemporaryDir other;
    theme::set_resource_root(other.path());
    QCOMPARE(theme::resource_path(QStringLiteral("assets/operators/djezzy.png")),
             QDir(other.path()).absolutePath() + QStringLiteral("/assets/operators/djezzy.png"));
    const QString check = theme::check_image();
    QVERIFY(QDir::isAbsolutePath(check));
    // The path goes into the url() of the sheet, where a backslash would start an escape, so it
    // has to use forward slashes on Windows too.
    QVERIFY(!check.contains(u'\\'));
    QVERIFY(check.endsWith(QLatin1String("/assets/check.png")));
    // The path is quoted inside url(). The test with parentheses in the folder name depends on
    // these quotes.
    QVERIFY(theme::stylesheet().contains(QStringLiteral("image: url(\"%1\");").arg(check)));
}

void ThemeTest::status_rules_follow_the_table() {
    const QStringList lines = theme::status_rules().split(u'\n');
    // One line for each of the nine statuses. A line break at the end would make split() return a
    // tenth, empty entry.
    QCOMPARE(lines.size(), 9);
    QCOMPARE(lines.first(), QStringLiteral("QLabel#status[status=\"success\"] { color: #06c167; background: "
                                           "rgba(6,193,103,34); }"));
    QCOMPARE(lines.last(), QStringLiteral("QLabel#status[status=\"none\"] { color: #4b5563; background: "
                                          "rgba(107,114,128,38); }"));
    QVERIFY(!theme::status_rules().endsWith(u'\n'));
    // Right after the pill's base rule, and a line of its own before the next rule.
    const QString sheet = theme::stylesheet();
    const QString base = QStringLiteral("font-size: 12px; font-weight: 800; }\n");
    // Joins three pieces to pin the exact seams: the end of the base rule, the generated lines,
    // and a line break before the next rule. Since status_rules() has no final line break, the
    // sheet has to add it.
    QVERIFY(sheet.contains(base + theme::status_rules() + QStringLiteral("\nQLabel#rcErrSmall")));
}

void ThemeTest::sheet_parses_on_every_styled_widget() {
    {
        std::lock_guard lock(g_messages_mutex);
        // Drops what earlier tests logged, so the check at the end sees the messages from here on.
        g_messages.clear();
    }
    QWidget root;
    root.setObjectName(QStringLiteral("root"));
    auto* col = new QVBoxLayout(&root);
    const QStringList labels{
        "muted",       "small",      "error",       "statusBar", "preview",     "badge",       "badgeSms",
        "groupHeader", "brand",      "brandSub",    "crumb",     "navGroup",    "navBadge",    "navFoot",
        "h1",          "subtitle",   "section",     "cardTitle", "metricLabel", "metricValue", "bigNumber",
        "balance",     "numberLine", "trend",       "alertIcon", "flag",        "status",      "rcErrSmall",
        "banner",      "opPill",     "sessionTitle"};
    // The name serves as both object name and text, so the #name rules apply to a label that has
    // something to draw.
    for (const QString& name : labels)
        col->addWidget(kit::label(name, name));
    const QStringList buttons{"nav", "primary", "accent", "danger", "small", "link", "choice", "chip", "seg"};
    for (const QString& name : buttons)
        col->addWidget(kit::button(name, name));
    for (const char* name : {"topbar", "sidebar", "page"}) {
        auto* w = new QWidget;
        w->setObjectName(QLatin1String(name));
        col->addWidget(w);
    }
    for (const char* name : {"card", "cardDark", "alert", "segBar"}) {
        auto* f = new QFrame;
        f->setObjectName(QLatin1String(name));
        col->addWidget(f);
    }
    auto* check = new QCheckBox(QStringLiteral("x"));
    // Checked, so that the rule with the tick image is used as well.
    check->setChecked(true);
    col->addWidget(check);
    auto* raw = new QPlainTextEdit(QStringLiteral("x"));
    raw->setObjectName(QStringLiteral("raw"));
    col->addWidget(raw);
    col->addWidget(new QTabBar);
    root.show();
    // Showing applies the rules to the widgets; grabbing paints them, which also brings out
    // messages that come with drawing.
    root.grab();
    const QStringList warnings = parse_warnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(u'\n')));
}

void ThemeTest::check_image_in_a_folder_with_spaces_and_parentheses() {
    QTemporaryDir tmp;
    // A space, a balanced pair of parentheses and an unbalanced one. In an unquoted url() the
    // first closing parenthesis would end the path.
    const QString root = tmp.filePath(QStringLiteral("Program Files (x86)/Tavrik) (2"));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/assets")));
    QVERIFY(QFile::copy(shipped_assets() + QStringLiteral("/check.png"),
                        root + QStringLiteral("/assets/check.png")));
    // Must come before stylesheet() is called, because the image path is written into the text at
    // that moment.
    theme::set_resource_root(root);
    {
        std::lock_guard lock(g_messages_mutex);
        g_messages.clear();
    }
    QWidget host;
    // The application's sheet still names the shipped image. A sheet on the window takes
    // precedence for its children, so the tick comes from the folder made above.
    host.setStyleSheet(theme::stylesheet());
    auto* layout = new QVBoxLayout(&host);
    auto* box = new QCheckBox(QStringLiteral("x"));
    box->setChecked(true);
    layout->addWidget(box);
    host.show();
    box->ensurePolished();
    QStyleOptionButton opt;
    opt.initFrom(box);
    // Asks the style where the box is drawn instead of assuming a position, since the sheet sets
    // its geometry.
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, box);
    // Inside the rounded corners: the BTN fill, and the tick where the image loaded.
    const QImage img = box->grab(indicator.adjusted(4, 4, -4, -4)).toImage();
    int white = 0, black = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // Near-white is taken generously, up to 59 per channel, because the thin tick is
            // mostly antialiased; the fill has to be almost exactly black.
            white += distance(c, Qt::white) < 60;
            black += distance(c, Qt::black) < 10;
        }
    // Without the image the inside would be plain fill, with no white at all. The check for black
    // makes sure that the white isn't an unpainted box.
    QVERIFY2(white >= 4, qPrintable(QString::number(white)));
    QVERIFY(black >= 4);
    QVERIFY2(parse_warnings().isEmpty(), qPrintable(parse_warnings().join(u'\n')));
}

void ThemeTest::cascade_data() {
    // The table carries just the key; cascade() looks the builder up again by it.
    QTest::addColumn<QString>("key");
    for (const auto& [key, build] : cascade_cases())
        QTest::newRow(qPrintable(key)) << key;
}

void ThemeTest::cascade() {
    QFETCH(QString, key);
    Builder build;
    for (const auto& [k, b] : cascade_cases())
        if (k == key)
            build = b;
    QWidget page;
    page.setObjectName(QStringLiteral("page"));
    page.resize(420, 260);
    auto* col = new QVBoxLayout(&page);
    // The builder adds to a layout that is already on the page, so the widgets get their parent at
    // once.
    Probe probe = build(col);
    // Takes up the spare height, so that the widgets under test stay at the top in their natural
    // height.
    col->addStretch(1);
    page.show();
    QApplication::processEvents();
    // The pointer starts on the empty corner, then moves onto the target when the case hovers it.
    QTest::mouseMove(&page, QPoint(page.width() - 2, page.height() - 2));
    QApplication::processEvents();
    if (probe.target->property("underMouse").toBool()) {
        QTest::mouseMove(probe.target, probe.target->rect().center());
        // The move arrives through the event loop, so this waits and retries instead of checking
        // once.
        QTRY_VERIFY(probe.target->underMouse());
    }
    QApplication::processEvents();
    // The page is grabbed and cut to the target, not the target alone. Tints and transparent
    // labels thus lie on what is really behind them, which the expected blended colours assume.
    const QRect area(probe.target->mapTo(&page, QPoint(0, 0)), probe.target->size());
    const QImage img = page.grab(area).toImage();
    // Makes sure that one image pixel is one widget unit. On a scaled screen the image would be
    // larger and the probe points would miss.
    QCOMPARE(img.size(), probe.target->size());
    if (probe.locate)
        probe.at = probe.locate();
    if (probe.background.isValid()) {
        // A negative coordinate counts from the far edge, -1 being the last pixel. What skips this
        // check is an invalid background, not the position.
        const int x = probe.at.x() < 0 ? img.width() + probe.at.x() : probe.at.x();
        const int y = probe.at.y() < 0 ? img.height() + probe.at.y() : probe.at.y();
        const QColor got = img.pixelColor(x, y);
        QVERIFY2(distance(got, probe.background) <= 3,
                 qPrintable(
                     QStringLiteral("background %1, expected %2").arg(got.name(), probe.background.name())));
    }
    if (probe.text.isValid()) {
        const QColor got = ink(img, probe.text_over);
        // A wider tolerance than for the background, as the colour is read back from drawn glyphs.
        QVERIFY2(distance(got, probe.text) <= 6,
                 qPrintable(QStringLiteral("text %1, expected %2").arg(got.name(), probe.text.name())));
    }
}

void ThemeTest::compact_nav_choice_takes_the_nav_padding() {
    QWidget page;
    auto* col = new QVBoxLayout(&page);
    // Builds a button with the given properties and returns its preferred size. ensurePolished()
    // applies the sheet first; without it the size would not yet include padding and minimum
    // width.
    const auto choice = [col](bool compact, bool nav) {
        auto* b = new QPushButton(QStringLiteral("Retour"));
        b->setObjectName(QStringLiteral("choice"));
        if (compact)
            b->setProperty("compact", true);
        if (nav)
            b->setProperty("nav", true);
        col->addWidget(b);
        b->ensurePolished();
        return b->sizeHint();
    };
    const QSize both = choice(true, true);
    const QSize nav = choice(false, true);
    const QSize compact = choice(true, false);
    QCOMPARE(both.height(), nav.height());  // 8px 18px of the later nav rule
    // The compact rule alone gives a taller button, so the equal heights above can't come from
    // both rules having the same padding.
    QVERIFY(compact.height() > nav.height());
    QVERIFY(both.width() >= 120);  // min-width stays from the compact rule
}

namespace {

// The style of a desktop whose theme puts its icons on dialog buttons (Linux desktops do).
class IconsOnButtons : public QProxyStyle {
public:
    // The proxy owns the AppStyle it wraps and passes on to it whatever it doesn't answer itself.
    IconsOnButtons() : QProxyStyle(new theme::AppStyle) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        // Answered before AppStyle is asked, so a reply from AppStyle to this hint can't be what
        // hides the icons in the test.
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

// Grabs one widget in its current state as 32-bit RGB, so that pixels can be read directly without
// regard to alpha.
QImage shot(QWidget* w) {
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Whether any pixel of `img` is bluish: Fusion draws its focus frame in the palette's navy highlight.
bool has_bluish(const QImage& img) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // Blue has to lead both other channels. Navy (0, 0, 128) passes; greys fail with a
            // difference of 0, and the green (6, 193, 103) fails because its blue is below its
            // green.
            if (c.blue() - c.red() > 40 && c.blue() - c.green() > 20)
                return true;
        }
    return false;
}

}  // namespace

void ThemeTest::dialog_buttons_without_icons() {
    // Replaces the application's style, so the sheet is set again on top of it.
    QApplication::setStyle(new IconsOnButtons);
    qApp->setStyleSheet(theme::stylesheet());
    {
        // The block destroys the dialogs before the style is switched back below.
        QDialogButtonBox buttons(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
        QVERIFY(buttons.button(QDialogButtonBox::Save)->icon().isNull());
        QVERIFY(buttons.button(QDialogButtonBox::Cancel)->icon().isNull());
        QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("q"),
                        QMessageBox::Yes | QMessageBox::No);
        QVERIFY(box.button(QMessageBox::Yes)->icon().isNull());
        QVERIFY(box.button(QMessageBox::No)->icon().isNull());
    }
    // The tests that follow use the application's style too and expect the plain AppStyle.
    QApplication::setStyle(new theme::AppStyle);
    qApp->setStyleSheet(theme::stylesheet());
}

void ThemeTest::number_fields_and_lists_draw_their_arrows_data() {
    QTest::addColumn<bool>("rtl");
    QTest::newRow("left to right") << false;
    QTest::newRow("right to left") << true;
}

void ThemeTest::number_fields_and_lists_draw_their_arrows() {
    QFETCH(bool, rtl);
    QWidget host;
    host.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    auto* col = new QVBoxLayout(&host);
    auto* spin = new QSpinBox;
    spin->setRange(0, 100);
    // The middle of the range, so both steps are possible. At either end one button would be
    // disabled and might be drawn paler.
    spin->setValue(50);
    auto* combo = new QComboBox;
    combo->addItem(QStringLiteral("Français"));
    col->addWidget(spin);
    col->addWidget(combo);
    host.resize(300, 140);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // The step buttons at the far end of the field, each with a dark chevron on the field's grey.
    for (const auto sub : {QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxDown}) {
        QStyleOptionSpinBox opt;
        opt.initFrom(spin);
        // initFrom() fills in just the general widget state. The parts to lay out have to be named
        // separately.
        opt.subControls = QStyle::SC_All;
        const QRect r = spin->style()->subControlRect(QStyle::CC_SpinBox, &opt, sub, spin);
        QVERIFY2(r.isValid() && r.width() >= 16, qPrintable(QString::number(r.width())));
        // The far end is on the left when the layout runs right to left.
        QVERIFY(rtl ? r.center().x() < spin->width() / 2 : r.center().x() > spin->width() / 2);
        const QImage img = shot(spin);
        int dark = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                dark += qGray(img.pixel(x, y)) < 90 ? 1 : 0;
        QVERIFY2(dark >= 4, qPrintable(QStringLiteral("%1 dark pixels").arg(dark)));
    }
    // The edit field leaves room for them: the value is not under the buttons.
    QStyleOptionSpinBox opt;
    opt.initFrom(spin);
    opt.subControls = QStyle::SC_All;
    const QRect field =
        spin->style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxEditField, spin);
    const QRect up = spin->style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxUp, spin);
    // Tested against the upper button only; the lower one is not part of this check.
    QVERIFY(!field.intersects(up));
    // The list's opening button: a dark chevron inside the field, at its far end.
    QStyleOptionComboBox copt;
    copt.initFrom(combo);
    copt.subControls = QStyle::SC_All;
    const QRect arrow =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &copt, QStyle::SC_ComboBoxArrow, combo);
    // The arrow must lie inside the list's own area, which also keeps the pixel loop below within
    // the image.
    QVERIFY(combo->rect().contains(arrow));
    const QImage cimg = shot(combo);
    int dark = 0;
    for (int y = arrow.top(); y <= arrow.bottom(); ++y)
        for (int x = arrow.left(); x <= arrow.right(); ++x)
            dark += qGray(cimg.pixel(x, y)) < 90 ? 1 : 0;
    QVERIFY2(dark >= 4, qPrintable(QStringLiteral("%1 dark pixels").arg(dark)));
}

void ThemeTest::focus_ring_follows_the_button_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("ring");  // its text colour
    // The expected ring is the text colour: white on the black button, black on the grey one,
    // which has no object name.
    QTest::newRow("black button") << "primary" << QColor(Qt::white);
    QTest::newRow("grey button") << "" << QColor(Qt::black);
}

void ThemeTest::focus_ring_follows_the_button() {
    QFETCH(QString, name);
    QFETCH(QColor, ring);
    QWidget host;
    host.setObjectName(QStringLiteral("root"));
    auto* col = new QVBoxLayout(&host);
    auto* before = new QLineEdit;
    col->addWidget(before);
    QPushButton* button = kit::button(QStringLiteral("Continuer"), name);
    // A fixed minimum keeps the probe points on known parts of the button, whatever the font makes
    // of the text.
    button->setMinimumSize(220, 48);
    col->addWidget(button);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    host.activateWindow();
    // Keyboard focus needs an active window; without this wait hasFocus() could still be false.
    QVERIFY(QTest::qWaitForWindowActive(&host));

    // A click gives the focus without a mark.
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(button->hasFocus());
    // Four pixels in from the left at half height, where the ring runs and the centred text
    // doesn't reach. At a height of 48 this is (4, 24).
    const QPoint on_ring(4, button->height() / 2);
    QImage img = shot(button);
    QVERIFY(!has_bluish(img));
    // The ring must be absent: a grey value more than 100 away from its colour. For a white ring
    // that means below 155, for a black one above 100.
    QVERIFY(qAbs(qGray(img.pixel(on_ring)) - qGray(ring.rgb())) > 100);

    // Tab brings it: a ring in the button's text colour just inside its rounded edge, no square frame.
    before->setFocus();
    // Focus went back to the line edit first, so that Tab really moves it onto the button. The
    // reason for the focus is now the keyboard, which is what separates this half from the click.
    QTest::keyClick(before, Qt::Key_Tab);
    QVERIFY(button->hasFocus());
    img = shot(button);
    QVERIFY(!has_bluish(img));
    // The same pixel now has to be close to the ring colour: above 195 for white, below 60 for
    // black. The gap to the limit used after the click leaves room for antialiasing.
    QVERIFY2(qAbs(qGray(img.pixel(on_ring)) - qGray(ring.rgb())) < 60,
             qPrintable(QColor(img.pixel(on_ring)).name()));
    // The ring bends with the corner: the corner's own point stays the button's fill.
    const QColor fill = img.pixelColor(button->width() / 2, 1);
    // A square frame at the same inset would pass through (4, 4) and colour it.
    QVERIFY2(qAbs(qGray(img.pixel(4, 4)) - qGray(fill.rgb())) < 60,
             qPrintable(QColor(img.pixel(4, 4)).name()));
}

// Creates the QApplication that the widgets need and runs the slots. The moc file is included
// below because the class with Q_OBJECT is defined in a source file, not in a header.
QTEST_MAIN(ThemeTest)
#include "test_theme.moc"
