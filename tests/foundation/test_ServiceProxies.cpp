// SPDX-License-Identifier: GPL-3.0-or-later
// Service requests through real proxy servers that the tests start on
// 127.0.0.1: tinyproxy (HTTP CONNECT, with and without Basic authorisation),
// microsocks and dante (SOCKS5), and libcurl's environment proxy (mode 3).
#include "FakeService.h"
#include "Gbk.h"
#include "NetTestGuard.h"
#include "QtPrinters.h"
#include "RawServer.h"
#include "TestProxies.h"
#include "ut_SmsClient.h"
#include "ut_Vorqline.h"
#include "ut_Vorqnet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <tuple>

using namespace Qt::StringLiterals;
using vq::NameValueList;
using vq::test::FakeService;
using vq::test::RawConnection;
using vq::test::RawServer;
using vq::test::TestProxy;

namespace {

class ProxyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.isRunning());
        service.addAccount(u"代理用户"_s, u"secret"_s, 321);
        ServicePath = u"plan/"_s;
        CurrentUser = u"代理用户"_s;
        CurrentPassword = u"secret"_s;
        vq::setNetTimeouts({3000, 5000, 0});
    }

    void useProxy(int mode, const TestProxy &proxy, const QString &user = {}, const QString &pass = {})
    {
        vq::SetNetProxy(vq::test::NetTestGuard::route(mode, proxy.port(), u"127.0.0.1"_s, service.port(), user, pass));
    }

    NameValueList query()
    {
        vq::TUTHttpClient hc;
        vq::TVqSmsClient client(&hc);
        NameValueList request = vq::UserRequest();
        request.setValue(u"note"_s, u"经过代理 a&b"_s);
        NameValueList reply;
        client.InvokeService(vq::pages::Query, request, reply);
        return reply;
    }

    // The request arrived at the service whole, once (a proxy that forwards
    // has the service heard with a balance query of its own first).
    void expectArrived()
    {
        QList<vq::test::FakeRequest> received;
        for (const auto &r : service.requests(vq::pages::Query))
            if (r.fieldNames().contains(u"note"_s))
                received.append(r);
        ASSERT_EQ(received.size(), 1);
        EXPECT_EQ(received[0].fieldNames(), (QStringList{u"username"_s, u"password"_s, u"note"_s}));
        EXPECT_EQ(received[0].field(u"username"_s), u"代理用户"_s);
        EXPECT_EQ(received[0].field(u"note"_s), u"经过代理 a&b"_s);
        // The proxy's credentials stay with the proxy.
        EXPECT_EQ(received[0].header(u"Proxy-Authorization"_s), QString());
    }

    vq::test::NetTestGuard guard;
    FakeService service;
};

#define START_PROXY(var, ...)                                                                                          \
    auto var = TestProxy::start(__VA_ARGS__);                                                                          \
    ASSERT_GT(var->port(), 0) << var->error().toStdString()

struct Case
{
    const char *name;
    TestProxy::Kind kind;
    int mode;
    QString proxyUser;     // configured on the proxy
    QString proxyPassword;
    QString clientPassword; // what the client sends
    QString error;          // empty: the request goes through
    const char *tinyproxyLines = "";
};

} // namespace

