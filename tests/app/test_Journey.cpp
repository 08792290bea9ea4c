// SPDX-License-Identifier: GPL-3.0-or-later
// A user's working day, end to end: the program's own main routine in a
// fresh program folder against the fake service, driven only through its
// windows (clicks and keys by object name, the answers of the message-box
// and file-dialog seams), from the login to the quit. Each step checks what
// the user would see.

#include "../shell/ShellFixture.h"

#include "Gbk.h"
#include "MainFormTimings.h"
#include "NotifyPopUp.h"
#include "ProgramFolder.h"
#include "QtPrinters.h"
#include "ReceiveHistory.h"
#include "SheetSource.h"
#include "ShellMain.h"
#include "ShellParts.h"
#include "SmsPageServices.h"
#include "StringTree.h"
#include "WaitUntil.h"
#include "ui_AddGroupForm.h"
#include "ui_CardEditor.h"
#include "ui_CardImpDlg.h"
#include "ui_CardListBrowser.h"
#include "ui_ConstTree.h"
#include "ui_FilesOperation.h"
#include "ui_History.h"
#include "ui_ImpSelect.h"
#include "ui_MmsEditorDlg.h"
#include "ui_MmsGroupsDlg.h"
#include "ui_MmsNewDlg.h"
#include "ui_MmsSender.h"
#include "ui_Onetoone.h"
#include "ui_SettingTxtDlg.h"
#include "ui_SmsSender.h"
#include "ui_SystemForm.h"
#include "ui_WareHouseDlg.h"
#include "WinSkinManage.h"
#include "ut_Consts.h"
#include "ut_MmsClient.h"
#include "XlsWriter.h"
#include "Named.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSet>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTreeWidget>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using vq::test::named;

namespace {

// The day's address book: two groups of the user's own, filled from a
// workbook and a GBK text; the text repeats the workbook's last hundred
// numbers, which the duplicate sweep removes again.
const QString GroupA = u"北京客户"_s;
const QString GroupB = u"上海客户"_s;
constexpr int SheetRows = 2000;
constexpr int TextRows = 500;
constexpr int Repeated = 100;

QString sheetNumber(int i)
{
    return u"138%1"_s.arg(i, 8, 10, QLatin1Char('0'));
}
QString textNumber(int i)
{
    return i < Repeated ? sheetNumber(SheetRows - Repeated + i) : u"139%1"_s.arg(i, 8, 10, QLatin1Char('0'));
}

class Journey : public vq::test::ShippedLookFixture<>
{
protected:
    void SetUp() override
    {
        ShippedLookFixture::SetUp();
        if (HasFatalFailure())
            return;
        // the service by its dotted address, as the network settings save it
        // (the MMS web service's address carries the port only then)
        vq::IniFile(folder.file(u"vorqline.ini"_s)).writeString(u"SMS"_s, u"USEIP"_s, u"1"_s);
        InitSettings();
        vq::test::FakeAccount account = service.account(u"a"_s);
        account.password = u"pw"_s;
        account.smsBalance = 100000;
        account.mmsBalance = 500;
        service.setAccount(u"a"_s, account);
        // the day's background work at a test's pace
        m_timings = vq::shell::Timings();
        vq::shell::Timings().taskMs = 500;
        vq::shell::Timings().pollMs = 300;
        vq::shell::Timings().showMs = 100;
        // what the main routine registers, put back afterwards
        m_parts = vq::shell::SetShellParts({});
        vq::shell::SetShellParts(m_parts);
        m_smsPage = vq::VqSmsSenderPage();
    }
    void TearDown() override
    {
        vq::shell::Timings() = m_timings;
        ShippedLookFixture::TearDown();
        vq::shell::SetShellParts(m_parts);
        vq::SetVqSmsSenderPage(m_smsPage);
    }

    // ---- the windows ----------------------------------------------------------
    TVqMainForm *main() const { return VqMainForm; }
    TVqCardListBrowser *book() const
    {
        return main() && main()->FDefaultBrowser()
                   ? dynamic_cast<TVqCardListBrowser *>(main()->FDefaultBrowser()->Widget())
                   : nullptr;
    }
    TVqConstTree *groupTree() const { return book() ? book()->GroupTree() : nullptr; }

