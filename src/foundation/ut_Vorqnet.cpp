// SPDX-License-Identifier: GPL-3.0-or-later
#include "ut_Vorqnet.h"

#include "CrashPoints.h"
#include "Gbk.h"
#include "Inflate.h"
#include "Mime.h"
#include "ProgramFolder.h"
#include "ut_Base.h"

#include <QFileInfo>
#include <QThread>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include <zlib.h>


using namespace Qt::StringLiterals;

namespace vq {

namespace {

std::atomic<int> g_connectMs{5000};
std::atomic<int> g_ioMs{30000};
std::atomic<int> g_retryMs{10000};
thread_local NetRetryWatch *t_retryWatch = nullptr;

constexpr qsizetype HttpBlock = 2048;
constexpr qsizetype HandshakeBlock = 1024;
constexpr qsizetype MaxHeadBytes = 64 * 1024;
constexpr qsizetype MaxChunkBytes = qsizetype(1) << 30;


void setTimeout(int fd, int option, int ms)
{
    timeval tv{};
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

// Waits for `events` on a non-blocking socket; 0 on success, else an errno value.
int waitFor(int fd, short events, int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0)
            return ETIMEDOUT;
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, int(left));
        if (n > 0)
            return 0;
        if (n == 0)
            return ETIMEDOUT;
        if (errno != EINTR)
            return errno;
    }
}

// Inflates a gzip (also zlib-wrapped) or deflate (zlib-wrapped or raw) body.
QByteArray inflateBody(const QByteArray &data, bool gzip)
{
    QByteArray out;
    // Replies are short name=value texts; a body that inflates past this is no reply.
    constexpr qsizetype MaxReplySize = 64 * 1024 * 1024;
    int rc = inflateStream(data, gzip ? MAX_WBITS + 32 : MAX_WBITS, out, MaxReplySize);
    if (rc != Z_STREAM_END && rc != Z_MEM_ERROR && !gzip)
        rc = inflateStream(data, -MAX_WBITS, out, MaxReplySize);
    if (rc != Z_STREAM_END)
        throw ENetError(u"无法解压服务器的应答内容"_s);
    return out;
}

} // namespace

// --- process-wide values -----------------------------------------------------

TskNetProxy NetProxyCopy()
{
    std::lock_guard lock(NetProxyLock);
    return NetProxy;
}

void SetNetProxy(const TskNetProxy &value)
{
    std::lock_guard lock(NetProxyLock);
    NetProxy = value;
}

QString ExePath()
{
    return platform::programFolder();
}

QString ExeName()
{
    return platform::programFileName();
}

NetTimeouts netTimeouts()
{
    return {g_connectMs.load(), g_ioMs.load(), g_retryMs.load()};
}

void setNetTimeouts(const NetTimeouts &timeouts)
{
    g_connectMs = timeouts.connectMs;
    g_ioMs = timeouts.ioMs;
    g_retryMs = timeouts.retryMs;
}

ENetError::ENetError(const QString &message, bool replyLost)
    : ENetError(message, replyLost ? ReplyLost : Failed)
{
}

ENetError::ENetError(const QString &message, Kind kind)
    : std::runtime_error(message.toStdString()), m_message(message), m_kind(kind)
{
}

ENetError ENetError::WaitedOut(int ms) const
{
    ENetError e = *this;
    e.m_waitedMs = ms;
    return e;
}

ENetError ENetError::AfterHearing() const
{
    ENetError e = *this;
    e.m_heard = true;
    return e;
}

QString WaitedOutText(int waitedMs, const QString &reason)
{
    return u"连续"_s + QString::number(waitedMs / 1000.0) + u"秒无法连接："_s + reason;
}

QString SocketErrorText(int error)
{
    switch (error) {
    case ECONNREFUSED: return u"连接被拒绝"_s;
    case ETIMEDOUT: return u"连接超时"_s;
    case ECONNRESET: return u"连接被重置"_s;
    case ECONNABORTED: return u"连接被中止"_s;
    case EPIPE: return u"连接已断开"_s;
    case ENETUNREACH: return u"网络不可达"_s;
    case EHOSTUNREACH: return u"主机不可达"_s;
    case ENETDOWN: return u"网络已断开"_s;
    case EHOSTDOWN: return u"主机已关闭"_s;
    case EADDRNOTAVAIL: return u"地址不可用"_s;
    case ENOTCONN: return u"连接未建立"_s;
    default: return u"网络错误(代码"_s + QString::number(error) + u')';
    }
}

