// One send and its wait, on a scripted modem with a clock that never sleeps.
#include "test_transport.h"

#include "base/clock.h"
#include "base/log.h"
#include "script_modem.h"
#include "ussd/transport.h"

#include <QTimeZone>
#include <QtTest>

using namespace parlune;
using namespace parlune::ussd;
using parlune::test::FakeTime;
using parlune::test::ScriptModem;
using parlune::test::sms;

namespace {

// The pattern requires milliseconds: a text without ".zzz" digits gives an invalid QDateTime. The
// result is in local time.
QDateTime at(const char* text) {
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// Settings for one send together with the fake time behind their clock. The test keeps the shared
// pointer so that it can hook on_sleep or read the sleep count while send_and_wait runs on the
// same time.
struct Run {
    std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();
    SendOptions options;
    Run() { options.clock = test::fake_clock(time); }
};

}  // namespace

void TransportTest::initTestCase() {
    base::set_root_level(base::LogLevel::Debug);
}
// The root level is shared by the whole process, so Debug must not stay on for whatever runs next.
// Info is set outright; no earlier level is saved and restored.
void TransportTest::cleanupTestCase() {
    base::set_root_level(base::LogLevel::Info);
}

// The shape string picks both the script and the checks in result_shapes(). A new row needs a
// branch in each of the two chains there: without one it runs on the default script and is checked
// as "cancelled".
void TransportTest::result_shapes_data() {
    QTest::addColumn<QString>("shape");
    QTest::newRow("ussd accepted") << "ussd";
    QTest::newRow("sms found") << "sms";
    QTest::newRow("timed out after ussd") << "timeout_ussd";
    QTest::newRow("timed out with nothing") << "timeout_none";
    QTest::newRow("cancelled") << "cancelled";
}

void TransportTest::result_shapes() {
    QFETCH(QString, shape);
    // Only the SMS date bound depends on this time: 10:00:09.5 less the five second skew is
    // 10:00:04.5, cut to 10:00:04, so the message dated 10:00:12 counts.
    base::ScopedWallClock wall([] { return at("2024-05-01 10:00:09.500"); });
    ScriptModem modem(QStringLiteral("ALG Mobilis"));
    Run run;
    Event cancel;
    double wait = 1.0;
    if (shape == "ussd") {
        // A poll is never retried by the device: the first turn reads nothing, the second the reply.
        modem.reads = {ScriptModem::nothing(), ScriptModem::text(QStringLiteral("1. Oui\n2. Non"))};
    } else if (shape == "sms") {
        run.options.watch_sms = true;
        // Refusing every USSD text keeps the wait going, so that the SMS can become the answer.
        // The refused text is still reported in ussd_content.
        run.options.accept_ussd = [](const QString&) { return false; };
        modem.reads = {ScriptModem::text(QStringLiteral("Demande en cours"))};
        modem.inbox_after_reads = {{}, {sms("7", "2024-05-01 10:00:12", "Recharge de 500 DA reussie")}};
    } else if (shape == "timeout_ussd") {
        // With SMS watched and no accept_ussd set, a USSD text does not end the wait; it becomes
        // the content only when time runs out. The empty second read must not wipe the text kept
        // from the first.
        run.options.watch_sms = true;
        modem.reads = {ScriptModem::text(QStringLiteral("Demande en cours")), ScriptModem::text(QString())};
    } else if (shape == "cancelled") {
        modem.reads = {ScriptModem::nothing()};
        // The hook runs during the first pause, so the cancel falls between the first and the
        // second turn. That is why exactly one read is expected below.
        run.time->on_sleep = [&] { cancel.set(); };
        run.options.cancel_event = &cancel;
    }
    const UssdReply r = send_and_wait(modem, QStringLiteral("*100#"), wait, 0.25, run.options);

    // Holds for every shape: however the wait ends, the code goes to the modem once.
    QCOMPARE(modem.count_sent(), 1);
    if (shape == "ussd") {
        QCOMPARE(r.content, QStringLiteral("1. Oui\n2. Non"));
        QCOMPARE(r.source, QStringLiteral("ussd"));
        QCOMPARE(r.ussd_content, r.content);
        QVERIFY(!r.timed_out && !r.cancelled && !r.sms_date);
        QCOMPARE(r.elapsed, 0.25);  // one pause between the two reads
        QCOMPARE(modem.count_inbox(), 0);
    } else if (shape == "sms") {
        QCOMPARE(r.content, QStringLiteral("Recharge de 500 DA reussie"));
        QCOMPARE(r.source, QStringLiteral("sms"));
        // The date is passed on as the text found in the inbox, not converted.
        QCOMPARE(r.sms_date, std::optional<QString>(QStringLiteral("2024-05-01 10:00:12")));
        QCOMPARE(r.ussd_content, QStringLiteral("Demande en cours"));
        QVERIFY(!r.timed_out && !r.cancelled);
    } else if (shape == "timeout_ussd") {
        QCOMPARE(r.content, QStringLiteral("Demande en cours"));
        QCOMPARE(r.ussd_content, QStringLiteral("Demande en cours"));
        QCOMPARE(r.source, QStringLiteral("ussd"));
        QVERIFY(r.timed_out && !r.cancelled && !r.sms_date);
        QCOMPARE(r.elapsed, 1.0);  // the last pause is cut to the time left
    } else if (shape == "timeout_none") {
        QCOMPARE(r.content, QString());
        QCOMPARE(r.source, QStringLiteral("none"));
        QVERIFY(r.timed_out && !r.cancelled);
        QCOMPARE(r.ussd_content, QString());
        QCOMPARE(modem.count_gets(), 5);  // turns at 0, .25, .5, .75, 1.0, one read each
    } else {
        QCOMPARE(r.source, QStringLiteral("none"));
        QVERIFY(r.cancelled && !r.timed_out);
        QCOMPARE(r.content, QString());
        QCOMPARE(modem.count_gets(), 1);  // one turn
    }
}

// A cancelled wait hands back the last USSD text in content, but with source "none" and an empty
// ussd_content. A timeout with the same text reports source "ussd" and fills both fields, so a
// caller must not take a filled content as an accepted answer.
void TransportTest::cancelled_keeps_last_ussd() {
    ScriptModem modem;
    Run run;
    Event cancel;
    run.options.watch_sms = true;
    run.options.cancel_event = &cancel;
    modem.reads = {ScriptModem::text(QStringLiteral("Patientez"))};
    run.time->on_sleep = [&] { cancel.set(); };
    const UssdReply r = send_and_wait(modem, QStringLiteral("*1#"), 10.0, 0.15, run.options);
    QVERIFY(r.cancelled);
    QCOMPARE(r.content, QStringLiteral("Patientez"));
    QCOMPARE(r.source, QStringLiteral("none"));
    QCOMPARE(r.ussd_content, QString());
}

// The cancel event governs the wait, not the send: when already set, the code still goes out once
// and the wait then ends before its first read. Holding back the send itself is the job of
// may_send.
void TransportTest::cancel_set_before_does_not_stop_the_send() {
    ScriptModem modem;
    Run run;
    Event cancel;
    cancel.set();
    run.options.cancel_event = &cancel;
    modem.reads = {ScriptModem::text(QStringLiteral("Menu"))};
    const UssdReply r = send_and_wait(modem, QStringLiteral("*1#"), 10.0, 0.15, run.options);
    QCOMPARE(modem.count_sent(), 1);
    QVERIFY(r.cancelled);
    QCOMPARE(modem.count_gets(), 0);
    QCOMPARE(r.content, QString());
}

// A refusal by may_send comes back as a cancelled reply rather than an exception, with no log
// line, no send and no read.
void TransportTest::may_send_false_sends_nothing() {
    ScriptModem modem;
    Run run;
    run.options.may_send = [] { return false; };
    {
        base::LogCapture logs;
        const UssdReply r = send_and_wait(modem, QStringLiteral("*1#"), 10.0, 0.15, run.options);
        QVERIFY(r.cancelled);
        QCOMPARE(r.source, QStringLiteral("none"));
        QVERIFY(!logs.contains(QStringLiteral("USSD envoi")));
    }
    QCOMPARE(modem.count_sent(), 0);
    QCOMPARE(modem.count_gets(), 0);

    // A yes is asked once and is the send: what the caller records on it matches the modem.
    int asked = 0;
    // The same modem serves both halves. The refused send left its counter at 0, so the count of 1
    // below belongs to this second call alone.
    run.options.may_send = [&] {
        ++asked;
        return true;
    };
    modem.reads = {ScriptModem::text(QStringLiteral("Menu"))};
    base::LogCapture logs;
    const UssdReply r = send_and_wait(modem, QStringLiteral("*1#"), 10.0, 0.15, run.options);
    QCOMPARE(asked, 1);
    QCOMPARE(modem.count_sent(), 1);
    QVERIFY(!r.cancelled);
    QVERIFY(logs.contains(QStringLiteral("USSD envoi '*1#'")));
}

// A wait of zero still does one full turn, with SMS watching or without it, and then times out
// without a pause.
void TransportTest::wait_zero_reads_once() {
    for (const bool watch : {false, true}) {
        ScriptModem modem;
        Run run;
        run.options.watch_sms = watch;
        const UssdReply r = send_and_wait(modem, QStringLiteral("*1#"), 0.0, 0.15, run.options);
        QVERIFY(r.timed_out);
        QCOMPARE(modem.count_gets(), 1);  // one read, never retried
        // Watching: the snapshot before the send and one check.
        QCOMPARE(modem.count_inbox(), watch ? 2 : 0);
        QCOMPARE(run.time->sleeps, 0);
    }
    ScriptModem modem;
    Run run;
    modem.reads = {ScriptModem::text(QStringLiteral("Solde 10 DA"))};
    // A negative wait acts like zero. The single turn finds a reply, and a reply found in the last
    // turn counts as an answer, not as a timeout.
    const UssdReply r = send_and_wait(modem, QStringLiteral("*1#"), -1.0, 0.15, run.options);
    QVERIFY(!r.timed_out);
    QCOMPARE(r.content, QStringLiteral("Solde 10 DA"));
}

// Only a text of length zero means "nothing yet". The two blanks end the wait and come back
// untrimmed.
void TransportTest::empty_content_keeps_waiting() {
    ScriptModem modem;
    Run run;
    modem.reads = {ScriptModem::text(QString()), ScriptModem::text(QStringLiteral("  "))};
    const UssdReply r = send_and_wait(modem, QStringLiteral("*1#"), 5.0, 0.15, run.options);
    QCOMPARE(r.content, QStringLiteral("  "));  // blanks are a reply
    QCOMPARE(r.source, QStringLiteral("ussd"));
}

// Both answers are available in the same turn. The SMS is new and its date lies within the bound
// of 09:59:55, so it would count by itself; the accepted USSD text takes precedence.
void TransportTest::accepted_menu_wins_over_sms() {
    base::ScopedWallClock wall([] { return at("2024-05-01 10:00:00.000"); });
    ScriptModem modem(QStringLiteral("Mobilis"));
    Run run;
    run.options.watch_sms = true;
    run.options.accept_ussd = [](const QString& t) { return t.startsWith(QStringLiteral("1.")); };
    modem.reads = {ScriptModem::text(QStringLiteral("1. Oui"))};
    modem.inbox_after_reads = {{sms("9", "2024-05-01 10:00:01", "SMS")}};
    const UssdReply r = send_and_wait(modem, QStringLiteral("*1#"), 5.0, 0.15, run.options);
    QCOMPARE(r.source, QStringLiteral("ussd"));
    QCOMPARE(r.content, QStringLiteral("1. Oui"));
}

void TransportTest::sms_date_bound_data() {
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("date");
    QTest::addColumn<bool>("counts");
    // Sent at 10:00:09.9: minus the skew 10:00:04.9, truncated to 10:00:04.
    const QDateTime now = at("2024-05-01 10:00:09.900");
    // Inbox dates have whole seconds, so the bound is cut to a whole second and is inclusive.
    // Compared with the uncut 10:00:04.9, a message stamped 10:00:04 would be lost.
    QTest::newRow("exactly at the bound") << now << "2024-05-01 10:00:04" << true;
    QTest::newRow("one second earlier") << now << "2024-05-01 10:00:03" << false;
    QTest::newRow("later") << now << "2024-05-01 10:00:30" << true;
    QTest::newRow("no date") << now << "" << false;
    // Sent just after the clocks went forward (02:00 -> 03:00): the bound is 02:59:57 by the wall
    // clock, not an hour earlier.
    const QDateTime forward(QDate(2024, 3, 31), QTime(3, 0, 2, 500), QTimeZone("Europe/Paris"));
    QTest::newRow("clocks forward, at the bound") << forward << "2024-03-31 02:59:57" << true;
    // Taking five elapsed seconds from 03:00:02.5 would give 01:59:57.5 across the jump, and this
    // message at 01:59:58 would wrongly count. Subtracting on the wall clock gives 02:59:57, which
    // excludes it.
    QTest::newRow("clocks forward, an hour earlier") << forward << "2024-03-31 01:59:58" << false;
}

void TransportTest::sms_date_bound() {
    QFETCH(QDateTime, now);
    QFETCH(QString, date);
    QFETCH(bool, counts);
    // Without time zone data the Paris rows hold an invalid time and cannot be judged; the other
    // rows do not need that data.
    if (!now.isValid())
        QSKIP("no time zone data");
    base::ScopedWallClock wall([now] { return now; });
    ScriptModem modem(QStringLiteral("Mobilis"));
    Run run;
    run.options.watch_sms = true;
    QVariantMap message = sms("3", date, "Bonus");
    // Removes the key itself, so the row covers a message with no date field rather than one with
    // an empty date.
    if (date.isEmpty())
        message.remove(QStringLiteral("Date"));
    // The message appears only after a read, so it is not in the snapshot taken before the send
    // and its date alone decides.
    modem.inbox_after_reads = {{message}};
    const UssdReply r = send_and_wait(modem, QStringLiteral("*1#"), 0.5, 0.25, run.options);
    QCOMPARE(r.source, counts ? QStringLiteral("sms") : QStringLiteral("none"));
    QCOMPARE(r.sms_date.has_value(), counts);
}

void TransportTest::inbox_snapshot() {
    // With this time the date bound is 09:59:55 in all three blocks.
    base::ScopedWallClock wall([] { return at("2024-05-01 10:00:00.000"); });
    {
        // Already in the inbox before the send: never the answer, even with a later date.
        ScriptModem modem(QStringLiteral("Mobilis"));
        Run run;
        run.options.watch_sms = true;
        // The date 11:00:00 passes the bound, so only the snapshot can rule this message out.
        modem.inbox = {sms("5", "2024-05-01 11:00:00", "old")};
        const UssdReply r = send_and_wait(modem, QStringLiteral("*1#"), 0.5, 0.25, run.options);
        QCOMPARE(r.source, QStringLiteral("none"));
    }
    {
        // Snapshot failed: the date bound alone decides.
        ScriptModem modem(QStringLiteral("Mobilis"));
        Run run;
        run.options.watch_sms = true;
        modem.inbox = {sms("5", "2024-05-01 09:59:58", "older but in bound")};
        modem.inbox_fails = true;
        // The failure lasts through the snapshot and the first check, then ends in the first
        // pause, so a later check finds the message. Its date, 09:59:58, is after the bound of
        // 09:59:55. The modem's mutex is held because the flag changes while a send is under way.
        run.time->on_sleep = [&] {
            std::lock_guard l(modem.mutex);
            modem.inbox_fails = false;
        };
        const UssdReply r = send_and_wait(modem, QStringLiteral("*1#"), 1.0, 0.25, run.options);
        QCOMPARE(r.source, QStringLiteral("sms"));
        QCOMPARE(r.content, QStringLiteral("older but in bound"));
    }
    {
        // Same date twice: the first in the inbox's order; a newer one wins over both.
        ScriptModem modem(QStringLiteral("Mobilis"));
        Run run;
        run.options.watch_sms = true;
        // The expected message has neither the lowest nor the highest id, so choosing by id would
        // return another one. The message dated 10:00:01 is within the bound too, but the later
        // date is preferred.
        modem.inbox_after_reads = {{sms("11", "2024-05-01 10:00:05", "first"),
                                    sms("10", "2024-05-01 10:00:05", "second"),
                                    sms("12", "2024-05-01 10:00:01", "older")}};
        const UssdReply r = send_and_wait(modem, QStringLiteral("*1#"), 1.0, 0.25, run.options);
        QCOMPARE(r.content, QStringLiteral("first"));
    }
}

void TransportTest::no_inbox_request_without_watch() {
    ScriptModem modem(QStringLiteral("Mobilis"));
    Run run;
    const UssdReply r = send_and_wait(modem, QStringLiteral("*1#"), 2.0, 0.15, run.options);
    QVERIFY(r.timed_out);
    QCOMPARE(modem.count_inbox(), 0);
    // Two seconds in steps of 0.15 make about fifteen turns. The loose limit proves repeated
    // polling without depending on how the fractions add up.
    QVERIFY(modem.count_gets() > 10);
}

// One log capture spans both blocks, so the checks at the end cover the failed probe as well as
// the failed send.
void TransportTest::send_errors() {
    base::LogCapture logs;
    {
        ScriptModem modem;
        Run run;
        // The probe comes before the send and its log line: when it fails, the caller gets an
        // UssdError, nothing is sent and no "USSD envoi" line is written.
        modem.probe_fails = true;
        try {
            send_and_wait(modem, QStringLiteral("*200*1234#"), 1.0, 0.15, run.options);
            QFAIL("no error");
        } catch (const UssdError& e) {
            QCOMPARE(e.text(), QStringLiteral("Modem injoignable: connexion refusée"));
        }
        QCOMPARE(modem.count_sent(), 0);
        QVERIFY(!logs.contains(QStringLiteral("USSD envoi")));
    }
    {
        ScriptModem modem;
        Run run;
        modem.send_fails = true;  // the modem's 125002 session error
        // The display form stands in for the code in the log line and also in the error text,
        // where the modem's own message would otherwise repeat the digits 1234.
        run.options.display = QStringLiteral("*200*\u2022\u2022\u2022\u2022#");
        try {
            send_and_wait(modem, QStringLiteral("*200*1234#"), 1.0, 0.15, run.options);
            QFAIL("no error");
        } catch (const UssdError& e) {
            QCOMPARE(
                e.text(),
                QStringLiteral("Echec de l'envoi USSD: 125002: session for *200*\u2022\u2022\u2022\u2022#"));
            QVERIFY(!e.text().contains(QStringLiteral("1234")));
        }
        QCOMPARE(modem.count_sent(), 1);  // never repeated
        QCOMPARE(modem.count_gets(), 0);
    }
    const QStringList lines = logs.messages(QStringLiteral("parlune.ussd.transport"));
    // Comparing the whole list shows that the two blocks together logged exactly one line from
    // this logger, the one for the send that reached the modem.
    QCOMPARE(lines, QStringList{QStringLiteral(
                        "USSD envoi '*200*\u2022\u2022\u2022\u2022#' (watch_sms=False, wait=1.0s)")});
    // Looks through the lines of every logger, since the digits could also be written by a layer
    // below the transport.
    for (const QString& l : logs.messages())
        QVERIFY(!l.contains(QStringLiteral("1234")));
}

void TransportTest::log_line() {
    base::LogCapture logs;
    ScriptModem modem(QStringLiteral("Mobilis"));
    Run run;
    run.options.watch_sms = true;
    modem.reads = {ScriptModem::text(QStringLiteral("ok"))};
    // SMS watching is on, so without this callback the text "ok" would not end the wait at once.
    run.options.accept_ussd = [](const QString&) { return true; };
    send_and_wait(modem, QStringLiteral("*101#"), 12.0, 0.15, run.options);
    QCOMPARE(logs.messages(QStringLiteral("parlune.ussd.transport")),
             QStringList{QStringLiteral("USSD envoi '*101#' (watch_sms=True, wait=12.0s)")});
    // The quoting follows Python's repr(): double quotes when the text holds only an apostrophe,
    // single quotes with the apostrophe escaped when it holds both kinds. The no-break space is
    // written as \xa0, while the printable Arabic digit stays as it is.
    QCOMPARE(_quoted(QStringLiteral("l'offre")), QStringLiteral("\"l'offre\""));
    QCOMPARE(_quoted(QStringLiteral("a'\"b\n")), QStringLiteral("'a\\'\"b\\n'"));
    QCOMPARE(_quoted(QStringLiteral("\u00a0\u0661")), QStringLiteral("'\\xa0\u0661'"));
}

// By default a failed release is only logged; with true as the second argument it throws an
// UssdError carrying the same text. The modem's counter is never reset, so each expected count
// includes the calls before it.
void TransportTest::release() {
    base::LogCapture logs;
    ScriptModem modem;
    release_session(modem);
    QCOMPARE(modem.count_releases(), 1);
    modem.release_fails = true;
    release_session(modem);               // logged only
    QCOMPARE(modem.count_releases(), 3);  // with the device's second attempt
    QVERIFY(logs.messages(QStringLiteral("parlune.ussd.transport"))
                .contains(QStringLiteral("USSD release: ResponseError: 100002: No support")));
    QVERIFY_THROWS_EXCEPTION(UssdError, release_session(modem, true));
    try {
        release_session(modem, true);
    } catch (const UssdError& e) {
        QCOMPARE(e.text(), QStringLiteral("ResponseError: 100002: No support"));
    }
    modem.release_fails = false;
    // The callback answers false, so no release is sent.
    release_session(modem, false, [] { return false; });
    // One successful call, then three failing calls of two attempts each: 1 + 2 + 2 + 2 = 7. The
    // refused call adds nothing.
    QCOMPARE(modem.count_releases(), 7);
}

void TransportTest::inbox_helpers() {
    ScriptModem modem;
    modem.inbox = {sms("2", "2024-05-01 10:00:00", "b"), sms("1", "2024-04-01 10:00:00", "a")};
    test::ScriptClient client(modem);
    QCOMPARE(_sms_messages(client).size(), 2);
    QCOMPARE(_sms_ids(client), (QSet<QString>{QStringLiteral("1"), QStringLiteral("2")}));
    // The bound lies between the two messages, so only "b" from May qualifies.
    const auto recent = _recent_sms(client, at("2024-04-15 00:00:00.000"));
    QVERIFY(recent);
    QCOMPARE(recent->value(QStringLiteral("Content")).toString(), QStringLiteral("b"));
    // With id 2 excluded, the one message left is from April and too old, so the result is empty.
    QVERIFY(!_recent_sms(client, at("2024-04-15 00:00:00.000"), QSet<QString>{QStringLiteral("2")}));
    modem.inbox_fails = true;
    // A failing inbox gives an empty list instead of an exception, so this result does not tell a
    // failed read from an empty inbox.
    QVERIFY(_sms_messages(client).isEmpty());
}
