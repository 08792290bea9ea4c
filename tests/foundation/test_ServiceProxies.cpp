// SPDX-License-Identifier: GPL-3.0-or-later
// Service requests through real proxy servers that the tests start on
// 127.0.0.1: tinyproxy (HTTP CONNECT, with and without Basic authorisation),
// microsocks and dante (SOCKS5), and libcurl's environment proxy (mode 3).
#include "FakeService.h"
#include "Gbk.h"
#include "NetTestGuard.h"
#include "QtPrint.h"
#include "TestProxies.h"
#include "ut_SmsClient.h"
#include "ut_Vorqline.h"
#include "ut_Vorqnet.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using vq::NameValueList;
using vq::test::FakeService;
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
        vq::setNetTimeouts({3000, 5000});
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
    if (var->missing())                                                                                                \
        GTEST_SKIP() << var->error().toStdString();                                                                    \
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
         u"使用HTTP代理连接失败,无效的Http代理！状态码：-1"_s},
        {"microsocks", TestProxy::Microsocks, 2, {}, {}, {}, {}},
        {"microsocks with user and password", TestProxy::Microsocks, 2, u"bob"_s, u"pa ss"_s, u"pa ss"_s, {}},
        {"microsocks, wrong password", TestProxy::Microsocks, 2, u"bob"_s, u"pa ss"_s, u"wrong"_s,
         u"socks5鉴权失败状态码：-1"_s},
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
            EXPECT_EQ(reply.value(u"description"_s), c.error);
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

    // The proxy refuses (407, and tinyproxy drops the connection): a failure
    // in the reply, and nothing reaches the service.
    service.clearRequests();
    useProxy(3, *proxy, u"carol"_s, u"bad"_s);
    const NameValueList refused = query();
    EXPECT_NE(refused.value(u"result"_s), u"0"_s);
    EXPECT_TRUE(refused.value(u"description"_s).endsWith(u"状态码："_s + refused.value(u"result"_s)));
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
