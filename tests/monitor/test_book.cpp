// The SIM book on a real SQLite file: outcome bookkeeping, balance settling, alerts, and two threads
// deciding the same top-up at once.
#include "fixture.h"
#include "monitor/book.h"

#include <QtTest>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Lets threads go at the same moment. Not std::latch: with MinGW's GCC 12 its wait can miss the last
// arrival and sleep for ever (seen under Wine: one thread left waiting after the other had gone).
class StartGate {
public:
    // The count must equal the number of threads that will call arrive_and_wait: with fewer
    // arrivals the ones already there wait for ever. Nothing raises the count again, so a gate
    // serves one start, and the loops below build a new one for each race.
    explicit StartGate(int count) : left_(count) {}
    void arrive_and_wait() {
        std::unique_lock lock(mutex_);
        // The count drops under the same mutex that the waiting threads hold while they test it,
        // so the last arrival cannot slip in between a thread's test and its sleep. With a count
        // of 2, the first thread leaves 1 and sleeps, the second leaves 0, wakes it and goes on
        // without waiting.
        if (--left_ == 0) {
            opened_.notify_all();
            return;
        }
        // The condition is tested again after each wake-up, so a spurious one does not let a
        // thread through early. The lock is released during the sleep, which is what lets the
        // others arrive.
        opened_.wait(lock, [this] { return left_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    int left_;
};

}  // namespace

using namespace parlune;
using monitor::SimBook;
using parlune::testing::Db;

namespace {
// The modem id shared by the tests that need one SIM. They can all use it because each works on a
// database of its own.
const QString M = QStringLiteral("MODEM-1");
}

// Qt Test runs each private slot as a test and feeds it the rows of the slot of the same name
// ending in _data. A test builds its own Db and SimBook, so no balance, flag or alert passes from
// one test or row to the next, and tests can be added or moved freely.
class BookTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // ---- outcomes and expected balance ----

    void success_twice_counts_once() {
        // Db comes before the book in these tests because locals are destroyed in reverse order:
        // the book goes first, while the two stores it was given still exist.
        Db db;
        SimBook book(*db.history, *db.sims);
        db.sim(M, "Djezzy", 2000);
        const qint64 id = db.topup(M, 500);
        book.resolve(id, {vantro::Status::Success, "operator_success"});
        QCOMPARE(db.expected(M), 1500);
        QCOMPARE(db.icol(id, "debit_counted"), 1);
        // The flag debit_counted is already 1, so this second success only rewrites the reason and
        // who decided. Taking the debit again would leave 1000 instead of 1500.
        book.resolve(id, {vantro::Status::Success, "manual"}, "manual");
        QCOMPARE(db.expected(M), 1500);
        QCOMPARE(db.col(id, "outcome_reason"), QString("manual"));
        QCOMPARE(db.col(id, "resolved_by"), QString("manual"));
    }

    void success_then_failed_restores() {
        Db db;
        SimBook book(*db.history, *db.sims);
        db.sim(M, "Djezzy", 2000);
        const qint64 id = db.topup(M, 500);
        book.resolve(id, {vantro::Status::Success, "operator_success"});
        // Going back on a counted success returns the debit, 1500 + 500 = 2000, and clears the
        // flag. The two must move together, since the flag is what tells a later decision whether
        // there is anything to give back.
        book.resolve(id, {vantro::Status::Failed, "manual"}, "manual");
        QCOMPARE(db.expected(M), 2000);
        QCOMPARE(db.icol(id, "debit_counted"), 0);
        // With the flag at 0, a repeated failure has nothing to return. A book that looked at the
        // outcome alone would climb to 2500 here.
        book.resolve(id, {vantro::Status::Failed, "manual"}, "manual");
        QCOMPARE(db.expected(M), 2000);
        QCOMPARE(db.col(id, "outcome"), QString("failed"));
    }

    void failed_never_counted_changes_nothing() {
        Db db;
        SimBook book(*db.history, *db.sims);
        db.sim(M, "Djezzy", 2000);
        const qint64 id = db.topup(M, 500);
        // This top-up was never counted, so its failure must not be taken for a refund: the
        // balance stays at 2000 rather than rising to 2500.
        book.resolve(id, {vantro::Status::Failed, "operator_rejected"});
        QCOMPARE(db.expected(M), 2000);
        QCOMPARE(db.icol(id, "debit_counted"), 0);
    }

    void review_and_pending_keep_the_count() {
        Db db;
        SimBook book(*db.history, *db.sims);
        db.sim(M, "Djezzy", 2000);
        const qint64 id = db.topup(M, 500);
        book.resolve(id, {vantro::Status::Success, "operator_success"});
        // Review and PendingSms are states of doubt, not decisions, so neither gives back a debit
        // already counted. The balance stays at 1500 and the flag at 1 until a success or a
        // failure is set.
        book.resolve(id, {vantro::Status::Review, "no_clear_success"});
        book.resolve(id, {vantro::Status::PendingSms, "sms_expected"});
        QCOMPARE(db.expected(M), 1500);
        QCOMPARE(db.icol(id, "debit_counted"), 1);
    }

    void debit_rule_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("card");  // "-" = no SIM record
        QTest::addColumn<qint64>("debit");
        // Of these rows, this is the one where the debit exceeds the amount: a 500 top-up takes
        // 510. It needs both the operator and the card type, as the Mobilis rows with another card
        // or no card stay at 500.
        QTest::newRow("mobilis sama") << "Mobilis"
                                      << "sama" << qint64(510);
        QTest::newRow("mobilis arseli") << "Mobilis"
                                        << "arseli" << qint64(500);
        QTest::newRow("mobilis unknown card") << "Mobilis"
                                              << "" << qint64(500);
        QTest::newRow("djezzy") << "Djezzy"
                                << "" << qint64(500);
        // The SIM record says Mobilis in each row, so this one shows that the operator stored with
        // the top-up decides. An empty one is not filled in from the SIM, and the debit stays at
        // 500 in spite of the sama card.
        QTest::newRow("empty op on sama sim") << ""
                                              << "sama" << qint64(500);
    }
    void debit_rule() {
        QFETCH(QString, op);
        QFETCH(QString, card);
        QFETCH(qint64, debit);
        Db db;
        SimBook book(*db.history, *db.sims);
        db.sim(M, "Mobilis", 2000, card);
        const qint64 id = db.topup(M, 500, QString(), false, op);
        // The debit is first computed from the stored row, with nothing moved yet, and then
        // applied through resolve. A failure thus tells a wrong rule from a wrong update. For the
        // sama row the two steps give 510 and 2000 - 510 = 1490.
        QCOMPARE(book._debit(*db.history->raw_session(id)), debit);
        book.resolve(id, {vantro::Status::Success, "sms_confirmed"}, "sms");
        QCOMPARE(db.expected(M), 2000 - debit);
    }