    // The tree once a read of its counts on a worker (after an import, a
    // sweep, a group's data deleted) has built it.
    void treeRead() const
    {
        EXPECT_TRUE(waitUntil([this] { return !groupTree()->IsLoading(); }));
    }
    // The captions of the group tree as the user reads them, depth first.
    QStringList treeCaptions() const
    {
        treeRead();
        QStringList out;
        std::function<void(QTreeWidgetItem *, int)> walk = [&](QTreeWidgetItem *n, int level) {
            out.append(QString(level * 2, u' ') + n->text(0));
            for (int i = 0; i < n->childCount(); ++i)
                walk(n->child(i), level + 1);
        };
        QTreeWidget *tree = groupTree()->Tree();
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            walk(tree->topLevelItem(i), 0);
        return out;
    }
    // The caption of one group ("name[count]"), empty when not in the tree.
    QString groupCaption(const QString &path) const
    {
        treeRead();
        QTreeWidgetItem *item = groupItem(path);
        return item ? item->text(0) : QString();
    }
    QTreeWidgetItem *groupItem(const QString &path) const
    {
        QTreeWidget *tree = groupTree()->Tree();
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            const QString full = (*it)->data(0, Qt::UserRole).toString();
            if (path.isEmpty() ? (*it)->parent() == nullptr : full == path)
                return *it;
        }
        return nullptr;
    }
    // A click on a group of the tree (the root for an empty path).
    void clickGroup(const QString &path)
    {
        QTreeWidgetItem *item = groupItem(path);
        ASSERT_NE(item, nullptr) << path.toStdString();
        QTreeWidget *tree = groupTree()->Tree();
        tree->scrollToItem(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
        ASSERT_EQ(tree->currentItem(), item);
        // the user sees the group's contacts before going on
        ASSERT_TRUE(waitUntil([this] { return !book()->IsLoading(); }));
    }

    // Runs `act` on the next modal dialog of class `Dialog` once it shows;
    // when `act` fails fatally the dialog is closed, so the day ends
    // instead of hanging.
    template<class Dialog>
    void whenModal(std::function<void(Dialog *)> act)
    {
        auto *poll = new QTimer(qApp);
        auto started = std::make_shared<QElapsedTimer>();
        started->start();
        QObject::connect(poll, &QTimer::timeout, poll, [poll, act, started] {
            auto *dialog = dynamic_cast<Dialog *>(QApplication::activeModalWidget());
            if (!dialog && started->elapsed() < vq::test::WaitCeilingMs)
                return;
            poll->stop();
            poll->deleteLater();
            if (!dialog) {
                ADD_FAILURE() << "the expected dialog did not show";
                return;
            }
            act(dialog);
            if (::testing::Test::HasFatalFailure() && dialog->isVisible())
                dialog->reject();
        });
        poll->start(10);
    }

    // Types `text` into `w` key by key; a character without a key of its
    // own arrives as an input method delivers it, a key event with its text.
    static void type(QWidget *w, const QString &text)
    {
        for (const QChar c : text) {
            if (c.unicode() < 0x80) {
                QTest::keyClick(w, char(c.unicode()));
            } else {
                QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
                QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
            }
        }
    }

    // Drags the current group of the group tree onto the receiver tree of
    // the SMS page. The offscreen platform refuses every drag at once (its
    // QDrag::exec returns without a drop), and a drop event made by hand
    // names no source, which is how the page knows the group. So the drag
    // enters and moves over the receivers as real events, and the drop hands
    // the page's own drop handler the group tree as its source with the
    // tree's own drag data, as the toolkit does on a desktop.
    void dragGroupTo(vq::TStringTree *receivers)
    {
        QTreeWidget *tree = groupTree()->Tree();
        ASSERT_NE(tree->currentItem(), nullptr);
        std::unique_ptr<QMimeData> data(tree->model()->mimeData(tree->selectionModel()->selectedIndexes()));
        ASSERT_NE(data, nullptr);
        QWidget *viewport = receivers->viewport();
        const QPoint at = viewport->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &enter);
        ASSERT_TRUE(enter.isAccepted()) << "the receivers refuse the group";
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &move);
        ASSERT_TRUE(move.isAccepted());
        ASSERT_TRUE(receivers->OnDragDrop);
        vq::TDropEffect effect{Qt::CopyAction, Qt::IgnoreAction};
        receivers->OnDragDrop(receivers, tree, data.get(), {}, {}, at, effect, vq::dmOnNode);
    }

    // A click on a check box's box: a stretched check box takes clicks on
    // its box and text only.
    static void tick(QCheckBox *box)
    {
        QStyleOptionButton option;
        option.initFrom(box);
        const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        QTest::mouseClick(box, Qt::LeftButton, {}, indicator.center());
    }

    // A click into an input: on a desktop the click also brings its window
    // to the front, which the offscreen platform leaves to the program.
    static void clickInto(QWidget *input)
    {
        QWidget *window = input->window();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        QTest::mouseClick(input, Qt::LeftButton);
        // On a busy machine the activation can settle after the click.
        if (!input->hasFocus()) {
            window->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(window));
            QTest::mouseClick(input, Qt::LeftButton);
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return input->hasFocus(); }, vq::test::WaitCeilingMs));
    }

    // "发送短信" on the SMS page: the question answered "是", the summary's
    // offer of details (when the settings ask for it) "否"; waits for the
    // end and gives the texts of the boxes shown.
    QStringList sendFrom(TVqSmsSender *page)
    {
        service.clearRequests();
        vq::TakeShownMessageBoxes();
        vq::PushMessageBoxAnswer(QMessageBox::Yes);
        if (SystemConfig.bAutoShowStats)
            vq::PushMessageBoxAnswer(QMessageBox::No);
        QTest::mouseClick(named<QPushButton>(page, "b_Send"), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([page] { return named<QPushButton>(page, "b_Send")->isEnabled() && !page->JobRunning(); }));
        QStringList texts;
        for (const auto &b : vq::TakeShownMessageBoxes())
            texts.append(b.text);
        return texts;
    }

    static void clickOn(QWidget *parent, const QString &name)
    {
        if (auto *b = named<QAbstractButton>(parent, name))
            QTest::mouseClick(b, Qt::LeftButton);
    }
    // A click on a row of a tree view.
    static void clickRow(QTreeWidget *tree, const QString &text)
    {
        const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        tree->scrollToItem(found[0]);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(found[0]).center());
        ASSERT_EQ(tree->currentItem(), found[0]);
    }

    static bool waitUntil(const std::function<bool()> &done, int ms = vq::test::WaitCeilingMs)
    {
        return vq::test::waitUntil(done, ms);
    }

    // ---- fixtures the user imports ----------------------------------------------
    QString writeSheet()
    {
        QList<QStringList> rows;
        for (int i = 0; i < SheetRows; ++i)
            rows.append({u"客户%1"_s.arg(i, 4, 10, QLatin1Char('0')), sheetNumber(i)});
        const QString file = folder.path() + u"客户名单.xlsx"_s;
        QString error;
        EXPECT_TRUE(vq::db::writeWorkbook(file, u"Sheet1"_s, {u"姓名"_s, u"手机号码"_s}, rows, &error))
            << error.toStdString();
        return file;
    }
    QString writeGbkText()
    {
        QString text = u"姓名,手机号码\r\n"_s;
        for (int i = 0; i < TextRows; ++i)
            text += u"上海客户%1,%2\r\n"_s.arg(i).arg(textNumber(i));
        const QString file = folder.path() + u"上海名单.csv"_s;
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(vq::gbk::encode(text));
        return file;
    }

    // ---- the day's steps --------------------------------------------------------
    void startAndLogIn();
    void seeBalances();
    void createGroups();
    void importContacts();
    void removeDuplicates();
    void blacklistOneNumber();
    void sendToAGroup();
    void sendOneToOneFromASheet();
    void sendAnMmsToAGroup();
    void receiveRepliesWithAutomaticAnswers();
    void seeTodaysHistoryAndTheInbox();
    void exportTheHistory();
    void backUpAndRestoreTheAddressBook();
    void switchSkinAndBack();
    void goOfflineAndOnline();
    void typeANumberAndSend();
    void quit();

    // The three customers who answer, and the default answer they get.
    const QStringList m_repliers{sheetNumber(1), sheetNumber(2), sheetNumber(3)};
    const QStringList m_replies{u"收到，谢谢"_s, u"请问地址在哪里？"_s, u"周末营业吗"_s};
    const QString m_answer = u"谢谢您的回复，我们会尽快与您联系。"_s;
    TUIHistory *m_history = nullptr;

    // The number the user blacklists: one of the first group's.
    const QString m_blacklisted = sheetNumber(7);

    void day()
    {
        for (auto step : {&Journey::startAndLogIn, &Journey::seeBalances, &Journey::createGroups,
                          &Journey::importContacts, &Journey::removeDuplicates, &Journey::blacklistOneNumber,
                          &Journey::sendToAGroup, &Journey::sendOneToOneFromASheet, &Journey::sendAnMmsToAGroup,
                          &Journey::receiveRepliesWithAutomaticAnswers, &Journey::seeTodaysHistoryAndTheInbox,
                          &Journey::exportTheHistory, &Journey::backUpAndRestoreTheAddressBook,
                          &Journey::switchSkinAndBack, &Journey::goOfflineAndOnline,
                          &Journey::typeANumberAndSend}) {
            (this->*step)();
            if (HasFatalFailure())
                return;
        }
    }

    vq::shell::MainRoutineResult m_result;
    bool m_quit = false;

