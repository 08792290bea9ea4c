// SPDX-License-Identifier: GPL-3.0-or-later
// The sheet sender driven by its controls against the fake service: the
// preview of every row, a 2,500-row sheet sent one number per request with
// invalid and repeated numbers filtered, the guards, and nothing written
// into the user's folder.
#include "SmsPageSetup.h"

#include "../foundation/SenderFixture.h"
#include "AddressSpaceCap.h"
#include "ContactWorkbook.h"
#include "FileDialogListing.h"
#include "LeastSize.h"
#include "../db/NotedWorkbook.h"
#include "../db/WideWorkbook.h"
#include "OutsideSql.h"
#include "RawServer.h"
#include "ReadProbe.h"
#include "Screenshot.h"
#include "SentResult.h"
#include "ShownCells.h"
#include "TabKeys.h"
#include "SmsSenderPrivate.h"
#include "TestFiles.h"
#include "WaitUntil.h"
#include "WindowHold.h"
#include "db_Access.h"
#include "ui_Base.h"
#include "ui_FormExcel.h"
#include "ui_ui_FormExcel.h"
#include "ut_Base.h"
#include "ut_Consts.h"
#include "ut_SmsSender.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QStyle>
#include <QTreeView>

using namespace Qt::StringLiterals;
using namespace vq;
using namespace vq::test;

namespace {

class FormExcel : public SenderFixture
{
protected:
    void SetUp() override
    {
        SenderFixture::SetUp();
        SetUpSmsPageWorld(folder.path(), service.port());
        service.addAccount(u"tester"_s, u"secret"_s, 1000000);
        TakeShownMessageBoxes();
        newForm();
    }
    // A new form. (A send asks before it sends a text again that the
    // history holds for the number: forgetSends empties the history.)
    void newForm()
    {
        form.reset();
        waitUntil([] { return RunningWorkers() == 0; });
        form = std::make_unique<TVqFormExcel>();
        form->resize(820, 600);
        form->show();
    }
    static void forgetSends()
    {
        vq::db::TVqDBHelper::Instance()->Logs()->CreateDatabaseAccess()->ExecuteNonQuery(u"delete from 短信发送表"_s);
    }
    void TearDown() override
    {
        form.reset();
        waitUntil([] { return RunningWorkers() == 0; });
        SenderFixture::TearDown();
    }

    // A comma-separated sheet in a folder of its own.
    QString sheet(const QList<QStringList> &rows)
    {
        return writeCsvSheet(folder.path(), rows);
    }

    // The file chosen through the form's own button; the sheet is read on a
    // worker, with the form waiting but never frozen.
    void open(const QString &file)
    {
        PushFileDialogAnswer(file);
        form->ui->b_Select->click();
        EXPECT_TRUE(form->Reading());
        EXPECT_FALSE(form->ui->b_Select->isEnabled());
        EXPECT_FALSE(form->ui->b_Send->isEnabled());
        EXPECT_EQ(form->ui->p_Caption->text(), u"正在读取文件,请稍候..."_s);
        // a wide sheet read while every core is busy takes its time
        ASSERT_TRUE(waitUntil([&] { return !form->Reading(); }));
        EXPECT_TRUE(form->ui->b_Select->isEnabled());
        EXPECT_TRUE(form->ui->b_Send->isEnabled());
        // the wait text ends (what the read took other than the file holds
        // may stand in its place)
        EXPECT_FALSE(form->ui->p_Caption->text().contains(u"正在读取文件"_s)) << form->ui->p_Caption->text().toStdString();
    }

    // A sheet of `count` numbers from 13900000000 on, each with "您好".
    QString greetings(int count)
    {
        QList<QStringList> rows;
        for (int i = 0; i < count; ++i)
            rows.append({QString::number(13900000000LL + i), u"您好"_s});
        return sheet(rows);
    }

    // The same, opened with its number and text columns chosen.
    void openGreetings(int count)
    {
        open(greetings(count));
        form->ui->cb_ColumnMobiles->setCurrentText(u"F1"_s);
        form->ui->cb_ColumConents->setCurrentText(u"F2"_s);
    }

    void send()
    {
        PushMessageBoxAnswer(QMessageBox::No);
        form->ui->b_Send->click();
        ASSERT_TRUE(waitUntil([&] { return form->ui->b_Send->isEnabled() && !form->Sending(); }));
    }

    static QStringList column(const QString &sql)
    {
        QStringList values;
        auto db = db::TVqDBHelper::Instance()->Logs()->CreateDatabaseAccess();
        db->ReadColumns(sql, {&values});
        return values;
    }

    std::unique_ptr<TVqFormExcel> form;
};

TEST_F(FormExcel, PreviewOfColumnAndTypedTexts)
{
    const QStringList previewTitles{u"序号"_s, u"手机号码"_s, u"发送内容"_s, u"条数"_s, u"有效性"_s};
    EXPECT_EQ(headersShown(form->ui->lv_SrcData), QStringList{u"行号"_s});
    EXPECT_EQ(headersShown(form->ui->lv_Preview), previewTitles);
    open(sheet({{u"13800000001"_s, QString(70, u'字'), u"张三"_s},
                                        {u"138-0000-0002"_s, QString(71, u'字'), u"李四"_s},
                                        {u"12345"_s, QString(135, u'字'), u"王五"_s}}));
    EXPECT_EQ(form->ui->gb_DataRes->title(), u"源数据 预览   共3行"_s);
    EXPECT_EQ(headersShown(form->ui->lv_SrcData), (QStringList{u"行号"_s, u"F1"_s, u"F2"_s, u"F3"_s}));
    EXPECT_EQ(cellShown(form->ui->lv_SrcData, 2, 0), u"3"_s);
    EXPECT_EQ(cellShown(form->ui->lv_SrcData, 2, 3), u"王五"_s);
    EXPECT_EQ(form->ui->lv_SrcData->columnWidth(1), 100);
    form->ui->cb_ColumnMobiles->setCurrentText(u"F1"_s);
    form->ui->cb_ColumConents->setCurrentText(u"F2"_s);
    EXPECT_EQ(form->SrcLength(), (QStringList{u"70字/1条"_s, u"71字/2条"_s, u"135字/3条"_s}));
    EXPECT_EQ(form->SrcResult(), (QStringList{u"√"_s, u"√"_s, u"×(错误的号码)"_s}));
    ASSERT_EQ(rowsShown(form->ui->lv_Preview), 3);
    // each number as it is sent; one that is none as it stands
    EXPECT_EQ(cellShown(form->ui->lv_Preview, 1, 1), u"13800000002"_s);
    EXPECT_EQ(cellShown(form->ui->lv_Preview, 2, 1), u"12345"_s);

    form->ui->rb_Write->setChecked(true);
    EXPECT_TRUE(form->ui->m_Content->isVisibleTo(form.get()));
    EXPECT_FALSE(form->ui->cb_ColumConents->isVisibleTo(form.get()));
    form->ui->m_Content->setPlainText(u"[F3]您好[F9]，[F30]]x["_s);
    EXPECT_EQ(form->SrcContent().value(0), u"张三您好[F9]，[F30]]x["_s);
    // The typed-text check reads the number as the send does: the dashed
    // one goes out, so it is no wrong number.
    EXPECT_EQ(form->SrcResult(), (QStringList{u"√"_s, u"√"_s, u"×错误的号码"_s}));
    form->ui->m_Content->setPlainText(u"]F2[ 无占位"_s);
    EXPECT_EQ(form->SrcContent().value(2), u"]F2[ 无占位"_s);
    // each new preview keeps its columns' titles and widths
    EXPECT_EQ(headersShown(form->ui->lv_Preview), previewTitles);
    form->ui->lv_Preview->setColumnWidth(2, 300);
    form->ui->m_Content->setPlainText(u"[F3]"_s);
    EXPECT_EQ(cellShown(form->ui->lv_Preview, 0, 2), u"张三"_s);
    EXPECT_EQ(cellShown(form->ui->lv_Preview, 0, 3), u"2字/1条"_s);
    EXPECT_EQ(form->ui->lv_Preview->columnWidth(1), 110);
    EXPECT_EQ(form->ui->lv_Preview->columnWidth(2), 300);
    EXPECT_FALSE(QFile::exists(folder.path() + u"src/SCHEMA.INI"_s)) << "nothing is written beside the source";
    EXPECT_FALSE(QFile::exists(folder.path() + u"src/schema.ini"_s));
}

TEST_F(FormExcel, AFileThatCannotBeReadIsNamedAndTheShownSheetStays)
{
    open(sheet({{u"13800000001"_s, u"甲"_s}, {u"13800000002"_s, u"乙"_s}}));
    const QString broken = folder.path() + u"src/坏.xlsx"_s;
    writeFile(broken, "no workbook");
    TakeShownMessageBoxes();
    open(broken);
    const auto boxes = TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.contains(u"坏.xlsx"_s)) << boxes[0].text.toStdString();
    EXPECT_EQ(form->ui->gb_DataRes->title(), u"源数据 预览   共2行"_s);
    EXPECT_EQ(form->ui->cb_sheets->count(), 1);
    EXPECT_EQ(rowsShown(form->ui->lv_SrcData), 2);
}

