// SPDX-License-Identifier: GPL-3.0-or-later
// Every sending page against a service that is away or answers badly:
//  - a service that stays away (the forwarder refusing until the test says)
//    ends the job after one wait: the receivers not yet posted have no row,
//    stay on the page (and, one-to-many, in the resume file) and go with the
//    next send, once; the end box says why and how many were not sent;
//  - a service that takes a message and answers a server error (500, 503)
//    or an answer that cannot be read: the row reads "may have arrived", the
//    service has the message once, and the page's next send asks first.
#include "SendPathFixture.h"

#include "FaultyForwarder.h"
#include "LeastSize.h"
#include "NetTestGuard.h"
#include "TestProxies.h"
#include "SentResult.h"
#include "ShownCells.h"
#include "WaitUntil.h"
#include "db_Access.h"
#include "db_Vorqline.h"
#include "ui_Base.h"
#include "ut_Consts.h"
#include "ut_MmsClient.h"
#include "ut_SmsSender.h"
#include "ut_Vorqnet.h"

#include <map>
#include <optional>

using namespace Qt::StringLiterals;
using namespace vq;
using namespace vq::test;

namespace {

const QStringList OutageNumbers{u"13800000001"_s, u"13800000002"_s, u"13800000003"_s};
const Path AllPaths[] = {Path::OneToMany, Path::OneToOne, Path::Sheet, Path::Mms};

class PageFaults : public ForwardedSendPathTest
{
protected:
    std::map<QString, int> taken(Path path) const { return SendPathTest::taken(path, OutageNumbers); }

    // 发送结果 of the rows, by number.
    static std::map<QString, QStringList> rows(Path path)
    {
        QStringList numbers, results;
        db::TVqDBHelper::Instance()->Logs()->CreateDatabaseAccess()->ReadColumns(
            u"select 手机号码, 发送结果 from "_s + (path == Path::Mms ? u"彩信发送表"_s : u"短信发送表"_s)
                + u" order by 记录编号"_s,
            {&numbers, &results});
        std::map<QString, QStringList> byNumber;
        for (qsizetype i = 0; i < numbers.size(); ++i)
            byNumber[numbers[i]].append(results[i]);
        return byNumber;
    }

    // The receivers the path's window holds for its next send.
    QStringList receivers(Path path) const
    {
        if (path == Path::Sheet) {
            QStringList left;
            for (int i = 0; i < rowsShown(sheetForm->ui->lv_Preview); ++i)
                left.append(cellShown(sheetForm->ui->lv_Preview, i, 4));
            return left;
        }
        if (path == Path::Mms)
            return *page->MmsPage()->MmsSender()->GetSection(SMmsMobiles);
        return *page->MsgSender()->GetSection(SSmsMobiles);
    }

    // A new SMS page, the way the next start opens it, whose offer of the
    // interrupted job is answered 确定; returns once it holds `count`
    // receivers, with the offer's box.
    QList<ShownMessageBox> reopenTakingTheOffer(qsizetype count)
    {
        closeWindow();
        PushMessageBoxAnswer(QMessageBox::Ok);
        page = std::make_unique<TVqSmsSender>();
        page->show();
        EXPECT_TRUE(waitUntil([&] { return receivers(Path::OneToMany).size() == count; }));
        return TakeShownMessageBoxes();
    }

    // The offer of a job the forwarder's refusal stopped with `left`
    // receivers unsent (after a 300 ms wait).
    QString stoppedOffer(int left) const
    {
        using namespace Qt::StringLiterals;
        return u"上一次的发送任务因“连续0.3秒无法连接：连接服务器(127.0.0.1:%1)失败：连接被拒绝”而中止,"
               u"还有%2个号码没有发送,是否重新加载此项任务?"_s.arg(forwarder->port())
            .arg(left);
    }

