// SPDX-License-Identifier: GPL-3.0-or-later
#include "TmsPackage.h"

#include "Gbk.h"
#include "MmsTestUtil.h"
#include "TestFiles.h"
#include "TestProgramFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace vq::tms;
using vq::test::readFile;
using vq::test::writeFile;

namespace {

// Fills size bytes with seed, seed+7, seed+14 and so on, cut to one char. Since 7 is odd, the
// values repeat only after 256 bytes, so content that is shifted or cut by a few bytes no longer
// compares equal.
QByteArray pattern(int size, char seed)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = char(seed + i * 7);
    return b;
}

// A hand-made entry: name bytes (not terminated when 11), size, reserved bytes.
QByteArray rawEntry(const QByteArray &name, qint32 size, const QByteArray &content,
                    const QByteArray &reserved = QByteArray(8, '\0'))
{
    // The header starts as all zeros, so a name shorter than its 11-byte field is zero-padded
    // without further work. The size is taken as given and never checked against the content,
    // which lets tests build entries with a zero, negative or otherwise untrue size.
    QByteArray header(EntryHeaderSize, '\0');
    header.replace(0, name.size(), name);
    qToLittleEndian<qint32>(size, header.data() + EntrySizeOffset);
    // The reserved bytes must be exactly 8, since replacing 8 bytes with another count would
    // change the header length and shift the content behind it.
    header.replace(15, 8, reserved);
    return header + content;
}

