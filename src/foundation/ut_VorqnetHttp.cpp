// SPDX-License-Identifier: GPL-3.0-or-later
// The libcurl side of the transport (proxy mode 3) and requests that are not
// form posts, which take the same proxy routes as the form requests.
#include "Gbk.h"
#include "ut_Vorqnet.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <mutex>

using namespace Qt::StringLiterals;

namespace vq {

namespace {

void initCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t appendBody(char *data, size_t size, size_t count, void *target)
{
    static_cast<QByteArray *>(target)->append(data, qsizetype(size * count));
    return size * count;
}

size_t appendHeader(char *data, size_t size, size_t count, void *target)
{
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    const qsizetype colon = line.indexOf(':');
    auto *headers = static_cast<QList<std::pair<QString, QString>> *>(target);
    if (line.startsWith("HTTP/"))
        headers->clear(); // a proxy's or an interim head comes first
    else if (colon > 0)
        headers->append({QString::fromLatin1(line.left(colon).trimmed()),
                         QString::fromLatin1(line.mid(colon + 1).trimmed())});
    return size * count;
}

// The proxy a curl request takes: `address` empty for the environment's
// (http_proxy, no_proxy); the credentials are the ones that proxy asks for.
struct CurlProxy
{
    QByteArray address;
    QByteArray user;
    QByteArray pass;
};

CurlProxy environmentProxy(const TskNetProxy &record)
{
    return {{}, record.ProxyUser.toUtf8(), record.ProxyPass.toUtf8()};
}

struct Silence
{
    int limitMs;
    curl_off_t moved; // bytes up and down so far
    std::chrono::steady_clock::time_point since;
};

int silentTooLong(void *data, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up)
{
    auto *s = static_cast<Silence *>(data);
    const auto now = std::chrono::steady_clock::now();
    if (down + up != s->moved) {
        s->moved = down + up;
        s->since = now;
        return 0;
    }
    return now - s->since > std::chrono::milliseconds(s->limitMs) ? 1 : 0;
}

// What of a request curl has put on the wire: a request written whole and
// then failed may have reached the service.
struct Written
{
    bool head = false;
    curl_off_t body = 0;
};

int countWritten(CURL *, curl_infotype type, char *, size_t size, void *data)
{
    auto *w = static_cast<Written *>(data);
    if (type == CURLINFO_HEADER_OUT) {
        // A new attempt (curl retries a connection found dead) starts over.
        if (!w->head || w->body > 0)
            *w = {};
        w->head = true;
    } else if (type == CURLINFO_DATA_OUT) {
        w->body += curl_off_t(size);
    }
    return 0;
}

// One request on `curl` (reset first, so its connections are reused).
HttpExchangeReply perform(void *handle, const QString &url, const HttpExchangeRequest &request,
                          const CurlProxy &proxy, int timeoutMs = 0)
{
    CURL *curl = static_cast<CURL *>(handle);
    const QByteArray address = url.toUtf8();
    const QByteArray agent = ExeName().toUtf8();
    NetTimeouts timeouts = netTimeouts();
    if (timeoutMs > 0)
        timeouts = {timeoutMs, timeoutMs};
    HttpExchangeReply reply;

    curl_slist *headers = curl_slist_append(nullptr, "Expect:");
    for (const auto &[name, value] : request.headers)
        headers = curl_slist_append(headers, QByteArray(name + ": " + value).constData());
    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    if (request.method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.constData());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(request.body.size()));
        // Curl posts again, on its own, a request whose kept-alive connection
        // closed before any answer: the service may have taken it, and the
        // message would go out twice. A post never reuses a connection, so
        // it never meets one that died.
        curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    } else if (request.method != "GET") {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.constData());
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.constData());
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(timeouts.connectMs));
    // Like the socket route, only a silence fails a request: a long download
    // that keeps moving is no time-out. Curl counts this in whole seconds.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, std::max(1L, long(timeouts.ioMs + 999) / 1000));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, appendHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply.headers);
    if (!proxy.address.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_PROXY, proxy.address.constData());
        curl_easy_setopt(curl, CURLOPT_PROXYTYPE, long(CURLPROXY_HTTP));
        curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
    }
    if (!proxy.user.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxy.user.constData());
        curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxy.pass.constData());
    }
    // A route with a time-out of its own fails on that much silence, to
    // the millisecond rather than by curl's averaged speed over seconds.
    Silence silence{timeoutMs, 0, std::chrono::steady_clock::now()};
    if (timeoutMs > 0) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, silentTooLong);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &silence);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }
    // Only the debug callback sees what went out; it prints nothing.
    Written written;
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, countWritten);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &written);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    const CURLcode rc = curl_easy_perform(curl);
    curl_slist_free_all(headers);
    const bool replyLost = written.head && written.body >= curl_off_t(request.body.size());
    if (rc == CURLE_ABORTED_BY_CALLBACK)
        throw ENetError(u"发送请求失败: 等待应答超时 ("_s + QString::number(timeoutMs) + u" ms)"_s, replyLost);
    if (rc != CURLE_OK)
        throw ENetError(u"发送请求失败: "_s + QString::fromUtf8(curl_easy_strerror(rc)), replyLost);
    long status = -1;
    if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK)
        throw ENetError(u"协议错误"_s);
    reply.status = int(status);
    return reply;
}

