// SPDX-License-Identifier: GPL-3.0-or-later
// The fake service itself, as later tests rely on it: the account pages,
// the two SOAP services and the download folders.
#include "FakeService.h"
#include "FaultyForwarder.h"
#include "Gbk.h"
#include "NetTestGuard.h"
#include "QtPrinters.h"
#include "RawServer.h"
#include "TestProgramFolder.h"
#include "WaitUntil.h"
#include "ut_SmsClient.h"
#include "ut_Vorqline.h"
#include "ut_Vorqnet.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QUrl>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using vq::NameValueList;
using vq::test::FakeFailure;
using vq::test::FakeService;

namespace {

// A plain request straight to the fake service (the test points NetProxy at it, mode 0).
vq::HttpExchangeReply http(const QString &url, const QByteArray &post = {},
                           const QList<std::pair<QByteArray, QByteArray>> &headers = {})
{
    // Host, port and path are copied one by one, so a query string in the URL would be dropped.
    // QUrl gives port -1 when the URL names none; the callers build on baseUrl().
    const QUrl address(url);
    vq::HttpExchangeRequest request;
    request.host = address.host();
    request.port = address.port();
    request.path = address.path();
    // The default argument is a null array and makes a GET. An empty but non-null body, such as
    // QByteArray(""), would still go out as a POST.
    request.method = post.isNull() ? "GET" : "POST";
    request.headers = headers;
    request.body = post;
    return vq::HttpExchange(request);
}

// Each test gets a fresh service with one account, and the globals that vq::UserRequest() logs in
// with are set to match it. Tests reach the service through invoke(), which goes through the SMS
// client, or through http(), which sends a bare request. The guard is declared before the service,
// so it is built first and destroyed last.
class FakeServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The account starts with 3 text messages and 5 multimedia messages. Tests count down from
        // these: two recipients leave 1 of the first or 3 of the second.
        service.addAccount(u"u1"_s, u"pw"_s, 3, 5);
        ServicePath = u"plan/"_s;
        CurrentUser = u"u1"_s;
        CurrentPassword = u"pw"_s;
        // The port is known once the service member exists, and requests made before this line
        // would not be directed to it.
        vq::test::NetTestGuard::target(service.port());
    }
    NameValueList invoke(const QString &page, NameValueList request)
    {
        // A client of its own for each call means that nothing a client remembers passes from one
        // request to the next; what the tests see kept is kept by the service.
        vq::TUTHttpClient hc;
        vq::TVqSmsClient client(&hc);
        NameValueList reply;
        client.InvokeService(page, request, reply);
        return reply;
    }
    NameValueList userRequest(std::initializer_list<std::pair<QString, QString>> more = {})
    {
        NameValueList request = vq::UserRequest();
        // The extra fields are set on top of the login fields. The login comes from CurrentUser
        // and CurrentPassword at the moment of the call, so a test that changes these changes its
        // next request.
        for (const auto &[name, value] : more)
            request.setValue(name, value);
        return request;
    }

    vq::test::NetTestGuard guard;
    FakeService service;
};

QByteArray soapCall(const QByteArray &envelopeNs, const QByteArray &operation, const QByteArray &params)
{
    // The namespace of the envelope picks the SOAP version, and the default xmlns on the operation
    // also covers the elements inside it. The params are pasted in unescaped, so callers pass
    // ready XML; the malformed cases below use this to get a bare ampersand into a request.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"" + envelopeNs
           + "\"><soap:Body><" + operation + " xmlns=\"http://tempuri.org/\">" + params + "</" + operation
           + "></soap:Body></soap:Envelope>";
}

} // namespace

