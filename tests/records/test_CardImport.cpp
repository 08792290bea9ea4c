// SPDX-License-Identifier: GPL-3.0-or-later
// The contact import over the fixture workbooks and texts: column guesses,
// header on and off, target and sub-groups, rows without a number, the review
// of invalid numbers touching only the import's rows, and duplicates.
#include "AddressBookFixture.h"
#include "AddressSpaceCap.h"
#include "ContactWorkbook.h"

#include "../db/NotedWorkbook.h"
#include "../db/SheetFixtures.h"
#include "../db/WideWorkbook.h"
#include "CardImport.h"
#include "FileDialogListing.h"
#include "Gbk.h"
#include "ReadProbe.h"
#include "WaitUntil.h"
#include "WindowHold.h"
#include "Screenshot.h"
#include "ui_CardImpDlg.h"
#include "ui_ErrorPhoneForm.h"
#include "ui_ImpSelect.h"
#include "ui_ui_CardImpDlg.h"
#include "ui_ui_ErrorPhoneForm.h"
#include "ui_ui_ImpSelect.h"

#include "XlsWriter.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace vq::cards;

namespace {

class CardImportTest : public vq::test::AddressBookTest
{
protected:
    std::unique_ptr<vq::db::TDBDatabaseAccess> access()
    {
        return vq::db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess();
    }
    ImportPlan guessPlan(const ImportSource &source, const QString &target)
    {
        ImportPlan plan;
        for (const QString &c : {u"类别"_s, u"手机号码"_s, u"姓名"_s, u"备注信息"_s, u"阳历生日"_s}) {
            const QString s = GuessColumn(c, source.Columns);
            plan.Map.append({c, s.isEmpty() ? -1 : int(source.Columns.indexOf(s))});
        }
        plan.TargetGroup = target;
        return plan;
    }
    // a GBK comma text and a tab text with the first sheet of the workbooks
    QString writeText(const QString &name, QChar separator)
    {
        QString text;
        for (const QStringList &row : vq::test::sheets::firstSheet(true)) {
            QStringList cells;
            for (QString c : row)
                cells.append(c.contains(u'\n') || c.contains(u'"') || c.contains(separator)
                                 ? u'"' + c.replace(u"\""_s, u"\"\""_s) + u'"'
                                 : c);
            text += cells.join(separator) + u"\r\n"_s;
        }
        const QString path = folder.path() + name;
        vq::test::sheets::writeBytes(path, vq::gbk::encode(text));
        return path;
    }
};

struct FixtureCase
{
    const char *name;
    bool header;
};

TEST_F(CardImportTest, EveryFixtureKindImportsItsNumbersIntoTheTargetGroup)
{
    const QStringList files{vq::test::testData(u"sheets/fixture.xlsx"_s), vq::test::testData(u"sheets/fixture.xls"_s),
                            vq::test::testData(u"sheets/fixture-gnumeric.xls"_s), writeText(u"gbk.csv"_s, u','),
                            writeText(u"tab.txt"_s, u'\t')};
    // the user's own schema file beside a text source stays as it is
    const QString schema = folder.path() + u"SCHEMA.INI"_s;
    vq::test::sheets::writeBytes(schema, "[mine.txt]\r\nFormat=TabDelimited\r\n");
    int group = 0;
    for (const QString &file : files) {
        for (bool header : {true, false}) {
            SCOPED_TRACE(file.toStdString() + (header ? " header" : " no header"));
            ImportSource source;
            QString error;
            ASSERT_TRUE(source.Open(file, &error)) << error.toStdString();
            ASSERT_FALSE(source.Sheets.isEmpty());
            ASSERT_TRUE(source.Load(source.Sheets.first(), header, &error)) << error.toStdString();
            ASSERT_EQ(source.Columns.size(), 6); // tab texts keep their columns
            ImportPlan plan;
            if (header) {
                plan = guessPlan(source, u"G"_s + QString::number(++group));
                EXPECT_EQ(plan.Map.at(1).second, 1);
                EXPECT_EQ(plan.Map.at(2).second, 0);
                EXPECT_EQ(plan.Map.at(3).second, 5);
            } else {
                EXPECT_EQ(source.Columns.first(), u"F1"_s);
                plan.Map = {{u"手机号码"_s, 1}, {u"姓名"_s, 0}};
                plan.TargetGroup = u"G"_s + QString::number(++group);
            }
            auto db = access();
            const ImportResult r = ImportRows(*db, source.Rows, plan);
            // the empty row and 王五 without a number are left out; without a
            // header the header row comes in as a contact
            EXPECT_EQ(r.Inserted, header ? 3 : 4);
            EXPECT_EQ(countIn(plan.TargetGroup), r.Inserted);
            EXPECT_EQ(col(u"select 手机号码 from 名片信息表 where 类别 = '"_s + plan.TargetGroup +
                          u"' and 姓名 = '张三'"_s),
                      QStringList{u"13800138000"_s});
            const QList<InvalidNumber> bad = FindInvalidNumbers(*db, r);
            EXPECT_EQ(bad.size(), header ? 1 : 2);
            EXPECT_TRUE(groupRows().contains(plan.TargetGroup));
        }
    }
    QFile f(schema);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("[mine.txt]\r\nFormat=TabDelimited\r\n"));
}