    void no_sim_record_and_no_amount_still_flag() {
        Db db;
        SimBook book(*db.history, *db.sims);
        // No SIM record exists for this modem yet. The decision must still set the flag, and it
        // must not create a record as a side effect, which the lookup after it checks.
        const qint64 no_sim = db.topup(M, 500);
        book.resolve(no_sim, {vantro::Status::Success, "operator_success"});
        QCOMPARE(db.icol(no_sim, "debit_counted"), 1);
        QVERIFY(!db.sims->get(M).has_value());

        db.sim(M, "Djezzy", std::nullopt);  // never read: expected stays null
        const qint64 unread = db.topup(M, 500);
        book.resolve(unread, {vantro::Status::Success, "operator_success"});
        QCOMPARE(db.icol(unread, "debit_counted"), 1);
        // A null expected balance means unknown, not zero. Subtracting the debit from it would
        // invent a balance of -500, and the next real read would then be compared with that.
        QVERIFY(!db.expected(M).has_value());
        book.resolve(unread, {vantro::Status::Failed, "manual"}, "manual");
        QCOMPARE(db.icol(unread, "debit_counted"), 0);

        // A known balance is needed now, so that a debit wrongly taken would show. A top-up
        // without an amount has a debit of 0: it is flagged as counted and 900 stays 900.
        db.sims->update(M, {{QStringLiteral("expected_da"), 900}});
        const qint64 no_amount = db.topup(M, std::nullopt);
        QCOMPARE(book._debit(*db.history->raw_session(no_amount)), 0);
        book.resolve(no_amount, {vantro::Status::Success, "operator_success"});
        QCOMPARE(db.icol(no_amount, "debit_counted"), 1);
        QCOMPARE(db.expected(M), 900);
    }

    void sms_after_kept_when_absent_and_unknown_id_ignored() {
        Db db;
        SimBook book(*db.history, *db.sims);
        const qint64 id = db.topup(M, 500);
        book.resolve(id, {vantro::Status::PendingSms, "sms_expected"}, "", QString("2024-05-01 10:00:00"));
        // This call passes no SMS date, and the one stored by the call before must survive. A
        // missing date means leave the column alone, not clear it.
        book.resolve(id, {vantro::Status::Review, "no_sms"});
        QCOMPARE(db.col(id, "sms_after"), QString("2024-05-01 10:00:00"));
        book.resolve(id + 100, {vantro::Status::Success, "manual"}, "manual");  // no row: nothing, no error
        QVERIFY(!db.history->raw_session(id + 100).has_value());
    }

