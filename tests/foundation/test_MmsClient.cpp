// SPDX-License-Identifier: GPL-3.0-or-later
// The two web services against the fake service: SendMMS as the service reads
// it, its reply and failures, the MMS job with its archive copy, the SOCKS5
// route, and the chunked upload.
#include "Gbk.h"
#include "Mime.h"
#include "NetTestGuard.h"
#include "QtPrinters.h"
#include "RawServer.h"
#include "SendHigh.h"
#include "SentResult.h"
#include "SenderFixture.h"
#include "ut_Base.h"
#include "ut_Consts.h"
#include "ut_FileDownLoadThread.h"
#include "ut_MmsClient.h"
#include "ut_SmsClient.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>

#include <functional>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using vq::NameValueList;
using vq::TVqMmsClient;
using vq::TVqSmsClient;
using vq::TVqMmsFilesSender;
using vq::test::FakeFailure;
using vq::test::TestProxy;
using vq::test::TestMobiles;

namespace {

// Fixture of the MMS tests: it adds one helper to SenderFixture, which supplies the fake service
// and the scratch folder that the tests use. Calls go through InvokeWebService or a
// TVqMmsFilesSender, and the checks then read both the reply and what the service recorded.
class MmsClientTest : public vq::test::SenderFixture
{
protected:
    // Writes the bytes under the scratch folder and gives the path. A second call with the same
    // name replaces the file, since WriteOnly truncates.
    QString writePackage(const QByteArray &bytes, const QString &name = u"彩信.tms"_s)
    {
        const QString path = folder.file(name);
        // The local QFile closes when the function returns, so the bytes are flushed before the
        // caller hands the path to a sender.
        QFile f(path);
        // A failed open marks the test failed but does not stop it; the path comes back all the
        // same.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
};

// Follows one SendMMS from the caller's arguments to the raw envelope, then to what the service
// made of it. The first half pins the wire format, the second shows that decoding it gives back
// the original name, subject and bytes.
TEST_F(MmsClientTest, SendMmsReachesTheServiceAsItExpects)
{
    CurrentUser = u"张三公司"_s;
    // The Chinese name exercises the GBK step and the password's &, < and > exercise XML escaping;
    // an unescaped password would break the envelope.
    service.addAccount(u"张三公司"_s, u"pw&<1>"_s);
    CurrentPassword = u"pw&<1>"_s;
    const QByteArray bytes = vq::test::PatternBytes(3000);
    // The caller encodes the subject. InvokeWebService must pass it on as it is, and a second
    // encoding would show in the Subject check below.
    const QString subject = vq::Base64Encode(vq::gbk::encode(u"新年快乐"_s));

    NameValueList reply;
    TVqMmsClient::InvokeWebService(u"13800000000,13900000000"_s, subject, u"2026-01-01 08:00:00"_s, bytes, reply);

    EXPECT_EQ(reply.value(u"result"_s), u"0"_s);
    EXPECT_EQ(reply.value(u"description"_s), u"提交成功"_s);
    const auto requests = service.requests(u"SendMMS"_s);
    ASSERT_EQ(requests.size(), 1);
    const auto &r = requests[0];
    EXPECT_EQ(r.path, u"/plan/api/mms.asmx"_s);
    // The list comparison is by position, so a changed parameter order fails here even when each
    // field is present.
    EXPECT_EQ(r.fieldNames(),
              (QStringList{u"Username"_s, u"Password"_s, u"Mos"_s, u"Subject"_s, u"Content"_s, u"AtTime"_s}));
    // The user name travels as Base64 of its GBK bytes, while the password below travels as plain
    // text; the two must not be treated alike.
    EXPECT_EQ(r.field(u"Username"_s), vq::Base64Encode(vq::gbk::encode(u"张三公司"_s)));
    EXPECT_EQ(r.field(u"Password"_s), u"pw&<1>"_s);
    EXPECT_EQ(r.field(u"Mos"_s), u"13800000000,13900000000"_s);
    EXPECT_EQ(r.field(u"Subject"_s), subject);
    // The package is binary, so it is Base64 of the raw bytes with no character set step in
    // between.
    EXPECT_EQ(r.field(u"Content"_s), vq::Base64Encode(bytes));
    EXPECT_EQ(r.field(u"AtTime"_s), u"2026-01-01 08:00:00"_s);
    // The inner quotes belong to the header's value, as SOAP 1.1 writes the action.
    EXPECT_EQ(r.header(u"SOAPAction"_s), u"\"http://tempuri.org/SendMMS\""_s);
    EXPECT_TRUE(r.header(u"Content-Type"_s).startsWith(u"text/xml; charset=utf-8"_s));
    EXPECT_TRUE(r.body.contains("<SendMMS xmlns=\"http://tempuri.org/\">"));
    EXPECT_TRUE(r.body.contains("xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\""));
    EXPECT_TRUE(r.body.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope"));
    EXPECT_EQ(r.body.count("<?xml"), 1) << "one declaration per envelope";
    EXPECT_TRUE(r.soapFault.isEmpty()) << r.soapFault.toStdString();

    // The service's own reading of the call: name and subject are readable again and the 3000
    // bytes are unchanged.
    const auto sent = service.sentMms();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].user, u"张三公司"_s);
    EXPECT_EQ(sent[0].subject, u"新年快乐"_s);
    EXPECT_EQ(sent[0].content, bytes);
}

TEST_F(MmsClientTest, TheOtherSubmissionsSendTheirParametersInOrder)
{
    service.addAccount(u"u1"_s, u"p1"_s);
    const QByteArray bytes = vq::test::PatternBytes(100);
    // The address is given outright here, so these calls do not depend on MmsServerAddr.
    auto soap = vq::GetMMSSoap(false, u"http://127.0.0.1:"_s + QString::number(service.port()) + u"/plan/api/mms.asmx"_s);
    // Shared by all six operations; the two that take a page count append PageCount as an eighth
    // name.
    const QStringList seven{u"Username"_s, u"Password"_s, u"MsgID"_s, u"Mos"_s, u"Subject"_s, u"Content"_s, u"AtTime"_s};
    // The call is held as a function so that it runs inside the loop, under its own trace.
    // `content` is what the Content field must hold: text as given, or Base64 where the operation
    // takes bytes.
    struct Case
    {
        QString op;
        std::function<QString()> call;
        QStringList names;
        QString content;
    };
    // The lambdas capture by reference, so `soap` and `bytes` must outlive the table.
    const Case cases[] = {
        {u"Submit"_s, [&] { return soap->Submit(u"u1"_s, u"p1"_s, u"m1"_s, u"138"_s, u"s"_s, u"c"_s, u"t"_s); }, seven, u"c"_s},
        {u"SubmitA"_s, [&] { return soap->SubmitA(u"u1"_s, u"p1"_s, u"m1"_s, u"138"_s, u"s"_s, u"c"_s, u"t"_s, 3); },
         seven + QStringList{u"PageCount"_s}, u"c"_s},
        {u"ClientSubmitA"_s,
         [&] { return soap->ClientSubmitA(u"u1"_s, u"p1"_s, u"m1"_s, u"138"_s, u"s"_s, u"c"_s, u"t"_s, 3); },
         seven + QStringList{u"PageCount"_s}, u"c"_s},
        {u"SubmitB"_s, [&] { return soap->SubmitB(u"u1"_s, u"p1"_s, u"m1"_s, u"138"_s, u"s"_s, bytes, u"t"_s); }, seven,
         vq::Base64Encode(bytes)},
        {u"ClientSubmitB"_s,
         [&] { return soap->ClientSubmitB(u"u1"_s, u"p1"_s, u"m1"_s, u"138"_s, u"s"_s, bytes, u"t"_s); }, seven,
         vq::Base64Encode(bytes)},
        {u"ClientSubmitHS"_s,
         [&] { return soap->ClientSubmitHS(u"u1"_s, u"p1"_s, u"m1"_s, u"138"_s, u"s"_s, u"c"_s, u"t"_s); }, seven, u"c"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.op.toStdString());
        const vq::SoapResultText reply = vq::ParseResultDocument(c.call());
        EXPECT_EQ(reply.result, u"0"_s);
        EXPECT_EQ(reply.message, u"提交成功"_s);
        const auto requests = service.requests(c.op);
        // The operation names in the table differ, so one recorded request per name holds without
        // clearing the record between cases.
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests[0].fieldNames(), c.names);
        EXPECT_EQ(requests[0].field(u"Content"_s), c.content);
        EXPECT_EQ(requests[0].header(u"SOAPAction"_s), u"\"http://tempuri.org/"_s + c.op + u'"');
        // Eight names means the PageCount variants: the number 3 passed to the call must arrive as
        // the text "3".
        if (c.names.size() == 8) {
            EXPECT_EQ(requests[0].field(u"PageCount"_s), u"3"_s);
        }
    }
    // Wrong credentials come back as the service's refusal, not a failure.
    EXPECT_EQ(vq::ParseResultDocument(soap->Submit(u"u1"_s, u"x"_s, {}, {}, {}, {}, {})).result, u"1"_s);
}

