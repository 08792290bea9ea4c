// SPDX-License-Identifier: GPL-3.0-or-later
// The import chooser driven through its buttons: the fixed-format workbook on
// a worker (headers recognised, target or file groups, the invalid-number
// question, the final status), its refusals, the any-file number scan, and
// the clipboard wizard's checks and import.
#include "AddressBookFixture.h"

#include "../db/NotedWorkbook.h"
#include "../db/WideWorkbook.h"
#include "ReadProbe.h"
#include "AddressSpaceCap.h"
#include "WindowHold.h"

#include "Screenshot.h"
#include "XlsWriter.h"
#include "ui_FormClipBrd.h"
#include "ui_ImpSelect.h"
#include "ui_ui_FormClipBrd.h"
#include "ui_ui_ImpSelect.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class ImpSelectTest : public vq::test::AddressBookTest
{
protected:
    // starts the import of `file` with the option checked and waits for its end
    void run(TVqImpSelect &dlg, const QString &file)
    {
        vq::PushFileDialogAnswer(file);
        dlg.ui->b_Imp->click();
        ASSERT_TRUE(waitFor([&] { return !dlg.Importing(); }));
        QCoreApplication::processEvents();
    }
};

TEST_F(ImpSelectTest, FixedFormatImportsIntoTheTargetGroupAndAsksAboutInvalidNumbers)
{
    groups({u"客户"_s});
    TVqImpSelect dlg;
    dlg.ui->rb_Standard->click();
    EXPECT_EQ(dlg.ui->StatusBar1->currentMessage(), u"状态:固定格式的文件"_s);
    EXPECT_TRUE(dlg.ui->GroupSelector->isVisibleTo(&dlg));
    EXPECT_EQ(dlg.ui->GroupSelector->currentIndex(), -1);

    // the fixture has no group column: without a target group nothing comes in
    run(dlg, vq::test::testData(u"sheets/fixture.xlsx"_s));
    EXPECT_EQ(shownTexts(), QStringList{u"导入文件中不存在类别(组别)时,目标组不能为空!"_s});
    EXPECT_EQ(col(u"select count(1) from 名片信息表"_s), QStringList{u"0"_s});

    dlg.ui->GroupSelector->setCurrentText(u"客户"_s);
    vq::PushMessageBoxAnswer(QMessageBox::Yes); // delete the invalid number
    run(dlg, vq::test::testData(u"sheets/fixture.xls"_s));
    // the refused writing named first, with why
    EXPECT_EQ(shownTexts(),
              QStringList{u"无效号码：“1234567890123”(有13位数字,手机号码是11位)\r\r总共有无效号码:1个,是否删除？"_s});
    // the rows read and added apart, the invalid one said and the row
    // without a number counted
    EXPECT_TRUE(dlg.ui->P_Caption->text().startsWith(u"导入数据完成,读入2个号码,新增2个,0个已在组中,1个无效号码已删除,1行手机号码为空未导入,耗时"_s))
        << dlg.ui->P_Caption->text().toStdString();
    EXPECT_TRUE(dlg.ui->P_Caption->text().endsWith(u"秒"_s));
    EXPECT_EQ(countIn(u"客户"_s), 2);
    EXPECT_EQ(col(u"select 备注信息 from 名片信息表 where 姓名 = '张三'"_s), QStringList{u"TRUE"_s});
    EXPECT_EQ(dlg.ImportCount(), 3);

    // the same file again, its invalid number kept: the duplicates go, and
    // only the invalid number is new
    vq::PushMessageBoxAnswer(QMessageBox::No);
    run(dlg, vq::test::testData(u"sheets/fixture.xls"_s));
    shownTexts();
    EXPECT_TRUE(dlg.ui->P_Caption->text().startsWith(u"导入数据完成,读入3个号码,新增1个,2个已在组中,1行手机号码为空未导入,耗时"_s))
        << dlg.ui->P_Caption->text().toStdString();
    EXPECT_EQ(countIn(u"客户"_s), 3);
}

