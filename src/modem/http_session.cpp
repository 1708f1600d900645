/*
 * Runs one HTTP request at a time on a libcurl handle that outlives it, so connections and cookies
 * carry over between requests. The constructor sets the options that stay fixed, get() and post()
 * set the method, and perform() sets everything that belongs to a single request. During the
 * transfer libcurl calls on_header() and on_body(), which fill the HttpResponse through a
 * Collector on perform()'s stack. These callbacks report trouble through flags in the Collector;
 * perform() turns the flags and libcurl's result code into exceptions once the transfer is over.
 */
#include "modem/http_session.h"

#include <curl/curl.h>

#include <cmath>
#include <mutex>
#include <string>

namespace parlune::modem {

namespace {

// libcurl wants its global set-up before any thread starts using it.
const bool kHttpReady = (init_http(), true);

// Lives for one perform() call and is handed to both callbacks as their user pointer. It points at
// the response instead of owning it, so the response has to outlive the transfer.
struct Collector {
    HttpResponse* response;
    qsizetype header_bytes = 0;  // of every response of the request, redirects included
    bool too_large = false;      // the transfer was stopped at kMaxReplyBytes of headers or of body
    bool header_ended = false;   // the blank line that closes the latest header block arrived
};

// libcurl may deliver a body in many pieces, so each call appends. The size is tested before the
// append: a body of exactly kMaxReplyBytes is accepted, and one byte more is refused without being
// stored. Returning 0 for a non-empty piece makes libcurl abort with a write error, and too_large
// tells perform() that the abort came from here.
size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* c = static_cast<Collector*>(user);
    const auto n = static_cast<qsizetype>(size * count);
    if (c->response->body.size() + n > kMaxReplyBytes) {
        c->too_large = true;
        return 0;
    }
    c->response->body.append(data, n);
    return size * count;
}

// libcurl calls this once per complete header line, the status line and the closing blank line
// included. The data has no terminating zero, so the length must come from size * count. A handled
// line has to return its full length, even when it is ignored, or libcurl aborts the transfer.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* c = static_cast<Collector*>(user);
    const size_t n = size * count;
    c->header_bytes += static_cast<qsizetype>(n);
    if (c->header_bytes > kMaxReplyBytes) {
        c->too_large = true;
        return 0;
    }
    QByteArray line(data, static_cast<qsizetype>(n));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    // Only the blank line sets this flag. perform() relies on it to tell a complete reply without
    // a body from one that broke off among its headers.
    if (line.isEmpty()) {
        c->header_ended = true;
        return n;
    }
    if (line.startsWith("HTTP/")) {
        // A new status line: the headers of an earlier (redirect) response are dropped.
        c->header_ended = false;
        c->response->headers.clear();
        c->response->reason.clear();
        // For "HTTP/1.1 404 Not Found" the second part gives status 404, and the second space, at
        // index 12, starts the reason "Not Found". The reason is cut from the whole line because
        // the split would break it at its own spaces. "HTTP/1.1 200" has no second space, so the
        // reason stays empty.
        const auto parts = line.split(' ');
        if (parts.size() >= 2)
            c->response->status = parts[1].toLong();
        const qsizetype first = line.indexOf(' ');
        const qsizetype second = first < 0 ? -1 : line.indexOf(' ', first + 1);
        if (second >= 0)
            c->response->reason = line.mid(second + 1).trimmed();
        return n;
    }
    // The line splits at its first colon, so later colons stay in the value: "Host: a:80" gives
    // "Host" and "a:80". A line without a colon, or with nothing before it, is skipped without
    // failing the reply.
    const qsizetype colon = line.indexOf(':');
    if (colon > 0)
        c->response->headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    return n;
}

// Frees the whole chain, not just its first node, on normal return and when perform() throws.
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

// std::call_once makes concurrent callers wait until the first one has finished the set-up, so no
// caller returns while libcurl is half initialised. Later calls do nothing.
void init_http() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Returns a copy, so the result stays valid after the response is gone. A header that is present
// with no value gives an empty array, while a missing one gives nullopt.
std::optional<QByteArray> HttpResponse::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

