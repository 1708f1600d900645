// The widget kit: formatters, factories and the names and properties the style sheet keys on,
// outside text kept as text, clear_layout, Segmented, painted icons and badges, card shadows.
#include "base/log.h"
#include "i18n/strings.h"
#include "painted_text.h"
#include "ui/kit/card_shadow.h"
#include "ui/kit/format.h"
#include "ui/kit/islands.h"
#include "ui/kit/paint_pill.h"
#include "ui/kit/prompts.h"
#include "ui/kit/segmented.h"
#include "ui/kit/widgets.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSpacerItem>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

using namespace parlune;
using namespace parlune::ui;

// Builds the kit's widgets, formatted texts and painted pictures and compares their text, object
// names, dynamic properties, layouts and pixels with what is expected. Table-driven tests come in
// pairs: a _data method fills the rows, and the method it is named after runs once per row,
// fetches the columns and checks them. The optional types are registered here because those
// columns travel as QVariant. The language and the resource root are state shared by the whole
// process, which init resets before each run. Widgets made without a parent are held by a
// unique_ptr in the test that made them.
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// U+202F, the narrow no-break space put between groups of three digits. An ordinary space in an
// expected amount would not compare equal to it.
const QString kNnbsp = QString(QChar(0x202F));

// Lists the labels placed directly in a layout as name=text, in layout order: a label named h1
// showing SIM gives "h1=SIM". For spacers and nested layouts widget() is null, which qobject_cast
// passes on as null, so they are skipped rather than listed.
QStringList label_texts(QLayout* layout) {
    QStringList out;
    for (int i = 0; i < layout->count(); ++i)
        if (auto* l = qobject_cast<QLabel*>(layout->itemAt(i)->widget()))
            out << l->objectName() + QLatin1Char('=') + l->text();
    return out;
}

// Takes raw image pixels, not layout coordinates: in a picture painted at ratio 2, the point laid
// out at (36, 36) is read at (72, 72).
QColor pixel(const QImage& img, int x, int y) {
    return img.pixelColor(x, y);
}

}  // namespace

// QtTest finds the private slots through the meta-object and runs them in the order declared here.
// A slot ending in _data is not a test of its own but the source of rows for the slot of the same
// name, so the two names have to change together or QFETCH finds no columns.
class KitTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before every row, not just once per test. Without it the Arabic set by some rows of
    // fmt_decimal, shown_text and status_pill would carry over to whatever runs next, and so would
    // the root that operator_logo points at a temporary folder, which is deleted when that test
    // ends.
    void init() {
        i18n::set_language(QStringLiteral("fr"));
        theme::set_resource_root(QString());
    }

    void fmt_da_data();
    void fmt_da();
    void fmt_number_data();
    void fmt_number();
    void fmt_decimal_data();
    void fmt_decimal();
    void shown_text_data();
    void shown_text();
    void path_island_stays_whole_data();
    void path_island_stays_whole();
    void label_names_and_wrap();
    void outside_text_is_shown_as_characters();
    void flag_and_card_properties_only_when_given();
    void status_pill_data();
    void status_pill();
    void button_cursor_and_clicks();
    void operator_logo_data();
    void operator_logo();
    void metric_tile();
    void alert_tile_glyphs_data();
    void alert_tile_glyphs();
    void page_header_and_scroll_page();
    void clear_layout_removes_everything_and_deletes_later();
    void segmented_clicks();
    void nav_icons_data();
    void nav_icons();
    void result_badges_data();
    void result_badges();
    void question_defaults_to_the_safe_answer_data();
    void question_defaults_to_the_safe_answer();
    void card_shadow_as_the_effect_data();
    void card_shadow_as_the_effect();
    void pill_as_drawn_data();
    void pill_as_drawn();
};

// No amount is an em dash, without the unit even when one is asked for, while zero is a real
// amount and reads "0 DA". Groups are counted from the right and the sign stays out of the count:
// -1500 becomes -1, the narrow space, 500, and -999 gets no separator. The unit itself follows an
// ordinary space.
void KitTest::fmt_da_data() {
    QTest::addColumn<std::optional<qint64>>("amount");
    QTest::addColumn<bool>("unit");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none") << std::optional<qint64>() << true << QStringLiteral("\u2014");
    QTest::newRow("none, no unit") << std::optional<qint64>() << false << QStringLiteral("\u2014");
    QTest::newRow("zero") << std::optional<qint64>(0) << true << QStringLiteral("0 DA");
    QTest::newRow("999") << std::optional<qint64>(999) << true << QStringLiteral("999 DA");
    QTest::newRow("1000") << std::optional<qint64>(1000) << true << QStringLiteral("1") + kNnbsp + "000 DA";
    QTest::newRow("1234567") << std::optional<qint64>(1234567) << true
                             << QStringLiteral("1") + kNnbsp + "234" + kNnbsp + "567 DA";
    QTest::newRow("-1500") << std::optional<qint64>(-1500) << true
                           << QStringLiteral("-1") + kNnbsp + "500 DA";
    QTest::newRow("-999") << std::optional<qint64>(-999) << true << QStringLiteral("-999 DA");
    QTest::newRow("no unit") << std::optional<qint64>(25000) << false
                             << QStringLiteral("25") + kNnbsp + "000";
    // Built in two passes: the first replace makes every space narrow, the second puts the
    // ordinary one back before DA. The 19 digits give six separators.
    QTest::newRow("largest")
        << std::optional<qint64>(std::numeric_limits<qint64>::max()) << true
        << QStringLiteral("9 223 372 036 854 775 807 DA").replace(u' ', kNnbsp).replace(kNnbsp + "DA", " DA");
    // This value has no positive counterpart in qint64, so dropping the sign by negating it would
    // overflow. The row holds the formatter to all 19 digits all the same.
    QTest::newRow("lowest") << std::optional<qint64>(std::numeric_limits<qint64>::min()) << false
                            << QStringLiteral("-9 223 372 036 854 775 808").replace(u' ', kNnbsp);
}

void KitTest::fmt_da() {
    QFETCH(std::optional<qint64>, amount);
    QFETCH(bool, unit);
    QFETCH(QString, expected);
    QCOMPARE(kit::fmt_da(amount, unit), expected);
}

// The language picks the decimal mark, a comma in French and a point in Arabic, and the number of
// places is kept even when they are zeros: 10.0 at two places is "10,00". Unlike fmt_da there is
// no grouping, so 1500 stays in one piece.
void KitTest::fmt_decimal_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("places");
    QTest::addColumn<QString>("expected");
    QTest::newRow("fr seconds") << "fr" << 39.0 << 1 << "39,0";
    QTest::newRow("fr two places") << "fr" << 10.0 << 2 << "10,00";
    // 0.25 is exact in binary, so at one place it is a true tie and goes to the even digit: 0,2
    // and not 0,3.
    QTest::newRow("fr half to even") << "fr" << 0.25 << 1 << "0,2";
    QTest::newRow("fr negative") << "fr" << -2.5 << 1 << "-2,5";
    QTest::newRow("fr whole") << "fr" << 1500.0 << 0 << "1500";
    QTest::newRow("ar keeps the point") << "ar" << 39.0 << 1 << "39.0";
    // Not a tie: the double nearest to 12.345 lies slightly above it, so it rounds up to 12.35.
    QTest::newRow("ar two places") << "ar" << 12.345 << 2 << "12.35";
}

