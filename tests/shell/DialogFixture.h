// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// For the shell's dialogs: a program folder of its own with the settings
// loaded from it, the transport pointed at a fake service on 127.0.0.1, and
// every process-wide value a dialog changes put back afterwards.

#include "FakeService.h"
#include "IniFile.h"
#include "TestProgramFolder.h"
#include "ui_Base.h"
#include "ut_Base.h"
#include "ut_Vorqline.h"
#include "ut_Vorqnet.h"
#include "WaitUntil.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace vq::test {

class DialogFixture : public ProgramFolderTest
{
protected:
    void SetUp() override
    {
        m_proxy = NetProxyCopy();
        m_timeouts = netTimeouts();
        CurrentUser = QString();
        CurrentPassword = QString();
        InitSettings();
        ConnectState.clear();
        CallerIdStatus = QStringLiteral("开通");
        ShowShortName = QStringLiteral("否");
        ShortNameStyle.clear();
        NormalSmsLength = QStringLiteral("70");
        LongSmsLength = QStringLiteral("67");
        MaxSmsLength = QStringLiteral("300");
        ::UseProxy = false;
        setNetTimeouts({2000, 3000, 0});
        ASSERT_TRUE(service.isRunning());
        target(service.port());
        TakeShownMessageBoxes();
    }
    void TearDown() override
    {
        SetNetProxy(m_proxy);
        setNetTimeouts(m_timeouts);
        // No box a test did not expect may stay queued for the next one.
        TakeShownMessageBoxes();
    }

    // Requests go to 127.0.0.1:port, as saved network settings would send them.
    static void target(int port)
    {
        TskNetProxy p;
        p.Host = QStringLiteral("127.0.0.1");
        p.Port = port;
        SetNetProxy(p);
        ServerHost = p.Host;
        ServerPort = QString::number(port);
    }

    static QString ini(const QString &section, const QString &key, const QString &def = QStringLiteral("<none>"))
    {
        return IniFile(ClientIniFileName()).readString(section, key, def);
    }

    static void writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile f(AppPath + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Serves the event loop until `done` holds or time runs out.
    static bool waitUntil(const std::function<bool()> &done, int ms = vq::test::WaitCeilingMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > ms)
                return false;
            QTest::qWait(5);
        }
        return true;
    }

    template<typename T>
    static T *child(QWidget *window, const char *name)
    {
        T *w = window->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    FakeService service;

private:
    TskNetProxy m_proxy;
    NetTimeouts m_timeouts;
};

} // namespace vq::test