HttpSession::HttpSession(QString source_ip) : source_ip_(std::move(source_ip)) {
    init_http();
    (void)kHttpReady;
    handle_ = curl_easy_init();
    if (!handle_)
        throw TransportError("curl_easy_init failed");
    // The "host!" prefix makes libcurl take the rest as an address or host name and never as the
    // name of a network interface.
    const QByteArray bind = "host!" + source_ip_.toUtf8();
    curl_easy_setopt(handle_, CURLOPT_INTERFACE, bind.constData());  // copied by libcurl
    // Keeps libcurl from using signals for its time-outs; signals act on the whole process and do
    // not suit a program with several threads.
    curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle_, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(handle_, CURLOPT_MAXREDIRS, 30L);  // when a request follows them at all
    // USSD codes may carry a SIM PIN over plain HTTP: no proxy from the environment may see them.
    curl_easy_setopt(handle_, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(handle_, CURLOPT_PROXY, "");
    curl_easy_setopt(handle_, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(handle_, CURLOPT_HEADERFUNCTION, &on_header);
}

HttpSession::~HttpSession() {
    if (handle_)
        curl_easy_cleanup(handle_);
}

HttpResponse HttpSession::get(const QString& url, const HeaderList& headers, double timeout,
                              Redirects redirects) {
    // Options stay on the handle between requests, so this also switches it back to GET after an
    // earlier post().
    curl_easy_setopt(handle_, CURLOPT_HTTPGET, 1L);
    return perform(url, headers, timeout, redirects);
}

HttpResponse HttpSession::post(const QString& url, const HeaderList& headers, const QByteArray& body,
                               double timeout, bool fresh_connection) {
    curl_easy_setopt(handle_, CURLOPT_POST, 1L);
    // The size must be set before COPYPOSTFIELDS, which copies that many bytes at once. Without it
    // libcurl would measure the body up to its first zero byte and cut binary data short.
    curl_easy_setopt(handle_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(handle_, CURLOPT_COPYPOSTFIELDS, body.constData());
    curl_easy_setopt(handle_, CURLOPT_FRESH_CONNECT, fresh_connection ? 1L : 0L);
    // FRESH_CONNECT would otherwise stick to the handle and make later requests open new
    // connections too. The destructor clears it even when perform() throws.
    struct Reset {
        CURL* h;
        ~Reset() { curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 0L); }
    } reset{handle_};
    return perform(url, headers, timeout, Redirects::refused);
}

// Shared end of get() and post(), which must have chosen the method first. A response is returned
// only for a complete transfer; an HTTP error status such as 404 or 500 is still a normal return,
// left to the caller to judge.
HttpResponse HttpSession::perform(const QString& url, const HeaderList& headers, double timeout,
                                  Redirects redirects) {
    HttpResponse response;
    Collector collector{&response};
    char error[CURL_ERROR_SIZE] = {0};

    curl_slist* raw = nullptr;
    for (const auto& [name, value] : headers)
        raw = curl_slist_append(raw, (name + ": " + value).constData());
    // A header name with nothing after its colon removes a header libcurl would add itself. Here
    // that is "Expect: 100-continue", which can make a larger POST wait for an interim reply
    // before its body goes out.
    raw = curl_slist_append(raw, "Expect:");
    std::unique_ptr<curl_slist, SlistDeleter> list(raw);

    const QByteArray target = url.toUtf8();
    // A time-out of 2.5 gives 2500 ms to connect, 3 s of allowed stall (whole seconds, rounded up)
    // and 7500 ms for the whole request. The minimum of 1 matters because libcurl reads 0 as its
    // own default or as no limit at all.
    const long millis = std::max(1L, static_cast<long>(std::lround(timeout * 1000.0)));
    const long seconds = std::max(1L, static_cast<long>(std::ceil(timeout)));
    curl_easy_setopt(handle_, CURLOPT_URL, target.constData());
    curl_easy_setopt(handle_, CURLOPT_FOLLOWLOCATION, redirects == Redirects::followed ? 1L : 0L);
    curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, list.get());
    curl_easy_setopt(handle_, CURLOPT_CONNECTTIMEOUT_MS, millis);
    // A reply that stalls (under one byte per second) for the time-out fails the request.
    curl_easy_setopt(handle_, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle_, CURLOPT_LOW_SPEED_TIME, seconds);
    // A reply that trickles in just fast enough never stalls: the whole request has a deadline too.
    curl_easy_setopt(handle_, CURLOPT_TIMEOUT_MS, millis * kDeadlineFactor);
    curl_easy_setopt(handle_, CURLOPT_WRITEDATA, &collector);
    curl_easy_setopt(handle_, CURLOPT_HEADERDATA, &collector);
    curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, error);

    const CURLcode code = curl_easy_perform(handle_);
    // The error buffer and the header list are local to this call, so both are detached from the
    // handle before they go out of scope.
    curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, nullptr);
    // Tested before the result code: a transfer stopped by a callback also ends with an error
    // code, and would otherwise be reported as a transport failure.
    if (collector.too_large)
        throw ModemError("Reply cannot be read: larger than " + std::to_string(kMaxReplyBytes) + " bytes");
    if (code != CURLE_OK) {
        // libcurl does not fill the error buffer for every failure, so the general text for the
        // code stands in when it is empty.
        const QString detail =
            error[0] ? QString::fromUtf8(error) : QString::fromUtf8(curl_easy_strerror(code));
        throw TransportError(detail.toStdString());
    }
    // libcurl takes a connection closed inside the header block for the end of an empty reply.
    if (!collector.header_ended)
        throw TransportError("Connection closed before the end of the reply's headers");
    long status = 0;
    curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status);
    response.status = status;
    curl_easy_getinfo(handle_, CURLINFO_REDIRECT_COUNT, &response.redirect_count);
    char* effective = nullptr;
    curl_easy_getinfo(handle_, CURLINFO_EFFECTIVE_URL, &effective);
    response.url = effective ? QString::fromUtf8(effective) : url;
    // The whole range from 300 to 399 counts as a redirect here, so a 304 throws as well. The test
    // comes last because the message needs the reason collected from the headers.
    if (redirects == Redirects::refused && status >= 300 && status <= 399)
        throw RedirectError((QString::number(status) + QStringLiteral(" Redirect not followed: ") +
                             QString::fromLatin1(response.reason) + QStringLiteral(" for url: ") + url)
                                .toStdString());
    return response;
}

// libcurl builds this list for the caller, who must free it. Each line is copied into the result
// first, so nothing returned points into the freed list.
QList<QByteArray> HttpSession::cookies() const {
    QList<QByteArray> out;
    curl_slist* list = nullptr;
    if (curl_easy_getinfo(handle_, CURLINFO_COOKIELIST, &list) == CURLE_OK) {
        for (curl_slist* it = list; it; it = it->next)
            out.append(QByteArray(it->data));
        curl_slist_free_all(list);
    }
    return out;
}

std::unique_ptr<HttpSession> build_session(const QString& source_ip) {
    return std::make_unique<HttpSession>(source_ip);
}

}  // namespace parlune::modem