TEST_F(FakeServiceTest, AccountPagesKeepState)
{
    // The login is spelled out here because userRequest() would send the right password. The page
    // answers a wrong one with result 1.
    EXPECT_EQ(invoke(vq::pages::Query, vq::NameValueList{{u"username"_s, u"u1"_s}, {u"password"_s, u"no"_s}})
                  .value(u"result"_s),
              u"1"_s);
    // This changes the password on the service while CurrentPassword still holds the old one. The
    // next query therefore fails, and succeeds again once the global follows. The new password is
    // not ASCII, so its encoding must survive both the change and the later login.
    EXPECT_EQ(invoke(vq::pages::ChgPwd, userRequest({{u"newpwd"_s, u"新密码"_s}})).value(u"result"_s), u"0"_s);
    EXPECT_EQ(invoke(vq::pages::Query, userRequest()).value(u"result"_s), u"1"_s);
    CurrentPassword = u"新密码"_s;
    // A balance of 3 also shows that the refused queries and the password change cost nothing.
    EXPECT_EQ(invoke(vq::pages::Query, userRequest()).intValue(u"balance"_s), 3);

    const auto send = [&](const QString &mobiles) {
        return invoke(vq::pages::Send, userRequest({{u"content"_s, u"hi"_s}, {u"mobiles"_s, mobiles}}));
    };
    // Two recipients take the balance from 3 to 1. The second send needs 2 again and is refused as
    // a whole: the balance stays at 1, so no message went to just the first of its numbers.
    EXPECT_EQ(send(u"13800000001,13800000002"_s).value(u"result"_s), u"0"_s);
    EXPECT_EQ(send(u"13800000003,13800000004"_s).value(u"description"_s), u"余额不足"_s);
    EXPECT_EQ(service.account(u"u1"_s).smsBalance, 1);

    // The match is on a part of the text: the word of two characters is found inside a longer
    // sentence, and the ordinary text passes with result 0.
    service.setForbiddenWords({u"违禁"_s});
    EXPECT_EQ(invoke(vq::pages::CheckContent, userRequest({{u"content"_s, u"含违禁词"_s}})).value(u"result"_s), u"1"_s);
    EXPECT_EQ(invoke(vq::pages::CheckContent, userRequest({{u"content"_s, u"正常"_s}})).value(u"result"_s), u"0"_s);
    EXPECT_EQ(invoke(vq::pages::Complain, userRequest({{u"cs"_s, u"1"_s}, {u"content"_s, u"x"_s}}))
                  .value(u"result"_s),
              u"0"_s);
    EXPECT_EQ(service.requests(vq::pages::Complain).at(0).field(u"cs"_s), u"1"_s);
}

TEST_F(FakeServiceTest, WaitingRepliesAndPhrases)
{
    // Of these three replies one may be delivered. The second is older than the "from" date of
    // 2009-12-01, and the third belongs to another user.
    service.addReply(u"u1"_s, u"13900000000"_s, u"回复 一"_s, u"2024-03-01 10:00:00"_s);
    service.addReply(u"u1"_s, u"13900000001"_s, u"old"_s, u"2009-01-01 00:00:00"_s);
    service.addReply(u"other"_s, u"13900000002"_s, u"not mine"_s, u"2024-03-01 10:00:00"_s);
    NameValueList request{{u"from"_s, u"2009-12-01"_s}, {u"read"_s, u"1"_s}};
    for (const auto &[n, v] : {std::pair{u"username"_s, u"u1"_s}, std::pair{u"password"_s, u"pw"_s}})
        request.setValue(n, v);
    const NameValueList reply = invoke(vq::pages::Recv, request);
    const QStringList items = vq::ReplyItems(reply);
    ASSERT_EQ(items.size(), 1);
    // The text and the time both contain a blank, so the checks below fail if an item is cut apart
    // at blanks.
    const vq::ReplyItem item = vq::SplitReplyItem(items.at(0));
    EXPECT_EQ(item.first, u"13900000000"_s);
    EXPECT_EQ(item.text, u"回复 一"_s);
    EXPECT_EQ(item.time, u"2024-03-01 10:00:00"_s);
    EXPECT_EQ(vq::ReplyItems(invoke(vq::pages::Recv, request)).size(), 0); // read once
    // The reply from January 2009 is still waiting: a reply left out by the date is not used up by
    // the request that skipped it.
    EXPECT_EQ(service.waitingReplies(u"u1"_s), 1);

    service.addPhrase(u"节日"_s, u"新年快乐"_s, u"2024-01-01 00:00:00"_s);
    // Phrases come without login fields and in the same item form as replies, so the same two
    // helpers take them apart. value(0) gives an empty string for an empty list, which turns a
    // missing phrase into a failed check and not a crash.
    const NameValueList phrases = invoke(vq::pages::Phrases, {{u"from"_s, u"2009-12-01"_s}});
    EXPECT_EQ(vq::SplitReplyItem(vq::ReplyItems(phrases).value(0)).text, u"新年快乐"_s);

    const NameValueList urls = invoke(vq::pages::Urls, {{u"id"_s, u"BJUrls"_s}});
    // The urlkeys field names the other fields of the reply, and the address of a page is then
    // looked up under its key, as for Register here.
    EXPECT_EQ(urls.value(u"urlkeys"_s), u"Homepage,Register,Pay"_s);
    EXPECT_FALSE(urls.value(u"Register"_s).isEmpty());
    service.setInfo(u"通道状态"_s, u"维护中"_s);
    EXPECT_EQ(invoke(vq::pages::GetSmsInfo, {{u"id"_s, u"通道状态"_s}}).value(u"info"_s), u"维护中"_s);
}

