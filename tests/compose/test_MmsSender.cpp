// SPDX-License-Identifier: GPL-3.0-or-later
// The MMS page in the SMS page's "彩信" tab driven by its controls against
// the fake service: the size limit, the guards, a job in batches with its
// rows and archive copy, the end question, a job whose archive copy fails,
// and the service address left alone.
#include "SmsPageSetup.h"
#include "SendAgainQuestion.h"
#include "OutsideSql.h"
#include "ReadProbe.h"

#include "../foundation/SenderFixture.h"
#include "Gbk.h"
#include "Mime.h"
#include "MmsTestUtil.h"
#include "Screenshot.h"
#include "SmsSenderPrivate.h"
#include "StringTree.h"
#include "TestFiles.h"
#include "WindowHold.h"
#include "db_Access.h"
#include "db_Vorqline.h"
#include "ui_Base.h"
#include "ui_MmsSender.h"
#include "ui_SmsSender.h"
#include "ui_ui_MmsSender.h"
#include "ui_ui_SmsSender.h"
#include "ut_Base.h"
#include "ut_Consts.h"
#include "ut_MmsClient.h"
#include "ut_Vorqline.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QClipboard>
#include <QDialog>
#include <QLineEdit>
#include <QTreeWidget>
#include <QGuiApplication>
#include <QMenu>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtEndian>

#include <sqlite3.h>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vq;
using namespace vq::test;

namespace {

class MmsPage : public SenderFixture
{
protected:
    void SetUp() override
    {
        SenderFixture::SetUp();
        SetUpSmsPageWorld(folder.path(), service.port());
        service.addAccount(u"tester"_s, u"secret"_s, 1000000, 100000);
        m_host = ServerHost();
        TakeShownMessageBoxes();
        sms = std::make_unique<TVqSmsSender>();
        sms->resize(900, 300);
        sms->ui->pg_Main->setCurrentWidget(sms->ui->tab_Mms);
        sms->show();
        page = sms->MmsPage();
    }
    void TearDown() override
    {
        sms.reset();
        waitUntil([] { return RunningWorkers() == 0; });
        ServerHost = m_host;
        SenderFixture::TearDown();
    }

    // A valid package of exactly `bytes` bytes: one text frame whose length
    // makes up the size.
    QString package(qint64 bytes, const QString &name = u"活动.tms"_s)
    {
        const QString path = folder.path() + name;
        makePackage(path, {{3, QColor(), u"a"_s}});
        const qint64 fixed = QFileInfo(path).size() - 1;
        EXPECT_LT(fixed, bytes);
        makePackage(path, {{3, QColor(), QString(bytes - fixed, u'a')}});
        EXPECT_EQ(QFileInfo(path).size(), bytes);
        return path;
    }

    void type(const QStringList &numbers)
    {
        for (const QString &m : numbers)
            page->ui->cb_Input->setEditText(m);
    }

    // Presses "发送彩信" with the confirmation answered Yes; waits for the
    // button to come back (the end question answered No).
    void send()
    {
        PushMessageBoxAnswer(QMessageBox::Yes);
        PushMessageBoxAnswer(QMessageBox::No);
        page->ui->b_MmsSender->click();
        ASSERT_TRUE(waitUntil([&] { return page->ui->b_MmsSender->isEnabled() && !page->JobRunning(); }));
    }

    static QStringList texts(const QList<ShownMessageBox> &boxes)
    {
        QStringList t;
        for (const auto &b : boxes)
            t.append(b.text);
        return t;
    }

    static QList<QStringList> rows(const QString &sql, int columns)
    {
        QList<QStringList> values(columns);
        auto db = db::TVqDBHelper::Instance()->Logs()->CreateDatabaseAccess();
        QList<QStringList *> out;
        for (auto &c : values)
            out.append(&c);
        db->ReadColumns(sql, out);
        return values;
    }