TEST_F(CardImportTest, GuessesTakeTheEarliestColumnAndTheSolarBirthdayKeepsItsMeaning)
{
    const QStringList cols{u"备注"_s, u"手机"_s, u"分类"_s, u"组别"_s, u"手机号码"_s, u"阳历生日"_s, u"农历"_s};
    EXPECT_EQ(GuessColumn(u"手机号码"_s, cols), u"手机"_s);
    EXPECT_EQ(GuessColumn(u"类别"_s, cols), u"分类"_s);
    EXPECT_EQ(GuessColumn(u"备注信息"_s, cols), u"备注"_s);
    EXPECT_EQ(GuessColumn(u"阳历生日"_s, cols), u"阳历生日"_s);
    EXPECT_EQ(GuessColumn(u"阴历生日"_s, cols), u"农历"_s);
    EXPECT_TRUE(GuessColumn(u"类别"_s, {u"部门"_s, u""_s}).isEmpty());

    EXPECT_EQ(FixedFormatField(u"手机"_s), u"手机号码"_s);
    EXPECT_EQ(FixedFormatField(u"阳历生日"_s), u"阳历生日"_s);
    EXPECT_EQ(FixedFormatField(u"生日"_s), u"阴历生日"_s);
    EXPECT_EQ(FixedFormatField(u"类别"_s), u"类别"_s);
    EXPECT_TRUE(FixedFormatField(u"手机号码号码"_s).isEmpty());
    EXPECT_TRUE(FixedFormatField(u""_s).isEmpty());
    // a later column of the same field wins
    const auto map = FixedFormatColumns({u"手机"_s, u"姓名"_s, u"手机号码"_s, u""_s});
    ASSERT_EQ(map.size(), 2);
    EXPECT_EQ(map.at(0), std::make_pair(u"手机号码"_s, 2));
}

TEST_F(CardImportTest, SubGroupsDuplicatesAndTheReviewTouchOnlyThisImport)
{
    groups({u"客户"_s});
    // an older contact with a number that is no mobile number stays
    card(u"旧"_s, u"12345"_s, u"客户"_s);
    const QList<QStringList> rows{
        {u"13800000001"_s, u"北京"_s, u"甲"_s}, {u"13800000001"_s, u"北京"_s, u"甲2"_s},
        {u"12345"_s, u"上海"_s, u"乙"_s},        {u"13800000003"_s, u""_s, u"丙"_s},
        {u""_s, u"北京"_s, u"丁"_s},             {u"13800000004"_s, u"上海"_s, u"戊"_s},
    };
    ImportPlan plan;
    plan.Map = {{u"手机号码"_s, 0}, {u"类别"_s, 1}, {u"姓名"_s, 2}};
    plan.ParentGroup = u"客户"_s;
    auto db = access();
    for (int run = 0; run < 2; ++run) {
        const ImportResult r = ImportRows(*db, rows, plan);
        EXPECT_EQ(r.Inserted, 4); // no group, no number: left out
        const QList<InvalidNumber> bad = FindInvalidNumbers(*db, r);
        ASSERT_EQ(bad.size(), 1);
        EXPECT_EQ(bad.first().Number, u"12345"_s);
        EXPECT_EQ(DeleteRows(*db, bad), 1);
        RemoveDuplicateCards(*db, true);
    }
    EXPECT_EQ(countIn(u"客户\\北京"_s), 1);
    EXPECT_EQ(countIn(u"客户\\上海"_s), 1);
    EXPECT_EQ(col(u"select 姓名 from 名片信息表 where 手机号码 = '12345'"_s), QStringList{u"旧"_s});
    QStringList made = groupRows();
    made.sort();
    QStringList expected{u"客户"_s, u"客户\\上海"_s, u"客户\\北京"_s};
    expected.sort();
    EXPECT_EQ(made, expected);

    // neither group column nor target: nothing is written
    ImportPlan none;
    none.Map = {{u"手机号码"_s, 0}};
    EXPECT_THROW(ImportRows(*db, rows, none), std::exception);
}

// The import and its review read a number by the one number rule: the
// writings only that rule reads (a country code with blanks, in brackets,
// after "086-", full-width digits) are stored as their eleven digits and are
// no invalid numbers; "12345" is one. Contacts written before numbers were
// stored as read keep their writing, and the review reads them alike.
TEST_F(CardImportTest, TheImportAndItsReviewReadNumbersByTheOneRule)
{
    groups({u"客户"_s});
    const QStringList writings{u"+86 139 8888 0003"_s, u"(0086)13988880002"_s, u"086-13988880001"_s,
                               u"１３９８８８８０００４"_s, u"12345"_s};
    QList<QStringList> rows;
    for (const QString &w : writings)
        rows.append({w, u"某人"_s});
    ImportPlan plan;
    plan.Map = {{u"手机号码"_s, 0}, {u"姓名"_s, 1}};
    plan.TargetGroup = u"客户"_s;
    auto db = access();
    const ImportResult imported = ImportRows(*db, rows, plan);
    ASSERT_EQ(imported.Inserted, 5);
    EXPECT_EQ(col(u"select 手机号码 from 名片信息表 order by 记录编号"_s),
              (QStringList{u"13988880003"_s, u"13988880002"_s, u"13988880001"_s, u"13988880004"_s, u"12345"_s}));
    QList<InvalidNumber> bad = FindInvalidNumbers(*db, imported);
    ASSERT_EQ(bad.size(), 1);
    EXPECT_EQ(bad.first().Number, u"12345"_s);

    for (const QString &w : writings)
        card(u"旧"_s, w, u"客户"_s);
    ImportResult older;
    older.Inserted = int(writings.size());
    older.First = imported.Last + 1;
    older.Last = imported.Last + older.Inserted;
    ASSERT_EQ(col(u"select 手机号码 from 名片信息表 where 记录编号 >= %1 order by 记录编号"_s.arg(older.First)), writings);
    bad = FindInvalidNumbers(*db, older);
    ASSERT_EQ(bad.size(), 1);
    EXPECT_EQ(bad.first().Number, u"12345"_s);
}

