// SPDX-License-Identifier: GPL-3.0-or-later
// One running copy of the program per program folder. The program started a
// second time on the folder a running copy holds says so, naming the folder,
// asks that copy's window to the front and ends; a copy on another folder
// runs beside it. A copy that sends a job keeps it its own: a second start
// offers nothing of it, and only once that copy is killed is its lock taken
// over, at once and without a word, and its job offered; a third start asks
// the copy that took over to the front. The folder is known by its identity:
// a second start through a bind mount of it is refused and brings the
// running copy to the front. (On a disk full to the last byte:
// test_SmallDisk.cpp.) On a network file system, where the folder's own
// lock is refused, a copy on another machine is met by the lock file's
// record lock and named; where no record lock can be had, the start says
// once that only this machine is guarded.
#include "AutoLoginProgramTest.h"

#include "FailingDisk.h"
#include "FolderGuard.h"
#include "ProgramCopy.h"
#include "RecordWindows.h"
#include "TestFiles.h"
#include "WaitUntil.h"
#include "ut_SmsSender.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

class OneCopyPerFolder : public vq::test::AutoLoginProgramTest
{
protected:
    void SetUp() override
    {
        AutoLoginProgramTest::SetUp();
        vq::shell::RegisterRecordWindows();
    }

    // The program itself started on `root` (offscreen it ends after its
    // start-up).
    static Ended startProgram(const QString &root) { return startCommand(QStringLiteral(VQ_APP_BINARY), {u"--root"_s, root}); }

    QString lockFile() const { return folder.file(u"vorqline.lock"_s); }
    QString nativeFolder() const { return QDir::toNativeSeparators(QFileInfo(folder.path()).canonicalFilePath()); }
};

