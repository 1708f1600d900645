// The monitor pass and its schedule, and the pending-SMS follow-up, on in-memory modems with
// injected time.
#include "fake_device.h"
#include "world.h"

#include <QtTest>

using namespace parlune;
using parlune::testing::FakeDevice;
using parlune::testing::stamp_at;
using parlune::testing::World;
using testing::kT0;

namespace {

// Confirms a top-up of 500 DA. A pending row settled by this text lowers the modem's expected
// balance by 500, as from 5000 to 4500 in one_sms_settles_one_topup.
const QString kConfirm = QStringLiteral("Vous avez recharger un montant de 500 DA au 0661234567");
const QString kFailure = QStringLiteral("Transaction \u00e9chou\u00e9e");

// A modem whose script answers both consultations: *99# gives the phone number and *766# the
// balance. With a fresh World neither value is known, so a first pass sends *99# and a later one
// *766#.
std::shared_ptr<FakeDevice> djezzy(const QString& id = "DJ-1") {
    auto d = std::make_shared<FakeDevice>(id, QString("DJEZZY"));
    d->client.answers = {{"*99#", "Votre numero est 0770123456"}, {"*766#", "VOTRE SOLDE EST 1500 DA"}};
    return d;
}

// A modem that lists its inbox page by page, as the Hi-Link web interface does.
class PagedDevice : public FakeDevice {
public:
    // Takes the place of the plain scripted client so that the pages requested can be checked.
    // Messages for this device must go into paged, because run_impl hands out that client and not
    // the inherited one.
    struct PagedClient : parlune::testing::ScriptClient {
        QList<int> pages;  // every page asked for, in order
        modem::ReplyMap sms_get_sms_list(int page, int read_count) override {
            pages << page;
            QVariantList list;
            // Pages count from 1. With 20 messages a page, page 2 starts at index 20 and stops
            // after index 39. A page past the end gives an empty list with a Count of "0". The
            // widening cast comes before the multiplication, so the product is not computed in
            // int.
            for (qsizetype i = qsizetype(page - 1) * read_count; i < inbox.size() && list.size() < read_count;
                 ++i)
                list << inbox[i];
            return {{"Count", QString::number(list.size())}, {"Messages", QVariantMap{{"Message", list}}}};
        }
    } paged;

    using FakeDevice::FakeDevice;

protected:
    // Keeps the run counter that the tests read, but passes paged to the callback. The bool
    // argument has no effect here.
    void run_impl(const std::function<void(modem::ModemClient&)>& fn, bool) override {
        ++runs;
        fn(paged);
    }
};

}  // namespace

