// SPDX-License-Identifier: GPL-3.0-or-later
// A one-to-many send stopped before its end leaves, across restarts of the
// program in its folder, an offer of exactly the receivers it did not send,
// in the words of how it stopped, and a history of only what was posted:
//  - a job taken over from the offer that the service's absence stops
//    before any request keeps the offer (the next start offers the same
//    receivers again, and taking it sends each once);
//  - a job that a full disk stops mid-send (the disk fails right after a
//    batch's answer is written, so the next batch cannot be marked and does
//    not go) leaves no row for the receivers it never posted once the disk
//    takes the change (freed while the program runs: at the next send; freed
//    after it closed: at the next start), a resume file with no batch out
//    that says the disk stopped it (no "意外退出"), and sending the rest
//    leaves one row per message the service took;
//  - an MMS job the service leaves mid-way keeps the rest on its page, which
//    the quit question names for the next start, as it names those a
//    running MMS job has still to post.
// Counted at the fake service.
#include "ProgramWindowsFixture.h"

#include "CrashPoints.h"
#include "FailingDisk.h"
#include "FirstAnswerStop.h"
#include "FaultyForwarder.h"
#include "IniFile.h"
#include "WaitUntil.h"
#include "ut_Consts.h"
#include "ut_SmsSender.h"
#include "ut_Vorqnet.h"
#include "MainFormTimings.h"
#include "Named.h"
#include "OutsideSql.h"
#include "SmsSenderPrivate.h"
#include "ui_Onetoone.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <atomic>
#include <cstring>
#include <map>

using namespace Qt::StringLiterals;
using vq::test::FaultyForwarder;
using vq::test::ForwarderFault;
using vq::test::named;

namespace {

const QString OfferText = u"您好，您本月的水费账单为58元，请于月底前缴纳"_s;
// six receivers in batches of two
constexpr int OfferBatch = 2;

QStringList OfferReceivers()
{
    QStringList list;
    for (int i = 1; i <= 6; ++i)
        list.append(u"1390002%1"_s.arg(i, 4, 10, QLatin1Char('0')));
    return list;
}

class StoppedJobs : public vq::test::ProgramWindowsFixture
{
protected:
    // What every run's steps start with: batches of two, no details box
    // after a send, the program's requests to `port`.
    static void prepare(int port) { ProgramWindowsFixture::prepare(port, OfferBatch); }

    // The program's requests straight to the service again, as the next
    // start finds them.
    void direct() const { prepare(service.port()); }

    static void fillPage(const QStringList &numbers) { ProgramWindowsFixture::fillPage(numbers, OfferText); }

    std::map<QString, int> taken() const
    {
        std::map<QString, int> times;
        for (const QString &m : OfferReceivers())
            times[m] = 0;
        for (const auto &[number, count] : service.timesTaken())
            times[number] += count;
        return times;
    }

    // The rows of the job's receivers as "number result", in their order.
    QStringList rows() const
    {
        return vq::test::querySql(UserDataPath() + u"logs.mdb"_s,
                                      u"select 手机号码 || ' ' || 发送结果 from 短信发送表 order by 记录编号"_s);
    }

    // "一对一短信文件发送" of a sheet of `rows` (number, name): each
    // receiver's own text "取件通知:<name>，您的快递已到".
    void sheetJob(const QList<QStringList> &rows)
    {
        oneToOneJob(u"取件.csv"_s, rows, u"取件通知:"_s, u"，您的快递已到"_s);
    }

    // Each receiver taken once, and one row for it that says so.
    void expectEachTakenOnceWithOneRow() const
    {
        EXPECT_EQ(taken(), each(1));
        QStringList expected;
        for (const QString &m : OfferReceivers())
            expected.append(m + u" 发送短信成功"_s);
        EXPECT_EQ(rows(), expected);
    }

