// SPDX-License-Identifier: GPL-3.0-or-later
// Every sending page, a job whose one reply is lost, then the window closed
// and a new one opened, the same message sent to the same receivers and a
// new one: the question names what the history holds (the reply lost: may
// have arrived; the others: taken), 否 sends only the new receiver. A day
// later (the clock moved) the same send goes to everyone unasked. Counted at
// the fake service.
#include "SendPathFixture.h"

#include "FaultyForwarder.h"
#include "MmsTestUtil.h"
#include "NetTestGuard.h"
#include "SendLedger.h"
#include "SentResult.h"
#include "TestFiles.h"
#include "db_Access.h"
#include "db_Vorqline.h"
#include "ui_Base.h"
#include "ui_FormExcel.h"
#include "ui_MmsSender.h"
#include "ui_SmsSender.h"
#include "ui_ui_FormExcel.h"
#include "ui_ui_MmsSender.h"
#include "ui_ui_SmsSender.h"
#include "ut_Base.h"
#include "ut_Consts.h"
#include "ut_Vorqline.h"
#include "ut_Vorqnet.h"
#include "WholeFile.h"
#include "SendAgainQuestion.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QScopeGuard>
#include <QToolTip>
#include <QTreeWidget>

#include <cstdio>

#include <sqlite3.h>
#include <map>

using namespace Qt::StringLiterals;
using namespace vq;
using namespace vq::test;

namespace {

const char *const PathNames[] = {"one-to-many", "one-to-one sheet", "sheet sender", "MMS page"};

const QStringList FirstNumbers{u"13800000001"_s, u"13800000002"_s, u"13800000003"_s};
const QString NewNumber = u"13800000004"_s;

class SendAgainHistory : public SendPathTest
{
protected:
    void SetUp() override
    {
        SendPathTest::SetUp();
        // A lost reply ends at once; every other request waits for its
        // answer as long as a busy machine takes.
        setNetTimeouts({2000, 10 * 60 * 1000});
        SetManualClock(true);
    }
    void TearDown() override
    {
        SetManualClock(false);
        setNetTimeouts({});
        SendPathTest::TearDown();
    }

    // Presses send: the pages' confirmation 是, then `answers`; returns the
    // texts of the boxes shown after the confirmation.
    QStringList press(Path path, const QList<QMessageBox::StandardButton> &answers)
    {
        TakeShownMessageBoxes();
        if (path != Path::Sheet)
            PushMessageBoxAnswer(QMessageBox::Yes);
        for (const auto answer : answers)
            PushMessageBoxAnswer(answer);
        sendButton(path)->click();
        EXPECT_TRUE(waitUntil([&] { return sendButton(path)->isEnabled() && !running(path); }));
        QStringList texts;
        for (const auto &box : TakeShownMessageBoxes())
            texts.append(box.text);
        if (path != Path::Sheet && !texts.isEmpty())
            texts.removeFirst();
        return texts;
    }

    // Messages the service took, by number, since startCounting.
    std::map<QString, int> taken(Path path) const
    {
        std::map<QString, int> times;
        for (const QString &m : FirstNumbers + QStringList{NewNumber})
            times[m] = -m_before.value(m);
        for (const auto &[number, count] : service.timesTaken(path == Path::Mms))
            times[number] += count;
        return times;
    }
    void startCounting(Path path)
    {
        m_before.clear();
        for (const auto &[number, times] : taken(path))
            m_before[number] = times;
    }
    QHash<QString, int> m_before;

    // Presses send (the end box answered 否): the message goes to every one
    // of FirstNumbers unasked, each now had it `times` times.
    std::map<QString, int> sendUnasked(Path path, int times)
    {
        const QStringList boxes = press(path, {QMessageBox::No});
        EXPECT_EQ(boxes.size(), 1) << boxes.join(u'|').toStdString();
        EXPECT_FALSE(boxes.value(0).startsWith(u"接收号码中有"_s)) << boxes.value(0).toStdString();
        const std::map<QString, int> now = taken(path);
        for (const QString &m : FirstNumbers)
            EXPECT_EQ(now.at(m), times) << m.toStdString();
        return now;
    }

