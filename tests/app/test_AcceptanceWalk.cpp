// SPDX-License-Identifier: GPL-3.0-or-later
// Two accounts on one program folder, walked through every way a send job
// stops, with a restart after each: "tester" sends parcel pickup notices and
// his job stops (the service away mid-job, the service refusing the job,
// 发送短信 pressed again while it is still away, a full disk mid-send, a quit while a batch is out, a kill -9
// while a batch or a sheet job's message is out, a proxy's cut of an
// answer); the program restarts,
// "neighbour" logs in and sends a notice of his own (nothing of tester's is
// offered to him); then tester logs in again, is offered what his job left,
// in the words of how it stopped, and sends it. The offers of two last
// stopped jobs (the service away, a kill -9) he lets go (取消): they are not
// offered again, and the receivers never posted keep no row (the killed
// job's rows of them are taken back). At the end of the walk,
// counted at the fake service: every receiver was taken, each once but
// those the kill left in flight, which the offer named before they went
// again, and those let go, never; each account's history holds one row per
// message the service took from it, with its receiver's own text, reading
// "发送短信成功" but where no answer came ("(可能已送达)": the cut answers
// and the batch in flight at the kill), and no job is left offered. The
// faults are set by the test at the points it chooses. The jobs are of the
// sizes people send: 1,000 receivers in batches of 200, 800 where each has
// its own text (a request each). An MMS job the service left mid-way is sent
// again from its page, each receiver once with one row, and nothing of it
// is offered at the next starts.
#include "ProgramWindowsFixture.h"

#include "../compose/MmsTestUtil.h"

#include "CrashPoints.h"
#include "FailingDisk.h"
#include "FirstAnswerStop.h"
#include "FaultyForwarder.h"
#include "Named.h"
#include "OutsideSql.h"
#include "TestProxies.h"
#include "WaitUntil.h"
#include "ui_FormExcel.h"
#include "ui_MmsSender.h"
#include "ut_MmsClient.h"
#include "ut_Consts.h"
#include "ut_Base.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <set>
#include <thread>

using namespace Qt::StringLiterals;
using vq::test::FakeFailure;
using vq::test::FaultyForwarder;
using vq::test::ForwarderFault;
using vq::test::named;

namespace {
// names of their own in a build that joins the folder's test files
namespace walk {

const QString Tester = u"tester"_s;
const QString Neighbour = u"neighbour"_s;
constexpr int Batch = 200;      // the SMS page's batches, in every run
constexpr int Receivers = 1000; // of each of tester's one-to-many jobs
// of his jobs whose receivers have their own texts (a request each)
constexpr int OwnTextReceivers = 800;
// the killed job's, numbered by the program that is killed
constexpr int KilledReceivers = 1000;

// Tester's receivers of the job stopped in leg `leg`, and the neighbour's
// of his job after it.
QStringList receivers(int leg, int count = Receivers, const QString &prefix = u"1390"_s)
{
    QStringList list;
    for (int i = 1; i <= count; ++i)
        list << prefix + u"%1%2"_s.arg(leg, 2, 10, QLatin1Char('0')).arg(i, 5, 10, QLatin1Char('0'));
    return list;
}

// A parcel pickup notice to `name`, as a user writes it filled in.
QString notice(const QString &name, const QString &station, const QString &code)
{
    return name + u"，您的快递已到"_s + station + u"，取件码"_s + code;
}

// What a stopped job of tester's leaves: the offer at the next start, in
// its words, and the receivers it puts on the page with their texts.
struct Offer
{
    QString words;
    QStringList numbers;
    QStringList texts; // "number text", for the jobs whose receivers have their own
    // The receivers never posted have a row "发送失败:发送中断" until the job
    // that sends them answers it: a job killed before it could take them
    // back. Any other stop leaves them no row.
    bool unsentHaveRows = false;
    // The receivers of a request the service refused: each has one row in
    // the service's words until the job that sends them answers it.
    QStringList refused;
};

class AcceptanceWalk : public vq::test::ProgramWindowsFixture
{
protected:
    void SetUp() override
    {
        ProgramWindowsFixture::SetUp();
        vq::setNetTimeouts({2000, 10 * 60 * 1000, 300});
    }

    QString outage() const { return outageWords(forwarder.port()); }
    QString outageOffer(int left) const { return ProgramWindowsFixture::outageOffer(forwarder.port(), left); }

