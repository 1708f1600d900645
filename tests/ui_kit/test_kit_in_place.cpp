// The kit's pieces for pages that refresh in place and read right to left: the whole-number field, islands
// and text direction, the one-line elided label, the in-place setters, row pools and the alert tile.
#include "i18n/strings.h"
#include "ui/kit/alert_tile.h"
#include "ui/kit/digits_validator.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/in_place.h"
#include "ui/kit/islands.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QtTest>

using namespace parlune::ui::kit;

// Drives each kit piece directly and reads back its public state, without a page around it. Qt
// Test calls the private slots in the order they are declared, and runs a test once for each row
// of the slot with the same name plus _data. The interface language is shared by the whole
// program, so cleanup puts French back once a test has switched it. Several tests change a widget
// a second time and look at the same object again, since these pieces must update in place and not
// be rebuilt.
class KitInPlaceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs after each data row too, not just after each function. Without it the Arabic set by one
    // row of islands_and_directions would still hold in the next, where the first island check
    // expects bare text.
    void cleanup() { parlune::i18n::set_language(QStringLiteral("fr")); }

    void whole_number_field_data();
    void whole_number_field();
    void islands_and_directions_data();
    void islands_and_directions();
    void elided_label_cuts_and_tells();
    void leading_alignment_follows_direction();
    void setters_change_only_what_differs();
    void row_pool_makes_once_and_hides();
    void alert_tile_takes_new_contents();
};

void KitInPlaceTest::whole_number_field_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("after");  // the text as the field keeps it
    // Intermediate, not Invalid: Qt refuses an edit that gives Invalid, so the user could not
    // clear the field before typing a new number.
    QTest::newRow("empty") << "" << int(QValidator::Intermediate) << "";
    QTest::newRow("digits") << "1500" << int(QValidator::Acceptable) << "1500";
    QTest::newRow("the top") << "10000" << int(QValidator::Acceptable) << "10000";
    // One past the limit of 10000 the test sets. Nothing typed after it could bring it back into
    // range, so the edit is refused at once.
    QTest::newRow("above the top") << "10001" << int(QValidator::Invalid) << "10001";
    // Digits of other scripts are accepted and rewritten: U+0661 U+0665 U+0660 are 1, 5 and 0, and
    // the field keeps "150".
    QTest::newRow("arabic-indic") << QString::fromUtf8("\u0661\u0665\u0660") << int(QValidator::Acceptable)
                                  << "150";
    QTest::newRow("eastern arabic-indic")
        << QString::fromUtf8("\u06F9\u06F9") << int(QValidator::Acceptable) << "99";
    // Each of these digits takes two QChars, so the text shrinks from four units to two while the
    // cursor comes in at 4.
    QTest::newRow("a digit outside the basic plane")
        << QString::fromUcs4(U"\U0001D7D9\U0001D7D8") << int(QValidator::Acceptable) << "10";
    QTest::newRow("comma") << "1,5" << int(QValidator::Invalid) << "1,5";
    QTest::newRow("space") << "1 000" << int(QValidator::Invalid) << "1 000";
    QTest::newRow("narrow space") << QString::fromUtf8("1\u202F000") << int(QValidator::Invalid)
                                  << QString::fromUtf8("1\u202F000");
    QTest::newRow("sign") << "-5" << int(QValidator::Invalid) << "-5";
    // Far beyond 64 bits: it must be refused, not wrap round to a value that happens to be in
    // range.
    QTest::newRow("huge") << "99999999999999999999999" << int(QValidator::Invalid)
                          << "99999999999999999999999";
}

void KitInPlaceTest::whole_number_field() {
    QFETCH(QString, input);
    QFETCH(int, state);
    QFETCH(QString, after);
    WholeNumberValidator v(10000);
    QString text = input;
    // validate takes text and cursor by reference and may change both. The cursor starts at the
    // end, the place that falls outside the text first if a rewrite shortens it.
    int pos = static_cast<int>(text.size());
    QCOMPARE(int(v.validate(text, pos)), state);
    QCOMPARE(text, after);
    QVERIFY(pos <= text.size());
}