void KitTest::fmt_decimal() {
    QFETCH(QString, lang);
    QFETCH(double, x);
    QFETCH(int, places);
    QFETCH(QString, expected);
    // init has just put French back, so the row's language has to be set here, before the call
    // whose result depends on it.
    i18n::set_language(lang);
    QCOMPARE(kit::fmt_decimal(x, places), expected);
}

// Ten characters are cut 4-2-2-2 and need not be digits, as the row of letters shows. Other
// lengths, here nine and thirteen, come back untouched. No number and an empty number both give an
// empty string, not the dash fmt_da uses.
void KitTest::fmt_number_data() {
    QTest::addColumn<std::optional<QString>>("number");
    QTest::addColumn<QString>("expected");
    QTest::newRow("national") << std::optional<QString>(QStringLiteral("0661234567"))
                              << QStringLiteral("0661 23 45 67");
    QTest::newRow("ten letters") << std::optional<QString>(QStringLiteral("abcdefghij"))
                                 << QStringLiteral("abcd ef gh ij");
    QTest::newRow("nine") << std::optional<QString>(QStringLiteral("066123456"))
                          << QStringLiteral("066123456");
    QTest::newRow("international") << std::optional<QString>(QStringLiteral("+213661234567"))
                                   << QStringLiteral("+213661234567");
    QTest::newRow("none") << std::optional<QString>() << QString();
    QTest::newRow("empty") << std::optional<QString>(QString()) << QString();
    // Ten code points, four of them outside the basic plane: counted and cut as characters.
    const QString wide =
        QString::fromUtf8("\xF0\x9D\x9F\x98") + "66123456" + QString::fromUtf8("\xF0\x9D\x9F\x97");
    // The first and last characters take two UTF-16 units each, so QString::size() is 12 for these
    // ten characters. Counting units would leave the number ungrouped, and cutting after four
    // units would put the first space one character early.
    QTest::newRow("surrogate pairs") << std::optional<QString>(wide)
                                     << QString::fromUtf8("\xF0\x9D\x9F\x98") + "661 23 45 6" +
                                            QString::fromUtf8("\xF0\x9D\x9F\x97");
}

void KitTest::fmt_number() {
    QFETCH(std::optional<QString>, number);
    QFETCH(QString, expected);
    QCOMPARE(kit::fmt_number(number), expected);
}

// The marker stands on a line of its own below the part that is shown and gives the number of
// characters left out, in the current language. A text that gets no room at all is replaced by the
// marker alone, with no line break before it.
void KitTest::shown_text_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QStringList>("texts");  // one view's texts, in order, sharing one bound
    QTest::addColumn<int>("budget");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("short") << "fr" << QStringList{"Solde 100 DA"} << 20 << QStringList{"Solde 100 DA"};
    QTest::newRow("exactly the bound")
        << "fr" << QStringList{"0123456789"} << 10 << QStringList{"0123456789"};
    QTest::newRow("one past the bound")
        << "fr" << QStringList{"0123456789x"} << 10
        << QStringList{QStringLiteral("0123456789\n[\u2026 1 caract\u00e8re(s) non affich\u00e9(s)]")};
    // 12005 characters against a bound of 5 leave 12000 out, and that count is grouped with the
    // same narrow space as amounts.
    QTest::newRow("thousands grouped")
        << "fr" << QStringList{QString(12005, u'x')} << 5
        << QStringList{QStringLiteral("xxxxx\n[\u2026 12\u202f000 caract\u00e8re(s) non affich\u00e9(s)]")};
    QTest::newRow("arabic") << "ar" << QStringList{"abcdef"} << 4
                            << QStringList{QStringLiteral(
                                   "abcd\n[\u2026 \u0644\u0645 \u064a\u064f\u0639\u0631\u0636 2 "
                                   "\u062d\u0631\u0641\u064b\u0627]")};
    // Code points, not UTF-16 units: a pair is never cut, and counts once.
    QTest::newRow("surrogate pairs")
        << "fr" << QStringList{QStringLiteral("\U0001F600\U0001F600\U0001F600")} << 2
        << QStringList{
               QStringLiteral("\U0001F600\U0001F600\n[\u2026 1 caract\u00e8re(s) non affich\u00e9(s)]")};
    // Traced with a bound of 8: "12345" takes 5 and leaves 3, "6789" shows 678 and drops 1, which
    // leaves 0, and "abc" is dropped whole, so its marker counts 3.
    QTest::newRow("one bound for the view")
        << "fr" << QStringList{"12345", "6789", "abc"} << 8
        << QStringList{"12345", QStringLiteral("678\n[\u2026 1 caract\u00e8re(s) non affich\u00e9(s)]"),
                       QStringLiteral("[\u2026 3 caract\u00e8re(s) non affich\u00e9(s)]")};
    // The bound is used up by "123", yet an empty text has nothing to leave out, so it stays empty
    // instead of turning into a marker that counts zero.
    QTest::newRow("empty text after the bound")
        << "fr" << QStringList{"123", ""} << 3 << QStringList{"123", ""};
}

// Outside text as a view shows it: whole up to the view's bound, then cut with a marker saying how much is
// left out.
void KitTest::shown_text() {
    QFETCH(QString, lang);
    QFETCH(QStringList, texts);
    QFETCH(int, budget);
    QFETCH(QStringList, shown);
    i18n::set_language(lang);
    // Each call lowers this by what it showed, which is how the texts of one view share a bound.
    // It must be a variable that outlives the loop, and it may reach zero but never go below.
    qsizetype left = budget;
    QStringList got;
    for (const QString& text : texts)
        got << kit::shown_text(text, left);
    QCOMPARE(got, shown);
    QVERIFY(left >= 0);
    // Alone in its view, a text gets the whole bound.
    QCOMPARE(kit::shown_text(QString(kit::SHOWN_TEXT_MAX, u'x')), QString(kit::SHOWN_TEXT_MAX, u'x'));
    // One character too many costs more room than it saves: the result is the whole bound plus the
    // marker, longer than the text that went in. The bound limits the outside text shown, not the
    // length of the returned string.
    QVERIFY(kit::shown_text(QString(kit::SHOWN_TEXT_MAX + 1, u'x')).size() > kit::SHOWN_TEXT_MAX + 1);
}

// A label made without a name keeps an empty object name, so no rule written for a name reaches
// it. It also has no parent, so whoever calls the factory owns the label until it is placed in a
// layout.
void KitTest::label_names_and_wrap() {
    const std::unique_ptr<QLabel> bare(kit::label());
    QVERIFY(bare->text().isEmpty());
    QVERIFY(bare->objectName().isEmpty());
    QVERIFY(!bare->wordWrap());
    QVERIFY(bare->parent() == nullptr);
    const std::unique_ptr<QLabel> wrapped(kit::label(QString(), QString(), {.wrap = true}));
    QVERIFY(wrapped->objectName().isEmpty());
    QVERIFY(wrapped->wordWrap());
    // Program text keeps Qt's automatic recognition: "<b>" shows bold.
    const std::unique_ptr<QLabel> bold(kit::label(QStringLiteral("<b>12</b> SIM"), QStringLiteral("h1")));
    QCOMPARE(bold->objectName(), QStringLiteral("h1"));
    // With AutoText, Qt decides from the content whether a string is markup. That suits the
    // program's own strings; text from elsewhere has to go through plain_label instead.
    QCOMPARE(bold->textFormat(), Qt::AutoText);
}

