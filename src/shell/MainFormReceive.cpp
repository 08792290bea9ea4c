// SPDX-License-Identifier: GPL-3.0-or-later
// Receiving: the poll that asks whether replies wait, the signal of new
// messages (flashing, pop-up, sound), the automatic receive with its
// automatic answers, and the manual receive. One receive at a time: a tick
// that comes while one is under way (also while its question is open) does
// nothing.
#include "ui_MainForm.h"
#include "ui_ui_MainForm.h"

#include "MainFormTimings.h"
#include "ReceiveSpool.h"
#include "ReceiverList.h"
#include "ShellWindows.h"
#include "db_Access.h"
#include "db_Vorqline.h"
#include "ui_Base.h"
#include "ui_ServiceWait.h"
#include "ut_Base.h"
#include "ut_Consts.h"
#include "ut_GlobalData.h"
#include "ut_SmsClient.h"
#include "ut_Vorqline.h"
#include "ut_Vorqnet.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPointer>
#include <QSoundEffect>

using namespace Qt::StringLiterals;
using vq::db::QuotedStr;
using vq::shell::ReceivedItem;
using vq::shell::ReceiveSpool;

namespace {

// The receive request. The poll and the question of the manual receive only
// look (`read` "0"): a service that hands each message out once would
// otherwise have given them away before they were stored.
vq::NameValueList ReceiveRequest(bool take)
{
    vq::NameValueList request = vq::requests::Recv(ReadClientString(ClientIni::UserReceiveDate, CurrentUser()));
    if (!take)
        request.setValue(u"read"_s, u"0"_s);
    return request;
}

} // namespace

void TVqMainForm::smstimeTimer()
{
    // What an earlier receive could not store goes first.
    StoreLeftReceived();
    ReceiveMessage();
}

void TVqMainForm::ReceiveMessage()
{
    if (FReceiving)
        return;
    FReceiving = true;
    QPointer<TVqMainForm> self(this);
    // The poll runs beside the window: a user at work loses no input to it.
    if (!vq::shell::InvokeInBackground(vq::pages::Recv, ReceiveRequest(false), [self](const vq::NameValueList &reply) {
            if (self)
                self->ReceiveMessageEnd(reply);
        }))
        FReceiving = false;
}

void TVqMainForm::ReceiveMessageEnd(const vq::NameValueList &reply)
{
    FReceiving = false;
    if (reply.value(u"result"_s) != u"0"_s || reply.value(u"count"_s) == u"0"_s)
        return;
    FRecvState = {};
    smstime->stop();
    smsshow->setInterval(vq::shell::Timings().showMs);
    smsshow->start();
}

void TVqMainForm::smsshowTimer()
{
    if (!RecvAuto) {
        FFlash = !FFlash;
        if (GlobalData)
            ui->ActionReceive->setIcon(GlobalData->il_ToolbarIcons3.Icon(FFlash ? 9 : 7));
        if (RecvPopup && FRecvState.popupShown == 0) {
            FRecvState.popupShown = 1;
            ShowPopUpInfo(u"新消息"_s, u"您有新消息请注意查收！"_s);
        }
        if (RecvSound) {
            if (FRecvState.soundState == 0) {
                PlayMessageSound();
                FRecvState.soundState = 1;
            } else if (FRecvState.soundState == 2) {
                StopMessageSound();
                FRecvState.soundState = 3;
            }
        }
    } else if (FRecvState.autoReceiveState == 0 && !FReceiving) {
        FRecvState.autoReceiveState = 1;
        AutoReceive();
    }
    if (RecvAutoReply && FRecvState.answerState == 1) {
        FRecvState.answerState = 2;
        if (ConnectState == u"联机"_s)
            StartSender(vq::shell::AnswerQuery);
    }
}

void TVqMainForm::PlayMessageSound()
{
    const QString file = AppPath + u"Sound/msg.wav"_s;
    if (!QFileInfo::exists(file))
        return;
    if (!FSound) {
        FSound = new QSoundEffect(this);
        FSound->setObjectName(u"FSound"_s);
    }
    FSound->setSource(QUrl::fromLocalFile(file));
    FSound->setLoopCount(QSoundEffect::Infinite);
    FSound->play();
}

