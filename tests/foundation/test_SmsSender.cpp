// SPDX-License-Identifier: GPL-3.0-or-later
// The SMS batch sender against the fake service, and its resume log on disk:
// batches and their fields, progress, the stop rule, failures that must still
// end the job, and a job killed mid-way that resumes exactly where the
// service stopped answering.
#include "FaultyForwarder.h"
#include "Gbk.h"
#include "IniFile.h"
#include "WaitUntil.h"
#include "WholeFile.h"
#include "QtPrinters.h"
#include "RawServer.h"
#include "SenderFixture.h"
#include "ut_Base.h"
#include "ut_Consts.h"
#include "ut_SmsClient.h"
#include "ut_SmsSender.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <functional>
#include <set>
#include <stdexcept>
#include <thread>

using namespace Qt::StringLiterals;
using vq::TVqMessageSender;
using vq::TVqSmsLog;
using vq::test::TestMobiles;

namespace {

class SmsSenderTest : public vq::test::SenderFixture
{
protected:
    // A sender set up as the SMS page sets up a job.
    void prepare(TVqMessageSender &sender, const QStringList &mobiles, const QString &mode,
                 const QString &batch = u"200"_s, const QString &type = {}, const QString &atTime = {})
    {
        for (const QString &m : mobiles)
            sender.AddMobile(m);
        sender.SetSection(SSmsState, {});
        sender.SetSection(SSmsSettings, {SSmsContent + u"=会议通知 明天九点"_s, SSmsType + u'=' + type,
                                         SSmsAtTime + u'=' + atTime, SSmsMode + u'=' + mode,
                                         SSmsBatchSize + u'=' + batch});
    }

    // Attaches a one-to-many log as the page does.
    TVqSmsLog *attachLog(TVqMessageSender &sender, const QString &text = u"会议通知 明天九点"_s)
    {
        auto *log = new TVqSmsLog;
        log->BeginJob(*sender.GetSection(SSmsMobiles), text, QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
        sender.SetSenderLog(log);
        return log;
    }

    static QStringList mobilesOf(const vq::test::FakeRequest &r) { return r.field(u"mobiles"_s).split(u','); }

    // A case of a table starts without resume data, requests, failures or a
    // short balance; gives the messages the service holds so far.
    qsizetype freshCase()
    {
        QDir(TVqSmsLog::SktFolder()).removeRecursively();
        service.addAccount(u"tester"_s, u"secret"_s, 100000);
        service.clearRequests();
        service.clearFailures();
        return service.sentMessages().size();
    }

    static int catchSent()
    {
        return vq::IniFile(TVqSmsLog::CatchFileName()).readInteger(u"Progress"_s, u"Sent"_s, -1);
    }
};

TEST_F(SmsSenderTest, OneToManyGoesInBatchesWithFieldsInOrderAndProgress)
{
    TVqMessageSender sender;
    const QStringList mobiles = TestMobiles(450);
    prepare(sender, mobiles, SSmsModeOneToMany, u"200"_s, u"行业短信"_s, u"2026-05-01 08:00:00"_s);
    attachLog(sender);

    QStringList progress, covered;
    QList<int> savedAtBatch;
    int sent = 0;
    sender.OnBatchFinished = [&](TVqMessageSender *s) {
        const QStringList &state = *s->GetSection(SSmsState);
        progress.append(vq::SectionValue(state, SSmsProgress));
        covered.append(vq::SectionValue(state, SSmsSentCount));
        savedAtBatch.append(catchSent());
    };
    sender.OnSent = [&](TVqMessageSender *) { ++sent; };
    sender.Send();

    const auto requests = service.requests(u"api/send.aspx"_s);
    ASSERT_EQ(requests.size(), 3);
    const QList<qsizetype> sizes{200, 200, 50};
    QStringList all;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(requests[i].fieldNames(),
                  (QStringList{u"username"_s, u"password"_s, u"smstype"_s, u"attime"_s, u"content"_s, u"mobiles"_s}));
        EXPECT_EQ(mobilesOf(requests[i]).size(), sizes[i]);
        EXPECT_EQ(requests[i].field(u"content"_s), u"会议通知 明天九点"_s);
        EXPECT_EQ(requests[i].field(u"smstype"_s), u"行业短信"_s);
        EXPECT_EQ(requests[i].field(u"attime"_s), u"2026-05-01 08:00:00"_s);
        all += mobilesOf(requests[i]);
    }
    EXPECT_EQ(all, mobiles);
    EXPECT_EQ(progress, (QStringList{u"44%"_s, u"88%"_s, u"100%"_s}));
    EXPECT_EQ(covered, (QStringList{u"200"_s, u"400"_s, u"450"_s}));
    // The resume point follows the answers, never ahead of them.
    EXPECT_EQ(savedAtBatch, (QList<int>{200, 400, 450}));
    EXPECT_EQ(sent, 1);
    const QStringList &state = *sender.GetSection(SSmsState);
    EXPECT_EQ(vq::SectionValue(state, SSmsSuccessCount), u"450"_s);
    EXPECT_EQ(vq::SectionValue(state, SSmsBatchIndex), u"3"_s);
    EXPECT_EQ(vq::SectionValue(state, SSmsBatchCount), u"50"_s);
    EXPECT_EQ(vq::SectionValue(*sender.GetSection(SSmsResult), u"result"_s), u"0"_s);
    EXPECT_EQ(service.connectionCount(), 1) << "one connection per job";
}

TEST_F(SmsSenderTest, EmptyTypeAndTimeAreLeftOut)
{
    TVqMessageSender sender;
    prepare(sender, TestMobiles(2), SSmsModeOneToMany);
    sender.Send();
    const auto requests = service.requests(u"api/send.aspx"_s);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].fieldNames(), (QStringList{u"username"_s, u"password"_s, u"content"_s, u"mobiles"_s}));
}

TEST_F(SmsSenderTest, OneToOneSendsEachNumberWithItsOwnText)
{
    TVqMessageSender sender;
    const QStringList mobiles = TestMobiles(3);
    prepare(sender, mobiles, SSmsModeOneToOne);
    sender.OnPrepare = [](TVqMessageSender *s) {
        s->SetSection(SSmsContents, {u"张三您好"_s, u"李四您好"_s, u"王五您好"_s});
    };
    sender.Send();
    const auto requests = service.requests(u"api/send.aspx"_s);
    ASSERT_EQ(requests.size(), 3);
    const QStringList texts{u"张三您好"_s, u"李四您好"_s, u"王五您好"_s};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(requests[i].field(u"mobiles"_s), mobiles[i]);
        EXPECT_EQ(requests[i].field(u"content"_s), texts[i]);
    }
}

// Only the job's own mode decides: texts at hand (a page's re-send texts, or
// none at all) never turn a one-to-many job into one number at a time.
TEST_F(SmsSenderTest, OneToManyPostsItsBatchesWhateverTextsAreAtHand)
{
    const QList<QStringList> textSets{{u"第一条"_s, u"第二条"_s}, {}};
    for (const QStringList &texts : textSets) {
        SCOPED_TRACE(texts.size());
        service.clearRequests();
        TVqMessageSender sender;
        prepare(sender, TestMobiles(2), SSmsModeOneToMany);
        sender.SetSection(SSmsContents, texts);
        sender.Send();
        const auto requests = service.requests(u"api/send.aspx"_s);
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(mobilesOf(requests[0]), TestMobiles(2));
        EXPECT_EQ(requests[0].field(u"content"_s), u"会议通知 明天九点"_s);
        EXPECT_EQ(vq::SectionValue(*sender.GetSection(SSmsResult), u"result"_s), u"0"_s);
    }
}

