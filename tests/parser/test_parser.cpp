// Tables of replies as the three operators write them: menus, prompts, offer details, spend risks.
#include "parser/menu_parser.h"
#include "parser/safety.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QtTest>

#include <thread>
#include <vector>

using namespace parlune::parser;

namespace {

// "key|label|group|nav" per choice, for compact expectations.
QStringList describe(const QList<Choice>& choices) {
    // A choice without a group leaves two bars side by side: key 1, label Oui, no group and no
    // navigation give "1|Oui||0". Price, validity, data and title are not part of this form, so a
    // row built on it says nothing about them; offer_details compares those fields one by one.
    QStringList out;
    for (const Choice& c : choices)
        out << c.key + u'|' + c.label + u'|' + c.group + u'|' + (c.is_nav ? u'1' : u'0');
    return out;
}

// Decodes each part as UTF-8, which the Arabic and accented literals need, and puts the separator
// between parts but not after the last. A caller that passes "\r\n" gets a reply with carriage
// returns in it, as the first row of parse_data does.
QString lines(std::initializer_list<const char*> parts, const char* sep = "\n") {
    QStringList l;
    for (const char* p : parts)
        l << QString::fromUtf8(p);
    return l.join(QString::fromUtf8(sep));
}

// An absent price in the exact type of the price column. It is not the same as 0: the "zero price"
// row expects a present 0 for "0 DA", while "Mes offres" expects this empty value.
std::optional<qint64> none() {
    return std::nullopt;
}

}  // namespace

// Qt Test runs the private slots in the order of their declaration. A slot whose name ends in
// _data fills the table of the slot with the same name before the suffix, which then runs once per
// row. A new test therefore needs its slot declared here, and its table is found by name alone.
class ParserTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The position in this list matters. Any slot that parses and is declared above it would
    // already have built the patterns on a single thread, and the race that this test wants would
    // no longer take place, although the test would still pass.
    void parallel_first_use();
    void parse_data();
    void parse();
    void normalisation();
    void coherence_data();
    void coherence();
    void continuation_data();
    void continuation();
    void long_reply_is_read_in_linear_time();
    void navigation_data();
    void navigation();
    void secret_prompt_data();
    void secret_prompt();
    void offer_details_data();
    void offer_details();
    void extract_info_again();
    void titles_of_a_menu_data();
    void titles_of_a_menu();
    void common_detail_texts();
    void details_of_joined_label_data();
    void details_of_joined_label();
    void title_white_space_is_the_pattern_s();
    void unicode_option_is_needed();
    void risk_data();
    void risk();
    void risk_without_screen();
    void typed_answer_on_any_screen_data();
    void typed_answer_on_any_screen();
    void spend_screen_words_data();
    void spend_screen_words();
    void spend_input_words_data();
    void spend_input_words();
    void purchase_words_data();
    void purchase_words();
    void debit_words_data();
    void debit_words();
    void question_words_data();
    void question_words();
    void refusal_words_data();
    void refusal_words();
    void risk_kept_when_masked_data();
    void risk_kept_when_masked();
    void every_choice_rated_in_linear_time_data();
    void every_choice_rated_in_linear_time();
};

// Four threads parse the same text and rate its first choice. The comparisons wait until the
// threads have ended, because a failing Qt Test macro leaves the function it stands in, and inside
// the lambda that would end the thread's work and not the test.
void ParserTest::parallel_first_use() {
    // Runs first so that the patterns are built while several threads race for them.
    const QString text =
        lines({"Offres:", "1) Pass 1 Go 500 DA 30 jours", "Internet:", "2) Pass 2 Go 900 DA", "0) Retour"});
    // Both vectors get their full size before a thread starts. Each thread writes to its own
    // index, so no lock is needed, and no element moves while the lambdas hold references to the
    // vectors.
    std::vector<ParsedScreen> got(4);
    std::vector<Risk> risks(4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < got.size(); ++i)
        threads.emplace_back([&, i] {
            got[i] = parse_ussd(text);
            // value() with a default choice keeps the thread from indexing an empty list if the
            // parse found nothing. The fault then shows as a failed comparison below and not as a
            // crash in a thread.
            risks[i] = assess_choice(got[i], got[i].choices.value(0, Choice{}));
        });
    // The joins come before any read of the results: they make the writes of the threads visible
    // here, and a std::thread destroyed while still joinable would end the program.
    for (auto& t : threads)
        t.join();
    // The choices are compared with a parse made now, on one thread, so a pattern that was half
    // built during the race would show as a difference. The fixed values 500 and priced_offer make
    // sure that the two parses are not merely wrong in the same way.
    for (std::size_t i = 0; i < got.size(); ++i) {
        QCOMPARE(got[i].kind, QStringLiteral("menu"));
        QCOMPARE(got[i].choices, parse_ussd(text).choices);
        QCOMPARE(got[i].choices.value(0).price_da, std::optional<qint64>(500));
        QCOMPARE(risks[i].reason, QStringLiteral("priced_offer"));
    }
}

