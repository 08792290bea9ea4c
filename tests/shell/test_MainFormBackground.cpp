// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's background work against the fake service, with its
// timers shortened: the after-login steps and the account header, the
// update check, receiving with automatic answers, and the greetings.
#include "ShellFixture.h"
#include "Screenshot.h"
#include "WaitUntil.h"
#include "ui_ui_MainForm.h"

#include "DateCn.h"
#include "FaultyForwarder.h"
#include "Gbk.h"
#include "MainFormTimings.h"
#include "NoHang.h"
#include "Operate.h"
#include "ProgramFolder.h"
#include "ReceiveSpool.h"
#include "ShellMain.h"
#include "SentResult.h"
#include "UpdateCheck.h"
#include "ui_Lock.h"
#include "db_Access.h"
#include "db_Vorqline.h"
#include "ut_FileDownLoadThread.h"
#include "ut_Consts.h"
#include "ut_GlobalData.h"
#include "ut_SmsClient.h"
#include "ut_Vorqnet.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace Qt::StringLiterals;
using vq::test::FakeFailure;

namespace {

class BackgroundTest : public vq::test::ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        m_timings = vq::shell::Timings();
        m_webHost = vq::ServiceWebHost();
        vq::ServiceWebHost = service.baseUrl();
        downloads = folder.file(u"web/"_s);
        QDir().mkpath(downloads + u"download/update"_s);
        service.setDownloadFolder(downloads);
        writeUpdateIni(1081);
        m_quit = vq::shell::SetQuitFunction([this] { ++quits; });
        service.setInfo(u"通道状态"_s, u"通道正常"_s);
        service.setInfo(u"系统公告"_s, u"<b>系统公告</b>：春节期间正常发送。<a href='http://127.0.0.1/notice'>详情</a>"_s);
    }

    void TearDown() override
    {
        ShellFixture::TearDown();
        vq::shell::SetQuitFunction(m_quit);
        vq::ServiceWebHost = m_webHost;
        vq::shell::Timings() = m_timings;
        AutoUpdate = true;
    }

    void writeUpdateIni(int last)
    {
        vq::IniFile ini(downloads + u"download/update/update.ini"_s);
        ini.writeInteger(u"Version"_s, u"Last"_s, last);
        ini.writeString(u"v"_s + QString::number(last), u"PublishDate"_s, u"2026-12-01"_s);
        ini.writeString(u"v"_s + QString::number(last), u"Description"_s, u"修正了若干问题"_s);
    }

    void clientKey(const QString &section, const QString &key, const QString &value)
    {
        vq::IniFile(folder.file(u"vorqline.ini"_s)).writeString(section, key, value);
    }
    QString armHolidayGreeting(const QString &mobiles);

    // Logs in automatically and waits until the after-login worker is done.
    TVqMainForm *loginAndSettle()
    {
        autoLogin(u"a"_s, u"pw"_s);
        TVqMainForm *w = create();
        EXPECT_TRUE(waitUntil([] { return vq::RunningWorkers() == 0; }));
        return w;
    }

    // Online, with birthday greetings switched on; the task timer is held
    // (stopped) until the test's contacts are in.
    TVqMainForm *birthdayWindow(int type, int days, const QString &content)
    {
        clientKey(u"提醒设置"_s, u"状态"_s, u"Close"_s);
        BirthdayAuto = true;
        BirthdayType = type;
        BirthdayDay = days;
        BirthdayContent = content;
        vq::shell::Timings().taskMs = 30;
        vq::shell::Timings().pollMs = 600000;
        autoLogin(u"a"_s, u"pw"_s);
        TVqMainForm *w = create();
        w->t_Task->stop();
        EXPECT_TRUE(waitUntil([] { return vq::RunningWorkers() == 0; }));
        return w;
    }

    // The festivals picked in the settings ("HOLIDAY.DAY", GBK).
    static void writeHolidayList(const QString &lines)
    {
        QFile list(AppPath + u"HOLIDAY.DAY"_s);
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write(vq::gbk::encode(lines));
    }

    static QStringList column(vq::db::TDBDatabaseManager *db, const QString &sql)
    {
        QStringList values;
        db->CreateDatabaseAccess()->ReadColumns(sql, {&values});
        return values;
    }
    static vq::db::TDBDatabaseManager *logs() { return vq::db::TVqDBHelper::Instance()->Logs(); }
    // SQLite's own statements on the user's "logs.mdb", beside the program's
    // connection (as another program on the same file would).
    static void logsSql(const QString &sql)
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(UserDataPath() + u"logs.mdb"_s).constData(), &db), SQLITE_OK);
        char *error = nullptr;
        const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
        EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }
    static int spooled() { return int(vq::shell::ReceiveSpool(UserDataPath()).items().size()); }
    static QString spoolFile() { return vq::shell::ReceiveSpool(UserDataPath()).fileName(); }
    // Automatic receiving with automatic answers, timers shortened.
    TVqMainForm *autoReceiveWindow()
    {
        clientKey(u"提醒设置"_s, u"状态"_s, u"Close"_s);
        RecvAuto = true;
        RecvAutoReply = true;
        RecvContent1 = u"空信息的回复"_s;
        RecvContent2 = u"默认回复"_s;
        vq::shell::Timings().pollMs = 40;
        vq::shell::Timings().showMs = 20;
        return loginAndSettle();
    }
    static vq::db::TDBDatabaseManager *data() { return vq::db::TVqDBHelper::Instance()->Data(); }

    // Waits until `timer` has fired `count` more times. The window connected
    // its handler first: when a tick is counted, that tick's work on the main
    // thread is done. A check that something did not happen waits for ticks
    // after the one it would have happened in.
    static bool ticked(QTimer *timer, int count)
    {
        int seen = 0;
        const QMetaObject::Connection counting = QObject::connect(timer, &QTimer::timeout, [&seen] { ++seen; });
        const bool done = waitUntil([&] { return seen >= count; });
        QObject::disconnect(counting);
        return done;
    }

    // A row the scheduled-message thread posts after those queued before it:
    // once the service has it, every poll that could have posted an earlier
    // row again has run.
    void queueLastRow(const QString &mobile)
    {
        logs()->CreateDatabaseAccess()->ExecuteNonQuery(
            u"insert into SMS记录表(手机号码, 发送内容, 定时时间, 处理状态) values('%1', '最后一条', '', 0)"_s.arg(mobile));
        EXPECT_TRUE(waitUntil(
            [&] {
                const QStringList mobiles = service.sentMobiles();
                return mobiles.contains(mobile);
            }));
    }

    QString downloads;
    int quits = 0;

private:
    vq::shell::MainFormTimings m_timings;
    QString m_webHost;
    vq::shell::QuitFunction m_quit;
};

// ---------------------------------------------------------------------------
// After-login steps and the account header

TEST_F(BackgroundTest, OnlineLoginRunsTheStepsInOrderAndFillsTheHeader)
{
    service.setUrls({{u"Homepage"_s, u"http://127.0.0.1/home"_s}, {u"Pay"_s, u"http://127.0.0.1/pay"_s}});
    vq::shell::Timings().pollMs = 60000;
    TVqMainForm *w = loginAndSettle();
    ASSERT_EQ(AgentId, u"vorqline"_s);

    EXPECT_EQ(pages().join(u' ').toStdString(),
              "api/GetSettings.aspx api/urls.aspx api/getinfo.aspx api/getsmsinfo.aspx api/getsmsinfo.aspx "
              "api/query.aspx /images/icos/logo.bmp /download/update/update.ini");
    EXPECT_EQ(service.requests(u"api/getsmsinfo.aspx"_s)[0].field(u"id"_s), u"通道状态"_s);
    EXPECT_EQ(service.requests(u"api/getsmsinfo.aspx"_s)[1].field(u"id"_s), u"系统公告"_s);
    EXPECT_EQ(service.requests(u"api/getinfo.aspx"_s)[0].field(u"ClientVersion"_s), u"1081"_s);

    EXPECT_EQ(UserInfo.value(vq::userinfo::CompanyName), u"测试公司"_s);
    EXPECT_EQ(UserInfo.value(vq::userinfo::SmsBalance), u"1234"_s);
    EXPECT_EQ(UserInfo.value(vq::userinfo::MmsBalance), u"56"_s);
    EXPECT_EQ(UserInfo.value(vq::userinfo::ChannelState), u"通道正常"_s);
    // The address keys are stored quoted (the quotes go again on reading).
    const QByteArray ini = [&] {
        QFile f(folder.file(u"vorqline.ini"_s));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    EXPECT_TRUE(ini.contains("Homepage=\"http://127.0.0.1/home\"")) << ini.constData();
    EXPECT_EQ(vq::IniFile(folder.file(u"vorqline.ini"_s)).readString(u"URL"_s, u"Pay"_s), u"http://127.0.0.1/pay"_s);
    // The announcement: the file in the temp folder and plain rich text.
    EXPECT_TRUE(QFileInfo::exists(TempPath + u"alert.html"_s));
    EXPECT_TRUE(w->ui->wb_Broadcast->toPlainText().contains(u"春节期间正常发送"_s));
    EXPECT_FALSE(w->ui->wb_Broadcast->openLinks());
    // Reply polling is set up, the task timer runs.
    EXPECT_TRUE(w->smstime->isActive());
    EXPECT_EQ(w->smstime->interval(), 60000);
    EXPECT_TRUE(w->t_Task->isActive());
    // Balance 1234 is below the default threshold of 2000.
    const auto boxes = vq::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, u"您的剩余短信条数为：1234,\r\r请及时冲值,以免影响使用."_s);
}

