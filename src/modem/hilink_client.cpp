/*
 * Talks to a Hi-Link modem's web interface: request fields become XML, XML or JSON replies become
 * nested variant maps, and error replies become exceptions. The client's operations name an
 * endpoint and go through Connection, which adds a token, sends the request and passes the answer
 * to read_reply and judge. The token list is the state these requests share: setup fills it, POST
 * replies add to it, and error 125002 rebuilds it before a single repeat. Connection runs setup in
 * its constructor, so creating a client already contacts the modem and can throw. USSD and SMS
 * sends are not repeated, because the modem may have acted on the first one.
 */
#include "modem/hilink_client.h"

#include "base/clock.h"
#include "base/log.h"
#include "base/text.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <string>

namespace parlune::modem {

namespace {

const base::Logger& logger() {
    static const base::Logger log(QStringLiteral("parlune.modem.hilink"));
    return log;
}

const QByteArray kTokenHeader = "__RequestVerificationToken";
const QByteArray kTokenHeaderOne = "__RequestVerificationTokenone";
const QByteArray kTokenHeaderTwo = "__RequestVerificationTokentwo";

// Works character by character, so the ampersand of an inserted entity is not escaped again.
// Quotes stay as they are: the text goes between tags, not into an attribute.
void escape_into(QString& out, const QString& text) {
    for (const QChar c : text) {
        if (c == u'&')
            out += QStringLiteral("&amp;");
        else if (c == u'<')
            out += QStringLiteral("&lt;");
        else if (c == u'>')
            out += QStringLiteral("&gt;");
        else
            out += c;
    }
}

void write_field(QString& out, const QString& name, const RequestValue& value) {
    // A list has no element of its own: its name is repeated for each item, so two numbers under
    // Phone give two Phone elements, and an empty list writes nothing.
    if (value.kind == RequestValue::Kind::List) {
        for (const RequestValue& item : value.items)
            write_field(out, name, item);
        return;
    }
    // Names are written unescaped and must be valid element names. A value that is neither text
    // nor fields, such as an absent one, leaves an empty element.
    out += u'<' + name + u'>';
    if (value.kind == RequestValue::Kind::Text) {
        escape_into(out, value.text);
    } else if (value.kind == RequestValue::Kind::Fields) {
        for (const auto& [child, v] : value.fields)
            write_field(out, child, v);
    }
    out += QStringLiteral("</") + name + u'>';
}

// An element's children, grouped by name in document order; built once, so that many siblings of one
// name cost no more than as many different ones.
class Children {
public:
    // The group of `name`, added when new. `name` may point into the reader's buffer: it is looked up
    // before the reader moves on.
    qsizetype slot(QStringView name) {
        QString key = name.toString();
        const auto it = index_.constFind(key);
        if (it != index_.cend())
            return *it;
        // The size before the append is the position of the new group. The key is copied into the
        // index first, since the next line moves it away.
        index_.insert(key, groups_.size());
        groups_.append({std::move(key), {}});
        return groups_.size() - 1;
    }
    void add(qsizetype slot, QVariant value) { groups_[slot].second.append(std::move(value)); }
    bool empty() const { return groups_.isEmpty(); }
    // One value stays a value, a repeated name becomes a list.
    QVariantMap take() {
        // Moves the values out, so the object is spent afterwards. Because a single child stays a
        // plain value, the shape of a member depends on how often it occurs, and callers that
        // expect a list must handle both.
        QVariantMap out;
        for (auto& [name, values] : groups_)
            out.insert(name, values.size() == 1 ? std::move(values.first()) : QVariant(std::move(values)));
        return out;
    }

private:
    QHash<QString, qsizetype> index_;
    QList<QPair<QString, QVariantList>> groups_;
};

// `depth`: of the element just opened, the root being 1.
QVariant read_element(QXmlStreamReader& reader, int depth) {
    // Checked before any child is read: the function calls itself for each nested element, so the
    // limit bounds the stack that a reply can use.
    if (depth > kMaxXmlDepth)
        throw ModemError("XML reply cannot be read: elements nested more than " +
                         std::to_string(kMaxXmlDepth) + " levels deep");
    Children children;
    QString text;
    // A read error also ends this loop. What was gathered so far is then returned as if complete,
    // and parse_xml rejects it through hasError.
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            // The position is fetched before the recursive call, which moves the reader on and
            // invalidates the name. Being a number, it stays right while the nested levels are
            // read.
            const qsizetype slot = children.slot(reader.qualifiedName());
            children.add(slot, read_element(reader, depth + 1));
        } else if (reader.isCharacters()) {
            // The text of an element with children is never used.
            if (children.empty())
                text += reader.text();
        } else if (reader.isEndElement()) {
            // Nested calls consume the end tags of their own elements, so the one seen here closes
            // the current element.
            break;
        }
    }
    if (!children.empty())
        return children.take();
    // An element holding nothing but white space ends up as a null variant, the same as an empty
    // one.
    text = std::move(text).trimmed();
    if (text.isEmpty())
        return QVariant();
    return text;
}

