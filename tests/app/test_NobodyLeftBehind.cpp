// SPDX-License-Identifier: GPL-3.0-or-later
// Jobs of the sizes people send, stopped where a new user meets the stop,
// walked through the program's own starts: the stop and its box, the quit
// question, a neighbour of the same program folder sending his own between
// the runs, then the user's next start. What the job did not send is offered
// (with each receiver's own text where it had one), the offer taken sends
// each receiver once, and the user's history holds one row per receiver,
// equal to what the fake service took; before the resume, no row stands for
// a receiver never posted. A workbook loaded over an offered job asks first,
// naming how many the page would drop, and its default keeps them; after 是
// the job is offered again at the next start. The faults are set by the test
// at the points it chooses. A birthday greeting queued in a run that quits
// before its poller took it goes at the first tick after the next start.
#include "ProgramWindowsFixture.h"

#include "CrashPoints.h"
#include "FailingDisk.h"
#include "FaultyForwarder.h"
#include "FirstAnswerStop.h"
#include "IniFile.h"
#include "MainFormTimings.h"
#include "Named.h"
#include "OutsideSql.h"
#include "SmsSenderPrivate.h"
#include "ut_SmsSender.h"
#include "ut_Vorqnet.h"

#include <QAction>
#include <QDate>
#include <QRadioButton>

#include <map>

using namespace Qt::StringLiterals;
using vq::test::FaultyForwarder;
using vq::test::ForwarderFault;
using vq::test::named;

namespace {

const QString Tester = u"tester"_s;
const QString Neighbour = u"neighbour"_s;
constexpr int Batch = 200;

QStringList numbersOf(const QString &prefix, int count)
{
    QStringList list;
    for (int i = 1; i <= count; ++i)
        list << prefix + u"%1"_s.arg(i, 5, 10, QLatin1Char('0'));
    return list;
}

// How a walk's job is made and where it stops.
struct Walk
{
    const char *name;
    bool oneToOne;    // a workbook's receivers, each with its own text (a request each)
    int receivers;
    int stopAfter;    // requests answered before the stop
    bool fullDisk;    // the disk fills once the last of them is written; else the service goes away
    bool secondPress; // 发送短信 again while the service is still away
};

class NobodyLeftBehind : public vq::test::ProgramWindowsFixture
{
protected:
    void SetUp() override
    {
        ProgramWindowsFixture::SetUp();
        vq::setNetTimeouts({2000, 10 * 60 * 1000, 300});
    }
    void TearDown() override
    {
        vq::SetCrashPointHook({});
        disk.clear();
        ProgramWindowsFixture::TearDown();
    }

    QString outage() const { return outageWords(forwarder.port()); }

    static QString unsentAtTheQuit(qsizetype left)
    {
        return u"确定要退出系统？\r\r中止的发送任务还有%1个号码没有发送\r(下次登录时会提示重新加载)"_s.arg(left);
    }

    // A parcel pickup notice workbook (number, name) put on the page by
    // 一对一短信文件发送; gives the page's receivers as "number text".
    QStringList pickupNotices(const QString &file, const QStringList &all)
    {
        const QStringList names{u"王'二"_s, u"李[三]"_s, u"钱%五"_s, u"孙６"_s, u"周[七]'"_s, u"吴１００%"_s};
        const QString after = u"，您的快递已到东门驿站，取件码１２-３-４５６"_s;
        QList<QStringList> sheet;
        QStringList texts;
        for (qsizetype i = 0; i < all.size(); ++i) {
            const QString &name = names[i % names.size()];
            sheet.append({all[i], name});
            texts.append(all[i] + u' ' + name + after);
        }
        oneToOneJob(file, sheet, {}, after);
        EXPECT_EQ(pageTexts(), texts);
        return texts;
    }

    // `user`'s history as "number text|result", sorted.
    static QStringList history(const QString &user)
    {
        QStringList rows = vq::test::querySql(
            DataPath + user + u"/logs.mdb"_s,
            u"select 手机号码 || ' ' || 发送内容 || '|' || 发送结果 from 短信发送表"_s);
        rows.sort();
        return rows;
    }

    // What the service took from `user`, as "number text|发送短信成功",
    // sorted: the history that holds one true row per message taken.
    QStringList takenAsRows(const QString &user) const
    {
        QStringList taken;
        for (const auto &m : service.sentMessages())
            if (m.user == user)
                taken << m.mobile + u' ' + m.content + u"|发送短信成功"_s;
        taken.sort();
        return taken;
    }

