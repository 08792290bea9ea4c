// SPDX-License-Identifier: GPL-3.0-or-later
// An MMS job that stops before its end keeps its receivers not yet sent as
// the SMS jobs do, across restarts of the program in its folder:
//  - the service leaves after the first batch; the page holds the rest, the
//    quit question names them for the next start, and the next start offers
//    them on the MMS tab in the words of the stop, with the job's subject
//    and its own copy of the package (the user's package is gone by then);
//    sent, each receiver was taken once with one row, and nothing is
//    offered again; the same after a quit while the job's first call was
//    out (the job stops after its answer), offered as stopped by the quit;
//  - 清空号码 over the held receivers asks first, 否 keeping them; after 是
//    the job is still offered at the next start, and 取消 there lets it go
//    for good;
//  - a job killed (SIGKILL) while its second call is out is offered at the
//    next start as cut off, naming the receivers of that call as possibly
//    having it; 取消 takes back the rows of those never posted, 确定 sends
//    every one not answered with one row each (the one in flight with its
//    own row of each job).
//  - 确定 while the tab already holds receivers loads nothing, says so, and
//    the job stays offered; a job sent to its end or let go leaves no file
//    of its own behind;
//  - a disk that fills after the first batch's answer stops the job with
//    its resume point past that batch, offered as stopped by the disk;
//  - a job sent from an offer takes the offered job over: the offered job's
//    task and kept package go with its resume data, and the page shows the
//    new job's archived copy of the package, which sends again (a package
//    the user then picks himself stays where he keeps it);
//  - a job killed after its last batch's rows were written, before its end,
//    is not offered: the next start ends it unasked, its files gone;
//  - another user's MMS job on the same folder leaves the offer alone;
//  - a tab that took the offer and let it go again (清空号码, 是) keeps
//    sending its package after a second SMS page took the job over or let
//    it go (取消), which removes the job's kept package;
//  - the user's task list names no MMS job once it is gone (sent, let go),
//    nor a task an older list named that is no longer there.
// Counted at the fake service, the outage set by the test through a
// forwarder in front of it.
#include "ProgramWindowsFixture.h"

#include "CrashPoints.h"
#include "FailingDisk.h"
#include "FaultyForwarder.h"
#include "MmsFolders.h"
#include "Named.h"
#include "OutsideSql.h"
#include "ProgramFolder.h"
#include "WaitUntil.h"
#include "ut_Consts.h"
#include "ut_Vorqnet.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <atomic>
#include <cstring>
#include <map>
#include <ostream>
#include <thread>

using namespace Qt::StringLiterals;
using vq::test::FaultyForwarder;
using vq::test::ForwarderFault;
using vq::test::named;

namespace {

const QString Notice = u"您好，您本月的水费账单为58元，请于月底前缴纳"_s;

class MmsJobsKeepTheirOffer : public vq::test::ProgramWindowsFixture
{
protected:
    void SetUp() override
    {
        ProgramWindowsFixture::SetUp();
        vq::setNetTimeouts({2000, 10 * 60 * 1000, 300});
        // the MMS page's batch and three more, the account paying for each
        for (int i = 1; i <= batch + 3; ++i)
            all.append(u"1360005%1"_s.arg(i, 4, 10, QLatin1Char('0')));
        vq::test::FakeAccount account = service.account(u"tester"_s);
        account.mmsBalance = 10 * int(all.size());
        service.setAccount(u"tester"_s, account);
    }

    QString outage() const { return outageWords(forwarder.port()); }

    // A run whose MMS job to every receiver the service leaves after the
    // first batch: the rest stay on the page, held, and `more` runs on it.
    void stoppedByAnOutage(const std::function<void(TVqMmsSender *)> &more = {})
    {
        runProgram([&] {
            prepare(forwarder.port());
            TVqMmsSender *mms = mmsPageWith(package, Notice, all);
            ASSERT_EQ(mmsNumbers(mms), all);
            forwarder.aim(ForwarderFault::refuseAfter(1, "mms.asmx"));
            EXPECT_EQ(sendMms(mms), QStringList{u"彩信提交完成: \r共成功提交：%1条彩信\r\r发送中止："_s.arg(batch)
                                                + outage() + u"\r\r还有3条彩信没有发送,可以再次发送\r\r是否查看详细信息？"_s});
            EXPECT_EQ(mmsNumbers(mms), all.mid(batch));
            if (more)
                more(mms);
            prepare(service.port());
        });
        forwarder.allowConnections();
    }

    // The offer of the next start, in the words of the outage stop.
    QString offer() const
    {
        return u"上一次的彩信发送任务因“"_s + outage() + u"”而中止,还有3个号码没有发送,是否重新加载此项任务?"_s;
    }

