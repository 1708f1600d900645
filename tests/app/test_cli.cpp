/*
 * Checks how the program reads its arguments, first in process and then from outside. The
 * table-driven tests hand argument lists to parse_command_line and inspect the CommandLine it
 * returns: accepted lists leave exit_code unset and pass foreign words on in qt_args, help gives 0
 * with text in out_text, and errors give 2 with text in err_text. QtTest calls each slot once per
 * row of the _data slot that bears its name. The last test starts the built program and compares
 * its real exit codes and output streams.
 */
#include "app/cli.h"
#include "data_folder.h"

#include <QDir>
#include <QProcess>
#include <QtTest>

using namespace parlune::app;

class TestCli : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void accepted_data();
    void accepted();
    void help_data();
    void help();
    void errors_data();
    void errors();
    void program_exit_codes();
};

void TestCli::accepted_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("demo");
    QTest::addColumn<QString>("lang");  // empty: no value
    QTest::addColumn<QStringList>("qt");
    QTest::newRow("nothing") << QStringList{} << false << "" << QStringList{};
    QTest::newRow("demo") << QStringList{"--demo"} << true << "" << QStringList{};
    // A long option may be shortened as long as only one option fits: --d, --de and --dem all mean
    // --demo, and repeating the option changes nothing.
    QTest::newRow("--d") << QStringList{"--d"} << true << "" << QStringList{};
    QTest::newRow("--de") << QStringList{"--de"} << true << "" << QStringList{};
    QTest::newRow("--dem twice") << QStringList{"--dem", "--demo"} << true << "" << QStringList{};
    QTest::newRow("lang ar") << QStringList{"--lang", "ar"} << false << "ar" << QStringList{};
    QTest::newRow("lang=ar") << QStringList{"--lang=ar"} << false << "ar" << QStringList{};
    // A shortened --lang takes its value either way, as the next word or after an equals sign.
    QTest::newRow("--l fr") << QStringList{"--l", "fr"} << false << "fr" << QStringList{};
    QTest::newRow("--la=fr") << QStringList{"--la=fr"} << false << "fr" << QStringList{};
    // Both spellings are mixed with --demo between them: "fr" is read first, then replaced by
    // "ar".
    QTest::newRow("last lang wins") << QStringList{"--lang", "fr", "--demo", "--lang=ar"} << true << "ar"
                                    << QStringList{};
    QTest::newRow("qt options in order")
        << QStringList{"--demo", "-style", "windows", "--unknown", "x", "-reverse"} << true << ""
        << QStringList{"-style", "windows", "--unknown", "x", "-reverse"};
    QTest::newRow("qt options around ours")
        << QStringList{"-platform", "offscreen", "--lang", "ar", "word", "--demo"} << true << "ar"
        << QStringList{"-platform", "offscreen", "word"};
    // Shortening needs two dashes. With one dash, -d and -l are foreign options, so even the "ar"
    // behind -l goes to Qt and lang stays unset.
    QTest::newRow("single dash is no abbreviation")
        << QStringList{"-d", "-l", "ar"} << false << "" << QStringList{"-d", "-l", "ar"};
    // --demox is longer than --demo, so it is no abbreviation of it and passes through untouched.
    QTest::newRow("unknown long option value")
        << QStringList{"--x=1", "--demox"} << false << "" << QStringList{"--x=1", "--demox"};
    // A double dash ends the program's own options. It is handed on itself, along with what
    // follows, so "--lang en" raises no error here although it would before the dashes.
    QTest::newRow("after double dash")
        << QStringList{"--demo", "--", "--lang", "en"} << true << "" << QStringList{"--", "--lang", "en"};
    // Words that only resemble options, and even an empty word, must survive in place; dropping
    // one would shift the arguments Qt sees.
    QTest::newRow("negative number and dash")
        << QStringList{"-5", "-", ""} << false << "" << QStringList{"-5", "-", ""};
}

void TestCli::accepted() {
    QFETCH(QStringList, args);
    QFETCH(bool, demo);
    QFETCH(QString, lang);
    QFETCH(QStringList, qt);
    const CommandLine cl = parse_command_line(args);
    // An unset exit_code means the program should go on starting; on failure the parser's own
    // error text is shown.
    QVERIFY2(!cl.exit_code, qPrintable(cl.err_text));
    QCOMPARE(cl.demo, demo);
    QCOMPARE(cl.lang.value_or(QString()), lang);
    // value_or above gives the same empty string for an unset lang and for one set to "", so this
    // line is what tells them apart.
    QCOMPARE(cl.lang.has_value(), !lang.isEmpty());
    QCOMPARE(cl.qt_args, qt);
    QVERIFY(cl.out_text.isEmpty() && cl.err_text.isEmpty());
}

void TestCli::help_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("-h") << QStringList{"-h"};
    QTest::newRow("--help") << QStringList{"--help"};
    QTest::newRow("--h") << QStringList{"--h"};
    QTest::newRow("--hel") << QStringList{"--hel"};
    // Letters behind a single dash are read one by one, so the second h is just help again;
    // compare -hello among the errors.
    QTest::newRow("-hh") << QStringList{"-hh"};
    // Words are handled from left to right and help stops the reading, so the bad language after
    // it is never reported. The "error before help" row has the reverse order.
    QTest::newRow("help before an error") << QStringList{"--demo", "--help", "--lang", "en"};
}