// Two ways of keeping markup from being read as markup are checked with one sample holding a tag,
// bold, an ampersand and both kinds of quote. Where a label shows the text alone, its format is
// plain text. Where the kit adds markup of its own, as the bold of an alert title, the format is
// rich text and the outside part is escaped.
void KitTest::outside_text_is_shown_as_characters() {
    const QString hostile = QStringLiteral("<img src=\"x\"> <b>0661</b> & 'x'");
    // A plain label shows markup as it is written.
    const std::unique_ptr<QLabel> plain(kit::plain_label(hostile, QStringLiteral("muted"), {.wrap = true}));
    QCOMPARE(plain->textFormat(), Qt::PlainText);
    QCOMPARE(plain->text(), hostile);
    QCOMPARE(plain->objectName(), QStringLiteral("muted"));
    QVERIFY(plain->wordWrap());
    // An alert tile whose title and text come from a modem or a stored row.
    const std::unique_ptr<QFrame> tile(kit::alert_tile(QStringLiteral("critical"), hostile, hostile));
    const auto labels = tile->findChildren<QLabel*>();
    // The indices below count on the order of the children: glyph, title, text. A label added to
    // the tile ahead of these would shift them.
    QCOMPARE(labels.size(), 3);
    QLabel* title = labels.at(1);
    QCOMPARE(title->textFormat(), Qt::RichText);
    // The title is parsed as the label would parse it and read back as plain text. This asks only
    // that every character survives, without tying the test to one way of writing the escapes.
    QTextDocument doc;
    doc.setHtml(title->text());
    QCOMPARE(doc.toPlainText(), hostile);  // every character shown, nothing taken as a tag
    QVERIFY(!title->text().contains(QLatin1String("<img")));
    QVERIFY(title->text().startsWith(QLatin1String("<b>")));  // the kit's own bold stays
    QLabel* text = labels.at(2);
    QCOMPARE(text->textFormat(), Qt::PlainText);
    QCOMPARE(text->text(), hostile);
    // Labels never open links.
    for (QLabel* l : labels)
        QVERIFY(!l->openExternalLinks());
}

// An absent property and an empty one are different things: property() gives an invalid QVariant
// for the first and a valid, empty one for the second. The kit sets tone only when a tone is
// passed, on flags and cards alike.
void KitTest::flag_and_card_properties_only_when_given() {
    const std::unique_ptr<QLabel> amber(kit::flag(QStringLiteral("Solde bas")));
    QCOMPARE(amber->objectName(), QStringLiteral("flag"));
    QVERIFY(!amber->property("tone").isValid());  // absent, not empty
    const std::unique_ptr<QLabel> bad(kit::flag(QStringLiteral("x"), QStringLiteral("bad")));
    QCOMPARE(bad->property("tone").toString(), QStringLiteral("bad"));

    const kit::Card light = kit::card();
    // The returned struct holds plain pointers. The layout belongs to the frame and goes with it,
    // so the frame alone gets an owner.
    const std::unique_ptr<QFrame> light_owner(light.frame);
    QCOMPARE(light.frame->objectName(), QStringLiteral("card"));
    QVERIFY(!light.frame->property("tone").isValid());
    QCOMPARE(light.frame->layout(), light.layout);
    QCOMPARE(light.layout->contentsMargins(), QMargins(18, 16, 18, 16));
    QCOMPARE(light.layout->spacing(), 8);
    const kit::Card dark = kit::card(true, QStringLiteral("bad"));
    const std::unique_ptr<QFrame> dark_owner(dark.frame);
    QCOMPARE(dark.frame->objectName(), QStringLiteral("cardDark"));
    QCOMPARE(dark.frame->property("tone").toString(), QStringLiteral("bad"));
}

// The text column is optional because "not given" and "empty" mean different things: without a
// text the pill shows the translated name of the status, while a given text is shown as it is,
// even when empty. A status the kit doesn't know gets the property "none", and with no text its
// missing translation shows as the key, outcome.bogus.
void KitTest::status_pill_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("status");
    QTest::addColumn<std::optional<QString>>("text");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("property");
    const std::optional<QString> none;
    QTest::newRow("success") << "fr"
                             << "success" << none << "Réussie"
                             << "success";
    QTest::newRow("failed") << "fr"
                            << "failed" << none << "Échouée"
                            << "failed";
    QTest::newRow("review") << "fr"
                            << "review" << none << "À vérifier"
                            << "review";
    QTest::newRow("pending_sms") << "fr"
                                 << "pending_sms" << none << "SMS attendu"
                                 << "pending_sms";
    QTest::newRow("success ar") << "ar"
                                << "success" << none << "ناجحة"
                                << "success";
    QTest::newRow("own text") << "fr"
                              << "online" << std::optional<QString>(QStringLiteral("En ligne")) << "En ligne"
                              << "online";
    QTest::newRow("empty text") << "fr"
                                << "failed" << std::optional<QString>(QString()) << ""
                                << "failed";
    QTest::newRow("unknown") << "fr"
                             << "bogus" << none << "outcome.bogus"
                             << "none";
    QTest::newRow("empty status") << "fr"
                                  << "" << std::optional<QString>(QStringLiteral("—")) << "—"
                                  << "none";
}

void KitTest::status_pill() {
    QFETCH(QString, lang);
    QFETCH(QString, status);
    QFETCH(std::optional<QString>, text);
    QFETCH(QString, shown);
    QFETCH(QString, property);
    i18n::set_language(lang);
    const std::unique_ptr<QLabel> pill(kit::status_pill(status, text));
    QCOMPARE(pill->text(), shown);
    QCOMPARE(pill->objectName(), QStringLiteral("status"));
    // The property holds the code and not the translated text, so a style rule keyed on it works
    // in French and Arabic alike.
    QCOMPARE(pill->property("status").toString(), property);
    QCOMPARE(pill->alignment(), Qt::AlignCenter);
}

