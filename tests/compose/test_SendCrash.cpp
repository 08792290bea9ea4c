// SPDX-License-Identifier: GPL-3.0-or-later
// Every send path that can take its job up again, killed at each of its
// crash points: the SMS page's one-to-many job (the page offers the rest at
// the next start) and the scheduled sender (the next poller takes its rows
// back). Each case runs the path in a child process (tests/compose/helpers/
// SmsPageJob.cpp) that kills itself at the named point while the batch in
// flight is answered, refused by the service, or run by the service with its
// reply cut; then starts it again to finish. At the fake service and in
// "logs.mdb": every receiver reached the service at least once or has a
// failed row, only the batch in flight reached it twice, and no row claims a
// message the service never had.
#include "FakeService.h"
#include "TestProgramFolder.h"
#include "CrashPoints.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <sqlite3.h>

#include <map>
#include <memory>

using namespace Qt::StringLiterals;
using namespace vq::test;

namespace {

const QString SendPage = u"api/send.aspx"_s;
const QString Delivered = u"发送短信成功"_s; // the service's answer to a batch it ran

enum class InFlight { Answered, Refused, ReplyCut };

struct CrashCase
{
    QString path;  // of the child: "many", "scheduled"
    QString point; // VQ_CRASH_AT
    InFlight inFlight;
};

// The SMS page sends 30 numbers in batches of 10 and is killed in its
// second batch; the scheduled sender posts 6 rows one by one and is killed
// at its third.
constexpr int PageNumbers = 30;
constexpr int PageBatch = 10;
constexpr int ScheduledRows = 6;

std::string describe(const CrashCase &c)
{
    static const char *const names[] = {"answered", "refused", "reply cut"};
    return (c.path + u' ' + c.point).toStdString() + ", batch in flight " + names[int(c.inFlight)];
}

// One case: its own program folder, service and child.
struct CrashRun
{
    CrashCase c;
    TestProgramFolder folder;
    FakeService service;
    QProcess child;
    int killedAt = 0;     // requests the service had when the child died
    QStringList inFlight; // the numbers of the last of them

    explicit CrashRun(const CrashCase &cc) : c(cc)
    {
        service.addAccount(u"tester"_s, u"secret"_s, 1000000);
        const int answeredBefore = c.path == u"many"_s ? 1 : 2;
        service.failNext(SendPage, FakeFailure::slow(0, answeredBefore));
        if (c.inFlight == InFlight::Refused)
            service.failNext(SendPage, FakeFailure::resultCode(u"2"_s, u"余额不足"_s));
        else if (c.inFlight == InFlight::ReplyCut)
            service.failNext(SendPage, FakeFailure::cutReply(0));
    }

    void start(bool resume)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(u"VQ_CRASH_AT"_s);
        if (!resume)
            env.insert(u"VQ_CRASH_AT"_s, c.point);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const bool page = c.path == u"many"_s;
        QStringList args{folder.path(), QString::number(service.port()),
                         QString::number(page ? PageNumbers : ScheduledRows), u"--path"_s, c.path};
        if (page)
            args += {u"--batch"_s, QString::number(PageBatch)};
        if (resume)
            args.append(u"--resume"_s);
        child.start(QStringLiteral(VQ_SMS_PAGE_JOB), args);
    }

    ~CrashRun()
    {
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished(5000);
        }
    }

    QString logs() const { return folder.file(u"data/tester/logs.mdb"_s); }
};

// number -> the 发送结果 of its rows
std::multimap<QString, QString> rowsOf(const QString &file, const QString &sql)
{
    std::multimap<QString, QString> rows;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                auto text = [&](int i) {
                    const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
                    return t ? QString::fromUtf8(t) : QString();
                };
                rows.emplace(text(0), text(1));
            }
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return rows;
}

bool waitAll(std::vector<std::unique_ptr<CrashRun>> &runs, int ms)
{
    QElapsedTimer t;
    t.start();
    for (auto &run : runs) {
        if (!run->child.waitForFinished(int(qMax<qint64>(1, ms - t.elapsed()))))
            return false;
    }
    return true;
}

