// SPDX-License-Identifier: GPL-3.0-or-later
// The program on a disk that is really full: a small file system of the
// test's own (tmpfs) mounted over the program folder, where the test may
// mount one (as the administrator), filled by a file of the test's. A copy
// started on a disk full to the last byte holds the folder all the same,
// so no second copy runs on it, full or freed; a disk with a few pages
// left is named for every database file that cannot be written, side files
// or not. And, on the tests' failing disk, settings a full disk kept from
// being written are written at the close once the disk has room again.
#include "AutoLoginProgramTest.h"
#include "FolderGuard.h"

#include "FailingDisk.h"
#include "ProgramCopy.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A tmpfs over a folder, the folder's files carried over; unmounted when
// it goes.
class SmallDisk
{
public:
    explicit SmallDisk(QString folder) : m_folder(std::move(folder)) {}
    ~SmallDisk()
    {
        if (!m_mounted)
            return;
        vq::shell::ReleaseProgramFolder(); // its hint file lies on this disk
        QProcess::execute(u"umount"_s, {u"-l"_s, m_folder});
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    // False where the test may not mount one.
    bool mount()
    {
        if (::geteuid() != 0)
            return false;
        QTemporaryDir aside;
        if (QProcess::execute(u"cp"_s, {u"-a"_s, m_folder + u"."_s, aside.path()}) != 0
            || QProcess::execute(u"mount"_s, {u"-t"_s, u"tmpfs"_s, u"-o"_s, u"size=16m"_s, u"tmpfs"_s, m_folder}) != 0)
            return false;
        m_mounted = true;
        return QProcess::execute(u"cp"_s, {u"-a"_s, aside.path() + u"/."_s, m_folder}) == 0;
    }

    // Fills the disk to `room` bytes left (a whole number of pages).
    void fill(qint64 room)
    {
        const QByteArray path = QFile::encodeName(m_folder + u"filler"_s);
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const QByteArray chunk(64 * 1024, 'x');
        qint64 written = 0;
        for (qsizetype size = chunk.size(); size >= 512;) {
            const ssize_t n = ::write(fd, chunk.constData(), size_t(size));
            if (n > 0)
                written += n;
            else if (errno == ENOSPC)
                size /= 2;
            else
                break;
        }
        ASSERT_GT(written, room);
        ASSERT_EQ(::ftruncate(fd, written - room), 0);
        ::close(fd);
        ASSERT_LE(freeBytes(), room + 4096);
    }
    void makeRoom() { ASSERT_TRUE(QFile::remove(m_folder + u"filler"_s)); }

    qint64 freeBytes() const
    {
        struct statvfs fs;
        return ::statvfs(QFile::encodeName(m_folder).constData(), &fs) == 0 ? qint64(fs.f_bfree * fs.f_frsize) : -1;
    }

private:
    QString m_folder;
    bool m_mounted = false;
};

class SmallDiskTest : public vq::test::AutoLoginProgramTest
{
protected:
    // The program itself started on the folder (offscreen it ends after its
    // start-up).
    Ended startProgram() const { return startCommand(QStringLiteral(VQ_APP_BINARY), {u"--root"_s, folder.path()}); }

    void collect()
    {
        for (const auto &box : vq::TakeShownMessageBoxes())
            told << box.text;
    }
    QString said() const { return told.join(u" | "_s); }