    void concurrent_decisions_count_the_debit_once() {
        // Two threads decide the same top-up at the same moment; the debit must move exactly once.
        Db db;
        // Both threads share this one book and the one history connection behind it, so the test
        // covers the reading of the flag and the update of the balance as a single step. If two
        // threads could both see 0 before either wrote 1, the balance would drop by 200.
        SimBook book(*db.history, *db.sims);
        db.sim(M, "Djezzy", 1'000'000);
        // This is the test's own running total, moved by hand beside the book's. It is never read
        // back from the database, so an error in one round cannot hide in the next.
        qint64 expected = 1'000'000;
        for (int round = 0; round < 400; ++round) {
            const qint64 id = db.topup(M, 100);
            StartGate go(2);
            auto decide = [&] {
                go.arrive_and_wait();
                book.resolve(id, {vantro::Status::Success, round % 2 ? "manual" : "sms_confirmed"}, "x");
            };
            std::thread a(decide), b(decide);
            // Both threads are joined before anything is compared. They hold references to the
            // gate and to the lambda of this round, and a failing QCOMPARE leaves the function at
            // once: destroying a thread that is still joinable would end the whole program.
            a.join();
            b.join();
            expected -= 100;
            QCOMPARE(db.expected(M), expected);
            QCOMPARE(db.icol(id, "debit_counted"), 1);

            // ... and two threads giving it back at once restore it once.
            StartGate back(2);
            auto undo = [&] {
                back.arrive_and_wait();
                book.resolve(id, {vantro::Status::Failed, "manual"}, "manual");
            };
            std::thread c(undo), d(undo);
            c.join();
            d.join();
            expected += 100;
            QCOMPARE(db.expected(M), expected);
            QCOMPARE(db.icol(id, "debit_counted"), 0);
            // Each round ends on a success, which leaves the balance 100 lower than at its start:
            // 1,000,000, then 999,900, and so on. Because the value keeps changing, a write based
            // on an old balance would not pass unnoticed.
            book.resolve(id, {vantro::Status::Success, "manual"}, "manual");
            expected -= 100;
        }
    }

    void decision_during_a_read_raises_no_gap() {
        // A top-up to verify decided by hand while a read that shows it went through is compared:
        // whichever comes first, the debit is taken once and the read agrees with the book.
        Db db;
        SimBook book(*db.history, *db.sims);
        for (int round = 0; round < 400; ++round) {
            // A new SIM for each round starts at 2000 with no alerts, so an alert found at the end
            // belongs to this round and not to an earlier one.
            const QString modem = QStringLiteral("RACE-%1").arg(round);
            db.sim(modem, "Djezzy", 2000);
            const qint64 id = db.topup(modem, 500, "review");
            StartGate go(2);
            std::thread monitor([&] {
                go.arrive_and_wait();
                book.balance_read(modem, 1500, "ussd", "Votre solde");
            });
            go.arrive_and_wait();
            // The manual decision is shifted against the read by 0, 7, 14 microseconds and so on,
            // wrapping at 120. As 7 and 120 share no factor, 120 rounds go through each delay from
            // 0 to 119 once, and 400 rounds try each at least three times, so both orders get
            // their chance.
            const auto wait = std::chrono::microseconds((round * 7) % 120);
            const auto until = std::chrono::steady_clock::now() + wait;
            // A busy loop, because a sleeping thread may wake much later than a delay of a few
            // microseconds asks for, and the rounds would then all end up in the same order.
            while (std::chrono::steady_clock::now() < until) {
            }
            book.resolve(id, {vantro::Status::Success, "manual"}, "manual");
            monitor.join();
            // Both orders must end alike. If the read comes first, its gap of -500 settles the
            // top-up and the manual success finds it counted. If the decision comes first, the
            // balance is already 1500 and the gap is 0. A mix of the two, with the old balance of
            // 2000 but no top-up left to explain the gap, would raise a deficit alert.
            QCOMPARE(db.col(id, "outcome"), QString("success"));
            QCOMPARE(db.icol(id, "debit_counted"), 1);
            QCOMPARE(db.expected(modem), 1500);
            QVERIFY2(db.alerts(modem).isEmpty(),
                     qPrintable(QString::number(round) + u' ' + db.alerts(modem).join(' ')));
        }
    }

    // ---- balance reads, settling, alerts ----

