/*
 * Checks what is known about each operator's texts: the patterns built from phrases, the operator
 * profiles, and the functions that read an operator, card type, amount, PIN problem or phone
 * number out of a network name or message. Table rows refer to patterns by short names, which
 * pattern_named and balance_pattern turn into the real ones, so the patterns in use are tested and
 * not copies. Expected values hold a null string or an invalid QVariant where a function must find
 * nothing. The last slot gathers the cases that depend on Unicode-aware matching.
 */
#include <QTest>

#include "helpers.h"
#include "vantro/operators.h"
#include "vantro/outcome.h"

using namespace parlune::vantro;
using namespace vantro_test;

namespace {

// find_profile returns null for an unknown name. Throwing here stops a test with a mistyped name
// before the null pointer is used; otherwise the caller gets a reference to the table entry
// itself.
const OperatorProfile& profile(const QString& name) {
    const OperatorProfile* p = find_profile(name);
    if (!p)
        throw std::logic_error("no profile");
    return *p;
}

// Turns the short name in a row into a pattern; D, M and O select the Djezzy, Mobilis and Ooredoo
// profiles. The last two names stand for patterns that belong to no single operator.
QString pattern_named(const QString& name) {
    if (name == "D success")
        return profile(DJEZZY).success;
    if (name == "D failure")
        return profile(DJEZZY).failure;
    if (name == "M success")
        return profile(MOBILIS).success;
    if (name == "M failure")
        return profile(MOBILIS).failure;
    if (name == "M confirmation")
        return profile(MOBILIS).confirmation_sms;
    if (name == "O success")
        return profile(OOREDOO).success;
    if (name == "O failure")
        return profile(OOREDOO).failure;
    if (name == "offer")
        return OFFER_DELIVERED;
    if (name == "failure sms")
        return FAILURE_SMS;
    // A mistyped name must end the test here and not go on as an empty pattern, which could give a
    // misleading result.
    throw std::logic_error("no pattern");
}

// Searches kBalance(), which holds one balance method per listed operator. The Arseli one is kept
// apart in kArseliBalance(), so the tests read that directly.
QString balance_pattern(const QString& op) {
    for (const auto& [name, m] : kBalance()) {
        if (name == op)
            return m.regex;
    }
    throw std::logic_error("no balance method");
}

}  // namespace

