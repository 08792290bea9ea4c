// SPDX-License-Identifier: GPL-3.0-or-later
// Resume data a job lets go must be gone from the disk, not only from the
// folder's listing: the disk refusing the folder's sync right after the
// removal (a power cut could then bring the data back) is aimed by the test
// at that removal, once.
//  - A job that takes over a stopped job sends none of its receivers while
//    the stopped job's removal is not on the disk: it stops before its first
//    message, says why, and keeps every receiver offered; the next send
//    sends each once.
//  - A job that ended says in its end box that a power cut may offer its
//    receivers again.
//  - A job whose line in its user's list of jobs ("Tasks_….lst", what the
//    next start offers from) the disk does not take (full, or the folder's
//    sync refused) sends nothing: it would never be offered after a stop.
// Counted at the fake service, on the SMS page and in the sheet sender.
#include "SendPathFixture.h"

#include "FailingDisk.h"
#include "FaultyForwarder.h"
#include "IniFile.h"
#include "WholeFile.h"
#include "ui_Base.h"
#include "ut_SmsSender.h"
#include "ut_Vorqnet.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <atomic>
#include <cerrno>
#include <functional>
#include <map>
#include <memory>

using namespace Qt::StringLiterals;
using namespace vq;
using namespace vq::test;

namespace {

const QStringList ThreeReceivers{u"13800000001"_s, u"13800000002"_s, u"13800000003"_s};

class ResumeDataOnTheDisk : public ForwardedSendPathTest, public testing::WithParamInterface<Path>
{
protected:
    void TearDown() override
    {
        platform::SetFolderSyncFault({});
        ForwardedSendPathTest::TearDown();
    }

    // The disk refuses the folder's sync once: the first sync after `file`
    // was there and is gone (its removal), wherever that happens.
    static void refuseTheSyncAfterRemovalOf(const QString &file)
    {
        auto seen = std::make_shared<std::atomic<bool>>(false);
        auto refused = std::make_shared<std::atomic<int>>(0);
        platform::SetFolderSyncFault([file, seen, refused](const QString &) {
            if (QFile::exists(file)) {
                seen->store(true);
                return 0;
            }
            return seen->load() && refused->fetch_add(1) == 0 ? EIO : 0;
        });
    }

    std::map<QString, int> taken() const { return SendPathTest::taken(GetParam(), ThreeReceivers); }

    // A new SMS page, as the next start opens it, whose offer is answered
    // 确定; returns once it holds `count` receivers.
    void reopenTakingTheOffer(qsizetype count)
    {
        closeWindow();
        PushMessageBoxAnswer(QMessageBox::Ok);
        page = std::make_unique<TVqSmsSender>();
        page->show();
        ASSERT_TRUE(waitUntil([&] { return page->MsgSender()->GetSection(SSmsMobiles)->size() == count; }));
        TakeShownMessageBoxes();
    }