// Before a source gives a number column, a typed text (and the switch to
// typing) is answered with the hint, the preview stays empty; the column mode
// asks nothing until a text column is chosen.
TEST_F(FormExcel, ATextWithoutNumberColumnAsksForItFirst)
{
    const QString hint = u"请先选择手机号码所对应的列！"_s;
    auto texts = [] {
        QStringList t;
        for (const auto &box : TakeShownMessageBoxes())
            t.append(box.text);
        return t;
    };
    form->ui->rb_Write->setChecked(true);
    EXPECT_EQ(texts(), QStringList{hint});
    // a typed text opens no box from inside the edit: the form says it
    form->ui->m_Content->setPlainText(u"[F1]您好"_s);
    EXPECT_TRUE(texts().isEmpty());
    EXPECT_EQ(form->ui->p_Caption->text(), hint);
    EXPECT_EQ(rowsShown(form->ui->lv_Preview), 0);
    EXPECT_TRUE(form->SrcContent().isEmpty());
    form->ui->rb_Column->setChecked(true);
    EXPECT_TRUE(texts().isEmpty());
    EXPECT_TRUE(form->ui->p_Caption->text().isEmpty());

    // with a source the same text previews, and the hint is not shown again
    open(sheet({{u"13800000001"_s, u"张三"_s}}));
    form->ui->rb_Write->setChecked(true);
    EXPECT_TRUE(texts().isEmpty());
    EXPECT_EQ(form->SrcContent(), QStringList{u"13800000001您好"_s});
    ASSERT_EQ(rowsShown(form->ui->lv_Preview), 1);
}

TEST_F(FormExcel, GuardsBeforeSending)
{
    form->ui->b_Send->click();
    EXPECT_EQ(TakeShownMessageBoxes().value(0).text, u"没有要发送的数据"_s);
    ConnectState = u"脱机"_s;
    form->ui->b_Send->click();
    EXPECT_EQ(TakeShownMessageBoxes().value(0).text, u"离线状态下不能发送短信"_s);
    ConnectState = u"联机"_s;
    EXPECT_TRUE(form->ui->b_Send->isEnabled());
}

TEST_F(FormExcel, EveryValidDistinctNumberOnceWithItsOwnText)
{
    QList<QStringList> rows;
    for (int i = 0; i < 2500; ++i)
        rows.append({QString::number(13900000000LL + i), u"第"_s + QString::number(i) + u"位客户您好"_s});
    rows.append({u"138-0000-0000"_s, u"甲"_s});
    rows.append({u"12345"_s, u"无效"_s});
    rows.append({u"13800000000"_s, u"乙"_s});  // the same number, another text: goes
    rows.append({u"13800000000"_s, u"甲"_s});  // the same number and text: a repeat
    open(sheet(rows));
    form->ui->cb_ColumnMobiles->setCurrentText(u"F1"_s);
    form->ui->cb_ColumConents->setCurrentText(u"F2"_s);
    EXPECT_EQ(rowsShown(form->ui->lv_Preview), 2504);
    // repeats are left out unless the user says otherwise
    EXPECT_TRUE(form->ui->cb_Delete->isChecked());
    PushMessageBoxAnswer(QMessageBox::No);
    form->ui->b_Send->click();
    EXPECT_EQ(form->ui->p_Caption->text(), u"过滤重复、无效后的号码数量(2502)个,正在发送中..."_s);
    ASSERT_TRUE(waitUntil([&] { return form->ui->b_Send->isEnabled() && !form->Sending(); }));

    const auto requests = service.requests(u"api/send.aspx"_s);
    ASSERT_EQ(requests.size(), 2502);
    for (int i = 0; i < 2500; i += 499) {
        EXPECT_EQ(requests[i].field(u"mobiles"_s), QString::number(13900000000LL + i));
        EXPECT_EQ(requests[i].field(u"content"_s), u"第"_s + QString::number(i) + u"位客户您好"_s);
        EXPECT_EQ(requests[i].field(u"smstype"_s), u"行业短信"_s);
    }
    QStringList last;
    for (const auto &r : requests.mid(2500))
        last.append(r.field(u"mobiles"_s) + u' ' + r.field(u"content"_s));
    EXPECT_EQ(last, (QStringList{u"13800000000 甲"_s, u"13800000000 乙"_s}));
    EXPECT_EQ(column(u"select count(*) from 短信发送表 where 短信类型 = '行业短信' and 短信模式 = '一对一'"_s),
              QStringList{u"2502"_s});
    EXPECT_EQ(TakeShownMessageBoxes().last().text,
              u"发送短信完毕: \r\r共成功发送2502条短信\r\r1行号码无法识别,没有发送:第2502行\n“12345”(只有5位数字,手机号码是11位)"
              u"\r\r1行与前面的行号码和内容都相同,没有发送:第2504行\r\r1个号码各发送了多条内容不同的短信(每行一条)"
              u"\r\r是否查看详细信息？"_s);
    EXPECT_TRUE(form->ui->p_Caption->text().isEmpty());
    // the repeat left out got no message of its own
    EXPECT_EQ(form->SrcResult().mid(2500),
              (QStringList{u"成功"_s, u"×(错误的号码)"_s, u"成功"_s, u"未发送(号码重复)"_s}));

    // Without the filter the repeat goes too; a second send asks about the
    // numbers the first one got their texts out to, and 是 sends all again.
    form->ui->cb_Delete->setChecked(false);
    PushMessageBoxAnswer(QMessageBox::Yes);
    send();
    EXPECT_EQ(service.requests(u"api/send.aspx"_s).size(), 2502 + 2503);
}

// The numbers of the address book's "黑名单" get nothing from a sheet: their
// rows are left out, marked and named in the end box, and a sheet of nothing
// else sends nothing and says why. A box that ends with nothing sent names
// every row left out.
TEST_F(FormExcel, BlacklistedRowsAndRepeatsAreLeftOutAndNamedInEveryEndBox)
{
    auto data = db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess();
    for (const QString &number : {u"138-0000-0009"_s, u"13800000008"_s})
        data->ExecuteNonQuery(
            u"insert into 名片信息表(姓名, 手机号码, 类别) values('黑', '%1', '黑名单')"_s.arg(number));
    const QString file = sheet({{u"13800000001"_s, u"包裹A"_s},
                                {u"13800000001"_s, u"包裹A"_s},
                                {u"13800000001"_s, u"包裹B"_s},
                                {u"138-0000-0002"_s, u"您好"_s},
                                {u"13800000002"_s, u"您好"_s},
                                {u"+86 138 0000 0009"_s, u"您好"_s},
                                {u"12345"_s, u"您好"_s}});
    const QString leftOut = u"\r\r1行号码无法识别,没有发送:第7行\n“12345”(只有5位数字,手机号码是11位)\r\r1行号码在黑名单中,没有发送:第6行"
                            u"\r\r2行与前面的行号码和内容都相同,没有发送:第2、5行"_s;
    open(file);
    form->ui->cb_ColumnMobiles->setCurrentText(u"F1"_s);
    form->ui->cb_ColumConents->setCurrentText(u"F2"_s);
    PushMessageBoxAnswer(QMessageBox::No);
    form->ui->b_Send->click();
    // the caption counts what goes, and says the blacklist was filtered too
    EXPECT_EQ(form->ui->p_Caption->text(), u"过滤重复、无效、黑名单后的号码数量(3)个,正在发送中..."_s);
    ASSERT_TRUE(waitUntil([&] { return form->ui->b_Send->isEnabled() && !form->Sending(); }));
    QStringList sent;
    for (const auto &r : service.requests(u"api/send.aspx"_s))
        sent.append(r.field(u"mobiles"_s) + u' ' + r.field(u"content"_s));
    EXPECT_EQ(sent, (QStringList{u"13800000001 包裹A"_s, u"13800000001 包裹B"_s, u"13800000002 您好"_s}));
    auto boxes = TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, u"发送短信完毕: \r\r共成功发送3条短信"_s + leftOut
                                 + u"\r\r1个号码各发送了多条内容不同的短信(每行一条)\r\r是否查看详细信息？"_s);
    EXPECT_EQ(form->SrcResult(), (QStringList{u"成功"_s, u"未发送(号码重复)"_s, u"成功"_s, u"成功"_s,
                                              u"未发送(号码重复)"_s, u"未发送(在黑名单中)"_s, u"×(错误的号码)"_s}));

    // Again: 否 at the question about what went before leaves nothing to
    // send, and the box that says so names the rows left out before it.
    service.clearRequests();
    send();
    boxes = TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[1].text, u"接收号码都已发送过或可能已收到这条短信,“否”不重发它们,没有发送任何短信。"_s + leftOut);
    EXPECT_TRUE(service.requests(u"api/send.aspx"_s).isEmpty());

    // a sheet of the blacklist alone sends nothing and says why
    open(sheet({{u"13800000008"_s, u"您好"_s}, {u"abc"_s, u"您好"_s}}));
    form->ui->cb_ColumnMobiles->setCurrentText(u"F1"_s);
    form->ui->cb_ColumConents->setCurrentText(u"F2"_s);
    form->ui->b_Send->click();
    EXPECT_EQ(TakeShownMessageBoxes().value(0).text,
              u"没有要发送的数据\r\r1行号码无法识别,没有发送:第2行\n“abc”(含有“a”,号码只能由数字写成)"
              u"\r\r1行号码在黑名单中,没有发送:第1行"_s);
    EXPECT_TRUE(service.requests(u"api/send.aspx"_s).isEmpty());
}