private:
    vq::shell::MainFormTimings m_timings;
    vq::shell::ShellParts m_parts;
    vq::ISmsSenderPage *m_smsPage = nullptr;
    // an exported workbook is opened: recorded, as if a viewer were there
    vq::test::OutsideStartRecorder m_outside;
};

// The login dialog at start, filled and confirmed by the user; the main
// window shows the address book and the state in its status bar.
void Journey::startAndLogIn()
{
    ASSERT_NE(main(), nullptr);
    EXPECT_TRUE(main()->isVisible());
    EXPECT_EQ(ConnectState, u"联机"_s);
    EXPECT_EQ(named<QAction>(main(), "ActionChangeState")->text(), u"下线"_s);
    EXPECT_EQ(main()->StatusPanelText(2), u"a   当前状态：联机"_s);
    ASSERT_NE(book(), nullptr);
    EXPECT_EQ(named<QStackedWidget>(main(), "p_Pages")->currentWidget(), book());
    EXPECT_TRUE(groupTree()->isVisible());
    EXPECT_TRUE(treeCaptions().value(0).startsWith(u"所有联系人"_s));
}

// The account header fills in from the background: company, SMS and MMS
// balances.
void Journey::seeBalances()
{
    ASSERT_TRUE(waitUntil([] { return !UserInfo.value(vq::userinfo::SmsBalance).isEmpty(); }));
    EXPECT_EQ(UserInfo.value(vq::userinfo::SmsBalance), u"100000"_s);
    EXPECT_EQ(UserInfo.value(vq::userinfo::MmsBalance), u"500"_s);
    EXPECT_EQ(UserInfo.value(vq::userinfo::CompanyName), u"测试公司"_s);
    EXPECT_TRUE(named<QWidget>(main(), "pb_UserInfo")->isVisible());
}

// Two groups below the root, by the tool bar's "new group" and its dialog.
void Journey::createGroups()
{
    for (const QString &name : {GroupA, GroupB}) {
        clickGroup(QString());
        if (HasFatalFailure())
            return;
        whenModal<TAddGroupForm>([name](TAddGroupForm *d) {
            EXPECT_EQ(d->windowTitle(), u"所有联系人下创建分组"_s);
            EXPECT_EQ(named<QLineEdit>(d, "GroupName")->text(), u"新分组"_s);
            clickInto(named<QLineEdit>(d, "GroupName"));
            QTest::keyClick(named<QLineEdit>(d, "GroupName"), Qt::Key_A, Qt::ControlModifier);
            type(named<QLineEdit>(d, "GroupName"), name);
            QTest::mouseClick(named<QPushButton>(d, "b_sure"), Qt::LeftButton);
        });
        named<QAction>(main(), "ActionNewGroup")->trigger();
    }
    EXPECT_TRUE(vq::TakeShownMessageBoxes().isEmpty());
    EXPECT_EQ(treeCaptions(), (QStringList{u"所有联系人"_s, u"  同事[0]"_s, u"  客户[0]"_s, u"  亲友[0]"_s,
                                           u"  黑名单[0]"_s, u"  "_s + GroupA + u"[0]"_s, u"  "_s + GroupB + u"[0]"_s}));
    EXPECT_EQ(groupCaption(GroupA), GroupA + u"[0]"_s);
    EXPECT_EQ(groupCaption(GroupB), GroupB + u"[0]"_s);
}

