/*
 * Keeps each SIM's expected balance in step with the outcomes of its top-up sessions and checks it
 * against the balances read. Outcomes go through resolve, which moves the expected balance
 * according to two session flags, debit_counted and balance_reflected. A read goes through
 * compare_locked, which can settle sessions under review by calling resolve itself, before the
 * read is stored; both steps share one history transaction. Separately, an in-memory set guarded
 * by used_mutex_ remembers which SMS are already spent, and forget_spent_sms prunes it against the
 * sessions that may still need them.
 */
#include "monitor/book.h"

#include "base/clock.h"
#include "base/text.h"
#include "storage/history.h"
#include "storage/sims.h"
#include "ussd/transport.h"
#include "vantro/operators.h"
#include "vantro/outcome.h"

#include <algorithm>

namespace parlune::monitor {

namespace {

QString int_text(qint64 v) {
    return QString::number(v);
}

}  // namespace

SimBook::SimBook(storage::HistoryStore& history_, storage::SimStore& sims_, qint64 low_threshold,
                 qint64 tolerance)
    : history(history_), sims(sims_), low_threshold_da(low_threshold), tolerance_da(tolerance) {}

// The debit is what the SIM loses, which depends on operator and card type and so can differ from
// the session's amount. A missing or zero amount gives 0: resolving such a session still flips its
// flag but moves no balance.
qint64 SimBook::_debit(const storage::Row& session) {
    const auto amount = session.integer(QStringLiteral("amount_da"));
    if (!amount || *amount == 0)
        return 0;
    const auto modem = session.text(QStringLiteral("modem_id")).value_or(QString());
    const auto sim = sims.get(modem);
    const QString op = session.text(QStringLiteral("op")).value_or(QString());
    std::optional<QString> card;
    if (sim)
        card = sim->card_type;
    return vantro::sim_debit(op, card, *amount);
}

// debit_counted makes repeated decisions harmless. With 3420 expected and a debit of 500, Success
// gives 2920, a second Success changes nothing, and a later Failed restores 3420. An unknown
// session id is ignored.
void SimBook::resolve(qint64 session_id, const vantro::Outcome& outcome, const QString& resolved_by,
                      const std::optional<QString>& sms_after) {
    history.transaction([&] {
        const auto row = history.raw_session(session_id);
        if (!row)
            return;
        history.set_outcome(session_id, outcome, storage::OutcomeExtra{resolved_by, sms_after});
        const qint64 debit = _debit(*row);
        const bool counted = row->integer(QStringLiteral("debit_counted")).value_or(0) != 0;
        const bool reflected = row->integer(QStringLiteral("balance_reflected")).value_or(0) != 0;
        const QString modem = row->text(QStringLiteral("modem_id")).value_or(QString());
        if (outcome.status == vantro::Status::Success && !counted) {
            // A reflected session is already contained in the expected balance through an earlier
            // read, so moving it here would count the debit twice; only the flag follows the
            // decision.
            if (!reflected)
                sims.adjust_expected(modem, -debit);
            history._exec(QStringLiteral("UPDATE sessions SET debit_counted=1 WHERE id=?"), {session_id});
        } else if (outcome.status == vantro::Status::Failed && counted) {
            if (!reflected)
                sims.adjust_expected(modem, debit);
            history._exec(QStringLiteral("UPDATE sessions SET debit_counted=0 WHERE id=?"), {session_id});
        }
    });
}

// Compares and writes in one transaction, so a decision taken meanwhile elsewhere is not
// overwritten. False means that the session is gone or its outcome is no longer `current`. resolve
// opens its own transaction inside this one, so transactions must be able to nest.
bool SimBook::resolve_if(qint64 session_id, vantro::Status current, const vantro::Outcome& outcome,
                         const QString& resolved_by, const std::optional<QString>& sms_after) {
    bool written = false;
    history.transaction([&] {
        const auto row = history.raw_session(session_id);
        if (!row || row->text(QStringLiteral("outcome")).value_or(QString()) != vantro::status_text(current))
            return;
        resolve(session_id, outcome, resolved_by, sms_after);
        written = true;
    });
    return written;
}

// Can settle reviews and raise alerts, but does not store `actual`; balance_read does the same
// comparison and records the read too.
BalanceCheck SimBook::check_balance(const QString& device_id, qint64 actual) {
    BalanceCheck result;
    // One transaction: a decision made on another thread between the read of the expected balance and
    // the read of the reviews would leave a gap that nothing explains (a false deficit alert).
    history.transaction([&] { compare_locked(device_id, actual, result); });
    return result;
}

// Must run inside a history transaction, as both callers arrange. The result tells whether the
// read may become the expected balance; it is false only while a session blocks the comparison,
// and then `result` stays untouched.
bool SimBook::compare_locked(const QString& device_id, qint64 actual, BalanceCheck& result) {
    const auto sim = sims.get(device_id);
    // Open sessions of kind 'balance' are left out, so a read made within such a session does not
    // block itself.
    const auto blocking =
        history._query(QStringLiteral("SELECT 1 FROM sessions WHERE modem_id=? AND (outcome=? OR "
                                      "(status='open' AND kind <> 'balance')) LIMIT 1"),
                       {device_id, vantro::OUTCOME_PENDING_SMS});
    // A top-up in flight may already show in the read; its outcome takes its debit later.
    if (!blocking.isEmpty())
        return false;
    if (!sim)
        return true;  // no record: nothing to compare with, and nothing stored as expected either
    if (!sim->expected_da) {
        // The first read becomes the expected balance with whatever the top-ups to verify, all sent before
        // it, really took: deciding one of them later must not move it again, and no later read can tell
        // what it took.
        take_in_reviews(device_id);
        return true;
    }
    const qint64 expected = *sim->expected_da;

    // Reviews already reflected are skipped, since the expected balance includes whatever they
    // took. `items` is built in the order of these rows, and the loop below pairs verdicts with
    // rows by index.
    const auto reviews = history._query(
        QStringLiteral("SELECT * FROM sessions WHERE modem_id=? AND outcome=? AND balance_reflected=0 "
                       "ORDER BY id"),
        {device_id, vantro::OUTCOME_REVIEW});
    QList<vantro::ReviewPair> items;
    for (const auto& r : reviews)
        items.append({_debit(r), r.integer(QStringLiteral("debit_counted")).value_or(0) != 0});

    // Negative when the SIM holds less than expected: 2920 read against 3420 gives -500.
    result.gap = actual - expected;
    std::optional<QList<bool>> passed;
    if (!items.isEmpty())
        passed = vantro::match_reviews(result.gap, items);

    if (passed) {
        for (qsizetype i = 0; i < reviews.size(); ++i) {
            const qint64 id = reviews[i].integer(QStringLiteral("id")).value_or(0);
            const vantro::Status outcome = (*passed)[i] ? vantro::Status::Success : vantro::Status::Failed;
            // resolve has to run before the flag is set: with balance_reflected already 1 it would
            // leave the expected balance unmoved.
            resolve(id, {outcome, vantro::REASON_BALANCE_CHECK}, QStringLiteral("balance"));
            // This read becomes the expected balance: a later decision by hand must not move it again.
            history._exec(QStringLiteral("UPDATE sessions SET balance_reflected=1 WHERE id=?"), {id});
            result.resolved.append({id, outcome});
        }
    } else {
        // Undecided reviews widen the accepted range: an uncounted one may have taken money still
        // expected, a counted one may have taken none. With 3000 expected, 500 uncounted, 200
        // counted and a tolerance of 10, reads from 2490 to 3210 pass; 2489 is a deficit and 3211
        // a surplus.
        qint64 uncounted = 0;
        qint64 counted = 0;
        for (const auto& item : items)
            (item.counted ? counted : uncounted) += item.debit;
        const qint64 tolerance = tolerance_da.load();
        const qint64 lower = expected - uncounted - tolerance;
        const qint64 upper = expected + counted + tolerance;
        if (actual < lower)
            result.alert = QStringLiteral("balance_deficit");
        else if (actual > upper)
            result.alert = QStringLiteral("balance_surplus");
        if (!result.alert.isEmpty())
            sims.raise_alert(device_id, result.alert, int_text(expected) + u'|' + int_text(actual));
    }
    take_in_reviews(device_id);
    return true;
}

// Selects by the review outcome, so sessions that compare_locked has just settled are no longer
// matched; its loop flags those itself.
void SimBook::take_in_reviews(const QString& device_id) {
    history._exec(QStringLiteral("UPDATE sessions SET balance_reflected=1 WHERE modem_id=? AND outcome=?"),
                  {device_id, vantro::OUTCOME_REVIEW});
}

BalanceCheck SimBook::balance_read(const QString& device_id, qint64 actual, const QString& source,
                                   const QString& detail) {
    BalanceCheck result;
    history.transaction([&] {
        // The comparison comes first because recording may replace the expected balance it needs.
        // While a top-up of 500 is in flight, a read of 2920 against 3420 must not become
        // expected: the later Success would subtract 500 again and leave 2420.
        const bool becomes_expected = compare_locked(device_id, actual, result);
        sims.record_balance(device_id, actual, source, detail, becomes_expected);
    });
    // Any successful read ends both conditions, even one that could not be compared.
    sims.close_alerts(device_id, QStringLiteral("balance_unreadable"));
    sims.close_alerts(device_id, QStringLiteral("pin_problem"));
    flag_low_balance(device_id, actual, sims.get(device_id));
    return result;
}

// Applies the thresholds to the last stored balance, so a changed threshold takes effect without a
// new read. Does nothing for a SIM without a record or a balance.
void SimBook::recheck_low_balance(const QString& device_id) {
    const auto sim = sims.get(device_id);
    if (sim && sim->balance_da)
        flag_low_balance(device_id, *sim->balance_da, sim);
}

// The SIM's own threshold wins over the general one, even when it is 0, which turns the warning
// off and closes an open alert. A balance equal to the threshold is not low: at 500, 499 raises
// the alert and 500 closes it.
void SimBook::flag_low_balance(const QString& device_id, qint64 balance,
                               const std::optional<storage::SimRow>& sim) {
    qint64 threshold = low_threshold_da.load();
    if (sim && sim->low_threshold_da)
        threshold = *sim->low_threshold_da;
    if (threshold != 0 && balance < threshold)
        sims.raise_alert(device_id, QStringLiteral("low_balance"),
                         int_text(balance) + u'|' + int_text(threshold));
    else
        sims.close_alerts(device_id, QStringLiteral("low_balance"));
}

// Once the count reaches UNREADABLE_AFTER, each further failure raises the alert again with its
// own detail.
void SimBook::balance_failed(const QString& device_id, const QString& detail) {
    const auto failures = sims.record_failed_read(device_id, detail);
    if (failures >= UNREADABLE_AFTER)
        sims.raise_alert(device_id, QStringLiteral("balance_unreadable"), base::cp_left(detail, 200));
}

// Also recorded as a failed read, but the count is not checked here, so this path raises only the
// PIN alert. The next successful balance_read closes it.
void SimBook::pin_problem(const QString& device_id, const QString& problem, const QString& detail) {
    sims.update(device_id, {{QStringLiteral("pin_problem"), problem}});
    sims.record_failed_read(device_id, detail);
    sims.raise_alert(device_id, QStringLiteral("pin_problem"), problem);
}

std::optional<QString> SimBook::sim_card_type(const QString& device_id) {
    const auto sim = sims.get(device_id);
    if (!sim)
        return std::nullopt;
    return sim->card_type;
}

void SimBook::sim_ensure(const QString& device_id, const QString& operator_name) {
    sims.ensure(device_id, operator_name);
}

namespace {

// The date is part of the key so that an index seen again with another date counts as another
// message. The separator keeps index "1" with date "23" apart from "12" with "3".
QString sms_key(const QString& index, const QString& date) {
    return index + QChar(0x1f) + date;
}

}  // namespace

// Marks unconditionally; the date is also stored as the value because forget_spent_sms prunes by
// it.
void SimBook::sms_used(const QString& device_id, const QString& index, const QString& date) {
    std::lock_guard lock(used_mutex_);
    used_sms_[device_id].insert(sms_key(index, date), date);
}

bool SimBook::sms_is_used(const QString& device_id, const QString& index, const QString& date) {
    std::lock_guard lock(used_mutex_);
    const auto spent = used_sms_.constFind(device_id);
    return spent != used_sms_.cend() && spent->contains(sms_key(index, date));
}

// Test and insertion share one lock, so of two threads claiming the same message only one gets
// true. Calling sms_is_used and then sms_used would leave a gap between them.
bool SimBook::claim_sms(const QString& device_id, const QString& index, const QString& date) {
    const QString key = sms_key(index, date);
    std::lock_guard lock(used_mutex_);
    auto& spent = used_sms_[device_id];
    if (spent.contains(key))
        return false;
    spent.insert(key, date);
    return true;
}

// Undoes a claim. The device's entry goes with its last message, which keeps the early exit in
// forget_spent_sms meaningful.
void SimBook::release_sms(const QString& device_id, const QString& index, const QString& date) {
    std::lock_guard lock(used_mutex_);
    const auto spent = used_sms_.find(device_id);
    if (spent == used_sms_.end())
        return;
    spent->remove(sms_key(index, date));
    if (spent->isEmpty())
        used_sms_.erase(spent);
}

// Drops marks older than each device's horizon: the earlier of `now` less the clock skew and the
// lowest bound among its waiting or open sessions. If the floor is 11:50 and a session waits for
// SMS from 11:30, a mark of 11:29 goes and one of 11:30 stays. Stamps are compared as text, so
// their format must sort chronologically.
void SimBook::forget_spent_sms(const QDateTime& now) {
    {
        // Released before the query, so the lock is not held while the database is busy.
        std::lock_guard lock(used_mutex_);
        if (used_sms_.isEmpty())
            return;
    }
    const qint64 skew = ussd::SMS_CLOCK_SKEW.count();
    const QString floor = base::stamp(base::naive(now).addSecs(-skew));
    // Read before the set is looked at: a dialogue that marks a message meanwhile has its row open
    // already, so its bound is in here.
    QHash<QString, QString> bounds;
    const auto rows = history._query(
        QStringLiteral("SELECT modem_id, outcome, started_at, sms_after FROM sessions WHERE outcome=? OR "
                       "status='open'"),
        {vantro::OUTCOME_PENDING_SMS});
    for (const auto& r : rows) {
        const QString modem = r.text(QStringLiteral("modem_id")).value_or(QString());
        const QString started = r.text(QStringLiteral("started_at")).value_or(QString());
        QString bound = r.text(QStringLiteral("sms_after")).value_or(QString());
        if (r.text(QStringLiteral("outcome")).value_or(QString()) != vantro::OUTCOME_PENDING_SMS) {
            // A dialogue still running: the bound it would get, should it come to wait for an SMS.
            const auto start = base::parse_stamp(started);
            bound = start ? base::stamp(start->addSecs(-skew)) : started;
        } else if (bound.isEmpty()) {
            // If the start is missing too, the bound is empty and sorts before every stamp, so all
            // marks of that device are kept.
            bound = started;
        }
        const auto known = bounds.constFind(modem);
        if (known == bounds.cend() || bound < *known)
            bounds.insert(modem, bound);
    }
    std::lock_guard lock(used_mutex_);
    for (auto spent = used_sms_.begin(); spent != used_sms_.end();) {
        const QString horizon = std::min(floor, bounds.value(spent.key(), floor));
        spent->removeIf([&](const auto& message) { return message.value() < horizon; });
        if (spent->isEmpty())
            spent = used_sms_.erase(spent);
        else
            ++spent;
    }
}

}  // namespace parlune::monitor
