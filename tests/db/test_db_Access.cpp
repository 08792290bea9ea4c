// SPDX-License-Identifier: GPL-3.0-or-later
// The access object, its statement log, literals, pasting, the data writer
// and the builder's single steps on small hand-made tables.
#include "UserDbFixture.h"

#include "db_Builder.h"
#include "db_Schema.h"

#include <QFileInfo>
#include <QRegularExpression>

using namespace Qt::StringLiterals;
using namespace vq::db;
using vq::test::queryRows;

namespace {

// Builds a column description from up to four texts. The default is SQL text, not a bare value, so
// a text default brings its own quotes ('') and a date its hash marks (#2020-01-02#). A default or
// attribute left out stays empty, and the create and add statements then leave that part out.
TDBTableField field(const QString &name, const QString &type, const QString &def = {}, const QString &attr = {})
{
    TDBTableField f;
    f.Name = name;
    f.Type_ = type;
    f.Value = def;
    f.Attr = attr;
    return f;
}

// Gives every test a database file of its own, the pairs that open it, a table description and a
// statement log. The description is not in the file after SetUp: a test has to run BuildUserTable,
// or create the table by hand and run CheckFields, before it reads or writes 测试表.
class AccessTest : public vq::test::UserDbTest
{
protected:
    void SetUp() override
    {
        UserDbTest::SetUp();
        file = userFile(u"work.mdb"_s);
        // Each entry is a name, an equals sign and a value. The conn value holds further equals
        // signs of its own, so an entry may be split at the first one only.
        info = {u"engine=.mdb"_s, u"filename=work.mdb"_s, u"conn="_s + AccessConnectionString(file)};
        TDBEngine::NewDatabase(info);
        table.Name = u"测试表"_s;
        // Tests rely on this order: index 1 is taken as 名称 in two of them, so a new field belongs
        // at the end. The defaults 7, 2020-01-02 and False return in the expected rows below.
        table.Fields = {field(u"记录编号"_s, u"autoincrement(1,1)"_s, {}, u"primary key"_s),
                        field(u"名称"_s, u"varchar(50)"_s, u"''"_s, u"not null"_s),
                        field(u"数量"_s, u"integer"_s, u"7"_s, u"not null"_s),
                        field(u"日期"_s, u"datetime"_s, u"#2020-01-02#"_s),
                        field(u"启用"_s, u"bool"_s, u"False"_s)};
    }
    // Makes a new builder on the fixture's file at each call. They share one log, so lines from
    // several calls add up until a test clears it.
    std::unique_ptr<TDBDatabaseBuilder> builder()
    {
        auto b = std::make_unique<TDBDatabaseBuilder>(info);
        b->Logs = &log;
        return b;
    }

