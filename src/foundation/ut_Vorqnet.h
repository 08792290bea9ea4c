// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The transport under every service request: a hand-built HTTP/1.0 POST over
// a blocking TCP socket (direct, through an HTTP proxy's CONNECT tunnel or
// through a SOCKS5 proxy), or, for "the system's Internet settings", a POST
// through libcurl, which takes the proxy from the usual environment variables
// and tunnels through an HTTP one too. Only where an HTTP proxy refuses a
// tunnel to the service's port does it forward the request itself.
// TUTHttpClient picks the right one from NetProxy, so callers never see which.

#include "ut_Vorqline.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace vq {

// A whole copy of the proxy and target record (NetProxy of the settings),
// taken under its lock: worker threads read it while others rewrite it.
TskNetProxy NetProxyCopy();
void SetNetProxy(const TskNetProxy &value);

// Folder of the program file (with a trailing '/') and its file name, which
// every request sends as its User-Agent.
QString ExePath();
QString ExeName();

// How long a silent peer may keep a request waiting, and how long in all a
// request whose connection never opened is tried again. Process-wide; tests
// shorten them.
struct NetTimeouts
{
    int connectMs = 5000;
    int ioMs = 30000; // each send or receive
    int retryMs = 10000;
};
NetTimeouts netTimeouts();
void setNetTimeouts(const NetTimeouts &timeouts);

// Every transport failure: a Chinese message for the user that names what
// failed (the service or the proxy, with its address) and why. A request is
// tried again only when the protocol itself shows that the service never
// had it. The kinds:
// - `notOpened()`: the way to the service never opened: a connection refused
//   or unreachable, broken before the request was written whole, a SOCKS5
//   reply that the connection did not open, an HTTP proxy's refusal of the
//   CONNECT tunnel (its own 5xx). Such a request is tried again
//   (RetryWhileNotOpened).
// - `replyLost()`: the request was written whole and its answer never came
//   (a reset, a close, a time-out, an answer cut short, or one without a
//   readable status line: no HTTP at all, a status that is no three-digit
//   number), or an HTTP proxy that forwarded it (it would not open a tunnel
//   to the service's port) answered with a 5xx of its own: the service may
//   have taken it. Never sent again unasked.
// - otherwise a plain failure: a name not resolved, a proxy that refused the
//   password or the way, a proxy's answer to CONNECT that is no HTTP.
// A status line of the service itself (direct, inside a tunnel, through
// SOCKS5) is no failure here: the request returns it, 5xx included.
// `waitedOut()`: a request that never opened although it was tried again for
// the whole wait (`waitedMs()`): the service (or the proxy) is away, and a
// job stops there rather than wait once more for each of its requests.
class ENetError : public std::runtime_error
{
public:
    enum Kind { Failed, ReplyLost, NotOpened };
    explicit ENetError(const QString &message, bool replyLost = false);
    ENetError(const QString &message, Kind kind);
    const QString &message() const { return m_message; }
    bool replyLost() const { return m_kind == ReplyLost; }
    bool notOpened() const { return m_kind == NotOpened; }
    bool waitedOut() const { return m_waitedMs > 0; }
    int waitedMs() const { return m_waitedMs; }
    // This failure after a wait of `ms` in all.
    ENetError WaitedOut(int ms) const;
    // Raised for a request that went to a proxy that forwards it, right after
    // the service was heard through that proxy (ServiceHearing): a lost
    // reply then is the proxy breaking off between the service and us.
    bool heard() const { return m_heard; }
    ENetError AfterHearing() const;

private:
    QString m_message;
    Kind m_kind = Failed;
    int m_waitedMs = 0;
    bool m_heard = false;
};

// What ends a job whose request waited out the whole wait of `waitedMs`:
// "连续10秒无法连接：" + the last failure's words (which name the service or
// the proxy).
QString WaitedOutText(int waitedMs, const QString &reason);

