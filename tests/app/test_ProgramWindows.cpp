// SPDX-License-Identifier: GPL-3.0-or-later
// The assembled program: its main routine starts the main window with what
// the program registers itself (this test registers no window of its own),
// and each command a user meets opens the window it names, with the rows it
// should hold: the details after a send, the group and phrase pickers, the
// phrase categories, the repository's new package, the MMS history's counts,
// the messages just received, the inbox and its signal, the one-to-one
// re-send, the receive while offline; and no command of the main window's
// menus and tool bar does nothing.

#include "ProgramWindowsFixture.h"

#include "../compose/MmsTestUtil.h"
#include "EcEdit.h"
#include "MainFormTimings.h"
#include "MmsFolders.h"
#include "OutsideStarts.h"
#include "ReceiveHistory.h"
#include "RecordWindows.h"
#include "Screenshot.h"
#include "ShellMain.h"
#include "ShellParts.h"
#include "ShellWindows.h"
#include "SmsPageServices.h"
#include "db_Access.h"
#include "db_Schema.h"
#include "db_Vorqline.h"
#include "ui_AddGroupForm.h"
#include "ui_CardListBrowser.h"
#include "ui_ConstTree.h"
#include "ui_FilesOperation.h"
#include "ui_FrmGroupSelector.h"
#include "ui_ListSelector.h"
#include "ui_MmsEditorDlg.h"
#include "ui_MmsHistory.h"
#include "ui_MmsNewDlg.h"
#include "ui_MmsSender.h"
#include "ui_MmsSentListBrowser.h"
#include "ui_PhraseEditor.h"
#include "ui_SentListBrowser.h"
#include "ui_SettingTxtDlg.h"
#include "ui_SmsSender.h"
#include "ui_WareHouseDlg.h"
#include "ut_Consts.h"
#include "ut_FileDownLoadThread.h"
#include "ut_MmsClient.h"
#include "ut_SmsSender.h"
#include "Named.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTreeWidget>
#include <QAction>
#include <QFrame>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <future>
#include <thread>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using vq::test::named;

namespace {

const QStringList Customers{u"13912340001"_s, u"13912340002"_s};

class ProgramWindowsTest : public vq::test::ProgramWindowsFixture
{
protected:
    static void data(const QString &sql)
    {
        vq::db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess()->ExecuteNonQuery(sql);
    }
    static QStringList dataColumn(const QString &sql)
    {
        QStringList values;
        vq::db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess()->ReadColumns(sql, {&values});
        return values;
    }
    // Numbers typed into the SMS page's new-receiver box.
    static void typeReceivers(const QStringList &numbers)
    {
        for (const QString &n : numbers)
            named<QComboBox>(smsPage(), "cb_NewReceiver")->setEditText(n);
        EXPECT_EQ(*smsPage()->MsgSender()->GetSection(SSmsMobiles), numbers);
    }

    // "查看本次发送明细" once it shows: the numbers its records browser of
    // class B lists, with its bars and commands hidden; the dialog closed
    // (after its picture `shot`, when given).
    template<class B>
    static void readJobDetails(QStringList &numbers, const QString &shot = {})
    {
        whenModal<QDialog>(u"JobDetailsDialog"_s, [&numbers, shot](QDialog *d) {
            EXPECT_EQ(d->windowTitle(), u"查看本次发送明细"_s);
            EXPECT_EQ(d->size(), SentRecordsWindowSize(360));
            auto *browser = d->findChild<B *>(u"JobDetailsBrowser"_s);
            ASSERT_NE(browser, nullptr);
            ASSERT_TRUE(loaded(browser));
            numbers = column(*browser, u"手机号码"_s);
            numbers.sort();
            EXPECT_FALSE(named<QFrame>(browser, "FPanel")->isVisible());
            EXPECT_FALSE(named<QToolButton>(browser, "tb_Buttons2")->isVisible());
            EXPECT_FALSE(named<QToolButton>(browser, "tb_Close")->isVisible());
            if (!shot.isEmpty())
                vq::test::screenshot(d, shot);
            d->reject();
        });
    }

