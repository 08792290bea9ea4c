// SPDX-License-Identifier: GPL-3.0-or-later
// The address book with its SMS page: feeding checked contacts and dropped
// groups, carrier lists from the service's web folder, fixed-line and count
// selections, a group's data deleted, numbers loaded from a file.

#include "AddressBookFixture.h"
#include "AddressSpaceCap.h"
#include "OutsideSql.h"
#include "../db/NotedWorkbook.h"
#include "../db/WideWorkbook.h"
#include "ReadProbe.h"
#include "WindowHold.h"
#include "QueryStop.h"

#include "FakeService.h"
#include "Screenshot.h"
#include "TestProxies.h"
#include "StringTree.h"
#include "XlsWriter.h"
#include "ContactWorkbook.h"
#include "HeapFigures.h"
#include "HeapPolicy.h"
#include "PageSeams.h"
#include "ui_AddGroupForm.h"
#include "ui_CardListBrowser.h"
#include "ui_ImpSelect.h"
#include "ui_FrmGroupSelector.h"
#include "ui_MmsSender.h"
#include "ui_SmsSender.h"
#include "ut_MmsClient.h"
#include "ut_Consts.h"
#include "ut_Info.h"
#include "ut_FileDownLoadThread.h"
#include "ut_SmsSender.h"
#include "ut_Vorqline.h"
#include "ut_Vorqnet.h"
#include "Named.h"
#include "ui_ui_AddGroupForm.h"
#include "ui_ui_CardListBrowser.h"
#include "ui_ui_ConstTree.h"
#include "ui_ui_ListBrowser.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QLineEdit>
#include <QMimeData>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTreeWidget>
#include <QRadioButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

#include <sqlite3.h>

#include <atomic>
#include <optional>

using namespace Qt::StringLiterals;
using vq::test::named;

namespace {

class CardListTest : public vq::test::AddressBookTest
{
protected:
    void SetUp() override
    {
        AddressBookTest::SetUp();
        ASSERT_TRUE(service.isRunning());
        TskNetProxy target;
        target.Host = u"127.0.0.1"_s;
        target.Port = service.port();
        vq::SetNetProxy(target);
        UseIP = true;
        CurrentUser = u"tester"_s;
        ConnectState = u"联机"_s;
        NormalSmsLength = u"70"_s;
        LongSmsLength = u"67"_s;
        MaxSmsLength = u"300"_s;
        ShowShortName = u"否"_s;
        m_webHost = vq::ServiceWebHost();
        vq::ServiceWebHost = service.baseUrl();
        service.setDownloadFolder(web.path());
        TVqCardListBrowser::ClearCarrierCache();
    }
    void TearDown() override
    {
        b.reset();
        vq::ServiceWebHost = m_webHost;
        AddressBookTest::TearDown();
    }
    TVqCardListBrowser &book()
    {
        b = std::make_unique<TVqCardListBrowser>();
        b->DisplayFields() = {u"姓名"_s, u"手机号码"_s, u"类别"_s};
        b->resize(800, 600);
        b->GroupTree()->Load();
        return *b;
    }
    void showGroup(const QString &path)
    {
        if (path.isEmpty())
            b->GroupTree()->Tree()->setCurrentItem(b->GroupTree()->FirstNode());
        else
            ASSERT_TRUE(b->GroupTree()->SelectPath(path));
        ASSERT_TRUE(waitLoaded(*b));
    }
    QStringList section(const QString &name) { return *b->MsgSender()->MsgSender()->GetSection(name); }
    // sorted: the list shows the newest contact first
    QStringList checkedNames()
    {
        QStringList out;
        for (int i = 0; i < b->RowCount(); ++i)
            if (b->GetItem(i)->Checked())
                out.append(b->GetItem(i)->Value(u"姓名"_s));
        out.sort();
        return out;
    }
    // The page's receivers as "number(name)", sorted.
    QStringList receivers()
    {
        const QStringList numbers = section(SSmsMobiles);
        const QStringList names = section(SSmsNames);
        QStringList out;
        for (qsizetype i = 0; i < numbers.size(); ++i)
            out.append(numbers[i] + u'(' + names.value(i) + u')');
        out.sort();
        return out;
    }
    void webFile(const QString &name, const QByteArray &body)
    {
        QDir().mkpath(web.path() + u"/download/update/haoduan"_s);
        QFile f(web.path() + u"/download/update/haoduan/"_s + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(body);
    }
    // 同事: 3 valid, 1 blacklisted (stored differently there), 1 already on
    // the page
    void colleagues()
    {
        groups({u"同事"_s, u"黑名单"_s});
        card(u"张三"_s, u"139-0000-0001"_s, u"同事"_s);
        card(u"李四"_s, u"013900000002"_s, u"同事"_s);
        card(u"王五"_s, u"139 0000 0003"_s, u"同事"_s);
        card(u"黑"_s, u"13900000004"_s, u"同事"_s);
        card(u"在"_s, u"13900000005"_s, u"同事"_s);
        card(u"黑"_s, u"139-0000-0004"_s, u"黑名单"_s);
    }

    vq::test::FakeService service;
    QTemporaryDir web;
    QString m_webHost;
    // The file chosen through the group menu's "载入号码": read on a worker
    // while the window goes on, the group tree reloaded at the end.
    void loadAnyFile(const QString &file)
    {
        vq::PushFileDialogAnswer(file);
        b->cardUi->mi_LoadAnyFile->trigger();
        EXPECT_FALSE(b->cardUi->mi_LoadAnyFile->isEnabled());
        EXPECT_EQ(b->CaptionText(), u"正在从文件载入号码, 请稍候..."_s);
        ASSERT_TRUE(waitFor([this] { return b->cardUi->mi_LoadAnyFile->isEnabled(); }));
        ASSERT_TRUE(waitFor([] { return vq::RunningWorkers() == 0; }));
    }

    // A text file of `count` numbers, 13000000000 and on, 7 apart, one a line.
    static void writeNumbers(const QString &path, int count)
    {
        QByteArray lines;
        for (int i = 0; i < count; ++i)
            lines += QByteArray::number(13000000000LL + i * 7LL) + "\r\n";
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(lines);
    }

    std::unique_ptr<TVqCardListBrowser> b;
};

// The import chooser opened from the address book takes the group selected
// in the tree as the any-file import's target; with none (the root), the
// first group that is not the blacklist (the groups are listed 黑名单, 龙组,
// 齐心), which is never chosen unasked.
TEST_F(CardListTest, TheAnyFileImportPreselectsTheGroupSelectedInTheTree)
{
    groups({u"黑名单"_s, u"齐心"_s, u"龙组"_s});
    TVqCardListBrowser::SetImportChooser(
        [](QWidget *owner, const QString &group) { return ExecuteImportChooser(owner, group); });
    auto reset = qScopeGuard([] { TVqCardListBrowser::SetImportChooser({}); });
    book();
    const struct
    {
        QString selected;
        QString preselected;
    } cases[] = {{u"齐心"_s, u"齐心"_s}, {u"黑名单"_s, u"黑名单"_s}, {QString(), u"龙组"_s}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.selected.toStdString());
        showGroup(c.selected);
        QString preselected = u"(none)"_s;
        onNextModal<TVqImpSelect>([&](TVqImpSelect *chooser) {
            named<QRadioButton>(chooser, "rb_Ang")->click();
            preselected = named<QComboBox>(chooser, "GroupSelector")->currentText();
            chooser->close();
        });
        named<QPushButton>(b.get(), "btn_Import")->click();
        EXPECT_EQ(preselected, c.preselected);
    }
}

TEST_F(CardListTest, CheckedContactsReachThePageCleanedWithoutBlacklistOrRepeats)
{
    colleagues();
    card(u"张三二"_s, u"13900000001"_s, u"同事"_s); // the same cleaned number
    card(u"固话"_s, u"010-8888-6666"_s, u"同事"_s);   // "010…" keeps its 0
    book();
    ASSERT_TRUE(b->MsgSender()->AddMobile(u"13900000005"_s));
    showGroup(u"同事"_s);
    b->SelectAll();
    b->cardUi->btn_PickMobile->click();
    ASSERT_TRUE(waitFor([] { return vq::RunningWorkers() == 0; }));
    // the list shows the newest first: of the two rows of 13900000001 the
    // first listed gives the name
    const bool mobile010 = vq::IsMobileNumber(u"01088886666"_s);
    QStringList expected{u"13900000001(张三二)"_s, u"13900000002(李四)"_s, u"13900000003(王五)"_s,
                         u"13900000005(在)"_s};
    if (mobile010)
        expected.prepend(u"01088886666(固话)"_s);
    EXPECT_EQ(receivers(), expected);
    EXPECT_FALSE(named<QLabel>(b->MsgSender(), "p_Stats")->isVisibleTo(b->MsgSender()));

    // the MMS tab: the MMS page gets the same numbers, the SMS page nothing
    card(u"新"_s, u"13900000006"_s, u"同事"_s);
    named<QTabWidget>(b->MsgSender(), "pg_Main")->setCurrentWidget(named<QWidget>(b->MsgSender(), "tab_Mms"));
    b->Load(b->Filter());
    ASSERT_TRUE(waitLoaded(*b));
    b->SelectAll();
    b->cardUi->mi_ListSendSms->trigger();
    ASSERT_TRUE(waitFor([] { return vq::RunningWorkers() == 0; }));
    EXPECT_EQ(section(SSmsMobiles).size(), expected.size());
    QStringList mms = *b->MsgSender()->MmsPage()->MmsSender()->GetSection(SMmsMobiles);
    mms.sort();
    QStringList expectedMms{u"13900000001"_s, u"13900000002"_s, u"13900000003"_s, u"13900000005"_s,
                            u"13900000006"_s};
    if (mobile010)
        expectedMms.prepend(u"01088886666"_s);
    EXPECT_EQ(mms, expectedMms);
    // each one a receiver node of the MMS page, counted in its caption; a
    // second pick adds none again
    TVqMmsSender *mmsPage = b->MsgSender()->MmsPage();
    EXPECT_EQ(mmsPage->rcvtreeMms->RootNodeCount(), uint32_t(expectedMms.size()));
    EXPECT_EQ(named<QGroupBox>(mmsPage, "gb_Mobiles")->title(), u"接收号码列表(%1)"_s.arg(expectedMms.size()));
    b->cardUi->btn_PickMobile->click();
    ASSERT_TRUE(waitFor([] { return vq::RunningWorkers() == 0; }));
    EXPECT_EQ(mmsPage->MmsSender()->GetSection(SMmsMobiles)->size(), expectedMms.size());
    EXPECT_EQ(mmsPage->rcvtreeMms->RootNodeCount(), uint32_t(expectedMms.size()));
    named<QTabWidget>(b->MsgSender(), "pg_Main")->setCurrentWidget(named<QWidget>(b->MsgSender(), "tab_Sms"));

    // nothing checked: only the statistics panel goes
    b->UnselectAll();
    b->cardUi->btn_PickMobile->click();
    EXPECT_EQ(section(SSmsMobiles).size(), expected.size());
}

TEST_F(CardListTest, ADroppedGroupAddsItsValidNumbersOnly)
{
    colleagues();
    book();
    ASSERT_TRUE(b->MsgSender()->AddMobile(u"13900000005"_s));
    ASSERT_TRUE(b->GroupTree()->SelectPath(u"同事"_s));
    QTreeWidget *source = b->GroupTree()->Tree();
    EXPECT_TRUE(source->dragEnabled());
    // The group travels as the drag loop delivers it: enter, then drop on
    // the receiver list, with the group tree as the drag's source.
    std::unique_ptr<QMimeData> data(source->model()->mimeData({source->currentIndex()}));
    ASSERT_TRUE(data);
    QWidget *target = b->MsgSender()->rcvtree->viewport();
    vq::TDragLoop::SimulatedSource() = source;
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(target, &drop);
    vq::TDragLoop::SimulatedSource() = nullptr;
    // Nothing is reported as moved, so the group tree keeps its group.
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_EQ(section(SSmsMobiles).size(), 4) << "3 added to the one present";
    EXPECT_EQ(section(SSmsMobiles).mid(1),
              (QStringList{u"13900000001"_s, u"13900000002"_s, u"13900000003"_s}));
}

TEST_F(CardListTest, CarrierListsFromTheWebFolderSelectExactlyTheirPrefixes)
{
    webFile(u"yd.txt"_s, "134,135,136\r\n");
    webFile(u"yd4.txt"_s, "1349\r\n1700\r\n");
    webFile(u"lt.txt"_s, "130,131\r\n");
    webFile(u"lt4.txt"_s, "1709\r\n");
    groups({u"客户"_s});
    card(u"移1"_s, u"13500000001"_s, u"客户"_s);
    card(u"移2"_s, u"17000000002"_s, u"客户"_s);
    card(u"联1"_s, u"13000000003"_s, u"客户"_s);
    card(u"联2"_s, u"17090000004"_s, u"客户"_s);
    card(u"电1"_s, u"18900000005"_s, u"客户"_s);
    card(u"短"_s, u"1350000"_s, u"客户"_s);
    card(u"固"_s, u"075512345678"_s, u"客户"_s);
    book();
    showGroup(u"客户"_s);
    auto pick = [&](QAction *item) {
        item->trigger();
        ASSERT_TRUE(waitFor([] { return vq::RunningWorkers() == 0; }));
    };
    pick(b->cardUi->N2);
    EXPECT_EQ(checkedNames(), (QStringList{u"移1"_s, u"移2"_s}));
    pick(b->cardUi->N3);
    EXPECT_EQ(checkedNames(), (QStringList{u"移1"_s, u"移2"_s, u"联1"_s, u"联2"_s}));
    // twice inverts back; the lists now come from the cache
    service.setDownloadFolder(QString());
    pick(b->cardUi->N2);
    EXPECT_EQ(checkedNames(), (QStringList{u"联1"_s, u"联2"_s}));
    b->cardUi->N5->trigger();
    EXPECT_EQ(checkedNames(), (QStringList{u"固"_s, u"联1"_s, u"联2"_s}));
    EXPECT_TRUE(vq::TakeShownMessageBoxes().isEmpty());

    // a list the service does not have: told, nothing changes
    pick(b->cardUi->N4);
    EXPECT_EQ(vq::TakeShownMessageBoxes().size(), 1);
    EXPECT_EQ(checkedNames(), (QStringList{u"固"_s, u"联1"_s, u"联2"_s}));
}

TEST_F(CardListTest, CarrierListsComeThroughTheConfiguredProxy)
{
    auto proxy = vq::test::TestProxy::start(vq::test::TestProxy::Tinyproxy);
    ASSERT_GT(proxy->port(), 0) << proxy->error().toStdString();
    TskNetProxy p;
    p.ProxyMode = 1;
    p.ProxyHost = u"127.0.0.1"_s;
    p.ProxyPort = proxy->port();
    p.Host = u"127.0.0.1"_s;
    p.Port = service.port();
    vq::SetNetProxy(p);
    webFile(u"dx.txt"_s, "189\r\n");
    webFile(u"dx4.txt"_s, "1700\r\n");
    groups({u"客户"_s});
    card(u"电"_s, u"18900000005"_s, u"客户"_s);
    card(u"移"_s, u"13500000001"_s, u"客户"_s);
    book();
    showGroup(u"客户"_s);
    b->cardUi->N4->trigger();
    ASSERT_TRUE(waitFor([] { return vq::RunningWorkers() == 0; }));
    EXPECT_EQ(checkedNames(), QStringList{u"电"_s});
    EXPECT_TRUE(proxy->log().contains(u"haoduan"_s) || proxy->log().contains(u"CONNECT"_s)) << proxy->log().toStdString();
}

TEST_F(CardListTest, SendHistoryOfTheSelectedNumber)
{
    groups({u"客户"_s});
    card(u"甲"_s, u"13500000001"_s, u"客户"_s);
    {
        auto c = open(userFile(u"logs.mdb"_s));
        vq::test::execute(*c, u"insert into 短信发送表(手机号码, 机主姓名, 发送内容) values('13500000001', '甲', '你好')"_s);
        vq::test::execute(*c, u"insert into 短信发送表(手机号码, 机主姓名, 发送内容) values('13500000002', '乙', '别人')"_s);
    }
    book();
    showGroup(u"客户"_s);
    b->ui->lv_List->setCurrentIndex(b->Model()->index(0, 1));
    b->cardUi->mi_ListViewSent->trigger();
    TUIListBrowser *history = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *l = qobject_cast<TUIListBrowser *>(w); l && l != b.get())
            history = l;
    ASSERT_TRUE(history);
    EXPECT_EQ(history->Title(), u"查看[甲;13500000001,客户]的发送记录"_s);
    ASSERT_TRUE(waitLoaded(*history));
    EXPECT_EQ(history->RowCount(), 1);
    delete history;
}

