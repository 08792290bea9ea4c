// SPDX-License-Identifier: GPL-3.0-or-later
// The one-to-one sheet dialog opened from the SMS page's menu: sheets and
// columns of a three-sheet workbook, the placeholders of ticked columns, the
// preview, and the job the page sends from the chosen sheet.
#include "SmsPageFixture.h"

#include "../foundation/SenderFixture.h"
#include "../db/WideWorkbook.h"
#include "MmsTestUtil.h"
#include "ReadProbe.h"
#include "Screenshot.h"
#include "SmsSenderPrivate.h"
#include "StringTree.h"
#include "db_Access.h"
#include "db_Vorqline.h"
#include "ui_Base.h"
#include "ui_Onetoone.h"
#include "ui_SmsSender.h"
#include "ui_ui_Onetoone.h"
#include "ui_ui_SmsSender.h"
#include "ut_Base.h"
#include "ut_Consts.h"
#include "ut_SmsSender.h"
#include "WholeMessageBox.h"

#include <QLabel>
#include <QMessageBox>
#include <QTextLayout>
#include <QTreeWidgetItem>

#include <xlsxwriter.h>

using namespace Qt::StringLiterals;
using namespace vq;
using namespace vq::test;

namespace {

// A workbook of sheets, each a list of rows of text cells.
void WriteWorkbook(const QString &path, const QList<std::pair<QString, QList<QStringList>>> &sheets)
{
    lxw_workbook *book = workbook_new(path.toUtf8().constData());
    ASSERT_NE(book, nullptr);
    for (const auto &[name, rows] : sheets) {
        lxw_worksheet *sheet = workbook_add_worksheet(book, name.toUtf8().constData());
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows[r].size(); ++c)
                worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), rows[r][c].toUtf8().constData(), nullptr);
    }
    ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
}

class OneToOne : public SenderFixture
{
protected:
    void SetUp() override
    {
        SenderFixture::SetUp();
        SetUpSmsPageWorld(folder.path(), service.port());
        service.addAccount(u"tester"_s, u"secret"_s, 1000000);
        TakeShownMessageBoxes();
        page = std::make_unique<TVqSmsSender>();
        page->resize(760, 260);
        page->show();
        book = folder.path() + u"客户.xlsx"_s;
        QList<QStringList> second;
        for (int i = 0; i < 10; ++i)
            second.append({u"1390000000"_s + QString::number(i), u"客户"_s + QString::number(i), u"x"_s});
        second.append({u"13900000001"_s, u"重复"_s, u"y"_s}); // the number again: sent once
        second.append({u"电话"_s, u"无号码"_s, u"z"_s});
        WriteWorkbook(book, {{u"其他"_s, {{u"13700000000"_s, u"不该发"_s, u"a"_s}}},
                             {u"客户"_s, second},
                             {u"短表"_s, {{u"13600000001"_s, u"a"_s, u"b"_s}, {u"13600000002"_s, u"c"_s, u"d"_s},
                                          {u"13600000003"_s, u"e"_s, u"f"_s}}}});
    }
    void TearDown() override
    {
        page.reset();
        waitUntil([] { return RunningWorkers() == 0; });
        SenderFixture::TearDown();
    }

    // Opens the dialog through the page's menu and runs `act` in it.
    void withDialog(const std::function<void(Tonetoone &)> &act) { EXPECT_TRUE(WithOneToOneDialog(*page, act)); }

    // The second sheet, its first column the numbers, the text "尊敬的{F2}"
    // followed by `tail`.
    void fillFromSecondSheet(Tonetoone &d, const QString &tail)
    {
        browse(d, book);
        pickSheet(d, 1);
        d.ui->cb_phone->setCurrentText(u"F1"_s);
        d.ui->m_Content->setPlainText(u"尊敬的"_s);
        field(d, u"F2"_s)->setCheckState(0, Qt::Checked);
        d.ui->m_Content->setPlainText(d.ui->m_Content->toPlainText() + tail);
    }

