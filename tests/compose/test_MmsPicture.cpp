// SPDX-License-Identifier: GPL-3.0-or-later
#include "MmsFolders.h"
#include "MmsPicture.h"
#include "MmsTestUtil.h"

#include <QImageReader>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace vq::test;

namespace {

// The luminance table of a JPEG file (first DQT table), in zigzag order.
QList<int> luminanceTable(const QByteArray &jpeg)
{
    // Starts behind the two-byte start-of-image marker and jumps from segment to segment. A byte
    // other than 0xFF where a marker belongs ends the search with an empty list, which can't equal
    // the 64 values the tests compare it with.
    for (qsizetype i = 2; i + 4 < jpeg.size();) {
        if (uchar(jpeg[i]) != 0xFF)
            return {};
        const uchar marker = uchar(jpeg[i + 1]);
        const int length = (uchar(jpeg[i + 2]) << 8) | uchar(jpeg[i + 3]);
        if (marker == 0xDB) {
            QList<int> table;
            // The byte at i + 4 holds the table's precision and number, so the values begin at i +
            // 5. They are read as one byte each, the form used by 8-bit tables.
            for (int k = 0; k < 64; ++k)
                table << uchar(jpeg[i + 5 + k]);
            return table;
        }
        // The stored length counts its own two bytes but not the two marker bytes, hence the extra
        // 2. A segment of length 16 puts the next marker 18 bytes further on.
        i += 2 + length;
    }
    return {};
}

// The standard luminance table scaled as every libjpeg-compatible encoder
// scales it for `quality`, in zigzag order.
QList<int> expectedLuminance(int quality)
{
    static const int natural[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
    // Entry k is the row-by-row index of the k-th value in zigzag order: k = 2 gives 8, the start
    // of the second row, where `natural` holds 12.
    static const int zigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                   12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                   35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                   58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
    // Quality 60 gives a scale of 200 - 120 = 80, so the first entry 16 becomes (16 * 80 + 50) /
    // 100 = 13 in whole numbers. The quality must not be 0, because the lower branch divides by
    // it.
    const int scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
    QList<int> table;
    // The clamp keeps each entry within one byte and above zero, as a quantization step of 0 is
    // not allowed.
    for (int k = 0; k < 64; ++k)
        table << std::clamp((natural[zigzag[k]] * scale + 50) / 100, 1, 255);
    return table;
}

class MmsPictureTest : public MmsTest
{
protected:
    // Ends in a slash, so the tests can append the name PicDeal returns directly.
    QString work() { return folder.file(u"TempView/work/"_s); }
    QString source(const QString &name) { return folder.file(name); }
    static const inline QSize Default{220, 160};
};

TEST_F(MmsPictureTest, LargeJpegIsStretchedToTheSizeAtQuality60)
{
    makeJpeg(source(u"photo.JPG"_s), QSize(640, 480));
    const QString name = vq::mms::PicDeal(source(u"photo.JPG"_s), work(), 1, Default);
    EXPECT_EQ(name, u"1.jpg"_s); // lower case, as Config.ini will name it
    const QByteArray bytes = readFile(work() + name);
    QImageReader reader(work() + name);
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    EXPECT_EQ(reader.size(), Default);
    // A JPEG file doesn't record the quality it was saved with, so the quantization table is
    // compared with the one that quality 60 produces.
    EXPECT_EQ(luminanceTable(bytes), expectedLuminance(60));
    // The picture is stretched over the whole frame, not cut.
    const QImage image = reader.read();
    // JPEG compression and scaling both shift colours a little, hence the tolerance of 20.
    EXPECT_NEAR(image.pixelColor(110, 150).red(), 200, 20);
}

TEST_F(MmsPictureTest, PicturesWithinTheSizeAndGifsAreCopiedByteForByte)
{
    // The limit is inclusive: 220x160 is still copied, and so is 100x160 with only its height at
    // the limit. The extension is kept as it was, so "jpeg" doesn't turn into "jpg".
    struct Case
    {
        QString file;
        QSize size;
        QString expected;
    } cases[] = {
        {u"small.jpg"_s, QSize(200, 150), u"3.jpg"_s},
        {u"exact.jpeg"_s, QSize(220, 160), u"3.jpeg"_s},
        {u"small.bmp"_s, QSize(100, 160), u"3.bmp"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        if (c.file.endsWith(u".bmp"_s))
            ASSERT_TRUE(solidImage(c.size, Qt::yellow).save(source(c.file), "BMP"));
        else
            makeJpeg(source(c.file), c.size);
        EXPECT_EQ(vq::mms::PicDeal(source(c.file), work(), 3, Default), c.expected);
        EXPECT_EQ(readFile(work() + c.expected), readFile(source(c.file)));
    }
    // Both rounds write to number 10, so the second must end up with its own bytes although 10.gif
    // is already there.
    for (const QString &gif : {u"big.gif"_s, u"anim.gif"_s}) {
        EXPECT_EQ(vq::mms::PicDeal(testData(u"mms/"_s + gif), work(), 10, Default), u"10.gif"_s);
        EXPECT_EQ(readFile(work() + u"10.gif"_s), readFile(testData(u"mms/"_s + gif)));
    }
}

TEST_F(MmsPictureTest, OneSideTooLargeStretchesBothAndBitmapsStayBitmaps)
{
    // Only the width is over the limit (300 against 220, while 100 is below 160), yet the result
    // has exactly the full target size: the proportions are not kept.
    ASSERT_TRUE(solidImage(QSize(300, 100), Qt::cyan).save(source(u"wide.bmp"_s), "BMP"));
    EXPECT_EQ(vq::mms::PicDeal(source(u"wide.bmp"_s), work(), 2, Default), u"2.bmp"_s);
    QImageReader reader(work() + u"2.bmp"_s);
    EXPECT_EQ(reader.format(), QByteArray("bmp"));
    EXPECT_EQ(reader.size(), Default);

    makeJpeg(source(u"tall.jpg"_s), QSize(100, 400));
    // The target is the size passed in, not a fixed 220x160: a 100x400 picture becomes 300x200,
    // wider and lower than before.
    EXPECT_EQ(vq::mms::PicDeal(source(u"tall.jpg"_s), work(), 2, QSize(300, 200)), u"2.jpg"_s);
    EXPECT_EQ(QImageReader(work() + u"2.jpg"_s).size(), QSize(300, 200));
}

TEST_F(MmsPictureTest, OtherOrUnreadableFilesWriteNothing)
{
    ASSERT_TRUE(solidImage(QSize(10, 10), Qt::red).save(source(u"x.png"_s), "PNG"));
    writeFile(source(u"broken.jpg"_s), "not a picture at all");
    writeFile(source(u"huge.jpg"_s), readFile(makeJpeg(source(u"h.jpg"_s), QSize(640, 480))).left(200));
    EXPECT_TRUE(vq::mms::PicDeal(source(u"x.png"_s), work(), 1, Default).isEmpty());
    EXPECT_TRUE(vq::mms::PicDeal(source(u"broken.jpg"_s), work(), 1, Default).isEmpty());
    EXPECT_TRUE(QDir(work()).entryList(QDir::Files).isEmpty());
}

TEST_F(MmsPictureTest, PictureSizeComesFromMmsIni)
{
    EXPECT_EQ(vq::mms::ReadPictureSize(), QSize(220, 160));
    vq::mms::WritePictureSize(QSize(300, 200));
    // The comparison is byte for byte, so it also fixes the CRLF line ends and HEIGHT standing
    // before WIDTH.
    EXPECT_EQ(readFile(folder.file(u"MMS.ini"_s)), QByteArray("[MMS]\r\nHEIGHT=200\r\nWIDTH=300\r\n"));
    EXPECT_EQ(vq::mms::ReadPictureSize(), QSize(300, 200));
    // A zero and a text that is no number both count as unusable, and the size falls back to
    // 220x160.
    writeFile(folder.file(u"MMS.ini"_s), "[MMS]\r\nHEIGHT=0\r\nWIDTH=abc\r\n");
    EXPECT_EQ(vq::mms::ReadPictureSize(), QSize(220, 160));
}

TEST_F(MmsPictureTest, AnimatedGifShowsItsFirstPicture)
{
    const QImage first = vq::mms::LoadPicture(testData(u"mms/anim.gif"_s));
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.pixelColor(5, 5), QColor(Qt::red));
}

} // namespace