    std::unique_ptr<TVqSmsSender> sms;
    TVqMmsSender *page = nullptr;
    QString m_host;
};

TEST_F(MmsPage, RegistersAsThePackageTargetAndTakesPackages)
{
    EXPECT_EQ(mms::MmsPackageTarget(), page);
    const QString path = package(2048);
    mms::MmsPackageTarget()->SetMmsPackage(path, u"活动"_s, false);
    EXPECT_EQ(page->ui->edt_SrcPath->text(), path);
    EXPECT_EQ(page->ui->edt_MmsTitle->text(), u"活动"_s);
    EXPECT_EQ(page->ui->labSize->text(), u"2.00 KB"_s);
    EXPECT_EQ(page->TmsSize, 2);
    type({u"13800000001"_s, u"13800000001"_s, u"0138000000"_s, u"01380000002"_s});
    // A repeat is not added twice; an 11-character text starting with "0"
    // waits for another digit.
    EXPECT_EQ(*page->MmsSender()->GetSection(SMmsMobiles), (QStringList{u"13800000001"_s}));
    EXPECT_EQ(page->ui->gb_Mobiles->title(), u"接收号码列表(1)"_s);
    sms.reset();
    EXPECT_EQ(mms::MmsPackageTarget(), nullptr);
}

// A re-send of sent MMS over a page holding a subject, a package or
// receivers not yet sent asks before it replaces them, naming each; 否
// leaves the page as it was. What the re-send brings again is not asked
// about, and an empty page is filled without a word.
TEST_F(MmsPage, AReSendAsksBeforeItReplacesASubjectAPackageOrReceiversAndNoKeepsThem)
{
    const QString mine = package(2048, u"我的.tms"_s), sent = package(3072, u"重发.tms"_s);
    const QStringList numbers{u"13900000001"_s, u"13900000002"_s};
    const QStringList typed{u"13800000001"_s, u"13800000002"_s, u"13800000003"_s};
    const QString answers = u"\n是否清空并重发？选“否”保留原样，不重发。"_s;
    const struct
    {
        const char *name;
        QString path, subject;
        bool receivers;
        QString asked; // empty: nothing asked
    } cases[] = {
        {"a package, its subject and receivers", mine, u"我的"_s, true,
         u"彩信页中已有彩信主题“我的”、彩信文件“我的.tms”、3个接收号码，重发将替换它们。"_s + answers},
        {"a typed subject and a chosen package, no receivers", mine, u"新品"_s, false,
         u"彩信页中已有彩信主题“新品”、彩信文件“我的.tms”，重发将替换它们。"_s + answers},
        {"a typed subject alone", QString(), u"新品"_s, false,
         u"彩信页中已有彩信主题“新品”，重发将替换它。"_s + answers},
        {"the re-send's own package and subject, with receivers", sent, u"重发"_s, true,
         u"彩信页中已有3个接收号码，重发将替换它们。"_s + answers},
        {"the re-send's own package and subject alone", sent, u"重发"_s, false, QString()},
        {"nothing", QString(), QString(), false, QString()},
    };
    for (const auto &c : cases) {
        for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
            SCOPED_TRACE(std::string(c.name) + (answer == QMessageBox::No ? ", 否" : ", 是"));
            page->findChild<QAction *>(u"mi_MmsCler"_s)->trigger();
            page->SetMmsPackage(c.path, c.subject, false);
            if (c.receivers)
                type(typed);
            TakeShownMessageBoxes();
            if (!c.asked.isEmpty())
                PushMessageBoxAnswer(answer);
            const bool taken = page->FillMmsReSend(sent, u"重发"_s, numbers, {u"甲"_s, u"乙"_s});
            const auto boxes = TakeShownMessageBoxes();
            if (c.asked.isEmpty()) {
                EXPECT_TRUE(boxes.isEmpty());
                EXPECT_TRUE(taken);
            } else {
                ASSERT_EQ(boxes.size(), 1);
                EXPECT_EQ(boxes[0].text, c.asked);
                EXPECT_EQ(boxes[0].caption, u"重发"_s);
                EXPECT_EQ(taken, answer == QMessageBox::Yes);
            }
            EXPECT_EQ(*page->MmsSender()->GetSection(SMmsMobiles),
                      taken ? numbers : c.receivers ? typed : QStringList());
            EXPECT_EQ(page->ui->edt_SrcPath->text(), taken ? sent : c.path);
            EXPECT_EQ(page->ui->edt_MmsTitle->text(), taken ? u"重发"_s : c.subject);
        }
    }
}

// A re-send into a page that holds a large list (400,000 receivers an
// earlier re-send left): after 是 the page lets go of it in a moment and a
// worker frees it (freeing it on the window's thread held it over a tenth of a
// second); the page then holds the re-send's receivers alone.
TEST_F(MmsPage, AReSendReplacingALargeListKeepsTheWindowAnswering)
{
    const QString sent = package(3072, u"重发.tms"_s);
    constexpr int Held = 400000;
    QStringList heldNumbers, heldNames;
    for (int i = 0; i < Held; ++i) {
        heldNumbers.append(u"137%1"_s.arg(i, 8, 10, QChar(u'0')));
        heldNames.append(u"客户%1"_s.arg(i));
    }
    ASSERT_TRUE(page->FillMmsReSend(sent, u"重发"_s, heldNumbers, heldNames));
    ASSERT_EQ(page->ui->gb_Mobiles->title(), u"接收号码列表(400000)"_s);
    heldNumbers = heldNames = QStringList();
    ASSERT_TRUE(waitUntil([] { return RunningWorkers() == 0; }));
    const QStringList numbers{u"13900000001"_s, u"13900000002"_s};
    TakeShownMessageBoxes();
    PushMessageBoxAnswer(QMessageBox::Yes);
    test::WindowHold hold;
    const bool taken = page->FillMmsReSend(sent, u"重发"_s, numbers, {u"甲"_s, u"乙"_s});
    const qint64 longest = hold.Longest();
    const auto boxes = TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.startsWith(u"彩信页中已有400000个接收号码，重发将替换它们。"_s)) << boxes[0].text.toStdString();
    EXPECT_TRUE(taken);
    EXPECT_EQ(*page->MmsSender()->GetSection(SMmsMobiles), numbers);
    EXPECT_EQ(page->rcvtreeMms->RootNodeCount(), 2u);
    EXPECT_EQ(page->ui->gb_Mobiles->title(), u"接收号码列表(2)"_s);
    EXPECT_LT(longest, 100) << "the window's thread held for " << longest << " ms";
    // what the page let go of is freed meanwhile
    EXPECT_TRUE(waitUntil([] { return RunningWorkers() == 0; }));
}

