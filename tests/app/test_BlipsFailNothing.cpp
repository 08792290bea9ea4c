// SPDX-License-Identifier: GPL-3.0-or-later
// A blip fails nothing that can be sent. The program, started against the
// fake service behind a forwarder, sends a job from its SMS page on each way
// the network settings offer (direct, an HTTP proxy, a SOCKS5 proxy, the
// system's settings with http_proxy at an HTTP proxy; real proxies the test
// starts; the HTTP proxy also as an office proxy that tunnels to port 443
// only, so the program hands it the requests to forward), while the test
// makes the network fail: the service refuses for a moment in the middle of
// the job, the proxy is restarted, the job's first connection is refused,
// the proxy's password is wrong; through the proxy that forwards, the
// service is also gone for longer than the program waits, which stops the
// job with the rest kept on the page. Each refusal lasts
// until the program shows that it waits to try again ("连接中断，正在重试(n)…")
// and as long as the test wants, never a time raced against. Counted at the
// service: every message that could go went once, nobody got one twice, the
// history has a row for every message the service took, and the user reads
// what happened in Chinese.
//
// The cases are rows of one table, routes by faults, one test each
// (`EveryRouteAndFault/BlipsFailNothing.…/HttpProxy_ProxyRestarted`, …), each
// in a program folder of its own.
#include "ProgramWindowsFixture.h"

#include "FaultyForwarder.h"
#include "SentResult.h"
#include "TestProxies.h"
#include "ui_SmsSender.h"
#include "ut_Consts.h"
#include "ut_Vorqnet.h"
#include "Named.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>

#include <atomic>
#include <map>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;
using vq::test::FaultyForwarder;
using vq::test::ForwarderFault;
using vq::test::named;
using vq::test::TestProxy;

namespace {

// The network settings' ways (their proxy mode) and the faults.
enum class Route { Direct, HttpProxy, Socks5, SystemSettings, HttpProxy443Only, SystemSettings443Only };
enum class BlipFault { RefusedMidJob, ProxyRestarted, FirstRefused, WrongPassword, ServiceGone };

const char *const RouteNames[] = {"Direct",           "HttpProxy",
                                  "Socks5",           "SystemSettingsHttpProxyEnv",
                                  "HttpProxy443Only", "SystemSettingsHttpProxyEnv443Only"};
const char *const FaultNames[] = {"ServiceRefusesMidJob", "ProxyRestarted", "FirstConnectionRefused",
                                  "WrongProxyPassword", "ServiceGoneLongerThanTheWait"};

// The proxy mode the network settings give a route.
int ModeOf(Route route)
{
    switch (route) {
    case Route::HttpProxy443Only: return 1;
    case Route::SystemSettings443Only: return 3;
    default: return int(route);
    }
}

bool Forwarding(Route route)
{
    return route == Route::HttpProxy443Only || route == Route::SystemSettings443Only;
}

struct BlipCase
{
    Route route;
    BlipFault fault;
};

// Every route with every fault, but that without a proxy there is none to
// restart or to refuse a password; the outage through a proxy that forwards.
std::vector<BlipCase> BlipCases()
{
    std::vector<BlipCase> cases;
    for (const Route route : {Route::Direct, Route::HttpProxy, Route::Socks5, Route::SystemSettings,
                              Route::HttpProxy443Only, Route::SystemSettings443Only}) {
        for (const BlipFault fault : {BlipFault::RefusedMidJob, BlipFault::ProxyRestarted, BlipFault::FirstRefused,
                                      BlipFault::WrongPassword, BlipFault::ServiceGone}) {
            if (fault == BlipFault::ServiceGone ? Forwarding(route)
                                                : route != Route::Direct || fault == BlipFault::RefusedMidJob
                                                      || fault == BlipFault::FirstRefused)
                cases.push_back({route, fault});
        }
    }
    return cases;
}

std::string CaseName(const testing::TestParamInfo<BlipCase> &info)
{
    return std::string(RouteNames[int(info.param.route)]) + "_" + FaultNames[int(info.param.fault)];
}

// A job of four batches of ten.
constexpr int BlipReceivers = 40;
constexpr int Batch = 10;
const QString ProxyUser = u"carol"_s;
const QString ProxyPassword = u"pw1"_s;

class BlipsFailNothing : public vq::test::ProgramWindowsFixture, public testing::WithParamInterface<BlipCase>
{
protected:
    void SetUp() override
    {
        ProgramWindowsFixture::SetUp();
        // batches of ten, in the settings file the run starts from
        SystemConfig.bSetSpeed = true;
        SystemConfig.SendSpeed = Batch;
        SaveSystemSettings();
        // The test ends every wait itself: no budget runs out meanwhile.
        vq::setNetTimeouts({3000, 5000, 120000});
        m_savedProxyEnv = qgetenv("http_proxy");
    }
    void TearDown() override
    {
        if (m_savedProxyEnv.isNull())
            qunsetenv("http_proxy");
        else
            qputenv("http_proxy", m_savedProxyEnv);
        ProgramWindowsFixture::TearDown();
    }

public:
    // The program's requests take `route` to the forwarder, as the network
    // settings set it (the record every request reads).
    void useRoute(Route route, int servicePort, const TestProxy *proxy, const QString &password)
    {
        useService(servicePort, [&](TskNetProxy &p) {
            p.ProxyMode = ModeOf(route);
            p.ProxyHost = u"127.0.0.1"_s;
            p.ProxyPort = proxy ? proxy->port() : 0;
            p.ProxyUser = proxy ? ProxyUser : QString();
            p.ProxyPass = proxy ? password : QString();
        });
        if (ModeOf(route) == 3 && proxy)
            qputenv("http_proxy", "http://127.0.0.1:" + QByteArray::number(proxy->port()));
        else
            qunsetenv("http_proxy");
    }

