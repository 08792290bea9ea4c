// SPDX-License-Identifier: GPL-3.0-or-later
// The list browser over a real "data.mdb": loading with its progress,
// replacing a running load, failures, sorting, check marks, the layout file
// and the single-row commands.

#include "RecordsFixture.h"

#include "Gbk.h"
#include "IniFile.h"
#include "Screenshot.h"
#include "ui_Base.h"
#include "ui_ui_ListBrowser.h"
#include "WindowHold.h"
#include "WorkerStop.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QApplication>
#include <QListWidget>
#include <QTest>
#include <QToolButton>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace vq::db;

namespace {

// Gives the tests a browser over the contacts table of the fixture's database. Load returns before
// the rows are there, because a worker reads them, so a test looks at rows or caption only after
// waitLoaded. The tests then act through the frame's own actions and header, and compare its rows
// with what a separate connection reads from the file.
class ListBrowserTest : public vq::test::RecordsTest
{
protected:
    std::unique_ptr<TUIListBrowser> browser(const QStringList &fields = {u"姓名"_s, u"手机号码"_s, u"单位"_s})
    {
        auto b = std::make_unique<TUIListBrowser>();
        b->SetTable(cards());
        b->SetTitle(u"通讯录"_s);
        // An empty list leaves the columns as the browser set them up itself; the layout test
        // relies on this to see the ones read back from the file.
        if (!fields.isEmpty())
            b->DisplayFields() = fields;
        b->resize(600, 400);
        return b;
    }
    // Reads the names in the list's current order, so a sort, a reload or a removed row shows in
    // the result.
    QStringList names(TUIListBrowser &b)
    {
        QStringList out;
        for (const TVqListItem &item : b.QueryResults())
            out.append(item.Value(u"姓名"_s));
        return out;
    }
};

TEST_F(ListBrowserTest, FiftyThousandRowsLoadWithAboutTenProgressCaptionsAndTheFullCount)
{
    addContacts(50000);
    auto b = browser();
    // In Fatal mode the tester aborts the test as soon as the model breaks the rules of
    // QAbstractItemModel, for instance by changing its rows without announcing it.
    QAbstractItemModelTester tester(b->Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QStringList captions;
    QObject::connect(b.get(), &TUIListBrowser::CaptionChanged, b.get(), [&](const QString &c) { captions.append(c); });
    int finished = 0;
    QObject::connect(b.get(), &TUIListBrowser::LoadFinished, b.get(), [&] { ++finished; });
    b->Load(QString());
    ASSERT_TRUE(waitLoaded(*b));

    EXPECT_EQ(captions.first(), u"正在加载数据, 请稍候..."_s);
    const auto progress = captions.filter(u"正在加载数据("_s);
    // Steps of ten percent from 0% to 100% make eleven captions; the bounds allow one more or one
    // less.
    EXPECT_GE(progress.size(), 10);
    EXPECT_LE(progress.size(), 12);
    EXPECT_EQ(progress.first(), u"正在加载数据(0%)..."_s);
    EXPECT_EQ(progress.last(), u"正在加载数据(100%)..."_s);
    EXPECT_EQ(b->CaptionText(), u"通讯录(共50000条符合条件的记录)"_s);
    EXPECT_EQ(b->RowCount(), 50000);
    EXPECT_EQ(b->ExpectCount(), 50000);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(b->Model()->columnCount(), 3);
    // without a condition there is no order clause: the table's order
    EXPECT_EQ(b->GetRowId(0), u"1"_s);
    EXPECT_EQ(b->GetItem(0)->Value(u"手机号码"_s), u"13800000001"_s);
    // Positions outside the list, below zero or equal to the row count, give a null item and an
    // empty id instead of failing.
    EXPECT_EQ(b->GetItem(-1), nullptr);
    EXPECT_EQ(b->GetItem(50000), nullptr);
    EXPECT_EQ(b->GetRowId(50000), QString());
    // Ids start at 1 and rows at 0, so in the table's order id 7 sits at row 6.
    EXPECT_EQ(b->IndexOfRowId(u"7"_s), 6);

    // sorting all of them twice by a column that is already in order
    b->show();
    QHeaderView *header = b->ui->lv_List->horizontalHeader();
    // The first click sorts ascending, which changes nothing here, and the second descending,
    // which brings 13800050000 to the top. The click lands five pixels inside the section, at a
    // position worked out anew each time.
    for (int i = 0; i < 2; ++i)
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(1) + 5, 5));
    EXPECT_EQ(b->GetItem(0)->Value(u"手机号码"_s), u"13800050000"_s);
    EXPECT_EQ(b->GetItem(49999)->Value(u"手机号码"_s), u"13800000001"_s);
}