TEST_F(FakeServiceTest, SoapServicesRecordTheirElements)
{
    // The elements are not encoded alike: the user name is Base64, the password plain, the subject
    // Base64 over GBK bytes and the content Base64 over raw bytes. The checks on sentMms() compare
    // decoded values, so they fail if the service treats one like another.
    const QByteArray mms = soapCall("http://schemas.xmlsoap.org/soap/envelope/", "SendMMS",
                                    "<Username>" + QByteArray("u1").toBase64() + "</Username><Password>pw</Password>"
                                    "<Mos>13800000001,13800000002</Mos><Subject>"
                                    + vq::gbk::encode(u"主题"_s).toBase64() + "</Subject><Content>"
                                    + QByteArray("\x01\x02package").toBase64()
                                    + "</Content><AtTime></AtTime>");
    const vq::HttpExchangeReply r = http(service.baseUrl() + u"/plan/api/mms.asmx"_s, mms,
                              {{"Content-Type", "text/xml; charset=utf-8"}, {"SOAPAction", "\"http://tempuri.org/SendMMS\""}});
    ASSERT_EQ(r.status, 200);
    // The answer is an XML document carried as text inside the result element, hence the escaped
    // angle brackets that these two checks look for.
    EXPECT_TRUE(r.body.contains("<SendMMSResult>&lt;?xml")) << r.body.constData();
    EXPECT_TRUE(r.body.contains("&lt;Result&gt;0&lt;/Result&gt;"));
    const auto sent = service.sentMms();
    // An assertion that ends the test, because the lines below index the list.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].subject, u"主题"_s);
    EXPECT_EQ(sent[0].mobiles.size(), 2);
    // The content starts with control bytes, so it must come back as bytes and not as text. The
    // letter p is no hex digit and ends the escape before it.
    EXPECT_EQ(sent[0].content, QByteArray("\x01\x02package"));
    // The charge is one for each recipient: 5 - 2 = 3.
    EXPECT_EQ(service.account(u"u1"_s).mmsBalance, 3);
    const auto recorded = service.requests(u"SendMMS"_s);
    ASSERT_EQ(recorded.size(), 1);
    // The record keeps the names of the elements in document order, and it keeps AtTime although
    // that element is empty.
    EXPECT_EQ(recorded[0].fieldNames(),
              (QStringList{u"Username"_s, u"Password"_s, u"Mos"_s, u"Subject"_s, u"Content"_s, u"AtTime"_s}));

    const QByteArray soap12 = "http://www.w3.org/2003/05/soap-envelope";
    // The flag newfile decides between starting the file and adding to it: "abc" with true and
    // then "de" with false give "abcde". The order of the two pairs therefore matters.
    for (const auto &[chunk, first] : {std::pair{QByteArray("abc"), true}, std::pair{QByteArray("de"), false}}) {
        const vq::HttpExchangeReply up = http(service.baseUrl() + u"/plan/Api/SendHigh.asmx"_s,
                                   soapCall(soap12, "UpLoad", "<Username>u1</Username><Content>" + chunk.toBase64()
                                                                  + "</Content><newfile>"
                                                                  + (first ? "true" : "false") + "</newfile>"),
                                   {{"Content-Type", "application/soap+xml; charset=utf-8"}});
        EXPECT_TRUE(up.body.contains("UpLoadResult")) << up.body.constData();
    }
    EXPECT_EQ(service.uploadedFile(u"u1"_s), "abcde");
    // The upload can be fetched back under the user's name followed by data.txt.
    EXPECT_EQ(http(service.baseUrl() + u"/UserFile/u1data.txt"_s).body, "abcde");

    // The failure is armed by operation name and must strike before the upload is carried out.
    // This request says newfile true with no content, so if it were obeyed the file would end up
    // empty; the last check finds "abcde" still there.
    service.failNext(u"UpLoad"_s, FakeFailure::resultCode(u"5"_s, u"空间不足"_s));
    const vq::HttpExchangeReply refused = http(service.baseUrl() + u"/plan/Api/SendHigh.asmx"_s,
                                    soapCall(soap12, "UpLoad", "<Username>u1</Username><Content></Content>"
                                                               "<newfile>true</newfile>"));
    EXPECT_TRUE(refused.body.contains("&lt;Result&gt;5&lt;/Result&gt;"));
    EXPECT_EQ(service.uploadedFile(u"u1"_s), "abcde");
}