// 2,000 contacts from a fixed-format workbook into the first group, then 500
// from a GBK text through the import wizard into the second.
void Journey::importContacts()
{
    const QString sheet = writeSheet();
    const QString text = writeGbkText();

    QString caption;
    whenModal<TVqImpSelect>([&](TVqImpSelect *d) {
        QTest::mouseClick(named<QRadioButton>(d, "rb_Standard"), Qt::LeftButton);
        ASSERT_TRUE(named<QRadioButton>(d, "rb_Standard")->isChecked());
        named<QComboBox>(d, "GroupSelector")->setCurrentIndex(named<QComboBox>(d, "GroupSelector")->findText(GroupA));
        ASSERT_EQ(named<QComboBox>(d, "GroupSelector")->currentText(), GroupA);
        vq::PushFileDialogAnswer(sheet);
        QTest::mouseClick(named<QPushButton>(d, "b_Imp"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([d] { return !d->Importing(); }));
        caption = named<QLabel>(d, "P_Caption")->text();
        QTest::mouseClick(named<QPushButton>(d, "b_Cancle"), Qt::LeftButton);
    });
    named<QAction>(main(), "ActionImpCards")->trigger();
    EXPECT_TRUE(caption.startsWith(u"导入数据完成,读入2000个号码,新增2000个,0个已在组中,耗时"_s)) << caption.toStdString();
    EXPECT_EQ(groupCaption(GroupA), GroupA + u"[2000]"_s);

    QStringList shown;
    whenModal<TVqImpSelect>([&](TVqImpSelect *d) {
        QTest::mouseClick(named<QRadioButton>(d, "rb_Wizard"), Qt::LeftButton);
        ASSERT_TRUE(named<QRadioButton>(d, "rb_Wizard")->isChecked());
        whenModal<TVqCardImpDlg>([&](TVqCardImpDlg *w) {
            vq::PushFileDialogAnswer(text);
            QTest::mouseClick(named<QPushButton>(w, "b_BrowseFile"), Qt::LeftButton);
            // the sheet is read on a worker while the dialog stays live
            ASSERT_TRUE(vq::test::waitUntil([&] { return !w->Reading(); }));
            EXPECT_EQ(named<QLineEdit>(w, "e_Filename")->text(), text);
            EXPECT_EQ(w->MappedColumn(u"手机号码"_s), u"手机号码"_s);
            EXPECT_EQ(w->MappedColumn(u"姓名"_s), u"姓名"_s);
            w->GroupSelector->setCurrentIndex(w->GroupSelector->findText(GroupB));
            ASSERT_EQ(w->GroupSelector->currentText(), GroupB);
            QTest::mouseClick(named<QPushButton>(w, "b_Start"), Qt::LeftButton);
            ASSERT_TRUE(waitUntil([w] { return w->result() == QDialog::Accepted && !w->Importing(); }));
        });
        QTest::mouseClick(named<QPushButton>(d, "b_Imp"), Qt::LeftButton);
        for (const auto &b : vq::TakeShownMessageBoxes())
            shown.append(b.text);
        QTest::mouseClick(named<QPushButton>(d, "b_Cancle"), Qt::LeftButton);
    });
    named<QAction>(main(), "ActionImpCards")->trigger();
    EXPECT_EQ(shown.value(0), u"导入完毕, 共500条数据被导入"_s) << shown.join(u'|').toStdString();
    EXPECT_EQ(groupCaption(GroupB), GroupB + u"[500]"_s);
    // the GBK names arrive as the user wrote them
    clickGroup(GroupB);
    ASSERT_TRUE(waitUntil([this] { return book()->RowCount() == TextRows; }));
    QStringList names;
    for (int i = 0; i < book()->RowCount(); ++i)
        names.append(book()->GetItem(i)->Value(u"姓名"_s));
    EXPECT_TRUE(names.contains(u"上海客户499"_s));
}

// "删除所有重复联系人" of the list's menu: every number once, the earliest
// contact kept, so the second group loses the hundred it repeated.
void Journey::removeDuplicates()
{
    clickGroup(QString());
    ASSERT_FALSE(HasFatalFailure());
    named<QAction>(book(), "mi_DeleteSame")->trigger();
    // the sweep runs on a worker; its end is told in a box and the counts reload
    QStringList texts;
    ASSERT_TRUE(waitUntil([&] {
        for (const auto &b : vq::TakeShownMessageBoxes())
            texts.append(b.text);
        return !texts.isEmpty();
    }));
    EXPECT_EQ(texts, QStringList{u"删除重复号码完成！"_s});
    EXPECT_EQ(groupCaption(GroupA), GroupA + u"[2000]"_s);
    EXPECT_EQ(groupCaption(GroupB), GroupB + u"[%1]"_s.arg(TextRows - Repeated));
}

// A new contact in the group "黑名单" with one of the customers' numbers,
// through the tool bar's "new contact" and the contact editor.
void Journey::blacklistOneNumber()
{
    clickGroup(u"黑名单"_s);
    ASSERT_FALSE(HasFatalFailure());
    whenModal<TVqCardEditor>([this](TVqCardEditor *e) {
        EXPECT_EQ(named<QComboBox>(e, "cb_Type")->currentText(), u"黑名单"_s);
        clickInto(named<QLineEdit>(e, "e_Name"));
        type(named<QLineEdit>(e, "e_Name"), u"骚扰电话"_s);
        clickInto(named<QLineEdit>(e, "e_mobile"));
        type(named<QLineEdit>(e, "e_mobile"), m_blacklisted);
        QTest::mouseClick(named<QPushButton>(e, "b_Save"), Qt::LeftButton);
        EXPECT_EQ(vq::TakeShownMessageBoxes().value(0).text, u"保存记录成功。"_s);
        QTest::mouseClick(named<QPushButton>(e, "b_Close"), Qt::LeftButton);
    });
    named<QAction>(main(), "ActionNewCard")->trigger();
    EXPECT_EQ(groupCaption(u"黑名单"_s), u"黑名单[1]"_s);
    ASSERT_TRUE(waitUntil([this] { return book()->RowCount() == 1; }));
    EXPECT_EQ(book()->GetItem(0)->Value(u"手机号码"_s), m_blacklisted);
}

// The first group dragged from the group tree onto the SMS page's
// receivers; a text with the company signature; sent. The service gets
// every number of the group once and the blacklisted one never.
void Journey::sendToAGroup()
{
    TVqSmsSender *page = book()->MsgSender();
    ASSERT_NE(page, nullptr);
    clickGroup(GroupA);
    ASSERT_FALSE(HasFatalFailure());
    dragGroupTo(page->rcvtree);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitUntil([page] { return page->MsgSender()->GetSection(SSmsMobiles)->size() == SheetRows - 1; }))
        << page->MsgSender()->GetSection(SSmsMobiles)->size();
    // the page says which contact stayed out, and why
    EXPECT_EQ(vq::TakeShownMessageBoxes().value(0).text,
              u"已载入%1个号码,1个未载入:1个在黑名单中"_s.arg(SheetRows - 1));
    EXPECT_FALSE(page->MsgSender()->GetSection(SSmsMobiles)->contains(m_blacklisted));
    EXPECT_EQ(named<QLabel>(page, "StatusPanel3")->text(), QString::number(SheetRows - 1)); // the receivers' count
    // the receiver tree shows the group with its count
    ASSERT_NE(page->rcvtree->GetFirst(), nullptr);
    EXPECT_EQ(page->rcvtree->Text(page->rcvtree->GetFirst(), 0), GroupA + u"(%1)"_s.arg(SheetRows - 1));

    tick(named<QCheckBox>(page, "cbSign"));
    EXPECT_EQ(vq::TakeShownMessageBoxes().value(0).text, u"如果这里添加签名，平台上不要再设置显示签名"_s);
    clickInto(named<QPlainTextEdit>(page, "m_Content"));
    const QString text = u"春季新品上市，欢迎光临。"_s;
    type(named<QPlainTextEdit>(page, "m_Content"), text);
    const QString signedText = text + u"【测试公司】"_s;
    EXPECT_EQ(named<QPlainTextEdit>(page, "m_Content")->toPlainText(), signedText);
    EXPECT_TRUE(named<QLabel>(page, "lb_content")->text().startsWith(u"发送内容(共%1字)分1段发送"_s.arg(signedText.size())))
        << named<QLabel>(page, "lb_content")->text().toStdString();

    const QStringList texts = sendFrom(page);
    ASSERT_FALSE(page->JobRunning());
    if (SystemConfig.bAutoShowStats) {
        EXPECT_TRUE(texts.join(u'|').contains(u"共成功发送%1条短信"_s.arg(SheetRows - 1))) << texts.join(u'|').toStdString();
    }

    QHash<QString, int> times;
    for (const vq::test::FakeSentMessage &m : service.sentMessages()) {
        ++times[m.mobile];
        EXPECT_EQ(m.content, signedText);
    }
    EXPECT_EQ(times.size(), SheetRows - 1);
    EXPECT_FALSE(times.contains(m_blacklisted));
    for (int i = 0; i < SheetRows; ++i)
        if (sheetNumber(i) != m_blacklisted) {
            EXPECT_EQ(times.value(sheetNumber(i)), 1) << sheetNumber(i).toStdString();
        }
    EXPECT_EQ(service.requests(u"api/send.aspx"_s).size(), 10) << "batches of 200";
}