    QString file;
    QStringList info;
    TDBTable table;
    // Handed out as a plain pointer to builders, access objects and writers. As a fixture member
    // it outlives the ones local to a test body.
    TDBLogList log;
};

TEST_F(AccessTest, EveryStatementLogsTwoStampedLines)
{
    TDBDatabaseAccess access(info);
    access.Logs = &log;
    access.ExecuteNonQuery(u"create table t(a integer)"_s);
    access.ExecuteNonQuery(u"insert into t(a) values(1)"_s);
    // Drops the lines of the two setup statements, so the counts below belong to one statement.
    log.clear();
    EXPECT_EQ(access.ExecuteNonQuery(u"update t set a = 2"_s), 1);
    const QStringList lines = log.lines();
    ASSERT_EQ(lines.size(), 2);
    // Matches a stamp such as [2024-01-31 08:05:09] with one blank after it. The endsWith checks
    // begin at the closing bracket, so together they cover the whole line without knowing the
    // time.
    const QRegularExpression stamp(u"^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\] "_s);
    EXPECT_TRUE(stamp.match(lines.at(0)).hasMatch());
    EXPECT_TRUE(lines.at(0).endsWith(u"] 执行指令: update t set a = 2"_s));
    EXPECT_TRUE(lines.at(1).endsWith(u"] 执行指令完毕, 共1行记录受影响。"_s));
    log.clear();
    // The table holds one row and the call returns 1. Unlike the update, a query closes with a
    // line that has no row count.
    EXPECT_EQ(access.ExecuteQuery(u"select a from t"_s), 1);
    ASSERT_EQ(log.count(), 2);
    EXPECT_TRUE(log.lines().at(0).endsWith(u"] 查询数据: select a from t"_s));
    EXPECT_TRUE(log.lines().at(1).endsWith(u"] 查询数据完毕"_s));

    // a failing statement leaves its first line only
    log.clear();
    EXPECT_THROW(access.ExecuteNonQuery(u"update nothing set a = 1"_s), EDBError);
    EXPECT_EQ(log.count(), 1);
}

TEST_F(AccessTest, WithoutEnginesTheAccessObjectRefusesToStart)
{
    // The registry is static, so clearing it affects more than this test's objects. ADD_FAILURE
    // records a failure without leaving the test, so the engines are registered again below even
    // when no exception comes.
    TDBEngine::ClearRegistry();
    try {
        TDBDatabaseAccess access(info);
        ADD_FAILURE() << "no exception";
    } catch (const EDBError &e) {
        EXPECT_EQ(e.message(), u"没有可用的数据库引擎"_s);
    }
    RegisterEngines();
    // Engines are back, but none.mdb was never created. The constructor has to throw rather than
    // start on a missing file.
    EXPECT_THROW(TDBDatabaseAccess({u"engine=.mdb"_s, u"conn="_s + AccessConnectionString(userFile(u"none.mdb"_s))}),
                 EDBError);
}

TEST_F(AccessTest, ReadColumnsAppendsEachColumnToItsList)
{
    TDBDatabaseAccess access(info);
    access.ExecuteNonQuery(u"create table t(a varchar(10), b varchar(10))"_s);
    access.ExecuteNonQuery(u"insert into t(a, b) values('x=1', 'y')"_s);
    access.ExecuteNonQuery(u"insert into t(a, b) values('z', null)"_s);
    // The list starts with an entry to show that ReadColumns appends and does not clear. A caller
    // that reuses a list gets the old values first.
    QStringList a{u"kept"_s}, b;
    access.ReadColumns(u"select a, b from t order by a"_s, {&a, &b});
    EXPECT_EQ(a, QStringList({u"kept"_s, u"x=1"_s, u"z"_s}));
    // The null in row z still takes a place in the list, so a and b stay in step row by row.
    // QString() compares equal to an empty string, so this check does not tell null from empty
    // text.
    EXPECT_EQ(b, QStringList({u"y"_s, QString()}));
    QStringList c;
    // One column is read into two lists, and the mismatch throws.
    EXPECT_THROW(access.ReadColumns(u"select a from t"_s, {&a, &c}), EDBError);
    // The count is as wrong here as in the call above, yet nothing is thrown: a null list ends the
    // call before the counts matter.
    access.ReadColumns(u"select a from t"_s, {&a, nullptr}); // does nothing
}

TEST_F(AccessTest, CreatingAccessFromPairsUsesThosePairsOnly)
{
    // Without a database the manager has no pairs of its own, so whatever opens below comes from
    // the argument.
    TDBDatabaseManager manager(nullptr);
    EXPECT_FALSE(manager.HasDBInfo());
    const QString book = vq::test::testData(u"sheets/fixture.xlsx"_s);
    // The name conn is given twice and the later entry wins: "wrong" could not open the workbook.
    // No engine entry is given either, and the object still ends up with the TDBAdoEngine.
    auto access = manager.CreateDatabaseAccess(
        {u"conn=wrong"_s,
         u"conn=Provider=Microsoft.Ace.Oledb.12.0; Data Source=\""_s + book +
             u"\"; Extended Properties=\"Excel 12.0 Xml;HDR=NO;IMEX=1\";"_s});
    EXPECT_EQ(access->Engine()->ClassName(), u"TDBAdoEngine"_s);
    QStringList sheets;
    access->Engine()->GetTables(u"TABLE"_s, sheets);
    EXPECT_FALSE(sheets.isEmpty());
}

// A COMMIT that fails (here a deferred foreign key, which is checked only at
// COMMIT) leaves no transaction behind on either engine: the guard rolls it
// back, the write lock is free for another connection and the next
// transaction on the same access object begins.
TEST_F(AccessTest, AFailedCommitIsRolledBackAndTheNextTransactionBegins)
{
    const QString lite = userFile(u"x.sqlite"_s);
    const struct
    {
        const char *engine;
        QString file;
        QStringList info;
    } cases[] = {
        {"Access file", file, info},
        {"SQLite file", lite, {u"engine=sqlite"_s, u"realFileName="_s + lite}},
    };
    // Runs the same steps on both engines. Each file is also opened with the sqlite pairs in raw,
    // which works for the Access file too because this layer keeps it as an SQLite file.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.engine);
        if (!QFileInfo::exists(c.file)) { // the Access file is the fixture's
            ASSERT_TRUE(TDBEngine::NewDatabase(c.info));
        }
        // the tables in SQLite's own words: the Access dialect has no references
        const QStringList raw{u"engine=sqlite"_s, u"realFileName="_s + c.file};
        // The access object is a temporary and is gone at the end of this statement, before the
        // connection under test is made. The three statements go in one call.
        TDBDatabaseAccess(raw).ExecuteNonQuery(
            u"create table parent(id integer primary key);"
            "create table child(id integer, pid integer references parent(id) deferrable initially deferred);"
            "insert into parent(id) values(1)"_s);

        TDBDatabaseAccess access(c.info);
        access.ExecuteNonQuery(u"PRAGMA foreign_keys = ON"_s);
        {
            TDBTransaction transaction(access);
            // A valid row, put in beside the bad one to show later that the failed commit takes
            // both away.
            access.ExecuteNonQuery(u"insert into child(id, pid) values(10, 1)"_s);
            // The reference is deferred, so this insert passes although parent 99 does not exist.
            // The error comes at Commit.
            access.ExecuteNonQuery(u"insert into child(id, pid) values(11, 99)"_s); // no such parent
            EXPECT_THROW(transaction.Commit(), EDBError);
        }
        // another connection writes at once, and so does the next transaction
        TDBDatabaseAccess other(raw);
        // Succeeds only if the write lock has been released. It also supplies parent 2, which the
        // next transaction refers to.
        EXPECT_EQ(other.ExecuteNonQuery(u"insert into parent(id) values(2)"_s), 1);
        {
            TDBTransaction transaction(access);
            access.ExecuteNonQuery(u"insert into child(id, pid) values(12, 2)"_s);
            transaction.Commit();
        }
        QStringList ids;
        other.ReadColumns(u"select id from child order by id"_s, {&ids});
        // Row 10 was valid by itself but shared the failed transaction with row 11, so only 12
        // remains.
        EXPECT_EQ(ids, QStringList{u"12"_s});
    }
}

