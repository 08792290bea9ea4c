// SPDX-License-Identifier: GPL-3.0-or-later
// The task timer: the screen lock after idle time, the header panels, and
// the birthday and holiday greetings queued into "SMS记录表" for the
// scheduled-message thread.
#include "ui_MainForm.h"
#include "ui_ui_MainForm.h"

#include "DateCn.h"
#include "Gbk.h"
#include "IniFile.h"
#include "MainFormTimings.h"
#include "Operate.h"
#include "ReceiverList.h"
#include "SendLedger.h"
#include "db_Access.h"
#include "db_Vorqline.h"
#include "ui_Base.h"
#include "ui_Lock.h"
#include "ui_SmsSender.h"
#include "ut_Base.h"
#include "ut_Consts.h"
#include "ut_DBThread.h"
#include "ut_Info.h"
#include "ut_Vorqline.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTextBrowser>
#include <QTextDocument>

#include <atomic>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace vq::shell {

MainFormTimings &Timings()
{
    static MainFormTimings timings;
    return timings;
}

// The queries the scheduled-message thread is started with (blanks as the
// thread has always been given them).
const QString BirthdayQuery = u"select 记录编号,手机号码,发送内容,定时时间  from SMS记录表 where 处理状态=0"_s;
const QString HolidayQuery = u"select top 20  记录编号,手机号码,发送内容,定时时间  from SMS记录表 where 处理状态=0"_s;
const QString AnswerQuery = u"select top 20 记录编号,手机号码,发送内容,定时时间 from SMS记录表 where 处理状态=0"_s;

QString QueueInsertSql(const QSet<QString> &blacklist, const QString &number, QStringList columns,
                       QStringList values)
{
    const QString read = vq::NormalizeMobile(number);
    if (blacklist.contains(read.isEmpty() ? number.trimmed() : read)) {
        columns << u"处理状态"_s << u"发送结果"_s;
        values << u"2"_s << vq::db::QuotedStr(u"未发送:在黑名单中"_s);
    }
    return u"insert into SMS记录表(%1) values(%2)"_s.arg(columns.join(u", "_s), values.join(u", "_s));
}

QList<BirthdayRange> SolarBirthdayDates(const QDate &today, int days)
{
    if (days <= 0)
        return {};
    if (days >= 366)
        return {{u"1=1"_s, today.year()}};
    const QDate end = today.addDays(days);
    const QString lower = u"right(阳历生日,5) >="_s + vq::db::QuotedStr(today.toString(u"MM-dd"_s));
    const QString upper = u"right(阳历生日,5) <"_s + vq::db::QuotedStr(end.toString(u"MM-dd"_s));
    if (end.year() == today.year())
        return {{lower + u" and "_s + upper, today.year()}};
    // A range past 31 December goes on in January, whose birthdays are next
    // year's: marked with this year they would be greeted again on New
    // Year's day.
    return {{lower, today.year()}, {upper, end.year()}};
}

QString NowText()
{
    return QDateTime::currentDateTime().toString(u"yyyy-MM-dd hh:mm:ss"_s);
}

// Today at the configured time, or now when that has passed.
QString SendTimeAt(bool atTime, const QString &timeOfDay)
{
    const QString now = NowText();
    if (!atTime)
        return now;
    const QString at = QDate::currentDate().toString(u"yyyy-MM-dd"_s) + u" "_s + timeOfDay;
    return at < now ? now : at;
}

} // namespace vq::shell

using vq::db::QuotedStr;

