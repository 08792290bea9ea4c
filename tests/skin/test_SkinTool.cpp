// SPDX-License-Identifier: GPL-3.0-or-later
// vq_skintool run as a user runs it: `pack` refuses, with a message, an exit
// code and no file, every folder whose skin file `dump` (and the program,
// through the same reader) would refuse, and packs a sound folder into a
// file that `dump` reads.
#include "SkinFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;
using namespace vq::skin;

namespace {

struct ToolRun
{
    int exitCode = -1;
    QString out, err;
};

ToolRun skintool(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(VQ_SKINTOOL), args);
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

} // namespace
