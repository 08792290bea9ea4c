// SPDX-License-Identifier: GPL-3.0-or-later
// The file a send job keeps what it could not write into its rows in: what
// the job writes reads back receiver by receiver (answers, rows to take
// back, what was forgotten again), and bytes that are not such a file read
// as nothing. What a job that ended kept, and the rows a killed job let go
// takes back, leave the rows a running job took over, also one it takes over
// while they are being removed.
#include "CrashPoints.h"
#include "FailingDisk.h"
#include "KeptAnswers.h"
#include "SendLedger.h"
#include "UserDbFixture.h"
#include "db_Vorqline.h"
#include "ut_Consts.h"
#include "ut_SmsClient.h"
#include "ut_SmsSender.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <memory>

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

// A job stopped with receivers it never posted; their rows go, at its end or,
// when the disk refused it then (and its kept file could not be made), later.
// A new send of the same text to the same numbers takes such rows over the
// moment the database lets it: here, right when the removal knows its rows
// and has removed none. The new send's rows stay, whichever came first.
enum class Removal { AtTheJobsEnd, KeptForLater };

class RemovalMeetsATakeOver : public KeptChanges, public ::testing::WithParamInterface<Removal>
{
protected:
    void TearDown() override
    {
        vq::SetCrashPointHook({});
        KeptChanges::TearDown();
    }
    // Whether another connection could start writing now, asked without
    // waiting.
    bool writeLockFree()
    {
        sqlite3 *db = nullptr;
        bool free = sqlite3_open(QFile::encodeName(userFile(u"logs.mdb"_s)).constData(), &db) == SQLITE_OK;
        sqlite3_busy_timeout(db, 0);
        free = free && sqlite3_exec(db, "begin immediate", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (free)
            sqlite3_exec(db, "rollback", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return free;
    }

    // before any connection of the test: they all go through it
    vq::test::FailingDisk disk;
};

TEST_P(RemovalMeetsATakeOver, TheRowsTheNewSendTookOverStay)
{
    using vq::db::TVqSendLedger;
    vq::db::TDBDatabaseManager *logs = vq::db::TVqDBHelper::Instance()->Logs();
    const QString text = u"李四，您的快递已到驿站，取件码８"_s;
    const QList<QVariantList> rows = {
        {u"13800000001"_s, text}, {u"13800000002"_s, text}, {u"13800000003"_s, text}};
    const QString skt = vq::TVqSmsLog::SktFolder().chopped(1);
    if (GetParam() == Removal::KeptForLater) {
        // Where the kept files go is taken by a file: what the job cannot
        // write waits in the process.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(skt).path()));
        QFile blocker(skt);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    auto stopped = std::make_unique<TVqSendLedger>(logs, STableSmsSent, QStringList{u"手机号码"_s, u"发送内容"_s});
    stopped->WriteRows(rows, {text}, {}, 1);
    stopped->Record(0, 1, vq::NameValueList::fromLines({u"result=0"_s, u"description=发送短信成功"_s}));

    std::unique_ptr<TVqSendLedger> again;
    QList<qint64> againRows;
    auto sendAgain = [&] {
        again = std::make_unique<TVqSendLedger>(logs, STableSmsSent, QStringList{u"手机号码"_s, u"发送内容"_s});
        again->OnRowsNumbered = [&againRows](const QList<qint64> &numbered) { againRows = numbered; };
        again->WriteRows({rows[1], rows[2]}, {text});
    };
    std::atomic<bool> armed{false}, reached{false};
    vq::SetCrashPointHook([&](const char *point) {
        if (!armed || reached || std::strcmp(point, "drop-checked") != 0)
            return;
        reached = true;
        if (writeLockFree())
            sendAgain();
    });
    if (GetParam() == Removal::AtTheJobsEnd) {
        armed = true;
        stopped->EndJob(false); // receivers 2 and 3 never posted
    } else {
        disk.fail(u"logs.mdb"_s, vq::test::DiskFault::Full);
        stopped->EndJob(false);
        disk.clear();
        ASSERT_EQ(results(), (QStringList{u"发送短信成功"_s, u"发送失败:发送中断"_s, u"发送失败:发送中断"_s}));
        armed = true;
        TVqSendLedger::RetryUnwritten(logs);
    }
    armed = false;
    vq::SetCrashPointHook({});
    ASSERT_TRUE(reached);
    if (!again)
        sendAgain(); // the database did not let it in meanwhile
    ASSERT_EQ(againRows.size(), 2);

    auto c = open(userFile(u"logs.mdb"_s));
    EXPECT_EQ(column(*c, u"select 手机号码 from 短信发送表 order by 记录编号"_s),
              (QStringList{u"13800000001"_s, u"13800000002"_s, u"13800000003"_s}));
    EXPECT_EQ(results(), (QStringList{u"发送短信成功"_s, u"发送失败:发送中断"_s, u"发送失败:发送中断"_s}));
    EXPECT_EQ(column(*c, u"select 手机号码 from 短信发送表 where 记录编号 in (%1, %2) order by 记录编号"_s.arg(
                             againRows[0])
                             .arg(againRows[1])),
              (QStringList{u"13800000002"_s, u"13800000003"_s}))
        << "the rows of the send under way were removed";
    QFile::remove(skt);
}

INSTANTIATE_TEST_SUITE_P(KeptChanges, RemovalMeetsATakeOver,
                         ::testing::Values(Removal::AtTheJobsEnd, Removal::KeptForLater),
                         [](const ::testing::TestParamInfo<Removal> &info) {
                             return info.param == Removal::AtTheJobsEnd ? "AtTheJobsEnd" : "KeptForLater";
                         });

} // namespace
