// SPDX-License-Identifier: GPL-3.0-or-later
// Hand-run benchmark of the records actions' statements on a business's year
// of sends, each beside the same work in the sqlite3 shell on the same file:
//   the year:   1,000,000 send rows in 2,627 jobs over 365 days (44,288
//               failed, 11,127 of them may have arrived), written through
//               the data layer's InsertRows in one transaction;
//   重发 lookup: the successful rows of every failed row's number, 10,000
//               numbers a statement, as a re-send asks before its question;
//   condition:  one select with a 10,000-term "or" of line keys (at most
//               200,000 rows: SQLite plans it slowly, in the shell alike);
//   批量删除:   every line of one month, one statement a line in one
//               transaction, as the statistics' batch delete runs; the shell
//               deletes the same lines in one transaction too;
//   the lists:  the statistics (历史) of a month and of the year, the sent
//               records of a month, 所有联系人 (200,000 contacts in 50
//               groups), one group, the inbox (50,000 received): each its
//               count and its select as the windows write them, every
//               column of every row read as a list's load reads it; the
//               shell writes every row (to /dev/null). Contacts and received
//               messages scale with the rows (a fifth, a twentieth).
// Usage: vq-recordsbench [rows] [search] (default 1000000). Needs the sqlite3
// shell on the PATH for the shell's figures. With "search" only the year is
// written and the search for one number timed, five times each, its fastest
// and median beside the shell's, in wall time and in processor time (the
// program's, the shell's), which a busy machine disturbs less; with
// VQ_BENCH_FILE naming a year written before (kept by VQ_BENCH_KEEP), that
// file is searched, nothing written.
#include "AccessSqlTranslator.h"
#include "AdoHelper.h"
#include "AppSchemaFixture.h"
#include "SentResult.h"
#include "ut_Consts.h"
#include "db_Ado.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <tuple>
#include <functional>

using namespace Qt::StringLiterals;
using namespace vq::db;

