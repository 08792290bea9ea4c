// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's login and after-login work, the services it offers the
// pages and browsers, and the background work it starts when online.
#include "ui_MainForm.h"
#include "SqliteErrors.h"
#include "ui_ui_MainForm.h"

#include "DateCn.h"
#include "MainFormTimings.h"
#include "NotifyPopUp.h"
#include "Operate.h"
#include "ProgramFolder.h"
#include "SendLedger.h"
#include "db_Access.h"
#include "db_Base.h"
#include "db_Vorqline.h"
#include "ui_Base.h"
#include "ui_LoginDialog.h"
#include "ui_ServiceWait.h"
#include "ut_AutoSmsClient.h"
#include "ut_Base.h"
#include "ut_DBThread.h"
#include "ut_SmsClient.h"
#include "ut_Vorqline.h"
#include "ut_Vorqnet.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QUrl>

#include <mutex>

using namespace Qt::StringLiterals;

namespace vq::shell {

const LocaleFormats &ProgramLocaleFormats()
{
    static const LocaleFormats formats;
    return formats;
}

QString DatePanelText(const QDate &date)
{
    QString text = date.toString(u"yyyy年MM月dd日"_s) + u"   "_s + u"农历："_s;
    const QStringList lunar = GetLunarDateStrings(date);
    if (lunar.size() > 1)
        text += lunar[1];
    const QString lunarFestival = LunarFestivalName(date);
    const QString solarFestival = SolarFestivalName(date);
    if (!lunarFestival.isEmpty() || !solarFestival.isEmpty())
        text += u"["_s + lunarFestival + u" "_s + solarFestival + u" ]"_s;
    return text;
}

int ExecLoginDialog(QWidget *owner)
{
    TVqLoginDialog dialog(owner);
    return dialog.exec();
}

} // namespace vq::shell

