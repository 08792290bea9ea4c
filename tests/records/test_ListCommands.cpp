// SPDX-License-Identifier: GPL-3.0-or-later
// The commands over checked rows and the exports of a list browser.

#include "RecordsFixture.h"

#include "Gbk.h"
#include "OutsideSql.h"
#include "ShellServices.h"
#include "SheetSource.h"
#include "SentResult.h"
#include "SmsPageServices.h"
#include "TestFiles.h"
#include "ui_Base.h"
#include "ui_ui_ListBrowser.h"
#include "ut_Consts.h"
#include "ut_DBThread.h"

#include <QMenu>
#include <QSignalSpy>

using namespace Qt::StringLiterals;
using namespace vq::db;

namespace {

// Runs a TUIListBrowser against real database files and checks what its exports write and what its
// commands over checked rows change. The helpers build a browser, load it and wait; the tests then
// click or call a command and read the written file or the table back. Answers to dialogs and
// message boxes are queued before the action that asks for them, and the boxes shown are taken
// afterwards, so leftovers would upset the next count. StubMain and StubPage are registered
// globally as the main window and the SMS page, and are unregistered before they go out of scope.
class ListCommandsTest : public vq::test::RecordsTest
{
protected:
    // The title carries markup characters for the HTML export to escape, and the three fields fix
    // the column order that the export tests compare against. The load is waited for here, so
    // callers may use the rows at once.
    std::unique_ptr<TUIListBrowser> loaded(const QString &filter = {})
    {
        auto b = std::make_unique<TUIListBrowser>();
        b->SetTable(cards());
        b->SetTitle(u"通讯录 <a&b>"_s);
        b->DisplayFields() = {u"姓名"_s, u"手机号码"_s, u"单位"_s};
        b->Load(filter);
        EXPECT_TRUE(waitLoaded(*b));
        return b;
    }
    // The automatic sender's queue ("SMS记录表") as its view shows it.
    std::unique_ptr<TUIListBrowser> queueView()
    {
        auto b = std::make_unique<TUIListBrowser>();
        // The queue table is in the logs database, so the browser is pointed there before its
        // table is set; loaded() leaves Database as it is and reads the address book.
        b->Database = TVqDBHelper::Instance()->Logs();
        b->SetTable(&LogTables(LT_SMSRECORDS));
        // Only the number is shown, yet the re-queue tests depend on the stored result, name and
        // text as well, so the commands must not rely on the displayed columns for them.
        b->DisplayFields() = {u"手机号码"_s};
        b->Load(QString());
        EXPECT_TRUE(waitLoaded(*b));
        return b;
    }
    // Exports and waits for the end; returns whether it went well.
    bool exportTo(TUIListBrowser &b, const QString &name)
    {
        // The spy has to exist before the click, or an export that ends quickly would be missed.
        // The file name is queued first for the same reason: the click is what asks for it.
        QSignalSpy done(&b, &TUIListBrowser::ExportFinished);
        vq::PushFileDialogAnswer(name);
        b.ui->tb_SaveAs->click();
        EXPECT_TRUE(waitFor([&] { return done.size() > 0; }));
        vq::TakeShownMessageBoxes();
        // The signal's first argument tells success. A wait that runs out also returns false, but
        // it has already failed the test above, so a caller expecting false still needs the signal
        // to have come.
        return !done.isEmpty() && done.first().at(0).toBool();
    }
    // Writes the name directly to the database, so it must run before loaded() reads the rows. The
    // id is the record number, which addContacts counts from 1: setOdd(2, ...) changes the second
    // row.
    void setOdd(int id, const QString &name)
    {
        auto c = open(userFile(u"data.mdb"_s));
        vq::test::execute(*c, u"update 名片信息表 set 姓名 = "_s + QuotedStr(name) + u" where 记录编号 = "_s +
                                   QString::number(id));
    }
};

TEST_F(ListCommandsTest, ExcelExportsKeepLeadingZerosAndLongNumbersAsText)
{
    addContacts(3);
    // Stored as a numeric cell, 0012 would come back as 12, and an eleven-digit phone number could
    // come back in exponent form. Reading both back unchanged shows that they were written as
    // text.
    setOdd(2, u"0012"_s);
    auto b = loaded();
    for (const QString &name : {u"导出.xls"_s, u"导出.xlsx"_s}) {
        const QString path = TempPath + name;
        ASSERT_TRUE(exportTo(*b, path)) << name.toStdString();
        QString error;
        auto source = SheetSource::open(path, &error);
        ASSERT_TRUE(source) << error.toStdString();
        EXPECT_EQ(source->tableNames(), QStringList{u"sheet1$"_s});
        QList<QStringList> rows;
        ASSERT_TRUE(source->readTable(u"sheet1$"_s, &rows, &error));
        // The captions come first, in the order of DisplayFields, and both file formats must yield
        // exactly the same rows.
        EXPECT_EQ(rows, (QList<QStringList>{{u"姓名"_s, u"手机号码"_s, u"单位"_s},
                                            {u"张三1"_s, u"13800000001"_s, u"0755-1"_s},
                                            {u"0012"_s, u"13800000002"_s, u"0755-2"_s},
                                            {u"张三3"_s, u"13800000003"_s, u"0755-3"_s}}));
    }
    // no extension: the Excel filter, which the dialog shows first
    ASSERT_TRUE(exportTo(*b, TempPath + u"查询结果"_s));
    EXPECT_TRUE(QFile::exists(TempPath + u"查询结果.xls"_s));
}

TEST_F(ListCommandsTest, TextExportIsTabSeparatedGbkAndCellsCannotBreakALine)
{
    addContacts(2);
    // Each tab, carriage return and line feed becomes one space: the tab leaves one between 甲 and
    // 乙, and the CR LF pair leaves two between 乙 and 丙. Left in place, they would split the record
    // into extra cells and lines.
    setOdd(1, u"甲\t乙\r\n丙"_s);
    auto b = loaded();
    const QString path = TempPath + u"a.txt"_s;
    ASSERT_TRUE(exportTo(*b, path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The whole file is compared as bytes, which also pins the CR LF after the last row and the
    // absence of a byte order mark.
    EXPECT_EQ(f.readAll(), vq::gbk::encode(u"姓名\t手机号码\t单位\r\n甲 乙  丙\t13800000001\t0755-1\r\n"
                                           u"张三2\t13800000002\t0755-2\r\n"_s));
}

TEST_F(ListCommandsTest, HtmlExportIsEscapedAndDeclaresItsCharacterSet)
{
    addContacts(2);
    setOdd(2, u"<b>\"x\"&</b>"_s);
    setOdd(1, u"张한😀"_s); // outside GBK: character references
    auto b = loaded();
    const QString path = TempPath + u"a.htm"_s;
    ASSERT_TRUE(exportTo(*b, path));
    const QString page = vq::gbk::decode(LoadFileText(path));
    SCOPED_TRACE(page.toStdString());
    // The page names gb2312 as its character set while its bytes are decoded here as GBK, so a
    // character outside GBK can only survive as a numeric reference.
    EXPECT_TRUE(page.contains(u"charset=gb2312"_s));
    EXPECT_TRUE(page.contains(u"<title>通讯录 &lt;a&amp;b&gt;</title>"_s));
    EXPECT_TRUE(page.contains(u"共(2)条结果。"_s));
    EXPECT_TRUE(page.contains(u"<tr><td>&lt;b&gt;&quot;x&quot;&amp;&lt;/b&gt;</td><td>13800000002</td>"_s));
    // A raw tag must not appear anywhere in the page, whereas the check above looks at one cell
    // only.
    EXPECT_FALSE(page.contains(u"<b>"_s));
    // The references are decimal code points: 한 is U+D55C, or 54620, and the emoji is U+1F600, or
    // 128512. The emoji takes two UTF-16 units in a QString but must give a single reference, not
    // one for each surrogate.
    EXPECT_TRUE(page.contains(u"<tr><td>张&#54620;&#128512;</td>"_s));
    EXPECT_FALSE(page.contains(u"<!--$"_s));
}

TEST_F(ListCommandsTest, TheChosenFilterNamesAFileWithoutExtension)
{
    addContacts(1);
    auto b = loaded();
    // An extension the user typed wins over the filter: b.htm keeps its name, and e.txt stays a
    // text file under the Excel filter. Without one the filter decides, and its first pattern is
    // not always the one used: the HTML filter lists *.htm first but gives a.html. With no filter
    // at all the name gets .xls.
    struct Case
    {
        QString typed, filter, written;
    } cases[] = {
        {u"a"_s, u"HTML文件(*.htm *.html)"_s, u"a.html"_s},
        {u"b.htm"_s, u"HTML文件(*.htm *.html)"_s, u"b.htm"_s},
        {u"c"_s, u"文本文件(*.txt)"_s, u"c.txt"_s},
        {u"d"_s, QString(), u"d.xls"_s},
        {u"e.txt"_s, u"Excel文件(*.xls *.xlsx)"_s, u"e.txt"_s},
    };
    for (const Case &c : cases) {
        // A new spy for each case counts only that case's export; a shared one would satisfy the
        // wait at once from the second case on.
        QSignalSpy done(b.get(), &TUIListBrowser::ExportFinished);
        vq::PushFileDialogAnswer(TempPath + c.typed, c.filter);
        b->ui->tb_SaveAs->click();
        ASSERT_TRUE(waitFor([&] { return done.size() > 0; }));
        vq::TakeShownMessageBoxes();
        EXPECT_TRUE(QFile::exists(TempPath + c.written)) << c.written.toStdString();
    }
    // The names alone would not show that the format followed the extension, so the first bytes
    // are checked too. D0 CF 11 E0 opens the compound file that a binary .xls is.
    EXPECT_TRUE(LoadFileText(TempPath + u"a.html"_s).startsWith("<html>"));
    EXPECT_TRUE(LoadFileText(TempPath + u"c.txt"_s).startsWith(vq::gbk::encode(u"姓名\t"_s)));
    EXPECT_TRUE(LoadFileText(TempPath + u"d.xls"_s).startsWith(QByteArray::fromHex("D0CF11E0")));
    EXPECT_TRUE(LoadFileText(TempPath + u"e.txt"_s).startsWith(vq::gbk::encode(u"姓名\t"_s)));
}

TEST_F(ListCommandsTest, AFailedExportIsReportedAndWithoutColumnsNothingIsWritten)
{
    addContacts(1);
    auto b = loaded();
    // The folder does not exist, so the file cannot be created; the export must still end with its
    // signal, carrying false, rather than leave the wait to run out.
    EXPECT_FALSE(exportTo(*b, folder.file(u"no/such/folder/a.xls"_s)));
    b->DisplayFields().clear();
    EXPECT_FALSE(exportTo(*b, TempPath + u"empty.txt"_s));
    EXPECT_FALSE(QFile::exists(TempPath + u"empty.txt"_s));
}

// A list that could not be read (its file holds no database) exports
// nothing: no file is written, and the box says why, naming the file and the
// cause, instead of "已导出0条记录".
TEST_F(ListCommandsTest, AListThatCouldNotBeReadExportsNothingAndSaysWhy)
{
    addContacts(1);
    auto b = std::make_unique<TUIListBrowser>();
    b->SetTable(cards());
    b->SetTitle(u"通讯录"_s);
    b->DisplayFields() = {u"姓名"_s, u"手机号码"_s};
    const QString data = userFile(u"data.mdb"_s);
    // These are SQLite's side files. Left beside the overwritten database, they could be applied
    // to it or change the error, so they go before the garbage is written.
    for (const char *suffix : {"-wal", "-shm", "-journal"})
        QFile::remove(data + QLatin1StringView(suffix));
    // The bytes lack the SQLite header, so the file can be opened but not read as a database.
    vq::test::writeFile(data, QByteArray(4096, 'x'));
    b->Load(QString());
    ASSERT_TRUE(waitLoaded(*b));
    ASSERT_FALSE(b->LoadError().isEmpty());
    // Boxes shown during the load are dropped, so that the count of one below belongs to the
    // export alone.
    vq::TakeShownMessageBoxes();
    for (const QString &name : {u"未读出.txt"_s, u"未读出.xls"_s, u"未读出.html"_s}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = TempPath + name;
        QSignalSpy done(b.get(), &TUIListBrowser::ExportFinished);
        vq::PushFileDialogAnswer(path);
        b->ui->tb_SaveAs->click();
        ASSERT_TRUE(waitFor([&] { return done.size() > 0; }));
        EXPECT_FALSE(done.first().at(0).toBool());
        EXPECT_FALSE(QFile::exists(path));
        const auto boxes = vq::TakeShownMessageBoxes();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].text.contains(u"data.mdb"_s)) << boxes[0].text.toStdString();
        EXPECT_TRUE(boxes[0].text.contains(u"不是有效的数据库文件"_s)) << boxes[0].text.toStdString();
        EXPECT_FALSE(boxes[0].text.contains(u"已导出"_s)) << boxes[0].text.toStdString();
    }
}

TEST_F(ListCommandsTest, TheBirthdayFlagIsClearedOnTheCheckedRowsAfterAYes)
{
    addContacts(3);
    auto c = open(userFile(u"data.mdb"_s));
    // Every flag starts at 1, so a 0 found later can only come from the command.
    vq::test::execute(*c, u"update 名片信息表 set 生日提醒 = 1"_s);
    auto b = loaded();
    b->mi_ListBatchModifyClick(); // nothing checked: no question
    EXPECT_TRUE(vq::TakeShownMessageBoxes().isEmpty());
    // Rows 0 and 2 hold records 1 and 3. The unchecked record 2 between them shows that the
    // command goes by the checks and not by a range.
    b->GetItem(0)->SetChecked(true);
    b->GetItem(2)->SetChecked(true);
    vq::PushMessageBoxAnswer(QMessageBox::No);
    b->mi_ListBatchModifyClick();
    EXPECT_EQ(column(*c, u"select count(*) from 名片信息表 where 生日提醒 = 0"_s), QStringList{u"0"_s});
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    b->mi_ListBatchModifyClick();
    const auto boxes = vq::TakeShownMessageBoxes();
    // The box answered with No is still in the list, so the confirmed one is at index 1. Two in
    // total also means that success shows no further box.
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes.at(1).text, u"批量修改生日提醒2条记录,是否继续?"_s);
    EXPECT_EQ(boxes.at(1).caption, u"批量修改生日提醒"_s);
    EXPECT_EQ(column(*c, u"select 记录编号 from 名片信息表 where 生日提醒 = 0"_s), (QStringList{u"1"_s, u"3"_s}));
}

