#include "fake_hilink.h"

#include "base/handoff.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <functional>
#include <future>
#include <mutex>

namespace parlune::testing {

namespace {

const QByteArray kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

QByteArray esc(const QString& s) {
    return s.toHtmlEscaped().toUtf8();
}

// Only the value is escaped; the name goes in as it stands. element("Imei", "a<b") gives
// <Imei>a&lt;b</Imei>.
QByteArray element(const char* name, const QString& value) {
    return QByteArray("<") + name + ">" + esc(value) + "</" + name + ">";
}

// Runs fn on the server's thread and waits for it. Qt's own blocking call would order the two threads
// with locks the thread sanitizer cannot see; here the call is posted holding g_crossing, which the server
// takes before it reads the call (so the call as Qt built it comes first), and the wait is a promise's.
std::mutex g_crossing;

// The object's thread must be running its event loop, and the caller must be on another thread, or
// the wait never ends. The lambda may capture by reference because this function does not return
// before it has run.
void run_on_server(QObject* worker, const std::function<void()>& fn) {
    std::promise<void> done;
    {
        std::lock_guard crossing(g_crossing);
        QMetaObject::invokeMethod(
            worker,
            [&fn, &done] {
                { std::lock_guard crossed(g_crossing); }
                fn();
                done.set_value();
            },
            Qt::QueuedConnection);
    }
    // Waits outside the block above: the posted call takes g_crossing first, so waiting with it
    // held would deadlock.
    done.get_future().wait();
}

// A copy of a list the server keeps adding to, sharing nothing with it: the server's next append then
// never moves elements that the caller is reading.
template <class T>
QList<T> own_copy(const QList<T>& list) {
    // The assignment alone would only share the list's storage; detach() makes the copy real.
    // Callers hold the server's mutex while this runs.
    QList<T> out = list;
    out.detach();
    return out;
}

// The first match wins, whatever its case. An absent header gives nullopt, which differs from one
// present with an empty value.
std::optional<QByteArray> find_header(const FakeHeaders& headers, const QByteArray& name) {
    for (const auto& [k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return std::nullopt;
}

// Text of the first <name>...</name> of a request body (entity references undone).
QString xml_text(const QByteArray& body, const QByteArray& name) {
    const QByteArray open = "<" + name + ">", close = "</" + name + ">";
    const qsizetype a = body.indexOf(open);
    const qsizetype b = a < 0 ? -1 : body.indexOf(close, a);
    if (b < 0)
        return QString();
    QString t = QString::fromUtf8(body.mid(a + open.size(), b - a - open.size()));
    t.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    // The ampersand comes last, so that escaped text is undone once only: "&amp;lt;" becomes
    // "&lt;" and not "<".
    t.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return t;
}

}  // namespace

// ---- FakeReply ----

FakeReply FakeReply::xml(const QByteArray& body, const QByteArray& content_type) {
    FakeReply r;
    r.body = body;
    // An empty content_type leaves the header out altogether, for a reply that does not say what
    // it is.
    if (!content_type.isEmpty())
        r.headers.append({"Content-Type", content_type});
    return r;
}

FakeReply FakeReply::response(const QByteArray& inner) {
    return xml(kDeclaration + "<response>" + inner + "</response>");
}

FakeReply FakeReply::ok() {
    return response("OK");
}

// The message is put in unescaped, so it may hold markup. The HTTP status is not set here: the
// error shows in the body only.
FakeReply FakeReply::error(int code, const QByteArray& message) {
    return xml(kDeclaration + "<error><code>" + QByteArray::number(code) + "</code><message>" + message +
               "</message></error>");
}

FakeReply FakeReply::json(const QByteArray& body, const QByteArray& content_type) {
    return xml(body, content_type);
}

FakeReply FakeReply::html(const QByteArray& body) {
    return xml(body, "text/html; charset=utf-8");
}

FakeReply FakeReply::redirect(const QByteArray& location, int status) {
    FakeReply r;
    r.status = status;
    // Any status other than 301 and 303 gets the reason "Found".
    r.reason = status == 301 ? "Moved Permanently" : status == 303 ? "See Other" : "Found";
    r.headers.append({"Location", location});
    return r;
}

FakeReply FakeReply::http_status(int status, const QByteArray& reason) {
    FakeReply r = html("<html><body>" + QByteArray::number(status) + " " + reason + "</body></html>");
    r.status = status;
    r.reason = reason;
    return r;
}

// The bytes go out with no status line or headers added, then the connection closes. They must not
// be empty, as send knows a raw reply by its non-empty raw.
FakeReply FakeReply::cut(const QByteArray& bytes) {
    FakeReply r;
    r.raw = bytes;
    return r;
}

FakeReply FakeReply::wide(int count) {
    QByteArray inner;
    // The tags take 13 bytes, which leaves 7 for the digits: enough without growing for up to ten
    // million items.
    inner.reserve(qsizetype(count) * 20);
    for (int i = 0; i < count; ++i)
        inner += "<Item>" + QByteArray::number(i) + "</Item>";
    return response(inner);
}

// The response element counts as a level: 3 gives <response><a><a>x</a></a></response>. With 1 or
// less no <a> is added.
FakeReply FakeReply::deep(int levels) {
    const qsizetype inner = qMax(0, levels - 1);
    return response(QByteArray("<a>").repeated(inner) + "x" + QByteArray("</a>").repeated(inner));
}

// The body is exactly `bytes` long once the frame fits. The declaration and tags take 71 bytes, so
// sized(100) holds 29 of padding, and anything under 71 still gives 71.
FakeReply FakeReply::sized(qsizetype bytes) {
    const QByteArray head = kDeclaration + "<response><Pad>";
    const QByteArray tail = "</Pad></response>";
    return xml(head + QByteArray(qMax<qsizetype>(0, bytes - head.size() - tail.size()), 'x') + tail);
}

FakeReply FakeReply::hang_up_reply() {
    FakeReply r;
    r.hang_up = true;
    return r;
}

// Adds without replacing, so the same name given twice is sent twice. Like delayed and trickled it
// returns the reply itself, so that calls can be chained.
FakeReply& FakeReply::header(const QByteArray& name, const QByteArray& value) {
    headers.append({name, value});
    return *this;
}

// Holds back the whole reply, whereas trickled sends the head at once and spaces out the bytes of
// the body.
FakeReply& FakeReply::delayed(int ms) {
    delay_ms = ms;
    return *this;
}

FakeReply& FakeReply::trickled(int ms) {
    trickle_ms = ms;
    return *this;
}

std::optional<QByteArray> RecordedRequest::header(const QByteArray& name) const {
    return find_header(headers, name);
}

// ---- FakeModem ----

FakeModem::FakeModem(FakeHilink& server, QString peer) : server_(server), peer_(std::move(peer)) {
    serial_ = QStringLiteral("SN-") + peer_;
    imei_ = QStringLiteral("IMEI-") + peer_;
}

// Holds the server's mutex to the end of the method that uses it. The constructor and answer do
// without it, because their callers already hold that mutex.
#define LOCKED std::lock_guard lock_(server_.mutex_)

void FakeModem::set_info(const QString& serial, const QString& imei, const QString& device_name) {
    LOCKED;
    serial_ = serial;
    imei_ = imei;
    device_name_ = device_name;
}

void FakeModem::set_plmn(const QString& full_name, const QString& short_name) {
    LOCKED;
    full_name_ = full_name;
    short_name_ = short_name;
}

void FakeModem::set_status(const QString& signal_icon, const QString& network_type,
                           const QString& sim_status) {
    LOCKED;
    signal_icon_ = signal_icon;
    network_type_ = network_type;
    sim_status_ = sim_status;
}

void FakeModem::set_page_tokens(const QStringList& tokens) {
    LOCKED;
    page_tokens_ = tokens;
}

// With nullopt the token request is answered by error 100002; set_ses_tok_info works the same way
// for its own path.
void FakeModem::set_token(const std::optional<QString>& token) {
    LOCKED;
    token_ = token;
}

void FakeModem::set_ses_tok_info(const std::optional<QString>& token) {
    LOCKED;
    ses_tok_info_ = token;
}

// With nullopt each successful POST carries a fresh numbered token. A list replaces that header,
// and an empty list means that no token is sent.
void FakeModem::set_post_token_headers(const std::optional<FakeHeaders>& headers) {
    LOCKED;
    post_headers_ = headers;
}

// Queued replies are used once each, in order, and come before the one of set_reply. Give the path
// without "api/", since answer strips that prefix before it compares: "ussd/get" matches a request
// for api/ussd/get.
void FakeModem::push_reply(const QByteArray& method, const QString& path, const FakeReply& reply) {
    LOCKED;
    const QString key = QString::fromLatin1(method) + u' ' + path;
    for (auto& [k, list] : queued_) {
        if (k == key) {
            list.append(reply);
            return;
        }
    }
    queued_.append({key, {reply}});
}

// This reply is not used up: it serves every matching request that finds no queued one, until it
// is replaced or cleared.
void FakeModem::set_reply(const QByteArray& method, const QString& path, const FakeReply& reply) {
    LOCKED;
    const QString key = QString::fromLatin1(method) + u' ' + path;
    for (auto& [k, r] : fixed_) {
        if (k == key) {
            r = reply;
            return;
        }
    }
    fixed_.append({key, reply});
}

// The built-in answers take over again. Steps added by script_ussd stay.
void FakeModem::clear_replies() {
    LOCKED;
    queued_.clear();
    fixed_.clear();
}

// Each step serves one ussd/send, in the order added. Its delay applies to every ussd/get of that
// step, the pending ones included.
void FakeModem::script_ussd(const QString& reply, int pending_polls, int pending_code, int delay_ms) {
    LOCKED;
    ussd_script_.append({reply, pending_polls, pending_code, delay_ms});
}

QStringList FakeModem::ussd_sent() const {
    LOCKED;
    return own_copy(ussd_sent_);
}

int FakeModem::ussd_releases() const {
    LOCKED;
    return ussd_releases_;
}

void FakeModem::set_sms(const QList<FakeSms>& inbox) {
    LOCKED;
    inbox_ = inbox;
}

QList<QByteArray> FakeModem::sms_sent() const {
    LOCKED;
    return own_copy(sms_sent_);
}

QList<RecordedRequest> FakeModem::requests() const {
    LOCKED;
    return own_copy(requests_);
}

// Unlike the keys of scripted replies, these keep the "api/" prefix as the client sent it.
QStringList FakeModem::paths() const {
    LOCKED;
    QStringList out;
    for (const auto& r : requests_)
        out.append(QString::fromLatin1(r.method) + u' ' + r.path);
    return out;
}

// Counts any method, with or without the prefix: count("ussd/get") also finds api/ussd/get.
int FakeModem::count(const QString& path) const {
    LOCKED;
    int n = 0;
    for (const auto& r : requests_)
        n += r.path == path || r.path == QStringLiteral("api/") + path;
    return n;
}

// Clears this modem's record only; FakeHilink::requests still returns the earlier ones.
void FakeModem::clear_requests() {
    LOCKED;
    requests_.clear();
}

#undef LOCKED

// Looks for a queued reply, then a fixed one, then the built-in behaviour. It changes the modem's
// state, so the caller must hold the server's mutex. A scripted reply skips the built-in branch
// and its effects: a scripted ussd/send is not added to ussd_sent_ and starts no step.
FakeReply FakeModem::answer(const RecordedRequest& request) {
    QString path = request.path;
    if (path.startsWith(QStringLiteral("api/")))
        path = path.mid(4);
    const QString key = QString::fromLatin1(request.method) + u' ' + path;
    const bool post = request.method == "POST";

    FakeReply reply;
    bool scripted = false;
    for (auto& [k, list] : queued_) {
        // A list that has been used up stays in queued_, hence the check for emptiness.
        if (k == key && !list.isEmpty()) {
            reply = list.takeFirst();
            scripted = true;
            break;
        }
    }
    if (!scripted) {
        for (const auto& [k, r] : fixed_) {
            if (k == key) {
                reply = r;
                scripted = true;
                break;
            }
        }
    }
    if (!scripted) {
        if (request.method == "GET" && request.path.isEmpty()) {
            QByteArray page = "<!DOCTYPE html>\n<html><head>\n";
            for (const QString& t : page_tokens_)
                page += "<meta name=\"csrf_token\" content=\"" + t.toUtf8() + "\">\n";
            page += "</head><body>Hi-Link</body></html>\n";
            reply = FakeReply::html(page);
            // The counter gives every page load a new session cookie.
            reply.header("Set-Cookie", "SessionID=cookie-" + peer_.toUtf8() + "-" +
                                           QByteArray::number(++cookie_counter_) + "; path=/; HttpOnly");
        } else if (key == QStringLiteral("GET webserver/token")) {
            reply = token_ ? FakeReply::response(element("token", *token_)) : FakeReply::error(100002);
        } else if (key == QStringLiteral("GET webserver/SesTokInfo")) {
            reply = ses_tok_info_ ? FakeReply::response(element("SesInfo", QStringLiteral("SessionID=x")) +
                                                        element("TokInfo", *ses_tok_info_))
                                  : FakeReply::error(100002);
        } else if (key == QStringLiteral("GET device/information")) {
            reply = FakeReply::response(element("DeviceName", device_name_) +
                                        element("SerialNumber", serial_) + element("Imei", imei_) +
                                        element("HardwareVersion", QStringLiteral("CL2E3372HM")));
        } else if (key == QStringLiteral("GET net/current-plmn")) {
            reply = FakeReply::response(element("State", QStringLiteral("0")) +
                                        element("FullName", full_name_) + element("ShortName", short_name_) +
                                        element("Numeric", QStringLiteral("60301")));
        } else if (key == QStringLiteral("GET monitoring/status")) {
            reply = FakeReply::response(
                element("ConnectionStatus", QStringLiteral("901")) + element("SignalIcon", signal_icon_) +
                element("CurrentNetworkType", network_type_) + element("SimStatus", sim_status_));
        } else if (key == QStringLiteral("POST ussd/send")) {
            ussd_sent_.append(xml_text(request.body, "content"));
            // A new send drops the step in progress, even if no further step is scripted.
            ussd_active_.reset();
            if (!ussd_script_.isEmpty())
                ussd_active_ = ussd_script_.takeFirst();
            reply = FakeReply::ok();
        } else if (key == QStringLiteral("GET ussd/get")) {
            if (!ussd_active_) {
                // With no step active, polls go on getting this error, however many there are.
                reply = FakeReply::error(kUssdPending);
            } else if (ussd_active_->pending_polls > 0) {
                // With pending_polls at 2, the first two polls get the error and the third the
                // reply. The step stays active afterwards, so later polls repeat the reply until
                // the next send or release.
                --ussd_active_->pending_polls;
                reply = FakeReply::error(ussd_active_->pending_code);
            } else {
                reply = FakeReply::response(element("content", ussd_active_->reply));
            }
            if (ussd_active_)
                reply.delay_ms = ussd_active_->delay_ms;
        } else if (key == QStringLiteral("POST ussd/release")) {
            ++ussd_releases_;
            ussd_active_.reset();
            reply = FakeReply::ok();
        } else if (key == QStringLiteral("POST sms/sms-list")) {
            // The request body is not looked at: the whole inbox is returned each time.
            QByteArray inner = element("Count", QString::number(inbox_.size())) + "<Messages>";
            for (const FakeSms& s : inbox_) {
                inner += "<Message>" + element("Smstat", QStringLiteral("0")) + element("Index", s.index) +
                         element("Phone", s.phone) + element("Content", s.content) + element("Date", s.date) +
                         "</Message>";
            }
            reply = FakeReply::response(inner + "</Messages>");
        } else if (key == QStringLiteral("POST sms/send-sms")) {
            sms_sent_.append(request.body);
            reply = FakeReply::ok();
        } else {
            reply = FakeReply::http_status(404, "Not Found");
        }
    }
    // Applies to scripted replies too. Failed statuses, hang-ups and raw bytes are left as they
    // are, and they do not advance the counter.
    if (post && reply.status < 400 && !reply.hang_up && reply.raw.isEmpty()) {
        if (!post_headers_)
            reply.header("__RequestVerificationToken", "post-" + QByteArray::number(++post_counter_));
        else
            reply.headers.append(*post_headers_);
    }
    return reply;
}

// ---- server ----

struct FakeServerWorker : QObject {
    // One client connection. buffer holds the bytes not yet cut into requests; busy is set while a
    // delayed or trickled reply is under way, so that later requests wait in the buffer and
    // replies keep their order.
    struct Conn {
        QPointer<QTcpSocket> socket;
        QByteArray buffer;
        int number = 0;
        bool busy = false;
    };

    explicit FakeServerWorker(FakeHilink& owner) : owner_(owner) {}

    // Must run on the server thread, as the QTcpServer has to be created where it is used. Port 0
    // lets the system pick a free one; a result of 0 means listening failed.
    quint16 start() {
        server_ = new QTcpServer(this);
        connect(server_, &QTcpServer::newConnection, this, [this] { accept(); });
        if (!server_->listen(QHostAddress(QStringLiteral("127.0.0.1")), 0))
            return 0;
        return server_->serverPort();
    }

    // Runs on the server thread, while no other handler can be active. Emptying conns_ is what
    // tells timers still pending that their Conn is gone.
    void stop() {
        server_->close();
        for (auto* c : conns_) {
            if (c->socket)
                c->socket->abort();
            delete c->socket;
            delete c;
        }
        conns_.clear();
    }

    void accept() {
        // Several clients may be waiting by the time the signal is handled, so the queue is
        // emptied.
        while (QTcpSocket* s = server_->nextPendingConnection()) {
            auto* c = new Conn;
            c->socket = s;
            {
                std::lock_guard g(owner_.mutex_);
                c->number = ++owner_.connections_;
            }
            conns_.append(c);
            connect(s, &QTcpSocket::readyRead, this, [this, c] { process(c); });
        }
    }

    // The caller must hold owner_.mutex_. An unknown peer gets a modem on its first request, so a
    // test need not ask for it beforehand. The unique_ptr keeps a modem's address fixed while the
    // list grows.
    FakeModem& modem_locked(const QString& peer) {
        for (auto& [p, m] : owner_.modems_)
            if (p == peer)
                return *m;
        owner_.modems_.push_back({peer, std::unique_ptr<FakeModem>(new FakeModem(owner_, peer))});
        return *owner_.modems_.back().second;
    }

    // Runs when bytes arrive, and again after a delayed or trickled reply. It handles as many
    // whole requests as the buffer holds and leaves an unfinished one there for the next call.
    void process(Conn* c) {
        if (!c->socket)
            return;
        c->buffer += c->socket->readAll();
        while (!c->busy) {
            const qsizetype end = c->buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            RecordedRequest req;
            const QList<QByteArray> lines = c->buffer.left(end).split('\n');
            qsizetype length = 0;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon <= 0)
                    continue;
                req.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
            }
            // Without this header the body counts as empty.
            if (const auto cl = find_header(req.headers, "Content-Length"))
                length = cl->toLongLong();
            // The 4 is the blank line's CR LF CR LF. With the head ending at 100 and a body of 20,
            // 124 bytes are needed; until then nothing is consumed and the head is parsed anew
            // next time.
            if (c->buffer.size() < end + 4 + length)
                return;
            req.raw = c->buffer.left(end + 4 + length);
            req.body = c->buffer.mid(end + 4, length);
            c->buffer.remove(0, end + 4 + length);
            const QList<QByteArray> parts = lines[0].trimmed().split(' ');
            // value() gives an empty string where a malformed request line has too few parts.
            req.method = parts.value(0);
            req.target = parts.value(1);
            QByteArray p = req.target;
            if (const qsizetype q = p.indexOf('?'); q >= 0)
                p.truncate(q);
            // "/api/ussd/get?x=1" becomes "api/ussd/get"; target keeps the query.
            req.path = QString::fromUtf8(p.startsWith('/') ? p.mid(1) : p);
            req.peer = c->socket->peerAddress().toString();
            req.connection = c->number;

            FakeReply reply;
            {
                // Recording and answering form one step for other threads. The lock is released
                // before any delay or write, so a test can read records or add replies while a
                // slow reply is pending.
                std::lock_guard g(owner_.mutex_);
                FakeModem& m = modem_locked(req.peer);
                m.requests_.append(req);
                owner_.all_.append(req);
                reply = m.answer(req);
            }
            if (reply.delay_ms > 0) {
                c->busy = true;
                QTimer::singleShot(reply.delay_ms, this, [this, c, reply] {
                    // c may already be deleted here, so it is only compared, not followed, until
                    // it is found in the list.
                    if (!conns_.contains(c))
                        return;  // the server stopped meanwhile
                    c->busy = false;
                    send(c, reply);
                    // Takes up requests that arrived while the connection was busy.
                    process(c);
                });
                return;
            }
            send(c, reply);
        }
    }

