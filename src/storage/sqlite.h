#pragma once
// A small RAII layer over the SQLite C API: one connection, prepared statements, bound values,
// result rows readable by column name and by position with typed getters that keep NULL apart.
// Nothing here locks: the owner of a Database serialises its use (see HistoryStore).
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace parlune::storage {

// A database error: SQLite's own message, with its result code (SQLITE_CONSTRAINT, SQLITE_BUSY, ...;
// -1 for errors raised by this layer itself, such as a second statement or a closed connection).
class StorageError : public std::runtime_error {
public:
    explicit StorageError(const QString& message, int code = -1);
    int code() const noexcept { return code_; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    int code_;
};

// One SQL value: NULL, a 64-bit integer, a real or a text (UTF-8 in the file).
class Value {
public:
    using Data = std::variant<std::monostate, qint64, double, QString>;

    Value() = default;        // NULL
    Value(std::nullptr_t) {}  // NULL
    Value(std::nullopt_t) {}  // NULL
    Value(const QString& s) : data_(s) {}
    Value(QString&& s) : data_(std::move(s)) {}
    Value(const char* utf8) : data_(QString::fromUtf8(utf8)) {}
    Value(bool b) : data_(qint64(b ? 1 : 0)) {}
    template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
    Value(T i) : data_(static_cast<qint64>(i)) {}
    Value(double d) : data_(d) {}
    template <class T>
    Value(const std::optional<T>& o) {
        if (o)
            *this = Value(*o);
    }

    bool is_null() const { return std::holds_alternative<std::monostate>(data_); }
    bool is_integer() const { return std::holds_alternative<qint64>(data_); }
    bool is_real() const { return std::holds_alternative<double>(data_); }
    bool is_text() const { return std::holds_alternative<QString>(data_); }

    // Typed reads; none only for NULL.
    // text(): a text as stored; an integer in decimal; a real in shortest round-trip form ("2.5", "0.0").
    // integer(): an integer; a real truncated toward zero; a text is an error (StorageError).
    // real(): a real; an integer converted; a text is an error (StorageError).
    std::optional<QString> text() const;
    std::optional<qint64> integer() const;
    std::optional<double> real() const;

    const Data& data() const { return data_; }
    bool operator==(const Value& other) const = default;

private:
    Data data_;
};

using Params = QList<Value>;

// One result row: values by position and by column name (the name in the statement's result,
// such as an alias; with two equal names the first one wins). A copy: it never changes afterwards.
class Row {
public:
    Row() = default;
    Row(std::shared_ptr<const QStringList> columns, QList<Value> values)
        : columns_(std::move(columns)), values_(std::move(values)) {}

    int size() const { return int(values_.size()); }
    QStringList columns() const { return columns_ ? *columns_ : QStringList(); }
    bool has(const QString& name) const { return index_of(name) >= 0; }
    int index_of(const QString& name) const;

    // The value at a position or of a column; an unknown name or a position out of range is a StorageError.
    const Value& at(int i) const;
    const Value& value(const QString& name) const;
    const Value& operator[](const QString& name) const { return value(name); }
    const Value& operator[](int i) const { return at(i); }

    bool is_null(const QString& name) const { return value(name).is_null(); }
    std::optional<QString> text(const QString& name) const { return value(name).text(); }
    std::optional<qint64> integer(const QString& name) const { return value(name).integer(); }
    std::optional<double> real(const QString& name) const { return value(name).real(); }
    std::optional<QString> text(int i) const { return at(i).text(); }
    std::optional<qint64> integer(int i) const { return at(i).integer(); }
    std::optional<double> real(int i) const { return at(i).real(); }

    const QList<Value>& values() const { return values_; }

private:
    std::shared_ptr<const QStringList> columns_;
    QList<Value> values_;
};

using Rows = QList<Row>;

// The current row of a statement read in place, nothing copied; valid until the statement steps again.
// For folds over many rows that keep none of them.
class Cells {
public:
    // SQLite's own type codes.
    enum Type { Integer = 1, Real = 2, Text = 3, Blob = 4, Null = 5 };

    explicit Cells(sqlite3_stmt* stmt) : stmt_(stmt) {}
    int type(int i) const;
    qint64 integer(int i) const;  // an integer column's value
    double real(int i) const;     // a real column's value
    // A text (or blob) as stored: UTF-8 bytes, no terminating zero counted.
    QByteArrayView utf8(int i) const;
    // The value a Row would hold at this position.
    Value value(int i) const;

private:
    sqlite3_stmt* stmt_;
};

// What a write statement did: the id of the row an INSERT created (taken right after the statement,
// before anything else can run on the connection) and the number of rows changed.
struct ExecResult {
    qint64 lastrowid = 0;
    qint64 changes = 0;
};

class Database;

// One prepared statement. Finalized when destroyed.
class Statement {
public:
    // Prepares exactly one statement; a text holding a second statement is refused (StorageError).
    // An empty text (blanks or comments only) prepares nothing: step() then has no row.
    Statement(Database& db, const QString& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds the values in order to the "?" placeholders; a count that differs is a StorageError.
    void bind(const Params& params);
    // Runs to the next row: true when a row is ready, false when done. Errors are StorageError.
    bool step();
    // Reading of the current row.
    int column_count() const;
    Row row();
    std::shared_ptr<const QStringList> columns();
    bool empty() const { return stmt_ == nullptr; }
    sqlite3_stmt* handle() const { return stmt_; }

private:
    Database& db_;
    sqlite3_stmt* stmt_ = nullptr;
    std::shared_ptr<const QStringList> columns_;
    // The last text read from each column: a value equal to it is shared, not allocated again
    // (listings repeat the same modem, operator, kind and outcome over thousands of rows).
    QList<std::optional<QString>> recent_;
};

// One connection to a database file. Closed when destroyed.
class Database {
public:
    Database() = default;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens the file for reading and writing, creating it when missing (not its folder).
    // The connection may be used from any thread (one at a time).
    void open(const QString& path);
    bool is_open() const { return db_ != nullptr; }
    // Closes the connection; closing a closed one does nothing.
    void close();

    // Runs one statement with its parameters (autocommit: the write is in the file when it returns,
    // unless a transaction is open).
    ExecResult exec(const QString& sql, const Params& params = {});
    // Runs one statement and reads all its rows.
    Rows query(const QString& sql, const Params& params = {});
    // Runs every statement of a script, without parameters, in order; stops at the first failure.
    void executescript(const QString& script);

    // Milliseconds a statement waits for a lock held by another connection.
    void set_busy_timeout(int ms);
    // True while an explicit transaction is open.
    bool in_transaction() const;

    sqlite3* handle() const;                // the raw handle; a closed connection is a StorageError
    [[noreturn]] void raise(int rc) const;  // StorageError with the connection's current message

private:
    sqlite3* db_ = nullptr;
};

}  // namespace parlune::storage
