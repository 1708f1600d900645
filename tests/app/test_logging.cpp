/*
 * Checks logging from the text of a single line up to the complete set-up. The first tests call
 * the two formatters and drive a RotatingFileHandler directly on files in temporary folders, with
 * sizes worked out to the character. The later ones go through setup_logging, so a record travels
 * from a Logger to logs/app.log in the data folder. Log handlers are shared by the whole process,
 * so a test that sets them up has to call teardown_logging before the next one starts.
 */
#include "app/config.h"
#include "app/logging.h"
#include "base/files.h"
#include "base/log.h"
#include "data_folder.h"

#ifndef Q_OS_WIN
#include <sys/stat.h>

#include "fifo_release.h"
#endif

#include <QDir>
#include <QRegularExpression>
#include <QtTest>
#include <thread>
#include <vector>

using namespace parlune::app;
using parlune::base::LogLevel;
using parlune::base::LogRecord;

namespace {

// Builds a record with a fixed time and logger name, so the length of a formatted line depends
// only on level, message and trace.
LogRecord record(const QString& message, LogLevel level = LogLevel::Info, const QString& trace = QString()) {
    return LogRecord{QDateTime(QDate(2024, 5, 1), QTime(14, 3, 7, 42)), level, QStringLiteral("parlune.test"),
                     message, trace};
}

#ifdef Q_OS_WIN
// The line end counts towards the size of a record. The tests subtract its length from the
// message, so a record has the same total length on either platform.
const QByteArray kEol = "\r\n";
#else
const QByteArray kEol = "\n";
#endif

// The prefix of a file line in front of the message: "2024-05-01 14:03:07,042 INFO parlune.test: ".
const int kPrefix = 43;

// Lists the log and its numbered older files sorted by name, so app.log comes first; comparing the
// whole list also catches a file too many.
QStringList log_files(const QString& dir) {
    return QDir(dir).entryList({QStringLiteral("app.log*")}, QDir::Files, QDir::Name);
}

}  // namespace

class TestLogging : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void line_formats();
    void rotation_threshold_counts_characters();
    void rotation_keeps_four_files();
    void appends_to_earlier_log();
    void records_never_mix_across_threads();
    void setup_writes_file_at_info();
    void setup_rotates_at_one_million();
    void setup_refuses_file_named_logs();
    void setup_refuses_odd_log_file_data();
    void setup_refuses_odd_log_file();
};

void TestLogging::line_formats() {
    QCOMPARE(format_file_record(record(QStringLiteral("Démarrage"))),
             QStringLiteral("2024-05-01 14:03:07,042 INFO parlune.test: Démarrage"));
    // A trace goes on a line of its own below the message, without a second prefix.
    QCOMPARE(
        format_file_record(record(QStringLiteral("x"), LogLevel::Error, QStringLiteral("ValueError: bad"))),
        QStringLiteral("2024-05-01 14:03:07,042 ERROR parlune.test: x\nValueError: bad"));
    QCOMPARE(format_console_record(record(QStringLiteral("attention"), LogLevel::Warning)),
             QStringLiteral("WARNING:parlune.test:attention"));
    QCOMPARE(format_console_record(record(QStringLiteral("x"), LogLevel::Error, QStringLiteral("E: y"))),
             QStringLiteral("ERROR:parlune.test:x\nE: y"));
    // With an empty message only the prefix remains: 24 characters of time, 5 for "INFO " and 14
    // for "parlune.test: " make 43. The size tests below rely on this number, and it holds for
    // INFO only.
    QCOMPARE(format_file_record(record(QString())).size(), kPrefix);
}