namespace {

// The scheduled messages that wait to be posted (the columns the thread
// reads by position).
const QString QueuedMessagesQuery = u"select top 20 记录编号,手机号码,发送内容,定时时间 from SMS记录表 where 处理状态=0"_s;

// How long the login looks for damage in the database files, both together.
constexpr int DamageCheckMs = 3000;

// Says the database files found damaged at the login, each with what it
// holds and what still works; where the address book's file is one of them
// and a backup of it lies in the user's folder, offers to restore it. A
// start that failed over them is said in the same box, first. True when the
// user took the offer.
bool SayDamagedFiles(const QStringList &damaged, const QString &startFailure)
{
    if (damaged.isEmpty())
        return false;
    bool addressBook = false;
    bool records = false;
    QString list;
    for (const QString &file : damaged) {
        const bool data =
            QFileInfo(file).fileName().compare(vq::db::BaseDatabase.Filename, Qt::CaseInsensitive) == 0;
        (data ? addressBook : records) = true;
        if (!startFailure.contains(file))
            list += u"    "_s + file + u"（"_s + vq::db::DatabaseFileInUserWords(data) + u"）\r\n"_s;
    }
    QString text = startFailure.isEmpty() ? QString() : startFailure + u"\r\n"_s;
    if (!list.isEmpty())
        text += u"检查数据库文件时发现以下文件已损坏：\r\n"_s + list;
    if (records && !addressBook)
        text += u"通讯录、分组和常用短语不受影响，仍可正常使用；历史记录可能无法显示，发送短信会被拒绝。"_s;
    else if (addressBook && !records)
        text += u"发送和接收记录不受影响，仍可查看；通讯录、分组和常用短语可能无法显示或保存。"_s;
    else
        text += u"通讯录、历史记录和发送短信都可能无法使用。"_s;
    const bool backup =
        addressBook && !QDir(vq::platform::nativePath(UserDataPath())).entryList({u"*.bak"_s}, QDir::Files).isEmpty();
    if (!backup) {
        if (addressBook)
            text += u"\r\n"_s + vq::db::RestoreHint(true);
        ShowInfoBox(text, AppTitle);
        return false;
    }
    text += u"\r\n文件夹中有通讯录的备份，可以用“还原数据”从备份恢复通讯录。是否现在还原数据？"_s;
    return vq::MessageBox(text, AppTitle, QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}

// What the database start failed for, as the user is told.
QString DatabaseStartMessage(const QString &message)
{
    // A missing engine (the platform's counterpart of missing ADO
    // components) is named instead of offering to repair the system.
    if (message.contains(u"00000514"_s) || message.contains(u"没有可用的数据库引擎"_s))
        return u"系统缺少数据库组件，无法打开通讯录和发送记录：\r\n"_s + message;
    return message;
}

} // namespace

void TVqMainForm::FormCreate()
{
    RefreshSkin();
    if (!SystemConfig.bAutoLoginSoft) {
        // The start-up dialog has no owner: the window is not shown yet.
        if (vq::shell::ExecLoginDialog(nullptr) != QDialog::Accepted) {
            FTerminate = true;
            return;
        }
    } else if (!LoginToService(SystemConfig.sSoftUser, SystemConfig.sSoftPass)) {
        return;
    }
    AfterLogin();
}

bool TVqMainForm::LoginToService(const QString &user, const QString &password)
{
    // The name becomes the data folder, as in the login dialog: one that
    // can't be is refused before anything is sent.
    if (const QString error = UserNameError(user); !error.isEmpty()) {
        ShowInfoBox(u"登录失败: "_s + error, u"用户登录"_s);
        return false;
    }
    CurrentUser = user;
    CurrentPassword = password;
    // The window keeps painting while the service answers.
    const vq::NameValueList reply = vq::InvokeServiceWaiting(vq::pages::GetSettings, vq::requests::GetSettings());
    if (reply.value(u"result"_s) != u"0"_s) {
        ShowInfoBox(u"登录失败: "_s + reply.value(u"description"_s), u"用户登录"_s);
        return false;
    }
    // The automatic login's user works in his own folder (databases, the
    // spool of received messages), not in that of the last saved user.
    try {
        SelectUserDataPath(user);
    } catch (const vq::FolderError &e) {
        ShowInfoBox(u"登录失败: "_s + e.message(), u"用户登录"_s);
        return false;
    }
    ConnectState = u"联机"_s;
    ApplyAccountSettings(reply);
    return true;
}

void TVqMainForm::AfterLogin()
{
    StartDatabases();
    // The address book, its group tree and the SMS page take their places
    // whatever the databases did: what can be read shows (the address book
    // over a log file that cannot be read), and a list that cannot be read
    // says why in its own caption. A failure the start has already told is
    // not told again.
    NavigateWebPanels();
    try {
        ShowDefaultBrowser(u"通讯录"_s, u"false"_s, {}, true);
    } catch (const std::exception &e) {
        if (FDatabaseReady)
            ShowInfoBox(vq::db::ExceptionText(e), AppTitle);
    }
    if (ConnectState == u"联机"_s) {
        ui->ActionChangeState->setText(u"下线"_s);
        // The account header is filled whatever the databases did; the steps
        // that work on them wait for databases that started.
        CheckUpdate();
        HolidayCheck();
    } else {
        ui->ActionChangeState->setText(u"上线"_s);
        // Messages an earlier run took but could not store reach the inbox
        // offline too (their answers wait until online).
        StoreLeftReceived();
    }
    WriteStatePanel();
    WriteDatePanel();
}

// What send jobs of an earlier run learnt and could not write (a full
// disk) goes into their rows now: the answers the service gave, and the
// removal of rows of receivers never posted. Still refused: kept for the
// next job or start.
void TVqMainForm::WriteKeptAnswers(vq::db::TVqDBHelper &databases)
{
    try {
        vq::db::TVqSendLedger::RetryUnwritten(databases.Logs());
    } catch (const std::exception &) {
        // the next job's rows try again
    }
}

// A greeting a kill left in the post reads so at start ("发送失败:发送中断
// (可能已送达)", closed), not only once a later greeting starts the queue's
// sender; one taken but never posted goes back to the queue. A failure
// leaves them to that sender.
void TVqMainForm::CloseInterruptedGreetings(vq::db::TVqDBHelper &databases)
{
    try {
        std::lock_guard lock(vq::autosms::InFlightLock());
        vq::db::TVqQueueLedger(databases.Logs()).CloseInterrupted(vq::autosms::InFlightRows());
    } catch (const std::exception &) {
        // the queue's sender closes them when it starts
    }
}

void TVqMainForm::StartDatabases()
{
    FDatabaseReady = false;
    FQueueResumed = false;
    QString failure;
    try {
        std::unique_ptr<vq::db::TVqDBHelper> helper = vq::db::TVqDBHelper::Create();
        if (!FSqlLog.lineAdded) {
            QPointer<QPlainTextEdit> logs = ui->m_Logs;
            FSqlLog.lineAdded = [logs](const QString &line) {
                // Statements may be logged from a worker: the memo is written
                // on the main thread.
                QMetaObject::invokeMethod(
                    logs, [logs, line] {
                        if (logs)
                            logs->appendPlainText(line);
                    },
                    Qt::QueuedConnection);
            };
        }
        helper->AttachLog(&FSqlLog);
        vq::db::TakeReadOnlyFiles(); // what earlier starts or the last user met
        helper->Start();
        helper->Update();
        FDatabaseReady = true;
        CloseInterruptedGreetings(*helper);
        WriteKeptAnswers(*helper);
        // Files that can be read but not written (a full disk, a folder the
        // user may not write) show their records; the user hears once why
        // nothing he changes or sends can be kept.
        if (const QStringList readOnly = vq::db::TakeReadOnlyFiles(); !readOnly.isEmpty())
            ShowInfoBox(u"以下数据库文件只能读取：\r\n"_s + readOnly.join(u"\r\n"_s),
                        AppTitle);
    } catch (const vq::db::EDBError &e) {
        failure = e.message();
    } catch (const std::exception &e) {
        failure = QString::fromLocal8Bit(e.what());
    }
    // A damaged file is said at the login, naming what still works, not
    // first at a refused send or an empty history. A start it failed says
    // it in the same box, at once; after a start that went well the check
    // runs on a worker, so that the window keeps answering meanwhile.
    if (FDamageCheckStop)
        *FDamageCheckStop = true; // an earlier login's check says nothing now
    ++FDamageCheckId;
    if (FDatabaseReady) {
        CheckDamageOnAWorker();
        return;
    }
    const QStringList damaged = vq::db::TVqDBHelper::Instance()->DamagedFiles(DamageCheckMs);
    const QString startFailure = DatabaseStartMessage(failure);
    if (damaged.isEmpty())
        ShowInfoBox(startFailure, AppTitle);
    SayDamagedFilesOffering(damaged, startFailure);
}

void TVqMainForm::SayDamagedFilesOffering(const QStringList &damaged, const QString &startFailure)
{
    if (SayDamagedFiles(damaged, startFailure))
        QMetaObject::invokeMethod(this, [this] { mi_CardsRestoreClick(); }, Qt::QueuedConnection);
}

// The check looks at the files through connections of the worker's own; it
// ends early when the program stops its workers or a later login starts
// its own check. Its result reaches the window on the main thread, and is
// dropped there when the window is gone or another login came meanwhile.
void TVqMainForm::CheckDamageOnAWorker()
{
    auto stop = std::make_shared<std::atomic<bool>>(false);
    FDamageCheckStop = stop;
    const QStringList paths = vq::db::TVqDBHelper::Instance()->DatabaseFiles();
    QPointer<TVqMainForm> self(this);
    const int id = FDamageCheckId;
    if (!TUTParasiticThread::Create(
        {[self, id, paths, stop] {
            const QStringList damaged = vq::db::TVqDBHelper::DamagedAmong(
                paths, DamageCheckMs, [stop] { return *stop || vq::WorkersStopping(); });
            if (damaged.isEmpty() || *stop)
                return;
            // The box waits for the user on the window's own turn: the worker
            // ends here rather than hold the closing up behind it.
            vq::SyncToMainThread([self, id, damaged] {
                if (self && self->FDamageCheckId == id)
                    QMetaObject::invokeMethod(
                        self.data(),
                        [self, id, damaged] {
                            if (self && self->FDamageCheckId == id)
                                self->SayDamagedFilesOffering(damaged, {});
                        },
                        Qt::QueuedConnection);
            });
        }},
        {}))
        TellWorkerNotStarted();
}

void TVqMainForm::ShowDefaultBrowser(const QString &title, const QString &filter, const QString &extraFields,
                                     bool bookReplaced)
{
    if (!m_defaultBrowser) {
        m_defaultBrowser = vq::shell::CreateCardListBrowser(this);
        FSendPages->SmsSender(m_defaultBrowser->Widget());
    }
    // The page takes its place in the page area even when a load below
    // fails (a database that cannot be written or read): left undocked it
    // would lie over the menu, the tool bar and the group tree.
    auto dock = qScopeGuard([this] {
        QWidget *page = m_defaultBrowser->Widget();
        DockPage(page, m_defaultBrowser->GroupTree());
        FSkinData->AddNestForm(this, page);
    });
    m_defaultBrowser->SetTitle(title);
    if (!extraFields.isEmpty())
        m_defaultBrowser->AppendDisplayFields(extraFields);
    // The tree is counted on a worker (a large book holds the window's
    // thread a while) and the list loads meanwhile. A tree that cannot be
    // read is said once it fails, unless the start has told the databases'
    // failure already.
    QPointer<TVqMainForm> self(this);
    m_defaultBrowser->LoadGroupTree(bookReplaced, [self](const QString &error) {
        if (self && self->FDatabaseReady)
            ShowInfoBox(error, AppTitle);
    });
    m_defaultBrowser->Load(filter);
}

void TVqMainForm::DockPage(QWidget *page, QWidget *navigateBar)
{
    if (navigateBar) {
        page->setProperty("navigateBar", QVariant::fromValue<QObject *>(navigateBar));
        if (navigateBar->parentWidget() != ui->p_NavigateBars) {
            navigateBar->setParent(ui->p_NavigateBars);
            ui->p_NavigateBars->layout()->addWidget(navigateBar);
            // no longer inside the page: it goes with it
            connect(page, &QObject::destroyed, navigateBar, [navigateBar] { delete navigateBar; });
        }
    }
    if (ui->p_Pages->indexOf(page) < 0)
        ui->p_Pages->addWidget(page);
    ui->p_Pages->setCurrentWidget(page);
    ShowNavigateBarOf(page);
}

void TVqMainForm::ShowNavigateBarOf(QWidget *page)
{
    // Every docked bar is a direct child of the pane; only the current
    // page's is shown, so a history view's dates replace the group tree.
    QObject *bar = page ? page->property("navigateBar").value<QObject *>() : nullptr;
    const auto children = ui->p_NavigateBars->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children)
        if (child->property("dockedBar").toBool() || child == bar) {
            child->setProperty("dockedBar", true);
            child->setVisible(child == bar);
        }
}

