// SPDX-License-Identifier: GPL-3.0-or-later
// The libcurl side of the transport (proxy mode 3) and requests that are not
// form posts, which take the same proxy routes as the form requests.
#include "Gbk.h"
#include "ut_Vorqnet.h"

#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <string_view>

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

// The head of the reply as it comes: its status line (0 until one came) and
// its fields.
struct ReplyHead
{
    int status = 0;
    QList<std::pair<QString, QString>> *headers;
};

size_t appendHeader(char *data, size_t size, size_t count, void *target)
{
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    const qsizetype colon = line.indexOf(':');
    auto *head = static_cast<ReplyHead *>(target);
    if (line.startsWith("HTTP/")) {
        head->headers->clear(); // an interim head comes first
        const qsizetype space = line.indexOf(' ');
        bool ok = false;
        const int status = space > 0 ? line.mid(space + 1, 3).toInt(&ok) : 0;
        head->status = ok ? status : -1;
    } else if (colon > 0) {
        head->headers->append({QString::fromLatin1(line.left(colon).trimmed()),
                               QString::fromLatin1(line.mid(colon + 1).trimmed())});
    }
    return size * count;
}

// The proxy a curl request takes (`address` empty: none) and what a failure
// names it; the credentials are the ones that proxy asks for.
struct CurlProxy
{
    QByteArray address;
    QByteArray user;
    QByteArray pass;
    QString text; // "代理服务器(host:port)"
    bool http = false; // an HTTP proxy (not SOCKS): asked for a tunnel first
};

CurlProxy namedProxy(const QString &address, const QString &user, const QString &pass)
{
    if (address.isEmpty())
        return {};
    // Without a scheme libcurl takes an HTTP proxy, on port 1080 when none is given.
    const QUrl url(address.contains(u"://"_s) ? address : u"http://"_s + address);
    const bool http = url.scheme().startsWith(u"http"_s, Qt::CaseInsensitive);
    return {address.toUtf8(), user.toUtf8(), pass.toUtf8(), NetPeerText(true, url.host(), url.port(1080)), http};
}

// The proxy of the system's settings for a request to `host`, read the way
// libcurl reads it (http_proxy, all_proxy, ALL_PROXY; no_proxy, NO_PROXY) and
// handed to libcurl by name, so a failure can say which of the two failed.
CurlProxy environmentProxy(const TskNetProxy &record, const QString &host)
{
    QString address;
    for (const char *name : {"http_proxy", "all_proxy", "ALL_PROXY"}) {
        address = qEnvironmentVariable(name).trimmed();
        if (!address.isEmpty())
            break;
    }
    QString bypass = qEnvironmentVariable("no_proxy");
    if (bypass.isEmpty())
        bypass = qEnvironmentVariable("NO_PROXY");
    for (QString entry : bypass.split(u',', Qt::SkipEmptyParts)) {
        entry = entry.trimmed();
        if (entry.startsWith(u'.'))
            entry.remove(0, 1);
        if (entry == u"*"_s || host.compare(entry, Qt::CaseInsensitive) == 0
            || host.endsWith(u'.' + entry, Qt::CaseInsensitive))
            return {};
    }
    return namedProxy(address, record.ProxyUser, record.ProxyPass);
}