void TVqMainForm::t_TaskTimer()
{
    // 1. Screen lock after the session's idle time, centred on this window.
    // The lock window runs an event loop of its own in which this timer goes
    // on, so the greetings are still queued while the screen is locked.
    TFormLock::LockWhenIdle(this);
    // 2. and 3. Header panels. The notice panel shows only with a page in it:
    // empty it would be a blank white box in the header.
    ui->gb_Broadcast->setVisible(WebBroadcast);
    ui->p_wbBroadcast->setVisible(!WebBroadcast);
    ui->labBroadCast->setVisible(!WebBroadcast);
    ui->PanelGame->setVisible(!ui->WebBrowser1->document()->isEmpty());
    // Queued rows are posted with the session's password: none while
    // offline, where the sender would post without one.
    if (ConnectState != u"联机"_s || !FDatabaseReady)
        return;
    // A failure's box is an event loop too: one tick at a time checks the
    // greetings, and a failure that lasts shows one box, not one more every
    // tick.
    if (FGreeting)
        return;
    FGreeting = true;
    const auto release = qScopeGuard([this] { FGreeting = false; });
    try {
        // 4. Birthdays.
        if (BirthdayAuto) {
            const QString year = QDate::currentDate().toString(u"yyyy"_s);
            if (year >= ReadClientString(ClientIni::BirthdayDate).left(4) && GetBirthdayMobiles() > 0) {
                WriteClientString(ClientIni::BirthdayDate, year);
                StartSender(vq::shell::BirthdayQuery);
            }
        }
        // 5. Holidays: one check a day, due at the day's start; the
        // greeting itself leaves at its configured time.
        if (HolidayAuto && vq::shell::NowText() >= ReadClientString(ClientIni::HolidayDate)) {
            SentHolidaySms();
            WriteClientString(ClientIni::HolidayDate,
                              QDate::currentDate().addDays(1).toString(u"yyyy-MM-dd"_s) + u" 00:00:00"_s);
        }
        // 6. Messages an earlier run queued and never posted (it quit before
        // its poller took them, or a kill sent them back to the queue) go at
        // the first tick of this run, not when a new greeting happens to
        // start the queue's sender.
        if (!FQueueResumed) {
            FQueueResumed = true;
            if (CheckDBThreadStat() == 3 && QueuedMessagesWaiting())
                StartSender(vq::shell::HolidayQuery);
        }
        // 7. What send jobs learnt and could not write (a full disk): the
        // answers the service gave, and the removal of rows of receivers
        // never posted, go into the rows once the disk takes them.
        WriteKeptAnswersSoon();
    } catch (const std::exception &e) {
        ShowInfoBox(vq::db::ExceptionText(e), AppTitle);
    }
}

int TVqMainForm::GetBirthdayMobiles()
{
    const QDate today = QDate::currentDate();
    // No days in the range: nobody to greet (and no empty "in ()").
    if (BirthdayDay <= 0)
        return 0;
    QList<vq::shell::BirthdayRange> ranges;
    if (BirthdayType == 1) {
        ranges = vq::shell::SolarBirthdayDates(today, BirthdayDay);
    } else {
        // The days of each calendar year apart, as for solar birthdays: the
        // ones in January belong to next year.
        for (int year = today.year(); year <= today.addDays(BirthdayDay - 1).year(); ++year) {
            QStringList names;
            QStringList digits;
            for (int k = 0; k < BirthdayDay; ++k) {
                if (today.addDays(k).year() != year)
                    continue;
                vq::AddLunarDateName(names, today.addDays(k));
                vq::AddLunarMonthDay(digits, today.addDays(k));
            }
            if (!names.isEmpty())
                ranges.append({u"(阴历生日 in ("_s + names.join(u',') + u") or 阴历生日 in ("_s + digits.join(u',') +
                                   u"))"_s,
                               year});
        }
    }
    const QString sendTime = vq::shell::SendTimeAt(BirthdayIsAtTime, BirthdayAtTime);
    int found = 0;
    for (const vq::shell::BirthdayRange &range : std::as_const(ranges)) {
        const QString sql = u"select 手机号码,姓名 from 名片信息表 where "_s + range.dates + u" and (生日提醒 = 0 or "_s +
                            QString::number(range.year) + u" > 生日提醒 )"_s;
        QStringList numbers;
        QStringList names;
        vq::db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess()->ReadColumns(sql, {&numbers, &names});
        if (numbers.isEmpty())
            continue;
        AddBirthdaySms(BirthdayDay, numbers, BirthdayContent, sendTime, names, range.year);
        found += int(numbers.size());
    }
    return found;
}

