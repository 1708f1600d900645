/*
 * Keeps SIM rows, a log of balance reads and SIM alerts in the history database, and turns result
 * rows into SimRow and AlertRow. SimStore sends its statements through the HistoryStore it was
 * given; its constructor creates the tables the other methods rely on. The setters are plain
 * UPDATEs that change nothing for an unknown card, so ensure() or ensure_all() has to run first.
 * read_sim_tables() fills a Published snapshot with the same converters and alert ordering, and
 * the lookups on Published search that snapshot without touching the database.
 */
#include "storage/sims.h"

#include "base/clock.h"
#include "base/text.h"

#include <algorithm>

namespace parlune::storage {

namespace {

// Nullable columns are those where "not known" differs from empty or zero; they match the optional
// fields of SimRow. An alert is open while acknowledged_at is NULL. IF NOT EXISTS leaves an
// existing table as it is, so a column added here does not reach databases already created.
const char kSchema[] = R"SQL(
CREATE TABLE IF NOT EXISTS sims (
    device_id TEXT PRIMARY KEY,
    operator TEXT NOT NULL DEFAULT '',
    phone_number TEXT NOT NULL DEFAULT '',
    number_source TEXT NOT NULL DEFAULT '',
    number_attempt_at TEXT,
    card_type TEXT NOT NULL DEFAULT '',
    balance_da INTEGER,
    balance_at TEXT,
    balance_source TEXT NOT NULL DEFAULT '',
    balance_attempt_at TEXT,
    balance_failures INTEGER NOT NULL DEFAULT 0,
    expected_da INTEGER,
    low_threshold_da INTEGER,
    pin_problem TEXT NOT NULL DEFAULT '',
    note TEXT NOT NULL DEFAULT '',
    last_seen TEXT
);
CREATE TABLE IF NOT EXISTS balance_reads (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    device_id TEXT NOT NULL,
    ts TEXT NOT NULL,
    balance_da INTEGER,
    source TEXT NOT NULL DEFAULT '',
    ok INTEGER NOT NULL DEFAULT 0,
    detail TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS idx_balance_reads_device ON balance_reads(device_id, id DESC);
CREATE TABLE IF NOT EXISTS alerts (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    device_id TEXT NOT NULL,
    kind TEXT NOT NULL,
    severity TEXT NOT NULL,
    detail TEXT NOT NULL DEFAULT '',
    created_at TEXT NOT NULL,
    acknowledged_at TEXT
);
CREATE INDEX IF NOT EXISTS idx_alerts_open ON alerts(acknowledged_at, device_id);
)SQL";

// Applies to the detail of balance_reads only; raise_alert() stores its detail uncut.
constexpr int kDetailLimit = 500;

// A card seen now: last_seen renewed, the operator replaced only by a known one.
const QString kSeenUpsert = QStringLiteral(
    "ON CONFLICT(device_id) DO UPDATE SET last_seen=excluded.last_seen, "
    "operator=CASE WHEN excluded.operator <> '' THEN excluded.operator ELSE sims.operator END");

// Folds a missing text into an empty string; use opt_txt() where the caller must tell NULL from
// "".
QString txt(const Row& r, const char* name) {
    return r.text(QString::fromLatin1(name)).value_or(QString());
}
std::optional<QString> opt_txt(const Row& r, const char* name) {
    return r.text(QString::fromLatin1(name));
}
std::optional<qint64> opt_int(const Row& r, const char* name) {
    return r.integer(QString::fromLatin1(name));
}

// Reads by column name, so the column order of SELECT * does not matter. A new column needs a line
// here as well as in the schema, SimRow and columns().
SimRow to_sim(const Row& r) {
    SimRow s;
    s.device_id = txt(r, "device_id");
    s.operator_name = txt(r, "operator");
    s.phone_number = txt(r, "phone_number");
    s.number_source = txt(r, "number_source");
    s.number_attempt_at = opt_txt(r, "number_attempt_at");
    s.card_type = txt(r, "card_type");
    s.balance_da = opt_int(r, "balance_da");
    s.balance_at = opt_txt(r, "balance_at");
    s.balance_source = txt(r, "balance_source");
    s.balance_attempt_at = opt_txt(r, "balance_attempt_at");
    s.balance_failures = opt_int(r, "balance_failures").value_or(0);
    s.expected_da = opt_int(r, "expected_da");
    s.low_threshold_da = opt_int(r, "low_threshold_da");
    s.pin_problem = txt(r, "pin_problem");
    s.note = txt(r, "note");
    s.last_seen = opt_txt(r, "last_seen");
    return s;
}

// acknowledged_at is not carried over, because both callers select open alerts only.
AlertRow to_alert(const Row& r) {
    AlertRow a;
    a.id = opt_int(r, "id").value_or(0);
    a.device_id = txt(r, "device_id");
    a.kind = txt(r, "kind");
    a.severity = txt(r, "severity");
    a.detail = txt(r, "detail");
    a.created_at = txt(r, "created_at");
    return a;
}

// Ends inside the WHERE clause so that open_alerts() can append a further AND condition before
// kAlertOrder.
const QString kOpenAlerts = QStringLiteral("SELECT * FROM alerts WHERE acknowledged_at IS NULL");
// Ids grow with each insert, so a descending id means newest first. Warnings 4 and 6 with critical
// 5 come out as 5, 6, 4.
const QString kAlertOrder =
    QStringLiteral(" ORDER BY CASE severity WHEN 'critical' THEN 0 ELSE 1 END, id DESC");

// Selecting from a table that does not exist is an SQL error; this check lets read_sim_tables()
// leave the list empty instead.
bool has_table(Database& db, const QString& name) {
    return !db.query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?"), {name})
                .isEmpty();
}

}  // namespace

std::optional<SimRow> Published::sim(const QString& device_id) const {
    for (const SimRow& s : sims)
        if (s.device_id == device_id)
            return s;
    return std::nullopt;
}

QList<AlertRow> Published::alerts_of(const QString& device_id) const {
    // An empty id means all cards, the same convention as SimStore::open_alerts(). The filtered
    // list below keeps the published order, so no sorting is needed.
    if (device_id.isEmpty())
        return alerts;
    QList<AlertRow> out;
    for (const AlertRow& a : alerts)
        if (a.device_id == device_id)
            out.append(a);
    return out;
}

// Replaces both lists, so a reused snapshot keeps no stale rows; version and reviews are left to
// the caller.
void read_sim_tables(Database& db, Published& out) {
    out.sims.clear();
    out.alerts.clear();
    if (has_table(db, QStringLiteral("sims")))
        for (const Row& r : db.query(QStringLiteral("SELECT * FROM sims ORDER BY device_id")))
            out.sims.append(to_sim(r));
    if (has_table(db, QStringLiteral("alerts")))
        for (const Row& r : db.query(kOpenAlerts + kAlertOrder))
            out.alerts.append(to_alert(r));
}

// raise_alert() stores the result in the row, so a change to this list affects new alerts only,
// not those already saved.
QString alert_severity(const QString& kind) {
    if (kind == u"pin_problem" || kind == u"balance_unreadable" || kind == u"balance_deficit")
        return kCritical;
    return kWarning;  // "balance_surplus", "low_balance" and anything else
}

// Doubles as the whitelist of update(): a table column missing from this list is rejected there.
const QStringList& SimStore::columns() {
    static const QStringList cols = {
        QStringLiteral("device_id"),
        QStringLiteral("operator"),
        QStringLiteral("phone_number"),
        QStringLiteral("number_source"),
        QStringLiteral("number_attempt_at"),
        QStringLiteral("card_type"),
        QStringLiteral("balance_da"),
        QStringLiteral("balance_at"),
        QStringLiteral("balance_source"),
        QStringLiteral("balance_attempt_at"),
        QStringLiteral("balance_failures"),
        QStringLiteral("expected_da"),
        QStringLiteral("low_threshold_da"),
        QStringLiteral("pin_problem"),
        QStringLiteral("note"),
        QStringLiteral("last_seen"),
    };
    return cols;
}

SimStore::SimStore(HistoryStore& history) : history_(history) {
    history_._executescript(QString::fromLatin1(kSchema));
}

// With "Mobilis" stored, an empty operator_name leaves "Mobilis" and "Djezzy" replaces it. A new
// card given no operator starts with "".
SimRow SimStore::ensure(const QString& device_id, const QString& operator_name) {
    history_._exec(
        QStringLiteral("INSERT INTO sims (device_id, operator, last_seen) VALUES (?, ?, ?) ") + kSeenUpsert,
        {device_id, operator_name, _now()});
    // The row exists now; rows of sims are never deleted.
    return get(device_id).value_or(SimRow{});
}

void SimStore::ensure_all(const SimSeen& cards) {
    // One statement for the whole list, so at most one commit: each commit waits on the disk with the
    // store's lock held, and every other thread (the interface's included) waits behind it. The rows go
    // in list order, as one ensure() per card would. A known card is written only when a known operator
    // replaces its own or its last_seen is a minute old (or ahead of the clock): a scan every few seconds
    // that finds the same cards writes nothing at all.
    constexpr qsizetype kRowsPerStatement = 300;  // three values a row, under SQLite's smallest limit
    // One stamp serves the whole list, so the cards written by one scan share the same last_seen.
    const QString now = _now();
    // Stamps run from year down to second at fixed width, so SQL can compare them as text. At
    // 12:00:30 the limit is 11:59:30: a card last seen at 11:59:30 is renewed, one seen at
    // 11:59:31 is not.
    const QString minute_ago = base::stamp(base::parse_stamp(now).value_or(QDateTime()).addSecs(-60));
    // 650 cards go out as 300, 300 and 50, in three statements; an empty list runs none.
    for (qsizetype first = 0; first < cards.size(); first += kRowsPerStatement) {
        const qsizetype n = std::min(kRowsPerStatement, cards.size() - first);
        QString sql = QStringLiteral("INSERT INTO sims (device_id, operator, last_seen) VALUES ");
        Params params;
        // Three values a row plus the one time limit of the WHERE: a full batch binds 901.
        params.reserve(3 * n + 1);
        for (qsizetype i = 0; i < n; ++i) {
            sql += i ? QStringLiteral(", (?, ?, ?)") : QStringLiteral("(?, ?, ?)");
            const auto& [id, op] = cards[first + i];
            params << id << op << now;
        }
        // Parameters bind by position, and the WHERE placeholder comes after those of all the
        // rows, so this one must be added last.
        params << minute_ago;
        // The WHERE belongs to DO UPDATE: new cards are inserted regardless, and only known ones
        // are filtered. The last condition covers a clock set back; without it a last_seen in the
        // future would stay until the clock had passed it by a minute.
        history_._exec(
            sql + u' ' + kSeenUpsert +
                QStringLiteral(" WHERE (excluded.operator <> '' AND excluded.operator <> sims.operator)"
                               " OR sims.last_seen IS NULL OR sims.last_seen <= ?"
                               " OR sims.last_seen > excluded.last_seen"),
            params);
    }
}

std::optional<SimRow> SimStore::get(const QString& device_id) {
    const Rows rows = history_._query(QStringLiteral("SELECT * FROM sims WHERE device_id=?"), {device_id});
    if (rows.isEmpty())
        return std::nullopt;
    return to_sim(rows.first());
}

void SimStore::update(const QString& device_id, const SimChanges& changes) {
    // An empty list would otherwise build an UPDATE with nothing after SET, which is not valid
    // SQL.
    if (changes.isEmpty())
        return;
    // Column names go into the statement text: only the table's own names are accepted.
    for (const auto& change : changes)
        if (!columns().contains(change.first))
            throw StorageError(QStringLiteral("no such column in sims: %1").arg(change.first));
    QStringList sets;
    Params params;
    // Names and values are collected in step, so the nth placeholder gets the nth value. Changes
    // to note and card_type give "SET note=?, card_type=?", with the device id bound last for the
    // WHERE.
    for (const auto& change : changes) {
        sets << change.first + QStringLiteral("=?");
        params << change.second;
    }
    params << device_id;
    history_._exec(QStringLiteral("UPDATE sims SET ") + sets.join(QStringLiteral(", ")) +
                       QStringLiteral(" WHERE device_id=?"),
                   params);
}

// All three columns are overwritten, so passing no card_type clears a type stored earlier.
void SimStore::set_number(const QString& device_id, const QString& number,
                          const std::optional<QString>& card_type, const QString& source) {
    update(device_id, {{QStringLiteral("phone_number"), number},
                       {QStringLiteral("card_type"), card_type.value_or(QString())},
                       {QStringLiteral("number_source"), source}});
}

void SimStore::record_balance(const QString& device_id, qint64 balance_da, const QString& source,
                              const QString& detail, bool replace_expected) {
    // Shared by balance_at, balance_attempt_at and the log line, so the row and its log entry can
    // be matched by time.
    const QString now = _now();
    SimChanges changes{{QStringLiteral("balance_da"), balance_da},
                       {QStringLiteral("balance_at"), now},
                       {QStringLiteral("balance_source"), source},
                       {QStringLiteral("balance_attempt_at"), now},
                       {QStringLiteral("balance_failures"), 0}};
    // With 800 expected and 750 read, true sets both to 750, while false leaves 800 beside the new
    // 750, keeping the difference visible.
    if (replace_expected)
        changes.append({QStringLiteral("expected_da"), balance_da});
    changes.append({QStringLiteral("pin_problem"), QString()});
    update(device_id, changes);
    history_._exec(QStringLiteral("INSERT INTO balance_reads (device_id, ts, balance_da, source, ok, detail) "
                                  "VALUES (?,?,?,?,1,?)"),
                   {device_id, now, balance_da, source, base::cp_left(detail, kDetailLimit)});
}

// The increment is done inside SQL, so concurrent failures are not lost to a read and write back.
// balance_da and balance_at stay untouched, which keeps the last good balance available;
// record_balance() resets the count to 0.
qint64 SimStore::record_failed_read(const QString& device_id, const QString& detail) {
    const QString now = _now();
    history_._exec(
        QStringLiteral(
            "UPDATE sims SET balance_attempt_at=?, balance_failures=balance_failures+1 WHERE device_id=?"),
        {now, device_id});
    // The balance is logged as NULL rather than 0, so a failed read cannot be mistaken for an
    // empty card.
    history_._exec(QStringLiteral("INSERT INTO balance_reads (device_id, ts, balance_da, source, ok, detail) "
                                  "VALUES (?,?,NULL,'',0,?)"),
                   {device_id, now, base::cp_left(detail, kDetailLimit)});
    const auto sim = get(device_id);
    return sim ? sim->balance_failures : 0;
}

// Ordered by id, not ts, because stamps hold whole seconds and two reads can share one. SQLite
// treats a negative limit as no limit.
Rows SimStore::balance_reads(const QString& device_id, qint64 limit) {
    return history_._query(
        QStringLiteral("SELECT * FROM balance_reads WHERE device_id=? ORDER BY id DESC LIMIT ?"),
        {device_id, limit});
}

// The sum is made in SQL on the current value: 100 with a delta of -300 becomes -200. A card with
// no expected balance stays without one.
void SimStore::adjust_expected(const QString& device_id, qint64 delta) {
    history_._exec(QStringLiteral("UPDATE sims SET expected_da = expected_da + ? WHERE device_id=? AND "
                                  "expected_da IS NOT NULL"),
                   {delta, device_id});
}

bool SimStore::raise_alert(const QString& device_id, const QString& kind, const QString& detail) {
    bool created = false;
    // Test and insert under one hold of the lock: at most one open alert per card and kind.
    history_.locked([&] {
        const Rows open = history_._query(
            QStringLiteral("SELECT 1 FROM alerts WHERE device_id=? AND kind=? AND acknowledged_at IS NULL"),
            {device_id, kind});
        // Leaves the lambda only, with created still false. The open alert keeps its first detail
        // and created_at; the new detail is dropped.
        if (!open.isEmpty())
            return;
        history_._exec(QStringLiteral("INSERT INTO alerts (device_id, kind, severity, detail, created_at) "
                                      "VALUES (?,?,?,?,?)"),
                       {device_id, kind, alert_severity(kind), detail, _now()});
        created = true;
    });
    return created;
}

// Closed rows stay in the table, and the NULL test protects their earlier closing times. Once
// closed, the same kind can be raised again as a new row.
void SimStore::close_alerts(const QString& device_id, const QString& kind) {
    history_._exec(QStringLiteral("UPDATE alerts SET acknowledged_at=? WHERE device_id=? AND kind=? AND "
                                  "acknowledged_at IS NULL"),
                   {_now(), device_id, kind});
}

void SimStore::acknowledge(qint64 alert_id) {
    history_._exec(
        QStringLiteral("UPDATE alerts SET acknowledged_at=? WHERE id=? AND acknowledged_at IS NULL"),
        {_now(), alert_id});
}

QList<AlertRow> SimStore::open_alerts(const std::optional<QString>& device_id) {
    QString sql = kOpenAlerts;
    Params params;
    // No id and an empty id both list the alerts of all cards.
    if (device_id && !device_id->isEmpty()) {
        sql += QStringLiteral(" AND device_id=?");
        params << *device_id;
    }
    QList<AlertRow> out;
    for (const Row& r : history_._query(sql + kAlertOrder, params))
        out.append(to_alert(r));
    return out;
}

std::optional<double> seconds_since(const std::optional<QString>& ts, const std::optional<QDateTime>& now) {
    if (!ts || ts->isEmpty())
        return std::nullopt;
    const auto then = base::parse_stamp(*ts);
    if (!then)
        return std::nullopt;
    // Both sides are taken as plain wall-clock times. From 10:00:00 to 10:01:30.250 gives 90.25.
    const QDateTime reference = base::naive(now ? *now : base::now_local());
    return double(then->msecsTo(reference)) / 1000.0;
}

}  // namespace parlune::storage