// The words for a failure libcurl reports without a status line.
QString curlReason(CURLcode rc, long osError)
{
    switch (rc) {
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_ABORTED_BY_CALLBACK: return u"等待超时"_s;
    case CURLE_GOT_NOTHING: return u"对方关闭了连接"_s;
    case CURLE_PARTIAL_FILE: return u"应答不完整"_s;
    case CURLE_WEIRD_SERVER_REPLY: return u"应答无效"_s;
    case CURLE_BAD_CONTENT_ENCODING: return u"应答无法解压"_s;
    default: break;
    }
    if (osError != 0)
        return SocketErrorText(int(osError));
    switch (rc) {
    case CURLE_COULDNT_CONNECT: return SocketErrorText(ECONNREFUSED);
    case CURLE_SEND_ERROR: return u"发送出错"_s;
    case CURLE_RECV_ERROR: return u"接收出错"_s;
    default: return u"网络错误(代码"_s + QString::number(int(rc)) + u')';
    }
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

int countWritten(CURL *, curl_infotype type, char *text, size_t size, void *data)
{
    auto *w = static_cast<Written *>(data);
    // The CONNECT that asks a proxy for the tunnel is no part of the request.
    if (type == CURLINFO_HEADER_OUT && size >= 8 && std::string_view(text, 8) == "CONNECT ")
        return 0;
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

// How a request goes through an HTTP proxy: in a CONNECT tunnel, or handed
// to the proxy to forward; the service's hearing is forwarded too, its
// status given as it came (HearService reads the answer itself).
enum class ProxyWay { None, Tunnel, Forward, ForwardHearing };

// One request on `curl` (reset first, so its connections are reused) to
// request.host and request.port. Nothing when the proxy refused a tunnel to
// that port (403 or 405 to CONNECT) or does not tunnel at all (501).
std::optional<HttpExchangeReply> performOnce(void *handle, const QString &url, const HttpExchangeRequest &request,
                                             const CurlProxy &proxy, ProxyWay way, int timeoutMs)
{
    CURL *curl = static_cast<CURL *>(handle);
    const QByteArray address = url.toUtf8();
    const QString service = NetPeerText(false, request.host, request.port);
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
    ReplyHead head{0, &reply.headers};
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, appendHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &head);
    // Always named: an empty one keeps libcurl from the environment's.
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.address.constData());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
    if (!proxy.user.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxy.user.constData());
        curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxy.pass.constData());
    }
    // In a tunnel every status line that comes back is the service's: the
    // proxy's answer to CONNECT never reaches the head read below.
    if (way == ProxyWay::Tunnel) {
        curl_easy_setopt(curl, CURLOPT_HTTPPROXYTUNNEL, 1L);
        curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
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
    const bool wholeWritten = written.head && written.body >= curl_off_t(request.body.size());
    const bool viaProxy = !proxy.address.isEmpty();

    // The proxy's answer to CONNECT, when it refused the tunnel: nothing of
    // the request went, so the service never had it.
    long connectCode = 0;
    if (way == ProxyWay::Tunnel)
        curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &connectCode);
    if (head.status <= 0 && connectCode > 0 && (connectCode < 200 || connectCode > 299)) {
        CheckTunnelRefusal(int(connectCode), proxy.text, service);
        return std::nullopt;
    }

    // A status line came back: the request was answered, whatever broke
    // after it. Direct, in a tunnel and through SOCKS5 it is the
    // service's; a proxy that forwards the request answers in its stead.
    const bool forwarded = way == ProxyWay::Forward || way == ProxyWay::ForwardHearing;
    if (head.status > 0) {
        const int status =
            way == ProxyWay::Forward ? ForwardedStatus(head.status, proxy.text, service) : head.status;
        if (rc != CURLE_OK && status >= 200 && status <= 299) {
            long osError = 0;
            curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &osError);
            throw ENetError((viaProxy ? proxy.text : service) + u"的应答中断："_s + curlReason(rc, osError),
                            ENetError::ReplyLost);
        }
        if (rc != CURLE_OK)
            reply.body.clear(); // a refusal or an error page, cut short
        reply.status = status;
        return reply;
    }
    // An answer without a status line after the whole request: whoever
    // wrote it had the request, and the service may have taken it.
    if (rc == CURLE_OK)
        throw ENetError((forwarded ? proxy.text : service) + u"的应答无效"_s,
                        wholeWritten ? ENetError::ReplyLost : ENetError::Failed);

    long osError = 0;
    curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &osError);
    const QString reason = curlReason(rc, osError);
    // Through a proxy a request went to the proxy first: what failed before
    // it was written whole failed there.
    const QString peer = viaProxy ? proxy.text : service;
    // The connection broke: through a proxy it is the proxy's that did,
    // whether it closed it itself or passed on the service's close.
    if (wholeWritten)
        throw ENetError((viaProxy ? proxy.text : service) + u"的应答中断："_s + reason, ENetError::ReplyLost);
    switch (rc) {
    case CURLE_COULDNT_RESOLVE_PROXY:
        throw ENetError(u"找不到"_s + proxy.text + u"的地址"_s);
    case CURLE_COULDNT_RESOLVE_HOST:
        throw ENetError(u"找不到服务器("_s + request.host + u")的地址"_s);
    case CURLE_COULDNT_CONNECT:
        throw ENetError(u"连接"_s + peer + u"失败："_s + reason, ENetError::NotOpened);
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_ABORTED_BY_CALLBACK:
        if (!written.head)
            throw ENetError(u"连接"_s + peer + u"失败：连接超时"_s, ENetError::NotOpened);
        break;
    case CURLE_PROXY: {
        long code = 0;
        curl_easy_getinfo(curl, CURLINFO_PROXY_ERROR, &code);
        switch (code) {
        case CURLPX_USER_REJECTED:
        case CURLPX_NO_AUTH:
        case CURLPX_REQUEST_FAILED:
            throw ENetError(proxy.text + u"拒绝了用户名或密码"_s);
        case CURLPX_REPLY_CONNECTION_REFUSED:
        case CURLPX_REPLY_HOST_UNREACHABLE:
        case CURLPX_REPLY_NETWORK_UNREACHABLE:
        case CURLPX_REPLY_GENERAL_SERVER_FAILURE:
        case CURLPX_REPLY_TTL_EXPIRED:
            throw ENetError(proxy.text + u"无法连接到"_s + service, ENetError::NotOpened);
        case CURLPX_CLOSED:
        case CURLPX_RECV_CONNECT:
        case CURLPX_RECV_AUTH:
        case CURLPX_RECV_REQACK:
        case CURLPX_SEND_CONNECT:
        case CURLPX_SEND_AUTH:
        case CURLPX_SEND_REQUEST:
            throw ENetError(u"与"_s + proxy.text + u"的连接中断"_s, ENetError::NotOpened);
        default:
            throw ENetError(proxy.text + u"拒绝连接"_s + service);
        }
    }
    default:
        break;
    }
    // Broken before the request was written whole: the service never had it.
    throw ENetError(u"向"_s + peer + u"发送请求失败："_s + reason, ENetError::NotOpened);
}

