// SPDX-License-Identifier: GPL-3.0-or-later
// The application schema and its helper: a fresh user's two files, the
// review of existing files, the archive of an oversized log file, migration,
// field checks and group maintenance.
#include "AppSchemaFixture.h"
#include "UserDbFixture.h"

#include "Gbk.h"
#include "IniFile.h"
#include "ProgramFolder.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>

#include <functional>

using namespace Qt::StringLiterals;
using namespace vq::db;
using vq::test::queryRows;

namespace {

// Drives the application schema helper against database files in a test user's folder. A start
// makes or reviews data.mdb and logs.mdb; the tests then look at the files through connections of
// their own, at the lines the start logged and at the messages it showed. Many tests start once so
// that the tables exist, change a file directly, and start again to see what the review does about
// it. BaseTables, SourceFileExt and SheetStartIndex are shared beyond one helper, so their values
// carry over from one start or conversion to the next unless they are set again.
class SchemaTest : public vq::test::UserDbTest
{
protected:
    // Start with a log list attached; returns the log.
    QStringList start()
    {
        // Declared before the helper, so the list is destroyed after the handle of the helper that
        // was given its address.
        TDBLogList log;
        auto helper = TVqDBHelper::Create();
        helper->AttachLog(&log);
        helper->Start();
        return log.lines();
    }
    // Compares only the end of a line, because a line may begin with a time stamp in brackets or
    // with the name of the database and its file.
    static bool logHas(const QStringList &log, const QString &tail)
    {
        for (const QString &line : log) {
            if (line.endsWith(tail))
                return true;
        }
        return false;
    }
    static int count(vq::db::AdoConnection &c, const QString &table)
    {
        // A result without a row would read as an empty text and count as 0.
        return column(c, u"select count(*) from "_s + table).value(0).toInt();
    }
};

// What a defaulted column reads back as, from the literal in the fixture.
QString defaultText(const QString &literal)
{
    // Takes one quote off each end: for 'ab', four characters long, mid(1, 2) gives ab, and for ''
    // it gives an empty text. A number has no quotes and stays as it is.
    if (literal.size() >= 2 && (literal.startsWith(u'\'') || literal.startsWith(u'"')))
        return literal.mid(1, literal.size() - 2);
    return literal;
}

TEST_F(SchemaTest, FreshUserGetsBothFilesWithEveryTableColumnAndDefault)
{
    const QStringList log = start();
    // The address book's file has five tables and the log file six. The two summary lines differ
    // only in that number, which tells them apart.
    EXPECT_TRUE(logHas(log, u"审查用户表完成, 共5个新表被创建, 共0个表被废弃"_s));
    EXPECT_TRUE(logHas(log, u"审查用户表完成, 共6个新表被创建, 共0个表被废弃"_s));
    EXPECT_TRUE(log.contains(u"(基础数据库)<data.mdb>正在创建数据文件..."_s));
    EXPECT_TRUE(log.contains(u"(日志数据库)<logs.mdb>创建数据文件成功。"_s));

    auto data = open(userFile(u"data.mdb"_s));
    auto logs = open(userFile(u"logs.mdb"_s));
    QStringList dataTables, logTables;
    for (const vq::test::FixtureTable &t : vq::test::appTables()) {
        const QString name = QString::fromUtf16(t.name);
        // A table unknown to BaseDatabase is taken to belong to the log file; the null check on
        // its record further down catches one that neither schema knows.
        const bool inData = BaseDatabase.TableByName(name) != nullptr;
        (inData ? dataTables : logTables).append(name);
        auto &c = inData ? *data : *logs;
        SCOPED_TRACE(name.toStdString());

        // the columns in order, and every default as it reads back
        QStringList expected{u"记录编号"_s}, defaults;
        QString firstText;
        for (const QString &listed : t.columns) {
            // An entry reads name, type, default, split at blanks. A default may hold blanks
            // itself: a varchar(10) 'x y' splits into four parts, and joining from index 2 on
            // gives 'x y' back before its quotes are removed.
            const QStringList parts = listed.split(u' ');
            expected.append(parts.at(0));
            defaults.append(defaultText(parts.mid(2).join(u' ')));
            // The insert below has to name some column, and the first varchar one can take 'x'. It
            // is left out of the default check for that reason.
            if (firstText.isEmpty() && parts.at(1).startsWith(u"varchar"_s))
                firstText = parts.at(0);
        }
        // the types and attributes the records create the columns with
        const TDBTable *record = (inData ? BaseDatabase : LogDatabase).TableByName(name);
        ASSERT_NE(record, nullptr);
        // The fixture does not list the record number column, so its type and attributes are
        // written out here and both loops deal only with the columns after it.
        QStringList recordTypes{record->Fields.at(0).Type_ + u' ' + record->Fields.at(0).Attr}, expectedTypes{
            u"autoincrement(1,1) primary key"_s};
        for (qsizetype i = 1; i < record->Fields.size(); ++i)
            recordTypes.append(record->Fields.at(i).Type_ + u' ' + record->Fields.at(i).Attr);
        for (const QString &listed : t.columns)
            expectedTypes.append(listed.section(u' ', 1, 1) + u" not null"_s);
        EXPECT_EQ(recordTypes, expectedTypes);

        auto rs = c.Execute(u"select * from "_s + name);
        QStringList actual;
        for (int i = 0; i < rs->FieldCount(); ++i)
            actual.append(rs->FieldName(i));
        EXPECT_EQ(actual, expected);

        // Seed rows would otherwise come first in the result, and the check below reads only the
        // first row.
        vq::test::execute(c, u"delete from "_s + name);
        vq::test::execute(c, u"insert into "_s + name + u"("_s + firstText + u") values('x')"_s);
        // A row comes back as name=value fields joined by '|'. The record number stands first, so
        // the default at index i is found at i + 1.
        const QStringList row = queryRows(c, u"select * from "_s + name).value(0).split(u'|');
        for (qsizetype i = 0; i < defaults.size(); ++i) {
            if (expected.at(i + 1) != firstText) {
                EXPECT_EQ(row.value(i + 1), expected.at(i + 1) + u'=' + defaults.at(i));
            }
        }
    }
    QStringList found;
    vq::db::TDBAdoEngine dataEngine;
    dataEngine.Open({u"conn="_s + AccessConnectionString(userFile(u"data.mdb"_s))});
    dataEngine.GetTables(u"TABLE"_s, found);
    // Both lists are sorted because only their content matters here. Equality also shows that the
    // file has no user table beyond those of the schema.
    found.sort();
    dataTables.sort();
    EXPECT_EQ(found, dataTables);
    vq::db::TDBAdoEngine logEngine;
    logEngine.Open({u"conn="_s + AccessConnectionString(userFile(u"logs.mdb"_s))});
    found.clear();
    logEngine.GetTables(u"TABLE"_s, found);
    found.sort();
    logTables.sort();
    EXPECT_EQ(found, logTables);

    QStringList indexNames, indexColumns;
    dataEngine.GetTableIndexes(u"字段控制表"_s, indexNames, indexColumns);
    EXPECT_TRUE(indexNames.contains(u"fieldname"_s, Qt::CaseInsensitive)) << indexNames.join(u',').toStdString();
}

// The builder's own lines of a start, in order, without their time stamps
// and without the statement lines of the access object.
QStringList builderLines(const QStringList &log)
{
    QStringList out;
    for (const QString &line : log) {
        QString text = line;
        // Cuts at the first "] " only, so brackets later in the text, such as those around a table
        // name, stay in the line.
        if (text.startsWith(u'['))
            text = text.section(u"] "_s, 1);
        if (!text.startsWith(u"执行指令"_s) && !text.startsWith(u"查询数据"_s))
            out.append(text);
    }
    return out;
}

TEST_F(SchemaTest, BuilderLogsEveryStepOfAFreshFileAndOfItsReview)
{
    const QStringList first = builderLines(start());
    // each file is made, then reviewed: the address book's two lines of
    // making come first
    const QStringList data = first.mid(2, first.indexOf(u"审查用户表完成, 共5个新表被创建, 共0个表被废弃"_s) - 1);
    // The slice starts behind the two lines about making the file and ends with the summary. With
    // the summary at index 21 its length is 20, the number of lines listed here. Tables are made
    // in the order of the schema, and a table's index or initial task follows directly on its
    // creation, before the next table.
    EXPECT_EQ(data, QStringList({
                        u"正在加载数据表..."_s,
                        u"共加载0个用户表,0个系统表,0个视图"_s,
                        u"正在审查用户表..."_s,
                        u"正在创建用户表[字段控制表]..."_s,
                        u"创建用户表[字段控制表]成功"_s,
                        u"正在用户表[字段控制表]上创建索引..."_s,
                        u"共1个索引在用户表[字段控制表]上被创建。"_s,
                        u"正在创建用户表[常量目录表]..."_s,
                        u"创建用户表[常量目录表]成功"_s,
                        u"正在用户表[常量目录表]上执行初始任务..."_s,
                        u"共1个任务在用户表[常量目录表]上被执行。"_s,
                        u"正在创建用户表[常量信息表]..."_s,
                        u"创建用户表[常量信息表]成功"_s,
                        u"正在用户表[常量信息表]上执行初始任务..."_s,
                        u"共1个任务在用户表[常量信息表]上被执行。"_s,
                        u"正在创建用户表[名片信息表]..."_s,
                        u"创建用户表[名片信息表]成功"_s,
                        u"正在创建用户表[短语信息表]..."_s,
                        u"创建用户表[短语信息表]成功"_s,
                        u"审查用户表完成, 共5个新表被创建, 共0个表被废弃"_s,
                    }))
        << first.join(u'\n').toStdString();

    const QStringList second = builderLines(start());
    // On the second start the tables exist, so their columns are reviewed instead. The line lists
    // 目录名称 before the record number, although the record number is the first column of the table.
    const qsizetype review = second.indexOf(u"审查[常量目录表]的字段列表"_s);
    ASSERT_GE(review, 0) << second.join(u'\n').toStdString();
    EXPECT_EQ(second.mid(review, 2), QStringList({u"审查[常量目录表]的字段列表"_s, u"常量目录表拥有如下字段: 目录名称,记录编号"_s}));
    // Only the number of user tables is fixed; the system table may be counted or not.
    EXPECT_TRUE(second.contains(u"共加载5个用户表,1个系统表,0个视图"_s) ||
                second.contains(u"共加载5个用户表,0个系统表,0个视图"_s));
}

TEST_F(SchemaTest, FreshUserGetsTheSeedRowsOnceOnly)
{
    start();
    {
        // The block ends this connection's handle before the second start reviews the file.
        auto data = open(userFile(u"data.mdb"_s));
        EXPECT_EQ(column(*data, u"select 目录名称 from 常量目录表 order by 记录编号"_s),
                  QStringList({u"联系方式"_s, u"类别"_s, u"职务"_s}));
        EXPECT_EQ(queryRows(*data, u"select 隶属目录, 常量取值, 排列次序 from 常量信息表 order by 记录编号"_s),
                  QStringList({u"隶属目录=类别|常量取值=同事|排列次序=0"_s, u"隶属目录=类别|常量取值=客户|排列次序=0"_s,
                               u"隶属目录=类别|常量取值=亲友|排列次序=0"_s, u"隶属目录=类别|常量取值=黑名单|排列次序=0"_s}));
    }
    const QStringList second = start();
    EXPECT_TRUE(logHas(second, u"审查用户表完成, 共0个新表被创建, 共0个表被废弃"_s));
    EXPECT_FALSE(logHas(second, u"正在创建用户表"_s.left(6)));
    EXPECT_FALSE(logHas(second, u"正在创建数据文件..."_s));
    auto data = open(userFile(u"data.mdb"_s));
    // Exactly the three and four rows of the first start: the initial tasks belong to the making
    // of a table and do not run for one that is there.
    EXPECT_EQ(count(*data, u"常量目录表"_s), 3);
    EXPECT_EQ(count(*data, u"常量信息表"_s), 4);
}

TEST_F(SchemaTest, ListedCustomColumnSurvivesUnlistedIsDroppedKeyStays)
{
    start();
    {
        auto data = open(userFile(u"data.mdb"_s));
        vq::test::execute(*data, u"alter table 名片信息表 add 部门 varchar(50)"_s);
        vq::test::execute(*data, u"alter table 名片信息表 add 备用 varchar(50)"_s);
        // This row is the only difference between the two added columns: 字段控制表 tells the review
        // which columns outside the schema to keep, so 备用 is dropped together with its value.
        vq::test::execute(*data, u"insert into 字段控制表(隶属表名, 字段名称) values('名片信息表', '部门')"_s);
        vq::test::execute(*data, u"insert into 名片信息表(姓名, 部门, 备用) values('甲', '销售', 'x')"_s);
    }
    const QStringList log = start();
    EXPECT_TRUE(logHas(log, u"正在删除废弃的字段[备用]..."_s));
    EXPECT_FALSE(logHas(log, u"正在删除废弃的字段[部门]..."_s));
    // The list holds each column name in brackets, followed by a line break.
    EXPECT_EQ(BaseTables(BT_CARDS).ExtFields.get(), u"[部门]\r\n"_s);

    TDBAdoEngine engine;
    engine.Open({u"conn="_s + AccessConnectionString(userFile(u"data.mdb"_s))});
    QStringList fields;
    engine.GetTableFields(u"名片信息表"_s, fields);
    EXPECT_TRUE(fields.contains(u"部门"_s));
    EXPECT_FALSE(fields.contains(u"备用"_s));
    // The key's index has to be dropped before a column can go, so a drop that forgot to restore
    // it would leave the table without a key.
    QString keyColumn, keyName;
    EXPECT_TRUE(engine.GetTablePrimaryKey(u"名片信息表"_s, keyColumn, keyName));
    EXPECT_EQ(keyColumn.trimmed(), u"记录编号"_s);

    // the kept row and its custom value, and a new row numbered after it
    auto writer = TVqDBHelper::Instance()->Data()->CreateDataWriter();
    // The writer accepts the custom column by name because the last start entered it in ExtFields.
    const int id = writer->AddRow(BaseTables(BT_CARDS), {u"姓名=乙"_s, u"部门=财务"_s});
    auto data = open(userFile(u"data.mdb"_s));
    EXPECT_EQ(column(*data, u"select 部门 from 名片信息表 order by 记录编号"_s), QStringList({u"销售"_s, u"财务"_s}));
    EXPECT_EQ(column(*data, u"select 记录编号 from 名片信息表 where 姓名 = '乙'"_s), QStringList{QString::number(id)});
    // Number 1 belongs to 甲, whose row outlived the dropped column. Numbering must go on above it,
    // and a second row with number 1 must still be refused.
    EXPECT_GT(id, 1);
    EXPECT_ANY_THROW(vq::test::execute(*data, u"insert into 名片信息表(记录编号, 姓名) values(1, '丙')"_s));
}

// The extension columns belong to the user whose "字段控制表" lists them: a
// user switch to a new file must not carry them over, or every save of a
// contact would name a column the new file lacks.
TEST_F(SchemaTest, ExtensionColumnsOfOneUserDoNotFollowToTheNext)
{
    start();
    {
        auto data = open(userFile(u"data.mdb"_s));
        vq::test::execute(*data, u"alter table 名片信息表 add 部门 varchar(50)"_s);
        vq::test::execute(*data, u"insert into 字段控制表(隶属表名, 字段名称) values('名片信息表', '部门')"_s);
    }
    start();
    ASSERT_EQ(BaseTables(BT_CARDS).ExtFields.get(), u"[部门]\r\n"_s);

    selectUser(u"newcomer"_s);
    start();
    // The table records are shared by all users, so the start for the newcomer has to empty the
    // list which the user before had filled.
    EXPECT_TRUE(BaseTables(BT_CARDS).ExtFields.isEmpty());
    auto writer = TVqDBHelper::Instance()->Data()->CreateDataWriter();
    // The value for 部门 is passed over here, since neither the table record nor the new file knows
    // that column any longer.
    EXPECT_NO_THROW(writer->AddRow(BaseTables(BT_CARDS), {u"姓名=乙"_s, u"部门=财务"_s}));
}

// A file that has lost its "字段控制表" says nothing about its extension
// columns: the lists of its last start stay, and the review keeps the
// user's column with its values.
TEST_F(SchemaTest, WithoutTheFieldTableTheExtensionColumnsStay)
{
    start();
    {
        auto data = open(userFile(u"data.mdb"_s));
        vq::test::execute(*data, u"alter table 名片信息表 add 部门 varchar(50)"_s);
        vq::test::execute(*data, u"insert into 名片信息表(姓名, 部门) values('甲', '销售')"_s);
        vq::test::execute(*data, u"insert into 字段控制表(隶属表名, 字段名称) values('名片信息表', '部门')"_s);
    }
    start();
    // The start before this has read the listed column into ExtFields; only then is the table
    // dropped. The next start must not take the lack of the table for an empty list, or the review
    // would drop 部门 and its values.
    ASSERT_EQ(BaseTables(BT_CARDS).ExtFields.get(), u"[部门]\r\n"_s);
    {
        auto data = open(userFile(u"data.mdb"_s));
        vq::test::execute(*data, u"drop table 字段控制表"_s);
    }
    start();
    EXPECT_EQ(BaseTables(BT_CARDS).ExtFields.get(), u"[部门]\r\n"_s);
    auto data = open(userFile(u"data.mdb"_s));
    EXPECT_EQ(column(*data, u"select 部门 from 名片信息表"_s), QStringList{u"销售"_s});
}

TEST_F(SchemaTest, ExtraTableIsReportedObsoleteAndStays)
{
    start();
    {
        auto logs = open(userFile(u"logs.mdb"_s));
        // Tables outside the schema are only counted, unlike columns outside it, which the review
        // drops.
        vq::test::execute(*logs, u"create table 旧表(a integer)"_s);
    }
    const QStringList log = start();
    EXPECT_TRUE(logHas(log, u"审查用户表完成, 共0个新表被创建, 共1个表被废弃"_s));
    auto logs = open(userFile(u"logs.mdb"_s));
    EXPECT_NO_THROW(logs->Execute(u"select * from 旧表"_s));
}

TEST_F(SchemaTest, MissingSegmentColumnIsAddedAndCountedAtTheCurrentLength)
{
    start();
    {
        auto logs = open(userFile(u"logs.mdb"_s));
        // Makes the file look like one from before the column existed; the rows below are then
        // stored without a count.
        vq::test::execute(*logs, u"alter table 短信发送表 drop 段数"_s);
        // The lengths lie on both sides of the limits. 1 and 70 characters give 1 part; 71 gives
        // int(137/67) = 2; 140 gives int(206/67) = 3, where parts of 70 would have given 2; 141
        // gives int(207/67) = 3.
        for (int length : {1, 70, 71, 140, 141})
            vq::test::execute(*logs, u"insert into 短信发送表(发送内容) values('"_s + QString(length, u'字') + u"')"_s);
    }
    const QStringList log = start();
    // The column is added first and filled by a separate update, so rows that were in the file
    // before get a count of their own instead of the plain default.
    EXPECT_TRUE(logHas(log, u"正在添加字段[段数]..."_s));
    EXPECT_TRUE(logHas(log, u"正在更新字段[段数]默认值..."_s));
    // one message up to 70 characters, parts of 67 above, as the page counts
    EXPECT_TRUE(logHas(log, u"执行指令: update 短信发送表 set 段数 = iif(len(发送内容)<=70,int((len(发送内容)+70-1) /70),"
                            "int((len(发送内容)+67-1) /67))"_s));
    auto logs = open(userFile(u"logs.mdb"_s));
    EXPECT_EQ(column(*logs, u"select 段数 from 短信发送表 order by 记录编号"_s),
              QStringList({u"1"_s, u"1"_s, u"2"_s, u"3"_s, u"3"_s}));
}

// A table gone from a file the user has worked with is made again, and the
// user hears once which one, that its rows are gone, and (for the address
// book's file) the command that restores it. A file made now says nothing.
TEST_F(SchemaTest, AReviewThatMakesATableAgainTellsWhichOnce)
{
    struct Case
    {
        const char *name;
        // Runs once the case's user is selected. It may start, damage files or even select yet
        // another user; the start that is checked comes after it.
        std::function<void()> prepare; // in a new user folder
        QStringList named;                         // none: no message
        // Whether the message must name the restore command. With the log file's tables alone it
        // must not.
        bool restore;
    };
    // Returns a function instead of dropping at once, because the drop has to happen in the folder
    // of the case's user. File and table are captured by value, as the arguments are gone by the
    // time it runs.
    auto drop = [this](const QString &file, const QString &table) {
        return [this, file, table] {
            start();
            auto c = open(userFile(file));
            vq::test::execute(*c, u"drop table "_s + table);
        };
    };
    const QList<Case> cases{
        {"a new user", [] {}, {}, false},
        {"a new user from a template that lacks tables",
         [this, &drop] {
             // The template is made from this user's damaged file, then a new user is selected who
             // gets a copy of it. The table missing there was never this user's, so its making is
             // not reported.
             drop(u"data.mdb"_s, u"名片信息表"_s)();
             QDir().mkpath(folder.file(u"data"_s));
             ASSERT_TRUE(QFile::copy(userFile(u"data.mdb"_s), folder.file(u"data/data.mdb"_s)));
             selectUser(u"from-template"_s);
         },
         {},
         false},
        // the program never leaves a database file empty: an empty one lost
        // its rows, also in a folder that holds nothing else
        {"an empty file",
         [this] { ASSERT_TRUE(QFile(userFile(u"data.mdb"_s)).open(QIODevice::WriteOnly)); },
         {u"data.mdb（通讯录、分组和常用短语）"_s},
         true},
        {"contacts dropped", drop(u"data.mdb"_s, u"名片信息表"_s), {u"通讯录（名片信息表）"_s}, true},
        {"groups dropped", drop(u"data.mdb"_s, u"常量信息表"_s), {u"通讯录分组和短语分类（常量信息表）"_s}, true},
        {"send log dropped", drop(u"logs.mdb"_s, u"短信发送表"_s), {u"短信发送记录（短信发送表）"_s}, false},
        {"phrases and the MMS log dropped",
         [this, &drop] {
             // One table is missing from each file, and still a single message must name both.
             drop(u"data.mdb"_s, u"短语信息表"_s)();
             auto c = open(userFile(u"logs.mdb"_s));
             vq::test::execute(*c, u"drop table 彩信发送表"_s);
         },
         {u"常用短语（短语信息表）"_s, u"彩信发送记录（彩信发送表）"_s},
         true},
        // a file deleted from a folder the user worked in: made again, said
        {"the address book deleted",
         [this] {
             start();
             ASSERT_TRUE(QFile::remove(userFile(u"data.mdb"_s)));
         },
         {u"data.mdb（通讯录、分组和常用短语）"_s},
         true},
        {"the log deleted",
         [this] {
             start();
             ASSERT_TRUE(QFile::remove(userFile(u"logs.mdb"_s)));
         },
         {u"logs.mdb（发送和接收记录）"_s},
         false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new user for each case, so no case sees the files of the one before.
        selectUser(u"user"_s + QString::number(++n));
        c.prepare();
        // Messages add up over the whole test, and prepare may start the helper itself. Only what
        // comes after this point belongs to the start under test.
        const qsizetype before = messages().size();
        start();
        const QList<vq::test::ShownDBMessage> shown = messages().mid(before);
        if (c.named.isEmpty()) {
            EXPECT_TRUE(shown.isEmpty()) << shown.value(0).text.toStdString();
        } else {
            ASSERT_EQ(shown.size(), 1);
            for (const QString &table : c.named)
                EXPECT_TRUE(shown[0].text.contains(table)) << shown[0].text.toStdString();
            EXPECT_TRUE(shown[0].text.contains(u"原有的记录已经丢失"_s)) << shown[0].text.toStdString();
            EXPECT_EQ(shown[0].text.contains(u"“通讯录 → 还原数据”"_s), c.restore) << shown[0].text.toStdString();
        }
        // said once: the table is there now
        start();
        // The second start must not add a message to those the first one showed.
        EXPECT_EQ(messages().size(), before + shown.size());
        // A template left behind would be copied for the users of the following cases, who are to
        // begin without one.
        QFile::remove(folder.file(u"data/data.mdb"_s));
    }
}

// While the program runs, a start (the contact search, a restore) never
// makes a vanished file again: it fails naming the file and the way to
// restore it, and the other file is still reviewed.
TEST_F(SchemaTest, AStartWhileRunningNamesAVanishedFileAndMakesItNotAgain)
{
    start();
    const QString data = userFile(u"data.mdb"_s);
    const QString logs = userFile(u"logs.mdb"_s);
    ASSERT_TRUE(QFile::remove(data));
    // Both files now need work: one is gone, the other lacks a table. The temporary connection
    // ends with this statement, before the helper starts.
    vq::test::execute(*open(logs), u"drop table 短信回复表"_s);
    QString message;
    try {
        // The error for the address book reaches the caller only after the log file was reviewed,
        // so one missing file does not keep the other from being repaired.
        TVqDBHelper::Instance()->Start(TVqDBHelper::MissingFile::Refuse);
        ADD_FAILURE() << "started";
    } catch (const EDBError &e) {
        message = e.message();
    }
    // Checked after the failed start: opening a connection to the path earlier could itself have
    // made the file.
    EXPECT_FALSE(QFileInfo::exists(data));
    EXPECT_TRUE(message.contains(data)) << message.toStdString();
    EXPECT_TRUE(message.contains(u"“通讯录 → 还原数据”"_s)) << message.toStdString();
    // the log's review went on: its table is there again
    EXPECT_EQ(count(*open(logs), u"短信回复表"_s), 0);
}

TEST_F(SchemaTest, TemplateIsCopiedForANewUser)
{
    start();
    {
        auto data = open(userFile(u"data.mdb"_s));
        // A row that only the template can supply; finding it at the second user proves the copy.
        vq::test::execute(*data, u"insert into 短语信息表(所属类别, 短语内容) values('模板', '来自模板')"_s);
    }
    QDir().mkpath(folder.file(u"data"_s));
    ASSERT_TRUE(QFile::copy(userFile(u"data.mdb"_s), folder.file(u"data/data.mdb"_s)));
    selectUser(u"second"_s);
    const QStringList log = start();
    // A copied file counts as present, so no line about making it appears. The log file has no
    // template here and is made as usual.
    EXPECT_FALSE(log.contains(u"(基础数据库)<data.mdb>正在创建数据文件..."_s));
    EXPECT_TRUE(log.contains(u"(日志数据库)<logs.mdb>正在创建数据文件..."_s));
    auto data = open(userFile(u"data.mdb"_s));
    EXPECT_EQ(column(*data, u"select 短语内容 from 短语信息表"_s), QStringList{u"来自模板"_s});
}

TEST_F(SchemaTest, AFailedTemplateCopyIsReportedAndAnEmptyFileMade)
{
    QDir().mkpath(folder.file(u"data/logs.mdb"_s)); // a folder where the template should be
    const QStringList log = start();
    // The failed copy costs one message but not the start: the log file is made empty and then
    // gets its six tables. The address book's file has no template, which is no failure and shows
    // nothing.
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages().at(0).caption, u"复制数据库文件"_s);
    EXPECT_EQ(messages().at(0).text, u"复制数据库文件错误！"_s);
    EXPECT_TRUE(log.contains(u"(日志数据库)<logs.mdb>创建数据文件成功。"_s));
    EXPECT_TRUE(logHas(log, u"审查用户表完成, 共6个新表被创建, 共0个表被废弃"_s));
}

// ---------------------------------------------------------------------------
// Archive of an oversized log file

struct ArchiveCase
{
    const char16_t *file;
    // The size in bytes to which the file is stretched before the second start.
    qint64 size;
    bool archived;
};

// Takes the folders, users and helpers from SchemaTest and adds the parameter, so each size runs
// in a folder of its own.
class ArchiveTest : public SchemaTest, public ::testing::WithParamInterface<ArchiveCase>
{
};

TEST_P(ArchiveTest, OnlyALogFilePastTheLimitIsArchived)
{
    const ArchiveCase c = GetParam();
    start();
    const QString name = QString::fromUtf16(c.file);
    const QString file = userFile(name);
    // The first start has made the file a proper database; growing it only adds zero bytes at the
    // end, and its tables stay readable.
    ASSERT_TRUE(QFile::resize(file, c.size)); // sparse: no disk space is used
    start();
    // The date goes between the base name and the extension: chopped(4) takes ".mdb" off
    // "logs.mdb", and the new name is "logs", the day and ".mdb". UserDataPath is put in front
    // without a separator.
    const QString archive = QString(UserDataPath) + name.chopped(4) + QDate::currentDate().toString(u"yyyy-MM-dd"_s) +
                            u".mdb"_s;
    if (!c.archived) {
        EXPECT_TRUE(messages().isEmpty());
        // The unchanged size shows that the file was neither replaced by a new one nor cut short.
        EXPECT_EQ(QFileInfo(file).size(), c.size);
        EXPECT_FALSE(QFileInfo::exists(archive));
        return;
    }
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages().at(0).caption, u"自动数据库备份"_s);
    EXPECT_EQ(messages().at(0).text, u"发送记录数据库已经超过1.8G，将自动备份为"_s + archive + u"\r\n"_s +
                                         u"可以通过历史记录->浏览历史备份查看备份的记录"_s);
    // The archive has the full size of the old file, while the file under the usual name is a new,
    // small one; 10 MB leaves ample room for empty tables.
    EXPECT_EQ(QFileInfo(archive).size(), c.size);
    EXPECT_LT(QFileInfo(file).size(), 10 * 1024 * 1024);
}

