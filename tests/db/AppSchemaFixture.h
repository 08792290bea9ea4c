// SPDX-License-Identifier: GPL-3.0-or-later
// The application's eleven tables, created through the Access-dialect layer
// with the statements the schema builder writes, plus the initial rows.
#pragma once

#include "AdoHelper.h"
#include "db_Ado.h"

#include <QString>
#include <QStringList>

namespace vq::test {

// Holds the schema as plain data and turns it into SQL. appTables() gives the tables,
// createTableStatement() builds the statement for one of them, and createAppDatabase() creates the
// file, runs the statements over one connection and adds the starting rows. The column and index
// strings are split without checks, so a new entry has to keep their format exactly.
struct FixtureTable
{
    // Points at a string literal, which lives as long as the program; QString::fromUtf16 reads it
    // up to its terminating zero.
    const char16_t *name;
    // Split at every space: the first word is the name, the second the type, the rest the default.
    // A name or type with a space in it would be cut in the wrong place.
    QStringList columns; // "name type default"
    // The fields part goes between the parentheses of "create index" as it stands, so it may hold
    // commas and "asc".
    QStringList indexes; // "name|fields"
};

inline QList<FixtureTable> appTables()
{
    using namespace Qt::StringLiterals;
    // Defaults are SQL text with their own quotes: '' is an empty string, a bare 0 a number. The
    // key column 记录编号 is not listed, since createTableStatement() puts it in front of every
    // table's columns.
    return {
        {u"字段控制表",
         {u"隶属表名 varchar(50) ''"_s, u"字段名称 varchar(50) ''"_s, u"标签名称 varchar(50) ''"_s,
          u"是否动态 varchar(2) '否'"_s, u"隶属目录 varchar(50) ''"_s, u"字段类型 varchar(10) '字符串'"_s,
          u"最小长度 integer -1"_s, u"字段长度 integer 50"_s, u"默认取值 varchar(100) ''"_s,
          u"约束规则 varchar(100) ''"_s, u"显示次序 integer 0"_s, u"常量目录 varchar(50) ''"_s,
          u"描述信息 varchar(255) ''"_s},
         {u"fieldname|隶属表名 asc, 字段名称 asc"_s}},
        {u"常量目录表", {u"目录名称 varchar(255) ''"_s}, {}},
        {u"常量信息表", {u"隶属目录 varchar(50) ''"_s, u"常量取值 varchar(255) ''"_s, u"排列次序 integer 0"_s}, {}},
        {u"名片信息表",
         {u"姓名 varchar(255) ''"_s, u"手机号码 varchar(50) ''"_s, u"单位 varchar(255) ''"_s,
          u"备注信息 varchar(255) ''"_s, u"昵称 varchar(20) ''"_s, u"职务 varchar(50) ''"_s,
          u"类别 varchar(255) ''"_s, u"固定电话 varchar(100) ''"_s, u"办公传真 varchar(100) ''"_s,
          u"联系邮箱 varchar(50) ''"_s, u"邮政编码 varchar(6) ''"_s, u"联系地址 varchar(200) ''"_s,
          u"录入时间 varchar(20) ''"_s, u"修改时间 varchar(20) ''"_s, u"阴历生日 varchar(20) ''"_s,
          u"阳历生日 varchar(20) ''"_s, u"生日提醒 integer 0"_s},
         {}},
        {u"短语信息表", {u"所属类别 varchar(20) ''"_s, u"短语内容 varchar(255) ''"_s, u"录入时间 varchar(20) ''"_s}, {}},
        {u"短信发送表",
         {u"手机号码 varchar(15) ''"_s, u"机主姓名 varchar(255) ''"_s, u"短信类型 varchar(20) '行业短信'"_s,
          u"发送内容 Memo ''"_s, u"提交时间 varchar(20) ''"_s, u"发送结果 varchar(255) ''"_s,
          u"定时时间 varchar(20) ''"_s, u"短信模式 varchar(20) \"一对多\""_s, u"段数 integer 0"_s},
         {}},
        {u"短信接收表",
         {u"手机号码 varchar(15) ''"_s, u"机主姓名 varchar(255) ''"_s, u"接收内容 Memo ''"_s,
          u"接收时间 varchar(20) ''"_s, u"是否已阅 varchar(20) 0"_s},
         {}},
        {u"系统操作表",
         {u"操作类型 varchar(30) ''"_s, u"操作账号 varchar(20) ''"_s, u"操作内容 varchar(255) ''"_s,
          u"操作时间 varchar(20) ''"_s, u"备注信息 varchar(255) 0"_s},
         {}},
        {u"SMS记录表",
         {u"手机号码 varchar(15) ''"_s, u"机主姓名 varchar(255) ''"_s, u"发送内容 Memo ''"_s,
          u"提交时间 varchar(25) ''"_s, u"定时时间 varchar(25) ''"_s, u"提醒类型 varchar(50) ''"_s,
          u"处理状态 integer 0"_s, u"发送结果 varchar(255) ''"_s},
         {}},
        {u"彩信发送表",
         {u"彩信主题 varchar(255) ''"_s, u"手机号码 varchar(15) ''"_s, u"机主姓名 varchar(255) ''"_s,
          u"定时时间 varchar(20) ''"_s, u"提交时间 varchar(20) ''"_s, u"彩信路径 varchar(200) ''"_s,
          u"发送批号 varchar(50) ''"_s, u"发送结果 varchar(255) ''"_s},
         {}},
        {u"短信回复表", {u"接收内容 varchar(255) ''"_s, u"回复内容 varchar(255) ''"_s}, {}},
    };
}

// "create table T (记录编号 autoincrement(1,1) primary key, c type not null default v, …)"
inline QString createTableStatement(const FixtureTable &t)
{
    using namespace Qt::StringLiterals;
    QStringList defs{u"记录编号 autoincrement(1,1) primary key"_s};
    for (const QString &c : t.columns) {
        const QStringList parts = c.split(u' ');
        // "段数 integer 0" becomes "段数 integer not null default 0". Joining from the third word on
        // restores a default that holds spaces, and passing all three texts in one arg() call
        // keeps a "%1" inside one of them from being replaced.
        defs.append(u"%1 %2 not null default %3"_s.arg(parts.at(0), parts.at(1), parts.mid(2).join(u' ')));
    }
    return u"create table "_s + QString::fromUtf16(t.name) + u"("_s + defs.join(u", "_s) + u")"_s;
}

// Creates an Access database with all eleven tables and the initial rows.
inline void createAppDatabase(const QString &file)
{
    using namespace Qt::StringLiterals;
    // The file has to exist before the connection below can open it.
    vq::db::AdoxCreateDatabase(vq::db::AccessConnectionString(file));
    vq::db::AdoConnection c;
    c.Open(vq::db::AccessConnectionString(file));
    for (const FixtureTable &t : appTables()) {
        c.Execute(createTableStatement(t), nullptr, vq::db::adExecuteNoRecords);
        // Runs after the table is created, as an index needs its table. The one entry gives
        // "create index fieldname on 字段控制表(隶属表名 asc, 字段名称 asc)".
        for (const QString &idx : t.indexes) {
            const QStringList p = idx.split(u'|');
            c.Execute(u"create index %1 on %2(%3)"_s.arg(p.at(0), QString::fromUtf16(t.name), p.at(1)), nullptr,
                      vq::db::adExecuteNoRecords);
        }
    }
    // The names are pasted between single quotes, so a name with a quote in it would break the
    // statement.
    for (const QString &g : {u"联系方式"_s, u"类别"_s, u"职务"_s})
        c.Execute(u"insert into 常量目录表(目录名称) values('"_s + g + u"')"_s, nullptr, vq::db::adExecuteNoRecords);
    // Only 类别 gets values; the other two groups start empty. 排列次序 is not named, so each row takes
    // its default of 0.
    for (const QString &v : {u"同事"_s, u"客户"_s, u"亲友"_s, u"黑名单"_s})
        c.Execute(u"insert into 常量信息表(隶属目录, 常量取值) values('类别', '"_s + v + u"')"_s, nullptr,
                  vq::db::adExecuteNoRecords);
}

} // namespace vq::test