TEST_F(ListBrowserTest, AFrameFreedDuringItsLoadIsLeftAlone)
{
    addContacts(20000);
    auto b = browser();
    b->Load(QString());
    // The frame goes right after its load was started, without waiting for the worker. The wait
    // below then shows that the worker still comes to its end and is no longer counted.
    b.reset();
    ASSERT_TRUE(waitFor([] { return vq::RunningWorkers() == 0; }));
}

TEST_F(ListBrowserTest, TheColumnChooserOrdersAndPicksColumnsAndReloads)
{
    addContacts(2);
    auto b = browser({u"姓名"_s, u"手机号码"_s});
    b->Load(QString());
    ASSERT_TRUE(waitLoaded(*b));
    EXPECT_TRUE(b->Fields().contains(u"单位"_s));
    bool seen = false;
    // The chooser is modal, so trigger() below returns only once it is closed. The zero timer
    // therefore fires inside the dialog's own event loop, where it can be worked and accepted.
    QTimer::singleShot(0, b.get(), [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowTitle(), u"设置在列表中要显示的属性"_s);
        auto *fields = dialog->findChild<QListWidget *>(u"clb_Fields"_s);
        ASSERT_TRUE(fields);
        // The columns on display come first, in their order and checked; the remaining fields
        // follow unchecked.
        EXPECT_EQ(fields->item(0)->text(), u"姓名"_s);
        EXPECT_EQ(fields->item(1)->text(), u"手机号码"_s);
        EXPECT_EQ(fields->item(0)->checkState(), Qt::Checked);
        EXPECT_EQ(fields->item(2)->checkState(), Qt::Unchecked);
        for (int i = 0; i < fields->count(); ++i) {
            if (fields->item(i)->text() == u"单位"_s)
                fields->item(i)->setCheckState(Qt::Checked);
        }
        // From 姓名, 手机号码 the move of row 1 gives 手机号码, 姓名. The second move starts at row 0 and must
        // leave that order alone.
        fields->setCurrentRow(1);
        b->ui->mi_FieldMoveUp->trigger(); // 手机号码 first
        fields->setCurrentRow(0);
        b->ui->mi_FieldMoveUp->trigger(); // at the top: nothing
        seen = true;
        dialog->accept();
    });
    b->ui->mi_ListSelectFields->trigger();
    // An ASSERT inside the lambda leaves only the lambda, so this flag tells the test whether the
    // dialog was worked through to its end.
    ASSERT_TRUE(seen);
    EXPECT_EQ(b->DisplayFields(), (QStringList{u"手机号码"_s, u"姓名"_s, u"单位"_s}));
    // The dialog had this list among its children; it must outlive the dialog and sit in its group
    // box afterwards.
    EXPECT_EQ(b->ui->clb_Fields->parentWidget(), b->ui->gb_SelectDispFields);
    // Accepting the dialog started a reload, and the header is compared only after that has ended.
    ASSERT_TRUE(waitLoaded(*b));
    EXPECT_EQ(b->Model()->headerData(2, Qt::Horizontal).toString(), u"单位"_s);
    EXPECT_EQ(vq::IniFile(b->LayoutFileName()).readString(u"字段设置"_s, u"显示字段"_s), u"手机号码,姓名,单位"_s);
}

TEST_F(ListBrowserTest, TheTimeRangePanelFiltersByLoadMode)
{
    auto b = std::make_unique<TUIListBrowser>();
    // The tables used here are those of the log database, so the browser is pointed at it before
    // anything is loaded.
    b->Database = TVqDBHelper::Instance()->Logs();
    b->SetTable(&LogTables(LT_SMSSENT));
    b->ui->dBeginDate->setDate(QDate(2024, 5, 1));
    b->ui->dBeginTime->setTime(QTime(8, 0, 0));
    b->ui->dEndDate->setDate(QDate(2024, 5, 2));
    b->ui->dEndTime->setTime(QTime(23, 59, 59));
    // With no LoadMode set the button builds no condition, even though the dates are already
    // filled in.
    b->ui->b_Refresh->click(); // a plain view: nothing
    EXPECT_EQ(b->Filter(), QString());
    b->LoadMode = u"OneToOne"_s;
    b->ui->cb_Success->setChecked(true);
    b->ui->b_Refresh->click();
    // the result boxes' condition is the statistics' own (the sent records' tests)
    EXPECT_TRUE(b->Filter().endsWith(u" and 提交时间>='2024-05-01 08:00:00' and "
                                     u"提交时间<='2024-05-02 23:59:59' and 短信模式=\"一对一\" "_s))
        << b->Filter().toStdString();
    ASSERT_TRUE(waitLoaded(*b));
    // The text of the filter alone could name a column that does not exist; running it against the
    // real table shows that the database accepts it.
    EXPECT_TRUE(b->LoadError().isEmpty()) << b->LoadError().toStdString();
    // The dates stay as they were set above, but in this mode they bound 定时时间 instead of 提交时间.
    b->LoadMode = u"AutoSms"_s;
    b->SetTable(&LogTables(LT_SMSRECORDS));
    // cb_Success was ticked earlier in this test. The condition expected with cb_Fail added takes
    // any result that is not empty.
    b->ui->cb_Fail->setChecked(true);
    b->ui->cb_remindType->setCurrentIndex(1);
    b->ui->b_Refresh->click();
    EXPECT_EQ(b->Filter(), u"发送结果<>\"\"  and 提醒类型= '生日提醒' and 定时时间>='2024-05-01 08:00:00' and "
                           u"定时时间<='2024-05-02 23:59:59'"_s);
    ASSERT_TRUE(waitLoaded(*b));
    EXPECT_TRUE(b->LoadError().isEmpty()) << b->LoadError().toStdString();
}

