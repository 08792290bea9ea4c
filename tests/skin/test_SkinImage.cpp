// SPDX-License-Identifier: GPL-3.0-or-later
#include "ImgUtil.h"
#include "SkinDraw.h"
#include "SkinObjects.h"

#include "SkinFixtures.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <limits>

using namespace vq::skin;
using namespace vq::skin::test;

namespace {

QImage canvas(int w, int h, QRgb fill = qRgb(1, 2, 3))
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(fill);
    return image;
}

QRgb at(const QImage &image, int x, int y) { return image.pixel(x, y) | 0xFF000000u; }

// Which columns of a strip the destination's pixels came from: frameStrip
// colours tell the frame, so a column index comes from a ramp strip instead.
QImage columnStrip(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
            image.setPixel(x, y, qRgb(x, y, 50));
    return image;
}

} // namespace

TEST(SkinColour, BlendAndSaturation)
{
    // 15 % grey and 85 % colour (per mille from 100 on); 50 is half and half.
    EXPECT_EQ(BlendColor(0x808080, RGBColor(0, 0, 255), 150), RGBColor(19, 19, 236));
    EXPECT_EQ(BlendColor(RGBColor(200, 0, 100), RGBColor(0, 100, 0), 50), RGBColor(100, 50, 50));
    EXPECT_EQ(BlendColor(SysColor(5), clBlack, 50), RGBColor(128, 128, 128)); // system white resolved
    EXPECT_EQ(ColorSaturation(RGBColor(255, 0, 0)), 255);
    EXPECT_EQ(ColorSaturation(RGBColor(128, 128, 128)), 200);
    EXPECT_EQ(ColorSaturation(clWhite), 0);
    EXPECT_EQ(ColorSaturation(RGBColor(200, 100, 100)), 128); // 127.5 rounds to even
}

TEST(SkinColour, Ramps)
{
    const auto ramp = [](int count, TColor from, TColor to) { return RampColors(GetRamp(count, from, to)); };
    EXPECT_EQ(ramp(2, clBlack, clWhite), (std::vector<TColor>{clBlack, clWhite}));
    EXPECT_EQ(ramp(3, clBlack, clWhite), (std::vector<TColor>{clBlack, RGBColor(128, 128, 128), clWhite}));
    EXPECT_EQ(ramp(1, clBlack, RGBColor(100, 0, 0)), std::vector<TColor>{RGBColor(50, 0, 0)});
    // A falling ramp ends at its end colour, and is found again in the cache.
    const int slot = GetRamp(10, RGBColor(200, 0, 0), clBlack);
    EXPECT_EQ(RampColors(slot).back(), clBlack);
    EXPECT_EQ(RampColors(slot).front(), RGBColor(200, 0, 0));
    EXPECT_EQ(GetRamp(10, RGBColor(200, 0, 0), clBlack), slot);
    // Same ends, another count: another ramp.
    EXPECT_NE(GetRamp(11, RGBColor(200, 0, 0), clBlack), slot);
    EXPECT_EQ(GetRamp(0, clBlack, clWhite), -1);
}

TEST(SkinColour, GradientFillsOnlyTheClippedRowsWithTheirFullRampColour)
{
    QImage image = canvas(4, 20);
    {
        QPainter p(&image);
        p.setClipRect(QRect(0, 5, 4, 5));
        FillGradient(p, QRect(0, -10, 4, 30), clBlack, true, RGBColor(0, 0, 29 * 8));
    }
    const std::vector<TColor> full = RampColors(GetRamp(30, clBlack, RGBColor(0, 0, 29 * 8)));
    EXPECT_EQ(at(image, 0, 4), qRgb(1, 2, 3));
    for (int y = 5; y < 10; ++y)
        EXPECT_EQ(at(image, 3, y), ToQRgb(full[size_t(y + 10)])) << y;
    EXPECT_EQ(at(image, 0, 10), qRgb(1, 2, 3));
}