void TVqMainForm::StopMessageSound()
{
    if (FSound)
        FSound->stop();
}

void TVqMainForm::AutoReceive()
{
    if (FReceiving)
        return;
    FReceiving = true;
    QPointer<TVqMainForm> self(this);
    // The messages are spooled on the worker as soon as the service has
    // handed them out: a window closed meanwhile (whose hand-off never
    // comes) or a program ended then loses none of them.
    const QString spoolPath = UserDataPath();
    auto spooled = std::make_shared<bool>(false);
    if (!vq::shell::InvokeInBackground(
            vq::pages::Recv, ReceiveRequest(true),
            [self, spooled](const vq::NameValueList &reply) {
                if (self)
                    self->AutoReceiveEnd(reply, *spooled);
            },
            [spoolPath, spooled](const vq::NameValueList &reply) {
                *spooled = SpoolReceived(spoolPath, reply, true);
            }))
        FReceiving = false;
}

bool TVqMainForm::SpoolReceived(const QString &userDataPath, const vq::NameValueList &reply, bool automatic)
{
    if (reply.value(u"result"_s) != u"0"_s)
        return true;
    try {
        ReceiveSpool(userDataPath).add(vq::shell::ParseReceiveReply(reply, automatic));
        return true;
    } catch (const std::exception &e) {
        qWarning().noquote() << "Received messages not spooled:" << e.what();
        return false;
    }
}

void TVqMainForm::AutoReceiveEnd(const vq::NameValueList &reply, bool spooled)
{
    FReceiving = false;
    if (reply.value(u"result"_s) != u"0"_s || reply.value(u"count"_s) == u"0"_s) {
        // Nothing taken (refused, or taken meanwhile elsewhere): back to the
        // poll, which comes back here when messages still wait, rather than
        // asking the service every second for good.
        FRecvState.autoReceiveState = 0;
        EndNewMessageSignal();
        return;
    }
    if (vq::shell::BeforeStoringReceived)
        vq::shell::BeforeStoringReceived();
    StoreReceived(spooled ? QList<ReceivedItem>{} : vq::shell::ParseReceiveReply(reply, true), false);
    EndNewMessageSignal();
    FRecvState.autoReceiveState = 2;
    FRecvState.answerState = 1;
    // The signal timer is off now and would never come to the answers:
    // their sender starts here.
    if (RecvAutoReply && ConnectState == u"联机"_s) {
        FRecvState.answerState = 2;
        StartSender(vq::shell::AnswerQuery);
    }
}

void TVqMainForm::StoreLeftReceived()
{
    if (FReceiving || !FDatabaseReady || !QFileInfo::exists(ReceiveSpool(UserDataPath()).fileName()))
        return;
    const StoreResult result = StoreReceived({}, false);
    if (result.answered && ConnectState == u"联机"_s)
        StartSender(vq::shell::AnswerQuery);
}

