// SPDX-License-Identifier: GPL-3.0-or-later
// MDI frames and children under a skin: a child of an MDI area wears the
// skinned frame while it is normal and keeps its client size, has the
// system's look maximised (its buttons in the frame's menu bar) and
// minimised, can be dragged by its skinned title, and the frame's area loses
// its scroll bars unless the skin keeps them.
#include "ActiveSkinFixture.h"
#include "Screenshot.h"
#include "SkinFixtures.h"
#include "WinSkinAttach.h"
#include "WinSkinForm.h"
#include "WinSkinManage.h"

#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace vq::skin;
using namespace vq::skin::test;

namespace {

constexpr QRgb MdiFace = qRgb(200, 200, 200);

// Borders: left 6, right 5, title `title`, bottom 4.
QByteArray MdiSkin(int title)
{
    SkinBuilder b;
    b.text(u"[TitlebarSkin]\nSkinName=mdi\n[Personality]\n"_s);
    for (const QString &border : {u"Left"_s, u"Right"_s, u"Top"_s, u"Bottom"_s})
        b.text(u"%1=%2.bmp\n%1Frame=2\n"_s.arg(border, border.toLower()));
    b.text(u"[Colours]\nButtonFace=200,200,200\n"_s);
    b.bitmap(u"left.bmp"_s, frameStrip(1, 2, 6, 40));
    b.bitmap(u"right.bmp"_s, frameStrip(2, 2, 5, 40));
    b.bitmap(u"top.bmp"_s, stackedStrip(3, 2, 60, title));
    b.bitmap(u"bottom.bmp"_s, stackedStrip(4, 2, 60, 4));
    b.closeButton();
    return b.build();
}

class SkinMdi : public ActiveSkinTest
{
protected:
    // The frame and one child, shown while no skin is on.
    void SetUp() override
    {
        frame.menuBar()->addMenu(u"窗口(&W)"_s)->addAction(u"层叠"_s);
        area = new QMdiArea;
        frame.setCentralWidget(area);
        auto *form = new QWidget;
        auto *layout = new QVBoxLayout(form);
        edit = new QLineEdit;
        layout->addWidget(edit);
        layout->addWidget(new QLabel(u"子窗口"_s));
        child = area->addSubWindow(form);
        child->setWindowTitle(u"通讯录"_s);
        child->resize(260, 180);
        frame.resize(700, 500);
        TSkinManage::Instance(); // as at the program's start: before the first window
        showActive(&frame);
        systemMargins = child->contentsMargins();
        client = child->widget()->size();
    }
    void skin(int title = 24)
    {
        activate(MdiSkin(title));
        QApplication::processEvents();
    }
    // The child's client rectangle inside the sub-window.
    QRect clientRect() const { return child->widget()->geometry(); }

    QMainWindow frame;
    QMdiArea *area = nullptr;
    QMdiSubWindow *child = nullptr;
    QLineEdit *edit = nullptr;
    QMargins systemMargins;
    QSize client;
};

} // namespace

TEST_F(SkinMdi, ChildWearsTheSkinnedFrameAndKeepsItsClientSize)
{
    ASSERT_GT(systemMargins.top(), 16);
    skin(16); // a title lower than the system's: a band keeps the client in place
    TSkinForm *f = manager->FindForm(child);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->FormStyle, sfsMDIChild);
    EXPECT_EQ(manager->FindForm(&frame)->FormStyle, sfsMDIform);
    EXPECT_EQ(manager->FindForm(&frame)->ClientHwnd(), area);
    EXPECT_EQ(manager->ClientHwnd(), area);
    EXPECT_EQ(manager->GetMDIChildNum(), 1);
    EXPECT_TRUE(f->sMainMenu);
    EXPECT_TRUE(child->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(f->bw, QMargins(6, 16, 5, 4));
    const int band = systemMargins.top() - 16;
    EXPECT_EQ(f->MenuHeight, band);
    EXPECT_EQ(clientRect(), QRect(QPoint(6, 16 + band), client));
    EXPECT_EQ(child->size(), client.grownBy(QMargins(6, 16 + band, 5, 4)));
    // Its controls are skinned by its own skinner.
    EXPECT_NE(f->Controllist()->SkinnerOf(edit), nullptr);

    const QImage shot = child->grab().toImage();
    EXPECT_EQ(shot.pixel(2, child->height() / 2), frameColour(1, 1));
    EXPECT_EQ(shot.pixel(child->width() - 2, child->height() / 2), frameColour(2, 1));
    EXPECT_EQ(shot.pixel(child->width() / 2, child->height() - 2), frameColour(4, 1));
    EXPECT_EQ(shot.pixel(child->width() / 2, 1), frameColour(3, 1));
    EXPECT_EQ(shot.pixel(child->width() / 2, 16 + band / 2), MdiFace); // the band

    // Off again: the system frame and the same client size.
    data.SetActive(false);
    settle();
    EXPECT_EQ(manager->FindForm(child), nullptr);
    EXPECT_FALSE(child->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(child->layout()->contentsMargins(), QMargins());
    EXPECT_EQ(child->widget()->size(), client);
    EXPECT_EQ(child->size(), client.grownBy(systemMargins));
}

TEST_F(SkinMdi, ATitleAsHighAsTheSystemsNeedsNoBand)
{
    skin(systemMargins.top() + 2);
    TSkinForm *f = manager->FindForm(child);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->MenuHeight, 0);
    EXPECT_EQ(clientRect(), QRect(QPoint(6, systemMargins.top() + 2), client));
    // A new skin with another title re-frames the child around the same client.
    data.LoadFromStream(MdiSkin(12));
    settle();
    EXPECT_EQ(f->MenuHeight, systemMargins.top() - 12);
    EXPECT_EQ(clientRect(), QRect(QPoint(6, systemMargins.top()), client));
}

