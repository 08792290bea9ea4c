// SPDX-License-Identifier: GPL-3.0-or-later
// The background work after an online login: one worker of nine steps in a
// fixed order (service addresses, account, channel state, announcement,
// birthdays, reply polling, balance warning, logo, update), and the update
// check on demand. The worker touches the window only through blocking
// hand-offs to the main thread, and only while the window exists.
#include "ui_MainForm.h"
#include "ui_ui_MainForm.h"

#include "Gbk.h"
#include "IniFile.h"
#include "MainFormTimings.h"
#include "Operate.h"
#include "UpdateCheck.h"
#include "db_Access.h"
#include "db_Vorqline.h"
#include "ui_Base.h"
#include "ui_ServiceWait.h"
#include "ut_Base.h"
#include "ut_FileDownLoadThread.h"
#include "ut_SmsClient.h"
#include "ut_Vorqline.h"
#include "ut_Vorqnet.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QUrl>

#include <optional>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

bool Succeeded(const vq::NameValueList &reply)
{
    return reply.value(u"result"_s) == u"0"_s;
}

// Runs `part` on the main thread while the window lives; false when it is
// gone or the program stops its workers (the worker then ends).
bool OnMain(const QPointer<TVqMainForm> &self, const std::function<void(TVqMainForm *)> &part)
{
    bool ran = false;
    const bool handed = vq::SyncToMainThread([&] {
        if (self) {
            part(self.data());
            ran = true;
        }
    });
    if (!handed || !ran)
        throw std::runtime_error("main window gone");
    return true;
}

} // namespace

namespace vq::shell {

vq::NameValueList Invoke(const QString &page, const vq::NameValueList &request)
{
    // Every worker is a thread of its own: what one found lasts its steps.
    thread_local std::optional<vq::NameValueList> serviceAway;
    if (serviceAway)
        return *serviceAway;
    vq::TUTHttpClient hc;
    vq::TVqSmsClient client(&hc);
    vq::NameValueList reply;
    client.InvokeService(page, request, reply);
    if (!reply.value(vq::ReplyUnreachedName).isEmpty() && !vq::IsMainThread())
        serviceAway = reply;
    return reply;
}

std::function<void()> BeforeStoringReceived;

bool InvokeInBackground(const QString &page, const vq::NameValueList &request,
                        std::function<void(const vq::NameValueList &)> done,
                        std::function<void(const vq::NameValueList &)> first)
{
    return TUTParasiticThread::Create({[page, request, done, first] {
                                          const vq::NameValueList reply = Invoke(page, request);
                                          if (first)
                                              first(reply);
                                          vq::SyncToMainThread([&] { done(reply); });
                                      }},
                                      {}) != nullptr;
}

int WholeNumber(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        throw std::invalid_argument("'" + text.toStdString() + "' is not a valid integer value");
    return value;
}

} // namespace vq::shell

void TVqMainForm::CheckUpdate()
{
    QPointer<TVqMainForm> self(this);
    // Each step is its own method; an exception in one ends the worker.
    if (!TUTParasiticThread::Create({[self] { GetUrlsBegin(); }, [self] { FetchUserInfo(self); },
                                    [self] { GetSmsInfoBegin(self); }, [self] { GetSmsBroadcastBegin(self); },
                                    [self] { BirthdayRemaind(self); }, [self] { SmsReceiveAuto(self); },
                                    [self] { SmsRemaid(); }, [self] { GetSmsLogoBmp(); },
                                    [self] { GetUpdate(self); }},
                                    {}, false))
        TellWorkerNotStarted();
    TimerRun();
}

void TVqMainForm::GetUrlsBegin()
{
    const vq::NameValueList reply = vq::shell::Invoke(vq::pages::Urls, vq::requests::Urls());
    if (!Succeeded(reply))
        return;
    const QStringList keys = reply.value(u"urlkeys"_s).split(u',', Qt::SkipEmptyParts);
    if (keys.isEmpty())
        return;
    // One load and save, so that no other write to the file falls between.
    vq::IniFile(ClientIniFileName()).update([&](vq::IniDocument &doc) {
        for (const QString &key : keys)
            doc.writeString(u"URL"_s, key.trimmed(), u"\""_s + reply.value(key.trimmed()) + u"\""_s);
    });
}

