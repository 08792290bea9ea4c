// SPDX-License-Identifier: GPL-3.0-or-later
// The SQLite engine: its functions, row delivery, listings and the file creator.
#include "db_sqlite3.h"

#include "QtPrinters.h"
#include "TestProgramFolder.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace vq::db;

namespace {

// Fixture giving each test its own engine, already open on a database file that SetUp has just
// created, so tables made in one test don't show up in another.
class Sqlite3EngineTest : public vq::test::ProgramFolderTest
{
protected:
    void SetUp() override
    {
        info = {u"engine=.sqlite"_s, u"realFileName="_s + folder.file(u"x.sqlite"_s)};
        // The file has to exist before Open, which doesn't create one. A failed assertion here
        // returns from SetUp, so the engine isn't opened on a missing file.
        ASSERT_TRUE(Sqlite3FileCreator(info));
        engine.Open(info);
    }
    // Returns the first column of the first row as text, or an empty string if no row arrives. The
    // sql must end in the expression itself, because an alias is appended to it.
    QString value(const QString &sql)
    {
        QString out;
        engine.ExecuteQuery(sql + u" as v"_s, [&](void *, const QStringList &row) {
            // Cells arrive as name=value. The alias v makes the prefix exactly two characters, so
            // "v=ab" becomes "ab".
            out = row.first().mid(2);
            // Returning true stops delivery after this row.
            return true;
        });
        return out;
    }
    QStringList info;
    TDBSqlite3Engine engine;
};

TEST_F(Sqlite3EngineTest, Functions)
{
    EXPECT_EQ(value(u"select iff(1, 'a', 'b')"_s), u"a"_s);
    EXPECT_EQ(value(u"select iff(0, 'a', 'b')"_s), u"b"_s);
    const QString now = value(u"select now()"_s);
    // Nineteen characters fit yyyy-MM-dd HH:mm:ss, with the first dash at index 4 and the first
    // colon at 13.
    EXPECT_EQ(now.size(), 19);
    EXPECT_EQ(now.at(4), u'-');
    EXPECT_EQ(now.at(13), u':');
    EXPECT_EQ(value(u"select eval('1+2')"_s), u"3"_s);
    // As text, an integer 3 and a string "3" look the same, so the type is checked separately.
    EXPECT_EQ(value(u"select typeof(eval('1+2'))"_s), u"integer"_s);
    // Division follows the script's rules; plain SQLite would give 0 for 1/2.
    EXPECT_EQ(value(u"select eval('1/2')"_s), u"0.5"_s);
    EXPECT_EQ(value(u"select eval('1==1')"_s), u"65535"_s);
    EXPECT_EQ(value(u"select eval('\"a\" + \"b\"')"_s), u"ab"_s);
    try {
        engine.ExecuteQuery(u"select eval('1 +* 2')"_s);
        FAIL();
    } catch (const EDBError &e) {
        // Code 1 is SQLite's general SQLITE_ERROR; the script's own error text follows in the
        // message.
        EXPECT_TRUE(e.message().startsWith(u"code=1,msg="_s)) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(u"SyntaxError"_s)) << e.message().toStdString();
    }
}

TEST_F(Sqlite3EngineTest, RowsListingsAndKeys)
{
    engine.ExecuteNonQuery(u"create table t (id integer primary key autoincrement, name text)"_s);
    engine.ExecuteNonQuery(u"create table k (a text, b text, primary key (b, a))"_s);
    engine.ExecuteNonQuery(u"create index t_name on t(name)"_s);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(engine.ExecuteNonQuery(u"insert into t(name) values('n%1')"_s.arg(i)), 1);
    EXPECT_EQ(engine.GetLastRowId({}), 3);
    int calls = 0;
    // The callback returns true on its second call, so two of the three rows are delivered and
    // counted.
    EXPECT_EQ(engine.ExecuteQuery(u"select * from t"_s, [&](void *, const QStringList &) { return ++calls == 2; }), 2);
    EXPECT_THROW(engine.ExecuteNonQuery(u"insert into nowhere values(1)"_s), EDBError);

    QStringList tables;
    engine.GetTables(u"TABLE"_s, tables);
    // SQLite adds an internal sqlite_sequence table for autoincrement, and the listing must leave
    // it out.
    EXPECT_EQ(tables, QStringList({u"t"_s, u"k"_s}));
    // A pre-filled entry shows that field names are appended, not substituted.
    QStringList fields{u"kept"_s};
    engine.GetTableFields(u"t"_s, fields);
    EXPECT_EQ(fields, QStringList({u"kept"_s, u"id"_s, u"name"_s}));
    QStringList names, cols;
    engine.GetTableIndexes(u"t"_s, names, cols);
    EXPECT_EQ(names, QStringList{u"t_name"_s});
    EXPECT_EQ(cols, QStringList{u"name"_s});
    // The key is the row key: the column standing for the rowid, else "rowid".
    QString pk, pkName;
    EXPECT_TRUE(engine.GetTablePrimaryKey(u"t"_s, pk, pkName));
    EXPECT_EQ(pk, u"id"_s);
    EXPECT_EQ(pkName, u"id"_s);
    // A composite text key can't stand for the rowid, so its columns aren't reported.
    EXPECT_TRUE(engine.GetTablePrimaryKey(u"k"_s, pk, pkName));
    EXPECT_EQ(pk, u"rowid"_s);
    EXPECT_EQ(pkName, u"rowid"_s);
    engine.ExecuteNonQuery(u"create table nokey (x text)"_s);
    EXPECT_TRUE(engine.GetTablePrimaryKey(u"nokey"_s, pk, pkName));
    EXPECT_EQ(pk, u"rowid"_s);
    engine.ExecuteNonQuery(u"create table norowid (a text primary key, b text) without rowid"_s);
    EXPECT_FALSE(engine.GetTablePrimaryKey(u"norowid"_s, pk, pkName));
    // pk still held "rowid" from the earlier call, so a failed lookup must clear it.
    EXPECT_TRUE(pk.isEmpty());
    EXPECT_TRUE(pkName.isEmpty());
    EXPECT_FALSE(engine.GetTablePrimaryKey(u"missing"_s, pk, pkName));
    QStringList args;
    EXPECT_TRUE(engine.Invoke(u"Compact"_s, args));
    EXPECT_FALSE(engine.Invoke(u"Encrypt"_s, args));
    EXPECT_EQ(engine.StrJoinOp(), u"||"_s);
}

TEST_F(Sqlite3EngineTest, OpenDoesNotCreate)
{
    const QString missing = folder.file(u"none.sqlite"_s);
    TDBSqlite3Engine e;
    // Opening a missing file doesn't throw here; the error appears at the first query.
    e.Open({u"realFileName="_s + missing});
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_THROW(e.ExecuteQuery(u"select 1"_s), EDBError);
}

} // namespace