    static void oneToMany(const QStringList &numbers, const QString &text)
    {
        named<QRadioButton>(smsPage(), "rb_OneToMore")->click();
        fillPage(numbers, text);
    }

    // The quit question while a stopped job left `left` on the page, and
    // the next start's offer of a job a full disk stopped.
    static QString unsentAtTheQuit(int left)
    {
        return u"确定要退出系统？\r\r中止的发送任务还有%1个号码没有发送\r(下次登录时会提示重新加载)"_s.arg(left);
    }
    // The next start's offer of a killed job, `inFlight` of whose `left`
    // may have arrived.
    static QString killOffer(int left, int inFlight)
    {
        return u"由于上一次意外退出,发送任务没有正常结束,还有%1个号码没有发送,是否重新加载此项任务?\r\r"
               u"退出时正在发送的%2个号码(重新加载后排在最前)可能已经收到这条短信,重新发送时会再收到一次。"_s.arg(left)
                   .arg(inFlight);
    }
    // The end box of a one-to-many job that `reason` stopped after its
    // first batch.
    static QString stoppedAfterTheFirstBatch(const QString &reason)
    {
        return u"发送中止:\r\r原因:"_s + reason
               + u"\r\r共成功发送%1条短信\r\r还有%2条短信没有发送,可以再次发送"_s.arg(Batch).arg(Receivers - Batch);
    }
    static QString fullDiskOffer(int left)
    {
        return u"上一次的发送任务因发送记录无法写入而中止,还有%1个号码没有发送,是否重新加载此项任务?"_s.arg(left);
    }

public:
    // ---- the stops: a run of tester's whose job stops; the program closes
    // (or is killed) after it -------------------------------------------------

    // The service leaves after the first batch of a one-to-many job.
    Offer anOutageMidJob(int leg)
    {
        const QStringList all = receivers(leg);
        jobs[leg] = all;
        const QString text = u"您好，您在本站订购的“加湿器（白）”已发货，运单号９８７６５４３２１"_s;
        runProgram([&] {
            prepare(forwarder.port(), Batch);
            oneToMany(all, text);
            forwarder.aim(ForwarderFault::refuseAfter(1, "api/send.aspx"));
            EXPECT_EQ(send(), QStringList{stoppedAfterTheFirstBatch(outage())});
            EXPECT_EQ(pageNumbers(), all.mid(Batch));
            prepare(service.port(), Batch);
        });
        forwarder.allowConnections();
        return {outageOffer(Receivers - Batch), all.mid(Batch), {}};
    }

    // The service refuses a one-to-many job's second batch ("系统错误"): the
    // job stops there in the service's words; the refused batch and those
    // never posted stay on the page, for the next start's offer.
    Offer aRefusalMidJob(int leg)
    {
        const QStringList all = receivers(leg);
        jobs[leg] = all;
        const QString text = u"【东门驿站】您的包裹今日18点前未取将退回，取件码６-２-７０"_s;
        runProgram([&] {
            prepare(service.port(), Batch);
            oneToMany(all, text);
            service.failNext(u"api/send.aspx"_s, FakeFailure::slow(0, 1));
            service.failNext(u"api/send.aspx"_s, FakeFailure::resultCode(u"-9"_s, u"系统错误"_s));
            EXPECT_EQ(send(), QStringList{stoppedAfterTheFirstBatch(u"系统错误"_s)});
            EXPECT_EQ(pageNumbers(), all.mid(Batch));
            EXPECT_EQ(quitQuestion(), unsentAtTheQuit(Receivers - Batch));
        });
        Offer offer{u"上一次的发送任务因“系统错误”而中止,还有%1个号码没有发送,是否重新加载此项任务?"_s.arg(Receivers - Batch),
                    all.mid(Batch), {}};
        offer.refused = all.mid(Batch, Batch);
        return offer;
    }

    // A workbook of pickup notices for `all` (number, name), put on the SMS
    // page by 一对一短信文件发送: each receiver's own text the notice to
    // its name. Gives the page's receivers as "number text".
    QStringList pickupNotices(const QStringList &all)
    {
        const QStringList names{u"王'二"_s, u"李[三]"_s, u"钱%五"_s, u"孙６"_s, u"周[七]'"_s, u"吴１００%"_s};
        QList<QStringList> sheet;
        QStringList texts;
        for (qsizetype i = 0; i < all.size(); ++i) {
            const QString &name = names[i % names.size()];
            sheet.append({all[i], name});
            texts.append(all[i] + u' ' + notice(name, u"东门驿站"_s, u"１２-３-４５６"_s));
        }
        oneToOneJob(u"取件通知.csv"_s, sheet, {}, u"，您的快递已到东门驿站，取件码１２-３-４５６"_s);
        EXPECT_EQ(pageTexts(), texts);
        return texts;
    }