    static std::map<QString, int> each(int times)
    {
        std::map<QString, int> all;
        for (const QString &m : OfferReceivers())
            all[m] = times;
        return all;
    }
};

// The service gone for the whole wait: the taken-over job sends nothing and
// stops, and the offer stays, for the same four receivers.
TEST_F(StoppedJobs, ATakenOverJobThatAnOutageStopsIsOfferedAgain)
{
    vq::setNetTimeouts({2000, 10 * 60 * 1000, 300});
    FaultyForwarder forwarder(service.port());
    const QStringList all = OfferReceivers();
    const QString outage =
        u"连续0.3秒无法连接：连接服务器(127.0.0.1:%1)失败：连接被拒绝"_s.arg(forwarder.port());
    const QString offer = u"上一次的发送任务因“"_s + outage + u"”而中止,还有4个号码没有发送,是否重新加载此项任务?"_s;

    // the first batch goes, then the service is away
    runProgram([&] {
        prepare(forwarder.port());
        fillPage(all);
        forwarder.aim(ForwarderFault::refuseAfter(1, "api/send.aspx"));
        const QStringList boxes = send();
        ASSERT_FALSE(boxes.isEmpty());
        EXPECT_EQ(boxes.last(), u"发送中止:\r\r原因:"_s + outage
                                    + u"\r\r共成功发送2条短信\r\r还有4条短信没有发送,可以再次发送"_s);
        EXPECT_EQ(pageNumbers(), all.mid(2));
        direct();
    });
    ASSERT_EQ(service.requests(u"api/send.aspx"_s).size(), 1);

    // taken over while the service is still away: nothing goes
    vq::PushMessageBoxAnswer(QMessageBox::Ok);
    runProgram([&] {
        prepare(forwarder.port());
        EXPECT_EQ(takenOffer(4), offer);
        ASSERT_TRUE(forwarder.refusing());
        const QStringList boxes = send();
        ASSERT_FALSE(boxes.isEmpty());
        EXPECT_EQ(boxes.last(), u"发送中止:\r\r原因:"_s + outage + u"\r\r还有4条短信没有发送,可以再次发送"_s);
        EXPECT_EQ(pageNumbers(), all.mid(2));
        // the offer is this job's now, for its four receivers, none sent
        ASSERT_TRUE(vq::TVqSmsLog::ISLogCatchExists());
        const vq::TVqSmsLog::TCatchInfo left = vq::TVqSmsLog::ReadCatch();
        EXPECT_EQ(left.notSent, 4);
        EXPECT_EQ(left.inFlight, 0);
        direct();
    });
    EXPECT_EQ(service.requests(u"api/send.aspx"_s).size(), 1);
    EXPECT_TRUE(vq::TVqSmsLog::ISLogCatchExists()) << "the offer lost at the close";

    // the next start offers them again; with the service back, each goes once
    forwarder.allowConnections();
    vq::PushMessageBoxAnswer(QMessageBox::Ok);
    runProgram([&] {
        prepare(forwarder.port());
        EXPECT_EQ(takenOffer(4), offer);
        EXPECT_EQ(pageNumbers(), all.mid(2));
        // a job sent whole says nothing more (no details asked)
        const QStringList boxes = send();
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u" | "_s).toStdString();
        direct();
    });
    EXPECT_EQ(taken(), each(1));
    EXPECT_FALSE(vq::TVqSmsLog::ISLogCatchExists());
    for (const QString &row : rows())
        EXPECT_TRUE(row.endsWith(u" 发送短信成功"_s)) << row.toStdString();
    EXPECT_EQ(rows().size(), all.size());
}

// The disk fills once the first batch's answer is written: the second
// batch cannot be marked, does not go, and the job stops there. The disk is
// freed while the program still runs, or only after it closed.
class FullDiskMidSend : public StoppedJobs, public testing::WithParamInterface<bool>
{
protected:
    vq::test::FailingDisk disk;
};

