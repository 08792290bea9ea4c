// SPDX-License-Identifier: GPL-3.0-or-later
#include "SkinFile.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

#include <cstdio>

#include <gtest/gtest.h>

#include <optional>

using namespace vq::skin;
using namespace Qt::StringLiterals;

namespace {

// Checks the TLZH packer, the line counting, and the skin container reader built on them, mostly
// by packing data and reading it back. The helpers below make fixed-seed input and hand-laid
// containers, so malformed layouts can be fed to the same reader as those from BuildSkinContainer.
// A packed stream starts with its unpacked length as four little-endian bytes, which the length
// tests overwrite or cut. The container tests share a fixture with one reader, loaded repeatedly
// within a test, so they also show what a load replaces and what a refused load leaves alone.
QByteArray hex(const char *text) { return QByteArray::fromHex(text); }

QByteArray le32(int32_t v)
{
    // Lowest byte first. The cast to unsigned comes before the shift so that negative values give
    // their two's complement bytes: -5 becomes FB FF FF FF.
    QByteArray out;
    for (int i = 0; i < 4; ++i)
        out.append(char((uint32_t(v) >> (8 * i)) & 0xFF));
    return out;
}

// A container image packed by hand, for layouts the writer would never make.
QByteArray rawContainer(int32_t version, const QByteArray &dir, const QList<int32_t> &sizes,
                        const QByteArray &block, int skip = 0, std::optional<int32_t> dirLen = {})
{
    // The header is four 32-bit fields, 16 bytes in all. dirLen replaces the true directory length
    // when a test wants the header to lie, as with 5000 or -7 for a directory of 7 bytes.
    QByteArray image = le32(version) + le32(dirLen.value_or(int32_t(dir.size()))) + le32(0) + le32(0);
    // The skipped block is filled with the letter Z, not zeros, so a reader that skips one byte
    // too few sees a name such as "Za.ini".
    image += QByteArray(skip, '\x5A') + dir;
    for (int32_t s : sizes)
        image += le32(s);
    // Sizes and block follow the directory with no padding, and the image is packed as a whole, so
    // wrong fields are only met after unpacking.
    return TLZH::Compress(image + block);
}

QByteArray randomBytes(qsizetype n, quint32 seed)
{
    // A fixed seed gives the same bytes on each run, so a failing size can be repeated.
    QRandomGenerator gen(seed);
    QByteArray out(n, '\0');
    for (char &c : out)
        c = char(gen.bounded(256));
    return out;
}

// Text-like data: words from a small set, so the packer finds many matches.
QByteArray textBytes(qsizetype n, quint32 seed)
{
    // The bounded(7) below must match the number of words here: a larger bound would read past the
    // array, a smaller one would leave words unused.
    static const char *const words[] = {"skin ", "frame ", "Button", "=1\r\n", "[Personality]\r\n", "bmp ", "  "};
    QRandomGenerator gen(seed);
    QByteArray out;
    while (out.size() < n)
        out += words[gen.bounded(7)];
    // The last word may run past n, so the surplus is cut off. For n = 0 the loop never runs and
    // the result is empty.
    out.truncate(n);
    return out;
}

} // namespace

TEST(TLZH, HandDerivedVectors)
{
    EXPECT_EQ(TLZH::Compress("A"), hex("01000000E680"));
    EXPECT_EQ(TLZH::Compress(" "), hex("01000000D600"));
    // 3C000000 is 60, lowest byte first. All 60 spaces then take three bytes, against two for a
    // single space.
    EXPECT_EQ(TLZH::Compress(QByteArray(60, ' ')), hex("3C000000C51D80"));
}

TEST(TLZH, PackThenUnpackIsTheIdentity)
{
    // 59 to 62 lie around the 60-byte copy of the vectors above, 4095 to 4097 around a power of
    // two. Size 0 must survive as well.
    const qsizetype sizes[] = {0, 1, 2, 3, 59, 60, 61, 62, 4095, 4096, 4097, 5000, 70000};
    for (qsizetype n : sizes) {
        for (const QByteArray &src : {randomBytes(n, quint32(n)), textBytes(n, quint32(n)), QByteArray(n, ' '),
                                      QByteArray(n, '\0')}) {
            QByteArray back;
            ASSERT_TRUE(TLZH::Decompress(TLZH::Compress(src), back)) << n;
            ASSERT_EQ(back, src) << "size " << n;
        }
    }
}