TEST_F(ListCommandsTest, ThePopupMenuFollowsTheSelectionAndTheEditor)
{
    addContacts(2);
    auto b = loaded();
    b->show();
    QTableView *list = b->ui->lv_List;
    auto popup = [&] {
        // Emitting the signal stands in for a right click. It returns with the menu still open, so
        // the menu can be examined and is then closed here, ready for the next call.
        Q_EMIT list->customContextMenuRequested(QPoint(30, 5));
        auto *menu = b->findChild<QMenu *>(u"pm_List"_s);
        EXPECT_TRUE(menu && menu->isVisible());
        if (menu)
            menu->close();
    };
    popup();
    EXPECT_FALSE(b->ui->mi_ListAdd->isEnabled());
    EXPECT_FALSE(b->ui->mi_ListDelete->isEnabled());
    EXPECT_FALSE(b->ui->mi_ListBatchDelete->isEnabled());
    EXPECT_FALSE(b->ui->mi_ListEdit->isEnabled());
    EXPECT_FALSE(b->ui->mi_ListBatchModify->isVisible());
    EXPECT_FALSE(b->ui->mi_ModifyStat->isVisible());
    list->selectRow(1);
    // The editor factory is set after the list has loaded and been shown, and the entries still
    // become enabled: their state is worked out each time the menu opens.
    b->Editor = [](QWidget *owner) { return new TUIEditor(owner); };
    popup();
    EXPECT_TRUE(b->ui->mi_ListAdd->isEnabled());
    EXPECT_TRUE(b->ui->mi_ListDelete->isEnabled());
    EXPECT_TRUE(b->ui->mi_ListSelectInvert->isEnabled());
    EXPECT_TRUE(b->ui->mi_ListEdit->isEnabled());
    b->ui->mi_MultiSelect->trigger(); // checks the highlighted rows
    EXPECT_EQ(b->CheckedRecords(), u"2"_s);
}