// Gives each test a source folder and an unpacking folder below the fixture's program folder. The
// target lies one level down, in box, so a name that climbs out with ".." still lands where
// allFiles() can see it.
class TmsPackageTest : public vq::test::ProgramFolderTest
{
protected:
    QString work() { return dirIn(u"work"_s); }
    QString target() { return dirIn(u"box/target"_s); }
    // Creates the folder on each call, so work() and target() are more than path getters: calling
    // target() again after a test removed it brings back an empty folder.
    QString dirIn(const QString &rel)
    {
        QDir().mkpath(folder.file(rel));
        return folder.file(rel);
    }
    // Every file below the program folder, relative to it.
    QStringList allFiles()
    {
        QStringList out;
        // Hidden and system entries are included so that a stray file of that kind also shows up
        // in the listing.
        QDirIterator it(folder.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << QDir(folder.path()).relativeFilePath(it.next());
        // The iterator promises no order, so the list is sorted to be comparable.
        out.sort();
        return out;
    }
};

TEST_F(TmsPackageTest, WorkedExampleByteForByte)
{
    const QByteArray picture = pattern(5000, 'a');
    const QByteArray text = vq::gbk::encode(u"你好，彩信！"_s); // 12 bytes
    ASSERT_EQ(text.size(), 12);
    writeFile(work() + u"/1.jpg"_s, picture);
    writeFile(work() + u"/1.txt"_s, text);
    TCxConfig frames;
    // Index 0 is frame 1: it plays 5 seconds and has a picture and a text.
    frames[0] = {0, 5, {}, u"1.jpg"_s, u"1.txt"_s};
    SaveConfig(work(), frames);

    // Sections count from 0, so frame 1 is PAGE0. The key spelling PlaySenconds is part of the
    // expected bytes, and changing it in the writer fails this test.
    const QByteArray config = "[PAGE0]\r\nPlaySenconds=5\r\nPIC=1.jpg\r\nTXT=1.txt\r\n";
    EXPECT_EQ(readFile(work() + u"/Config.ini"_s), config);

    const QByteArray package = PackFolder(work(), frames);
    // Three entries: picture, text and settings. The settings come to 47 bytes, so the total is 69
    // + 5000 + 12 + 47 = 5128.
    ASSERT_EQ(package.size(), 3 * EntryHeaderSize + 5000 + 12 + config.size());
    // Five name bytes padded with zeros to 11, then the size in little-endian order: 5000 is
    // 0x1388, stored as 88 13 00 00.
    EXPECT_EQ(package.left(15).toHex(' '), QByteArray("31 2e 6a 70 67 00 00 00 00 00 00 88 13 00 00"));
    EXPECT_EQ(package.mid(15, 8), QByteArray(8, '\0'));
    EXPECT_EQ(package.mid(23, 5000), picture);
    // Entries follow each other without padding: the second starts at 5023, the third at 5023 + 23
    // + 12 = 5058.
    const int second = 23 + 5000;
    EXPECT_EQ(package.mid(second, 15).toHex(' '), QByteArray("31 2e 74 78 74 00 00 00 00 00 00 0c 00 00 00"));
    EXPECT_EQ(package.mid(second + 23, 12), text);
    const int third = second + 23 + 12;
    // The name takes 10 bytes, which leaves room for one zero in the 11-byte field.
    EXPECT_EQ(package.mid(third, 11).toHex(' '), QByteArray("43 6f 6e 66 69 67 2e 69 6e 69 00"));
    EXPECT_EQ(qFromLittleEndian<qint32>(package.constData() + third + 11), config.size());
    EXPECT_EQ(package.mid(third + 23), config);

    // Unpacking gives the same files and the same frame table back.
    const QStringList written = UnpackBytes(package, target());
    EXPECT_EQ(written, (QStringList{u"1.jpg"_s, u"1.txt"_s, u"Config.ini"_s}));
    EXPECT_EQ(readFile(target() + u"/1.jpg"_s), picture);
    EXPECT_EQ(readFile(target() + u"/1.txt"_s), text);
    EXPECT_EQ(ReadConfig(target()), frames);
    // Packing what was unpacked gives the same bytes.
    EXPECT_EQ(PackFolder(target(), ReadConfig(target())), package);
}

TEST_F(TmsPackageTest, TenFramesWithGapsRoundTrip)
{
    TCxConfig frames;
    // n is the frame number as the user counts it, while the table index and the PAGE section
    // number are n - 1.
    for (int n : {1, 2, 5, 10}) {
        TCxFile &f = frames[n - 1];
        f.cxPlaySeconds = n * 3;
        if (n != 5) { // frame 5: text only
            f.cxPicFileName = QString::number(n) + (n == 10 ? u".gif"_s : u".jpg"_s);
            // Length and seed both depend on n, so a mix-up between two frames' pictures would
            // show in the comparison at the end.
            writeFile(work() + u'/' + f.cxPicFileName, pattern(100 + n, char(n)));
        }
        if (n != 2) { // frame 2: picture only
            f.cxTxtFileName = QString::number(n) + u".txt"_s;
            writeFile(work() + u'/' + f.cxTxtFileName, vq::gbk::encode(u"第%1帧"_s.arg(n)));
        }
    }
    SaveConfig(work(), frames);
    const QString ini = QString::fromLatin1(readFile(work() + u"/Config.ini"_s));
    // A listed frame without a picture still gets its PIC line, with nothing after the equals
    // sign. Frame 5 plays 5 * 3 = 15 seconds.
    EXPECT_TRUE(ini.contains(u"[PAGE4]\r\nPlaySenconds=15\r\nPIC=\r\nTXT=5.txt\r\n"_s)) << ini.toStdString();
    EXPECT_TRUE(ini.contains(u"[PAGE9]\r\nPlaySenconds=30\r\nPIC=10.gif\r\nTXT=10.txt\r\n"_s));
    EXPECT_FALSE(ini.contains(u"[PAGE2]"_s)); // frame 3 has nothing

    const QByteArray package = PackFolder(work(), frames);
    QList<TmsEntry> entries;
    ReadEntries(package, entries);
    QStringList names;
    for (const auto &e : entries)
        names << e.name;
    // Entries go by frame number, not by alphabet, so 10.gif comes after 5.txt. Within a frame the
    // picture precedes the text, and Config.ini is last.
    EXPECT_EQ(names, (QStringList{u"1.jpg"_s, u"1.txt"_s, u"2.jpg"_s, u"5.txt"_s, u"10.gif"_s, u"10.txt"_s,
                                  u"Config.ini"_s}));
    UnpackBytes(package, target());
    // The whole table is compared, so the frames left out must also come back in their default
    // state.
    EXPECT_EQ(ReadConfig(target()), frames);
    for (const QString &n : names)
        EXPECT_EQ(readFile(target() + u'/' + n), readFile(work() + u'/' + n)) << n.toStdString();
}

TEST_F(TmsPackageTest, ElevenByteNamesSizeZeroAndReservedBytes)
{
    // Entries of size 0 and -5 stand in the middle on purpose: the reader has to step over just
    // their headers, or it would miss 2.txt behind them. The reserved bytes hold non-zero values
    // to show that they don't affect reading.
    const QByteArray package = rawEntry("abcdefg.txt", 3, "xyz", "\xff\xff\xff\xff\x01\x02\x03\x04")
                               + rawEntry("empty.jpg", 0, {}) + rawEntry("neg.jpg", -5, {})
                               + rawEntry("2.txt", 2, "ok", QByteArray(8, '\x7f'));
    // The returned list names only files that were written, so the two entries without content are
    // absent.
    EXPECT_EQ(UnpackBytes(package, target()), (QStringList{u"abcdefg.txt"_s, u"2.txt"_s}));
    EXPECT_EQ(readFile(target() + u"/abcdefg.txt"_s), QByteArray("xyz"));
    EXPECT_EQ(readFile(target() + u"/2.txt"_s), QByteArray("ok"));
    EXPECT_FALSE(QFile::exists(target() + u"/empty.jpg"_s));
    EXPECT_FALSE(QFile::exists(target() + u"/neg.jpg"_s));

    // The writer stores an 11-byte name whole, without a terminator.
    TmsWriter w;
    w.AddEntry(u"abcdefg.txt"_s, "xyz");
    EXPECT_EQ(w.bytes().left(EntryHeaderSize + 3), rawEntry("abcdefg.txt", 3, "xyz"));
    EXPECT_THROW(w.AddEntry(u"abcdefgh.txt"_s, "x"), ETmsError); // 12 bytes
    // GBK names count bytes: four Chinese characters and ".txt" are 12.
    EXPECT_THROW(w.AddEntry(u"彩信文字.txt"_s, "x"), ETmsError);
    // Two Chinese characters take 4 bytes and ".txt" another 4, so the name fits. It also shows
    // that the writer still accepts entries after a refused one.
    w.AddEntry(u"彩信.txt"_s, "x");
}

TEST_F(TmsPackageTest, TruncatedPackagesKeepTheWholeEntriesBeforeTheBreak)
{
    const QByteArray whole = rawEntry("1.jpg", 10, pattern(10, 'p')) + rawEntry("1.txt", 4, "text")
                             + rawEntry("Config.ini", 8, "[PAGE0]\n");
    // The whole package is 33 + 27 + 31 = 91 bytes, with the entries starting at 0, 33 and 60. The
    // last cut keeps 60 + 23 + 7 = 90 of them.
    const int secondStart = 23 + 10;
    const int thirdStart = secondStart + 23 + 4;
    struct Case
    {
        int cut;
        QStringList kept;
    } cases[] = {
        {5, {}},                                    // inside the first header
        {23 + 4, {}},                               // inside the first content
        {secondStart + 11, {u"1.jpg"_s}},           // inside the second header
        {thirdStart + 23 + 7, {u"1.jpg"_s, u"1.txt"_s}}, // one byte short of the end
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cut);
        // Files kept from the previous, shorter cut would otherwise be counted for this one.
        QDir(target()).removeRecursively();
        // Caught by hand instead of with EXPECT_THROW, because the message is examined too.
        try {
            UnpackBytes(whole.left(c.cut), target());
            ADD_FAILURE() << "no error";
        } catch (const ETmsError &e) {
            EXPECT_FALSE(e.message().isEmpty());
        }
        QStringList files = QDir(target()).entryList(QDir::Files, QDir::Name);
        QStringList kept = c.kept;
        kept.sort();
        EXPECT_EQ(files, kept);
    }
}

