// SPDX-License-Identifier: GPL-3.0-or-later
// Sent and received messages in the current user's "logs.mdb", and stand-ins
// for the two sending pages.
#pragma once

#include "RecordsFixture.h"

#include "../db/DbTestUtil.h"
#include "MmsPackageTarget.h"
#include "SmsPageServices.h"
#include "db_Schema.h"

namespace vq::test {

// Gives history tests a log database to fill with rows and two page objects that record what a
// resend or reply hands them, so nothing is sent. The page objects keep the latest fill in public
// members for a test to compare. HistoryTest holds one connection to the user's logs.mdb; its row
// helpers and count() all use it, so they work only between SetUp and TearDown.
struct SmsPageStandIn : vq::ISmsSenderPage
{
    QStringList numbers, names;
    QString text;     // a fill of one text, one-to-many
    QStringList texts; // a one-to-one fill: each receiver's own
    int fills = 0;     // fills offered
    bool takes = true; // false: the page keeps what it holds (the user said so)
    bool FillOneToOneReSend(const QStringList &n, const QStringList &m, const QStringList &t) override
    {
        // Counted before the refusal, so a refused offer still raises fills while the numbers,
        // names and texts of the earlier fill stay.
        ++fills;
        if (!takes)
            return false;
        numbers = n;
        names = m;
        // Emptying the field of the other kind of fill lets a test tell which kind came last.
        text.clear();
        texts = t;
        return true;
    }
    bool FillReSend(const QStringList &n, const QStringList &m, const QString &t) override
    {
        ++fills;
        if (!takes)
            return false;
        numbers = n;
        names = m;
        text = t;
        texts.clear();
        return true;
    }
    // Merges instead of replacing, and does not look at takes. A number already held is skipped
    // together with its name: holding A and given A, B adds only B. Names are read by the same
    // index, so m must be at least as long as n.
    bool AddReplyReceivers(const QStringList &n, const QStringList &m) override
    {
        for (qsizetype i = 0; i < n.size(); ++i) {
            if (!numbers.contains(n.at(i))) {
                numbers.append(n.at(i));
                names.append(m.at(i));
            }
        }
        text.clear();
        ++fills;
        return true;
    }
};

struct MmsPageStandIn : vq::mms::IMmsPackageTarget
{
    QString path, title;
    QStringList numbers, names;
    int fills = 0;
    // Leaves fills alone, so that counter tells only of resends.
    void SetMmsPackage(const QString &p, const QString &t, bool) override
    {
        path = p;
        title = t;
    }
    bool FillMmsReSend(const QString &p, const QString &t, const QStringList &n, const QStringList &m) override
    {
        path = p;
        title = t;
        numbers = n;
        names = m;
        ++fills;
        return true;
    }
};

class HistoryTest : public RecordsTest
{
protected:
    void SetUp() override
    {
        RecordsTest::SetUp();
        logs = open(userFile(QStringLiteral("logs.mdb")));
    }
    void TearDown() override
    {
        logs.reset();
        // A page registered by a test may be a local that is already gone, so the registration is
        // dropped here.
        vq::SetVqSmsSenderPage(nullptr);
        RecordsTest::TearDown();
    }

    // One row per number of an SMS sent.
    void sms(const QString &text, const QString &submitted, const QString &number, const QString &result,
             int parts = 1, const QString &mode = QStringLiteral("一对多"), const QString &at = QString(),
             const QString &name = QString())
    {
        // The seven strings go in with one arg call, so a marker such as %1 inside one of them is
        // not filled by the next. The second call then fills %8, as long as no text brings a lower
        // marker of its own.
        execute(*logs, QStringLiteral("insert into 短信发送表(手机号码, 机主姓名, 发送内容, 提交时间, 发送结果, 定时时间, "
                                      "短信模式, 段数) values(%1, %2, %3, %4, %5, %6, %7, %8)")
                           .arg(vq::db::QuotedStr(number), vq::db::QuotedStr(name), vq::db::QuotedStr(text),
                                vq::db::QuotedStr(submitted), vq::db::QuotedStr(result), vq::db::QuotedStr(at),
                                vq::db::QuotedStr(mode))
                           .arg(parts));
    }
    // `count` rows of one message, the first `ok` of them successful.
    void smsLine(const QString &text, const QString &submitted, int count, int ok, int parts = 1)
    {
        // Padding to four digits keeps the numbers at eleven: i = 12 gives 13900000012. With count
        // 3 and ok 2, rows 0 and 1 succeed and row 2 fails.
        for (int i = 0; i < count; ++i)
            sms(text, submitted, QStringLiteral("1390000%1").arg(i, 4, 10, QLatin1Char('0')),
                i < ok ? QStringLiteral("发送短信成功") : QStringLiteral("发送失败:余额不足"), parts);
    }
    void mms(const QString &subject, const QString &path, const QString &submitted, const QString &number,
             const QString &result, const QString &name = QString())
    {
        execute(*logs, QStringLiteral("insert into 彩信发送表(彩信主题, 手机号码, 机主姓名, 提交时间, 彩信路径, 发送结果) "
                                      "values(%1, %2, %3, %4, %5, %6)")
                           .arg(vq::db::QuotedStr(subject), vq::db::QuotedStr(number), vq::db::QuotedStr(name),
                                vq::db::QuotedStr(submitted), vq::db::QuotedStr(path), vq::db::QuotedStr(result)));
    }
    void received(const QString &number, const QString &text, const QString &time, bool read = false,
                  const QString &name = QString())
    {
        execute(*logs, QStringLiteral("insert into 短信接收表(手机号码, 机主姓名, 接收内容, 接收时间, 是否已阅) "
                                      "values(%1, %2, %3, %4, '%5')")
                           .arg(vq::db::QuotedStr(number), vq::db::QuotedStr(name), vq::db::QuotedStr(text),
                                vq::db::QuotedStr(time))
                           .arg(read ? 1 : 0));
    }
    // A query without rows gives an empty string here, which reads as 0.
    int count(const QString &sql) { return column(*logs, sql).value(0).toInt(); }

    std::unique_ptr<vq::db::AdoConnection> logs;
};

} // namespace vq::test
