// The hand-written reply scanner against the reply patterns run as regular expressions: generated
// labels, lines and replies (every unit, digit script, kind of white space and order), every character
// in the places where the patterns test a class, and every text written in the tests and the simulated
// modems, must all give equal results.
#include "parser/menu_parser.h"
#include "parser/safety.h"
#include "pattern_parser.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include <functional>
#include <random>
#include <tuple>

using namespace parlune::parser;

namespace {

using Rng = std::mt19937;

int roll(Rng& rng, int n) {
    return std::uniform_int_distribution<int>(0, n - 1)(rng);
}

QString pick(Rng& rng, const QStringList& from) {
    return from[roll(rng, int(from.size()))];
}

QString from_ucs4(char32_t c) {
    return QString::fromUcs4(&c, 1);
}

// Under a sanitizer every character costs ten times as much.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// What the two readings can ask of a character.
auto properties(char32_t c) {
    return std::make_tuple(int(QChar::category(c)), QChar::digitValue(c), QChar::isSpace(c),
                           int(QChar::toLower(c)) - int(c), int(QChar::toUpper(c)) - int(c),
                           int(QChar::toCaseFolded(c)) - int(c), int(QChar::script(c)));
}

// The characters a reading's source names: escapes, hexadecimal numbers and the characters written as
// they are, each with its neighbours (the ends of ranges).
QSet<char32_t> named_characters() {
    static const QRegularExpression number(QStringLiteral(
        R"(0x([0-9A-Fa-f]{2,6})\b|\\u([0-9A-Fa-f]{4})|\\U([0-9A-Fa-f]{8})|\\x\{([0-9A-Fa-f]+)\})"));
    QSet<char32_t> out;
    auto add = [&](uint c) {
        for (uint n = c ? c - 1 : 0; n <= c + 1; ++n)
            out.insert(char32_t(n));
    };
    const QDir root(QStringLiteral(PARLUNE_SOURCE_DIR));
    QStringList files = {QStringLiteral("src/base/text.cpp"),
                         QStringLiteral("tests/parser/pattern_parser.cpp")};
    for (const QString& name : QDir(root.filePath(QStringLiteral("src/parser"))).entryList({"*.cpp", "*.h"}))
        files << QStringLiteral("src/parser/") + name;
    for (const QString& name : files) {
        QFile f(root.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QString text = QString::fromUtf8(f.readAll());
        for (auto it = number.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            for (int i = 1; i <= 4; ++i)
                if (m.capturedLength(i))
                    add(m.captured(i).toUInt(nullptr, 16));
        }
        for (const char32_t c : text.toUcs4())
            if (c >= 0x80)
                add(c);
    }
    return out;
}

// Every character from U+0001 to U+1FFFF but the surrogates. Under a sanitizer, those where the two
// readings can differ: every one below U+0800 (Latin, Greek, Cyrillic, Arabic), every one the readings'
// sources name, and the first and the last of each run of characters that share their properties.
QList<char32_t> characters_to_try() {
    auto usable = [](char32_t c) { return c >= 1 && c < 0x20000 && (c < 0xD800 || c >= 0xE000); };
    const QSet<char32_t> named = kSanitized ? named_characters() : QSet<char32_t>();
    QList<char32_t> out;
    for (char32_t c = 1; c < 0x20000; ++c) {
        if (!usable(c))
            continue;
        const bool edge = !usable(c - 1) || !usable(c + 1) || properties(c) != properties(c - 1) ||
                          properties(c) != properties(c + 1);
        if (!kSanitized || c < 0x800 || edge || named.contains(c))
            out.append(c);
    }
    return out;
}

// First digits of the scripts a reply may use: ASCII, Arabic-Indic, Eastern Arabic-Indic, Devanagari,
// Thai, fullwidth, mathematical bold (outside the BMP).
const char32_t kDigitZeros[] = {U'0', 0x0660, 0x06F0, 0x0966, 0x0E50, 0xFF10, 0x1D7CE};

QString number(Rng& rng) {
    const char32_t zero = kDigitZeros[roll(rng, roll(rng, 3) ? 2 : 7)];
    const int digits = 1 + roll(rng, roll(rng, 4) ? 4 : 9);
    QString out;
    for (int i = 0; i < digits; ++i)
        out += from_ucs4(zero + char32_t(roll(rng, 10)));
    return out;
}

// A number as offers write it: plain, grouped in thousands, with a decimal part, or a near miss.
QString amount(Rng& rng) {
    switch (roll(rng, 10)) {
        case 0:
            return number(rng) + pick(rng, {" ", ".", "\u00a0"}) + QStringLiteral("000");
        case 1:
            return QStringLiteral("1") + pick(rng, {" ", ".", "\u00a0", ","}) + QStringLiteral("500") +
                   pick(rng, {"", ".50", ",5", " 000", "0"});
        case 2:
            return number(rng) + pick(rng, {".", ","}) + number(rng);
        case 3:
            return QStringLiteral("1234 567");
        case 4:
            return QStringLiteral("12 345 678");
        default:
            return number(rng);
    }
}

const QStringList kSpaces = {"",       "",       " ",      " ",      "  ",     "\u00a0",
                             "\t",     "\u2003", "\u180e", "\u3000", "\u200b", "\u0085",
                             "\u2028", "\v",     "\u001c", "\u0001", "\u007f"};
const QStringList kUnits = {
    // prices
    "DA", "da", "Da", "dA", "DZD", "dzd", "DzD", "\u062f\u062c", "\u062f.\u062c", "D A", "DAB", "DZ",
    // validity
    "jour", "jours", "JOURS", "jour\u017f", "jr", "jrs", "j", "J", "jx", "heure", "heures", "h", "H", "hx",
    "mois", "MOIS", "semaine", "semaines", "\u017femaines", "day", "days", "hour", "hours", "HOURS",
    "\u064a\u0648\u0645", "\u0623\u064a\u0627\u0645", "\u0627\u064a\u0627\u0645", "\u0633\u0627\u0639\u0629",
    "\u0633\u0627\u0639\u0627\u062a", "\u0634\u0647\u0631", "\u0623\u0633\u0628\u0648\u0639",
    // data
    "Go", "GO", "go", "gO", "GB", "Gb", "gb", "Mo", "MB", "mb", "To", "TB", "tb", "Gob", "Mx"};
const QStringList kFollowers = {"",  "",  " ", "x", "\u212a", "\u017f", "1",      "\u00e9",
                                "b", ".", ")", ",", " offre", "\u0628", "\u0661", "s"};
// With control characters, U+0001 where a word has its "é or e".
const QStringList kFillers = {
    "Pass",
    "Internet",
    "illimit\u00e9s",
    "(",
    ")",
    "( )",
    "()",
    "-",
    "\u2013",
    "\u2014",
    "\u2022",
    "|",
    "+",
    "/",
    ":",
    ";",
    ",",
    "valable",
    "validit\u00e9 :",
    "VALIDITE",
    "dur\u00e9e:",
    "duree",
    "pendant",
    "validity",
    "valid",
    "invalid",
    "\u0635\u0627\u0644\u062d\u0629",
    "\u0635\u0644\u0627\u062d\u064a\u0629",
    "au lieu de",
    "Retour",
    "Menu principal",
    "bac\u212a",
    "\u017fuivant",
    "pr\u00e9c\u00e9dent",
    "PR\u00c9C\u00c9DENT",
    "Retourner",
    "\u0628\u0627\u0642\u0629",
    "\u0631\u062c\u0648\u0639",
    "\u0627\u0644\u0642\u0627\u0626\u0645\u0629 \u0627\u0644\u0631\u0626\u064a\u0633\u064a\u0629",
    "\U0001d400",
    "Pr\u0001c\u0001dent",
    "PR\u0001C\u0001DENT",
    "validit\u0001 :",
    "dur\u0001e",
    "\u0001",
    "\u001f"};
const QStringList kJoins = {" ",      " ", " ",        "",   "  ", " - ",   " / ",
                            "\u00a0", "+", " \u2022 ", ", ", "\t", "\u0001"};

QString detail(Rng& rng) {
    return amount(rng) + pick(rng, kSpaces) + pick(rng, kUnits) + pick(rng, kFollowers);
}

// One to six pieces: details and words, in any order, joined by blanks and separators; now and then
// half of a surrogate pair.
QString label(Rng& rng) {
    QString out;
    const int pieces = 1 + roll(rng, 6);
    for (int i = 0; i < pieces; ++i) {
        if (i)
            out += pick(rng, kJoins);
        out += roll(rng, 2) ? detail(rng) : pick(rng, kFillers);
    }
    if (roll(rng, 40) == 0)
        out.insert(roll(rng, int(out.size()) + 1), QChar(roll(rng, 2) ? 0xD83D : 0xDC00));
    return out;
}

const QStringList kGroups = {"",
                             "",
                             "",
                             "Offres 100 DA",
                             "Offres",
                             "Offres 100",
                             "Pack 2",
                             "500",
                             "Offres \u0661\u0660\u0660 \u062f\u062c",
                             QString(QChar(0xD800)) + "Offres 100 DA"};
const QStringList kKeys = {"1", "12", "\u0661\u0662", "#", "*", "0", "00", "9"};

// Every field of two choices, with the label in the message.
void compare_choice(const Choice& got, const Choice& want, const QString& what) {
    if (got == want)
        return;
    auto show = [](const Choice& c) {
        return QStringLiteral(
                   "key=%1 label=[%2] nav=%3 group=[%4] price=%5 validity=[%6] data=[%7] title=[%8]")
            .arg(c.key, c.label, QString::number(c.is_nav), c.group,
                 c.price_da ? QString::number(*c.price_da) : QStringLiteral("none"), c.validity, c.data,
                 c.title);
    };
    QFAIL(
        qPrintable(QStringLiteral("%1\n   scanner:  %2\n   patterns: %3").arg(what, show(got), show(want))));
}

void compare_screen(const ParsedScreen& got, const ParsedScreen& want, const QString& text) {
    const QString what = QStringLiteral("reply [%1]").arg(text);
    QVERIFY2(got.raw == want.raw, qPrintable(what));
    QVERIFY2(got.kind == want.kind, qPrintable(what + " kind " + got.kind + " vs " + want.kind));
    QVERIFY2(got.header == want.header,
             qPrintable(what + " header [" + got.header + "] vs [" + want.header + "]"));
    QVERIFY2(got.footer == want.footer,
             qPrintable(what + " footer [" + got.footer + "] vs [" + want.footer + "]"));
    QVERIFY2(
        got.choices.size() == want.choices.size(),
        qPrintable(what +
                   QStringLiteral(" %1 vs %2 choices").arg(got.choices.size()).arg(want.choices.size())));
    for (qsizetype i = 0; i < got.choices.size(); ++i) {
        compare_choice(got.choices[i], want.choices[i], what);
        if (QTest::currentTestFailed())
            return;
    }
}

// A label of printable ASCII with single blanks, as most are: numbers plain, grouped or with a decimal
// part, every ASCII unit and follower, ASCII words and separators.
QString plain_label(Rng& rng) {
    static const auto ascii = [](const QStringList& from) {
        QStringList out;
        for (const QString& x : from)
            if (std::all_of(x.begin(), x.end(), [](QChar c) { return c >= u' ' && c < QChar(0x7f); }))
                out << x;
        return out;
    };
    static const QStringList units = ascii(kUnits), followers = ascii(kFollowers), fillers = ascii(kFillers);
    static const QStringList joins = {" ", " ", "", " - ", " / ", "+", ", ", ":", " (", ") "};
    QString out;
    const int pieces = 1 + roll(rng, 6);
    for (int i = 0; i < pieces; ++i) {
        if (i)
            out += pick(rng, joins);
        if (roll(rng, 3)) {
            QString n = QString::number(roll(rng, 3) ? roll(rng, 1000) : roll(rng, 100000000));
            switch (roll(rng, 6)) {
                case 0:
                    n += pick(rng, {" ", "."}) + QString::number(roll(rng, 1000)).rightJustified(3, u'0');
                    break;
                case 1:
                    n += pick(rng, {".", ","}) + QString::number(roll(rng, 100));
                    break;
                case 2:
                    n = QString::number(roll(rng, 999) + 1) + pick(rng, {" ", "."}) + "500" +
                        pick(rng, {"", " 000", ".000", ",50", "0", " 00"});
                    break;
                default:
                    break;
            }
            out += n + pick(rng, {"", " ", " "}) + pick(rng, units) + pick(rng, followers);
        } else {
            out += pick(rng, fillers);
        }
    }
    return out.simplified();
}

// A detail of one kind as offers write it (0 a price, 1 a data volume, 2 a validity), now and then any
// detail or a near miss.
QString offer_detail(Rng& rng, int kind) {
    if (roll(rng, 5) == 0)
        return detail(rng);
    switch (kind) {
        case 0:
            return pick(rng, {"500 DA", "1.500 DA", "1 500,00 DA", "100DA", "2 000 DA", "1\u00a0200 DA",
                              "250 \u062f\u062c", "\u0663\u0660\u0660 \u062f\u062c", "99 \u062f.\u062c",
                              "1 000 DZD", "5 da", "12,5 DA", "1234 567 DA", "70 DAB"});
        case 1:
            return pick(rng, {"1 Go", "1,5 Go", "500 Mo", "2GB", "10 MB", "3 Gb", "1 To", "0.5 Go",
                              "\u0662 Go", "5Gox"});
        default:
            return pick(rng, {"30 jours", "24h", "7 j", "1 jour", "2 semaines", "1 mois", "7 days",
                              "48 hours", "30 \u064a\u0648\u0645", "\u0667 \u0623\u064a\u0627\u0645",
                              "24 \u0633\u0627\u0639\u0629", "3 jx", "1 hx"});
    }
}

// A label's shape: texts, and details of a kind between them.
struct Template {
    QStringList texts;  // a null text stands for a detail of kind `kinds[i]`
    QList<int> kinds;
};

// Words, blanks and separators around the details; or, in one shape of three, numbers and units that a
// cut may bring next to each other, with plain blanks.
Template offer_template(Rng& rng) {
    static const QStringList words =
        kFillers + QStringList{"Forfait \u00e9t\u00e9",
                               "\u0628\u0627\u0642\u0629 \u0634\u0647\u0631\u064a\u0629",
                               "\U0001F600",
                               "[",
                               "]",
                               "Pass  Nuit",
                               "valable",
                               "Appels 24h/24",
                               "x2"};
    static const QStringList joins = kJoins + QStringList{"  ", " (", ") ", " : ", " [", "] ", " -- "};
    static const QStringList loose = {"5", "2024", "7,", "1.", "Go", "Mo", "jours", "h", "DA", "valable"};
    static const QStringList blanks = {" ", " ", "", "  "};
    const bool near = roll(rng, 3) == 0;
    Template t;
    const int slots = near ? 3 + roll(rng, 5) : 1 + roll(rng, 6);
    for (int i = 0; i < slots; ++i) {
        if (i)
            t.texts << pick(rng, near ? blanks : joins), t.kinds << -1;
        const bool detail_slot = roll(rng, 2);
        t.texts << (detail_slot ? QString() : pick(rng, near ? loose : words));
        t.kinds << (detail_slot ? roll(rng, 3) : -1);
    }
    return t;
}

QString offer_label(Rng& rng, const Template& t) {
    QString out;
    for (qsizetype i = 0; i < t.texts.size(); ++i)
        out += t.texts[i].isNull() ? offer_detail(rng, t.kinds[i]) : t.texts[i];
    return out;
}

// A menu of offers: runs of labels of one shape whose details change, now and then a group title.
QString offer_menu(Rng& rng) {
    QStringList lines = {QStringLiteral("Choisissez une offre")};
    const int choices = 2 + roll(rng, 40);
    Template t = offer_template(rng);
    for (int i = 0; i < choices; ++i) {
        if (roll(rng, 6) == 0)
            t = offer_template(rng);
        if (roll(rng, 12) == 0)
            lines << pick(
                rng, {"Offres 100 DA :", "Offres :", "Pack 2 Go", "Offres \u0661\u0660\u0660 \u062f\u062c"});
        lines << QStringLiteral("%1) ").arg(i % 99 + 1) + offer_label(rng, t);
    }
    if (roll(rng, 3) == 0)
        lines << QStringLiteral("0 Retour");
    return lines.join(u'\n');
}

// A choice line in many shapes: blanks, brackets, keys of every kind and length, runs of separators,
// and what follows them (blanks, digits of other scripts, letters, numbers that are no digits, the end).
QString choice_line(Rng& rng) {
    QString out = pick(rng, {"", "", " ", "  ", "\t", "\u00a0", "\u180e"});
    out += pick(rng, {"", "", "", "(", "[", "( "});
    switch (roll(rng, 8)) {
        case 0:
            out += pick(rng, {"#", "*"});
            break;
        case 1:
            out += pick(rng, {"1234", "\u06f1", "a", "\u0661\u0662\u0663"});
            break;
        default:
            out += QString::number(roll(rng, 3) ? 1 + roll(rng, 9) : roll(rng, 120));
    }
    out += pick(rng, {"", "", " ", "  "});
    const QStringList separators = {")", "]", ".", ":", "-", "\u2013", "\u2014"};
    const int run = roll(rng, 4) ? 1 : roll(rng, 4);
    for (int i = 0; i < run; ++i)
        out += pick(rng, separators);
    out += pick(rng, {" ", " ", "", "  ", "\u00a0", "5", "\u0665", "\u06f5", "_", "\u00b2", "\u216b",
                      "\u00e9", "\u0001"});
    out += roll(rng, 6) ? label(rng) : pick(rng, {"", " ", "Suite", "5 Go", "a\nb", "x\n"});
    out += pick(rng, {"", "", " ", "  ", "\t", "\u3000"});
    return out;
}

QString other_line(Rng& rng) {
    return pick(rng,
                {"", " ", "Offres", "Internet:", "Mobile ::", "valable 7 jours", "(1 Go) 200 DA", "\u0001",
                 "+ appels", "- 100 Mo", "Merci", "\u0635\u0627\u0644\u062d\u0629 30 \u064a\u0648\u0645",
                 "2Go offerts", "Choix 1:Oui 2:Non", "3:Plus tard", "Tapez 1 pour oui, 2 pour non.",
                 "Montant :", "\u0661 \u0631\u0635\u064a\u062f\u064a", "Entrez le code"}) +
           (roll(rng, 4) ? QString() : label(rng));
}

QString reply(Rng& rng) {
    QStringList lines;
    const int n = 1 + roll(rng, 8);
    for (int i = 0; i < n; ++i)
        lines << (roll(rng, 3) ? choice_line(rng) : other_line(rng));
    return lines.join(roll(rng, 5) ? QStringLiteral("\n") : QStringLiteral("\r\n"));
}

// Every character a caseless pattern with Unicode properties takes for a letter, found once per letter.
class CaselessForms {
public:
    QStringList of(QChar letter) {
        if (every_.isEmpty())
            for (char32_t c = 1; c < 0x110000; ++c)
                if (c < 0xD800 || c >= 0xE000)
                    every_ += from_ucs4(c) + u'|';
        if (!taken_.contains(letter)) {
            const QRegularExpression rx(
                QRegularExpression::escape(QString(letter)),
                QRegularExpression::UseUnicodePropertiesOption | QRegularExpression::CaseInsensitiveOption);
            QStringList found;
            for (auto it = rx.globalMatch(every_); it.hasNext();)
                found << it.next().captured(0);
            taken_.insert(letter, found);
        }
        return taken_.value(letter);
    }

private:
    QString every_;
    QHash<QChar, QStringList> taken_;
};

// The string literals of a C++ source, adjacent ones joined, the usual escapes read.
QStringList literals_of(const QString& source) {
    QStringList out;
    QString current;
    bool open_run = false;
    qsizetype i = 0;
    const qsizetype n = source.size();
    while (i < n) {
        const QChar c = source[i];
        if (c == u'/' && i + 1 < n && source[i + 1] == u'/') {
            i = source.indexOf(u'\n', i);
            if (i < 0)
                break;
            continue;
        }
        if (c == u'\'') {  // a character literal
            i = source.indexOf(u'\'', i + (i + 1 < n && source[i + 1] == u'\\' ? 3 : 2)) + 1;
            if (i <= 0)
                break;
            continue;
        }
        if (c != u'"') {
            if (!c.isSpace() && open_run) {
                if (!current.isEmpty())
                    out << current;
                current.clear();
                open_run = false;
            }
            ++i;
            continue;
        }
        ++i;
        open_run = true;
        while (i < n && source[i] != u'"') {
            QChar ch = source[i++];
            if (ch != u'\\' || i >= n) {
                current += ch;
                continue;
            }
            const QChar e = source[i++];
            auto hex = [&](int max) {
                uint v = 0;
                int k = 0;
                while (k < max && i < n && QStringView(u"0123456789abcdefABCDEF").contains(source[i])) {
                    v = v * 16 + uint(QString(source[i]).toUInt(nullptr, 16));
                    ++i;
                    ++k;
                }
                return v;
            };
            switch (e.unicode()) {
                case u'n':
                    current += u'\n';
                    break;
                case u'r':
                    current += u'\r';
                    break;
                case u't':
                    current += u'\t';
                    break;
                case u'v':
                    current += u'\v';
                    break;
                case u'f':
                    current += u'\f';
                    break;
                case u'x':
                    current += QChar(char16_t(hex(2)));
                    break;
                case u'u':
                    current += from_ucs4(hex(4));
                    break;
                case u'U':
                    current += from_ucs4(hex(8));
                    break;
                default:
                    current += e;
            }
        }
        ++i;
    }
    if (!current.isEmpty())
        out << current;
    return out;
}

// The string literals of the C++ sources under the source tree's `folders`, each with its file.
QList<std::pair<QString, QString>> literals_under(std::initializer_list<const char*> folders) {
    QList<std::pair<QString, QString>> out;
    const QDir root(QStringLiteral(PARLUNE_SOURCE_DIR));
    for (const char* folder : folders) {
        QDirIterator it(root.filePath(QString::fromLatin1(folder)),
                        {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                for (const QString& text : literals_of(QString::fromUtf8(f.readAll())))
                    out.append({it.filePath(), text});
        }
    }
    return out;
}

// The reply as the patterns read it, and each of its choices as the general reading of its label alone
// gives it (no text or title kept from the choices before); `each` then sees the choice. False at the
// first difference, the test failed.
bool read_alike(const QString& text, const std::function<void(const QList<Choice>&, qsizetype)>& each) {
    const ParsedScreen got = parse_ussd(text);
    compare_screen(got, patterns::parse_ussd(text), text);
    if (QTest::currentTestFailed())
        return false;
    for (qsizetype k = 0; k < got.choices.size(); ++k) {
        const Choice& c = got.choices[k];
        compare_choice(c, _make_choice(c.key, c.label, c.group),
                       QStringLiteral("choice %1 of [%2]").arg(k).arg(text));
        if (QTest::currentTestFailed())
            return false;
        each(got.choices, k);
    }
    return true;
}

}  // namespace

class AgainstPatternsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every character where the patterns test a class: as white space inside a price, a data volume and a
    // validity and in the title's separators, as a digit, after a unit, after a navigation word, after a
    // key and its separator, at the head of a loose label.
    void every_character_in_every_class() {
        const QList<char32_t> characters = characters_to_try();
        if (kSanitized)  // the sources were read: what they name is tried
            QVERIFY(characters.contains(0x180e) && characters.contains(0x212a) &&
                    characters.contains(0xff1a));
        int checked = 0;
        for (const char32_t c : characters) {
            const QString x = from_ucs4(c);
            const QStringList labels = {"Pass 5" + x + "DA",
                                        "Pass 2" + x + "Go 3" + x + "jours",
                                        "Pass " + x + " DA " + x + "0 Mo",
                                        "Pass 5 DA" + x,
                                        "Pass 7 j" + x + " 2 Go" + x,
                                        "Retour" + x,
                                        "Pass 5 DA (" + x + ") -" + x + "- Go",
                                        "Pr" + x + "c" + x + "dent 2 DA",
                                        "Pass validit" + x + " 7 j"};
            for (const QString& l : labels) {
                compare_choice(_make_choice("1", l), patterns::make_choice("1", l),
                               QStringLiteral("U+%1 in [%2]").arg(uint(c), 4, 16, QChar(u'0')).arg(l));
                if (QTest::currentTestFailed())
                    return;
            }
            const QStringList lines = {"4." + x + "suite", "5 " + x + "abc", "6 Six", "7" + x + "Sept",
                                       "(" + x + "8) Huit" + x};
            const LineAnalysis got = _parse_lines(lines), want = patterns::parse_lines(lines);
            QVERIFY2(got.choices == want.choices && got.loose == want.loose && got.header == want.header,
                     qPrintable(QStringLiteral("U+%1 in a choice line").arg(uint(c), 4, 16, QChar(u'0'))));
            ++checked;
        }
        QVERIFY(checked > (kSanitized ? 5000 : 100000));
    }

    // Generated labels, with and without a group title, their titles alone, and again after a joined line.
    void generated_labels_data() {
        QTest::addColumn<unsigned>("seed");
        for (unsigned seed = 1; seed <= 4; ++seed)
            QTest::addRow("seed %u", seed) << seed;
    }
    void generated_labels() {
        QFETCH(unsigned, seed);
        Rng rng(seed);
        for (int i = 0; i < 5000; ++i) {
            const QString key = pick(rng, kKeys), text = label(rng), group = pick(rng, kGroups);
            Choice got = _make_choice(key, text, group);
            Choice want = patterns::make_choice(key, text, group);
            compare_choice(got, want, QStringLiteral("label [%1] group [%2]").arg(text, group));
            if (QTest::currentTestFailed())
                return;
            QCOMPARE(_strip_info(got), patterns::strip_info(want));

            // As the parser joins a line: the label grows, the details are read again.
            const QString more = roll(rng, 2) ? label(rng) : pick(rng, kFillers);
            got.label += u' ' + more;
            want.label += u' ' + more;
            _extract_info(got);
            patterns::extract_info(want);
            compare_choice(got, want, QStringLiteral("joined label [%1]").arg(got.label));
            if (QTest::currentTestFailed())
                return;

            // A label as the parser never makes it (white space of every kind kept, line feeds).
            Choice raw_got, raw_want;
            raw_got.label = raw_want.label = label(rng) + pick(rng, {"\n", " \n ", ""}) + label(rng);
            _extract_info(raw_got);
            patterns::extract_info(raw_want);
            compare_choice(raw_got, raw_want, QStringLiteral("raw label [%1]").arg(raw_got.label));
            if (QTest::currentTestFailed())
                return;
            QCOMPARE(_strip_info(raw_got), patterns::strip_info(raw_want));
        }
    }

    // Generated replies: choice lines of every shape among headers, titles, joined lines and footers.
    void generated_replies_data() { generated_labels_data(); }
    void generated_replies() {
        QFETCH(unsigned, seed);
        Rng rng(seed * 7919);
        for (int i = 0; i < 4000; ++i) {
            const QString text = reply(rng);
            compare_screen(parse_ussd(text), patterns::parse_ussd(text), text);
            if (QTest::currentTestFailed())
                return;
            // The line analysis alone, over lines as given (a line feed may sit inside one).
            const QStringList lines = text.split(u'\r');
            const LineAnalysis got = _parse_lines(lines), want = patterns::parse_lines(lines);
            QCOMPARE(got.header, want.header);
            QCOMPARE(got.footer, want.footer);
            QCOMPARE(got.loose, want.loose);
            QCOMPARE(got.choices.size(), want.choices.size());
            for (qsizetype k = 0; k < got.choices.size(); ++k) {
                compare_choice(got.choices[k], want.choices[k],
                               QStringLiteral("lines [%1]").arg(lines.join('|')));
                if (QTest::currentTestFailed())
                    return;
            }
        }
    }

    // Menus of offers whose labels share their texts around details that change from one to the next:
    // each choice as the patterns read the reply, and as its label read alone gives it (no text or title
    // kept from the choices before).
    void generated_menus_of_offers_data() { generated_labels_data(); }
    void generated_menus_of_offers() {
        QFETCH(unsigned, seed);
        Rng rng(seed * 104729);
        int kept_titles = 0;
        for (int i = 0; i < 2000; ++i) {
            const bool same = read_alike(offer_menu(rng), [&](const QList<Choice>& choices, qsizetype k) {
                const Choice& c = choices[k];
                kept_titles += k > 0 && c.has_info() && c.title == choices[k - 1].title &&
                               c.label != choices[k - 1].label;
            });
            if (!same)
                return;
        }
        // Most of the choices follow one of the same shape.
        QVERIFY2(kept_titles > 3000, qPrintable(QString::number(kept_titles)));
    }

    // Menus of plain labels (printable ASCII, single blanks), which the scanner reads by a way of its own:
    // each choice as the patterns read the reply, and as the general reading of its label alone gives it.
    void generated_plain_menus_data() { generated_labels_data(); }
    void generated_plain_menus() {
        QFETCH(unsigned, seed);
        Rng rng(seed * 15485863);
        int details = 0;
        for (int i = 0; i < 1500; ++i) {
            QStringList lines = {QStringLiteral("Offres")};
            const int choices = 1 + roll(rng, 12);
            for (int k = 0; k < choices; ++k)
                lines << QStringLiteral("%1) ").arg(k + 1) + plain_label(rng);
            const bool same = read_alike(lines.join(u'\n'), [&](const QList<Choice>& menu, qsizetype k) {
                const Choice& c = menu[k];
                details += c.price_da.has_value() + !c.data.isEmpty() + !c.validity.isEmpty();
            });
            if (!same)
                return;
        }
        QVERIFY2(details > 5000, qPrintable(QString::number(details)));
    }

    // Every text written in the tests, the simulated modems and the screenshot galleries, as it is and
    // with its line feeds as CR LF.
    void every_text_of_the_tests() {
        int replies = 0;
        for (const auto& [file, text] : literals_under({"tests", "src/modem", "src/ui"})) {
            for (const QString& form : {text, QString(text).replace(u'\n', QStringLiteral("\r\n"))}) {
                compare_screen(parse_ussd(form), patterns::parse_ussd(form), form);
                if (QTest::currentTestFailed())
                    QFAIL(qPrintable(file));
            }
            replies += parse_ussd(text).kind == QLatin1String("menu");
        }
        QVERIFY2(replies > 100, qPrintable(QString::number(replies)));
    }

    // Labels where cutting a detail out for the title makes or moves another one: a number left before
    // the cut (after white space, a decimal mark or inside its run) meets a unit after it.
    void details_across_a_cut_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("group");
        const QStringList labels = {
            "Pass 7 12,5 DA jours",    "Pass 7  100 DA jours 30 h", "Pass 12345 678 DA jours",
            "Pass 5, 100 DA Go",       "Pass 5. 100 DA Go 2 j",     "Pass 3.100 DA Go",
            "Pass 9 2 Go jours",       "Pass 9\u00a02 Go h 1 Mo",   "Pass 1 Go 2 DA 3 jours",
            "Pass 2 DA 30 jours 1 Go", "Pass 10 000 DA 5 j",        "4 5 DA 6 Go mois",
            "Pass \u0664 5 DA jours",  "Pass 8 1 Go 2 DA Go",       "x 12 DA12 DA Go",
            "Pass 7 5 DA5 Go j"};
        for (const QString& label : labels)
            for (const QString& group : {QString(), QStringLiteral("Offres 100")})
                QTest::addRow("%s|%s", qPrintable(label), qPrintable(group)) << label << group;
    }
    void details_across_a_cut() {
        QFETCH(QString, label);
        QFETCH(QString, group);
        const Choice got = _make_choice("1", label, group);
        compare_choice(got, patterns::make_choice("1", label, group), label);
        const QString reply = "Offres\n1) " + label + "\n2) " + label + " 2";
        compare_screen(parse_ussd(reply), patterns::parse_ussd(reply), reply);
    }