// The dialog driven as a user would: browse (the header box comes on and
// the grid maps the columns), a target group, import, the review deletes the
// one invalid number of this import, a second run removes the duplicates.
TEST_F(CardImportTest, DialogImportsReviewsAndSweeps)
{
    groups({u"客户"_s});
    card(u"旧"_s, u"1234567890123"_s, u"客户"_s); // the same bad number, older: stays
    for (int run = 0; run < 2; ++run) {
        TVqCardImpDlg dlg;
        vq::PushFileDialogAnswer(vq::test::testData(u"sheets/fixture.xlsx"_s));
        dlg.ui->b_BrowseFile->click();
        ASSERT_TRUE(vq::test::waitUntil([&] { return !dlg.Reading(); }));
        EXPECT_TRUE(dlg.ui->cb_HasHeader->isChecked());
        EXPECT_EQ(dlg.ui->cb_Sheets->currentText(), u"Sheet1$"_s);
        EXPECT_EQ(dlg.MappedColumn(u"手机号码"_s), u"手机号码"_s);
        EXPECT_EQ(dlg.MappedColumn(u"姓名"_s), u"姓名"_s);
        EXPECT_EQ(dlg.MappedColumn(u"类别"_s), QString());
        dlg.ui->b_Start->click(); // no group column and no target group
        EXPECT_TRUE(vq::TakeShownMessageBoxes().value(0).text.contains(u"对应的EXCEL列或选择目标组"_s));
        dlg.GroupSelector->setCurrentText(u"客户"_s);
        dlg.ui->b_Preview->click();
        EXPECT_EQ(dlg.ui->lv_DstData->topLevelItemCount(), 6);
        bool reviewed = false;
        onNextModal<TErrorPhoneForm>([&](TErrorPhoneForm *f) {
            reviewed = true;
            EXPECT_EQ(f->ui->Label2->text(), u"总数：1"_s);
            EXPECT_EQ(f->ui->Memo1->toPlainText(), u"'1234567890123'"_s);
            f->ui->btnDelete->click();
        });
        dlg.ui->b_Start->click();
        ASSERT_TRUE(waitFor([&] { return dlg.result() == QDialog::Accepted && !dlg.Importing(); }));
        EXPECT_TRUE(reviewed);
        EXPECT_EQ(dlg.TotalImports, 3);
        QStringList shown;
        for (const auto &b : vq::TakeShownMessageBoxes())
            shown.append(b.text);
        // three rows read and one without a number left out; the invalid one
        // deleted, and the second time the other two are duplicates: the
        // first line counts what stays
        EXPECT_EQ(shown.value(0),
                  run == 0 ? u"导入完毕, 共2条数据被导入\n1行未导入:1行手机号码为空\n1个异常号码已删除"_s
                           : u"导入完毕, 共0条数据被导入\n1行未导入:1行手机号码为空\n已删除2个重复号码\n1个异常号码已删除"_s)
            << shown.join(u'|').toStdString();
    }
    EXPECT_EQ(countIn(u"客户"_s), 3);
    EXPECT_EQ(col(u"select 姓名 from 名片信息表 where 手机号码 = '1234567890123'"_s), QStringList{u"旧"_s});
}

// A GBK CSV whose group column is imported below the chosen target group; a
// row without a group is left out, and so is one without a number: the end
// box counts both.
TEST_F(CardImportTest, DialogImportsTheSourceGroupsBelowTheTargetGroup)
{
    groups({u"客户"_s});
    const QString file = folder.path() + u"分组.csv"_s;
    vq::test::sheets::writeBytes(file, vq::gbk::encode(u"手机,分类,姓名\r\n13800000001,北京,甲\r\n13800000002,,乙\r\n"
                                                       u"13800000003,上海,丙\r\n,广州,丁\r\n,,\r\n"_s));
    TVqCardImpDlg dlg;
    vq::PushFileDialogAnswer(file);
    dlg.ui->b_BrowseFile->click();
    ASSERT_TRUE(vq::test::waitUntil([&] { return !dlg.Reading(); }));
    EXPECT_EQ(dlg.MappedColumn(u"类别"_s), u"分类"_s);
    EXPECT_EQ(dlg.MappedColumn(u"手机号码"_s), u"手机"_s);
    dlg.ui->cb_AsChild->click(); // no target group yet: stays off
    EXPECT_FALSE(dlg.ui->cb_AsChild->isChecked());
    dlg.GroupSelector->setCurrentText(u"客户"_s);
    dlg.ui->cb_AsChild->click();
    EXPECT_TRUE(dlg.ui->cb_AsChild->isChecked());
    EXPECT_FALSE(dlg.GroupSelector->isVisibleTo(&dlg));
    EXPECT_EQ(dlg.GroupSelector2->currentText(), u"客户"_s);
    dlg.ui->b_Start->click();
    ASSERT_TRUE(waitFor([&] { return dlg.result() == QDialog::Accepted && !dlg.Importing(); }));
    // the rows left out are counted by why (a row of nothing is none)
    EXPECT_EQ(shownTexts().value(0), u"导入完毕, 共2条数据被导入\n2行未导入:1行手机号码为空,1行类别为空"_s);
    EXPECT_EQ(countIn(u"客户\\北京"_s), 1);
    EXPECT_EQ(countIn(u"客户\\上海"_s), 1);
    EXPECT_TRUE(groupRows().contains(u"客户\\上海"_s));
}