TEST_F(ProxyTest, RequestsGoThroughRealProxies)
{
    const Case cases[] = {
        {"tinyproxy", TestProxy::Tinyproxy, 1, {}, {}, {}, {}},
        {"tinyproxy with Basic authorisation", TestProxy::Tinyproxy, 1, u"alice"_s, u"s3cret"_s, u"s3cret"_s, {}},
        {"tinyproxy, wrong password", TestProxy::Tinyproxy, 1, u"alice"_s, u"s3cret"_s, u"wrong"_s,
         u"代理服务器(127.0.0.1:%1)拒绝了用户名或密码状态码：-1"_s},
        // no tunnel to the service's port: the request is forwarded
        {"tinyproxy tunnelling to 443 only", TestProxy::Tinyproxy, 1, {}, {}, {}, {}, vq::test::TinyproxyTunnelsTo443},
        {"tinyproxy tunnelling to 443 only, with Basic authorisation", TestProxy::Tinyproxy, 1, u"alice"_s,
         u"s3cret"_s, u"s3cret"_s, {}, vq::test::TinyproxyTunnelsTo443},
        {"tinyproxy tunnelling to 443 only, wrong password", TestProxy::Tinyproxy, 1, u"alice"_s, u"s3cret"_s,
         u"wrong"_s, u"代理服务器(127.0.0.1:%1)拒绝了用户名或密码状态码：-1"_s, vq::test::TinyproxyTunnelsTo443},
        {"microsocks", TestProxy::Microsocks, 2, {}, {}, {}, {}},
        {"microsocks with user and password", TestProxy::Microsocks, 2, u"bob"_s, u"pa ss"_s, u"pa ss"_s, {}},
        {"microsocks, wrong password", TestProxy::Microsocks, 2, u"bob"_s, u"pa ss"_s, u"wrong"_s,
         u"代理服务器(127.0.0.1:%1)拒绝了用户名或密码状态码：-1"_s},
        {"dante", TestProxy::Dante, 2, {}, {}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        service.clearRequests();
        START_PROXY(proxy, c.kind, c.proxyUser, c.proxyPassword, QString::fromLatin1(c.tinyproxyLines));
        useProxy(c.mode, *proxy, c.proxyUser, c.clientPassword);
        const NameValueList reply = query();
        if (c.error.isEmpty()) {
            EXPECT_EQ(reply.value(u"result"_s), u"0"_s) << reply.value(u"description"_s).toStdString()
                                                         << proxy->log().toStdString();
            EXPECT_EQ(reply.value(u"balance"_s), u"321"_s);
            expectArrived();
        } else {
            EXPECT_EQ(reply.value(u"result"_s), u"-1"_s);
            EXPECT_EQ(reply.value(u"description"_s), c.error.arg(proxy->port()));
            EXPECT_TRUE(service.requests().isEmpty());
        }
    }
}

TEST_F(ProxyTest, SocksProxyThatWantsAPasswordRefusesAClientWithout)
{
    START_PROXY(proxy, TestProxy::Microsocks, u"bob"_s, u"pw"_s);
    useProxy(2, *proxy);
    // The client offers both methods; the proxy picks user/password and the
    // empty credentials fail.
    const NameValueList reply = query();
    EXPECT_EQ(reply.value(u"result"_s), u"-1"_s);
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(ProxyTest, KeepAliveJobThroughATunnelUsesOneConnection)
{
    START_PROXY(proxy, TestProxy::Tinyproxy);
    useProxy(1, *proxy);
    vq::TUTHttpClient hc;
    hc.Connect();
    vq::TVqSmsClient client(&hc);
    NameValueList reply;
    for (int i = 0; i < 3; ++i) {
        NameValueList request = vq::UserRequest();
        request.setValue(u"content"_s, u"批次"_s + QString::number(i));
        request.setValue(u"mobiles"_s, u"13800000001,13800000002"_s);
        client.InvokeServiceHigh(vq::pages::Send, request, reply);
        EXPECT_EQ(reply.value(u"result"_s), u"0"_s) << reply.value(u"description"_s).toStdString();
    }
    hc.Close();
    EXPECT_EQ(service.sentMessages().size(), 6);
    EXPECT_EQ(service.connectionCount(), 1);
}

// Mode 3: libcurl takes the proxy from http_proxy, as a desktop session sets it.
class SystemProxyTest : public ProxyTest
{
protected:
    void SetUp() override
    {
        ProxyTest::SetUp();
        for (const char *name : {"http_proxy", "HTTP_PROXY", "no_proxy", "NO_PROXY", "all_proxy", "ALL_PROXY"}) {
            m_saved.append({name, qgetenv(name)});
            qunsetenv(name);
        }
    }
    void TearDown() override
    {
        for (const auto &[name, value] : m_saved) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
        ProxyTest::TearDown();
    }

private:
    QList<std::pair<const char *, QByteArray>> m_saved;
};

TEST_F(SystemProxyTest, EnvironmentProxyCarriesTheRequest)
{
    START_PROXY(proxy, TestProxy::Tinyproxy);
    qputenv("http_proxy", "http://127.0.0.1:" + QByteArray::number(proxy->port()));
    useProxy(3, *proxy);
    const NameValueList reply = query();
    EXPECT_EQ(reply.value(u"balance"_s), u"321"_s) << reply.value(u"description"_s).toStdString();
    expectArrived();
    // Through the proxy's tunnel: the proxy forwarded nothing itself.
    EXPECT_TRUE(proxy->log().contains(u"CONNECT 127.0.0.1:%1"_s.arg(service.port()))) << proxy->log().toStdString();
    EXPECT_TRUE(service.requests().at(0).header(u"Via"_s).isEmpty());
}

TEST_F(SystemProxyTest, EnvironmentProxyGetsTheRecordsCredentials)
{
    START_PROXY(proxy, TestProxy::Tinyproxy, u"carol"_s, u"pw1"_s);
    qputenv("http_proxy", "http://127.0.0.1:" + QByteArray::number(proxy->port()));
    useProxy(3, *proxy, u"carol"_s, u"pw1"_s);
    EXPECT_EQ(query().value(u"result"_s), u"0"_s);
    expectArrived();

    // The proxy refuses (tinyproxy answers 401 and drops the connection): a
    // plain failure that names the proxy, never "may have arrived", and
    // nothing reaches the service.
    service.clearRequests();
    useProxy(3, *proxy, u"carol"_s, u"bad"_s);
    const NameValueList refused = query();
    EXPECT_EQ(refused.value(u"result"_s), u"-1"_s);
    EXPECT_EQ(refused.value(u"description"_s),
              u"代理服务器(127.0.0.1:%1)拒绝了用户名或密码状态码：-1"_s.arg(proxy->port()));
    EXPECT_EQ(refused.value(vq::ReplyLostName), QString());
    EXPECT_TRUE(service.requests().isEmpty());
}

// The SOAP services take the same routes as the form requests.
TEST_F(SystemProxyTest, SoapExchangeGoesEveryRoute)
{
    START_PROXY(http, TestProxy::Tinyproxy);
    START_PROXY(socks, TestProxy::Microsocks, u"bob"_s, u"pw"_s);
    const QByteArray envelope = "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
                                "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                                "<SendMMS xmlns=\"http://tempuri.org/\"><Username>"
                                + vq::gbk::encode(u"代理用户"_s).toBase64()
                                + "</Username><Password>secret</Password><Mos>13800000001</Mos>"
                                  "<Subject></Subject><Content>AAEC</Content><AtTime></AtTime></SendMMS>"
                                  "</soap:Body></soap:Envelope>";
    qputenv("http_proxy", "http://127.0.0.1:" + QByteArray::number(http->port()));
    const struct { const char *name; int mode; const TestProxy *proxy; QString user, pass; } routes[] = {
        {"direct", 0, http.get(), {}, {}},
        {"CONNECT", 1, http.get(), {}, {}},
        {"SOCKS5", 2, socks.get(), u"bob"_s, u"pw"_s},
        {"environment proxy", 3, http.get(), {}, {}},
    };
    int calls = 0;
    for (const auto &r : routes) {
        SCOPED_TRACE(r.name);
        useProxy(r.mode, *r.proxy, r.user, r.pass);
        vq::HttpExchangeRequest request;
        request.host = u"127.0.0.1"_s;
        request.port = service.port();
        request.path = u"/plan/api/mms.asmx"_s;
        request.headers = {{"Content-Type", "text/xml; charset=utf-8"},
                           {"SOAPAction", "\"http://tempuri.org/SendMMS\""}};
        request.body = envelope;
        const vq::HttpExchangeReply reply = vq::HttpExchange(request);
        EXPECT_EQ(reply.status, 200);
        EXPECT_TRUE(reply.body.contains("&lt;Result&gt;0&lt;/Result&gt;")) << reply.body.constData();
        EXPECT_EQ(service.sentMms().size(), ++calls);
    }
    EXPECT_EQ(service.sentMms().last().content, QByteArray("\x00\x01\x02", 3));
}

// A service that is not there for a moment, or a proxy restarted, fails
// nothing: the request waits and goes once the way opens. The test ends each
// refusal when the transport says it waits.
TEST_F(SystemProxyTest, ARefusalOnTheWayIsWaitedOutOnEveryRoute)
{
    START_PROXY(tiny, TestProxy::Tinyproxy);
    START_PROXY(socks, TestProxy::Microsocks);
    enum Fault { ServiceAway, ProxyRestarted };
    // %1: the service's port, %2: the proxy's.
    const struct
    {
        const char *name;
        int mode;
        TestProxy *proxy; // null: none (mode 3 without http_proxy or all_proxy)
        Fault fault;
        QString reason;
    } cases[] = {
        {"direct, service away", 0, nullptr, ServiceAway, u"连接服务器(127.0.0.1:%1)失败：连接被拒绝"_s},
        {"HTTP proxy, service away", 1, tiny.get(), ServiceAway,
         u"代理服务器(127.0.0.1:%2)无法连接到服务器(127.0.0.1:%1)"_s},
        {"HTTP proxy restarted", 1, tiny.get(), ProxyRestarted, u"连接代理服务器(127.0.0.1:%2)失败：连接被拒绝"_s},
        {"SOCKS5, service away", 2, socks.get(), ServiceAway,
         u"代理服务器(127.0.0.1:%2)无法连接到服务器(127.0.0.1:%1)"_s},
        {"SOCKS5 proxy restarted", 2, socks.get(), ProxyRestarted, u"连接代理服务器(127.0.0.1:%2)失败：连接被拒绝"_s},
        {"system settings through a proxy, service away", 3, tiny.get(), ServiceAway,
         u"代理服务器(127.0.0.1:%2)无法连接到服务器(127.0.0.1:%1)"_s},
        {"system settings, proxy restarted", 3, tiny.get(), ProxyRestarted,
         u"连接代理服务器(127.0.0.1:%2)失败：连接被拒绝"_s},
        {"system settings through SOCKS5 (all_proxy), service away", 3, socks.get(), ServiceAway,
         u"代理服务器(127.0.0.1:%2)无法连接到服务器(127.0.0.1:%1)"_s},
        {"system settings through SOCKS5 (all_proxy), proxy restarted", 3, socks.get(), ProxyRestarted,
         u"连接代理服务器(127.0.0.1:%2)失败：连接被拒绝"_s},
        {"system settings without a proxy, service away", 3, nullptr, ServiceAway,
         u"连接服务器(127.0.0.1:%1)失败：连接被拒绝"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> requests{0};
        RawServer server([&](RawConnection &conn) {
            conn.readHttpRequest();
            ++requests;
            conn.write("HTTP/1.0 200 OK\r\nContent-Length: 8\r\n\r\nresult=0");
            conn.close();
        });
        TskNetProxy p;
        p.ProxyMode = c.mode;
        p.ProxyHost = u"127.0.0.1"_s;
        p.ProxyPort = c.proxy ? c.proxy->port() : 0;
        p.Host = u"127.0.0.1"_s;
        p.Port = server.port();
        vq::SetNetProxy(p);
        qunsetenv("http_proxy");
        qunsetenv("all_proxy");
        if (c.mode == 3 && c.proxy == tiny.get())
            qputenv("http_proxy", "http://127.0.0.1:" + QByteArray::number(c.proxy->port()));
        else if (c.mode == 3 && c.proxy)
            qputenv("all_proxy", "socks5://127.0.0.1:" + QByteArray::number(c.proxy->port()));
        vq::setNetTimeouts({3000, 5000, 600000});
        if (c.fault == ServiceAway)
            server.refuseConnections();
        else
            c.proxy->stop();
        QStringList reasons;
        bool restarted = true;
        vq::NetRetryWatch watch([&](int, const QString &reason) {
            reasons.append(reason);
            if (c.fault == ServiceAway)
                server.allowConnections();
            else if (reasons.size() == 1)
                restarted = c.proxy->start();
        });
        QString error;
        QStringList reply;
        try {
            vq::TUTHttpClient hc;
            hc.Connect();
            hc.Post(u"plan/api/query.aspx"_s, {}, {u"a=1"_s}, reply);
        } catch (const vq::ENetError &e) {
            error = e.message();
        }
        ASSERT_TRUE(restarted) << c.proxy->error().toStdString();
        EXPECT_EQ(error, QString());
        EXPECT_EQ(reply, QStringList{u"result=0"_s});
        EXPECT_EQ(requests, 1);
        const QString reason = QString(c.reason).replace(u"%1"_s, QString::number(server.port()))
                                   .replace(u"%2"_s, QString::number(c.proxy ? c.proxy->port() : 0));
        ASSERT_FALSE(reasons.isEmpty());
        EXPECT_EQ(reasons.first(), reason);
    }
}

// A proxy that cannot reach the service, or refuses the password, answered
// for itself: never "may have arrived". Its refusal of the password is a
// plain failure at once; the service out of its reach is tried again (the
// test's stop ends the trying at the first wait).
TEST_F(SystemProxyTest, AProxysOwnAnswerIsNeverMayHaveArrived)
{
    START_PROXY(tiny, TestProxy::Tinyproxy, u"carol"_s, u"pw1"_s);
    const int away = vq::test::unusedPort();
    const struct { const char *name; int mode; QString pass; QString error; int waits; } cases[] = {
        {"CONNECT, service away", 1, u"pw1"_s, u"代理服务器(127.0.0.1:%2)无法连接到服务器(127.0.0.1:%1)状态码：-1"_s,
         1},
        {"CONNECT, wrong password", 1, u"bad"_s, u"代理服务器(127.0.0.1:%2)拒绝了用户名或密码状态码：-1"_s, 0},
        {"system settings, service away", 3, u"pw1"_s,
         u"代理服务器(127.0.0.1:%2)无法连接到服务器(127.0.0.1:%1)状态码：-1"_s, 1},
        {"system settings, wrong password", 3, u"bad"_s, u"代理服务器(127.0.0.1:%2)拒绝了用户名或密码状态码：-1"_s,
         0},
    };
    qputenv("http_proxy", "http://127.0.0.1:" + QByteArray::number(tiny->port()));
    // A budget no run waits out: the waits are counted, and the first ends the trying.
    vq::setNetTimeouts({3000, 5000, 600000});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        vq::SetNetProxy(vq::test::NetTestGuard::route(c.mode, tiny->port(), u"127.0.0.1"_s, away, u"carol"_s, c.pass));
        int waits = 0;
        vq::NetRetryWatch watch([&](int, const QString &) { ++waits; }, [&] { return waits > 0; });
        vq::TUTHttpClient hc;
        vq::TVqSmsClient client(&hc);
        NameValueList reply;
        client.InvokeService(vq::pages::Query, vq::UserRequest(), reply);
        EXPECT_EQ(reply.value(u"result"_s), u"-1"_s);
        EXPECT_EQ(reply.value(u"description"_s),
                  QString(c.error).replace(u"%1"_s, QString::number(away)).replace(u"%2"_s, QString::number(tiny->port())));
        EXPECT_EQ(reply.value(vq::ReplyLostName), QString());
        EXPECT_EQ(waits, c.waits);
    }
}

// An error page of the service itself, forwarded by the proxy, answered the
// request: the service may have taken it, so it is never sent again, on
// either route that hands the request to an HTTP proxy to forward.
TEST_F(SystemProxyTest, TheServicesOwnErrorThroughAProxyIsNeverSentAgain)
{
    START_PROXY(tiny, TestProxy::Tinyproxy);
    qputenv("http_proxy", "http://127.0.0.1:" + QByteArray::number(tiny->port()));
    for (const int status : {500, 502, 503}) {
        for (const bool exchange : {false, true}) {
            SCOPED_TRACE(std::to_string(status) + (exchange ? " through HttpExchange" : " as a form request"));
            std::atomic<int> requests{0};
            RawServer server([&](RawConnection &conn) {
                conn.readHttpRequest();
                ++requests;
                const QByteArray page = "<html><body>Server Error in '/' Application.</body></html>";
                conn.write("HTTP/1.0 " + QByteArray::number(status) + " Error\r\nContent-Type: text/html\r\n"
                           "Content-Length: " + QByteArray::number(page.size()) + "\r\n\r\n" + page);
                conn.close();
            });
            TskNetProxy p;
            p.ProxyMode = 3;
            p.Host = u"127.0.0.1"_s;
            p.Port = server.port();
            vq::SetNetProxy(p);
            // A budget no run waits out: a request sent again is counted, and
            // the second wait ends the trying.
            vq::setNetTimeouts({3000, 5000, 600000});
            int waits = 0;
            vq::NetRetryWatch watch([&](int, const QString &) { ++waits; }, [&] { return waits > 1; });
            int answered = 0;
            QString error;
            try {
                if (exchange) {
                    vq::HttpExchangeRequest request;
                    request.host = u"127.0.0.1"_s;
                    request.port = server.port();
                    request.path = u"/plan/api/mms.asmx"_s;
                    request.body = "a=1";
                    request.route = {vq::HttpExchangeRoute::HttpProxy, u"127.0.0.1"_s, tiny->port(), {}, {}, 3000};
                    answered = vq::HttpExchange(request).status;
                } else {
                    vq::TUTHttpClient hc;
                    hc.Connect();
                    QStringList reply;
                    answered = hc.Post(u"plan/api/send.aspx"_s, {}, {u"a=1"_s}, reply);
                }
            } catch (const vq::ENetError &e) {
                error = e.message();
            }
            EXPECT_EQ(requests, 1);
            EXPECT_EQ(waits, 0);
            EXPECT_EQ(error, QString());
            EXPECT_EQ(answered, status);
        }
    }
}

// --- a request is tried again only where the service surely never had it ---

namespace {

// Who makes the request: a form post (TUTHttpClient), or a request that is
// not one (HttpExchange) by the proxy mode or on the MMS client's route to
// the record's HTTP proxy.
enum class Caller { FormPost, Exchange, MmsRoute };

struct Outcome
{
    int status = 0;
    QString body;
    QString error;
    bool lost = false;
    bool notOpened = false;
    int waits = 0;
    QStringList reasons;
};

// One request to p.Host:p.Port as `caller` makes it, with a budget no run
// waits out: each wait is counted, and `endWait` (when given) runs at the
// first; without it the first wait ends the trying.
Outcome request(Caller caller, const TskNetProxy &p, const std::function<void()> &endWait = {})
{
    vq::SetNetProxy(p);
    vq::setNetTimeouts({3000, 5000, 600000});
    Outcome o;
    vq::NetRetryWatch watch(
        [&](int, const QString &reason) {
            ++o.waits;
            o.reasons.append(reason);
            if (endWait)
                endWait();
        },
        [&] { return !endWait && o.waits > 0; });
    try {
        if (caller == Caller::FormPost) {
            vq::TUTHttpClient hc;
            hc.Connect();
            QStringList reply;
            o.status = hc.Post(u"plan/api/send.aspx"_s, {}, {u"a=1"_s}, reply);
            o.body = reply.join(u'\n');
        } else {
            vq::HttpExchangeRequest r;
            r.host = p.Host;
            r.port = p.Port;
            r.path = u"/plan/api/mms.asmx"_s;
            r.headers = {{"Content-Type", "text/xml; charset=utf-8"}};
            r.body = "a=1";
            if (caller == Caller::MmsRoute)
                r.route = {vq::HttpExchangeRoute::HttpProxy, p.ProxyHost, p.ProxyPort, p.ProxyUser, p.ProxyPass, 3000};
            const vq::HttpExchangeReply reply = vq::HttpExchange(r);
            o.status = reply.status;
            o.body = QString::fromUtf8(reply.body);
        }
    } catch (const vq::ENetError &e) {
        o.error = e.message();
        o.lost = e.replyLost();
        o.notOpened = e.notOpened();
    }
    return o;
}

TskNetProxy record(int mode, int proxyPort, int servicePort, const QString &user = {}, const QString &pass = {})
{
    return vq::test::NetTestGuard::route(mode, proxyPort, u"127.0.0.1"_s, servicePort, user, pass);
}

// A way to the service through a real proxy, or none.
struct Route
{
    const char *name;
    int mode;
    Caller caller;
    TestProxy::Kind kind;
    const char *tinyproxyLines; // when tinyproxy
    enum Environment { NoEnvironment, HttpProxyVariable, AllProxySocks } environment;
    bool forwarded; // the proxy forwards the request itself (no tunnel to the port)
};

void PrintTo(const Route &route, std::ostream *os)
{
    *os << route.name;
}

using vq::test::TinyproxyTunnelsTo443;
using vq::test::TinyproxyWithoutVia;

const Route Routes[] = {
    {"Direct", 0, Caller::FormPost, TestProxy::Tinyproxy, "", Route::NoEnvironment, false},
    {"HttpProxyWithoutVia", 1, Caller::FormPost, TestProxy::Tinyproxy, TinyproxyWithoutVia, Route::NoEnvironment,
     false},
    {"HttpProxyTunnelling443Only", 1, Caller::FormPost, TestProxy::Tinyproxy, TinyproxyTunnelsTo443,
     Route::NoEnvironment, true},
    {"HttpProxyTunnelling443OnlyWithoutVia", 1, Caller::Exchange, TestProxy::Tinyproxy,
     "DisableViaHeader Yes\nConnectPort 443\n", Route::NoEnvironment, true},
    {"Socks5", 2, Caller::FormPost, TestProxy::Microsocks, "", Route::NoEnvironment, false},
    {"SystemHttpProxyWithoutVia", 3, Caller::FormPost, TestProxy::Tinyproxy, TinyproxyWithoutVia,
     Route::HttpProxyVariable, false},
    {"SystemHttpProxyTunnelling443Only", 3, Caller::FormPost, TestProxy::Tinyproxy, TinyproxyTunnelsTo443,
     Route::HttpProxyVariable, true},
    {"SystemAllProxySocks5", 3, Caller::FormPost, TestProxy::Microsocks, "", Route::AllProxySocks, false},
    {"SystemAllProxySocks5Exchange", 3, Caller::Exchange, TestProxy::Microsocks, "", Route::AllProxySocks, false},
    {"MmsOnHttpProxyWithoutVia", 1, Caller::MmsRoute, TestProxy::Tinyproxy, TinyproxyWithoutVia,
     Route::NoEnvironment, false},
    {"MmsOnHttpProxyTunnelling443Only", 1, Caller::MmsRoute, TestProxy::Tinyproxy, TinyproxyTunnelsTo443,
     Route::NoEnvironment, true},
};

// What the stand-in service does with the post it took.
enum class ServiceFault { Answer500, Answer503, Reset };

void PrintTo(ServiceFault fault, std::ostream *os)
{
    *os << (fault == ServiceFault::Answer500 ? "500" : fault == ServiceFault::Answer503 ? "503" : "reset");
}

class TakenOnceTest : public SystemProxyTest,
                      public ::testing::WithParamInterface<std::tuple<Route, ServiceFault>>
{
};

} // namespace

// The service takes the post and then answers 500 or 503, or resets the
// connection: on every route it has the post exactly once. Its status line,
// direct, in a tunnel or through SOCKS5, is its answer; forwarded by a proxy
// (which would not tunnel to the port) a 5xx is no answer of the service and
// may have arrived, naming the proxy; a reset may have arrived everywhere.
TEST_P(TakenOnceTest, ThePostIsTakenOnce)
{
    // Not a structured binding: clang 14 lets no lambda capture one.
    const auto &route = std::get<0>(GetParam());
    const auto fault = std::get<1>(GetParam());
    std::atomic<int> taken{0};
    RawServer service([&](RawConnection &c) {
        const QByteArray request = c.readHttpRequest();
        if (request.isEmpty())
            return;
        // Heard first through a proxy that forwards: the service is there.
        if (const QByteArray heard = vq::test::AnswerToHearing(request); !heard.isEmpty()) {
            c.write(heard);
            c.close();
            return;
        }
        ++taken;
        if (fault == ServiceFault::Reset) {
            c.reset();
            return;
        }
        const QByteArray page = "<html><body>Server Error in '/' Application.</body></html>";
        c.write("HTTP/1.1 " + QByteArray(fault == ServiceFault::Answer500 ? "500 Internal Server Error" : "503 Busy")
                + "\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: "
                + QByteArray::number(page.size()) + "\r\n\r\n" + page);
        c.close();
    });
    int proxyPort = 0;
    std::unique_ptr<TestProxy> proxy;
    if (route.mode != 0) {
        proxy = TestProxy::start(route.kind, {}, {}, QString::fromLatin1(route.tinyproxyLines));
        ASSERT_GT(proxy->port(), 0) << proxy->error().toStdString();
        proxyPort = proxy->port();
    }
    const QByteArray address = "127.0.0.1:" + QByteArray::number(proxyPort);
    if (route.environment == Route::HttpProxyVariable)
        qputenv("http_proxy", "http://" + address);
    else if (route.environment == Route::AllProxySocks)
        qputenv("all_proxy", "socks5://" + address);

    const Outcome o = request(route.caller, record(route.mode, proxyPort, service.port()));
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(o.waits, 0) << o.reasons.join(u'\n').toStdString();
    EXPECT_FALSE(o.notOpened);
    const int status = fault == ServiceFault::Answer500 ? 500 : 503;
    if (fault == ServiceFault::Reset) {
        EXPECT_TRUE(o.lost) << o.error.toStdString() << " status " << o.status;
        // Through a proxy the connection that broke is the proxy's, which
        // the words name, whoever closed it behind the proxy.
        const QString peer = route.mode == 0 ? u"服务器(127.0.0.1:%1)"_s.arg(service.port())
                                             : u"代理服务器(%1)"_s.arg(QString::fromLatin1(address));
        EXPECT_TRUE(o.error.startsWith(peer)) << o.error.toStdString();
    } else if (route.forwarded) {
        EXPECT_TRUE(o.lost);
        EXPECT_EQ(o.error, u"代理服务器(%1)未收到服务器(127.0.0.1:%2)的有效应答(HTTP %3)"_s.arg(
                               QString::fromLatin1(address)).arg(service.port()).arg(status));
    } else {
        EXPECT_EQ(o.error, QString());
        EXPECT_EQ(o.status, status);
    }
    if (proxy && route.kind == TestProxy::Tinyproxy) {
        // The way the proxy took: a tunnel, or the request forwarded after its refusal.
        EXPECT_EQ(proxy->log().contains(u"CONNECT 127.0.0.1:%1"_s.arg(service.port())), true)
            << proxy->log().toStdString();
        EXPECT_EQ(proxy->log().contains(u"POST http://127.0.0.1:%1"_s.arg(service.port())), route.forwarded)
            << proxy->log().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Routes, TakenOnceTest,
                         ::testing::Combine(::testing::ValuesIn(Routes),
                                            ::testing::Values(ServiceFault::Answer500, ServiceFault::Answer503,
                                                              ServiceFault::Reset)),
                         [](const auto &info) {
                             const ServiceFault fault = std::get<1>(info.param);
                             return std::string(std::get<0>(info.param).name)
                                    + (fault == ServiceFault::Answer500   ? "_500"
                                       : fault == ServiceFault::Answer503 ? "_503"
                                                                          : "_Reset");
                         });

// --- a stand-in proxy in front of nothing, answering for itself -------------

namespace {

// The ways to a stand-in HTTP proxy: the form post on HTTP代理 (socket) and
// on 使用浏览器设置 (libcurl), and the MMS client's route on HTTP代理.
struct ProxyCaller
{
    const char *name;
    int mode;
    Caller caller;
};

void PrintTo(const ProxyCaller &caller, std::ostream *os)
{
    *os << caller.name;
}

const ProxyCaller ProxyCallers[] = {
    {"HttpProxy", 1, Caller::FormPost},
    {"SystemHttpProxy", 3, Caller::FormPost},
    {"MmsOnHttpProxy", 1, Caller::MmsRoute},
};

class StandInProxyTest : public SystemProxyTest,
                         public ::testing::WithParamInterface<std::tuple<ProxyCaller, int>>
{
protected:
    Outcome requestThrough(const RawServer &proxy, int servicePort, const std::function<void()> &endWait = {})
    {
        const ProxyCaller &route = std::get<0>(GetParam());
        if (route.mode == 3)
            qputenv("http_proxy", "http://127.0.0.1:" + QByteArray::number(proxy.port()));
        return request(route.caller, record(route.mode, proxy.port(), servicePort, u"alice"_s, u"pw"_s), endWait);
    }
};

std::string standInName(const ::testing::TestParamInfo<std::tuple<ProxyCaller, int>> &info)
{
    return std::string(std::get<0>(info.param).name) + '_' + std::to_string(std::get<1>(info.param));
}

QByteArray statusLine(int status)
{
    return "HTTP/1.1 " + QByteArray::number(status) + " Proxy Says No\r\n";
}

} // namespace

// The proxy answers CONNECT with a 5xx of its own (it could not reach the
// service, or is busy): nothing went through the tunnel not opened, so the
// request waits and goes again; the refusal ends when the test says, and
// the service behind the tunnel takes the request once.
using TunnelRefusedTest = StandInProxyTest;
TEST_P(TunnelRefusedTest, IsTriedAgainUntilTheTunnelOpens)
{
    const int status = std::get<1>(GetParam());
    std::atomic<bool> refusing{true};
    std::atomic<int> connects{0}, forwarded{0}, taken{0};
    RawServer proxy([&](RawConnection &c) {
        const QByteArray head = c.readHttpRequest();
        if (!head.startsWith("CONNECT ")) {
            if (!head.isEmpty())
                ++forwarded;
            c.close();
            return;
        }
        ++connects;
        if (refusing) {
            const QByteArray page = "<html>Unable to connect</html>";
            c.write(statusLine(status) + "Content-Type: text/html\r\nContent-Length: "
                    + QByteArray::number(page.size()) + "\r\n\r\n" + page);
            c.close();
            return;
        }
        c.write("HTTP/1.1 200 Connection established\r\n\r\n");
        if (c.readHttpRequest().isEmpty())
            return;
        ++taken;
        c.write("HTTP/1.0 200 OK\r\nContent-Length: 8\r\n\r\nresult=0");
        c.close();
    });
    const int away = vq::test::unusedPort();
    const Outcome o = requestThrough(proxy, away, [&] { refusing = false; });
    EXPECT_EQ(o.error, QString());
    EXPECT_EQ(o.status, 200);
    EXPECT_EQ(o.body, u"result=0"_s);
    EXPECT_EQ(o.reasons, QStringList{u"代理服务器(127.0.0.1:%1)无法连接到服务器(127.0.0.1:%2)"_s.arg(proxy.port()).arg(away)});
    EXPECT_EQ(connects, 2);
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(forwarded, 0);
}

INSTANTIATE_TEST_SUITE_P(ProxysOwn5xx, TunnelRefusedTest,
                         ::testing::Combine(::testing::ValuesIn(ProxyCallers), ::testing::Values(500, 502, 503, 504)),
                         standInName);

// The proxy refuses a tunnel to the service's port (403 or 405 to CONNECT),
// or does not tunnel at all (501), so the post goes to it to forward, once
// the service was heard through it, with the service's address and the
// proxy's credentials; its 5xx then may have arrived, naming the proxy, its
// 407 (the password refused, as a proxy that checks the port before the
// password answers only now) is a plain failure naming the proxy, and the
// post is never forwarded again.
using ForwardedPostTest = StandInProxyTest;
TEST_P(ForwardedPostTest, AProxysAnswerIsNeverTakenForTheServices)
{
    const auto &route = std::get<0>(GetParam());
    const int status = std::get<1>(GetParam()); // captured below, so no structured binding
    for (const int refusal : {403, 405, 501}) {
        SCOPED_TRACE("CONNECT answered " + std::to_string(refusal));
        std::atomic<int> connects{0};
        QList<QByteArray> posts;
        std::mutex lock;
        RawServer proxy([&](RawConnection &c) {
            for (;;) {
                const QByteArray request = c.readHttpRequest();
                if (request.isEmpty())
                    return;
                if (request.startsWith("CONNECT ")) {
                    ++connects;
                    c.write(statusLine(refusal) + "Content-Length: 0\r\n\r\n");
                    continue;
                }
                // The service heard through it first: it passes the
                // service's answer on.
                if (const QByteArray heard = vq::test::AnswerToHearing(request); !heard.isEmpty()) {
                    c.write(heard);
                    c.close();
                    return;
                }
                {
                    std::lock_guard guard(lock);
                    posts.append(request);
                }
                c.write(statusLine(status) + "Content-Length: 0\r\nConnection: close\r\n\r\n");
                c.close();
                return;
            }
        });
        const int away = vq::test::unusedPort();
        const Outcome o = requestThrough(proxy, away);
        if (status == 407) {
            EXPECT_FALSE(o.lost);
            EXPECT_EQ(o.error, u"代理服务器(127.0.0.1:%1)拒绝了用户名或密码"_s.arg(proxy.port()));
        } else {
            EXPECT_TRUE(o.lost);
            EXPECT_EQ(o.error, u"代理服务器(127.0.0.1:%1)未收到服务器(127.0.0.1:%2)的有效应答(HTTP %3)"_s
                                   .arg(proxy.port())
                                   .arg(away)
                                   .arg(status));
        }
        EXPECT_EQ(o.waits, 0);
        EXPECT_EQ(connects, 1);
        std::lock_guard guard(lock);
        ASSERT_EQ(posts.size(), 1);
        const QByteArray path = route.caller == Caller::MmsRoute ? "/plan/api/mms.asmx" : "/plan/api/send.aspx";
        EXPECT_TRUE(posts[0].startsWith("POST http://127.0.0.1:" + QByteArray::number(away) + path + " HTTP/1."))
            << posts[0].constData();
        EXPECT_TRUE(posts[0].contains("Proxy-Authorization: Basic " + QByteArray("alice:pw").toBase64() + "\r\n"))
            << posts[0].constData();
        EXPECT_TRUE(posts[0].endsWith("\r\n\r\na=1")) << posts[0].constData();
    }
}

INSTANTIATE_TEST_SUITE_P(ProxysOwn5xx, ForwardedPostTest,
                         ::testing::Combine(::testing::ValuesIn(ProxyCallers), ::testing::Values(500, 502, 503, 504)),
                         standInName);
INSTANTIATE_TEST_SUITE_P(ProxysRefusalOfThePassword, ForwardedPostTest,
                         ::testing::Combine(::testing::ValuesIn(ProxyCallers), ::testing::Values(407)), standInName);

// A job's posts share one connection to a proxy that forwards them. The
// proxy answers the first and closes that connection only while the service
// is being heard for the second (set here, not raced): the second post goes
// on a fresh connection and is answered, never written to the closed one,
// whose end would read as an answer lost ("可能已送达"); each post reaches
// the service once.
TEST_F(SystemProxyTest, APostWhoseConnectionTheProxyClosedWhileTheServiceWasHeardGoesOnAFreshOne)
{
    std::mutex lock;
    std::condition_variable changed;
    int posts = 0;
    bool hearingForSecond = false, firstClosed = false;
    const auto waitFor = [&](const bool &flag) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(10), [&] { return flag; });
    };
    RawServer proxy([&](RawConnection &c) {
        for (;;) {
            const QByteArray request = c.readHttpRequest();
            if (request.isEmpty())
                return;
            if (request.startsWith("CONNECT ")) {
                c.write(statusLine(403) + "Content-Length: 0\r\n\r\n");
                continue;
            }
            if (const QByteArray heard = vq::test::AnswerToHearing(request); !heard.isEmpty()) {
                bool second = false;
                {
                    std::lock_guard guard(lock);
                    second = posts > 0;
                    hearingForSecond = hearingForSecond || second;
                }
                changed.notify_all();
                // the service's answer comes once the proxy closed the
                // connection of the first post
                if (second)
                    waitFor(firstClosed);
                c.write(heard);
                c.close();
                return;
            }
            int post = 0;
            {
                std::lock_guard guard(lock);
                post = ++posts;
            }
            changed.notify_all();
            c.write("HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\nresult=" + QByteArray::number(post - 1));
            if (post == 1) {
                waitFor(hearingForSecond);
                // the client has the close before the service's answer
                // comes: it arrives on another connection, which the system
                // may deliver first
                EXPECT_TRUE(c.closeSeenByPeerHere());
                {
                    std::lock_guard guard(lock);
                    firstClosed = true;
                }
                changed.notify_all();
                return;
            }
        }
    });
    vq::SetNetProxy(record(1, proxy.port(), vq::test::unusedPort()));
    vq::setNetTimeouts({3000, 5000, 600000});
    vq::TUTHttpClient hc;
    hc.Connect();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("post " + std::to_string(i + 1));
        QStringList reply;
        try {
            EXPECT_EQ(hc.Post(u"plan/api/send.aspx"_s, {}, {u"a=1"_s}, reply), 200);
        } catch (const vq::ENetError &e) {
            ADD_FAILURE() << e.message().toStdString() << (e.replyLost() ? " (reply lost)" : "");
        }
        EXPECT_EQ(reply, QStringList{u"result=%1"_s.arg(i)});
        EXPECT_TRUE(hc.Heard());
    }
    std::lock_guard guard(lock);
    EXPECT_EQ(posts, 2);
}