// One-to-one from a workbook: the page emptied, the one-to-one mode, the
// sheet's number column and a text with the name column in it; each number
// gets its own text.
void Journey::sendOneToOneFromASheet()
{
    const QString file = folder.path() + u"发货通知.xlsx"_s;
    const QList<QStringList> rows{{u"13700000001"_s, u"张总"_s}, {u"13700000002"_s, u"李总"_s},
                                  {u"13700000003"_s, u"王总"_s}};
    QString error;
    ASSERT_TRUE(vq::db::writeWorkbook(file, u"订单"_s, {u"手机号码"_s, u"姓名"_s}, rows, &error)) << error.toStdString();

    TVqSmsSender *page = book()->MsgSender();
    named<QAction>(page, "mi_ClearAll")->trigger();
    EXPECT_TRUE(page->MsgSender()->GetSection(SSmsMobiles)->isEmpty());
    named<QRadioButton>(page, "rb_OneToOne")->click();
    whenModal<Tonetoone>([&](Tonetoone *d) {
        vq::PushFileDialogAnswer(file);
        QTest::mouseClick(named<QPushButton>(d, "b_BrowseFile"), Qt::LeftButton);
        // the workbook is read on a worker while the dialog stays live
        ASSERT_TRUE(vq::test::waitUntil([&] { return !d->Reading(); }));
        named<QComboBox>(d, "cb_phone")->setCurrentIndex(named<QComboBox>(d, "cb_phone")->findText(u"F1"_s));
        ASSERT_EQ(named<QComboBox>(d, "cb_phone")->currentText(), u"F1"_s);
        clickInto(named<QPlainTextEdit>(d, "m_Content"));
        type(named<QPlainTextEdit>(d, "m_Content"), u"尊敬的"_s);
        // the column ticked (its row chosen, the space bar): the tick puts
        // the column's placeholder in
        clickRow(named<QTreeWidget>(d, "lv_list"), u"F2"_s);
        ASSERT_FALSE(HasFatalFailure());
        QTest::keyClick(named<QTreeWidget>(d, "lv_list"), Qt::Key_Space);
        EXPECT_EQ(named<QTreeWidget>(d, "lv_list")->currentItem()->checkState(0), Qt::Checked);
        QTest::keyClick(named<QPlainTextEdit>(d, "m_Content"), Qt::Key_End, Qt::ControlModifier);
        type(named<QPlainTextEdit>(d, "m_Content"), u"，您的订单已发货。"_s);
        EXPECT_EQ(named<QPlainTextEdit>(d, "m_Content")->toPlainText(), u"尊敬的{F2}，您的订单已发货。"_s);
        QTest::mouseClick(named<QPushButton>(d, "btnok"), Qt::LeftButton);
    });
    named<QAction>(page, "mi_onetoone")->trigger();
    ASSERT_EQ(page->MsgSender()->GetSection(SSmsMobiles)->size(), 3);

    sendFrom(page);
    const auto requests = service.requests(u"api/send.aspx"_s);
    ASSERT_EQ(requests.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(requests[i].field(u"mobiles"_s), rows[i][0]);
        EXPECT_EQ(requests[i].field(u"content"_s), u"尊敬的%1，您的订单已发货。"_s.arg(rows[i][1]));
    }
    named<QRadioButton>(page, "rb_OneToMore")->click();
}

