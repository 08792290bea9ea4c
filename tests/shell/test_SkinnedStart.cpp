// SPDX-License-Identifier: GPL-3.0-or-later
// The skin at start and on the screen: the main window of a start with a
// saved skin is skinned as it shows, whether or not anything activates it; a
// skinned window stays on the screen when the frame is added; and, on a real
// X server, dragging the skinned caption moves the window.
#include "DialogFixture.h"
#include "ShellFixture.h"
#include "ShellParts.h"
#include "SkinnedLook.h"
#include "ui_MainForm.h"

#include "ProgramFolder.h"
#include "WinSkinForm.h"
#include "WinSkinManage.h"

#include <QDialog>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>

using namespace Qt::StringLiterals;

namespace {

void SettleSkin()
{
    auto *manager = vq::skin::TSkinManage::Instance();
    EXPECT_TRUE(vq::test::waitUntil([manager] { return !manager->ActionPending(); }, 5000));
    QApplication::processEvents();
}

class SkinnedStart : public vq::test::ShippedLookFixture<>
{
};

// As the main routine shows it: no test activates it, and on a display
// without a window manager nothing else does.
TEST_F(SkinnedStart, MainWindowOfAStartWithASavedSkinIsSkinnedAsItShows)
{
    for (const QString skin : {u"青瓷.skn"_s, u"暮色.skn"_s}) {
        SCOPED_TRACE(skin.toStdString());
        vq::IniFile(folder.file(u"vorqline.ini"_s)).writeString(u"skin"_s, u"skinName"_s, skin);
        autoLogin(u"a"_s, u"pw"_s);
        TVqMainForm *w = create();
        ASSERT_TRUE(w->SkinData1()->Active());
        w->show();
        // skinned before anything could activate it
        auto *manager = vq::skin::TSkinManage::Instance();
        vq::skin::TSkinForm *skinner = manager->FindForm(w);
        ASSERT_NE(skinner, nullptr);
        EXPECT_TRUE(w->windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_EQ(w->contentsMargins().top(), skinner->bw.top());
        EXPECT_GE(skinner->bw.top(), vq::skin::MinCaptionHeight);
        SettleSkin();
        EXPECT_EQ(manager->FindForm(w), skinner);
        EXPECT_GT(w->menuBar()->y(), 0);
        vq::PushMessageBoxAnswer(QMessageBox::Yes);
        w->close();
        form.reset();
        SettleSkin();
    }
}

// A window made and polished before the skin came on (the queued action
// skins only the windows already shown) is skinned when it shows, before
// anything activates it.
TEST_F(SkinnedStart, WindowPolishedBeforeTheSkinCameOnIsSkinnedAsItShows)
{
    QDialog window;
    window.setWindowTitle(u"系统设置"_s);
    window.resize(400, 260);
    window.ensurePolished();
    auto skin = vq::shell::CreateSkinData(nullptr);
    ASSERT_TRUE(skin->LoadFromFile(vq::platform::nativePath(AppPath + u"Skins/暮色.skn"_s)));
    skin->SetActive(true);
    SettleSkin();
    auto *manager = vq::skin::TSkinManage::Instance();
    EXPECT_EQ(manager->FindForm(&window), nullptr);
    window.show();
    EXPECT_NE(manager->FindForm(&window), nullptr);
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    window.close();
    skin->SetActive(false);
    SettleSkin();
}

class SkinnedOnScreen : public vq::test::ShippedLookFixture<vq::test::DialogFixture>
{
};

// A window whose client area nearly fills the screen (700 px on 768) gets
// the frame and stays whole on the screen: its client area gives way.
TEST_F(SkinnedOnScreen, FrameAddedToATallWindowStaysOnTheScreen)
{
    auto skin = vq::shell::CreateSkinData(nullptr);
    ASSERT_TRUE(skin->LoadFromFile(vq::platform::nativePath(AppPath + u"Skins/青瓷.skn"_s)));
    skin->SetActive(true);
    SettleSkin();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char *name;
        QSize client;
        bool shownFirst; // skinned while shown (the skin switched on later)
    } cases[] = {
        {"tall", {500, screen.height() - 68}, false},
        {"screen-high", {500, screen.height()}, false},
        {"wide and tall", {screen.width(), screen.height()}, false},
        {"tall, skinned while shown", {500, screen.height() - 68}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.shownFirst) {
            skin->SetActive(false);
            SettleSkin();
        }
        QDialog window;
        window.setWindowTitle(u"系统设置"_s);
        window.resize(c.client);
        window.show();
        if (c.shownFirst) {
            window.move(screen.topLeft() + QPoint(0, 60));
            skin->SetActive(true);
            SettleSkin();
        }
        vq::test::ShowActive(&window);
        ASSERT_NE(vq::skin::TSkinManage::Instance()->FindForm(&window), nullptr);
        ASSERT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_LE(window.height(), screen.height());
        EXPECT_LE(window.width(), screen.width());
        const QRect g = window.frameGeometry();
        EXPECT_TRUE(screen.contains(g)) << g.x() << "," << g.y() << " " << g.width() << "x" << g.height();
    }
    skin->SetActive(false);
    SettleSkin();
}

} // namespace