QString urlOf(const QString &host, int port, const QString &path)
{
    return u"http://"_s + host + u':' + QString::number(port) + (path.startsWith(u'/') ? path : u'/' + path);
}

} // namespace

// --- TIEHttpClient -----------------------------------------------------------

TIEHttpClient::TIEHttpClient()
{
    initCurl();
}

TIEHttpClient::~TIEHttpClient()
{
    Close();
}

bool TIEHttpClient::Connect(const QString &host, int port)
{
    Close();
    FTarget = NetProxyCopy();
    FTarget.Host = host;
    FTarget.Port = port;
    FHandle = curl_easy_init();
    if (!FHandle)
        throw ENetError(u"无效的请求"_s);
    return true;
}

int TIEHttpClient::Post(const QString &AService, const QStringList &AHeaders, const QStringList &ARequest,
                        QStringList &AResponse)
{
    Q_UNUSED(AHeaders);
    if (!FHandle)
        throw ENetError(u"无效的请求"_s);
    HttpExchangeRequest request;
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = gbk::encode(ARequest.join(u'&'));
    const HttpExchangeReply reply
        = perform(FHandle, urlOf(FTarget.Host, FTarget.Port, AService), request, environmentProxy(FTarget));
    AResponse = SplitTextLines(gbk::decode(reply.body));
    return reply.status;
}

void TIEHttpClient::Close()
{
    if (FHandle)
        curl_easy_cleanup(static_cast<CURL *>(FHandle));
    FHandle = nullptr;
}

// --- HttpExchange ------------------------------------------------------------

QString HttpExchangeReply::header(const QString &name) const
{
    for (const auto &[n, v] : headers) {
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    }
    return {};
}

HttpExchangeReply HttpExchange(const HttpExchangeRequest &request)
{
    TskNetProxy route = NetProxyCopy();
    route.Host = request.host;
    route.Port = request.port;
    switch (request.route.kind) {
    case HttpExchangeRoute::ByProxyMode:
        break;
    case HttpExchangeRoute::Direct:
        route.ProxyMode = 0;
        break;
    case HttpExchangeRoute::HttpProxy:
        route.ProxyMode = -1; // libcurl, below
        break;
    }

    if (route.ProxyMode == 3 || route.ProxyMode == -1) {
        initCurl();
        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
        if (!curl)
            throw ENetError(u"无效的请求"_s);
        CurlProxy proxy = environmentProxy(route);
        if (route.ProxyMode == -1) {
            const HttpExchangeRoute &r = request.route;
            proxy = {u"http://"_s.toUtf8() + r.proxyHost.toUtf8() + ':' + QByteArray::number(r.proxyPort),
                     r.proxyUser.toUtf8(), r.proxyPass.toUtf8()};
        }
        return perform(curl.get(), urlOf(request.host, request.port, request.path), request, proxy,
                       request.route.timeoutMs);
    }

    TUTHttpTcpClient tcp;
    switch (route.ProxyMode) {
    case 0:
        tcp.Connect(route.Host, route.Port);
        break;
    case 1:
        tcp.Connect(route.ProxyHost, route.ProxyPort);
        tcp.ConnectHttpSSL(route);
        break;
    case 2:
        tcp.Connect(route.ProxyHost, route.ProxyPort);
        tcp.ConnectSocks5(route);
        break;
    default:
        throw ENetError(u"发送数据失败: 未知的代理方式 "_s + QString::number(route.ProxyMode));
    }
    QByteArray head = request.method + ' '
                      + (request.path.startsWith(u'/') ? request.path : u'/' + request.path).toUtf8()
                      + " HTTP/1.0\r\nHost: " + request.host.toUtf8() + ':' + QByteArray::number(request.port)
                      + "\r\n";
    for (const auto &[name, value] : request.headers)
        head += name + ": " + value + "\r\n";
    head += "User-Agent: " + gbk::encode(ExeName()) + "\r\nAccept-Encoding: gzip, deflate\r\nContent-Length: "
            + QByteArray::number(request.body.size()) + "\r\nConnection: close\r\n\r\n";
    HttpExchangeReply reply;
    reply.status = tcp.Exchange(head + request.body, reply.body, &reply.headers);
    return reply;
}

} // namespace vq