    // The files of MMS jobs in the folder of the send tasks: each job's
    // task, its kept package and its own resume data.
    QStringList mmsJobFiles() const
    {
        return QDir(folder.file(u"backup/skt"_s)).entryList({u"彩信任务_*"_s}, QDir::Files, QDir::Name);
    }

    // A start that offers nothing.
    void nothingOffered()
    {
        runProgram([&] {
            prepare(service.port());
            EXPECT_TRUE(waitUntil([] { return smsPage() && smsPage()->isVisible(); }));
            EXPECT_EQ(shownTexts(), QStringList{}) << "offered a job sent or let go";
            EXPECT_EQ(mmsNumbers(smsPage()->MmsPage()), QStringList{});
        });
    }

    // The next start: 确定 to `offer`, the unsent back on the MMS tab, in
    // front, with the job's subject, and sent; then nothing is offered, each
    // receiver was taken once and has one row.
    // `others` are the receivers of another user's jobs, taken once each
    // too. The job sent takes the offered one over: no file of either job
    // is left, and the page shows the package still, from the new job's
    // archived copy.
    void takeTheOfferAndSendIt(const QString &offer, const QStringList &others = {})
    {
        vq::PushMessageBoxAnswer(QMessageBox::Ok); // the offer
        runProgram([&] {
            prepare(service.port());
            TVqMmsSender *mms = smsPage()->MmsPage();
            ASSERT_TRUE(waitUntil([&] { return mmsNumbers(mms).size() == 3; })) << mmsNumbers(mms).size();
            EXPECT_EQ(shownTexts(), QStringList{offer});
            EXPECT_EQ(named<QTabWidget>(smsPage(), "pg_Main")->currentWidget(),
                      named<QWidget>(smsPage(), "tab_Mms"));
            EXPECT_EQ(mmsNumbers(mms), all.mid(batch));
            EXPECT_EQ(named<QLineEdit>(mms, "edt_MmsTitle")->text(), u"水费提醒"_s);
            const QByteArray offered = shownPackage(mms);
            ASSERT_FALSE(offered.isEmpty());
            EXPECT_EQ(quitQuestion(), u"确定要退出系统？\r\r中止的彩信发送任务还有3个号码没有发送"
                                      u"\r(下次登录时会提示重新加载)"_s);
            EXPECT_EQ(sendMms(mms), QStringList{u"彩信提交完成: \r共成功提交：3条彩信\r\r是否查看详细信息？"_s});
            EXPECT_EQ(quitQuestion(), u"确定要退出系统？"_s);
            EXPECT_EQ(mmsJobFiles(), QStringList{});
            EXPECT_TRUE(shownPackage(mms) == offered)
                << "the package shown is gone or changed: "
                << named<QLineEdit>(mms, "edt_SrcPath")->text().toStdString();
        });
        nothingOffered();
        EXPECT_EQ(mmsJobFiles(), QStringList{});
        expectEachMmsTakenOnce(all + others);
        EXPECT_EQ(mmsRows(), rowsOf(all, u"提交成功"_s));
    }

    // The program in a process of its own (tests/app/helpers/ProgramMmsJob.cpp)
    // sends a new package to `numbers`; with `crashAt` it kills itself at that
    // crash point (VQ_CRASH_AT).
    void startMmsJobProgram(QProcess &program, const QStringList &numbers, const QString &crashAt = {})
    {
        vq::test::makePackage(package, {{3, Qt::blue, Notice}});
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(u"VQ_CRASH_AT"_s);
        if (!crashAt.isEmpty())
            env.insert(u"VQ_CRASH_AT"_s, crashAt);
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(VQ_PROGRAM_MMS_JOB), {u"--root"_s, folder.path(), package,
                                                          QString::number(numbers.size()), numbers.first()});
        EXPECT_TRUE(program.waitForStarted(vq::test::WaitCeilingMs));
    }

    // Receivers from 13600060000 on, the account paying for each.
    QStringList receivers(int count)
    {
        QStringList numbers;
        for (int i = 0; i < count; ++i)
            numbers.append(QString::number(13600060000LL + i));
        vq::test::FakeAccount account = service.account(u"tester"_s);
        account.mmsBalance = 10 * count;
        service.setAccount(u"tester"_s, account);
        return numbers;
    }