// A typed text's placeholder that names no column of the sheet would go out
// as written: the send names every such placeholder in one question first,
// 否 (the default) sending nothing.
TEST_F(FormExcel, PlaceholdersNoColumnFillsAreAskedAboutBeforeTheSend)
{
    open(sheet({{u"13800000001"_s, u"张三"_s, u"A12"_s}, {u"13800000002"_s, u"李四"_s, u"B07"_s}}));
    form->ui->cb_ColumnMobiles->setCurrentText(u"F1"_s);
    form->ui->rb_Write->setChecked(true);
    TakeShownMessageBoxes();
    form->ui->m_Content->setPlainText(u"[F2]，您的快递已到[驿站]，取件码[F3]，请于[日期]前领取"_s);
    const QString question =
        u"短信中的[驿站]、[日期]无法替换(表格中没有这一列),将原样发送。\r\r是否继续发送?"_s;
    for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
        SCOPED_TRACE(answer == QMessageBox::Yes ? "是" : "否");
        service.clearRequests();
        PushMessageBoxAnswer(answer);
        PushMessageBoxAnswer(QMessageBox::No); // the end's offer of details
        form->ui->b_Send->click();
        ASSERT_TRUE(waitUntil([&] { return form->ui->b_Send->isEnabled() && !form->Sending(); }));
        const auto boxes = TakeShownMessageBoxes();
        ASSERT_GE(boxes.size(), 1);
        EXPECT_EQ(boxes[0].text, question);
        EXPECT_EQ(boxes[0].defaultButton, QMessageBox::No);
        QStringList sent;
        for (const auto &r : service.requests(u"api/send.aspx"_s))
            sent.append(r.field(u"content"_s));
        const QStringList filled{u"张三，您的快递已到[驿站]，取件码A12，请于[日期]前领取"_s,
                                 u"李四，您的快递已到[驿站]，取件码B07，请于[日期]前领取"_s};
        EXPECT_EQ(sent, answer == QMessageBox::No ? QStringList() : filled);
        TakeQueuedMessageBoxAnswers();
    }
    // every placeholder a column: nothing asked
    form->ui->m_Content->setPlainText(u"[F2]，取件码[F3]"_s);
    forgetSends();
    send();
    EXPECT_FALSE(TakeShownMessageBoxes().value(0).text.contains(u"无法替换"_s));
}

// The service reads each text in the Chinese code page: an emoji arrives as
// "?". The form says so before sending; the user may stop, or go on, and
// then the rows hold the texts as the service got them.
TEST_F(FormExcel, ACharacterOutsideTheCodePageIsToldBeforeTheSendAndRecordedAsSent)
{
    open(sheet({{u"13800000001"_s, u"生日快乐🎂"_s}, {u"13800000002"_s, u"您好"_s}, {u"13800000003"_s, u"早安😀🎂"_s}}));
    form->ui->cb_ColumnMobiles->setCurrentText(u"F1"_s);
    form->ui->cb_ColumConents->setCurrentText(u"F2"_s);
    for (const bool goOn : {false, true}) {
        SCOPED_TRACE(goOn ? "go on" : "stop");
        TakeShownMessageBoxes();
        PushMessageBoxAnswer(goOn ? QMessageBox::Yes : QMessageBox::No);
        if (goOn)
            PushMessageBoxAnswer(QMessageBox::No); // the end's offer of details
        form->ui->b_Send->click();
        ASSERT_TRUE(waitUntil([&] { return form->ui->b_Send->isEnabled() && !form->Sending(); }));
        const auto boxes = TakeShownMessageBoxes();
        ASSERT_GE(boxes.size(), 1);
        EXPECT_EQ(boxes[0].text, u"发送内容中有2个字符不在中文字符集(GBK)中: 🎂 😀\r\r短信平台收到的将是“?”,"
                                 u"发送记录也记下“?”。是否继续发送?"_s);
        EXPECT_EQ(boxes[0].caption, u"发送短信"_s);
        const auto requests = service.requests(u"api/send.aspx"_s);
        if (!goOn) {
            EXPECT_TRUE(requests.isEmpty());
            EXPECT_EQ(column(u"select count(*) from 短信发送表"_s), QStringList{u"0"_s});
            continue;
        }
        ASSERT_EQ(requests.size(), 3);
        const QStringList sent{u"生日快乐?"_s, u"您好"_s, u"早安??"_s};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(requests[i].field(u"content"_s), sent[i]);
        EXPECT_EQ(column(u"select 发送内容 from 短信发送表 order by 手机号码"_s), sent);
    }
}

// Escape and the title bar's close ask first while sending, as "关闭" does.
TEST_F(FormExcel, ClosingWhileSendingAsksFirst)
{
    openGreetings(50);
    form->ui->b_Send->click();
    ASSERT_TRUE(form->Sending());
    TakeShownMessageBoxes();
    PushMessageBoxAnswer(QMessageBox::No);
    form->close();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(TakeShownMessageBoxes().value(0).text, u"正在发送中确实要关闭?"_s);
    PushMessageBoxAnswer(QMessageBox::No); // the end question
    ASSERT_TRUE(waitUntil([&] { return !form->Sending(); }));
}

TEST_F(FormExcel, SegmentsRecordedByTheSharedRule)
{
    open(sheet({{u"13800000001"_s, QString(135, u'字')}, {u"13800000002"_s, QString(70, u'字')}}));
    form->ui->cb_ColumnMobiles->setCurrentText(u"F1"_s);
    form->ui->cb_ColumConents->setCurrentText(u"F2"_s);
    send();
    EXPECT_EQ(column(u"select 段数 from 短信发送表 order by 手机号码"_s), (QStringList{u"3"_s, u"1"_s}));
}

// A message whose row the log refuses is not sent, and neither is any other:
// the rows are written all together before the first request.
TEST_F(FormExcel, ARowThatCannotBeWrittenStopsTheJobBeforeItsFirstRequest)
{
    {
        auto db = db::TVqDBHelper::Instance()->Logs()->CreateDatabaseAccess();
        db->ExecuteNonQuery(u"create unique index one_row_per_number on 短信发送表 (手机号码)"_s);
    }
    // Repeats are sent (no filter); the log takes the first row of a number.
    open(sheet({{u"13800000001"_s, u"一"_s},
                                        {u"13800000001"_s, u"二"_s},
                                        {u"13800000003"_s, u"三"_s}}));
    form->ui->cb_Delete->setChecked(false);
    form->ui->cb_ColumnMobiles->setCurrentText(u"F1"_s);
    form->ui->cb_ColumConents->setCurrentText(u"F2"_s);
    send();
    EXPECT_EQ(service.requests(u"api/send.aspx"_s).size(), 0);
    EXPECT_TRUE(column(u"select 发送内容 from 短信发送表"_s).isEmpty());
    const auto boxes = TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.startsWith(u"发送失败:\r\r原因:发送记录未能写入（"_s)) << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.endsWith(u"），没有发送任何短信"_s)) << boxes[0].text.toStdString();
}