// In the disconnect call, the null receiver and the empty QMetaMethod stand for any receiver and
// any slot. A false result therefore says that clicked has no connection at all, not just that one
// certain handler is absent.
void KitTest::button_cursor_and_clicks() {
    const std::unique_ptr<QPushButton> idle(kit::button(QStringLiteral("Voir")));
    QCOMPARE(idle->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(idle->objectName().isEmpty());
    // Nothing to disconnect: no handler was connected.
    QVERIFY(!QObject::disconnect(idle.get(), QMetaMethod::fromSignal(&QPushButton::clicked), nullptr,
                                 QMetaMethod()));

    int clicks = 0;
    const std::unique_ptr<QPushButton> b(
        kit::button(QStringLiteral("Voir"), QStringLiteral("small"), [&clicks] { ++clicks; }));
    QCOMPARE(b->objectName(), QStringLiteral("small"));
    // A real press and release and a call to click() both have to reach the handler, once each, so
    // the count goes 0, 1, 2.
    QTest::mouseClick(b.get(), Qt::LeftButton);
    QCOMPARE(clicks, 1);
    b->click();
    QCOMPARE(clicks, 2);

    // A handler that throws is logged; the event loop goes on.
    base::LogCapture logs;
    const std::unique_ptr<QPushButton> broken(
        kit::button(QStringLiteral("x"), QString(), [] { throw std::runtime_error("handler broke"); }));
    // The handler runs inside this call. An exception the kit did not catch would come straight
    // out of it instead of being logged. The capture is created beforehand because the message is
    // written during the click.
    broken->click();
    QVERIFY(logs.contains(QStringLiteral("Erreur dans une action d'interface")));
}

// The image column says whether a picture is expected. The three known names match in any case;
// the empty name, other operators and names written as paths all end in the same fallback.
void KitTest::operator_logo_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("image");
    QTest::newRow("Djezzy") << "Djezzy" << 40 << true;
    QTest::newRow("lower case") << "mobilis" << 28 << true;
    QTest::newRow("upper case") << "OOREDOO" << 24 << true;
    QTest::newRow("empty") << "" << 28 << false;
    QTest::newRow("other operator") << "Orange" << 22 << false;
    QTest::newRow("leaves the folder") << "../evil" << 28 << false;
    QTest::newRow("absolute") << "/tmp/evil" << 28 << false;
}

void KitTest::operator_logo() {
    QFETCH(QString, name);
    QFETCH(int, size);
    QFETCH(bool, image);
    // A root whose folder beside operators/ holds an image that a crafted name could reach.
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("assets/operators")));
    const QString shipped = QCoreApplication::applicationDirPath() + QStringLiteral("/assets/operators/");
    for (const char* f : {"djezzy.png", "mobilis.png", "ooredoo.png"})
        QVERIFY(
            QFile::copy(shipped + QLatin1String(f), root.filePath(QStringLiteral("assets/operators/")) + f));
    // Seen from assets/operators, the name ../evil leads to this file. Because a readable picture
    // really lies there, the row can pass only if the name itself is turned down, not because
    // loading happened to fail.
    QVERIFY(QFile::copy(shipped + QStringLiteral("djezzy.png"),
                        root.filePath(QStringLiteral("assets/evil.png"))));
    theme::set_resource_root(root.path());

    const std::unique_ptr<QLabel> logo(kit::operator_logo(name, size));
    QCOMPARE(logo->size(), QSize(size, size));
    // Equal minimum and maximum make the size fixed, for the picture and the fallback alike, so
    // what stands beside a logo does not move when there is no picture.
    QCOMPARE(logo->minimumSize(), QSize(size, size));
    QCOMPARE(logo->maximumSize(), QSize(size, size));
    if (image) {
        QVERIFY(!logo->pixmap().isNull());
        QCOMPARE(logo->pixmap().size(), QSize(size, size));
        QVERIFY(logo->text().isEmpty());
    } else {
        QVERIFY(logo->pixmap().isNull());
        QCOMPARE(logo->text(), QStringLiteral("\u25CF"));
        // The dot's font size is half the box, by integer division: 28 gives 14px and 22 gives
        // 11px.
        QCOMPARE(logo->styleSheet(), QStringLiteral("color: #6b6b6b; font-size: %1px;").arg(size / 2));
        QCOMPARE(logo->alignment(), Qt::AlignCenter);
    }
}

