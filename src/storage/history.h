#pragma once
// The local history of USSD dialogues and top-ups: one SQLite file "history.db" in the data folder,
// one connection shared by every thread, serialised by one re-entrant lock.
//
// Rules every caller can rely on:
//  - every call runs one statement (clear: two) and its write is in the file when the call returns;
//  - a database error reaches the caller as StorageError (SQLite's message) and the store stays usable;
//  - the store logs nothing and retries nothing;
//  - time stamps are local-time texts "yyyy-MM-dd HH:mm:ss" (see _now), stored and read as TEXT,
//    so they order and compare as texts.
//  - texts are stored as UTF-8; half of a surrogate pair without its partner is stored as U+FFFD.
#include "base/files.h"
#include "storage/published.h"
#include "storage/sqlite.h"
#include "vantro/outcome.h"

#include <QLockFile>
#include <QString>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace parlune::storage {

// Current local wall-clock time as "yyyy-MM-dd HH:mm:ss" (19 characters, no fraction, no zone).
// Taken from base::now_stamp(), so a test can install its own clock (base::ScopedWallClock).
QString _now();

// Opening refused because another running copy of the program holds the data folder. Its message says
// so in French, for the log; the fields are what start-up tells the user and keeps in the log.
class AlreadyRunningError : public StorageError {
public:
    AlreadyRunningError(const QString& message, QString data_folder, QString lock_file,
                        std::optional<qint64> pid)
        : StorageError(message),
          folder(std::move(data_folder)),
          lock_path(std::move(lock_file)),
          owner(pid) {}

    QString folder;               // the data folder, in the platform's notation
    QString lock_path;            // the lock file, in the platform's notation
    std::optional<qint64> owner;  // the process the lock file names, when it names one
};

// The data folder's lock file is something other than a regular file (a folder, a pipe, a link): nothing
// can tell whether another copy holds the folder, so nothing is opened. Its message names the file and
// what it is, in French, for the log; the fields are what start-up tells the user.
class LockFileError : public StorageError {
public:
    LockFileError(const QString& message, QString lock_file, base::FileKind found)
        : StorageError(message), lock_path(std::move(lock_file)), kind(found) {}

    QString lock_path;  // in the platform's notation
    base::FileKind kind;
};

// The CSV file could not be created or written; what() is "<file>: <the system's cause>".
class FileError : public std::runtime_error {
public:
    explicit FileError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// One dialogue with its number of steps.
struct SessionRow {
    qint64 id = 0;
    QString modem_id;
    QString operator_name;  // column "operator": the network name the modem reported
    QString initial_code;   // display form, secrets masked
    QString started_at;
    std::optional<QString> ended_at;  // none while the dialogue is open
    QString status;                   // "open", "closed", "cancelled", "no_response", "error", "interrupted"
    qint64 steps = 0;
    QString kind = QStringLiteral("manual");  // "manual", "balance", "transfer", "offer_direct", "offer_menu"
    QString method;
    QString op;
    QString target_number;
    std::optional<qint64> amount_da;
    // Status and reason; none while undecided (a stored status text this program does not know reads as
    // none too).
    std::optional<vantro::Outcome> outcome;
    QString resolved_by;  // "", "sms", "balance", "manual"

    bool operator==(const SessionRow&) const = default;
};

// One exchange of a dialogue.
struct StepRow {
    qint64 idx = 0;
    QString ts;
    QString sent;
    QString received;
    QString source;  // "ussd", "sms", "none"
    double elapsed = 0.0;
    QString error;  // "", "no_response", "cancelled"

    bool operator==(const StepRow&) const = default;
};

// Optional fields of start_session, e.g. {.kind = "transfer", .op = "Djezzy", .amount_da = 500}.
struct SessionStart {
    QString kind = QStringLiteral("manual");
    QString method{};
    QString op{};
    QString target_number{};
    std::optional<qint64> amount_da{};
};

// Optional fields of set_outcome.
struct OutcomeExtra {
    QString resolved_by{};               // always written (empty when not given)
    std::optional<QString> sms_after{};  // written only when given
};

// One top-up with an outcome, as the SIM page counts it.
struct RechargeOutcome {
    QString modem_id;
    QString outcome;
    std::optional<qint64> amount_da;

    bool operator==(const RechargeOutcome&) const = default;
};

// What keeps the history from being cleared: a dialogue still open, a top-up still awaiting its SMS.
struct Unsettled {
    bool open = false;
    bool awaiting_sms = false;