TEST_F(AccessTest, ManagerOfAnArchiveOrAProtectedFile)
{
    // A copy, so the file name and password set below leave the shared BaseDatabase as it was for
    // the second half of the test.
    TDBDatabase archive = BaseDatabase; // as the archive history view makes it
    archive.Filename = userFile(u"logs2024-01-01.mdb"_s);
    archive.Password = u"pw"_s;
    TDBDatabaseManager manager(&archive);
    EXPECT_EQ(manager.FileName(), archive.Filename);
    // The password part follows the closing quote and semicolon of the file name. Without a
    // password, as checked further down, the string ends at that semicolon.
    EXPECT_EQ(infoValue(manager.DBInfo, u"conn"_s),
              u"Provider=Microsoft.Jet.Oledb.4.0;Data Source=\""_s + archive.Filename +
                  u"\";Jet OLEDB:Database Password=pw"_s);
    EXPECT_EQ(infoValue(manager.DBInfo, u"realFileName"_s), archive.Filename);
    EXPECT_EQ(manager.Password(), u"pw"_s);

    TDBDatabaseManager user(&BaseDatabase);
    EXPECT_EQ(user.FileName(), userFile(u"data.mdb"_s));
    EXPECT_EQ(infoValue(user.DBInfo, u"conn"_s),
              u"Provider=Microsoft.Jet.Oledb.4.0;Data Source=\""_s + userFile(u"data.mdb"_s) + u"\";"_s);
}

