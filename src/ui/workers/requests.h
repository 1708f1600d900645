#pragma once
// The request identity of a page's job: every request takes the next number, and a result that comes back
// for any request but the latest is dropped, so a late answer never shows what the user no longer asked.
// Interface thread only.
#include <QtGlobal>

namespace parlune::ui::workers {

class Requests {
public:
    // A new request: the earlier ones are out of date from now on.
    quint64 ask() { return ++latest_; }
    quint64 latest() const { return latest_; }
    // `request` is still the latest one asked.
    bool current(quint64 request) const { return request == latest_; }

private:
    quint64 latest_ = 0;
};

}  // namespace parlune::ui::workers
