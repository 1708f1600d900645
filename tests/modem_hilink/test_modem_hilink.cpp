// The Hi-Link client, the source-bound session and the modem device against fake modems on loopback.
#include "base/clock.h"
#include "base/log.h"
#include "fake_hilink.h"
#include "modem/hilink_client.h"
#include "modem/hilink_device.h"
#include "modem/http_session.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <QTimeZone>

#include <atomic>
#include <future>
#include <thread>

using namespace parlune::modem;
using parlune::testing::FakeHeaders;
using parlune::testing::FakeHilink;
using parlune::testing::FakeModem;
using parlune::testing::FakeReply;
using parlune::testing::FakeSms;
using parlune::testing::kUssdPending;

// Lets a scripted reply be a column of test data. It has to stand outside the unnamed namespace
// and before the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(parlune::testing::FakeReply)

namespace {

// The client binds its socket to one of these loopback addresses, and the fake server picks the
// modem by the address a connection comes from. One server can so play several modems behind the
// same gateway address.
const QString kA = QStringLiteral("127.0.0.2");
const QString kB = QStringLiteral("127.0.0.3");
// In seconds, like the other time-outs passed to the client.
constexpr double kTimeout = 3.0;

// A connection with its session, as a device builds them.
struct Link {
    // Declared before the connection because the connection keeps using the session. Members are
    // built in this order and destroyed in reverse, so the session outlives its user.
    std::unique_ptr<HttpSession> session;
    std::unique_ptr<Connection> connection;
    // Building the Connection already runs the set-up against the fake modem: the home page first,
    // then the token end points if the page holds no token. Replies that should affect the set-up
    // must be scripted before a Link is made.
    Link(const FakeHilink& server, const QString& source)
        : session(build_session(source)),
          connection(std::make_unique<Connection>(QStringLiteral("http://") + server.gateway() + u'/',
                                                  kTimeout, *session)) {}
    QStringList tokens() const { return connection->request_verification_tokens(); }
};

// Runs `fn` and gives the text of what it threw; empty when it threw nothing.
template <class F>
QString failure(F&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

// Gives a visible word for a missing header, so that it cannot be confused with a header sent
// empty.
QByteArray token_of(const parlune::testing::RecordedRequest& r) {
    return r.header("__RequestVerificationToken").value_or("<none>");
}

// The requests of a modem to one path.
QList<parlune::testing::RecordedRequest> to(const FakeModem& m, const QString& path) {
    QList<parlune::testing::RecordedRequest> out;
    for (const auto& r : m.requests())
        if (r.path == path)
            out.append(r);
    return out;
}

// A device whose exchanges can be counted by the home-page GETs (one per client set-up).
int setups(const FakeModem& m) {
    return to(m, QString()).size();
}

struct RootLevel {
    // The member initialiser runs before the constructor body, so the old level is saved before
    // the new one is set. The destructor restores it even when a check leaves the test early.
    parlune::base::LogLevel old = parlune::base::root_level();
    explicit RootLevel(parlune::base::LogLevel l) { parlune::base::set_root_level(l); }
    ~RootLevel() { parlune::base::set_root_level(old); }
};

}  // namespace

// Each test runs its own fake server on loopback and talks to it over real sockets, through one of
// three layers: the bare session or Connection, the Client on top of it, or a HilinkDevice, which
// keeps a client between exchanges. The checks rest on what the server recorded, such as how often
// a path was asked, which token was sent and which connection was used, as well as on the results.
class ModemHilinkTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // ---- source-bound session ----
    void each_source_reaches_its_own_modem() {
        FakeHilink server;
        server.modem(kA).set_info(QStringLiteral("SERIAL-A"), QStringLiteral("1"), QStringLiteral("E3372"));
        server.modem(kB).set_info(QStringLiteral("SERIAL-B"), QStringLiteral("2"), QStringLiteral("E8372"));
        // Both devices have the same gateway; only the source address differs.
        HilinkDevice a(kA, server.gateway(), kTimeout), b(kB, server.gateway(), kTimeout);
        QVERIFY(a.identify());
        QVERIFY(b.identify());
        QCOMPARE(a.device_id(), QStringLiteral("SERIAL-A"));
        QCOMPARE(b.device_id(), QStringLiteral("SERIAL-B"));
        QCOMPARE(b.model(), QStringLiteral("E8372"));
        // The Host header names the gateway for both modems, so the source address alone tells
        // them apart.
        for (const auto& r : server.requests()) {
            QVERIFY(r.peer == kA || r.peer == kB);
            QCOMPARE(r.header("Host").value_or(""), server.gateway().toUtf8());
        }
        QVERIFY(server.modem(kA).count(QStringLiteral("device/information")) == 1);
        QVERIFY(server.modem(kB).count(QStringLiteral("device/information")) == 1);
    }