// An MMS of two frames (picture and text each) built in the editor of the
// MMS tab and saved into the repository; taken from the repository onto the
// page, the second group's contacts picked from the address book, sent.
void Journey::sendAnMmsToAGroup()
{
    TVqSmsSender *sms = book()->MsgSender();
    auto *pages = named<QTabWidget>(sms, "pg_Main");
    auto *mmsTab = named<QWidget>(sms, "tab_Mms");
    QTabBar *tabs = pages->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(pages->indexOf(mmsTab)).center());
    ASSERT_EQ(pages->currentWidget(), mmsTab);
    TVqMmsSender *page = sms->MmsPage();
    ASSERT_NE(page, nullptr);

    const QString title = u"春季促销"_s;
    QStringList pictures;
    for (const auto &[name, colour] : {std::pair{u"新品.jpg"_s, QColor(200, 60, 40)}, std::pair{u"门店.png"_s, QColor(40, 90, 170)}}) {
        QImage image(320, 240, QImage::Format_RGB32);
        image.fill(colour);
        pictures.append(folder.path() + name);
        ASSERT_TRUE(image.save(pictures.last()));
    }
    const QStringList texts{u"春季新品到店，全场八折。"_s, u"地址：人民路1号"_s};
    QStringList shown;
    whenModal<TVqMmsEditorDlg>([&](TVqMmsEditorDlg *e) {
        QWidget *mms = e->FMMS;
        ASSERT_NE(mms, nullptr);
        for (int frame = 0; frame < 2; ++frame) {
            if (frame > 0) {
                QTest::mouseClick(named<QWidget>(mms, u"img%1"_s.arg(frame + 1)), Qt::LeftButton);
                EXPECT_EQ(named<QLabel>(mms, u"labPage"_s)->text(), QString::number(frame + 1));
            }
            vq::PushFileDialogAnswer(pictures[frame]);
            clickOn(mms, u"b_SettingPic"_s);
            whenModal<TVqSettingTxtDlg>([&, frame](TVqSettingTxtDlg *d) {
                auto *memo = named<QPlainTextEdit>(d, u"m_CxContent"_s);
                ASSERT_NE(memo, nullptr);
                clickInto(memo);
                type(memo, texts[frame]);
                clickOn(d, u"b_Save"_s);
            });
            clickOn(mms, u"b_SettingTxt"_s);
        }
        auto *name = named<QLineEdit>(mms, u"edt_CxName"_s);
        ASSERT_NE(name, nullptr);
        clickInto(name);
        QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
        type(name, title);
        whenModal<TVqMmsGroupsDlg>([&](TVqMmsGroupsDlg *g) {
            auto *groups = named<QComboBox>(g, u"cb_GroupsRoot"_s);
            auto *file = named<QLineEdit>(g, u"edt_Name"_s);
            ASSERT_TRUE(groups && file);
            groups->setCurrentIndex(groups->findText(u"自定义"_s));
            ASSERT_EQ(groups->currentText(), u"自定义"_s);
            if (file->text() != title) {
                clickInto(file);
                QTest::keyClick(file, Qt::Key_A, Qt::ControlModifier);
                type(file, title);
            }
            clickOn(g, u"b_SaveAs"_s);
        });
        clickOn(mms, u"b_SaveAs"_s);
        for (const auto &b : vq::TakeShownMessageBoxes())
            shown.append(b.text);
        e->close();
    });
    QTest::mouseClick(named<QPushButton>(page, "b_NewOrEdit"), Qt::LeftButton);
    EXPECT_TRUE(shown.contains(u"彩信另存到彩信库成功！"_s)) << shown.join(u'|').toStdString();

    whenModal<TVqwareHouseDlg>([&](TVqwareHouseDlg *d) {
        QWidget *shell = d->Shell();
        clickRow(named<QTreeWidget>(shell, u"treeviewRoot"_s), u"自定义"_s);
        ASSERT_FALSE(HasFatalFailure());
        clickRow(named<QTreeWidget>(shell, u"lv_ListViewRoot"_s), title + u".tms"_s);
        ASSERT_FALSE(HasFatalFailure());
        shell->findChild<QAction *>(u"mi_msSent"_s)->trigger();
    });
    named<QAction>(main(), "mi_MmsWareHouse")->trigger();
    const QString stored = named<QLineEdit>(page, "edt_SrcPath")->text();
    EXPECT_TRUE(stored.endsWith(title + u".tms"_s)) << stored.toStdString();
    EXPECT_EQ(named<QLineEdit>(page, "edt_MmsTitle")->text(), title);

    clickGroup(GroupB);
    ASSERT_FALSE(HasFatalFailure());
    const int members = TextRows - Repeated;
    ASSERT_TRUE(waitUntil([&] { return !book()->IsLoading() && book()->RowCount() == members; }));
    QTest::mouseClick(named<QPushButton>(book(), "btn_selectAl"), Qt::LeftButton);
    QTest::mouseClick(named<QPushButton>(book(), "btn_PickMobile"), Qt::LeftButton);
    QStringList &receivers = *page->MmsSender()->GetSection(SMmsMobiles);
    ASSERT_TRUE(waitUntil([&] { return receivers.size() == members; })) << receivers.size();

    vq::TakeShownMessageBoxes();
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    vq::PushMessageBoxAnswer(QMessageBox::No);
    QTest::mouseClick(named<QPushButton>(page, "b_MmsSender"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([page] { return named<QPushButton>(page, "b_MmsSender")->isEnabled() && !page->JobRunning(); }));
    shown.clear();
    for (const auto &b : vq::TakeShownMessageBoxes())
        shown.append(b.text);
    QHash<QString, int> times;
    for (const vq::test::FakeSentMms &m : service.sentMms()) {
        EXPECT_EQ(m.subject, title);
        for (const QString &n : m.mobiles)
            ++times[n];
    }
    EXPECT_EQ(times.size(), members) << shown.join(u'|').toStdString();
    for (int i = Repeated; i < TextRows; ++i) {
        EXPECT_EQ(times.value(textNumber(i)), 1) << textNumber(i).toStdString();
    }
    named<QTabWidget>(sms, "pg_Main")->setCurrentWidget(named<QWidget>(sms, "tab_Sms"));
}

// Automatic receiving and answering turned on in the system settings with a
// default answer; three customers reply. The replies are stored and each
// gets the answer through the scheduled-message sender.
void Journey::receiveRepliesWithAutomaticAnswers()
{
    whenModal<TVqSystemForm>([this](TVqSystemForm *f) {
        auto *pages = named<QTabWidget>(f, "pc_System");
        auto *receiving = named<QWidget>(f, "t_Recv");
        QTabBar *tabs = pages->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(pages->indexOf(receiving)).center());
        ASSERT_EQ(pages->currentWidget(), receiving);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest); // the page shown lays itself out
        tick(named<QCheckBox>(f, "cb_RecvAuto"));
        tick(named<QCheckBox>(f, "cb_RecvSms"));
        EXPECT_TRUE(named<QCheckBox>(f, "cb_RecvAuto")->isChecked());
        EXPECT_TRUE(named<QCheckBox>(f, "cb_RecvSms")->isChecked());
        clickInto(named<QLineEdit>(f, "edt_Response2"));
        type(named<QLineEdit>(f, "edt_Response2"), m_answer);
        QTest::mouseClick(named<QPushButton>(f, "b_ResponseSave"), Qt::LeftButton);
        EXPECT_EQ(vq::TakeShownMessageBoxes().value(0).text, u"设置成功！"_s);
        QTest::mouseClick(named<QPushButton>(f, "btnCancel"), Qt::LeftButton);
    });
    named<QAction>(main(), "mi_system")->trigger();
    ASSERT_TRUE(RecvAuto);
    ASSERT_TRUE(RecvAutoReply);

    service.clearRequests();
    const QString now = QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);
    for (int i = 0; i < 3; ++i)
        service.addReply(u"a"_s, m_repliers[i], m_replies[i], now);
    // the answers go out one by one once the sender has taken them
    auto answered = [this] {
        QStringList to;
        for (const vq::test::FakeSentMessage &m : service.sentMessages())
            if (m.content == m_answer)
                to.append(m.mobile);
        to.sort();
        return to;
    };
    // each reply also shows in a pop-up while the day goes on
    QSet<QString> popUps;
    auto seen = [&] {
        for (QWidget *w : QApplication::allWidgets())
            if (auto *p = dynamic_cast<TfrmNotifyPopUp *>(w); p && p->Title == u"收信"_s)
                popUps.insert(p->Text.section(u"\r\n"_s, 1)); // after the date line
    };
    ASSERT_TRUE(waitUntil([&] { seen(); return answered().size() >= 3; })) << answered().join(u',').toStdString();
    EXPECT_EQ(answered(), m_repliers);
    for (int i = 0; i < 3; ++i) {
        const QString text = u"收信人： %1(客户%2)\r\n内容：%3"_s.arg(m_repliers[i]).arg(i + 1, 4, 10, QLatin1Char('0')).arg(m_replies[i]);
        EXPECT_TRUE(popUps.contains(text)) << text.toStdString();
    }
    EXPECT_EQ(service.waitingReplies(u"a"_s), 0);
}