// The limit of 1.8G is 1.8 * 1073741824 = 1932735283.2 bytes, so 1932735283 is the last size that
// stays and 1932735284 the first that is archived. The address book's file is left alone at the
// same size. 3 GB does not fit a signed 32-bit number, which shows that sizes are compared in 64
// bits; the LL suffix keeps the product itself from overflowing.
INSTANTIATE_TEST_SUITE_P(Sizes, ArchiveTest,
                         ::testing::Values(ArchiveCase{u"logs.mdb", 1932735284, true},
                                           ArchiveCase{u"logs.mdb", 1932735283, false},
                                           ArchiveCase{u"data.mdb", 1932735284, false},
                                           ArchiveCase{u"logs.mdb", 3LL * 1024 * 1024 * 1024, true}));

TEST_F(SchemaTest, ArchiveKeepsAnswersAndUnsentQueueRowsAndNeverOverwrites)
{
    start();
    {
        auto logs = open(userFile(u"logs.mdb"_s));
        vq::test::execute(*logs, u"insert into 短信回复表(接收内容, 回复内容) values('TD', '已退订')"_s);
        // One queue row for each state from 0 to 2; arg fills both places, so the state is also
        // the last digit of the number. The doubled quote stores it's, a text that would break a
        // carrying statement which did not escape it.
        for (int state : {0, 1, 2})
            vq::test::execute(*logs, u"insert into SMS记录表(手机号码, 发送内容, 处理状态) values('1380013800%1', 'it''s', %1)"_s.arg(state));
        vq::test::execute(*logs, u"insert into 短信发送表(手机号码) values('13800138000')"_s);
    }
    const QString file = userFile(u"logs.mdb"_s);
    ASSERT_TRUE(QFile::resize(file, 1932735284));
    start();
    const QString first = QString(UserDataPath) + u"logs"_s + QDate::currentDate().toString(u"yyyy-MM-dd"_s) + u".mdb"_s;
    ASSERT_TRUE(QFileInfo::exists(first));
    {
        auto logs = open(file);
        EXPECT_EQ(queryRows(*logs, u"select 接收内容, 回复内容 from 短信回复表"_s),
                  QStringList{u"接收内容=TD|回复内容=已退订"_s});
        // States 0 and 1 are carried over with their record numbers, state 2 is left to the
        // archive. The send log, checked next, is not carried over at all.
        EXPECT_EQ(queryRows(*logs, u"select 记录编号, 发送内容, 处理状态 from SMS记录表 order by 记录编号"_s),
                  QStringList({u"记录编号=1|发送内容=it's|处理状态=0"_s, u"记录编号=2|发送内容=it's|处理状态=1"_s}));
        EXPECT_EQ(count(*logs, u"短信发送表"_s), 0);
        // new rows are numbered after the carried ones
        vq::test::execute(*logs, u"insert into SMS记录表(手机号码) values('x')"_s);
        // In the old file the number 3 belonged to the row in state 2. The new file holds only 1
        // and 2, so it gives out 3 again.
        EXPECT_EQ(column(*logs, u"select max(记录编号) from SMS记录表"_s), QStringList{u"3"_s});
    }
    // Stretching the new file past the limit asks for a second archive on the same day, when the
    // plain name is taken. It must get "_2" before the extension, and the first one must stay.
    ASSERT_TRUE(QFile::resize(file, 1932735284));
    start();
    EXPECT_EQ(QFileInfo(first).size(), 1932735284);
    const QString second = first.chopped(4) + u"_2.mdb"_s;
    EXPECT_EQ(QFileInfo(second).size(), 1932735284);
    // One message for each archive.
    EXPECT_EQ(messages().size(), 2);
}