TEST_F(ListBrowserTest, StatementsOfALoadAsTheTableIsJoinedAndFiltered)
{
    auto b = browser();
    // The empty second entry must be skipped: the count statement below holds a single "left
    // join".
    b->LeftJoins() = {u"常量信息表 on 常量信息表.常量取值 = 名片信息表.类别"_s, QString()};
    b->SetFilter(u"类别 = '朋友'"_s);
    EXPECT_EQ(b->GetCountQuery(), u"select Count(1) as 记录编号 from 名片信息表 left join 常量信息表 on "
                                  u"常量信息表.常量取值 = 名片信息表.类别 where 类别 = '朋友'"_s);
    b->LeftJoins().clear();
    // The given columns go into the statement as they are written, in place of a list built from
    // the fields. Since a condition is set, the newest record comes first.
    b->SpecifyFields = u"姓名,手机号码"_s;
    EXPECT_EQ(b->GetSelectQuery(), u"select 姓名,手机号码  from 名片信息表 where 类别 = '朋友' order by 记录编号 desc"_s);
}

TEST_F(ListBrowserTest, ASecondLoadCancelsTheFirstAndOnlyItsRowsArrive)
{
    addContacts(30000);
    auto b = browser();
    QAbstractItemModelTester tester(b->Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    int finished = 0;
    QObject::connect(b.get(), &TUIListBrowser::LoadFinished, b.get(), [&] { ++finished; });
    b->Load(QString());
    // Started without waiting, so the first load has not yet been taken over by the list. A
    // conditioned load runs by descending id, hence 张三78 before 张三77.
    b->Load(u"姓名 = '张三77' or 姓名 = '张三78'"_s);
    ASSERT_TRUE(waitLoaded(*b));
    EXPECT_EQ(names(*b), (QStringList{u"张三78"_s, u"张三77"_s}));
    EXPECT_EQ(b->CaptionText(), u"通讯录(共2条符合条件的记录)"_s);
    // the first load's end is dropped, also after it has run out
    ASSERT_TRUE(waitFor([] { return vq::RunningWorkers() == 0; }));
    // Runs whatever the finished workers still left queued for this thread; a late end of the
    // first load would be counted by the check that follows.
    QCoreApplication::processEvents();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(b->RowCount(), 2);
}

TEST_F(ListBrowserTest, AFailedLoadShowsItsErrorInsteadOfACount)
{
    addContacts(5);
    auto b = browser();
    b->Load(QString());
    ASSERT_TRUE(waitLoaded(*b));
    ASSERT_EQ(b->RowCount(), 5);
    // An unknown column makes the statement itself fail, which must be told apart from a condition
    // that matches nothing.
    b->Load(u"没有这一列 = 1"_s);
    ASSERT_TRUE(waitLoaded(*b));
    EXPECT_FALSE(b->LoadError().isEmpty());
    EXPECT_TRUE(b->CaptionText().startsWith(u"通讯录(加载失败: "_s)) << b->CaptionText().toStdString();
    EXPECT_FALSE(b->CaptionText().contains(u"共"_s));
    // The five rows of the load before are gone, so old contacts never stand under an error
    // caption.
    EXPECT_EQ(b->RowCount(), 0);
    // without a database the load fails the same way instead of crashing its worker
    vq::db::TDBDatabaseManager *database = b->Database;
    // The pointer was kept above because the last load of this test needs the database again.
    b->Database = nullptr;
    b->Load(QString());
    ASSERT_TRUE(waitLoaded(*b));
    EXPECT_TRUE(b->CaptionText().startsWith(u"通讯录(加载失败: "_s)) << b->CaptionText().toStdString();
    b->Database = database;
    // "false" shows an empty list
    b->Load(u"FALSE"_s);
    ASSERT_TRUE(waitLoaded(*b));
    EXPECT_EQ(b->CaptionText(), u"通讯录(共0条符合条件的记录)"_s);
}

// The direction flips with every header click, so the expected order follows from counting the
// clicks: odd ones ascend, even ones descend.
TEST_F(ListBrowserTest, HeaderClicksSortStablyAscendingThenDescendingAndTheFlagBelongsToTheFrame)
{
    addContacts(12);
    auto b = browser();
    QAbstractItemModelTester tester(b->Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    b->Load(QString());
    ASSERT_TRUE(waitLoaded(*b));
    b->show();
    QHeaderView *header = b->ui->lv_List->horizontalHeader();
    auto click = [&](int section) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
    };
    click(0); // 姓名, ascending by code units: "张三10" before "张三2"
    EXPECT_EQ(names(*b).mid(0, 4), (QStringList{u"张三1"_s, u"张三10"_s, u"张三11"_s, u"张三12"_s}));
    click(0);
    EXPECT_EQ(names(*b).mid(0, 3), (QStringList{u"张三9"_s, u"张三8"_s, u"张三7"_s}));
    // equal keys keep their order: 类别 is the same everywhere
    b->DisplayFields() = {u"类别"_s, u"姓名"_s};
    b->Load(QString());
    ASSERT_TRUE(waitLoaded(*b));
    const QStringList before = names(*b);
    // One ascending and one descending click over equal keys. A descending sort made by simply
    // reversing the rows would turn them round here and fail.
    click(0);
    click(0);
    EXPECT_EQ(names(*b), before);
    // a long run of sorted rows sorts again at once
    for (int i = 0; i < 5; ++i)
        click(1);
    EXPECT_EQ(names(*b).first(), u"张三1"_s); // the fifth click: ascending
    click(1);
    EXPECT_EQ(names(*b).first(), u"张三9"_s);
}

TEST_F(ListBrowserTest, ACheckClickTogglesOnlyWithinTwentyPixelsOfTheLeftEdge)
{
    addContacts(3);
    auto b = browser();
    b->Load(QString());
    ASSERT_TRUE(waitLoaded(*b));
    b->show();
    QTableView *list = b->ui->lv_List;
    // The twenty pixels count from the edge of the list, while mouse positions count from its
    // viewport. Taking off the viewport's offset puts the clicks at exactly 19 and 20 of the list.
    const int frame = list->viewport()->mapTo(list, QPoint(0, 0)).x();
    const int y = list->rowViewportPosition(1) + 3;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(19 - frame, y));
    EXPECT_TRUE(b->GetItem(1)->Checked());
    // The state index and the model's check role must both follow the mark, as they are two views
    // of one state.
    EXPECT_EQ(b->GetItem(1)->StateIndex(), 1);
    EXPECT_EQ(b->Model()->data(b->Model()->index(1, 0), Qt::CheckStateRole), Qt::Checked);
    // Pixel 20 is the first one outside the check area: the click selects the row and leaves the
    // mark as it was.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(20 - frame, y));
    EXPECT_TRUE(b->GetItem(1)->Checked());
    EXPECT_TRUE(list->selectionModel()->isRowSelected(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(19 - frame, y));
    EXPECT_FALSE(b->GetItem(1)->Checked());

    b->ui->mi_ListSelectAll->trigger();
    // The ids are gathered from the last row up to the first.
    EXPECT_EQ(b->CheckedRecords(), u"3,2,1"_s);
    b->GetItem(1)->SetChecked(false);
    // Only record 2 was unmarked, so turning all the marks round leaves it as the only marked one.
    b->ui->mi_ListSelectInvert->trigger();
    EXPECT_EQ(b->CheckedRecords(), u"2"_s);
    b->ui->mi_ListUnselectAll->trigger();
    EXPECT_EQ(b->CheckedRecords(), QString());
}

// The widths the list gave itself are written and marked so; a width the
// user dragged is marked too, and only that one the next frame takes back.
TEST_F(ListBrowserTest, TheLayoutFileKeepsTheVisibleColumnsAndWidthsAndAreadBackByTheNextFrame)
{
    addContacts(2);
    int own = 0;
    {
        auto b = browser({u"姓名"_s, u"手机号码"_s, u"联系 地址"_s});
        b->show();
        b->Load(u"类别 = '朋友'"_s); // a real condition saves the layout first
        ASSERT_TRUE(waitLoaded(*b));
        // Kept as the width the list chose for itself; the next frame has to arrive at the same
        // one.
        own = b->ui->lv_List->columnWidth(0);
        // Goes through the header like a user's drag, which is what earns the column Dragged=1 in
        // the file.
        dragColumn(*b, 1, 122);
        ASSERT_EQ(b->ui->lv_List->columnWidth(1), 122);
        b->SaveColumnsConfig();
        QFile f(DataPath + u"名片信息表.ini"_s);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The comparison is made on raw bytes, so it also fixes the GBK encoding, the CRLF line
        // ends and the order of the sections. A field name with a space gets quotes of its own
        // inside the quoted list.
        const QByteArray expected = vq::gbk::encode(
            u"[字段设置]\r\n显示字段=\"姓名,手机号码,\"联系 地址\"\"\r\n"
            u"[姓名]\r\nWidth=%1\r\nDragged=0\r\n[手机号码]\r\nWidth=122\r\nDragged=1\r\n"
            u"[联系 地址]\r\nWidth=%2\r\nDragged=0\r\n"_s.arg(own).arg(b->ui->lv_List->columnWidth(2)));
        EXPECT_EQ(f.readAll(), expected);
    }
    // Changes a width marked Dragged=0. The next frame must not take it, so its first column comes
    // out at own and not at own + 50.
    vq::IniFile(DataPath + u"名片信息表.ini"_s).writeInteger(u"姓名"_s, u"Width"_s, own + 50);
    auto next = browser({});
    // Checked before any Load: the columns are already known from the file when the frame has been
    // set up.
    EXPECT_EQ(next->DisplayFields(), (QStringList{u"姓名"_s, u"手机号码"_s, u"联系 地址"_s}));
    next->Load(QString());
    ASSERT_TRUE(waitLoaded(*next));
    EXPECT_EQ(next->ui->lv_List->columnWidth(0), own);
    EXPECT_EQ(next->ui->lv_List->columnWidth(1), 122);
}

TEST_F(ListBrowserTest, TenThousandAndOneCheckedRowsGoInTwoLoggedStatements)
{
    addContacts(10003);
    auto b = browser();
    b->Load(QString());
    ASSERT_TRUE(waitLoaded(*b));
    b->ui->mi_ListSelectAll->trigger();
    // Leaves ids 2 to 10002 marked, which is 10001 rows. At 10000 ids a statement, the first takes
    // 2 to 10001 and the second 10002 alone.
    b->GetItem(0)->SetChecked(false);
    b->GetItem(10002)->SetChecked(false);
    TDBLogList log;
    // The database only borrows this log, which is local to the test, so the pointer is cleared
    // again once the delete is over.
    b->Database->Logs = &log;
    int told = 0;
    // Counts the callbacks, one being due for each deleted row and none for the two that stay.
    b->OnListItemDelete = [&](TUIListBrowser *, const TVqListItem &) { ++told; };
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    b->ui->mi_ListBatchDelete->trigger();
    b->Database->Logs = nullptr;
    const auto boxes = vq::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.at(0).text, u"即将删除10001条记录,是否继续?"_s);
    EXPECT_EQ(boxes.at(0).caption, u"批量删除"_s);
    // Other statements may be logged as well, so only the deletes of this table are kept for
    // counting.
    const QStringList deletes = log.lines().filter(u"delete from 名片信息表 where 记录编号 in ("_s);
    ASSERT_EQ(deletes.size(), 2);
    EXPECT_TRUE(deletes.at(0).contains(u"in (2,3,"_s));
    EXPECT_TRUE(deletes.at(1).endsWith(u"in (10002)"_s));
    EXPECT_EQ(told, 10001);
    EXPECT_EQ(b->RowCount(), 2);
    EXPECT_EQ(b->CaptionText(), u"通讯录(共2条符合条件的记录)"_s);
    // A connection of its own reads the file, so the check does not depend on what the browser
    // believes it deleted.
    auto c = open(userFile(u"data.mdb"_s));
    EXPECT_EQ(column(*c, u"select 记录编号 from 名片信息表"_s), (QStringList{u"1"_s, u"10003"_s}));
}