// A number the file gives twice is no number the group held: each import
// counts it apart, into an empty group and when the file comes again. The
// fixed format's rows are read and told as a duplicate removed; any file's
// numbers are counted as the sending pages count a load, a number the file
// writes again, however written, left out as a repeat.
TEST_F(ImpSelectTest, ARepeatInsideTheFileIsCountedApartFromTheNumbersTheGroupHeld)
{
    groups({u"黑名单"_s});
    const QString workbook = folder.path() + u"黑名单.xlsx"_s;
    QString error;
    ASSERT_TRUE(vq::db::writeWorkbook(workbook, u"Sheet1"_s, {u"姓名"_s, u"手机号码"_s},
                                      {{u"甲"_s, u"13800000001"_s},
                                       {u"乙"_s, u"13800000002"_s},
                                       {u"丙"_s, u"13800000003"_s},
                                       {u"甲"_s, u"13800000001"_s},
                                       {u"丁"_s, u"13800000004"_s},
                                       {u"戊"_s, u"13800000005"_s}},
                                      &error))
        << error.toStdString();
    const QString any8 = folder.path() + u"any8.txt"_s;
    {
        QFile f(any8);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(u"13988880001\n+86 139 8888 0002\n(0086)13988880003\n１３９８８８８０００４\n"
                u"139-8888-0005\n13988880006\n086-13988880001\n＋８６ １３９ ８８８８ ０００３\n"_s.toUtf8());
    }
    const struct
    {
        const char *name;
        QRadioButton *Ui::TVqImpSelect::*option;
        QString file;
        QString group;
        bool told; // the counts come in a box too
        int kept;
        QString first, again;
    } imports[] = {
        {"固定格式", &Ui::TVqImpSelect::rb_Standard, workbook, u"黑名单"_s, false, 5,
         u"读入6个号码,新增5个,0个已在组中,另删除1个重复号码"_s, u"读入6个号码,新增0个,5个已在组中,另删除1个重复号码"_s},
        {"任意格式", &Ui::TVqImpSelect::rb_Ang, any8, u"客户"_s, true, 6,
         u"已载入6个号码,2个未载入:2个重复号码"_s, u"已载入0个号码,8个未载入:2个重复号码,6个已在组中"_s},
    };
    for (const auto &import : imports) {
        TVqImpSelect dlg;
        ((*dlg.ui).*import.option)->click();
        dlg.ui->GroupSelector->setEditText(import.group);
        for (const QString &said : {import.first, import.again}) {
            SCOPED_TRACE(std::string(import.name) + ": " + said.toStdString());
            run(dlg, import.file);
            EXPECT_EQ(shownTexts(), import.told ? QStringList{said} : QStringList{});
            EXPECT_TRUE(dlg.ui->P_Caption->text().startsWith(u"导入数据完成,"_s + said + u",耗时"_s))
                << dlg.ui->P_Caption->text().toStdString();
            EXPECT_EQ(countIn(import.group), import.kept);
        }
    }
}

TEST_F(ImpSelectTest, FixedFormatHeadersGroupsFromTheFileAndTheSolarBirthday)
{
    const QString file = folder.path() + u"固定.xlsx"_s;
    QString error;
    // a later column of a field wins: 手机号码 over 手机; a header longer than
    // every keyword text is no field
    ASSERT_TRUE(vq::db::writeWorkbook(file, u"Sheet1"_s,
                                      {u"手机"_s, u"组别"_s, u"名字"_s, u"阳历生日"_s, u"手机号码"_s, u"单位名称全称"_s},
                                      {{u"1"_s, u"北京"_s, u"甲"_s, u"2000-01-02"_s, u"13800000001"_s, u"x"_s},
                                       {u"2"_s, u""_s, u"乙"_s, u""_s, u"13800000002"_s, u"y"_s}},
                                      &error))
        << error.toStdString();
    TVqImpSelect dlg;
    dlg.ui->rb_Standard->click();
    run(dlg, file);
    EXPECT_TRUE(shownTexts().isEmpty());
    EXPECT_EQ(col(u"select 阳历生日 & '|' & 阴历生日 & '|' & 单位 from 名片信息表 where 姓名 = '甲'"_s),
              QStringList{u"2000-01-02||"_s});
    EXPECT_EQ(countIn(u"北京"_s), 1);
    EXPECT_EQ(countIn(u""_s), 1); // an empty group cell keeps the row
    EXPECT_EQ(groupRows(), QStringList{u"北京"_s});

    // a workbook without a number column
    ASSERT_TRUE(vq::db::writeWorkbook(file, u"Sheet1"_s, {u"姓名"_s}, {{u"甲"_s}}, &error));
    run(dlg, file);
    const QString message = u"固定格式导入必须存在”手机号码“这一列，请按照格式要求。"_s;
    EXPECT_EQ(shownTexts(), QStringList{message});
    EXPECT_EQ(dlg.ui->P_Caption->text(), message);

    // a damaged workbook is reported and the window closes again
    {
        QFile damaged(file);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write("PK\x03\x04 not a workbook");
    }
    run(dlg, file);
    const QStringList shown = shownTexts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().contains(u"固定.xlsx"_s)) << shown.first().toStdString();
    dlg.show();
    dlg.ui->b_Cancle->click();
    EXPECT_FALSE(dlg.isVisible());
}

