// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's commands against the fake service: backup and restore of
// the address book, compact and repair, the balance query, upload and
// download of the address book (only online; the download never touches the
// new-user template), the upload form's chunks, reports and the debug panel.
#include "Screenshot.h"
#include "ShellFixture.h"
#include "ShellWindows.h"
#include "TestFiles.h"
#include "WaitUntil.h"
#include "ZipOperate.h"
#include "db_Access.h"
#include "db_Vorqline.h"
#include "ui_FileDownload.h"
#include "ui_ShowUpfile.h"
#include "ui_SystemForm.h"
#include "ui_Warn.h"
#include "ui_ui_SystemForm.h"
#include "ui_ui_Warn.h"
#include "ui_ui_MainForm.h"
#include "ui_ui_ShowUpfile.h"
#include "ut_FileDownLoadThread.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using vq::test::FakeFailure;

namespace {

// The fixture logs a user in, fires the main window's menu actions in-process and checks what they
// leave behind: rows in the address book, files on disk, recorded message boxes and requests that
// reached the fake service. Answers to file dialogs and questions are queued before the action
// that asks for them, and modal forms are driven by a timer started beforehand, because the
// trigger call does not return until they close. The record of shown boxes is shared state:
// reading it empties it, so a test takes or drops the earlier boxes before it counts the next
// ones.
class MainFormCommandsTest : public vq::test::ShellFixture
{
protected:
    // Gives a test a logged-in window with no boxes pending. The checks inside are EXPECT and not
    // ASSERT because a function that returns a value cannot hold gtest's fatal assertions; after a
    // failed login the test would still go on with the window.
    TVqMainForm *online()
    {
        autoLogin(u"a"_s, u"pw"_s);
        TVqMainForm *w = create();
        EXPECT_EQ(ConnectState, u"联机"_s);
        // The after-login worker posts its own requests (balance among them):
        // let it end so a scripted failure meets the command under test.
        EXPECT_TRUE(vq::WaitForWorkers(vq::test::WaitCeilingMs));
        vq::TakeShownMessageBoxes();
        return w;
    }
    // Taking the boxes also clears them, so each call returns those shown since the previous one,
    // in order. Some tests call it without using the result, purely to drop boxes they do not care
    // about.
    static QStringList boxTexts()
    {
        QStringList texts;
        for (const vq::ShownMessageBox &box : vq::TakeShownMessageBoxes())
            texts << box.text;
        return texts;
    }
    // The name is pasted between single quotes in the SQL text, so it must not contain one itself.
    // The number is the same for each contact: tests tell contacts apart by name.
    static void addContact(const QString &name)
    {
        vq::db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess()->ExecuteNonQuery(
            u"insert into 名片信息表(姓名,手机号码) values('"_s + name + u"','13800138000')"_s);
    }
    // Opens a fresh connection on each call, so it sees the file as it lies there now, even after
    // a restore. The names are sorted by character code and not by insertion, so expected lists
    // must be written that way: 丙 (4E19), 乙 (4E59), 甲 (7532). Duplicates are kept.
    static QStringList contacts()
    {
        QStringList names;
        vq::db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess()->ReadColumns(
            u"select 姓名 from 名片信息表"_s, {&names});
        names.sort();
        return names;
    }
    // "备份数据" to `file`; the boxes it showed.
    static QStringList backUpTo(TVqMainForm *w, const QString &file)
    {
        // The answer has to be waiting before the trigger, since the action asks for the file name
        // while it runs.
        vq::PushFileDialogAnswer(file);
        w->ui->mi_CardsBackup->trigger();
        return boxTexts();
    }
    // A file that cannot be opened gives the same empty array as an empty file. A test that
    // compares two results must first make sure that one of them is not empty, or two failed reads
    // would count as equal.
    static QByteArray readAll(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Presses "开始" and, once the window allows it, "确定" of the next
    // download window.
    static void whenDownloadShows()
    {
        // The function returns at once, before any window is open. The timer, owned by the
        // application, keeps ticking inside the modal window's own event loop, which is where the
        // clicks happen.
        auto *poll = new QTimer(qApp);
        QObject::connect(poll, &QTimer::timeout, poll, [poll] {
            auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!d || d->objectName() != u"FrmDownload"_s)
                return;
            auto *start = d->findChild<QPushButton *>(u"btnStart"_s);
            auto *ok = d->findChild<QPushButton *>(u"btnOK"_s);
            // Each tick does at most one thing. While the transfer runs and neither button is
            // enabled, the tick passes without a click and the next one looks again 10 ms later.
            if (start->isEnabled())
                QTest::mouseClick(start, Qt::LeftButton);
            else if (ok->isEnabled()) {
                // Stopped before the click, so that no further tick reaches a window that is
                // closing. The timer is deleted later and not directly because this code runs
                // inside its own signal.
                poll->stop();
                poll->deleteLater();
                QTest::mouseClick(ok, Qt::LeftButton);
            }
        });
        poll->start(10);
    }
};

TEST_F(MainFormCommandsTest, BackupThenRestoreGivesBackTheAddressBookOfThatMoment)
{
    TVqMainForm *w = online();
    addContact(u"甲"_s);
    const QString bak = folder.file(u"saved.bak"_s);
    EXPECT_EQ(backUpTo(w, bak), QStringList{u"备份数据文件成功"_s});
    ASSERT_TRUE(QFileInfo::exists(bak));

    // Added after the backup was taken: a restore that did nothing would leave two names, a
    // working one leaves just 甲.
    addContact(u"乙"_s);
    ASSERT_EQ(contacts(), (QStringList{u"乙"_s, u"甲"_s}));
    // A connection that holds the file open meanwhile (a browser, the
    // scheduled-message thread) reads the restored book afterwards and
    // writes into it, not over it.
    auto held = vq::db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess();
    QStringList before;
    // The read before the restore makes the held connection really use the file, and its count of
    // 2 shows that it saw the old contents. The same connection must then see 甲 alone.
    held->ReadColumns(u"select count(*) from 名片信息表"_s, {&before});
    ASSERT_EQ(before, QStringList{u"2"_s});
    vq::PushFileDialogAnswer(bak);
    w->ui->mi_CardsRestore->trigger();
    EXPECT_EQ(contacts(), QStringList{u"甲"_s});
    QStringList after;
    held->ReadColumns(u"select 姓名 from 名片信息表"_s, {&after});
    EXPECT_EQ(after, QStringList{u"甲"_s});
    held->ExecuteNonQuery(u"insert into 名片信息表(姓名,手机号码) values('丙','13900139000')"_s);
    held.reset();
    // Read through a new connection after the held one is gone: finding 丙 here proves that the
    // held connection wrote into the restored file and not into a replaced copy.
    EXPECT_EQ(contacts(), (QStringList{u"丙"_s, u"甲"_s}));
    vq::db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess()->ExecuteNonQuery(
        u"delete from 名片信息表 where 姓名='丙'"_s);
    const QStringList boxes = boxTexts();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(u"还原数据文件完毕,如果文件不能正常工作,请尝试恢复自动备份文件vq_autobak_"_s));
    // The automatic backup lies in the user's folder and holds both.
    const QStringList autos = QDir(UserDataPath()).entryList({u"vq_autobak_*.bak"_s});
    // Fatal, because autos[0] is used below. The name's middle part varies, which is why the box
    // text above is compared by its beginning and the status panel by the name found on disk.
    ASSERT_EQ(autos.size(), 1);
    EXPECT_EQ(w->StatusPanelText(1), u"原数据文件已自动备份为"_s + autos[0]);
    vq::PushFileDialogAnswer(UserDataPath() + autos[0]);
    w->ui->mi_CardsRestore->trigger();
    EXPECT_EQ(contacts(), (QStringList{u"乙"_s, u"甲"_s}));
    // Drops the box of the second restore, so that the count at the end covers just the refusal of
    // the junk file.
    boxTexts();

