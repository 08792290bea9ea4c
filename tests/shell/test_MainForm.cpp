// SPDX-License-Identifier: GPL-3.0-or-later
// The main window against the fake service: the start paths, the window
// size, closing and power-off, the database start, skins, splash, branding.
#include "ShellFixture.h"
#include "FailingDisk.h"
#include "SkinFile.h"
#include "Screenshot.h"
#include "ShellMain.h"
#include "WaitUntil.h"
#include "ui_ui_MainForm.h"
#include "WinSkinForm.h"
#include "WinSkinManage.h"

#include "DateCn.h"
#include "Operate.h"
#include "NotifyPopUp.h"
#include "ui_FileDownload.h"
#include "ProgramFolder.h"
#include "FolderGuard.h"
#include "ProgramCopy.h"
#include "ut_DBThread.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QDir>
#include <QPointer>
#include <QSemaphore>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using vq::test::FakeFailure;

namespace {

// Runs the main window from its start to its end against a fake service and a temporary program
// folder. A test first prepares settings and queues what the login dialog or a question box shall
// do, because creating the window, showing the splash and running the main routine block until
// those are dealt with. It then checks the window, the global account state, the files in the
// user's folder and the requests made. Later tests cover closing and power-off, skins, the tool
// bar, the splash and the date panel. Globals changed for one test are set back by hand where it
// matters.
void writePicture(const QString &file)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QImage image(480, 272, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 170));
    ASSERT_TRUE(image.save(file, "JPG"));
}

class MainFormTest : public vq::test::ShellFixture
{
protected:
    // Compares with the same function that fills the panel; the text itself is checked by the
    // DatePanel test further down.
    QString today() const { return vq::shell::DatePanelText(QDate::currentDate()); }

    // What every start path with the after-login work leaves: the state, the
    // state action's caption, both status-bar panels, the user's two
    // databases and the address book.
    void expectAfterLogin(TVqMainForm *w, const QString &state, const QString &caption)
    {
        EXPECT_FALSE(w->TerminateRequested());
        EXPECT_EQ(ConnectState, state);
        EXPECT_EQ(w->ui->ActionChangeState->text(), caption);
        // The user name is fixed to "a" here and in the folder below, so a test with another user
        // has to check the panel itself.
        EXPECT_EQ(w->StatusPanelText(2), u"a   当前状态："_s + state);
        EXPECT_EQ(w->StatusPanelText(3), today());
        EXPECT_EQ(UserDataPath(), folder.file(u"data/a/"_s));
        EXPECT_TRUE(userFile(u"data.mdb"_s));
        EXPECT_TRUE(userFile(u"logs.mdb"_s));
        // ASSERT leaves this helper and not the test that called it. It protects the lines below
        // from a null browser, while the calling test carries on.
        ASSERT_NE(w->FDefaultBrowser(), nullptr);
        EXPECT_EQ(w->FDefaultBrowser()->Filter(), u"false"_s);
        // The task timer runs when the state is online and must stand still otherwise.
        EXPECT_EQ(w->t_Task->isActive(), state == u"联机"_s);
    }
};

// ---------------------------------------------------------------------------
// Start paths through the login dialog

TEST_F(MainFormTest, DialogLoginOpensTheUsersOwnDatabasesOnline)
{
    vq::IniFile ini(folder.file(u"vorqline.ini"_s));
    ini.writeString(u"SMS"_s, u"Username"_s, QString());
    // Reads the settings again after the saved user name was emptied. The user's folder must then
    // come from the login and not from a name loaded earlier.
    InitSettings();
    // Has to be queued before create(), which shows the dialog and does not return until it is
    // closed.
    whenLoginDialogShows([](QDialog *d) { logIn(d, u"a"_s, u"pw"_s, true); });
    TVqMainForm *w = create();

    expectAfterLogin(w, u"联机"_s, u"下线"_s);
    EXPECT_EQ(ini.readString(u"SMS"_s, u"Username"_s), u"a"_s);
    EXPECT_EQ(ini.readString(u"a"_s, u"Remember"_s), u"Yes"_s);
    EXPECT_EQ(ini.readString(u"a"_s, u"Password"_s), u"1161"_s);
    // The databases are those of the user's own folder, made by the login.
    EXPECT_FALSE(QFileInfo::exists(folder.file(u"data/data.mdb"_s)));
    EXPECT_EQ(service.requests().first().page, u"api/GetSettings.aspx"_s);
    EXPECT_EQ(service.requests(u"api/GetSettings.aspx"_s).size(), 1);
    // The account header is fetched by a worker after the window exists, so this request has to be
    // waited for.
    EXPECT_TRUE(waitUntil([&] { return !service.requests(u"api/getinfo.aspx"_s).isEmpty(); }));
    EXPECT_TRUE(vq::TakeShownMessageBoxes().isEmpty());
}

TEST_F(MainFormTest, OfflineUseOpensTheDatabasesWithoutAnyRequestOrTimer)
{
    whenLoginDialogShows(useOffline);
    TVqMainForm *w = create();

    // The per-user folder is the one chosen at start (the last saved user).
    expectAfterLogin(w, u"脱机"_s, u"上线"_s);
    // A request that should not come can only be shown by waiting a while and then finding none.
    QTest::qWait(200); // no request and no work comes
    EXPECT_EQ(service.requestCount(), 0);
    EXPECT_EQ(vq::RunningWorkers(), 0);
}

TEST_F(MainFormTest, AfterAFailedAutomaticLoginTheStateActionLogsInAndRunsTheAfterLoginWork)
{
    autoLogin(u"a"_s, u"wrong"_s);
    TVqMainForm *w = create();
    // Throws away the box about the failed login, so it does not turn up in a later check.
    vq::TakeShownMessageBoxes();
    ASSERT_EQ(w->FDefaultBrowser(), nullptr);

    whenLoginDialogShows([](QDialog *d) { logIn(d, u"a"_s, u"pw"_s, false); });
    // No address book exists at this point. This first successful login has to build it, along
    // with the user's databases and the status bar.
    w->ui->ActionChangeState->trigger();
    expectAfterLogin(w, u"联机"_s, u"下线"_s);

    // Offline and back: the browser is reused, the after-login work runs again.
    auto *browser = w->FDefaultBrowser();
    w->ui->ActionChangeState->trigger();
    EXPECT_EQ(ConnectState, u"脱机"_s);
    whenLoginDialogShows([](QDialog *d) { logIn(d, u"a"_s, u"pw"_s, false); });
    // Cleared after going offline, so the getinfo request found below belongs to the second login
    // and not to the first.
    service.clearRequests();
    w->ui->ActionChangeState->trigger();
    EXPECT_EQ(ConnectState, u"联机"_s);
    // The same pointer shows that the docked address book was reused; building a second one would
    // leave two in the window.
    EXPECT_EQ(w->FDefaultBrowser(), browser);
    EXPECT_TRUE(waitUntil([&] { return !service.requests(u"api/getinfo.aspx"_s).isEmpty(); }));
}