// ---------------------------------------------------------------------------
// Schema version

class UpdateTest : public SchemaTest
{
protected:
    // The version is kept beside the templates in the program's folder and not in the user's, so
    // it does not change with the user.
    QString iniFile() const { return folder.file(u"data/update.ini"_s); }
};

TEST_F(UpdateTest, WithoutVersionRunsEveryAlterationAndWritesTheVersion)
{
    start();
    {
        auto data = open(userFile(u"data.mdb"_s));
        // Two tables outside the schema: Update must remove the one with the wrong-input name and
        // leave the other, so being unknown is not enough to be dropped.
        vq::test::execute(*data, u"create table 输入错误_1(a integer)"_s);
        vq::test::execute(*data, u"create table 其它(a integer)"_s);
    }
    TDBLogList log;
    auto helper = TVqDBHelper::Create();
    helper->AttachLog(&log);
    helper->Update();
    EXPECT_EQ(vq::IniFile(iniFile()).readString(u"version"_s, u"value"_s), u"1001"_s);
    const QStringList lines = log.lines();
    int alters = 0;
    for (const QString &line : lines)
        alters += line.contains(u"执行指令: ALTER TABLE"_s) ? 1 : 0;
    // Two alterations for the log file and three for the address book's file; the next test lists
    // them.
    EXPECT_EQ(alters, 5);
    TDBAdoEngine engine;
    engine.Open({u"conn="_s + AccessConnectionString(userFile(u"data.mdb"_s))});
    QStringList tables;
    engine.GetTables(u"TABLE"_s, tables);
    EXPECT_FALSE(tables.contains(u"输入错误_1"_s));
    EXPECT_TRUE(tables.contains(u"其它"_s));

    // long phrases fit once the columns are memos
    auto data = open(userFile(u"data.mdb"_s));
    vq::test::execute(*data, u"insert into 短语信息表(所属类别, 短语内容) values('分类', '"_s + QString(300, u'长') + u"')"_s);
    EXPECT_EQ(column(*data, u"select len(短语内容) from 短语信息表"_s), QStringList{u"300"_s});

    // at the current version only the wrong-input tables go
    log.clear();
    // The version file now says 1001 and the list was cleared, so the lines below come from this
    // run alone.
    helper->Update();
    for (const QString &line : log.lines())
        EXPECT_FALSE(line.contains(u"ALTER TABLE"_s)) << line.toStdString();
}

