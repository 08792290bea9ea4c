// SPDX-License-Identifier: GPL-3.0-or-later
// The records windows when the system makes no thread for their work: the
// work is not done, the user reads why, the list keeps what it listed and
// nothing waits for the worker that never came.

#include "HistoryFixture.h"

#include "NoHang.h"
#include "SentCauses.h"
#include "ui_Base.h"
#include "ui_SentListBrowser.h"
#include "ui_ui_SentListBrowser.h"
#include "ut_Base.h"

#include <QCheckBox>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString NoThread = u"无法启动后台任务:系统资源不足,请关闭一些程序后重试"_s;

class WorkerStartRefused : public vq::test::HistoryTest
{
protected:
    // The SMS records of 2015-01-02 on: a row for every way a send ends,
    // numbered 13900000000 on in their order, shown; the first was sent.
    TVqSentListBrowser *shownRecords(QDialog &holder)
    {
        const auto causes = vq::test::SentCauseResults(false);
        for (size_t i = 0; i < causes.size(); ++i)
            sms(u"t"_s, u"2015-01-02 10:00:00"_s, u"1390000%1"_s.arg(i, 4, 10, QChar(u'0')), causes[i].result);
        rows = int(causes.size());
        auto *b = new TVqSentListBrowser(&holder);
        (new QVBoxLayout(&holder))->addWidget(b);
        holder.show();
        b->DisplayFields() = {u"手机号码"_s, u"发送结果"_s};
        b->Load(u"提交时间 >= '2015-01-02'"_s);
        EXPECT_TRUE(waitLoaded(*b));
        EXPECT_EQ(b->RowCount(), rows);
        vq::TakeShownMessageBoxes();
        return b;
    }
    static QStringList shownTexts()
    {
        QStringList texts;
        for (const vq::ShownMessageBox &box : vq::TakeShownMessageBoxes())
            texts.append(box.text);
        return texts;
    }
    static int checkedRows(const TUIListBrowser &b)
    {
        int n = 0;
        for (const TVqListItem &item : b.QueryResults())
            n += item.Checked() ? 1 : 0;
        return n;
    }

    int rows = 0;
};

// A load (here a narrower filter) whose worker cannot start lists the rows
// it listed before and says in its caption and a box why nothing new came;
// the list is not left loading, and the next load lists what it finds.
TEST_F(WorkerStartRefused, AListLoadWithoutAThreadSaysWhyAndKeepsTheRowsItListed)
{
    QDialog holder;
    TVqSentListBrowser *b = shownRecords(holder);
    const QString first = b->GetItem(0)->Value(u"手机号码"_s);
    sms(u"t"_s, u"2015-01-03 10:00:00"_s, u"13811112222"_s, u"0"_s);

    vq::FailNextWorkerStart();
    b->Load(u"提交时间 >= '2015-01-03'"_s);
    ASSERT_TRUE(waitLoaded(*b)) << "the list waits for a load whose worker never started";
    EXPECT_EQ(b->RowCount(), rows);
    EXPECT_EQ(b->GetItem(0)->Value(u"手机号码"_s), first);
    EXPECT_EQ(b->CaptionText(), u"发送记录(加载失败: 无法启动后台任务:系统资源不足,请关闭一些程序后重试)"_s);
    EXPECT_FALSE(b->ui->tb_StopLoad->isVisible());
    EXPECT_EQ(shownTexts(), QStringList{NoThread});
    EXPECT_EQ(vq::RunningWorkers(), 0);

    b->Load(u"提交时间 >= '2015-01-03'"_s);
    ASSERT_TRUE(waitLoaded(*b));
    EXPECT_EQ(b->RowCount(), 1);
    EXPECT_EQ(b->CaptionText(), u"发送记录(共1条符合条件的记录)"_s);
    EXPECT_TRUE(shownTexts().isEmpty());
}

// The 成功 and 失败 boxes read the rows' results on a worker, behind a box
// with 停止: without a thread for it no row is checked, the box is ticked
// off again as after 停止, the user reads why, and the window does not wait.
TEST_F(WorkerStartRefused, AResultBoxWithoutAThreadChecksNothingAndSaysWhy)
{
    QDialog holder;
    TVqSentListBrowser *b = shownRecords(holder);
    for (QCheckBox *box : {b->sui->cb_sucuess, b->sui->cb_failure}) {
        SCOPED_TRACE(box->text().toStdString());
        vq::FailNextWorkerStart();
        {
            const vq::test::NoHang bound("a result box whose worker never started");
            box->click();
        }
        EXPECT_EQ(checkedRows(*b), 0);
        EXPECT_FALSE(box->isChecked());
        EXPECT_EQ(shownTexts(), QStringList{NoThread});
        EXPECT_EQ(vq::RunningWorkers(), 0);
        // the next tick has its thread
        box->click();
        EXPECT_EQ(checkedRows(*b), box == b->sui->cb_sucuess ? 1 : rows - 1);
        box->click();
        EXPECT_EQ(checkedRows(*b), 0);
        EXPECT_TRUE(shownTexts().isEmpty());
    }
}

} // namespace