    // Something that is no database is refused and changes nothing.
    const QString junk = folder.file(u"junk.bak"_s);
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a database at all");
    // Closed before the restore so that the text is flushed to disk when the command opens the
    // file.
    f.close();
    vq::PushFileDialogAnswer(junk);
    w->ui->mi_CardsRestore->trigger();
    EXPECT_EQ(contacts(), (QStringList{u"乙"_s, u"甲"_s}));
    EXPECT_EQ(boxTexts().size(), 1);
}

// An address book cut to 0 bytes while the program runs is said as lost,
// with the way back: "还原数据". That restore puts the backup in its place
// (an empty file has nothing to keep aside); a restore that fails leaves no
// file of its own making.
TEST_F(MainFormCommandsTest, ARestoreOverAnEmptyOrMissingAddressBookBringsTheBackupBack)
{
    TVqMainForm *w = online();
    addContact(u"甲"_s);
    const QString bak = folder.file(u"saved.bak"_s);
    EXPECT_EQ(backUpTo(w, bak), QStringList{u"备份数据文件成功"_s});
    const QString book = UserDataPath() + u"data.mdb"_s;
    vq::test::writeFile(book, QByteArray());
    vq::PushFileDialogAnswer(bak);
    w->ui->mi_CardsRestore->trigger();
    // The whole text is compared here: with no old records to save, the message must not mention
    // an automatic backup, unlike a restore over a filled book.
    EXPECT_EQ(boxTexts(), QStringList{u"还原数据文件完毕"_s});
    EXPECT_EQ(contacts(), QStringList{u"甲"_s});
    EXPECT_TRUE(QDir(UserDataPath()).entryList({u"vq_autobak_*.bak"_s}).isEmpty());

    // an empty file of the address book's name chosen to restore is just
    // that: no records of the user's are said lost
    const QString emptyCopy = folder.file(u"data.mdb"_s);
    vq::test::writeFile(emptyCopy, QByteArray());
    vq::PushFileDialogAnswer(emptyCopy);
    w->ui->mi_CardsRestore->trigger();
    const QStringList refused = boxTexts();
    ASSERT_EQ(refused.size(), 1);
    EXPECT_TRUE(refused[0].contains(emptyCopy) && refused[0].contains(u"空文件"_s)) << refused[0].toStdString();
    EXPECT_FALSE(refused[0].contains(u"丢失"_s)) << refused[0].toStdString();
    EXPECT_EQ(contacts(), QStringList{u"甲"_s});

    // a backup that cannot be copied in: the missing book stays missing
    ASSERT_TRUE(QFile::remove(book));
    const QString cut = folder.file(u"cut.bak"_s);
    // At most the first 100 bytes of a good backup: not empty, so it does not take the path of the
    // empty file above, yet incomplete, so the restore has to fail on its contents.
    vq::test::writeFile(cut, readAll(bak).left(100));
    vq::PushFileDialogAnswer(cut);
    w->ui->mi_CardsRestore->trigger();
    const QStringList said = boxTexts();
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].contains(cut)) << said[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(book));
}

