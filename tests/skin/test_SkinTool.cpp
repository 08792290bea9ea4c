// SPDX-License-Identifier: GPL-3.0-or-later
// vq_skintool run as a user runs it: `pack` refuses, with a message, an exit
// code and no file, every folder whose skin file `dump` (and the program,
// through the same reader) would refuse or that would keep a name otherwise
// than it is, and packs a sound folder into a file that `dump` reads; and
// vq_skinpreview drawing the controls whose strip the reader dropped.
#include "SkinFile.h"
#include "TestProgramFolder.h"

#include <QDir>
#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

#include <functional>

using namespace Qt::StringLiterals;
using namespace vq::skin;

namespace {

struct ToolRun
{
    int exitCode = -1;
    QString out, err;
};

ToolRun run(const QString &program, const QStringList &args, const std::function<void()> &inChild = {});

ToolRun skintool(const QStringList &args)
{
    return run(QStringLiteral(VQ_SKINTOOL), args);
}

ToolRun run(const QString &program, const QStringList &args, const std::function<void()> &inChild)
{
    QProcess p;
    if (inChild)
        p.setChildProcessModifier(inChild);
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(-1)) << p.errorString().toStdString();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

const QByteArray Description = "[TitlebarSkin]\r\nSkinName=test\r\n[Personality]\r\nTop=top.bmp\r\n";

// A folder's files, in the order the packer writes them.
struct Folder
{
    const char *name;
    std::function<QList<TSkinEntry>()> files;
    const char *says; // what pack's message holds
    bool dumpRefuses = true;
};

QList<TSkinEntry> WithDescription(const QByteArray &ini)
{
    return {{u"skin.ini"_s, ini}, {u"top.bmp"_s, QByteArray(40, 'x')}};
}

const Folder Refused[] = {
    {"empty folder", [] { return QList<TSkinEntry>(); }, "no description"},
    {"no description", [] { return QList<TSkinEntry>{{u"top.bmp"_s, QByteArray(40, 'x')}}; }, "no description"},
    {"empty description", [] { return WithDescription(QByteArray()); }, "is blank"},
    {"blank description", [] { return WithDescription("\r\n  \t\r\n \r\n"); }, "is blank"},
    {"past the cap",
     [] {
         QList<TSkinEntry> files = WithDescription(Description);
         files.append({u"pad.bin"_s, QByteArray(TSkinReader::MaxImageSize, '\0')});
         return files;
     },
     "bytes unpacked"},
    {"too many files",
     [] {
         QList<TSkinEntry> files = WithDescription(Description);
         for (int i = 0; files.size() <= TSkinReader::MaxEntries; ++i)
             files.append({u"f%1.bmp"_s.arg(i, 4, 10, QChar(u'0')), "x"});
         return files;
     },
     "at most 1001"},
    // a name that breaks the directory's lines: the reader would take the
    // entries apart wrongly, when it reads the file at all
    {"line break in a name",
     [] {
         QList<TSkinEntry> files = WithDescription(Description);
         files.append({u"a\nb.bmp"_s, "x"});
         return files;
     },
     "cannot stand", false},
    // names the file would keep otherwise than they are: unpacking leaves
    // out a name with a folder in it, and a character outside GBK is stored
    // as "?" (two such names become one)
    {"backslash in a name",
     [] {
         QList<TSkinEntry> files = WithDescription(Description);
         files.append({u"sub\\a.bmp"_s, "x"});
         return files;
     },
     "folder separator", false},
    {"names outside GBK",
     [] {
         QList<TSkinEntry> files = WithDescription(Description);
         files.append({u"\uD55C.bmp"_s, "x"});
         files.append({u"\U0001F600.bmp"_s, "y"});
         return files;
     },
     "GBK cannot hold", false},
};

void writeFolder(const QString &path, const QList<TSkinEntry> &files)
{
    ASSERT_TRUE(QDir().mkpath(path));
    for (const TSkinEntry &e : files) {
        QFile f(QDir(path).filePath(e.name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << e.name.toStdString();
        ASSERT_EQ(f.write(e.data), e.data.size());
    }
}

TEST(SkinTool, PackRefusesEveryFolderWhoseFileDumpRefuses)
{
    for (const Folder &c : Refused) {
        SCOPED_TRACE(c.name);
        QTemporaryDir work;
        ASSERT_TRUE(work.isValid());
        const QList<TSkinEntry> files = c.files();
        const QString folder = work.filePath(u"skin"_s);
        writeFolder(folder, files);

        if (c.dumpRefuses) {
            // the file these files make is one dump refuses
            const QString made = work.filePath(u"made.skn"_s);
            QFile f(made);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(BuildSkinContainer(files));
            f.close();
            const ToolRun dump = skintool({u"dump"_s, made});
            EXPECT_NE(dump.exitCode, 0) << "dump took it";
            EXPECT_TRUE(dump.err.contains(TSkinReader::DamagedSkinText())) << dump.err.toStdString();
        }

        // pack refuses it: a message, a failing exit, no file
        const QString out = work.filePath(u"out.skn"_s);
        ToolRun pack = skintool({u"pack"_s, folder, out});
        EXPECT_EQ(pack.exitCode, 1);
        EXPECT_TRUE(pack.err.contains(u"cannot pack"_s) && pack.err.contains(QString::fromUtf8(c.says)))
            << pack.err.toStdString();
        EXPECT_FALSE(QFile::exists(out)) << "a file was written";

        // an older file of that name stays as it was
        {
            QFile old(out);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("older");
        }
        pack = skintool({u"pack"_s, folder, out});
        EXPECT_EQ(pack.exitCode, 1);
        QFile old(out);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), "older");
    }
}

// What no folder of this system can hold is refused all the same: a name
// with a slash.
TEST(SkinTool, EveryNameAFileWouldAlterIsRefused)
{
    for (const QString &name : {u"sub/a.bmp"_s, u"sub\\a.bmp"_s, u"\uD55C\uAE00.bmp"_s, u"\U0001F600.bmp"_s}) {
        SCOPED_TRACE(name.toStdString());
        QList<TSkinEntry> files = WithDescription(Description);
        files.append({name, "x"});
        EXPECT_TRUE(SkinEntriesProblem(files).contains(name));
    }
    // GBK names pack
    QList<TSkinEntry> files = WithDescription(Description);
    files.append({u"按钮.bmp"_s, "x"});
    EXPECT_EQ(SkinEntriesProblem(files), QString());
}

// A skin file written over a disk that takes no more than 16 KiB per file
// (the limit of the tool's process): the file that was there keeps every
// byte, nothing is left beside it, and the tool says which file and why.
TEST(SkinTool, AWriteThatFailsKeepsTheOldFileAndSaysWhy)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString folder = work.filePath(u"skin"_s);
    QList<TSkinEntry> files = WithDescription(Description);
    QByteArray noise(256 * 1024, Qt::Uninitialized);
    quint32 x = 2463534242u;
    for (char &c : noise) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = char(x);
    }
    files.append({u"Button.bmp"_s, noise});
    writeFolder(folder, files);
    const QString out = work.filePath(u"old.skn"_s);
    const QByteArray before = "the skin as it was";
    {
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(before);
    }
    const ToolRun pack = run(QStringLiteral(VQ_SKINTOOL), {u"pack"_s, folder, out}, [] {
        const rlimit limit{16 * 1024, 16 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, SIG_IGN);
    });
    EXPECT_EQ(pack.exitCode, 1);
    EXPECT_TRUE(pack.err.contains(u"无法写入文件 '"_s + QDir::toNativeSeparators(out) + u"'："_s)) << pack.err.toStdString();
    EXPECT_TRUE(pack.err.contains(u"文件超出磁盘允许的大小"_s)) << pack.err.toStdString();
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"old.skn"_s});
}