// Keeps a thread handed to SetDBStart without starting it, so a test can see whether the command
// wanted one. The value in state decides that: with 3 the re-queue command hands over a thread,
// with 1 it does not. The other calls do nothing.
class StubMain : public vq::IMainFormServices
{
public:
    int state = 3;
    std::shared_ptr<TDBThread> started;
    QWidget *MainWidget() override { return nullptr; }
    int CheckDBThreadStat() override { return state; }
    void SetDBStart(std::shared_ptr<TDBThread> thread) override { started = std::move(thread); }
    void StartDBThreadIfIdle() override {}
    void GetUserInfoBegin() override {}
    void ReloadDefaultGroupTree() override {}
    void ShowBirthdayResult(const QString &, const QString &, const QString &) override {}
    void AddNestForm(QWidget *, QWidget *) override {}
};

TEST_F(ListCommandsTest, ReQueueMarksTheCheckedMessagesAndStartsTheQueueThreadOnlyWhenNoneRuns)
{
    auto c = open(userFile(u"logs.mdb"_s));
    for (int i = 0; i < 3; ++i)
        vq::test::execute(*c, u"insert into SMS记录表(手机号码, 发送内容, 处理状态) values('1380000000%1', 'x', 2)"_s.arg(i));
    auto b = queueView();
    b->GetItem(0)->SetChecked(true);
    b->GetItem(2)->SetChecked(true);
    StubMain main;
    vq::SetVqMainForm(&main);
    vq::PushMessageBoxAnswer(QMessageBox::No);
    b->mi_ModifyStatClick();
    EXPECT_TRUE(main.started); // also after No
    EXPECT_EQ(column(*c, u"select count(*) from SMS记录表 where 处理状态=0"_s), QStringList{u"0"_s});
    // The thread kept from the first run is dropped, or the check after the second run would find
    // it and fail.
    main.started.reset();
    main.state = 1;
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    b->mi_ModifyStatClick();
    vq::SetVqMainForm(nullptr);
    EXPECT_FALSE(main.started);
    const auto boxes = vq::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes.at(1).text, u"重新发送2条记录,是否继续?"_s);
    EXPECT_EQ(boxes.at(1).caption, u"发送"_s);
    EXPECT_EQ(column(*c, u"select 手机号码 from SMS记录表 where 处理状态=0 order by 1"_s),
              (QStringList{u"13800000000"_s, u"13800000002"_s}));
}