// Every message's row is written, failed, before the first request: a job
// that cannot reach the service takes them back (the form sends again), a
// message the service refuses keeps its row with the refusal.
TEST_F(FormExcel, RowsOfAFailedJobGoAndRefusedMessagesKeepTheirRows)
{
    open(sheet({{u"13800000001"_s, u"一"_s}, {u"13800000002"_s, u"二"_s}, {u"13800000003"_s, u"三"_s}}));
    form->ui->cb_ColumnMobiles->setCurrentText(u"F1"_s);
    form->ui->cb_ColumConents->setCurrentText(u"F2"_s);
    const TskNetProxy route = NetProxyCopy();
    TskNetProxy refused = route;
    refused.Port = unusedPort();
    SetNetProxy(refused);
    send();
    SetNetProxy(route);
    auto boxes = TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.startsWith(u"发送失败:\r\r原因:"_s)) << boxes[0].text.toStdString();
    EXPECT_EQ(column(u"select count(*) from 短信发送表"_s), QStringList{u"0"_s});

    service.failNext(u"api/send.aspx"_s, FakeFailure::slow(0, 1));
    service.failNext(u"api/send.aspx"_s, FakeFailure::resultCode(u"2"_s, u"余额不足"_s));
    send();
    EXPECT_EQ(column(u"select 发送结果 from 短信发送表 order by 手机号码"_s),
              (QStringList{u"发送短信成功"_s, u"发送失败:余额不足"_s, u"发送短信成功"_s}));
}

// A sheet job the program's quit stopped keeps its messages never posted in
// its resume data (offered at the next start), not as rows reading
// "发送失败:发送中断"; sending the sheet again leaves one row per receiver,
// with its own text.
TEST_F(FormExcel, ASheetSentAgainAfterAQuitKeepsOneRowPerReceiver)
{
    const QStringList texts{u"张三，取件码1-1"_s, u"李四，取件码1-2"_s, u"王五，取件码1-3"_s,
                            u"赵六，取件码1-4"_s, u"孙七，取件码1-5"_s};
    QList<QStringList> rows;
    for (qsizetype i = 0; i < texts.size(); ++i)
        rows.append({QString::number(13800000001LL + i), texts[i]});
    const QString file = sheet(rows);
    open(file);
    form->ui->cb_ColumnMobiles->setCurrentText(u"F1"_s);
    form->ui->cb_ColumConents->setCurrentText(u"F2"_s);
    // the second message's answer comes only once the program is quitting
    service.failNext(u"api/send.aspx"_s, FakeFailure::slow(0, 1));
    service.failNext(u"api/send.aspx"_s, FakeFailure::holdReply());
    const int replied = service.repliesWritten();
    form->ui->b_Send->click();
    ASSERT_TRUE(service.waitForRequests(2, vq::test::WaitCeilingMs));
    ASSERT_TRUE(service.waitForReplies(replied + 1, vq::test::WaitCeilingMs));
    quitWhileAnAnswerIsHeld(replied + 1);
    ASSERT_EQ(column(u"select 手机号码 from 短信发送表 where 发送结果 = '发送失败:发送中断' order by 手机号码"_s),
              QStringList());
    EXPECT_EQ(vq::TVqSmsLog::ReadCatch().notSent, 3);
    TakeShownMessageBoxes();

    // the next start: the same sheet again, 否 leaving out the two the
    // service took
    newForm();
    open(file);
    form->ui->cb_ColumnMobiles->setCurrentText(u"F1"_s);
    form->ui->cb_ColumConents->setCurrentText(u"F2"_s);
    send();
    EXPECT_EQ(service.sentMobiles(), (QStringList{u"13800000001"_s, u"13800000002"_s, u"13800000003"_s,
                                                  u"13800000004"_s, u"13800000005"_s}));
    EXPECT_EQ(column(u"select 手机号码 & '|' & 发送内容 & '|' & 发送结果 from 短信发送表 order by 手机号码"_s),
              (QStringList{u"13800000001|张三，取件码1-1|发送短信成功"_s, u"13800000002|李四，取件码1-2|发送短信成功"_s,
                           u"13800000003|王五，取件码1-3|发送短信成功"_s, u"13800000004|赵六，取件码1-4|发送短信成功"_s,
                           u"13800000005|孙七，取件码1-5|发送短信成功"_s}));
}

// A job stopped after its first message (the log refuses to mark the
// second as on its way, so it never goes): the status bar says what the job
// did, as the end box, not the last reply's success.
TEST_F(FormExcel, AStoppedJobsStatusBarSaysWhatItDid)
{
    open(sheet({{u"13800000001"_s, u"一"_s}, {u"13800000002"_s, u"二"_s}, {u"13800000003"_s, u"三"_s}}));
    form->ui->cb_ColumnMobiles->setCurrentText(u"F1"_s);
    form->ui->cb_ColumConents->setCurrentText(u"F2"_s);
    const QString logs = db::TVqDBHelper::Instance()->Logs()->FileName();
    vq::test::execSql(logs, u"create trigger refused before update on 短信发送表 when new.手机号码 = '13800000002'"
                            " and new.发送结果 = '"_s + SSentMayHaveArrived
                                + u"' begin select raise(abort, 'disk I/O error'); end"_s);
    send();
    vq::test::execSql(logs, u"drop trigger refused"_s);
    EXPECT_EQ(service.requests(u"api/send.aspx"_s).size(), 1);
    const auto boxes = TakeShownMessageBoxes();
    ASSERT_FALSE(boxes.isEmpty());
    const QString failure = boxes.last().text.section(u"原因:"_s, 1);
    ASSERT_FALSE(failure.isEmpty()) << boxes.last().text.toStdString();
    // the two never posted are not sent, not failed
    EXPECT_EQ(form->ui->StatusPanel5->text(), u"1"_s);
    EXPECT_EQ(form->ui->StatusPanel7->text(), u"0"_s);
    EXPECT_EQ(form->ui->StatusPanel8->text(), failure + u"；2条未发送"_s);
    EXPECT_EQ(form->ui->StatusPanel1->text(), u"33%"_s);
    EXPECT_EQ(form->ui->ProgressBar1->value(), 33);
}

// "从文件中导入" offers the workbooks and texts the form reads.
TEST_F(FormExcel, TheFileDialogListsTheSheetsItReads)
{
    const QString files = folder.path() + u"文件/"_s;
    ASSERT_TRUE(QDir().mkpath(files));
    for (const QString &name : {u"a.csv"_s, u"b.txt"_s, u"c.xls"_s, u"d.xlsx"_s, u"e.doc"_s}) {
        QFile f(files + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    TakeShownFileDialogs();
    PushFileDialogAnswer(QString());
    form->ui->b_Select->click();
    const auto dialogs = TakeShownFileDialogs();
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0].caption, u"选择EXCEL文件"_s);
    EXPECT_EQ(FilesListedByFileDialog(dialogs[0].filter, files),
              (QStringList{u"a.csv"_s, u"b.txt"_s, u"c.xls"_s, u"d.xlsx"_s}));
}

// What the read took other than the file holds (a cell cut to the longest a
// cell holds, a shared string the workbook lacks) stays said under the
// preview, wrapped inside the form, until a sheet read whole replaces it.
TEST_F(FormExcel, TheCaptionSaysWhatTheReadTookOtherThanTheFileHolds)
{
    const QString noted = folder.path() + u"src/截断.xlsx"_s;
    ASSERT_TRUE(QDir().mkpath(folder.path() + u"src"_s));
    test::xlsx::writeNotedWorkbook(noted, {u"13800000001"_s, u"13800000002"_s});
    PushFileDialogAnswer(noted);
    form->ui->b_Select->click();
    ASSERT_TRUE(waitUntil([&] { return !form->Reading(); }));
    EXPECT_EQ(form->ui->gb_DataRes->title(), u"源数据 预览   共2行"_s);
    EXPECT_EQ(form->ui->p_Caption->text(), test::xlsx::NotedWorkbookNotes);
    // the words wrap: the form stays as narrow as it was and shows them whole
    QCoreApplication::processEvents();
    EXPECT_LE(form->minimumSizeHint().width(), 820);
    EXPECT_GE(form->ui->p_Caption->height(), form->ui->p_Caption->heightForWidth(form->ui->p_Caption->width()));
    // and the form keeps its height, well inside a 1366 x 768 screen: the
    // lists give way to the caption's lines, never below their least
    EXPECT_LE(form->minimumSizeHint().height(), 600) << form->minimumSizeHint().height();
    EXPECT_GE(form->ui->lv_Preview->height(), 220);
    EXPECT_GE(form->ui->lv_SrcData->height(), 120);
    // the preview made again with other columns keeps them
    form->ui->cb_ColumConents->setCurrentText(u"F2"_s);
    form->ui->rb_Write->setChecked(true);
    form->ui->m_Content->setPlainText(u"[F2]您好"_s);
    EXPECT_EQ(form->SrcContent().value(1), u"客户您好"_s);
    EXPECT_EQ(form->ui->p_Caption->text(), test::xlsx::NotedWorkbookNotes);
    TakeShownMessageBoxes();

    open(greetings(3));
    EXPECT_TRUE(form->ui->p_Caption->text().isEmpty());
}