    void one_uncounted_review_data() {
        QTest::addColumn<qint64>("read");
        QTest::addColumn<QString>("settled");  // "" when nothing is settled
        QTest::addColumn<QString>("alert");
        QTest::addColumn<qint64>("gap");
        // The gap is the read minus the expected balance. One uncounted top-up of 500 can explain
        // exactly two gaps: -500 if it went through and 0 if it did not. Either value settles it.
        QTest::newRow("1500 went through") << qint64(1500) << "success"
                                           << "" << qint64(-500);
        QTest::newRow("2000 did not") << qint64(2000) << "failed"
                                      << "" << qint64(0);
        // A gap of -200 matches neither outcome but lies between -500 and 0, the range the open
        // top-up could account for. It is therefore left in review and no alert is raised.
        QTest::newRow("1800 inside window") << qint64(1800) << ""
                                            << "" << qint64(-200);
        // The lowest gap the top-up allows is -500, so -600 is a deficit. In the next row the
        // highest is 0, so a gap of 100 is a surplus. Neither settles the top-up, as no outcome
        // fits the figure.
        QTest::newRow("1400 deficit") << qint64(1400) << ""
                                      << "balance_deficit" << qint64(-600);
        QTest::newRow("2100 surplus") << qint64(2100) << ""
                                      << "balance_surplus" << qint64(100);
    }
    void one_uncounted_review() {
        QFETCH(qint64, read);
        QFETCH(QString, settled);
        QFETCH(QString, alert);
        QFETCH(qint64, gap);
        Db db;
        SimBook book(*db.history, *db.sims);
        db.sim(M, "Djezzy", 2000);
        const qint64 id = db.topup(M, 500, "review");
        const auto r = book.balance_read(M, read, "ussd", "Votre solde");
        QCOMPARE(r.gap, gap);
        QCOMPARE(r.alert, alert);
        if (settled.isEmpty()) {
            QVERIFY(r.resolved.isEmpty());
            QCOMPARE(db.col(id, "outcome"), QString("review"));
        } else {
            QCOMPARE(r.resolved.size(), 1);
            QCOMPARE(r.resolved[0].first, id);
            QCOMPARE(vantro::status_text(r.resolved[0].second), settled);
            QCOMPARE(db.col(id, "outcome"), settled);
            QCOMPARE(db.col(id, "outcome_reason"), QString("balance_check"));
            QCOMPARE(db.col(id, "resolved_by"), QString("balance"));
        }
        QCOMPARE(db.icol(id, "balance_reflected"), 1);  // settled or not, the read took it in
        QCOMPARE(db.expected(M), read);                 // the read always becomes the new expected balance
        // The detail holds the expected balance from before the read, then the read, as in
        // 2000|1400. The first figure has to be taken before the read replaces the expected
        // balance, or both halves would be the same.
        if (alert == "balance_deficit")
            QCOMPARE(db.alerts(M), QStringList{"balance_deficit=2000|1400"});
        if (alert == "balance_surplus")
            QCOMPARE(db.alerts(M), QStringList{"balance_surplus=2000|2100"});
        if (alert.isEmpty())
            QCOMPARE(db.alerts(M), QStringList{});
    }

    void counted_review_settles_both_ways() {
        // A debit already counted turns the signs round. The 500 is gone from the expected 1500,
        // so a read of 2000, a gap of +500, means it failed, and a gap of 0 means it went through.
        for (const auto& [read, outcome] :
             QList<std::pair<qint64, QString>>{{2000, "failed"}, {1500, "success"}}) {
            Db db;
            SimBook book(*db.history, *db.sims);
            db.sim(M, "Djezzy", 1500);
            const qint64 id = db.topup(M, 500, "review", true);
            const auto r = book.balance_read(M, read, "ussd");
            QCOMPARE(r.resolved.size(), 1);
            QCOMPARE(vantro::status_text(r.resolved[0].second), outcome);
            QCOMPARE(db.icol(id, "debit_counted"), outcome == "success" ? 1 : 0);
            // After the failure the balance is the read itself, 2000. Returning the 500 on top of
            // the read would give 2500 and a false deficit at the next read.
            QCOMPARE(db.expected(M), read);
        }
    }