    // The SMS page's text sent to `numbers`, the offer of details taken:
    // the numbers the details list.
    QStringList sendSmsAndReadDetails(const QStringList &numbers, const QString &shot = {})
    {
        typeReceivers(numbers);
        named<QPlainTextEdit>(smsPage(), "m_Content")->setPlainText(u"周五下午三点在三楼会议室开会，请准时参加。"_s);
        QStringList listed;
        readJobDetails<TVqSentListBrowser>(listed, shot);
        vq::PushMessageBoxAnswer(QMessageBox::Yes); // send
        vq::PushMessageBoxAnswer(QMessageBox::Yes); // the details
        QTest::mouseClick(named<QPushButton>(smsPage(), "b_Send"), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([] { return named<QPushButton>(smsPage(), "b_Send")->isEnabled() && !smsPage()->JobRunning(); }));
        return listed;
    }

    // "收信" taking what waits and its view answered 是: the texts the
    // view lists and its size.
    struct Received
    {
        QStringList boxes, texts;
        QSize size;
    };
    static Received receiveAndView(const QString &shot = {})
    {
        Received r;
        whenModal<QDialog>(u"ReceivedMessagesWindow"_s, [&r, shot](QDialog *w) {
            r.size = w->size();
            auto *browser = w->findChild<TVqReceiveListBrowser *>();
            ASSERT_NE(browser, nullptr);
            ASSERT_TRUE(loaded(browser));
            r.texts = column(*browser, u"接收内容"_s);
            r.texts.sort();
            if (!shot.isEmpty())
                vq::test::screenshot(w, shot);
            w->reject();
        });
        vq::TakeShownMessageBoxes();
        vq::PushMessageBoxAnswer(QMessageBox::Yes); // receive
        vq::PushMessageBoxAnswer(QMessageBox::Yes); // look at them
        named<QAction>(main(), "ActionReceive")->trigger();
        r.boxes = shownTexts();
        return r;
    }

    static void selectRow(QTreeWidget *tree, const QString &text)
    {
        const auto found = tree->findItems(text, Qt::MatchStartsWith | Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        tree->setCurrentItem(found[0]);
    }
};

// Every seam the pages and the main window call through is filled by the
// program's own registration.
TEST_F(ProgramWindowsTest, TheProgramFillsEverySeamAtStart)
{
    runProgram([] {
        QStringList names, empty;
        for (const auto &[name, filled] : vq::shell::ProgramSeams()) {
            names << name;
            if (!filled)
                empty << name;
        }
        EXPECT_TRUE(empty.isEmpty()) << empty.join(u", "_s).toStdString();
        for (const QString &seam : {u"SetSentDetailsViewer"_s, u"SetMmsSentDetailsViewer"_s, u"SetGroupPicker"_s,
                                    u"mms::SetPhrasePicker"_s, u"SetPhraseHooks(picker)"_s, u"SetPhraseHooks(saver)"_s,
                                    u"SetShellParts(cardListBrowser)"_s, u"SetVqSmsSenderPage"_s,
                                    u"TVqCardListBrowser::SetImportChooser"_s, u"db::SetDBMessageHandler"_s,
                                    u"ec::SetEditErrorHandler"_s,
                                    u"skin::SetFileReplacer"_s,
                                    u"SetWindowOpener(Inbox)"_s,
                                    u"SetWindowOpener(ReceivedMessages)"_s})
            EXPECT_TRUE(names.contains(seam)) << seam.toStdString();
        EXPECT_EQ(names.filter(u"SetWindowOpener("_s).size(), int(vq::shell::LastShellWindow) + 1);
    });
}

// The data layer's notices reach the user in a box, also from the threads
// of the scheduled-message poller and sender, which go on without waiting
// for it: the main thread may be joining them.
TEST_F(ProgramWindowsTest, TheDataLayersNoticesReachAMessageBoxFromAnyThread)
{
    runProgram([] {
        const struct
        {
            bool worker;
            QString text, caption;
        } cases[] = {{false, u"复制数据库文件错误！"_s, u"复制数据库文件"_s},
                     {true, u"发送记录数据库已经超过1.8G，将自动备份为logs2026-12-12.mdb"_s, u"自动数据库备份"_s},
                     {true, u"SENT: 连接中断"_s, QString()}};
        for (const auto &c : cases) {
            SCOPED_TRACE(c.text.toStdString());
            vq::TakeShownMessageBoxes();
            if (c.worker) {
                auto done = std::make_shared<std::promise<void>>();
                std::future<void> returned = done->get_future();
                std::thread([c, done] {
                    vq::db::ShowDBMessage(c.text, c.caption);
                    done->set_value();
                }).detach();
                // the main thread serves nothing meanwhile: a worker that
                // waited for the box would not come back
                ASSERT_EQ(returned.wait_for(std::chrono::seconds(10)), std::future_status::ready);
            } else {
                vq::db::ShowDBMessage(c.text, c.caption);
            }
            QList<vq::ShownMessageBox> boxes;
            ASSERT_TRUE(waitUntil([&boxes] {
                boxes += vq::TakeShownMessageBoxes();
                return !boxes.isEmpty();
            }));
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_EQ(boxes[0].text, c.text);
            EXPECT_EQ(boxes[0].caption, c.caption.isEmpty() ? vq::ApplicationTitle() : c.caption);
            EXPECT_EQ(boxes[0].icon, QMessageBox::Information);
        }
    });
}

// A framed edit left with an entry its mask refuses tells it in the
// program's error box, and keeps the focus.
TEST_F(ProgramWindowsTest, ARefusedMaskedEntryIsToldInTheProgramsErrorBox)
{
    runProgram([] {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *edit = new vq::ec::TEcEdit;
        auto *other = new QLineEdit;
        layout->addWidget(edit);
        layout->addWidget(other);
        edit->setInputMask(u"9999-99-99"_s);
        window.show();
        QApplication::setActiveWindow(&window);
        other->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        edit->setFocus(Qt::TabFocusReason);
        QTest::keyClick(edit, Qt::Key_Home);
        QTest::keyClicks(edit, u"2026"_s);
        vq::TakeShownMessageBoxes();
        other->setFocus(Qt::TabFocusReason);
        QList<vq::ShownMessageBox> boxes;
        ASSERT_TRUE(waitUntil([&boxes] {
            boxes += vq::TakeShownMessageBoxes();
            return !boxes.isEmpty();
        }));
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].text, vq::ec::MaskEditErrorText());
        EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
        EXPECT_TRUE(edit->hasFocus());
    });
}