// A read that runs out of memory (a damaged sheet's rows) is said in the
// program's words naming the file, never the exception's own name; the wait
// text ends and the buttons come back (open checks both).
TEST_F(FormExcel, AFailedAllocationWhileReadingIsSaidNamingTheFileAndTheFormComesBack)
{
    const QString file = greetings(20);
    TakeShownMessageBoxes();
    {
        FailingAllocation failing(5);
        open(file);
        ASSERT_TRUE(waitUntil([] { return RunningWorkers() == 0; }));
    }
    const auto boxes = TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.contains(QDir::toNativeSeparators(file))) << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.contains(u"内存不足"_s)) << boxes[0].text.toStdString();
    EXPECT_FALSE(boxes[0].text.contains(u"alloc"_s)) << boxes[0].text.toStdString();
    // the same file reads whole once memory allows
    open(file);
    EXPECT_EQ(rowsShown(form->ui->lv_SrcData), 20);
}

// 关闭 during a read ends the read at its next row: it neither runs on
// through the sheet nor shows anything.
TEST_F(FormExcel, ClosingDuringAReadStopsTheRead)
{
    const QString file = greetings(3000);
    TakeShownMessageBoxes();
    ReadGate gate(10);
    PushFileDialogAnswer(file);
    form->ui->b_Select->click();
    ASSERT_TRUE(waitUntil([&] { return gate.Reached(); }));
    form->ui->b_Close->click();
    EXPECT_FALSE(form->isVisible());
    gate.Open();
    ASSERT_TRUE(waitUntil([] { return RunningWorkers() == 0; }));
    EXPECT_LE(gate.Rows(), 12);
    QCoreApplication::processEvents();
    EXPECT_TRUE(TakeShownMessageBoxes().isEmpty());
}

// A sheet whose rows reach its last column (a number in A, a name in B, a
// text in XFD on 20,000 rows) shows the columns that hold text, by their
// names in the sheet, and says how many empty ones it left out; with a
// header across every column all 16,384 are shown. Either is held by the
// cells it fills (held as rows of the sheet's width, 7.8 GB, the read fails
// in words of memory under the cap), and the form answers all the while.
TEST_F(FormExcel, AWideSheetShowsTheColumnsThatHoldTextAndSaysHowManyItLeftOut)
{
    struct Case
    {
        const char *what;
        std::function<void(const QString &)> write;
        QString rowsTitle;
        QString note; // the caption's words of the columns left out
        qsizetype fields;
        QString content; // of the last row, "[F2]在[F16384]方"
    };
    const QList<Case> cases{
        {"a number in A, a name in B and a text in XFD on 20,000 rows",
         [](const QString &file) { test::xlsx::writeWideWorkbook(file, 20000, true); }, u"源数据 预览   共20000行"_s,
         test::xlsx::WideWorkbookNote(true), 3, u"甲在远方"_s},
        {"a header across every column over 20,000 rows of A and XFD",
         [](const QString &file) { test::xlsx::writeHeaderedWideWorkbook(file, 20000); },
         u"源数据 预览   共20001行"_s, QString(), 16384, u"在远方"_s},
    };
    ASSERT_TRUE(QDir().mkpath(folder.path() + u"src"_s));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = folder.path() + u"src/宽表.xlsx"_s;
        QFile::remove(file);
        c.write(file);
        TakeShownMessageBoxes();
        {
            test::AddressSpaceCap cap(2048);
            // in the window thread's own time: only its own work holds it
            test::WindowHold hold;
            open(file);
            EXPECT_LT(hold.Longest(), 500);
        }
        EXPECT_TRUE(TakeShownMessageBoxes().isEmpty());
        EXPECT_EQ(form->ui->gb_DataRes->title(), c.rowsTitle);
        EXPECT_EQ(form->ui->p_Caption->text(), c.note);
        QStringList fields;
        for (int i = 0; i < form->ui->cb_ColumnMobiles->count(); ++i)
            fields.append(form->ui->cb_ColumnMobiles->itemText(i));
        ASSERT_EQ(fields.size(), c.fields);
        EXPECT_EQ(fields.mid(0, 2), (QStringList{u"F1"_s, u"F2"_s}));
        EXPECT_EQ(fields.constLast(), u"F16384"_s);
        EXPECT_EQ(form->ui->lv_SrcData->model()->columnCount(), c.fields + 1);
        form->ui->cb_ColumnMobiles->setCurrentText(u"F1"_s);
        form->ui->rb_Write->setChecked(true);
        form->ui->m_Content->setPlainText(u"[F2]在[F16384]方"_s);
        EXPECT_EQ(form->SrcMobiles().constLast(), u"13800019999"_s);
        EXPECT_EQ(form->SrcContent().constLast(), c.content);
    }
}

// A read shows the rows it has read, and 停止 beside 从文件中导入 ends it at
// its next row, keeping nothing of it.
TEST_F(FormExcel, AReadShowsItsFigureAndItsStopKeepsNothing)
{
    const QString file = greetings(3000);
    TakeShownMessageBoxes();
    {
        ReadGate gate(100);
        PushFileDialogAnswer(file);
        form->ui->b_Select->click();
        ASSERT_TRUE(waitUntil([&] { return gate.Reached(); }));
        EXPECT_TRUE(form->ui->b_StopRead->isVisible());
        EXPECT_TRUE(waitUntil([&] { return form->ui->p_Caption->text() == u"正在读取文件,已读取100行..."_s; }))
            << form->ui->p_Caption->text().toStdString();
        form->ui->b_StopRead->click();
        EXPECT_FALSE(form->Reading());
        EXPECT_FALSE(form->ui->b_StopRead->isVisible());
        EXPECT_TRUE(form->ui->b_Select->isEnabled());
        EXPECT_TRUE(form->ui->p_Caption->text().isEmpty()) << form->ui->p_Caption->text().toStdString();
        gate.Open();
        ASSERT_TRUE(waitUntil([] { return RunningWorkers() == 0; }));
        EXPECT_LE(gate.Rows(), 102); // the read ended at its next row
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(TakeShownMessageBoxes().isEmpty());
    EXPECT_EQ(rowsShown(form->ui->lv_SrcData), 0);
    EXPECT_EQ(form->ui->cb_ColumnMobiles->count(), 0);
    // the same file reads whole afterwards
    open(file);
    EXPECT_EQ(rowsShown(form->ui->lv_SrcData), 3000);
}

// A second file that opens is read with the sheet on show let go first: two
// sheets are never held at once, and a second file damaged further on is
// refused for its own fault, with nothing of the first left to send.
TEST_F(FormExcel, ASecondFileIsReadWithTheFirstLetGo)
{
    openGreetings(5);
    ASSERT_EQ(rowsShown(form->ui->lv_Preview), 5);
    const QString damaged = folder.path() + u"src/坏.xlsx"_s;
    test::xlsx::makeZip(damaged,
                        test::xlsx::workbookParts(
                            "<workbook " + test::xlsx::Ns + "><sheets><sheet name=\"S\" r:id=\"rId1\"/></sheets></workbook>",
                            {{"worksheet", "worksheets/sheet1.xml"}},
                            {{"xl/worksheets/sheet1.xml",
                              test::xlsx::sheetXml("<row><c><v>13800000001</v></c></row><row><c><v>13800000002</v></c>"
                                                   "</row><row><c><v>1</v></x></row>")}}));
    TakeShownMessageBoxes();
    {
        ReadGate gate(0);
        PushFileDialogAnswer(damaged);
        form->ui->b_Select->click();
        ASSERT_TRUE(waitUntil([&] { return gate.Reached(); }));
        // the first row of the second file is being read
        EXPECT_EQ(rowsShown(form->ui->lv_SrcData), 0);
        EXPECT_EQ(rowsShown(form->ui->lv_Preview), 0);
        EXPECT_EQ(form->ui->cb_ColumnMobiles->count(), 0);
        gate.Open();
        ASSERT_TRUE(waitUntil([&] { return !form->Reading(); }));
        ASSERT_TRUE(waitUntil([] { return RunningWorkers() == 0; }));
    }
    const auto boxes = TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.contains(u"坏.xlsx"_s)) << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.contains(u"开始标记与结束标记不匹配"_s)) << boxes[0].text.toStdString();
    EXPECT_EQ(rowsShown(form->ui->lv_SrcData), 0);
    EXPECT_TRUE(form->SrcMobiles().isEmpty());
}

