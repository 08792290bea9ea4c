// SPDX-License-Identifier: GPL-3.0-or-later
// Jobs through a real HTTP proxy that tunnels to port 443 only (tinyproxy
// with "ConnectPort 443", as an office proxy is set), which the program
// hands every request to forward, on HTTP代理 (the socket) and on
// 使用浏览器设置 (libcurl and http_proxy). The faults are set by the test
// at the fake service's forwarder: a refused connection, the service gone
// for longer than the wait, a proxy with nothing behind it. Counted at the
// service: nothing is put in doubt that never left, an outage stops the job
// after one wait with the rest kept, nobody is taken twice.
#include "FaultyForwarder.h"
#include "QtPrinters.h"
#include "RawServer.h"
#include "SenderFixture.h"
#include "ut_Consts.h"
#include "ut_MmsClient.h"
#include "ut_SmsClient.h"
#include "ut_SmsSender.h"

#include <QDir>
#include <QTemporaryFile>

#include <atomic>
#include <functional>
#include <map>

using namespace Qt::StringLiterals;
using vq::TVqMessageSender;
using vq::TVqSmsLog;
using vq::test::ForwarderFault;
using vq::test::TestMobiles;
using vq::test::TestProxy;

namespace {

enum class Way { HttpProxy, SystemSettings };

std::string WayName(const testing::TestParamInfo<Way> &info)
{
    return info.param == Way::HttpProxy ? "HttpProxy" : "SystemSettings";
}

// What a job did, as the sender and the service tell it.
struct JobOutcome
{
    QString stopped;        // the text of EJobUnreached; empty when the job ran to its end
    QStringList failed;     // receivers of the batches reported failed
    QStringList inDoubt;    // the descriptions of the batches that may have arrived
    QStringList waitReasons; // the words of every request that waited, once each
    QStringList kept;       // what the resume data offers
};

class ForwardingProxyTest : public vq::test::SenderFixture, public testing::WithParamInterface<Way>
{
protected:
    void SetUp() override
    {
        SenderFixture::SetUp();
        m_httpProxy = qgetenv("http_proxy");
        forwarder = std::make_unique<vq::test::FaultyForwarder>(service.port());
        service.addAccount(u"tester"_s, u"secret"_s, 100000);
        // The wait of the program, on a clock of the test's: its pauses
        // pass at once.
        vq::setNetTimeouts({3000, 10 * 60 * 1000, 10000});
        m_clock = vq::SetRetryClock({[this] { return m_now.load(); }, [this](qint64 ms) { m_now += ms; }});
    }
    void TearDown() override
    {
        vq::SetRetryClock(m_clock);
        if (m_httpProxy.isNull())
            qunsetenv("http_proxy");
        else
            qputenv("http_proxy", m_httpProxy);
        proxy.reset();
        forwarder.reset();
        SenderFixture::TearDown();
    }

    // tinyproxy tunnelling to 443 only (and `more` lines) in front of the
    // forwarder, on the way of the test.
    void startProxy(const QString &more = {})
    {
        proxy = TestProxy::start(TestProxy::Tinyproxy, {}, {},
                                 QString::fromLatin1(vq::test::TinyproxyTunnelsTo443) + more);
        ASSERT_GT(proxy->port(), 0) << proxy->error().toStdString();
        const int mode = GetParam() == Way::HttpProxy ? 1 : 3;
        TskNetProxy p = vq::NetProxyCopy();
        p.ProxyMode = mode;
        p.ProxyHost = u"127.0.0.1"_s;
        p.ProxyPort = proxy->port();
        p.Host = u"127.0.0.1"_s;
        p.Port = forwarder->port();
        vq::SetNetProxy(p);
        if (mode == 3)
            qputenv("http_proxy", "http://127.0.0.1:" + QByteArray::number(proxy->port()));
    }

    QString proxyText() const { return u"代理服务器(127.0.0.1:%1)"_s.arg(proxy->port()); }
    QString serviceText() const { return u"服务器(127.0.0.1:%1)"_s.arg(forwarder->port()); }