// Both imports of the chooser show the rows their read has read, and its
// 停止 ends the read at its next row with nothing imported; a workbook whose
// rows reach its last column is among them, and imports its rows unstopped.
TEST_F(ImpSelectTest, EachImportsReadShowsItsFigureAndItsStopImportsNothing)
{
    groups({u"客户"_s});
    const QString file = folder.path() + u"宽表.xlsx"_s;
    vq::test::xlsx::writeWideWorkbook(file, 3000, false);
    const struct
    {
        const char *what;
        QRadioButton *Ui::TVqImpSelect::*option;
    } imports[] = {{"固定格式", &Ui::TVqImpSelect::rb_Standard}, {"任意格式", &Ui::TVqImpSelect::rb_Ang}};
    for (const auto &import : imports) {
        SCOPED_TRACE(import.what);
        TVqImpSelect dlg;
        dlg.show();
        (dlg.ui.get()->*import.option)->click();
        dlg.ui->GroupSelector->setCurrentText(u"客户"_s);
        {
            vq::test::ReadGate gate(100);
            vq::PushFileDialogAnswer(file);
            dlg.ui->b_Imp->click();
            ASSERT_TRUE(waitFor([&] { return gate.Reached(); }));
            EXPECT_TRUE(dlg.ui->b_StopRead->isVisible());
            EXPECT_TRUE(waitFor([&] { return dlg.ui->P_Caption->text() == u"正在读取文件,已读取100行..."_s; }))
                << dlg.ui->P_Caption->text().toStdString();
            dlg.ui->b_StopRead->click();
            EXPECT_FALSE(dlg.ui->b_StopRead->isVisible());
            EXPECT_EQ(dlg.ui->P_Caption->text(), u"已停止读取文件,没有导入任何数据"_s);
            gate.Open();
            ASSERT_TRUE(waitFor([&] { return !dlg.Importing(); }));
            ASSERT_TRUE(waitFor([] { return vq::RunningWorkers() == 0; }));
            EXPECT_LE(gate.Rows(), 102); // the read ended at its next row
        }
        QCoreApplication::processEvents();
        EXPECT_TRUE(shownTexts().isEmpty());
        EXPECT_EQ(countIn(u"客户"_s), 0);
        EXPECT_EQ(dlg.ui->P_Caption->text(), u"已停止读取文件,没有导入任何数据"_s);
    }
    // unstopped, any file loads every number of it
    TVqImpSelect dlg;
    dlg.ui->rb_Ang->click();
    dlg.ui->GroupSelector->setCurrentText(u"客户"_s);
    run(dlg, file);
    EXPECT_FALSE(dlg.ui->b_StopRead->isVisible());
    EXPECT_EQ(shownTexts().value(0), u"已载入3000个号码"_s);
    EXPECT_EQ(countIn(u"客户"_s), 3000);
}

TEST_F(ImpSelectTest, AnyFileScanNeedsATargetGroupAndImportsTheNumbersFound)
{
    groups({u"客户"_s});
    TVqImpSelect dlg;
    dlg.ui->rb_Ang->click();
    EXPECT_EQ(dlg.ui->GroupSelector->currentText(), u"客户"_s);
    dlg.ui->GroupSelector->setEditText(QString());
    dlg.ui->b_Imp->click();
    EXPECT_EQ(shownTexts(), QStringList{u"目标组不能为空"_s});

    const QString text = folder.path() + u"any.txt"_s;
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("call 13800000001 or 13900000002, again 13800000001; not 12345\n");
    f.close();
    dlg.ui->GroupSelector->setEditText(u"新组"_s);
    run(dlg, text);
    EXPECT_EQ(shownTexts(), QStringList{u"已载入2个号码,2个未载入:1个不是手机号码,1个重复号码\n“not 12345”(含有“n”,号码只能由数字写成)"_s});
    EXPECT_EQ(countIn(u"新组"_s), 2);
    EXPECT_TRUE(groupRows().contains(u"新组"_s));
    // the status line counts what the box counts
    EXPECT_TRUE(dlg.ui->P_Caption->text().startsWith(
        u"导入数据完成,已载入2个号码,2个未载入:1个不是手机号码,1个重复号码,耗时"_s))
        << dlg.ui->P_Caption->text().toStdString();
    // the same file again: nothing added, and it says so
    run(dlg, text);
    EXPECT_EQ(shownTexts(), QStringList{u"已载入0个号码,4个未载入:1个不是手机号码,1个重复号码,2个已在组中\n“not 12345”(含有“n”,号码只能由数字写成)"_s});
    EXPECT_EQ(countIn(u"新组"_s), 2);
    // the status line counts what the box counts
    EXPECT_TRUE(dlg.ui->P_Caption->text().startsWith(
        u"导入数据完成,已载入0个号码,4个未载入:1个不是手机号码,1个重复号码,2个已在组中,耗时"_s))
        << dlg.ui->P_Caption->text().toStdString();
}

