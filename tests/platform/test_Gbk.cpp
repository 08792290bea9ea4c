// SPDX-License-Identifier: GPL-3.0-or-later
#include "Gbk.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(Gbk, RoundTripsAndReplaces)
{
    struct Case { QString text; QByteArray bytes; };
    const Case cases[] = {
        {u"abc"_s, "abc"},
        {u"中"_s, "\xD6\xD0"},
        {u"短信记录"_s, "\xB6\xCC\xD0\xC5\xBC\xC7\xC2\xBC"},
        {u"a😀b"_s, "a?b"},   // outside GBK: one '?' for the whole character
        {u"x\u0E01y"_s, "x?y"},  // Thai is not in GBK
        {{}, {}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(vq::gbk::encode(c.text), c.bytes) << c.text.toStdString();
        if (!c.bytes.contains('?')) {
            EXPECT_EQ(vq::gbk::decode(c.bytes), c.text);
        }
    }
}

TEST(Gbk, DecodesBrokenBytesLeniently)
{
    // A lone lead byte at the end and an invalid pair still give text.
    EXPECT_EQ(vq::gbk::decode(QByteArray("ab\xD6")), u"ab\uFFFD"_s);
    EXPECT_EQ(vq::gbk::decode(QByteArray("\xD6\xD0\xFF" "c")), u"中\uFFFDc"_s);
}

// A text file's bytes as text, whichever way it was saved.
TEST(Gbk, DecodesATextFileByItsMarkOrItsBytes)
{
    struct Case { const char *what; QByteArray bytes; QString text; };
    const Case cases[] = {
        {"ASCII", "13800000001\r\n", u"13800000001\r\n"_s},
        {"UTF-8 with its mark", "\xEF\xBB\xBF\xE4\xB8\xAD", u"中"_s},
        {"UTF-8 without", "\xEF\xBC\x91\xEF\xBC\x93", u"１３"_s},
        {"UTF-16 little-endian", QByteArray("\xFF\xFE\x31\x00\x11\xFF", 6), u"1１"_s},
        {"GBK", "\xA3\xB1\xA3\xB3\xD6\xD0", u"１３中"_s},
        {"DOS end-of-file mark", "a\x1A\x1A", u"a"_s},
        {"nothing", "", u""_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(vq::gbk::decodeText(c.bytes), c.text) << c.what;
}

// What the service cannot be sent: each character once, whole (an emoji is
// one character of two UTF-16 units), a '?' of the text itself none.
TEST(Gbk, NamesTheCharactersItCannotHold)
{
    struct Case { QString text; QStringList found; QString read; };
    const Case cases[] = {
        {u"您好"_s, {}, u"您好"_s},
        {u"a?b"_s, {}, u"a?b"_s},
        {u"生日快乐😀😀🎂!"_s, {u"😀"_s, u"🎂"_s}, u"生日快乐??\?!"_s},
        {u"x\u0E01y😀"_s, {u"\u0E01"_s, u"😀"_s}, u"x?y?"_s},
        {{}, {}, {}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(vq::gbk::unencodable(c.text), c.found) << c.text.toStdString();
        EXPECT_EQ(vq::gbk::asEncoded(c.text), c.read) << c.text.toStdString();
    }
}