TEST_F(MmsClientTest, RepliesAndFailuresBecomeResultAndDescription)
{
    // `failure` is what the service is told to do with the next SendMMS; the other fields are what
    // the caller must then find in the reply list.
    struct Case
    {
        const char *name;
        FakeFailure failure;
        QString result;
        QString description; // exact, or the ending when `endsWith`
        bool endsWith;
    };
    const QList<Case> cases{
        {"refusal", FakeFailure::resultCode(u"2"_s, u"余额不足"_s), u"2"_s, u"余额不足"_s, false},
        {"empty message", FakeFailure::resultCode(u"0"_s, u""_s), u"0"_s, u""_s, false},
        // worded as the SMS service's
        {"http error", FakeFailure::httpStatus(500), u"-1002"_s, u"服务不可用状态码：500"_s, false},
        // one colon, as the SMS rows': full width
        {"dropped", FakeFailure::drop(), u"-1002"_s, u"状态码：-1002"_s, true},
    };
    for (const Case &c : cases) {
        service.failNext(u"SendMMS"_s, c.failure);
        // The list starts with a description left from an earlier call. An answer without a
        // message must not let it show through.
        NameValueList reply{{u"description"_s, u"上一次"_s}};
        TVqMmsClient::InvokeWebService(u"13800000000"_s, {}, {}, "x", reply);
        EXPECT_EQ(reply.value(u"result"_s), c.result) << c.name;
        // A dropped connection puts the transport's own wording in front, so just the fixed ending
        // is compared.
        if (c.endsWith) {
            EXPECT_TRUE(reply.value(u"description"_s).endsWith(c.description)) << c.name;
        } else {
            EXPECT_EQ(reply.value(u"description"_s), c.description) << c.name;
        }
        // value() gives an empty string both for an empty entry and for none, so contains() is
        // needed to show that the seeded description was removed.
        if (c.description.isEmpty()) {
            EXPECT_FALSE(reply.contains(u"description"_s)) << c.name;
        }
    }
}

