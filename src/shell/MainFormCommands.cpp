// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's menu and tool-bar commands: the account dialogs and the
// balance query, the settings forms, reports, the phrase update, the debug
// panel, and the windows of the other libraries through their openers.
#include "ui_MainForm.h"
#include "ui_ui_MainForm.h"

#include "OutsideStart.h"
#include "ProgramFolder.h"
#include "ShellWindows.h"
#include "db_Access.h"
#include "db_Base.h"
#include "db_Schema.h"
#include "db_Vorqline.h"
#include "ui_Base.h"
#include "ui_Complain.h"
#include "ui_CountBrowser.h"
#include "ui_PasswordChange.h"
#include "ui_ServiceWait.h"
#include "ui_SystemForm.h"
#include "ui_Warn.h"
#include "ut_SmsClient.h"
#include "ut_Vorqline.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QShortcut>

using namespace Qt::StringLiterals;

using vq::shell::OpenShellWindow;
using vq::shell::ShellWindow;

namespace {

// Runs a command whose database statements may fail: the failure is shown,
// statements already run stay.
template<typename F>
void guarded(F &&command)
{
    // EDBError has its own branch because its message() is already a QString; the text of other
    // exceptions is taken as local 8-bit.
    try {
        command();
    } catch (const vq::db::EDBError &e) {
        ShowInfoBox(e.message());
    } catch (const std::exception &e) {
        ShowInfoBox(QString::fromLocal8Bit(e.what()));
    }
}

void startCalculator()
{
    // The names are tried in order and the first program that starts ends the search, so the
    // message appears only when none of them could be started.
    for (const char *name : {"gnome-calculator", "kcalc", "galculator", "qalculate-gtk", "mate-calc", "xcalc"}) {
        if (vq::platform::StartOutside({.program = QString::fromLatin1(name)}))
            return;
    }
    ShowInfoBox(u"系统中没有找到计算器程序,请先安装一个计算器(如 gnome-calculator 或 kcalc)。"_s, u"计算器"_s);
}

void viewManual()
{
    // Opening is tried first and the cause is looked for only after it failed: either the manual
    // is not in the program folder, or it is there and nothing could open it.
    const QString manual = AppPath + u"用户手册.chm"_s;
    if (OpenHelpFile(manual))
        return;
    if (!QFileInfo::exists(vq::platform::nativePath(manual)))
        ShowInfoBox(u"没有找到用户手册: "_s + QDir::toNativeSeparators(vq::platform::nativePath(manual)), u"帮助"_s);
    else
        ShowInfoBox(u"系统中没有可以打开用户手册(.chm)的程序,请先安装一个 CHM 阅读器(如 xchm 或 kchmviewer)。"_s,
                    u"帮助"_s);
}

} // namespace