    // The job's forty numbers.
    static QStringList numbers()
    {
        QStringList list;
        for (int i = 0; i < BlipReceivers; ++i)
            list.append(u"1390001%1"_s.arg(i, 4, 10, QLatin1Char('0')));
        return list;
    }

    static void fillPage(TVqSmsSender *page, const QStringList &numbers, const QString &text)
    {
        named<QAction>(page, "mi_ReceiversEmpty")->trigger();
        EXPECT_TRUE(waitUntil([&] { return page->MsgSender()->Count() == 0; }));
        QGuiApplication::clipboard()->setText(numbers.join(u"\r\n"_s));
        named<QAction>(page, "N8")->trigger();
        EXPECT_TRUE(waitUntil([&] { return page->MsgSender()->Count() == numbers.size(); }));
        named<QPlainTextEdit>(page, "m_Content")->setPlainText(text);
    }

    static bool sending(TVqSmsSender *page)
    {
        return page->JobRunning() || !named<QPushButton>(page, "b_Send")->isEnabled();
    }

    // Waits until the page says its request waits to try the `attempt`th
    // time: the program's own sign that the network failed it.
    // A wait shows for as short as 50 ms: the test takes any attempt from
    // `attempt` on, not the one it might have missed.
    static bool waitsToTry(TVqSmsSender *page, int attempt)
    {
        static const QRegularExpression waiting(u"^连接中断，正在重试\\((\\d+)\\)…$"_s);
        return waitUntil(
            [&] {
                const QRegularExpressionMatch m = waiting.match(page->PanelText(1));
                return m.hasMatch() && m.captured(1).toInt() >= attempt;
            });
    }

    // The rows of "短信发送表" of these numbers: those that stand for a
    // message the service took or may have taken, those that may have, and
    // the plain failures.
    struct Rows
    {
        std::map<QString, int> kept;
        int mayHaveArrived = 0;
        int failed = 0;
    };
    static Rows rows(const QStringList &numbers)
    {
        QStringList mobiles, results;
        vq::db::TVqDBHelper::Instance()->Logs()->CreateDatabaseAccess()->ReadColumns(
            u"select 手机号码, 发送结果 from 短信发送表"_s, {&mobiles, &results});
        Rows found;
        for (qsizetype i = 0; i < mobiles.size(); ++i) {
            if (!numbers.contains(mobiles[i]))
                continue;
            if (vq::SmsSucceeded(results[i]) || vq::ResultMayHaveArrived(results[i]))
                ++found.kept[mobiles[i]];
            else
                ++found.failed;
            if (vq::ResultMayHaveArrived(results[i]))
                ++found.mayHaveArrived;
        }
        return found;
    }

