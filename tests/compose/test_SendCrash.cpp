// SPDX-License-Identifier: GPL-3.0-or-later
// Every send path killed at each of its crash points. Each case runs the path
// in a child process (tests/compose/helpers/SmsPageJob.cpp) that kills
// itself at the named point while the batch in flight is answered, refused
// by the service, or run by the service with its reply cut; then starts it
// again. The SMS page's one-to-many job takes the offer of the rest, the
// user answers 取消 to the offer of a one-to-many, one-to-one or sheet job,
// the scheduled sender takes its rows back; the SMS
// page's jobs, the sheet sender and the MMS page have written every
// receiver's row as failed before their first request, and a resumed job
// answers those rows: one row per receiver. At the fake service and in
// "logs.mdb": every receiver posted reached the service or keeps its true
// row; every one never posted was taken by the job that resumed, is still
// offered (the MMS page's job, with its interrupted rows, is not taken up
// here: its own resume data stays), or
// was let go by the user and has no row at all; only the batch in flight
// reached the service twice, no row claims a message the service never had,
// and no message outside the batch in flight is recorded failed although the
// service had it (a re-send from the history would repeat it). On the paths
// that write their rows first, the rows of the batch in flight read apart
// ("may have arrived") until its reply is recorded, and no other row does.
#include "CrashPoints.h"
#include "FakeService.h"
#include "SentResult.h"
#include "TestProgramFolder.h"
#include "WaitUntil.h"
#include "ut_Consts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <sqlite3.h>

#include <map>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using namespace vq::test;

namespace {

enum class InFlight { Answered, Refused, ReplyCut };

// What the child does on one path and where a case of it is killed.
struct SendPath
{
    QString name;       // the child's --path
    int receivers;
    int batch;          // receivers per request
    int inFlight;       // the request in flight at the kill (1-based)
    QString page;       // the service page the job posts
    QString rowsSql;    // number and result of every row
    QString delivered;  // the result of a row whose message the service ran
};

const SendPath Many{u"many"_s, 30, 10, 2, u"api/send.aspx"_s,
                    u"select 手机号码, 发送结果 from 短信发送表"_s, u"发送短信成功"_s};
const SendPath OneToOnePath{u"one"_s, 6, 1, 3, u"api/send.aspx"_s,
                        u"select 手机号码, 发送结果 from 短信发送表"_s, u"发送短信成功"_s};
const SendPath Sheet{u"sheet"_s, 6, 1, 3, u"api/send.aspx"_s,
                     u"select 手机号码, 发送结果 from 短信发送表"_s, u"发送短信成功"_s};
const SendPath Mms{u"mms"_s, 450, 200, 2, u"SendMMS"_s,
                   u"select 手机号码, 发送结果 from 彩信发送表"_s, u"提交成功"_s};
const SendPath Scheduled{u"scheduled"_s, 6, 1, 3, u"api/send.aspx"_s,
                         u"select 手机号码, 发送结果 from SMS记录表"_s, u"发送短信成功"_s};

struct CrashCase
{
    const SendPath *path;
    QString point; // VQ_CRASH_AT
    InFlight inFlight;
    bool cancel = false; // the offer of the rest answered 取消
};

std::string describe(const CrashCase &c)
{
    static const char *const names[] = {"answered", "refused", "reply cut"};
    return (c.path->name + u' ' + c.point).toStdString() + ", batch in flight " + names[int(c.inFlight)]
           + (c.cancel ? ", 取消" : "");
}

// One case: its own program folder, service and child.
struct CrashRun
{
    CrashCase c;
    TestProgramFolder folder;
    FakeService service;
    QProcess child;
    int postedAtKill = 0;
    QStringList inFlight; // the receivers of the last request before the kill

    explicit CrashRun(const CrashCase &cc) : c(cc)
    {
        service.addAccount(u"tester"_s, u"secret"_s, 1000000, 1000000);
        service.failNext(c.path->page, FakeFailure::slow(0, c.path->inFlight - 1));
        if (c.inFlight == InFlight::Refused)
            service.failNext(c.path->page, FakeFailure::resultCode(u"2"_s, u"余额不足"_s));
        else if (c.inFlight == InFlight::ReplyCut)
            service.failNext(c.path->page, FakeFailure::cutReply(0));
    }
    ~CrashRun()
    {
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished(5000);
        }
    }

