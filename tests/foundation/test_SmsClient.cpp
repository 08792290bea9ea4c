// SPDX-License-Identifier: GPL-3.0-or-later
// The form API client against the fake service: encoding, reply parsing,
// failures folded into the reply, and the page catalogue's conventions.
#include "FakeService.h"
#include "NetTestGuard.h"
#include "QtPrinters.h"
#include "RawServer.h"
#include "ut_SmsClient.h"
#include "ut_Vorqline.h"
#include "ut_Vorqnet.h"

#include <QElapsedTimer>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using vq::NameValueList;
using vq::TVqSmsClient;
using vq::test::FakeFailure;
using vq::test::FakeService;

namespace {

// Runs the form API client against a FakeService on a local port. SetUp writes process-wide state
// (service path, credentials, time-outs, network target) and the tests then post through invoke(),
// which builds a client for each call, or hold one client open when the connection itself is under
// test. What the service recorded is compared with what was sent, and what it answered with the
// reply list. Tests of encoding and reply parsing need no server and go through parse() instead.
class ServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here leaves SetUp, and gtest then skips the test body, so no test posts
        // to a service that did not start.
        ASSERT_TRUE(service.isRunning());
        // The account must match CurrentUser and CurrentPassword below. The Chinese letters, the
        // '@' and the blank put GBK escaping into each request that carries the credentials. Later
        // tests read 500 back as balance and b1, and 50 as b3.
        service.addAccount(u"用户1"_s, u"p@ss word"_s, 500, 50);
        ServicePath = u"plan/"_s;
        CurrentUser = u"用户1"_s;
        CurrentPassword = u"p@ss word"_s;
        vq::setNetTimeouts({2000, 3000, 0});
        target(service.port());
    }
    static void target(int port, int mode = 0) { vq::test::NetTestGuard::target(port, mode); }
    // The reply comes in by value, so the caller's list stays as it was and the merged one is
    // returned. HTTP client and reply belong to the call alone, which lets several threads run
    // this at once.
    static NameValueList invoke(const QString &page, const NameValueList &request, NameValueList reply = {})
    {
        vq::TUTHttpClient hc;
        TVqSmsClient client(&hc);
        client.InvokeService(page, request, reply);
        return reply;
    }

    // Declared before the service, so it is built first and destroyed last: the service is already
    // gone when the guard's destructor runs.
    vq::test::NetTestGuard guard;
    FakeService service;
};

// Merges the body into a copy of the given list, as a second reply into a reused list would. A
// malformed escape leaves as ENetError.
NameValueList parse(const QString &body, NameValueList reply = {})
{
    TVqSmsClient::ParseReply(vq::SplitTextLines(body), reply);
    return reply;
}

} // namespace

TEST(FormEncoding, ValuesAreGbkEscapedAsTheServiceExpects)
{
    // A blank becomes '+', so a real '+' has to be sent as %2B. Other characters go out as their
    // GBK bytes, 中 as D6 D0, while the marks in the third row stay bare; '~' is not among them and
    // becomes %7E.
    const struct { QString in; QString out; } cases[] = {
        {u"a &b"_s, u"a+%26b"_s},
        {u"中"_s, u"%D6%D0"_s},
        {u"Az09*._-$!'()@"_s, u"Az09*._-$!'()@"_s},
        {u"a=b+c/d~e%"_s, u"a%3Db%2Bc%2Fd%7Ee%25"_s},
        {u"行\r\n"_s, u"%D0%D0%0D%0A"_s},
        {u""_s, u""_s},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TVqSmsClient::EncodeValue(c.in), c.out) << c.in.toStdString();
        // The way back must keep the two pluses apart: "a+%26b" gives a blank, "b%2Bc" a literal
        // '+'. Turning pluses into blanks after resolving the escapes would break the second.
        EXPECT_EQ(TVqSmsClient::DecodeValue(c.out), c.in);
    }
}

