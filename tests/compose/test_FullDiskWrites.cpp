// SPDX-License-Identifier: GPL-3.0-or-later
// Files that hold what a user made or what a send did, written over a disk
// that fails: the write must be said to the caller, and the file that was
// there must keep every byte (no empty or half file left in its place, no
// temporary file left beside it). The failure comes from the platform's
// write seam, the same a full disk gives (ENOSPC) or a folder the program may
// not write (EACCES).

#include "MmsFolders.h"
#include "SkinIni.h"
#include "TestFiles.h"
#include "TestProgramFolder.h"
#include "TmsPackage.h"
#include "WholeFile.h"
#include "ZipOperate.h"
#include "ut_Base.h"
#include "XlsWriter.h"
#include "ut_SmsSender.h"
#include "ut_Vorqline.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

using namespace Qt::StringLiterals;
using vq::test::readFile;
using vq::test::writeFile;

namespace {

// A writer of one file: makes what it needs in `folder`, calls `diskFails`
// with the file it is about to replace (from then on the disk refuses that
// file's writes), tries, and returns the file and what it said of the failure
// ("" when it said nothing).
struct Outcome
{
    QString target;
    QString said;
};
using DiskFails = std::function<void(const QString &target)>;

struct WriteCase
{
    const char *name;
    int error;         // the system error the disk gives
    const char *cause; // what the message must hold, with the file's name ("" when the caller turns the error into its own message)
    std::function<Outcome(const QString &folder, const DiskFails &diskFails)> write;
};

QString thrownBy(const std::function<void()> &f)
{
    try {
        f();
    } catch (const vq::tms::ETmsError &e) {
        return e.message();
    } catch (const vq::EZipError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromStdString(e.what());
    }
    return {};
}

const QByteArray OldBytes = "the file as the user had it\r\n";

QString oldFile(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    writeFile(path, OldBytes);
    return path;
}

Outcome savePackage(const QString &folder, const DiskFails &diskFails)
{
    const QString target = oldFile(folder + u"mms/草稿.tms"_s);
    vq::tms::TmsWriter w;
    w.AddEntry(u"1.txt"_s, "new frame");
    diskFails(target);
    return {target, thrownBy([&] { w.SaveToFile(target); })};
}

Outcome exportWorkbook(const QString &folder, const DiskFails &diskFails, const QString &name)
{
    // A list exported over the workbook the user exported before.
    const QString target = oldFile(folder + u"导出/"_s + name);
    diskFails(target);
    QString error;
    vq::db::writeWorkbook(target, u"sheet1"_s, {u"手机号码"_s, u"姓名"_s}, {{u"13800000000"_s, u"张三"_s}}, &error);
    return {target, error};
}

// The skin store saves through the writer the program hands it at start-up.
Outcome saveSkinIni(const QString &folder, const DiskFails &diskFails, bool packed)
{
    const QString target = oldFile(folder + (packed ? u"Skins/青瓷.zini"_s : u"Skins/青瓷.ini"_s));
    vq::skin::SetFileReplacer(vq::platform::ReplaceFileWhole);
    const auto back = qScopeGuard([] { vq::skin::SetFileReplacer({}); });
    vq::skin::TQuickIni ini;
    ini.WriteString(u"皮肤"_s, u"名称"_s, u"青瓷"_s);
    diskFails(target);
    QString error;
    if (!(packed ? ini.SavetoZip(target, &error) : ini.SaveToFile(target, &error)) && error.isEmpty())
        error = u"false"_s;
    return {target, error};
}

const WriteCase WriteCases[] = {
    {"SendTaskFileRows", ENOSPC, "磁盘已满",
     [](const QString &, const DiskFails &diskFails) {
         // The task file the job wrote at its start is what a resume reads;
         // the rows written before the first request must not cost it.
         vq::TVqSmsLog log;
         log.BeginJob({u"13800000000"_s, u"13900000000"_s}, u"您好"_s, QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
         diskFails(log.SmsSktMobilePath);
         return Outcome{log.SmsSktMobilePath, thrownBy([&] { log.SaveRows({7, 8}); })};
     }},
    {"MmsPackage", ENOSPC, "磁盘已满", savePackage},
    {"MmsPackageReadOnly", EACCES, "没有写入权限", savePackage},
    {"MmsRepositoryCopy", ENOSPC, "",
     [](const QString &folder, const DiskFails &diskFails) {
         const QString target = oldFile(folder + u"depot/默认/贺卡.tms"_s);
         writeFile(folder + u"import.tms"_s, "a package taken from elsewhere");
         diskFails(target);
         return Outcome{target, vq::mms::CopyReplacing(folder + u"import.tms"_s, target) ? QString() : u"false"_s};
     }},
    {"ExportedText", EACCES, "没有写入权限",
     [](const QString &folder, const DiskFails &diskFails) {
         // A list saved over a file the user chose before.
         const QString target = oldFile(folder + u"导出/号码.txt"_s);
         diskFails(target);
         return Outcome{target, thrownBy([&] { SaveTextToFile(u"13800000000\r\n"_s, target); })};
     }},
    {"BackupContainer", ENOSPC, "磁盘已满",
     [](const QString &folder, const DiskFails &diskFails) {
         const QString target = oldFile(folder + u"backup/userdata.txt"_s);
         writeFile(folder + u"data.mdb"_s, QByteArray(4096, 's'));
         diskFails(target);
         return Outcome{target, thrownBy([&] {
                            vq::Tmyzip().ys_file(folder + u"data.mdb"_s, target, vq::Tmyzip::Default, false, {});
                        })};
     }},
    {"XlsExport", ENOSPC, "磁盘已满",
     [](const QString &folder, const DiskFails &diskFails) { return exportWorkbook(folder, diskFails, u"号码.xls"_s); }},
    {"XlsxExport", EACCES, "没有写入权限",
     [](const QString &folder, const DiskFails &diskFails) { return exportWorkbook(folder, diskFails, u"号码.xlsx"_s); }},
    {"SkinIni", ENOSPC, "磁盘已满",
     [](const QString &folder, const DiskFails &diskFails) { return saveSkinIni(folder, diskFails, false); }},
    {"PackedSkinIni", EACCES, "没有写入权限",
     [](const QString &folder, const DiskFails &diskFails) { return saveSkinIni(folder, diskFails, true); }},
    {"AutostartEntry", ENOSPC, "磁盘已满",
     [](const QString &folder, const DiskFails &diskFails) {
         const QByteArray config = qgetenv("XDG_CONFIG_HOME");
         const auto back = qScopeGuard([&] { qputenv("XDG_CONFIG_HOME", config); });
         qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder + u"config"_s));
         const QString target = oldFile(vq::AutostartFileName());
         diskFails(target);
         return Outcome{target, SetAutoRun(true)};
     }},
    {"RestoreFromBackup", ENOSPC, "磁盘已满",
     [](const QString &folder, const DiskFails &diskFails) {
         // The backup holds a file of the target's name: unpacking it over
         // the target must not leave the target empty.
         QDir().mkpath(folder + u"pack"_s);
         writeFile(folder + u"pack/data.mdb"_s, "the backup's copy");
         vq::Tmyzip().ys_file(folder + u"pack/data.mdb"_s, folder + u"backup.zip"_s, vq::Tmyzip::Default, false, {});
         const QString target = oldFile(folder + u"restored/data.mdb"_s);
         vq::Tmyzip zip;
         zip.setTargetFolder(folder + u"restored/"_s);
         diskFails(target);
         return Outcome{target, zip.jy_file(folder + u"backup.zip"_s, {}) ? QString() : zip.lastError()};
     }},
};