TEST_F(SmsSenderTest, BatchSizeFallsBackTo50)
{
    for (const QString &batch : {u"abc"_s, u""_s, u"0"_s, u"-5"_s}) {
        service.clearRequests();
        TVqMessageSender sender;
        prepare(sender, TestMobiles(120), SSmsModeOneToMany, batch);
        sender.Send();
        const auto requests = service.requests(u"api/send.aspx"_s);
        ASSERT_EQ(requests.size(), 3) << batch.toStdString();
        EXPECT_EQ(mobilesOf(requests[2]).size(), 20) << batch.toStdString();
    }
}

// "系统错误" refuses the job: nothing more goes out, the refused batch is
// reported (its rows say so), and it stays for the resume with the batches
// after it, which are not reported: none of them was sent.
TEST_F(SmsSenderTest, SystemErrorStopsTheJobAndLeavesTheRestForTheResume)
{
    service.failNext(u"api/send.aspx"_s, vq::test::FakeFailure::slow(0, 1));
    service.failNext(u"api/send.aspx"_s, vq::test::FakeFailure::resultCode(u"9"_s, u"系统错误"_s));
    TVqMessageSender sender;
    const QStringList mobiles = TestMobiles(450);
    prepare(sender, mobiles, SSmsModeOneToMany);
    attachLog(sender);
    QStringList reported, results;
    int sent = 0;
    sender.OnBatchFinished = [&](TVqMessageSender *s) {
        reported += vq::SectionValue(s->SectionCopy(SSmsRequest), u"mobiles"_s).split(u',');
        results.append(vq::SectionValue(s->SectionCopy(SSmsResult), u"description"_s));
    };
    sender.OnSent = [&](TVqMessageSender *) { ++sent; };
    try {
        sender.Send();
        ADD_FAILURE() << "the job went on after the refusal";
    } catch (const vq::EJobRefused &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), u"系统错误"_s);
    }

    EXPECT_EQ(service.requests(u"api/send.aspx"_s).size(), 2) << "nothing goes out after the refusal";
    EXPECT_EQ(reported, mobiles.mid(0, 400)) << "the batches never posted are not reported";
    EXPECT_EQ(results.value(1), u"系统错误"_s);
    EXPECT_EQ(catchSent(), 200) << "the refused batch stays for the resume";
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(vq::SectionValue(*sender.GetSection(SSmsResult), u"description"_s), u"系统错误"_s)
        << "the service's own answer is kept";
}

// The section of the answer holds the last batch's answer and nothing else:
// the "系统错误" that ended the job before must neither stop this one nor
// linger beside answers that carry no description.
TEST_F(SmsSenderTest, EachBatchRecordsItsOwnAnswerOnly)
{
    std::atomic<int> posts{0};
    vq::test::RawServer server([&posts](vq::test::RawConnection &c) {
        while (!c.readHttpRequest().isEmpty()) {
            ++posts;
            c.write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 8\r\n\r\nresult=0");
        }
    });
    TskNetProxy p = vq::NetProxyCopy();
    p.Port = server.port();
    vq::SetNetProxy(p);

    TVqMessageSender sender;
    prepare(sender, TestMobiles(450), SSmsModeOneToMany);
    sender.SetSection(SSmsResult, {u"result=9"_s, u"description=系统错误"_s});
    QList<QStringList> answers;
    sender.OnBatchFinished = [&](TVqMessageSender *s) { answers.append(*s->GetSection(SSmsResult)); };
    sender.Send();

    EXPECT_EQ(posts, 3);
    EXPECT_EQ(answers, QList<QStringList>(3, QStringList{u"result=0"_s}));
    EXPECT_EQ(vq::SectionValue(*sender.GetSection(SSmsState), SSmsSuccessCount), u"450"_s);
}

TEST_F(SmsSenderTest, AnsweredBatchIsReportedEvenWhenItsResumePointCannotBeWritten)
{
    TVqMessageSender sender;
    prepare(sender, TestMobiles(450), SSmsModeOneToMany);
    attachLog(sender);
    int batches = 0, sent = 0;
    sender.OnBatchPosting = [&](TVqMessageSender *, int first, int) {
        if (first == 200) {
            // The second batch is marked as posted; from here on the pointer
            // file cannot be written: a folder stands in its place.
            QFile::remove(TVqSmsLog::CatchFileName());
            ASSERT_TRUE(QDir().mkpath(TVqSmsLog::CatchFileName()));
        }
    };
    sender.OnBatchFinished = [&](TVqMessageSender *) { ++batches; };
    sender.OnSent = [&](TVqMessageSender *) { ++sent; };
    EXPECT_THROW(sender.Send(), vq::FileError);

    EXPECT_EQ(service.requests(u"api/send.aspx"_s).size(), 2);
    EXPECT_EQ(batches, 2) << "the service has the second batch: the page must record it";
    EXPECT_EQ(vq::SectionValue(*sender.GetSection(SSmsState), SSmsSentCount), u"400"_s);
    EXPECT_EQ(sent, 0) << "the last 50 are neither answered nor reported: the job is not done";
    EXPECT_EQ(vq::SectionValue(*sender.GetSection(SSmsResult), u"result"_s), u"-1"_s)
        << "the job ends with the failure";
}

// The resume point and the rows of a batch: past an answered batch the point
// moves before the rows are written (never sent twice), past a failed one
// after (never lost). A reply lost after the service ran its batch is a
// failure like any other: delivered, recorded failed, not kept.
TEST_F(SmsSenderTest, ResumePointMovesBeforeTheRowsOfAnAnsweredBatchAndAfterThoseOfAFailedOne)
{
    using vq::test::FakeFailure;
    const qsizetype sentBefore = freshCase();
    service.failNext(u"api/send.aspx"_s, FakeFailure::slow(0, 1));
    service.failNext(u"api/send.aspx"_s, FakeFailure::cutReply(5));
    service.failNext(u"api/send.aspx"_s, FakeFailure::slow(0, 1));
    service.failNext(u"api/send.aspx"_s, FakeFailure::resultCode(u"2"_s, u"余额不足"_s));
    TVqMessageSender sender;
    const QStringList mobiles = TestMobiles(80);
    prepare(sender, mobiles, SSmsModeOneToMany, u"20"_s);
    attachLog(sender);
    QList<std::pair<QString, int>> seen; // each batch's result and the resume point on disk as it is recorded
    sender.OnBatchFinished = [&](TVqMessageSender *s) {
        seen.append({vq::SectionValue(s->SectionCopy(SSmsResult), u"result"_s), catchSent()});
    };
    sender.OnSent = [](TVqMessageSender *s) {
        s->SenderLog()->smsSktStat = 2;
        s->SenderLog()->SmsSenderLogCatchSave();
    };
    sender.Send();

    const QList<std::pair<QString, int>> expected{{u"0"_s, 20}, {u"-1"_s, 20}, {u"0"_s, 60}, {u"2"_s, 60}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(service.sentMessages().size() - sentBefore, 60) << "the batch whose reply was cut was delivered";
    EXPECT_EQ(service.sentMobiles().count(mobiles[20]), 1);
    EXPECT_EQ(vq::SectionValue(*sender.GetSection(SSmsState), SSmsSuccessCount), u"40"_s);
    EXPECT_FALSE(TVqSmsLog::ISLogCatchExists()) << "nothing is kept: every batch is answered or recorded failed";
}

// Rows that cannot be written end the job with that failure. A failed batch
// stays for the resume; an answered one is delivered and is not repeated.
TEST_F(SmsSenderTest, BatchWhoseRowsCannotBeWrittenEndsTheJob)
{
    using vq::test::FakeFailure;
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "failed batch" : "answered batch");
        freshCase();
        service.failNext(u"api/send.aspx"_s, FakeFailure::slow(0, 1));
        if (refused)
            service.failNext(u"api/send.aspx"_s, FakeFailure::resultCode(u"2"_s, u"余额不足"_s));
        const QStringList mobiles = TestMobiles(60);
        {
            TVqMessageSender sender;
            prepare(sender, mobiles, SSmsModeOneToMany, u"20"_s);
            attachLog(sender);
            int batches = 0;
            sender.OnBatchFinished = [&](TVqMessageSender *) {
                if (++batches == 2)
                    throw std::runtime_error("database is locked");
            };
            bool sent = false;
            sender.OnSent = [&](TVqMessageSender *) { sent = true; };
            EXPECT_THROW(sender.Send(), std::runtime_error);
            EXPECT_FALSE(sent);
            EXPECT_EQ(vq::SectionValue(*sender.GetSection(SSmsResult), u"result"_s), u"-1"_s);
            EXPECT_EQ(service.requests(u"api/send.aspx"_s).size(), 2);
        }
        // Freed as the page frees it: the pointer file stays for the next start.
        TVqSmsLog offered;
        offered.SmsSenderLogLoad();
        EXPECT_EQ(offered.SmsSktNotSent, mobiles.mid(refused ? 20 : 40));
    }
}

