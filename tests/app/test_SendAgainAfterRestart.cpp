// SPDX-License-Identifier: GPL-3.0-or-later
// The program sends a message from its SMS page and quits; started again in
// the same folder, the same message to the same receivers and a new one is
// asked about, and 否 sends the new receiver alone. A day later (the clock
// moved) the same send goes to everyone unasked. Counted at the fake service.
#include "ProgramWindowsFixture.h"

#include "db_Access.h"
#include "db_Vorqline.h"
#include "ui_Base.h"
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

class SendAgainAfterRestart : public vq::test::ProgramWindowsFixture
{
protected:
    // Types `numbers` and the text on the SMS page and presses 发送短信: its
    // confirmation 是, then `answers`; the boxes shown after the confirmation.
    static QStringList send(const QStringList &numbers, const QList<QMessageBox::StandardButton> &answers)
    {
        named<QAction>(smsPage(), "mi_ClearAll")->trigger();
        for (const QString &n : numbers)
            named<QComboBox>(smsPage(), "cb_NewReceiver")->setEditText(n);
        named<QPlainTextEdit>(smsPage(), "m_Content")->setPlainText(Text);
        vq::TakeShownMessageBoxes();
        vq::PushMessageBoxAnswer(QMessageBox::Yes);
        for (const auto answer : answers)
            vq::PushMessageBoxAnswer(answer);
        QTest::mouseClick(named<QPushButton>(smsPage(), "b_Send"), Qt::LeftButton);
        EXPECT_TRUE(waitUntil(
            [] { return named<QPushButton>(smsPage(), "b_Send")->isEnabled() && !smsPage()->JobRunning(); }, 30000));
        QStringList texts = shownTexts();
        if (!texts.isEmpty())
            texts.removeFirst();
        return texts;
    }

    std::map<QString, int> taken() const
    {
        std::map<QString, int> times{{First[0], 0}, {First[1], 0}, {Added, 0}};
        for (const auto &[number, count] : service.timesTaken())
            times[number] += count;
        return times;
    }
};

TEST_F(SendAgainAfterRestart, TheSameMessageAfterARestartIsAskedAboutForADay)
{
    runProgram([&] {
        const QStringList boxes = send(First, {QMessageBox::No});
        EXPECT_EQ(boxes.size(), 1) << boxes.join(u'|').toStdString();
    });
    ASSERT_EQ(taken(), (std::map<QString, int>{{First[0], 1}, {First[1], 1}, {Added, 0}}));

    const auto realClock = qScopeGuard([] { vq::SetManualClock(false); });
    runProgram([&] {
        QStringList boxes = send(First + QStringList{Added}, {QMessageBox::No, QMessageBox::No});
        ASSERT_EQ(boxes.size(), 2) << boxes.join(u'|').toStdString();
        EXPECT_EQ(boxes[0], u"接收号码中有2个号码已发送成功同一内容的短信,重发时会再收到一次。"
                            u"\r\r“是”全部重发,“否”不重发这2个号码,“取消”不发送。"_s);
        EXPECT_EQ(taken(), (std::map<QString, int>{{First[0], 1}, {First[1], 1}, {Added, 1}}));

        vq::SetManualClock(true);
        vq::AdvanceClock(25LL * 3600 * 1000);
        boxes = send(First + QStringList{Added}, {QMessageBox::No});
        ASSERT_EQ(boxes.size(), 1) << boxes.join(u'|').toStdString();
        EXPECT_FALSE(boxes[0].startsWith(u"接收号码中有"_s)) << boxes[0].toStdString();
        EXPECT_EQ(taken(), (std::map<QString, int>{{First[0], 2}, {First[1], 2}, {Added, 2}}));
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