TEST_F(TmsPackageTest, HostileNamesWriteNothingOutsideTheFolder)
{
    // Covers parent folders with either slash, an absolute path, a drive prefix, the two dot
    // names, an empty name and a subfolder. All fit the 11-byte name field.
    const QByteArray names[] = {"../x.jpg", "..\\x.jpg", "/tmp/x", "c:x.jpg", "..", ".", QByteArray(), "a/b"};
    for (const QByteArray &name : names) {
        SCOPED_TRACE(name.toStdString());
        // Clears the whole program folder, not just the target, so that allFiles() reports only
        // what this case wrote.
        QDir(folder.path()).removeRecursively();
        QDir().mkpath(target());
        // The bad entry sits between two good ones: the first stays on disk, and unpacking stops
        // before the third.
        const QByteArray package = rawEntry("1.txt", 2, "ok") + rawEntry(name, 3, "bad") + rawEntry("2.txt", 2, "no");
        EXPECT_THROW(UnpackBytes(package, target()), ETmsError);
        EXPECT_EQ(allFiles(), QStringList{u"box/target/1.txt"_s});
    }
    // A size-0 entry writes nothing, whatever its name.
    EXPECT_NO_THROW(UnpackBytes(rawEntry("..", 0, {}), target()));
}

TEST_F(TmsPackageTest, ALinkInTheFolderIsReplacedNotWrittenThrough)
{
    // Calling target() first also creates box and the folder that will hold the link.
    const QString folderPath = target();
    writeFile(folder.file(u"box/outside.txt"_s), "keep");
    ASSERT_TRUE(QFile::link(folder.file(u"box/outside.txt"_s), folderPath + u"/1.txt"_s));
    UnpackBytes(rawEntry("1.txt", 3, "new"), target());
    // Opening 1.txt for writing through the link would have changed this outside file. The link
    // itself has to give way to an ordinary file.
    EXPECT_EQ(readFile(folder.file(u"box/outside.txt"_s)), QByteArray("keep"));
    EXPECT_FALSE(QFileInfo(target() + u"/1.txt"_s).isSymLink());
    EXPECT_EQ(readFile(target() + u"/1.txt"_s), QByteArray("new"));
}

