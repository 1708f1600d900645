#pragma once
// SIM records, balance reads and SIM alerts, kept in the history database (same connection, same lock,
// every statement committed at once). No cache: every read goes to the database.
#include "storage/history.h"
#include "storage/published.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace parlune::storage {

inline const QString kCritical = QStringLiteral("critical");
inline const QString kWarning = QStringLiteral("warning");

// Severity of an alert kind: "pin_problem", "balance_unreadable", "balance_deficit" are critical;
// "balance_surplus", "low_balance" and any other kind a warning.
QString alert_severity(const QString& kind);

// (column, value) pairs of SimStore::update, applied in the given order.
using SimChanges = QList<std::pair<QString, Value>>;

// (device id, operator) of each modem of a scan, for SimStore::ensure_all.
using SimSeen = QList<std::pair<QString, QString>>;

class SimStore {
public:
    // Creates the three tables and their indexes when missing. StorageError on failure.
    explicit SimStore(HistoryStore& history);

    // The card's row, created when missing; last_seen = now; a non-empty operator replaces the stored one.
    SimRow ensure(const QString& device_id, const QString& operator_name = QString());
    // ensure() of every (device id, operator) pair in order, without reading the rows back, in one
    // statement for a scan's modems; but a known card is written only when a non-empty operator differs
    // from its own or its last_seen is a minute old or more (or later than now): no change, no commit.
    void ensure_all(const SimSeen& cards);
    std::optional<SimRow> get(const QString& device_id);
    // Sets the given columns of the card. Column names must be `sims` columns (the fixed list below):
    // anything else throws StorageError before any SQL is built. No pair: no statement.
    void update(const QString& device_id, const SimChanges& changes);
    // phone_number, card_type (none -> ""), number_source.
    void set_number(const QString& device_id, const QString& number, const std::optional<QString>& card_type,
                    const QString& source);
    // A good read: balance, times, source, failures 0, expected = value (unless `replace_expected` is
    // false), pin_problem ""; plus a log line (detail cut to 500 characters).
    void record_balance(const QString& device_id, qint64 balance_da, const QString& source,
                        const QString& detail = QString(), bool replace_expected = true);
    // A failed read: attempt time, failures + 1, a log line; returns the new failure count (0 without a row).
    qint64 record_failed_read(const QString& device_id, const QString& detail);
    // Log lines of one card, newest first. Columns: id, device_id, ts, balance_da, source, ok, detail.
    Rows balance_reads(const QString& device_id, qint64 limit = 20);
    // expected_da += delta when the card has an expected balance (no floor).
    void adjust_expected(const QString& device_id, qint64 delta);
    // Opens an alert unless one of that kind is open for the card; true when created.
    // The test and the insert run under the store's lock, so two threads cannot both create it.
    bool raise_alert(const QString& device_id, const QString& kind, const QString& detail = QString());
    // Closes the open alerts of that kind for the card.
    void close_alerts(const QString& device_id, const QString& kind);
    // Closes one alert; an alert already closed keeps its first closing time.
    void acknowledge(qint64 alert_id);
    // Open alerts (of one card when device_id is non-empty), critical first, then newest first.
    QList<AlertRow> open_alerts(const std::optional<QString>& device_id = std::nullopt);

    // The columns update() accepts, in table order.
    static const QStringList& columns();

    HistoryStore& history() { return history_; }

private:
    HistoryStore& history_;
};

// The `sims` rows and the open alerts of `db` into `out` (the store's publication; under its lock). Tables
// not created yet read as empty.
void read_sim_tables(Database& db, Published& out);

// Seconds from the stamp `ts` to `now` (local now when none), as a naive wall-clock difference with the
// fraction of `now` kept; negative for a stamp after `now`. None for none, "" or any text that is not
// exactly "yyyy-MM-dd HH:mm:ss".
std::optional<double> seconds_since(const std::optional<QString>& ts,
                                    const std::optional<QDateTime>& now = std::nullopt);

}  // namespace parlune::storage
