// SPDX-License-Identifier: GPL-3.0-or-later
// Statements run by their shape: literals lifted out and bound to one cached
// translation give what the statement translated on its own gives, values
// whose translation depends on them stay in the shape, kept prepared writes
// survive failures and schema changes, and a live record set's texts are
// the texts of its values.
#include "AccessSqlShape.h"
#include "AdoHelper.h"
#include "DbTestUtil.h"
#include "ShapeCheck.h"
#include "db_Ado.h"
#include "db_Base.h"

#include "TestProgramFolder.h"

#include <gtest/gtest.h>

#include <thread>


using namespace Qt::StringLiterals;
using namespace vq::db;
using vq::test::queryRows;

namespace {

class ShapeTest : public vq::test::ProgramFolderTest
{
protected:
    void SetUp() override
    {
        file = folder.file(u"data.mdb"_s);
        AdoxCreateDatabase(AccessConnectionString(file));
        c.Open(AccessConnectionString(file));
        vq::test::execute(c, u"create table t(id counter primary key, name varchar(50), n integer, r double, "
                             u"memo memo)"_s);
    }
    void TearDown() override { accesssql::setShapeCacheEnabled(true); }

    // The rows (or the error) of a statement run by shape and on its own.
    std::pair<QString, QString> bothWays(const QString &sql)
    {
        auto once = [&](bool shaped) {
            accesssql::setShapeCacheEnabled(shaped);
            try {
                return queryRows(c, sql).join(u'\n');
            } catch (const EDBError &e) {
                return u"error: "_s + e.message();
            }
        };
        const QString shaped = once(true);
        const QString own = once(false);
        accesssql::setShapeCacheEnabled(true);
        return {shaped, own};
    }