// The spool's entries (and `unspooled`, items the spool could not take) go
// into "短信接收表" one by one, each with its answer queued, and leave the
// spool only then. Each step is written to the spool before the next, and a
// row or answer that a crash may have left is not made again: storing again
// after any failure or crash gives every message one row and at most one
// answer.
TVqMainForm::StoreResult TVqMainForm::StoreReceived(const QList<ReceivedItem> &unspooled, bool fromUser)
{
    StoreResult result;
    if (FStoringReceived || !FDatabaseReady) {
        result.failed = true;
        return result;
    }
    FStoringReceived = true;
    struct Release
    {
        bool &flag;
        ~Release() { flag = false; }
    } release{FStoringReceived};

    ReceiveSpool spool(UserDataPath());
    const QList<ReceivedItem> spooled = spool.items();
    const bool online = ConnectState == u"联机"_s;
    QString last;
    try {
        auto logs = vq::db::TVqDBHelper::Instance()->Logs()->CreateDatabaseAccess();
        QHash<QString, QString> names = OwnerNames();
        FRecvContents.clear();
        FResponseContents.clear();
        logs->ReadColumns(u"select 接收内容,回复内容 from 短信回复表"_s, {&FRecvContents, &FResponseContents});
        const auto count = [&](const QString &sql) {
            QStringList values;
            logs->ReadColumns(sql, {&values});
            return values.value(0).toInt();
        };
        for (qsizetype i = 0; i < spooled.size() + unspooled.size(); ++i) {
            const bool inSpool = i < spooled.size();
            ReceivedItem item = inSpool ? spooled[i] : unspooled[i - spooled.size()];
            const QString number = QuotedStr(item.number);
            const QString text = QuotedStr(item.text.trimmed());
            const QString time = QuotedStr(item.time);
            if (!item.stored) {
                const QString name = names.value(item.number);
                bool insert = true;
                if (item.storing) {
                    insert = count(u"select count(*) from 短信接收表 where 手机号码="_s + number + u" and 接收时间="_s +
                                   time + u" and 接收内容="_s + text) == 0;
                } else if (inSpool) {
                    item.storing = true;
                    spool.update(item);
                }
                if (insert) {
                    logs->ExecuteNonQuery(u"insert into 短信接收表(手机号码,接收内容,接收时间,机主姓名) values("_s +
                                          number + u","_s + text + u","_s + time + u","_s + QuotedStr(name) + u")"_s);
                    ++result.stored;
                    if (item.automatic)
                        ShowPopUpInfo(u"收信"_s, u"收信人： "_s + item.number + u"("_s + name + u")"_s + u"\r\n"_s +
                                                    u"内容："_s + item.text);
                }
                item.stored = true;
                if (last < item.time)
                    last = item.time;
                if (inSpool)
                    spool.update(item);
            }
            if (item.automatic && RecvAutoReply) {
                // The sender would post an answer queued offline without a
                // password: the entry waits in the spool until online.
                if (!online)
                    continue;
                const bool mayBeQueued = !item.answerAt.isEmpty();
                if (!mayBeQueued) {
                    item.answerAt = vq::shell::NowText();
                    if (inSpool)
                        spool.update(item);
                }
                if (!mayBeQueued
                    || count(u"select count(*) from SMS记录表 where 手机号码="_s + QuotedStr(item.number.trimmed()) +
                             u" and 定时时间="_s + QuotedStr(item.answerAt) + u" and 提醒类型='收信提醒'"_s) == 0) {
                    SendResponse(item.number, item.text, item.answerAt);
                    result.answered = true;
                }
            }
            if (inSpool)
                spool.drop(item);
        }
        FReceiveFaultShown = false;
    } catch (const std::exception &e) {
        result.failed = true;
        // Said once while it lasts; the ticks retry in silence.
        if (fromUser || !FReceiveFaultShown) {
            FReceiveFaultShown = true;
            const QString kept = unspooled.isEmpty() ? u"已收到的短信已保留在本机，稍后将自动重新保存。"_s
                                                     : u"已收到的短信未能保留，请核对短信接收记录。"_s;
            ShowInfoBox(u"保存接收的短信失败："_s + vq::db::ExceptionText(e) + u"\r\n"_s + kept, AppTitle);
        }
    }
    // The receive date only moves forward: a spool left from earlier must not
    // ask the service again for what came after it.
    if (!last.isEmpty() && last > ReadClientString(ClientIni::UserReceiveDate, CurrentUser()))
        WriteClientString(ClientIni::UserReceiveDate, last, CurrentUser());
    return result;
}

QHash<QString, QString> TVqMainForm::OwnerNames()
{
    QStringList lines;
    vq::db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess()->ReadColumns(
        u"select distinct(手机号码 +  '=' + 姓名)  from 名片信息表"_s, {&lines});
    lines.sort();
    QHash<QString, QString> names;
    for (const QString &line : std::as_const(lines)) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0 && !names.contains(line.left(eq)))
            names.insert(line.left(eq), line.mid(eq + 1));
    }
    return names;
}