// A backup over an earlier one while the address book cannot be read (it
// vanished): said with the file and the cause, and the earlier backup keeps
// every byte.
TEST_F(MainFormCommandsTest, AFailedBackupSaysWhyAndKeepsTheEarlierOne)
{
    TVqMainForm *w = online();
    addContact(u"甲"_s);
    const QString bak = folder.file(u"saved.bak"_s);
    ASSERT_EQ(backUpTo(w, bak), QStringList{u"备份数据文件成功"_s});
    const QByteArray before = readAll(bak);
    // An unreadable backup would read as empty, and the later comparison would then hold without
    // proving anything.
    ASSERT_FALSE(before.isEmpty());

    const QString data = UserDataPath() + u"data.mdb"_s;
    // SQLite can keep recent changes in -wal and -shm files beside the database, so all three
    // names are removed. One that does not exist just makes the remove return false, which is
    // ignored here.
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(data + QLatin1StringView(suffix));
    const QStringList said = backUpTo(w, bak);
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].contains(data) && said[0].contains(u"找不到数据库文件"_s)
                && said[0].contains(u"通讯录、分组和常用短语"_s)) << said[0].toStdString();
    EXPECT_EQ(readAll(bak), before);
    // The wildcard also matches names that merely begin with saved.bak, so a half-written
    // temporary file left next to the earlier backup would fail this check.
    EXPECT_EQ(QDir(folder.path()).entryList({u"saved.bak*"_s}, QDir::Files), QStringList{u"saved.bak"_s});
    // Opening a database can create an empty one. The failed backup must not do that, or the loss
    // would be hidden at the next start.
    EXPECT_FALSE(QFileInfo::exists(data));
}

