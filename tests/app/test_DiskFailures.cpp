// SPDX-License-Identifier: GPL-3.0-or-later
// The program as a whole on a disk that fails: a full disk, database files
// the program may not write, a junk or cut log file, a table dropped or the
// address book's file deleted from outside, the system settings unreadable
// for a moment, each met at the start, in a one-to-many send (before its
// first request or while its reply is out), in a contact's save, in a search
// and at the quit. A table of cases; whatever fails, the window keeps its
// layout (address book, group tree, SMS page) and what can work works, the
// process lives, nothing goes out without its record or without the user
// being told, no file is made again empty without a word, the settings
// files keep every byte they had, and each message names the file and the
// cause.
// The faults come from tests/support's FailingDisk (an SQLite file layer and
// the settings' seam), so no small file system or user is needed.

#include "AutoLoginProgramTest.h"
#include "OutsideSql.h"
#include "FailingDisk.h"
#include "Named.h"
#include "TestFiles.h"

#include "ui_CardEditor.h"
#include "ut_Base.h"
#include "ut_Consts.h"
#include "CrashPoints.h"
#include "ut_SmsClient.h"
#include "ut_SmsSender.h"
#include "ut_Vorqline.h"
#include "WaitUntil.h"
#include "db_Vorqline.h"
#include "ui_CardListBrowser.h"
#include "ui_ConstTree.h"
#include "ui_SmsSender.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <optional>

using namespace Qt::StringLiterals;
using vq::test::DiskFault;
using vq::test::named;