// The receivers' menu: a deleted number leaves the job with its name, so
// the names of the others stay beside their numbers; "清空" empties all.
TEST_F(MmsPage, ReceiverMenuDeletesAndEmpties)
{
    type({u"13800000001"_s, u"13800000002"_s, u"13800000003"_s});
    ASSERT_EQ(page->MmsSender()->GetSection(SMmsNames)->size(), 3);
    (*page->MmsSender()->GetSection(SMmsNames))[2] = u"王五"_s;
    auto *remove = page->findChild<QAction *>(u"mi_MmsDel"_s);
    auto *empty = page->findChild<QAction *>(u"mi_MmsCler"_s);
    auto *copy = page->findChild<QAction *>(u"mi_MmsCopy"_s);
    ASSERT_TRUE(remove && empty && copy);
    EXPECT_EQ(page->pm_MmsRecivers->actions(),
              (QList<QAction *>{copy, page->ui->mi_MmsPast, empty, remove, page->ui->mi_MmsQuery, page->ui->mi_MmsGet}));
    page->rcvtreeMms->ClearSelection();
    remove->trigger(); // nothing selected: nothing goes
    EXPECT_EQ(page->MmsSender()->GetSection(SMmsMobiles)->size(), 3);
    ASSERT_TRUE(page->MmsTabFindNodeByMobile(u"13800000002"_s));
    remove->trigger();
    EXPECT_EQ(*page->MmsSender()->GetSection(SMmsMobiles), (QStringList{u"13800000001"_s, u"13800000003"_s}));
    EXPECT_EQ(page->MmsSender()->GetSection(SMmsNames)->value(1), u"王五"_s);
    EXPECT_FALSE(page->MmsTabFindNodeByMobile(u"13800000002"_s));
    EXPECT_EQ(page->rcvtreeMms->RootNodeCount(), 2u);
    EXPECT_EQ(page->ui->gb_Mobiles->title(), u"接收号码列表(2)"_s);
    copy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"13800000001\r\n13800000003"_s);
    empty->trigger();
    EXPECT_TRUE(page->MmsSender()->GetSection(SMmsMobiles)->isEmpty());
    EXPECT_EQ(page->ui->gb_Mobiles->title(), u"接收号码列表(0)"_s);
}

// The roads of the SMS page's receivers, on the MMS page's list: a group of
// the address book dropped on it, the clipboard, any file, the search.
TEST_F(MmsPage, GroupsPastedTextFilesAndTheSearchReachTheReceivers)
{
    auto db = db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess();
    for (const auto &[name, mobile, group] : {std::tuple{u"张三"_s, u"13900000001"_s, u"同事"_s},
                                              std::tuple{u"李四"_s, u"139-0000-0002"_s, u"同事"_s},
                                              std::tuple{u"黑"_s, u"13900000003"_s, u"同事"_s},
                                              std::tuple{u"黑"_s, u"13900000003"_s, u"黑名单"_s},
                                              std::tuple{u"组员"_s, u"13900000004"_s, u"同事\\一组"_s}})
        db->ExecuteNonQuery(u"insert into 名片信息表(姓名, 手机号码, 类别) values('%1', '%2', '%3')"_s.arg(name, mobile, group));
    const auto mobiles = [&] { return *page->MmsSender()->GetSection(SMmsMobiles); };

    // a group with its sub-group, without the blacklist
    QTreeWidget groups;
    FillDraggedGroups(groups);
    ASSERT_TRUE(page->rcvtreeMms->OnDragDrop);
    TDropEffect effect{Qt::CopyAction};
    page->rcvtreeMms->OnDragDrop(page->rcvtreeMms, &groups, nullptr, {}, {}, {}, effect, dmOnNode);
    PNode node = page->rcvtreeMms->GetFirst();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(page->rcvtreeMms->Text(node), u"同事(3)"_s);
    EXPECT_EQ(mobiles(), (QStringList{u"13900000001"_s, u"13900000002"_s, u"13900000004"_s}));
    EXPECT_EQ(*page->MmsSender()->GetSection(SMmsNames), (QStringList{u"张三"_s, u"李四"_s, u"组员"_s}));
    EXPECT_EQ(page->ui->gb_Mobiles->title(), u"接收号码列表(3)"_s);

    // the clipboard, scanned on a worker: only numbers not there yet
    QGuiApplication::clipboard()->setText(u"a 13900000001, b 13800000009\r\n13800000008"_s);
    page->ui->mi_MmsPast->trigger();
    EXPECT_EQ(page->ui->p_Progress->text(), u"正在提取号码,请稍候..."_s);
    ASSERT_TRUE(waitUntil([&] { return mobiles().size() == 5; }));
    EXPECT_EQ(mobiles().mid(3), (QStringList{u"13800000008"_s, u"13800000009"_s}));
    EXPECT_EQ(page->MmsSender()->GetSection(SMmsNames)->size(), 5);
    EXPECT_TRUE(page->ui->p_Progress->text().isEmpty());

    // any file
    const QString file = folder.path() + u"号码.txt"_s;
    writeFile(file, "13700000007 x 13800000008");
    PushFileDialogAnswer(file);
    page->ui->mi_MmsGet->trigger();
    ASSERT_TRUE(waitUntil([&] { return mobiles().size() == 6; }));
    EXPECT_EQ(mobiles().last(), u"13700000007"_s);
    EXPECT_EQ(page->ui->gb_Mobiles->title(), u"接收号码列表(6)"_s);

    // the search
    QString typed = u" 13900000004 "_s;
    const auto previous = compose::SetDialogRunner([&](QDialog &dlg) {
        EXPECT_EQ(dlg.windowTitle(), u"接收号码查询"_s);
        dlg.findChild<QLineEdit *>(u"edtFind"_s)->setText(typed);
        return int(QDialog::Accepted);
    });
    TakeShownMessageBoxes();
    page->ui->mi_MmsQuery->trigger();
    PNode member = page->rcvtreeMms->FocusedNode();
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(page->rcvtreeMms->Text(member), u"13900000004(组员)"_s);
    EXPECT_TRUE(page->rcvtreeMms->Selected(member));
    typed = u"13999999999"_s;
    page->ui->mi_MmsQuery->trigger();
    EXPECT_EQ(TakeShownMessageBoxes().value(0).text, u"接收号码列表中没有此号码!"_s);
    compose::SetDialogRunner(previous);

    // a number deleted below the group lowers the counts above it
    page->ui->mi_MmsDel->trigger();
    EXPECT_EQ(page->rcvtreeMms->Text(node), u"同事(2)"_s);
    EXPECT_EQ(page->rcvtreeMms->Text(page->rcvtreeMms->GetLastChild(node)), u"一组(0)"_s);
    EXPECT_FALSE(mobiles().contains(u"13900000004"_s));
    EXPECT_EQ(page->MmsSender()->GetSection(SMmsNames)->size(), 5);
}