    // A hang-up comes before raw bytes, and both come before an ordinary reply. disconnectFromHost
    // lets written bytes go out before it closes.
    void send(Conn* c, const FakeReply& reply) {
        if (!c->socket)
            return;
        if (reply.hang_up) {
            c->socket->disconnectFromHost();
            return;
        }
        if (!reply.raw.isEmpty()) {
            c->socket->write(reply.raw);
            c->socket->disconnectFromHost();
            return;
        }
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " " + reply.reason + "\r\n";
        for (const auto& [k, v] : reply.headers)
            out += k + ": " + v + "\r\n";
        // Added to every ordinary reply, so scripted headers should not bring their own. A
        // trickled reply announces its full length at once.
        out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        if (reply.close)
            out += "Connection: close\r\n";
        out += "\r\n";
        if (reply.trickle_ms > 0) {
            c->socket->write(out);
            trickle(c, reply.body, 0, reply.trickle_ms, reply.close);
            return;
        }
        out += reply.body;
        c->socket->write(out);
        if (reply.close)
            c->socket->disconnectFromHost();
    }

    // Sends the body `out` from `at` on, one byte per tick; the connection takes no other reply meanwhile.
    void trickle(Conn* c, const QByteArray& out, qsizetype at, int ms, bool close) {
        // Ends the chain of timers when the server has stopped or the client has left. The list is
        // checked first, as c may be deleted.
        if (!conns_.contains(c) || !c->socket || c->socket->state() != QAbstractSocket::ConnectedState)
            return;
        if (at >= out.size()) {
            c->busy = false;
            if (close)
                c->socket->disconnectFromHost();
            else
                process(c);
            return;
        }
        c->busy = true;
        c->socket->write(out.constData() + at, 1);
        // The first byte goes out at once, so 10 bytes at 50 ms take about 450 ms, and the end is
        // handled one tick later.
        QTimer::singleShot(ms, this, [this, c, out, at, ms, close] { trickle(c, out, at + 1, ms, close); });
    }