    // How many times the service took each of `numbers`.
    std::map<QString, int> timesTaken(const QStringList &numbers) const
    {
        std::map<QString, int> times;
        for (const QString &m : numbers)
            times[m] = 0;
        for (const auto &[number, count] : service.timesTaken())
            if (times.count(number))
                times[number] += count;
        return times;
    }
    static std::map<QString, int> each(const QStringList &numbers, int times)
    {
        std::map<QString, int> all;
        for (const QString &m : numbers)
            all[m] = times;
        return all;
    }

    // The service took each of `numbers` and `others` once, and the
    // tester's history holds `rows` rows, one per message it took from him.
    void expectEachTakenOnceWithOneRow(const QStringList &numbers, const QStringList &others, qsizetype rows) const
    {
        EXPECT_EQ(timesTaken(numbers), each(numbers, 1));
        EXPECT_EQ(timesTaken(others), each(others, 1));
        const QStringList history = NobodyLeftBehind::history(Tester);
        EXPECT_EQ(history.size(), rows);
        EXPECT_EQ(history, takenAsRows(Tester));
    }

    // The neighbour logs in on the same folder, is offered nothing, and
    // sends his own three; then the tester's account is the folder's again.
    void theNeighbourSendsHisOwn()
    {
        logInAs(Neighbour);
        runProgram([&] {
            prepare(service.port(), Batch);
            EXPECT_TRUE(waitUntil([] { return smsPage() && smsPage()->isVisible(); }));
            EXPECT_EQ(shownTexts(), QStringList{}) << "offered another user's job";
            named<QRadioButton>(smsPage(), "rb_OneToMore")->click();
            fillPage(neighbours, u"【邻居】张阿姨：您的快递在我家，晚上来取"_s);
            const QStringList boxes = send();
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u" | "_s).toStdString();
        });
        logInAs(Tester);
    }

    // A start that offers nothing and leaves nothing to offer.
    void nothingIsOffered()
    {
        runProgram([&] {
            prepare(service.port(), Batch);
            EXPECT_TRUE(waitUntil([] { return smsPage() && smsPage()->isVisible(); }));
            EXPECT_EQ(shownTexts(), QStringList{}) << "offered a job sent whole";
            EXPECT_EQ(pageNumbers(), QStringList{});
        });
        EXPECT_FALSE(vq::TVqSmsLog::ISLogCatchExists());
    }

    FaultyForwarder forwarder{service.port()};
    vq::test::FailingDisk disk;
    const QStringList neighbours = numbersOf(u"137000"_s, 3);
};

class StoppedWalks : public NobodyLeftBehind, public testing::WithParamInterface<Walk>
{
};

