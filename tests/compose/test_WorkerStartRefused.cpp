// SPDX-License-Identifier: GPL-3.0-or-later
// A send job whose worker the system makes no thread for: nothing goes,
// every receiver stays, the user reads why, the page is not left sending,
// and the next press sends them all.

#include "SmsPageFixture.h"

#include "MmsTestUtil.h"
#include "TestFiles.h"
#include "ui_Base.h"
#include "ui_FormExcel.h"
#include "ui_MmsSender.h"
#include "ui_SmsSender.h"
#include "ui_ui_FormExcel.h"
#include "ui_ui_MmsSender.h"
#include "ui_ui_SmsSender.h"
#include "ut_Base.h"
#include "ut_Consts.h"

#include <QApplication>
#include <QClipboard>
#include <QGroupBox>

#include <gtest/gtest.h>

#include <malloc.h>

using namespace Qt::StringLiterals;
using namespace vq;
using namespace vq::test;

namespace {

// Refuses a thread to one worker start and checks what the user is left with. In the three send
// tests, the list or sheet is filled first, old requests and boxes are cleared, and
// FailNextWorkerStart comes just before the click, so that the refusal falls on the send job and
// not on a worker of the setup. The boxes, the kept receivers and the service's recorded requests
// are then compared, and a second press without a refusal must deliver everything. The last test
// refuses the worker of a re-send and watches the heap instead.
const QString NoThread = u"无法启动后台任务:系统资源不足,请关闭一些程序后重试"_s;

class SendWithoutAThread : public SmsPageTest
{
protected:
    void TearDown() override
    {
        // Destroyed here because a member of the derived fixture would otherwise outlive the base
        // TearDown and go only with the fixture object. In the tests that make no form, the
        // pointer is null and reset does nothing.
        form.reset();
        SmsPageTest::TearDown();
    }

    // What the service was sent, as "number|text", by number.
    QStringList sent() const
    {
        // One request may carry several numbers joined by commas, so it is spread to a line per
        // number: mobiles "13800000001,13800000002" with content "通知" gives "13800000001|通知" and
        // "13800000002|通知".
        QStringList out;
        for (const auto &r : service.requests(u"api/send.aspx"_s)) {
            for (const QString &number : r.field(u"mobiles"_s).split(u','))
                out.append(number + u'|' + r.field(u"content"_s));
        }
        // Sorted so that the comparison does not depend on how the numbers were grouped into
        // requests or in which order these came.
        out.sort();
        return out;
    }
    // Taking the boxes also empties the record, so each call gives just the boxes shown since the
    // last one.
    static QStringList shownTexts()
    {
        QStringList texts;
        for (const ShownMessageBox &box : TakeShownMessageBoxes())
            texts.append(box.text);
        return texts;
    }