// Today's SMS history with the day's lines and their totals in the caption,
// then the inbox with the three replies.
void Journey::seeTodaysHistoryAndTheInbox()
{
    named<QAction>(main(), "ActionSmsHistory")->trigger();
    m_history = dynamic_cast<TUIHistory *>(named<QStackedWidget>(main(), "p_Pages")->currentWidget());
    ASSERT_NE(m_history, nullptr);
    ASSERT_TRUE(waitUntil([this] { return !m_history->IsLoading() && m_history->RowCount() > 0; }));
    ASSERT_TRUE(m_history->LoadError().isEmpty()) << m_history->LoadError().toStdString();
    // the page opens on today
    EXPECT_EQ(named<QDateEdit>(m_history->NavigateBar, "start_datePic")->date(), QDate::currentDate());
    EXPECT_EQ(named<QDateEdit>(m_history->NavigateBar, "end_datePic")->date(), QDate::currentDate());
    // the group send is one line: 1,999 numbers, each one part
    const QString groupText = u"春季新品上市，欢迎光临。【测试公司】"_s;
    int line = -1;
    for (int i = 0; i < m_history->RowCount(); ++i)
        if (m_history->GetItem(i)->Value(u"发送内容"_s) == groupText)
            line = i;
    ASSERT_GE(line, 0);
    EXPECT_EQ(m_history->GetItem(line)->Value(u"总数量"_s).toInt(), SheetRows - 1);
    // the columns the user reads, in a program folder without a saved layout
    // (the text, 总数量, 成功条数, 失败条数, 可能已送达条数, 提交时间)
    EXPECT_EQ(named<QTableView>(m_history, "lv_List")->model()->columnCount(), 6);
    EXPECT_EQ(m_history->GetItem(line)->Value(u"成功条数"_s).toInt(), SheetRows - 1);
    EXPECT_EQ(m_history->GetItem(line)->Value(u"失败条数"_s).toInt(), 0);
    int total = 0;
    for (int i = 0; i < m_history->RowCount(); ++i)
        total += m_history->GetItem(i)->Value(u"总数量"_s).toInt();
    // the group send and the three one-to-one texts (a line each); the automatic answers
    // are the scheduled sender's, not the page's
    EXPECT_EQ(m_history->RowCount(), 1 + 3);
    EXPECT_EQ(total, SheetRows - 1 + 3);
    EXPECT_EQ(m_history->CaptionText(),
              u"发送记录(共%1条符合条件的记录,总条数：%2,成功条数：%2,失败条数：0)"_s.arg(m_history->RowCount()).arg(total));

    // "收信箱", a window of its own: the unread replies of the last 90 days
    QStringList replies;
    whenModal<QDialog>([&replies](QDialog *window) {
        EXPECT_EQ(window->objectName(), u"InboxWindow"_s);
        auto *inbox = window->findChild<TVqReceiveListBrowser *>();
        ASSERT_NE(inbox, nullptr);
        ASSERT_TRUE(waitUntil([inbox] { return !inbox->IsLoading(); }));
        // each reply with its text and the customer's name from the address book
        for (int i = 0; i < inbox->RowCount(); ++i) {
            const TVqListItem *row = inbox->GetItem(i);
            replies.append(row->Value(u"手机号码"_s) + u' ' + row->Value(u"机主姓名"_s) + u' ' + row->Value(u"接收内容"_s));
        }
        window->reject();
    });
    named<QAction>(main(), "N3")->trigger();
    replies.sort();
    EXPECT_EQ(replies, (QStringList{m_repliers[0] + u" 客户0001 "_s + m_replies[0],
                                    m_repliers[1] + u" 客户0002 "_s + m_replies[1],
                                    m_repliers[2] + u" 客户0003 "_s + m_replies[2]}));
}

// The history's lines exported to an .xls workbook, which opens with the
// same lines.
void Journey::exportTheHistory()
{
    named<QAction>(main(), "ActionSmsHistory")->trigger();
    ASSERT_EQ(named<QStackedWidget>(main(), "p_Pages")->currentWidget(), m_history);
    QSignalSpy done(m_history, &TUIListBrowser::ExportFinished);
    const QString file = folder.path() + u"今日发送统计.xls"_s;
    vq::PushFileDialogAnswer(file);
    QTest::mouseClick(named<QToolButton>(m_history, "tb_SaveAs"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return done.size() > 0; }));
    EXPECT_TRUE(done.first().value(0).toBool()) << done.first().value(1).toString().toStdString();
    vq::TakeShownMessageBoxes();
    QString error;
    auto source = vq::db::SheetSource::open(file, &error);
    ASSERT_TRUE(source) << error.toStdString();
    QList<QStringList> rows;
    ASSERT_TRUE(source->readTable(u"sheet1$"_s, &rows, &error)) << error.toStdString();
    EXPECT_EQ(rows.size(), m_history->RowCount() + 1);
    EXPECT_EQ(rows.value(0).value(0), u"发送内容"_s);
    bool groupLine = false;
    for (const QStringList &row : std::as_const(rows))
        groupLine = groupLine || (row.value(0) == u"春季新品上市，欢迎光临。【测试公司】"_s &&
                                  row.value(1) == QString::number(SheetRows - 1));
    EXPECT_TRUE(groupLine);
}

// A backup of the address book, a contact deleted by mistake, and the
// backup restored: the group has its contact again.
void Journey::backUpAndRestoreTheAddressBook()
{
    const QString backup = folder.path() + u"通讯录备份.bak"_s;
    vq::PushFileDialogAnswer(backup);
    named<QAction>(main(), "mi_CardsBackup")->trigger();
    EXPECT_EQ(vq::TakeShownMessageBoxes().value(0).text, u"备份数据文件成功"_s);
    ASSERT_TRUE(QFileInfo::exists(backup));

    named<QStackedWidget>(main(), "p_Pages")->setCurrentWidget(book());
    clickGroup(u"黑名单"_s);
    ASSERT_FALSE(HasFatalFailure());
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    named<QAction>(book(), "mi_DeleteData")->trigger();
    // the delete runs on a worker; its end is told in a box
    qsizetype told = 0;
    ASSERT_TRUE(waitUntil([&] { return (told += vq::TakeShownMessageBoxes().size()) == 2; }));
    EXPECT_EQ(groupCaption(u"黑名单"_s), u"黑名单[0]"_s);

    vq::PushFileDialogAnswer(backup);
    named<QAction>(main(), "mi_CardsRestore")->trigger();
    const auto boxes = vq::TakeShownMessageBoxes();
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_TRUE(boxes.last().text.startsWith(u"还原数据文件完毕"_s)) << boxes.last().text.toStdString();
    EXPECT_TRUE(main()->StatusPanelText(1).startsWith(u"原数据文件已自动备份为"_s))
        << main()->StatusPanelText(1).toStdString();
    EXPECT_EQ(groupCaption(u"黑名单"_s), u"黑名单[1]"_s);
    EXPECT_EQ(groupCaption(GroupA), GroupA + u"[2000]"_s);
}