// The end box says, below what was imported, what the read of the workbook
// took other than the file holds.
TEST_F(CardImportTest, TheEndBoxSaysWhatTheReadTookOtherThanTheWorkbookHolds)
{
    groups({u"客户"_s});
    const QString file = folder.path() + u"截断.xlsx"_s;
    vq::test::xlsx::writeNotedWorkbook(file, {u"手机号码"_s, u"13800000001"_s, u"13800000002"_s});
    TVqCardImpDlg dlg;
    vq::PushFileDialogAnswer(file);
    dlg.ui->b_BrowseFile->click();
    ASSERT_TRUE(vq::test::waitUntil([&] { return !dlg.Reading(); }));
    EXPECT_TRUE(dlg.ui->cb_HasHeader->isChecked());
    EXPECT_EQ(dlg.MappedColumn(u"手机号码"_s), u"手机号码"_s);
    dlg.GroupSelector->setCurrentText(u"客户"_s);
    vq::TakeShownMessageBoxes();
    dlg.ui->b_Start->click();
    ASSERT_TRUE(waitFor([&] { return dlg.result() == QDialog::Accepted && !dlg.Importing(); }));
    EXPECT_EQ(shownTexts().value(0), u"导入完毕, 共2条数据被导入\n"_s + vq::test::xlsx::NotedWorkbookNotes);
    EXPECT_EQ(countIn(u"客户"_s), 2);
}