TEST(SkinBitmap, MirrorFlipRotate)
{
    QImage image = columnStrip(3, 2);
    QImage turned = image;
    RotateLeft(turned);
    ASSERT_EQ(turned.size(), QSize(2, 3));
    EXPECT_EQ(at(turned, 1, 3 - 1 - 2), at(image, 2, 1)); // (x, y) -> (y, w - 1 - x)
    RotateRight(turned);
    EXPECT_EQ(turned, image);
    QImage mirrored = image;
    MirrorHorz(mirrored);
    EXPECT_EQ(at(mirrored, 0, 1), at(image, 2, 1));
    FlipVert(mirrored);
    EXPECT_EQ(at(mirrored, 0, 0), at(image, 2, 1));
    QImage keyedImage = canvas(2, 1, qRgb(255, 0, 255));
    keyedImage.setPixel(1, 0, qRgb(255, 0, 254));
    ReplaceKeyColor(keyedImage, SysColor(16));
    EXPECT_EQ(at(keyedImage, 0, 0), qRgb(128, 128, 128));
    EXPECT_EQ(at(keyedImage, 1, 0), qRgb(255, 0, 254));
}

TEST(SkinDraw, FramesAndSlices)
{
    // Frame 2 of a 3-frame 30-px strip is columns 10 to 19.
    const QImage strip = columnStrip(30, 8);
    EXPECT_EQ(FrameRect(strip, false, 3, 2), QRect(10, 0, 10, 8));
    EXPECT_EQ(FrameRect(strip, true, 4, 3), QRect(0, 4, 30, 2));
    EXPECT_EQ(FrameRect(strip, false, 0, 1), QRect(0, 0, 30, 8)); // no division by zero
    QImage out = canvas(25, 8);
    {
        QPainter p(&out);
        DrawFrame(p, QRect(0, 0, 25, 8), strip, false, 3, 2);
    }
    for (int x = 0; x < 25; ++x) {
        EXPECT_GE(qRed(out.pixel(x, 0)), 10);
        EXPECT_LE(qRed(out.pixel(x, 0)), 19);
    }
    // Same size: copied 1:1.
    QImage same = canvas(10, 8);
    {
        QPainter p(&same);
        DrawFrame(p, QRect(0, 0, 10, 8), strip, false, 3, 2);
    }
    EXPECT_EQ(same, strip.copy(10, 0, 10, 8));
}

TEST(SkinDraw, NineSliceKeepsCornersAndDropsMarginsThatDoNotFit)
{
    const QImage frames = frameStrip(3, 2, 12, 12, 3); // two frames, margins 3 in blue 99
    const QImage b = BuildNineSlice(QRect(0, 0, 40, 20), frames, {3, 3, 3, 3}, false, false, 2, 2);
    const QRgb edge = qRgb(48, 80, 99), middle = qRgb(48, 80, 7);
    for (QPoint p : {QPoint(0, 0), QPoint(2, 2), QPoint(39, 19), QPoint(37, 0), QPoint(20, 1), QPoint(1, 10)})
        EXPECT_EQ(at(b, p.x(), p.y()), edge) << p.x() << "," << p.y();
    for (QPoint p : {QPoint(3, 3), QPoint(36, 16), QPoint(20, 10)})
        EXPECT_EQ(at(b, p.x(), p.y()), middle) << p.x() << "," << p.y();
    // Narrower than left plus right: no fixed side columns, the centre piece
    // is the whole frame width squeezed in (its edge shrinks with it).
    const QImage narrow = BuildNineSlice(QRect(0, 0, 5, 20), frames, {3, 3, 3, 3}, false, false, 2, 1);
    EXPECT_EQ(at(narrow, 0, 10), qRgb(48, 40, 99));
    EXPECT_EQ(at(narrow, 1, 10), qRgb(48, 40, 7));
    EXPECT_EQ(at(narrow, 3, 10), qRgb(48, 40, 7));
    EXPECT_EQ(at(narrow, 4, 10), qRgb(48, 40, 99));
    const QImage flat = BuildNineSlice(QRect(0, 0, 20, 5), frames, {3, 3, 3, 3}, false, false, 2, 1);
    EXPECT_EQ(at(flat, 10, 0), qRgb(48, 40, 99));
    EXPECT_EQ(at(flat, 10, 1), qRgb(48, 40, 7));
}