TEST_F(SkinMdi, MaximisedAndMinimisedChildHaveTheSystemLook)
{
    skin();
    TSkinForm *f = manager->FindForm(child);
    ASSERT_NE(f, nullptr);
    child->showMaximized();
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_TRUE(child->isMaximized());
    EXPECT_FALSE(child->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_FALSE(f->sMainMenu);
    EXPECT_TRUE(manager->MDIMax());
    // the toolkit put the child's buttons into the frame's menu bar
    EXPECT_NE(frame.menuBar()->cornerWidget(Qt::TopRightCorner), nullptr);
    EXPECT_EQ(child->layout()->contentsMargins(), QMargins());

    child->showNormal();
    QApplication::processEvents();
    EXPECT_FALSE(manager->MDIMax());
    EXPECT_TRUE(f->sMainMenu);
    EXPECT_TRUE(child->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(clientRect(), QRect(QPoint(6, 24 + f->MenuHeight), client));

    child->showMinimized();
    QApplication::processEvents();
    EXPECT_FALSE(child->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_FALSE(f->sMainMenu);
    EXPECT_GT(child->height(), 0); // the system's minimised title shows
    child->showNormal();
    QApplication::processEvents();
    EXPECT_TRUE(f->sMainMenu);
    EXPECT_EQ(child->widget()->size(), client);
}

TEST_F(SkinMdi, DraggingTheSkinnedTitleMovesTheChildInsideTheArea)
{
    skin();
    ASSERT_NE(manager->FindForm(child), nullptr);
    child->move(10, 10);
    const QPoint start = child->pos();
    QTest::mousePress(child, Qt::LeftButton, {}, QPoint(60, 12));
    QTest::mouseMove(child, QPoint(100, 42));
    QTest::mouseRelease(child, Qt::LeftButton, {}, QPoint(100, 42));
    EXPECT_EQ(child->pos(), start + QPoint(40, 30));
    EXPECT_EQ(child->widget()->size(), client);
}

TEST_F(SkinMdi, FrameAreaScrollBarsAndTheChildBorderOption)
{
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    data.Options |= SetOf({xoMDIChildBorder});
    skin();
    // no room for the area's scroll bars in the skinned frame
    EXPECT_EQ(area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(area->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // the child keeps the system frame, its controls take the skin
    TSkinForm *f = manager->FindForm(child);
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->sMainMenu);
    EXPECT_FALSE(child->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(child->contentsMargins(), systemMargins);
    EXPECT_NE(f->Controllist()->SkinnerOf(edit), nullptr);
    data.SetActive(false);
    settle();
    EXPECT_EQ(area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(area->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);

    // A skin whose options keep the area's scroll bars leaves them alone.
    data.Options = SetOf({xoMDIScrollbar});
    data.SetActive(true);
    settle();
    ASSERT_NE(manager->FindForm(&frame), nullptr);
    EXPECT_EQ(area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_TRUE(child->windowFlags().testFlag(Qt::FramelessWindowHint));
}

TEST_F(SkinMdi, AChildOpenedUnderTheSkinIsSkinnedAsItShows)
{
    skin();
    auto *second = area->addSubWindow(new QLabel(u"第二个"_s));
    second->resize(200, 120);
    second->show();
    QApplication::processEvents();
    TSkinForm *f = manager->FindForm(second);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->FormStyle, sfsMDIChild);
    EXPECT_TRUE(second->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(second->widget()->pos(), QPoint(6, 24 + f->MenuHeight));
    EXPECT_EQ(manager->GetMDIChildNum(), 2);
    // The active child's frame shows the active state, the other one's not.
    area->setActiveSubWindow(second);
    QApplication::processEvents();
    EXPECT_EQ(second->grab().toImage().pixel(2, 60), frameColour(1, 1));
    EXPECT_EQ(child->grab().toImage().pixel(2, 60), frameColour(1, 2));
    // A press on the other one's title makes it the active child.
    QTest::mouseClick(child, Qt::LeftButton, {}, QPoint(60, 12));
    QApplication::processEvents();
    EXPECT_EQ(area->activeSubWindow(), child);
    EXPECT_EQ(second->grab().toImage().pixel(2, 60), frameColour(1, 2));
    EXPECT_EQ(child->grab().toImage().pixel(2, 60), frameColour(1, 1));
    // A right press there opens no system menu.
    QTest::mouseClick(child, Qt::RightButton, {}, QPoint(60, 12));
    EXPECT_EQ(manager->FindForm(child)->SysMenu(), nullptr);
    delete second;
    QApplication::processEvents();
    EXPECT_EQ(manager->GetMDIChildNum(), 1);
}

// The frame and two children, one of them active, under a shipped skin.
TEST_F(SkinMdi, ScreenshotUnderAShippedSkin)
{
    QFile file(QStringLiteral(VQ_SOURCE_DIR) + u"/resources/Skins/青瓷.skn"_s);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    activate(file.readAll());
    frame.setWindowTitle(u"多文档窗口"_s);
    auto *second = area->addSubWindow(new QLabel(u"  第二个子窗口  "_s));
    second->setWindowTitle(u"短语库"_s);
    second->resize(240, 150);
    second->move(300, 160);
    second->show();
    child->move(20, 20);
    area->setActiveSubWindow(child);
    QApplication::processEvents();
    ASSERT_NE(manager->FindForm(second), nullptr);
    vq::test::screenshot(&frame, u"skin_mdi"_s);
}
