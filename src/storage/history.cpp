#include "storage/history.h"

#include "base/alloc.h"
#include "base/clock.h"
#include "base/files.h"
#include "base/numbers.h"
#include "storage/sims.h"

#include <sqlite3.h>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#ifdef Q_OS_WIN
#include "base/win32/win32.h"
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace parlune::storage {

namespace {

// Columns 1 to 7 of sessions; later columns come from the migration list so that new and old files
// end with the same columns in the same order.
const char kSchema[] = R"SQL(
CREATE TABLE IF NOT EXISTS sessions (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    modem_id TEXT NOT NULL,
    operator TEXT NOT NULL DEFAULT '',
    initial_code TEXT NOT NULL,
    started_at TEXT NOT NULL,
    ended_at TEXT,
    status TEXT NOT NULL DEFAULT 'open'
);
CREATE TABLE IF NOT EXISTS steps (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    session_id INTEGER NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
    idx INTEGER NOT NULL,
    ts TEXT NOT NULL,
    sent TEXT NOT NULL,
    received TEXT NOT NULL DEFAULT '',
    source TEXT NOT NULL DEFAULT 'ussd',
    elapsed REAL NOT NULL DEFAULT 0,
    error TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS idx_steps_session ON steps(session_id);
CREATE INDEX IF NOT EXISTS idx_sessions_started ON sessions(started_at DESC);
)SQL";

struct ColumnDecl {
    const char* name;
    const char* decl;
};

// Added in this order to files that lack them.
constexpr ColumnDecl kSessionColumns[] = {
    {"kind", "TEXT NOT NULL DEFAULT 'manual'"},
    {"method", "TEXT NOT NULL DEFAULT ''"},
    {"op", "TEXT NOT NULL DEFAULT ''"},
    {"target_number", "TEXT NOT NULL DEFAULT ''"},
    {"amount_da", "INTEGER"},
    {"spent", "INTEGER NOT NULL DEFAULT 0"},
    {"outcome", "TEXT NOT NULL DEFAULT ''"},
    {"outcome_reason", "TEXT NOT NULL DEFAULT ''"},
    {"outcome_at", "TEXT"},
    {"resolved_by", "TEXT NOT NULL DEFAULT ''"},
    {"sms_after", "TEXT"},
    {"debit_counted", "INTEGER NOT NULL DEFAULT 0"},
    {"balance_reflected", "INTEGER NOT NULL DEFAULT 0"},
};

// Indexes beyond the three of the creation script and the opening; conditional, so a file written by
// an older build simply gains them.
constexpr const char* kExtraIndexes[] = {
    // A modem's successful top-ups since a time (covering).
    ("CREATE INDEX IF NOT EXISTS idx_sessions_outcome_modem_started ON sessions(outcome, modem_id, "
     "started_at)"),
    // A modem's open dialogues (with the outcome index, the "pending SMS or open dialogue" test needs no
    // scan);
    // also the start-up repair of open rows.
    "CREATE INDEX IF NOT EXISTS idx_sessions_status ON sessions(status, modem_id)",
    // Counts by outcome without balance consultations (covering).
    "CREATE INDEX IF NOT EXISTS idx_sessions_outcome_kind ON sessions(outcome, kind)",
    // Rows of one outcome newest (or oldest) id first, without sorting them all.
    "CREATE INDEX IF NOT EXISTS idx_sessions_outcome_id ON sessions(outcome)",
};

const QString kSessionSelect = QStringLiteral(
    "SELECT s.*, (SELECT COUNT(*) FROM steps t WHERE t.session_id = s.id) AS n FROM sessions s ");

const char kExportSql[] =
    "SELECT s.id AS session, s.modem_id, s.operator, s.kind, s.target_number, s.amount_da, s.outcome, "
    "s.initial_code, s.status, t.idx, t.ts, t.sent, t.received, t.source, t.elapsed, t.error "
    "FROM sessions s LEFT JOIN steps t ON t.session_id = s.id WHERE s.id >= ? AND s.id <= ? ORDER BY s.id, "
    "t.idx";

const char kExportHeader[] =
    "session;modem;operator;type;number;amount_da;result;initial_code;status;step;time;sent;received;source;"
    "elapsed_s;error\r\n";

QString text_or_empty(const Row& row, int i) {
    return i >= 0 ? row.at(i).text().value_or(QString()) : QString();
}

// Column positions of a SessionRow, found once per result.
struct SessionColumns {
    int id, modem_id, operator_name, initial_code, started_at, ended_at, status, steps, kind, method, op,
        target_number, amount_da, outcome, outcome_reason, resolved_by;

    explicit SessionColumns(const Row& r)
        : id(r.index_of(QStringLiteral("id"))),
          modem_id(r.index_of(QStringLiteral("modem_id"))),
          operator_name(r.index_of(QStringLiteral("operator"))),
          initial_code(r.index_of(QStringLiteral("initial_code"))),
          started_at(r.index_of(QStringLiteral("started_at"))),
          ended_at(r.index_of(QStringLiteral("ended_at"))),
          status(r.index_of(QStringLiteral("status"))),
          steps(r.index_of(QStringLiteral("n"))),
          kind(r.index_of(QStringLiteral("kind"))),
          method(r.index_of(QStringLiteral("method"))),
          op(r.index_of(QStringLiteral("op"))),
          target_number(r.index_of(QStringLiteral("target_number"))),
          amount_da(r.index_of(QStringLiteral("amount_da"))),
          outcome(r.index_of(QStringLiteral("outcome"))),
          outcome_reason(r.index_of(QStringLiteral("outcome_reason"))),
          resolved_by(r.index_of(QStringLiteral("resolved_by"))) {}

    SessionRow convert(const Row& r) const {
        SessionRow s;
        s.id = r.at(id).integer().value_or(0);
        s.modem_id = text_or_empty(r, modem_id);
        s.operator_name = text_or_empty(r, operator_name);
        s.initial_code = text_or_empty(r, initial_code);
        s.started_at = text_or_empty(r, started_at);
        s.ended_at = r.at(ended_at).text();
        s.status = text_or_empty(r, status);
        s.steps = r.at(steps).integer().value_or(0);
        s.kind = text_or_empty(r, kind);
        s.method = text_or_empty(r, method);
        s.op = text_or_empty(r, op);
        s.target_number = text_or_empty(r, target_number);
        s.amount_da = r.at(amount_da).integer();
        if (const auto decided = status_at(r))
            s.outcome = vantro::Outcome{*decided, text_or_empty(r, outcome_reason)};
        s.resolved_by = text_or_empty(r, resolved_by);
        return s;
    }

    // The row's outcome status; none while undecided or for a text this program does not know.
    std::optional<vantro::Status> status_at(const Row& r) const {
        return vantro::status_of(text_or_empty(r, outcome));
    }
};

// The history page's search: the typed text without its leading and trailing white space and its spaces.
class Search {
public:
    explicit Search(const QString& typed)
        : q_(typed.trimmed().remove(QLatin1Char(' '))), q_lower_(q_.toLower()) {}

    // Whether a row is kept: no search, or the text found in its number, in its code without spaces (both
    // exactly) or in its modem id ignoring case.
    bool keeps(const Row& r, const SessionColumns& cols) const {
        if (q_.isEmpty())
            return true;
        if (text_or_empty(r, cols.target_number).contains(q_))
            return true;
        // A code without any space is matched as it is.
        const QString code = text_or_empty(r, cols.initial_code);
        const auto space = QLatin1Char(' ');
        if ((code.contains(space) ? QString(code).remove(space) : code).contains(q_))
            return true;
        return text_or_empty(r, cols.modem_id).toLower().contains(q_lower_);
    }

private:
    QString q_;
    QString q_lower_;
};

// The listing statement and its parameters: newest id first, at most `limit` rows.
std::pair<QString, Params> sessions_query(const std::optional<QString>& modem_id, qint64 limit,
                                          const SessionFilter& filter) {
    QStringList conditions;
    Params params;
    if (modem_id && !modem_id->isEmpty()) {
        conditions << QStringLiteral("s.modem_id = ?");
        params << *modem_id;
    }
    if (filter.outcome) {
        conditions << QStringLiteral("s.outcome = ?");
        params << vantro::status_text(*filter.outcome);
    }
    if (filter.recharges_only)
        conditions << QStringLiteral("s.outcome <> '' AND s.kind <> 'balance'");
    QString sql = kSessionSelect;
    if (!conditions.isEmpty())
        sql += QStringLiteral("WHERE ") + conditions.join(QStringLiteral(" AND ")) + u' ';
    sql += QStringLiteral("ORDER BY s.id DESC LIMIT ?");
    params << limit;
    return {sql, params};
}

QList<SessionRow> to_sessions(const Rows& rows) {
    QList<SessionRow> out;
    if (rows.isEmpty())
        return out;
    const SessionColumns cols(rows.first());
    out.reserve(rows.size());
    for (const Row& r : rows)
        out.append(cols.convert(r));
    return out;
}

// Whether a text is a number as a whole: a sign, digits, a fraction after "." or "," and an exponent, the
// sign, the fraction and the exponent each optional ("-580", "+213661000000", "12,5", "-1e-05").
bool is_number(const char* p, int len) {
    int i = 0;
    auto digits = [&] {
        const int start = i;
        while (i < len && p[i] >= '0' && p[i] <= '9')
            ++i;
        return i > start;
    };
    if (i < len && (p[i] == '+' || p[i] == '-'))
        ++i;
    if (!digits())
        return false;
    if (i < len && (p[i] == '.' || p[i] == ',')) {
        ++i;
        if (!digits())
            return false;
    }
    if (i < len && (p[i] == 'e' || p[i] == 'E')) {
        ++i;
        if (i < len && (p[i] == '+' || p[i] == '-'))
            ++i;
        if (!digits())
            return false;
    }
    return i == len;
}

// Whether a spreadsheet would take the text for a formula: it starts with "=", "+", "-", "@", a tab or a
// CR, and is not a number as a whole.
bool reads_as_formula(const char* p, int len) {
    if (len == 0)
        return false;
    switch (p[0]) {
        case '=':
        case '+':
        case '-':
        case '@':
        case '\t':
        case '\r':
            return !is_number(p, len);
        default:
            return false;
    }
}

// One CSV field: quoted only when it holds the separator, a double quote, CR or LF. Outside text (an
// operator's name, a reply) that a spreadsheet would run as a formula gets a leading "'", which makes it
// plain text there.
void append_field(QByteArray& out, const char* p, int len) {
    const bool guard = reads_as_formula(p, len);
    bool quote = false;
    for (int i = 0; i < len; ++i) {
        const char c = p[i];
        if (c == ';' || c == '"' || c == '\r' || c == '\n') {
            quote = true;
            break;
        }
    }
    if (quote)
        out.append('"');
    if (guard)
        out.append('\'');
    if (!quote) {
        out.append(p, len);
        return;
    }
    for (int i = 0; i < len; ++i) {
        if (p[i] == '"')
            out.append('"');
        out.append(p[i]);
    }
    out.append('"');
}

// Same text as base::repr_real, without the allocations, for the common range of step times.
void append_real(QByteArray& out, double x) {
    const double a = std::fabs(x);
    if (a >= 1e-4 && a < 1e16) {
        char buf[64];
        const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
        if (r.ec == std::errc()) {
            out.append(buf, int(r.ptr - buf));
            if (std::find(buf, r.ptr, '.') == r.ptr)
                out.append(".0", 2);
            return;
        }
    }
    out.append(base::repr_real(x).toLatin1());
}

void append_integer(QByteArray& out, qint64 v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, int(r.ptr - buf));
}

QString folder_in_use_message(const QString& path, const QString& lock_path, std::optional<qint64> pid) {
    return QStringLiteral(
               "Une autre copie du programme utilise déjà ce dossier de données (%1) : processus %2, "
               "fichier de verrou %3. Fermez-la avant d'en ouvrir une nouvelle.")
        .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath()),
             pid ? QString::number(*pid) : QStringLiteral("inconnu"), QDir::toNativeSeparators(lock_path));
}