// A frame no wider than its left and right margins together (or no higher
// than its top and bottom ones) has no middle to stretch: it is drawn whole,
// so every pixel of the target comes from that frame, none stays black. The
// sizes are those of broken skins: five 7-px button frames with 4-px
// margins, four 5-px combo frames with 3-px ones, frames of 1 and 2 px.
TEST(SkinDraw, FramesNoWiderThanTheirMarginsAreDrawnWhole)
{
    struct Case
    {
        int count, fw, fh, margin;
    };
    for (const Case c : {Case{5, 7, 24, 4}, Case{5, 8, 24, 4}, Case{5, 2, 24, 4}, Case{5, 1, 24, 4},
                         Case{4, 5, 21, 3}, Case{4, 1, 21, 3}, Case{4, 18, 6, 3}}) {
        SCOPED_TRACE(testing::Message() << c.count << " frames of " << c.fw << " x " << c.fh << ", margins "
                                        << c.margin);
        const QImage strip = frameStrip(4, c.count, c.fw, c.fh);
        const TSkinRect m{c.margin, c.margin, c.margin, c.margin};
        const QRgb frame2 = frameColour(4, 2);
        const auto whole = [&](const QImage &b, const char *what) {
            qsizetype other = 0;
            for (int y = 0; y < b.height(); ++y)
                for (int x = 0; x < b.width(); ++x)
                    other += at(b, x, y) != frame2;
            EXPECT_EQ(other, 0) << what << ": pixels not of frame 2";
        };
        for (const QSize size : {QSize(75, 24), QSize(17, 17), QSize(20, 21)}) {
            whole(BuildNineSlice(QRect(QPoint(0, 0), size), strip, m, false, false, c.count, 2), "nine-slice");
            whole(BuildNineSlice(QRect(QPoint(0, 0), size), strip, m, false, true, c.count, 2), "tiled");
            QImage three = canvas(size.width(), size.height(), qRgb(0, 0, 0));
            QImage direct = three;
            {
                QPainter p(&three);
                DrawThreeSlice(p, three.rect(), strip, false, false, c.count, 2, m);
                QPainter d(&direct);
                DrawThreeSliceDirect(d, direct.rect(), strip, false, c.count, 2, m);
            }
            whole(three, "three-slice");
            whole(direct, "three-slice direct");
        }
        // stacked frames the same way up and down
        const QImage stacked = stackedStrip(4, c.count, c.fh, c.fw);
        whole(BuildNineSlice(QRect(0, 0, 24, 75), stacked, m, true, false, c.count, 2), "stacked");
    }
}