QString NetPeerText(bool proxy, const QString &host, int port)
{
    return (proxy ? u"代理服务器("_s : u"服务器("_s) + host + u':' + QString::number(port) + u')';
}

// --- trying a connection again -----------------------------------------------

NetRetryWatch::NetRetryWatch(std::function<void(int, const QString &)> waiting, std::function<bool()> stop)
    : m_waiting(std::move(waiting)), m_stop(std::move(stop)), m_outer(t_retryWatch)
{
    t_retryWatch = this;
}

NetRetryWatch::~NetRetryWatch()
{
    t_retryWatch = m_outer;
}

QString NetRetryWatch::WaitingText(int attempt)
{
    return u"连接中断，正在重试("_s + QString::number(attempt) + u")…"_s;
}

namespace {

std::mutex g_retryClockLock;
RetryClock g_retryClock;

RetryClock CurrentRetryClock()
{
    {
        std::lock_guard lock(g_retryClockLock);
        if (g_retryClock.now && g_retryClock.sleep)
            return g_retryClock;
    }
    using namespace std::chrono;
    return {[] { return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count(); },
            [](qint64 ms) { QThread::msleep(unsigned(ms)); }};
}

} // namespace

RetryClock SetRetryClock(RetryClock clock)
{
    std::lock_guard lock(g_retryClockLock);
    return std::exchange(g_retryClock, std::move(clock));
}

void RetryWhileNotOpened(const std::function<void()> &attempt)
{
    const RetryClock clock = CurrentRetryClock();
    const qint64 start = clock.now();
    const qint64 budget = g_retryMs.load();
    qint64 pause = 50;
    for (int next = 2;; ++next) {
        try {
            attempt();
            return;
        } catch (const ENetError &e) {
            if (!e.notOpened())
                throw;
            const qint64 spent = clock.now() - start;
            // Tried for the whole wait: the way stays closed. (Without a
            // wait a failure is just that request's.)
            if (spent >= budget) {
                if (budget > 0)
                    throw e.WaitedOut(int(budget));
                throw;
            }
            NetRetryWatch *watch = t_retryWatch;
            if (watch && watch->m_waiting)
                watch->m_waiting(next, e.message());
            // The pause ends at once when the job or the program stops.
            const qint64 until = clock.now() + std::min(pause, budget - spent);
            for (qint64 now = clock.now(); now < until; now = clock.now()) {
                if (WorkersStopping() || (watch && watch->m_stop && watch->m_stop()))
                    throw;
                clock.sleep(std::clamp<qint64>(until - now, 1, 20));
            }
            pause = std::min<qint64>(pause * 2, 2000);
        }
    }
}

QString ResolveHostText(const QString &host)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *result = nullptr;
    QString text = u"127.0.0.1"_s;
    if (::getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &result) == 0) {
        for (addrinfo *a = result; a; a = a->ai_next) {
            char buffer[INET_ADDRSTRLEN] = {};
            const auto *in = reinterpret_cast<const sockaddr_in *>(a->ai_addr);
            if (::inet_ntop(AF_INET, &in->sin_addr, buffer, sizeof buffer))
                text = QString::fromLatin1(buffer);
        }
        ::freeaddrinfo(result);
    }
    return text;
}

QStringList SplitTextLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

// --- TUTTcpClient ------------------------------------------------------------

TUTTcpClient::~TUTTcpClient()
{
    Close();
}

QString TUTTcpClient::PeerText() const
{
    return NetPeerText(FToProxy, FHost, FPort);
}

