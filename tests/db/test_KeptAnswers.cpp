// SPDX-License-Identifier: GPL-3.0-or-later
// The file a send job keeps what it could not write into its rows in: what
// the job writes reads back receiver by receiver (answers, rows to take
// back, what was forgotten again), and bytes that are not such a file read
// as nothing. What a job that ended kept, and the rows a killed job let go
// takes back, leave the rows a running job took over.
#include "KeptAnswers.h"
#include "SendLedger.h"
#include "UserDbFixture.h"
#include "db_Vorqline.h"
#include "ut_Consts.h"
#include "ut_SmsClient.h"
#include "ut_SmsSender.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using vq::db::KeptAnswers;
using vq::db::ParseKeptAnswers;
using vq::db::TKeptAnswersFile;

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(KeptAnswers, WhatAJobKeepsReadsBackReceiverByReceiver)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"发送记录_2026-12-15 060000000_1.ans"_s);
    TKeptAnswersFile file;
    ASSERT_TRUE(file.Create(path, u"/用户/tester/logs.mdb"_s, u"短信发送表"_s, 6));
    EXPECT_FALSE(TKeptAnswersFile::KeepsAnything(path));
    EXPECT_FALSE(file.Create(path, u"/用户/tester/logs.mdb"_s, u"短信发送表"_s, 6)) << "an existing file is made again";
    ASSERT_TRUE(file.Create(path + u"2"_s, u"/用户/tester/logs.mdb"_s, u"短信发送表"_s, 6));
    ASSERT_TRUE(file.SetIds({41, 42, 43, 44, 45, 46}));
    ASSERT_TRUE(file.KeepAnswer(0, 2, u"发送短信成功"_s));
    ASSERT_TRUE(file.KeepAnswer(2, 1, u"发送失败:余额不足"_s));
    ASSERT_TRUE(file.KeepAnswer(3, 1, u"发送短信成功"_s)); // the same answer, the same slot
    ASSERT_TRUE(file.KeepDrop({4, 5}));
    TKeptAnswersFile::Forget(file.Path(), {1, 2}, 1); // receiver 2 keeps another answer
    EXPECT_TRUE(TKeptAnswersFile::KeepsAnything(file.Path()));

    const std::optional<KeptAnswers> kept = ParseKeptAnswers(fileBytes(file.Path()));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->logs, u"/用户/tester/logs.mdb"_s);
    EXPECT_EQ(kept->table, u"短信发送表"_s);
    EXPECT_EQ(kept->ids, (QList<qint64>{41, 42, 43, 44, 45, 46}));
    EXPECT_EQ(kept->kept, QByteArray::fromHex("010002 01ffff"));
    EXPECT_EQ(kept->answers.mid(0, 3), (QStringList{u"发送短信成功"_s, u"发送失败:余额不足"_s, QString()}));

    TKeptAnswersFile::Forget(file.Path(), {0, 2, 3, 4, 5}, 1);
    EXPECT_TRUE(TKeptAnswersFile::KeepsAnything(file.Path())) << "forgetting answer 1 forgot another";
    TKeptAnswersFile::Forget(file.Path(), {2}, 2);
    TKeptAnswersFile::Forget(file.Path(), {4, 5}, KeptAnswers::Drop);
    EXPECT_FALSE(TKeptAnswersFile::KeepsAnything(file.Path()));
}

TEST(KeptAnswers, AnAnswerThatDoesNotFitIsNotKeptInTheFile)
{
    QTemporaryDir dir;
    TKeptAnswersFile file;
    ASSERT_TRUE(file.Create(dir.filePath(u"k.ans"_s), u"logs.mdb"_s, u"短信发送表"_s, 40));
    ASSERT_TRUE(file.SetIds(QList<qint64>(40, 7)));
    EXPECT_FALSE(file.KeepAnswer(0, 1, QString(200, u'长'))) << "600 bytes in a 256-byte slot";
    for (int i = 0; i < KeptAnswers::Slots; ++i)
        ASSERT_TRUE(file.KeepAnswer(i, 1, u"发送失败:原因%1"_s.arg(i)));
    EXPECT_FALSE(file.KeepAnswer(33, 1, u"发送失败:第三十三种原因"_s)) << "every slot taken";
    EXPECT_TRUE(file.KeepAnswer(34, 1, u"发送失败:原因5"_s)) << "an answer already kept";
}

TEST(KeptAnswers, BytesThatAreNoSuchFileReadAsNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"k.ans"_s);
    TKeptAnswersFile file;
    ASSERT_TRUE(file.Create(path, u"logs.mdb"_s, u"短信发送表"_s, 3));
    const QByteArray good = fileBytes(path);
    ASSERT_TRUE(ParseKeptAnswers(good));
    QByteArray otherMark = good;
    otherMark[6] = '2';
    QByteArray moreCounted = good;
    qToLittleEndian<quint32>(4, moreCounted.data() + 8);
    QByteArray hugeCount = good;
    qToLittleEndian<quint32>(0xffffffffu, hugeCount.data() + 8);
    QByteArray notUtf8 = good;
    notUtf8[12] = char(0xff);
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {{"empty", {}},
                 {"cut in its head", good.left(100)},
                 {"another mark", otherMark},
                 {"one receiver short", good.chopped(9)},
                 {"one receiver more counted", moreCounted},
                 {"a count past any job", hugeCount},
                 {"a byte too many", good + '\0'},
                 {"a database name that is no UTF-8", notUtf8}};
    for (const auto &c : cases)
        EXPECT_FALSE(ParseKeptAnswers(c.bytes)) << c.name;
}

