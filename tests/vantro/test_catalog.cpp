/*
 * Checks the recharge catalogue and the way a method, number, amount and PIN become a USSD code. A
 * _data slot declares columns and adds rows; Qt Test then runs the slot of the same name once per
 * row, which fetches the columns by name and compares the result of a call with the expected
 * value. Catalogue entries are looked up by operator and key through method(), which throws on an
 * unknown pair, so a mistyped row fails instead of passing. The slots without a table walk the
 * catalogue itself and check rules that span its entries.
 */
#include <QTest>

#include "helpers.h"
#include "vantro/catalog.h"

using namespace parlune::vantro;
using namespace vantro_test;

namespace {
// The fixed mask that replaces the PIN in display text. It is four bullets whatever the PIN's
// length, so PINs of three and of eight digits look the same on screen.
const QString kBullets = QStringLiteral("\u2022\u2022\u2022\u2022");
}

// Has no fields, so the slots share no state and each can be run alone by name.
class TestCatalog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Accepted input ends up as ten digits starting with 05, 06 or 07. Separators go first, then a
    // country prefix gives way to a 0: 213661234567 has 12 digits, loses 213, leaves the nine
    // digits 661234567 and becomes 0661234567.
    void normalize_number_data() {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("expected");
        QTest::newRow("null") << QString() << QString();
        QTest::newRow("empty") << QStringLiteral("") << QString();
        QTest::newRow("no digits") << QStringLiteral("abc - ()") << QString();
        QTest::newRow("ooredoo") << QStringLiteral("0550123456") << QStringLiteral("0550123456");
        QTest::newRow("mobilis") << QStringLiteral("0661234567") << QStringLiteral("0661234567");
        QTest::newRow("djezzy") << QStringLiteral("0770123456") << QStringLiteral("0770123456");
        QTest::newRow("spaces") << QStringLiteral("06 61 23 45 67") << QStringLiteral("0661234567");
        QTest::newRow("dots") << QStringLiteral("07.70.12.34.56") << QStringLiteral("0770123456");
        QTest::newRow("dashes") << QStringLiteral("05-50-12-34-56") << QStringLiteral("0550123456");
        // The plus sign is dropped like any separator, so +213 and a bare 213 lead to the same 12
        // digits.
        QTest::newRow("+213 space") << QStringLiteral("+213 661234567") << QStringLiteral("0661234567");
        QTest::newRow("+213 grouped")
            << QStringLiteral("+213 (6) 61-23-45-67") << QStringLiteral("0661234567");
        QTest::newRow("213 12 digits") << QStringLiteral("213661234567") << QStringLiteral("0661234567");
        QTest::newRow("00213 14 digits") << QStringLiteral("00213661234567") << QStringLiteral("0661234567");
        // After 00213 exactly nine digits must follow. Here there are eight (13 in all) and in the
        // next row ten (15 in all); both give no number rather than a shortened or padded one.
        QTest::newRow("00213 + 8 digits") << QStringLiteral("0021366123456") << QString();
        QTest::newRow("00213 + 10 digits") << QStringLiteral("002136612345678") << QString();
        // The prefix and the leading zero exclude each other: 213 followed by the ten digits
        // 0661234567 makes 13 and is refused, not repaired by cutting the prefix.
        QTest::newRow("213 + leading zero (13)") << QStringLiteral("2130661234567") << QString();
        QTest::newRow("+213 + leading zero") << QStringLiteral("+213 0661234567") << QString();
        // Nine digits without a prefix are not completed here, although number_from_text accepts
        // the same digits when it finds them in a message.
        QTest::newRow("nine digits") << QStringLiteral("661234567") << QString();
        QTest::newRow("prefix 08") << QStringLiteral("0861234567") << QString();
        QTest::newRow("prefix 02") << QStringLiteral("0261234567") << QString();
        QTest::newRow("eleven digits") << QStringLiteral("06612345678") << QString();
        // Decimal digits of other scripts count towards the ten and stay in their own script, so
        // the result is not pure ASCII. The leading 06 must be ASCII, though: the next row writes
        // it in Arabic-Indic digits and gets no number.
        QTest::newRow("06 + arabic-indic")
            << QStringLiteral("06\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668")
            << QStringLiteral("06\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668");
        QTest::newRow("all arabic-indic")
            << QStringLiteral("\u0660\u0666\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668") << QString();
        QTest::newRow("06 + eastern arabic-indic")
            << QStringLiteral("06\u06f1\u06f2\u06f3\u06f4\u06f5\u06f6\u06f7\u06f8")
            << QStringLiteral("06\u06f1\u06f2\u06f3\u06f4\u06f5\u06f6\u06f7\u06f8");
        // A superscript two has a digit value but is no decimal digit: it is dropped like a letter.
        QTest::newRow("superscript dropped")
            << QStringLiteral("061234567\u00b28") << QStringLiteral("0612345678");
        // Once the superscript is gone nine digits remain, one too few. The row above has a
        // further 8 and so reaches ten.
        QTest::newRow("superscript not counted") << QStringLiteral("061234567\u00b2") << QString();
    }
    // The call below is fully qualified because this slot has the same name as the function it
    // tests, and the member would be found first. The other slots named after their function do
    // the same.
    void normalize_number() {
        QFETCH(QString, raw);
        QFETCH(QString, expected);
        const auto result = parlune::vantro::normalize_number(raw);
        // Qt treats a null and an empty QString as equal, so presence is compared through isNull()
        // and the value only afterwards. This also keeps *result from being read when there is
        // none.
        QCOMPARE(result.has_value(), !expected.isNull());
        if (result)
            QCOMPARE(*result, expected);
    }

    // Covers a number that is still being typed: the first two national digits are enough to name
    // the operator. A leading 213 counts as the 0, so 2136 is read like 06 and gives MOBILIS.
    void partial_operator_data() {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QString() << QString();
        // A single 0 fits all three operators, so no answer is given until the second digit
        // arrives.
        QTest::newRow("lone zero") << QStringLiteral("0") << QString();
        QTest::newRow("05") << QStringLiteral("05") << OOREDOO;
        QTest::newRow("06") << QStringLiteral("06") << MOBILIS;
        QTest::newRow("07") << QStringLiteral("07") << DJEZZY;
        QTest::newRow("08") << QStringLiteral("08") << QString();
        QTest::newRow("2136") << QStringLiteral("2136") << MOBILIS;
        // Nothing follows the prefix yet, so there is no digit to decide on.
        QTest::newRow("213 alone") << QStringLiteral("213") << QString();
        QTest::newRow("+213 7") << QStringLiteral("+213 7") << DJEZZY;
        // The 00213 form is not recognised while typing, although normalize_number accepts it for
        // a complete number.
        QTest::newRow("00213") << QStringLiteral("002136612") << QString();
        // Length is not checked: these 24 digits could never be a valid number, yet the start
        // alone decides.
        QTest::newRow("very long") << QStringLiteral("0612") + QString(20, u'5') << MOBILIS;
        QTest::newRow("separators") << QStringLiteral("(0) 5") << OOREDOO;
        // As in normalize_number, the deciding pair must be in ASCII digits.
        QTest::newRow("arabic-indic start") << QStringLiteral("\u0660\u0666") << QString();
    }
    void partial_operator() {
        QFETCH(QString, raw);
        QFETCH(QString, expected);
        QCOMPARE(text_or_null(parlune::vantro::partial_operator(raw)), expected);
    }

    // The network name is searched, in any letter case, for the operator's own name or one of its
    // aliases. A match may sit inside a longer word, as with Orascom in xOrascomTelecom.
    void modem_matches_operator_data() {
        QTest::addColumn<QString>("network");
        QTest::addColumn<QString>("op");
        QTest::addColumn<bool>("expected");
        // A modem that reports no name matches no operator; null and empty input behave alike.
        QTest::newRow("null name") << QString() << DJEZZY << false;
        QTest::newRow("empty name") << QStringLiteral("") << MOBILIS << false;
        QTest::newRow("capitals") << QStringLiteral("DJEZZY") << DJEZZY << true;
        QTest::newRow("other operator") << QStringLiteral("Djezzy") << MOBILIS << false;
        QTest::newRow("Mobilis") << QStringLiteral("Mobilis") << MOBILIS << true;
        QTest::newRow("ATM Mobilis") << QStringLiteral("ATM Mobilis") << MOBILIS << true;
        QTest::newRow("Nedjma") << QStringLiteral("Nedjma") << OOREDOO << true;
        QTest::newRow("Wataniya") << QStringLiteral("Wataniya") << OOREDOO << true;
        QTest::newRow("Orascom inside") << QStringLiteral("xOrascomTelecom") << DJEZZY << true;
        QTest::newRow("djezzi") << QStringLiteral("Djezzi GSM") << DJEZZY << true;
        // An operator outside the catalogue has no aliases, but its own name is still searched for
        // without regard to case: Foo is found in "My FOO net".
        QTest::newRow("unknown operator") << QStringLiteral("My FOO net") << QStringLiteral("Foo") << true;
        QTest::newRow("unknown operator, no match")
            << QStringLiteral("Bar") << QStringLiteral("Foo") << false;
        QTest::newRow("operator case-sensitive")
            << QStringLiteral("djezzy") << QStringLiteral("djezzy") << true;
        // Aliases hang on the exact spelling of the operator. The lower-case key still finds its
        // own name in the row above, but it no longer leads to Orascom.
        QTest::newRow("lower-case key has no aliases")
            << QStringLiteral("Orascom") << QStringLiteral("djezzy") << false;
    }
    void modem_matches_operator() {
        QFETCH(QString, network);
        QFETCH(QString, op);
        QFETCH(bool, expected);
        QCOMPARE(parlune::vantro::modem_matches_operator(network, op), expected);
    }

    // Collects the names in the order the catalogue yields them, so a reordering fails this test
    // just as a missing operator does.
    void catalogue_order() {
        QStringList operators;
        int total = 0;
        for (const auto& [name, methods] : CATALOG()) {
            operators << name;
            total += int(methods.size());
        }
        QCOMPARE(operators, (QStringList{DJEZZY, MOBILIS, OOREDOO}));
        // Djezzy has 4 methods, Mobilis 8 and Ooredoo 4, which makes 16. Adding a method changes
        // this total as well as the key list in methods_for_data.
        QCOMPARE(total, 16);
    }

    // The key lists are compared element by element, so their order is fixed too.
    void methods_for_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("Djezzy") << DJEZZY << QStringList{"normal", "invoice", "offers", "balance"};
        QTest::newRow("Mobilis") << MOBILIS
                                 << QStringList{"normal",   "invoice",  "international", "offers_arseli",
                                                "offers_1", "offers_2", "balance",       "balance_arseli"};
        QTest::newRow("Ooredoo") << OOREDOO << QStringList{"normal", "invoice", "offers", "balance"};
        // The lookup is by exact spelling, and an unknown or null operator gives an empty list,
        // not an error, so callers can loop over the result without a check.
        QTest::newRow("lower case") << QStringLiteral("mobilis") << QStringList{};
        QTest::newRow("null") << QString() << QStringList{};
        QTest::newRow("other") << QStringLiteral("Orange") << QStringList{};
    }
    void methods_for() {
        QFETCH(QString, op);
        QFETCH(QStringList, keys);
        QStringList got;
        for (const auto& m : parlune::vantro::methods_for(op))
            got << m.key;
        QCOMPARE(got, keys);
    }

    // The flags column packs five yes/no answers into fixed positions, with a dash for no. NAP-s
    // for offers_arseli reads: number needed, amount checked, PIN needed, amount not typed freely,
    // money spent.
    void method_properties_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("note");
        // number, amount checked, pin, needs_amount, spends_money
        QTest::addColumn<QString>("flags");
        const QString none;
        const QString na = QStringLiteral("vantro.note.arseli");
        const QString ns = QStringLiteral("vantro.note.sama");
        QTest::newRow("D normal") << DJEZZY << "normal" << TRANSFER << none << ""
                                  << "NAPas";
        QTest::newRow("D invoice") << DJEZZY << "invoice" << TRANSFER << none << ""
                                   << "NAPas";
        // An offer menu takes a number and here a PIN but no amount, and spends_money() is false
        // for it, unlike the direct offer of offers_arseli.
        QTest::newRow("D offers") << DJEZZY << "offers" << OFFER_MENU << none << ""
                                  << "N-P--";
        QTest::newRow("D balance") << DJEZZY << "balance" << BALANCE << none << ""
                                   << "-----";
        QTest::newRow("M normal") << MOBILIS << "normal" << TRANSFER << "arseli" << na << "NAPas";
        QTest::newRow("M invoice") << MOBILIS << "invoice" << TRANSFER << "arseli" << na << "NAPas";
        QTest::newRow("M international")
            << MOBILIS << "international" << TRANSFER << "arseli" << na << "NAPas";
        // The one row where A stands without a: the amount comes from the list of offers, so it is
        // checked although needs_amount() is false.
        QTest::newRow("M offers_arseli")
            << MOBILIS << "offers_arseli" << OFFER_DIRECT << "arseli" << na << "NAP-s";
        QTest::newRow("M offers_1") << MOBILIS << "offers_1" << OFFER_MENU << "sama" << ns << "N-P--";
        QTest::newRow("M offers_2") << MOBILIS << "offers_2" << OFFER_MENU << "sama" << ns << "N-P--";
        QTest::newRow("M balance") << MOBILIS << "balance" << BALANCE << "sama"
                                   << "vantro.note.balance_sama"
                                   << "-----";
        // Unlike the sama balance above it, this one needs a PIN. Neither balance takes a number.
        QTest::newRow("M balance_arseli") << MOBILIS << "balance_arseli" << BALANCE << "arseli"
                                          << "vantro.note.balance_arseli"
                                          << "--P--";
        QTest::newRow("O normal") << OOREDOO << "normal" << TRANSFER << none << ""
                                  << "NAPas";
        QTest::newRow("O invoice") << OOREDOO << "invoice" << TRANSFER << none << ""
                                   << "NAPas";
        // The only offers method that needs no PIN; its code carries nothing but the number.
        QTest::newRow("O offers") << OOREDOO << "offers" << OFFER_MENU << none << ""
                                  << "N----";
        QTest::newRow("O balance") << OOREDOO << "balance" << BALANCE << none << ""
                                   << "--P--";
    }
    void method_properties() {
        QFETCH(QString, op);
        QFETCH(QString, key);
        QFETCH(QString, kind);
        QFETCH(QString, card);
        QFETCH(QString, note);
        QFETCH(QString, flags);
        const RechargeMethod m = method(op, key);
        QCOMPARE(m.kind, kind);
        QCOMPARE(text_or_null(m.card_type), card);
        QCOMPARE(m.note_key, note);
        QCOMPARE(m.needs_number(), flags[0] == u'N');
        // An amount counts as checked when it is typed or when it is picked from offers, which is
        // why the two conditions are joined.
        QCOMPARE(m.needs_amount() || !m.offers.isEmpty(), flags[1] == u'A');
        QCOMPARE(m.needs_pin(), flags[2] == u'P');
        QCOMPARE(m.needs_amount(), flags[3] == u'a');
        QCOMPARE(m.spends_money(), flags[4] == u's');
        // A fixed list of offers belongs to offers_arseli alone; for any other key the list must
        // be empty.
        QCOMPARE(m.offers.isEmpty(), key != QStringLiteral("offers_arseli"));
    }

    // Label, price and position are all fixed by comparing whole lists. Pixx 100, Sama 100 and
    // Révolution 100 share a price, and build_code receives the amount but not the label, so these
    // three lead to the same code.
    void offers_of_arseli() {
        const RechargeMethod m = method(MOBILIS, QStringLiteral("offers_arseli"));
        const QList<OfferChoice> expected{
            {"Pixx 50", 50},
            {"Pixx 100", 100},
            {"Sama 50", 50},
            {"Sama 100", 100},
            {"R\u00e9volution 100", 100},
            {"R\u00e9volution 300", 300},
            {"R\u00e9volution 500", 500},
        };
        QCOMPARE(m.offers, expected);
        // False because the price comes with the chosen offer and is not typed by the user.
        QVERIFY(!m.needs_amount());
    }

    // Each row gives the code to send and the text to show, which must differ in the PIN alone.
    // For Djezzy normal, 0770123456, 500 and 1234 fill the template to *760*0770123456*500*1234#,
    // and the shown text has four bullets in place of 1234.
    void build_code_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QVariant>("amount");
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("display");
        const QString dj = QStringLiteral("0770123456");
        const QString mo = QStringLiteral("0661234567");
        const QString oo = QStringLiteral("0550123456");
        const QString pin = QStringLiteral("1234");
        const QString b = kBullets;
        QTest::newRow("D normal") << DJEZZY << "normal" << dj << QVariant(500) << pin
                                  << "*760*0770123456*500*1234#"
                                  << "*760*0770123456*500*" + b + "#";
        QTest::newRow("D invoice") << DJEZZY << "invoice" << dj << QVariant(200) << pin
                                   << "*761*0770123456*200*1234#"
                                   << "*761*0770123456*200*" + b + "#";
        QTest::newRow("D offers") << DJEZZY << "offers" << dj << kNone << pin << "*760*0770123456*1234#"
                                  << "*760*0770123456*" + b + "#";
        // Fields the template does not use may be null: no check is made on them.
        QTest::newRow("D balance, all null")
            << DJEZZY << "balance" << QString() << kNone << QString() << "*766#"
            << "*766#";
        // The 04 between number and amount is a fixed part of the template and comes from no
        // argument.
        QTest::newRow("M normal") << MOBILIS << "normal" << mo << QVariant(500) << pin
                                  << "*630*0661234567*04*500*1234#"
                                  << "*630*0661234567*04*500*" + b + "#";
        QTest::newRow("M invoice") << MOBILIS << "invoice" << mo << QVariant(150) << pin
                                   << "*633*0661234567*04*150*1234#"
                                   << "*633*0661234567*04*150*" + b + "#";
        QTest::newRow("M international")
            << MOBILIS << "international" << mo << QVariant(1000) << pin << "*633*1*0661234567*04*1000*1234#"
            << "*633*1*0661234567*04*1000*" + b + "#";
        QTest::newRow("M offers_arseli 300")
            << MOBILIS << "offers_arseli" << mo << QVariant(300) << pin << "*696*1*0661234567*04*300*1234#"
            << "*696*1*0661234567*04*300*" + b + "#";
        // 250 is not among the offers, yet a code is built. The amount is checked for its range
        // and not against the list, so keeping to listed prices is up to the caller.
        QTest::newRow("M offers_arseli 250, no such offer")
            << MOBILIS << "offers_arseli" << mo << QVariant(250) << pin << "*696*1*0661234567*04*250*1234#"
            << "*696*1*0661234567*04*250*" + b + "#";
        QTest::newRow("M offers_1") << MOBILIS << "offers_1" << mo << kNone << pin
                                    << "*665*1*0661234567*1234#"
                                    << "*665*1*0661234567*" + b + "#";
        QTest::newRow("M offers_2") << MOBILIS << "offers_2" << mo << kNone << pin
                                    << "*665*2*0661234567*1234#"
                                    << "*665*2*0661234567*" + b + "#";
        QTest::newRow("M balance, all null")
            << MOBILIS << "balance" << QString() << kNone << QString() << "*222#"
            << "*222#";
        QTest::newRow("M balance_arseli")
            << MOBILIS << "balance_arseli" << QString() << kNone << pin << "*632*01*1234#"
            << "*632*01*" + b + "#";
        QTest::newRow("O normal") << OOREDOO << "normal" << oo << QVariant(100) << pin
                                  << "*580*0550123456*100*1234#"
                                  << "*580*0550123456*100*" + b + "#";
        // Normal and invoice share one template for this operator, so the code alone does not tell
        // which of them was chosen.
        QTest::newRow("O invoice, same code")
            << OOREDOO << "invoice" << oo << QVariant(100) << pin << "*580*0550123456*100*1234#"
            << "*580*0550123456*100*" + b + "#";
        // A one-digit PIN would be refused where a PIN is needed. Here the template has no place
        // for it, so it is neither checked nor sent.
        QTest::newRow("O offers, pin ignored")
            << OOREDOO << "offers" << oo << kNone << QStringLiteral("9") << "*585*0550123456#"
            << "*585*0550123456#";
        QTest::newRow("O balance") << OOREDOO << "balance" << QString() << kNone << pin << "*200*1234#"
                                   << "*200*" + b + "#";
        // The number is normalised before it goes into the template, so callers may pass it as
        // typed.
        QTest::newRow("international number") << DJEZZY << "normal" << QStringLiteral("+213 770 12 34 56")
                                              << QVariant(500) << pin << "*760*0770123456*500*1234#"
                                              << "*760*0770123456*500*" + b + "#";
        // White space around the PIN is trimmed; white space inside it is an error, as
        // build_code_errors_data shows.
        QTest::newRow("pin with spaces") << DJEZZY << "normal" << dj << QVariant(500)
                                         << QStringLiteral("  4321 ") << "*760*0770123456*500*4321#"
                                         << "*760*0770123456*500*" + b + "#";
        // Eight digits is the longest PIN accepted and three, in the next row, the shortest. Both
        // are shown as the same four bullets.
        QTest::newRow("eight-digit pin, four bullets")
            << DJEZZY << "normal" << dj << QVariant(500) << QStringLiteral("12345678")
            << "*760*0770123456*500*12345678#"
            << "*760*0770123456*500*" + b + "#";
        QTest::newRow("three-digit pin") << DJEZZY << "normal" << dj << QVariant(500) << QStringLiteral("123")
                                         << "*760*0770123456*500*123#"
                                         << "*760*0770123456*500*" + b + "#";
        // Trimming covers tabs and line feeds as well as spaces, and the digits that remain are
        // turned into ASCII.
        QTest::newRow("arabic-indic pin, tab and line feed around")
            << DJEZZY << "normal" << dj << QVariant(500) << QStringLiteral("\t\u0661\u0662\u0663\u0664\n")
            << "*760*0770123456*500*1234#"
            << "*760*0770123456*500*" + b + "#";
        // The network gets ASCII digits only, whatever script they were typed in.
        QTest::newRow("arabic-indic number")
            << MOBILIS << "normal" << QStringLiteral("06\u0666\u0661\u0662\u0663\u0664\u0665\u0666\u0667")
            << QVariant(500) << pin << "*630*0661234567*04*500*1234#"
            << "*630*0661234567*04*500*" + b + "#";
        // normalize_number keeps the script of the digits, so its result cannot go into the code
        // directly: number and PIN need a conversion of their own. Without it the template would
        // be filled with non-ASCII characters.
        QTest::newRow("eastern arabic-indic number and pin")
            << DJEZZY << "normal" << QStringLiteral("07\u06f7\u06f0\u06f1\u06f2\u06f3\u06f4\u06f5\u06f6")
            << QVariant(500) << QStringLiteral("\u06f9\u06f8\u06f7\u06f6") << "*760*0770123456*500*9876#"
            << "*760*0770123456*500*" + b + "#";
        QTest::newRow("full-width number and pin")
            << OOREDOO << "normal" << QStringLiteral("05\uff15\uff10\uff11\uff12\uff13\uff14\uff15\uff16")
            << QVariant(100) << QStringLiteral("\uff14\uff13\uff12\uff11") << "*580*0550123456*100*4321#"
            << "*580*0550123456*100*" + b + "#";
        QTest::newRow("arabic-indic number, offers without pin")
            << OOREDOO << "offers" << QStringLiteral("05\u0665\u0660\u0661\u0662\u0663\u0664\u0665\u0666")
            << kNone << QString() << "*585*0550123456#"
            << "*585*0550123456#";
        // 1000000 is the highest amount accepted and 1, in the next row, the lowest. The error
        // table holds the neighbours 1000001 and 0.
        QTest::newRow("M offers_arseli 1000000") << MOBILIS << "offers_arseli" << mo << QVariant(1000000)
                                                 << pin << "*696*1*0661234567*04*1000000*1234#"
                                                 << "*696*1*0661234567*04*1000000*" + b + "#";
        QTest::newRow("amount 1") << DJEZZY << "normal" << dj << QVariant(1) << pin
                                  << "*760*0770123456*1*1234#"
                                  << "*760*0770123456*1*" + b + "#";
        QTest::newRow("amount 1000000")
            << DJEZZY << "normal" << dj << QVariant(1000000) << pin << "*760*0770123456*1000000*1234#"
            << "*760*0770123456*1000000*" + b + "#";
        // -4 is out of range but harmless, because an amount is checked only for methods that use
        // one.
        QTest::newRow("unused amount ignored")
            << DJEZZY << "balance" << QString() << QVariant(-4) << QString() << "*766#"
            << "*766#";
    }
    void build_code() {
        QFETCH(QString, op);
        QFETCH(QString, key);
        QFETCH(QString, number);
        QFETCH(QVariant, amount);
        QFETCH(QString, pin);
        QFETCH(QString, code);
        QFETCH(QString, display);
        const BuiltCode built = parlune::vantro::build_code(method(op, key), number, opt_amount(amount), pin);
        QCOMPARE(built.code, code);
        QCOMPARE(built.display, display);
    }

    // The clear PIN is in the code sent and never in the copy that is shown or stored.
    void display_never_holds_the_pin() {
        // These digits occur in neither the number 0661234567 nor the amount 100, so contains()
        // can only find the PIN itself.
        const QString pin = QStringLiteral("98765");
        // Walks the live catalogue and not a table, so a method added later is covered without a
        // new row.
        for (const auto& [op, methods] : CATALOG()) {
            for (const RechargeMethod& m : methods) {
                // One Mobilis number and one amount serve all operators: build_code does not
                // compare the number's prefix with the operator of the method.
                const BuiltCode built =
                    parlune::vantro::build_code(m, QStringLiteral("0661234567"), 100, pin);
                // The loop has no row names, so the message says which operator and method failed.
                QVERIFY2(!built.display.contains(pin), qPrintable(op + u' ' + m.key));
                QCOMPARE(built.code.contains(pin), m.needs_pin());
                QCOMPARE(built.display.contains(kBullets), m.needs_pin());
                // Putting the PIN back in place of the bullets must give the sent code exactly,
                // which proves that nothing else differs. replace() changes its string, hence the
                // copy. Without a PIN nothing is replaced and both texts must already be equal.
                QCOMPARE(QString(built.display).replace(kBullets, pin), built.code);
            }
        }
    }

    // Input is checked in the order number, amount, PIN, and the first failure decides the key.
    // Rows with two or three bad values fix that order; the others have one bad value each.
    void build_code_errors_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QVariant>("amount");
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("error");
        const QString dj = QStringLiteral("0770123456");
        const QString pin = QStringLiteral("1234");
        const QString en = QStringLiteral("vantro.err.number");
        const QString ea = QStringLiteral("vantro.err.amount");
        const QString ep = QStringLiteral("vantro.err.pin");
        QTest::newRow("null number") << DJEZZY << "normal" << QString() << QVariant(500) << pin << en;
        QTest::newRow("invalid number")
            << DJEZZY << "normal" << QStringLiteral("0870123456") << QVariant(500) << pin << en;
        // Number 12 and PIN 1 are both invalid, and the number is the one reported.
        QTest::newRow("number before pin")
            << DJEZZY << "normal" << QStringLiteral("12") << QVariant(500) << QStringLiteral("1") << en;
        QTest::newRow("number before amount")
            << DJEZZY << "normal" << QStringLiteral("12") << kNone << pin << en;
        QTest::newRow("amount before pin")
            << DJEZZY << "normal" << dj << QVariant(0) << QStringLiteral("x") << ea;
        QTest::newRow("amount null") << DJEZZY << "normal" << dj << kNone << pin << ea;
        QTest::newRow("amount 0") << DJEZZY << "normal" << dj << QVariant(0) << pin << ea;
        QTest::newRow("amount negative") << DJEZZY << "normal" << dj << QVariant(-5) << pin << ea;
        QTest::newRow("amount 1000001") << DJEZZY << "normal" << dj << QVariant(1000001) << pin << ea;
        // The amount is required here although needs_amount() is false, so a caller that relies on
        // that method alone would run into this error.
        QTest::newRow("offers_arseli null amount")
            << MOBILIS << "offers_arseli" << QStringLiteral("0661234567") << kNone << pin << ea;
        QTest::newRow("offers_arseli amount 0")
            << MOBILIS << "offers_arseli" << QStringLiteral("0661234567") << QVariant(0) << pin << ea;
        QTest::newRow("offers_arseli amount 1000001")
            << MOBILIS << "offers_arseli" << QStringLiteral("0661234567") << QVariant(1000001) << pin << ea;
        QTest::newRow("offers_arseli number first")
            << MOBILIS << "offers_arseli" << QStringLiteral("0861234567") << kNone << QString() << en;
        // A menu method skips the amount check but not the PIN check.
        QTest::newRow("offers_1 pin checked")
            << MOBILIS << "offers_1" << QStringLiteral("0661234567") << kNone << QStringLiteral("12") << ep;
        // Nothing is left after trimming, so this counts as a missing PIN.
        QTest::newRow("pin only white space")
            << DJEZZY << "normal" << dj << QVariant(500) << QStringLiteral(" \t ") << ep;
        QTest::newRow("pin two digits")
            << DJEZZY << "normal" << dj << QVariant(500) << QStringLiteral("12") << ep;
        QTest::newRow("pin nine digits")
            << DJEZZY << "normal" << dj << QVariant(500) << QStringLiteral("123456789") << ep;
        QTest::newRow("pin with letter")
            << DJEZZY << "normal" << dj << QVariant(500) << QStringLiteral("12a4") << ep;
        QTest::newRow("pin inner space")
            << DJEZZY << "normal" << dj << QVariant(500) << QStringLiteral("12 34") << ep;
        // This method needs neither number nor amount, so their null values pass and the PIN is
        // the first thing that can fail.
        QTest::newRow("balance_arseli null pin")
            << MOBILIS << "balance_arseli" << QString() << kNone << QString() << ep;
        QTest::newRow("ooredoo balance null pin")
            << OOREDOO << "balance" << QString() << kNone << QString() << ep;
        QTest::newRow("ooredoo offers bad number")
            << OOREDOO << "offers" << QStringLiteral("055") << kNone << pin << en;
    }
    // Expects an exception from each row. An unknown operator or key makes method() throw a plain
    // std::logic_error, which the handler below does not catch, so it cannot be taken for the
    // expected error.
    void build_code_errors() {
        QFETCH(QString, op);
        QFETCH(QString, key);
        QFETCH(QString, number);
        QFETCH(QVariant, amount);
        QFETCH(QString, pin);
        QFETCH(QString, error);
        try {
            parlune::vantro::build_code(method(op, key), number, opt_amount(amount), pin);
            QFAIL("no CodeError");
        } catch (const std::invalid_argument& e) {
            // Catching the standard base class shows that callers may do the same; the cast then
            // proves the real type. The pointer is checked before key() is read through it.
            const auto* code_error = dynamic_cast<const CodeError*>(&e);
            QVERIFY(code_error);
            QCOMPARE(code_error->key(), error);
            // what() must carry the same key as key(), so code that knows only the standard
            // exception can still look up the message.
            QCOMPARE(QString::fromUtf8(e.what()), error);
        }
    }
};

// The class with Q_OBJECT is defined in this .cpp and not in a header, so its moc output has to be
// included after it; without that include the program would not link.
QTEST_GUILESS_MAIN(TestCatalog)

#include "test_catalog.moc"
