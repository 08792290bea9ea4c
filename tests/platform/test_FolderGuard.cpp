// SPDX-License-Identifier: GPL-3.0-or-later
// A folder held by one process: another process finds it held by whatever
// path it reaches it, this process does not count as another, and the hold
// goes with the process that had it. The other process is the system's
// flock(1), which locks a folder as another copy of the program does, or a
// process holding it through the guard (helpers/HoldFolder.cpp), also with
// the folder's locks failing as a network file system's do, from another
// machine (a network and host name of its own), and with a program it
// started outliving it.
#include "FolderGuard.h"

#include "WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <memory>
#include <sys/types.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace vq::platform;

namespace {

class FolderGuardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir(root.path()).mkdir(u"program"_s));
        folder = root.filePath(u"program"_s);
        ASSERT_TRUE(QFile::link(folder, root.filePath(u"link"_s)));
    }
    void TearDown() override { ReleaseHeldFolder(); }

    // Whether another process can lock the folder at this moment.
    static bool lockableByAnother(const QString &path)
    {
        return QProcess::execute(u"flock"_s, {u"--nonblock"_s, u"--conflict-exit-code"_s, u"7"_s, path, u"true"_s}) == 0;
    }

    QTemporaryDir root;
    QString folder;
};

TEST_F(FolderGuardTest, AHeldFolderIsAnotherProcesssByEveryPathAndFreeOnceLetGo)
{
    ASSERT_EQ(HoldFolder(folder).hold, FolderHold::Taken);
    EXPECT_EQ(HoldFolder(root.filePath(u"link"_s)).hold, FolderHold::Taken) << "the same folder, held already";
    EXPECT_FALSE(lockableByAnother(folder));
    EXPECT_FALSE(lockableByAnother(root.filePath(u"link/../program"_s)));
    // this process holds it: not another's
    EXPECT_FALSE(FolderHeldByAnotherProcess(folder));
    EXPECT_EQ(HeldFolder(), IdentifyFolder(root.filePath(u"link"_s)));

    ReleaseHeldFolder();
    EXPECT_TRUE(lockableByAnother(folder));
    EXPECT_FALSE(HeldFolder().has_value());
}

TEST_F(FolderGuardTest, AFolderAnotherProcessHoldsIsHeldUntilThatProcessEnds)
{
    QProcess other;
    other.start(u"flock"_s, {u"--close"_s, root.filePath(u"link"_s), u"sleep"_s, u"30"_s});
    ASSERT_TRUE(other.waitForStarted());
    ASSERT_TRUE(vq::test::waitUntil([&] { return !lockableByAnother(folder); }));

    EXPECT_TRUE(FolderHeldByAnotherProcess(folder));
    const FolderHoldResult tried = HoldFolder(folder);
    EXPECT_EQ(tried.hold, FolderHold::Held);
    EXPECT_FALSE(HeldFolder().has_value());

    // killed, it holds nothing: the folder is taken at once
    other.kill();
    ASSERT_TRUE(other.waitForFinished());
    EXPECT_FALSE(FolderHeldByAnotherProcess(folder));
    EXPECT_EQ(HoldFolder(folder).hold, FolderHold::Taken);
}

TEST_F(FolderGuardTest, AFolderThatIsNotThereCannotBeHeld)
{
    const FolderHoldResult tried = HoldFolder(root.filePath(u"gone"_s));
    EXPECT_EQ(tried.hold, FolderHold::Failed);
    EXPECT_EQ(tried.systemError, ENOENT);
    EXPECT_FALSE(FolderHeldByAnotherProcess(root.filePath(u"gone"_s)));
}

// A process holding a folder through the guard (helpers/HoldFolder.cpp).
class Holder
{
public:
    explicit Holder(const QStringList &args, const QString &program = QStringLiteral(VQ_HOLD_FOLDER))
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program, args);
    }
    ~Holder()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
    // Its next line on stdout, empty when it ended without one.
    QString nextLine()
    {
        while (!process.canReadLine()) {
            if (!process.waitForReadyRead(vq::test::WaitCeilingMs) && !process.canReadLine())
                return {};
        }
        return QString::fromUtf8(process.readLine()).trimmed();
    }
    // Ends it the way a holder ends when its input closes.
    bool end()
    {
        process.closeWriteChannel();
        return process.waitForFinished(vq::test::WaitCeilingMs) && process.exitCode() == 0;
    }

    QProcess process;
};

QStringList faultArgs(const QString &folder, FolderLockFault fault)
{
    return {folder, QString::number(fault.folderLock), QString::number(fault.recordLock)};
}