// The statements of one batch delete are all or nothing: a row the file
// refuses in the second keeps the 10,000 the first had taken.
TEST_F(ListBrowserTest, ARefusalInABatchDeletesSecondStatementKeepsEveryRow)
{
    addContacts(10003);
    {
        // The trigger is stored in the file, so it also holds for the browser's connection. It
        // refuses id 10003 alone, which falls into the second statement, with ids 10001 to 10003.
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(userFile(u"data.mdb"_s)).constData(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db,
                               "CREATE TRIGGER keep BEFORE DELETE ON 名片信息表 WHEN old.记录编号 = 10003 "
                               "BEGIN SELECT RAISE(ABORT, '记录被锁定'); END",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    auto b = browser();
    b->Load(QString());
    ASSERT_TRUE(waitLoaded(*b));
    b->ui->mi_ListSelectAll->trigger();
    TDBLogList log;
    b->Database->Logs = &log;
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    b->ui->mi_ListBatchDelete->trigger();
    b->Database->Logs = nullptr;
    const auto boxes = vq::TakeShownMessageBoxes();
    // The question comes first and the database's refusal second; just the question needs a queued
    // answer.
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes.at(0).text, u"即将删除10003条记录,是否继续?"_s);
    EXPECT_EQ(boxes.at(1).icon, QMessageBox::Critical);
    EXPECT_TRUE(boxes.at(1).text.contains(u"记录被锁定"_s)) << boxes.at(1).text.toStdString();
    // the refused row is in the second statement, after the first had run
    const QStringList deletes = log.lines().filter(u"delete from 名片信息表 where 记录编号 in ("_s);
    ASSERT_EQ(deletes.size(), 2);
    EXPECT_TRUE(deletes.at(1).contains(u"10003"_s));
    auto c = open(userFile(u"data.mdb"_s));
    EXPECT_EQ(column(*c, u"select count(*) from 名片信息表"_s), QStringList{u"10003"_s});
    // The list must agree with the rolled back table, so not even the rows of the first statement
    // leave it.
    EXPECT_EQ(b->RowCount(), 10003);
}

// An address book of 200,000 contacts listed whole (所有联系人): the rows
// are read on the load's worker, and what reaches the window's thread (the
// rows handed over, the columns sized by the first rows, the caption) never
// holds it 100 ms in one stretch.
TEST_F(ListBrowserTest, AGreatListLoadsWhileTheWindowAnswers)
{
    constexpr int Contacts = 200000;
    addContacts(Contacts);
    auto b = browser();
    b->show();
    // Starts watching before the load does, so handing the work to the worker counts too.
    vq::test::WindowHold hold;
    b->Load(QString());
    ASSERT_TRUE(waitLoaded(*b));
    // Read at once, before the checks below add work of their own on this thread.
    const qint64 longest = hold.Longest();
    ASSERT_EQ(b->RowCount(), Contacts);
    EXPECT_EQ(b->CaptionText(), u"通讯录(共200000条符合条件的记录)"_s);
    EXPECT_LT(longest, 100) << "the window's thread held for " << longest << " ms";
}

// 停止 in the caption bar while 所有联系人 of 100,000 loads: the read ends
// there, the contacts read stay listed, and the caption says the list shows
// only those.
TEST_F(ListBrowserTest, AStoppedLoadOfEveryContactListsWhatItRead)
{
    constexpr int Contacts = 100000;
    addContacts(Contacts);
    auto b = browser();
    b->show();
    auto *stop = b->findChild<QToolButton *>(u"tb_StopLoad"_s);
    ASSERT_NE(stop, nullptr);
    // the load's worker waits while its figure is shown: the click lands there
    bool clicked = false;
    // Clicks once only, at the halfway caption, so the number of rows read is known beforehand:
    // 50% of 100000 is 50000.
    QObject::connect(b.get(), &TUIListBrowser::CaptionChanged, b.get(), [&](const QString &caption) {
        if (caption == u"正在加载数据(50%)..."_s && !clicked) {
            clicked = true;
            QTest::mouseClick(stop, Qt::LeftButton);
        }
    });
    b->Load(QString());
    ASSERT_TRUE(waitLoaded(*b));
    // Without this check a caption that never came would look like a wrong row count.
    EXPECT_TRUE(clicked);
    EXPECT_EQ(b->RowCount(), Contacts / 2);
    EXPECT_EQ(b->CaptionText(), u"通讯录(已停止加载,只列出已读取的50000条记录)"_s);
    // The button is there only while something can be stopped, and a stopped load has ended like
    // any other.
    EXPECT_FALSE(stop->isVisible());
}

// An address book's worth of contacts deleted while the window keeps
// serving its events: its thread never works 100 ms in one stretch.
TEST_F(ListBrowserTest, ABatchDeleteOfAGreatListKeepsTheWindowAnswering)
{
    constexpr int Contacts = 50000;
    // One contact more than is listed. The condition keeps it out of the list, and it must be the
    // one left in the table.
    addContacts(Contacts + 1);
    auto b = browser();
    b->Load(u"记录编号 <= %1"_s.arg(Contacts));
    ASSERT_TRUE(waitLoaded(*b));
    ASSERT_EQ(b->RowCount(), Contacts);
    b->ui->mi_ListSelectAll->trigger();
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    // Created after the load and the marking, so the time measured is that of the delete.
    vq::test::WindowHold hold;
    b->ui->mi_ListBatchDelete->trigger();
    const qint64 longest = hold.Longest();
    const auto boxes = vq::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.at(0).text, u"即将删除%1条记录,是否继续?"_s.arg(Contacts));
    auto c = open(userFile(u"data.mdb"_s));
    EXPECT_EQ(column(*c, u"select 姓名 from 名片信息表"_s), QStringList{u"张三%1"_s.arg(Contacts + 1)});
    EXPECT_EQ(b->RowCount(), 0);
    EXPECT_LT(longest, 100) << "the window's thread held for " << longest << " ms";
}

