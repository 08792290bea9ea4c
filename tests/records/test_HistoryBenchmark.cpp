// SPDX-License-Identifier: GPL-3.0-or-later
// Hand-run: records_tests --gtest_also_run_disabled_tests --gtest_filter='HistoryBenchmark.*'
// 1,000,000 sent numbers over two years: the year/month/day tree and the
// lines of one month.

#include "RecordsFixture.h"

#include "../db/DbTestUtil.h"

#include "ui_History.h"
#include "ui_ui_History.h"

#include <QTreeWidget>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Times the history window against a log filled straight through SQLite: building the tree, then
// loading three single months, first with the submit-time index and again once it is dropped. The
// fill has to come before the first window, whose constructor is what the tree timing measures.
// Timings are only printed; the checks cover the setup and loads that finish without error.
class HistoryBenchmark : public vq::test::RecordsTest
{
protected:
    // One INSERT derives each row from its counter i: i % 50 picks the number, i / 50 the message,
    // i / 1370 the day. Row 1370 is thus message 27, sent 2013-01-02 00:27:00. The % 24 keeps the
    // hour valid, as a day's message index reaches 27.
    void fill(int rows)
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(userFile(u"logs.mdb"_s)).constData(), &db), SQLITE_OK);
        // 50 numbers per message, about 27 messages a day, 730 days
        const char *sql =
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?1 - 1) "
            "INSERT INTO 短信发送表(手机号码, 机主姓名, 发送内容, 提交时间, 发送结果, 定时时间, 短信模式, 段数) "
            "SELECT printf('139%08d', i % 50), '', '通知内容第' || (i / 50) || '条', "
            "date('2013-01-01', '+' || (i / 1370) || ' days') || printf(' %02d:%02d:00', ((i % 1370) / 50) % 24, "
            "(i / 50) % 60), iif(i % 17 = 0, '发送失败', '发送短信成功'), '', '一对多', 1 FROM n";
        sqlite3_stmt *stmt = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_bind_int(stmt, 1, rows);
        // EXPECT, not ASSERT, so a failed insert still reaches the finalize and close below.
        EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE) << sqlite3_errmsg(db);
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
};

TEST_F(HistoryBenchmark, DISABLED_MillionSendsTreeAndOneMonth)
{
    QElapsedTimer t;
    t.start();
    fill(1000000);
    std::printf("fill: %lld ms\n", t.elapsed());
    // Row 999999 falls on day offset 729, which is 2014-12-31. Today is static, so the last line
    // puts the real date back.
    TUIHistory::Today = [] { return QDate(2014, 12, 31); };

    t.restart();
    auto h = std::make_unique<TUIHistory>();
    const qint64 tree = t.elapsed();
    std::printf("tree (%lld nodes): %lld ms\n", qlonglong(h->TreeTexts().size()), tree);
    h->SpecifyFields = TUIHistory::LiveFields();
    h->DisplayFields() = {u"发送内容"_s, u"总数量"_s, u"成功条数"_s, u"失败条数"_s, u"提交时间"_s};
    h->Load(TUIHistory::TodayCondition());
    ASSERT_TRUE(waitLoaded(*h));

    auto months = [&](const char *what) {
        for (const QString &month : {u"2014-06"_s, u"2013-02"_s, u"2014-12"_s}) {
            const auto found = h->hui->FTree->findItems(month, Qt::MatchExactly | Qt::MatchRecursive);
            ASSERT_EQ(found.size(), 1);
            t.restart();
            h->hui->FTree->setCurrentItem(found.first());
            ASSERT_TRUE(waitLoaded(*h));
            std::printf("%s month %s: %d lines, %d numbers, %lld ms\n", what, qPrintable(month), h->RowCount(),
                        h->CountSum(), t.elapsed());
            EXPECT_TRUE(h->LoadError().isEmpty()) << h->LoadError().toStdString();
        }
    };
    months("indexed");

    // the same without the submit-time index, for comparison
    {
        auto c = open(userFile(u"logs.mdb"_s));
        vq::test::execute(*c, u"drop index submittime on 短信发送表"_s);
    }
    t.restart();
    auto plain = std::make_unique<TUIHistory>();
    std::printf("unindexed tree: %lld ms\n", t.elapsed());
    // Still loads through h; plain only times the tree without the index.
    months("unindexed");
    TUIHistory::Today = [] { return QDate::currentDate(); };
}

} // namespace