// A load from any file shows how far it read and a 停止 that ends it:
// nothing of it is kept or told, and the page loads again afterwards.
TEST_F(MmsPage, ALoadShowsItsFigureAndItsStopKeepsNothing)
{
    QByteArray lines;
    for (int i = 0; i < 30000; ++i)
        lines += QByteArray::number(13900000000LL + i) + "\r\n";
    const QString file = folder.path() + u"三万.txt"_s;
    writeFile(file, lines);
    const auto mobiles = [&] { return *page->MmsSender()->GetSection(SMmsMobiles); };
    EXPECT_FALSE(page->ui->b_StopLoad->isVisible());
    TakeShownMessageBoxes();
    {
        // the read waits after its first ten thousand lines
        ReadGate gate(1);
        PushFileDialogAnswer(file);
        page->ui->mi_MmsGet->trigger();
        ASSERT_TRUE(waitUntil([&] { return gate.Reached(); }));
        EXPECT_TRUE(page->ui->b_StopLoad->isVisible());
        EXPECT_TRUE(waitUntil(
            [&] { return page->ui->p_Progress->text() == u"正在提取号码,请稍候...(已读取10000行)"_s; }))
            << page->ui->p_Progress->text().toStdString();
        page->ui->b_StopLoad->click();
        EXPECT_FALSE(page->ui->b_StopLoad->isVisible());
        EXPECT_TRUE(page->ui->p_Progress->text().isEmpty());
        gate.Open();
        ASSERT_TRUE(waitUntil([] { return RunningWorkers() == 0; }));
        EXPECT_EQ(gate.Rows(), 2); // no piece read after the stop
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(mobiles().isEmpty());
    EXPECT_EQ(page->rcvtreeMms->RootNodeCount(), 0u);
    EXPECT_TRUE(TakeShownMessageBoxes().isEmpty());

    PushFileDialogAnswer(file);
    page->ui->mi_MmsGet->trigger();
    ASSERT_TRUE(waitUntil([&] { return RunningWorkers() == 0 && !page->ui->b_StopLoad->isVisible(); }));
    EXPECT_EQ(mobiles().size(), 30000);
    EXPECT_EQ(page->rcvtreeMms->RootNodeCount(), 30000u);
    EXPECT_EQ(page->ui->gb_Mobiles->title(), u"接收号码列表(30000)"_s);
    EXPECT_TRUE(TakeShownMessageBoxes().isEmpty());
}

TEST_F(MmsPage, SizeIsKilobytesRoundedHalfToEven)
{
    const QList<std::pair<qint64, int>> table{{46080, 45}, {46591, 45}, {46592, 46}, {2560, 2}, {3584, 4}, {1536, 2}};
    for (const auto &[bytes, kb] : table)
        EXPECT_EQ(TVqMmsSender::RoundedKilobytes(bytes), kb) << bytes;
}

TEST_F(MmsPage, FortyFiveKilobytesPassAndOneByteMoreIsRefused)
{
    type({u"13800000001"_s});
    page->SetMmsPackage(package(46592, u"big.tms"_s), u"大"_s, false);
    TakeShownMessageBoxes();
    PushMessageBoxAnswer(QMessageBox::Yes);
    page->ui->b_MmsSender->click();
    EXPECT_EQ(texts(TakeShownMessageBoxes()).value(1), u"彩信文件不能大于45KB！"_s);
    EXPECT_TRUE(page->ui->b_MmsSender->isEnabled());
    EXPECT_TRUE(service.requests(u"SendMMS"_s).isEmpty());

    page->SetMmsPackage(package(46591, u"ok.tms"_s), u"好"_s, false);
    TakeShownMessageBoxes();
    send();
    EXPECT_FALSE(texts(TakeShownMessageBoxes()).contains(u"彩信文件不能大于45KB！"_s));
    EXPECT_EQ(service.requests(u"SendMMS"_s).size(), 1);
}

TEST_F(MmsPage, DecliningLeavesTheServiceAddressAlone)
{
    ServerHost = u"my-own-host.example"_s;
    const TskNetProxy before = NetProxyCopy();
    page->ui->cbMMs->setChecked(true);
    page->ui->edtMMsAddress->setText(u"http://127.0.0.1:1/mms.asmx"_s);
    PushMessageBoxAnswer(QMessageBox::No);
    page->ui->b_MmsSender->click();
    EXPECT_EQ(ServerHost(), u"my-own-host.example"_s);
    EXPECT_EQ(NetProxyCopy().Host, before.Host);
    EXPECT_EQ(NetProxyCopy().Port, before.Port);
    EXPECT_TRUE(page->ui->b_MmsSender->isEnabled());
}

TEST_F(MmsPage, GuardsComeInOrder)
{
    struct Case
    {
        const char *name;
        bool online, receivers, subject, file;
        QString message;
    };
    const QList<Case> cases{
        {"offline", false, false, false, false, u"离线状态下不能发送短信"_s},
        {"no receivers", true, false, false, false, u"没有填写接收号码"_s},
        {"no subject", true, true, false, false, u"彩信主题不能为空。"_s},
        {"no file", true, true, true, false, u"彩信文件不存在。"_s},
    };
    const QString path = package(2048);
    for (const Case &c : cases) {
        page->Clean();
        page->ui->edt_SrcPath->setText(c.file ? path : folder.path() + u"none.tms"_s);
        page->ui->edt_MmsTitle->setText(c.subject ? u"主题"_s : u"  "_s);
        if (c.receivers)
            type({u"13800000001"_s});
        ConnectState = c.online ? u"联机"_s : u"脱机"_s;
        TakeShownMessageBoxes();
        PushMessageBoxAnswer(QMessageBox::Yes);
        page->ui->b_MmsSender->click();
        const auto boxes = TakeShownMessageBoxes();
        ASSERT_EQ(boxes.size(), 2) << c.name;
        EXPECT_EQ(boxes[1].text, c.message) << c.name;
        EXPECT_EQ(boxes[1].caption, u"发送彩信"_s) << c.name;
        EXPECT_TRUE(page->ui->b_MmsSender->isEnabled()) << c.name;
    }
    ConnectState = u"联机"_s;
    EXPECT_TRUE(service.requests(u"SendMMS"_s).isEmpty());
}

TEST_F(MmsPage, JobGoesInBatchesWithRowsAndArchiveAndLeavesTheServiceAddressAlone)
{
    const QString path = package(4096);
    page->SetMmsPackage(path, u"周末活动"_s, false);
    const QStringList mobiles = TestMobiles(450);
    type(mobiles);
    ASSERT_EQ(page->MmsSender()->GetSection(SMmsMobiles)->size(), 450);
    const TskNetProxy before = NetProxyCopy();
    ServerHost = u"my-own-host.example"_s;
    page->ui->cbMMs->setChecked(true);
    page->ui->edtMMsAddress->setText(service.baseUrl() + u"/plan/api/mms.asmx"_s);
    const QString today = QDate::currentDate().toString(u"yyyyMMdd"_s);
    send();

    const auto requests = service.requests(u"SendMMS"_s);
    ASSERT_EQ(requests.size(), 3);
    const QList<int> sizes{200, 200, 50};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(requests[i].field(u"Mos"_s).split(u',').size(), sizes[i]);
        EXPECT_EQ(requests[i].field(u"Username"_s), Base64Encode(gbk::encode(u"tester"_s)));
        EXPECT_EQ(requests[i].field(u"Subject"_s), Base64Encode(gbk::encode(u"周末活动"_s)));
    }
    // The page's MMS address changed only the MMS request.
    EXPECT_EQ(ServerHost(), u"my-own-host.example"_s);
    EXPECT_EQ(NetProxyCopy().Host, before.Host);
    EXPECT_EQ(NetProxyCopy().Port, before.Port);

    const auto r = rows(u"select 手机号码, 彩信主题, 彩信路径, 发送结果 from 彩信发送表 order by 记录编号"_s, 4);
    ASSERT_EQ(r[0], mobiles);
    EXPECT_EQ(r[1].value(449), u"周末活动"_s);
    const QString tmsPath = r[2].value(0);
    EXPECT_TRUE(QRegularExpression(u"^"_s + today + u"\\\\\\d{9}\\.tms$"_s).match(tmsPath).hasMatch())
        << tmsPath.toStdString();
    EXPECT_TRUE(QFile::exists(folder.path() + u"senderLog/"_s + QString(tmsPath).replace(u'\\', u'/')));
    EXPECT_EQ(r[3].value(0), u"提交成功"_s);

    const auto boxes = TakeShownMessageBoxes();
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_EQ(boxes.last().text, u"彩信提交完成: \r共成功提交：450条彩信\r\r是否查看详细信息？"_s);
    EXPECT_EQ(boxes.last().caption, u"彩信提交"_s);
    // Unchecking the box gives the MMS request its usual address again.
    page->ui->cbMMs->setChecked(false);
    EXPECT_TRUE(MmsServerAddr().isEmpty());
}

