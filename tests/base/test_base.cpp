// Table tests of the shared helpers: the places where the obvious Qt/C++ call gives another answer.
#include "base/clock.h"
#include "base/files.h"
#include "base/format.h"
#include "base/guard.h"
#include "base/json.h"
#include "base/log.h"
#include "base/numbers.h"
#include "base/text.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <limits>

#include <cerrno>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>

#include "fifo_release.h"
#include "file_size_limit.h"
#endif

using namespace parlune::base;

namespace demo_ns {
// Lives in a namespace of its own so that the guard test can show the namespace being dropped from
// the type name in a trace.
struct CodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
}  // namespace demo_ns

// Several slots bear the name of the function they test, such as repr_real or split_lines. Inside
// the class that name means the slot, so the bodies call the tested one as
// parlune::base::repr_real. Slots ending in _data fill the table for their namesake, which runs
// once per row.
class TestBase : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // numbers
    void round_int_data();
    void round_int();
    void round_places_data();
    void round_places();
    void round_to_int64_limits();
    void repr_real_data();
    void repr_real();
    // text
    void code_points();
    void split_lines_data();
    void split_lines();
    void split_lf_keeps_empty_parts();
    void digits_data();
    void digits();
    void ascii_digits_and_escape();
    void replace_standalone_data();
    void replace_standalone();
    // format
    void format_named_data();
    void format_named();
    void format_errors();
    // clock
    void stamps();
    void parse_stamp_failures_data();
    void parse_stamp_failures();
    void naive_differences();
    // json
    void json_reader_data();
    void json_reader();
    void json_duplicate_key();
    void json_refusals_data();
    void json_refusals();
    void json_writer_exact();
    void json_lone_surrogates_round_trip_data();
    void json_lone_surrogates_round_trip();
    void json_error_is_runtime_error();
    // files
    void write_replacing_data();
    void write_replacing();
    void write_replacing_failures_data();
    void write_replacing_failures();
    void write_replacing_through_links_data();
    void write_replacing_through_links();
    void write_replacing_refuses_other_files_data();
    void write_replacing_refuses_other_files();
    void write_replacing_passes_over_left_overs_data();
    void write_replacing_passes_over_left_overs();
    void write_replacing_keeps_permissions_data();
    void write_replacing_keeps_permissions();
    void write_replacing_refuses_read_only_data();
    void write_replacing_refuses_read_only();
    void file_kinds();
    // log and guard
    void guarded_logs_type_and_message();
    void levels_below_root_dropped();
};

// An exact half goes to the even neighbour: 12.5 gives 12 and 13.5 gives 14, where std::round
// would give 13 and 14.
void TestBase::round_int_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("expected");
    QTest::newRow("12.5") << 12.5 << 12.0;
    QTest::newRow("13.5") << 13.5 << 14.0;
    QTest::newRow("62.5") << 62.5 << 62.0;
    QTest::newRow("0.5") << 0.5 << 0.0;
    QTest::newRow("-2.5") << -2.5 << -2.0;
    QTest::newRow("-0.4") << -0.4 << 0.0;
    // Only an exact half is drawn to the even side. 2.4999 and 2.5000001 lie beside it and go to
    // their nearest integer, 2 and 3.
    QTest::newRow("2.4999") << 2.4999 << 2.0;
    QTest::newRow("2.5000001") << 2.5000001 << 3.0;
}

void TestBase::round_int() {
    QFETCH(double, x);
    QFETCH(double, expected);
    const double r = round_half_even(x);
    QCOMPARE(r, expected);
    // QCOMPARE holds -0.0 and 0.0 equal, so the row for -0.4 needs this look at the sign bit.
    QVERIFY(!std::signbit(r) || r < 0);  // never -0.0
}

void TestBase::round_places_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("places");
    QTest::addColumn<QString>("text");
    // 0.25, 2.25, 6.25 and 0.75 are exact in binary, so they are true halves at one place and go
    // to the even digit: 0.2, 2.2, 6.2 and 0.8.
    QTest::newRow("0.25") << 0.25 << 1 << "0.2";
    QTest::newRow("2.25") << 2.25 << 1 << "2.2";
    QTest::newRow("6.25") << 6.25 << 1 << "6.2";
    QTest::newRow("0.75") << 0.75 << 1 << "0.8";
    // 0.15 is stored just below 0.15
    QTest::newRow("0.15") << 0.15 << 1 << "0.1";
    // Stored slightly below 2.675, so it is no half at all and goes down to 2.67. The stored value
    // decides, not the digits in the source.
    QTest::newRow("2.675") << 2.675 << 2 << "2.67";
    // The sign goes when nothing but zero is left, while -0.25 in the next row keeps it as -0.2.
    QTest::newRow("-0.04") << -0.04 << 1 << "0.0";
    QTest::newRow("-0.25") << -0.25 << 1 << "-0.2";
    // With no places asked for, the text has no decimal point either.
    QTest::newRow("12.5 to 0") << 12.5 << 0 << "12";
}

void TestBase::round_places() {
    QFETCH(double, x);
    QFETCH(int, places);
    QFETCH(QString, text);
    QCOMPARE(fixed_text(x, places), text);
    const double r = round_half_even(x, places);
    // The number form is held against the text form read back, so fixed_text and round_half_even
    // cannot drift apart.
    QCOMPARE(r, text.toDouble());
    QVERIFY(!(r == 0.0 && std::signbit(r)));
}

void TestBase::round_to_int64_limits() {
    QCOMPARE(round_to_int64(12.5), std::optional<qint64>(12));
    QCOMPARE(round_to_int64(-12.5), std::optional<qint64>(-12));
    // -2^63 is exact as a double and is the lowest qint64, so it is still inside the range.
    QCOMPARE(round_to_int64(-9223372036854775808.0),
             std::optional<qint64>(std::numeric_limits<qint64>::min()));
    // 2^63 is one more than the largest qint64. That largest value itself turns into 2^63 when
    // converted to double, so a test of the form x <= max would let this one through; the upper
    // bound has to be strict.
    QVERIFY(!round_to_int64(9223372036854775808.0));
    QVERIFY(!round_to_int64(1e19));
    // NaN fails every ordered comparison, and converting it or an infinity to an integer is
    // undefined in C++, so these must be sorted out before the cast.
    QVERIFY(!round_to_int64(std::nan("")));
    QVERIFY(!round_to_int64(std::numeric_limits<double>::infinity()));
    // Cut towards zero, not down: floor would give -3.
    QCOMPARE(trunc_to_int64(-2.9), qint64(-2));
}

// The text is the shortest one that reads back as the same double, and it keeps a fraction or an
// exponent, so a real can always be told from an integer.
void TestBase::repr_real_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<QString>("text");
    QTest::newRow("10.0") << 10.0 << "10.0";
    QTest::newRow("0.15") << 0.15 << "0.15";
    // Exponent form begins at 1e16. 1e15 and 9999999999999998 are still written out in full with
    // ".0".
    QTest::newRow("1e16") << 1e16 << "1e+16";
    QTest::newRow("1e15") << 1e15 << "1000000000000000.0";
    QTest::newRow("0.0001") << 0.0001 << "0.0001";
    // Below 0.0001 the exponent form takes over, with at least two digits in the exponent.
    QTest::newRow("1e-05") << 1e-05 << "1e-05";
    QTest::newRow("-2.5") << -2.5 << "-2.5";
    QTest::newRow("1e22") << 1e22 << "1e+22";
    QTest::newRow("123456789.123") << 123456789.123 << "123456789.123";
    QTest::newRow("0.0") << 0.0 << "0.0";
    // The sum is not the double nearest to 0.3, and it takes 17 digits to tell the two apart.
    QTest::newRow("0.1+0.2") << 0.1 + 0.2 << "0.30000000000000004";
    QTest::newRow("1.5e-07") << 1.5e-07 << "1.5e-07";
    QTest::newRow("1.25e+100") << 1.25e100 << "1.25e+100";
    QTest::newRow("max") << 1.7976931348623157e308 << "1.7976931348623157e+308";
    // The smallest positive double, where a single digit already identifies the value.
    QTest::newRow("denormal") << 5e-324 << "5e-324";
    QTest::newRow("9999999999999998") << 9999999999999998.0 << "9999999999999998.0";
    QTest::newRow("-1e-05") << -1e-05 << "-1e-05";
    QTest::newRow("12.0") << 12.0 << "12.0";
}