// The tone goes to the value label and not to the frame, so the figure can be coloured without
// changing the card. An empty hint still gets its label, which is why "small=" is expected in the
// list and m.hint can be used afterwards.
void KitTest::metric_tile() {
    const kit::Metric m =
        kit::metric(QStringLiteral("Réussite"), QStringLiteral("96 %"), QString(), QStringLiteral("good"));
    const std::unique_ptr<QFrame> owner(m.frame);
    QCOMPARE(m.frame->objectName(), QStringLiteral("card"));
    QVERIFY(!m.frame->property("tone").isValid());
    QCOMPARE(m.frame->minimumHeight(), 96);
    QCOMPARE(label_texts(m.frame->layout()),
             (QStringList{QStringLiteral("metricLabel=Réussite"), QStringLiteral("metricValue=96 %"),
                          QStringLiteral("small=")}));
    QCOMPARE(m.value->property("tone").toString(), QStringLiteral("good"));
    QCOMPARE(m.hint->objectName(), QStringLiteral("small"));
    QVERIFY(m.hint->wordWrap());
    // Three labels and then a spacer. label_texts passes over the spacer, so it has to be looked
    // for separately, at index 3.
    QCOMPARE(m.frame->layout()->count(), 4);
    QVERIFY(m.frame->layout()->itemAt(3)->spacerItem() != nullptr);
    const kit::Metric plain = kit::metric(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"));
    const std::unique_ptr<QFrame> plain_owner(plain.frame);
    QVERIFY(!plain.value->property("tone").isValid());
}

// The lines column counts the entries of the text column: the title, and the detail only when
// there is one, since an empty detail makes no label. Critical and warning share a glyph and are
// told apart by the level property. An unknown level gets a bullet but keeps its own name in the
// property, unlike status_pill, which turns unknown codes into "none".
void KitTest::alert_tile_glyphs_data() {
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("glyph");
    QTest::addColumn<int>("lines");
    QTest::newRow("critical") << "critical"
                              << "détail"
                              << "!" << 2;
    QTest::newRow("warning") << "warning"
                             << "détail"
                             << "!" << 2;
    QTest::newRow("info") << "info"
                          << "détail"
                          << "i" << 2;
    QTest::newRow("ok, no text") << "ok"
                                 << ""
                                 << "\u2713" << 1;
    QTest::newRow("other level") << "urgent"
                                 << "détail"
                                 << "\u2022" << 2;
}

void KitTest::alert_tile_glyphs() {
    QFETCH(QString, level);
    QFETCH(QString, text);
    QFETCH(QString, glyph);
    QFETCH(int, lines);
    const std::unique_ptr<QFrame> tile(kit::alert_tile(level, QStringLiteral("Titre"), text));
    QCOMPARE(tile->objectName(), QStringLiteral("alert"));
    QCOMPARE(tile->property("level").toString(), level);
    auto* row = qobject_cast<QHBoxLayout*>(tile->layout());
    QVERIFY(row);
    QCOMPARE(row->contentsMargins(), QMargins(12, 10, 14, 10));
    auto* icon = qobject_cast<QLabel*>(row->itemAt(0)->widget());
    QVERIFY(icon);
    QCOMPARE(icon->objectName(), QStringLiteral("alertIcon"));
    // The icon carries the level as well as the tile, so a style rule can match it by its own
    // property.
    QCOMPARE(icon->property("level").toString(), level);
    QCOMPARE(icon->text(), glyph);
    QCOMPARE(icon->minimumSize(), QSize(36, 36));
    QCOMPARE(icon->maximumSize(), QSize(36, 36));
    auto* column = qobject_cast<QVBoxLayout*>(row->itemAt(1)->layout());
    QVERIFY(column);
    QCOMPARE(column->spacing(), 0);
    // The text column takes all the spare width. That keeps the icon at its fixed size on one side
    // and pushes whatever is appended to the other end of the row.
    QCOMPARE(row->stretch(1), 1);
    QCOMPARE(column->count(), lines);
    if (lines == 2) {
        auto* small = qobject_cast<QLabel*>(column->itemAt(1)->widget());
        QCOMPARE(small->objectName(), QStringLiteral("small"));
        QCOMPARE(small->text(), text);
        QVERIFY(small->wordWrap());
    }
    // Callers append to the row (the SIM page's acknowledge button).
    row->addWidget(new QPushButton(QStringLiteral("OK")));
    // The icon, the text column and the new button. Adding it to the row makes the tile its
    // parent, so the tile's owner deletes it too.
    QCOMPARE(row->count(), 3);
}

// The two buttons need no owner of their own: once in the header's row they are children of the
// host and are deleted with it. The row holds the text column first, with all the stretch, and
// then the actions in the order given.
void KitTest::page_header_and_scroll_page() {
    auto* first = new QPushButton(QStringLiteral("1"));
    auto* second = new QPushButton(QStringLiteral("2"));
    const kit::PageHeader header = kit::page_header(QStringLiteral("SIM"), QString(), {first, second});
    const std::unique_ptr<QWidget> owner(header.host);
    QVERIFY(header.host->objectName().isEmpty());
    auto* row = qobject_cast<QHBoxLayout*>(header.host->layout());
    QCOMPARE(row->contentsMargins(), QMargins(0, 0, 0, 6));
    QCOMPARE(row->count(), 3);
    auto* column = qobject_cast<QVBoxLayout*>(row->itemAt(0)->layout());
    QCOMPARE(column->spacing(), 2);
    QCOMPARE(row->stretch(0), 1);
    QCOMPARE(label_texts(column), (QStringList{QStringLiteral("h1=SIM"), QStringLiteral("subtitle=")}));
    // The returned subtitle is the label in the layout itself, and it is made even for an empty
    // text, so a page can fill it in later.
    QCOMPARE(header.subtitle, column->itemAt(1)->widget());
    QVERIFY(header.subtitle->wordWrap());
    QCOMPARE(row->itemAt(1)->widget(), first);
    QCOMPARE(row->itemAt(2)->widget(), second);
    QCOMPARE(row->itemAt(1)->alignment(), Qt::AlignBottom);
    QCOMPARE(row->stretch(2), 0);
    const kit::PageHeader alone = kit::page_header(QStringLiteral("x"));
    const std::unique_ptr<QWidget> alone_owner(alone.host);
    // Without actions the row holds the text column and nothing else.
    QCOMPARE(alone.host->layout()->count(), 1);

    // The name set here is there to be overwritten: scroll_page gives its content the name
    // scrollHost whatever it had before, so code that looks a page up by its former name will not
    // find it afterwards. The scroll area also takes ownership, so content has no unique_ptr.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("dashboard"));
    const std::unique_ptr<QScrollArea> area(kit::scroll_page(content));
    QCOMPARE(content->objectName(), QStringLiteral("scrollHost"));
    QCOMPARE(area->widget(), content);
    QCOMPARE(area->frameShape(), QFrame::NoFrame);
    // The content follows the area's width (its height: test_page_scroll).
    area->resize(420, 300);
    area->show();
    // The viewport gets its final width when the window is laid out and shown, so the widths are
    // compared only after this wait.
    QVERIFY(QTest::qWaitForWindowExposed(area.get()));
    QCOMPARE(content->width(), area->viewport()->width());
}

namespace {

// Counts the style changes of the widgets it watches.
struct StyleChanges : QObject {
    int count = 0;
    // Adds up the changes of all watched widgets together. Returning false lets each event go on
    // to its widget, so watching doesn't alter what is being measured.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::StyleChange)
            ++count;
        return false;
    }
};

}  // namespace

// Also: the widgets taken out are not styled again on their way to deletion (a refresh that rebuilds a
// page would pay for every widget it drops).
void KitTest::clear_layout_removes_everything_and_deletes_later() {
    // The tree built here is: label 0, a spacing, a nested row with label 1 and a deeper column
    // holding label 2 and a stretch, then a final stretch. Clearing it properly means going down
    // two levels and dealing with widgets, layouts and bare spacers.
    QWidget host;
    auto* outer = new QVBoxLayout(&host);
    QList<QWidget*> widgets;
    for (int i = 0; i < 3; ++i)
        widgets << new QLabel(QString::number(i));
    outer->addWidget(widgets[0]);
    outer->addSpacing(12);
    auto* nested = new QHBoxLayout;
    outer->addLayout(nested);
    nested->addWidget(widgets[1]);
    auto* deeper = new QVBoxLayout;
    nested->addLayout(deeper);
    deeper->addWidget(widgets[2]);
    deeper->addStretch(1);
    outer->addStretch(1);
    // Under an application style sheet, as in the program: a widget moved out of its parent is styled again.
    const QString sheet = qApp->styleSheet();
    // The application style sheet is shared with every other test. The guard puts it back on any
    // way out, including the early return of a failed QCOMPARE.
    const auto restore = qScopeGuard([&sheet] { qApp->setStyleSheet(sheet); });
    qApp->setStyleSheet(QStringLiteral("QLabel { color: #222222; padding: 2px; }"));
    host.show();
    // The labels get their first styling while the host is shown and these events run. The filters
    // are installed only afterwards, so the count starts at zero and holds just what clear_layout
    // causes.
    QCoreApplication::processEvents();
    StyleChanges restyled;
    for (QWidget* w : widgets)
        w->installEventFilter(&restyled);

    // One spy for each label and each of the two inner layouts, because the layouts too have to be
    // deleted later, and exactly once.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (QObject* o :
         {static_cast<QObject*>(widgets[0]), static_cast<QObject*>(widgets[1]),
          static_cast<QObject*>(widgets[2]), static_cast<QObject*>(nested), static_cast<QObject*>(deeper)})
        spies.push_back(std::make_unique<QSignalSpy>(o, &QObject::destroyed));

    kit::clear_layout(outer);
    QCOMPARE(outer->count(), 0);
    QCOMPARE(host.layout(), outer);  // still installed, ready to be filled again
    // The widgets are hidden so they don't show while waiting for deletion, and they keep their
    // parent because taking it away would style them again, which is what the count of zero below
    // rules out.
    for (QWidget* w : widgets) {
        QVERIFY(w->isHidden());
        QCOMPARE(w->parentWidget(), &host);  // kept where it was until deleted
    }
    QCOMPARE(restyled.count, 0);
    // The inner layouts are emptied at once but live on until the deferred deletion. These
    // pointers may be read only before the events are sent below.
    QCOMPARE(nested->count(), 0);
    QCOMPARE(deeper->count(), 0);
    for (const auto& spy : spies)
        QCOMPARE(spy->count(), 0);  // deleted later, not at once
    // deleteLater posts an event that is handled when control returns to the event loop, which
    // does not happen in the middle of a test. Sending that kind of event by hand carries out the
    // deletions now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const auto& spy : spies)
        QTRY_COMPARE(spy->count(), 1);
    outer->addWidget(new QLabel(QStringLiteral("again")));
    QCOMPARE(outer->count(), 1);
    kit::clear_layout(new QVBoxLayout(new QWidget(&host)));  // empty: returns at once
}