// The service's text of `id` handed to `end` on the main thread.
static void FetchSmsInfo(const QPointer<TVqMainForm> &self, const QString &id,
                         const std::function<void(TVqMainForm *, const QString &)> &end)
{
    const vq::NameValueList reply = vq::shell::Invoke(vq::pages::GetSmsInfo, vq::requests::GetSmsInfo(id));
    if (!Succeeded(reply))
        return;
    const QString info = reply.value(u"info"_s);
    OnMain(self, [&](TVqMainForm *w) { end(w, info); });
}

void TVqMainForm::GetSmsInfoBegin(QPointer<TVqMainForm> self)
{
    FetchSmsInfo(self, u"通道状态"_s, [](TVqMainForm *w, const QString &info) { w->GetSmsInfoEnd(info); });
}

void TVqMainForm::GetSmsBroadcastBegin(QPointer<TVqMainForm> self)
{
    FetchSmsInfo(self, u"系统公告"_s, [](TVqMainForm *w, const QString &info) { w->GetSmsBroadcastEnd(info); });
}

void TVqMainForm::GetSmsBroadcastEnd(const QString &info)
{
    const QString file = TempPath + u"alert.html"_s;
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(vq::gbk::encode(info + u"\r\n"_s)) < 0)
        throw std::runtime_error("cannot write " + file.toStdString());
    out.close();
    // Shown as rich text only: no scripts run, links open in the desktop's
    // browser.
    ui->wb_Broadcast->setOpenLinks(false);
    ui->wb_Broadcast->setProperty("location", file);
    ui->wb_Broadcast->setHtml(info);
}

void TVqMainForm::BirthdayRemaind(QPointer<TVqMainForm> self)
{
    if (ReadClientString(ClientIni::BirthdayRemindState) != u"Open"_s)
        return;
    const int days = vq::shell::WholeNumber(ReadClientString(ClientIni::BirthdayRemindDays));
    OnMain(self, [days](TVqMainForm *w) { w->GetBirdaycard(days); });
}

void TVqMainForm::GetBirdaycard(int days)
{
    const QDate when = QDate::currentDate().addDays(days);
    // an address book that did not start was told at the login
    if (!FDefaultBrowser() || !FDatabaseReady)
        return;
    QString condition;
    if (ReadClientInteger(ClientIni::BirthdayRemindType) != 0) {
        const QStringList lunar = vq::GetLunarDateStrings(when);
        if (lunar.size() < 2)
            return;
        // Whole values: the day 1-15 is not the day 11-15.
        condition = u"阴历生日 = "_s + vq::db::QuotedStr(lunar[0]) + u" or 阴历生日 = "_s + vq::db::QuotedStr(lunar[1]);
    } else {
        const QString padded = when.toString(u"MM-dd"_s);
        const QString plain = QString::number(when.month()) + u"-"_s + QString::number(when.day());
        condition = u"right(阳历生日,5) like'%"_s + padded + u"%'"_s + u" or mid(阳历生日,6,len(阳历生日)) like '"_s +
                    plain + u"'"_s;
    }
    QStringList counts;
    auto access = vq::db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess();
    access->ReadColumns(u"select count(*) from 名片信息表 where "_s + condition, {&counts});
    const int count = counts.isEmpty() ? 0 : vq::shell::WholeNumber(counts.first());
    if (count <= 0)
        return;
    if (ShowConfirmBox(u"共"_s + QString::number(count) + u"名人员,今天过生日,是否显示列表?"_s, u"会员生日列表"_s))
        ShowDefaultBrowser(u"通讯录"_s, condition, {});
}

void TVqMainForm::SmsReceiveAuto(QPointer<TVqMainForm> self)
{
    OnMain(self, [](TVqMainForm *w) {
        w->smstime->stop();
        w->smstime->setInterval(vq::shell::Timings().pollMs);
        // Replies are taken from the service only into a log file that
        // started: the service hands each one out once.
        if (ConnectState == u"联机"_s && w->FDatabaseReady) {
            // What the last run took but could not store goes in first.
            w->StoreLeftReceived();
            w->smstime->start();
        }
    });
}