// One row of the literal table: the column type, the text entered and the SQL literal expected for
// them.
struct LiteralCase
{
    const char16_t *type;
    const char16_t *value;
    const char16_t *literal;
};

class LiteralTest : public ::testing::TestWithParam<LiteralCase>
{
};

// The start of the type picks the form of the literal: numbers stay bare, dates get hash marks,
// bool turns 是 into True and 否 into False, and other types are quoted as text with inner quotes
// doubled. Empty input gives the field's default for integer and time, but '' for varchar.
TEST_P(LiteralTest, ByTheBeginningOfTheType)
{
    const LiteralCase c = GetParam();
    // DEF is not a real default; it is a marker that shows when the default was used instead of
    // the value.
    const TDBTableField f = field(u"f"_s, QString::fromUtf16(c.type), u"DEF"_s);
    EXPECT_EQ(TDBTableHelper::GetValueByField(f, QString::fromUtf16(c.value)), QString::fromUtf16(c.literal));
}

// Integer with a capital misses the integer rule and falls through to text, so 5 becomes '5'. For
// a'b' each inner quote is doubled and the whole is wrapped, which puts three quotes at the end:
// two for the inner one and one to close.
INSTANTIATE_TEST_SUITE_P(Types, LiteralTest,
                         ::testing::Values(LiteralCase{u"integer", u"5", u"5"}, LiteralCase{u"integer", u"", u"DEF"},
                                           LiteralCase{u"currency", u"1.5", u"1.5"},
                                           LiteralCase{u"datetime", u"2020-01-02", u"#2020-01-02#"},
                                           LiteralCase{u"time", u"", u"DEF"},
                                           LiteralCase{u"varchar(20)", u"O'Neil", u"'O''Neil'"},
                                           LiteralCase{u"varchar(20)", u"", u"''"},
                                           LiteralCase{u"Integer", u"5", u"'5'"}, // case-sensitive
                                           LiteralCase{u"bool", u"是", u"True"}, LiteralCase{u"bool", u"否", u"False"},
                                           LiteralCase{u"Memo", u"a'b'", u"'a''b'''"}));

// These checks ignore case, while GetValueByField does not: Integer counts as a number here and is
// still quoted there. Code that uses both must not expect them to agree on such a type.
TEST(TableHelper, TypeKindsIgnoreCase)
{
    EXPECT_TRUE(TDBTableHelper::IsDigit(field(u"f"_s, u"AutoIncrement(1,1)"_s)));
    EXPECT_TRUE(TDBTableHelper::IsDigit(field(u"f"_s, u"Integer"_s)));
    EXPECT_FALSE(TDBTableHelper::IsDigit(field(u"f"_s, u"varchar(5)"_s)));
    EXPECT_TRUE(TDBTableHelper::IsDate(field(u"f"_s, u"DateTime"_s)));
    EXPECT_FALSE(TDBTableHelper::IsDate(field(u"f"_s, u"Memo"_s)));
}

struct SplitCase
{
    const char16_t *line;
    QChar delimiter;
    QStringList values;
};

class SplitTest : public ::testing::TestWithParam<SplitCase>
{
};

// A run of blanks parts two values just as the delimiter does, so a value that holds a blank must
// stand in double quotes.
TEST_P(SplitTest, BlanksSeparateLikeTheDelimiter)
{
    const SplitCase c = GetParam();
    EXPECT_EQ(SplitDelimitedLine(QString::fromUtf16(c.line), c.delimiter), c.values);
}

