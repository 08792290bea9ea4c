// SPDX-License-Identifier: GPL-3.0-or-later
#include "Gbk.h"
#include "IniFile.h"
#include "TestProgramFolder.h"
#include "WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <cerrno>
#include <functional>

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

// A disk that refuses: whatever fails (the read of the old file, the write of
// the new one), the old file stays byte for byte, no temporary file is left
// behind, and the cause is kept, once, in the user's words.
TEST_F(IniFileTest, FailedReadOrWriteKeepsTheOldFileWhole)
{
    using vq::platform::FileAccess;
    struct Case {
        const char *name;
        FileAccess failing;
        int error;
        std::function<bool(IniFile &)> change;
        QString cause;
    };
    auto writeKey = [](IniFile &f) { return f.writeString(u"MAIN"_s, u"HEIGHT"_s, u"700"_s); };
    const Case cases[] = {
        {"full disk on a key", FileAccess::Write, ENOSPC, writeKey, u"磁盘已满"_s},
        {"read-only on a key", FileAccess::Write, EACCES, writeKey, u"没有写入权限"_s},
        {"read-only file system", FileAccess::Write, EROFS, writeKey, u"文件系统只读"_s},
        {"whole document", FileAccess::Write, ENOSPC,
         [](IniFile &f) { return f.save(IniDocument::fromText(u"[LOGIN]\r\nRecentUsers=demo\r\n"_s)); },
         u"磁盘已满"_s},
        {"erased section", FileAccess::Write, ENOSPC, [](IniFile &f) { return f.eraseSection(u"demo"_s); },
         u"磁盘已满"_s},
        // a load that fails is no empty document to write back
        {"unreadable old file", FileAccess::Read, EIO, writeKey, u"磁盘读写错误"_s},
    };
    const QString path = folder.file(u"vorqline.ini"_s);
    const QByteArray old = vq::gbk::encode(
        u"[SMS]\r\nHost=sms.example\r\nPort=8080\r\nUsername=demo\r\n[demo]\r\nRemember=Yes\r\n"_s);
    auto noFault = qScopeGuard([] { vq::platform::SetFileFault({}); });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeAll(path, old);
        vq::platform::SetFileFault([&](const QString &file, FileAccess access) {
            return file == path && access == c.failing ? c.error : 0;
        });
        IniFile ini(path);
        EXPECT_FALSE(c.change(ini));
        EXPECT_EQ(readAll(path), old);
        EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files), QStringList{u"vorqline.ini"_s});
        EXPECT_EQ(IniFile::takeWriteFailure(path), c.cause);
        EXPECT_EQ(IniFile::takeWriteFailure(path), QString()); // said once
        vq::platform::SetFileFault({});
        ASSERT_TRUE(c.change(ini)); // the same change goes through on a sound disk
        EXPECT_NE(readAll(path), old);
        EXPECT_EQ(IniFile::takeWriteFailure(path), QString());
    }
}

// A folder the disk refuses to sync after a replacement or a removal: the
// new name may not outlast a power cut, and the caller is told why; the file
// itself is replaced.
TEST_F(IniFileTest, AFolderTheDiskWillNotSyncIsReported)
{
    const QString path = folder.file(u"SendCatch.ini"_s);
    writeAll(path, "[Progress]\r\nSent=1\r\n");
    QStringList asked;
    vq::platform::SetFolderSyncFault([&](const QString &folder) {
        asked.append(folder);
        return EIO;
    });
    auto noFault = qScopeGuard([] { vq::platform::SetFolderSyncFault({}); });
    EXPECT_EQ(vq::platform::ReplaceFileWhole(path, "[Progress]\r\nSent=2\r\n"), u"磁盘读写错误"_s);
    EXPECT_EQ(readAll(path), "[Progress]\r\nSent=2\r\n");
    EXPECT_EQ(vq::platform::SyncFolderOf(path), u"磁盘读写错误"_s);
    EXPECT_EQ(asked, QStringList(2, QFileInfo(path).absolutePath()));
    vq::platform::SetFolderSyncFault({});
    EXPECT_EQ(vq::platform::ReplaceFileWhole(path, "[Progress]\r\nSent=3\r\n"), QString());
    EXPECT_EQ(vq::platform::SyncFolderOf(path), QString());
}

TEST_F(IniFileTest, ReplacementKeepsTheOldPermissions)
{
    const QString path = folder.file(u"vqSystem.Dat"_s);
    writeAll(path, "[System]\r\n");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_TRUE(IniFile(path).writeBool(u"System"_s, u"UPDATE"_s, true));
    // owner, group and others (leaving out the current user's view)
    EXPECT_EQ(QFile::permissions(path).toInt() & 0x7077, 0x6000);
    EXPECT_EQ(readAll(path), "[System]\r\nUPDATE=1\r\n");
}

// A settings file reached through a link is written where the link points,
// and the link stays; a device is written into, never replaced by a file
// (/dev/full refuses the bytes as a full disk does).
TEST_F(IniFileTest, ReplacementFollowsALinkAndNeverReplacesADevice)
{
    const QString real = folder.file(u"real.ini"_s);
    const QString link = folder.file(u"vorqline.ini"_s);
    writeAll(real, "[MAIN]\r\n");
    ASSERT_TRUE(QFile::link(real, link));
    ASSERT_TRUE(IniFile(link).writeString(u"MAIN"_s, u"HEIGHT"_s, u"700"_s));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readAll(real), "[MAIN]\r\nHEIGHT=700\r\n");

    if (!QFileInfo::exists(u"/dev/full"_s))
        GTEST_SKIP() << "no /dev/full";
    EXPECT_EQ(vq::platform::ReplaceFileWhole(u"/dev/full"_s, "x"), u"磁盘已满"_s);
    EXPECT_FALSE(QFileInfo(u"/dev/full"_s).isFile());
}