TEST(SendCrash, EveryPathKilledAtEveryPointLosesNothingAndRepeatsAtMostTheBatchInFlight)
{
    if (!vq::CrashPointsCompiled())
        GTEST_SKIP() << "built without the crash points";
    QList<CrashCase> cases;
    const QStringList all{u"request-written"_s, u"reply-read"_s, u"rows-insert"_s, u"rows-written"_s,
                          u"resume-written"_s};
    for (const QString &point : all) {
        cases.append({u"many"_s, point + u"@2"_s, InFlight::Answered});
        if (point != u"request-written"_s)
            cases.append({u"many"_s, point + u"@2"_s, InFlight::Refused});
        // A cut reply is never read: the next batch's would be the second.
        if (point != u"request-written"_s && point != u"reply-read"_s)
            cases.append({u"many"_s, point + u"@2"_s, InFlight::ReplyCut});
        if (point == u"resume-written"_s)
            continue;
        // A message whose post failed in transport goes back to the queue, so
        // the scheduled sender is killed with its third message answered or
        // refused only.
        cases.append({u"scheduled"_s, point + u"@3"_s, InFlight::Answered});
        if (point != u"request-written"_s)
            cases.append({u"scheduled"_s, point + u"@3"_s, InFlight::Refused});
    }

    // A few children at a time: each is a whole page with its databases.
    constexpr qsizetype Parallel = 6;
    for (qsizetype from = 0; from < cases.size(); from += Parallel) {
        std::vector<std::unique_ptr<CrashRun>> runs;
        for (qsizetype i = from; i < qMin(cases.size(), from + Parallel); ++i)
            runs.push_back(std::make_unique<CrashRun>(cases[i]));
        for (auto &run : runs)
            run->start(false);
        ASSERT_TRUE(waitAll(runs, 60000)) << "a child never reached its crash point";
        for (auto &run : runs) {
            SCOPED_TRACE(describe(run->c));
            EXPECT_EQ(run->child.exitStatus(), QProcess::CrashExit) << "the child ended before its crash point";
            const auto posted = run->service.requests(SendPage);
            run->killedAt = int(posted.size());
            if (!posted.isEmpty())
                run->inFlight = posted.last().field(u"mobiles"_s).split(u',');
        }
        for (auto &run : runs)
            run->start(true);
        ASSERT_TRUE(waitAll(runs, 60000)) << "a second start never finished";

        for (auto &run : runs) {
            SCOPED_TRACE(describe(run->c));
            const bool page = run->c.path == u"many"_s;
            EXPECT_EQ(run->child.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(run->child.exitCode(), 0);
            EXPECT_EQ(run->inFlight.size(), page ? PageBatch : 1);
            EXPECT_EQ(run->killedAt, page ? 2 : 3) << "killed in the wrong batch";

            std::map<QString, int> reached;
            for (const auto &m : run->service.sentMessages())
                ++reached[m.mobile];
            const auto rows = page ? rowsOf(run->logs(), u"select 手机号码, 发送结果 from 短信发送表"_s)
                                   : rowsOf(run->logs(), u"select 手机号码, 发送结果 from SMS记录表"_s);
            const int count = page ? PageNumbers : ScheduledRows;
            for (int i = 0; i < count; ++i) {
                const QString m = QString::number(13800000000LL + i);
                const int times = reached.count(m) ? reached[m] : 0;
                bool failedRow = false, deliveredRow = false;
                for (auto [it, end] = rows.equal_range(m); it != end; ++it)
                    (it->second == Delivered ? deliveredRow : failedRow) = true;
                EXPECT_TRUE(times > 0 || failedRow) << "lost: " << m.toStdString();
                EXPECT_LE(times, run->inFlight.contains(m) ? 2 : 1) << "sent too often: " << m.toStdString();
                EXPECT_TRUE(times > 0 || !deliveredRow) << "a row claims what the service never had: "
                                                        << m.toStdString();
            }
            if (page)
                EXPECT_FALSE(QFile::exists(run->folder.file(u"backup/skt/SendCatch.ini"_s)))
                    << "the finished job is offered again";
            else
                EXPECT_TRUE(rowsOf(run->logs(), u"select 手机号码, 处理状态 from SMS记录表 where 处理状态 <> 2"_s).empty());
        }
    }
}

} // namespace