TEST_F(MainFormTest, ClosingTheDialogWhenSwitchingOnlineLeavesTheWindowOffline)
{
    whenLoginDialogShows(useOffline);
    TVqMainForm *w = create();
    whenLoginDialogShows([](QDialog *d) { d->reject(); });
    w->ui->ActionChangeState->trigger();
    // Cancelling leaves the state empty rather than "脱机", and so the panel ends right after its
    // colon.
    EXPECT_EQ(ConnectState, QString());
    EXPECT_EQ(w->ui->ActionChangeState->text(), u"上线"_s);
    EXPECT_EQ(w->StatusPanelText(2), u"a   当前状态："_s);
    EXPECT_EQ(service.requestCount(), 0);
}

// ---------------------------------------------------------------------------
// Start paths

TEST_F(MainFormTest, AutomaticLoginOpensTheWindowOnlineWithDatabasesAndFetchers)
{
    autoLogin(u"a"_s, u"pw"_s);
    TVqMainForm *w = create();

    expectAfterLogin(w, u"联机"_s, u"下线"_s);
    EXPECT_EQ(w->FDefaultBrowser()->Title(), u"通讯录"_s);
    EXPECT_EQ(w->FDefaultBrowser()->GroupTree()->parentWidget(), w->ui->p_NavigateBars);
    EXPECT_TRUE(vq::TakeShownMessageBoxes().isEmpty());

    // The login is the one request before the window exists; the account
    // header fills in from the background afterwards.
    ASSERT_FALSE(service.requests().isEmpty());
    EXPECT_EQ(service.requests().first().page, u"api/GetSettings.aspx"_s);
    EXPECT_EQ(service.requests(u"api/GetSettings.aspx"_s).size(), 1);
    // The balance arrives through a worker. Once it is there, the other header values of the same
    // reply can be read without waiting.
    ASSERT_TRUE(waitUntil([&] { return UserInfo.value(vq::userinfo::SmsBalance) == u"1234"_s; }));
    EXPECT_EQ(UserInfo.value(vq::userinfo::MmsBalance), u"56"_s);
    EXPECT_EQ(UserInfo.value(vq::userinfo::CompanyName), u"测试公司"_s);
}

// The automatic login's user is not the last saved one: his own folder
// holds the databases he works in.
TEST_F(MainFormTest, AutomaticLoginOfAnotherUserOpensThatUsersOwnDatabases)
{
    service.addAccount(u"b"_s, u"pw2"_s);
    // The stored settings still name "a" as the last user. The login as "b" has to switch the
    // folder before the databases are opened, or they would be made under "a".
    autoLogin(u"b"_s, u"pw2"_s);
    TVqMainForm *w = create();
    EXPECT_EQ(ConnectState, u"联机"_s);
    EXPECT_EQ(w->StatusPanelText(2), u"b   当前状态：联机"_s);
    EXPECT_EQ(UserDataPath(), folder.file(u"data/b/"_s));
    EXPECT_TRUE(userFile(u"logs.mdb"_s));
    EXPECT_FALSE(QFileInfo::exists(folder.file(u"data/a/logs.mdb"_s)));
}

TEST_F(MainFormTest, LoginReplyItemsSetTheAccountSettings)
{
    vq::test::FakeAccount account = service.account(u"a"_s);
    account.password = u"pw"_s;
    account.settings = {u"发送内容显示简称=是"_s, u"简称显示风格=2"_s, u"主叫号码=1065"_s,
                        u"NormalSmsLength=60"_s, u"LongSmsLength="_s};
    service.setAccount(u"a"_s, account);
    // These starting values differ from the reply where a change is expected. Where none is
    // expected, 67 and 300 must survive an empty and a missing item.
    ShowShortName = u"否"_s;
    NormalSmsLength = u"70"_s;
    LongSmsLength = u"67"_s;
    MaxSmsLength = u"300"_s;
    CallerIdStatus = u"开通"_s;
    autoLogin(u"a"_s, u"pw"_s);
    create();

    EXPECT_EQ(ShowShortName, u"是"_s);
    EXPECT_EQ(ShortNameStyle, u"2"_s);
    EXPECT_EQ(CallerIdStatus, u"已开通"_s);
    EXPECT_EQ(NormalSmsLength, u"60"_s);
    EXPECT_EQ(LongSmsLength, u"67"_s); // empty: unchanged
    EXPECT_EQ(MaxSmsLength, u"300"_s); // missing: unchanged
}

TEST_F(MainFormTest, FailedAutomaticLoginOpensTheWindowWithoutAfterLoginWork)
{
    autoLogin(u"a"_s, u"wrong"_s);
    TVqMainForm *w = create();

    EXPECT_FALSE(w->TerminateRequested());
    const auto boxes = vq::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.startsWith(u"登录失败: "_s)) << boxes[0].text.toStdString();
    EXPECT_GT(boxes[0].text.size(), QString(u"登录失败: "_s).size());
    EXPECT_EQ(boxes[0].caption, u"用户登录"_s);
    EXPECT_EQ(ConnectState, QString());
    EXPECT_EQ(w->StatusPanelText(2), QString());
    EXPECT_EQ(w->StatusPanelText(3), QString());
    EXPECT_EQ(w->ui->ActionChangeState->text(), u"下线"_s);
    // Without a login there is no address book, no database file and no running task timer, though
    // the window itself opens and does not ask to end.
    EXPECT_EQ(w->FDefaultBrowser(), nullptr);
    EXPECT_FALSE(userFile(u"data.mdb"_s));
    EXPECT_FALSE(userFile(u"logs.mdb"_s));
    EXPECT_FALSE(w->t_Task->isActive());
    QTest::qWait(200); // no other request comes
    // The whole list is compared, so a request to another page would fail the test as well.
    EXPECT_EQ(pages(), QStringList{u"api/GetSettings.aspx"_s});
}

TEST_F(MainFormTest, AutomaticLoginThatCannotReachTheServiceShowsTheTransportText)
{
    // The next GetSettings request is answered with status 500, which must appear in the text
    // instead of a complaint about the password.
    service.failNext(u"api/GetSettings.aspx"_s, FakeFailure::httpStatus(500));
    autoLogin(u"a"_s, u"pw"_s);
    TVqMainForm *w = create();

    const auto boxes = vq::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, u"登录失败: 服务不可用状态码：500"_s);
    EXPECT_EQ(ConnectState, QString());
    EXPECT_EQ(w->FDefaultBrowser(), nullptr);
}

