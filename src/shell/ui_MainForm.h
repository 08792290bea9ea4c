// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's one main window: tool bar and account header, menus, the
// navigation pane beside the page area, the status bar. Its creation logs the
// user in (login dialog or automatic login) and runs the after-login work;
// every other window is opened from it.

#include "ReceiveSpool.h"
#include "ShellParts.h"
#include "ShellServices.h"
#include "db_Schema.h"

#include <QColor>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

class QAction;
class QDialog;
class QLabel;
class QMenu;
class QSoundEffect;
class QToolButton;
class QUrl;
class TNotifyPopUp;

namespace vq {
class TUITimer;
}

namespace Ui {
class TVqMainForm;
}

namespace vq::db {
class TDBThread;
class TVqDBHelper;
class TDBDatabaseManager;
}

namespace vq::shell {
struct UpdateOffer;
}

namespace vq {
class NameValueList;
}

class TVqMainForm : public QMainWindow, public vq::IMainFormServices
{
public:
    // Builds the window and runs the login and after-login work (FormCreate)
    // before it returns; the window is not shown yet.
    explicit TVqMainForm(QWidget *owner = nullptr);
    ~TVqMainForm() override;

    std::unique_ptr<Ui::TVqMainForm> ui;

    // The login was cancelled at start: the program ends without showing
    // the window.
    bool TerminateRequested() const { return FTerminate; }
    // FormClose asked for the power-off; the main routine runs it after the
    // closing steps have saved the settings.
    bool PowerOffRequested() const { return FPowerOff; }
    // Answers of the account request handled so far: shown in the header,
    // or left out as older than the one shown.
    int UserInfoAnswers() const { return FUserInfoAnswers; }

    bool LoginToService(const QString &user, const QString &password);
    void AfterLogin();
    // `bookReplaced`: the databases started again (a login), so the groups
    // the tree shows may be another book's and go at once.
    void ShowDefaultBrowser(const QString &title, const QString &filter, const QString &extraFields,
                            bool bookReplaced = false);
    // Shows a page (a browser or history view) in the page area and its
    // navigation bar, when it has one, in the navigation pane; the pane shows
    // the bar of whichever page is current.
    void DockPage(QWidget *page, QWidget *navigateBar = nullptr);
    void HolidayCheck();
    void HolidayCheck(const QDate &today);
    void ShowPopUpInfo(const QString &title, const QString &text) override;

    // Splash: modal until LogoDelay ms have passed or it is clicked.
    void ShowLogo();
    void CloseLogo(QObject *sender);
    QDialog *Logo() const { return FLogo; }

    void RefreshSkin();
    void SetSkin(const QString &fileName);
    void FindAllSkin(QMenu *parent, const QString &folder);
    QMenu *AddMenu(QMenu *parent, const QString &caption);
    QAction *AddSkinMenu(QMenu *parent, const QString &caption, const QString &relativeFile);
    void MyMenuClick(QAction *item);
    vq::shell::ISkinData *SkinData1() const { return FSkinData.get(); }

    // Starts the background work after an online login; TimerRun switches
    // t_Task on exactly while online.
    void CheckUpdate();
    void TimerRun();
    QTimer *t_Task = nullptr;
    QTimer *smstime = nullptr;
    QTimer *smsshow = nullptr;

    // After-login fetchers and the update check (MainFormFetchers.cpp).
    static void GetUrlsBegin();
    static void GetSmsInfoBegin(QPointer<TVqMainForm> self);
    static void GetSmsBroadcastBegin(QPointer<TVqMainForm> self);
    static void BirthdayRemaind(QPointer<TVqMainForm> self);
    static void SmsReceiveAuto(QPointer<TVqMainForm> self);
    static void SmsRemaid();
    static void GetSmsLogoBmp();
    static void GetUpdate(QPointer<TVqMainForm> self);
    void GetSmsBroadcastEnd(const QString &info);
    void GetBirdaycard(int days);
    void ActionUpdateExecute();