namespace {

enum class Fault {
    Full,              // a full disk: no write goes, no side file ("-wal", "-shm") can be made
    ReadOnly,          // database files the program may not write, in a folder it may
    ReadOnlyFolder,    // the same in a folder it may not write, which holds no side files
    FullFolder,        // a full disk, met by a send's task file first
    FullWithSideFiles, // a full disk where the side files are there (another connection holds them)
    ReadOnlyFileSystem, // the files on a file system mounted read-only
    ReadOnlyAddressBook, // "data.mdb" alone may not be written
    MissingTable,
    JunkLogs,          // "logs.mdb" holds bytes of no database
    CutLogs,           // "logs.mdb" cut short
    MissingData,       // "data.mdb" deleted
    MissingLogs,       // "logs.mdb" deleted
    JunkData,          // "data.mdb" holds bytes of no database
    CutData,           // "data.mdb" cut short (8,192 of its bytes)
    EmptyData,         // "data.mdb" cut to 0 bytes
    EmptyLogs,         // "logs.mdb" cut to 0 bytes
    SettingsUnreadable // "vqSystem.Dat" cannot be read while the program starts
};
enum class Step {
    Start,
    Send,    // the fault before the send
    MidSend, // the fault while the service has the job's request
    Save,
    Search,  // the contact search ("搜索")
    History, // "历史"
    Quit,
    FillsAfterRows // the disk fills right after a send has written its rows
};

struct DiskCase
{
    const char *name;
    Fault fault;
    Step step;
};

const DiskCase DiskCases[] = {
    {"FullDiskAtStart", Fault::Full, Step::Start},
    {"ReadOnlyAtStart", Fault::ReadOnly, Step::Start},
    {"MissingTableAtStart", Fault::MissingTable, Step::Start},
    {"FullDiskOnASend", Fault::Full, Step::Send},
    {"ReadOnlyOnASend", Fault::ReadOnly, Step::Send},
    {"MissingTableOnASend", Fault::MissingTable, Step::Send},
    {"FullDiskOnContactSave", Fault::Full, Step::Save},
    {"ReadOnlyOnContactSave", Fault::ReadOnly, Step::Save},
    {"MissingTableOnContactSave", Fault::MissingTable, Step::Save},
    {"FullDiskAtQuit", Fault::Full, Step::Quit},
    {"ReadOnlyAtQuit", Fault::ReadOnly, Step::Quit},
    {"MissingTableAtQuit", Fault::MissingTable, Step::Quit},
    {"FullDiskWhileASendIsOut", Fault::Full, Step::MidSend},
    {"JunkLogsAtStart", Fault::JunkLogs, Step::Start},
    {"CutLogsAtStart", Fault::CutLogs, Step::Start},
    {"MissingAddressBookAtStart", Fault::MissingData, Step::Start},
    {"MissingAddressBookOnASearch", Fault::MissingData, Step::Search},
    {"UnreadableSettingsAtStart", Fault::SettingsUnreadable, Step::Start},
    {"ReadOnlyFolderAtStart", Fault::ReadOnlyFolder, Step::Start},
    {"ReadOnlyFolderOnASend", Fault::ReadOnlyFolder, Step::Send},
    {"FullFolderOnASend", Fault::FullFolder, Step::Send},
    {"JunkAddressBookAtStart", Fault::JunkData, Step::Start},
    {"CutAddressBookAtStart", Fault::CutData, Step::Start},
    {"EmptyAddressBookAtStart", Fault::EmptyData, Step::Start},
    {"EmptyLogsAtStart", Fault::EmptyLogs, Step::Start},
    {"EmptyAddressBookOnASearch", Fault::EmptyData, Step::Search},
    {"JunkLogsOnASearch", Fault::JunkLogs, Step::Search},
    {"JunkAddressBookOnASearch", Fault::JunkData, Step::Search},
    {"MissingAddressBookOnHistory", Fault::MissingData, Step::History},
    {"FullDiskWithSideFilesAtStart", Fault::FullWithSideFiles, Step::Start},
    {"FullDiskWithSideFilesOnASend", Fault::FullWithSideFiles, Step::Send},
    {"DiskFillsOnceASendsRowsAreWritten", Fault::Full, Step::FillsAfterRows},
    {"ReadOnlyFileSystemAtStart", Fault::ReadOnlyFileSystem, Step::Start},
    {"ReadOnlyFileSystemOnASend", Fault::ReadOnlyFileSystem, Step::Send},
    {"ReadOnlyAddressBookAtStart", Fault::ReadOnlyAddressBook, Step::Start},
    {"MissingLogsOnHistory", Fault::MissingLogs, Step::History},
};

void PrintTo(const DiskCase &c, std::ostream *os)
{
    *os << c.name;
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A table dropped from outside, as another program would.
void dropTable(const QString &database, const QString &table)
{
    vq::test::execSql(database, u"drop table [%1]"_s.arg(table));
}

// The indexes of a table that cover a column, dropped from outside.
void dropIndexesOf(const QString &database, const QString &table, const QString &column)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(database).constData(), &db), SQLITE_OK);
    const auto close = qScopeGuard([db] { sqlite3_close(db); });
    sqlite3_stmt *st = nullptr;
    const QByteArray query = u"select name from sqlite_master where type = 'index' and tbl_name = '%1' and sql like '%%2%'"_s
                                 .arg(table, column)
                                 .toUtf8();
    ASSERT_EQ(sqlite3_prepare_v2(db, query.constData(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    QStringList names;
    while (sqlite3_step(st) == SQLITE_ROW)
        names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    ASSERT_FALSE(names.isEmpty()) << "no index of " << table.toStdString() << " covers " << column.toStdString();
    for (const QString &name : std::as_const(names))
        ASSERT_EQ(sqlite3_exec(db, (u"drop index \"%1\""_s.arg(name)).toUtf8().constData(), nullptr, nullptr, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(db);
}

class DiskFailures : public vq::test::AutoLoginProgramTest, public ::testing::WithParamInterface<DiskCase>
{
protected:
    static TVqCardListBrowser *book()
    {
        return VqMainForm->FDefaultBrowser()
                   ? dynamic_cast<TVqCardListBrowser *>(VqMainForm->FDefaultBrowser()->Widget())
                   : nullptr;
    }
    QString database(const QString &name) const { return UserDataPath() + name; }
    // A database file goes as another program would take it: with its
    // side files, while no connection of the program holds it.
    void replaceFile(const QString &name, const std::optional<QByteArray> &bytes)
    {
        const QString file = database(name);
        for (const char *suffix : {"-wal", "-shm", "-journal"})
            QFile::remove(file + QLatin1StringView(suffix));
        if (bytes)
            vq::test::writeFile(file, *bytes);
        else
            ASSERT_TRUE(QFile::remove(file));
    }

    // The chosen fault on both database files and, for a failing disk, on
    // both settings files; a missing table is the given one dropped.
    void breakDisk(const QString &table)
    {
        const DiskCase &c = GetParam();
        switch (c.fault) {
        case Fault::MissingTable:
            dropTable(database(table == u"短信发送表"_s ? u"logs.mdb"_s : u"data.mdb"_s), table);
            return;
        case Fault::JunkLogs:
            replaceFile(u"logs.mdb"_s, QByteArray(4096, 'x'));
            return;
        case Fault::CutLogs:
            replaceFile(u"logs.mdb"_s, vq::test::readFile(database(u"logs.mdb"_s)).left(8192));
            return;
        case Fault::MissingData:
            replaceFile(u"data.mdb"_s, std::nullopt);
            return;
        case Fault::MissingLogs:
            replaceFile(u"logs.mdb"_s, std::nullopt);
            return;
        case Fault::ReadOnlyAddressBook:
            disk.fail(u"data.mdb"_s, DiskFault::ReadOnly);
            return;
        case Fault::JunkData:
            replaceFile(u"data.mdb"_s, QByteArray(4096, 'x'));
            return;
        case Fault::CutData: {
            const QByteArray whole = vq::test::readFile(database(u"data.mdb"_s));
            ASSERT_GT(whole.size(), 8192);
            replaceFile(u"data.mdb"_s, whole.left(8192));
            return;
        }
        case Fault::EmptyData:
            replaceFile(u"data.mdb"_s, QByteArray());
            return;
        case Fault::EmptyLogs:
            replaceFile(u"logs.mdb"_s, QByteArray());
            return;
        case Fault::SettingsUnreadable:
            // the disk fails for a moment while the program reads its
            // settings: it starts with defaults (the login dialog, offline)
            disk.fail(u"vqSystem.Dat"_s, DiskFault::Unreadable);
            InitSettings();
            disk.clear();
            whenLoginDialogShows(useOffline);
            return;
        case Fault::FullWithSideFiles:
            // another connection holds the files, so their side files are
            // there when the disk fills
            for (const QString &file : {u"data.mdb"_s, u"logs.mdb"_s}) {
                sqlite3 *db = nullptr;
                ASSERT_EQ(sqlite3_open(QFile::encodeName(database(file)).constData(), &db), SQLITE_OK);
                held.append(db);
                ASSERT_EQ(sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr), SQLITE_OK);
                ASSERT_TRUE(QFileInfo::exists(database(file) + u"-wal"_s));
            }
            break;
        case Fault::Full:
        case Fault::ReadOnly:
        case Fault::ReadOnlyFolder:
        case Fault::ReadOnlyFileSystem:
        case Fault::FullFolder:
            break;
        }
        const bool full = c.fault == Fault::Full || c.fault == Fault::FullFolder || c.fault == Fault::FullWithSideFiles;
        const DiskFault fault = full                                      ? DiskFault::Full
                                : c.fault == Fault::ReadOnlyFileSystem ? DiskFault::ReadOnlyFileSystem
                                                                       : DiskFault::ReadOnly;
        // A file an older version made lacks an index the program adds when
        // it opens one; a file that cannot take it now still opens.
        if (c.step == Step::Start)
            dropIndexesOf(database(u"logs.mdb"_s), u"短信发送表"_s, u"发送内容"_s);
        for (const QString &file : {u"vorqline.ini"_s, u"vqSystem.Dat"_s})
            disk.fail(file, fault);
        for (const QString &file : {u"data.mdb"_s, u"logs.mdb"_s})
            disk.fail(file, c.fault == Fault::ReadOnlyFolder ? DiskFault::ReadOnlyFolder : fault);
        if (c.step == Step::Start && c.fault == Fault::FullWithSideFiles) {
            for (const QString &file : {u"data.mdb"_s, u"logs.mdb"_s}) {
                EXPECT_TRUE(QFileInfo::exists(database(file) + u"-shm"_s));
            }
        }
        // a send's task file, written before its rows
        if (c.fault == Fault::ReadOnlyFolder || c.fault == Fault::FullFolder || c.fault == Fault::ReadOnlyFileSystem)
            disk.fail(u"*.skt"_s, fault);
    }
    // Whether the fault leaves the address book's file unreadable.
    bool addressBookUnreadable() const
    {
        return GetParam().fault == Fault::JunkData || GetParam().fault == Fault::CutData;
    }
    QString cause() const
    {
        switch (GetParam().fault) {
        case Fault::Full:
        case Fault::FullFolder:
        case Fault::FullWithSideFiles:
            return u"磁盘已满"_s;
        case Fault::ReadOnly:
        case Fault::ReadOnlyFolder:
        case Fault::ReadOnlyAddressBook:
            return u"没有写入权限"_s;
        case Fault::ReadOnlyFileSystem:
            return u"文件系统只读"_s;
        case Fault::JunkLogs:
        case Fault::JunkData:
            return u"不是有效的数据库文件"_s;
        case Fault::CutLogs:
        case Fault::CutData:
            return u"已损坏"_s;
        case Fault::EmptyData:
        case Fault::EmptyLogs:
            return u"空文件"_s;
        default:
            return {};
        }
    }

    void collect() { for (const auto &b : vq::TakeShownMessageBoxes()) told.append(b.text); }

    // The page lies in the page area: nothing of the window lies over its
    // menu bar and its tool bar.
    static void expectLaidOut()
    {
        QMainWindow *w = VqMainForm;
        ASSERT_NE(w, nullptr);
        QApplication::processEvents();
        if (TVqCardListBrowser *page = book()) {
            EXPECT_EQ(page->parentWidget(), named<QStackedWidget>(w, "p_Pages"));
        }
        QList<QWidget *> fixed{w->menuWidget()};
        for (QToolBar *bar : w->findChildren<QToolBar *>(Qt::FindDirectChildrenOnly))
            if (bar->isVisible())
                fixed << bar;
        for (QWidget *child : w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (!child->isVisible() || child->isWindow() || fixed.contains(child) || child == w->statusBar()
                || child == w->centralWidget())
                continue;
            for (QWidget *f : fixed)
                EXPECT_FALSE(f && child->geometry().intersects(f->geometry()))
                    << child->metaObject()->className() << " " << child->objectName().toStdString() << " lies over "
                    << f->objectName().toStdString();
        }
    }

    // The normal layout after the login: the address book is the page
    // shown, with the SMS page in it, its group tree in the navigation pane
    // listing the groups, and the header done fetching the account.
    void expectDocked()
    {
        TVqCardListBrowser *b = book();
        ASSERT_NE(b, nullptr) << "no address book: " << told.join(u" | "_s).toStdString();
        EXPECT_EQ(named<QStackedWidget>(VqMainForm, "p_Pages")->currentWidget(), b);
        EXPECT_TRUE(b->isVisible());
        EXPECT_NE(b->MsgSender(), nullptr);
        QTreeWidget *tree = b->GroupTree()->Tree();
        EXPECT_TRUE(named<QWidget>(VqMainForm, "p_NavigateBars")->isAncestorOf(tree));
        EXPECT_TRUE(tree->isVisible());
        // the groups, also from a file that may not be written; from one
        // that cannot be read, none
        if (addressBookUnreadable())
            return;
        // the groups are read on a worker after the login
        EXPECT_TRUE(vq::test::waitUntil([&] { return !b->GroupTree()->IsLoading(); }));
        QStringList groups;
        if (tree->topLevelItemCount() > 0)
            for (int i = 0; i < tree->topLevelItem(0)->childCount(); ++i)
                groups << tree->topLevelItem(0)->child(i)->text(0);
        EXPECT_TRUE(groups.filter(QRegularExpression(u"^同事\\[\\d+\\]$"_s)).size() == 1)
            << groups.join(u","_s).toStdString();
        if (ConnectState == u"联机"_s) {
            EXPECT_TRUE(vq::test::waitUntil([] { return !UserInfo.value(vq::userinfo::SmsBalance).isEmpty(); }))
                << "the header still fetches the account";
        }
    }

    // The address book lists what its file holds ("所有联系人" chosen).
    void expectContactListed()
    {
        TVqCardListBrowser *b = book();
        ASSERT_NE(b, nullptr);
        QTreeWidget *tree = b->GroupTree()->Tree();
        ASSERT_GT(tree->topLevelItemCount(), 0);
        tree->setCurrentItem(tree->topLevelItem(0));
        EXPECT_TRUE(vq::test::waitUntil([b] { return !b->IsLoading() && vq::RunningWorkers() == 0; }));
        EXPECT_EQ(b->RowCount(), 1) << b->CaptionText().toStdString();
    }

    // "历史": what the user reads of the send history: the boxes its opening
    // shows, and its caption when it docks (both collected, and returned).
    QStringList openHistory()
    {
        const qsizetype before = told.size();
        named<QAction>(VqMainForm, "ActionSmsHistory")->trigger();
        EXPECT_TRUE(vq::test::waitUntil([] { return vq::RunningWorkers() == 0; }));
        collect();
        if (auto *history = dynamic_cast<TUIListBrowser *>(named<QStackedWidget>(VqMainForm, "p_Pages")->currentWidget());
            history && history != book()) {
            EXPECT_TRUE(vq::test::waitUntil([history] { return !history->IsLoading(); }));
            told.append(history->CaptionText());
        }
        return told.mid(before);
    }

    // "搜索": the search dialog, should it come up, is closed.
    // "历史" docked and listing what "logs.mdb" holds.
    void expectHistoryListed()
    {
        const QString said = openHistory().join(u" | "_s);
        auto *history = dynamic_cast<TUIListBrowser *>(named<QStackedWidget>(VqMainForm, "p_Pages")->currentWidget());
        EXPECT_TRUE(history && history != book()) << said.toStdString();
        EXPECT_TRUE(said.contains(u"条符合条件的记录"_s)) << said.toStdString();
        EXPECT_FALSE(said.contains(u"data.mdb"_s)) << said.toStdString();
    }

    void search()
    {
        QTimer close;
        QObject::connect(&close, &QTimer::timeout, &close, [this] {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                searchShown = true;
                dialog->reject();
            }
        });
        close.start(10);
        named<QAction>(VqMainForm, "ActionSearchCard")->trigger();
        collect();
    }

    void saveContact()
    {
        bool shown = false;
        auto *poll = new QTimer(qApp);
        QElapsedTimer waited;
        waited.start();
        QObject::connect(poll, &QTimer::timeout, poll, [&, poll] {
            auto *editor = dynamic_cast<TVqCardEditor *>(QApplication::activeModalWidget());
            if (!editor && waited.elapsed() < 10000)
                return;
            poll->stop();
            poll->deleteLater();
            if (!editor)
                return;
            shown = true;
            named<QLineEdit>(editor, "e_Name")->setText(u"新客户"_s);
            named<QLineEdit>(editor, "e_mobile")->setText(u"13800000077"_s);
            QTest::mouseClick(named<QPushButton>(editor, "b_Save"), Qt::LeftButton);
            collect();
            // what was typed is still there to save again
            EXPECT_EQ(named<QLineEdit>(editor, "e_mobile")->text(), u"13800000077"_s);
            // closing it unsaved asks first: 是 lets it go
            vq::PushMessageBoxAnswer(QMessageBox::Yes);
            QTest::mouseClick(named<QPushButton>(editor, "b_Close"), Qt::LeftButton);
            EXPECT_EQ(vq::TakeShownMessageBoxes().value(0).text, u"名片中输入的内容还没有保存,确实要关闭吗?"_s);
            if (editor->isVisible())
                editor->reject();
        });
        poll->start(10);
        named<QAction>(VqMainForm, "ActionNewCard")->trigger();
        EXPECT_TRUE(shown);
    }

    // A one-to-many send of one text to three typed numbers, to its end;
    // with `whileOut`, to twelve in batches of ten: it runs while the service
    // has the first batch and holds its answer, and the second is refused.
    void sendToThree(const std::function<void()> &whileOut = {})
    {
        TVqCardListBrowser *b = book();
        ASSERT_NE(b, nullptr);
        TVqSmsSender *page = b->MsgSender();
        ASSERT_NE(page, nullptr);
        auto *box = named<QComboBox>(page, "cb_NewReceiver");
        box->setFocus();
        const QStringList receivers = whileOut ? Receivers + MoreReceivers : Receivers;
        for (const QString &number : receivers) {
            box->lineEdit()->clear();
            QTest::keyClicks(box, number);
            QTest::keyClick(box, Qt::Key_Return);
        }
        named<QPlainTextEdit>(page, "m_Content")->setPlainText(u"您好"_s);
        if (whileOut) {
            // batches of ten: the first is out when the disk fails, the
            // second is refused by the service
            SystemConfig.bSetSpeed = true;
            SystemConfig.SendSpeed = 10;
            service.failNext(u"api/send.aspx"_s, vq::test::FakeFailure::holdReply());
            service.failNext(u"api/send.aspx"_s, vq::test::FakeFailure::resultCode(u"2"_s, u"余额不足"_s));
        }
        vq::PushMessageBoxAnswer(QMessageBox::Yes); // "是否确认要发送短信?"
        QTest::mouseClick(named<QPushButton>(page, "b_Send"), Qt::LeftButton);
        if (whileOut) {
            EXPECT_TRUE(vq::test::waitUntil([this] { return !service.requests(u"api/send.aspx"_s).isEmpty(); }));
            whileOut();
            service.releaseHangs();
        }
        EXPECT_TRUE(vq::test::waitUntil(
            [page] { return named<QPushButton>(page, "b_Send")->isEnabled() && !page->JobRunning(); }));
        collect();
        // the page keeps the receivers the service did not take, and only
        // those: sending it again sends nobody twice
        QStringList notTaken = receivers;
        for (const QString &number : service.sentMobiles())
            notTaken.removeAll(number);
        EXPECT_EQ(*page->MsgSender()->GetSection(SSmsMobiles), notTaken);
    }

    const QStringList Receivers{u"13800000001"_s, u"13800000002"_s, u"13800000003"_s};
    const QStringList MoreReceivers{u"13800000004"_s, u"13800000005"_s, u"13800000006"_s, u"13800000007"_s,
                                    u"13800000008"_s, u"13800000009"_s, u"13800000010"_s, u"13800000011"_s,
                                    u"13800000012"_s};
    void TearDown() override
    {
        for (sqlite3 *db : std::as_const(held))
            sqlite3_close(db);
        held.clear();
        AutoLoginProgramTest::TearDown();
    }

    vq::test::FailingDisk disk;
    QList<sqlite3 *> held; // connections from outside that keep the side files there
    QStringList told;
    bool searchShown = false;
};

TEST_P(DiskFailures, TheProgramLivesAndSaysWhichFileFailedAndWhy)
{
    const DiskCase &c = GetParam();
    if (c.step == Step::FillsAfterRows && !vq::CrashPointsCompiled())
        GTEST_SKIP() << "built without the crash points";
    runProgram([] {}); // the databases of a user who worked before
    ASSERT_TRUE(QFileInfo::exists(database(u"logs.mdb"_s))) << database(u"logs.mdb"_s).toStdString() << " " << vq::TakeShownMessageBoxes().value(0).text.toStdString();
    vq::test::execSql(database(u"data.mdb"_s),
                      u"insert into 名片信息表(姓名, 手机号码, 类别) values('王老师', '13900000009', '同事')"_s);
    const QString settings[] = {ClientIniFileName(), SystemIniFileName()};
    const QByteArray before[] = {fileBytes(settings[0]), fileBytes(settings[1])};
    // the address book's columns, as its first run left them
    const QString layout = DataPath + u"名片信息表.ini"_s;
    const QByteArray layoutBefore = fileBytes(layout);
    ASSERT_TRUE(layoutBefore.contains("\"") && !layoutBefore.contains("=\"\"")) << layoutBefore.toStdString();
    UserInfo.clear(); // the header of this start
    if (c.step == Step::Start)
        breakDisk(u"名片信息表"_s);

    told << runProgram([&] {
        collect();
        expectLaidOut();
        expectDocked();
        switch (c.step) {
        case Step::Start:
            // what can be read shows: the address book over a log file that
            // cannot be read; the history says why it shows nothing
            if (c.fault != Fault::MissingTable && c.fault != Fault::MissingData && c.fault != Fault::EmptyData
                && !addressBookUnreadable())
                expectContactListed();
            // the history needs "logs.mdb" alone
            if (addressBookUnreadable())
                expectHistoryListed();
            if (c.fault == Fault::JunkLogs || c.fault == Fault::CutLogs) {
                // the history itself says its file cannot be read, and why
                const QString said = openHistory().join(u" | "_s);
                EXPECT_TRUE(said.contains(u"logs.mdb"_s) && said.contains(cause())) << said.toStdString();
            }
            break;
        case Step::Send:
            breakDisk(u"短信发送表"_s);
            sendToThree();
            // a send that sent nothing says so on its status line
            if (service.requests(u"api/send.aspx"_s).isEmpty()) {
                EXPECT_EQ(book()->MsgSender()->PanelText(1), u"无法发送"_s);
            }
            break;
        case Step::FillsAfterRows: {
            std::atomic<bool> broken{false};
            vq::SetCrashPointHook([&](const char *point) {
                if (!broken && std::strcmp(point, "rows-written") == 0) {
                    broken = true;
                    breakDisk(u"短信发送表"_s);
                }
            });
            sendToThree();
            vq::SetCrashPointHook({});
            EXPECT_TRUE(broken);
            break;
        }
        case Step::MidSend:
            sendToThree([this] { breakDisk(u"短信发送表"_s); });
            break;
        case Step::Save:
            breakDisk(u"名片信息表"_s);
            saveContact();
            break;
        case Step::Search:
            breakDisk(u"名片信息表"_s);
            search();
            if (c.fault == Fault::JunkLogs) {
                // the search needs the address book's file alone
                EXPECT_TRUE(searchShown) << told.join(u" | "_s).toStdString();
                break;
            }
            // the file is not made again: the search says it is lost, or
            // that it cannot be read
            EXPECT_EQ(QFileInfo::exists(database(u"data.mdb"_s)), c.fault != Fault::MissingData);
            EXPECT_EQ(QFileInfo(database(u"data.mdb"_s)).size(), c.fault == Fault::JunkData ? 4096 : 0);
            EXPECT_FALSE(searchShown) << "a search over an address book made again empty";
            break;
        case Step::History:
            breakDisk(u"名片信息表"_s);
            if (c.fault == Fault::MissingLogs) {
                // the history says its file is gone, what it held, and that
                // no restore brings it back
                const QString said = openHistory().join(u" | "_s);
                EXPECT_TRUE(said.contains(database(u"logs.mdb"_s)) && said.contains(u"找不到"_s)
                            && said.contains(u"发送和接收记录"_s) && said.contains(u"无法用“还原数据”恢复"_s))
                    << said.toStdString();
                break;
            }
            expectHistoryListed();
            break;
        case Step::Quit:
            breakDisk(u"名片信息表"_s);
            break;
        }
        collect();
    }); // and the closing steps, on the same disk

    for (const QString &text : std::as_const(told)) {
        // a sound file is never called broken
        if (c.fault != Fault::JunkLogs && c.fault != Fault::JunkData) {
            EXPECT_FALSE(text.contains(u"不是有效的数据库文件"_s)) << text.toStdString();
        }
        EXPECT_FALSE(text.contains(u"readonly database"_s) || text.contains(u"disk I/O"_s)
                     || text.contains(u"disk is full"_s) || text.contains(u"malformed"_s) || text.contains(u"Jet"_s)
                     || text.contains(u"unable to open"_s) || text.contains(u"SQLite"_s, Qt::CaseInsensitive))
            << text.toStdString();
        // a refusal is no program fault
        EXPECT_FALSE(text.contains(u"异常"_s)) << text.toStdString();
    }
    auto saidWithCause = [&](const QStringList &files, const QString &why) {
        return std::any_of(told.begin(), told.end(), [&](const QString &text) {
            return text.contains(why) && std::any_of(files.begin(), files.end(), [&](const QString &f) {
                       return text.contains(QFileInfo(f).fileName());
                   });
        });
    };
    const QStringList databases{database(u"data.mdb"_s), database(u"logs.mdb"_s)};
    const bool writesFail = c.fault == Fault::Full || c.fault == Fault::ReadOnly || c.fault == Fault::ReadOnlyFolder
                            || c.fault == Fault::FullFolder || c.fault == Fault::FullWithSideFiles
                            || c.fault == Fault::ReadOnlyFileSystem;
    const bool folderFails =
        c.fault == Fault::ReadOnlyFolder || c.fault == Fault::FullFolder || c.fault == Fault::ReadOnlyFileSystem;
    if (writesFail) {
        // every byte of the settings kept, and the quit said so once
        EXPECT_EQ(fileBytes(settings[0]), before[0]);
        EXPECT_EQ(fileBytes(settings[1]), before[1]);
        EXPECT_TRUE(saidWithCause({settings[0], settings[1]}, cause())) << told.join(u" | "_s).toStdString();
        // files that can only be read are said once at the login, with the
        // cause; a write of a database file said with the file and the cause
        if (c.step == Step::Start) {
            const QStringList naming = told.filter(QRegularExpression(u"(data|logs)\\.mdb"_s));
            ASSERT_EQ(naming.size(), 1) << told.join(u" | "_s).toStdString();
            for (const QString &file : databases)
                EXPECT_TRUE(naming[0].contains(file)) << naming[0].toStdString();
            EXPECT_TRUE(naming[0].contains(cause())) << naming[0].toStdString();
            // what each file keeps from being saved
            EXPECT_TRUE(naming[0].contains(u"通讯录、分组和常用短语的改动无法保存"_s)
                        && naming[0].contains(u"发送记录无法保存，因此发送会被拒绝"_s))
                << naming[0].toStdString();
        }
        if (c.step != Step::Quit && c.step != Step::Start && !folderFails) {
            EXPECT_TRUE(saidWithCause(databases, cause())) << told.join(u" | "_s).toStdString();
        }
        // a send refused by the disk says so, naming its task file and the cause
        if (c.step == Step::Send && folderFails) {
            EXPECT_TRUE(std::any_of(told.begin(), told.end(), [&](const QString &t) {
                return t.startsWith(u"无法发送："_s) && t.contains(u".skt"_s) && t.contains(cause());
            })) << told.join(u" | "_s).toStdString();
        }
    } else {
        // the settings written as usual: nothing of them lost
        const vq::IniDocument ini = vq::IniFile(settings[0]).load();
        EXPECT_EQ(ini.readString(u"SMS"_s, u"Host"_s), service.host());
        EXPECT_EQ(ini.readString(u"SMS"_s, u"Username"_s), u"tester"_s);
        EXPECT_EQ(vq::IniFile(settings[1]).readString(u"System"_s, u"sSoftUser"_s), u"tester"_s);
    }
    switch (c.fault) {
    case Fault::MissingTable: {
        // the missing table named: at the start (re-created empty), on the
        // save, on the send
        const QString table = c.step == Step::Send ? u"短信发送表"_s : u"名片信息表"_s;
        if (c.step != Step::Quit) {
            EXPECT_TRUE(std::any_of(told.begin(), told.end(), [&](const QString &t) { return t.contains(table); }))
                << told.join(u" | "_s).toStdString();
        }
        break;
    }
    case Fault::JunkLogs:
    case Fault::CutLogs:
        // said with the cause and with what the file held
        if (c.step == Step::Start) {
            EXPECT_TRUE(saidWithCause({database(u"logs.mdb"_s)}, cause())) << told.join(u" | "_s).toStdString();
            EXPECT_TRUE(saidWithCause({database(u"logs.mdb"_s)}, u"（发送和接收记录）"_s))
                << told.join(u" | "_s).toStdString();
        }
        break;
    case Fault::JunkData:
    case Fault::CutData: {
        // said once, with the file and the cause; its columns' layout kept
        // byte for byte
        const QStringList naming = told.filter(u"data.mdb"_s);
        ASSERT_EQ(naming.size(), 1) << told.join(u" | "_s).toStdString();
        EXPECT_TRUE(naming[0].contains(database(u"data.mdb"_s)) && naming[0].contains(cause())
                    && naming[0].contains(u"（通讯录、分组和常用短语）"_s))
            << naming[0].toStdString();
        if (c.step == Step::Start) {
            EXPECT_EQ(fileBytes(layout), layoutBefore);
        }
        break;
    }
    case Fault::EmptyData:
    case Fault::EmptyLogs: {
        // a lost file: said once as one, its file and what it held and the
        // way (or none) to restore it; at the start made again, while the
        // program runs never filled
        const bool data = c.fault == Fault::EmptyData;
        const QString file = database(data ? u"data.mdb"_s : u"logs.mdb"_s);
        const QStringList naming = told.filter(QFileInfo(file).fileName());
        ASSERT_EQ(naming.size(), 1) << told.join(u" | "_s).toStdString();
        EXPECT_TRUE(naming[0].contains(file) && naming[0].contains(u"空文件"_s) && naming[0].contains(u"丢失"_s))
            << naming[0].toStdString();
        EXPECT_TRUE(naming[0].contains(data ? u"通讯录、分组和常用短语"_s : u"发送和接收记录"_s)) << naming[0].toStdString();
        EXPECT_TRUE(naming[0].contains(data ? u"通讯录 → 还原数据"_s : u"无法用“还原数据”恢复"_s)) << naming[0].toStdString();
        if (c.step == Step::Start) {
            EXPECT_EQ(told.size(), 1) << told.join(u" | "_s).toStdString();
            EXPECT_GT(QFileInfo(file).size(), 0);
        }
        break;
    }
    case Fault::MissingData:
        if (c.step == Step::Start) {
            // made again empty, and said once: the file, its contacts gone,
            // the way to restore them
            ASSERT_EQ(told.size(), 1) << told.join(u" | "_s).toStdString();
            EXPECT_TRUE(told[0].contains(database(u"data.mdb"_s))) << told[0].toStdString();
            EXPECT_TRUE(told[0].contains(u"丢失"_s)) << told[0].toStdString();
            EXPECT_TRUE(told[0].contains(u"通讯录 → 还原数据"_s)) << told[0].toStdString();
        } else if (c.step == Step::Search) {
            EXPECT_TRUE(saidWithCause({database(u"data.mdb"_s)}, u"找不到"_s)) << told.join(u" | "_s).toStdString();
        }
        break;
    case Fault::ReadOnlyAddressBook: {
        // said once, for the address book alone: the sends go and are
        // recorded, so nothing says they are not
        const QStringList naming = told.filter(QRegularExpression(u"(data|logs)\\.mdb"_s));
        ASSERT_EQ(naming.size(), 1) << told.join(u" | "_s).toStdString();
        EXPECT_TRUE(naming[0].contains(database(u"data.mdb"_s)) && naming[0].contains(cause())
                    && naming[0].contains(u"改动无法保存"_s))
            << naming[0].toStdString();
        EXPECT_FALSE(naming[0].contains(u"logs.mdb"_s) || naming[0].contains(u"发送"_s)) << naming[0].toStdString();
        break;
    }
    case Fault::SettingsUnreadable:
        // settings never read are not written back over the user's
        EXPECT_EQ(fileBytes(settings[1]), before[1]);
        break;
    default:
        break;
    }
    // a send whose rows cannot be written stops before its first request;
    // one whose result cannot be written says so (the page keeps only what
    // the service did not take)
    if (c.step == Step::MidSend) {
        EXPECT_TRUE(saidWithCause({database(u"logs.mdb"_s)}, cause())) << told.join(u" | "_s).toStdString();
    } else if (c.step != Step::FillsAfterRows) {
        EXPECT_TRUE(service.sentMessages().isEmpty()) << service.sentMessages().size();
    }
    // a row or a resume point only for a request that may have gone: a send
    // refused before its first request leaves neither (nothing to offer at
    // the next start)
    if ((c.step == Step::Send && c.fault != Fault::MissingTable) || c.step == Step::FillsAfterRows) {
        disk.clear(); // read as the next start reads them
        const QStringList rows = vq::test::querySql(database(u"logs.mdb"_s), u"select 手机号码 from 短信发送表"_s);
        const QStringList reached = service.sentMobiles();
        for (const QString &number : rows) {
            EXPECT_TRUE(reached.contains(number)) << "a row for " << number.toStdString() << ", never posted";
        }
        if (service.requests(u"api/send.aspx"_s).isEmpty()) {
            EXPECT_FALSE(vq::TVqSmsLog::ISLogCatchExists()) << "a resume point of a send that never posted";
        }
        if (c.step == Step::FillsAfterRows) {
            EXPECT_EQ(rows.size(), Receivers.size());
        }
    }
}

// An empty database file is one that lost its rows, whatever else the
// folder holds: the program makes a new file under another name and gives
// it its own once it has its header. In a folder with nothing else, and with
// both files empty, each is said in one message with what it held and the
// way (or none) to get it back, and made again.
struct EmptyCase
{
    const char *name;
    bool dataEmpty;
    bool logsEmpty;
};

void PrintTo(const EmptyCase &c, std::ostream *os)
{
    *os << c.name;
}

class EmptyFilesFixture : public vq::test::AutoLoginProgramTest
{
protected:
    // The boxes a start of the program shows.
    QStringList boxesOfAStart()
    {
        QStringList told;
        runProgram([&] {
            for (const auto &b : vq::TakeShownMessageBoxes())
                told << b.text;
        });
        return told;
    }

    // Rows enough for pages of their own, then every page after the first
    // two overwritten: the file opens, its tables do not read.
    static void damage(const QString &file)
    {
        int pageSize = 0;
        {
            sqlite3 *db = nullptr;
            ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
            QByteArray sql = "PRAGMA journal_mode=DELETE; CREATE TABLE filler(x); BEGIN;";
            for (int i = 0; i < 400; ++i)
                sql += "INSERT INTO filler VALUES(hex(randomblob(100)));";
            sql += "COMMIT;";
            ASSERT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &st, nullptr);
            if (sqlite3_step(st) == SQLITE_ROW)
                pageSize = sqlite3_column_int(st, 0);
            sqlite3_finalize(st);
            sqlite3_close(db);
        }
        ASSERT_GT(pageSize, 0);
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            const qint64 size = f.size();
            ASSERT_GT(size, 4 * pageSize);
            ASSERT_TRUE(f.seek(2 * pageSize));
            ASSERT_EQ(f.write(QByteArray(int(size - 2 * pageSize), '\xA5')), size - 2 * pageSize);
        }
    }
};