// Both workbook imports say in a box what the read took other than the file
// holds (a cell cut to the longest a cell may hold, a cell naming a shared
// string the workbook lacks): the fixed format beside the counts of its
// status line, any file's scan below the counts of its box.
TEST_F(ImpSelectTest, AWorkbooksReadNotesAreSaidInTheImportsBox)
{
    groups({u"客户"_s});
    const QString fixed = folder.path() + u"固定截断.xlsx"_s;
    vq::test::xlsx::writeNotedWorkbook(fixed, {u"手机号码"_s, u"13800000001"_s, u"13800000002"_s});
    const QString any = folder.path() + u"任意截断.xlsx"_s;
    vq::test::xlsx::writeNotedWorkbook(any, {u"13800000003"_s, u"13800000004"_s});
    const struct
    {
        const char *name;
        QRadioButton *Ui::TVqImpSelect::*option;
        QString file;
        QString box, caption, status;
    } imports[] = {
        {"固定格式", &Ui::TVqImpSelect::rb_Standard, fixed, vq::test::xlsx::NotedWorkbookNotes, u"导入数据"_s,
         u"导入数据完成,读入2个号码,新增2个,0个已在组中,耗时"_s},
        {"任意格式", &Ui::TVqImpSelect::rb_Ang, any, u"已载入2个号码\n"_s + vq::test::xlsx::NotedWorkbookNotes,
         u"信息提示"_s, u"导入数据完成,已载入2个号码,耗时"_s},
    };
    int kept = 0;
    for (const auto &import : imports) {
        SCOPED_TRACE(import.name);
        TVqImpSelect dlg;
        ((*dlg.ui).*import.option)->click();
        dlg.ui->GroupSelector->setEditText(u"客户"_s);
        run(dlg, import.file);
        const auto boxes = vq::TakeShownMessageBoxes();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].text, import.box);
        EXPECT_EQ(boxes[0].caption, import.caption);
        EXPECT_TRUE(dlg.ui->P_Caption->text().startsWith(import.status)) << dlg.ui->P_Caption->text().toStdString();
        EXPECT_EQ(countIn(u"客户"_s), kept += 2);
    }
}

TEST_F(ImpSelectTest, ClipboardWizardChecksPastedNumbersAndImportsTheValidOnes)
{
    groups({u"客户"_s});
    TVqFormClipBrd wizard;
    QGuiApplication::clipboard()->setText(u"13800000001\r\n138-0000-0002\r\n12345\r\n"_s);
    wizard.ui->N1->trigger();
    EXPECT_EQ(wizard.ui->lv_list->rowCount(), 3);
    EXPECT_EQ(wizard.SrcMobileCheck(), (QStringList{u"√"_s, u"√"_s, u"×"_s}));
    EXPECT_EQ(wizard.SrcMobileLen(), (QStringList{u"11字"_s, u"13字"_s, u"5字"_s}));
    EXPECT_TRUE(wizard.ui->rb_Name->isEnabled());
    EXPECT_FALSE(wizard.ui->rb_Memo->isEnabled());
    wizard.ui->rb_Name->setChecked(true);
    QGuiApplication::clipboard()->setText(u"甲\n乙"_s);
    wizard.ui->N1->trigger();
    EXPECT_EQ(wizard.ui->lv_list->rowCount(), 2);
    EXPECT_EQ(wizard.ui->lv_list->item(1, 4)->text(), u"乙"_s);
    EXPECT_TRUE(wizard.ui->rb_Memo->isEnabled());
    wizard.ui->cb_GroupsSelector->setCurrentText(u"客户"_s);
    wizard.ui->b_Import->click();
    EXPECT_EQ(shownTexts(), QStringList{u"共2条数据被导入"_s});
    EXPECT_EQ(col(u"select 姓名 from 名片信息表 where 手机号码 = '13800000002'"_s), QStringList{u"乙"_s});
    EXPECT_EQ(wizard.ui->lv_list->rowCount(), 0);
}