    void unheld_source_address_fails_at_once_and_sends_nothing() {
        FakeHilink server;
        // The source address comes from a range reserved for documentation, so the machine should
        // not hold it and binding the socket fails locally.
        HilinkDevice device(QStringLiteral("192.0.2.1"), server.gateway(), kTimeout);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!device.identify());
        // Well below the time-out of 3 s: the failure must not come from waiting for a reply.
        QVERIFY(clock.elapsed() < 1000);
        QVERIFY(!device.last_error().value_or(QString()).isEmpty());
        QCOMPARE(device.info().state, QStringLiteral("error"));
        // Shows that run gives up before the caller's function is entered when no client can be
        // set up.
        bool called = false;
        try {
            device.run([&](ModemClient& c) {
                called = true;
                return c.monitoring_status();
            });
            QFAIL("run should fail");
        } catch (const TransportError&) {
        }
        QVERIFY(!called);
        QCOMPARE(server.connection_count(), 0);
        QVERIFY(server.requests().isEmpty());
    }

    void polls_share_one_connection_and_send_cookies_back() {
        FakeHilink server;
        FakeModem& m = server.modem(kA);
        // The fake answers 25 reads with the pending error and the next one with the text.
        m.script_ussd(QStringLiteral("Solde 100 DA"), 25);
        HilinkDevice device(kA, server.gateway(), kTimeout);
        // The false forbids a repeat, because a second send would start a second request with the
        // operator.
        device.run([](ModemClient& c) { c.ussd_send(QStringLiteral("*222#")); }, false);
        int errors = 0;
        ReplyMap reply;
        // The limit of 40 only keeps a broken client from looping for ever; the reply is expected
        // on the 26th turn.
        for (int i = 0; i < 40 && reply.isEmpty(); ++i) {
            try {
                // run_poll keeps its client when the modem answers that nothing is ready yet. With
                // run, each such failure would drop the client and cost a new set-up.
                reply = device.run_poll([](ModemClient& c) { return c.ussd_get(); });
            } catch (const ResponseError& e) {
                QCOMPARE(e.code(), kUssdPending);
                ++errors;
            }
        }
        QCOMPARE(errors, 25);
        QCOMPARE(reply.value(QStringLiteral("content")).toString(), QStringLiteral("Solde 100 DA"));
        // The send goes over a connection of its own; the polls all share one.
        QCOMPARE(server.connection_count(), 2);
        QCOMPARE(setups(m), 1);
        const auto polls = to(m, QStringLiteral("api/ussd/get"));
        // 25 pending answers and the final reply make 26 reads.
        QCOMPARE(polls.size(), 26);
        for (const auto& r : polls)
            QCOMPARE(r.connection, polls[0].connection);
        const auto requests = m.requests();
        // Starts at 1 because the first request cannot carry a cookie: the modem hands it out with
        // its first reply.
        for (qsizetype i = 1; i < requests.size(); ++i)
            QVERIFY(requests[i].header("Cookie").value_or("").contains("SessionID=cookie-127.0.0.2-1"));
        QVERIFY(!requests[0].header("Cookie"));
        // Reads reuse the connection of the set-up.
        FakeHilink other;
        HilinkDevice reader(kB, other.gateway(), kTimeout);
        QVERIFY(reader.identify());
        for (int i = 0; i < 10; ++i)
            reader.run([](ModemClient& c) { return c.monitoring_status(); });
        QCOMPARE(other.connection_count(), 1);
        // Two requests for the set-up, three for the identification (device, operator and status)
        // and the ten reads make 15.
        QCOMPARE(other.modem(kB).requests().size(), 15);
    }

    void session_reports_redirects_and_headers() {
        FakeHilink server;
        FakeModem& m = server.modem(kA);
        // Two hops with different statuses, a to b to c, so that the count and the final address
        // can be told apart from a single redirect.
        m.set_reply("GET", QStringLiteral("a"), FakeReply::redirect("/b", 301));
        m.set_reply("GET", QStringLiteral("b"), FakeReply::redirect("/c"));
        m.set_reply("GET", QStringLiteral("c"), FakeReply::html("done").header("X-Token", "v1"));
        auto session = build_session(kA);
        const QString base = QStringLiteral("http://") + server.gateway() + u'/';
        const HttpResponse r =
            session->get(base + QStringLiteral("a"), {{"X-Test", "1"}}, kTimeout, Redirects::followed);
        QCOMPARE(r.status, 200L);
        QCOMPARE(r.reason, QByteArray("OK"));
        QCOMPARE(r.redirect_count, 2L);
        QCOMPARE(r.url, base + QStringLiteral("c"));
        QCOMPARE(r.body, QByteArray("done"));
        QCOMPARE(r.header("x-token").value_or(""), QByteArray("v1"));
        QVERIFY(!r.header("Location"));  // headers of the final reply only
        // The caller's header is checked on the first request of the chain.
        QCOMPARE(m.requests().value(0).header("X-Test").value_or(""), QByteArray("1"));
        // The three requests of the chain share one connection.
        QCOMPARE(server.connection_count(), 1);
        // Unless told, a request stops at the first redirect.
        QCOMPARE(failure([&] { session->get(base + QStringLiteral("a"), {}, kTimeout); }),
                 QStringLiteral("301 Redirect not followed: Moved Permanently for url: ") + base + u'a');
        // Still the one request from the followed chain above; the second call stopped at the
        // first reply.
        QCOMPARE(m.count(QStringLiteral("b")), 1);
    }

    // An API call follows no redirect, whatever its status: the code, the PIN and the token it carries
    // never reach the place the reply points to, and the call fails naming the status.
    void api_calls_follow_no_redirect_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reason");
        const QList<QPair<int, QByteArray>> statuses{{301, "Moved Permanently"},
                                                     {302, "Found"},
                                                     {303, "See Other"},
                                                     {307, "Temporary Redirect"},
                                                     {308, "Permanent Redirect"}};
        for (const auto& [status, reason] : statuses) {
            QTest::addRow("POST ussd/send, %d", status)
                << QByteArray("POST") << "ussd/send" << status << reason;
            QTest::addRow("GET ussd/get, %d", status) << QByteArray("GET") << "ussd/get" << status << reason;
        }
        // Statuses 307 and 308 ask a client to repeat the same method with the same body, so
        // following one would pass on the whole message.
        QTest::addRow("POST sms/send-sms, 307")
            << QByteArray("POST") << "sms/send-sms" << 307 << QByteArray("Temporary Redirect");
    }
    void api_calls_follow_no_redirect() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, reason);
        FakeHilink server;
        FakeHilink elsewhere;  // another host: a second port on loopback
        FakeModem& m = server.modem(kA);
        // Gives the set-up two page tokens, so that a POST has one to carry.
        m.set_page_tokens({QStringLiteral("PAGE1"), QStringLiteral("PAGE2")});
        // An absolute address on the second server, whose port differs. A request that followed it
        // would show up in that server's records.
        FakeReply away = FakeReply::redirect(
            "http://" + elsewhere.gateway().toLatin1() + "/api/" + path.toLatin1(), status);
        away.reason = reason;
        m.set_reply(method, path, away);
        m.script_ussd(QStringLiteral("Solde: 100 DA"));

        // One call for the client and the device alike, chosen by the path of the data row.
        auto call = [&](ModemClient& c) {
            if (path == u"ussd/send")
                c.ussd_send(QStringLiteral("*610*4821*0771234567*100#"));
            else if (path == u"ussd/get")
                c.ussd_get();
            else
                c.sms_send_sms({QStringLiteral("0771234567")}, QStringLiteral("NUM"));
        };
        // The bare client first, which shows that the refusal does not depend on the device around
        // it.
        Client client(kA, server.gateway(), kTimeout);
        const QString text = failure([&] { call(client); });
        QCOMPARE(elsewhere.requests().size(), 0);
        QCOMPARE(elsewhere.connection_count(), 0);
        // Asked exactly once: the failure is not answered with a repeat.
        QCOMPARE(m.count(QStringLiteral("api/") + path), 1);
        // The status is filled in first, then the three texts together in one pass, so a percent
        // sign inside one of them is not taken for a place marker.
        QCOMPARE(text, QStringLiteral("%1 Redirect not followed: %2 for url: http://%3/api/%4")
                           .arg(status)
                           .arg(QString::fromLatin1(reason), server.gateway(), path));

        // Through a device: the exchange fails with that text, and still nothing leaves for elsewhere.
        HilinkDevice device(kA, server.gateway(), kTimeout);
        QVERIFY(device.identify());
        // No repeat is allowed here, so the first failure reaches the caller unchanged.
        QCOMPARE(failure([&] { device.run(call, false); }), text);
        QCOMPARE(elsewhere.connection_count(), 0);
    }

    // The home page may be moved within the modem (some firmwares answer "/" with a redirect to their
    // page); a token end point that redirects counts as not offered, and the set-up goes on.
    void set_up_through_redirects() {
        FakeHilink server;
        FakeHilink elsewhere;
        FakeModem& m = server.modem(kA);
        // The home page is one request that does follow a redirect, here to a page on the same
        // modem. The token found there shows that the target was read.
        m.set_reply("GET", QString(), FakeReply::redirect("/html/home.html", 307));
        m.set_reply("GET", QStringLiteral("html/home.html"),
                    FakeReply::html("<meta name=\"csrf_token\" content=\"HOME1\"/>"));
        Link link(server, kA);
        QCOMPARE(link.tokens(), QStringList({"HOME1"}));

        // A page without a token sends the set-up on to the two token end points, which now both
        // point to another server.
        m.set_reply("GET", QString(), FakeReply::html("<html></html>"));
        const QByteArray away = "http://" + elsewhere.gateway().toLatin1() + "/api/webserver/";
        m.set_reply("GET", QStringLiteral("webserver/token"), FakeReply::redirect(away + "token", 302));
        m.set_reply("GET", QStringLiteral("webserver/SesTokInfo"),
                    FakeReply::redirect(away + "SesTokInfo", 307));
        // Runs the set-up again on the same connection, with the replies as scripted now.
        link.connection->reload();
        // The token from the first set-up is gone as well: a reload starts from an empty list.
        QCOMPARE(link.tokens(), QStringList());
        QCOMPARE(m.count(QStringLiteral("api/webserver/SesTokInfo")), 1);
        QCOMPARE(elsewhere.connection_count(), 0);
    }

    void environment_proxy_is_never_used() {
        // A proxy that would refuse everything: modem traffic must not go through it.
        struct Env {
            // Both spellings are set, because programs differ in which one they read.
            QList<QByteArray> names{"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"};
            Env() {
                for (const auto& n : names)
                    qputenv(n.constData(), "http://127.0.0.1:9");
            }
            // Runs when the test ends, also through a failed check, so that later tests do not
            // inherit the variables.
            ~Env() {
                for (const auto& n : names)
                    qunsetenv(n.constData());
            }
        } env;
        FakeHilink server;
        HilinkDevice device(kA, server.gateway(), kTimeout);
        QVERIFY2(device.identify(), qPrintable(device.last_error().value_or(QString())));
        // A direct request names the path alone. Through a proxy the request line would hold the
        // whole address.
        QCOMPARE(server.modem(kA).requests().value(0).target, QByteArray("/"));
    }

    void stalled_reply_fails_after_the_time_out() {
        FakeHilink server;
        FakeModem& m = server.modem(kA);
        auto session = build_session(kA);
        // The time-out here is 0.5 s, while the fake waits 20 s before it answers. The set-up in
        // the constructor is answered at once and is not affected.
        Connection connection(QStringLiteral("http://") + server.gateway() + u'/', 0.5, *session);
        m.set_reply("GET", QStringLiteral("monitoring/status"),
                    FakeReply::response("<SignalIcon>4</SignalIcon>").delayed(20000));
        QElapsedTimer clock;
        clock.start();
        const QString text = failure([&] { connection.get(QStringLiteral("monitoring/status")); });
        QVERIFY(!text.isEmpty());
        // The limit lies far from both the 0.5 s time-out and the 20 s delay, so a slow machine
        // does not fail the test and a missing time-out does.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        // The timed-out read is not sent again at this level.
        QCOMPARE(m.count(QStringLiteral("monitoring/status")), 1);
    }

    void delayed_replies_within_the_time_out() {
        FakeHilink server;
        FakeModem& m = server.modem(kA);
        // One pending answer, then the text, each held back by 60 ms.
        m.script_ussd(QStringLiteral("Menu\n1. Solde"), 1, kUssdPending, 60);
        HilinkDevice device(kA, server.gateway(), kTimeout);
        device.run([](ModemClient& c) { c.ussd_send(QStringLiteral("*100#")); }, false);
        QElapsedTimer clock;
        clock.start();
        // The first read arrives in time but carries the pending error.
        QVERIFY(!failure([&] { device.run_poll([](ModemClient& c) { return c.ussd_get(); }); }).isEmpty());
        const ReplyMap reply = device.run_poll([](ModemClient& c) { return c.ussd_get(); });
        // Two reads of 60 ms each make at least 120 ms, which proves that the delays were really
        // waited out.
        QVERIFY(clock.elapsed() >= 120);
        QCOMPARE(reply.value(QStringLiteral("content")).toString(), QStringLiteral("Menu\n1. Solde"));
        device.run([](ModemClient& c) { c.ussd_release(); });
        QCOMPARE(m.ussd_releases(), 1);
        QCOMPARE(m.ussd_sent(), QStringList({"*100#"}));
    }

    void reply_cut_inside_its_header_block_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("redirected");
        // In each cut the connection closes before the empty line that ends the headers. A status
        // line with 200 may already have arrived, so a careless reader could take the reply for a
        // good one with an empty body.
        const QList<QPair<const char*, QByteArray>> cuts{
            {"inside a header", "HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\nContent-Le"},
            {"after a header line", "HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\n"},
            {"after the status line", "HTTP/1.1 200 OK\r\n"},
            {"inside the status line", "HTTP/1.1 200 O"},
        };
        for (const QByteArray& method : {QByteArray("GET"), QByteArray("POST")}) {
            for (const auto& [name, bytes] : cuts) {
                QTest::addRow("%s, %s", method.constData(), name) << method << bytes << false;
                if (method == "GET")  // a POST never follows a redirect
                    QTest::addRow("%s, %s, after a redirect", method.constData(), name)
                        << method << bytes << true;
            }
        }
    }
    void reply_cut_inside_its_header_block() {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, redirected);
        FakeHilink server;
        FakeModem& m = server.modem(kA);
        // In the redirected rows the first reply is whole and the cut comes at the target, so
        // whole headers from the first hop must not excuse the missing ones.
        m.set_reply(method, QStringLiteral("a"),
                    redirected ? FakeReply::redirect("/b") : FakeReply::cut(bytes));
        m.set_reply("GET", QStringLiteral("b"), FakeReply::cut(bytes));
        auto session = build_session(kA);
        const QString url = QStringLiteral("http://") + server.gateway() + QStringLiteral("/a");
        try {
            if (method == "GET")
                session->get(url, {}, kTimeout, Redirects::followed);
            else
                session->post(url, {}, "<request></request>", kTimeout, true);
            QFAIL("a reply without its whole header block must fail");
        } catch (const TransportError& e) {
            QVERIFY(!e.text().isEmpty());
        }
        // The target is reached in the redirected rows and in no other.
        QCOMPARE(m.count(QStringLiteral("b")) > 0, redirected);
        // The same session still works.
        m.set_reply(method, QStringLiteral("a"), FakeReply::ok());
        // The broken connection must not be used for this request, or it would fail as well.
        const HttpResponse r = method == "GET" ? session->get(url, {}, kTimeout)
                                               : session->post(url, {}, "<request></request>", kTimeout);
        QCOMPARE(r.body, FakeReply::ok().body);
    }

    // An empty reply reads as a map without a serial, and identification would then fall back to
    // the source address as the identifier. The cut reply must therefore count as a failure, so
    // that the modem is not listed under a wrong identity.
    void identify_fails_on_a_reply_cut_inside_its_headers() {
        FakeHilink server;
        FakeModem& m = server.modem(kA);
        m.set_reply("GET", QStringLiteral("device/information"),
                    FakeReply::cut("HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\nContent-Le"));
        HilinkDevice device(kA, server.gateway(), kTimeout);
        QVERIFY(!device.identify());
        QVERIFY(!device.device_id());
        QCOMPARE(device.info().state, QStringLiteral("error"));
        // Once the modem answers whole replies, its own identifier is taken.
        m.clear_replies();
        QVERIFY(device.identify());
        QCOMPARE(device.device_id(), QStringLiteral("SN-127.0.0.2"));
    }

    void slow_or_huge_replies_fail_and_sends_are_not_repeated_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<FakeReply>("reply");
        // One body byte every 100 ms never trips the stall time-out (0.4 s), only the overall deadline.
        const FakeReply slow = FakeReply::response(QByteArray(300, 'x')).trickled(100);
        // One byte more than the cap. Its counterpart of exactly the cap is tested separately
        // below and must be read.
        const FakeReply huge = FakeReply::sized(kMaxReplyBytes + 1);
        for (const QString& path : {QStringLiteral("monitoring/status"), QStringLiteral("ussd/send"),
                                    QStringLiteral("sms/send-sms")}) {
            if (path != QStringLiteral("sms/send-sms"))
                QTest::addRow("trickled, %s", qPrintable(path)) << path << slow;
            QTest::addRow("over the size cap, %s", qPrintable(path)) << path << huge;
        }
    }
    void slow_or_huge_replies_fail_and_sends_are_not_repeated() {
        QFETCH(QString, path);
        QFETCH(FakeReply, reply);
        FakeHilink server;
        FakeModem& m = server.modem(kA);
        HilinkDevice device(kA, server.gateway(), 0.4);
        // The set-up and the first identification are done before the bad reply is put in place,
        // so the failure belongs to the call under test.
        QVERIFY(device.identify());
        // The status is read with GET and the sends use POST; a reply set for the wrong method
        // would not be served.
        m.set_reply(path == QStringLiteral("monitoring/status") ? "GET" : "POST", path, reply);
        QElapsedTimer clock;
        clock.start();
        try {
            device.run(
                [&](ModemClient& c) {
                    if (path == QStringLiteral("ussd/send"))
                        c.ussd_send(QStringLiteral("*222#"));
                    else if (path == QStringLiteral("sms/send-sms"))
                        c.sms_send_sms({QStringLiteral("0661000000")}, QStringLiteral("NUM"));
                    else
                        c.monitoring_status();
                },
                path == QStringLiteral("monitoring/status"));
            QFAIL("the reply must be refused");
        } catch (const ModemError& e) {
            QVERIFY(!e.text().isEmpty());
        }
        // Two deadlines of 1.2 s at most (a read and its repeat), with a margin for a loaded machine.
        QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
        // A read is tried again once on a fresh client (the identification read the status once); a send
        // never.
        QCOMPARE(m.count(path), path == QStringLiteral("monitoring/status") ? 3 : 1);
    }

    void reply_at_the_size_cap_is_read() {
        FakeHilink server;
        FakeModem& m = server.modem(kA);
        m.set_reply("GET", QStringLiteral("device/information"), FakeReply::sized(kMaxReplyBytes));
        Link link(server, kA);
        const QVariantMap reply = link.connection->get(QStringLiteral("device/information")).toMap();
        // The padding fills the reply up to the cap, so it is shorter than the cap only by the
        // elements around it, fewer than 100 bytes. A silently shortened body would fail here.
        QVERIFY(reply.value(QStringLiteral("Pad")).toString().size() > kMaxReplyBytes - 100);
    }

    // ---- tokens ----
    void two_page_tokens() {
        FakeHilink server;
        FakeModem& m = server.modem(kA);
        m.set_page_tokens({QStringLiteral("PAGE1"), QStringLiteral("PAGE2")});
        Link link(server, kA);
        QCOMPARE(link.tokens(), QStringList({"PAGE1", "PAGE2"}));
        // The page already gave tokens, so the end point is not asked.
        QCOMPARE(m.count(QStringLiteral("webserver/token")), 0);
        link.connection->get(QStringLiteral("device/information"));
        // With two tokens in hand a GET sends none and uses none up. A single token is sent with a
        // GET, as the next test shows.
        QCOMPARE(token_of(to(m, QStringLiteral("api/device/information")).last()), QByteArray("<none>"));
        link.connection->post_get(QStringLiteral("ussd/release"));
        QCOMPARE(token_of(to(m, QStringLiteral("api/ussd/release")).last()), QByteArray("PAGE1"));
        // The POST took PAGE1 from the front, and the token in its reply joined the end of the
        // list.
        QCOMPARE(link.tokens(), QStringList({"PAGE2", "post-1"}));
        link.connection->post_get(QStringLiteral("ussd/release"));
        // The order is first in, first out: PAGE2 is spent before the newer post-1.
        QCOMPARE(token_of(to(m, QStringLiteral("api/ussd/release")).last()), QByteArray("PAGE2"));
        QCOMPARE(link.tokens(), QStringList({"post-1", "post-2"}));
    }

    void token_end_point_fall_back() {
        FakeHilink server;
        FakeModem& m = server.modem(kA);
        // Switches the first token end point off, so that the set-up has to ask the second one.
        m.set_token(std::nullopt);
        m.set_ses_tok_info(QStringLiteral("SES"));
        Link link(server, kA);
        QCOMPARE(link.tokens(), QStringList({"SES"}));
        // The full order of a set-up: home page, token, SesTokInfo, each asked only when the step
        // before gave no token.
        QCOMPARE(m.paths(), QStringList({"GET ", "GET api/webserver/token", "GET api/webserver/SesTokInfo"}));
        link.connection->get(QStringLiteral("monitoring/status"));
        QCOMPARE(token_of(to(m, QStringLiteral("api/monitoring/status")).last()), QByteArray("SES"));
        link.connection->post_get(QStringLiteral("ussd/release"));
        QCOMPARE(token_of(to(m, QStringLiteral("api/ussd/release")).last()), QByteArray("SES"));
        // A last remaining token is sent with the POST but stays in the list, and the new one is
        // added behind it. Taking it away would leave nothing to send if a reply brought no token.
        QCOMPARE(link.tokens(), QStringList({"SES", "post-1"}));
    }

    // A modem without tokens is legal: the set-up succeeds with an empty list, and requests go out
    // without the header.
    void no_token_anywhere() {
        FakeHilink server;
        FakeModem& m = server.modem(kA);
        m.set_token(std::nullopt);
        Link link(server, kA);
        QVERIFY(link.tokens().isEmpty());
        // Without this, the first POST reply would hand out a token and the requests after it
        // would carry one.
        m.set_post_token_headers(FakeHeaders{});
        link.connection->get(QStringLiteral("device/information"));
        link.connection->post_get(QStringLiteral("ussd/release"));
        for (const auto& r : m.requests())
            QVERIFY(!r.header("__RequestVerificationToken"));
    }

    void token_refill_from_reply_headers_data() {
        QTest::addColumn<FakeHeaders>("headers");
        QTest::addColumn<QStringList>("tokens");
        QTest::addColumn<bool>("logged");
        QTest::newRow("one and two") << FakeHeaders{{"__RequestVerificationTokenone", "T1"},
                                                    {"__RequestVerificationTokentwo", "T2"}}
                                     << QStringList({"T1", "T2"}) << false;
        // A reply can hold both forms. The numbered header wins and the plain one is ignored, so
        // the list gets T1 alone.
        QTest::newRow("one and plain")
            << FakeHeaders{{"__RequestVerificationToken", "P"}, {"__RequestVerificationTokenone", "T1"}}
            << QStringList({"T1"}) << false;
        // Header names are matched without regard to case.
        QTest::newRow("plain, any case")
            << FakeHeaders{{"__requestverificationtoken", "P"}} << QStringList({"P"}) << false;
        // The second numbered header counts only together with the first; alone it yields nothing
        // and the miss is logged.
        QTest::newRow("two alone") << FakeHeaders{{"__RequestVerificationTokentwo", "T2"}} << QStringList()
                                   << true;
        QTest::newRow("none") << FakeHeaders{} << QStringList() << true;
    }
    void token_refill_from_reply_headers() {
        QFETCH(FakeHeaders, headers);
        QFETCH(QStringList, tokens);
        QFETCH(bool, logged);
        // The message is logged at debug level, so that level has to be on for the capture to see
        // it.
        RootLevel level(parlune::base::LogLevel::Debug);
        FakeHilink server;
        FakeModem& m = server.modem(kA);
        // Starts with an empty list, so that what is in it afterwards came from the reply headers.
        m.set_token(std::nullopt);
        m.set_post_token_headers(headers);
        Link link(server, kA);
        // Opened after the set-up, so it holds only what the POST logs.
        parlune::base::LogCapture log;
        // An error reply still yields its tokens.
        m.push_reply("POST", QStringLiteral("ussd/release"), FakeReply::error(100004));
        QCOMPARE(failure([&] { link.connection->post_get(QStringLiteral("ussd/release")); }),
                 QStringLiteral("100004: System busy"));
        QCOMPARE(link.tokens(), tokens);
        QCOMPARE(log.contains(QStringLiteral("Failed to get CSRF from POST response headers")), logged);
    }

    void csrf_error_repeats_reads_once() {
        FakeHilink server;
        FakeModem& m = server.modem(kA);
        Link link(server, kA);
        // A pushed reply is served once, and the next request gets the fake's normal answer. The
        // repeat therefore succeeds.
        m.push_reply("GET", QStringLiteral("device/information"), FakeReply::error(125002));
        const ReplyMap info = link.connection->get(QStringLiteral("device/information")).toMap();
        QCOMPARE(info.value(QStringLiteral("SerialNumber")).toString(), QStringLiteral("SN-127.0.0.2"));
        // The session error leads to a whole new set-up before the read is repeated, because the
        // old tokens are no longer good.
        QCOMPARE(setups(m), 2);
        QCOMPARE(m.count(QStringLiteral("device/information")), 2);

        m.push_reply("GET", QStringLiteral("device/information"), FakeReply::error(125002));
        m.push_reply("GET", QStringLiteral("device/information"), FakeReply::error(125002));
        QCOMPARE(failure([&] { link.connection->get(QStringLiteral("device/information")); }),
                 QStringLiteral("125002: Session error"));
        // Two requests from the first part and two from this one make 4. The second error goes to
        // the caller and does not start a third try.
        QCOMPARE(m.count(QStringLiteral("device/information")), 4);
        // One more set-up for the one repeat: 2 + 1 = 3.
        QCOMPARE(setups(m), 3);

        // Other codes are not repeated.
        m.push_reply("GET", QStringLiteral("device/information"), FakeReply::error(125003));
        QCOMPARE(failure([&] { link.connection->get(QStringLiteral("device/information")); }),
                 QStringLiteral("125003: Wrong Session Token"));
        // 4 + 1 = 5: the code 125003 is reported at once, with no repeat and no new set-up.
        QCOMPARE(m.count(QStringLiteral("device/information")), 5);
        QCOMPARE(setups(m), 3);
    }

    // A POST that only reads, like the message list, may be repeated as safely as a GET. The two
    // sending calls are the exception, as the next test shows.
    void csrf_error_repeats_other_posts_once() {
        FakeHilink server;
        FakeModem& m = server.modem(kA);
        Client client(kA, server.gateway(), kTimeout);
        m.push_reply("POST", QStringLiteral("sms/sms-list"), FakeReply::error(125002));
        client.sms_get_sms_list();
        QCOMPARE(m.count(QStringLiteral("sms/sms-list")), 2);
        QCOMPARE(setups(m), 2);
    }

    void sends_are_never_repeated_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("ussd") << QStringLiteral("ussd/send");
        QTest::newRow("sms") << QStringLiteral("sms/send-sms");
    }
    void sends_are_never_repeated() {
        QFETCH(QString, path);
        FakeHilink server;
        FakeModem& m = server.modem(kA);
        HilinkDevice device(kA, server.gateway(), kTimeout);
        // The error is pushed once, so a repeat would succeed. The test would then notice it by
        // the missing error text and by the count.
        m.push_reply("POST", path, FakeReply::error(125002));
        const QString text = failure([&] {
            device.run(
                [&](ModemClient& c) {
                    if (path == QStringLiteral("ussd/send"))
                        c.ussd_send(QStringLiteral("*222#"));
                    else
                        c.sms_send_sms({QStringLiteral("0661000000")}, QStringLiteral("NUM"));
                },
                false);
        });
        QCOMPARE(text, QStringLiteral("125002: Session error"));
        QCOMPARE(m.count(path), 1);
        // Not even a new set-up is made for a send that failed with the session error.
        QCOMPARE(setups(m), 1);
    }

    void a_send_dropped_by_the_modem_is_not_sent_again() {
        FakeHilink server;
        FakeModem& m = server.modem(kA);
        HilinkDevice device(kA, server.gateway(), kTimeout);
        // Leaves an open connection behind. A request on a reused connection that closes without a
        // reply may be sent again by libcurl itself, which a send must avoid.
        device.run([](ModemClient& c) { return c.monitoring_status(); });
        // The modem reads the request and closes without an answer. It may have carried the send
        // out, so a repeat could spend money or send a message twice.
        m.set_reply("POST", QStringLiteral("ussd/send"), FakeReply::hang_up_reply());
        m.set_reply("POST", QStringLiteral("sms/send-sms"), FakeReply::hang_up_reply());
        QVERIFY(!failure([&] {
                     device.run([](ModemClient& c) { c.ussd_send(QStringLiteral("*610*1234#")); }, false);
                 }).isEmpty());
        QCOMPARE(m.count(QStringLiteral("ussd/send")), 1);
        QVERIFY(
            !failure([&] {
                 device.run(
                     [](ModemClient& c) { c.sms_send_sms({QStringLiteral("0661")}, QStringLiteral("x")); },
                     false);
             }).isEmpty());
        QCOMPARE(m.count(QStringLiteral("sms/send-sms")), 1);
    }

    // Each session error asks for a new set-up, and the set-up itself meets the same error again.
    // Without a bound this would recurse for ever.
    void set_up_with_endless_csrf_errors_fails() {
        FakeHilink server;
        FakeModem& m = server.modem(kA);
        m.set_reply("GET", QStringLiteral("webserver/token"), FakeReply::error(125002));
        m.set_reply("GET", QStringLiteral("webserver/SesTokInfo"), FakeReply::error(125002));
        QCOMPARE(failure([&] { Client client(kA, server.gateway(), kTimeout); }),
                 QStringLiteral("125002: Session error"));
        // The bound is loose on purpose of the check: it tells a finite number of tries from an
        // endless one and does not fix the exact count.
        QVERIFY(m.requests().size() <= 10);
    }

    void token_end_point_failures_fall_back_data() {
        QTest::addColumn<FakeReply>("token");
        QTest::addColumn<int>("token_requests");
        // Three requests: the first, the one made by the new set-up, and the repeat after it.
        QTest::newRow("125002, repeated once after a new set-up") << FakeReply::error(125002) << 3;
        QTest::newRow("100005") << FakeReply::error(100005) << 1;
        QTest::newRow("100003") << FakeReply::error(100003) << 1;
        QTest::newRow("HTML error page")
            << FakeReply::html("<!DOCTYPE html><html><body><p>Error<br></body></html>") << 1;
        QTest::newRow("HTTP 404 page") << FakeReply::http_status(404, "Not Found") << 1;
        // Built by hand to get an error status together with an empty body.
        QTest::newRow("HTTP 500, no body") << [] {
            FakeReply r = FakeReply::xml("");
            r.status = 500;
            r.reason = "Internal Server Error";
            return r;
        }() << 1;
        // A well-formed reply without the expected member counts as a failure of the end point
        // too.
        QTest::newRow("no token member") << FakeReply::response("<x>1</x>") << 1;
        QTest::newRow("broken XML") << FakeReply::xml("<response><token>t") << 1;
        QTest::newRow("JSON error") << FakeReply::json(R"({"error":{"code":100001}})") << 1;
        // libcurl sends a read again once when its reused connection closes without a reply.
        QTest::newRow("connection dropped") << FakeReply::hang_up_reply() << 2;
    }
    void token_end_point_failures_fall_back() {
        QFETCH(FakeReply, token);
        QFETCH(int, token_requests);
        FakeHilink server;
        FakeModem& m = server.modem(kA);
        m.set_reply("GET", QStringLiteral("webserver/token"), token);
        m.set_ses_tok_info(QStringLiteral("SES"));
        Link link(server, kA);
        QCOMPARE(link.tokens(), QStringList({"SES"}));
        QCOMPARE(m.count(QStringLiteral("webserver/token")), token_requests);
        // The fallback is the last step of the set-up, and nothing is asked after it.
        QCOMPARE(m.paths().last(), QStringLiteral("GET api/webserver/SesTokInfo"));
        link.connection->get(QStringLiteral("monitoring/status"));
        // The token from the fallback is really used, not just stored.
        QCOMPARE(token_of(to(m, QStringLiteral("api/monitoring/status")).last()), QByteArray("SES"));
    }

    void set_up_failures_data() {
        QTest::addColumn<FakeReply>("home");
        QTest::addColumn<FakeReply>("token");
        QTest::addColumn<FakeReply>("ses_tok_info");
        QTest::addColumn<QString>("text");
        // An error reply that the page rows should not reach: their set-up fails on the page
        // itself.
        const FakeReply none = FakeReply::error(100002);
        // The token end point answers normally in the page rows, so the text reported can come
        // only from the page.
        QTest::newRow("page not utf-8") << FakeReply::html("<html>\xff\xfe</html>") << FakeReply::ok() << none
                                        << QStringLiteral("Home page is not valid UTF-8");
        // The byte C3 opens a two-byte character, and the "<" that follows cannot complete it.
        QTest::newRow("page cut inside a character")
            << FakeReply::html("<html>\xC3") << FakeReply::ok() << none
            << QStringLiteral("Home page is not valid UTF-8");
        // These bytes are a surrogate pair written as two three-byte groups. They are accepted in
        // API replies, as cesu8_both_ways shows, but not in the home page.
        QTest::newRow("page with an encoded surrogate")
            << FakeReply::html("<html>\xED\xA0\xBD\xED\xB8\x80</html>") << FakeReply::ok() << none
            << QStringLiteral("Home page is not valid UTF-8");
        // The token end point failed in any way: the SesTokInfo failure is the one reported.
        QTest::newRow("both end points answer an error")
            << FakeReply::html("<html></html>") << FakeReply::error(100005) << FakeReply::error(100005)
            << QStringLiteral("100005: Request format error");
        // Both end points answer without their member. The text names TokInfo, so it comes from
        // the second one.
        QTest::newRow("both token members missing")
            << FakeReply::html("<html></html>") << FakeReply::response("<x>1</x>")
            << FakeReply::response("<x>1</x>") << QStringLiteral("Token reply without TokInfo");
    }
    // Building the client is enough to trigger the failure, because the set-up runs in its
    // constructor.
    void set_up_failures() {
        QFETCH(FakeReply, home);
        QFETCH(FakeReply, token);
        QFETCH(FakeReply, ses_tok_info);
        QFETCH(QString, text);
        FakeHilink server;
        FakeModem& m = server.modem(kA);
        m.set_reply("GET", QString(), home);
        m.set_reply("GET", QStringLiteral("webserver/token"), token);
        m.set_reply("GET", QStringLiteral("webserver/SesTokInfo"), ses_tok_info);
        QCOMPARE(failure([&] { Client client(kA, server.gateway(), kTimeout); }), text);
    }

    // ---- request bytes ----
    void ussd_send_bytes() {
        FakeHilink server;
        FakeModem& m = server.modem(kA);
        Client client(kA, server.gateway(), kTimeout);
        client.ussd_send(QStringLiteral("*222#"));
        // value(0) gives an empty record when no request arrived, so the checks below fail
        // normally instead of reading outside the list.
        const auto r = to(m, QStringLiteral("api/ussd/send")).value(0);
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.target, QByteArray("/api/ussd/send"));
        QCOMPARE(r.header("Content-Type").value_or(""), QByteArray("application/xml"));
        // The first token handed out by the fake's token end point, since its home page holds
        // none.
        QCOMPARE(r.header("__RequestVerificationToken").value_or(""), QByteArray("tok-0"));
        // The body is compared byte for byte, including the line feed after the declaration and
        // the literal codeType, so a change in the order of the elements shows up too.
        QCOMPARE(r.body,
                 QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<request><content>*222#</content>"
                            "<codeType>codeType</codeType><timeout></timeout></request>"));
        // The raw request ends right after the body: no chunk marks and no extra line feed.
        QVERIFY(r.raw.endsWith("\r\n\r\n" + r.body));
        QCOMPARE(m.ussd_sent(), QStringList({"*222#"}));
    }

    void release_posts_an_empty_body() {
        FakeHilink server;
        FakeModem& m = server.modem(kA);
        Client client(kA, server.gateway(), kTimeout);
        client.ussd_release();
        const auto r = to(m, QStringLiteral("api/ussd/release")).value(0);
        QCOMPARE(r.method, QByteArray("POST"));
        // The length is sent even though it is zero, and the body holds not even the XML
        // declaration.
        QCOMPARE(r.header("Content-Length").value_or(""), QByteArray("0"));
        QCOMPARE(r.header("Content-Type").value_or(""), QByteArray("application/xml"));
        QVERIFY(r.body.isEmpty());
        QCOMPARE(m.ussd_releases(), 1);
    }

    void sms_send_bytes_and_cesu8() {
        // The wall clock returns a local time that stands for 10:20:30 UTC. The message must carry
        // 10:20:30 in any time zone, so the client has to convert to UTC before it writes the
        // date.
        parlune::base::ScopedWallClock clock(
            [] { return QDateTime(QDate(2024, 3, 1), QTime(10, 20, 30), QTimeZone::utc()).toLocalTime(); });
        FakeHilink server;
        FakeModem& m = server.modem(kA);
        Client client(kA, server.gateway(), kTimeout);
        // Holds a two-byte character, two characters that XML must escape, and one outside the
        // basic plane.
        client.sms_send_sms({QStringLiteral("0661234567"), QStringLiteral("0770000000")},
                            QString::fromUtf8("N\xC2\xB0 & <\xF0\x9F\x98\x80>"));
        QCOMPARE(m.sms_sent().size(), 1);
        // Length counts characters before encoding and escaping: N, degree sign, space, ampersand,
        // space, less-than, smiley, greater-than make 8. The smiley counts once, although it takes
        // two UTF-16 units and is written as six bytes.
        QCOMPARE(
            m.sms_sent().first(),
            QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<request><Index>-1</Index>"
                       "<Phones><Phone>0661234567</Phone><Phone>0770000000</Phone></Phones><Sca></Sca>"
                       "<Content>N\xC2\xB0 &amp; &lt;\xED\xA0\xBD\xED\xB8\x80&gt;</Content><Length>8</Length>"
                       "<Reserved>1</Reserved><Date>2024-03-01 10:20:30</Date></request>"));
    }

    void cesu8_both_ways() {
        const QString smile = QString::fromUtf8("a\xF0\x9F\x98\x80\xC3\xA9");
        // The smiley becomes two surrogates of three bytes each, while the accented letter keeps
        // its ordinary two bytes.
        const QByteArray cesu("a\xED\xA0\xBD\xED\xB8\x80\xC3\xA9");
        QCOMPARE(cesu8_encode(smile), cesu);
        QCOMPARE(cesu8_fix(cesu), smile.toUtf8());
        QCOMPARE(cesu8_fix("\xED\xA0\xBD\xED\xB8"),
                 QByteArray("\xED\xA0\xBD\xED\xB8"));  // cut short: left alone

        FakeHilink server;
        FakeModem& m = server.modem(kA);
        // Shows that replies pass through the repair before they are parsed: the text arrives with
        // the proper character.
        m.set_reply("GET", QStringLiteral("ussd/get"),
                    FakeReply::response("<content>Bonus " + cesu + " 100</content>"));
        Client client(kA, server.gateway(), kTimeout);
        QCOMPARE(client.ussd_get().value(QStringLiteral("content")).toString(), "Bonus " + smile + " 100");
    }

    // ---- replies ----
    void reply_reading_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QVariant>("expected");
        const QVariantMap empty;
        QTest::newRow("text response") << FakeReply::response("OK") << QVariant(QStringLiteral("OK"));
        // An empty or blank response element reads as an empty map, not as an empty text, so
        // callers can look up members without checking first.
        QTest::newRow("empty response") << FakeReply::response("") << QVariant(empty);
        QTest::newRow("blank response") << FakeReply::response("  \n ") << QVariant(empty);
        QTest::newRow("empty body") << FakeReply::xml("") << QVariant(empty);
        // Only a root named response is taken off; another root stays as a key. Text is trimmed,
        // so " 1 " gives "1", an empty element gives a null value, and a repeated element becomes
        // a list in document order.
        QTest::newRow("other root")
            << FakeReply::xml("<other><a> 1 </a><b/><c>x</c><c>y</c></other>")
            << QVariant(QVariantMap{
                   {"other", QVariantMap{{"a", "1"}, {"b", QVariant()}, {"c", QVariantList{"x", "y"}}}}});
        // A single record stays a plain map at this level. The message list call turns it into a
        // list, which sms_list_shapes checks.
        QTest::newRow("nested map")
            << FakeReply::response("<Messages><Message><Index>4</Index></Message></Messages>")
            << QVariant(QVariantMap{{"Messages", QVariantMap{{"Message", QVariantMap{{"Index", "4"}}}}}});
        QTest::newRow("json by type") << FakeReply::json(R"({"response":{"SerialNumber":"J1"}})")
                                      << QVariant(QVariantMap{{"SerialNumber", "J1"}});
        QTest::newRow("json by +json type")
            << FakeReply::json(R"({"response":"OK"})", "application/vnd.hilink+json; charset=utf-8")
            << QVariant(QStringLiteral("OK"));
        // The type says HTML, but the body starts with a brace and is read as JSON.
        QTest::newRow("json by first byte")
            << FakeReply::json(R"({"response":{"a":"b"}})", "text/html") << QVariant(QVariantMap{{"a", "b"}});
        QTest::newRow("json without type")
            << FakeReply::json(R"({"x":"y"})", "") << QVariant(QVariantMap{{"x", "y"}});
        // An explicit XML type rules, even though the text inside looks like an object.
        QTest::newRow("xml type wins over first byte")
            << FakeReply::xml("<response>{x}</response>", "text/xml") << QVariant(QStringLiteral("{x}"));
    }
    void reply_reading() {
        QFETCH(FakeReply, reply);
        QFETCH(QVariant, expected);
        FakeHilink server;
        server.modem(kA).set_reply("GET", QStringLiteral("device/information"), reply);
        Link link(server, kA);
        QCOMPARE(link.connection->get(QStringLiteral("device/information")), expected);
    }

    void wide_replies_read_in_linear_time() {
        FakeHilink server;
        // Forty thousand elements of the same name. Copying the collected list for each new one
        // would make the work grow with the square of the count and break the time limit below.
        server.modem(kA).set_reply("GET", QStringLiteral("device/information"), FakeReply::wide(40000));
        Link link(server, kA);
        QElapsedTimer clock;
        clock.start();
        const QVariantList items = link.connection->get(QStringLiteral("device/information"))
                                       .toMap()
                                       .value(QStringLiteral("Item"))
                                       .toList();
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(items.size(), 40000);
        // Checks each item, so that a lost, doubled or misplaced one is found and not just a wrong
        // total.
        for (int i = 0; i < items.size(); ++i)
            QCOMPARE(items[i].toString(), QString::number(i));
    }

    void deep_replies_data() {
        QTest::addColumn<int>("levels");
        QTest::addColumn<bool>("readable");
        QTest::newRow("at the cap") << kMaxXmlDepth << true;
        QTest::newRow("one level over") << kMaxXmlDepth + 1 << false;
        // Deep enough that a reader which recursed without a limit would risk running out of
        // stack; the cap has to stop it with an ordinary error.
        QTest::newRow("100,000 levels") << 100000 << false;
    }
    void deep_replies() {
        QFETCH(int, levels);
        QFETCH(bool, readable);
        FakeHilink server;
        server.modem(kA).set_reply("GET", QStringLiteral("device/information"), FakeReply::deep(levels));
        // On a thread with the stack size Windows gives its threads.
        QString text;
        int depth = 0;
        // Hands the results over visibly to a thread checker too (Qt's own join is not instrumented).
        std::promise<void> done;
        // Text and depth are written by this thread and read by the test after it has ended, so
        // they need no lock.
        std::unique_ptr<QThread> thread(QThread::create([&] {
            // Made first and so destroyed last: the promise is set after the link and the nested
            // value are gone, and also when an exception was caught. Taking the deep value apart
            // is thereby part of what must fit on the small stack.
            const auto finish = qScopeGuard([&] { done.set_value(); });
            try {
                Link link(server, kA);
                QVariant v = link.connection->get(QStringLiteral("device/information"));
                // Counts the root as 1 and adds one for each map it steps into, so the result can
                // be compared directly with the number of levels.
                for (depth = 1; v.typeId() == QMetaType::QVariantMap; ++depth)
                    v = v.toMap().value(QStringLiteral("a"));
                if (v.toString() != QStringLiteral("x"))
                    text = QStringLiteral("innermost text lost");
            } catch (const std::exception& e) {
                text = QString::fromUtf8(e.what());
            }
        }));
        // Has to be set before start(); a running thread keeps the stack it has.
        thread->setStackSize(1024 * 1024);
        thread->start();
        QVERIFY(thread->wait(30000));
        // Waits for the guard's signal before the results are read.
        done.get_future().wait();
        if (readable) {
            QCOMPARE(text, QString());
            QCOMPARE(depth, levels);
        } else {
            QVERIFY2(text.startsWith(QStringLiteral("XML reply cannot be read")), qPrintable(text));
        }
    }

    void sms_list_shapes_data() {
        QTest::addColumn<QByteArray>("inner");
        QTest::addColumn<int>("count");
        // XML does not show whether a lone Message is a record or a list of one. The client must
        // give a list in both cases.
        QTest::newRow("one record")
            << QByteArray(
                   "<Messages><Message><Index>40001</Index><Date>2024-01-01 10:00:00</Date>"
                   "<Content>Hi</Content></Message></Messages>")
            << 1;
        QTest::newRow("two records") << QByteArray(
                                            "<Messages><Message><Index>1</Index></Message>"
                                            "<Message><Index>2</Index></Message></Messages>")
                                     << 2;
        // Missing or empty Messages still have to give a map that holds an empty list, so callers
        // can loop without a special case.
        QTest::newRow("no Messages") << QByteArray("<Count>0</Count>") << 0;
        QTest::newRow("empty Messages") << QByteArray("<Count>0</Count><Messages></Messages>") << 0;
    }
    void sms_list_shapes() {
        QFETCH(QByteArray, inner);
        QFETCH(int, count);
        FakeHilink server;
        server.modem(kA).set_reply("POST", QStringLiteral("sms/sms-list"), FakeReply::response(inner));
        Client client(kA, server.gateway(), kTimeout);
        const ReplyMap reply = client.sms_get_sms_list();
        const QVariant messages = reply.value(QStringLiteral("Messages"));
        // The types are checked as well as the size, because converting a value of another type
        // would also give an empty list.
        QCOMPARE(messages.typeId(), QMetaType::QVariantMap);
        const QVariant list = messages.toMap().value(QStringLiteral("Message"));
        QCOMPARE(list.typeId(), QMetaType::QVariantList);
        QCOMPARE(list.toList().size(), count);
        if (count == 1)
            QCOMPARE(list.toList()[0].toMap().value(QStringLiteral("Content")).toString(),
                     QStringLiteral("Hi"));
    }

    void sms_list_request_and_fake_inbox() {
        FakeHilink server;
        FakeModem& m = server.modem(kA);
        // Fills the fake's own inbox instead of scripting a reply, so the fake writes the XML
        // itself.
        m.set_sms({{QStringLiteral("40001"), QStringLiteral("Mobilis"), QStringLiteral("2024-01-02 03:04:05"),
                    QStringLiteral("Transaction réussie")}});
        Client client(kA, server.gateway(), kTimeout);
        const QVariantList list =
            client.sms_get_sms_list().value("Messages").toMap().value("Message").toList();
        QCOMPARE(list.size(), 1);
        QCOMPARE(list[0].toMap().value("Content").toString(), QStringLiteral("Transaction réussie"));
        // Fixes the default arguments of the call: page 1 and twenty records.
        QCOMPARE(to(m, QStringLiteral("api/sms/sms-list")).value(0).body,
                 QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<request><PageIndex>1</PageIndex>"
                            "<ReadCount>20</ReadCount><BoxType>1</BoxType><SortType>0</SortType>"
                            "<Ascending>0</Ascending><UnreadPreferred>0</UnreadPreferred></request>"));
    }

    void error_texts_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("code");
        // When the error holds no message, the text comes from the client's own table of codes.
        QTest::newRow("no rights, empty message")
            << FakeReply::error(100003) << QStringLiteral("100003: No rights (needs login)") << 100003;
        // A code outside the table still shows its number, followed by the word Unknown.
        QTest::newRow("unknown code")
            << FakeReply::error(113018) << QStringLiteral("113018: Unknown") << 113018;
        QTest::newRow("system unknown")
            << FakeReply::error(100001) << QStringLiteral("100001: Unknown") << 100001;
        // A message from the modem wins over the table, whose text for this code is "No support".
        QTest::newRow("own message") << FakeReply::error(100002, "Not here")
                                     << QStringLiteral("100002: Not here") << 100002;
        QTest::newRow("wrong session token")
            << FakeReply::error(125003) << QStringLiteral("125003: Wrong Session Token") << 125003;
        QTest::newRow("json error") << FakeReply::json(R"({"error":{"code":100004,"message":""}})")
                                    << QStringLiteral("100004: System busy") << 100004;
        // The code may be a JSON number or a JSON string; both give the same number to the caller.
        QTest::newRow("json error, text code") << FakeReply::json(R"({"error":{"code":"100005"}})")
                                               << QStringLiteral("100005: Request format error") << 100005;
    }
    void error_texts() {
        QFETCH(FakeReply, reply);
        QFETCH(QString, text);
        QFETCH(int, code);
        FakeHilink server;
        server.modem(kA).set_reply("GET", QStringLiteral("monitoring/status"), reply);
        Client client(kA, server.gateway(), kTimeout);
        try {
            client.monitoring_status();
            QFAIL("should fail");
        } catch (const ResponseError& e) {
            QCOMPARE(e.text(), text);
            QCOMPARE(e.code(), code);
        }
    }

    void http_error_status_of_a_post() {
        FakeHilink server;
        FakeModem& m = server.modem(kA);
        Link link(server, kA);
        // The reply offers a token together with the error status. The list below still holds just
        // the old one, so headers of a refused POST are not read for tokens.
        m.push_reply("POST", QStringLiteral("ussd/release"),
                     FakeReply::http_status(404, "Not Found").header("__RequestVerificationToken", "NEW"));
        QCOMPARE(failure([&] { link.connection->post_get(QStringLiteral("ussd/release")); }),
                 QStringLiteral("404 Client Error: Not Found for url: http://%1/api/ussd/release")
                     .arg(server.gateway()));
        QCOMPARE(link.tokens(), QStringList({"tok-0"}));
        // Statuses from 400 are worded as client errors and those from 500 as server errors.
        m.push_reply("POST", QStringLiteral("ussd/release"),
                     FakeReply::http_status(500, "Internal Server Error"));
        QCOMPARE(failure([&] { link.connection->post_get(QStringLiteral("ussd/release")); }),
                 QStringLiteral("500 Server Error: Internal Server Error for url: http://%1/api/ussd/release")
                     .arg(server.gateway()));
        // A token taken for the failed request stays taken.
        m.set_page_tokens({QStringLiteral("PAGE1"), QStringLiteral("PAGE2")});
        // Loads the two page tokens, because with a single one a POST would not take it off the
        // list.
        link.connection->reload();
        m.push_reply("POST", QStringLiteral("ussd/release"),
                     FakeReply::http_status(503, "Service Unavailable"));
        QVERIFY(failure([&] {
                    link.connection->post_get(QStringLiteral("ussd/release"));
                }).startsWith(QStringLiteral("503 Server Error: Service Unavailable for url: ")));
        QCOMPARE(token_of(to(m, QStringLiteral("api/ussd/release")).last()), QByteArray("PAGE1"));
        // PAGE1 went out with the failed request and is not put back. The next POST goes on with
        // PAGE2.
        QCOMPARE(link.tokens(), QStringList({"PAGE2"}));
        link.connection->post_get(QStringLiteral("ussd/release"));
        QCOMPARE(token_of(to(m, QStringLiteral("api/ussd/release")).last()), QByteArray("PAGE2"));
        // A GET does not look at the status: its body is judged.
        m.push_reply("GET", QStringLiteral("ussd/get"), FakeReply::error(100002).header("X", "y"));
        // Pushed replies are served in the order they were pushed, so this one answers the second
        // read. Its status is 500, yet the error reported is the code in the body.
        m.push_reply("GET", QStringLiteral("ussd/get"), [] {
            FakeReply r = FakeReply::error(111019);
            r.status = 500;
            r.reason = "Internal Server Error";
            return r;
        }());
        QCOMPARE(failure([&] { link.connection->get(QStringLiteral("ussd/get")); }),
                 QStringLiteral("100002: No support"));
        QCOMPARE(failure([&] { link.connection->get(QStringLiteral("ussd/get")); }),
                 QStringLiteral("111019: Unknown"));
    }

    void unreadable_replies() {
        FakeHilink server;
        FakeModem& m = server.modem(kA);
        // The set-up does not ask for this page, so it matters only if a redirect is followed.
        m.set_reply(
            "GET", QStringLiteral("html/home.html"),
            FakeReply::html(
                "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>Login</body></html>"));
        Link link(server, kA);
        // A readable answer at the target: following the redirect would look like a success with a
        // serial number.
        m.set_reply("GET", QStringLiteral("html/data.json"),
                    FakeReply::response("<SerialNumber>SN</SerialNumber>"));
        // A redirect is not followed, to a login page or to anything readable.
        for (const QByteArray& place : {QByteArray("/html/home.html"), QByteArray("/html/data.json")}) {
            m.push_reply("GET", QStringLiteral("device/information"), FakeReply::redirect(place));
            QCOMPARE(
                failure([&] { link.connection->get(QStringLiteral("device/information")); }),
                QStringLiteral("302 Redirect not followed: Found for url: http://%1/api/device/information")
                    .arg(server.gateway()));
        }
        QCOMPARE(m.count(QStringLiteral("html/home.html")), 0);
        QCOMPARE(m.count(QStringLiteral("html/data.json")), 0);
        // An HTML page is a reading failure.
        m.push_reply("GET", QStringLiteral("device/information"),
                     FakeReply::html("<html><head><meta charset=\"utf-8\"></head><body>Login</body></html>"));
        const QString text = failure([&] { link.connection->get(QStringLiteral("device/information")); });
        QVERIFY2(text.startsWith(QStringLiteral("XML reply cannot be read")), qPrintable(text));
        // Unreadable JSON fails.
        m.push_reply("GET", QStringLiteral("device/information"), FakeReply::json("{\"response\": "));
        QVERIFY(failure([&] {
                    link.connection->get(QStringLiteral("device/information"));
                }).startsWith(QStringLiteral("JSON reply cannot be read")));
        // Entity declarations are refused.
        m.push_reply(
            "GET", QStringLiteral("device/information"),
            FakeReply::xml("<?xml version=\"1.0\"?>\n<!DOCTYPE response [<!ENTITY big \"aaaaaaaa\">]>"
                           "<response><SerialNumber>&big;</SerialNumber></response>"));
        QVERIFY(failure([&] {
                    link.connection->get(QStringLiteral("device/information"));
                }).contains(QStringLiteral("entity")));
    }

    // ---- device ----
    void new_device_snapshot() {
        // No server exists in this test: building a device and asking for its snapshot contacts
        // nobody.
        HilinkDevice device(QStringLiteral("192.168.8.112"), QStringLiteral("192.168.8.1"));
        QCOMPARE(device.timeout(), 10.0);
        ModemInfo expected;
        // Until the modem has been identified, the snapshot shows the source address in place of
        // an identifier, while device_id() itself stays empty.
        expected.device_id = QStringLiteral("192.168.8.112");
        expected.model = QStringLiteral("Hi-Link");
        expected.source_ip = QStringLiteral("192.168.8.112");
        expected.state = QStringLiteral("ready");
        QCOMPARE(device.info(), expected);
        QVERIFY(!device.device_id());
        QVERIFY(!device.operator_name());
    }

    void identification_fall_backs_data() {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("imei");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("full");
        QTest::addColumn<QString>("short_name");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("operator_name");
        QTest::newRow("serial, full name") << "S1"
                                           << "I1"
                                           << "E3372"
                                           << "ALG Mobilis"
                                           << "MOB"
                                           << "S1"
                                           << "E3372"
                                           << "ALG Mobilis";
        // An empty serial leads to the next choice, the IMEI, and an empty full name to the short
        // name.
        QTest::newRow("imei, short name") << ""
                                          << "I1"
                                          << "E3372"
                                          << ""
                                          << "MOB"
                                          << "I1"
                                          << "E3372"
                                          << "MOB";
        // With neither serial nor IMEI the source address becomes the identifier, and the model
        // falls back to a general name.
        QTest::newRow("address, no operator, no model") << ""
                                                        << ""
                                                        << ""
                                                        << ""
                                                        << "" << kA << "Hi-Link"
                                                        << "";
    }
    void identification_fall_backs() {
        QFETCH(QString, serial);
        QFETCH(QString, imei);
        QFETCH(QString, name);
        QFETCH(QString, full);
        QFETCH(QString, short_name);
        QFETCH(QString, id);
        QFETCH(QString, model);
        QFETCH(QString, operator_name);
        FakeHilink server;
        FakeModem& m = server.modem(kA);
        m.set_info(serial, imei, name);
        m.set_plmn(full, short_name);
        m.set_status(QStringLiteral("3"), QStringLiteral("101"), QStringLiteral("1"));
        HilinkDevice device(kA, server.gateway(), kTimeout);
        QVERIFY(device.identify());
        QCOMPARE(device.device_id(), id);
        const ModemInfo info = device.info();
        QCOMPARE(info.device_id, id);
        QCOMPARE(info.model, model);
        QCOMPARE(info.operator_name, operator_name);
        // A missing operator is an empty optional on the device but an empty string in the
        // snapshot.
        QCOMPARE(device.operator_name().has_value(), !operator_name.isEmpty());
        QCOMPARE(info.signal_bars, 3);
        // The raw number is passed on here as text, without a name for the network.
        QCOMPARE(info.network_type, QStringLiteral("101"));
        QCOMPARE(info.sim_status, QStringLiteral("1"));
        QCOMPARE(info.state, QStringLiteral("ready"));
        QCOMPARE(setups(m), 1);
        // The identifying client stays cached: a run needs no new set-up.
        device.run([](ModemClient& c) { return c.monitoring_status(); });
        QCOMPARE(setups(m), 1);
    }

    void refresh_keeps_operator_when_none_reported() {
        FakeHilink server;
        FakeModem& m = server.modem(kA);
        HilinkDevice device(kA, server.gateway(), kTimeout);
        QVERIFY(device.identify());
        QCOMPARE(device.operator_name(), QStringLiteral("Mobilis"));
        // Both names are empty, as when the modem has lost its network for a moment. The known
        // operator must stay.
        m.set_plmn(QString(), QString());
        QVERIFY(device.refresh());
        QCOMPARE(device.operator_name(), QStringLiteral("Mobilis"));
        m.set_plmn(QString(), QStringLiteral("Djezzy"));
        QVERIFY(device.refresh());
        QCOMPARE(device.operator_name(), QStringLiteral("Djezzy"));
        // Two refreshes later the count is still 1: refresh() reads the operator and the status,
        // not the identity.
        QCOMPARE(m.count(QStringLiteral("device/information")), 1);
    }

    void status_read_failures_are_debug_only() {
        RootLevel level(parlune::base::LogLevel::Debug);
        FakeHilink server;
        FakeModem& m = server.modem(kA);
        m.set_status(QStringLiteral("2"), QStringLiteral("19"), QStringLiteral("1"));
        HilinkDevice device(kA, server.gateway(), kTimeout);
        QVERIFY(device.identify());
        // Opened after the first identification, so that only the two failing status reads below
        // are recorded.
        parlune::base::LogCapture log;
        // The signal value is no number, so the whole reading is dropped: the network type stays
        // at 19 and the SIM status at 1, although those two values could be read.
        m.set_status(QStringLiteral("high"), QStringLiteral("7"), QStringLiteral("255"));
        QVERIFY(device.refresh());
        QCOMPARE(device.signal_bars(), 2);
        QCOMPARE(device.network_type(), QStringLiteral("19"));
        // Here the request itself fails. Identification still succeeds, because the status is only
        // an addition to it.
        m.set_reply("GET", QStringLiteral("monitoring/status"), FakeReply::error(100003));
        QVERIFY(device.identify());
        QCOMPARE(device.info().state, QStringLiteral("ready"));
        QCOMPARE(device.sim_status(), QStringLiteral("1"));
        const auto records = log.records();
        // One record from the refresh and one from the identification.
        QCOMPARE(records.size(), 2);
        for (const auto& r : records) {
            QCOMPARE(r.level, parlune::base::LogLevel::Debug);
            QCOMPARE(r.name, QStringLiteral("parlune.modem.device"));
            QCOMPARE(r.message, QStringLiteral("Lecture du statut modem impossible"));
        }
        // The cause is kept in the trace, not in the message.
        QVERIFY(records[1].trace.contains(QStringLiteral("100003: No rights (needs login)")));
        // No SignalIcon at all: no level.
        m.set_reply("GET", QStringLiteral("monitoring/status"),
                    FakeReply::response("<CurrentNetworkType>7</CurrentNetworkType><SimStatus></SimStatus>"));
        QVERIFY(device.refresh());
        // A reading without a signal value is accepted, unlike the one with a word in its place.
        // It sets -1 for "no level" and takes over the other two fields.
        QCOMPARE(device.signal_bars(), -1);
        QCOMPARE(device.network_type(), QStringLiteral("7"));
        QCOMPARE(device.sim_status(), QString());
    }

    void failed_identify_keeps_identity_until_refresh() {
        FakeHilink server;
        FakeModem& m = server.modem(kA);
        HilinkDevice device(kA, server.gateway(), kTimeout);
        QVERIFY(device.identify());
        // One failing read after a good identification. The identity must survive it, so that the
        // modem keeps its place under the same name.
        m.push_reply("GET", QStringLiteral("device/information"), FakeReply::error(100004));
        QVERIFY(!device.identify());
        QCOMPARE(device.device_id(), QStringLiteral("SN-127.0.0.2"));
        QCOMPARE(device.operator_name(), QStringLiteral("Mobilis"));
        QCOMPARE(device.model(), QStringLiteral("E3372h-320"));
        QCOMPARE(device.info().state, QStringLiteral("error"));
        QCOMPARE(device.info().error, QStringLiteral("100004: System busy"));
        // Counted here because the next step is judged by how many set-ups it adds.
        const int before = setups(m);
        QVERIFY(device.refresh());  // the failed identify dropped the client: a new set-up
        QCOMPARE(setups(m), before + 1);
        QCOMPARE(device.info().state, QStringLiteral("ready"));
        QVERIFY(!device.last_error());
        // A failed operator read fails the whole refresh, while a failed status read, tested
        // above, is only logged.
        m.push_reply("GET", QStringLiteral("net/current-plmn"), FakeReply::error(100002));
        QVERIFY(!device.refresh());
        QCOMPARE(device.last_error(), QStringLiteral("100002: No support"));
    }

    void refresh_stays_out_of_dialogues_and_exchanges() {
        FakeHilink server;
        FakeModem& m = server.modem(kA);
        HilinkDevice device(kA, server.gateway(), kTimeout);
        QVERIFY(device.identify());
        // A refresh that really runs clears this text, so its presence tells whether a refresh was
        // skipped.
        device.set_last_error(QStringLiteral("earlier"));
        const int sent = m.requests().size();
        QVERIFY(device.try_begin_session());
        // Skipping counts as success: the call returns true although it sent nothing.
        QVERIFY(device.refresh());
        QCOMPARE(m.requests().size(), sent);
        QCOMPARE(device.info().state, QStringLiteral("error"));
        // Frees the claim, so that the second part tests the running exchange alone.
        device.end_session();

        // The first promise reports that the worker is inside the exchange, and the second lets it
        // go on. Both make the overlap certain without a sleep.
        std::promise<void> inside, release;
        std::shared_future<void> released = release.get_future().share();
        std::thread worker([&] {
            // Uses the client cached by identify(), so the run sends nothing and the request count
            // stays comparable.
            device.run([&](ModemClient&) {
                inside.set_value();
                released.wait();
            });
        });
        inside.get_future().wait();
        QElapsedTimer clock;
        clock.start();
        QVERIFY(device.refresh());
        // The refresh must not wait for the exchange to finish. It would wait for ever here,
        // because the worker is released only afterwards.
        QVERIFY(clock.elapsed() < 200);
        QCOMPARE(m.requests().size(), sent);
        QCOMPARE(device.last_error(), QStringLiteral("earlier"));
        // Must come before join(), since the worker is blocked until then.
        release.set_value();
        worker.join();
        QVERIFY(device.refresh());
        QVERIFY(!device.last_error());
    }

    void fields_read_while_another_thread_writes_them() {
        FakeHilink server;
        FakeModem& m = server.modem(kA);
        HilinkDevice device(kA, server.gateway(), kTimeout);
        QVERIFY(device.identify());
        std::atomic<bool> done{false};
        std::thread writer([&] {
            for (int i = 0; i < 20; ++i) {
                m.set_plmn(i % 2 ? QStringLiteral("Djezzy") : QStringLiteral("ALG Mobilis"), QString());
                // Every fifth turn identifies and the others refresh, so both ways of writing the
                // fields run against the reader.
                if (i % 5 == 0)
                    device.identify();
                else
                    device.refresh();
                device.set_blocked_reason(i % 2 ? QStringLiteral("slot_taken") : QString());
            }
            done = true;
        });
        // The name before the first turn and the two that the writer switches between. Another
        // value would be a torn or half-written text.
        const QStringList operators{QStringLiteral("Mobilis"), QStringLiteral("Djezzy"),
                                    QStringLiteral("ALG Mobilis")};
        int reads = 0;
        QString bad;  // checked after the join, so that a failure never leaves the writer running
        // The second condition gives at least one read even if the writer ends before this loop
        // starts.
        while (!done || reads == 0) {
            const ModemInfo info = device.info();
            if (!operators.contains(info.operator_name))
                bad = QStringLiteral("operator ") + info.operator_name;
            // No exchange fails and no session is claimed, so neither an error nor a busy state
            // may appear.
            if (info.state != QStringLiteral("ready") && info.state != QStringLiteral("blocked"))
                bad = QStringLiteral("state ") + info.state;
            if (device.device_id() != QStringLiteral("SN-127.0.0.2"))
                bad = QStringLiteral("identifier");
            ++reads;
        }
        writer.join();
        QVERIFY2(bad.isEmpty(), qPrintable(bad));
        // The last turn has i = 19, an odd number: it leaves the second operator and the blocked
        // reason in place.
        QCOMPARE(device.operator_name(), QStringLiteral("Djezzy"));
        QCOMPARE(device.info().state, QStringLiteral("blocked"));
    }

    void claim_is_freed_from_any_thread() {
        // No modem is contacted in this test: the claim is a mark on the device and needs no
        // exchange.
        HilinkDevice device(kA, QStringLiteral("127.0.0.1:1"));
        QVERIFY(!device.session_active());
        QVERIFY(device.try_begin_session());
        QVERIFY(!device.try_begin_session());
        QVERIFY(device.session_active());
        // Taken on this thread and given back on another. A mutex would not allow that, so the
        // claim must not be built on the ownership of one.
        std::thread([&] { device.end_session(); }).join();
        QVERIFY(!device.session_active());
        // Giving back a claim that is not held does nothing and does not break the next one.
        device.end_session();
        QVERIFY(!device.session_active());
        bool taken = false;
        std::thread([&] { taken = device.try_begin_session(); }).join();
        QVERIFY(taken);
        // The thread that took the claim has ended, yet the claim stands until it is given back.
        QVERIFY(!device.try_begin_session());
        device.end_session();
        QVERIFY(device.try_begin_session());
    }

    // Adds the reasons one by one and takes them away again to show the order: error before
    // blocked, blocked before busy, busy before ready.
    void info_state_precedence() {
        HilinkDevice device(kA, QStringLiteral("127.0.0.1:1"));
        QVERIFY(device.try_begin_session());
        QCOMPARE(device.info().state, QStringLiteral("busy"));
        device.set_blocked_reason(QStringLiteral("slot_taken"));
        QCOMPARE(device.info().state, QStringLiteral("blocked"));
        device.set_last_error(QStringLiteral("timed out"));
        QCOMPARE(device.info().state, QStringLiteral("error"));
        // The state shows only the strongest reason, but the other fields keep theirs.
        QCOMPARE(device.info().blocked, QStringLiteral("slot_taken"));
        QCOMPARE(device.info().error, QStringLiteral("timed out"));
        // An empty text clears the reason. The error still covers the state, and clearing it
        // brings back the claim.
        device.set_blocked_reason(QString());
        QCOMPARE(device.info().state, QStringLiteral("error"));
        device.set_last_error(QString());
        QCOMPARE(device.info().state, QStringLiteral("busy"));
        device.end_session();
        QCOMPARE(device.info().state, QStringLiteral("ready"));
    }

    // The number of set-ups shows when run builds a new client, and the call counter shows how
    // often it enters the function.
    void run_retry_rules() {
        FakeHilink server;
        FakeModem& m = server.modem(kA);
        HilinkDevice device(kA, server.gateway(), kTimeout);

        // retry false: one call, the caller gets that error, the next run builds a new client.
        int calls = 0;
        QCOMPARE(failure([&] {
                     device.run(
                         [&](ModemClient&) {
                             ++calls;
                             throw ModemError("boom");
                         },
                         false);
                 }),
                 QStringLiteral("boom"));
        QCOMPARE(calls, 1);
        QCOMPARE(setups(m), 1);
        device.run([](ModemClient& c) { return c.monitoring_status(); });
        // The failure dropped the first client, so this run had to build the second.
        QCOMPARE(setups(m), 2);

        // retry true, failing once: the second result on a new client.
        calls = 0;
        const QString out = device.run([&](ModemClient& c) {
            if (++calls == 1)
                throw ResponseError(100004, QStringLiteral("System busy"));
            return c.net_current_plmn().value(QStringLiteral("FullName")).toString();
        });
        QCOMPARE(out, QStringLiteral("Mobilis"));
        QCOMPARE(calls, 2);
        // The first try used the cached client and was dropped with it; the repeat built the
        // third.
        QCOMPARE(setups(m), 3);

        // Failing twice: the second error, and the second client stays cached.
        calls = 0;
        QCOMPARE(failure([&] {
                     device.run([&](ModemClient&) {
                         throw ModemError(("fail " + std::to_string(++calls)).c_str());
                     });
                 }),
                 QStringLiteral("fail 2"));
        // The cached client failed first and was replaced by the fourth, which failed as well but
        // was not dropped. The next run uses it without a new set-up.
        QCOMPARE(setups(m), 4);
        device.run([](ModemClient& c) { return c.monitoring_status(); });
        QCOMPARE(setups(m), 4);

        // run never touches the failure text.
        QVERIFY(!device.last_error());
    }

    void run_without_a_client_never_calls_fn() {
        FakeHilink server;
        FakeModem& m = server.modem(kA);
        // Each error is served once, so this set-up fails and the next one works.
        m.push_reply("GET", QStringLiteral("webserver/token"), FakeReply::error(100005));
        m.push_reply("GET", QStringLiteral("webserver/SesTokInfo"), FakeReply::error(100005));
        HilinkDevice device(kA, server.gateway(), kTimeout);
        bool called = false;
        QCOMPARE(failure([&] { device.run([&](ModemClient&) { called = true; }); }),
                 QStringLiteral("100005: Request format error"));
        QVERIFY(!called);
        // The default repeat covers failures of the caller's function. A failed set-up is reported
        // at once and not tried again.
        QCOMPARE(setups(m), 1);
        device.run([&](ModemClient&) { called = true; });
        QVERIFY(called);
    }

    void poll_keeps_the_client_on_answers_only_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<bool>("kept");
        // The first two rows are answers to the question from a working session, so the client is
        // kept. The rows after them point to a lost session, missing rights or a broken exchange,
        // where going on with the same client would be no use.
        QTest::newRow("no reply yet") << FakeReply::error(kUssdPending) << true;
        QTest::newRow("busy") << FakeReply::error(100004) << true;
        QTest::newRow("csrf") << FakeReply::error(125002) << false;
        QTest::newRow("session token") << FakeReply::error(125003) << false;
        QTest::newRow("no rights") << FakeReply::error(100003) << false;
        QTest::newRow("unreadable") << FakeReply::html("<html><p>x</html>") << false;
        QTest::newRow("connection dropped") << FakeReply::hang_up_reply() << false;
    }
    void poll_keeps_the_client_on_answers_only() {
        QFETCH(FakeReply, reply);
        QFETCH(bool, kept);
        FakeHilink server;
        FakeModem& m = server.modem(kA);
        HilinkDevice device(kA, server.gateway(), kTimeout);
        // Puts a client in the cache, so that the poll has one to keep or to drop.
        device.run([](ModemClient& c) { return c.monitoring_status(); });
        m.set_reply("GET", QStringLiteral("ussd/get"), reply);
        const int gets = m.count(QStringLiteral("ussd/get"));
        QVERIFY(!failure([&] { device.run_poll([](ModemClient& c) { return c.ussd_get(); }); }).isEmpty());
        // Never repeated here (a 125002 read gets its one repeat inside the client).
        if (!reply.hang_up)
            QCOMPARE(m.count(QStringLiteral("ussd/get")) - gets, reply.body.contains("125002") ? 2 : 1);
        // Taken after the poll, because the repeat of the 125002 read makes a set-up inside the
        // client. The comparison below must count only what the next run adds.
        const int before = setups(m);
        device.run([](ModemClient& c) { return c.monitoring_status(); });
        // An unchanged count means that the run found the client still cached.
        QCOMPARE(setups(m) == before, kept);
    }
};

// Provides main() with a QCoreApplication; the tests need no display.
QTEST_GUILESS_MAIN(ModemHilinkTest)
#include "test_modem_hilink.moc"
