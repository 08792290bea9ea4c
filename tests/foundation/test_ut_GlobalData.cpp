// SPDX-License-Identifier: GPL-3.0-or-later
#include "ut_GlobalData.h"

#include "QtPrinters.h"
#include "TestProgramFolder.h"
#include "ut_Base.h"
#include "ut_Vorqline.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Fixture for the picture lists. AppPath points to the test's own folder, and the bitmaps go into
// its images folder, where the loader finds them by bare file name.
class GlobalDataTest : public vq::test::ProgramFolderTest
{
protected:
    void SetUp() override
    {
        AppPath = folder.path();
        // QImage::save creates no folders, so this one must exist before saveBitmap is used.
        QDir().mkpath(folder.file(u"images"_s));
    }

    // A bitmap with a frame colour at the top-left pixel (the transparent
    // colour) and two halves of other colours.
    void saveBitmap(const QString &name, int w, int h, QColor left = Qt::red, QColor right = Qt::blue)
    {
        // This format has no alpha, so a transparent pixel seen in a list later was made so by the
        // loader.
        QImage img(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                img.setPixelColor(x, y, x < w / 2 ? left : right);
        // The corner gets a colour of its own. If it had the left half's colour, that whole half
        // would turn transparent and the colour checks would fail.
        img.setPixelColor(0, 0, Qt::magenta);
        // A failed assertion leaves only this helper; the test goes on and fails at its own
        // checks.
        ASSERT_TRUE(img.save(folder.file(u"images/"_s + name), "BMP"));
    }
};

TEST_F(GlobalDataTest, MissingPicturesKeepTheIndexesOfLaterOnes)
{
    saveBitmap(u"a.bmp"_s, 32, 32, Qt::red, Qt::red);
    saveBitmap(u"c.bmp"_s, 32, 32, Qt::green, Qt::green);
    TImageList list(32, 32);
    TGlobalData::LoadImagesFromFile(list, {u"a.bmp"_s, u"missing.bmp"_s, u"c.bmp"_s});
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Image(0).pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(list.Image(1).pixelColor(5, 5).alpha(), 0); // blank in place of the missing one
    EXPECT_EQ(list.Image(2).pixelColor(5, 5), QColor(Qt::green));

    // A second load replaces position by position.
    TGlobalData::LoadImagesFromFile(list, {u"c.bmp"_s});
    // One name loaded into a list of three replaces index 0 and leaves the others, so the count
    // stays 3.
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Image(0).pixelColor(5, 5), QColor(Qt::green));
}

TEST_F(GlobalDataTest, BitmapsFitTheirCell)
{
    // 64x64 is larger than the cell both ways and is halved: red fills columns 0 to 15 and blue 16
    // to 31, so the checks at 8 and 24 fall in the middle of each half.
    saveBitmap(u"big.bmp"_s, 64, 64);
    // 40x20 is wider than the cell but not higher, so it is cut at column 32. Its colours meet at
    // column 20, which puts 10 in red and 25 in blue, and rows 20 to 31 stay empty.
    saveBitmap(u"wide.bmp"_s, 40, 20);
    TImageList list(32, 32);
    TGlobalData::LoadImagesFromFile(list, {u"big.bmp"_s, u"wide.bmp"_s});
    ASSERT_EQ(list.Count(), 2);

    const QImage big = list.Image(0); // shrunk: both halves still show
    EXPECT_EQ(big.size(), QSize(32, 32));
    EXPECT_EQ(big.pixelColor(8, 16), QColor(Qt::red));
    EXPECT_EQ(big.pixelColor(24, 16), QColor(Qt::blue));
    EXPECT_EQ(big.pixelColor(0, 0).alpha(), 0); // the top-left colour is transparent

    const QImage wide = list.Image(1); // not both larger: cut at the cell, not shrunk
    EXPECT_EQ(wide.size(), QSize(32, 32));
    EXPECT_EQ(wide.pixelColor(10, 10), QColor(Qt::red));
    EXPECT_EQ(wide.pixelColor(25, 10), QColor(Qt::blue));
    EXPECT_EQ(wide.pixelColor(10, 25).alpha(), 0); // below the bitmap
}

TEST_F(GlobalDataTest, StartsWithoutAnyImagesFolder)
{
    // With the folder gone no picture file can be found, yet the lists must keep their full
    // length, as callers pick images by index.
    QDir(folder.file(u"images"_s)).removeRecursively();
    TGlobalData data;
    EXPECT_EQ(data.il_ToolbarIcons3.Count(), 13);
    EXPECT_EQ(data.il_ToolIcons.Count(), 7);
    EXPECT_EQ(data.il_CardListTool.Count(), 3);
    EXPECT_EQ(data.il_CardSelect.Count(), 3);
    EXPECT_EQ(data.il_ListTool.Count(), 3);
    EXPECT_EQ(data.il_ListStates.Count(), 0);
    EXPECT_EQ(data.il_ListIcons.Count(), 3);
    // A blank entry has its list's own cell size, so the layout does not depend on the files being
    // there.
    EXPECT_EQ(data.il_CardListTool.Image(0).size(), QSize(100, 26));
    EXPECT_EQ(data.il_CardSelect.Image(2).size(), QSize(64, 26));
}

TEST_F(GlobalDataTest, ListsTakeTheirNamedFiles)
{
    // The file stands for index 1 of il_ListTool. With no other file saved, index 0 stays blank,
    // which shows that the picture went to its own place and not to the first free one.
    saveBitmap(u"关闭列表.bmp"_s, 100, 26, Qt::yellow, Qt::yellow);
    TGlobalData data;
    // The centre of a 100x26 cell, away from the corner pixel whose colour is made transparent.
    EXPECT_EQ(data.il_ListTool.Image(1).pixelColor(50, 13), QColor(Qt::yellow));
    EXPECT_EQ(data.il_ListTool.Image(0).pixelColor(50, 13).alpha(), 0);
}

TEST_F(GlobalDataTest, ResourceBitmaps)
{
    TImageList checks(16, 16);
    TGlobalData::LoadImagesFromRes(checks, {u"UNCHECKED"_s, u"CHECKED"_s});
    ASSERT_EQ(checks.Count(), 2);
    // Two equal images would mean that the names were not told apart.
    EXPECT_NE(checks.Image(0), checks.Image(1));
    EXPECT_EQ(checks.Image(0).pixelColor(0, 0).alpha(), 0);
    // A missing picture file leaves a blank, but a missing resource throws.
    EXPECT_THROW(TGlobalData::LoadImagesFromRes(checks, {u"NO_SUCH_BITMAP"_s}), vq::ResourceNotFound);
}

} // namespace