// A greeting the queue left "未发送:在黑名单中" goes back into it only when
// the user says so: the confirmation names the blacklisted numbers, and its
// default is 否.
TEST_F(ListCommandsTest, ReQueueOfABlacklistedNumberNamesTheBlacklist)
{
    // The blacklist is the address book group 黑名单, so this card is what puts the number on it.
    vq::test::execSql(userFile(u"data.mdb"_s),
                      u"insert into 名片信息表(姓名, 手机号码, 类别) values('黑', '13800000001', '黑名单')"_s);
    auto c = open(userFile(u"logs.mdb"_s));
    for (int i = 0; i < 2; ++i)
        vq::test::execute(*c, u"insert into SMS记录表(手机号码, 发送内容, 处理状态, 发送结果) values('1380000000%1', '生日快乐', 2, %2)"_s
                                  .arg(i)
                                  .arg(QuotedStr(i == 1 ? u"未发送:在黑名单中"_s : vq::FailedResult(u"余额不足"_s))));
    auto b = queueView();
    StubMain main;
    main.state = 1;
    vq::SetVqMainForm(&main);
    const struct
    {
        const char *name;
        QMessageBox::StandardButton answer;
        QStringList queued;
    } cases[] = {
        {"否", QMessageBox::No, {}},
        {"是", QMessageBox::Yes, {u"13800000000"_s, u"13800000001"_s}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        // Puts both rows out of the queue again, so that each case sees only what its own answer
        // did.
        vq::test::execute(*c, u"update SMS记录表 set 处理状态 = 2"_s);
        for (int i = 0; i < b->RowCount(); ++i)
            b->GetItem(i)->SetChecked(true);
        vq::TakeShownMessageBoxes();
        vq::PushMessageBoxAnswer(k.answer);
        b->ui->mi_ModifyStat->trigger();
        const auto boxes = vq::TakeShownMessageBoxes();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].text, u"以下1个号码在黑名单中,重新发送将发给他们:\n“13800000001”\r\r重新发送2条记录,是否继续?"_s);
        EXPECT_EQ(boxes[0].caption, u"发送"_s);
        EXPECT_EQ(boxes[0].defaultButton, QMessageBox::No);
        // The question covers the whole set: No queues neither row, not even the one off the
        // blacklist, and Yes queues both.
        EXPECT_EQ(column(*c, u"select 手机号码 from SMS记录表 where 处理状态=0 order by 1"_s), k.queued);
    }
    vq::SetVqMainForm(nullptr);
}