// A segment is a caption with a value, and a click reports the value, not the caption or the
// position. The same report list serves all the bars in this test, so its contents build up from
// one to the next.
void KitTest::segmented_clicks() {
    QList<QVariant> reports;
    const auto report = [&reports](const QVariant& v) { reports << v; };
    kit::Segmented bar(
        {{QStringLiteral("7 j"), 7}, {QStringLiteral("14 j"), 14}, {QStringLiteral("30 j"), 30}}, 14, report);
    QVERIFY(reports.isEmpty());  // construction never reports
    QCOMPARE(bar.objectName(), QStringLiteral("segBar"));
    auto* row = qobject_cast<QHBoxLayout*>(bar.layout());
    QCOMPARE(row->contentsMargins(), QMargins(3, 3, 3, 3));
    QCOMPARE(row->spacing(), 2);
    QCOMPARE(bar.buttons().size(), 3);
    QStringList captions;
    // buttons() pairs each value with its button in the order the choices were given, which is
    // what lets the clicks below go by index.
    for (const auto& [value, b] : bar.buttons()) {
        QCOMPARE(b->objectName(), QStringLiteral("seg"));
        QVERIFY(b->isCheckable());
        QCOMPARE(b->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(b->isChecked(), value.toInt() == 14);
        captions << b->text();
    }
    QCOMPARE(captions, (QStringList{QStringLiteral("7 j"), QStringLiteral("14 j"), QStringLiteral("30 j")}));
    // Reads the buttons afresh on each call. Listing all the checked ones also shows that the
    // choice is exclusive: after a click on 30 the answer must be {30} and not {14, 30}.
    const auto checked = [&bar] {
        QList<int> out;
        for (const auto& [value, b] : bar.buttons())
            if (b->isChecked())
                out << value.toInt();
        return out;
    };
    QTest::mouseClick(bar.buttons().at(2).second, Qt::LeftButton);
    QCOMPARE(checked(), QList<int>{30});
    QCOMPARE(reports, QList<QVariant>{30});
    // The selected one again: stays selected, reported again.
    QTest::mouseClick(bar.buttons().at(2).second, Qt::LeftButton);
    QCOMPARE(checked(), QList<int>{30});
    QCOMPARE(reports, (QList<QVariant>{30, 30}));

    // The start value 9 is not among the choices, so nothing is selected. The bar works all the
    // same, and the first click reports 1.
    kit::Segmented none({{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}}, 9, report);
    QVERIFY(!none.buttons().at(0).second->isChecked() && !none.buttons().at(1).second->isChecked());
    QTest::mouseClick(none.buttons().at(0).second, Qt::LeftButton);
    QCOMPARE(reports.last(), QVariant(1));

    // A bar without choices is a valid, empty widget; the start value simply matches nothing.
    kit::Segmented empty({}, 1, report);
    QVERIFY(empty.buttons().isEmpty());
    QCOMPARE(empty.layout()->count(), 0);
}

// Points are pixels of the 36 x 36 picture. A stroke point has to lie well inside the line, since
// an antialiased edge would not have the exact colour. A stroke of (-1, -1) marks a key without a
// drawing, for which an entirely transparent picture is expected.
void KitTest::nav_icons_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QPoint>("stroke");  // a pixel fully under a stroke
    QTest::addColumn<QPoint>("empty");   // a pixel no stroke reaches
    QTest::newRow("dashboard") << "dashboard" << QPoint(5, 12) << QPoint(10, 12);
    QTest::newRow("vantro") << "vantro" << QPoint(14, 12) << QPoint(28, 28);
    QTest::newRow("session") << "session" << QPoint(21, 23) << QPoint(24, 12);
    QTest::newRow("history") << "history" << QPoint(18, 5) << QPoint(11, 22);
    QTest::newRow("sims") << "sims" << QPoint(13, 22) << QPoint(19, 22);
    QTest::newRow("other key") << "logout" << QPoint(-1, -1) << QPoint(18, 18);
}

void KitTest::nav_icons() {
    QFETCH(QString, kind);
    QFETCH(QPoint, stroke);
    QFETCH(QPoint, empty);
    const QIcon icon = theme::nav_icon(kind);
    // The three pictures an icon holds and the colour of each: muted at rest, white when checked,
    // and the text colour when active. The drawing is the same in all three, so one pair of points
    // serves them all.
    const struct {
        QIcon::Mode mode;
        QIcon::State state;
        QColor color;
    } drawn[] = {{QIcon::Normal, QIcon::Off, QColor(theme::MUTED)},
                 {QIcon::Normal, QIcon::On, QColor(Qt::white)},
                 {QIcon::Active, QIcon::Off, QColor(theme::TEXT)}};
    for (const auto& d : drawn) {
        QCOMPARE(icon.availableSizes(d.mode, d.state), QList<QSize>{QSize(36, 36)});
        const QImage img = icon.pixmap(QSize(36, 36), d.mode, d.state).toImage();
        QCOMPARE(img.size(), QSize(36, 36));
        QCOMPARE(pixel(img, empty.x(), empty.y()).alpha(), 0);
        // For a key without a drawing a single empty point would prove little, so all 1296 pixels
        // are checked.
        if (stroke.x() < 0) {
            for (int y = 0; y < 36; ++y)
                for (int x = 0; x < 36; ++x)
                    QCOMPARE(pixel(img, x, y).alpha(), 0);
        } else {
            QCOMPARE(pixel(img, stroke.x(), stroke.y()), d.color);
        }
    }
    // No other combination is filled in. Asking pixmap() would not show that, because Qt derives a
    // picture for a missing mode from one it has; availableSizes tells only what was added.
    QVERIFY(icon.availableSizes(QIcon::Active, QIcon::On).isEmpty());
    QVERIFY(icon.availableSizes(QIcon::Disabled, QIcon::Off).isEmpty());
    QVERIFY(icon.availableSizes(QIcon::Selected, QIcon::Off).isEmpty());
}

// Points are fractions, so they don't depend on the size of the badge: (0.44, 0.66) falls on pixel
// (63, 95) of the 144 pixel picture. A white point of -1 marks the badges that show letters, where
// the place of the ink depends on the font and no single pixel can be counted on.
void KitTest::result_badges_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<QPointF>("white");  // fraction of the size under the glyph
    QTest::addColumn<QPointF>("disc");   // fraction of the size on the bare disc
    QTest::newRow("success") << "success" << QPointF(0.44, 0.66) << QPointF(0.5, 0.3);
    QTest::newRow("failed") << "failed" << QPointF(0.5, 0.5) << QPointF(0.5, 0.3);
    QTest::newRow("review") << "review" << QPointF(0.5, 0.72) << QPointF(0.5, 0.64);
    QTest::newRow("pending_sms") << "pending_sms" << QPointF(0.32, 0.5) << QPointF(0.41, 0.5);
    QTest::newRow("empty: DA") << "" << QPointF(-1, -1) << QPointF(0.5, 0.2);
    QTest::newRow("other: DA") << "unknown" << QPointF(-1, -1) << QPointF(0.5, 0.2);
}