// The process a lock file names: its first line, blanks aside, in decimal. None for an empty or garbled
// file (a power cut between creating and writing it), whatever else the file holds.
std::optional<qint64> lock_owner(const QString& lock_path) {
    QFile f(lock_path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray first = f.read(256).split('\n').first().trimmed();
    if (first.isEmpty() ||
        !std::all_of(first.begin(), first.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    bool ok = false;
    const qint64 pid = first.toLongLong(&ok);
    if (!ok || pid <= 0)
        return std::nullopt;
    return pid;
}

QString odd_lock_message(const QString& lock_path, base::FileKind found) {
    return QStringLiteral(
               "Le fichier de verrou %1 n'est pas un fichier ordinaire : c'est %2. "
               "Impossible de savoir si une autre copie du programme utilise ce dossier de données ; "
               "supprimez-le ou renommez-le.")
        .arg(QDir::toNativeSeparators(lock_path), base::kind_text(found));
}

// Makes the taking of the folder's lock file one step among the copies that start at the same moment:
// the test of a left-over lock, its removal and the new lock. Without it a copy that read the left-over
// could remove the lock another copy had just made in its place, and both would hold the folder
// (QLockFile's public removal has no guard of its own); on Windows a copy still reading the left-over
// keeps the removal pending, so that neither copy could make the new one. The guard is a lock on the
// folder itself (a mutex named after the lock file on Windows): no file more, and the system drops it
// with a process that ends. Each copy holds it for a moment; one stopped while holding it costs the
// others a bounded wait, after which they go on without it.
class TakingGuard {
public:
    explicit TakingGuard(const QString& lock_path) {
#ifdef Q_OS_WIN
        const QByteArray key = QCryptographicHash::hash(
            QDir::toNativeSeparators(QFileInfo(lock_path).absoluteFilePath()).toLower().toUtf8(),
            QCryptographicHash::Sha1);
        session_ = std::make_unique<base::win32::SessionLock>(
            (QStringLiteral("parlune-lock-") + QString::fromLatin1(key.toHex())).toStdWString(), kWaitMs);
#else
        fd_ = ::open(QFile::encodeName(QFileInfo(lock_path).absolutePath()).constData(),
                     O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0)
            return;  // no folder: the opening reports it
        QElapsedTimer waited;
        waited.start();
        auto pause = std::chrono::microseconds(50);
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || waited.elapsed() > qint64(kWaitMs)) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::microseconds(2000));
        }
#endif
    }
    ~TakingGuard() {
#ifndef Q_OS_WIN
        if (fd_ >= 0)
            ::close(fd_);  // and the lock with it
#endif
    }
    TakingGuard(const TakingGuard&) = delete;
    TakingGuard& operator=(const TakingGuard&) = delete;

private:
    static constexpr unsigned long kWaitMs = 3000;
#ifdef Q_OS_WIN
    std::unique_ptr<base::win32::SessionLock> session_;
#else
    int fd_ = -1;
#endif
};