// A page reads the sections from its own thread while the job writes them:
// every copy is one whole state of the job.
TEST_F(SmsSenderTest, SectionCopiesAreWholeWhileTheJobRuns)
{
    const int total = 600;
    TVqMessageSender sender;
    prepare(sender, TestMobiles(total), SSmsModeOneToMany, u"5"_s);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        sender.Send();
        done = true;
    });
    int copies = 0, broken = 0;
    while (!done) {
        const QStringList state = sender.SectionCopy(SSmsState);
        const QStringList request = sender.SectionCopy(SSmsRequest);
        ++copies;
        const int covered = vq::SectionValue(state, SSmsSentCount).toInt();
        if (!state.isEmpty() && vq::SectionValue(state, SSmsProgress) != QString::number(covered * 100 / total) + u'%')
            ++broken;
        const QString mobiles = vq::SectionValue(request, u"mobiles"_s);
        if (!mobiles.isEmpty() && mobiles.split(u',').size() != 5)
            ++broken;
    }
    worker.join();
    EXPECT_GT(copies, 0);
    EXPECT_EQ(broken, 0);
    EXPECT_EQ(sender.SectionCopy(SSmsState), *sender.GetSection(SSmsState));
    EXPECT_EQ(vq::SectionValue(sender.SectionCopy(SSmsState), SSmsProgress), u"100%"_s);
    EXPECT_TRUE(sender.SectionCopy(u"没有这一节"_s).isEmpty());
}

TEST_F(SmsSenderTest, FailedBatchCountsAsFailedAndTheJobGoesOn)
{
    service.failNext(u"api/send.aspx"_s, vq::test::FakeFailure::slow(0, 1));
    service.failNext(u"api/send.aspx"_s, vq::test::FakeFailure::httpStatus(500));
    TVqMessageSender sender;
    prepare(sender, TestMobiles(450), SSmsModeOneToMany);
    QStringList results;
    sender.OnBatchFinished = [&](TVqMessageSender *s) {
        results.append(vq::SectionValue(*s->GetSection(SSmsResult), u"result"_s));
    };
    sender.Send();
    EXPECT_EQ(results, (QStringList{u"0"_s, u"500"_s, u"0"_s}));
    EXPECT_EQ(vq::SectionValue(*sender.GetSection(SSmsState), SSmsSuccessCount), u"250"_s);
}

TEST_F(SmsSenderTest, ConnectFailureRaisesAndKeepsTheResumeData)
{
    TskNetProxy p = vq::NetProxyCopy();
    p.Port = vq::test::unusedPort();
    vq::SetNetProxy(p);
    TVqMessageSender sender;
    prepare(sender, TestMobiles(5), SSmsModeOneToMany);
    attachLog(sender);
    int batches = 0, sent = 0;
    sender.OnBatchFinished = [&](TVqMessageSender *) { ++batches; };
    sender.OnSent = [&](TVqMessageSender *) { ++sent; };
    EXPECT_THROW(sender.Send(), vq::ENetError);
    EXPECT_EQ(batches, 0);
    EXPECT_EQ(sent, 0) << "nothing was sent: the job is to be offered again";
    const QStringList &result = *sender.GetSection(SSmsResult);
    EXPECT_EQ(vq::SectionValue(result, u"result"_s), u"-1"_s);
    EXPECT_TRUE(vq::SectionValue(result, u"description"_s).endsWith(u"状态码：-1"_s)) << result.join(u"|"_s).toStdString();
    EXPECT_EQ(service.requestCount(), 0);
    ASSERT_TRUE(TVqSmsLog::ISLogCatchExists());
    TVqSmsLog offered;
    offered.SmsSenderLogLoad();
    EXPECT_EQ(offered.SmsSktNotSent, TestMobiles(5));
}

// A blip in the middle of a job, on every route: one connection refused (the
// request made while it was refused fails as one that never left), or one
// reply lost and its connection closed (that request fails as may have
// arrived). The next request opens a fresh connection and the rest of the
// job is taken. The forwarder stands where the service would be; proxies
// connect to it.
TEST_F(SmsSenderTest, ABlipFailsOnlyTheRequestMadeDuringIt)
{
    std::unique_ptr<vq::test::TestProxy> tunnel = vq::test::TestProxy::start(vq::test::TestProxy::Tinyproxy);
    std::unique_ptr<vq::test::TestProxy> socks = vq::test::TestProxy::start(vq::test::TestProxy::Microsocks);
    std::unique_ptr<vq::test::TestProxy> dante = vq::test::TestProxy::start(vq::test::TestProxy::Dante);
    for (const auto *proxy : {tunnel.get(), socks.get(), dante.get()}) {
        ASSERT_GT(proxy->port(), 0) << proxy->error().toStdString();
    }
    // The system's settings: libcurl, straight or through the proxy the
    // environment names.
    const QByteArray savedProxy = qgetenv("http_proxy");
    const QByteArray savedNoProxy = qgetenv("no_proxy");
    auto restore = qScopeGuard([&] {
        savedProxy.isNull() ? qunsetenv("http_proxy") : qputenv("http_proxy", savedProxy);
        savedNoProxy.isNull() ? qunsetenv("no_proxy") : qputenv("no_proxy", savedNoProxy);
    });
    qunsetenv("no_proxy");
    const struct
    {
        const char *name;
        int mode;
        const vq::test::TestProxy *proxy; // mode 3: the environment's, or none
    } routes[] = {
        {"direct", 0, nullptr},
        {"HTTP tunnel", 1, tunnel.get()},
        {"SOCKS5 (microsocks)", 2, socks.get()},
        {"SOCKS5 (dante)", 2, dante.get()},
        {"system settings", 3, nullptr},
        {"system settings with a proxy", 3, tunnel.get()},
    };
    for (const auto &route : routes) {
      for (const bool refuse : {true, false}) {
        for (const QString &mode : {SSmsModeOneToMany, SSmsModeOneToOne}) {
            SCOPED_TRACE(route.name + (u" "_s + mode).toStdString() + (refuse ? " refused" : " reply lost"));
            const qsizetype before = freshCase();
            vq::test::FaultyForwarder forwarder(service.port());
            TskNetProxy p = vq::NetProxyCopy();
            p.ProxyMode = route.mode;
            p.Port = forwarder.port();
            p.ProxyHost = u"127.0.0.1"_s;
            p.ProxyPort = route.proxy ? route.proxy->port() : 0;
            vq::SetNetProxy(p);
            if (route.mode == 3 && route.proxy)
                qputenv("http_proxy", "http://127.0.0.1:" + QByteArray::number(route.proxy->port()));
            else
                qunsetenv("http_proxy");
            // After the second request's answer its connection ends and the
            // next attempt is refused; or the third request's answer is lost.
            forwarder.aim(refuse ? vq::test::ForwarderFault::refuseAfter(2, "api/send.aspx")
                                 : vq::test::ForwarderFault::loseReply(3, "api/send.aspx"));

            TVqMessageSender sender;
            const QStringList mobiles = TestMobiles(10);
            prepare(sender, mobiles, mode, u"2"_s);
            sender.OnPrepare = [&](TVqMessageSender *s) { s->SetSection(SSmsContents, QStringList(10, u"通知"_s)); };
            QStringList results, lost, descriptions;
            sender.OnBatchFinished = [&](TVqMessageSender *s) {
                const QStringList &reply = *s->GetSection(SSmsResult);
                results.append(vq::SectionValue(reply, u"result"_s));
                lost.append(vq::SectionValue(reply, vq::ReplyLostName));
                descriptions.append(vq::SectionValue(reply, u"description"_s));
                // The blip is over once the sender has shown the failed
                // request: the next one goes through.
                if (refuse && results.last() != u"0"_s) {
                    EXPECT_TRUE(forwarder.refusing());
                    forwarder.allowConnections();
                }
            };
            sender.Send();

            const int perRequest = mode == SSmsModeOneToMany ? 2 : 1;
            const int requests = int(mobiles.size()) / perRequest;
            QStringList expected(requests, u"0"_s);
            ASSERT_EQ(results.size(), requests);
            EXPECT_NE(results[2], u"0"_s);
            // Straight, through a tunnel or SOCKS5 the refusal comes before
            // the request goes out: nothing may have arrived. A forwarding
            // proxy (the environment's) takes the request whole before it
            // fails to reach the service, so the client cannot tell.
            QStringList expectedLost(requests, QString());
            if (!refuse)
                expectedLost[2] = u"1"_s;
            if (!refuse || route.mode != 3 || !route.proxy) {
                EXPECT_EQ(lost, expectedLost) << descriptions.join(u"|"_s).toStdString();
            }
            results[2] = u"0"_s;
            EXPECT_EQ(results, expected) << "every request after the failed one is taken";
            QStringList taken = mobiles;
            if (refuse)
                taken.remove(2 * perRequest, perRequest);
            QStringList sent;
            for (const auto &m : service.sentMessages().mid(before))
                sent.append(m.mobile);
            EXPECT_EQ(sent, taken);
            EXPECT_EQ(forwarder.refusals(), refuse ? 1 : 0);
            EXPECT_EQ(forwarder.withheld(), refuse ? 0 : 1);
        }
      }
    }
}