// Every route tells a request that never left (nothing listens) from one
// written whole whose answer never came (the connection closed before or
// during the answer, whether the service ran it or not), and keeps what a
// reply says when one came. The row a send records reads accordingly:
// failed, and may-have-arrived only for a lost reply.
TEST_F(MmsClientTest, EveryRouteTellsARequestThatNeverLeftFromALostReply)
{
    // FormSocket and FormCurl send the same form request and differ in the proxy mode chosen
    // below; Soap goes through InvokeWebService.
    enum Route { FormSocket, FormCurl, Soap };
    const struct
    {
        Route route;
        const char *name;
    } routes[] = {{FormSocket, "form API, socket"}, {FormCurl, "form API, libcurl"}, {Soap, "SOAP, socket"}};
    // Each outcome is run on all three routes, 3 x 7 = 21 combinations, and must read the same on
    // each. `lost` is the expected mark, `row` the text a user would see begin the record.
    const struct
    {
        const char *name;
        std::optional<FakeFailure> failure; // nullopt: nobody listens
        bool lost;
        QString row; // the start of the row's result
    } outcomes[] = {
        {"refused", std::nullopt, false, u"发送失败:"_s},
        {"closed before a byte of the answer", FakeFailure::drop(), true, u"发送失败:未收到应答:"_s},
        {"run, then closed before the answer", FakeFailure::cutReply(0), true, u"发送失败:未收到应答:"_s},
        {"run, then the answer cut", FakeFailure::cutReply(30), true, u"发送失败:未收到应答:"_s},
        {"the service's refusal", FakeFailure::resultCode(u"2"_s, u"余额不足"_s), false, u"发送失败:余额不足"_s},
        {"an HTTP refusal", FakeFailure::httpStatus(404), false, u"发送失败:"_s},
        // A server error after the whole request: the service may have it.
        {"a server error", FakeFailure::httpStatus(500), true, u"发送失败:"_s},
    };
    // The libcurl route runs in mode 3, which takes the system's proxy. With http_proxy left set,
    // the requests could go there and not to the fake service.
    const QByteArray savedEnv = qgetenv("http_proxy");
    qunsetenv("http_proxy");
    // A guard and not a closing statement, so the variable comes back however the test is left. A
    // null value means it was unset before, and then it stays unset.
    auto restore = qScopeGuard([&] {
        if (!savedEnv.isNull())
            qputenv("http_proxy", savedEnv);
    });
    const int closedPort = vq::test::unusedPort();
    for (const auto &r : routes) {
        for (const auto &o : outcomes) {
            SCOPED_TRACE(std::string(r.name) + ", " + o.name);
            // Both are cleared for each combination: a failure left in the queue or a request left
            // in the record would spoil the next count.
            service.clearRequests();
            service.clearFailures();
            // The key under which the service queues failures and records requests: the
            // operation's name for SOAP, the page for the form API.
            const QString page = r.route == Soap ? u"SendMMS"_s : vq::pages::Send;
            if (o.failure)
                service.failNext(page, *o.failure);
            // Without a failure to play, the target is the closed port. Mode 3 selects libcurl for
            // the form request, mode 0 the socket.
            vq::test::NetTestGuard::target(o.failure ? service.port() : closedPort, r.route == FormCurl ? 3 : 0);
            NameValueList reply{{vq::ReplyLostName, u"1"_s}}; // an earlier request's mark goes
            if (r.route == Soap) {
                TVqMmsClient::InvokeWebService(u"13800000000"_s, {}, {}, "x", reply);
            } else {
                vq::TUTHttpClient hc;
                TVqSmsClient client(&hc);
                NameValueList request = vq::UserRequest();
                request.setValue(u"mobiles"_s, u"13800000000"_s);
                request.setValue(u"content"_s, u"x"_s);
                client.InvokeService(page, request, reply);
            }
            // An absent mark reads as empty and so as not lost. For outcomes with `lost` false
            // this also shows that the "1" seeded above was taken away.
            EXPECT_EQ(reply.value(vq::ReplyLostName) == u"1"_s, o.lost) << reply.text().toStdString();
            // A dropped or cut call still counts as one request, because the service had read it
            // before closing. Just the refused connection leaves none.
            EXPECT_EQ(service.requests(page).size(), o.failure ? 1 : 0);
            const QString row = vq::SentResult(reply);
            EXPECT_TRUE(row.startsWith(o.row)) << row.toStdString();
            // The row is judged from its text alone, so the wording SentResult writes and the
            // wording ResultMayHaveArrived looks for must change together.
            EXPECT_EQ(vq::ResultMayHaveArrived(row), o.lost) << row.toStdString();
        }
    }
}

TEST_F(MmsClientTest, AReplyThatIsNoXmlIsAFailure)
{
    // The HTTP status and the SOAP envelope are both in order; just the text inside SendMMSResult
    // is no XML. The failure must therefore come from reading the result document, though the text
    // says result=0.
    vq::test::RawServer server([](vq::test::RawConnection &c) {
        c.readHttpRequest();
        const QByteArray body = "<?xml version=\"1.0\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/"
                                "envelope/\"><soap:Body><SendMMSResponse xmlns=\"http://tempuri.org/\">"
                                "<SendMMSResult>result=0</SendMMSResult></SendMMSResponse></soap:Body>"
                                "</soap:Envelope>";
        c.write("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + QByteArray::number(body.size())
                + "\r\nConnection: close\r\n\r\n" + body);
    });
    // Sends InvokeWebService to this server in place of the fixture's fake service.
    MmsServerAddr = u"http://127.0.0.1:"_s + QString::number(server.port()) + u"/mms.asmx"_s;
    NameValueList reply;
    TVqMmsClient::InvokeWebService(u"13800000000"_s, {}, {}, "x", reply);
    EXPECT_EQ(reply.value(u"result"_s), u"-1002"_s);
    EXPECT_TRUE(reply.value(u"description"_s).endsWith(u"状态码：-1002"_s));
}

TEST_F(MmsClientTest, LongFailureTextsAreCut)
{
    // The fault text is 400 characters long, more than a description may hold.
    vq::test::RawServer server([](vq::test::RawConnection &c) {
        c.readHttpRequest();
        const QByteArray body = "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                                "<soap:Fault><faultcode>soap:Server</faultcode><faultstring>"
                                + QByteArray(400, 'E') + "</faultstring></soap:Fault></soap:Body></soap:Envelope>";
        c.write("HTTP/1.0 500 Internal Server Error\r\nContent-Length: " + QByteArray::number(body.size())
                + "\r\n\r\n" + body);
    });
    MmsServerAddr = u"http://127.0.0.1:"_s + QString::number(server.port()) + u"/mms.asmx"_s;
    NameValueList reply;
    TVqMmsClient::InvokeWebService(u"13800000000"_s, {}, {}, "x", reply);
    // Of the 400 characters 251 are kept and the status code is added after the cut. Adding it
    // before would cut off the very part that names the code.
    EXPECT_EQ(reply.value(u"description"_s), QString(251, u'E') + u"状态码：-1002"_s);
}

// Needs no fixture and no server: ParseReply is given the status and body directly, and either
// returns the result text or throws ESoapError.
TEST(SoapReply, ResultFaultsAndBrokenReplies)
{
    // The two envelopes differ in SOAP version and in prefix, so the parser cannot count on a
    // fixed prefix such as "soap:".
    const QByteArray env11 = "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>";
    const QByteArray env12 = "<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\"><env:Body>";
    // A row expects either `result` or `error`, and the empty one of the two tells which way the
    // call must end.
    struct Case
    {
        const char *name;
        int status;
        QByteArray body;
        QString result; // empty: a failure with this message
        QString error;
    };
    // The first row holds an escaped document: &lt;R/&gt; must come back as <R/>, ready for
    // ParseResultDocument. In the fault rows the fault's text wins over the status 500, while a
    // 404 without an envelope is reported by its status.
    const QList<Case> cases{
        {"result", 200, env11 + "<UpLoadResponse xmlns=\"http://tempuri.org/\"><UpLoadResult>&lt;R/&gt;</UpLoadResult>"
                                "</UpLoadResponse></s:Body></s:Envelope>", u"<R/>"_s, {}},
        {"prefixed", 200, env12 + "<p:UpLoadResponse xmlns:p=\"http://tempuri.org/\"><p:UpLoadResult>x</p:UpLoadResult>"
                                  "</p:UpLoadResponse></env:Body></env:Envelope>", u"x"_s, {}},
        {"fault 1.1", 500, env11 + "<s:Fault><faultcode>s:Client</faultcode><faultstring>用户不存在</faultstring>"
                                   "</s:Fault></s:Body></s:Envelope>", {}, u"用户不存在"_s},
        {"fault 1.2", 500, env12 + "<env:Fault><env:Code><env:Value>env:Receiver</env:Value></env:Code><env:Reason>"
                                   "<env:Text xml:lang=\"zh\">磁盘已满</env:Text></env:Reason></env:Fault></env:Body>"
                                   "</env:Envelope>", {}, u"磁盘已满"_s},
        {"status", 404, "<html>not found</html>", {}, u"HTTP 404"_s},
        {"no envelope", 200, "result=0", {}, u"应答不是SOAP信封"_s},
        {"other operation", 200, env11 + "<SendMMSResponse/></s:Body></s:Envelope>", {}, u"应答缺少UpLoadResponse"_s},
    };
    for (const Case &c : cases) {
        // Both mistakes are caught. If a failing row returns normally, its error is not empty and
        // the check after the call fails; if a good row throws, the message is compared with an
        // empty text.
        try {
            EXPECT_EQ(vq::TSoapService::ParseReply(u"UpLoad"_s, c.status, c.body), c.result) << c.name;
            EXPECT_TRUE(c.error.isEmpty()) << c.name;
        } catch (const vq::ESoapError &e) {
            EXPECT_EQ(e.message(), c.error) << c.name;
        }
    }
    // A document without a Result element gives an empty result and keeps its message; it does not
    // throw. Text that is no XML does throw, as the last check shows.
    EXPECT_EQ(vq::ParseResultDocument(u"<Response><ResultMsg>好</ResultMsg></Response>"_s).result, u""_s);
    EXPECT_EQ(vq::ParseResultDocument(u"<Response><ResultMsg>好</ResultMsg></Response>"_s).message, u"好"_s);
    EXPECT_THROW(vq::ParseResultDocument(u"Result=0"_s), vq::ESoapError);
}