TEST_F(BackgroundTest, BalanceWarningComesAtTheThresholdAndOnlyWhenSwitchedOn)
{
    const struct
    {
        QString state;
        QString threshold;
        int queries;
        int boxes;
    } cases[] = {
        {u"Open"_s, u"1234"_s, 1, 1},
        {u"Open"_s, u"1233"_s, 1, 0},
        {u"Close"_s, u"5000"_s, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.threshold.toStdString() + " " + c.state.toStdString());
        clientKey(u"提醒设置"_s, u"状态"_s, c.state);
        clientKey(u"提醒设置"_s, u"短信条数"_s, c.threshold);
        service.clearRequests();
        loginAndSettle();
        EXPECT_EQ(service.requests(u"api/query.aspx"_s).size(), c.queries);
        EXPECT_EQ(vq::TakeShownMessageBoxes().size(), c.boxes);
        form.reset();
    }
}

TEST_F(BackgroundTest, AThresholdThatIsNoNumberEndsTheWorkerBeforeTheLaterSteps)
{
    clientKey(u"提醒设置"_s, u"短信条数"_s, u"很多"_s);
    loginAndSettle();
    EXPECT_TRUE(service.requests(u"api/query.aspx"_s).isEmpty());
    EXPECT_TRUE(service.requests(u"/download/update/update.ini"_s).isEmpty());
    EXPECT_FALSE(service.requests(u"api/getsmsinfo.aspx"_s).isEmpty());
}

TEST_F(BackgroundTest, RefusedStepEndsOnlyItselfAndHeaderWaitsForTheAccount)
{
    service.failNext(u"api/getinfo.aspx"_s, FakeFailure::resultCode(u"9"_s, u"维护中"_s));
    TVqMainForm *w = loginAndSettle();
    EXPECT_TRUE(UserInfo.value(vq::userinfo::SmsBalance).isEmpty());
    EXPECT_EQ(UserInfo.value(vq::userinfo::ChannelState), u"通道正常"_s);
    EXPECT_FALSE(service.requests(u"/download/update/update.ini"_s).isEmpty());
    // The header says it is still fetching.
    QImage shot(w->ui->pb_UserInfo->size(), QImage::Format_RGB32);
    w->ui->pb_UserInfo->render(&shot);
    EXPECT_EQ(ConnectState, u"联机"_s);
}

TEST_F(BackgroundTest, LogoComesOnlyForTheOwnBrandInAnyCase)
{
    QDir().mkpath(downloads + u"images/icos"_s);
    for (const auto &[agent, fetched] : {std::pair{u"VorqLine"_s, true}, std::pair{u"other"_s, false}}) {
        SCOPED_TRACE(agent.toStdString());
        AgentId = agent;
        service.clearRequests();
        loginAndSettle();
        EXPECT_EQ(service.requests(u"/images/icos/logo.bmp"_s).size(), fetched ? 1 : 0);
        form.reset();
    }
    AgentId = u"vorqline"_s;
}

TEST_F(BackgroundTest, AnnouncementLinksOpenWithTheDesktop)
{
    clientKey(u"提醒设置"_s, u"状态"_s, u"Close"_s);
    WebBroadcast = true;
    TVqMainForm *w = loginAndSettle();
    w->show();
    QTextBrowser *browser = w->ui->wb_Broadcast;
    QPoint link(-1, -1);
    for (int y = 0; y < browser->viewport()->height() && link.x() < 0; y += 2) {
        for (int x = 0; x < browser->viewport()->width(); x += 2) {
            if (!browser->anchorAt(QPoint(x, y)).isEmpty()) {
                link = QPoint(x + 1, y + 1);
                break;
            }
        }
    }
    ASSERT_GE(link.x(), 0);
    QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, link);
    const QList<QUrl> opened = outside.takeAddresses();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toString(), u"http://127.0.0.1/notice"_s);
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    w->close();
}

TEST_F(BackgroundTest, BirthdayQuestionCountsTheDayAheadAndLunarDaysMatchWhole)
{
    const int ahead = 3;
    const QDate day = QDate::currentDate().addDays(ahead);
    const QStringList lunar = vq::GetLunarDateStrings(day);
    ASSERT_EQ(lunar.size(), 2);
    // A stored lunar day that only contains the searched one ("1-15" in "11-15").
    const QString longer = u"1"_s + lunar[0];
    for (const QString &type : {u"0"_s, u"1"_s}) {
        SCOPED_TRACE(type.toStdString());
        clientKey(u"提醒设置"_s, u"状态"_s, u"Close"_s);
        clientKey(u"生日提醒"_s, u"状态"_s, u"Open"_s);
        clientKey(u"生日提醒"_s, u"提前天数"_s, QString::number(ahead));
        clientKey(u"生日提醒"_s, u"提醒类型"_s, type);
        // The first login makes the databases; the contacts come before the second.
        loginAndSettle();
        vq::TakeShownMessageBoxes();
        auto add = [&](const QString &mobile, const QString &solar, const QString &lunarDay) {
            data()->CreateDatabaseAccess()->ExecuteNonQuery(
                u"insert into 名片信息表(姓名,手机号码,阳历生日,阴历生日) values('某人','%1','%2','%3')"_s.arg(
                    mobile, solar, lunarDay));
        };
        data()->CreateDatabaseAccess()->ExecuteNonQuery(u"delete from 名片信息表"_s);
        add(u"1"_s, day.toString(u"1990-MM-dd"_s), lunar[0]);
        add(u"2"_s, u"1985-"_s + QString::number(day.month()) + u"-"_s + QString::number(day.day()), lunar[1]);
        add(u"3"_s, day.addDays(1).toString(u"1990-MM-dd"_s), longer);
        form.reset();
        vq::PushMessageBoxAnswer(QMessageBox::Yes);
        TVqMainForm *w = loginAndSettle();
        const auto boxes = vq::TakeShownMessageBoxes();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].text, u"共2名人员,今天过生日,是否显示列表?"_s);
        EXPECT_EQ(boxes[0].caption, u"会员生日列表"_s);
        EXPECT_NE(w->FDefaultBrowser()->Filter(), u"false"_s);
        form.reset();
    }
}

// ---------------------------------------------------------------------------
// Update check

TEST_F(BackgroundTest, SameVersionGivesNoQuestionAndTheMenuSaysSo)
{
    clientKey(u"提醒设置"_s, u"状态"_s, u"Close"_s);
    TVqMainForm *w = loginAndSettle();
    EXPECT_TRUE(vq::TakeShownMessageBoxes().isEmpty());
    w->ui->mi_HelpCheckUpdate->trigger();
    const auto boxes = vq::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, u"本次检查没有发现更新的版本"_s);
    EXPECT_EQ(boxes[0].caption, u"检查更新"_s);
    // A missing description says the same.
    QFile::remove(downloads + u"download/update/update.ini"_s);
    w->ui->ActionUpdate->trigger();
    ASSERT_EQ(vq::TakeShownMessageBoxes().size(), 1);
    EXPECT_EQ(quits, 0);
}

