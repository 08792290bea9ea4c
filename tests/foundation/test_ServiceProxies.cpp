// SPDX-License-Identifier: GPL-3.0-or-later
// Service requests through real proxy servers that the tests start on
// 127.0.0.1: tinyproxy (HTTP CONNECT, with and without Basic authorisation),
// microsocks and dante (SOCKS5), and libcurl's environment proxy (mode 3).
#include "FakeService.h"
#include "Gbk.h"
#include "NetTestGuard.h"
#include "QtPrint.h"
#include "RawServer.h"
#include "TestProxies.h"
#include "ut_SmsClient.h"
#include "ut_Vorqline.h"
#include "ut_Vorqnet.h"

#include <gtest/gtest.h>

#include <atomic>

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
        TskNetProxy p;
        p.ProxyMode = mode;
        p.ProxyHost = u"127.0.0.1"_s;
        p.ProxyPort = proxy.port();
        p.ProxyUser = user;
        p.ProxyPass = pass;
        p.Host = u"127.0.0.1"_s;
        p.Port = service.port();
        vq::SetNetProxy(p);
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

    // The request arrived at the service whole.
    void expectArrived()
    {
        const auto received = service.requests(vq::pages::Query);
        ASSERT_EQ(received.size(), 1);
        EXPECT_EQ(received[0].fieldNames(), (QStringList{u"username"_s, u"password"_s, u"note"_s}));
        EXPECT_EQ(received[0].field(u"username"_s), u"代理用户"_s);
        EXPECT_EQ(received[0].field(u"note"_s), u"经过代理 a&b"_s);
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
};

} // namespace

TEST_F(ProxyTest, RequestsGoThroughRealProxies)
{
    const Case cases[] = {
        {"tinyproxy", TestProxy::Tinyproxy, 1, {}, {}, {}, {}},
        {"tinyproxy with Basic authorisation", TestProxy::Tinyproxy, 1, u"alice"_s, u"s3cret"_s, u"s3cret"_s, {}},
        {"tinyproxy, wrong password", TestProxy::Tinyproxy, 1, u"alice"_s, u"s3cret"_s, u"wrong"_s,
         u"代理服务器(127.0.0.1:%1)拒绝了用户名或密码状态码：-1"_s},
        {"microsocks", TestProxy::Microsocks, 2, {}, {}, {}, {}},
        {"microsocks with user and password", TestProxy::Microsocks, 2, u"bob"_s, u"pa ss"_s, u"pa ss"_s, {}},
        {"microsocks, wrong password", TestProxy::Microsocks, 2, u"bob"_s, u"pa ss"_s, u"wrong"_s,
         u"代理服务器(127.0.0.1:%1)拒绝了用户名或密码状态码：-1"_s},
        {"dante", TestProxy::Dante, 2, {}, {}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        service.clearRequests();
        START_PROXY(proxy, c.kind, c.proxyUser, c.proxyPassword);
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
    // tinyproxy marks what it forwards.
    EXPECT_TRUE(service.requests().at(0).header(u"Via"_s).contains(u"tinyproxy"_s))
        << service.requests().at(0).header(u"Via"_s).toStdString();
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
        TestProxy *proxy; // null: none (mode 3 without http_proxy)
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
        if (c.mode == 3 && c.proxy)
            qputenv("http_proxy", "http://127.0.0.1:" + QByteArray::number(c.proxy->port()));
        else
            qunsetenv("http_proxy");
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

// A proxy that cannot reach the service, or refuses the password, answered:
// a plain failure in the user's words, never "may have arrived".
TEST_F(SystemProxyTest, AProxysOwnAnswerIsAPlainFailure)
{
    START_PROXY(tiny, TestProxy::Tinyproxy, u"carol"_s, u"pw1"_s);
    const int away = vq::test::unusedPort();
    const struct { const char *name; int mode; QString pass; QString error; } cases[] = {
        {"CONNECT, service away", 1, u"pw1"_s, u"代理服务器(127.0.0.1:%2)无法连接到服务器(127.0.0.1:%1)状态码：-1"_s},
        {"CONNECT, wrong password", 1, u"bad"_s, u"代理服务器(127.0.0.1:%2)拒绝了用户名或密码状态码：-1"_s},
        {"system settings, service away", 3, u"pw1"_s,
         u"代理服务器(127.0.0.1:%2)无法连接到服务器(127.0.0.1:%1)状态码：-1"_s},
        {"system settings, wrong password", 3, u"bad"_s, u"代理服务器(127.0.0.1:%2)拒绝了用户名或密码状态码：-1"_s},
    };
    qputenv("http_proxy", "http://127.0.0.1:" + QByteArray::number(tiny->port()));
    vq::setNetTimeouts({3000, 5000, 200});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TskNetProxy p;
        p.ProxyMode = c.mode;
        p.ProxyHost = u"127.0.0.1"_s;
        p.ProxyPort = tiny->port();
        p.ProxyUser = u"carol"_s;
        p.ProxyPass = c.pass;
        p.Host = u"127.0.0.1"_s;
        p.Port = away;
        vq::SetNetProxy(p);
        vq::TUTHttpClient hc;
        vq::TVqSmsClient client(&hc);
        NameValueList reply;
        client.InvokeService(vq::pages::Query, vq::UserRequest(), reply);
        EXPECT_EQ(reply.value(u"result"_s), u"-1"_s);
        EXPECT_EQ(reply.value(u"description"_s),
                  QString(c.error).replace(u"%1"_s, QString::number(away)).replace(u"%2"_s, QString::number(tiny->port())));
        EXPECT_EQ(reply.value(vq::ReplyLostName), QString());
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