// Connects the actions to their handlers. The handlers run long after this method has returned, so
// the lambdas stored in connections hold their values by copy and reach the window through `this`.
void TVqMainForm::WireCommands()
{
    // every command of the menus and tool bars: what it throws (a statement
    // the database refuses, a damaged file) is shown and the window goes on
    auto on = [this](QAction *action, auto handler) {
        // A member function needs the window it is called on, while a lambda already carries what
        // it needs. The choice is made at compile time, since each form of ShowingErrors accepts
        // just one of the two.
        if constexpr (std::is_member_function_pointer_v<decltype(handler)>)
            connect(action, &QAction::triggered, this, ShowingErrors(this, handler));
        else
            connect(action, &QAction::triggered, this, ShowingErrors(handler));
    };
    auto opens = [this, on](QAction *action, ShellWindow window) {
        on(action, [this, window] { OpenShellWindow(window, this); });
    };
    on(ui->mi_AccountQuery, &TVqMainForm::mi_AccountQueryClick);
    on(ui->mi_AccountChgPwd, [this] {
        TPassWordChangeForm dialog(this);
        dialog.exec();
    });
    on(ui->ActionComplain, [this] {
        TVqComplain dialog(this);
        dialog.exec();
    });
    on(ui->N1, [this] { TForm2::Edit(this); });
    on(ui->mi_system, [this] { TVqSystemForm::ShowPage(nullptr, false); });
    on(ui->mi_DateClear, [this] { TVqSystemForm::ShowPage(nullptr, true); });
    on(ui->mi_CardsBackup, &TVqMainForm::mi_CardsBackupClick);
    on(ui->mi_CardsRestore, &TVqMainForm::mi_CardsRestoreClick);
    on(ui->mi_CompactRepair, &TVqMainForm::mi_CompactRepairClick);
    on(ui->mi_CardsSync, &TVqMainForm::mi_CardsSyncClick);
    on(ui->mi_Download, &TVqMainForm::mi_DownloadClick);
    on(ui->N2, &TVqMainForm::N2Click);
    // This is a push button with a clicked signal, so it cannot go through `on`, which expects a
    // QAction.
    connect(ui->p_Debug, &QPushButton::clicked, this, ShowingErrors(this, &TVqMainForm::p_DebugClick));
    on(ui->mi_NotePad, [] { startCalculator(); });
    on(ui->ActionViewManual, [] { viewManual(); });
    // Triggers the menu's action instead of opening the window itself, so both entries share the
    // handler connected further down.
    on(ui->ActionSmsHistory, [this] { ui->mi_SmsHistoryBrowse->trigger(); });

    // Sends by month of this year or by day of this month, with a "合计" row.
    auto sendReport = [this](const QString &title, const QString &group, const QString &label,
                             const QString &condition) {
        // SUM(1) counts the rows, and iif adds 1 for each result ending in "成功": three sends with
        // two successes give 3 and 2.
        const QString n = u"SUM(1) as 数量"_s, s = u"SUM(iif(right(发送结果, 2) = '成功', 1, 0)) as 成功数量"_s;
        // The first half gives one row per period, the second a single total row. Both repeat the
        // same condition, so the total covers exactly the periods listed. Without a "group by",
        // the second half returns its row even when nothing matches, with null sums.
        ShowReport(title,
                   u"select "_s + group + u" as "_s + label + u", "_s + n + u", "_s + s
                       + u" from 短信发送表 as t1 where "_s + condition + u" group by "_s + group
                       + u" union select '合计' as "_s + label + u", "_s + n + u", "_s + s
                       + u" from 短信发送表 where "_s + condition,
                   vq::db::TVqDBHelper::Instance()->Logs());
    };
    // mid() counts from 1, so on a time that begins with yyyy-MM-dd the first 4 characters are the
    // year, 7 reach to the month and 10 to the day. This report groups by 7 and filters by 4. The
    // current year is read when the command runs, not when it is wired.
    on(ui->mi_CountMonthSms, [sendReport] {
        sendReport(u"短信发送(本年)月统计报表"_s, u"mid(提交时间, 1, 7)"_s, u"月份"_s,
                   u"mid(提交时间, 1, 4) = \""_s + QString::number(QDate::currentDate().year()) + u'"');
    });
    // Groups by the full day and keeps the rows whose first 7 characters equal the current
    // yyyy-MM.
    on(ui->mi_CountDaySms, [sendReport] {
        sendReport(u"短信发送(本月)日统计报表"_s, u"mid(提交时间, 1, 10)"_s, u"日期"_s,
                   u"mid(提交时间, 1, 7) = \""_s + QDate::currentDate().toString(u"yyyy-MM"_s) + u'"');
    });
    // Follows the pattern of the send reports, but counts the contacts by entry month and
    // therefore runs on Data() instead of Logs().
    on(ui->mi_CardsCount, [this] {
        const QString m = u"mid(录入时间, 1, 7)"_s;
        const QString c = u"mid(录入时间, 1, 4)=\""_s + QString::number(QDate::currentDate().year()) + u'"';
        ShowReport(u"名片录入月统计报表"_s,
                   u"select "_s + m + u" as 月份, count(1) as 数量 from 名片信息表 where "_s + c + u" group by "_s
                       + m + u" union select '合计' as 月份, sum(1) as 数量 from 名片信息表 where "_s + c,
                   vq::db::TVqDBHelper::Instance()->Data());
    });

    // A cancelled file dialog returns an empty name, and no window is opened then.
    on(ui->N15, [this] {
        const QString file = vq::GetOpenFileName(this, u"历史发送记录查看"_s, DataPath, u"Access文件(*.mdb)"_s);
        if (!file.isEmpty())
            OpenShellWindow(ShellWindow::ArchiveHistory, this, file);
    });
    opens(ui->ActionImpCards, ShellWindow::ImportCards);
    opens(ui->ActionSearchCard, ShellWindow::CardSearch);
    opens(ui->mi_SmsHistoryBrowse, ShellWindow::SmsHistory);
    opens(ui->mi_MmsHistory, ShellWindow::MmsHistory);
    opens(ui->mi_SmsHistorySearch, ShellWindow::SmsSentSearch);
    opens(ui->mi_MmsSerarch, ShellWindow::MmsSentSearch);
    // the inbox is modal: once the user has looked and closed it, the
    // new-message signal ends
    on(ui->N3, [this] {
        OpenShellWindow(ShellWindow::Inbox, this);
        if (smsshow->isActive())
            EndNewMessageSignal();
    });
    opens(ui->mi_AutoRecord, ShellWindow::AutoRecords);
    opens(ui->ActionRepeatSend, ShellWindow::RepeatSend);
    opens(ui->mi_PhraseBrowse, ShellWindow::PhraseBrowse);
    opens(ui->mi_PhraseSearch, ShellWindow::PhraseSearch);
    opens(ui->mi_PhraseNew, ShellWindow::PhraseNew);
    opens(ui->mi_BirthDayMind, ShellWindow::BirthdayRemind);
    opens(ui->mi_Search, ShellWindow::BirthdaySearch);
    opens(ui->N14, ShellWindow::ClearSmsPage);
    // "清空" stays out of the menu, but its Ctrl+D empties the SMS page: a
    // hidden action's own shortcut is off, so the window holds it.
    auto *clearPage = new QShortcut(ui->N14->shortcut(), this);
    clearPage->setObjectName(u"ClearSmsPageShortcut"_s);
    // Goes through the action, so the key and the command share one handler. The key itself was
    // copied from the action above; a shortcut given to the action later would not reach this
    // object.
    connect(clearPage, &QShortcut::activated, ui->N14, &QAction::trigger);
    opens(ui->ActionNewGroup, ShellWindow::NewGroup);
    opens(ui->ActionNewCard, ShellWindow::NewCard);
}

