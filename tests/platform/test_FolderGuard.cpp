// SPDX-License-Identifier: GPL-3.0-or-later
// A folder held by one process: another process finds it held by whatever
// path it reaches it, this process does not count as another, and the hold
// goes with the process that had it. The other process is the system's
// flock(1), which locks a folder as another copy of the program does.
#include "FolderGuard.h"

#include "WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
    ASSERT_TRUE(vq::test::waitUntil([&] { return !lockableByAnother(folder); }, 10000));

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

} // namespace