TEST_F(MmsClientTest, ServiceAddress)
{
    // The record is changed on a copy and put back whole by SetNetProxy; editing the copy alone
    // has no effect on the address.
    TskNetProxy p = vq::NetProxyCopy();
    p.Host = u"mms.example"_s;
    p.Port = 8080;
    vq::SetNetProxy(p);
    // With UseIP the record's port is part of the address, giving mms.example:8080; without it the
    // host stands alone. An address passed in wins over the record, as the last check shows.
    UseIP = true;
    EXPECT_EQ(vq::MmsServiceAddress({}), u"http://mms.example:8080/plan/api/mms.asmx"_s);
    UseIP = false;
    EXPECT_EQ(vq::MmsServiceAddress({}), u"http://mms.example/plan/api/mms.asmx"_s);
    EXPECT_EQ(vq::MmsServiceAddress(u"http://other:81/x.asmx"_s), u"http://other:81/x.asmx"_s);
}

// The MMS web service's routes by proxy mode: modes 1 and 3 through the
// HTTP proxy of the record (in a tunnel, which its log shows),
// modes 0 and 2 straight to the service, a SOCKS5 proxy never. The
// environment's proxy plays no part.
TEST_F(MmsClientTest, ProxyRoutesByMode)
{
    // `proxyPassword` is what the proxy demands and `clientPassword` what the record offers; they
    // differ in the wrong password row alone. `viaProxy` is checked against the proxy's log for
    // calls that arrive.
    struct Case
    {
        const char *name;
        int mode;
        TestProxy::Kind kind;
        QString proxyUser, proxyPassword; // configured on the proxy
        QString clientPassword;
        bool proxyGone;  // the record names a port nobody listens on
        bool viaProxy;   // the call reaches the service through the proxy
        bool arrives;
    };
    const QList<Case> cases{
        {"mode 0: direct", 0, TestProxy::Tinyproxy, {}, {}, {}, false, false, true},
        {"mode 1: HTTP proxy", 1, TestProxy::Tinyproxy, {}, {}, {}, false, true, true},
        {"mode 1: HTTP proxy with Basic authorisation", 1, TestProxy::Tinyproxy, u"alice"_s, u"s3cret"_s,
         u"s3cret"_s, false, true, true},
        {"mode 1: wrong proxy password", 1, TestProxy::Tinyproxy, u"alice"_s, u"s3cret"_s, u"wrong"_s, false, true,
         false},
        {"mode 1: proxy gone", 1, TestProxy::Tinyproxy, {}, {}, {}, true, true, false},
        {"mode 2: direct, SOCKS5 unused", 2, TestProxy::Microsocks, {}, {}, {}, false, false, true},
        {"mode 2: direct, SOCKS5 gone", 2, TestProxy::Microsocks, {}, {}, {}, true, false, true},
        // as the form requests go: the system's proxy (http_proxy, pointed at
        // the proxy below), with the record's credentials
        {"mode 3: the system's proxy", 3, TestProxy::Tinyproxy, u"carol"_s, u"pw1"_s, u"pw1"_s, false, true, true},
    };
    // 45 x 1024 = 46080 bytes, compared whole on arrival, so a route that cuts or alters a longer
    // body is noticed.
    const QByteArray bytes = vq::test::PatternBytes(45 * 1024);
    const QByteArray savedEnv = qgetenv("http_proxy");
    // A proxy of the environment that would swallow every call.
    qputenv("http_proxy", "http://127.0.0.1:" + QByteArray::number(vq::test::unusedPort()));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a proxy of its own, so the log read below holds nothing of the cases
        // before.
        auto proxy = TestProxy::start(c.kind, c.proxyUser, c.proxyPassword);
        ASSERT_GT(proxy->port(), 0) << proxy->error().toStdString();
        service.clearRequests();
        // Deliveries are counted from here, since earlier cases have already delivered theirs.
        const qsizetype before = service.sentMms().size();
        TskNetProxy p = vq::NetProxyCopy();
        p.ProxyMode = c.mode;
        p.ProxyHost = u"127.0.0.1"_s;
        // With the proxy gone, mode 1 must fail and mode 2 must still arrive, which shows that the
        // SOCKS5 address is not used.
        p.ProxyPort = c.proxyGone ? vq::test::unusedPort() : proxy->port();
        p.ProxyUser = c.proxyUser;
        p.ProxyPass = c.clientPassword;
        vq::SetNetProxy(p);
        // The hidden address of the settings does not count in mode 3.
        if (c.mode == 3) {
            // The record now names a dead port and the environment the live proxy, so a mode 3
            // call that arrives must have taken its address from http_proxy. The user and password
            // still come from the record.
            p.ProxyPort = vq::test::unusedPort();
            vq::SetNetProxy(p);
            qputenv("http_proxy", "http://127.0.0.1:" + QByteArray::number(proxy->port()));
        }

        NameValueList reply;
        TVqMmsClient::InvokeWebService(u"13800000000"_s, {}, {}, bytes, reply);
        // Back to the dead port straight after the call, so the next case again starts with an
        // environment proxy that would make it fail if used.
        qputenv("http_proxy", "http://127.0.0.1:" + QByteArray::number(vq::test::unusedPort()));
        // A call that cannot arrive must fail with -1002 and must not fall back to the direct way,
        // so nothing new is delivered.
        if (!c.arrives) {
            EXPECT_EQ(reply.value(u"result"_s), u"-1002"_s);
            EXPECT_EQ(service.sentMms().size(), before);
            continue;
        }
        EXPECT_EQ(reply.value(u"result"_s), u"0"_s) << reply.value(u"description"_s).toStdString() << "\n"
                                                     << proxy->log().toStdString();
        ASSERT_EQ(service.sentMms().size(), before + 1);
        EXPECT_EQ(service.sentMms().last().content, bytes);
        const QString tunnel = u"CONNECT 127.0.0.1:%1"_s.arg(service.port());
        // An equality and not a plain contains: a proxied call must show the tunnel to the
        // service's port, and a direct one must not.
        EXPECT_EQ(proxy->log().contains(tunnel), c.viaProxy) << proxy->log().toStdString();
        // CONNECT is the HTTP proxy's wording, so its absence proves nothing for SOCKS5. Here the
        // service's port must not appear in the log at all.
        if (c.kind == TestProxy::Microsocks) {
            EXPECT_FALSE(proxy->log().contains(QString::number(service.port()))) << proxy->log().toStdString();
        }
    }
    qputenv("http_proxy", savedEnv);
    // Putting a null value leaves the variable set but empty, so one that was unset at the start
    // has to be removed again.
    if (savedEnv.isNull())
        qunsetenv("http_proxy");
}

