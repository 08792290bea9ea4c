// SPDX-License-Identifier: GPL-3.0-or-later
// The eleven application tables, column by column.
#include "db_Vorqline.h"
#include "ut_Consts.h"

using namespace Qt::StringLiterals;

namespace vq::db {

namespace {

// Builds the schema records BaseDatabase and LogDatabase while the program's globals are
// initialised, without touching a database file. The helpers nest: col and key make fields, table
// joins them with indexes and start tasks, and database wraps the finished list with a name and a
// file name. The order inside baseTables and logTables is a contract, because callers reach a
// table through the enum positions declared in the header.
const QString NotNull = u"not null"_s;

// The row key that table() puts in front of the columns. Its attribute is the primary key clause,
// where col() gives "not null".
TDBTableField key()
{
    TDBTableField f;
    f.Name = SColumnRecordId;
    f.Type_ = u"autoincrement(1,1)"_s;
    f.Attr = u"primary key"_s;
    return f;
}

// The default is SQL text rather than a bare value, so text carries its own quotes ('否') while a
// number stands plain (0). A minSize of -1 lets the field stay empty even when it has a rule.
TDBTableField col(const QString &name, const QString &type, const QString &def, int minSize = 0,
                  const QString &rule = {})
{
    TDBTableField f;
    f.Name = name;
    f.Type_ = type;
    f.Attr = NotNull;
    f.Value = def;
    f.MinSize = minSize;
    f.Rule = rule;
    return f;
}

// Callers list only their own columns. The key takes position 0 of Fields, so the first listed
// column is at position 1.
TDBTable table(const QString &name, QList<TDBTableField> columns, QList<TDBTableIndex> indexes = {},
               QList<TDBStartsTask> starts = {})
{
    TDBTable t;
    t.Name = name;
    t.Fields = QList<TDBTableField>{key()} + columns;
    t.Indexs = std::move(indexes);
    t.Starts = std::move(starts);
    return t;
}

const QString E = u"''"_s; // the empty-text default
// Digits with at most one hyphen, which must be followed by a digit: "010-1234" and "1234" match,
// while "010-", "+1234" and an empty text do not.
const QString Digits = u"^\\d*-?\\d+$"_s;

// Keep this order in step with BaseTableIndex: a table inserted in the middle shifts the position
// of those after it.
QList<TDBTable> baseTables()
{
    // Length and rule work together: the mobile number needs at least 11 characters that also
    // match Digits, whereas the postal code, with -1, is either empty or exactly six digits. The
    // two constant tables also carry a start task naming the resource that belongs to them.
    return {
        table(STableFields,
              {col(u"隶属表名"_s, u"varchar(50)"_s, E), col(u"字段名称"_s, u"varchar(50)"_s, E),
               col(u"标签名称"_s, u"varchar(50)"_s, E), col(u"是否动态"_s, u"varchar(2)"_s, u"'否'"_s),
               col(u"隶属目录"_s, u"varchar(50)"_s, E), col(u"字段类型"_s, u"varchar(10)"_s, u"'字符串'"_s),
               col(u"最小长度"_s, u"integer"_s, u"-1"_s), col(u"字段长度"_s, u"integer"_s, u"50"_s),
               col(u"默认取值"_s, u"varchar(100)"_s, E), col(u"约束规则"_s, u"varchar(100)"_s, E),
               col(u"显示次序"_s, u"integer"_s, u"0"_s), col(u"常量目录"_s, u"varchar(50)"_s, E),
               col(u"描述信息"_s, u"varchar(255)"_s, E)},
              {{u"fieldname"_s, u"隶属表名 asc, 字段名称 asc"_s}}),
        table(STableConstDirs, {col(u"目录名称"_s, u"varchar(255)"_s, E)}, {},
              {{QString(), DB_ST_RES_VALUES, u"CONSTGROUPS"_s}}),
        table(STableConsts,
              {col(u"隶属目录"_s, u"varchar(50)"_s, E), col(u"常量取值"_s, u"varchar(255)"_s, E),
               col(u"排列次序"_s, u"integer"_s, u"0"_s)},
              {}, {{QString(), DB_ST_RES_VALUES, u"CONSTS"_s}}),
        table(STableCards,
              {col(SFieldName, u"varchar(255)"_s, E, 2), col(SFieldMobile, u"varchar(50)"_s, E, 11, Digits),
               col(SFieldCompany, u"varchar(255)"_s, E), col(u"备注信息"_s, u"varchar(255)"_s, E),
               col(u"昵称"_s, u"varchar(20)"_s, E), col(u"职务"_s, u"varchar(50)"_s, E),
               col(SFieldCategory, u"varchar(255)"_s, E), col(u"固定电话"_s, u"varchar(100)"_s, E, -1, Digits),
               col(u"办公传真"_s, u"varchar(100)"_s, E, -1, Digits),
               col(u"联系邮箱"_s, u"varchar(50)"_s, E, -1,
                   u"^[\\w\\d]+@[\\w\\d][\\w\\d\\-_]*(\\.[\\w\\d][\\w\\d\\-_]*)*$"_s),
               col(u"邮政编码"_s, u"varchar(6)"_s, E, -1, u"^\\d{6}$"_s), col(u"联系地址"_s, u"varchar(200)"_s, E),
               col(u"录入时间"_s, u"varchar(20)"_s, E), col(u"修改时间"_s, u"varchar(20)"_s, E),
               col(u"阴历生日"_s, u"varchar(20)"_s, E), col(u"阳历生日"_s, u"varchar(20)"_s, E),
               col(u"生日提醒"_s, u"integer"_s, u"0"_s)}),
        table(STablePhrases,
              {col(u"所属类别"_s, u"varchar(20)"_s, E, 2), col(u"短语内容"_s, u"varchar(255)"_s, E, 2),
               col(u"录入时间"_s, u"varchar(20)"_s, E)}),
    };
}

QList<TDBTable> logTables()
{
    // The order follows LogTableIndex. The index texts spell their columns out while some columns
    // are named by constants, so a renamed column must be changed in both places. Times are text
    // columns, so an index sorts them as strings; that equals time order only for a fixed-width
    // form that starts with the year.
    return {
        table(STableSmsSent,
              {col(SFieldMobile, u"varchar(15)"_s, E), col(u"机主姓名"_s, u"varchar(255)"_s, E),
               col(u"短信类型"_s, u"varchar(20)"_s, u"'行业短信'"_s), col(u"发送内容"_s, u"Memo"_s, E),
               col(SColumnSubmitTime, u"varchar(20)"_s, E), col(u"发送结果"_s, u"varchar(255)"_s, E),
               col(u"定时时间"_s, u"varchar(20)"_s, E), col(u"短信模式"_s, u"varchar(20)"_s, u"\"一对多\""_s),
               col(u"段数"_s, u"integer"_s, u"0"_s)},
              // the statistics read the sends of a period by submit time; a
              // send asks about the same text sent within the last day
              {{u"submittime"_s, u"提交时间 asc"_s}, {u"sentmessage"_s, u"发送内容 asc, 提交时间 asc"_s}}),
        table(STableSmsReceived,
              {col(SFieldMobile, u"varchar(15)"_s, E), col(u"机主姓名"_s, u"varchar(255)"_s, E),
               col(u"接收内容"_s, u"Memo"_s, E), col(u"接收时间"_s, u"varchar(20)"_s, E),
               col(u"是否已阅"_s, u"varchar(20)"_s, u"0"_s)}),
        table(STableOperations,
              {col(u"操作类型"_s, u"varchar(30)"_s, E), col(u"操作账号"_s, u"varchar(20)"_s, E),
               col(u"操作内容"_s, u"varchar(255)"_s, E), col(u"操作时间"_s, u"varchar(20)"_s, E),
               col(u"备注信息"_s, u"varchar(255)"_s, u"0"_s)}),
        table(STableSmsRecords,
              {col(SFieldMobile, u"varchar(15)"_s, E), col(u"机主姓名"_s, u"varchar(255)"_s, E),
               col(u"发送内容"_s, u"Memo"_s, E), col(SColumnSubmitTime, u"varchar(25)"_s, E),
               col(u"定时时间"_s, u"varchar(25)"_s, E), col(u"提醒类型"_s, u"varchar(50)"_s, E),
               col(u"处理状态"_s, u"integer"_s, u"0"_s), col(u"发送结果"_s, u"varchar(255)"_s, E)}),
        table(STableMmsSent,
              {col(u"彩信主题"_s, u"varchar(255)"_s, E), col(SFieldMobile, u"varchar(15)"_s, E),
               col(u"机主姓名"_s, u"varchar(255)"_s, E), col(u"定时时间"_s, u"varchar(20)"_s, E),
               col(SColumnSubmitTime, u"varchar(20)"_s, E), col(u"彩信路径"_s, u"varchar(200)"_s, E),
               col(u"发送批号"_s, u"varchar(50)"_s, E), col(u"发送结果"_s, u"varchar(255)"_s, E)},
              // a send asks about the same package sent within the last day
              {{u"mmssentsubject"_s, u"彩信主题 asc, 提交时间 asc"_s}}),
        table(STableReplies, {col(u"接收内容"_s, u"varchar(255)"_s, E), col(u"回复内容"_s, u"varchar(255)"_s, E)}),
    };
}

TDBDatabase database(const QString &name, const QString &fileName, QList<TDBTable> tables)
{
    TDBDatabase d;
    d.Name = name;
    d.Filename = fileName;
    d.Tables = std::move(tables);
    return d;
}

} // namespace

// Globals of one source file are initialised from top to bottom, so both records must stay below
// NotNull, E and Digits, which their builders read. Initialisers in other source files have no
// such guarantee and should not read these records.
TDBDatabase BaseDatabase = database(SDatabaseData, u"data.mdb"_s, baseTables());
TDBDatabase LogDatabase = database(SDatabaseLogs, u"logs.mdb"_s, logTables());

} // namespace vq::db