    // Sends the only sheet of `workbook` through the dialog: its first
    // column the numbers, the text "尊敬的{F2}您好".
    void sendOnlySheet(const QString &workbook)
    {
        withDialog([&](Tonetoone &d) {
            browse(d, workbook);
            d.ui->cb_phone->setCurrentText(u"F1"_s);
            d.ui->m_Content->setPlainText(u"尊敬的"_s);
            field(d, u"F2"_s)->setCheckState(0, Qt::Checked);
            d.ui->m_Content->setPlainText(d.ui->m_Content->toPlainText() + u"您好"_s);
            d.ui->btnok->click();
        });
    }

    // The file chosen through the dialog's own button; the sheet is read on
    // a worker, so the dialog shows it once the read has been handed over.
    static void browse(Tonetoone &d, const QString &file)
    {
        PushFileDialogAnswer(file);
        d.ui->b_BrowseFile->click();
        EXPECT_TRUE(d.Reading());
        EXPECT_FALSE(d.ui->btnok->isEnabled());
        ASSERT_TRUE(waitUntil([&] { return !d.Reading(); }));
        EXPECT_TRUE(d.ui->btnok->isEnabled());
    }
    static void pickSheet(Tonetoone &d, int index)
    {
        d.ui->cb_Sheets->setCurrentIndex(index);
        ASSERT_TRUE(waitUntil([&] { return !d.Reading(); }));
    }

    static QTreeWidgetItem *field(Tonetoone &d, const QString &name)
    {
        return d.ui->lv_list->findItems(name, Qt::MatchExactly).value(0);
    }

    static QStringList items(const QComboBox *box)
    {
        QStringList t;
        for (int i = 0; i < box->count(); ++i)
            t.append(box->itemText(i));
        return t;
    }

    std::unique_ptr<TVqSmsSender> page;
    QString book;
};

TEST_F(OneToOne, OnlyFromTheOneToOneMode)
{
    page->ui->rb_OneToMore->setChecked(true);
    page->ui->mi_onetoone->trigger();
    EXPECT_EQ(TakeShownMessageBoxes().value(0).text, u"请选择一对一方式!"_s);
}

TEST_F(OneToOne, ColumnsLastFirstPlaceholdersAndPreview)
{
    withDialog([&](Tonetoone &d) {
        browse(d, book);
        EXPECT_EQ(items(d.ui->cb_Sheets), (QStringList{u"其他$"_s, u"客户$"_s, u"短表$"_s}));
        pickSheet(d, 1);
        EXPECT_EQ(items(d.ui->cb_phone), (QStringList{u"F3"_s, u"F2"_s, u"F1"_s}));
        EXPECT_EQ(d.ui->lv_SrcData->headerItem()->text(1), u"F3"_s);
        EXPECT_EQ(d.ui->lv_SrcData->topLevelItemCount(), 6);
        // "行号" 32 wide, every sheet column 80 (the last one stretches to
        // the list's edge)
        const int columns = d.ui->lv_SrcData->columnCount();
        EXPECT_EQ(d.ui->lv_SrcData->columnWidth(0), 32);
        for (int c = 1; c < columns - 1; ++c)
            EXPECT_EQ(d.ui->lv_SrcData->columnWidth(c), 80) << c;
        EXPECT_GE(d.ui->lv_SrcData->columnWidth(columns - 1), 80);

        // No phone column yet: the tick is refused.
        TakeShownMessageBoxes();
        field(d, u"F2"_s)->setCheckState(0, Qt::Checked);
        EXPECT_EQ(TakeShownMessageBoxes().value(0).text, u"请先选择手机号码对应的列!"_s);
        EXPECT_EQ(field(d, u"F2"_s)->checkState(0), Qt::Unchecked);
        EXPECT_TRUE(d.ui->m_Content->toPlainText().isEmpty());

        d.ui->cb_phone->setCurrentText(u"F1"_s);
        d.ui->m_Content->setPlainText(u"{F10}您好"_s);
        field(d, u"F1"_s)->setCheckState(0, Qt::Checked);
        EXPECT_EQ(d.ui->m_Content->toPlainText(), u"{F10}您好{F1}"_s) << "{F1} is not inside {F10}";
        field(d, u"F1"_s)->setCheckState(0, Qt::Unchecked);
        d.ui->m_Content->setPlainText(u"尊敬的"_s);
        field(d, u"F2"_s)->setCheckState(0, Qt::Checked);
        EXPECT_EQ(d.ui->m_Content->toPlainText(), u"尊敬的{F2}"_s);
        d.ui->m_Content->setPlainText(u"{F2}尊敬的{F2}"_s);
        field(d, u"F2"_s)->setCheckState(0, Qt::Unchecked);
        EXPECT_EQ(d.ui->m_Content->toPlainText(), u"尊敬的"_s);
        field(d, u"F2"_s)->setCheckState(0, Qt::Checked);

        ASSERT_EQ(d.ui->lv_content->topLevelItemCount(), 4);
        EXPECT_EQ(d.ui->lv_content->topLevelItem(2)->text(0), u"13900000002"_s);
        EXPECT_EQ(d.ui->lv_content->topLevelItem(2)->text(1), u"尊敬的客户2"_s);
        pickSheet(d, 2);
        d.ui->cb_phone->setCurrentText(u"F1"_s);
        EXPECT_EQ(d.ui->lv_content->topLevelItemCount(), 3);
        d.ui->btncancel->click();
    });
    EXPECT_TRUE(page->MsgSender()->GetSection(SSmsMobiles)->isEmpty());
}