// Where the text has a letter that decides, the fallback is the opposite of the expected
// direction, so merely returning the fallback would fail. The two "take the page's" rows expect
// the fallback itself.
void KitInPlaceTest::islands_and_directions_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("fallback");
    QTest::addColumn<int>("direction");
    const int ltr = Qt::LeftToRight;
    const int rtl = Qt::RightToLeft;
    QTest::newRow("latin") << "Djezzy · 1" << rtl << ltr;
    QTest::newRow("arabic") << QString::fromUtf8("\u0627\u0644\u0631\u0635\u064A\u062F") << ltr << rtl;
    QTest::newRow("figures only take the page's") << "3 · 1 500" << rtl << rtl;
    // U+2066 opens a left-to-right island and U+2069 closes it. The Latin name inside does not
    // count, so the first letter that decides is the Arabic one after the dot.
    QTest::newRow("an island is passed over")
        << QString::fromUtf8("\u2066Djezzy\u2069 · \u0633\u0645\u0627") << ltr << rtl;
    QTest::newRow("islands only take the page's")
        << QString::fromUtf8("\u2066DZ-1\u2069 · \u2066E3372\u2069") << rtl << rtl;
    // The depth goes 1, 2, 1, 0 through the four marks: a, b and c lie inside, and only d is
    // outside to decide.
    QTest::newRow("nested islands") << QString::fromUtf8("\u2066a\u2067b\u2069c\u2069d") << rtl << ltr;
}

void KitInPlaceTest::islands_and_directions() {
    QFETCH(QString, text);
    QFETCH(int, fallback);
    QFETCH(int, direction);
    QCOMPARE(int(text_direction(text, Qt::LayoutDirection(fallback))), direction);
    // Islands only where the interface reads right to left.
    QCOMPARE(island(QStringLiteral("1 500 DA")), QStringLiteral("1 500 DA"));
    // Switched only now, because the check above needs a language that reads left to right.
    parlune::i18n::set_language(QStringLiteral("ar"));
    QCOMPARE(island(QStringLiteral("1 500 DA")), QString::fromUtf8("\u20661 500 DA\u2069"));
}

void KitInPlaceTest::elided_label_cuts_and_tells() {
    const QString text = QStringLiteral("Opérateur inconnu · 867530901234567890123456");
    ElidedLabel label(text, QStringLiteral("small"));
    // Shown before any resize: Qt holds back the resize event of a hidden widget, and the checks
    // below expect the cut to follow each resize at once.
    label.show();
    label.resize(label.sizeHint());
    QVERIFY(!label.elided());
    QVERIFY(label.toolTip().isEmpty());
    // A plain one-line QLabel asks for its full width as its minimum. This one must ask for far
    // less, or a layout could never make it narrow enough to cut.
    QVERIFY(label.minimumSizeHint().width() < label.sizeHint().width() / 3);
    label.resize(120, label.sizeHint().height());
    QVERIFY(label.elided());
    QVERIFY(label.toolTip().contains(QStringLiteral("867530901234567890123456")));
    QCOMPARE(label.text(), text);  // the whole text stays
    // Outside text in the tooltip is escaped.
    label.set_full_text(QStringLiteral("<b>E3372</b> and a long tail to be cut off"));
    // The label is still 120 px wide, so the new text is cut as well. Qt renders a tooltip that
    // looks like HTML, hence the escaped tags.
    QVERIFY(label.toolTip().contains(QStringLiteral("&lt;b&gt;E3372")));
    // Emphasis widens the text without markup.
    ElidedLabel plain(QStringLiteral("0770 12 34 56"));
    ElidedLabel bold(QStringLiteral("0770 12 34 56"));
    bold.set_emphasis(15, true);
    QVERIFY(bold.sizeHint().width() > plain.sizeHint().width());
    QVERIFY(bold.bold());
    QCOMPARE(bold.textFormat(), Qt::PlainText);
}

void KitInPlaceTest::leading_alignment_follows_direction() {
    QWidget parent;
    auto* label = new QLabel(QStringLiteral("1 500 DA"), &parent);
    align_leading(label);
    // AlignAbsolute stops Qt from mirroring left and right by itself, so the side named here is
    // the side drawn.
    QCOMPARE(label->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft | Qt::AlignAbsolute);
    // The label has no direction of its own and inherits this one. align_leading is not called
    // again, so the alignment has to follow the change by itself.
    parent.setLayoutDirection(Qt::RightToLeft);
    QCOMPARE(label->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight | Qt::AlignAbsolute);
    QCOMPARE(label->alignment() & Qt::AlignVertical_Mask, Qt::AlignVCenter);
}

