// SPDX-License-Identifier: GPL-3.0-or-later
#include "WaitUntil.h"
#include "ut_Vorqline.h"

#include "IniFile.h"
#include "OutsideStarts.h"
#include "SessionIdle.h"
#include "QtPrinters.h"
#include "TestProgramFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <thread>

using namespace Qt::StringLiterals;

namespace {

class DesktopTest : public vq::test::ProgramFolderTest
{
protected:
    void SetUp() override
    {
        AppPath = folder.path();
        m_oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", folder.file(u"config"_s).toLocal8Bit());
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", m_oldConfig); }

    QByteArray m_oldConfig;
};

TEST_F(DesktopTest, AutostartEntryComesAndGoes)
{
    const QString entry = vq::AutostartFileName();
    EXPECT_TRUE(entry.startsWith(folder.file(u"config/autostart/"_s)));
    SetAutoRun(false); // nothing there: nothing happens
    EXPECT_FALSE(QFile::exists(entry));

    SetAutoRun(true);
    SetAutoRun(true);
    QFile f(entry);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.startsWith(u"[Desktop Entry]\n"_s));
    EXPECT_EQ(text.count(u"Exec="_s), 1);
    EXPECT_TRUE(text.contains(u"--root \""_s + folder.path() + u'"')) << text.toStdString();
    f.close();

    SetAutoRun(false);
    EXPECT_FALSE(QFile::exists(entry));
}

TEST_F(DesktopTest, AutoLogonValuesAreKept)
{
    vq::IniFile dat(folder.file(u"vqSystem.Dat"_s));
    // a password an earlier version kept in plain text goes at either call
    dat.writeString(u"Winlogon"_s, u"DefaultPassword"_s, u"secret"_s);
    SetAutoLogon(u"kiosk"_s);
    EXPECT_EQ(dat.readString(u"Winlogon"_s, u"DefaultUserName"_s), u"kiosk"_s);
    EXPECT_FALSE(dat.valueExists(u"Winlogon"_s, u"DefaultPassword"_s));
    EXPECT_EQ(dat.readString(u"Winlogon"_s, u"AutoAdminLogon"_s), u"1"_s);
    dat.writeString(u"Winlogon"_s, u"DefaultPassword"_s, u"secret"_s);
    ClearAutoLogon();
    EXPECT_EQ(dat.readString(u"Winlogon"_s, u"AutoAdminLogon"_s), u"0"_s);
    EXPECT_EQ(dat.readString(u"Winlogon"_s, u"DefaultUserName"_s), u"kiosk"_s);
    EXPECT_FALSE(dat.valueExists(u"Winlogon"_s, u"DefaultPassword"_s));
}

TEST_F(DesktopTest, IdleTimeCountsFromTheLastInput)
{
    vq::InstallInputMonitor();
    QObject target;
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, u"a"_s);
    QCoreApplication::sendEvent(&target, &key);
    EXPECT_LT(IdleMilliseconds(), 1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    const int idle = IdleMilliseconds();
    EXPECT_GE(idle, 60);
    QCoreApplication::sendEvent(&target, &key);
    EXPECT_LT(IdleMilliseconds(), idle);
}

TEST_F(DesktopTest, PowerOffStartsTheSystemsPowerOff)
{
    vq::test::OutsideStartRecorder outside;
    EXPECT_TRUE(ShutdownComputer());
    const vq::platform::OutsideStart powerOff{.program = u"systemctl"_s,
                                              .arguments = {u"poweroff"_s, u"--ignore-inhibitors"_s}};
    EXPECT_EQ(outside.take(), QList{powerOff});
}

// Without an X display of its own (offscreen here) the program's own input
// is all there is.
TEST(SessionIdle, OtherPlatformsFallBackToTheProgramsOwnInput)
{
    ASSERT_NE(QGuiApplication::platformName(), u"xcb"_s);
    EXPECT_EQ(vq::SessionIdleMilliseconds(), -1);
    EXPECT_EQ(vq::XDisplayIdleMilliseconds(":no-such-display"), -1);
}

// A real X server counts the session's idle time, whoever had the input.
TEST(SessionIdle, AnXServerTellsTheSessionsIdleTime)
{
    const QString xvfb = QStandardPaths::findExecutable(u"Xvfb"_s);
    if (xvfb.isEmpty())
        GTEST_SKIP() << "no Xvfb";
    // The server picks a free display itself and writes its number on its
    // standard output: several test runs and screenshot sessions may start
    // servers at the same time, and a number checked free may be taken before
    // our server gets it. Without -noreset the server starts afresh (idle
    // counter included) whenever its last client leaves, as each query does.
    QProcess server;
    server.start(xvfb, {u"-displayfd"_s, u"1"_s, u"-screen"_s, u"0"_s, u"320x240x24"_s, u"-nolisten"_s, u"tcp"_s, u"-noreset"_s});
    ASSERT_TRUE(server.waitForStarted(vq::test::WaitCeilingMs));
    QByteArray number;
    while (!number.endsWith('\n') && server.waitForReadyRead(vq::test::WaitCeilingMs))
        number += server.readAllStandardOutput();
    bool isNumber = false;
    number.trimmed().toInt(&isNumber);
    ASSERT_TRUE(isNumber) << number.constData();
    const QByteArray display = ":" + number.trimmed();
    int first = -1;
    for (int i = 0; i < 100 && first < 0; ++i) {
        QTest::qWait(50);
        first = vq::XDisplayIdleMilliseconds(display);
    }
    ASSERT_GE(first, 0);
    // the server updates its idle counter on its own schedule, late under load
    int later = first;
    for (int i = 0; i < 60 && later < first + 200; ++i) {
        QTest::qWait(50);
        later = vq::XDisplayIdleMilliseconds(display);
    }
    EXPECT_GE(later, first + 200);
    server.terminate();
    server.waitForFinished(5000);
}

} // namespace