TEST_F(CardListTest, CountSelectionInvertsTheFirstRows)
{
    groups({u"客户"_s});
    for (int i = 1; i <= 3; ++i)
        card(QString::number(i), u"1350000000"_s + QString::number(i), u"客户"_s);
    book();
    showGroup(u"客户"_s);
    auto count = [&](const QString &text) {
        onNextModal<QDialog>([text](QDialog *d) {
            d->findChild<QLineEdit *>(u"e_Count"_s)->setText(text);
            d->accept();
        });
        b->cardUi->N6->trigger();
    };
    count(u"5"_s);
    EXPECT_EQ(checkedNames(), (QStringList{u"1"_s, u"2"_s, u"3"_s}));
    count(u"2"_s);
    EXPECT_EQ(checkedNames(), QStringList{b->GetItem(2)->Value(u"姓名"_s)});
    count(u"0"_s);
    EXPECT_EQ(vq::TakeShownMessageBoxes().value(0).text, u"没有选择任何号码!"_s);
}

TEST_F(CardListTest, DeletingAGroupsDataKeepsItsSubGroupsAndEveryGroup)
{
    groups({u"a"_s, u"a\\b"_s});
    card(u"1"_s, u"13900000001"_s, u"a"_s);
    card(u"2"_s, u"13900000002"_s, u"a\\b"_s);
    book();
    ASSERT_TRUE(b->GroupTree()->SelectPath(u"a"_s));
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    b->cardUi->mi_DeleteData->trigger();
    // the delete runs on a worker, the counts are read again on another
    ASSERT_TRUE(waitFor([this] { return vq::RunningWorkers() == 0 && !b->GroupTree()->IsLoading(); }));
    auto boxes = vq::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0].text, u"[a]目录下数据将被删除, 是否继续?"_s);
    EXPECT_EQ(boxes[1].text, u"共1条数据被删除"_s);
    EXPECT_EQ(boxes[1].caption, u"删除改组下的数据，不删除子目录"_s);
    EXPECT_EQ(countIn(u"a\\b"_s), 1);

    b->GroupTree()->Tree()->setCurrentItem(b->GroupTree()->FirstNode());
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    b->cardUi->mi_DeleteData->trigger();
    ASSERT_TRUE(waitFor([this] { return vq::RunningWorkers() == 0 && !b->GroupTree()->IsLoading(); }));
    EXPECT_EQ(vq::TakeShownMessageBoxes().value(1).text, u"共1条数据被删除"_s);
    EXPECT_EQ(groupRows(), (QStringList{u"a"_s, u"a\\b"_s}));
    EXPECT_EQ(captions(*b->GroupTree()), (QStringList{u"所有联系人"_s, u"  a[0]"_s, u"    b[0]"_s}));
}

// The address book starts as an empty frame; "所有联系人" then lists every
// contact, the first click on it included, and again after a group.
TEST_F(CardListTest, AllContactsListsEveryContactFromTheFirstClick)
{
    groups({u"客户"_s, u"客户\\VIP"_s});
    card(u"甲"_s, u"13800000001"_s, u"客户"_s);
    card(u"乙"_s, u"13800000002"_s, u"客户\\VIP"_s);
    card(u"丙"_s, u"13800000003"_s, QString());
    book();
    b->show();
    // the tree stands in the main window's navigation pane: here on its own
    TVqConstTree *groupTree = b->GroupTree();
    groupTree->setParent(nullptr);
    groupTree->resize(240, 320);
    groupTree->show();
    auto cleanup = qScopeGuard([&] { groupTree->setParent(b.get()); });
    QTreeWidget *tree = groupTree->Tree();
    QCoreApplication::processEvents();
    tree->setCurrentItem(nullptr); // no group chosen yet
    b->Load(u"false"_s);           // as the main window starts it
    ASSERT_TRUE(waitLoaded(*b));
    EXPECT_EQ(b->RowCount(), 0);
    auto click = [&](QTreeWidgetItem *item) {
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
        ASSERT_EQ(tree->currentItem(), item);
        ASSERT_TRUE(waitLoaded(*b));
    };
    QTreeWidgetItem *root = groupTree->FirstNode();
    click(root);
    EXPECT_EQ(b->Title(), u"组: 所有联系人"_s);
    EXPECT_EQ(b->RowCount(), 3);
    click(root->child(0));
    EXPECT_EQ(b->RowCount(), 1);
    click(root);
    EXPECT_EQ(b->RowCount(), 3);
}