// ---------------------------------------------------------------------------
// Account

void TVqMainForm::mi_AccountQueryClick()
{
    // offline there is no password to post with: the service would call it
    // wrong
    if (ConnectState != u"联机"_s) {
        ShowInfoBox(u"必须上线!"_s, u"查询余额"_s);
        return;
    }
    const vq::NameValueList reply = vq::InvokeServiceWaiting(vq::pages::Query, vq::requests::Query());
    // Any "result" other than "0" counts as a refusal, and the service's own description is shown
    // as the reason.
    if (reply.value(u"result"_s) != u"0"_s) {
        ShowInfoBox(u"查询余额失败: "_s + reply.value(u"description"_s));
        return;
    }
    const QString text = u"剩余短信条数为: "_s + reply.value(u"balance"_s);
    SetStatusPanelText(1, text);
    ShowInfoBox(text);
}

// ---------------------------------------------------------------------------
// Reports

void TVqMainForm::ShowReport(const QString &title, const QString &sql, vq::db::TDBDatabaseManager *dm)
{
    auto *report = new TUICountBrowser(this);
    report->setObjectName(u"CountBrowser"_s);
    report->Title = title;
    // The report loads before it joins the pages. If the statement fails, the report is deleted
    // and the page the user was on stays current.
    try {
        report->Load(sql, dm);
    } catch (const vq::db::EDBError &e) {
        delete report;
        ShowInfoBox(e.message());
        return;
    }
    ui->p_Pages->addWidget(report);
    ui->p_Pages->setCurrentWidget(report);
    AddNestForm(this, report);
}

// ---------------------------------------------------------------------------
// Phrases

bool TVqMainForm::PhraseGroupExists(const QString &category)
{
    // The category comes from the service's reply, so it is quoted before it goes into the
    // statement.
    QStringList counts;
    vq::db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess()->ReadColumns(
        u"select count(1) as 数量 from 常量信息表 where 隶属目录="_s + vq::db::QuotedStr(u"短语分类"_s)
            + u" and 常量取值="_s + vq::db::QuotedStr(category),
        {&counts});
    // value(0) yields an empty string when no row was read, and toInt() makes that 0, so a missing
    // count reads as "no such group".
    return counts.value(0).toInt() > 0;
}

