// SPDX-License-Identifier: GPL-3.0-or-later
#include "SkinFile.h"
#include "SkinIni.h"
#include "WholeFile.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vq::skin;
using namespace Qt::StringLiterals;

namespace {

// Checks how TQuickIni parses, edits and saves INI text, with gtest cases that start from literal
// text. iniOf turns bytes into a loaded object through LoadFromBytes, so the parsing and editing
// cases touch no file. The saving cases write into a temporary directory and depend on the file
// replacer set through SetFileReplacer: one installs it and clears it again, the last expects none
// to be set.
TQuickIni iniOf(const QByteArray &text)
{
    TQuickIni ini;
    ini.LoadFromBytes(text);
    return ini;
}

} // namespace

TEST(TQuickIni, ReadsKeysOfTheirOwnSection)
{
    // Line ends are mixed on purpose: Dup=second ends in a lone LF and Hidden=1 in a lone CR.
    // Other can be found as a section only if that CR ends its line.
    const TQuickIni ini = iniOf("Orphan=1\r\n"
                                "; comment\r\n"
                                "  [Personality]  \r\n"
                                "Key = value \r\n"
                                "KEY2=\r\n"
                                "=x\r\n"
                                "a=b=c\r\n"
                                "Dup=first\r\n"
                                "Dup=second\n"
                                "[personality]\r\n"
                                "Hidden=1\r"
                                "[Other]\r\n"
                                "Key=other\0ignored=1\r\n");
    EXPECT_EQ(ini.ReadString(u"Personality"_s, u"key"_s, u"d"_s), u"value"_s);
    EXPECT_EQ(ini.ReadString(u"PERSONALITY"_s, u"KEY"_s, u"d"_s), u"value"_s);
    // A key with nothing after the equals sign reads as missing, so the default comes back.
    EXPECT_EQ(ini.ReadString(u"Personality"_s, u"Key2"_s, u"d"_s), u"d"_s);
    // An empty key name must not match the line "=x".
    EXPECT_EQ(ini.ReadString(u"Personality"_s, QString(), u"d"_s), u"d"_s);
    // The line splits at its first equals sign; later ones belong to the value.
    EXPECT_EQ(ini.ReadString(u"Personality"_s, u"a"_s, u"d"_s), u"b=c"_s);
    EXPECT_EQ(ini.ReadString(u"Personality"_s, u"Dup"_s, u"d"_s), u"first"_s);
    // The second header of the same name is never reached; nor are orphans.
    EXPECT_EQ(ini.ReadString(u"Personality"_s, u"Hidden"_s, u"d"_s), u"d"_s);
    EXPECT_EQ(ini.ReadString(QString(), u"Orphan"_s, u"d"_s), u"d"_s);
    EXPECT_EQ(ini.ReadString(u"Other"_s, u"Key"_s, u"d"_s), u"other"_s);
    EXPECT_EQ(ini.ReadString(u"Other"_s, u"ignored"_s, u"d"_s), u"d"_s); // after a zero byte
    EXPECT_EQ(ini.ReadString(u"Missing"_s, u"Key"_s, u"d"_s), u"d"_s);

    QStringList names;
    ini.ReadSections(names);
    EXPECT_EQ(names, (QStringList{u"Personality"_s, u"personality"_s, u"Other"_s}));
    ini.ReadSection(u"Personality"_s, names);
    // Key names come back in lower case, duplicates and the empty KEY2 included, while "=x" is
    // left out. The list passed in is replaced, as the section names from the call before are
    // gone.
    EXPECT_EQ(names, (QStringList{u"key"_s, u"key2"_s, u"a"_s, u"dup"_s, u"dup"_s}));
    ini.ReadSectionValues(u"Other"_s, names);
    EXPECT_EQ(names, QStringList{u"Key=other"_s});
}

TEST(TQuickIni, Numbers)
{
    // -9 is the default passed to ReadInteger, so it marks text that is refused. Hex covers all 32
    // bits, so $FFFFFFFF wraps to -1, whereas decimal 2147483648 is one past INT32_MAX and is
    // refused.
    const struct
    {
        const char *text;
        int expected;
    } cases[] = {
        {"0x1F", 31}, {"$1F", 31},    {"0X1f", 31},   {"0X", -9},          {"12abc", -9},      {"42", 42},
        {"-3", -3},   {"+7", 7},      {"", -9},       {"$FFFFFFFF", -1},   {"2147483647", INT32_MAX},
        {"2147483648", -9}, {"-2147483648", INT32_MIN}, {"$", -9}, {"1 2", -9},
    };
    for (const auto &c : cases) {
        const TQuickIni ini = iniOf(QByteArray("[S]\r\nN=") + c.text + "\r\n");
        EXPECT_EQ(ini.ReadInteger(u"S"_s, u"N"_s, -9), c.expected) << c.text;
    }
    const TQuickIni ini = iniOf("[S]\r\nOn=1\r\nOff=0\r\nBad=x\r\n");
    // The default is the opposite of the stored value here and for Off, so a pass proves the value
    // was read. Bad=x is no number and falls back to the default.
    EXPECT_TRUE(ini.ReadBool(u"S"_s, u"On"_s, false));
    EXPECT_FALSE(ini.ReadBool(u"S"_s, u"Off"_s, true));
    EXPECT_TRUE(ini.ReadBool(u"S"_s, u"Bad"_s, true));
}