    // The offer taken at this start: its three receivers on the MMS tab,
    // asked in the words of the outage stop; the bytes of the package shown
    // (empty when it did not come).
    QByteArray offerTaken(TVqMmsSender *mms)
    {
        if (!waitUntil([&] { return mmsNumbers(mms).size() == 3; }, 15000)) {
            ADD_FAILURE() << "the offer brought " << mmsNumbers(mms).size() << " receivers";
            return {};
        }
        EXPECT_EQ(shownTexts(), QStringList{offer()});
        return shownPackage(mms);
    }

    // `mms` sends its package to `number` alone: one row, whose archived
    // package holds `bytes`.
    void sendsPackageTo(TVqMmsSender *mms, const QString &number, const QByteArray &bytes)
    {
        EXPECT_EQ(sendMms(mms), QStringList{u"彩信提交完成: \r共成功提交：1条彩信\r\r是否查看详细信息？"_s});
        const QStringList paths = vq::test::querySql(
            UserDataPath() + u"logs.mdb"_s, u"select 彩信路径 from 彩信发送表 where 手机号码 = '%1'"_s.arg(number));
        ASSERT_EQ(paths.size(), 1);
        QFile sent(vq::mms::ArchivedPackagePath(paths.first()));
        EXPECT_TRUE(sent.open(QIODevice::ReadOnly) && sent.readAll() == bytes)
            << "sent with other bytes: " << paths.first().toStdString();
    }