// From 1000 only "data.mdb" changes, and the version is written after the
// statements, so a failure is tried again at the next start; below 1000 it
// is written first, so a failing statement is not retried.
TEST_F(UpdateTest, WhichStatementsRunAndWhenTheVersionIsWritten)
{
    start();
    // The test writes the version file itself before Update runs, so its folder has to exist
    // already.
    QDir().mkpath(folder.file(u"data"_s));
    // Sets the version, runs Update with a new helper and gives back three things: the alterations
    // in the order they were logged, whether Update threw, and the version left in the file. The
    // last two together show whether the version was written before or after the statements.
    auto update = [this](const QString &version) {
        vq::IniFile(iniFile()).writeString(u"version"_s, u"value"_s, version);
        TDBLogList log;
        auto helper = TVqDBHelper::Create();
        helper->AttachLog(&log);
        bool failed = false;
        try {
            helper->Update();
        } catch (const EDBError &) {
            failed = true;
        }
        QStringList alters;
        for (const QString &line : log.lines()) {
            if (line.contains(u"执行指令: ALTER TABLE"_s))
                alters.append(line.section(u"执行指令: "_s, 1));
        }
        return std::make_tuple(alters, failed, vq::IniFile(iniFile()).readString(u"version"_s, u"value"_s));
    };
    const QStringList dataAlters{u"ALTER TABLE 短语信息表 ALTER COLUMN 短语内容 Memo"_s,
                                 u"ALTER TABLE 短语信息表 ALTER COLUMN 所属类别 Memo"_s,
                                 u"ALTER TABLE 常量信息表 ALTER COLUMN 常量取值 Memo"_s};
    // Without a failure, version 1000 runs the three statements for the address book's file and
    // ends at 1001.
    EXPECT_EQ(update(u"1000"_s), std::make_tuple(dataAlters, false, u"1001"_s));

    {
        auto data = open(userFile(u"data.mdb"_s));
        // The last of the three statements alters this table, so the two before it still run. They
        // meet columns that are memos already, which means an alteration must stand being
        // repeated.
        vq::test::execute(*data, u"drop table 常量信息表"_s);
    }
    // the last statement fails (its line is logged before it runs)
    EXPECT_EQ(update(u"1000"_s), std::make_tuple(dataAlters, true, u"1000"_s));
    // Below 1000 the log file's two statements come first, then the same three as from 1000.
    const QStringList all = QStringList{u"ALTER TABLE 短信接收表 ALTER COLUMN 接收内容 Memo"_s,
                                        u"ALTER TABLE 短信发送表 ALTER COLUMN 发送内容 Memo"_s} +
                            dataAlters;
    // The same statement fails here, but the version already says 1001, so the next start takes
    // the file as up to date.
    EXPECT_EQ(update(u"999"_s), std::make_tuple(all, true, u"1001"_s));
}