    QString file;
    AdoConnection c;
};

TEST(ShapeLift, LiteralsAreFoundAsTheDialectReadsThem)
{
    accesssql::Shape a, b;
    ASSERT_TRUE(accesssql::liftLiterals(u"insert into [t 1](a, b2, 3c) values('it''s', \"x\"\"y\", -1.5e3, #2024-01-02#)"_s, a));
    ASSERT_EQ(a.literals.size(), 3);
    EXPECT_EQ(a.literals[0].value, u"it's"_s);
    EXPECT_TRUE(a.literals[0].text);
    EXPECT_EQ(a.literals[1].value, u"x\"y"_s);
    EXPECT_EQ(a.literals[2].value, u"1.5e3"_s);
    EXPECT_FALSE(a.literals[2].text);
    ASSERT_TRUE(accesssql::liftLiterals(u"insert into [t 1](a, b2, 3c) values('other', \"\", -7, #2024-01-02#)"_s, b));
    EXPECT_EQ(a.key, b.key) << "same shape";
    ASSERT_TRUE(accesssql::liftLiterals(u"insert into [t 1](a, b2, 3c) values('other', \"\", -7, #2024-01-03#)"_s, b));
    EXPECT_NE(a.key, b.key) << "a date stays in the shape";
    EXPECT_FALSE(accesssql::liftLiterals(u"select 'open"_s, b));
    EXPECT_FALSE(accesssql::liftLiterals(u"select [open"_s, b));
    // "]]" is a "]" of the name, as the lexer reads it: the quote inside is no literal
    ASSERT_TRUE(accesssql::liftLiterals(u"select [a]]'b] from t where x = 'v'"_s, b));
    ASSERT_EQ(b.literals.size(), 1);
    EXPECT_EQ(b.literals[0].value, u"v"_s);
    EXPECT_FALSE(accesssql::liftLiterals(u"select [a]]"_s, b));
    EXPECT_FALSE(accesssql::liftLiterals(u"select \u0001"_s, b));
}

// Statements whose values decide their translation or their meaning, each
// run twice with other values: by shape and on its own they agree.
TEST_F(ShapeTest, EveryValueGivesWhatItsOwnTranslationGives)
{
    const QStringList inserts{
        u"insert into t(name, n, r) values('张三', 1, 1.5)"_s,   u"insert into t(name, n, r) values('a*b', 007, 2)"_s,
        u"insert into t(name, n, r) values(\"x'y\", -3, -2.5)"_s, u"insert into t(name, n, r) values('', 12, 1e2)"_s,
        u"insert into t(name, n, r) values('[ab]', 99999999999, 0.1)"_s,
    };
    for (const QString &sql : inserts)
        EXPECT_EQ(vq::test::execute(c, sql), 1) << sql.toStdString();
    const QStringList queries{
        u"select name, n, r from t where name = '张三'"_s,
        u"select name, n, r from t where name = 'A*B'"_s, // text compares without regard to case
        u"select name from t where name like 'a*'"_s,
        u"select name from t where name like 'a'"_s,
        u"select name from t where name like '[[]ab]'"_s,
        u"select name from t where n = 7"_s,
        u"select name from t where n = 7.0"_s,
        u"select name from t where n = '7'"_s,
        u"select name from t where r > 1"_s,
        u"select name from t where r > 1.2 and n < 100"_s,
        u"select name from t where n in (1, 12, 99999999999) order by n"_s,
        u"select name from t where name in ('张三', 'X''Y') order by n"_s,
        u"select top 2 name from t order by n"_s,
        u"select top 3 name from t order by n"_s,
        u"select name & '!' from t where n = 1"_s,
        u"select iif(n = 1, 'one', 'other') from t order by id"_s,
        u"select name from t where n between 1 and 12 order by n"_s,
        u"select count(*) from t where name <> ''"_s,
        u"select name from t where n = -3"_s,
    };
    for (const QString &sql : queries) {
        const auto [shaped, own] = bothWays(sql);
        EXPECT_EQ(shaped, own) << sql.toStdString();
        EXPECT_FALSE(shaped.startsWith(u"error"_s)) << sql.toStdString() << ": " << shaped.toStdString();
    }
    // updates and deletes by shape change exactly what they say
    EXPECT_EQ(vq::test::execute(c, u"update t set memo = 'm1' where n = 1"_s), 1);
    EXPECT_EQ(vq::test::execute(c, u"update t set memo = 'm2' where n = 12"_s), 1);
    EXPECT_EQ(vq::test::execute(c, u"delete from t where name = 'nobody'"_s), 0);
    EXPECT_EQ(queryRows(c, u"select memo from t where memo <> '' order by n"_s),
              (QStringList{u"memo=m1"_s, u"memo=m2"_s}));
}

// Pairs of statements of one shape whose values mean different things: the
// first primes the cache, the second must still give what its own
// translation gives (rows, or what it changed).
TEST_F(ShapeTest, OneShapeDifferentMeaningPairs)
{
    for (const QString &sql : {u"insert into t(name, n, r, memo) values('0755', 1, 1.5, 'a*')"_s,
                               u"insert into t(name, n, r, memo) values('755', 755, -2, 'ax')"_s,
                               u"insert into t(name, n, r, memo) values('07', 7, 0, null)"_s,
                               u"insert into t(name, n, r, memo) values('A', -3, 2020, 'b')"_s})
        vq::test::execute(c, sql);
    const QChar rs(0x1e);
    struct Pair
    {
        QString first, second;
    };
    const QList<Pair> pairs{
        // text that looks like a number stays text, a number is a number
        {u"select n from t where name = '0755'"_s, u"select n from t where name = '755'"_s},
        {u"select n from t where name = 7"_s, u"select n from t where name = 07"_s},
        {u"select name from t where n = 0755"_s, u"select name from t where n = 7.0"_s},
        {u"select name from t where n in ('0755', 1)"_s, u"select name from t where n in ('755', 7)"_s},
        // LIKE patterns decide between native LIKE and the dialect's wildcards
        {u"select n from t where memo like 'a'"_s, u"select n from t where memo like 'a*'"_s},
        {u"select n from t where memo like 'a[*]'"_s, u"select n from t where memo like 'a?'"_s},
        // values that stay in the shape must not run together in the cache's key
        {u"select n from t where memo like 'a"_s + rs + u"' and name like 'b'"_s,
         u"select n from t where memo like 'a' and name like '"_s + rs + u"b'"_s},
        {u"select top 1 name from t order by n"_s, u"select top 3 name from t order by n"_s},
        {u"select n from t where n = -3"_s, u"select n from t where n = -755"_s},
        {u"select n from t where n = 1 - 2"_s, u"select n from t where n = 758 - 3"_s},
        {u"select name from t where name & 'x' = '07x'"_s, u"select name from t where name & '55' = '75555'"_s},
        {u"select name from t where name + 'x' = '07x'"_s, u"select name from t where name + 'y' = 'Ay'"_s},
        {u"select iif(n = 1, 'one', 'other') from t order by id"_s,
         u"select iif(n = 7, 'seven', null) from t order by id"_s},
        {u"select format(r, '0.00') from t order by id"_s, u"select format(r, 'yyyy') from t order by id"_s},
        {u"select name from t where memo = '2020-01-02'"_s, u"select name from t where memo = 'b'"_s},
        {u"select name from t where n between 1 and 7 order by n"_s,
         u"select name from t where n between -5 and 1 order by n"_s},
        {u"select name from t where n = 1 or memo = 'b' order by n"_s,
         u"select name from t where n = 755 or memo = 'zz' order by n"_s},
        {u"select name from t where [n] = 1"_s, u"select name from t where [n] = 7"_s},
        {u"select name from t where name = 'n'"_s, u"select name from t where name = 'A'"_s},
        {u"select 'it''s' as x, n from t where n = 1"_s, u"select \"x\"\"y\" as x, n from t where n = 7"_s},
    };
    for (const Pair &p : pairs) {
        accesssql::clearShapeCache();
        queryRows(c, p.first);
        EXPECT_EQ(vq::test::shapeMismatch(p.second), QString()) << p.second.toStdString();
        const auto [shaped, own] = bothWays(p.second);
        EXPECT_EQ(shaped, own) << p.first.toStdString() << " then " << p.second.toStdString();
        EXPECT_FALSE(shaped.startsWith(u"error"_s)) << p.second.toStdString() << ": " << shaped.toStdString();
    }

    // writes of one shape, kept prepared, store each value with its own type
    vq::test::execute(c, u"update t set memo = '0755' where n = 1"_s);
    vq::test::execute(c, u"update t set memo = 0755 where n = 755"_s);
    vq::test::execute(c, u"update t set memo = 1.50 where n = 7"_s);
    EXPECT_EQ(queryRows(c, u"select memo from t where n > 0 order by n"_s),
              (QStringList{u"memo=0755"_s, u"memo=1.5"_s, u"memo=755"_s}));
    EXPECT_EQ(queryRows(c, u"select n from t where memo = '0755'"_s), QStringList{u"n=1"_s});
}

// Threads with connections of their own share the one cache: while it fills
// past its bound and is cleared under them, each thread's statements keep
// their own values.
TEST_F(ShapeTest, ThreadsShareTheCacheWithoutMixingTheirValues)
{
    constexpr int Threads = 4, Rows = 300;
    std::vector<std::thread> workers;
    std::vector<QStringList> failures(Threads);
    for (int w = 0; w < Threads; ++w) {
        workers.emplace_back([&, w] {
            try {
                const QString path = folder.file(u"t%1.mdb"_s.arg(w));
                AdoxCreateDatabase(AccessConnectionString(path));
                AdoConnection own;
                own.Open(AccessConnectionString(path));
                vq::test::execute(own, u"create table v(id counter primary key, w integer, s varchar(20), k integer)"_s);
                for (int i = 0; i < Rows; ++i) {
                    // shapes shared by every thread, and a value that stays
                    // in the shape (TOP) making a cache entry per row
                    vq::test::execute(own, u"insert into v(w, s, k) values(%1, '%1-%2', %2)"_s.arg(w).arg(i));
                    vq::test::execute(own, u"update v set s = s & '' where k = %1 and w = %2"_s.arg(i).arg(w));
                    if (w == 0 && i % 50 == 0)
                        accesssql::clearShapeCache();
                    const QStringList row
                        = queryRows(own, u"select top %2 w, s from v where k = %1"_s.arg(i).arg(w * Rows + i + 1));
                    if (row != QStringList{u"w=%1|s=%1-%2"_s.arg(w).arg(i)})
                        failures[w].append(row.join(u';'));
                }
                if (queryRows(own, u"select count(*) as n from v where w = %1"_s.arg(w))
                    != QStringList{u"n=%1"_s.arg(Rows)})
                    failures[w].append(u"rows of another thread or rows missing"_s);
                own.Close();
            } catch (const EDBError &e) {
                failures[w].append(e.message());
            }
        });
    }
    for (std::thread &t : workers)
        t.join();
    for (int w = 0; w < Threads; ++w)
        EXPECT_TRUE(failures[w].isEmpty()) << w << ": " << failures[w].join(u'\n').toStdString();
}

// Statements SQLite reads as written (double quotes may name a column) and
// statements with a parameter of their own keep their literals.
TEST_F(ShapeTest, StatementsOutsideTheDialectKeepTheirLiterals)
{
    vq::test::execute(c, u"insert into t(name, n) values('n', 1)"_s);
    for (const QString &sql : {u"pragma user_version = 7"_s, u"select name from t where n = ? or name = 'n'"_s,
                               u"select name from t where name = \"n\" and n = 1"_s}) {
        EXPECT_EQ(vq::test::shapeMismatch(sql), QString()) << sql.toStdString();
        const auto [shaped, own] = bothWays(sql);
        EXPECT_EQ(shaped, own) << sql.toStdString();
    }
    accesssql::Shape shape;
    ASSERT_TRUE(accesssql::liftLiterals(u"pragma user_version = 7"_s, shape));
    EXPECT_TRUE(accesssql::translateShape(u"pragma user_version = 7"_s, shape).bound.isEmpty());
    ASSERT_TRUE(accesssql::liftLiterals(u"select name from t where n = ? or name = 'n'"_s, shape));
    EXPECT_FALSE(accesssql::translateShape(u"select name from t where n = ? or name = 'n'"_s, shape).cacheable);
}

// A write kept prepared fails as the statement fails, and the next values
// go in; after a column goes, the same shape fails as the layer says.
TEST_F(ShapeTest, KeptWritesRecoverFromFailuresAndSchemaChanges)
{
    vq::test::execute(c, u"create unique index byname on t(name)"_s);
    EXPECT_EQ(vq::test::execute(c, u"insert into t(name, n) values('a', 1)"_s), 1);
    QString shapedError, ownError;
    try {
        vq::test::execute(c, u"insert into t(name, n) values('a', 2)"_s);
    } catch (const EDBError &e) {
        shapedError = e.message();
    }
    accesssql::setShapeCacheEnabled(false);
    try {
        vq::test::execute(c, u"insert into t(name, n) values('a', 3)"_s);
    } catch (const EDBError &e) {
        ownError = e.message();
    }
    accesssql::setShapeCacheEnabled(true);
    EXPECT_FALSE(shapedError.isEmpty());
    EXPECT_EQ(shapedError, ownError);
    EXPECT_EQ(vq::test::execute(c, u"insert into t(name, n) values('b', 4)"_s), 1);

    vq::test::execute(c, u"alter table t drop column n"_s);
    EXPECT_THROW(vq::test::execute(c, u"insert into t(name, n) values('c', 5)"_s), EDBError);
    EXPECT_EQ(vq::test::execute(c, u"insert into t(name) values('c')"_s), 1);
    EXPECT_EQ(queryRows(c, u"select name from t order by id"_s),
              (QStringList{u"name=a"_s, u"name=b"_s, u"name=c"_s}));

    // More shapes than the caches keep (the blanks make each its own):
    // every one still runs.
    for (int i = 0; i < accesssql::shapeCacheCapacity() + 100; ++i)
        EXPECT_EQ(vq::test::execute(c, u"update t set memo = 'v%1' where name = 'c'"_s.arg(i) + QString(i, u' ')), 1);
    EXPECT_EQ(queryRows(c, u"select memo from t where name = 'c'"_s),
              QStringList{u"memo=v"_s + QString::number(accesssql::shapeCacheCapacity() + 99)});
    c.Close();
}

// Rows inserted with their values bound to one prepared statement are the
// rows their statements give one by one: quotes, empty and number-like
// texts, a row whose kinds differ from the first; a failing row reports the
// statement's own error and leaves the rows before it.
TEST_F(ShapeTest, InsertedRowsAreTheRowsOfTheirOwnStatements)
{
    vq::test::execute(c, u"create table t2(id counter primary key, name varchar(50), n integer, r double, "
                         u"memo memo)"_s);
    const QStringList columns{u"name"_s, u"n"_s, u"memo"_s};
    const QList<QVariantList> rows{
        {u"a"_s, 1, u"它's \"q\""_s}, {QString(), 0, u"007"_s}, {u"它"_s, -5, u"?1 [x] #1#"_s},
        {u"b"_s, u"12"_s, u"text where a number was"_s}, {u"c"_s, 2, QString(40, u'x')},
    };
    EXPECT_EQ(c.InsertRows(u"t"_s, columns, rows), int(rows.size()));
    accesssql::setShapeCacheEnabled(false);
    for (const QVariantList &row : rows)
        vq::test::execute(c, InsertStatement(u"t2"_s, columns, row));
    accesssql::setShapeCacheEnabled(true);
    const QString read = u"select name, n, typeof(n) as kind, memo from %1 order by id"_s;
    EXPECT_EQ(queryRows(c, read.arg(u"t"_s)), queryRows(c, read.arg(u"t2"_s)));

    vq::test::execute(c, u"create unique index byname on t2(name)"_s);
    QString bound, own;
    try {
        c.InsertRows(u"t2"_s, columns, {{u"d"_s, 3, u"m"_s}, {u"a"_s, 4, u"m"_s}});
    } catch (const EDBError &e) {
        bound = e.message();
    }
    try {
        vq::test::execute(c, InsertStatement(u"t2"_s, columns, {u"a"_s, 4, u"m"_s}));
    } catch (const EDBError &e) {
        own = e.message();
    }
    EXPECT_FALSE(bound.isEmpty());
    EXPECT_EQ(bound, own);
    EXPECT_EQ(queryRows(c, u"select count(*) as k from t2 where name = 'd'"_s), QStringList{u"k=1"_s});
    c.Close();
}

// The texts of a live row are the texts of its values.
TEST_F(ShapeTest, LiveTextsAreTheTextsOfTheValues)
{
    vq::test::execute(c, u"create table v(a double)"_s);
    for (const QString &value : {u"1"_s, u"-42"_s, u"1.5"_s, u"2.0"_s, u"1e20"_s, u"0.1"_s, u"null"_s, u"'文字'"_s,
                                 u"''"_s, u"'9'"_s})
        vq::test::execute(c, u"insert into v(a) values("_s + value + u')');
    auto rs = c.Execute(u"select a, a * 3, a & 'x' from v"_s);
    int rows = 0;
    for (; !rs->Eof(); rs->MoveNext(), ++rows)
        for (int i = 0; i < rs->FieldCount(); ++i)
            EXPECT_EQ(rs->Text(i), adoValueText(rs->Value(i))) << rows << '/' << i;
    EXPECT_EQ(rows, 10);
}

} // namespace