void TestBase::repr_real() {
    QFETCH(double, x);
    QFETCH(QString, text);
    // Qualified, since the bare name would be this slot.
    QCOMPARE(parlune::base::repr_real(x), text);
}

void TestBase::code_points() {
    const QString s = QStringLiteral("a\U0001F600b");  // a, an emoji (two UTF-16 units), b
    QCOMPARE(s.size(), 4);
    QCOMPARE(cp_len(s), 3);
    QCOMPARE(cp_left(s, 1), QStringLiteral("a"));
    // Two code points are three UTF-16 units here. Cutting by units would leave half an emoji at
    // the end.
    QCOMPARE(cp_left(s, 2), QStringLiteral("a\U0001F600"));
    QCOMPARE(cp_left(s, 3), s);
    // Asking for more than there is gives the whole text, and asking for 0 gives an empty one.
    QCOMPARE(cp_left(s, 99), s);
    QCOMPARE(cp_left(s, 0), QString());
    QCOMPARE(cp_len(QString()), 0);
    // A lone high surrogate counts as one code point and is not glued to what follows.
    const QString lone = QString(QChar(0xD83D)) + u'x';
    // The high half is followed by a letter and so has no partner; it counts by itself, and the
    // letter counts as well.
    QCOMPARE(cp_len(lone), 2);
    QCOMPARE(cp_left(lone, 1).size(), 1);
    QCOMPARE(cp_len(QStringLiteral("عربي")), 4);
    // Every string of up to nine units of a letter, a high half and a low half: pairs inside the blocks of
    // units looked at together and across their edges, halves alone at either end.
    const auto one_by_one = [](const QString& text) {
        // The plain reference to compare with: one step per code point, with one extra unit
        // skipped when a high half is directly followed by a low one.
        qsizetype n = 0;
        for (qsizetype i = 0; i < text.size(); ++i, ++n)
            if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                ++i;
        return n;
    };
    // One unit of each sort that matters to the count: an ordinary one, a high half and a low
    // half.
    const QChar units[] = {QChar(u'a'), QChar(0xD83D), QChar(0xDE00)};
    for (int length = 0; length <= 9; ++length) {
        int count = 1;
        // Three choices per position give 3^length strings, 19683 of them at length nine.
        for (int k = 0; k < length; ++k)
            count *= 3;
        for (int code = 0; code < count; ++code) {
            QString text;
            // The code is read as a base-3 number, lowest digit first. At length 2, code 5 gives
            // the digits 2 and 1, so a low half followed by a high half.
            for (int k = 0, c = code; k < length; ++k, c /= 3)
                text += units[c % 3];
            QCOMPARE(cp_len(text), one_by_one(text));
        }
    }
}

void TestBase::split_lines_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    // All eleven kinds of break in one text. The letter after each hex escape matters: g, h and i
    // are no hex digits and end the escape, while a letter from a to f would be swallowed by it.
    QTest::newRow("all separators") << QStringLiteral(
                                           "a\nb\r\nc\rd\ve\ff\x1cg\x1dh\x1ei\u0085j\u2028k\u2029l")
                                    << QStringList{"a", "b", "c", "d", "e", "f",
                                                   "g", "h", "i", "j", "k", "l"};
    // A break ends a line and does not open a new one, so a final break adds no empty line.
    QTest::newRow("final break") << QStringLiteral("a\n") << QStringList{"a"};
    QTest::newRow("empty") << QString() << QStringList{};
    // One break ends one empty line, while the empty text in the row before has no line at all.
    QTest::newRow("only break") << QStringLiteral("\n") << QStringList{""};
    QTest::newRow("empty middle") << QStringLiteral("a\n\nb") << QStringList{"a", "", "b"};
    QTest::newRow("crlf pairs") << QStringLiteral("a\r\n\r\nb") << QStringList{"a", "", "b"};
    // The first CR stands alone and the second forms a pair with the LF, so there are two breaks
    // and not three.
    QTest::newRow("cr then crlf") << QStringLiteral("\r\r\n") << QStringList{"", ""};
    // Only CR followed by LF is a pair. In the reverse order each one counts, which leaves an
    // empty line between them.
    QTest::newRow("lf cr is two") << QStringLiteral("a\n\rb") << QStringList{"a", "", "b"};
    QTest::newRow("no break") << QStringLiteral("abc") << QStringList{"abc"};
}

void TestBase::split_lines() {
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(parlune::base::split_lines(text), lines);
}

// Unlike split_lines, only LF separates, and n breaks always give n + 1 parts: three breaks give
// four parts here, and the empty text gives one empty part.
void TestBase::split_lf_keeps_empty_parts() {
    QCOMPARE(split_lf(QStringLiteral("a\n\nb\n")), (QStringList{"a", "", "b", ""}));
    // A CR is ordinary text for this function and stays inside the part.
    QCOMPARE(split_lf(QStringLiteral("a\rb")), (QStringList{"a\rb"}));
    QCOMPARE(split_lf(QString()), (QStringList{""}));
}

void TestBase::digits_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<bool>("ok");
    QTest::newRow("ascii") << "12" << qint64(12) << true;
    // Decimal digits of any script count with their value, even mixed within one number.
    QTest::newRow("arabic-indic") << QStringLiteral("١٢") << qint64(12) << true;
    QTest::newRow("eastern arabic-indic") << QStringLiteral("۱۲") << qint64(12) << true;
    QTest::newRow("mixed scripts") << QStringLiteral("1٢۳") << qint64(123) << true;
    QTest::newRow("fullwidth") << QStringLiteral("１２") << qint64(12) << true;
    QTest::newRow("max") << "9223372036854775807" << std::numeric_limits<qint64>::max() << true;
    // One above the largest qint64. The overflow has to be noticed while the digits are added up,
    // since a wrapped value would look like a valid number.
    QTest::newRow("overflow") << "9223372036854775808" << qint64(0) << false;
    QTest::newRow("far overflow") << "99999999999999999999999" << qint64(0) << false;
    QTest::newRow("empty") << "" << qint64(0) << false;
    QTest::newRow("blank inside") << "1 2" << qint64(0) << false;
    // Only digits are accepted, so a result is never negative.
    QTest::newRow("sign") << "-1" << qint64(0) << false;
    // Unicode gives the superscript two a digit value but does not class it as a decimal digit, so
    // a lookup by value alone would wrongly take it.
    QTest::newRow("superscript is no digit") << QStringLiteral("1²") << qint64(0) << false;
    QTest::newRow("leading zeros") << "0007" << qint64(7) << true;
}

void TestBase::digits() {
    QFETCH(QString, text);
    QFETCH(qint64, value);
    QFETCH(bool, ok);
    const auto r = parse_digits(text);
    QCOMPARE(r.has_value(), ok);
    // The 0 in the refused rows is only a filler. Reading *r without a value would be undefined.
    if (ok)
        QCOMPARE(*r, value);
}

void TestBase::ascii_digits_and_escape() {
    // The U prefix makes a whole code point, which is what allows the check on a digit outside the
    // first plane below.
    QCOMPARE(digit_value(U'٣'), 3);
    QCOMPARE(digit_value(U'۷'), 7);
    QCOMPARE(digit_value(U'\U0001D7CE'), 0);  // mathematical bold zero
    QCOMPARE(digit_value(U'a'), -1);
    QCOMPARE(digit_value(U'Ⅻ'), -1);  // a number, not a digit
    // Digits of any script become their ASCII form and everything else is dropped, separators and
    // letters included.
    QCOMPARE(ascii_digits(QStringLiteral("٠٦ 12-x۹")), QStringLiteral("06129"));
    // Both kinds of quote are escaped, so the result can stand in an attribute value whichever
    // quote encloses it.
    QCOMPARE(html_escape(QStringLiteral("<a href='x'>&\"")),
             QStringLiteral("&lt;a href=&#x27;x&#x27;&gt;&amp;&quot;"));
}

