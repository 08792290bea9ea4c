// SPDX-License-Identifier: GPL-3.0-or-later
// The SMS sending page driven by its controls against the fake service:
// the counter, receivers typed, dropped, pasted and deleted, the send job
// and its rows, failed batches, and a job killed mid-way that is offered
// again at the next page.
#include "SmsPageFixture.h"
#include "SendAgainQuestion.h"
#include "OutsideSql.h"

#include "OutsideStarts.h"
#include "ReceiverTree.h"
#include "ContactWorkbook.h"
#include "CrashPoints.h"
#include "FolderGuard.h"
#include "HeapPolicy.h"
#include "ProgramFolder.h"
#include "../db/NotedWorkbook.h"
#include "RawServer.h"
#include "ReadProbe.h"
#include "ReadWork.h"
#include "Screenshot.h"
#include "SendLedger.h"
#include "SmsSenderPrivate.h"
#include "StringTree.h"
#include "TestFiles.h"
#include "TreeDataObject.h"
#include "WaitUntil.h"
#include "db_Access.h"
#include "ui_Base.h"
#include "ui_MmsSender.h"
#include "ui_SmsSender.h"
#include "ui_ui_MmsSender.h"
#include "ui_ui_SmsSender.h"
#include "ut_Base.h"
#include "ut_Consts.h"
#include "ut_SendJob.h"
#include "ut_MmsClient.h"
#include "ut_SmsSender.h"
#include "WholeFile.h"
#include "WholeMessageBox.h"
#include "XlsWriter.h"

#include <QScrollBar>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>

#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <set>

using namespace Qt::StringLiterals;
using namespace vq;
using namespace vq::test;

namespace {

class SmsPage : public SmsPageTest
{
protected:
    // Pastes numbers through the receiver menu and waits for the nodes.
    void paste(const QStringList &numbers)
    {
        QApplication::clipboard()->setText(numbers.join(u"\r\n"_s));
        page->ui->N8->trigger();
        ASSERT_TRUE(waitUntil([&] { return !page->ui->p_Stats->isVisibleTo(page.get()); }));
    }

    // A new page over an empty task folder and a service without requests or
    // failures: `mobiles` its receivers, "通知" its text, batches of 10.
    void freshPage(const QStringList &mobiles)
    {
        QDir(TVqSmsLog::SktFolder()).removeRecursively();
        service.clearRequests();
        service.clearFailures();
        SystemConfig.bSetSpeed = true;
        SystemConfig.SendSpeed = 10;
        newPage();
        paste(mobiles);
        page->ui->m_Content->setPlainText(u"通知"_s);
    }

    // Presses "发送短信" with the confirmation answered and waits for the end.
    void send(QMessageBox::StandardButton summaryAnswer = QMessageBox::No, int ms = 30000)
    {
        PushMessageBoxAnswer(QMessageBox::Yes);
        PushMessageBoxAnswer(summaryAnswer);
        page->ui->b_Send->click();
        ASSERT_TRUE(waitUntil([&] { return page->ui->b_Send->isEnabled() && !page->JobRunning(); }, ms));
    }

    // "发送短信" with the confirmation answered: the question after it must
    // read whole, is pictured as `shot` and answered "否". The boxes shown.
    QList<ShownMessageBox> sendPicturingTheQuestion(const QString &shot)
    {
        TakeShownMessageBoxes();
        PushMessageBoxAnswer(QMessageBox::Yes); // "是否确认要发送短信?"
        SetMessageBoxWatcher([&](QMessageBox &box) {
            ExpectReadsWhole(box);
            screenshot(&box, shot);
            return QMessageBox::No;
        });
        page->ui->b_Send->click();
        SetMessageBoxWatcher({});
        EXPECT_TRUE(waitUntil([&] { return page->ui->b_Send->isEnabled() && !page->JobRunning(); }));
        return TakeShownMessageBoxes();
    }

    // "保存号码到通讯录" with `group` chosen in the picker: the rows are
    // written on a worker while the page goes on; waits for the end.
    void saveToGroup(const QString &group)
    {
        compose::SetGroupPicker([group](QWidget *, QString &path) {
            path = group;
            return true;
        });
        QAction *save = page->findChild<QAction *>(u"N16"_s);
        ASSERT_TRUE(save);
        save->trigger();
        compose::SetGroupPicker({});
        ASSERT_TRUE(waitUntil([&] { return save->isEnabled() && RunningWorkers() == 0; }));
    }

    static QStringList column(const QString &sql)
    {
        QStringList values;
        auto db = db::TVqDBHelper::Instance()->Logs()->CreateDatabaseAccess();
        db->ReadColumns(sql, {&values});
        return values;
    }

    void addContact(const QString &name, const QString &mobile, const QString &group, const QString &mail = {})
    {
        auto db = db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess();
        db->ExecuteNonQuery(u"insert into 名片信息表(姓名, 手机号码, 类别, 联系邮箱) values('%1', '%2', '%3', %4)"_s.arg(
            name, mobile, group, u'\'' + mail + u'\''));
    }

    // The numbers the MMS page of the page holds.
    QStringList mmsNumbers() const { return *page->MmsPage()->MmsSender()->GetSection(SMmsMobiles); }

    // The box a number is typed into on each page, with the numbers that
    // page holds: a typed number behaves alike in both.
    struct ReceiverBox
    {
        const char *box;
        std::function<QComboBox *()> entry;
        std::function<QStringList()> numbers;
    };
    std::vector<ReceiverBox> receiverBoxes()
    {
        return {{"the SMS page's box", [this] { return page->ui->cb_NewReceiver; }, [this] { return section(SSmsMobiles); }},
                {"the MMS page's box", [this] { return page->MmsPage()->ui->cb_Input; }, [this] { return mmsNumbers(); }}};
    }
};

QStringList MobilesOf(const FakeRequest &r)
{
    return r.field(u"mobiles"_s).split(u',', Qt::SkipEmptyParts);
}

// --- text -------------------------------------------------------------------------

TEST_F(SmsPage, CounterFollowsTheSegmentTable)
{
    newPage();
    const QList<std::pair<int, int>> table{{0, 0}, {70, 1}, {71, 2}, {134, 2}, {135, 3}, {201, 3}, {202, 4}, {300, 5}};
    for (const auto &[n, segments] : table) {
        page->ui->m_Content->setPlainText(QString(n, u'字'));
        EXPECT_EQ(page->ui->lb_content->text(), u"发送内容(共%1字)分%2段发送，最多可发送300字"_s.arg(n).arg(segments))
            << n;
        EXPECT_EQ(page->ui->m_Content->palette().color(QPalette::Text) == QColor(255, 0, 0), n > 70) << n;
    }
    // The short name the service appends counts for the segments, not for
    // the characters shown.
    ShowShortName = u"是"_s;
    UserInfo.setValue(u"公司简称"_s, u"ABCD"_s);
    page->ui->m_Content->setPlainText(QString(65, u'a'));
    EXPECT_EQ(page->ui->lb_content->text(), u"发送内容(共65字)分2段发送，最多可发送300字"_s);
    EXPECT_EQ(page->ui->lb_content->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(page->ui->m_Content->palette().color(QPalette::Text), QColor(255, 0, 0));
    page->ui->rb_OneToOne->setChecked(true);
    EXPECT_EQ(page->ui->lb_content->text(), u"发送内容(共65字)"_s);
    EXPECT_EQ(page->PanelText(1), u"编辑中"_s);
}

TEST_F(SmsPage, KeyFilterRefusesQuotesBracketsAndTheLimit)
{
    newPage();
    QTest::keyClicks(page->ui->m_Content, u"a\"b'c[d]e"_s);
    EXPECT_EQ(page->ui->m_Content->toPlainText(), u"abcde"_s);
    const auto boxes = TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 4);
    EXPECT_EQ(boxes[0].text, u"发送内容中使用引号请使用中文输入法状态下的！"_s);
    EXPECT_EQ(boxes[2].text, u"发送内容中使用中括号请使用中文输入法状态下的！"_s);

    page->ui->m_Content->setPlainText(QString(300, u'x'));
    page->ui->m_Content->moveCursor(QTextCursor::End);
    QTest::keyClicks(page->ui->m_Content, u"y"_s);
    EXPECT_EQ(page->ui->m_Content->toPlainText().size(), 300);
    EXPECT_EQ(TakeShownMessageBoxes().value(0).text, u"超过了最大发送字数！最大可发送300字"_s);
    QTest::keyClick(page->ui->m_Content, Qt::Key_Backspace);
    EXPECT_EQ(page->ui->m_Content->toPlainText().size(), 299);
}

// Tab leaves the text box, as in every other box of the page: it types no
// tab into the message (12 Tabs keep "共4字").
TEST_F(SmsPage, TabLeavesTheTextBox)
{
    newPage();
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    page->ui->m_Content->setPlainText(u"明天开会"_s);
    page->ui->m_Content->setFocus();
    ASSERT_TRUE(page->ui->m_Content->hasFocus());
    QTest::keyClick(page->ui->m_Content, Qt::Key_Tab);
    EXPECT_FALSE(page->ui->m_Content->hasFocus());
    for (int i = 0; i < 11; ++i)
        QTest::keyClick(page->ui->m_Content, Qt::Key_Tab);
    EXPECT_EQ(page->ui->m_Content->toPlainText(), u"明天开会"_s);
    EXPECT_TRUE(page->ui->lb_content->text().startsWith(u"发送内容(共4字)"_s)) << page->ui->lb_content->text().toStdString();
}

TEST_F(SmsPage, ContentCheckOfflineAndRefused)
{
    newPage();
    page->ui->m_Content->setPlainText(u"买发票"_s);
    ConnectState = u"脱机"_s;
    page->ui->b_Check->click();
    EXPECT_EQ(TakeShownMessageBoxes().value(0).text, u"离线状态不能检查内容合法性！"_s);
    EXPECT_EQ(service.requests(u"Api/CheckContent.aspx"_s).size(), 0);

    ConnectState = u"联机"_s;
    service.failNext(u"Api/CheckContent.aspx"_s, FakeFailure::resultCode(u"abc"_s, u"内容含有非法字符"_s));
    page->ui->b_Check->click();
    EXPECT_EQ(TakeShownMessageBoxes().value(0).text, u"内容含有非法字符"_s) << "a result that is no number is a refusal";
    page->ui->b_Check->click();
    EXPECT_EQ(TakeShownMessageBoxes().value(0).text, u"内容合法"_s);
}

// --- receivers --------------------------------------------------------------------

TEST_F(SmsPage, TypedNumbersAreTakenAtTheirLastDigit)
{
    newPage();
    auto *box = page->ui->cb_NewReceiver;
    box->setFocus();
    EXPECT_TRUE(box->currentText().isEmpty()) << "the hint goes when the box is entered";
    QTest::keyClicks(box, u"01381234567"_s);
    EXPECT_TRUE(section(SSmsMobiles).isEmpty()) << "11 characters beginning with 0 wait for the 12th";
    QTest::keyClicks(box, u"8"_s);
    EXPECT_EQ(section(SSmsMobiles), QStringList{u"13812345678"_s});
    EXPECT_EQ(section(SSmsNames), QStringList{QString()}) << "names stay parallel without a contact";
    EXPECT_TRUE(box->currentText().isEmpty());
    EXPECT_EQ(page->rcvtree->Text(page->rcvtree->GetFirst()), u"13812345678"_s) << "no empty brackets";

    // A number already there is only found and selected (the entry before
    // ended with Enter: a digit right after the add would have taken it
    // back into the box).
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClicks(box, u"13812345678"_s);
    EXPECT_EQ(section(SSmsMobiles).size(), 1);
    EXPECT_EQ(page->rcvtree->RootNodeCount(), 1u);
    EXPECT_TRUE(page->rcvtree->Selected(page->rcvtree->GetFirst()));
    EXPECT_EQ(page->PanelText(3), u"1"_s);
}

// A number the list holds already, typed again into either page's box, is
// not added twice and is said, after the edit; a digit typed right after it
// makes it no whole number, and nothing is said.
TEST_F(SmsPage, ANumberAlreadyOnTheListTypedAgainIsSaid)
{
    for (const ReceiverBox &b : receiverBoxes()) {
        SCOPED_TRACE(b.box);
        newPage();
        QComboBox *entry = b.entry();
        entry->setFocus();
        QTest::keyClicks(entry, u"13812345678"_s);
        QTest::keyClick(entry, Qt::Key_Return);
        QCoreApplication::processEvents();
        TakeShownMessageBoxes();
        QTest::keyClicks(entry, u"138-1234-5678"_s);
        EXPECT_TRUE(TakeShownMessageBoxes().isEmpty()) << "not inside the edit";
        QCoreApplication::processEvents();
        const auto shown = TakeShownMessageBoxes();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].text, u"“13812345678”已在接收号码中,没有再次添加"_s);
        EXPECT_EQ(shown[0].caption, u"添加号码"_s);
        EXPECT_EQ(b.numbers(), QStringList{u"13812345678"_s});
        // the next digit starts a number of its own
        QTest::keyClicks(entry, u"13812345679"_s);
        QTest::keyClick(entry, Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_TRUE(TakeShownMessageBoxes().isEmpty());
        EXPECT_EQ(b.numbers(), (QStringList{u"13812345678"_s, u"13812345679"_s}));
        // a digit after it takes it back into the box, unsaid
        QTest::keyClicks(entry, u"138123456781"_s);
        QCoreApplication::processEvents();
        EXPECT_TRUE(TakeShownMessageBoxes().isEmpty());
        EXPECT_EQ(entry->currentText(), u"138123456781"_s);
        EXPECT_EQ(b.numbers(), (QStringList{u"13812345678"_s, u"13812345679"_s}));
    }
}

// A typed number over an address book that cannot be read still goes in,
// without a name, and the box says why rather than leaving it for a number
// of no contact: after the keystroke, not inside it.
TEST_F(SmsPage, ATypedNumberOverARefusingAddressBookIsAddedAndTheErrorSaid)
{
    db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess()->ExecuteNonQuery(u"drop table 名片信息表"_s);
    newPage();
    TakeShownMessageBoxes();
    auto *box = page->ui->cb_NewReceiver;
    box->setFocus();
    QTest::keyClicks(box, u"13812345678"_s);
    EXPECT_EQ(section(SSmsMobiles), QStringList{u"13812345678"_s});
    EXPECT_EQ(section(SSmsNames), QStringList{QString()});
    EXPECT_TRUE(TakeShownMessageBoxes().isEmpty());
    QApplication::processEvents();
    const auto boxes = TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(boxes[0].text.contains(u"13812345678"_s)) << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.contains(u"名片信息表"_s)) << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.startsWith(u"通讯录无法读取，号码13812345678以空姓名加入，没有与黑名单比对："_s))
        << boxes[0].text.toStdString();
}