TEST_F(MmsPage, NothingAcceptedEndsWithTheLastDescription)
{
    page->SetMmsPackage(package(2048), u"主题"_s, false);
    type({u"13800000001"_s, u"13800000002"_s});
    service.failNext(u"SendMMS"_s, FakeFailure::resultCode(u"-3"_s, u"余额不足"_s));
    send();
    EXPECT_EQ(TakeShownMessageBoxes().last().text, u"彩信提交失败：\r  余额不足\r\r是否查看详细信息？"_s);
    EXPECT_EQ(rows(u"select 发送结果 from 彩信发送表"_s, 1)[0], (QStringList{u"发送失败:余额不足"_s, u"发送失败:余额不足"_s}));
    // The receivers stay for another try.
    EXPECT_EQ(page->ui->gb_Mobiles->title(), u"接收号码列表(2)"_s);
}

// A job's line, however long, keeps the page as it was: the preview keeps
// its width and 发送彩信 its place; the line ends in "…" with the whole of
// it kept as its text and tool tip.
TEST_F(MmsPage, ALongProgressLineKeepsThePageLayout)
{
    sms->resize(1020, 700);
    page->SetMmsPackage(package(2048), u"主题"_s, false);
    type({u"13800000001"_s, u"13800000002"_s});
    QApplication::processEvents();
    const int previewWidth = page->ui->p_Preview->width();
    const QPoint button = page->ui->b_MmsSender->mapTo(page, QPoint());
    const QString refusal = u"账户余额不足,请联系客服充值后再发送,本次提交的彩信没有发出,请稍后重试"_s;
    service.failNext(u"SendMMS"_s, FakeFailure::resultCode(u"-3"_s, refusal));
    send();
    TakeShownMessageBoxes();
    QApplication::processEvents();
    const QLabel *line = page->ui->p_Progress;
    EXPECT_TRUE(line->text().startsWith(refusal)) << line->text().toStdString();
    EXPECT_EQ(line->toolTip(), line->text());
    EXPECT_EQ(page->ui->p_Preview->width(), previewWidth);
    EXPECT_EQ(page->ui->b_MmsSender->mapTo(page, QPoint()), button);
}