// In "  a \t\t b  " the outer blanks vanish and the two tabs with their blanks act as one gap,
// giving a and b. Commas differ: "a,b," ends with an empty third value, while the blanks around
// the comma in "a , b" add nothing. A doubled quote inside quotes stands for one, and an empty
// line gives no values.
INSTANTIATE_TEST_SUITE_P(
    Lines, SplitTest,
    ::testing::Values(SplitCase{u"类别\t同事", u'\t', {u"类别"_s, u"同事"_s}},
                      SplitCase{u"类别    黑名单", u'\t', {u"类别"_s, u"黑名单"_s}},
                      SplitCase{u"  a \t\t b  ", u'\t', {u"a"_s, u"b"_s}},
                      SplitCase{u"\"a b\"\t\"say \"\"hi\"\"\"", u'\t', {u"a b"_s, u"say \"hi\""_s}},
                      SplitCase{u"a,b,", u',', {u"a"_s, u"b"_s, QString()}},
                      SplitCase{u"a , b", u',', {u"a"_s, u"b"_s}}, SplitCase{u"", u'\t', {}}));

TEST_F(AccessTest, PasteInsertsTheMatchedColumnsOfEveryRow)
{
    auto b = builder();
    b->BuildUserTable(table);
    // header names that match no field are left out; a row without usable values inserts nothing
    const QString text = u"名称\t其它\t数量\r\n甲\tx\t3\r\n乙    y\n\r\n"_s;
    // The first line names the columns. Row 甲 gives 甲 and 3, and x is dropped with its unknown
    // header 其它. Row 乙 splits at the blanks into 乙 and y and has no third value, so 数量 takes its
    // default 7. The blank lines are not counted, which leaves 2.
    EXPECT_EQ(b->PasteData(table, text, u'\t'), 2);
    // No header matches a field, so the row has nothing to insert and the result is 0 rather than
    // an error.
    EXPECT_EQ(b->PasteData(table, u"其它\r\nx\r\n"_s, u'\t'), 0);
    // A header without rows below it also gives 0.
    EXPECT_EQ(b->PasteData(table, u"名称"_s, u'\t'), 0);
    auto c = open(file);
    EXPECT_EQ(queryRows(*c, u"select 名称, 数量 from 测试表 order by 记录编号"_s),
              QStringList({u"名称=甲|数量=3"_s, u"名称=乙|数量=7"_s}));
}

TEST_F(AccessTest, WriterFillsDefaultsSkipsTheCounterAndWritesExtensionColumns)
{
    builder()->BuildUserTable(table);
    {
        TDBDatabaseAccess access(info);
        // The column name holds a blank and so needs brackets in SQL. The name=value pairs given
        // to the writer use it without them.
        access.ExecuteNonQuery(u"alter table 测试表 add [部 门] varchar(20)"_s);
    }
    table.ExtFields = u"[部 门]\r\n"_s;
    TDBDataWriter writer(info);
    writer.Logs = &log;
    const int first = writer.AddRow(table, {u"名称=O'Neil"_s, u"记录编号=99"_s, u"启用=是"_s, u"部 门=销售"_s});
    const int second = writer.AddRow(table, {u"名称=b"_s});
    // AddRow returns the counter value of the new row, which the update below uses to find it
    // again.
    EXPECT_EQ(second, first + 1);
    EXPECT_TRUE(log.lines().last().endsWith(u"添加数据: "_s + QString::number(second)));
    // An update sets just the columns it is given: 名称 stays b below and does not fall back to its
    // default ''.
    EXPECT_EQ(writer.UpdateRow(table, u"记录编号 = "_s + QString::number(second), {u"数量=9"_s, u"部 门=财务"_s}), 1);
    auto c = open(file);
    // Neither row was given a date, and the first had no 数量, so 2020-01-02 and 7 come from the
    // field defaults. 启用 reads back as -1 for True and 0 for False.
    EXPECT_EQ(queryRows(*c, u"select 名称, 数量, 日期, 启用, [部 门] from 测试表 order by 记录编号"_s),
              QStringList({u"名称=O'Neil|数量=7|日期=2020-01-02|启用=-1|部 门=销售"_s,
                           u"名称=b|数量=9|日期=2020-01-02|启用=0|部 门=财务"_s}));
    // The condition is empty and the one pair names the counter column. The call throws instead of
    // writing.
    EXPECT_THROW(writer.UpdateRow(table, {}, {u"记录编号=1"_s}), EDBError);

    // the custom-field window lists plain names
    table.ExtFields = u"部 门\r\n"_s;
    // The same column is now listed without brackets. The writer has to accept both spellings and
    // quote the name itself, since a bare 部 门 would break the statement.
    const int third = writer.AddRow(table, {u"部 门=后勤"_s});
    EXPECT_EQ(vq::test::UserDbTest::column(*c, u"select [部 门] from 测试表 where 记录编号 = "_s + QString::number(third)),
              QStringList{u"后勤"_s});
}

