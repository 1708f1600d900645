#pragma once
// A SIM book and a monitor over a temporary history, with a fixed wall clock and a fake wait clock.
#include "app/config.h"
#include "base/clock.h"
#include "fixture.h"
#include "monitor/book.h"
#include "monitor/maintenance.h"

#include <functional>
#include <memory>

namespace parlune::testing {

inline const QDateTime kT0(QDate(2024, 5, 1), QTime(10, 0, 0));

inline QString stamp_at(qint64 seconds_from_t0) {
    return base::stamp(kT0.addSecs(seconds_from_t0));
}

struct World {
    Db db;
    app::Settings settings;
    monitor::SimBook book;
    monitor::SimMonitor mon;
    double t = 0.0;  // fake monotonic seconds
    int sleeps = 0;
    std::function<void()> after_sleep;  // e.g. run the simulation's timers that are due
    QDateTime wall = kT0;               // what the stores stamp as "now"
    base::ScopedWallClock clock{[this] { return wall; }};

    World() : book(*db.history, *db.sims, 0, 1'000'000), mon(settings, *db.history, *db.sims, book) {
        mon.clock.monotonic = [this] { return t; };
        mon.clock.sleep = [this](double s) {
            ++sleeps;
            t += s;
            if (after_sleep)
                after_sleep();
        };
    }

    // A "pending_sms" Mobilis top-up started `age` seconds before T0.
    qint64 pending(const QString& modem, qint64 age, const std::optional<QString>& sms_after = std::nullopt,
                   qint64 amount = 500, const QString& number = QStringLiteral("0661234567")) {
        storage::SessionStart s;
        s.kind = QStringLiteral("transfer");
        s.op = QStringLiteral("Mobilis");
        s.target_number = number;
        s.amount_da = amount;
        const qint64 id =
            db.history->start_session(modem, QStringLiteral("Mobilis"), QStringLiteral("*610#"), s);
        db.history->end_session(id, QStringLiteral("closed"));
        db.history->_exec(
            QStringLiteral("UPDATE sessions SET started_at=?, outcome='pending_sms', sms_after=? WHERE id=?"),
            {stamp_at(-age), storage::Value(sms_after), id});
        return id;
    }
};

}  // namespace parlune::testing