TEST_P(FullDiskMidSend, LeavesATrueHistoryAndATrueOffer)
{
    if (!vq::CrashPointsCompiled())
        GTEST_SKIP() << "built without the crash points";
    const bool freedWhileRunning = GetParam();
    const QStringList all = OfferReceivers();
    const QString logs = UserDataPath() + u"logs.mdb"_s;
    const QString stopped = u"发送失败:\r\r原因:第3个号码的发送记录未能写入（无法写入数据库文件 '%1'（发送和接收记录）：磁盘已满。），"
                            u"从它起的号码没有发送"_s.arg(logs);

    runProgram([&] {
        prepare(service.port());
        fillPage(all);
        // "rows-written": the job's rows, then the first batch's answer
        std::atomic<int> written{0};
        vq::SetCrashPointHook([&](const char *point) {
            if (std::strcmp(point, "rows-written") == 0 && ++written == 2) {
                disk.fail(u"logs.mdb"_s, vq::test::DiskFault::Full);
                disk.fail(u"SendCatch.ini"_s, vq::test::DiskFault::Full);
            }
        });
        const QStringList boxes = send();
        vq::SetCrashPointHook({});
        ASSERT_GE(written, 2);
        EXPECT_EQ(boxes, QStringList{stopped});
        EXPECT_EQ(pageNumbers(), all.mid(2));
        EXPECT_EQ(taken(), (std::map<QString, int>{{all[0], 1}, {all[1], 1}, {all[2], 0},
                                                   {all[3], 0}, {all[4], 0}, {all[5], 0}}));
        // the resume file: no batch out, stopped by the disk
        const vq::IniDocument pointer = vq::IniFile(vq::TVqSmsLog::CatchFileName()).load();
        EXPECT_EQ(pointer.readString(u"Progress"_s, u"Posting"_s), u"0"_s);
        const vq::TVqSmsLog::TCatchInfo left = vq::TVqSmsLog::ReadCatch();
        EXPECT_EQ(left.stopped, u"disk"_s);
        EXPECT_EQ(left.inFlight, 0);
        EXPECT_EQ(left.notSent, 4);
        if (!freedWhileRunning)
            return;
        disk.clear();
        // the rest, once: the rows the stop could not take back go first
        const QStringList again = send();
        EXPECT_TRUE(again.isEmpty()) << again.join(u" | "_s).toStdString();
    });
    if (!freedWhileRunning) {
        disk.clear();
        vq::PushMessageBoxAnswer(QMessageBox::Ok);
        runProgram([&] {
            prepare(service.port());
            // said as it was: the disk stopped it, no batch was out
            EXPECT_EQ(takenOffer(4), u"上一次的发送任务因发送记录无法写入而中止,还有4个号码没有发送,是否重新加载此项任务?"_s);
            EXPECT_EQ(pageNumbers(), all.mid(2));
            // no row for a receiver never posted
            EXPECT_EQ(rows(), (QStringList{all[0] + u" 发送短信成功"_s, all[1] + u" 发送短信成功"_s}));
            const QStringList boxes = send();
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u" | "_s).toStdString();
        });
    }
    // one row per message the service took, each taken once
    expectEachTakenOnceWithOneRow();
    EXPECT_FALSE(vq::TVqSmsLog::ISLogCatchExists());
}

INSTANTIATE_TEST_SUITE_P(Freed, FullDiskMidSend, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool> &info) {
                             return info.param ? std::string("WhileTheProgramRuns") : std::string("AfterItClosed");
                         });

// Every stopped job stays offered until it is sent or let go: whatever the
// page does with it meanwhile, whatever job (of this user or another) runs
// after it.
class EveryStoppedJob : public StoppedJobs
{
protected:
    void SetUp() override
    {
        StoppedJobs::SetUp();
        vq::setNetTimeouts({2000, 10 * 60 * 1000, 300});
    }

    QString outage() const { return outageWords(forwarder.port()); }
    QString outageOffer(int left) const { return ProgramWindowsFixture::outageOffer(forwarder.port(), left); }

    // A run whose one-to-many job of the six receivers the service leaves
    // after the first batch: four stay on the page.
    void stoppedByAnOutage()
    {
        runProgram([&] {
            prepare(forwarder.port());
            fillPage(OfferReceivers());
            forwarder.aim(ForwarderFault::refuseAfter(1, "api/send.aspx"));
            const QStringList boxes = send();
            EXPECT_EQ(boxes.value(0), u"发送中止:\r\r原因:"_s + outage()
                                          + u"\r\r共成功发送2条短信\r\r还有4条短信没有发送,可以再次发送"_s);
            EXPECT_EQ(pageNumbers(), OfferReceivers().mid(2));
            direct();
        });
        forwarder.allowConnections();
    }