TEST_F(MainFormTest, CancelledLoginAtStartEndsTheProgramWithoutTouchingAnything)
{
    // Whatever login window comes up is closed without logging in.
    QTimer closer;
    // Polls every 20 ms because create() does not return while the dialog is open; the timer runs
    // in the dialog's own event loop.
    QObject::connect(&closer, &QTimer::timeout, &closer, [] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    closer.start(20);
    TVqMainForm *w = create();
    closer.stop();

    // A cancelled login still returns a window object. The caller has to look at this flag and
    // must not go on to show the window.
    EXPECT_TRUE(w->TerminateRequested());
    EXPECT_EQ(ConnectState, QString());
    EXPECT_EQ(w->FDefaultBrowser(), nullptr);
    EXPECT_FALSE(userFile(u"data.mdb"_s));
    EXPECT_EQ(service.requestCount(), 0);
    EXPECT_FALSE(w->t_Task->isActive());
}

TEST_F(MainFormTest, BirthdaySearchResultLoadsTheAddressBookWithTheChosenCondition)
{
    whenLoginDialogShows(useOffline);
    TVqMainForm *w = create();
    vq::IMainFormServices *services = vq::VqMainForm();
    // Other units reach the window through this interface, and it must lead to the same object.
    ASSERT_EQ(services, w);
    ASSERT_EQ(services->DefaultBrowser(), w->FDefaultBrowser()->Widget());
    const QString solar = u"阳历生日 between '01-01' and '01-03'"_s;
    const QString lunar = u"阴历生日 in ('正月初一')"_s;
    // Both conditions are handed over each time and the last argument chooses one: "1" filters by
    // the lunar condition, "0" by the solar one.
    for (const QString &kind : {u"1"_s, u"0"_s}) {
        services->ShowBirthdayResult(solar, lunar, kind);
        EXPECT_EQ(services->YangLiBetween(), solar);
        EXPECT_EQ(services->YinLiBetween(), lunar);
        EXPECT_EQ(services->YangYin(), kind);
        EXPECT_EQ(w->FDefaultBrowser()->Filter(), kind == u"1"_s ? lunar : solar);
    }
}

TEST_F(MainFormTest, SwitchingOfflineForgetsThePasswordAndTheAccount)
{
    autoLogin(u"a"_s, u"pw"_s);
    TVqMainForm *w = create();
    // Waits until the account data is there. Without it the check for emptiness below could pass
    // simply because nothing had arrived yet.
    ASSERT_TRUE(waitUntil([&] { return !UserInfo.isEmpty(); }));

    w->ui->ActionChangeState->trigger();
    EXPECT_EQ(ConnectState, u"脱机"_s);
    // The password is forgotten here, so going online again has to pass through the login dialog.
    EXPECT_EQ(CurrentPassword(), QString());
    EXPECT_TRUE(UserInfo.isEmpty());
    EXPECT_EQ(w->ui->ActionChangeState->text(), u"上线"_s);
    EXPECT_EQ(w->StatusPanelText(2), u"a   当前状态：脱机"_s);
}

// ---------------------------------------------------------------------------
// Database start

TEST_F(MainFormTest, MissingDatabaseEngineIsNamedOnceAndNothingRunsAgainstIt)
{
    // With no engine registered, opening either database must fail, yet the login itself still
    // works.
    vq::db::TDBEngine::ClearRegistry();
    autoLogin(u"a"_s, u"pw"_s);
    TVqMainForm *w = create();

    const auto boxes = vq::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.contains(u"系统缺少数据库组件"_s)) << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.contains(u"没有可用的数据库引擎"_s));
    // The message must not send the user to a registration script.
    EXPECT_FALSE(boxes[0].text.contains(u"reg.bat"_s));
    EXPECT_FALSE(w->DatabaseReady());
    // The window keeps its layout: the address book is docked (its list
    // says why it is empty) and the account header is fetched.
    ASSERT_NE(w->FDefaultBrowser(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !UserInfo.isEmpty(); }));
    // The status bar still tells the user and the state.
    EXPECT_EQ(w->StatusPanelText(2), u"a   当前状态：联机"_s);
    EXPECT_EQ(w->StatusPanelText(3), today());
    // No scheduled-message thread and no polling for replies.
    w->StartDBThreadIfIdle();
    vq::IMainFormServices *services = vq::VqMainForm();
    ASSERT_EQ(services, w);
    // Also tries to hand a thread in from outside. The window has to refuse it while no database
    // is ready, so the slot stays null.
    services->SetDBStart(std::make_shared<vq::db::TDBThread>(u"select top 20 记录编号,手机号码,发送内容,定时时间 from SMS记录表"_s));
    EXPECT_EQ(w->DBStart(), nullptr);
    // 3 stands for no thread and 1 for a running one, as the test of the scheduled-message thread
    // shows.
    EXPECT_EQ(services->CheckDBThreadStat(), 3);
    EXPECT_FALSE(w->smstime->isActive());
    QTest::qWait(200); // no polling for replies comes
    EXPECT_FALSE(pages().contains(u"api/recv.aspx"_s, Qt::CaseInsensitive)) << pages().join(u","_s).toStdString();
    // Lets the workers finish first, so a second message coming from one of them would be in the
    // list checked next.
    ASSERT_TRUE(waitUntil([] { return vq::RunningWorkers() == 0; }));
    for (const vq::ShownMessageBox &box : vq::TakeShownMessageBoxes())
        EXPECT_FALSE(box.text.contains(u"数据库"_s)) << "told twice: " << box.text.toStdString();
}

TEST_F(MainFormTest, UnusableDatabaseFileIsReportedOnce)
{
    // A folder where the address book should be: the file cannot be made.
    ASSERT_TRUE(QDir().mkpath(folder.file(u"data/a/data.mdb/x"_s)));
    autoLogin(u"a"_s, u"pw"_s);
    TVqMainForm *w = create();

    // Taking the boxes here empties the list. A second report made by a worker would then show up
    // in the loop below.
    EXPECT_EQ(vq::TakeShownMessageBoxes().size(), 1);
    EXPECT_FALSE(w->DatabaseReady());
    EXPECT_FALSE(w->smstime->isActive());
    ASSERT_TRUE(waitUntil([] { return vq::RunningWorkers() == 0; }));
    for (const vq::ShownMessageBox &box : vq::TakeShownMessageBoxes())
        EXPECT_FALSE(box.text.contains(u"data.mdb"_s)) << "told twice: " << box.text.toStdString();
}

TEST_F(MainFormTest, ScheduledMessageThreadStartsOnlyWhenNoneRuns)
{
    autoLogin(u"a"_s, u"pw"_s);
    TVqMainForm *w = create();
    ASSERT_TRUE(w->DatabaseReady());
    EXPECT_EQ(w->CheckDBThreadStat(), 3);
    w->StartDBThreadIfIdle();
    auto first = w->DBStart();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(w->CheckDBThreadStat(), 1);
    w->StartDBThreadIfIdle();
    // The second call must keep the running thread. Two of them would work on the same scheduled
    // messages.
    EXPECT_EQ(w->DBStart(), first);
    // When it ends, the slot is emptied on the main thread.
    first->Stop();
    // Gives up the test's own reference before waiting, so that this pointer does not keep the
    // thread object alive.
    first.reset();
    // Waiting here also handles events, which the main thread needs in order to empty the slot.
    ASSERT_TRUE(waitUntil([&] { return w->DBStart() == nullptr; }));
    EXPECT_EQ(w->CheckDBThreadStat(), 3);
}

// ---------------------------------------------------------------------------
// Window size and closing