void KitTest::result_badges() {
    QFETCH(QString, status);
    QFETCH(QPointF, white);
    QFETCH(QPointF, disc);
    const QColor color(theme::ACC);
    const int size = 72;
    const QPixmap badge = theme::result_badge(status, color, size);
    // The badge is painted at twice its size and marked with ratio 2: a size of 72 gives 144 x 144
    // pixels that lay out as 72 x 72.
    QCOMPARE(badge.size(), QSize(2 * size, 2 * size));
    QCOMPARE(badge.devicePixelRatio(), 2.0);
    QCOMPARE(badge.deviceIndependentSize(), QSizeF(size, size));
    const QImage img = badge.toImage();
    const auto at = [&](QPointF f) { return pixel(img, int(f.x() * 2 * size), int(f.y() * 2 * size)); };
    QCOMPARE(pixel(img, 0, 0).alpha(), 0);  // outside the disc
    QCOMPARE(at(disc), color);
    if (white.x() >= 0) {
        QCOMPARE(at(white), QColor(Qt::white));
    } else {
        int whites = 0;  // the letters: white ink in the middle band only
        for (int y = 0; y < 2 * size; ++y)
            for (int x = 0; x < 2 * size; ++x)
                if (pixel(img, x, y) == QColor(Qt::white)) {
                    ++whites;
                    // For 144 pixels the bounds are 36 and 108, so white may appear in rows 37 to
                    // 107. The comparison is exact, and half-covered pixels at the edge of a
                    // letter are not counted.
                    QVERIFY(y > int(0.25 * 2 * size) && y < int(0.75 * 2 * size));
                }
        // Guards against a bare disc, which would pass the band check with no white pixel at all.
        QVERIFY(whites > 50);
    }
    // At another size the pixmap still lays out as size x size.
    QCOMPARE(theme::result_badge(status, color, 30).deviceIndependentSize(), QSizeF(30, 30));
}

// A question that may cost money or lose data: Enter, Escape and closing the box give the safe answer; only
// the accept button goes on.
void KitTest::question_defaults_to_the_safe_answer_data() {
    QTest::addColumn<QString>("accept");  // empty: Qt's standard Yes/No
    QTest::addColumn<QString>("act");
    QTest::addColumn<bool>("accepted");
    // Two kinds of box, with Qt's own captions or the caller's, and four ways of leaving each make
    // eight rows. Just the two that click the accept button expect true.
    for (const QString& accept : {QString(), QStringLiteral("Vider")}) {
        const char* kind = accept.isEmpty() ? "standard" : "named";
        QTest::addRow("%s, Enter", kind) << accept << "enter" << false;
        QTest::addRow("%s, Escape", kind) << accept << "escape" << false;
        QTest::addRow("%s, closed", kind) << accept << "close" << false;
        QTest::addRow("%s, accept clicked", kind) << accept << "accept" << true;
    }
}

// question() does not return until the box is closed, so whatever answers it has to be queued
// first and then runs inside the box's own event loop.
void KitTest::question_defaults_to_the_safe_answer() {
    QFETCH(QString, accept);
    QFETCH(QString, act);
    QFETCH(bool, accepted);
    kit::Question q{QStringLiteral("Historique"), QStringLiteral("Vider ?"), accept,
                    accept.isEmpty() ? QString() : QStringLiteral("Garder"), true};
    QString default_text;
    bool acted = false;
    QTimer::singleShot(0, this, [&] {
        // The timer may fire before the box has become the active modal widget, so it is waited
        // for and then fetched again.
        QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        default_text = box->defaultButton() ? box->defaultButton()->text() : QString();
        // The accept case finds the button by its caption. For the standard box that caption is
        // read from the Yes button itself rather than assumed.
        if (act == QLatin1String("enter"))
            QTest::keyClick(box, Qt::Key_Return);
        else if (act == QLatin1String("escape"))
            QTest::keyClick(box, Qt::Key_Escape);
        else if (act == QLatin1String("close"))
            box->close();
        else
            for (QAbstractButton* b : box->buttons())
                if (b->text() == (accept.isEmpty() ? box->button(QMessageBox::Yes)->text() : accept))
                    b->click();
        acted = true;
    });
    kit::BoxPrompts prompts;
    QCOMPARE(prompts.question(nullptr, q), accepted);
    // Set at the very end of the queued code. Without this check, a box that closed by itself with
    // the safe answer would pass the rows that expect false.
    QVERIFY(acted);
    // Captions may carry an ampersand that marks the shortcut key, which is dropped before
    // comparing: "&No" becomes "No".
    QCOMPARE(default_text.remove(u'&'), accept.isEmpty() ? QStringLiteral("No") : QStringLiteral("Garder"));
}

// In the second row cast_shadow is called while the card has no parent yet, so the shadow has to
// find its place once setParent is called.
void KitTest::card_shadow_as_the_effect_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("parent_later");  // the card made parentless and placed afterwards, as the form is
    QTest::newRow("placed at once") << QSize(220, 130) << false;
    QTest::newRow("placed later") << QSize(300, 90) << true;
}

// The shadow a card casts is the one Qt's drop-shadow effect drew, and follows the card when it moves and
// grows.
void KitTest::card_shadow_as_the_effect() {
    QFETCH(QSize, size);
    QFETCH(bool, parent_later);
    const kit::Shadow shadow{.blur = 24, .offset = QPoint(0, 8), .color = QColor(0, 0, 0, 60)};
    // Paints the same scene with one difference, who draws the shadow, and returns the picture.
    // The host and everything in it are gone when it returns; just the image is compared.
    const auto picture = [&](bool effect) {
        QWidget host;
        host.setObjectName(QStringLiteral("host"));
        host.setStyleSheet(
            QStringLiteral("#host { background: #f4f6f8; } #card { background: white; "
                           "border: 1px solid #dde3ea; border-radius: 14px; }"));
        // The extra 140 pixels keep the shadow off the edges: a 220 x 130 card at (60, 50) leaves
        // 80 pixels free on the right and 90 below, more than the blur of 24 and the offset of 8
        // need.
        host.resize(size + QSize(140, 140));
        auto* card = new QFrame(parent_later ? nullptr : &host);
        card->setObjectName(QStringLiteral("card"));
        if (effect) {
            auto* e = new QGraphicsDropShadowEffect(card);
            e->setBlurRadius(shadow.blur);
            e->setOffset(shadow.offset);
            e->setColor(shadow.color);
            card->setGraphicsEffect(e);
        } else {
            kit::cast_shadow(card, shadow);
        }
        if (parent_later)
            card->setParent(&host);
        // A first place and size that differ from the final ones. The grab forces them to be
        // painted, so a shadow kept from that moment, or left behind there, would show up in the
        // second picture.
        card->setGeometry(10, 10, 40, 40);
        host.show();
        host.grab();  // painted once at the first place and size
        card->setGeometry(QRect(QPoint(60, 50), size));
        return host.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    };
    const QImage cast = picture(false);
    const QImage effect = picture(true);
    QCOMPARE(cast.size(), effect.size());
    // The largest difference found on any of red, green and blue over the whole picture. An
    // average would hide a small spot that is badly off.
    int worst = 0;
    for (int y = 0; y < cast.height(); ++y)
        for (int x = 0; x < cast.width(); ++x) {
            const QRgb a = cast.pixel(x, y);
            const QRgb b = effect.pixel(x, y);
            const int gap = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                      std::abs(qBlue(a) - qBlue(b))});
            worst = std::max(worst, gap);
        }
    // The card's antialiased rim, painted straight onto the shadow rather than through a pixmap, may round
    // apart.
    QVERIFY2(worst <= 2, qPrintable(QStringLiteral("largest channel gap %1").arg(worst)));
    // Under the card's new place, not its old one.
    const int below = 50 + size.height() + 12;
    QVERIFY(pixel(cast, 60 + size.width() / 2, below) != pixel(cast, 60 + size.width() / 2, 5));
    // For the same card this is (30, 260), beyond the reach of the shadow, so the host's
    // background has to be there unchanged.
    QCOMPARE(pixel(cast, 30, 70 + size.height() + 60), QColor(0xf4, 0xf6, 0xf8));
}