bool process_alive(qint64 pid) {
#ifdef Q_OS_WIN
    // Process ids are 32 bits on Windows.
    if (pid > qint64(std::numeric_limits<quint32>::max()))
        return false;
    return base::win32::process_alive(static_cast<unsigned long>(pid));
#else
    if (pid > qint64(std::numeric_limits<pid_t>::max()))
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
#endif
}

}  // namespace

QString _now() {
    return base::now_stamp();
}

// ---- Opening ----

// The store's lock, held by one call. The outermost hold counts a watched thread's call, and on leaving
// publishes what the statements under it committed (never inside an open transaction: its end does).
class HistoryStore::Hold {
public:
    explicit Hold(const HistoryStore& store, const QString& what = QString())
        : store_(const_cast<HistoryStore&>(store)), guard_(store_.lock_) {
        if (store_.depth_++ == 0 && store_.watched_.load() == std::this_thread::get_id()) {
            store_.watched_calls_.fetch_add(1);
            std::lock_guard names(store_.published_lock_);
            store_.watched_statements_.append(what.isEmpty() ? QStringLiteral("(lock)") : what.simplified());
        }
    }
    ~Hold() {
        if (store_.depth_ == 1 && store_.changed_ && store_.db_.is_open() && !store_.db_.in_transaction())
            store_.publish();
        --store_.depth_;
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    HistoryStore& store_;
    std::lock_guard<std::recursive_mutex> guard_;
};

HistoryStore::HistoryStore(const QString& path) {
    // The listings build thousands of rows per call; their memory is kept for the next call.
    base::keep_freed_memory();
    // One running copy per data folder: a second copy's start-up repair would close the first copy's
    // live dialogues, and both would drive the same modems.
    const QString lock_path = path + QStringLiteral(".lock");
    auto lock = std::make_unique<QLockFile>(lock_path);
    lock->setStaleLockTime(0);  // stale only when its process is gone
    bool locked = false;
    {
        const TakingGuard taking(lock_path);
        // QLockFile would read a pipe there for ever, and take a folder for a lock it cannot remove.
        const base::FileKind found = base::entry_kind(lock_path);
        if (found != base::FileKind::Missing && found != base::FileKind::Regular)
            throw LockFileError(odd_lock_message(lock_path, found), QDir::toNativeSeparators(lock_path),
                                found);
        locked = lock->tryLock(0);
        if (!locked && lock->error() == QLockFile::LockFailedError) {
            // QLockFile waits for ever on a file that names no process, or on one in another form.
            // A file naming this very process is a left-over too: a crashed run whose id the system has given
            // to us again (Windows reuses ids soon). A live holder inside this process still keeps it.
            const auto owner = lock_owner(lock_path);
            if (!owner || *owner == QCoreApplication::applicationPid() || !process_alive(*owner)) {
                // Refused while a live holder keeps the file locked, so only a left-over goes.
                lock->removeStaleLockFile();
                locked = lock->tryLock(0);
            }
            if (!locked && lock->error() == QLockFile::LockFailedError) {
                const std::optional<qint64> pid = lock_owner(lock_path);
                throw AlreadyRunningError(folder_in_use_message(path, lock_path, pid),
                                          QDir::toNativeSeparators(QFileInfo(path).absolutePath()),
                                          QDir::toNativeSeparators(lock_path), pid);
            }
        }
    }
    if (locked)
        folder_lock_ = std::move(lock);
    // Any other lock failure (folder missing, not writable): the opening below reports the database's
    // own error, or works without the lock file.
    const Hold hold(*this);
    open_and_prepare(path);
}

HistoryStore::~HistoryStore() {
    close();
}

void HistoryStore::open_and_prepare(const QString& path) {
    db_.open(path);
    sqlite3_update_hook(db_.handle(), &HistoryStore::on_update, this);
    changed_ = kAll;
    db_.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    db_.set_busy_timeout(5000);
    db_.executescript(QString::fromLatin1(kSchema));

    QSet<QString> have;
    for (const Row& r : db_.query(QStringLiteral("PRAGMA table_info(sessions)")))
        have.insert(r.text(QStringLiteral("name")).value_or(QString()));
    for (const ColumnDecl& c : kSessionColumns) {
        const QString name = QString::fromLatin1(c.name);
        if (have.contains(name))
            continue;
        db_.exec(
            QStringLiteral("ALTER TABLE sessions ADD COLUMN %1 %2").arg(name, QString::fromLatin1(c.decl)));
    }
    db_.exec(
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_sessions_outcome ON sessions(outcome, modem_id)"));
    // Look-ups that run on every monitor pass, on every balance read and on every badge refresh; without
    // these they read thousands of rows (or the whole table) on a history of some years.
    for (const char* sql : kExtraIndexes)
        db_.exec(QString::fromLatin1(sql));

    // Start-up repair of what an earlier run left unfinished.
    _exec(QStringLiteral("UPDATE sessions SET status='interrupted', ended_at=? WHERE status='open'"),
          {_now()});
    _exec(QStringLiteral("UPDATE sessions SET outcome='review', outcome_reason='interrupted', outcome_at=? "
                         "WHERE outcome='' AND (kind IN ('transfer','offer_direct') OR spent=1) "
                         "AND kind <> 'balance'"),
          {_now()});
}

void HistoryStore::on_update(void* store, int, const char*, const char* table, qint64) {
    auto* self = static_cast<HistoryStore*>(store);
    if (qstrcmp(table, "sessions") == 0) {
        if (self->reviews_may_change_)
            self->changed_ |= kSessions;
    } else if (qstrcmp(table, "sims") == 0)
        self->changed_ |= kSims;
    else if (qstrcmp(table, "alerts") == 0)
        self->changed_ |= kAlerts;
}

void HistoryStore::publish() {
    const unsigned changed = std::exchange(changed_, 0u);
    Published next = published();
    try {
        if (changed & kSessions) {
            const Rows rows = db_.query(
                QStringLiteral("SELECT COUNT(*) FROM sessions WHERE outcome='review' AND kind <> 'balance'"));
            next.reviews = rows.isEmpty() ? 0 : rows.first().integer(0).value_or(0);
        }
        if (changed & (kSims | kAlerts))
            read_sim_tables(db_, next);
    } catch (const StorageError&) {
        // Read again after the next commit; the readers keep the last good values until then.
        changed_ |= changed;
        return;
    }
    std::lock_guard guard(published_lock_);
    next.version = published_.version + 1;
    published_ = std::move(next);
}

Published HistoryStore::published() const {
    std::lock_guard guard(published_lock_);
    return published_;
}

void HistoryStore::watch_thread(std::thread::id id) {
    watched_.store(id);
    watched_calls_.store(0);
    std::lock_guard guard(published_lock_);
    watched_statements_.clear();
}

qint64 HistoryStore::watched_calls() const {
    return watched_calls_.load();
}

QStringList HistoryStore::watched_statements() const {
    std::lock_guard guard(published_lock_);
    return watched_statements_;
}

// ---- Statements ----

namespace {

// Whether a statement that writes rows of sessions may change how many await a review: any but an INSERT
// that names no outcome (a new row has none yet) or an UPDATE naming neither the outcome nor the kind. The
// recount reads every review row's index entry: after every commit of a dialogue's steps otherwise.
bool may_change_reviews(const QString& sql) {
    const QStringView s = QStringView(sql).trimmed();
    const auto names = [s](std::initializer_list<const char16_t*> words) {
        for (const char16_t* word : words)
            if (s.contains(QStringView(word), Qt::CaseInsensitive))
                return true;
        return false;
    };
    if (s.startsWith(u"INSERT", Qt::CaseInsensitive))
        return names({u"outcome", u"REPLACE", u"SELECT", u"CONFLICT"});
    if (s.startsWith(u"UPDATE", Qt::CaseInsensitive))
        return names({u"outcome", u"kind", u"SELECT"});
    return true;
}

}  // namespace

// What the running statement may change, under the lock; any other statement may change anything.
class HistoryStore::Running {
public:
    Running(HistoryStore& store, const QString& sql) : store_(store) {
        store_.reviews_may_change_ = may_change_reviews(sql);
    }
    ~Running() { store_.reviews_may_change_ = true; }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

private:
    HistoryStore& store_;
};

ExecResult HistoryStore::_exec(const QString& sql, const Params& params) {
    const Hold hold(*this, sql);
    const Running running(*this, sql);
    return db_.exec(sql, params);
}

Rows HistoryStore::_query(const QString& sql, const Params& params) {
    const Hold hold(*this, sql);
    const Running running(*this, sql);
    return db_.query(sql, params);
}

void HistoryStore::_executescript(const QString& script) {
    const Hold hold(*this, script);
    // A script creates tables or rows the update hook may not see (schema, truncation); one that does not
    // name the dialogues leaves their counts alone.
    changed_ |= script.contains(QLatin1String("sessions"), Qt::CaseInsensitive) ? kAll : kSims | kAlerts;
    db_.executescript(script);
}

void HistoryStore::close() {
    const Hold hold(*this, QStringLiteral("close"));
    db_.close();
    if (folder_lock_) {
        folder_lock_->unlock();
        folder_lock_.reset();
    }
}

bool HistoryStore::is_open() const {
    const Hold hold(*this, QStringLiteral("is_open"));
    return db_.is_open();
}

void HistoryStore::locked(const std::function<void()>& fn) {
    const Hold hold(*this, QStringLiteral("locked"));
    fn();
}

void HistoryStore::transaction(const std::function<void()>& fn) {
    const Hold hold(*this, QStringLiteral("transaction"));
    if (db_.in_transaction()) {
        fn();
        return;
    }
    db_.exec(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        fn();
        db_.exec(QStringLiteral("COMMIT"));
    } catch (...) {
        if (db_.is_open() && db_.in_transaction()) {
            try {
                db_.exec(QStringLiteral("ROLLBACK"));
            } catch (...) {
                // The first error is the one the caller needs.
            }
        }
        throw;
    }
}

// ---- Dialogues and steps ----

qint64 HistoryStore::start_session(const QString& modem_id, const std::optional<QString>& operator_name,
                                   const QString& initial_code, const SessionStart& extra) {
    const ExecResult r =
        _exec(QStringLiteral(
                  "INSERT INTO sessions (modem_id, operator, initial_code, started_at, kind, method, op, "
                  "target_number, amount_da) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
              {modem_id, operator_name.value_or(QString()), initial_code, _now(), extra.kind, extra.method,
               extra.op, extra.target_number, extra.amount_da});
    return r.lastrowid;
}

void HistoryStore::add_step(qint64 session_id, qint64 idx, const QString& sent, const QString& received,
                            const QString& source, double elapsed, const QString& error) {
    _exec(QStringLiteral("INSERT INTO steps (session_id, idx, ts, sent, received, source, elapsed, error) "
                         "VALUES (?,?,?,?,?,?,?,?)"),
          {session_id, idx, _now(), sent, received, source, elapsed, error});
}

void HistoryStore::end_session(qint64 session_id, const QString& status) {
    _exec(QStringLiteral("UPDATE sessions SET ended_at=?, status=? WHERE id=? AND ended_at IS NULL"),
          {_now(), status, session_id});
}

void HistoryStore::mark_spent(qint64 session_id, const std::optional<qint64>& amount_da) {
    _exec(QStringLiteral("UPDATE sessions SET spent=1, amount_da=COALESCE(amount_da, ?) WHERE id=?"),
          {amount_da, session_id});
}

void HistoryStore::set_outcome(qint64 session_id, const vantro::Outcome& outcome, const OutcomeExtra& extra) {
    _exec(QStringLiteral("UPDATE sessions SET outcome=?, outcome_reason=?, outcome_at=?, resolved_by=?, "
                         "sms_after=COALESCE(?, sms_after) WHERE id=?"),
          {vantro::status_text(outcome.status), outcome.reason, _now(), extra.resolved_by, extra.sms_after,
           session_id});
}

std::optional<SessionRow> HistoryStore::get_session(qint64 session_id) {
    const Rows rows = _query(kSessionSelect + QStringLiteral("WHERE s.id=?"), {session_id});
    if (rows.isEmpty())
        return std::nullopt;
    return SessionColumns(rows.first()).convert(rows.first());
}

std::optional<Row> HistoryStore::raw_session(qint64 session_id) {
    const Rows rows = _query(QStringLiteral("SELECT * FROM sessions WHERE id=?"), {session_id});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

QList<SessionRow> HistoryStore::list_sessions(const std::optional<QString>& modem_id, qint64 limit,
                                              const SessionFilter& filter) {
    const auto [sql, params] = sessions_query(modem_id, limit, filter);
    return to_sessions(_query(sql, params));
}

std::optional<vantro::Status> status_shown(HistoryQuery::Show show) {
    switch (show) {
        case HistoryQuery::Show::Success:
            return vantro::Status::Success;
        case HistoryQuery::Show::Failed:
            return vantro::Status::Failed;
        case HistoryQuery::Show::Review:
            return vantro::Status::Review;
        case HistoryQuery::Show::PendingSms:
            return vantro::Status::PendingSms;
        case HistoryQuery::Show::All:
        case HistoryQuery::Show::OtherSessions:
            break;
    }
    return std::nullopt;
}

QList<SessionRow> HistoryStore::list(const HistoryQuery& query) {
    // The newest rows of the filter's statement; the other sessions and the search are taken among them.
    const auto [sql, params] = sessions_query(std::nullopt, query.limit, {status_shown(query.show)});
    const Rows rows = _query(sql, params);
    QList<SessionRow> out;
    if (rows.isEmpty())
        return out;
    const SessionColumns cols(rows.first());
    const bool others = query.show == HistoryQuery::Show::OtherSessions;
    const Search search(query.search);
    const QString balance = QStringLiteral("balance");
    out.reserve(rows.size());
    for (const Row& r : rows) {
        if (others && cols.status_at(r) && text_or_empty(r, cols.kind) != balance)
            continue;
        if (search.keeps(r, cols))
            out.append(cols.convert(r));
    }
    return out;
}

Rows HistoryStore::pending_sms() {
    return _query(QStringLiteral("SELECT * FROM sessions WHERE outcome='pending_sms' ORDER BY id"));
}

qint64 HistoryStore::count_outcome(const QString& outcome) {
    const Rows rows = _query(
        QStringLiteral("SELECT COUNT(*) FROM sessions WHERE outcome=? AND kind <> 'balance'"), {outcome});
    return rows.isEmpty() ? 0 : rows.first().integer(0).value_or(0);
}

Rows HistoryStore::recharge_rows(const QString& since) {
    return _query(QStringLiteral("SELECT id, modem_id, op, kind, method, target_number, amount_da, outcome, "
                                 "outcome_reason, started_at, ended_at FROM sessions WHERE outcome <> '' AND "
                                 "kind <> 'balance' AND started_at >= ? ORDER BY started_at"),
                  {since});
}

void HistoryStore::each_recharge_row(const QString& since, const std::function<void(const Cells&)>& fn) {
    // The filter and order of recharge_rows; only the columns a fold reads.
    const Hold hold(*this, QStringLiteral("each_recharge_row"));
    Statement st(db_, QStringLiteral("SELECT started_at, ended_at, outcome, amount_da, op, kind, method, "
                                     "modem_id, outcome_reason FROM sessions WHERE outcome <> '' AND "
                                     "kind <> 'balance' AND started_at >= ? ORDER BY started_at"));
    st.bind({since});
    const Cells cells(st.handle());
    while (st.step())
        fn(cells);
}

QList<RechargeOutcome> HistoryStore::recharge_outcomes(const QString& since) {
    const Rows rows =
        _query(QStringLiteral("SELECT modem_id, outcome, amount_da FROM sessions WHERE outcome <> '' "
                              "AND kind <> 'balance' AND started_at >= ? ORDER BY started_at"),
               {since});
    QList<RechargeOutcome> out;
    out.reserve(rows.size());
    for (const Row& r : rows)
        out.append({r.text(0).value_or(QString()), r.text(1).value_or(QString()), r.integer(2)});
    return out;
}

Unsettled HistoryStore::unsettled() {
    const Rows found =
        _query(QStringLiteral("SELECT EXISTS(SELECT 1 FROM sessions WHERE status='open'), "
                              "EXISTS(SELECT 1 FROM sessions WHERE outcome='pending_sms')"));
    if (found.isEmpty())
        return {};
    return {found.first().integer(0).value_or(0) != 0, found.first().integer(1).value_or(0) != 0};
}

QList<StepRow> HistoryStore::list_steps(qint64 session_id) {
    const Rows rows =
        _query(QStringLiteral("SELECT * FROM steps WHERE session_id=? ORDER BY idx, id"), {session_id});
    QList<StepRow> out;
    out.reserve(rows.size());
    for (const Row& r : rows) {
        StepRow s;
        s.idx = r.integer(QStringLiteral("idx")).value_or(0);
        s.ts = r.text(QStringLiteral("ts")).value_or(QString());
        s.sent = r.text(QStringLiteral("sent")).value_or(QString());
        s.received = r.text(QStringLiteral("received")).value_or(QString());
        s.source = r.text(QStringLiteral("source")).value_or(QString());
        s.elapsed = r.real(QStringLiteral("elapsed")).value_or(0.0);
        s.error = r.text(QStringLiteral("error")).value_or(QString());
        out.append(s);
    }
    return out;
}

void HistoryStore::clear() {
    _exec(QStringLiteral("DELETE FROM steps"));
    _exec(QStringLiteral("DELETE FROM sessions"));
}

// ---- CSV export ----

namespace {

// The current row of the export's statement as one line of the file, its `n` fields and the line end.
void append_line(QByteArray& chunk, sqlite3_stmt* h, int n) {
    for (int i = 0; i < n; ++i) {
        if (i)
            chunk.append(';');
        switch (sqlite3_column_type(h, i)) {
            case SQLITE_NULL:
                break;
            case SQLITE_INTEGER:
                append_integer(chunk, sqlite3_column_int64(h, i));
                break;
            case SQLITE_FLOAT:
                append_real(chunk, sqlite3_column_double(h, i));
                break;
            default: {
                const char* p = reinterpret_cast<const char*>(sqlite3_column_text(h, i));
                append_field(chunk, p, sqlite3_column_bytes(h, i));
                break;
            }
        }
    }
    chunk.append("\r\n", 2);
}

}  // namespace

qint64 HistoryStore::export_csv(const QString& target) {
    // The dialogues that exist when the export starts, read a chunk at a time by id. The store's lock is
    // taken for one chunk's statement and released before the chunk goes to the file: a slow stick must
    // not hold the badges, the top-up form or a dialogue recording its steps. A chunk ends at a dialogue's
    // end, so each dialogue's lines come from one reading. Memory stays the same whatever the history's size.
    constexpr qsizetype kChunk = 1 << 20;
    const Rows top = _query(QStringLiteral("SELECT MAX(id) FROM sessions"));
    const qint64 last_id = top.isEmpty() ? 0 : top.first().integer(0).value_or(0);
    std::optional<qint64> from = 1;
    qint64 lines = 0;
    QByteArray chunk;
    chunk.reserve(kChunk + 64 * 1024);
    // Lines of the dialogues from `from` on, until the chunk is full at a dialogue's end; `from` becomes
    // the first dialogue left out, none once the last one is in.
    auto read_chunk = [&] {
        const Hold hold(*this, QStringLiteral("export_csv"));
        Statement st(db_, QString::fromLatin1(kExportSql));
        st.bind({*from, last_id});
        sqlite3_stmt* h = st.handle();
        const int n = st.column_count();
        qint64 session = 0;
        from.reset();
        while (st.step()) {
            const qint64 id = sqlite3_column_int64(h, 0);
            if (id != session && chunk.size() >= kChunk) {
                from = id;
                return;
            }
            session = id;
            append_line(chunk, h, n);
            ++lines;
        }
    };
    chunk.append("\xEF\xBB\xBF");
    chunk.append(kExportHeader);
    // The first chunk is read before the file is touched: a database error leaves no file behind.
    read_chunk();
    // The previous file stays whole until the new one is complete: a full disk costs no earlier export.
    try {
        base::write_file_replacing(target, [&](const base::WritePiece& write) {
            for (;;) {
                write(chunk);
                chunk.resize(0);  // keeps its memory for the next chunk
                if (!from)
                    return;
                read_chunk();
            }
        });
    } catch (const base::FileWriteError& e) {
        throw FileError(QString::fromUtf8(e.what()));
    }
    return lines;
}

}  // namespace parlune::storage