    void several_reviews_data() {
        QTest::addColumn<QList<qint64>>("amounts");
        QTest::addColumn<qint64>("read");
        QTest::addColumn<QStringList>("outcomes");  // after the read, per review
        QTest::addColumn<QString>("alert");
        // A gap of -500 fits the first top-up as well as the second. With two explanations the
        // book must not choose, so both stay in review. The next row needs both debits to reach
        // -1000, which leaves one explanation.
        QTest::newRow("2x500 read 2500: two explanations")
            << QList<qint64>{500, 500} << qint64(2500) << QStringList{"review", "review"} << "";
        QTest::newRow("2x500 read 2000: both through")
            << QList<qint64>{500, 500} << qint64(2000) << QStringList{"success", "success"} << "";
        // The possible gaps are 0, -300, -500 and -800. A read of 2700 gives -300, which only the
        // first top-up explains, so that one succeeded and the other failed. In the next row -800
        // needs both.
        QTest::newRow("300+500 read 2700")
            << QList<qint64>{300, 500} << qint64(2700) << QStringList{"success", "failed"} << "";
        QTest::newRow("300+500 read 2200")
            << QList<qint64>{300, 500} << qint64(2200) << QStringList{"success", "success"} << "";
        // The 0 in the list stands for a top-up without an amount, whose debit is 0. The gap of
        // -500 shows that the first one went through, but it fits whether the second did or not.
        // That makes two explanations, and nothing is settled, not even the first.
        QTest::newRow("no amount twins: nothing settled")
            << QList<qint64>{500, 0} << qint64(2500) << QStringList{"review", "review"} << "";
        // Eight reviews are still matched (powers of two: exactly one assignment explains any gap).
        QTest::newRow("eight reviews: settled")
            << QList<qint64>{1, 2, 4, 8, 16, 32, 64, 128} << qint64(3000 - 1 - 4 - 16 - 64)
            << QStringList{"success", "failed", "success", "failed", "success", "failed", "success", "failed"}
            << "";
        // Just one assignment explains a gap of -1 here, yet with nine open reviews none is tried.
        // The range check still applies: the nine debits add up to 511, so -1 is well inside and
        // raises no alert.
        QTest::newRow("nine reviews: not matched though explained")
            << QList<qint64>{1, 2, 4, 8, 16, 32, 64, 128, 256} << qint64(3000 - 1) << QStringList(9, "review")
            << "";
        QList<qint64> nine(9, 100);
        // Nine top-ups of 100 allow gaps from -900 to 0. A read of 2100 lies exactly on the lower
        // edge, which still counts as inside, and 2099 in the next row is one below it.
        QTest::newRow("nine reviews: window only, inside")
            << nine << qint64(2100) << QStringList(9, "review") << "";
        QTest::newRow("nine reviews: window only, below")
            << nine << qint64(2099) << QStringList(9, "review") << "balance_deficit";
    }
    void several_reviews() {
        QFETCH(QList<qint64>, amounts);
        QFETCH(qint64, read);
        QFETCH(QStringList, outcomes);
        QFETCH(QString, alert);
        Db db;
        SimBook book(*db.history, *db.sims);
        db.sim(M, "Djezzy", 3000);
        QList<qint64> ids;
        for (qint64 a : amounts)
            ids << db.topup(M, a == 0 ? std::optional<qint64>() : a, "review");
        const auto r = book.balance_read(M, read, "ussd");
        QCOMPARE(r.alert, alert);
        for (int i = 0; i < ids.size(); ++i) {
            QCOMPARE(db.col(ids[i], "outcome"), outcomes[i]);
            if (outcomes[i] == "review")
                QCOMPARE(db.icol(ids[i], "balance_reflected"), 1);
        }
        // A reflected review takes no part in the next read.
        const auto again = book.balance_read(M, read, "ussd");
        // The first read became the expected balance, so this gap is 0. Were the unsettled reviews
        // still taken in, 0 would fit the case where none went through, and the two top-ups of 500
        // would wrongly be marked as failed.
        QVERIFY(again.resolved.isEmpty());
    }

    void tolerance_window_edges_data() {
        QTest::addColumn<qint64>("read");
        QTest::addColumn<QString>("alert");
        // With no open top-up the range is the tolerance alone: 1000 plus or minus 20, both edges
        // included. The alerts therefore start at gaps of -21 and +21.
        QTest::newRow("980") << qint64(980) << "";
        QTest::newRow("1020") << qint64(1020) << "";
        QTest::newRow("979") << qint64(979) << "balance_deficit";
        QTest::newRow("1021") << qint64(1021) << "balance_surplus";
    }
    void tolerance_window_edges() {
        QFETCH(qint64, read);
        QFETCH(QString, alert);
        Db db;
        // The third argument is the low balance threshold and the fourth the tolerance. Both are
        // plain numbers, so swapping them would still compile.
        SimBook book(*db.history, *db.sims, 0, 20);
        db.sim(M, "Djezzy", 1000);
        QCOMPARE(book.balance_read(M, read, "ussd").alert, alert);
        // A second gap of the same kind while the first is open adds nothing.
        db.sims->update(M, {{QStringLiteral("expected_da"), 1000}});
        // The first read has replaced the expected balance, which is why it was put back to 1000
        // just before. Otherwise this second read would show a gap of 0, and the test would prove
        // nothing about repeated alerts.
        book.balance_read(M, read, "ussd");
        QCOMPARE(db.alerts(M).size(), alert.isEmpty() ? 0 : 1);
    }