// Anything that is not a map becomes an empty one, so callers can look up members without checking
// the type first.
QVariantMap as_map(const QVariant& v) {
    return v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap();
}

// Error member, `response` member or the whole reply.
QVariant judge(const QVariant& data) {
    // A list or a plain value has no members, so it cannot carry an error and is passed on.
    if (data.typeId() != QMetaType::QVariantMap)
        return data;
    const QVariantMap map = data.toMap();
    // Looked at before the response member, so a reply that carries both counts as an error.
    if (map.contains(QStringLiteral("error"))) {
        const QVariantMap error = as_map(map.value(QStringLiteral("error")));
        bool ok = false;
        const qlonglong code = error.value(QStringLiteral("code")).toString().trimmed().toLongLong(&ok);
        // Raised as a plain ModemError, so the repeat on 125002, which catches ResponseError, does
        // not apply to it.
        if (!ok)
            throw ModemError("Error reply without a readable code");
        QString message = error.value(QStringLiteral("message")).toString();
        // The modem's own text comes first. With code 100002 and an empty message, the caller sees
        // "100002: No support".
        if (message.isEmpty())
            message = error_message_for(static_cast<int>(code));
        throw ResponseError(static_cast<int>(code), message);
    }
    if (map.contains(QStringLiteral("response"))) {
        const QVariant response = map.value(QStringLiteral("response"));
        // An empty response element is a success without data. It becomes an empty map, while a
        // response holding just text is returned as that text.
        if (response.isNull())
            return QVariantMap();
        return response;
    }
    return data;
}

// RAII depth counter for nested set-ups.
struct DepthGuard {
    // Refers to the connection's own counter. The destructor lowers it even when a set-up throws;
    // otherwise may_repeat would refuse later set-ups their repeat.
    int& depth;
    explicit DepthGuard(int& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
};

}  // namespace

RequestValue RequestValue::list(const QStringList& items) {
    RequestValue v;
    v.kind = Kind::List;
    for (const QString& item : items)
        v.items.append(RequestValue(item));
    return v;
}

RequestValue RequestValue::nested(const RequestFields& fields) {
    RequestValue v;
    v.kind = Kind::Fields;
    v.fields = fields;
    return v;
}

