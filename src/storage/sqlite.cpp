/*
 * Runs SQL on one SQLite connection and turns the results into Qt values. Database::exec and query
 * build a Statement, bind the parameters and step it to the end; query copies each row out through
 * Statement::row, while executescript drives the C API itself and drops any rows. Failures leave
 * as StorageError, and Database::raise reads the connection's current message, so it must run
 * before another call on that connection replaces it. A Statement holds a reference to its
 * Database, which must therefore outlive it. Binding comes before the first step, and a row may be
 * read only after step() returned true.
 */
#include "storage/sqlite.h"

#include "base/numbers.h"

#include <sqlite3.h>
#include <QAnyStringView>
#include <QUtf8StringView>

namespace parlune::storage {

namespace {

const char kClosedMessage[] = "Cannot operate on a closed database.";

QString column_name(sqlite3_stmt* stmt, int i) {
    // SQLite gives a null name when memory runs out; the column then gets a null QString.
    const char* name = sqlite3_column_name(stmt, i);
    return name ? QString::fromUtf8(name) : QString();
}

// Text for the file. UTF-8 has no form for half of a surrogate pair, and toUtf8() would write "?" in its
// place; such a half (a modem reply cut inside a pair) is stored as U+FFFD, the mark of a lost character,
// so the rest of the text reads back as it was. (The settings file keeps it as a \\uXXXX escape instead.)
QByteArray to_utf8(const QString& s) {
    const qsizetype n = s.size();
    const QChar* p = s.constData();
    qsizetype i = 0;
    for (; i < n; ++i) {
        if (!p[i].isSurrogate())
            continue;
        // A complete pair is stepped over as one unit, so its low half is not met on the next turn
        // and taken for a lone one.
        if (p[i].isHighSurrogate() && i + 1 < n && p[i + 1].isLowSurrogate())
            ++i;
        else
            break;
    }
    // Reaching the end means no lone half was found, so ordinary text is converted without an
    // extra copy.
    if (i == n)
        return s.toUtf8();
    QString fixed = s;
    // Resumes at the half that stopped the first loop, since everything before it is already
    // checked. For "A", a lone high half, "B", the first loop stops at 1, and only that unit
    // becomes U+FFFD.
    for (; i < n; ++i) {
        if (!fixed[i].isSurrogate())
            continue;
        if (fixed[i].isHighSurrogate() && i + 1 < n && fixed[i + 1].isLowSurrogate())
            ++i;
        else
            fixed[i] = QChar::ReplacementCharacter;
    }
    return fixed.toUtf8();
}

}  // namespace

StorageError::StorageError(const QString& message, int code)
    : std::runtime_error(message.toStdString()), code_(code) {}

// ---- Value ----

std::optional<QString> Value::text() const {
    // The case numbers are positions in Value::Data: 1 is qint64, 2 double, 3 QString, and NULL at
    // 0 takes the default. Reordering the variant means changing this switch, those in integer()
    // and real(), and the one in Statement::bind.
    switch (data_.index()) {
        case 1:
            return QString::number(std::get<qint64>(data_));
        case 2:
            return base::repr_real(std::get<double>(data_));
        case 3:
            return std::get<QString>(data_);
        default:
            return std::nullopt;
    }
}

std::optional<qint64> Value::integer() const {
    switch (data_.index()) {
        case 1:
            return std::get<qint64>(data_);
        case 2:
            // The cast drops the fraction: 2.9 gives 2 and -2.9 gives -2.
            return static_cast<qint64>(std::get<double>(data_));
        case 3:
            throw StorageError(QStringLiteral("text value where an integer was expected"));
        default:
            return std::nullopt;
    }
}

std::optional<double> Value::real() const {
    switch (data_.index()) {
        case 1:
            return static_cast<double>(std::get<qint64>(data_));
        case 2:
            return std::get<double>(data_);
        case 3:
            throw StorageError(QStringLiteral("text value where a real was expected"));
        default:
            return std::nullopt;
    }
}

// ---- Row ----

int Row::index_of(const QString& name) const {
    // A default-constructed Row has no column list, so every name is unknown to it.
    if (!columns_)
        return -1;
    const QStringList& cols = *columns_;
    for (int i = 0; i < cols.size(); ++i)
        if (cols[i] == name)
            return i;
    return -1;
}

const Value& Row::at(int i) const {
    if (i < 0 || i >= values_.size())
        throw StorageError(QStringLiteral("no column at position %1").arg(i));
    return values_[i];
}

const Value& Row::value(const QString& name) const {
    const int i = index_of(name);
    if (i < 0)
        throw StorageError(QStringLiteral("no such column: %1").arg(name));
    // The name's index is used on the values directly, which relies on both lists having the same
    // length and order, as Statement::row builds them.
    return values_[i];
}

// ---- Cells ----

int Cells::type(int i) const {
    return sqlite3_column_type(stmt_, i);
}

qint64 Cells::integer(int i) const {
    return sqlite3_column_int64(stmt_, i);
}

double Cells::real(int i) const {
    return sqlite3_column_double(stmt_, i);
}

// The text must be asked for before the length: sqlite3_column_text may convert the cell to UTF-8,
// and sqlite3_column_bytes then counts the bytes of that form. The view points into SQLite's own
// memory.
QByteArrayView Cells::utf8(int i) const {
    const char* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
    return QByteArrayView(p, sqlite3_column_bytes(stmt_, i));
}

Value Cells::value(int i) const {
    switch (type(i)) {
        case SQLITE_INTEGER:
            return Value(integer(i));
        case SQLITE_FLOAT:
            return Value(real(i));
        case SQLITE_NULL:
            return Value();
        default: {  // TEXT, and BLOB read as UTF-8 text, as Statement::row reads them
            const QByteArrayView b = utf8(i);
            return Value(QString::fromUtf8(b.data(), b.size()));
        }
    }
}

// ---- Statement ----

Statement::Statement(Database& db, const QString& sql) : db_(db) {
    // Throws on a closed connection, before anything is prepared.
    sqlite3* h = db.handle();
    const QByteArray utf8 = sql.toUtf8();
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(h, utf8.constData(), int(utf8.size()), &stmt_, &tail);
    if (rc != SQLITE_OK)
        db.raise(rc);
    // Whatever follows the first statement must be blanks or comments.
    const char* end = utf8.constData() + utf8.size();
    // Each turn prepares what is left after the previous end. "SELECT 1; -- note" yields no
    // further statement and passes; "SELECT 1; SELECT 2" yields one and is refused, as is a rest
    // that does not parse. The test for an unmoved position keeps the loop from running forever.
    while (tail && tail < end) {
        sqlite3_stmt* extra = nullptr;
        const char* next = nullptr;
        rc = sqlite3_prepare_v2(h, tail, int(end - tail), &extra, &next);
        if (extra || rc != SQLITE_OK || next == tail) {
            sqlite3_finalize(extra);
            // A constructor that throws gets no destructor call, so the first statement has to be
            // finalized here or it would leak.
            sqlite3_finalize(stmt_);
            stmt_ = nullptr;
            throw StorageError(QStringLiteral("You can only execute one statement at a time."));
        }
        tail = next;
    }
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

void Statement::bind(const Params& params) {
    // An empty statement takes no parameters, so only an empty list is accepted for it.
    const int expected = stmt_ ? sqlite3_bind_parameter_count(stmt_) : 0;
    if (expected != params.size())
        throw StorageError(
            QStringLiteral("Incorrect number of bindings supplied. The current statement uses %1, "
                           "and there are %2 supplied.")
                .arg(expected)
                .arg(params.size()));
    for (int i = 0; i < expected; ++i) {
        const Value::Data& d = params[i].data();
        int rc = SQLITE_OK;
        switch (d.index()) {
            case 1:
                // SQLite numbers parameters from 1 while the list starts at 0, hence i + 1
                // throughout.
                rc = sqlite3_bind_int64(stmt_, i + 1, std::get<qint64>(d));
                break;
            case 2:
                rc = sqlite3_bind_double(stmt_, i + 1, std::get<double>(d));
                break;
            case 3: {
                const QByteArray u = to_utf8(std::get<QString>(d));
                // SQLITE_TRANSIENT makes SQLite take its own copy. The byte array dies at the end
                // of this case, long before the statement is stepped.
                rc = sqlite3_bind_text(stmt_, i + 1, u.constData(), int(u.size()), SQLITE_TRANSIENT);
                break;
            }
            default:
                rc = sqlite3_bind_null(stmt_, i + 1);
                break;
        }
        if (rc != SQLITE_OK)
            db_.raise(rc);
    }
}

bool Statement::step() {
    if (!stmt_)
        return false;
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // raise() never returns, so no value is needed after it.
    db_.raise(rc);
}

int Statement::column_count() const {
    return stmt_ ? sqlite3_column_count(stmt_) : 0;
}

std::shared_ptr<const QStringList> Statement::columns() {
    // Names are collected on the first call, then every Row of this statement shares the same
    // list.
    if (!columns_) {
        QStringList names;
        const int n = column_count();
        names.reserve(n);
        for (int i = 0; i < n; ++i)
            names.append(column_name(stmt_, i));
        columns_ = std::make_shared<const QStringList>(std::move(names));
    }
    return columns_;
}

Row Statement::row() {
    const int n = column_count();
    // One remembered text per column, kept from row to row.
    if (recent_.size() != n)
        recent_.resize(n);
    QList<Value> values;
    values.reserve(n);
    for (int i = 0; i < n; ++i) {
        switch (sqlite3_column_type(stmt_, i)) {
            case SQLITE_INTEGER:
                values.append(Value(qint64(sqlite3_column_int64(stmt_, i))));
                break;
            case SQLITE_FLOAT:
                values.append(Value(sqlite3_column_double(stmt_, i)));
                break;
            case SQLITE_NULL:
                values.append(Value());
                break;
            default: {  // TEXT, and BLOB read as UTF-8 text
                const char* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
                const int len = sqlite3_column_bytes(stmt_, i);
                std::optional<QString>& last = recent_[i];
                // The stored bytes are compared with the remembered text before any decoding. For
                // a column reading "in", "in", "out", the first is decoded, the second shares the
                // first's QString data, and the third is decoded and remembered instead.
                if (!last || !QAnyStringView::equal(QUtf8StringView(p, len), *last))
                    last = QString::fromUtf8(p, len);
                values.append(Value(*last));
                break;
            }
        }
    }
    return Row(columns(), std::move(values));
}

// ---- Database ----

Database::~Database() {
    close();
}

void Database::open(const QString& path) {
    // The old connection goes first, so a failed open leaves this object closed rather than on the
    // previous file.
    close();
    const QByteArray utf8 = path.toUtf8();
    sqlite3* h = nullptr;
    const int rc = sqlite3_open_v2(utf8.constData(), &h,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still hands back a handle. Its message has to be read before the
        // handle is closed, and the close is needed to free it.
        const QString msg = h ? QString::fromUtf8(sqlite3_errmsg(h)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(h);
        throw StorageError(msg, rc);
    }
    // Keeps codes in their primary form, so a broken UNIQUE rule reports SQLITE_CONSTRAINT (19)
    // and not its extended code 2067. Code comparing StorageError::code() depends on this.
    sqlite3_extended_result_codes(h, 0);
    db_ = h;
}

void Database::close() {
    if (!db_)
        return;
    // The v2 form accepts statements that are not yet finalized: SQLite keeps the connection's
    // memory until the last one is gone, so a Statement may still be destroyed after close().
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

sqlite3* Database::handle() const {
    if (!db_)
        throw StorageError(QString::fromLatin1(kClosedMessage));
    return db_;
}

void Database::raise(int rc) const {
    // Without a connection there is no current message, so the general text for the code is used.
    const QString msg = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(rc));
    throw StorageError(msg, rc);
}

ExecResult Database::exec(const QString& sql, const Params& params) {
    Statement st(*this, sql);
    st.bind(params);
    // Rows are discarded, but stepping must go on to the end for the statement to complete.
    while (st.step()) {
    }
    ExecResult r;
    // Both figures belong to the connection, not to the statement: after an UPDATE, lastrowid is
    // still that of an earlier INSERT.
    r.lastrowid = sqlite3_last_insert_rowid(db_);
    r.changes = sqlite3_changes64(db_);
    return r;
}

Rows Database::query(const QString& sql, const Params& params) {
    Statement st(*this, sql);
    st.bind(params);
    Rows rows;
    while (st.step())
        rows.append(st.row());
    return rows;
}

void Database::executescript(const QString& script) {
    sqlite3* h = handle();
    const QByteArray utf8 = script.toUtf8();
    const char* p = utf8.constData();
    const char* end = p + utf8.size();
    while (p < end) {
        sqlite3_stmt* stmt = nullptr;
        const char* next = nullptr;
        // Each statement is prepared only once the previous one has run, so a script may create a
        // table and then fill it. Statements done before a failure are not undone here.
        int rc = sqlite3_prepare_v2(h, p, int(end - p), &stmt, &next);
        if (rc != SQLITE_OK)
            raise(rc);
        // Blanks or comments prepare to no statement and are passed over.
        if (stmt) {
            do {
                rc = sqlite3_step(stmt);
            } while (rc == SQLITE_ROW);
            if (rc != SQLITE_DONE) {
                // Read the message before finalize can replace it.
                const QString msg = QString::fromUtf8(sqlite3_errmsg(h));
                sqlite3_finalize(stmt);
                throw StorageError(msg, rc);
            }
            sqlite3_finalize(stmt);
        }
        if (next == p)
            break;
        p = next;
    }
}

void Database::set_busy_timeout(int ms) {
    // Zero or less turns the waiting off.
    sqlite3_busy_timeout(handle(), ms);
}

bool Database::in_transaction() const {
    // SQLite leaves autocommit mode at BEGIN and returns to it at COMMIT or ROLLBACK.
    return db_ && sqlite3_get_autocommit(db_) == 0;
}

}  // namespace parlune::storage