TEST(FormEncoding, RepliesSplitIntoPairs)
{
    // Pairs are cut at '&' and at raw white space before escapes are resolved, so %09 ends up as a
    // tab inside Item1 while the raw tab after it starts Item2. A pair without a value leaves no
    // line at all.
    const struct { const char *name; QString body; QStringList lines; } cases[] = {
        {"ampersands", u"result=0&description=%D6%D0"_s, {u"result=0"_s, u"description=中"_s}},
        {"blanks and line breaks", u"  result=0 count=2\r\nItem1=a%09b\tItem2=c+d\n"_s,
         {u"result=0"_s, u"count=2"_s, u"Item1=a\tb"_s, u"Item2=c d"_s}},
        {"quoted pair taken whole", u"\"description=a b&c\"&result=1"_s, {u"description=a b&c"_s, u"result=1"_s}},
        {"empty value absent", u"result=0&count=&info="_s, {u"result=0"_s}},
        {"double percent", u"description=100%%"_s, {u"description=100%"_s}},
        {"unescaped GBK text kept", u"description=中文"_s, {u"description=中文"_s}},
        {"later pair of a name replaces in place", u"result=1&count=2&RESULT=0"_s, {u"RESULT=0"_s, u"count=2"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing whole lines also pins order and spelling: RESULT=0 takes the first slot, ahead
        // of count, and brings its own capitals along.
        EXPECT_EQ(parse(c.body).lines(), c.lines);
    }
}

TEST(FormEncoding, MalformedEscapeRaises)
{
    // A digit that is not hexadecimal, one digit short, and no digit at all. A doubled percent
    // sign is the exception and reads as one '%', as the test above shows.
    for (const QString &bad : {u"a=%G1"_s, u"a=%4"_s, u"a=%"_s})
        EXPECT_THROW(parse(bad), vq::ENetError) << bad.toStdString();
}

TEST(FormEncoding, ReusedReplyListKeepsWhatANewReplyDoesNotName)
{
    NameValueList reply = parse(u"result=1&description=old&extra=x"_s);
    reply = parse(u"result=0"_s, reply);
    // A caller that reuses a list can therefore hold the description of an earlier failure beside
    // result=0; the result is what tells whether the latest call worked.
    EXPECT_EQ(reply.value(u"description"_s), u"old"_s);
    EXPECT_EQ(reply.value(u"result"_s), u"0"_s);
    // An empty value removes the pair already held, here description=old, whereas a name that is
    // left out keeps it. Extra=y overwrites extra=x because names match without regard to case.
    reply = parse(u"result=0&description=&Extra=y"_s, reply);
    EXPECT_EQ(reply.lines(), (QStringList{u"result=0"_s, u"Extra=y"_s}));
}

TEST(NameValueLists, NumbersReadAsZeroWhenAbsentOrNotNumbers)
{
    // The '+' in b1 decodes to a blank, so the number has to be read past leading white space to
    // give 12.
    const NameValueList reply = parse(u"count=3&balance=abc&b1=+12"_s);
    EXPECT_EQ(reply.intValue(u"count"_s), 3);
    EXPECT_EQ(reply.intValue(u"balance"_s), 0);
    EXPECT_EQ(reply.intValue(u"missing"_s), 0);
    EXPECT_EQ(reply.intValue(u"b1"_s), 12);
    EXPECT_EQ(reply.intValue(u"COUNT"_s), 3);
}

TEST(NameValueLists, ItemsOfListReplies)
{
    // An item is three fields parted by tabs. They travel as %09, since a raw tab would end the
    // pair.
    const NameValueList reply = parse(u"result=0&count=3&Item1=13800000000%09hi+there%092024-01-02+03%3A04%3A05"
                                      u"&Item2=x%09a%09b%092024-01-02+03%3A04%3A05&Item3=bad"_s);
    const QStringList items = vq::ReplyItems(reply);
    ASSERT_EQ(items.size(), 3);
    // The first field ends at the first tab and the time starts after the last one; what lies
    // between is the text. With x, a, b and a time, the text is "a\tb". An item without tabs lands
    // whole in the first field.
    const vq::ReplyItem first = vq::SplitReplyItem(items.at(0));
    EXPECT_EQ(first.first, u"13800000000"_s);
    EXPECT_EQ(first.text, u"hi there"_s);
    EXPECT_EQ(first.time, u"2024-01-02 03:04:05"_s);
    EXPECT_EQ(vq::SplitReplyItem(items.at(1)).text, u"a\tb"_s); // a tab inside the text stays
    EXPECT_EQ(vq::SplitReplyItem(items.at(2)).first, u"bad"_s);
    EXPECT_TRUE(vq::ReplyItems(parse(u"result=0"_s)).isEmpty());
}

TEST(NameValueLists, ItemsOfDamagedListReplies)
{
    // The count is an upper limit, not a promise. Numbers beyond the count or beyond the lines
    // received are ignored, and the list ends at the last item found: count=9 with Item1 and Item5
    // in three lines gives one entry. A gap before a later item stays as an empty entry, so
    // positions still match item numbers.
    const struct { const char *name; QString body; QStringList items; } cases[] = {
        // A count far beyond what came must neither hang nor exhaust memory.
        {"huge count", u"result=0&count=2000000000&Item1=a&Item2=b"_s, {u"a"_s, u"b"_s}},
        {"huge item number", u"count=2000000000&Item1=a&Item1999999999=z"_s, {u"a"_s}},
        {"item number past the lines", u"count=9&Item1=a&Item5=e"_s, {u"a"_s}},
        {"count below the items", u"count=1&Item1=a&Item2=b"_s, {u"a"_s}},
        {"gap keeps its place", u"count=3&Item1=a&Item3=c"_s, {u"a"_s, {}, u"c"_s}},
        {"names are case-blind", u"count=2&item2=x&ITEM1=y&Item2=z"_s, {u"y"_s, u"z"_s}},
        {"only exact item numbers", u"count=3&Item01=a&Item+2=b&Item3=c&Item=d"_s, {{}, {}, u"c"_s}},
        {"negative count", u"count=-5&Item1=a"_s, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vq::ReplyItems(parse(c.body)), c.items);
    }
}

// --- against the fake service -----------------------------------------------

TEST_F(ServiceTest, RequestFieldsArriveInOrderAndDecoded)
{
    // UserRequest() already holds username and password, which is why they lead the expected field
    // order.
    NameValueList request = vq::UserRequest();
    request.setValue(u"smstype"_s, {}); // empty: not sent at all
    request.setValue(u"attime"_s, u"2024-05-06 07:08:09"_s);
    request.setValue(u"content"_s, u"a &b 中文 100%"_s);
    request.setValue(u"mobiles"_s, u"13800000001,13800000002"_s);
    const NameValueList reply = invoke(vq::pages::Send, request);
    EXPECT_EQ(reply.value(u"result"_s), u"0"_s);
    EXPECT_EQ(reply.value(u"description"_s), u"发送短信成功"_s);

    const auto received = service.requests(vq::pages::Send);
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].path, u"/plan/api/send.aspx"_s);
    EXPECT_EQ(received[0].fieldNames(), (QStringList{u"username"_s, u"password"_s, u"attime"_s, u"content"_s, u"mobiles"_s}));
    EXPECT_EQ(received[0].field(u"username"_s), u"用户1"_s);
    EXPECT_EQ(received[0].field(u"password"_s), u"p@ss word"_s);
    EXPECT_EQ(received[0].field(u"content"_s), u"a &b 中文 100%"_s);
    // field() gives decoded text, so the raw body is checked as well to pin the bytes on the wire.
    // In %BB%A71 the final 1 is the digit of the user name, not part of the escape.
    EXPECT_EQ(received[0].body,
              "username=%D3%C3%BB%A71&password=p@ss+word&attime=2024-05-06+07%3A08%3A09"
              "&content=a+%26b+%D6%D0%CE%C4+100%25&mobiles=13800000001%2C13800000002");
    EXPECT_EQ(received[0].header(u"User-Agent"_s), vq::ExeName());
    // Two numbers in mobiles make two messages, each costing one: 500 - 2 = 498.
    EXPECT_EQ(service.sentMessages().size(), 2);
    EXPECT_EQ(service.account(u"用户1"_s).smsBalance, 498);
}

