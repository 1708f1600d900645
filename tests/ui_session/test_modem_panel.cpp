// The modem list: cards built from scan snapshots, and a selection that follows the device id.
#include "finders.h"
#include "i18n/strings.h"
#include "ui/session/modem_panel.h"
#include "ui/theme/stylesheet.h"
#include "ui/theme/theme.h"
#include "ui_text.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

using namespace parlune;
using namespace parlune::ui::session;
using modem::ModemInfo;
using parlune::test::shown;
using parlune::test::shown_texts;

namespace {

// Drives the modem list panel and its cards directly, with made-up modem records and no real scan
// behind them. Tests feed the panel successive lists through set_modems and read back rows, count
// line, empty text and emitted signals; others build a single card from one record and read its
// labels. The small lookup helpers reach widgets by object name or visible text, so those names
// and the French and Arabic wordings form part of what is checked. The interface language is
// shared by the whole process, so it is set back to French before a test runs, and tests that need
// Arabic switch it themselves.
ModemInfo modem_info(const QString& id, const QString& state = QStringLiteral("ready")) {
    ModemInfo info;
    info.device_id = id;
    info.model = QStringLiteral("E3372");
    info.operator_name = QStringLiteral("Mobilis");
    info.source_ip = QStringLiteral("192.168.8.100");
    info.signal_bars = 4;
    info.state = state;
    return info;
}

// The card's label whose text starts with `prefix`.
QLabel* label_starting(const QWidget* card, const QString& prefix) {
    // Matches on the text as the reader sees it, so markup inside a label does not count. The
    // first match in child order wins, which matters when several labels share a prefix.
    for (QLabel* label : card->findChildren<QLabel*>())
        if (shown(label).startsWith(prefix))
            return label;
    // Null means no label matched; callers check the result before they use it.
    return nullptr;
}

QListWidget* list_of(const ModemPanel& panel) {
    return test::child<QListWidget>(&panel, QStringLiteral("modemList"));
}

QLabel* count_of(const ModemPanel& panel) {
    return test::part<QLabel>(&panel, QStringLiteral("modemCount"));
}

QLabel* empty_of(const ModemPanel& panel) {
    return test::part<QLabel>(&panel, QStringLiteral("noModem"));
}

// Reads the device id stored under Qt::UserRole in each item, top to bottom, so a test can compare
// row order without looking at the cards.
QStringList row_ids(const ModemPanel& panel) {
    QStringList ids;
    QListWidget* list = list_of(panel);
    for (int i = 0; i < list->count(); ++i)
        ids << list->item(i)->data(Qt::UserRole).toString();
    return ids;
}

}  // namespace