// The part is replaced only where it makes up a whole number. Matching a bare substring would
// punch holes in phone numbers and amounts that happen to contain the same digits.
void TestBase::replace_standalone_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("expected");
    QTest::newRow("alone") << "code 1234 faux"
                           << "1234"
                           << "code * faux";
    QTest::newRow("whole text") << "1234"
                                << "1234"
                                << "*";
    // Letters and punctuation are not digits, so a PIN glued to a word is still found.
    QTest::newRow("beside letters and signs") << "PIN1234, (1234)."
                                              << "1234"
                                              << "PIN*, (*).";
    // The phone number 0555123456 contains 1234 in its middle and must come through whole.
    QTest::newRow("inside a number") << "vers 0555123456"
                                     << "1234"
                                     << "vers 0555123456";
    QTest::newRow("digit before") << "51234 DA"
                                  << "1234"
                                  << "51234 DA";
    QTest::newRow("digit after") << "12345 DA"
                                 << "1234"
                                 << "12345 DA";
    QTest::newRow("arabic-indic digit before") << "\u06691234"
                                               << "1234"
                                               << "\u06691234";
    QTest::newRow("arabic-indic digit after") << "1234\u0660 x"
                                              << "1234"
                                              << "1234\u0660 x";
    // U+1D7CE MATHEMATICAL BOLD DIGIT ZERO, a digit outside the first plane.
    QTest::newRow("digit beyond the first plane") << "1234\U0001D7CE"
                                                  << "1234"
                                                  << "1234\U0001D7CE";
    // The counterpart of the row before: the neighbour is again a surrogate pair but stands for a
    // letter. Only reading the full code point tells the two apart.
    QTest::newRow("letter beyond the first plane") << "1234\U0001D400"
                                                   << "1234"
                                                   << "*\U0001D400";
    // Each half has a digit on one side, so the run is one eight-digit number and neither half is
    // replaced.
    QTest::newRow("repeated run") << "12341234"
                                  << "1234"
                                  << "12341234";
    // The search goes on after a match and after a refusal: both lone codes are replaced and the
    // phone number between them is not.
    QTest::newRow("alone and inside") << "1234 et 0612345678 et 1234"
                                      << "1234"
                                      << "* et 0612345678 et *";
    // The amount 10000 ends in 0000 and is kept, since a digit stands directly before the match.
    QTest::newRow("all zeros") << "Montant 10000 DA, code 0000"
                               << "0000"
                               << "Montant 10000 DA, code *";
    // An empty part would match at every position, so the text comes back unchanged.
    QTest::newRow("empty part") << "1234"
                                << ""
                                << "1234";
    // A decimal, date or time separator between the PIN and a digit makes one number of them.
    QTest::newRow("decimal point") << "Votre solde est de 1234.50 DA"
                                   << "1234"
                                   << "Votre solde est de 1234.50 DA";
    QTest::newRow("decimal comma") << "Solde: 1500,00 DA"
                                   << "1500"
                                   << "Solde: 1500,00 DA";
    // The Arabic decimal separator joins digits as the point and the comma do, here with the
    // digits in Arabic-Indic form as well.
    QTest::newRow("arabic decimal separator") << "الرصيد ١٢٣٤٫٥٠ دج"
                                              << "1234"
                                              << "الرصيد ١٢٣٤٫٥٠ دج";
    // The rule holds on the left side too: in 9,1234 a comma and a digit come before the match. In
    // 1.234 the point interrupts the digits, so there is no match to begin with.
    QTest::newRow("grouped thousands") << "Solde 1.234 DA, 9,1234 Go"
                                       << "1234"
                                       << "Solde 1.234 DA, 9,1234 Go";
    // The slash before 2026 has the digit 2 beyond it, so the year belongs to the date.
    QTest::newRow("year of a date") << "Valable jusqu'au 17/12/2026 a 14:57"
                                    << "2026"
                                    << "Valable jusqu'au 17/12/2026 a 14:57";
    QTest::newRow("date with dashes and points") << "le 2026-12-17, le 17.12.2026"
                                                 << "2026"
                                                 << "le 2026-12-17, le 17.12.2026";
    // The colon joins on either side: seconds follow in the first time, hours come before in the
    // second.
    QTest::newRow("time") << "a 1457:30 et 10:1457"
                          << "1457"
                          << "a 1457:30 et 10:1457";
    // A separator joins only when a digit stands beyond it. Here a blank, another sign or the end
    // of the text follows, so these are plain punctuation and the code is replaced each time.
    QTest::newRow("separator without a digit beyond") << "Code: 1234. Code 1234, merci. 1234/ -1234- 1234:"
                                                      << "1234"
                                                      << "Code: *. Code *, merci. */ -*- *:";
    // A letter beyond the dash does not make a number either, so both are replaced.
    QTest::newRow("separator beside a letter") << "ref A-1234 et 1234-B"
                                               << "1234"
                                               << "ref A-* et *-B";
    // Every digit is read as its ASCII digit: the PIN is found in any script, and in any script beside it.
    QTest::newRow("arabic-indic pin") << "رمزك ١٢٣٤ خاطئ"
                                      << "1234"
                                      << "رمزك * خاطئ";
    QTest::newRow("eastern arabic-indic pin") << "کد ۱۲۳۴ غلط"
                                              << "1234"
                                              << "کد * غلط";
    QTest::newRow("pin of mixed scripts") << "code ١2٣4 faux"
                                          << "1234"
                                          << "code * faux";
    // Four digits of two UTF-16 units each: the match is eight units long and all of them give way
    // to the one star.
    QTest::newRow("pin beyond the first plane") << "code \U0001D7CF\U0001D7D0\U0001D7D1\U0001D7D2 faux"
                                                << "1234"
                                                << "code * faux";
    // The part is normalised like the text, so it does not matter in which script the PIN was
    // typed.
    QTest::newRow("pin given in arabic-indic digits") << "code 1234 et ١٢٣٤"
                                                      << "١٢٣٤"
                                                      << "code * et *";
    // The whole-number rule still applies after the digits are normalised: the phone number
    // contains the PIN and is kept.
    QTest::newRow("arabic-indic number holding the pin") << "رقم ٠٥٥٥١٢٣٤٥٦"
                                                         << "1234"
                                                         << "رقم ٠٥٥٥١٢٣٤٥٦";
    // A star is no number separator, so the 1234 between "*" and "#" stands alone. The result has
    // two stars in a row: the one of the typed code and the replacement.
    QTest::newRow("typed code") << "*710*0555123456*500*1234#"
                                << "1234"
                                << "*710*0555123456*500**#";
}

void TestBase::replace_standalone() {
    QFETCH(QString, text);
    QFETCH(QString, part);
    QFETCH(QString, expected);
    QCOMPARE(parlune::base::replace_standalone(text, part, QStringLiteral("*")), expected);
}

void TestBase::format_named_data() {
    QTest::addColumn<QString>("templ");
    QTest::addColumn<NamedArgs>("args");
    QTest::addColumn<QString>("expected");
    QTest::newRow("two names") << "{a} et {b}" << NamedArgs{{"a", 1}, {"b", "x"}} << "1 et x";
    // An inserted value is not scanned again. With a second pass the "{b}" that came from a would
    // turn into "B".
    QTest::newRow("one pass") << "{a}/{b}" << NamedArgs{{"a", "{b}"}, {"b", "B"}} << "{b}/B";
    QTest::newRow("typed code stays")
        << "Code {code}" << NamedArgs{{"code", "{operator}"}} << "Code {operator}";
    QTest::newRow("double braces") << "{{a}}" << NamedArgs{{"a", 1}} << "{a}";
    // Read from the left, "{{" is a literal brace, "{a}" the name and "}}" the closing literal,
    // which gives {1}.
    QTest::newRow("braces around value") << "{{{a}}}" << NamedArgs{{"a", 1}} << "{1}";
    // Booleans are written with a capital letter, unlike QVariant's own "true" and "false".
    QTest::newRow("bool") << "{t}/{f}" << NamedArgs{{"t", true}, {"f", false}} << "True/False";
    // Reals keep their fraction, so 10.0 does not shrink to 10.
    QTest::newRow("real") << "{x} {y}" << NamedArgs{{"x", 10.0}, {"y", 0.15}} << "10.0 0.15";
    // Beyond 32 bits, so narrowing the value to int on the way would show.
    QTest::newRow("int64") << "{n}" << NamedArgs{{"n", qint64(9000000000)}} << "9000000000";
    // Arguments the template does not use are no error; a name without an argument is one, as
    // format_errors shows.
    QTest::newRow("unused ignored") << "{a}" << NamedArgs{{"a", "x"}, {"zzz", 1}} << "x";
    QTest::newRow("repeated") << "{a}{a}" << NamedArgs{{"a", "x"}} << "xx";
    QTest::newRow("non-ascii") << "{n} دج" << NamedArgs{{"n", 500}} << "500 دج";
}