// Through an HTTP proxy, a call the service took whose answer was lost, or
// the 5xx of a proxy that forwarded it after the service was heard through
// it (it had the call and may have passed it on), reads as a lost reply; a
// proxy that cannot be reached, that refuses the tunnel with a 5xx of its
// own, or that forwards with the service never heard, is a call that never
// left.
TEST_F(MmsClientTest, ThroughAnHttpProxyALostAnswerIsToldFromAProxyNotThere)
{
    auto proxy = TestProxy::start(TestProxy::Tinyproxy);
    ASSERT_GT(proxy->port(), 0) << proxy->error().toStdString();
    // A proxy that answers CONNECT with `tunnel`, and a call forwarded to it
    // with `forwarded`; the service's hearing it passes on (`reaches`) or
    // answers with `forwarded` as well.
    auto standIn = [](const QByteArray &tunnel, const QByteArray &forwarded, bool reaches = true) {
        // Captures by value: the handler runs after this function has returned, when the byte
        // arrays passed in by reference may be gone.
        return std::make_unique<vq::test::RawServer>([=](vq::test::RawConnection &c) {
            // One connection may carry more than one request: after a refused CONNECT the client
            // can go on with the forwarded call, so reading continues until a request comes back
            // empty.
            for (;;) {
                const QByteArray request = c.readHttpRequest();
                if (request.isEmpty())
                    return;
                if (!request.startsWith("CONNECT ")) {
                    // Tells the hearing from the real call: it is empty when the request is not a
                    // hearing. With `reaches` the hearing gets the service's answer; otherwise,
                    // and for the call itself, `forwarded` is sent.
                    const QByteArray heard = vq::test::AnswerToHearing(request);
                    c.write(reaches && !heard.isEmpty() ? heard : forwarded);
                    c.close();
                    return;
                }
                c.write(tunnel);
            }
        });
    };
    // Refuses the tunnel with a 403, after which the call is expected as a plain forwarded
    // request. A 502 in the same place, as `noWay` gives, ends the call instead.
    const QByteArray noTunnel = "HTTP/1.0 403 Forbidden\r\nContent-Length: 0\r\n\r\n";
    // passed the call on and got no valid answer
    const auto badGateway = standIn(noTunnel, "HTTP/1.0 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
    // passed the call on and gave up waiting for the answer
    const auto gatewayTimeOut = standIn(noTunnel, "HTTP/1.0 504 Gateway Time-out\r\nContent-Length: 0\r\n\r\n");
    // could not reach the service, so opened no tunnel
    const auto noWay = standIn("HTTP/1.0 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n", {});
    // forwards, with nothing behind it: the service is never heard
    const auto nothingBehind
        = standIn(noTunnel, "HTTP/1.0 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n", false);
    // Tiny is the one real proxy with the fake service behind it; Nobody stands for a port without
    // a listener.
    enum Proxy { Tiny, BadGateway, GatewayTimeOut, NoWay, NothingBehind, Nobody };
    // `failure` is set for the Tiny rows alone, as the other proxies never pass anything to the
    // service that could play it.
    const struct
    {
        const char *name;
        Proxy proxy;
        std::optional<FakeFailure> failure;
        bool lost;
    } cases[] = {
        {"the service takes it, the answer is lost", Tiny, FakeFailure::cutReply(0), true},
        {"the service refuses", Tiny, FakeFailure::resultCode(u"2"_s, u"余额不足"_s), false},
        {"the proxy forwards it and answers bad gateway", BadGateway, std::nullopt, true},
        {"the proxy forwards it and answers gateway time-out", GatewayTimeOut, std::nullopt, true},
        {"the proxy answers CONNECT with bad gateway", NoWay, std::nullopt, false},
        {"the proxy forwards and answers bad gateway for the service it never heard", NothingBehind, std::nullopt,
         false},
        {"no proxy listens", Nobody, std::nullopt, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        service.clearFailures();
        service.clearRequests();
        if (c.failure)
            service.failNext(u"SendMMS"_s, *c.failure);
        TskNetProxy p = vq::NetProxyCopy();
        p.ProxyMode = 1;
        p.ProxyHost = u"127.0.0.1"_s;
        // The last branch serves Nobody. A new enumerator without a branch of its own would also
        // end there and be tested as a missing proxy.
        p.ProxyPort = c.proxy == Tiny             ? proxy->port()
                      : c.proxy == BadGateway     ? badGateway->port()
                      : c.proxy == GatewayTimeOut ? gatewayTimeOut->port()
                      : c.proxy == NoWay          ? noWay->port()
                      : c.proxy == NothingBehind  ? nothingBehind->port()
                                                  : vq::test::unusedPort();
        vq::SetNetProxy(p);
        NameValueList reply;
        TVqMmsClient::InvokeWebService(u"13800000000"_s, {}, {}, "x", reply);
        // The mark says what the client can know. Behind the 502 and 504 of a forwarding proxy the
        // service got nothing, yet the call reads as lost, because it had left and may have been
        // passed on.
        EXPECT_EQ(reply.value(vq::ReplyLostName) == u"1"_s, c.lost) << reply.text().toStdString();
        EXPECT_EQ(vq::ResultMayHaveArrived(vq::SentResult(reply)), c.lost);
        // The service sees the call once through the real proxy, even when the answer is lost, so
        // a repeated submission would fail here.
        EXPECT_EQ(service.requests(u"SendMMS"_s).size(), c.proxy == Tiny ? 1 : 0);
    }
}

// Through the proxy a silent service fails the call by the route's own
// time-out of a second, not the transport's.
TEST_F(MmsClientTest, ProxyRouteHasItsOwnTimeOut)
{
    auto proxy = TestProxy::start(TestProxy::Tinyproxy);
    ASSERT_GT(proxy->port(), 0) << proxy->error().toStdString();
    TskNetProxy p = vq::NetProxyCopy();
    p.ProxyMode = 1;
    p.ProxyHost = u"127.0.0.1"_s;
    p.ProxyPort = proxy->port();
    vq::SetNetProxy(p);
    // The 120000 ms are the transport's two minutes. Were they to rule the proxied call, the upper
    // bound checked below would be passed.
    vq::setNetTimeouts({3000, 120000, 0});
    // The service takes the call and stays silent, so nothing but a time-out can end it.
    service.failNext(u"SendMMS"_s, FakeFailure::hang());
    QElapsedTimer timer;
    timer.start();
    NameValueList reply;
    TVqMmsClient::InvokeWebService(u"13800000000"_s, {}, {}, "x", reply);
    // Comes after the call has returned, since releasing the service earlier would end the silence
    // under test.
    service.releaseHangs();
    EXPECT_EQ(reply.value(u"result"_s), u"-1002"_s);
    // A bound far above the second, far below the transport's two minutes.
    EXPECT_LT(timer.elapsed(), 20000);
    // The text must name the wait as the cause; a refused or closed connection would also give
    // -1002.
    EXPECT_TRUE(reply.value(u"description"_s).contains(u"的应答中断：等待超时"_s))
        << reply.value(u"description"_s).toStdString();
    EXPECT_TRUE(service.sentMms().isEmpty());
}

// One job from settings to archive: 450 receivers in batches of 200, with the callbacks noting the
// state after each batch. The sections read afterwards are the ones a user interface would show.
TEST_F(MmsClientTest, JobGoesInBatchesAfterItsArchiveCopy)
{
    service.addAccount(u"tester"_s, u"secret"_s, 1000, 1000);
    const QByteArray bytes = vq::test::PatternBytes(2048);
    TVqMmsFilesSender sender;
    const QStringList mobiles = TestMobiles(450);
    for (const QString &m : mobiles)
        sender.AddMobile(m);
    const QString file = writePackage(bytes);
    // Settings are "name=value" lines. The path under SMmsContent is the package that is archived,
    // the subject is already encoded as the service wants it, and the batch size is text.
    sender.SetSection(SMmsSettings, {SMmsContent + u'=' + file, SMmsAtTime + u"=2026-02-03 04:05:06"_s,
                                     u"Subject="_s + vq::Base64Encode(vq::gbk::encode(u"主题"_s)),
                                     SMmsBatchSize + u"=200"_s});
    // Loads the package into the sender. The tests that skip this step hand the bytes over with
    // SetBuf instead.
    sender.GetSenderMmsContent(file);
    QStringList progress, archiveSeen;
    int sent = 0;
    // Runs after each batch, so it sees the progress as it stood then, and shows whether the
    // archive path was already known.
    sender.OnBatchFInished = [&](TVqMmsFilesSender *s) {
        progress.append(vq::SectionValue(*s->GetSection(SMmsResult), SMmsProgress));
        archiveSeen.append(s->TmsPath());
    };
    sender.OnSent = [&](TVqMmsFilesSender *) { ++sent; };
    const QString today = QDate::currentDate().toString(u"yyyyMMdd"_s);
    sender.Send();

    const auto requests = service.requests(u"SendMMS"_s);
    ASSERT_EQ(requests.size(), 3);
    // 450 receivers at 200 a batch make 200, 200 and a rest of 50.
    const QList<qsizetype> sizes{200, 200, 50};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(requests[i].field(u"Mos"_s).split(u',').size(), sizes[i]);
        EXPECT_EQ(requests[i].field(u"AtTime"_s), u"2026-02-03 04:05:06"_s);
    }
    // Percentages are cut, not rounded: 200 of 450 is 44.4, shown as 44%, and 400 of 450 is 88.9,
    // shown as 88%.
    EXPECT_EQ(progress, (QStringList{u"44%"_s, u"88%"_s, u"100%"_s}));
    EXPECT_EQ(sent, 1);
    // Progress stands in "处理结果", the service's reply in "处理状态".
    EXPECT_EQ(vq::SectionValue(*sender.GetSection(SMmsResult), SMmsSuccessCount), u"450"_s);
    EXPECT_EQ(vq::SectionValue(*sender.GetSection(SMmsState), u"result"_s), u"0"_s);
    EXPECT_EQ(vq::SectionValue(*sender.GetSection(SMmsState), u"description"_s), u"提交成功"_s);
    // The request section keeps the last batch, not the whole job: receivers 400 to 449, counted
    // from zero.
    EXPECT_EQ(vq::SectionValue(*sender.GetSection(SMmsRequest), u"mobiles"_s), mobiles.mid(400).join(u','));

    // The path is kept with a backslash: eight digits of date, the separator, nine digits and
    // ".tms".
    ASSERT_TRUE(sender.TmsPath().startsWith(today + u'\\')) << sender.TmsPath().toStdString();
    EXPECT_TRUE(QRegularExpression(u"^\\d{8}\\\\\\d{9}\\.tms$"_s).match(sender.TmsPath()).hasMatch());
    // The stored path is relative to senderLog, and its backslash has to become a slash before the
    // file can be opened here.
    const QString copy = folder.path() + u"senderLog/"_s + QString(sender.TmsPath()).replace(u'\\', u'/');
    QFile archived(copy);
    ASSERT_TRUE(archived.open(QIODevice::ReadOnly)) << copy.toStdString();
    EXPECT_EQ(archived.readAll(), bytes);
    // The path seen in the first callback equals the final one, so it was set by then and did not
    // change from batch to batch.
    EXPECT_EQ(archiveSeen.first(), sender.TmsPath()) << "the copy exists before the first batch";
}

// A batch the service fails is noted and the next one still goes out, so one bad answer does not
// cost the remaining receivers their message.
TEST_F(MmsClientTest, FailedCallsDoNotStopTheJob)
{
    service.addAccount(u"tester"_s, u"secret"_s, 1000, 1000);
    // Applies to the next SendMMS alone; the second and third batch are answered normally.
    service.failNext(u"SendMMS"_s, FakeFailure::httpStatus(503));
    TVqMmsFilesSender sender;
    for (const QString &m : TestMobiles(120))
        sender.AddMobile(m);
    // "x" is no number, so the batch size falls back to 50 and the 120 receivers go as 50, 50 and
    // 20.
    sender.SetSection(SMmsSettings, {SMmsContent + u'=' + writePackage("abc"), SMmsBatchSize + u"=x"_s});
    sender.SetBuf("abc");
    QStringList results;
    sender.OnBatchFInished = [&](TVqMmsFilesSender *s) {
        results.append(vq::SectionValue(*s->GetSection(SMmsState), u"result"_s));
    };
    sender.Send();
    EXPECT_EQ(results, (QStringList{u"-1002"_s, u"0"_s, u"0"_s})) << "batches of 50: 50, 50 and 20";
    // The failed first batch is missing here: 120 - 50 = 70. The sent count below still takes in
    // all 120, as it counts what was tried.
    EXPECT_EQ(vq::SectionValue(*sender.GetSection(SMmsResult), SMmsSuccessCount), u"70"_s);
    EXPECT_EQ(vq::SectionValue(*sender.GetSection(SMmsResult), SMmsSentCount), u"120"_s);
}

// The archive copy failing ends the job before any call, with the file
// error and without OnSent: nothing went out, every receiver stays with the page.
TEST_F(MmsClientTest, ArchiveCopyFailureRaisesBeforeAnyCall)
{
    // `arrange` runs while the settings are being built, so each obstacle is made just before its
    // own job and does not disturb the case before it.
    struct Case
    {
        const char *name;
        std::function<QString()> arrange; // gives the package named in the settings
    };
    const QList<Case> cases{
        {"package missing", [&] { return folder.file(u"没有.tms"_s); }},
        {"archive folder blocked by a file",
         [&] {
             // A plain file takes the name the archive folder needs, so the folder cannot be
             // created although the package itself is there.
             QFile blocker(folder.path() + u"senderLog"_s);
             EXPECT_TRUE(blocker.open(QIODevice::WriteOnly));
             return writePackage("abc");
         }},
    };
    for (const Case &c : cases) {
        TVqMmsFilesSender sender;
        for (const QString &m : TestMobiles(3))
            sender.AddMobile(m);
        sender.SetSection(SMmsSettings, {SMmsContent + u'=' + c.arrange()});
        sender.SetBuf("abc");
        int sent = 0, batches = 0;
        sender.OnBatchFInished = [&](TVqMmsFilesSender *) { ++batches; };
        sender.OnSent = [&](TVqMmsFilesSender *) { ++sent; };
        // The error must leave Send and not be swallowed, because it is how the caller learns that
        // the job did not run.
        EXPECT_THROW(sender.Send(), std::runtime_error) << c.name;
        EXPECT_EQ(service.requestCount(), 0) << c.name;
        EXPECT_EQ(batches, 0) << c.name;
        EXPECT_EQ(sent, 0) << c.name << ": the job is not done, its receivers stay";
        // The file error is recorded as -1, apart from the -1002 of a failed call. The sent count
        // is not 0 but missing: it was never written.
        EXPECT_EQ(vq::SectionValue(*sender.GetSection(SMmsState), u"result"_s), u"-1"_s) << c.name;
        EXPECT_TRUE(vq::SectionValue(*sender.GetSection(SMmsResult), SMmsSentCount).isEmpty()) << c.name;
    }
    // Loading a missing package raises the file error by itself, without Send.
    EXPECT_THROW(TVqMmsFilesSender().GetSenderMmsContent(folder.file(u"没有.tms"_s)), vq::FileError);
}

// --- the upload service -----------------------------------------------------------

class UploadTest : public vq::test::SenderFixture
{
protected:
    // Points the uploads at the fake service. The base set-up goes first, since the address is
    // taken from the service it prepares; the old host is kept because ServiceWebHost is global
    // and outlives the test.
    void SetUp() override
    {
        SenderFixture::SetUp();
        m_webHost = vq::ServiceWebHost();
        vq::ServiceWebHost = service.baseUrl();
    }
    void TearDown() override
    {
        // Put back before the base is taken down, so the global does not go on naming a service
        // that may be gone.
        vq::ServiceWebHost = m_webHost;
        SenderFixture::TearDown();
    }

private:
    QString m_webHost;
};

// Uploads four sizes around the chunk limit of 65536 bytes and checks the pieces, the new file
// flag, the joined content and the progress.
TEST_F(UploadTest, ContentGoesInChunksTheFirstAsANewFile)
{
    // `chunks` are the sizes after Base64 decoding, `total` the step count reported to the
    // progress callback, which need not equal the number of chunks.
    struct Case
    {
        qsizetype size;
        QList<qsizetype> chunks;
        int total;
    };
    // The totals fit size / 65536 + 1 in whole numbers: 65537 and 65536 both give 2, 100 and 0
    // give 1. Empty content still sends one empty chunk, so that the file is made.
    const QList<Case> cases{{65537, {65536, 1}, 2}, {65536, {65536}, 2}, {0, {0}, 1}, {100, {100}, 1}};
    for (const Case &c : cases) {
        service.clearRequests();
        const QByteArray content = vq::test::PatternBytes(c.size);
        QList<std::pair<int, int>> steps;
        QString message;
        const int result = vq::UploadContent(u"tester"_s, content, message,
                                             [&](int sent, int total) { steps.append({sent, total}); });
        EXPECT_EQ(result, 0) << message.toStdString();
        const auto requests = service.requests(u"UpLoad"_s);
        ASSERT_EQ(requests.size(), c.chunks.size()) << c.size;
        for (qsizetype i = 0; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i].path, u"/plan/Api/SendHigh.asmx"_s);
            EXPECT_EQ(requests[i].fieldNames(), (QStringList{u"Username"_s, u"Content"_s, u"newfile"_s}));
            // The first chunk starts the file anew and the later ones append. The cases share one
            // user, so without this flag the content of the case before would remain in front.
            EXPECT_EQ(requests[i].field(u"newfile"_s), i == 0 ? u"true"_s : u"false"_s) << c.size;
            EXPECT_EQ(vq::Base64Decode(requests[i].field(u"Content"_s)).size(), c.chunks[i]) << c.size;
            // SOAP 1.2 carries the action inside Content-Type, unlike the MMS service's separate
            // SOAPAction header.
            EXPECT_TRUE(requests[i].header(u"Content-Type"_s)
                            .startsWith(u"application/soap+xml; charset=utf-8; action=\"http://tempuri.org/UpLoad\""_s));
        }
        EXPECT_EQ(service.uploadedFile(u"tester"_s), content) << c.size;
        ASSERT_FALSE(steps.isEmpty());
        // For exactly 65536 bytes the last step is 1 of 2: the one chunk has gone while the total
        // still counts two.
        EXPECT_EQ(steps.last(), std::make_pair(int(c.chunks.size()), c.total)) << c.size;
    }
}

