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