class ImpSelectScreenshot : public ImpSelectTest
{
};

VQ_SCREENSHOT_TEST(ImpSelectScreenshot, FormClipBrd)
{
    groups({u"客户"_s, u"同事"_s});
    TVqFormClipBrd wizard;
    QGuiApplication::clipboard()->setText(u"13800138000\n13912345678\n0755-8888\n15000001111\n"_s);
    wizard.ui->N1->trigger();
    wizard.ui->rb_Name->setChecked(true);
    QGuiApplication::clipboard()->setText(u"张伟\n王芳\n李娜\n刘洋\n"_s);
    wizard.ui->N1->trigger();
    wizard.ui->rb_Mobile->setChecked(true);
    vq::test::screenshot(&wizard, u"FormClipBrd"_s);
    EXPECT_TRUE(wizard.isVisible());
}

VQ_SCREENSHOT_TEST(ImpSelectScreenshot, ImpSelect)
{
    groups({u"客户"_s});
    TVqImpSelect dlg;
    dlg.ui->rb_Standard->click();
    vq::test::screenshot(&dlg, u"ImpSelect"_s);
    EXPECT_TRUE(dlg.isVisible());
}

} // namespace

// Both imports of the chooser read a workbook whose rows reach the sheet's
// last column (a number in A, a name in B and a text in XFD on 20,000 rows;
// a header across every column over 20,000 rows of A and XFD) by the cells
// that hold text (held as rows of the sheet's width, 7.8 GB, the read fails
// in words of memory under the cap), and the chooser answers all the while.
TEST_F(ImpSelectTest, AWideSheetIsReadByItsFilledCellsInEachImport)
{
    struct Case
    {
        const char *what;
        std::function<void(const QString &)> write;
        QRadioButton *Ui::TVqImpSelect::*option;
        QString said; // the box's words
        int imported;
    };
    const auto named = [](const QString &file) { vq::test::xlsx::writeWideWorkbook(file, 20000, true); };
    const auto headed = [](const QString &file) { vq::test::xlsx::writeHeaderedWideWorkbook(file, 20000); };
    // the fixed format finds no column named 手机号码 in either
    const QString noNumbers = u"固定格式导入必须存在”手机号码“这一列，请按照格式要求。"_s;
    const QList<Case> cases{
        {"固定格式, a number in A, a name in B and a text in XFD on 20,000 rows", named, &Ui::TVqImpSelect::rb_Standard,
         noNumbers, 0},
        {"固定格式, a header across every column over 20,000 rows of A and XFD", headed,
         &Ui::TVqImpSelect::rb_Standard, noNumbers, 0},
        {"任意格式, a number in A, a name in B and a text in XFD on 20,000 rows", named, &Ui::TVqImpSelect::rb_Ang,
         u"已载入20000个号码"_s, 20000},
        {"任意格式, a header across every column over 20,000 rows of A and XFD", headed, &Ui::TVqImpSelect::rb_Ang,
         u"已载入20000个号码"_s + vq::test::xlsx::HeaderedWideWorkbookLeftOut, 20000},
    };
    groups({u"客户"_s});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sql(u"delete from 名片信息表"_s);
        const QString file = folder.path() + u"宽表.xlsx"_s;
        QFile::remove(file);
        c.write(file);
        TVqImpSelect dlg;
        dlg.show();
        (dlg.ui.get()->*c.option)->click();
        dlg.ui->GroupSelector->setCurrentText(u"客户"_s);
        {
            vq::test::AddressSpaceCap cap(2048);
            // in the window thread's own time: only its own work holds it
            vq::test::WindowHold hold;
            run(dlg, file);
            EXPECT_LT(hold.Longest(), 500);
        }
        EXPECT_EQ(shownTexts(), QStringList{c.said}) << dlg.ui->P_Caption->text().toStdString();
        EXPECT_EQ(countIn(u"客户"_s), c.imported);
    }
}