// The choices column holds the strings that describe() builds. Plain literals streamed into a row
// are stored by Qt Test as QString, so they fit the QString columns; a list has to be written as
// QStringList, even when it is empty, because the type must match the column.
void ParserTest::parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QStringList>("choices");
    QTest::addColumn<QString>("footer");

    // Point and dash both end a key, and the carriage returns must leave no trace in the labels.
    // "Retour" gets the navigation flag, the other three do not.
    QTest::newRow("crlf menu with navigation")
        << lines({"Bienvenue", "1. Forfaits Internet", "2. Appels", "3- Mon solde", "0. Retour"}, "\r\n")
        << "menu"
        << "Bienvenue"
        << QStringList{"1|Forfaits Internet||0", "2|Appels||0", "3|Mon solde||0", "0|Retour||1"} << "";
    // Where a plain line stands decides its use. Before the first choice it is the header and
    // keeps its colon; between two choices it titles the next one and loses the colon; after the
    // last it is the footer. The title covers one choice: "Pass Semaine" gets Internet, "Pass
    // Mois" after it gets an empty group.
    QTest::newRow("group titles and footer")
        << lines({"Offres:", "1) Pass Jour", "Internet:", "2) Pass Semaine", "3) Pass Mois", "Merci"})
        << "menu"
        << "Offres:" << QStringList{"1|Pass Jour||0", "2|Pass Semaine|Internet|0", "3|Pass Mois||0"}
        << "Merci";
    // "valable 7 jours" starts in lower case, so it belongs to the choice above and is appended
    // with one blank, giving "Pass 1Go valable 7 jours". Compare the capital line further down,
    // which becomes a title.
    QTest::newRow("continuation line")
        << lines({"Choisissez:", "1- Pass 1Go", "valable 7 jours", "2- Pass 5Go", "0- Retour"}) << "menu"
        << "Choisissez:" << QStringList{"1|Pass 1Go valable 7 jours||0", "2|Pass 5Go||0", "0|Retour||1"}
        << "";
    // These keys are followed by a blank alone, with no point, dash or bracket: the loose form.
    // Loose lines count when their numbers make a run such as 1, 2. The star stands beside the run
    // without breaking it.
    QTest::newRow("coherent loose lines with star")
        << lines({"Vos offres", "1 Jour", "2 Semaine", "* Menu principal"}) << "menu"
        << "Vos offres" << QStringList{"1|Jour||0", "2|Semaine||0", "*|Menu principal||1"} << "";
    // The same form with a gap: 1 then 3 makes no run, so no line is taken as a choice. The reply
    // is then a final text and its whole wording lands in the header.
    QTest::newRow("loose keys 1 and 3 rejected")
        << lines({"Bonus:", "1 Pass 1Go", "3 Pass 3Go"}) << "final"
        << lines({"Bonus:", "1 Pass 1Go", "3 Pass 3Go"}) << QStringList{} << "";
    // No line starts with a key here, so the items are looked for inside the line. What precedes
    // the first item, trimmed, is the header.
    QTest::newRow("inline items") << "Confirmer l'achat ? 1:Oui 2:Non"
                                  << "menu"
                                  << "Confirmer l'achat ?" << QStringList{"1|Oui||0", "2|Non||0"} << "";
    // The wording "1 pour confirmer" is an item as well. The label stops at the comma and the
    // closing point is dropped, so the second label is exactly "annuler", which is a navigation
    // word and gets the flag.
    QTest::newRow("prose items") << "Tapez 1 pour confirmer, 2 pour annuler."
                                 << "menu"
                                 << "Tapez" << QStringList{"1|confirmer||0", "2|annuler||1"} << "";
    QTest::newRow("pin prompt") << "Veuillez entrer votre code PIN :"
                                << "input"
                                << "Veuillez entrer votre code PIN :" << QStringList{} << "";
    // Arabic-Indic digits in a key come out as ASCII digits: "٢" becomes 2. The labels stay as
    // written, and the navigation flag is found on the Arabic word too.
    QTest::newRow("arabic-indic keys") << lines({"١- رصيدي", "٢- العروض", "٠- رجوع"}) << "menu"
                                       << "" << QStringList{"1|رصيدي||0", "2|العروض||0", "0|رجوع||1"} << "";
    QTest::newRow("blank lines and footer prompt")
        << lines({"Menu", "1. Pass", "", "2. Pass Max", "  ", "Saisissez votre choix:"}) << "menu"
        << "Menu" << QStringList{"1|Pass||0", "2|Pass Max||0"} << "Saisissez votre choix:";
    // The point of "1.5" is followed by a digit, so it separates no key and the line stays header
    // text. One line with a real separator, "2. Suite", is enough for a menu, even though its key
    // is not 1.
    QTest::newRow("decimal number is no key") << lines({"1.5 Go offerts", "2. Suite"}) << "menu"
                                              << "1.5 Go offerts" << QStringList{"2|Suite||0"} << "";
    QTest::newRow("one strict line") << lines({"Total: 5000 DA", "1. Oui"}) << "menu"
                                     << "Total: 5000 DA" << QStringList{"1|Oui||0"} << "";
    // The counterpart of the row above: a single loose line makes no menu. Without that rule "2 Go
    // internet offerts" would turn a balance message into a menu with key 2.
    QTest::newRow("one loose line alone")
        << lines({"Votre solde est 250 DA", "2 Go internet offerts"}) << "final"
        << lines({"Votre solde est 250 DA", "2 Go internet offerts"}) << QStringList{} << "";
    // A loose 0 with a loose # is accepted without a 1, whereas the next row, with # and * and no
    // digit at all, is refused and stays a final text.
    QTest::newRow("loose navigation keys") << lines({"0 Retour", "# Accueil"}) << "menu"
                                           << "" << QStringList{"0|Retour||1", "#|Accueil||1"} << "";
    QTest::newRow("loose keys # and * only") << lines({"# Retour", "* Accueil"}) << "final"
                                             << lines({"# Retour", "* Accueil"}) << QStringList{} << "";
    // Beside a line with a separator, a loose line counts even if its number starts no run: "100
    // DA offerts" is expected as key 100 with the label "DA offerts". Compare "one loose line
    // alone", where the same form gives no choice.
    QTest::newRow("loose line beside strict")
        << lines({"Felicitations !", "100 DA offerts", "1. Continuer"}) << "menu"
        << "Felicitations !" << QStringList{"100|DA offerts||0", "1|Continuer||0"} << "";
    // Two plain lines stand between the choices. The nearer one, "Mobile:", titles choice 2;
    // "Internet" appears in no header, group or footer and survives in the raw text alone.
    QTest::newRow("last plain line titles next choice")
        << lines({"Offres", "1. Jour", "Internet", "Mobile:", "2. Semaine", "Fin"}) << "menu"
        << "Offres" << QStringList{"1|Jour||0", "2|Semaine|Mobile|0"} << "Fin";
    QTest::newRow("capital line is no continuation")
        << lines({"1. Pass", "Offre speciale", "2. Max"}) << "menu"
        << "" << QStringList{"1|Pass||0", "2|Max|Offre speciale|0"} << "";
    // The joined line keeps its three inner blanks. A label that took a continuation is trimmed
    // but not collapsed, which is why the detail patterns are tested on odd white space in
    // details_of_joined_label.
    QTest::newRow("continuation keeps inner blanks")
        << lines({"1- Pass 1Go", "valable   7 jours", "2- X"}) << "menu"
        << "" << QStringList{"1|Pass 1Go valable   7 jours||0", "2|X||0"} << "";
    // Arabic letters have no case, so the lower-case sign of a continuation cannot apply. The line
    // is taken as the title of the next choice, whose own label "خروج" is navigation.
    QTest::newRow("arabic line is no continuation")
        << lines({"1- باقة", "صالحة 30 يوم", "2- خروج"}) << "menu"
        << "" << QStringList{"1|باقة||0", "2|خروج|صالحة 30 يوم|1"} << "";
    // A leading plus marks a continuation in any script, so this Arabic line is joined where the
    // one in the row above was not.
    QTest::newRow("arabic line joined after plus")
        << lines({"1- باقة", "+ مكالمات", "2- خروج"}) << "menu"
        << "" << QStringList{"1|باقة + مكالمات||0", "2|خروج||1"} << "";
    // Items inside a line are looked for when no line starts with a choice. Here "3:Plus tard" is
    // such a line, so "1:Oui 2:Non" above it is left in the header untouched.
    QTest::newRow("inline only without line choices")
        << lines({"Choix 1:Oui 2:Non", "3:Plus tard"}) << "menu"
        << "Choix 1:Oui 2:Non" << QStringList{"3|Plus tard||0"} << "";
    // It takes two items inside a line to make a menu; with one, the text stays final and nothing
    // is cut from the header.
    QTest::newRow("single inline item is no menu") << "Appuyez 1:Oui"
                                                   << "final"
                                                   << "Appuyez 1:Oui" << QStringList{} << "";
    QTest::newRow("inline items on two lines") << lines({"Tapez 1:Oui", "ou 2:Non"}) << "menu"
                                               << "Tapez" << QStringList{"1|Oui||0", "2|Non||0"} << "";
    // Two items carry key 1 and both stay, in reading order: "100DA" and then "oui". Nothing
    // merges duplicate keys, so code that searches a choice by key has to expect more than one
    // hit.
    QTest::newRow("pour count and items differ")
        << "Offre A1 pour 100DA, tapez 1 pour oui, 2 pour non"
        << "menu"
        << "Offre A" << QStringList{"1|100DA||0", "1|oui||0", "2|non||0"} << "";
    // "PR" and "Pr" stand for "pour" in any case, and a semicolon ends a label just as the comma
    // does in the other rows.
    QTest::newRow("pr in capitals") << "Envoyez 1 PR oui; 2 Pr non"
                                    << "menu"
                                    << "Envoyez" << QStringList{"1|oui||0", "2|non||0"} << "";
    // The line starts with a loose 1, but a lone loose line is no menu. The reading as prose then
    // finds two items, so the labels are "oui" and "non" and not "pour oui, 2 pour non".
    QTest::newRow("loose line rejected, prose wins") << "1 pour oui, 2 pour non"
                                                     << "menu"
                                                     << "" << QStringList{"1|oui||0", "2|non||0"} << "";
    // With each item on its own line the keys 1 and 2 form a loose run, and that reading comes
    // first. The word "pour" therefore stays in the labels, unlike in the row above.
    QTest::newRow("prose on own lines stays loose")
        << lines({"Repondez:", "1 pour oui", "2 pour non"}) << "menu"
        << "Repondez:" << QStringList{"1|pour oui||0", "2|pour non||0"} << "";
    QTest::newRow("prompt word inside a word") << "Appelez le center"
                                               << "input"
                                               << "Appelez le center" << QStringList{} << "";
    QTest::newRow("colon at the end") << "Montant:"
                                      << "input"
                                      << "Montant:" << QStringList{} << "";
    QTest::newRow("fullwidth colon at the end") << "Montant\uFF1A"
                                                << "input"
                                                << "Montant\uFF1A" << QStringList{} << "";
    // A colon makes a prompt when it closes the whole text. Here it closes the first line with
    // more text after it, so the reply is final.
    QTest::newRow("colon not at the end")
        << lines({"Choisissez une offre:", "Pass du jour", "Bonne journee"}) << "final"
        << lines({"Choisissez une offre:", "Pass du jour", "Bonne journee"}) << QStringList{} << "";
    QTest::newRow("arabic prompt") << "الرجاء إدخال المبلغ"
                                   << "input"
                                   << "الرجاء إدخال المبلغ" << QStringList{} << "";
    // Keys in square brackets or parentheses lose them. The prices stay inside the labels: the
    // parser copies details out of a label but does not shorten it; the shortened form is the
    // title.
    QTest::newRow("bracketed keys and offer prices")
        << lines({"Pass Internet", "[1] Pass 1 Go 500 DA", "(2) Pass 2 Go 900 DA"}) << "menu"
        << "Pass Internet" << QStringList{"1|Pass 1 Go 500 DA||0", "2|Pass 2 Go 900 DA||0"} << "";
    QTest::newRow("final text") << "Votre solde est de 250 DA."
                                << "final"
                                << "Votre solde est de 250 DA." << QStringList{} << "";
    // Each of these lines starts with another sign that marks a continuation. "2Go offerts" has no
    // blank after the digit, so it is no loose key 2 either, and seven lines end up in the label
    // of choice 1.
    QTest::newRow("continuation starts")
        << lines({"1- Pass", "2Go offerts", "& appels", "- 100 Mo", "/ mois", ", bonus", ". fin", "2- Max"})
        << "menu"
        << "" << QStringList{"1|Pass 2Go offerts & appels - 100 Mo / mois , bonus . fin||0", "2|Max||0"}
        << "";
    // ASCII digits start a continuation, Arabic-Indic ones do not: "٣٠يوم" becomes the title of
    // the next choice. continuation_data holds the same rule for the bare function.
    QTest::newRow("arabic-indic digit starts no continuation")
        << lines({"1- باقة", "٣٠يوم", "2- خروج"}) << "menu"
        << "" << QStringList{"1|باقة||0", "2|خروج|٣٠يوم|1"} << "";
    // En dash, em dash, a colon after a blank, and a point followed by a bracket are all accepted
    // after a key, and none of them leaks into the label.
    QTest::newRow("dashes and stacked separators")
        << lines({"Offres", "1\u2013 Jour", "2\u2014 Semaine", "3 : Mois", "4.) Annee"}) << "menu"
        << "Offres" << QStringList{"1|Jour||0", "2|Semaine||0", "3|Mois||0", "4|Annee||0"} << "";
    // A key has at most three digits. "1000. Mille" is therefore no choice; since it starts with
    // an ASCII digit it is then joined to the choice above, which gives "Cent 1000. Mille".
    QTest::newRow("four digits make no key") << lines({"Menu", "100. Cent", "1000. Mille"}) << "menu"
                                             << "Menu" << QStringList{"100|Cent 1000. Mille||0"} << "";
    // The eastern forms of the Arabic digits are not read as keys, although offer_details_data
    // expects "۵۰۰ دج" to be read as a price of 500. Keys and amounts follow different digit
    // rules.
    QTest::newRow("eastern arabic-indic digits make no key")
        << lines({"۱- رصيدي", "۲- العروض"}) << "final" << lines({"۱- رصيدي", "۲- العروض"}) << QStringList{}
        << "";
    QTest::newRow("inline close and dash") << "Choisir 1)Oui 2-Non"
                                           << "menu"
                                           << "Choisir" << QStringList{"1|Oui||0", "2|Non||0"} << "";
    // The first line starts with a word, so a single loose line is left and makes no menu. The
    // prose reading crosses lines for its items, but each label ends at the line feed: "oui" and
    // not "oui 2".
    QTest::newRow("prose label ends at line feed") << lines({"Tapez 1 pour oui", "2 pour non"}) << "menu"
                                                   << "Tapez" << QStringList{"1|oui||0", "2|non||0"} << "";
    // A key directly after a point is no item, so "1" in "Ref.1" is passed over. One item remains,
    // which is too few for a menu.
    QTest::newRow("point before prose key") << "Ref.1 pour oui, 2 pour non"
                                            << "final"
                                            << "Ref.1 pour oui, 2 pour non" << QStringList{} << "";
    QTest::newRow("indiquez") << "Indiquez le numero"
                              << "input"
                              << "Indiquez le numero" << QStringList{} << "";
    QTest::newRow("please enter") << "Please  enter the number"
                                  << "input"
                                  << "Please  enter the number" << QStringList{} << "";
    QTest::newRow("type in") << "Type in code"
                             << "input"
                             << "Type in code" << QStringList{} << "";
    QTest::newRow("arabic choose") << "اختر رقما"
                                   << "input"
                                   << "اختر رقما" << QStringList{} << "";
    QTest::newRow("no prompt word") << "Merci pour votre achat"
                                    << "final"
                                    << "Merci pour votre achat" << QStringList{} << "";
}

// Reads the reply of one row and compares every part of the screen with it. The choices go through
// describe(), so a mismatch is reported as readable strings.
void ParserTest::parse() {
    QFETCH(QString, text);
    QFETCH(QString, kind);
    QFETCH(QString, header);
    QFETCH(QStringList, choices);
    QFETCH(QString, footer);
    const ParsedScreen s = parse_ussd(text);
    QCOMPARE(s.kind, kind);
    QCOMPARE(s.header, header);
    QCOMPARE(describe(s.choices), choices);
    QCOMPARE(s.footer, footer);
    // Being interactive must follow from the kind alone: a menu or an input waits for an answer, a
    // final text does not.
    QCOMPARE(s.is_interactive(), kind == "menu" || kind == "input");
    QVERIFY(!s.raw.contains(u'\r'));
    // Outside menus the header is the whole normalised text. Code that shows the header of such a
    // screen therefore loses nothing of the reply.
    if (kind != "menu")
        QCOMPARE(s.header, s.raw);
}

// Covers what happens to a reply before it is read: line ends are unified, outer white space is
// cut, and a text with nothing left gets a kind of its own.
void ParserTest::normalisation() {
    // A null string, an empty one and one made of white space must give the same result: kind
    // "empty", with no text in any part and no answer expected.
    for (const QString& blank : {QString(), QString(""), QStringLiteral(" \r\n\t\n ")}) {
        const ParsedScreen s = parse_ussd(blank);
        QCOMPARE(s.kind, QStringLiteral("empty"));
        QVERIFY(s.raw.isEmpty());
        QVERIFY(s.header.isEmpty() && s.footer.isEmpty() && s.choices.isEmpty());
        QVERIFY(!s.is_interactive());
    }
    // One text with three kinds of line end. The lone carriage return after "Menu" has to become a
    // line feed, or "1. Un" would not start a line and would be no choice; the pair "\r\n" must
    // give one line feed, not two.
    const ParsedScreen s = parse_ussd(QStringLiteral("  Menu\r1. Un\r\n2. Deux\n "));
    QCOMPARE(s.raw, QStringLiteral("Menu\n1. Un\n2. Deux"));
    QCOMPARE(s.choices.size(), 2);
    // U+2028 is no line break here: the text stays one line with no choice.
    QCOMPARE(parse_ussd(QStringLiteral("Menu\u20281. Un")).kind, QStringLiteral("final"));
    // The control for the line above: the same words with a real line feed are a menu, so the
    // "final" result comes from U+2028 and from nothing else in the text.
    QCOMPARE(parse_ussd(QStringLiteral("Menu\n1. Un")).kind, QStringLiteral("menu"));
}

// Lists of loose keys with the verdict on the whole list. The rows work on the order of the
// numbers, so the labels that coherence() adds are the same for each key.
void ParserTest::coherence_data() {
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<bool>("kept");
    // The 00 after 3 breaks the run, and it takes the three good lines down with it: loose keys
    // are kept or refused together.
    QTest::newRow("1 2 3 00 rejected") << QStringList{"1", "2", "3", "00"} << false;
    // A run may start at 0 as well as at 1.
    QTest::newRow("0 1 2 stand") << QStringList{"0", "1", "2"} << true;
    // Leading zeros do not disturb the run, since 01 and 02 count as 1 and 2, but the keys must
    // come back as 01 and 02, the way the reply wrote them.
    QTest::newRow("01 02 stand") << QStringList{"01", "02"} << true;
    // The signs stand between and after the numbers and are skipped when the run is checked; they
    // keep their place in the list of choices.
    QTest::newRow("# * beside 1 2") << QStringList{"1", "#", "2", "*"} << true;
    QTest::newRow("2 3") << QStringList{"2", "3"} << false;
}