// A digit typed right after a number was taken takes it back into the box:
// "139111100049" typed in one go adds nobody, neither a new number nor by
// removing one that was there before; a number written with "+86", blanks
// or dashes is taken as its eleven digits.
TEST_F(SmsPage, ADigitTooManyTakesTheNumberBack)
{
    newPage();
    auto *box = page->ui->cb_NewReceiver;
    box->setFocus();
    QTest::keyClicks(box, u"1391111000"_s);
    QTest::keyClicks(box, u"4"_s);
    EXPECT_EQ(section(SSmsMobiles), QStringList{u"13911110004"_s}) << "eleven digits are a number";
    EXPECT_TRUE(box->currentText().isEmpty());
    QTest::keyClicks(box, u"9"_s);
    EXPECT_TRUE(section(SSmsMobiles).isEmpty());
    EXPECT_TRUE(section(SSmsNames).isEmpty());
    EXPECT_EQ(page->rcvtree->RootNodeCount(), 0u);
    EXPECT_EQ(page->PanelText(3), u"0"_s);
    EXPECT_EQ(box->currentText(), u"139111100049"_s);
    QTest::keyClicks(box, u"12"_s);
    EXPECT_TRUE(section(SSmsMobiles).isEmpty());
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(TakeShownMessageBoxes().value(0).text, u"“13911110004912”不是手机号码(有14位数字,手机号码是11位),没有添加到接收号码"_s);
    EXPECT_EQ(box->currentText(), u"13911110004912"_s) << "kept to be mended";
    EXPECT_TRUE(section(SSmsMobiles).isEmpty());

    // A receiver already there stays when the digit after it comes.
    box->lineEdit()->clear();
    QTest::keyClicks(box, u"13911110004"_s);
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_EQ(section(SSmsMobiles), QStringList{u"13911110004"_s});
    QTest::keyClicks(box, u"139111100049"_s);
    EXPECT_EQ(section(SSmsMobiles), QStringList{u"13911110004"_s});
    EXPECT_EQ(box->currentText(), u"139111100049"_s);

    // Written forms, each ended with Enter, and a landline the rule takes,
    // which waits for Enter since it has no fixed length.
    const struct
    {
        QString typed;
        QString number;
    } forms[] = {
        {u"+86 138 0000 0005"_s, u"13800000005"_s},
        {u"8613800000001"_s, u"13800000001"_s},
        {u"0086-138-0000-0006"_s, u"13800000006"_s},
        {u"138 0000 0003"_s, u"13800000003"_s},
        {u"010-12345678"_s, u"01012345678"_s},
    };
    for (const auto &f : forms) {
        box->lineEdit()->clear();
        QTest::keyClicks(box, f.typed);
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_EQ(section(SSmsMobiles).last(), f.number) << f.typed.toStdString();
        EXPECT_TRUE(box->currentText().isEmpty()) << f.typed.toStdString();
    }
    EXPECT_EQ(section(SSmsMobiles).size(), 6);
    EXPECT_EQ(section(SSmsNames).size(), 6);
    EXPECT_TRUE(TakeShownMessageBoxes().isEmpty());
}

// A number of the group "黑名单" reaches neither page unasked: a list pasted
// (through the menu or into the box) or loaded from a file leaves it out and
// counts it, on the SMS page and the MMS page alike; a number typed alone is
// asked about, 否 (the default) leaving it out. The service gets the rest.
TEST_F(SmsPage, BlacklistedNumbersReachNoPageUnasked)
{
    addContact(u"黑一"_s, u"139-0000-0008"_s, u"黑名单"_s);
    addContact(u"黑二"_s, u"13900000009"_s, u"黑名单"_s);
    addContact(u"白"_s, u"13900000001"_s, u"同事"_s);
    const QString list = u"13900000001\r\n139 0000 0008\r\n+86 139 0000 0009\r\n13900000002"_s;
    const QString file = folder.path() + u"号码.txt"_s;
    writeFile(file, list.toUtf8());
    const auto sms = [this] { return section(SSmsMobiles); };
    const auto mms = [this] { return mmsNumbers(); };
    // every box shown until one is
    const auto awaitBoxes = [] {
        QList<ShownMessageBox> shown;
        EXPECT_TRUE(waitUntil([&] {
            shown += TakeShownMessageBoxes();
            return !shown.isEmpty() && RunningWorkers() == 0;
        }));
        return shown;
    };

    const struct
    {
        const char *road;
        std::function<void()> load;
        std::function<QStringList()> numbers;
    } lists[] = {
        {"the SMS page's paste",
         [&] {
             QApplication::clipboard()->setText(list);
             page->ui->N8->trigger();
         },
         sms},
        {"the SMS page's box",
         [&] {
             page->ui->cb_NewReceiver->setFocus();
             page->ui->cb_NewReceiver->setEditText(list);
         },
         sms},
        {"the SMS page's file",
         [&] {
             PushFileDialogAnswer(file);
             page->ui->b_Load->click();
         },
         sms},
        {"the MMS page's paste",
         [&] {
             QApplication::clipboard()->setText(list);
             page->MmsPage()->ui->mi_MmsPast->trigger();
         },
         mms},
        {"the MMS page's file",
         [&] {
             PushFileDialogAnswer(file);
             page->MmsPage()->ui->mi_MmsGet->trigger();
         },
         mms},
    };
    for (const auto &c : lists) {
        SCOPED_TRACE(c.road);
        newPage();
        TakeShownMessageBoxes();
        c.load();
        const auto boxes = awaitBoxes();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].text, u"已载入2个号码,2个未载入:2个在黑名单中"_s);
        EXPECT_EQ(c.numbers(), (QStringList{u"13900000001"_s, u"13900000002"_s}));
    }

    // What the SMS page holds now goes out without the blacklist's numbers.
    newPage();
    QApplication::clipboard()->setText(list);
    page->ui->N8->trigger();
    awaitBoxes();
    page->ui->m_Content->setPlainText(u"通知"_s);
    send();
    QStringList sent;
    for (const auto &r : service.requests(u"api/send.aspx"_s))
        sent += MobilesOf(r);
    EXPECT_EQ(sent, (QStringList{u"13900000001"_s, u"13900000002"_s}));

    // Typed alone, in either page's box, it is asked about after the edit.
    for (const ReceiverBox &b : receiverBoxes()) {
        SCOPED_TRACE(b.box);
        newPage();
        TakeShownMessageBoxes();
        QComboBox *entry = b.entry();
        entry->setFocus();
        PushMessageBoxAnswer(QMessageBox::No);
        QTest::keyClicks(entry, u"13900000009"_s);
        auto shown = awaitBoxes();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].text, u"“13900000009”在黑名单中,是否仍然添加到接收号码?"_s);
        EXPECT_EQ(shown[0].caption, u"添加号码"_s);
        EXPECT_EQ(shown[0].defaultButton, QMessageBox::No);
        EXPECT_TRUE(b.numbers().isEmpty());
        // a number not on the blacklist goes in without a word
        QTest::keyClicks(entry, u"13900000002"_s);
        QTest::keyClick(entry, Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_EQ(b.numbers(), QStringList{u"13900000002"_s});
        EXPECT_TRUE(TakeShownMessageBoxes().isEmpty());
        // 是 adds it, as written
        PushMessageBoxAnswer(QMessageBox::Yes);
        QTest::keyClicks(entry, u"139-0000-0008"_s);
        shown = awaitBoxes();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].text, u"“13900000008”在黑名单中,是否仍然添加到接收号码?"_s);
        EXPECT_EQ(b.numbers(), (QStringList{u"13900000002"_s, u"13900000008"_s}));
        // a digit typed after it made no whole number: nothing is asked
        QTest::keyClicks(entry, u"139000000091"_s);
        QCoreApplication::processEvents();
        EXPECT_TRUE(TakeShownMessageBoxes().isEmpty());
        EXPECT_EQ(b.numbers(), (QStringList{u"13900000002"_s, u"13900000008"_s}));
    }
}

// What the box cannot take is named: at Enter, on leaving the box, and when
// a pasted list holds nothing it can take.
TEST_F(SmsPage, EntriesTheBoxRefusesAreNamed)
{
    newPage();
    auto *box = page->ui->cb_NewReceiver;
    // each with why the rule takes it for no number
    const struct
    {
        QString entry;
        QString why;
    } refused[] = {
        {u"1391111000"_s, u"只有10位数字,手机号码是11位"_s},
        {u"abc123"_s, u"含有“a”,号码只能由数字写成"_s},
        {u"12800000001"_s, u"没有以“12”开头的手机号码"_s},
        {u"+1 415 555 0100"_s, u"只收中国大陆的号码(+86),外地号码请写成以0开头"_s},
        {u"86 1380000016"_s, u"86之后只有10位数字,手机号码是11位"_s},
        // in the contact editor's words, never a receiver "0086…"
        {u"0086 139-8888-40"_s, u"0086之后只有9位数字,手机号码是11位"_s},
        {u"(0086)139888800"_s, u"0086之后只有9位数字,手机号码是11位"_s},
        {u"086-139888800"_s, u"086之后只有9位数字,手机号码是11位"_s},
    };
    for (const auto &[entry, why] : refused) {
        box->setFocus();
        box->lineEdit()->clear();
        QTest::keyClicks(box, entry);
        QTest::keyClick(box, Qt::Key_Return);
        const auto boxes = TakeShownMessageBoxes();
        ASSERT_EQ(boxes.size(), 1) << entry.toStdString();
        EXPECT_EQ(boxes[0].text, u"“%1”不是手机号码(%2),没有添加到接收号码"_s.arg(entry, why));
        EXPECT_EQ(box->currentText(), entry);
    }
    EXPECT_TRUE(section(SSmsMobiles).isEmpty());

    // Leaving the box with an entry it refuses names it once.
    box->setFocus();
    box->lineEdit()->clear();
    QTest::keyClicks(box, u"1391111000"_s);
    page->ui->m_Content->setFocus();
    QCoreApplication::processEvents(); // the box is read once the focus has moved
    EXPECT_EQ(TakeShownMessageBoxes().value(0).text, u"“1391111000”不是手机号码(只有10位数字,手机号码是11位),没有添加到接收号码"_s);
    EXPECT_EQ(box->currentText(), u"1391111000"_s);
    box->setFocus();
    page->ui->m_Content->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(TakeShownMessageBoxes().isEmpty());
    // Leaving it with a whole number takes it.
    box->setFocus();
    box->lineEdit()->clear();
    QTest::keyClicks(box, u"010-12345678"_s);
    page->ui->m_Content->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(section(SSmsMobiles), QStringList{u"01012345678"_s});
    EXPECT_EQ(box->currentText(), u"在此输入新号码"_s);

    // A pasted list of nothing it can take: each entry named, the box empty.
    QApplication::clipboard()->setText(u"a;b,c d"_s);
    box->setFocus();
    box->lineEdit()->clear();
    QTest::keySequence(box->lineEdit(), QKeySequence::Paste);
    EXPECT_TRUE(box->currentText().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !page->ui->p_Stats->isVisibleTo(page.get()); }));
    const auto boxes = TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, u"已载入0个号码,3个未载入:3个不是手机号码\n“a”(含有“a”,号码只能由数字写成)\n"
                                "“b”(含有“b”,号码只能由数字写成)\n“c d”(含有“c”,号码只能由数字写成)"_s);
    EXPECT_EQ(section(SSmsMobiles), QStringList{u"01012345678"_s});
}

// A list pasted into the box adds every number in it, as "粘贴" does, and
// names the entries it refuses.
TEST_F(SmsPage, AListPastedIntoTheBoxAddsEveryNumber)
{
    newPage();
    auto *box = page->ui->cb_NewReceiver;
    QApplication::clipboard()->setText(
        u"13800000001\r\n+86 139 0000 0002, 138-0000-0003;张三 13700000004\r\nabc\r\n139111100049\r\n13800000001"_s);
    box->setFocus();
    QTest::keySequence(box->lineEdit(), QKeySequence::Paste);
    EXPECT_TRUE(box->currentText().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return section(SSmsMobiles).size() == 4; }));
    ASSERT_TRUE(waitUntil([&] { return !page->ui->p_Stats->isVisibleTo(page.get()); }));
    EXPECT_EQ(section(SSmsMobiles),
              (QStringList{u"13700000004"_s, u"13800000001"_s, u"13800000003"_s, u"13900000002"_s}));
    EXPECT_EQ(section(SSmsNames).size(), 4);
    EXPECT_EQ(page->rcvtree->RootNodeCount(), 4u);
    EXPECT_EQ(TakeShownMessageBoxes().value(0).text,
              u"已载入4个号码,3个未载入:2个不是手机号码,1个重复号码\n“139111100049”(有12位数字,手机号码是11位)\n"
                "“abc”(含有“a”,号码只能由数字写成)"_s);

    // One number pasted is taken at once and shown.
    QApplication::clipboard()->setText(u"+86 135 0000 0005"_s);
    QTest::keySequence(box->lineEdit(), QKeySequence::Paste);
    EXPECT_EQ(section(SSmsMobiles).last(), u"13500000005"_s);
    EXPECT_TRUE(box->currentText().isEmpty());
    // A piece of a number pasted waits for the rest.
    QApplication::clipboard()->setText(u"138"_s);
    QTest::keySequence(box->lineEdit(), QKeySequence::Paste);
    QTest::keyClicks(box, u"00000006"_s);
    EXPECT_EQ(section(SSmsMobiles).last(), u"13800000006"_s);
    EXPECT_TRUE(TakeShownMessageBoxes().isEmpty());
}

TEST_F(SmsPage, DroppedGroupSkipsBlacklistAndPresentNumbers)
{
    addContact(u"张三"_s, u"13900000001"_s, u"同事"_s);
    addContact(u"李四"_s, u"13900000002"_s, u"同事"_s);
    addContact(u"王五"_s, u"139-0000-0003"_s, u"同事"_s);
    addContact(u"黑"_s, u"13900000004"_s, u"同事"_s);
    addContact(u"黑"_s, u"13900000004"_s, u"黑名单"_s);
    addContact(u"在"_s, u"13900000005"_s, u"同事"_s);
    addContact(u"组员"_s, u"13900000006"_s, u"同事\\一组"_s);
    newPage();
    page->ui->cb_NewReceiver->setFocus();
    QTest::keyClicks(page->ui->cb_NewReceiver, u"13900000005"_s);
    EXPECT_EQ(page->rcvtree->Text(page->rcvtree->GetFirst()), u"13900000005(在)"_s);

    QTreeWidget groups;
    FillDraggedGroups(groups);
    ASSERT_TRUE(page->rcvtree->OnDragDrop);
    TDropEffect effect{Qt::CopyAction};
    page->rcvtree->OnDragDrop(page->rcvtree, &groups, nullptr, {}, {}, {}, effect, dmOnNode);

    // the group's line: how many came, how many did not and why
    EXPECT_EQ(TakeShownMessageBoxes().value(0).text, u"已载入4个号码,1个未载入:1个在黑名单中"_s);
    PNode node = page->rcvtree->GetNextSibling(page->rcvtree->GetFirst());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(page->rcvtree->Text(node), u"同事(4)"_s);
    EXPECT_EQ(page->rcvtree->ChildCount(node), 4u) << "3 numbers and the sub-group";
    PNode subNode = page->rcvtree->GetLastChild(node);
    EXPECT_EQ(page->rcvtree->Text(subNode), u"一组(1)"_s);
    EXPECT_EQ(section(SSmsMobiles), (QStringList{u"13900000005"_s, u"13900000001"_s, u"13900000002"_s,
                                                 u"13900000003"_s, u"13900000006"_s}));
    EXPECT_EQ(section(SSmsNames), (QStringList{u"在"_s, u"张三"_s, u"李四"_s, u"王五"_s, u"组员"_s}));

    // Deleting a number below the group lowers every caption above it.
    PNode member = page->rcvtree->GetFirstChild(subNode);
    page->rcvtree->SetSelected(member, true);
    page->ui->mi_ReceiversDelete->trigger();
    EXPECT_EQ(page->rcvtree->Text(node), u"同事(3)"_s);
    EXPECT_EQ(page->rcvtree->Text(subNode), u"一组(0)"_s);
    EXPECT_EQ(section(SSmsMobiles).size(), 4);
    EXPECT_EQ(section(SSmsNames).size(), 4);
}