// A sheet is read on a worker: the dialog shows the rows read so far and a
// 停止 that ends the read, keeping nothing of it.
TEST_F(CardImportTest, TheSheetIsReadOnAWorkerWithItsFigureAndAStopThatKeepsNothing)
{
    QString text = u"手机,姓名\r\n"_s;
    for (int i = 0; i < 3000; ++i)
        text += QString::number(13800000000LL + i) + u",甲\r\n"_s;
    const QString file = folder.path() + u"三千.csv"_s;
    vq::test::sheets::writeBytes(file, vq::gbk::encode(text));
    TVqCardImpDlg dlg;
    dlg.show();
    {
        vq::test::ReadGate gate(100);
        vq::PushFileDialogAnswer(file);
        dlg.ui->b_BrowseFile->click();
        ASSERT_TRUE(vq::test::waitUntil([&] { return gate.Reached(); }));
        EXPECT_TRUE(dlg.Reading());
        EXPECT_TRUE(dlg.ui->b_StopRead->isVisible());
        EXPECT_FALSE(dlg.ui->b_Start->isEnabled());
        EXPECT_FALSE(dlg.ui->b_BrowseFile->isEnabled());
        EXPECT_TRUE(vq::test::waitUntil([&] { return dlg.ui->l_Reading->text() == u"正在读取文件,已读取100行..."_s; }))
            << dlg.ui->l_Reading->text().toStdString();
        dlg.ui->b_StopRead->click();
        EXPECT_FALSE(dlg.Reading());
        EXPECT_FALSE(dlg.ui->l_Reading->isVisible());
        EXPECT_TRUE(dlg.ui->b_BrowseFile->isEnabled());
        gate.Open();
        ASSERT_TRUE(vq::test::waitUntil([] { return vq::RunningWorkers() == 0; }));
        EXPECT_LE(gate.Rows(), 102); // the read ended at its next row
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(dlg.SrcFields().isEmpty());
    EXPECT_EQ(dlg.ui->lv_SrcData->topLevelItemCount(), 0);
    EXPECT_EQ(dlg.MappedColumn(u"手机号码"_s), QString());
    EXPECT_TRUE(shownTexts().isEmpty());
}

// A sheet whose rows reach its last column (a number in A, a name in B, a
// text in XFD on 20,000 rows) is read with the columns that hold text, the
// preview saying how many empty ones it left out; with a header across
// every column all 16,384 are listed. Either is held by the cells it fills
// (held as rows of the sheet's width, 7.8 GB, the read fails in words of
// memory under the cap), and the dialog answers all the while: a timer of
// its thread never waits half a second, the preview and the field list made
// after the read included.
TEST_F(CardImportTest, AWideSheetIsReadWithItsFilledColumnsAndTheDialogAnswersThroughout)
{
    struct Case
    {
        const char *what;
        std::function<void(const QString &)> write;
        QStringList fields;  // named by the first row: the first two, the last
        QStringList byPlace; // without the header row
        qsizetype count;     // of the fields
        QString title;
        QString firstA; // the preview's first row's A (its last column; its first is XFD's)
    };
    const QList<Case> cases{
        {"a number in A, a name in B and a text in XFD on 20,000 rows",
         [](const QString &file) { vq::test::xlsx::writeWideWorkbook(file, 20000, true); },
         {u"13800000000"_s, u"甲"_s, u"远"_s}, {u"F1"_s, u"F2"_s, u"F16384"_s}, 3,
         u"导入前部分数据预览（"_s + vq::test::xlsx::WideWorkbookNote(true) + u"）"_s, u"13800000001"_s},
        {"a header across every column over 20,000 rows of A and XFD",
         [](const QString &file) { vq::test::xlsx::writeHeaderedWideWorkbook(file, 20000); },
         {u"列1"_s, u"列2"_s, u"列16384"_s}, {u"F1"_s, u"F2"_s, u"F16384"_s}, 16384, u"导入前部分数据预览"_s,
         u"13800000000"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = folder.path() + u"宽表.xlsx"_s;
        QFile::remove(file);
        c.write(file);
        TVqCardImpDlg dlg;
        dlg.show();
        {
            vq::test::AddressSpaceCap cap(2048);
            // in the window thread's own time: a machine whose cores are all
            // busy delays its ticks, but only its own work holds the dialog
            vq::test::WindowHold hold;
            vq::PushFileDialogAnswer(file);
            dlg.ui->b_BrowseFile->click();
            ASSERT_TRUE(vq::test::waitUntil([&] { return !dlg.Reading(); }));
            // what the read's end queued (the preview, the field list) served
            bool served = false;
            QTimer::singleShot(0, &dlg, [&] { served = true; });
            ASSERT_TRUE(vq::test::waitUntil([&] { return served; }));
            EXPECT_LT(hold.Longest(), 500);
        }
        EXPECT_TRUE(shownTexts().isEmpty()) << shownTexts().join(u'\n').toStdString();
        // the first row names the columns
        ASSERT_EQ(dlg.SrcFields().size(), c.count);
        EXPECT_EQ(dlg.SrcFields().mid(0, 2) << dlg.SrcFields().constLast(), c.fields);
        EXPECT_EQ(dlg.ui->GroupBox3->title(), c.title);
        EXPECT_EQ(dlg.ui->lv_SrcData->columnCount(), c.count + 1);
        ASSERT_GE(dlg.ui->lv_SrcData->topLevelItemCount(), 1);
        const QTreeWidgetItem *first = dlg.ui->lv_SrcData->topLevelItem(0);
        EXPECT_EQ(first->text(1), u"远"_s);
        EXPECT_EQ(first->text(int(c.count)), c.firstA);
        // without the header row the columns are named by their place
        dlg.ui->cb_HasHeader->click();
        ASSERT_EQ(dlg.SrcFields().size(), c.count);
        EXPECT_EQ(dlg.SrcFields().mid(0, 2) << dlg.SrcFields().constLast(), c.byPlace);
    }
}

// Ticking "首行包含字段名称" takes the rows read again as they are: the
// file is not read again.
TEST_F(CardImportTest, TheHeaderBoxTakesTheRowsReadWithoutReadingTheFileAgain)
{
    const QString file = folder.path() + u"表头.csv"_s;
    vq::test::sheets::writeBytes(file, vq::gbk::encode(u"手机,姓名\r\n13800000001,甲\r\n13800000002,乙\r\n"_s));
    TVqCardImpDlg dlg;
    dlg.show();
    // the preview's last column takes the room its columns leave
    const auto filled = [&] {
        const QHeaderView *captions = dlg.ui->lv_SrcData->header();
        return captions->length() == captions->viewport()->width();
    };
    vq::test::ReadGate rows;
    vq::PushFileDialogAnswer(file);
    dlg.ui->b_BrowseFile->click();
    ASSERT_TRUE(vq::test::waitUntil([&] { return !dlg.Reading(); }));
    const qint64 read = rows.Rows();
    EXPECT_EQ(read, 3);
    EXPECT_EQ(dlg.SrcFields(), (QStringList{u"手机"_s, u"姓名"_s}));
    EXPECT_EQ(dlg.MappedColumn(u"手机号码"_s), u"手机"_s);
    EXPECT_TRUE(filled());
    dlg.ui->cb_HasHeader->click();
    EXPECT_FALSE(dlg.Reading());
    EXPECT_EQ(dlg.SrcFields(), (QStringList{u"F1"_s, u"F2"_s}));
    EXPECT_TRUE(filled());
    EXPECT_EQ(dlg.ui->lv_SrcData->topLevelItemCount(), 3);
    EXPECT_EQ(dlg.ui->lv_SrcData->topLevelItem(0)->text(1), u"姓名"_s);
    EXPECT_EQ(dlg.MappedColumn(u"手机号码"_s), QString());
    dlg.ui->cb_HasHeader->click();
    EXPECT_EQ(dlg.SrcFields(), (QStringList{u"手机"_s, u"姓名"_s}));
    EXPECT_EQ(dlg.ui->lv_SrcData->topLevelItemCount(), 2);
    EXPECT_EQ(dlg.MappedColumn(u"手机号码"_s), u"手机"_s);
    EXPECT_EQ(rows.Rows(), read);
}

// A read that runs out of memory is said naming the file, never by the
// exception's own name; the dialog comes back with nothing of the file.
TEST_F(CardImportTest, AFailedAllocationWhileReadingIsSaidNamingTheFile)
{
    const QString file = folder.path() + u"坏表.csv"_s;
    vq::test::sheets::writeBytes(file, vq::gbk::encode(u"手机,姓名\r\n13800000001,甲\r\n13800000002,乙\r\n"_s));
    TVqCardImpDlg dlg;
    {
        vq::test::FailingAllocation failing(1);
        vq::PushFileDialogAnswer(file);
        dlg.ui->b_BrowseFile->click();
        ASSERT_TRUE(vq::test::waitUntil([&] { return !dlg.Reading(); }));
        ASSERT_TRUE(vq::test::waitUntil([] { return vq::RunningWorkers() == 0; }));
    }
    const QStringList shown = shownTexts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QDir::toNativeSeparators(file))) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains(u"内存不足"_s)) << shown[0].toStdString();
    EXPECT_FALSE(shown[0].contains(u"alloc"_s)) << shown[0].toStdString();
    EXPECT_TRUE(dlg.ui->b_BrowseFile->isEnabled());
    EXPECT_TRUE(dlg.ui->b_Start->isEnabled());
    EXPECT_TRUE(dlg.SrcFields().isEmpty());
}