QByteArray cesu8_encode(const QString& text) {
    // Encoding each UTF-16 unit on its own writes a surrogate pair as two three-byte halves.
    QByteArray out;
    // Three bytes per UTF-16 unit is the most the loop can write, so the buffer does not have to
    // grow.
    out.reserve(text.size() * 3);
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            // U+1F600 is the pair D83D DE00. The first half gives ED A0 BD and the second ED B8
            // 80, six bytes where standard UTF-8 has four.
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

QByteArray cesu8_fix(const QByteArray& bytes) {
    QByteArray out;
    out.reserve(bytes.size());
    const auto b = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    qsizetype i = 0;
    const qsizetype n = bytes.size();
    while (i < n) {
        // Looks for a high half (ED A0..AF) directly followed by a low half (ED B0..BF). Valid
        // UTF-8 has no such sequence, so correct text passes unchanged, and a lone half is copied
        // as it is. The length test comes first, so the other tests stay inside the buffer.
        if (i + 5 < n && b(i) == 0xED && b(i + 1) >= 0xA0 && b(i + 1) <= 0xAF && b(i + 2) >= 0x80 &&
            b(i + 2) <= 0xBF && b(i + 3) == 0xED && b(i + 4) >= 0xB0 && b(i + 4) <= 0xBF &&
            b(i + 5) >= 0x80 && b(i + 5) <= 0xBF) {
            // ED A0 BD ED B8 80 gives 0x10000 + 0 + 0xF400 + 0x200 + 0 = 0x1F600, written below as
            // F0 9F 98 80. Adding 0x10000 restores the offset that surrogate pairs leave out.
            const char32_t cp = 0x10000 + ((b(i + 1) & 0x0F) << 16) + ((b(i + 2) & 0x3F) << 10) +
                                ((b(i + 4) & 0x0F) << 6) + (b(i + 5) & 0x3F);
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
            i += 6;
        } else {
            out += bytes[i];
            ++i;
        }
    }
    return out;
}

QByteArray request_xml(const RequestFields& fields) {
    // No fields means no body at all, not an empty request element; ussd_release depends on this.
    if (fields.isEmpty())
        return QByteArray();
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<request>");
    for (const auto& [name, value] : fields)
        write_field(out, name, value);
    out += QStringLiteral("</request>");
    // Differs from the declared UTF-8 for characters above U+FFFF alone, which go out as two
    // halves.
    return cesu8_encode(out);
}

ReplyMap parse_xml(const QByteArray& body) {
    QXmlStreamReader reader(body);
    ReplyMap result;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.tokenType() == QXmlStreamReader::DTD) {
            // Entities can make a small reply expand enormously, so a reply that declares some is
            // refused before its elements are read. A document type without entity declarations is
            // let through.
            if (!reader.entityDeclarations().isEmpty())
                throw ModemError("XML reply refused: entity declarations are not allowed");
        } else if (reader.isStartElement()) {
            const QString name = reader.qualifiedName().toString();
            // The root's name becomes the single member of the result; judge then looks for
            // "error" or "response" there.
            result.insert(name, read_element(reader, 1));
        }
    }
    // Must come before the result is used: a body cut off halfway still leaves a partly filled
    // map.
    if (reader.hasError()) {
        throw ModemError(QStringLiteral("XML reply cannot be read: %1 (line %2, column %3)")
                             .arg(reader.errorString())
                             .arg(reader.lineNumber())
                             .arg(reader.columnNumber())
                             .toStdString());
    }
    if (result.isEmpty())
        throw ModemError("XML reply cannot be read: no root element");
    return result;
}

QString error_message_for(int code) {
    switch (code) {
        case kErrorSystemNoSupport:
            return QStringLiteral("No support");
        case kErrorSystemNoRights:
            return QStringLiteral("No rights (needs login)");
        case kErrorSystemBusy:
            return QStringLiteral("System busy");
        case kErrorFormatError:
            return QStringLiteral("Request format error");
        case kErrorSystemCsrf:
            return QStringLiteral("Session error");
        case kErrorWrongSessionToken:
            return QStringLiteral("Wrong Session Token");
        default:
            // The number is not lost for a code without a text here, since ResponseError puts it
            // in front of the message.
            return QStringLiteral("Unknown");
    }
}

// ---- Connection ----

Connection::Connection(QString url, double timeout, HttpSession& http_session)
    : url_(std::move(url)), timeout_(timeout), http_(http_session) {
    if (!url_.endsWith(u'/'))
        url_ += u'/';
    setup();
}