void TVqMainForm::NavigateWebPanels()
{
    // The first login gives both panels their page; later ones leave them.
    auto navigate = [](QTextBrowser *browser, const QString &location) {
        if (!browser->property("location").toString().isEmpty() || location.isEmpty())
            return;
        browser->setProperty("location", location);
        const QUrl url = QUrl::fromUserInput(location);
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile())
            browser->setHtml(u"<body style='margin:0px;border:none;background-color:#D5DEF2'>"
                             "<img src='%1' width='100%'></body>"_s.arg(url.toString()));
    };
    navigate(ui->Wb_Broadcast2, AppPath + u"images/1.gif"_s);
    navigate(ui->WebBrowser1, GameNotifyUrl);
}

void TVqMainForm::HolidayCheck()
{
    HolidayCheck(QDate::currentDate());
}

void TVqMainForm::HolidayCheck(const QDate &today)
{
    if (!SystemConfig.bAutoMind)
        return;
    const QString lunar = vq::LunarFestivalName(today);
    const QString solar = vq::SolarFestivalName(today.month(), today.day());
    if (!lunar.isEmpty() || !solar.isEmpty())
        ShowPopUpInfo(u"节日提醒"_s, lunar + u" "_s + solar);
}

void TVqMainForm::ShowPopUpInfo(const QString &title, const QString &text)
{
    ::ShowPopUpInfo(FNotifier, title, text, QDate::currentDate());
}