// A log file made before the submit-time index existed gets it, once.
TEST_F(UpdateTest, MissingSchemaIndexesAreCreated)
{
    start();
    {
        auto logs = open(userFile(u"logs.mdb"_s));
        // Puts the file back to the state before the index existed.
        vq::test::execute(*logs, u"drop index submittime on 短信发送表"_s);
    }
    // Counts the create statements that one Update logs for this index; a new list each time keeps
    // the runs apart.
    auto created = [] {
        TDBLogList log;
        auto helper = TVqDBHelper::Create();
        helper->AttachLog(&log);
        helper->Update();
        int n = 0;
        for (const QString &line : log.lines())
            n += line.contains(u"create index submittime on 短信发送表(提交时间 asc)"_s) ? 1 : 0;
        return n;
    };
    EXPECT_EQ(created(), 1);
    TDBAdoEngine engine;
    engine.Open({u"conn="_s + AccessConnectionString(userFile(u"logs.mdb"_s))});
    QStringList names, columns;
    // Asks the file itself, since the logged line alone does not prove that the statement worked.
    engine.GetTableIndexes(u"短信发送表"_s, names, columns);
    EXPECT_TRUE(names.contains(u"submittime"_s)) << names.join(u',').toStdString();
    EXPECT_EQ(created(), 0);
}

