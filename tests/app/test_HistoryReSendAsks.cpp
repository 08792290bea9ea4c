// SPDX-License-Identifier: GPL-3.0-or-later
// "历史" → a job's records, every row selected, "重发": rows that read sent
// are counted in the question ("N个号码已发送成功同一内容的短信"), and 否
// leaves them out, so the page's next send goes to the failed receivers
// alone. Counted at the fake service.
#include "ProgramWindowsFixture.h"

#include "ui_History.h"
#include "ui_SentListBrowser.h"
#include "ut_Consts.h"
#include "Named.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

#include <map>

using namespace Qt::StringLiterals;
using vq::test::named;

namespace {

const QString AskedText = u"您好，您本月的电费账单为126元，请于月底前缴纳"_s;
// The numbers are in ascending order and split into two batches of two, so mid(0, 2) is the
// refused pair and mid(2) the accepted pair throughout the test.
const QStringList AskedReceivers{u"13900030001"_s, u"13900030002"_s, u"13900030003"_s, u"13900030004"_s};

class HistoryReSend : public vq::test::ProgramWindowsFixture
{
};

TEST_F(HistoryReSend, SelectedRowsThatReadSentAreAskedAboutAndNoLeavesThemOut)
{
    runProgram([&] {
        SystemConfig.bAutoShowStats = false;
        // Two numbers go in each request, so four receivers make two requests and a single refusal
        // hits exactly half of the job.
        SystemConfig.bSetSpeed = true;
        SystemConfig.SendSpeed = 2;
        TVqSmsSender *page = smsPage();
        // one job: its first batch refused, its second taken
        QGuiApplication::clipboard()->setText(AskedReceivers.join(u"\r\n"_s));
        named<QAction>(page, "N8")->trigger();
        ASSERT_TRUE(waitUntil([&] { return page->MsgSender()->Count() == AskedReceivers.size(); }));
        named<QPlainTextEdit>(page, "m_Content")->setPlainText(AskedText);
        // Set before the click, and used up by one request: the first batch gets code 2, the
        // second goes through.
        service.failNext(u"api/send.aspx"_s, vq::test::FakeFailure::resultCode(u"2"_s, u"余额不足"_s));
        auto *button = named<QPushButton>(page, "b_Send");
        vq::PushMessageBoxAnswer(QMessageBox::Yes);
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return button->isEnabled() && !page->JobRunning(); }));
        ASSERT_EQ(service.sentMobiles(), AskedReceivers.mid(2));
        // Empties the page, so receivers found on it later can only have come from the resend.
        named<QAction>(page, "mi_ClearAll")->trigger();
        // Reading the texts also drops them; without this the first job's question would be
        // counted among those checked after the resend.
        shownTexts();

        // the job's records from "历史", all selected, sent again: 否
        named<QAction>(main(), "ActionSmsHistory")->trigger();
        auto *history = dynamic_cast<TUIHistory *>(currentPage());
        ASSERT_NE(history, nullptr);
        ASSERT_TRUE(waitUntil([&] { return !history->IsLoading() && history->RowCount() == 1; }));
        int listed = -1;
        // Registered before the double-click, because the modal window holds up that call until it
        // closes. A failed ASSERT in here leaves only the lambda, and listed then stays -1 or
        // short of 4, which the check after the double-click reports.
        whenModal<QDialog>(u"HistoryDetailWindow"_s, [&listed](QDialog *window) {
            auto *records = window->findChild<TVqSentListBrowser *>();
            ASSERT_NE(records, nullptr);
            ASSERT_TRUE(loaded(records));
            listed = records->RowCount();
            // the "全选" link
            emit named<QLabel>(records, "st_SelectAll")->linkActivated(u"#"_s);
            vq::PushMessageBoxAnswer(QMessageBox::No);
            QTest::mouseClick(named<QPushButton>(records, "r_Send"), Qt::LeftButton);
            // The window must be closed by now, or its modal loop would never return to the test.
            if (window->isVisible())
                window->reject();
        });
        auto *view = named<QTableView>(history, "lv_List");
        // visualRect gives viewport coordinates, so the mouse events go to the viewport and not to
        // the view itself.
        const QPoint at = view->visualRect(history->Model()->index(0, 1)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
        EXPECT_EQ(listed, AskedReceivers.size());
        const QStringList asked = shownTexts();
        ASSERT_EQ(asked.size(), 1) << asked.join(u" | "_s).toStdString();
        EXPECT_EQ(asked[0], u"选中的记录中有2个号码已发送成功同一内容的短信,重发时会再收到一次。\r\r"
                            u"“是”全部重发,“否”不重发这2个号码,“取消”不重发。"_s);

        // the page holds the refused receivers alone, and sends them
        ASSERT_TRUE(waitUntil([] { return currentPage() == book(); }));
        page = smsPage();
        QStringList held = *page->MsgSender()->GetSection(SSmsMobiles);
        // Sorted so that the comparison depends on which numbers are held, not on their order.
        held.sort();
        EXPECT_EQ(held, AskedReceivers.mid(0, 2));
        button = named<QPushButton>(page, "b_Send");
        vq::PushMessageBoxAnswer(QMessageBox::Yes);
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return button->isEnabled() && !page->JobRunning(); }));
        const std::map<QString, int> taken = service.timesTaken();
        // One delivery each: the first pair from the resend, the second from the original job. A 2
        // would mean 否 was ignored, a 0 that a refused number was lost; count comes first because
        // at throws for a missing key.
        for (const QString &m : AskedReceivers)
            EXPECT_EQ(taken.count(m) ? taken.at(m) : 0, 1) << m.toStdString();
        shownTexts();
    });
}

} // namespace