TEST(TQuickIni, WritesKeepTheSectionIndexTrue)
{
    TQuickIni ini = iniOf("[A]\r\nx=1\r\n[B]\r\ny=2\r\n");
    // [B] moves from index 2 to 3; a stale section index would make the next read of y miss.
    ini.WriteString(u"A"_s, u"NewKey"_s, u"v"_s); // inserted before [B]
    EXPECT_EQ(ini.ReadString(u"B"_s, u"y"_s, {}), u"2"_s);
    EXPECT_EQ(ini.ReadString(u"A"_s, u"newkey"_s, {}), u"v"_s);
    ini.WriteString(u"A"_s, u"X"_s, u"3"_s); // replaced, in the caller's case
    ini.WriteInteger(u"C"_s, u"n"_s, 5);       // new section at the end
    EXPECT_EQ(ini.IniFile(), (QStringList{u"[A]"_s, u"X=3"_s, u"NewKey=v"_s, u"[B]"_s, u"y=2"_s, u"[C]"_s,
                                          u"n=5"_s}));
    ini.WriteBool(u"B"_s, u"flag"_s, true); // before the header of [C]
    EXPECT_EQ(ini.IniFile().at(5), u"flag=1"_s);
    EXPECT_EQ(ini.ReadString(u"B"_s, u"flag"_s, {}), u"1"_s);
    EXPECT_EQ(ini.ReadString(u"C"_s, u"n"_s, {}), u"5"_s);

    ini.DeleteKey(u"A"_s, u"newKEY"_s);
    EXPECT_EQ(ini.ReadString(u"A"_s, u"NewKey"_s, u"gone"_s), u"gone"_s);
    ini.EraseSection(u"B"_s);
    QStringList names;
    ini.ReadSections(names);
    EXPECT_EQ(names, (QStringList{u"A"_s, u"C"_s}));
    EXPECT_EQ(ini.ReadString(u"C"_s, u"n"_s, {}), u"5"_s);
    EXPECT_EQ(ini.IniFile().at(2), QString()); // where [B] stood
    // The empty line left by [B] now lies between X=3 and [C], so it counts as part of A and goes
    // with it.
    ini.EraseSection(u"A"_s);                    // the first line: no empty line put in
    EXPECT_EQ(ini.IniFile(), (QStringList{u"[C]"_s, u"n=5"_s}));
}

TEST(TQuickIni, FilesDropCommentsAndPackedFilesRoundTrip)
{
    // the program's writer, as it hands it over at start-up
    SetFileReplacer(vq::platform::ReplaceFileWhole);
    // A failed ASSERT returns early; the guard still clears the replacer, which the next test
    // needs unset.
    const auto restore = qScopeGuard([] { SetFileReplacer({}); });
    QTemporaryDir dir;
    const QString plain = dir.filePath(u"a.ini"_s), packed = dir.filePath(u"a.zini"_s);
    TQuickIni ini = iniOf(WideToAnsi(u"; comment\r\n\r\n[皮肤]\r\n名称=青瓷\r\n"_s));
    ASSERT_TRUE(ini.SaveToFile(plain));
    QFile f(plain);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), WideToAnsi(u"[皮肤]\r\n名称=青瓷\r\n"_s));
    ASSERT_TRUE(ini.SavetoZip(packed));
    // A fresh object, so the value read below can only come from the packed file.
    TQuickIni back;
    ASSERT_TRUE(back.LoadFromZip(packed));
    EXPECT_EQ(back.ReadString(u"皮肤"_s, u"名称"_s, {}), u"青瓷"_s);
    EXPECT_FALSE(back.LoadFromZip(plain)); // not packed
    EXPECT_FALSE(back.LoadFromFile(dir.filePath(u"missing.ini"_s)));
}

// Without the program's writer a save writes nothing and says so.
TEST(TQuickIni, ASaveWithoutTheProgramsWriterWritesNothing)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath(u"a.ini"_s);
    TQuickIni ini = iniOf("[A]\r\nk=v\r\n");
    QString error;
    EXPECT_FALSE(ini.SaveToFile(plain, &error));
    EXPECT_EQ(error, u"无法写入文件 '"_s + QDir::toNativeSeparators(plain) + u"'：程序没有提供写入文件的方式"_s);
    // The refused save must not leave even an empty file behind.
    EXPECT_FALSE(QFile::exists(plain));
}
