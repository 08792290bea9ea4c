// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A program folder pointed at a fake service on 127.0.0.1, the settings
// loaded from it and the process-wide values of login and connection put
// back afterwards: what every test of the main window starts from.

#include "FakeService.h"
#include "IniFile.h"
#include "NetTestGuard.h"
#include "TestProgramFolder.h"
#include "WaitUntil.h"
#include "db_Base.h"
#include "ui_Base.h"
#include "ui_MainForm.h"
#include "ut_Base.h"
#include "ut_GlobalData.h"
#include "ut_SmsClient.h"
#include "ut_Vorqline.h"

#include <QApplication>
#include <QFileInfo>

#include <functional>
#include <memory>

namespace vq::test {

class ShellFixture : public ProgramFolderTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.isRunning());
        service.addAccount(QStringLiteral("a"), QStringLiteral("pw"), 1234, 56);
        vq::setNetTimeouts({2000, 3000});
        IniFile ini(folder.file(QStringLiteral("vorqline.ini")));
        ini.writeString(QStringLiteral("SMS"), QStringLiteral("Host"), service.host());
        ini.writeString(QStringLiteral("SMS"), QStringLiteral("Port"), QString::number(service.port()));
        ini.writeString(QStringLiteral("SMS"), QStringLiteral("Username"), QStringLiteral("a"));
        ini.writeString(QStringLiteral("STYLE"), QStringLiteral("LogoDelay"), QStringLiteral("50"));
        ConnectState.clear();
        CurrentUser = QString();
        CurrentPassword = QString();
        UserInfo.clear();
        InitSettings();
        vq::db::TDBEngine::ClearRegistry();
        vq::db::RegisterEngines();
        if (!GlobalData)
            GlobalData = new TGlobalData(qApp);
        vq::TakeShownMessageBoxes();
        m_powerOff = vq::SetPowerOffFunction([this] { ++powerOffs; });
    }

    void TearDown() override
    {
        form.reset();
        // Workers started by the window hand their results to the main
        // thread: serve them until all have ended.
        waitUntil([] { return vq::RunningWorkers() == 0; });
        vq::SetPowerOffFunction(m_powerOff);
        ConnectState.clear();
        CurrentUser = QString();
        CurrentPassword = QString();
        UserInfo.clear();
        SystemConfig = TSystem{};
        vq::TakeShownMessageBoxes();
    }

    // Automatic login with the given account, as "vqSystem.Dat" asks for it.
    void autoLogin(const QString &user, const QString &password)
    {
        SystemConfig.bAutoLoginSoft = true;
        SystemConfig.sSoftUser = user;
        SystemConfig.sSoftPass = password;
    }

    TVqMainForm *create()
    {
        form = std::make_unique<TVqMainForm>();
        return form.get();
    }

    // Serves events until `done` holds or time runs out.
    static bool waitUntil(const std::function<bool()> &done, int ms = 8000)
    {
        return vq::test::waitUntil(done, ms);
    }

    QStringList pages() const
    {
        QStringList list;
        for (const FakeRequest &r : service.requests())
            list << r.page;
        return list;
    }

    bool userFile(const QString &name) const { return QFileInfo::exists(UserDataPath() + name); }

    NetTestGuard guard;
    FakeService service;
    std::unique_ptr<TVqMainForm> form;
    int powerOffs = 0;

private:
    vq::PowerOffFunction m_powerOff;
};

} // namespace vq::test