TEST_F(MainFormCommandsTest, CompactReportsBothDatabasesInOneBox)
{
    TVqMainForm *w = online();
    w->ui->mi_CompactRepair->trigger();
    EXPECT_EQ(boxTexts(), QStringList{u"压缩修复客户资料成功！\r\r压缩修复发送记录成功！"_s});
    // The static function reports a missing file through its return value.
    EXPECT_FALSE(TVqMainForm::CompactDatabase(folder.file(u"missing.mdb"_s), {}));
    // an address book deleted meanwhile: named with the cause, not made again
    const QString data = UserDataPath() + u"data.mdb"_s;
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(data + QLatin1StringView(suffix));
    // One database fails and the other is still processed: the single box must open with the
    // failure and its cause and end with the success of the send records, parted by the two \r.
    w->ui->mi_CompactRepair->trigger();
    const QStringList said = boxTexts();
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].startsWith(u"压缩修复客户资料失败！\r"_s) && said[0].contains(data) && said[0].contains(u"找不到数据库文件"_s)
                && said[0].contains(u"通讯录、分组和常用短语"_s)
                && said[0].endsWith(u"\r\r压缩修复发送记录成功！"_s))
        << said[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(data));
}

TEST_F(MainFormCommandsTest, BalanceQueryShowsTheBalanceOrTheFailure)
{
    TVqMainForm *w = online();
    w->ui->mi_AccountQuery->trigger();
    EXPECT_EQ(boxTexts(), QStringList{u"剩余短信条数为: 1234"_s});
    EXPECT_EQ(w->StatusPanelText(1), u"剩余短信条数为: 1234"_s);
    // The scripted failure is used up by the next request to this address, so it must be set right
    // before the trigger. The service's own message is expected behind the fixed prefix.
    service.failNext(u"api/query.aspx"_s, FakeFailure::resultCode(u"1"_s, u"用户名或密码错误"_s));
    w->ui->mi_AccountQuery->trigger();
    EXPECT_EQ(boxTexts(), QStringList{u"查询余额失败: 用户名或密码错误"_s});
}

TEST_F(MainFormCommandsTest, TransfersAreOfferedOnlyOnline)
{
    TVqMainForm *w = online();
    w->ui->mi_AccountQuery->trigger();
    boxTexts();
    // Taken as a baseline after one query that works. The check for more than zero proves that the
    // address matches real requests; otherwise the equal count after going offline could be 0
    // against 0.
    const qsizetype queries = service.requests(u"api/query.aspx"_s).size();
    ASSERT_GT(queries, 0);
    w->ui->ActionChangeState->trigger();
    ASSERT_EQ(ConnectState, u"脱机"_s);
    w->ui->mi_CardsSync->trigger();
    w->ui->mi_Download->trigger();
    // the balance query as well: offline it has no password to post with
    w->ui->mi_AccountQuery->trigger();
    // One box per refused command, in the order of the triggers; the download has a longer text of
    // its own.
    EXPECT_EQ(boxTexts(), (QStringList{u"必须上线!"_s, u"必须上线才能下载!"_s, u"必须上线!"_s}));
    EXPECT_EQ(service.requests(u"api/query.aspx"_s).size(), queries);
    // An empty state (a failed automatic login) is not online either.
    ConnectState.clear();
    w->ui->mi_CardsSync->trigger();
    EXPECT_EQ(boxTexts(), QStringList{u"必须上线!"_s});
    EXPECT_TRUE(service.requests(u"UpLoad"_s).isEmpty());
}