    // A one-to-one job from a workbook: the service leaves after its first
    // message, and 发送短信 is pressed again while it is still away.
    Offer aSecondPressWhileTheServiceIsAway(int leg)
    {
        const QStringList all = receivers(leg, OwnTextReceivers);
        jobs[leg] = all;
        const int left = OwnTextReceivers - 1;
        QStringList texts;
        runProgram([&] {
            prepare(forwarder.port(), Batch);
            texts = pickupNotices(all);
            forwarder.aim(ForwarderFault::refuseAfter(1, "api/send.aspx"));
            EXPECT_EQ(send(), QStringList{u"发送中止:\r\r原因:"_s + outage()
                                          + u"\r\r共成功发送1条短信\r\r还有%1条短信没有发送,可以再次发送"_s.arg(left)});
            ASSERT_TRUE(forwarder.refusing());
            EXPECT_EQ(send(), QStringList{u"发送中止:\r\r原因:"_s + outage()
                                          + u"\r\r还有%1条短信没有发送,可以再次发送"_s.arg(left)});
            EXPECT_EQ(pageTexts(), texts.mid(1));
            EXPECT_EQ(quitQuestion(), unsentAtTheQuit(left));
            prepare(service.port(), Batch);
        });
        forwarder.allowConnections();
        return {outageOffer(left), all.mid(1), texts.mid(1)};
    }

    // A one-to-one job from a workbook: the disk fills once its first
    // message's answer is written; the disk is freed after the program
    // closed.
    Offer aFullDiskMidOneToOne(int leg)
    {
        if (!vq::CrashPointsCompiled()) {
            ADD_FAILURE() << "built without the crash points";
            return {};
        }
        const QStringList all = receivers(leg, OwnTextReceivers);
        jobs[leg] = all;
        QStringList texts;
        runProgram([&] {
            prepare(service.port(), Batch);
            texts = pickupNotices(all);
            vq::test::stopAfterTheFirstAnswer(true, forwarder, disk);
            const QStringList boxes = send();
            vq::SetCrashPointHook({});
            EXPECT_EQ(boxes, QStringList{u"发送失败:\r\r原因:第2个号码的发送记录未能写入（无法写入数据库文件 '"_s + DataPath
                                         + u"tester/logs.mdb'（发送和接收记录）：磁盘已满。），从它起的号码没有发送"_s});
            EXPECT_EQ(pageTexts(), texts.mid(1));
            EXPECT_EQ(quitQuestion(), unsentAtTheQuit(OwnTextReceivers - 1));
        });
        disk.clear();
        return {fullDiskOffer(OwnTextReceivers - 1), all.mid(1), texts.mid(1)};
    }

    // A one-to-many job whose second batch the service takes and answers
    // while the disk refuses the answer's rows: the job stops at its third
    // batch, which cannot be marked; the disk is freed after the program
    // closed. The next start writes the answer it knew.
    Offer anAnswerTheDiskRefused(int leg)
    {
        if (!vq::CrashPointsCompiled()) {
            ADD_FAILURE() << "built without the crash points";
            return {};
        }
        const QStringList all = receivers(leg);
        jobs[leg] = all;
        const QString text = u"您预约的体检已确认：12月20日上午８:30，请空腹到３楼前台登记"_s;
        const QString full = u"无法写入数据库文件 '"_s + DataPath + u"tester/logs.mdb'（发送和接收记录）：磁盘已满。"_s;
        const QString stop = u"第%1个号码的发送记录未能写入（"_s.arg(2 * Batch + 1) + full + u"），从它起的号码没有发送"_s;
        runProgram([&] {
            prepare(service.port(), Batch);
            oneToMany(all, text);
            // "rows-insert": the job's rows, the first answer, then the
            // second answer's, whose commit the disk refuses
            auto inserts = std::make_shared<std::atomic<int>>(0);
            vq::SetCrashPointHook([inserts, this](const char *point) {
                if (std::strcmp(point, "rows-insert") == 0 && ++*inserts == 3)
                    disk.fail(u"logs.mdb"_s, vq::test::DiskFault::Full);
            });
            const QStringList boxes = send();
            vq::SetCrashPointHook({});
            EXPECT_EQ(boxes, QStringList{u"发送失败:\r\r原因:"_s + stop
                                         + u"\r\r已发送但未能写入发送记录%1条短信,原因: "_s.arg(Batch) + full});
            EXPECT_EQ(pageNumbers(), all.mid(2 * Batch));
        });
        disk.clear();
        // the resume file took the whole reason (the disk refused the rows only)
        return {u"上一次的发送任务因“"_s + stop + u"”而中止,还有%1个号码没有发送,是否重新加载此项任务?"_s.arg(Receivers - 2 * Batch),
                all.mid(2 * Batch), {}};
    }

