// SPDX-License-Identifier: GPL-3.0-or-later
// Every statement shape the program runs against its databases, run through
// the layer on a small fixture of the application's tables, with the result
// Access gives. Grouped by the part of the program that issues them; within a
// group the statements run in order on the same database.
#include "AccessSqlShape.h"
#include "ShapeCheck.h"
#include "AppSchemaFixture.h"
#include "DbTestUtil.h"
#include "db_Ado.h"

#include "TestProgramFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace vq::db;

namespace {

// The value picks the branch in SqlCorpusTest::run and with it the members of Step that count.
// Rows reads n and first, Affected reads n, Fails reads first, and Runs needs the statement alone.
enum class Expect {
    Rows,     // n rows; `first` is the first row when given
    Affected, // n rows affected
    Runs,     // succeeds
    Fails,    // raises; `first` is a text the message holds
};

// An aggregate, so a test can write its steps as brace lists and leave off the tail. Leaving off n
// means zero: a Rows step without it demands an empty result. A Fails step that wants a message
// text has to write the 0 to reach first.
struct Step
{
    // Held as a bare pointer, which suits string literals because they live for the whole run. A
    // statement assembled at run time has no such lifetime, so those go through execute or
    // queryRows directly instead of a Step.
    const char16_t *sql;
    Expect expect;
    int n = 0;
    // For Rows this is the text of one row as queryRows renders it, name=value pairs joined by a
    // vertical bar, for example 短信模式=一对多|次数=-1|内容=. A null pointer skips the check.
    const char16_t *first = nullptr;
};

// GoogleTest builds a new fixture object per test, so SetUp creates and fills both databases again
// each time. Record numbers and row counts therefore carry over from step to step inside one test,
// but not from one test to another.
class SqlCorpusTest : public vq::test::ProgramFolderTest
{
protected:
    // The order matters: the files are created before the connections open them, and the rows go
    // in through the open connections. Both files get the same schema; the tests use one for
    // contacts, groups and phrases and the other for the message logs.
    void SetUp() override
    {
        dataFile = folder.file(u"data.mdb"_s);
        logsFile = folder.file(u"logs.mdb"_s);
        vq::test::createAppDatabase(dataFile);
        vq::test::createAppDatabase(logsFile);
        data.Open(AccessConnectionString(dataFile));
        logs.Open(AccessConnectionString(logsFile));
        fillContacts();
        fillLogs();
    }

    // Fills the contact side. The inserts run in list order into a fresh table, so the contacts
    // get record numbers 1 to 6, and later steps address them by number: the next contact inserted
    // is number 7. Adding, removing or moving a row here changes expected values in several tests.
    void fillContacts()
    {
        // Each entry is the inner part of a values list, with the entry date added by the loop
        // below. Birthdays come in padded, unpadded, Chinese and empty forms to reach the
        // different branches of the birthday queries. The doubled backslash is a C++ escape, so
        // the stored group has one, separating a group from its subgroup.
        const char16_t *contacts[] = {
            u"'张三', '13800138000', '客户', '1980-05-06', '三月初五', 0",
            u"'李四', '13900139000', '同事', '1985-12-31', '腊月十八', 2023",
            u"'王五', '13700137000', '朋友\\同学', '1990-5-6', '3-5', 0",
            u"'赵六', '13600136000', '黑名单', '', '', 0",
            u"'张三', '13800138000', '客户', '', '', 0", // a duplicate of the first
            u"'Tom', '13500135000', '朋友', '', '', 0",
        };
        // All six contacts get the same entry date, which is why the monthly report in AddressBook
        // finds one month, 2024-03, with a count of 6, and nothing for 2023.
        for (const char16_t *c : contacts)
            vq::test::execute(data, u"insert into 名片信息表(姓名, 手机号码, 类别, 阳历生日, 阴历生日, 生日提醒, 录入时间) "
                                    u"values(%1, '2024-03-01')"_s.arg(QString::fromUtf16(c)));
        // The schema builder has already put four rows in this table, so these two become numbers
        // 5 and 6 and bring the total to the 6 that the tests count. AddressBook renames and
        // deletes them by those numbers.
        vq::test::execute(data, u"insert into 常量信息表(隶属目录, 常量取值) values('类别', '朋友')"_s);
        vq::test::execute(data, u"insert into 常量信息表(隶属目录, 常量取值) values('类别', '朋友\\同学')"_s);
        vq::test::execute(data, u"insert into 短语信息表(所属类别, 短语内容, 录入时间) values('问候', '新年快乐', '2024-01-01 08:00:00')"_s);
        // This lists the field 部门 without creating the column. AddressBook adds the column to the
        // contact table itself, and that step would fail if the column were there already.
        vq::test::execute(data, u"insert into 字段控制表(隶属表名, 字段名称, 是否动态) values('名片信息表', '部门', '是')"_s);
    }

    // Fills the log side: a queue of scheduled messages, sent messages, one received message with
    // an automatic answer, and sent MMS. The expected totals in the report and history steps are
    // sums over exactly these rows.
    void fillLogs()
    {
        // Thirty rows are more than the twenty the queue query takes at a time, so its top 20
        // really cuts. The counter is padded to four digits to give eleven-digit numbers: 7
        // becomes 0007 and the number 13800000007. The processing state is not named, so it takes
        // the column default, which the queue query matches as 0.
        for (int i = 0; i < 30; ++i)
            vq::test::execute(logs, u"insert into SMS记录表(手机号码, 机主姓名, 发送内容, 提交时间, 定时时间, 提醒类型) "
                                    u"values('1380000%1', '', '生日快乐', '2024-05-01 08:00:00', '2024-05-06 08:00:00', '生日提醒')"_s
                                        .arg(QString::number(i).rightJustified(4, u'0')));
        // The two texts sit on either side of a segment boundary. The statement int((len+70-1)/70)
        // gives 139/70, cut to 1, for 70 characters, and 140/70, which is 2, for 71. A shorter or
        // longer pair would not show an error of one in that formula.
        const QString t70(70, u'字');
        const QString t71(71, u'字');
        // Rows 1 to 3 share text and time, so a report groups them as one message with two
        // successes and one failure. Row 4 is the two-segment message with a scheduled time. Row 5
        // falls in 2023, outside the 2024 filters, and carries a doubled single quote and double
        // quotes to exercise literal parsing. The segments add up to 1+1+1+2+1 = 6, the sum
        // SchemaBuilderAndMigration expects.
        const QString rows[] = {
            u"'13800138000', '张三', '%1', '2024-05-06 10:00:00', '发送短信成功', '', '一对多', 1"_s.arg(t70),
            u"'13900139000', '李四', '%1', '2024-05-06 10:00:00', '发送短信成功', '', '一对多', 1"_s.arg(t70),
            u"'13700137000', '王五', '%1', '2024-05-06 10:00:00', '余额不足', '', '一对多', 1"_s.arg(t70),
            u"'13800138000', '张三', '%1', '2024-05-07 09:30:00', '发送短信成功', '2024-05-08 09:00:00', '一对一', 2"_s.arg(t71),
            u"'13600136000', '', 'It''s \"ok\"', '2023-12-31 23:59:59', '发送短信成功', '', '一对多', 1"_s,
        };
        for (const QString &r : rows)
            vq::test::execute(logs, u"insert into 短信发送表(手机号码, 机主姓名, 发送内容, 提交时间, 发送结果, 定时时间, 短信模式, 段数) "
                                    u"values(%1)"_s.arg(r));
        vq::test::execute(logs, u"insert into 短信接收表(手机号码,接收内容,接收时间,机主姓名) values('13800138000','你好','2024-05-06 11:00:00','张三')"_s);
        vq::test::execute(logs, u"insert into 短信回复表(接收内容,回复内容) values('你好','您好，已收到')"_s);
        // The repeated subject makes two rows that agree in subject, path and time, so the MMS
        // history must fold them into one group of 2. The marker %1 stands twice in the statement
        // and arg fills both places, which keeps the path in step with the subject.
        for (const char16_t *subject : {u"春节", u"春节", u"促销"})
            vq::test::execute(logs, u"insert into 彩信发送表(彩信主题, 手机号码, 提交时间, 彩信路径, 发送结果) "
                                    u"values('%1', '13800138000', '2024-05-06 10:00:00', 'senderLog\\%1.mms', '发送成功')"_s
                                        .arg(QString::fromUtf16(subject)));
    }