    // The next start: 确定 to the offer of the four the outage left, which
    // come back on the page, and they are sent.
    void takeTheOfferAndSendIt()
    {
        vq::PushMessageBoxAnswer(QMessageBox::Ok);
        runProgram([&] {
            prepare(service.port());
            EXPECT_EQ(takenOffer(4), outageOffer(4));
            EXPECT_EQ(pageNumbers(), OfferReceivers().mid(2));
            const QStringList boxes = send();
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u" | "_s).toStdString();
        });
    }

    // The MMS page's batch and three more, the account paying for each.
    QStringList mmsReceivers(const QString &prefix)
    {
        QStringList all;
        for (int i = 1; i <= SMmsDefaultBatch.toInt() + 3; ++i)
            all.append(prefix + u"%1"_s.arg(i, 4, 10, QLatin1Char('0')));
        vq::test::FakeAccount account = service.account(u"tester"_s);
        account.mmsBalance = 10 * int(all.size());
        service.setAccount(u"tester"_s, account);
        return all;
    }
    // The run's MMS page, through the forwarder, with a package to `numbers`.
    TVqMmsSender *mmsPageOf(const QStringList &numbers)
    {
        prepare(forwarder.port());
        return mmsPageWith(folder.file(u"水费提醒.tms"_s), OfferText, numbers);
    }

    FaultyForwarder forwarder{service.port()};
};

// Pressed again while the service is still away, the job that stops before
// any request keeps the four; the quit question names them and the next
// start offers them.
TEST_F(EveryStoppedJob, ASecondPressWhileTheServiceIsAwayKeepsTheOffer)
{
    const QStringList all = OfferReceivers();
    runProgram([&] {
        prepare(forwarder.port());
        fillPage(all);
        forwarder.aim(ForwarderFault::refuseAfter(1, "api/send.aspx"));
        EXPECT_EQ(send().value(0), u"发送中止:\r\r原因:"_s + outage()
                                       + u"\r\r共成功发送2条短信\r\r还有4条短信没有发送,可以再次发送"_s);
        ASSERT_TRUE(forwarder.refusing());
        EXPECT_EQ(send().value(0),
                  u"发送中止:\r\r原因:"_s + outage() + u"\r\r还有4条短信没有发送,可以再次发送"_s);
        EXPECT_EQ(pageNumbers(), all.mid(2));
        EXPECT_EQ(quitQuestion(),
                  u"确定要退出系统？\r\r中止的发送任务还有4个号码没有发送\r(下次登录时会提示重新加载)"_s);
        direct();
    });
    EXPECT_EQ(service.requests(u"api/send.aspx"_s).size(), 1);

    forwarder.allowConnections();
    takeTheOfferAndSendIt();
    EXPECT_EQ(taken(), each(1));
}

// An MMS job the service leaves after its first batch keeps the rest on the
// MMS page: the quit question names them for the next start, and 否 keeps
// the program and the page as they were.
// Sent whole, the page has nothing left to name.
TEST_F(EveryStoppedJob, AStoppedMmsJobsUnsentAreNamedAtTheQuit)
{
    const int batch = SMmsDefaultBatch.toInt(); // the MMS page's own
    const QStringList all = mmsReceivers(u"1360003"_s);
    runProgram([&] {
        TVqMmsSender *mms = mmsPageOf(all);
        ASSERT_EQ(mmsNumbers(mms), all);
        forwarder.aim(ForwarderFault::refuseAfter(1, "mms.asmx"));
        EXPECT_EQ(sendMms(mms), QStringList{u"彩信提交完成: \r共成功提交：%1条彩信\r\r发送中止："_s.arg(batch) + outage()
                                            + u"\r\r还有3条彩信没有发送,可以再次发送\r\r是否查看详细信息？"_s});
        EXPECT_EQ(quitQuestion(), u"确定要退出系统？\r\r中止的彩信发送任务还有3个号码没有发送"
                                  u"\r(下次登录时会提示重新加载)"_s);
        EXPECT_EQ(mmsNumbers(mms), all.mid(batch));

        forwarder.allowConnections();
        direct();
        EXPECT_EQ(sendMms(mms), QStringList{u"彩信提交完成: \r共成功提交：3条彩信\r\r是否查看详细信息？"_s});
        EXPECT_EQ(quitQuestion(), u"确定要退出系统？"_s);
    });
    expectEachMmsTakenOnce(all);
}

