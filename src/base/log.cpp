/*
 * Filters log records by a process-wide level and hands each one that passes to the registered
 * handlers in the order they were added. Handlers sit in one mutex-guarded list shared by all
 * loggers, while the level is a separate atomic, so a dropped record takes no lock. LogCapture is
 * a client of the same list: it registers a handler on construction and removes it by id on
 * destruction.
 */
#include "base/log.h"

#include <QList>
#include <QStringList>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <typeinfo>

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#define PARLUNE_HAS_CXXABI 1
#endif

namespace parlune::base {

namespace {
struct Registry {
    std::mutex mutex;
    // Shared ownership lets log() call a handler from its own copy of the list even if the entry
    // is removed meanwhile.
    QList<QPair<int, std::shared_ptr<LogHandler>>> handlers;
    int next_id = 1;
};
// Built on first call, so static initialisers elsewhere can register handlers whatever the
// initialisation order.
Registry& registry() {
    static Registry r;
    return r;
}
std::atomic<int> g_root_level{int(LogLevel::Info)};
}  // namespace

const char* level_name(LogLevel level) {
    switch (level) {
        case LogLevel::Debug:
            return "DEBUG";
        case LogLevel::Info:
            return "INFO";
        case LogLevel::Warning:
            return "WARNING";
        case LogLevel::Error:
            return "ERROR";
        case LogLevel::Critical:
            return "CRITICAL";
    }
    // Reached only by a value outside the enumerators, such as LogLevel(25).
    return "INFO";
}

int add_log_handler(LogHandler handler) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    const int id = r.next_id++;
    r.handlers.append({id, std::make_shared<LogHandler>(std::move(handler))});
    return id;
}

void remove_log_handler(int id) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.handlers.removeIf([id](const auto& p) { return p.first == id; });
}

bool has_log_handlers() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return !r.handlers.isEmpty();
}

void set_root_level(LogLevel level) {
    g_root_level = int(level);
}
LogLevel root_level() {
    return LogLevel(g_root_level.load());
}

void Logger::log(LogLevel level, const QString& message, const QString& trace) const {
    // With the root at Warning (30), an Info record (20) stops here, before its time is taken.
    if (int(level) < g_root_level.load())
        return;
    LogRecord rec{QDateTime::currentDateTime(), level, name_, message, trace};
    // Handlers run from this snapshot after the lock is released. The mutex is not recursive, so a
    // handler that logs or adds or removes handlers would otherwise deadlock.
    QList<std::shared_ptr<LogHandler>> hs;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        for (const auto& p : r.handlers)
            hs.append(p.second);
    }
    for (const auto& h : hs) {
        try {
            (*h)(rec);
        } catch (...) {
            // A failing handler must not take the caller down.
        }
    }
}

void Logger::exception(const QString& m, const std::exception& e) const {
    log(LogLevel::Error, m, exception_text(e));
}

QString exception_text(const std::exception& e) {
    // std::exception is polymorphic, so this names the thrown object's dynamic type, not the
    // reference's.
    const char* mangled = typeid(e).name();
#ifdef PARLUNE_HAS_CXXABI
    int status = 0;
    char* dem = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString type = QString::fromLatin1(status == 0 && dem ? dem : mangled);
    // The demangled buffer comes from malloc; freeing null after a failure does nothing.
    std::free(dem);
#else
    // MSVC names are readable already: "class std::runtime_error".
    QString type = QString::fromLatin1(mangled);
    for (const char* tag : {"class ", "struct "})
        if (type.startsWith(QLatin1String(tag)))
            type = type.mid(qsizetype(std::strlen(tag)));
#endif
    // For "std::runtime_error" the cut is 3, leaving "runtime_error".
    const qsizetype cut = type.lastIndexOf(QStringLiteral("::"));
    if (cut >= 0)
        type = type.mid(cut + 2);
    return type + QStringLiteral(": ") + QString::fromUtf8(e.what());
}

struct LogCapture::Impl {
    mutable std::mutex mutex;
    QList<LogRecord> records;
};

LogCapture::LogCapture() : d_(std::make_unique<Impl>()) {
    // The handler captures the Impl pointer rather than `this`.
    Impl* d = d_.get();
    id_ = add_log_handler([d](const LogRecord& r) {
        std::lock_guard lock(d->mutex);
        d->records.append(r);
    });
}

LogCapture::~LogCapture() {
    remove_log_handler(id_);
}

QList<LogRecord> LogCapture::records() const {
    std::lock_guard lock(d_->mutex);
    return d_->records;
}

QStringList LogCapture::messages(const QString& logger) const {
    QStringList out;
    // Iterates over a copy, so the capture's lock is not held while matching.
    for (const auto& r : records())
        if (logger.isEmpty() || r.name == logger)
            out << r.message;
    return out;
}

bool LogCapture::contains(const QString& fragment) const {
    for (const auto& r : records())
        if (r.message.contains(fragment) || r.trace.contains(fragment))
            return true;
    return false;
}

void LogCapture::clear() {
    std::lock_guard lock(d_->mutex);
    d_->records.clear();
}

}  // namespace parlune::base