TEST_F(SmsSenderTest, OneToOneWithoutEnoughTextsRaisesAtTheFirstNumberWithoutText)
{
    TVqMessageSender sender;
    prepare(sender, TestMobiles(3), SSmsModeOneToOne);
    sender.SetSection(SSmsContents, {u"只有一条"_s});
    int batches = 0, sent = 0;
    sender.OnBatchFinished = [&](TVqMessageSender *) { ++batches; };
    sender.OnSent = [&](TVqMessageSender *) { ++sent; };
    EXPECT_THROW(sender.Send(), std::out_of_range);
    EXPECT_EQ(service.requests(u"api/send.aspx"_s).size(), 1);
    EXPECT_EQ(batches, 1);
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(vq::SectionValue(*sender.GetSection(SSmsState), SSmsSentCount), u"1"_s) << "the rest is not covered";
    EXPECT_EQ(vq::SectionValue(*sender.GetSection(SSmsResult), u"result"_s), u"-1"_s);
}

TEST_F(SmsSenderTest, ProgramStoppingEndsTheJobBetweenBatchesAndKeepsItsResumeData)
{
    TVqMessageSender sender;
    prepare(sender, TestMobiles(450), SSmsModeOneToMany);
    attachLog(sender);
    int sent = 0;
    sender.OnBatchFinished = [](TVqMessageSender *) { vq::StopWorkers(); };
    sender.OnSent = [&](TVqMessageSender *) { ++sent; };
    sender.Send();
    vq::AllowWorkers();
    EXPECT_EQ(service.requests(u"api/send.aspx"_s).size(), 1);
    EXPECT_EQ(sent, 0) << "the page is going away; the job is to be offered again";
    EXPECT_TRUE(TVqSmsLog::ISLogCatchExists());
    EXPECT_EQ(catchSent(), 200);
}

// A one-to-one job given a log (the page's take-over of an offered job)
// moves its resume point by each message the service answered, one by one,
// and a stop keeps exactly the receivers not yet sent, each with its own
// text, whatever characters the text holds.
TEST_F(SmsSenderTest, AOneToOneJobWithALogKeepsEachUnsentReceiverWithItsOwnText)
{
    TVqMessageSender sender;
    const QStringList mobiles = TestMobiles(5);
    prepare(sender, mobiles, SSmsModeOneToOne);
    const QStringList texts{u"张三您好，您12月的电费账单为88元"_s, u"李四您好"_s, u" 王五[1]您好 "_s,
                            u"\"赵六\"您好\r\n请于１２月前缴纳"_s, u"t=100%"_s};
    sender.SetSection(SSmsContents, texts);
    auto *log = new TVqSmsLog;
    log->BeginJob(mobiles, u"{户名}您好"_s, QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)), 1, texts);
    sender.SetSenderLog(log);
    int batches = 0;
    sender.OnBatchFinished = [&](TVqMessageSender *) {
        if (++batches == 2)
            vq::StopWorkers();
    };
    sender.Send();
    vq::AllowWorkers();
    EXPECT_EQ(service.requests(u"api/send.aspx"_s).size(), 2);
    EXPECT_EQ(catchSent(), 2);

    TVqSmsLog offered;
    offered.SmsSenderLogLoad();
    EXPECT_EQ(offered.SmsSktNotSent, mobiles.mid(2));
    EXPECT_EQ(offered.SmsSktNotSentTexts, texts.mid(2));
    EXPECT_EQ(offered.SmsSktContent, u"{户名}您好"_s);
}

// Where every receiver of a job ends when something goes wrong: the numbers
// the service took, those reported failed and those kept for the next start
// cover the job, each number exactly once.
TEST_F(SmsSenderTest, EveryReceiverEndsAnsweredReportedOrKept)
{
    using vq::test::FakeFailure;
    struct Case
    {
        const char *name;
        std::function<void(vq::test::FakeService &)> arrange; // the fault, in batch 3 of 10 unless told otherwise
        bool raises;
        int requests;  // that reached the service
        int failed;    // receivers reported failed
        bool failedKept = false; // those stay for the resume too
    };
    auto inBatch3 = [](FakeFailure failure) {
        return [failure](vq::test::FakeService &service) {
            service.failNext(u"api/send.aspx"_s, FakeFailure::slow(0, 2));
            service.failNext(u"api/send.aspx"_s, failure);
        };
    };
    const QList<Case> cases{
        {"batch dropped unanswered", inBatch3(FakeFailure::drop()), false, 10, 20},
        {"reply cut off", inBatch3(FakeFailure::cutBody(5)), false, 10, 20},
        {"time-out", inBatch3(FakeFailure::hang()), false, 10, 20},
        {"HTTP 500", inBatch3(FakeFailure::httpStatus(500)), false, 10, 20},
        // refused: its batch reported, and kept with the rest
        {"系统错误", inBatch3(FakeFailure::resultCode(u"9"_s, u"系统错误"_s)), true, 3, 20, true},
        {"connection refused at the start",
         [](vq::test::FakeService &) {
             TskNetProxy p = vq::NetProxyCopy();
             p.Port = vq::test::unusedPort();
             vq::SetNetProxy(p);
         },
         true, 0, 0},
    };
    const QStringList mobiles = TestMobiles(200);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype sentBefore = freshCase();
        const TskNetProxy route = vq::NetProxyCopy();
        const vq::NetTimeouts timeouts = vq::netTimeouts();
        // Only the case of the hung batch needs the read time-out to end a
        // request; elsewhere every batch waits for its answer as long as a
        // busy machine takes, and a slow answer is never read as a lost one.
        vq::setNetTimeouts({3000, std::string_view(c.name) == "time-out" ? 400 : 10 * 60 * 1000, 0});
        c.arrange(service);

        TVqMessageSender sender;
        prepare(sender, mobiles, SSmsModeOneToMany, u"20"_s);
        attachLog(sender);
        QStringList failed;
        sender.OnBatchFinished = [&](TVqMessageSender *s) {
            if (vq::SectionValue(s->SectionCopy(SSmsResult), u"result"_s) != u"0"_s)
                failed += vq::SectionValue(s->SectionCopy(SSmsRequest), u"mobiles"_s).split(u',');
        };
        sender.OnSent = [](TVqMessageSender *s) { // as the page ends a job
            s->SenderLog()->smsSktStat = 2;
            s->SenderLog()->SmsSenderLogCatchSave();
        };
        bool raised = false;
        try {
            sender.Send();
        } catch (const std::exception &) {
            raised = true;
        }
        service.releaseHangs();
        vq::SetNetProxy(route);
        vq::setNetTimeouts(timeouts);

        EXPECT_EQ(raised, c.raises);
        EXPECT_EQ(service.requests(u"api/send.aspx"_s).size(), c.requests);
        EXPECT_EQ(failed.size(), c.failed);
        QStringList kept;
        if (TVqSmsLog::ISLogCatchExists()) {
            TVqSmsLog offered;
            offered.SmsSenderLogLoad();
            kept = offered.SmsSktNotSent;
        }
        std::multiset<QString> places;
        for (const auto &m : service.sentMessages().mid(sentBefore))
            places.insert(m.mobile);
        if (!c.failedKept)
            places.insert(failed.begin(), failed.end());
        else
            for (const QString &m : failed)
                EXPECT_TRUE(kept.contains(m)) << m.toStdString();
        places.insert(kept.begin(), kept.end());
        EXPECT_EQ(places.size(), size_t(mobiles.size()));
        for (const QString &m : mobiles)
            EXPECT_EQ(places.count(m), 1u) << m.toStdString();
    }
}

