/*
 * Formats log records and sends them to a size-limited file and to stderr. setup_logging registers
 * one handler for each; the file handler formats, rotates if needed, writes and flushes under its
 * own mutex. A standard exception or failed write there is reported on stderr instead of reaching
 * the code that logged. Those reports share a mutex with the console handler, so their lines do
 * not mix.
 */
#include "app/logging.h"

#include "app/config.h"
#include "base/files.h"
#include "base/text.h"

#include <QList>
#include <QtGlobal>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace parlune::app {

namespace {

#ifdef Q_OS_WIN
constexpr QStringView kLineEnd = u"\r\n";
#else
constexpr QStringView kLineEnd = u"\n";
#endif

// Guards g_installed and makes the check for existing handlers and the installation one step.
std::mutex g_setup_mutex;
QList<int> g_installed;  // handler ids of setup_logging

std::mutex& console_mutex() {
    static std::mutex m;
    return m;
}

QString with_trace(QString line, const base::LogRecord& r) {
    if (!r.trace.isEmpty())
        line += u'\n' + r.trace;
    return line;
}

// Writes straight to stderr: emit calls this with its mutex held, and logging from here could come
// back to that same handler.
void report_failure(const char* what) {
    std::lock_guard lock(console_mutex());
    std::fprintf(stderr, "--- Logging error ---\n%s\n", what);
    std::fflush(stderr);
}

}  // namespace

QString format_file_record(const base::LogRecord& r) {
    const QString time = r.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + u',' +
                         r.time.toString(QStringLiteral("zzz"));
    return with_trace(time + u' ' + QLatin1String(base::level_name(r.level)) + u' ' + r.name +
                          QStringLiteral(": ") + r.message,
                      r);
}

QString format_console_record(const base::LogRecord& r) {
    return with_trace(QLatin1String(base::level_name(r.level)) + u':' + r.name + u':' + r.message, r);
}

RotatingFileHandler::RotatingFileHandler(QString path, qint64 max_bytes, int backup_count)
    : path_(std::move(path)), max_bytes_(max_bytes), backup_count_(backup_count) {
    open();
}

void RotatingFileHandler::open() {
    // A pipe in the log's place would hold the start until someone read it; a folder is no log.
    base::require_regular_or_missing(path_);
    // Kept local until it is open, so file_ never holds a file that failed to open.
    auto f = std::make_unique<QFile>(path_);
    if (!f->open(QIODevice::WriteOnly | QIODevice::Append))
        throw std::filesystem::filesystem_error(f->errorString().toStdString(), fs_path(path_),
                                                std::make_error_code(std::errc::io_error));
    file_ = std::move(f);
}

void RotatingFileHandler::rotate() {
    // Closed before the renames, which Windows refuses for a file held open. If a later step
    // throws, file_ stays null and the next record tries to open it again.
    file_.reset();
    namespace fs = std::filesystem;
    auto name = [this](int i) { return fs_path(i ? path_ + u'.' + QString::number(i) : path_); };
    // Runs from the oldest down so that no backup is overwritten before it has moved: with three
    // backups, .2 becomes .3, then .1 becomes .2, and the current file becomes .1 last.
    for (int i = backup_count_ - 1; i >= 1; --i) {
        if (fs::exists(name(i))) {
            if (fs::exists(name(i + 1)))
                fs::remove(name(i + 1));
            fs::rename(name(i), name(i + 1));
        }
    }
    if (backup_count_ > 0) {
        if (fs::exists(name(1)))
            fs::remove(name(1));
        if (fs::exists(name(0)))
            fs::rename(name(0), name(1));
    }
    open();
}

void RotatingFileHandler::emit(const base::LogRecord& r) {
    std::lock_guard lock(mutex_);
    try {
        QString text = format_file_record(r) + u'\n';
        // Converts the breaks inside a trace too, and comes before the size check so that the
        // added characters count.
        if (kLineEnd != u"\n")
            text.replace(u'\n', kLineEnd.toString());
        if (!file_)
            open();  // a failed reopen is tried again at the next record
        // With a limit of 1000000 and a file of 999950 bytes, a line of 50 characters rotates
        // first and one of 49 does not. A record longer than the limit is still written whole.
        if (max_bytes_ > 0 && file_->size() + base::cp_len(text) >= max_bytes_)
            rotate();
        const QByteArray bytes = text.toUtf8();
        // Flushed at each record, so that lines do not linger in QFile's buffer if the process
        // dies.
        if (file_->write(bytes) != bytes.size() || !file_->flush())
            report_failure(file_->errorString().toLocal8Bit().constData());
    } catch (const std::exception& e) {
        report_failure(e.what());
    }
}

void write_console_record(const base::LogRecord& r) {
    // Built before locking, so the mutex covers only the output.
    const QByteArray bytes = (format_console_record(r) + u'\n').toUtf8();
    std::lock_guard lock(console_mutex());
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

void setup_logging() {
    const QString dir = data_dir() + QStringLiteral("/logs");
    const auto dir_path = fs_path(dir);
    std::filesystem::create_directories(dir_path);
    if (!std::filesystem::is_directory(dir_path))
        throw std::filesystem::filesystem_error("not a directory", dir_path,
                                                std::make_error_code(std::errc::not_a_directory));
    auto file =
        std::make_shared<RotatingFileHandler>(dir + QStringLiteral("/app.log"), kLogMaxBytes, kLogBackups);
    std::lock_guard lock(g_setup_mutex);
    if (base::has_log_handlers())
        return;  // configured already: leave it as it is
    // The lambda's shared pointer keeps the file handler alive after this function returns.
    g_installed << base::add_log_handler([file](const base::LogRecord& r) { file->emit(r); });
    g_installed << base::add_log_handler(write_console_record);
    base::set_root_level(base::LogLevel::Info);
}

void teardown_logging() {
    // Removes only the ids recorded by setup_logging; clearing the list makes a second call
    // harmless.
    std::lock_guard lock(g_setup_mutex);
    for (int id : g_installed)
        base::remove_log_handler(id);
    g_installed.clear();
}

}  // namespace parlune::app