// Rows go back into the queue over an address book that cannot be read only
// when the user says so: the confirmation says the blacklist was not read,
// and its default is 否.
TEST_F(ListCommandsTest, ReQueueOverAnUnreadableAddressBookSaysSo)
{
    // Without its table the database still opens, but the blacklist query fails. That must not
    // pass for an empty blacklist.
    vq::test::execSql(userFile(u"data.mdb"_s), u"drop table 名片信息表"_s);
    auto c = open(userFile(u"logs.mdb"_s));
    vq::test::execute(*c, u"insert into SMS记录表(手机号码, 发送内容, 处理状态, 发送结果) values('13800000001', '生日快乐', 2, '未发送:在黑名单中')"_s);
    auto b = queueView();
    StubMain main;
    main.state = 1;
    vq::SetVqMainForm(&main);
    b->GetItem(0)->SetChecked(true);
    vq::TakeShownMessageBoxes();
    vq::PushMessageBoxAnswer(QMessageBox::No);
    b->ui->mi_ModifyStat->trigger();
    const auto boxes = vq::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    // Only the two ends are compared, because the text between them carries the cause of the
    // failure.
    EXPECT_TRUE(boxes[0].text.startsWith(u"黑名单无法读取("_s)) << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.endsWith(u"这些号码没有与黑名单比对。\r\r重新发送1条记录,是否继续?"_s))
        << boxes[0].text.toStdString();
    EXPECT_EQ(boxes[0].defaultButton, QMessageBox::No);
    EXPECT_TRUE(column(*c, u"select 手机号码 from SMS记录表 where 处理状态=0"_s).isEmpty());
    vq::SetVqMainForm(nullptr);
}