// Qt Test runs the private slots as tests; a slot named with the _data suffix supplies the rows
// for the slot of the same name, which then runs once per row.
class TestModemPanel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test function and again before each data row, so a test that switched to
    // Arabic does not affect the next one.
    void init() { i18n::set_language(QStringLiteral("fr")); }
    void cleanupTestCase() { i18n::set_language(QStringLiteral("fr")); }

    // takeFirst removes the signal it returns, so after each step the spy is empty again and the
    // next count covers only the next step.
    void selection_follows_the_device_across_scans() {
        ModemPanel panel;
        QSignalSpy spy(&panel, &ModemPanel::modem_selected);
        const ModemInfo a = modem_info(QStringLiteral("A"));
        const ModemInfo b = modem_info(QStringLiteral("B"));

        // An empty list while nothing is selected reports nothing.
        panel.set_modems({});
        QCOMPARE(spy.count(), 0);

        panel.set_modems({a, b});
        // With nothing selected before, the first filled list selects its first row and reports
        // it, without any user action.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.takeFirst().at(0).toString(), QStringLiteral("A"));
        QCOMPARE(list_of(panel)->currentRow(), 0);

        // A moved to the second row: still current, nothing reported.
        panel.set_modems({b, a});
        // Rows take the order of the new scan; the selection moves with the id, from row 0 to row
        // 1, instead of staying on the row number.
        QCOMPARE(row_ids(panel), (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
        QCOMPARE(list_of(panel)->currentRow(), 1);
        QCOMPARE(spy.count(), 0);

        // A gone: the first row is taken and reported.
        panel.set_modems({b});
        QCOMPARE(list_of(panel)->currentRow(), 0);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.takeFirst().at(0).toString(), QStringLiteral("B"));

        // The user picks another row: reported; the current row again: nothing.
        panel.set_modems({a, b});
        // B was selected in row 0 and now sits in row 1, still current. That makes the following
        // setCurrentRow(0) a real change, which reports A.
        QCOMPARE(spy.count(), 0);
        list_of(panel)->setCurrentRow(0);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.takeFirst().at(0).toString(), QStringLiteral("A"));
        list_of(panel)->setCurrentRow(0);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(panel.selected(), QStringLiteral("A"));

        // Everything gone: an empty id.
        panel.set_modems({});
        // Losing the last modem is reported once with an empty id, so a listener learns that no
        // device is selected. The same empty list at the start reported nothing because nothing
        // had been selected.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.takeFirst().at(0).toString(), QString());
        QCOMPARE(list_of(panel)->count(), 0);
    }

    // Scans come every few seconds: the same modems keep their cards (and the user's row and scroll);
    // any change gives new cards.
    void a_repeated_scan_keeps_its_cards() {
        ModemPanel panel;
        panel.resize(320, 500);
        panel.show();
        QSignalSpy spy(&panel, &ModemPanel::modem_selected);
        ModemInfo a = modem_info(QStringLiteral("A"));
        ModemInfo b = modem_info(QStringLiteral("B"));
        QListWidget* list = list_of(panel);
        // Takes the card of each row as a QPointer, which turns null when its widget is destroyed.
        // A new card that happens to reuse an old address therefore cannot pass for the old one.
        const auto cards = [list] {
            QList<QPointer<QWidget>> out;
            for (int i = 0; i < list->count(); ++i)
                out << list->itemWidget(list->item(i));
            return out;
        };
        panel.set_modems({a, b});
        // The second row is chosen because the first is the default: staying on row 1 shows that
        // the user's choice was kept. The signals caused by this setup are then dropped.
        list->setCurrentRow(1);
        spy.clear();
        const QList<QPointer<QWidget>> before = cards();

        panel.set_modems({a, b});
        QCOMPARE(cards(), before);
        // Equality alone would also hold if both snapshots contained only null pointers, so this
        // confirms that real cards are still there.
        QVERIFY(!before[0].isNull() && !before[1].isNull());
        QCOMPARE(list->currentRow(), 1);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(count_of(panel)->text(), QStringLiteral("2 modem(s) détecté(s)"));

        b.state = QStringLiteral("busy");
        panel.set_modems({a, b});
        // Only B changed, yet A's card is replaced too: one difference rebuilds the whole list.
        // The checks below show that row 1 stays current through the rebuild and that no selection
        // is reported.
        QVERIFY(cards()[0] != before[0] && cards()[1] != before[1]);
        QVERIFY(label_starting(list->itemWidget(list->item(1)), QStringLiteral("Session en cours")));
        QCOMPARE(list->currentRow(), 1);
        QCOMPARE(spy.count(), 0);
    }

    void empty_text_count_line_and_scanning() {
        ModemPanel panel;
        // isVisible is false for a child of a hidden window, so the panel must be shown before any
        // visibility check below.
        panel.show();
        auto* refresh = test::child<QPushButton>(&panel, QStringLiteral("rescan"));
        QVERIFY(refresh->isEnabled());
        // Before any result the count line is blank; after an empty result it reads 0 modems, as
        // checked near the end.
        QCOMPARE(count_of(panel)->text(), QString());
        QVERIFY(empty_of(panel)->isVisible());
        QCOMPARE(empty_of(panel)->text(), i18n::tr(QStringLiteral("modems.empty")));
        QVERIFY(empty_of(panel)->text().startsWith(QStringLiteral("Aucun modem détecté.\n")));

        // First scan: the scanning text under an empty list, the empty text stays.
        panel.set_scanning(true);
        QVERIFY(!refresh->isEnabled());
        QCOMPARE(count_of(panel)->text(), QStringLiteral("Recherche des modems…"));
        QVERIFY(empty_of(panel)->isVisible());
        // The result arrives while scanning is still on: the count replaces the scanning text at
        // once, and ending the scan afterwards only enables the button again.
        panel.set_modems({modem_info(QStringLiteral("A")), modem_info(QStringLiteral("B"))});
        QCOMPARE(count_of(panel)->text(), QStringLiteral("2 modem(s) détecté(s)"));
        QVERIFY(!empty_of(panel)->isVisible());
        panel.set_scanning(false);
        QVERIFY(refresh->isEnabled());
        QCOMPARE(count_of(panel)->text(), QStringLiteral("2 modem(s) détecté(s)"));

        // A scan while rows are shown leaves the count line alone.
        panel.set_scanning(true);
        QCOMPARE(count_of(panel)->text(), QStringLiteral("2 modem(s) détecté(s)"));
        panel.set_scanning(false);

        panel.set_modems({});
        QCOMPARE(count_of(panel)->text(), QStringLiteral("0 modem(s) détecté(s)"));
        QVERIFY(empty_of(panel)->isVisible());
        // The list widget itself stays visible when it has no rows; the empty text appears in
        // addition to it.
        QVERIFY(list_of(panel)->isVisible());

        QSignalSpy spy(&panel, &ModemPanel::refresh_requested);
        // click does nothing on a disabled button, so this works only after scanning has been
        // turned off above.
        refresh->click();
        QCOMPARE(spy.count(), 1);
    }

    void simulated_badge() {
        ModemInfo sim = modem_info(QStringLiteral("S"));
        sim.simulated = true;
        const ModemCard with(sim);
        const auto badges = with.findChildren<QLabel*>(QStringLiteral("badge"));
        QCOMPARE(badges.size(), 1);
        QCOMPARE(badges.first()->text(), QStringLiteral("SIMULÉ"));
        const ModemCard without(modem_info(QStringLiteral("R")));
        // For a real modem the badge label is not created at all, rather than created and hidden.
        QVERIFY(without.findChildren<QLabel*>(QStringLiteral("badge")).isEmpty());
    }

    void simulated_badge_whole_data() {
        QTest::addColumn<QString>("lang");
        QTest::newRow("fr") << "fr";
        QTest::newRow("ar") << "ar";
    }

    // Under the program's style sheet the row is as tall as the styled card: the badge keeps its padding
    // and the whole of its text, accents included.
    void simulated_badge_whole() {
        QFETCH(QString, lang);
        i18n::set_language(lang);
        ui::theme::load_fonts();
        // The style sheet applies to the whole application, so it must be removed again before
        // this test ends.
        qApp->setStyleSheet(ui::theme::stylesheet());
        ModemPanel panel;
        panel.resize(320, 600);
        ModemInfo sim = modem_info(QStringLiteral("S"));
        sim.simulated = true;
        panel.set_modems({sim, modem_info(QStringLiteral("R"))});
        panel.show();
        // Heights are final only once the window has been laid out and shown, so measuring waits
        // for that.
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QListWidget* list = list_of(panel);
        QWidget* card = list->itemWidget(list->item(0));
        QLabel* badge = card->findChild<QLabel*>(QStringLiteral("badge"));
        QVERIFY(badge);
        // The sizes are copied into plain numbers first, because a failing QVERIFY2 returns from
        // the function at once. Cleaning up before the two height checks keeps the style sheet and
        // the language from leaking into later tests when one of them fails.
        const int card_height = card->height();
        const int card_hint = card->sizeHint().height();
        const int badge_height = badge->height();
        const int badge_hint = badge->sizeHint().height();
        qApp->setStyleSheet(QString());
        i18n::set_language(QStringLiteral("fr"));
        QVERIFY2(card_height >= card_hint,
                 qPrintable(QStringLiteral("%1 < %2").arg(card_height).arg(card_hint)));
        QVERIFY2(badge_height >= badge_hint,
                 qPrintable(QStringLiteral("%1 < %2").arg(badge_height).arg(badge_hint)));
    }

    // The dot and the wording are coloured separately: ready has an ACC dot beside OK text,
    // blocked a grey dot beside muted text, while error uses ERR for both.
    void state_wording_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("dot");
        QTest::addColumn<QString>("color");
        const QString grey = QStringLiteral("#94a3b8");
        const QString acc = ui::theme::ACC, ok = ui::theme::OK, amber = ui::theme::AMBER,
                      warn = ui::theme::WARN, err = ui::theme::ERR, muted = ui::theme::MUTED;
        QTest::newRow("fr ready") << "fr"
                                  << "ready"
                                  << "Connecté" << acc << ok;
        QTest::newRow("fr busy") << "fr"
                                 << "busy"
                                 << "Session en cours" << amber << warn;
        QTest::newRow("fr blocked") << "fr"
                                    << "blocked"
                                    << "Non autorisé" << grey << muted;
        QTest::newRow("fr error") << "fr"
                                  << "error"
                                  << "Erreur / injoignable" << err << err;
        QTest::newRow("ar ready") << "ar"
                                  << "ready"
                                  << "متصل" << acc << ok;
        QTest::newRow("ar busy") << "ar"
                                 << "busy"
                                 << "جلسة جارية" << amber << warn;
        QTest::newRow("ar blocked") << "ar"
                                    << "blocked"
                                    << "غير مسموح" << grey << muted;
        QTest::newRow("ar error") << "ar"
                                  << "error"
                                  << "خطأ / غير متاح" << err << err;
    }

    void state_wording() {
        QFETCH(QString, lang);
        QFETCH(QString, state);
        QFETCH(QString, text);
        QFETCH(QString, dot);
        QFETCH(QString, color);
        i18n::set_language(lang);
        const ModemCard card(modem_info(QStringLiteral("A"), state));
        // The search is by prefix and the comparison below is exact, so extra text after the
        // wording is caught there. If nothing matches, the failure message lists the card's texts.
        QLabel* line = label_starting(&card, text);
        QVERIFY2(line, qPrintable(shown_texts(&card).join(QLatin1Char('|'))));
        QCOMPARE(shown(line), text);  // no error text: the modem has none
        // Compares the style string character by character, so even a change of spacing or
        // property order in the card needs the same change here.
        QCOMPARE(line->styleSheet(),
                 QStringLiteral("color: ") + color + QStringLiteral("; font-weight: 700;"));
        QLabel* dot_label = label_starting(&card, QStringLiteral("●"));
        QVERIFY(dot_label);
        QCOMPARE(dot_label->styleSheet(),
                 QStringLiteral("color: ") + dot + QStringLiteral("; font-size: 16px;"));
    }

    void error_text_cut_and_only_for_errors() {
        ModemInfo info = modem_info(QStringLiteral("A"), QStringLiteral("error"));
        // Of these 80 characters the card shows the first 60, all x. The list lookup compares
        // whole strings, so a 61st character or an added ellipsis would fail.
        info.error = QString(70, QLatin1Char('x')) + QString(10, QLatin1Char('y'));
        const ModemCard card(info);
        QVERIFY(shown_texts(&card).contains(QStringLiteral("Erreur / injoignable — ") +
                                            QString(60, QLatin1Char('x'))));
        // A stale error text on a modem that is ready again is not shown.
        info.state = QStringLiteral("ready");
        const ModemCard ready(info);
        // The error text is still set in the record; the label must be exactly the ready wording,
        // so the state alone decides whether the error is shown.
        QVERIFY(shown_texts(&ready).contains(QStringLiteral("Connecté")));
    }

    void outside_text_is_plain_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("bold") << "<b>x</b>";
        QTest::newRow("image") << "<img src=x>";
        QTest::newRow("entity") << "a &amp; b";
    }

    // Values that come from the device must appear literally: the entity row has to read "a &amp;
    // b" on screen, not "a & b". Each field gets its own suffix so its label can be told apart,
    // and the error state is needed for the error text to be shown.
    void outside_text_is_plain() {
        QFETCH(QString, text);
        ModemInfo info = modem_info(text + QStringLiteral("-id"), QStringLiteral("error"));
        info.model = text;
        info.operator_name = text + QStringLiteral("-op");
        info.source_ip = text + QStringLiteral("-ip");
        info.error = text + QStringLiteral("-err");
        const ModemCard card(info);
        const QStringList texts = shown_texts(&card);
        const QString joined = texts.join(QLatin1Char('|'));
        QVERIFY2(texts.contains(text), qPrintable(joined));
        QVERIFY2(texts.contains(text + QStringLiteral("-op")), qPrintable(joined));
        QVERIFY2(texts.contains(text + QStringLiteral("-id  ·  ") + text + QStringLiteral("-ip")),
                 qPrintable(joined));
        QVERIFY2(texts.contains(QStringLiteral("Erreur / injoignable — ") + text + QStringLiteral("-err")),
                 qPrintable(joined));
        // The model is still bold.
        QLabel* title = label_starting(&card, text);
        // The visible text equals the raw model while the label's source starts with a bold tag,
        // so the card adds its own markup around the escaped value.
        QVERIFY(title->text().startsWith(QStringLiteral("<b>")));
    }

    void cards_fit_the_column() {
        // A long error text must not widen the rows past the narrow column.
        ModemPanel panel;
        panel.resize(320, 600);
        panel.show();
        ModemInfo info = modem_info(QStringLiteral("A"), QStringLiteral("error"));
        // Sixty wide letters without a space fill the error limit and offer no natural place to
        // break the line.
        info.error = QString(60, QLatin1Char('W'));
        info.simulated = true;
        panel.set_modems({info, modem_info(QStringLiteral("B"))});
        QApplication::processEvents();
        QListWidget* list = list_of(panel);
        for (int i = 0; i < list->count(); ++i)
            QVERIFY(list->visualItemRect(list->item(i)).width() <= list->viewport()->width());
        // A maximum of 0 means the list has nothing to scroll sideways.
        QCOMPARE(list->horizontalScrollBar()->maximum(), 0);
        QVERIFY(list->itemWidget(list->item(0))->sizeHint().height() > 0);
        // The list takes row height from the item's size hint, not from the widget placed on it,
        // so the two must agree or the card would be cut off or leave a gap.
        QCOMPARE(list->item(0)->sizeHint().height(), list->itemWidget(list->item(0))->sizeHint().height());
    }

    void operator_fallback() {
        ModemInfo info = modem_info(QStringLiteral("A"));
        info.operator_name.clear();
        const ModemCard card(info);
        QVERIFY(shown_texts(&card).contains(QStringLiteral("Opérateur inconnu")));
    }

    // The gauge has five places: 3 gives three filled and two empty, 7 is capped at five filled,
    // and -1 gives a question mark, distinct from 0, which gives five empty places.
    void signal_bars_data() {
        QTest::addColumn<int>("bars");
        QTest::addColumn<QString>("gauge");
        QTest::newRow("three") << 3 << "███░░";
        QTest::newRow("none") << 0 << "░░░░░";
        QTest::newRow("five") << 5 << "█████";
        QTest::newRow("above five") << 7 << "█████";
        QTest::newRow("not reported") << -1 << "?";
    }

    void signal_bars() {
        QFETCH(int, bars);
        QFETCH(QString, gauge);
        // Checks the gauge function alone first, then the same string behind its caption in a
        // card.
        QCOMPARE(modem_signal_gauge(bars), gauge);
        ModemInfo info = modem_info(QStringLiteral("A"));
        info.signal_bars = bars;
        const ModemCard card(info);
        QVERIFY(shown_texts(&card).contains(QStringLiteral("Signal ") + gauge));
    }

    void arabic_address_reads_left_to_right() {
        i18n::set_language(QStringLiteral("ar"));
        ModemPanel panel;
        panel.setLayoutDirection(Qt::RightToLeft);
        panel.set_modems({modem_info(QStringLiteral("SN1"))});
        QWidget* card = list_of(panel)->itemWidget(list_of(panel)->item(0));
        QVERIFY(qobject_cast<ModemCard*>(card));
        QLabel* detail = label_starting(card, QStringLiteral("SN1  ·  192.168.8.100"));
        QVERIFY(detail);
        // The id and address line keeps its own left-to-right direction, while the card around it
        // follows the panel's right-to-left one.
        QCOMPARE(detail->layoutDirection(), Qt::LeftToRight);
        QCOMPARE(detail->property("muted").toBool(), true);
        QCOMPARE(card->layoutDirection(), Qt::RightToLeft);
        // Mouse events pass through the card to the list underneath, so clicking on a card can
        // select its row.
        QVERIFY(card->testAttribute(Qt::WA_TransparentForMouseEvents));
    }

    void no_visible_key_data() {
        QTest::addColumn<QString>("lang");
        QTest::newRow("fr") << "fr";
        QTest::newRow("ar") << "ar";
    }

    void no_visible_key() {
        QFETCH(QString, lang);
        i18n::set_language(lang);
        ModemPanel panel;
        panel.set_scanning(true);
        // Collected before any modem is set, because the scanning text gives way to the count as
        // soon as rows arrive.
        QStringList texts = shown_texts(&panel);
        ModemInfo sim = modem_info(QStringLiteral("S"), QStringLiteral("busy"));
        sim.simulated = true;
        sim.operator_name.clear();
        // Together the four cards cover busy, blocked, error and ready, plus the badge and the
        // fallback for a missing operator name.
        panel.set_modems({sim, modem_info(QStringLiteral("B"), QStringLiteral("blocked")),
                          modem_info(QStringLiteral("E"), QStringLiteral("error")),
                          modem_info(QStringLiteral("R"))});
        texts << shown_texts(&panel) << test::screen_texts(&panel);
        VERIFY_NO_RAW_KEY(texts);
        // Guards against an empty pass: if the collectors found hardly any text, the key check
        // above would prove nothing.
        QVERIFY(texts.size() > 20);
    }
};

#include "test_modem_panel.moc"
QTEST_MAIN(TestModemPanel)