// A real service reads a request with a conforming XML parser: what is no
// well-formed envelope gets a fault and HTTP 500, and nothing is done.
TEST_F(FakeServiceTest, SoapRequestsThatAreNoWellFormedEnvelopeGetAFault)
{
    const QByteArray soap11 = "http://schemas.xmlsoap.org/soap/envelope/";
    const QByteArray soap12 = "http://www.w3.org/2003/05/soap-envelope";
    const QByteArray decl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
    const QByteArray mmsParams = "<Username>" + QByteArray("u1").toBase64()
                                 + "</Username><Password>pw</Password><Mos>13800000001</Mos><Content>eA==</Content>";
    // The other bodies are built from this call or its params, and the end of the test sends it
    // unchanged. That shows the cases fail for their one defect and not for something they share.
    const QByteArray good = soapCall(soap11, "SendMMS", mmsParams);
    struct Case
    {
        const char *name;
        QString path;
        QByteArray body;
        QByteArray faultMarker; // what the fault element of the version looks like
    };
    // XML allows a declaration at the very start only, so a second one or one after a blank breaks
    // the document. Cutting 20 characters removes the 16 of the closing Envelope tag and the last
    // 4 of the closing Body tag. The page decides the form of the fault: the 1.2 envelope sent to
    // the mms page still expects faultstring, which is the 1.1 form.
    const QList<Case> cases{
        {"doubled declaration", u"/plan/api/mms.asmx"_s, decl + good, "<faultcode>soap:Client</faultcode>"},
        {"declaration after a blank", u"/plan/api/mms.asmx"_s, " " + good, "<faultcode>"},
        {"unclosed element", u"/plan/api/mms.asmx"_s, good.left(good.size() - 20), "<faultstring>"},
        {"bare ampersand", u"/plan/api/mms.asmx"_s,
         soapCall(soap11, "SendMMS", "<Username>a&b</Username>"), "<faultstring>"},
        {"envelope of the other version", u"/plan/api/mms.asmx"_s, soapCall(soap12, "SendMMS", mmsParams),
         "<faultstring>"},
        {"operation outside the service namespace", u"/plan/api/mms.asmx"_s,
         "<soap:Envelope xmlns:soap=\"" + soap11 + "\"><soap:Body><SendMMS>" + mmsParams
             + "</SendMMS></soap:Body></soap:Envelope>",
         "<faultstring>"},
        {"no body", u"/plan/api/mms.asmx"_s, "<soap:Envelope xmlns:soap=\"" + soap11 + "\"/>", "<faultstring>"},
        {"upload with a doubled declaration", u"/plan/Api/SendHigh.asmx"_s,
         decl + soapCall(soap12, "UpLoad", "<Username>u1</Username><Content>YQ==</Content><newfile>true</newfile>"),
         "<soap:Value>soap:Sender</soap:Value>"},
    };
    for (const Case &c : cases) {
        // Emptied for each case, so that the one recorded request found below is the one just
        // sent.
        service.clearRequests();
        const vq::HttpExchangeReply r = http(service.baseUrl() + c.path, c.body);
        EXPECT_EQ(r.status, 500) << c.name;
        EXPECT_TRUE(r.body.contains(c.faultMarker)) << c.name << ": " << r.body.constData();
        // A result element such as SendMMSResult would match this, so a fault and a result cannot
        // come back together.
        EXPECT_FALSE(r.body.contains("Result>")) << c.name;
        const auto recorded = service.requests();
        ASSERT_EQ(recorded.size(), 1) << c.name;
        // A refused request is recorded too, with its fault kept beside it; the well-formed call
        // at the end has this field empty.
        EXPECT_FALSE(recorded[0].soapFault.isEmpty()) << c.name;
    }
    // Checked once after the loop, because the effects of a wrongly accepted case would stay: a
    // message in the list, an uploaded file or a balance below 5.
    EXPECT_TRUE(service.sentMms().isEmpty());
    EXPECT_TRUE(service.uploadedFile(u"u1"_s).isEmpty());
    EXPECT_EQ(service.account(u"u1"_s).mmsBalance, 5);

    // The same call well formed goes through.
    service.clearRequests();
    const vq::HttpExchangeReply ok = http(service.baseUrl() + u"/plan/api/mms.asmx"_s, good);
    EXPECT_EQ(ok.status, 200) << ok.body.constData();
    ASSERT_EQ(service.requests(u"SendMMS"_s).size(), 1);
    EXPECT_TRUE(service.requests(u"SendMMS"_s)[0].soapFault.isEmpty());
    EXPECT_EQ(service.sentMms().size(), 1);
}