// Checks the text service and the high volume send, each once accepted and once refused, and the
// form their parameters take on the wire.
TEST_F(UploadTest, ContentCheckAndHighSendSendTheirParameters)
{
    // A balance of 10 lets the first send of 4 pass and leaves 6, so the second, asking for 7, is
    // refused with code 2.
    service.addAccount(u"u1"_s, u"p1"_s, 10, 0);
    service.setForbiddenWords({u"违禁"_s});
    auto soap = vq::GetSendHighSoap();
    const auto fine = vq::ParseResultDocument(soap->CheckContent(u"u1"_s, u"p1"_s, u"你好"_s, u"2026-01-01 08:00:00"_s));
    EXPECT_EQ(fine.result, u"0"_s);
    const auto bad = vq::ParseResultDocument(soap->CheckContent(u"u1"_s, u"p1"_s, u"有违禁词"_s, {}));
    EXPECT_EQ(bad.result, u"1"_s);
    EXPECT_EQ(bad.message, u"内容包含非法字符:违禁"_s);
    const auto checks = service.requests(u"CheckContent"_s);
    ASSERT_EQ(checks.size(), 2);
    EXPECT_EQ(checks[0].fieldNames(), (QStringList{u"Username"_s, u"Password"_s, u"Content"_s, u"Attime"_s}));
    // The text to be checked goes as plain characters, while SmsSendHigh below sends GBK bytes in
    // Base64.
    EXPECT_EQ(checks[0].field(u"Content"_s), u"你好"_s);
    EXPECT_EQ(checks[0].header(u"Content-Type"_s).section(u';', 0, 0), u"application/soap+xml"_s);

    const QByteArray content = vq::gbk::encode(u"通知"_s);
    EXPECT_EQ(vq::ParseResultDocument(soap->SmsSendHigh(u"u1"_s, u"p1"_s, u"tok"_s, content, 4)).result, u"0"_s);
    EXPECT_EQ(service.account(u"u1"_s).smsBalance, 6);
    EXPECT_EQ(vq::ParseResultDocument(soap->SmsSendHigh(u"u1"_s, u"p1"_s, u"tok"_s, content, 7)).result, u"2"_s);
    const auto sends = service.requests(u"SmsSendHigh"_s);
    // The refused send is recorded too: the refusal is the service's answer, not a check made
    // before the call.
    ASSERT_EQ(sends.size(), 2);
    EXPECT_EQ(sends[0].fieldNames(),
              (QStringList{u"Username"_s, u"Password"_s, u"token"_s, u"Content"_s, u"number"_s}));
    EXPECT_EQ(sends[0].field(u"Content"_s), vq::Base64Encode(content));
    EXPECT_EQ(sends[0].field(u"number"_s), u"4"_s);
}