// The dialog's read shows the rows it has read, and its 停止 ends the read at
// its next row keeping nothing; a sheet whose rows reach its last column
// lists only the columns that hold text.
TEST_F(OneToOne, AReadShowsItsFigureAndItsStopAndAWideSheetListsItsFilledColumns)
{
    const QString wide = folder.path() + u"宽表.xlsx"_s;
    test::xlsx::writeWideWorkbook(wide, 3000, true);
    withDialog([&](Tonetoone &d) {
        {
            ReadGate gate(100);
            PushFileDialogAnswer(wide);
            d.ui->b_BrowseFile->click();
            ASSERT_TRUE(waitUntil([&] { return gate.Reached(); }));
            EXPECT_TRUE(d.ui->b_StopRead->isVisibleTo(&d));
            EXPECT_TRUE(waitUntil([&] { return d.ui->l_Reading->text() == u"正在读取文件,已读取100行..."_s; }))
                << d.ui->l_Reading->text().toStdString();
            d.ui->b_StopRead->click();
            EXPECT_FALSE(d.Reading());
            EXPECT_FALSE(d.ui->b_StopRead->isVisibleTo(&d));
            EXPECT_FALSE(d.ui->l_Reading->isVisibleTo(&d));
            EXPECT_TRUE(d.ui->b_BrowseFile->isEnabled());
            gate.Open();
            ASSERT_TRUE(waitUntil([] { return RunningWorkers() == 0; }));
            EXPECT_LE(gate.Rows(), 102); // the read ended at its next row
        }
        QCoreApplication::processEvents();
        EXPECT_TRUE(d.SrcFields().isEmpty());
        browse(d, wide);
        EXPECT_EQ(d.SrcFields(), (QStringList{u"F1"_s, u"F2"_s, u"F16384"_s}));
        EXPECT_EQ(items(d.ui->cb_phone), (QStringList{u"F16384"_s, u"F2"_s, u"F1"_s}));
        d.ui->btncancel->click();
    });
    EXPECT_TRUE(TakeShownMessageBoxes().isEmpty());
}

TEST_F(OneToOne, OkWithoutPhoneColumnChangesNothing)
{
    withDialog([&](Tonetoone &d) {
        browse(d, book);
        d.ui->btnok->click();
    });
    EXPECT_EQ(TakeShownMessageBoxes().last().text, u"选择手机号码对应的列"_s);
    EXPECT_TRUE(page->MsgSender()->GetSection(SSmsMobiles)->isEmpty());
}

TEST_F(OneToOne, SecondSheetsPhoneColumnIsSentWithItsOwnTexts)
{
    withDialog([&](Tonetoone &d) {
        fillFromSecondSheet(d, u"您好"_s);
        d.ui->btnok->click();
    });
    QStringList expected;
    for (int i = 0; i < 10; ++i)
        expected.append(u"1390000000"_s + QString::number(i));
    EXPECT_EQ(*page->MsgSender()->GetSection(SSmsMobiles), expected);
    EXPECT_EQ(page->ui->m_Content->toPlainText(), u"尊敬的{F2}您好"_s);

    TakeShownMessageBoxes();
    PushMessageBoxAnswer(QMessageBox::Yes);
    PushMessageBoxAnswer(QMessageBox::No);
    page->ui->b_Send->click();
    ASSERT_TRUE(waitUntil([&] { return page->ui->b_Send->isEnabled() && !page->JobRunning(); }));
    const auto requests = service.requests(u"api/send.aspx"_s);
    ASSERT_EQ(requests.size(), 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(requests[i].field(u"mobiles"_s), expected[i]);
        EXPECT_EQ(requests[i].field(u"content"_s), u"尊敬的客户%1您好"_s.arg(i));
    }
}

