// SPDX-License-Identifier: GPL-3.0-or-later
// Receiving: the poll that asks whether replies wait, the signal of new
// messages (flashing, pop-up, sound), the automatic receive with its
// automatic answers, and the manual receive. One receive at a time: a tick
// that comes while one is under way (also while its question is open) does
// nothing.
#include "ui_MainForm.h"
#include "ui_ui_MainForm.h"

#include "MainFormTimings.h"
#include "db_Access.h"
#include "db_Vorqline.h"
#include "ui_Base.h"
#include "ui_ServiceWait.h"
#include "ut_Base.h"
#include "ut_GlobalData.h"
#include "ut_SmsClient.h"
#include "ut_Vorqline.h"
#include "ut_Vorqnet.h"

#include <QDateTime>
#include <QDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QPointer>
#include <QSoundEffect>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using vq::db::QuotedStr;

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

struct ReceivedItem
{
    QString number;
    QString text;
    QString time;
};

// "number TAB text SEP yyyy-mm-dd hh:nn:ss"; nothing for an item of another
// shape.
std::optional<ReceivedItem> ParseReceivedItem(const QString &item)
{
    const qsizetype tab = item.indexOf(u'\t');
    if (tab <= 0 || item.size() < tab + 1 + 20)
        return std::nullopt;
    ReceivedItem r;
    r.number = item.left(tab);
    const qsizetype nul = r.number.indexOf(QChar(0));
    if (nul >= 0)
        r.number.truncate(nul);
    r.time = item.right(19);
    r.text = item.mid(tab + 1, item.size() - 20 - (tab + 1));
    if (r.number.trimmed().isEmpty() || !QDateTime::fromString(r.time, u"yyyy-MM-dd hh:mm:ss"_s).isValid())
        return std::nullopt;
    return r;
}

// The view of the messages just received: the newest rows in a plain table.
vq::shell::ReceivedMessagesView g_receivedView = [](QWidget *owner, int count) {
    QDialog dialog(owner);
    dialog.setObjectName(u"ReceivedMessagesForm"_s);
    dialog.setWindowTitle(u"接收短信"_s);
    dialog.resize(600, 500);
    auto *table = new QTableWidget(&dialog);
    table->setObjectName(u"ReceivedMessages"_s);
    table->setColumnCount(3);
    table->setHorizontalHeaderLabels({u"手机号码"_s, u"接收内容"_s, u"接收时间"_s});
    table->horizontalHeader()->setStretchLastSection(true);
    QStringList numbers, texts, times;
    vq::db::TVqDBHelper::Instance()->Logs()->CreateDatabaseAccess()->ReadColumns(
        u"select top "_s + QString::number(count) + u" 手机号码,接收内容,接收时间 from 短信接收表 where 1=1 order by 接收时间 desc"_s,
        {&numbers, &texts, &times});
    table->setRowCount(int(numbers.size()));
    for (int i = 0; i < numbers.size(); ++i) {
        table->setItem(i, 0, new QTableWidgetItem(numbers[i]));
        table->setItem(i, 1, new QTableWidgetItem(texts.value(i)));
        table->setItem(i, 2, new QTableWidgetItem(times.value(i)));
    }
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(table);
    dialog.exec();
};

} // namespace

void TVqMainForm::smstimeTimer()
{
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
    if (!vq::shell::InvokeInBackground(vq::pages::Recv, ReceiveRequest(true), [self](const vq::NameValueList &reply) {
            if (self)
                self->AutoReceiveEnd(reply);
        }))
        FReceiving = false;
}

void TVqMainForm::AutoReceiveEnd(const vq::NameValueList &reply)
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
    try {
        StoreReceived(reply, true);
    } catch (const std::exception &e) {
        ShowInfoBox(vq::db::ExceptionText(e), AppTitle);
    }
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

int TVqMainForm::StoreReceived(const vq::NameValueList &reply, bool automatic)
{
    const int count = vq::shell::WholeNumber(reply.value(u"count"_s));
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
    auto logs = vq::db::TVqDBHelper::Instance()->Logs()->CreateDatabaseAccess();
    if (automatic) {
        FRecvContents.clear();
        FResponseContents.clear();
        logs->ReadColumns(u"select 接收内容,回复内容 from 短信回复表"_s, {&FRecvContents, &FResponseContents});
    }
    QString last;
    int stored = 0;
    for (int i = 1; i <= count; ++i) {
        const std::optional<ReceivedItem> item = ParseReceivedItem(reply.value(u"Item"_s + QString::number(i)));
        if (!item)
            continue;
        const QString name = names.value(item->number);
        logs->ExecuteNonQuery(u"insert into 短信接收表(手机号码,接收内容,接收时间,机主姓名) values("_s +
                              QuotedStr(item->number) + u","_s + QuotedStr(item->text.trimmed()) + u","_s +
                              QuotedStr(item->time) + u","_s + QuotedStr(name) + u")"_s);
        ++stored;
        last = item->time;
        if (automatic) {
            if (RecvAutoReply)
                SendResponse(item->number, item->text);
            ShowPopUpInfo(u"收信"_s, u"收信人： "_s + item->number + u"("_s + name + u")"_s + u"\r\n"_s + u"内容："_s +
                                        item->text);
        }
    }
    if (!last.isEmpty())
        WriteClientString(ClientIni::UserReceiveDate, last, CurrentUser());
    return stored;
}

void TVqMainForm::SendResponse(const QString &number, const QString &text)
{
    // The sender would post an answer queued offline without a password.
    if (number.trimmed().isEmpty() || ConnectState != u"联机"_s)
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
    vq::db::TVqDBHelper::Instance()->Logs()->CreateDatabaseAccess()->ExecuteNonQuery(
        u"insert into SMS记录表(手机号码,发送内容,定时时间,提醒类型) values(%1,%2,%3,%4)"_s.arg(
            QuotedStr(number.trimmed()), QuotedStr(answer), QuotedStr(vq::shell::NowText()), QuotedStr(u"收信提醒"_s)));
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
    int stored = 0;
    try {
        stored = StoreReceived(reply, false);
    } catch (const std::exception &e) {
        ShowInfoBox(vq::db::ExceptionText(e), AppTitle);
        return;
    }
    EndNewMessageSignal();
    if (stored > 0 && ShowConfirmBox(u"接收短信完毕，是否要查看新短信"_s, u"接收短信"_s) && g_receivedView)
        g_receivedView(this, stored);
}