// The file is rotated before a record is written when its present size plus the new record, line
// end included, reaches the limit. The blocks test 199 against 200, then exactly 200, then letters
// that take two bytes.
void TestLogging::rotation_threshold_counts_characters() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("app.log"));
    const int eol = int(kEol.size());
    {
        RotatingFileHandler h(path, 200, 3);
        // 100 characters, 100 bytes: 0 + 100 < 200.
        h.emit(record(QString(100 - kPrefix - eol, u'a')));
        // The size is read from disk while the handler is still open, so each record must have
        // been written out by the time emit returns.
        QCOMPARE(QFileInfo(path).size(), qint64(100));
        // 99 characters: 100 + 99 < 200, no rotation.
        h.emit(record(QString(99 - kPrefix - eol, u'b')));
        QCOMPARE(log_files(dir.path()), QStringList{"app.log"});
        QCOMPARE(QFileInfo(path).size(), qint64(199));
        // 1 character more than 0 bytes left: 199 + 1 reaches 200, rotation.
    }
    {
        QTemporaryDir d2;
        const QString p2 = d2.filePath(QStringLiteral("app.log"));
        RotatingFileHandler h(p2, 200, 3);
        h.emit(record(QString(100 - kPrefix - eol, u'a')));
        h.emit(record(QString(100 - kPrefix - eol, u'b')));  // 100 + 100 reaches 200
        // The earlier record moved to app.log.1 and the one that triggered the rotation opened a
        // fresh app.log; no record is split between the two.
        QCOMPARE(log_files(d2.path()), (QStringList{"app.log", "app.log.1"}));
        QVERIFY(read_all(p2).contains("bbbb"));
        QVERIFY(read_all(p2 + QStringLiteral(".1")).contains("aaaa"));
        QVERIFY(!read_all(p2).contains("aaaa"));
    }
    {
        // Characters, not bytes: 60 characters of two bytes each count as 60.
        QTemporaryDir d3;
        const QString p3 = d3.filePath(QStringLiteral("app.log"));
        RotatingFileHandler h(p3, 200, 3);
        h.emit(record(QString(100 - kPrefix - eol, u'a')));
        h.emit(record(QString(99 - kPrefix - eol, u'é')));  // 99 characters, 155 bytes: 100 + 99 < 200
        QCOMPARE(log_files(d3.path()), QStringList{"app.log"});
        // The file is past 200 bytes and was still not rotated. Had the second record been counted
        // in bytes, the first one would already be in app.log.1.
        QVERIFY(QFileInfo(p3).size() > 200);
        h.emit(record(QStringLiteral("c")));  // 255 bytes already: rotation
        QCOMPARE(log_files(d3.path()), (QStringList{"app.log", "app.log.1"}));
    }
}

void TestLogging::rotation_keeps_four_files() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("app.log"));
    // A record here is 43 + 8 + 60 characters plus the line end, at least 112. One fits under 150
    // but two do not, so each record after the first causes a rotation.
    RotatingFileHandler h(path, 150, 3);
    for (int i = 0; i < 20; ++i)
        h.emit(record(QStringLiteral("line %1 ").arg(i, 2, 10, QChar(u'0')) + QString(60, u'x')));
    QCOMPARE(log_files(dir.path()), (QStringList{"app.log", "app.log.1", "app.log.2", "app.log.3"}));
    // Each file holds one record of about 110 bytes; the newest in app.log, older ones by number.
    QVERIFY(read_all(path).contains("line 19 "));
    QVERIFY(read_all(path + QStringLiteral(".1")).contains("line 18 "));
    QVERIFY(read_all(path + QStringLiteral(".2")).contains("line 17 "));
    QVERIFY(read_all(path + QStringLiteral(".3")).contains("line 16 "));
    const QByteArray one = read_all(path);
    QVERIFY(one.startsWith("2024-05-01 14:03:07,042 INFO parlune.test: line 19 "));
    QVERIFY(one.endsWith(kEol));
}