// Receivers dragged out of the list go as copies: another program taking
// the drag as a move must not empty the list behind the page's numbers.
TEST_F(SmsPage, ReceiversDraggedOutOfTheListStayOnIt)
{
    newPage();
    page->ui->cb_NewReceiver->setFocus();
    QTest::keyClicks(page->ui->cb_NewReceiver, u"13900000001"_s);
    QTest::keyClick(page->ui->cb_NewReceiver, Qt::Key_Return);
    QTest::keyClicks(page->ui->cb_NewReceiver, u"13900000002"_s);
    ASSERT_EQ(section(SSmsMobiles).size(), 2);
    page->rcvtree->resize(300, 200);

    Qt::DropActions offered;
    int drags = 0;
    vq::TDragLoop::Current() = [&](QObject *, QMimeData *data, Qt::DropActions allowed, Qt::DropAction,
                                   const QPixmap &, const QPoint &) {
        std::unique_ptr<QMimeData> owned(data);
        ++drags;
        offered = allowed;
        // a program that takes whatever it may as a move
        return (allowed & Qt::MoveAction) ? Qt::MoveAction : Qt::CopyAction;
    };
    PNode first = page->rcvtree->GetFirst();
    const QPoint start = page->rcvtree->GetDisplayRect(first, NoColumn, true, false).center();
    QWidget *viewport = page->rcvtree->viewport();
    QMouseEvent press(QEvent::MouseButtonPress, start, viewport->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    const QPoint away = start + QPoint(0, 3 * QApplication::startDragDistance());
    QMouseEvent move(QEvent::MouseMove, away, viewport->mapToGlobal(away), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    vq::TDragLoop::Current() = nullptr;

    ASSERT_EQ(drags, 1);
    EXPECT_FALSE(offered & Qt::MoveAction);
    EXPECT_EQ(page->rcvtree->RootNodeCount(), 2u);
    EXPECT_EQ(section(SSmsMobiles), (QStringList{u"13900000001"_s, u"13900000002"_s}));
}

TEST_F(SmsPage, FindDialogSelectsOrSaysNotThere)
{
    newPage();
    paste({u"13800000001"_s, u"13800000002"_s});
    QString typed = u" 13800000002 "_s;
    const auto previous = compose::SetDialogRunner([&](QDialog &dlg) {
        EXPECT_EQ(dlg.windowTitle(), u"接收号码查询"_s);
        dlg.findChild<QLineEdit *>(u"edtFind"_s)->setText(typed);
        return int(QDialog::Accepted);
    });
    page->ui->N9->trigger();
    PNode second = page->rcvtree->GetNextSibling(page->rcvtree->GetFirst());
    EXPECT_TRUE(page->rcvtree->Selected(second));
    EXPECT_EQ(second->CheckState, csCheckedNormal);
    EXPECT_TRUE(TakeShownMessageBoxes().isEmpty());
    typed = u"13999999999"_s;
    page->ui->N9->trigger();
    EXPECT_EQ(TakeShownMessageBoxes().value(0).text, u"接收号码清单没有此号码!"_s);
    compose::SetDialogRunner(previous);
}

TEST_F(SmsPage, PastedNumbersOnceEachAndClearing)
{
    newPage();
    paste({u"13800000001"_s, u"a 13800000002 b"_s, u"13800000001"_s, u"12345"_s});
    EXPECT_EQ(section(SSmsMobiles), (QStringList{u"13800000001"_s, u"13800000002"_s}));
    EXPECT_EQ(section(SSmsNames).size(), 2);
    EXPECT_FALSE(page->ui->p_Stats->isVisible());
    page->ui->m_Content->setPlainText(u"text"_s);
    page->ui->mi_ClearContent->trigger();
    EXPECT_TRUE(page->ui->m_Content->toPlainText().isEmpty());
    EXPECT_EQ(section(SSmsMobiles).size(), 2);
    page->ui->b_ClearMobile->click();
    EXPECT_TRUE(section(SSmsMobiles).isEmpty());
    EXPECT_EQ(page->rcvtree->RootNodeCount(), 0u);
}

// "载入号码" reads a file as the address book's "载入号码" reads it (the
// cells of a workbook) and says a file it cannot read, adding nothing.
TEST_F(SmsPage, ALoadedFileIsReadAsTheAddressBookReadsItAndAReadErrorIsSaid)
{
    newPage();
    auto load = [&](const QString &file) {
        PushFileDialogAnswer(file);
        page->ui->b_Load->click();
        ASSERT_TRUE(waitUntil([] { return RunningWorkers() == 0; }));
        QCoreApplication::processEvents();
    };
    const QString workbook = folder.path() + u"号码.xlsx"_s;
    QString error;
    ASSERT_TRUE(db::writeWorkbook(workbook, u"Sheet1"_s, {u"号码"_s}, {{u"13800000003"_s}, {u"13800000004"_s}}, &error))
        << error.toStdString();
    TakeShownMessageBoxes();
    load(workbook);
    EXPECT_EQ(section(SSmsMobiles), (QStringList{u"13800000003"_s, u"13800000004"_s}));
    EXPECT_TRUE(TakeShownMessageBoxes().isEmpty());

    // a number the file writes again, however written, is told
    const QString text = folder.path() + u"六个.txt"_s;
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(u"13988880011\r\n+86 139 8888 0012\r\n１３９８８８８００１３\r\n13988880014\r\n"
                u"13988880015\r\n(0086)13988880011\r\n"_s.toUtf8());
    }
    load(text);
    EXPECT_EQ(section(SSmsMobiles).size(), 7);
    EXPECT_EQ(TakeShownMessageBoxes().value(0).text, u"已载入5个号码,1个未载入:1个重复号码"_s);
    page->ui->b_ClearMobile->click();
    load(workbook);
    TakeShownMessageBoxes();

    const QString broken = folder.path() + u"坏.xlsx"_s;
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("no workbook 13800000005");
    }
    load(broken);
    const auto boxes = TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.contains(u"坏.xlsx"_s)) << boxes[0].text.toStdString();
    EXPECT_EQ(boxes[0].caption, u"载入号码"_s);
    EXPECT_EQ(section(SSmsMobiles), (QStringList{u"13800000003"_s, u"13800000004"_s}));
}

// A load counts the numbers the list held already beside what it left out
// for other reasons: the same file loaded again adds nothing and says so.
TEST_F(SmsPage, ALoadCountsTheNumbersAlreadyOnTheList)
{
    newPage();
    const QString file = folder.path() + u"五个.txt"_s;
    writeFile(file, "13988880021\r\n13988880022\r\n13988880023\r\n13988880024\r\n13988880025\r\nabc 1234567\r\n");
    const QString three = folder.path() + u"三个.txt"_s;
    writeFile(three, "13988880025\r\n13988880026\r\n13988880027\r\n");
    struct
    {
        QString file;
        int listed;
        QString said;
    } loads[] = {
        {file, 5, u"已载入5个号码,1个未载入:1个不是手机号码\n“abc 1234567”(含有“a”,号码只能由数字写成)"_s},
        {file, 5,
         u"已载入0个号码,6个未载入:1个不是手机号码,5个已在列表中\n“abc 1234567”(含有“a”,号码只能由数字写成)"_s},
        {three, 7, u"已载入2个号码,1个未载入:1个已在列表中"_s},
    };
    TakeShownMessageBoxes();
    for (const auto &load : loads) {
        SCOPED_TRACE(load.said.toStdString());
        PushFileDialogAnswer(load.file);
        page->ui->b_Load->click();
        ASSERT_TRUE(waitUntil([&] { return RunningWorkers() == 0 && !page->ui->b_StopLoad->isVisible(); }));
        const auto boxes = TakeShownMessageBoxes();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].text, load.said);
        EXPECT_EQ(section(SSmsMobiles).size(), load.listed);
        EXPECT_EQ(page->rcvtree->RootNodeCount(), unsigned(load.listed));
    }
}

// A load of a sheet with a name column names its refused numbers first,
// each with why, on the SMS page and on the MMS page: the name cells (they
// hold digits too) come after them and never hide them.
TEST_F(SmsPage, ALoadNamesItsRefusedNumbersBeforeItsNameCells)
{
    QByteArray csv = "姓名,手机号码\r\n";
    for (int i = 1; i <= 11; ++i)
        csv += QStringLiteral("客户W%1,1391111%2\r\n").arg(i).arg(i, 3, 10, QChar(u'0')).toUtf8();
    csv += "客户W12,13900000001\r\n";
    const QString file = folder.path() + u"客户.csv"_s;
    writeFile(file, csv);
    QString said = u"已载入1个号码,23个未载入:23个不是手机号码"_s;
    for (int i = 1; i <= 10; ++i)
        said += u"\n“1391111%1”(只有10位数字,手机号码是11位)"_s.arg(i, 3, 10, QChar(u'0'));
    said += u"等"_s;
    const struct
    {
        const char *page;
        std::function<void()> load;
    } pages[] = {
        {"the SMS page", [&] { page->ui->b_Load->click(); }},
        {"the MMS page", [&] { page->MmsPage()->ui->mi_MmsGet->trigger(); }},
    };
    for (const auto &p : pages) {
        SCOPED_TRACE(p.page);
        newPage();
        TakeShownMessageBoxes();
        PushFileDialogAnswer(file);
        p.load();
        QList<ShownMessageBox> boxes;
        ASSERT_TRUE(waitUntil([&] {
            boxes += TakeShownMessageBoxes();
            return !boxes.isEmpty() && RunningWorkers() == 0;
        }));
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].text, said);
    }
}

// The end box of a load says, below its counts, what the read of a workbook
// took other than the file holds; a load with nothing left out says it too.
TEST_F(SmsPage, ALoadSaysWhatTheReadTookOtherThanTheWorkbookHolds)
{
    newPage();
    const QString noted = folder.path() + u"截断.xlsx"_s;
    test::xlsx::writeNotedWorkbook(noted, {u"13800000001"_s, u"13800000002"_s, u"13800000001"_s});
    TakeShownMessageBoxes();
    PushFileDialogAnswer(noted);
    page->ui->b_Load->click();
    ASSERT_TRUE(waitUntil([&] { return RunningWorkers() == 0 && !page->ui->b_StopLoad->isVisible(); }));
    auto boxes = TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, u"已载入2个号码,1个未载入:1个重复号码\n"_s + test::xlsx::NotedWorkbookNotes);
    EXPECT_EQ(boxes[0].caption, u"载入号码"_s);
    EXPECT_EQ(section(SSmsMobiles), (QStringList{u"13800000001"_s, u"13800000002"_s}));

    page->ui->b_ClearMobile->click();
    test::xlsx::writeNotedWorkbook(noted, {u"13800000003"_s});
    PushFileDialogAnswer(noted);
    page->ui->b_Load->click();
    ASSERT_TRUE(waitUntil([&] { return RunningWorkers() == 0 && !page->ui->b_StopLoad->isVisible(); }));
    boxes = TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, u"已载入1个号码\n"_s + test::xlsx::NotedWorkbookNotes);
}

// A load shows how far it read and a 停止 that ends it: nothing of it is
// kept or told, and the page loads again afterwards.
TEST_F(SmsPage, ALoadShowsItsFigureAndItsStopKeepsNothing)
{
    newPage();
    QByteArray lines;
    for (int i = 0; i < 30000; ++i)
        lines += QByteArray::number(13900000000LL + i) + "\r\n";
    const QString file = folder.path() + u"三万.txt"_s;
    writeFile(file, lines);
    TakeShownMessageBoxes();
    {
        // the read waits after its first ten thousand lines
        ReadGate gate(1);
        PushFileDialogAnswer(file);
        page->ui->b_Load->click();
        ASSERT_TRUE(waitUntil([&] { return gate.Reached(); }));
        EXPECT_TRUE(page->ui->p_Stats->isVisible());
        EXPECT_TRUE(page->ui->b_StopLoad->isVisible());
        EXPECT_FALSE(page->ui->b_Load->isEnabled());
        EXPECT_TRUE(waitUntil([&] { return page->ui->p_Stats->text() == u"正在加载,数据请稍后...\n已读取10000行"_s; }))
            << page->ui->p_Stats->text().toStdString();
        page->ui->b_StopLoad->click();
        EXPECT_FALSE(page->ui->p_Stats->isVisible());
        EXPECT_FALSE(page->ui->b_StopLoad->isVisible());
        EXPECT_TRUE(page->ui->b_Load->isEnabled());
        gate.Open();
        ASSERT_TRUE(waitUntil([] { return RunningWorkers() == 0; }));
        EXPECT_EQ(gate.Rows(), 2); // no piece read after the stop
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(section(SSmsMobiles).isEmpty());
    EXPECT_EQ(page->rcvtree->RootNodeCount(), 0u);
    EXPECT_TRUE(TakeShownMessageBoxes().isEmpty());

    PushFileDialogAnswer(file);
    page->ui->b_Load->click();
    ASSERT_TRUE(waitUntil([&] { return RunningWorkers() == 0 && !page->ui->b_StopLoad->isVisible(); }));
    EXPECT_EQ(section(SSmsMobiles).size(), 30000);
    EXPECT_EQ(page->rcvtree->RootNodeCount(), 30000u);
    EXPECT_TRUE(TakeShownMessageBoxes().isEmpty());
}

// A load that runs out of memory is said naming the file, never by the
// exception's own name; the page adds nothing and loads again.
TEST_F(SmsPage, AFailedAllocationInALoadIsSaidNamingTheFile)
{
    newPage();
    const QString file = folder.path() + u"号码.txt"_s;
    writeFile(file, "13988880031\r\n13988880032\r\n");
    TakeShownMessageBoxes();
    {
        FailingAllocation failing(0);
        PushFileDialogAnswer(file);
        page->ui->b_Load->click();
        ASSERT_TRUE(waitUntil([&] { return RunningWorkers() == 0 && page->ui->b_Load->isEnabled(); }));
    }
    const auto boxes = TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.contains(QDir::toNativeSeparators(file))) << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.contains(u"内存不足"_s)) << boxes[0].text.toStdString();
    EXPECT_FALSE(boxes[0].text.contains(u"alloc"_s)) << boxes[0].text.toStdString();
    EXPECT_EQ(boxes[0].caption, u"载入号码"_s);
    EXPECT_FALSE(page->ui->p_Stats->isVisible());
    EXPECT_TRUE(section(SSmsMobiles).isEmpty());
}

TEST_F(SmsPage, PreviewAndSaveToGroup)
{
    addContact(u"张三"_s, u"13900000001"_s, u"同事"_s);
    newPage();
    paste({u"13900000001"_s, u"13900000002"_s});
    page->ui->m_Content->setPlainText(u"{姓名}好"_s);
    QUrl opened;
    {
        vq::test::OutsideStartRecorder outside;
        page->ui->mi_ReceiversPreview->trigger();
        opened = outside.takeAddresses().value(0);
    }
    EXPECT_TRUE(opened.toLocalFile().endsWith(u"preview.txt"_s)) << opened.toString().toStdString();
    EXPECT_EQ(ReadBytes(opened.toLocalFile()), "13900000001\t\xd5\xc5\xc8\xfd\xba\xc3\r\n13900000002\t{\xd0\xd5\xc3\xfb}\xba\xc3");

    saveToGroup(u"客户\\新"_s);
    EXPECT_EQ(TakeShownMessageBoxes().value(0).text, u"读入2个号码,新增2个,0个已在组中"_s);
    QStringList saved;
    db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess()->ReadColumns(
        u"select 手机号码 from 名片信息表 where 类别='客户\\新' order by 手机号码"_s, {&saved});
    EXPECT_EQ(saved, (QStringList{u"13900000001"_s, u"13900000002"_s}));
    EXPECT_FALSE(QFile::exists(folder.file(u"temp.txt"_s)));
}