// The row numbers of both lists read whole up to a sheet's last row
// (1048576): the 序号 column is as wide as seven digits and the cell's
// margins.
TEST_F(FormExcel, RowNumbersReadWholeUpToASheetsLastRow)
{
    open(sheet({{u"13800000001"_s, u"甲"_s}, {u"13800000002"_s, u"乙"_s}}));
    form->ui->cb_ColumnMobiles->setCurrentText(u"F1"_s);
    form->ui->cb_ColumConents->setCurrentText(u"F2"_s);
    for (QTreeView *list : {form->ui->lv_Preview, form->ui->lv_SrcData}) {
        const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
        EXPECT_GE(list->columnWidth(0), list->fontMetrics().horizontalAdvance(u"1048576"_s) + 2 * margin)
            << list->objectName().toStdString();
    }
    EXPECT_EQ(cellShown(form->ui->lv_Preview, 1, 0), u"2"_s);
}

// A partly refused sheet keeps its success line and adds the failed count
// with the first reason; the status bar shows the progress text and the
// reason whole.
TEST_F(FormExcel, APartlyFailedSendSaysHowManyFailedAndWhy)
{
    openGreetings(5);
    service.failNext(u"api/send.aspx"_s, FakeFailure::slow(0, 2));
    service.failNext(u"api/send.aspx"_s, FakeFailure::resultCode(u"-3"_s, u"余额不足"_s, 2));
    send();
    const auto boxes = TakeShownMessageBoxes();
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_EQ(boxes.last().text,
              u"发送短信完毕: \r\r共成功发送3条短信\r\r失败2条短信,首个失败原因: 余额不足\r\r是否查看详细信息？"_s);
    EXPECT_EQ(form->ui->StatusPanel1->text(), u"100%"_s);
    EXPECT_EQ(form->ui->StatusPanel7->text(), u"2"_s);
    const QLabel *panel8 = form->ui->StatusPanel8;
    EXPECT_GE(panel8->contentsRect().width(), panel8->fontMetrics().horizontalAdvance(panel8->text()));
}

// A row whose number cell the send cannot take is not sent and is named in
// the end box by its row number, and its cell as written with why: a cell
// that reads as no number, and one holding two numbers (a row is one
// receiver). Named with and without the offer of details; a sheet of nothing
// but such rows sends nothing, and its box names them alike, the writings of
// a number before any other cell.
TEST_F(FormExcel, RowsNotSentForTheirNumberAreNamedInTheEndBox)
{
    // the rows, then their cells as written, each with why: the writings
    // of a number first
    const QString unread = u"\r\r3行号码无法识别,没有发送:第2、6、7行\n“12345”(只有5位数字,手机号码是11位)"
                           u"\n“abc”(含有“a”,号码只能由数字写成)\n“”(没有填写号码)"_s;
    const QString several = u"\r\r2行号码单元格中有多个号码,没有发送(每行只发给一个号码):第3、5行"
                            u"\n“13800000001 138.0000.0006”(有2个号码)\n“张13800000014李13800000015”(有2个号码)"_s;
    const QString file = sheet({{u"13800000001"_s, u"一"_s},
                                {u"12345"_s, u"二"_s},
                                {u"13800000001 138.0000.0006"_s, u"三"_s},
                                {u"138-0000-0004"_s, u"四"_s},
                                {u"张13800000014李13800000015"_s, u"五"_s},
                                {u"abc"_s, u"六"_s},
                                {QString(), u"七"_s},
                                {u"086-13800000022"_s, u"八"_s}});
    for (const bool details : {true, false}) {
        SCOPED_TRACE(details ? "with the offer of details" : "without");
        forgetSends();
        newForm();
        open(file);
        form->ui->cb_ColumnMobiles->setCurrentText(u"F1"_s);
        form->ui->cb_ColumConents->setCurrentText(u"F2"_s);
        SystemConfig.bAutoShowStats = details;
        if (details) {
            send();
        } else {
            form->ui->b_Send->click();
            ASSERT_TRUE(waitUntil([&] { return form->ui->b_Send->isEnabled() && !form->Sending(); }));
        }
        QStringList numbers;
        for (const auto &request : service.requests(u"api/send.aspx"_s))
            numbers.append(request.field(u"mobiles"_s));
        EXPECT_EQ(numbers, (QStringList{u"13800000001"_s, u"13800000004"_s, u"13800000022"_s}));
        const auto boxes = TakeShownMessageBoxes();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].text, details ? u"发送短信完毕: \r\r共成功发送3条短信"_s + unread + several
                                               + u"\r\r是否查看详细信息？"_s
                                         : u"发送短信完毕: "_s + unread + several);
        // the rows named are the preview's by its 序号: those it marks ×
        QStringList marked;
        for (int r = 0; r < rowsShown(form->ui->lv_Preview); ++r) {
            if (cellShown(form->ui->lv_Preview, r, 4).startsWith(u'×'))
                marked.append(cellShown(form->ui->lv_Preview, r, 0));
        }
        EXPECT_EQ(marked, (QStringList{u"2"_s, u"3"_s, u"5"_s, u"6"_s, u"7"_s}));
        service.clearRequests();
    }

    // past twenty rows the rest are "等"
    SystemConfig.bAutoShowStats = true;
    forgetSends();
    QList<QStringList> rows{{u"13800000001"_s, u"一"_s}};
    for (int i = 0; i < 25; ++i)
        rows.append({u"12345"_s, u"无"_s});
    newForm();
    open(sheet(rows));
    form->ui->cb_ColumnMobiles->setCurrentText(u"F1"_s);
    form->ui->cb_ColumConents->setCurrentText(u"F2"_s);
    send();
    QStringList named;
    for (int row = 2; row <= 21; ++row)
        named.append(QString::number(row));
    // and past ten writings, "等" too
    EXPECT_EQ(TakeShownMessageBoxes().value(0).text.section(u"\r\r是否"_s, 0, 0),
              u"发送短信完毕: \r\r共成功发送1条短信\r\r25行号码无法识别,没有发送:第"_s + named.join(u"、"_s) + u"行等"_s
                  + QString(u"\n“12345”(只有5位数字,手机号码是11位)"_s).repeated(10) + u"等"_s);

    // nothing to send: said before anything goes, a writing of a number
    // named before a cell of words above it
    const struct
    {
        QList<QStringList> rows;
        QString said;
    } nothingToSend[] = {
        {{{u"12345"_s, u"一"_s}, {u"13800000001 13800000002"_s, u"二"_s}},
         u"没有要发送的数据\r\r1行号码无法识别,没有发送:第1行\n“12345”(只有5位数字,手机号码是11位)"
         u"\r\r1行号码单元格中有多个号码,没有发送(每行只发给一个号码):第2行"
         u"\n“13800000001 13800000002”(有2个号码)"_s},
        {{{u"客户甲"_s, u"一"_s}, {u"0755-1234"_s, u"二"_s}},
         u"没有要发送的数据\r\r2行号码无法识别,没有发送:第1、2行\n“0755-1234”(只有8位数字,以0开头的号码至少11位)"
         u"\n“客户甲”(含有“客”,号码只能由数字写成)"_s},
    };
    for (const auto &c : nothingToSend) {
        SCOPED_TRACE(c.said.toStdString());
        open(sheet(c.rows));
        form->ui->cb_ColumnMobiles->setCurrentText(u"F1"_s);
        form->ui->cb_ColumConents->setCurrentText(u"F2"_s);
        service.clearRequests();
        form->ui->b_Send->click();
        EXPECT_EQ(TakeShownMessageBoxes().value(0).text, c.said);
        EXPECT_TRUE(service.requests(u"api/send.aspx"_s).isEmpty());
        EXPECT_TRUE(form->ui->b_Send->isEnabled());
    }
}