void TestBase::format_named() {
    QFETCH(QString, templ);
    QFETCH(NamedArgs, args);
    QFETCH(QString, expected);
    QCOMPARE(parlune::base::format_named(templ, args), expected);
}

void TestBase::format_errors() {
    // Caught by hand because the name carried by the exception is checked. The first placeholder
    // is valid, so the error has to come from the second and no half-filled text is returned.
    try {
        parlune::base::format_named(QStringLiteral("{a} {missing}"), {{"a", 1}});
        QFAIL("no error");
    } catch (const MissingKeyError& e) {
        QCOMPARE(e.name(), QStringLiteral("missing"));
    }
    // A brace that opens or closes nothing is an error of the template. A literal one has to be
    // doubled.
    QVERIFY_THROWS_EXCEPTION(FormatError, parlune::base::format_named(QStringLiteral("a { b"), {}));
    QVERIFY_THROWS_EXCEPTION(FormatError, parlune::base::format_named(QStringLiteral("a } b"), {}));
}

void TestBase::stamps() {
    // 999 milliseconds, so rounding to the nearest second would show as :08. The stamp cuts them
    // off.
    const QDateTime fixed(QDate(2024, 5, 1), QTime(4, 3, 7, 999));
    {
        // The replaced clock lasts for this block only, and both now_stamp and now_local follow
        // it.
        ScopedWallClock clock([&] { return fixed; });
        QCOMPARE(now_stamp(), QStringLiteral("2024-05-01 04:03:07"));
        QCOMPARE(now_local(), fixed);
    }
    QVERIFY(now_local() != fixed);  // the system clock is back
    // The year is filled up to four digits. Stamps are compared as text, and that works only when
    // every field has a fixed width.
    QCOMPARE(stamp(QDateTime(QDate(999, 1, 2), QTime(23, 0, 0))), QStringLiteral("0999-01-02 23:00:00"));
    const auto p = parse_stamp(QStringLiteral("2024-05-01 14:03:07"));
    // Checked before p is dereferenced in the lines below.
    QVERIFY(p);
    QCOMPARE(p->date(), QDate(2024, 5, 1));
    QCOMPARE(p->time(), QTime(14, 3, 7));
    // Stamps compare as text in time order.
    QVERIFY(QStringLiteral("2024-05-01 09:59:59") < QStringLiteral("2024-05-01 10:00:00"));
}

void TestBase::parse_stamp_failures_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("30 February") << "2024-02-30 00:00:00";
    // Refused because the one-digit month breaks the fixed width that ordering by text depends on.
    QTest::newRow("one-digit month") << "2024-5-01 14:03:07";
    QTest::newRow("T separator") << "2024-05-01T14:03:07";
    // Midnight is hour 0 of the next day; hour 24 is not taken as another way to write it.
    QTest::newRow("hour 24") << "2024-05-01 24:00:00";
    QTest::newRow("trailing blank") << "2024-05-01 14:03:07 ";
    QTest::newRow("fraction") << "2024-05-01 14:03:07.5";
    QTest::newRow("words") << "yesterday at noon";
}

void TestBase::parse_stamp_failures() {
    QFETCH(QString, text);
    QVERIFY(!parse_stamp(text));
    // An unreadable stamp on either side gives no difference at all, and not a 0 that would look
    // like two equal times.
    QVERIFY(!stamp_diff_seconds(text, QStringLiteral("2024-05-01 14:03:07")));
    QVERIFY(!stamp_diff_seconds(QStringLiteral("2024-05-01 14:03:07"), text));
}

// In zones that move from 02:00 to 03:00 on 31 March 2024, only one second passes between the
// first two stamps. The expected answer is the difference of the fields, one hour and one second,
// 3601.
void TestBase::naive_differences() {
    // Wall-clock fields only: a daylight-saving night counts its civil hours.
    QCOMPARE(stamp_diff_seconds(QStringLiteral("2024-03-31 01:59:59"), QStringLiteral("2024-03-31 03:00:00")),
             std::optional<qint64>(3601));
    QCOMPARE(stamp_diff_seconds(QStringLiteral("2024-10-27 02:30:00"), QStringLiteral("2024-10-27 02:30:00")),
             std::optional<qint64>(0));
    QCOMPARE(stamp_diff_seconds(QStringLiteral("2023-12-31 23:59:59"), QStringLiteral("2024-01-01 00:00:01")),
             std::optional<qint64>(2));
    // 2024 is a leap year, so 29 February lies between the two dates and makes it two days. The
    // sign is negative because the second stamp is the earlier one.
    QCOMPARE(stamp_diff_seconds(QStringLiteral("2024-03-01 00:00:00"), QStringLiteral("2024-02-28 00:00:00")),
             std::optional<qint64>(-2 * 86400));
    const QDateTime local(QDate(2024, 3, 31), QTime(2, 30, 0));
    QCOMPARE(naive(local).time(), QTime(2, 30, 0));
    // The fields are carried over unchanged and labelled as UTC, which has no daylight saving.
    // That is what makes a plain subtraction count civil hours on any machine.
    QCOMPARE(naive(local).timeSpec(), Qt::UTC);
}

void TestBase::json_reader_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("value");  // text form for the scalar kinds
    using K = Json::Kind;
    // A fraction or an exponent makes a number a Real, even a whole one; without either it is an
    // Int. The settings loader depends on this difference.
    QTest::newRow("60.0 real") << QByteArray("60.0") << int(K::Real) << "60.0";
    QTest::newRow("60 int") << QByteArray("60") << int(K::Int) << "60";
    QTest::newRow("exponent real") << QByteArray("6e1") << int(K::Real) << "60.0";
    QTest::newRow("capital exponent") << QByteArray("1E+2") << int(K::Real) << "100.0";
    // An integer has no negative zero, so the sign is lost.
    QTest::newRow("negative zero int") << QByteArray("-0") << int(K::Int) << "0";
    // An integer too big for 64 bits is not refused but becomes the nearest Real, while the
    // largest qint64 in the next row is still an Int.
    QTest::newRow("beyond 64 bits") << QByteArray("99999999999999999999") << int(K::Real) << "1e+20";
    QTest::newRow("int64 max") << QByteArray("9223372036854775807") << int(K::Int) << "9223372036854775807";
    QTest::newRow("true") << QByteArray(" true ") << int(K::Bool) << "true";
    QTest::newRow("null") << QByteArray("null") << int(K::Null) << "";
    // The JSON standard has no NaN or infinities; this reader takes them by these names.
    QTest::newRow("NaN") << QByteArray("NaN") << int(K::Real) << "nan";
    QTest::newRow("-Infinity") << QByteArray("-Infinity") << int(K::Real) << "-inf";
    // A raw string literal, so the backslashes reach the parser and are not consumed by the C++
    // compiler.
    QTest::newRow("escapes") << QByteArray(R"("a\"b\\c\/\n\u00e9")") << int(K::String) << "a\"b\\c/\né";
    // Two escapes that form a pair are joined into one character, not kept as two halves.
    QTest::newRow("surrogate pair") << QByteArray(R"("\ud83d\ude00")") << int(K::String)
                                    << QStringLiteral("\U0001F600");
    QTest::newRow("raw utf-8") << QByteArray("\"\xd8\xb9\xd8\xb1\"") << int(K::String)
                               << QStringLiteral("عر");
    QTest::newRow("whitespace around") << QByteArray("\r\n\t {} \n") << int(K::Object) << "";
    // A thousand levels are within the nesting limit; the refusals table has the side beyond it,
    // with 200000.
    QTest::newRow("deep but allowed") << QByteArray(1000, '[') + QByteArray(1000, ']') << int(K::Array) << "";
}