// Qt Test runs the private slots as tests, and a slot named like another with _data added supplies
// the rows for it. The tests build their own World, so sims, top-ups and spent messages do not
// carry over. Times are relative to kT0: stamp_at(-50) is 50 s before it, and an age given to
// World::pending counts back from kT0. Return values matter throughout: run_cycle tells whether
// the pass changed something, recheck_pending_sms how many top-ups it moved on.
class CycleTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void empty_list_changes_nothing() {
        World w;
        QVERIFY(!w.mon.run_cycle({}, kT0));
        QVERIFY(w.db.history->_query("SELECT 1 FROM sims").isEmpty());
    }

    void skipped_modems_data() {
        QTest::addColumn<QString>("why");
        QTest::newRow("no id") << "no_id";
        QTest::newRow("empty id") << "empty_id";
        QTest::newRow("last error") << "error";
        QTest::newRow("blocked") << "blocked";
        QTest::newRow("dialogue claimed") << "claimed";
    }
    // Every reason must stop the pass before it touches the modem: no run, no code sent, no sims
    // row created and no follow-up.
    void skipped_modems() {
        QFETCH(QString, why);
        World w;
        auto d = std::make_shared<FakeDevice>(
            why == "no_id" ? std::nullopt : std::optional<QString>(why == "empty_id" ? "" : "M"),
            QString("Mobilis"));
        // At 5000 s this top-up is far past the 900 s wait, so a follow-up on modem M would move
        // it to review. Finding it still pending_sms at the end shows that no follow-up took
        // place.
        const qint64 old = w.pending("M", 5000);
        if (why == "error")
            d->error = "unreachable";
        if (why == "blocked")
            d->blocked = "limit";
        // The claim is held through the pass. This is the first pass to find the modem busy, which
        // is skipped entirely; busy_modem_followed_up_at_the_next_pass covers the ones after.
        if (why == "claimed")
            QVERIFY(d->try_begin_session());
        QVERIFY(!w.mon.run_cycle({d}, kT0));
        QCOMPARE(d->runs.load(), 0);
        QVERIFY(d->client.sent.isEmpty());
        QVERIFY(!w.db.sims->get("M").has_value());
        QCOMPARE(w.db.col(old, "outcome"), QString("pending_sms"));
    }

    // An operator name that matches no known network gives no code to dial and must not overwrite
    // the name already stored. The follow-up needs no network: the top-up is 1000 s old, past the
    // 900 s wait, so giving it up makes the pass return true.
    void unrecognised_operator_gets_follow_up_only() {
        World w;
        w.db.sims->ensure("M", "Djezzy");
        auto d = std::make_shared<FakeDevice>(QString("M"), QString("Orange FR"));
        w.pending("M", 1000);
        QVERIFY(w.mon.run_cycle({d}, kT0));
        QCOMPARE(w.db.sims->get("M")->operator_name, QString("Djezzy"));
        QVERIFY(d->client.sent.isEmpty());
        QVERIFY(d->client.sms_sent.isEmpty());
    }

    void auto_checks_off_runs_follow_up_only() {
        World w;
        // Without this setting the first pass would send *99#, since the number of this modem is
        // unknown.
        w.settings.set(&app::SettingsData::auto_sim_checks, false);
        auto d = djezzy("M");
        // With the checks off and no top-up waiting there is nothing to do, hence false. The next
        // pass returns true purely because a 1000 s old top-up is given up.
        QVERIFY(!w.mon.run_cycle({d}, kT0));
        const qint64 id = w.pending("M", 1000);
        QVERIFY(w.mon.run_cycle({d}, kT0));
        QCOMPARE(w.db.col(id, "outcome_reason"), QString("no_sms"));
        QVERIFY(d->client.sent.isEmpty());
    }

    // Both values are due at the start, yet a pass makes one consultation per modem and the number
    // goes first. The second pass runs at the same instant: with the number known, the turn passes
    // to the balance.
    void number_comes_before_balance() {
        World w;
        auto d = djezzy();
        QVERIFY(w.mon.run_cycle({d}, kT0));
        QCOMPARE(d->client.sent, QStringList{"*99#"});
        QCOMPARE(w.db.sims->get("DJ-1")->phone_number, QString("0770123456"));
        QCOMPARE(w.db.sims->get("DJ-1")->number_source, QString("ussd"));

        QVERIFY(w.mon.run_cycle({d}, kT0));
        QCOMPARE(d->client.sent, (QStringList{"*99#", "*766#"}));
        QCOMPARE(w.db.sims->get("DJ-1")->balance_da, 1500);

        QVERIFY(!w.mon.run_cycle({d}, kT0.addSecs(299)));  // nothing due
        QCOMPARE(d->client.sent.size(), 2);
    }

    void failed_number_check_reports_no_change() {
        World w;
        auto d = djezzy();
        // The reply holds no phone number, so the check fails. The attempt time is stored all the
        // same, which is what keeps the next pass from asking again.
        d->client.answers = {{"*99#", "Service indisponible"}};
        QVERIFY(!w.mon.run_cycle({d}, kT0));
        QCOMPARE(w.db.sims->get("DJ-1")->number_attempt_at, stamp_at(0));
        // The balance is not asked in the same pass, nor in the next: the number is due again only later.
        QVERIFY(w.mon.run_cycle({d}, kT0.addSecs(10)));
        // Ten seconds later the number is still inside its 3600 s interval for Djezzy, so this
        // pass moves on to *766#. The script has no reply for that code and the pass still returns
        // true, unlike a failed number check.
        QCOMPARE(d->client.sent, (QStringList{"*99#", "*766#"}));
    }

    void balance_read_changes_whatever_its_status() {
        World w;
        auto d = djezzy();
        w.db.sims->ensure("DJ-1", "Djezzy");
        // A known number takes the number check out of the way, so the pass goes straight to the
        // balance.
        w.db.sims->set_number("DJ-1", "0770123456", std::nullopt, "manual");
        d->client.send_fails = true;
        QVERIFY(w.mon.run_cycle({d}, kT0));
        // The failed read is itself a change, since it raises the failure count in the sims row.
        // That is why the pass returns true although no balance was obtained.
        QCOMPARE(w.db.sims->get("DJ-1")->balance_failures, 1);
    }

    // The interval between attempts depends on the network: 3600 s for Djezzy and Mobilis, 21600 s
    // for Ooredoo, and the check is due at exactly that age. A missing or unreadable stamp counts
    // as never asked. A stamp in the future holds the check back, and an unknown network is not
    // due even when never asked.
    void number_due_edges_data() {
        QTest::addColumn<QString>("network");
        QTest::addColumn<QString>("attempt");  // "" = never
        QTest::addColumn<bool>("due");
        QTest::newRow("djezzy 3599") << "Djezzy" << stamp_at(-3599) << false;
        QTest::newRow("djezzy 3600") << "Djezzy" << stamp_at(-3600) << true;
        QTest::newRow("mobilis 3599") << "ALG Mobilis" << stamp_at(-3599) << false;
        QTest::newRow("mobilis 3600") << "ALG Mobilis" << stamp_at(-3600) << true;
        QTest::newRow("ooredoo 21599") << "Ooredoo" << stamp_at(-21599) << false;
        QTest::newRow("ooredoo 21600") << "Ooredoo" << stamp_at(-21600) << true;
        QTest::newRow("never asked") << "Djezzy"
                                     << "" << true;
        QTest::newRow("unreadable stamp") << "Djezzy"
                                          << "yesterday" << true;
        QTest::newRow("future stamp") << "Djezzy" << stamp_at(10) << false;
        QTest::newRow("unknown network") << "Orange"
                                         << "" << false;
    }
    void number_due_edges() {
        QFETCH(QString, network);
        QFETCH(QString, attempt);
        QFETCH(bool, due);
        World w;
        FakeDevice d(QString("M"), network);
        // The sims row has an empty operator name, so the interval has to come from the network
        // reported by the device.
        w.db.sims->ensure("M", "");
        if (!attempt.isEmpty())
            w.db.sims->update("M", {{"number_attempt_at", attempt}});
        QCOMPARE(w.mon._number_due(d, *w.db.sims->get("M"), kT0), due);
        // Once a number is stored the check is no longer due, whatever the row's stamp and
        // network, including for the rows that were due a moment before.
        w.db.sims->set_number("M", "0770123456", std::nullopt, "manual");
        QVERIFY(!w.mon._number_due(d, *w.db.sims->get("M"), kT0));
    }

    // Two limits work together. No read is due within 300 s of the last attempt; beyond that, one
    // is due if the balance was never read, is older than the refresh time (10800 s unless set),
    // or has been outdated by top-ups since. A PIN problem blocks it, and stamps in the future are
    // not due.
    void balance_due_edges_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("due");
        QTest::newRow("never read") << "never" << true;
        QTest::newRow("attempt 299, never read") << "attempt299" << false;
        QTest::newRow("attempt 300, never read") << "attempt300" << true;
        QTest::newRow("pin problem, never read") << "pin" << false;
        QTest::newRow("read 10799 s ago") << "read10799" << false;
        QTest::newRow("read 10800 s ago") << "read10800" << true;
        QTest::newRow("refresh 60 min, read 3600 s ago") << "refresh60" << true;
        QTest::newRow("review not reflected") << "review" << true;
        QTest::newRow("review reflected") << "reflected" << false;
        QTest::newRow("5 successes since the read") << "five" << true;
        QTest::newRow("4 successes since the read") << "four" << false;
        QTest::newRow("5 successes, one before the read") << "five_one_before" << false;
        QTest::newRow("attempt in the future") << "future_attempt" << false;
        QTest::newRow("read in the future") << "future_read" << false;
    }
    void balance_due_edges() {
        QFETCH(QString, state);
        QFETCH(bool, due);
        World w;
        const QString M = "M";
        w.db.sims->ensure(M, "Djezzy");
        // Sets the read and its attempt to the same moment, as after a successful read. The ages
        // passed in are all at least 300 s, so the attempt limit does not decide the result in
        // these rows.
        const auto read_at = [&](qint64 ago) {
            w.db.sims->update(M, {{"balance_at", stamp_at(-ago)}, {"balance_attempt_at", stamp_at(-ago)}});
        };
        const auto successes = [&](int n, qint64 ago) {
            for (int i = 0; i < n; ++i) {
                const qint64 id = w.db.topup(M, 100, "success");
                // The start time is rewritten in the table because it is compared with the time of
                // the balance read to decide which successes count.
                w.db.history->_exec("UPDATE sessions SET started_at=? WHERE id=?", {stamp_at(-ago), id});
            }
        };
        if (state == "attempt299")
            w.db.sims->update(M, {{"balance_attempt_at", stamp_at(-299)}});
        if (state == "attempt300")
            w.db.sims->update(M, {{"balance_attempt_at", stamp_at(-300)}});
        if (state == "pin")
            w.db.sims->update(M, {{"pin_problem", "wrong"}});
        if (state == "read10799")
            read_at(10799);
        if (state == "read10800")
            read_at(10800);
        // The setting is in minutes and the age in seconds: 60 minutes make 3600 s, so the read is
        // due at exactly that age, long before the default 10800 s.
        if (state == "refresh60") {
            w.settings.set(&app::SettingsData::balance_refresh_minutes, qint64(60));
            read_at(3600);
        }
        if (state == "review" || state == "reflected") {
            // A read 400 s old is past the 300 s attempt limit and far from the 10800 s refresh,
            // so the top-up in review is the one thing that can make a new read due. Marking it
            // reflected removes that reason.
            read_at(400);
            const qint64 id = w.db.topup(M, 100, "review");
            if (state == "reflected")
                w.db.history->_exec("UPDATE sessions SET balance_reflected=1 WHERE id=?", {id});
        }
        if (state == "five") {
            read_at(1000);
            successes(5, 1000);  // started exactly at the read: counted
        }
        if (state == "four") {
            read_at(1000);
            successes(4, 500);
        }
        // Four successes started after the read and one a second before it. The last does not
        // count, which leaves four, one short of the five that make a read due.
        if (state == "five_one_before") {
            read_at(1000);
            successes(4, 500);
            successes(1, 1001);
        }
        if (state == "future_attempt")
            w.db.sims->update(M, {{"balance_attempt_at", stamp_at(60)}});
        if (state == "future_read")
            w.db.sims->update(M, {{"balance_at", stamp_at(60)}});
        QCOMPARE(w.mon._balance_due(*w.db.sims->get(M), kT0), due);
    }

    // An exception from one modem is not swallowed: it leaves run_cycle, the modems before it keep
    // their results and those after it are not reached. Here A has been asked for its number, B
    // throws, and C has neither a sims row nor a request.
    void error_ends_the_pass() {
        World w;
        auto a = djezzy("A");
        auto b = djezzy("B");
        b->operator_throws = true;
        auto c = djezzy("C");
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, w.mon.run_cycle({a, b, c}, kT0));
        QCOMPARE(a->client.sent, QStringList{"*99#"});
        QVERIFY(!w.db.sims->get("C").has_value());
        QVERIFY(c->client.sent.isEmpty());
        b->operator_throws = false;
        w.mon.run_cycle({a, b, c}, kT0);  // the next pass visits them again
        QCOMPARE(c->client.sent, QStringList{"*99#"});
    }

    // A modem held by a dialogue alternates between a skipped pass and a pass with follow-up only,
    // so that a long series of dialogues cannot leave its top-ups waiting without end. A pass that
    // finds it free starts the alternation afresh.
    void busy_modem_followed_up_at_the_next_pass() {
        World w;
        w.settings.set(&app::SettingsData::auto_sim_checks, false);
        auto d = std::make_shared<FakeDevice>(QString("M"), QString("Mobilis"));
        const qint64 confirmed = w.pending("M", 120);
        const qint64 stale = w.pending("M", 2000);
        // The message is later than the start of both top-ups, yet it settles confirmed, the row
        // created first. At the second pass stale is 2060 s old and is given up with no_sms.
        d->client.add_sms("40001", stamp_at(-50), kConfirm);
        QVERIFY(d->try_begin_session());  // a dialogue holds the modem pass after pass

        QVERIFY(!w.mon.run_cycle({d}, kT0));
        QCOMPARE(d->runs.load(), 0);
        QCOMPARE(w.db.col(confirmed, "outcome"), QString("pending_sms"));

        // Skipped once: its top-ups waiting for their SMS are followed up now, with no consultation.
        QVERIFY(w.mon.run_cycle({d}, kT0.addSecs(60)));
        QCOMPARE(w.db.col(confirmed, "outcome"), QString("success"));
        QCOMPARE(w.db.col(stale, "outcome_reason"), QString("no_sms"));
        QVERIFY(d->client.sent.isEmpty());
        QCOMPARE(d->client.releases, 0);

        // Still busy: skipped again, then followed up again at the pass after.
        const qint64 later = w.pending("M", 1000);
        const int reads = d->client.inbox_reads;
        // The pass at 60 s did the follow-up, so this one is a skip again: it returns false and
        // the inbox read count does not move.
        QVERIFY(!w.mon.run_cycle({d}, kT0.addSecs(120)));
        QCOMPARE(d->client.inbox_reads, reads);
        QVERIFY(w.mon.run_cycle({d}, kT0.addSecs(180)));
        QCOMPARE(w.db.col(later, "outcome_reason"), QString("no_sms"));

        // Free at one pass, busy at the next: that one is skipped, as before.
        d->end_session();
        // Gives the pass on the free modem something to give up, so that it returns true. It also
        // has to clear the memory of earlier skips, or the busy pass at 300 s would count as a
        // second one and follow up.
        w.pending("M", 1000);
        QVERIFY(w.mon.run_cycle({d}, kT0.addSecs(240)));
        QVERIFY(d->try_begin_session());
        const qint64 last = w.pending("M", 1000);
        QVERIFY(!w.mon.run_cycle({d}, kT0.addSecs(300)));
        QCOMPARE(w.db.col(last, "outcome"), QString("pending_sms"));
        QVERIFY(d->client.sent.isEmpty());
    }

    void late_sms_behind_newer_messages_data() {
        QTest::addColumn<int>("newer");
        QTest::addColumn<QList<int>>("pages");
        QTest::newRow("on the first page") << 5 << QList<int>{1};
        QTest::newRow("on the second page") << 25 << QList<int>{1, 2};
        QTest::newRow("on the fourth page") << 75 << QList<int>{1, 2, 3, 4};
    }
    // The inbox lists the newest message first. At 20 messages a page, 75 newer ones put the
    // confirmation at index 75, on page 4 (indexes 60 to 79), and the old messages behind it on
    // that page end the read.
    void late_sms_behind_newer_messages() {
        // The confirmation came after its dialogue, then other messages pushed it off the inbox's first
        // page: the follow-up reads on until a page reaches before the oldest waiting top-up's bound.
        QFETCH(int, newer);
        QFETCH(QList<int>, pages);
        World w;
        PagedDevice d(QString("M"), QString("Mobilis"));
        // Both bounds, T0-605 and T0-305, lie before the confirmation at T0-250, so either top-up
        // could take it. The older bound decides how far back the inbox must be read.
        const qint64 old = w.pending("M", 600, stamp_at(-605));
        const qint64 id = w.pending("M", 300, stamp_at(-305));
        // These carry the same confirming text on purpose: their dates, long before both bounds,
        // are all that keeps them from settling a top-up.
        for (int i = 0; i < 60; ++i)
            d.paged.add_sms(QString::number(30000 + i), stamp_at(-5000 + i), kConfirm);  // long before
        d.paged.add_sms("40001", stamp_at(-250), kConfirm);
        for (int i = 0; i < newer; ++i)
            d.paged.add_sms(QString::number(50000 + i), stamp_at(-200 + i),
                            QStringLiteral("Promo %1").arg(i));
        QCOMPARE(w.mon.recheck_pending_sms(d, kT0), 1);
        QCOMPARE(d.paged.pages, pages);
        QCOMPARE(w.db.col(old, "outcome"), QString("success"));  // oldest first, as before
        QCOMPARE(w.db.col(id, "outcome"), QString("pending_sms"));
    }

    void decision_made_meanwhile_stands_data() {
        QTest::addColumn<QString>("sms");  // the inbox's message, empty: none (the wait expires)
        QTest::addColumn<qint64>("age");
        QTest::newRow("confirmation arrives") << kConfirm << qint64(600);
        QTest::newRow("wait expires") << QString() << qint64(4000);
    }
    void decision_made_meanwhile_stands() {
        // The clerk decides the top-up while the follow-up reads the inbox: the clerk's outcome stays,
        // the debit is counted once, and the message stays free for another top-up.
        QFETCH(QString, sms);
        QFETCH(qint64, age);
        World w;
        w.db.sim("M", "Mobilis", 5000);
        FakeDevice d(QString("M"), QString("Mobilis"));
        const qint64 id = w.pending("M", age);
        if (!sms.isEmpty())
            d.client.add_sms("40001", stamp_at(-age + 5), sms);
        // Runs during the inbox read, that is, after the follow-up has chosen its waiting rows and
        // before it writes an outcome. The check on the outcome keeps a further read from
        // resolving the row twice.
        d.client.on_inbox_read = [&] {
            if (w.db.col(id, "outcome") == QLatin1String("pending_sms"))
                w.book.resolve(id, {vantro::Status::Failed, "manual"}, "manual");
        };
        // Zero, because the write applies only to a row that is still pending_sms. Without that
        // condition the confirmation would turn failed into success and take 500 from the expected
        // balance, and the expired wait would turn it into review.
        QCOMPARE(w.mon.recheck_pending_sms(d, kT0), 0);
        QCOMPARE(w.db.col(id, "outcome"), QString("failed"));
        QCOMPARE(w.db.col(id, "resolved_by"), QString("manual"));
        QCOMPARE(w.db.expected("M"), 5000);
        // The follow-up has to give its claim on the message back when the outcome was not its own
        // to set; otherwise the message would be spent with no top-up settled by it.
        if (!sms.isEmpty())
            QVERIFY(!w.book.sms_is_used("M", "40001", stamp_at(-age + 5)));
    }

    void modem_ignoring_the_page_index_is_read_once_more() {
        // A modem that answers every page with the same messages: the second page brings nothing new,
        // and the read ends there.
        World w;
        FakeDevice d(QString("M"), QString("Mobilis"));
        const qint64 id = w.pending("M", 600);
        // All 30 messages are later than the top-up's bound at T0-600, so no date tells the reader
        // to stop. Only noticing the repeated messages ends the loop, after two reads.
        for (int i = 0; i < 30; ++i)
            d.client.add_sms(QString::number(50000 + i), stamp_at(-100 + i),
                             QStringLiteral("Publicit\u00e9"));
        QCOMPARE(w.mon.recheck_pending_sms(d, kT0), 0);
        QCOMPARE(d.client.inbox_reads, 2);
        QCOMPARE(w.db.col(id, "outcome"), QString("pending_sms"));
    }

    // ---- spent messages ----

    void spent_message_forgotten_once_no_topup_can_take_it_data() {
        QTest::addColumn<QString>("keeper");
        QTest::addColumn<bool>("kept");
        // The message is dated T0-100; the pass runs at T0.
        QTest::newRow("nothing waits") << "none" << false;
        QTest::newRow("top-up waiting since before it") << "pending_before" << true;
        QTest::newRow("top-up waiting, bound exactly at it") << "pending_at" << true;
        QTest::newRow("top-up waiting since after it") << "pending_after" << false;
        QTest::newRow("top-up of another modem") << "other_modem" << false;
        QTest::newRow("dialogue open since before it") << "open_before" << true;
        QTest::newRow("dialogue open since after it") << "open_after" << false;
        QTest::newRow("within the clock allowance") << "recent" << true;
    }
    void spent_message_forgotten_once_no_topup_can_take_it() {
        QFETCH(QString, keeper);
        QFETCH(bool, kept);
        World w;
        // The clock allowance is 5 s, as the rows for open dialogues show. A message 4 s old is
        // still inside it: a dialogue starting now would have its bound at T0-5, before the
        // message.
        const QString date = stamp_at(keeper == "recent" ? -4 : -100);
        w.book.sms_used("M", "40001", date);
        if (keeper == "pending_before")
            w.pending("M", 200);
        if (keeper == "pending_at")
            w.pending("M", 600, stamp_at(-100));
        if (keeper == "pending_after")
            w.pending("M", 600, stamp_at(-99));
        if (keeper == "other_modem")
            w.pending("OTHER", 200);
        if (keeper == "open_before" || keeper == "open_after") {
            // Its SMS bound, should it come to wait for one, is its start less the clock allowance.
            const qint64 open = w.db.history->start_session("M", "Mobilis", "*610#", {});
            // A start at T0-95 less 5 s gives a bound at T0-100, exactly the message's date, so
            // the message is kept. A start at T0-94 gives T0-99, one second too late, and it is
            // forgotten.
            w.db.history->_exec("UPDATE sessions SET started_at=? WHERE id=?",
                                {stamp_at(keeper == "open_before" ? -95 : -94), open});
        }
        // The device list is empty, so the clean-up of spent messages belongs to the pass itself
        // and does not depend on visiting a modem.
        w.mon.run_cycle({}, kT0);
        QCOMPARE(w.book.sms_is_used("M", "40001", date), kept);
    }

    void spent_messages_do_not_pile_up() {
        World w;
        w.settings.set(&app::SettingsData::auto_sim_checks, false);
        auto d = std::make_shared<FakeDevice>(QString("M"), QString("Mobilis"));
        QList<QString> dates;
        for (int round = 0; round < 40; ++round) {
            const qint64 at = 60 * round;
            // The age turns negative as the rounds advance, which places the start after kT0. In
            // round 2 the pass runs at T0+120, the top-up starts at T0+90 and its message is dated
            // T0+110.
            const qint64 id = w.pending("M", -at + 30);
            dates << stamp_at(at - 10);
            d->client.add_sms(QString::number(40000 + round), dates.last(), kConfirm);
            QVERIFY(w.mon.run_cycle({d}, kT0.addSecs(at)));
            QCOMPARE(w.db.col(id, "outcome"), QString("success"));
        }
        // Stops at round 38: the message of the last round is checked further down, after one more
        // pass has run.
        for (int round = 0; round < 39; ++round)
            QVERIFY(!w.book.sms_is_used("M", QString::number(40000 + round), dates[round]));
        // The forgotten messages are older than every later top-up's bound: they settle nothing.
        const qint64 next = w.pending("M", -40 * 60 + 30);
        // The new top-up starts at T0+2370, while the last message is dated T0+2330. All 40
        // messages are still in the inbox and no longer marked as spent, so their dates alone keep
        // them from settling it.
        QVERIFY(!w.mon.run_cycle({d}, kT0.addSecs(40 * 60)));
        QCOMPARE(w.db.col(next, "outcome"), QString("pending_sms"));
        QVERIFY(!w.book.sms_is_used("M", QString::number(40039), dates[39]));
    }

    // ---- pending-SMS follow-up ----

    void no_pending_row_no_request() {
        World w;
        FakeDevice d(QString("M"), QString("Mobilis"));
        w.pending("OTHER", 5000);
        QCOMPARE(w.mon.recheck_pending_sms(d, kT0), 0);
        QCOMPARE(d.runs.load(), 0);
        QCOMPARE(d.client.inbox_reads, 0);
    }

    void date_bound_is_inclusive_data() {
        QTest::addColumn<bool>("with_sms_after");
        QTest::addColumn<QString>("sms_date");
        QTest::addColumn<QString>("outcome");
        // The row starts 600 s before T0; its bound is T0-300 when sms_after is given.
        QTest::newRow("sms_after: one second early") << true << stamp_at(-301) << "pending_sms";
        QTest::newRow("sms_after: exactly at bound") << true << stamp_at(-300) << "success";
        QTest::newRow("started_at: one second early") << false << stamp_at(-601) << "pending_sms";
        QTest::newRow("started_at: exactly at start") << false << stamp_at(-600) << "success";
    }
    // When sms_after is given it replaces the start as the bound: a message at T0-301 is refused
    // although the top-up started at T0-600. A message dated exactly at the bound is accepted in
    // both cases.
    void date_bound_is_inclusive() {
        QFETCH(bool, with_sms_after);
        QFETCH(QString, sms_date);
        QFETCH(QString, outcome);
        World w;
        FakeDevice d(QString("M"), QString("Mobilis"));
        const qint64 id = w.pending("M", 600, with_sms_after ? std::optional(stamp_at(-300)) : std::nullopt);
        d.client.add_sms("40001", sms_date, kConfirm);
        QCOMPARE(w.mon.recheck_pending_sms(d, kT0), outcome == "success" ? 1 : 0);
        QCOMPARE(w.db.col(id, "outcome"), outcome);
        if (outcome == "success") {
            QCOMPARE(w.db.col(id, "outcome_reason"), QString("sms_confirmed"));
            QCOMPARE(w.db.col(id, "resolved_by"), QString("sms"));
            QCOMPARE(w.db.icol(id, "debit_counted"), 1);
        }
    }

    // Both messages are in the inbox in either order, and the top-up ends as a success each time.
    // The whole list must therefore be searched for a confirmation before a failure is accepted.
    void confirmation_beats_failure() {
        for (bool failure_first : {true, false}) {
            World w;
            FakeDevice d(QString("M"), QString("Mobilis"));
            const qint64 id = w.pending("M", 60);
            d.client.add_sms("1", stamp_at(-30), failure_first ? kFailure : kConfirm);
            d.client.add_sms("2", stamp_at(-20), failure_first ? kConfirm : kFailure);
            QCOMPARE(w.mon.recheck_pending_sms(d, kT0), 1);
            QCOMPARE(w.db.col(id, "outcome"), QString("success"));
        }
    }

    // A failure message does not settle the top-up as failed: it goes to review, with sms as the
    // resolver, and counts as one change.
    void failure_sms_makes_review() {
        World w;
        FakeDevice d(QString("M"), QString("Mobilis"));
        const qint64 id = w.pending("M", 60);
        d.client.add_sms("1", stamp_at(-30), kFailure);
        QCOMPARE(w.mon.recheck_pending_sms(d, kT0), 1);
        QCOMPARE(w.db.col(id, "outcome"), QString("review"));
        QCOMPARE(w.db.col(id, "outcome_reason"), QString("sms_failed"));
        QCOMPARE(w.db.col(id, "resolved_by"), QString("sms"));
    }

    // The wait includes its last second: at 900 s the top-up stays pending, at 901 s it goes to
    // review. resolved_by stays empty because neither a message nor a person decided it.
    void given_up_after_900_seconds() {
        World w;
        FakeDevice d(QString("M"), QString("Mobilis"));
        const qint64 at900 = w.pending("M", 900);
        const qint64 at901 = w.pending("M", 901);
        QCOMPARE(w.mon.recheck_pending_sms(d, kT0), 1);
        QCOMPARE(w.db.col(at900, "outcome"), QString("pending_sms"));
        QCOMPARE(w.db.col(at901, "outcome"), QString("review"));
        QCOMPARE(w.db.col(at901, "outcome_reason"), QString("no_sms"));
        QCOMPARE(w.db.col(at901, "resolved_by"), QString(""));
    }

    void inbox_failure_changes_nothing() {
        World w;
        FakeDevice d(QString("M"), QString("Mobilis"));
        // Old enough to be given up, so the age alone would send it to review. An unread inbox may
        // hold its confirmation, and therefore the row has to stay pending until a read succeeds.
        const qint64 id = w.pending("M", 5000);
        d.run_fails = true;
        QCOMPARE(w.mon.recheck_pending_sms(d, kT0), 0);
        QCOMPARE(w.db.col(id, "outcome"), QString("pending_sms"));
    }

    // Both top-ups started before the message and match it equally well. Marking the message as
    // spent is what prevents one confirmation from counting two debits, in the same pass or a
    // later one.
    void one_sms_settles_one_topup() {
        World w;
        w.db.sim("M", "Mobilis", 5000, "arseli");
        FakeDevice d(QString("M"), QString("Mobilis"));
        const qint64 first = w.pending("M", 120);
        const qint64 second = w.pending("M", 100);
        d.client.add_sms("40001", stamp_at(-50), kConfirm);
        QCOMPARE(w.mon.recheck_pending_sms(d, kT0), 1);
        QCOMPARE(w.db.col(first, "outcome"), QString("success"));
        QCOMPARE(w.db.col(second, "outcome"), QString("pending_sms"));
        QCOMPARE(w.db.expected("M"), 4500);

        // Still on the inbox's first page at the next pass: not counted again.
        QCOMPARE(w.mon.recheck_pending_sms(d, kT0.addSecs(30)), 0);
        QCOMPARE(w.db.col(second, "outcome"), QString("pending_sms"));

        // Its own confirmation settles it.
        d.client.add_sms("40002", stamp_at(40), kConfirm);
        QCOMPARE(w.mon.recheck_pending_sms(d, kT0.addSecs(60)), 1);
        QCOMPARE(w.db.col(second, "outcome"), QString("success"));
        QCOMPARE(w.db.expected("M"), 4000);
    }

    void failed_settlement_keeps_the_sms_for_the_next_pass() {
        World w;
        FakeDevice d(QString("M"), QString("Mobilis"));
        const qint64 id = w.pending("M", 120);
        d.client.add_sms("40001", stamp_at(-50), kConfirm);
        // The write of the outcome fails once (a full disk, say): the pass ends with the error.
        w.db.history->_exec(
            "CREATE TRIGGER refuse BEFORE UPDATE OF outcome ON sessions "
            "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
        // The message is claimed before the outcome is written, so the failed write must also
        // release the claim. If it stayed, the next pass would find the message spent and return
        // 0.
        QVERIFY_THROWS_EXCEPTION(std::exception, w.mon.recheck_pending_sms(d, kT0));
        QCOMPARE(w.db.col(id, "outcome"), QString("pending_sms"));
        w.db.history->_exec("DROP TRIGGER refuse");
        // The message settled nothing, so it still counts at the next pass.
        QCOMPARE(w.mon.recheck_pending_sms(d, kT0.addSecs(30)), 1);
        QCOMPARE(w.db.col(id, "outcome"), QString("success"));
    }

    void message_spent_by_a_dialogue_settles_nothing_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("confirmation") << kConfirm;
        QTest::newRow("failure") << kFailure;
    }
    void message_spent_by_a_dialogue_settles_nothing() {
        QFETCH(QString, text);
        World w;
        w.db.sim("M", "Mobilis", 5000, "arseli");
        FakeDevice d(QString("M"), QString("Mobilis"));
        const qint64 id = w.pending("M", 600);
        d.client.add_sms("40001", stamp_at(-50), text);
        // A later dialogue of the same number and amount took this message as its own answer.
        w.book.sms_used("M", "40001", stamp_at(-50));
        // At 600 s the top-up is still within its wait, so with its one candidate message spent
        // nothing changes. This holds for the failure text too, which would otherwise send it to
        // review.
        QCOMPARE(w.mon.recheck_pending_sms(d, kT0), 0);
        QCOMPARE(w.db.col(id, "outcome"), QString("pending_sms"));
        QCOMPARE(w.db.expected("M"), 5000);
        // The same Index on another modem, or another date, is another message.
        QVERIFY(!w.book.sms_is_used("OTHER", "40001", stamp_at(-50)));
        QVERIFY(!w.book.sms_is_used("M", "40001", stamp_at(-49)));

        // Past the wait it is a top-up to verify, as when no SMS came.
        QCOMPARE(w.mon.recheck_pending_sms(d, kT0.addSecs(301)), 1);
        QCOMPARE(w.db.col(id, "outcome"), QString("review"));
        QCOMPARE(w.db.col(id, "outcome_reason"), QString("no_sms"));
        QCOMPARE(w.db.expected("M"), 5000);
    }

    void own_message_still_settles_beside_a_spent_one() {
        World w;
        FakeDevice d(QString("M"), QString("Mobilis"));
        const qint64 id = w.pending("M", 120);
        d.client.add_sms("40001", stamp_at(-50), kConfirm);
        d.client.add_sms("40002", stamp_at(-40), kConfirm);
        w.book.sms_used("M", "40001", stamp_at(-50));
        // The spent message has to be passed over rather than end the search, so that 40002 is
        // found behind it and claimed in its turn.
        QCOMPARE(w.mon.recheck_pending_sms(d, kT0), 1);
        QCOMPARE(w.db.col(id, "outcome"), QString("success"));
        QVERIFY(w.book.sms_is_used("M", "40002", stamp_at(-40)));
        // A claim is taken once; given back, it can be taken again.
        QVERIFY(!w.book.claim_sms("M", "40002", stamp_at(-40)));
        w.book.release_sms("M", "40002", stamp_at(-40));
        QVERIFY(w.book.claim_sms("M", "40002", stamp_at(-40)));
    }

    // One pass can settle several top-ups, each with a message of its own, from a single read of
    // the inbox. The waiting row of another modem is left alone although its dates would fit.
    void two_sms_settle_two_topups_and_other_modems_untouched() {
        World w;
        FakeDevice d(QString("M"), QString("Mobilis"));
        const qint64 first = w.pending("M", 120);
        const qint64 other = w.pending("OTHER", 120);
        const qint64 second = w.pending("M", 100);
        d.client.add_sms("40001", stamp_at(-50), kConfirm);
        d.client.add_sms("40002", stamp_at(-40), kConfirm);
        QCOMPARE(w.mon.recheck_pending_sms(d, kT0), 2);
        QCOMPARE(w.db.col(first, "outcome"), QString("success"));
        QCOMPARE(w.db.col(second, "outcome"), QString("success"));
        QCOMPARE(w.db.col(other, "outcome"), QString("pending_sms"));
        QCOMPARE(d.client.inbox_reads, 1);
    }
};

#include "test_cycle.moc"

// The tests use no windows or widgets, so a core application without a GUI is enough to run them.
QTEST_GUILESS_MAIN(CycleTest)