    // A sheet sender's job (EXCEL短信发送): the disk fills once its first
    // message's answer is written.
    Offer aFullDiskMidSend(int leg)
    {
        if (!vq::CrashPointsCompiled()) {
            ADD_FAILURE() << "built without the crash points";
            return {};
        }
        const QStringList all = receivers(leg, OwnTextReceivers);
        jobs[leg] = all;
        const QStringList names{u"张一"_s, u"赵\"四\""_s, u"钱%五"_s, u"李[三]"_s, u"王'二"_s, u"孙６"_s};
        const QStringList stations{u"南门驿站"_s, u"北门驿站"_s, u"3号楼[东]"_s, u"西门驿站"_s, u"1号柜"_s, u"南门驿站"_s};
        QStringList lines, texts;
        for (qsizetype i = 0; i < all.size(); ++i) {
            const QString text = notice(names[i % names.size()], stations[i % stations.size()],
                                        u"%1-%2"_s.arg(i + 7).arg(QChar(0xFF10 + int(i % 10))));
            lines << all[i] + u",\""_s + QString(text).replace(u'"', u"\"\""_s) + u'"';
            texts << all[i] + u' ' + text;
        }
        const QString sheet = folder.file(u"取件名单.csv"_s);
        QFile f(sheet);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((lines.join(u"\r\n"_s) + u"\r\n"_s).toUtf8());
        f.close();

        runProgram([&] {
            prepare(service.port(), Batch);
            whenModal<TVqFormExcel>({}, [&](TVqFormExcel *form) {
                vq::PushFileDialogAnswer(sheet);
                named<QPushButton>(form, "b_Select")->click();
                ASSERT_TRUE(waitUntil([form] { return !form->Reading(); }));
                named<QComboBox>(form, "cb_ColumnMobiles")->setCurrentText(u"F1"_s);
                named<QComboBox>(form, "cb_ColumConents")->setCurrentText(u"F2"_s);
                vq::test::stopAfterTheFirstAnswer(true, forwarder, disk);
                named<QPushButton>(form, "b_Send")->click();
                ASSERT_TRUE(waitUntil([form] { return !form->Sending(); }));
                vq::SetCrashPointHook({});
                disk.clear();
                EXPECT_EQ(form->SrcResult(),
                          QStringList{u"成功"_s} + QStringList(OwnTextReceivers - 1, u"未发送(发送中止)"_s));
                named<QPushButton>(form, "b_Close")->click();
            });
            named<QAction>(main(), "ActionExcelSms")->trigger();
            EXPECT_EQ(quitQuestion(), unsentAtTheQuit(OwnTextReceivers - 1));
        });
        return {fullDiskOffer(OwnTextReceivers - 1), all.mid(1), texts.mid(1)};
    }

    // The program quit while the service holds the answer of a one-to-many
    // job's second batch: the answer comes once the closing has stopped the
    // workers, and no further batch goes.
    Offer aQuitWhileABatchIsOut(int leg)
    {
        const QStringList all = receivers(leg);
        jobs[leg] = all;
        const QString text = u"【物业】3栋今晚８点至10点停水，请提前储水，谢谢配合"_s;
        runProgram([&] {
            prepare(service.port(), Batch);
            oneToMany(all, text);
            const qsizetype before = service.requests(u"api/send.aspx"_s).size();
            service.failNext(u"api/send.aspx"_s, FakeFailure::slow(0, 1));
            service.failNext(u"api/send.aspx"_s, FakeFailure::holdReply());
            vq::PushMessageBoxAnswer(QMessageBox::Yes);
            named<QPushButton>(smsPage(), "b_Send")->click();
            ASSERT_TRUE(waitUntil([&] { return service.requests(u"api/send.aspx"_s).size() == before + 2; }));
            shownTexts();
            // the held answer goes once the closing stops the workers
            releaser = std::thread([this] {
                EXPECT_TRUE(vq::WaitForWorkersStopping(vq::test::WaitCeilingMs));
                service.releaseHangs();
            });
            vq::PushMessageBoxAnswer(QMessageBox::Yes);
            main()->close();
            EXPECT_EQ(shownTexts(), QStringList{u"确定要退出系统？\r\r正在发送的任务还有%1个号码没有发送\r(下次登录时会提示重新加载)"_s.arg(
                                        Receivers - 2 * Batch)});
        });
        if (releaser.joinable())
            releaser.join();
        vq::TakeQueuedMessageBoxAnswers(); // the second close's 是, when the first had closed it
        return {u"上一次退出程序时,发送任务还有%1个号码没有发送,是否重新加载此项任务?"_s.arg(Receivers - 2 * Batch),
                all.mid(2 * Batch), {}};
    }