void TestBase::json_reader() {
    QFETCH(QByteArray, text);
    QFETCH(int, kind);
    QFETCH(QString, value);
    QString err;
    const auto j = parse_json(text, &err);
    // The parser's own message is shown when a row fails. It also has to hold before j is
    // dereferenced.
    QVERIFY2(j, qPrintable(err));
    QCOMPARE(int(j->kind()), kind);
    switch (j->kind()) {
        case Json::Kind::Real:
            // Compared as text, which also works for NaN, a value that is not equal to itself.
            QCOMPARE(parlune::base::repr_real(j->as_real()), value);
            break;
        case Json::Kind::Int:
            QCOMPARE(QString::number(j->as_int()), value);
            break;
        case Json::Kind::Bool:
            QCOMPARE(j->as_bool() ? QStringLiteral("true") : QStringLiteral("false"), value);
            break;
        case Json::Kind::String:
            QCOMPARE(j->as_string(), value);
            break;
        // Null, arrays and objects have no scalar value to compare, so the check of the kind above
        // is all they get.
        default:
            break;
    }
}

void TestBase::json_duplicate_key() {
    const auto j = parse_json(R"({"a": 1, "b": 2, "a": 3})");
    QVERIFY(j);
    const auto& o = j->as_object();
    QCOMPARE(o.size(), 2);
    // An object is an ordered list of pairs. A repeated key overwrites the value in its first
    // place, so two members remain out of three.
    QCOMPARE(o[0].first, QStringLiteral("a"));  // first place kept
    QCOMPARE(o[0].second.as_int(), 3);          // last value wins
    QCOMPARE(o[1].first, QStringLiteral("b"));
    QCOMPARE(j->find(QStringLiteral("a"))->as_int(), 3);
    // Names are matched with their case, and a missing one gives a null pointer that callers have
    // to test.
    QVERIFY(!j->find(QStringLiteral("A")));
}

// Text that a lenient reader might let pass. Each row must be refused as a whole, with a reason.
void TestBase::json_refusals_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("BOM") << QByteArray("\xEF\xBB\xBF{}");
    QTest::newRow("invalid utf-8") << QByteArray("{\"a\": \"\xff\"}");
    // A lead byte that announces a second byte, followed by the closing quote.
    QTest::newRow("cut utf-8") << QByteArray("\"\xd8\"");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("trailing comma array") << QByteArray("[1,]");
    QTest::newRow("trailing comma object") << QByteArray("{\"a\": 1,}");
    QTest::newRow("extra data") << QByteArray("{} x");
    QTest::newRow("single quotes") << QByteArray("'a'");
    QTest::newRow("leading zero") << QByteArray("01");
    QTest::newRow("bare point") << QByteArray("1.");
    QTest::newRow("leading point") << QByteArray(".5");
    // Control characters inside a string must be escaped; a raw tab is one of them.
    QTest::newRow("raw tab in string") << QByteArray("\"a\tb\"");
    QTest::newRow("short unicode escape") << QByteArray(R"("\u12")");
    // Common number converters accept a sign or leading blanks, so "+12a" and " 12a" would pass as
    // hexadecimal. Exactly four hex digits are required.
    QTest::newRow("signed unicode escape") << QByteArray(R"("\u+12a")");
    QTest::newRow("blank unicode escape") << QByteArray(R"("\u 12a")");
    QTest::newRow("bad escape") << QByteArray(R"("\x41")");
    QTest::newRow("unquoted key") << QByteArray("{a: 1}");
    QTest::newRow("unterminated") << QByteArray("{\"a\": [1, 2}");
    QTest::newRow("comment") << QByteArray("{} // x");
    // Balanced brackets, so the depth alone is the reason for the refusal.
    QTest::newRow("nested too deep") << QByteArray(200000, '[') + QByteArray(200000, ']');
    QTest::newRow("open too deep") << QByteArray(200000, '{');
}

void TestBase::json_refusals() {
    QFETCH(QByteArray, text);
    QString err;
    QVERIFY(!parse_json(text, &err));
    // A refusal without a reason would leave the log line about an unreadable file with no cause.
    QVERIFY(!err.isEmpty());
}

void TestBase::json_writer_exact() {
    // A key outside ASCII, to show that names are written as raw UTF-8 just as values are.
    Json::Object inner{{"k\u00e9", Json::string("v")}, {"n", Json::null()}};
    // Members are written in the order given here, not sorted, and the exact comparison below
    // depends on that.
    Json doc = Json::object({
        {"text", Json::string(QStringLiteral("q\"b\\n\nt\t\x01 عربي"))},
        {"real", Json::real(10.0)},
        {"small", Json::real(0.15)},
        {"int", Json::integer(180)},
        {"neg", Json::integer(-3)},
        {"flag", Json::boolean(false)},
        {"empty_list", Json::array({})},
        {"empty_map", Json::object({})},
        {"list", Json::array({Json::string("*100#"), Json::integer(1), Json::array({})})},
        {"map", Json::object(inner)},
    });
    const QByteArray expected =
        "{\n"
        "  \"text\": \"q\\\"b\\\\n\\nt\\t\\u0001 \xd8\xb9\xd8\xb1\xd8\xa8\xd9\x8a\",\n"
        "  \"real\": 10.0,\n"
        "  \"small\": 0.15,\n"
        "  \"int\": 180,\n"
        "  \"neg\": -3,\n"
        "  \"flag\": false,\n"
        "  \"empty_list\": [],\n"
        "  \"empty_map\": {},\n"
        "  \"list\": [\n"
        "    \"*100#\",\n"
        "    1,\n"
        "    []\n"
        "  ],\n"
        "  \"map\": {\n"
        "    \"k\xc3\xa9\": \"v\",\n"
        "    \"n\": null\n"
        "  }\n"
        "}";
    QCOMPARE(dump_json(doc, 2), expected);
    // What is written reads back the same.
    QCOMPARE(*parse_json(expected), doc);
    QCOMPARE(dump_json(Json::array({}), 2), QByteArray("[]"));
}

void TestBase::json_lone_surrogates_round_trip_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("value");
    // The first unit of the high range and the first of the low range. A row below adds 0xDBFF,
    // the last high one, to cover the other edge.
    const QChar high(char16_t(0xD800)), low(char16_t(0xDC00));
    QTest::newRow("high then letter") << QByteArray("\"\\ud800x\"") << QString(high) + u'x';
    QTest::newRow("low alone") << QByteArray("\"a\\udc00\"") << QStringLiteral("a") + low;
    // Both halves are present but in the wrong order, so they form no character and each is
    // escaped by itself.
    QTest::newRow("low before high") << QByteArray("\"\\udc00\\ud800\"") << QString(low) + high;
    QTest::newRow("high at end") << QByteArray("\"\\udbff\"") << QString(QChar(char16_t(0xDBFF)));
    // A proper pair is one character, written raw.
    QTest::newRow("pair") << QByteArray("\"\xf0\x9f\x98\x80\"") << QStringLiteral("\U0001F600");
}

void TestBase::json_lone_surrogates_round_trip() {
    QFETCH(QByteArray, text);
    QFETCH(QString, value);
    const auto doc = parse_json(text);
    QVERIFY(doc);
    QCOMPARE(doc->as_string(), value);
    // Written back as it was read: an escape for a surrogate without its partner, never "?".
    const QByteArray written = dump_json(*doc);
    // Both sides are lowered because the hex digits of an escape may be written in either case
    // with the same meaning.
    QCOMPARE(written.toLower(), text.toLower());
    QCOMPARE(*parse_json(written), *doc);
}

void TestBase::json_error_is_runtime_error() {
    // Handlers that catch std::runtime_error or std::exception thereby take a JSON error too.
    QVERIFY((std::is_base_of_v<std::runtime_error, JsonError>));
    QString err;
    QVERIFY(!parse_json("[1, 2", &err));
    // Positions count from 0. The text has five characters, so position 5 is its end, the place
    // where a comma or a bracket was due.
    QCOMPARE(err, QStringLiteral("Expecting ',' delimiter: char 5"));
}