    // Task timer and greetings (MainFormTimers.cpp).
    void t_TaskTimer();
    int GetBirthdayMobiles();
    // `markYear`: the year whose birthday is greeted (0: this year); a
    // birthday early next year, greeted in December, counts for next year.
    void AddBirthdaySms(int days, const QStringList &numbers, const QString &content, const QString &sendTime,
                        const QStringList &names, int markYear = 0);
    void SentHolidaySms();
    // Starts the scheduled-message thread with `query` when none runs.
    void StartSender(const QString &query);
    // Whether "SMS记录表" holds a message waiting to be posted (处理状态 0).
    bool QueuedMessagesWaiting();
    // What send jobs could not write into their rows, written on a worker
    // when there is any (vq::db::TVqSendLedger::RetryUnwritten).
    static void WriteKeptAnswersSoon();

    // Receiving (MainFormReceive.cpp).
    void smstimeTimer();
    void ReceiveMessage();
    void smsshowTimer();
    void AutoReceive();
    // Queues the answer to a received text, to leave at `at`.
    void SendResponse(const QString &number, const QString &text, const QString &at);
    void ActionReceiveExecute();
    struct ReceiveState
    {
        int popupShown = 0;
        int soundState = 0;
        int autoReceiveState = 0;
        int answerState = 0;
    };
    const ReceiveState &RecvState() const { return FRecvState; }
    bool Receiving() const { return FReceiving || FStoringReceived; }

    // The online/offline switch of the tool bar and menu.
    void ActionChangeStateExecute();
    void mi_ViewLogsClick();

    // Menu and tool-bar commands (MainFormCommands.cpp, MainFormBackup.cpp).
    void mi_AccountQueryClick();
    void mi_CardsBackupClick();
    void mi_CardsRestoreClick();
    void mi_CompactRepairClick();
    void mi_CardsSyncClick();
    void mi_DownloadClick();
    void N2Click();
    void p_DebugClick();
    void ShowReport(const QString &title, const QString &sql, vq::db::TDBDatabaseManager *dm);
    // Compacts one database file; false on any failure, with why in
    // `failure` (the file and the cause).
    static bool CompactDatabase(const QString &file, const QString &password, QString *failure = nullptr);
    static bool PhraseGroupExists(const QString &category);
    // Copies "data.mdb" of the per-user folder to `file` as a consistent
    // snapshot (also while connections hold it); raises EDBError.
    static void BackupAddressBook(const QString &file);

    // Status bar panel 0..3.
    QString StatusPanelText(int index) const;
    void SetStatusPanelText(int index, const QString &text);

    vq::shell::ICardListBrowser *FDefaultBrowser() const { return m_defaultBrowser.get(); }
    bool DatabaseReady() const { return FDatabaseReady; }
    vq::shell::ISendPages *SendPages() const { return FSendPages.get(); }
    TNotifyPopUp *Notifier() const { return FNotifier; }
    QToolButton *ToolButton(QAction *action) const;
    QAction *SeparatorLeftOf(QAction *action) const { return m_separatorLeft.value(action); }

    // Birthday search results (written by the birthday search).
    QString FYangLiBetween;
    QString FYinLiBetween;
    QString FYangYin;
    QStringList FRecvContents;
    QStringList FResponseContents;