// A job that ended kept the removal of rows it never posted (the disk
// refused it) and an answer it could not write; a later send of the same
// message took those rows over and is sending them when the kept changes
// are written: its rows stay its own.
class KeptChanges : public vq::test::UserDbTest
{
protected:
    void SetUp() override
    {
        UserDbTest::SetUp();
        vq::db::TVqDBHelper::Create()->Start();
    }
    QStringList results()
    {
        auto c = open(userFile(u"logs.mdb"_s));
        return column(*c, u"select 发送结果 from 短信发送表 order by 记录编号"_s);
    }
};

TEST_F(KeptChanges, OfAJobThatEndedLeaveTheRowsARunningJobTookOver)
{
    using vq::db::TVqSendLedger;
    vq::db::TDBDatabaseManager *logs = vq::db::TVqDBHelper::Instance()->Logs();
    TVqSendLedger running(logs, STableSmsSent, {u"手机号码"_s, u"发送内容"_s});
    QList<qint64> ids;
    running.OnRowsNumbered = [&ids](const QList<qint64> &numbered) { ids = numbered; };
    running.WriteRows({{u"13800000001"_s, u"取件码 7"_s}, {u"13800000002"_s, u"取件码 7"_s},
                       {u"13800000003"_s, u"取件码 7"_s}},
                      {u"取件码 7"_s});
    ASSERT_EQ(ids.size(), 3);
    running.MarkPosting(2, 1); // the third receiver's request is out
    ASSERT_EQ(results(), (QStringList{u"发送失败:发送中断"_s, u"发送失败:发送中断"_s,
                                      u"发送失败:发送中断(可能已送达)"_s}));

    // What the job that wrote those rows first kept when it ended.
    TKeptAnswersFile ended;
    ASSERT_TRUE(QDir().mkpath(vq::TVqSmsLog::SktFolder()));
    ASSERT_TRUE(ended.Create(vq::TVqSmsLog::SktFolder() + u"发送记录_2026-12-14 230000000_1_1.ans"_s,
                             QFileInfo(logs->FileName()).absoluteFilePath(), STableSmsSent, 3));
    ASSERT_TRUE(ended.SetIds(ids));
    ASSERT_TRUE(ended.KeepDrop({0, 1}));
    ASSERT_TRUE(ended.KeepAnswer(2, 1, u"发送短信成功"_s));
    TVqSendLedger::RetryUnwritten(logs);
    EXPECT_EQ(results(), (QStringList{u"发送失败:发送中断"_s, u"发送失败:发送中断"_s,
                                      u"发送失败:发送中断(可能已送达)"_s}))
        << "a kept change of the job that ended went into the running job's rows";
}

// A killed job's rows that the user let go (取消 at its offer) are taken
// back by its row numbers: only a row that still says never sent goes. A row
// whose request went out, one with its answer, and one a running job took
// over since (the same number and text sent again) stay.
TEST_F(KeptChanges, TakenBackOfAKilledJobOnlyTheRowsNeverPostedThatNoRunningJobTookOver)
{
    using vq::db::TVqSendLedger;
    vq::db::TDBDatabaseManager *logs = vq::db::TVqDBHelper::Instance()->Logs();
    const QString text = u"张三，您的快递已到驿站，取件码７"_s;
    QList<qint64> killedRows;
    {
        TVqSendLedger killed(logs, STableSmsSent, {u"手机号码"_s, u"发送内容"_s});
        killed.OnRowsNumbered = [&killedRows](const QList<qint64> &numbered) { killedRows = numbered; };
        killed.WriteRows({{u"13800000001"_s, text}, {u"13800000002"_s, text}, {u"13800000003"_s, text},
                          {u"13800000004"_s, text}},
                         {text}, {}, 1);
        killed.Record(0, 1, vq::NameValueList::fromLines({u"result=0"_s, u"description=发送短信成功"_s}));
        killed.MarkPosting(1, 1); // the kill comes while this request is out
    }
    ASSERT_EQ(killedRows.size(), 4);
    ASSERT_EQ(results(), (QStringList{u"发送短信成功"_s, u"发送失败:发送中断(可能已送达)"_s,
                                      u"发送失败:发送中断"_s, u"发送失败:发送中断"_s}));

    // The same text to the third receiver, sending now.
    TVqSendLedger running(logs, STableSmsSent, {u"手机号码"_s, u"发送内容"_s});
    QList<qint64> runningRows;
    running.OnRowsNumbered = [&runningRows](const QList<qint64> &numbered) { runningRows = numbered; };
    running.WriteRows({{u"13800000003"_s, text}}, {text});
    ASSERT_EQ(runningRows, QList<qint64>{killedRows[2]}) << "the running job did not take the row over";

    TVqSendLedger::TakeBackNeverPosted(logs, STableSmsSent, killedRows);
    auto c = open(userFile(u"logs.mdb"_s));
    EXPECT_EQ(column(*c, u"select 手机号码 from 短信发送表 order by 记录编号"_s),
              (QStringList{u"13800000001"_s, u"13800000002"_s, u"13800000003"_s}));
    EXPECT_EQ(results(), (QStringList{u"发送短信成功"_s, u"发送失败:发送中断(可能已送达)"_s, u"发送失败:发送中断"_s}));
}

} // namespace