// ---------------------------------------------------------------------------
// Online and offline

void TVqMainForm::ActionChangeStateExecute()
{
    if (ConnectState != u"联机"_s) {
        ConnectState.clear();
        vq::shell::ExecLoginDialog(this);
        if (ConnectState == u"联机"_s) {
            ui->ActionChangeState->setText(u"下线"_s);
            // the header no longer says offline while the balances are asked
            ShowUserInfo();
            AfterLogin();
        } else {
            ui->ActionChangeState->setText(u"上线"_s);
        }
    } else {
        ConnectState = u"脱机"_s;
        CurrentPassword = QString();
        ui->ActionChangeState->setText(u"上线"_s);
        UserInfo.clear();
        // nothing asked while online fills the header in afterwards, not
        // even the request asked last
        FUserInfoCut = FUserInfoAsked;
        ShowUserInfo();
        ui->pb_SmsInfo->update();
    }
    WriteStatePanel();
}

// ---------------------------------------------------------------------------
// Background work

void TVqMainForm::TimerRun()
{
    t_Task->setInterval(vq::shell::Timings().taskMs);
    if (ConnectState == u"联机"_s)
        t_Task->start();
    else
        t_Task->stop();
}

std::atomic<quint64> TVqMainForm::FUserInfoAsked{0};