// While its first batch's answer is held, a running MMS job's receivers not
// yet posted are named; 否 lets the job go on to its end.
TEST_F(EveryStoppedJob, ARunningMmsJobsUnsentAreNamedAtTheQuit)
{
    const int batch = SMmsDefaultBatch.toInt();
    const QStringList all = mmsReceivers(u"1360004"_s);
    runProgram([&] {
        TVqMmsSender *mms = mmsPageOf(all);
        ASSERT_EQ(mmsNumbers(mms), all);
        forwarder.aim(ForwarderFault::holdReply(1, "mms.asmx"));
        shownTexts();
        vq::PushMessageBoxAnswer(QMessageBox::Yes);
        vq::PushMessageBoxAnswer(QMessageBox::No); // no details at the end
        QTest::mouseClick(named<QPushButton>(mms, "b_MmsSender"), Qt::LeftButton);
        ASSERT_TRUE(forwarder.waitForHeld(1, vq::test::WaitCeilingMs));
        EXPECT_EQ(quitQuestion(), u"确定要退出系统？\r\r正在发送的彩信任务还有3个号码没有发送"
                                  u"\r(下次登录时会提示重新加载)"_s);
        forwarder.releaseHeld();
        EXPECT_TRUE(waitUntil([mms] { return !mms->JobRunning(); }));
        EXPECT_EQ(shownTexts(), QStringList{u"彩信提交完成: \r共成功提交：%1条彩信\r\r是否查看详细信息？"_s.arg(all.size())});
        EXPECT_EQ(quitQuestion(), u"确定要退出系统？"_s);
    });
    expectEachMmsTakenOnce(all);
}

// A workbook (一对一短信文件发送), or 清空号码, over the offered job asks
// first, 否 keeping them; after 是 the workbook's job goes and the offered
// job is offered again at the next start.
TEST_F(EveryStoppedJob, AWorkbookOverAnOfferedJobAsksAndLeavesItOffered)
{
    const QStringList all = OfferReceivers();
    const QString question = u"号码列表中有4个号码来自没有完成的发送任务,还没有发送。\r\r"
                             u"继续将从页面上移去这4个号码(任务仍然保留,下次启动时会提示重新加载)。是否继续?"_s;
    const QString zhang = u"13900030001"_s, li = u"13900030002"_s;
    stoppedByAnOutage();

    vq::PushMessageBoxAnswer(QMessageBox::Ok);
    runProgram([&] {
        prepare(service.port());
        EXPECT_EQ(takenOffer(4), outageOffer(4));
        named<QRadioButton>(smsPage(), "rb_OneToOne")->click();
        // 否: the sheet dialog does not open
        int sheetDialogs = 0;
        const vq::compose::DialogRunner previous = vq::compose::SetDialogRunner([&](QDialog &) {
            ++sheetDialogs;
            return int(QDialog::Rejected);
        });
        vq::PushMessageBoxAnswer(QMessageBox::No);
        named<QAction>(smsPage(), "mi_onetoone")->trigger();
        vq::compose::SetDialogRunner(previous);
        EXPECT_EQ(sheetDialogs, 0);
        EXPECT_EQ(shownTexts(), QStringList{question});
        vq::PushMessageBoxAnswer(QMessageBox::No);
        named<QPushButton>(smsPage(), "b_ClearMobile")->click();
        EXPECT_EQ(shownTexts(), QStringList{question});
        EXPECT_EQ(pageNumbers(), all.mid(2));

        vq::PushMessageBoxAnswer(QMessageBox::Yes);
        sheetJob({{zhang, u"张三"_s}, {li, u"李四"_s}});
        EXPECT_EQ(shownTexts().value(0), question);
        EXPECT_EQ(pageTexts(), (QStringList{zhang + u" 取件通知:张三，您的快递已到"_s,
                                            li + u" 取件通知:李四，您的快递已到"_s}));
        const QStringList boxes = send();
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u" | "_s).toStdString();
    });

    takeTheOfferAndSendIt();
    std::map<QString, int> once = each(1);
    once[zhang] = once[li] = 1;
    EXPECT_EQ(taken(), once);
    EXPECT_FALSE(vq::TVqSmsLog::ISLogCatchExists());
}

