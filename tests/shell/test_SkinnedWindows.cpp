// SPDX-License-Identifier: GPL-3.0-or-later
// The main window and the login dialog under each shipped skin and with the
// system look: the skin chosen in the settings is on when the window shows,
// and the native-look entry of the skin menu takes it off again.
#include "WaitUntil.h"
#include "ShellFixture.h"
#include "Screenshot.h"
#include "ShellMain.h"
#include "RealWindows.h"
#include "ui_LoginDialog.h"
#include "ui_MainForm.h"
#include "ui_ui_MainForm.h"

#include "ProgramFolder.h"
#include "WinSkinManage.h"
#include "ut_GlobalData.h"

#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class SkinnedWindowsScreenshot : public vq::test::ShippedLookFixture<>
{
protected:
    void SetUp() override
    {
        vq::test::ShippedLookFixture<>::SetUp();
        m_windows = std::make_unique<vq::test::RealWindows>();
    }
    void TearDown() override
    {
        vq::test::ShippedLookFixture<>::TearDown();
        m_windows.reset();
    }
    // the window as the user meets it: the address book, not a stand-in
    std::unique_ptr<vq::test::RealWindows> m_windows;

    static void showActive(QWidget *w)
    {
        w->show();
        w->activateWindow();
        QApplication::setActiveWindow(w);
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
    }
    void chooseSkin(const QString &file)
    {
        vq::IniFile(folder.file(u"vorqline.ini"_s)).writeString(u"skin"_s, u"skinName"_s, file);
    }
    void mainWindow(const QString &skin, const QString &shot)
    {
        chooseSkin(skin);
        autoLogin(u"a"_s, u"pw"_s);
        // no low-balance notice after the login: the fixture switched it off
        TVqMainForm *w = create();
        EXPECT_EQ(w->SkinData1()->Active(), !skin.isEmpty());
        w->resize(900, 600);
        showActive(w);
        // After an earlier test's skin the manager is past start-up: a skin
        // switched on now is put on the windows by its queued action.
        auto *manager = vq::skin::TSkinManage::Instance();
        EXPECT_TRUE(vq::test::waitUntil([manager] { return !manager->ActionPending(); }));
        QApplication::processEvents();
        vq::test::screenshot(w, shot);
        EXPECT_EQ(manager->FindForm(w) != nullptr, !skin.isEmpty());
        if (!skin.isEmpty()) {
            EXPECT_TRUE(w->windowFlags().testFlag(Qt::FramelessWindowHint));
            EXPECT_GT(w->menuBar()->y(), 0);
        }
        if (!skin.isEmpty()) {
            // the skin menu, drawn by the skin
            QMenu *menu = w->ui->nmuSkin;
            w->menuBar()->setActiveAction(menu->menuAction());
            ASSERT_TRUE(vq::test::waitUntil([&] { return menu->isVisible(); }));
            menu->setActiveAction(menu->actions().first());
            vq::test::screenshot(menu, shot + u"-menu"_s);
            menu->hide();
        }
        vq::PushMessageBoxAnswer(QMessageBox::Yes);
        w->close();
    }
    // The skin a data switched on or off is put on or taken off the windows
    // by the manager's queued action: true once it has run.
    static bool skinActionRun()
    {
        auto *manager = vq::skin::TSkinManage::Instance();
        return vq::test::waitUntil([manager] { return !manager->ActionPending(); });
    }
    void loginDialog(const QString &skin, const QString &shot)
    {
        auto data = vq::shell::CreateSkinData(nullptr);
        if (!skin.isEmpty()) {
            ASSERT_TRUE(data->LoadFromFile(vq::platform::nativePath(AppPath + u"Skins/"_s + skin)));
            data->SetActive(true);
            // windows already up are skinned by the queued action
            ASSERT_TRUE(skinActionRun());
        }
        RecentUsers = u"a,demo"_s;
        CurrentUser = u"demo"_s;
        TVqLoginDialog dialog;
        showActive(&dialog);
        vq::test::screenshot(&dialog, shot);
        EXPECT_EQ(vq::skin::TSkinManage::Instance()->FindForm(&dialog) != nullptr, !skin.isEmpty());
        data->SetActive(false);
        ASSERT_TRUE(skinActionRun());
    }
    void messageBox(const QString &skin, const QString &shot)
    {
        auto data = vq::shell::CreateSkinData(nullptr);
        ASSERT_TRUE(data->LoadFromFile(vq::platform::nativePath(AppPath + u"Skins/"_s + skin)));
        data->SetActive(true);
        ASSERT_TRUE(skinActionRun());
        QMessageBox box(QMessageBox::Question, u"Vorqline 短信通"_s, u"确定要退出短信通吗？"_s,
                        QMessageBox::Yes | QMessageBox::No);
        vq::LabelMessageBoxButtons(box);
        showActive(&box);
        auto *f = vq::skin::TSkinManage::Instance()->FindForm(&box);
        ASSERT_NE(f, nullptr);
        // the text and the buttons stay inside the client area
        const QRect client = box.contentsRect();
        for (QWidget *child : box.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (child->isVisible()) {
                EXPECT_TRUE(client.contains(child->geometry())) << child->metaObject()->className();
            }
        vq::test::screenshot(&box, shot);
        box.close();
        data->SetActive(false);
        ASSERT_TRUE(skinActionRun());
    }
};

VQ_SCREENSHOT_TEST(SkinnedWindowsScreenshot, SkinQingciMessageBox) { messageBox(u"青瓷.skn"_s, u"messagebox-skin-qingci"_s); }
VQ_SCREENSHOT_TEST(SkinnedWindowsScreenshot, SkinMuseMessageBox) { messageBox(u"暮色.skn"_s, u"messagebox-skin-muse"_s); }
VQ_SCREENSHOT_TEST(SkinnedWindowsScreenshot, SkinQingciMainWindow) { mainWindow(u"青瓷.skn"_s, u"mainwindow-skin-qingci"_s); }
VQ_SCREENSHOT_TEST(SkinnedWindowsScreenshot, SkinMuseMainWindow) { mainWindow(u"暮色.skn"_s, u"mainwindow-skin-muse"_s); }
VQ_SCREENSHOT_TEST(SkinnedWindowsScreenshot, SkinNativeMainWindow) { mainWindow(QString(), u"mainwindow-skin-native"_s); }
VQ_SCREENSHOT_TEST(SkinnedWindowsScreenshot, SkinQingciLoginDialog) { loginDialog(u"青瓷.skn"_s, u"login-skin-qingci"_s); }
VQ_SCREENSHOT_TEST(SkinnedWindowsScreenshot, SkinMuseLoginDialog) { loginDialog(u"暮色.skn"_s, u"login-skin-muse"_s); }
VQ_SCREENSHOT_TEST(SkinnedWindowsScreenshot, SkinNativeLoginDialog) { loginDialog(QString(), u"login-skin-native"_s); }

} // namespace