// The SMS and MMS pages: "是否查看详细信息？" answered 是 lists the job's
// numbers; the MMS history counts the accepted package as a success;
// "保存号码到通讯录(&T)" saves the receivers into the group picked.
TEST_F(ProgramWindowsTest, SendsOfferTheirDetailsAndTheReceiversGoIntoAGroup)
{
    runProgram([this] {
        QStringList listed = sendSmsAndReadDetails(Customers);
        EXPECT_EQ(listed, Customers) << shownTexts().join(u'|').toStdString();

        // the receivers into an existing group
        data(u"insert into 常量信息表(隶属目录, 常量取值) values('类别', '老客户')"_s);
        named<QAction>(smsPage(), "mi_ClearAll")->trigger();
        typeReceivers(Customers);
        QStringList offered;
        whenModal<TFrmGroupSelector>({}, [&](TFrmGroupSelector *d) {
            QComboBox *groups = named<QComboBox>(d, "GroupSelector");
            for (int i = 0; i < groups->count(); ++i)
                offered << groups->itemText(i);
            groups->setCurrentText(u"老客户"_s);
            named<QPushButton>(d, "Button1")->click();
        });
        vq::TakeShownMessageBoxes();
        named<QAction>(smsPage(), "N16")->trigger();
        // the rows are written on a worker; the command waits meanwhile
        ASSERT_TRUE(waitUntil([] { return named<QAction>(smsPage(), "N16")->isEnabled(); }));
        EXPECT_TRUE(offered.contains(u"老客户"_s)) << offered.join(u',').toStdString();
        EXPECT_EQ(shownTexts(), QStringList{u"读入2个号码,新增2个,0个已在组中"_s});
        EXPECT_EQ(dataColumn(u"select 手机号码 from 名片信息表 where 类别 = '老客户' order by 手机号码"_s), Customers);

        // an MMS from the repository to the same numbers
        const QString package = vq::mms::DepotRoot() + u"/自定义/春节.tms"_s;
        QDir().mkpath(QFileInfo(package).absolutePath());
        vq::test::makePackage(package, {{5, Qt::red, u"新春快乐"_s}});
        TVqMmsSender *mms = mmsPage();
        ASSERT_NE(mms, nullptr);
        whenModal<TVqwareHouseDlg>({}, [](TVqwareHouseDlg *d) {
            QWidget *shell = d->Shell();
            selectRow(shell->findChild<QTreeWidget *>(u"treeviewRoot"_s), u"自定义"_s);
            selectRow(shell->findChild<QTreeWidget *>(u"lv_ListViewRoot"_s), u"春节.tms"_s);
            shell->findChild<QAction *>(u"mi_msSent"_s)->trigger();
        });
        named<QAction>(main(), "mi_MmsWareHouse")->trigger();
        ASSERT_EQ(named<QLineEdit>(mms, "edt_MmsTitle")->text(), u"春节"_s);
        for (const QString &n : Customers)
            named<QComboBox>(mms, "cb_Input")->setEditText(n);
        ASSERT_EQ(*mms->MmsSender()->GetSection(SMmsMobiles), Customers);
        listed.clear();
        readJobDetails<TVqMmsSentListBrowser>(listed);
        vq::PushMessageBoxAnswer(QMessageBox::Yes); // send
        vq::PushMessageBoxAnswer(QMessageBox::Yes); // the details
        QTest::mouseClick(named<QPushButton>(mms, "b_MmsSender"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([mms] { return named<QPushButton>(mms, "b_MmsSender")->isEnabled() && !mms->JobRunning(); }));
        EXPECT_EQ(listed, Customers) << shownTexts().join(u'|').toStdString();
        ASSERT_EQ(service.sentMms().size(), 1);

        named<QAction>(main(), "mi_MmsHistory")->trigger();
        auto *history = dynamic_cast<TUIMmsHistory *>(currentPage());
        ASSERT_NE(history, nullptr);
        ASSERT_TRUE(loaded(history));
        ASSERT_EQ(history->RowCount(), 1);
        EXPECT_EQ(history->GetItem(0)->Value(u"成功条数"_s), u"2"_s);
        EXPECT_EQ(history->GetItem(0)->Value(u"失败条数"_s), u"0"_s);
    });
}

// The phrase library's category "添加", and the repository's "新建" with
// and without a group, whose frame text comes from "短语库中选择".
TEST_F(ProgramWindowsTest, PhraseCategoriesAndANewPackageWithAPickedPhrase)
{
    runProgram([] {
        data(u"insert into 短语信息表(所属类别, 短语内容, 录入时间) values('节日', '新春快乐，万事如意', %1)"_s.arg(
            vq::db::QuotedStr(now())));
        data(u"insert into 常量信息表(隶属目录, 常量取值) values('短语分类', '节日')"_s);

        named<QAction>(main(), "mi_PhraseBrowse")->trigger();
        auto *phrases = dynamic_cast<TVqPhraseListBrowser *>(currentPage());
        ASSERT_NE(phrases, nullptr);
        TVqConstTree *categories = phrases->GroupTree();
        selectRow(categories->Tree(), u"节日"_s);
        whenModal<TAddGroupForm>({}, [](TAddGroupForm *d) {
            named<QLineEdit>(d, "GroupName")->setText(u"春节"_s);
            named<QPushButton>(d, "b_sure")->click();
        });
        named<QAction>(categories, "mi_GroupAddChild")->trigger();
        EXPECT_EQ(dataColumn(u"select 常量取值 from 常量信息表 where 隶属目录 = '短语分类' order by 常量取值"_s),
                  (QStringList{u"节日"_s, u"节日\\春节"_s}));
        EXPECT_EQ(categories->Tree()->findItems(u"春节"_s, Qt::MatchStartsWith | Qt::MatchRecursive).size(), 1);

        const struct
        {
            QString group;
            QString picked;
        } cases[] = {{u"自定义"_s, u"新春快乐，万事如意"_s}, {QString(), QString()}};
        for (const auto &c : cases) {
            SCOPED_TRACE(c.group.toStdString());
            bool editorShown = false;
            QString memo, frame;
            whenModal<TVqwareHouseDlg>({}, [&](TVqwareHouseDlg *d) {
                QWidget *shell = d->Shell();
                auto *groups = shell->findChild<QTreeWidget *>(u"treeviewRoot"_s);
                if (c.group.isEmpty())
                    groups->setCurrentItem(groups->topLevelItem(0));
                else
                    selectRow(groups, c.group);
                whenModal<TVqMmsEditorDlg>({}, [&](TVqMmsEditorDlg *e) {
                    editorShown = true;
                    if (c.picked.isEmpty()) {
                        e->reject();
                        return;
                    }
                    whenModal<TVqSettingTxtDlg>({}, [&](TVqSettingTxtDlg *t) {
                        whenModal<TVqPhraseListSelector>({}, [](TVqPhraseListSelector *p) {
                            ASSERT_EQ(named<QTreeWidget>(p, "lv_List")->topLevelItemCount(), 1);
                            named<QTreeWidget>(p, "lv_List")->setCurrentItem(named<QTreeWidget>(p, "lv_List")->topLevelItem(0));
                            named<QPushButton>(p, "b_OK")->click();
                        });
                        t->findChild<QPushButton *>(u"b_Select"_s)->click();
                        memo = t->findChild<QPlainTextEdit *>(u"m_CxContent"_s)->toPlainText();
                        t->findChild<QPushButton *>(u"b_Save"_s)->click();
                    });
                    e->FMMS->findChild<QPushButton *>(u"b_SettingTxt"_s)->click();
                    frame = e->FMMS->findChild<QPlainTextEdit *>(u"m_Preview"_s)->toPlainText();
                    e->reject();
                });
                shell->findChild<QPushButton *>(u"b_MmsNew"_s)->click();
                d->reject();
            });
            named<QAction>(main(), "mi_MmsWareHouse")->trigger();
            EXPECT_TRUE(editorShown);
            EXPECT_EQ(memo, c.picked);
            EXPECT_EQ(frame, c.picked);
        }
    });
}

// "收信" with its view of what it took, the inbox that ends the signal and
// shows the unread messages of the last 90 days, and "收信" refused offline.
TEST_F(ProgramWindowsTest, ReceivingTheInboxAndOffline)
{
    vq::shell::Timings().pollMs = 200;
    vq::shell::Timings().showMs = 100;
    runProgram([this] {
        const QString old = QDateTime::currentDateTime().addDays(-200).toString(u"yyyy-MM-dd HH:mm:ss"_s);
        auto stored = [](const QString &number, const QString &text, const QString &time, const char *read) {
            logs(u"insert into 短信接收表(手机号码, 接收内容, 接收时间, 是否已阅) values(%1, %2, %3, '%4')"_s.arg(
                vq::db::QuotedStr(number), vq::db::QuotedStr(text), vq::db::QuotedStr(time), QLatin1StringView(read)));
        };
        stored(u"13700000001"_s, u"去年的"_s, old, "0");
        stored(u"13700000002"_s, u"读过的"_s, now(), "1");
        stored(u"13700000006"_s, u"没读的"_s, now(), "0");

        // the poll finds a reply: the button flashes until the inbox has been looked at
        service.addReply(u"tester"_s, u"13700000003"_s, u"收到了"_s, now());
        ASSERT_TRUE(waitUntil([] { return main()->smsshow->isActive(); }));
        QWidget *page = currentPage();
        // "收信箱": the texts it lists and the items of its list's menu
        QStringList shown;
        auto inboxTexts = [&shown] {
            QStringList texts;
            whenModal<QDialog>(u"InboxWindow"_s, [&texts, &shown](QDialog *w) {
                EXPECT_EQ(w->windowTitle(), u"收信箱"_s);
                auto *inbox = w->findChild<TVqReceiveListBrowser *>();
                ASSERT_NE(inbox, nullptr);
                ASSERT_TRUE(loaded(inbox));
                texts = column(*inbox, u"接收内容"_s);
                texts.sort();
                shown.clear();
                for (QAction *item : inbox->PopupMenu()->actions())
                    if (item->isVisible() && !item->isSeparator())
                        shown << item->objectName();
                w->reject();
            });
            named<QAction>(main(), "N3")->trigger();
            return texts;
        };
        const QStringList texts = inboxTexts();
        EXPECT_EQ(texts, QStringList{u"没读的"_s});
        // the list's commands of typing, editing and marking are not the inbox's
        for (const char *hidden : {"mi_MultiSelect", "mi_ListDelete", "mi_ListAdd", "mi_ListSelectAll",
                                   "mi_ListSelectInvert", "mi_ListUnselectAll", "mi_ListEdit"})
            EXPECT_FALSE(shown.contains(QLatin1StringView(hidden))) << hidden;
        EXPECT_TRUE(shown.contains(u"mi_ListBatchDelete"_s)) << shown.join(u',').toStdString();
        EXPECT_FALSE(main()->smsshow->isActive());
        EXPECT_TRUE(main()->smstime->isActive());
        EXPECT_EQ(currentPage(), page);

        // "收信" takes it and shows the newest as many as it took
        main()->smstime->stop();
        service.addReply(u"tester"_s, u"13700000004"_s, u"好的"_s, now());
        const Received received = receiveAndView();
        EXPECT_EQ(received.boxes, (QStringList{u"有2条新的短信，确定要接收吗"_s, u"接收短信完毕，是否要查看新短信"_s}));
        EXPECT_EQ(received.size, QSize(600, 500));
        EXPECT_EQ(received.texts, (QStringList{u"好的"_s, u"收到了"_s}));
        // the inbox opened next lists them too
        EXPECT_EQ(inboxTexts(), (QStringList{u"好的"_s, u"收到了"_s, u"没读的"_s}));

        // offline: refused, and nothing reaches the service. The poll goes
        // on offline (with no password) every 200 ms here: it is stopped and
        // the one under way let end first, or "收信" would meet a receive
        // under way and the service that poll's request.
        main()->smstime->stop();
        ASSERT_TRUE(waitUntil([] { return !main()->Receiving(); }));
        named<QAction>(main(), "ActionChangeState")->trigger();
        ASSERT_EQ(ConnectState, u"脱机"_s);
        service.addReply(u"tester"_s, u"13700000005"_s, u"还在吗"_s, now());
        service.clearRequests();
        named<QAction>(main(), "ActionReceive")->trigger();
        const auto boxes = vq::TakeShownMessageBoxes();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].text, u"必须上线!"_s);
        EXPECT_TRUE(service.requests(u"api/recv.aspx"_s).isEmpty());
    });
}