TEST_F(SmsSenderTest, AddMobileKeepsNumbersOnce)
{
    TVqMessageSender sender;
    EXPECT_EQ(sender.AddMobile(u"13800000000"_s), 0);
    EXPECT_EQ(sender.AddMobile(u"13800000001"_s), 1);
    EXPECT_EQ(sender.AddMobile(u"13800000000"_s), -1);
    EXPECT_EQ(sender.Count(), 2);
    EXPECT_EQ(sender.GetSection(u"没有这一节"_s), nullptr);
    QStringList *numbers = sender.GetSection(SSmsMobiles);
    sender.SetSection(SSmsMobiles, {u"1"_s});
    EXPECT_EQ(numbers, sender.GetSection(SSmsMobiles)) << "a section keeps its address";
    EXPECT_EQ(*numbers, QStringList{u"1"_s});
}

// --- the resume log --------------------------------------------------------------

class SmsLogTest : public vq::test::ProgramFolderTest
{
protected:
    // A task file of `bytes` in the task folder, read into `log` as a job's
    // resume reads it.
    static void loadTask(TVqSmsLog &log, const QByteArray &bytes)
    {
        QDir().mkpath(TVqSmsLog::SktFolder());
        const QString task = TVqSmsLog::SktFolder() + u"t.skt"_s;
        QFile f(task);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        log.SmsSktMobilePath = task;
        log.SmsSenderSktLoad();
    }
};