void TVqMainForm::AddBirthdaySms(int days, const QStringList &numbers, const QString &content, const QString &sendTime,
                                 const QStringList &names, int markYear)
{
    Q_UNUSED(days);
    if (numbers.isEmpty())
        return;
    // Each contact's own greeting: "{列名}" filled from its columns, as the
    // SMS page fills a one-to-one text.
    QStringList texts;
    TVqSmsSender::BuildOneToOneTexts(content, numbers, texts);
    const QString year = QString::number(markYear > 0 ? markYear : QDate::currentDate().year());
    try {
        const QSet<QString> blacklist = vq::compose::ReadBlacklist(SFieldMobile);
        auto logs = vq::db::TVqDBHelper::Instance()->Logs()->CreateDatabaseAccess();
        for (qsizetype i = 0; i < numbers.size(); ++i) {
            logs->ExecuteNonQuery(vq::shell::QueueInsertSql(
                blacklist, numbers[i], {u"手机号码"_s, u"机主姓名"_s, u"发送内容"_s, u"定时时间"_s, u"提醒类型"_s},
                {QuotedStr(numbers[i]), QuotedStr(names.value(i)), QuotedStr(texts.value(i, content)),
                 QuotedStr(sendTime), QuotedStr(u"生日提醒"_s)}));
        }
        auto data = vq::db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess();
        for (const QString &number : numbers)
            data->ExecuteNonQuery(u"update 名片信息表 set 生日提醒 = %1 where 手机号码= %2"_s.arg(QuotedStr(year),
                                                                                             QuotedStr(number)));
    } catch (const std::exception &e) {
        throw std::runtime_error(("INSERT: "_L1 + vq::db::ExceptionText(e)).toStdString());
    }
}

void TVqMainForm::SentHolidaySms()
{
    const QStringList numbers = HolidayMobiles.split(u',', Qt::SkipEmptyParts);
    QStringList listed;
    QFile file(AppPath + u"HOLIDAY.DAY"_s);
    if (file.open(QIODevice::ReadOnly)) {
        const QStringList lines = vq::gbk::decode(file.readAll()).split(QRegularExpression(u"\r?\n"_s));
        for (const QString &line : lines) {
            if (!line.trimmed().isEmpty())
                listed << line.trimmed();
        }
    }
    const QDate day = QDate::currentDate().addDays(HolidayAdvanceDay);
    // Only festivals the user picked are greeted: an unpicked one would go
    // out with the template's raw "[节日]".
    QString festival;
    for (const QString &name : {vq::LunarFestivalName(day), vq::SolarFestivalName(day.month(), day.day())}) {
        if (!name.isEmpty() && listed.contains(name))
            festival += name;
    }
    if (festival.isEmpty() || numbers.isEmpty())
        return;
    QString text = HolidayContent;
    text.replace(u"[节日]"_s, festival);
    const QString sendTime = vq::shell::SendTimeAt(HolidayIsAtTime, HolidayAtTime);
    const QSet<QString> blacklist = vq::compose::ReadBlacklist(SFieldMobile);
    auto logs = vq::db::TVqDBHelper::Instance()->Logs()->CreateDatabaseAccess();
    for (const QString &number : numbers) {
        logs->ExecuteNonQuery(vq::shell::QueueInsertSql(
            blacklist, number, {u"手机号码"_s, u"发送内容"_s, u"定时时间"_s, u"提醒类型"_s},
            {QuotedStr(number.trimmed()), QuotedStr(text), QuotedStr(sendTime), QuotedStr(u"节日提醒"_s)}));
    }
    StartSender(vq::shell::HolidayQuery);
}

void TVqMainForm::WriteKeptAnswersSoon()
{
    static std::atomic<bool> writing{false};
    vq::db::TDBDatabaseManager *logs = vq::db::TVqDBHelper::Instance()->Logs();
    if (writing || !vq::db::TVqSendLedger::HasUnwritten(logs))
        return;
    writing = true;
    // on a worker: the database may take its time on a disk that just freed
    if (!TUTParasiticThread::Create({[logs] {
                                            const auto done = qScopeGuard([] { writing = false; });
                                            vq::db::TVqSendLedger::RetryUnwritten(logs);
                                        }},
                                        {}))
        writing = false;
}

bool TVqMainForm::QueuedMessagesWaiting()
{
    QStringList waiting;
    vq::db::TVqDBHelper::Instance()->Logs()->CreateDatabaseAccess()->ReadColumns(
        u"select top 1 记录编号 from SMS记录表 where 处理状态=0"_s, {&waiting});
    return !waiting.isEmpty();
}

void TVqMainForm::StartSender(const QString &query)
{
    // Whichever need starts the thread first fixes its query.
    if (CheckDBThreadStat() == 3)
        SetDBStart(std::make_shared<vq::db::TDBThread>(query));
}