TEST_F(MainFormCommandsTest, UploadPacksTheAddressBookAndDownloadBringsItBackBesideTheTemplate)
{
    TVqMainForm *w = online();
    // The web host is a global setting, pointed here at the fake service's port and cleared again
    // at the end of the test.
    vq::ServiceWebHost = u"http://127.0.0.1:"_s + QString::number(service.port());
    addContact(u"上传的"_s);
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    auto *poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll] {
        auto *form = dynamic_cast<TFrmShowUpfile *>(QApplication::activeModalWidget());
        if (!form)
            return;
        // Start is enabled before the upload and disabled after a successful one, so the first
        // branch begins the transfer and the second closes the form once OK is enabled.
        // Uploading() keeps a tick from clicking into a running transfer.
        if (form->ui->btnStart->isEnabled() && !form->Uploading())
            QTest::mouseClick(form->ui->btnStart, Qt::LeftButton);
        else if (form->ui->btnOK->isEnabled()) {
            poll->stop();
            poll->deleteLater();
            QTest::mouseClick(form->ui->btnOK, Qt::LeftButton);
        }
    });
    poll->start(10);
    w->ui->mi_CardsSync->trigger();
    const QByteArray uploaded = service.uploadedFile(u"a"_s);
    ASSERT_FALSE(uploaded.isEmpty());
    EXPECT_EQ(uploaded, readAll(TFrmShowUpfile::UploadFileName()));
    // The packed file carries the user's name in front: user a gives adata.txt.
    EXPECT_EQ(TFrmShowUpfile::UploadFileName(), folder.file(u"data/adata.txt"_s));

    // Serve it for download, then change the local book.
    QTemporaryDir served;
    QDir().mkpath(served.filePath(u"UserFile"_s));
    // The service hands out files from this folder, so the uploaded bytes are stored under the
    // same name, adata.txt, that the upload used for this user.
    QFile out(served.filePath(u"UserFile/adata.txt"_s));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(uploaded);
    out.close();
    service.setDownloadFolder(served.path());
    const QString tmpl = folder.file(u"data/data.mdb"_s);
    QFile templ(tmpl);
    ASSERT_TRUE(templ.open(QIODevice::WriteOnly));
    // Plain marker text in place of a database: if the download wrote to the template, the byte
    // comparison below would show it.
    templ.write("new-user template");
    templ.close();
    // This contact exists locally but not in the uploaded copy. It must be gone afterwards, which
    // shows that the download replaces the book and does not merge into it.
    addContact(u"本地的"_s);

    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    // Must be started before the trigger, which blocks until the download window is closed.
    whenDownloadShows();
    w->ui->mi_Download->trigger();
    EXPECT_EQ(contacts(), QStringList{u"上传的"_s});
    EXPECT_EQ(readAll(tmpl), QByteArray("new-user template"));
    EXPECT_FALSE(QFileInfo::exists(folder.file(u"data/tempdata/adata.txt"_s)));
    EXPECT_FALSE(QFileInfo::exists(folder.file(u"data/tempdata/data.mdb"_s)));
    // The book that was replaced, with 本地的 in it, is kept as one automatic backup.
    EXPECT_EQ(QDir(UserDataPath()).entryList({u"vq_autobak_*.bak"_s}).size(), 1);
    boxTexts();
    vq::ServiceWebHost = QString();
}