    FakeHilink& owner_;
    QTcpServer* server_ = nullptr;
    // Owned here and used on the server thread only. A connection stays listed after its client
    // has gone, until stop, so pointers held by timers remain valid until then.
    QList<Conn*> conns_;
};

// The thread must be started before run_on_server, which needs its event loop. Once the
// constructor returns, port_ is set and clients can connect, unless listening failed and it is 0.
FakeHilink::FakeHilink() {
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("fake-hilink"));
    worker_ = new FakeServerWorker(*this);
    worker_->moveToThread(thread_);
    // The thread's last steps come before what the destructor does after waiting for it.
    QObject::connect(
        thread_, &QThread::finished, thread_, [key = thread_] { base::handoff_release(key); },
        Qt::DirectConnection);
    thread_->start();
    run_on_server(worker_, [this] { port_ = worker_->start(); });
}

// The order matters: the sockets are closed on their own thread while its loop still runs, then
// the loop is ended and waited for. Only then may the worker, and with it the QTcpServer it is
// parent to, be deleted from this thread.
FakeHilink::~FakeHilink() {
    run_on_server(worker_, [this] { worker_->stop(); });
    thread_->quit();
    thread_->wait();
    base::handoff_acquire(thread_);
    delete worker_;
    delete thread_;
}

QString FakeHilink::gateway() const {
    return QStringLiteral("127.0.0.1:") + QString::number(port_);
}

// Creates the modem if needed, so it can be scripted before its client connects. A later request
// from that address finds the same object.
FakeModem& FakeHilink::modem(const QString& peer) {
    std::lock_guard g(mutex_);
    for (auto& [p, m] : modems_)
        if (p == peer)
            return *m;
    modems_.push_back({peer, std::unique_ptr<FakeModem>(new FakeModem(*this, peer))});
    return *modems_.back().second;
}

// Requests of all modems together, in the order the server handled them.
QList<RecordedRequest> FakeHilink::requests() const {
    std::lock_guard g(mutex_);
    return own_copy(all_);
}

// Counts the connections accepted so far, including those closed since, so a test can tell whether
// a client reused one.
int FakeHilink::connection_count() const {
    std::lock_guard g(mutex_);
    return connections_;
}

}  // namespace parlune::testing