void TVqMainForm::GetUserInfoBegin()
{
    QPointer<TVqMainForm> self(this);
    if (vq::IsMainThread()) {
        if (!TUTParasiticThread::Create({[self] { FetchUserInfo(self); }}, {}))
            TellWorkerNotStarted();
    } else
        FetchUserInfo(self);
}

void TVqMainForm::FetchUserInfo(QPointer<TVqMainForm> self)
{
    // Worker side: the window is touched only on the main thread, and only
    // while it still exists.
    // Numbered before the state is looked at: going offline after the look
    // still finds this request asked, and its answer dropped.
    const quint64 asked = ++FUserInfoAsked;
    if (CurrentUser().isEmpty())
        return;
    const vq::NameValueList reply = vq::shell::Invoke(vq::pages::GetInfo, vq::requests::GetInfo());
    if (reply.value(u"result"_s) != u"0"_s)
        return;
    const QStringList lines = reply.lines();
    vq::SyncToMainThread([self, lines, asked] {
        if (self)
            self->GetUserInfoEnd(lines, asked);
    });
}

void TVqMainForm::GetUserInfoEnd(const QStringList &lines, quint64 asked)
{
    // An answer to an earlier request that comes after a later one's holds
    // the balances before the later one's job: the header keeps the later.
    // An answer to a request asked before the program went offline is
    // dropped too, offline and after coming back alike; offline the header
    // takes no balances at all.
    ++FUserInfoAnswers;
    if (asked < FUserInfoShown || asked <= FUserInfoCut || ConnectState != u"联机"_s)
        return;
    FUserInfoShown = asked;
    const vq::NameValueList reply = vq::NameValueList::fromLines(lines);
    UserInfo.setValue(vq::userinfo::CompanyName, reply.value(u"cname"_s));
    UserInfo.setValue(vq::userinfo::SmsBalance, reply.value(u"b1"_s));
    UserInfo.setValue(vq::userinfo::MmsBalance, reply.value(u"b3"_s));
    ShowUserInfo();
}

void TVqMainForm::GetSmsInfoEnd(const QString &state)
{
    UserInfo.setValue(vq::userinfo::ChannelState, state);
    ui->pb_SmsInfo->update();
}

// ---------------------------------------------------------------------------
// Services of the pages and browsers

int TVqMainForm::CheckDBThreadStat()
{
    return vq::db::CheckDBThreadStat(FDBStart.get());
}

void TVqMainForm::SetDBStart(std::shared_ptr<vq::db::TDBThread> thread)
{
    // Nothing runs against databases that did not start.
    if (!FDatabaseReady)
        return;
    FDBStart = std::move(thread);
    if (!FDBStart)
        return;
    // Emptied on the main thread when it ends, so the next start test sees
    // that none runs.
    vq::db::TDBThread *raw = FDBStart.get();
    connect(raw, &QThread::finished, this, [this, raw] {
        if (FDBStart.get() == raw)
            FDBStart.reset();
    }, Qt::QueuedConnection);
    FDBStart->PollInterval = vq::shell::Timings().queuePollMs;
    FDBStart->Start();
}

void TVqMainForm::StartDBThreadIfIdle()
{
    if (CheckDBThreadStat() == 1)
        return;
    SetDBStart(std::make_shared<vq::db::TDBThread>(QueuedMessagesQuery));
}

void TVqMainForm::ReloadDefaultGroupTree()
{
    if (!m_defaultBrowser)
        return;
    m_defaultBrowser->ReloadGroupTree();
    // what changed the groups (numbers saved into one, an import) shows in
    // the list too, with its filter
    m_defaultBrowser->Load(m_defaultBrowser->Filter());
}

void TVqMainForm::ShowBirthdayResult(const QString &yangLiBetween, const QString &yinLiBetween,
                                     const QString &yangYin)
{
    FYangLiBetween = yangLiBetween;
    FYinLiBetween = yinLiBetween;
    FYangYin = yangYin;
    if (!FDatabaseReady)
        return;
    ShowDefaultBrowser(u"通讯录"_s, yangYin == u"1"_s ? yinLiBetween : yangLiBetween, {});
}

void TVqMainForm::AddNestForm(QWidget *parent, QWidget *nested)
{
    FSkinData->AddNestForm(parent, nested);
}