TEST_F(MainFormTest, WindowSizeIsStoredEvenWhenTheExitQuestionIsAnsweredNo)
{
    autoLogin(u"a"_s, u"pw"_s);
    // Turns on the power-off after closing, so the test can tell a refused close from an accepted
    // one.
    SystemConfig.bAutoShutDown = true;
    TVqMainForm *w = create();
    w->show();
    w->resize(1100, 760);
    // Lets the resize reach the window before close() stores the size.
    QApplication::processEvents();

    // The answer must be queued before close(), which asks its question and reads the reply inside
    // the call.
    vq::PushMessageBoxAnswer(QMessageBox::No);
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(w->isVisible());
    vq::IniFile ini(folder.file(u"vorqline.ini"_s));
    EXPECT_EQ(ini.readString(u"MAIN"_s, u"WIDTH"_s), u"1100"_s);
    EXPECT_EQ(ini.readString(u"MAIN"_s, u"HEIGHT"_s), u"760"_s);
    auto boxes = vq::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, u"确定要退出系统？"_s);
    EXPECT_EQ(boxes[0].caption, u"退出系统"_s);
    EXPECT_FALSE(w->PowerOffRequested());

    w->resize(1050, 720);
    QApplication::processEvents();
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    EXPECT_TRUE(w->close());
    // A second size shows that the file is written again at this closing and not just the first
    // time.
    EXPECT_EQ(ini.readString(u"MAIN"_s, u"WIDTH"_s), u"1050"_s);
    // The power-off itself waits for the closing steps.
    EXPECT_TRUE(w->PowerOffRequested());
    EXPECT_TRUE(outside.starts().isEmpty());
}

TEST_F(MainFormTest, MainRoutineShowsSplashAndWindowThenEndsWhenTheWindowCloses)
{
    writePicture(AppPath + u"images/loading.jpg"_s);
    // Short, so the splash ends soon, yet long enough for the 5 ms poll to see it.
    LogoDelay = 50;
    autoLogin(u"a"_s, u"pw"_s);
    SystemConfig.bAutoShutDown = true;
    bool sawSplash = false;
    bool sawDownloadForm = false;
    QTimer poll;
    // RunMainRoutine does not return until the program ends, so a timer has to watch and close the
    // window from inside its event loop.
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        // The poll starts before the main window is made, so the pointer may still be null.
        if (!VqMainForm)
            return;
        if (VqMainForm->Logo() && VqMainForm->Logo()->isVisible())
            sawSplash = true;
        if (VqMainForm->isVisible()) {
            // Stopped before closing, so that another tick during the exit question cannot close
            // the window a second time.
            poll.stop();
            sawDownloadForm = FrmDownload && FrmDownload->parent() == VqMainForm;
            vq::PushMessageBoxAnswer(QMessageBox::Yes);
            VqMainForm->close();
        }
    });
    poll.start(5);
    const vq::shell::MainRoutineResult result = vq::shell::RunMainRoutine();
    LogoDelay = 5000;
    EXPECT_TRUE(sawSplash);
    EXPECT_TRUE(sawDownloadForm);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.powerOff);
    // Both globals must be null afterwards, since other code tests them before use.
    EXPECT_EQ(VqMainForm, nullptr);
    EXPECT_EQ(FrmDownload, nullptr);
}

TEST_F(MainFormTest, MainRoutineEndsAtOnceWhenTheLoginIsCancelled)
{
    whenLoginDialogShows([](QDialog *d) { d->reject(); });
    const vq::shell::MainRoutineResult result = vq::shell::RunMainRoutine();
    EXPECT_EQ(result.exitCode, 0);
    // No window was shown, so no power-off can have been asked for.
    EXPECT_FALSE(result.powerOff);
    EXPECT_EQ(VqMainForm, nullptr);
    EXPECT_EQ(FrmDownload, nullptr);
    EXPECT_EQ(service.requestCount(), 0);
}

TEST_F(MainFormTest, PowerOffComesAfterTheClosingStepsHaveSavedTheSettings)
{
    RecentUsers = u"a,b"_s;
    SystemConfig.SendSpeed = 321;
    QString usersAtPowerOff;
    QString speedAtPowerOff;
    // The callback runs at the moment the power-off is started and reads both settings files then.
    // Values read after the closing could not show which of the two came first.
    vq::test::OutsideStartRecorder started([&](const vq::platform::OutsideStart &) {
        usersAtPowerOff = vq::IniFile(ClientIniFileName()).readString(u"LOGIN"_s, u"RecentUsers"_s);
        speedAtPowerOff = vq::IniFile(SystemIniFileName()).readString(u"System"_s, u"SendSpeed"_s);
        return true;
    });
    vq::shell::MainRoutineResult result;
    // The first run has no power-off set and must start nothing; the second differs in that flag
    // alone.
    EXPECT_TRUE(vq::shell::RunClosingSteps(result, vq::test::WaitCeilingMs));
    EXPECT_TRUE(started.starts().isEmpty());
    result.powerOff = true;
    EXPECT_TRUE(vq::shell::RunClosingSteps(result, vq::test::WaitCeilingMs));
    // The closing stops the workers, and they have to be allowed again or later tests could not
    // run any.
    vq::AllowWorkers();
    const auto starts = started.take();
    ASSERT_EQ(starts.size(), 1);
    EXPECT_EQ(starts[0].program, u"systemctl"_s);
    EXPECT_EQ(usersAtPowerOff, u"a,b"_s);
    EXPECT_EQ(speedAtPowerOff, u"321"_s);
}