    // What the path's window shows of its job once the end box is closed:
    // the progress line, the bar's value, the counts of 成功 and 失败 and
    // the reply (the MMS page: its line and bar only).
    struct Progress
    {
        QString line;
        int bar = -1;
        QString taken, failed, reply;
    };
    Progress progress(Path path) const
    {
        if (path == Path::Mms) {
            const auto &ui = *page->MmsPage()->ui;
            return {ui.p_Progress->text(), ui.gProgress->value(), {}, {}, {}};
        }
        if (path == Path::Sheet) {
            const auto &ui = *sheetForm->ui;
            return {ui.StatusPanel1->text(), ui.ProgressBar1->value(), ui.StatusPanel5->text(), ui.StatusPanel7->text(),
                    ui.StatusPanel8->text()};
        }
        const auto &ui = *page->ui;
        return {ui.StatusPanel1->text(), ui.ProgressBar1->value(), ui.StatusPanel5->text(), ui.StatusPanel7->text(),
                ui.StatusPanel8->text()};
    }
};

std::string PathName(const testing::TestParamInfo<Path> &info)
{
    return PathTestNames[int(info.param)];
}

// --- a service that stays away -------------------------------------------------

class OutageEndsJob : public PageFaults, public testing::WithParamInterface<Path>
{
};

TEST_P(OutageEndsJob, AfterOneWaitTheRestStaysUnsentOnThePage)
{
    const Path path = GetParam();
    const bool mms = path == Path::Mms;
    // A short wait; the refusal lasts until the job has ended, whatever the
    // wait's length.
    setNetTimeouts({2000, 10 * 60 * 1000, 300});
    openPath(path, OutageNumbers);
    ASSERT_FALSE(HasFatalFailure());
    // The SMS paths: the first message is answered, then every connection
    // is refused. The MMS page posts its three receivers in one call: refused
    // from the start.
    forwarder->aim(mms ? ForwarderFault::refuseNext() : ForwarderFault::refuseAfter(1, "api/send.aspx"));
    QList<ShownMessageBox> boxes = press(path, mms ? QList{QMessageBox::No} : QList<QMessageBox::StandardButton>{});
    ASSERT_FALSE(boxes.isEmpty());
    ASSERT_TRUE(forwarder->refusing());
    const QString why = u"连续0.3秒无法连接：连接服务器(127.0.0.1:%1)失败：连接被拒绝"_s.arg(forwarder->port());
    if (mms)
        EXPECT_EQ(boxes.last().text, u"彩信提交失败：\r  "_s + why + u"\r\r还有3条彩信没有发送,可以再次发送\r\r是否查看详细信息？"_s)
            << boxes.last().text.toStdString();
    else
        EXPECT_EQ(boxes.last().text, u"发送中止:\r\r原因:"_s + why + u"\r\r共成功发送1条短信\r\r还有2条短信没有发送,可以再次发送"_s)
            << boxes.last().text.toStdString();

    // Nobody the job never posted has a row; what was taken has its own.
    const QStringList unsent = mms ? OutageNumbers : OutageNumbers.mid(1);
    const std::map<QString, QStringList> after = rows(path);
    for (const QString &m : unsent)
        EXPECT_EQ(after.count(m), 0u) << m.toStdString();
    if (!mms) {
        EXPECT_EQ(after.at(OutageNumbers[0]), QStringList{u"发送短信成功"_s});
    }
    // The window keeps them for the next send.
    if (path == Path::Sheet)
        EXPECT_EQ(receivers(path), (QStringList{u"成功"_s, u"未发送(发送中止)"_s, u"未发送(发送中止)"_s}));
    else
        EXPECT_EQ(receivers(path), unsent);

    // Behind the closed end box the window reads as the job ended, no
    // longer its waits: the bar as far as the line, the receivers never
    // posted counted as not sent, not as failed.
    const Progress shown = progress(path);
    if (mms) {
        EXPECT_EQ(shown.line, why);
        EXPECT_EQ(shown.bar, 0);
    } else {
        EXPECT_EQ(shown.line, u"33%"_s);
        EXPECT_EQ(shown.bar, 33);
        EXPECT_EQ(shown.taken, u"1"_s);
        EXPECT_EQ(shown.failed, u"0"_s);
        EXPECT_EQ(shown.reply, why + u"；2条未发送"_s);
    }

    // A one-to-many job's resume file offers them, with why it stopped.
    if (path == Path::OneToMany) {
        ASSERT_TRUE(TVqSmsLog::ISLogCatchExists());
        const TVqSmsLog::TCatchInfo left = TVqSmsLog::ReadCatch();
        EXPECT_EQ(left.notSent, 2);
        EXPECT_EQ(left.inFlight, 0) << "the batch that waited never went out";
        EXPECT_EQ(left.stopped, u"failed"_s);
        EXPECT_EQ(left.reason, why);
    }

    // The service back: the next send sends the rest, each once (the sheet
    // holds every row and asks about the one taken: 否).
    forwarder->allowConnections();
    QList<QMessageBox::StandardButton> answers{QMessageBox::No};
    if (path == Path::Sheet)
        answers.prepend(QMessageBox::No);
    press(path, answers);
    for (const auto &[number, times] : taken(path))
        EXPECT_EQ(times, 1) << number.toStdString();
}

INSTANTIATE_TEST_SUITE_P(EveryPage, OutageEndsJob, testing::ValuesIn(AllPaths), PathName);

// --- a service that refuses the job ----------------------------------------------

// The service answers "系统错误" to the second message: the SMS page's job
// stops there, in the service's words. The refused receiver (its row says
// so) and the one never posted (no row) stay on the page, each with its own
// text one-to-one, and the page's next send takes each once.
class RefusalEndsJob : public PageFaults, public testing::WithParamInterface<Path>
{
};

TEST_P(RefusalEndsJob, TheRefusedAndTheRestStayAndTheNextSendTakesEachOnce)
{
    const Path path = GetParam();
    openPath(path, OutageNumbers);
    ASSERT_FALSE(HasFatalFailure());
    service.failNext(u"api/send.aspx"_s, FakeFailure::slow(0, 1));
    service.failNext(u"api/send.aspx"_s, FakeFailure::resultCode(u"-9"_s, u"系统错误"_s));
    const QList<ShownMessageBox> boxes = press(path, {});
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_EQ(boxes.last().text,
              u"发送中止:\r\r原因:系统错误\r\r共成功发送1条短信\r\r还有2条短信没有发送,可以再次发送"_s)
        << boxes.last().text.toStdString();
    EXPECT_EQ(service.requests(u"api/send.aspx"_s).size(), 2) << "a request went after the refusal";

    std::map<QString, QStringList> after = rows(path);
    EXPECT_EQ(after[OutageNumbers[0]], QStringList{u"发送短信成功"_s});
    EXPECT_EQ(after[OutageNumbers[1]], QStringList{u"发送失败:系统错误"_s});
    EXPECT_EQ(after[OutageNumbers[2]], QStringList{}) << "a receiver never posted has a row";
    EXPECT_EQ(receivers(path), OutageNumbers.mid(1));
    if (path == Path::OneToOne) {
        EXPECT_EQ(*page->MsgSender()->GetSection(SSmsContents), (QStringList{u"尾号2家长您好"_s, u"尾号3家长您好"_s}));
    }

    press(path, {QMessageBox::No});
    for (const auto &[number, times] : taken(path))
        EXPECT_EQ(times, 1) << number.toStdString();
    // One row per receiver, as the service took each: the receiver taken
    // before the refusal keeps its row, the one never posted has one now,
    // and the refused receiver's row is answered, one-to-one as one-to-many.
    after = rows(path);
    for (const QString &m : OutageNumbers)
        EXPECT_EQ(after[m], QStringList{u"发送短信成功"_s}) << m.toStdString() << ": the refused row stays beside the new one";
}

INSTANTIATE_TEST_SUITE_P(SmsPage, RefusalEndsJob, testing::Values(Path::OneToMany, Path::OneToOne), PathName);

// One number twice on a one-to-one page, each time with a text of its own
// (a re-send of the history: a parent sent two children's notices is two
// receivers): the service refuses one of its messages (the first or the
// second), and the next send gives each message one row, its own, which
// ever of them the refused row was written for.
TEST_F(PageFaults, ANumberTwiceWithTwoTextsKeepsOneRowPerText)
{
    const QString parent = u"13800000002"_s;
    const QStringList numbers{u"13800000001"_s, parent, parent};
    for (const int refused : {2, 3}) {
        SCOPED_TRACE(refused);
        const QString day = u"周"_s + QString::number(refused);
        const QStringList texts{u"尾号1家长您好，"_s + day, u"甲班家长您好，"_s + day, u"乙班家长您好，"_s + day};
        closeWindow();
        page = std::make_unique<TVqSmsSender>();
        page->resize(900, 300);
        page->show();
        ASSERT_TRUE(page->FillOneToOneReSend(numbers, {QString(), QString(), QString()}, texts));
        service.failNext(u"api/send.aspx"_s, FakeFailure::slow(0, refused - 1));
        service.failNext(u"api/send.aspx"_s, FakeFailure::resultCode(u"-9"_s, u"系统错误"_s));
        press(Path::OneToOne, {QMessageBox::No});
        press(Path::OneToOne, {QMessageBox::No});

        QStringList rowNumbers, rowTexts, results;
        db::TVqDBHelper::Instance()->Logs()->CreateDatabaseAccess()->ReadColumns(
            u"select 手机号码, 发送内容, 发送结果 from 短信发送表 where 发送内容 like '%"_s + day + u"' order by 记录编号"_s,
            {&rowNumbers, &rowTexts, &results});
        std::map<std::pair<QString, QString>, QStringList> byMessage;
        for (qsizetype i = 0; i < rowNumbers.size(); ++i)
            byMessage[{rowNumbers[i], rowTexts[i]}].append(results[i]);
        for (qsizetype i = 0; i < numbers.size(); ++i)
            EXPECT_EQ((byMessage[{numbers[i], texts[i]}]), QStringList{u"发送短信成功"_s})
                << numbers[i].toStdString() << " " << texts[i].toStdString();
        EXPECT_EQ(rowNumbers.size(), 3);
    }
}

// A message the service failed ("余额不足") before it refused the job stays
// on the page, but the job went on past it: the end box counts as not sent
// what the job leaves for the resume, the refused and the never posted, as
// many as the offer at the next start.
TEST_F(PageFaults, ARefusalAfterAFailureCountsWhatItLeavesForTheResume)
{
    const QStringList numbers = OutageNumbers + QStringList{u"13800000004"_s};
    openPath(Path::OneToMany, numbers);
    ASSERT_FALSE(HasFatalFailure());
    service.failNext(u"api/send.aspx"_s, FakeFailure::slow(0, 1));
    service.failNext(u"api/send.aspx"_s, FakeFailure::resultCode(u"-3"_s, u"余额不足"_s));
    service.failNext(u"api/send.aspx"_s, FakeFailure::resultCode(u"-9"_s, u"系统错误"_s));
    const QList<ShownMessageBox> boxes = press(Path::OneToMany, {});
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_EQ(boxes.last().text,
              u"发送中止:\r\r原因:系统错误\r\r共成功发送1条短信\r\r还有2条短信没有发送,可以再次发送"_s)
        << boxes.last().text.toStdString();
    ASSERT_TRUE(TVqSmsLog::ISLogCatchExists());
    EXPECT_EQ(TVqSmsLog::ReadCatch().notSent, 2);
}

// The resume file of a one-to-many job stopped so is offered to the next
// page, saying why, and puts the receivers not sent back.
TEST_F(PageFaults, TheNextPageOffersWhatAnOutageLeftUnsent)
{
    setNetTimeouts({2000, 10 * 60 * 1000, 300});
    openPath(Path::OneToMany, OutageNumbers);
    ASSERT_FALSE(HasFatalFailure());
    forwarder->aim(ForwarderFault::refuseAfter(1, "api/send.aspx"));
    press(Path::OneToMany, {});
    forwarder->allowConnections();
    const QList<ShownMessageBox> offer = reopenTakingTheOffer(2);
    ASSERT_EQ(offer.size(), 1);
    EXPECT_EQ(offer[0].text, stoppedOffer(2));
    EXPECT_EQ(receivers(Path::OneToMany), OutageNumbers.mid(1));
}

// A one-to-one job that takes over the offered job replaces its resume data
// with its own: stopped by an outage after its first message, it leaves an
// offer for exactly the receivers it did not send, each with its text, and
// the next start puts them back one-to-one; sent to its end, it leaves none.
// Nobody is taken twice.
TEST_F(PageFaults, AOneToOneJobThatTookOverTheOfferKeepsItForItsUnsentReceivers)
{
    setNetTimeouts({2000, 10 * 60 * 1000, 300});
    const QStringList numbers = OutageNumbers + QStringList{u"13800000004"_s};
    openPath(Path::OneToMany, numbers);
    ASSERT_FALSE(HasFatalFailure());
    forwarder->aim(ForwarderFault::refuseAfter(1, "api/send.aspx"));
    press(Path::OneToMany, {});
    forwarder->allowConnections();
    reopenTakingTheOffer(3);
    ASSERT_EQ(receivers(Path::OneToMany), numbers.mid(1));
    page->ui->rb_OneToOne->click();

    forwarder->aim(ForwarderFault::refuseAfter(1, "api/send.aspx"));
    press(Path::OneToOne, {});
    forwarder->allowConnections();
    ASSERT_TRUE(TVqSmsLog::ISLogCatchExists()) << "the offer is gone while two of its receivers are unsent";
    const TVqSmsLog::TCatchInfo left = TVqSmsLog::ReadCatch();
    EXPECT_EQ(left.notSent, 2);
    EXPECT_EQ(left.inFlight, 0);

    const QList<ShownMessageBox> offer = reopenTakingTheOffer(2);
    ASSERT_EQ(offer.size(), 1);
    EXPECT_EQ(offer[0].text, stoppedOffer(2));
    EXPECT_EQ(receivers(Path::OneToOne), numbers.mid(2));
    EXPECT_TRUE(page->ui->rb_OneToOne->isChecked());
    EXPECT_EQ(*page->MsgSender()->GetSection(SSmsContents), QStringList(2, u"明天开会"_s));

    press(Path::OneToOne, {QMessageBox::No});
    EXPECT_FALSE(TVqSmsLog::ISLogCatchExists());
    for (const auto &[number, times] : SendPathTest::taken(Path::OneToOne, numbers))
        EXPECT_EQ(times, 1) << number.toStdString();
}

// A way away from the start: through a proxy that is away (or straight to a
// service that is away) the job stops at its first connection, before its
// rows, and the end box names the proxy (the service); on 使用浏览器设置,
// which opens nothing before a request, the rows are written for the first
// request, which then waits out and goes back to never sent. Either way
// nothing went out: the box counts every receiver, every one is kept in the
// window, no row and no resume file, and the SMS page's status line says it
// stopped (not that it was refused).
enum class Route { Direct, BrowserSettings, HttpProxy };
const char *const RouteNames[] = {"Direct", "BrowserSettings", "HttpProxy"};

struct AwayCase
{
    Path path;
    Route route;
};

std::string AwayName(const testing::TestParamInfo<AwayCase> &info)
{
    return std::string(PathTestNames[int(info.param.path)]) + '_' + RouteNames[int(info.param.route)];
}

class AwayFromTheStart : public PageFaults, public testing::WithParamInterface<AwayCase>
{
};

TEST_P(AwayFromTheStart, NothingWentAndEveryReceiverIsKept)
{
    const auto [path, route] = GetParam();
    const bool throughProxy = route == Route::HttpProxy;
    setNetTimeouts({2000, 10 * 60 * 1000, 300});
    if (route == Route::BrowserSettings) {
        TskNetProxy proxy = NetProxyCopy();
        proxy.ProxyMode = 3;
        SetNetProxy(proxy);
    } else if (throughProxy) {
        TskNetProxy proxy = NetProxyCopy();
        proxy.Host = service.host();
        proxy.Port = service.port();
        proxy.ProxyMode = 1;
        proxy.ProxyHost = u"127.0.0.1"_s;
        proxy.ProxyPort = forwarder->port();
        SetNetProxy(proxy);
    }
    forwarder->refuseConnections();
    openPath(path, OutageNumbers);
    ASSERT_FALSE(HasFatalFailure());
    const QList<ShownMessageBox> boxes = press(path, {});
    ASSERT_FALSE(boxes.isEmpty());
    const QString way = throughProxy ? u"连接代理服务器"_s : u"连接服务器"_s;
    EXPECT_EQ(boxes.last().text, u"发送中止:\r\r原因:连续0.3秒无法连接：%1(127.0.0.1:%2)失败：连接被拒绝"
                                 u"\r\r还有3条短信没有发送,可以再次发送"_s.arg(way).arg(forwarder->port()))
        << boxes.last().text.toStdString();
    EXPECT_TRUE(rows(path).empty());
    EXPECT_EQ(receivers(path), path == Path::Sheet ? QStringList(3, u"未发送(发送中止)"_s) : OutageNumbers);
    EXPECT_TRUE(service.requests(pages::Send).isEmpty());
    EXPECT_FALSE(TVqSmsLog::ISLogCatchExists());
    if (path != Path::Sheet) {
        EXPECT_EQ(page->ui->StatusPanel1->text(), u"发送中止"_s);
    }
}

const AwayCase AwayCases[] = {
    {Path::OneToMany, Route::Direct},          {Path::OneToOne, Route::Direct},
    {Path::Sheet, Route::Direct},              {Path::OneToMany, Route::BrowserSettings},
    {Path::OneToOne, Route::BrowserSettings},  {Path::Sheet, Route::BrowserSettings},
    {Path::OneToMany, Route::HttpProxy},       {Path::OneToOne, Route::HttpProxy},
    {Path::Sheet, Route::HttpProxy},
};
INSTANTIATE_TEST_SUITE_P(SmsPaths, AwayFromTheStart, testing::ValuesIn(AwayCases), AwayName);

// --- through a proxy that forwards, an answer cut after the service was heard ---

// tinyproxy tunnelling to port 443 only in front of the forwarder: every
// request is forwarded, the service heard right before it. The answers to
// the second message and to the third are lost on their way back, the
// service taking each: the job stops after the second, which alone reads
// "(可能已送达)"; the third never goes, and it and the fourth stay unsent
// (no rows, not counted failed, kept by the window and, one-to-many, by the
// resume file).
class CutAfterHeard : public PageFaults, public testing::WithParamInterface<Path>
{
protected:
    void SetUp() override
    {
        PageFaults::SetUp();
        proxy = TestProxy::start(TestProxy::Tinyproxy, {}, {}, QString::fromLatin1(TinyproxyTunnelsTo443));
        ASSERT_GT(proxy->port(), 0) << proxy->error().toStdString();
        TskNetProxy p = NetProxyCopy();
        p.ProxyMode = 1;
        p.ProxyHost = u"127.0.0.1"_s;
        p.ProxyPort = proxy->port();
        SetNetProxy(p);
    }
    void TearDown() override
    {
        closeWindow();
        proxy.reset();
        PageFaults::TearDown();
    }