TEST_F(TmsPackageTest, SettingsNamingOtherFoldersNameNoFile)
{
    writeFile(target() + u"/Config.ini"_s,
              "[PAGE0]\r\nPlaySenconds=4\r\nPIC=../../secret.jpg\r\nTXT=1.txt\r\n"
              "[PAGE1]\r\nPlaySenconds=x\r\nPIC=/etc/passwd\r\nTXT=..\r\n");
    const TCxConfig frames = ReadConfig(target());
    // A name that isn't a plain file name is dropped without an error, and the rest of the frame
    // survives: the seconds and 1.txt are kept.
    EXPECT_EQ(frames[0], (TCxFile{0, 4, {}, {}, u"1.txt"_s}));
    // With both names dropped and seconds that are no number, the section reads the same as a
    // frame never listed.
    EXPECT_EQ(frames[1], TCxFile{});
    TCxConfig hostile;
    hostile[0].cxPicFileName = u"../secret.jpg"_s;
    // The file really exists at the place the name points to, so the error below can't come from a
    // missing file. Packing throws where reading the settings merely drops the name.
    writeFile(folder.file(u"box/secret.jpg"_s), "secret");
    EXPECT_THROW(PackFolder(target(), hostile), ETmsError);
}

TEST_F(TmsPackageTest, LaterEntryOfTheSameNameReplacesAndMissingConfigReadsEmpty)
{
    // The old content is longer than either new one, so overwriting without truncation would leave
    // a visible tail.
    writeFile(target() + u"/1.txt"_s, "old file content");
    UnpackBytes(rawEntry("1.txt", 5, "first") + rawEntry("1.txt", 6, "second"), target());
    EXPECT_EQ(readFile(target() + u"/1.txt"_s), QByteArray("second"));
    EXPECT_EQ(ReadConfig(target()), TCxConfig{});
    // An empty package is a package of no entries.
    EXPECT_TRUE(UnpackBytes({}, target()).isEmpty());
}