    // A one-to-many job of `mobiles` in batches of 2 with its resume log, as
    // the page runs it; `waiting` hears each pause of the program's wait,
    // with the time waited so far.
    JobOutcome runJob(const QStringList &mobiles, const std::function<void(qint64 waitedMs)> &waiting = {})
    {
        QDir(TVqSmsLog::SktFolder()).removeRecursively();
        JobOutcome o;
        TVqMessageSender sender;
        for (const QString &m : mobiles)
            sender.AddMobile(m);
        sender.SetSection(SSmsState, {});
        sender.SetSection(SSmsSettings, {SSmsContent + u"=张三您好，您12月的电费账单为88元"_s, SSmsType + u'=',
                                         SSmsAtTime + u'=', SSmsMode + u'=' + SSmsModeOneToMany,
                                         SSmsBatchSize + u"=2"_s});
        auto *log = new TVqSmsLog;
        log->BeginJob(mobiles, u"张三您好，您12月的电费账单为88元"_s, QDateTime(QDate(2026, 12, 1), QTime(9, 0)));
        sender.SetSenderLog(log);
        sender.OnBatchFinished = [&](TVqMessageSender *s) {
            const QStringList reply = s->SectionCopy(SSmsResult);
            if (vq::SectionValue(reply, u"result"_s) == u"0"_s)
                return;
            o.failed += vq::SectionValue(s->SectionCopy(SSmsRequest), u"mobiles"_s).split(u',');
            if (vq::SectionValue(reply, vq::ReplyLostName) == u"1"_s)
                o.inDoubt.append(vq::SectionValue(reply, u"description"_s));
        };
        sender.OnSent = [](TVqMessageSender *s) {
            s->SenderLog()->smsSktStat = 2;
            s->SenderLog()->SmsSenderLogCatchSave();
        };
        qint64 waitStart = 0;
        vq::NetRetryWatch watch([&](int attempt, const QString &reason) {
            if (attempt == 2) {
                o.waitReasons.append(reason);
                waitStart = m_now;
            }
            if (waiting)
                waiting(m_now - waitStart);
        });
        try {
            sender.Send();
        } catch (const vq::EJobUnreached &e) {
            o.stopped = QString::fromStdString(e.what());
        }
        if (TVqSmsLog::ISLogCatchExists()) {
            TVqSmsLog offered;
            offered.SmsSenderLogLoad();
            o.kept = offered.SmsSktNotSent;
        }
        return o;
    }

    // How many times the service took each number.
    std::map<QString, int> taken() const { return service.timesTaken(); }

    static std::map<QString, int> once(const QStringList &mobiles)
    {
        std::map<QString, int> m;
        for (const QString &n : mobiles)
            m[n] = 1;
        return m;
    }

    std::unique_ptr<vq::test::FaultyForwarder> forwarder;
    std::unique_ptr<TestProxy> proxy;

private:
    QByteArray m_httpProxy;
    std::atomic<qint64> m_now{0};
    vq::RetryClock m_clock;
};

} // namespace

// One refused connection at the service (a blip): the batch that met it
// waits, the service is heard again once it is back, and the batch goes.
// Nothing failed, nothing in doubt, everybody taken once.
TEST_P(ForwardingProxyTest, ABlipAtTheServiceFailsNothing)
{
    startProxy();
    ASSERT_FALSE(HasFatalFailure());
    const QStringList mobiles = TestMobiles(10);
    // After the second batch's answer the service is away until the
    // program has shown that it waits.
    forwarder->aim(ForwarderFault::refuseAfter(2, "api/send.aspx"));
    const JobOutcome o = runJob(mobiles, [&](qint64) { forwarder->allowConnections(); });
    EXPECT_EQ(o.stopped, QString());
    EXPECT_EQ(o.failed, QStringList());
    EXPECT_EQ(o.waitReasons, QStringList{proxyText() + u"无法连接到"_s + serviceText()});
    EXPECT_EQ(forwarder->refusals(), 1);
    EXPECT_EQ(taken(), once(mobiles));
    EXPECT_EQ(service.requests(vq::pages::Send).size(), 5);
    EXPECT_FALSE(TVqSmsLog::ISLogCatchExists() && !o.kept.isEmpty());
}