// The folder's locks fail as they do on a network file system without
// locks of its own; the guard still keeps a second process on this machine
// off the folder, and its hold reaches this machine only, which it says.
struct NoLocksCase
{
    const char *name;
    FolderLockFault fault;
};

class FolderGuardWithoutLocks : public FolderGuardTest, public ::testing::WithParamInterface<NoLocksCase>
{
protected:
    void TearDown() override
    {
        SetFolderLockFault({});
        FolderGuardTest::TearDown();
    }
};

TEST_P(FolderGuardWithoutLocks, AnotherProcessOnThisMachineStillHoldsTheFolder)
{
    const FolderLockFault fault = GetParam().fault;
    Holder other(faultArgs(folder, fault));
    ASSERT_EQ(other.nextLine(), u"taken"_s) << "the other process could not hold the folder without locks";

    SetFolderLockFault(fault);
    EXPECT_TRUE(FolderHeldByAnotherProcess(folder));
    EXPECT_TRUE(FolderHeldByAnotherProcess(root.filePath(u"link"_s)));
    EXPECT_EQ(HoldFolder(folder).hold, FolderHold::Held);
    EXPECT_FALSE(HeldFolder().has_value());

    ASSERT_TRUE(other.end());
    EXPECT_FALSE(FolderHeldByAnotherProcess(folder));
    const FolderHoldResult taken = HoldFolder(folder);
    ASSERT_EQ(taken.hold, FolderHold::Taken);
    EXPECT_FALSE(taken.reachesOtherMachines);
    EXPECT_TRUE(taken.sayLocalOnly);
    EXPECT_EQ(taken.recordLockError, fault.recordLock);
}

INSTANTIATE_TEST_SUITE_P(Cases, FolderGuardWithoutLocks,
                         ::testing::Values(NoLocksCase{"NoLockService", {ENOLCK, ENOLCK}},
                                           NoLocksCase{"LocksNotSupported", {EOPNOTSUPP, EOPNOTSUPP}},
                                           NoLocksCase{"ReadOnlyDescriptorRefused", {EBADF, ENOLCK}}),
                         [](const auto &info) { return std::string(info.param.name); });

// A copy on another machine: the folder's own lock is refused as a network
// file system refuses it (EBADF), and the other machine's socket is out of
// reach (a network of its own). Only the lock file's record lock, which the
// server keeps for every machine, meets it, and the file names the machine.
TEST_F(FolderGuardTest, AHolderOnAnotherMachineIsMetByTheLockFileAndNamed)
{
    const FolderLockFault nfs{EBADF, 0};
    const QString script = u"hostname vq-far-host || exit 125; exec \"$0\" \"$@\""_s;
    const QStringList unshare{u"--net"_s, u"--uts"_s, u"sh"_s, u"-c"_s, script, QStringLiteral(VQ_HOLD_FOLDER)};
    if (QProcess::execute(u"unshare"_s, {u"--net"_s, u"--uts"_s, u"sh"_s, u"-c"_s, u"hostname vq-far-host"_s}) != 0)
        GTEST_SKIP() << "no network and host name of its own can be made here";
    Holder far(unshare + faultArgs(folder, nfs), u"unshare"_s);
    ASSERT_EQ(far.nextLine(), u"taken"_s);

    SetFolderLockFault(nfs);
    EXPECT_TRUE(FolderHeldByAnotherProcess(folder));
    const FolderHoldResult tried = HoldFolder(folder);
    SetFolderLockFault({});
    EXPECT_EQ(tried.hold, FolderHold::Held);
    EXPECT_TRUE(tried.onAnotherMachine);
    EXPECT_EQ(tried.otherMachine, u"vq-far-host"_s);
    EXPECT_FALSE(HeldFolder().has_value());

    ASSERT_TRUE(far.end());
    SetFolderLockFault(nfs);
    const FolderHoldResult taken = HoldFolder(folder);
    SetFolderLockFault({});
    EXPECT_EQ(taken.hold, FolderHold::Taken);
    EXPECT_TRUE(taken.reachesOtherMachines);
}