    // The words of an input prompt with each letter replaced by every character the caseless pattern takes
    // for it, alone, inside a longer text and after a number; a colon at the end after each kind of white
    // space. The parser looks for the words itself before it runs the pattern.
    void prompt_words_in_every_case() {
        CaselessForms taken;
        const auto taken_for = [&](QChar letter) { return taken.of(letter); };
        const QStringList words = {"entrez",
                                   "entrer",
                                   "saisissez",
                                   "saisir",
                                   "tapez",
                                   "taper",
                                   "veuillez\u2003saisir",
                                   "introduisez",
                                   "donnez",
                                   "indiquez",
                                   "merci de saisir",
                                   "enter",
                                   "please\tenter",
                                   "type in",
                                   "type\u00a0 in",
                                   "input",
                                   "\u0623\u062f\u062e\u0644",
                                   "\u0627\u062f\u062e\u0644",
                                   "\u0625\u062f\u062e\u0627\u0644",
                                   "\u0627\u062f\u062e\u0627\u0644",
                                   "\u0627\u0643\u062a\u0628",
                                   "\u0627\u0644\u0631\u062c\u0627\u0621 \u0625\u062f\u062e\u0627\u0644",
                                   "\u064a\u0631\u062c\u0649 \u0625\u062f\u062e\u0627\u0644",
                                   "\u0627\u062e\u062a\u0631"};
        int inputs = 0;
        for (const QString& word : words) {
            for (qsizetype at = 0; at < word.size(); ++at) {
                if (word[at].isSpace())
                    continue;
                for (const QString& x : taken_for(word[at])) {
                    const QString w = word.first(at) + x + word.sliced(at + 1);
                    for (const QString& text :
                         {w, "Votre solde est de 100 DA. " + w + " le montant\n2/3 valable", "1 " + w,
                          w.first(w.size() - 1)}) {
                        const ParsedScreen got = parse_ussd(text);
                        compare_screen(got, patterns::parse_ussd(text), text);
                        if (QTest::currentTestFailed())
                            return;
                        inputs += got.kind == QLatin1String("input");
                    }
                }
            }
        }
        for (const QString& space : kSpaces + QStringList{"\n", " \n", "\u2029", "\u0085 "})
            for (const QString& text :
                 {"Montant :" + space, "Montant\uff1a" + space, "Montant :" + space + "x"}) {
                compare_screen(parse_ussd(text), patterns::parse_ussd(text), text);
                if (QTest::currentTestFailed())
                    return;
            }
        QVERIFY2(inputs > 500, qPrintable(QString::number(inputs)));
    }

