// SPDX-License-Identifier: GPL-3.0-or-later
// The window side of the skin engine on real widgets: frameless skinned
// windows that keep their client size, the frame of the right state, the
// queued switch back to the system look, skipped windows, message boxes,
// the menu geometry read back from the painted pixels, the hit test and the
// mouse driving move, resize, minimise and close.
#include "ActiveSkinFixture.h"
#include "WaitUntil.h"
#include "SkinFixtures.h"
#include "WinSkinForm.h"
#include "WinSkinManage.h"
#include "WinSkinMenu.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace vq::skin;
using namespace vq::skin::test;

namespace {

constexpr QRgb Hilight = qRgb(255, 255, 0); // ButtonHilight: the menu-bar hot frame
constexpr QRgb MenuInk = qRgb(0, 0, 0);

// A skin whose every element has colours of its own: left border 6 wide,
// right 5, title 24 high, bottom 4; the left border's top-left pixel is the
// key colour and the left border is keyed.
QByteArray FixtureSkin(int side = 6, int title = 24)
{
    QImage left = frameStrip(1, 2, side, 40);
    left.setPixel(0, 0, qRgb(255, 0, 255));
    left.setPixel(side, 0, qRgb(255, 0, 255));
    SkinBuilder b;
    b.text(uR"([TitlebarSkin]
SkinName=fixture
[Personality]
Left=left.bmp
LeftFrame=2
LeftTopHeight=4
LeftBotHeight=4
LeftTrans=1
Right=right.bmp
RightFrame=2
RightTrans=0
Top=top.bmp
TopFrame=2
TopTopHeight=2
TopBotHeight=2
TopTrans=0
Bottom=bottom.bmp
BottomFrame=2
BottomTrans=0
TextShift=8
TextRightClip=70
menuBar=menubar.bmp
TileLeftMenu=1
TileRightMenu=1
TileMenu=1
[Colours]
ButtonFace=200,200,200
ButtonHilight=255,255,0
ButtonShadow=128,128,128
MenuBarText=0,0,0
MenuText=0,0,0
Menu=255,255,255
Menubar=230,230,230
Hilight=0,0,128
HilightText=255,255,255
TitleTextActive=255,255,255
TitleTextNoActive=160,160,160
[ButtonClose]
Action=0
Align=1
Xcoord=20
Ycoord=4
Visibility=0
frame=4
ButtonImage=close.bmp
[ButtonMax]
Action=1
Align=1
Xcoord=38
Ycoord=4
Visibility=2
Visibility1=8
frame=4
ButtonImage=max.bmp
[ButtonRestore]
Action=1
Align=1
Xcoord=38
Ycoord=4
Visibility=1
Visibility1=8
frame=4
ButtonImage=restore.bmp
[ButtonMin]
Action=2
Align=1
Xcoord=56
Ycoord=4
Visibility=6
Visibility1=6
frame=4
ButtonImage=min.bmp
[MenuItem]
Image=menuitem.bmp
LeftWidth=2
TopHeight=2
RightWidth=2
BottomHeight=2
Tile=0
[MenuBackground]
Image=menubg.bmp
LeftWidth=3
TopHeight=3
RightWidth=3
BottomHeight=3
)"_s);
    b.bitmap(u"left.bmp"_s, left);
    b.bitmap(u"right.bmp"_s, frameStrip(2, 2, 5, 40));
    b.bitmap(u"top.bmp"_s, stackedStrip(3, 2, 60, title));
    b.bitmap(u"bottom.bmp"_s, stackedStrip(4, 2, 60, 4));
    b.bitmap(u"close.bmp"_s, frameStrip(5, 4, 16, 16));
    b.bitmap(u"max.bmp"_s, frameStrip(6, 4, 16, 16));
    b.bitmap(u"restore.bmp"_s, frameStrip(7, 4, 16, 16));
    b.bitmap(u"min.bmp"_s, frameStrip(8, 4, 16, 16));
    QImage bar(20, 40, QImage::Format_RGB32);
    bar.fill(qRgb(230, 230, 230));
    b.bitmap(u"menubar.bmp"_s, bar);
    QImage item = frameStrip(9, 5, 20, 18);
    b.bitmap(u"menuitem.bmp"_s, item);
    QImage bg(20, 20, QImage::Format_RGB32);
    bg.fill(qRgb(255, 255, 255));
    b.bitmap(u"menubg.bmp"_s, bg);
    return b.build();
}

class SkinWindows : public ActiveSkinTest
{
protected:
    void SetUp() override
    {
        data.OnSkinChanged = [this](TSkinData *) { ++changed; };
        activate(FixtureSkin());
        changed = 0;
    }
    std::unique_ptr<QMainWindow> mainWindow(QSize client = {400, 300})
    {
        auto w = std::make_unique<QMainWindow>();
        QMenu *file = w->menuBar()->addMenu(u"文件(&F)"_s);
        file->addAction(u"保存(&S)"_s)->setShortcut(QKeySequence(u"Ctrl+S"_s));
        file->addAction(u"退出(&X)"_s);
        w->menuBar()->addMenu(u"编辑(&E)"_s)->addAction(u"复制(&C)"_s);
        w->setCentralWidget(new QLabel(u"内容"_s));
        w->setWindowTitle(u"短信"_s);
        w->resize(client);
        return w;
    }
    int changed = 0;
};

TEST_F(SkinWindows, MainWindowTurnsFramelessAndKeepsItsClientSize)
{
    auto w = mainWindow();
    showActive(w.get());
    TSkinForm *f = manager->FindForm(w.get());
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(w->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(f->bw, QMargins(6, 24, 5, 4));
    EXPECT_EQ(w->size(), QSize(400 + 11, 300 + 28));
    EXPECT_EQ(w->contentsRect().size(), QSize(400, 300));
    // The menu bar is the band right under the title, painted by the skin.
    EXPECT_EQ(w->menuBar()->geometry().topLeft(), QPoint(6, 24));
    EXPECT_EQ(f->MenuHeight, w->menuBar()->height());
    // The keyed top-left pixel of the left border is cut out of the window.
    EXPECT_FALSE(w->mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(w->mask().contains(QPoint(1, 0)));
    EXPECT_TRUE(w->mask().contains(QPoint(200, 100)));
}

TEST_F(SkinWindows, FrameShowsTheActiveAndInactiveState)
{
    auto w = mainWindow();
    showActive(w.get());
    QImage shot = w->grab().toImage();
    EXPECT_EQ(shot.pixel(2, 100), frameColour(1, 1));
    EXPECT_EQ(shot.pixel(w->width() - 2, 100), frameColour(2, 1));
    EXPECT_EQ(shot.pixel(100, w->height() - 2), frameColour(4, 1));
    EXPECT_EQ(shot.pixel(150, 1), frameColour(3, 1));

    QWidget other;
    other.resize(100, 100);
    showActive(&other);
    EXPECT_FALSE(w->isActiveWindow());
    shot = w->grab().toImage();
    EXPECT_EQ(shot.pixel(2, 100), frameColour(1, 2));
    EXPECT_EQ(shot.pixel(w->width() - 2, 100), frameColour(2, 2));
    EXPECT_EQ(shot.pixel(150, 1), frameColour(3, 2));
}

TEST_F(SkinWindows, ActiveOffGivesTheSystemFrameBackInOneQueuedAction)
{
    auto w = mainWindow();
    showActive(w.get());
    ASSERT_NE(manager->FindForm(w.get()), nullptr);
    data.SetActive(false);
    EXPECT_TRUE(manager->ActionPending());
    EXPECT_NE(manager->FindForm(w.get()), nullptr); // nothing before the timer
    settle();
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(manager->FindForm(w.get()), nullptr);
    EXPECT_FALSE(w->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(w->size(), QSize(400, 300));
    EXPECT_EQ(w->contentsMargins(), QMargins());
    EXPECT_TRUE(w->mask().isEmpty());
    EXPECT_EQ(dynamic_cast<TSkinMenuStyle *>(w->menuBar()->style()), nullptr);

    // and on again: the same window is skinned afresh
    data.SetActive(true);
    settle();
    EXPECT_EQ(changed, 2);
    ASSERT_NE(manager->FindForm(w.get()), nullptr);
    EXPECT_EQ(w->size(), QSize(411, 328));
}

TEST_F(SkinWindows, LoadingAnotherSkinReappliesItToEveryWindow)
{
    auto w = mainWindow();
    showActive(w.get());
    data.LoadFromStream(FixtureSkin(9, 30));
    settle();
    EXPECT_EQ(changed, 1);
    TSkinForm *f = manager->FindForm(w.get());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->bw, QMargins(9, 30, 5, 4));
    EXPECT_EQ(w->contentsRect().size(), QSize(400, 300));
    EXPECT_EQ(w->size(), QSize(400 + 14, 300 + 34));
}

TEST_F(SkinWindows, TaggedAndPreviewWindowsKeepTheSystemLook)
{
    QDialog tagged;
    tagged.setProperty("tag", 99);
    tagged.resize(200, 100);
    tagged.show();
    EXPECT_EQ(manager->FindForm(&tagged), nullptr);
    EXPECT_FALSE(tagged.windowFlags().testFlag(Qt::FramelessWindowHint));

    // The skip tag is the component's own setting, not a fixed 99.
    data.DisableTag = 55;
    QDialog tagged55, tagged99;
    tagged55.setProperty("tag", 55);
    tagged99.setProperty("tag", 99);
    tagged55.show();
    tagged99.show();
    EXPECT_EQ(manager->FindForm(&tagged55), nullptr);
    EXPECT_NE(manager->FindForm(&tagged99), nullptr);
    data.DisableTag = 99;

    data.Options &= ~SetOf({xoPreview});
    QDialog preview;
    preview.setObjectName(u"MmsPreview"_s);
    preview.show();
    EXPECT_EQ(manager->FindForm(&preview), nullptr);
    data.Options |= SetOf({xoPreview});
    QDialog preview2;
    preview2.setObjectName(u"MmsPreview"_s);
    preview2.show();
    EXPECT_NE(manager->FindForm(&preview2), nullptr);

    // tool windows and frameless splashes are no forms to skin
    QWidget tool(nullptr, Qt::Tool);
    tool.show();
    EXPECT_EQ(manager->FindForm(&tool), nullptr);
}

TEST_F(SkinWindows, MessageBoxIsSkinnedAndWidenedToItsTitle)
{
    QMessageBox box(QMessageBox::Information, u"一个很长很长很长很长很长很长很长很长很长很长的标题"_s, u"好"_s,
                    QMessageBox::Ok);
    box.show();
    QApplication::processEvents();
    TSkinForm *f = manager->FindForm(&box);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->ismessagebox);
    EXPECT_EQ(f->FormBorder, sbsDialog);
    QFont font = QApplication::font();
    font.setPixelSize(12);
    font.setBold(true);
    const int needed = 8 + 70 + QFontMetrics(font).horizontalAdvance(u"  "_s + box.windowTitle() + u" "_s);
    EXPECT_GE(box.width(), needed);
    EXPECT_TRUE(box.windowFlags().testFlag(Qt::FramelessWindowHint));
    // The width the box gained stays when it lays itself out again, its
    // controls sit in the middle of it, and the title is drawn whole.
    QApplication::processEvents();
    EXPECT_GE(box.width(), needed);
    const QMargins m = box.contentsMargins();
    EXPECT_EQ(m.top(), 24);
    EXPECT_EQ(m.bottom(), 4);
    EXPECT_LE(std::abs((m.left() - 6) - (m.right() - 5)), 1);
    for (QWidget *child : box.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (child->isVisible()) {
            EXPECT_TRUE(box.contentsRect().contains(child->geometry())) << child->metaObject()->className();
        }
    box.grab();
    EXPECT_GE(f->TitleTextRect().width(), QFontMetrics(font).horizontalAdvance(u"  "_s + box.windowTitle() + u" "_s));

    // A short title needs no widening: the margins are the frame's.
    QMessageBox small(QMessageBox::Information, u"提示"_s, u"一段不短的消息正文，比标题宽得多。"_s, QMessageBox::Ok);
    small.show();
    QApplication::processEvents();
    ASSERT_NE(manager->FindForm(&small), nullptr);
    EXPECT_EQ(small.contentsMargins(), QMargins(6, 24, 5, 4));
}

TEST_F(SkinWindows, MenuBarItemsFollowTheSkinGeometry)
{
    auto w = mainWindow();
    showActive(w.get());
    QMenuBar *bar = w->menuBar();
    QAction *file = bar->actions().at(0);
    QAction *edit = bar->actions().at(1);
    // Alt alone selects the first item: its hot frame is drawn around its bounds
    w->centralWidget()->setFocusPolicy(Qt::StrongFocus);
    w->centralWidget()->setFocus();
    QTest::keyPress(w->centralWidget(), Qt::Key_Alt, Qt::AltModifier);
    QTest::keyRelease(w->centralWidget(), Qt::Key_Alt, Qt::NoModifier);
    QApplication::processEvents();
    ASSERT_EQ(bar->activeAction(), file);
    const QImage shot = bar->grab().toImage();
    const int y = shot.height() / 2;
    int first = -1, last = -1;
    for (int x = 0; x < shot.width(); ++x)
        if (shot.pixel(x, y) == Hilight) {
            if (first < 0)
                first = x;
            last = x;
        }
    // first item at the bar element's left margin (1) + 4
    EXPECT_EQ(first, 1 + 4);
    const int textWidth = bar->fontMetrics().size(Qt::TextShowMnemonic, file->text()).width();
    EXPECT_EQ(last - first + 1, textWidth + 10);
    EXPECT_EQ(bar->actionGeometry(edit).left(), bar->actionGeometry(file).right() + 1);
    // the band's background is the bar element, not the system's
    EXPECT_EQ(shot.pixel(shot.width() - 3, y), qRgb(230, 230, 230));
    QTest::keyClick(bar, Qt::Key_Escape);
    QApplication::processEvents();

    // Alt+E opens the second drop-down below its button; F10 opens the first
    QTest::keyClick(w->centralWidget(), Qt::Key_E, Qt::AltModifier);
    ASSERT_TRUE(vq::test::waitUntil([&] { return edit->menu()->isVisible(); }));
    EXPECT_EQ(edit->menu()->pos().x(), bar->mapToGlobal(bar->actionGeometry(edit).bottomLeft()).x());
    edit->menu()->hide();
    QApplication::processEvents();
    w->centralWidget()->setFocus();
    QTest::keyClick(w->centralWidget(), Qt::Key_F10);
    ASSERT_TRUE(vq::test::waitUntil([&] { return file->menu()->isVisible(); }));
    file->menu()->hide();
}

TEST_F(SkinWindows, PopupMenuItemsAreOwnerDrawnWithTheShortcutElevenPixelsFromTheRight)
{
    auto w = mainWindow();
    showActive(w.get());
    QMenu *file = w->menuBar()->actions().at(0)->menu();
    file->popup(w->mapToGlobal(QPoint(20, 60)));
    QApplication::processEvents();
    EXPECT_NE(dynamic_cast<TSkinMenuStyle *>(file->style()), nullptr);
    QAction *save = file->actions().at(0);
    const QRect R = file->actionGeometry(save);
    const QImage shot = file->grab().toImage();
    // the item's element frame 1 in its middle, the panel border around
    EXPECT_EQ(shot.pixel(R.left() + 1, R.center().y()), frameColour(9, 1));
    int right = -1;
    for (int x = R.left(); x <= R.right(); ++x)
        for (int yy = R.top() + 2; yy < R.bottom() - 1; ++yy)
            if (shot.pixel(x, yy) == MenuInk)
                right = x;
    EXPECT_LE(right, R.right() - 11);
    EXPECT_GE(right, R.right() - 11 - 3);
    file->hide();

    // a selected item shows frame 4 of the element
    file->popup(w->mapToGlobal(QPoint(20, 60)));
    file->setActiveAction(save);
    QApplication::processEvents();
    const QImage selected = file->grab().toImage();
    EXPECT_EQ(selected.pixel(R.center().x(), R.top() + 5), frameColour(9, 4));
    file->hide();

    // a menu tagged with the skip tag keeps the system look
    QMenu plain;
    plain.setProperty("tag", 99);
    plain.addAction(u"一"_s);
    plain.popup(QPoint(10, 10));
    QApplication::processEvents();
    EXPECT_EQ(dynamic_cast<TSkinMenuStyle *>(plain.style()), nullptr);
    plain.hide();
}

TEST(SkinHitTest, FramePartsAnswerTheWindowSystemCodes)
{
    TFrameGeometry g;
    g.size = {300, 200};
    g.bw = QMargins(6, 24, 5, 4);
    g.MenuHeight = 20;
    const struct { QPoint p; int sizeable, maximised, none; } cases[] = {
        {{150, 100}, HTCLIENT, HTCLIENT, HTCLIENT},      // client
        {{150, 10}, HTCAPTION, HTCAPTION, HTCAPTION},    // title
        {{150, 2}, HTTOP, HTNOWHERE, HTNOWHERE},         // top four rows keep the system's answer
        {{150, 3}, HTTOP, HTNOWHERE, HTNOWHERE},
        {{150, 4}, HTCAPTION, HTCAPTION, HTCAPTION},
        {{150, 30}, HTMENU, HTMENU, HTMENU},             // menu band
        {{5, 30}, HTMENU, HTMENU, HTMENU},               // the band's row of the left border
        {{1, 100}, HTLEFT, HTBORDER, HTBORDER},
        {{5, 100}, HTBORDER, HTBORDER, HTBORDER},        // inside the left border, past the edge
        {{298, 100}, HTRIGHT, HTBORDER, HTBORDER},
        {{150, 198}, HTBOTTOM, HTBORDER, HTBORDER},
        {{1, 1}, HTTOPLEFT, HTNOWHERE, HTNOWHERE},
        {{10, 2}, HTTOPLEFT, HTNOWHERE, HTNOWHERE},
        {{298, 2}, HTTOPRIGHT, HTNOWHERE, HTNOWHERE},
        {{1, 198}, HTBOTTOMLEFT, HTBORDER, HTBORDER},
        {{298, 198}, HTBOTTOMRIGHT, HTBORDER, HTBORDER},
        {{-1, 50}, HTNOWHERE, HTNOWHERE, HTNOWHERE},
    };
    for (const auto &c : cases) {
        g.sizeable = true;
        g.maximized = false;
        EXPECT_EQ(FrameHitTest(g, c.p), c.sizeable) << c.p.x() << "," << c.p.y();
        g.maximized = true;
        EXPECT_EQ(FrameHitTest(g, c.p), c.maximised) << c.p.x() << "," << c.p.y();
        g.maximized = false;
        g.sizeable = false;
        EXPECT_EQ(FrameHitTest(g, c.p), c.none) << c.p.x() << "," << c.p.y();
    }
    // without a menu band the borders below the title are the frame's own
    g.MenuHeight = 0;
    EXPECT_EQ(FrameHitTest(g, {5, 100}), HTBORDER);
    EXPECT_EQ(FrameHitTest(g, {150, 30}), HTCLIENT);
}

TEST_F(SkinWindows, CaptionButtonsAndTheMouseMoveResizeMinimiseAndClose)
{
    auto w = mainWindow();
    w->move(100, 100);
    showActive(w.get());
    TSkinForm *f = manager->FindForm(w.get());
    ASSERT_NE(f, nullptr);
    // the title bar is repainted with the buttons laid out
    w->grab();
    std::map<int, QRect> at; // by action, the visible ones
    for (const auto &b : f->Buttons())
        if (b->visible && !b->data->Map.isNull())
            at[b->data->Action] = b->bounds;
    ASSERT_EQ(at.size(), 3u); // close, maximise (not restore), minimise
    EXPECT_EQ(at[0], QRect(w->width() - 20, 4, 16, 16));
    EXPECT_EQ(at[1], QRect(w->width() - 38, 4, 16, 16));
    EXPECT_EQ(at[2], QRect(w->width() - 56, 4, 16, 16));
    EXPECT_EQ(f->HitTest(at[0].center()), HTCAPTION);

    // drag the title: the window follows
    const QPoint start = w->pos();
    QTest::mousePress(w.get(), Qt::LeftButton, {}, QPoint(100, 12));
    QTest::mouseMove(w.get(), QPoint(130, 32));
    QTest::mouseRelease(w.get(), Qt::LeftButton, {}, QPoint(130, 32));
    EXPECT_EQ(w->pos(), start + QPoint(30, 20));

    // drag the bottom-right corner: the window grows
    const QSize size = w->size();
    const QPoint corner(w->width() - 2, w->height() - 2);
    QTest::mousePress(w.get(), Qt::LeftButton, {}, corner);
    QTest::mouseMove(w.get(), corner + QPoint(40, 25));
    QTest::mouseRelease(w.get(), Qt::LeftButton, {}, corner + QPoint(40, 25));
    EXPECT_EQ(w->size(), size + QSize(40, 25));

    // a press on a button released outside it does nothing
    w->grab();
    for (const auto &b : f->Buttons())
        if (b->visible && !b->data->Map.isNull())
            at[b->data->Action] = b->bounds;
    QTest::mousePress(w.get(), Qt::LeftButton, {}, at[2].center());
    QTest::mouseRelease(w.get(), Qt::LeftButton, {}, QPoint(150, 12));
    EXPECT_FALSE(w->isMinimized());
    // minimise
    QTest::mouseClick(w.get(), Qt::LeftButton, {}, at[2].center());
    EXPECT_TRUE(w->windowState() & Qt::WindowMinimized);
    w->showNormal();
    showActive(w.get());
    // maximise: the restore button takes the maximise button's place
    QTest::mouseClick(w.get(), Qt::LeftButton, {}, at[1].center());
    EXPECT_TRUE(w->windowState() & Qt::WindowMaximized);
    w->grab();
    bool restoreShows = false;
    for (const auto &b : f->Buttons())
        if (b->visible && b->data->Action == 1 && b->data->Visibility == 1)
            restoreShows = true;
    EXPECT_TRUE(restoreShows);
    w->showNormal();
    showActive(w.get());
    // a double click on the title maximises, another restores
    QTest::mouseDClick(w.get(), Qt::LeftButton, {}, QPoint(100, 12));
    EXPECT_TRUE(w->windowState() & Qt::WindowMaximized);
    QTest::mouseDClick(w.get(), Qt::LeftButton, {}, QPoint(100, 12));
    EXPECT_FALSE(w->windowState() & Qt::WindowMaximized);
    showActive(w.get());
    w->grab();
    for (const auto &b : f->Buttons())
        if (b->visible && !b->data->Map.isNull())
            at[b->data->Action] = b->bounds;
    // a right click on the title opens the system menu
    QTest::mouseClick(w.get(), Qt::RightButton, {}, QPoint(100, 12));
    ASSERT_NE(f->SysMenu(), nullptr);
    EXPECT_TRUE(f->SysMenu()->isVisible());
    EXPECT_EQ(f->SysMenu()->actions().last()->text(), u"关闭(&C)"_s);
    f->SysMenu()->hide();
    // close
    QTest::mouseClick(w.get(), Qt::LeftButton, {}, at[0].center());
    EXPECT_FALSE(w->isVisible());
}

} // namespace

namespace {

// A dialog placed by coordinates (no layout) keeps its controls where they
// were on the client area: they move with the client origin and back.
TEST_F(SkinWindows, ControlsOfAWindowWithoutLayoutMoveWithTheClientOrigin)
{
    QDialog dialog;
    dialog.setFixedSize(200, 120);
    auto *label = new QLabel(u"标题"_s, &dialog);
    label->setGeometry(0, 0, 200, 30);
    showActive(&dialog);
    ASSERT_NE(manager->FindForm(&dialog), nullptr);
    EXPECT_EQ(dialog.size(), QSize(211, 148));
    EXPECT_EQ(label->pos(), QPoint(6, 24));
    // the frame is painted over whatever the window paints itself
    const QImage shot = dialog.grab().toImage();
    EXPECT_EQ(shot.pixel(2, 60), frameColour(1, 1));
    data.SetActive(false);
    settle();
    EXPECT_EQ(dialog.size(), QSize(200, 120));
    EXPECT_EQ(label->pos(), QPoint(0, 0));
}

} // namespace

namespace {

// Where frameless windows cannot be moved or shaped the window keeps the
// system frame and size, and only the menus take the skin.
TEST_F(SkinWindows, WithoutFramelessSupportOnlyTheMenusAreSkinned)
{
    SetPlatformFrameSupport(0);
    auto w = mainWindow();
    showActive(w.get());
    SetPlatformFrameSupport(-1);
    TSkinForm *f = manager->FindForm(w.get());
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->sMainMenu);
    EXPECT_FALSE(w->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(w->size(), QSize(400, 300));
    EXPECT_EQ(w->contentsMargins(), QMargins());
    EXPECT_EQ(f->HitTest(QPoint(100, 10)), HTCLIENT);
    QMenu *file = w->menuBar()->actions().at(0)->menu();
    file->popup(w->mapToGlobal(QPoint(20, 60)));
    QApplication::processEvents();
    EXPECT_NE(dynamic_cast<TSkinMenuStyle *>(file->style()), nullptr);
    file->hide();
}

// Resting on the close button shows its hint after two hint pauses.
TEST_F(SkinWindows, CaptionButtonHintShowsAfterTheHintPause)
{
    auto w = mainWindow();
    showActive(w.get());
    TSkinForm *f = manager->FindForm(w.get());
    ASSERT_NE(f, nullptr);
    w->grab();
    QRect close;
    for (const auto &b : f->Buttons())
        if (b->visible && b->data->Action == 0)
            close = b->bounds;
    ASSERT_FALSE(close.isEmpty());
    QCursor::setPos(w->mapToGlobal(close.center()));
    QTest::mouseMove(w.get(), close.center());
    ASSERT_NE(f->ActiveBtn, nullptr);
    EXPECT_EQ(f->ActiveBtn->state, 3);
    QTest::qWait(300); // at most two ticks, below the pause: no hint yet
    EXPECT_FALSE(QToolTip::isVisible());
    // The pauses are counted in ticks, which a busy machine delays.
    ASSERT_TRUE(vq::test::waitUntil([&] { return QToolTip::isVisible(); }));
    EXPECT_EQ(QToolTip::text(), u"Close"_s);
    QTest::mouseMove(w.get(), QPoint(150, 100));
    f->HideHint();
}

} // namespace

namespace {

// A part parented into a skinned window later has its menus skinned by
// AddNestForm; an unskinned parent or no part does nothing.
TEST_F(SkinWindows, AddNestFormSkinsTheMenusOfTheNestedPart)
{
    auto w = mainWindow();
    showActive(w.get());
    auto *page = new QWidget;
    auto *menu = new QMenu(page);
    menu->setProperty("tag", 99);
    menu->ensurePolished();
    EXPECT_EQ(dynamic_cast<TSkinMenuStyle *>(menu->style()), nullptr);
    menu->setProperty("tag", 0);
    QWidget unskinned;
    manager->AddNestForm(&unskinned, page);
    manager->AddNestForm(w.get(), nullptr);
    EXPECT_EQ(dynamic_cast<TSkinMenuStyle *>(menu->style()), nullptr);
    w->setCentralWidget(page);
    manager->AddNestForm(w.get(), page);
    EXPECT_NE(dynamic_cast<TSkinMenuStyle *>(menu->style()), nullptr);
}

} // namespace

TEST_F(SkinWindows, WindowDestroyedWhileAnActionIsQueuedLeavesTheOthersSkinned)
{
    auto a = mainWindow();
    showActive(a.get());
    ASSERT_NE(manager->FindForm(a.get()), nullptr);

    // Off, then a second window shows while the skin is off and the first
    // is hidden: switching on skins only the second.
    data.SetActive(false);
    settle();
    a->hide();
    auto b = mainWindow();
    showActive(b.get());
    data.SetActive(true);
    settle();
    ASSERT_NE(manager->FindForm(b.get()), nullptr);
    EXPECT_EQ(manager->FindForm(a.get()), nullptr);

    // The first window's end must not take the second's skinner with it.
    a.reset();
    QApplication::processEvents();
    ASSERT_NE(manager->FindForm(b.get()), nullptr);
    EXPECT_TRUE(b->windowFlags().testFlag(Qt::FramelessWindowHint));

    // A window that goes while a re-skin is queued.
    data.LoadFromStream(FixtureSkin(9, 30));
    EXPECT_TRUE(manager->ActionPending());
    b.reset();
    settle();
    EXPECT_EQ(changed, 3);
    EXPECT_EQ(manager->FormCount(), 0);
}

TEST_F(SkinWindows, ClientSizeHoldsOverManySkinCycles)
{
    auto w = mainWindow({437, 291});
    showActive(w.get());
    for (int i = 0; i < 4; ++i) {
        data.LoadFromStream(FixtureSkin(i % 2 ? 9 : 6, i % 2 ? 30 : 24));
        settle();
        EXPECT_EQ(w->contentsRect().size(), QSize(437, 291)) << i;
        data.SetActive(false);
        settle();
        EXPECT_EQ(w->size(), QSize(437, 291)) << i;
        data.SetActive(true);
        settle();
        EXPECT_EQ(w->contentsRect().size(), QSize(437, 291)) << i;
    }
}

TEST_F(SkinWindows, SkinOffWhileMaximisedRestoresTheClientSizeLater)
{
    auto w = mainWindow();
    showActive(w.get());
    w->showMaximized();
    QApplication::processEvents();
    ASSERT_TRUE(w->isMaximized());
    data.SetActive(false);
    settle();
    w->showNormal();
    QApplication::processEvents();
    EXPECT_EQ(w->size(), QSize(400, 300));

    data.SetActive(true);
    settle();
    w->showMaximized();
    QApplication::processEvents();
    data.SetActive(false);
    settle();
    data.SetActive(true);
    settle();
    w->showNormal();
    QApplication::processEvents();
    EXPECT_EQ(w->contentsRect().size(), QSize(400, 300));
}