TEST_F(OneCopyPerFolder, ASecondStartOnTheFolderEndsAndBringsTheRunningCopyToTheFront)
{
    runProgram([&] {
        // another window has the focus, and the copy has run for long: its
        // lock is no less held
        QWidget other;
        other.show();
        other.activateWindow();
        ASSERT_TRUE(vq::test::waitUntil([&] { return other.isActiveWindow(); }));
        ASSERT_TRUE(QFileInfo::exists(lockFile()));
        QFile lock(lockFile());
        ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
        ASSERT_TRUE(lock.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        lock.close();
        const int asked = vq::shell::FrontRequestsServed();

        const Ended second = startProgram(folder.path());
        EXPECT_EQ(second.exitCode, vq::shell::NotRunExitCode);
        EXPECT_TRUE(second.said.contains(u"Vorqline 短信通已经在运行"_s) && second.said.contains(nativeFolder()))
            << second.said.toStdString();
        EXPECT_TRUE(vq::test::waitUntil([&] { return vq::shell::FrontRequestsServed() > asked && ::VqMainForm->isActiveWindow(); }))
            << "the running copy's window was not asked to the front";

        // a copy on another folder runs beside it, as a first start there
        QTemporaryDir elsewhere;
        const Ended beside = startProgram(elsewhere.path());
        EXPECT_EQ(beside.exitCode, 0);
        EXPECT_FALSE(beside.said.contains(u"已经在运行"_s)) << beside.said.toStdString();
        EXPECT_TRUE(QFileInfo::exists(elsewhere.filePath(u"vqSystem.Dat"_s)));
        EXPECT_EQ(vq::shell::FrontRequestsServed(), asked + 1);
    });
}

TEST_F(OneCopyPerFolder, AnotherCopysSendIsNotOfferedAndAKilledCopysLockIsTakenOverAtOnce)
{
    // The first copy, a process of its own, sends 1,000 numbers; the service
    // holds its second batch.
    service.failNext(u"api/send.aspx"_s, vq::test::FakeFailure::slow(0, 1));
    service.failNext(u"api/send.aspx"_s, vq::test::FakeFailure::holdReply());
    QProcess first;
    first.setProcessChannelMode(QProcess::ForwardedChannels);
    first.start(QStringLiteral(VQ_PROGRAM_SEND_JOB), {u"--root"_s, folder.path(), u"1000"_s});
    ASSERT_TRUE(first.waitForStarted(vq::test::WaitCeilingMs));
    QElapsedTimer t;
    t.start();
    while (service.requests(u"api/send.aspx"_s).size() < 2 && t.elapsed() < vq::test::WaitCeilingMs && first.state() == QProcess::Running)
        QThread::msleep(5);
    ASSERT_EQ(service.requests(u"api/send.aspx"_s).size(), 2);
    ASSERT_TRUE(vq::TVqSmsLog::ISLogCatchExists()) << "the running job keeps its resume point";

    // A second copy here: refused, and offered nothing. (Were it to open,
    // its window is closed, so the test ends.)
    vq::TakeShownMessageBoxes();
    // the box as the user sees it: its buttons' words
    QStringList buttons;
    const vq::MessageBoxWatcher watcher = vq::SetMessageBoxWatcher([&](QMessageBox &box) {
        for (const QAbstractButton *button : box.buttons())
            if (button->isVisible())
                buttons << button->text();
        return QMessageBox::Ok;
    });
    bool opened = false;
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, &guard, [&] {
        if (!::VqMainForm || !::VqMainForm->isVisible() || QApplication::activeModalWidget())
            return;
        opened = true;
        guard.stop();
        vq::PushMessageBoxAnswer(QMessageBox::Yes);
        ::VqMainForm->close();
    });
    guard.start(10);
    const vq::shell::MainRoutineResult second = vq::shell::RunMainRoutine();
    guard.stop();
    vq::SetMessageBoxWatcher(watcher);
    EXPECT_TRUE(second.anotherCopy);
    EXPECT_EQ(second.exitCode, vq::shell::NotRunExitCode);
    EXPECT_FALSE(opened);
    EXPECT_EQ(buttons, QStringList{u"确定"_s});
    QStringList told;
    for (const auto &box : vq::TakeShownMessageBoxes())
        told << box.text;
    ASSERT_EQ(told.size(), 1) << told.join(u" | "_s).toStdString();
    EXPECT_TRUE(told[0].contains(u"Vorqline 短信通已经在运行"_s) && told[0].contains(nativeFolder())) << told[0].toStdString();
    EXPECT_FALSE(told[0].contains(u"重新加载此项任务"_s));

    // Killed, the first copy leaves its lock; the next start takes it over
    // without a word and offers the job.
    first.kill();
    ASSERT_TRUE(first.waitForFinished(vq::test::WaitCeilingMs));
    service.releaseHangs();
    ASSERT_TRUE(QFileInfo::exists(lockFile()));
    told.clear();
    vq::PushMessageBoxAnswer(QMessageBox::Cancel); // the offer
    runProgram([&] {
        EXPECT_TRUE(vq::test::waitUntil(
            [&] {
                for (const auto &box : vq::TakeShownMessageBoxes())
                    told << box.text;
                return !told.filter(u"重新加载此项任务"_s).isEmpty();
            }))
            << told.join(u" | "_s).toStdString();
        // the copy that took over is the one a third start asks to the front
        const int asked = vq::shell::FrontRequestsServed();
        const Ended third = startProgram(folder.path());
        EXPECT_EQ(third.exitCode, vq::shell::NotRunExitCode);
        EXPECT_TRUE(third.said.contains(u"已经在运行"_s)) << third.said.toStdString();
        EXPECT_TRUE(vq::test::waitUntil([&] { return vq::shell::FrontRequestsServed() > asked; }))
            << "the copy that took over was not asked to the front";
    });
    EXPECT_TRUE(told.filter(u"已经在运行"_s).isEmpty()) << told.join(u" | "_s).toStdString();
    EXPECT_EQ(service.requests(u"api/send.aspx"_s).size(), 2) << "nothing more was sent";
}