    // Long replies of the benchmark's shapes.
    void long_replies() {
        QStringList priced, continued, grouped;
        for (int i = 0; i < 400; ++i) {
            priced << QStringLiteral("%1) Pass Internet %2 Go %3 DA 30 jours")
                          .arg(i % 999 + 1)
                          .arg(i % 9 + 1)
                          .arg(100 + i);
            continued << (i == 0 ? QStringLiteral("1- Liste des numeros")
                                 : QStringLiteral("0661%1 actif").arg(i, 6, 10, QChar(u'0')));
            grouped << (i % 2 ? QStringLiteral("%1. Pass %2").arg(i % 99 + 1).arg(i)
                              : QStringLiteral("Offres %1 :").arg(i));
        }
        for (const QStringList& lines : {priced, continued, grouped}) {
            const QString text = lines.join(u'\n');
            compare_screen(parse_ussd(text), patterns::parse_ussd(text), text.left(200));
        }
    }

    // The spend rating's wording, its word patterns left out when the text lacks the letters their words
    // need, against every pattern run: every text of the tests and the sources, then generated texts of
    // the lists' words, each letter at times written as another character the patterns take for it (any
    // case, an accent, Arabic letter forms, tatweel, diacritics), among other words, joined or apart.
    void spend_wording_as_every_pattern_reads_it() {
        const auto compare = [](const QString& text, const QString& where) {
            for (const char* kind : {"menu", "input"}) {
                const ParsedScreen screen{text,   QString::fromLatin1(kind), text, {}, {}, std::nullopt,
                                          nullptr};
                const SpendWording got = spend_wording(screen), want = _spend_wording_by_patterns(screen);
                const auto fields = [](const SpendWording& w) {
                    return QList<bool>{w.spend, w.question, w.amount,  w.spend_input,
                                       w.debit, w.price,    w.purchase};
                };
                if (fields(got) != fields(want))
                    QFAIL(qPrintable(QStringLiteral("%1 [%2] %3").arg(where, text.left(300)).arg(kind)));
            }
        };
        int texts = 0;
        for (const auto& [file, text] : literals_under({"tests", "src"})) {
            compare(text, file);
            if (QTest::currentTestFailed())
                return;
            ++texts;
        }
        QVERIFY2(texts > 1000, qPrintable(QString::number(texts)));

        const QStringList words = {"confirmer",
                                   "valider",
                                   "validez",
                                   "souscrire",
                                   "activez",
                                   "achat",
                                   "acheter",
                                   "paiement",
                                   "payement",
                                   "payer",
                                   "payez",
                                   "rechargez",
                                   "transferer",
                                   "envoyer",
                                   "sera debite",
                                   "sera\t debit",
                                   "debite",
                                   "facture",
                                   "deduit",
                                   "vous allez",
                                   "voulez-vous",
                                   "voulez vous",
                                   "souhaitez-vous",
                                   "montant",
                                   "code de recharge",
                                   "code voucher",
                                   "code carte",
                                   "beneficiaire",
                                   "amount",
                                   "top-up",
                                   "topup",
                                   "top up",
                                   "voucher",
                                   "debit",
                                   "100 DA",
                                   "5DZD",
                                   "12\u00a0da",
                                   "\u0665 \u062f\u062c",
                                   "3dz",
                                   "non",
                                   "annuler",
                                   "\u062a\u0623\u0643\u064a\u062f",
                                   "\u0644\u062a\u0623\u0643\u064a\u062f",
                                   "\u0627\u0644\u0627\u0634\u062a\u0631\u0627\u0643",
                                   "\u062a\u0641\u0639\u064a\u0644",
                                   "\u0634\u0631\u0627\u0621",
                                   "\u0627\u0644\u062f\u0641\u0639",
                                   "\u0627\u0644\u062f\u0641\u0639 \u0627\u0644\u0645\u0633\u0628\u0642",
                                   "\u0645\u0633\u0628\u0642 \u0627\u0644\u062f\u0641\u0639",
                                   "\u062a\u062d\u0648\u064a\u0644",
                                   "\u0634\u062d\u0646",
                                   "\u0633\u064a\u062a\u0645 \u062e\u0635\u0645",
                                   "\u0633\u064a\u062e\u0635\u0645",
                                   "\u062e\u0635\u0645",
                                   "\u0647\u0644 \u062a\u0631\u064a\u062f",
                                   "\u0647\u0644 \u062a\u0631\u063a\u0628",
                                   "\u0645\u0628\u0644\u063a",
                                   "\u0631\u0645\u0632"};
        const QStringList others = {
            "Pass",   "numero 5", "1)",         "Offre",  "Internet", "jours", "\u0627", "\u0627\u0644",
            "\u0648", "\u0641",   "\u0628",     "\u0644", "x",        "_",     "7",      "\u00e9",
            "-",      ":",        "\U0001F600", "\u0640"};
        // The characters a caseless pattern takes for a letter, and the forms that read as it.
        CaselessForms forms;
        const QHash<QChar, QStringList> marked = {{u'e', {"\u00e9", "\u00c8", "\u00ea", "e\u0301"}},
                                                  {u'a', {"\u00e0", "\u00c2"}},
                                                  {u'c', {"\u00e7"}},
                                                  {u'u', {"\u00fb", "\u00d9"}},
                                                  {u'i', {"\u00ee", "\u00ef"}},
                                                  {u'o', {"\u00f4"}},
                                                  {QChar(0x0627), {"\u0623", "\u0625", "\u0622", "\u0671"}},
                                                  {QChar(0x0647), {"\u0629"}},
                                                  {QChar(0x064a), {"\u0649"}}};
        Rng rng(20261218);
        const int rounds = kSanitized ? 2000 : 20000;
        for (int r = 0; r < rounds; ++r) {
            QString text;
            const int n = 1 + roll(rng, 4);
            for (int k = 0; k < n; ++k) {
                if (k)
                    text += pick(rng, {"", " ", "  ", "\n", "\t", "\u00a0", "'"});
                const QString part = roll(rng, 2) ? pick(rng, words) : pick(rng, others);
                for (const QChar c : part) {
                    const int how = roll(rng, 8);
                    if (how == 0 && c.isLetter())
                        text += pick(rng, forms.of(c));
                    else if (how == 1 && marked.contains(c))
                        text += pick(rng, marked.value(c));
                    else if (how == 2 && c.script() == QChar::Script_Arabic)
                        text += QString(c) + pick(rng, {"\u0640", "\u064e", "\u0651"});
                    else
                        text += c;
                }
                // A word cut short, or run on into the next.
                if (roll(rng, 6) == 0 && text.size() > 1)
                    text.chop(1);
            }
            compare(text, QStringLiteral("round %1").arg(r));
            if (QTest::currentTestFailed())
                return;
        }
    }
};

QTEST_GUILESS_MAIN(AgainstPatternsTest)
#include "test_against_patterns.moc"