    // The bytes of the package the page shows (empty when its file is gone).
    static QByteArray shownPackage(TVqMmsSender *mms)
    {
        QFile f(vq::platform::nativePath(named<QLineEdit>(mms, "edt_SrcPath")->text().trimmed()));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The rows of "彩信发送表" as "number|result", sorted.
    QStringList mmsRows() const
    {
        QStringList rows = vq::test::querySql(UserDataPath() + u"logs.mdb"_s,
                                              u"select 手机号码 || '|' || 发送结果 from 彩信发送表"_s);
        rows.sort();
        return rows;
    }
    static QStringList rowsOf(const QStringList &numbers, const QString &result)
    {
        QStringList rows;
        for (const QString &m : numbers)
            rows << m + u'|' + result;
        return sorted(rows);
    }
    static QStringList sorted(QStringList rows)
    {
        rows.sort();
        return rows;
    }

    // The lines of the logged-in user's task list ("Tasks_<user in hex>.lst").
    QStringList listedTasks() const
    {
        QFile f(folder.file(u"backup/skt/Tasks_%1.lst"_s.arg(QString::fromLatin1(u"tester"_s.toUtf8().toHex()))));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    const int batch = SMmsDefaultBatch.toInt(); // the MMS page's own
    QStringList all;
    const QString package = folder.file(u"水费提醒.tms"_s);
    FaultyForwarder forwarder{service.port()};
};

// Stopped, quit, offered at the next start on the MMS tab (the user's own
// package gone meanwhile), sent: each receiver taken once, with one row.
TEST_F(MmsJobsKeepTheirOffer, AStoppedJobIsOfferedAfterTheQuitAndSentOnce)
{
    stoppedByAnOutage([](TVqMmsSender *) {
        EXPECT_EQ(quitQuestion(), u"确定要退出系统？\r\r中止的彩信发送任务还有3个号码没有发送"
                                  u"\r(下次登录时会提示重新加载)"_s);
    });
    ASSERT_TRUE(QFile::remove(package)); // the user's .tms moved away
    takeTheOfferAndSendIt(offer());
}

// Quit while the job's first call is out: the job stops after its answer,
// and the next start offers the rest as stopped by the quit.
TEST_F(MmsJobsKeepTheirOffer, AJobTheQuitStoppedIsOfferedAtTheNextStart)
{
    std::atomic<bool> holding{false};
    service.setBeforeHold([&holding] { holding = true; });
    service.failNext(u"SendMMS"_s, vq::test::FakeFailure::holdReply());
    std::thread release;
    runProgram([&] {
        prepare(service.port());
        TVqMmsSender *mms = mmsPageWith(package, Notice, all);
        shownTexts();
        vq::PushMessageBoxAnswer(QMessageBox::Yes);
        QTest::mouseClick(named<QPushButton>(mms, "b_MmsSender"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return holding.load(); }));
        EXPECT_EQ(quitQuestion(), u"确定要退出系统？\r\r正在发送的彩信任务还有3个号码没有发送"
                                  u"\r(下次登录时会提示重新加载)"_s);
        // the answer comes once the program stops its workers
        release = std::thread([this] {
            EXPECT_TRUE(vq::WaitForWorkersStopping(vq::test::WaitCeilingMs));
            service.releaseHangs();
        });
    });
    release.join();
    service.setBeforeHold({});
    takeTheOfferAndSendIt(u"上一次退出程序时,彩信发送任务还有3个号码没有发送,是否重新加载此项任务?"_s);
}

// 清空号码 over the held receivers asks, 否 keeping them; 是 takes them off
// the page, and the job stays offered: 取消 at the next start lets it go.
TEST_F(MmsJobsKeepTheirOffer, AClearAsksFirstAndTheUsersCancelLetsTheJobGo)
{
    stoppedByAnOutage([](TVqMmsSender *mms) {
        const QStringList held = mmsNumbers(mms);
        const QString question = u"号码列表中有3个号码来自没有完成的发送任务,还没有发送。\r\r继续将从页面上移去这3个号码"
                                 u"(任务仍然保留,下次启动时会提示重新加载)。是否继续?"_s;
        shownTexts();
        vq::PushMessageBoxAnswer(QMessageBox::No);
        named<QPushButton>(mms, "b_ClearMobile")->click();
        EXPECT_EQ(shownTexts(), QStringList{question});
        EXPECT_EQ(mmsNumbers(mms), held);
        vq::PushMessageBoxAnswer(QMessageBox::Yes);
        named<QPushButton>(mms, "b_ClearMobile")->click();
        EXPECT_EQ(shownTexts(), QStringList{question});
        EXPECT_EQ(mmsNumbers(mms), QStringList{});
        // nothing left on the page to name
        EXPECT_EQ(quitQuestion(), u"确定要退出系统？"_s);
    });

    vq::PushMessageBoxAnswer(QMessageBox::Cancel); // the offer
    runProgram([&] {
        prepare(service.port());
        QStringList seen;
        EXPECT_TRUE(waitUntil([&] { return !(seen += shownTexts()).isEmpty(); }));
        EXPECT_EQ(seen, QStringList{offer()});
        EXPECT_EQ(mmsNumbers(smsPage()->MmsPage()), QStringList{});
    });
    nothingOffered();
    std::map<QString, int> first;
    for (const QString &m : all.mid(0, batch))
        first[m] = 1;
    EXPECT_EQ(service.timesTaken(true), first);
    // no row for a receiver never posted
    EXPECT_EQ(mmsRows(), rowsOf(all.mid(0, batch), u"提交成功"_s));
    // nor a file of the job left on the disk: its task, its kept package
    EXPECT_EQ(QDir(folder.file(u"backup/skt"_s)).entryList({u"彩信任务_*"_s}, QDir::Files), QStringList{});
}

// 确定 to the offer while the MMS tab already holds receivers of the user's
// own loads nothing: the user reads why, and the job stays offered, taken
// at the next start and sent once.
TEST_F(MmsJobsKeepTheirOffer, AnOfferTheTabCannotTakeSaysSoAndStaysOffered)
{
    stoppedByAnOutage();
    const QString own = u"13900001111"_s;
    // the tab gets the user's receiver while the offer is up, then 确定
    const vq::MessageBoxWatcher before = vq::SetMessageBoxWatcher([&own](QMessageBox &box) {
        if (box.text().contains(u"是否重新加载此项任务"_s))
            smsPage()->MmsPage()->AddReceivers({own}, {QString()});
        return QMessageBox::Ok;
    });
    runProgram([&] {
        prepare(service.port());
        QStringList seen;
        EXPECT_TRUE(waitUntil([&] { return (seen += shownTexts()).size() >= 2; }))
            << seen.join(u" | "_s).toStdString();
        vq::SetMessageBoxWatcher(before);
        EXPECT_EQ(seen, (QStringList{offer(), u"彩信页面上已有1个号码,没有加载上一次的彩信发送任务"
                                              u"(任务仍然保留,下次启动时会提示重新加载)。"_s}));
        EXPECT_EQ(mmsNumbers(smsPage()->MmsPage()), QStringList{own});
    });
    vq::SetMessageBoxWatcher(before);
    takeTheOfferAndSendIt(offer());
}

// The disk fills once the first batch's answer is written (its rows, the
// job's task and its resume point alike): the next batch cannot be marked,
// does not go, and the job stops with its resume point past the first batch,
// no batch out, stopped by the disk. Freed and restarted, the rest is offered
// in those words and sent once, with one row each.
TEST_F(MmsJobsKeepTheirOffer, AFullDiskStopsTheJobWithATrueOffer)
{
    if (!vq::CrashPointsCompiled())
        GTEST_SKIP() << "built without the crash points";
    vq::test::FailingDisk disk;
    runProgram([&] {
        prepare(service.port());
        TVqMmsSender *mms = mmsPageWith(package, Notice, all);
        // "rows-written": the job's rows, then the first batch's answer
        std::atomic<int> written{0};
        vq::SetCrashPointHook([&](const char *point) {
            if (std::strcmp(point, "rows-written") == 0 && ++written == 2) {
                disk.fail(u"logs.mdb"_s, vq::test::DiskFault::Full);
                disk.fail(u"*.catch"_s, vq::test::DiskFault::Full);
                disk.fail(u"*.mkt"_s, vq::test::DiskFault::Full);
            }
        });
        const QStringList boxes = sendMms(mms);
        vq::SetCrashPointHook({});
        ASSERT_GE(written, 2);
        EXPECT_EQ(boxes, QStringList{u"彩信提交完成: \r共成功提交：%1条彩信\r\r发送中止：第%2个号码的发送记录未能写入"
                                     u"（无法写入数据库文件 '%3'（发送和接收记录）：磁盘已满。），从它起的号码没有发送"
                                     u"\r\r是否查看详细信息？"_s.arg(batch)
                                         .arg(batch + 1)
                                         .arg(UserDataPath() + u"logs.mdb"_s)});
        EXPECT_EQ(mmsNumbers(mms), all.mid(batch));
        std::map<QString, int> first;
        for (const QString &m : all.mid(0, batch))
            first[m] = 1;
        EXPECT_EQ(service.timesTaken(true), first);
        EXPECT_EQ(quitQuestion(), u"确定要退出系统？\r\r中止的彩信发送任务还有3个号码没有发送"
                                  u"\r(下次登录时会提示重新加载)"_s);
    });
    disk.clear();
    takeTheOfferAndSendIt(u"上一次的彩信发送任务因发送记录无法写入而中止,还有3个号码没有发送,是否重新加载此项任务?"_s);
}

// What the next start answers to the offer of the killed job.
struct KilledJobAnswer
{
    const char *name;
    QMessageBox::StandardButton answer;
};
void PrintTo(const KilledJobAnswer &a, std::ostream *out)
{
    *out << a.name;
}

class KilledMmsJob : public MmsJobsKeepTheirOffer, public testing::WithParamInterface<KilledJobAnswer>
{
protected:
    // Receivers of three calls: the first answered, the second out when the
    // program is killed, the third never posted.
    static constexpr int Receivers = 403;