    std::unique_ptr<TVqFormExcel> form;
};

// Kept in ascending order: sentTo() follows it, and the tests compare it with sorted results.
const QStringList Numbers{u"13800000001"_s, u"13800000002"_s, u"13800000003"_s};

QStringList sentTo(const QString &text)
{
    QStringList out;
    for (const QString &n : Numbers)
        out.append(n + u'|' + text);
    return out;
}

TEST_F(SendWithoutAThread, TheSmsPageSendsNothingKeepsEveryReceiverAndSaysWhy)
{
    SystemConfig.bSetSpeed = true;
    SystemConfig.SendSpeed = 10;
    newPage();
    QApplication::clipboard()->setText(Numbers.join(u"\r\n"_s));
    page->ui->N8->trigger();
    ASSERT_TRUE(waitUntil([&] { return !page->ui->p_Stats->isVisibleTo(page.get()); }));
    page->ui->m_Content->setPlainText(u"通知"_s);
    // A precondition for the test: with an empty list, "nothing was sent" would prove nothing.
    ASSERT_EQ(section(SSmsMobiles), Numbers);
    service.clearRequests();
    TakeShownMessageBoxes();

    FailNextWorkerStart();
    PushMessageBoxAnswer(QMessageBox::Yes); // "是否确认要发送短信?"
    page->ui->b_Send->click();
    ASSERT_TRUE(waitUntil([&] { return page->ui->b_Send->isEnabled() && !page->JobRunning(); }))
        << "the page waits for a job whose worker never started";
    // The order counts: the user confirms first, and the refusal is told after that.
    EXPECT_EQ(shownTexts(), (QStringList{u"是否确认要发送短信?"_s, NoThread}));
    EXPECT_EQ(page->ui->StatusPanel8->text(), NoThread);
    EXPECT_EQ(section(SSmsMobiles), Numbers);
    EXPECT_EQ(page->ui->m_Content->toPlainText(), u"通知"_s);
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_EQ(RunningWorkers(), 0);

    // No refusal is set this time, so the worker starts. The answers are used in the order pushed,
    // first for the question, then for the summary.
    PushMessageBoxAnswer(QMessageBox::Yes);
    PushMessageBoxAnswer(QMessageBox::No); // the summary
    page->ui->b_Send->click();
    ASSERT_TRUE(waitUntil([&] { return page->ui->b_Send->isEnabled() && !page->JobRunning(); }));
    EXPECT_EQ(sent(), sentTo(u"通知"_s));
}

TEST_F(SendWithoutAThread, TheMmsPageSendsNothingKeepsEveryReceiverAndSaysWhy)
{
    newPage();
    page->ui->pg_Main->setCurrentWidget(page->ui->tab_Mms);
    TVqMmsSender *mms = page->MmsPage();
    const QString package = makePackage(folder.path() + u"活动.tms"_s, {{3, QColor(), u"周末活动"_s}});
    mms->SetMmsPackage(package, u"周末活动"_s, false);
    // Setting the whole number as the edit text is enough to add it; no button is pressed. The
    // list and the count in the title are checked next.
    for (const QString &n : Numbers)
        mms->ui->cb_Input->setEditText(n);
    ASSERT_EQ(*mms->MmsSender()->GetSection(SMmsMobiles), Numbers);
    ASSERT_EQ(mms->ui->gb_Mobiles->title(), u"接收号码列表(3)"_s);
    service.clearRequests();
    TakeShownMessageBoxes();

    FailNextWorkerStart();
    PushMessageBoxAnswer(QMessageBox::Yes); // "是否确认要发送彩信?"
    mms->ui->b_MmsSender->click();
    ASSERT_TRUE(waitUntil([&] { return mms->ui->b_MmsSender->isEnabled() && !mms->JobRunning(); }))
        << "the page waits for a job whose worker never started";
    EXPECT_EQ(shownTexts(), (QStringList{u"是否确认要发送彩信?"_s, NoThread}));
    EXPECT_EQ(*mms->MmsSender()->GetSection(SMmsMobiles), Numbers);
    EXPECT_EQ(mms->ui->gb_Mobiles->title(), u"接收号码列表(3)"_s);
    EXPECT_EQ(mms->ui->edt_MmsTitle->text(), u"周末活动"_s);
    EXPECT_TRUE(service.requests(u"SendMMS"_s).isEmpty());
    EXPECT_TRUE(mms->UnsentLines().isEmpty()); // no job to ask about at the quit
    EXPECT_EQ(RunningWorkers(), 0);

    PushMessageBoxAnswer(QMessageBox::Yes);
    PushMessageBoxAnswer(QMessageBox::No); // the summary
    mms->ui->b_MmsSender->click();
    ASSERT_TRUE(waitUntil([&] { return mms->ui->b_MmsSender->isEnabled() && !mms->JobRunning(); }));
    const auto requests = service.requests(u"SendMMS"_s);
    // All three receivers go in a single request. This must stop the test on failure, since
    // requests[0] is read next.
    ASSERT_EQ(requests.size(), 1);
    QStringList received = requests[0].field(u"Mos"_s).split(u',');
    received.sort();
    EXPECT_EQ(received, Numbers);
}

TEST_F(SendWithoutAThread, TheSheetSenderSendsNothingKeepsEveryRowAndSaysWhy)
{
    // The sheet has no header row: its first row is already a receiver, and the columns are picked
    // below as F1 and F2.
    QList<QStringList> sheet;
    for (const QString &n : Numbers)
        sheet.append({n, u"取件码"_s});
    const QString path = writeCsvSheet(folder.path(), sheet);
    form = std::make_unique<TVqFormExcel>();
    form->show();
    PushFileDialogAnswer(path);
    form->ui->b_Select->click();
    // The file is read after the click returns, so the columns are chosen only once reading has
    // ended.
    ASSERT_TRUE(waitUntil([&] { return !form->Reading(); }));
    form->ui->cb_ColumnMobiles->setCurrentText(u"F1"_s);
    form->ui->cb_ColumConents->setCurrentText(u"F2"_s);
    service.clearRequests();
    TakeShownMessageBoxes();

    FailNextWorkerStart();
    form->ui->b_Send->click();
    ASSERT_TRUE(waitUntil([&] { return form->ui->b_Send->isEnabled() && !form->Sending(); }))
        << "the form waits for a job whose worker never started";
    // This form asks nothing before it sends, so the refusal is the only box and no answer was
    // pushed for the press.
    EXPECT_EQ(shownTexts(), QStringList{NoThread});
    EXPECT_EQ(form->ui->p_Caption->text(), NoThread);
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_EQ(RunningWorkers(), 0);

    PushMessageBoxAnswer(QMessageBox::No); // the summary
    form->ui->b_Send->click();
    ASSERT_TRUE(waitUntil([&] { return form->ui->b_Send->isEnabled() && !form->Sending(); }));
    EXPECT_EQ(sent(), sentTo(u"取件码"_s));
}

// A re-send into a page that holds a large list lets the page's worker free
// what it held; without a thread for that worker the page frees it itself,
// before the re-send's receivers are shown, and nothing is kept.
TEST_F(SendWithoutAThread, AReSendFreesWhatThePageHeldAlsoWithoutAWorker)
{
    newPage();
    const int held = 50000;
    QStringList numbers, names, texts;
    for (int i = 0; i < held; ++i) {
        // Pads i to eight digits, so each number is distinct and eleven digits long: i = 42 gives
        // 13700000042.
        numbers.append(u"137%1"_s.arg(i, 8, 10, QChar(u'0')));
        names.append(u"客户%1"_s.arg(i));
        texts.append(u"旧通知%1"_s.arg(i));
    }
    ASSERT_TRUE(page->FillOneToOneReSend(numbers, names, texts));
    // The fill's own worker must be done before the heap is measured and before the next start is
    // refused.
    ASSERT_TRUE(waitUntil([] { return RunningWorkers() == 0; }));
    // Qt strings share their data between copies, so the test's lists could keep alive what the
    // page lets go. They are emptied before the baseline is read, or their own memory would count
    // as freed by the page.
    numbers.clear();
    names.clear();
    texts.clear();
    const auto heapKb = [] {
        // uordblks counts the bytes in use in malloc's arenas and hblkhd those in blocks mapped on
        // their own, where large lists can lie. Memory freed but not yet returned to the system is
        // left out.
        const struct mallinfo2 heap = mallinfo2();
        return long((heap.uordblks + heap.hblkhd) / 1024);
    };
    // In KB, so the drop of 16 * 1024 asked for below is 16 MB, about half of what the list holds.
    const long holding = heapKb();

    TakeShownMessageBoxes();
    FailNextWorkerStart();
    PushMessageBoxAnswer(QMessageBox::Yes); // the list held is replaced
    ASSERT_TRUE(page->FillOneToOneReSend(Numbers, {u"甲"_s, u"乙"_s, u"丙"_s}, {u"一"_s, u"二"_s, u"三"_s}));
    EXPECT_EQ(RunningWorkers(), 0);
    // 50,000 receivers with a number, a name and a text of their own hold
    // over 30 MB in the tree and the page's lists
    EXPECT_LT(heapKb(), holding - 16 * 1024) << "what the page held is still held";
    EXPECT_EQ(section(SSmsMobiles), Numbers);
    EXPECT_EQ(page->rcvtree->ChildCount(page->rcvtree->RootNode()), 3u);
    EXPECT_EQ(page->PanelText(3), u"3"_s);
    const QStringList shown = shownTexts();
    // Only the question about replacing the list appears: unlike a refused send, a refused
    // clean-up is not reported to the user.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().startsWith(u"短信页中已有50000个接收号码，重发将替换它们。"_s)) << shown.first().toStdString();
}

} // namespace