class EmptyFiles : public EmptyFilesFixture, public ::testing::WithParamInterface<EmptyCase>
{
};

TEST_P(EmptyFiles, AreSaidAsLostInOneMessage)
{
    const EmptyCase &c = GetParam();
    const QString folder = DataPath + u"tester/"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    if (c.dataEmpty)
        vq::test::writeFile(folder + u"data.mdb"_s, QByteArray());
    if (c.logsEmpty)
        vq::test::writeFile(folder + u"logs.mdb"_s, QByteArray());
    const QStringList told = boxesOfAStart();
    ASSERT_EQ(told.size(), 1) << told.join(u" | "_s).toStdString();
    const QString &said = told[0];
    EXPECT_TRUE(said.contains(u"空文件（0 字节）"_s) && said.contains(u"丢失"_s)) << said.toStdString();
    EXPECT_EQ(said.contains(folder + u"data.mdb"_s), c.dataEmpty) << said.toStdString();
    EXPECT_EQ(said.contains(folder + u"logs.mdb"_s), c.logsEmpty) << said.toStdString();
    EXPECT_EQ(said.contains(u"通讯录、分组和常用短语"_s) && said.contains(u"通讯录 → 还原数据"_s), c.dataEmpty)
        << said.toStdString();
    EXPECT_EQ(said.contains(u"发送和接收记录"_s) && said.contains(u"无法用“还原数据”恢复"_s), c.logsEmpty)
        << said.toStdString();
    EXPECT_EQ(UserDataPath(), folder);
    EXPECT_GT(QFileInfo(folder + u"data.mdb"_s).size(), 0);
    EXPECT_GT(QFileInfo(folder + u"logs.mdb"_s).size(), 0);
}