QString urlOf(const QString &host, int port, const QString &path)
{
    return u"http://"_s + host + u':' + QString::number(port) + (path.startsWith(u'/') ? path : u'/' + path);
}

// One request: through an HTTP proxy in a tunnel, forwarded where the proxy
// refuses a tunnel to the service's port (`heard` set once the service was
// heard for it).
HttpExchangeReply perform(void *handle, const QString &url, const HttpExchangeRequest &request,
                          const CurlProxy &proxy, int timeoutMs = 0, bool *heard = nullptr)
{
    if (!proxy.http)
        return *performOnce(handle, url, request, proxy, ProxyWay::None, timeoutMs);
    if (auto reply = performOnce(handle, url, request, proxy, ProxyWay::Tunnel, timeoutMs))
        return *std::move(reply);
    // The proxy forwards: the service is heard through it first.
    if (request.hearing) {
        const ServiceHearing &hearing = *request.hearing;
        HearService(
            hearing,
            [&] {
                HttpExchangeRequest heard;
                heard.host = request.host;
                heard.port = request.port;
                heard.path = hearing.path;
                heard.headers = hearing.headers;
                heard.body = hearing.body;
                const HttpExchangeReply reply = *performOnce(handle, urlOf(request.host, request.port, hearing.path),
                                                             heard, proxy, ProxyWay::ForwardHearing, timeoutMs);
                return std::pair{reply.status, reply.body};
            },
            proxy.text, NetPeerText(false, request.host, request.port));
        if (heard)
            *heard = true;
        try {
            return *performOnce(handle, url, request, proxy, ProxyWay::Forward, timeoutMs);
        } catch (const ENetError &e) {
            throw e.AfterHearing();
        }
    }
    return *performOnce(handle, url, request, proxy, ProxyWay::Forward, timeoutMs);
}