void PrintTo(const WriteCase &c, std::ostream *os)
{
    *os << c.name;
}

class FullDiskWrites : public vq::test::ProgramFolderTest, public ::testing::WithParamInterface<WriteCase>
{
protected:
    void TearDown() override
    {
        vq::platform::SetFileFault({});
        vq::test::ProgramFolderTest::TearDown();
    }
};

TEST_P(FullDiskWrites, AFailedWriteIsSaidAndKeepsTheOldFileWhole)
{
    const WriteCase &c = GetParam();
    const int error = c.error;
    QByteArray before;
    const Outcome out = c.write(folder.path(), [&](const QString &target) {
        before = readFile(target);
        ASSERT_FALSE(before.isEmpty()) << "no old file at " << target.toStdString();
        vq::platform::SetFileFault([target, error](const QString &path, vq::platform::FileAccess access) {
            return access == vq::platform::FileAccess::Write && QFileInfo(path) == QFileInfo(target) ? error : 0;
        });
    });
    EXPECT_FALSE(out.said.isEmpty()) << "the failed write was not said";
    if (*c.cause) {
        EXPECT_TRUE(out.said.contains(QString::fromUtf8(c.cause))) << out.said.toStdString();
        EXPECT_TRUE(out.said.contains(QDir::toNativeSeparators(out.target)) || out.said.contains(out.target))
            << "the message names no file: " << out.said.toStdString();
    }
    EXPECT_EQ(readFile(out.target), before);
    const QFileInfo target(out.target);
    for (const QString &name : QDir(target.absolutePath()).entryList(QDir::Files | QDir::Hidden))
        EXPECT_TRUE(name == target.fileName() || !name.startsWith(target.fileName()))
            << "left beside: " << name.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Writers, FullDiskWrites, ::testing::ValuesIn(WriteCases),
                         [](const ::testing::TestParamInfo<WriteCase> &info) { return std::string(info.param.name); });

} // namespace