TEST_F(CardListTest, NumbersFromAnyFileGoIntoTheSelectedGroupOnce)
{
    groups({u"客户"_s});
    card(u"老"_s, u"13800000002"_s, u"客户"_s);
    book();
    const QString text = TempPath + u"号码.txt"_s;
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("a 13800000001, b 13800000002\r\n13800000001 0755-1234\r\n");
    }
    // without a group, or with every contact chosen: the user is asked to
    // choose a group first, and no file is read
    for (const bool root : {false, true}) {
        SCOPED_TRACE(root ? "所有联系人" : "no group");
        b->GroupTree()->Tree()->setCurrentItem(root ? b->GroupTree()->Tree()->topLevelItem(0) : nullptr);
        vq::TakeShownFileDialogs();
        b->cardUi->mi_LoadAnyFile->trigger();
        const auto asked = vq::TakeShownMessageBoxes();
        ASSERT_EQ(asked.size(), 1);
        EXPECT_TRUE(asked[0].text.contains(u"请先在左边选择要载入号码的组"_s)) << asked[0].text.toStdString();
        EXPECT_EQ(asked[0].caption, u"载入号码"_s);
        EXPECT_TRUE(vq::TakeShownFileDialogs().isEmpty());
        EXPECT_TRUE(b->cardUi->mi_LoadAnyFile->isEnabled());
        EXPECT_EQ(countIn(u"客户"_s), 1);
    }

    ASSERT_TRUE(b->GroupTree()->SelectPath(u"客户"_s));
    loadAnyFile(text);
    const auto boxes = vq::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    // the one added; the one the group held, the one the file gives twice
    // and what gave no number apart, the last named with why
    EXPECT_EQ(boxes[0].text,
              u"已载入1个号码,3个未载入:1个不是手机号码,1个重复号码,1个已在组中\n“0755-1234”(只有8位数字,以0开头的号码至少11位)"_s);
    EXPECT_EQ(boxes[0].caption, u"信息提示"_s);
    EXPECT_EQ(col(u"select 姓名 & '/' & 手机号码 from 名片信息表 order by 记录编号"_s),
              (QStringList{u"老/13800000002"_s, u"/13800000001"_s}));
    EXPECT_EQ(col(u"select count(1) from 名片信息表 where 录入时间 = 修改时间 and 录入时间 <> ''"_s).value(0), u"1"_s);
    EXPECT_EQ(captions(*b->GroupTree()).value(1), u"  客户[2]"_s);
    EXPECT_FALSE(QFile::exists(AppPath + u"temp.txt"_s));

    // a workbook: its cells are read
    QString error;
    ASSERT_TRUE(vq::db::writeWorkbook(TempPath + u"号码.xlsx"_s, u"Sheet1"_s, {u"号码"_s},
                                      {{u"13800000003"_s}, {u"13800000004"_s}}, &error))
        << error.toStdString();
    loadAnyFile(TempPath + u"号码.xlsx"_s);
    EXPECT_EQ(vq::TakeShownMessageBoxes().value(0).text, u"已载入2个号码"_s);
    EXPECT_EQ(countIn(u"客户"_s), 4);
    // the same file again: nothing added, and it says so
    loadAnyFile(TempPath + u"号码.xlsx"_s);
    EXPECT_EQ(vq::TakeShownMessageBoxes().value(0).text, u"已载入0个号码,2个未载入:2个已在组中"_s);
    EXPECT_EQ(countIn(u"客户"_s), 4);

    // six writings of five numbers, the repeat written otherwise
    {
        QFile f(TempPath + u"六个.txt"_s);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(u"13988880011\r\n+86 139 8888 0012\r\n１３９８８８８００１３\r\n13988880014\r\n"
                u"13988880015\r\n(0086)13988880011\r\n"_s.toUtf8());
    }
    loadAnyFile(TempPath + u"六个.txt"_s);
    EXPECT_EQ(vq::TakeShownMessageBoxes().value(0).text, u"已载入5个号码,1个未载入:1个重复号码"_s);
    EXPECT_EQ(countIn(u"客户"_s), 9);

    // every sheet: a table longer than one .xls sheet goes on in a second
    QList<QStringList> rows{{u"13800000005"_s}};
    for (int i = 0; i < 65534; ++i)
        rows.append({u"x"_s});
    rows.append({u"13800000006"_s});
    ASSERT_TRUE(vq::db::writeXlsWorkbook(TempPath + u"两页.xls"_s, u"Sheet1"_s, {u"号码"_s}, rows, &error))
        << error.toStdString();
    loadAnyFile(TempPath + u"两页.xls"_s);
    EXPECT_EQ(vq::TakeShownMessageBoxes().value(0).text, u"已载入2个号码"_s);
    EXPECT_EQ(col(u"select count(1) from 名片信息表 where 手机号码 = '13800000006'"_s).value(0), u"1"_s);

    // a workbook that cannot be read: its message, nothing inserted, the menu usable again
    QFile broken(TempPath + u"坏.xlsx"_s);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("no workbook");
    broken.close();
    const int before = countIn(u"客户"_s);
    loadAnyFile(broken.fileName());
    const auto failed = vq::TakeShownMessageBoxes();
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed[0].text.contains(u"坏.xlsx"_s)) << failed[0].text.toStdString();
    EXPECT_EQ(countIn(u"客户"_s), before);
}


// Every box that loads numbers counts the load one way, the sending pages'
// lists and the address book's groups alike: the numbers added, then what
// was left out (a writing that is no mobile number, a number the file gives
// again, a number already there) with the refused writing named with why.
// Each road loads one number first, then a file holding it again.
TEST_F(CardListTest, EveryLoadOfNumbersCountsItTheSameWay)
{
    const QString first = TempPath + u"一个.txt"_s;
    const QString file = TempPath + u"五行.txt"_s;
    for (const auto &[path, text] : {std::pair{first, QByteArray("13800000001\r\n")},
                                     std::pair{file, QByteArray("13800000001\r\n13800000002\r\n13800000002\r\n"
                                                                "13800000003\r\n0755-1234\r\n")}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    const QString refused = u"\n“0755-1234”(只有8位数字,以0开头的号码至少11位)"_s;
    // the "载入号码" of the SMS page, or of the MMS page, to its end
    auto pageLoad = [this](bool mms) {
        return [this, mms](const QString &path) {
            QWidget *page = mms ? static_cast<QWidget *>(b->MsgSender()->MmsPage()) : b->MsgSender();
            vq::PushFileDialogAnswer(path);
            if (mms)
                named<QAction>(page, "mi_MmsGet")->trigger();
            else
                named<QPushButton>(page, "b_Load")->click();
            auto *stop = named<QPushButton>(page, "b_StopLoad");
            return waitFor([stop] { return stop->isHidden() && vq::RunningWorkers() == 0; });
        };
    };
    const struct
    {
        const char *road;
        std::function<bool(const QString &)> load;
        // what the first load says (a page says nothing when it took every
        // number), and the second
        QString firstSaid, said;
    } roads[] = {
        {"短信页的载入号码", pageLoad(false), {},
         u"已载入2个号码,3个未载入:1个不是手机号码,1个重复号码,1个已在列表中"_s + refused},
        {"彩信页的载入号码", pageLoad(true), {},
         u"已载入2个号码,3个未载入:1个不是手机号码,1个重复号码,1个已在列表中"_s + refused},
        {"通讯录的载入号码",
         [this](const QString &path) {
             EXPECT_TRUE(b->GroupTree()->SelectPath(u"客户"_s));
             loadAnyFile(path);
             return !HasFatalFailure();
         },
         u"已载入1个号码"_s, u"已载入2个号码,3个未载入:1个不是手机号码,1个重复号码,1个已在组中"_s + refused},
        {"导入的任意格式的文件",
         [](const QString &path) {
             TVqImpSelect chooser;
             named<QRadioButton>(&chooser, "rb_Ang")->click();
             named<QComboBox>(&chooser, "GroupSelector")->setEditText(u"客户"_s);
             vq::PushFileDialogAnswer(path);
             named<QPushButton>(&chooser, "b_Imp")->click();
             return waitFor([&] { return !chooser.Importing() && vq::RunningWorkers() == 0; });
         },
         u"已载入1个号码"_s, u"已载入2个号码,3个未载入:1个不是手机号码,1个重复号码,1个已在组中"_s + refused},
    };
    groups({u"客户"_s});
    for (const auto &r : roads) {
        SCOPED_TRACE(r.road);
        b.reset();
        sql(u"delete from 名片信息表"_s);
        book();
        vq::TakeShownMessageBoxes();
        ASSERT_TRUE(r.load(first));
        QStringList said;
        for (const auto &box : vq::TakeShownMessageBoxes())
            said.append(box.text);
        EXPECT_EQ(said, r.firstSaid.isEmpty() ? QStringList() : QStringList{r.firstSaid});
        ASSERT_TRUE(r.load(file));
        said.clear();
        for (const auto &box : vq::TakeShownMessageBoxes())
            said.append(box.text);
        EXPECT_EQ(said, QStringList{r.said});
    }
    EXPECT_EQ(countIn(u"客户"_s), 3);
}

// Below the counts of a workbook loaded into a group, the end box says what
// the read took other than the file holds: a cell cut to the longest a cell
// may hold, a cell naming a shared string the workbook lacks.
TEST_F(CardListTest, ALoadedWorkbooksEndBoxSaysWhatTheReadTookOtherThanTheFileHolds)
{
    groups({u"客户"_s});
    book();
    ASSERT_TRUE(b->GroupTree()->SelectPath(u"客户"_s));
    const QString file = TempPath + u"截断.xlsx"_s;
    vq::test::xlsx::writeNotedWorkbook(file, {u"13800000001"_s, u"13800000002"_s});
    vq::TakeShownMessageBoxes();
    loadAnyFile(file);
    const auto boxes = vq::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, u"已载入2个号码\n"_s + vq::test::xlsx::NotedWorkbookNotes);
    EXPECT_EQ(boxes[0].caption, u"信息提示"_s);
    EXPECT_EQ(countIn(u"客户"_s), 2);
}


// A load shows the rows it has read in the caption, and its 停止 ends the
// read at its next row with nothing saved, a workbook whose rows reach its
// last column too; without 停止 such a workbook loads its numbers.
TEST_F(CardListTest, ALoadShowsItsFigureAndItsStopSavesNothing)
{
    groups({u"客户"_s});
    book();
    b->show();
    ASSERT_TRUE(b->GroupTree()->SelectPath(u"客户"_s));
    const QString file = TempPath + u"宽表.xlsx"_s;
    vq::test::xlsx::writeWideWorkbook(file, 3000, true);
    vq::TakeShownMessageBoxes();
    {
        vq::test::ReadGate gate(100);
        vq::PushFileDialogAnswer(file);
        b->cardUi->mi_LoadAnyFile->trigger();
        ASSERT_TRUE(waitFor([&] { return gate.Reached(); }));
        EXPECT_TRUE(b->cardUi->b_StopLoad->isVisible());
        EXPECT_TRUE(waitFor([&] { return b->CaptionText() == u"正在从文件载入号码,已读取100行..."_s; }))
            << b->CaptionText().toStdString();
        b->cardUi->b_StopLoad->click();
        EXPECT_FALSE(b->cardUi->b_StopLoad->isVisible());
        EXPECT_TRUE(b->cardUi->mi_LoadAnyFile->isEnabled());
        EXPECT_FALSE(b->CaptionText().contains(u"载入号码"_s)) << b->CaptionText().toStdString();
        gate.Open();
        ASSERT_TRUE(waitFor([] { return vq::RunningWorkers() == 0; }));
        EXPECT_LE(gate.Rows(), 102); // the read ended at its next row
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(vq::TakeShownMessageBoxes().isEmpty());
    EXPECT_EQ(countIn(u"客户"_s), 0);

    // once the read is over its numbers are saved: by the end box (the
    // save done) 停止 is no longer offered, nor the figure kept running
    std::optional<bool> stopOffered;
    QString captionAtEnd;
    vq::SetMessageBoxWatcher([&](QMessageBox &) {
        stopOffered = b->cardUi->b_StopLoad->isVisible();
        captionAtEnd = b->CaptionText();
        return QMessageBox::Ok;
    });
    loadAnyFile(file);
    vq::SetMessageBoxWatcher({});
    EXPECT_EQ(vq::TakeShownMessageBoxes().value(0).text, u"已载入3000个号码"_s);
    EXPECT_EQ(countIn(u"客户"_s), 3000);
    ASSERT_TRUE(stopOffered.has_value());
    EXPECT_FALSE(*stopOffered);
    EXPECT_EQ(captionAtEnd, u"正在从文件载入号码,已读取3000行..."_s);
}

// "载入号码" over an address book that cannot be read: the save fails, the
// user hears the error once, the tree keeps its groups and the command is
// usable again.
// A load into the group on show: the list shows the group as the tree
// counts it.
TEST_F(CardListTest, ALoadIntoTheGroupOnShowRefreshesItsList)
{
    groups({u"亲友"_s});
    for (int i = 1; i <= 4; ++i)
        card(u"亲友"_s + QString::number(i), u"1380000000"_s + QString::number(i), u"亲友"_s);
    book();
    b->show();
    showGroup(u"亲友"_s);
    ASSERT_EQ(b->RowCount(), 4);
    EXPECT_EQ(b->CaptionText(), u"组: 亲友(共4条符合条件的记录)"_s);
    const QString text = TempPath + u"亲友.txt"_s;
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (int i = 10; i < 20; ++i)
            f.write(QByteArray::number(13800000000LL + i) + "\r\n");
    }
    loadAnyFile(text);
    EXPECT_EQ(vq::TakeShownMessageBoxes().value(0).text, u"已载入10个号码"_s);
    ASSERT_TRUE(waitLoaded(*b));
    EXPECT_EQ(captions(*b->GroupTree()).value(1), u"  亲友[14]"_s);
    EXPECT_EQ(b->RowCount(), 14);
    EXPECT_EQ(b->CaptionText(), u"组: 亲友(共14条符合条件的记录)"_s);
}

// A file of more numbers than one run of rows the save writes at a time:
// every number lands in the group in the file's order, the last part-run
// too, and a number the database refuses in a later run leaves none of the
// earlier runs behind (one transaction).
TEST_F(CardListTest, NumbersOfAFileOverSeveralRunsAreSavedWholeOrNotAtAll)
{
    constexpr int Numbers = 2501;
    QStringList numbers;
    QByteArray lines;
    for (int i = 0; i < Numbers; ++i) {
        numbers.append(QString::number(13800000000LL + i));
        // some written as a user types them: read as the number
        lines += (i % 500 == 7 ? "+86 " : "") + numbers.last().toLatin1() + "\r\n";
    }
    const QString text = TempPath + u"多段号码.txt"_s;
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(lines);
    }
    groups({u"客户"_s});
    const struct
    {
        const char *name;
        const char *refusal; // a trigger that refuses one write, or null
        QString box;         // the end message (a refusal: text within it)
        QStringList saved;   // the group's numbers, by id
    } cases[] = {
        {"every number saved", nullptr, u"已载入2501个号码"_s, numbers},
        {"a number of the third run refused",
         "CREATE TRIGGER refuse BEFORE INSERT ON 名片信息表 WHEN NEW.手机号码 = '13800002300' "
         "BEGIN SELECT RAISE(ABORT, '拒绝写入'); END",
         u"拒绝写入"_s, {}},
    };
    auto raw = [this](const char *statement) { vq::test::execSql(userFile(u"data.mdb"_s), QString::fromUtf8(statement)); };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        b.reset();
        raw("DROP TRIGGER IF EXISTS refuse");
        sql(u"delete from 名片信息表"_s);
        if (c.refusal)
            raw(c.refusal);
        book();
        ASSERT_TRUE(b->GroupTree()->SelectPath(u"客户"_s));
        vq::TakeShownMessageBoxes();
        loadAnyFile(text);
        const auto boxes = vq::TakeShownMessageBoxes();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].text.contains(c.box)) << boxes[0].text.toStdString();
        const QStringList saved = col(u"select 手机号码 from 名片信息表 where 类别 = '客户' order by 记录编号"_s);
        EXPECT_EQ(saved.size(), c.saved.size());
        EXPECT_TRUE(saved == c.saved) << "the group's numbers are not the file's, in its order";
    }
    b.reset();
    raw("DROP TRIGGER IF EXISTS refuse");
}