// A thread let go in the middle of a post holds the closing up: the closing
// joins it with the time it has and frees it. One that ends within the
// bound (here: once the closing has begun) lets the closing go on as
// usual; one that does not is left running, nothing is written beside it,
// the program folder stays held, and the program ends with a line naming
// it and a code of its own.
TEST_F(MainFormTest, TheClosingJoinsALetGoPostOrLeavesItNamedWithoutWritingBesideIt)
{
    const QString post = u"一条正在发送的定时短信（等待短信服务的应答）"_s;
    auto bytes = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const struct
    {
        const char *name;
        bool endsWithinTheBound;
    } cases[] = {{"ends just before the bound", true}, {"ends just after the bound", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(vq::shell::ClaimProgramFolder(), vq::shell::FolderClaim::Ours);
        // Saves once and keeps the bytes, then changes the speed in memory only. A later
        // difference in the file means that the closing wrote it.
        SaveSystemSettings();
        const QByteArray system = bytes(SystemIniFileName());
        SystemConfig.SendSpeed = 321;
        QSemaphore end;
        const bool withinTheBound = c.endsWithinTheBound;
        // The QPointer turns null when the thread object is deleted, so the test can see that it
        // was freed without touching freed memory.
        QPointer<QThread> letGo = QThread::create([&end, withinTheBound] {
            // the post's answer comes once the closing has begun, or when the
            // test says so after it
            if (withinTheBound) {
                // Returns once the closing has told the workers to stop, which makes this post end
                // during the closing and not before it.
                vq::WaitForWorkersStopping(vq::test::WaitCeilingMs);
            } else {
                // Waits for the semaphore that the test releases after the closing has given up on
                // this thread.
                end.acquire();
            }
        });
        letGo->start();
        // From here on the closing is responsible for the thread and deletes it once joined, so
        // the test must not delete it.
        vq::HoldClosing(letGo, post);

        // The bound is 300 ms for the thread that will not end, and the usual ceiling for the one
        // that will.
        const bool joined = vq::shell::RunClosingSteps({}, withinTheBound ? vq::test::WaitCeilingMs : 300);
        EXPECT_EQ(joined, withinTheBound);
        if (withinTheBound) {
            EXPECT_TRUE(letGo.isNull()) << "the let-go thread was not joined and freed";
            EXPECT_EQ(vq::ThreadsHoldingClosing(), 0);
            EXPECT_NE(bytes(SystemIniFileName()), system);
            // The folder is let go once nothing can write in it any more, so another start may
            // then claim it.
            EXPECT_FALSE(vq::platform::HeldFolder().has_value());
        } else {
            ASSERT_FALSE(letGo.isNull());
            EXPECT_TRUE(letGo->isRunning());
            // The text given to HoldClosing comes back here; it is what names the abandoned work
            // to the user.
            EXPECT_EQ(vq::LeftRunningAtClosing(), QStringList{post});
            EXPECT_EQ(bytes(SystemIniFileName()), system) << "the settings were written beside the running post";
            EXPECT_TRUE(vq::platform::HeldFolder().has_value()) << "the folder was let go under the running post";
            // it ends later, and a later wait frees it
            end.release();
            EXPECT_TRUE(vq::WaitForWorkers(vq::test::WaitCeilingMs));
            EXPECT_TRUE(letGo.isNull());
            // The closing kept the folder on purpose, so the test has to release it by hand.
            vq::shell::ReleaseProgramFolder();
        }
        vq::AllowWorkers();
        SystemConfig = TSystem{};
    }
}

TEST_F(MainFormTest, AClosingThatLeavesAPostRunningEndsWithItsOwnCodeAndALineNamingIt)
{
    // This style runs the test program anew for the death test instead of going on in a forked
    // copy, which matters when threads are already running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in a child process, because FinishMainRoutine ends the program. The parent
    // checks the exit code and the line written to standard error.
    EXPECT_EXIT(
        {
            QSemaphore never;
            QThread *stuck = QThread::create([&never] { never.acquire(); });
            stuck->start();
            vq::HoldClosing(stuck, u"一条正在发送的定时短信"_s);
            vq::shell::FinishMainRoutine({});
        },
        ::testing::ExitedWithCode(vq::shell::AbandonedExitCode),
        ::testing::HasSubstr(u"没有等到以下工作结束，已放弃它们：一条正在发送的定时短信"_s.toStdString()));
}

// Quitting on a disk that refuses the settings files: both keep every byte
// they had, and one message names each file and the cause; the next quit on
// a sound disk says nothing.
TEST_F(MainFormTest, QuittingOnAFailingDiskKeepsTheSettingsAndSaysItOnce)
{
    using vq::test::DiskFault;
    // the box's last words speak of the one file or of the files it lists
    const QString oneKept = u"该文件保持上次完整保存的内容，本次改动的设置没有保存。"_s;
    const QString allKept = u"这些文件保持上次完整保存的内容，本次改动的设置没有保存。"_s;
    // Covers two causes, each with both files refused and with one, so the wording for several
    // files and for a single one is tested too.
    const struct
    {
        DiskFault fault;
        const char16_t *cause;
        bool bothFail; // else "vqSystem.Dat" alone
    } cases[] = {
        {DiskFault::Full, u"磁盘已满", true},
        {DiskFault::ReadOnly, u"没有写入权限", true},
        {DiskFault::Full, u"磁盘已满", false},
        {DiskFault::ReadOnly, u"没有写入权限", false},
    };
    auto bytes = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.cause).toStdString() + (c.bothFail ? " both" : " one"));
        SaveSystemSettings();
        vq::IniFile(ClientIniFileName()).writeString(u"LOGIN"_s, u"RecentUsers"_s, u"x"_s);
        const QByteArray client = bytes(ClientIniFileName());
        const QByteArray system = bytes(SystemIniFileName());
        // Empty files would make the comparison of the bytes below meaningless.
        ASSERT_FALSE(client.isEmpty());
        ASSERT_FALSE(system.isEmpty());
        // Both globals now differ from the files, so the closing has something to save in each.
        RecentUsers = u"a,demo"_s;
        SystemConfig.SendSpeed = 321;
        vq::TakeShownMessageBoxes();
        {
            // The faults last as long as this object. Leaving the block makes the disk sound again
            // for the second closing.
            vq::test::FailingDisk disk;
            if (c.bothFail)
                disk.fail(u"vorqline.ini"_s, c.fault);
            disk.fail(u"vqSystem.Dat"_s, c.fault);
            // True although the files were refused: the result tells whether the threads were
            // joined, and the message box reports the disk.
            EXPECT_TRUE(vq::shell::RunClosingSteps({}, vq::test::WaitCeilingMs));
            vq::AllowWorkers();
        }
        if (c.bothFail) {
            EXPECT_EQ(bytes(ClientIniFileName()), client);
        }
        EXPECT_EQ(bytes(SystemIniFileName()), system);
        const auto shown = vq::TakeShownMessageBoxes();
        ASSERT_EQ(shown.size(), 1);
        // The client file may be named only when it failed too; otherwise the user would be told
        // that saved settings were lost.
        EXPECT_EQ(shown[0].text.contains(ClientIniFileName()), c.bothFail) << shown[0].text.toStdString();
        EXPECT_TRUE(shown[0].text.contains(SystemIniFileName())) << shown[0].text.toStdString();
        EXPECT_TRUE(shown[0].text.contains(QString::fromUtf16(c.cause))) << shown[0].text.toStdString();
        EXPECT_TRUE(shown[0].text.endsWith(c.bothFail ? allKept : oneKept)) << shown[0].text.toStdString();
        // The values are still in memory, so a second closing on the sound disk writes them. The
        // file then holds "a,demo" in place of "x".
        EXPECT_TRUE(vq::shell::RunClosingSteps({}, vq::test::WaitCeilingMs));
        vq::AllowWorkers();
        EXPECT_TRUE(vq::TakeShownMessageBoxes().isEmpty());
        EXPECT_EQ(vq::IniFile(ClientIniFileName()).readString(u"LOGIN"_s, u"RecentUsers"_s), u"a,demo"_s);
        SystemConfig = TSystem{};
    }
}

TEST_F(MainFormTest, ShownWindowTakesTheStoredSizeAndBroadcastPanel)
{
    vq::IniFile ini(folder.file(u"vorqline.ini"_s));
    // Written before create(), so that the window finds a size other than its default in the file.
    ini.writeString(u"MAIN"_s, u"WIDTH"_s, u"1111"_s);
    ini.writeString(u"MAIN"_s, u"HEIGHT"_s, u"777"_s);
    autoLogin(u"a"_s, u"pw"_s);
    WebBroadcast = false;
    TVqMainForm *w = create();
    w->show();
    QApplication::processEvents();
    EXPECT_EQ(w->size(), QSize(1111, 777));
    // One switch decides between the two panels: with it off, p_wbBroadcast shows and gb_Broadcast
    // does not.
    EXPECT_FALSE(w->ui->gb_Broadcast->isVisible());
    EXPECT_TRUE(w->ui->p_wbBroadcast->isVisible());
    WebBroadcast = true;
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    w->close();
}

