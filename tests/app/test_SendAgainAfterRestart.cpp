// SPDX-License-Identifier: GPL-3.0-or-later
// The program sends a message from its SMS page and its MMS page and quits;
// started again in the same folder, the same message to the same receivers
// and a new one is asked about on each page, and 否 sends the new receiver
// alone. A day later (the clock moved) the same send goes to everyone
// unasked. Counted at the fake service.
#include "ProgramWindowsFixture.h"

#include "../compose/MmsTestUtil.h"

#include "db_Access.h"
#include "db_Vorqline.h"
#include "ui_Base.h"
#include "ui_MmsSender.h"
#include "ui_SmsSender.h"
#include "ut_Consts.h"
#include "Named.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>

#include <map>

using namespace Qt::StringLiterals;
using vq::test::named;

namespace {

const QString Text = u"周五下午三点在三楼会议室开会，请准时参加。"_s;
const QStringList First{u"13900000001"_s, u"13900000002"_s};
const QString Added = u"13900000003"_s;

enum class Page { Sms, Mms };

class SendAgainAfterRestart : public vq::test::ProgramWindowsFixture
{
protected:
    // Puts `numbers` and the message on the page and presses its send
    // button: its confirmation 是, then `answers`; the boxes shown after the
    // confirmation.
    QStringList send(Page page, const QStringList &numbers, const QList<QMessageBox::StandardButton> &answers)
    {
        QAbstractButton *button = nullptr;
        std::function<bool()> running;
        if (page == Page::Sms) {
            named<QAction>(smsPage(), "mi_ClearAll")->trigger();
            for (const QString &n : numbers)
                named<QComboBox>(smsPage(), "cb_NewReceiver")->setEditText(n);
            named<QPlainTextEdit>(smsPage(), "m_Content")->setPlainText(Text);
            button = named<QPushButton>(smsPage(), "b_Send");
            running = [] { return smsPage()->JobRunning(); };
        } else {
            TVqMmsSender *mms = mmsPage();
            // the same package made again: the same bytes
            const QString package = folder.file(u"通知.tms"_s);
            vq::test::makePackage(package, {{3, Qt::blue, u"明天开会"_s}});
            mms->SetMmsPackage(package, u"通知"_s, false);
            named<QPushButton>(mms, "b_ClearMobile")->click();
            for (const QString &n : numbers)
                named<QComboBox>(mms, "cb_Input")->setEditText(n);
            button = named<QPushButton>(mms, "b_MmsSender");
            running = [mms] { return mms->JobRunning(); };
        }
        vq::TakeShownMessageBoxes();
        vq::PushMessageBoxAnswer(QMessageBox::Yes);
        for (const auto answer : answers)
            vq::PushMessageBoxAnswer(answer);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return button->isEnabled() && !running(); }));
        QStringList texts = shownTexts();
        if (!texts.isEmpty())
            texts.removeFirst();
        return texts;
    }

    std::map<QString, int> taken(Page page) const
    {
        std::map<QString, int> times{{First[0], 0}, {First[1], 0}, {Added, 0}};
        for (const auto &[number, count] : service.timesTaken(page == Page::Mms))
            times[number] += count;
        return times;
    }
};

TEST_F(SendAgainAfterRestart, TheSameMessageAfterARestartIsAskedAboutForADay)
{
    const Page pages[] = {Page::Sms, Page::Mms};
    runProgram([&] {
        for (const Page page : pages) {
            const QStringList boxes = send(page, First, {QMessageBox::No});
            EXPECT_EQ(boxes.size(), 1) << boxes.join(u'|').toStdString();
        }
    });
    for (const Page page : pages)
        ASSERT_EQ(taken(page), (std::map<QString, int>{{First[0], 1}, {First[1], 1}, {Added, 0}}));

    const auto realClock = qScopeGuard([] { vq::SetManualClock(false); });
    runProgram([&] {
        for (const Page page : pages) {
            SCOPED_TRACE(page == Page::Sms ? "SMS page" : "MMS page");
            const QString what = page == Page::Sms ? u"短信"_s : u"彩信"_s;
            const QStringList boxes = send(page, First + QStringList{Added}, {QMessageBox::No, QMessageBox::No});
            ASSERT_EQ(boxes.size(), 2) << boxes.join(u'|').toStdString();
            EXPECT_EQ(boxes[0], u"接收号码中有2个号码已发送成功同一内容的"_s + what
                                    + u",重发时会再收到一次。\r\r“是”全部重发,“否”不重发这2个号码,“取消”不发送。"_s);
            EXPECT_EQ(taken(page), (std::map<QString, int>{{First[0], 1}, {First[1], 1}, {Added, 1}}));
        }

        vq::SetManualClock(true);
        vq::AdvanceClock(25LL * 3600 * 1000);
        for (const Page page : pages) {
            SCOPED_TRACE(page == Page::Sms ? "SMS page, a day later" : "MMS page, a day later");
            const QStringList boxes = send(page, First + QStringList{Added}, {QMessageBox::No});
            ASSERT_EQ(boxes.size(), 1) << boxes.join(u'|').toStdString();
            EXPECT_FALSE(boxes[0].startsWith(u"接收号码中有"_s)) << boxes[0].toStdString();
            EXPECT_EQ(taken(page), (std::map<QString, int>{{First[0], 2}, {First[1], 2}, {Added, 2}}));
        }
    });
}

// A greeting a kill left in the post reads so after the next start, before
// any greeting starts the queue's sender; one taken but never posted goes
// back to the queue.
TEST_F(SendAgainAfterRestart, TheQueueClosesAGreetingAKillLeftInThePostAtStart)
{
    auto rows = [] {
        QStringList numbers, states, results;
        vq::db::TVqDBHelper::Instance()->Logs()->CreateDatabaseAccess()->ReadColumns(
            u"select 手机号码, 处理状态, 发送结果 from SMS记录表 order by 记录编号"_s, {&numbers, &states, &results});
        QStringList lines;
        for (qsizetype i = 0; i < numbers.size(); ++i)
            lines << numbers[i] + u' ' + states[i] + u' ' + results[i];
        return lines;
    };
    runProgram([&] {
        // what a kill leaves: one row in the post, one taken
        logs(u"insert into SMS记录表(手机号码, 发送内容, 处理状态, 发送结果) values('13900000001', '生日快乐', 1, '"_s
             + SSentMayHaveArrived + u"')"_s);
        logs(u"insert into SMS记录表(手机号码, 发送内容, 处理状态, 发送结果) values('13900000002', '生日快乐', 1, '')"_s);
    });
    QStringList seen;
    runProgram([&] { seen = rows(); });
    EXPECT_EQ(seen, (QStringList{u"13900000001 2 发送失败:发送中断(可能已送达)"_s, u"13900000002 0 "_s}));
}

} // namespace