    // Main window services of the pages and browsers.
    QWidget *MainWidget() override { return this; }
    int CheckDBThreadStat() override;
    void SetDBStart(std::shared_ptr<vq::db::TDBThread> thread) override;
    void StartDBThreadIfIdle() override;
    void GetUserInfoBegin() override;
    void ReloadDefaultGroupTree() override;
    void ShowBirthdayResult(const QString &yangLiBetween, const QString &yinLiBetween,
                            const QString &yangYin) override;
    void AddNestForm(QWidget *parent, QWidget *nested) override;
    QWidget *DefaultBrowser() override { return m_defaultBrowser ? m_defaultBrowser->Widget() : nullptr; }
    QString YangLiBetween() const override { return FYangLiBetween; }
    QString YinLiBetween() const override { return FYinLiBetween; }
    QString YangYin() const override { return FYangYin; }
    std::shared_ptr<vq::db::TDBThread> DBStart() const { return FDBStart; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ShowNavigateBarOf(QWidget *page);
    void FormCreate();
    void SetLocaleFormats();
    void BuildToolBar();
    QAction *AddToolButton(QAction *action);
    QAction *AddToolSeparator(int width);
    QAction *AddDropDownToolButton(QAction *action, QMenu *menu);
    void ApplyBranding();
    void WireMenus();
    void WireCommands();
    void ReloadAddressBook();
    void WriteStatePanel();
    void WriteDatePanel();
    void StartDatabases();
    void CheckDamageOnAWorker();
    void SayDamagedFilesOffering(const QStringList &damaged, const QString &startFailure);
    static void CloseInterruptedGreetings(vq::db::TVqDBHelper &databases);
    static void WriteKeptAnswers(vq::db::TVqDBHelper &databases);
    void NavigateWebPanels();
    static void FetchUserInfo(QPointer<TVqMainForm> self);
    void GetUserInfoEnd(const QStringList &reply, quint64 asked);
    void GetSmsInfoEnd(const QString &state);
    struct HeaderPiece
    {
        QString piece;
        QColor colour;
        int offset;
    };
    QList<HeaderPiece> UserInfoPieces() const;
    void ShowUserInfo();
    void pb_UserInfoPaint();
    void pb_SmsInfoPaint();
    void WireBackgroundWork();
    static void RunUpdater(const vq::shell::UpdateOffer &offer);
    void OpenBroadcastLink(const QUrl &url);
    void ReceiveMessageEnd(const vq::NameValueList &reply);
    void AutoReceiveEnd(const vq::NameValueList &reply, bool spooled);
    static bool SpoolReceived(const QString &userDataPath, const vq::NameValueList &reply, bool automatic);
    struct StoreResult
    {
        int stored = 0;        // rows new in "短信接收表"
        bool answered = false; // answers queued
        bool failed = false;   // what is left stays in the spool
    };
    StoreResult StoreReceived(const QList<vq::shell::ReceivedItem> &unspooled, bool fromUser);
    void StoreLeftReceived();
    static QHash<QString, QString> OwnerNames();
    void EndNewMessageSignal();
    void PlayMessageSound();
    void StopMessageSound();

    std::unique_ptr<vq::shell::ISkinData> FSkinData;
    std::unique_ptr<vq::shell::ICardListBrowser> m_defaultBrowser;
    std::unique_ptr<vq::shell::ISendPages> FSendPages;
    TNotifyPopUp *FNotifier = nullptr;
    std::shared_ptr<vq::db::TDBThread> FDBStart;
    vq::db::TDBLogList FSqlLog;
    QPointer<QDialog> FLogo;
    QMenu *pm_New = nullptr;
    QList<QLabel *> m_panels;
    QHash<QAction *, QAction *> m_separatorLeft;
    bool FTerminate = false;
    bool FPowerOff = false;
    bool FDatabaseReady = false;
    // The account requests overtake each other (a job's end beside the
    // background's step): the header shows the answer of the latest asked.
    static std::atomic<quint64> FUserInfoAsked;
    quint64 FUserInfoShown = 0;
    // The last request asked before the program went offline.
    quint64 FUserInfoCut = 0;
    int FUserInfoAnswers = 0;
    // The login's damage check on its worker: which login it belongs to, and
    // the flag that cuts it short.
    int FDamageCheckId = 0;
    std::shared_ptr<std::atomic<bool>> FDamageCheckStop;
    bool FPlaced = false;
    ReceiveState FRecvState;
    bool FReceiving = false;
    bool FStoringReceived = false;
    bool FReceiveFaultShown = false;
    bool FGreeting = false;
    bool FQueueResumed = false; // the task timer looked for messages an earlier run queued
    bool FFlash = false;
    QSoundEffect *FSound = nullptr;
    // Writes the date panel anew when the day changes (the windows' clock).
    std::unique_ptr<vq::TUITimer> FDateTimer;
};

// The main window while it exists (the services above are registered with
// vq::SetVqMainForm as well).
extern TVqMainForm *VqMainForm;

namespace vq::shell {

// The date and time formats of the program's own texts. They are set for
// this program only; the user's desktop settings are never rewritten.
struct LocaleFormats
{
    QString shortDate = QStringLiteral("yyyy-MM-dd");
    QString longDate = QStringLiteral("yyyy'年'MM'月'dd'日'");
    QString time = QStringLiteral("HH:mm:ss");
};
const LocaleFormats &ProgramLocaleFormats();

// "yyyy年MM月dd日   农历：<lunar date>" and, on a festival day,
// "[" + lunar festival + " " + solar festival + " ]".
QString DatePanelText(const QDate &date);

// Shows the login dialog modally and frees it: Accepted after a login
// ("联机") or offline use ("脱机"), Rejected otherwise.
int ExecLoginDialog(QWidget *owner);

} // namespace vq::shell