// "保存号码到通讯录" writes on a worker: while another connection holds the
// address book's write lock the page goes on (the busy panel tells the save,
// the command waits for its end, receivers can be added), and what it saves
// is the receivers it was given, in one go when the lock is free.
TEST_F(SmsPage, SaveToGroupWaitsOnAWorkerAndTheWindowGoesOn)
{
    addContact(u"张三"_s, u"13900000001"_s, u"客户"_s);
    newPage();
    paste({u"13900000001"_s, u"13900000002"_s, u"13900000003"_s});
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(db::TVqDBHelper::Instance()->Data()->FileName()).constData(), &other),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    compose::SetGroupPicker([](QWidget *, QString &path) {
        path = u"客户"_s;
        return true;
    });
    QAction *save = page->findChild<QAction *>(u"N16"_s);
    save->trigger();
    compose::SetGroupPicker({});
    EXPECT_FALSE(save->isEnabled());
    auto *busy = page->findChild<QLabel *>(u"p_Stats"_s);
    EXPECT_TRUE(busy->isVisibleTo(page.get()));
    EXPECT_EQ(busy->text(), u"正在保存号码到通讯录(0/3),请稍后..."_s);
    bool ticked = false;
    QTimer::singleShot(50, page.get(), [&] { ticked = true; });
    EXPECT_TRUE(waitUntil([&] { return ticked; }, 10000)) << "the window answers while the save waits";
    QApplication::clipboard()->setText(u"13900000009"_s);
    page->findChild<QAction *>(u"N8"_s)->trigger();
    ASSERT_TRUE(waitUntil([&] { return section(SSmsMobiles).size() == 4; }));
    // the scan's end leaves the save's panel
    EXPECT_TRUE(busy->isVisibleTo(page.get()));
    EXPECT_EQ(busy->text(), u"正在保存号码到通讯录(0/3),请稍后..."_s);
    EXPECT_TRUE(TakeShownMessageBoxes().isEmpty());
    EXPECT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    ASSERT_TRUE(waitUntil([&] { return save->isEnabled() && RunningWorkers() == 0; }));
    const auto boxes = TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    // 张三's number was in the group
    EXPECT_EQ(boxes[0].text, u"读入3个号码,新增2个,1个已在组中"_s);
    EXPECT_FALSE(busy->isVisibleTo(page.get()));
    QStringList saved;
    db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess()->ReadColumns(
        u"select 姓名 & '/' & 手机号码 from 名片信息表 where 类别='客户' order by 记录编号"_s, {&saved});
    EXPECT_EQ(saved, (QStringList{u"张三/13900000001"_s, u"/13900000002"_s, u"/13900000003"_s}));
    EXPECT_FALSE(QFile::exists(folder.file(u"temp.txt"_s)));
}

// The page's commands that read or write the address book, over a
// "data.mdb" that refuses them: the refusal is told in an error box and the
// page goes on with its receivers (without the table at all, the preview has
// nothing to fill in and shows the texts as typed).
TEST_F(SmsPage, CommandsOverARefusingAddressBookShowTheErrorAndThePageGoesOn)
{
    const QString data = db::TVqDBHelper::Instance()->Data()->FileName();
    const QByteArray pristine = ReadBytes(data);
    ASSERT_FALSE(pristine.isEmpty());
    auto sql = [&](const char *statement) { vq::test::execSql(data, QString::fromUtf8(statement)); };
    const struct
    {
        const char *refusal;
        std::function<void()> make;
        QString named; // in the error's text
    } refusals[] = {
        {"no table of contacts", [&] { sql("DROP TABLE 名片信息表"); }, u"名片信息表"_s},
        {"no number column", [&] { sql("ALTER TABLE 名片信息表 RENAME COLUMN 手机号码 TO 旧号码"); }, u"手机号码"_s},
        {"a damaged file", [&] { writeFile(data, QByteArray(4096, 'x')); }, u"data.mdb"_s},
    };
    const struct
    {
        const char *command;
        QAction *Ui::TVqSmsSender::*item;
    } commands[] = {
        {"texts preview", &Ui::TVqSmsSender::mi_ReceiversPreview},
        {"numbers saved to a group", &Ui::TVqSmsSender::N16},
    };
    vq::test::OutsideStartRecorder outside;
    compose::SetGroupPicker([](QWidget *, QString &path) {
        path = u"客户"_s;
        return true;
    });
    for (const auto &command : commands) {
        for (const auto &refusal : refusals) {
            SCOPED_TRACE(std::string(command.command) + " over " + refusal.refusal);
            page.reset();
            for (const char *suffix : {"-wal", "-shm"})
                QFile::remove(data + QLatin1StringView(suffix));
            writeFile(data, pristine);
            addContact(u"张三"_s, u"13900000001"_s, u"同事"_s);
            refusal.make();
            newPage();
            paste({u"13900000001"_s, u"13900000002"_s});
            page->ui->m_Content->setPlainText(u"{姓名}好"_s);
            outside.take();
            TakeShownMessageBoxes();

            ((*page->ui).*command.item)->trigger();
            // the save ends on its worker
            ASSERT_TRUE(waitUntil([&] { return page->ui->N16->isEnabled() && RunningWorkers() == 0; }));

            const auto boxes = TakeShownMessageBoxes();
            const QUrl opened = outside.takeAddresses().value(0);
            const bool nothingToRead = command.item == &Ui::TVqSmsSender::mi_ReceiversPreview &&
                                       refusal.named == u"名片信息表"_s;
            if (nothingToRead) {
                EXPECT_TRUE(boxes.isEmpty());
                EXPECT_EQ(ReadBytes(opened.toLocalFile()), "13900000001\t{\xd0\xd5\xc3\xfb}\xba\xc3\r\n"
                                                           "13900000002\t{\xd0\xd5\xc3\xfb}\xba\xc3");
            } else {
                ASSERT_EQ(boxes.size(), 1);
                EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
                EXPECT_TRUE(boxes[0].text.contains(refusal.named)) << boxes[0].text.toStdString();
                EXPECT_TRUE(opened.isEmpty());
            }
            EXPECT_FALSE(QFile::exists(folder.file(u"temp.txt"_s)));
            // the page goes on with what it held
            EXPECT_EQ(section(SSmsMobiles), (QStringList{u"13900000001"_s, u"13900000002"_s}));
            page->ui->mi_ClearContent->trigger();
            EXPECT_TRUE(page->ui->m_Content->toPlainText().isEmpty());
        }
    }
    compose::SetGroupPicker({});
}

// --- the send job ---------------------------------------------------------------

TEST_F(SmsPage, FourHundredFiftyReceiversInThreeRequests)
{
    newPage();
    const QStringList mobiles = TestMobiles(450);
    paste(mobiles);
    page->ui->m_Content->setPlainText(u"  会议通知 明天九点  "_s);
    send();

    const auto requests = service.requests(u"api/send.aspx"_s);
    ASSERT_EQ(requests.size(), 3);
    const QList<int> sizes{200, 200, 50};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(requests[i].fieldNames(), (QStringList{u"username"_s, u"password"_s, u"content"_s, u"mobiles"_s}));
        EXPECT_EQ(MobilesOf(requests[i]).size(), sizes[i]);
        EXPECT_EQ(requests[i].field(u"content"_s), u"会议通知 明天九点"_s);
    }
    EXPECT_EQ(column(u"select 手机号码 from 短信发送表"_s), mobiles);
    EXPECT_EQ(column(u"select distinct 提交时间 from 短信发送表"_s).size(), 1);
    EXPECT_EQ(column(u"select distinct 段数 from 短信发送表"_s), QStringList{u"1"_s});
    EXPECT_EQ(column(u"select distinct 短信模式 from 短信发送表"_s), QStringList{u"一对多"_s});
    const auto boxes = TakeShownMessageBoxes();
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_EQ(boxes.last().text, u"发送短信完毕: \r\r共成功发送450条短信\r\r是否查看详细信息？"_s);
    EXPECT_FALSE(TVqSmsLog::ISLogCatchExists());
    EXPECT_EQ(page->PanelText(5), u"450"_s);
}

TEST_F(SmsPage, OneToOneTextsFromContactsByWholeColumnName)
{
    addContact(u"张三"_s, u"13900000001"_s, u"同事"_s, u"z@x.cn"_s);
    addContact(u"李四"_s, u"13900000002"_s, u"同事"_s); // no mail: an empty text in its place
    addContact(u"别人"_s, u"13900000009"_s, u"同事"_s, u"F1"_s);
    newPage();
    paste({u"13900000001"_s, u"13900000002"_s, u"13900000003"_s});
    page->ui->rb_OneToOne->setChecked(true);
    page->ui->mi_LoadDemoOfOneToOne->trigger();
    // the receiver without a contact is asked about first
    PushMessageBoxAnswer(QMessageBox::Yes);
    PushMessageBoxAnswer(QMessageBox::Yes);
    PushMessageBoxAnswer(QMessageBox::No);
    page->ui->b_Send->click();
    ASSERT_TRUE(waitUntil([&] { return page->ui->b_Send->isEnabled() && !page->JobRunning(); }));
    EXPECT_TRUE(TakeShownMessageBoxes().value(1).text.startsWith(u"有1个接收号码不在通讯录中,短信中的{姓名}、{联系邮箱}无法替换"_s));

    const auto requests = service.requests(u"api/send.aspx"_s);
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].field(u"content"_s),
              u"尊敬的张三您好, 我们刚刚向您的邮箱z@x.cn回复了一封邮件,请及时查收"_s);
    EXPECT_EQ(requests[1].field(u"content"_s), u"尊敬的李四您好, 我们刚刚向您的邮箱回复了一封邮件,请及时查收"_s);
    EXPECT_EQ(requests[2].field(u"content"_s), page->ui->m_Content->toPlainText().trimmed())
        << "a receiver without a contact gets the template";
    for (const auto &r : requests)
        EXPECT_EQ(MobilesOf(r).size(), 1);
    EXPECT_EQ(column(u"select distinct 短信模式 from 短信发送表"_s), QStringList{u"一对一"_s});
    EXPECT_FALSE(TVqSmsLog::ISLogCatchExists()) << "a one-to-one job sent whole leaves nothing to resume";
}