TEST_F(TmsPackageTest, PackingAMissingFrameFileFailsAndSaveConfigOfNothingLeavesNoFile)
{
    TCxConfig frames;
    frames[2] = {0, 5, {}, u"3.jpg"_s, {}};
    // SaveConfig accepts a frame whose picture doesn't exist; PackFolder is the one that fails on
    // it.
    SaveConfig(work(), frames);
    EXPECT_THROW(PackFolder(work(), frames), ETmsError);
    // Config.ini was written just above, so saving an empty table has to delete the existing file,
    // not merely skip writing.
    SaveConfig(work(), TCxConfig{});
    EXPECT_FALSE(QFile::exists(work() + u"/Config.ini"_s));
    EXPECT_TRUE(PackFolder(work(), TCxConfig{}).isEmpty());
}

// The send's check passes a package only when unpacking it shows every
// frame its "Config.ini" (the last one with content) lists whole, and it
// lists one; a refusal names what is wrong: the frame and its file, or that
// the file is no package. The check and the unpacker agree on every case.
TEST_F(TmsPackageTest, CheckPassesOnlyPackagesWhoseEveryFrameIsWhole)
{
    // Keeps size and content in agreement. Cases that need a false size call rawEntry directly.
    auto entry = [](const QByteArray &name, const QByteArray &content) {
        return rawEntry(name, qint32(content.size()), content);
    };
    // page counts from 0: 9 is frame 10, the last one accepted, and 10 is already out of range.
    auto config = [&entry](const QByteArray &pic, const QByteArray &txt, int page = 0) {
        return entry("Config.ini", "[PAGE" + QByteArray::number(page) + "]\r\nPlaySenconds=3\r\nPIC=" + pic
                                       + "\r\nTXT=" + txt + "\r\n");
    };
    const QByteArray text = entry("1.txt", "hello");
    const QByteArray picture = entry("1.jpg", pattern(300, 'p'));
    const QByteArray jpeg = readFile(vq::test::makeJpegReadingAsEntry(folder.file(u"photo.jpg"_s), QSize(16, 16)));
    const QByteArray jpegs = readFile(vq::test::makeJpeg(folder.file(u"plain.jpg"_s), QSize(16, 16)));
    const QByteArray zip("PK\x03\x04\x14\x00\x00\x00\x08\x00" + pattern(200, 'z'));
    const QString noPackage = u"“包.tms”不是彩信文件。"_s;
    struct Case
    {
        const char *name;
        QByteArray package;
        QStringList says; // what the refusal names; empty: the package passes
    };
    // The first four cases pass, then come files that are no package at all, then real packages
    // with faulty settings or a cut. Two orderings of the same pair of Config.ini entries show
    // that the last one decides, both for refusal and for passing.
    const QList<Case> cases{
        {"picture and text of frame 1", picture + text + config("1.jpg", "1.txt"), {}},
        {"text only", text + config("", "1.txt"), {}},
        {"frame 10", text + config("", "1.txt", 9), {}},
        {"two whole frames", picture + text
                                 + entry("Config.ini", "[PAGE0]\r\nPIC=1.jpg\r\n[PAGE1]\r\nTXT=1.txt\r\n"), {}},
        {"a JPEG", jpegs, {noPackage}},
        {"a JPEG whose first bytes read as an entry", jpeg, {noPackage}},
        {"a zip", zip, {noPackage}},
        {"a text", "hello world, this is text", {noPackage}},
        {"a few bytes", "1.jpg", {noPackage}},
        {"no Config.ini", picture + text, {u"“包.tms”不是幻灯片彩信文件"_s, u"Config.ini"_s}},
        {"Config.ini of size 0", text + rawEntry("Config.ini", 0, {}), {u"Config.ini"_s}},
        {"Config.ini names a picture the package lacks", text + config("2.jpg", ""),
         {u"“包.tms”"_s, u"第1帧的图片 \"2.jpg\""_s}},
        {"the frame's text is there, its picture is not", text + config("9.jpg", "1.txt"),
         {u"第1帧的图片 \"9.jpg\""_s}},
        {"the second frame names a picture the package lacks",
         picture + text + entry("Config.ini", "[PAGE0]\r\nPIC=1.jpg\r\nTXT=1.txt\r\n[PAGE1]\r\nPIC=2.jpg\r\n"),
         {u"第2帧的图片 \"2.jpg\""_s}},
        {"two frames lack their files", text + entry("Config.ini", "[PAGE0]\r\nPIC=9.jpg\r\n[PAGE3]\r\nTXT=4.txt\r\n"),
         {u"第1帧的图片 \"9.jpg\"、第4帧的文字 \"4.txt\""_s}},
        {"Config.ini names itself", text + config("", "Config.ini"), {u"第1帧的文字 \"Config.ini\""_s}},
        {"Config.ini names a file of another folder", text + config("", "../1.txt"), {u"\"../1.txt\""_s}},
        {"the last Config.ini counts", text + config("", "1.txt") + config("2.jpg", ""), {u"\"2.jpg\""_s}},
        {"a later Config.ini mends an earlier", text + config("2.jpg", "") + config("", "1.txt"), {}},
        {"Config.ini alone", config("", "1.txt"), {u"\"1.txt\""_s}},
        {"a frame section out of range", text + config("", "1.txt", 10), {u"Config.ini"_s}},
        {"cut inside a later entry", (picture + text + config("1.jpg", "1.txt")).chopped(3),
         {u"彩信文件“包.tms”已损坏：\"Config.ini\" 的内容不完整。"_s}},
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        // the file as the user chose it
        const QString file = dirIn(u"chosen/"_s + QString::number(i)) + u"/包.tms"_s;
        writeFile(file, c.package);
        QString refusal;
        try {
            CheckPackageFile(file);
        } catch (const ETmsError &e) {
            refusal = e.message();
        }
        // Fails in both directions: for a good package refused and for a bad one let through.
        EXPECT_EQ(refusal.isEmpty(), c.says.isEmpty()) << refusal.toStdString();
        for (const QString &part : c.says)
            EXPECT_TRUE(refusal.contains(part)) << refusal.toStdString();
        // the unpacker names the file alike
        const QString box = dirIn(u"check/"_s + QString::number(i));
        QString unpacking;
        try {
            UnpackFile(file, box);
        } catch (const ETmsError &e) {
            unpacking = e.message();
        }
        // The reverse isn't required: a package lacking a listed picture unpacks without error,
        // yet the check refuses it. When unpacking does fail, both must give the same message,
        // which also means that a package the check passes must unpack.
        if (!unpacking.isEmpty()) {
            EXPECT_EQ(unpacking, refusal);
        }
        // What unpacking shows: every frame listed, whole.
        auto there = [&box](const QString &name) {
            // An empty name asks for nothing and counts as present. Config.ini is excluded because
            // it does exist in the folder, and a frame naming it would otherwise seem whole.
            return name.isEmpty() || (name != ConfigFileName && QFile::exists(box + u'/' + name));
        };
        // Both are needed: without any listed frame whole stays true, and listed alone tells that
        // there is nothing to show. With TXT=../1.txt, ReadConfig drops the name, so listed stays
        // false and the refusal agrees.
        bool listed = false, whole = true;
        for (const TCxFile &frame : ReadConfig(box)) {
            listed = listed || frame.hasContent();
            whole = whole && there(frame.cxPicFileName) && there(frame.cxTxtFileName);
        }
        // A failed unpacking leaves only part of the files, so the folder says nothing about the
        // package then.
        if (unpacking.isEmpty()) {
            EXPECT_EQ(listed && whole, c.says.isEmpty());
        }
    }
}

TEST(TmsNames, PlainFileNames)
{
    // Two dots are refused only as the entire name, so names that merely begin or end with them
    // stay valid.
    for (const QString &good : {u"1.jpg"_s, u"彩信"_s, u"a b.tms"_s, u"..x"_s, u"x.."_s})
        EXPECT_TRUE(IsPlainFileName(good)) << good.toStdString();
    // Both slashes and the colon are refused on every platform, as are control characters such as
    // a line break.
    for (const QString &bad : {QString(), u"."_s, u".."_s, u"a/b"_s, u"a\\b"_s, u"c:"_s, u"a\nb"_s})
        EXPECT_FALSE(IsPlainFileName(bad)) << bad.toStdString();
}

} // namespace