namespace {

// A missing file and an empty one both give empty bytes. Where the difference matters, a test also
// looks at the folder listing or at QFile::exists.
QByteArray file_bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// WriteOnly creates the file or empties an existing one. The result is true only when all the
// bytes were accepted.
bool put_file(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace

void TestBase::write_replacing_data() {
    QTest::addColumn<QByteArray>("before");  // "-": no file yet
    QTest::newRow("new file") << QByteArray("-");
    // Much longer than the new content, so writing over it without cutting would leave a tail of
    // z.
    QTest::newRow("longer file replaced whole") << QByteArray(100000, 'z');
    QTest::newRow("empty file") << QByteArray();
}

void TestBase::write_replacing() {
    QFETCH(QByteArray, before);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("out.txt"));
    // "-" stands for no file at all, because an empty array already means an empty file in the
    // last row.
    if (before != "-")
        QVERIFY(put_file(target, before));
    // The pieces are written one after the other with nothing between them, and "\r\n" must arrive
    // as it is, without any conversion of line ends.
    write_file_replacing(target, {QByteArrayView("head;"), QByteArrayView("body\r\n")});
    QCOMPARE(file_bytes(target), QByteArray("head;body\r\n"));
    // The complete listing, so that a temporary file left under any name would show.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("out.txt")});
    // Writing nothing is a valid request and must leave an empty file. file_bytes cannot tell that
    // from a missing one, but the listing two lines down can.
    write_file_replacing(target, QByteArray());
    QCOMPARE(file_bytes(target), QByteArray());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("out.txt")});
    // replace_file gives back an error text, or no value on success, hence the negation.
    QVERIFY(!replace_file(target, dir.filePath(QStringLiteral("moved.txt"))));
    QVERIFY(!QFile::exists(target));
    // The first call has moved the file away, so the same source is now missing and the system's
    // own text for that is expected.
    QCOMPARE(*replace_file(target, dir.filePath(QStringLiteral("again.txt"))), qt_error_string(ENOENT));
}

void TestBase::write_replacing_failures_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("cause");
    QTest::newRow("no room left while writing") << QStringLiteral("limit") << qt_error_string(EFBIG);
    QTest::newRow("target is a folder")
        << QStringLiteral("target folder") << QStringLiteral("not a regular file");
}

void TestBase::write_replacing_failures() {
    QFETCH(QString, how);
    QFETCH(QString, cause);
    QTemporaryDir dir;
    // Not const: the folder row points it at something else, and old.csv is then a bystander that
    // must not change either.
    QString target = dir.filePath(QStringLiteral("old.csv"));
    const QByteArray before = "previous export\r\n";
    QVERIFY(put_file(target, before));
    // 64 KB against a limit of 4096 bytes, so the write fails with part of the data already out.
    const QByteArray big(64 * 1024, 'x');
    QString message;
    {
#ifdef Q_OS_WIN
        if (how == QLatin1String("limit"))
            QSKIP("a full disk is played with a file size limit, which Windows does not have");
#else
        // An optional, so that the limit is set for one row only and still lasts to the end of the
        // block. old.csv is written before it, free of any limit.
        std::optional<FileSizeLimit> limit;
        if (how == QLatin1String("limit")) {
            limit.emplace(4096);
            QVERIFY(limit->ok());
        }
#endif
        if (how == QLatin1String("target folder")) {
            target = dir.filePath(QStringLiteral("folder"));
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
        }
        try {
            write_file_replacing(target, {QByteArrayView("head"), QByteArrayView(big)});
            QFAIL("no error");
        } catch (const FileWriteError& e) {
            message = QString::fromUtf8(e.what());
            // The exception carries the path as the caller gave it.
            QCOMPARE(e.path(), target);
        }
    }
    // The system's cause, not "Unknown error"; the previous file whole; no temporary file left.
    QCOMPARE(message, target + QStringLiteral(": ") + cause);
    QCOMPARE(file_bytes(dir.filePath(QStringLiteral("old.csv"))), before);
    QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    left.sort();
    // Listed in sorted order, since the listing it is compared with has been sorted.
    const QStringList expected = how == QLatin1String("target folder")
                                     ? QStringList{QStringLiteral("folder"), QStringLiteral("old.csv")}
                                     : QStringList{QStringLiteral("old.csv")};
    QCOMPARE(left, expected);
}

namespace {

// Every entry under `dir`, recursively, with "/" after a folder and "@" after a link: what a write left.
QStringList tree(const QString& dir) {
    QStringList out;
    // Hidden and System bring in dot files, pipes and broken links, which a plain listing leaves
    // out. Links to folders are not entered, because FollowSymlinks is not asked for.
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString name = QDir(dir).relativeFilePath(info.filePath());
        // The link is tested first: isDir() follows links, so a link to a folder would otherwise
        // be marked as a folder.
        out << name + (info.isSymbolicLink() ? QStringLiteral("@")
                       : info.isDir()        ? QStringLiteral("/")
                                             : QString());
    }
    // QDirIterator promises no order, and two lists are to be compared.
    out.sort();
    return out;
}

}  // namespace

void TestBase::write_replacing_through_links_data() {
    // The target is "out.csv" in folder "a"; "b" is a second folder. `link` is what "a/out.csv" points to
    // ("" for no link), relative to "a"; `file` is the linked file the new bytes must reach, relative to
    // the temporary folder.
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("exists");
    // The control row without a link. It is the only one on Windows, where this test makes no
    // links.
    QTest::newRow("plain file") << QString() << QStringLiteral("a/out.csv") << true;
#ifndef Q_OS_WIN
    QTest::newRow("link to a file beside it")
        << QStringLiteral("real.csv") << QStringLiteral("a/real.csv") << true;
    QTest::newRow("link to a file in another folder")
        << QStringLiteral("../b/real.csv") << QStringLiteral("b/real.csv") << true;
    // Two steps: out.csv names hop.csv beside it, and hop.csv names the real file in "b".
    // Following one link only would replace hop.csv.
    QTest::newRow("link to a link to a file")
        << QStringLiteral("hop.csv") << QStringLiteral("b/real.csv") << true;
    // The linked file is not there yet. It must come to be where the link points, and the link
    // must not be replaced by a file.
    QTest::newRow("link to a missing file")
        << QStringLiteral("../b/new.csv") << QStringLiteral("b/new.csv") << false;
#endif
}

// A link stays a link: the file it names gets the new bytes, in its own folder, and no temporary file
// is left anywhere.
void TestBase::write_replacing_through_links() {
    QFETCH(QString, link);
    QFETCH(QString, file);
    QFETCH(bool, exists);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("a")) && QDir(dir.path()).mkpath(QStringLiteral("b")));
    const QString target = dir.filePath(QStringLiteral("a/out.csv"));
    if (exists)
        QVERIFY(put_file(dir.filePath(file), "previous export\r\n"));
#ifndef Q_OS_WIN
    if (!link.isEmpty()) {
        // The table names only the first link, so the second one is made here.
        if (link == QLatin1String("hop.csv"))
            QCOMPARE(::symlink("../b/real.csv",
                               QFile::encodeName(dir.filePath(QStringLiteral("a/hop.csv"))).constData()),
                     0);
        // A relative link is resolved from the folder that holds it, here "a", and not from the
        // working folder.
        QCOMPARE(::symlink(QFile::encodeName(link).constData(), QFile::encodeName(target).constData()), 0);
    }
#endif
    // Taken after the setting up, so that any later difference is due to the write.
    const QStringList before = tree(dir.path());
    write_file_replacing(target, {QByteArrayView("head;"), QByteArrayView("body\r\n")});
    QCOMPARE(file_bytes(dir.filePath(file)), QByteArray("head;body\r\n"));
    QCOMPARE(file_bytes(target), QByteArray("head;body\r\n"));
    // Reading the target gives the same bytes whether it is a link or a plain file, so only this
    // check shows that the link itself survived.
    QCOMPARE(QFileInfo(target).isSymbolicLink(), !link.isEmpty());
    // One change is allowed: the file that the dangling link named. Appended at the end, it has to
    // be sorted into its place.
    QStringList after = before;
    if (!exists)
        after << file;
    after.sort();
    QCOMPARE(tree(dir.path()), after);
}