TEST_F(MainFormCommandsTest, UploadFormSendsChunksAndStartsAgainFromTheFirst)
{
    // No login here: the form is tested without the main window, and the user name is set directly
    // because the upload's file name is built from it.
    CurrentUser = u"a"_s;
    vq::ServiceWebHost = u"http://127.0.0.1:"_s + QString::number(service.port());
    QDir().mkpath(folder.file(u"data"_s));
    // 65537 bytes, one more than 64 KiB, are expected to need two requests. The last byte differs
    // from the rest, so a lost, repeated or swapped tail shows when the received content is
    // compared.
    QByteArray content(65537, 'x');
    content[65536] = 'y';
    QFile file(TFrmShowUpfile::UploadFileName());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    TFrmShowUpfile form;
    form.show();
    EXPECT_FALSE(form.ui->btnOK->isEnabled());
    // The first attempt is refused on its first request. The form must show the service's text and
    // leave Start enabled for another try.
    service.failNext(u"UpLoad"_s, FakeFailure::resultCode(u"5"_s, u"空间不足"_s));
    QTest::mouseClick(form.ui->btnStart, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !form.Uploading(); }));
    EXPECT_EQ(form.ui->Label1->text(), u"空间不足"_s);
    EXPECT_TRUE(form.ui->btnStart->isEnabled());

    // Forgets the refused request, so that the two calls counted below belong to the second
    // attempt alone.
    service.clearRequests();
    QTest::mouseClick(form.ui->btnStart, Qt::LeftButton);
    EXPECT_TRUE(form.Uploading());
    form.reject(); // cannot close while it runs
    EXPECT_TRUE(form.isVisible());
    ASSERT_TRUE(waitUntil([&] { return !form.Uploading(); }));
    EXPECT_EQ(form.ui->Label1->text(), u"上传完成!"_s);
    EXPECT_TRUE(form.ui->btnOK->isEnabled());
    EXPECT_FALSE(form.ui->btnStart->isEnabled());
    EXPECT_EQ(form.ui->Gauge1->maximum(), 2);
    EXPECT_EQ(form.ui->Gauge1->value(), 2);
    const auto calls = service.requests(u"UpLoad"_s);
    ASSERT_EQ(calls.size(), 2);
    // The retry begins with newfile=true again and continues with false. Since the stored file
    // equals the content exactly, the second part was appended and nothing of the failed attempt
    // remains.
    EXPECT_EQ(calls[0].field(u"newfile"_s), u"true"_s);
    EXPECT_EQ(calls[1].field(u"newfile"_s), u"false"_s);
    EXPECT_EQ(service.uploadedFile(u"a"_s), content);
    vq::ServiceWebHost = QString();
}

TEST_F(MainFormCommandsTest, ReportsAndTheDebugPanelRunOnTheUsersDatabases)
{
    TVqMainForm *w = online();
    // The rows get day 01 of the current month, so they fall in this month on whichever day the
    // test runs.
    const QString month = QDate::currentDate().toString(u"yyyy-MM"_s);
    auto logs = vq::db::TVqDBHelper::Instance()->Logs()->CreateDatabaseAccess();
    for (const char *result : {"发送短信成功", "发送短信成功", "余额不足"})
        logs->ExecuteNonQuery(u"insert into 短信发送表(手机号码,提交时间,发送结果) values('1','"_s + month
                              + u"-01 10:00:00','"_s + QString::fromUtf8(result) + u"')"_s);
    w->ui->mi_CountMonthSms->trigger();
    auto *report = qobject_cast<QWidget *>(w->ui->p_Pages->currentWidget());
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->objectName(), u"CountBrowser"_s);
    EXPECT_TRUE(boxTexts().isEmpty());

    w->ui->m_Sqls->setPlainText(u"insert into 名片信息表(姓名) values('调试')"_s);
    w->ui->p_Debug->click();
    EXPECT_EQ(contacts(), QStringList{u"调试"_s});
    w->ui->m_Sqls->setPlainText(u"SELECT 姓名 from 名片信息表"_s);
    w->ui->p_Debug->click();
    // The output is waited for, as it need not be there when the click returns. Each value is
    // written as column=value, and on a timeout the panel's text and any boxes are printed to
    // explain the failure.
    EXPECT_TRUE(waitUntil([&] { return w->ui->m_Logs->toPlainText().contains(u"姓名=调试"_s); }))
        << w->ui->m_Logs->toPlainText().toStdString() << boxTexts().join(u'|').toStdString();
}