TEST_F(AccessTest, BuilderSpellsTheCreateStatementForItsEngine)
{
    TDBTable t;
    t.Name = u"字段控制表"_s;
    t.Fields = {field(u"记录编号"_s, u"autoincrement(1,1)"_s, {}, u"primary key"_s),
                field(u"隶属表名"_s, u"varchar(50)"_s, u"''"_s, u"not null"_s)};
    // The attribute comes before the default, and the key column, which has no default, gets no
    // default clause.
    EXPECT_EQ(builder()->CreateTableStatement(t),
              u"create table 字段控制表(记录编号 autoincrement(1,1) primary key, 隶属表名 varchar(50) not null default '')"_s);
    const QString lite = userFile(u"x.sqlite"_s);
    const QStringList liteInfo{u"engine=sqlite"_s, u"realFileName="_s + lite};
    TDBEngine::NewDatabase(liteInfo);
    TDBDatabaseBuilder sqliteBuilder(liteInfo);
    // SQLite takes autoincrement only after integer primary key, so the counter type and its
    // attribute are turned round into one phrase, not copied in order. The varchar column is
    // spelled alike for both engines.
    EXPECT_EQ(sqliteBuilder.CreateTableStatement(t),
              u"create table 字段控制表(记录编号 integer primary key autoincrement, 隶属表名 varchar(50) not null default '')"_s);
    t.Fields.clear();
    // Without fields the parentheses go too, since an empty pair would not be valid SQL.
    EXPECT_EQ(builder()->CreateTableStatement(t), u"create table 字段控制表"_s);
}