void TestBase::write_replacing_refuses_other_files_data() {
    // `kind` is what the target is: "folder" or "fifo"; `through` names it through a link.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("through");
    QTest::newRow("folder") << QStringLiteral("folder") << false;
#ifndef Q_OS_WIN
    QTest::newRow("link to a folder") << QStringLiteral("folder") << true;
    // A pipe can be made by any user, whereas a device node normally needs an administrator.
    QTest::newRow("fifo, as a device would be") << QStringLiteral("fifo") << false;
    QTest::newRow("link to a fifo") << QStringLiteral("fifo") << true;
#endif
}

// Anything that exists and is not a regular file is refused before a byte is written, and stays
// what it was.
void TestBase::write_replacing_refuses_other_files() {
    QFETCH(QString, kind);
    QFETCH(bool, through);
    Q_UNUSED(through)  // links are made on Unix only
    QTemporaryDir dir;
    const QString thing = dir.filePath(QStringLiteral("thing"));
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("thing")));
        // A file inside, so that a folder emptied or replaced on the way would show in the tree.
        QVERIFY(put_file(dir.filePath(QStringLiteral("thing/inside.txt")), "kept"));
    }
#ifndef Q_OS_WIN
    if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(thing).constData(), 0600), 0);
    const QString target = through ? dir.filePath(QStringLiteral("out.csv")) : thing;
    // The link text is relative and so means the entry beside the link.
    if (through)
        QCOMPARE(::symlink("thing", QFile::encodeName(target).constData()), 0);
#else
    const QString target = thing;
#endif
    const QStringList before = tree(dir.path());
    try {
        write_file_replacing(target, {QByteArrayView("head;"), QByteArrayView("body\r\n")});
        QFAIL("no error");
    } catch (const FileWriteError& e) {
        // The message names the path that was asked for, the link and not what it leads to.
        QCOMPARE(QString::fromUtf8(e.what()), target + QStringLiteral(": not a regular file"));
        QCOMPARE(e.path(), target);
    }
    QCOMPARE(tree(dir.path()), before);
    if (kind == QLatin1String("folder"))
        QVERIFY(QFileInfo(thing).isDir());
#ifndef Q_OS_WIN
    struct stat st {};
    // lstat looks at the entry itself, so a link put in its place would not pass for the pipe.
    QCOMPARE(::lstat(QFile::encodeName(thing).constData(), &st), 0);
    // Holds for both kinds: the pipe must still be a pipe, and the folder must not have become
    // one.
    QCOMPARE(kind == QLatin1String("fifo"), S_ISFIFO(st.st_mode));
#endif
}

void TestBase::write_replacing_passes_over_left_overs_data() {
    // What lies at a name an earlier writer used for its temporary file ("out.csv.tmp", or "out.tmp" as
    // the settings once used): `kind` is "file", "folder", "link" (to a file elsewhere), "dangling" (a
    // link to a missing file elsewhere) or "fifo".
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    // Two names with five kinds each make ten rows on Unix, and two kinds each make four on
    // Windows.
    for (const char* name : {"out.csv.tmp", "out.tmp"}) {
        QTest::addRow("file at %s", name) << QString::fromLatin1(name) << QStringLiteral("file");
        QTest::addRow("folder at %s", name) << QString::fromLatin1(name) << QStringLiteral("folder");
#ifndef Q_OS_WIN
        QTest::addRow("link at %s", name) << QString::fromLatin1(name) << QStringLiteral("link");
        QTest::addRow("dangling link at %s", name) << QString::fromLatin1(name) << QStringLiteral("dangling");
        QTest::addRow("fifo at %s", name) << QString::fromLatin1(name) << QStringLiteral("fifo");
#endif
    }
}

// Whatever lies at an old temporary name is left as it is and never opened: a link there does not carry
// the bytes elsewhere, a pipe does not hold the write, a user's file is not emptied.
void TestBase::write_replacing_passes_over_left_overs() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("a")) &&
            QDir(dir.path()).mkpath(QStringLiteral("elsewhere")));
    const QString target = dir.filePath(QStringLiteral("a/out.csv"));
    QVERIFY(put_file(target, "previous export\r\n"));
    const QString left = dir.filePath(QStringLiteral("a/") + name);
    // Outside the folder of the target, so bytes carried through the link would land somewhere the
    // write has no business to be.
    const QString victim = dir.filePath(QStringLiteral("elsewhere/victim.txt"));
    if (kind == QLatin1String("file"))
        QVERIFY(put_file(left, "a user's own notes"));
    if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(left));
#ifndef Q_OS_WIN
    if (kind == QLatin1String("link") || kind == QLatin1String("dangling")) {
        // Only the "link" row creates the file. In the "dangling" row it stays missing, and
        // opening the link for writing would create it.
        if (kind == QLatin1String("link"))
            QVERIFY(put_file(victim, "kept as it is"));
        QCOMPARE(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(left).constData()), 0);
    }
    if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(left).constData(), 0600), 0);
#endif
    const QStringList before = tree(dir.path());
    // Empty in the rows where this file does not exist. There the tree comparison below is what
    // shows that it was not created.
    const QByteArray victim_before = file_bytes(victim);
    QString error;
    // The exception is caught inside and kept as text, so the outcome can be judged after the
    // timed call has returned.
    auto write = [&] {
        try {
            write_file_replacing(target, {QByteArrayView("head;"), QByteArrayView("body\r\n")});
        } catch (const FileWriteError& e) {
            error = QString::fromUtf8(e.what());
        }
    };
#ifndef Q_OS_WIN
    // Opening a pipe for writing blocks until a reader comes, so a write that opened the left-over
    // could wait without end. Five seconds are allowed for it to finish by itself.
    QVERIFY2(ends_without_help(std::chrono::seconds(5), {left}, write), "the write waited on the pipe");
#else
    write();
#endif
    QCOMPARE(error, QString());
    QCOMPARE(file_bytes(target), QByteArray("head;body\r\n"));
    QCOMPARE(tree(dir.path()), before);  // nothing added, nothing taken away
    QCOMPARE(file_bytes(victim), victim_before);
    if (kind == QLatin1String("file"))
        QCOMPARE(file_bytes(left), QByteArray("a user's own notes"));
    // entry_kind does not follow links, so the linked and the dangling row both expect Link.
    QCOMPARE(entry_kind(left), kind == QLatin1String("file")     ? FileKind::Regular
                               : kind == QLatin1String("folder") ? FileKind::Folder
                               : kind == QLatin1String("fifo")   ? FileKind::Fifo
                                                                 : FileKind::Link);
}

void TestBase::write_replacing_keeps_permissions_data() {
    QTest::addColumn<int>("mode");  // of the file replaced; 0 for a new file
#ifndef Q_OS_WIN
    QTest::newRow("0600, a settings file holding protected PINs") << 0600;
    QTest::newRow("0640") << 0640;
    QTest::newRow("0644") << 0644;
    QTest::newRow("0755") << 0755;
    // A umask normally takes some of these bits from a new file, so they survive only when the
    // mode is set explicitly after creation.
    QTest::newRow("0666") << 0666;
#endif
    QTest::newRow("new file") << 0;
}

// The new file has the replaced file's permissions, also through a link; a new file has those of any
// file the process creates.
void TestBase::write_replacing_keeps_permissions() {
    QFETCH(int, mode);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("settings.json"));
    const QString plain = dir.filePath(QStringLiteral("plain.txt"));
    // Shows which mode an ordinary new file gets under the present umask, without having to read
    // the umask.
    QVERIFY(put_file(plain, "made the ordinary way"));
#ifndef Q_OS_WIN
    if (mode) {
        QVERIFY(put_file(target, "old"));
        // Set with chmod because the umask limits the mode given at creation but has no say here.
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), mode_t(mode)), 0);
    }
#endif
    write_file_replacing(target, QByteArray("new"));
    QCOMPARE(file_bytes(target), QByteArray("new"));