// ---------------------------------------------------------------------------
// Festival notice and web panels

TEST_F(MainFormTest, FestivalDayShowsOneNoticeWhenRemindersAreOn)
{
    // The wrong password gives a window without the after-login work, so the notices counted below
    // come from the calls made here.
    autoLogin(u"a"_s, u"wrong"_s);
    TVqMainForm *w = create();
    const QDate festival(2024, 10, 1);
    // Guards the test itself: if the date had no festival, the missing notice would be blamed on
    // HolidayCheck.
    ASSERT_FALSE(vq::SolarFestivalName(festival).isEmpty());

    SystemConfig.bAutoMind = false;
    w->HolidayCheck(festival);
    EXPECT_TRUE(w->Notifier()->Windows().isEmpty());
    SystemConfig.bAutoMind = true;
    // Reminders are on but this is no festival day, so both conditions are needed for a notice.
    w->HolidayCheck(QDate(2025, 3, 11));
    EXPECT_TRUE(w->Notifier()->Windows().isEmpty());
    w->HolidayCheck(festival);
    const auto windows = w->Notifier()->Windows();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows[0]->Title, u"节日提醒"_s);
    // The text ends with a line break, the lunar name, a blank and the solar name. The blank stays
    // even when one of the names is empty.
    EXPECT_TRUE(windows[0]->Text.endsWith(u"\r\n"_s + vq::LunarFestivalName(festival) + u" "_s +
                                          vq::SolarFestivalName(festival)))
        << windows[0]->Text.toStdString();
    windows[0]->close();
}

TEST_F(MainFormTest, NoticePanelsOpenTheirPagesOnAClickAndOfferNoContextMenu)
{
    const QString home = HomepageUrl;
    const QString notice = GameNotifyUrl;
    HomepageUrl = u"http://127.0.0.1/home.aspx"_s;
    GameNotifyUrl = u"http://127.0.0.1/notice/index.aspx"_s;
    autoLogin(u"a"_s, u"pw"_s);
    TVqMainForm *w = create();
    w->show();
    // The panel has to be visible for the simulated click to reach the browser inside it.
    w->ui->PanelGame->show();
    QApplication::processEvents();

    EXPECT_EQ(w->ui->Wb_Broadcast2->property("location").toString(), AppPath + u"images/1.gif"_s);
    EXPECT_EQ(w->ui->WebBrowser1->property("location").toString(), GameNotifyUrl);
    // The click goes to the viewport, since that is the part of a scrolling widget that receives
    // mouse events.
    QTest::mouseClick(w->ui->Wb_Broadcast2->viewport(), Qt::LeftButton);
    QTest::mouseClick(w->ui->WebBrowser1->viewport(), Qt::LeftButton);
    // The first panel opens the home page. The second keeps the folder of its notice address, but
    // replaces index.aspx with game2.aspx and adds the user.
    EXPECT_EQ(outside.takeAddresses(),
              (QList<QUrl>{QUrl(u"http://127.0.0.1/home.aspx"_s), QUrl(u"http://127.0.0.1/notice/game2.aspx?userid=a"_s)}));
    for (QWidget *browser : {static_cast<QWidget *>(w->ui->wb_Broadcast), static_cast<QWidget *>(w->ui->Wb_Broadcast2),
                             static_cast<QWidget *>(w->ui->WebBrowser1)})
        EXPECT_EQ(browser->contextMenuPolicy(), Qt::NoContextMenu) << browser->objectName().toStdString();

    HomepageUrl = home;
    GameNotifyUrl = notice;
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    w->close();
}

// ---------------------------------------------------------------------------
// Tool bar and branding

QStringList visibleButtons(TVqMainForm *w)
{
    QStringList names;
    for (QAction *action : w->ui->tb_Tools->actions()) {
        // Separators are actions of the tool bar too but have no button, so the null check drops
        // them and leaves the captions in their order.
        if (auto *button = w->ToolButton(action); button && action->isVisible())
            names << action->text();
    }
    return names;
}

TEST_F(MainFormTest, ToolBarStandsInItsOrderAndBrandingHidesButtonsWithTheirSeparators)
{
    autoLogin(u"a"_s, u"wrong"_s);
    TVqMainForm *w = create();
    EXPECT_EQ(visibleButtons(w), (QStringList{u"下线"_s, u"新建"_s, u"导入"_s, u"搜索(&C)"_s, u"历史"_s, u"收信"_s,
                                              u"Excel短信"_s, u"交费"_s, u"升级"_s, u"帮助"_s}));
    // The first window has to go before another is created with different branding.
    form.reset();

    // Each case switches off one feature. "VorqLine" in the second one also shows that the agent
    // is compared without regard to case.
    struct Case {
        const char *name;
        bool showPay, showUpdate;
        QString agent;
        QStringList hidden;
    } cases[] = {
        {"no pay", false, true, u"vorqline"_s, {u"交费"_s}},
        {"no update", true, false, u"VorqLine"_s, {u"升级"_s}},
        {"other agent", true, true, u"agent7"_s, {u"帮助"_s}},
    };
    for (const Case &c : cases) {
        ShowPay = c.showPay;
        ShowUpdate = c.showUpdate;
        AgentId = c.agent;
        vq::TakeShownMessageBoxes();
        w = create();
        for (QAction *action : w->ui->tb_Tools->actions()) {
            // Separators have no button, and the state action is left out of the comparison.
            if (!w->ToolButton(action) || action == w->ui->ActionChangeState)
                continue;
            // ActionComplain is expected to be hidden in all three cases, so it is added to each
            // case's own list.
            const bool hide = c.hidden.contains(action->text()) || action == w->ui->ActionComplain;
            EXPECT_EQ(action->isVisible(), !hide) << c.name << " " << action->text().toStdString();
            if (action != w->ui->ActionComplain) {
                // A button and the separator to its left must hide together, or two separators
                // would stand side by side.
                EXPECT_EQ(w->SeparatorLeftOf(action)->isVisible(), !hide) << c.name;
            }
        }
        EXPECT_EQ(w->ui->mi_AccountCharge->isVisible(), c.showPay) << c.name;
        EXPECT_EQ(w->ui->mi_HelpCheckUpdate->isVisible(), c.showUpdate) << c.name;
        EXPECT_EQ(w->ui->N6->isVisible(), c.showUpdate) << c.name;
        EXPECT_EQ(w->ui->mi_helper->isVisible(), c.agent.toLower() == u"vorqline"_s) << c.name;
        form.reset();
    }
    ShowPay = ShowUpdate = true;
    AgentId = u"vorqline"_s;
}

// ---------------------------------------------------------------------------
// Skins