    void start(bool again)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(u"VQ_CRASH_AT"_s);
        if (!again)
            env.insert(u"VQ_CRASH_AT"_s, c.point);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList args{folder.path(), QString::number(service.port()), QString::number(c.path->receivers),
                         u"--path"_s, c.path->name};
        if (c.path == &Many)
            args += {u"--batch"_s, QString::number(Many.batch)};
        if (again)
            args.append(u"--resume"_s);
        if (again && c.cancel)
            args.append(u"--cancel"_s);
        child.start(QStringLiteral(VQ_SMS_PAGE_JOB), args);
    }

    QStringList receiversOf(const FakeRequest &r) const
    {
        return r.field(c.path == &Mms ? u"Mos"_s : u"mobiles"_s).split(u',', Qt::SkipEmptyParts);
    }

    std::map<QString, int> reached() const { return service.timesTaken(c.path == &Mms); }

    // number -> the results of its rows (or the two columns `sql` gives)
    std::multimap<QString, QString> rows(const QString &sql = {}) const
    {
        std::multimap<QString, QString> rows;
        sqlite3 *db = nullptr;
        const QByteArray file = QFile::encodeName(folder.file(u"data/tester/logs.mdb"_s));
        if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt *st = nullptr;
            if (sqlite3_prepare_v2(db, (sql.isEmpty() ? c.path->rowsSql : sql).toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK) {
                auto text = [&](int i) {
                    const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
                    return t ? QString::fromUtf8(t) : QString();
                };
                while (sqlite3_step(st) == SQLITE_ROW)
                    rows.emplace(text(0), text(1));
            }
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return rows;
    }
};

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

QList<CrashCase> crashTable()
{
    QList<CrashCase> cases;
    // The k-th time a point is reached, k counted from the start of the job.
    auto at = [](const QString &point, int k) { return point + u'@' + QString::number(k); };
    for (const SendPath *p : {&Many, &OneToOnePath, &Sheet, &Mms, &Scheduled}) {
        const int k = p->inFlight;
        // The page paths count the rows they write before their first request.
        const int row = p == &Scheduled ? k : k + 1;
        QStringList points{at(u"request-written"_s, k), at(u"reply-read"_s, k), at(u"rows-insert"_s, row),
                           at(u"rows-written"_s, row)};
        if (p == &Many)
            points.append(at(u"resume-written"_s, k));
        for (const QString &point : points) {
            const bool beforeReply = point.startsWith(u"request-written"_s);
            // The jobs with resume data: each kill followed by a resume (or
            // by the offer left standing), and by 取消.
            const bool offered = p == &Many || p == &OneToOnePath || p == &Sheet;
            for (const bool cancel : offered ? QList<bool>{false, true} : QList<bool>{false}) {
                cases.append({p, point, InFlight::Answered, cancel});
                if (!beforeReply)
                    cases.append({p, point, InFlight::Refused, cancel});
                // A cut reply is never read (the next one would be the k-th).
                if (!beforeReply && !point.startsWith(u"reply-read"_s))
                    cases.append({p, point, InFlight::ReplyCut, cancel});
            }
        }
    }
    return cases;
}