TEST_F(UpdateTest, VersionThatIsNoNumberFailsBeforeAnyStatement)
{
    start();
    QDir().mkpath(folder.file(u"data"_s));
    vq::IniFile(iniFile()).writeString(u"version"_s, u"value"_s, u"abc"_s);
    TDBLogList log;
    auto helper = TVqDBHelper::Create();
    helper->AttachLog(&log);
    EXPECT_THROW(helper->Update(), EDBError);
    // Not one line was logged, so the version is converted to a number before the first statement.
    EXPECT_EQ(log.count(), 0);
}

// ---------------------------------------------------------------------------
// Field checks and groups

struct ValidCase
{
    const char16_t *field;
    const char16_t *value;
    // The expected verdict on the value as a whole; which of the two checks refused it does not
    // show.
    bool valid;
};

// Needs no user folder or file: IsValid is static and works from the field's record and the value
// alone.
class IsValidTest : public ::testing::TestWithParam<ValidCase>
{
};

TEST_P(IsValidTest, LengthThenRule)
{
    const ValidCase c = GetParam();
    const TDBTableField *field = TDBTableHelper::GetFieldByName(BaseTables(BT_CARDS), QString::fromUtf16(c.field));
    // The field is dereferenced next, so a name that the schema lacks has to end the test here.
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(TVqDBHelper::IsValid(*field, QString::fromUtf16(c.value)), c.valid);
}

