// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A program folder pointed at a fake service on 127.0.0.1, the settings
// loaded from it and the process-wide values of login and connection put
// back afterwards: what every test of the main window starts from.

#include "FakeService.h"
#include "IniFile.h"
#include "ProgramFolder.h"
#include "NetTestGuard.h"
#include "OutsideStarts.h"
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
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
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
        vq::setNetTimeouts({2000, 3000, 0});
        IniFile ini(folder.file(QStringLiteral("vorqline.ini")));
        ini.writeString(QStringLiteral("SMS"), QStringLiteral("Host"), service.host());
        ini.writeString(QStringLiteral("SMS"), QStringLiteral("Port"), QString::number(service.port()));
        ini.writeString(QStringLiteral("SMS"), QStringLiteral("Username"), QStringLiteral("a"));
        // downloads, uploads and carrier lists go to the fake service as well
        ini.writeString(QStringLiteral("SMS"), QStringLiteral("WebHost"), service.baseUrl());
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
    }

    void TearDown() override
    {
        form.reset();
        // Workers started by the window hand their results to the main
        // thread: serve them until all have ended.
        waitUntil([] { return vq::RunningWorkers() == 0; });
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
    static bool waitUntil(const std::function<bool()> &done, int ms = vq::test::WaitCeilingMs)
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

    // Answers the next login dialog once it is on the screen: `act` fills
    // it and presses its buttons by name.
    void whenLoginDialogShows(std::function<void(QDialog *)> act)
    {
        auto *poll = new QTimer(qApp);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->findChild<QPushButton *>(QStringLiteral("login_button")))
                return;
            poll->stop();
            poll->deleteLater();
            act(dialog);
        });
        poll->start(10);
    }
    static void logIn(QDialog *dialog, const QString &user, const QString &password, bool remember)
    {
        auto *userEdit = dialog->findChild<QComboBox *>(QStringLiteral("username_edit"));
        ASSERT_NE(userEdit, nullptr);
        userEdit->setEditText(user);
        dialog->findChild<QLineEdit *>(QStringLiteral("password_edit"))->setText(password);
        dialog->findChild<QCheckBox *>(QStringLiteral("remember_pwd"))->setChecked(remember);
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("login_button")), Qt::LeftButton);
    }
    static void useOffline(QDialog *dialog)
    {
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("crm_button")), Qt::LeftButton);
    }

    bool userFile(const QString &name) const { return QFileInfo::exists(UserDataPath() + name); }

    NetTestGuard guard;
    FakeService service;
    std::unique_ptr<TVqMainForm> form;
    // What the window starts outside the program, answered as if every
    // program and opener were there.
    OutsideStartRecorder outside;
};

// The shipped pictures (skins and tool bar images among them) in the program
// folder and the shared data built from them, so the windows look as they do
// for a user: what the screenshot tests start from.
template <class Base = ShellFixture>
class ShippedLookFixture : public Base
{
protected:
    void SetUp() override
    {
        vq::platform::seedFolder(vq::test::sourceResources(), this->folder.path());
        Base::SetUp();
        delete GlobalData;
        GlobalData = new TGlobalData(qApp);
        // The test account's balance is under the default alert level; on a
        // display (the screenshots run under X) the alert would wait for a
        // click that never comes.
        IniFile(ClientIniFileName()).writeString(QStringLiteral("提醒设置"), QStringLiteral("状态"),
                                                 QStringLiteral("Close"));
    }
};

} // namespace vq::test