TEST_F(FakeServiceTest, DownloadFolders)
{
    vq::test::TestProgramFolder folder;
    QDir().mkpath(folder.file(u"download/update/haoduan"_s));
    QFile file(folder.file(u"download/update/haoduan/yd.txt"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray content(100000, 'x');
    file.write(content);
    // Closing writes out what is still buffered, so the service reads the full 100000 bytes.
    file.close();
    service.setDownloadFolder(folder.path());

    // The path of the URL is the path below the folder given to setDownloadFolder().
    const QString url = service.baseUrl() + u"/download/update/haoduan/yd.txt"_s;
    EXPECT_EQ(http(url).body, content);
    // An absent file in a served folder and a path outside the served folders are both answered
    // with 404.
    EXPECT_EQ(http(service.baseUrl() + u"/download/update/missing.ini"_s).status, 404);
    EXPECT_EQ(http(service.baseUrl() + u"/elsewhere/yd.txt"_s).status, 404);

    // A failure can be armed for a folder, as here, or for one full path, as further down. Each
    // strikes once: after the 404 the same URL delivers the whole file again.
    service.failNext(u"/download/update/haoduan/"_s, FakeFailure::cutBody(1000));
    // A body shorter than announced makes the exchange throw and not return a short reply. The
    // message gives the bytes received and expected, here 1000 of 100000.
    try {
        http(url);
        ADD_FAILURE() << "a cut body must fail";
    } catch (const vq::ENetError &e) {
        EXPECT_TRUE(e.message().contains(u"(1000/100000)"_s)) << e.message().toStdString();
    }

    // Cutting off the base URL leaves the path, which is what failures are armed with.
    service.failNext(url.mid(service.baseUrl().size()), FakeFailure::httpStatus(404));
    EXPECT_EQ(http(url).status, 404);

    service.setDownloadThrottle(40000, 100);
    // Throttling may change the pace of the transfer but not its bytes.
    const vq::HttpExchangeReply slow = http(url);
    EXPECT_EQ(slow.body, content);
}

// The forwarder in front of the service: the request it is aimed at (counted
// among those that match, from when it is aimed) meets its fault, every other
// one passes; a lost or held reply's request reached the service, a refused
// connection's never did. A refusal lasts, and a reply stays held, until the
// test ends it, here once the client has shown the failure.
// A release the test makes once it has seen a request ends that request's
// hold also when it lands before the service's thread has begun to wait:
// the held reply is written (a test that releases, then waits for the reply
// to reach a stopped client, would otherwise wait until the next release).
TEST_F(FakeServiceTest, AReleaseBeforeTheHoldBeginsEndsIt)
{
    // The time-outs are shared by the whole program. The guard resets them however the test ends,
    // so that a later test does not inherit them.
    const auto restoreTimeouts = qScopeGuard([] { vq::setNetTimeouts({}); });
    // Without the release the client gives up after its read time-out; a
    // busy machine answers a released hold long before.
    vq::setNetTimeouts({2000, 30000, 0});
    service.failNext(vq::pages::Query, FakeFailure::holdReply());
    // The hook makes the rare order certain: the release comes first, and the wait it is meant to
    // end begins afterwards. A release that woke only threads already waiting would be lost here.
    service.setBeforeHold([this] { service.releaseHangs(); });
    // Declared after the time-out guard and so run before it; the hook is gone before the test
    // object it captures is.
    const auto noHook = qScopeGuard([this] { service.setBeforeHold({}); });
    const NameValueList reply = invoke(vq::pages::Query, userRequest());
    EXPECT_EQ(reply.value(u"result"_s), u"0"_s) << reply.value(u"description"_s).toStdString();
    EXPECT_TRUE(service.waitForReplies(1, vq::test::WaitCeilingMs));
}

TEST_F(FakeServiceTest, ForwarderLosesHoldsOrRefusesTheRequestItIsAimedAt)
{
    using vq::test::ForwarderFault;
    const auto restoreTimeouts = qScopeGuard([] { vq::setNetTimeouts({}); });
    const struct
    {
        const char *name;
        ForwarderFault fault;
        int hit;        // which of three queries meets it (0: none)
        bool replyLost; // the service has it, its answer never came
        int refusals;
        int held;
    } cases[] = {
        {"reply lost", ForwarderFault::loseReply(2, "api/QUERY.aspx"), 2, true, 0, 0},
        {"reply of another page lost", ForwarderFault::loseReply(1, "api/send.aspx"), 0, false, 0, 0},
        {"reply held past the read time-out", ForwarderFault::holdReply(1), 1, true, 0, 1},
        {"connection after the first refused", ForwarderFault::refuseAfter(1), 2, false, 1, 0},
        {"next connection refused", ForwarderFault::refuseNext(), 1, false, 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new forwarder for each case starts its counters at zero, which the totals after the
        // three queries depend on.
        vq::test::FaultyForwarder forwarder(service.port());
        vq::test::NetTestGuard::target(forwarder.port());
        // Counting of matching requests begins here. loseReply(2, ...) therefore lets query 1
        // through and strikes query 2, and refuseAfter(1) lets one connection through and refuses
        // that of query 2.
        forwarder.aim(c.fault);
        for (int query = 1; query <= 3; ++query) {
            SCOPED_TRACE(query);
            // Cleared for each query, so the count of the service tells whether this very request
            // arrived.
            service.clearRequests();
            // Only a held reply is given up on by the read time-out; every
            // other query waits for its answer as long as a busy machine takes.
            vq::setNetTimeouts({2000, c.held && query == c.hit ? 300 : 10 * 60 * 1000, 0});
            const NameValueList reply = invoke(vq::pages::Query, userRequest());
            if (query != c.hit) {
                EXPECT_EQ(reply.value(u"result"_s), u"0"_s) << reply.value(u"description"_s).toStdString();
                EXPECT_EQ(service.requestCount(), 1);
                continue;
            }
            // The client reports -1 when it got no answer, unlike the 0 and 1 that the service
            // sends. The field ReplyLostName is "1" if the request went out and may have been
            // carried out, and is absent if the connection was never made. A caller needs this
            // difference to know whether repeating a request could do the work twice.
            EXPECT_EQ(reply.value(u"result"_s), u"-1"_s);
            EXPECT_EQ(reply.value(vq::ReplyLostName), c.replyLost ? u"1"_s : QString());
            // The client gave up on a held reply maybe before the service
            // had answered: the forwarder holds it once it has.
            if (c.held) {
                EXPECT_TRUE(forwarder.waitForHeld(1, vq::test::WaitCeilingMs));
            }
            // The other half of the same distinction, seen from the service: a lost or held reply
            // counts one request, a refused connection none.
            EXPECT_EQ(service.requestCount(), c.replyLost ? 1 : 0);
            if (!c.replyLost) {
                // The port is left out of the comparison because it changes from run to run.
                EXPECT_TRUE(reply.value(u"description"_s).startsWith(u"连接服务器(127.0.0.1:"_s))
                    << reply.value(u"description"_s).toStdString();
                // Refused until the test says.
                EXPECT_TRUE(forwarder.refusing());
                // This second query is turned away by the same refusal, which is why refusals() is
                // still 1 at the end of the case.
                EXPECT_EQ(invoke(vq::pages::Query, userRequest()).value(u"result"_s), u"-1"_s) << "still refused";
                forwarder.allowConnections();
                EXPECT_FALSE(forwarder.refusing());
            }
            // Released after the checks that need the reply held. held() still counts it
            // afterwards, as the total below expects 1.
            if (c.held)
                forwarder.releaseHeld();
        }
        // A fault that met no matching request is still pending. A lost reply gives 3 passed, 2
        // answered and 1 withheld, since its request did go through; a refused connection gives 2
        // passed, 2 answered and 0 withheld.
        EXPECT_EQ(forwarder.pending(), c.hit ? 0 : 1);
        EXPECT_EQ(forwarder.refusals(), c.refusals);
        EXPECT_EQ(forwarder.held(), c.held);
        EXPECT_EQ(forwarder.passed(), c.refusals ? 2 : 3);
        EXPECT_EQ(forwarder.answered(), c.hit ? 2 : 3);
        EXPECT_EQ(forwarder.withheld(), c.replyLost ? 1 : 0);
    }
}

TEST(FakeServiceProgram, ServesTheFormApiOnTheGivenPort)
{
    vq::test::NetTestGuard guard;
    const int port = vq::test::unusedPort();
    QProcess program;
    // With both channels merged the start message is found whether the program writes it to
    // standard output or to standard error.
    program.setProcessChannelMode(QProcess::MergedChannels);
    // The user name is not ASCII, so the command line and the later request must arrive at the
    // same characters.
    program.start(vq::test::fakeServiceProgram(),
                  {u"--port"_s, QString::number(port), u"--user"_s, u"手动"_s, u"--password"_s, u"pw"_s});
    ASSERT_TRUE(program.waitForStarted(vq::test::WaitCeilingMs));
    // The first output is the sign that the program is up; a request sent right after
    // waitForStarted() could come before it listens.
    ASSERT_TRUE(program.waitForReadyRead(vq::test::WaitCeilingMs));
    EXPECT_TRUE(program.readAll().contains("127.0.0.1:" + QByteArray::number(port)));

    vq::test::NetTestGuard::target(port);
    ServicePath = u"plan/"_s;
    CurrentUser = u"手动"_s;
    CurrentPassword = u"pw"_s;
    vq::TUTHttpClient hc;
    vq::TVqSmsClient client(&hc);
    NameValueList reply;
    // The login fields hold the user given on the command line, so result 0 ties the form pages to
    // that account.
    client.InvokeService(vq::pages::GetSettings, vq::UserRequest(), reply);
    EXPECT_EQ(reply.value(u"result"_s), u"0"_s) << reply.value(u"description"_s).toStdString();

    // terminate() asks the program to end, by SIGTERM on Unix, and does not kill it. The exit code
    // can be read only after waitForFinished().
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(vq::test::WaitCeilingMs));
    EXPECT_EQ(program.exitCode(), 0);
}