TEST_F(CardListTest, NumbersFromAnyFileOverARefusingAddressBookSayTheErrorOnce)
{
    const QString text = TempPath + u"号码.txt"_s;
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("13800000001\r\n");
    }
    groups({u"客户"_s});
    // in SQLite's own words: the program's statements know no renaming
    auto rename = [](const char *statement) {
        vq::test::execSql(vq::db::TVqDBHelper::Instance()->Data()->FileName(), QString::fromUtf8(statement));
    };
    {
        book();
        ASSERT_TRUE(b->GroupTree()->SelectPath(u"客户"_s));
        const QStringList before = captions(*b->GroupTree());
        rename("alter table 名片信息表 rename to 旧名片表");
        vq::TakeShownMessageBoxes();
        loadAnyFile(text);
        const auto boxes = vq::TakeShownMessageBoxes();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].text.contains(u"名片信息表"_s)) << boxes[0].text.toStdString();
        EXPECT_EQ(captions(*b->GroupTree()), before);
        EXPECT_TRUE(b->cardUi->mi_LoadAnyFile->isEnabled());
        b.reset();
        rename("alter table 旧名片表 rename to 名片信息表");
    }
}

// Numbers saved into a group by either road the user has, both running the
// one sweep of the address book: the group menu's "载入号码" (a file) and the
// docked SMS page's "保存号码到通讯录" (pasted receivers, the group chosen in
// the picker the program registers). Each save removes duplicates per number
// and group; the whole book's "删除所有重复联系人" then keeps one contact per
// number. A refused write leaves nothing of the save behind, and no road
// leaves a file in the program folder or a scratch table in the database.
TEST_F(CardListTest, NumbersSavedToAGroupByEitherRoadKeepOneContactPerNumberAndGroup)
{
    // Every case starts from these contacts (by id): 老 and 甲 share a number
    // across groups, 重1 and 重2 are a duplicate left in 客户.
    const QStringList start{u"客户/老/13800000001"_s, u"同事/甲/13800000001"_s, u"客户/旧/13800000003"_s,
                            u"客户/重1/13800000005"_s, u"客户/重2/13800000005"_s};
    const QStringList startSwept{u"客户/老/13800000001"_s, u"客户/旧/13800000003"_s, u"客户/重1/13800000005"_s};
    const struct
    {
        const char *name;
        QStringList written; // as the user writes them
        QString group;
        const char *refusal; // a trigger that refuses the write, or null
        QString box;         // the save's end message (a refusal: text within it)
        QStringList after;   // every contact "group/name/number", by id
        QStringList wholeBookSwept;
        // a number written twice: what the paste tells; and the file road's
        // end message, counted as every load counts (the file's repeat and
        // the numbers the group held left out, the book's old duplicates
        // removed said apart)
        QString pasteTold, fileBox;
    } cases[] = {
        {"numbers already in the group", {u"13800000001"_s, u"13800000002"_s}, u"客户"_s, nullptr,
         u"读入2个号码,新增1个,1个已在组中,另删除1个重复号码"_s,
         {u"客户/老/13800000001"_s, u"同事/甲/13800000001"_s, u"客户/旧/13800000003"_s, u"客户/重1/13800000005"_s,
          u"客户//13800000002"_s},
         startSwept + QStringList{u"客户//13800000002"_s}, {},
         u"已载入1个号码,1个未载入:1个已在组中\n另删除了通讯录中原有的1个重复号码"_s},
        {"a number of another group only", {u"13800000001"_s}, u"朋友"_s, nullptr,
         u"读入1个号码,新增1个,0个已在组中,另删除1个重复号码"_s,
         {u"客户/老/13800000001"_s, u"同事/甲/13800000001"_s, u"客户/旧/13800000003"_s, u"客户/重1/13800000005"_s,
          u"朋友//13800000001"_s},
         startSwept, {}, u"已载入1个号码\n另删除了通讯录中原有的1个重复号码"_s},
        {"numbers written differently",
         {u"+86 138 0000 0003"_s, u"138-0000-0004"_s, u"0086 13800000004"_s}, u"客户"_s, nullptr,
         u"读入2个号码,新增1个,1个已在组中,另删除1个重复号码"_s,
         {u"客户/老/13800000001"_s, u"同事/甲/13800000001"_s, u"客户/旧/13800000003"_s, u"客户/重1/13800000005"_s,
          u"客户//13800000004"_s},
         startSwept + QStringList{u"客户//13800000004"_s}, u"已载入2个号码,1个未载入:1个重复号码"_s,
         u"已载入1个号码,2个未载入:1个重复号码,1个已在组中\n另删除了通讯录中原有的1个重复号码"_s},
        {"nothing to save", {}, u"客户"_s, nullptr, u"读入0个号码,新增0个,0个已在组中,另删除1个重复号码"_s,
         {u"客户/老/13800000001"_s, u"同事/甲/13800000001"_s, u"客户/旧/13800000003"_s, u"客户/重1/13800000005"_s},
         startSwept, {}, u"已载入0个号码\n另删除了通讯录中原有的1个重复号码"_s},
        {"a database that refuses one of the numbers", {u"13800000007"_s, u"13800000002"_s}, u"客户"_s,
         "CREATE TRIGGER refuse BEFORE INSERT ON 名片信息表 WHEN NEW.手机号码 = '13800000002' "
         "BEGIN SELECT RAISE(ABORT, '拒绝写入'); END",
         u"拒绝写入"_s, start, {}, {}, {}},
        {"a database that refuses the sweep", {u"13800000007"_s}, u"客户"_s,
         "CREATE TRIGGER refuse BEFORE DELETE ON 名片信息表 BEGIN SELECT RAISE(ABORT, '拒绝删除'); END",
         u"拒绝删除"_s, start, {}, {}, {}},
    };
    auto raw = [this](const char *statement) { vq::test::execSql(userFile(u"data.mdb"_s), QString::fromUtf8(statement)); };
    auto contacts = [this] {
        return col(u"select 类别 & '/' & 姓名 & '/' & 手机号码 from 名片信息表 order by 记录编号"_s);
    };
    // the group picker the program registers, answered as the user would
    vq::compose::SetGroupPicker(&TFrmGroupSelector::Pick);
    auto cleanup = qScopeGuard([] { vq::compose::SetGroupPicker({}); });
    groups({u"客户"_s, u"同事"_s, u"朋友"_s});
    enum Road { File, Page };
    for (const Road road : {File, Page}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(road == File ? "载入号码: " : "保存号码到通讯录: ") + c.name);
            b.reset();
            raw("DROP TRIGGER IF EXISTS refuse");
            sql(u"delete from 名片信息表"_s);
            for (const QString &row : start) {
                const QStringList parts = row.split(u'/');
                card(parts[1], parts[2], parts[0]);
            }
            if (c.refusal)
                raw(c.refusal);
            book();
            vq::TakeShownMessageBoxes();
            TVqSmsSender *page = b->MsgSender();
            if (road == File) {
                const QString file = TempPath + u"号码.txt"_s;
                QFile f(file);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(c.written.isEmpty() ? QByteArray("没有号码") : c.written.join(u"\r\n"_s).toLatin1());
                f.close();
                ASSERT_TRUE(b->GroupTree()->SelectPath(c.group));
                loadAnyFile(file);
            } else {
                if (!c.written.isEmpty()) {
                    QApplication::clipboard()->setText(c.written.join(u"\r\n"_s));
                    page->findChild<QAction *>(u"N8"_s)->trigger();
                    ASSERT_TRUE(waitFor([&] { return !page->findChild<QLabel *>(u"p_Stats"_s)->isVisibleTo(page); }));
                    const auto told = vq::TakeShownMessageBoxes();
                    EXPECT_EQ(told.size(), c.pasteTold.isEmpty() ? 0 : 1);
                    if (!c.pasteTold.isEmpty()) {
                        EXPECT_EQ(told.value(0).text, c.pasteTold);
                    }
                }
                const QStringList receivers = section(SSmsMobiles);
                onNextModal<TFrmGroupSelector>([group = c.group](TFrmGroupSelector *picker) {
                    picker->findChild<QComboBox *>(u"GroupSelector"_s)->setEditText(group);
                    picker->findChild<QPushButton *>(u"Button1"_s)->click();
                });
                QAction *save = page->findChild<QAction *>(u"N16"_s);
                save->trigger();
                ASSERT_TRUE(waitFor([&] { return save->isEnabled() && vq::RunningWorkers() == 0; }));
                EXPECT_FALSE(page->findChild<QLabel *>(u"p_Stats"_s)->isVisibleTo(page));
                // the page keeps its receivers, saved or not
                EXPECT_EQ(section(SSmsMobiles), receivers);
            }
            const auto boxes = vq::TakeShownMessageBoxes();
            ASSERT_EQ(boxes.size(), 1);
            if (c.refusal) {
                EXPECT_TRUE(boxes[0].text.contains(c.box)) << boxes[0].text.toStdString();
            } else {
                EXPECT_EQ(boxes[0].text, road == File && !c.fileBox.isEmpty() ? c.fileBox : c.box);
                EXPECT_EQ(boxes[0].caption, u"信息提示"_s);
            }
            EXPECT_EQ(contacts(), c.after);
            EXPECT_FALSE(QFile::exists(AppPath + u"temp.txt"_s));
            if (c.refusal)
                continue;
            // the whole book's sweep: one contact per number, the oldest
            b->cardUi->mi_DeleteSame->trigger();
            ASSERT_TRUE(waitFor([] { return vq::RunningWorkers() == 0; }));
            EXPECT_EQ(vq::TakeShownMessageBoxes().value(0).text, u"删除重复号码完成！"_s);
            EXPECT_EQ(contacts(), c.wholeBookSwept);
        }
    }
    raw("DROP TRIGGER IF EXISTS refuse");
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(userFile(u"data.mdb"_s)).constData(), &db), SQLITE_OK);
    int scratch = -1;
    sqlite3_exec(
        db, "SELECT count(*) FROM sqlite_master WHERE name = 'id_list'",
        [](void *out, int, char **values, char **) {
            *static_cast<int *>(out) = atoi(values[0]);
            return 0;
        },
        &scratch, nullptr);
    sqlite3_close(db);
    EXPECT_EQ(scratch, 0) << "no scratch table";
}