TEST_F(UploadTest, AddressIsUnderTheWebHost)
{
    vq::ServiceWebHost = QString();
    EXPECT_EQ(vq::UploadServiceAddress(), u"http://"_s + DefaultServerHost + u"/plan/Api/SendHigh.asmx"_s)
        << "an unset web host means the built-in one";
    // A trailing slash on the host must not give a double slash in front of the path.
    vq::ServiceWebHost = service.baseUrl() + u"/"_s;
    EXPECT_EQ(vq::UploadServiceAddress(), service.baseUrl() + u"/plan/Api/SendHigh.asmx"_s);
    // The service object takes the same address, so the two ways of asking for it cannot drift
    // apart.
    EXPECT_EQ(vq::GetSendHighSoap()->Address(), vq::UploadServiceAddress());
}

TEST_F(UploadTest, RefusalStopsAtThatChunk)
{
    // Failures are used up in the order they are queued: this one falls on the first chunk, which
    // still succeeds, and the refusal after it on the second.
    service.failNext(u"UpLoad"_s, FakeFailure::slow(0, 1));
    service.failNext(u"UpLoad"_s, FakeFailure::resultCode(u"3"_s, u"空间不足"_s));
    QString message;
    // Three chunks' worth of content, but the third is never sent. The return value is the
    // service's own code 3 and the message its text.
    EXPECT_EQ(vq::UploadContent(u"tester"_s, vq::test::PatternBytes(3 * 65536), message), 3);
    EXPECT_EQ(message, u"空间不足"_s);
    EXPECT_EQ(service.requests(u"UpLoad"_s).size(), 2);
}