TEST_F(BackgroundTest, NewerVersionStartsTheFreshUpdaterWithVersionAndProcessThenQuits)
{
    clientKey(u"提醒设置"_s, u"状态"_s, u"Close"_s);
    writeUpdateIni(1082);
    const QByteArray fresh = "#!/bin/sh\necho fresh\n";
    {
        QFile updater(downloads + u"download/update/update.exe"_s);
        ASSERT_TRUE(updater.open(QIODevice::WriteOnly));
        updater.write(fresh);
    }
    // A stale copy beside the program is replaced, not run.
    const QString updater = AppPath + u"update"_s;
    {
        QFile stale(updater);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("#!/bin/sh\necho stale\n");
    }
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    loginAndSettle();
    const auto boxes = vq::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text,
              u"发现新版本(发布日期:2026-12-01), 是否马上更新?系统更新将会先关闭软件修正了若干问题"_s);
    EXPECT_EQ(boxes[0].caption, u"检查更新"_s);
    ASSERT_TRUE(waitUntil([&] { return quits > 0; }));
    const vq::platform::OutsideStart expected{
        .program = updater,
        .arguments = {u"-v1082"_s, u"-p"_s + QString::number(QCoreApplication::applicationPid())},
        .folder = AppPath};
    EXPECT_EQ(outside.take(), QList{expected});
    QFile started(updater);
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    EXPECT_EQ(started.readAll(), fresh);
    EXPECT_TRUE(started.permissions().testFlag(QFileDevice::ExeOwner));
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(vq::IniFile(SystemIniFileName()).readString(u"System"_s, u"UPDATE"_s, u"1"_s), u"1"_s);
}

// An updater the service does not have, or one that does not start here (a
// program for another system): the user is told and keeps working.
TEST_F(BackgroundTest, UpdaterThatCannotBeFetchedOrStartedKeepsTheProgramRunning)
{
    clientKey(u"提醒设置"_s, u"状态"_s, u"Close"_s);
    writeUpdateIni(1082);
    TVqMainForm *w = loginAndSettle();
    vq::TakeShownMessageBoxes();
    vq::test::OutsideStartRecorder refused([](const vq::platform::OutsideStart &) { return false; });
    for (const bool offered : {false, true}) {
        SCOPED_TRACE(offered ? "offered, does not start" : "not offered");
        if (offered) {
            QFile updater(downloads + u"download/update/update.exe"_s);
            ASSERT_TRUE(updater.open(QIODevice::WriteOnly));
            updater.write("MZ");
        }
        vq::PushMessageBoxAnswer(QMessageBox::Yes);
        w->ui->ActionUpdate->trigger();
        const auto boxes = vq::TakeShownMessageBoxes();
        ASSERT_EQ(boxes.size(), 2);
        EXPECT_EQ(boxes[0].text,
                  u"发现新版本(发布日期:2026-12-01), 是否马上更新?系统更新将会先关闭软件\r\n修正了若干问题"_s);
        EXPECT_EQ(boxes[1].text, u"升级程序无法下载或启动，请稍后再试。"_s);
        EXPECT_EQ(boxes[1].caption, u"检查更新"_s);
        EXPECT_EQ(refused.take().size(), offered ? 1 : 0);
        EXPECT_EQ(quits, 0);
    }
}

// 检查更新 waits for its worker with the window answering: a worker the
// system makes no thread for leaves nothing to wait for. The user reads why,
// and the program's closing after it joins at once, leaving nothing running.
TEST_F(BackgroundTest, AnUpdateCheckWithoutAThreadSaysWhyAndTheClosingWaitsForNothing)
{
    clientKey(u"提醒设置"_s, u"状态"_s, u"Close"_s);
    TVqMainForm *w = loginAndSettle();
    vq::TakeShownMessageBoxes();
    vq::FailNextWorkerStart();
    {
        const vq::test::NoHang bound("检查更新 whose worker never started");
        w->ui->ActionUpdate->trigger();
    }
    const auto boxes = vq::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, u"无法启动后台任务:系统资源不足,请关闭一些程序后重试"_s);
    EXPECT_EQ(vq::RunningWorkers(), 0);
    EXPECT_EQ(quits, 0);

    const bool joined = vq::shell::RunClosingSteps({}, vq::test::WaitCeilingMs);
    EXPECT_TRUE(joined) << "the closing waited for a worker that never started";
    EXPECT_TRUE(vq::LeftRunningAtClosing().isEmpty());
    vq::AllowWorkers();
}

TEST_F(BackgroundTest, DecliningTheAutomaticUpdateSwitchesTheCheckOffForLaterStarts)
{
    clientKey(u"提醒设置"_s, u"状态"_s, u"Close"_s);
    writeUpdateIni(1082);
    vq::PushMessageBoxAnswer(QMessageBox::No);
    TVqMainForm *w = loginAndSettle();
    EXPECT_EQ(vq::TakeShownMessageBoxes().size(), 1);
    EXPECT_FALSE(AutoUpdate);
    EXPECT_EQ(vq::IniFile(SystemIniFileName()).readString(u"System"_s, u"UPDATE"_s), u"0"_s);
    EXPECT_EQ(quits, 0);
    // Declining from the menu writes nothing.
    AutoUpdate = true;
    vq::IniFile(SystemIniFileName()).writeString(u"System"_s, u"UPDATE"_s, u"1"_s);
    vq::PushMessageBoxAnswer(QMessageBox::No);
    w->ui->ActionUpdate->trigger();
    EXPECT_EQ(vq::IniFile(SystemIniFileName()).readString(u"System"_s, u"UPDATE"_s), u"1"_s);
    EXPECT_TRUE(AutoUpdate);
}

// ---------------------------------------------------------------------------
// Receiving

TEST_F(BackgroundTest, AutomaticReceiveStoresAnswersAndAdvancesTheReceiveDate)
{
    TVqMainForm *w = autoReceiveWindow();
    logs()->CreateDatabaseAccess()->ExecuteNonQuery(
        u"insert into 短信回复表(接收内容,回复内容) values('查询','已收到查询')"_s);
    data()->CreateDatabaseAccess()->ExecuteNonQuery(
        u"insert into 名片信息表(姓名,手机号码) values('李四','13800000001')"_s);
    service.addReply(u"a"_s, u"13800000001"_s, u"  查询 "_s, u"2026-12-01 10:00:00"_s);
    service.addReply(u"a"_s, u"13800000002"_s, u"HELLO"_s, u"2026-12-01 10:05:00"_s);
    service.addReply(u"a"_s, u"13800000003"_s, u""_s, u"2026-12-01 10:06:00"_s);

    ASSERT_TRUE(waitUntil([&] { return column(logs(), u"select count(*) from 短信接收表"_s).value(0) == u"3"_s; }));
    ASSERT_TRUE(waitUntil([&] { return w->RecvState().autoReceiveState == 2; }));
    EXPECT_EQ(column(logs(), u"select 机主姓名 from 短信接收表 where 手机号码='13800000001'"_s),
              QStringList{u"李四"_s});
    EXPECT_EQ(column(logs(), u"select 接收内容 from 短信接收表 where 手机号码='13800000001'"_s),
              QStringList{u"查询"_s});
    EXPECT_EQ(ReadClientString(ClientIni::UserReceiveDate, u"a"_s), u"2026-12-01 10:06:00"_s);
    EXPECT_EQ(column(logs(), u"select 发送内容 from SMS记录表 where 提醒类型='收信提醒' order by 手机号码"_s),
              (QStringList{u"已收到查询"_s, u"默认回复"_s, u"空信息的回复"_s}));
    EXPECT_FALSE(w->smsshow->isActive());
    // The answers go out through the scheduled-message thread.
    ASSERT_TRUE(waitUntil([&] { return service.sentMessages().size() == 3; }));
    EXPECT_EQ(service.requests(u"api/recv.aspx"_s).size() >= 2, true);
}