// The line "Offres" in front gives the reply a header, and each key is followed by a blank and a
// word, which is the loose form that needs a run.
void ParserTest::coherence() {
    QFETCH(QStringList, keys);
    QFETCH(bool, kept);
    QStringList text{QStringLiteral("Offres")};
    for (const QString& k : keys)
        text << k + QStringLiteral(" Offre");
    const ParsedScreen s = parse_ussd(text.join(u'\n'));
    QCOMPARE(s.kind == "menu", kept);
    // The keys are compared when the list is kept, in order and as written. For a refused list the
    // kind says enough, since a reply that is no menu has no choices to compare.
    if (kept) {
        QStringList got;
        for (const Choice& c : s.choices)
            got << c.key;
        QCOMPARE(got, keys);
    }
}

// Lines are judged by their first character after leading blanks. The rows list the signs and
// digits that make a line a continuation, then the letters: lower case joins, accented or not;
// capitals and Arabic letters do not.
void ParserTest::continuation_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("joined");
    // The added "x" makes the line more than a lone sign. It cannot be the reason for the result,
    // because the character that decides is the first one.
    for (const char* start :
         {"(", "+", "-", "/", "&", ",", ".", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9"})
        QTest::newRow(start) << QString::fromUtf8(start) + QStringLiteral("x") << true;
    QTest::newRow("lower-case") << "valable 7 jours" << true;
    QTest::newRow("accented lower-case") << "\u00e9t\u00e9" << true;
    QTest::newRow("leading blanks") << "   (1 Go)" << true;
    QTest::newRow("capital") << "Valable" << false;
    QTest::newRow("accented capital") << "\u00c9t\u00e9" << false;
    QTest::newRow("arabic letter") << "صالحة" << false;
    QTest::newRow("arabic-indic digit") << "٣٠ يوم" << false;
    // The star is missing from the accepted signs. It is also a key of loose menu lines, as in "*
    // Menu principal".
    QTest::newRow("other separator") << "* bonus" << false;
    QTest::newRow("blank") << " \t " << false;
    QTest::newRow("empty") << "" << false;
}

// Calls the check directly, without the parser. In a reply the order matters too: a line such as
// "1. Pass" also starts with a digit, yet the parse rows show it read as a choice and not joined
// to the one above.
void ParserTest::continuation() {
    QFETCH(QString, line);
    QFETCH(bool, joined);
    QCOMPARE(_looks_like_continuation(line), joined);
}

// A choice followed by thousands of joined lines costs no more than a menu of as many lines: each
// line is read once, whatever came before it.
void ParserTest::long_reply_is_read_in_linear_time() {
    // Two replies of the same number of lines are built: one where all lines after the first are
    // joined to a single choice, one where each line is a choice. The menu serves as the measure,
    // so the test does not depend on the speed of the machine.
    constexpr int kLines = 4000;
    QStringList continued{QStringLiteral("1- Liste des numeros")};
    QStringList menu;
    for (int i = 0; i < kLines; ++i) {
        // Padding to six digits gives "0661000000 actif" up to "0661003999 actif". There are ten
        // digits with no separator, so no line can be taken for a key, and the ASCII digit at the
        // start makes it a continuation.
        continued << QStringLiteral("0661%1 actif").arg(i, 6, 10, QChar(u'0'));
        // The remainder keeps the key within three digits: i = 998 gives 999 and i = 999 starts
        // again at 1. A key of 1000 would be no key, and the line would be joined to the one above
        // and spoil the count.
        menu << QStringLiteral("%1) Pass %2 Go").arg(i % 999 + 1).arg(i);
    }
    const QString long_text = continued.join(u'\n');
    const QString menu_text = menu.join(u'\n');
    // Takes the shortest of three runs, which is the one least disturbed by other work on the
    // machine. A wrong number of choices is reported as -1, because the Qt Test macros leave with
    // a plain return and cannot be used in a function that returns a double.
    auto best_ms = [](const QString& text, qsizetype expected_choices) {
        double best = 0;
        for (int run = 0; run < 3; ++run) {
            QElapsedTimer t;
            t.start();
            const ParsedScreen s = parse_ussd(text);
            const double ms = double(t.nsecsElapsed()) / 1e6;
            if (s.choices.size() != expected_choices)
                return -1.0;
            best = run == 0 ? ms : std::min(best, ms);
            if (ms > 2000)  // far off already: no need to repeat
                break;
        }
        return best;
    };
    const double menu_ms = best_ms(menu_text, kLines);
    const double long_ms = best_ms(long_text, 1);
    // A negative time means that a reply was not read as intended. This has to be checked before
    // the times are compared, since -1 would pass the bound below without trouble.
    QVERIFY(menu_ms >= 0 && long_ms >= 0);
    // The factor 3 allows for the different work per line, and the fixed 5 ms keep jitter from
    // deciding when both times are tiny. With 10 ms for the menu the bound is 35 ms. Joining that
    // copies the label again for each of 4000 lines grows with the square and leaves this range.
    QVERIFY2(long_ms <= 3 * menu_ms + 5,
             qPrintable(QStringLiteral("continued %1 ms, menu %2 ms").arg(long_ms).arg(menu_ms)));

    // The details come from the whole joined label.
    const ParsedScreen s = parse_ussd(long_text + QStringLiteral("\n(30 jours) 1 500 DA\n2- Retour"));
    // Two lines were added. "(30 jours) 1 500 DA" starts with a parenthesis and joins choice 1,
    // while "2- Retour" is a choice, so two choices in total. The blank in "1 500" separates
    // thousands and gives 1500.
    QCOMPARE(s.choices.size(), 2);
    QCOMPARE(s.choices.first().price_da, std::optional<qint64>(1500));
    QCOMPARE(s.choices.first().validity, QStringLiteral("30 jours"));
    QVERIFY(s.choices.first().label.endsWith(QStringLiteral("0661003999 actif (30 jours) 1 500 DA")));
    // The validity and the price are cut from the end of the title, but the phone numbers before
    // them remain: digits are removed with a unit, not on their own.
    QVERIFY(s.choices.first().title.endsWith(QStringLiteral("0661003999 actif")));
}

// Labels that start with a navigation word, and near misses. The accepted rows vary case, accents,
// a closing point, mixed white space inside "Menu principal" and two Arabic spellings of the same
// word.
void ParserTest::navigation_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("nav");
    const char* words[] = {
        "Retour",  "back",    "Précédent", "PRECEDENT",         "précedent", "Suivant", "Next page",
        "Accueil", "Home",    "menu",      "Menu \t principal", "Quitter",   "Exit",    "Sortir",
        "Sortie",  "Annuler", "CANCEL",    "Retour.",           "رجوع",      "عودة",    "السابق",
        "التالي",  "التالى",  "الرئيسية",  "القائمة الرئيسية",  "خروج",      "إلغاء",   "الغاء"};
    for (const char* w : words)
        QTest::newRow(w) << QString::fromUtf8(w) << true;
    // The word must stand first and stand whole. "Menus" and "Exiter" go on with a letter, "Mon
    // retour" and "1 Retour" have something before the word, and "رجوعا" shows the same limit for
    // Arabic letters.
    for (const char* w : {"Backup", "Menus", "Homepage", "Exiter", "Mon retour", "1 Retour", "رجوعا"})
        QTest::newRow(w) << QString::fromUtf8(w) << false;
    // Control characters where the word has its "é or e": no letter, so no navigation word.
    QTest::newRow("U+0001 for é") << QStringLiteral("Pr\u0001c\u0001dent") << false;
    QTest::newRow("U+0001 for é, priced") << QStringLiteral("Pr\u0001c\u0001dent 2000 DA") << false;
    QTest::newRow("U+0002 for é") << QStringLiteral("Pr\u0002c\u0002dent") << false;
}

// The key is an ordinary digit, so the flag has to come from the label. The choice is made
// directly, which leaves the parser's own line rules out of the result.
void ParserTest::navigation() {
    QFETCH(QString, label);
    QFETCH(bool, nav);
    QCOMPARE(_make_choice(QStringLiteral("5"), label).is_nav, nav);
}

// Texts that ask for a PIN, a password or a secret code, in French, English and Arabic. The
// accepted words are found in any case and anywhere in the text.
void ParserTest::secret_prompt_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("secret");
    QTest::newRow("pin") << "Entrez votre PIN" << true;
    QTest::newRow("code secret") << "Code secret" << true;
    QTest::newRow("mot de passe") << "Mot de passe" << true;
    QTest::newRow("passcode") << "PASSCODE" << true;
    QTest::newRow("arabic secret number") << "أدخل الرقم السري" << true;
    QTest::newRow("arabic secret code") << "أدخل رمز السري" << true;
    // The short Arabic form lacks the article and has three blanks between its words; neither may
    // hide it.
    QTest::newRow("arabic secret code, short") << "رمز   سري" << true;
    QTest::newRow("pin prompt example") << "Veuillez entrer votre code PIN :" << true;
    QTest::newRow("password") << "Your Password" << true;
    QTest::newRow("pin before a point") << "votre pin." << true;
    // From here on the word is part of a longer one. "pincode", "Spinner" and "pins" contain
    // "pin", and "passcode1" ends in a digit, which counts as part of the word just as a letter
    // does. "votre pin." above passes because a point ends the word.
    QTest::newRow("pincode") << "pincode" << false;
    QTest::newRow("passcode glued to digits") << "passcode1" << false;
    QTest::newRow("spinner") << "Spinner" << false;
    QTest::newRow("pins") << "pins" << false;
    // A null text must give a plain no.
    QTest::newRow("null") << QString() << false;
}

void ParserTest::secret_prompt() {
    QFETCH(QString, text);
    QFETCH(bool, secret);
    QCOMPARE(is_secret_prompt(text), secret);
}