// The words for a failure of the system's network calls: "连接被拒绝",
// "连接超时", "连接被重置", "网络不可达", ... for an errno value.
QString SocketErrorText(int error);
// "服务器(host:port)" or "代理服务器(host:port)": what a failure names.
QString NetPeerText(bool proxy, const QString &host, int port);
// An HTTP proxy's answers, read alike by the socket client and by libcurl;
// `proxyText` and `serviceText` as NetPeerText names them.
// Its refusal `code` of a CONNECT tunnel returns when the proxy will take
// the request to forward instead (403 or 405: no tunnel to that port; 501:
// no tunnels at all) and raises for any other: 401/407 its refusal of the
// password, a 5xx a way not opened (nothing of the request went), else a
// plain refusal.
void CheckTunnelRefusal(int code, const QString &proxyText, const QString &serviceText);
// The status of a request the proxy forwarded: 401/407 raise its refusal
// of the password; a 5xx, its own or the service's passed on, raises a
// lost reply (the proxy had the whole request and may have passed it on);
// any other is returned.
int ForwardedStatus(int status, const QString &proxyText, const QString &serviceText);
// Through an HTTP proxy that forwards the requests itself (it refuses a
// tunnel to the service's port) the proxy answers for the service: its 5xx
// or a connection it closes says nothing of whether the service is there.
// So before each request goes to such a proxy, the service is heard through
// it with a harmless request whose answer only the service writes; only
// when that answer reads as the service's (by its reply format, not by its
// status line) does the request go. Otherwise nothing went, and the request
// is tried again as a way not opened (RetryWhileNotOpened), its words
// "代理服务器(…)无法连接到服务器(…)".
struct ServiceHearing
{
    QString path; // with its leading "/"
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Whether an answer of `status` and `body` (inflated) is the service's.
    std::function<bool(int status, const QByteArray &body)> heard;
};
// Runs `exchange`, the hearing's request through the forwarding proxy (its
// status as it came), and raises unless its answer reads as the service's:
// a way not opened naming the proxy, or the proxy's refusal of the password
// (401, 407) as such.
void HearService(const ServiceHearing &hearing, const std::function<std::pair<int, QByteArray>()> &exchange,
                 const QString &proxyText, const QString &serviceText);
// The form API's hearing: the balance query of the current user, heard
// when its answer holds `result` in the service's name=value form.
ServiceHearing FormServiceHearing();

// The dotted IPv4 text of the last address a name resolves to, or "127.0.0.1".
QString ResolveHostText(const QString &host);

// What the requests of one thread do while they wait to try a connection
// again: a job sets one for as long as it runs. `waiting(attempt, reason)`
// runs on that thread before each pause (attempt 2 is the first try
// again); `stop()` true ends the wait at once (the program stopping its
// workers always does). Scopes nest; the innermost counts.
class NetRetryWatch
{
public:
    explicit NetRetryWatch(std::function<void(int attempt, const QString &reason)> waiting,
                           std::function<bool()> stop = {});
    ~NetRetryWatch();
    NetRetryWatch(const NetRetryWatch &) = delete;
    NetRetryWatch &operator=(const NetRetryWatch &) = delete;

    // The text a page shows while its request waits: "连接中断，正在重试(2)…".
    static QString WaitingText(int attempt);

private:
    friend void RetryWhileNotOpened(const std::function<void()> &);
    std::function<void(int, const QString &)> m_waiting;
    std::function<bool()> m_stop;
    NetRetryWatch *m_outer;
};

// Runs `attempt`; while it fails with a connection that never opened
// (ENetError::notOpened) it runs it again after short growing pauses (50 ms,
// doubling, at most 2 s each), for at most netTimeouts().retryMs in all,
// then raises that last failure, marked waited out (with a wait of 0 it is
// not tried again, nor marked). Any other failure, a reply lost among them, is raised at once: a request that
// went out whole is never sent again. The program stopping its workers, or
// the thread's NetRetryWatch asking to stop, ends the wait with the last
// failure.
void RetryWhileNotOpened(const std::function<void()> &attempt);

// The clock the waits of RetryWhileNotOpened run on: `now` in milliseconds
// from any fixed start, `sleep` pauses that long (in slices of at most 20 ms,
// so a stop ends a pause at once). Process-wide; an empty one is the steady
// clock. Tests set their own and count the pauses; returns the one before.
struct RetryClock
{
    std::function<qint64()> now;
    std::function<void(qint64 ms)> sleep;
};
RetryClock SetRetryClock(RetryClock clock);

// One blocking TCP connection with connect and send/receive time-outs.
class TUTTcpClient
{
public:
    TUTTcpClient() = default;
    TUTTcpClient(const TUTTcpClient &) = delete;
    TUTTcpClient &operator=(const TUTTcpClient &) = delete;
    virtual ~TUTTcpClient();

