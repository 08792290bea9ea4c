// SPDX-License-Identifier: GPL-3.0-or-later
// The Access dialect on SQLite: expressions, names, literals and statements
// give what Jet gives.
#include "AccessSqlFunctions.h"
#include "AccessSqlTranslator.h"
#include "AppSchemaFixture.h"
#include "DbTestUtil.h"
#include "db_Base.h"
#include "db_Schema.h"

#include "TestProgramFolder.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace Qt::StringLiterals;
using namespace vq::db;
using vq::test::execute;
using vq::test::queryRows;

namespace {

// Gives each test a new database with the program's tables and three cards, opened through the
// Access dialect. The tests count on the cards being numbered 1 to 3 in the order of insertion:
// 张三, 李四, Abc. A card added to or taken from SetUp changes counts and ids expected further down.
class DialectTest : public vq::test::ProgramFolderTest
{
protected:
    void SetUp() override
    {
        file = folder.file(u"data.mdb"_s);
        vq::test::createAppDatabase(file);
        c.Open(AccessConnectionString(file));
        // Only this card has a birthday; the date functions are tried on it. The three cards
        // differ in number and category, so grouping by either gives three groups.
        execute(c, u"insert into 名片信息表(姓名, 手机号码, 类别, 阳历生日) values('张三', '13800138000', '客户', '1980-05-06')"_s);
        execute(c, u"insert into 名片信息表(姓名, 手机号码, 类别) values('李四', '13900139000', '同事')"_s);
        execute(c, u"insert into 名片信息表(姓名, 手机号码, 类别) values('Abc', '13700137000', 'VIP')"_s);
    }
    QString file;
    AdoConnection c;
};

struct ValueCase
{
    const char16_t *sql;
    const char16_t *expected; // the first row, "name=value|…"
};

// each statement's first row as the case gives it
template<size_t N>
void expectFirstRows(AdoConnection &c, const ValueCase (&cases)[N])
{
    // A statement that raises or finds nothing is recorded as a failure and the loop goes on, so
    // one run reports all the failing cases. Rows after the first are not compared.
    for (const ValueCase &tc : cases) {
        const QString sql = QString::fromUtf16(tc.sql);
        QStringList rows;
        try {
            rows = queryRows(c, sql);
        } catch (const EDBError &e) {
            ADD_FAILURE() << sql.toStdString() << ": " << e.message().toStdString();
            continue;
        }
        if (rows.isEmpty()) {
            ADD_FAILURE() << sql.toStdString() << ": no row";
            continue;
        }
        EXPECT_EQ(rows.first(), QString::fromUtf16(tc.expected)) << sql.toStdString();
    }
}

TEST_F(DialectTest, ExpressionsGiveJetResults)
{
    // Rules the cases pin down: "+" joins two texts but adds when one side is a number, and gives
    // null with a null, while "&" takes null as empty text. Int rounds down (-1.5 to -2), Fix cuts
    // towards zero (-1). True is -1. An unnamed column is called Expr plus 1000 plus its position
    // from 0, so the second one is Expr1001 even when the first has a name. An alias may be used
    // before the column that defines it.
    const ValueCase cases[] = {
        {u"select '[' + 姓名 + ']' as x from 名片信息表 where 记录编号 = 1", u"x=[张三]"},
        {u"select 1 + 2 as x", u"x=3"},
        {u"select '1' + 2 as x", u"x=3"},
        {u"select 'a' + null as x", u"x="},
        {u"select 'a' & null & 1 as x", u"x=a1"},
        {u"select 7 / 2 as x", u"x=3.5"},
        {u"select 7 \\ 2 as x", u"x=3"},
        {u"select 7 mod 3 as x", u"x=1"},
        {u"select int(-1.5) as a, int(2.7) as b, fix(-1.5) as c", u"a=-2|b=2|c=-1"},
        {u"select iif(1 = 1, 'yes', 'no') as x", u"x=yes"},
        {u"select iif(姓名 = '张三', 1, 0) as x from 名片信息表 where 记录编号 = 1", u"x=1"},
        {u"select IsNull(null) as a, isnull(1) as b", u"a=-1|b=0"},
        {u"select mid('abcdef', 2, 3) as a, mid('abcdef', 4) as b", u"a=bcd|b=def"},
        {u"select left('abcdef', 2) as a, right('abcdef', 2) as b, right('ab', 5) as c, right('ab', 0) as d",
         u"a=ab|b=ef|c=ab|d="},
        {u"select len('中文abc') as a, len(null) as b", u"a=5|b="},
        {u"select instr('abcABC', 'C') as a, instr(4, 'abcABC', 'c') as b, instr(1, 'abcABC', 'C', 0) as c",
         u"a=3|b=6|c=6"},
        {u"select instr('abc', 'z') as a", u"a=0"},
        {u"select LCase('AbC') as a, UCase('aBc') as b", u"a=abc|b=ABC"},
        {u"select format('2024-3-5 8:09:07', 'yyyy-mm-dd hh:nn:ss') as a", u"a=2024-03-05 08:09:07"},
        {u"select format('2024-03-05', 'yyyy年mm月') as a", u"a=2024年03月"},
        {u"select format(3.14159, '0.00') as a, format(5, '000') as b, format(1234567, '#,##0') as c",
         u"a=3.14|b=005|c=1,234,567"},
        {u"select #2024-01-05# as d, #1/5/2024# as e", u"d=2024-01-05|e=2024-01-05"},
        {u"select \"double \"\"quoted\"\"\" as s", u"s=double \"quoted\""},
        {u"select [姓名] from [名片信息表] where [记录编号] = 2", u"姓名=李四"},
        {u"select 姓名 from 名片信息表 where 姓名 = 'abc'", u"姓名=Abc"},
        {u"select count(*) as n from 名片信息表 where 类别 in ('vip', '客户')", u"n=2"},
        {u"select 姓名 from 名片信息表 where 姓名 like 'a%'", u"姓名=Abc"},
        {u"select 姓名 from 名片信息表 where 手机号码 like '1380013800?'", u"姓名=张三"},
        {u"select 姓名 from 名片信息表 where 手机号码 like '139*'", u"姓名=李四"},
        {u"select 姓名 from 名片信息表 where 手机号码 like '13[7-7]%'", u"姓名=Abc"},
        {u"select 姓名 from 名片信息表 where 手机号码 like '13[!89]%'", u"姓名=Abc"},
        {u"select count(*) as n from 名片信息表 where 姓名 not like '张%'", u"n=2"},
        {u"select first(姓名) as a, last(姓名) as b from 名片信息表", u"a=张三|b=Abc"},
        {u"select len(now()) as a, len(date()) as b", u"a=19|b=10"},
        {u"select 1 + 1 as a, a * 10 as b", u"a=2|b=20"},
        {u"select b * 10 as a, 1 + 1 as b", u"a=20|b=2"},
        {u"select 1 + 1, 'x'", u"Expr1000=2|Expr1001=x"},
        {u"select 姓名, len(姓名) from 名片信息表 where 记录编号 = 1", u"姓名=张三|Expr1001=2"},
        {u"select distinct(手机号码 + '=' + 姓名) from 名片信息表 where 记录编号 = 1", u"Expr1000=13800138000=张三"},
        {u"select t.姓名 from 名片信息表 as t where t.记录编号 = 2", u"姓名=李四"},
        {u"select true as a, false as b, not 0 as c", u"a=-1|b=0|c=1"},
        {u"select year('2024-03-05') as y, month('2024-03-05') as m, day('2024-03-05') as d", u"y=2024|m=3|d=5"},
        {u"select right(阳历生日, 5) as r from 名片信息表 where 记录编号 = 1", u"r=05-06"},
        {u"select mid(阳历生日,6,len(阳历生日)) as r from 名片信息表 where 记录编号 = 1", u"r=05-06"},
        {u"select nz(null, 'x') as a, isnull(null, 'y') as b", u"a=x|b=y"},
    };
    expectFirstRows(c, cases);
}

// InStr and LCase/UCase as the searches use them ("instr(1,LCase(列),
// LCase('…'),0)<>0"): texts of ASCII alone are compared and cased as they
// stand, any other text by its characters; both give Jet's positions
// (characters, not bytes) and its case-blind compare.
TEST_F(DialectTest, InstrAndCaseGiveTheSameForEveryKindOfText)
{
    // The fourth argument of InStr chooses the compare: 0 is exact, 1 or none ignores case. The
    // position is counted from the start of the text even with a later start: '0013' is found at 4
    // in '13800138000', and not at all when the search begins at 5. An empty search text is found
    // at the start position unless that lies past the end. '𠀀' counts as two, as it takes two
    // UTF-16 units, so the 'x' after it is at 3.
    const ValueCase cases[] = {
        // ASCII: the search for a number, a name in letters
        {u"select instr(1, LCase('13800138000'), LCase('0013'), 0) as a, instr(5, '13800138000', '0013') as b",
         u"a=4|b=0"},
        {u"select instr(1, 'abcABC', 'C', 0) as a, instr(1, 'abcABC', 'C', 1) as b, instr('abcABC', 'B') as c",
         u"a=6|b=3|c=2"},
        {u"select instr(3, 'abc', '') as a, instr(4, 'abc', 'c') as b, instr(9, 'abc', '') as c, instr('', 'a') as d",
         u"a=3|b=0|c=0|d=0"},
        {u"select LCase('Zhang San 1[A]@Z') as a, UCase('zhang san 1[a]@z`{') as b, LCase('') as c",
         u"a=zhang san 1[a]@z|b=ZHANG SAN 1[A]@Z`{|c="},
        {u"select LCase(13800138000) as a, instr(1, 13800138000, 800, 0) as b", u"a=13800138000|b=3"},
        // other characters: positions count characters, case beyond ASCII
        {u"select instr(1, LCase('张三ABC'), LCase('bC'), 0) as a, instr('号码13800', '138') as b",
         u"a=4|b=3"},
        {u"select LCase('ÄÖÜ Straße АБВ') as a, UCase('äöü straße абв') as b",
         u"a=äöü straße абв|b=ÄÖÜ STRASSE АБВ"},
        {u"select instr(1, 'ÄBC', 'äb') as a, instr(1, 'ÄBC', 'äb', 0) as b, instr('𠀀x', 'x') as c",
         u"a=1|b=0|c=3"},
        {u"select instr(1, 'abc', 'é') as a, instr(1, 'Kelvin', 'k') as b", u"a=0|b=1"},
        {u"select instr(null, 'a') as a, instr(1, 'a', null) as b, LCase(null) as c", u"a=|b=|c="},
    };
    expectFirstRows(c, cases);
    // the searches' own statement over a table: every row whose column
    // holds the text, whatever the case of its letters
    execute(c, u"insert into 名片信息表(姓名, 手机号码, 类别) values('xABCx', '13600136000', 'VIP')"_s);
    // The compare is exact (0), so ignoring case rests on LCase being applied to both sides: 'aBc'
    // becomes 'abc' and is found in 'abc' and 'xabcx'.
    EXPECT_EQ(queryRows(c, u"select 姓名 from 名片信息表 where (instr(1,LCase(姓名),LCase('aBc'),0)<>0) "
                           u"order by 记录编号"_s),
              QStringList({u"姓名=Abc"_s, u"姓名=xABCx"_s}));
    // Each of the four numbers has the form 13n0013n000, so '0013' occurs in each of them.
    EXPECT_EQ(queryRows(c, u"select 姓名 from 名片信息表 where (instr(1,LCase(手机号码),LCase('0013'),0)<>0) "
                           u"order by 记录编号"_s),
              QStringList({u"姓名=张三"_s, u"姓名=李四"_s, u"姓名=Abc"_s, u"姓名=xABCx"_s}));
    EXPECT_EQ(queryRows(c, u"select 姓名 from 名片信息表 where (instr(1,LCase(姓名),LCase('张'),0)<>0)"_s),
              QStringList{u"姓名=张三"_s});
    // Positions start at 1; a start of 0 is an error, not an empty result.
    EXPECT_THROW(queryRows(c, u"select instr(0, 'abc', 'a') as a"_s), EDBError);

    // texts a damaged database holds: a NUL inside an ASCII text counts as a
    // character and ends nothing; a byte that is no UTF-8 stands for one
    // character (the replacement character) and its text is cased by
    // characters
    sqlite3 *raw = nullptr;
    // The bytes are written through SQLite's own interface, past the dialect, while `c` stays open
    // on the same file.
    ASSERT_EQ(sqlite3_open_v2(file.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    const char *damage = "update 名片信息表 set 姓名 = cast(x'41004263' as text), 手机号码 = cast(x'ff4142' as text) "
                         "where 记录编号 = 1";
    ASSERT_EQ(sqlite3_exec(raw, damage, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
    sqlite3_close_v2(raw);
    // Card 1 now has the name 'A', NUL, 'B', 'c' and the number replacement character, 'A', 'B'.
    // 'bc' therefore starts at 3 and 'c' is at 4, which shows the NUL is counted. In the number
    // 'B' is at 3, the length is 3 and 'ab' starts at 2.
    EXPECT_EQ(queryRows(c, u"select instr(1, LCase(姓名), LCase('bC'), 0) as a, instr(1, UCase(姓名), 'C', 0) as b, "
                           u"instr(3, 姓名, 'c', 1) as c, instr(UCase(手机号码), 'b') as d, len(LCase(手机号码)) as e, "
                           u"instr(1, LCase(手机号码), 'ab', 0) as f from 名片信息表 where 记录编号 = 1"_s),
              QStringList{u"a=3|b=4|c=4|d=3|e=3|f=2"_s});
}

TEST_F(DialectTest, TopIdentityAndDelete)
{
    // Thirty rows numbered 1 to 30; the counts and ids below follow from that.
    for (int i = 0; i < 30; ++i)
        execute(c, u"insert into SMS记录表(手机号码, 发送内容) values('1380000%1', 'x')"_s.arg(QString::number(i).rightJustified(4, u'0')));
    // The inserts leave 处理状态 out, so the condition also shows that it is 0 by default.
    EXPECT_EQ(queryRows(c, u"select top 20 记录编号,手机号码,发送内容,定时时间 from SMS记录表 where 处理状态=0"_s).size(), 20);
    EXPECT_EQ(queryRows(c, u"select @@identity"_s), QStringList{u"Expr1000=30"_s});
    // 10 percent of 30 rows is 3, taken after the sort, so the three highest ids come back.
    const QStringList tenth = queryRows(c, u"select top 10 percent 记录编号 from SMS记录表 order by 记录编号 desc"_s);
    EXPECT_EQ(tenth, QStringList({u"记录编号=30"_s, u"记录编号=29"_s, u"记录编号=28"_s}));
    // A fraction of a row is rounded up: 5 percent of 30 is 1.5 and gives 2 rows.
    EXPECT_EQ(queryRows(c, u"select top 5 percent 记录编号 from SMS记录表 where 记录编号 > 0"_s).size(), 2); // 1.5 rows
    execute(c, u"insert into 短语信息表(所属类别, 短语内容) values('a', 'b')"_s);
    // The identity is that of the latest insert on the connection, now the first row of 短语信息表.
    EXPECT_EQ(queryRows(c, u"select @@identity from 短语信息表"_s), QStringList{u"Expr1000=1"_s});
    // Ids 26 to 30 go, which is 5 rows; the returned count is that of the rows deleted, and 25 are
    // left for the next statement.
    EXPECT_EQ(execute(c, u"Delete * from SMS记录表 where 记录编号 > 25"_s), 5);
    EXPECT_EQ(execute(c, u"delete from SMS记录表"_s), 25);
    // The table after "from" has no say in @@identity: SMS记录表 is empty and its last id was 30, yet
    // one row comes back with the 1 of the latest insert.
    EXPECT_EQ(queryRows(c, u"select @@identity from SMS记录表"_s), QStringList{u"Expr1000=1"_s});
}

TEST_F(DialectTest, DefaultsAreStoredWithoutQuotes)
{
    // Only the number is given, so the other columns read below come from the table's defaults.
    // Quotes kept from the default's definition would show up in the text.
    execute(c, u"insert into 短信发送表(手机号码) values('13800138000')"_s);
    EXPECT_EQ(queryRows(c, u"select 短信模式, 短信类型, 段数 from 短信发送表"_s),
              QStringList{u"短信模式=一对多|短信类型=行业短信|段数=0"_s});
    execute(c, u"insert into 短信接收表(手机号码) values('1')"_s);
    EXPECT_EQ(queryRows(c, u"select 是否已阅 from 短信接收表"_s), QStringList{u"是否已阅=0"_s});
}

TEST_F(DialectTest, SegmentCountsAndForwardAlias)
{
    // Texts on both sides of the 70-character limit of one segment.
    const QString t70(70, u'字');
    const QString t71(71, u'字');
    execute(c, u"insert into 短信发送表(手机号码, 发送内容, 提交时间) values('1', '%1', '2024-01-01 10:00:00')"_s.arg(t70));
    execute(c, u"insert into 短信发送表(手机号码, 发送内容, 提交时间) values('2', '%1', '2024-01-01 10:00:00')"_s.arg(t71));
    // Adding 69 before dividing rounds up: (70 + 69) / 70 is 1.98 and Int gives 1, (71 + 69) / 70
    // is 2.
    EXPECT_EQ(queryRows(c, u"select int((len(发送内容)+69)/70) as n from 短信发送表 order by 记录编号"_s),
              QStringList({u"n=1"_s, u"n=2"_s}));
    // 分段数 is used in the second column but defined in the third, so the alias has to be resolved
    // forwards, and inside a product with an aggregate. Each text forms a group of one row, giving
    // totals 1 * 1 and 1 * 2; "order by 2" sorts by that total.
    EXPECT_EQ(queryRows(c, u"select 发送内容, count(1)*分段数 as 总数量, int((len(发送内容)+69)/70) as 分段数 "
                           u"from 短信发送表 group by 发送内容 order by 2"_s),
              QStringList({u"发送内容=%1|总数量=1|分段数=1"_s.arg(t70), u"发送内容=%1|总数量=2|分段数=2"_s.arg(t71)}));
}

TEST_F(DialectTest, DdlStatements)
{
    // One column of each type name the dialect has to accept. The default is in double quotes,
    // which here enclose text and not a name.
    execute(c, u"create table T1 (id counter, 名 text(10) not null default \"x\", 备注 memo, 是否 yesno, "
               u"日 datetime, 数 single, 值 double, 钱 currency, 长 long, 整 integer)"_s);
    execute(c, u"insert into T1(备注) values('m')"_s);
    // The insert gave only 备注: the counter starts at 1 and 名 takes its default without the quotes.
    EXPECT_EQ(queryRows(c, u"select id, 名, 备注 from T1"_s), QStringList{u"id=1|名=x|备注=m"_s});
    execute(c, u"create index 名idx on T1(名 desc)"_s);
    execute(c, u"create index 名idx on 短信发送表(手机号码)"_s); // index names are per table
    execute(c, u"drop index 名idx on T1"_s);
    // The second drop must fail although 短信发送表 still has an index of the same name: the lookup is
    // limited to T1.
    EXPECT_THROW(execute(c, u"drop index 名idx on T1"_s), EDBError);
    // The table already has a row, so a not null column needs its default to fill that row.
    execute(c, u"alter table T1 add column 新 varchar(20) not null default 'n'"_s);
    execute(c, u"alter table T1 add 新2 integer"_s);
    // The existing row gets 'n' in 新; 新2 has no default and stays null, which prints as nothing.
    EXPECT_EQ(queryRows(c, u"select 新, 新2 from T1"_s), QStringList{u"新=n|新2="_s});
    // The word "column" may be left out in add and drop alike; both forms are run.
    execute(c, u"alter table T1 drop 新"_s);
    execute(c, u"alter table T1 drop column 新2"_s);
    EXPECT_THROW(queryRows(c, u"select 新 from T1"_s), EDBError);
    execute(c, u"drop table T1"_s);
    EXPECT_THROW(queryRows(c, u"select * from T1"_s), EDBError);
}

TEST_F(DialectTest, AlterColumnToMemoKeepsDataIndexesAndKey)
{
    const QString longText(300, u'长');
    // Longer than the 255 characters an Access text column can hold, so it belongs in a memo
    // column.
    execute(c, u"insert into 短语信息表(所属类别, 短语内容) values('问候', '你好')"_s);
    execute(c, u"insert into 短语信息表(所属类别, 短语内容) values('问候', '再见')"_s);
    execute(c, u"create index 类别idx on 短语信息表(所属类别)"_s);
    // Deleting the row with the highest id is what makes the numbering visible: if it restarted
    // from the highest id left, the next row would get 2 and not 3.
    execute(c, u"delete from 短语信息表 where 短语内容 = '再见'"_s);
    execute(c, u"ALTER TABLE 短语信息表 ALTER COLUMN 短语内容 Memo"_s);
    // This column is the one 类别idx is built on, so changing it also tests that an index outlives a
    // change to its own column.
    execute(c, u"ALTER TABLE 短语信息表 ALTER COLUMN 所属类别 Memo"_s);
    EXPECT_EQ(queryRows(c, u"select 记录编号, 所属类别, 短语内容 from 短语信息表"_s),
              QStringList{u"记录编号=1|所属类别=问候|短语内容=你好"_s});
    execute(c, u"insert into 短语信息表(短语内容) values('%1')"_s.arg(longText));
    // the numbering goes on after the deleted row; defaults and not null stay
    EXPECT_EQ(queryRows(c, u"select 记录编号, 所属类别 from 短语信息表 where 记录编号 > 1"_s),
              QStringList{u"记录编号=3|所属类别="_s});
    // The filter narrows the schema rowset to this table, since it was opened for the whole
    // database.
    auto rs = c.OpenSchema(adSchemaIndexes);
    rs->SetFilter(u"TABLE_NAME = '短语信息表'"_s);
    QStringList names;
    for (; !rs->Eof(); rs->MoveNext())
        names << rs->Text(u"INDEX_NAME"_s);
    EXPECT_EQ(names, QStringList({u"PrimaryKey"_s, u"类别idx"_s}));
}

TEST_F(DialectTest, RebuildsKeepKeysAndDropTheirIndexes)
{
    // The key spans two columns: rows may share 甲 or 乙 but not both. Each of the two indexes made
    // next contains 丙, the column that is dropped later.
    execute(c, u"create table 对照 (甲 text(10), 乙 integer, 丙 text(5), 丁 memo, constraint pk primary key (甲, 乙))"_s);
    execute(c, u"create index 丙idx on 对照(丙)"_s);
    execute(c, u"create unique index 丁idx on 对照(丁, 丙)"_s);
    execute(c, u"insert into 对照 values('a', 1, 'x', 'm1')"_s);
    execute(c, u"insert into 对照 values('a', 2, 'y', 'm2')"_s);
    execute(c, u"alter table 对照 drop column 丙"_s); // takes both of its indexes with it
    // Three values fit the three columns left (甲, 乙, 丁). The pair ('a', 1) is already stored, so
    // only the key can refuse this row.
    EXPECT_THROW(execute(c, u"insert into 对照 values('a', 1, 'z')"_s), EDBError); // the key stays
    // Changes the type of a key column that holds data; the stored 1 and 2 must then be found as
    // the texts '1' and '2'.
    execute(c, u"alter table 对照 alter column 乙 text(20)"_s);
    EXPECT_EQ(queryRows(c, u"select 甲, 乙, 丁 from 对照 where 乙 = '2'"_s), QStringList{u"甲=a|乙=2|丁=m2"_s});
    auto rs = c.OpenSchema(adSchemaIndexes, u"对照"_s);
    QStringList names;
    for (; !rs->Eof(); rs->MoveNext())
        names << rs->Text(u"INDEX_NAME"_s) + u':' + rs->Text(u"COLUMN_NAME"_s);
    // A key of two columns is listed as two rows, in key order. No other row means that neither
    // index on 丙 came back with the later change of 乙.
    EXPECT_EQ(names, QStringList({u"PrimaryKey:甲"_s, u"PrimaryKey:乙"_s}));

    // a counter without a key of its own becomes the key
    execute(c, u"create table 计数 (号 counter, 名 text(5))"_s);
    execute(c, u"insert into 计数(名) values('a')"_s);
    execute(c, u"insert into 计数(名) values('b')"_s);
    // The second row got number 2, and 'B' finds 'b' because text compares without regard to case
    // in a newly made table as well.
    EXPECT_EQ(queryRows(c, u"select 号 from 计数 where 名 = 'B'"_s), QStringList{u"号=2"_s});
}

TEST_F(DialectTest, SelectIntoMakesATable)
{
    // The ids are the lowest of each number and category pair. The three cards differ, so "having
    // count >= 1" keeps three groups and id_list gets 1, 2 and 3.
    execute(c, u"select min(记录编号) as 编号 into id_list from 名片信息表 group by (手机号码+类别) "
               u"having count(手机号码+类别) >= 1"_s);
    execute(c, u"create index id on id_list(编号)"_s);
    EXPECT_EQ(queryRows(c, u"select count(*) as n from id_list"_s), QStringList{u"n=3"_s});
    // id_list has no 记录编号, so the name inside the subquery means the card of the outer delete.
    // Each card's id is in the list, so nothing is deleted.
    EXPECT_EQ(execute(c, u"delete from 名片信息表 where not exists(select 编号 from id_list where 编号 = 记录编号) "_s), 0);
}

// Inside brackets "]]" is one "]" of the name.
TEST_F(DialectTest, DoubledClosingBracketsArePartOfTheName)
{
    // The names are "t]1", "a]b" and "c[d": an opening bracket inside brackets needs no doubling.
    execute(c, u"create table [t]]1] ([a]]b] varchar(10), [c[d] varchar(10))"_s);
    execute(c, u"insert into [t]]1] ([a]]b], [c[d]) values('x', 'y')"_s);
    EXPECT_EQ(queryRows(c, u"select [a]]b], [c[d] from [t]]1]"_s), QStringList{u"a]b=x|c[d=y"_s});
    // The "]]" is read as one "]" of the name, so nothing closes it.
    EXPECT_THROW(execute(c, u"select [a]]"_s), EDBError) << "a bracket left open";
}

TEST_F(DialectTest, SelectIntoTablesKeepTheKindsOfTheirColumns)
{
    execute(c, u"select * into 临时表 from 名片信息表"_s);
    // The three cards have different numbers, so id_list holds 1, 2 and 3.
    execute(c, u"select min(记录编号) as 编号 into id_list from 名片信息表 group by 手机号码"_s);
    execute(c, u"create index id on id_list(编号)"_s);
    // text compares without regard to case between the columns of the new table, too
    EXPECT_EQ(queryRows(c, u"select count(*) as n from 临时表, 常量信息表 where 临时表.类别 = 常量信息表.常量取值 "
                           u"and 常量信息表.常量取值 = 'vip'"_s),
              QStringList{u"n=0"_s});
    // The constant is 'vip' and the card's category 'VIP'. The join found nothing before this row
    // and finds Abc after it, so the match comes from comparing the two columns without case.
    execute(c, u"insert into 常量信息表(隶属目录, 常量取值) values('类别', 'vip')"_s);
    EXPECT_EQ(queryRows(c, u"select 临时表.姓名 from 临时表, 常量信息表 where 临时表.类别 = 常量信息表.常量取值 "
                           u"and 常量信息表.常量取值 = 'vip'"_s),
              QStringList{u"姓名=Abc"_s});
    // The id is still a number in the new table: 3 + 1 is 4 and not the text '31'.
    EXPECT_EQ(queryRows(c, u"select 编号 + 1 as n from id_list where 编号 = 3"_s), QStringList{u"n=4"_s});

    // the duplicate sweep finds each id through the index rather than reading
    // the whole id list once per contact
    sqlite3 *raw = nullptr;
    // A second, read-only connection is used because the query plan has to be asked of SQLite
    // directly, with the SQL that the translator produces.
    ASSERT_EQ(sqlite3_open_v2(file.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    const QString sweep = accesssql::translate(
        u"delete from 名片信息表 where not exists(select 编号 from id_list where 编号 = 记录编号) "_s).sql;
    sqlite3_stmt *plan = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw, (u"EXPLAIN QUERY PLAN "_s + sweep).toUtf8().constData(), -1, &plan, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(raw);
    QString steps;
    // Column 3 of SQLite's EXPLAIN QUERY PLAN output is the text describing the step.
    while (sqlite3_step(plan) == SQLITE_ROW)
        steps += QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(plan, 3))) + u'\n';
    sqlite3_finalize(plan);
    sqlite3_close_v2(raw);
    // SEARCH means a lookup through the index where SCAN would read the list from end to end;
    // COVERING means that the index alone answers it. Losing the index or changing how the columns
    // compare would alter this step.
    EXPECT_TRUE(steps.contains(u"SEARCH id_list USING COVERING INDEX"_s)) << steps.toStdString();
}

TEST_F(DialectTest, GroupingIgnoresCase)
{
    // The same number as card 3, with the category in small letters, so the two differ only in
    // case.
    execute(c, u"insert into 名片信息表(姓名, 手机号码, 类别) values('Abc2', '13700137000', 'vip')"_s);
    // '13700137000VIP' and '13700137000vip' fall into one group of 2; the other two cards form
    // groups of 1, which "having" leaves out.
    EXPECT_EQ(queryRows(c, u"select count(*) as n from 名片信息表 group by (手机号码+类别) having count(手机号码+类别) > 1"_s),
              QStringList{u"n=2"_s});
    EXPECT_EQ(queryRows(c, u"select 类别, count(1) as 数量 from 名片信息表 where 类别 = 'VIP' group by 类别"_s),
              QStringList{u"类别=VIP|数量=2"_s});
}

TEST_F(DialectTest, TextSortsByPinyinWithoutCase)
{
    // In pinyin 李 (li) comes before 张 (zhang), and Latin letters come before both.
    EXPECT_EQ(queryRows(c, u"select 姓名 from 名片信息表 order by 姓名"_s),
              QStringList({u"姓名=Abc"_s, u"姓名=李四"_s, u"姓名=张三"_s}));
    // 'b组' goes in before 'A组', so the order expected below cannot be that of insertion.
    execute(c, u"insert into 常量信息表(隶属目录, 常量取值) values('类别', 'b组')"_s);
    execute(c, u"insert into 常量信息表(隶属目录, 常量取值) values('类别', 'A组')"_s);
    // The other four categories are already in the new database. They sort by their readings: hei,
    // ke, qin, tong.
    EXPECT_EQ(queryRows(c, u"select 常量取值 from 常量信息表 where 隶属目录 = '类别' order by 常量取值, 排列次序"_s),
              QStringList({u"常量取值=A组"_s, u"常量取值=b组"_s, u"常量取值=黑名单"_s, u"常量取值=客户"_s,
                           u"常量取值=亲友"_s, u"常量取值=同事"_s}));
    EXPECT_EQ(queryRows(c, u"select 记录编号 from 名片信息表 order by 记录编号 desc"_s).first(), u"记录编号=3"_s);
}

TEST_F(DialectTest, SyntaxErrorsNameTheStatement)
{
    try {
        c.Execute(u"select from where"_s);
        // Reached only if the statement was accepted.
        FAIL();
    } catch (const EDBError &e) {
        EXPECT_TRUE(e.message().contains(u"select from where"_s)) << e.message().toStdString();
    }
    // A text left open and an unknown table raise the same exception type as a syntax error, so
    // callers need to catch only EDBError.
    EXPECT_THROW(c.Execute(u"select 'unterminated"_s), EDBError);
    EXPECT_THROW(c.Execute(u"select * from 不存在的表"_s), EDBError);
}

// A prefix made a pattern by LikeLiteral matches only the texts that start
// with it: its "%", "_", "[", "*", "?", "#" and quotes stand for themselves.
TEST_F(DialectTest, LikeLiteralMatchesOnlyItself)
{
    const QString prefix = u"D:\\50%_[ab]*?#'s\\"_s;
    const QStringList stored{
        prefix + u"a.tms"_s,             // starts with the prefix
        prefix,                          // is the prefix
        u"D:\\50%_[ab]*?#'s"_s,          // one character short
        u"D:\\50xyQb!#'s\\a.tms"_s,      // what the wildcards would take
        u"D:\\50%_a\\*?#'s\\a.tms"_s,    // "[ab]" read as a class
        u"d:\\50%_[AB]*?#'S\\b.tms"_s,   // another case: text comparisons ignore it
    };
    // The three cards of SetUp are removed so that only the texts above can be found.
    execute(c, u"delete from 名片信息表"_s);
    for (const QString &v : stored)
        execute(c, u"insert into 名片信息表(姓名, 手机号码) values(%1, '1')"_s.arg(QuotedStr(v)));
    // The order matters: LikeLiteral makes the prefix literal, the "%" added afterwards stays a
    // wildcard, and QuotedStr then makes an SQL text of the whole, which takes care of the quote
    // inside it.
    const QStringList found = queryRows(
        c, u"select 姓名 from 名片信息表 where 姓名 like "_s + QuotedStr(LikeLiteral(prefix) + u'%') + u" order by 记录编号"_s);
    // stored[1] is found because "%" also matches nothing, stored[5] because LIKE ignores case.
    EXPECT_EQ(found, (QStringList{u"姓名="_s + stored[0], u"姓名="_s + stored[1], u"姓名="_s + stored[5]}));
    // Each wildcard is put in a class of its own, "%" as "[%]" and "[" as "[[]". A lone "]" and
    // the quote stay as they are.
    EXPECT_EQ(LikeLiteral(u"a%b_c[d]e*f?g#h'i"_s), u"a[%]b[_]c[[]d]e[*]f[?]g[#]h'i"_s);
}

// Conditions as long as a program builds them for a selection (a year's
// lines of the send statistics, ten thousand numbers): chains of "or" and
// "and" of any length, and "in" lists, run and find what they name; what
// nests deeper than the dialect reads is refused in words, not SQLite's.
TEST_F(DialectTest, ConditionsOfTenThousandTermsRun)
{
    execute(c, u"delete from 名片信息表"_s);
    // One transaction for the 300 inserts, so SQLite commits once and not after each row.
    c.BeginTrans();
    // The number is padded to four digits: row 7 is 'n7' with 13800000007.
    for (int i = 0; i < 300; ++i)
        execute(c, u"insert into 名片信息表(姓名, 手机号码) values('n%1', '1380000%2')"_s.arg(i).arg(i, 4, 10, QChar(u'0')));
    c.CommitTrans();
    constexpr int Terms = 10000;
    QStringList pairs, numbers, lows;
    for (int i = 0; i < Terms; ++i) {
        // every 50th term names a stored row: 200 rows of the 300
        const int n = i % 50 == 0 ? i / 50 : 1000 + i;
        pairs.append(u"(姓名='n%1' and 手机号码='1380000%2')"_s.arg(n).arg(n, 4, 10, QChar(u'0')));
        numbers.append(u"'1380000%1'"_s.arg(n, 4, 10, QChar(u'0')));
        // Ids start at 1, so "> 0", "> -1" and so on hold for each row, and the chain keeps all
        // 300.
        lows.append(u"记录编号 > %1"_s.arg(-i));
    }
    struct Case
    {
        QString what;
        QString where;
        QString expected;
    };
    // The xor case also tests precedence. The first 500 pairs name 10 stored rows (i = 0, 50 to
    // 450), and the right side holds for each row, so "or" binding first leaves 300 - 10 = 290. If
    // xor bound first, the last pair, which matches no row, would turn true and give 300.
    const Case cases[] = {
        {u"or of and pairs"_s, pairs.join(u" or "_s), u"n=200"_s},
        {u"in list"_s, u"手机号码 in ("_s + numbers.join(u',') + u')', u"n=200"_s},
        {u"and chain"_s, lows.join(u" and "_s), u"n=300"_s},
        {u"or then xor"_s, pairs.mid(0, 500).join(u" or "_s) + u" xor 记录编号 > 0"_s, u"n=290"_s},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what.toStdString());
        QStringList rows;
        ASSERT_NO_THROW(rows = queryRows(c, u"select count(*) as n from 名片信息表 where "_s + k.where));
        EXPECT_EQ(rows, QStringList{k.expected});
    }
    // the statement shape of a batch delete: every pair named goes, no other row
    EXPECT_EQ(execute(c, u"delete from 名片信息表 where "_s + pairs.join(u" or "_s)), 200);
    EXPECT_EQ(queryRows(c, u"select count(*) as n from 名片信息表"_s), QStringList{u"n=100"_s});

    // nesting as deep as a caller may write it runs or is refused in words
    for (const int depth : {20, 60, 150, 400}) {
        SCOPED_TRACE(depth);
        const QString nested = QString(depth, u'(') + u"记录编号 > 0"_s + QString(depth, u')');
        // Up to 60 levels the statement has to run; deeper ones may run or raise. A refusal must
        // carry the dialect's own wording, and the word "parser" would show that SQLite's message
        // came through.
        try {
            EXPECT_EQ(queryRows(c, u"select count(*) as n from 名片信息表 where "_s + nested),
                      QStringList{u"n=100"_s});
        } catch (const EDBError &e) {
            EXPECT_GT(depth, 60) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(u"嵌套太深"_s)) << e.message().toStdString();
            EXPECT_FALSE(e.message().contains(u"parser"_s)) << e.message().toStdString();
        }
    }
}

TEST(AccessSqlTranslate, DamagedStatementsRaiseAndNeverCrash)
{
    // Only the translator runs here, without a database, so tables such as T and U need not exist.
    // The statements cover select, insert, create, alter, update and delete, a text file as
    // source, and nested functions.
    const QString statements[] = {
        u"select top 20 记录编号,手机号码 from SMS记录表 where 处理状态=0 and 姓名 like '%a[b]%' order by 1 desc"_s,
        u"select 发送内容,count(1)*分段数 as 总数量,int((len(first(发送内容))+69)/70) as 分段数 from 短信发送表 group by 发送内容"_s,
        u"insert into T(a, b) select [x#txt].F1, #2024-1-5# from [text;HDR=NO;DATABASE=c:\\].[x#txt] where not (F1 is null)"_s,
        u"create table T (id autoincrement(1,1) primary key, a varchar(20) not null default \"x\", b memo)"_s,
        u"alter table T alter column a Memo"_s,
        u"update T set a = iif(isnull(b), '', mid(b, 2, 3) & 'x') where id in (select id from U)"_s,
        u"delete * from T where exists (select 1 from U where U.a = T.a) or a between 1 and 2"_s,
    };
    for (const QString &sql : statements) {
        EXPECT_NO_THROW(accesssql::translate(sql)) << sql.toStdString();
        // Cuts the statement at each length from the empty text to one character short. A cut may
        // translate or raise EDBError; an exception of another type escapes the catch and fails
        // the test.
        for (int len = 0; len < sql.size(); ++len) {
            try {
                accesssql::translate(sql.left(len));
            } catch (const EDBError &) {
            }
        }
    }
    // Nesting of 5000 levels has to end in an EDBError raised by the translator itself, before
    // SQLite sees the statement.
    EXPECT_THROW(accesssql::translate(u"select "_s + QString(5000, u'(') + u'1' + QString(5000, u')')), EDBError);
}

TEST(AccessLike, Patterns)
{
    using accesssql::accessLike;
    // The text comes first, then the pattern. A backslash is an ordinary character here and does
    // not escape the "%" after it.
    EXPECT_TRUE(accessLike(u"a\\b\\c"_s, u"a\\b\\%"_s));
    // The pattern asks for a backslash after "b", which the text lacks.
    EXPECT_FALSE(accessLike(u"a\\bc"_s, u"a\\b\\%"_s));
    EXPECT_TRUE(accessLike(u"ABC"_s, u"a_c"_s));
    // A "[" that is not closed stands for itself.
    EXPECT_TRUE(accessLike(u"x[y"_s, u"x[y"_s));
    EXPECT_TRUE(accessLike(u"b"_s, u"[a-c]"_s));
    EXPECT_FALSE(accessLike(u"d"_s, u"[a-c]"_s));
}

} // namespace