TEST_F(ServiceTest, CatalogueRequestsSendTheirFieldsInOrder)
{
    // AgentId is global, so the old value is kept for the end of the test. It is set to something
    // non-empty because empty values are not sent, and GetInfo is expected to carry Agent_Client.
    const QString agent = AgentId;
    AgentId = u"vorqline"_s;
    // The order is part of the contract and differs by page: Recv puts from and read ahead of the
    // credentials, and GetSmsInfo, Urls and Phrases carry none. The empty second argument of Send
    // shows up as a missing attime.
    const struct { QString page; NameValueList request; QStringList fields; } cases[] = {
        {vq::pages::GetSettings, vq::requests::GetSettings(), {u"username"_s, u"password"_s}},
        {vq::pages::GetInfo, vq::requests::GetInfo(),
         {u"username"_s, u"password"_s, u"ClientVersion"_s, u"Agent_Client"_s}},
        {vq::pages::GetSmsInfo, vq::requests::GetSmsInfo(u"通道状态"_s), {u"id"_s}},
        {vq::pages::Urls, vq::requests::Urls(), {u"id"_s}},
        {vq::pages::Query, vq::requests::Query(), {u"username"_s, u"password"_s}},
        {vq::pages::Send, vq::requests::Send(u"1"_s, {}, u"hi"_s, u"13800000000"_s),
         {u"username"_s, u"password"_s, u"smstype"_s, u"content"_s, u"mobiles"_s}},
        {vq::pages::Recv, vq::requests::Recv(u"2009-12-01"_s), {u"from"_s, u"read"_s, u"username"_s, u"password"_s}},
        {vq::pages::Phrases, vq::requests::Phrases(u"2009-12-01"_s), {u"from"_s}},
        {vq::pages::ChgPwd, vq::requests::ChgPwd(u"p@ss word"_s), {u"username"_s, u"password"_s, u"newpwd"_s}},
        {vq::pages::Complain, vq::requests::Complain(u"2"_s, u"太慢"_s),
         {u"username"_s, u"password"_s, u"cs"_s, u"content"_s}},
        {vq::pages::CheckContent, vq::requests::CheckContent(u"内容"_s), {u"username"_s, u"password"_s, u"content"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.page.toStdString());
        // Without this, at(0) would be the first page's request in each round, and the size check
        // could not show that one call makes one post.
        service.clearRequests();
        EXPECT_EQ(invoke(c.page, c.request).value(u"result"_s), u"0"_s);
        ASSERT_EQ(service.requests().size(), 1);
        EXPECT_EQ(service.requests().at(0).fieldNames(), c.fields);
        EXPECT_EQ(service.requests().at(0).path, u"/plan/"_s + c.page);
    }
    // The list is cleared at the start of a round, so the last row's request, CheckContent, is
    // still there.
    EXPECT_EQ(service.requests().at(0).field(u"content"_s), u"内容"_s);
    AgentId = agent;
}

TEST_F(ServiceTest, ReplyPairsComeBackAsLines)
{
    const NameValueList reply = invoke(vq::pages::GetSettings, vq::UserRequest());
    EXPECT_EQ(reply.value(u"result"_s), u"0"_s);
    // The items are themselves name=value texts, so the second '=' must survive parsing as part of
    // the value.
    EXPECT_EQ(vq::ReplyItems(reply),
              (QStringList{u"发送内容显示简称=否"_s, u"NormalSmsLength=70"_s, u"LongSmsLength=67"_s,
                           u"MaxSmsLength=300"_s}));
    EXPECT_EQ(service.requests().at(0).path, u"/plan/api/GetSettings.aspx"_s);

    const NameValueList info = invoke(vq::pages::GetInfo, vq::UserRequest());
    EXPECT_EQ(info.value(u"cname"_s), u"测试公司"_s);
    EXPECT_EQ(info.intValue(u"b1"_s), 500);
    EXPECT_EQ(info.intValue(u"b3"_s), 50);
}

TEST_F(ServiceTest, ServicePathPrefixesEveryPage)
{
    FakeService other(0, u"sms/v2/"_s);
    other.addAccount(u"用户1"_s, u"p@ss word"_s);
    // The path is put straight in front of the page name, hence the closing slash. The page's own
    // capitals are kept, as "Api" shows.
    ServicePath = u"sms/v2/"_s;
    target(other.port());
    EXPECT_EQ(invoke(vq::pages::CheckContent, vq::UserRequest()).value(u"result"_s), u"0"_s);
    EXPECT_EQ(other.requests().at(0).path, u"/sms/v2/Api/CheckContent.aspx"_s);
}

TEST_F(ServiceTest, FailuresFoldIntoTheReply)
{
    // Nothing listens on this port, so the connection is refused at once instead of running into
    // the connect time-out.
    const int closedPort = vq::test::unusedPort();
    // An HTTP error gives its status as result, a transport failure gives -1, and both add the
    // code to the end of the description. The service's own code 9 passes through with its text
    // unchanged. Start and end are compared separately because the text between them is not
    // spelled out for a reply cut short.
    const struct
    {
        const char *name;
        std::optional<FakeFailure> failure;
        int port; // 0: the fake service
        QString result;
        QString descriptionStart;
        QString descriptionEnd;
    } cases[] = {
        {"http 404", FakeFailure::httpStatus(404), 0, u"404"_s, u"服务不可用状态码：404"_s, u"服务不可用状态码：404"_s},
        {"http 500", FakeFailure::httpStatus(500), 0, u"500"_s, u"服务不可用状态码：500"_s, u"服务不可用状态码：500"_s},
        {"service's own code", FakeFailure::resultCode(u"9"_s, u"系统错误"_s), 0, u"9"_s, u"系统错误"_s, u"系统错误"_s},
        {"unreachable", std::nullopt, closedPort, u"-1"_s,
         u"连接服务器(127.0.0.1:"_s + QString::number(closedPort) + u")失败：连接被拒绝状态码：-1"_s, u"状态码：-1"_s},
        {"connection dropped", FakeFailure::drop(), 0, u"-1"_s,
         u"服务器(127.0.0.1:%1)的应答中断：对方关闭了连接状态码：-1"_s.arg(service.port()), u"状态码：-1"_s},
        {"reply cut short", FakeFailure::cutBody(3), 0, u"-1"_s,
         u"服务器(127.0.0.1:%1)的应答不完整("_s.arg(service.port()), u"状态码：-1"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.failure)
            service.failNext(vq::pages::Query, *c.failure);
        // Set anew in each round, so the rows after "unreachable" go back to the fake service.
        target(c.port ? c.port : service.port());
        const NameValueList reply = invoke(vq::pages::Query, vq::UserRequest());
        EXPECT_EQ(reply.value(u"result"_s), c.result);
        const QString description = reply.value(u"description"_s);
        EXPECT_TRUE(description.startsWith(c.descriptionStart)) << description.toStdString();
        EXPECT_TRUE(description.endsWith(c.descriptionEnd)) << description.toStdString();
        service.clearFailures();
    }
}

TEST_F(ServiceTest, SilentServerGivesTransportFailureWithinTheTimeOut)
{
    service.failNext(vq::pages::Recv, FakeFailure::hang());
    // The second number is the wait for an answer. Cutting it from the fixture's 3000 to 700 keeps
    // the test short, and the 5000 limit below leaves room for a slow machine.
    vq::setNetTimeouts({2000, 700, 0});
    QElapsedTimer timer;
    timer.start();
    const NameValueList reply = invoke(vq::pages::Recv, vq::UserRequest());
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(reply.value(u"result"_s), u"-1"_s);
    EXPECT_EQ(reply.value(u"description"_s), u"服务器(127.0.0.1:%1)的应答中断：等待超时状态码：-1"_s.arg(service.port()));
    service.releaseHangs();
}

TEST_F(ServiceTest, SlowReplyWithinTheTimeOutArrives)
{
    // A delay of 300 ms is far below the 3000 ms from SetUp, so a slow answer must not be taken
    // for a silent server.
    service.failNext(vq::pages::Query, FakeFailure::slow(300));
    EXPECT_EQ(invoke(vq::pages::Query, vq::UserRequest()).value(u"balance"_s), u"500"_s);
}

TEST_F(ServiceTest, HighInvocationsShareOneConnection)
{
    vq::TUTHttpClient hc;
    // Here the caller opens and closes the connection, and InvokeServiceHigh posts over it. The
    // count of one connection for five requests below proves the reuse.
    hc.Connect();
    TVqSmsClient client(&hc);
    NameValueList reply;
    for (int i = 0; i < 5; ++i) {
        NameValueList request = vq::UserRequest();
        request.setValue(u"content"_s, u"第"_s + QString::number(i));
        request.setValue(u"mobiles"_s, u"1380000000"_s + QString::number(i));
        client.InvokeServiceHigh(vq::pages::Send, request, reply);
        EXPECT_EQ(reply.value(u"result"_s), u"0"_s);
    }
    hc.Close();
    EXPECT_EQ(service.connectionCount(), 1);
    EXPECT_EQ(service.sentMessages().size(), 5);
    EXPECT_EQ(service.sentMessages().at(3).content, u"第3"_s);
}

TEST_F(ServiceTest, HighInvocationFailureKeepsTheJobGoing)
{
    vq::TUTHttpClient hc;
    hc.Connect();
    TVqSmsClient client(&hc);
    // The failure hits the first request alone. It must come back as result -1 without an
    // exception, so that a job sending many messages can carry on with the same client.
    service.failNext(vq::pages::Send, FakeFailure::drop());
    NameValueList request = vq::UserRequest();
    request.setValue(u"content"_s, u"x"_s);
    request.setValue(u"mobiles"_s, u"13800000000"_s);
    NameValueList reply;
    client.InvokeServiceHigh(vq::pages::Send, request, reply);
    EXPECT_EQ(reply.value(u"result"_s), u"-1"_s);
    // The dropped connection is replaced on the next request.
    client.InvokeServiceHigh(vq::pages::Send, request, reply);
    EXPECT_EQ(reply.value(u"result"_s), u"0"_s);
}

TEST_F(ServiceTest, SystemSettingsModeReachesTheServiceDirectly)
{
    // Any of these variables could route the request through a proxy, and the test would no longer
    // show a direct connection to the local service.
    qunsetenv("http_proxy");
    qunsetenv("HTTP_PROXY");
    qunsetenv("all_proxy");
    qunsetenv("ALL_PROXY");
    target(service.port(), 3);
    const NameValueList reply = invoke(vq::pages::Query, vq::UserRequest());
    EXPECT_EQ(reply.value(u"balance"_s), u"500"_s);
    const auto received = service.requests(vq::pages::Query);
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].field(u"username"_s), u"用户1"_s);
    EXPECT_EQ(received[0].header(u"User-Agent"_s), vq::ExeName());

    // Status and connection errors must read the same in this mode as in FailuresFoldIntoTheReply,
    // so callers need not know which mode is set.
    service.failNext(vq::pages::Query, FakeFailure::httpStatus(404));
    EXPECT_EQ(invoke(vq::pages::Query, vq::UserRequest()).value(u"description"_s), u"服务不可用状态码：404"_s);
    const int away = vq::test::unusedPort();
    target(away, 3);
    const NameValueList unreachable = invoke(vq::pages::Query, vq::UserRequest());
    EXPECT_EQ(unreachable.value(u"result"_s), u"-1"_s);
    EXPECT_EQ(unreachable.value(u"description"_s), u"连接服务器(127.0.0.1:%1)失败：连接被拒绝状态码：-1"_s.arg(away));
}