    std::unique_ptr<TestProxy> proxy;
};

TEST_P(CutAfterHeard, TheJobStopsAfterTheOneMessageInDoubt)
{
    const Path path = GetParam();
    const QStringList numbers = OutageNumbers + QStringList{u"13800000004"_s};
    openPath(path, numbers);
    ASSERT_FALSE(HasFatalFailure());
    forwarder->aim(ForwarderFault::loseReply(2, "api/send.aspx"));
    forwarder->aim(ForwarderFault::loseReply(3, "api/send.aspx"));
    const QList<ShownMessageBox> boxes = press(path, {});
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_EQ(forwarder->pending(), 1) << "the third message never went";
    EXPECT_EQ(SendPathTest::taken(path, numbers),
              (std::map<QString, int>{{numbers[0], 1}, {numbers[1], 1}, {numbers[2], 0}, {numbers[3], 0}}));
    // what broke off: the proxy, named
    const QString cut = u"代理服务器(127.0.0.1:%1)"_s.arg(proxy->port());
    EXPECT_EQ(boxes.last().text, u"发送中止:\r\r原因:"_s + cut
                                     + u"的应答中断：对方关闭了连接\r\r共成功发送1条短信\r\r还有2条短信没有发送,"
                                       u"可以再次发送\r\r1条未收到应答,可能已送达,重发前会询问"_s)
        << boxes.last().text.toStdString();

    const std::map<QString, QStringList> after = rows(path);
    ASSERT_EQ(after.count(numbers[1]), 1u);
    ASSERT_EQ(after.at(numbers[1]).size(), 1);
    EXPECT_TRUE(after.at(numbers[1])[0].startsWith(u"发送失败:未收到应答:"_s + cut)) << after.at(numbers[1])[0].toStdString();
    EXPECT_TRUE(after.at(numbers[1])[0].endsWith(u"(可能已送达)"_s)) << after.at(numbers[1])[0].toStdString();
    EXPECT_EQ(after.count(numbers[2]), 0u);
    EXPECT_EQ(after.count(numbers[3]), 0u);

    const Progress shown = progress(path);
    EXPECT_EQ(shown.line, u"50%"_s);
    EXPECT_EQ(shown.bar, 50);
    EXPECT_EQ(shown.taken, u"1"_s);
    EXPECT_EQ(shown.failed, u"0"_s);
    if (path == Path::Sheet)
        EXPECT_EQ(receivers(path), (QStringList{u"成功"_s, u"可能已送达"_s, u"未发送(发送中止)"_s, u"未发送(发送中止)"_s}));
    else
        EXPECT_EQ(receivers(path).mid(receivers(path).size() - 2), numbers.mid(2));
    if (path == Path::OneToMany) {
        const TVqSmsLog::TCatchInfo left = TVqSmsLog::ReadCatch();
        EXPECT_EQ(left.notSent, 2);
        EXPECT_EQ(left.inFlight, 0) << "the message in doubt is not offered again";
    }
}

INSTANTIATE_TEST_SUITE_P(SmsPaths, CutAfterHeard, testing::Values(Path::OneToMany, Path::OneToOne, Path::Sheet),
                         PathName);

// --- a tunnel the proxy closes while the answer comes ------------------------

// Through a tunnel (HTTP CONNECT, SOCKS5; the program's own connection or
// the system's settings through libcurl) the connection that broke is the
// proxy's, whoever closed it behind the proxy: the row of the message whose
// answer was lost names the proxy, and the message may have arrived.
struct TunnelRoute
{
    const char *name;
    int mode;
    TestProxy::Kind kind;
    const char *environment; // mode 3: the variable that names the proxy
    const char *scheme;
};

const TunnelRoute TunnelRoutes[] = {
    {"HttpConnect", 1, TestProxy::Tinyproxy, nullptr, nullptr},
    {"Socks5Microsocks", 2, TestProxy::Microsocks, nullptr, nullptr},
    {"Socks5Dante", 2, TestProxy::Dante, nullptr, nullptr},
    {"SystemHttpConnect", 3, TestProxy::Tinyproxy, "http_proxy", "http"},
    {"SystemSocks5", 3, TestProxy::Microsocks, "all_proxy", "socks5"},
};

void PrintTo(const TunnelRoute &route, std::ostream *os)
{
    *os << route.name;
}

class CutInATunnel : public PageFaults, public testing::WithParamInterface<std::tuple<Path, TunnelRoute>>
{
protected:
    void TearDown() override
    {
        closeWindow();
        if (const char *variable = std::get<1>(GetParam()).environment)
            qunsetenv(variable);
        proxy.reset();
        PageFaults::TearDown();
    }