// A re-send from the history or a search ("重发", "一对一重发") over a page
// holding a text not yet sent or receivers asks before it replaces them;
// 否 leaves the page as it was. "{多内容发送}" alone is no text; an empty
// page is filled without a word.
TEST_F(SmsPage, AReSendAsksBeforeItReplacesADraftOrReceiversAndNoKeepsThem)
{
    const QString draft = u"草稿二：下周一升旗仪式改在室内。"_s;
    const QStringList numbers{u"13900000001"_s, u"13900000002"_s};
    const QString answers = u"\n是否清空并重发？选“否”保留原样，不重发。"_s;
    const struct
    {
        const char *name;
        QString text;          // typed; "{多内容发送}": an earlier one-to-one re-send of `held`
        QStringList held;      // the receivers on the page
        bool oneToOne;         // "一对一重发", or "重发" of one text
        QMessageBox::StandardButton answer;
        QString asked;         // empty: no question
    } cases[] = {
        {"a draft and a receiver, 重发, 否", draft, {u"13900000009"_s}, false, QMessageBox::No,
         u"短信页中已有短信内容和1个接收号码，重发将替换它们。"_s + answers},
        {"a draft and a receiver, 一对一重发, 否", draft, {u"13900000009"_s}, true, QMessageBox::No,
         u"短信页中已有短信内容和1个接收号码，重发将替换它们。"_s + answers},
        {"a draft alone, 重发, 是", draft, {}, false, QMessageBox::Yes,
         u"短信页中已有短信内容，重发将替换它。"_s + answers},
        {"receivers alone, 一对一重发, 否", QString(), {u"13900000008"_s, u"13900000009"_s}, true, QMessageBox::No,
         u"短信页中已有2个接收号码，重发将替换它们。"_s + answers},
        {"an earlier re-send's receivers, 重发, 是", u"{多内容发送}"_s, {u"13900000009"_s}, false, QMessageBox::Yes,
         u"短信页中已有1个接收号码，重发将替换它们。"_s + answers},
        {"an empty page", QString(), {}, true, QMessageBox::NoButton, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        newPage();
        if (c.text == u"{多内容发送}"_s) {
            page->FillOneToOneReSend(c.held, QStringList(c.held.size(), QString()), QStringList(c.held.size(), u"旧"_s));
        } else {
            if (!c.held.isEmpty())
                paste(c.held);
            page->ui->m_Content->setPlainText(c.text);
        }
        const QString text = page->ui->m_Content->toPlainText();
        TakeShownMessageBoxes();
        if (!c.asked.isEmpty())
            PushMessageBoxAnswer(c.answer);
        const bool taken = c.oneToOne ? page->FillOneToOneReSend(numbers, {u"甲"_s, u"乙"_s}, {u"一"_s, u"二"_s})
                                      : page->FillReSend(numbers, {u"甲"_s, u"乙"_s}, u"明天的会改到下午"_s);
        const auto boxes = TakeShownMessageBoxes();
        if (c.asked.isEmpty()) {
            EXPECT_TRUE(boxes.isEmpty());
        } else {
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_EQ(boxes[0].text, c.asked);
            EXPECT_EQ(boxes[0].caption, c.oneToOne ? u"一对一重发"_s : u"重发"_s);
            EXPECT_EQ(boxes[0].buttons, QMessageBox::Yes | QMessageBox::No);
        }
        EXPECT_EQ(taken, c.answer != QMessageBox::No);
        if (taken) {
            EXPECT_EQ(section(SSmsMobiles), numbers);
            EXPECT_EQ(page->ui->m_Content->toPlainText(), c.oneToOne ? u"{多内容发送}"_s : u"明天的会改到下午"_s);
        } else {
            EXPECT_EQ(section(SSmsMobiles), c.held) << "the receivers as they were";
            EXPECT_EQ(page->ui->m_Content->toPlainText(), text) << "the text as it was";
            EXPECT_EQ(page->ui->rb_OneToMore->isChecked(), true);
        }
    }
}

// A one-to-one text naming a contact column ("{姓名}") reaches receivers
// without a contact as written, and one naming no column ("{驿站}") reaches
// everyone so, as does any placeholder of a one-to-many text: the send asks
// first, in one question naming the placeholders, how many receivers and
// which; 否 (the default) sends nothing and leaves the page as it was.
// Receivers with a text of their own are not asked about.
TEST_F(SmsPage, APlaceholderThatReceiversWithoutAContactWouldGetAsWrittenIsAskedFirst)
{
    addContact(u"张三"_s, u"13900000001"_s, u"同事"_s);
    const QString notice = u"{姓名}家长您好，明天放假。"_s;
    const QString question = u"有%1个接收号码不在通讯录中,短信中的{姓名}无法替换,将原样发给他们(号码如下:%2)。\r\r是否继续发送?"_s;
    const QString parcel = u"{姓名}，您的快递已到{驿站}，取件码{码}，请于{日期}前领取"_s;
    const struct
    {
        const char *name;
        QStringList numbers;   // pasted; "own:" + number: a re-sent receiver with a text of its own
        QString text;
        bool oneToOne;
        QString asked;         // empty: no question
        QMessageBox::StandardButton answer;
        QStringList sent;      // number + " " + text at the service; empty: nothing sent
    } cases[] = {
        {"two without a contact, 否", {u"13900000001"_s, u"13900000002"_s, u"13900000003"_s}, notice, true,
         question.arg(2).arg(u"13900000002、13900000003"_s), QMessageBox::No, {}},
        {"two without a contact, 是", {u"13900000001"_s, u"13900000002"_s, u"13900000003"_s}, notice, true,
         question.arg(2).arg(u"13900000002、13900000003"_s), QMessageBox::Yes,
         {u"13900000001 张三家长您好，明天放假。"_s, u"13900000002 "_s + notice, u"13900000003 "_s + notice}},
        {"every receiver a contact", {u"13900000001"_s}, notice, true, {}, QMessageBox::NoButton,
         {u"13900000001 张三家长您好，明天放假。"_s}},
        {"a receiver with a text of its own", {u"own:13900000002"_s, u"13900000003"_s}, notice, true,
         question.arg(1).arg(u"13900000003"_s), QMessageBox::No, {}},
        // a name no column of the address book has is filled for nobody
        {"no contact column, 否", {u"13900000002"_s}, u"{班级}家长您好"_s, true,
         u"短信中的{班级}无法替换(通讯录中没有这一栏),将原样发送。\r\r是否继续发送?"_s, QMessageBox::No, {}},
        {"no contact column, 是", {u"13900000002"_s}, u"{班级}家长您好"_s, true,
         u"短信中的{班级}无法替换(通讯录中没有这一栏),将原样发送。\r\r是否继续发送?"_s, QMessageBox::Yes,
         {u"13900000002 {班级}家长您好"_s}},
        {"every placeholder nothing fills in one question", {u"13900000001"_s, u"13900000002"_s}, parcel, true,
         u"短信中的{驿站}、{码}、{日期}无法替换(通讯录中没有这一栏),将原样发送。\r"_s
             + question.arg(1).arg(u"13900000002"_s),
         QMessageBox::No, {}},
        {"every receiver a contact, columns missing", {u"13900000001"_s}, parcel, true,
         u"短信中的{驿站}、{码}、{日期}无法替换(通讯录中没有这一栏),将原样发送。\r\r是否继续发送?"_s,
         QMessageBox::Yes, {u"13900000001 张三，您的快递已到{驿站}，取件码{码}，请于{日期}前领取"_s}},
        // one text for all fills nothing
        {"one-to-many, 否", {u"13900000002"_s}, notice, false,
         u"短信中的{姓名}无法替换(一对多短信不替换),将原样发送。\r\r是否继续发送?"_s, QMessageBox::No, {}},
        {"one-to-many, 是", {u"13900000002"_s}, notice, false,
         u"短信中的{姓名}无法替换(一对多短信不替换),将原样发送。\r\r是否继续发送?"_s, QMessageBox::Yes,
         {u"13900000002 "_s + notice}},
        {"one-to-many without a placeholder", {u"13900000002"_s}, u"明天放假。"_s, false, {},
         QMessageBox::NoButton, {u"13900000002 明天放假。"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        service.clearRequests();
        db::TVqDBHelper::Instance()->Logs()->CreateDatabaseAccess()->ExecuteNonQuery(u"delete from 短信发送表"_s);
        newPage();
        QStringList pasted;
        for (const QString &n : c.numbers) {
            if (n.startsWith(u"own:"_s))
                page->FillOneToOneReSend({n.mid(4)}, {QString()}, {u"您的成绩单已寄出"_s});
            else
                pasted.append(n);
        }
        paste(pasted);
        (c.oneToOne ? page->ui->rb_OneToOne : page->ui->rb_OneToMore)->click();
        page->ui->m_Content->setPlainText(c.text);
        TakeShownMessageBoxes();
        PushMessageBoxAnswer(QMessageBox::Yes); // "是否确认要发送短信?"
        if (!c.asked.isEmpty())
            PushMessageBoxAnswer(c.answer);
        if (!c.sent.isEmpty())
            PushMessageBoxAnswer(QMessageBox::No); // the end's offer of details
        page->ui->b_Send->click();
        ASSERT_TRUE(waitUntil([&] { return page->ui->b_Send->isEnabled() && !page->JobRunning(); }));
        const auto boxes = TakeShownMessageBoxes();
        ASSERT_GE(boxes.size(), 2);
        if (c.asked.isEmpty()) {
            EXPECT_TRUE(boxes[1].text.startsWith(u"发送短信完毕"_s)) << boxes[1].text.toStdString();
            EXPECT_EQ(boxes.size(), 2);
        } else {
            EXPECT_EQ(boxes[1].text, c.asked);
            EXPECT_EQ(boxes[1].caption, u"发送短信"_s);
            EXPECT_EQ(boxes[1].buttons, QMessageBox::Yes | QMessageBox::No);
            EXPECT_EQ(boxes[1].defaultButton, QMessageBox::No);
        }
        QStringList sent;
        for (const auto &r : service.requests(u"api/send.aspx"_s)) {
            for (const QString &m : MobilesOf(r))
                sent.append(m + u' ' + r.field(u"content"_s));
        }
        sent.sort();
        EXPECT_EQ(sent, c.sent);
        if (c.sent.isEmpty()) {
            EXPECT_EQ(column(u"select count(*) from 短信发送表"_s), QStringList{u"0"_s});
            EXPECT_EQ(page->ui->m_Content->toPlainText(), c.text) << "the page as it was";
            EXPECT_EQ(section(SSmsMobiles).size(), c.numbers.size());
        }
    }
}

// The placeholder question as the user sees it over twelve receivers
// without a contact and placeholders no column fills: it names those, counts
// the receivers, names the first ten, and reads whole; "否" sends nothing.
TEST_F(SmsPage, ScreenshotPlaceholderQuestionNamesTheReceiversAndReadsWhole)
{
    newPage();
    paste(TestMobiles(12));
    page->ui->rb_OneToOne->click();
    page->ui->m_Content->setPlainText(u"{姓名}，您的快递已到{驿站}，取件码{码}，请于{日期}前领取"_s);
    const auto boxes = sendPicturingTheQuestion(u"sms-placeholder-question"_s);
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes[1].text.startsWith(u"短信中的{驿站}、{码}、{日期}无法替换(通讯录中没有这一栏),将原样发送。\r"
                                         u"有12个接收号码不在通讯录中,短信中的{姓名}无法替换"_s))
        << boxes[1].text.toStdString();
    EXPECT_TRUE(boxes[1].text.contains(TestMobiles(12).mid(0, 10).join(u'、') + u"等)"_s)) << boxes[1].text.toStdString();
    EXPECT_TRUE(service.requests(u"api/send.aspx"_s).isEmpty());
}

// The service reads the text in the Chinese code page: a character outside
// it (an emoji) arrives as "?". The page says so first; the user may stop,
// or go on, and then the rows hold the text as the service got it.
TEST_F(SmsPage, ACharacterOutsideTheCodePageIsToldBeforeTheSendAndRecordedAsSent)
{
    const QString warning =
        u"发送内容中有%1个字符不在中文字符集(GBK)中: %2\r\r短信平台收到的将是“?”,发送记录也记下“?”。是否继续发送?"_s;
    enum Fill { Typed, OneToOneReSend, ReSend }; // how the text reaches the page
    const struct
    {
        const char *what;
        QString text;
        Fill fill;
        bool timed;       // "定时", for tomorrow
        QString told;     // the warning, empty: none
        QMessageBox::StandardButton answer;
        QString sent;     // at the service and in the rows; empty: nothing sent
    } cases[] = {
        {"no emoji: no question", u"生日快乐!"_s, Typed, false, QString(), QMessageBox::Yes, u"生日快乐!"_s},
        {"emoji, go on", u"生日快乐😀🎂😀"_s, Typed, false, warning.arg(2).arg(u"😀 🎂"_s), QMessageBox::Yes,
         u"生日快乐???"_s},
        {"emoji, stop", u"生日快乐😀"_s, Typed, false, warning.arg(1).arg(u"😀"_s), QMessageBox::No, QString()},
        {"a receiver's own text, go on", u"您好🌹"_s, OneToOneReSend, false, warning.arg(1).arg(u"🌹"_s),
         QMessageBox::Yes, u"您好?"_s},
        {"a re-send's text, timed, go on", u"明天见🌹"_s, ReSend, true, warning.arg(1).arg(u"🌹"_s),
         QMessageBox::Yes, u"明天见?"_s},
        {"timed, stop", u"明天见🌹"_s, Typed, true, warning.arg(1).arg(u"🌹"_s), QMessageBox::No, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        service.clearRequests();
        db::TVqDBHelper::Instance()->Logs()->CreateDatabaseAccess()->ExecuteNonQuery(u"delete from 短信发送表"_s);
        newPage();
        if (c.fill == OneToOneReSend) {
            page->FillOneToOneReSend({u"13900000001"_s}, {u"甲"_s}, {c.text});
        } else if (c.fill == ReSend) {
            page->FillReSend({u"13900000001"_s}, {u"甲"_s}, c.text);
        } else {
            paste({u"13900000001"_s});
            page->ui->m_Content->setPlainText(c.text);
        }
        page->ui->cb_AtTime->setChecked(c.timed);
        page->ui->dtp_AtDate->setDate(QDate::currentDate().addDays(1));
        TakeShownMessageBoxes();
        PushMessageBoxAnswer(QMessageBox::Yes); // "是否确认要发送短信?"
        if (!c.told.isEmpty())
            PushMessageBoxAnswer(c.answer);
        if (c.timed && c.answer == QMessageBox::Yes)
            PushMessageBoxAnswer(QMessageBox::Yes); // "你正要发送定时短信, ..."
        if (!c.sent.isEmpty())
            PushMessageBoxAnswer(QMessageBox::No); // the end's offer of details
        page->ui->b_Send->click();
        ASSERT_TRUE(waitUntil([&] { return page->ui->b_Send->isEnabled() && !page->JobRunning(); }));
        const auto boxes = TakeShownMessageBoxes();
        ASSERT_GE(boxes.size(), 1);
        if (c.told.isEmpty()) {
            for (const auto &b : boxes)
                EXPECT_FALSE(b.text.contains(u"GBK"_s)) << b.text.toStdString();
        } else {
            ASSERT_GE(boxes.size(), 2);
            EXPECT_EQ(boxes[1].text, c.told);
            EXPECT_EQ(boxes[1].caption, u"发送短信"_s);
            EXPECT_EQ(std::count_if(boxes.cbegin(), boxes.cend(), [](const auto &b) { return b.text.contains(u"GBK"_s); }), 1)
                << "told once a send";
            if (c.timed && c.answer == QMessageBox::Yes) {
                ASSERT_GE(boxes.size(), 3);
                EXPECT_TRUE(boxes[2].text.startsWith(u"你正要发送定时短信"_s)) << boxes[2].text.toStdString();
            }
        }
        const auto requests = service.requests(u"api/send.aspx"_s);
        if (c.sent.isEmpty()) {
            EXPECT_TRUE(requests.isEmpty());
            EXPECT_EQ(column(u"select count(*) from 短信发送表"_s), QStringList{u"0"_s});
            EXPECT_EQ(section(SSmsMobiles), QStringList{u"13900000001"_s}) << "the receivers stay";
            EXPECT_EQ(page->ui->m_Content->toPlainText(), c.text);
            continue;
        }
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests[0].field(u"content"_s), c.sent);
        EXPECT_EQ(column(u"select 发送内容 from 短信发送表"_s), QStringList{c.sent});
    }
}

// The code-page question as the user sees it from "发送短信": the characters
// that will arrive as "?" and the choice, read whole; "否" sends nothing.
// (Emoji of the emoticon block, which the fonts of the screenshot machine
// draw.)
TEST_F(SmsPage, ScreenshotCodePageQuestionNamesTheEmojiAndReadsWhole)
{
    newPage();
    paste({u"13900000001"_s});
    page->ui->m_Content->setPlainText(u"生日快乐😀😊，周末一起吃饭吧😀"_s);
    const auto boxes = sendPicturingTheQuestion(u"sms-codepage-question"_s);
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[1].text, u"发送内容中有2个字符不在中文字符集(GBK)中: 😀 😊\r\r"
                             "短信平台收到的将是“?”,发送记录也记下“?”。是否继续发送?"_s);
    EXPECT_EQ(boxes[1].icon, QMessageBox::Question) << "asked, not an error";
    EXPECT_TRUE(service.requests(u"api/send.aspx"_s).isEmpty());
}

// After a one-to-one re-send each receiver shows its own text; one-to-many
// sends the page's text to all, and the list shows no text of their own
// until the one-to-one mode is chosen again; a text too long for the list
// gives it a horizontal scroll bar in the one-to-one mode only.
TEST_F(SmsPage, ReceiversShowTheirOwnTextsInTheOneToOneModeOnly)
{
    newPage();
    const QString longText = u"给甲的内容，请于本周五下午三点前到三楼会议室领取年终礼品，过期不候，谢谢配合！"_s;
    page->FillOneToOneReSend({u"13900000001"_s, u"13900000002"_s}, {u"甲"_s, u"乙"_s},
                             {longText, u"给乙的\r\n两行内容"_s});
    auto captions = [&] {
        QStringList shown;
        for (PNode n = page->rcvtree->GetFirst(); n; n = page->rcvtree->GetNext(n))
            shown.append(page->rcvtree->Text(n));
        return shown;
    };
    const QStringList own{u"13900000001(甲)："_s + longText, u"13900000002(乙)：给乙的 两行内容"_s};
    const QStringList plain{u"13900000001(甲)"_s, u"13900000002(乙)"_s};
    const QScrollBar *across = page->rcvtree->horizontalScrollBar();
    auto scrolls = [across] {
        QCoreApplication::processEvents();
        return across->maximum() > 0;
    };
    EXPECT_TRUE(page->ui->rb_OneToOne->isChecked());
    EXPECT_EQ(captions(), own);
    EXPECT_TRUE(scrolls());
    QTest::mouseClick(page->ui->rb_OneToMore, Qt::LeftButton);
    EXPECT_EQ(captions(), plain);
    EXPECT_FALSE(scrolls()) << "the bar the own texts needed stays";
    QTest::mouseClick(page->ui->rb_OneToOne, Qt::LeftButton);
    EXPECT_EQ(captions(), own);
    EXPECT_TRUE(scrolls());

    // one-to-many sends what the list shows: the page's text
    QTest::mouseClick(page->ui->rb_OneToMore, Qt::LeftButton);
    page->ui->m_Content->setPlainText(u"大家好"_s);
    send();
    const auto requests = service.requests(u"api/send.aspx"_s);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].field(u"content"_s), u"大家好"_s);
    EXPECT_EQ(captions(), plain);
}

// A text made only of a column the contact leaves empty goes out empty,
// never as the raw placeholder.
TEST_F(SmsPage, OneToOneTextOfAnEmptyColumnIsEmpty)
{
    auto db = db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess();
    db->ExecuteNonQuery(u"insert into 名片信息表(手机号码, 类别) values('13900000001', '同事')"_s);
    newPage();
    paste({u"13900000001"_s});
    page->ui->rb_OneToOne->setChecked(true);
    page->ui->m_Content->setPlainText(u"{姓名}"_s);
    send();
    const auto requests = service.requests(u"api/send.aspx"_s);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].field(u"content"_s), QString());
}

// A job without a failed receiver keeps the summary the user knows.
TEST_F(SmsPage, AWholeSuccessIsSummedUpWithoutAFailedLine)
{
    newPage();
    paste(TestMobiles(3));
    page->ui->m_Content->setPlainText(u"通知"_s);
    send();
    const auto boxes = TakeShownMessageBoxes();
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_EQ(boxes.last().text, u"发送短信完毕: \r\r共成功发送3条短信\r\r是否查看详细信息？"_s);
}