// The automatic answer to a number of the address book's "黑名单" is
// queued handled, saying why, and never posted; the received message is
// stored as any other.
TEST_F(BackgroundTest, AnAutomaticAnswerToABlacklistedNumberIsNotSent)
{
    TVqMainForm *w = autoReceiveWindow();
    data()->CreateDatabaseAccess()->ExecuteNonQuery(
        u"insert into 名片信息表(姓名,手机号码,类别) values('黑','138-0000-0002','黑名单')"_s);
    service.addReply(u"a"_s, u"13800000001"_s, u"HELLO"_s, u"2026-12-01 10:00:00"_s);
    service.addReply(u"a"_s, u"13800000002"_s, u"HELLO"_s, u"2026-12-01 10:05:00"_s);
    ASSERT_TRUE(waitUntil([&] { return column(logs(), u"select count(*) from 短信接收表"_s).value(0) == u"2"_s; }));
    ASSERT_TRUE(waitUntil([&] { return w->RecvState().autoReceiveState == 2; }));
    ASSERT_TRUE(waitUntil([&] {
        return column(logs(), u"select count(*) from SMS记录表 where 处理状态 = 2"_s).value(0) == u"2"_s;
    })) << column(logs(), u"select 处理状态 || 发送结果 from SMS记录表"_s).join(u'|').toStdString();
    const QList<vq::test::FakeSentMessage> sent = service.sentMessages();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].mobile, u"13800000001"_s);
    EXPECT_EQ(column(logs(), u"select 发送结果 from SMS记录表 where 手机号码 = '13800000002'"_s),
              QStringList{u"未发送:在黑名单中"_s});
}

TEST_F(BackgroundTest, ManualReceiveStoresOnceWhileTicksComeDuringItsWaitsAndSkipsMalformedItems)
{
    clientKey(u"提醒设置"_s, u"状态"_s, u"Close"_s);
    vq::shell::Timings().pollMs = 600000;
    TVqMainForm *w = loginAndSettle();
    service.addReply(u"a"_s, u"13800000001"_s, u"第一条"_s, u"2026-12-02 08:00:00"_s);
    service.addReply(u"a"_s, u"13800000002"_s, u"坏时间"_s, u"later"_s);
    service.addReply(u"a"_s, u"13800000003"_s, u"第二条"_s, u"2026-12-02 09:00:00"_s);
    service.failNext(u"api/recv.aspx"_s, FakeFailure::slow(300, -1));
    service.clearRequests();
    // The poll ticks all the time the receive waits for the service.
    w->smstime->start(10);
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    vq::PushMessageBoxAnswer(QMessageBox::No);
    w->ui->ActionReceive->trigger();
    const auto boxes = vq::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0].text, u"有3条新的短信，确定要接收吗"_s);
    EXPECT_EQ(boxes[1].text, u"接收短信完毕，是否要查看新短信"_s);
    EXPECT_EQ(column(logs(), u"select 接收内容 from 短信接收表 order by 接收时间"_s),
              (QStringList{u"第一条"_s, u"第二条"_s}));
    EXPECT_EQ(ReadClientString(ClientIni::UserReceiveDate, u"a"_s), u"2026-12-02 09:00:00"_s);
    EXPECT_TRUE(column(logs(), u"select 记录编号 from SMS记录表"_s).isEmpty());
    // Only the receive's own two requests went out while it ran.
    const auto recvs = service.requests(u"api/recv.aspx"_s);
    ASSERT_GE(recvs.size(), 2);
    EXPECT_EQ(recvs[0].field(u"read"_s), u"0"_s);
    EXPECT_EQ(recvs[1].field(u"read"_s), u"1"_s);
    w->smstime->stop();
    ASSERT_TRUE(waitUntil([&] { return !w->Receiving(); }));
    service.clearFailures();
    // Nothing waits any more.
    w->ui->ActionReceive->trigger();
    ASSERT_EQ(vq::TakeShownMessageBoxes().value(0).text, u"没有新信息!"_s);
    EXPECT_EQ(column(logs(), u"select count(*) from 短信接收表"_s).value(0), u"2"_s);
}

TEST_F(BackgroundTest, PollSignalsNewMessagesWithOnePopUpAndFlashing)
{
    clientKey(u"提醒设置"_s, u"状态"_s, u"Close"_s);
    RecvAuto = false;
    RecvPopup = true;
    vq::shell::Timings().pollMs = 30;
    vq::shell::Timings().showMs = 10;
    TVqMainForm *w = loginAndSettle();
    service.addReply(u"a"_s, u"13800000001"_s, u"你好"_s, u"2026-12-02 08:00:00"_s);
    ASSERT_TRUE(waitUntil([&] { return w->smsshow->isActive(); }));
    EXPECT_FALSE(w->smstime->isActive());
    // Flashing goes on; the pop-up came once.
    ASSERT_TRUE(ticked(w->smsshow, 3));
    EXPECT_EQ(w->RecvState().popupShown, 1);
    // The poll only looked: the message still waits for the receive.
    EXPECT_EQ(service.waitingReplies(u"a"_s), 1);
    EXPECT_TRUE(column(logs(), u"select 记录编号 from 短信接收表"_s).isEmpty());
}

// The service hands each message out once. The second message's insert
// fails (the first is stored and answered before it): nothing is lost, the
// failure is told once however many ticks retry, and once the table takes
// rows again the next tick stores the rest; every message has one row and
// one answer, and each answer reaches the service once.
TEST_F(BackgroundTest, FailedInsertKeepsTheMessagesUntilTheNextTickStoresAndAnswersEachOnce)
{
    TVqMainForm *w = autoReceiveWindow();
    logsSql(u"create trigger refuse before insert on 短信接收表 when new.手机号码='13800000002' "
            "begin select raise(abort, 'database table is locked'); end"_s);
    service.addReply(u"a"_s, u"13800000001"_s, u"一"_s, u"2026-12-01 10:00:00"_s);
    service.addReply(u"a"_s, u"13800000002"_s, u"二"_s, u"2026-12-01 10:01:00"_s);
    service.addReply(u"a"_s, u"13800000003"_s, u"三"_s, u"2026-12-01 10:02:00"_s);

    QList<vq::ShownMessageBox> boxes;
    ASSERT_TRUE(waitUntil([&] {
        boxes += vq::TakeShownMessageBoxes();
        return !boxes.isEmpty();
    }));
    EXPECT_EQ(service.waitingReplies(u"a"_s), 0);
    // Ticks keep retrying meanwhile, in silence.
    ASSERT_TRUE(ticked(w->smstime, 3));
    boxes += vq::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.startsWith(u"保存接收的短信失败："_s)) << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.contains(u"稍后将自动重新保存"_s));
    EXPECT_EQ(column(logs(), u"select 接收内容 from 短信接收表"_s), QStringList{u"一"_s});
    EXPECT_EQ(spooled(), 2);
    EXPECT_EQ(column(logs(), u"select 手机号码 from SMS记录表 where 提醒类型='收信提醒'"_s),
              QStringList{u"13800000001"_s});

    logsSql(u"drop trigger refuse"_s);
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(spoolFile()); }));
    ASSERT_TRUE(waitUntil([&] { return !w->Receiving(); }));
    EXPECT_EQ(column(logs(), u"select 接收内容 from 短信接收表 order by 接收时间"_s),
              (QStringList{u"一"_s, u"二"_s, u"三"_s}));
    EXPECT_EQ(column(logs(), u"select 手机号码 from SMS记录表 where 提醒类型='收信提醒' order by 手机号码"_s),
              (QStringList{u"13800000001"_s, u"13800000002"_s, u"13800000003"_s}));
    EXPECT_EQ(ReadClientString(ClientIni::UserReceiveDate, u"a"_s), u"2026-12-01 10:02:00"_s);
    EXPECT_TRUE(vq::TakeShownMessageBoxes().isEmpty());
    // The service handed the messages out once only.
    int takes = 0;
    for (const auto &r : service.requests(u"api/recv.aspx"_s))
        takes += r.field(u"read"_s) == u"1"_s;
    EXPECT_EQ(takes, 1);
    ASSERT_TRUE(waitUntil([&] { return service.sentMessages().size() >= 3; }));
    queueLastRow(u"13800000009"_s);
    EXPECT_EQ(service.sentMobiles(),
              (QStringList{u"13800000001"_s, u"13800000002"_s, u"13800000003"_s, u"13800000009"_s}));
}