    std::unique_ptr<TestProxy> proxy;
};

TEST_P(CutInATunnel, TheRowNamesTheProxy)
{
    const auto &[path, route] = GetParam();
    proxy = TestProxy::start(route.kind);
    ASSERT_GT(proxy->port(), 0) << proxy->error().toStdString();
    const QByteArray address = "127.0.0.1:" + QByteArray::number(proxy->port());
    TskNetProxy p = NetProxyCopy();
    p.ProxyMode = route.mode;
    p.ProxyHost = u"127.0.0.1"_s;
    p.ProxyPort = proxy->port();
    SetNetProxy(p);
    if (route.environment)
        qputenv(route.environment, route.scheme + QByteArray("://") + address);

    openPath(path, OutageNumbers);
    ASSERT_FALSE(HasFatalFailure());
    forwarder->aim(ForwarderFault::loseReply(2, "api/send.aspx"));
    press(path, {});
    EXPECT_EQ(forwarder->withheld(), 1);

    const std::map<QString, QStringList> after = rows(path);
    ASSERT_EQ(after.count(OutageNumbers[1]), 1u);
    ASSERT_EQ(after.at(OutageNumbers[1]).size(), 1);
    const QString row = after.at(OutageNumbers[1])[0];
    EXPECT_TRUE(row.startsWith(u"发送失败:未收到应答:代理服务器(%1)的应答中断："_s.arg(QString::fromLatin1(address))))
        << row.toStdString();
    EXPECT_TRUE(row.endsWith(u"(可能已送达)"_s)) << row.toStdString();
    EXPECT_EQ(SendPathTest::taken(path, OutageNumbers).at(OutageNumbers[1]), 1);
}

INSTANTIATE_TEST_SUITE_P(SmsPaths, CutInATunnel,
                         testing::Combine(testing::Values(Path::OneToMany, Path::OneToOne),
                                          testing::ValuesIn(TunnelRoutes)),
                         [](const auto &info) {
                             return std::string(PathTestNames[int(std::get<0>(info.param))]) + '_'
                                    + std::get<1>(info.param).name;
                         });

// --- a service that answers badly after it took the message ---------------------

enum class Answer { Status500, Status503, Unreadable };
const char *const AnswerNames[] = {"Status500", "Status503", "Unreadable"};

struct BadAnswerCase
{
    Path path;
    Answer answer;
};

std::ostream &operator<<(std::ostream &out, const BadAnswerCase &c)
{
    return out << PathTestNames[int(c.path)] << "_" << AnswerNames[int(c.answer)];
}

class BadAnswerMayHaveArrived : public PageFaults, public testing::WithParamInterface<BadAnswerCase>
{
};

// The row of a message whose answer was bad, as the user reads it (a
// server error reads alike on every page), and what the end box, the status
// bar and the next send's question call the bad answer.
struct BadAnswerWords
{
    QString row;
    QString cause;
};
BadAnswerWords BadAnswerRead(Path path, Answer answer)
{
    if (answer == Answer::Unreadable)
        return {path == Path::Mms ? u"发送失败:应答不是SOAP信封状态码：-1002(可能已送达)"_s
                                  : u"发送失败:应答数据的编码无效: %ZZ状态码：-1(可能已送达)"_s,
                u"应答无法读取"_s};
    return answer == Answer::Status500
               ? BadAnswerWords{u"发送失败:服务不可用状态码：500(可能已送达)"_s, u"服务返回错误(HTTP 500)"_s}
               : BadAnswerWords{u"发送失败:服务不可用状态码：503(可能已送达)"_s, u"服务返回错误(HTTP 503)"_s};
}

TEST_P(BadAnswerMayHaveArrived, TheRowSaysSoTheServiceHasItOnceAndTheNextSendAsks)
{
    const auto [path, answer] = GetParam();
    const bool mms = path == Path::Mms;
    setNetTimeouts({2000, 10 * 60 * 1000, 0});
    openPath(path, OutageNumbers);
    ASSERT_FALSE(HasFatalFailure());
    // The first request: the SMS paths' first message, the MMS page's one call.
    service.failNext(mms ? u"SendMMS"_s : pages::Send, answer == Answer::Unreadable
                                                          ? FakeFailure::takenThenGarbled()
                                                          : FakeFailure::takenThenStatus(answer == Answer::Status500 ? 500 : 503));
    // The end box is shown: behind it the window counts as it does.
    std::optional<Progress> behindBox;
    const MessageBoxWatcher watcher = SetMessageBoxWatcher([&](QMessageBox &) {
        behindBox = progress(path);
        return QMessageBox::No;
    });
    QList<ShownMessageBox> boxes = press(path, {});
    SetMessageBoxWatcher(watcher);
    ASSERT_FALSE(boxes.isEmpty());
    const QString cause = BadAnswerRead(path, answer).cause;
    EXPECT_EQ(boxes.last().text, mms ? u"彩信提交完成: \r\r3条"_s + cause + u",可能已送达,重发前会询问\r\r是否查看详细信息？"_s
                                     : u"发送短信完毕: \r\r共成功发送2条短信\r\r1条"_s + cause
                                           + u",可能已送达,重发前会询问\r\r是否查看详细信息？"_s);
    ASSERT_TRUE(behindBox.has_value());
    if (!mms) {
        // not "失败 1" while the box counts it apart
        EXPECT_EQ(behindBox->taken, u"2"_s);
        EXPECT_EQ(behindBox->failed, u"0"_s);
        EXPECT_EQ(behindBox->reply, u"1条"_s + cause + u",可能已送达"_s);
    }
    for (const auto &[number, times] : taken(path))
        EXPECT_EQ(times, 1) << number.toStdString();
    // Behind the closed end box the window reads as the job ended: every
    // request went, the bar full beside "100%"; the one that may have
    // arrived is counted apart, not as failed.
    const Progress shown = progress(path);
    EXPECT_EQ(shown.bar, 100);
    if (!mms) {
        EXPECT_EQ(shown.line, u"100%"_s);
        EXPECT_EQ(shown.taken, u"2"_s);
        EXPECT_EQ(shown.failed, u"0"_s);
        EXPECT_EQ(shown.reply, u"1条"_s + cause + u",可能已送达"_s);
    }
    const std::map<QString, QStringList> after = rows(path);
    for (const QString &m : OutageNumbers) {
        const bool hit = mms || m == OutageNumbers[0];
        EXPECT_EQ(after.at(m), QStringList{hit ? BadAnswerRead(path, answer).row
                                               : (mms ? u"提交成功"_s : u"发送短信成功"_s)})
            << m.toStdString();
    }

    // The next send asks before it sends them again: 取消, nothing goes.
    boxes = press(path, {QMessageBox::Cancel});
    ASSERT_FALSE(boxes.isEmpty());
    const QString question = mms ? u"接收号码中有3个号码的彩信已提交而"_s + cause
                                       + u",可能已经送达,重发时会再收到一次。\r\r“是”全部重发,“否”不重发这3个号码,"
                                         u"“取消”不发送。"_s
                                 : u"接收号码中有1个号码的短信已提交而"_s + cause
                                       + u",可能已经送达;2个号码已发送成功同一内容的短信。重发时这些号码会再收到一次。"
                                         u"\r\r“是”全部重发,“否”不重发这3个号码,“取消”不发送。"_s;
    EXPECT_EQ(boxes.last().text, question);
    EXPECT_EQ(boxes.last().defaultButton, QMessageBox::No);
    for (const auto &[number, times] : taken(path))
        EXPECT_EQ(times, 1) << number.toStdString();
}

std::vector<BadAnswerCase> BadAnswerCases()
{
    std::vector<BadAnswerCase> cases;
    for (const Path path : AllPaths)
        for (const Answer answer : {Answer::Status500, Answer::Status503, Answer::Unreadable})
            cases.push_back({path, answer});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryPage, BadAnswerMayHaveArrived, testing::ValuesIn(BadAnswerCases()),
                         [](const testing::TestParamInfo<BadAnswerCase> &info) {
                             return std::string(PathTestNames[int(info.param.path)]) + "_"
                                    + AnswerNames[int(info.param.answer)];
                         });

// A job whose requests went wrong in both ways names and counts each: the
// end box, the status bar behind it and the next send's question.
TEST_F(PageFaults, NoAnswerAndServerErrorAreCountedApart)
{
    setNetTimeouts({2000, 10 * 60 * 1000, 0});
    openPath(Path::OneToMany, OutageNumbers);
    ASSERT_FALSE(HasFatalFailure());
    // the first message answered with a server error, the second's answer lost
    service.failNext(pages::Send, FakeFailure::takenThenStatus(500));
    forwarder->aim(ForwarderFault::loseReply(2, "api/send.aspx"));
    std::optional<Progress> behindBox;
    const MessageBoxWatcher watcher = SetMessageBoxWatcher([&](QMessageBox &) {
        behindBox = progress(Path::OneToMany);
        return QMessageBox::No;
    });
    QList<ShownMessageBox> boxes = press(Path::OneToMany, {});
    SetMessageBoxWatcher(watcher);
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_EQ(boxes.last().text, u"发送短信完毕: \r\r共成功发送1条短信\r\r1条未收到应答、1条服务返回错误(HTTP 500),"
                                 u"可能已送达,重发前会询问\r\r是否查看详细信息？"_s);
    ASSERT_TRUE(behindBox.has_value());
    EXPECT_EQ(behindBox->taken, u"1"_s);
    EXPECT_EQ(behindBox->failed, u"0"_s);
    EXPECT_EQ(behindBox->reply, u"1条未收到应答、1条服务返回错误(HTTP 500),可能已送达"_s);
    EXPECT_EQ(progress(Path::OneToMany).failed, u"0"_s);
    EXPECT_EQ(progress(Path::OneToMany).reply, u"1条未收到应答、1条服务返回错误(HTTP 500),可能已送达"_s);

    boxes = press(Path::OneToMany, {QMessageBox::Cancel});
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_EQ(boxes.last().text, u"接收号码中有1个号码的短信已提交而未收到应答(发送中断或应答丢失)、1个号码的短信已提交而"
                                 u"服务返回错误(HTTP 500),可能已经送达;1个号码已发送成功同一内容的短信。"
                                 u"重发时这些号码会再收到一次。\r\r“是”全部重发,“否”不重发这3个号码,“取消”不发送。"_s);
    for (const auto &[number, times] : taken(Path::OneToMany))
        EXPECT_EQ(times, 1) << number.toStdString();
}

} // namespace