class CardListBrowserScreenshot : public CardListTest
{
};

VQ_SCREENSHOT_TEST(CardListBrowserScreenshot, AddressBook)
{
    groups({u"同事"_s, u"同事\\研发部"_s, u"同事\\市场部"_s, u"客户"_s, u"客户\\重点客户"_s, u"亲友"_s, u"黑名单"_s});
    const QStringList names{u"张伟"_s, u"王芳"_s, u"李娜"_s, u"刘洋"_s, u"陈静"_s, u"杨磊"_s, u"赵敏"_s, u"黄强"_s};
    for (int i = 0; i < names.size(); ++i)
        sql(u"insert into 名片信息表(姓名, 昵称, 手机号码, 类别) values(%1, %2, '1391234%3', '同事\\研发部')"_s.arg(
            vq::cards::Q(names[i]), vq::cards::Q(u"小"_s + names[i].right(1)), QString::number(5670 + i)));
    for (int i = 0; i < 5; ++i)
        card(u"客户"_s + QString::number(i + 1), u"1380013800"_s + QString::number(i), u"客户"_s);
    book();
    b->DisplayFields() = {u"姓名"_s, u"昵称"_s, u"手机号码"_s, u"类别"_s};
    QSplitter window;
    window.setWindowTitle(u"通讯录"_s);
    QWidget *tree = b->NavigateBar;
    tree->setParent(&window);
    tree->show();
    window.addWidget(tree);
    b->setParent(&window);
    window.addWidget(b.get());
    window.setSizes({200, 760});
    window.resize(960, 680);
    window.show();
    b->GroupTree()->Tree()->expandAll();
    showGroup(u"同事\\研发部"_s);
    for (int i : {0, 2, 3})
        b->Model()->SetChecked(i, true);
    b->cardUi->btn_PickMobile->click();
    ASSERT_TRUE(waitFor([] { return vq::RunningWorkers() == 0; }));
    named<QPlainTextEdit>(b->MsgSender(), "m_Content")->setPlainText(u"各位同事：周五下午三点在三楼会议室开会，请准时参加。"_s);
    QCoreApplication::processEvents();
    vq::test::screenshot(&window, u"address-book"_s);
    b->setParent(nullptr);
    tree->setParent(b.get());
}

// By hand, alone (the peak is the process's): 1,000,000 numbers of a text
// file into a group through the group menu's "载入号码" (the goal: under
// 500 MB over the program), then what the address book holds with that
// group on show, after it is closed (another group chosen), after a second
// load stopped half-way through its read, and after the address book is
// closed. The heap is set as the program sets it at its start; with
// VQ_HEAP=library in the environment it is left as the C library sets it,
// to compare.
TEST_F(CardListTest, DISABLED_BenchmarkLoadMillionNumbers)
{
    const bool programHeap = qEnvironmentVariable("VQ_HEAP") != u"library"_s;
    if (programHeap)
        vq::platform::GiveLargeBlocksBackAtOnce();
    groups({u"客户"_s, u"同事"_s});
    book();
    b->show();
    const QString text = TempPath + u"百万.txt"_s;
    writeNumbers(text, 1000000);
    showGroup(u"客户"_s);
    // what the program frees on the next turns of the loop (a list's rows,
    // the give-back after them) is freed before memory is read
    auto settled = [] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return vq::test::residentMemoryMb();
    };
    const long before = vq::test::peakMemoryMb();
    const long resident = settled();
    std::printf("heap %s; resident before %ld MB (peak %ld MB)\n",
                programHeap ? "as the program sets it" : "as the C library sets it", resident, before);
    QElapsedTimer t;
    t.start();
    // the window thread's own time: the longest it held the window
    vq::test::WindowHold hold;
    vq::PushFileDialogAnswer(text);
    b->cardUi->mi_LoadAnyFile->trigger();
    ASSERT_TRUE(waitFor([this] { return b->cardUi->mi_LoadAnyFile->isEnabled(); }, 600000));
    ASSERT_TRUE(waitFor([this] { return vq::RunningWorkers() == 0 && !b->IsLoading(); }, 600000));
    std::printf("%s\n", qPrintable(vq::TakeShownMessageBoxes().value(0).text));
    std::printf("1,000,000 numbers saved into a group and listed in %lld ms; the window held at most %lld ms; "
                "peak %ld MB; resident with the group on show %ld MB\n",
                static_cast<long long>(t.elapsed()), static_cast<long long>(hold.Longest()),
                vq::test::peakMemoryMb(), settled());
    // a group of a million rows lists for longer than the other tests wait
    auto show = [this](const QString &path) {
        ASSERT_TRUE(b->GroupTree()->SelectPath(path));
        ASSERT_TRUE(waitFor([this] { return !b->IsLoading(); }, 600000));
    };
    show(u"同事"_s);
    std::printf("after closing it (another group on show): resident %ld MB\n", settled());
    t.restart();
    show(u"客户"_s);
    std::printf("the group of 1,000,000 on show again after %lld ms: resident %ld MB, peak %ld MB\n",
                static_cast<long long>(t.elapsed()), settled(), vq::test::peakMemoryMb());
    show(u"同事"_s);
    {
        // the same file into the other group, stopped once half of it is
        // read (50 pieces of 10,000 lines)
        vq::test::ReadGate gate(50);
        vq::PushFileDialogAnswer(text);
        b->cardUi->mi_LoadAnyFile->trigger();
        ASSERT_TRUE(waitFor([&] { return gate.Reached(); }, 600000));
        std::printf("half of a second load read: resident %ld MB\n", vq::test::residentMemoryMb());
        b->cardUi->b_StopLoad->click();
        gate.Open();
        ASSERT_TRUE(waitFor([] { return vq::RunningWorkers() == 0; }, 600000));
    }
    std::printf("after 停止: resident %ld MB\n", settled());
    b.reset();
    std::printf("the address book closed: resident %ld MB\n", settled());
}

} // namespace