bool TUTTcpClient::Connect(const QString &host, int port, bool proxy)
{
    Close();
    FHost = host;
    FPort = port;
    FToProxy = proxy;
    FViaProxy = proxy ? PeerText() : QString();
    FForwarding = false;

    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(quint16(port));
    // A dotted address parses as it is; a name is resolved and its first
    // address used.
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *result = nullptr;
    const int rc = ::getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &result);
    if (rc != 0 || !result) {
        // A name server that did not answer may answer the next time; a
        // name that does not exist will not.
        const bool again = rc == EAI_AGAIN || (rc == EAI_SYSTEM && errno != 0);
        throw ENetError(u"找不到"_s + (proxy ? u"代理服务器("_s : u"服务器("_s) + host + u")的地址"_s,
                        again ? ENetError::NotOpened : ENetError::Failed);
    }
    server.sin_addr = reinterpret_cast<const sockaddr_in *>(result->ai_addr)->sin_addr;
    ::freeaddrinfo(result);

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        throw ENetError(u"创建套接字失败"_s);

    int error = 0;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&server), sizeof server) < 0) {
        error = errno;
        if (error == EINPROGRESS) {
            error = waitFor(fd, POLLOUT, g_connectMs);
            if (error == 0) {
                socklen_t length = sizeof error;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
            }
        }
    }
    if (error != 0) {
        ::close(fd);
        throw ENetError(u"连接"_s + NetPeerText(proxy, ResolveHostText(host), port) + u"失败："_s
                            + SocketErrorText(error),
                        ENetError::NotOpened);
    }

    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    setTimeout(fd, SO_RCVTIMEO, g_ioMs);
    setTimeout(fd, SO_SNDTIMEO, g_ioMs);
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    FClient = fd;
    FConnected = true;
    FCloseAnnounced = false;
    return true;
}

void TUTTcpClient::Close()
{
    if (FClient >= 0) {
        ::shutdown(FClient, SHUT_RDWR);
        ::close(FClient);
        FClient = -1;
    }
    FConnected = false;
    FCloseAnnounced = false;
}

