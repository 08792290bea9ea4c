// SPDX-License-Identifier: GPL-3.0-or-later
#include "Gbk.h"
#include "IniFile.h"
#include "TestProgramFolder.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using vq::IniDocument;
using vq::IniFile;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class IniFileTest : public vq::test::ProgramFolderTest
{
};

} // namespace

TEST(IniDocument, ReadsByProfileRules)
{
    const IniDocument doc = IniDocument::fromText(
        u"[SMS]\r\nHost = example\r\n  port=\"8080\"\r\nName='x'\r\nOdd=\"x'\r\n"
        "[sms]\r\nHost=second\r\n[用户]\r\n密码=值\r\n; comment=1\r\nBad=12a\r\nHex=$1F\r\n"_s);
    struct Case { QString section, key, def, expected; };
    const Case cases[] = {
        {u"SMS"_s, u"Host"_s, {}, u"example"_s},      // trimmed
        {u"sms"_s, u"HOST"_s, {}, u"example"_s},      // case-blind, first section wins
        {u"SMS"_s, u"Port"_s, {}, u"8080"_s},         // quotes stripped
        {u"SMS"_s, u"Name"_s, {}, u"x"_s},            // single quotes too
        {u"SMS"_s, u"Odd"_s, {}, u"\"x'"_s},          // unmatched quotes stay
        {u"SMS"_s, u"Missing"_s, u"d"_s, u"d"_s},     // default
        {u"None"_s, u"Host"_s, u"d"_s, u"d"_s},
        {u"用户"_s, u"密码"_s, {}, u"值"_s},
        {u"用户"_s, u"; comment"_s, u"d"_s, u"d"_s},  // comments hold no keys
    };
    for (const Case &c : cases)
        EXPECT_EQ(doc.readString(c.section, c.key, c.def), c.expected) << c.section.toStdString() << "/" << c.key.toStdString();
    EXPECT_EQ(doc.readInteger(u"SMS"_s, u"Port"_s, 1), 8080);
    EXPECT_EQ(doc.readInteger(u"用户"_s, u"Bad"_s, 7), 7);
    EXPECT_EQ(doc.readInteger(u"用户"_s, u"Hex"_s, 7), 31);
    EXPECT_TRUE(doc.readBool(u"SMS"_s, u"Port"_s, false));
    EXPECT_FALSE(doc.readBool(u"用户"_s, u"Bad"_s, false));
    EXPECT_EQ(doc.sections(), (QStringList{u"SMS"_s, u"sms"_s, u"用户"_s}));
    EXPECT_EQ(doc.keys(u"SMS"_s), (QStringList{u"Host"_s, u"port"_s, u"Name"_s, u"Odd"_s}));
}

TEST(IniDocument, WritesInPlaceAndAppends)
{
    IniDocument doc = IniDocument::fromText(u"[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n"_s);
    doc.writeString(u"a"_s, u"X"_s, u"9"_s);   // replaces the existing line
    doc.writeString(u"A"_s, u"z"_s, u"3"_s);   // joins the section before the blank line
    doc.writeString(u"C"_s, u"w"_s, u"4"_s);   // new section at the end
    doc.writeBool(u"B"_s, u"flag"_s, true);
    EXPECT_EQ(doc.toText(), u"[A]\r\nX=9\r\nz=3\r\n\r\n[B]\r\ny=2\r\nflag=1\r\n[C]\r\nw=4\r\n"_s);
    doc.deleteKey(u"A"_s, u"z"_s);
    doc.eraseSection(u"b"_s);
    EXPECT_EQ(doc.toText(), u"[A]\r\nX=9\r\n\r\n[C]\r\nw=4\r\n"_s);
}

TEST_F(IniFileTest, WritesGbkWithCrLfAndReadsBack)
{
    const QString path = folder.file(u"vorqline.ini"_s);
    IniFile ini(path);
    EXPECT_EQ(ini.readString(u"LOGIN"_s, u"RecentUsers"_s, u"none"_s), u"none"_s); // no file yet
    ASSERT_TRUE(ini.writeString(u"用户甲"_s, u"PraseDate"_s, u"2009-12-01"_s));
    ASSERT_TRUE(ini.writeInteger(u"SMS"_s, u"Port"_s, 80));
    const QByteArray bytes = readAll(path);
    EXPECT_EQ(bytes, vq::gbk::encode(u"[用户甲]\r\nPraseDate=2009-12-01\r\n[SMS]\r\nPort=80\r\n"_s));
    EXPECT_TRUE(bytes.contains("\xD3\xC3\xBB\xA7")); // "用户" in GBK
    EXPECT_EQ(IniFile(path).readString(u"用户甲"_s, u"prasedate"_s), u"2009-12-01"_s);
}

TEST_F(IniFileTest, ReadsFilesWrittenByOthers)
{
    const QString path = folder.file(u"other.ini"_s);
    writeAll(path, "[System]\nSendSpeed=\"300\"\nbAutoLogin=1\n");
    IniFile ini(path);
    EXPECT_EQ(ini.readInteger(u"system"_s, u"sendspeed"_s, 200), 300);
    EXPECT_TRUE(ini.readBool(u"System"_s, u"bAutoLogin"_s));
    writeAll(path, "\xEF\xBB\xBF[S]\r\nk=\xE4\xB8\xAD\r\n"); // UTF-8 with BOM, as editors save it
    EXPECT_EQ(ini.readString(u"S"_s, u"k"_s), u"中"_s);
}