    // Runs the steps in order on one connection, so each step sees the changes of those before it.
    // The checks are non-fatal: a failed step is reported and the rest still run, though later
    // steps that build on it may then fail as a consequence. When reading a long list of failures,
    // start with the first.
    void run(AdoConnection &c, const QList<Step> &steps)
    {
        for (const Step &s : steps) {
            const QString sql = QString::fromUtf16(s.sql);
            // All steps report from the same few source lines, so the statement itself is attached
            // to each failure to tell them apart.
            SCOPED_TRACE(sql.toStdString());
            // By shape, the statement runs as its own translation.
            EXPECT_EQ(vq::test::shapeMismatch(sql), QString());
            try {
                switch (s.expect) {
                case Expect::Rows: {
                    // Only queries are run twice, once per translation path. Running a changing
                    // statement a second time would alter the data again and upset the counts of
                    // the steps after it.
                    const QStringList rows = vq::test::queryRows(c, sql);
                    EXPECT_EQ(rows.size(), s.n) << rows.join(u'\n').toStdString();
                    // Run by its shape (literals bound) or translated on its
                    // own, a statement gives the same rows.
                    vq::db::accesssql::setShapeCacheEnabled(false);
                    const QStringList own = vq::test::queryRows(c, sql);
                    vq::db::accesssql::setShapeCacheEnabled(true);
                    EXPECT_EQ(rows, own);
                    // The list is checked for emptiness because first() on an empty list is not
                    // allowed. A wrong row count has already been reported by the size check
                    // above, so nothing is lost by skipping the comparison.
                    if (s.first && !rows.isEmpty()) {
                        EXPECT_EQ(rows.first(), QString::fromUtf16(s.first));
                    }
                    break;
                }
                case Expect::Affected:
                    // The count is of rows matched by the condition, not of rows whose value
                    // changed. In ScheduledMessages, resetting records 1, 2 and 3 to state 0
                    // counts 3 although 2 and 3 already hold 0.
                    EXPECT_EQ(vq::test::execute(c, sql), s.n);
                    break;
                case Expect::Runs:
                    // No affected count is asked for, hence the null pointer, and the flag tells
                    // ADO that no recordset is wanted. Success here means that no EDBError reaches
                    // the outer handler.
                    c.Execute(sql, nullptr, adExecuteNoRecords);
                    break;
                case Expect::Fails:
                    // The inner handler catches the expected error before the outer one would
                    // report it as a failure. If the statement succeeds, the line after it records
                    // the missing error.
                    try {
                        c.Execute(sql);
                        ADD_FAILURE() << "no error";
                    } catch (const EDBError &e) {
                        // Without a text, an EDBError with whatever message satisfies the step, as
                        // for dropping the scratch table tempphone before it exists.
                        if (s.first) {
                            EXPECT_TRUE(e.message().contains(QString::fromUtf16(s.first))) << e.message().toStdString();
                        }
                    }
                    break;
                }
            } catch (const EDBError &e) {
                // An error in a step that should have worked is turned into a failure here, inside
                // the loop, so the remaining steps still run.
                ADD_FAILURE() << e.message().toStdString();
            }
        }
    }