// A database file damaged between two starts is said at the next one, in
// one box naming the file:
//  - emptied (0 bytes) with its side file beside it: a write-ahead log
//    holding the whole database gives its rows back at the start, and the box
//    says so; a side file that cannot be read is moved aside under a dated
//    name, which the box names, with every byte it had, and the file is made
//    again as an empty one is;
//  - its pages overwritten (the file opens, its tables do not read): the box
//    says what still works; where the address book's file is the damaged one
//    and a backup of it lies in the folder, it offers "还原数据". The check
//    runs beside the window: held until the window's thread has turned once
//    more, it still ends in the box.
enum class Damage
{
    WholeDatabaseInItsLog, // rows written, then the file emptied with its log beside it
    UnreadableSideFile,    // the file emptied, beside it a side file of junk
    PagesOverwritten,
};

struct DamageCase
{
    const char *name;
    const char16_t *file;
    Damage damage;
    // the side file's ending
    const char16_t *side = u"";
    // the first start finds no room to copy the side file out and read it:
    // it opens no database and keeps the side file as it is for the next
    bool noRoomFirst = false;
    // what still works, said in the box of a file whose pages were overwritten
    const char16_t *stillWorks = u"";
    // a backup of the address book lies in the folder
    bool backup = false;
    bool heldUntilTheWindowTurns = false;
};