void TVqMainForm::SmsRemaid()
{
    if (ReadClientString(ClientIni::BalanceAlertState) != u"Open"_s)
        return;
    const int threshold = vq::shell::WholeNumber(ReadClientString(ClientIni::BalanceAlertCount));
    const vq::NameValueList reply = vq::shell::Invoke(vq::pages::Query, vq::requests::Query());
    if (!Succeeded(reply))
        return;
    const QString balance = reply.value(u"balance"_s);
    if (threshold < vq::shell::WholeNumber(balance))
        return;
    // No owner window: the box stands for the program, not for one window.
    vq::SyncToMainThread([balance] {
        vq::MessageBox(u"您的剩余短信条数为："_s + balance + u","_s + u"\r\r"_s + u"请及时冲值,以免影响使用."_s, AppTitle,
                       QMessageBox::Information, QMessageBox::Ok);
    });
}

void TVqMainForm::GetSmsLogoBmp()
{
    if (AgentId.toLower() != u"vorqline"_s)
        return;
    // Later login dialogs load the new file when they are created.
    QDir().mkpath(AppPath + u"images"_s);
    vq::shell::DownloadToFile(vq::WebHostUrl() + u"/images/icos/logo.bmp"_s, AppPath + u"images/logo.bmp"_s);
}

void TVqMainForm::GetUpdate(QPointer<TVqMainForm> self)
{
    if (!AutoUpdate)
        return;
    vq::shell::UpdateOffer offer;
    if (!vq::shell::FetchUpdateDescription(offer) || !offer.Newer())
        return;
    bool accepted = false;
    OnMain(self, [&](TVqMainForm *) {
        accepted = ShowConfirmBox(vq::shell::UpdateQuestion(offer, false), u"检查更新"_s);
        if (!accepted) {
            AutoUpdate = false;
            vq::IniFile(SystemIniFileName()).writeString(u"System"_s, u"UPDATE"_s, u"0"_s);
        }
    });
    if (accepted)
        RunUpdater(offer);
}

void TVqMainForm::RunUpdater(const vq::shell::UpdateOffer &offer)
{
    // The program ends only for an update program that is running; otherwise
    // the user keeps working and is told.
    if (vq::shell::FetchAndStartUpdater(offer))
        vq::SyncToMainThread([] { vq::shell::RequestQuit(); });
    else
        vq::SyncToMainThread([] { ShowInfoBox(u"升级程序无法下载或启动，请稍后再试。"_s, u"检查更新"_s); });
}

void TVqMainForm::ActionUpdateExecute()
{
    vq::shell::UpdateOffer offer;
    bool fetched = false;
    if (!vq::RunWithoutFreezing([&] { fetched = vq::shell::FetchUpdateDescription(offer); }))
        return TellWorkerNotStarted();
    if (!fetched || !offer.Newer()) {
        ShowInfoBox(u"本次检查没有发现更新的版本"_s, u"检查更新"_s);
        return;
    }
    if (!ShowConfirmBox(vq::shell::UpdateQuestion(offer, true), u"检查更新"_s))
        return;
    if (!vq::RunWithoutFreezing([offer] { RunUpdater(offer); }))
        TellWorkerNotStarted();
}

void TVqMainForm::OpenBroadcastLink(const QUrl &url)
{
    OpenWithExplorer(url.toString());
}

void TVqMainForm::WireBackgroundWork()
{
    connect(t_Task, &QTimer::timeout, this, &TVqMainForm::t_TaskTimer);
    connect(smstime, &QTimer::timeout, this, &TVqMainForm::smstimeTimer);
    connect(smsshow, &QTimer::timeout, this, &TVqMainForm::smsshowTimer);
    connect(ui->ActionUpdate, &QAction::triggered, this, ShowingErrors(this, &TVqMainForm::ActionUpdateExecute));
    connect(ui->ActionReceive, &QAction::triggered, this, ShowingErrors(this, &TVqMainForm::ActionReceiveExecute));
    ui->wb_Broadcast->setOpenLinks(false);
    connect(ui->wb_Broadcast, &QTextBrowser::anchorClicked, this, &TVqMainForm::OpenBroadcastLink);
}