TEST_F(UploadTest, TransportFailureIsMinusOneWithItsText)
{
    // Nothing listens on this port, so the call fails before any service could answer.
    vq::ServiceWebHost = u"http://127.0.0.1:"_s + QString::number(vq::test::unusedPort());
    QString message;
    // A transport failure comes back as -1 with a text and not as an exception, so the caller
    // handles it like a refusal.
    EXPECT_EQ(vq::UploadChunk(u"tester"_s, "abc", true, message), -1);
    EXPECT_FALSE(message.isEmpty());
}

// The upload goes straight to its address whatever the proxy record says.
TEST_F(UploadTest, UploadGoesDirectInEveryProxyMode)
{
    // Both the environment and the record name this dead port, so an upload that used either of
    // them as a proxy would fail.
    const int nobody = vq::test::unusedPort();
    // A proxy of the environment that would swallow every call (mode 3's
    // form posts take it; the upload must not).
    const QByteArray savedEnv = qgetenv("http_proxy");
    qputenv("http_proxy", "http://127.0.0.1:" + QByteArray::number(nobody));
    auto restoreEnv = qScopeGuard([&] { qputenv("http_proxy", savedEnv); });
    for (int mode : {0, 1, 2, 3}) {
        SCOPED_TRACE(mode);
        service.clearRequests();
        TskNetProxy p = vq::NetProxyCopy();
        p.ProxyMode = mode;
        p.ProxyHost = u"127.0.0.1"_s;
        p.ProxyPort = nobody;
        p.ProxyUser = u"alice"_s;
        p.ProxyPass = u"pw"_s;
        vq::SetNetProxy(p);
        QString message;
        EXPECT_EQ(vq::UploadChunk(u"tester"_s, "abc", true, message), 0) << message.toStdString();
        ASSERT_EQ(service.requests(u"UpLoad"_s).size(), 1);
        // An HTTP proxy adds a Via header to what it forwards; its absence shows that the request
        // came directly.
        EXPECT_TRUE(service.requests(u"UpLoad"_s)[0].header(u"Via"_s).isEmpty());
    }
    // Four uploads were made, each as a new file, so the content is one "abc" and not four in a
    // row.
    EXPECT_EQ(service.uploadedFile(u"tester"_s), "abc");
}

} // namespace