// The strip under the tabs counts the SMS page's jobs: the MMS tab shows its
// own progress line and not the strip; back on the SMS tab the strip shows.
TEST_F(MmsPage, TheSmsStripFollowsItsTab)
{
    QWidget *strip = sms->ui->StatusBar;
    EXPECT_FALSE(strip->isVisible());
    EXPECT_TRUE(page->ui->p_Progress->isVisible());
    sms->ui->pg_Main->setCurrentWidget(sms->ui->tab_Sms);
    EXPECT_TRUE(strip->isVisible());
    EXPECT_EQ(sms->ui->StatusPanel2->text(), u"总数"_s);
    sms->ui->pg_Main->setCurrentWidget(sms->ui->tab_Mms);
    EXPECT_FALSE(strip->isVisible());
}

TEST_F(MmsPage, FailedArchiveCopyEndsTheJobOnTheWorkerAndReportsIt)
{
    page->SetMmsPackage(package(2048), u"主题"_s, false);
    type({u"13800000001"_s});
    // The archive folder cannot be made: a file stands in its place.
    writeFile(folder.path() + u"senderLog"_s, QByteArray("x"));
    send();
    const QString last = TakeShownMessageBoxes().last().text;
    EXPECT_TRUE(last.startsWith(u"彩信提交失败：\r  "_s)) << last.toStdString();
    EXPECT_TRUE(service.requests(u"SendMMS"_s).isEmpty());
    EXPECT_EQ(page->MmsSender()->GetSection(SMmsMobiles)->size(), 1);
}

// Runs `sql` on the user's "logs.mdb" from outside the program, as another
// program (or a failing disk) would meet it.
void sqlite(const QByteArray &sql)
{
    vq::test::execSql(UserDataPath + u"logs.mdb"_s, QString::fromUtf8(sql));
}

// Every receiver's row is written, failed, before the first call and gets
// its batch's reply. Rows that cannot be written (the log database locked)
// send nothing: a job cut off would leave receivers neither sent nor
// recorded. The page keeps its receivers, and the next try sends them all.
TEST_F(MmsPage, RowsWrittenBeforeTheFirstCallOrNothingIsSent)
{
    page->SetMmsPackage(package(2048), u"主题"_s, false);
    const QStringList mobiles = TestMobiles(250);
    type(mobiles);
    // The last receiver's row meets a locked database.
    sqlite("create trigger locked before insert on 彩信发送表 when new.手机号码 = '" + mobiles.last().toUtf8()
           + "' begin select raise(abort, 'database is locked'); end");
    send();
    sqlite("drop trigger locked");
    const QString last = TakeShownMessageBoxes().last().text;
    EXPECT_TRUE(last.startsWith(u"彩信提交失败：\r  彩信发送记录未能写入（"_s)) << last.toStdString();
    EXPECT_TRUE(last.contains(u"没有发送任何彩信"_s)) << last.toStdString();
    EXPECT_TRUE(service.requests(u"SendMMS"_s).isEmpty());
    EXPECT_EQ(rows(u"select count(*) from 彩信发送表"_s, 1)[0], QStringList{u"0"_s});
    EXPECT_EQ(*page->MmsSender()->GetSection(SMmsMobiles), mobiles);

    // The second batch is refused: each row ends with its batch's reply.
    service.failNext(u"SendMMS"_s, FakeFailure::slow(0, 1));
    service.failNext(u"SendMMS"_s, FakeFailure::resultCode(u"-3"_s, u"余额不足"_s));
    send();
    EXPECT_EQ(service.requests(u"SendMMS"_s).size(), 2);
    const auto r = rows(u"select 手机号码, 发送结果 from 彩信发送表 order by 记录编号"_s, 2);
    EXPECT_EQ(r[0], mobiles) << "one row a receiver";
    EXPECT_EQ(r[1], QStringList(200, u"提交成功"_s) + QStringList(50, u"发送失败:余额不足"_s));
}

