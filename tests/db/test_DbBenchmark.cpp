// SPDX-License-Identifier: GPL-3.0-or-later
// Hand-run benchmark of the Access-dialect layer (disabled in the suite):
//   build-tests/tests/db/db_tests --gtest_also_run_disabled_tests --gtest_filter='DbBenchmark.*'
#include "AccessSqlTranslator.h"
#include "AppSchemaFixture.h"
#include "db_Ado.h"

#include "TestProgramFolder.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstdio>

using namespace Qt::StringLiterals;
using namespace vq::db;

namespace {

// Times the SQL layer on a newly created database and prints the figures at the end. The
// translator runs alone first, with nothing executed; then the engine inserts kRows contacts,
// lists them, searches them by name and removes duplicates. Each of these steps works on the rows
// the earlier ones left, so their order matters. VQ_BENCH_ROWS sets the row count; unset, not a
// number or not above zero, it gives 100000, so dividing by kRows is always possible.
const int kRows = qEnvironmentVariableIntValue("VQ_BENCH_ROWS") > 0 ? qEnvironmentVariableIntValue("VQ_BENCH_ROWS") : 100000;

// The number alone decides the contact: 7 gives the name 联系人7 and the phone 13800000007, and the
// category never changes. A second call with the same number therefore makes a duplicate by phone
// and category, which the sweep relies on.
QString contactInsert(int i)
{
    return u"insert into 名片信息表(姓名, 手机号码, 单位, 类别, 录入时间, 修改时间, 阳历生日) values('联系人%1', '138%2', "
           u"'某某公司', '客户', '2024-05-06', '2024-05-06 10:00:00', '1980-05-06')"_s
        .arg(i)
        .arg(QString::number(i).rightJustified(8, u'0'));
}

TEST(DbBenchmark, DISABLED_ContactsInsertAndList)
{
    vq::test::TestProgramFolder folder;
    const QString file = folder.file(u"data.mdb"_s);
    vq::test::createAppDatabase(file);
    TDBAccessEngine engine;
    engine.Open({u"conn="_s + AccessConnectionString(file)});

    QElapsedTimer timer;
    timer.start();
    // Building the statement text counts in this timing too.
    for (int i = 0; i < 2000; ++i)
        accesssql::translate(contactInsert(i));
    const double translateInsertUs = timer.nsecsElapsed() / 1000.0 / 2000;
    const QString history = u"select 发送内容,提交时间,定时时间,count(1)*分段数 as 总数量,int((len(first(发送内容))+69)/70) as 分段数,"
                            u"(SUM(iif(发送结果 = '发送短信成功', 1, 0)))*分段数 as 成功条数,(总数量-成功条数) as 失败条数  from 短信发送表 "
                            u"where 提交时间 > '2024-05-06' group by 发送内容,提交时间,定时时间 order by 提交时间 desc"_s;
    timer.restart();
    for (int i = 0; i < 2000; ++i)
        accesssql::translate(history);
    const double translateHistoryUs = timer.nsecsElapsed() / 1000.0 / 2000;

    // one statement each, as an import posts them (each commits on its own)
    timer.restart();
    for (int i = 0; i < kRows; ++i)
        engine.ExecuteNonQuery(contactInsert(i));
    const qint64 insertMs = timer.elapsed();

    timer.restart();
    int seen = 0;
    const int listed = engine.ExecuteQuery(u"select *  from 名片信息表"_s, [&](void *, const QStringList &row) {
        seen += int(row.size());
        // Returning false lets the listing go on; the count check below needs it to reach the last
        // row.
        return false;
    });
    const qint64 listMs = timer.elapsed();
    ASSERT_EQ(listed, kRows);

    timer.restart();
    // With 100000 rows, 1111 names match: 99, 990 to 999, 9900 to 9999 and 99000 to 99999.
    const int filtered = engine.ExecuteQuery(
        u"select *  from 名片信息表 where (instr(1,LCase(姓名),LCase('联系人99'),0)<>0) order by 记录编号 desc"_s);
    const qint64 searchMs = timer.elapsed();

    // the duplicate sweep after an import: every tenth contact twice
    for (int i = 0; i < kRows; i += 10)
        engine.ExecuteNonQuery(contactInsert(i));
    timer.restart();
    // The count is at least 1 in every group, so id_list gets the lowest 记录编号 of each contact,
    // repeated or not. The delete below removes whatever is not listed: with 100000 contacts, the
    // 10000 second copies.
    engine.ExecuteNonQuery(u"select min(记录编号) as 编号 into id_list from 名片信息表 group by (手机号码+类别) "
                           u"having count(手机号码+类别) >= 1"_s);
    engine.ExecuteNonQuery(u"create index id on id_list(编号)"_s);
    const int swept = engine.ExecuteNonQuery(
        u"delete from 名片信息表 where not exists(select 编号 from id_list where 编号 = 记录编号) "_s);
    const qint64 sweepMs = timer.elapsed();

    std::printf("translate insert: %.1f us/statement; translate history select: %.1f us/statement\n",
                translateInsertUs, translateHistoryUs);
    std::printf("insert %d contacts, one statement each: %lld ms (%.1f us/row)\n", kRows, (long long)insertMs,
                insertMs * 1000.0 / kRows);
    std::printf("list %d contacts (%d cells) through ExecuteQuery: %lld ms\n", listed, seen, (long long)listMs);
    std::printf("search with instr/LCase over %d rows: %d found in %lld ms\n", kRows, filtered, (long long)searchMs);
    std::printf("duplicate sweep over %d contacts: %d removed in %lld ms\n", kRows + kRows / 10, swept,
                (long long)sweepMs);
}

} // namespace
