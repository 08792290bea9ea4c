// SPDX-License-Identifier: GPL-3.0-or-later
// The skins shipped in resources/Skins decode completely, and none takes the
// default skin's name (which stands for the native look).
#include "SkinData.h"
#include "WinSkinForm.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPainter>

#include <cstdio>

#include <gtest/gtest.h>

using namespace vq::skin;
using namespace Qt::StringLiterals;

// Takes its list from the folder itself, so a skin added there is checked without a change here.
// Each file is loaded into a fresh TSkinData and then examined element by element.
TEST(ShippedSkins, EveryShippedSkinDecodes)
{
    const QDir dir(QStringLiteral(VQ_SOURCE_DIR) + u"/resources/Skins"_s);
    const QStringList files = dir.entryList({u"*.skn"_s}, QDir::Files, QDir::Name);
    // An empty or wrongly located folder would otherwise pass, since the loop would have nothing
    // to check.
    ASSERT_GE(files.size(), 2);
    EXPECT_FALSE(files.contains(u"系统默认.skn"_s));
    for (const QString &name : files) {
        SCOPED_TRACE(name.toStdString());
        TSkinData skin;
        skin.LoadFromFile(dir.filePath(name));
        // The checks below reach through the skin's elements, so a skin that did not load ends the
        // whole test, and the files after it by name are not looked at in that run.
        ASSERT_FALSE(skin.Empty) << skin.LastError().toStdString();
        // The name held by the skin has no extension: 青瓷.skn has to load as 青瓷.
        EXPECT_EQ(skin.SkinName + u".skn"_s, name);
        // The four window sides use indexes 1 to 4; index 0 is not examined.
        for (int i = 1; i <= 4; ++i) {
            ASSERT_FALSE(skin.border[size_t(i)]->Map.isNull()) << i;
            EXPECT_EQ(skin.border[size_t(i)]->frame, 2);
        }
        // The two frames of this side share the map's height, so a map 60 high gives a title bar
        // of 30.
        EXPECT_EQ(skin.border[3]->Map.height() / 2, 30); // title bar height
        EXPECT_FALSE(skin.Button->Map.isNull());
        EXPECT_EQ(skin.Button->checkframe, 4);
        EXPECT_EQ(skin.Button->radioframe, 4);
        // their own marks, not the controls' (a strip whose choice does not
        // show would have been dropped)
        EXPECT_FALSE(skin.Button->CheckMap.isNull());
        EXPECT_FALSE(skin.Button->RadioMap.isNull());
        int captionButtons = 0;
        // Each comparison adds 0 or 1, so this counts the buttons that have a picture, wherever
        // they stand in SysBtn.
        for (const auto &b : skin.SysBtn)
            captionButtons += !b->Map.isNull();
        EXPECT_EQ(captionButtons, 4); // close, maximise, restore, minimise
        EXPECT_TRUE(FrameUsable(skin));
        const std::initializer_list<const TDataSkinObject *> elements = {
            skin.tab.get(),     skin.TabSheet.get(),    skin.progress.get(),   skin.SArrow.get(),
            skin.HBar.get(),    skin.VBar.get(),        skin.HSlider.get(),    skin.VSlider.get(),
            skin.combox.get(),  skin.comboxarrow.get(), skin.Header.get(),     skin.MenuItem.get(),
            skin.Menubar.get(), skin.StatusBar.get(),   skin.Toolbarbtn.get(), skin.Toolbar.get()};
        for (const TDataSkinObject *o : elements) {
            ASSERT_NE(o, nullptr);
            EXPECT_FALSE(o->Map.isNull()) << o->IDName.toStdString();
            // Frames lie side by side and must divide the width without a remainder. qMax keeps a
            // frame count of 0 from dividing by zero.
            EXPECT_EQ(o->Map.width() % qMax(1, o->frame), 0) << o->IDName.toStdString();
        }
        // Arrow frames are square: with a height of 16 the strip has to be 23 * 16 = 368 wide.
        EXPECT_EQ(skin.SArrow->Map.width(), 23 * skin.SArrow->Map.height());
    }
}

// Run by hand: --gtest_also_run_disabled_tests --gtest_filter=*Benchmark*
TEST(ShippedSkins, DISABLED_Benchmark)
{
    const QString file = QStringLiteral(VQ_SOURCE_DIR) + u"/resources/Skins/青瓷.skn"_s;
    QElapsedTimer t;
    t.start();
    constexpr int rounds = 200;
    for (int i = 0; i < rounds; ++i) {
        // A new object each round makes every round pay for the file read and the decoding as
        // well.
        TSkinData skin;
        skin.LoadFromFile(file);
        ASSERT_FALSE(skin.Empty);
    }
    std::printf("skin load and decode: %.2f ms each\n", double(t.nsecsElapsed()) / 1e6 / rounds);
    TSkinData skin;
    skin.LoadFromFile(file);
    QImage target(400, 300, QImage::Format_RGB32);
    QPainter p(&target);
    t.restart();
    // The frame number runs 1 to 5 and starts over: i = 4 draws frame 5, i = 5 draws frame 1.
    for (int i = 0; i < 1000; ++i)
        DrawSkinElement(p, QRect(0, 0, 400, 300), skin.Button->Map, false, false, true, 5, 1 + i % 5, skin.Button->r);
    std::printf("400 x 300 colour-keyed nine-slice: %.3f ms each\n", double(t.nsecsElapsed()) / 1e6 / 1000);
    t.restart();
    // The red part runs from 0 to 199, so no two successive calls ask for the same gradient; the
    // series repeats after 200 calls.
    for (int i = 0; i < 1000; ++i)
        FillGradient(p, QRect(0, 0, 400, 300), RGBColor(250, 250, 250), true, RGBColor(i % 200, 90, 60));
    std::printf("400 x 300 gradient, new ramp each time: %.3f ms each\n", double(t.nsecsElapsed()) / 1e6 / 1000);
}