// A batch whose rows cannot be marked as on their way (the log refuses the
// update as a full disk would) is not posted and ends the job: the rows of
// the receivers never posted go (the page keeps them for another try), the
// first batch's stay with its reply.
TEST_F(MmsPage, AJobEndedEarlyDropsTheRowsOfTheReceiversNeverPosted)
{
    page->SetMmsPackage(package(2048), u"主题"_s, false);
    const QStringList mobiles = TestMobiles(250);
    type(mobiles);
    sqlite("create trigger unmarked before update on 彩信发送表 when new.手机号码 = '" + mobiles[200].toUtf8()
           + "' and new.发送结果 = '发送失败:发送中断(可能已送达)' begin select raise(abort, 'disk I/O error'); end");
    send();
    sqlite("drop trigger unmarked");
    const QString last = TakeShownMessageBoxes().last().text;
    EXPECT_TRUE(last.startsWith(u"彩信提交完成: \r共成功提交：200条彩信\r\r发送中止："_s)) << last.toStdString();
    EXPECT_EQ(service.requests(u"SendMMS"_s).size(), 1) << "the second batch is not posted";
    const auto r = rows(u"select 手机号码, 发送结果 from 彩信发送表 order by 记录编号"_s, 2);
    EXPECT_EQ(r[0], mobiles.mid(0, 200));
    EXPECT_EQ(r[1], QStringList(200, u"提交成功"_s));
    EXPECT_EQ(*page->MmsSender()->GetSection(SMmsMobiles), mobiles.mid(200));
}

// A batch the service took whose reply cannot be written into its rows (the
// log refuses the update as a full disk would): the end question counts the
// messages sent without their row, and the page keeps only the receivers
// the service did not take, so the next send reaches nobody twice.
TEST_F(MmsPage, MessagesSentWithoutTheirRowAreCountedAndNotOfferedAgain)
{
    page->SetMmsPackage(package(2048), u"主题"_s, false);
    const QStringList mobiles = TestMobiles(250);
    type(mobiles);
    sqlite("create trigger full before update on 彩信发送表 when new.手机号码 = '" + mobiles.first().toUtf8()
           + "' and new.发送结果 = '提交成功' begin select raise(abort, 'disk I/O error'); end");
    service.failNext(u"SendMMS"_s, FakeFailure::slow(0, 1));
    service.failNext(u"SendMMS"_s, FakeFailure::resultCode(u"-3"_s, u"余额不足"_s));
    PushMessageBoxAnswer(QMessageBox::Yes);
    PushMessageBoxAnswer(QMessageBox::No);
    page->ui->b_MmsSender->click();
    ASSERT_TRUE(waitUntil([&] { return page->ui->b_MmsSender->isEnabled() && !page->JobRunning(); }));
    sqlite("drop trigger full");

    // No box stops the job on its way: the rows' error is said once, at the end.
    const auto shown = TakeShownMessageBoxes();
    ASSERT_EQ(shown.size(), 2);
    const QString last = shown.last().text;
    EXPECT_TRUE(last.startsWith(u"彩信提交完成: \r共成功提交：200条彩信\r\r已发送但未能写入发送记录200条彩信,原因: "_s))
        << last.toStdString();
    EXPECT_EQ(*page->MmsSender()->GetSection(SMmsMobiles), mobiles.mid(200));
    EXPECT_EQ(page->ui->gb_Mobiles->title(), u"接收号码列表(50)"_s);

    service.clearRequests();
    send();
    const auto requests = service.requests(u"SendMMS"_s);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].field(u"Mos"_s).split(u','), mobiles.mid(200));
}

