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
//    leaves one row per message the service took.
// Counted at the fake service.
#include "ProgramWindowsFixture.h"

#include "CrashPoints.h"
#include "FailingDisk.h"
#include "FaultyForwarder.h"
#include "IniFile.h"
#include "ut_Consts.h"
#include "ut_SmsSender.h"
#include "ut_Vorqnet.h"
#include "MainFormTimings.h"
#include "Named.h"
#include "OutsideSql.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>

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
    // after a send, the program's requests to `port` (the service's, or a
    // forwarder's in front of it).
    static void prepare(int port)
    {
        SystemConfig.bAutoShowStats = false;
        SystemConfig.bSetSpeed = true;
        SystemConfig.SendSpeed = OfferBatch;
        TskNetProxy p = vq::NetProxyCopy();
        p.ProxyMode = 0;
        p.Host = u"127.0.0.1"_s;
        p.Port = port;
        vq::SetNetProxy(p);
        ServerPort = QString::number(port);
    }

    // The program's requests straight to the service again, as the next
    // start finds them.
    void direct() const { prepare(service.port()); }

    static QStringList pageNumbers() { return *smsPage()->MsgSender()->GetSection(SSmsMobiles); }

    static void fillPage(const QStringList &numbers)
    {
        TVqSmsSender *page = smsPage();
        named<QAction>(page, "mi_ReceiversEmpty")->trigger();
        EXPECT_TRUE(waitUntil([] { return pageNumbers().isEmpty(); }));
        QGuiApplication::clipboard()->setText(numbers.join(u"\r\n"_s));
        named<QAction>(page, "N8")->trigger();
        EXPECT_TRUE(waitUntil([&] { return pageNumbers().size() == numbers.size(); }));
        named<QPlainTextEdit>(page, "m_Content")->setPlainText(OfferText);
    }

    // 发送短信 with its confirmation answered 是, to the job's end; the
    // boxes shown after the confirmation.
    static QStringList send()
    {
        TVqSmsSender *page = smsPage();
        auto *button = named<QPushButton>(page, "b_Send");
        shownTexts();
        vq::PushMessageBoxAnswer(QMessageBox::Yes);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return button->isEnabled() && !page->JobRunning(); }, 30000));
        QStringList boxes = shownTexts();
        if (!boxes.isEmpty())
            boxes.removeFirst(); // the confirmation
        return boxes;
    }

    // The offer shown at the page's creation, answered 确定, once the page
    // holds `count` receivers again.
    static QString takenOffer(int count)
    {
        EXPECT_TRUE(waitUntil([&] { return pageNumbers().size() == count; }, 15000)) << pageNumbers().size();
        const QStringList boxes = shownTexts();
        EXPECT_EQ(boxes.size(), 1) << boxes.join(u" | "_s).toStdString();
        return boxes.value(0);
    }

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
        EXPECT_TRUE(waitUntil([&] { return rows().size() == 6 && rows().filter(u"可能已送达"_s).isEmpty(); }, 15000))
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