TEST_P(StoppedWalks, EndWithEachReceiverSentOnceAndOneRowEach)
{
    const Walk walk = GetParam();
    if (walk.fullDisk && !vq::CrashPointsCompiled())
        GTEST_SKIP() << "built without the crash points";
    const QStringList all = numbersOf(u"139000"_s, walk.receivers);
    const int sent = walk.oneToOne ? walk.stopAfter : walk.stopAfter * Batch;
    const qsizetype left = all.size() - sent;
    QStringList texts; // one-to-one: "number text" of each receiver
    const QString text = u"您好，您在本站订购的“加湿器（白）”已发货，运单号９８７６５４３２１"_s;
    const QString full = u"无法写入数据库文件 '"_s + DataPath + u"tester/logs.mdb'（发送和接收记录）：磁盘已满。"_s;
    const QString diskStop = u"第%1个号码的发送记录未能写入（"_s.arg(sent + 1) + full + u"），从它起的号码没有发送"_s;

    // the stop; the quit question names what it left
    runProgram([&] {
        prepare(walk.fullDisk ? service.port() : forwarder.port(), Batch);
        if (walk.oneToOne) {
            texts = pickupNotices(u"取件通知.csv"_s, all);
        } else {
            named<QRadioButton>(smsPage(), "rb_OneToMore")->click();
            fillPage(all, text);
        }
        vq::test::stopAfterAnswers(walk.stopAfter, walk.fullDisk, forwarder, disk);
        const QStringList boxes = send();
        vq::SetCrashPointHook({});
        if (walk.fullDisk)
            EXPECT_EQ(boxes, QStringList{u"发送失败:\r\r原因:"_s + diskStop});
        else
            EXPECT_EQ(boxes, QStringList{u"发送中止:\r\r原因:"_s + outage()
                                         + u"\r\r共成功发送%1条短信\r\r还有%2条短信没有发送,可以再次发送"_s.arg(sent).arg(left)});
        if (walk.secondPress) {
            ASSERT_TRUE(forwarder.refusing());
            EXPECT_EQ(send(), QStringList{u"发送中止:\r\r原因:"_s + outage()
                                          + u"\r\r还有%1条短信没有发送,可以再次发送"_s.arg(left)});
        }
        EXPECT_EQ(pageNumbers(), all.mid(sent));
        if (walk.oneToOne) {
            EXPECT_EQ(pageTexts(), texts.mid(sent));
        }
        EXPECT_EQ(quitQuestion(), unsentAtTheQuit(left));
        prepare(service.port(), Batch);
    });
    disk.clear();
    forwarder.allowConnections();
    EXPECT_EQ(service.sentMessages().size(), sent);
    ASSERT_TRUE(vq::TVqSmsLog::ISLogCatchExists()) << "the stopped job left nothing to offer";

    theNeighbourSendsHisOwn();

    // the next start offers the rest, with their own texts
    vq::PushMessageBoxAnswer(QMessageBox::Ok);
    runProgram([&] {
        prepare(service.port(), Batch);
        const QString why = walk.fullDisk ? u"发送记录无法写入"_s : u"“"_s + outage() + u"”"_s;
        EXPECT_EQ(takenOffer(int(left)),
                  u"上一次的发送任务因"_s + why + u"而中止,还有%1个号码没有发送,是否重新加载此项任务?"_s.arg(left));
        EXPECT_EQ(pageNumbers(), all.mid(sent));
        if (walk.oneToOne) {
            EXPECT_EQ(pageTexts(), texts.mid(sent));
        }
        // before the resume: a row for each message taken, none for those never posted
        EXPECT_EQ(history(Tester), takenAsRows(Tester));
        const QStringList boxes = send();
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u" | "_s).toStdString();
    });
    nothingIsOffered();

    expectEachTakenOnceWithOneRow(all, neighbours, all.size());
    EXPECT_EQ(history(Neighbour), takenAsRows(Neighbour));
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, StoppedWalks,
    testing::Values(Walk{"OneToManyAwayAfterBatchTwoAndPressedAgain", false, 1000, 2, false, true},
                    Walk{"OneToOneAwayAfterMessage300", true, 800, 300, false, false},
                    Walk{"OneToOneFullDiskAfterMessage300", true, 800, 300, true, false}),
    [](const testing::TestParamInfo<Walk> &info) { return std::string(info.param.name); });

// The offer of the 600 a one-to-many job of 1,000 left, taken; a workbook
// loaded over it by 一对一短信文件发送 asks first, naming the 600, and its
// default keeps them. After 是 the workbook's job goes, and the next start
// offers the 600 again.
TEST_F(NobodyLeftBehind, AWorkbookOverAnOfferAsksAndItsDefaultKeepsThem)
{
    const QStringList all = numbersOf(u"139001"_s, 1000);
    const QStringList sheet = numbersOf(u"139002"_s, 3);
    const QString question = u"号码列表中有600个号码来自没有完成的发送任务,还没有发送。\r\r"
                             u"继续将从页面上移去这600个号码(任务仍然保留,下次启动时会提示重新加载)。是否继续?"_s;
    const QString offer = outageOffer(forwarder.port(), 600);
    runProgram([&] {
        prepare(forwarder.port(), Batch);
        named<QRadioButton>(smsPage(), "rb_OneToMore")->click();
        fillPage(all, u"【东门驿站】您的包裹今日18点前未取将退回"_s);
        forwarder.aim(ForwarderFault::refuseAfter(2, "api/send.aspx"));
        send();
        EXPECT_EQ(pageNumbers(), all.mid(2 * Batch));
        prepare(service.port(), Batch);
    });
    forwarder.allowConnections();

    vq::PushMessageBoxAnswer(QMessageBox::Ok);
    runProgram([&] {
        prepare(service.port(), Batch);
        EXPECT_EQ(takenOffer(600), offer);
        named<QRadioButton>(smsPage(), "rb_OneToOne")->click();
        // the default answer: the sheet dialog does not open
        int sheetDialogs = 0;
        const vq::compose::DialogRunner previous = vq::compose::SetDialogRunner([&](QDialog &) {
            ++sheetDialogs;
            return int(QDialog::Rejected);
        });
        vq::TakeShownMessageBoxes();
        vq::PushMessageBoxAnswer(QMessageBox::No);
        named<QAction>(smsPage(), "mi_onetoone")->trigger();
        vq::compose::SetDialogRunner(previous);
        const auto asked = vq::TakeShownMessageBoxes();
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked[0].text, question);
        EXPECT_EQ(asked[0].defaultButton, QMessageBox::No);
        EXPECT_EQ(sheetDialogs, 0);
        EXPECT_EQ(pageNumbers(), all.mid(2 * Batch));

        // 是: the workbook's receivers replace them on the page and go
        vq::PushMessageBoxAnswer(QMessageBox::Yes);
        oneToOneJob(u"取件.csv"_s, {{sheet[0], u"张三"_s}, {sheet[1], u"李'四"_s}, {sheet[2], u"钱%五"_s}},
                    u"取件通知:"_s, u"，您的快递已到"_s);
        EXPECT_EQ(shownTexts().value(0), question);
        EXPECT_EQ(pageNumbers(), sheet);
        const QStringList boxes = send();
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u" | "_s).toStdString();
    });

    // the 600 are offered again and go
    vq::PushMessageBoxAnswer(QMessageBox::Ok);
    runProgram([&] {
        prepare(service.port(), Batch);
        EXPECT_EQ(takenOffer(600), offer);
        EXPECT_EQ(pageNumbers(), all.mid(2 * Batch));
        const QStringList boxes = send();
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u" | "_s).toStdString();
    });
    nothingIsOffered();

    expectEachTakenOnceWithOneRow(all, sheet, all.size() + sheet.size());
}