// One label per row with the details it must yield. The key appears twice, as given and as stored,
// because digits of other scripts are changed to ASCII; the title is the label without the details
// that were found.
void ParserTest::offer_details_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("out_key");
    QTest::addColumn<bool>("nav");
    QTest::addColumn<std::optional<qint64>>("price");
    QTest::addColumn<QString>("validity");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("title");

    // Fixing the parameter types here lets a row pass a plain 500 or none(). Both become
    // std::optional<qint64> before they are streamed, and the streamed type has to be the one the
    // column was declared with.
    auto row = [](const char* name, const char* key, const char* label, const char* group,
                  const char* out_key, bool nav, std::optional<qint64> price, const char* validity,
                  const char* data, const char* title) {
        QTest::newRow(name) << QString::fromUtf8(key) << QString::fromUtf8(label) << QString::fromUtf8(group)
                            << QString::fromUtf8(out_key) << nav << price << QString::fromUtf8(validity)
                            << QString::fromUtf8(data) << QString::fromUtf8(title);
    };
    // The plain case: "2 Go", "500 DA" and "30 jours" are each taken into their own field, and the
    // title is what remains, "Pass Internet".
    row("pass internet", "1", "Pass Internet 2 Go 500 DA 30 jours", "", "1", false, 500, "30 jours", "2 Go",
        "Pass Internet");
    // The point in "1.500" separates thousands and gives 1500. The slash and the word "valable"
    // belong to the cut parts, so the title ends up as "Hayla" with no stray sign behind it.
    row("arabic key, dotted thousands", "٢", "Hayla 1.500 DA / valable 7 jours", "", "2", false, 1500,
        "7 jours", "", "Hayla");
    // "24h" is stored as "24 h": number and unit are put together again with one blank, however
    // they were written. The dashes that stood between the details disappear from the title.
    row("dashes", "3", "Forfait 100 Mo - 50 DA - 24h", "", "3", false, 50, "24 h", "100 Mo", "Forfait");
    row("bullets", "4", "Social 500 Mo • 100 DA • 3 jours", "", "4", false, 100, "3 jours", "500 Mo",
        "Social");
    row("arabic offer", "5", "باقة 1 Go ب ٥٠٠ دج صالحة 30 يوم", "", "5", false, 500, "30 يوم", "1 Go",
        "باقة ب");
    // The label has no price, so the one in the group title applies. Nothing is cut from the label
    // for it, and the group itself is kept as given, which offer_details checks.
    row("price in group", "6", "Internet 1 Go", "Offres 100 DA", "6", false, 100, "", "1 Go", "Internet");
    row("price in parentheses", "7", "Appels illimités (200 DA)", "", "7", false, 200, "", "",
        "Appels illimités");
    // The first price is the one taken. The second stays in the title, where it still tells the
    // reader the former price.
    row("first price only", "8", "Pass 500 DA au lieu de 700 DA", "", "8", false, 500, "", "",
        "Pass au lieu de 700 DA");
    // Details written without blanks, joined by a plus and followed by parentheses. Once they are
    // cut, the plus and the empty parentheses go too. The unit keeps its case: "24 H".
    row("compact", "9", "Mix 2Go+100DA (24H)", "", "9", false, 100, "24 H", "2 Go", "Mix");
    // Edges of the checks that spare a pattern when it cannot match.
    row("arabic-indic digits everywhere", "1", "Pass ١٠٠ DA ٣٠ jours ٢ Go", "", "1", false, 100, "٣٠ jours",
        "٢ Go", "Pass");
    row("units in any case", "1", "Pass 100 da 7 JOURS 2 gO", "", "1", false, 100, "7 JOURS", "2 gO", "Pass");
    // Case-insensitive matching in Unicode treats the long s as an s, so a quick check for the
    // letters of a unit must not reject this label before the pattern is tried.
    row("long s matches s", "1", "Pass 2 ſemaines", "", "1", false, none(), "2 ſemaines", "", "Pass");
    // Group and label are read as one text for the price, so "100" at the end of the one and "DA"
    // at the start of the other make 100 DA. The title comes from the label alone and keeps its
    // "DA".
    row("price across group and label", "1", "DA Pass 1 Go", "Offres 100", "1", false, 100, "", "1 Go",
        "DA Pass");
    row("thai digits", "1", "Pass ๕๐ DA", "", "1", false, 50, "", "", "Pass");
    // This digit lies outside the basic plane and takes two UTF-16 units. A check that looks at
    // single units has to let it through, and the value must still come out as 5.
    row("digit beyond 16 bits", "1", "Pass 𝟓 DA", "", "1", false, 5, "", "", "Pass");
    // Units without a number in front are ordinary words: nothing is found and the title equals
    // the label.
    row("no digit before the unit", "1", "Pass DA jours Go", "", "1", false, none(), "", "",
        "Pass DA jours Go");
    // The leading word goes with the validity, here in capitals, without its accent and with a
    // blank before the colon. If it stayed, the title would read "Pass VALIDITE :".
    row("validity words in capitals", "1", "Pass 1 Go VALIDITE : 7 j", "", "1", false, none(), "7 j", "1 Go",
        "Pass");
    row("validity words, accented", "1", "Pass 1 Go durée:  7 jours", "", "1", false, none(), "7 jours",
        "1 Go", "Pass");
    row("validity words inside a word", "1", "Pass invalid 7 jours", "", "1", false, none(), "7 jours", "",
        "Pass in");
    // Another word stands between "valid" and the number, so "7 jours" is cut alone and "valid
    // now" stays in the title.
    row("no validity words", "1", "Pass valid now 7 jours", "", "1", false, none(), "7 jours", "",
        "Pass valid now");
    row("menu principal", "00", "Menu principal", "", "00", true, none(), "", "", "Menu principal");
    row("retour", "#", "Retour", "", "#", true, none(), "", "", "Retour");
    row("no details", "1", "Mes offres", "", "1", false, none(), "", "", "Mes offres");
    // Tabs, blanks and no-break spaces at the ends are cut, and a run of them inside becomes one
    // plain blank.
    row("white space collapsed", "1", " \tMes\u00a0 offres  ", "", "1", false, none(), "", "", "Mes offres");
    row("arabic two-digit key", "١٢", "Suite", "", "12", false, none(), "", "", "Suite");
    row("star key", "*", "Accueil", "", "*", true, none(), "", "", "Accueil");
    // "Retourner" goes on after the word "Retour" and is not navigation; "Retour au menu" in the
    // next row has a blank there and is.
    row("retourner is no nav", "1", "Retourner", "", "1", false, none(), "", "", "Retourner");
    row("retour au menu", "1", "Retour au menu", "", "1", true, none(), "", "", "Retour au menu");
    // A price of 0 is a price: the optional holds 0, so has_info() is true for this choice, and
    // risk_data rates such a choice like any priced offer.
    row("zero price", "1", "Pass 0 DA", "", "1", false, 0, "", "", "Pass");
    // A comma starts decimals, and the decimals are dropped: "1,500 DA" is 1, where "1.500 DA" two
    // rows below is 1500.
    row("comma is decimal", "1", "Recharge 1,500 DA", "", "1", false, 1, "", "", "Recharge");
    // Both signs in one number: the blank separates thousands, and the two digits after the point
    // are decimals. 1 000.50 gives 1000.
    row("blank thousands and decimals", "1", "Pass 1 000.50 DA", "", "1", false, 1000, "", "", "Pass");
    row("dotted thousands", "1", "Pass 1.500 DA", "", "1", false, 1500, "", "", "Pass");
    row("glued currency", "1", "Pass 1500DA", "", "1", false, 1500, "", "", "Pass");
    row("lower-case currency", "1", "Pass 300 da", "", "1", false, 300, "", "", "Pass");
    row("arabic dotted currency", "1", "Pass 300 د.ج", "", "1", false, 300, "", "", "Pass");
    // "DA" followed by a further Latin letter is not the currency, so there is no price and the
    // label keeps its number.
    row("latin letter after currency", "1", "100DAB offre", "", "1", false, none(), "", "", "100DAB offre");
    row("arabic-indic validity", "1", "باقة ٣٠ يوم", "", "1", false, none(), "٣٠ يوم", "", "باقة");
    // A data volume is kept as text, comma included, and is not turned into a number as a price
    // is. The validity unit may touch its number and be a single letter.
    row("one-letter unit", "1", "Offre 1,5 Go valable 7j", "", "1", false, none(), "7 j", "1,5 Go", "Offre");
    row("validity word with colon", "1", "Internet illimité 1000 DA validité : 30 jours", "", "1", false,
        1000, "30 jours", "", "Internet illimité");
    row("dzd, data and months", "1", "Bonus 2 500 DZD, 15 Go, 1 mois", "", "1", false, 2500, "1 mois",
        "15 Go", "Bonus");
    // Cutting both details would leave an empty title, so the title falls back to the whole label.
    row("stripping leaves nothing", "1", "1 Go 100 DA", "", "1", false, 100, "", "1 Go", "1 Go 100 DA");
    row("empty parentheses", "1", "Jazz 200 DA ( )", "", "1", false, 200, "", "", "Jazz");
    // Both texts hold a price. The one in the label wins, so a choice can differ from the price of
    // its group.
    row("label price wins over group", "1", "Pass 50 DA", "Offres 100 DA", "1", false, 50, "", "", "Pass");
    row("no-break space thousands", "1", "Pass 1\u00a0000 DA", "", "1", false, 1000, "", "", "Pass");
    row("eastern arabic-indic price", "1", "باقة ۵۰۰ دج", "", "1", false, 500, "", "", "باقة");
    row("arabic-indic price, dotted currency", "1", "Pass ٢٠٠ د.ج", "", "1", false, 200, "", "", "Pass");
    // One price is cut, the first. The later "200 DA" stays in the title, while volume and
    // validity, found between the two, are removed.
    row("first price, data and validity only", "1", "Pass 1 Go 100 DA 7 jours 200 DA", "", "1", false, 100,
        "7 jours", "1 Go", "Pass 200 DA");
    row("heures", "1", "Pass 24 heures", "", "1", false, none(), "24 heures", "", "Pass");
    row("semaines", "1", "Pass 2 semaines", "", "1", false, none(), "2 semaines", "", "Pass");
    row("days", "1", "Pass 30 days", "", "1", false, none(), "30 days", "", "Pass");
    row("hours", "1", "Pass 12 hours", "", "1", false, none(), "12 hours", "", "Pass");
    row("jrs", "1", "Pass 7 jrs", "", "1", false, none(), "7 jrs", "", "Pass");
    row("arabic days", "1", "باقة 3 أيام", "", "1", false, none(), "3 أيام", "", "باقة");
    row("arabic hour", "1", "باقة 1 ساعة", "", "1", false, none(), "1 ساعة", "", "باقة");
    row("arabic month", "1", "باقة 1 شهر", "", "1", false, none(), "1 شهر", "", "باقة");
    row("arabic week", "1", "باقة 1 أسبوع", "", "1", false, none(), "1 أسبوع", "", "باقة");
    // The single letter j is a unit when no further letter follows, so "7jazz" is no validity. "2
    // Gobelins" below makes the same point for data units.
    row("j before a latin letter", "1", "Pass 7jazz", "", "1", false, none(), "", "", "Pass 7jazz");
    row("megabytes", "1", "Pass 500MB", "", "1", false, none(), "", "500 MB", "Pass");
    row("gigabits", "1", "Pass 2 Gb", "", "1", false, none(), "", "2 Gb", "Pass");
    row("terabytes", "1", "Pass 1 To", "", "1", false, none(), "", "1 To", "Pass");
    row("data unit before a latin letter", "1", "2 Gobelins", "", "1", false, none(), "", "", "2 Gobelins");
    row("pendant", "1", "Pass pendant 7 jours", "", "1", false, none(), "7 jours", "", "Pass");
    row("durée with colon", "1", "Pass durée: 7 jours", "", "1", false, none(), "7 jours", "", "Pass");
    row("arabic validity word", "1", "باقة صلاحية 30 يوم", "", "1", false, none(), "30 يوم", "", "باقة");
    // Twenty digits do not fit in a signed 64-bit number, whose largest value has nineteen. The
    // price then counts as absent, not as a wrapped value, and the text stays in the title.
    row("price too long for 64 bits", "1", "Pass 99999999999999999999 DA", "", "1", false, none(), "", "",
        "Pass 99999999999999999999 DA");
}

// Makes the choice directly with its key, label and group, so the rows test the reading of one
// label without the parser's line rules.
void ParserTest::offer_details() {
    QFETCH(QString, key);
    QFETCH(QString, label);
    QFETCH(QString, group);
    QFETCH(QString, out_key);
    QFETCH(bool, nav);
    QFETCH(std::optional<qint64>, price);
    QFETCH(QString, validity);
    QFETCH(QString, data);
    QFETCH(QString, title);
    const Choice c = _make_choice(key, label, group);
    QCOMPARE(c.key, out_key);
    QCOMPARE(c.group, group);
    QCOMPARE(c.is_nav, nav);
    QCOMPARE(c.price_da, price);
    QCOMPARE(c.validity, validity);
    QCOMPARE(c.data, data);
    QCOMPARE(c.title, title);
    // has_info() must agree with the three fields. The price counts by being present, whatever its
    // value, so "0 DA" alone is enough.
    QCOMPARE(c.has_info(), price.has_value() || !validity.isEmpty() || !data.isEmpty());
    // A label given to _make_choice has its runs of blanks collapsed. Labels that took joined
    // lines in the parser do not follow this rule.
    QVERIFY(!c.label.contains(QStringLiteral("  ")));
}