// A lock file this process may only read (a read-only mount here; another
// account's file does the same): its shared lock keeps a writer from
// elsewhere off, but not another reader on another machine, so the hold
// does not count as reaching other machines.
TEST_F(FolderGuardTest, AHoldOnALockFileItMayOnlyReadReachesThisMachineOnly)
{
    {
        QFile lockFile(QDir(folder).filePath(QString::fromLatin1(FolderLockFileName)));
        ASSERT_TRUE(lockFile.open(QIODevice::WriteOnly));
    }
    const QStringList unshare = ::geteuid() == 0 ? QStringList{u"--mount"_s}
                                                 : QStringList{u"--map-root-user"_s, u"--mount"_s};
    const QString readOnly =
        u"mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" || exit 125; exec \"$0\" \"$@\""_s;
    Holder reader(unshare
                      + QStringList{u"sh"_s, u"-c"_s, readOnly, QStringLiteral(VQ_HOLD_FOLDER), folder, u"0"_s,
                                    u"0"_s, u"--reach"_s},
                  u"unshare"_s);
    const QString first = reader.nextLine();
    // the holder says a line whenever it runs: none, and the namespace or
    // the mount could not be made (no unshare, no rights to it)
    if (first.isEmpty())
        GTEST_SKIP() << "no read-only mount of the folder can be made here";
    ASSERT_EQ(first, u"taken"_s);
    EXPECT_EQ(reader.nextLine(), u"local %1"_s.arg(EROFS));
    ASSERT_TRUE(reader.end());
}

// Where the folder's locks fail, another account's copy holds the folder by
// its own name (the names carry the user's id): it keeps no copy of this
// user's off the folder, and this user's holds it.
TEST_F(FolderGuardTest, AnotherAccountsHoldWithoutLocksKeepsNoCopyOfOursOff)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a holder under another account needs root here";
    const FolderLockFault noLocks{ENOLCK, ENOLCK};
    for (const QString &path : {root.path(), folder})
        ASSERT_TRUE(QFile::setPermissions(path, QFile::permissions(path) | QFile::ReadOther | QFile::ExeOther));
    Holder other(QStringList{u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s,
                             QStringLiteral(VQ_HOLD_FOLDER)}
                     + faultArgs(folder, noLocks),
                 u"setpriv"_s);
    const QString first = other.nextLine();
    if (first.isEmpty())
        GTEST_SKIP() << "no process can be run under another account here";
    ASSERT_EQ(first, u"taken"_s);

    SetFolderLockFault(noLocks);
    const FolderHoldResult ours = HoldFolder(folder);
    SetFolderLockFault({});
    EXPECT_EQ(ours.hold, FolderHold::Taken) << "another account's name kept this user's copy off";
    ASSERT_TRUE(other.end());
}

// A program the holder started (a browser, the mail program) and that runs
// on after the holder ended keeps no part of the hold.
class FolderGuardChild : public FolderGuardWithoutLocks
{};

TEST_P(FolderGuardChild, AProgramTheHolderStartedDoesNotKeepTheFolderHeld)
{
    const FolderLockFault fault = GetParam().fault;
    Holder holder(faultArgs(folder, fault) << u"--child"_s);
    ASSERT_EQ(holder.nextLine(), u"taken"_s);
    const QString child = holder.nextLine();
    ASSERT_TRUE(child.startsWith(u"child "_s)) << child.toStdString();
    const pid_t childPid = pid_t(child.mid(6).toInt());
    ASSERT_GT(childPid, 0);
    const std::shared_ptr<void> endChild(nullptr, [childPid](void *) { ::kill(childPid, SIGKILL); });
    ASSERT_TRUE(holder.process.waitForFinished(vq::test::WaitCeilingMs));
    ASSERT_EQ(::kill(childPid, 0), 0) << "the started program has ended already";
    // The system lets go of what a started program may not keep only once
    // that program runs, which on a busy core can be after its starter
    // ended: wait until it sleeps (its system call nanosleep or
    // clock_nanosleep: 35 or 230 on x86-64, 101 or 115 on arm64), which it
    // reaches after that.
    ASSERT_TRUE(vq::test::waitUntil([childPid] {
        QFile call(u"/proc/%1/syscall"_s.arg(childPid));
        if (!call.open(QIODevice::ReadOnly))
            return false;
        const QByteArray number = call.readAll().split(' ').value(0);
        return number == "35" || number == "230" || number == "101" || number == "115";
    })) << "the started program never began to sleep";

    SetFolderLockFault(fault);
    EXPECT_FALSE(FolderHeldByAnotherProcess(folder));
    EXPECT_EQ(HoldFolder(folder).hold, FolderHold::Taken) << "the program the holder started keeps the folder";
}

INSTANTIATE_TEST_SUITE_P(Cases, FolderGuardChild,
                         ::testing::Values(NoLocksCase{"WithLocks", {0, 0}}, NoLocksCase{"WithoutLocks", {ENOLCK, ENOLCK}}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