#ifndef Q_OS_WIN
    // 07777 takes in the set-user, set-group and sticky bits along with the nine usual ones. A
    // file that cannot be examined gives -1.
    auto mode_of = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    // Compared as octal text, so a failure reads 600 and not 384.
    QCOMPARE(QString::number(mode_of(target), 8), QString::number(mode ? mode : mode_of(plain), 8));
    if (mode) {
        // Through a link: the linked file keeps its mode.
        const QString link = dir.filePath(QStringLiteral("link.json"));
        // The link is made after the first write, so this second round starts from a file that has
        // already been replaced once.
        QCOMPARE(::symlink("settings.json", QFile::encodeName(link).constData()), 0);
        write_file_replacing(link, QByteArray("newer"));
        QCOMPARE(file_bytes(target), QByteArray("newer"));
        QCOMPARE(QString::number(mode_of(target), 8), QString::number(mode, 8));
    }
#else
    Q_UNUSED(mode)
    QCOMPARE(QFileInfo(target).permissions(), QFileInfo(plain).permissions());
#endif
}

void TestBase::write_replacing_refuses_read_only_data() {
    QTest::addColumn<bool>("through");  // named through a link
    QTest::newRow("read-only file") << false;
#ifndef Q_OS_WIN
    QTest::newRow("link to a read-only file") << true;
#endif
}

// A file its owner marked read-only is refused with a clear cause, on every system alike (even for an
// administrator, whom the system would let write), and stays as it was.
void TestBase::write_replacing_refuses_read_only() {
    QFETCH(bool, through);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("kept.csv"));
    QVERIFY(put_file(file, "previous export\r\n"));
    // Read rights for everybody and no right to write for anyone, the form that counts as
    // read-only on both kinds of system.
    QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadUser |
                                            QFileDevice::ReadGroup | QFileDevice::ReadOther));
    QString target = file;
#ifndef Q_OS_WIN
    if (through) {
        target = dir.filePath(QStringLiteral("link.csv"));
        QCOMPARE(::symlink("kept.csv", QFile::encodeName(target).constData()), 0);
    }
#else
    Q_UNUSED(through)
#endif
    const QStringList before = tree(dir.path());
    try {
        write_file_replacing(target, QByteArray("new"));
        QFAIL("no error");
    } catch (const FileWriteError& e) {
        // As with the other refusals, the message bears the path that was passed in, which may be
        // the link.
        QCOMPARE(QString::fromUtf8(e.what()), target + QStringLiteral(": read-only file"));
    }
    QCOMPARE(file_bytes(file), QByteArray("previous export\r\n"));
    QCOMPARE(tree(dir.path()), before);
    // The mark itself must survive: the writer may not lift it on the way, not even when it then
    // gives up.
    QVERIFY(!QFileInfo(file).permission(QFileDevice::WriteOwner));
    // Windows refuses to delete a read-only file, so without this the temporary folder could not
    // be removed.
    QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
}

// What a path names, with and without following a link, and how the log names it.
void TestBase::file_kinds() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("file"));
    QVERIFY(put_file(file, "x"));
    QCOMPARE(file_kind(file), FileKind::Regular);
    QCOMPARE(file_kind(dir.path()), FileKind::Folder);
    QCOMPARE(file_kind(dir.filePath(QStringLiteral("none"))), FileKind::Missing);
    QCOMPARE(entry_kind(dir.filePath(QStringLiteral("none"))), FileKind::Missing);
    // These two calls pass by not throwing. A missing file is accepted because it may be about to
    // be created.
    require_regular_or_missing(file);
    require_regular_or_missing(dir.filePath(QStringLiteral("none")));
    try {
        require_regular_or_missing(dir.path());
        QFAIL("no error");
    } catch (const NotRegularFileError& e) {
        QCOMPARE(e.kind(), FileKind::Folder);
        // The path is shown with the system's separators, and the French words name the kind that
        // was found.
        QCOMPARE(QString::fromUtf8(e.what()),
                 QDir::toNativeSeparators(dir.path()) +
                     QStringLiteral(" n'est pas un fichier ordinaire : c'est un dossier"));
    }
#ifndef Q_OS_WIN
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString link = dir.filePath(QStringLiteral("link"));
    // The relative link text means the pipe beside it, in the same folder.
    QCOMPARE(::symlink("fifo", QFile::encodeName(link).constData()), 0);
    const QString dangling = dir.filePath(QStringLiteral("dangling"));
    QCOMPARE(::symlink("none", QFile::encodeName(dangling).constData()), 0);
    QCOMPARE(file_kind(fifo), FileKind::Fifo);
    // file_kind follows the link and reports the pipe; entry_kind in the next line reports the
    // link itself.
    QCOMPARE(file_kind(link), FileKind::Fifo);
    QCOMPARE(entry_kind(link), FileKind::Link);
    // What a dangling link leads to is missing, yet its name is taken. Code that wants to know
    // whether a name is free has to ask entry_kind.
    QCOMPARE(file_kind(dangling), FileKind::Missing);
    QCOMPARE(entry_kind(dangling), FileKind::Link);
    QCOMPARE(file_kind(QStringLiteral("/dev/null")), FileKind::Device);
    QCOMPARE(kind_text(FileKind::Fifo), QStringLiteral("un tube nommé (FIFO)"));
    // The check follows links as well, so a pipe cannot slip in behind one.
    QVERIFY_THROWS_EXCEPTION(NotRegularFileError, require_regular_or_missing(link));
#endif
}

void TestBase::guarded_logs_type_and_message() {
    LogCapture cap;
    const Logger log(QStringLiteral("parlune.test"));
    // guarded gives false when the call throws and keeps the exception to itself; the log then
    // holds the given message, with the exception in the trace.
    QVERIFY(!guarded(log, QStringLiteral("Erreur de test"), [] { throw std::runtime_error("boom"); }));
    QVERIFY(!guarded(log, QStringLiteral("Erreur typee"), [] { throw demo_ns::CodeError("code.invalid"); }));
    // Not derived from std::exception, so only a catch-all handler stops it and there is no what()
    // to quote. The trace is therefore checked only for not being empty.
    QVERIFY(!guarded(log, QStringLiteral("Erreur inconnue"), [] { throw 42; }));
    int ran = 0;
    // True when nothing is thrown. The message, "jamais", must not be logged, which the count of
    // three records below confirms.
    QVERIFY(guarded(log, QStringLiteral("jamais"), [&] { ++ran; }));
    QCOMPARE(ran, 1);
    const auto recs = cap.records();
    QCOMPARE(recs.size(), 3);
    QCOMPARE(recs[0].level, LogLevel::Error);
    QCOMPARE(recs[0].name, QStringLiteral("parlune.test"));
    QCOMPARE(recs[0].message, QStringLiteral("Erreur de test"));
    // The type without its namespace, a colon and the text of the exception.
    QCOMPARE(recs[0].trace, QStringLiteral("runtime_error: boom"));
    QCOMPARE(recs[1].trace, QStringLiteral("CodeError: code.invalid"));  // namespaces dropped
    QCOMPARE(recs[2].message, QStringLiteral("Erreur inconnue"));
    QVERIFY(!recs[2].trace.isEmpty());
    QCOMPARE(exception_text(std::invalid_argument("x")), QStringLiteral("invalid_argument: x"));
}

void TestBase::levels_below_root_dropped() {
    LogCapture cap;
    const Logger log(QStringLiteral("parlune.test"));
    // Below the level of the root logger, so it is dropped, while info and the levels above it get
    // through.
    log.debug(QStringLiteral("hidden"));
    log.info(QStringLiteral("shown"));
    log.warning(QStringLiteral("warned"));
    QCOMPARE(cap.messages(), (QStringList{"shown", "warned"}));
    // Index 1, because the dropped debug line left no record behind.
    QCOMPARE(cap.records()[1].level, LogLevel::Warning);
    QCOMPARE(QString::fromLatin1(level_name(LogLevel::Warning)), QStringLiteral("WARNING"));
    // Filtering by a logger name that wrote nothing gives an empty list.
    QCOMPARE(cap.messages(QStringLiteral("other")), QStringList());
}

// Needs no display: only a core application is created for the run.
QTEST_GUILESS_MAIN(TestBase)
#include "test_base.moc"