// Ticking "添加签名" puts the signature into the text at once, so what is
// shown and counted is what is sent, also for a text set after the tick.
TEST_F(SmsPage, TheTickedSignatureIsShownCountedAndSent)
{
    UserInfo.setValue(u"公司简称"_s, u"天天"_s);
    const QString signature = u"【天天】"_s;
    const struct
    {
        const char *what;
        std::function<void(TVqSmsSender &)> write;
        QString sent;
    } cases[] = {
        {"typed, ticked, sent",
         [&](TVqSmsSender &p) {
             p.ui->m_Content->setFocus();
             QTest::keyClicks(p.ui->m_Content, u"Meeting at 2"_s);
             p.ui->cbSign->click();
             EXPECT_EQ(p.ui->m_Content->toPlainText(), u"Meeting at 2"_s + signature);
             EXPECT_EQ(p.ui->lb_content->text(), u"发送内容(共16字)分1段发送，最多可发送300字"_s);
         },
         u"Meeting at 2"_s + signature},
        {"ticked, then a phrase set, sent",
         [&](TVqSmsSender &p) {
             p.ui->cbSign->click();
             p.ui->m_Content->setPlainText(u"周末特价"_s);
         },
         u"周末特价"_s + signature},
        {"ticked twice: the signature stays once",
         [&](TVqSmsSender &p) {
             p.ui->m_Content->setPlainText(u"你好"_s);
             p.ui->cbSign->click();
             p.ui->cbSign->click();
             p.ui->cbSign->click();
         },
         u"你好"_s + signature},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        service.clearRequests();
        newPage();
        paste({u"13900000001"_s});
        c.write(*page);
        send();
        const auto requests = service.requests(u"api/send.aspx"_s);
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests[0].field(u"content"_s), c.sent);
        EXPECT_EQ(page->ui->m_Content->toPlainText(), c.sent);
        EXPECT_EQ(column(u"select 发送内容 from 短信发送表 order by 记录编号 desc"_s).value(0), c.sent);
    }
}

// The text holds at most 1000 characters, however it comes in.
TEST_F(SmsPage, TheTextHoldsAThousandCharactersAtMost)
{
    newPage();
    page->ui->m_Content->setPlainText(QString(1200, u'字'));
    EXPECT_EQ(page->ui->m_Content->toPlainText().size(), 1000);
    EXPECT_EQ(page->ui->lb_content->text().left(12), u"发送内容(共1000字)"_s);
    page->ui->m_Content->clear();
    QApplication::clipboard()->setText(QString(999, u'a') + u"bc"_s);
    page->ui->N5->trigger();
    EXPECT_EQ(page->ui->m_Content->toPlainText(), QString(999, u'a') + u"b"_s);
}

// A dropped group is read in under a notice that covers the receivers; the
// receivers show a picture: a number one, a group another.
TEST_F(SmsPage, ADroppedGroupShowsItsNoticeAndTheReceiversTheirPictures)
{
    addContact(u"张三"_s, u"13900000001"_s, u"同事"_s);
    addContact(u"组员"_s, u"13900000006"_s, u"同事\\一组"_s);
    newPage();
    paste({u"13900000009"_s});

    struct NoticeSpy : QObject
    {
        QWidget *tree = nullptr;
        QStringList shown;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            if (e->type() == QEvent::Paint && o->objectName() == u"p_Processing"_s) {
                auto *w = static_cast<QWidget *>(o);
                if (w->parentWidget() == tree && w->geometry() == tree->rect())
                    shown.append(w->objectName());
            }
            return false;
        }
    } spy;
    spy.tree = page->rcvtree;
    qApp->installEventFilter(&spy);
    QTreeWidget groups;
    FillDraggedGroups(groups);
    TDropEffect effect{Qt::CopyAction};
    page->rcvtree->OnDragDrop(page->rcvtree, &groups, nullptr, {}, {}, {}, effect, dmOnNode);
    qApp->removeEventFilter(&spy);
    EXPECT_FALSE(spy.shown.isEmpty()) << "the notice was painted over the tree before the group was read";
    EXPECT_EQ(page->rcvtree->findChild<QWidget *>(u"p_Processing"_s), nullptr) << "and is gone after";

    PNode number = page->rcvtree->GetFirst();
    PNode group = page->rcvtree->GetNextSibling(number);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(page->rcvtree->Text(group), u"同事(2)"_s);
    auto imageOf = [&](PNode n) {
        bool ghosted = false;
        int index = -1;
        page->rcvtree->OnGetImageIndex(page->rcvtree, n, ikNormal, 0, ghosted, index);
        return index;
    };
    EXPECT_GT(page->rcvtree->ImagesWidth(), 0);
    EXPECT_EQ(imageOf(number), 0);
    EXPECT_EQ(imageOf(group), 1);
    EXPECT_EQ(imageOf(page->rcvtree->GetFirstChild(group)), 0);
    for (PNode n : {number, group})
        EXPECT_TRUE(page->rcvtree->HasImage(n, ikNormal, 0));
    const auto &images = compose::ReceiverImages();
    ASSERT_EQ(images.Count(), 2);
    EXPECT_NE(images.Images[0].toImage(), images.Images[1].toImage());
}

// A batch the sender reports failed gets failed rows, so the history can
// send it again, and counts as failed in the summary; the job goes on.
// ("系统错误" stops the job instead: the acceptance walk's refusal.)
TEST_F(SmsPage, FailedBatchesAreRecordedFailed)
{
    struct Case
    {
        const char *name;
        int receivers;
        int batchSize;
        FakeFailure failure; // for the batch after the first `okBefore` batches
        int okBefore;
        QStringList failedRows;
        int succeeded;
        int requests; // that reached the service
        QString reason; // of the first failed batch ("": any, not empty)
        int lost = 0;   // of the failed, those whose reply was lost: they may have arrived
    };
    const QStringList mobiles = TestMobiles(1000);
    const QList<Case> cases{
        {"dropped unanswered", 1000, 100, FakeFailure::drop(), 2, mobiles.mid(200, 100), 900, 10, {}, 100},
        {"result that is no number", 450, 200, FakeFailure::resultCode(u"abc"_s, u"未知应答"_s), 1,
         mobiles.mid(200, 200), 250, 3, u"未知应答"_s},
        // The service has the batch, only its reply is lost: delivered, and
        // recorded failed all the same (the sender cannot tell).
        {"run, then its reply cut", 450, 200, FakeFailure::cutReply(5), 1, mobiles.mid(200, 200), 250, 3, {}, 200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        service.clearRequests();
        db::TVqDBHelper::Instance()->Logs()->CreateDatabaseAccess()->ExecuteNonQuery(u"delete from 短信发送表"_s);
        SystemConfig.bSetSpeed = true;
        SystemConfig.SendSpeed = c.batchSize;
        newPage();
        paste(mobiles.mid(0, c.receivers));
        page->ui->m_Content->setPlainText(u"通知"_s);
        service.failNext(u"api/send.aspx"_s, FakeFailure::slow(0, c.okBefore));
        service.failNext(u"api/send.aspx"_s, c.failure);
        send();

        EXPECT_EQ(column(u"select count(*) from 短信发送表"_s), QStringList{QString::number(c.receivers)});
        EXPECT_EQ(column(u"select 手机号码 from 短信发送表 where 发送结果 like '发送失败:%'"_s), c.failedRows);
        const auto boxes = TakeShownMessageBoxes();
        ASSERT_FALSE(boxes.isEmpty());
        // the success as it was, then the failed receivers and the first
        // reason, and apart from them those that may have arrived
        const QString text = boxes.last().text;
        const int failed = c.receivers - c.succeeded - c.lost;
        const QString failedLine = failed > 0 ? u"\r\r失败%1条短信,首个失败原因: "_s.arg(failed) : QString();
        EXPECT_TRUE(text.startsWith(u"发送短信完毕: \r\r共成功发送%1条短信"_s.arg(c.succeeded) + failedLine))
            << text.toStdString();
        if (failed > 0) {
            const QString reason = text.mid(text.indexOf(failedLine) + failedLine.size()).section(u"\r\r"_s, 0, 0);
            if (c.reason.isEmpty()) {
                EXPECT_FALSE(reason.isEmpty()) << text.toStdString();
            } else {
                EXPECT_EQ(reason, c.reason);
            }
        }
        EXPECT_TRUE(c.lost > 0 ? text.contains(u"\r\r%1条未收到应答,可能已送达,重发前会询问"_s.arg(c.lost))
                               : !text.contains(u"可能已送达"_s))
            << text.toStdString();
        EXPECT_TRUE(text.endsWith(u"\r\r是否查看详细信息？"_s));
        EXPECT_EQ(boxes.last().caption, u"发送短信"_s);
        // the status bar's reason is shown whole
        const QLabel *panel8 = page->ui->StatusPanel8;
        EXPECT_GE(panel8->contentsRect().width(), panel8->fontMetrics().horizontalAdvance(panel8->text()))
            << panel8->text().toStdString();
        // the status bar counts as the box: those that may have arrived
        // neither as taken nor as failed, but said apart
        EXPECT_EQ(page->PanelText(5), QString::number(c.succeeded));
        EXPECT_EQ(page->PanelText(7), QString::number(failed));
        EXPECT_EQ(page->PanelText(8).contains(u"%1条未收到应答,可能已送达"_s.arg(c.lost)), c.lost > 0)
            << page->PanelText(8).toStdString();
        if (failed > 0 && !c.reason.isEmpty()) {
            EXPECT_TRUE(page->PanelText(8).startsWith(c.reason)) << page->PanelText(8).toStdString();
        }
        EXPECT_EQ(service.requests(u"api/send.aspx"_s).size(), c.requests);
        EXPECT_FALSE(TVqSmsLog::ISLogCatchExists()) << "every receiver is sent or a failed row: none to resume";
    }
}

// A log database that refuses the job's rows (an injected failure: a
// trigger aborts the statement as a full disk would). Before the first
// request: nothing is sent and the box says so; the page keeps its
// receivers and no resume is offered. Mid-job: the job goes on, the rows of
// the batch whose result could not be written keep "may have arrived", the
// summary counts the messages sent without their row, and the page keeps
// only the receivers the service did not take, so sending it again sends
// nobody twice.
TEST_F(SmsPage, RowsThatCannotBeWrittenNeverLetTheSameSendGoTwice)
{
    struct Case
    {
        const char *name;
        bool oneToOne;
        bool beforeFirstRequest; // else the result of the 11th number's message
        int requests;            // what the first send posts
        QString summary;         // the start of the end box
        QString unrecordedLine;  // in the end box
        int kept;                // receivers left on the page: the last ones
    };
    const QList<Case> cases{
        {"一对多, before the first request", false, true, 0, u"发送失败:\r\r原因:发送记录未能写入（"_s, {}, 30},
        {"一对一, before the first request", true, true, 0, u"发送失败:\r\r原因:发送记录未能写入（"_s, {}, 30},
        // the third batch (or the 30th number) is refused: it stays on the page
        {"一对多, mid-job", false, false, 3, u"发送短信完毕: \r\r共成功发送20条短信\r\r失败10条短信"_s,
         u"\r\r已发送但未能写入发送记录10条短信,原因: "_s, 10},
        {"一对一, mid-job", true, false, 30, u"发送短信完毕: \r\r共成功发送29条短信\r\r失败1条短信"_s,
         u"\r\r已发送但未能写入发送记录1条短信,原因: "_s, 1},
    };
    const QStringList mobiles = TestMobiles(30);
    auto sqlite = [](const QByteArray &sql) { vq::test::execSql(UserDataPath + u"logs.mdb"_s, QString::fromUtf8(sql)); };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db::TVqDBHelper::Instance()->Logs()->CreateDatabaseAccess()->ExecuteNonQuery(u"delete from 短信发送表"_s);
        freshPage(mobiles);
        (c.oneToOne ? page->ui->rb_OneToOne : page->ui->rb_OneToMore)->setChecked(true);
        const int okBefore = c.oneToOne ? 29 : 2;
        service.failNext(u"api/send.aspx"_s, FakeFailure::slow(0, okBefore));
        service.failNext(u"api/send.aspx"_s, FakeFailure::resultCode(u"2"_s, u"余额不足"_s));
        sqlite(c.beforeFirstRequest
                   ? QByteArray("create trigger refused before insert on 短信发送表 "
                                "begin select raise(abort, 'disk I/O error'); end")
                   : "create trigger refused before update on 短信发送表 when new.手机号码 = '" + mobiles[10].toUtf8()
                         + "' and new.发送结果 = '发送短信成功' begin select raise(abort, 'disk I/O error'); end");
        send();
        sqlite("drop trigger refused");

        const auto boxes = TakeShownMessageBoxes();
        ASSERT_EQ(boxes.size(), 2);
        EXPECT_TRUE(boxes[1].text.startsWith(c.summary)) << boxes[1].text.toStdString();
        if (c.beforeFirstRequest) {
            EXPECT_TRUE(boxes[1].text.endsWith(u"），没有发送任何短信"_s)) << boxes[1].text.toStdString();
            EXPECT_EQ(column(u"select count(*) from 短信发送表"_s), QStringList{u"0"_s});
            EXPECT_FALSE(TVqSmsLog::ISLogCatchExists()) << "nothing was sent: nothing to resume";
            // and nothing to load: no task file, no line of it in the user's list
            EXPECT_EQ(QDir(TVqSmsLog::SktFolder()).entryList(QDir::Files), QStringList{});
            // the status bar says so
            EXPECT_EQ(page->PanelText(5), u"0"_s);
            // none failed: the 30 were never sent, and the line says so
            EXPECT_EQ(page->PanelText(7), u"0"_s);
            EXPECT_EQ(page->PanelText(8),
                      boxes[1].text.mid(boxes[1].text.indexOf(u"原因:"_s) + 3) + u"；30条未发送"_s);
        } else {
            EXPECT_TRUE(boxes[1].text.contains(c.unrecordedLine)) << boxes[1].text.toStdString();
            // the rows whose result was refused keep what they said while their request was out
            const int batch = c.oneToOne ? 1 : 10;
            EXPECT_EQ(column(u"select 手机号码 from 短信发送表 where 发送结果 = '"_s + SSentMayHaveArrived + u'\''),
                      mobiles.mid(10, batch));
            EXPECT_EQ(column(u"select count(*) from 短信发送表"_s), QStringList{u"30"_s}) << "one row per receiver";
        }
        EXPECT_EQ(service.requests(u"api/send.aspx"_s).size(), c.requests);
        const QStringList kept = mobiles.mid(30 - c.kept);
        EXPECT_EQ(section(SSmsMobiles), kept);
        EXPECT_EQ(page->PanelText(3), QString::number(c.kept));

        // Sending the page again sends what it kept: nobody gets it twice.
        service.clearRequests();
        send();
        TakeShownMessageBoxes();
        QStringList sentAgain;
        for (const auto &r : service.requests(u"api/send.aspx"_s))
            sentAgain += r.field(u"mobiles"_s).split(u',');
        EXPECT_EQ(sentAgain, kept);
    }
}

