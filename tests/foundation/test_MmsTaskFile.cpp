// SPDX-License-Identifier: GPL-3.0-or-later
// The resume data of an MMS job: a task file of its own kind ("彩信任务_….mkt",
// never among the SMS tasks "*.skt"), the package kept beside it, the
// receivers' names, and a resume point in its own file, never in
// "SendCatch.ini" (the SMS jobs' pointer, which an older program reads).
#include "Gbk.h"
#include "IniFile.h"
#include "SenderFixture.h"
#include "TestProgramFolder.h"
#include "ut_Base.h"
#include "ut_SmsSender.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using vq::TVqSmsLog;

namespace {

class MmsTaskFile : public vq::test::ProgramFolderTest
{
protected:
    const QDateTime start{QDate(2026, 3, 4), QTime(5, 6, 7)};
    const QStringList numbers{u"13600070001"_s, u"13600070002"_s, u"13600070003"_s, u"13600070004"_s};
    // names as people have them: quotes, brackets, a percent, full-width
    // digits, one with none
    const QStringList names{u"王'二"_s, u"李[三]"_s, u""_s, u"钱%五 ６"_s};
    const QByteArray package = QByteArray("TMS\0\1\2 package bytes", 21);
};

// Written whole with its package beside it; loaded from the resume point,
// each unsent receiver comes back with its name, the subject with its
// package kept (whatever the user's own file became meanwhile).
TEST_F(MmsTaskFile, KeepsTheSubjectThePackageAndTheNamesOfTheUnsent)
{
    TVqSmsLog log;
    const QString subject = u"水费提醒 \"三月\""_s;
    log.BeginMmsJob(numbers, names, subject, package, start, 2);
    EXPECT_EQ(log.SmsSktMobilePath, folder.path() + u"backup/skt/彩信任务_2026-03-04 050607.mkt"_s);
    EXPECT_TRUE(TVqSmsLog::IsMmsTask(log.SmsSktMobilePath));
    EXPECT_EQ(vq::test::ReadBytes(TVqSmsLog::KeptPackageOf(log.SmsSktMobilePath)), package);
    // not an SMS task: 加载任务 lists "*.skt" only
    EXPECT_EQ(QDir(TVqSmsLog::SktFolder()).entryList({u"*.skt"_s}, QDir::Files), QStringList{});

    log.SmsSktSent = 2;
    log.SmsSenderLogCatchSave();
    EXPECT_FALSE(TVqSmsLog::ISLogCatchExists()) << "\"SendCatch.ini\" stays the SMS jobs'";
    EXPECT_EQ(TVqSmsLog::CatchOf(log.SmsSktMobilePath), TVqSmsLog::JobCatchFileName(log.SmsSktMobilePath));

    TVqSmsLog loaded;
    loaded.SmsSenderLogLoad(log.SmsSktMobilePath);
    EXPECT_EQ(loaded.SmsSktContent, subject);
    EXPECT_EQ(vq::test::ReadBytes(TVqSmsLog::SktFolder() + loaded.SmsSktPackage), package);
    EXPECT_EQ(loaded.SmsSktNotSent, numbers.mid(2));
    EXPECT_EQ(loaded.SmsSktNotSentNames, names.mid(2));
    const TVqSmsLog::TCatchInfo info = TVqSmsLog::ReadCatch(log.SmsSktMobilePath);
    EXPECT_EQ(info.notSent, 2);

    // sent to its end: the resume data goes, and with it the task and its
    // kept package, which nothing lists or reads any more
    log.smsSktStat = 2;
    log.SmsSktSent = 4;
    log.SmsSenderLogCatchSave();
    EXPECT_EQ(TVqSmsLog::CatchOf(log.SmsSktMobilePath), QString());
    EXPECT_EQ(QDir(TVqSmsLog::SktFolder()).entryList(QDir::Files), QStringList{}) << "left on the disk";
}

// An SMS job's "SendCatch.ini" is not moved by an MMS job started after it:
// each keeps its own resume point, and both are found.
TEST_F(MmsTaskFile, AnSmsJobsPointerStaysItsOwnBesideAnMmsJob)
{
    TVqSmsLog sms;
    sms.BeginJob({u"13800000000"_s, u"13800000001"_s}, u"通知"_s, start);
    sms.SmsSktSent = 1;
    sms.SmsSenderLogCatchSave();
    TVqSmsLog mms;
    mms.BeginMmsJob(numbers, names, u"主题"_s, package, start, 200);
    mms.SmsSktSent = 3;
    mms.SmsSenderLogCatchSave();
    sms.SmsSenderLogCatchSave();

    EXPECT_EQ(TVqSmsLog::CatchOf(sms.SmsSktMobilePath), TVqSmsLog::CatchFileName());
    EXPECT_EQ(vq::IniFile(TVqSmsLog::CatchFileName()).readString(u"Progress"_s, u"sktpath"_s),
              sms.SmsSktMobilePath);
    EXPECT_EQ(TVqSmsLog::ReadCatch(sms.SmsSktMobilePath).notSent, 1);
    EXPECT_EQ(TVqSmsLog::ReadCatch(mms.SmsSktMobilePath).notSent, 1);
}

} // namespace