// "选择其他" takes any file: one that is no package, or a package with a
// frame the phone would not show whole, is refused when it is chosen and
// at "发送彩信", named as the user chose it, and nothing reaches the service.
TEST_F(MmsPage, PackageThatDoesNotReadIsRefusedAndNothingIsSent)
{
    const QByteArray valid = readFile(package(2048, u"valid.tms"_s));
    // The second entry claims more bytes than the package has.
    tms::TmsWriter longer;
    longer.AddEntry(u"1.txt"_s, "hello");
    longer.AddEntry(u"Config.ini"_s, "[PAGE0]\r\nPlaySenconds=3\r\nPIC=\r\nTXT=1.txt\r\n");
    QByteArray cut = longer.bytes();
    const qsizetype second = tms::EntryHeaderSize + 5;
    qToLittleEndian<qint32>(qFromLittleEndian<qint32>(cut.constData() + second + tms::EntrySizeOffset) + 1000,
                            cut.data() + second + tms::EntrySizeOffset);
    // Whole entries, but the settings name a picture the package lacks: in
    // its only frame, or in the second of two.
    tms::TmsWriter unnamed;
    unnamed.AddEntry(u"1.txt"_s, "hello");
    unnamed.AddEntry(u"Config.ini"_s, "[PAGE0]\r\nPlaySenconds=3\r\nPIC=2.jpg\r\nTXT=\r\n");
    tms::TmsWriter secondFrame;
    secondFrame.AddEntry(u"1.txt"_s, "hello");
    secondFrame.AddEntry(u"Config.ini"_s,
                         "[PAGE0]\r\nPlaySenconds=3\r\nPIC=\r\nTXT=1.txt\r\n[PAGE1]\r\nPlaySenconds=3\r\nPIC=2.jpg\r\nTXT=\r\n");
    auto written = [this](const QString &name, const QByteArray &bytes) {
        writeFile(folder.path() + name, bytes);
        return folder.path() + name;
    };
    struct Case
    {
        const char *name;
        QString file;
        QString says; // the refusal; empty: the package goes
    };
    const QList<Case> cases{
        {"a JPEG", makeJpeg(folder.path() + u"照片.jpg"_s, QSize(16, 16)), u"“照片.jpg”不是彩信文件。"_s},
        {"a JPEG whose first bytes read as an entry", makeJpegReadingAsEntry(folder.path() + u"entry.tms"_s, QSize(16, 16)),
         u"“entry.tms”不是彩信文件。"_s},
        {"a zip", written(u"相册.zip"_s, QByteArray("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10) + QByteArray(300, 'z')),
         u"“相册.zip”不是彩信文件。"_s},
        {"Config.ini names no file the package holds", written(u"unnamed.tms"_s, unnamed.bytes()),
         u"彩信文件“unnamed.tms”不完整：\"Config.ini\" 所列第1帧的图片 \"2.jpg\"不在文件中，接收方手机上看不到完整的这一帧。"_s},
        {"the second frame lacks its picture", written(u"second.tms"_s, secondFrame.bytes()),
         u"彩信文件“second.tms”不完整：\"Config.ini\" 所列第2帧的图片 \"2.jpg\"不在文件中，接收方手机上看不到完整的这一帧。"_s},
        {"cut short", written(u"cut.tms"_s, valid.left(valid.size() - 5)),
         u"彩信文件“cut.tms”已损坏：\"Config.ini\" 的内容不完整。"_s},
        {"wrong entry length", written(u"length.tms"_s, cut), u"彩信文件“length.tms”已损坏：\"Config.ini\" 的内容不完整。"_s},
        {"empty", written(u"empty.tms"_s, QByteArray()), u"彩信文件“empty.tms”中没有任何内容。"_s},
        {"valid", folder.path() + u"valid.tms"_s, {}},
    };
    type({u"13800000001"_s, u"13800000002"_s});
    page->ui->rb_Novels->click();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PushFileDialogAnswer(c.file);
        page->ui->b_SrcSelect->click();
        // the preview's word on the file, when it is chosen
        const QStringList chosen = texts(TakeShownMessageBoxes());
        const qsizetype before = service.requests(u"SendMMS"_s).size();
        if (c.says.isEmpty()) {
            EXPECT_TRUE(chosen.isEmpty()) << chosen.join(u" | "_s).toStdString();
            send();
            EXPECT_EQ(service.requests(u"SendMMS"_s).size(), before + 1);
            continue;
        }
        EXPECT_EQ(chosen, QStringList{c.says});
        PushMessageBoxAnswer(QMessageBox::Yes);
        page->ui->b_MmsSender->click();
        const auto boxes = TakeShownMessageBoxes();
        ASSERT_EQ(boxes.size(), 2) << texts(boxes).join(u" | "_s).toStdString();
        EXPECT_EQ(boxes[1].text, c.says);
        EXPECT_EQ(boxes[1].caption, u"发送彩信"_s);
        EXPECT_TRUE(page->ui->b_MmsSender->isEnabled());
        EXPECT_FALSE(page->JobRunning());
        EXPECT_EQ(service.requests(u"SendMMS"_s).size(), before);
    }
    EXPECT_EQ(service.requests(u"SendMMS"_s).size(), 1);
    EXPECT_EQ(rows(u"select count(*) from 彩信发送表"_s, 1)[0], QStringList{u"2"_s}) << "only the valid one's rows";
}

class MmsSenderScreenshot : public MmsPage
{
};

VQ_SCREENSHOT_TEST(MmsSenderScreenshot, MmsSender)
{
    page->SetMmsPackage(package(12345), u"周末新品发布"_s, false);
    type({u"13812345678"_s, u"13987654321"_s, u"15011112222"_s});
    page->ui->cb_MmsAtTime->setChecked(true);
    screenshot(sms.get(), u"mms-sender"_s);
    EXPECT_TRUE(sms->isVisible());
}

} // namespace
