#pragma once
// The program's one log: named loggers ("parlune.modem.device") feeding handlers installed at start-up.
// Records below the root level (INFO by default) are dropped. Thread-safe.
#include <QDateTime>
#include <QString>
#include <exception>
#include <functional>
#include <memory>

namespace parlune::base {

enum class LogLevel { Debug = 10, Info = 20, Warning = 30, Error = 40, Critical = 50 };

const char* level_name(LogLevel level);  // "DEBUG", "INFO", "WARNING", "ERROR", "CRITICAL"

struct LogRecord {
    QDateTime time;  // local time of the record
    LogLevel level;
    QString name;  // logger name
    QString message;
    QString trace;  // error text attached to the record, empty when none
};

using LogHandler = std::function<void(const LogRecord&)>;

// Handlers: each gets every record at or above the root level, one record at a time.
// Returns an id for remove_log_handler.
int add_log_handler(LogHandler handler);
void remove_log_handler(int id);
bool has_log_handlers();
void set_root_level(LogLevel level);
LogLevel root_level();

class Logger {
public:
    explicit Logger(QString name) : name_(std::move(name)) {}
    const QString& name() const { return name_; }

    void log(LogLevel level, const QString& message, const QString& trace = QString()) const;
    void debug(const QString& m) const { log(LogLevel::Debug, m); }
    void info(const QString& m) const { log(LogLevel::Info, m); }
    void warning(const QString& m) const { log(LogLevel::Warning, m); }
    void error(const QString& m) const { log(LogLevel::Error, m); }
    // An ERROR record followed by the error's text ("Type: message") as its trace.
    void exception(const QString& m, const std::exception& e) const;

private:
    QString name_;
};

// "Type: message" of an exception, the type without namespaces.
QString exception_text(const std::exception& e);

// Collects records for a test; installs itself for its lifetime.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    QList<LogRecord> records() const;
    // Messages only, optionally of one logger.
    QStringList messages(const QString& logger = QString()) const;
    bool contains(const QString& fragment) const;
    void clear();

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
    int id_;
};

}  // namespace parlune::base
