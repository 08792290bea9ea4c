// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Shared by the sender and transfer tests: a fake service per test, the
// transport pointed at it, the current user logged in, everything restored.

#include "FakeService.h"
#include "TestProgramFolder.h"
#include "TestProxies.h"
#include "WaitUntil.h"
#include "ut_Base.h"
#include "ut_Vorqline.h"
#include "ut_Vorqnet.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace vq::test {

class SenderFixture : public ProgramFolderTest
{
protected:
    void SetUp() override
    {
        m_proxy = NetProxyCopy();
        m_timeouts = netTimeouts();
        m_useIP = UseIP;
        m_user = CurrentUser();
        m_password = CurrentPassword();
        m_mmsAddr = MmsServerAddr();
        setNetTimeouts({3000, 5000, 0});
        ASSERT_TRUE(service.isRunning());
        service.addAccount(QStringLiteral("tester"), QStringLiteral("secret"));
        CurrentUser = QStringLiteral("tester");
        CurrentPassword = QStringLiteral("secret");
        TskNetProxy p;
        p.Host = service.host();
        p.Port = service.port();
        SetNetProxy(p);
        UseIP = true;
        MmsServerAddr = QString();
    }
    void TearDown() override
    {
        SetNetProxy(m_proxy);
        setNetTimeouts(m_timeouts);
        UseIP = m_useIP;
        CurrentUser = m_user;
        CurrentPassword = m_password;
        MmsServerAddr = m_mmsAddr;
    }

    // Serves the main thread's hand-offs until `done` holds or time runs out.
    static bool waitUntil(const std::function<bool()> &done, int ms = vq::test::WaitCeilingMs)
    {
        return vq::test::waitUntil(done, ms);
    }

    // Starts a SOCKS5 proxy and routes the transport through it (proxy mode
    // 2); nullptr when none could start.
    std::unique_ptr<TestProxy> useSocks5()
    {
        auto proxy = TestProxy::start(TestProxy::Microsocks);
        if (!proxy || proxy->port() == 0)
            return nullptr;
        TskNetProxy p = NetProxyCopy();
        p.ProxyMode = 2;
        p.ProxyHost = QStringLiteral("127.0.0.1");
        p.ProxyPort = proxy->port();
        SetNetProxy(p);
        return proxy;
    }

    // The program quits while the service holds the answer of the job's
    // request it took last: the workers are told to stop, the answer goes
    // (released until it is written whole: the hold may begin only after
    // the request was counted), and the workers end. `replied`: the answers
    // written before that request's.
    void quitWhileAnAnswerIsHeld(int replied)
    {
        StopWorkers();
        EXPECT_TRUE(waitUntil(
            [&] {
                service.releaseHangs();
                return service.repliesWritten() > replied;
            }));
        EXPECT_TRUE(WaitForWorkers(vq::test::WaitCeilingMs));
        AllowWorkers();
    }

    FakeService service;

private:
    TskNetProxy m_proxy;
    NetTimeouts m_timeouts;
    bool m_useIP = false;
    QString m_user;
    QString m_password;
    QString m_mmsAddr;
};

// "13800000000" + i: distinct valid numbers.
inline QStringList TestMobiles(int count, qint64 base = 13800000000LL)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(QString::number(base + i));
    return list;
}

// The whole file, or nothing when it can't be read.
inline QByteArray ReadBytes(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Bytes of every value in a pattern that no off-by-one can hide.
inline QByteArray PatternBytes(qsizetype size)
{
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 256 + 3) & 0xFF);
    return bytes;
}

} // namespace vq::test