void TVqMainForm::SendResponse(const QString &number, const QString &text, const QString &at)
{
    if (number.trimmed().isEmpty())
        return;
    const QString received = text.trimmed();
    QString answer;
    if (received.isEmpty()) {
        answer = RecvContent1;
    } else {
        answer = RecvContent2;
        for (qsizetype i = 0; i < FRecvContents.size(); ++i) {
            if (FRecvContents[i].trimmed().compare(received, Qt::CaseInsensitive) == 0) {
                answer = FResponseContents.value(i);
                break;
            }
        }
    }
    // An address book that cannot be read keeps no answer from being
    // stored: the received messages are what this road must not lose.
    QSet<QString> blacklist;
    try {
        blacklist = vq::compose::ReadBlacklist(SFieldMobile);
    } catch (const std::exception &) {
    }
    vq::db::TVqDBHelper::Instance()->Logs()->CreateDatabaseAccess()->ExecuteNonQuery(vq::shell::QueueInsertSql(
        blacklist, number, {u"手机号码"_s, u"发送内容"_s, u"定时时间"_s, u"提醒类型"_s},
        {QuotedStr(number.trimmed()), QuotedStr(answer), QuotedStr(at), QuotedStr(u"收信提醒"_s)}));
}

void TVqMainForm::EndNewMessageSignal()
{
    smsshow->stop();
    smstime->setInterval(vq::shell::Timings().pollMs);
    smstime->start();
    FFlash = false;
    if (GlobalData)
        ui->ActionReceive->setIcon(GlobalData->il_ToolbarIcons3.Icon(7));
    FRecvState.soundState = 2;
    StopMessageSound();
}

void TVqMainForm::ActionReceiveExecute()
{
    if (FReceiving || !FDatabaseReady)
        return;
    // Offline there is no password to post with: the service would call it
    // wrong.
    if (ConnectState != u"联机"_s) {
        ShowInfoBox(u"必须上线!"_s, u"接收短信"_s);
        return;
    }
    FReceiving = true;
    struct Release
    {
        bool &flag;
        ~Release() { flag = false; }
    } release{FReceiving};

    const vq::NameValueList waiting = vq::InvokeServiceWaiting(vq::pages::Recv, ReceiveRequest(false));
    if (waiting.value(u"result"_s) != u"0"_s) {
        ShowInfoBox(waiting.value(u"description"_s), AppTitle);
        return;
    }
    const QString count = waiting.value(u"count"_s);
    if (count == u"0"_s) {
        // What the poll signalled was taken elsewhere meanwhile: the signal
        // ends, or it would flash and sound for good with the poll off.
        if (smsshow->isActive())
            EndNewMessageSignal();
        ShowInfoBox(u"没有新信息!"_s, AppTitle);
        return;
    }
    if (!ShowConfirmBox(u"有"_s + count + u"条新的短信，确定要接收吗"_s, u"接收短信"_s))
        return;
    const vq::NameValueList reply = vq::InvokeServiceWaiting(vq::pages::Recv, ReceiveRequest(true));
    if (reply.value(u"result"_s) != u"0"_s) {
        ShowInfoBox(reply.value(u"description"_s), AppTitle);
        return;
    }
    // Into the spool first, like the automatic receive's messages.
    const bool spooled = SpoolReceived(UserDataPath(), reply, false);
    const StoreResult result =
        StoreReceived(spooled ? QList<ReceivedItem>{} : vq::shell::ParseReceiveReply(reply, false), true);
    if (result.failed)
        return;
    EndNewMessageSignal();
    if (result.answered && ConnectState == u"联机"_s)
        StartSender(vq::shell::AnswerQuery);
    if (result.stored > 0 && ShowConfirmBox(u"接收短信完毕，是否要查看新短信"_s, u"接收短信"_s))
        vq::shell::OpenShellWindow(vq::shell::ShellWindow::ReceivedMessages, this, QString::number(result.stored));
}