TEST_F(ServiceTest, WorkerThreadsPostWhileTheRecordIsRewritten)
{
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        // The network form or the automatic sender rewriting the same target.
        while (!stop) {
            // Copy, change and store, with the same host each time: a consistent read gives the
            // right target whatever the timing, while a half-written record could make a post
            // fail.
            TskNetProxy p = vq::NetProxyCopy();
            p.Host = u"127.0.0.1"_s;
            vq::SetNetProxy(p);
        }
    });
    std::atomic<int> good{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&] {
            for (int i = 0; i < 25; ++i) {
                // Client and reply are local to each invoke(), so what the workers share with the
                // writer is the global record. Successes are counted in an atomic and checked
                // after the join.
                if (invoke(vq::pages::Query, vq::UserRequest()).value(u"balance"_s) == u"500"_s)
                    ++good;
            }
        });
    }
    for (std::thread &t : workers)
        t.join();
    // The writer stops after the workers have finished, so rewriting goes on during all 4 x 25 =
    // 100 posts.
    stop = true;
    writer.join();
    EXPECT_EQ(good, 100);
    EXPECT_EQ(service.requestCount(), 100);
}

TEST_F(ServiceTest, UserInfoStartsEmpty)
{
    EXPECT_TRUE(UserInfo.isEmpty());
    UserInfo.setValue(vq::userinfo::CompanyName, u"某公司"_s);
    EXPECT_EQ(UserInfo.value(u"公司简称"_s), u"某公司"_s);
    // UserInfo is global; left filled, it would break the check for an empty list in a later run
    // of this test in the same process.
    UserInfo.clear();
}

// Load check, run by hand (not part of the suite):
//   foundation_tests --gtest_also_run_disabled_tests --gtest_filter='ServiceTest.*LoadCheck*'
TEST_F(ServiceTest, DISABLED_LoadCheckTenThousandRequestsOverOneConnection)
{
    constexpr int Requests = 10000;
    vq::TUTHttpClient hc;
    hc.Connect();
    TVqSmsClient client(&hc);
    const NameValueList request = vq::UserRequest();
    NameValueList reply;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < Requests; ++i) {
        client.InvokeServiceHigh(vq::pages::Query, request, reply);
        // Stops at the first failure and prints its index, rather than reporting up to ten
        // thousand of them.
        ASSERT_EQ(reply.value(u"result"_s), u"0"_s) << i;
    }
    const qint64 ms = timer.elapsed();
    hc.Close();
    EXPECT_EQ(service.connectionCount(), 1);
    // A time of 0 ms counts as 1 to avoid dividing by zero. 10000 requests in 2500 ms print as
    // 4000 requests/second.
    std::cout << Requests << " requests over one connection in " << ms << " ms: "
              << (Requests * 1000.0 / qMax<qint64>(ms, 1)) << " requests/second" << std::endl;
}