// A phone number passes with eleven digits or with one dash, and fails with ten digits, two dashes
// or a letter. A mail address may be empty; one with a dot before the @ is refused, while one with
// a further dot in its domain passes. A postal code is empty or six digits. A name of one
// character is too short, two are enough.
INSTANTIATE_TEST_SUITE_P(Cards, IsValidTest,
                         ::testing::Values(ValidCase{u"手机号码", u"13800138000", true},
                                           ValidCase{u"手机号码", u"1380013800", false},
                                           ValidCase{u"手机号码", u"010-88886666", true},
                                           ValidCase{u"手机号码", u"010-8888-6666", false},
                                           ValidCase{u"手机号码", u"1380013800x", false},
                                           ValidCase{u"联系邮箱", u"", true},
                                           ValidCase{u"联系邮箱", u"li.ming@example.com", false},
                                           ValidCase{u"联系邮箱", u"liming@mail.example.com", true},
                                           ValidCase{u"联系邮箱", u"liming", false},
                                           ValidCase{u"邮政编码", u"100080", true},
                                           ValidCase{u"邮政编码", u"10008", false},
                                           ValidCase{u"邮政编码", u"", true},
                                           ValidCase{u"姓名", u"张", false},
                                           ValidCase{u"姓名", u"张三", true},
                                           ValidCase{u"单位", u"", true}));

TEST_F(SchemaTest, AddGroupInsertsMissingPathsAndOrdersThem)
{
    start();
    // The list passed in decides what is missing, not the table: 朋友 is listed here without having
    // a row, so only 朋友\同学 is inserted and the result is 1. AddGroup adds the new path to the
    // list, which is why the same call then returns 0.
    QStringList known{u"朋友"_s};
    EXPECT_EQ(TVqDBHelper::AddGroup(u"类别"_s, u"朋友\\同学"_s, known), 1);
    EXPECT_EQ(known, QStringList({u"朋友"_s, u"朋友\\同学"_s}));
    EXPECT_EQ(TVqDBHelper::AddGroup(u"类别"_s, u"朋友\\同学"_s, known), 0);
    QStringList none;
    // Nothing is known here, so the path and both its parents are inserted, the full path first:
    // a\b\c, a\b, a. An empty path inserts nothing.
    EXPECT_EQ(TVqDBHelper::AddGroup(u"短语分类"_s, u"a\\b\\c"_s, none), 3);
    EXPECT_EQ(TVqDBHelper::AddGroup(u"短语分类"_s, QString(), none), 0);
    auto data = open(userFile(u"data.mdb"_s));
    // every value has its sort order: the new ones their own record number
    EXPECT_EQ(queryRows(*data, u"select 常量取值 from 常量信息表 where 排列次序 = 记录编号 order by 记录编号"_s),
              QStringList({u"常量取值=同事"_s, u"常量取值=客户"_s, u"常量取值=亲友"_s, u"常量取值=黑名单"_s,
                           u"常量取值=朋友\\同学"_s, u"常量取值=a\\b\\c"_s, u"常量取值=a\\b"_s, u"常量取值=a"_s}));
}

// ---------------------------------------------------------------------------
// Instance