    // The program killed (SIGKILL) while the service holds the answer of its
    // job's second batch.
    Offer aKillMidJob(int leg)
    {
        const QStringList all = killedJob(leg);
        jobs[leg] = all;
        const QStringList inFlight = killedDuringBatch(KilledReceivers, 2, false, all[0].toLongLong());
        // its batches: what the earlier runs left in the folder's settings
        const qsizetype batch = inFlight.size();
        EXPECT_EQ(inFlight, all.mid(batch, batch));
        noAnswer.insert(inFlight.cbegin(), inFlight.cend());
        return {killOffer(int(KilledReceivers - batch), int(batch)), all.mid(batch), {}, true};
    }

    // The program's requests through an HTTP proxy, to the forwarder in
    // front of the service; the forwarder closes the connection of a
    // one-to-many job's second batch without a byte of its answer, so the
    // proxy cuts the answer: the service has the batch, the program does not
    // know, and the job stops there.
    Offer anAnswerCutByTheProxy(int leg)
    {
        const std::unique_ptr<vq::test::TestProxy> proxy = vq::test::TestProxy::start(
            vq::test::TestProxy::Tinyproxy, {}, {}, QString::fromLatin1(vq::test::TinyproxyTunnelsTo443));
        if (proxy->port() == 0) {
            ADD_FAILURE() << proxy->error().toStdString();
            return {};
        }
        const QStringList all = receivers(leg);
        jobs[leg] = all;
        const QString text = u"尊敬的会员：您的积分１,２００分将于12月31日清零，详询400-800-1234（回复TD退订）"_s;
        const QString cut = u"代理服务器(127.0.0.1:%1)的应答中断：对方关闭了连接"_s.arg(proxy->port());
        runProgram([&] {
            prepare(forwarder.port(), Batch);
            TskNetProxy p = vq::NetProxyCopy();
            p.ProxyMode = 1;
            p.ProxyHost = u"127.0.0.1"_s;
            p.ProxyPort = proxy->port();
            vq::SetNetProxy(p);
            oneToMany(all, text);
            forwarder.aim(ForwarderFault::loseReply(2, "api/send.aspx"));
            EXPECT_EQ(send(), QStringList{u"发送中止:\r\r原因:"_s + cut
                                          + u"\r\r共成功发送%1条短信\r\r还有%2条短信没有发送,可以再次发送"
                                            u"\r\r%1条未收到应答,可能已送达,重发前会询问"_s.arg(Batch).arg(Receivers - 2 * Batch)});
            EXPECT_EQ(forwarder.pending(), 0);
            EXPECT_EQ(pageNumbers(), all.mid(2 * Batch));
            prepare(service.port(), Batch);
        });
        for (const QString &m : all.mid(Batch, Batch))
            noAnswer.insert(m);
        return {u"上一次的发送任务因“"_s + cut + u"”而中止,还有%1个号码没有发送,是否重新加载此项任务?"_s.arg(Receivers - 2 * Batch),
                all.mid(2 * Batch), {}};
    }

    // A sheet sender's job (EXCEL短信发送), in a process of its own, killed
    // (SIGKILL) while the service holds the answer to its message in the
    // middle.
    Offer aKillMidSheetJob(int leg)
    {
        const QStringList all = receivers(leg, OwnTextReceivers);
        jobs[leg] = all;
        const QStringList names{u"赵\"四\""_s, u"李[三]"_s, u"钱%五"_s, u"王'二"_s, u"孙６"_s};
        QStringList texts;
        for (qsizetype i = 0; i < all.size(); ++i)
            texts << notice(names[i % names.size()], u"西门驿站"_s, u"9-%1"_s.arg(i + 1));
        const int held = OwnTextReceivers / 2;
        killedDuringSheetMessage(textsSheet(u"取件单.csv"_s, all, texts), held);
        noAnswer.insert(all[held - 1]);
        QStringList unsent;
        for (qsizetype i = held - 1; i < all.size(); ++i)
            unsent << all[i] + u' ' + texts[i];
        return {killOffer(int(unsent.size()), 1), all.mid(held - 1), unsent, true};
    }

