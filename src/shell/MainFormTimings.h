// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The intervals of the main window's background timers. Main thread; tests
// shorten them before the window starts its timers.

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace vq {
class NameValueList;
}

namespace vq::shell {

struct MainFormTimings
{
    int taskMs = 30000; // t_Task: lock, greetings, header panels
    int pollMs = 30000; // smstime: asks whether replies wait
    int showMs = 1000;  // smsshow: signals them or receives them
    int queuePollMs = 3000; // the scheduled-message thread's poll of its queue
};
MainFormTimings &Timings();

// A whole number as the program's settings and replies hold it; raises
// std::invalid_argument for anything else.
int WholeNumber(const QString &text);

// The queries the scheduled-message thread is started with.
extern const QString BirthdayQuery;
extern const QString HolidayQuery;
extern const QString AnswerQuery;

// One form request on the calling thread (a worker): a new client over a
// new connection; failures come back in the reply. Once a request of a
// worker waited out the whole wait to reach the service (its reply names
// ReplyUnreachedName), the worker's later requests are not made: they get
// that reply at once, so the steps after login end after one wait, not one
// wait each.
vq::NameValueList Invoke(const QString &page, const vq::NameValueList &request);
// Posts on a worker and hands the reply to `done` on the main thread;
// `first` runs with the reply on the worker before the hand-off, which a
// program that is ending may never make.
bool InvokeInBackground(const QString &page, const vq::NameValueList &request,
                        std::function<void(const vq::NameValueList &)> done,
                        std::function<void(const vq::NameValueList &)> first = {});

// Called on the main thread when an automatic receive's messages are spooled
// and about to be stored (a seam for the tests that end the program there).
extern std::function<void()> BeforeStoringReceived;

// The month-day conditions of solar birthdays from `today` to the day before
// today + `days`, each with the year whose birthdays it finds: one part, or
// two when the range runs past 31 December (the January part belongs to next
// year); none for no days.
struct BirthdayRange
{
    QString dates;
    int year = 0;
    bool operator==(const BirthdayRange &) const = default;
};
QList<BirthdayRange> SolarBirthdayDates(const QDate &today, int days);

// Now as "yyyy-mm-dd hh:nn:ss".
QString NowText();

// The insert of an automatic message (a greeting, an answer) into
// "SMS记录表": `columns` with their quoted `values`. A `number` of the
// address book's "黑名单" (`blacklist`, compose::ReadBlacklist) is queued
// handled (处理状态 2, 发送结果 "未发送:在黑名单中"): the scheduled-message
// thread never posts it, and the queue's list says why.
QString QueueInsertSql(const QSet<QString> &blacklist, const QString &number, QStringList columns,
                       QStringList values);

} // namespace vq::shell