    QByteArray m_savedProxyEnv;
};

} // namespace

TEST_P(BlipsFailNothing, TheJobWaitsOutTheBlipAndFailsPlainlyWhatCannotGo)
{
    const Route route = GetParam().route;
    const BlipFault fault = GetParam().fault;
    // The route's real proxy, with the password the case gives the program.
    std::unique_ptr<TestProxy> proxy;
    if (route == Route::HttpProxy || route == Route::SystemSettings)
        proxy = TestProxy::start(TestProxy::Tinyproxy, ProxyUser, ProxyPassword);
    if (Forwarding(route))
        proxy = TestProxy::start(TestProxy::Tinyproxy, ProxyUser, ProxyPassword,
                                 QString::fromLatin1(vq::test::TinyproxyTunnelsTo443));
    if (route == Route::Socks5)
        proxy = TestProxy::start(TestProxy::Microsocks, ProxyUser, ProxyPassword);
    if (proxy) {
        ASSERT_GT(proxy->port(), 0) << proxy->error().toStdString();
    }
    FaultyForwarder forwarder(service.port());

    runProgram([&] {
        TVqSmsSender *page = smsPage();
        ASSERT_NE(page, nullptr);
        const QStringList receivers = numbers();
        const QString text = u"会议通知"_s;
        useRoute(route, forwarder.port(), proxy.get(), fault == BlipFault::WrongPassword ? u"wrong"_s : ProxyPassword);
        fillPage(page, receivers, text);
        const qsizetype postedBefore = service.requests(u"api/send.aspx"_s).size();
        if (fault == BlipFault::RefusedMidJob)
            forwarder.aim(ForwarderFault::refuseAfter(2, "api/send.aspx"));
        if (fault == BlipFault::ProxyRestarted)
            forwarder.aim(ForwarderFault::holdReply(2, "api/send.aspx"));
        if (fault == BlipFault::FirstRefused)
            forwarder.refuseConnections();
        // Gone after the second batch for longer than the program's wait of
        // 10 s, which passes on a clock of the test's.
        std::atomic<qint64> now{0};
        std::optional<vq::RetryClock> realClock;
        if (fault == BlipFault::ServiceGone) {
            vq::setNetTimeouts({3000, 5000, 10000});
            realClock = vq::SetRetryClock({[&] { return now.load(); }, [&](qint64 ms) { now += ms; }});
            forwarder.aim(ForwarderFault::refuseAfter(2, "api/send.aspx"));
        }
        const auto restoreClock = qScopeGuard([&] {
            if (realClock)
                vq::SetRetryClock(*realClock);
            vq::setNetTimeouts({3000, 5000, 120000});
        });

        // Over a socket the refusal comes with the job's connection, which
        // ends the job before its first request; libcurl connects with each
        // request, so each is refused, plainly.
        const bool refusedPerRequest = fault == BlipFault::WrongPassword && ModeOf(route) == 3;
        vq::PushMessageBoxAnswer(QMessageBox::Yes); // 确认发送
        vq::PushMessageBoxAnswer(fault == BlipFault::WrongPassword && !refusedPerRequest ? QMessageBox::Ok
                                                                                      : QMessageBox::No);
        named<QPushButton>(page, "b_Send")->click();

        switch (fault) {
        case BlipFault::RefusedMidJob:
            // A moment: the refusal ends as soon as the program waits.
            ASSERT_TRUE(waitsToTry(page, 2)) << page->PanelText(1).toStdString();
            forwarder.allowConnections();
            break;
        case BlipFault::ProxyRestarted:
            // The proxy goes down while the service's answer to the second
            // batch is on its way, and stays down for some seconds of the
            // program's waits.
            // A proxy that forwards cut that batch after the service was
            // heard: the job stops there, without a wait.
            ASSERT_TRUE(forwarder.waitForHeld(1)) << "no reply held";
            proxy->stop();
            forwarder.releaseHeld();
            if (!Forwarding(route)) {
                ASSERT_TRUE(waitsToTry(page, 8)) << page->PanelText(1).toStdString();
            }
            ASSERT_TRUE(proxy->start()) << proxy->error().toStdString();
            break;
        case BlipFault::FirstRefused:
            // About a second of refusals before the first request.
            ASSERT_TRUE(waitsToTry(page, 7)) << page->PanelText(1).toStdString();
            forwarder.allowConnections();
            break;
        case BlipFault::WrongPassword:
        case BlipFault::ServiceGone:
            break;
        }
        ASSERT_TRUE(waitUntil([&] { return !sending(page); }));
        const QStringList boxes = shownTexts();
        ASSERT_FALSE(boxes.isEmpty());
        const QString end = boxes.last();

        const std::map<QString, int> taken = service.timesTaken();
        const Rows found = rows(receivers);
        // Through a proxy that forwards, the batch the restart cut ends the
        // job: nothing after it goes into the same doubt.
        const bool cutAfterHeard = fault == BlipFault::ProxyRestarted && Forwarding(route);
        for (const QString &m : receivers) {
            const int times = taken.count(m) ? taken.at(m) : 0;
            // Nobody twice; everyone once, but where the password was
            // refused and nothing went, or the service went away after the
            // second batch.
            const bool unsent = fault == BlipFault::WrongPassword
                                || ((fault == BlipFault::ServiceGone || cutAfterHeard)
                                    && receivers.indexOf(m) >= 2 * Batch);
            EXPECT_EQ(times, unsent ? 0 : 1) << m.toStdString();
            // A row for every message the service took, none else.
            EXPECT_EQ(found.kept.count(m) ? found.kept.at(m) : 0, times) << m.toStdString();
        }
        // Plain failures, which the history sends again without a question.
        EXPECT_EQ(found.failed, refusedPerRequest ? BlipReceivers : 0);
        // Only the batch whose answer the proxy's restart lost may have arrived.
        EXPECT_EQ(found.mayHaveArrived, fault == BlipFault::ProxyRestarted ? Batch : 0);
        if (cutAfterHeard) {
            const QString cut = u"发送中止:\r\r原因:代理服务器(127.0.0.1:%1)的应答中断："_s.arg(proxy->port());
            EXPECT_TRUE(end.startsWith(cut)) << end.toStdString();
            EXPECT_TRUE(end.endsWith(u"\r\r共成功发送10条短信\r\r还有20条短信没有发送,可以再次发送"
                                     u"\r\r10条未收到应答,可能已送达,重发前会询问"_s))
                << end.toStdString();
            EXPECT_EQ(*page->MsgSender()->GetSection(SSmsMobiles), receivers.mid(2 * Batch));
        } else if (fault == BlipFault::ProxyRestarted) {
            EXPECT_EQ(end, u"发送短信完毕: \r\r共成功发送30条短信\r\r"
                           u"10条未收到应答,可能已送达,重发前会询问\r\r是否查看详细信息？"_s);
        } else if (fault == BlipFault::ServiceGone) {
            // One wait, then the job stops before the batch that never
            // went: the rest stays on the page, nothing in doubt.
            EXPECT_TRUE(forwarder.refusing());
            EXPECT_EQ(end, u"发送中止:\r\r原因:连续10秒无法连接：代理服务器(127.0.0.1:%1)无法连接到服务器(127.0.0.1:%2)"
                           u"\r\r共成功发送20条短信\r\r还有20条短信没有发送,可以再次发送"_s.arg(proxy->port())
                               .arg(forwarder.port()));
            EXPECT_EQ(*page->MsgSender()->GetSection(SSmsMobiles), receivers.mid(2 * Batch));
            forwarder.allowConnections();
        } else if (fault == BlipFault::WrongPassword) {
            EXPECT_EQ(end, u"发送失败:\r\r原因:代理服务器(127.0.0.1:%1)拒绝了用户名或密码状态码：-1"_s.arg(proxy->port())
                               + (refusedPerRequest ? u"\r\r是否查看详细信息？"_s : QString()));
            EXPECT_EQ(service.requests(u"api/send.aspx"_s).size(), postedBefore);
        } else {
            EXPECT_EQ(end, u"发送短信完毕: \r\r共成功发送40条短信\r\r是否查看详细信息？"_s);
        }
        useRoute(Route::Direct, forwarder.port(), nullptr, {});
    });
}

INSTANTIATE_TEST_SUITE_P(EveryRouteAndFault, BlipsFailNothing, testing::ValuesIn(BlipCases()), CaseName);