// 载入号码 of a workbook whose rows reach the sheet's last column (a number
// in A, a name in B and a text in XFD on 20,000 rows; a header across every
// column over 20,000 rows of A and XFD) saves its numbers into the group
// chosen: each row is read as its cells that hold text (the empty run between
// them joined as tabs took 330 MB a piece of 10,000 rows, and the load fails
// in words of memory under the cap). The address book answers all the while.
TEST_F(CardListTest, AWideSheetLoadsItsNumbersInTheMemoryItsCellsTake)
{
    struct Case
    {
        const char *what;
        std::function<void(const QString &)> write;
        QString group;
        QString said;
    };
    const QList<Case> cases{
        {"a number in A, a name in B and a text in XFD on 20,000 rows",
         [](const QString &file) { vq::test::xlsx::writeWideWorkbook(file, 20000, true); }, u"客户"_s,
         u"已载入20000个号码"_s},
        {"a header across every column over 20,000 rows of A and XFD",
         [](const QString &file) { vq::test::xlsx::writeHeaderedWideWorkbook(file, 20000); }, u"同事"_s,
         u"已载入20000个号码"_s + vq::test::xlsx::HeaderedWideWorkbookLeftOut},
    };
    groups({u"客户"_s, u"同事"_s});
    book();
    b->show();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(b->GroupTree()->SelectPath(c.group));
        const QString file = TempPath + u"宽表.xlsx"_s;
        QFile::remove(file);
        c.write(file);
        vq::TakeShownMessageBoxes();
        {
            vq::test::AddressSpaceCap cap(512);
            // in the window thread's own time: only its own work holds it
            vq::test::WindowHold hold;
            loadAnyFile(file);
            QCoreApplication::processEvents();
            EXPECT_LT(hold.Longest(), 500);
        }
        EXPECT_EQ(vq::TakeShownMessageBoxes().value(0).text, c.said);
        EXPECT_EQ(countIn(c.group), 20000);
    }
}

namespace {

// 载入号码 of 150,000 numbers into the group on show, in a book that holds
// 300,000 contacts already. A 停止 clicked while the file is read answers at
// once (the menu item back, nothing saved, no box) and the window's thread
// does no stretch of work of its own over 100 ms: neither then nor through a
// whole load (the read, the save, the counts of every group read again, the
// group's list loaded again). The caption tells the rows read on the way,
// and the tree and the list end up counting the group as the file filled it.
TEST_F(CardListTest, ALargeLoadKeepsTheWindowAnsweringAndItsStopAnswersAtOnce)
{
    constexpr int Numbers = 150000;
    constexpr int Held = 300000;
    constexpr qint64 Moment = 100;
    constexpr int Long = 300000; // a save of 150,000 rows on a busy machine
    groups({u"客户"_s, u"朋友"_s});
    addContacts(Held);
    const QString text = TempPath + u"大批号码.txt"_s;
    writeNumbers(text, Numbers);
    book();
    b->show();
    showGroup(u"客户"_s);
    vq::TakeShownMessageBoxes();
    const QStringList before{u"所有联系人"_s, u"  客户[0]"_s, u"  朋友[300000]"_s};
    ASSERT_EQ(captions(*b->GroupTree()), before);

    {
        SCOPED_TRACE("停止 while the file is read");
        // held after its fifth piece of lines: 50,000 rows read
        vq::test::ReadGate gate(5);
        vq::PushFileDialogAnswer(text);
        b->cardUi->mi_LoadAnyFile->trigger();
        ASSERT_TRUE(waitFor([&] { return gate.Reached(); }, Long));
        EXPECT_TRUE(waitFor([&] { return b->CaptionText() == u"正在从文件载入号码,已读取50000行..."_s; }))
            << b->CaptionText().toStdString();
        vq::test::WindowHold hold;
        b->cardUi->b_StopLoad->click();
        EXPECT_FALSE(b->cardUi->b_StopLoad->isVisible());
        EXPECT_TRUE(b->cardUi->mi_LoadAnyFile->isEnabled());
        gate.Open();
        ASSERT_TRUE(waitFor([] { return vq::RunningWorkers() == 0; }, Long));
        QCoreApplication::processEvents();
        EXPECT_LT(hold.Longest(), Moment);
        EXPECT_TRUE(vq::TakeShownMessageBoxes().isEmpty());
        EXPECT_EQ(countIn(u"客户"_s), 0);
        EXPECT_EQ(captions(*b->GroupTree()), before);
    }
    {
        SCOPED_TRACE("the whole load");
        vq::test::WindowHold hold;
        vq::PushFileDialogAnswer(text);
        b->cardUi->mi_LoadAnyFile->trigger();
        EXPECT_EQ(b->CaptionText(), u"正在从文件载入号码, 请稍候..."_s);
        ASSERT_TRUE(waitFor([this] { return b->cardUi->mi_LoadAnyFile->isEnabled(); }, Long));
        ASSERT_TRUE(waitFor([this] { return vq::RunningWorkers() == 0 && !b->IsLoading(); }, Long));
        QCoreApplication::processEvents();
        EXPECT_LT(hold.Longest(), Moment);
        EXPECT_EQ(vq::TakeShownMessageBoxes().value(0).text, u"已载入150000个号码"_s);
        EXPECT_EQ(captions(*b->GroupTree()),
                  (QStringList{u"所有联系人"_s, u"  客户[150000]"_s, u"  朋友[300000]"_s}));
        EXPECT_EQ(b->RowCount(), Numbers);
        EXPECT_EQ(b->CaptionText(), u"组: 客户(共150000条符合条件的记录)"_s);
    }
}

// 删除分组 asked while 载入号码 runs, and the load (its save, then the
// counts of the groups read on a worker) ends while the box asks whether to
// go on: the command holds its node and group until it is answered, so the
// tree waits for the box before it is built again. Then the group is gone,
// alone, and the tree counts what the load saved.
TEST_F(CardListTest, AGroupRemovedWhileALoadEndsIsRemovedAloneAndTheTreeCountsTheLoad)
{
    groups({u"客户"_s, u"朋友"_s, u"同事"_s});
    card(u"甲"_s, u"13900000001"_s, u"朋友"_s);
    card(u"乙"_s, u"13900000002"_s, u"朋友"_s);
    card(u"丙"_s, u"13900000003"_s, u"同事"_s);
    const QString file = TempPath + u"号码.txt"_s;
    writeNumbers(file, 30000);
    book();
    b->show();
    showGroup(u"客户"_s);
    vq::TakeShownMessageBoxes();
    const QString ask = u"[朋友]及其所有子分组(含数据)都将被删除, 是否继续?"_s;
    {
        vq::test::ReadGate gate(1); // held after its first 10,000 lines
        vq::PushFileDialogAnswer(file);
        b->cardUi->mi_LoadAnyFile->trigger();
        ASSERT_TRUE(waitFor([&] { return gate.Reached(); }));
        // the user picks 朋友 and removes it; while its box asks, the load
        // goes on to its end and the tree's read ends
        showGroup(u"朋友"_s);
        bool loadEnded = false;
        vq::SetMessageBoxWatcher([&](QMessageBox &box) {
            if (box.text() != ask)
                return QMessageBox::Ok;
            gate.Open();
            loadEnded = waitFor([this] { return b->cardUi->mi_LoadAnyFile->isEnabled() && vq::RunningWorkers() == 0; });
            return QMessageBox::Yes;
        });
        b->GroupTree()->ui->mi_GroupRemove->trigger();
        vq::SetMessageBoxWatcher({});
        EXPECT_TRUE(loadEnded);
    }
    EXPECT_EQ(shownTexts(), (QStringList{ask, u"已载入30000个号码"_s, u"共1个目录2条数据被删除"_s}));
    const QStringList after{u"所有联系人"_s, u"  客户[30000]"_s, u"  同事[1]"_s};
    EXPECT_TRUE(waitFor([&] { return captions(*b->GroupTree()) == after && vq::RunningWorkers() == 0; }))
        << captions(*b->GroupTree()).join(u'|').toStdString();
    EXPECT_EQ(groupRows(), (QStringList{u"客户"_s, u"同事"_s}));
    EXPECT_EQ(countIn(u"客户"_s), 30000);
    EXPECT_EQ(countIn(u"同事"_s), 1);
    EXPECT_EQ(countIn(u"朋友"_s), 0);
}

// Another connection holding a file's write lock from its start until
// LetGo (or its end): a worker writing that file waits for it meanwhile.
class WriteLock
{
public:
    explicit WriteLock(const QString &file)
    {
        m_held = sqlite3_open(QFile::encodeName(file).constData(), &m_db) == SQLITE_OK &&
                 sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~WriteLock() { sqlite3_close(m_db); }
    WriteLock(const WriteLock &) = delete;
    WriteLock &operator=(const WriteLock &) = delete;
    bool Held() const { return m_held; }
    void LetGo() { sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr); }

private:
    sqlite3 *m_db = nullptr;
    bool m_held = false;
};

// Every road that reads the group tree again after it changed the book, in a
// book of 400,000 contacts (saved as 载入号码 saves them): the counts of
// every group are read on a worker, so the window's thread does no stretch
// of work of its own over 100 ms, and the tree ends up counting what the
// database holds. A refused group command reads the tree again too (a
// contact added behind the tree's back shows there), and says the refusal.
// A merge sweeps and counts on a worker too, behind its box.
enum class TreeRoad
{
    Import,
    DeleteSame,
    DeleteData,
    Refresh,
    NewGroupRefused,
    RenameRefused,
    RemoveRefused,
    MoveRefused,
    Merge,
};

struct TreeRoadCase
{
    TreeRoad road;
    const char *name;
    // refuses the command's first statement
    const char *refusal;
    QStringList after;
    QStringList said;
};

void PrintTo(const TreeRoadCase &c, std::ostream *os)
{
    *os << c.name;
}

class GroupTreeReads : public CardListTest, public ::testing::WithParamInterface<TreeRoadCase>
{
protected:
    // The group menu's item that runs a command on `path`, its question
    // answered `answer` where it asks one.
    void onGroup(const QString &path, QAction *item, std::optional<QMessageBox::StandardButton> answer = {})
    {
        ASSERT_TRUE(b->GroupTree()->SelectPath(path));
        if (answer)
            vq::PushMessageBoxAnswer(*answer);
        item->trigger();
    }
    // Through the name dialog, as the user types it.
    static void nameGroup(const QString &name)
    {
        onNextModal<TAddGroupForm>([name](TAddGroupForm *d) {
            d->ui->GroupName->setText(name);
            d->ui->b_sure->click();
        });
    }
};

const QString Refused = u"拒绝写入分组"_s;

TEST_P(GroupTreeReads, KeepTheWindowAnsweringInALargeBook)
{
    const TreeRoadCase &c = GetParam();
    constexpr int Held = 400000;
    constexpr qint64 Moment = 100;
    groups({u"客户"_s, u"朋友"_s, u"同事"_s});
    {
        QStringList numbers;
        numbers.reserve(Held);
        for (int i = 0; i < Held; ++i)
            numbers.append(QString::number(13000000000LL + i * 7LL));
        vq::cards::SaveNumbersToGroup(*vq::cards::DataAccess(), numbers, u"朋友"_s);
    }
    card(u"甲"_s, u"13900000001"_s, u"客户"_s);
    card(u"乙"_s, u"13900000001"_s, u"客户"_s);
    card(u"丙"_s, u"13900000003"_s, u"客户"_s);
    if (c.refusal)
        vq::test::execSql(userFile(u"data.mdb"_s), QString::fromUtf8(c.refusal));
    TVqCardListBrowser::SetImportChooser(
        [](QWidget *owner, const QString &group) { return ExecuteImportChooser(owner, group); });
    auto reset = qScopeGuard([] { TVqCardListBrowser::SetImportChooser({}); });
    const QString file = TempPath + u"号码.txt"_s;
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("13900000005\r\n13900000006\r\n");
    }
    book();
    b->show();
    showGroup(u"同事"_s);
    ASSERT_EQ(captions(*b->GroupTree()),
              (QStringList{u"所有联系人"_s, u"  客户[3]"_s, u"  朋友[400000]"_s, u"  同事[0]"_s}));
    vq::TakeShownMessageBoxes();
    // the refused commands and 刷新: a contact added behind the tree's back
    if (c.refusal || c.road == TreeRoad::Refresh)
        card(u"丁"_s, u"13900000004"_s, u"同事"_s);