bool TUTTcpClient::PeerClosed() const
{
    if (FClient < 0 || !FConnected)
        return false;
    if (FCloseAnnounced)
        return true;
    // Anything readable between requests is either the close or bytes that
    // belong to no request of ours; either way the connection is done.
    pollfd p{FClient, POLLIN | POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0;
}

bool TUTTcpClient::AnswerWaiting() const
{
    if (FClient < 0)
        return false;
    char byte = 0;
    ssize_t n = 0;
    do
        n = ::recv(FClient, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    return n > 0;
}

void TUTTcpClient::SendBuffer(const char *data, qsizetype length)
{
    qsizetype sent = 0;
    while (sent < length) {
        const ssize_t n = ::send(FClient, data + sent, size_t(length - sent), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int error = (errno == EAGAIN || errno == EWOULDBLOCK) ? ETIMEDOUT : errno;
            throw ENetError(u"向"_s + PeerText() + u"发送请求失败："_s + SocketErrorText(error),
                            ENetError::NotOpened);
        }
        sent += n;
    }
}

void TUTTcpClient::SendStream(const QByteArray &data)
{
    for (qsizetype at = 0; at < data.size(); at += HttpBlock)
        SendBuffer(data.constData() + at, qMin(HttpBlock, data.size() - at));
}

bool TUTTcpClient::SendBuf(const QByteArray &data)
{
    qsizetype sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(FClient, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int error = (errno == EAGAIN || errno == EWOULDBLOCK) ? ETIMEDOUT : errno;
            throw ENetError(u"与"_s + PeerText() + u"的连接中断："_s + SocketErrorText(error), ENetError::NotOpened);
        }
        sent += n;
    }
    return true;
}

QByteArray TUTTcpClient::ReceiveSome(qsizetype max, const QString &prefix, ENetError::Kind kind)
{
    QByteArray buffer(max, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::recv(FClient, buffer.data(), size_t(max), 0);
        if (n >= 0) {
            buffer.truncate(n);
            return buffer;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            throw ENetError(prefix + u"等待超时"_s, kind);
        throw ENetError(prefix + SocketErrorText(errno), kind);
    }
}

QByteArray TUTTcpClient::ReceiveExact(qsizetype count, const QString &prefix, ENetError::Kind kind)
{
    QByteArray data;
    while (data.size() < count) {
        const QByteArray block = ReceiveSome(count - data.size(), prefix, kind);
        if (block.isEmpty())
            break;
        data += block;
    }
    return data;
}

bool TUTTcpClient::RecvBuf(QByteArray &data)
{
    data.clear();
    for (;;) {
        const QByteArray block = ReceiveSome(HandshakeBlock, u"与"_s + PeerText() + u"的连接中断："_s);
        if (block.isEmpty()) {
            QThread::msleep(20);
            break;
        }
        data += block;
        if (block.size() < HandshakeBlock)
            break;
    }
    return true;
}

namespace {

// What a proxy's refusal of the way to the service says, and whether the
// way may open on another try.
ENetError proxyCouldNotReach(const QString &proxyText, const QString &serviceText)
{
    return ENetError(proxyText + u"无法连接到"_s + serviceText, ENetError::NotOpened);
}

ENetError proxyCouldNotReach(const QString &proxyText, const TskNetProxy &target)
{
    return proxyCouldNotReach(proxyText, NetPeerText(false, target.Host, target.Port));
}

ENetError proxyRefusedCredentials(const QString &proxyText)
{
    return ENetError(proxyText + u"拒绝了用户名或密码"_s);
}

// A request for a proxy that forwards it: the request line carries the
// service's address, and the proxy's credentials go with it.
QByteArray forwardedRequest(const QByteArray &request, const TskNetProxy &route)
{
    const qsizetype lineEnd = request.indexOf("\r\n");
    const qsizetype space = request.indexOf(' ');
    if (lineEnd < 0 || space < 0 || space > lineEnd)
        return request;
    QByteArray out = request.left(space + 1) + "http://" + route.Host.toUtf8() + ':'
                     + QByteArray::number(route.Port) + request.mid(space + 1, lineEnd - space - 1) + "\r\n";
    if (!route.ProxyUser.isEmpty())
        out += "Proxy-Authorization: Basic "
               + Base64Encode(gbk::encode(route.ProxyUser + u':' + route.ProxyPass)).toLatin1() + "\r\n";
    return out + request.mid(lineEnd + 2);
}

} // namespace

void CheckTunnelRefusal(int code, const QString &proxyText, const QString &serviceText)
{
    switch (code) {
    case 401:
    case 407:
        throw proxyRefusedCredentials(proxyText);
    case 403:
    case 405: // no tunnel to this port,
    case 501: // or no tunnels at all: the proxy forwards the request itself
        return;
    default:
        // The proxy's own answer to CONNECT: nothing of the request has gone
        // through a tunnel not opened, so a 5xx (it could not connect, or
        // is busy) leaves the service without it, and it may go again.
        if (code >= 500 && code <= 599)
            throw proxyCouldNotReach(proxyText, serviceText);
        throw ENetError(proxyText + u"拒绝连接"_s + serviceText + u"(HTTP "_s + QString::number(code) + u')');
    }
}

int ForwardedStatus(int status, const QString &proxyText, const QString &serviceText)
{
    if (status == 401 || status == 407)
        throw proxyRefusedCredentials(proxyText);
    if (status >= 500 && status <= 599)
        throw ENetError(proxyText + u"未收到"_s + serviceText + u"的有效应答(HTTP "_s + QString::number(status) + u')',
                        ENetError::ReplyLost);
    return status;
}

void HearService(const ServiceHearing &hearing, const std::function<std::pair<int, QByteArray>()> &exchange,
                 const QString &proxyText, const QString &serviceText)
{
    try {
        const auto [status, body] = exchange();
        if (status == 401 || status == 407)
            throw proxyRefusedCredentials(proxyText);
        // The service's own refusal of a call may come with a 5xx: its
        // words, not the status, tell whose answer it is.
        if (hearing.heard && hearing.heard(status, body))
            return;
    } catch (const ENetError &e) {
        // The proxy gone or refusing the password speaks for itself; what
        // else broke (its 5xx, a connection it closed) is no answer of the
        // service either.
        if (!e.replyLost())
            throw;
    }
    throw proxyCouldNotReach(proxyText, serviceText);
}

bool TUTTcpClient::ConnectHttpSSL(const TskNetProxy &proxy)
{
    QString head = u"CONNECT "_s + proxy.Host + u':' + QString::number(proxy.Port) + u" HTTP/1.0\r\n"_s
                   + u"User-Agent: vq/1.0\r\n"_s + u"Proxy-Connection: Keep-Alive\r\n"_s;
    if (!proxy.ProxyUser.isEmpty())
        head += u"Proxy-authorization:basic "_s
                + Base64Encode(gbk::encode(proxy.ProxyUser + u':' + proxy.ProxyPass)) + u"\r\n"_s;
    head += u"\r\n"_s;
    SendBuf(gbk::encode(head));

    // The proxy's answer ends with a blank line; anything read past it would
    // belong to the tunnel, so read up to it and no further. A proxy that
    // goes away before it answers (a restart) may answer the next time.
    const QString broken = u"与"_s + PeerText() + u"的连接中断："_s;
    QByteArray answer;
    while (!answer.endsWith("\r\n\r\n") && answer.size() < MaxHeadBytes) {
        const QByteArray byte = ReceiveSome(1, broken, ENetError::NotOpened);
        if (byte.isEmpty())
            break;
        answer += byte;
    }
    if (answer.isEmpty())
        throw ENetError(broken + u"对方关闭了连接"_s, ENetError::NotOpened);
    // Any HTTP/1.x version: proxies answer CONNECT in 1.0 or 1.1 alike.
    const QByteArray status = answer.left(answer.indexOf("\r\n"));
    bool numeric = false;
    const int code = status.mid(9, 3).toInt(&numeric);
    if (!status.startsWith("HTTP/1.") || status.size() < 12 || !numeric || (status.size() > 12 && status.at(12) != ' ')
        || !answer.endsWith("\r\n\r\n"))
        throw ENetError(PeerText() + u"的应答无效"_s);
    if (code != 200) {
        CheckTunnelRefusal(code, PeerText(), NetPeerText(false, proxy.Host, proxy.Port));
        return false;
    }
    // From here on the peer is the service, through the tunnel.
    FToProxy = false;
    FHost = proxy.Host;
    FPort = proxy.Port;
    return true;
}

bool TUTTcpClient::ConnectHttpProxy(const TskNetProxy &proxy)
{
    Connect(proxy.ProxyHost, proxy.ProxyPort, true);
    if (ConnectHttpSSL(proxy))
        return true;
    // The proxy answered its refusal and may have closed this connection:
    // the requests go to it on a fresh one, for it to forward.
    ConnectForwarding(proxy);
    return true;
}

void TUTTcpClient::ConnectForwarding(const TskNetProxy &proxy)
{
    Connect(proxy.ProxyHost, proxy.ProxyPort, true);
    FForwarding = true;
    FForwardRoute = proxy;
}

bool TUTTcpClient::ConnectSocks5(const TskNetProxy &proxy)
{
    // Every step of the negotiation: a proxy that goes away meanwhile may
    // take the next try.
    const QString broken = u"与"_s + PeerText() + u"的连接中断："_s;
    auto receive = [&](qsizetype count) {
        const QByteArray data = ReceiveExact(count, broken, ENetError::NotOpened);
        if (data.size() < count)
            throw ENetError(broken + u"对方关闭了连接"_s, ENetError::NotOpened);
        return data;
    };
    SendBuf(QByteArray("\x05\x02\x00\x02", 4));
    const QByteArray choice = receive(2);
    if (choice.at(0) != 5)
        throw ENetError(PeerText() + u"的应答无效"_s);
    if (choice.at(1) != 0 && choice.at(1) != 2)
        throw ENetError(PeerText() + u"不接受本程序的认证方式"_s);

    if (choice.at(1) == 2) {
        const QByteArray user = gbk::encode(proxy.ProxyUser).left(255);
        const QByteArray pass = gbk::encode(proxy.ProxyPass).left(255);
        QByteArray auth;
        auth += char(1);
        auth += char(user.size());
        auth += user;
        auth += char(pass.size());
        auth += pass;
        SendBuf(auth);
        const QByteArray answer = ReceiveExact(2, broken, ENetError::NotOpened);
        // A proxy that closes rather than answer a wrong password says no too.
        if (answer.size() < 2 || answer.at(0) != 1 || answer.at(1) != 0)
            throw proxyRefusedCredentials(PeerText());
    }

    // The target: a dotted address as it is, a name for the proxy to resolve.
    QByteArray request("\x05\x01\x00", 3);
    in_addr address{};
    const QByteArray host = proxy.Host.toUtf8();
    if (::inet_pton(AF_INET, host.constData(), &address) == 1) {
        request += char(1);
        request.append(reinterpret_cast<const char *>(&address), 4);
    } else {
        request += char(3);
        request += char(qMin<qsizetype>(host.size(), 255));
        request += host.left(255);
    }
    const quint16 port = htons(quint16(proxy.Port));
    request.append(reinterpret_cast<const char *>(&port), 2);
    SendBuf(request);

    const QByteArray answer = receive(4);
    switch (answer.at(1)) {
    case 0:
        break;
    case 1: // general failure
    case 3: // network unreachable
    case 4: // host unreachable
    case 5: // connection refused
    case 6: // time-out
        throw proxyCouldNotReach(PeerText(), proxy);
    default: // not allowed, or a request the proxy does not take
        throw ENetError(PeerText() + u"拒绝连接"_s + NetPeerText(false, proxy.Host, proxy.Port));
    }
    // The bound address that follows must not be left for the HTTP reply.
    qsizetype rest = 0;
    switch (answer.at(3)) {
    case 1: rest = 4 + 2; break;
    case 4: rest = 16 + 2; break;
    case 3: rest = quint8(receive(1).at(0)) + 2; break;
    default: throw ENetError(PeerText() + u"的应答无效"_s);
    }
    receive(rest);
    FToProxy = false;
    FHost = proxy.Host;
    FPort = proxy.Port;
    return true;
}

// --- TUTHttpTcpClient --------------------------------------------------------

QByteArray TUTHttpTcpClient::BuildRequest(const QString &AService, const QStringList &ARequest,
                                          const TskNetProxy &target)
{
    const QByteArray body = gbk::encode(ARequest.join(u'&'));
    const QString head = u"POST /"_s + AService + u" HTTP/1.0\r\n"_s
                         + u"Connection: Keep-Alive\r\n"_s
                         + u"Host: "_s + target.Host + u':' + QString::number(target.Port) + u"\r\n"_s
                         + u"Accept: */*\r\n"_s
                         + u"Accept-Language: zh-cn\r\n"_s
                         + u"Accept-Encoding: gzip, deflate\r\n"_s
                         + u"Content-Length: "_s + QString::number(body.size()) + u"\r\n"_s
                         + u"Content-Type: application/x-www-form-urlencoded\r\n"_s
                         + u"Pragma: no-cache\r\n"_s
                         + u"User-Agent: "_s + ExeName() + u"\r\n"_s
                         + u"\r\n"_s;
    return gbk::encode(head) + body;
}

int TUTHttpTcpClient::Post(const QString &AService, const QStringList &AHeaders, const QStringList &ARequest,
                           QStringList &AResponse)
{
    Q_UNUSED(AHeaders);
    QByteArray body;
    const int status = Exchange(BuildRequest(AService, ARequest, NetProxyCopy()), body);
    AResponse = SplitTextLines(gbk::decode(body));
    return status;
}

int TUTHttpTcpClient::Exchange(const QByteArray &request, QByteArray &body,
                               QList<std::pair<QString, QString>> *headers, bool statusAsItCame)
{
    bool written = false;
    int status = 0;
    try {
        try {
            SendStream(FForwarding ? forwardedRequest(request, FForwardRoute) : request);
        } catch (const ENetError &) {
            // A server may answer before it has read the whole request (a
            // proxy refusing the password, say) and close the connection on
            // the rest, whose reset then breaks the sending: the answer that
            // came first is what counts. Read as any answer to a request
            // written: one that breaks off is never taken as unsent.
            if (!AnswerWaiting())
                throw;
        }
        written = true;
        CrashPoint("request-written");
        status = ReadReply(body, headers);
        CrashPoint("reply-read");
    } catch (const ENetError &e) {
        // Whatever is left on this connection (a late reply, half a body)
        // must not be read as the answer to the next request.
        FCloseAnnounced = true;
        // A status line that came back is the answer, whatever broke after
        // it; the caller decides what a refusal or a service error means.
        if (!written || FStatusRead <= 0 || (FStatusRead >= 200 && FStatusRead <= 299)) {
            if (written && !e.replyLost())
                throw ENetError(e.message(), true);
            throw;
        }
        body.clear();
        status = FStatusRead;
    } catch (...) {
        FCloseAnnounced = true;
        throw;
    }
    return FForwarding && !statusAsItCame
               ? ForwardedStatus(status, PeerText(), NetPeerText(false, FForwardRoute.Host, FForwardRoute.Port))
               : status;
}

QString TUTTcpClient::BrokenText() const
{
    return (FViaProxy.isEmpty() ? PeerText() : FViaProxy) + u"的应答中断："_s;
}

int TUTHttpTcpClient::ReadReply(QByteArray &body, QList<std::pair<QString, QString>> *headers)
{
    const QString receiveError = BrokenText();
    const QString invalid = PeerText() + u"的应答无效"_s;
    FStatusRead = 0;
    QByteArray data;
    qsizetype headEnd = -1;
    // The head ends at the first blank line, however the server splits its writes.
    while ((headEnd = data.indexOf("\r\n\r\n")) < 0) {
        if (data.size() > MaxHeadBytes)
            throw ENetError(invalid);
        const QByteArray block = ReceiveSome(HttpBlock, receiveError);
        if (block.isEmpty())
            break;
        data += block;
    }
    if (data.isEmpty())
        throw ENetError(receiveError + u"对方关闭了连接"_s);
    if (headEnd < 0 || !data.left(5).toUpper().startsWith("HTTP/"))
        throw ENetError(invalid);

    const QStringList head = gbk::decode(data.left(headEnd)).split(u"\r\n"_s);
    body = data.mid(headEnd + 4);

    // "HTTP/1.x nnn reason", the reason perhaps left out: a status that is
    // no three-digit number makes the answer unreadable.
    int status = -1;
    {
        const QString &line = head.first();
        const qsizetype space = line.indexOf(u' ', 9);
        bool ok = false;
        const QString code = line.mid(9, space >= 0 ? space - 9 : -1);
        const int value = code.size() == 3 && line.size() > 9 && line.at(8) == u' ' ? code.toInt(&ok) : 0;
        if (!ok || value < 100)
            throw ENetError(invalid);
        status = value;
    }
    FStatusRead = status;

    qsizetype length = -1;
    QString encoding;
    QString connection;
    bool chunked = false;
    for (qsizetype i = 1; i < head.size(); ++i) {
        const QString &line = head.at(i);
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            continue;
        const QString name = line.left(colon).trimmed();
        const QString value = line.mid(colon + 1).trimmed();
        if (headers)
            headers->append({name, value});
        if (length < 0 && name.compare(u"Content-Length"_s, Qt::CaseInsensitive) == 0) {
            bool ok = false;
            length = value.toLongLong(&ok);
            if (!ok || length < 0)
                length = 0;
        } else if (name.compare(u"Content-Encoding"_s, Qt::CaseInsensitive) == 0) {
            encoding = value.toLower();
        } else if (name.compare(u"Connection"_s, Qt::CaseInsensitive) == 0) {
            connection = value.toLower();
        } else if (name.compare(u"Transfer-Encoding"_s, Qt::CaseInsensitive) == 0) {
            chunked = value.toLower().contains(u"chunked"_s);
        }
    }
    const bool keepAlive = connection.contains(u"keep-alive"_s)
                           || (head.first().startsWith(u"HTTP/1.1"_s, Qt::CaseInsensitive)
                               && !connection.contains(u"close"_s));
    FCloseAnnounced = !keepAlive;

    if (chunked) {
        body = ReadChunkedBody(body);
    } else if (length >= 0) {
        while (body.size() < length) {
            const QByteArray block = ReceiveSome(qMin(HttpBlock, length - body.size()), receiveError);
            // A body cut short is a broken reply, not a short answer.
            if (block.isEmpty()) {
                FCloseAnnounced = true;
                throw ENetError(PeerText() + u"的应答不完整("_s + QString::number(body.size()) + u'/'
                                + QString::number(length) + u')');
            }
            body += block;
        }
        if (body.size() > length) {
            // More than the length said: the stream is out of step.
            FCloseAnnounced = true;
            body.truncate(length);
        }
    } else if (!keepAlive) {
        // No length on a connection the server closes: the body runs to the close.
        for (;;) {
            const QByteArray block = ReceiveSome(HttpBlock, receiveError);
            if (block.isEmpty())
                break;
            body += block;
        }
    } else {
        body.clear();
    }

    if (encoding == u"gzip"_s || encoding == u"x-gzip"_s)
        body = inflateBody(body, true);
    else if (encoding == u"deflate"_s)
        body = inflateBody(body, false);
    return status;
}

QByteArray TUTHttpTcpClient::ReadChunkedBody(QByteArray pending)
{
    const QString receiveError = BrokenText();
    auto fill = [&](qsizetype size) {
        while (pending.size() < size) {
            const QByteArray block = ReceiveSome(HttpBlock, receiveError);
            if (block.isEmpty())
                throw ENetError(PeerText() + u"的应答不完整"_s);
            pending += block;
        }
    };
    auto line = [&] {
        qsizetype end;
        while ((end = pending.indexOf("\r\n")) < 0) {
            if (pending.size() > MaxHeadBytes)
                throw ENetError(PeerText() + u"的应答无效"_s);
            fill(pending.size() + 1);
        }
        const QByteArray text = pending.left(end);
        pending.remove(0, end + 2);
        return text;
    };
    QByteArray body;
    for (;;) {
        QByteArray sizeText = line();
        const qsizetype semicolon = sizeText.indexOf(';');
        if (semicolon >= 0)
            sizeText.truncate(semicolon);
        bool ok = false;
        const qsizetype size = sizeText.trimmed().toLongLong(&ok, 16);
        // No reply of this service comes near a gigabyte; a size beyond that is
        // damage, and near the top of the range it would overflow below.
        if (!ok || size < 0 || size > MaxChunkBytes)
            throw ENetError(PeerText() + u"的应答无效"_s);
        if (size == 0)
            break;
        fill(size + 2);
        body += pending.left(size);
        pending.remove(0, size + 2);
    }
    while (!line().isEmpty()) {
        // trailer fields are of no use here
    }
    return body;
}

// --- TUTHttpClient -----------------------------------------------------------

TUTHttpClient::TUTHttpClient()
{
    ChooseClient(NetProxyCopy().ProxyMode);
}

TUTHttpClient::~TUTHttpClient() = default;

void TUTHttpClient::ChooseClient(int mode)
{
    if (mode == 3 && !FIE) {
        FTcp.reset();
        FIE = std::make_unique<TIEHttpClient>();
    } else if (mode != 3 && !FTcp) {
        FIE.reset();
        FTcp = std::make_unique<TUTHttpTcpClient>();
    }
}

bool TUTHttpClient::Connect(const QString &host, int port)
{
    Q_UNUSED(host);
    Q_UNUSED(port);
    bool connected = false;
    RetryWhileNotOpened([&] { connected = ConnectOnce(); });
    return connected;
}

bool TUTHttpClient::ConnectOnce()
{
    const TskNetProxy proxy = NetProxyCopy();
    ChooseClient(proxy.ProxyMode);
    FConnectCalled = true;
    if (FIE)
        return FIE->Connect(proxy.Host, proxy.Port);
    // A connection whose tunnel or SOCKS5 negotiation failed is no route to
    // the service: nothing is left open that the next request would take for
    // one.
    try {
        switch (proxy.ProxyMode) {
        case 0:
            return FTcp->Connect(proxy.Host, proxy.Port);
        case 1:
            return FTcp->ConnectHttpProxy(proxy);
        case 2:
            FTcp->Connect(proxy.ProxyHost, proxy.ProxyPort, true);
            return FTcp->ConnectSocks5(proxy);
        default:
            throw ENetError(u"未知的代理方式 "_s + QString::number(proxy.ProxyMode));
        }
    } catch (...) {
        FTcp->Close();
        throw;
    }
}

int TUTHttpClient::Post(const QString &AService, const QStringList &AHeaders, const QStringList &ARequest,
                        QStringList &AResponse)
{
    int status = 0;
    FHeard = false;
    RetryWhileNotOpened([&] {
        // A job posts many times on one connection. When there is none (a
        // connect that failed, a request that failed and closed it) or the
        // server has closed it in between (idle time-out, "Connection:
        // close"), the request opens a fresh one.
        if (FIE ? !FIE->Connected() : !FTcp->Connected() || FTcp->PeerClosed())
            ConnectOnce();
        // A proxy that forwards: the service is heard before the post goes
        // (libcurl's route does the same in TIEHttpClient::Post).
        if (FTcp && FTcp->Forwarding()) {
            TUTHttpTcpClient::HearThroughProxy(FormServiceHearing(), NetProxyCopy());
            FHeard = true;
            // The hearing took a round trip: a proxy that closed this
            // connection meanwhile (after its answer to the last post) gets
            // the post on a fresh one, not on a connection it no longer
            // reads, whose close would read as an answer lost.
            if (!FTcp->Connected() || FTcp->PeerClosed())
                ConnectOnce();
        }
        status = FIE ? FIE->Post(AService, AHeaders, ARequest, AResponse)
                     : FTcp->Post(AService, AHeaders, ARequest, AResponse);
    });
    return status;
}

bool TUTHttpClient::Heard() const
{
    return FIE ? FIE->Heard() : FHeard;
}

void TUTHttpClient::Close()
{
    if (FTcp)
        FTcp->Close();
    if (FIE)
        FIE->Close();
}

} // namespace vq
