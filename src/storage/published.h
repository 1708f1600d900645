#pragma once
// The SIM rows and open alerts as the writers publish them after each commit: what the interface reads on
// every data change without waiting for the store's lock (see HistoryStore::published).
#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace parlune::storage {

// One row of `sims` (the SIM card in one modem).
struct SimRow {
    QString device_id;
    QString operator_name;  // column "operator": "Djezzy", "Mobilis", "Ooredoo" or ""
    QString phone_number;
    QString number_source;  // "ussd", "sms", "manual" or ""
    std::optional<QString> number_attempt_at;
    QString card_type;  // "sama", "arseli" or ""
    std::optional<qint64> balance_da;
    std::optional<QString> balance_at;
    QString balance_source;
    std::optional<QString> balance_attempt_at;
    qint64 balance_failures = 0;
    std::optional<qint64> expected_da;
    std::optional<qint64> low_threshold_da;
    QString pin_problem;  // "", "wrong", "locked"
    QString note;
    std::optional<QString> last_seen;

    bool operator==(const SimRow&) const = default;
};

// One open alert.
struct AlertRow {
    qint64 id = 0;
    QString device_id;
    QString kind;
    QString severity;
    QString detail;
    QString created_at;

    bool operator==(const AlertRow&) const = default;
};

// What the writers of one store published after their last commit.
struct Published {
    quint64 version = 0;     // grows with every publication
    qint64 reviews = 0;      // count_outcome("review")
    QList<AlertRow> alerts;  // SimStore::open_alerts(): critical first, then newest first
    QList<SimRow> sims;      // every `sims` row, by device id

    // SimStore::get and SimStore::open_alerts of one card, as published.
    std::optional<SimRow> sim(const QString& device_id) const;
    QList<AlertRow> alerts_of(const QString& device_id) const;
};

}  // namespace parlune::storage