// 停止 while the deletes run: the statements that ran are rolled back, and
// the list keeps every row.
TEST_F(ListBrowserTest, AStoppedBatchDeleteKeepsEveryRow)
{
    addContacts(25000);
    auto b = browser();
    b->Load(QString());
    ASSERT_TRUE(waitLoaded(*b));
    b->ui->mi_ListSelectAll->trigger();
    // the worker waits before its second statement until the test has stopped it
    vq::test::StopAtStep stop(u"BatchDelete"_s, 10000, u"已删除10000条,共25000条"_s);
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    b->ui->mi_ListBatchDelete->trigger();
    // Proves that the stop was really pressed during the delete; the kept rows would otherwise say
    // nothing.
    EXPECT_TRUE(stop.Clicked());
    const auto boxes = vq::TakeShownMessageBoxes();
    // Stopping is the user's own choice, so no error box follows the question.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.at(0).text, u"即将删除25000条记录,是否继续?"_s);
    auto c = open(userFile(u"data.mdb"_s));
    EXPECT_EQ(column(*c, u"select count(*) from 名片信息表"_s), QStringList{u"25000"_s});
    EXPECT_EQ(b->RowCount(), 25000);
}

TEST_F(ListBrowserTest, SingleRowDeleteAsksAndKeepsARowTheDatabaseDidNotDelete)
{
    addContacts(3);
    auto b = browser({u"姓名"_s, u"手机号码"_s});
    b->Load(QString());
    ASSERT_TRUE(waitLoaded(*b));
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    b->Delete(1);
    auto boxes = vq::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    // The question names the row by the values of its displayed columns, joined with a space.
    EXPECT_EQ(boxes.at(0).text, u"真的要删除记录[张三2 13800000002]吗?"_s);
    EXPECT_EQ(names(*b), (QStringList{u"张三1"_s, u"张三3"_s}));
    EXPECT_EQ(b->CaptionText(), u"通讯录(共2条符合条件的记录)"_s);
    // gone from the table meanwhile: the row stays
    auto c = open(userFile(u"data.mdb"_s));
    // After the first delete row 1 holds id 3. Removing that record behind the list's back makes
    // the next delete match nothing.
    vq::test::execute(*c, u"delete from 名片信息表 where 记录编号 = 3"_s);
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    b->Delete(1);
    // Taken out of the record although not looked at, so that no shown box stays behind.
    vq::TakeShownMessageBoxes();
    EXPECT_EQ(b->RowCount(), 2);
}

