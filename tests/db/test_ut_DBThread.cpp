// SPDX-License-Identifier: GPL-3.0-or-later
// The scheduled-message thread and its automatic sender against the fake
// service: polling in portions, the state of every row, replies recorded in
// the row through the shared failure rule, a request that never left put
// back for a later try and one whose answer was lost closed, the row a kill
// left in flight closed at the next start, and both threads ending together.
#include "UserDbFixture.h"

#include "FakeService.h"
#include "FaultyForwarder.h"
#include "NetTestGuard.h"
#include "OutsideSql.h"
#include "RawServer.h"
#include "SendLedger.h"
#include "SentResult.h"
#include "TestProxies.h"
#include "WaitUntil.h"
#include "ut_Base.h"
#include "ut_Consts.h"
#include "ut_DBThread.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <functional>

using namespace Qt::StringLiterals;
using namespace vq::db;
using vq::test::FakeFailure;
using vq::test::FakeService;

namespace {

const QString Top20 = u"select top 20 记录编号,手机号码,发送内容,定时时间 from SMS记录表 where 处理状态=0"_s;

bool waitUntil(const std::function<bool()> &done, int timeoutMs = vq::test::WaitCeilingMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// A service that answers its n-th request, on a kept-alive connection, with
// the n-th body, and every later one with the last.
vq::test::RawServer::Script replies(QList<QByteArray> bodies)
{
    return [bodies](vq::test::RawConnection &c) {
        for (qsizetype n = 0; !c.readHttpRequest().isEmpty(); ++n) {
            const QByteArray &body = bodies.at(std::min(n, bodies.size() - 1));
            c.write("HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: " + QByteArray::number(body.size()) +
                    "\r\n\r\n" + body);
        }
    };
}

class SenderTest : public vq::test::UserDbTest
{
protected:
    void SetUp() override
    {
        UserDbTest::SetUp();
        ASSERT_TRUE(service.isRunning());
        service.addAccount(u"tester"_s, u"secret"_s, 1000);
        CurrentUser = u"tester"_s;
        CurrentPassword = u"secret"_s;
        ServicePath = u"plan/"_s;
        pointAt(service.port());
        vq::setNetTimeouts({2000, 3000, 0});
        TVqDBHelper::Create()->Start();
    }
    static void pointAt(int port)
    {
        ServerHost = u"127.0.0.1"_s;
        ServerPort = QString::number(port);
        vq::test::NetTestGuard::target(port);
    }

    void queue(int count, const QString &atTime = {}, int state = 0)
    {
        auto c = open(userFile(u"logs.mdb"_s));
        for (int i = 0; i < count; ++i) {
            vq::test::execute(*c, u"insert into SMS记录表(手机号码, 发送内容, 定时时间, 处理状态) values('1380000%1', '问候%1', '%2', %3)"_s
                                      .arg(1000 + next).arg(atTime).arg(state));
            ++next;
        }
    }
    int rows(const QString &condition, const QString &file = {})
    {
        auto c = open(file.isEmpty() ? userFile(u"logs.mdb"_s) : file);
        return column(*c, u"select count(*) from SMS记录表 where "_s + condition).value(0).toInt();
    }
    // Every row a sender hands back (处理状态 1 to 0) is named in the table
    // "handed_back".
    void recordHandedBack()
    {
        vq::test::execSql(userFile(u"logs.mdb"_s),
                          u"create table handed_back(id integer); "
                          u"create trigger handing_back after update of 处理状态 on SMS记录表 "
                          u"when old.处理状态 = 1 and new.处理状态 = 0 "
                          u"begin insert into handed_back values(new.记录编号); end"_s);
    }
    std::unique_ptr<TDBThread> thread(const QString &sql = Top20, int interval = 200)
    {
        auto t = std::make_unique<TDBThread>(sql);
        t->PollInterval = interval;
        return t;
    }

    vq::test::NetTestGuard guard;
    FakeService service;
    int next = 0;
};

// A poll takes twenty rows. The rows still waiting when the first poll
// takes its rows are parked (a trigger moves them to 处理状态 9 as the first
// row is taken, in the poll's own statement) until the test lets them wait
// again: the next poll takes them.
TEST_F(SenderTest, ThirtyRowsGoOutTwentyAtOnePollAndTenAtTheNext)
{
    queue(29);
    queue(1, u"2030-01-01 08:00:00"_s);
    vq::test::execSql(userFile(u"logs.mdb"_s),
                      u"create table parked_once(x integer); "
                      u"create trigger parking after update of 处理状态 on SMS记录表 "
                      u"when old.处理状态 = 0 and new.处理状态 = 1 and not exists (select 1 from parked_once) "
                      u"begin insert into parked_once values(1); "
                      u"update SMS记录表 set 处理状态 = 9 where 处理状态 = 0; end"_s);
    auto t = thread();
    t->Start();
    EXPECT_EQ(CheckDBThreadStat(t.get()), 1);

    // The first poll took twenty rows; the sender works through them.
    ASSERT_TRUE(waitUntil([&] { return rows(u"处理状态 = 9"_s) > 0; }));
    EXPECT_EQ(rows(u"处理状态 = 9"_s), 10);
    EXPECT_EQ(rows(u"处理状态 in (1, 2)"_s), 20);
    ASSERT_TRUE(waitUntil([&] { return rows(u"处理状态 = 2"_s) == 20; }));
    EXPECT_EQ(service.requests(u"api/send.aspx"_s).size(), 20);

    // The other ten wait again: the next poll takes them.
    vq::test::execSql(userFile(u"logs.mdb"_s), u"update SMS记录表 set 处理状态 = 0 where 处理状态 = 9"_s);
    ASSERT_TRUE(waitUntil([&] { return rows(u"处理状态 = 2"_s) == 30; }));
    EXPECT_EQ(service.requests(u"api/send.aspx"_s).size(), 30);

    EXPECT_EQ(rows(u"发送结果 = '发送短信成功' and 提交时间 like '____-__-__ __:__:__'"_s), 30);
    const QList<vq::test::FakeSentMessage> sent = service.sentMessages();
    ASSERT_EQ(sent.size(), 30);
    QStringList mobiles;
    for (const auto &m : sent) {
        mobiles.append(m.mobile);
        EXPECT_EQ(m.user, u"tester"_s);
        EXPECT_EQ(m.smstype, u"1"_s);
        EXPECT_EQ(m.content, u"问候"_s + m.mobile.right(4));
        EXPECT_EQ(m.attime, m.mobile == u"13800001029"_s ? u"2030-01-01 08:00:00"_s : QString());
    }
    mobiles.removeDuplicates();
    EXPECT_EQ(mobiles.size(), 30);
    for (const vq::test::FakeRequest &r : service.requests(u"api/send.aspx"_s)) {
        if (r.field(u"mobiles"_s) != u"13800001029"_s) {
            EXPECT_FALSE(r.fieldNames().contains(u"attime"_s));
        }
    }
}

TEST_F(SenderTest, AFailedReplyClosesTheRowWithTheSharedFailureText)
{
    service.failNext(u"api/send.aspx"_s, FakeFailure::resultCode(u"1"_s, u"it's 不行"_s));
    queue(2);
    auto t = thread();
    t->Start();
    ASSERT_TRUE(waitUntil([&] { return rows(u"处理状态 = 2"_s) == 2; }));
    auto c = open(userFile(u"logs.mdb"_s));
    EXPECT_EQ(column(*c, u"select 发送结果 from SMS记录表 order by 记录编号"_s),
              QStringList({vq::FailedResult(u"it's 不行"_s), u"发送短信成功"_s}));
    service.failNext(u"api/send.aspx"_s, FakeFailure::httpStatus(404));
    queue(1);
    ASSERT_TRUE(waitUntil([&] { return rows(u"处理状态 = 2"_s) == 3; }));
    EXPECT_EQ(column(*c, u"select 发送结果 from SMS记录表 where 记录编号 = 3"_s),
              QStringList{u"发送失败:服务不可用"_s});
}

TEST_F(SenderTest, AGarbledReplyIsTheRowsResultNotARetry)
{
    vq::test::RawServer raw(replies({"result=0&description=%ZZ"}));
    pointAt(raw.port());
    queue(1);
    auto t = thread();
    t->Start();
    ASSERT_TRUE(waitUntil([&] { return rows(u"处理状态 = 2"_s) == 1; }));
    EXPECT_EQ(rows(u"发送结果 like "_s + QuotedStr(u"发送失败:应答数据的编码无效%(可能已送达)"_s)), 1);
}

// The service takes a greeting and answers a server error or an answer that
// cannot be read: the row may have arrived and is not posted again (the
// next greeting's answer comes after any second post would have).
TEST_F(SenderTest, AGreetingTakenAndAnsweredBadlyMayHaveArrivedAndGoesOnce)
{
    const struct
    {
        const char *name;
        FakeFailure failure;
        QString result;
    } cases[] = {
        {"500", FakeFailure::takenThenStatus(500), u"发送失败:服务不可用(可能已送达)"_s},
        {"503", FakeFailure::takenThenStatus(503), u"发送失败:服务不可用(可能已送达)"_s},
        {"unreadable", FakeFailure::takenThenGarbled(), u"发送失败:应答数据的编码无效: %ZZ(可能已送达)"_s},
    };
    auto t = thread();
    t->Start();
    auto c = open(userFile(u"logs.mdb"_s));
    int done = 0;
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        service.failNext(u"api/send.aspx"_s, k.failure);
        queue(2);
        done += 2;
        ASSERT_TRUE(waitUntil([&] { return rows(u"处理状态 = 2"_s) == done; }));
        EXPECT_EQ(column(*c, u"select 发送结果 from SMS记录表 where 记录编号 > %1 order by 记录编号"_s.arg(done - 2)),
                  QStringList({k.result, u"发送短信成功"_s}));
    }
    for (const auto &[number, times] : service.timesTaken())
        EXPECT_EQ(times, 1) << number.toStdString();
    EXPECT_EQ(service.requests(u"api/send.aspx"_s).size(), done);
}

// Each row gets the description of its own reply: a reply without one must
// not pass on the one of the message before.
TEST_F(SenderTest, EachRowGetsOnlyItsOwnReplysDescription)
{
    vq::test::RawServer raw(replies({"result=0&description=first", "result=0"}));
    pointAt(raw.port());
    queue(2);
    auto t = thread();
    t->Start();
    ASSERT_TRUE(waitUntil([&] { return rows(u"处理状态 = 2"_s) == 2; }));
    auto c = open(userFile(u"logs.mdb"_s));
    EXPECT_EQ(column(*c, u"select 发送结果 from SMS记录表 order by 记录编号"_s), QStringList({u"first"_s, QString()}));
}

// A service that closes the connection after each answer: the sender
// reconnects for the next message, and no row waits for a later poll.
TEST_F(SenderTest, AServiceThatClosesAfterEachAnswerGetsEveryMessageFirstTime)
{
    std::atomic<int> requests{0};
    vq::test::RawServer raw([&requests](vq::test::RawConnection &c) {
        if (c.readHttpRequest().isEmpty())
            return;
        ++requests;
        const QByteArray body = "result=0&description=ok";
        c.write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        c.close();
    });
    pointAt(raw.port());
    queue(3);
    auto t = thread();
    t->Start();
    ASSERT_TRUE(waitUntil([&] { return rows(u"处理状态 = 2"_s) == 3; }));
    EXPECT_EQ(requests.load(), 3); // no post failed on a closed connection
    EXPECT_EQ(rows(u"发送结果 = 'ok'"_s), 3);
}

// The greeting in flight meets a blip between the sender and the service
// (a forwarder stands in front of it). A request that never left goes back
// to the queue and out at a later poll; one the service took whose answer
// never came closes its row as may-have-arrived and is not posted again.
// One test per blip.
enum class Blip { ReplyLost, ReplyHeld, ConnectionRefused };

class SenderBlip : public SenderTest, public testing::WithParamInterface<Blip>
{
};

TEST_P(SenderBlip, AGreetingGoesAgainOnlyWhenItsRequestNeverLeft)
{
    using vq::test::ForwarderFault;
    const Blip blip = GetParam();
    // Rows the sender hands back to the queue (taken, then put back).
    recordHandedBack();
    auto handedBack = [&] {
        auto db = open(userFile(u"logs.mdb"_s));
        return column(*db, u"select count(*) from handed_back"_s).value(0).toInt();
    };
    vq::test::FaultyForwarder forwarder(service.port());
    pointAt(forwarder.port());
    // Only the held reply's request gives up soon (the forwarder holds its
    // answer until the test releases it); every other waits for its answer
    // as long as a busy machine takes.
    vq::setNetTimeouts({2000, blip == Blip::ReplyHeld ? 400 : 10 * 60 * 1000, 0});
    forwarder.aim(blip == Blip::ReplyLost   ? ForwarderFault::loseReply(1, "api/send.aspx")
                  : blip == Blip::ReplyHeld ? ForwarderFault::holdReply(1, "api/send.aspx")
                                            : ForwarderFault::refuseAfter(1, "api/send.aspx"));
    const QStringList greetings{u"13800001000"_s, u"13800001001"_s, u"13800001002"_s};
    queue(1);
    auto t = thread();
    t->Start();
    // The first greeting's row is closed: taken, or given up on.
    ASSERT_TRUE(waitUntil([&] { return rows(u"处理状态 = 2"_s) == 1; }));
    if (blip == Blip::ConnectionRefused) {
        // Its answer ended the connection: the second greeting's connection
        // is refused, and the row goes back, until the test lets it through.
        queue(1);
        ASSERT_TRUE(waitUntil([&] { return handedBack() > 0; }));
        EXPECT_TRUE(forwarder.refusing());
        forwarder.allowConnections();
    } else {
        forwarder.releaseHeld();
        // A new connection, which takes the long time-out.
        vq::setNetTimeouts({2000, 10 * 60 * 1000, 0});
        queue(1);
    }
    ASSERT_TRUE(waitUntil([&] { return rows(u"处理状态 = 2"_s) == 2; }));
    // A third greeting: once it is taken, every poll that could have posted
    // the first two again has run.
    queue(1);
    ASSERT_TRUE(waitUntil([&] { return rows(u"处理状态 = 2"_s) == 3; }));
    t.reset();

    EXPECT_EQ(service.sentMobiles(), greetings) << "each greeting taken once";
    auto db = open(userFile(u"logs.mdb"_s));
    const QStringList results = column(*db, u"select 发送结果 from SMS记录表 order by 记录编号"_s);
    ASSERT_EQ(results.size(), 3);
    if (blip == Blip::ConnectionRefused) {
        EXPECT_EQ(results[0], u"发送短信成功"_s);
        EXPECT_EQ(forwarder.refusals(), 1);
        EXPECT_EQ(handedBack(), 1);
    } else {
        EXPECT_TRUE(vq::ResultMayHaveArrived(results[0])) << results[0].toStdString();
        EXPECT_NE(results[0], SSentMayHaveArrived) << "its answer was lost, no kill came";
        EXPECT_EQ(handedBack(), 0);
    }
    EXPECT_EQ(results[1], u"发送短信成功"_s);
    EXPECT_EQ(results[2], u"发送短信成功"_s);
}

std::string BlipName(const testing::TestParamInfo<Blip> &info)
{
    const char *const names[] = {"ReplyLost", "ReplyHeld", "ConnectionRefused"};
    return names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(EveryBlip, SenderBlip,
                         testing::Values(Blip::ReplyLost, Blip::ReplyHeld, Blip::ConnectionRefused), BlipName);

// The service stays away for longer than the wait (the forwarder refuses
// from the second greeting on): the greeting that waited it out and those
// queued behind it go back to the table together, for a later round,
// instead of each waiting as long again; none of them reads sent or
// interrupted. Once the service is back every greeting goes out once.
TEST_F(SenderTest, AnOutageEndsTheRoundAfterOneWaitAndKeepsTheRestForTheNext)
{
    using vq::test::ForwarderFault;
    const int wait = 300;
    vq::setNetTimeouts({2000, 3000, wait});
    // The waits run on the test's clock: a pause moves it once the test has
    // seen the round's queue filled.
    std::atomic<qint64> now{0};
    std::atomic<bool> paused{false};
    std::atomic<bool> go{false};
    const vq::RetryClock saved = vq::SetRetryClock({[&] { return now.load(); },
                                                    [&](qint64 ms) {
                                                        paused = true;
                                                        while (!go)
                                                            QThread::msleep(1);
                                                        now += ms;
                                                    }});
    auto restore = qScopeGuard([&] {
        go = true;
        vq::SetRetryClock(saved);
    });
    recordHandedBack();
    vq::test::FaultyForwarder forwarder(service.port());
    pointAt(forwarder.port());
    forwarder.aim(ForwarderFault::refuseAfter(1, "api/send.aspx"));
    queue(4);
    // A row handed back is never polled again here: what became of this
    // one round is all the test sees.
    auto t = thread(u"select top 20 记录编号,手机号码,发送内容,定时时间 from SMS记录表 where 处理状态=0 "
                    u"and 记录编号 not in (select id from handed_back)"_s);
    t->Start();
    ASSERT_TRUE(waitUntil([&] { return paused.load(); }));
    ASSERT_EQ(rows(u"处理状态 = 2"_s), 1) << "the first greeting went out";
    // The second greeting waits; the two behind it are queued (the poller
    // may still be handing them over).
    ASSERT_TRUE(waitUntil([&] { return t->MsgSender()->MsgInfo()->count() == 2; }));
    go = true;
    auto db = open(userFile(u"logs.mdb"_s));
    ASSERT_TRUE(waitUntil(
        [&] { return column(*db, u"select count(*) from handed_back"_s).value(0).toInt() == 3; }));
    EXPECT_EQ(now.load(), wait) << "the round waited once";
    EXPECT_EQ(rows(u"处理状态 = 0 and (发送结果 is null or 发送结果 = '')"_s), 3);
    t.reset();

    forwarder.allowConnections();
    auto next = thread();
    next->Start();
    ASSERT_TRUE(waitUntil([&] { return rows(u"处理状态 = 2"_s) == 4; }));
    next.reset();
    EXPECT_EQ(rows(u"发送结果 = '发送短信成功'"_s), 4);
    for (const auto &[number, times] : service.timesTaken())
        EXPECT_EQ(times, 1) << number.toStdString();
    EXPECT_EQ(service.timesTaken().size(), 4u);
}

// Through a real proxy that tunnels to port 443 only (tinyproxy with
// "ConnectPort 443"), which forwards every greeting once the service is
// heard through it: the answer to the first greeting is held past the
// sender's read time-out (the service took it), and the second's would be
// lost the same way. The first reads "may have arrived"; the rest of the
// round goes back to the table for a later poll instead of putting a second
// greeting in the same doubt.
TEST_F(SenderTest, AGreetingCutAfterTheServiceWasHeardHandsTheRestOfTheRoundBack)
{
    using vq::test::ForwarderFault;
    using vq::test::TestProxy;
    const auto proxy = TestProxy::start(TestProxy::Tinyproxy, {}, {}, QString::fromLatin1(vq::test::TinyproxyTunnelsTo443));
    ASSERT_GT(proxy->port(), 0) << proxy->error().toStdString();
    recordHandedBack();
    vq::test::FaultyForwarder forwarder(service.port());
    pointAt(forwarder.port());
    TskNetProxy way = vq::NetProxyCopy();
    way.ProxyMode = 1;
    way.ProxyHost = u"127.0.0.1"_s;
    way.ProxyPort = proxy->port();
    vq::SetNetProxy(way);
    forwarder.aim(ForwarderFault::holdReply(1, "api/send.aspx"));
    forwarder.aim(ForwarderFault::loseReply(2, "api/send.aspx"));
    queue(4);
    auto t = thread(u"select top 20 记录编号,手机号码,发送内容,定时时间 from SMS记录表 where 处理状态=0 "
                    u"and 记录编号 not in (select id from handed_back)"_s);
    t->Start();
    ASSERT_TRUE(forwarder.waitForHeld(1, vq::test::WaitCeilingMs));
    // The three behind it are queued while the first waits for its answer.
    ASSERT_TRUE(waitUntil([&] { return t->MsgSender()->MsgInfo()->count() == 3; }));
    auto db = open(userFile(u"logs.mdb"_s));
    ASSERT_TRUE(waitUntil(
        [&] { return column(*db, u"select count(*) from handed_back"_s).value(0).toInt() == 3; }));
    t.reset();
    forwarder.releaseHeld();
    EXPECT_EQ(rows(u"处理状态 = 2 and 发送结果 like '%(可能已送达)'"_s), 1);
    EXPECT_EQ(rows(u"处理状态 = 0 and (发送结果 is null or 发送结果 = '')"_s), 3);
    EXPECT_EQ(forwarder.pending(), 1) << "no second greeting went";
    EXPECT_EQ(service.timesTaken().size(), 1u);
}

// Rows an earlier run left taken: the one whose request was out when it
// ended is closed as interrupted (it may have arrived), those it had only
// taken are posted.
TEST_F(SenderTest, AtStartARowLeftInFlightIsClosedAndRowsOnlyTakenAreSent)
{
    queue(2, {}, 1);
    queue(1, {}, 1);
    TVqQueueLedger(TVqDBHelper::Instance()->Logs()).MarkPosting(u"3"_s); // as a kill in its post leaves it
    queue(1, {}, 2);
    auto t = thread();
    t->Start();
    ASSERT_TRUE(waitUntil([&] { return rows(u"处理状态 = 2"_s) == 4; }));
    // A row queued after them: once it is taken, every poll that could have
    // posted the interrupted row has run.
    queue(1);
    ASSERT_TRUE(waitUntil([&] { return rows(u"处理状态 = 2"_s) == 5; }));
    EXPECT_EQ(service.sentMobiles(), (QStringList{u"13800001000"_s, u"13800001001"_s, u"13800001004"_s}));
    auto c = open(userFile(u"logs.mdb"_s));
    EXPECT_EQ(column(*c, u"select 发送结果 from SMS记录表 where 记录编号 = 3"_s), QStringList{SSentMayHaveArrived});
}

// Stopped while its first post's answer is held, the sender ends once that
// post is answered and posts nothing more: the stop is over without waiting
// for the rest of the poll's rows, which go back to the queue.
TEST_F(SenderTest, StoppingEndsBothAndReturnsTheQueuedRows)
{
    vq::setNetTimeouts({2000, 10 * 60 * 1000, 0});
    vq::test::FaultyForwarder forwarder(service.port());
    pointAt(forwarder.port());
    forwarder.aim(vq::test::ForwarderFault::holdReply(1, "api/send.aspx"));
    queue(20);
    auto t = thread();
    t->Start();
    ASSERT_TRUE(forwarder.waitForHeld(1, vq::test::WaitCeilingMs)) << "no reply held";
    vq::autosms::TVqMessageSender *sender = t->MsgSender();
    ASSERT_NE(sender, nullptr);
    t->Stop();
    forwarder.releaseHeld();
    ASSERT_TRUE(sender->wait(vq::test::WaitCeilingMs)) << "the stopped sender went on posting";
    EXPECT_EQ(service.requests(u"api/send.aspx"_s).size(), 1);
    t.reset();
    EXPECT_EQ(rows(u"处理状态 = 1"_s), 0);
    EXPECT_EQ(rows(u"处理状态 = 2"_s), 1);
    EXPECT_EQ(rows(u"处理状态 = 0"_s), 19);
}

// The post hangs until the test releases it, and its request waits for
// an answer far longer than any test: the stop returns while it hangs.
TEST_F(SenderTest, APostThatHangsDoesNotHoldTheStopUp)
{
    vq::setNetTimeouts({2000, 10 * 60 * 1000, 0});
    queue(3);
    service.failNext(u"api/send.aspx"_s, FakeFailure::hang());
    auto t = thread();
    t->Start();
    ASSERT_TRUE(service.waitForRequests(1, vq::test::WaitCeilingMs));
    QPointer<QThread> sender = t->MsgSender();
    t.reset();
    EXPECT_EQ(rows(u"处理状态 = 1"_s), 1); // the one in the hanging post, still out
    EXPECT_EQ(rows(u"处理状态 = 0"_s), 2);
    // The program's closing waits for it as for a worker: it would otherwise
    // tear down under the write that ends the post.
    EXPECT_FALSE(vq::WaitForWorkers(0));
    EXPECT_EQ(vq::LeftRunningAtClosing(), QStringList{u"一条正在发送的定时短信（等待短信服务的应答）"_s});
    // the sender that was let go finishes its post, records it and ends; the
    // closing joins its thread and frees it
    service.releaseHangs();
    ASSERT_TRUE(vq::WaitForWorkers(vq::test::WaitCeilingMs));
    EXPECT_TRUE(sender.isNull()) << "the let-go sender was not joined and freed";
    EXPECT_EQ(rows(u"处理状态 = 1"_s), 0);
    EXPECT_EQ(rows(u"处理状态 = 2"_s) + rows(u"处理状态 = 0"_s), 3);
}

TEST_F(SenderTest, ANewPollerLeavesTheRowAnOldSenderIsPostingSoItGoesOutOnce)
{
    queue(1);
    service.failNext(u"api/send.aspx"_s, FakeFailure::holdReply());
    auto first = thread();
    first->Start();
    ASSERT_TRUE(service.waitForRequests(1, vq::test::WaitCeilingMs));
    vq::autosms::TVqMessageSender *sender = first->MsgSender();
    first.reset(); // the sender stuck in its post is let go
    auto second = thread();
    second->Start();
    // A row queued after it: once the new poller's sender has posted it, the
    // poller has started (and met the row in flight) and polled.
    queue(1);
    ASSERT_TRUE(waitUntil([&] { return rows(u"处理状态 = 2"_s) == 1; }));
    EXPECT_EQ(rows(u"处理状态 = 1"_s), 1);
    service.releaseHangs();
    ASSERT_TRUE(sender->wait(vq::test::WaitCeilingMs));
    ASSERT_TRUE(waitUntil([&] { return rows(u"处理状态 = 2"_s) == 2; }));
    // And one more: once it is posted, every poll that could have posted the
    // first row again has run.
    queue(1);
    ASSERT_TRUE(waitUntil([&] { return rows(u"处理状态 = 2"_s) == 3; }));
    QStringList sent = service.sentMobiles();
    sent.sort();
    EXPECT_EQ(sent, (QStringList{u"13800001000"_s, u"13800001001"_s, u"13800001002"_s})) << "each posted once";
}

// A poller in its wait (here of an hour) when the program quits does not
// sit it out.
TEST_F(SenderTest, QuittingEndsThePollersWait)
{
    auto t = thread(Top20, 60 * 60 * 1000);
    t->Start();
    vq::StopWorkers();
    const bool ended = t->wait(vq::test::WaitCeilingMs);
    vq::AllowWorkers();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(t->MsgSender()->isFinished());
}

// Quitting while the sender works through a poll's rows ends both threads
// and hands the rows not posted back.
TEST_F(SenderTest, QuittingStopsBothThreads)
{
    queue(20);
    auto t = thread();
    t->Start();
    ASSERT_TRUE(service.waitForRequests(2, vq::test::WaitCeilingMs));
    vq::StopWorkers();
    const bool ended = t->wait(vq::test::WaitCeilingMs);
    vq::AllowWorkers();
    EXPECT_TRUE(ended);
    EXPECT_EQ(CheckDBThreadStat(t.get()), 2);
    EXPECT_TRUE(t->MsgSender()->isFinished());
    EXPECT_EQ(rows(u"处理状态 = 1"_s), 0);
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(SenderTest, AnUnreachableServiceEndsTheSenderAndThePollerOnce)
{
    pointAt(vq::test::unusedPort());
    queue(2);
    auto t = thread(Top20, 100);
    t->Start();
    ASSERT_TRUE(t->wait(vq::test::WaitCeilingMs));
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages().at(0).text.startsWith(u"SENT: "_s));
    EXPECT_EQ(rows(u"处理状态 = 0"_s), 2);
    EXPECT_TRUE(t->MsgSender()->isFinished());
}

TEST_F(SenderTest, ABrokenQueryEndsThePollerAndTheSender)
{
    auto t = thread(u"select 记录编号 from 没有的表"_s, 50);
    t->Start();
    ASSERT_TRUE(t->wait(vq::test::WaitCeilingMs));
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages().at(0).text.startsWith(u"DB: "_s));
    EXPECT_TRUE(t->MsgSender()->isFinished());
}

TEST_F(SenderTest, ResultsGoIntoTheFileTheRowCameFromAfterAUserSwitch)
{
    queue(3);
    const QString first = userFile(u"logs.mdb"_s);
    auto t = thread();
    selectUser(u"second"_s);
    TVqDBHelper::Create()->Start();
    queue(1);
    t->Start();
    ASSERT_TRUE(waitUntil([&] { return rows(u"处理状态 = 2"_s, first) == 3; }));
    EXPECT_EQ(rows(u"处理状态 = 0"_s), 1);
    EXPECT_EQ(service.sentMessages().size(), 3);
}

TEST_F(SenderTest, ThreadStatesNoneMadeRunningEnded)
{
    EXPECT_EQ(CheckDBThreadStat(nullptr), 3);
    auto t = thread();
    EXPECT_EQ(CheckDBThreadStat(t.get()), 0);
    t->Start();
    EXPECT_EQ(CheckDBThreadStat(t.get()), 1);
    t->Stop();
    ASSERT_TRUE(t->wait(vq::test::WaitCeilingMs));
    EXPECT_EQ(CheckDBThreadStat(t.get()), 2);
}

} // namespace