    void tolerance_change_applies_next_read() {
        Db db;
        SimBook book(*db.history, *db.sims);
        db.sim(M, "Djezzy", 1000);
        book.tolerance_da = 50;
        // The gap of -40 is within 50 and passes, and 960 becomes the expected balance. The next
        // read of 959 is thus only 1 below, which is enough for an alert once the tolerance is 0.
        QCOMPARE(book.balance_read(M, 960, "ussd").alert, QString());
        book.tolerance_da = 0;
        QCOMPARE(book.balance_read(M, 959, "ussd").alert, QString("balance_deficit"));
    }

    void first_read_compares_nothing() {
        Db db;
        SimBook book(*db.history, *db.sims, 1000);
        db.sim(M, "Djezzy", std::nullopt);
        const qint64 id = db.topup(M, 500, "review");
        const auto r = book.balance_read(M, 800, "ussd", "solde 800");
        // With no expected balance there is nothing to subtract from, so the gap is reported as 0,
        // not as 800. The low balance check does not depend on the comparison and still fires, as
        // 800 is under 1000.
        QCOMPARE(r.gap, 0);
        QVERIFY(r.resolved.isEmpty());
        // The read, taken after the top-up, holds what it took: the top-up is taken in, and deciding it later
        // moves the expected balance no more.
        QCOMPARE(db.icol(id, "balance_reflected"), 1);
        QCOMPARE(db.expected(M), 800);
        QCOMPARE(db.alerts(M), QStringList{"low_balance=800|1000"});
        book.resolve(id, {vantro::Status::Success, "manual"}, "manual");
        // The flag and the balance part ways here. The top-up is marked as counted, but
        // balance_reflected keeps the 500 from being taken out of a read that already lacks it,
        // which would leave 300.
        QCOMPARE(db.icol(id, "debit_counted"), 1);
        QCOMPARE(db.expected(M), 800);
    }

    void blocked_comparison_data() {
        QTest::addColumn<QString>("blocker");
        QTest::addColumn<bool>("blocks");
        // Two kinds of top-up hold back the comparison: one that is closed but still waits for its
        // SMS, and one whose session is still open. An open session of kind balance does not, as
        // it is not a top-up.
        QTest::newRow("pending sms") << "pending" << true;
        QTest::newRow("open top-up") << "open" << true;
        QTest::newRow("open balance consultation") << "balance" << false;
    }
    void blocked_comparison() {
        QFETCH(QString, blocker);
        QFETCH(bool, blocks);
        Db db;
        SimBook book(*db.history, *db.sims, 1000);
        db.sim(M, "Djezzy", 2000);
        const qint64 id = db.topup(M, 500, "review");
        if (blocker == "pending") {
            db.topup(M, 200, "pending_sms");
        } else {
            storage::SessionStart s;
            s.kind = blocker == "balance" ? "balance" : "transfer";
            db.history->start_session(M, "Djezzy", "*766#", s);  // stays open
        }
        const auto r = book.balance_read(M, 500, "ussd");
        QVERIFY(r.resolved.isEmpty());
        // When the comparison runs, 500 - 2000 = -1500 lies far below the -500 that the one review
        // allows, hence a deficit. When it is held back, the gap is reported as 0 and the alert is
        // empty, so a caller cannot tell this from a perfect match by the gap alone.
        QCOMPARE(r.gap, blocks ? 0 : -1500);
        QCOMPARE(r.alert, blocks ? QString() : QString("balance_deficit"));
        // The review must stay unmarked while the comparison is held back, because the balance it
        // could be judged by was not adopted. Marked now, it would be left out of the next read
        // that can settle it.
        QCOMPARE(db.icol(id, "balance_reflected"), blocks ? 0 : 1);
        // A read kept out of the comparison may already hold the debit of the top-up in flight: it is
        // stored and shown, but the expected balance stays the book's own.
        QCOMPARE(db.expected(M), blocks ? 2000 : 500);
        const auto sim = db.sims->get(M);
        QCOMPARE(sim->balance_da, std::optional<qint64>(500));
        QVERIFY(sim->balance_at.has_value());
        QCOMPARE(db.sims->balance_reads(M, 1).first().integer("balance_da"), std::optional<qint64>(500));
        QVERIFY(db.alerts(M).contains("low_balance=500|1000"));
    }