    // `proxy`: the host is a proxy server, which is what a failure names.
    bool Connect(const QString &host, int port, bool proxy = false);
    // Opens the CONNECT tunnel to the target of `proxy` on a connection to the
    // proxy. False when the proxy refuses a tunnel to that port (403 or 405,
    // as a proxy that tunnels to port 443 only answers) or does not tunnel
    // at all (501); any other refusal raises.
    bool ConnectHttpSSL(const TskNetProxy &proxy);
    // Connects to the HTTP proxy of `proxy` and opens the tunnel to its
    // target; where the proxy refuses a tunnel to that port, connects again
    // and leaves the connection forwarding: requests then carry the
    // service's address and the proxy's credentials, and the proxy's 5xx is
    // no answer of the service.
    bool ConnectHttpProxy(const TskNetProxy &proxy);
    // A connection to the HTTP proxy of `proxy` that forwards its requests
    // (no tunnel asked for): the proxy refused one before.
    void ConnectForwarding(const TskNetProxy &proxy);
    // True while the requests go to the proxy to forward.
    bool Forwarding() const { return FForwarding; }
    // SOCKS5 negotiation (no authentication or user/password) on a connection to the proxy.
    bool ConnectSocks5(const TskNetProxy &proxy);

    bool SendBuf(const QByteArray &data);
    // A short handshake reply: blocks of up to 1024 bytes until a short read.
    bool RecvBuf(QByteArray &data);
    void SendBuffer(const char *data, qsizetype length);
    void SendStream(const QByteArray &data);
    void Close();

    bool Connected() const { return FConnected; }
    // True when the connection was open and the peer has closed it (or said it
    // would); a keep-alive job then reconnects before its next request.
    bool PeerClosed() const;
    // True when bytes of an answer wait to be read on the connection.
    bool AnswerWaiting() const;

protected:
    // Up to `max` bytes of what arrives; empty when the peer closed. A socket
    // error or time-out raises `prefix` + SocketErrorText, as `kind`.
    QByteArray ReceiveSome(qsizetype max, const QString &prefix, ENetError::Kind kind = ENetError::Failed);
    // Exactly `count` bytes, or fewer when the peer closes first.
    QByteArray ReceiveExact(qsizetype count, const QString &prefix, ENetError::Kind kind = ENetError::Failed);
    // "服务器(…)" or "代理服务器(…)": the peer this connection went to.
    QString PeerText() const;
    // "…的应答中断：", naming the proxy when the connection goes through
    // one (a tunnel or SOCKS5 too): a close or a reset is the proxy's
    // connection breaking, whether the proxy or the service behind it did it.
    QString BrokenText() const;

    int FClient = -1;
    bool FToProxy = false;
    QString FViaProxy; // "代理服务器(…)" when the connection goes through a proxy
    bool FForwarding = false;
    TskNetProxy FForwardRoute; // while forwarding: the proxy and the service
    bool FConnected = false;
    bool FCloseAnnounced = false;
    int FPort = 0;
    QString FHost;
};

// HTTP over a TUTTcpClient connection.
class TUTHttpTcpClient : public TUTTcpClient
{
public:
    // POSTs the request lines joined with "&" to "/" + AService and replaces
    // AResponse with the reply body's lines. Returns the HTTP status.
    int Post(const QString &AService, const QStringList &AHeaders, const QStringList &ARequest,
             QStringList &AResponse);

    // The exact request bytes Post sends (head and body).
    static QByteArray BuildRequest(const QString &AService, const QStringList &ARequest,
                                   const TskNetProxy &target);
    // Hears the service through the forwarding proxy of `proxy` on a
    // connection of its own (HearService).
    static void HearThroughProxy(const ServiceHearing &hearing, const TskNetProxy &proxy);

    // Reads one reply: the head up to its blank line, the body by its length,
    // chunks or the close, inflated. Returns the status; `headers` gets the
    // head's fields in order.
    int ReadReply(QByteArray &body, QList<std::pair<QString, QString>> *headers = nullptr);
    // Writes `request` whole, then reads its reply. A failure after the
    // request was written is raised as a lost reply (ENetError::replyLost).
    // On a forwarding connection the request goes with the service's
    // address and the proxy's credentials; the proxy's refusal of the
    // password is a plain failure, a 5xx a lost reply naming the proxy
    // (`statusAsItCame`: any status is returned, as the hearing reads it).
    int Exchange(const QByteArray &request, QByteArray &body,
                 QList<std::pair<QString, QString>> *headers = nullptr, bool statusAsItCame = false);

private:
    QByteArray ReadChunkedBody(QByteArray pending);

    int FStatusRead = 0; // the status of the reply being read, once its head is in
};

