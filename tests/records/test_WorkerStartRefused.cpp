// SPDX-License-Identifier: GPL-3.0-or-later
// The records windows when the system makes no thread for their work: the
// work is not done, the user reads why, the list keeps what it listed, an
// import imports nothing, and nothing waits for the worker that never came.

#include "AddressBookFixture.h"
#include "HistoryFixture.h"

#include "Named.h"
#include "NoHang.h"
#include "SentCauses.h"
#include "ui_Base.h"
#include "ui_CardImpDlg.h"
#include "ui_ErrorPhoneForm.h"
#include "ui_History.h"
#include "ui_ImpSelect.h"
#include "ui_SentListBrowser.h"
#include "ui_ui_CardImpDlg.h"
#include "ui_ui_ErrorPhoneForm.h"
#include "ui_ui_ImpSelect.h"
#include "ui_ui_SentListBrowser.h"
#include "ut_Base.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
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
        auto *b = new TVqSentListBrowser(&holder);
        b->DisplayFields() = {u"手机号码"_s, u"发送结果"_s};
        shownList(holder, b, int(vq::test::SentCauseResults(false).size()));
        return b;
    }
    // `b` in `holder`, shown, listing the SMS records above (`listed` rows
    // of them).
    void shownList(QDialog &holder, TUIListBrowser *b, int listed)
    {
        const auto causes = vq::test::SentCauseResults(false);
        for (size_t i = 0; i < causes.size(); ++i)
            sms(u"t"_s, u"2015-01-02 10:00:00"_s, u"1390000%1"_s.arg(i, 4, 10, QChar(u'0')), causes[i].result);
        rows = listed;
        (new QVBoxLayout(&holder))->addWidget(b);
        holder.show();
        b->Load(u"提交时间 >= '2015-01-02'"_s);
        EXPECT_TRUE(waitLoaded(*b));
        EXPECT_EQ(b->RowCount(), rows);
        // the load's worker has handed its rows over; its thread ends after
        // that, before a test aims a fault at the next start
        EXPECT_TRUE(waitFor([] { return vq::RunningWorkers() == 0; }));
        vq::TakeShownMessageBoxes();
    }
    // What the list shows, row by row, its cells joined by "|".
    static QStringList shownRows(TUIListBrowser &b)
    {
        QStringList out;
        for (int r = 0; r < b.RowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < b.DisplayFields().size(); ++c)
                cells.append(b.ShownText(r, c));
            out.append(cells.join(u'|'));
        }
        return out;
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
// the list is not left loading, and the next load lists what it finds. The
// send records list every row; the history groups them into lines and
// words its own caption (a caption of its own must not hide the failure).
struct RefusedListLoad
{
    const char *name;
    std::function<TUIListBrowser *(QDialog &holder)> make; // columns set
    int listed;                                            // of the rows above
    QString afterNextLoad;                                 // the row of 2015-01-03
};

