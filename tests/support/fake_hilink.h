#pragma once
// A fake Hi-Link modem web interface served over real HTTP/1.1 on loopback, on its own thread.
// One server plays several modems, told apart by the source address of each connection
// (127.0.0.2, 127.0.0.3, ...), as several real modems behind one gateway address.
//
//   FakeHilink server;
//   FakeModem& m = server.modem("127.0.0.2");
//   m.set_info("SN1", "IMEI1", "E3372");
//   m.script_ussd("Solde: 100 DA", 2);            // two "no reply yet" polls, then the text
//   HilinkDevice device("127.0.0.2", server.gateway(), 2.0);
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QThread;

namespace parlune::testing {

using FakeHeaders = QList<QPair<QByteArray, QByteArray>>;

// "No reply yet" answer of ussd/get while the network has not answered.
inline constexpr int kUssdPending = 111019;

struct FakeReply {
    int status = 200;
    QByteArray reason = "OK";
    FakeHeaders headers;
    QByteArray body;
    int delay_ms = 0;      // wait before answering (the event loop of the server keeps running)
    bool close = false;    // close the connection after this reply
    bool hang_up = false;  // close the connection without answering
    QByteArray raw;        // when set: these bytes instead of a formatted reply, then the connection closes
    int trickle_ms = 0;    // when set: the body goes out one byte at a time, this many ms apart

    static FakeReply hang_up_reply();

    // Body as given, with Content-Type application/xml (pass an empty type to send none).
    static FakeReply xml(const QByteArray& body, const QByteArray& content_type = "application/xml");
    // Declaration + <response>inner</response>.
    static FakeReply response(const QByteArray& inner);
    static FakeReply ok();  // <response>OK</response>
    // <error><code>code</code><message>message</message></error>.
    static FakeReply error(int code, const QByteArray& message = QByteArray());
    static FakeReply json(const QByteArray& body, const QByteArray& content_type = "application/json");
    static FakeReply html(const QByteArray& body);
    static FakeReply redirect(const QByteArray& location, int status = 302);
    static FakeReply http_status(int status, const QByteArray& reason);
    // Exactly `bytes` on the wire, then the connection closes (a reply cut anywhere, headers included).
    static FakeReply cut(const QByteArray& bytes);
    // <response> holding `count` sibling <Item>n</Item> elements, n from 0.
    static FakeReply wide(int count);
    // Elements nested `levels` deep, <response> included, around the text "x".
    static FakeReply deep(int levels);
    // A readable <response> whose body is exactly `bytes` long (at least 64).
    static FakeReply sized(qsizetype bytes);

    FakeReply& header(const QByteArray& name, const QByteArray& value);
    FakeReply& delayed(int ms);
    FakeReply& trickled(int ms);
};

struct RecordedRequest {
    QString peer;        // source address of the connection
    int connection = 0;  // number of the connection on the server, from 1
    QByteArray raw;      // the exact bytes received: request line, headers, body
    QByteArray method;
    QByteArray target;  // as sent, for example "/api/ussd/send"
    QString path;       // without the leading "/" and any query: "api/ussd/send", "" for the home page
    FakeHeaders headers;
    QByteArray body;

    std::optional<QByteArray> header(const QByteArray& name) const;  // case-insensitive
};

struct FakeSms {
    QString index;
    QString phone;
    QString date;  // "yyyy-MM-dd HH:mm:ss"
    QString content;
};

class FakeHilink;
struct FakeServerWorker;

// One modem behind the gateway. Safe to configure from the test thread while the server runs.
// Paths below are given without "/api/": "ussd/get"; the home page is "".
class FakeModem {
public:
    void set_info(const QString& serial, const QString& imei, const QString& device_name);
    void set_plmn(const QString& full_name, const QString& short_name);
    void set_status(const QString& signal_icon, const QString& network_type, const QString& sim_status);