// "日志(&L)" toggles its own check mark, and the debug panel shows exactly
// while it is checked.
TEST_F(MainFormCommandsTest, TheLogItemTogglesItsCheckMarkAndThePanelFollows)
{
    TVqMainForm *w = online();
    QAction *item = w->ui->mi_ViewLogs;
    item->setVisible(true);
    ASSERT_TRUE(item->isCheckable());
    EXPECT_FALSE(item->isChecked());
    // isHidden() tells whether the panel itself was hidden, whereas isVisible() would also be
    // false while a parent window is not shown.
    EXPECT_TRUE(w->ui->gb_Debug->isHidden());
    // Three triggers in a row: on, off and on again, so a state that changes once and then sticks
    // is caught.
    for (bool checked : {true, false, true}) {
        item->trigger();
        EXPECT_EQ(item->isChecked(), checked);
        EXPECT_EQ(w->ui->gb_Debug->isHidden(), !checked);
    }
}

TEST_F(MainFormCommandsTest, PhraseUpdateAddsNewPhrasesAndTheirCategories)
{
    TVqMainForm *w = online();
    service.addPhrase(u"节日祝福"_s, u" 新年快乐 "_s, u"2026-01-01 10:00:00"_s);
    service.addPhrase(u"节日祝福"_s, u"中秋快乐"_s, u"2026-09-01 10:00:00"_s);
    // Three phrases are offered, but this one from 2009 does not count as new, so the question
    // must say 2 and its category must not be created.
    service.addPhrase(u"旧的"_s, u"不要"_s, u"2009-01-01 10:00:00"_s);
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    w->ui->N2->trigger();
    const auto asked = vq::TakeShownMessageBoxes();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0].text, u"有2条新的短语，确定要下载吗"_s);
    EXPECT_EQ(asked[1].text, u"更新完成"_s);
    QStringList phrases;
    vq::db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess()->ReadColumns(
        u"select 短语内容 from 短语信息表 where 所属类别='节日祝福' order by 录入时间"_s, {&phrases});
    // The phrase stands as sent, blanks and all.
    EXPECT_EQ(phrases, (QStringList{u" 新年快乐 "_s, u"中秋快乐"_s}));
    EXPECT_TRUE(TVqMainForm::PhraseGroupExists(u"节日祝福"_s));
    EXPECT_FALSE(TVqMainForm::PhraseGroupExists(u"旧的"_s));
    const QString stamp = ReadClientString(ClientIni::UserPraseDate, u"a"_s);
    // The stored stamp is kept per user. Its first ten characters are the date; the time behind
    // them depends on the moment of the run and is left out.
    EXPECT_EQ(stamp.left(10), QDate::currentDate().toString(u"yyyy-MM-dd"_s));

    // Nothing newer than the stored time: nothing asked.
    w->ui->N2->trigger();
    EXPECT_EQ(boxTexts(), QStringList{u"没有新短语!"_s});
}