// The first line counts the contacts the import added, the lines below what
// of the rows read went: the group's numbers already there, the invalid
// numbers the review deleted. A second import of the same file adds none.
TEST_F(CardImportTest, TheSummarysFirstLineCountsTheContactsThatStay)
{
    groups({u"客户"_s});
    card(u"老甲"_s, u"13800000001"_s, u"客户"_s);
    card(u"老乙"_s, u"13800000002"_s, u"客户"_s);
    card(u"别组"_s, u"13800000003"_s, u"同事"_s); // another group: no duplicate
    const QString file = folder.path() + u"客户.csv"_s;
    vq::test::sheets::writeBytes(file, vq::gbk::encode(u"手机,姓名\r\n13800000001,甲\r\n13800000002,乙\r\n"
                                                       u"13800000003,丙\r\n13800000004,丁\r\n13800000004,丁二\r\n"
                                                       u"12345,坏\r\n13800000005,戊\r\n"_s));
    const struct
    {
        QString summary;
        int inGroup;
    } runs[] = {
        {u"导入完毕, 共3条数据被导入\n已删除3个重复号码\n1个异常号码已删除"_s, 5},
        {u"导入完毕, 共0条数据被导入\n已删除6个重复号码\n1个异常号码已删除"_s, 5},
    };
    for (const auto &run : runs) {
        TVqCardImpDlg dlg;
        vq::PushFileDialogAnswer(file);
        dlg.ui->b_BrowseFile->click();
        ASSERT_TRUE(vq::test::waitUntil([&] { return !dlg.Reading(); }));
        ASSERT_EQ(dlg.MappedColumn(u"手机号码"_s), u"手机"_s);
        dlg.GroupSelector->setCurrentText(u"客户"_s);
        onNextModal<TErrorPhoneForm>([&](TErrorPhoneForm *f) { f->ui->btnDelete->click(); });
        dlg.ui->b_Start->click();
        ASSERT_TRUE(waitFor([&] { return dlg.result() == QDialog::Accepted && !dlg.Importing(); }));
        EXPECT_EQ(shownTexts().value(0), run.summary);
        EXPECT_EQ(countIn(u"客户"_s), run.inGroup);
    }
}