TEST_F(MainFormTest, SkinMenuListsOnlySkinFilesAndTheChoiceIsStored)
{
    const QString skins = folder.file(u"Skins/"_s);
    QDir().mkpath(skins + u"深色"_s);
    // The list mixes skins with files that must not appear, a name holding "&" and a skin in a
    // subfolder.
    for (const QString &name : {u"蓝色.skn"_s, u"说明.txt"_s, u"a&b.skn"_s, u"深色/夜间.skn"_s, u"noext"_s}) {
        QFile f(skins + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Skin files hold a real (tiny) skin: the engine refuses anything else.
        f.write(name.endsWith(u".skn"_s) ? vq::skin::BuildSkinContainer(
                                               {{u"skin.ini"_s, "[TitlebarSkin]\r\nSkinName=t\r\n"}}, 20000)
                                         : QByteArray("skin"));
    }
    vq::IniFile ini(folder.file(u"vorqline.ini"_s));
    ini.writeString(u"skin"_s, u"skinName"_s, u"蓝色.skn"_s);
    autoLogin(u"a"_s, u"wrong"_s);
    TVqMainForm *w = create();
    EXPECT_TRUE(w->SkinData1()->Active());
    EXPECT_TRUE(w->SkinData1()->FileName().endsWith(u"Skins/蓝色.skn"_s));

    QStringList top;
    QAction *ab = nullptr;
    QAction *night = nullptr;
    for (QAction *item : w->ui->nmuSkin->actions()) {
        top << item->text();
        // A single "&" in a menu text marks a shortcut letter, so the name "a&b" has to be shown
        // with the sign doubled.
        if (item->text() == u"a&&b"_s)
            ab = item;
        if (item->menu())
            for (QAction *sub : item->menu()->actions())
                if (sub->text() == u"夜间"_s)
                    night = sub;
    }
    // Folders come first, then the skins, then a separator with an empty text and the entry for
    // the native look.
    EXPECT_EQ(top, (QStringList{u"深色"_s, u"a&&b"_s, u"蓝色"_s, QString(), u"系统默认外观"_s}));
    EXPECT_EQ(w->ui->nmuSkin->property("tag").toInt(), 110);
    ASSERT_NE(ab, nullptr);
    ASSERT_NE(night, nullptr);

    ab->trigger();
    EXPECT_EQ(ini.readString(u"skin"_s, u"skinName"_s), u"a&b.skn"_s);
    EXPECT_TRUE(w->SkinData1()->FileName().endsWith(u"Skins/a&b.skn"_s));
    night->trigger();
    // The subfolder is stored with a backslash, while the file name used to load the skin has
    // forward slashes. The code must turn one into the other.
    EXPECT_EQ(ini.readString(u"skin"_s, u"skinName"_s), u"深色\\夜间.skn"_s);
    EXPECT_TRUE(w->SkinData1()->Active());
    EXPECT_TRUE(w->SkinData1()->FileName().endsWith(u"Skins/深色/夜间.skn"_s));

    QAction *native = w->findChild<QAction *>(u"mi_NativeLook"_s);
    ASSERT_NE(native, nullptr);
    native->trigger();
    // The native look is stored as an empty name, which also switches the skin off at once.
    EXPECT_EQ(ini.readString(u"skin"_s, u"skinName"_s), QString());
    EXPECT_FALSE(w->SkinData1()->Active());
    // Turned on again, so that the missing file below has an active skin to switch off.
    night->trigger();
    EXPECT_TRUE(w->SkinData1()->Active());

    w->SetSkin(u"&没有.skn"_s);
    // A leading "&" is dropped before the name is stored.
    EXPECT_EQ(ini.readString(u"skin"_s, u"skinName"_s), u"没有.skn"_s);
    w->RefreshSkin();
    // The named file does not exist. The window falls back to its plain look instead of keeping
    // the former skin.
    EXPECT_FALSE(w->SkinData1()->Active());
}

// The skin component is complete once the window has it: the program's
// (branded) icon is the one a skinned title bar shows for its system button.
TEST_F(MainFormTest, SkinComponentTakesTheProgramIconAndIsTheMainOne)
{
    QFile skin(folder.file(u"Skins/蓝色.skn"_s));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(skin).path()));
    ASSERT_TRUE(skin.open(QIODevice::WriteOnly));
    skin.write(vq::skin::BuildSkinContainer({{u"skin.ini"_s, "[TitlebarSkin]\r\nSkinName=t\r\n"}}, 20000));
    skin.close();
    vq::IniFile(folder.file(u"vorqline.ini"_s)).writeString(u"skin"_s, u"skinName"_s, u"蓝色.skn"_s);
    // a red square on a see-through ground, as the branding folder gives it
    QImage picture(32, 32, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QPainter(&picture).fillRect(8, 8, 16, 16, Qt::red);
    // Must be set before the window is created, because that is when the skin component takes the
    // icon over.
    MainIconHandle = QIcon(QPixmap::fromImage(picture));

    autoLogin(u"a"_s, u"wrong"_s);
    TVqMainForm *w = create();
    w->show();
    w->activateWindow();
    QApplication::setActiveWindow(w);
    // The test asks for the active window first, because the form's skin data is looked up only
    // after that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    auto *manager = vq::skin::TSkinManage::Instance();
    ASSERT_TRUE(waitUntil([&] { return manager->FindForm(w) != nullptr; }));
    const vq::skin::TSkinData *data = manager->FindForm(w)->fsd;
    EXPECT_EQ(manager->MainData, data);
    ASSERT_EQ(data->SysIcon.size(), QSize(16, 16));
    // The picture shrinks from 32 to 16 pixels, so the red square from 8 to 23 comes to lie from 4
    // to 11. The point (8, 8) is inside it and (1, 1) is outside.
    EXPECT_EQ(data->SysIcon.pixel(8, 8), qRgb(255, 0, 0));
    EXPECT_EQ(data->SysIcon.pixel(1, 1), qRgb(255, 0, 255)); // the key colour around it

    // Both icons are global, so they are cleared for the tests that follow.
    MainIconHandle = QIcon();
    QApplication::setWindowIcon(QIcon());
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    w->close();
}

// ---------------------------------------------------------------------------
// Splash