// The window closes (and the program stops its workers) while the service
// is still answering the automatic receive: the worker spools what the
// service handed out, and the next start stores it.
TEST_F(BackgroundTest, WindowClosedDuringAnAutomaticReceiveLeavesTheMessagesForTheNextStart)
{
    TVqMainForm *w = autoReceiveWindow();
    service.addReply(u"a"_s, u"13800000001"_s, u"一"_s, u"2026-12-01 10:00:00"_s);
    service.addReply(u"a"_s, u"13800000002"_s, u"二"_s, u"2026-12-01 10:01:00"_s);
    ASSERT_TRUE(waitUntil([&] { return w->smsshow->isActive(); }));
    service.failNext(u"api/recv.aspx"_s, FakeFailure::slow(400));
    ASSERT_TRUE(waitUntil([&] { return w->Receiving(); }));
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    w->close();
    form.reset();
    vq::StopWorkers();
    EXPECT_TRUE(vq::WaitForWorkers(vq::test::WaitCeilingMs));
    vq::AllowWorkers();
    EXPECT_EQ(service.waitingReplies(u"a"_s), 0);
    EXPECT_EQ(spooled(), 2);
    EXPECT_TRUE(column(logs(), u"select 记录编号 from 短信接收表"_s).isEmpty());

    loginAndSettle();
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(spoolFile()); }));
    EXPECT_EQ(column(logs(), u"select 接收内容 from 短信接收表 order by 接收时间"_s),
              (QStringList{u"一"_s, u"二"_s}));
    EXPECT_EQ(column(logs(), u"select 手机号码 from SMS记录表 where 提醒类型='收信提醒' order by 手机号码"_s),
              (QStringList{u"13800000001"_s, u"13800000002"_s}));
}

// A manual receive whose store fails keeps what it took, says so, and the
// next receive stores it once.
TEST_F(BackgroundTest, ManualReceiveWithAFailedInsertKeepsTheMessagesForTheNextReceive)
{
    clientKey(u"提醒设置"_s, u"状态"_s, u"Close"_s);
    vq::shell::Timings().pollMs = 600000;
    TVqMainForm *w = loginAndSettle();
    logsSql(u"create trigger refuse before insert on 短信接收表 begin select raise(abort, 'disk I/O error'); end"_s);
    service.addReply(u"a"_s, u"13800000001"_s, u"第一条"_s, u"2026-12-02 08:00:00"_s);
    service.addReply(u"a"_s, u"13800000002"_s, u"第二条"_s, u"2026-12-02 09:00:00"_s);
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    w->ui->ActionReceive->trigger();
    auto boxes = vq::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes[1].text.startsWith(u"保存接收的短信失败："_s)) << boxes[1].text.toStdString();
    EXPECT_EQ(service.waitingReplies(u"a"_s), 0);
    EXPECT_EQ(spooled(), 2);

    logsSql(u"drop trigger refuse"_s);
    service.addReply(u"a"_s, u"13800000003"_s, u"第三条"_s, u"2026-12-02 10:00:00"_s);
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    vq::PushMessageBoxAnswer(QMessageBox::No);
    w->ui->ActionReceive->trigger();
    boxes = vq::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[1].text, u"接收短信完毕，是否要查看新短信"_s);
    EXPECT_EQ(column(logs(), u"select 接收内容 from 短信接收表 order by 接收时间"_s),
              (QStringList{u"第一条"_s, u"第二条"_s, u"第三条"_s}));
    EXPECT_FALSE(QFileInfo::exists(spoolFile()));
    // Manual receives queue no answers.
    EXPECT_TRUE(column(logs(), u"select 记录编号 from SMS记录表"_s).isEmpty());
}

// A spool left with each kind of unfinished step (as a crash between two
// steps leaves it) is finished without a second row or a second answer.
TEST_F(BackgroundTest, LeftSpoolIsFinishedWithoutSecondRowsOrAnswers)
{
    TVqMainForm *w = autoReceiveWindow();
    w->smstime->stop();
    auto db = logs()->CreateDatabaseAccess();
    // Stored, the spool not yet told.
    db->ExecuteNonQuery(u"insert into 短信接收表(手机号码,接收内容,接收时间) values('13800000001','一','2026-12-01 10:00:00')"_s);
    // Stored and answered, the spool not yet told.
    db->ExecuteNonQuery(u"insert into 短信接收表(手机号码,接收内容,接收时间) values('13800000002','二','2026-12-01 10:01:00')"_s);
    db->ExecuteNonQuery(u"insert into SMS记录表(手机号码,发送内容,定时时间,提醒类型) "
                        "values('13800000002','默认回复','2026-12-01 11:00:00','收信提醒')"_s);
    vq::shell::ReceivedItem first{.number = u"13800000001"_s, .text = u"一"_s, .time = u"2026-12-01 10:00:00"_s, .automatic = true};
    first.storing = true;
    vq::shell::ReceivedItem second{.number = u"13800000002"_s, .text = u"二"_s, .time = u"2026-12-01 10:01:00"_s,
                                   .automatic = true, .stored = true, .answerAt = u"2026-12-01 11:00:00"_s};
    vq::shell::ReceivedItem third{.number = u"13800000003"_s, .text = u"三"_s, .time = u"2026-12-01 10:02:00"_s, .automatic = true};
    vq::shell::ReceivedItem manual{.number = u"13800000004"_s, .text = u"四"_s, .time = u"2026-12-01 10:03:00"_s};
    vq::shell::ReceiveSpool(UserDataPath()).add({first, second, third, manual});

    w->smstime->start(10);
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(spoolFile()); }));
    EXPECT_EQ(column(logs(), u"select 接收内容 from 短信接收表 order by 接收时间"_s),
              (QStringList{u"一"_s, u"二"_s, u"三"_s, u"四"_s}));
    EXPECT_EQ(column(logs(), u"select 手机号码 from SMS记录表 where 提醒类型='收信提醒' order by 手机号码"_s),
              (QStringList{u"13800000001"_s, u"13800000002"_s, u"13800000003"_s}));
}

// A sender may send the same text twice within a second: two messages the
// service hands out, two rows and two answers, though number, time and text
// are alike.
TEST_F(BackgroundTest, TwoAlikeMessagesOfOneSecondAreBothStoredAndAnswered)
{
    autoReceiveWindow();
    service.addReply(u"a"_s, u"13800000001"_s, u"好"_s, u"2026-12-01 10:00:00"_s);
    service.addReply(u"a"_s, u"13800000001"_s, u"好"_s, u"2026-12-01 10:00:00"_s);
    ASSERT_TRUE(waitUntil([&] { return column(logs(), u"select count(*) from SMS记录表"_s).value(0) == u"2"_s; }));
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(spoolFile()); }));
    EXPECT_EQ(column(logs(), u"select count(*) from 短信接收表 where 接收内容='好'"_s), QStringList{u"2"_s});
}

// Offline, a left spool's messages reach the inbox at the start; the
// answer due waits in the spool until the next online start queues it.
TEST_F(BackgroundTest, OfflineStartStoresALeftSpoolAndTheAnswerWaitsUntilOnline)
{
    clientKey(u"提醒设置"_s, u"状态"_s, u"Close"_s);
    RecvAutoReply = true;
    RecvContent2 = u"默认回复"_s;
    vq::shell::Timings().pollMs = 40;
    SelectUserDataPath(u"a"_s);
    vq::shell::ReceiveSpool(UserDataPath()).add(
        {{.number = u"13800000001"_s, .text = u"一"_s, .time = u"2026-12-01 10:00:00"_s, .automatic = true},
         {.number = u"13800000002"_s, .text = u"二"_s, .time = u"2026-12-01 10:01:00"_s}});
    whenLoginDialogShows(useOffline);
    create();
    EXPECT_EQ(column(logs(), u"select 接收内容 from 短信接收表 order by 接收时间"_s), (QStringList{u"一"_s, u"二"_s}));
    EXPECT_TRUE(column(logs(), u"select 记录编号 from SMS记录表"_s).isEmpty());
    const QList<vq::shell::ReceivedItem> left = vq::shell::ReceiveSpool(UserDataPath()).items();
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(left[0].stored);
    form.reset();

    loginAndSettle();
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(spoolFile()); }));
    EXPECT_EQ(column(logs(), u"select count(*) from 短信接收表"_s), QStringList{u"2"_s});
    EXPECT_EQ(column(logs(), u"select 手机号码 from SMS记录表 where 提醒类型='收信提醒'"_s),
              QStringList{u"13800000001"_s});
}

// Messages the poll signalled but another client took meanwhile: the signal
// ends and the poll takes over again, in both modes (no flashing and sound
// for good, no request every second for good).
class TakenElsewhereTest : public BackgroundTest, public testing::WithParamInterface<bool>
{
};