// The service gone for 15 s, longer than the 10 s wait: the job stops after
// that one wait, before the batch that never went, which stays offered with
// every one after it; nothing reads "(可能已送达)". With the service back the
// offered rest goes, each once.
TEST_P(ForwardingProxyTest, TheServiceGoneStopsTheJobAfterOneWaitWithTheRestKept)
{
    startProxy();
    ASSERT_FALSE(HasFatalFailure());
    const QStringList mobiles = TestMobiles(10);
    forwarder->aim(ForwarderFault::refuseAfter(2, "api/send.aspx"));
    const JobOutcome o = runJob(mobiles, [&](qint64 waited) {
        if (waited >= 15000)
            forwarder->allowConnections();
    });
    EXPECT_TRUE(forwarder->refusing());
    EXPECT_EQ(o.stopped, u"连续10秒无法连接："_s + proxyText() + u"无法连接到"_s + serviceText());
    EXPECT_EQ(o.waitReasons.size(), 1) << o.waitReasons.join(u'\n').toStdString();
    EXPECT_EQ(o.failed, QStringList());
    EXPECT_EQ(o.inDoubt, QStringList());
    EXPECT_EQ(taken(), once(mobiles.mid(0, 4)));
    EXPECT_EQ(o.kept, mobiles.mid(4));
    EXPECT_EQ(TVqSmsLog::ReadCatch().inFlight, 0) << "the batch that waited never went out";

    forwarder->allowConnections();
    const JobOutcome rest = runJob(o.kept);
    EXPECT_EQ(rest.stopped, QString());
    EXPECT_EQ(taken(), once(mobiles));
}

// A proxy with nothing behind it: its upstream is away, so it answers 502 to
// every request. Nothing reaches the service, nothing is in doubt: the job
// stops at its first batch after one wait and keeps every receiver; an MMS
// call stops the same way.
TEST_P(ForwardingProxyTest, AProxyWithNothingBehindItPutsNothingInDoubt)
{
    startProxy(u"Upstream http 127.0.0.1:%1\n"_s.arg(vq::test::unusedPort()));
    ASSERT_FALSE(HasFatalFailure());
    const QStringList mobiles = TestMobiles(10);
    const JobOutcome o = runJob(mobiles);
    const QString why = u"连续10秒无法连接："_s + proxyText() + u"无法连接到"_s + serviceText();
    EXPECT_EQ(o.stopped, why);
    EXPECT_EQ(o.waitReasons.size(), 1);
    EXPECT_EQ(o.failed, QStringList());
    EXPECT_EQ(o.kept, mobiles);
    EXPECT_EQ(service.requestCount(), 0);
    EXPECT_TRUE(proxy->log().contains(u"502"_s) || proxy->log().contains(u"upstream"_s, Qt::CaseInsensitive))
        << proxy->log().toStdString();

    vq::NameValueList reply;
    vq::TVqMmsClient::InvokeWebService(mobiles.join(u','), {}, {}, QByteArray("\x01\x02", 2), reply);
    EXPECT_EQ(reply.value(u"result"_s), u"-1002"_s);
    EXPECT_EQ(reply.value(vq::ReplyLostName), QString());
    EXPECT_EQ(reply.value(vq::ReplyUnreachedName), why);
    EXPECT_EQ(service.requestCount(), 0);
}

// The service heard, the post's answer lost on its way back (the window of
// doubt): that one batch reads "(可能已送达)", naming the proxy whose
// connection broke, and the job stops there rather than put the next batch
// in the same doubt. The rest stays unsent and offered; the service has
// every number of the batches before and of the cut one once.
TEST_P(ForwardingProxyTest, OnlyTheBatchCutAfterTheServiceWasHeardIsInDoubt)
{
    startProxy();
    ASSERT_FALSE(HasFatalFailure());
    const QStringList mobiles = TestMobiles(10);
    forwarder->aim(ForwarderFault::loseReply(3, "api/send.aspx"));
    const JobOutcome o = runJob(mobiles);
    EXPECT_EQ(o.failed, mobiles.mid(4, 2));
    ASSERT_EQ(o.inDoubt.size(), 1);
    EXPECT_TRUE(o.inDoubt[0].startsWith(proxyText())) << o.inDoubt[0].toStdString();
    EXPECT_TRUE(o.stopped.startsWith(proxyText())) << o.stopped.toStdString();
    EXPECT_EQ(o.waitReasons, QStringList());
    EXPECT_EQ(taken(), once(mobiles.mid(0, 6)));
    EXPECT_EQ(o.kept, mobiles.mid(6));
    EXPECT_EQ(TVqSmsLog::ReadCatch().inFlight, 0) << "the batch in doubt is not offered again";
}