    // Tokens: the home page's csrf meta tags (none by default); webserver/token (default "tok-0";
    // none answers 100002); webserver/SesTokInfo (none by default, answering 100002).
    void set_page_tokens(const QStringList& tokens);
    void set_token(const std::optional<QString>& token);
    void set_ses_tok_info(const std::optional<QString>& token);
    // Token headers on every POST reply; default: a fresh "__RequestVerificationToken: post-N".
    // An empty list sends none.
    void set_post_token_headers(const std::optional<FakeHeaders>& headers);

    // Scripted replies, checked before the built-in behaviour: queued ones answer one request each,
    // in order; a fixed one answers every request after the queue is empty.
    void push_reply(const QByteArray& method, const QString& path, const FakeReply& reply);
    void set_reply(const QByteArray& method, const QString& path, const FakeReply& reply);
    void clear_replies();

    // The next ussd/send starts a dialogue: `pending_polls` ussd/get polls answer `pending_code`,
    // then the polls answer `reply` (each with `delay_ms`). Several calls queue several sends.
    void script_ussd(const QString& reply, int pending_polls = 0, int pending_code = kUssdPending,
                     int delay_ms = 0);
    QStringList ussd_sent() const;  // `content` of every ussd/send, decoded
    int ussd_releases() const;

    void set_sms(const QList<FakeSms>& inbox);
    QList<QByteArray> sms_sent() const;  // bodies of every sms/send-sms

    QList<RecordedRequest> requests() const;
    QStringList paths() const;  // "GET api/ussd/get", in order
    int count(const QString& path) const;
    void clear_requests();

private:
    friend class FakeHilink;
    friend struct FakeServerWorker;
    explicit FakeModem(FakeHilink& server, QString peer);
    FakeReply answer(const RecordedRequest& request);  // called with the server lock held

    struct Ussd {
        QString reply;
        int pending_polls;
        int pending_code;
        int delay_ms;
    };

    FakeHilink& server_;
    QString peer_;
    QString serial_, imei_, device_name_ = QStringLiteral("E3372h-320");
    QString full_name_ = QStringLiteral("Mobilis"), short_name_ = QStringLiteral("MOB");
    QString signal_icon_ = QStringLiteral("4"), network_type_ = QStringLiteral("19"),
            sim_status_ = QStringLiteral("1");
    QStringList page_tokens_;
    std::optional<QString> token_ = QStringLiteral("tok-0");
    std::optional<QString> ses_tok_info_;
    std::optional<FakeHeaders> post_headers_;
    int post_counter_ = 0;
    int cookie_counter_ = 0;
    QList<QPair<QString, QList<FakeReply>>> queued_;
    QList<QPair<QString, FakeReply>> fixed_;
    QList<Ussd> ussd_script_;
    std::optional<Ussd> ussd_active_;
    QStringList ussd_sent_;
    int ussd_releases_ = 0;
    QList<FakeSms> inbox_;
    QList<QByteArray> sms_sent_;
    QList<RecordedRequest> requests_;
};

class FakeHilink {
public:
    FakeHilink();  // listens on 127.0.0.1 on a free port; reachable from any 127.0.0.x source
    ~FakeHilink();
    FakeHilink(const FakeHilink&) = delete;
    FakeHilink& operator=(const FakeHilink&) = delete;

    quint16 port() const { return port_; }
    QString gateway() const;  // "127.0.0.1:<port>", to use as a device's gateway address

    // The modem that answers connections from `peer`; created on first use.
    FakeModem& modem(const QString& peer);

    QList<RecordedRequest> requests() const;  // every request of every modem, in arrival order
    int connection_count() const;             // connections accepted so far

private:
    friend class FakeModem;
    friend struct FakeServerWorker;
    mutable std::mutex mutex_;
    std::vector<std::pair<QString, std::unique_ptr<FakeModem>>> modems_;
    QList<RecordedRequest> all_;
    int connections_ = 0;
    quint16 port_ = 0;
    QThread* thread_ = nullptr;
    FakeServerWorker* worker_ = nullptr;
};

}  // namespace parlune::testing