// A check or radio strip is kept when its chosen frame can be told from the
// unchosen one, whatever the frame table the strip's count picks; it is
// dropped (the controls keep their own marks) when the frames are too small
// for a mark or the choice does not show in them.
TEST(SkinDraw, MarkStripsAreKeptWhenTheChoiceShows)
{
    // count frames of fw x fh on a face with an edge, a w x h dot in the
    // middle of frame dotFrame (none when 0)
    const auto strip = [](int count, int fw, int fh, int dotFrame, int w, int h) {
        QImage image(fw * count, fh, QImage::Format_RGB32);
        image.fill(qRgb(200, 200, 200));
        QPainter p(&image);
        for (int f = 0; f < count; ++f) {
            if (fw > 2 && fh > 2) {
                p.setPen(qRgb(60, 90, 140));
                p.drawRect(fw * f, 0, fw - 1, fh - 1);
            }
            if (f + 1 == dotFrame)
                p.fillRect(fw * f + (fw - w) / 2, (fh - h) / 2, w, h, qRgb(30, 60, 120));
        }
        return image;
    };
    enum Table { Check, Radio };
    struct Case
    {
        const char *what;
        Table table;
        int count, fw, fh, dotFrame, w, h;
        bool kept;
    };
    const Case cases[] = {
        {"the shipped kind: four 13-px frames, a tick in the second", Check, 4, 13, 13, 2, 7, 3, true},
        {"a radio dot in the second of four", Radio, 4, 13, 13, 2, 5, 5, true},
        {"twelve check frames, the chosen one the fifth", Check, 12, 13, 13, 5, 5, 5, true},
        {"eight radio frames, the chosen one the fifth", Radio, 8, 12, 12, 5, 4, 4, true},
        {"two frames, off and on", Check, 2, 16, 16, 2, 8, 8, true},
        {"frames of 3 x 3, the chosen one filled", Check, 4, 3, 3, 2, 3, 3, true},
        {"the same picture both ways", Check, 4, 13, 13, 0, 0, 0, false},
        {"one frame for both", Radio, 1, 13, 13, 1, 5, 5, false},
        {"the dot in a frame the table never picks", Check, 12, 13, 13, 2, 5, 5, false},
        {"frames of 2 px", Radio, 4, 2, 13, 2, 2, 13, false},
        {"frames of 1 px", Check, 4, 1, 13, 2, 1, 13, false},
        {"frames 2 px high", Check, 4, 13, 2, 2, 13, 2, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QImage image = strip(c.count, c.fw, c.fh, c.dotFrame, c.w, c.h);
        const int off = c.table == Check ? CheckFrame(1, true, c.count) : RadioFrame(false, true, c.count);
        const int on = c.table == Check ? CheckFrame(2, true, c.count) : RadioFrame(true, true, c.count);
        EXPECT_EQ(MarksShowChoice(image, c.count, off, on), c.kept);
    }
    EXPECT_FALSE(MarksShowChoice(QImage(), 4, 1, 2));
}

TEST(SkinDraw, TilingRepeatsWholeCopies)
{
    const QImage piece = columnStrip(10, 10);
    QImage out = canvas(40, 10);
    {
        QPainter p(&out);
        TileBitmap(p, QRect(0, 0, 25, 10), piece, QRect(0, 0, 10, 10));
    }
    // Three copies, the last reaching 5 pixels past the right edge.
    for (int copy = 0; copy < 3; ++copy)
        EXPECT_EQ(at(out, copy * 10 + 9, 3), at(piece, 9, 3)) << copy;
    EXPECT_EQ(at(out, 30, 3), qRgb(1, 2, 3));
    // The tiled centre of a nine-slice repeats instead of stretching.
    const QImage tiled = BuildNineSlice(QRect(0, 0, 25, 10), piece, {}, false, true, 1, 1);
    EXPECT_EQ(at(tiled, 21, 4), at(piece, 1, 4));
}

TEST(SkinDraw, ThreeSlices)
{
    const QImage strip = frameStrip(5, 1, 12, 6, 0);
    QImage bar = strip;
    for (int y = 0; y < 6; ++y) {
        bar.setPixel(0, y, qRgb(255, 255, 0));
        bar.setPixel(11, y, qRgb(0, 255, 255));
    }
    QImage out = canvas(50, 12);
    {
        QPainter p(&out);
        DrawThreeSlice(p, QRect(0, 0, 50, 12), bar, false, false, 1, 1, {1, 0, 1, 0});
    }
    EXPECT_EQ(at(out, 0, 11), qRgb(255, 255, 0));
    EXPECT_EQ(at(out, 49, 0), qRgb(0, 255, 255));
    EXPECT_EQ(at(out, 25, 5), strip.pixel(5, 0) | 0xFF000000u);
    // Narrower than one frame: the whole frame squeezed in.
    QImage small = canvas(6, 6);
    {
        QPainter p(&small);
        DrawThreeSliceDirect(p, QRect(0, 0, 6, 6), bar, false, 1, 1, {1, 0, 1, 0});
    }
    EXPECT_EQ(at(small, 2, 0), strip.pixel(5, 0) | 0xFF000000u);
    EXPECT_EQ(at(small, 5, 0), qRgb(0, 255, 255));
}

TEST(SkinDraw, HostileMarginsAndHugePiecesDrawOnlyWhatIsSeen)
{
    // Margins a skin's text may give: past any bitmap, or negative. Those
    // that cannot fit are dropped, so the whole frame is stretched.
    const QImage strip = columnStrip(12, 6);
    const QImage plain = BuildNineSlice(QRect(0, 0, 20, 8), strip, {}, false, false, 1, 1);
    constexpr int big = std::numeric_limits<int>::max(), small = std::numeric_limits<int>::min();
    for (const TSkinRect m : {TSkinRect{big, big, big, big}, TSkinRect{small, small, small, small},
                              TSkinRect{-5, 0, -5, 0}, TSkinRect{big, 0, small, 0}}) {
        const QImage b = BuildNineSlice(QRect(0, 0, 20, 8), strip, m, false, false, 1, 1);
        // (one margin as wide as the whole frame leaves no middle either)
        EXPECT_EQ(b, plain) << m.Left;
        QImage out = canvas(20, 8);
        QPainter p(&out);
        DrawThreeSlice(p, QRect(0, 0, 20, 8), strip, false, false, 1, 1, m);
        DrawThreeSliceDirect(p, QRect(0, 0, 20, 8), strip, false, 1, 1, m);
    }
    // A piece billions of pixels wide, starting far to the left: only the
    // visible pixels are worked out, each from its own source column.
    QImage out = canvas(20, 10);
    TileCopy(out, QRect(-2'000'000'000, 0, big, 10), strip, QRect(0, 0, 10, 6));
    EXPECT_EQ(at(out, 3, 0), at(strip, 3, 0));
    EXPECT_EQ(at(out, 13, 9), at(strip, 3, 3)); // rows repeat every 6
    StretchCopy(out, QRect(0, 0, big, 10), strip, QRect(0, 0, 2, 6));
    EXPECT_EQ(at(out, 19, 0), at(strip, 0, 0));
    StretchCopy(out, QRect(-big, -big, big, big), strip, QRect(0, 0, 12, 6));
    EXPECT_EQ(at(out, 19, 0), at(strip, 0, 0)); // entirely off the image
}

TEST(SkinDraw, TransparencyAndRegions)
{
    QImage src = canvas(4, 2, qRgb(255, 0, 255));
    src.setPixel(1, 0, qRgb(9, 9, 9));
    src.setPixel(2, 1, qRgb(255, 0, 254));
    QImage nearKey = src;
    nearKey.setPixel(3, 1, qRgb(255, 1, 255));
    QImage out = canvas(6, 4);
    {
        QPainter p(&out);
        DrawTransparent(p, QRect(1, 1, 4, 2), src);
        DrawSkinElement(p, QRect(0, 0, 1, 0), src, false, false, false, 1, 1, {}); // empty: nothing
        DrawSkinElement(p, QRect(QPoint(3, 3), QPoint(1, 1)), src, false, false, false, 1, 1, {});
    }
    EXPECT_EQ(at(out, 1, 1), qRgb(1, 2, 3));
    EXPECT_EQ(at(out, 2, 1), qRgb(9, 9, 9));
    EXPECT_EQ(at(out, 3, 2), qRgb(255, 0, 254));
    EXPECT_EQ(at(out, 4, 2), qRgb(1, 2, 3));

    EXPECT_TRUE(BitmapToRegion(canvas(7, 3, qRgb(255, 0, 255)), 0, 0, 0, 0, 0).isEmpty());
    const auto same = [](const QRegion &a, const QRegion &b) { return a.xored(b).isEmpty(); };
    EXPECT_TRUE(same(BitmapToRegion(canvas(7, 3, qRgb(0, 0, 0)), 5, 6, 0, 0, 0), QRegion(5, 6, 7, 3)));
    EXPECT_TRUE(same(BitmapToRegion(src, 10, 0, 0, 0, 0), QRegion(11, 0, 1, 1) + QRegion(12, 1, 1, 1)));
    // A tolerance reaches above the key's channels only.
    EXPECT_TRUE(same(BitmapToRegion(nearKey, 0, 0, 0, 0, 0), QRegion(1, 0, 1, 1) + QRegion(2, 1, 2, 1)));
    EXPECT_TRUE(same(BitmapToRegion(nearKey, 0, 0, 0, 1, 0), QRegion(1, 0, 1, 1) + QRegion(2, 1, 1, 1)));
}

TEST(SkinDraw, CentredFrame)
{
    const QImage frames = frameStrip(2, 3, 4, 4);
    QImage out = canvas(11, 9);
    {
        QPainter p(&out);
        DrawFrameCentred(p, QRect(0, 0, 11, 9), frames, false, 3, 3);
    }
    EXPECT_EQ(at(out, 3, 2), qRgb(32, 120, 7)); // left (11 - 4) / 2, top (9 - 4) / 2
    EXPECT_EQ(at(out, 6, 5), qRgb(32, 120, 7));
    EXPECT_EQ(at(out, 2, 2), qRgb(1, 2, 3));
    EXPECT_EQ(at(out, 7, 6), qRgb(1, 2, 3));
}

TEST(SkinBitmap, BmpEntriesAreBoundedBeforeDecoding)
{
    EXPECT_EQ(LoadBmp(bmpBytes(canvas(3, 2))).size(), QSize(3, 2));
    EXPECT_TRUE(LoadBmp("BM not really").isNull());
    EXPECT_TRUE(LoadBmp({}).isNull());
    // A 1-bit header claiming 60000 x 60000 pixels: refused without decoding.
    QImage mono(8, 8, QImage::Format_Mono);
    mono.fill(0);
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        mono.save(&buffer, "BMP");
    }
    ASSERT_GE(bytes.size(), 26);
    for (int field : {18, 22}) // width, height
        for (int i = 0; i < 4; ++i)
            bytes[field + i] = char((60000 >> (8 * i)) & 0xFF);
    EXPECT_TRUE(LoadBmp(bytes).isNull());
}