// A number of the address book's "黑名单" is left out of the sheet's
// receivers and counted; a placeholder of no ticked column would go out as
// written, so OK asks first, naming a column left unticked apart from a
// name the sheet has no column for, and 否 (the default) stays in the
// dialog.
TEST_F(OneToOne, TheBlacklistIsLeftOutAndPlaceholdersOfNoTickedColumnAsked)
{
    db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess()->ExecuteNonQuery(
        u"insert into 名片信息表(姓名, 手机号码, 类别) values('黑', '139-0000-0003', '黑名单')"_s);
    TakeShownMessageBoxes();
    withDialog([&](Tonetoone &d) {
        fillFromSecondSheet(d, u"您好，请到{驿站}取件{F3}"_s);
        PushMessageBoxAnswer(QMessageBox::No);
        d.ui->btnok->click();
        const auto asked = TakeShownMessageBoxes();
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked[0].text, u"短信中的{F3}无法替换(没有勾选这一列),将原样发送。\r"
                                 u"短信中的{驿站}无法替换(表格中没有这一列),将原样发送。\r\r是否继续发送?"_s);
        EXPECT_EQ(asked[0].defaultButton, QMessageBox::No);
        EXPECT_TRUE(d.isVisible()) << "否 stays in the dialog";
        EXPECT_TRUE(page->MsgSender()->GetSection(SSmsMobiles)->isEmpty());
        d.ui->m_Content->setPlainText(u"尊敬的{F2}您好"_s);
        d.ui->btnok->click();
    });
    QStringList expected;
    for (int i = 0; i < 10; ++i) {
        if (i != 3)
            expected.append(u"1390000000"_s + QString::number(i));
    }
    EXPECT_EQ(*page->MsgSender()->GetSection(SSmsMobiles), expected);
    const auto boxes = TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text.section(u'\n', 0, 0), u"已载入9个号码,3个未载入:1个不是手机号码,1个在黑名单中,1个重复号码"_s);
}

// The entries of the quoted lines from line `from` on, up to a line of
// something else.
QStringList QuotedFrom(const QStringList &lines, qsizetype from)
{
    QStringList out;
    for (qsizetype i = from; i < lines.size() && lines.at(i).startsWith(u"“"_s); ++i) {
        // a refused writing, one to a line with why: "“电话”(含有“电”,…)"
        const qsizetype why = lines.at(i).lastIndexOf(u"”("_s);
        if (why > 0) {
            out.append(lines.at(i).mid(1, why - 1));
            continue;
        }
        for (QString s : lines.at(i).split(u"、"_s)) {
            if (s.endsWith(u"等"_s))
                s.chop(1);
            out.append(s.remove(u"“"_s).remove(u"”"_s));
        }
    }
    return out;
}