    bool operator==(const Unsettled&) const = default;
};

// Filters of list_sessions besides the modem.
struct SessionFilter {
    std::optional<vantro::Status> outcome{};  // none: no filter
    bool recharges_only = false;              // top-ups with an outcome, balance consultations excluded
};

// What the history page lists: one of its filters, a search, and how many rows the filter looks among.
struct HistoryQuery {
    // The filters in the order the page offers them: everything, the dialogues of each outcome, then the
    // other sessions (those without outcome and every balance consultation, whatever its outcome).
    enum class Show { All, Success, Failed, Review, PendingSms, OtherSessions };
    static constexpr std::array<Show, 6> kShows{Show::All,    Show::Success,    Show::Failed,
                                                Show::Review, Show::PendingSms, Show::OtherSessions};

    Show show = Show::All;
    // As typed; matched without its leading and trailing white space and without any space (U+0020): in
    // the number or in the code without its spaces, both exactly, or in the modem id ignoring case.
    QString search{};
    // The newest this many rows are looked among: the rows of the outcome for an outcome's filter, all rows
    // otherwise; the other sessions and the search keep what they find among them.
    qint64 limit = 500;

    bool operator==(const HistoryQuery&) const = default;
};

// The outcome whose rows a filter lists; none for everything and for the other sessions.
std::optional<vantro::Status> status_shown(HistoryQuery::Show show);

class HistoryStore {
public:
    // Opens (creating when missing) the database file; its folder must exist.
    // Takes the data folder's lock file "<path>.lock" first: when another live copy of the program holds
    // it, throws AlreadyRunningError naming the lock file and the process found (nothing is opened, nothing
    // repaired); a lock file that names no live process (empty, garbled, or a process that has ended, in
    // any form) or names this process without being held is taken over; copies starting at the same moment
    // decide one after the other, so exactly one of them takes it. Something other than a regular file in
    // the lock file's place throws LockFileError (nothing opened). Then: foreign keys on, 5 s busy wait,
    // creation script, column migration, idx_sessions_outcome and the look-up indexes, and the start-up
    // repair (open dialogues -> "interrupted"; unsettled top-ups -> "review"/"interrupted"). Any database
    // error is thrown as StorageError.
    explicit HistoryStore(const QString& path);
    ~HistoryStore();  // closes if still open
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // ---- Statements (public: other modules run their own statements through these) ----

    // Runs exactly one statement with "?" placeholders bound in order; committed when it returns.
    // A text holding a second statement is refused (StorageError) and nothing runs.
    ExecResult _exec(const QString& sql, const Params& params = {});
    // Runs exactly one statement and returns all its rows (read under the lock; empty when none).
    Rows _query(const QString& sql, const Params& params = {});
    // Runs a script of statements separated by ";" without parameters, in order; the statements before
    // a failing one stay applied.
    void _executescript(const QString& script);
    // Closes the connection (after any statement running on another thread) and releases the folder's
    // lock file. Never fails; every later _exec/_query/_executescript throws StorageError.
    void close();
    bool is_open() const;

    // Runs fn under the store's lock as one transaction (BEGIN IMMEDIATE ... COMMIT): statements of other
    // threads cannot fall between its statements. An exception from fn rolls everything back and is
    // rethrown. A call inside a running transaction simply joins it.
    // For test-and-write bookkeeping (e.g. a debit that must never be counted twice).
    void transaction(const std::function<void()>& fn);
    // Runs fn holding the store's lock (no transaction): several calls without other threads between.
    void locked(const std::function<void()>& fn);

    // ---- Dialogues and steps ----

    // New dialogue row ("open"); an empty or absent operator is stored as "". Returns its id.
    qint64 start_session(const QString& modem_id, const std::optional<QString>& operator_name,
                         const QString& initial_code, const SessionStart& extra = {});
    // One exchange; a session id without a row is refused by the foreign key (StorageError).
    void add_step(qint64 session_id, qint64 idx, const QString& sent, const QString& received,
                  const QString& source, double elapsed, const QString& error = QString());
    // Ends the dialogue; only the first call (while ended_at is null) changes the row.
    void end_session(qint64 session_id, const QString& status);
    // spent=1; the amount is stored only where none was.
    void mark_spent(qint64 session_id, const std::optional<qint64>& amount_da = std::nullopt);
    // Overwrites outcome, reason, resolved_by; outcome_at = now; sms_after only when given.
    void set_outcome(qint64 session_id, const vantro::Outcome& outcome, const OutcomeExtra& extra = {});