TEST_F(OneCopyPerFolder, ASecondStartThroughABindMountOfTheFolderBringsTheRunningCopyToTheFront)
{
    // The folder reached by a path of its own: bound elsewhere in a mount
    // namespace of the second start's (made by the administrator, or by a
    // user where the system lets him make one).
    QTemporaryDir elsewhere;
    const QStringList unshare = ::geteuid() == 0 ? QStringList{u"--mount"_s}
                                                 : QStringList{u"--map-root-user"_s, u"--mount"_s};
    const QString bind = u"mount --bind \"$1\" \"$2\" || exit 125; shift 2; exec \"$@\""_s;
    const Ended probe = startCommand(u"unshare"_s, unshare + QStringList{u"sh"_s, u"-c"_s, bind, u"sh"_s,
                                                                        folder.path(), elsewhere.path(), u"true"_s});
    if (probe.exitCode != 0)
        GTEST_SKIP() << "no mount namespace can be made here: " << probe.said.toStdString();

    runProgram([&] {
        QWidget other;
        other.show();
        other.activateWindow();
        ASSERT_TRUE(vq::test::waitUntil([&] { return other.isActiveWindow(); }));
        const int asked = vq::shell::FrontRequestsServed();
        const Ended second = startCommand(
            u"unshare"_s, unshare + QStringList{u"sh"_s, u"-c"_s, bind, u"sh"_s, folder.path(), elsewhere.path(),
                                                QStringLiteral(VQ_APP_BINARY), u"--root"_s, elsewhere.path()});
        EXPECT_EQ(second.exitCode, vq::shell::NotRunExitCode);
        EXPECT_TRUE(second.said.contains(u"Vorqline 短信通已经在运行"_s)) << second.said.toStdString();
        EXPECT_TRUE(vq::test::waitUntil([&] { return vq::shell::FrontRequestsServed() > asked && ::VqMainForm->isActiveWindow(); }))
            << "the running copy's window was not asked to the front";
    });
}

// The folder's lock refused as a network file system refuses it (EBADF);
// the first copy runs on another machine (a network and host name of its
// own): the start here is refused, naming that machine, and claims no
// switch to a window it cannot reach.
TEST_F(OneCopyPerFolder, AStartRefusedByACopyOnAnotherMachineNamesThatMachine)
{
    const vq::platform::FolderLockFault nfs{EBADF, 0};
    if (QProcess::execute(u"unshare"_s, {u"--net"_s, u"--uts"_s, u"sh"_s, u"-c"_s, u"hostname vq-far-host"_s}) != 0)
        GTEST_SKIP() << "no network and host name of its own can be made here";
    QProcess far;
    far.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    far.start(u"unshare"_s, {u"--net"_s, u"--uts"_s, u"sh"_s, u"-c"_s, u"hostname vq-far-host || exit 125; exec \"$0\" \"$@\""_s,
                             QStringLiteral(VQ_HOLD_FOLDER), folder.path(), QString::number(nfs.folderLock),
                             QString::number(nfs.recordLock)});
    ASSERT_TRUE(vq::test::waitUntil([&] { return far.canReadLine() || far.state() == QProcess::NotRunning; }));
    ASSERT_EQ(QString::fromUtf8(far.readLine()).trimmed(), u"taken"_s);

    vq::platform::SetFolderLockFault(nfs);
    vq::TakeShownMessageBoxes();
    const vq::shell::MainRoutineResult second = vq::shell::RunMainRoutine();
    vq::platform::SetFolderLockFault({});
    far.closeWriteChannel();
    EXPECT_TRUE(far.waitForFinished(vq::test::WaitCeilingMs));
    EXPECT_TRUE(second.anotherCopy);
    EXPECT_EQ(second.exitCode, vq::shell::NotRunExitCode);
    QStringList told;
    for (const auto &box : vq::TakeShownMessageBoxes())
        told << box.text;
    ASSERT_EQ(told.size(), 1) << told.join(u" | "_s).toStdString();
    EXPECT_TRUE(told[0].contains(u"Vorqline 短信通已经在另一台电脑 vq-far-host 上运行"_s)) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(nativeFolder())) << told[0].toStdString();
    EXPECT_FALSE(told[0].contains(u"已切换"_s)) << told[0].toStdString();
}

// The folder held by a process that is no copy of the program (nothing
// answers the raising socket): the start is refused, and says no copy
// answered instead of claiming a switch to it.
TEST_F(OneCopyPerFolder, AStartRefusedWhereNoCopyAnswersClaimsNoSwitch)
{
    QProcess holder;
    holder.start(u"flock"_s, {folder.path(), u"cat"_s});
    ASSERT_TRUE(holder.waitForStarted(vq::test::WaitCeilingMs));
    ASSERT_TRUE(vq::test::waitUntil([&] { return vq::platform::FolderHeldByAnotherProcess(folder.path()); }));

    vq::TakeShownMessageBoxes();
    const vq::shell::MainRoutineResult second = vq::shell::RunMainRoutine();
    holder.closeWriteChannel();
    EXPECT_TRUE(holder.waitForFinished(vq::test::WaitCeilingMs));
    EXPECT_EQ(second.exitCode, vq::shell::NotRunExitCode);
    QStringList told;
    for (const auto &box : vq::TakeShownMessageBoxes())
        told << box.text;
    ASSERT_EQ(told.size(), 1) << told.join(u" | "_s).toStdString();
    EXPECT_TRUE(told[0].contains(u"正在运行的Vorqline 短信通没有应答，请在任务栏中找到它的窗口"_s)) << told[0].toStdString();
    EXPECT_FALSE(told[0].contains(u"已切换"_s)) << told[0].toStdString();
}