TEST_F(MainFormCommandsTest, SettingsCommandsOpenTheirPageAndTheBalanceAlertWritesItsKeys)
{
    TVqMainForm *w = online();
    // Both commands open the same form with opposite pages: mi_system shows t_System and hides
    // t_Logs, mi_DateClear does the reverse.
    for (QAction *command : {w->ui->mi_system, w->ui->mi_DateClear}) {
        const bool clearing = command == w->ui->mi_DateClear;
        bool seen = false;
        auto *poll = new QTimer(qApp);
        // The locals can be captured by reference because the trigger below blocks until the form
        // is closed, while they are still alive.
        QObject::connect(poll, &QTimer::timeout, poll, [&, poll] {
            auto *form = dynamic_cast<TVqSystemForm *>(QApplication::activeModalWidget());
            if (!form)
                return;
            poll->stop();
            poll->deleteLater();
            seen = true;
            auto *tabs = form->ui->pc_System;
            EXPECT_EQ(tabs->isTabVisible(tabs->indexOf(form->ui->t_System)), !clearing);
            EXPECT_EQ(tabs->isTabVisible(tabs->indexOf(form->ui->t_Logs)), clearing);
            QTest::mouseClick(form->ui->btnCancel, Qt::LeftButton);
        });
        poll->start(10);
        command->trigger();
        // The page checks sit in the timer's function; if the form never opened they would not
        // run, and this line makes that a failure.
        EXPECT_TRUE(seen);
    }

    auto *poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll] {
        auto *dialog = dynamic_cast<TForm2 *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll->stop();
        poll->deleteLater();
        dialog->ui->rdBtClose->setChecked(true);
        dialog->ui->editCount->setText(u"300"_s);
        QTest::mouseClick(dialog->ui->bt_OK, Qt::LeftButton);
    });
    poll->start(10);
    w->ui->N1->trigger();
    // The count is stored even when the alert is switched off in the same dialog.
    EXPECT_EQ(ReadClientString(ClientIni::BalanceAlertState), u"Close"_s);
    EXPECT_EQ(ReadClientString(ClientIni::BalanceAlertCount), u"300"_s);
}

TEST_F(MainFormCommandsTest, CommandsOfOtherLibrariesReachTheirOpeners)
{
    TVqMainForm *w = online();
    QString opened;
    auto previous = vq::shell::SetWindowOpener(vq::shell::ShellWindow::ArchiveHistory,
                                               [&](QWidget *main, const QString &file) {
                                                   EXPECT_EQ(main, w);
                                                   opened = file;
                                               });
    vq::PushFileDialogAnswer(folder.file(u"old.mdb"_s));
    w->ui->N15->trigger();
    EXPECT_EQ(opened, folder.file(u"old.mdb"_s));
    // The registration outlives the test, and the function refers to the local variable opened, so
    // the previous opener must be put back before that variable goes away.
    vq::shell::SetWindowOpener(vq::shell::ShellWindow::ArchiveHistory, previous);
    // None registered: nothing happens.
    w->ui->mi_PhraseBrowse->trigger();
    EXPECT_TRUE(boxTexts().isEmpty());
}

// Adds nothing to the fixture; it gives the screenshot its own suite name with the same setup.
class MainFormCommandsScreenshot : public MainFormCommandsTest
{
};

VQ_SCREENSHOT_TEST(MainFormCommandsScreenshot, UploadForm)
{
    CurrentUser = u"a"_s;
    TFrmShowUpfile form;
    form.show();
    // The running state is painted by hand, 2 of 4 steps with Start disabled, and no upload is
    // started, so the picture does not depend on timing.
    form.ui->Gauge1->setMaximum(4);
    form.ui->Gauge1->setValue(2);
    form.ui->Label1->setText(u"上传中..."_s);
    form.ui->btnStart->setEnabled(false);
    vq::test::screenshot(&form, u"upload-address-book"_s);
    EXPECT_TRUE(form.isVisible());
    // while an upload runs it cannot be started a second time
    EXPECT_FALSE(form.ui->btnStart->isEnabled());
    EXPECT_EQ(form.ui->Gauge1->value(), 2);
}

} // namespace