    std::optional<SessionRow> get_session(qint64 session_id);
    // The whole sessions row (all 20 columns by name), or none.
    std::optional<Row> raw_session(qint64 session_id);
    // Newest id first, at most `limit`; an empty modem id filters nothing.
    QList<SessionRow> list_sessions(const std::optional<QString>& modem_id = std::nullopt, qint64 limit = 500,
                                    const SessionFilter& filter = {});
    // What the history page shows for `query`, newest id first: the rows its filter and its search keep
    // among the newest `query.limit` (see HistoryQuery).
    QList<SessionRow> list(const HistoryQuery& query);
    // Every "pending_sms" row of every modem, lowest id first (whole rows).
    Rows pending_sms();
    // Rows with this outcome, balance consultations never counted.
    qint64 count_outcome(const QString& outcome);
    // Top-ups with an outcome started at or after `since`, oldest start first. Columns: id, modem_id, op,
    // kind, method, target_number, amount_da, outcome, outcome_reason, started_at, ended_at.
    Rows recharge_rows(const QString& since);
    // The same top-ups in the same order, each handed to `fn` in place instead of kept (for folds over
    // many rows): the columns are those of RechargeColumn. Runs under the store's lock; an exception from
    // `fn` ends the read and reaches the caller.
    enum RechargeColumn { kStartedAt, kEndedAt, kOutcome, kAmountDa, kOp, kKind, kMethod, kModemId, kReason };
    void each_recharge_row(const QString& since, const std::function<void(const Cells&)>& fn);
    // The same top-ups, typed: modem, outcome and amount of each, oldest start first.
    QList<RechargeOutcome> recharge_outcomes(const QString& since);
    // Whether a dialogue is open and whether a top-up awaits its SMS, read in one statement.
    Unsettled unsettled();
    // Steps of one dialogue by idx, then insertion order.
    QList<StepRow> list_steps(qint64 session_id);
    // Deletes every step, then every dialogue (two commits). SIM tables are untouched; ids keep growing.
    void clear();

    // Writes the whole history as CSV (UTF-8 with BOM, ";" separated, CRLF, one line per step and one per
    // dialogue without steps) to `target`, replacing it in one step once the whole text is written (through
    // a new temporary file beside it); returns the number of data lines. A text field that a spreadsheet
    // would run as a formula (starting with "=", "+", "-", "@", a tab or a CR, and not a number as a whole)
    // gets a leading "'". The dialogues that exist at the start are read a chunk at a time by id, each
    // chunk under the store's lock, which is never held while the file is written; memory does not grow
    // with the history. A database error is thrown (before the file is touched when it comes at the
    // start); a file error is thrown as FileError; either way the temporary file is removed and the
    // previous file left as it was.
    qint64 export_csv(const QString& target);

    // ---- Published values ----

    // The review count, the open alerts and the SIM rows as of the last commit that changed them, read
    // without the store's lock: a writer renews them under the lock right after its commit (one statement
    // outside a transaction, or a transaction's end), from the tables its statements changed. For readers
    // that must never wait for the disk (the interface thread).
    Published published() const;

    // For tests: from now on every call that takes the store's lock on thread `id` is counted, with its
    // statement (a default id watches no thread).
    void watch_thread(std::thread::id id);
    qint64 watched_calls() const;
    QStringList watched_statements() const;

private:
    class Hold;
    friend class Hold;
    class Running;
    friend class Running;
    enum Table : unsigned { kSessions = 1, kSims = 2, kAlerts = 4, kAll = 7 };
    static void on_update(void* store, int op, const char* db, const char* table, qint64 rowid);
    void open_and_prepare(const QString& path);
    // Renews the published values of the tables changed since the last publication. Under the lock.
    void publish();

    mutable std::recursive_mutex lock_;
    int depth_ = 0;                      // holds of lock_ by its holder
    unsigned changed_ = 0;               // Table flags changed since the last publication; under lock_
    bool reviews_may_change_ = true;     // by the statement running; under lock_
    mutable std::mutex published_lock_;  // never held while waiting for lock_ or the disk
    Published published_;
    std::atomic<std::thread::id> watched_{};
    std::atomic<qint64> watched_calls_{0};
    QStringList watched_statements_;  // under published_lock_
    Database db_;
    std::unique_ptr<QLockFile> folder_lock_;
};

}  // namespace parlune::storage