    // Tester's MMS job: the service leaves after its first batch; the page
    // keeps those not sent, and 发送彩信 again with the service back sends
    // them, each once, with one row each. Nothing of it is offered at the
    // next starts, the neighbour's and tester's.
    void anMmsJobStopsAndIsSentAgain(int leg)
    {
        const QStringList all = receivers(leg, Receivers, u"1350"_s);
        const int batch = SMmsDefaultBatch.toInt(); // the MMS page's, its own
        vq::test::FakeAccount account = service.account(Tester);
        account.mmsBalance = 10 * Receivers;
        service.setAccount(Tester, account);
        runProgram([&] {
            prepare(forwarder.port(), Batch);
            TVqMmsSender *mms = mmsPageWith(folder.file(u"取件提醒.tms"_s), u"您的快递已到东门驿站，请凭取件码领取"_s, all);
            const auto onPage = [mms] { return mmsNumbers(mms); };
            ASSERT_EQ(onPage(), all);
            forwarder.aim(ForwarderFault::refuseAfter(1, "mms.asmx"));
            EXPECT_EQ(sendMms(mms), QStringList{u"彩信提交完成: \r共成功提交：%1条彩信\r\r发送中止："_s.arg(batch) + outage()
                                             + u"\r\r还有%1条彩信没有发送,可以再次发送\r\r是否查看详细信息？"_s.arg(
                                                 Receivers - batch)});
            EXPECT_EQ(onPage(), all.mid(batch));
            // kept for the next start too: the quit question names them, 否 stays
            EXPECT_EQ(quitQuestion(), u"确定要退出系统？\r\r中止的彩信发送任务还有%1个号码没有发送"
                                      u"\r(下次登录时会提示重新加载)"_s.arg(Receivers - batch));
            EXPECT_EQ(onPage(), all.mid(batch));
            forwarder.allowConnections();
            prepare(service.port(), Batch);
            EXPECT_EQ(sendMms(mms), QStringList{u"彩信提交完成: \r共成功提交：%1条彩信\r\r是否查看详细信息？"_s.arg(
                                     Receivers - batch)});
        });
        theNeighbourSendsHisOwn(leg);
        runProgram([&] {
            prepare(service.port(), Batch);
            EXPECT_TRUE(waitUntil([] { return smsPage() && smsPage()->isVisible(); }));
            EXPECT_EQ(shownTexts(), QStringList{}) << "offered a job sent whole";
        });
        expectEachMmsTakenOnce(all);
        // one row per receiver, as the service took them
        QStringList rows = vq::test::querySql(DataPath + Tester + u"/logs.mdb"_s,
                                              u"select 手机号码 || '|' || 发送结果 from 彩信发送表"_s);
        rows.sort();
        QStringList sent;
        for (const QString &m : all)
            sent << m + u"|提交成功"_s;
        EXPECT_EQ(rows, sent);
    }

protected:
    // ---- between the stop and the offer ------------------------------------

    // The neighbour's own notice, sent whole; nothing of tester's is offered.
    void theNeighbourSendsHisOwn(int leg)
    {
        logInAs(Neighbour);
        runProgram([&] {
            prepare(service.port(), Batch);
            EXPECT_TRUE(waitUntil([] { return smsPage() && smsPage()->isVisible(); }));
            EXPECT_EQ(shownTexts(), QStringList{}) << "offered another user's job";
            oneToMany(receivers(leg, 3, u"1370"_s), u"【邻居】张阿姨：您的快递在我家，号码尾号%1，晚上来取"_s.arg(leg));
            const QStringList boxes = send();
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u" | "_s).toStdString();
        });
        logInAs(Tester);
    }