TEST_P(TakenElsewhereTest, TheSignalEndsAndThePollTakesOver)
{
    const bool automatic = GetParam();
    clientKey(u"提醒设置"_s, u"状态"_s, u"Close"_s);
    RecvAuto = automatic;
    RecvPopup = false;
    vq::shell::Timings().pollMs = 30;
    vq::shell::Timings().showMs = 600000; // the test lets the signal tick
    TVqMainForm *w = loginAndSettle();
    service.addReply(u"a"_s, u"13800000001"_s, u"你好"_s, u"2026-12-02 08:00:00"_s);
    ASSERT_TRUE(waitUntil([&] { return w->smsshow->isActive(); }));
    // Taken by another client of the same account.
    const vq::NameValueList taken = vq::shell::Invoke(vq::pages::Recv, vq::requests::Recv(u"2009-12-01"_s));
    ASSERT_EQ(taken.value(u"count"_s), u"1"_s);
    ASSERT_EQ(service.waitingReplies(u"a"_s), 0);
    if (automatic) {
        w->smsshow->start(10);
    } else {
        w->ui->ActionReceive->trigger();
        EXPECT_EQ(vq::TakeShownMessageBoxes().value(0).text, u"没有新信息!"_s);
    }
    ASSERT_TRUE(waitUntil([&] { return !w->smsshow->isActive() && !w->Receiving(); }));
    EXPECT_TRUE(w->smstime->isActive());
    EXPECT_EQ(w->RecvState().soundState, 2);
    EXPECT_TRUE(column(logs(), u"select 记录编号 from 短信接收表"_s).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(ReceiveModes, TakenElsewhereTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "Automatic" : "Manual");
                         });

// ---------------------------------------------------------------------------
// Greetings

TEST(BirthdayRange, SolarRangeRunsIntoJanuaryAndNoDaysMeansNoQuery)
{
    using Ranges = QList<vq::shell::BirthdayRange>;
    EXPECT_EQ(vq::shell::SolarBirthdayDates(QDate(2026, 3, 10), 3),
              (Ranges{{u"right(阳历生日,5) >='03-10' and right(阳历生日,5) <'03-13'"_s, 2026}}));
    // January's birthdays are next year's: greeted on 30 December they are
    // not greeted again on 1 January.
    EXPECT_EQ(vq::shell::SolarBirthdayDates(QDate(2026, 12, 30), 5),
              (Ranges{{u"right(阳历生日,5) >='12-30'"_s, 2026}, {u"right(阳历生日,5) <'01-04'"_s, 2027}}));
    // A whole year from March: the rest of this year, then next year up to
    // the day before.
    EXPECT_EQ(vq::shell::SolarBirthdayDates(QDate(2026, 3, 10), 365),
              (Ranges{{u"right(阳历生日,5) >='03-10'"_s, 2026}, {u"right(阳历生日,5) <'03-10'"_s, 2027}}));
    EXPECT_TRUE(vq::shell::SolarBirthdayDates(QDate(2026, 12, 30), 0).isEmpty());
}

TEST_F(BackgroundTest, BirthdayGreetingsAreQueuedOnceWithTheContactsOwnText)
{
    TVqMainForm *w = birthdayWindow(1, 3, u"{姓名}，生日快乐！{不存在}"_s);
    const QDate today = QDate::currentDate();
    const QString year = QString::number(today.year());
    auto add = [&](const QString &name, const QString &mobile, const QDate &birthday, const QString &mark) {
        data()->CreateDatabaseAccess()->ExecuteNonQuery(
            u"insert into 名片信息表(姓名,手机号码,阳历生日,生日提醒) values('%1','%2','%3',%4)"_s.arg(
                name, mobile, birthday.toString(u"1990-MM-dd"_s), mark));
    };
    add(u"张三"_s, u"13900000001"_s, today, u"0"_s);
    add(u"李四"_s, u"13900000002"_s, today.addDays(2), u"0"_s);
    add(u"王五"_s, u"13900000003"_s, today.addDays(3), u"0"_s);
    add(u"赵六"_s, u"13900000004"_s, today, year);
    w->t_Task->start();
    ASSERT_TRUE(waitUntil([&] { return column(logs(), u"select count(*) from SMS记录表"_s).value(0) == u"2"_s; }));
    ASSERT_TRUE(ticked(w->t_Task, 2)); // ticks that queue nothing more
    w->t_Task->stop();
    EXPECT_EQ(column(logs(), u"select 发送内容 from SMS记录表 where 提醒类型='生日提醒' order by 手机号码"_s),
              (QStringList{u"张三，生日快乐！{不存在}"_s, u"李四，生日快乐！{不存在}"_s}));
    EXPECT_EQ(column(logs(), u"select 机主姓名 from SMS记录表 order by 手机号码"_s),
              (QStringList{u"张三"_s, u"李四"_s}));
    EXPECT_EQ(column(data(), u"select 生日提醒 from 名片信息表 where 手机号码='13900000001'"_s), QStringList{year});
    EXPECT_EQ(ReadClientString(ClientIni::BirthdayDate), year);
    EXPECT_TRUE(vq::TakeShownMessageBoxes().isEmpty());
}

// Greetings queued in a run that quit before its poller took them go at the
// first tick of the task timer after the next start, though that start
// finds no new birthday: not a day late with the next birthday found.
TEST_F(BackgroundTest, GreetingsQueuedBeforeAQuitGoAtTheFirstTickAfterTheNextStart)
{
    // The earlier run finds the birthday and queues the greeting; its poller
    // would take it only after ten minutes, and the program quits first.
    vq::shell::Timings().queuePollMs = 600000;
    TVqMainForm *w = birthdayWindow(1, 1, u"{姓名}，生日快乐！"_s);
    data()->CreateDatabaseAccess()->ExecuteNonQuery(
        u"insert into 名片信息表(姓名,手机号码,阳历生日,生日提醒) values('张三','13900000001','%1',0)"_s.arg(
            QDate::currentDate().toString(u"1990-MM-dd"_s)));
    w->t_Task->start();
    ASSERT_TRUE(waitUntil([&] { return column(logs(), u"select count(*) from SMS记录表"_s).value(0) == u"1"_s; }));
    w->t_Task->stop();
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    w->close();
    form.reset();
    ASSERT_TRUE(waitUntil([] { return vq::RunningWorkers() == 0; }));
    QStringList asked;
    for (const auto &box : vq::TakeShownMessageBoxes())
        asked.append(box.text);
    EXPECT_EQ(asked, QStringList{u"确定要退出系统？"_s});
    ASSERT_EQ(column(logs(), u"select 处理状态 from SMS记录表"_s), QStringList{u"0"_s});
    ASSERT_TRUE(service.sentMessages().isEmpty());

    // The next start: the contact is greeted for this year already.
    vq::shell::Timings().queuePollMs = 50;
    w = birthdayWindow(1, 1, u"{姓名}，生日快乐！"_s);
    w->t_Task->start();
    ASSERT_TRUE(waitUntil([&] { return !service.sentMessages().isEmpty(); }))
        << "the greeting of the earlier run was not posted";
    w->t_Task->stop();
    const QList<vq::test::FakeSentMessage> sent = service.sentMessages();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].mobile, u"13900000001"_s);
    EXPECT_EQ(sent[0].content, u"张三，生日快乐！"_s);
    ASSERT_TRUE(waitUntil([&] { return column(logs(), u"select 处理状态 from SMS记录表"_s) == QStringList{u"2"_s}; }));
    EXPECT_EQ(column(logs(), u"select 发送结果 from SMS记录表"_s), QStringList{u"发送短信成功"_s});
    EXPECT_TRUE(vq::TakeShownMessageBoxes().isEmpty());
}