TEST(TLZH, OneMegabyteRoundTripsAndShrinksText)
{
    const QByteArray text = textBytes(1 << 20, 7);
    const QByteArray packed = TLZH::Compress(text);
    EXPECT_LT(packed.size(), text.size() / 3);
    QByteArray back;
    ASSERT_TRUE(TLZH::Decompress(packed, back));
    EXPECT_EQ(back, text);

    // Random bytes drive the frequency table past its limit many times.
    const QByteArray noise = randomBytes(1 << 20, 11);
    // back still holds the text from above, so this also needs Decompress to replace its output,
    // not add to it.
    ASSERT_TRUE(TLZH::Decompress(TLZH::Compress(noise), back));
    EXPECT_EQ(back, noise);
}

TEST(TLZH, LeadingSpacesAreACopyFromTheRing)
{
    // 60 spaces make one copy symbol, so the packed form stays tiny.
    EXPECT_LE(TLZH::Compress(QByteArray(600, ' ')).size(), 4 + 20);
}

TEST(TLZH, ZeroLengthReadsNothing)
{
    // Old content shows that unpacking zero bytes empties the output instead of leaving it
    // untouched.
    QByteArray out = "stale";
    TLZH lzh;
    EXPECT_TRUE(lzh.LZHUnpack(QByteArrayView(), 0, out));
    EXPECT_TRUE(out.isEmpty());
}