// The same checks let a sound folder through: packed, dumped, unpacked to
// the same files; and a folder that is not there is named.
TEST(SkinTool, PackWritesWhatDumpReads)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString folder = work.filePath(u"skin"_s);
    QList<TSkinEntry> files = WithDescription(Description);
    files.append({u"Button.bmp"_s, QByteArray(5000, 'b')});
    writeFolder(folder, files);
    const QString out = work.filePath(u"good.skn"_s);
    const ToolRun pack = skintool({u"pack"_s, folder, out});
    ASSERT_EQ(pack.exitCode, 0) << pack.err.toStdString();
    EXPECT_TRUE(pack.err.isEmpty()) << pack.err.toStdString();

    const ToolRun dump = skintool({u"dump"_s, out});
    ASSERT_EQ(dump.exitCode, 0) << dump.err.toStdString();
    EXPECT_TRUE(dump.out.contains(u"version 20000, 3 entries"_s)) << dump.out.toStdString();
    EXPECT_TRUE(dump.out.contains(u"SkinName=test"_s)) << dump.out.toStdString();

    const QString back = work.filePath(u"back"_s);
    ASSERT_EQ(skintool({u"unpack"_s, out, back}).exitCode, 0);
    for (const TSkinEntry &e : files) {
        QFile f(QDir(back).filePath(e.name.toLower()));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << e.name.toStdString();
        EXPECT_EQ(f.readAll(), e.data) << e.name.toStdString();
    }

    const ToolRun missing = skintool({u"pack"_s, work.filePath(u"nowhere"_s), work.filePath(u"x.skn"_s)});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains(u"no such folder"_s)) << missing.err.toStdString();
    EXPECT_FALSE(QFile::exists(work.filePath(u"x.skn"_s)));
}