// A text longer than one message may be (the SMS page's limit, 300
// characters here) is not sent: the rows are named before anything goes, the
// user may send the rest or nothing, and the end box names them again.
TEST_F(FormExcel, RowsWhoseTextIsTooLongAreNamedAndNotSent)
{
    MaxSmsLength = u"300"_s;
    const QString file = sheet({{u"13800000001"_s, u"短"_s},
                                {u"13800000002"_s, QString(301, u'长')},
                                {u"13800000003"_s, QString(300, u'满')},
                                {u"13800000004"_s, QString(40000, u'x')}});
    const QString named = u"2行内容超过了最大发送字数(最大可发送300字),没有发送:第2、4行"_s;
    struct Case
    {
        const char *name;
        QMessageBox::StandardButton answer;
        QStringList sent;
    } cases[] = {
        {"the user sends nothing", QMessageBox::No, {}},
        {"the user sends the rest", QMessageBox::Yes, {u"13800000001"_s, u"13800000003"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        newForm();
        open(file);
        // the text of 40,000 characters was read cut, and that is said
        EXPECT_EQ(form->ui->p_Caption->text(), u"1 个单元格的文字超过 32767 个字符，只读入了前 32767 个"_s);
        form->ui->cb_ColumnMobiles->setCurrentText(u"F1"_s);
        form->ui->cb_ColumConents->setCurrentText(u"F2"_s);
        service.clearRequests();
        PushMessageBoxAnswer(c.answer);
        if (c.answer == QMessageBox::Yes)
            send();
        else
            form->ui->b_Send->click();
        QStringList numbers;
        int longest = 0;
        for (const auto &request : service.requests(u"api/send.aspx"_s)) {
            numbers.append(request.field(u"mobiles"_s));
            longest = std::max(longest, int(request.field(u"content"_s).size()));
        }
        EXPECT_EQ(numbers, c.sent);
        const auto boxes = TakeShownMessageBoxes();
        ASSERT_FALSE(boxes.isEmpty());
        // asked before anything goes: the rows cannot be sent
        EXPECT_EQ(boxes[0].text,
                  u"2行内容超过了最大发送字数(最大可发送300字),不能发送:第2、4行\r\r是否发送其余的2条短信?"_s);
        EXPECT_EQ(boxes[0].caption, u"发送短信"_s);
        if (c.answer == QMessageBox::Yes) {
            EXPECT_EQ(longest, 300);
            ASSERT_EQ(boxes.size(), 2);
            EXPECT_EQ(boxes[1].text,
                      u"发送短信完毕: \r\r共成功发送2条短信\r\r"_s + named + u"\r\r是否查看详细信息？"_s);
        } else {
            EXPECT_EQ(boxes.size(), 1);
        }
    }

    // nothing left to send: said, nothing asked
    newForm();
    open(sheet({{u"13800000002"_s, QString(301, u'长')}}));
    form->ui->cb_ColumnMobiles->setCurrentText(u"F1"_s);
    form->ui->cb_ColumConents->setCurrentText(u"F2"_s);
    service.clearRequests();
    form->ui->b_Send->click();
    EXPECT_EQ(TakeShownMessageBoxes().value(0).text,
              u"没有要发送的数据\r\r1行内容超过了最大发送字数(最大可发送300字),没有发送:第1行"_s);
    EXPECT_TRUE(service.requests(u"api/send.aspx"_s).isEmpty());
}

// After a send every row of the 发送 预览 says what became of it: a row left
// out for its length reads "未发送", not "√". A row has one number in the
// window: the 源数据 预览's 行号, the 发送 预览's 序号 and the end box's
// "第N行" (the first row 1). The bar beside "进度 100%" is full.
TEST_F(FormExcel, EveryRowSaysWhatBecameOfItByOneNumberAndTheBarAgreesWithItsLabel)
{
    MaxSmsLength = u"70"_s;
    const QString notice = u"[F2]您好，您预约的[F3]已确认，请携带身份证"_s;
    const QString file = sheet({{u"13988880001"_s, u"王'小\"明"_s, u"内科"_s},
                                {u"13988880002"_s, u"李[四]"_s, QString(80, u'科')},
                                {u"12345"_s, u"赵%六"_s, u"外科"_s},
                                {u"13988880003"_s, u"张三"_s, u"眼科"_s}});
    open(file);
    form->ui->cb_ColumnMobiles->setCurrentText(u"F1"_s);
    form->ui->rb_Write->click();
    TakeShownMessageBoxes();
    form->ui->m_Content->setPlainText(notice);
    ASSERT_EQ(rowsShown(form->ui->lv_Preview), 4);
    ASSERT_EQ(rowsShown(form->ui->lv_SrcData), 4);
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(cellShown(form->ui->lv_Preview, r, 0), cellShown(form->ui->lv_SrcData, r, 0));
    EXPECT_EQ(cellShown(form->ui->lv_SrcData, 1, 0), u"2"_s);

    service.clearRequests();
    PushMessageBoxAnswer(QMessageBox::Yes); // send the rest
    send();
    QStringList numbers;
    for (const auto &request : service.requests(u"api/send.aspx"_s))
        numbers.append(request.field(u"mobiles"_s));
    EXPECT_EQ(numbers, (QStringList{u"13988880001"_s, u"13988880003"_s}));
    const auto boxes = TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes[0].text.startsWith(u"1行内容超过了最大发送字数(最大可发送70字),不能发送:第2行"_s))
        << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[1].text.contains(u"1行号码无法识别,没有发送:第3行"_s)) << boxes[1].text.toStdString();
    EXPECT_TRUE(boxes[1].text.contains(u"1行内容超过了最大发送字数(最大可发送70字),没有发送:第2行"_s))
        << boxes[1].text.toStdString();
    QStringList marks;
    for (int r = 0; r < 4; ++r)
        marks.append(cellShown(form->ui->lv_Preview, r, 4));
    EXPECT_EQ(marks, (QStringList{u"成功"_s, u"未发送(内容超长)"_s, u"×错误的号码"_s, u"成功"_s}));
    EXPECT_EQ(form->SrcResult(), marks);

    EXPECT_EQ(form->ui->StatusPanel0->text() + u' ' + form->ui->StatusPanel1->text(), u"进度 100%"_s);
    EXPECT_EQ(form->ui->ProgressBar1->value(), form->ui->ProgressBar1->maximum());
    EXPECT_EQ(form->ui->ProgressBar1->text(), u"100%"_s);
}

// A send after earlier ones, 否 to sending again and repeats filtered: each
// row says what happened to it in this job or before, never "未发送" for a
// row whose message was delivered (or may have been), and the end box names
// every row left out.
TEST_F(FormExcel, EveryRowLeftOutSaysWhyAndTheEndBoxNamesIt)
{
    const QString logs = db::TVqDBHelper::Instance()->Logs()->FileName();
    const QString now = CurrentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);
    for (const auto &[number, result] : {std::pair{u"13800000001"_s, u"发送短信成功"_s},
                                         std::pair{u"13800000002"_s, FailedResult(u"未收到应答:接收数据失败"_s, true)}})
        vq::test::execSql(logs, u"insert into 短信发送表(手机号码, 机主姓名, 短信类型, 发送内容, 提交时间, 发送结果, 定时时间, "
                                u"短信模式, 段数) values('%1', '', '行业短信', '您好', '%2', '%3', '', '一对一', 1)"_s
                                    .arg(number, now, result));
    open(sheet({{u"13800000001"_s, u"您好"_s},
                {u"13800000002"_s, u"您好"_s},
                {u"13800000003"_s, u"您好"_s},
                {u"138-0000-0003"_s, u"您好"_s},
                {u"12345"_s, u"您好"_s}}));
    EXPECT_EQ(form->ui->gb_DataRes->title(), u"源数据 预览   共5行"_s);
    form->ui->cb_ColumnMobiles->setCurrentText(u"F1"_s);
    form->ui->cb_ColumConents->setCurrentText(u"F2"_s);
    form->ui->cb_Delete->setChecked(true);
    service.clearRequests();
    send(); // 否: the two the earlier jobs reached do not get it again
    QStringList numbers;
    for (const auto &request : service.requests(u"api/send.aspx"_s))
        numbers.append(request.field(u"mobiles"_s));
    EXPECT_EQ(numbers, QStringList{u"13800000003"_s});
    const auto boxes = TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[1].text, u"发送短信完毕: \r\r共成功发送1条短信\r\r1行号码无法识别,没有发送:第5行\n“12345”(只有5位数字,手机号码是11位)"
                             u"\r\r1行与前面的行号码和内容都相同,没有发送:第4行\r\r2行已发送过或可能已送达,未重发:第1、2行"
                             u"\r\r是否查看详细信息？"_s)
        << boxes[1].text.toStdString();
    EXPECT_EQ(form->SrcResult(), (QStringList{u"已发送过,未重发"_s, u"可能已送达(之前的发送),未重发"_s, u"成功"_s,
                                              u"未发送(号码重复)"_s, u"×(错误的号码)"_s}));
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ(cellShown(form->ui->lv_Preview, r, 4), form->SrcResult().at(r));
}