// A shipped skin from the skin menu, then back to the look the day began with.
void Journey::switchSkinAndBack()
{
    vq::shell::ISkinData *skin = main()->SkinData1();
    ASSERT_NE(skin, nullptr);
    const bool wasActive = skin->Active();
    const QString before = ReadClientString(ClientIni::SkinName);
    QAction *celadon = nullptr;
    QAction *back = nullptr;
    for (QAction *a : named<QMenu>(main(), "nmuSkin")->actions()) {
        if (a->text() == u"青瓷"_s)
            celadon = a;
        if (wasActive ? a->data().toString() == before : a->objectName() == u"mi_NativeLook"_s)
            back = a;
    }
    ASSERT_NE(celadon, nullptr);
    ASSERT_NE(back, nullptr);
    celadon->trigger();
    EXPECT_TRUE(skin->Active());
    // the window wears the skin's frame once the queued skinning has run
    auto *skins = vq::skin::TSkinManage::Instance();
    EXPECT_TRUE(waitUntil([&] { return skins->FindForm(main()) != nullptr; }));
    EXPECT_TRUE(main()->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(skin->FileName().endsWith(u"青瓷.skn"_s)) << skin->FileName().toStdString();
    EXPECT_EQ(ReadClientString(ClientIni::SkinName), u"青瓷.skn"_s);
    back->trigger();
    EXPECT_EQ(skin->Active(), wasActive);
    EXPECT_TRUE(waitUntil([&] { return (skins->FindForm(main()) != nullptr) == wasActive; }));
    EXPECT_EQ(main()->windowFlags().testFlag(Qt::FramelessWindowHint), wasActive);
    EXPECT_TRUE(main()->isVisible());
}

// Offline by the tool bar's state button, online again through the login
// dialog; the account header fills in again.
void Journey::goOfflineAndOnline()
{
    named<QAction>(main(), "ActionChangeState")->trigger();
    EXPECT_EQ(ConnectState, u"脱机"_s);
    EXPECT_EQ(named<QAction>(main(), "ActionChangeState")->text(), u"上线"_s);
    EXPECT_EQ(main()->StatusPanelText(2), u"a   当前状态：脱机"_s);
    EXPECT_TRUE(UserInfo.value(vq::userinfo::SmsBalance).isEmpty());

    service.clearRequests();
    whenLoginDialogShows([](QDialog *d) { logIn(d, u"a"_s, u"pw"_s, true); });
    named<QAction>(main(), "ActionChangeState")->trigger();
    EXPECT_EQ(ConnectState, u"联机"_s);
    EXPECT_EQ(named<QAction>(main(), "ActionChangeState")->text(), u"下线"_s);
    EXPECT_EQ(main()->StatusPanelText(2), u"a   当前状态：联机"_s);
    ASSERT_TRUE(waitUntil([] { return !UserInfo.value(vq::userinfo::SmsBalance).isEmpty(); }));
    // what the day's sends cost: the group, the three one-to-one texts, the
    // three answers; the MMS to the second group
    EXPECT_EQ(UserInfo.value(vq::userinfo::SmsBalance).toInt(), 100000 - (SheetRows - 1) - 3 - 3);
    EXPECT_EQ(UserInfo.value(vq::userinfo::MmsBalance).toInt(), 500 - (TextRows - Repeated));
}

// Back online after the restore: a customer from the address book typed
// into the receivers (the page finds the name) and a last text sent.
void Journey::typeANumberAndSend()
{
    named<QStackedWidget>(main(), "p_Pages")->setCurrentWidget(book());
    TVqSmsSender *page = book()->MsgSender();
    named<QAction>(page, "mi_ClearAll")->trigger();
    auto *box = named<QComboBox>(page, "cb_NewReceiver");
    clickInto(box->lineEdit());
    EXPECT_TRUE(box->currentText().isEmpty()) << "the hint goes when the box is entered";
    type(box, sheetNumber(42));
    EXPECT_EQ(*page->MsgSender()->GetSection(SSmsMobiles), QStringList{sheetNumber(42)});
    ASSERT_NE(page->rcvtree->GetFirst(), nullptr);
    EXPECT_EQ(page->rcvtree->Text(page->rcvtree->GetFirst()), sheetNumber(42) + u"(客户0042)"_s);
    clickInto(named<QPlainTextEdit>(page, "m_Content"));
    const QString text = u"明天见。"_s;
    type(named<QPlainTextEdit>(page, "m_Content"), text);

    sendFrom(page);
    const auto requests = service.requests(u"api/send.aspx"_s);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].field(u"mobiles"_s), sheetNumber(42));
    // the signature box is still ticked from the morning
    EXPECT_EQ(requests[0].field(u"content"_s), text + u"【测试公司】"_s);
}

// The close question answered "是" ends the message loop.
void Journey::quit()
{
    if (!main())
        return;
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    main()->close();
    const auto boxes = vq::TakeShownMessageBoxes();
    m_quit = !boxes.isEmpty() && boxes.last().text == u"确定要退出系统？"_s && !main()->isVisible();
    // a window that stays open fails the day instead of hanging it
    if (main()->isVisible())
        QCoreApplication::exit(1);
}

TEST_F(Journey, AUsersWorkingDay)
{
    whenLoginDialogShows([](QDialog *d) { logIn(d, u"a"_s, u"pw"_s, true); });
    // the day starts once the window shows after the splash
    QTimer start;
    QObject::connect(&start, &QTimer::timeout, &start, [&] {
        if (!VqMainForm || !VqMainForm->isVisible() || QApplication::activeModalWidget())
            return;
        start.stop();
        day();
        quit();
    });
    start.start(10);
    m_result = vq::shell::RunMainRoutine();
    EXPECT_TRUE(m_quit);
    EXPECT_EQ(m_result.exitCode, 0);
    EXPECT_EQ(VqMainForm, nullptr);
    EXPECT_TRUE(vq::shell::RunClosingSteps(m_result));
    // the closing stopped the workers for good, as at a program's end: the
    // next test of this process starts its own program with them allowed
    vq::AllowWorkers();
}

} // namespace