// A birthday greeting whose answer is lost on its way back (a forwarder in
// front of the service drops it): the service has it once, its row reads
// may-have-arrived, and the queue never posts it again.
TEST_F(BackgroundTest, ABirthdayGreetingWhoseAnswerIsLostIsTakenOnceAndNotPostedAgain)
{
    vq::test::FaultyForwarder forwarder(service.port());
    clientKey(u"SMS"_s, u"Port"_s, QString::number(forwarder.port()));
    ServerPort = QString::number(forwarder.port());
    forwarder.aim(vq::test::ForwarderFault::loseReply(1, "api/send.aspx"));
    vq::shell::Timings().queuePollMs = 50;
    TVqMainForm *w = birthdayWindow(1, 1, u"{姓名}家长您好，祝您生日快乐！"_s);
    data()->CreateDatabaseAccess()->ExecuteNonQuery(
        u"insert into 名片信息表(姓名,手机号码,阳历生日,生日提醒) values('周一','13900000001','%1',0)"_s.arg(
            QDate::currentDate().toString(u"1990-MM-dd"_s)));
    w->t_Task->start();
    ASSERT_TRUE(waitUntil([&] {
        return column(logs(), u"select count(*) from SMS记录表 where 处理状态 = 2"_s).value(0) == u"1"_s;
    })) << column(logs(), u"select 处理状态 || 发送结果 from SMS记录表"_s).join(u'|').toStdString()
        << forwarder.requests();
    queueLastRow(u"13900000009"_s);
    w->t_Task->stop();
    const QList<vq::test::FakeSentMessage> sent = service.sentMessages();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].content, u"周一家长您好，祝您生日快乐！"_s);
    EXPECT_EQ(sent[1].mobile, u"13900000009"_s);
    EXPECT_EQ(forwarder.withheld(), 1);
    const QStringList result = column(logs(), u"select 发送结果 from SMS记录表 where 手机号码 = '13900000001'"_s);
    ASSERT_EQ(result.size(), 1);
    EXPECT_TRUE(vq::ResultMayHaveArrived(result[0])) << result[0].toStdString();
    EXPECT_NE(result[0], SSentMayHaveArrived);
    EXPECT_TRUE(vq::TakeShownMessageBoxes().isEmpty());
}

// A contact whose number is also in the address book's "黑名单" gets no
// greeting: its row is queued handled, saying why, and the scheduled sender
// never posts it; the others go as ever.
TEST_F(BackgroundTest, ABlacklistedNumberGetsNoAutomaticGreeting)
{
    vq::shell::Timings().queuePollMs = 50;
    TVqMainForm *w = birthdayWindow(1, 1, u"{姓名}，生日快乐！"_s);
    const QString birthday = QDate::currentDate().toString(u"1990-MM-dd"_s);
    auto cards = data()->CreateDatabaseAccess();
    for (const auto &[name, mobile] : {std::pair{u"周一"_s, u"13900000001"_s}, std::pair{u"吴二"_s, u"13900000002"_s}})
        cards->ExecuteNonQuery(u"insert into 名片信息表(姓名,手机号码,阳历生日,生日提醒) values('%1','%2','%3',0)"_s.arg(
            name, mobile, birthday));
    cards->ExecuteNonQuery(u"insert into 名片信息表(姓名,手机号码,类别) values('吴二','139-0000-0002','黑名单')"_s);
    w->t_Task->start();
    ASSERT_TRUE(waitUntil([&] {
        return column(logs(), u"select count(*) from SMS记录表 where 处理状态 = 2"_s).value(0) == u"2"_s;
    })) << column(logs(), u"select 处理状态 || 发送结果 from SMS记录表"_s).join(u'|').toStdString();
    w->t_Task->stop();
    const QList<vq::test::FakeSentMessage> sent = service.sentMessages();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].mobile, u"13900000001"_s);
    EXPECT_EQ(column(logs(), u"select 发送结果 from SMS记录表 where 手机号码 = '13900000002'"_s),
              QStringList{u"未发送:在黑名单中"_s});
}

// The greeting's "{列名}" are filled as the SMS page fills a one-to-one
// text: adjacent and repeated names, a column left empty or never written
// (NULL) gives nothing in its place, an unknown name and an unclosed
// bracket stay as written.
TEST_F(BackgroundTest, BirthdayGreetingsFillPlaceholdersAsTheSmsPageDoes)
{
    TVqMainForm *w = birthdayWindow(1, 1, u"{姓名}{单位}好,{姓名}{联系邮箱}{不存在}{姓名"_s);
    const QString today = QDate::currentDate().toString(u"1990-MM-dd"_s);
    auto db = data()->CreateDatabaseAccess();
    db->ExecuteNonQuery(u"insert into 名片信息表(姓名,手机号码,单位,联系邮箱,阳历生日,生日提醒) "
                        "values('张三','13900000001','甲公司','','%1',0)"_s.arg(today));
    db->ExecuteNonQuery(u"insert into 名片信息表(姓名,手机号码,阳历生日,生日提醒) values('李四','13900000002','%1',0)"_s.arg(today));
    w->t_Task->start();
    ASSERT_TRUE(waitUntil([&] { return column(logs(), u"select count(*) from SMS记录表"_s).value(0) == u"2"_s; }));
    w->t_Task->stop();
    EXPECT_EQ(column(logs(), u"select 发送内容 from SMS记录表 order by 手机号码"_s),
              (QStringList{u"张三甲公司好,张三{不存在}{姓名"_s, u"李四好,李四{不存在}{姓名"_s}));
}

TEST_F(BackgroundTest, LunarBirthdayGreetingsMatchTheWholeDayInEitherForm)
{
    TVqMainForm *w = birthdayWindow(0, 1, u"生日快乐！"_s);
    const QDate today = QDate::currentDate();
    QStringList name;
    QStringList digits;
    vq::AddLunarDateName(name, today);
    vq::AddLunarMonthDay(digits, today);
    ASSERT_EQ(digits.size(), 1);
    // The day in digits ("m-d"), the same written as "1" + it (another
    // month's day that merely ends alike), and the Chinese name.
    auto add = [&](const QString &mobile, const QString &quotedLunar) {
        data()->CreateDatabaseAccess()->ExecuteNonQuery(
            u"insert into 名片信息表(姓名,手机号码,阴历生日,生日提醒) values('某人','%1',%2,0)"_s.arg(mobile, quotedLunar));
    };
    add(u"13900000001"_s, digits[0]);
    add(u"13900000002"_s, u"'1"_s + digits[0].mid(1));
    add(u"13900000003"_s, name.value(0));
    w->t_Task->start();
    ASSERT_TRUE(waitUntil([&] { return column(logs(), u"select count(*) from SMS记录表"_s).value(0) == u"2"_s; }));
    ASSERT_TRUE(ticked(w->t_Task, 2)); // ticks that queue nothing more
    w->t_Task->stop();
    EXPECT_EQ(column(logs(), u"select 手机号码 from SMS记录表 order by 手机号码"_s),
              (QStringList{u"13900000001"_s, u"13900000003"_s}));
    EXPECT_EQ(column(data(), u"select 生日提醒 from 名片信息表 where 手机号码='13900000003'"_s),
              QStringList{QString::number(today.year())});
}

// Every pixel of the window as it is drawn now is one colour: nothing of
// it can be read.
bool ShowsNothing(QWidget *window)
{
    const QImage shot = window->grab().toImage();
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixel(x, y) != shot.pixel(0, 0))
                return false;
    return true;
}

