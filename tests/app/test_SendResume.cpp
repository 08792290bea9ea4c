// SPDX-License-Identifier: GPL-3.0-or-later
// A crash in the middle of a large send: the program, started in its folder
// with automatic login, sends 5,000 numbers from its SMS page and is killed
// while the service holds a batch. The next start in the same folder offers
// the job again; taking the offer sends the rest, so that every number
// reaches the service and only the batch in flight reaches it twice. A
// resumed job killed again is offered again with what it had left.
#include "AutoLoginProgramTest.h"

#include "RecordWindows.h"
#include "ui_CardListBrowser.h"
#include "ui_SmsSender.h"
#include "db_Access.h"
#include "db_Schema.h"
#include "db_Vorqline.h"
#include "ut_Consts.h"
#include "ut_SmsSender.h"
#include "Named.h"

#include <QClipboard>
#include <QPlainTextEdit>
#include <QPushButton>

#include <set>

using namespace Qt::StringLiterals;
using vq::test::named;

namespace {

constexpr int Total = 5000;
constexpr int ResumeBatch = 200; // the page's batch size when no speed is set
constexpr int Held = 8;    // the batch of the first run whose answer never comes

QStringList numbers(int from, int count)
{
    QStringList list;
    for (int i = from; i < from + count; ++i)
        list.append(QString::number(13800000000LL + i));
    return list;
}

class SendResumeTest : public vq::test::AutoLoginProgramTest
{
protected:
    void SetUp() override
    {
        AutoLoginProgramTest::SetUp();
        vq::shell::RegisterRecordWindows();
    }

    // The next start in the folder: the main window with the page the login
    // puts on the screen, which is to offer the job with `left` numbers.
    TVqSmsSender *startAndTakeTheOffer(int left)
    {
        vq::PushMessageBoxAnswer(QMessageBox::Ok);
        create()->show();
        const bool offered =
            waitUntil([&] { return VqSmsSender && VqSmsSender->PanelText(3) == QString::number(left); });
        QStringList asked;
        for (const auto &box : vq::TakeShownMessageBoxes())
            asked.append(box.text);
        EXPECT_EQ(asked, QStringList{u"由于上一次意外退出,发送任务没有正常结束,还有"_s + QString::number(left)
                                     + u"个号码没有发送,是否重新加载此项任务?\r\r"
                                     u"退出时正在发送的200个号码(重新加载后排在最前)可能已经收到这条短信,重新发送时会再收到一次。"_s});
        if (!offered) {
            ADD_FAILURE() << "receivers on the page: "
                          << (VqSmsSender ? VqSmsSender->PanelText(3).toStdString() : "no page");
            return nullptr;
        }
        return VqSmsSender.data();
    }

    void sendAndClose(TVqSmsSender *page)
    {
        vq::PushMessageBoxAnswer(QMessageBox::Yes);
        named<QPushButton>(page, "b_Send")->click();
        ASSERT_TRUE(waitUntil([&] { return named<QPushButton>(page, "b_Send")->isEnabled() && !page->JobRunning(); }));
        EXPECT_FALSE(vq::TVqSmsLog::ISLogCatchExists()) << "a finished job is not offered again";
        vq::PushMessageBoxAnswer(QMessageBox::Yes);
        form->close();
    }

    // Every number reached the service once, those of the batches in
    // flight at a kill twice; the log holds a row for every message the
    // service took: each number once, those in flight at a kill once more
    // (their first row reads "may have arrived").
    void expectEveryNumberOnceBut(const QStringList &all, const QStringList &inFlight)
    {
        std::multiset<QString> reached;
        for (const auto &m : service.sentMessages())
            reached.insert(m.mobile);
        const std::set<QString> twice(inFlight.cbegin(), inFlight.cend());
        int lost = 0, repeated = 0;
        for (const QString &m : all) {
            const size_t times = reached.count(m);
            lost += times == 0;
            repeated += times != (twice.count(m) ? 2u : 1u);
        }
        EXPECT_EQ(lost, 0);
        EXPECT_EQ(repeated, 0) << "a number reached the service a wrong number of times";
        EXPECT_EQ(reached.size(), size_t(all.size() + inFlight.size()));
        EXPECT_EQ(column(u"select count(*) from 短信发送表"_s), QStringList{QString::number(all.size() + inFlight.size())});
        EXPECT_EQ(column(u"select count(*) from 短信发送表 where 发送结果 = "_s + vq::db::QuotedStr(SSentMayHaveArrived)),
                  QStringList{QString::number(inFlight.size())});
        EXPECT_EQ(column(u"select count(*) from (select distinct 手机号码 from 短信发送表)"_s),
                  QStringList{QString::number(all.size())});
    }

    static QStringList column(const QString &sql)
    {
        QStringList values;
        auto db = vq::db::TVqDBHelper::Instance()->Logs()->CreateDatabaseAccess();
        db->ReadColumns(sql, {&values});
        return values;
    }
};

TEST_F(SendResumeTest, KilledSendIsOfferedAtTheNextStartAndEveryNumberArrives)
{
    const QStringList all = numbers(0, Total);
    const QStringList inFlight = killedDuringBatch(Total, Held);
    ASSERT_EQ(inFlight, all.mid((Held - 1) * ResumeBatch, ResumeBatch));
    ASSERT_TRUE(vq::TVqSmsLog::ISLogCatchExists()) << "the killed job left no resume point";

    const int answered = (Held - 1) * ResumeBatch;
    TVqSmsSender *page = startAndTakeTheOffer(Total - answered);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(named<QPlainTextEdit>(page, "m_Content")->toPlainText(), u"会议通知\n明天九点"_s);
    EXPECT_EQ(*page->MsgSender()->GetSection(SSmsMobiles), all.mid(answered));
    // Every number has its row from the start: what the service answered
    // before the kill, the batch in flight (may have arrived), the rest
    // never sent. The resumed job answers those rows.
    auto reading = [](const QString &result) {
        return column(u"select 手机号码 from 短信发送表 where 发送结果 = '"_s + result + u"' order by 记录编号"_s);
    };
    EXPECT_EQ(reading(u"发送短信成功"_s), all.mid(0, answered));
    EXPECT_EQ(reading(SSentMayHaveArrived), inFlight);
    EXPECT_EQ(reading(u"发送失败:发送中断"_s), all.mid(answered + ResumeBatch));

    sendAndClose(page);
    expectEveryNumberOnceBut(all, inFlight);
    EXPECT_EQ(reading(u"发送短信成功"_s).size(), all.size());
}

TEST_F(SendResumeTest, ResumedSendKilledAgainIsOfferedAgainWithWhatItHadLeft)
{
    const QStringList all = numbers(0, Total);
    const QStringList first = killedDuringBatch(Total, Held);
    ASSERT_EQ(first, all.mid((Held - 1) * ResumeBatch, ResumeBatch));
    const int left = Total - (Held - 1) * ResumeBatch;
    // The second program takes the offer and dies in batch 5 of the rest.
    const QStringList second = killedDuringBatch(left, 5, true);
    ASSERT_EQ(second, all.mid((Held - 1) * ResumeBatch + 4 * ResumeBatch, ResumeBatch));

    TVqSmsSender *page = startAndTakeTheOffer(left - 4 * ResumeBatch);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(*page->MsgSender()->GetSection(SSmsMobiles), all.mid((Held - 1) * ResumeBatch + 4 * ResumeBatch));
    sendAndClose(page);
    expectEveryNumberOnceBut(all, first + second);
}

} // namespace