namespace {

// While the job runs, 失败 counts the receivers the service refused, not
// one whose message may have arrived: after a batch, and when the page's
// receivers change meanwhile.
TEST_F(PageFaults, WhileTheJobRunsAServerErrorIsNoFailure)
{
    setNetTimeouts({2000, 10 * 60 * 1000, 0});
    openPath(Path::OneToMany, OutageNumbers);
    ASSERT_FALSE(HasFatalFailure());
    // the first message answered with a server error; the second's answer
    // held until the test has read the window
    service.failNext(pages::Send, FakeFailure::takenThenStatus(500));
    forwarder->aim(ForwarderFault::holdReply(2, "api/send.aspx"));
    PushMessageBoxAnswer(QMessageBox::Yes);
    page->ui->b_Send->click();
    ASSERT_TRUE(forwarder->waitForHeld(1, vq::test::WaitCeilingMs));
    // the reply in the end box's words
    ASSERT_TRUE(waitUntil([&] { return progress(Path::OneToMany).reply == u"服务返回错误(HTTP 500),可能已送达"_s; }));
    EXPECT_EQ(progress(Path::OneToMany).failed, u"0"_s);
    // a number pasted while the job runs
    QApplication::clipboard()->setText(u"13800000009"_s);
    page->ui->N8->trigger();
    ASSERT_TRUE(waitUntil([&] { return page->ui->StatusPanel3->text() == u"4"_s; }));
    EXPECT_EQ(progress(Path::OneToMany).failed, u"0"_s);

    PushMessageBoxAnswer(QMessageBox::No); // the end box
    forwarder->releaseHeld();
    EXPECT_TRUE(waitUntil([&] { return page->ui->b_Send->isEnabled() && !page->JobRunning(); }));
    const QList<ShownMessageBox> boxes = TakeShownMessageBoxes();
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_EQ(boxes.last().text, u"发送短信完毕: \r\r共成功发送2条短信\r\r1条服务返回错误(HTTP 500),可能已送达,"
                                 u"重发前会询问\r\r是否查看详细信息？"_s);
    EXPECT_EQ(progress(Path::OneToMany).failed, u"0"_s);
}

} // namespace