// The task timer locks the screen after the configured idle minutes (played
// through the idle seam), centred on the main window. While the lock shows
// no window of the program shows anything, one that opens meanwhile
// included; unlocked, every window is back as it was.
TEST_F(BackgroundTest, TheLockComesAfterTheIdleTimeAndHidesEveryWindowUntilUnlocked)
{
    clientKey(u"提醒设置"_s, u"状态"_s, u"Close"_s);
    vq::shell::Timings().taskMs = 30;
    vq::shell::Timings().pollMs = 600000;
    TVqMainForm *w = loginAndSettle();
    w->show();
    w->move(60, 50);
    auto *other = new QDialog(w);
    other->setWindowTitle(u"号码"_s);
    (new QVBoxLayout(other))->addWidget(new QLabel(u"13900000001 张三"_s));
    other->show();
    QApplication::processEvents();
    ASSERT_FALSE(ShowsNothing(w));
    ASSERT_FALSE(ShowsNothing(other));
    const QRect mainAt = w->geometry(), otherAt = other->geometry();
    const QImage mainBefore = w->grab().toImage();

    int idle = 4 * 60000;
    const auto previous = vq::SetIdleFunction([&] { return idle; });
    const auto restore = qScopeGuard([&] { vq::SetIdleFunction(previous); });
    SystemConfig.bAutoLock = true;
    SystemConfig.iLockWaitTime = 5;
    ASSERT_TRUE(ticked(w->t_Task, 3)); // ticks a minute short of the time
    ASSERT_EQ(TFormLock::Showing(), nullptr);

    bool covered = false, lateCovered = false, centred = false;
    QPointer<QWidget> late;
    auto *poll = new QTimer(w);
    QObject::connect(poll, &QTimer::timeout, poll, [&, poll] {
        TFormLock *lock = TFormLock::Showing();
        if (!lock || !lock->isVisible())
            return;
        poll->stop();
        QApplication::processEvents();
        covered = ShowsNothing(w) && ShowsNothing(other) && !ShowsNothing(lock);
        centred = (lock->geometry().center() - w->geometry().center()).manhattanLength() <= 1;
        late = new QLabel(u"新短信：13900000002"_s);
        late->setAttribute(Qt::WA_DeleteOnClose);
        late->show();
        QApplication::processEvents();
        lateCovered = ShowsNothing(late);
        idle = 0; // the user types the password
        lock->findChild<QLineEdit *>(u"edtPass"_s)->setText(u"pw"_s);
        QTest::mouseClick(lock->findChild<QPushButton *>(u"btnUnLock"_s), Qt::LeftButton);
    });
    poll->start(10);
    idle = 5 * 60000;
    ASSERT_TRUE(waitUntil([&] { return !poll->isActive() && !TFormLock::Showing(); }));
    SystemConfig.bAutoLock = false;
    EXPECT_TRUE(covered);
    EXPECT_TRUE(centred);
    EXPECT_TRUE(lateCovered);

    QApplication::processEvents();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(other->isVisible());
    EXPECT_EQ(w->geometry(), mainAt);
    EXPECT_EQ(other->geometry(), otherAt);
    EXPECT_EQ(w->grab().toImage(), mainBefore);
    EXPECT_FALSE(ShowsNothing(other));
    ASSERT_TRUE(late);
    EXPECT_FALSE(ShowsNothing(late));
    late->close();
    EXPECT_TRUE(w->findChildren<QWidget *>(u"LockCurtain"_s).isEmpty());
}

// The notice panel in the header shows from the first tick only when it has
// a page: an address the panel cannot show leaves it hidden instead of a
// blank white box.
TEST_F(BackgroundTest, TheNoticePanelShowsOnlyWithAPage)
{
    clientKey(u"提醒设置"_s, u"状态"_s, u"Close"_s);
    vq::shell::Timings().taskMs = 30;
    vq::shell::Timings().pollMs = 600000;
    const QString notice = GameNotifyUrl;
    const auto restore = qScopeGuard([&] { GameNotifyUrl = notice; });
    QImage picture(25, 21, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(folder.file(u"notice.png"_s)));
    const struct
    {
        QString address;
        bool shown;
    } cases[] = {{u"http://127.0.0.1:1/notice.aspx"_s, false}, {folder.file(u"notice.png"_s), true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        GameNotifyUrl = c.address;
        TVqMainForm *w = loginAndSettle();
        const int ticks = 3;
        int seen = 0;
        auto *counter = new QTimer(w);
        QObject::connect(counter, &QTimer::timeout, counter, [&] { ++seen; });
        counter->start(vq::shell::Timings().taskMs);
        ASSERT_TRUE(waitUntil([&] { return seen >= ticks; }));
        EXPECT_EQ(!w->ui->PanelGame->isHidden(), c.shown);
        form.reset();
    }
}

// The next day from today (within a year) that has a solar festival.
std::pair<int, QString> NextSolarFestival()
{
    for (int k = 0; k < 400; ++k) {
        const QDate d = QDate::currentDate().addDays(k);
        const QString name = vq::SolarFestivalName(d.month(), d.day());
        if (!name.isEmpty() && vq::LunarFestivalName(d).isEmpty())
            return {k, name};
    }
    return {-1, {}};
}

// Holiday greetings switched on for `mobiles`, due for the next solar
// festival, with birthday reminders off and a quick task timer; returns the
// festival's name (empty when there is none within a year).
QString BackgroundTest::armHolidayGreeting(const QString &mobiles)
{
    clientKey(u"提醒设置"_s, u"状态"_s, u"Close"_s);
    const auto [advance, festival] = NextSolarFestival();
    HolidayAuto = true;
    HolidayAdvanceDay = advance;
    HolidayMobiles = mobiles;
    HolidayContent = u"祝您[节日]快乐"_s;
    vq::shell::Timings().taskMs = 30;
    vq::shell::Timings().pollMs = 600000;
    return advance < 0 ? QString() : festival;
}

TEST_F(BackgroundTest, HolidayGreetingsForListedFestivalsAndTheNextCheckTomorrow)
{
    const QString festival = armHolidayGreeting(u"13700000001,13700000002"_s);
    ASSERT_FALSE(festival.isEmpty());
    HolidayIsAtTime = true;
    HolidayAtTime = u"23:59:59"_s;
    writeHolidayList(u"元旦\r\n"_s + festival + u"\r\n"_s);
    TVqMainForm *w = loginAndSettle();
    ASSERT_TRUE(waitUntil([&] { return column(logs(), u"select count(*) from SMS记录表"_s).value(0) == u"2"_s; }));
    ASSERT_TRUE(ticked(w->t_Task, 2)); // ticks that queue nothing more
    w->t_Task->stop();
    const QString today = QDate::currentDate().toString(u"yyyy-MM-dd"_s);
    EXPECT_EQ(column(logs(), u"select 发送内容 from SMS记录表 where 提醒类型='节日提醒'"_s),
              (QStringList{u"祝您"_s + festival + u"快乐"_s, u"祝您"_s + festival + u"快乐"_s}));
    EXPECT_EQ(column(logs(), u"select 定时时间 from SMS记录表"_s).value(0), today + u" 23:59:59"_s);
    EXPECT_EQ(ReadClientString(ClientIni::HolidayDate),
              QDate::currentDate().addDays(1).toString(u"yyyy-MM-dd"_s) + u" 00:00:00"_s);
}

TEST_F(BackgroundTest, UnlistedFestivalAndOfflineUseQueueNothing)
{
    const QString festival = armHolidayGreeting(u"13700000001"_s);
    ASSERT_FALSE(festival.isEmpty());
    TVqMainForm *w = loginAndSettle();
    // No HOLIDAY.DAY: the festival is not greeted, the check still moves on.
    ASSERT_TRUE(waitUntil([&] { return ReadClientString(ClientIni::HolidayDate).endsWith(u" 00:00:00"_s); }));
    EXPECT_EQ(column(logs(), u"select count(*) from SMS记录表"_s).value(0), u"0"_s);

    // Offline: the task timer goes on, but nothing is queued.
    writeHolidayList(festival);
    w->ui->ActionChangeState->trigger();
    ASSERT_EQ(ConnectState, u"脱机"_s);
    WriteClientString(ClientIni::HolidayDate, u"2011-01-01 00:00:01"_s);
    ASSERT_TRUE(w->t_Task->isActive());
    ASSERT_TRUE(ticked(w->t_Task, 3));
    EXPECT_EQ(column(logs(), u"select count(*) from SMS记录表"_s).value(0), u"0"_s);
    EXPECT_EQ(ReadClientString(ClientIni::HolidayDate), u"2011-01-01 00:00:01"_s);
}

// ---------------------------------------------------------------------------

// The shipped pictures in the program folder (tool bar images among them),
// so the window looks as it does for a user.
class MainFormBackgroundScreenshot : public vq::test::ShippedLookFixture<BackgroundTest>
{
};

VQ_SCREENSHOT_TEST(MainFormBackgroundScreenshot, MainWindowWithAccountAndAnnouncement)
{
    clientKey(u"提醒设置"_s, u"状态"_s, u"Close"_s);
    WebBroadcast = true;
    service.setInfo(u"系统公告"_s,
                    u"<p><b>系统公告</b></p><p>1. 春节期间通道正常，营销短信请在 9:00-20:00 发送。</p>"
                    "<p>2. 新版客户端已发布，<a href='http://127.0.0.1/notice'>查看详情</a>。</p>"_s);
    TVqMainForm *w = loginAndSettle();
    vq::test::screenshot(w, u"mainwindow-account-announcement"_s);
    EXPECT_TRUE(w->isVisible());
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    w->close();
}

} // namespace