// User A's stopped job is his alone: user B on the same folder is not
// offered it, and B's own job, sent whole, leaves it offered to A.
TEST_F(EveryStoppedJob, AnotherUsersJobLeavesTheOfferAlone)
{
    stoppedByAnOutage();

    logInAs(u"neighbour"_s);
    runProgram([&] {
        prepare(service.port());
        fillPage({u"13900040001"_s, u"13900040002"_s, u"13900040003"_s});
        const QStringList boxes = send();
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u" | "_s).toStdString();
    });

    logInAs(u"tester"_s);
    takeTheOfferAndSendIt();
    std::map<QString, int> once = each(1);
    for (const QString &m : {u"13900040001"_s, u"13900040002"_s, u"13900040003"_s})
        once[m] = 1;
    EXPECT_EQ(taken(), once);
}

// Two stopped jobs of one user: the next start asks about each, newest
// first, saying which it is; 取消 lets the newest go, 确定 puts the older
// one's receivers on the page.
TEST_F(EveryStoppedJob, EveryStoppedJobIsOfferedNewestFirst)
{
    const QStringList first = OfferReceivers();
    const QStringList second{u"13900050001"_s, u"13900050002"_s, u"13900050003"_s, u"13900050004"_s};
    runProgram([&] {
        prepare(forwarder.port());
        fillPage(first);
        forwarder.aim(ForwarderFault::refuseAfter(1, "api/send.aspx"));
        send();
        EXPECT_EQ(pageNumbers(), first.mid(2));
        // the four go off the page (是), the job stays offered
        vq::PushMessageBoxAnswer(QMessageBox::Yes);
        fillPage(second);
        forwarder.allowConnections();
        forwarder.aim(ForwarderFault::refuseAfter(1, "api/send.aspx"));
        send();
        EXPECT_EQ(pageNumbers(), second.mid(2));
        direct();
    });
    forwarder.allowConnections();

    vq::PushMessageBoxAnswer(QMessageBox::Cancel);
    vq::PushMessageBoxAnswer(QMessageBox::Ok);
    runProgram([&] {
        prepare(service.port());
        EXPECT_TRUE(waitUntil([&] { return pageNumbers().size() == 4; })) << pageNumbers().size();
        EXPECT_EQ(shownTexts(), (QStringList{u"有2个发送任务没有完成(最近的在前),这是第1个:\r\r"_s + outageOffer(2),
                                             u"有2个发送任务没有完成(最近的在前),这是第2个:\r\r"_s + outageOffer(4)}));
        EXPECT_EQ(pageNumbers(), first.mid(2));
        const QStringList boxes = send();
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u" | "_s).toStdString();
    });
    std::map<QString, int> expected = each(1);
    expected[second[0]] = expected[second[1]] = 1; // the rest let go
    EXPECT_EQ(taken(), expected);
}

// A one-to-one job from a workbook, stopped by the service's absence or by
// a full disk, then the program quit: the quit question names its unsent
// receivers, and the next start offers them with their own texts.
struct OneToOneStop
{
    const char *name;
    bool fullDisk;
};

class OneToOneFromAWorkbook : public EveryStoppedJob, public testing::WithParamInterface<OneToOneStop>
{
protected:
    vq::test::FailingDisk disk;
};

TEST_P(OneToOneFromAWorkbook, IsOfferedWithItsOwnTexts)
{
    const bool fullDisk = GetParam().fullDisk;
    if (fullDisk && !vq::CrashPointsCompiled())
        GTEST_SKIP() << "built without the crash points";
    const QStringList names{u"张一"_s, u"王二"_s, u"李三"_s, u"赵四"_s, u"钱五"_s, u"孙六"_s};
    const QStringList all = OfferReceivers();
    QList<QStringList> rows;
    QStringList texts;
    for (qsizetype i = 0; i < all.size(); ++i) {
        rows.append({all[i], names[i]});
        texts.append(all[i] + u" 取件通知:"_s + names[i] + u"，您的快递已到"_s);
    }
    runProgram([&] {
        prepare(forwarder.port());
        sheetJob(rows);
        vq::test::stopAfterTheFirstAnswer(fullDisk, forwarder, disk);
        send();
        vq::SetCrashPointHook({});
        EXPECT_EQ(pageTexts(), texts.mid(1));
        EXPECT_EQ(quitQuestion(),
                  u"确定要退出系统？\r\r中止的发送任务还有5个号码没有发送\r(下次登录时会提示重新加载)"_s);
        direct();
    });
    disk.clear();
    forwarder.allowConnections();

    vq::PushMessageBoxAnswer(QMessageBox::Ok);
    runProgram([&] {
        prepare(service.port());
        EXPECT_EQ(takenOffer(5), fullDisk ? u"上一次的发送任务因发送记录无法写入而中止,还有5个号码没有发送,是否重新加载此项任务?"_s
                                          : outageOffer(5));
        EXPECT_EQ(pageTexts(), texts.mid(1));
        const QStringList boxes = send();
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u" | "_s).toStdString();
    });
    EXPECT_EQ(taken(), each(1));
}