TEST_F(AccessTest, ReviewDropsAndAddsColumnsWithoutTouchingCaseTwinsOrTheKey)
{
    {
        TDBDatabaseAccess access(info);
        // The old table shares 记录编号, 名称 and 启用 with the description, has two columns the
        // description lacks, and misses 数量 and 日期.
        access.ExecuteNonQuery(u"create table 测试表(记录编号 autoincrement(1,1) primary key, 名称 varchar(50), "
                               "旧一 integer, 旧二 varchar(5), 启用 bool)"_s);
        access.ExecuteNonQuery(u"insert into 测试表(名称, 旧一) values('a', 1)"_s);
    }
    // a field without a default is added without the word "default"
    table.Fields[1].Name = u"名称"_s;
    table.Fields.append(field(u"备注"_s, u"varchar(20)"_s));
    auto b = builder();
    b->CheckFields(table);
    const QStringList lines = log.lines();
    // Counts lines by their ending because the stamp in front changes from run to run. It reads
    // the copy taken after CheckFields, so later statements do not alter the counts.
    auto logged = [&lines](const QString &tail) {
        return std::count_if(lines.begin(), lines.end(), [&](const QString &l) { return l.endsWith(tail); });
    };
    EXPECT_EQ(logged(u"正在删除废弃的字段[旧一]..."_s), 1);
    EXPECT_EQ(logged(u"正在删除废弃的字段[旧二]..."_s), 1);
    EXPECT_EQ(logged(u"正在添加字段[数量]..."_s), 1);
    EXPECT_EQ(logged(u"正在添加字段[日期]..."_s), 1);
    EXPECT_EQ(logged(u"正在添加字段[名称]..."_s), 0);
    EXPECT_EQ(logged(u"正在添加字段[启用]..."_s), 0);
    // The blank at the end is part of the text: it stands before the place where a default would
    // follow.
    EXPECT_EQ(logged(u"执行指令: ALTER TABLE 测试表 add 备注 varchar(20) "_s), 1);
    // The key index goes once, before the first obsolete column; the layer
    // keeps the SQLite table's key.
    const auto dropKey = std::find_if(lines.begin(), lines.end(), [](const QString &l) {
        return l.endsWith(u"执行指令: drop index PrimaryKey on 测试表"_s);
    });
    const auto dropFirst = std::find_if(lines.begin(), lines.end(), [](const QString &l) {
        return l.endsWith(u"执行指令: alter table 测试表 drop [旧一]"_s);
    });
    EXPECT_EQ(logged(u"执行指令: drop index PrimaryKey on 测试表"_s), 1) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(dropKey < dropFirst);
    // If the drop of 旧一 were not logged, dropFirst would be the end and the order check above
    // would still hold. This line rules that out.
    EXPECT_NE(dropFirst, lines.end());
    // The names are listed in code point order, not in the order of the create statement, which
    // began with 记录编号.
    EXPECT_EQ(logged(u"测试表拥有如下字段: 名称,启用,旧一,旧二,记录编号"_s), 1) << lines.join(u'\n').toStdString();

    auto c = open(file);
    // The old row receives the defaults of the columns added with one, 7 and 2020-01-02. 启用 was
    // already there without a value, and its default False is not filled in afterwards. Added
    // columns stand at the end.
    EXPECT_EQ(queryRows(*c, u"select * from 测试表"_s),
              QStringList{u"记录编号=1|名称=a|启用=|数量=7|日期=2020-01-02|备注="_s});
    QString keyColumn, keyName;
    // The log shows a drop of the key index, yet the key must still be found here.
    EXPECT_TRUE(b->Engine()->GetTablePrimaryKey(u"测试表"_s, keyColumn, keyName));
    EXPECT_EQ(keyColumn.trimmed(), u"记录编号"_s);
}

// Column names are case-blind in the database: an extension column listed
// in other letters is still the user's column, and keeps its values.
TEST_F(AccessTest, AnExtensionColumnListedInOtherLettersIsKept)
{
    builder()->BuildUserTable(table);
    {
        TDBDatabaseAccess access(info);
        access.ExecuteNonQuery(u"alter table 测试表 add Dept varchar(20)"_s);
        access.ExecuteNonQuery(u"insert into 测试表(名称, Dept) values('a', '销售')"_s);
    }
    table.ExtFields = u"[DEPT]\r\n"_s;
    builder()->CheckFields(table);
    auto c = open(file);
    // Had the name been compared by case, Dept would have counted as obsolete and its value would
    // be lost.
    EXPECT_EQ(vq::test::UserDbTest::column(*c, u"select Dept from 测试表"_s), QStringList{u"销售"_s});
}

// A key built on obsolete columns goes once, before the first of them; the
// columns then go one by one.
TEST_F(AccessTest, AKeyOnObsoleteColumnsIsDroppedOnceBeforeThem)
{
    {
        TDBDatabaseAccess access(info);
        access.ExecuteNonQuery(u"create table 测试表(旧甲 integer not null, 旧乙 integer not null, 名称 varchar(50), "
                               "constraint 旧键 primary key (旧甲, 旧乙))"_s);
        access.ExecuteNonQuery(u"insert into 测试表(旧甲, 旧乙, 名称) values(1, 2, 'a')"_s);
    }
    TDBTable t;
    t.Name = table.Name;
    // The description keeps 名称 alone, so both key columns are obsolete and no part of the key can
    // stay.
    t.Fields = {table.Fields.at(1)};
    auto b = builder();
    ASSERT_NO_THROW(b->CheckFields(t));
    int drops = 0;
    for (const QString &line : log.lines())
        drops += line.contains(u"执行指令: drop index"_s) ? 1 : 0;
    // Two obsolete columns belong to the key, so dropping it once per column would give 2.
    EXPECT_EQ(drops, 1);
    QStringList fields;
    b->Engine()->GetTableFields(t.Name, fields);
    EXPECT_EQ(fields, QStringList{u"名称"_s});
    auto c = open(file);
    EXPECT_EQ(queryRows(*c, u"select * from 测试表"_s), QStringList{u"名称=a"_s});
}