// _extract_info can be called again after the label has changed, which is what a continuation line
// requires: the choice may exist before the line with its price has been read.
void ParserTest::extract_info_again() {
    Choice c = _make_choice(QStringLiteral("1"), QStringLiteral("Pass Internet"));
    QVERIFY(!c.has_info());
    c.label = QStringLiteral("Pass Internet 1 Go 200 DA");
    // The choice had no details before. The second reading must fill the price and the volume and
    // set the title from the new label.
    _extract_info(c);
    QCOMPARE(c.price_da, std::optional<qint64>(200));
    QCOMPARE(c.data, QStringLiteral("1 Go"));
    QCOMPARE(c.title, QStringLiteral("Pass Internet"));
    // A further change on a choice that already has details: the price must be found again in the
    // new label, neither lost nor doubled.
    c.label = QStringLiteral("Pass Internet 1 Go 200 DA (offre web)");
    _extract_info(c);
    QCOMPARE(c.price_da, std::optional<qint64>(200));
    // Through the parser: a continuation line brings the price.
    const ParsedScreen s = parse_ussd(QStringLiteral("1- Pass Internet\n(1 Go) 200 DA\n2- Retour"));
    // The label keeps the parentheses around "1 Go" while the title drops them with the volume
    // they enclosed, so "Pass Internet (1 Go) 200 DA" gives "Pass Internet".
    QCOMPARE(s.choices.first().label, QStringLiteral("Pass Internet (1 Go) 200 DA"));
    QCOMPARE(s.choices.first().price_da, std::optional<qint64>(200));
    QCOMPARE(s.choices.first().title, QStringLiteral("Pass Internet"));
}

// Pairs of labels chosen so that the second looks almost like the first once its details are gone.
// A title carried over from the previous choice on too weak a likeness would show up here.
void ParserTest::titles_of_a_menu_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("first_title");
    QTest::addColumn<QString>("second_title");

    // A menu's titles follow one another: each must be the one its label gives alone.
    QTest::newRow("same text around other numbers") << "Pass Internet 8 Go 116 DA 30 jours"
                                                    << "Pass Internet 9 Go 1 200 DA 7 jours"
                                                    << "Pass Internet"
                                                    << "Pass Internet";
    // Both labels read "Pass valable 8" and then a unit. Before a volume the word "valable" stays
    // in the title; before a validity it is cut with it. The same surrounding words thus lead to
    // two titles.
    QTest::newRow("same text around a data volume, then a validity") << "Pass valable 8 Go"
                                                                     << "Pass valable 8 jours"
                                                                     << "Pass valable"
                                                                     << "Pass";
    // The same characters remain after the cut, "A" with "2B C" and "A2B" with " C", but the gap
    // lies elsewhere. The titles "A 2B C" and "A2B C" show that the place of the cut counts as
    // well as the remaining text.
    QTest::newRow("same text cut elsewhere") << "A1 Go2B C"
                                             << "A2B1 Go C"
                                             << "A 2B C"
                                             << "A2B C";
    // Cutting "1000 DA" brings the 5 next to the first "Go", and the two then go as the volume,
    // which leaves the end of the label as title. The labels differ only in that end, "2 Go"
    // against "2 Mo", so it cannot be taken over from the first.
    QTest::newRow("a cut reached by a digit run before it") << "5 1000 DA Go 2 Go"
                                                            << "5 1000 DA Go 2 Mo"
                                                            << "2 Go"
                                                            << "2 Mo";
    QTest::newRow("same text, one more detail") << "Pass 1 Go 100 DA"
                                                << "Pass 1 Go 100 DA 2 jours"
                                                << "Pass"
                                                << "Pass";
    // The first label has two blanks inside and needs collapsing, the second does not. Both must
    // arrive at the same title.
    QTest::newRow("a label to simplify") << "Pass  Nuit 1 Go 100 DA"
                                         << "Pass Nuit 2 Go 200 DA"
                                         << "Pass Nuit"
                                         << "Pass Nuit";
    // The first label gives its title unchanged; the second starts with the same words but still
    // has a volume to cut.
    QTest::newRow("no details, then details") << "Pass Nuit"
                                              << "Pass Nuit 2 Go"
                                              << "Pass Nuit"
                                              << "Pass Nuit";
}

// The first label comes back as the third choice, so each order is tested: second after first and
// first after second.
void ParserTest::titles_of_a_menu() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, first_title);
    QFETCH(QString, second_title);
    // Passing both texts in one arg() call replaces the markers in a single pass, so a percent
    // sign in a label could not be taken for a marker.
    const ParsedScreen s = parse_ussd(QStringLiteral("1) %1\n2) %2\n3) %1").arg(first, second));
    QCOMPARE(s.choices.size(), 3);
    QCOMPARE(s.choices[0].title, first_title);
    QCOMPARE(s.choices[1].title, second_title);
    QCOMPARE(s.choices[2].title, first_title);
    // The whole choice is compared with one made alone from the same label. This covers the fields
    // that the rows do not list, such as price and validity.
    for (qsizetype i = 0; i < 3; ++i) {
        const QString key = QString::number(i + 1);
        QCOMPARE(s.choices[i], _make_choice(key, s.choices[i].label));
    }
    // The texts of a choice stay apart from each other and end with a null.
    Choice c = s.choices[1];
    // fromUtf16 without a length reads up to the null character. If the null were missing, or if
    // another text followed directly, the result would be longer than the title.
    QCOMPARE(QString::fromUtf16(reinterpret_cast<const char16_t*>(c.title.utf16())), second_title);
    QCOMPARE(QString::fromUtf16(reinterpret_cast<const char16_t*>(c.label.utf16())), c.label);
    // Copies are kept before the changes below. The label then grows and a character of the title
    // is overwritten; if the texts of a choice wrote into shared memory, the volume, the validity
    // or the original choice in the screen would change with them.
    const QString data = c.data, validity = c.validity;
    c.label += QStringLiteral(" x");
    c.title.replace(0, 1, u'#');
    QCOMPARE(c.data, data);
    QCOMPARE(c.validity, validity);
    // The choice inside the screen must be untouched by edits to its copy, in its title and in its
    // label.
    QCOMPARE(s.choices[1].title, second_title);
    QCOMPARE(s.choices[1].label + QStringLiteral(" x"), c.label);
}

// Detail texts of the common forms come from a table: each must be the one written, whatever its number's
// length (leading zeros kept), and end with a null like any other text.
void ParserTest::common_detail_texts() {
    // This local list hides the helper function of the same name for the rest of the method.
    QStringList lines;
    QStringList want_data, want_validity;
    // The first 1000 numbers are written plainly, 0 to 999. The other 200 are padded to a width of
    // one to three digits: i = 1000 gives "00", i = 1001 gives "001" and i = 1002 gives "2".
    for (int i = 0; i < 1200; ++i) {
        const QString number =
            i < 1000 ? QString::number(i) : QStringLiteral("%1").arg(i - 1000, i % 3 + 1, 10, QChar(u'0'));
        // Four data units and seven validity units take turns. As 4 and 7 share no factor, each
        // pair of units comes up once in every 28 lines.
        const QString data_unit = QStringList{"Go", "Mo", "GO", "Gb"}[i % 4];
        const QString validity_unit = QStringList{"jours", "jour", "j", "h", "mois", "Jours", "H"}[i % 7];
        const QString blank = i % 2 ? QStringLiteral(" ") : QString();
        // For i = 0 the line is "1) Pass 0Go 1 DA 0jours"; for i = 1001 it is "12) Pass 001 Mo 1
        // DA 001 jours". The remainder by 99 keeps the key at two digits at most.
        lines << QStringLiteral("%1) Pass %2 1 DA %3")
                     .arg(i % 99 + 1)
                     .arg(number + blank + data_unit, number + blank + validity_unit);
        // The expected text has one blank between number and unit whether or not the reply wrote
        // one. The number is taken as text, so "001 Mo" must not become "1 Mo".
        want_data << number + u' ' + data_unit;
        want_validity << number + u' ' + validity_unit;
    }
    const ParsedScreen s = parse_ussd(lines.join(u'\n'));
    // The sizes are compared before the loop, because it uses the index of a choice to look up the
    // expected texts.
    QCOMPARE(s.choices.size(), lines.size());
    for (qsizetype i = 0; i < s.choices.size(); ++i) {
        const Choice& c = s.choices[i];
        QCOMPARE(c.data, want_data[i]);
        QCOMPARE(c.validity, want_validity[i]);
        QCOMPARE(c.price_da, std::optional<qint64>(1));
        QCOMPARE(c.title, QStringLiteral("Pass"));
        // Read where they are (utf16() would make a copy of a text over a table).
        for (const QString& text : {c.data, c.validity})
            QCOMPARE(text.constData()[text.size()], QChar(u'\0'));
    }
}

// A label that took joined lines is trimmed, not collapsed: other white space stays inside it.
void ParserTest::details_of_joined_label_data() {
    // There is no key or group in these rows: details_of_joined_label sets the label on an empty
    // choice, because _make_choice would collapse the white space that the rows are about.
    QTest::addColumn<QString>("label");
    QTest::addColumn<std::optional<qint64>>("price");
    QTest::addColumn<QString>("validity");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("title");

    auto row = [](const char* name, const QString& label, std::optional<qint64> price,
                  const QString& validity, const QString& data, const QString& title) {
        QTest::newRow(name) << label << price << validity << data << title;
    };
    row("no-break spaces", QStringLiteral("Pass\u00a0 Max 1\u00a0000\u00a0DA"), 1000, "", "",
        QStringLiteral("Pass Max"));
    row("em and ideographic spaces", QStringLiteral("Pass 2\u2003Go 30\u3000jours"), none(),
        QStringLiteral("30 jours"), QStringLiteral("2 Go"), QStringLiteral("Pass"));
    // This character has no width on most screens but still has to count as a gap, both in the
    // volume and in the price.
    row("mongolian vowel separator", QStringLiteral("Pass 5\u180eGo 9\u180eDA"), 9, "",
        QStringLiteral("5 Go"), QStringLiteral("Pass"));
    // Tab and vertical tab are treated like any blank, inside the title as well as between "3" and
    // "j".
    row("tab and vertical tab", QStringLiteral("Pass\t\vMax 7\tDA 3\vj"), 7, QStringLiteral("3 j"), "",
        QStringLiteral("Pass Max"));
    row("arabic units", QStringLiteral("باقة ٥٠٠\u00a0د.ج ٣٠\u00a0يوم"), 500, QStringLiteral("٣٠ يوم"), "",
        QStringLiteral("باقة"));
}

// Starts from a default choice with nothing but a label, the way a label looks after lines were
// joined to it.
void ParserTest::details_of_joined_label() {
    QFETCH(QString, label);
    QFETCH(std::optional<qint64>, price);
    QFETCH(QString, validity);
    QFETCH(QString, data);
    QFETCH(QString, title);
    Choice c;
    c.label = label;
    _extract_info(c);
    QCOMPARE(c.price_da, price);
    QCOMPARE(c.validity, validity);
    QCOMPARE(c.data, data);
    QCOMPARE(c.title, title);
    // _strip_info has to give the title that _extract_info stored, so the two cannot drift apart.
    QCOMPARE(_strip_info(c), title);
}