// A birthday greeting queued in a run that quits before the queue's poller
// takes it goes at the first tick after the program's next start, which
// finds no new birthday: once, with one row saying so.
TEST_F(NobodyLeftBehind, AGreetingQueuedBeforeAQuitGoesAfterTheNextStart)
{
    const QString ini = ClientIniFileName();
    vq::IniFile(ini).writeString(u"提醒设置"_s, u"状态"_s, u"Close"_s);
    vq::IniFile(ini).writeString(u"BIRTHDAY"_s, u"AUTO"_s, u"1"_s);
    vq::IniFile(ini).writeString(u"BIRTHDAY"_s, u"TYPE"_s, u"1"_s);
    vq::IniFile(ini).writeString(u"BIRTHDAY"_s, u"DAY"_s, u"1"_s);
    vq::IniFile(ini).writeString(u"BIRTHDAY"_s, u"CONTENT"_s, u"{姓名}，生日快乐！"_s);
    const QString logs = DataPath + Tester + u"/logs.mdb"_s;
    const QString queued = u"select 手机号码 || ' ' || 发送内容 || '|' || 处理状态 || '|' || 发送结果 from SMS记录表"_s;
    vq::shell::Timings().taskMs = 30;
    // the poller would take it only after ten minutes; the program quits first
    vq::shell::Timings().queuePollMs = 600000;
    runProgram([&] {
        prepare(service.port(), Batch);
        vq::db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess()->ExecuteNonQuery(
            u"insert into 名片信息表(姓名,手机号码,阳历生日,生日提醒) values('周[七]''','13900300001','%1',0)"_s.arg(
                QDate::currentDate().toString(u"1990-MM-dd"_s)));
        EXPECT_TRUE(waitUntil([&] { return vq::test::querySql(logs, queued).size() == 1; }));
    });
    ASSERT_EQ(vq::test::querySql(logs, queued), QStringList{u"13900300001 周[七]'，生日快乐！|0|"_s});
    ASSERT_TRUE(service.sentMessages().isEmpty());

    vq::shell::Timings().queuePollMs = 50;
    runProgram([&] {
        prepare(service.port(), Batch);
        EXPECT_TRUE(waitUntil([&] { return !service.sentMessages().isEmpty(); }))
            << "the greeting of the earlier run was not posted";
        EXPECT_TRUE(waitUntil(
            [&] { return vq::test::querySql(logs, queued).value(0).endsWith(u"|2|发送短信成功"_s); }));
    });
    EXPECT_EQ(takenAsRows(Tester), QStringList{u"13900300001 周[七]'，生日快乐！|发送短信成功"_s});
    EXPECT_EQ(vq::test::querySql(logs, queued), QStringList{u"13900300001 周[七]'，生日快乐！|2|发送短信成功"_s});
}

} // namespace