    QStringList told;
};

TEST_F(SmallDiskTest, ACopyStartedOnAFullDiskKeepsTheFolderItsOwnAndSavesItsSettingsOnceTheDiskHasRoom)
{
    SmallDisk disk(folder.path());
    if (!disk.mount())
        GTEST_SKIP() << "no file system can be mounted here";
    runProgram([] {}); // the databases of a user who worked before, the folder let go
    disk.fill(0);

    const QStringList closing = runProgram([&] {
        collect();
        // the folder is this copy's, whatever the lock file could be given
        EXPECT_TRUE(vq::platform::HeldFolder().has_value());
        // a second start on the full disk, and another once it has room:
        // neither runs on the folder, both bring this copy to the front
        const int asked = vq::shell::FrontRequestsServed();
        const Ended onFull = startProgram();
        disk.makeRoom();
        const Ended withRoom = startProgram();
        for (const Ended &second : {onFull, withRoom}) {
            EXPECT_EQ(second.exitCode, vq::shell::NotRunExitCode);
            EXPECT_TRUE(second.said.contains(u"Vorqline 短信通已经在运行"_s)) << second.said.toStdString();
        }
        EXPECT_TRUE(vq::test::waitUntil([&] { return vq::shell::FrontRequestsServed() == asked + 2; }));
    });
    // the login said the full disk; the close, with room again, saves the
    // settings and says nothing of them
    EXPECT_TRUE(said().contains(u"磁盘已满"_s)) << said().toStdString();
    EXPECT_TRUE(closing.filter(u"未能保存设置"_s).isEmpty()) << closing.join(u" | "_s).toStdString();
}

// A disk with a few pages left, where the database files' side files are
// there (another program holds the files, so they open as usual) or not
// (they are made at the login out of those pages): every file is named,
// with what it keeps from being saved.
class AFewPagesLeft : public SmallDiskTest, public ::testing::WithParamInterface<bool>
{};

TEST_P(AFewPagesLeft, NameEveryDatabaseFileAtTheLogin)
{
    const bool bothHeld = GetParam();
    SmallDisk disk(folder.path());
    if (!disk.mount())
        GTEST_SKIP() << "no file system can be mounted here";
    runProgram([] {});
    QList<sqlite3 *> held;
    const auto closeHeld = qScopeGuard([&] {
        for (sqlite3 *db : std::as_const(held))
            sqlite3_close(db);
    });
    for (const QString &name : bothHeld ? QStringList{u"data.mdb"_s, u"logs.mdb"_s} : QStringList{u"logs.mdb"_s}) {
        const QString file = UserDataPath() + name;
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
        held << db;
        ASSERT_EQ(sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr), SQLITE_OK);
        ASSERT_TRUE(QFileInfo::exists(file + u"-wal"_s));
    }
    ASSERT_EQ(QFileInfo::exists(UserDataPath() + u"data.mdb-wal"_s), bothHeld);
    // Room enough for every write of the login (the data file's side files
    // among them, where they are made), yet below the least a disk must have
    // for the program to count it as having room: the files are named by
    // that rule alone, never by a write that failed.
    disk.fill(56 * 1024);

    runProgram([&] { collect(); });
    const QStringList naming = told.filter(QRegularExpression(u"(data|logs)\\.mdb"_s));
    ASSERT_EQ(naming.size(), 1) << said().toStdString();
    for (const QString &file : {u"data.mdb"_s, u"logs.mdb"_s})
        EXPECT_TRUE(naming[0].contains(UserDataPath() + file)) << naming[0].toStdString();
    EXPECT_TRUE(naming[0].contains(u"磁盘已满"_s)) << naming[0].toStdString();
    EXPECT_TRUE(naming[0].contains(u"通讯录、分组和常用短语的改动无法保存"_s)
                && naming[0].contains(u"发送记录无法保存，因此发送会被拒绝"_s))
        << naming[0].toStdString();
}

INSTANTIATE_TEST_SUITE_P(Disk, AFewPagesLeft, ::testing::Values(true, false),
                         [](const auto &info) { return info.param ? "SideFilesOfBoth" : "SideFilesOfTheLogsAlone"; });

// Settings a full disk kept from being written during the run: the close
// tries again, and says so only when that fails too.
class SettingsAtTheClose : public SmallDiskTest, public ::testing::WithParamInterface<bool>
{};

TEST_P(SettingsAtTheClose, AreSavedOnceTheDiskHasRoomAndSaidOnlyWhenItHasNone)
{
    const bool room = GetParam();
    vq::test::FailingDisk disk;
    for (const QString &file : {u"vorqline.ini"_s, u"vqSystem.Dat"_s})
        disk.fail(file, vq::test::DiskFault::Full);
    told << runProgram([&] {
        // a setting changed while the disk is full
        SystemConfig.bAutoShowStats = true;
        SaveSystemSettings();
        if (room)
            disk.clear();
    });
    const QStringList unsaved = told.filter(u"未能保存设置"_s);
    if (room) {
        EXPECT_TRUE(unsaved.isEmpty()) << said().toStdString();
        EXPECT_EQ(vq::IniFile(SystemIniFileName()).readString(u"System"_s, u"bAutoShowStats"_s), u"1"_s);
    } else {
        ASSERT_EQ(unsaved.size(), 1) << said().toStdString();
        EXPECT_TRUE(unsaved[0].contains(u"vqSystem.Dat"_s) && unsaved[0].contains(u"磁盘已满"_s)) << unsaved[0].toStdString();
        EXPECT_EQ(vq::IniFile(SystemIniFileName()).readString(u"System"_s, u"bAutoShowStats"_s), u"0"_s);
    }
}

INSTANTIATE_TEST_SUITE_P(Disk, SettingsAtTheClose, ::testing::Values(true, false),
                         [](const auto &info) { return info.param ? "HasRoomAgain" : "StaysFull"; });

} // namespace