    void first_read_while_a_topup_is_in_flight() {
        // Even the first read of a SIM waits for the top-up in flight to be decided before it becomes
        // the expected balance: that top-up's success takes its debit from whatever expected balance
        // there is then.
        Db db;
        SimBook book(*db.history, *db.sims);
        db.sim(M, "Djezzy", std::nullopt);
        const qint64 id = db.topup(M, 500, "pending_sms");
        book.balance_read(M, 2920, "ussd");
        QCOMPARE(db.sims->get(M)->balance_da, std::optional<qint64>(2920));
        QVERIFY(!db.expected(M).has_value());
        book.resolve(id, {vantro::Status::Success, "sms_confirmed"}, "sms");
        QCOMPARE(db.icol(id, "debit_counted"), 1);
        book.balance_read(M, 2920, "ussd");
        // The pending top-up is decided, so this read is the first to be adopted. Had the earlier
        // one been, the success would have taken 500 from it, leaving 2420, and this same reading
        // of 2920 would look like a surplus.
        QCOMPARE(db.expected(M), std::optional<qint64>(2920));
        book.balance_read(M, 2920, "ussd");
        QCOMPARE(db.alerts(M), QStringList());
        QCOMPARE(db.expected(M), std::optional<qint64>(2920));
    }

    void decision_on_a_reflected_review_data() {
        QTest::addColumn<bool>("counted");
        QTest::addColumn<QString>("decision");
        QTest::newRow("uncounted, went through") << false << "success";
        QTest::newRow("uncounted, did not") << false << "failed";
        QTest::newRow("counted, went through") << true << "success";
        QTest::newRow("counted, did not") << true << "failed";
    }
    void decision_on_a_reflected_review() {
        // A read that could not settle the top-up became the expected balance: whatever the top-up
        // took is in it already, so deciding it afterwards moves the expected balance no more.
        QFETCH(bool, counted);
        QFETCH(QString, decision);
        Db db;
        // The huge tolerance keeps gap alerts out of the way, since -770 is outside the range when
        // the 500 is already counted. It does not loosen the matching of top-ups: that stays
        // exact, or the read of 1230 below could settle one.
        SimBook book(*db.history, *db.sims, 0, 1'000'000);
        db.sim(M, "Djezzy", 2000);
        const qint64 id = db.topup(M, 500, "review", counted);
        const qint64 other = db.topup(M, 300, "review");
        QVERIFY(book.balance_read(M, 1230, "ussd").resolved.isEmpty());  // 770 gone: no combination
        QCOMPARE(db.icol(id, "balance_reflected"), 1);
        QCOMPARE(db.expected(M), 1230);

        book.resolve(id, {*vantro::status_of(decision), "manual"}, "manual");
        QCOMPARE(db.col(id, "outcome"), decision);
        // The flag still follows the decision, so the history tells which top-ups were debited,
        // while the balance stays at 1230. Code that reads debit_counted must not conclude from it
        // that this decision moved the balance.
        QCOMPARE(db.icol(id, "debit_counted"), decision == "success" ? 1 : 0);
        QCOMPARE(db.expected(M), 1230);
        // Deciding it again, either way, changes nothing either.
        book.resolve(id, {decision == "success" ? vantro::Status::Failed : vantro::Status::Success, "manual"},
                     "manual");
        QCOMPARE(db.expected(M), 1230);

        // A top-up that no read has taken in still moves it.
        const qint64 fresh = db.topup(M, 100, "review");
        // This top-up was made after the read and is not marked as reflected, so its success takes
        // the usual debit: 1230 - 100 = 1130.
        book.resolve(fresh, {vantro::Status::Success, "manual"}, "manual");
        QCOMPARE(db.expected(M), 1130);
        QCOMPARE(db.icol(other, "balance_reflected"), 1);
    }

