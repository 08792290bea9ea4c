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
#include <QGuiApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>

#include <dlfcn.h>

using namespace Qt::StringLiterals;

namespace {

void SettleSkin()
{
    auto *manager = vq::skin::TSkinManage::Instance();
    EXPECT_TRUE(vq::test::waitUntil([manager] { return !manager->ActionPending(); }));
    QApplication::processEvents();
}

class SkinnedStart : public vq::test::ShippedLookFixture<>
{
};

// As the main routine shows it: no test activates it, and on a display
// without a window manager nothing else does.
TEST_F(SkinnedStart, MainWindowOfAStartWithASavedSkinIsSkinnedAsItShows)
{
    for (const QString &skin : {u"青瓷.skn"_s, u"暮色.skn"_s}) {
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

// The X server's test extension, reached at run time: the events it makes
// come from the server as a user's would, not from the toolkit.
class FakeXInput
{
public:
    FakeXInput()
    {
        x11 = dlopen("libX11.so.6", RTLD_NOW);
        xtst = dlopen("libXtst.so.6", RTLD_NOW);
        if (!x11 || !xtst)
            return;
        open = reinterpret_cast<OpenFn>(dlsym(x11, "XOpenDisplay"));
        closeDisplay = reinterpret_cast<CloseFn>(dlsym(x11, "XCloseDisplay"));
        sync = reinterpret_cast<SyncFn>(dlsym(x11, "XSync"));
        motion = reinterpret_cast<MotionFn>(dlsym(xtst, "XTestFakeMotionEvent"));
        button = reinterpret_cast<ButtonFn>(dlsym(xtst, "XTestFakeButtonEvent"));
        if (open && closeDisplay && sync && motion && button)
            display = open(nullptr);
    }
    ~FakeXInput()
    {
        if (display)
            closeDisplay(display);
        if (xtst)
            dlclose(xtst);
        if (x11)
            dlclose(x11);
    }
    bool usable() const { return display != nullptr; }
    void moveTo(QPoint global)
    {
        motion(display, -1, global.x(), global.y(), 0);
        sync(display, 0);
        // A user's pace between inputs; the caller waits for their outcome.
        QTest::qWait(30);
    }
    void leftButton(bool down)
    {
        button(display, 1, down ? 1 : 0, 0);
        sync(display, 0);
        QTest::qWait(30);
    }

private:
    using OpenFn = void *(*)(const char *);
    using CloseFn = int (*)(void *);
    using SyncFn = int (*)(void *, int);
    using MotionFn = int (*)(void *, int, int, int, unsigned long);
    using ButtonFn = int (*)(void *, unsigned int, int, unsigned long);
    void *x11 = nullptr, *xtst = nullptr, *display = nullptr;
    OpenFn open = nullptr;
    CloseFn closeDisplay = nullptr;
    SyncFn sync = nullptr;
    MotionFn motion = nullptr;
    ButtonFn button = nullptr;
};

// Presses the skinned caption of a shown window and drags it by (60, 42),
// all made by the X server; the window must follow.
void ExpectXServerDragMoves(FakeXInput &input, QWidget &window)
{
    auto *skinner = vq::skin::TSkinManage::Instance()->FindForm(&window);
    ASSERT_NE(skinner, nullptr);
    ASSERT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    const QPoint before = window.pos();
    const QPoint grip(window.width() / 3, skinner->bw.top() / 2);
    ASSERT_EQ(skinner->HitTest(grip), vq::skin::HTCAPTION);
    const QPoint start = window.mapToGlobal(grip);
    input.moveTo(start);
    input.leftButton(true);
    for (int step = 1; step <= 6; ++step)
        input.moveTo(start + QPoint(10 * step, 7 * step));
    input.leftButton(false);
    EXPECT_TRUE(vq::test::waitUntil([&] { return window.pos() == before + QPoint(60, 42); }))
        << window.pos().x() << "," << window.pos().y();
    // the window system has it there too
    EXPECT_EQ(window.windowHandle()->framePosition(), before + QPoint(60, 42));
}

// Why the X server's own input cannot be had here; empty when it can.
std::string NoXServer(const FakeXInput &input)
{
    if (QGuiApplication::platformName() != u"xcb"_s)
        return "needs an X server: run with VQ_X_SERVER=1 under xvfb-run (ctest does when xvfb-run is there)";
    if (!input.usable())
        return "the X server's test extension (libXtst) is not at hand";
    return {};
}

// A press on the skinned caption and a drag, made by the X server: with or
// without a window manager to take it, the window follows the mouse.
TEST_F(SkinnedOnScreen, XServerCaptionDragMovesTheWindow)
{
    FakeXInput input;
    if (const std::string why = NoXServer(input); !why.empty())
        GTEST_SKIP() << why;
    for (const QString &name : {u"青瓷.skn"_s, u"暮色.skn"_s}) {
        SCOPED_TRACE(name.toStdString());
        auto skin = vq::shell::CreateSkinData(nullptr);
        ASSERT_TRUE(skin->LoadFromFile(vq::platform::nativePath(AppPath + u"Skins/"_s + name)));
        skin->SetActive(true);
        SettleSkin();
        QDialog window;
        window.setWindowTitle(u"系统设置"_s);
        window.resize(360, 220);
        window.move(120, 100);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        SettleSkin();
        ExpectXServerDragMoves(input, window);
        window.close();
        skin->SetActive(false);
        SettleSkin();
    }
}

// The main window of a start with a saved skin, shown as the main routine
// shows it, moves by its skinned caption.
TEST_F(SkinnedStart, XServerMainWindowMovesByItsCaption)
{
    FakeXInput input;
    if (const std::string why = NoXServer(input); !why.empty())
        GTEST_SKIP() << why;
    vq::IniFile(folder.file(u"vorqline.ini"_s)).writeString(u"skin"_s, u"skinName"_s, u"青瓷.skn"_s);
    vq::IniFile(folder.file(u"vorqline.ini"_s)).writeString(u"MAIN"_s, u"WIDTH"_s, u"700"_s);
    vq::IniFile(folder.file(u"vorqline.ini"_s)).writeString(u"MAIN"_s, u"HEIGHT"_s, u"500"_s);
    autoLogin(u"a"_s, u"pw"_s);
    TVqMainForm *w = create();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    SettleSkin();
    ExpectXServerDragMoves(input, *w);
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    w->close();
}

} // namespace