namespace {

// The sheet sender's strip while its job runs (it refreshes every 200
// messages): 失败 counts the one message the service refused, not the one
// answered with a server error, which may have arrived.
TEST_F(PageFaults, WhileTheSheetSendersJobRunsAServerErrorIsNoFailure)
{
    setNetTimeouts({2000, 10 * 60 * 1000, 0});
    QStringList numbers;
    for (int i = 1; i <= 201; ++i)
        numbers.append(QString::number(13800000000LL + i));
    openPath(Path::Sheet, numbers);
    ASSERT_FALSE(HasFatalFailure());
    // the 199th message refused, the 200th answered with a server error
    // (the strip is refreshed after it); the last one's answer held until
    // the test has read the strip
    service.failNext(pages::Send, FakeFailure::slow(0, 198));
    service.failNext(pages::Send, FakeFailure::resultCode(u"-3"_s, u"余额不足"_s));
    service.failNext(pages::Send, FakeFailure::takenThenStatus(500));
    forwarder->aim(ForwarderFault::holdReply(201, "api/send.aspx"));
    // the least room the form's layout needs (a form at it, on a small
    // screen or with large fonts, grows with anything that needs more)
    const QSize least = vq::test::leastSizeNeeded(sheetForm.get());
    sheetForm->ui->b_Send->click();
    // (the strip is refreshed on the main thread before the last request)
    ASSERT_TRUE(waitUntil([&] { return forwarder->held() == 1; }));
    const auto &ui = *sheetForm->ui;
    const auto strip = [&ui] {
        return QStringList{ui.StatusPanel2->text(), ui.StatusPanel3->text(), ui.StatusPanel4->text(),
                           ui.StatusPanel5->text(), ui.StatusPanel6->text(), ui.StatusPanel7->text()}
            .join(u' ');
    };
    ASSERT_TRUE(waitUntil([&] { return ui.StatusPanel1->text() == u"99%"_s; })) << strip().toStdString();
    EXPECT_TRUE(sheetForm->Sending());
    // the caption the job writes takes no room the form did not keep for it
    EXPECT_TRUE(vq::test::needsNoMoreThan(sheetForm.get(), least)) << sheetForm->ui->p_Caption->text().toStdString();
    EXPECT_EQ(strip(), u"总数 201 成功 198 失败 1"_s);
    // the reply in the end box's words
    EXPECT_EQ(ui.StatusPanel8->text(), u"服务返回错误(HTTP 500),可能已送达"_s);

    PushMessageBoxAnswer(QMessageBox::No); // the end box
    forwarder->releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return sheetForm->ui->b_Send->isEnabled() && !sheetForm->Sending(); }));
    const QList<ShownMessageBox> boxes = TakeShownMessageBoxes();
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_EQ(boxes.last().text, u"发送短信完毕: \r\r共成功发送199条短信\r\r失败1条短信,首个失败原因: 余额不足"
                                 u"\r\r1条服务返回错误(HTTP 500),可能已送达,重发前会询问\r\r是否查看详细信息？"_s);
    EXPECT_EQ(strip(), u"总数 201 成功 199 失败 1"_s);
}

} // namespace