// The head of a request on the socket route that closes its connection
// after it (HttpExchange, the hearing).
QByteArray closingHead(const QByteArray &method, const QString &path, const QString &host, int port,
                       const QList<std::pair<QByteArray, QByteArray>> &headers, qsizetype bodySize)
{
    QByteArray head = method + ' ' + (path.startsWith(u'/') ? path : u'/' + path).toUtf8() + " HTTP/1.0\r\nHost: "
                      + host.toUtf8() + ':' + QByteArray::number(port) + "\r\n";
    for (const auto &[name, value] : headers)
        head += name + ": " + value + "\r\n";
    return head + "User-Agent: " + gbk::encode(ExeName()) + "\r\nAccept-Encoding: gzip, deflate\r\nContent-Length: "
           + QByteArray::number(bodySize) + "\r\nConnection: close\r\n\r\n";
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
    request.host = FTarget.Host;
    request.port = FTarget.Port;
    request.hearing = FormServiceHearing();
    FHeard = false;
    const HttpExchangeReply reply = perform(FHandle, urlOf(FTarget.Host, FTarget.Port, AService), request,
                                            environmentProxy(FTarget, FTarget.Host), 0, &FHeard);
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

void TUTHttpTcpClient::HearThroughProxy(const ServiceHearing &hearing, const TskNetProxy &proxy)
{
    HearService(
        hearing,
        [&] {
            TUTHttpTcpClient tcp;
            tcp.ConnectForwarding(proxy);
            QByteArray body;
            const int status = tcp.Exchange(
                closingHead("POST", hearing.path, proxy.Host, proxy.Port, hearing.headers, hearing.body.size())
                    + hearing.body,
                body, nullptr, true);
            return std::pair{status, body};
        },
        NetPeerText(true, proxy.ProxyHost, proxy.ProxyPort), NetPeerText(false, proxy.Host, proxy.Port));
}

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

    HttpExchangeReply reply;
    if (route.ProxyMode == 3 || route.ProxyMode == -1) {
        initCurl();
        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
        if (!curl)
            throw ENetError(u"无效的请求"_s);
        const HttpExchangeRoute &r = request.route;
        const CurlProxy proxy
            = route.ProxyMode == -1
                  ? namedProxy(u"http://"_s + r.proxyHost + u':' + QString::number(r.proxyPort), r.proxyUser, r.proxyPass)
                  : environmentProxy(route, request.host);
        RetryWhileNotOpened([&] {
            reply = perform(curl.get(), urlOf(request.host, request.port, request.path), request, proxy,
                            request.route.timeoutMs);
        });
        return reply;
    }
    if (route.ProxyMode < 0 || route.ProxyMode > 2)
        throw ENetError(u"未知的代理方式 "_s + QString::number(route.ProxyMode));

    const QByteArray head = closingHead(request.method, request.path, request.host, request.port, request.headers,
                                        request.body.size());
    RetryWhileNotOpened([&] {
        TUTHttpTcpClient tcp;
        bool heard = false;
        switch (route.ProxyMode) {
        case 0:
            tcp.Connect(route.Host, route.Port);
            break;
        case 1:
            tcp.ConnectHttpProxy(route);
            if (tcp.Forwarding() && request.hearing) {
                TUTHttpTcpClient::HearThroughProxy(*request.hearing, route);
                heard = true;
            }
            break;
        case 2:
            tcp.Connect(route.ProxyHost, route.ProxyPort, true);
            tcp.ConnectSocks5(route);
            break;
        }
        reply = {};
        try {
            reply.status = tcp.Exchange(head + request.body, reply.body, &reply.headers);
        } catch (const ENetError &e) {
            if (!heard)
                throw;
            throw e.AfterHearing();
        }
    });
    return reply;
}

} // namespace vq