// A batch whose rows cannot be marked as on their way (the log refuses the
// update as a full disk would) is not posted and ends the job: the rows of
// the receivers never posted go, the page keeps them, and the offer of the
// job kept for a resume names no batch in flight (none went out).
TEST_F(SmsPage, ABatchWhoseRowsCannotBeMarkedIsNotPostedNorOfferedAsInFlight)
{
    const QStringList mobiles = TestMobiles(30);
    freshPage(mobiles);
    const QString mark = u"create trigger unmarked before update on 短信发送表 when new.手机号码 = '"_s + mobiles[10]
                         + u"' and new.发送结果 = '"_s + SSentMayHaveArrived
                         + u"' begin select raise(abort, 'disk I/O error'); end"_s;
    vq::test::execSql(UserDataPath + u"logs.mdb"_s, mark);
    send();
    vq::test::execSql(UserDataPath + u"logs.mdb"_s, u"drop trigger unmarked"_s);

    const auto boxes = TakeShownMessageBoxes();
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_TRUE(boxes.last().text.startsWith(u"发送失败:\r\r原因:"_s)) << boxes.last().text.toStdString();
    EXPECT_EQ(service.requests(u"api/send.aspx"_s).size(), 1) << "the second batch is not posted";
    EXPECT_EQ(column(u"select 手机号码 from 短信发送表"_s), mobiles.mid(0, 10));
    EXPECT_EQ(section(SSmsMobiles), mobiles.mid(10));
    ASSERT_TRUE(TVqSmsLog::ISLogCatchExists());
    const TVqSmsLog::TCatchInfo offer = TVqSmsLog::ReadCatch();
    EXPECT_EQ(offer.notSent, 20);
    EXPECT_EQ(offer.inFlight, 0) << "no batch was posted without its answer";
}

// A connection that cannot be opened ends the job on its worker: the reason
// shown, the button back, and the receivers kept for a resume.
TEST_F(SmsPage, RefusedConnectionEndsTheJobAndKeepsItsReceivers)
{
    for (const bool oneToOne : {false, true}) {
        SCOPED_TRACE(oneToOne ? "one-to-one" : "one-to-many");
        QDir(TVqSmsLog::SktFolder()).removeRecursively();
        newPage();
        paste(TestMobiles(3));
        page->ui->m_Content->setPlainText(u"通知"_s);
        (oneToOne ? page->ui->rb_OneToOne : page->ui->rb_OneToMore)->setChecked(true);
        const TskNetProxy route = NetProxyCopy();
        TskNetProxy refused = route;
        refused.Port = unusedPort();
        SetNetProxy(refused);
        PushMessageBoxAnswer(QMessageBox::Yes);
        page->ui->b_Send->click();
        const bool ended = waitUntil([&] { return page->ui->b_Send->isEnabled() && !page->JobRunning(); });
        SetNetProxy(route);
        ASSERT_TRUE(ended);

        const auto boxes = TakeShownMessageBoxes();
        ASSERT_EQ(boxes.size(), 2);
        EXPECT_TRUE(boxes[1].text.startsWith(u"发送失败:\r\r原因:"_s)) << boxes[1].text.toStdString();
        EXPECT_EQ(service.requests(u"api/send.aspx"_s).size(), 0);
        // A one-to-one job's rows, written as failed before its first
        // request, go again: the page keeps the receivers for another try.
        EXPECT_EQ(column(u"select count(*) from 短信发送表"_s), QStringList{u"0"_s});
        EXPECT_EQ(section(SSmsMobiles), TestMobiles(3));
        // one-to-one as one-to-many: every receiver stays offered
        ASSERT_TRUE(TVqSmsLog::ISLogCatchExists());
        TVqSmsLog kept;
        kept.SmsSenderLogLoad();
        EXPECT_EQ(kept.SmsSktNotSent, TestMobiles(3));
    }
}

// A one-to-many job stopped before its end: the status bar says what it did
// (its successes, its receivers not sent, what stopped it), and the next
// page's offer says why it is offered, with the receivers left and without
// naming a batch in flight (none was: each stop came between batches).
// Stopped by the program quitting (a batch held while the workers are told
// to stop), and by a resume point the disk refuses after the first batch.
TEST_F(SmsPage, AStoppedJobSaysWhatItDidAndTheOfferWhy)
{
    const QStringList mobiles = TestMobiles(30);
    for (const bool quit : {true, false}) {
        SCOPED_TRACE(quit ? "quit" : "failed");
        // Each case sends the text anew: the history holds none of it.
        db::TVqDBHelper::Instance()->Logs()->CreateDatabaseAccess()->ExecuteNonQuery(u"delete from 短信发送表"_s);
        freshPage(mobiles);
        page->ui->rb_OneToMore->setChecked(true);
        int catchWrites = 0;
        if (quit) {
            service.failNext(u"api/send.aspx"_s, FakeFailure::slow(0, 1));
            service.failNext(u"api/send.aspx"_s, FakeFailure::holdReply());
        } else {
            // The pointer file is written whole at the start and again when
            // its count grows a digit (after the first batch): that write
            // fails as on a full disk.
            platform::SetFileFault([&catchWrites](const QString &path, platform::FileAccess access) {
                if (access != platform::FileAccess::Write || QFileInfo(path).fileName() != u"SendCatch.ini"_s)
                    return 0;
                return ++catchWrites == 2 ? ENOSPC : 0;
            });
        }
        PushMessageBoxAnswer(QMessageBox::Yes);
        page->ui->b_Send->click();
        if (quit) {
            ASSERT_TRUE(service.waitForRequests(2, vq::test::WaitCeilingMs));
            StopWorkers();
            service.releaseHangs();
            ASSERT_TRUE(WaitForWorkers(vq::test::WaitCeilingMs));
            AllowWorkers();
        } else {
            ASSERT_TRUE(waitUntil([&] { return page->ui->b_Send->isEnabled() && !page->JobRunning(); }));
            platform::SetFileFault({});
            const auto boxes = TakeShownMessageBoxes();
            ASSERT_EQ(boxes.size(), 2);
            EXPECT_TRUE(boxes[1].text.contains(u"磁盘已满"_s)) << boxes[1].text.toStdString();
            // the status bar: 10 sent, none failed, 20 not sent, and why
            EXPECT_EQ(page->PanelText(5), u"10"_s);
            EXPECT_EQ(page->PanelText(7), u"0"_s);
            EXPECT_TRUE(page->PanelText(8).endsWith(u"；20条未发送"_s)) << page->PanelText(8).toStdString();
            EXPECT_TRUE(page->PanelText(8).contains(u"磁盘已满"_s)) << page->PanelText(8).toStdString();
            EXPECT_EQ(page->PanelText(3), u"20"_s) << "the receivers left on the page";
        }
        TakeShownMessageBoxes();
        ASSERT_TRUE(TVqSmsLog::ISLogCatchExists());
        TVqSmsLog left;
        left.SmsSenderLogLoad();
        const int notSent = int(left.SmsSktNotSent.size());
        EXPECT_EQ(left.SmsSktNotSent, mobiles.mid(30 - notSent));
        EXPECT_LT(notSent, 30);
        // the offer names why the job stopped, without the status line's count
        QString reason = quit ? QString() : page->PanelText(8);
        if (const qsizetype count = reason.lastIndexOf(u"；"_s); count >= 0)
            reason.truncate(count);

        page.reset();
        PushMessageBoxAnswer(QMessageBox::Cancel);
        newPage();
        ASSERT_TRUE(waitUntil([] { return !TVqSmsLog::ISLogCatchExists(); }));
        const auto offer = TakeShownMessageBoxes();
        ASSERT_EQ(offer.size(), 1);
        EXPECT_EQ(offer[0].text,
                  quit ? u"上一次退出程序时,发送任务还有%1个号码没有发送,是否重新加载此项任务?"_s.arg(notSent)
                       : u"上一次的发送任务因“"_s + reason + u"”而中止,还有%1个号码没有发送,是否重新加载此项任务?"_s.arg(notSent));
    }
}

// A job stopped in this folder while another process holds the folder is
// that process's (a copy that may be sending it now): a page opened then
// offers nothing and leaves the job; once that process has ended, the next
// page offers it.
TEST_F(SmsPage, AJobIsNotOfferedWhileAnotherProcessHoldsTheFolder)
{
    freshPage(TestMobiles(30));
    page->ui->rb_OneToMore->setChecked(true);
    service.failNext(u"api/send.aspx"_s, FakeFailure::slow(0, 1));
    service.failNext(u"api/send.aspx"_s, FakeFailure::holdReply());
    PushMessageBoxAnswer(QMessageBox::Yes);
    page->ui->b_Send->click();
    ASSERT_TRUE(service.waitForRequests(2, vq::test::WaitCeilingMs));
    StopWorkers();
    service.releaseHangs();
    ASSERT_TRUE(WaitForWorkers(vq::test::WaitCeilingMs));
    AllowWorkers();
    TakeShownMessageBoxes();
    ASSERT_TRUE(TVqSmsLog::ISLogCatchExists());
    page.reset();

    QProcess other;
    other.start(u"flock"_s, {u"--close"_s, platform::programFolder(), u"sleep"_s, u"60"_s});
    ASSERT_TRUE(other.waitForStarted());
    ASSERT_TRUE(waitUntil([] { return platform::ProgramFolderHeldByAnotherCopy(); }));
    newPage();
    // the page's look at the job runs once the events posted at its opening are served
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(TakeShownMessageBoxes().isEmpty()) << "a job of another process's folder was offered";
    EXPECT_TRUE(TVqSmsLog::ISLogCatchExists());
    page.reset();

    other.kill();
    ASSERT_TRUE(other.waitForFinished(vq::test::WaitCeilingMs));
    // flock's child shares the locked descriptor from its fork until it
    // closes it before running sleep, which on a busy core can be after
    // flock ended; the page looks at the folder once, when it opens
    ASSERT_TRUE(waitUntil([] { return !platform::ProgramFolderHeldByAnotherCopy(); }))
        << "the folder stayed held after its holder ended";
    PushMessageBoxAnswer(QMessageBox::Cancel);
    newPage();
    QStringList offered;
    EXPECT_TRUE(waitUntil([&] {
        for (const auto &box : TakeShownMessageBoxes())
            offered << box.text;
        return !offered.filter(u"是否重新加载此项任务"_s).isEmpty();
    }));
}

// A job the program's quit stopped leaves its receivers never posted a row
// reading "发送失败:发送中断" only when nothing offers them at the next start;
// a page job of either mode keeps its resume data (a one-to-one job with each
// receiver's own text), so its never-posted receivers have no row at all,
// and the job that sends them later (the same page again, or the offer after
// a start) writes one row per receiver, one-to-one (each its own text) as
// one-to-many.
TEST_F(SmsPage, AReceiverSentAfterAQuitStoppedItsJobKeepsOneRow)
{
    const struct
    {
        const char *name;
        bool oneToOne;
        int receivers;
        int notPosted; // when the program quits with the second request out
        int leftFailed; // of those, rows reading never sent after the quit
    } cases[] = {{"one-to-one", true, 6, 4, 0}, {"one-to-many, offered at the next start", false, 30, 10, 0}};
    const QStringList names{u"张三"_s, u"李四"_s, u"王五"_s, u"赵六"_s, u"孙七"_s, u"周八"_s};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        db::TVqDBHelper::Instance()->Logs()->CreateDatabaseAccess()->ExecuteNonQuery(u"delete from 短信发送表"_s);
        db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess()->ExecuteNonQuery(u"delete from 名片信息表"_s);
        // numbers of their own: the service keeps what the other case sent
        const QStringList mobiles = TestMobiles(c.receivers, c.oneToOne ? 13900000000LL : 13700000000LL);
        for (qsizetype i = 0; i < names.size(); ++i)
            addContact(names[i], mobiles[i], u"客户"_s);
        freshPage(mobiles);
        (c.oneToOne ? page->ui->rb_OneToOne : page->ui->rb_OneToMore)->setChecked(true);
        page->ui->m_Content->setPlainText(c.oneToOne ? u"{姓名}，您的快递已到驿站"_s : u"您的快递已到驿站"_s);
        service.failNext(u"api/send.aspx"_s, FakeFailure::slow(0, 1));
        service.failNext(u"api/send.aspx"_s, FakeFailure::holdReply());
        const int replied = service.repliesWritten();
        PushMessageBoxAnswer(QMessageBox::Yes);
        page->ui->b_Send->click();
        ASSERT_TRUE(service.waitForRequests(2, vq::test::WaitCeilingMs));
        ASSERT_TRUE(service.waitForReplies(replied + 1, vq::test::WaitCeilingMs));
        quitWhileAnAnswerIsHeld(replied + 1);
        EXPECT_EQ(column(u"select count(*) from 短信发送表 where 发送结果 = '发送失败:发送中断'"_s),
                  QStringList{QString::number(c.leftFailed)});
        TakeShownMessageBoxes();

        // the next start's page, the receivers not sent put on it again
        page.reset();
        freshPage(mobiles.mid(c.receivers - c.notPosted));
        (c.oneToOne ? page->ui->rb_OneToOne : page->ui->rb_OneToMore)->setChecked(true);
        page->ui->m_Content->setPlainText(c.oneToOne ? u"{姓名}，您的快递已到驿站"_s : u"您的快递已到驿站"_s);
        send();
        std::multiset<QString> reached;
        for (const auto &m : service.sentMessages())
            reached.insert(m.mobile);
        for (const QString &m : mobiles)
            EXPECT_EQ(reached.count(m), 1u) << m.toStdString();
        EXPECT_EQ(column(u"select count(*) from 短信发送表"_s), QStringList{QString::number(c.receivers)});
        EXPECT_EQ(column(u"select distinct 发送结果 from 短信发送表"_s), QStringList{u"发送短信成功"_s});
        EXPECT_TRUE(column(u"select 手机号码 from 短信发送表 group by 手机号码 having count(*) > 1"_s).isEmpty());
        if (c.oneToOne) {
            // each row keeps its receiver's own text
            EXPECT_EQ(column(u"select 发送内容 from 短信发送表 order by 手机号码"_s),
                      (QStringList{u"张三，您的快递已到驿站"_s, u"李四，您的快递已到驿站"_s, u"王五，您的快递已到驿站"_s,
                                   u"赵六，您的快递已到驿站"_s, u"孙七，您的快递已到驿站"_s, u"周八，您的快递已到驿站"_s}));
        }
    }
}

TEST_F(SmsPage, JobsInTheSameSecondHaveTaskFilesOfTheirOwn)
{
    newPage();
    paste(TestMobiles(3));
    page->ui->m_Content->setPlainText(u"通知"_s);
    send();
    // The second send asks first about the numbers the first one reached: 是.
    PushMessageBoxAnswer(QMessageBox::Yes);
    send();
    EXPECT_EQ(QDir(TVqSmsLog::SktFolder()).entryList({u"*.skt"_s}).size(), 2);
    EXPECT_EQ(service.sentMessages().size(), 6);
}

// --- resume -------------------------------------------------------------------------