    TVqConstTree *tree = b->GroupTree();
    vq::test::WindowHold hold;
    switch (c.road) {
    case TreeRoad::Import:
        // the import chooser's 任意格式的文件 into 同事, then closed
        onNextModal<TVqImpSelect>([&](TVqImpSelect *chooser) {
            named<QRadioButton>(chooser, "rb_Ang")->click();
            named<QComboBox>(chooser, "GroupSelector")->setEditText(u"同事"_s);
            vq::PushFileDialogAnswer(file);
            named<QPushButton>(chooser, "b_Imp")->click();
            EXPECT_TRUE(waitFor([chooser] { return !chooser->Importing(); }));
            chooser->close();
        });
        named<QPushButton>(b.get(), "btn_Import")->click();
        break;
    case TreeRoad::DeleteSame:
        b->cardUi->mi_DeleteSame->trigger();
        break;
    case TreeRoad::DeleteData:
        onGroup(u"客户"_s, b->cardUi->mi_DeleteData, QMessageBox::Yes);
        break;
    case TreeRoad::Refresh:
        tree->ui->mi_GroupRefresh->trigger();
        break;
    case TreeRoad::NewGroupRefused:
        nameGroup(u"新组"_s);
        onGroup(u"同事"_s, b->cardUi->mi_AddNewGroup);
        break;
    case TreeRoad::RenameRefused:
        nameGroup(u"顾客"_s);
        onGroup(u"客户"_s, tree->ui->mi_GroupModify);
        break;
    case TreeRoad::RemoveRefused:
        onGroup(u"客户"_s, tree->ui->mi_GroupRemove, QMessageBox::Yes);
        break;
    case TreeRoad::MoveRefused:
        ASSERT_TRUE(tree->SelectPath(u"客户"_s));
        menuItem(subMenu(*tree, u"pm_GroupMoveTo"_s), u"同事"_s)->trigger();
        break;
    case TreeRoad::Merge:
        // its sweep over the whole book and its count of every group
        ASSERT_TRUE(tree->SelectPath(u"客户"_s));
        menuItem(subMenu(*tree, u"pm_GroupCombineWith"_s), u"同事"_s)->trigger();
        break;
    }
    EXPECT_TRUE(waitFor([&] {
        return captions(*tree) == c.after && !tree->IsLoading() && vq::RunningWorkers() == 0 && !b->IsLoading();
    })) << captions(*tree).join(u'|').toStdString();
    QCoreApplication::processEvents();
    EXPECT_LT(hold.Longest(), Moment);
    // a refusal is said with the database's own words around it
    const QStringList shown = shownTexts();
    ASSERT_EQ(shown.size(), c.said.size()) << shown.join(u'|').toStdString();
    for (qsizetype i = 0; i < shown.size(); ++i)
        EXPECT_TRUE(c.said[i] == Refused ? shown[i].contains(Refused) : shown[i] == c.said[i])
            << shown[i].toStdString();
}

const char *const RefuseInsert =
    "CREATE TRIGGER refuse BEFORE INSERT ON 常量信息表 BEGIN SELECT RAISE(ABORT, '拒绝写入分组'); END";
const char *const RefuseUpdate =
    "CREATE TRIGGER refuse BEFORE UPDATE ON 常量信息表 BEGIN SELECT RAISE(ABORT, '拒绝写入分组'); END";
const char *const RefuseDelete =
    "CREATE TRIGGER refuse BEFORE DELETE ON 常量信息表 BEGIN SELECT RAISE(ABORT, '拒绝写入分组'); END";

const QStringList Unchanged{u"所有联系人"_s, u"  客户[3]"_s, u"  朋友[400000]"_s, u"  同事[1]"_s};

INSTANTIATE_TEST_SUITE_P(
    EveryCaller, GroupTreeReads,
    ::testing::Values(
        // its sweep per number and group takes 客户's second 13900000001
        TreeRoadCase{TreeRoad::Import, "ImportChoosersEnd", nullptr,
                     {u"所有联系人"_s, u"  客户[2]"_s, u"  朋友[400000]"_s, u"  同事[2]"_s},
                     {u"已载入2个号码\n另删除了通讯录中原有的1个重复号码"_s}},
        TreeRoadCase{TreeRoad::DeleteSame, "DeleteEveryDuplicate", nullptr,
                     {u"所有联系人"_s, u"  客户[2]"_s, u"  朋友[400000]"_s, u"  同事[0]"_s},
                     {u"删除重复号码完成！"_s}},
        TreeRoadCase{TreeRoad::DeleteData, "DeleteTheGroupsContacts", nullptr,
                     {u"所有联系人"_s, u"  客户[0]"_s, u"  朋友[400000]"_s, u"  同事[0]"_s},
                     {u"[客户]目录下数据将被删除, 是否继续?"_s, u"共3条数据被删除"_s}},
        TreeRoadCase{TreeRoad::Refresh, "Refresh", nullptr, Unchanged, {}},
        TreeRoadCase{TreeRoad::NewGroupRefused, "NewGroupRefused", RefuseInsert, Unchanged, {Refused}},
        TreeRoadCase{TreeRoad::RenameRefused, "RenameRefused", RefuseUpdate, Unchanged, {Refused}},
        TreeRoadCase{TreeRoad::RemoveRefused, "RemoveRefused", RefuseDelete, Unchanged,
                     {u"[客户]及其所有子分组(含数据)都将被删除, 是否继续?"_s, Refused}},
        TreeRoadCase{TreeRoad::MoveRefused, "MoveRefused", RefuseUpdate, Unchanged, {Refused}},
        // 客户 into 同事: the sweep takes 客户's second 13900000001
        TreeRoadCase{TreeRoad::Merge, "MergeGroups", nullptr,
                     {u"所有联系人"_s, u"  朋友[400000]"_s, u"  同事[2]"_s}, {u"已删除1个重复号码"_s}}),
    [](const ::testing::TestParamInfo<TreeRoadCase> &info) { return std::string(info.param.name); });

// A merge over a large book shows its figure in a box with 停止; 停止
// pressed while its sweep is under way ends that sweep and takes the whole
// merge back: the groups, the contacts and the tree stay as they were, and
// nothing is said removed.
TEST_F(CardListTest, AMergeShowsItsFigureAndItsStopTakesItAllBack)
{
    groups({u"客户"_s, u"同事"_s});
    {
        // enough rows that the sweep asks its stop many times
        QStringList numbers;
        for (int i = 0; i < 20000; ++i)
            numbers.append(QString::number(13000000000LL + i * 7LL));
        vq::cards::SaveNumbersToGroup(*vq::cards::DataAccess(), numbers, u"同事"_s);
    }
    card(u"甲"_s, u"13900000001"_s, u"客户"_s);
    card(u"乙"_s, u"13900000001"_s, u"客户"_s);
    book();
    b->show();
    TVqConstTree *tree = b->GroupTree();
    const QStringList before{u"所有联系人"_s, u"  客户[2]"_s, u"  同事[20000]"_s};
    ASSERT_EQ(captions(*tree), before);
    vq::TakeShownMessageBoxes();
    // The sweep, once under way, waits until the box has been read and 停止
    // pressed. Shared with the hook, which a worker may still be in when the
    // test ends.
    struct Gate
    {
        std::atomic<bool> sweeping{false}, stopped{false};
        void Open()
        {
            stopped = true;
            stopped.notify_all();
        }
    };
    auto gate = std::make_shared<Gate>();
    vq::db::TDBQueryStop::SetCheckHook([gate](const QString &sql) {
        // the sweep per number and group, as the engine runs it; never held
        // on the window's thread, which alone could let it go
        if (!QString(sql).remove(u'"').toLower().contains(u"group by 手机号码, 类别"_s) || gate->stopped ||
            QThread::currentThread() == qApp->thread())
            return;
        gate->sweeping = true;
        gate->stopped.wait(false);
    });
    auto unhook = qScopeGuard([gate] {
        vq::db::TDBQueryStop::SetCheckHook({});
        gate->Open();
    });
    QString figure;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        auto *box = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
        if (!box || box->objectName() != u"CombineGroups"_s || !box->isVisible() || !gate->sweeping)
            return;
        poll.stop();
        figure = box->windowTitle() + u'|' + box->labelText();
        QTest::mouseClick(box->findChild<QPushButton *>(), Qt::LeftButton);
        gate->Open();
    });
    poll.start(10);
    ASSERT_TRUE(tree->SelectPath(u"客户"_s));
    menuItem(subMenu(*tree, u"pm_GroupCombineWith"_s), u"同事"_s)->trigger();
    EXPECT_EQ(figure, u"合并分组|正在合并分组,已合并0个分组,共1个..."_s);
    EXPECT_TRUE(shownTexts().isEmpty());
    EXPECT_EQ(captions(*tree), before);
    EXPECT_EQ(groupRows(), (QStringList{u"客户"_s, u"同事"_s}));
    EXPECT_EQ(countIn(u"客户"_s), 2);
    EXPECT_EQ(countIn(u"同事"_s), 20000);
}

