// SPDX-License-Identifier: GPL-3.0-or-later
// The skins shipped in resources/Skins decode completely, and none takes the
// default skin's name (which stands for the native look).
#include "SkinData.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace vq::skin;
using namespace Qt::StringLiterals;

TEST(ShippedSkins, EveryShippedSkinDecodes)
{
    const QDir dir(QStringLiteral(VQ_SOURCE_DIR) + u"/resources/Skins"_s);
    const QStringList files = dir.entryList({u"*.skn"_s}, QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), 2);
    EXPECT_FALSE(files.contains(u"系统默认.skn"_s));
    for (const QString &name : files) {
        SCOPED_TRACE(name.toStdString());
        TSkinData skin;
        skin.LoadFromFile(dir.filePath(name));
        ASSERT_FALSE(skin.Empty) << skin.LastError().toStdString();
        EXPECT_EQ(skin.SkinName + u".skn"_s, name);
        for (int i = 1; i <= 4; ++i) {
            ASSERT_FALSE(skin.border[size_t(i)]->Map.isNull()) << i;
            EXPECT_EQ(skin.border[size_t(i)]->frame, 2);
        }
        EXPECT_EQ(skin.border[3]->Map.height() / 2, 30); // title bar height
        EXPECT_FALSE(skin.Button->Map.isNull());
        EXPECT_EQ(skin.Button->checkframe, 4);
        EXPECT_EQ(skin.Button->radioframe, 4);
        int captionButtons = 0;
        for (const auto &b : skin.SysBtn)
            captionButtons += !b->Map.isNull();
        EXPECT_EQ(captionButtons, 4); // close, maximise, restore, minimise
        const std::initializer_list<const TDataSkinObject *> elements = {
            skin.tab.get(),     skin.TabSheet.get(),    skin.progress.get(),   skin.SArrow.get(),
            skin.HBar.get(),    skin.VBar.get(),        skin.HSlider.get(),    skin.VSlider.get(),
            skin.combox.get(),  skin.comboxarrow.get(), skin.Header.get(),     skin.MenuItem.get(),
            skin.Menubar.get(), skin.StatusBar.get(),   skin.Toolbarbtn.get(), skin.Toolbar.get()};
        for (const TDataSkinObject *o : elements) {
            ASSERT_NE(o, nullptr);
            EXPECT_FALSE(o->Map.isNull()) << o->IDName.toStdString();
            EXPECT_EQ(o->Map.width() % qMax(1, o->frame), 0) << o->IDName.toStdString();
        }
        EXPECT_EQ(skin.SArrow->Map.width(), 23 * skin.SArrow->Map.height());
    }
}