TEST_F(AccessTest, StartTasksRunInOrderAndPasteFailuresAreOnlyLogged)
{
    // Each task has a caption, a kind and its text or source. Besides working tasks the list has a
    // missing resource, a missing file and an empty statement, to show that these do not stop the
    // run.
    table.Starts = {
        {u"第一步"_s, DB_ST_SQL, u"insert into 测试表(名称) values('sql')"_s},
        {QString(), DB_ST_SQLLIST, u"insert into 测试表(名称) values('l1')\r\n\r\ninsert into 测试表(名称) values('l2')"_s},
        {QString(), DB_ST_VALUES, u"名称\t数量\r\nv\t1"_s},
        {QString(), DB_ST_RES_VALUES, u"NO_SUCH_RESOURCE"_s},
        {QString(), DB_ST_FILE_VALUES, userFile(u"missing.txt"_s)},
        {u"跳过"_s, DB_ST_SQL, QString()},
    };
    builder()->BuildUserTable(table);
    const QStringList lines = log.lines();
    auto has = [&lines](const QString &part) {
        return std::any_of(lines.begin(), lines.end(), [&](const QString &l) { return l.contains(part); });
    };
    EXPECT_TRUE(has(u"] 第一步"_s));
    EXPECT_TRUE(has(u"] 跳过"_s));
    EXPECT_TRUE(has(u"从资源NO_SUCH_RESOURCE中读入信息失败: "_s));
    EXPECT_TRUE(has(u"从文件"_s + userFile(u"missing.txt"_s) + u"中读入信息失败"_s));
    // The total is the length of the list: the two failed reads and the empty statement count as
    // well.
    EXPECT_TRUE(lines.last().endsWith(u"共6个任务在用户表[测试表]上被执行。"_s));
    auto c = open(file);
    // The counter gives the order of insertion, so this also proves the order of the tasks. The
    // blank line in the statement list is skipped, and l2 after it still runs.
    EXPECT_EQ(vq::test::UserDbTest::column(*c, u"select 名称 from 测试表 order by 记录编号"_s),
              QStringList({u"sql"_s, u"l1"_s, u"l2"_s, u"v"_s}));

    // a failing statement task ends the review
    TDBTable broken = table;
    broken.Name = u"坏表"_s;
    // A statement that fails is treated more strictly than a source that cannot be read: it throws
    // out of BuildUserTable.
    broken.Starts = {{QString(), DB_ST_SQL, u"insert into 没有的表(a) values(1)"_s}};
    EXPECT_THROW(builder()->BuildUserTable(broken), EDBError);
}

TEST_F(AccessTest, SummaryIsWrittenAlsoWhenTheReviewFails)
{
    TDBDatabase db;
    db.Name = u"库"_s;
    TDBTable bad;
    bad.Name = u"坏表"_s;
    // The open parenthesis in the type makes the create statement unreadable for the database, so
    // building this table must fail.
    bad.Fields = {field(u"a"_s, u"nosuchtype(("_s)};
    // The order matters: the good table is created before the bad one throws, and that is the one
    // new table in the summary.
    db.Tables = {table, bad};
    auto b = builder();
    b->LoadTablenames();
    EXPECT_THROW(b->BuildUserTables(db), EDBError);
    // The exception has already reached the test, so the summary must have been logged on the way
    // out, with the counts up to the failure.
    EXPECT_TRUE(log.lines().last().endsWith(u"审查用户表完成, 共1个新表被创建, 共0个表被废弃"_s));
}

} // namespace