    QString dataFile;
    QString logsFile;
    // As members of the derived fixture, both connections are destroyed before the base fixture's
    // own members.
    AdoConnection data;
    AdoConnection logs;
};

// The schema builder and the migration: tables, indexes, reviews of columns.
TEST_F(SqlCorpusTest, SchemaBuilderAndMigration)
{
    // Builds a scratch table, then reshapes it: the first select proves that columns left out of
    // the insert take their defaults, including one given in double quotes. A default clause with
    // no value after it must still be accepted. An expression without an alias comes back as
    // Expr1000, the name Access gives it. The update by record number 7 works because the contact
    // just inserted follows the six of the fixture.
    run(data, {
        {u"create table 测试表(记录编号 autoincrement(1,1) primary key, 隶属表名 varchar(50) not null default '', "
         u"短信模式 varchar(20) not null default \"一对多\", 次数 integer not null default -1, 内容 Memo not null default '')",
         Expect::Runs},
        {u"create index fieldname on 测试表(隶属表名 asc, 短信模式 asc)", Expect::Runs},
        {u"insert into 测试表(隶属表名) values('x')", Expect::Affected, 1},
        {u"select 短信模式, 次数, 内容 from 测试表", Expect::Rows, 1, u"短信模式=一对多|次数=-1|内容="},
        {u"select '[' + 字段名称 + ']' from 字段控制表 where 隶属表名 = '名片信息表'", Expect::Rows, 1, u"Expr1000=[部门]"},
        {u"ALTER TABLE 测试表 add 旧字段 varchar(50) not null default ''", Expect::Runs},
        {u"update 测试表 set 旧字段 = ''", Expect::Affected, 1},
        {u"drop index PrimaryKey on 测试表", Expect::Runs},
        {u"alter table 测试表 drop 旧字段", Expect::Runs},
        {u"alter table 测试表 drop 次数", Expect::Runs},
        {u"select * from 测试表", Expect::Rows, 1, u"记录编号=1|隶属表名=x|短信模式=一对多|内容="},
        {u"ALTER TABLE 测试表 add 定时时间 varchar(20) not null default ", Expect::Runs},
        {u"insert into 测试表(隶属表名) values('y')", Expect::Affected, 1},
        {u"select @@identity from 测试表", Expect::Rows, 1, u"Expr1000=2"},
        {u"ALTER TABLE 短语信息表 ALTER COLUMN 短语内容 Memo", Expect::Runs},
        {u"ALTER TABLE 短语信息表 ALTER COLUMN 所属类别 Memo", Expect::Runs},
        {u"ALTER TABLE 常量信息表 ALTER COLUMN 常量取值 Memo", Expect::Runs},
        {u"select 所属类别, 短语内容 from 短语信息表", Expect::Rows, 1, u"所属类别=问候|短语内容=新年快乐"},
        {u"select count(*) as n from 常量信息表", Expect::Rows, 1, u"n=6"},
        {u"create table [录入输入错误表] (a integer)", Expect::Runs},
        {u"drop table [录入输入错误表]", Expect::Runs},
        {u"insert into 常量信息表(隶属目录, 常量取值) values('短语分类', '问候')", Expect::Affected, 1},
        {u"update 常量信息表 set 排列次序 = 记录编号 where 排列次序 = 0 and 隶属目录 = '短语分类'", Expect::Affected, 1},
        {u"insert into 常量目录表(目录名称) values('地区')", Expect::Affected, 1},
        {u"insert into 名片信息表(姓名, 手机号码, 单位, 备注信息, 昵称, 职务, 类别, 固定电话, 办公传真, 联系邮箱, 邮政编码, "
         u"联系地址, 录入时间, 修改时间, 阴历生日, 阳历生日, 生日提醒) values('O''Neil', '13100131000', '', '', '', '', "
         u"'客户', '', '', '', '', '', '2024-05-06', '2024-05-06 10:00:00', '', '', 0)",
         Expect::Affected, 1},
        {u"update 名片信息表 set  姓名 = 'O''Neil Jr', 生日提醒 = 0 where 记录编号 = 7", Expect::Affected, 1},
        {u"select 姓名 from 名片信息表 where 记录编号 = 7", Expect::Rows, 1, u"姓名=O'Neil Jr"},
    });
    // the segment count of a column added to an existing send log
    run(logs, {
        {u"ALTER TABLE 短信发送表 drop 段数", Expect::Runs},
        {u"ALTER TABLE 短信发送表 add 段数 integer not null default 0", Expect::Runs},
        {u"update 短信发送表 set 段数 = 0", Expect::Affected, 5},
        {u"update 短信发送表 set 段数 = int((len(发送内容)+70-1) /70)", Expect::Affected, 5},
        {u"select 段数 from 短信发送表 order by 记录编号", Expect::Rows, 5, u"段数=1"},
        {u"select sum(段数) as n from 短信发送表", Expect::Rows, 1, u"n=6"},
        {u"ALTER TABLE 短信接收表 ALTER COLUMN 接收内容 Memo", Expect::Runs},
        {u"ALTER TABLE 短信发送表 ALTER COLUMN 发送内容 Memo", Expect::Runs},
        {u"select count(*) as n from 短信发送表 where 发送内容 = 'it''s \"OK\"'", Expect::Rows, 1, u"n=1"},
    });
}

// The scheduled-message thread, its sender and the queue views.
TEST_F(SqlCorpusTest, ScheduledMessages)
{
    // Follows the queue through its states. Record 1 goes from 0 to 1 to 2, which leaves 29 of the
    // 30 waiting, and the update to 0 puts it back. The next insert gets number 31, read through
    // @@identity, and shares the date of the original thirty, so the day filter counts 31. Record
    // 32 is dated in February and falls outside that filter.
    run(logs, {
        {u"select top 20 记录编号,手机号码,发送内容,定时时间 from SMS记录表 where 处理状态=0", Expect::Rows, 20,
         u"记录编号=1|手机号码=13800000000|发送内容=生日快乐|定时时间=2024-05-06 08:00:00"},
        {u"select top 20  记录编号,手机号码,发送内容,定时时间  from SMS记录表 where 处理状态=0", Expect::Rows, 20},
        {u"update SMS记录表 set 处理状态 = 1 where 记录编号 =1", Expect::Affected, 1},
        {u"update SMS记录表 set 处理状态=2, 发送结果='用户''s 余额不足' ,提交时间='2024-05-06 08:00:01' where 记录编号=1",
         Expect::Affected, 1},
        {u"select 发送结果 from SMS记录表 where 记录编号=1", Expect::Rows, 1, u"发送结果=用户's 余额不足"},
        {u"select 记录编号,手机号码,发送内容,定时时间  from SMS记录表 where 处理状态=0", Expect::Rows, 29},
        {u"update SMS记录表 set 处理状态=0  where 记录编号 in (1,2,3)", Expect::Affected, 3},
        {u"update SMS记录表 set 处理状态=0 where 记录编号 = 4", Expect::Affected, 1},
        {u"insert into SMS记录表(手机号码, 机主姓名, 发送内容, 定时时间, 提醒类型) values('13800138000', '张三', '生日快乐', '2024-05-06 08:00:00', '生日提醒')",
         Expect::Affected, 1},
        {u"select @@identity from SMS记录表", Expect::Rows, 1, u"Expr1000=31"},
        {u"insert into SMS记录表(手机号码,发送内容,定时时间,提醒类型) values('13800138000','新年好','2024-02-10 08:00:00','节日提醒')",
         Expect::Affected, 1},
        {u"select count(*) as n from SMS记录表 where 定时时间>='2024-05-06 00:00:00' and 定时时间<='2024-05-06 23:59:59'",
         Expect::Rows, 1, u"n=31"},
        {u"select Count(1) as 记录编号 from SMS记录表 where 提醒类型 = '节日提醒'", Expect::Rows, 1, u"记录编号=1"},
        {u"select *  from SMS记录表 where 提醒类型 = '节日提醒' order by 记录编号 desc", Expect::Rows, 1},
        {u"delete from SMS记录表 where 记录编号 in (30,31)", Expect::Affected, 2},
        {u"delete from SMS记录表 where 记录编号 = 29", Expect::Affected, 1},
    });
}

// Birthdays, holidays, receiving and automatic answers.
TEST_F(SqlCorpusTest, RemindersAndReceiving)
{
    // The solar query compares the last five characters: 1980-05-06 gives 05-06 and lies in the
    // week, while 1990-5-6 gives 0-5-6 and does not. The later count also takes the text from
    // position 6, which finds 5-6, and so reaches 2. The reminder column holds a year: a contact
    // is due when it is 0 or below 2024, so setting it to 2024 takes that contact out. Comparing
    // with tom finds Tom, since text comparison ignores case.
    run(data, {
        {u"select 手机号码,姓名 from 名片信息表 where right(阳历生日,5) >='05-01' and right(阳历生日,5) <'05-08' "
         u"and (生日提醒 = 0 or 2024 > 生日提醒 )",
         Expect::Rows, 1, u"手机号码=13800138000|姓名=张三"},
        {u"select 手机号码,姓名 from 名片信息表 where (阴历生日 in ('三月初五','三月初六') or 阴历生日 in ('3-5','3-6')) "
         u"and (生日提醒 = 0 or 2024 > 生日提醒)",
         Expect::Rows, 2},
        {u"select count(*) from 名片信息表 where 阴历生日 like'%3-5%'or 阴历生日 like'%三月初五%'", Expect::Rows, 1,
         u"Expr1000=2"},
        {u"select count(*) from 名片信息表 where right(阳历生日,5) like'%05-06%' or mid(阳历生日,6,len(阳历生日)) like '5-6'",
         Expect::Rows, 1, u"Expr1000=2"},
        {u"select (手机号码 + '=' + '亲爱的' + 姓名 + '，生日快乐') as 号码内容 from 名片信息表 where 手机号码 in ('13800138000', '13900139000')",
         Expect::Rows, 3, u"号码内容=13800138000=亲爱的张三，生日快乐"},
        {u"update 名片信息表 set 生日提醒 = '2024' where 手机号码= '13800138000'", Expect::Affected, 2},
        {u"select 生日提醒 + 1 as n from 名片信息表 where 记录编号 = 1", Expect::Rows, 1, u"n=2025"},
        {u"select distinct(手机号码 +  '=' + 姓名)  from 名片信息表", Expect::Rows, 5},
        {u"select distinct(手机号码 +  '=' + 姓名)  from 名片信息表 where 姓名 = 'tom'", Expect::Rows, 1, u"Expr1000=13500135000=Tom"},
    });
    // A new received message takes the read flag from its default, so two are unread for the day
    // until one is marked and the filters split 1 and 1. The answer added here becomes record 2,
    // which the update and delete then address by number. Both single and double quotes delimit
    // text in these statements.
    run(logs, {
        {u"select 接收内容,回复内容 from 短信回复表", Expect::Rows, 1, u"接收内容=你好|回复内容=您好，已收到"},
        {u"insert into 短信接收表(手机号码,接收内容,接收时间,机主姓名) values('13900139000','收到','2024-05-06 12:00:00','李四')",
         Expect::Affected, 1},
        {u"insert into SMS记录表(手机号码,发送内容,定时时间,提醒类型) values('13900139000','您好，已收到','2024-05-06 12:00:01','收信提醒')",
         Expect::Affected, 1},
        {u"select 记录编号,接收内容,回复内容 from 短信回复表", Expect::Rows, 1, u"记录编号=1|接收内容=你好|回复内容=您好，已收到"},
        {u"insert into 短信回复表(接收内容,回复内容) values('价格','请来电')", Expect::Affected, 1},
        {u"update 短信回复表 set  接收内容 ='价格?',回复内容 ='请来电咨询' where 记录编号= 2", Expect::Affected, 1},
        {u"delete * from 短信回复表 where 记录编号=2", Expect::Affected, 1},
        {u"select count(1) as 数量 from 短信接收表 where 接收时间 >='2024-05-06 00:00:01' and 接收时间<='2024-05-06 23:59:59' and 是否已阅=\"0\" ",
         Expect::Rows, 1, u"数量=2"},
        {u"update 短信接收表 set 是否已阅=\"1\" where 手机号码='13800138000' and 接收内容='你好'", Expect::Affected, 1},
        {u"select * from 短信接收表 where 接收时间 >='2024-05-06 00:00:01' and 接收时间<='2024-05-06 23:59:59' and 是否已阅=\"1\" ",
         Expect::Rows, 1},
        {u"select * from 短信接收表 where 接收时间 >='2024-05-06 00:00:01' and 接收时间<='2024-05-06 23:59:59' ", Expect::Rows, 2},
    });
}

// Main-window reports, history views and clearing.
TEST_F(SqlCorpusTest, ReportsAndHistory)
{
    // Calls queryRows directly because both rows are compared in full, while a Step can check only
    // the first. The totals are built from aliases of the same select list. Times are compared as
    // text, so 2024-05-06 10:00:00 is greater than the bare date 2024-05-06 and that day is
    // included.
    const QStringList today = vq::test::queryRows(
        logs, u"select 提交时间,定时时间,count(1)*段数 as 总数量,(SUM(iif(发送结果 = '发送短信成功', 1, 0)))*段数 as 成功条数,"
              u"(总数量-成功条数) as 失败条数  from 短信发送表 where 提交时间 > '2024-05-06' group by 发送内容,提交时间,定时时间,段数 "
              u"order by 提交时间 desc"_s);
    // Newest first: the message of two segments has 1 row times 2 = 2, all delivered. The group of
    // three has 3 times 1 = 3 in total, 2 delivered and 3-2 = 1 failed.
    EXPECT_EQ(today, QStringList({u"提交时间=2024-05-07 09:30:00|定时时间=2024-05-08 09:00:00|总数量=2|成功条数=2|失败条数=0"_s,
                                  u"提交时间=2024-05-06 10:00:00|定时时间=|总数量=3|成功条数=2|失败条数=1"_s}));
    // In the unions the total row sorts after the dates, so the first row is a month or a day. An
    // upper bound of 2024-05-07 leaves out 2024-05-07 09:30:00, since the longer text is greater,
    // and one group remains. The deletes run last because they empty the table: of five rows, one
    // goes by its 2023 time, one by the range on 05-07, two by number, and the final statement
    // finds the one left.
    run(logs, {
        {u"select mid(提交时间, 1, 7) as 月份, SUM(1) as 数量, SUM(iif(right(发送结果, 2) = '成功', 1, 0)) as 成功数量 "
         u"from 短信发送表 as t1 where mid(提交时间, 1, 4) = \"2024\" group by mid(提交时间, 1, 7) union "
         u"select '合计' as 月份, SUM(1) as 数量, SUM(iif(right(发送结果, 2) = '成功', 1, 0)) as 成功数量 from 短信发送表 "
         u"where mid(提交时间, 1, 4) = \"2024\"",
         Expect::Rows, 2, u"月份=2024-05|数量=4|成功数量=3"},
        {u"select mid(提交时间, 1, 10) as 日期, SUM(1) as 数量, SUM(iif(right(发送结果, 2) = '成功', 1, 0)) as 成功数量 "
         u"from 短信发送表 where mid(提交时间, 1, 7) = \"2024-05\" group by mid(提交时间, 1, 10) union "
         u"select '合计' as 日期, SUM(1) as 数量, SUM(iif(right(发送结果, 2) = '成功', 1, 0)) as 成功数量 from 短信发送表 "
         u"where mid(提交时间, 1, 7) = \"2024-05\"",
         Expect::Rows, 3, u"日期=2024-05-06|数量=3|成功数量=2"},
        // the history of today's sends, as a list with its statistics per message
        {u"select 发送内容,提交时间,定时时间,count(1)*段数 as 总数量,(SUM(iif(发送结果 = '发送短信成功', 1, 0)))*段数 as 成功条数,"
         u"(总数量-成功条数) as 失败条数  from 短信发送表 where 提交时间 > '2024-05-06' group by 发送内容,提交时间,定时时间,段数 "
         u"order by 提交时间 desc",
         Expect::Rows, 2},
        {u"select 发送内容,提交时间,定时时间,count(1)*分段数 as 总数量,int((len(first(发送内容))+69)/70) as 分段数,"
         u"(SUM(iif(发送结果 = '发送短信成功', 1, 0)))*分段数 as 成功条数,(总数量-成功条数) as 失败条数  from 短信发送表 "
         u"where 提交时间 >= '2024-05-06' and 提交时间 <= '2024-05-07' group by 发送内容,提交时间,定时时间 order by 提交时间 desc",
         Expect::Rows, 1},
        {u"select Count(1) as 数量 from 短信发送表 where 提交时间 >= '2024' and 提交时间 <= '2025-01-01' and 短信模式=\"一对一\" ",
         Expect::Rows, 1, u"数量=1"},
        {u"select Count(1) as 数量 from 短信发送表 where 提交时间 >='2024-05-06' and 提交时间<='2024-05-08' and 短信模式=\"一对多\" "
         u"and 定时时间<>\"\" and 定时时间<>提交时间 ",
         Expect::Rows, 1, u"数量=0"},
        {u"select min(提交时间) from 短信发送表", Expect::Rows, 1, u"Expr1000=2023-12-31 23:59:59"},
        {u"select *  from 短信发送表 where 提交时间='2024-05-06 10:00:00'  order by 记录编号 desc", Expect::Rows, 3},
        {u"select *  from 短信发送表 where (instr(1,LCase(机主姓名),LCase('张'),0)<>0) and (提交时间 >= '2024-05-01') "
         u"and (提交时间 <= '2024-05-08') order by 记录编号 desc",
         Expect::Rows, 2},
        {u"select * from 短信发送表 where  发送结果  like '发送短信成功' ", Expect::Rows, 4},
        {u"select * from 短信发送表 where  发送结果 not like '发送短信成功' ", Expect::Rows, 1},
        {u"select * from 短信发送表 where 段数 >1", Expect::Rows, 1},
        {u"select *  from 短信发送表 where 手机号码 = '13800138000' order by 记录编号 desc", Expect::Rows, 2},
        {u"delete * from 短信发送表 where 发送内容='x' and 提交时间='2024-05-06 10:00:00'", Expect::Affected, 0},
        {u"delete from 短信发送表 where 提交时间 in (\"2023-12-31 23:59:59\",\"2020-01-01 00:00:00\")", Expect::Affected, 1},
        {u"Delete * from 短信发送表 where 提交时间>='2024-05-07 00:00:00' and 提交时间<='2024-05-07 23:59:59' ",
         Expect::Affected, 1},
        {u"delete from 短信发送表 where 记录编号 in (1,2)", Expect::Affected, 2},
        {u"Delete * from 短信发送表", Expect::Affected, 1},
    });
    // the MMS history
    run(logs, {
        {u"select 彩信主题,彩信路径,提交时间,定时时间,count(1) as 总数量,(SUM(iif(发送结果 = '发送成功', 1, 0))) as 成功条数,"
         u"(总数量-成功条数) as 失败条数  from 彩信发送表 where 提交时间 like '2024-05-06%'  group by 彩信主题,彩信路径,提交时间,定时时间 "
         u"order by 提交时间 desc",
         Expect::Rows, 2},
        {u"select 彩信主题,彩信路径,提交时间,定时时间,count(1) as 总数量,(SUM(iif(发送结果 = '发送成功', 1, 0))) as 成功条数,"
         u"(总数量-成功条数) as 失败条数  from 彩信发送表 where 彩信路径 like 'senderLog\\春节.mms%' and 提交时间='2024-05-06 10:00:00'  "
         u"group by 彩信主题,彩信路径,提交时间,定时时间 order by 提交时间 desc",
         Expect::Rows, 1, u"彩信主题=春节|彩信路径=senderLog\\春节.mms|提交时间=2024-05-06 10:00:00|定时时间=|总数量=2|成功条数=2|失败条数=0"},
        {u"select Count(1) as 数量 from 彩信发送表 where 提交时间 like '2024%' ", Expect::Rows, 1, u"数量=3"},
        {u"delete * from 彩信发送表 where 彩信路径='senderLog\\促销.mms' and 提交时间='2024-05-06 10:00:00'", Expect::Affected, 1},
    });
}

// The SMS page and the sends: receivers, one-to-one texts, send logs.
TEST_F(SqlCorpusTest, SendingPages)
{
    // An exact group match leaves out subgroups, so 朋友 finds one contact and not the one filed
    // under 朋友\同学. The drop of tempphone must fail here because the table does not exist yet. The
    // table is then created and filled with all six contacts before the text query joins number,
    // greeting and name, with a null name replaced by an empty one.
    run(data, {
        {u"select 手机号码 from 名片信息表 where len(手机号码) >= 11 and 类别=\"黑名单\"", Expect::Rows, 1,
         u"手机号码=13600136000"},
        {u"select 手机号码, 姓名 from 名片信息表 where len(手机号码) >= 11 and 类别='朋友'", Expect::Rows, 1},
        {u"select 手机号码, 姓名 from 名片信息表 ", Expect::Rows, 6},
        {u"select top 1 姓名, 姓名 from 名片信息表 where 手机号码 = '13900139000'", Expect::Rows, 1},
        {u"select 姓名 from 名片信息表 where 手机号码 = '13900139000'", Expect::Rows, 1, u"姓名=李四"},
        {u"select (手机号码 + '=' + '尊敬的'+姓名+'，您好') as 号码内容 from 名片信息表 where 手机号码 in ('13500135000')",
         Expect::Rows, 1, u"号码内容=13500135000=尊敬的Tom，您好"},
        {u"drop table tempphone", Expect::Fails},
        {u"create table tempphone (姓名 varchar(220), 号码 varchar(220))", Expect::Runs},
        {u"insert into  tempphone(姓名,号码) select 姓名,手机号码 from 名片信息表 ", Expect::Affected, 6},
        {u" select (号码+ '=' + '你好'+iif(IsNull([姓名]),'',[姓名])+'！') as 号码内容 from tempphone where 号码 in ('13900139000')",
         Expect::Rows, 1, u"号码内容=13900139000=你好李四！"},
        {u"insert into 名片信息表(手机号码,录入时间,修改时间,类别) values('13000130000', '2024-05-06 10:00:00', '2024-05-06 10:00:00', '新组')",
         Expect::Affected, 1},
    });
    // The new send is dated 2024-05-08, later than the rows of the fixture, so the query from that
    // time on finds it alone.
    run(logs, {
        {u"insert into 短信发送表(手机号码, 机主姓名, 短信类型, 发送内容, 提交时间, 发送结果,定时时间,短信模式,段数) "
         u"values('13800138000', '张三', '行业短信', '你好', '2024-05-08 10:00:00', '发送短信成功', '', '一对多',1)",
         Expect::Affected, 1},
        {u"select * from 短信发送表 where 提交时间 >= '2024-05-08 10:00:00' order by 记录编号 desc", Expect::Rows, 1},
        {u"insert into 彩信发送表(彩信主题, 手机号码, 机主姓名, 定时时间, 提交时间, 彩信路径, 发送批号, 发送结果) "
         u"values('问候', '13800138000', '张三', '', '2024-05-08 10:00:00', 'a.mms', '1', '发送成功')",
         Expect::Affected, 1},
    });
}

// The address book: groups, duplicates, custom fields, imports.
TEST_F(SqlCorpusTest, AddressBook)
{
    // The duplicate steps depend on the earlier ones. After the copy, contacts 1, 2, 4, 5, 6, 7
    // and 8 remain. By number and group there are five groups, so 5 and 7 go as repeats of 1. By
    // number alone there are four, so 8 goes as a repeat of 2. Each pass keeps the lowest record
    // number, and id_list must be dropped before the next pass creates it again. In the 2023
    // report, a sum over no rows still gives one total row, with a null count.
    run(data, {
        {u"select 字段名称 from 字段控制表 where 隶属表名 = '名片信息表'", Expect::Rows, 1, u"字段名称=部门"},
        // the monthly report of contacts entered
        {u"select mid(录入时间, 1, 7) as 月份, count(1) as 数量 from 名片信息表 where mid(录入时间, 1, 4)=\"2024\" "
         u"group by mid(录入时间, 1, 7) union select '合计' as 月份, sum(1) as 数量 from 名片信息表 "
         u"where mid(录入时间, 1, 4)=\"2024\"",
         Expect::Rows, 2, u"月份=2024-03|数量=6"},
        {u"select mid(录入时间, 1, 7) as 月份, count(1) as 数量 from 名片信息表 where mid(录入时间, 1, 4)=\"2023\" "
         u"group by mid(录入时间, 1, 7) union select '合计' as 月份, sum(1) as 数量 from 名片信息表 "
         u"where mid(录入时间, 1, 4)=\"2023\"",
         Expect::Rows, 1, u"月份=合计|数量="},
        // a row update that names no writable column
        {u"update 名片信息表 set ", Expect::Fails},
        {u"select Count(1) as 记录编号 from 名片信息表 where false", Expect::Rows, 1, u"记录编号=0"},
        {u"select *  from 名片信息表 where false order by 记录编号 desc", Expect::Rows, 0},
        {u"select Count(1) as 记录编号 from 名片信息表", Expect::Rows, 1, u"记录编号=6"},
        {u"select Count(1) as 记录编号 from 名片信息表 where 类别 = '客户'", Expect::Rows, 1, u"记录编号=2"},
        {u"select *  from 名片信息表 where 类别 = '朋友' or 类别 like '朋友\\%' order by 记录编号 desc", Expect::Rows, 2},
        {u"select 姓名  from 名片信息表 where 姓名 like '%tom%'", Expect::Rows, 1, u"姓名=Tom"},
        {u"select 姓名  from 名片信息表 where 姓名 = 'TOM'", Expect::Rows, 1, u"姓名=Tom"},
        {u"select 常量取值 from 常量信息表 where 隶属目录 = '类别' order by 常量取值, 排列次序", Expect::Rows, 6},
        {u"select 记录编号, 常量取值, iif(排列次序 = 0, 记录编号, 排列次序) as 次序 from 常量信息表 where 隶属目录 = '类别' "
         u"order by iif(排列次序 = 0, 记录编号, 排列次序), 记录编号", Expect::Rows, 6, u"记录编号=1|常量取值=同事|次序=1"},
        {u"update 常量信息表 set 排列次序 = 记录编号 where 隶属目录 = '类别' and 排列次序 = 0", Expect::Affected, 6},
        {u"select 记录编号, 常量取值, 排列次序 from 常量信息表 where 隶属目录 = '类别' order by 排列次序", Expect::Rows, 6,
         u"记录编号=1|常量取值=同事|排列次序=1"},
        {u"select 类别 as 类别, count(1) as 数量 from 名片信息表 group by 类别", Expect::Rows, 5},
        {u"insert into 常量信息表(隶属目录, 常量取值) values('类别', '朋友\\同学\\大学')", Expect::Affected, 1},
        {u"select 记录编号 from 常量信息表 where 隶属目录 = '类别' and 常量取值 = '朋友\\同学\\大学'", Expect::Rows, 1,
         u"记录编号=7"},
        {u"update 常量信息表 set 排列次序 = 7 where 记录编号 = 7", Expect::Affected, 1},
        {u"update 常量信息表 set 常量取值 = '好友' where 记录编号 = 5", Expect::Affected, 1},
        {u"update 名片信息表 set 类别 = '好友' where 类别 = '朋友'", Expect::Affected, 1},
        {u"update 常量信息表 set 常量取值 = '好友\\同学', 排列次序 = 6 where 记录编号 = 6", Expect::Affected, 1},
        {u"delete from 常量信息表 where 隶属目录 = '类别' and 常量取值 = '好友'", Expect::Affected, 1},
        {u"delete from 常量信息表 where 隶属目录 = '类别' and 常量取值 like '好友\\%'", Expect::Affected, 1},
        {u"delete from 名片信息表 where 类别 like '朋友\\%'", Expect::Affected, 1},
        {u"delete from 常量信息表 where 记录编号 = 7", Expect::Affected, 1},
        {u"update 名片信息表 set 类别 = '同事' where 记录编号 in (6)", Expect::Affected, 1},
        {u"update 名片信息表 set 生日提醒=0 where 记录编号 in (1,2)", Expect::Affected, 2},
        // copying contacts to another group through a scratch table
        {u"select * into 临时表 from 名片信息表 where 记录编号 in (1,2)", Expect::Affected, 2},
        {u"update 临时表 set 类别 = '客户'", Expect::Affected, 2},
        {u"insert into 名片信息表(姓名,手机号码,单位,备注信息,职务,类别,固定电话,联系地址,阴历生日,阳历生日)select 姓名,手机号码,"
         u"单位,备注信息,职务,类别,固定电话,联系地址,阴历生日,阳历生日 from 临时表",
         Expect::Affected, 2},
        {u"drop table 临时表", Expect::Runs},
        // duplicates per number and group
        {u"select min(记录编号) as 编号 into id_list from 名片信息表 group by (手机号码+类别) having count(手机号码+类别) >= 1",
         Expect::Affected, 5},
        {u"create index id on id_list(编号)", Expect::Runs},
        {u"delete from 名片信息表 where not exists(select 编号 from id_list where 编号 = 记录编号) ", Expect::Affected, 2},
        {u"drop table id_list", Expect::Runs},
        // duplicates per number
        {u"select min(记录编号) as 编号 into id_list from 名片信息表 group by (手机号码) having count(手机号码) >= 1",
         Expect::Affected, 4},
        {u"create index id on id_list(编号)", Expect::Runs},
        {u"delete from 名片信息表 where not exists(select 编号 from id_list where 编号 = 记录编号) ", Expect::Affected, 1},
        {u"select top 2 手机号码 from 名片信息表 order by 记录编号 desc", Expect::Rows, 2, u"手机号码=13500135000"},
        {u"delete from  名片信息表 where 手机号码 ='13500135000'", Expect::Affected, 1},
        {u"select distinct 类别 from 名片信息表 where not 类别 = \"\"", Expect::Rows, 3},
        {u"update 常量信息表 set 排列次序 = 记录编号 where 排列次序 = 0 and 隶属目录 = '类别' ", Expect::Affected, 0},
        {u"delete from 名片信息表  where 类别 = '黑名单'", Expect::Affected, 1},
        {u"delete from 名片信息表 where 记录编号 = 1", Expect::Affected, 1},
        {u"delete from 名片信息表", Expect::Affected, 1},
        // custom fields
        {u"alter table 名片信息表 add column 部门 varchar(255) not null default ''", Expect::Runs},
        {u"insert into 字段控制表(隶属表名, 字段名称, 是否动态, 字段类型, 字段长度) values('名片信息表', '爱好', '否', '字符串', 255)",
         Expect::Affected, 1},
        {u"insert into 名片信息表(姓名, [部门]) values('甲', '销售')", Expect::Affected, 1},
        {u"select count(1) as 数量 from 名片信息表 where len(部门) > 0", Expect::Rows, 1, u"数量=1"},
        {u"alter table 名片信息表 drop 部门", Expect::Runs},
        {u"delete from 字段控制表 where 字段名称 = '部门' and 隶属表名 = '名片信息表'", Expect::Affected, 1},
        {u"select 字段名称 from 字段控制表 where 是否动态 = '是' and 隶属表名 = '名片信息表'", Expect::Rows, 0},
        {u"select count(1) as 数量 from 名片信息表 where 手机号码='13900139000'", Expect::Rows, 1, u"数量=0"},
        {u"select top 1 * from 名片信息表", Expect::Rows, 1},
        {u"select * from 名片信息表", Expect::Rows, 1},
        {u"select 常量取值 from 常量信息表 where 隶属目录 = '短语分类' order by 常量取值, 排列次序", Expect::Rows, 0},
        {u"select count(1) as 数量 from 常量信息表 where 隶属目录='短语分类' and 常量取值='问候'", Expect::Rows, 1, u"数量=0"},
        {u"insert into 短语信息表(所属类别,短语内容,录入时间) values('节日','中秋快乐','2024-09-17 08:00:00')", Expect::Affected, 1},
        {u"select * from 短语信息表", Expect::Rows, 2},
        {u"select *  from 短语信息表 where 所属类别 = '节日' order by 记录编号 desc", Expect::Rows, 1},
    });
}

// Imports and exports through the text and workbook drivers.
TEST_F(SqlCorpusTest, ImportsAndExports)
{
    // The text driver treats a folder as the database and a file in it as a table, with # in place
    // of the dot, so this file is read as [temp#txt].
    QFile temp(folder.file(u"temp.txt"_s));
    ASSERT_TRUE(temp.open(QIODevice::WriteOnly));
    // There is no heading line, which matches HDR=NO in the import: both lines are data and the
    // column is called F1.
    temp.write("13300133000\r\n13300133001\r\n");
    // Closing writes out the buffered bytes before the driver opens the file by its path.
    temp.close();
    // One path serves two workbooks: the third statement appends an x to it and so reads
    // fixture.xlsx through the Excel 12.0 driver.
    const QString book = vq::test::testData(u"sheets/fixture.xls"_s);
    const QString out = folder.file(u"out"_s);
    // The exports name this folder as their database, so it is made before they run.
    QDir().mkpath(out);
    // The order is part of the test. The imports tag their rows with a group, the exports then
    // select by that group, and the fifth statement reads the text file the fourth has written.
    // With HDR=NO the heading row of a sheet counts as data, so it is imported along with the
    // contacts; rows without a number are filtered out.
    const QList<QString> statements = {
        u"insert into 名片信息表(手机号码,录入时间,修改时间,类别) select [temp#txt].F1, '2024-05-06 10:00:00', "
        u"'2024-05-06 10:00:00', '导入' from [text;HDR=NO;DATABASE=%1\\].[temp#txt]"_s.arg(folder.path()),
        u"insert into 名片信息表(姓名,手机号码,录入时间,修改时间,类别) select iif(isnull(F1), \"\", F1) as 姓名,"
        u"iif(isnull(F2), \"\", F2) as 手机号码,\"2024-05-06\" as 录入时间,\"2024-05-06 10:00:00\" as 修改时间,"
        u"\"fixture.xls\" as 类别 from [Excel 8.0;HDR=NO;IMEX=1;Database=%1].[Sheet1$] where not (F2 is null) "_s.arg(book),
        u"insert into 名片信息表(姓名,手机号码,类别) select iif(isnull(F1), \"\", F1) as 姓名,iif(isnull(F2), \"\", F2) as 手机号码,"
        u"iif(isnull(F1), \"\", '上级\\'+F1) as 类别 from [Excel 12.0 Xml;HDR=NO;IMEX=1;Database=%1x].[Sheet1$] where "
        u"not (F2 is null) and not (F1 is null)"_s.arg(book),
        u"select 手机号码, 姓名 into [Text;DATABASE=%1].[导出.txt] from 名片信息表 where 类别 = 'fixture.xls'"_s.arg(out),
        u"select * into [Excel 8.0;HDR=YES;Database=%1/导出.xls].[sheet1] from [Text;Database=%1].[导出#txt]"_s.arg(out),
        u"select * into [Excel 8.0;HDR=YES;Database=%1/组.xls].[Sheet1] from 名片信息表 where (类别 = '导入') or "
        u"(类别 like '导入\\%') order by 类别"_s.arg(out),
    };
    // Matched to the statements by position, so a statement added or moved above needs its count
    // at the same place here. The text export and the workbook made from it both count 4, because
    // the heading line of the text file is not a row.
    const int affected[] = {2, 4, 4, 4, 4, 2};
    for (int i = 0; i < statements.size(); ++i) {
        SCOPED_TRACE(statements.at(i).toStdString());
        // The error is caught per statement so that the later ones still run and each failure
        // carries its own statement.
        try {
            EXPECT_EQ(vq::test::execute(data, statements.at(i)), affected[i]);
        } catch (const EDBError &e) {
            ADD_FAILURE() << e.message().toStdString();
        }
    }
    EXPECT_TRUE(QFile::exists(out + u"/导出.xls"_s));
    EXPECT_TRUE(QFile::exists(out + u"/组.xls"_s));
    // The number has thirteen digits and must arrive as all of them, not in exponent form. The
    // group shows that the backslash and the name were joined during the import.
    run(data, {
        {u"select 手机号码 from 名片信息表 where 类别 = '上级\\赵六'", Expect::Rows, 1, u"手机号码=1234567890123"},
    });
    // With HDR=YES the sheet's headings serve as column names, where the imports had to use F1 and
    // F2. The expected 007 shows that the code is read as text, since a number would lose its
    // leading zeros.
    EXPECT_EQ(vq::test::queryRows(data, u"select 编号 from [Excel 8.0;HDR=YES;IMEX=1;Database=%1].[Sheet1$] where 姓名 = '张三'"_s.arg(book)),
              QStringList{u"编号=007"_s});
}

// The spreadsheet send, the MMS log and the phrase picker.
TEST_F(SqlCorpusTest, SheetSendAndPickers)
{
    // A third connection, open on the workbook itself. Its sheets can then be named directly in
    // the from clause, without the bracketed driver and path that ImportsAndExports needs.
    AdoConnection sheet;
    sheet.Open(u"Provider=Microsoft.Jet.Oledb.4.0; Data Source=\"%1\"; Extended Properties=\"Excel 8.0; HDR=NO; IMEX=1\";"_s
                   .arg(vq::test::testData(u"sheets/fixture.xls"_s)));
    // The heading row comes first because the connection is opened with HDR=NO. A top of 2000 is
    // only a ceiling: the sheets return the 6 and 3 rows they have. An empty cell is kept as an
    // empty value, so the columns stay in place.
    run(sheet, {
        {u"select top 6 F1,F2,F3 from [Sheet1$]", Expect::Rows, 6, u"F1=姓名|F2=手机号码|F3=编号"},
        {u"select top 2000 F2,F1 from [Sheet1$]", Expect::Rows, 6},
        {u"select top 2000 F1,F2,F3 from [数据$]", Expect::Rows, 3, u"F1=a|F2=|F3=c"},
    });
    // The insert leaves out the owner's name, and reading it back must give an empty value. The
    // filter from 2024-05-08 10:00:00 isolates the new row, as the sends of the fixture end on
    // 05-07.
    run(logs, {
        {u"insert into 短信发送表(手机号码, 短信类型, 发送内容, 提交时间, 发送结果,定时时间,短信模式,段数) values('13800138000', "
         u"'行业短信', '张三您好', '2024-05-08 10:00:00', '发送短信成功', '2024-05-08 10:00:00', '一对一', 1)",
         Expect::Affected, 1},
        {u"select 机主姓名, 短信模式 from 短信发送表 where 提交时间 >= '2024-05-08 10:00:00'", Expect::Rows, 1,
         u"机主姓名=|短信模式=一对一"},
        {u"insert into 彩信发送表(手机号码, 机主姓名, 彩信主题, 彩信路径, 提交时间, 发送结果,定时时间) values('13800138000', "
         u"'张三', '春节', '20240508\\100000000.tms', '2024-05-08 10:00:00', '发送成功', '')",
         Expect::Affected, 1},
    });
    // The phrase is changed before it is deleted, since both steps address record 1. Naming the
    // same column twice must return it twice under the same name, not merge the two.
    run(data, {
        {u"select *  from 短语信息表 where 所属类别 = '问候'", Expect::Rows, 1},
        {u"update 短语信息表 set 短语内容 = '新年好' where 记录编号 = 1", Expect::Affected, 1},
        {u"delete from 短语信息表 where 记录编号 = 1", Expect::Affected, 1},
        {u"select 姓名, 姓名 from 名片信息表 where 手机号码 = '13700137000'", Expect::Rows, 1, u"姓名=王五|姓名=王五"},
    });
}

// Errors the callers recognise by their text.
TEST_F(SqlCorpusTest, ProviderMessages)
{
    // A name that matches no column is taken by Access as a parameter, so the missing F9 is
    // reported as a parameter without a value. For an unknown table, the message has to contain
    // the table's name.
    run(data, {
        {u"insert into 名片信息表(姓名) select F9 as 姓名 from [名片信息表]", Expect::Fails, 0, u"至少一个参数没有被指定值"},
        {u"select * from 没有的表", Expect::Fails, 0, u"没有的表"},
    });
    // Serves statements that are built as QString at run time, which a Step cannot hold. It checks
    // the error like a Fails step, but goes through execute and leaves out the shape comparison
    // that run makes.
    const auto failsWith = [](AdoConnection &c, const QString &sql, const QString &text) {
        SCOPED_TRACE(sql.toStdString());
        try {
            vq::test::execute(c, sql);
            ADD_FAILURE() << "no error";
        } catch (const EDBError &e) {
            EXPECT_TRUE(e.message().contains(text)) << e.message().toStdString();
        }
    };
    // The path itself contains square brackets. The closing one in a[1] ends the bracketed source
    // name too early, and the rest of the path no longer parses, which gives the syntax error in
    // the FROM clause.
    failsWith(data, u"insert into 名片信息表(姓名) select F1 from [Excel 8.0;HDR=NO;IMEX=1;Database=C:\\a[1].xls].[Sheet1$]"_s,
              u"FROM 子句语法错误"_s);
    // the numbers export of a view loaded without a condition: an incomplete statement, nothing written
    failsWith(logs, u"select 手机号码, 段数, 发送内容, 提交时间, 发送结果 into [Text;DATABASE=%1].[号码.txt] from 短信发送表 where "_s
                        .arg(folder.path()),
              QString());
    // The statement above names this folder as its text database, so this is the path at which an
    // export file would have appeared.
    EXPECT_FALSE(QFile::exists(folder.file(u"号码.txt"_s)));
}

} // namespace
