#pragma once
// The web interface of a Hi-Link modem: request-verification tokens, XML framing, error replies.
#include "modem/device_api.h"
#include "modem/http_session.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

namespace parlune::modem {

// A value of a request field: text (numbers are written as text), absent (an empty element),
// a list (the element repeated once per item) or nested fields (child elements).
struct RequestValue;
using RequestFields = QList<QPair<QString, RequestValue>>;

struct RequestValue {
    enum class Kind { Absent, Text, List, Fields };
    Kind kind = Kind::Absent;
    QString text;
    QList<RequestValue> items;
    RequestFields fields;

    RequestValue() = default;
    RequestValue(const QString& t) : kind(Kind::Text), text(t) {}
    RequestValue(const char* t) : kind(Kind::Text), text(QString::fromUtf8(t)) {}
    RequestValue(qint64 n) : kind(Kind::Text), text(QString::number(n)) {}
    RequestValue(int n) : kind(Kind::Text), text(QString::number(n)) {}
    static RequestValue absent() { return {}; }
    static RequestValue list(const QStringList& items);
    static RequestValue nested(const RequestFields& fields);
};

// UTF-8, except that characters above U+FFFF are written as two three-byte surrogate halves.
QByteArray cesu8_encode(const QString& text);
// Replaces every six-byte surrogate pair by the four-byte UTF-8 form of its character.
QByteArray cesu8_fix(const QByteArray& bytes);

// The request body: declaration, line feed, `request` with the fields; empty without fields.
QByteArray request_xml(const RequestFields& fields);

// Elements nested deeper than this (the root counts as one) make a reply unreadable.
inline constexpr int kMaxXmlDepth = 256;

// Reads an XML reply into a map (root element as the only key); refuses entity declarations.
// Throws ModemError when the XML cannot be read.
ReplyMap parse_xml(const QByteArray& body);

// The message a modem error code stands for when the reply gives none.
QString error_message_for(int code);

// The HTTP transport of one modem's web interface.
class Connection {
public:
    // Runs the set-up (home-page tokens, else the token end points); throws when it fails.
    Connection(QString url, double timeout, HttpSession& http_session);

    QVariant get(const QString& endpoint);
    // `repeat` false: a 125002 reply is not answered with a new set-up and a second request.
    QVariant post_get(const QString& endpoint, const RequestFields& data = {}, bool repeat = true);
    QString post_set(const QString& endpoint, const RequestFields& data = {}, bool repeat = true);
    void reload();

    const QString& url() const { return url_; }
    double timeout() const { return timeout_; }
    HttpSession& http_session() { return http_; }
    const QStringList& request_verification_tokens() const { return tokens_; }

private:
    QVariant request_get(const QString& endpoint, bool repeat);
    QVariant request_post(const QString& endpoint, const RequestFields& data, bool repeat);
    QVariant read_reply(const HttpResponse& response);
    void setup();
    std::optional<QString> token_from(const QString& endpoint, const QString& member);
    QString final_url(const QString& endpoint) const;
    bool may_repeat() const;

    QString url_;
    double timeout_;
    HttpSession& http_;
    QStringList tokens_;
    int setup_depth_ = 0;
};

// The client of one modem: owns its HTTP session and connection.
class Client : public ModemClient {
public:
    // Builds a session bound to `source_ip` and a connection to "http://" + gateway + "/".
    Client(const QString& source_ip, const QString& gateway, double timeout);
    ~Client() override;

    ReplyMap device_information() override;
    ReplyMap net_current_plmn() override;
    ReplyMap monitoring_status() override;
    void ussd_send(const QString& content) override;
    ReplyMap ussd_get() override;
    void ussd_release() override;
    ReplyMap sms_get_sms_list(int page = 1, int read_count = 20) override;
    void sms_send_sms(const QStringList& phone_numbers, const QString& message) override;

    Connection& connection() { return *connection_; }

private:
    std::unique_ptr<HttpSession> session_;
    std::unique_ptr<Connection> connection_;
};

}  // namespace parlune::modem