// Asks the service for phrases newer than this user's last update, stores them after a
// confirmation, and records the new time last. Each early return leaves the old time in place, so
// the next update asks from the same point again.
void TVqMainForm::N2Click()
{
    guarded([this] {
        // The time is kept per user, so an update by one account does not hide new phrases from
        // another.
        const QString from = ReadClientString(ClientIni::UserPraseDate, CurrentUser());
        auto data = vq::db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess();
        QStringList categories;
        data->ReadColumns(u"select 常量取值 from 常量信息表 where 隶属目录 = '短语分类' order by 常量取值, 排列次序"_s,
                          {&categories});
        const vq::NameValueList reply = vq::InvokeServiceWaiting(vq::pages::Phrases, vq::requests::Phrases(from));
        if (reply.value(u"result"_s) != u"0"_s) {
            ShowInfoBox(reply.value(u"description"_s));
            return;
        }
        const int count = reply.intValue(u"count"_s);
        if (count == 0) {
            ShowInfoBox(u"没有新短语!"_s);
            return;
        }
        // The phrases are already in the reply at this point; declining only keeps them from being
        // stored.
        if (!ShowConfirmBox(u"有"_s + QString::number(count) + u"条新的短语，确定要下载吗"_s, u"短语更新"_s))
            return;
        for (const QString &item : vq::ReplyItems(reply)) {
            // An item is the category, a tab, the phrase, one separator character and a
            // 19-character time. Items without a tab, or too short to hold separator and time, are
            // skipped.
            const qsizetype tab = item.indexOf(u'\t');
            if (tab < 0 || item.size() < 20)
                continue;
            const QString category = item.left(tab);
            const QString time = item.right(19);
            // Cuts off the category with its tab in front and the last 20 characters behind. For
            // the category "A" and the phrase "Hi", the size is 24 and the tab stands at 1, so the
            // length is 24 - 20 - 1 - 1 = 2. The lower bound matters for a 20-character item
            // starting with a tab: its length would be -1, which mid() takes as "up to the end".
            const QString phrase = item.mid(tab + 1, qMax<qsizetype>(0, item.size() - 20 - tab - 1));
            data->ExecuteNonQuery(u"insert into 短语信息表(所属类别,短语内容,录入时间) values("_s
                                  + vq::db::QuotedStr(category) + u',' + vq::db::QuotedStr(phrase) + u','
                                  + vq::db::QuotedStr(time) + u')');
            // The table is asked again for each stored phrase, so the check also sees groups that
            // came into it during the loop.
            if (!PhraseGroupExists(category))
                vq::db::TVqDBHelper::AddGroup(u"短语分类"_s, category, categories);
        }
        ShowInfoBox(u"更新完成"_s);
        // Written after the whole loop: if a statement throws, guarded shows the error and the old
        // time remains.
        WriteClientString(ClientIni::UserPraseDate,
                          QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s), CurrentUser());
    });
}

// ---------------------------------------------------------------------------
// Debug panel

void TVqMainForm::p_DebugClick()
{
    // The text is taken before the command starts and runs against the address book database, not
    // the logs.
    const QString sql = ui->m_Sqls->toPlainText();
    guarded([this, &sql] {
        auto access = vq::db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess();
        access->Logs = &FSqlLog;
        // The word "select" anywhere in the text, in upper or lower case, picks the query path,
        // whose rows appear one per line with tabs between the columns. Other text runs as a
        // statement without rows.
        if (sql.toLower().contains(u"select"_s)) {
            // The rows arrive through a callback, so the log box is held by a guarded pointer:
            // should it be destroyed meanwhile, later rows are dropped instead of written to a
            // dead widget.
            QPointer<QPlainTextEdit> logs = ui->m_Logs;
            access->ExecuteQuery(sql, [logs](void *, const QStringList &row) {
                if (logs)
                    logs->appendPlainText(row.join(u'\t'));
                return true;
            });
        } else {
            access->ExecuteNonQuery(sql);
        }
    });
}