// Both ways of deleting, the single row and the marked rows, must report the refusal and leave
// list and caption unchanged.
TEST_F(ListBrowserTest, AFailingDeleteFromTheMenuIsShownAndTheRowsStay)
{
    addContacts(3);
    auto b = browser({u"姓名"_s, u"手机号码"_s});
    b->Load(QString());
    ASSERT_TRUE(waitLoaded(*b));
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(userFile(u"data.mdb"_s)).constData(), &db), SQLITE_OK);
        // Without a WHEN clause the trigger refuses every delete. It is added after the load,
        // which is not affected by it.
        EXPECT_EQ(sqlite3_exec(db,
                               "CREATE TRIGGER keep BEFORE DELETE ON 名片信息表 BEGIN SELECT RAISE(ABORT, '记录被锁定'); END",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    b->show();
    // The menu's delete takes the selected row, not the marked ones, so a selection is needed
    // first.
    b->ui->lv_List->selectRow(1);
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    b->ui->mi_ListDelete->trigger();
    auto boxes = vq::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes.at(1).icon, QMessageBox::Critical);
    EXPECT_TRUE(boxes.at(1).text.contains(u"记录被锁定"_s)) << boxes.at(1).text.toStdString();
    EXPECT_EQ(b->RowCount(), 3);

    b->ui->mi_ListSelectAll->trigger();
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    b->ui->mi_ListBatchDelete->trigger();
    boxes = vq::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes.at(1).icon, QMessageBox::Critical);
    EXPECT_EQ(b->RowCount(), 3);
    EXPECT_EQ(b->CaptionText(), u"通讯录(共3条符合条件的记录)"_s);
}