TEST_F(SmsLogTest, TaskFileIsWrittenLineByLineInGbk)
{
    TVqSmsLog log;
    log.BeginJob({u"13800000000"_s, u"13900000000"_s}, u"您好"_s, QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
    EXPECT_EQ(log.SmsSktMobilePath, folder.path() + u"backup/skt/发送任务_2026-03-04 050607.skt"_s);
    EXPECT_EQ(vq::test::ReadBytes(log.SmsSktMobilePath),
              vq::gbk::encode(u"[Content]\r\ntext=您好\r\nStart=2026-03-04 05:06:07\r\n[Progress]\r\nSent=0\r\n"
                              u"Count=2\r\n[Recivers]\r\n13800000000\r\n13900000000\r\n"_s));
    EXPECT_EQ(log.smsSktStat, 1);
    EXPECT_FALSE(TVqSmsLog::ISLogCatchExists()) << "the pointer file comes with the first batch";

    log.SmsSktSent = 1;
    log.SmsSenderLogCatchSave();
    ASSERT_TRUE(TVqSmsLog::ISLogCatchExists());
    EXPECT_EQ(vq::test::ReadBytes(TVqSmsLog::CatchFileName()),
              vq::gbk::encode(u"[Progress]\r\nsktpath="_s + log.SmsSktMobilePath + u"\r\nSent=1\r\nPosting=0\r\nHalt=0\r\n"_s));
    // Only its Sent changes; every other line stays as it was written.
    EXPECT_EQ(vq::test::ReadBytes(log.SmsSktMobilePath),
              vq::gbk::encode(u"[Content]\r\ntext=您好\r\nStart=2026-03-04 05:06:07\r\n[Progress]\r\nSent=1\r\n"
                              u"Count=2\r\n[Recivers]\r\n13800000000\r\n13900000000\r\n"_s));

    log.smsSktStat = 2;
    log.SmsSktSent = 2;
    log.SmsSenderLogCatchSave();
    EXPECT_FALSE(TVqSmsLog::ISLogCatchExists());
    EXPECT_EQ(vq::IniFile(log.SmsSktMobilePath).readInteger(u"Progress"_s, u"Sent"_s, -1), 2);
    EXPECT_TRUE(QFile::exists(log.SmsSktMobilePath)) << "task files are kept";
}

// The page starts every one-to-many job here: jobs of the same second keep
// task files of their own, each with its batch size; a folder that cannot
// be made stops the start before anything is written.
TEST_F(SmsLogTest, JobsOfTheSameSecondKeepTaskFilesOfTheirOwn)
{
    const QDateTime start(QDate(2026, 3, 4), QTime(5, 6, 7));
    const QString named = folder.path() + u"backup/skt/发送任务_2026-03-04 050607"_s;
    const QStringList texts{u"一"_s, u"二"_s, u"三"_s};
    const QStringList paths{named + u".skt"_s, named + u"_2.skt"_s, named + u"_3.skt"_s};
    TVqSmsLog logs[3];
    for (int i = 0; i < 3; ++i) {
        logs[i].BeginJob({u"1380000000"_s + QString::number(i)}, texts[i], start, 200);
        EXPECT_EQ(logs[i].SmsSktMobilePath, paths[i]);
        EXPECT_EQ(logs[i].smsSktStat, 1);
    }
    for (int i = 0; i < 3; ++i) {
        TVqSmsLog loaded;
        loaded.SmsSktMobilePath = paths[i];
        loaded.SmsSenderSktLoad();
        EXPECT_EQ(loaded.SmsSktContent, texts[i]);
        EXPECT_EQ(loaded.SmsSktBatch, 200);
    }

    QDir(folder.path() + u"backup"_s).removeRecursively();
    QFile blocker(folder.path() + u"backup"_s);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.write("a file where the folder goes");
    blocker.close();
    TVqSmsLog refused;
    EXPECT_THROW(refused.BeginJob({u"13800000000"_s}, u"一"_s, start, 200), vq::FolderError);
    EXPECT_EQ(refused.smsSktStat, 0);
}

// After each batch only the count changes: whether it is overwritten in place
// (same number of digits) or the file rewritten (a digit more), the bytes are
// those of a whole rewrite, also with a text that looks like a section.
TEST_F(SmsLogTest, SentCountUpdatesLeaveTheBytesOfAWholeRewrite)
{
    QStringList numbers;
    for (int i = 0; i < 1200; ++i)
        numbers << QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0'));
    TVqSmsLog log;
    log.BeginJob(numbers, u"您好\r\n[Progress]\r\nSent=5"_s, QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
    const QString head = u"[Content]\r\ntext=您好\\r\\n[Progress]\\r\\nSent=5\r\nStart=2026-03-04 05:06:07\r\n"
                         u"[Progress]\r\nSent=%1\r\nCount=1200\r\n[Recivers]\r\n"_s;
    const QByteArray tail = vq::gbk::encode(numbers.join(u"\r\n"_s) + u"\r\n"_s);
    for (const int sent : {0, 7, 10, 99, 200, 400, 1000, 1200}) {
        log.SmsSktSent = sent;
        log.SmsSenderLogCatchSave();
        EXPECT_EQ(vq::test::ReadBytes(log.SmsSktMobilePath), vq::gbk::encode(head.arg(sent)) + tail) << sent;
        EXPECT_EQ(vq::IniFile(log.SmsSktMobilePath).readInteger(u"Progress"_s, u"Sent"_s, -1), sent);
    }
}

// The pointer file moves its count in place too, leaving the bytes of a whole
// save; a pointer to another job's task is replaced, never given this job's
// count.
TEST_F(SmsLogTest, PointerFileFollowsItsJobAndNeverMovesAnothersCount)
{
    TVqSmsLog first, second;
    first.BeginJob({u"13800000000"_s}, u"一"_s, QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
    second.BeginJob({u"13900000000"_s}, u"二"_s, QDateTime(QDate(2026, 3, 4), QTime(5, 6, 8)));
    auto pointer = [](const TVqSmsLog &log, int sent) {
        return vq::gbk::encode(u"[Progress]\r\nsktpath="_s + log.SmsSktMobilePath + u"\r\nSent=%1\r\nPosting=0\r\nHalt=0\r\n"_s.arg(sent));
    };
    for (const int sent : {0, 5, 9, 10, 200}) {
        first.SmsSktSent = sent;
        first.SmsSenderLogCatchSave();
        EXPECT_EQ(vq::test::ReadBytes(TVqSmsLog::CatchFileName()), pointer(first, sent)) << sent;
    }
    second.SmsSktSent = 300;
    second.SmsSenderLogCatchSave();
    EXPECT_EQ(vq::test::ReadBytes(TVqSmsLog::CatchFileName()), pointer(second, 300));
    // the older job, still to be sent, moved beside its task file: it goes
    // on there, and the pointer file stays the newest job's
    EXPECT_EQ(vq::test::ReadBytes(TVqSmsLog::JobCatchFileName(first.SmsSktMobilePath)), pointer(first, 200));
    first.SmsSktSent = 400;
    first.SmsSenderLogCatchSave();
    EXPECT_EQ(vq::test::ReadBytes(TVqSmsLog::CatchFileName()), pointer(second, 300));
    EXPECT_EQ(vq::test::ReadBytes(TVqSmsLog::JobCatchFileName(first.SmsSktMobilePath)), pointer(first, 400));
    TVqSmsLog resumed;
    resumed.SmsSenderLogLoad(first.SmsSktMobilePath);
    EXPECT_EQ(resumed.SmsSktMobilePath, first.SmsSktMobilePath);
    EXPECT_EQ(resumed.SmsSktSent, 400);
    TVqSmsLog newest;
    newest.SmsSenderLogLoad();
    EXPECT_EQ(newest.SmsSktMobilePath, second.SmsSktMobilePath);
    EXPECT_EQ(newest.SmsSktSent, 300);
    // each ends on its own: the other's stays
    second.smsSktStat = 2;
    second.SmsSenderLogCatchSave();
    EXPECT_FALSE(TVqSmsLog::ISLogCatchExists());
    EXPECT_EQ(TVqSmsLog::CatchOf(first.SmsSktMobilePath), TVqSmsLog::JobCatchFileName(first.SmsSktMobilePath));
    TVqSmsLog::DropCatch(first.SmsSktMobilePath);
    EXPECT_EQ(TVqSmsLog::CatchOf(first.SmsSktMobilePath), QString());
    EXPECT_TRUE(QFile::exists(first.SmsSktMobilePath)) << "a task file stays for 加载任务";
}

// Resume data let go whose removal the disk does not sync (the folder's
// sync fails) may come back after a power cut: a job let go or taken over
// says so with the cause, and a job that ended still writes its count into
// its task file, then says so. With nothing to remove nothing is asked of the
// disk.
TEST_F(SmsLogTest, ARemovalTheDiskDoesNotSyncIsReported)
{
    const QStringList numbers{u"13800000000"_s, u"13800000001"_s};
    int syncs = 0;
    const auto noFault = qScopeGuard([] { vq::platform::SetFolderSyncFault({}); });
    for (const bool ended : {false, true}) {
        SCOPED_TRACE(ended ? "ended" : "let go");
        TVqSmsLog log;
        vq::platform::SetFolderSyncFault({});
        log.BeginJob(numbers, u"通知"_s, QDateTime(QDate(2026, 1, 1), QTime(0, ended ? 1 : 0)), 1);
        log.SmsSktSent = 1;
        log.SmsSenderLogCatchSave();
        ASSERT_EQ(TVqSmsLog::CatchOf(log.SmsSktMobilePath), TVqSmsLog::CatchFileName());
        syncs = 0;
        vq::platform::SetFolderSyncFault([&](const QString &folder) {
            ++syncs;
            EXPECT_EQ(QFileInfo(folder), QFileInfo(TVqSmsLog::SktFolder()));
            return EIO;
        });
        if (ended) {
            log.SmsSktSent = 2;
            log.smsSktStat = 2;
            try {
                log.SmsSenderLogCatchSave();
                ADD_FAILURE() << "an end whose removal is not on the disk passed for a sound one";
            } catch (const vq::ResumeDataNotGone &e) {
                EXPECT_EQ(e.cause, u"磁盘读写错误"_s);
            }
            EXPECT_EQ(vq::IniFile(log.SmsSktMobilePath).readInteger(u"Progress"_s, u"Sent"_s, 0), 2);
        } else {
            EXPECT_EQ(TVqSmsLog::DropCatch(log.SmsSktMobilePath), u"磁盘读写错误"_s);
        }
        EXPECT_EQ(syncs, 1);
        EXPECT_EQ(TVqSmsLog::CatchOf(log.SmsSktMobilePath), QString());
        // gone already: nothing to put on the disk
        EXPECT_EQ(TVqSmsLog::DropCatch(log.SmsSktMobilePath), QString());
        EXPECT_EQ(syncs, 1);
    }
}

// Two saves that crossed (a newer job moved "SendCatch.ini" aside while the
// older one wrote it whole again) leave the older job in both files: it then
// moves its count where a resume reads it, so no receiver it sent is
// offered again.
TEST_F(SmsLogTest, AJobInBothFilesMovesItsCountWhereAResumeReadsIt)
{
    TVqSmsLog first, second;
    first.BeginJob({u"13800000000"_s}, u"一"_s, QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
    second.BeginJob({u"13900000000"_s}, u"二"_s, QDateTime(QDate(2026, 3, 4), QTime(5, 6, 8)));
    first.SmsSktSent = 100;
    first.SmsSenderLogCatchSave();
    second.SmsSktSent = 300;
    second.SmsSenderLogCatchSave();
    // the older job's own file, as its crossing save left "SendCatch.ini"
    ASSERT_TRUE(QFile::remove(TVqSmsLog::CatchFileName()));
    ASSERT_TRUE(QFile::copy(TVqSmsLog::JobCatchFileName(first.SmsSktMobilePath), TVqSmsLog::CatchFileName()));
    for (const int sent : {200, 201}) {
        first.SmsSktSent = sent;
        first.SmsSenderLogCatchSave();
        TVqSmsLog resumed;
        resumed.SmsSenderLogLoad(first.SmsSktMobilePath);
        EXPECT_EQ(resumed.SmsSktSent, sent);
    }
}

TEST_F(SmsLogTest, LoadGivesTheNumbersAfterTheResumePoint)
{
    TVqSmsLog log;
    const QStringList mobiles = TestMobiles(450);
    log.BeginJob(mobiles, u"通知"_s, QDateTime::currentDateTime());
    log.SmsSktSent = 400;
    log.SmsSenderLogCatchSave();

    TVqSmsLog loaded;
    loaded.SmsSenderLogLoad();
    EXPECT_EQ(loaded.SmsSktSent, 400);
    EXPECT_EQ(loaded.SmsSktTotal, 450);
    EXPECT_EQ(loaded.SmsSktContent, u"通知"_s);
    EXPECT_EQ(loaded.SmsSktNotSent, mobiles.mid(400));
    EXPECT_EQ(loaded.SmsSktMobiles.size(), 7 + 450) << "every line of the task file";

    TVqSmsLog alone;
    alone.SmsSktMobilePath = log.SmsSktMobilePath;
    alone.SmsSenderSktLoad();
    EXPECT_EQ(alone.SmsSktNotSent, mobiles.mid(400));
}

// The task file names the job's rows ("Rows", runs of row ids): loading it
// gives the rows of the numbers still to send, parallel to them; a file
// without them (an older one), with a list that does not read or does not
// match its receivers, gives none (-1).
TEST_F(SmsLogTest, TheRowsOfTheNumbersStillToSendComeBackWithThem)
{
    const struct
    {
        const char *rows; // the "Rows=" line, or nothing
        QList<qint64> notSent;
    } cases[] = {
        {"Rows=101-105\r\n", {103, 104, 105}},
        {"Rows=101-102,200,300-301\r\n", {200, 300, 301}},
        {"", {-1, -1, -1}},
        {"Rows=abc\r\n", {-1, -1, -1}},
        {"Rows=101-103\r\n", {-1, -1, -1}},
        {"Rows=105-101\r\n", {-1, -1, -1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rows);
        TVqSmsLog log;
        ASSERT_NO_FATAL_FAILURE(loadTask(log, QByteArray("[Content]\r\ntext=x\r\n[Progress]\r\nSent=2\r\nCount=5\r\n")
                                                  + c.rows + "[Recivers]\r\n1\r\n2\r\n3\r\n4\r\n5\r\n"));
        EXPECT_EQ(log.SmsSktNotSent, (QStringList{u"3"_s, u"4"_s, u"5"_s}));
        EXPECT_EQ(log.SmsSktNotSentRows, c.notSent);
    }

    // A job's rows are written into its task file in runs, its other lines
    // as they were, and read back.
    TVqSmsLog job;
    job.BeginJob({u"13800000000"_s, u"13900000000"_s, u"13700000000"_s}, u"您好"_s,
                 QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)), 200);
    job.SaveRows({7, 8, 12});
    EXPECT_EQ(vq::test::ReadBytes(job.SmsSktMobilePath),
              vq::gbk::encode(u"[Content]\r\ntext=您好\r\nStart=2026-03-04 05:06:07\r\n[Progress]\r\nSent=0\r\n"
                              u"Count=3\r\nBatch=200\r\nRows=7-8,12\r\n[Recivers]\r\n13800000000\r\n13900000000\r\n"
                              u"13700000000\r\n"_s));
    TVqSmsLog loaded;
    loaded.SmsSktMobilePath = job.SmsSktMobilePath;
    loaded.SmsSenderSktLoad();
    EXPECT_EQ(loaded.SmsSktNotSentRows, (QList<qint64>{7, 8, 12}));
}

// A one-to-one job's texts follow its receivers under "[Texts]": loading
// gives those of the numbers still to send, parallel to them. A file
// without them (an older one, or a job of one text) or with a list that
// does not give one for each receiver gives none, its numbers read as ever.
TEST_F(SmsLogTest, TheTextsOfTheNumbersStillToSendComeBackWithThem)
{
    const struct
    {
        const char *texts; // what follows the receivers
        QStringList notSent;
    } cases[] = {
        {"", {}},
        {"[Texts]\r\nt=a\r\nt=b\r\nt=c\r\nt=\"d,e\"\r\nt=f\r\n", {u"c"_s, u"d,e"_s, u"f"_s}},
        {"[Texts]\r\nt=a\r\nt=b\r\nt=c\r\nt=d\r\n", {}},
        {"[Texts]\r\n", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.texts);
        TVqSmsLog log;
        ASSERT_NO_FATAL_FAILURE(loadTask(log, QByteArray("[Content]\r\ntext=x\r\n[Progress]\r\nSent=2\r\nCount=5\r\nBatch=1\r\n"
                                                         "[Recivers]\r\n1\r\n2\r\n3\r\n4\r\n5\r\n")
                                                  + c.texts));
        EXPECT_EQ(log.SmsSktNotSent, (QStringList{u"3"_s, u"4"_s, u"5"_s}));
        EXPECT_EQ(log.SmsSktNotSentTexts, c.notSent);
        EXPECT_EQ(log.SmsSktNotSentRows, (QList<qint64>{-1, -1, -1}));
    }
}

TEST_F(SmsLogTest, ShortTaskFileStopsAtItsLastLine)
{
    TVqSmsLog log;
    ASSERT_NO_FATAL_FAILURE(loadTask(log, "[Content]\r\ntext=x\r\n[Progress]\r\nSent=1\r\nCount=5\r\n[Recivers]\r\n1\r\n2\r\n3\r\n"));
    EXPECT_EQ(log.SmsSktNotSent, (QStringList{u"2"_s, u"3"_s}));
}

// What a resume says may arrive twice: the batch after the resume point
// (as the task file gives its size, fewer at the job's end) while it is
// marked as posted, none once the resume point has moved; a task file
// without its batch size does not tell. A pointer file of an older version
// has no mark: its batch after the resume point counts as posted. Only the
// part of the task file before the receivers is read for it, however many
// receivers follow.
TEST_F(SmsLogTest, TheBatchInFlightAtAnInterruptionIsTheOnePostedWithoutItsAnswer)
{
    const struct
    {
        int total, batch, sent, inFlight;
    } cases[] = {{1000, 200, 400, 200}, {450, 200, 400, 50}, {450, 200, 450, 0}, {450, 0, 400, -1},
                 // far more receivers than the progress part is long
                 {200000, 500, 199800, 200}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.batch * 10000 + c.sent);
        QStringList numbers;
        for (int i = 0; i < c.total; ++i)
            numbers << QString::number(13800000000LL + i);
        TVqSmsLog log;
        log.BeginJob(numbers, u"通知"_s, QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
        log.SmsSktBatch = c.batch;
        log.SmsSenderLogMobileSave();
        log.SmsSktSent = c.sent;
        log.SmsSenderLogCatchSave();
        EXPECT_EQ(TVqSmsLog::InFlightAtCatch(), 0) << "between batches";
        log.MarkBatchPosting();
        EXPECT_EQ(TVqSmsLog::InFlightAtCatch(), c.inFlight) << "a batch posted";
        TVqSmsLog loaded;
        loaded.SmsSenderLogLoad();
        EXPECT_EQ(loaded.SmsSktBatch, c.batch);
        EXPECT_EQ(loaded.SmsSktNotSent, numbers.mid(c.sent));
        // the answer moves the resume point and clears the mark
        log.SmsSktPosting = false;
        log.SmsSenderLogCatchSave();
        EXPECT_EQ(TVqSmsLog::InFlightAtCatch(), 0) << "answered";
        // an older version's pointer file
        vq::IniFile(TVqSmsLog::CatchFileName()).deleteKey(u"Progress"_s, u"Posting"_s);
        EXPECT_EQ(TVqSmsLog::InFlightAtCatch(), c.inFlight) << "no mark";
    }
}

// The pointer file says why a running job stopped, and the offer reads it
// back with the receivers left.
TEST_F(SmsLogTest, AStoppedJobSaysWhy)
{
    const QStringList numbers{u"13800000000"_s, u"13800000001"_s, u"13800000002"_s};
    const struct
    {
        const char *stopped;
        QString reason;
    } cases[] = {{"", {}}, {"quit", {}}, {"failed", u"无法写入文件 'a\\b.ini'：磁盘已满\r\n状态码：-1"_s}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stopped);
        TVqSmsLog log;
        log.BeginJob(numbers, u"通知"_s, QDateTime(QDate(2026, 1, 1), QTime(0, 0)), 2);
        log.SmsSktSent = 2;
        log.SmsSenderLogCatchSave();
        log.SmsSktStopped = QString::fromLatin1(c.stopped);
        log.SmsSktStopReason = c.reason;
        log.SmsSenderLogCatchSave();
        const TVqSmsLog::TCatchInfo info = TVqSmsLog::ReadCatch();
        EXPECT_EQ(info.stopped, QString::fromLatin1(c.stopped));
        EXPECT_EQ(info.reason, c.reason);
        EXPECT_EQ(info.notSent, 1);
        EXPECT_EQ(info.inFlight, 0);
        TVqSmsLog loaded;
        loaded.SmsSenderLogLoad();
        EXPECT_EQ(loaded.SmsSktNotSent, numbers.mid(2));
    }
}

// A disk that takes no new file (full) still takes a running job's stop:
// overwritten in place, without its reason, and no batch left out.
TEST_F(SmsLogTest, AStopOnAFullDiskIsWrittenInPlace)
{
    const QStringList numbers{u"13800000000"_s, u"13800000001"_s, u"13800000002"_s};
    for (const char *stopped : {"disk", "quit", "failed"}) {
        SCOPED_TRACE(stopped);
        TVqSmsLog log;
        log.BeginJob(numbers, u"通知"_s, QDateTime(QDate(2026, 1, 1), QTime(0, 0)), 2);
        log.SmsSktSent = 2;
        log.SmsSenderLogCatchSave();
        log.MarkBatchPosting();
        ASSERT_EQ(TVqSmsLog::InFlightAtCatch(), 1);
        const QString pointer = TVqSmsLog::CatchFileName();
        vq::platform::SetFileFault([pointer](const QString &path, vq::platform::FileAccess access) {
            return access == vq::platform::FileAccess::Write && QFileInfo(path) == QFileInfo(pointer) ? ENOSPC : 0;
        });
        const auto noFault = qScopeGuard([] { vq::platform::SetFileFault({}); });
        // the batch's mark could not be written: it never went
        log.SmsSktPosting = false;
        log.SmsSktStopped = QString::fromLatin1(stopped);
        log.SmsSktStopReason = u"第3个号码的发送记录未能写入（磁盘已满），从它起的号码没有发送"_s;
        EXPECT_NO_THROW(log.SmsSenderLogCatchSave());
        const TVqSmsLog::TCatchInfo info = TVqSmsLog::ReadCatch();
        EXPECT_EQ(info.stopped, QString::fromLatin1(stopped));
        EXPECT_TRUE(info.reason.isEmpty()) << info.reason.toStdString();
        EXPECT_EQ(info.inFlight, 0);
        EXPECT_EQ(info.notSent, 1);
    }
}

TEST_F(SmsLogTest, TextsSurviveTheTaskFile)
{
    const QStringList texts{u"第一行\r\n第二行"_s, u"a\nb\rc"_s, u"路径 C:\\new\\n"_s, u"  前后空格  "_s,
                            u"\"引号\""_s, u"'单引号'"_s, u"[Recivers]\n13800000000"_s, u""_s};
    for (const QString &text : texts) {
        TVqSmsLog log;
        log.BeginJob({u"13800000000"_s}, text, QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
        log.SmsSenderLogCatchSave();
        EXPECT_EQ(vq::IniFile(log.SmsSktMobilePath).readInteger(u"Progress"_s, u"Count"_s, -1), 1) << text.toStdString();
        TVqSmsLog loaded;
        loaded.SmsSenderLogLoad();
        EXPECT_EQ(loaded.SmsSktContent, text) << text.toStdString();
        EXPECT_EQ(loaded.SmsSktNotSent, QStringList{u"13800000000"_s}) << text.toStdString();
    }
}

// --- a job killed mid-way --------------------------------------------------------

// A one-to-many job of 1,000 numbers in batches of 200 runs in a child
// process, which is killed (SIGKILL) in its third batch at three points: the
// request is with the service but not run, the service has run it and holds
// the reply, the reply is written but the stopped child has not read it. A
// second start takes the offered rest and finishes. Every number reaches the
// service at least once, and only the batch in flight more than once.
TEST_F(SmsSenderTest, KilledJobResumesAndRepeatsAtMostTheBatchInFlight)
{
    using vq::test::FakeFailure;
    struct Case
    {
        const char *name;
        FakeFailure third;
        bool stopThenRelease; // the reply goes out to a stopped child
        bool serviceHasThird;
    };
    const QList<Case> cases{
        {"request sent", FakeFailure::hang(), false, false},
        {"reply pending", FakeFailure::holdReply(), false, true},
        {"reply written but not read", FakeFailure::holdReply(), true, true},
    };
    const QStringList mobiles = TestMobiles(1000);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype sentBefore = freshCase();
        service.failNext(u"api/send.aspx"_s, FakeFailure::slow(0, 2));
        service.failNext(u"api/send.aspx"_s, c.third);

        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QStringList args{folder.path(), QString::number(service.port()), u"1000"_s, u"200"_s};
        child.start(QStringLiteral(VQ_SMS_SEND_JOB), args);
        ASSERT_TRUE(child.waitForStarted(vq::test::WaitCeilingMs));
        ASSERT_TRUE(service.waitForRequests(3, vq::test::WaitCeilingMs)) << "the child never reached its third batch";
        if (c.serviceHasThird) {
            ASSERT_TRUE(waitUntil([&] { return service.sentMessages().size() - sentBefore >= 600; }))
                << "the service never ran the third batch";
        }
        if (c.stopThenRelease) {
            ::kill(pid_t(child.processId()), SIGSTOP);
            const int written = service.repliesWritten();
            service.releaseHangs();
            ASSERT_TRUE(service.waitForReplies(written + 1, vq::test::WaitCeilingMs))
                << "the held reply never reached the stopped child's socket";
        }
        child.kill();
        ASSERT_TRUE(child.waitForFinished(vq::test::WaitCeilingMs));
        service.releaseHangs();

        const auto first = service.requests(u"api/send.aspx"_s);
        ASSERT_EQ(first.size(), 3);
        const QStringList inFlight = mobilesOf(first[2]);
        EXPECT_EQ(service.sentMessages().size() - sentBefore, c.serviceHasThird ? 600 : 400);

        ASSERT_TRUE(TVqSmsLog::ISLogCatchExists()) << "the next start must offer the rest";
        TVqSmsLog offered;
        offered.SmsSenderLogLoad();
        EXPECT_EQ(offered.SmsSktSent, 400);
        EXPECT_EQ(offered.SmsSktNotSent, mobiles.mid(400));

        QProcess next;
        next.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        next.start(QStringLiteral(VQ_SMS_SEND_JOB), args);
        ASSERT_TRUE(next.waitForFinished(vq::test::WaitCeilingMs));
        EXPECT_EQ(next.exitCode(), 0);
        EXPECT_EQ(next.readAllStandardOutput().trimmed(), "resumed 600");
        EXPECT_FALSE(TVqSmsLog::ISLogCatchExists()) << "the finished job offers nothing";

        std::multiset<QString> reached;
        for (const auto &m : service.sentMessages().mid(sentBefore))
            reached.insert(m.mobile);
        for (const QString &m : mobiles) {
            const size_t times = reached.count(m);
            EXPECT_GE(times, 1u) << "lost: " << m.toStdString();
            if (!inFlight.contains(m))
                EXPECT_EQ(times, 1u) << "repeated outside the batch in flight: " << m.toStdString();
            else
                EXPECT_EQ(times, c.serviceHasThird ? 2u : 1u) << m.toStdString();
        }
    }
}

} // namespace