void TestLogging::appends_to_earlier_log() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("app.log"));
    QVERIFY(write_all(path, "earlier run" + kEol));
    {
        // The limit is far away, so opening the handler must neither rotate nor empty the existing
        // file. The block closes the handler before the file is read.
        RotatingFileHandler h(path, 1000000, 3);
        h.emit(record(QStringLiteral("new run")));
    }
    QCOMPARE(read_all(path),
             "earlier run" + kEol + "2024-05-01 14:03:07,042 INFO parlune.test: new run" + kEol);
}

void TestLogging::records_never_mix_across_threads() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("app.log"));
    // The 1200 records come to less than 160 KB, so no rotation can move lines to another file and
    // upset the count.
    RotatingFileHandler h(path, 100000000, 3);
    // Records made beforehand: only the writing runs on the threads.
    std::vector<std::vector<LogRecord>> work(4);
    // Each thread gets its own filler letter, "a" for thread 0 up to "d" for thread 3, so a line
    // pieced together from two threads can be recognised.
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 300; ++i)
            work[size_t(t)].push_back(
                record(QStringLiteral("t%1 %2 ").arg(t).arg(i) + QString(80, QChar(u'a' + t))));
    std::vector<std::thread> threads;
    // The thread number is captured by value because the loop goes on changing it; handler and
    // records are shared by reference and must outlive the threads.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&h, &work, t] {
            for (const LogRecord& r : work[size_t(t)])
                h.emit(r);
        });
    // Joining comes before reading, so all records are in the file, and before h and work go out
    // of scope.
    for (auto& th : threads)
        th.join();
    const QStringList lines =
        QString::fromUtf8(read_all(path)).split(QString::fromLatin1(kEol), Qt::SkipEmptyParts);
    // 4 threads times 300 records: a lost or broken line changes the count.
    QCOMPARE(lines.size(), 1200);
    // The back-reference asks for 79 more of the first filler letter, 80 in all, and the anchors
    // allow nothing before or after.
    static const QRegularExpression whole(
        QStringLiteral("^2024-05-01 14:03:07,042 INFO parlune\\.test: t(\\d) \\d+ ([a-d])\\2{79}$"),
        QRegularExpression::UseUnicodePropertiesOption);
    for (const QString& l : lines) {
        const auto m = whole.match(l);
        QVERIFY2(m.hasMatch(), qPrintable(l));
        // The letter must belong to the thread named in the line: "c" minus "a" is 2, so the line
        // has to begin with t2.
        QCOMPARE(m.captured(2)[0].unicode() - u'a', m.captured(1).toInt());
    }
}

void TestLogging::setup_writes_file_at_info() {
    DataFolder df;
    QVERIFY(!parlune::base::has_log_handlers());
    setup_logging();
    setup_logging();  // handlers exist: unchanged, no second copy of each line
    const parlune::base::Logger log(QStringLiteral("parlune.config"));
    log.debug(QStringLiteral("invisible"));
    log.info(QStringLiteral("Paramètres chargés"));
    log.log(LogLevel::Error, QStringLiteral("Historique inaccessible"), QStringLiteral("OSError: disque"));
    // Teardown comes before the file is read and also leaves the process without handlers for the
    // next test.
    teardown_logging();
    QVERIFY(!parlune::base::has_log_handlers());
    const QString text = QString::fromUtf8(read_all(df.file(QStringLiteral("logs/app.log"))));
    // The anchors cover the whole file, so the debug message must be absent and each other line
    // present once, even after two set-ups. \R accepts the line end of either platform.
    static const QRegularExpression line(
        QStringLiteral(
            "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d,\\d{3} INFO parlune\\.config: Paramètres chargés\\R"
            "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d,\\d{3} ERROR parlune\\.config: Historique "
            "inaccessible\\R"
            "OSError: disque\\R$"),
        QRegularExpression::UseUnicodePropertiesOption);
    QVERIFY2(line.match(text).hasMatch(), qPrintable(text));
    QCOMPARE(parlune::base::root_level(), LogLevel::Info);
}