// The POST of proxy mode 3, through libcurl and the environment's proxy.
class TIEHttpClient
{
public:
    TIEHttpClient();
    TIEHttpClient(const TIEHttpClient &) = delete;
    TIEHttpClient &operator=(const TIEHttpClient &) = delete;
    ~TIEHttpClient();

    bool Connect(const QString &host, int port);
    bool Connected() const { return FHandle != nullptr; }
    int Post(const QString &AService, const QStringList &AHeaders, const QStringList &ARequest,
             QStringList &AResponse);
    void Close();
    // True when the last Post was forwarded by the proxy after the service
    // was heard through it.
    bool Heard() const { return FHeard; }

private:
    void *FHandle = nullptr; // CURL easy handle, kept for the connection's reuse
    TskNetProxy FTarget;
    bool FHeard = false;
};

// The client the rest of the program creates: one per call or per job.
class TUTHttpClient
{
public:
    TUTHttpClient();
    ~TUTHttpClient();
    TUTHttpClient(const TUTHttpClient &) = delete;
    TUTHttpClient &operator=(const TUTHttpClient &) = delete;

    // Connects as NetProxy says; the arguments are not used. A connection
    // that does not open is tried again (RetryWhileNotOpened). Raises
    // ENetError, leaving no connection open.
    bool Connect(const QString &host = {}, int port = 0);
    // The request lines hold name=value with values already URL-encoded. The
    // same list may be passed as request and response. Without an open
    // connection (none yet, a failed connect, a failed request, the server
    // closed it) it connects first. A request that could not be written
    // because the connection did not open, or broke before it was written
    // whole, goes again on a fresh one (RetryWhileNotOpened). Raises ENetError.
    int Post(const QString &AService, const QStringList &AHeaders, const QStringList &ARequest,
             QStringList &AResponse);
    void Close();
    // True when the last Post went to a proxy that forwards it, after the
    // service was heard through that proxy: a reply lost then is the only
    // doubt such a route leaves, and the next one would be another.
    bool Heard() const;

private:
    void ChooseClient(int mode);
    bool ConnectOnce();

    std::unique_ptr<TUTHttpTcpClient> FTcp;
    std::unique_ptr<TIEHttpClient> FIE;
    bool FConnectCalled = false;
    bool FHeard = false;
};

// How a request that is not a form post reaches its host.
struct HttpExchangeRoute
{
    enum Kind {
        ByProxyMode, // as NetProxy's mode says, like the form requests
        Direct,      // straight to the host, whatever NetProxy says
        HttpProxy,   // through that HTTP proxy (Basic credentials when a user
                     // is given), in a CONNECT tunnel, forwarded where the
                     // proxy refuses a tunnel to the port
    };
    Kind kind = ByProxyMode;
    QString proxyHost;
    int proxyPort = 0;
    QString proxyUser;
    QString proxyPass;
    // The HTTP-proxy route's connect time-out and the longest silence while
    // sending or receiving; 0: netTimeouts().
    int timeoutMs = 0;

    static HttpExchangeRoute direct() { return {Direct, {}, 0, {}, {}, 0}; }
};

// A request that is not a form post (the SOAP services): any path on any
// host, by default through the proxy that NetProxy configures, like the form
// requests; `route` may name another way.
struct HttpExchangeRequest
{
    QString host;
    int port = 80;
    QString path = QStringLiteral("/");
    QByteArray method = "POST";
    // Sent as given; Host, Content-Length and Connection are added.
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    HttpExchangeRoute route;
    // Heard before the request where an HTTP proxy forwards it (ServiceHearing).
    std::optional<ServiceHearing> hearing;
};

struct HttpExchangeReply
{
    int status = 0;
    QList<std::pair<QString, QString>> headers;
    QByteArray body; // inflated when the server compressed it
    QString header(const QString &name) const;
};

// One request on a connection of its own, closed afterwards. By proxy mode:
// modes 0 to 2 go over the socket client (direct, CONNECT tunnel, SOCKS5),
// mode 3 through libcurl and the environment's proxy. A direct route takes
// the socket client straight to the host; an HTTP-proxy route goes through
// libcurl to that proxy alone (never the environment's). Every HTTP proxy is
// asked for a CONNECT tunnel first, as in the form requests. Raises ENetError.
HttpExchangeReply HttpExchange(const HttpExchangeRequest &request);

// Splits text at CR LF, CR or LF the way a string list takes a text: no
// trailing empty line for a final break.
QStringList SplitTextLines(const QString &text);

} // namespace vq