// Stands in for a real edit window: nothing is shown, and the callback does what a user would do
// while the window is open.
class StubEditor : public TUIEditor
{
public:
    using TUIEditor::TUIEditor;
    // Runs inside ShowModal, at the time when the list is waiting for its editor; when empty, the
    // editor closes at once.
    std::function<void(StubEditor *)> onShow;
    QString loadedFilter;
    bool Load(const QString &filter) override
    {
        loadedFilter = filter;
        // Rows are held as "field=value" strings. The content is fixed whatever the filter asks
        // for, and the changed name makes an edit visible in the list.
        FRow = {u"记录编号=2"_s, u"姓名=改过"_s};
        return true;
    }
    // Returns without an event loop of its own, so the call is over as soon as the callback is.
    int ShowModal() override
    {
        if (onShow)
            onShow(this);
        return 1;
    }
    void add(const QString &id)
    {
        // The row and its id are put in place before Save, which is the point where the list
        // learns of them.
        FRow = {u"记录编号="_s + id, u"姓名=新人"_s};
        FNewRecords.append(id);
        Save();
    }
};

TEST_F(ListBrowserTest, EditorsAddAndEditRowsThroughOnSave)
{
    addContacts(3);
    auto b = browser({u"姓名"_s});
    EXPECT_FALSE(bool(b->Editor));
    b->Load(QString());
    ASSERT_TRUE(waitLoaded(*b));
    int mode = -1;
    QString filter;
    // The list calls this for each Edit or Append, and every call gives a new editor parented to
    // the owner it passes.
    b->Editor = [&](QWidget *owner) {
        auto *e = new StubEditor(owner);
        e->onShow = [&](StubEditor *self) {
            // Noted while the editor is open, as the list sets the mode for that time: 0 for an
            // edit, 1 for an added record.
            mode = EditorAddMode;
            filter = self->loadedFilter;
            if (EditorAddMode == 1)
                self->add(u"99"_s);
        };
        return e;
    };
    // Row 1 holds id 2, and the editor is asked to load by that id, not by the row's position.
    b->Edit(1);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(filter, u"记录编号 = 2"_s);
    EXPECT_EQ(b->GetItem(1)->Value(u"姓名"_s), u"改过"_s);
    b->Append(); // the editor's save appends the row; then the list reloads
    EXPECT_EQ(mode, 1);
    // The new row stands in the list at once. Id 99 was never written to the table, so the reload
    // that follows brings the count back to 3.
    EXPECT_EQ(b->RowCount(), 4);
    ASSERT_TRUE(waitLoaded(*b));
    EXPECT_EQ(b->RowCount(), 3);
}