// Each path holds something a line could break at or be reordered by: backslashes and a drive
// colon, a space in the user name, a name written right to left, or slashes and a hyphen.
void KitTest::path_island_stays_whole_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("Windows, a user name with a space")
        << QStringLiteral("C:\\Users\\Ali Ben\\AppData\\Roaming\\MorvelaUSSD");
    QTest::newRow("Windows, an Arabic user name")
        << QStringLiteral("C:\\Users\\محمد\\AppData\\Roaming\\MorvelaUSSD");
    QTest::newRow("a home folder") << QStringLiteral("/home/ali-ben/.local/share/MorvelaUSSD");
}

// In a wrapped Arabic line the data folder's path moves to the next line whole, never cut after "C:" or at a
// space or a separator, and reads left to right.
void KitTest::path_island_stays_whole() {
    QFETCH(QString, path);
    QLabel label;
    label.setTextFormat(Qt::PlainText);
    label.setWordWrap(true);
    label.setLayoutDirection(Qt::RightToLeft);
    label.setText(QStringLiteral("السجل والإعدادات: ") + ui::kit::path_island(path));
    // The label is made 30 pixels wider than the path. The path fits on a line alone but not after
    // the Arabic words, so a break must come, and the only right place for it is before the path.
    const int whole = QFontMetrics(label.font()).horizontalAdvance(path);
    label.setFixedWidth(whole + 30);
    // Gives the label the height its wrapped text needs at this width, so that both lines are
    // painted.
    label.setFixedHeight(label.heightForWidth(label.width()));
    QStringList lines = test::painted_lines(&label);
    // The no-break spaces and word joiners that hold a line together are not in the plain path, so
    // they are turned back or dropped before comparing.
    for (QString& line : lines)
        line.remove(QChar(0x2060)).replace(QChar(0x00a0), u' ');
    QCOMPARE(lines.size(), 2);
    // contains() on a list compares whole entries. A path that was cut, or that shares its line
    // with words of the label, does not match.
    const QString expected = test::painted_left_to_right(path);
    QVERIFY2(lines.contains(expected), qPrintable(lines.join(u'|') + QStringLiteral(" / ") + expected));
}

// Makes the main function, with a QApplication since the tests need widgets. The methods defined
// after it run like the others, because slots are found through the meta-object. That code comes
// from test_kit.moc, included at the very end because the class with Q_OBJECT is in a source file
// and not a header.
QTEST_MAIN(KitTest)
// A pill's body copied from the one drawn once per size, colour and scale is the body drawn in place: at
// every scale, size and place, the second time (copied) as the first, a cached size never lent to another.
void KitTest::pill_as_drawn_data() {
    // At 150 %, a place of (14, 8) falls on pixel (21, 12), but (13, 7) falls on (19.5, 10.5),
    // between pixels. The edges are then blended differently, and a body painted for whole pixels
    // would not match. The last row does the same at 100 % with a fractional place.
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<QPointF>("at");
    QTest::newRow("100 %") << 1.0 << QPointF(13, 7);
    QTest::newRow("150 %, whole pixels") << 1.5 << QPointF(14, 8);
    QTest::newRow("150 %, half pixels") << 1.5 << QPointF(13, 7);
    QTest::newRow("200 %") << 2.0 << QPointF(13, 7);
    QTest::newRow("100 %, a fractional place") << 1.0 << QPointF(13.5, 7.25);
}

void KitTest::pill_as_drawn() {
    QFETCH(qreal, scale);
    QFETCH(QPointF, at);
    // The image has its size multiplied by the scale and its ratio set to match, so the same
    // coordinates serve at every scale: at 1.5 it is 240 x 90 pixels for an area of 160 x 60. The
    // opaque fill makes every blended edge comparable as a plain colour.
    const auto canvas = [scale] {
        QImage image(QSize(160, 60) * scale, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(QColor(QStringLiteral("#f4f1ea")));
        return image;
    };
    for (const char* status : {"success", "review"}) {
        const ui::kit::PillColors& colors = ui::kit::pill_colors(QString::fromLatin1(status));
        // The first size comes back after another one, with the same colours, so a body kept for
        // 120 wide and handed out for 90 would show.
        for (const QSizeF size : {QSizeF(90, 28), QSizeF(120, 28), QSizeF(90, 28)}) {
            const QRectF body(at, size);
            QImage expected = canvas();
            {
                // The reference: a rounded rectangle of radius 10 drawn directly, without an
                // outline. The braces end the painter before the image is read.
                QPainter p(&expected);
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(Qt::NoPen);
                p.setBrush(colors.background);
                p.drawRoundedRect(body, 10, 10);
            }
            for (int time = 0; time < 2; ++time) {
                QImage painted = canvas();
                {
                    QPainter p(&painted);
                    ui::kit::paint_pill(&p, body, colors);
                    // paint_pill leaves the painter set for the caption, with the pen in the text
                    // colour and no brush, so a caller can write the text straight after it.
                    QCOMPARE(p.pen().color(), colors.text);
                    QCOMPARE(p.brush().style(), Qt::NoBrush);
                }
                // Up to 2 steps out of 255 on a channel pass as rounding. The gap is measured anew
                // for each painting, so the message names the status, the size and the pass that
                // failed.
                int worst = 0;
                for (int y = 0; y < painted.height(); ++y)
                    for (int x = 0; x < painted.width(); ++x) {
                        const QRgb a = painted.pixel(x, y);
                        const QRgb b = expected.pixel(x, y);
                        worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                          std::abs(qBlue(a) - qBlue(b))});
                    }
                QVERIFY2(worst <= 2, qPrintable(QStringLiteral("%1 %2x%3, time %4: off by %5")
                                                    .arg(QString::fromLatin1(status))
                                                    .arg(size.width())
                                                    .arg(size.height())
                                                    .arg(time)
                                                    .arg(worst)));
            }
        }
    }
}

#include "test_kit.moc"