// Neither the folder's lock nor a record lock can be had (a network file
// system without a lock service): the copy runs, guarded on this machine
// only, and its start says so once.
TEST_F(OneCopyPerFolder, AStartWhoseHoldReachesThisMachineOnlySaysSoOnce)
{
    vq::platform::SetFolderLockFault({ENOLCK, ENOLCK});
    vq::TakeShownMessageBoxes();
    QStringList told;
    runProgram([&] {
        for (const auto &box : vq::TakeShownMessageBoxes())
            told << box.text;
        EXPECT_TRUE(vq::platform::HeldFolder().has_value());
    });
    vq::platform::SetFolderLockFault({});
    for (const auto &box : vq::TakeShownMessageBoxes())
        told << box.text;
    const QStringList said = told.filter(u"其他电脑上的Vorqline 短信通仍可能同时使用这个文件夹"_s);
    ASSERT_EQ(said.size(), 1) << told.join(u" | "_s).toStdString();
    EXPECT_TRUE(said[0].contains(nativeFolder())) << said[0].toStdString();
}

// A lock file no running copy holds, as a killed copy or a crash leaves it,
// whatever it says: the next start takes it over at once, without a word.
enum class LeftLock {
    ThisProcesssNumber, // its number now this process's, a program of the same name (a restart)
    CutEmpty,           // a copy killed while it made it, a while ago
    OnAReadOnlyMount    // in a folder on a disk since remounted read-only
};

struct LeftLockCase
{
    const char *name;
    LeftLock left;
};

void PrintTo(const LeftLockCase &c, std::ostream *os)
{
    *os << c.name;
}

class LeftLocks : public OneCopyPerFolder, public ::testing::WithParamInterface<LeftLockCase>
{};

TEST_P(LeftLocks, AreTakenOverWithoutAWord)
{
    // what the lock's own writer puts in it, for this process
    QByteArray written;
    {
        QLockFile own(lockFile());
        ASSERT_TRUE(own.tryLock(0));
        QFile f(lockFile());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        written = f.readAll();
    }
    ASSERT_FALSE(QFileInfo::exists(lockFile()));
    const LeftLock left = GetParam().left;
    vq::test::writeFile(lockFile(), left == LeftLock::CutEmpty ? QByteArray() : written);
    {
        QFile lock(lockFile());
        ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
        ASSERT_TRUE(lock.setFileTime(QDateTime::currentDateTime().addSecs(-600), QFileDevice::FileModificationTime));
    }
    vq::test::FailingDisk disk;
    if (left == LeftLock::OnAReadOnlyMount)
        disk.fail(u"vorqline.lock"_s, vq::test::DiskFault::ReadOnlyFileSystem);

    vq::TakeShownMessageBoxes();
    QStringList told;
    runProgram([&] {
        for (const auto &box : vq::TakeShownMessageBoxes())
            told << box.text;
        if (left == LeftLock::OnAReadOnlyMount)
            return;
        // the folder is this copy's now: another start here is refused
        QLockFile other(lockFile());
        other.setStaleLockTime(0);
        EXPECT_FALSE(other.tryLock(0));
        EXPECT_EQ(other.error(), QLockFile::LockFailedError);
    });
    EXPECT_TRUE(told.filter(u"已经在运行"_s).isEmpty()) << told.join(u" | "_s).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, LeftLocks,
                         ::testing::Values(LeftLockCase{"ThisProcesssNumber", LeftLock::ThisProcesssNumber},
                                           LeftLockCase{"CutEmpty", LeftLock::CutEmpty},
                                           LeftLockCase{"OnAReadOnlyMount", LeftLock::OnAReadOnlyMount}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
