#pragma once
// Boundary guard: no exception may cross the Qt event loop or leave a thread's run.
#include "base/log.h"

#include <exception>
#include <utility>

namespace parlune::base {

// Runs fn; any exception is logged as ERROR "<context>" with "Type: message" attached, and swallowed.
// Returns true when fn completed.
template <class F>
bool guarded(const Logger& log, const QString& context, F&& fn) noexcept {
    try {
        std::forward<F>(fn)();
        return true;
    } catch (const std::exception& e) {
        log.exception(context, e);
    } catch (...) {
        log.log(LogLevel::Error, context, QStringLiteral("unknown error"));
    }
    return false;
}

}  // namespace parlune::base
