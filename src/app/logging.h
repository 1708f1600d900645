#pragma once
// The program's log files: "logs/app.log" in the data folder, rotated by size, plus a copy on stderr.
#include "base/log.h"

#include <QFile>
#include <QString>
#include <memory>
#include <mutex>

namespace parlune::app {

inline constexpr qint64 kLogMaxBytes = 1000000;
inline constexpr int kLogBackups = 3;

// "2024-05-01 14:03:07,042 INFO parlune.config: message", then the trace on the next lines.
QString format_file_record(const base::LogRecord& r);
// "INFO:parlune.config:message", then the trace on the next lines.
QString format_console_record(const base::LogRecord& r);

// Appends records to a file, one at a time. Before a record, when the file's size in bytes plus the
// length in characters of the new line (line end included) reaches max_bytes, the file is rotated:
// name.(n-1) -> name.n ... name -> name.1, the oldest dropped, and a new file receives the record.
class RotatingFileHandler {
public:
    // Opens (creates) the file for appending; throws std::filesystem::filesystem_error when it cannot, and
    // base::NotRegularFileError, without opening it, when something other than a file is in its place.
    RotatingFileHandler(QString path, qint64 max_bytes, int backup_count);
    void emit(const base::LogRecord& r);

private:
    void open();
    void rotate();

    std::mutex mutex_;
    QString path_;
    qint64 max_bytes_;
    int backup_count_;
    std::unique_ptr<QFile> file_;
};

// Writes each record to stderr, one at a time.
void write_console_record(const base::LogRecord& r);

// Creates data_dir()/logs (throws when it cannot, e.g. a file of that name), then, unless a log handler is
// installed already, installs the rotating "app.log" handler and the stderr handler at root level INFO.
void setup_logging();

// Removes the handlers installed by setup_logging, closing app.log (for tests).
void teardown_logging();

}  // namespace parlune::app