// A number on several rows is one receiver with its first row's text (sent
// once); its later rows are counted, and the numbers whose later rows ask
// for another text are named, as are the cells that are no number.
TEST_F(OneToOne, LaterRowsOfANumberAreCountedAndOtherTextsNamed)
{
    QList<QStringList> rows{{u"电话"_s, u"无号码"_s}};
    QStringList numbers, texts, refused{u"电话"_s}, differing;
    for (int i = 0; i < 30; ++i) {
        numbers.append(u"139000000%1"_s.arg(i, 2, 10, QChar(u'0')));
        texts.append(u"尊敬的客户%1您好"_s.arg(i));
        rows.append({numbers.last(), u"客户%1"_s.arg(i)});
    }
    // the same number written otherwise, with the same text
    rows.append({u"+86 139 0000 0001"_s, u"客户1"_s});
    rows.append({u"8613900000003"_s, u"客户3"_s});
    // twelve numbers again with another text; one of them a third time
    for (int i = 10; i < 22; ++i) {
        rows.append({u"139-0000-00%1"_s.arg(i), u"别人%1"_s.arg(i)});
        differing.append(numbers.at(i));
    }
    rows.append({u"139 0000 0010"_s, u"第三人"_s});
    // twelve cells a digit short
    for (int i = 0; i < 12; ++i) {
        rows.append({u"13800000%1"_s.arg(i, 2, 10, QChar(u'0')), u"短号"_s});
        refused.append(rows.last().first());
    }
    const QString sheet = folder.path() + u"多行.xlsx"_s;
    WriteWorkbook(sheet, {{u"客户"_s, rows}});

    int shown = 0;
    QString text;
    SetMessageBoxWatcher([&](QMessageBox &box) {
        ++shown;
        text = box.text();
        ExpectReadsWhole(box);
        return QMessageBox::Ok;
    });
    sendOnlySheet(sheet);
    SetMessageBoxWatcher({});
    EXPECT_EQ(*page->MsgSender()->GetSection(SSmsMobiles), numbers);
    EXPECT_EQ(*page->MsgSender()->GetSection(SSmsContents), texts);
    ASSERT_EQ(shown, 1);
    const QStringList lines = text.split(u'\n');
    EXPECT_EQ(lines.value(0), u"已载入30个号码,28个未载入:13个不是手机号码,15个重复号码"_s);
    // the refused numbers before the header cell "电话"
    EXPECT_EQ(QuotedFrom(lines, 1), refused.mid(1, 10));
    EXPECT_TRUE(lines.filter(u"“"_s).constLast().endsWith(u"等"_s));
    const qsizetype heading = lines.indexOf(u"以下12个号码的重复行内容与首行不同,只发送首行的内容:"_s);
    ASSERT_GT(heading, 1) << text.toStdString();
    EXPECT_EQ(QuotedFrom(lines, heading + 1), differing.mid(0, 10));
}

// The left-out message as the user sees it: repeated rows, rows asking for
// another text and cells that are no number, each list on lines of its own
// that read whole in the box.
TEST_F(OneToOne, ScreenshotLeftOutRowsAreNamedInABoxThatReadsWhole)
{
    QList<QStringList> rows{{u"电话"_s, u"称呼"_s}};
    for (int i = 0; i < 8; ++i)
        rows.append({u"1390000000%1"_s.arg(i), u"客户%1"_s.arg(i)});
    rows.append({u"+86 139 0000 0001"_s, u"客户1"_s}); // the same text again
    for (int i = 2; i < 5; ++i)
        rows.append({u"139-0000-000%1"_s.arg(i), u"别人%1"_s.arg(i)});
    rows.append({u"1380000001"_s, u"短号"_s});
    const QString sheet = folder.path() + u"重复.xlsx"_s;
    WriteWorkbook(sheet, {{u"客户"_s, rows}});

    QString text;
    SetMessageBoxWatcher([&](QMessageBox &box) {
        text = box.text();
        ExpectReadsWhole(box);
        screenshot(&box, u"onetoone-left-out"_s);
        return QMessageBox::Ok;
    });
    sendOnlySheet(sheet);
    SetMessageBoxWatcher({});
    const QStringList lines = text.split(u'\n');
    EXPECT_EQ(lines.value(0), u"已载入8个号码,6个未载入:2个不是手机号码,4个重复号码"_s) << text.toStdString();
    EXPECT_EQ(QuotedFrom(lines, 1), (QStringList{u"1380000001"_s, u"电话"_s}));
    const qsizetype heading = lines.indexOf(u"以下3个号码的重复行内容与首行不同,只发送首行的内容:"_s);
    ASSERT_GT(heading, 1) << text.toStdString();
    EXPECT_EQ(QuotedFrom(lines, heading + 1), (QStringList{u"13900000002"_s, u"13900000003"_s, u"13900000004"_s}));
}