// The title collapses exactly the ASCII characters that the pattern \s matches.
void ParserTest::title_white_space_is_the_pattern_s() {
    // The pattern serves as the reference: for each character, what \s matches decides which title
    // is expected. No list of white space has to be kept in the test.
    static const QRegularExpression space(QStringLiteral("^\\s$"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    for (char16_t u = 1; u < 0x80; ++u) {
        // Leaves 0x01 to 0x20 and 0x7f, the control characters and the blank. Letters, digits and
        // punctuation are skipped because they could change how the label is read.
        if (u != 0x7f && u > 0x20)
            continue;
        const QChar ch(u);
        Choice c;
        // The character stands twice, so collapsing is visible: two tabs give "Pass Max", while
        // two U+0001 stay between the words. The price at the end gives the title something to
        // cut.
        c.label = QStringLiteral("Pass") + ch + ch + QStringLiteral("Max 5 DA");
        _extract_info(c);
        const QString expected = space.match(QString(ch)).hasMatch()
                                     ? QStringLiteral("Pass Max")
                                     : QStringLiteral("Pass") + ch + ch + QStringLiteral("Max");
        QCOMPARE(c.title, expected);
    }
}

void ParserTest::unicode_option_is_needed() {
    // These rows hold only because \d and \b cover Arabic script.
    const Choice arabic = _make_choice(QStringLiteral("٥"), QStringLiteral("باقة ب ٥٠٠ دج"));
    QCOMPARE(arabic.price_da, std::optional<qint64>(500));
    // The navigation word is followed by the end of the text, and that counts as a word boundary
    // after an Arabic letter only when the letter is a word character.
    QVERIFY(_make_choice(QStringLiteral("0"), QStringLiteral("رجوع")).is_nav);
    // The same price pattern without the option misses the Arabic-Indic digits.
    const QRegularExpression ascii(QStringLiteral("(\\d+)\\s*(?:DA|دج)"));
    // Without Unicode properties \d covers the ASCII digits 0 to 9 alone, so the same label that
    // gives 500 above has no match here.
    QVERIFY(!ascii.match(QStringLiteral("باقة ب ٥٠٠ دج")).hasMatch());
}

// Each row names a reply, the kind it must be read as, an answer and the rating of that answer.
// The kind is part of the row because different words are read for a menu and for a prompt: a
// change in parsing then fails on the kind, not on a puzzling rating.
void ParserTest::risk_data() {
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("answer");  // "#k" picks the choice with key k; anything else is typed
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("reason");

    const QString offers =
        lines({"Choisissez une offre :", "1. Pass 1 Go 500 DA", "2. Pass 2 Go 900 DA", "0. Retour"});
    // The heading has no spend word, so the price on the choice itself is the reason given.
    QTest::newRow("priced offer") << offers << "menu"
                                  << "#1"
                                  << "high"
                                  << "priced_offer";
    // Navigation is rated as no risk even on a screen full of prices.
    QTest::newRow("navigation") << offers << "menu"
                                << "#0"
                                << "none"
                                << "";
    QTest::newRow("typed key without spend wording") << offers << "menu"
                                                     << "1"
                                                     << "none"
                                                     << "";
    // Question and amount are in the heading, and the choices are bare answers. The rating of
    // "Oui" therefore has to come from the screen.
    const QString confirm =
        lines({"Voulez-vous confirmer l'achat du Pass 1 Go a 500 DA ?", "1. Oui", "2. Non"});
    QTest::newRow("confirm screen") << confirm << "menu"
                                    << "#1"
                                    << "high"
                                    << "confirm_screen";
    // Saying no on the same screen spends nothing, so the refusing label is rated before the
    // heading counts.
    QTest::newRow("refusal") << confirm << "menu"
                             << "#2"
                             << "none"
                             << "";
    // "Acheter" speaks of a purchase, but nothing on the screen asks a question or shows an amount
    // or a price. It opens a further menu and needs no confirmation.
    QTest::newRow("plain navigation") << lines({"1. Acheter", "2. Consulter", "3. Quitter"}) << "menu"
                                      << "#1"
                                      << "none"
                                      << "";
    // The same kind of menu with "250 DA" in its heading. A balance is an amount like any other
    // here, so with the purchase word beside it the choice is rated high.
    QTest::newRow("amount on screen")
        << lines({"Solde : 250 DA", "1. Acheter un pass", "2. Quitter"}) << "menu"
        << "#1"
        << "high"
        << "confirm_screen";
    // The choice has a price and the heading a spend word. Both reasons would fit; confirm_screen
    // is the one reported.
    QTest::newRow("confirm wins over price")
        << lines({"Souscrire :", "1. Pass Mix 1000 DA", "2. Annuler"}) << "menu"
        << "#1"
        << "high"
        << "confirm_screen";
    const QString arabic = lines({"هل تريد تفعيل الباقة؟", "1. نعم", "2. لا"});
    QTest::newRow("arabic confirm") << arabic << "menu"
                                    << "#1"
                                    << "high"
                                    << "confirm_screen";
    QTest::newRow("arabic refusal") << arabic << "menu"
                                    << "#2"
                                    << "none"
                                    << "";
    const QString activation = lines({"Confirmer l'activation du forfait 1000 DA ?", "1. Oui", "2. Non"});
    // Blanks around a typed key are ignored, so " 1 " is choice 1.
    QTest::newRow("typed key with blanks") << activation << "menu"
                                           << " 1 "
                                           << "high"
                                           << "confirm_screen";
    QTest::newRow("typed refusal") << activation << "menu"
                                   << "2"
                                   << "none"
                                   << "";
    // A typed text that is no key of the screen is rated on the screen's text.
    QTest::newRow("typed unknown key") << activation << "menu"
                                       << "9"
                                       << "high"
                                       << "confirm_screen";
    // A typed key has to match the stored key exactly. The Arabic-Indic digit is not changed to 1,
    // so the answer is rated on the text of the screen.
    QTest::newRow("typed arabic-indic key") << activation << "menu"
                                            << "١"
                                            << "high"
                                            << "confirm_screen";
    // A price of 0 counts as a price, so the offer still asks for confirmation.
    QTest::newRow("free pass") << lines({"Pass gratuit", "1. Pass 0 DA", "2. Retour"}) << "menu"
                               << "#1"
                               << "high"
                               << "priced_offer";
    QTest::newRow("transfer amount input") << "Entrez le montant a transferer :"
                                           << "input"
                                           << "500"
                                           << "high"
                                           << "spend_input";
    QTest::newRow("debit input") << "Votre compte sera debite de 100 DA. Tapez votre code :"
                                 << "input"
                                 << "1234"
                                 << "high"
                                 << "spend_input";
    // The control for the prompts that follow: a request for a PIN with no word of spending has no
    // risk.
    QTest::newRow("pin input") << "Entrez votre code PIN :"
                               << "input"
                               << "1234"
                               << "none"
                               << "";
    QTest::newRow("non merci") << lines({"Voulez-vous souscrire ?", "1. Oui", "2. Non merci"}) << "menu"
                               << "#2"
                               << "none"
                               << "";
    QTest::newRow("NO") << lines({"Voulez-vous souscrire ?", "1. Oui", "2. NO"}) << "menu"
                        << "#2"
                        << "none"
                        << "";
    // "Nouveau" begins with the letters of "No" but is not the word, so the label is no refusal
    // and the confirmation screen applies.
    QTest::newRow("nouveau is no refusal")
        << lines({"Voulez-vous souscrire ?", "1. Oui", "2. Nouveau forfait"}) << "menu"
        << "#2"
        << "high"
        << "confirm_screen";
    // On a menu "5 days" counts as an amount beside a spend word. The row "days are no price"
    // shows that a prompt does not take the same words for a price.
    QTest::newRow("days read as an amount")
        << lines({"Acheter un pass valable 5 days", "1. Acheter", "2. Quitter"}) << "menu"
        << "#1"
        << "high"
        << "confirm_screen";
    QTest::newRow("final screen typed") << "Merci, achat confirme"
                                        << "final"
                                        << "1"
                                        << "high"
                                        << "confirm_screen";
    // Going back is free of risk even on a screen that asks to confirm a purchase: navigation is
    // settled before the screen's wording.
    QTest::newRow("navigation before confirm screen")
        << lines({"Voulez-vous confirmer l'achat ?", "1. Oui", "0. Menu principal"}) << "menu"
        << "#0"
        << "none"
        << "";
    QTest::newRow("refuser") << lines({"Souscrire au pass ?", "1. Oui", "2. Refuser"}) << "menu"
                             << "#2"
                             << "none"
                             << "";
    // The amount pattern misses "د.ج"; the priced choice alone makes the screen more than navigation.
    QTest::newRow("price without amount wording")
        << lines({"Acheter", "1. Pass 300 د.ج", "2. Quitter"}) << "menu"
        << "#1"
        << "high"
        << "confirm_screen";
    // Typing the key of an unpriced choice gives the same result as picking it, since the screen
    // is plain navigation.
    QTest::newRow("typed key on plain navigation") << lines({"Acheter", "1. Pass", "2. Quitter"}) << "menu"
                                                   << "1"
                                                   << "none"
                                                   << "";
    // A control character in place of an "é" makes no navigation word: the priced choice is rated.
    QTest::newRow("control character in a navigation word")
        << QStringLiteral("Choisissez :\n1. Pass 1 Go 500 DA\n2. Pr\u0001c\u0001dent 2000 DA") << "menu"
        << "#2"
        << "high"
        << "priced_offer";
    // "01" is not key "1". As an unknown answer it is rated on the screen's text, which asks for a
    // confirmation.
    QTest::newRow("typed key needs exact match") << confirm << "menu"
                                                 << "01"
                                                 << "high"
                                                 << "confirm_screen";
    // The prompt has a confirming word but names no purchase, amount or price, so the reason is
    // confirm_screen and not spend_input.
    QTest::newRow("spend screen words on input") << "Confirmez avec votre code :"
                                                 << "input"
                                                 << "1234"
                                                 << "high"
                                                 << "confirm_screen";
    QTest::newRow("arabic amount input") << "أدخل المبلغ"
                                         << "input"
                                         << "500"
                                         << "high"
                                         << "spend_input";
    QTest::newRow("recharge code input") << "Entrez le code de recharge"
                                         << "input"
                                         << "1234"
                                         << "high"
                                         << "spend_input";
    QTest::newRow("top-up words on final") << "Votre recharge de 100 DA est effectuee"
                                           << "final"
                                           << "1"
                                           << "high"
                                           << "confirm_screen";
    // A typed answer that completes a purchase: the secret code that pays for the offer shown.
    QTest::newRow("operator prompt paying an offer")
        << "Offre Mora 5 Go valable 30 jours a seulement 6000 Ar. Pour confirmer ton achat via MVOLA, "
           "entre ton code secret :"
        << "input"
        << "1234"
        << "high"
        << "spend_input";
    QTest::newRow("achat") << "Pour finaliser votre achat, entrez votre code PIN :"
                           << "input"
                           << "1234"
                           << "high"
                           << "spend_input";
    QTest::newRow("acheter") << "Acheter le Pass Max : tapez votre code secret"
                             << "input"
                             << "1234"
                             << "high"
                             << "spend_input";
    // A capital with an accent must match its small form, which plain ASCII case folding would
    // miss.
    QTest::newRow("achète") << "ACHÈTE ton pass, entre ton code :"
                            << "input"
                            << "1234"
                            << "high"
                            << "spend_input";
    QTest::newRow("payer") << "Pour payer, entrez votre code PIN :"
                           << "input"
                           << "1234"
                           << "high"
                           << "spend_input";
    QTest::newRow("paiement") << "Validez le paiement avec votre mot de passe :"
                              << "input"
                              << "1234"
                              << "high"
                              << "spend_input";
    QTest::newRow("souscrire") << "Pour souscrire, entrez votre code PIN :"
                               << "input"
                               << "1234"
                               << "high"
                               << "spend_input";
    QTest::newRow("souscription") << "Souscription au Pass Max. Entrez votre code PIN :"
                                  << "input"
                                  << "1234"
                                  << "high"
                                  << "spend_input";
    QTest::newRow("arabic purchase") << "لإتمام عملية الشراء أدخل كلمة السر:"
                                     << "input"
                                     << "1234"
                                     << "high"
                                     << "spend_input";
    QTest::newRow("arabic subscription") << "أدخل كلمة السر لتأكيد الاشتراك:"
                                         << "input"
                                         << "1234"
                                         << "high"
                                         << "spend_input";
    QTest::newRow("arabic payment") << "أدخل كلمة السر لإتمام الدفع:"
                                    << "input"
                                    << "1234"
                                    << "high"
                                    << "spend_input";
    // No purchase word at all: the price in dinars is enough to rate the prompt.
    QTest::newRow("price alone") << "Pass 1 Go 500 DA. Entrez votre code PIN :"
                                 << "input"
                                 << "1234"
                                 << "high"
                                 << "spend_input";
    QTest::newRow("arabic price alone") << "باقة 1 جيغا ٥٠٠ دج. أدخل كلمة السر:"
                                        << "input"
                                        << "1234"
                                        << "high"
                                        << "spend_input";
    // Controls: no price in dinars, no purchase word.
    QTest::newRow("price in another currency") << "Offre 5 Go a 6000 Ar. Entrez votre code PIN :"
                                               << "input"
                                               << "1234"
                                               << "none"
                                               << "";
    // The letters "da" follow the 5, but the word goes on, so this is no price, and the text has
    // no purchase word either.
    QTest::newRow("days are no price") << "Pass valable 5 days. Entrez votre code PIN :"
                                       << "input"
                                       << "1234"
                                       << "none"
                                       << "";
    QTest::newRow("arabic password alone") << "أدخل كلمة السر:"
                                           << "input"
                                           << "1234"
                                           << "none"
                                           << "";
    QTest::newRow("beneficiary number") << "Entrez le numero du beneficiaire :"
                                        << "input"
                                        << "0661234567"
                                        << "high"
                                        << "spend_input";
    // Words as the operators spell them, and near misses.
    QTest::newRow("arabic subscription, alef with hamza below") << "لتأكيد إشتراكك أدخل كلمة السر :"
                                                                << "input"
                                                                << "1234"
                                                                << "high"
                                                                << "spend_input";
    QTest::newRow("payement") << "Pour valider le payement, entrez votre code secret :"
                              << "input"
                              << "1234"
                              << "high"
                              << "spend_input";
    // "cachet" contains the letters "achet" of "acheter". The word has to start there to count.
    QTest::newRow("cachet is no purchase") << "Entrez le cachet :"
                                           << "input"
                                           << "1234"
                                           << "none"
                                           << "";
    // The phrase contains the Arabic word for payment, but together with the word after it it
    // means prepaid, so it names no purchase.
    QTest::newRow("prepaid is no purchase") << "الدفع المسبق : أدخل رقم الهاتف"
                                            << "input"
                                            << "0661234567"
                                            << "none"
                                            << "";
    QTest::newRow("phone number") << "Entrez votre numero de telephone :"
                                  << "input"
                                  << "0661234567"
                                  << "none"
                                  << "";
}

// Runs one row either as a pick or as typed text. A row can thus show that the two ways to answer
// are rated alike, or where they differ.
void ParserTest::risk() {
    QFETCH(QString, screen);
    QFETCH(QString, kind);
    QFETCH(QString, answer);
    QFETCH(QString, level);
    QFETCH(QString, reason);
    const ParsedScreen s = parse_ussd(screen);
    QCOMPARE(s.kind, kind);
    Risk r;
    // The size check leaves a lone "#" as a typed answer, since # is itself a key on some menus.
    if (answer.startsWith(u'#') && answer.size() > 1) {
        const auto it = std::find_if(s.choices.begin(), s.choices.end(),
                                     [&](const Choice& c) { return c.key == answer.mid(1); });
        // A key that the screen lacks stops the row here with a clear message, before the iterator
        // is used.
        QVERIFY2(it != s.choices.end(), "no such choice");
        r = assess_choice(s, *it);
    } else {
        r = assess_text(&s, answer);
    }
    QCOMPARE(r.level, level);
    QCOMPARE(r.reason, reason);
    // The question whether to confirm must follow from the level alone; the reason plays no part
    // in it.
    QCOMPARE(r.needs_confirmation(), level == HIGH);
}

// There may be no screen when a text is typed. The null pointer has to be accepted and rated as no
// risk.
void ParserTest::risk_without_screen() {
    QCOMPARE(assess_text(nullptr, QStringLiteral("500")), NO_RISK);
    QCOMPARE(NO_RISK.level, QStringLiteral("none"));
    QVERIFY(NO_RISK.reason.isEmpty());
    QVERIFY(!NO_RISK.needs_confirmation());
}

// Typed answers to screens of any kind. The column holds the reason alone, and an empty one also
// means that no confirmation is asked.
void ParserTest::typed_answer_on_any_screen_data() {
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("reason");  // empty: no risk
    // Real screens with one numbered line: one loose line makes no menu, so they are final.
    QTest::newRow("credit with one offer line") << "Votre credit est: 0 Ar\n1 Mes offres"
                                                << "final"
                                                << "1"
                                                << "";
    // "200 000" has no currency after it and no spend word is near, so the number alone does not
    // raise the rating.
    QTest::newRow("offers with one line") << "Mes offres\n1 NET MONTH 200 000"
                                          << "final"
                                          << "1"
                                          << "";
    // An amount without a spend word is a plain balance.
    QTest::newRow("one back line under a plain text") << "Votre solde est 250 DA\n1 Retour"
                                                      << "final"
                                                      << "1"
                                                      << "";
    QTest::newRow("one back line, no amount") << "Bienvenue chez Djezzy\n1 Retour"
                                              << "final"
                                              << "1"
                                              << "";
    // Spend words with a question, an amount or a price: rated as a menu's screen is.
    QTest::newRow("transfer confirmation with one line")
        << "Confirmer le transfert de 500 DA vers 0555123456\n1 Confirmer"
        << "final"
        << "1"
        << "confirm_screen";
    // The spend word and the amount are enough; no question is needed.
    QTest::newRow("transfer with an amount, one line") << "Transfert de 500 DA vers 0555123456\n1 Valider"
                                                       << "final"
                                                       << "1"
                                                       << "confirm_screen";
    QTest::newRow("any typed text") << "Confirmer le transfert de 500 DA vers 0555123456\n1 Confirmer"
                                    << "final"
                                    << "oui"
                                    << "confirm_screen";
    // The other way to reach the rating: a spend word and a question, with no amount on the
    // screen. The text has no numbered line at all.
    QTest::newRow("purchase question without a line") << "Voulez-vous acheter le Pass Max ?"
                                                      << "final"
                                                      << "1"
                                                      << "confirm_screen";
    // Spend words alone are plain navigation, as on a menu.
    QTest::newRow("spend words without question or amount") << "Acheter un pass\n1 Internet"
                                                            << "final"
                                                            << "1"
                                                            << "";
    QTest::newRow("arabic transfer confirmation") << "هل تريد تحويل 500 دج إلى 0555123456\n1 تأكيد"
                                                  << "final"
                                                  << "1"
                                                  << "confirm_screen";
    QTest::newRow("arabic purchase with an amount") << "شراء باقة 1000 دج\n1 موافق"
                                                    << "final"
                                                    << "1"
                                                    << "confirm_screen";
    // The Arabic counterpart of the balance rows: an amount, but no word of spending.
    QTest::newRow("arabic balance with one line") << "رصيدك 100 دج\n1 عروضي"
                                                  << "final"
                                                  << "1"
                                                  << "";
    QTest::newRow("arabic spend word alone") << "شراء باقة\n1 الانترنت"
                                             << "final"
                                             << "1"
                                             << "";
    // An input prompt that asks for nothing spent keeps its rating unless its text confirms a spend.
    QTest::newRow("prompt confirming a transfer") << "Confirmez le transfert de 500 DA avec votre code :"
                                                  << "input"
                                                  << "1234"
                                                  << "spend_input";
    // A prompt can be rated for its question as well. Activating a service is not among the
    // purchase words, so the reason is confirm_screen.
    QTest::newRow("prompt asking a confirmation") << "Voulez-vous activer le service ? Tapez votre code :"
                                                  << "input"
                                                  << "1234"
                                                  << "confirm_screen";
    QTest::newRow("plain pin prompt") << "Entrez votre code PIN :"
                                      << "input"
                                      << "1234"
                                      << "";
    // On a menu a typed key is its choice: a refusal stays a refusal.
    QTest::newRow("typed refusal on a transfer menu") << "Confirmer le transfert de 500 DA ?\n1. Oui\n2. Non"
                                                      << "menu"
                                                      << "2"
                                                      << "";
    // "oui" is a label here and not a key. Labels are not searched, so the answer is rated on the
    // text of the screen.
    QTest::newRow("typed text beside the keys") << "Confirmer le transfert de 500 DA ?\n1. Oui\n2. Non"
                                                << "menu"
                                                << "oui"
                                                << "confirm_screen";
    // No choice has key 4, and the menu has a spend word but no question or amount, so even the
    // unknown key is without risk.
    QTest::newRow("typed key on plain navigation") << "1. Acheter\n2. Consulter\n3. Quitter"
                                                   << "menu"
                                                   << "4"
                                                   << "";
}

// A typed answer goes out whatever the screen it answers: a screen read as final or as a prompt that
// speaks of a spend and shows a question, an amount or a price asks for the confirmation.
void ParserTest::typed_answer_on_any_screen() {
    QFETCH(QString, screen);
    QFETCH(QString, kind);
    QFETCH(QString, typed);
    QFETCH(QString, reason);
    const ParsedScreen s = parse_ussd(screen);
    QCOMPARE(s.kind, kind);
    const Risk r = assess_text(&s, typed);
    QCOMPARE(r.reason, reason);
    // Reason and confirmation must go together: there is no silent high rating and no reason
    // without a question to the user.
    QCOMPARE(r.needs_confirmation(), !reason.isEmpty());
    // With its digits masked, the rating is the same.
    static const QRegularExpression digit(QStringLiteral("\\d"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    // The lambda works on a copy, because replace() changes the string it is called on. "500 DA"
    // turns into bullets before "DA", in which no amount can be read any more.
    const ParsedScreen shown = masked_screen(
        s, [](const QString& t) { return QString(t).replace(digit, QStringLiteral("\u2022")); });
    // Level and reason are compared together. As the amounts are gone from the visible text, the
    // rating has to be carried over from the screen as received.
    QCOMPARE(assess_text(&shown, typed), r);
}

namespace {

// One word list: each form of its words, and the near misses that stay unmatched.
void add_words(std::initializer_list<const char*> found, std::initializer_list<const char*> missed) {
    // Adds the columns itself, so a table function calls it once and adds nothing else. The rows
    // are named after their text, which makes a failing word visible in the report.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    for (const char* t : found)
        QTest::newRow(t) << QString::fromUtf8(t) << true;
    // The prefix marks the near misses in the report and keeps their names apart from the accepted
    // words. The temporary array lives until the end of the statement, long enough for newRow to
    // take the name.
    for (const char* t : missed)
        QTest::newRow((QByteArray("not: ") + t).constData()) << QString::fromUtf8(t) << false;
}

// The wording of a text read as a prompt (the kind whose purchase words are read).
SpendWording wording_of_prompt(const QString& text) {
    // Builds the screen by hand, since parse_ussd would read a lone word such as "achat" as final
    // and not as a prompt. The text stands both as raw text and as header, and there are no
    // choices, so nothing else can add a word.
    return spend_wording(
        ParsedScreen{text, QStringLiteral("input"), text, {}, QString(), std::nullopt, nullptr});
}

}  // namespace

void ParserTest::spend_screen_words_data() {
    // Beside case and endings, the accepted forms cover a no-break space between words, an accent
    // written as a separate combining character, and Arabic with vowel signs, with a stretched
    // letter or with joined prefixes. The near misses hold the same letters inside another word,
    // as in "cachet" and "rachat", or are Arabic phrases for prepaid, where the word for payment
    // stands beside the one that changes its meaning.
    add_words({"Confirmer",
               "CONFIRMATION",
               "valider",
               "Validez",
               "souscrire",
               "Souscription",
               "activer",
               "Activez",
               "achat",
               "Achats",
               "l'achat",
               "acheter",
               "ACHÈTE",
               "Achetez",
               "paiement",
               "payement",
               "PAYEMENT",
               "payer",
               "Payez",
               "recharge",
               "Rechargement",
               "transférer",
               "transferer",
               "Transfert",
               "TRANSFÉRER",
               "envoyer",
               "sera débité",
               "sera\u00a0 DEBITE",
               "débité",
               "débitée",
               "facture",
               "Facturation",
               "déduit",
               "vous allez",
               "Voulez-vous",
               "voulez vous",
               "Souhaitez-vous",
               "Transfe\u0301rer",
               "تأكيد",
               "تاكيد",
               "لتأكيد",
               "تَأْكِيد",
               "تـأكيد",
               "اشتراك",
               "إشتراك",
               "إشتراكك",
               "الاشتراك",
               "ٱلاشتراك",
               "للاشتراك",
               "تفعيل",
               "لتفعيل",
               "شراء",
               "الشراء",
               "بشراء",
               "دفع",
               "الدفع",
               "بالدفع",
               "تدفع",
               "تحويل",
               "التحويل",
               "شحن",
               "الشحن",
               "اشحن",
               "سيتم خصم",
               "خصم",
               "الخصم",
               "سيخصم",
               "هل تريد",
               "هل ترغب",
               "وهل تريد"},
              {"cachet",        "Entrez le cachet :",
               "rachat",        "racheter",
               "prépaiement",   "prépayé",
               "pays",          "Votre solde",
               "الدفع المسبق",  "بالدفع المسبق",
               "دفع مسبق",      "مسبق الدفع",
               "خط مسبق الدفع", "بطاقة مسبقة الدفع",
               "مدفوع",         "دفاع",
               "اندفاع",        "تخصص",
               "مشحون",         "رصيدك"});
}

// Looks at the spend flag alone. Other flags may be set for the same word, and the tables below
// test those on their own.
void ParserTest::spend_screen_words() {
    QFETCH(QString, text);
    QFETCH(bool, found);
    QCOMPARE(wording_of_prompt(text).spend, found);
}

void ParserTest::spend_input_words_data() {
    // Words that make the answer to a prompt an amount, a recipient or a top-up code. A bare
    // "code" is not enough and neither is "code secret", so a PIN prompt stays out, whereas the
    // Arabic "رمز" counts alone. Two blanks in "code  recharge" must not matter.
    add_words({"recharge",       "Rechargez",     "montant",      "MONTANT",
               "Montants",       "transférer",    "transfert",    "code de recharge",
               "code  recharge", "Code de carte", "code voucher", "bénéficiaire",
               "beneficiaire",   "BÉNÉFICIAIRE",  "amount",       "top-up",
               "topup",          "top up",        "Voucher",      "شحن",
               "الشحن",          "مبلغ",          "المبلغ",       "تحويل",
               "للتحويل",        "رمز",           "الرمز",        "رمزك"},
              {"remontant", "démontant", "le code", "code secret", "cartes", "مرمز", "رصيد"});
}

void ParserTest::spend_input_words() {
    QFETCH(QString, text);
    QFETCH(bool, found);
    QCOMPARE(wording_of_prompt(text).spend_input, found);
}

void ParserTest::purchase_words_data() {
    // A narrower list than the spend words: it leaves out confirming, activating, transferring and
    // topping up. "payer" and "payez" count, but the participle "payé" does not, and the prepaid
    // phrases are excluded here as well.
    add_words({"achat",        "achats",   "d'achat",  "acheter",  "Achetez",  "ACHÈTE",    "achète",
               "payer",        "payez",    "paiement", "payement", "PAYEMENT", "Payements", "souscrire",
               "souscription", "شراء",     "الشراء",   "اشتراك",   "إشتراك",   "إشتراكك",   "أشتراك",
               "الاشتراك",     "لاشتراكك", "دفع",      "الدفع",    "للدفع",    "بالدفع",    "ادفع"},
              {"cachet", "Entrez le cachet :", "rachat", "racheter", "prépaiement", "prépayé", "payé", "pays",
               "الدفع المسبق", "الدفع المسبق : أدخل رقم الهاتف", "دفع مسبق", "مسبق الدفع", "خط مسبق الدفع",
               "مدفوع", "دفاع", "مشترك"});
}

void ParserTest::purchase_words() {
    QFETCH(QString, text);
    QFETCH(bool, found);
    QCOMPARE(wording_of_prompt(text).purchase, found);
}

void ParserTest::debit_words_data() {
    // Both French verbs match with and without accents and with their endings, but the noun
    // "déduction" does not. The Arabic near misses contain the same first letters inside words
    // with another meaning.
    add_words({"débit", "debit", "DÉBITÉ", "débiter", "Débitée", "déduit", "deduit", "DÉDUITS", "خصم",
               "الخصم", "سيتم خصم", "يخصم", "سيخصم"},
              {"crédit", "déduction", "réduit", "خصوصية", "تخصص", "مخصص"});
}

void ParserTest::debit_words() {
    QFETCH(QString, text);
    QFETCH(bool, found);
    QCOMPARE(wording_of_prompt(text).debit, found);
}

void ParserTest::question_words_data() {
    // Words that put a decision to the user. "souscrire" and "achat" are near misses on purpose:
    // they name a spend but ask nothing, and this difference lets a menu with "Acheter" pass as
    // plain navigation.
    add_words({"confirmer", "Confirmez", "valider", "VALIDEZ", "voulez-vous", "Voulez vous", "souhaitez-vous",
               "sera débité", "sera debite", "débité", "vous allez", "تأكيد", "تاكيد", "لتأكيد", "هل تريد",
               "هل ترغب", "سيتم خصم"},
              {"invalider", "souscrire", "achat", "شراء", "تريد", "هل"});
}

void ParserTest::question_words() {
    QFETCH(QString, text);
    QFETCH(bool, found);
    QCOMPARE(wording_of_prompt(text).question, found);
}

void ParserTest::refusal_words_data() {
    // Refusals and words for leaving are listed together, since both must go unrated. The misses
    // begin with the same letters, such as "Nonstop", "Noter" and "لاحقا"; "Oui" is the control
    // that has to be rated.
    add_words({"Non", "NON", "Non merci", "no", "No thanks", "Refuser", "REFUSER", "لا", "لا شكرا", "لـا",
               "Annuler", "إلغاء", "إِلْغَاء", "ألغاء", "الغاء", "خروج", "رجوع"},
              {"Nouveau forfait", "Nonstop", "Noter", "لاحقا", "Oui"});
}

// A refusing label on a confirmation screen is not rated.
void ParserTest::refusal_words() {
    QFETCH(QString, text);
    QFETCH(bool, found);
    // The question stays the same and the second label changes, so the label alone decides whether
    // choice 2 is exempt.
    const ParsedScreen s = parse_ussd(QStringLiteral("Voulez-vous confirmer l'achat ?\n1. Oui\n2. ") + text);
    // Makes sure that the label was read as a choice of its own before index 1 is used.
    QCOMPARE(s.choices.size(), 2);
    QCOMPARE(assess_choice(s, s.choices[1]).needs_confirmation(), !found);
}

void ParserTest::risk_kept_when_masked_data() {
    // The rows are shared with risk(), so a reply added there is tested under masking too. The
    // level and reason columns are not fetched here, because the rating is compared with that of
    // the unmasked screen.
    risk_data();
}

// Masking every digit of what is shown changes no key, price, kind or rating.
void ParserTest::risk_kept_when_masked() {
    // An answer such as "#1" is passed on here as typed text, without the meaning it has in
    // risk(). That is enough, since the same answer goes to both screens and the results are
    // compared.
    QFETCH(QString, screen);
    QFETCH(QString, answer);
    const ParsedScreen s = parse_ussd(screen);
    static const QRegularExpression digit(QStringLiteral("\\d"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    const ParsedScreen m = masked_screen(
        s, [](const QString& t) { return QString(t).replace(digit, QStringLiteral("\u2022")); });
    QCOMPARE(m.kind, s.kind);
    // No digit may remain in any text that is shown. The keys are left out of this check on
    // purpose: they are what is sent back, and the loop below requires them unchanged.
    QVERIFY(!m.raw.contains(digit) && !m.header.contains(digit) && !m.footer.contains(digit));
    QCOMPARE(m.choices.size(), s.choices.size());
    for (qsizetype i = 0; i < s.choices.size(); ++i) {
        const Choice& c = m.choices[i];
        QCOMPARE(c.key, s.choices[i].key);
        // The price stays as a number although the label no longer shows it, so a masked offer can
        // still be rated as priced.
        QCOMPARE(c.price_da, s.choices[i].price_da);
        QCOMPARE(c.is_nav, s.choices[i].is_nav);
        QVERIFY(!(c.label + c.title + c.group + c.validity + c.data).contains(digit));
        // Each choice is rated against its own screen, masked with masked and plain with plain,
        // and both must give the same level and reason.
        QCOMPARE(assess_choice(m, c), assess_choice(s, s.choices[i]));
    }
    QCOMPARE(assess_text(&m, answer), assess_text(&s, answer));
    // Masked again, the rating of the reply as received stays.
    const ParsedScreen twice = masked_screen(m, [](const QString& t) { return t; });
    // The second pass changes no text. If it rated the screen anew from its masked wording, the
    // amounts would be missing and the rating could drop.
    QCOMPARE(assess_text(&twice, answer), assess_text(&s, answer));
}

void ParserTest::every_choice_rated_in_linear_time_data() {
    // Menus of 8,000 choices (about 200 KB): `line` makes choice i, under `head`.
    QTest::addColumn<QString>("head");
    // The first marker takes the key and the second a running number, so that no two lines are the
    // same text.
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("reason");  // the rating of choice 1
    // Spend words without a question or a price: every choice asks whether the screen is navigation.
    QTest::newRow("spend words, no price") << "Acheter :"
                                           << "%1) Pass numero %2"
                                           << "";
    // The price on the choice settles the rating; the heading has no spend word.
    QTest::newRow("priced offers") << "Choisissez :"
                                   << "%1) Pass %2 Go 500 DA"
                                   << "priced_offer";
    // The question in the heading applies to each choice, though none has a price.
    QTest::newRow("confirmation") << "Voulez-vous souscrire ?"
                                  << "%1) Pass numero %2"
                                  << "confirm_screen";
}

// Rating every choice of a reply, as the session screen does for its buttons, costs about what reading
// the reply costs: never once the reply per choice.
void ParserTest::every_choice_rated_in_linear_time() {
    // The time to read the reply is measured first and sets the limit for the ratings, so a slow
    // machine gets a wider one.
    QFETCH(QString, head);
    QFETCH(QString, line);
    QFETCH(QString, reason);
    constexpr int kChoices = 8000;
    QStringList text{head};
    // The keys run from 1 to 999 and start again, because a key of four digits would not be read
    // as one. The repeated keys do not reduce the number of choices.
    for (int i = 0; i < kChoices; ++i)
        text << line.arg(i % 999 + 1).arg(i);
    const QString reply = text.join(u'\n');

    QElapsedTimer t;
    t.start();
    const ParsedScreen parsed = parse_ussd(reply);
    // The mask returns the text unchanged. It is used here to obtain a screen that went through
    // masking, whose rating may take another path than that of a freshly parsed one.
    const ParsedScreen shown = masked_screen(parsed, [](const QString& x) { return x; });
    const double read_ms = double(t.nsecsElapsed()) / 1e6;
    // All lines must have become choices, or the time measured below would be for less work than
    // intended.
    QCOMPARE(shown.choices.size(), kChoices);

    // Far beyond what a linear rating takes; a quadratic one passes it long before the end.
    const double bound_ms = 2 * read_ms + 200;
    // Each screen is timed on its own, against the same limit.
    for (const ParsedScreen* screen : {&parsed, &shown}) {
        t.restart();
        QList<Risk> risks;
        for (const Choice& c : screen->choices) {
            risks << assess_choice(*screen, c);
            // Leaving the loop at the limit keeps a failing run short: with 50 ms for reading, it
            // ends after about 300 ms and does not go on through all 8000 choices.
            if (double(t.nsecsElapsed()) / 1e6 > bound_ms)
                break;
        }
        const double ms = double(t.nsecsElapsed()) / 1e6;
        // The count has to be checked with the time, since a loop that was left early has rated
        // fewer choices. A success also means that the list is not empty, so first() and last()
        // below can be used.
        QVERIFY2(risks.size() == kChoices && ms <= bound_ms,
                 qPrintable(QStringLiteral("%1 of %2 choices rated in %3 ms; reading the reply took %4 ms")
                                .arg(risks.size())
                                .arg(kChoices)
                                .arg(ms)
                                .arg(read_ms)));
        QCOMPARE(risks.first().reason, reason);
        // The lines have the same form, so the last choice must be rated like the first; the
        // rating may not change along the list.
        QCOMPARE(risks.last(), risks.first());
    }
}

// Creates the main function with a core application and no user interface, so the test needs no
// display. The moc file included below belongs to the class above: a class with Q_OBJECT defined
// in a source file needs its generated code in that same file.
QTEST_GUILESS_MAIN(ParserTest)
#include "test_parser.moc"