void KitInPlaceTest::setters_change_only_what_differs() {
    QLabel label;
    set_look(&label, "tone", QStringLiteral("bad"));
    QCOMPARE(label.property("tone").toString(), QStringLiteral("bad"));
    set_look(&label, "tone", QString());
    QVERIFY(!label.property("tone").isValid());  // removed, as the factories leave it unset
    set_text(&label, QStringLiteral("a"));
    QCOMPARE(label.text(), QStringLiteral("a"));
    QWidget parent;
    auto* child = new QLabel(&parent);
    set_shown(child, false);
    // isHidden reads the child's own flag. isVisible would be false in both cases, as the parent
    // is never shown.
    QVERIFY(child->isHidden());
    set_shown(child, true);
    QVERIFY(!child->isHidden());
    // A logo label takes the logo, or the muted dot for no operator.
    QLabel logo;
    logo.setFixedSize(22, 22);
    set_operator_logo(&logo, QString(), 22);
    QCOMPARE(logo.text(), QStringLiteral("\u25CF"));
    // 11 px is half of the 22 px passed in.
    QVERIFY(logo.styleSheet().contains(QStringLiteral("font-size: 11px")));
}

void KitInPlaceTest::row_pool_makes_once_and_hides() {
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    int made = 0;
    // The factory parents each label to host, which owns it. It captures by reference, so made,
    // host and layout must outlive the pool's last call to it.
    RowPool<QLabel> pool([&](int i) {
        ++made;
        auto* l = new QLabel(QString::number(i), &host);
        layout->addWidget(l);
        return l;
    });
    pool.show(3);
    QCOMPARE(made, 3);
    QLabel* first = pool.at(0);
    // Going down to one row hides rows 1 and 2 but keeps them, so the show(4) below reuses three
    // labels and makes only the fourth.
    pool.show(1);
    QCOMPARE(made, 3);
    QVERIFY(!first->isHidden());
    QVERIFY(pool.at(1)->isHidden() && pool.at(2)->isHidden());
    pool.show(4);
    QCOMPARE(made, 4);
    QCOMPARE(pool.at(0), first);
    QCOMPARE(pool.shown(), 4);
    QVERIFY(!pool.at(2)->isHidden());
}

void KitInPlaceTest::alert_tile_takes_new_contents() {
    AlertTile tile;
    tile.show_alert(QStringLiteral("critical"), QStringLiteral("<i>x</i>"), QStringLiteral("texte"));
    QCOMPARE(tile.objectName(), QStringLiteral("alert"));
    QCOMPARE(tile.property("level").toString(), QStringLiteral("critical"));
    auto* icon = tile.findChild<QLabel*>(QStringLiteral("alertIcon"));
    QCOMPARE(icon->text(), QStringLiteral("!"));
    QCOMPARE(icon->property("level").toString(), QStringLiteral("critical"));
    QStringList texts;
    // Hidden labels are left out, so a text counts only if the tile means to show it.
    for (QLabel* l : tile.findChildren<QLabel*>())
        if (!l->isHidden())
            texts << l->text();
    QVERIFY(texts.contains(QStringLiteral("<b>&lt;i&gt;x&lt;/i&gt;</b>")));
    QVERIFY(texts.contains(QStringLiteral("texte")));
    tile.show_alert(QStringLiteral("ok"), QStringLiteral("Tout va bien"), QString());
    // icon was found before the second show_alert; reading the new sign through the same pointer
    // shows that the label was kept and only its contents changed.
    QCOMPARE(icon->text(), QStringLiteral("\u2713"));
    QCOMPARE(tile.property("level").toString(), QStringLiteral("ok"));
    for (QLabel* l : tile.findChildren<QLabel*>(QStringLiteral("small")))
        QVERIFY(l->isHidden());
}

// QTEST_MAIN creates the QApplication that widgets need. The .moc include below is required
// because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(KitInPlaceTest)
#include "test_kit_in_place.moc"