// Three one-to-one texts to one number, sent again from the one-to-one
// records: three receivers on the page, three texts at the service.
TEST_F(ProgramWindowsTest, OneToOneReSendKeepsEveryTextOfANumber)
{
    runProgram([this] {
        const QStringList texts{u"第一条"_s, u"第二条"_s, u"第三条"_s};
        for (const QString &text : texts)
            logs(u"insert into 短信发送表(手机号码, 机主姓名, 发送内容, 提交时间, 发送结果, 短信模式, 段数) "
                 "values('13912340009', '王芳', %1, %2, '发送失败:余额不足', '一对一', 1)"_s.arg(
                     vq::db::QuotedStr(text), vq::db::QuotedStr(now())));
        named<QAction>(main(), "ActionRepeatSend")->trigger();
        auto *records = dynamic_cast<TUIListBrowser *>(currentPage());
        ASSERT_NE(records, nullptr);
        ASSERT_TRUE(loaded(records));
        ASSERT_EQ(records->RowCount(), 3);
        named<QAction>(records, "mi_ListSelectAll")->trigger();
        QTest::mouseClick(named<QToolButton>(records, "tb_Buttons2"), Qt::LeftButton);

        TVqSmsSender *page = smsPage();
        EXPECT_EQ(currentPage(), book());
        EXPECT_EQ(*page->MsgSender()->GetSection(SSmsMobiles), QStringList(3, u"13912340009"_s));
        EXPECT_TRUE(named<QRadioButton>(page, "rb_OneToOne")->isChecked());
        service.clearRequests();
        vq::PushMessageBoxAnswer(QMessageBox::Yes); // send
        vq::PushMessageBoxAnswer(QMessageBox::No);  // no details
        QTest::mouseClick(named<QPushButton>(page, "b_Send"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([page] { return named<QPushButton>(page, "b_Send")->isEnabled() && !page->JobRunning(); }));
        QStringList sent;
        for (const auto &request : service.requests(u"api/send.aspx"_s)) {
            EXPECT_EQ(request.field(u"mobiles"_s), u"13912340009"_s);
            sent << request.field(u"content"_s);
        }
        sent.sort();
        QStringList expected = texts;
        expected.sort();
        EXPECT_EQ(sent, expected) << shownTexts().join(u'|').toStdString();
    });
}

// Pictures of the two windows the program opens for a user's answer:
// the details of a send and the messages just received.
using ProgramWindowsScreenshot = ProgramWindowsTest;
TEST_F(ProgramWindowsScreenshot, JobDetailsAndReceivedMessages)
{
    runProgram([this] {
        const QStringList numbers{u"13912345670"_s, u"13912345671"_s, u"13912345672"_s};
        EXPECT_EQ(sendSmsAndReadDetails(numbers, u"job-details"_s), numbers);
        const QStringList replies{u"收到，准时到。"_s, u"请问会议室在几楼？"_s};
        for (int i = 0; i < replies.size(); ++i)
            service.addReply(u"tester"_s, numbers[i], replies[i], now());
        EXPECT_EQ(receiveAndView(u"received-messages"_s).texts.size(), replies.size());
    });
}

} // namespace