    // Tester's next start: the offer, 确定, the receivers back on the page
    // (with their own texts), sent whole.
    void testerTakesTheOffer(const Offer &offer)
    {
        vq::PushMessageBoxAnswer(QMessageBox::Ok);
        runProgram([&] {
            prepare(service.port(), Batch);
            const QString words = takenOffer(int(offer.numbers.size()));
            if (offer.words.isEmpty())
                EXPECT_TRUE(words.endsWith(u",还有%1个号码没有发送,是否重新加载此项任务?"_s.arg(offer.numbers.size())))
                    << words.toStdString();
            else
                EXPECT_EQ(words, offer.words);
            EXPECT_EQ(pageNumbers(), offer.numbers);
            if (!offer.texts.isEmpty())
                EXPECT_EQ(pageTexts(), offer.texts);
            // before the send: what the stopped job sent, as the service took it
            expectTheHistoryIsWhatTheServiceTook(Tester, offer.unsentHaveRows ? offer.numbers : QStringList{},
                                                 offer.refused);
            const QStringList boxes = send();
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u" | "_s).toStdString();
            EXPECT_FALSE(vq::TVqSmsLog::ISLogCatchExists());
        });
    }

    // Tester's next start: the offer, 取消 (he lets the job go); the page
    // stays empty, and the start after it offers nothing.
    void testerLetsTheOfferGo(const Offer &offer)
    {
        vq::PushMessageBoxAnswer(QMessageBox::Cancel);
        runProgram([&] {
            prepare(service.port(), Batch);
            QStringList boxes;
            EXPECT_TRUE(waitUntil([&] {
                boxes += shownTexts();
                return !boxes.isEmpty();
            }));
            EXPECT_EQ(boxes, QStringList{offer.words});
            EXPECT_EQ(pageNumbers(), QStringList{});
            // its resume data goes once the rows of its receivers never
            // posted are gone
            EXPECT_TRUE(waitUntil([] { return !vq::TVqSmsLog::ISLogCatchExists(); }));
        });
        runProgram([&] {
            prepare(service.port(), Batch);
            EXPECT_EQ(shownTexts(), QStringList{}) << "offered a job let go";
            EXPECT_EQ(pageNumbers(), QStringList{});
        });
        EXPECT_FALSE(vq::TVqSmsLog::ISLogCatchExists());
    }

    // ---- what the walk is held to ------------------------------------------

    // The receivers of the job killed in leg `leg`.
    static QStringList killedJob(int leg)
    {
        QStringList all;
        for (int i = 0; i < KilledReceivers; ++i)
            all << QString::number(13800000000LL + 1000LL * leg + i);
        return all;
    }

    // The messages the service took from `user`, as "number text", sorted.
    QStringList takenFrom(const QString &user) const
    {
        QStringList taken;
        for (const auto &m : service.sentMessages())
            if (m.user == user)
                taken << m.mobile + u' ' + m.content;
        taken.sort();
        return taken;
    }

    // `user`'s history as "number text|result", sorted.
    QStringList history(const QString &user) const
    {
        QStringList rows = vq::test::querySql(
            DataPath + user + u"/logs.mdb"_s,
            u"select 手机号码 || ' ' || 发送内容 || '|' || 发送结果 from 短信发送表"_s);
        rows.sort();
        return rows;
    }

    // `user`'s history holds one row per message the service took from him,
    // with its text, reading "发送短信成功" but where no answer came; the
    // receivers `unsent` may have a row "发送失败:发送中断" (a killed job's,
    // which the job that sends them answers); those `refused` have one row
    // each reading "发送失败:系统错误" (answered by the job that sends them).
    void expectTheHistoryIsWhatTheServiceTook(const QString &user, const QStringList &unsent = {},
                                              const QStringList &refused = {}) const
    {
        SCOPED_TRACE(user.toStdString());
        QStringList sent, doubtful, refusedRows;
        for (const QString &row : history(user)) {
            const qsizetype bar = row.lastIndexOf(u'|');
            const QString number = row.left(row.indexOf(u' '));
            const QString result = row.mid(bar + 1);
            if (result == u"发送失败:发送中断"_s && unsent.contains(number))
                continue;
            if (result == u"发送失败:系统错误"_s && refused.contains(number)) {
                refusedRows << number;
                continue;
            }
            sent << row.left(bar);
            if (result == u"发送短信成功"_s)
                continue;
            EXPECT_TRUE(result.endsWith(u"(可能已送达)"_s)) << row.toStdString();
            doubtful << number;
        }
        EXPECT_EQ(sent, takenFrom(user));
        refusedRows.sort();
        QStringList refusedSorted = refused;
        refusedSorted.sort();
        EXPECT_EQ(refusedRows, refusedSorted) << "a refused receiver without its one row";
        doubtful.sort();
        EXPECT_EQ(doubtful, user == Tester ? QStringList(noAnswer.cbegin(), noAnswer.cend()) : QStringList{});
    }