// 删除所有重复联系人 ends while 删除分组 asks whether to go on: the sweep's
// hand-off runs inside that box, while the command holds the node and the
// group it asks about. The tree is read again and built only once the box
// is closed: the group goes alone, and the tree counts the sweep. (Built
// inside the box, the tree freed the node and the group the command then
// removed again: a crash.)
TEST_F(CardListTest, TheDuplicateSweepEndingInsideAGroupCommandsBoxWaitsForIt)
{
    groups({u"客户"_s, u"朋友"_s, u"同事"_s});
    card(u"甲"_s, u"13900000001"_s, u"客户"_s);
    card(u"乙"_s, u"13900000001"_s, u"同事"_s);
    card(u"丙"_s, u"13900000003"_s, u"朋友"_s);
    book();
    b->show();
    showGroup(u"朋友"_s);
    vq::TakeShownMessageBoxes();
    // Another connection holds the book's write lock: the sweep waits for it
    // until the box below is open.
    WriteLock writer(userFile(u"data.mdb"_s));
    ASSERT_TRUE(writer.Held());
    const QString ask = u"[朋友]及其所有子分组(含数据)都将被删除, 是否继续?"_s;
    const QString swept = u"删除重复号码完成！"_s;
    QStringList shown;
    bool sweepEnded = false;
    vq::SetMessageBoxWatcher([&](QMessageBox &box) {
        if (box.text() != ask)
            return QMessageBox::Ok;
        // the lock let go, the sweep ends and its end comes in while the
        // box asks
        writer.LetGo();
        sweepEnded = waitFor([&] {
            for (const auto &b : vq::TakeShownMessageBoxes())
                shown.append(b.text);
            return shown.contains(swept) && vq::RunningWorkers() == 0;
        });
        return QMessageBox::Yes;
    });
    b->cardUi->mi_DeleteSame->trigger();
    b->GroupTree()->ui->mi_GroupRemove->trigger();
    vq::SetMessageBoxWatcher({});
    EXPECT_TRUE(sweepEnded);
    shown += shownTexts();
    EXPECT_EQ(shown, (QStringList{ask, swept, u"共1个目录1条数据被删除"_s}));
    const QStringList after{u"所有联系人"_s, u"  客户[1]"_s, u"  同事[0]"_s};
    EXPECT_TRUE(waitFor([&] { return captions(*b->GroupTree()) == after && !b->GroupTree()->IsLoading(); }))
        << captions(*b->GroupTree()).join(u'|').toStdString();
    EXPECT_EQ(groupRows(), (QStringList{u"客户"_s, u"同事"_s}));
    EXPECT_EQ(countIn(u"客户"_s), 1);
    EXPECT_EQ(countIn(u"同事"_s), 0);
}

// 删除当前目录下联系人 on 客户, held by another connection's write lock
// while the user chooses another group (or none): a group chosen meanwhile
// stays chosen, and its list, read while the delete was under way, is read
// again without the deleted contacts; the group whose contacts went is left
// unchosen with an empty list. A delete the database refuses is said in
// its words, and leaves the group and its list as they were.
struct ChosenMeanwhileCase
{
    const char *name;
    // the group chosen while the delete runs; nullptr: none chosen anew
    const char *chosen;
    bool refused;
    const char *title;
    QStringList names;
};

void PrintTo(const ChosenMeanwhileCase &c, std::ostream *os)
{
    *os << c.name;
}

class GroupChosenWhileItsContactsGo : public CardListTest, public ::testing::WithParamInterface<ChosenMeanwhileCase>
{
};

TEST_P(GroupChosenWhileItsContactsGo, KeepsTheUsersChoice)
{
    const ChosenMeanwhileCase &c = GetParam();
    groups({u"客户"_s, u"朋友"_s});
    card(u"甲"_s, u"13900000001"_s, u"客户"_s);
    card(u"乙"_s, u"13900000002"_s, u"客户"_s);
    card(u"丙"_s, u"13900000003"_s, u"朋友"_s);
    if (c.refused)
        vq::test::execSql(userFile(u"data.mdb"_s),
                          u"CREATE TRIGGER refuse BEFORE DELETE ON 名片信息表 BEGIN SELECT RAISE(ABORT, '拒绝删除联系人'); END"_s);
    book();
    b->show();
    showGroup(u"客户"_s);
    vq::TakeShownMessageBoxes();
    WriteLock writer(userFile(u"data.mdb"_s));
    ASSERT_TRUE(writer.Held());
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    b->cardUi->mi_DeleteData->trigger();
    if (c.chosen)
        showGroup(QString::fromUtf8(c.chosen));
    writer.LetGo();
    const QStringList after{u"所有联系人"_s, c.refused ? u"  客户[2]"_s : u"  客户[0]"_s, u"  朋友[1]"_s};
    EXPECT_TRUE(waitFor([&] {
        return vq::RunningWorkers() == 0 && !b->GroupTree()->IsLoading() && !b->IsLoading() &&
               captions(*b->GroupTree()) == after;
    })) << captions(*b->GroupTree()).join(u'|').toStdString();
    const QStringList shown = shownTexts();
    ASSERT_EQ(shown.size(), 2) << shown.join(u'|').toStdString();
    EXPECT_EQ(shown[0], u"[客户]目录下数据将被删除, 是否继续?"_s);
    if (c.refused)
        EXPECT_TRUE(shown[1].contains(u"拒绝删除联系人"_s)) << shown[1].toStdString();
    else
        EXPECT_EQ(shown[1], u"共2条数据被删除"_s);
    EXPECT_EQ(b->Title(), QString::fromUtf8(c.title));
    QStringList names;
    for (int i = 0; i < b->RowCount(); ++i)
        names.append(b->GetItem(i)->Value(u"姓名"_s));
    EXPECT_EQ(names, c.names);
}

INSTANTIATE_TEST_SUITE_P(
    DeleteTheGroupsContacts, GroupChosenWhileItsContactsGo,
    ::testing::Values(ChosenMeanwhileCase{"NoneChosen", nullptr, false, "组: 客户", {}},
                      ChosenMeanwhileCase{"AnotherGroup", "朋友", false, "组: 朋友", {u"丙"_s}},
                      ChosenMeanwhileCase{"EveryContact", "", false, "组: 所有联系人", {u"丙"_s}},
                      ChosenMeanwhileCase{"Refused", nullptr, true, "组: 客户", {u"乙"_s, u"甲"_s}}),
    [](const ::testing::TestParamInfo<ChosenMeanwhileCase> &info) { return std::string(info.param.name); });

class CardLoadMemory : public CardListTest
{
protected:
    // The heap as the program sets it before its first window.
    static void SetUpTestSuite() { vq::platform::GiveLargeBlocksBackAtOnce(); }
};

// 载入号码 of 500,000 numbers into a group, whole and stopped half-way
// through its read: once the load has ended and another group is chosen, the
// program is back within a few MB of where it was, measured as the
// process's resident memory. The numbers read were freed on the load's
// worker and their pages kept by the heap (40 MB a million): after a stop
// nothing else gave them back. A load of 1,000 numbers first pays what any
// first load costs.
TEST_F(CardLoadMemory, NumbersReadAreGivenBackWhetherSavedOrStopped)
{
    if (vq::test::residentMemoryKb() < 0)
        GTEST_SKIP() << "no /proc/self/status";
    // as in the program, where the heap is set before any thread starts
    if (vq::test::heapCount() > 1)
        GTEST_SKIP() << "threads of tests run before this one in the process keep heaps of their own; run it alone";
    constexpr int Numbers = 500000;
    const QString file = TempPath + u"号码.txt"_s, few = TempPath + u"少量号码.txt"_s;
    writeNumbers(file, Numbers);
    writeNumbers(few, 1000);
    groups({u"客户"_s, u"同事"_s, u"朋友"_s});
    book();
    b->show();
    ASSERT_TRUE(b->GroupTree()->SelectPath(u"同事"_s));
    loadAnyFile(few);
    ASSERT_TRUE(waitFor([this] { return !b->IsLoading(); }));
    EXPECT_EQ(shownTexts(), QStringList{u"已载入1000个号码"_s});
    showGroup(u"朋友"_s);
    struct Road
    {
        const char *what;
        QString group;
        bool stop;
        QStringList said;
    };
    const QList<Road> roads{
        {"the whole load", u"客户"_s, false, {u"已载入500000个号码"_s}},
        {"停止 half-way through the read", u"同事"_s, true, {}},
    };
    for (const Road &road : roads) {
        SCOPED_TRACE(road.what);
        // what the test's own steps left in the heap goes back first
        QCoreApplication::sendPostedEvents();
        vq::db::GiveBackFreedMemory();
        const long before = vq::test::residentMemoryKb(), heapBefore = vq::test::heapInUseKb();
        long held = 0;
        // the numbers go into the group chosen, which the list shows
        showGroup(road.group);
        {
            // held after 26 of its 50 pieces of 10,000 lines
            vq::test::ReadGate gate(road.stop ? 26 : -1);
            vq::PushFileDialogAnswer(file);
            b->cardUi->mi_LoadAnyFile->trigger();
            if (road.stop) {
                ASSERT_TRUE(waitFor([&] { return gate.Reached(); }));
                held = vq::test::residentMemoryKb();
                b->cardUi->b_StopLoad->click();
                gate.Open();
            }
            ASSERT_TRUE(waitFor([this] { return b->cardUi->mi_LoadAnyFile->isEnabled(); }));
            ASSERT_TRUE(waitFor([this] { return vq::RunningWorkers() == 0 && !b->IsLoading(); }));
        }
        // and closed again (another group chosen), whose list gives its rows
        // back: a list of many rows frees them on a worker
        showGroup(u"朋友"_s);
        QCoreApplication::sendPostedEvents();
        ASSERT_TRUE(waitFor([this] { return vq::RunningWorkers() == 0 && !b->IsLoading(); }));
        const long after = vq::test::residentMemoryKb(), heapAfter = vq::test::heapInUseKb();
        std::printf("%s: resident %ld kB before, %+ld kB while read, %+ld kB after; heap in use %+ld kB after\n",
                    road.what, before, held ? held - before : 0, after - before, heapAfter - heapBefore);
        EXPECT_EQ(shownTexts(), road.said);
        if (road.stop) // the numbers were held: 24 bytes each in their list alone
            EXPECT_GT(held - before, 24L * Numbers / 2 / 1024);
        // the database's caches and the like (4 MB in use after a whole
        // load), not the numbers read (20 MB kept free by the heap)
        EXPECT_LT(after - before, 8 * 1024);
    }
    EXPECT_EQ(countIn(u"客户"_s), Numbers);
    EXPECT_EQ(countIn(u"同事"_s), 1000);
}

} // namespace
