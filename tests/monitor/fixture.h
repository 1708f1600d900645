#pragma once
// A history database in a temporary data folder, with helpers to lay out SIMs and top-ups.
#include "storage/history.h"
#include "storage/sims.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <optional>

namespace parlune::testing {

// A memory-backed temporary folder when the system has one: real files, no waiting on a busy disk.
inline QString temp_template() {
    return QFileInfo(QStringLiteral("/dev/shm")).isWritable()
               ? QStringLiteral("/dev/shm/parlune-monitor-XXXXXX")
               : QDir::tempPath() + QStringLiteral("/parlune-monitor-XXXXXX");
}

struct Db {
    QTemporaryDir dir{temp_template()};
    std::unique_ptr<storage::HistoryStore> history;
    std::unique_ptr<storage::SimStore> sims;

    Db() {
        qputenv("APPDATA", dir.path().toUtf8());
        history = std::make_unique<storage::HistoryStore>(dir.filePath(QStringLiteral("history.db")));
        sims = std::make_unique<storage::SimStore>(*history);
        // No disk flush per statement: the tests are about logic and threads, not durability.
        history->_exec(QStringLiteral("PRAGMA synchronous=OFF"));
    }

    // A SIM record with an expected balance (none: never read).
    void sim(const QString& id, const QString& op, std::optional<qint64> expected,
             const QString& card = QString()) {
        sims->ensure(id, op);
        storage::SimChanges ch{{QStringLiteral("expected_da"), storage::Value(expected)}};
        if (!card.isEmpty())
            ch.append({QStringLiteral("card_type"), card});
        sims->update(id, ch);
    }

    // A finished top-up of `modem` with an outcome and a debit flag.
    qint64 topup(const QString& modem, std::optional<qint64> amount, const QString& outcome = QString(),
                 bool counted = false, const QString& op = QStringLiteral("Djezzy"),
                 const QString& kind = QStringLiteral("transfer")) {
        storage::SessionStart s;
        s.kind = kind;
        s.op = op;
        s.target_number = QStringLiteral("0770123456");
        s.amount_da = amount;
        const qint64 id = history->start_session(modem, op, QStringLiteral("*code#"), s);
        history->end_session(id, QStringLiteral("closed"));
        if (!outcome.isEmpty())
            history->set_outcome(id, {*parlune::vantro::status_of(outcome), QStringLiteral("test")});
        if (counted)
            history->_exec(QStringLiteral("UPDATE sessions SET debit_counted=1 WHERE id=?"), {id});
        return id;
    }

    std::optional<qint64> expected(const QString& id) {
        const auto s = sims->get(id);
        return s ? s->expected_da : std::nullopt;
    }
    QString col(qint64 session, const QString& column) {
        return history->raw_session(session)->text(column).value_or(QStringLiteral("<null>"));
    }
    qint64 icol(qint64 session, const QString& column) {
        return history->raw_session(session)->integer(column).value_or(-1);
    }
    // Open alerts of one SIM as "kind=detail", in the store's order.
    QStringList alerts(const QString& id) {
        QStringList out;
        for (const auto& a : sims->open_alerts(id))
            out << a.kind + u'=' + a.detail;
        out.sort();
        return out;
    }
};

}  // namespace parlune::testing
