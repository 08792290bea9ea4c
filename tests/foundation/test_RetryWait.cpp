// SPDX-License-Identifier: GPL-3.0-or-later
// The wait of a request whose connection never opened, on the test's own
// clock: its pauses grow to 2 s and no further, it lasts the whole wait, and
// a request that waited it out is marked so (what ends a job).
#include "ut_Vorqnet.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class RetryWait : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_timeouts = vq::netTimeouts();
        // Every pause moves the test's clock instead of sleeping.
        m_clock = vq::SetRetryClock({[this] { return m_now; }, [this](qint64 ms) { m_now += ms; }});
    }
    void TearDown() override
    {
        vq::SetRetryClock(m_clock);
        vq::setNetTimeouts(m_timeouts);
    }

    // Runs RetryWhileNotOpened over a way that never opens; the pauses
    // between its attempts on the test's clock, and what it raised.
    QList<qint64> WaitOutRefusals(std::optional<vq::ENetError> &raised)
    {
        QList<qint64> pauses;
        qint64 last = -1;
        try {
            vq::RetryWhileNotOpened([&] {
                if (last >= 0)
                    pauses.append(m_now - last);
                last = m_now;
                throw vq::ENetError(u"连接服务器(127.0.0.1:9)失败：连接被拒绝"_s, vq::ENetError::NotOpened);
            });
        } catch (const vq::ENetError &e) {
            raised = e;
        }
        return pauses;
    }

    qint64 m_now = 1000;

private:
    vq::NetTimeouts m_timeouts;
    vq::RetryClock m_clock;
};

TEST_F(RetryWait, PausesGrowToTwoSecondsAndTheLastEndsTheWholeWait)
{
    vq::setNetTimeouts({2000, 2000, 20000});
    std::optional<vq::ENetError> raised;
    const QList<qint64> pauses = WaitOutRefusals(raised);
    const QList<qint64> expected{50, 100, 200, 400, 800, 1600, 2000, 2000, 2000, 2000, 2000, 2000, 2000, 2000, 850};
    EXPECT_EQ(pauses, expected);
    ASSERT_TRUE(raised);
    EXPECT_EQ(m_now - 1000, 20000);
    EXPECT_TRUE(raised->waitedOut());
    EXPECT_EQ(raised->waitedMs(), 20000);
    EXPECT_EQ(raised->message(), u"连接服务器(127.0.0.1:9)失败：连接被拒绝"_s);
    EXPECT_EQ(vq::WaitedOutText(10000, raised->message()), u"连续10秒无法连接：连接服务器(127.0.0.1:9)失败：连接被拒绝"_s);
}

TEST_F(RetryWait, AStopOrNoWaitAtAllIsNoWaitedOutWay)
{
    struct Case
    {
        const char *name;
        int retryMs;
        bool stop;
    };
    for (const Case &c : {Case{"no wait", 0, false}, Case{"a stop during the wait", 600000, true}}) {
        SCOPED_TRACE(c.name);
        vq::setNetTimeouts({2000, 2000, c.retryMs});
        bool stopping = false;
        const vq::NetRetryWatch watch([&](int, const QString &) { stopping = c.stop; }, [&] { return stopping; });
        std::optional<vq::ENetError> raised;
        WaitOutRefusals(raised);
        ASSERT_TRUE(raised);
        EXPECT_TRUE(raised->notOpened());
        EXPECT_FALSE(raised->waitedOut());
    }
}

} // namespace