    FaultyForwarder forwarder{service.port()};
    vq::test::FailingDisk disk;
    std::thread releaser;
    std::set<QString> noAnswer; // the receivers whose answer never came
    std::map<int, QStringList> jobs; // tester's receivers of each leg's job
};

TEST_F(AcceptanceWalk, TwoAccountsThroughEveryStop)
{
    struct Leg
    {
        const char *stop;
        Offer (AcceptanceWalk::*leg)(int);
    };
    const Leg letGo[] = {
        {"the service away mid-job (one-to-many)", &AcceptanceWalk::anOutageMidJob},
        {"a kill -9 mid-job (one-to-many)", &AcceptanceWalk::aKillMidJob},
    };
    const Leg legs[] = {
        {"the service away mid-job (one-to-many)", &AcceptanceWalk::anOutageMidJob},
        {"the service refuses the job (one-to-many)", &AcceptanceWalk::aRefusalMidJob},
        {"a kill -9 mid-job (one-to-many)", &AcceptanceWalk::aKillMidJob},
        {"a kill -9 mid-job (the sheet sender)", &AcceptanceWalk::aKillMidSheetJob},
        {"a quit while a batch is out (one-to-many)", &AcceptanceWalk::aQuitWhileABatchIsOut},
        {"a proxy's cut of an answer (one-to-many)", &AcceptanceWalk::anAnswerCutByTheProxy},
        {"a second press while the service is away (one-to-one)", &AcceptanceWalk::aSecondPressWhileTheServiceIsAway},
        {"a full disk mid-send (the sheet sender)", &AcceptanceWalk::aFullDiskMidSend},
        {"a full disk mid-send (one-to-one)", &AcceptanceWalk::aFullDiskMidOneToOne},
        {"an answer the disk refused (one-to-many)", &AcceptanceWalk::anAnswerTheDiskRefused},
    };
    // how many times each receiver is to be taken in the end
    std::map<QString, int> expected;
    auto jobOf = [&](const Leg &, int at) {
        const QStringList all = jobs.at(at);
        for (const QString &m : all)
            expected[m] = 1;
        for (const QString &m : receivers(at, 3, u"1370"_s))
            expected[m] = 1;
    };
    int at = 0;
    for (const Leg &leg : legs) {
        SCOPED_TRACE(leg.stop);
        const Offer offer = (this->*leg.leg)(++at);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(vq::TVqSmsLog::ISLogCatchExists()) << "the stopped job left nothing to offer";
        theNeighbourSendsHisOwn(at);
        testerTakesTheOffer(offer);
        jobOf(leg, at);
        // those the stop left in flight go again: the offer named them
        for (const QString &m : offer.numbers)
            if (noAnswer.count(m))
                expected[m] = 2;
        ASSERT_FALSE(HasFatalFailure());
    }
    {
        SCOPED_TRACE("the service away mid-job (MMS), sent again in the same run");
        anMmsJobStopsAndIsSentAgain(++at);
        for (const QString &m : receivers(at, 3, u"1370"_s))
            expected[m] = 1;
        ASSERT_FALSE(HasFatalFailure());
    }
    // and stopped jobs whose offer tester lets go
    for (const Leg &leg : letGo) {
        SCOPED_TRACE(std::string("let go: ") + leg.stop);
        const Offer offer = (this->*leg.leg)(++at);
        ASSERT_FALSE(HasFatalFailure());
        theNeighbourSendsHisOwn(at);
        testerLetsTheOfferGo(offer);
        jobOf(leg, at);
        for (const QString &m : offer.numbers)
            if (!noAnswer.count(m))
                expected[m] = 0;
    }

    // every receiver taken, once but those a kill left in flight whose offer
    // was taken, and never those never posted whose offer was let go
    std::map<QString, int> taken;
    for (const auto &[number, times] : expected)
        taken[number] = 0;
    for (const auto &[number, count] : service.timesTaken())
        taken[number] += count;
    EXPECT_EQ(taken, expected);

    // each account's history: one row per message the service took from it,
    // "(可能已送达)" only where no answer came
    expectTheHistoryIsWhatTheServiceTook(Tester);
    expectTheHistoryIsWhatTheServiceTook(Neighbour);
}

} // namespace walk
} // namespace