// Every command of the main window's menus and tool bar, tried once each as
// a new user meets them (online, an empty address book): each one opens a
// window, a menu, a file dialog or an address, says something, or changes
// what the window shows. None does nothing.
TEST_F(ProgramWindowsTest, EveryCommandOfTheMainWindowAnswers)
{
    // the number lists and updates come from the service, not from afar
    const QString webHost = vq::ServiceWebHost();
    vq::ServiceWebHost = service.baseUrl();
    runProgram([] {
        QStringList answers; // of the command being tried
        // what a command starts outside the program (a calculator, the
        // browser, a document's viewer) is noted, as if it were installed
        vq::test::OutsideStartRecorder outside;
        // what a command opens modally is noted and closed, as a user would
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, &closer, [&answers] {
            if (QWidget *p = QApplication::activePopupWidget()) {
                answers << u"menu"_s;
                p->close();
            }
            if (QWidget *m = QApplication::activeModalWidget()) {
                answers << u"window "_s + QString::fromUtf8(m->metaObject()->className());
                if (auto *d = qobject_cast<QDialog *>(m))
                    d->reject();
                else
                    m->close();
            }
        });
        closer.start(20);
        auto visibleWindows = [] {
            QSet<QWidget *> set;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible())
                    set << w;
            return set;
        };
        QStringList silent;
        QList<QAction *> commands;
        for (QAction *a : main()->findChildren<QAction *>(Qt::FindDirectChildrenOnly))
            if (!a->isSeparator() && !a->text().isEmpty() && a->isEnabled() && a != named<QAction>(main(), "ActionChangeState"))
                commands << a;
        commands << named<QAction>(main(), "ActionChangeState"); // last: what follows would be offline
        ASSERT_GT(commands.size(), 40);
        for (QAction *a : commands) {
            ASSERT_NE(main(), nullptr) << "the window closed before " << a->objectName().toStdString();
            vq::TakeShownMessageBoxes();
            vq::TakeShownFileDialogs();
            answers.clear();
            const auto before = visibleWindows();
            QWidget *page = currentPage();
            const QImage shown = main()->grab().toImage();
            a->trigger();
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < 300 || vq::RunningWorkers() > 0) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                if (clock.elapsed() > 15000)
                    break;
            }
            for (const auto &box : vq::TakeShownMessageBoxes())
                answers << u"box "_s + box.text;
            for (const auto &dialog : vq::TakeShownFileDialogs())
                answers << u"file dialog "_s + dialog.caption;
            for (const auto &start : outside.take())
                answers << u"started "_s + start.toString();
            for (QWidget *w : visibleWindows())
                if (!before.contains(w)) {
                    answers << u"window "_s + w->windowTitle();
                    w->close();
                }
            if (currentPage() != page || main()->grab().toImage() != shown)
                answers << u"shows"_s;
            if (answers.isEmpty())
                silent << a->objectName() + u' ' + a->text();
        }
        closer.stop();
        EXPECT_TRUE(silent.isEmpty()) << "did nothing: " << silent.join(u", "_s).toStdString();
    });
    vq::ServiceWebHost = webHost;
}