// A file that fails to load leaves nothing of the file before it: no preview
// row or column, no mapping, nothing "导入" could take; each failure says why.
// A file loaded after another is mapped afresh and shows only its own header.
TEST_F(CardImportTest, AFailedLoadLeavesNothingOfTheEarlierFileToImport)
{
    groups({u"客户"_s});
    const QString binary = folder.path() + u"通讯录.csv"_s;
    QByteArray bytes("PK\x03\x04\x14\x00\x06\x00", 8);
    for (int i = 0; i < 512; ++i)
        bytes.append(char((i * 37 + 11) % 256));
    vq::test::sheets::writeBytes(binary, bytes);
    const QString unclosed = folder.path() + u"引号.csv"_s;
    vq::test::sheets::writeBytes(unclosed,
                                 vq::gbk::encode(u"手机号码,姓名\r\n13800000001,\"甲\r\n13800000002,乙\r\n"_s));
    const QString other = folder.path() + u"手机.csv"_s;
    vq::test::sheets::writeBytes(other, vq::gbk::encode(u"手机,姓名\r\n13800000009,丁\r\n"_s));
    const struct
    {
        QString file;
        QString reason;
    } failures[] = {
        {binary, u"不是文本表格"_s},
        {unclosed, u"第 2 行的引号"_s},
        {folder.path() + u"坏.xls"_s, u"不是 Excel 97-2003 工作簿"_s},
    };
    vq::test::sheets::writeBytes(failures[2].file, "not a workbook at all");

    TVqCardImpDlg dlg;
    for (const auto &f : failures) {
        SCOPED_TRACE(f.file.toStdString());
        vq::PushFileDialogAnswer(vq::test::testData(u"sheets/fixture.xlsx"_s));
        dlg.ui->b_BrowseFile->click();
        ASSERT_TRUE(vq::test::waitUntil([&] { return !dlg.Reading(); }));
        ASSERT_EQ(dlg.MappedColumn(u"手机号码"_s), u"手机号码"_s);
        ASSERT_GT(dlg.ui->lv_SrcData->topLevelItemCount(), 0);
        dlg.GroupSelector->setCurrentText(u"客户"_s);
        dlg.ui->b_Preview->click();
        vq::TakeShownMessageBoxes();

        vq::PushFileDialogAnswer(f.file);
        dlg.ui->b_BrowseFile->click();
        ASSERT_TRUE(vq::test::waitUntil([&] { return !dlg.Reading(); }));
        const QStringList shown = shownTexts();
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_TRUE(shown.first().contains(f.reason)) << shown.join(u'|').toStdString();
        EXPECT_TRUE(dlg.SrcFields().isEmpty());
        EXPECT_EQ(dlg.ui->lv_SrcData->topLevelItemCount(), 0);
        EXPECT_EQ(dlg.ui->lv_SrcData->columnCount(), 1);
        EXPECT_EQ(dlg.ui->lv_DstData->topLevelItemCount(), 0);
        EXPECT_EQ(dlg.MappedColumn(u"手机号码"_s), QString());
        EXPECT_EQ(dlg.MappedColumn(u"姓名"_s), QString());
        dlg.ui->b_Start->click();
        EXPECT_EQ(shownTexts(), QStringList{u"请先设定好数据源"_s});
        EXPECT_FALSE(dlg.Importing());
        EXPECT_EQ(countIn(u"客户"_s), 0);
    }

    // the next file: its own two columns, mapped by its own header
    vq::PushFileDialogAnswer(other);
    dlg.ui->b_BrowseFile->click();
    ASSERT_TRUE(vq::test::waitUntil([&] { return !dlg.Reading(); }));
    EXPECT_EQ(dlg.SrcFields(), (QStringList{u"手机"_s, u"姓名"_s}));
    EXPECT_EQ(dlg.ui->lv_SrcData->columnCount(), 3);
    EXPECT_EQ(dlg.ui->lv_SrcData->headerItem()->text(1), u"姓名"_s);
    EXPECT_EQ(dlg.MappedColumn(u"手机号码"_s), u"手机"_s);
    EXPECT_EQ(dlg.MappedColumn(u"姓名"_s), u"姓名"_s);
    dlg.ui->b_Start->click();
    ASSERT_TRUE(waitFor([&] { return dlg.result() == QDialog::Accepted && !dlg.Importing(); }));
    EXPECT_EQ(shownTexts().value(0), u"导入完毕, 共1条数据被导入"_s);
    EXPECT_EQ(col(u"select 手机号码 from 名片信息表 where 类别 = '客户'"_s), QStringList{u"13800000009"_s});
}