    static QString pointedTask()
    {
        return IniFile(TVqSmsLog::CatchFileName()).readString(u"Progress"_s, u"sktpath"_s, QString());
    }
};

std::string DiskPathName(const testing::TestParamInfo<Path> &info)
{
    return PathTestNames[int(info.param)];
}

TEST_P(ResumeDataOnTheDisk, ATakeOverSendsNothingUntilTheStoppedJobsRemovalIsOnTheDisk)
{
    const Path path = GetParam();
    setNetTimeouts({2000, 10 * 60 * 1000, 300});
    openPath(path, ThreeReceivers);
    ASSERT_FALSE(HasFatalFailure());
    // the first job stops after its first message, two left offered
    forwarder->aim(ForwarderFault::refuseAfter(1, "api/send.aspx"));
    press(path, {});
    forwarder->allowConnections();
    const QString stopped = pointedTask();
    ASSERT_FALSE(stopped.isEmpty());
    ASSERT_EQ(TVqSmsLog::ReadCatch(stopped).notSent, 2);
    // the SMS page takes it over from the offer; the sheet sender holds it
    // and sends the same rows again (否: not the one taken)
    if (path == Path::OneToMany)
        reopenTakingTheOffer(2);
    ASSERT_FALSE(HasFatalFailure());
    const QList<QMessageBox::StandardButton> notTheTakenOne =
        path == Path::Sheet ? QList{QMessageBox::No} : QList<QMessageBox::StandardButton>{};

    refuseTheSyncAfterRemovalOf(TVqSmsLog::JobCatchFileName(stopped));
    const QList<ShownMessageBox> boxes = press(path, notTheTakenOne);
    platform::SetFolderSyncFault({});
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_TRUE(boxes.last().text.startsWith(u"发送失败:\r\r原因:无法读写文件 \""_s)) << boxes.last().text.toStdString();
    EXPECT_TRUE(boxes.last().text.contains(u"\"：磁盘读写错误"_s)) << boxes.last().text.toStdString();
    EXPECT_EQ(taken(), (std::map<QString, int>{{ThreeReceivers[0], 1}, {ThreeReceivers[1], 0}, {ThreeReceivers[2], 0}}))
        << "receivers went while the stopped job could come back beside them";
    // the job that took over keeps both, stopped by the disk
    const TVqSmsLog::TCatchInfo left = TVqSmsLog::ReadCatch();
    EXPECT_NE(pointedTask(), stopped);
    EXPECT_EQ(left.notSent, 2);
    EXPECT_EQ(left.inFlight, 0);
    EXPECT_EQ(left.stopped, u"disk"_s);

    // the disk sound again: the next send sends each once, and leaves nothing
    press(path, notTheTakenOne);
    EXPECT_EQ(taken(), (std::map<QString, int>{{ThreeReceivers[0], 1}, {ThreeReceivers[1], 1}, {ThreeReceivers[2], 1}}));
    EXPECT_FALSE(TVqSmsLog::ISLogCatchExists());
}

TEST_P(ResumeDataOnTheDisk, AnEndedJobSaysAPowerCutMayOfferItsReceiversAgain)
{
    const Path path = GetParam();
    openPath(path, ThreeReceivers);
    ASSERT_FALSE(HasFatalFailure());
    refuseTheSyncAfterRemovalOf(TVqSmsLog::CatchFileName());
    const QList<ShownMessageBox> boxes = press(path, {});
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_TRUE(boxes.last().text.contains(
        u"\r\r发送任务的续发记录未能从磁盘上删除(磁盘读写错误):如果断电,下次启动时可能再次提示重新加载这些号码,"
        u"请选择取消,以免重复发送"_s))
        << boxes.last().text.toStdString();
    EXPECT_EQ(taken(), (std::map<QString, int>{{ThreeReceivers[0], 1}, {ThreeReceivers[1], 1}, {ThreeReceivers[2], 1}}));
    EXPECT_FALSE(TVqSmsLog::ISLogCatchExists());

    // a sound disk says nothing of it
    const QStringList others{u"13800000004"_s, u"13800000005"_s};
    openPath(path, others);
    ASSERT_FALSE(HasFatalFailure());
    const QList<ShownMessageBox> sound = press(path, {});
    ASSERT_FALSE(sound.isEmpty());
    EXPECT_TRUE(sound.last().text.startsWith(u"发送短信完毕: \r\r共成功发送2条短信"_s)) << sound.last().text.toStdString();
    EXPECT_FALSE(sound.last().text.contains(u"续发记录"_s)) << sound.last().text.toStdString();
}

TEST_P(ResumeDataOnTheDisk, AJobItsUsersListDoesNotNameOnTheDiskSendsNothing)
{
    const Path path = GetParam();
    FailingDisk disk;
    const std::map<QString, int> none{{ThreeReceivers[0], 0}, {ThreeReceivers[1], 0}, {ThreeReceivers[2], 0}};
    const struct
    {
        const char *fault;
        std::function<void()> aim;
        QString cause;
    } faults[] = {
        {"a full disk", [&] { disk.fail(u"*.lst"_s, DiskFault::Full); }, u"磁盘已满"_s},
        // the list written, but the folder's sync refused: a power cut may
        // take its new line back
        {"the folder's sync refused",
         [] {
             auto refused = std::make_shared<std::atomic<int>>(0);
             platform::SetFolderSyncFault([refused](const QString &folder) {
                 const bool listed = !QDir(folder).entryList({u"Tasks_*.lst"_s}, QDir::Files).isEmpty();
                 return listed && refused->fetch_add(1) == 0 ? EIO : 0;
             });
         },
         u"磁盘读写错误"_s},
    };
    for (const auto &f : faults) {
        SCOPED_TRACE(f.fault);
        openPath(path, ThreeReceivers);
        ASSERT_FALSE(HasFatalFailure());
        f.aim();
        const QList<ShownMessageBox> boxes = press(path, {});
        disk.clear();
        platform::SetFolderSyncFault({});
        // (the SMS page's own question before it first)
        ASSERT_FALSE(boxes.isEmpty());
        EXPECT_EQ(boxes.last().text, u"无法发送：无法读写文件 \""_s + TVqSmsLog::SktFolder() + u"\"："_s + f.cause);
        EXPECT_EQ(taken(), none) << "a job its user would never be offered sent";
        // nothing of it is left to load or offer; the window keeps them all
        EXPECT_EQ(QDir(TVqSmsLog::SktFolder()).entryList({u"*.skt"_s, u"*.lst"_s}, QDir::Files), QStringList{});
        EXPECT_FALSE(TVqSmsLog::ISLogCatchExists());
        if (path == Path::OneToMany)
            EXPECT_EQ(*page->MsgSender()->GetSection(SSmsMobiles), ThreeReceivers);
    }
    // the disk sound again: the same window sends each once
    press(path, {});
    EXPECT_EQ(taken(), (std::map<QString, int>{{ThreeReceivers[0], 1}, {ThreeReceivers[1], 1}, {ThreeReceivers[2], 1}}));
}

INSTANTIATE_TEST_SUITE_P(TakeOver, ResumeDataOnTheDisk, testing::Values(Path::OneToMany, Path::Sheet), DiskPathName);

} // namespace