TEST(SendCrash, EveryPathKilledAtEveryPointLosesNothingAndRepeatsAtMostTheBatchInFlight)
{
    if (!vq::CrashPointsCompiled())
        GTEST_SKIP() << "built without the crash points";
    const QList<CrashCase> cases = crashTable();

    // A few children at a time: each is a whole page with its databases.
    constexpr qsizetype Parallel = 8;
    for (qsizetype from = 0; from < cases.size(); from += Parallel) {
        std::vector<std::unique_ptr<CrashRun>> runs;
        for (qsizetype i = from; i < qMin(cases.size(), from + Parallel); ++i)
            runs.push_back(std::make_unique<CrashRun>(cases[i]));
        for (auto &run : runs)
            run->start(false);
        ASSERT_TRUE(waitAll(runs, vq::test::WaitCeilingMs)) << "a child never reached its crash point";
        for (auto &run : runs) {
            SCOPED_TRACE(describe(run->c));
            EXPECT_EQ(run->child.exitStatus(), QProcess::CrashExit) << "the child ended before its crash point";
            // A request written just before the kill may reach the service
            // a moment after the child is gone.
            const int expected = run->c.path->inFlight;
            QElapsedTimer settle;
            settle.start();
            while (run->service.requests(run->c.path->page).size() < expected && settle.elapsed() < 10000)
                QThread::msleep(5);
            const auto posted = run->service.requests(run->c.path->page);
            run->postedAtKill = int(posted.size());
            if (!posted.isEmpty())
                run->inFlight = run->receiversOf(posted.last());
        }
        for (auto &run : runs)
            run->start(true);
        ASSERT_TRUE(waitAll(runs, vq::test::WaitCeilingMs)) << "a second start never finished";

        for (auto &run : runs) {
            SCOPED_TRACE(describe(run->c));
            const SendPath &p = *run->c.path;
            EXPECT_EQ(run->child.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(run->child.exitCode(), 0);
            EXPECT_EQ(run->postedAtKill, p.inFlight)
                << "killed in the wrong batch";

            const std::map<QString, int> reached = run->reached();
            const auto rows = run->rows();
            // The SMS page's one-to-one job and the sheet sender are not
            // resumed here: what they left stays offered.
            const bool offered = QFile::exists(run->folder.file(u"backup/skt/SendCatch.ini"_s));
            // Nor is the MMS page's job: its own resume file stays beside its
            // task, and the next page offers it.
            if (&p == &Mms)
                EXPECT_EQ(QDir(run->folder.file(u"backup/skt"_s)).entryList({u"彩信任务_*.catch"_s}, QDir::Files).size(), 1)
                    << "the killed MMS job is not offered";
            for (int i = 0; i < p.receivers; ++i) {
                const QString m = QString::number(13800000000LL + i);
                const int times = reached.count(m) ? reached.at(m) : 0;
                bool failedRow = false, deliveredRow = false;
                for (auto [it, end] = rows.equal_range(m); it != end; ++it)
                    (it->second == p.delivered ? deliveredRow : failedRow) = true;
                const bool inFlight = run->inFlight.contains(m);
                if (times > 0 || inFlight) {
                    // posted: taken, or its true row (a refusal's) kept
                    EXPECT_TRUE(times > 0 || failedRow) << "lost: " << m.toStdString();
                } else if (run->c.cancel) {
                    // let go by the user: nobody was sent it, nothing says so
                    EXPECT_EQ(rows.count(m), 0u) << "let go, yet a row of a receiver never posted: " << m.toStdString();
                } else if (&p == &OneToOnePath || &p == &Sheet) {
                    EXPECT_TRUE(offered) << "lost, neither sent nor offered: " << m.toStdString();
                } else if (&p == &Mms) {
                    EXPECT_TRUE(failedRow) << "lost: " << m.toStdString();
                } else {
                    ADD_FAILURE() << "lost, not sent on the resume: " << m.toStdString();
                }
                EXPECT_LE(times, inFlight ? 2 : 1) << "sent too often: " << m.toStdString();
                EXPECT_TRUE(times > 0 || !deliveredRow)
                    << "a row claims what the service never had: " << m.toStdString();
                // A re-send of the failed rows from the history repeats at
                // most the batch in flight too.
                EXPECT_TRUE(times == 0 || inFlight || deliveredRow)
                    << "delivered but recorded failed: " << m.toStdString();
            }
            // let go: one row for each receiver posted, none for the others
            if (run->c.cancel) {
                EXPECT_FALSE(offered) << "let go, yet offered again";
                for (int i = 0; i < p.receivers; ++i) {
                    const QString m = QString::number(13800000000LL + i);
                    const bool posted = reached.count(m) > 0 || run->inFlight.contains(m);
                    EXPECT_EQ(int(rows.count(m)), posted ? 1 : 0) << "rows of " << m.toStdString();
                }
            }
            // The rows written before the first request: those of the batch
            // in flight, killed before its reply was recorded, say that it
            // may have arrived; those never tried say only "发送中断".
            if (&p == &OneToOnePath || &p == &Sheet || &p == &Mms || (&p == &Many && run->c.cancel)) {
                const QString &point = run->c.point;
                // An answered batch moves the resume point before its rows
                // are written, a failed one after.
                const bool unrecorded =
                    !point.startsWith(u"rows-written"_s)
                    && (!point.startsWith(u"resume-written"_s) || run->c.inFlight == InFlight::Answered);
                for (int i = 0; i < p.receivers; ++i) {
                    const QString m = QString::number(13800000000LL + i);
                    const bool inFlight = run->inFlight.contains(m);
                    const bool tried = reached.count(m) > 0;
                    for (auto [it, end] = rows.equal_range(m); it != end; ++it) {
                        if (inFlight && unrecorded)
                            EXPECT_EQ(it->second, SSentMayHaveArrived) << "in flight: " << m.toStdString();
                        else if (!inFlight && !tried)
                            EXPECT_EQ(it->second, SSentNotPosted) << "never tried: " << m.toStdString();
                        else
                            EXPECT_NE(it->second, SSentMayHaveArrived) << "answered: " << m.toStdString();
                    }
                }
            }
            if (&p == &Many) {
                EXPECT_FALSE(QFile::exists(run->folder.file(u"backup/skt/SendCatch.ini"_s)))
                    << "the finished job is offered again";
                // A row for every message the service took: a resumed job
                // answers the rows of the job it takes up that never went
                // out; the rows of the batch in flight keep what they say
                // ("may have arrived") and its resumed send gets rows of its
                // own. The batch in flight stays failed only when the kill
                // came after its failure was recorded and the resume point
                // had passed it.
                for (int i = 0; i < p.receivers; ++i) {
                    const QString m = QString::number(13800000000LL + i);
                    const bool inFlight = run->inFlight.contains(m);
                    const int times = reached.count(m) ? reached.at(m) : 0;
                    const auto count = rows.count(m);
                    if (run->c.cancel)
                        continue; // one row for each receiver posted (above)
                    EXPECT_GE(int(count), times) << "rows of " << m.toStdString();
                    EXPECT_LE(count, inFlight ? 2u : 1u) << "rows of " << m.toStdString();
                    bool kept = false;
                    for (auto [it, end] = rows.equal_range(m); it != end; ++it) {
                        const QString &result = it->second;
                        kept = kept || vq::ResultMayHaveArrived(result);
                        const bool keptFailed = inFlight && result.startsWith(u"发送失败:"_s) && result != SSentNotPosted;
                        EXPECT_TRUE(result == p.delivered || keptFailed) << m.toStdString() << ": " << result.toStdString();
                    }
                    if (count == 2) {
                        EXPECT_TRUE(kept) << "two rows of " << m.toStdString() << " without the one in flight";
                    }
                }
            }
            if (&p == &Many) {
                // The offer names the batch only when it was posted without
                // its answer recorded: a kill between batches (the resume
                // point past the last answered one) names none.
                const QString &point = run->c.point;
                const bool named = point.startsWith(u"request-written"_s) || point.startsWith(u"reply-read"_s)
                                   || (point.startsWith(u"rows-"_s) && run->c.inFlight != InFlight::Answered);
                QString offer;
                for (const QByteArray &line : run->child.readAllStandardOutput().split('\n'))
                    if (line.startsWith("offer: "))
                        offer = QString::fromUtf8(line.mid(7)).replace(u"\\r"_s, u"\r"_s);
                // it names the receivers it loads: from the resume point on
                const int left = p.receivers - p.batch * (p.inFlight - (named ? 1 : 0));
                EXPECT_EQ(offer, u"由于上一次意外退出,发送任务没有正常结束,还有%1个号码没有发送,是否重新加载此项任务?"_s.arg(left)
                                     + (named ? u"\r\r退出时正在发送的%1个号码(重新加载后排在最前)可能已经收到这条短信,"
                                                u"重新发送时会再收到一次。"_s.arg(p.batch)
                                              : QString()));
            }
            if (&p == &Scheduled) {
                EXPECT_TRUE(run->rows(u"select 手机号码, 处理状态 from SMS记录表 where 处理状态 <> 2"_s).empty())
                    << "rows the second start left unsent";
                // The greeting in flight is never posted again: killed before
                // its reply was recorded, its row reads interrupted; a lost
                // reply's row reads may-have-arrived.
                const bool unrecorded = !run->c.point.startsWith(u"rows-written"_s);
                for (const QString &m : std::as_const(run->inFlight)) {
                    EXPECT_LE(reached.count(m) ? reached.at(m) : 0, 1) << "posted again: " << m.toStdString();
                    const auto row = rows.find(m);
                    ASSERT_NE(row, rows.end());
                    if (unrecorded) {
                        EXPECT_EQ(row->second, SSentMayHaveArrived) << m.toStdString();
                    } else if (run->c.inFlight == InFlight::ReplyCut) {
                        EXPECT_TRUE(vq::ResultMayHaveArrived(row->second)) << row->second.toStdString();
                    }
                }
            }
        }
    }
}

} // namespace