TEST(TLZH, LyingLengthIsRefusedQuicklyWithBoundedMemory)
{
    // One timer spans all the refusals below; the limit of 2000 ms at the end is for their sum.
    QElapsedTimer timer;
    timer.start();
    QByteArray out;
    QString error;
    // 2 GB claimed by a few bytes.
    EXPECT_FALSE(TLZH::Decompress(le32(0x7FFFFFFF) + hex("C51D80"), out, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(out.isEmpty());
    // A negative length.
    EXPECT_FALSE(TLZH::Decompress(le32(-5) + hex("E680"), out));
    // Within the bound but longer than the stream describes: stops at its end.
    const QByteArray packed = TLZH::Compress(textBytes(5000, 3));
    QByteArray longer = packed;
    // Only the four length bytes change. The stream stays whole but now claims 48 bytes for each
    // packed byte, far more than the 5000 it holds.
    longer.replace(0, 4, le32(48 * int32_t(packed.size() - 4)));
    EXPECT_FALSE(TLZH::Decompress(longer, out));
    EXPECT_LT(timer.elapsed(), 2000);
}

TEST(TLZH, TruncatedStreamIsRefused)
{
    const QByteArray packed = TLZH::Compress(randomBytes(3000, 5));
    QByteArray out;
    // 3 cuts into the length itself, 4 leaves the length with no stream, 5 leaves one byte of
    // stream, and the last lacks just the final byte. The casts give the list a single element
    // type.
    for (qsizetype cut : {qsizetype(3), qsizetype(4), qsizetype(5), packed.size() / 2, packed.size() - 1})
        EXPECT_FALSE(TLZH::Decompress(packed.left(cut), out)) << cut;
}

TEST(SkinText, CountLinesAgreesWithSplitLines)
{
    // The mixed breaks matter most: "\n\r" and "\r\r\n" must be grouped alike by both functions.
    // The limit of 100 is above any count here, so it never cuts in.
    for (const char *text : {"", "a", "a\r\n", "a\r\nb", "\r\n\r\n", "\r\r\n\n", "a\n\rb\r", "x\ry\nz"}) {
        const QByteArray bytes(text);
        EXPECT_EQ(CountLines(bytes, 100), SplitLines(QString::fromLatin1(bytes)).size()) << text;
    }
    // Counting stops at the limit however long the text is.
    EXPECT_EQ(CountLines(QByteArray(1 << 20, '\n'), 1002), 1002);
    // Three lines, but the count ends at the limit of 2.
    EXPECT_EQ(CountLines("a\nb\nc", 2), 2);
}

class TSkinReaderTest : public ::testing::Test
{
protected:
    // Each test gets a fresh reader, while loads within one test follow each other on the same
    // object.
    TSkinReader reader;
};

TEST_F(TSkinReaderTest, EveryVersionRoundTrips)
{
    // The empty entry sits before the last one, so a size of 0 must not shift the data after it.
    // "Title.BMP" checks that names are stored in lower case.
    const QList<TSkinEntry> entries = {
        {u"skin.ini"_s, "[Personality]\r\nTop=top.bmp\r\n"},
        {u"top.bmp"_s, randomBytes(700, 1)},
        {u"empty.bmp"_s, {}},
        {u"Title.BMP"_s, "title"},
    };
    const struct
    {
        int32_t version;
        int skip;
    } versions[] = {{20000, 0}, {30000, 256}, {40000, 80}, {50000, 48}, {60000, 117}, {70000, 69}};
    for (const auto &v : versions) {
        EXPECT_EQ(SkinVersionSkip(v.version), v.skip);
        ASSERT_TRUE(reader.Loadfromstream(BuildSkinContainer(entries, v.version, randomBytes(300, 2))))
            << v.version;
        EXPECT_EQ(reader.header.Version, v.version);
        EXPECT_EQ(reader.Num, 4);
        EXPECT_EQ(reader.Dir, (QStringList{u"skin.ini"_s, u"top.bmp"_s, u"empty.bmp"_s, u"title.bmp"_s}));
        EXPECT_EQ(reader.readfile(u"TOP.bmp"_s), entries[1].data);
        EXPECT_EQ(reader.readfile(u"title.bmp"_s), "title");
        EXPECT_EQ(reader.readfile(u"Title.bmp"_s), "title");
        EXPECT_TRUE(reader.readfile(u"empty.bmp"_s).isEmpty());
        QString name;
        // The suffix picks the entry, and its full name comes back through the second argument.
        EXPECT_EQ(reader.readIni(u".ini"_s, name), entries[0].data);
        EXPECT_EQ(name, u"skin.ini"_s);
    }
}

TEST_F(TSkinReaderTest, SkipsExactlyTheVersionsBlock)
{
    // A directory placed one byte off would read as another name.
    for (int32_t version : {60000, 70000}) {
        // rawContainer places the block itself, so writer and reader cannot agree on a wrong
        // offset. The amount comes from SkinVersionSkip, which the test above pins to 117 and 69.
        const int skip = SkinVersionSkip(version);
        ASSERT_TRUE(reader.Loadfromstream(rawContainer(version, "a.ini\r\n", {2}, "xy", skip)));
        EXPECT_EQ(reader.Dir, QStringList{u"a.ini"_s});
        EXPECT_EQ(reader.readfile(u"a.ini"_s), "xy");
    }
}

TEST_F(TSkinReaderTest, UnknownVersionIsRefusedWithTheMessage)
{
    // A good load comes first so that each refusal below has earlier content to preserve.
    ASSERT_TRUE(reader.Loadfromstream(BuildSkinContainer({{u"skin.ini"_s, "x"}})));
    // Only a version number a skin of another version carries is called
    // one; any other number in the header is damage.
    const struct {
        // The older-skin text goes to multiples of 10000, here 10000 to 990000, that the reader
        // does not support. 20001 is no multiple, and 1000000 is already too large.
        int32_t version;
        QString text;
    } cases[] = {{10000, u"This is Older Skin File\rPlease update to new version !"_s},
                 {80000, u"This is Older Skin File\rPlease update to new version !"_s},
                 {990000, u"This is Older Skin File\rPlease update to new version !"_s},
                 {0, u"皮肤文件已损坏"_s},
                 {20001, u"皮肤文件已损坏"_s},
                 {-10000, u"皮肤文件已损坏"_s},
                 {1000000, u"皮肤文件已损坏"_s},
                 {0x5A3B1C00, u"皮肤文件已损坏"_s}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_FALSE(reader.Loadfromstream(rawContainer(c.version, "other.ini\r\n", {1}, "y")));
        EXPECT_EQ(reader.ErrorText, c.text);
        // The reader keeps what it had.
        EXPECT_EQ(reader.Dir, QStringList{u"skin.ini"_s});
        EXPECT_EQ(reader.readfile(u"skin.ini"_s), "x");
    }
}

TEST_F(TSkinReaderTest, DirectoryLines)
{
    // Only the INI, an empty line of its own, a trailing break adding nothing.
    ASSERT_TRUE(reader.Loadfromstream(rawContainer(20000, "skin.ini", {3}, "abc")));
    EXPECT_EQ(reader.Num, 1);
    // Each digit repeats as often as its entry is long, so a wrong offset shows at once: "1",
    // "22", "333" and "4444" start at 0, 1, 3 and 6. The nameless line still uses up its size and
    // its bytes.
    ASSERT_TRUE(reader.Loadfromstream(rawContainer(20000, "a.bmp\r\n\r\nB.INI\nc.ini\r", {1, 2, 3, 4}, "1223334444")));
    EXPECT_EQ(reader.Dir, (QStringList{u"a.bmp"_s, QString(), u"b.ini"_s, u"c.ini"_s}));
    EXPECT_EQ(reader.readfile(QString()), "22");
    QString name = u"unchanged"_s;
    EXPECT_EQ(reader.readIni(u".ini"_s, name), "333"); // the first of two
    EXPECT_EQ(name, u"b.ini"_s);
    name = u"unchanged"_s;
    // With no match the result is empty and name keeps its value, so callers can tell by name that
    // nothing was found.
    EXPECT_TRUE(reader.readIni(u".txt"_s, name).isEmpty());
    EXPECT_EQ(name, u"unchanged"_s);
    // A missing entry reads as empty, just as an existing entry of size 0 does; readfile alone
    // does not tell them apart.
    EXPECT_TRUE(reader.readfile(u"missing.bmp"_s).isEmpty());
}

TEST_F(TSkinReaderTest, ChineseNamesSurviveTheCodePage)
{
    ASSERT_TRUE(reader.Loadfromstream(BuildSkinContainer({{u"皮肤.ini"_s, "x"}, {u"标题.BMP"_s, "y"}})));
    // The entry was written as .BMP, so lowering the case has to leave the Chinese part of the
    // name intact.
    EXPECT_EQ(reader.readfile(u"标题.bmp"_s), "y");
}

TEST_F(TSkinReaderTest, HostileContainersFailFast)
{
    QByteArray overlong;
    // 1002 lines is one more than the full directory accepted at the end of this test.
    for (int i = 0; i < 1002; ++i)
        overlong += "x\r\n";
    const QList<int32_t> zeros(1002, 0);
    const struct
    {
        const char *what;
        // The negative size is paired so that the sum looks fine: -1 + 2 = 1 fits the two-byte
        // block, so a check of the total alone would let it through. In the next case 1 + 9 = 10
        // exceeds three bytes.
        QByteArray file;
    } cases[] = {
        {"empty file", {}},
        {"shorter than a header", TLZH::Compress("12345678")},
        {"directory past the end", rawContainer(20000, "a.ini\r\n", {1}, "x", 0, 5000)},
        {"negative directory length", rawContainer(20000, "a.ini\r\n", {1}, "x", 0, -7)},
        {"size table past the end", rawContainer(20000, "a.ini\r\nb.bmp\r\n", {}, {})},
        {"negative size", rawContainer(20000, "a.ini\r\nb.bmp\r\n", {-1, 2}, "xy")},
        {"sizes past the block", rawContainer(20000, "a.ini\r\nb.bmp\r\n", {1, 9}, "xyz")},
        {"more than 1001 lines", rawContainer(20000, overlong, zeros, {})},
        {"a million bare line breaks", rawContainer(20000, QByteArray(1 << 20, '\r'), {}, {})},
        {"truncated", TLZH::Compress(BuildSkinContainer({{u"a.ini"_s, randomBytes(4000, 9)}})).left(100)},
    };
    for (const auto &c : cases) {
        EXPECT_FALSE(reader.Loadfromstream(c.file)) << c.what;
        EXPECT_FALSE(reader.ErrorText.isEmpty()) << c.what;
    }
    // Exactly 1001 lines is still a container.
    QByteArray full = "a.ini\r\n";
    // Counting starts at 1 because a.ini is already the first line.
    for (int i = 1; i < 1001; ++i)
        full += "x\r\n";
    QList<int32_t> sizes(1001, 0);
    // The single byte of the block goes to a.ini, since a blank description would be refused; the
    // other 1000 entries are empty.
    sizes[0] = 1;
    EXPECT_TRUE(reader.Loadfromstream(rawContainer(20000, full, sizes, "x")));
    EXPECT_EQ(reader.Num, 1001);
}

// Only a container with a description is a skin file. The program and the
// skin tool read skin files through this one reader, so they take and
// refuse the same files.
TEST_F(TSkinReaderTest, AContainerWithoutADescriptionIsNoSkinFile)
{
    const struct
    {
        const char *what;
        // In the last case b.ini has real text, yet the file is refused: the first .ini entry
        // decides, and later ones do not stand in for it.
        QList<TSkinEntry> entries;
    } cases[] = {
        {"no entries", {}},
        {"no description", {{u"top.bmp"_s, "x"}, {u"title.bmp"_s, "y"}}},
        {"an empty description", {{u"skin.ini"_s, ""}, {u"top.bmp"_s, "x"}}},
        {"a blank description", {{u"skin.ini"_s, " \r\n\t\r\n"}, {u"top.bmp"_s, "x"}}},
        {"the first description blank", {{u"a.ini"_s, "\r\n"}, {u"b.ini"_s, "[Personality]"}}},
    };
    for (const auto &c : cases) {
        EXPECT_FALSE(reader.Loadfromstream(BuildSkinContainer(c.entries))) << c.what;
        EXPECT_EQ(reader.ErrorText, TSkinReader::DamagedSkinText()) << c.what;
    }
    // the description anywhere in the container
    EXPECT_TRUE(reader.Loadfromstream(BuildSkinContainer({{u"top.bmp"_s, "x"}, {u"skin.ini"_s, "[Personality]"}})));
    // A successful load also clears the error text left by the refusals above.
    EXPECT_TRUE(reader.ErrorText.isEmpty());
}

// A skin file may unpack to at most MaxImageSize: one that unpacks past it
// is refused before anything is unpacked, however well formed.
TEST_F(TSkinReaderTest, AnImagePastTheCapIsRefused)
{
    const auto container = [](qsizetype imageSize) {
        // header, directory, size table and description, then the padding
        const QByteArray dir = "skin.ini\r\npad.bin\r\n";
        // The padding is what remains after 16 bytes of header, 19 of directory, 8 for two sizes
        // and 1 for the description "x", so the unpacked image is exactly imageSize bytes.
        const qsizetype pad = imageSize - 16 - dir.size() - 8 - 1;
        return rawContainer(20000, dir, {1, int32_t(pad)}, "x" + QByteArray(pad, '\0'));
    };
    QByteArray image;
    // The cap is inclusive: an image of exactly MaxImageSize loads, and one byte more is refused.
    ASSERT_TRUE(reader.Loadfromstream(container(TSkinReader::MaxImageSize)));
    EXPECT_EQ(reader.readfile(u"pad.bin"_s).size(), TSkinReader::MaxImageSize - 16 - 19 - 8 - 1);
    const QByteArray past = container(TSkinReader::MaxImageSize + 1);
    EXPECT_FALSE(reader.Loadfromstream(past));
    EXPECT_EQ(reader.ErrorText, TSkinReader::DamagedSkinText());
    EXPECT_FALSE(TSkinReader::Decompress(past, image));
    EXPECT_TRUE(image.isEmpty());
    // the packer's own limit: what the caller allows
    const QByteArray packed = TLZH::Compress(QByteArray(600, ' '));
    // The limit counts unpacked bytes and is inclusive too: 600 spaces fail at 599 and pass at
    // 600.
    EXPECT_FALSE(TLZH::Decompress(packed, image, nullptr, 599));
    EXPECT_TRUE(TLZH::Decompress(packed, image, nullptr, 600));
    EXPECT_TRUE(TLZH::Decompress(packed, image));
}

TEST_F(TSkinReaderTest, MissingFileIsNoLoad)
{
    EXPECT_FALSE(reader.loadfromfile(u"/nonexistent/skin.skn"_s));
}

// Run by hand: --gtest_also_run_disabled_tests --gtest_filter=*Benchmark*
TEST(TLZH, DISABLED_Benchmark)
{
    for (const auto &[what, data] : {std::pair{"text", textBytes(8 << 20, 1)}, std::pair{"noise", randomBytes(8 << 20, 2)}}) {
        QElapsedTimer t;
        t.start();
        const QByteArray packed = TLZH::Compress(data);
        // Nanoseconds become milliseconds here, and the factor 1000 in the printout turns MiB per
        // ms into MiB per second: 8 MiB in 400 ms is 20 MiB/s.
        const double packMs = double(t.nsecsElapsed()) / 1e6;
        t.restart();
        QByteArray back;
        ASSERT_TRUE(TLZH::Decompress(packed, back));
        const double unpackMs = double(t.nsecsElapsed()) / 1e6;
        // The comparison comes after the time is taken, so it does not count towards the unpack
        // speed.
        ASSERT_EQ(back, data);
        const double mb = double(data.size()) / (1 << 20);
        std::printf("%s: %.0f MiB, packed to %.1f %%, pack %.1f MiB/s, unpack %.1f MiB/s\n", what, mb,
                    100.0 * double(packed.size()) / double(data.size()), mb / packMs * 1000, mb / unpackMs * 1000);
    }
}