void TestCli::help() {
    QFETCH(QStringList, args);
    const CommandLine cl = parse_command_line(args);
    QCOMPARE(cl.exit_code, std::optional<int>(0));
    QVERIFY(cl.out_text.startsWith(QStringLiteral("usage: parlune")));
    QVERIFY(cl.out_text.contains(QStringLiteral("--lang {fr,ar}")));
    QVERIFY(cl.out_text.contains(QStringLiteral("ajoute un modem SIMULE (demonstration sans materiel)")));
    QVERIFY(cl.out_text.contains(QStringLiteral("force la langue pour cette execution")));
    QVERIFY(cl.err_text.isEmpty());
}

void TestCli::errors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("line");
    QTest::newRow("lang en")
        << QStringList{"--lang", "en"}
        << "parlune: error: argument --lang: invalid choice: 'en' (choose from 'fr', 'ar')";
    QTest::newRow("lang=FR")
        << QStringList{"--lang=FR"}
        << "parlune: error: argument --lang: invalid choice: 'FR' (choose from 'fr', 'ar')";
    // Nothing after the equals sign still counts as a value, so this is an invalid choice and not
    // a missing argument.
    QTest::newRow("lang= empty")
        << QStringList{"--lang="}
        << "parlune: error: argument --lang: invalid choice: '' (choose from 'fr', 'ar')";
    QTest::newRow("lang without value")
        << QStringList{"--demo", "--lang"} << "parlune: error: argument --lang: expected one argument";
    // A word that looks like an option is not taken as the language, and the message names the
    // option in full although --la was typed.
    QTest::newRow("lang then option")
        << QStringList{"--la", "--demo"} << "parlune: error: argument --lang: expected one argument";
    QTest::newRow("lang then unknown option")
        << QStringList{"--lang", "-style"} << "parlune: error: argument --lang: expected one argument";
    QTest::newRow("value to demo") << QStringList{"--demo=x"}
                                   << "parlune: error: argument --demo: ignored explicit argument 'x'";
    QTest::newRow("value to --de") << QStringList{"--de=1"}
                                   << "parlune: error: argument --demo: ignored explicit argument '1'";
    QTest::newRow("empty value to demo")
        << QStringList{"--demo="} << "parlune: error: argument --demo: ignored explicit argument ''";
    // The first h is accepted as -h, but "ello" does not continue with a known letter, so the rest
    // is reported as an unwanted value.
    QTest::newRow("-hello") << QStringList{"-hello"}
                            << "parlune: error: argument -h/--help: ignored explicit argument 'ello'";
    // The name before the equals sign is empty, and an empty name is the beginning of all three
    // long options.
    QTest::newRow("ambiguous") << QStringList{"--=x"}
                               << "parlune: error: ambiguous option: --=x could match --help, --demo, --lang";
    QTest::newRow("error before help")
        << QStringList{"--lang", "en", "--help"}
        << "parlune: error: argument --lang: invalid choice: 'en' (choose from 'fr', 'ar')";
    // A value holding an apostrophe is shown in double quotes instead of single ones.
    QTest::newRow("quote in value")
        << QStringList{"--lang", "it's"}
        << "parlune: error: argument --lang: invalid choice: \"it's\" (choose from 'fr', 'ar')";
}

void TestCli::errors() {
    QFETCH(QStringList, args);
    QFETCH(QString, line);
    const CommandLine cl = parse_command_line(args);
    QCOMPARE(cl.exit_code, std::optional<int>(2));
    // The whole text is compared, so the usage text must come first and nothing may follow the
    // error line but one line end.
    QCOMPARE(cl.err_text, usage_text() + line + u'\n');
    QVERIFY(cl.out_text.isEmpty());
}

void TestCli::program_exit_codes() {
    DataFolder df;
    // Runs the program to its end and returns its exit code. A run that does not start, crashes or
    // exceeds 20 seconds gives -1, which matches none of the codes expected below.
    const auto run = [&](const QStringList& args, QByteArray* out = nullptr, QByteArray* err = nullptr) {
        QProcess p;
        p.start(QStringLiteral(PARLUNE_EXE), args);
        if (!p.waitForFinished(20000))
            return -1;
        if (out)
            *out = p.readAllStandardOutput();
        if (err)
            *err = p.readAllStandardError();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    QByteArray out, err;
    QCOMPARE(run({"--lang", "en"}, &out, &err), 2);
    QVERIFY(err.contains("parlune: error: argument --lang"));
    QVERIFY(out.isEmpty());
    QCOMPARE(run({"--help"}, &out, &err), 0);
    QVERIFY(out.startsWith("usage: parlune"));
    QVERIFY(!QDir(df.data()).exists());  // neither touched the data folder
    // A run that opens the window is checked in process by the start-up tests.
    QVERIFY(QDir().mkpath(df.data()));
    // A plain file where the log folder belongs makes the logging set-up fail, so this run ends
    // with 1 and a message before a window opens.
    QVERIFY(write_all(df.file(QStringLiteral("logs")), "a file"));
    QCOMPARE(run({}, nullptr, &err), 1);
    QVERIFY(!err.isEmpty());
}

#include "test_cli.moc"
QTEST_GUILESS_MAIN(TestCli)