    // The reply panel of the SMS page's status bar, the page as wide as in
    // the main window at its default 1020 pixels.
    QLabel *statusLine() const
    {
        page->resize(668, page->height());
        return page->findChild<QLabel *>(u"StatusPanel8"_s);
    }

    // What the path's status bar says of the last reply.
    QString statusReply(Path path) const
    {
        if (path == Path::Sheet)
            return sheetForm->findChild<QLabel *>(u"StatusPanel8"_s)->text();
        if (path == Path::Mms)
            return page->MmsPage()->ui->p_Progress->text();
        return page->PanelText(8);
    }

};

TEST_F(SendAgainHistory, TheSameMessageInANewWindowIsAskedAboutForADay)
{
    for (const Path path : {Path::OneToMany, Path::OneToOne, Path::Sheet, Path::Mms}) {
        SCOPED_TRACE(PathNames[int(path)]);
        const bool mms = path == Path::Mms;
        startCounting(path);
        auto logs = db::TVqDBHelper::Instance()->Logs()->CreateDatabaseAccess();
        logs->ExecuteNonQuery(u"delete from 短信发送表"_s);
        logs->ExecuteNonQuery(u"delete from 彩信发送表"_s);
        FaultyForwarder forwarder(service.port());
        NetTestGuard::target(forwarder.port());

        // The first job: the reply of the second receiver's request is
        // lost (the MMS page posts all three in one request).
        forwarder.aim(ForwarderFault::loseReply(mms ? 1 : 2, mms ? "SendMMS" : "api/send.aspx"));
        openPath(path, FirstNumbers);
        if (HasFatalFailure())
            return;
        QStringList boxes = press(path, {QMessageBox::No});
        ASSERT_EQ(boxes.size(), 1) << boxes.join(u'|').toStdString();
        const int lost = mms ? 3 : 1;
        EXPECT_TRUE(boxes[0].contains(u"\r\r%1条未收到应答,可能已送达,重发前会询问"_s.arg(lost))) << boxes[0].toStdString();
        std::map<QString, int> before = taken(path);

        // The window closed, a new one with a new receiver besides: asked,
        // 否 sends the new one alone.
        openPath(path, FirstNumbers + QStringList{NewNumber});
        if (HasFatalFailure())
            return;
        boxes = press(path, {QMessageBox::No, QMessageBox::No});
        ASSERT_EQ(boxes.size(), 2) << boxes.join(u'|').toStdString();
        const QString what = mms ? u"彩信"_s : u"短信"_s;
        const QString question =
            mms ? u"接收号码中有3个号码的彩信已提交而未收到应答(发送中断或应答丢失),可能已经送达,重发时会再收到一次。"
                  u"\r\r“是”全部重发,“否”不重发这3个号码,“取消”不发送。"_s
                : u"接收号码中有1个号码的短信已提交而未收到应答(发送中断或应答丢失),可能已经送达;"
                  u"2个号码已发送成功同一内容的短信。重发时这些号码会再收到一次。"
                  u"\r\r“是”全部重发,“否”不重发这3个号码,“取消”不发送。"_s;
        EXPECT_EQ(boxes[0], question);
        std::map<QString, int> after = taken(path);
        for (const QString &m : FirstNumbers)
            EXPECT_EQ(after[m], before[m]) << "否 in a new window: " << m.toStdString();
        EXPECT_EQ(after[NewNumber], 1);

        // 否 that leaves every receiver out: said, and the status bar says
        // nothing went (not the last job's reply).
        openPath(path, FirstNumbers);
        if (HasFatalFailure())
            return;
        boxes = press(path, {QMessageBox::No});
        ASSERT_EQ(boxes.size(), 2) << boxes.join(u'|').toStdString();
        EXPECT_EQ(boxes[1], u"接收号码都已发送过或可能已收到这条"_s + what + u",“否”不重发它们,没有发送任何"_s + what
                                + u"。"_s);
        EXPECT_EQ(statusReply(path), u"没有发送:接收号码都不重发"_s);
        EXPECT_EQ(taken(path), after);
        // and no row of the sheet sender reads as ready to send, nor as
        // never sent: each says what its message did before
        if (path == Path::Sheet) {
            QStringList marks = sheetForm->SrcResult();
            marks.sort();
            EXPECT_EQ(marks, (QStringList{u"可能已送达(之前的发送),未重发"_s, u"已发送过,未重发"_s,
                                          u"已发送过,未重发"_s}));
        }

        // A day later: the same send goes to everyone, unasked.
        AdvanceClock(qint64(db::TVqSentHistory::WindowSecs + 60) * 1000);
        openPath(path, FirstNumbers + QStringList{NewNumber});
        if (HasFatalFailure())
            return;
        boxes = press(path, {QMessageBox::No});
        ASSERT_EQ(boxes.size(), 1) << boxes.join(u'|').toStdString();
        EXPECT_FALSE(boxes[0].startsWith(u"接收号码中有"_s)) << boxes[0].toStdString();
        std::map<QString, int> dayLater = taken(path);
        for (const QString &m : FirstNumbers + QStringList{NewNumber})
            EXPECT_EQ(dayLater[m], after[m] + 1) << "a day later: " << m.toStdString();
        // The next page starts from today again.
        SetManualClock(false);
        SetManualClock(true);
        closeWindow();
    }
}

// The history's re-send asked about the receivers it puts on the page, not
// about those the user adds afterwards: one of them that had the message
// today is asked about (否 leaves it out); the re-sent one goes unasked again.
TEST_F(SendAgainHistory, AReceiverAddedAfterAReSendIsAskedAbout)
{
    openPath(Path::OneToMany, FirstNumbers);
    if (HasFatalFailure())
        return;
    startCounting(Path::OneToMany);
    press(Path::OneToMany, {QMessageBox::No});
    const std::map<QString, int> before = taken(Path::OneToMany);
    ASSERT_EQ(before.at(FirstNumbers[1]), 1);

    closeWindow();
    page = std::make_unique<TVqSmsSender>();
    page->resize(900, 300);
    page->show();
    ASSERT_TRUE(page->FillReSend({FirstNumbers[0]}, {QString()}, u"明天开会"_s));
    QApplication::clipboard()->setText(FirstNumbers[1] + u"\r\n"_s + NewNumber);
    page->ui->N8->trigger();
    ASSERT_TRUE(waitUntil([&] { return !page->ui->p_Stats->isVisibleTo(page.get()); }));
    ASSERT_EQ(page->MsgSender()->GetSection(SSmsMobiles)->size(), 3);
    const QStringList boxes = press(Path::OneToMany, {QMessageBox::No, QMessageBox::No});
    ASSERT_EQ(boxes.size(), 2) << boxes.join(u'|').toStdString();
    EXPECT_EQ(boxes[0],
              u"接收号码中有1个号码已发送成功同一内容的短信,重发时会再收到一次。"
              u"\r\r“是”全部重发,“否”不重发这1个号码,“取消”不发送。"_s);
    const std::map<QString, int> after = taken(Path::OneToMany);
    EXPECT_EQ(after.at(FirstNumbers[0]), before.at(FirstNumbers[0]) + 1);
    EXPECT_EQ(after.at(FirstNumbers[1]), before.at(FirstNumbers[1]));
    EXPECT_EQ(after.at(NewNumber), before.at(NewNumber) + 1);
}

// The question looks back one day, to the second: a send a second short of
// a day after the first is asked about, one a second past the day goes to
// everyone unasked. Rows keep whole seconds: the test's clock moves across
// the edge between the sends.
TEST_F(SendAgainHistory, TheQuestionLooksBackADayToTheSecond)
{
    openPath(Path::OneToMany, FirstNumbers);
    ASSERT_FALSE(HasFatalFailure());
    startCounting(Path::OneToMany);
    const std::map<QString, int> first = sendUnasked(Path::OneToMany, 1);

    // A second short of a day later: asked; 取消 sends nothing.
    constexpr qint64 day = 24 * 60 * 60 * 1000;
    AdvanceClock(day - 1000);
    openPath(Path::OneToMany, FirstNumbers);
    ASSERT_FALSE(HasFatalFailure());
    const QStringList boxes = press(Path::OneToMany, {QMessageBox::Cancel});
    ASSERT_EQ(boxes.size(), 1) << boxes.join(u'|').toStdString();
    EXPECT_EQ(boxes[0], u"接收号码中有3个号码已发送成功同一内容的短信,重发时会再收到一次。"
                        u"\r\r“是”全部重发,“否”不重发这3个号码,“取消”不发送。"_s);
    EXPECT_EQ(taken(Path::OneToMany), first);

    // Two seconds on, a second past the day: everyone again, unasked.
    AdvanceClock(2000);
    openPath(Path::OneToMany, FirstNumbers);
    ASSERT_FALSE(HasFatalFailure());
    sendUnasked(Path::OneToMany, 2);
}

// An MMS is the same message by its subject and its package's bytes: a
// package of another frame under the same subject and file name goes
// unasked; the first package's bytes under another file name are asked
// about.
TEST_F(SendAgainHistory, AnMmsIsTheSameMessageByItsPackagesBytesNotByItsSubjectOrFile)
{
    openMms(u"通知.tms"_s, u"明天开会"_s, FirstNumbers);
    startCounting(Path::Mms);
    sendUnasked(Path::Mms, 1);

    // Another frame, the same subject and file name: another message.
    openMms(u"通知.tms"_s, u"后天开会"_s, FirstNumbers);
    const std::map<QString, int> second = sendUnasked(Path::Mms, 2);

    // The first package's bytes under another name: the same message.
    openMms(u"会议.tms"_s, u"明天开会"_s, FirstNumbers);
    const QStringList boxes = press(Path::Mms, {QMessageBox::Cancel});
    ASSERT_EQ(boxes.size(), 1) << boxes.join(u'|').toStdString();
    EXPECT_EQ(boxes[0], u"接收号码中有3个号码已发送成功同一内容的彩信,重发时会再收到一次。"
                        u"\r\r“是”全部重发,“否”不重发这3个号码,“取消”不发送。"_s);
    EXPECT_EQ(taken(Path::Mms), second);
}

// With the setting that empties the receivers after a send off, a job that
// stopped before its end takes off the page only the receivers the service
// took: the one whose reply was lost may have had it and stays, as do those
// never posted. The job stops when its resume file cannot be written again
// (as on a full disk) once ten receivers are answered.
TEST_F(SendAgainHistory, WithoutEmptyingAStoppedJobLeavesOnThePageWhatMayHaveArrived)
{
    ASSERT_FALSE(SystemConfig.bAutoClearMobile);
    QStringList numbers;
    for (int i = 1; i <= 12; ++i)
        numbers.append(u"139000000%1"_s.arg(i, 2, 10, QLatin1Char('0')));
    FaultyForwarder forwarder(service.port());
    NetTestGuard::target(forwarder.port());
    forwarder.aim(ForwarderFault::loseReply(2, "api/send.aspx"));
    openPath(Path::OneToMany, numbers);
    ASSERT_FALSE(HasFatalFailure());
    // The resume file is written whole at the start and again when its
    // count grows a digit: at the tenth receiver answered, which fails.
    int catchWrites = 0;
    platform::SetFileFault([&catchWrites](const QString &path, platform::FileAccess access) {
        if (access != platform::FileAccess::Write || QFileInfo(path).fileName() != u"SendCatch.ini"_s)
            return 0;
        return ++catchWrites == 2 ? ENOSPC : 0;
    });
    const auto noFault = qScopeGuard([] { platform::SetFileFault({}); });
    PushMessageBoxAnswer(QMessageBox::Yes);
    page->ui->b_Send->click();
    ASSERT_TRUE(waitUntil([&] { return !page->JobRunning() && page->ui->b_Send->isEnabled(); }));
    platform::SetFileFault({});
    const std::map<QString, int> times = service.timesTaken();
    for (int i = 0; i < numbers.size(); ++i)
        EXPECT_EQ(times.count(numbers[i]) ? times.at(numbers[i]) : 0, i < 10 ? 1 : 0) << numbers[i].toStdString();
    EXPECT_EQ(*page->MsgSender()->GetSection(SSmsMobiles), (QStringList{numbers[1], numbers[10], numbers[11]}));
}

// A one-to-many job in one request whose reply is lost: the service may
// have taken all of it, and nothing failed: the end box and the status bar
// say so, not "发送失败:".
TEST_F(SendAgainHistory, AJobWhoseOnlyFaultIsALostReplyIsNotHeadedAsFailed)
{
    SystemConfig.bSetSpeed = false;
    FaultyForwarder forwarder(service.port());
    NetTestGuard::target(forwarder.port());
    forwarder.aim(ForwarderFault::loseReply(1, "api/send.aspx"));
    openPath(Path::OneToMany, FirstNumbers);
    if (HasFatalFailure())
        return;
    const QStringList boxes = press(Path::OneToMany, {QMessageBox::No});
    ASSERT_EQ(boxes.size(), 1) << boxes.join(u'|').toStdString();
    EXPECT_EQ(boxes[0], u"发送短信完毕: \r\r3条未收到应答,可能已送达,重发前会询问\r\r是否查看详细信息？"_s);
    EXPECT_EQ(page->PanelText(5), u"0"_s);
    EXPECT_EQ(page->PanelText(7), u"0"_s);
    EXPECT_EQ(page->PanelText(8), u"3条未收到应答,可能已送达"_s);
}

// With the setting that empties the receivers after a send, a job leaves on
// the page the receivers the service refused, after a job that ran to its
// end as after one that stopped; those taken, or possibly taken, go.
TEST_F(SendAgainHistory, EmptyingTheReceiversAfterASendKeepsThoseNotTaken)
{
    SystemConfig.bAutoClearMobile = true;
    const auto restore = qScopeGuard([] { SystemConfig.bAutoClearMobile = false; });
    FaultyForwarder forwarder(service.port());
    NetTestGuard::target(forwarder.port());
    // the second request's reply lost, the third refused by the service
    forwarder.aim(ForwarderFault::loseReply(2, "api/send.aspx"));
    openPath(Path::OneToMany, FirstNumbers + QStringList{NewNumber});
    if (HasFatalFailure())
        return;
    service.failNext(u"api/send.aspx"_s, FakeFailure::resultCode(u"-1"_s, u"余额不足"_s));
    // the first request is refused; then taken, lost, taken
    press(Path::OneToMany, {QMessageBox::No});
    EXPECT_EQ(*page->MsgSender()->GetSection(SSmsMobiles), QStringList{FirstNumbers[0]});
}

// 否 left out 40 receivers that had the message and sent the other 2: every
// path's status line says so beside the reply, not only "成功 2"; the sheet
// sender's rows left out read "已发送过,未重发". A send that left nobody out says
// nothing of it.
TEST_F(SendAgainHistory, TheStatusLineSaysHowManyNoLeftOut)
{
    SystemConfig.SendSpeed = 100; // one request a page's job
    QStringList forty;
    for (int i = 0; i < 40; ++i)
        forty.append(QString::number(13988880100LL + i));
    const QStringList two{u"13988880001"_s, u"13988880002"_s};
    const QString note = u"40个号码已发送过或可能已送达,未重发"_s;
    const auto times = [](const std::map<QString, int> &taken, const QString &number) {
        const auto found = taken.find(number);
        return found == taken.end() ? 0 : found->second;
    };
    for (const Path path : {Path::OneToMany, Path::OneToOne, Path::Sheet, Path::Mms}) {
        SCOPED_TRACE(PathNames[int(path)]);
        const bool mms = path == Path::Mms;
        auto logs = db::TVqDBHelper::Instance()->Logs()->CreateDatabaseAccess();
        logs->ExecuteNonQuery(u"delete from 短信发送表"_s);
        logs->ExecuteNonQuery(u"delete from 彩信发送表"_s);
        openPath(path, forty);
        ASSERT_FALSE(HasFatalFailure());
        press(path, {QMessageBox::No});
        const auto before = service.timesTaken(mms);

        openPath(path, forty + two);
        ASSERT_FALSE(HasFatalFailure());
        const QStringList boxes = press(path, {QMessageBox::No, QMessageBox::No});
        ASSERT_EQ(boxes.size(), 2) << boxes.join(u'|').toStdString();
        EXPECT_TRUE(boxes[0].contains(u"“否”不重发这40个号码"_s)) << boxes[0].toStdString();
        const auto after = service.timesTaken(mms);
        for (const QString &m : two)
            EXPECT_EQ(times(after, m), times(before, m) + 1) << m.toStdString();
        EXPECT_EQ(times(after, forty[0]), times(before, forty[0])) << "否";
        EXPECT_TRUE(statusReply(path).endsWith(u"；"_s + note)) << statusReply(path).toStdString();
        if (!mms && path != Path::Sheet) {
            // At the main window's default width the line is wider than its
            // panel: the panel's tip tells it whole.
            QLabel *line = statusLine();
            ASSERT_TRUE(waitUntil([&] { return line->isVisible(); }));
            EXPECT_GT(line->fontMetrics().horizontalAdvance(line->text()), line->contentsRect().width());
            QToolTip::hideText();
            QHelpEvent tip(QEvent::ToolTip, QPoint(4, 4), line->mapToGlobal(QPoint(4, 4)));
            QApplication::sendEvent(line, &tip);
            EXPECT_EQ(QToolTip::text(), line->text());
            QToolTip::hideText();
        }
        if (path == Path::Sheet) {
            const QStringList marks = sheetForm->SrcResult();
            EXPECT_EQ(marks.count(u"已发送过,未重发"_s), 40);
            EXPECT_EQ(marks.mid(40), (QStringList{u"成功"_s, u"成功"_s}));
        }

        openPath(path, {u"13988880003"_s});
        ASSERT_FALSE(HasFatalFailure());
        press(path, {QMessageBox::No});
        EXPECT_FALSE(statusReply(path).contains(u"未重发"_s)) << statusReply(path).toStdString();
    }
}

// Hand-run: compose_tests --gtest_also_run_disabled_tests
// --gtest_filter='SendAgainHistory.*Benchmark*'. A history of 1,000,000 rows: 100,000 numbers
// sent the job's text within the last hour (one in ten may have arrived),
// 900,000 older rows of other texts and of the same text. A job of the
// 100,000 numbers asks, one text for all and a text of its own for each.
TEST_F(SendAgainHistory, DISABLED_Benchmark_AHundredThousandReceiversAgainstAMillionRows)
{
    const QString file = db::TVqDBHelper::Instance()->Logs()->FileName();
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
    const char *sql =
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 999999) "
        "INSERT INTO 短信发送表(手机号码, 机主姓名, 短信类型, 发送内容, 提交时间, 发送结果, 定时时间, 短信模式, 段数) "
        "SELECT printf('139%08d', i % 100000), '', '行业短信', "
        "CASE WHEN i < 100000 OR i % 9 = 0 THEN '明天开会' ELSE '通知第' || (i / 1000) || '条' END, "
        "CASE WHEN i < 100000 THEN strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime', '-' || (i % 3600) || ' seconds') "
        "ELSE strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime', '-' || (2 + i % 28) || ' days') END, "
        "CASE WHEN i % 10 = 3 THEN '发送失败:未收到应答:接收数据失败(可能已送达)' ELSE '发送短信成功' END, "
        "'', '一对多', 1 FROM n";
    char *error = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << error;
    sqlite3_close(db);