// Setting greetings back to the queue asks first, as a re-send does, about
// those whose message may have arrived (a lost answer, a kill in the post):
// 是 takes all, 否 leaves them out, 取消 none.
TEST_F(ListCommandsTest, ReQueueAsksFirstAboutGreetingsThatMayHaveArrived)
{
    // A reply with result -1 and the reply-lost entry set to 1 makes SentResult store a result
    // that counts as possibly delivered.
    vq::NameValueList lost{{u"result"_s, u"-1"_s}, {u"description"_s, u"接收数据失败"_s}, {vq::ReplyLostName, u"1"_s}};
    // The first two results may have arrived and the third is a plain failure, hence the 2个号码
    // expected in the first question.
    const QStringList results{vq::SentResult(lost), SSentMayHaveArrived, vq::FailedResult(u"余额不足"_s)};
    auto c = open(userFile(u"logs.mdb"_s));
    for (int i = 0; i < 3; ++i)
        vq::test::execute(*c, u"insert into SMS记录表(手机号码, 发送内容, 处理状态, 发送结果) values('1380000000%1', '生日快乐', 2, %2)"_s
                                  .arg(i)
                                  .arg(QuotedStr(results[i])));
    auto b = queueView();
    for (int i = 0; i < 3; ++i)
        b->GetItem(i)->SetChecked(true);
    StubMain main;
    main.state = 1;
    vq::SetVqMainForm(&main);
    // After Cancel no confirmation follows, so one answer is queued. No drops the two doubtful
    // rows and the confirmation speaks of 1 record; Yes keeps them and it speaks of 3.
    const struct
    {
        const char *name;
        QList<QMessageBox::StandardButton> answers; // the question, then the confirmation
        QStringList queued;
    } cases[] = {
        {"取消", {QMessageBox::Cancel}, {}},
        {"否", {QMessageBox::No, QMessageBox::Yes}, {u"13800000002"_s}},
        {"是", {QMessageBox::Yes, QMessageBox::Yes}, {u"13800000000"_s, u"13800000001"_s, u"13800000002"_s}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        vq::test::execute(*c, u"update SMS记录表 set 处理状态 = 2"_s);
        for (QMessageBox::StandardButton answer : k.answers)
            vq::PushMessageBoxAnswer(answer);
        b->mi_ModifyStatClick();
        const auto boxes = vq::TakeShownMessageBoxes();
        ASSERT_EQ(boxes.size(), k.answers.size());
        EXPECT_TRUE(boxes.at(0).text.contains(u"2个号码"_s)) << boxes.at(0).text.toStdString();
        if (boxes.size() > 1) {
            EXPECT_EQ(boxes.at(1).text, u"重新发送%1条记录,是否继续?"_s.arg(k.queued.size()));
        }
        // Only numbers in state 0 are compared, so it does not matter here whether a row was put
        // back itself or a new row was added for it.
        EXPECT_EQ(column(*c, u"select 手机号码 from SMS记录表 where 处理状态=0 order by 1"_s), k.queued);
    }
    vq::SetVqMainForm(nullptr);
}

// A greeting sent again from the queue goes as a row of its own: the row of
// the first post keeps what became of it (a kill left it possibly
// delivered), so the queue holds a row for every message the service took.
TEST_F(ListCommandsTest, ReQueueGivesTheReSentGreetingARowOfItsOwn)
{
    auto c = open(userFile(u"logs.mdb"_s));
    vq::test::execute(*c, u"insert into SMS记录表(手机号码, 机主姓名, 发送内容, 提交时间, 定时时间, 提醒类型, 处理状态, 发送结果) "
                          "values('13800000001', '张三', '生日快乐', '2026-01-01 08:00:00', '2026-01-02 09:00:00', '生日', 2, %1)"_s
                              .arg(QuotedStr(SSentMayHaveArrived)));
    auto b = queueView();
    b->GetItem(0)->SetChecked(true);
    StubMain main;
    main.state = 1;
    vq::SetVqMainForm(&main);
    vq::PushMessageBoxAnswer(QMessageBox::Yes); // send it again, although it may have arrived
    vq::PushMessageBoxAnswer(QMessageBox::Yes); // 重新发送1条记录
    b->ui->mi_ModifyStat->trigger();
    vq::SetVqMainForm(nullptr);
    EXPECT_EQ(vq::TakeShownMessageBoxes().size(), 2);
    // In record order the first row keeps state 2 and the added one waits with state 0. Resetting
    // the old row instead would give a single row and lose its result.
    EXPECT_EQ(column(*c, u"select 处理状态 from SMS记录表 order by 记录编号"_s), (QStringList{u"2"_s, u"0"_s}));
    EXPECT_EQ(column(*c, u"select 发送结果 from SMS记录表 order by 记录编号"_s),
              (QStringList{u"发送失败:发送中断(可能已送达)"_s, QString()}));
    // 提交时间 is not among the compared fields, so a new submit time for the added row would pass.
    for (const QString &copied : {u"手机号码"_s, u"机主姓名"_s, u"发送内容"_s, u"定时时间"_s, u"提醒类型"_s}) {
        const QStringList values = column(*c, u"select "_s + copied + u" from SMS记录表 order by 记录编号"_s);
        ASSERT_EQ(values.size(), 2);
        EXPECT_EQ(values[1], values[0]) << copied.toStdString();
    }
}

// A greeting still waiting in the queue, or taken by its sender, is on its
// way: sending it again adds no second row, or its number would get it twice.
TEST_F(ListCommandsTest, ReQueueCopiesNoGreetingStillOnItsWay)
{
    auto c = open(userFile(u"logs.mdb"_s));
    // The state also ends the phone number, so 13800000000 is the waiting row and 13800000001 the
    // one taken by the sender.
    for (const QString &state : {u"0"_s, u"1"_s})
        vq::test::execute(*c, u"insert into SMS记录表(手机号码, 机主姓名, 发送内容, 提交时间, 定时时间, 提醒类型, 处理状态, 发送结果) "
                              "values('1380000000%1', '张三', '生日快乐', '2026-01-01 08:00:00', '2026-01-02 09:00:00', '生日', %1, '')"_s
                                  .arg(state));
    auto b = queueView();
    b->GetItem(0)->SetChecked(true);
    b->GetItem(1)->SetChecked(true);
    StubMain main;
    main.state = 1;
    vq::SetVqMainForm(&main);
    // One answer is enough: the empty results do not count as possibly arrived, so only the
    // confirmation is asked.
    vq::PushMessageBoxAnswer(QMessageBox::Yes); // 重新发送2条记录
    b->ui->mi_ModifyStat->trigger();
    vq::SetVqMainForm(nullptr);
    vq::TakeShownMessageBoxes();
    EXPECT_EQ(column(*c, u"select 手机号码 from SMS记录表 order by 记录编号"_s),
              (QStringList{u"13800000000"_s, u"13800000001"_s}));
    // The taken row must stay at 1. Set back to 0, it could be picked up and sent a second time.
    EXPECT_EQ(column(*c, u"select 处理状态 from SMS记录表 order by 记录编号"_s), (QStringList{u"0"_s, u"1"_s}));
}

// Records the three lists it is given, where the entries at one index belong to the same message,
// and returns true to accept them.
class StubPage : public vq::ISmsSenderPage
{
public:
    QStringList numbers, names, texts;
    bool FillOneToOneReSend(const QStringList &n, const QStringList &m, const QStringList &t) override
    {
        numbers = n;
        names = m;
        texts = t;
        return true;
    }
};

TEST_F(ListCommandsTest, OneToOneReSendHandsTheCheckedRowsToTheSmsPage)
{
    auto c = open(userFile(u"logs.mdb"_s));
    // All three rows share one number and differ only in text, so merging by number would lose
    // messages.
    for (int i = 0; i < 3; ++i)
        vq::test::execute(*c, u"insert into 短信发送表(手机号码, 机主姓名, 发送内容) values('13800000001', '甲', '内容%1')"_s.arg(i));
    auto b = std::make_unique<TUIListBrowser>();
    b->Database = TVqDBHelper::Instance()->Logs();
    b->SetTable(&LogTables(LT_SMSSENT));
    b->DisplayFields() = {u"手机号码"_s};
    b->Load(QString());
    ASSERT_TRUE(waitLoaded(*b));
    StubPage page;
    b->mi_OneToOneStyleClick(); // no page: nothing
    EXPECT_TRUE(vq::TakeShownMessageBoxes().isEmpty());
    vq::SetVqSmsSenderPage(&page);
    b->mi_OneToOneStyleClick();
    auto boxes = vq::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.at(0).text, u"没有选择任何要发送的记录!"_s);
    b->SelectAll();
    // The command closes the browser, which then deletes itself. The unique_ptr has to give it up
    // first, or it would be deleted twice; the QPointer turns null when it goes.
    QPointer<TUIListBrowser> alive(b.release());
    alive->mi_OneToOneStyleClick();
    vq::SetVqSmsSenderPage(nullptr);
    EXPECT_EQ(page.numbers, (QStringList{u"13800000001"_s, u"13800000001"_s, u"13800000001"_s}));
    EXPECT_EQ(page.texts, (QStringList{u"内容0"_s, u"内容1"_s, u"内容2"_s}));
    EXPECT_EQ(page.names, (QStringList{u"甲"_s, u"甲"_s, u"甲"_s}));
    // A deferred delete waits for the event loop, which does not run here, so it is delivered by
    // hand before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull()); // the browser closes
}

} // namespace