QString Connection::final_url(const QString& endpoint) const {
    // Relies on the constructor having added the final slash: "ussd/get" becomes the base URL
    // followed by "api/ussd/get".
    return url_ + QStringLiteral("api/") + endpoint;
}

// Only the outermost set-up may answer a 125002 with a nested one, so a modem that answers every
// token request with 125002 makes the set-up fail instead of looping.
bool Connection::may_repeat() const {
    return setup_depth_ <= 1;
}

void Connection::reload() {
    setup();
}

void Connection::setup() {
    DepthGuard guard(setup_depth_);
    // Emptied first, so that the token requests below do not carry a token from before the reload.
    tokens_.clear();
    // Only the home page may be moved (some firmwares send "/" on to their page); it carries no token.
    const HttpResponse home = http_.get(url_, {}, timeout_, Redirects::followed);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString page = decoder(home.body);
    if (decoder.hasError())
        throw ModemError("Home page is not valid UTF-8");

    static const QRegularExpression csrf_re(QStringLiteral("name=\"csrf_token\"\\s+content=\"(\\S+)\""),
                                            QRegularExpression::UseUnicodePropertiesOption);
    QStringList found;
    for (auto it = csrf_re.globalMatch(page); it.hasNext();)
        found.append(it.next().captured(1));
    // Tokens in the page make the token endpoints unnecessary. All are kept in page order, and
    // request_post takes them from the front.
    if (!found.isEmpty()) {
        tokens_ = found;
        return;
    }
    // Firmwares that do not offer webserver/token answer it in many ways (100002, 125002, an HTML error
    // page, an HTTP error): any failure sends the set-up to SesTokInfo.
    std::optional<QString> token;
    try {
        token = token_from(QStringLiteral("webserver/token"), QStringLiteral("token"));
    } catch (const ModemError& e) {
        logger().debug(QStringLiteral("webserver/token failed, trying webserver/SesTokInfo: ") + e.text());
    }
    // This call stands outside the try, so a failure of the second endpoint ends the set-up. If
    // the endpoint is merely not offered, the list stays empty and later requests go out without a
    // token.
    if (!token)
        token = token_from(QStringLiteral("webserver/SesTokInfo"), QStringLiteral("TokInfo"));
    // The list is empty here, unless a nested set-up after a 125002 filled it: the last token wins.
    tokens_.clear();
    if (token)
        tokens_.append(*token);
}

// There are three outcomes: the token, none when the endpoint is not offered (100002 or a
// redirect), and an exception for anything else, including a reply without the member.
std::optional<QString> Connection::token_from(const QString& endpoint, const QString& member) {
    QVariant reply;
    try {
        reply = request_get(endpoint, may_repeat());
    } catch (const ResponseError& e) {
        if (e.code() == kErrorSystemNoSupport)
            return std::nullopt;
        throw;
    } catch (const RedirectError&) {
        return std::nullopt;  // sent elsewhere (a login page): not offered here
    }
    // A reply that is plain text becomes an empty map here and so counts as one without the token.
    const QVariantMap map = as_map(reply);
    if (!map.contains(member) || map.value(member).isNull())
        throw ModemError(("Token reply without " + member).toStdString());
    return map.value(member).toString();
}

QVariant Connection::get(const QString& endpoint) {
    return request_get(endpoint, true);
}

QVariant Connection::post_get(const QString& endpoint, const RequestFields& data, bool repeat) {
    return request_post(endpoint, data, repeat);
}

QString Connection::post_set(const QString& endpoint, const RequestFields& data, bool repeat) {
    // Meant for endpoints that answer with plain text; a reply that is a map turns into an empty
    // string.
    return request_post(endpoint, data, repeat).toString();
}