TEST_F(SmsPage, KilledJobIsOfferedAndSendsTheRest)
{
    const QStringList mobiles = TestMobiles(1000);
    service.failNext(u"api/send.aspx"_s, FakeFailure::slow(0, 2));
    service.failNext(u"api/send.aspx"_s, FakeFailure::holdReply());
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QStringLiteral(VQ_SMS_PAGE_JOB), {folder.path(), QString::number(service.port()), u"1000"_s});
    ASSERT_TRUE(child.waitForStarted(vq::test::WaitCeilingMs));
    // Killed while the third batch's answer is held: what that batch may have
    // done is on record before it was posted.
    ASSERT_TRUE(service.waitForRequests(3, vq::test::WaitCeilingMs)) << "the child never reached its third batch";
    child.kill();
    ASSERT_TRUE(child.waitForFinished(vq::test::WaitCeilingMs));
    service.releaseHangs();
    const auto first = service.requests(u"api/send.aspx"_s);
    ASSERT_EQ(first.size(), 3);
    const QStringList inFlight = MobilesOf(first[2]);
    // Every receiver has its row from the start, each readable apart: the
    // answered, the batch in flight, those never sent.
    auto rowsReading = [](const QString &result) {
        return column(u"select 手机号码 from 短信发送表 where 发送结果 = "_s + compose::SqlQuoted(result)
                      + u" order by 记录编号"_s);
    };
    EXPECT_EQ(rowsReading(u"发送短信成功"_s), mobiles.mid(0, 400));
    EXPECT_EQ(rowsReading(SSentMayHaveArrived), inFlight);
    EXPECT_EQ(inFlight, mobiles.mid(400, 200));
    EXPECT_EQ(rowsReading(SSentNotPosted), mobiles.mid(600));

    ASSERT_TRUE(TVqSmsLog::ISLogCatchExists());
    // Another user is neither offered the job nor removes it.
    CurrentUser = u"other"_s;
    newPage();
    QTest::qWait(50); // no offer comes
    EXPECT_TRUE(TakeShownMessageBoxes().isEmpty());
    EXPECT_TRUE(TVqSmsLog::ISLogCatchExists());
    CurrentUser = u"tester"_s;

    // A page the history filled as it opened (a re-send) already holds a
    // receiver when the offer comes: the loaded job goes in front of it, the
    // batch that was in flight first, as the offer says.
    const QString earlier = u"13900000009"_s;
    PushMessageBoxAnswer(QMessageBox::Ok);
    page = std::make_unique<TVqSmsSender>();
    ASSERT_TRUE(page->AddMobile(earlier));
    page->show();
    ASSERT_TRUE(waitUntil([&] { return page->PanelText(3) == u"601"_s; }));
    EXPECT_EQ(section(SSmsMobiles), mobiles.mid(400) + QStringList{earlier});
    EXPECT_EQ(section(SSmsNames).size(), 601);
    EXPECT_EQ(TakeShownMessageBoxes().value(0).text,
              u"由于上一次意外退出,发送任务没有正常结束,还有600个号码没有发送,是否重新加载此项任务?\r\r"
              u"退出时正在发送的200个号码(重新加载后排在最前)可能已经收到这条短信,重新发送时会再收到一次。"_s);
    EXPECT_EQ(page->ui->m_Content->toPlainText(), u"会议通知\n明天九点"_s) << "multi-line texts survive";
    // The old pointer stays until a new job writes its own: a program dying
    // before that still offers the job. This process offers it only once.
    EXPECT_TRUE(TVqSmsLog::ISLogCatchExists());
    std::unique_ptr<TVqSmsSender> loaded = std::move(page);
    newPage();
    QTest::qWait(50); // no offer comes
    EXPECT_TRUE(TakeShownMessageBoxes().isEmpty()) << "a job put back on one page is not offered to another";
    page = std::move(loaded);
    send();
    EXPECT_FALSE(TVqSmsLog::ISLogCatchExists());

    std::multiset<QString> reached;
    for (const auto &m : service.sentMessages())
        reached.insert(m.mobile);
    for (const QString &m : mobiles) {
        const size_t times = reached.count(m);
        EXPECT_GE(times, 1u) << "lost: " << m.toStdString();
        if (!inFlight.contains(m)) {
            EXPECT_EQ(times, 1u) << "repeated outside the batch in flight: " << m.toStdString();
        }
    }
    // The resumed job answered the rows the first one wrote that never went
    // out; the 200 of the batch in flight keep theirs ("may have arrived")
    // beside the rows of their resumed send: a row for every message the
    // service took.
    EXPECT_EQ(column(u"select 手机号码 from 短信发送表"_s).size(), 1201);
    EXPECT_EQ(rowsReading(u"发送短信成功"_s).size(), 1001);
    EXPECT_EQ(rowsReading(SSentMayHaveArrived).size(), 200);
}

// Killed after its last batch's rows were written, before its end removed
// its resume data: nobody is left to send. The next page asks nothing and
// ends the job as its end would have (its resume data gone, its task kept
// for 加载任务), and nothing goes again.
TEST_F(SmsPage, AJobKilledAfterItsLastBatchIsNotOffered)
{
    if (!CrashPointsCompiled())
        GTEST_SKIP() << "built without the crash points";
    const QStringList mobiles = TestMobiles(30);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // "rows-written": the job's rows, then each of its three batches' answers
    env.insert(u"VQ_CRASH_AT"_s, u"rows-written@4"_s);
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QStringLiteral(VQ_SMS_PAGE_JOB),
                {folder.path(), QString::number(service.port()), u"30"_s, u"--batch"_s, u"10"_s});
    ASSERT_TRUE(child.waitForStarted(5000));
    ASSERT_TRUE(child.waitForFinished(vq::test::WaitCeilingMs));
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << "the child ended before its crash point";
    const auto reachedEachOnce = [&] {
        std::multiset<QString> reached;
        for (const auto &m : service.sentMessages())
            reached.insert(m.mobile);
        for (const QString &m : mobiles)
            EXPECT_EQ(reached.count(m), 1u) << m.toStdString();
        EXPECT_EQ(reached.size(), size_t(mobiles.size()));
    };
    reachedEachOnce();
    ASSERT_TRUE(TVqSmsLog::ISLogCatchExists());
    const QStringList tasks = QDir(TVqSmsLog::SktFolder()).entryList({u"*.skt"_s});
    ASSERT_EQ(tasks.size(), 1);

    newPage();
    EXPECT_TRUE(waitUntil([] { return !TVqSmsLog::ISLogCatchExists() && RunningWorkers() == 0; }));
    EXPECT_TRUE(TakeShownMessageBoxes().isEmpty()) << "offered a job with nobody left to send";
    EXPECT_EQ(section(SSmsMobiles), QStringList{});
    EXPECT_EQ(QDir(TVqSmsLog::SktFolder()).entryList({u"*.skt"_s}), tasks);
    EXPECT_EQ(column(u"select count(*) from 短信发送表 where 发送结果 = '发送短信成功'"_s), QStringList{u"30"_s});
    EXPECT_EQ(column(u"select count(*) from 短信发送表"_s), QStringList{u"30"_s});
    reachedEachOnce();
}

TEST_F(SmsPage, TaskFileLoadedTwiceAddsItsNumbersOnce)
{
    QDir().mkpath(TVqSmsLog::SktFolder());
    TVqSmsLog log;
    log.BeginJob(TestMobiles(5), u"第一行\r\n第二行"_s, QDateTime::currentDateTime());
    newPage();
    for (int i = 0; i < 2; ++i) {
        PushFileDialogAnswer(log.SmsSktMobilePath);
        page->ui->mi_SktLoad->trigger();
        ASSERT_TRUE(waitUntil([&] { return section(SSmsMobiles).size() == 5 && RunningWorkers() == 0; }));
    }
    EXPECT_EQ(page->ui->m_Content->toPlainText(), u"第一行\n第二行"_s);
    EXPECT_EQ(section(SSmsMobiles), TestMobiles(5));
    EXPECT_EQ(page->rcvtree->RootNodeCount(), 5u);
}

// --- screenshot and benchmarks -------------------------------------------------------

class SmsSenderScreenshot : public SmsPage
{
};

VQ_SCREENSHOT_TEST(SmsSenderScreenshot, SmsSender)
{
    addContact(u"张三"_s, u"13900000001"_s, u"同事"_s);
    addContact(u"李四"_s, u"13900000002"_s, u"同事"_s);
    newPage();
    QTreeWidget groups;
    auto *group = new QTreeWidgetItem(&groups, {u"同事"_s});
    groups.setCurrentItem(group);
    TDropEffect effect{Qt::CopyAction};
    page->rcvtree->OnDragDrop(page->rcvtree, &groups, nullptr, {}, {}, {}, effect, dmOnNode);
    page->rcvtree->SetExpanded(page->rcvtree->GetFirst(), true);
    paste({u"13812345678"_s, u"13987654321"_s, u"15011112222"_s});
    page->ui->m_Content->setPlainText(u"尊敬的客户您好：本周六上午九点在公司一楼大厅举办新品发布会，届时将有抽奖活动，"
                                      u"欢迎您携家人光临！详情请咨询客服热线。"_s);
    screenshot(page.get(), u"sms-sender"_s);
    EXPECT_TRUE(page->isVisible());
}

TEST_F(SmsPage, DISABLED_BenchmarkPasteHundredThousand)
{
    newPage();
    const QStringList mobiles = TestMobiles(100000);
    QApplication::clipboard()->setText(mobiles.join(u"\r\n"_s));
    QElapsedTimer t;
    t.start();
    page->ui->N8->trigger();
    qint64 longestGap = 0, last = 0;
    ASSERT_TRUE(waitUntil([&] {
        longestGap = qMax(longestGap, t.elapsed() - last);
        last = t.elapsed();
        return page->PanelText(3) == u"100000"_s;
    }));
    std::printf("100,000 pasted receivers in the tree after %lld ms; longest pause of the event loop %lld ms\n",
                static_cast<long long>(t.elapsed()), static_cast<long long>(longestGap));
}

// By hand: 1,000,000 numbers of a text file onto the page through
// "载入号码": the time to the end, the longest pause of the event loop (the
// goal: under half a second) and the peak memory (the goal: under 500 MB).
TEST_F(SmsPage, DISABLED_BenchmarkLoadMillionNumbers)
{
    // the heap as the program sets it at its start
    vq::platform::GiveLargeBlocksBackAtOnce();
    newPage();
    QByteArray lines;
    for (int i = 0; i < 1000000; ++i)
        lines += QByteArray::number(13000000000LL + i * 7LL) + "\r\n";
    const QString file = folder.path() + u"百万.txt"_s;
    writeFile(file, lines);
    lines = QByteArray();
    vq::db::GiveBackFreedMemory();
    const long resident = residentMemoryMb();
    const long before = peakMemoryMb();
    QElapsedTimer t;
    t.start();
    PushFileDialogAnswer(file);
    page->ui->b_Load->click();
    qint64 longestGap = 0, last = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            longestGap = qMax(longestGap, t.elapsed() - last);
            last = t.elapsed();
            return !page->ui->b_StopLoad->isVisible();
        },
        600000));
    EXPECT_EQ(section(SSmsMobiles).size(), 1000000);
    // the fill's own lists go in a turn after its end
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    std::printf("1,000,000 loaded numbers in the tree after %lld ms; longest pause of the event loop %lld ms; "
                "peak %ld MB (before %ld MB)\n",
                static_cast<long long>(t.elapsed()), static_cast<long long>(longestGap), peakMemoryMb(), before);
    // what 清空号码 gives back
    const long loaded = residentMemoryMb();
    page->ui->b_ClearMobile->click();
    ASSERT_TRUE(waitUntil([&] { return section(SSmsMobiles).isEmpty(); }));
    const struct mallinfo2 heap = mallinfo2();
    std::printf("resident %ld MB before the load, %ld MB with the numbers, %ld MB after 清空号码 (heap: %zu MB in "
                "use, %zu MB free in the heap)\n",
                resident, loaded, residentMemoryMb(), heap.uordblks >> 20, heap.fordblks >> 20);
}

// The page's own cost per batch: the same 100,000 numbers sent by the bare
// batch sender, by the sender with its resume log, and through the page
// (snapshot, rows of every batch, status hand-offs).
TEST_F(SmsPage, DISABLED_BenchmarkSendHundredThousand)
{
    const QStringList mobiles = TestMobiles(100000);
    const double batches = 500.0;
    QElapsedTimer t;
    t.start();
    {
        TVqMessageSender bare;
        bare.SetSection(SSmsMobiles, mobiles);
        bare.SetSection(SSmsSettings, {SSmsContent + u"=通知"_s, SSmsMode + u"=0"_s,
                                       SSmsBatchSize + u"=200"_s});
        bare.Send();
    }
    const qint64 bareMs = t.elapsed();
    {
        TVqMessageSender logged;
        logged.SetSection(SSmsMobiles, mobiles);
        logged.SetSection(SSmsSettings, {SSmsContent + u"=通知"_s, SSmsMode + u"=0"_s, SSmsBatchSize + u"=200"_s});
        auto *log = new TVqSmsLog;
        // The task file of all the numbers is written once, before the
        // first batch: not part of a batch's cost.
        log->BeginJob(mobiles, u"通知"_s, QDateTime::currentDateTime().addSecs(-60));
        logged.SetSenderLog(log);
        t.restart();
        logged.Send();
        log->smsSktStat = 2;
    }
    const qint64 loggedMs = t.elapsed();

    newPage();
    paste(mobiles);
    page->ui->m_Content->setPlainText(u"通知"_s);
    t.restart();
    send(QMessageBox::No, 600000);
    const qint64 pageMs = t.elapsed();
    EXPECT_EQ(column(u"select count(*) from 短信发送表"_s), QStringList{u"100000"_s});
    std::printf("100,000 numbers in 500 batches, ms per batch: bare sender %.2f, with its resume log %.2f, through "
                "the page %.2f; the page adds %.2f beyond the sender with its log\n",
                double(bareMs) / batches, double(loggedMs) / batches, double(pageMs) / batches,
                double(pageMs - loggedMs) / batches);
}

// What writing every receiver's row before the first request costs a
// one-to-one job of 100,000 receivers: the time to its first request (the
// rows written as interrupted), the first 1,000 messages posted, and the
// end after the service refused the job ("系统错误"): the rows of the rest,
// never posted, removed.
TEST_F(SmsPage, DISABLED_BenchmarkOneToOneHundredThousand)
{
    const QStringList mobiles = TestMobiles(100000);
    constexpr int Posted = 1000;
    newPage();
    paste(mobiles);
    page->ui->m_Content->setPlainText(u"通知"_s);
    page->ui->rb_OneToOne->setChecked(true);
    service.clearRequests();
    service.failNext(u"api/send.aspx"_s, FakeFailure::slow(0, Posted - 1));
    service.failNext(u"api/send.aspx"_s, FakeFailure::resultCode(u"-9"_s, u"系统错误"_s));
    PushMessageBoxAnswer(QMessageBox::Yes);
    PushMessageBoxAnswer(QMessageBox::No);
    QElapsedTimer t;
    t.start();
    page->ui->b_Send->click();
    ASSERT_TRUE(waitUntil([&] { return !service.requests(u"api/send.aspx"_s).isEmpty(); }, 600000));
    const qint64 firstMs = t.elapsed();
    ASSERT_TRUE(waitUntil([&] { return service.requests(u"api/send.aspx"_s).size() >= Posted; }, 600000));
    const qint64 postedMs = t.elapsed();
    ASSERT_TRUE(waitUntil([&] { return page->ui->b_Send->isEnabled() && !page->JobRunning(); }, 600000));
    const qint64 endMs = t.elapsed();
    EXPECT_EQ(column(u"select count(*) from 短信发送表"_s), QStringList{QString::number(Posted)});
    EXPECT_EQ(column(u"select count(*) from 短信发送表 where 发送结果 = '发送失败:发送中断'"_s), QStringList{u"0"_s});
    std::printf("one-to-one, 100,000 receivers: first request after %lld ms (every row written first); "
                "%d messages posted, %.3f ms each; the other %d rows removed at the stop, %.3f ms each; "
                "whole job %lld ms\n",
                static_cast<long long>(firstMs), Posted, double(postedMs - firstMs) / Posted, 100000 - Posted,
                double(endMs - postedMs) / (100000 - Posted), static_cast<long long>(endMs));
}

} // namespace