INSTANTIATE_TEST_SUITE_P(Stops, OneToOneFromAWorkbook,
                         testing::Values(OneToOneStop{"AnOutage", false}, OneToOneStop{"AFullDisk", true}),
                         [](const testing::TestParamInfo<OneToOneStop> &info) { return std::string(info.param.name); });

// The service answers the second batch while the disk refuses its rows:
// the program knew the answer, so the rows get it once the disk has room,
// and not "(可能已送达)" for ever. Freed while the program runs, the task
// timer writes them; freed only after it closed (the job stopped at the
// third batch, which could not be marked), the next start writes them and
// takes back the rows of the receivers never posted, before anything reads
// the history.
class KnownAnswers : public FullDiskMidSend
{
};

TEST_P(KnownAnswers, AreWrittenOnceTheDiskHasRoom)
{
    if (!vq::CrashPointsCompiled())
        GTEST_SKIP() << "built without the crash points";
    const bool freedWhileRunning = GetParam();
    const QStringList all = OfferReceivers();
    if (freedWhileRunning)
        vq::shell::Timings().taskMs = 100;
    runProgram([&] {
        prepare(service.port());
        fillPage(all);
        // "rows-insert": the job's rows, the first answer, then the second
        // answer's, whose commit the disk refuses
        std::atomic<int> inserts{0};
        vq::SetCrashPointHook([&](const char *point) {
            if (std::strcmp(point, "rows-insert") == 0 && ++inserts == 3)
                disk.fail(u"logs.mdb"_s, vq::test::DiskFault::Full);
            else if (freedWhileRunning && std::strcmp(point, "rows-written") == 0 && inserts == 3)
                disk.clear();
        });
        send();
        vq::SetCrashPointHook({});
        ASSERT_GE(inserts, 3);
        EXPECT_EQ(taken(), (std::map<QString, int>{{all[0], 1}, {all[1], 1}, {all[2], 1}, {all[3], 1},
                                                   {all[4], freedWhileRunning ? 1 : 0},
                                                   {all[5], freedWhileRunning ? 1 : 0}}));
        if (!freedWhileRunning)
            return;
        // the task timer's next tick, with nothing sent meanwhile
        EXPECT_TRUE(waitUntil([&] { return rows().size() == 6 && rows().filter(u"可能已送达"_s).isEmpty(); }))
            << rows().join(u" | "_s).toStdString();
    });
    if (!freedWhileRunning) {
        disk.clear();
        vq::PushMessageBoxAnswer(QMessageBox::Ok);
        runProgram([&] {
            prepare(service.port());
            takenOffer(2);
            // the answers the first run got, and no row for a receiver never posted
            EXPECT_EQ(rows(), (QStringList{all[0] + u" 发送短信成功"_s, all[1] + u" 发送短信成功"_s,
                                           all[2] + u" 发送短信成功"_s, all[3] + u" 发送短信成功"_s}));
            EXPECT_EQ(pageNumbers(), all.mid(4));
            const QStringList boxes = send();
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u" | "_s).toStdString();
        });
    }
    expectEachTakenOnceWithOneRow();
    EXPECT_TRUE(QDir(vq::TVqSmsLog::SktFolder()).entryList({u"*.ans"_s}, QDir::Files).isEmpty())
        << "a kept file stays once what it kept is written";
}

INSTANTIATE_TEST_SUITE_P(Freed, KnownAnswers, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool> &info) {
                             return info.param ? std::string("WhileTheProgramRuns") : std::string("AfterItClosed");
                         });

} // namespace