    QStringList numbers;
    for (int i = 0; i < 100000; ++i)
        numbers.append(u"139%1"_s.arg(i, 8, 10, QChar(u'0')));
    QStringList ownTexts;
    for (int i = 0; i < numbers.size(); ++i)
        ownTexts.append(u"尾号%1家长您好"_s.arg(i));
    const struct
    {
        const char *name;
        QStringList messages;
    } jobs[] = {{"one text", {u"明天开会"_s}}, {"a text each", ownTexts}};
    for (const auto &job : jobs) {
        TakeShownMessageBoxes();
        PushMessageBoxAnswer(QMessageBox::No);
        QElapsedTimer t;
        t.start();
        qint64 read = 0;
        const std::optional<QList<bool>> leftOut = compose::AskPageSendAgain(
            [&] {
                auto history = db::TVqSentHistory::ReadSms(db::TVqDBHelper::Instance()->Logs(), job.messages,
                                                           compose::SentHistorySince());
                read = t.elapsed();
                return history;
            },
            numbers, job.messages, u"短信"_s);
        const qint64 ms = t.elapsed();
        std::printf("%s: asked in %lld ms (the history read in %lld ms; %lld boxes, %lld left out)\n", job.name, ms, read,
                    qlonglong(TakeShownMessageBoxes().size()), qlonglong(leftOut ? leftOut->count(true) : -1));
    }
}

} // namespace