// After a send every row's mark reads whole at the form's size (the
// longest say why a row went no more), and the form keeps that size: the
// caption the send writes and the strip take no room they did not have.
TEST_F(FormExcel, MarksReadWholeAndTheFormKeepsItsSizeAfterASend)
{
    // earlier today: the first number's message taken, the second's answer
    // lost (it may have arrived)
    open(sheet({{u"13800000001"_s, u"您好"_s}, {u"13800000002"_s, u"您好"_s}}));
    form->ui->cb_ColumnMobiles->setCurrentText(u"F1"_s);
    form->ui->cb_ColumConents->setCurrentText(u"F2"_s);
    service.failNext(u"api/send.aspx"_s, FakeFailure::slow(0, 1));
    service.failNext(u"api/send.aspx"_s, FakeFailure::cutReply());
    send();
    TakeShownMessageBoxes();
    newForm();
    open(sheet({{u"13800000001"_s, u"您好"_s},
                {u"13800000002"_s, u"您好"_s},
                {u"13800000003"_s, u"您好"_s},
                {u"13800000003"_s, u"您好"_s},
                {u"12345"_s, u"您好"_s}}));
    form->ui->cb_ColumnMobiles->setCurrentText(u"F1"_s);
    form->ui->cb_ColumConents->setCurrentText(u"F2"_s);
    form->ui->cb_Delete->setChecked(true);
    QApplication::processEvents();
    const QSize before = form->size();
    EXPECT_EQ(before, QSize(820, 600));
    // the least the form's layout needs: a form at it (a smaller screen,
    // larger fonts) would grow with anything that needs more
    const QSize least = vq::test::leastSizeNeeded(form.get());
    send(); // 否: the two the earlier jobs reached do not get it again
    TakeShownMessageBoxes();
    QApplication::processEvents();
    EXPECT_EQ(form->size(), before);
    EXPECT_TRUE(vq::test::needsNoMoreThan(form.get(), least)) << form->ui->p_Caption->text().toStdString();

    const QTreeView *preview = form->ui->lv_Preview;
    // the cell's text room: the column less the margins the style draws on
    // both sides of a cell's text
    const int margin = preview->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, preview) + 1;
    const int room = preview->columnWidth(4) - 2 * margin;
    QStringList marks;
    for (int r = 0; r < rowsShown(preview); ++r) {
        const QString mark = cellShown(preview, r, 4);
        marks.append(mark);
        EXPECT_GE(room, preview->fontMetrics().horizontalAdvance(mark)) << mark.toStdString();
    }
    EXPECT_EQ(marks, (QStringList{u"已发送过,未重发"_s, u"可能已送达(之前的发送),未重发"_s, u"成功"_s,
                                  u"未发送(号码重复)"_s, u"×(错误的号码)"_s}));
    // the whole table inside the list: no column pushed out of sight
    int columns = 0;
    for (int c = 0; c < 5; ++c)
        columns += preview->columnWidth(c);
    EXPECT_LE(columns, preview->viewport()->width());
}

// Tab in the typed text moves the focus on and types nothing into any row's
// message; Ctrl+Tab types a tab where one is wanted.
TEST_F(FormExcel, TabLeavesTheTypedText)
{
    open(sheet({{u"13800000001"_s, u"张三"_s}}));
    form->ui->cb_ColumnMobiles->setCurrentText(u"F1"_s);
    form->ui->rb_Write->click();
    TakeShownMessageBoxes();
    form->ui->m_Content->setPlainText(u"[F2]您好"_s);
    activate(form.get());
    expectTabMovesOn(form->ui->m_Content);
    EXPECT_EQ(form->SrcContent(), QStringList{u"张三您好"_s});
}

// By hand: a workbook of 1,000,000 contacts opened in the sheet sender,
// then its number and text columns chosen, which fills the preview of
// every row; then the sender closed, a new one reading the same file
// stopped half-way, and that one closed.
// Prints the peak memory after each and what stays resident; the goal is
// under 600 MB while the workbook loads. To compare the program's heap
// setting with the C library's own, run it with
// GLIBC_TUNABLES=glibc.malloc.arena_max=1:glibc.malloc.mmap_threshold=131072
// (what the program sets first in main) and without.
TEST_F(FormExcel, DISABLED_MillionRowWorkbookLoads)
{
    // what the program frees on the next turns of the loop is freed before
    // memory is read
    auto settled = [] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return vq::test::residentMemoryMb();
    };
    vq::test::WorkbookLoad load(folder.path() + u"/million.xlsx"_s);
    ASSERT_TRUE(load.written);
    const long resident = settled();
    load.timer.restart();
    PushFileDialogAnswer(load.path);
    form->ui->b_Select->click();
    ASSERT_TRUE(waitUntil([&] { return !form->Reading(); }, 600000));
    EXPECT_EQ(rowsShown(form->ui->lv_SrcData), 1000001);
    const qint64 loaded = load.timer.elapsed();
    const long loadedPeak = vq::test::peakMemoryMb();
    form->ui->cb_ColumnMobiles->setCurrentText(u"F2"_s);
    form->ui->cb_ColumConents->setCurrentText(u"F1"_s);
    EXPECT_EQ(rowsShown(form->ui->lv_Preview), 1000001);
    // both lists laid out and painted at their last rows, as a user scrolled
    for (QTreeView *list : {form->ui->lv_SrcData, form->ui->lv_Preview}) {
        list->scrollToBottom();
        list->viewport()->repaint();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(cellShown(form->ui->lv_Preview, 1000000, 0), u"1000001"_s);
    std::printf("before %ld MB peak, %ld MB resident; loaded and shown in %lld ms, peak %ld MB; preview in %lld ms, "
                "peak %ld MB; resident %ld MB\n",
                load.before, resident, (long long)loaded, loadedPeak, (long long)(load.timer.elapsed() - loaded),
                vq::test::peakMemoryMb(), settled());
    newForm();
    std::printf("the sender closed (a new one open): resident %ld MB\n", settled());
    {
        vq::test::ReadGate gate(500000);
        PushFileDialogAnswer(load.path);
        form->ui->b_Select->click();
        ASSERT_TRUE(waitUntil([&] { return gate.Reached(); }, 600000));
        std::printf("half of a second read: resident %ld MB\n", vq::test::residentMemoryMb());
        form->ui->b_StopRead->click();
        gate.Open();
        ASSERT_TRUE(waitUntil([] { return RunningWorkers() == 0; }, 600000));
    }
    std::printf("after 停止: resident %ld MB\n", settled());
    form.reset();
    std::printf("the sender closed: resident %ld MB\n", settled());
}

class FormExcelScreenshot : public FormExcel
{
};

VQ_SCREENSHOT_TEST(FormExcelScreenshot, FormExcel)
{
    QList<QStringList> rows;
    const QStringList names{u"张三"_s, u"李四"_s, u"王五"_s, u"赵六"_s, u"钱七"_s, u"孙八"_s};
    for (int i = 0; i < names.size(); ++i)
        rows.append({QString::number(13900000001LL + i), names[i], u"会员"_s});
    rows.append({u"12345"_s, u"周九"_s, u"会员"_s});
    open(sheet(rows));
    form->ui->cb_ColumnMobiles->setCurrentText(u"F1"_s);
    form->ui->rb_Write->setChecked(true);
    form->ui->m_Content->setPlainText(u"尊敬的[F2][F3]您好，本店周末全场八折，欢迎光临！"_s);
    form->ui->cb_Delete->setChecked(true);
    screenshot(form.get(), u"form-excel"_s);
}

} // namespace