TEST_F(MainFormTest, SplashClosesAfterItsDelayOrOnAClickWhenTheDelayIsZero)
{
    autoLogin(u"a"_s, u"wrong"_s);
    TVqMainForm *w = create();

    // No picture: no splash.
    w->ShowLogo();
    EXPECT_EQ(w->Logo(), nullptr);

    writePicture(AppPath + u"images/loading.jpg"_s);
    LogoDelay = 5000;
    // With the manual clock the 5 seconds pass without real waiting, and the exact moment of
    // closing can be tested.
    vq::SetManualClock(true);
    bool shownUntilDue = false;
    // Queued first, because ShowLogo blocks until the splash closes. 4999 ms must leave it open
    // and one more, 5000 in all, must close it.
    QTimer::singleShot(0, w, [&] {
        vq::AdvanceClock(4999);
        shownUntilDue = w->Logo() && w->Logo()->isVisible();
        vq::AdvanceClock(1);
    });
    w->ShowLogo();
    vq::SetManualClock(false);
    EXPECT_TRUE(shownUntilDue);
    // The dialog outlives its closing and is just hidden, so its size and texts can still be read.
    ASSERT_NE(w->Logo(), nullptr);
    EXPECT_FALSE(w->Logo()->isVisible());
    // The splash takes the size of the picture made by writePicture, 480 x 272, and the label
    // stands 80 pixels above the bottom at y = 192.
    EXPECT_EQ(w->Logo()->size(), QSize(480, 272));
    auto *label = w->Logo()->findChild<QLabel *>(u"labLogo"_s);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), u"正在启动"_s + AppTitle + u",请稍候..."_s);
    EXPECT_EQ(label->y(), 272 - 80);

    // A delay of 0: only a click closes it; with F6 held the log view opens.
    LogoDelay = 0;
    bool clicked = false;
    QTimer::singleShot(150, w, [&] {
        QDialog *logo = w->Logo();
        ASSERT_TRUE(logo && logo->isVisible());
        // The key is pressed and not released, so it still counts as held when the click arrives.
        QTest::keyPress(logo, Qt::Key_F6);
        QTest::mouseClick(logo->findChild<QLabel *>(u"imgLogo"_s), Qt::LeftButton);
        clicked = true;
    });
    w->ShowLogo();
    // Proves that the lambda ran and found the splash still open after 150 ms, so a delay of 0
    // does not close it.
    EXPECT_TRUE(clicked);
    EXPECT_FALSE(w->Logo()->isVisible());
    EXPECT_TRUE(w->ui->mi_ViewLogs->isVisible());
    EXPECT_FALSE(w->ui->gb_Debug->isHidden());
    LogoDelay = 5000;
}

// ---------------------------------------------------------------------------
// Status bar date

TEST(DatePanel, FestivalsStandInBracketsOnlyOnFestivalDays)
{
    // One plain day, the lunar New Year of 2024, the first of October and the Mid-Autumn day of
    // 2024.
    for (const QDate &day : {QDate(2025, 3, 11), QDate(2024, 2, 10), QDate(2024, 10, 1), QDate(2024, 9, 17)}) {
        const QString lunarFestival = vq::LunarFestivalName(day);
        const QString solarFestival = vq::SolarFestivalName(day);
        QString expected = day.toString(u"yyyy年MM月dd日"_s) + u"   农历："_s + vq::GetLunarDateStrings(day).value(1);
        // One festival name is enough for the brackets. The blank between the names is always
        // written, even when one is missing.
        if (!lunarFestival.isEmpty() || !solarFestival.isEmpty())
            expected += u"["_s + lunarFestival + u" "_s + solarFestival + u" ]"_s;
        EXPECT_EQ(vq::shell::DatePanelText(day), expected);
    }
    // A fixed text beside the computed ones. An error shared by the panel and the expectation
    // above would show up here.
    EXPECT_EQ(vq::shell::DatePanelText(QDate(2025, 3, 11)), u"2025年03月11日   农历：二月十二"_s);
    // A day with a lunar festival only ends with the festival, a blank and " ]".
    QDate lunarOnly(2025, 1, 1);
    // Searches forward for a day with a lunar festival and no solar one, so no such date has to be
    // written down by hand.
    while (vq::LunarFestivalName(lunarOnly).isEmpty() || !vq::SolarFestivalName(lunarOnly).isEmpty())
        lunarOnly = lunarOnly.addDays(1);
    // Two blanks stand before the bracket: one follows the lunar name, the other belongs to the
    // closing " ]".
    EXPECT_TRUE(vq::shell::DatePanelText(lunarOnly).endsWith(u"["_s + vq::LunarFestivalName(lunarOnly) + u"  ]"_s))
        << vq::shell::DatePanelText(lunarOnly).toStdString();
}

// A window left open overnight: the panel says the new day and its lunar
// day right after midnight, by the windows' clock, not a day late.
TEST_F(MainFormTest, TheDatePanelFollowsMidnight)
{
    // Switched before the window is created, so that its timers count by this clock from the
    // start.
    vq::SetManualClock(true);
    // A guard and not a last line, because a failed ASSERT leaves the test early and the manual
    // clock would stay on for the others.
    const auto realClock = qScopeGuard([] { vq::SetManualClock(false); });
    whenLoginDialogShows(useOffline);
    TVqMainForm *w = create();
    const QDateTime opened = vq::CurrentDateTime();
    ASSERT_EQ(w->StatusPanelText(3), vq::shell::DatePanelText(opened.date()));

    // a minute before midnight the panel still says the day it opened on
    const QDateTime midnight(opened.date().addDays(1), QTime(0, 0));
    // Moves to 23:59:00 of the opening day, whatever the time was when the test began.
    vq::AdvanceClock(opened.msecsTo(midnight) - 60 * 1000);
    EXPECT_EQ(w->StatusPanelText(3), vq::shell::DatePanelText(opened.date()));
    for (int day = 1; day <= 2; ++day) {
        // The first step of 62 seconds leads from 23:59:00 to 00:00:02, so the panel has 2 seconds
        // to follow. The second step is a full day and shows that the change is set up again after
        // each midnight.
        vq::AdvanceClock(day == 1 ? 62 * 1000 : 24 * 3600 * 1000);
        const QDate now = opened.date().addDays(day);
        ASSERT_EQ(vq::CurrentDateTime().date(), now);
        const QString panel = w->StatusPanelText(3);
        // Month and day are filled up to two digits, so the third month reads 03. The panel is
        // checked against the clock's date and not against its own function.
        EXPECT_TRUE(panel.startsWith(u"%1年%2月%3日   农历："_s.arg(now.year())
                                         .arg(now.month(), 2, 10, QLatin1Char('0'))
                                         .arg(now.day(), 2, 10, QLatin1Char('0'))))
            << panel.toStdString();
        EXPECT_TRUE(panel.contains(u"农历："_s + vq::GetLunarDateStrings(now).value(1))) << panel.toStdString();
    }
}

// ---------------------------------------------------------------------------
// Screenshots

// The shipped pictures in the program folder, so the windows look as they
// do for a user.
class MainFormScreenshot : public vq::test::ShippedLookFixture<>
{
};

VQ_SCREENSHOT_TEST(MainFormScreenshot, Splash)
{
    autoLogin(u"a"_s, u"pw"_s);
    TVqMainForm *w = create();
    // A delay of 0 keeps the splash open until the timer below has taken its picture and closed
    // it.
    LogoDelay = 0;
    QString shot;
    QTimer::singleShot(50, w, [&] {
        if (w->Logo()) {
            shot = vq::test::screenshot(w->Logo(), u"splash"_s);
            // ShowLogo blocks until this call, so the splash has to be closed here by hand.
            w->CloseLogo(nullptr);
        }
    });
    w->ShowLogo();
    LogoDelay = 5000;
    ASSERT_NE(w->Logo(), nullptr);
    EXPECT_FALSE(w->Logo()->isVisible());
}

} // namespace