void PrintTo(const DamageCase &c, std::ostream *os)
{
    *os << c.name;
}

class DamagedFiles : public EmptyFilesFixture, public ::testing::WithParamInterface<DamageCase>
{};

TEST_P(DamagedFiles, AreSaidAtTheNextStartNamingTheFile)
{
    const DamageCase &c = GetParam();
    const QString folder = DataPath + u"tester/"_s;
    const QString file = folder + QString::fromUtf16(c.file);
    const QString side = file + QString::fromUtf16(c.side);
    // the files as the program made them at a first start
    runProgram([] {});
    ASSERT_GT(QFileInfo(file).size(), 0);
    const QStringList numbers{u"13800001111"_s, u"13800002222"_s, u"13800003333"_s};
    QByteArray sideBytes;
    switch (c.damage) {
    case Damage::WholeDatabaseInItsLog: {
        // rows written, and the whole file rewritten into its log, which a
        // crash left beside it before it reached the file
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        QByteArray sql = "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;";
        for (const QString &n : numbers)
            sql += "INSERT INTO 短信发送表(手机号码) VALUES('" + n.toUtf8() + "');";
        sql += "VACUUM;";
        EXPECT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
        QFile::remove(file + u"-shm"_s);
        ASSERT_GT(QFileInfo(side).size(), 0) << "no log beside the file";
        vq::test::writeFile(file, QByteArray());
        break;
    }
    case Damage::UnreadableSideFile:
        sideBytes = QByteArray(4152, 'x');
        vq::test::writeFile(side, sideBytes);
        vq::test::writeFile(file, QByteArray());
        break;
    case Damage::PagesOverwritten:
        ASSERT_NO_FATAL_FAILURE(damage(file));
        if (c.backup)
            vq::test::writeFile(folder + u"vq_autobak_20261201000000.bak"_s, QByteArray("backup"));
        break;
    }

    if (c.noRoomFirst) {
        const QByteArray kept = vq::test::readFile(side);
        QStringList toldFirst;
        {
            vq::test::FailingDisk disk;
            disk.fail(QString::fromUtf16(c.file) + u".whole"_s, vq::test::DiskFault::Full);
            toldFirst = boxesOfAStart();
        }
        const QStringList said = toldFirst.filter(side);
        ASSERT_EQ(said.size(), 1) << toldFirst.join(u" | "_s).toStdString();
        EXPECT_TRUE(said[0].contains(u"可能还保存着其中的记录"_s) && said[0].contains(u"请腾出磁盘空间后重新启动程序"_s))
            << said[0].toStdString();
        EXPECT_EQ(vq::test::readFile(side), kept) << "the side file was not kept as it was";
        EXPECT_TRUE(QDir(folder).entryList({QFileInfo(side).fileName() + u".*"_s}, QDir::Files).isEmpty());
        EXPECT_EQ(QFileInfo(file).size(), 0);
    }

    // The hold, on the thread that checks, waits for a turn of the window's
    // timer that it has not seen before; a check on the window's thread
    // keeps that timer from firing, and its hold runs out.
    auto holding = std::make_shared<std::atomic<bool>>(false);
    auto windowTurned = std::make_shared<QSemaphore>(0);
    auto turnedWhileHeld = std::make_shared<std::atomic<bool>>(false);
    if (c.heldUntilTheWindowTurns)
        vq::db::TVqDBHelper::SetDamageCheckHold([holding, windowTurned, turnedWhileHeld] {
            *holding = true;
            *turnedWhileHeld = windowTurned->tryAcquire(1, 20000);
        });
    auto noHold = qScopeGuard([] { vq::db::TVqDBHelper::SetDamageCheckHold({}); });
    QTimer turn;
    QObject::connect(&turn, &QTimer::timeout, [&] {
        if (*holding && windowTurned->available() == 0)
            windowTurned->release();
    });
    turn.start(5);

    if (c.damage == Damage::PagesOverwritten)
        vq::PushMessageBoxAnswer(QMessageBox::No); // the offer, where it comes
    // The damage check's box comes once the check has ended beside the window.
    QStringList told;
    runProgram([&] {
        vq::test::waitUntil(
            [&] {
                for (const auto &b : vq::TakeShownMessageBoxes())
                    told << b.text;
                return !told.filter(file).isEmpty();
            });
    });
    EXPECT_EQ(bool(*turnedWhileHeld), c.heldUntilTheWindowTurns) << "the window's thread did not turn while the check ran";
    ASSERT_EQ(told.size(), 1) << told.join(u" | "_s).toStdString();
    const QString &said = told[0];
    EXPECT_TRUE(said.contains(file)) << said.toStdString();
    EXPECT_GT(QFileInfo(file).size(), 0);
    switch (c.damage) {
    case Damage::WholeDatabaseInItsLog:
        EXPECT_TRUE(said.contains(u"已从它旁边的日志文件读回其中的记录"_s)) << said.toStdString();
        EXPECT_FALSE(said.contains(u"丢失"_s)) << said.toStdString();
        EXPECT_EQ(vq::test::querySql(file, u"select 手机号码 from 短信发送表 order by 手机号码"_s), numbers);
        break;
    case Damage::UnreadableSideFile: {
        const QStringList aside = QDir(folder).entryList({QFileInfo(side).fileName() + u".*.bad"_s}, QDir::Files);
        ASSERT_EQ(aside.size(), 1) << "the side file was not moved aside";
        EXPECT_EQ(vq::test::readFile(folder + aside[0]), sideBytes);
        EXPECT_TRUE(said.contains(u"无法读取，已移到一旁"_s) && said.contains(side + u" → "_s + folder + aside[0]))
            << said.toStdString();
        EXPECT_TRUE(said.contains(u"空文件（0 字节）"_s) && said.contains(u"丢失"_s)) << said.toStdString();
        break;
    }
    case Damage::PagesOverwritten:
        EXPECT_TRUE(said.contains(u"已损坏"_s)) << said.toStdString();
        EXPECT_TRUE(said.contains(QString::fromUtf16(c.stillWorks))) << said.toStdString();
        EXPECT_EQ(said.contains(u"是否现在还原数据？"_s), c.backup) << said.toStdString();
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedFiles,
    ::testing::Values(
        DamageCase{"LogsWithTheWholeDatabaseInItsLog", u"logs.mdb", Damage::WholeDatabaseInItsLog, u"-wal"},
        DamageCase{"LogsWithItsLogAndNoRoomToReadItAtFirst", u"logs.mdb", Damage::WholeDatabaseInItsLog, u"-wal", true},
        DamageCase{"LogsWithAnUnreadableLog", u"logs.mdb", Damage::UnreadableSideFile, u"-wal"},
        DamageCase{"DataWithAnUnreadableJournal", u"data.mdb", Damage::UnreadableSideFile, u"-journal"},
        DamageCase{"LogsPagesOverwritten", u"logs.mdb", Damage::PagesOverwritten, u"", false,
                   u"通讯录、分组和常用短语不受影响，仍可正常使用"},
        DamageCase{"AddressBookPagesOverwrittenWithABackup", u"data.mdb", Damage::PagesOverwritten, u"", false,
                   u"发送和接收记录不受影响，仍可查看", true},
        DamageCase{"LogsPagesOverwrittenWhileTheWindowTurns", u"logs.mdb", Damage::PagesOverwritten, u"", false,
                   u"通讯录、分组和常用短语不受影响，仍可正常使用", false, true}),
    [](const auto &info) { return std::string(info.param.name); });

// A window closed while the login's damage check still runs does not keep
// the closing waiting: the closing stops the check, joins its worker within
// its bound, and no box of its result comes.
TEST_F(EmptyFilesFixture, AClosingWhileTheDamageCheckRunsStopsItAndSaysNothing)
{
    const QString file = DataPath + u"tester/logs.mdb"_s;
    runProgram([] {});
    ASSERT_NO_FATAL_FAILURE(damage(file));
    // held until the closing stops the workers
    auto holding = std::make_shared<std::atomic<bool>>(false);
    vq::db::TVqDBHelper::SetDamageCheckHold([holding] {
        *holding = true;
        vq::WaitForWorkersStopping(vq::test::WaitCeilingMs);
    });
    auto noHold = qScopeGuard([] { vq::db::TVqDBHelper::SetDamageCheckHold({}); });
    QStringList told;
    auto collect = [&] {
        for (const auto &b : vq::TakeShownMessageBoxes())
            told << b.text;
    };
    // the closing joins the check's worker within its bound, well below the
    // hold's own
    told << runProgram(
        [&] {
            EXPECT_TRUE(vq::test::waitUntil([&] { return bool(*holding); }));
            collect();
        },
        2000);
    EXPECT_TRUE(told.filter(file).isEmpty()) << told.join(u" | "_s).toStdString();
}

// A first start killed while it made the database files leaves them under
// the names they are made under: the next start is a first start again,
// saying nothing of files that never held a record, and makes them whole.
TEST_F(EmptyFilesFixture, AFirstStartKilledWhileItMadeTheFilesIsAFirstStartAgain)
{
    const QString folder = DataPath + u"tester/"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString &name : {u"data.mdb.new"_s, u"logs.mdb.new"_s})
        vq::test::execSql(folder + name, u"PRAGMA user_version = 1"_s); // as a new file gets its header
    QStringList told;
    runProgram([&] {
        for (const auto &b : vq::TakeShownMessageBoxes())
            told << b.text;
    });
    EXPECT_TRUE(told.isEmpty()) << told.join(u" | "_s).toStdString();
    for (const QString &name : {u"data.mdb"_s, u"logs.mdb"_s}) {
        EXPECT_GT(QFileInfo(folder + name).size(), 0) << name.toStdString();
        EXPECT_FALSE(QFileInfo::exists(folder + name + u".new"_s)) << name.toStdString();
    }
}

const EmptyCase EmptyCases[] = {
    {"BothFiles", true, true},
    {"AddressBookInAFolderWithNothingElse", true, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, EmptyFiles, ::testing::ValuesIn(EmptyCases),
                         [](const ::testing::TestParamInfo<EmptyCase> &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Cases, DiskFailures, ::testing::ValuesIn(DiskCases),
                         [](const ::testing::TestParamInfo<DiskCase> &info) { return std::string(info.param.name); });

} // namespace