class TestOperators : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each phrase becomes a (?:...) group and the groups are joined by |. A space turns into \s+,
    // so a phrase is still found when a message breaks it over two lines; "OK num" becomes
    // (?:OK\s+num).
    void phrases_data() {
        QTest::addColumn<QStringList>("phrases");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("worked example")
            << QStringList{"Dinar realisee. Numero de l'operation", "OK num"}
            << QStringLiteral("(?:Dinar\\s+realisee\\.\\s+Numero\\s+de\\s+l'operation)|(?:OK\\s+num)");
        // A backslash before a character that is neither letter nor digit makes it literal, so
        // escaping &, ~ and # as well does not change what is matched.
        QTest::newRow("every escaped character")
            << QStringList{"()[]{}?*+-|^$\\.&~#"}
            << QStringLiteral("(?:\\(\\)\\[\\]\\{\\}\\?\\*\\+\\-\\|\\^\\$\\\\\\.\\&\\~\\#)");
        // Only the plain space is widened to \s+. A tab, line feed or other white space is escaped
        // and so matches just itself.
        QTest::newRow("white space kinds")
            << QStringList{"a\tb\nc\rd\ve\ff"} << QStringLiteral("(?:a\\\tb\\\nc\\\rd\\\ve\\\ff)");
        // Apostrophes, commas, percent signs and letters of any script pass through unescaped;
        // only the spaces change.
        QTest::newRow("kept as they are")
            << QStringList{QStringLiteral("l'abonn\u00e9, 5% \u062a\u0645\u060c @!\"<>=:;/")}
            << QStringLiteral("(?:l'abonn\u00e9,\\s+5%\\s+\u062a\u0645\u060c\\s+@!\"<>=:;/)");
        // No phrase gives an empty pattern, not an empty group.
        QTest::newRow("no phrases") << QStringList{} << QString();
    }
    void phrases() {
        QFETCH(QStringList, phrases);
        QFETCH(QString, pattern);
        QCOMPARE(_phrases(phrases), pattern);
    }

    // Feeds a pattern made from special characters back into the search, to show that escaping
    // makes it match its own source text.
    void escaped_phrase_matches_itself() {
        const QString phrase = QStringLiteral("()[]{}?*+-|^$\\.&~# end");
        // The phrase stands between other words, so this also shows that the search is not tied to
        // the start or end of the text.
        QVERIFY(_search(_phrases({phrase}), QStringLiteral("x ") + phrase + QStringLiteral(" y")));
        // The same text without its space: \s+ needs at least one white space character, so
        // nothing may be found.
        QVERIFY(!_search(_phrases({phrase}), QStringLiteral("()[]{}?*+-|^$\\.&~#end")));
    }

    // Fixes the table's order, its size and the number of phrases per pattern, so an entry lost or
    // doubled during an edit shows up here.
    void profiles_table() {
        const auto& profiles = PROFILES();
        QCOMPARE(profiles.size(), 3);
        QCOMPARE(profiles[0].name, DJEZZY);
        QCOMPARE(profiles[1].name, MOBILIS);
        QCOMPARE(profiles[2].name, OOREDOO);
        // In a pattern made by _phrases each phrase opens one group, and a literal (?: inside a
        // phrase would be escaped and not counted. The count is therefore the number of phrases.
        QCOMPARE(profiles[0].success.count(QStringLiteral("(?:")), 16);
        QCOMPARE(profiles[0].failure.count(QStringLiteral("(?:")), 7);
        QCOMPARE(profiles[1].success.count(QStringLiteral("(?:")), 5);
        QCOMPARE(profiles[1].failure.count(QStringLiteral("(?:")), 7);
        QCOMPARE(profiles[2].success.count(QStringLiteral("(?:")), 3);
        QCOMPARE(profiles[2].failure.count(QStringLiteral("(?:")), 2);
        // Only Mobilis has async_sms set, and the next checks show that it is also the only one
        // with a confirmation_sms pattern. The two belong together.
        QCOMPARE((QList<bool>{profiles[0].async_sms, profiles[1].async_sms, profiles[2].async_sms}),
                 (QList<bool>{false, true, false}));
        QVERIFY(profiles[0].confirmation_sms.isEmpty());
        QVERIFY(!profiles[1].confirmation_sms.isEmpty());
        QVERIFY(profiles[2].confirmation_sms.isEmpty());
        // The query for one's own number goes one of two ways: Djezzy and Mobilis have a USSD code
        // and no SMS recipient, Ooredoo has no code but a recipient and a text.
        QCOMPARE(profiles[0].number_ussd, QStringLiteral("*99#"));
        QCOMPARE(profiles[1].number_ussd, QStringLiteral("*101#"));
        QVERIFY(profiles[2].number_ussd.isEmpty());
        QCOMPARE(profiles[2].number_sms_to, QStringLiteral("333"));
        QCOMPARE(profiles[2].number_sms_text, QStringLiteral("num"));
        QVERIFY(profiles[0].number_sms_to.isEmpty() && profiles[1].number_sms_to.isEmpty());
        // Names are matched exactly, and an unknown or null name gives a null pointer, which
        // callers must test.
        QVERIFY(!find_profile(QStringLiteral("djezzy")));
        QVERIFY(!find_profile(QString()));
        // Compares addresses, not contents: find_profile must return the entry inside PROFILES()
        // and no copy, and PROFILES() must refer to the same table on each call.
        QCOMPARE(find_profile(MOBILIS), &profiles[1]);
    }

    // Patterns are searched anywhere in the text and ignore letter case, but an accent counts
    // unless the pattern allows for both spellings. Several rows come in pairs that differ only in
    // that.
    void patterns_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("found");
        // The line break falls between two words of the phrase, where \s+ accepts it like a space.
        QTest::newRow("D success over two lines") << "D success"
                                                  << "VOTRE DEMANDE EST\nPRISE EN CHARGE, merci" << true;
        QTest::newRow("D success GSM any case") << "D success"
                                                << "Association gsm" << true;
        // There are no word boundaries around a phrase, so a short one such as GSM is also found
        // inside a longer word.
        QTest::newRow("D success inside GSMA") << "D success"
                                               << "GSMA" << true;
        // The phrase is stored with accents only, so the plain spelling is not recognised; the
        // next row has the accents and is.
        QTest::newRow("D success needs accents") << "D success"
                                                 << "a ete transfere avec succes pour 0661234567" << false;
        QTest::newRow("D success with accents")
            << "D success"
            << QStringLiteral("100 DA a \u00e9t\u00e9 transf\u00e9r\u00e9 avec succ\u00e8s pour 06") << true;
        // Ignoring case covers accented letters too: É matches é.
        QTest::newRow("D success capital accents fold")
            << "D success" << QStringLiteral("A \u00c9T\u00c9 TRANSF\u00c9R\u00c9 AVEC SUCC\u00c8S POUR")
            << true;
        QTest::newRow("D success arabic")
            << "D success"
            << QStringLiteral("\u062a\u0645 \u0627\u0633\u062a\u0644\u0627\u0645 \u0637\u0644\u0628\u0643")
            << true;
        // Unescaped, the final point would match any character, including this X.
        QTest::newRow("M success point is literal")
            << "M success"
            << "Votre demande est prise en charge, un sms vous sera envoy\u00e9X" << false;
        QTest::newRow("D failure") << "D failure"
                                   << "Service non autorise." << true;
        QTest::newRow("M failure needs accent") << "M failure"
                                                << "Votre credit est insuffisant" << false;
        // The accent is the only difference from the row above, and it decides the result.
        QTest::newRow("M failure accent")
            << "M failure" << QStringLiteral("Votre cr\u00e9dit est insuffisant") << true;
        QTest::newRow("M failure ERROR 12") << "M failure"
                                            << "ERROR 12" << true;
        // The word is found with a letter after it, just as it is with a number after it in the
        // row above.
        QTest::newRow("M failure Errors") << "M failure"
                                          << "Errors" << true;
        QTest::newRow("M success arabic comma")
            << "M success"
            << QStringLiteral(
                   "\u062a\u0645 \u0627\u0633\u062a\u0644\u0627\u0645 \u0637\u0644\u0628\u0643\u060c "
                   "\u0633\u064a\u062a\u0645 \u0625\u0631\u0633\u0627\u0644 \u0631\u0633\u0627\u0644\u0629 "
                   "\u0646\u0635\u064a\u0629 \u0644\u0643")
            << true;
        QTest::newRow("M success ack")
            << "M success"
            << QStringLiteral("Votre demande est prise en charge, un sms vous sera envoy\u00e9.") << true;
        QTest::newRow("M confirmation recharge")
            << "M confirmation"
            << "Vous avez recharger un montant de 500 DA au 0661234567" << true;
        QTest::newRow("M confirmation arabic")
            << "M confirmation" << QStringLiteral("\u062a\u0645 \u0634\u062d\u0646 500 \u062f\u062c") << true;
        // This is the acknowledgement that M success accepts. It only announces an SMS, so it must
        // not match the confirmation pattern as well, or a request would look completed as soon as
        // it was accepted.
        QTest::newRow("M confirmation not the ack")
            << "M confirmation"
            << QStringLiteral("Votre demande est prise en charge, un sms vous sera envoy\u00e9.") << false;
        // Several spaces in a row count as one gap, because \s+ has no upper limit.
        QTest::newRow("O success") << "O success"
                                   << "Recharge REALISEE   AVEC SUCCES" << true;
        QTest::newRow("O failure") << "O failure"
                                   << "Le MSISDN donn\u00e9 n'est pas conforme" << true;
        QTest::newRow("offer activated")
            << "offer" << QStringLiteral("Offre activ\u00e9e avec succ\u00e8s") << true;
        // Unlike the D success phrase, this pattern accepts the words without accents.
        QTest::newRow("offer capitals") << "offer"
                                        << "TRANSFERE AVEC SUCCES" << true;
        QTest::newRow("offer plural")
            << "offer" << QStringLiteral("transf\u00e9r\u00e9s avec succ\u00e8s") << true;
        QTest::newRow("offer spaces and line break")
            << "offer" << QStringLiteral("activ\u00e9e   avec\nsucc\u00e8s") << true;
        // The noun does not count: the pattern wants the participle, as in activée or transféré.
        QTest::newRow("offer activation") << "offer"
                                          << "Activation avec succes" << false;
        QTest::newRow("failure sms small")
            << "failure sms" << QStringLiteral("transaction \u00e9chou\u00e9e") << true;
        QTest::newRow("failure sms capitals")
            << "failure sms" << QStringLiteral("TRANSACTION \u00c9CHOU\u00c9E") << true;
        // Both spellings are accepted here, whereas M failure insists on the accent.
        QTest::newRow("failure sms no accents") << "failure sms"
                                                << "Transaction echouee" << true;
        QTest::newRow("failure sms other words") << "failure sms"
                                                 << "La transaction n'a pas abouti" << false;
    }
    void patterns() {
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        QFETCH(bool, found);
        QCOMPARE(_search(pattern_named(pattern), text), found);
    }

    // Maps the free-form name a network reports to one of the three operator names, using aliases
    // and ignoring case. A name that fits none gives no result.
    void canonical_operator_data() {
        QTest::addColumn<QString>("network");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ALG Mobilis") << "ALG Mobilis" << MOBILIS;
        QTest::newRow("ORASCOM TELECOM") << "ORASCOM TELECOM" << DJEZZY;
        QTest::newRow("Nedjma") << "Nedjma" << OOREDOO;
        QTest::newRow("Wataniya Telecom Algerie") << "Wataniya Telecom Algerie" << OOREDOO;
        QTest::newRow("demo modem") << QStringLiteral("Djezzy (d\u00e9mo)") << DJEZZY;
        // A general word such as Telecom is not enough, even though some recognised names contain
        // it.
        QTest::newRow("Demo Telecom") << "Demo Telecom" << QString();
        QTest::newRow("empty") << "" << QString();
        QTest::newRow("null") << QString() << QString();
        // Mobilis comes first in the text, yet Djezzy is the answer: the position in the text does
        // not decide. Djezzy is also the first entry of the profile table.
        QTest::newRow("two operators") << "mobilis djezzy" << DJEZZY;
        QTest::newRow("ooredoo") << "OOREDOO DZ" << OOREDOO;
    }
    void canonical_operator() {
        QFETCH(QString, network);
        QFETCH(QString, expected);
        QCOMPARE(text_or_null(parlune::vantro::canonical_operator(network)), expected);
    }

    // Within Mobilis the start 0660 means ARSELI, and the other numbers tried here give SAMA. For
    // another operator there is no card type, whatever the number.
    void card_type_for_number_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0660 arseli") << MOBILIS << "0660123456" << ARSELI;
        QTest::newRow("0661 sama") << MOBILIS << "0661123456" << SAMA;
        QTest::newRow("0670 sama") << MOBILIS << "0670123456" << SAMA;
        // A missing number gives no card type and does not fall through to SAMA.
        QTest::newRow("empty number") << MOBILIS << "" << QString();
        QTest::newRow("null number") << MOBILIS << QString() << QString();
        QTest::newRow("ooredoo") << OOREDOO << "0660123456" << QString();
        QTest::newRow("lower-case operator") << "mobilis"
                                             << "0660123456" << QString();
        // The number is not normalised first. 213660123456 does not begin with 0660 and so gives
        // SAMA, while its national form 0660123456 gives ARSELI; callers must pass the national
        // form.
        QTest::newRow("international form") << MOBILIS << "213660123456" << SAMA;
        QTest::newRow("null operator") << QString() << "0660123456" << QString();
    }
    void card_type_for_number() {
        QFETCH(QString, op);
        QFETCH(QString, number);
        QFETCH(QString, expected);
        QCOMPARE(text_or_null(parlune::vantro::card_type_for_number(op, number)), expected);
    }

    // The debit is the amount itself except for Mobilis with a SAMA card, where 10 is added: 500
    // becomes 510.
    void sim_debit_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("card");
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<qint64>("debit");
        QTest::newRow("Mobilis sama") << MOBILIS << SAMA << qint64(500) << qint64(510);
        QTest::newRow("Mobilis arseli") << MOBILIS << ARSELI << qint64(500) << qint64(500);
        QTest::newRow("Mobilis no card") << MOBILIS << QString() << qint64(500) << qint64(500);
        QTest::newRow("Djezzy sama") << DJEZZY << SAMA << qint64(500) << qint64(500);
        // Shows that the addition is a flat sum: two per cent would also turn 500 into 510, but
        // would leave 0 at 0.
        QTest::newRow("Mobilis sama 0") << MOBILIS << SAMA << qint64(0) << qint64(10);
        // The card type is compared exactly, so another spelling is treated as no surcharge.
        QTest::newRow("Sama upper case") << MOBILIS << "Sama" << qint64(500) << qint64(500);
    }
    void sim_debit() {
        QFETCH(QString, op);
        QFETCH(QString, card);
        QFETCH(qint64, amount);
        QFETCH(qint64, debit);
        QCOMPARE(parlune::vantro::sim_debit(op, opt(card), amount), debit);
    }

    // The code column is the raw template, in which {pin} marks the place of the PIN; needs_pin is
    // true just where that mark occurs. A null code means the operator has no balance method.
    void balance_method_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("by_sms");
        QTest::addColumn<bool>("needs_pin");
        QTest::newRow("Mobilis arseli") << MOBILIS << ARSELI << "*632*01*{pin}#" << true << true;
        QTest::newRow("Mobilis sama") << MOBILIS << SAMA << "*222#" << false << false;
        // Without a known card Mobilis falls back to the SAMA method, which needs no PIN and
        // answers directly.
        QTest::newRow("Mobilis no card") << MOBILIS << QString() << "*222#" << false << false;
        // The card type matters for Mobilis only; here ARSELI changes nothing.
        QTest::newRow("Djezzy any card") << DJEZZY << ARSELI << "*766#" << false << false;
        QTest::newRow("Ooredoo") << OOREDOO << QString() << "*200*{pin}#" << false << true;
        QTest::newRow("lower case") << "djezzy" << QString() << QString() << false << false;
        QTest::newRow("empty") << "" << QString() << QString() << false << false;
        QTest::newRow("null") << QString() << ARSELI << QString() << false << false;
    }
    void balance_method() {
        QFETCH(QString, op);
        QFETCH(QString, card);
        QFETCH(QString, code);
        QFETCH(bool, by_sms);
        QFETCH(bool, needs_pin);
        const auto m = parlune::vantro::balance_method(op, opt(card));
        QCOMPARE(m.has_value(), !code.isNull());
        // For an unknown operator the test ends here, so the by_sms and needs_pin values of those
        // rows are never compared.
        if (!m)
            return;
        QCOMPARE(m->code, code);
        QCOMPARE(m->by_sms, by_sms);
        QCOMPARE(m->needs_pin(), needs_pin);
    }

    void balance_render_and_display() {
        const auto ooredoo = parlune::vantro::balance_method(OOREDOO, std::nullopt);
        QVERIFY(ooredoo);
        // render() puts the given PIN in place of {pin}. display() takes no PIN at all and fills
        // the mark with bullets, so the PIN cannot reach the shown text.
        QCOMPARE(ooredoo->render(QStringLiteral("4321")), QStringLiteral("*200*4321#"));
        QCOMPARE(ooredoo->display(), QStringLiteral("*200*\u2022\u2022\u2022\u2022#"));
        const auto djezzy = parlune::vantro::balance_method(DJEZZY, std::nullopt);
        // A template without the mark comes back unchanged and the PIN passed in is dropped.
        QCOMPARE(djezzy->render(QStringLiteral("4321")), QStringLiteral("*766#"));
        QCOMPARE(djezzy->display(), QStringLiteral("*766#"));
        QCOMPARE(kArseliBalance().display(), QStringLiteral("*632*01*\u2022\u2022\u2022\u2022#"));
    }

    // The first group of the pattern supplies the number text, which is cleaned, parsed and cut to
    // whole units, not rounded: 12500,75 gives 12500. When both separators occur the later one is
    // the decimal sign, so 1.556,02 and 1,556.02 both give 1556.
    void extract_amount_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QVariant>("expected");
        const QString dj = balance_pattern(DJEZZY);
        const QString oo = balance_pattern(OOREDOO);
        const QString mo = balance_pattern(MOBILIS);
        const QString raw = QStringLiteral("x=(\\S*)");
        QTest::newRow("comma decimal after points") << dj << "VOTRE SOLDE EST 1.556,02 DA" << QVariant(1556);
        QTest::newRow("point decimal after commas") << dj << "VOTRE SOLDE EST 1,556.02 DA" << QVariant(1556);
        QTest::newRow("3420.00") << dj << "VOTRE SOLDE EST 3420.00 DA" << QVariant(3420);
        QTest::newRow("1,5") << dj << "VOTRE SOLDE EST 1,5 DA" << QVariant(1);
        // A lone separator is read as a decimal sign and never as grouping, so 1.556 is one unit
        // and a fraction, cut to 1.
        QTest::newRow("1.556 lone point") << dj << "VOTRE SOLDE EST 1.556 DA" << QVariant(1);
        // The same separator twice can be no decimal number, and it is not guessed to be grouping:
        // the result is none.
        QTest::newRow("1.234.567") << dj << "VOTRE SOLDE EST 1.234.567 DA" << kNone;
        QTest::newRow("1,234,567") << dj << "VOTRE SOLDE EST 1,234,567 DA" << kNone;
        QTest::newRow("12,") << dj << "VOTRE SOLDE EST 12, DA" << QVariant(12);
        QTest::newRow("zero") << dj << "VOTRE SOLDE EST 0 DA" << QVariant(0);
        QTest::newRow("any case, line breaks") << dj << "Votre\nsolde\nest 250 da." << QVariant(250);
        // Digits of other scripts are both matched by the pattern and converted to their value,
        // giving 1500.
        QTest::newRow("arabic-indic digits")
            << dj << QStringLiteral("VOTRE SOLDE EST \u0661\u0665\u0660\u0660 DA") << QVariant(1500);
        QTest::newRow("no words") << dj << "Bienvenue chez Djezzy" << kNone;
        QTest::newRow("null content") << dj << QString() << kNone;
        QTest::newRow("mobilis") << mo << "Solde 820,50DA valable" << QVariant(820);
        // A pattern without a group supplies its whole match. Here that is abc, which is no
        // number; in the next row it is 42.
        QTest::newRow("no group, letters") << QStringLiteral("[a-z]+") << "abc" << kNone;
        QTest::newRow("no group, digits") << QStringLiteral("\\d+") << "x 42 y" << QVariant(42);
        QTest::newRow("ooredoo credit")
            << oo << QStringLiteral("Votre cr\u00e9dit est de 250 DA") << QVariant(250);
        QTest::newRow("ooredoo SOLDE dinars") << oo << "SOLDE: 1200,50 Dinars" << QVariant(1200);
        QTest::newRow("ooredoo credit no accent dinar") << oo << "credit 100 dinar" << QVariant(100);
        // The first digits after the keyword must be the amount. The 30 is followed by jours and
        // not by a currency, and the pattern does not skip over it to reach 500.
        QTest::newRow("ooredoo days first") << oo << "Credit valable 30 jours, 500 DA" << kNone;
        // Two amounts fit, and the one nearest the keyword is taken.
        QTest::newRow("ooredoo main and bonus")
            << oo << "Solde principal 500 DA, bonus 200 DA" << QVariant(500);
        QTest::newRow("ooredoo capital accent, DINARS")
            << oo << QStringLiteral("CR\u00c9DIT RESTANT : 75,5 DINARS") << QVariant(75);
        const QString gts = kArseliBalance().regex;
        QTest::newRow("arseli with colon") << gts << "Votre solde GTS est : 12500,75 DZD" << QVariant(12500);
        QTest::newRow("arseli no colon, any case") << gts << "gts EST\n300dzd" << QVariant(300);
        // The Arseli pattern wants DZD; the DA used by the other operators is not enough.
        QTest::newRow("arseli needs DZD") << gts << "GTS est 300 DA" << kNone;
        // At most 60 characters may lie between the keyword and the amount. With 61 points there
        // is no match; with 60, in the next row, 75 is found. The limit keeps an unrelated sum
        // further on from being taken as the balance.
        QTest::newRow("ooredoo 61 characters")
            << oo << QStringLiteral("credit") + QString(61, u'.') + QStringLiteral("75 DA") << kNone;
        QTest::newRow("ooredoo 60 characters")
            << oo << QStringLiteral("credit") + QString(60, u'.') + QStringLiteral("75 DA") << QVariant(75);
        // White space inside the captured text is removed before parsing, so 1 500,5 becomes
        // 1500.5 and then 1500.
        QTest::newRow("spaces inside")
            << QStringLiteral("montant: ([\\d\\s.,]+) DA") << "montant: 1 500,5 DA" << QVariant(1500);
        QTest::newRow("no-break space inside") << QStringLiteral("montant: ([\\d\\s.,]+) DA")
                                               << QStringLiteral("montant: 2\u00a0500 DA") << QVariant(2500);
        // From here on the raw pattern captures any run of non-space characters, so these rows
        // test the number parser alone, starting with exponent notation.
        QTest::newRow("exponent") << raw << "x=1e3" << QVariant(1000);
        QTest::newRow("signed") << raw << "x=+7" << QVariant(7);
        // A negative amount is refused, but minus zero in the next row equals zero and passes.
        QTest::newRow("negative") << raw << "x=-5" << kNone;
        QTest::newRow("minus zero") << raw << "x=-0" << QVariant(0);
        // Digits may be missing on one side of the point but not on both: .5 gives 0 and 5. gives
        // 5, while a lone point gives nothing.
        QTest::newRow("point first") << raw << "x=.5" << QVariant(0);
        QTest::newRow("point last") << raw << "x=5." << QVariant(5);
        QTest::newRow("lone point") << raw << "x=." << kNone;
        QTest::newRow("empty capture") << raw << "x=" << kNone;
        QTest::newRow("letters") << raw << "x=abc" << kNone;
        // Floating-point parsers commonly accept this word as infinity; it must not become an
        // amount.
        QTest::newRow("inf") << raw << "x=inf" << kNone;
        // Too large for a double, so there is no finite value to return. The opposite case below
        // is too small and simply becomes 0.
        QTest::newRow("overflow") << raw << "x=1e999" << kNone;
        QTest::newRow("underflow") << raw << "x=1e-999" << QVariant(0);
        // About 1e20, a valid double but above the 64-bit limit of about 9.22e18, so it has to be
        // refused before the conversion to an integer.
        QTest::newRow("beyond 64 bits") << raw << "x=99999999999999999999" << kNone;
        // This is 2^63 - 1024, the largest double below 2^63. Doubles of this size lie 1024 apart,
        // so the next one would already be out of range.
        QTest::newRow("largest 64-bit")
            << raw << "x=9223372036854774784" << QVariant(Q_INT64_C(9223372036854774784));
    }
    void extract_amount() {
        QFETCH(QString, pattern);
        QFETCH(QString, content);
        QFETCH(QVariant, expected);
        const auto result = parlune::vantro::extract_amount(pattern, content);
        // An invalid QVariant stands for no amount, which keeps a missing result distinct from a
        // real 0.
        QCOMPARE(result.has_value(), expected.isValid());
        if (result)
            QCOMPARE(*result, expected.toLongLong());
    }

    // Sorts a message into locked, wrong PIN or neither. A blocked card and a warning about failed
    // attempts both count as locked, with or without accents.
    void pin_problem_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bloque") << QStringLiteral("Votre carte est bloqu\u00e9e") << PIN_PROBLEM_LOCKED;
        QTest::newRow("BLOQUEE") << "PIN BLOQUEE" << PIN_PROBLEM_LOCKED;
        // The word for unblocking contains the stem for blocked, so advice on how to unblock is
        // also read as locked.
        QTest::newRow("debloquer") << QStringLiteral("Pour d\u00e9bloquer votre compte")
                                   << PIN_PROBLEM_LOCKED;
        QTest::newRow("tentative erronee") << QStringLiteral("tentative erron\u00e9e") << PIN_PROBLEM_LOCKED;
        // The misspelling with one r is accepted, as is the plural.
        QTest::newRow("tentatives eron") << "3 TENTATIVES ERONEES" << PIN_PROBLEM_LOCKED;
        QTest::newRow("code PIN incorrect") << "Votre code PIN est incorrect" << PIN_PROBLEM_WRONG;
        QTest::newRow("PIN invalide") << "PIN invalide" << PIN_PROBLEM_WRONG;
        QTest::newRow("PIN errone") << QStringLiteral("PIN erron\u00e9") << PIN_PROBLEM_WRONG;
        QTest::newRow("mot de passe") << "Mot de passe incorrect" << PIN_PROBLEM_WRONG;
        // Words may stand between PIN and incorrect, as in the first of these rows, but a colon
        // after PIN breaks the match.
        QTest::newRow("PIN colon") << "PIN: incorrect" << QString();
        // Both kinds fit, and locked is tested first, so the more serious state is reported.
        QTest::newRow("both, locked first") << "PIN incorrect, carte bloquee" << PIN_PROBLEM_LOCKED;
        QTest::newRow("empty") << "" << QString();
        QTest::newRow("null") << QString() << QString();
        QTest::newRow("unrelated") << "Votre solde est 100 DA" << QString();
    }
    void pin_problem() {
        QFETCH(QString, content);
        QFETCH(QString, expected);
        QCOMPARE(text_or_null(parlune::vantro::pin_problem(content)), expected);
    }

    // Works in two steps: a number introduced by wording such as "numéro est" or MSISDN is tried
    // first, and failing that the first number standing alone in the text. The result is in
    // national form, so 213661234567 becomes 0661234567.
    void number_from_text_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("expected");
        QTest::newRow("numero est le")
            << QStringLiteral("Votre num\u00e9ro est le : 0661234567") << "0661234567";
        QTest::newRow("MSISDN international") << "MSISDN: 213661234567"
                                              << "0661234567";
        // Nine digits are completed with a leading 0, which normalize_number would not do for the
        // same input.
        QTest::newRow("nine digits") << QStringLiteral("Votre num\u00e9ro est 661234567") << "0661234567";
        QTest::newRow("two numbers, first wins") << "Appelez 0550111111 ou 0770222222"
                                                 << "0550111111";
        // The number in the wording is preferred even though another one comes earlier.
        QTest::newRow("wording wins")
            << QStringLiteral("Pour 0550111111 : votre num\u00e9ro est le 0661234567") << "0661234567";
        // After 213 nine digits are expected but ten follow, and the national number inside is not
        // picked out because a digit stands before it.
        QTest::newRow("213 + leading zero") << "2130661234567" << QString();
        // Digits must be contiguous here; only mentions_number accepts separators.
        QTest::newRow("spaced groups") << "06 61 23 45 67" << QString();
        // A number never stands inside a longer run of digits.
        QTest::newRow("foreign number") << "+33661234567" << QString();
        // Parts of these 13 digits have the shape of a phone number. Requiring that no digit
        // stands on either side keeps them from being found.
        QTest::newRow("inside a reference") << QStringLiteral("Ref 5512345678901, votre ligne") << QString();
        QTest::newRow("reference then the number")
            << QStringLiteral("Ref 5512345678901: numero 0770123456") << "0770123456";
        QTest::newRow("digit right after") << "Ligne 06612345678" << QString();
        // The digit in front is not ASCII but still counts as a digit, so the number is part of a
        // longer run.
        QTest::newRow("arabic-indic digit right before")
            << QStringLiteral("Ligne \u06620661234567") << QString();
        // The worded number runs on for 14 digits and is refused, so the second step goes on to
        // the next number in the text.
        QTest::newRow("worded, longer run")
            << QStringLiteral("Votre num\u00e9ro est 06612345670000, ligne 0550123456") << "0550123456";
        // Only digits at the edges matter; a colon, letter or point may touch the number.
        QTest::newRow("letters around") << "Num:0661234567."
                                        << "0661234567";
        QTest::newRow("balance") << "Solde 1500 DA" << QString();
        QTest::newRow("+213 plain") << "Votre ligne +213770123456 est active"
                                    << "0770123456";
        // Fourteen digits are too many for the wording; the whole run is then found as any number.
        QTest::newRow("MSISDN 00213") << "MSISDN: 00213661234567"
                                      << "0661234567";
        // The eight digits after 06 may be in another script and are returned as found, in line
        // with normalize_number.
        QTest::newRow("arabic-indic digits")
            << QStringLiteral("num\u00e9ro est 06\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668")
            << QStringLiteral("06\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668");
        QTest::newRow("null") << QString() << QString();
        QTest::newRow("any case, line break")
            << QStringLiteral("NUM\u00c9RO\nEST: 0550123456") << "0550123456";
    }
    void number_from_text() {
        QFETCH(QString, content);
        QFETCH(QString, expected);
        QCOMPARE(text_or_null(parlune::vantro::number_from_text(content)), expected);
    }

    // Looks for one known number in national, local or international form. A single separator may
    // stand between two digits, so 06 61 23 45 67 is found.
    void mentions_number_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("expected");
        QTest::newRow("national") << "au 0661234567." << true;
        QTest::newRow("pairs") << "au 06 61 23 45 67" << true;
        QTest::newRow("dotted") << "06.61.23.45.67" << true;
        QTest::newRow("213") << "213661234567" << true;
        QTest::newRow("+213 hyphens") << "+213 661-23-45-67" << true;
        QTest::newRow("00213") << "00213661234567" << true;
        QTest::newRow("213, space, local") << "213 661234567" << true;
        // Two kinds of separator may occur in one number as long as each gap holds one. In the
        // next row a space and a hyphen share a gap, and the number is not found.
        QTest::newRow("hyphen and space together") << "0661-234 567" << true;
        QTest::newRow("space and hyphen between two digits") << "066 -1234567" << false;
        // The nine digits without 0 or prefix are accepted on their own.
        QTest::newRow("local") << "vers 661234567" << true;
        QTest::newRow("one more digit") << "06612345678" << false;
        // The local form 661234567 is in here too, but a digit stands before it, so neither form
        // may match.
        QTest::newRow("digit before") << "10661234567" << false;
        QTest::newRow("two spaces") << "066  1234567" << false;
        QTest::newRow("letters around") << "num0661234567DA" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("null") << QString() << false;
        QTest::newRow("other number") << "0661234568" << false;
    }
    void mentions_number() {
        QFETCH(QString, content);
        QFETCH(bool, expected);
        QCOMPARE(parlune::vantro::mentions_number(content, QStringLiteral("0661234567")), expected);
    }

    // The amount must be a whole run of digits: 100 is found in 100DA but not in 1000 or 5100.
    void mentions_amount_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<bool>("expected");
        QTest::newRow("100 DA") << "100 DA" << qint64(100) << true;
        QTest::newRow("100DA") << "100DA" << qint64(100) << true;
        // A point followed by decimals does not spoil the match; the fraction is ignored.
        QTest::newRow("100.50") << "100.50" << qint64(100) << true;
        QTest::newRow("1000") << "1000" << qint64(100) << false;
        QTest::newRow("5100") << "5100" << qint64(100) << false;
        // Grouped digits are not joined, so 1 000 and 1.000 do not count as 1000. A message that
        // writes amounts this way is not recognised.
        QTest::newRow("1 000 DA") << "1 000 DA" << qint64(1000) << false;
        QTest::newRow("1.000 DA") << "1.000 DA" << qint64(1000) << false;
        QTest::newRow("1000, comma") << "montant 1000, merci" << qint64(1000) << true;
        QTest::newRow("zero") << "0 DA" << qint64(0) << true;
        // The zeros of 100 have a digit before them, so they are not an amount of 0.
        QTest::newRow("zero inside a number") << "100 DA" << qint64(0) << false;
        QTest::newRow("null") << QString() << qint64(100) << false;
    }
    void mentions_amount() {
        QFETCH(QString, content);
        QFETCH(qint64, amount);
        QFETCH(bool, expected);
        QCOMPARE(parlune::vantro::mentions_amount(content, amount), expected);
    }

    // Each row needs the Unicode classes: without them \d, \s, \w and the look-arounds are ASCII.
    void unicode_classes_data() {
        // The number selects a case in the switch of unicode_classes, so rows and cases must be
        // kept in step.
        QTest::addColumn<int>("check");
        QTest::newRow("arabic-indic number kept") << 0;
        QTest::newRow("no-break space in a phrase") << 1;
        QTest::newRow("no-break space in the failure sms") << 2;
        QTest::newRow("arabic-indic digit before an amount") << 3;
        QTest::newRow("arabic-indic digit before a number") << 4;
        QTest::newRow("balance in arabic-indic digits after a no-break space") << 5;
        QTest::newRow("arabic letter is a word character") << 6;
    }
    void unicode_classes() {
        QFETCH(int, check);
        const QString arabic_tail = QStringLiteral("06\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668");
        switch (check) {
            case 0:
                // Under ASCII rules the eight Arabic-Indic digits would be dropped as separators,
                // leaving 06 and thus no number.
                QCOMPARE(text_or_null(parlune::vantro::normalize_number(arabic_tail)), arabic_tail);
                break;
            case 1:
                // Messages may hold no-break spaces between words, and \s+ accepts them only with
                // Unicode classes.
                QVERIFY(_search(profile(DJEZZY).success,
                                QStringLiteral("votre\u00a0demande est prise en\u00a0charge")));
                break;
            case 2:
                QVERIFY(_search(FAILURE_SMS, QStringLiteral("Transaction\u00a0\u00e9chou\u00e9e")));
                break;
            case 3:
                // Were the first digit not recognised as one, the 100 after it would look like a
                // number of its own and match by mistake.
                QVERIFY(!parlune::vantro::mentions_amount(QStringLiteral("\u0661100 DA"), 100));
                break;
            case 4:
                // The same look-behind, here guarding a phone number.
                QVERIFY(!parlune::vantro::mentions_number(QStringLiteral("\u06610661234567"),
                                                          QStringLiteral("0661234567")));
                break;
            case 5:
                // Needs two things at once: \s must accept the no-break space and \d the digits
                // ٢٠, which are then converted to 20.
                QCOMPARE(parlune::vantro::extract_amount(
                             balance_pattern(DJEZZY), QStringLiteral("VOTRE\u00a0SOLDE EST \u0662\u0660 DA")),
                         std::optional<qint64>(20));
                break;
            case 6:
                // An Arabic letter follows the stem activé. It must count as a word character for
                // the pattern to get past it to the next word.
                QVERIFY(_search(OFFER_DELIVERED, QStringLiteral("activ\u00e9\u0627 avec succ\u00e8s")));
                break;
        }
    }
};

QTEST_GUILESS_MAIN(TestOperators)

#include "test_operators.moc"