// vq_skinpreview on a skin whose check and radio strips the loader drops
// (their frames alike): the five rows draw what the program shows then, the
// controls' own marks with their captions, where the intact skin draws its
// strips; nothing else of the picture changes.
TEST(SkinPreview, RowsWhoseStripIsDroppedDrawTheControlsOwnMarksAndCaptions)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    QFile shipped(vq::test::sourceResources() + u"/Skins/青瓷.skn"_s);
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    const QByteArray intact = shipped.readAll();
    TSkinReader reader;
    ASSERT_TRUE(reader.Loadfromstream(intact));
    QString iniName;
    const QString ini = AnsiToWide(reader.readIni(u".ini"_s, iniName));
    QStringList strips;
    for (const QString &line : SplitLines(ini)) {
        const QString key = line.section(u'=', 0, 0).trimmed().toLower();
        if (key == u"checkbutton"_s || key == u"radiobutton"_s)
            strips << line.section(u'=', 1).trimmed().toLower();
    }
    ASSERT_EQ(strips.size(), 2) << ini.toStdString();
    QList<TSkinEntry> entries;
    for (const QString &name : std::as_const(reader.Dir)) {
        QByteArray data = reader.readfile(name);
        if (strips.contains(name)) {
            QImage plain;
            ASSERT_TRUE(plain.loadFromData(data)) << name.toStdString();
            plain.fill(QColor(120, 120, 120));
            QBuffer out(&data);
            data.clear();
            ASSERT_TRUE(out.open(QIODevice::WriteOnly) && plain.save(&out, "BMP"));
        }
        entries.append({name, data});
    }
    const QString files[] = {work.filePath(u"intact.skn"_s), work.filePath(u"dropped.skn"_s)};
    const QByteArray contents[] = {intact, BuildSkinContainer(entries, reader.header.Version)};
    for (int i = 0; i < 2; ++i) {
        QFile f(files[i]);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(contents[i]);
    }
    const ToolRun preview = run(QStringLiteral(VQ_SKINPREVIEW), {work.path(), files[0], files[1]});
    ASSERT_EQ(preview.exitCode, 0) << preview.err.toStdString();
    const QImage before(work.filePath(u"skin-intact.png"_s)), after(work.filePath(u"skin-dropped.png"_s));
    ASSERT_FALSE(before.isNull());
    ASSERT_EQ(after.size(), before.size());

    // where the two differ: the marks' rows
    QRect rows;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y))
                rows |= QRect(x, y, 1, 1);
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_LT(rows.height(), 120);
    // there the dropped skin draws three lines of marks and captions, in
    // both columns
    QHash<QRgb, int> colours;
    for (int y = rows.top(); y <= rows.bottom(); ++y)
        for (int x = rows.left(); x <= rows.right(); ++x)
            ++colours[after.pixel(x, y)];
    QRgb ground = 0;
    for (auto it = colours.cbegin(); it != colours.cend(); ++it)
        if (it.value() > colours.value(ground))
            ground = it.key();
    int lines = 0, right = 0;
    bool inLine = false;
    for (int y = rows.top(); y <= rows.bottom(); ++y) {
        bool ink = false;
        for (int x = rows.left(); x <= rows.right(); ++x) {
            if (after.pixel(x, y) != ground) {
                ink = true;
                right += x > rows.left() + 130 ? 1 : 0;
            }
        }
        lines += ink && !inLine ? 1 : 0;
        inLine = ink;
    }
    EXPECT_GE(lines, 3);
    EXPECT_GT(right, 50);
}

} // namespace