namespace {

double cpuSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double timed(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e9;
}

// The sqlite3 shell running `script` on `file`: its wall time in seconds,
// or -1 without the shell.
double shellTime(const QString &file, const QString &script)
{
    const QString shell = QStandardPaths::findExecutable(u"sqlite3"_s);
    if (shell.isEmpty())
        return -1;
    QProcess p;
    QElapsedTimer timer;
    timer.start();
    p.start(shell, {file});
    p.write(script.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(-1);
    const double s = timer.nsecsElapsed() / 1e9;
    if (p.exitCode() != 0)
        std::fprintf(stderr, "sqlite3: %s\n", p.readAllStandardError().constData());
    return s;
}

QString sqlText(const QString &s)
{
    return u'\'' + QString(s).replace(u'\'', u"''"_s) + u'\'';
}

void report(const char *what, double program, double shell)
{
    std::printf("%-34s program %7.3f s   sqlite3 shell %7.3f s   bound 2x+0.2 %7.3f s\n", what, program, shell,
                shell < 0 ? 0.0 : 2 * shell + 0.2);
}

// A list's load as its worker runs it: the count, then every column of
// every row of the select read as text; beside the shell running the same
// two statements (translated as the data layer does) with its rows written
// to /dev/null.
void reportList(AdoConnection &c, const QString &file, const char *what, const QString &countSql,
                const QString &selectSql)
{
    qint64 rows = 0;
    const double program = timed([&] {
        auto counted = c.Execute(countSql);
        auto rs = c.Execute(selectSql);
        const int columns = rs ? rs->FieldCount() : 0;
        for (; rs && !rs->Eof(); rs->MoveNext()) {
            for (int i = 0; i < columns; ++i)
                (void)rs->Text(i);
            ++rows;
        }
    });
    std::printf("%s: %lld rows\n", what, qlonglong(rows));
    // the shell has not the data layer's case-blind text order: it groups
    // and orders by bytes
    const auto shellSql = [](const QString &sql) {
        return accesssql::translate(sql).sql.remove(u" COLLATE ACC_TEXT"_s) + u";\n"_s;
    };
    report(what, program, shellTime(file, u".output /dev/null\n"_s + shellSql(countSql) + shellSql(selectSql)));
}

// The search for one number, as the search helper writes it (contains,
// case-blind), every column of its rows read; `times` runs of each, the
// fastest and the median reported.
void reportSearch(AdoConnection &c, const QString &file, const QString &number, int times)
{
    const QString searchSql =
        u"select * from 短信发送表 where (instr(1,LCase(手机号码),LCase("_s + sqlText(number) + u"),0)<>0)"_s;
    const QString shellSql =
        u"select * from 短信发送表 where instr(lower(手机号码), lower("_s + sqlText(number) + u")) > 0;\n"_s;
    QList<double> program, shell, programCpu, shellCpu;
    qint64 found = 0;
    for (int i = 0; i < times; ++i) {
        found = 0;
        const double cpu = cpuSeconds(RUSAGE_SELF);
        program.append(timed([&] {
            auto rs = c.Execute(searchSql);
            const int columns = rs ? rs->FieldCount() : 0;
            for (; rs && !rs->Eof(); rs->MoveNext()) {
                for (int k = 0; k < columns; ++k)
                    (void)rs->Text(k);
                ++found;
            }
        }));
        programCpu.append(cpuSeconds(RUSAGE_SELF) - cpu);
        const double children = cpuSeconds(RUSAGE_CHILDREN);
        shell.append(shellTime(file, shellSql));
        shellCpu.append(cpuSeconds(RUSAGE_CHILDREN) - children);
    }
    std::printf("search for one number: %lld rows\n", qlonglong(found));
    for (QList<double> *l : {&program, &shell, &programCpu, &shellCpu})
        std::sort(l->begin(), l->end());
    std::printf("%-34s program %7.3f / %7.3f s   sqlite3 shell %7.3f / %7.3f s (fastest / median)\n",
                "search for one number", program.first(), program.at(times / 2), shell.first(), shell.at(times / 2));
    std::printf("%-34s program %7.3f / %7.3f s   sqlite3 shell %7.3f / %7.3f s (fastest / median)\n",
                "  its processor time", programCpu.first(), programCpu.at(times / 2), shellCpu.first(),
                shellCpu.at(times / 2));
    report("search for one number (median)", program.at(times / 2), shell.at(times / 2));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    const bool searchOnly = argc > 2 && QString::fromLocal8Bit(argv[2]) == u"search"_s;
    constexpr int Jobs = 2627;
    QTemporaryDir dir;
    dir.setAutoRemove(qEnvironmentVariableIsEmpty("VQ_BENCH_KEEP"));
    const QString reused = searchOnly ? qEnvironmentVariable("VQ_BENCH_FILE") : QString();
    const bool writing = reused.isEmpty();
    const QString file = writing ? dir.filePath(u"logs.mdb"_s) : reused;
    if (writing)
        vq::test::createAppDatabase(file);
    else
        std::printf("searching %s\n", qPrintable(file));
    if (!qEnvironmentVariableIsEmpty("VQ_BENCH_KEEP"))
        std::printf("the year is kept in %s\n", qPrintable(file));
    AdoConnection c;
    c.Open(AccessConnectionString(file));
    // the indexes the program's schema gives the table
    if (writing) {
        c.Execute(u"create index submittime on 短信发送表(提交时间)"_s, nullptr, adExecuteNoRecords);
        c.Execute(u"create index sentmessage on 短信发送表(发送内容, 提交时间)"_s, nullptr, adExecuteNoRecords);
    }

    // The year: job j on day j*365/Jobs, its rows numbered on; every 22.58th
    // row failed, a quarter of those cut off in flight.
    QStringList failedNumbers;
    const QStringList columns{u"手机号码"_s, u"机主姓名"_s, u"发送内容"_s, u"提交时间"_s, u"发送结果"_s, u"短信模式"_s, u"段数"_s};
    const double write = timed([&] {
        QList<QVariantList> batch;
        if (writing)
            c.BeginTrans();
        for (int r = 0; r < rows; ++r) {
            const int job = int(qint64(r) * Jobs / rows);
            const QDateTime at = QDateTime(QDate(2026, 1, 1).addDays(job * 365 / Jobs), QTime(8, 0))
                                     .addSecs(job % 7 * 3600 + job % 60);
            // the year's shares at any size: 44,288 and 11,127 a million
            const bool failed = qint64(r) * 44288 / 1000000 != qint64(r + 1) * 44288 / 1000000;
            const qint64 f = failedNumbers.size(); // failed rows so far
            const bool inFlight = failed && f * 11127 / 44288 != (f + 1) * 11127 / 44288;
            const QString number = u"13%1"_s.arg(r % 400000, 9, 10, QChar(u'0'));
            if (failed)
                failedNumbers.append(number);
            batch.append({number, u"客户%1"_s.arg(r % 1000),
                          u"【驿站】您的快递已到，取件码%1，请于今日前领取"_s.arg(job), at.toString(u"yyyy-MM-dd HH:mm:ss"_s),
                          inFlight ? SSentMayHaveArrived : failed ? u"发送失败:余额不足"_s : u"发送短信成功"_s,
                          u"一对多"_s, 1});
            if (batch.size() == 10000 || !writing) {
                if (writing)
                    c.InsertRows(u"短信发送表"_s, columns, batch);
                batch.clear();
            }
        }
        if (writing) {
            c.InsertRows(u"短信发送表"_s, columns, batch);
            c.CommitTrans();
        }
    });
    std::printf("year %s: %d rows in %d jobs, %lld failed, in %.1f s\n", writing ? "written" : "numbered", rows,
                Jobs, qlonglong(failedNumbers.size()), write);
    const QString searched = failedNumbers.value(failedNumbers.size() / 2, u"130000012345"_s);
    if (searchOnly) {
        reportSearch(c, file, searched, 5);
        return 0;
    }

    // the address book and the inbox
    const int contacts = rows / 5, received = rows / 20;
    const double otherWrite = timed([&] {
        c.BeginTrans();
        QList<QVariantList> batch;
        for (int r = 0; r < contacts; ++r) {
            batch.append({u"客户%1"_s.arg(r), u"13%1"_s.arg(r, 9, 10, QChar(u'0')), u"公司%1"_s.arg(r % 977),
                          u"客户组%1"_s.arg(r % 50), u"2026-01-01 08:00:00"_s});
            if (batch.size() == 10000 || r + 1 == contacts) {
                c.InsertRows(u"名片信息表"_s, {u"姓名"_s, u"手机号码"_s, u"单位"_s, u"类别"_s, u"录入时间"_s}, batch);
                batch.clear();
            }
        }
        for (int r = 0; r < received; ++r) {
            batch.append({u"13%1"_s.arg(r * 7 % 400000, 9, 10, QChar(u'0')), u"回复%1"_s.arg(r),
                          QDateTime(QDate(2026, 1, 1), QTime(9, 0)).addSecs(qint64(r) * 600).toString(u"yyyy-MM-dd HH:mm:ss"_s),
                          u"1"_s});
            if (batch.size() == 10000 || r + 1 == received) {
                c.InsertRows(u"短信接收表"_s, {u"手机号码"_s, u"接收内容"_s, u"接收时间"_s, u"是否已阅"_s}, batch);
                batch.clear();
            }
        }
        c.CommitTrans();
    });
    std::printf("address book and inbox written: %d contacts in 50 groups, %d received, in %.1f s\n", contacts,
                received, otherWrite);

    // the lists, as their windows write them
    const QString succeeded = vq::SmsSucceededCondition();
    const QString lineFields =
        u"发送内容,提交时间,定时时间,count(1)*段数 as 总数量,(SUM(iif("_s + succeeded + u", 1, 0)))*段数 as 成功条数,"
        u"(SUM(iif("_s + vq::MayHaveArrivedCondition() + u", 1, 0)))*段数 as 可能已送达条数,"
        u"(总数量-成功条数-可能已送达条数) as 失败条数"_s;
    for (const auto &[what, from, to] : {std::tuple{"历史 of a month (2026-11)", u"2026-11-01"_s, u"2026-11-30 23:59:59"_s},
                                         std::tuple{"历史 of the year", u"2026-01-01"_s, u"2026-12-31 23:59:59"_s}}) {
        const QString where = u" where 提交时间 >= '"_s + from + u"' and 提交时间 <= '"_s + to + u'\'';
        reportList(c, file, what, u"select Count(1) as 数量 from 短信发送表"_s + where,
                   u"select "_s + lineFields + u"  from 短信发送表"_s + where
                       + u" group by 发送内容,提交时间,定时时间,段数 order by 提交时间 desc"_s);
    }
    const auto list = [&](const char *what, const QString &table, const QString &filter) {
        reportList(c, file, what,
                   u"select count(1) from "_s + table + (filter.isEmpty() ? QString() : u" where "_s + filter),
                   u"select * from "_s + table
                       + (filter.isEmpty() ? QString() : u" where "_s + filter + u" order by 记录编号 desc"_s));
    };
    list("发送记录 of a month (2026-11)", u"短信发送表"_s,
         u"提交时间 >= '2026-11-01' and 提交时间 <= '2026-11-30 23:59:59'"_s);
    list("所有联系人", u"名片信息表"_s, QString());
    list("a group of contacts (客户组7)", u"名片信息表"_s, u"类别 = '客户组7'"_s);
    list("收件箱 (every received)", u"短信接收表"_s, u"接收时间 >= '2026-01-01'"_s);

    // 重发 lookup
    const QStringList distinct = QSet<QString>(failedNumbers.cbegin(), failedNumbers.cend()).values();
    QStringList statements, shellStatements;
    for (qsizetype from = 0; from < distinct.size(); from += 10000) {
        QStringList quoted;
        for (const QString &n : distinct.mid(from, 10000))
            quoted.append(sqlText(n));
        statements.append(u"select 记录编号, 手机号码, 发送内容, 提交时间 from 短信发送表 where ("_s
                          + vq::SmsSucceededCondition() + u") and 手机号码 in ("_s + quoted.join(u',') + u')');
        shellStatements.append(u"select count(*) from (select 记录编号, 手机号码, 发送内容, 提交时间 from 短信发送表 "
                               "where 发送结果 = '发送短信成功' and 手机号码 in ("_s
                               + quoted.join(u',') + u"));"_s);
    }
    const double lookup = timed([&] {
        for (const QString &s : statements) {
            auto rs = c.Execute(s);
            while (rs && !rs->Eof())
                rs->MoveNext();
        }
    });
    report("重发 lookup (failed rows' numbers)", lookup, shellTime(file, shellStatements.join(u'\n')));

    // the lines of November
    QStringList texts, times;
    {
        auto rs = c.Execute(u"select 发送内容, 提交时间 from 短信发送表 where 提交时间 >= '2026-11-01' and 提交时间 < "
                            u"'2026-12-01' group by 发送内容, 提交时间"_s);
        for (; rs && !rs->Eof(); rs->MoveNext()) {
            texts.append(rs->Text(0));
            times.append(rs->Text(1));
        }
    }
    // a condition of 10,000 terms
    QStringList terms;
    for (int i = 0; i < 10000; ++i)
        terms.append(u"(发送内容="_s + sqlText(texts.value(i % texts.size())) + u" and 提交时间="_s
                     + sqlText(times.value(i % times.size())) + u')');
    // SQLite's own planning of such a condition takes minutes on a year:
    // timed on a smaller file only
    if (rows <= 200000) {
        const QString conditionSql = u"select count(*) from 短信发送表 where "_s + terms.join(u" or "_s);
        const double condition = timed([&] { auto rs = c.Execute(conditionSql); });
        report("10,000-term condition", condition,
               shellTime(file, accesssql::translate(conditionSql).sql + u";\n"_s));
    }

    reportSearch(c, file, searched, 3);

    QStringList deletes;
    for (qsizetype i = 0; i < texts.size(); ++i)
        deletes.append(u"delete from 短信发送表 where 发送内容="_s + sqlText(texts[i]) + u" and 提交时间="_s
                       + sqlText(times[i]));
    // the shell on a copy of the file as it is now, the program on the file
    const QString copy = dir.filePath(u"copy.mdb"_s);
    c.Close();
    QFile::copy(file, copy);
    c.Open(AccessConnectionString(file));
    int deleted = 0;
    const double batchDelete = timed([&] {
        c.BeginTrans();
        for (const QString &d : deletes) {
            int n = 0;
            c.Execute(d, &n, adExecuteNoRecords);
            deleted += n;
        }
        c.CommitTrans();
    });
    std::printf("批量删除 of November: %lld lines, %d rows\n", qlonglong(deletes.size()), deleted);
    report("批量删除 (a month, one transaction)", batchDelete,
           shellTime(copy, u"begin;\n"_s + deletes.join(u";\n"_s) + u";\ncommit;\n"_s));
    return 0;
}