// The file dialogs of the imports offer the files they can read, by the
// filters the windows give them.
TEST_F(CardImportTest, ImportFileDialogsListTheFilesTheyRead)
{
    const QString files = folder.path() + u"文件/"_s;
    ASSERT_TRUE(QDir().mkpath(files));
    for (const QString &name : {u"a.csv"_s, u"b.txt"_s, u"c.xls"_s, u"d.xlsx"_s, u"e.doc"_s, u"f.tms"_s})
        vq::test::sheets::writeBytes(files + name, "1");
    TVqCardImpDlg card;
    TVqImpSelect chooser;
    const struct
    {
        const char *window;
        std::function<void()> open;
        QStringList listed;
    } cases[] = {
        {"导入名片", [&] { card.ui->b_BrowseFile->click(); },
         {u"a.csv"_s, u"b.txt"_s, u"c.xls"_s, u"d.xlsx"_s}},
        {"固定格式的文件",
         [&] {
             chooser.ui->rb_Standard->click();
             chooser.ui->b_Imp->click();
         },
         {u"c.xls"_s, u"d.xlsx"_s}},
        {"任意格式的文件",
         [&] {
             chooser.ui->rb_Ang->click();
             chooser.ui->GroupSelector->setCurrentText(u"客户"_s);
             chooser.ui->b_Imp->click();
         },
         {u"a.csv"_s, u"b.txt"_s, u"c.xls"_s, u"d.xlsx"_s, u"e.doc"_s, u"f.tms"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.window);
        vq::TakeShownFileDialogs();
        vq::PushFileDialogAnswer(QString()); // cancelled
        c.open();
        const auto dialogs = vq::TakeShownFileDialogs();
        ASSERT_EQ(dialogs.size(), 1);
        EXPECT_EQ(vq::test::FilesListedByFileDialog(dialogs[0].filter, files), c.listed)
            << dialogs[0].filter.toStdString();
    }
    vq::TakeShownMessageBoxes();
}

// By hand: 100,000 contacts from an .xlsx into a book that holds 100,000,
// with the review and the duplicate sweep (the goal is under 5 s).
TEST_F(CardImportTest, DISABLED_HundredThousandFromXlsxIntoAHundredThousand)
{
    addContacts(100000);
    QList<QStringList> rows;
    for (int i = 0; i < 100000; ++i)
        rows.append({u"李四"_s + QString::number(i), QString::asprintf("139%08d", i), u"客户"_s,
                     u"备注"_s + QString::number(i)});
    const QString file = folder.path() + u"big.xlsx"_s;
    QString error;
    ASSERT_TRUE(vq::db::writeXlsxWorkbook(file, u"Sheet1"_s, {u"姓名"_s, u"手机号码"_s, u"类别"_s, u"备注"_s}, rows,
                                          &error));
    QElapsedTimer t;
    t.start();
    ImportSource source;
    ASSERT_TRUE(source.Open(file, &error));
    ASSERT_TRUE(source.Load(source.Sheets.first(), true, &error));
    const qint64 read = t.elapsed();
    ImportPlan plan = guessPlan(source, QString());
    auto db = access();
    int progressCalls = 0;
    const ImportResult r = ImportRows(*db, source.Rows, plan, [&](int) { ++progressCalls; });
    const qint64 inserted = t.elapsed();
    EXPECT_TRUE(FindInvalidNumbers(*db, r).isEmpty());
    const qint64 reviewed = t.elapsed();
    EXPECT_EQ(RemoveDuplicateCards(*db, true), 0);
    const qint64 total = t.elapsed();
    EXPECT_EQ(r.Inserted, 100000);
    EXPECT_GT(progressCalls, 50);
    std::printf("read %lld ms, insert %lld ms, review %lld ms, sweep %lld ms, total %lld ms\n", (long long)read,
                (long long)(inserted - read), (long long)(reviewed - inserted), (long long)(total - reviewed),
                (long long)total);
}

// By hand, each alone (the peak memory is the process's): 1,000,000
// contacts from an .xlsx through what the import dialog and the rule import
// do (the sheet loaded, every row imported), and the same workbook's
// numbers loaded as "载入号码" loads them. Each prints its peak memory; the
// goal is under 600 MB.
TEST_F(CardImportTest, DISABLED_MillionRowWorkbookImported)
{
    vq::test::WorkbookLoad load(folder.path() + u"million.xlsx"_s);
    ASSERT_TRUE(load.written);
    QString error;
    ImportSource source;
    ASSERT_TRUE(source.Open(load.path, &error)) << error.toStdString();
    ASSERT_TRUE(source.Load(source.Sheets.first(), true, &error)) << error.toStdString();
    const qint64 read = load.timer.elapsed();
    const long loaded = vq::test::peakMemoryMb();
    auto db = access();
    const ImportResult r = ImportRows(*db, source.Rows, guessPlan(source, u"客户"_s));
    EXPECT_EQ(r.Inserted, 1000000);
    std::printf("before %ld MB; sheet loaded in %lld ms, peak %ld MB; imported in %lld ms, peak %ld MB\n", load.before,
                (long long)read, loaded, (long long)(load.timer.elapsed() - read), vq::test::peakMemoryMb());
}

TEST_F(CardImportTest, DISABLED_MillionRowWorkbooksNumbersLoaded)
{
    vq::test::WorkbookLoad load(folder.path() + u"million.xlsx"_s);
    ASSERT_TRUE(load.written);
    const vq::MobileReading reading = vq::cards::FileNumbers(load.path);
    EXPECT_EQ(reading.numbers.size(), 1000000);
    std::printf("before %ld MB; numbers read in %lld ms, peak %ld MB\n", load.before, (long long)load.timer.elapsed(),
                vq::test::peakMemoryMb());
}

class CardImportScreenshot : public CardImportTest
{
};

VQ_SCREENSHOT_TEST(CardImportScreenshot, CardImpDlg)
{
    groups({u"客户"_s, u"同事"_s});
    TVqCardImpDlg dlg;
    // the workbook where a user keeps it, not in the source tree
    const QString sheet = folder.path() + u"客户名单.xlsx"_s;
    ASSERT_TRUE(QFile::copy(vq::test::testData(u"sheets/fixture.xlsx"_s), sheet));
    vq::PushFileDialogAnswer(sheet);
    dlg.ui->b_BrowseFile->click();
    ASSERT_TRUE(vq::test::waitUntil([&] { return !dlg.Reading(); }));
    dlg.GroupSelector->setCurrentText(u"客户"_s);
    dlg.ui->b_Preview->click();
    vq::test::screenshot(&dlg, u"CardImpDlg"_s);
    EXPECT_TRUE(dlg.isVisible());
    // both previews show their values whole, up to a column's widest
    for (QTreeWidget *list : {dlg.ui->lv_SrcData, dlg.ui->lv_DstData})
        for (int r = 0; r < list->topLevelItemCount(); ++r)
            for (int c = 1; c < list->columnCount(); ++c) {
                const QString text = list->topLevelItem(r)->text(c).section(u'\n', 0, 0);
                const int needed = list->fontMetrics().horizontalAdvance(text);
                if (needed < 200) {
                    EXPECT_GT(list->columnWidth(c), needed) << list->objectName().toStdString() << " " << text.toStdString();
                }
            }
}

} // namespace