TEST_F(SchemaTest, InstanceIsOnePerUserFolderAndSourceKind)
{
    TVqDBHelper *first = TVqDBHelper::Instance();
    EXPECT_EQ(TVqDBHelper::Instance(), first);
    EXPECT_EQ(first->Logs()->FileName(), userFile(u"logs.mdb"_s));
    EXPECT_EQ(infoValue(first->Data()->DBInfo, u"engine"_s), u".mdb"_s);
    EXPECT_EQ(infoValue(first->Data()->DBInfo, u"filename"_s), u"data.mdb"_s);
    // No source file kind is set at this point, so the third database has nothing to connect to.
    EXPECT_FALSE(first->Exts()->HasDBInfo());

    // Kept as a copy, because the user switch below changes what userFile returns.
    const QString oldLogs = first->Logs()->FileName();
    selectUser(u"other"_s);
    TVqDBHelper *second = TVqDBHelper::Instance();
    EXPECT_NE(second, first);
    EXPECT_EQ(second->Logs()->FileName(), userFile(u"logs.mdb"_s));
    EXPECT_EQ(first->Logs()->FileName(), oldLogs); // the first stays usable and where it was

    // The kind of source file is part of what tells instances apart: for .xlsx the same user gets
    // another helper, whose connection names the Ace provider.
    SourceFileExt = u".xlsx"_s;
    TVqDBHelper *ace = TVqDBHelper::Instance();
    EXPECT_NE(ace, second);
    EXPECT_TRUE(infoValue(ace->Data()->DBInfo, u"conn"_s).startsWith(u"Provider=Microsoft.Ace.Oledb.12.0;"_s));
    SourceFileExt = QString();
    // Going back finds the earlier helper again instead of making a third one for this user.
    // Resetting the extension also keeps the change out of later tests.
    EXPECT_EQ(TVqDBHelper::Instance(), second);
}

TEST_F(SchemaTest, WorkbookSheetsAreListedWithoutUnderscoredNames)
{
    QStringList sheets;
    TVqDBHelper::GetTableNamesFromAdo(TVqDBHelper::ExcelConnectionString(vq::test::testData(u"sheets/fixture.xlsx"_s)),
                                      sheets);
    EXPECT_FALSE(sheets.isEmpty());
    // Names with an underscore are filtered out of this list only; the engine's own listing still
    // has them, which the conversion test below relies on.
    for (const QString &sheet : sheets)
        EXPECT_FALSE(sheet.contains(u'_'));
    QStringList fields;
    TVqDBHelper::GetFiledNamesFromAdo(TVqDBHelper::ExcelConnectionString(vq::test::testData(u"sheets/fixture.xlsx"_s)),
                                      sheets.first(), fields);
    // F1 is the name the driver gives to a first column without a header, so the first line of a
    // sheet counts as data.
    EXPECT_EQ(fields.value(0), u"F1"_s);
}

// The parameter is the workbook's path below the test data. Both formats go through the same
// checks and must give the same results.
class ConvertTest : public SchemaTest, public ::testing::WithParamInterface<const char16_t *>
{
};

INSTANTIATE_TEST_SUITE_P(Workbooks, ConvertTest, ::testing::Values(u"sheets/fixture.xlsx", u"sheets/fixture.xls"));

TEST_P(ConvertTest, WorkbookConvertsToOneTextFileFromTheChosenSheet)
{
    const QString book = vq::test::testData(QString::fromUtf16(GetParam()));
    // The converted text is in GBK. A file that cannot be opened reads as an empty text, which
    // fails the checks that look for content.
    auto text = [](const QString &file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? vq::gbk::decode(f.readAll()) : QString();
    };
    // ConvertXlsToTxt takes its first sheet from this global and not from an argument, so it is
    // set before each conversion and put back to 0 afterwards.
    SheetStartIndex = 0;
    const QString all = TVqDBHelper::ConvertXlsToTxt(book);
    EXPECT_EQ(all, vq::platform::programFolder() + u"temp/fixture.txt"_s);
    // Each conversion of this workbook writes to the same path, so the text must be read before
    // the next one runs.
    const QString whole = text(all);
    // every sheet, one after the other
    EXPECT_TRUE(whole.contains(u"张三"_s));
    EXPECT_TRUE(whole.contains(u"13800138000"_s));
    EXPECT_TRUE(whole.contains(u"末"_s));
    SheetStartIndex = 1;
    const QString rest = text(TVqDBHelper::ConvertXlsToTxt(book));
    SheetStartIndex = 0;
    // Starting at 1 leaves out the first sheet and nothing else: the text gets shorter and is
    // exactly the end of the whole one.
    EXPECT_LT(rest.size(), whole.size());
    EXPECT_TRUE(whole.endsWith(rest));
    EXPECT_FALSE(QFileInfo::exists(vq::platform::programFolder() + u"temp/Sheet1$.txt"_s));

    // A position in the workbook's full list of tables; the dialog's list
    // has no "My_Data$", and FirstSheetToConvert maps its positions.
    QStringList tables, shown;
    TVqDBHelper::Instance()->Data()->CreateDatabaseAccess({u"conn="_s + TVqDBHelper::ExcelConnectionString(book)})
        ->Engine()->GetTables(u"TABLE"_s, tables);
    TVqDBHelper::GetTableNamesFromAdo(TVqDBHelper::ExcelConnectionString(book), shown);
    ASSERT_EQ(shown.value(2), u"Empty$"_s);
    const qsizetype empty = tables.indexOf(u"Empty$"_s), myData = tables.indexOf(u"My_Data$"_s);
    // The two positions must differ or the mapping would prove nothing. Empty$ is third in the
    // filtered list, at index 2, and the hidden sheet before it moves it further back in the full
    // one.
    ASSERT_GT(empty, 2) << tables.join(u',').toStdString();
    ASSERT_GE(myData, 0);
    // Turns the position in the filtered list into the one in the full list, the kind that
    // SheetStartIndex holds.
    EXPECT_EQ(vq::db::FirstSheetToConvert(tables, 2), empty);
    SheetStartIndex = int(empty);
    const QString fromEmpty = text(TVqDBHelper::ConvertXlsToTxt(book));
    SheetStartIndex = int(myData);
    const QString fromMyData = text(TVqDBHelper::ConvertXlsToTxt(book));
    SheetStartIndex = 0;
    // The quoted x stands only in My_Data$, so its absence shows that the conversion began behind
    // that sheet.
    EXPECT_FALSE(fromEmpty.contains(u"\"x\""_s));
    EXPECT_TRUE(fromEmpty.contains(u"13800138000"_s)); // the formula sheet after it
    EXPECT_TRUE(rest.endsWith(fromEmpty));
    EXPECT_TRUE(fromMyData.contains(u"\"x\""_s)) << "the sheet at that position is converted";
    // Starting one hidden sheet earlier adds that sheet in front and leaves the rest of the text
    // the same.
    EXPECT_TRUE(fromMyData.endsWith(fromEmpty));
    EXPECT_THROW(TVqDBHelper::ConvertXlsToTxt(folder.file(u"book.ods"_s)), EDBError);
}

} // namespace
