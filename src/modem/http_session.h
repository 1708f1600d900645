#pragma once
// HTTP session whose every connection leaves from one local address, so that each of several modems
// answering on the same gateway address is reached through its own adapter.
#include "modem/device_api.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <memory>
#include <optional>

typedef void CURL;

namespace parlune::modem {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// Far above any real reply: a larger one is refused before it fills the memory.
inline constexpr qsizetype kMaxReplyBytes = 4 * 1024 * 1024;
// A request, connection and redirects included, ends after this many times its time-out.
inline constexpr int kDeadlineFactor = 3;

// A transport failure (bind, connect, time-out, broken connection, a reply cut inside its headers);
// the text is libcurl's, or says where the reply broke off.
class TransportError : public ModemError {
public:
    using ModemError::ModemError;
};

// A reply that redirects a request whose redirects are refused: "<status> Redirect not followed: <reason>
// for url: <url>". Nothing is sent to the place it names.
class RedirectError : public ModemError {
public:
    using ModemError::ModemError;
};

// Whether a GET follows the redirects of its replies (always within libcurl's limits).
enum class Redirects { refused, followed };

struct HttpResponse {
    long status = 0;
    QByteArray reason;   // reason phrase of the final status line
    HeaderList headers;  // headers of the final response, in order
    QByteArray body;
    long redirect_count = 0;  // redirects followed
    QString url;              // effective URL after redirects

    // Value of the first header of that name, compared without regard to case.
    std::optional<QByteArray> header(const QByteArray& name) const;
};

// Must run once before any thread uses libcurl; HttpSession calls it, and so does a static initializer.
void init_http();

// One libcurl handle: keeps its connections alive and its cookies in memory. Not thread-safe:
// the owning device serialises all requests.
class HttpSession {
public:
    explicit HttpSession(QString source_ip);
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    const QString& source_ip() const { return source_ip_; }

    // `timeout` (seconds) bounds the connection attempt and each wait for data, kDeadlineFactor times it the
    // whole request; a reply over kMaxReplyBytes throws ModemError. A 3xx reply throws RedirectError unless
    // the redirects are followed: what a request carries (a USSD code, a PIN, a token) goes nowhere else.
    HttpResponse get(const QString& url, const HeaderList& headers, double timeout,
                     Redirects redirects = Redirects::refused);
    // Never follows a redirect. `fresh_connection`: the request goes over a new connection. libcurl
    // resends a request whose reused connection dropped before any reply, which a send must never be
    // exposed to.
    HttpResponse post(const QString& url, const HeaderList& headers, const QByteArray& body, double timeout,
                      bool fresh_connection = false);

    // Cookies held, in Netscape cookie-file lines (for diagnostics and tests).
    QList<QByteArray> cookies() const;

private:
    HttpResponse perform(const QString& url, const HeaderList& headers, double timeout, Redirects redirects);

    QString source_ip_;
    CURL* handle_ = nullptr;
};

std::unique_ptr<HttpSession> build_session(const QString& source_ip);

}  // namespace parlune::modem