TEST_F(WorkerStartRefused, AListLoadWithoutAThreadSaysWhyAndKeepsTheRowsItListed)
{
    const RefusedListLoad lists[] = {
        {"the send records",
         [](QDialog &holder) {
             auto *b = new TVqSentListBrowser(&holder);
             b->DisplayFields() = {u"手机号码"_s, u"发送结果"_s};
             return static_cast<TUIListBrowser *>(b);
         },
         int(vq::test::SentCauseResults(false).size()), u"发送记录(共1条符合条件的记录)"_s},
        {"the history",
         [](QDialog &holder) {
             auto *h = new TUIHistory(&holder);
             h->DisplayFields() = {u"发送内容"_s, u"总数量"_s};
             h->SpecifyFields = TUIHistory::LiveFields();
             return static_cast<TUIListBrowser *>(h);
         },
         1, u"发送记录(共1条符合条件的记录,总条数：1,成功条数：0,失败条数：1)"_s},
    };
    for (const RefusedListLoad &list : lists) {
        SCOPED_TRACE(list.name);
        vq::test::execute(*logs, u"delete from 短信发送表"_s);
        QDialog holder;
        TUIListBrowser *b = list.make(holder);
        shownList(holder, b, list.listed);
        const QStringList before = shownRows(*b);
        sms(u"t"_s, u"2015-01-03 10:00:00"_s, u"13811112222"_s, u"0"_s);

        vq::FailNextWorkerStart();
        b->Load(u"提交时间 >= '2015-01-03'"_s);
        ASSERT_TRUE(waitLoaded(*b)) << "the list waits for a load whose worker never started";
        EXPECT_EQ(b->RowCount(), rows);
        EXPECT_EQ(shownRows(*b), before);
        EXPECT_EQ(b->CaptionText(), u"发送记录(加载失败: 无法启动后台任务:系统资源不足,请关闭一些程序后重试)"_s);
        EXPECT_FALSE(b->ui->tb_StopLoad->isVisible());
        EXPECT_EQ(shownTexts(), QStringList{NoThread});
        EXPECT_EQ(vq::RunningWorkers(), 0);

        b->Load(u"提交时间 >= '2015-01-03'"_s);
        // the caption while it loads (the worker's figure comes through the
        // window's events, served only below) names no part of the program
        EXPECT_EQ(b->CaptionText(), u"正在加载数据, 请稍候..."_s);
        ASSERT_TRUE(waitLoaded(*b));
        EXPECT_EQ(b->RowCount(), 1);
        EXPECT_EQ(b->CaptionText(), list.afterNextLoad);
        EXPECT_TRUE(shownTexts().isEmpty());
    }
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


// The imports when the system makes no thread for their work: nothing is
// imported, the user reads why, the window gives its buttons back and can
// be closed, and the next press imports.
class ImportWithoutAThread : public vq::test::AddressBookTest
{
protected:
    QString anyFile()
    {
        const QString path = folder.path() + u"any.txt"_s;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("call 13800000001 or 13900000002\n");
        return path;
    }
};

// The import chooser's two imports of a file, each on a worker: the fixed
// format's workbook and any file's numbers.
struct ChooserImport
{
    const char *name;
    const char *option; // the radio button's name
    QString file;   // as the file dialog answers
    QString group;  // the target group
    int imported;   // by the next press
    QList<QMessageBox::StandardButton> answers; // of the next press's questions
};

TEST_F(ImportWithoutAThread, TheChoosersImportsImportNothingAndSayWhy)
{
    groups({u"客户"_s});
    const ChooserImport imports[] = {
        {"固定格式的文件", "rb_Standard", vq::test::testData(u"sheets/fixture.xls"_s), u"客户"_s, 2,
         {QMessageBox::Yes}}, // the invalid number deleted
        {"任意格式的文件", "rb_Ang", anyFile(), u"新组"_s, 2, {}},
    };
    for (const ChooserImport &import : imports) {
        SCOPED_TRACE(import.name);
        TVqImpSelect dlg;
        dlg.show();
        vq::test::named<QRadioButton>(&dlg, import.option)->click();
        dlg.ui->GroupSelector->setCurrentText(import.group);
        vq::TakeShownMessageBoxes();
        ASSERT_TRUE(waitFor([] { return vq::RunningWorkers() == 0; })); // the last import's thread has ended

        vq::FailNextWorkerStart();
        vq::PushFileDialogAnswer(import.file);
        dlg.ui->b_Imp->click();
        ASSERT_TRUE(waitFor([&] { return !dlg.Importing(); })) << "the window waits for an import that never started";
        QCoreApplication::processEvents();
        EXPECT_EQ(shownTexts(), QStringList{NoThread});
        EXPECT_EQ(dlg.ui->P_Caption->text(), NoThread);
        EXPECT_TRUE(dlg.ui->b_Imp->isEnabled());
        EXPECT_EQ(countIn(import.group), 0);
        EXPECT_EQ(vq::RunningWorkers(), 0);

        for (QMessageBox::StandardButton answer : import.answers)
            vq::PushMessageBoxAnswer(answer);
        vq::PushFileDialogAnswer(import.file);
        dlg.ui->b_Imp->click();
        ASSERT_TRUE(waitFor([&] { return !dlg.Importing(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(countIn(import.group), import.imported);
        EXPECT_FALSE(shownTexts().contains(NoThread));
        dlg.close();
        EXPECT_FALSE(dlg.isVisible());
    }
}

// The contact import reads the chosen sheet on a worker, then imports on
// another: without a thread the read shows nothing and says why, and the
// next choice of the file reads it; the import imports nothing, keeps the
// rows read and the columns chosen, and the next 开始导入 imports them.
TEST_F(ImportWithoutAThread, TheContactImportReadsAndImportsNothingAndSaysWhy)
{
    groups({u"客户"_s});
    const QString file = vq::test::testData(u"sheets/fixture.xlsx"_s);
    TVqCardImpDlg dlg;
    dlg.show();

    vq::FailNextWorkerStart();
    vq::PushFileDialogAnswer(file);
    dlg.ui->b_BrowseFile->click();
    EXPECT_FALSE(dlg.Reading()) << "the window waits for a read that never started";
    EXPECT_EQ(shownTexts(), QStringList{NoThread});
    EXPECT_FALSE(dlg.ui->l_Reading->isVisible());
    EXPECT_FALSE(dlg.ui->b_StopRead->isVisible());
    EXPECT_TRUE(dlg.ui->b_BrowseFile->isEnabled());
    EXPECT_EQ(dlg.ui->lv_SrcData->topLevelItemCount(), 0);
    EXPECT_EQ(vq::RunningWorkers(), 0);

    vq::PushFileDialogAnswer(file);
    dlg.ui->b_BrowseFile->click();
    ASSERT_TRUE(waitFor([&] { return !dlg.Reading(); }));
    EXPECT_EQ(dlg.MappedColumn(u"手机号码"_s), u"手机号码"_s);
    const int read = dlg.ui->lv_SrcData->topLevelItemCount();
    EXPECT_GT(read, 0);
    dlg.GroupSelector->setCurrentText(u"客户"_s);
    EXPECT_TRUE(shownTexts().isEmpty());
    ASSERT_TRUE(waitFor([] { return vq::RunningWorkers() == 0; })); // the read's thread has ended

    vq::FailNextWorkerStart();
    dlg.ui->b_Start->click();
    ASSERT_TRUE(waitFor([&] { return !dlg.Importing(); })) << "the window waits for an import that never started";
    EXPECT_EQ(shownTexts(), QStringList{NoThread});
    EXPECT_TRUE(dlg.ui->b_Start->isEnabled());
    EXPECT_TRUE(dlg.ui->b_Cancel->isEnabled());
    EXPECT_FALSE(dlg.ui->ProgressBar1->isVisible());
    EXPECT_EQ(dlg.ui->lv_SrcData->topLevelItemCount(), read);
    EXPECT_EQ(dlg.MappedColumn(u"手机号码"_s), u"手机号码"_s);
    EXPECT_EQ(countIn(u"客户"_s), 0);
    EXPECT_EQ(dlg.TotalImports, 0);
    EXPECT_EQ(vq::RunningWorkers(), 0);

    onNextModal<TErrorPhoneForm>([](TErrorPhoneForm *f) { f->ui->btnDelete->click(); });
    dlg.ui->b_Start->click();
    ASSERT_TRUE(waitFor([&] { return dlg.result() == QDialog::Accepted && !dlg.Importing(); }));
    EXPECT_EQ(countIn(u"客户"_s), 2);
    EXPECT_EQ(shownTexts().value(0), u"导入完毕, 共2条数据被导入\n1行未导入:1行手机号码为空\n1个异常号码已删除"_s);
}

} // namespace