// The sheet gives numbers only: those of the address book come with their
// names, shown on the list and kept in the records as 机主姓名; the others
// stay without one. With or without a ticked column.
TEST_F(OneToOne, NumbersOfTheAddressBookAreRecordedWithTheirNames)
{
    auto data = db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess();
    data->ExecuteNonQuery(u"insert into 名片信息表(姓名, 手机号码, 类别) values('王五', '13900000001', '客户')"_s);
    data->ExecuteNonQuery(u"insert into 名片信息表(姓名, 手机号码, 类别) values('赵六', '13900000003', '客户')"_s);
    data->ExecuteNonQuery(u"insert into 名片信息表(姓名, 手机号码, 类别) values('赵六二', '13900000003', '同事')"_s);
    for (const bool ticked : {true, false}) {
        SCOPED_TRACE(ticked ? "a column ticked" : "no column ticked");
        service.clearRequests();
        db::TVqDBHelper::Instance()->Logs()->CreateDatabaseAccess()->ExecuteNonQuery(u"delete from 短信发送表"_s);
        page->ui->m_Content->clear();
        withDialog([&](Tonetoone &d) {
            if (ticked) {
                fillFromSecondSheet(d, u"您好"_s);
            } else {
                browse(d, book);
                pickSheet(d, 1);
                d.ui->cb_phone->setCurrentText(u"F1"_s);
            }
            d.ui->btnok->click();
        });
        ASSERT_EQ(page->MsgSender()->GetSection(SSmsMobiles)->size(), 10);
        if (!ticked)
            page->ui->m_Content->setPlainText(u"通知"_s);
        TakeShownMessageBoxes();
        PushMessageBoxAnswer(QMessageBox::Yes);
        PushMessageBoxAnswer(QMessageBox::No);
        page->ui->b_Send->click();
        ASSERT_TRUE(waitUntil([&] { return page->ui->b_Send->isEnabled() && !page->JobRunning(); }));
        ASSERT_EQ(service.requests(u"api/send.aspx"_s).size(), 10);
        QStringList numbers, names;
        db::TVqDBHelper::Instance()->Logs()->CreateDatabaseAccess()->ReadColumns(
            u"select 手机号码, 机主姓名 from 短信发送表 order by 记录编号"_s, {&numbers, &names});
        ASSERT_EQ(numbers.size(), 10);
        for (int i = 0; i < 10; ++i) {
            const QString expected = i == 1 ? u"王五"_s : i == 3 ? u"赵六"_s : QString();
            EXPECT_EQ(names[i], expected) << numbers[i].toStdString();
        }
        QStringList captions;
        for (PNode n = page->rcvtree->GetFirst(); n; n = page->rcvtree->GetNext(n))
            captions.append(page->rcvtree->Text(n));
        EXPECT_TRUE(captions.value(1).startsWith(u"13900000001(王五)"_s)) << captions.value(1).toStdString();
        EXPECT_TRUE(captions.value(3).startsWith(u"13900000003(赵六)"_s)) << captions.value(3).toStdString();
        // a number without a card reads alone, with no empty brackets
        EXPECT_TRUE(captions.value(2).startsWith(u"13900000002"_s)) << captions.value(2).toStdString();
        EXPECT_FALSE(captions.value(2).contains(u"()"_s)) << captions.value(2).toStdString();
    }
}

// An address book that cannot be read is said, not taken for numbers of no
// contact: the box names the error, no receiver is added, and the dialog
// stays open for another try.
TEST_F(OneToOne, AnAddressBookThatCannotBeReadIsSaidAndAddsNothing)
{
    db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess()->ExecuteNonQuery(u"drop table 名片信息表"_s);
    TakeShownMessageBoxes();
    withDialog([&](Tonetoone &d) {
        browse(d, book);
        pickSheet(d, 1);
        d.ui->cb_phone->setCurrentText(u"F1"_s);
        d.ui->btnok->click();
        EXPECT_EQ(d.result(), 0);
    });
    const auto boxes = TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(boxes[0].text.contains(u"名片信息表"_s)) << boxes[0].text.toStdString();
    EXPECT_TRUE(page->MsgSender()->GetSection(SSmsMobiles)->isEmpty());
}

class OnetooneScreenshot : public OneToOne
{
};

VQ_SCREENSHOT_TEST(OnetooneScreenshot, Onetoone)
{
    withDialog([&](Tonetoone &d) {
        fillFromSecondSheet(d, u"您好，您的订单已发货。"_s);
        screenshot(&d, u"onetoone"_s);
        EXPECT_TRUE(d.isVisible());
        d.ui->btncancel->click();
    });
}

} // namespace