void TestLogging::setup_rotates_at_one_million() {
    DataFolder df;
    QVERIFY(QDir().mkpath(df.file(QStringLiteral("logs"))));
    const QString path = df.file(QStringLiteral("logs/app.log"));
    // 999,900 bytes already: a line of 99 characters stays below the limit, the next one reaches it.
    QVERIFY(write_all(path, QByteArray(999899, 'o') + '\n'));
    // The large file has to be in place before this call, since the handler takes the existing
    // size into account.
    setup_logging();
    const parlune::base::Logger log(QStringLiteral("parlune.t"));
    const int prefix = 40;  // "yyyy-MM-dd HH:mm:ss,zzz INFO parlune.t: "
    // The line is 99 characters with its line end, and 999,900 + 99 = 999,999 stays one below the
    // limit.
    log.info(QString(99 - prefix - int(kEol.size()), u'a'));
    const qint64 after_first = QFileInfo(path).size();
    // This record is at least 47 characters long, so the sum passes 1,000,000 and the full file
    // becomes app.log.1 first.
    log.info(QStringLiteral("second"));
    teardown_logging();
    QCOMPARE(after_first, qint64(999999));
    QCOMPARE(log_files(df.file(QStringLiteral("logs"))), (QStringList{"app.log", "app.log.1"}));
    QCOMPARE(QFileInfo(path + QStringLiteral(".1")).size(), after_first);
    QVERIFY(read_all(path).contains("INFO parlune.t: second"));
    QVERIFY(read_all(path).size() < 100);
}

void TestLogging::setup_refuses_file_named_logs() {
    DataFolder df;
    data_dir();
    QVERIFY(write_all(df.file(QStringLiteral("logs")), "not a folder"));
    QVERIFY_THROWS_EXCEPTION(std::exception, setup_logging());
    // A set-up that throws must leave no handler behind; nothing is torn down here, so a leftover
    // would reach the next test.
    QVERIFY(!parlune::base::has_log_handlers());
}

void TestLogging::setup_refuses_odd_log_file_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder") << "folder";
#ifndef Q_OS_WIN
    QTest::newRow("fifo") << "fifo";
#endif
}

// A folder or a pipe in the log's place: refused at once, naming the file and what it is; a pipe is never
// opened (it would hold the start until someone read it).
void TestLogging::setup_refuses_odd_log_file() {
    QFETCH(QString, kind);
    DataFolder df;
    QVERIFY(QDir().mkpath(df.file(QStringLiteral("logs"))));
    const QString log = df.file(QStringLiteral("logs/app.log"));
    if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(log));
#ifndef Q_OS_WIN
    if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(log).constData(), 0600), 0);
#endif
    QString message;
    // Turns each outcome into text, so one comparison below covers them all. Handlers are tried in
    // order, hence the specific exception first; a failure of another kind gets a prefix and
    // cannot pass for the expected refusal.
    auto setup = [&] {
        try {
            setup_logging();
            message = QStringLiteral("set up");
        } catch (const parlune::base::NotRegularFileError& e) {
            message = QString::fromUtf8(e.what());
        } catch (const std::exception& e) {
            message = QStringLiteral("other error: ") + QString::fromUtf8(e.what());
        }
    };
#ifndef Q_OS_WIN
    QVERIFY2(ends_without_help(std::chrono::seconds(5), {log}, setup), "the start waited on the pipe");
#else
    setup();
#endif
    // Done ahead of the comparison, because a failing QCOMPARE leaves the function at once and
    // would keep handlers alive if the set-up had wrongly succeeded.
    teardown_logging();
    const QString what = kind == QLatin1String("folder") ? QStringLiteral("un dossier")
                                                         : QStringLiteral("un tube nommé (FIFO)");
    QCOMPARE(message, QDir::toNativeSeparators(log) +
                          QStringLiteral(" n'est pas un fichier ordinaire : c'est ") + what);
    QVERIFY(!parlune::base::has_log_handlers());
}

#include "test_logging.moc"
QTEST_GUILESS_MAIN(TestLogging)