// An MMS call: the service is heard with an envelope that calls nothing,
// whose SOAP fault (HTTP 500) is the service's own answer; a refused
// connection at the service is waited out, and the call goes once.
TEST_P(ForwardingProxyTest, AnMmsCallWaitsOutABlipAndGoesOnce)
{
    startProxy();
    ASSERT_FALSE(HasFatalFailure());
    forwarder->refuseConnections();
    QStringList reasons;
    vq::NetRetryWatch watch([&](int attempt, const QString &reason) {
        if (attempt == 2)
            reasons.append(reason);
        forwarder->allowConnections();
    });
    vq::NameValueList reply;
    vq::TVqMmsClient::InvokeWebService(u"13800000001,13800000002"_s, {}, {}, QByteArray("\x01\x02", 2), reply);
    EXPECT_EQ(reply.value(u"result"_s), u"0"_s) << reply.text().toStdString();
    EXPECT_EQ(reasons, QStringList{proxyText() + u"无法连接到"_s + serviceText()});
    ASSERT_EQ(service.sentMms().size(), 1);
    EXPECT_EQ(service.sentMms()[0].mobiles, (QStringList{u"13800000001"_s, u"13800000002"_s}));
}

// An MMS job in batches of 2: the service heard, the answer to the second
// call lost on its way back, and the third would be lost the same way. The
// job stops after the second, which alone reads "(可能已送达)", naming the
// proxy; the third never goes, and the batches after it are not covered.
TEST_P(ForwardingProxyTest, AnMmsJobStopsAfterTheOneCallCutAfterTheServiceWasHeard)
{
    startProxy();
    ASSERT_FALSE(HasFatalFailure());
    service.addAccount(u"tester"_s, u"secret"_s, 100000, 100000);
    const QStringList mobiles = TestMobiles(8);
    QTemporaryFile package;
    ASSERT_TRUE(package.open());
    package.write("\x01\x02\x03");
    package.close();
    vq::TVqMmsFilesSender sender;
    for (const QString &m : mobiles)
        sender.AddMobile(m);
    sender.SetSection(SMmsSettings, {SMmsContent + u'=' + package.fileName(), SMmsBatchSize + u"=2"_s});
    sender.GetSenderMmsContent(package.fileName());
    QStringList inDoubt;
    sender.OnBatchFInished = [&](vq::TVqMmsFilesSender *s) {
        const QStringList reply = s->SectionCopy(SMmsState);
        if (vq::SectionValue(reply, vq::ReplyLostName) == u"1"_s)
            inDoubt.append(vq::SectionValue(reply, u"description"_s));
    };
    bool sent = false;
    sender.OnSent = [&](vq::TVqMmsFilesSender *) { sent = true; };
    forwarder->aim(ForwarderFault::loseReply(2, "SendMMS"));
    forwarder->aim(ForwarderFault::loseReply(3, "SendMMS"));
    QString stopped;
    try {
        sender.Send();
    } catch (const vq::EJobUnreached &e) {
        stopped = QString::fromStdString(e.what());
    }
    EXPECT_TRUE(stopped.startsWith(proxyText())) << stopped.toStdString();
    EXPECT_FALSE(sent);
    ASSERT_EQ(inDoubt.size(), 1) << inDoubt.join(u'\n').toStdString();
    EXPECT_TRUE(inDoubt[0].startsWith(proxyText())) << inDoubt[0].toStdString();
    EXPECT_EQ(forwarder->pending(), 1) << "the third call never went";
    ASSERT_EQ(service.sentMms().size(), 2);
    EXPECT_EQ(service.sentMms()[1].mobiles, mobiles.mid(2, 2));
    EXPECT_EQ(vq::ReadJobProgress(sender.SectionCopy(SMmsResult)).covered, 4);
}

INSTANTIATE_TEST_SUITE_P(Ways, ForwardingProxyTest, testing::Values(Way::HttpProxy, Way::SystemSettings), WayName);
