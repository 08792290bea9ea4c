// SPDX-License-Identifier: GPL-3.0-or-later
#include "Gbk.h"
#include "IniFile.h"
#include "TestFiles.h"
#include "TestProgramFolder.h"
#include "ZipOperate.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <zlib.h>

using namespace Qt::StringLiterals;
using vq::Tmyzip;
using vq::test::readFile;
using vq::test::writeFile;

namespace {

// Plain zlib, independent of the code under test.
QByteArray plainInflate(const QByteArray &packed)
{
    // The buffer is fixed at 64 MiB because a zlib stream does not announce its unpacked size.
    // Content larger than that fails to inflate and gives an empty array, the same result as
    // damaged input.
    QByteArray out(64 << 20, Qt::Uninitialized);
    // Goes in as the buffer's capacity and comes back as the number of bytes written, which the
    // truncate below depends on.
    uLongf size = uLongf(out.size());
    if (uncompress(reinterpret_cast<Bytef *>(out.data()), &size,
                   reinterpret_cast<const Bytef *>(packed.constData()), uLong(packed.size())) != Z_OK)
        return {};
    out.truncate(qsizetype(size));
    return out;
}

QByteArray plainDeflate(const QByteArray &data)
{
    // compressBound gives the worst case for this input, so the output fits even when the data
    // does not shrink. compress then lowers size to the real length.
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    ::compress(reinterpret_cast<Bytef *>(out.data()), &size,
               reinterpret_cast<const Bytef *>(data.constData()), uLong(data.size()));
    out.truncate(qsizetype(size));
    return out;
}

// A container made by hand: payload, trailer text, its length.
QByteArray handMade(const QByteArray &payload, const QByteArray &trailer)
{
    QByteArray content = payload + trailer;
    // The length counts the encoded trailer bytes, not characters; the two differ as soon as the
    // trailer holds Chinese text.
    const quint32 n = quint32(trailer.size());
    // Lowest byte first, whatever the machine's own order: a trailer of 300 bytes (0x12C) ends in
    // 2C 01 00 00.
    for (int i = 0; i < 4; ++i)
        content.append(char(n >> (8 * i)));
    // The length field is packed together with the rest, so a reader finds it only after inflating
    // the whole stream.
    return plainDeflate(content);
}

// The size is a parameter of its own, not taken from a payload, so that tests can declare a size
// that does not match the data.
QByteArray trailerText(const QString &name, qlonglong size, const QString &isjm = u"0"_s,
                       const QString &password = {})
{
    // The first arg call fills %1 and %2 in one pass; the next two each take the lowest marker
    // left, %3 and then %4. A percent sign followed by a digit in a name or password could be
    // mistaken for a marker by those later calls.
    return vq::gbk::encode(u"[file1]\r\nfilename=%1\r\npassword=%2\r\nfilesize=%3\r\n"
                           "fileDate=2024-01-02 03:04:05\r\nisjm=%4\r\n"_s
                               .arg(name, password)
                               .arg(size)
                               .arg(isjm));
}

// 100000 bytes that repeat every 251, starting 0, 138, 25. The values include zeros and line
// breaks, so binary handling is exercised, and the repetition is what lets the compressing level
// beat the storing one.
QByteArray samplePayload()
{
    QByteArray data;
    for (int i = 0; i < 100000; ++i)
        data.append(char((i * 7919) % 251));
    return data;
}

class ContainerTest : public vq::test::ProgramFolderTest
{
protected:
    // Joined without a separator, so this relies on folder.path() ending in a slash. It is where
    // jy_file unpacks when no target folder was set.
    QString dataFolder() const { return folder.path() + u"data/"_s; }
    // Looks in the program folder and, through the relative name, in the current directory, since
    // a scratch file could land in either.
    void expectNoTempIni() const
    {
        EXPECT_FALSE(QFile::exists(folder.file(u"tmp.ini"_s)));
        EXPECT_FALSE(QFile::exists(u"tmp.ini"_s));
    }
    // The data folder holds nothing but what the test put there.
    QStringList dataFiles() const
    {
        // Hidden files are listed too, so a leftover temporary file with a dot name would also
        // fail the comparison.
        return QDir(dataFolder()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

} // namespace

TEST_F(ContainerTest, PlainZlibReadsWhatIsPacked)
{
    const QByteArray payload = samplePayload();
    writeFile(folder.file(u"data.mdb"_s), payload);
    Tmyzip().ys_file(folder.file(u"data.mdb"_s), folder.file(u"userdata.txt"_s), Tmyzip::Default, true,
                     u"张三"_s);

    const QByteArray content = plainInflate(readFile(folder.file(u"userdata.txt"_s)));
    // Strictly greater: beyond the payload and the four length bytes there must be some trailer.
    // It also keeps the tail pointer below inside the content.
    ASSERT_GT(content.size(), payload.size() + 4);
    EXPECT_EQ(content.left(payload.size()), payload);
    const auto *tail = reinterpret_cast<const uchar *>(content.constData() + content.size() - 4);
    // Read as unsigned bytes, lowest first, so a byte above 127 does not turn negative when
    // widened.
    const qsizetype length = tail[0] | tail[1] << 8 | tail[2] << 16 | tail[3] << 24;
    // Payload, trailer and length field must account for every byte; an assertion, because the
    // slice below uses this length.
    ASSERT_EQ(payload.size() + length + 4, content.size());

    const QByteArray trailer = content.mid(payload.size(), length);
    // Compared as raw bytes, since parsing would hide the CRLF line ends and a section that does
    // not come first.
    EXPECT_TRUE(trailer.startsWith("[file1]\r\nfilename=data.mdb\r\npassword="));
    const auto ini = vq::IniDocument::fromBytes(trailer);
    // A list comparison, so the order of the keys counts as well as their presence.
    EXPECT_EQ(ini.keys(u"file1"_s),
              (QStringList{u"filename"_s, u"password"_s, u"filesize"_s, u"fileDate"_s, u"isjm"_s}));
    EXPECT_EQ(ini.readString(u"file1"_s, u"password"_s), u"张三"_s);
    EXPECT_EQ(ini.readString(u"file1"_s, u"filesize"_s), QString::number(payload.size()));
    EXPECT_EQ(ini.readString(u"file1"_s, u"isjm"_s), u"1"_s);
    // Only the form of the date is checked; its value depends on the file and the moment of the
    // run.
    EXPECT_TRUE(QDateTime::fromString(ini.readString(u"file1"_s, u"fileDate"_s), u"yyyy-MM-dd hh:mm:ss"_s)
                    .isValid());
    expectNoTempIni();
}

TEST_F(ContainerTest, EveryLevelRoundTrips)
{
    const QByteArray payload = samplePayload();
    writeFile(folder.file(u"source.bin"_s), payload);
    qsizetype storedSize = 0, maxSize = 0;
    for (int level : {0, 1, 2, 3, 4, 9}) {
        SCOPED_TRACE(level);
        const QString container = folder.file(u"c%1.txt"_s.arg(level));
        Tmyzip().ys_file(folder.file(u"source.bin"_s), container, level, false, {});
        // Each level unpacks to the same name, so the previous round's output must go first;
        // otherwise a stale copy could satisfy the comparison below.
        QFile::remove(dataFolder() + u"source.bin"_s);
        Tmyzip unzip;
        // Packed with the password flag off, so an arbitrary password has to open it.
        ASSERT_TRUE(unzip.jy_file(container, u"anything"_s)) << unzip.lastError().toStdString();
        EXPECT_EQ(unzip.unpackedFile(), dataFolder() + u"source.bin"_s);
        EXPECT_EQ(readFile(dataFolder() + u"source.bin"_s), payload);
        if (level == 1)
            storedSize = QFileInfo(container).size();
        if (level == 4)
            maxSize = QFileInfo(container).size();
    }
    // Level 1 stores, level 4 compresses.
    EXPECT_GT(storedSize, payload.size());
    // These numbers are the packer's own scale, not zlib's, where level 1 already compresses.
    EXPECT_LT(maxSize, storedSize);
    expectNoTempIni();
}

TEST_F(ContainerTest, EmptyFileRoundTrips)
{
    writeFile(folder.file(u"empty.mdb"_s), {});
    Tmyzip().ys_file(folder.file(u"empty.mdb"_s), folder.file(u"c.txt"_s), Tmyzip::Default, true, u"u"_s);
    // With no payload the trailer starts at byte 0, so only the four length bytes need cutting
    // off.
    const auto ini = vq::IniDocument::fromBytes(plainInflate(readFile(folder.file(u"c.txt"_s))).chopped(4));
    EXPECT_EQ(ini.readString(u"file1"_s, u"filesize"_s), u"0"_s);
    Tmyzip unzip;
    ASSERT_TRUE(unzip.jy_file(folder.file(u"c.txt"_s), u"u"_s));
    // Checked apart from the size, because QFileInfo reports size 0 for a missing file too.
    ASSERT_TRUE(QFile::exists(dataFolder() + u"empty.mdb"_s));
    EXPECT_EQ(QFileInfo(dataFolder() + u"empty.mdb"_s).size(), 0);
}

TEST_F(ContainerTest, PasswordIsCheckedOnlyWhenAsked)
{
    writeFile(folder.file(u"data.mdb"_s), "payload");
    const QString longPass = u"abcdefghijklmnopqrstuvwxy"_s; // 25 characters
    Tmyzip().ys_file(folder.file(u"data.mdb"_s), folder.file(u"locked.txt"_s), Tmyzip::Default, true, longPass);
    Tmyzip().ys_file(folder.file(u"data.mdb"_s), folder.file(u"open.txt"_s), Tmyzip::Default, false, u"p"_s);

    struct Case { QString container, password; bool ok; };
    const Case cases[] = {
        {u"locked.txt"_s, u"wrong"_s, false},
        {u"locked.txt"_s, longPass.left(19), false},
        {u"locked.txt"_s, longPass.left(20), true},   // stored and compared as the first 20
        {u"locked.txt"_s, longPass + u"zz"_s, true},
        {u"open.txt"_s, u"other"_s, true},
    };
    // The target is removed before each case, so its presence afterwards shows what this one call
    // did. The 19-character prefix fails because the comparison is for equality after the cut, not
    // for a common beginning.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.password.toStdString());
        QFile::remove(dataFolder() + u"data.mdb"_s);
        Tmyzip unzip;
        EXPECT_EQ(unzip.jy_file(folder.file(c.container), c.password), c.ok);
        EXPECT_EQ(QFile::exists(dataFolder() + u"data.mdb"_s), c.ok);
        if (!c.ok) {
            EXPECT_FALSE(unzip.lastError().isEmpty());
        }
    }
    // Skips the 7 bytes of "payload" in front and the 4 length bytes behind, leaving the trailer
    // alone.
    const auto ini = vq::IniDocument::fromBytes(plainInflate(readFile(folder.file(u"locked.txt"_s))).mid(7).chopped(4));
    EXPECT_EQ(ini.readString(u"file1"_s, u"password"_s), longPass.left(20));
    expectNoTempIni();
}

TEST_F(ContainerTest, PasswordsAreCutAtTwentyAnsiBytes)
{
    writeFile(folder.file(u"data.mdb"_s), "payload");
    // Twelve Chinese characters are 24 bytes: the first ten make the 20.
    const QString name = u"北京市海淀区测试有限公司"_s;
    Tmyzip().ys_file(folder.file(u"data.mdb"_s), folder.file(u"ours.txt"_s), Tmyzip::Default, true, name);
    const auto ini = vq::IniDocument::fromBytes(plainInflate(readFile(folder.file(u"ours.txt"_s))).mid(7).chopped(4));
    // Ten characters of two bytes each fill the 20 exactly, so no character is split here.
    EXPECT_EQ(ini.readString(u"file1"_s, u"password"_s), name.left(10));

    // "a" + Chinese: the cut ends inside the tenth character; a container
    // that kept that half byte opens with the same name.
    const QString odd = u"a"_s + name;
    // Cut after encoding, so that 20 counts bytes: "a", nine whole characters (18 bytes) and the
    // first byte of the tenth. trailerText cannot produce this, as it encodes whole strings.
    QByteArray trailer = "[file1]\r\nfilename=data.mdb\r\npassword=" + vq::gbk::encode(odd).left(20)
                         + "\r\nfilesize=7\r\nfileDate=2010-01-01 00:00:00\r\nisjm=1\r\n";
    QByteArray content = "payload" + trailer;
    const quint32 n = quint32(trailer.size());
    content += QByteArray(reinterpret_cast<const char *>(&n), 4);
    // qCompress puts a four-byte size of its own before the zlib stream; dropping it leaves the
    // plain stream a container consists of.
    writeFile(folder.file(u"theirs.txt"_s), qCompress(content).mid(4));

    struct Case { QString container, password; bool ok; };
    const Case cases[] = {
        {u"ours.txt"_s, name, true},
        {u"ours.txt"_s, name.left(10), true},
        {u"ours.txt"_s, name.left(9), false},
        {u"theirs.txt"_s, odd, true},
        {u"theirs.txt"_s, odd + u"x"_s, true},
        {u"theirs.txt"_s, name, false},
    };
    // name.left(9) is 18 bytes and so differs from the stored 20, while odd and odd + "x" are 25
    // and 26 bytes that share their first 20.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.container.toStdString() + " " + c.password.toStdString());
        QFile::remove(dataFolder() + u"data.mdb"_s);
        EXPECT_EQ(Tmyzip().jy_file(folder.file(c.container), c.password), c.ok);
    }
}

TEST_F(ContainerTest, DamagedContainersWriteNothing)
{
    const QByteArray payload = samplePayload();
    writeFile(folder.file(u"data.mdb"_s), payload);
    Tmyzip().ys_file(folder.file(u"data.mdb"_s), folder.file(u"good.txt"_s), Tmyzip::Default, false, {});
    const QByteArray good = readFile(folder.file(u"good.txt"_s));

    // An existing target must survive every failed unpack unchanged.
    QDir().mkpath(dataFolder());
    // The containers cut from the good one, and the handmade ones with a usable name, aim at this
    // same file, so a write that came too early would show in its contents.
    writeFile(dataFolder() + u"data.mdb"_s, "precious");

    const QByteArray trailer = trailerText(u"data.mdb"_s, 3);
    QByteArray badLength = QByteArray("abc") + trailer;
    // The explicit count is needed because the literal contains zero bytes. Lowest byte first it
    // reads 65535, far more than the content holds.
    badLength.append("\xff\xff\x00\x00", 4);

    struct Case { const char *what; QByteArray bytes; };
    // Each entry breaks one thing. Dropping 2 bytes leaves the data whole but cuts into zlib's
    // four-byte closing checksum; the XOR with 0x55 is sure to change the byte; "ab" is too short
    // even for the length field.
    const Case cases[] = {
        {"not zlib", "PK\x03\x04 this is a zip, not a zlib stream"},
        {"empty file", {}},
        {"truncated", good.left(good.size() / 2)},
        {"cut before the checksum", good.chopped(2)},
        {"corrupted middle", [&] { QByteArray b = good; b[b.size() / 2] = char(b[b.size() / 2] ^ 0x55); return b; }()},
        {"size larger than data", handMade("abc", trailerText(u"data.mdb"_s, 4))},
        {"size smaller than data", handMade("abc", trailerText(u"data.mdb"_s, 2))},
        {"size not a number", handMade("abc", trailerText(u"data.mdb"_s, 3).replace("filesize=3", "filesize=x"))},
        {"length beyond content", plainDeflate(badLength)},
        {"content shorter than length", plainDeflate("ab")},
        {"no trailer section", handMade("abc", "[other]\r\nfilesize=3\r\n")},
        {"no file name", handMade("abc", trailerText({}, 3))},
        {"file name is ..", handMade("abc", trailerText(u"../.."_s, 3))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(folder.file(u"bad.txt"_s), c.bytes);
        Tmyzip unzip;
        EXPECT_FALSE(unzip.jy_file(folder.file(u"bad.txt"_s), {}));
        EXPECT_FALSE(unzip.lastError().isEmpty());
        EXPECT_EQ(readFile(dataFolder() + u"data.mdb"_s), "precious");
        // Catches a partial or temporary file left beside the target, which the content check
        // above would miss.
        EXPECT_EQ(dataFiles(), QStringList{u"data.mdb"_s});
    }
    Tmyzip missing;
    // An absent container is reported by the return value, unlike ys_file, which throws when its
    // source is absent.
    EXPECT_FALSE(missing.jy_file(folder.file(u"nothing-here.txt"_s), {}));
    expectNoTempIni();
}

TEST_F(ContainerTest, ContentBeyondTheSizeBoundIsRefused)
{
    // 8 MB of zeros pack into a few kilobytes; the bound stops the inflating.
    const QByteArray zeros(8 << 20, '\0');
    // The trailer states the true size, so the container is well formed and only the bound can be
    // the reason to refuse it.
    writeFile(folder.file(u"bomb.txt"_s), handMade(zeros, trailerText(u"data.mdb"_s, zeros.size())));
    QDir().mkpath(dataFolder());
    writeFile(dataFolder() + u"data.mdb"_s, "precious");

    Tmyzip bounded;
    // 1048576 bytes, an eighth of what the container unpacks to.
    bounded.setMaxUnpackedSize(1 << 20);
    EXPECT_FALSE(bounded.jy_file(folder.file(u"bomb.txt"_s), {}));
    // The exact text is compared to prove that the bound refused it and not some other check.
    EXPECT_EQ(bounded.lastError(), u"压缩文件解压后太大"_s);
    EXPECT_EQ(readFile(dataFolder() + u"data.mdb"_s), "precious");

    Tmyzip unbounded; // the default bound holds a real address book
    // The same container now opens, which shows that nothing else was wrong with it.
    EXPECT_TRUE(unbounded.jy_file(folder.file(u"bomb.txt"_s), {})) << unbounded.lastError().toStdString();
    EXPECT_EQ(readFile(dataFolder() + u"data.mdb"_s).size(), zeros.size());
}

TEST_F(ContainerTest, HostileFileNamesStayInTheTargetFolder)
{
    // Both slash directions, absolute paths and a drive letter: each must be reduced to its last
    // part, x.
    const char *names[] = {"../../x", "..\\..\\x", "/tmp/x", "C:\\Windows\\x", "sub/dir/x"};
    for (const char *name : names) {
        SCOPED_TRACE(name);
        writeFile(folder.file(u"c.txt"_s), handMade("abc", trailerText(QString::fromLatin1(name), 3)));
        Tmyzip unzip;
        ASSERT_TRUE(unzip.jy_file(folder.file(u"c.txt"_s), {})) << unzip.lastError().toStdString();
        EXPECT_EQ(unzip.unpackedFile(), dataFolder() + u"x"_s);
        EXPECT_EQ(readFile(dataFolder() + u"x"_s), "abc");
        // Removed so that the next name has to create it anew, and so that the folder is empty for
        // the check after the loop.
        QFile::remove(dataFolder() + u"x"_s);
    }
    // One level above the data folder, where a single step upwards would have put it.
    EXPECT_FALSE(QFile::exists(folder.file(u"x"_s)));
    EXPECT_TRUE(dataFiles().isEmpty());

    // A control character makes no file name: refused, nothing written.
    for (const QString &name : {u"a\u0001b"_s, u"x\u007F"_s, u"a\u0000b"_s}) {
        writeFile(folder.file(u"c.txt"_s), handMade("abc", trailerText(name, 3)));
        Tmyzip unzip;
        EXPECT_FALSE(unzip.jy_file(folder.file(u"c.txt"_s), {}));
        EXPECT_TRUE(dataFiles().isEmpty());
    }
}

TEST_F(ContainerTest, ReplacesAnExistingTargetAndHonoursTheTargetFolder)
{
    writeFile(folder.file(u"data.mdb"_s), "new contents");
    Tmyzip().ys_file(folder.file(u"data.mdb"_s), folder.file(u"c.txt"_s), Tmyzip::Default, true, u"u"_s);
    const QString other = folder.path() + u"elsewhere/"_s;
    QDir().mkpath(other);
    // Longer than the new contents on purpose: overwriting without shortening the file would leave
    // the old tail visible.
    writeFile(other + u"data.mdb"_s, "old contents that are longer");
    Tmyzip unzip;
    unzip.setTargetFolder(other);
    ASSERT_TRUE(unzip.jy_file(folder.file(u"c.txt"_s), u"u"_s));
    EXPECT_EQ(readFile(other + u"data.mdb"_s), "new contents");
    // A set target folder replaces the default one; the file must not appear in both.
    EXPECT_FALSE(QFile::exists(dataFolder() + u"data.mdb"_s));
}

TEST_F(ContainerTest, PackingErrorsRaiseAndKeepTheOldContainer)
{
    EXPECT_THROW(Tmyzip().ys_file(folder.file(u"missing.mdb"_s), folder.file(u"c.txt"_s), 3, true, u"u"_s),
                 vq::EZipError);
    EXPECT_FALSE(QFile::exists(folder.file(u"c.txt"_s)));

    // The source exists from here on, so the next throw can only come from the container's missing
    // folder.
    writeFile(folder.file(u"data.mdb"_s), "x");
    EXPECT_THROW(Tmyzip().ys_file(folder.file(u"data.mdb"_s), folder.file(u"no/such/folder/c.txt"_s), 3, true,
                                  u"u"_s),
                 vq::EZipError);

    // Back to a missing source, this time with a container already in place: the failure must not
    // empty or delete it.
    writeFile(folder.file(u"c.txt"_s), "old container");
    EXPECT_THROW(Tmyzip().ys_file(folder.file(u"missing.mdb"_s), folder.file(u"c.txt"_s), 3, true, u"u"_s),
                 vq::EZipError);
    EXPECT_EQ(readFile(folder.file(u"c.txt"_s)), "old container");
    expectNoTempIni();
}