    // The program in a process of its own sends the package to `numbers`
    // and is killed while the service holds the answer to its second call.
    void killedDuringTheSecondCall(const QStringList &numbers)
    {
        std::atomic<bool> holding{false};
        service.setBeforeHold([&holding] { holding = true; });
        service.failNext(u"SendMMS"_s, vq::test::FakeFailure::slow(0, 1));
        service.failNext(u"SendMMS"_s, vq::test::FakeFailure::holdReply());
        QProcess program;
        startMmsJobProgram(program, numbers);
        const bool reached =
            waitUntil([&] { return holding.load() || program.state() == QProcess::NotRunning; });
        program.kill(); // SIGKILL: nothing of the program runs after it
        EXPECT_TRUE(program.waitForFinished(vq::test::WaitCeilingMs));
        service.setBeforeHold({});
        service.releaseHangs();
        ASSERT_TRUE(reached && holding.load()) << "the program ended before its second call";
        ASSERT_EQ(service.requests(u"SendMMS"_s).size(), 2);
    }
};

TEST_P(KilledMmsJob, IsOfferedNamingTheCallOutAndLeavesOneRowPerReceiverOrNone)
{
    const QStringList numbers = receivers(Receivers);
    const QStringList answered = numbers.mid(0, batch), out = numbers.mid(batch, batch),
                      never = numbers.mid(2 * batch);
    killedDuringTheSecondCall(numbers);
    ASSERT_FALSE(HasFatalFailure());
    // what the kill left: the answered, those out may have it, the rest never posted
    EXPECT_EQ(mmsRows(), sorted(rowsOf(answered, u"提交成功"_s) + rowsOf(out, u"发送失败:发送中断(可能已送达)"_s)
                                + rowsOf(never, u"发送失败:发送中断"_s)));

    const bool take = GetParam().answer == QMessageBox::Ok;
    vq::PushMessageBoxAnswer(GetParam().answer); // the offer
    runProgram([&] {
        prepare(service.port());
        TVqMmsSender *mms = smsPage()->MmsPage();
        QStringList seen;
        EXPECT_TRUE(waitUntil([&] { return !(seen += shownTexts()).isEmpty(); }));
        EXPECT_EQ(seen, QStringList{u"由于上一次意外退出,彩信发送任务没有正常结束,还有203个号码没有发送,是否重新加载此项任务?"
                                    u"\r\r退出时正在发送的200个号码(重新加载后排在最前)可能已经收到这条彩信,"
                                    u"重新发送时会再收到一次。"_s});
        if (!take) {
            EXPECT_EQ(mmsNumbers(mms), QStringList{});
            return;
        }
        ASSERT_TRUE(waitUntil([&] { return mmsNumbers(mms).size() == Receivers - batch; }));
        EXPECT_EQ(mmsNumbers(mms), out + never);
        // the offer named them: sent without another question
        EXPECT_EQ(sendMms(mms), QStringList{u"彩信提交完成: \r共成功提交：203条彩信\r\r是否查看详细信息？"_s});
    });
    nothingOffered();
    std::map<QString, int> times;
    for (const QString &m : answered + out)
        times[m] = 1;
    if (take) {
        for (const QString &m : out + never)
            times[m] += 1;
        // one row per receiver of each job: the resumed job answered the
        // rows of those never posted; those out keep theirs beside their own
        EXPECT_EQ(mmsRows(), sorted(rowsOf(answered + out + never, u"提交成功"_s)
                                    + rowsOf(out, u"发送失败:发送中断(可能已送达)"_s)));
    } else {
        // let go: no row for a receiver never posted; the others stay
        EXPECT_EQ(mmsRows(),
                  sorted(rowsOf(answered, u"提交成功"_s) + rowsOf(out, u"发送失败:发送中断(可能已送达)"_s)));
    }
    EXPECT_EQ(service.timesTaken(true), times);
}

INSTANTIATE_TEST_SUITE_P(Offer, KilledMmsJob,
                         testing::Values(KilledJobAnswer{"Taken", QMessageBox::Ok},
                                         KilledJobAnswer{"LetGo", QMessageBox::Cancel}),
                         [](const testing::TestParamInfo<KilledJobAnswer> &info) { return std::string(info.param.name); });

// After the job that took the offer over, the tab's package (the job's
// archived copy, the kept one gone with the offered job) sends again to a
// new receiver, with the same bytes; a package the user then chooses
// himself is sent and stays where he keeps it.
TEST_F(MmsJobsKeepTheirOffer, ThePackageOfATakenOverJobSendsAgainAndTheUsersOwnStays)
{
    vq::test::FakeAccount account = service.account(u"tester"_s);
    account.mmsBalance = 10 * (int(all.size()) + 2);
    service.setAccount(u"tester"_s, account);
    stoppedByAnOutage();
    const QString later = u"13900002222"_s, chosen = u"13900003333"_s;
    const QString own = folder.file(u"停水通知.tms"_s);
    vq::test::makePackage(own, {{3, Qt::red, Notice}});
    QFile ownFile(own);
    ASSERT_TRUE(ownFile.open(QIODevice::ReadOnly));
    const QByteArray ownBytes = ownFile.readAll();
    ownFile.close();
    // the page's receivers, sent, give way to `number`
    const auto paste = [](TVqMmsSender *mms, const QString &number) {
        named<QPushButton>(mms, "b_ClearMobile")->click();
        QGuiApplication::clipboard()->setText(number);
        named<QAction>(mms, "mi_MmsPast")->trigger();
        EXPECT_TRUE(waitUntil([&] { return mmsNumbers(mms) == QStringList{number}; }, 15000));
    };

    vq::PushMessageBoxAnswer(QMessageBox::Ok); // the offer
    runProgram([&] {
        prepare(service.port());
        TVqMmsSender *mms = smsPage()->MmsPage();
        const QByteArray offered = offerTaken(mms);
        ASSERT_FALSE(offered.isEmpty());
        EXPECT_EQ(sendMms(mms), QStringList{u"彩信提交完成: \r共成功提交：3条彩信\r\r是否查看详细信息？"_s});
        EXPECT_EQ(mmsJobFiles(), QStringList{});

        paste(mms, later);
        sendsPackageTo(mms, later, offered);
        ASSERT_FALSE(HasFatalFailure());

        // 单个彩信文件: the file the user picks
        named<QRadioButton>(mms, "rb_Novels")->click();
        vq::PushFileDialogAnswer(own);
        named<QPushButton>(mms, "b_SrcSelect")->click();
        EXPECT_EQ(named<QLineEdit>(mms, "edt_MmsTitle")->text(), u"停水通知"_s);
        paste(mms, chosen);
        EXPECT_EQ(sendMms(mms), QStringList{u"彩信提交完成: \r共成功提交：1条彩信\r\r是否查看详细信息？"_s});
        EXPECT_EQ(vq::platform::nativePath(named<QLineEdit>(mms, "edt_SrcPath")->text()), own);
        EXPECT_TRUE(shownPackage(mms) == ownBytes) << "the user's own package is gone or changed";
    });
    nothingOffered();
    EXPECT_EQ(mmsJobFiles(), QStringList{});
    expectEachMmsTakenOnce(all + QStringList{later, chosen});
}

// Killed after the rows of its last batch were written, before its end
// removed its resume data: every receiver was taken, and nobody is left to
// offer. The next start asks nothing, ends the job as its end would have
// (its task, its kept package and its resume data go), and sends nothing
// again.
TEST_F(MmsJobsKeepTheirOffer, AJobKilledAfterItsLastBatchIsNotOfferedAndLeavesNoFile)
{
    if (!vq::CrashPointsCompiled())
        GTEST_SKIP() << "built without the crash points";
    const QStringList numbers = receivers(batch + 3); // two calls
    QProcess program;
    // "rows-written": the job's rows, then each call's answer
    startMmsJobProgram(program, numbers, u"rows-written@3"_s);
    ASSERT_TRUE(program.waitForFinished(vq::test::WaitCeilingMs));
    ASSERT_EQ(program.exitStatus(), QProcess::CrashExit) << "the program ended before its crash point";
    // killed where aimed: each taken once and answered in its row, the job's
    // files still there
    expectEachMmsTakenOnce(numbers);
    EXPECT_EQ(mmsRows(), rowsOf(numbers, u"提交成功"_s));
    ASSERT_EQ(mmsJobFiles().size(), 3) << mmsJobFiles().join(u" "_s).toStdString();

    runProgram([&] {
        prepare(service.port());
        EXPECT_TRUE(waitUntil([&] { return mmsJobFiles().isEmpty(); }))
            << mmsJobFiles().join(u" "_s).toStdString();
        EXPECT_EQ(shownTexts(), QStringList{}) << "offered a job with nobody left to send";
        EXPECT_EQ(mmsNumbers(smsPage()->MmsPage()), QStringList{});
    });
    nothingOffered();
    EXPECT_EQ(mmsJobFiles(), QStringList{});
    expectEachMmsTakenOnce(numbers);
    EXPECT_EQ(mmsRows(), rowsOf(numbers, u"提交成功"_s));
}

// User A's stopped MMS job is his alone: user B on the same folder is not
// offered it, and B's own MMS job, sent whole, leaves it offered to A, who
// takes it and sends each of its receivers once.
TEST_F(MmsJobsKeepTheirOffer, AnotherUsersMmsJobLeavesTheOfferAlone)
{
    stoppedByAnOutage();

    const QStringList theirs{u"13900050001"_s, u"13900050002"_s};
    logInAs(u"neighbour"_s);
    runProgram([&] {
        prepare(service.port());
        TVqMmsSender *mms = mmsPageWith(folder.file(u"停水通知.tms"_s), Notice, theirs);
        EXPECT_EQ(shownTexts(), QStringList{}) << "offered another user's job";
        EXPECT_EQ(mmsNumbers(mms), theirs);
        EXPECT_EQ(sendMms(mms), QStringList{u"彩信提交完成: \r共成功提交：2条彩信\r\r是否查看详细信息？"_s});
        EXPECT_EQ(mmsRows(), rowsOf(theirs, u"提交成功"_s));
    });

    logInAs(u"tester"_s);
    takeTheOfferAndSendIt(offer(), theirs);
}

// What the second SMS page answers to the offer of the job the first
// page's MMS tab let go.
struct SecondPageAnswer
{
    const char *name;
    QMessageBox::StandardButton answer;
    // the user saved the package from the editor opened on the tab (保存,
    // its name kept) and changed it there, the tab still showing the kept one
    bool editorSave = false;
};
void PrintTo(const SecondPageAnswer &a, std::ostream *out)
{
    *out << a.name;
}

class SecondPageTakesTheJob : public MmsJobsKeepTheirOffer, public testing::WithParamInterface<SecondPageAnswer>
{
};

// The first page's MMS tab takes the offer, then 清空号码 (是) lets the job
// go while the tab still shows its package; a second SMS page made then is
// offered the job: 确定 and a send take it over, or 取消 lets it go, and the
// job's kept package goes either way. The first tab still sends the same
// package to a receiver of its own, and a package of that name the user
// saved from the editor stays as he saved it.
TEST_P(SecondPageTakesTheJob, AndTheFirstPageKeepsSendingThePackageItShows)
{
    vq::test::FakeAccount account = service.account(u"tester"_s);
    account.mmsBalance = 10 * (int(all.size()) + 1);
    service.setAccount(u"tester"_s, account);
    stoppedByAnOutage();
    const bool take = GetParam().answer == QMessageBox::Ok;
    const QString later = u"13900004444"_s;

    vq::PushMessageBoxAnswer(QMessageBox::Ok); // the offer on the first page
    runProgram([&] {
        prepare(service.port());
        TVqMmsSender *mms = smsPage()->MmsPage();
        const QByteArray offered = offerTaken(mms);
        ASSERT_FALSE(offered.isEmpty());
        QString saved;
        QByteArray savedBytes;
        if (GetParam().editorSave) {
            // where the editor's 保存 puts the package under its own name
            saved = vq::mms::DatedSaveFolder()
                    + QFileInfo(named<QLineEdit>(mms, "edt_SrcPath")->text().trimmed()).completeBaseName()
                    + u".tms"_s;
            vq::test::makePackage(saved, {{5, Qt::red, u"水费提醒(已改)"_s}});
            QFile f(saved);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            savedBytes = f.readAll();
            ASSERT_NE(savedBytes, offered);
        }
        vq::PushMessageBoxAnswer(QMessageBox::Yes); // 清空号码 over the held receivers
        named<QPushButton>(mms, "b_ClearMobile")->click();
        ASSERT_EQ(mmsNumbers(mms), QStringList{});
        shownTexts();

        // the second page is offered the job the first let go
        vq::PushMessageBoxAnswer(GetParam().answer);
        auto second = std::make_unique<TVqSmsSender>();
        second->show();
        QStringList seen;
        EXPECT_TRUE(waitUntil([&] { return !(seen += shownTexts()).isEmpty(); }));
        EXPECT_EQ(seen, QStringList{offer()});
        TVqMmsSender *other = second->MmsPage();
        if (take) {
            ASSERT_TRUE(waitUntil([&] { return mmsNumbers(other).size() == 3; }, 15000));
            EXPECT_EQ(sendMms(other), QStringList{u"彩信提交完成: \r共成功提交：3条彩信\r\r是否查看详细信息？"_s});
        }
        // the job and its kept package are gone
        EXPECT_TRUE(waitUntil([&] { return mmsJobFiles().isEmpty(); })) << mmsJobFiles().join(u" "_s).toStdString();

        QGuiApplication::clipboard()->setText(later);
        named<QAction>(mms, "mi_MmsPast")->trigger();
        ASSERT_TRUE(waitUntil([&] { return mmsNumbers(mms) == QStringList{later}; }, 15000));
        sendsPackageTo(mms, later, offered);
        if (!saved.isEmpty()) {
            QFile f(saved);
            EXPECT_TRUE(f.open(QIODevice::ReadOnly) && f.readAll() == savedBytes)
                << "the user's own save was replaced: " << saved.toStdString();
        }
        second.reset();
        VqSmsSender = smsPage(); // the program's own page is the page again
    });
    nothingOffered();
    EXPECT_EQ(mmsJobFiles(), QStringList{});
    expectEachMmsTakenOnce((take ? all : all.mid(0, batch)) + QStringList{later});
}

INSTANTIATE_TEST_SUITE_P(Offer, SecondPageTakesTheJob,
                         testing::Values(SecondPageAnswer{"TakenOver", QMessageBox::Ok},
                                         SecondPageAnswer{"LetGo", QMessageBox::Cancel},
                                         SecondPageAnswer{"TakenOverBesideTheEditorsSave", QMessageBox::Ok, true}),
                         [](const testing::TestParamInfo<SecondPageAnswer> &info) { return std::string(info.param.name); });

// The user's task list names the tasks still on the disk: an MMS job's line
// goes with its task, when it ends or is let go, and a line an older list
// kept of a task no longer there goes at the next write; a list of such
// lines is read as before.
TEST_F(MmsJobsKeepTheirOffer, TheTaskListNamesOnlyTasksStillThere)
{
    stoppedByAnOutage();
    ASSERT_EQ(listedTasks().size(), 1);
    // what an older program left: the line of an MMS task long gone
    const QString gone = folder.file(u"backup/skt/彩信任务_2020-01-02 030405.mkt"_s);
    {
        QFile list(folder.file(u"backup/skt/Tasks_%1.lst"_s.arg(QString::fromLatin1(u"tester"_s.toUtf8().toHex()))));
        ASSERT_TRUE(list.open(QIODevice::Append));
        list.write(gone.toUtf8() + '\n');
    }
    ASSERT_EQ(listedTasks().size(), 2);
    takeTheOfferAndSendIt(offer());
    EXPECT_EQ(listedTasks(), QStringList{}) << listedTasks().join(u" | "_s).toStdString();
}

} // namespace