QVariant Connection::request_get(const QString& endpoint, bool repeat) {
    HeaderList headers;
    // A single token is sent and stays in the list. With several, none is sent, which leaves them
    // for the POST requests that use them up.
    if (tokens_.size() == 1)
        headers.append({kTokenHeader, tokens_.first().toUtf8()});
    const HttpResponse response = http_.get(final_url(endpoint), headers, timeout_);
    try {
        return read_reply(response);
    } catch (const ResponseError& e) {
        // Code 125002 is the one error that leads to a repeat; any other reaches the caller as it
        // came.
        if (!repeat || e.code() != kErrorSystemCsrf)
            throw;
    }
    reload();
    // The header is built again from the reloaded tokens, and passing false limits the whole
    // exchange to two attempts.
    return request_get(endpoint, false);
}

QVariant Connection::request_post(const QString& endpoint, const RequestFields& data, bool repeat) {
    HeaderList headers{{"Content-Type", "application/xml"}};
    // With tokens A, B and C in the list, this request sends A and leaves B and C for the next
    // ones.
    if (tokens_.size() >= 2)
        headers.append({kTokenHeader, tokens_.takeFirst().toUtf8()});
    else if (tokens_.size() == 1)
        headers.append({kTokenHeader, tokens_.first().toUtf8()});

    // A request that must not be repeated never rides on a reused connection (see HttpSession::post).
    const HttpResponse response =
        http_.post(final_url(endpoint), headers, request_xml(data), timeout_, !repeat);
    // Thrown before the headers and the body are examined, so an HTTP error adds no token and does
    // not lead to a repeat.
    if (response.status >= 400 && response.status <= 599) {
        const char* kind = response.status < 500 ? " Client Error: " : " Server Error: ";
        throw ModemError((QString::number(response.status) + QString::fromLatin1(kind) +
                          QString::fromLatin1(response.reason) + QStringLiteral(" for url: ") + response.url)
                             .toStdString());
    }
    // Tokens come with every reply, an error reply included.
    if (const auto one = response.header(kTokenHeaderOne)) {
        tokens_.append(QString::fromUtf8(*one));
        // The second token is looked for only beside a first one, and is stored behind it because
        // tokens are taken from the front.
        if (const auto two = response.header(kTokenHeaderTwo))
            tokens_.append(QString::fromUtf8(*two));
    } else if (const auto plain = response.header(kTokenHeader)) {
        tokens_.append(QString::fromUtf8(*plain));
    } else {
        logger().debug(QStringLiteral("Failed to get CSRF from POST response headers"));
    }
    // Read after the tokens were stored: read_reply throws on an error reply, and the tokens that
    // came with it would otherwise be lost.
    try {
        return read_reply(response);
    } catch (const ResponseError& e) {
        if (!repeat || e.code() != kErrorSystemCsrf)
            throw;
    }
    // The reload also drops the tokens stored just above, so the second attempt works with those
    // of the new set-up alone.
    reload();
    return request_post(endpoint, data, false);
}

QVariant Connection::read_reply(const HttpResponse& response) {
    // "text/xml; charset=utf-8" is cut down to "text/xml". A missing header gives an empty type,
    // and the first byte of the body then decides between JSON and XML.
    const QByteArray type =
        response.header("Content-Type").value_or(QByteArray()).split(';').first().trimmed().toLower();
    bool json;
    if (type.endsWith("/json") || type.endsWith("+json"))
        json = true;
    else if (type.endsWith("/xml") || type.endsWith("+xml"))
        json = false;
    else
        json = response.body.startsWith('{') || response.body.startsWith('[');

    QVariant data;
    if (json) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(response.body, &error);
        if (error.error != QJsonParseError::NoError)
            throw ModemError(("JSON reply cannot be read: " + error.errorString()).toStdString());
        data = doc.isArray() ? QVariant(doc.array().toVariantList()) : QVariant(doc.object().toVariantMap());
    } else if (response.body.isEmpty()) {
        // An empty body is taken as a success without data; parse_xml would refuse it for lack of
        // a root element.
        data = QVariantMap();
    } else {
        // Repaired before parsing, because surrogate halves are not valid UTF-8 and the XML reader
        // would stop at them.
        data = parse_xml(cesu8_fix(response.body));
    }
    // Both formats meet here, so an error member is treated the same way in JSON and in XML.
    return judge(data);
}