// A forwarding proxy that refuses the password of a post answers from its
// head alone and closes on the body it never read: the reset that follows
// breaks the client's sending, but the refusal came first and is what the
// user reads, never a send that failed, tried again.
TEST_F(SystemProxyTest, ARefusalAnsweredBeforeTheBodyWasReadIsTheAnswer)
{
    std::atomic<int> posts = 0;
    RawServer proxy([&](RawConnection &c) {
        for (;;) {
            const QByteArray head = c.readUntil("\r\n\r\n");
            if (head.isEmpty())
                return;
            if (head.startsWith("CONNECT ")) {
                c.write(statusLine(403) + "Content-Length: 0\r\n\r\n");
                continue;
            }
            if (head.contains("/api/query.aspx ")) {
                const qsizetype at = head.indexOf("Content-Length: ") + 16;
                const QByteArray body = c.readExact(head.mid(at, head.indexOf("\r\n", at) - at).toLongLong());
                c.write(vq::test::AnswerToHearing(head + body));
                c.close();
                return;
            }
            // the post: refused on its head, its body left unread, and the
            // connection closed on it, which the system answers with a reset
            ++posts;
            c.write(statusLine(407) + "Proxy-Authenticate: Basic realm=\"p\"\r\nContent-Length: 0\r\n"
                                      "Connection: close\r\n\r\n");
            c.reset();
            return;
        }
    });
    vq::SetNetProxy(record(1, proxy.port(), vq::test::unusedPort(), u"alice"_s, u"pw"_s));
    // a send taken for unsent would be tried again for five seconds; the
    // sending itself may wait as long as a starved proxy thread needs to
    // read the head
    vq::setNetTimeouts({3000, 120000, 5000});
    vq::TUTHttpClient hc;
    hc.Connect();
    // twice what a socket's send buffer may hold (net.ipv4.tcp_wmem's
    // largest) and the proxy's unread window: the sending is still going
    // when the reset comes
    const QString body = u"a="_s + QString(8 * 1024 * 1024, u'1');
    QStringList reply;
    try {
        hc.Post(u"plan/api/send.aspx"_s, {}, {body}, reply);
        ADD_FAILURE() << "the refusal was taken as an answer";
    } catch (const vq::ENetError &e) {
        EXPECT_EQ(e.message(), u"代理服务器(127.0.0.1:%1)拒绝了用户名或密码"_s.arg(proxy.port()));
        EXPECT_FALSE(e.replyLost());
    }
    EXPECT_EQ(posts, 1);
}