    void decision_after_a_read_settled_the_review_data() {
        QTest::addColumn<qint64>("read");
        QTest::addColumn<QString>("settled");
        QTest::newRow("read says it went through") << qint64(1500) << "success";
        QTest::newRow("read says it did not") << qint64(2000) << "failed";
    }
    void decision_after_a_read_settled_the_review() {
        // The read settled the top-up and became the expected balance: overriding its decision by hand
        // does not move the expected balance a second time.
        QFETCH(qint64, read);
        QFETCH(QString, settled);
        Db db;
        SimBook book(*db.history, *db.sims);
        db.sim(M, "Djezzy", 2000);
        const qint64 id = db.topup(M, 500, "review");
        QCOMPARE(book.balance_read(M, read, "ussd").resolved.size(), 1);
        QCOMPARE(db.col(id, "outcome"), settled);
        // A top-up that the read settles is marked as reflected, just like one it could not
        // settle. Without the mark, overriding a success after a read of 1500 would put 500 back
        // and give 2000, although the SIM really holds 1500.
        QCOMPARE(db.icol(id, "balance_reflected"), 1);
        QCOMPARE(db.expected(M), read);
        const QString other = settled == "success" ? "failed" : "success";
        book.resolve(id, {*vantro::status_of(other), "manual"}, "manual");
        QCOMPARE(db.icol(id, "debit_counted"), other == "success" ? 1 : 0);
        QCOMPARE(db.expected(M), read);
    }

    void low_balance_raise_and_close() {
        Db db;
        SimBook book(*db.history, *db.sims, 1000, 1'000'000);  // no gap alerts here
        db.sim(M, "Djezzy", std::nullopt);
        // The alert is for balances strictly under the threshold: 999 raises it, and 1000 closes
        // it again at the next read.
        book.balance_read(M, 999, "ussd");
        QCOMPARE(db.alerts(M), QStringList{"low_balance=999|1000"});
        book.balance_read(M, 1000, "ussd");
        QCOMPARE(db.alerts(M), QStringList{});

        // The SIM's own threshold wins; its own 0 switches the alert off.
        db.sims->update(M, {{QStringLiteral("low_threshold_da"), 0}});
        book.balance_read(M, 10, "ussd");
        QCOMPARE(db.alerts(M), QStringList{});
        db.sims->update(M, {{QStringLiteral("low_threshold_da"), 50}});
        book.balance_read(M, 49, "ussd");
        QCOMPARE(db.alerts(M), QStringList{"low_balance=49|50"});
        book.low_threshold_da = 0;  // the book's threshold does not matter while the SIM has one
        book.balance_read(M, 48, "ussd");
        // A read of 48 is still under the SIM's threshold of 50, so the alert stays open with the
        // detail it was raised with, 49|50. It is neither rewritten nor doubled, and the book's
        // own 0 does not close it.
        QCOMPARE(db.alerts(M), QStringList{"low_balance=49|50"});
    }

    void unreadable_after_two_failures() {
        Db db;
        SimBook book(*db.history, *db.sims);
        db.sim(M, "Djezzy", 1000);
        // A single failure is counted but raises nothing. The alert comes with the second in a
        // row, and a successful read sets the count back to 0.
        book.balance_failed(M, "no_response");
        QCOMPARE(db.sims->get(M)->balance_failures, 1);
        QCOMPARE(db.alerts(M), QStringList{});
        // The reason goes into the alert's detail, cut to its first 200 characters, so a long
        // answer from an operator cannot fill the alert.
        book.balance_failed(M, QString(250, 'x'));
        QCOMPARE(db.alerts(M), QStringList{"balance_unreadable=" + QString(200, 'x')});
        book.balance_failed(M, "again");
        QCOMPARE(db.alerts(M).size(), 1);
        book.balance_read(M, 1000, "ussd");
        QCOMPARE(db.alerts(M), QStringList{});
        QCOMPARE(db.sims->get(M)->balance_failures, 0);
    }

    void pin_problem_counts_as_failure() {
        Db db;
        SimBook book(*db.history, *db.sims);
        db.sim(M, "Ooredoo", 1000);
        book.pin_problem(M, "wrong", "Votre code PIN est incorrect");
        QCOMPARE(db.sims->get(M)->pin_problem, QString("wrong"));
        QCOMPARE(db.sims->get(M)->balance_failures, 1);
        QCOMPARE(db.alerts(M), QStringList{"pin_problem=wrong"});
        book.balance_failed(M, "no_response");
        // The PIN problem was the first failure, so this one is the second and brings the
        // unreadable alert. The helper sorts its list, which is why the order here is alphabetical
        // and not the order in which the alerts were raised. One good read then closes both and
        // clears the stored problem.
        QCOMPARE(db.alerts(M), (QStringList{"balance_unreadable=no_response", "pin_problem=wrong"}));
        book.balance_read(M, 1000, "ussd");
        QCOMPARE(db.sims->get(M)->pin_problem, QString());
        QCOMPARE(db.alerts(M), QStringList{});
    }
};

#include "test_book.moc"

QTEST_GUILESS_MAIN(BookTest)