// ---- Client ----

Client::Client(const QString& source_ip, const QString& gateway, double timeout)
    : session_(build_session(source_ip)),
      connection_(
          std::make_unique<Connection>(QStringLiteral("http://") + gateway + u'/', timeout, *session_)) {}

Client::~Client() = default;

// Like the other calls that return a map, gives an empty one when the reply holds no members;
// callers then find null values instead of getting an exception.
ReplyMap Client::device_information() {
    return as_map(connection_->get(QStringLiteral("device/information")));
}

ReplyMap Client::net_current_plmn() {
    return as_map(connection_->get(QStringLiteral("net/current-plmn")));
}

ReplyMap Client::monitoring_status() {
    return as_map(connection_->get(QStringLiteral("monitoring/status")));
}

// As repeats are off, a 125002 answer also reaches the caller as a ResponseError, and the request
// does not go out on a reused connection. The timeout field is sent as an empty element.
void Client::ussd_send(const QString& content) {
    // Never repeated: a second send could move money twice.
    connection_->post_set(QStringLiteral("ussd/send"),
                          {{QStringLiteral("content"), content},
                           {QStringLiteral("codeType"), QStringLiteral("codeType")},
                           {QStringLiteral("timeout"), RequestValue::absent()}},
                          false);
}

ReplyMap Client::ussd_get() {
    return as_map(connection_->get(QStringLiteral("ussd/get")));
}

void Client::ussd_release() {
    connection_->post_get(QStringLiteral("ussd/release"));
}

ReplyMap Client::sms_get_sms_list(int page, int read_count) {
    ReplyMap reply = as_map(
        connection_->post_get(QStringLiteral("sms/sms-list"), {{QStringLiteral("PageIndex"), page},
                                                               {QStringLiteral("ReadCount"), read_count},
                                                               {QStringLiteral("BoxType"), 1},
                                                               {QStringLiteral("SortType"), 0},
                                                               {QStringLiteral("Ascending"), 0},
                                                               {QStringLiteral("UnreadPreferred"), 0}}));
    // A reply without Messages, or with an empty one, starts from an empty map here, so the member
    // is present in what is returned.
    QVariantMap messages = as_map(reply.value(QStringLiteral("Messages")));
    const QVariant message = messages.value(QStringLiteral("Message"));
    QVariantList list;
    // One message arrives as a map, several as a list and none as null. These become lists of one,
    // several and zero entries, so callers can simply loop.
    if (message.typeId() == QMetaType::QVariantList)
        list = message.toList();
    else if (!message.isNull())
        list.append(message);
    messages.insert(QStringLiteral("Message"), list);
    reply.insert(QStringLiteral("Messages"), messages);
    return reply;
}

void Client::sms_send_sms(const QStringList& phone_numbers, const QString& message) {
    // Sent in UTC and without a zone mark: 14:30 on a PC one hour ahead of UTC goes out as
    // 13:30:00.
    const QString date = base::now_local().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // All numbers travel in one request, as repeated Phone elements inside Phones, so a failure
    // concerns the whole group and does not tell which numbers were served.
    connection_->post_set(
        QStringLiteral("sms/send-sms"),
        {{QStringLiteral("Index"), -1},
         {QStringLiteral("Phones"),
          RequestValue::nested({{QStringLiteral("Phone"), RequestValue::list(phone_numbers)}})},
         {QStringLiteral("Sca"), RequestValue::absent()},
         {QStringLiteral("Content"), message},
         {QStringLiteral("Length"), static_cast<qint64>(base::cp_len(message))},
         {QStringLiteral("Reserved"), 1},
         {QStringLiteral("Date"), date}},
        false);
}

}  // namespace parlune::modem