// A proxy that wants a password and gets none answers CONNECT with 407
// (tinyproxy: a wrong one gets 401), whether it tunnels to the service's
// port or not: a plain failure naming the proxy, never tried again, nothing
// at the service.
TEST_F(SystemProxyTest, AProxyThatWantsAPasswordRefusesAClientWithoutOne)
{
    for (const char *lines : {"", TinyproxyTunnelsTo443}) {
        START_PROXY(tiny, TestProxy::Tinyproxy, u"alice"_s, u"s3cret"_s, QString::fromLatin1(lines));
        for (const ProxyCaller &caller : ProxyCallers) {
            SCOPED_TRACE(std::string(caller.name) + (*lines ? " tunnelling to 443 only" : ""));
            service.clearRequests();
            if (caller.mode == 3)
                qputenv("http_proxy", "http://127.0.0.1:" + QByteArray::number(tiny->port()));
            const Outcome o = request(caller.caller, record(caller.mode, tiny->port(), service.port()));
            EXPECT_EQ(o.error, u"代理服务器(127.0.0.1:%1)拒绝了用户名或密码"_s.arg(tiny->port()));
            EXPECT_FALSE(o.lost);
            EXPECT_EQ(o.waits, 0);
            EXPECT_EQ(service.requestCount(), 0);
        }
    }
}