TEST_F(ListBrowserTest, AnEditFollowsItsRowThroughALoadThatEndsWhileTheEditorIsOpen)
{
    addContacts(3);
    auto b = browser({u"姓名"_s});
    b->Load(QString());
    ASSERT_TRUE(waitLoaded(*b));
    b->Editor = [&](QWidget *owner) {
        auto *e = new StubEditor(owner);
        e->onShow = [&](StubEditor *) {
            // Ends a whole load within the edit. The condition turns the order from 1, 2, 3 into
            // 3, 2, 1, so the position the edit began with now belongs to another record.
            b->Load(u"记录编号 > 0"_s); // newest first now
            ASSERT_TRUE(waitLoaded(*b));
        };
        return e;
    };
    b->Edit(0); // 记录编号 1, which the reload moves to the end
    // The changed name lands on the last row, record 1. Going by the old position would have
    // renamed 张三3 instead.
    EXPECT_EQ(names(*b), (QStringList{u"张三3"_s, u"张三2"_s, u"改过"_s}));
}

using ListBrowserScreenshot = ListBrowserTest;

VQ_SCREENSHOT_TEST(ListBrowserScreenshot, ListBrowserWithCheckBoxes)
{
    addContacts(40);
    auto b = browser({u"姓名"_s, u"手机号码"_s, u"单位"_s, u"类别"_s});
    b->resize(640, 420);
    b->Load(QString());
    ASSERT_TRUE(waitLoaded(*b));
    // Marks some rows and leaves gaps between them; row 3 is both marked and selected, so the
    // picture shows the two states together.
    for (int i : {0, 2, 3, 7})
        b->GetItem(i)->SetChecked(true);
    b->ui->lv_List->selectRow(3);
    // Fixed widths keep these two columns the same in each picture, whatever the list would have
    // chosen.
    b->ui->lv_List->setColumnWidth(1, 110);
    b->ui->lv_List->setColumnWidth(2, 90);
    vq::test::screenshot(b.get(), u"list-browser"_s);
}

} // namespace
