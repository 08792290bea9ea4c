// SPDX-License-Identifier: GPL-3.0-or-later
#include "db_Builder.h"

#include "SmsSegments.h"
#include "ut_Base.h"
#include "ut_Vorqline.h"

#include <QRegularExpression>
#include <QScopeGuard>

using namespace Qt::StringLiterals;

namespace vq::db {

// Brings a database file in line with the schema records, and writes single rows into schema
// tables. LoadTablenames must run first, since BuildUserTables decides from its lists whether a
// table is created through BuildUserTable, with its indexes and start-up tasks, or reviewed column
// by column in CheckFields. Statements go through ExecuteNonQuery and catalogue questions to
// Engine(), whose class name selects the SQLite variants. TDBDataWriter works apart from this: it
// turns a name=value list into one insert or update, with literals from TDBTableHelper.
static bool isAutoIncrement(const TDBTableField &field)
{
    return field.Type_.toLower().contains(u"autoincrement"_s);
}

static QStringList textLines(const QString &text)
{
    // "\r\n" stands first in the pattern so that a Windows line end counts as one break; matched
    // as "\r" and then "\n" it would leave an extra empty line.
    return text.split(QRegularExpression(u"\r\n|\r|\n"_s));
}

// ---------------------------------------------------------------------------
// TDBDatabaseBuilder

TDBDatabaseBuilder::TDBDatabaseBuilder(const QStringList &info) : TDBDatabaseAccess(info) {}

TDBDatabaseBuilder::~TDBDatabaseBuilder() = default;

void TDBDatabaseBuilder::LoadTablenames()
{
    Log(u"正在加载数据表..."_s);
    Tables.clear();
    SysTables.clear();
    Views.clear();
    // Types and lists pair up by position, so a change to the order of one needs the same change
    // in the other.
    Engine()->LoadTables({u"TABLE"_s, u"VIEW"_s, u"SYSTEM TABLE"_s, u"ACCESS TABLE"_s},
                         {&Tables, &Views, &SysTables, &AccessTables});
    Log(u"共加载%1个用户表,%2个系统表,%3个视图"_s.arg(Tables.size()).arg(SysTables.size()).arg(Views.size()));
}

void TDBDatabaseBuilder::BuildUserTables(const TDBDatabase &database)
{
    Log(u"正在审查用户表..."_s);
    // Reads the counts when the scope is left, so after an exception it reports the tables handled
    // up to then.
    auto summary = qScopeGuard([this] {
        Log(u"审查用户表完成, 共%1个新表被创建, 共%2个表被废弃"_s.arg(NewTables.size()).arg(WasteTables.size()));
    });
    QStringList names;
    for (const TDBTable &table : database.Tables) {
        names.append(table.Name);
        if (!Tables.contains(table.Name, Qt::CaseInsensitive)) {
            BuildUserTable(table);
            // A created table is recorded here and not in Tables, which still holds what
            // LoadTablenames found.
            NewTables.append(table.Name);
        } else {
            CheckFields(table);
        }
    }
    // Runs backwards because removeAt shifts the later entries: with unknown tables at 1 and 2,
    // counting up would remove 1 and then step over the other. Unknown tables are only moved to
    // WasteTables; nothing is dropped from the file.
    for (qsizetype i = Tables.size() - 1; i >= 0; --i) {
        if (!names.contains(Tables.at(i), Qt::CaseInsensitive)) {
            WasteTables.append(Tables.at(i));
            Tables.removeAt(i);
        }
    }
}

namespace {

bool isSqliteEngine(const TDBEngine *engine)
{
    return engine->ClassName().toLower().contains(u"sqlite"_s);
}

} // namespace

QString TDBDatabaseBuilder::CreateTableStatement(const TDBTable &table) const
{
    const bool sqlite = isSqliteEngine(Engine());
    QString sql = u"create table "_s + table.Name;
    if (table.Fields.isEmpty())
        return sql;
    QStringList columns;
    for (const TDBTableField &field : table.Fields) {
        QString def = field.Name + u' ';
        // SQLite accepts autoincrement only on a column declared "integer primary key", so the
        // Access type is replaced: a field ID of type "autoincrement(1,1)" becomes "ID integer
        // primary key autoincrement". Both tests are case-sensitive, and Attr must be exactly
        // "primary key".
        if (sqlite && field.Attr == u"primary key"_s && field.Type_.contains(u"autoincrement"_s))
            def += u"integer "_s + field.Attr + u" autoincrement"_s;
        else
            def += field.Type_ + u' ' + field.Attr;
        if (!field.Value.isEmpty())
            def += u" default "_s + field.Value;
        columns.append(def);
    }
    return sql + u'(' + columns.join(u", "_s) + u')';
}

// The table has to exist before its indexes, and both come before the tasks that fill it. An
// exception from an earlier step skips the later ones and reaches the caller.
void TDBDatabaseBuilder::BuildUserTable(const TDBTable &table)
{
    Log(u"正在创建用户表[%1]..."_s.arg(table.Name));
    ExecuteNonQuery(CreateTableStatement(table));
    Log(u"创建用户表[%1]成功"_s.arg(table.Name));
    if (!table.Indexs.isEmpty())
        BuildTableIndex(table);
    if (!table.Starts.isEmpty())
        StartTableTasks(table);
}

void TDBDatabaseBuilder::BuildTableIndex(const TDBTable &table)
{
    Log(u"正在用户表[%1]上创建索引..."_s.arg(table.Name));
    for (const TDBTableIndex &index : table.Indexs)
        ExecuteNonQuery(u"create index "_s + index.Name + u" on "_s + table.Name + u'(' + index.Fields + u')');
    Log(u"共%1个索引在用户表[%2]上被创建。"_s.arg(table.IndexCount()).arg(table.Name));
}

// Compares columns by name only, without regard to case: a column whose type or default differs
// from the schema is left as it is. Obsolete columns are dropped before missing ones are added.
void TDBDatabaseBuilder::CheckFields(const TDBTable &table)
{
    Log(u"审查["_s + table.Name + u"]的字段列表"_s);
    QString pkColumns, pkName;
    const bool hasKey = Engine()->GetTablePrimaryKey(table.Name, pkColumns, pkName);
    pkName = textLines(pkName).value(0).trimmed();

    QStringList existing;
    Engine()->GetTableFields(table.Name, existing);
    // Sorting only settles the order of the log line and of the drops; the lookups below do not
    // rely on it.
    std::sort(existing.begin(), existing.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    Log(table.Name + u"拥有如下字段: "_s + ListToCommaText(existing));

    auto inSchema = [&table](const QString &name) {
        for (const TDBTableField &field : table.Fields) {
            if (field.Name.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    };
    // Read once, so the whole loop works with one set of extension columns even if another thread
    // replaces the text meanwhile.
    const QString ext = table.ExtFields.get();
    // Jet drops no column while the table's key index stands, so the key
    // index goes once, before the first obsolete column (the Access-dialect
    // layer keeps an SQLite table's key, which lives in the table itself).
    // On the SQLite engine the key is the row key, no index: there is
    // nothing to drop, and the statement would end the review.
    bool keyToDrop = hasKey && !pkName.isEmpty() && !isSqliteEngine(Engine());
    for (const QString &column : existing) {
        // The brackets force a match of the whole name: with "[部门]" listed, a column "部" is still
        // obsolete.
        if (inSchema(column) || ext.contains(u'[' + column + u']', Qt::CaseInsensitive))
            continue;
        Log(u"正在删除废弃的字段["_s + column + u"]..."_s);
        if (keyToDrop) {
            ExecuteNonQuery(u"drop index "_s + pkName + u" on "_s + table.Name);
            // The index can be dropped only once; a second obsolete column must not repeat the
            // statement.
            keyToDrop = false;
        }
        // a user's column: it may be named like an SQL word
        ExecuteNonQuery(u"alter table "_s + table.Name + u" drop "_s + BracketedName(column));
    }

    for (const TDBTableField &field : table.Fields) {
        // The list dates from before the drops, which does no harm here: a dropped column is by
        // definition not in the schema.
        if (existing.contains(field.Name, Qt::CaseInsensitive))
            continue;
        Log(u"正在添加字段["_s + field.Name + u"]..."_s);
        QString sql = u"ALTER TABLE "_s + table.Name + u" add "_s + field.Name + u' ' + field.Type_ + u' ' + field.Attr;
        // "default" without a value is no valid statement
        if (!field.Value.isEmpty())
            sql += u" default "_s + field.Value;
        ExecuteNonQuery(sql);
        if (!field.Value.isEmpty()) {
            Log(u"正在更新字段["_s + field.Name + u"]默认值..."_s);
            // Sets the rows already in the table explicitly instead of relying on the engine to
            // carry a new default into them.
            ExecuteNonQuery(u"update "_s + table.Name + u" set "_s + field.Name + u" = "_s + field.Value);
        }
        // Comes after the default update so that the computed count replaces the default. The
        // statement reads 发送内容, which must exist by now; fields are added in schema order, so if
        // both are missing, that one has to stand earlier in the schema.
        if (field.Name == u"段数"_s) {
            // every row's segments by the sending rule, at the lengths current now
            ExecuteNonQuery(u"update "_s + table.Name + u" set "_s + field.Name + u" = "_s
                            + SmsSegmentsSql(u"len(发送内容)"_s, CurrentSmsLimits()));
        }
    }
}

void TDBDatabaseBuilder::StartTableTasks(const TDBTable &table)
{
    Log(u"正在用户表[%1]上执行初始任务..."_s.arg(table.Name));
    const QChar tab = u'\t';
    for (const TDBStartsTask &task : table.Starts) {
        if (!task.About.isEmpty())
            Log(task.About);
        if (task.Data.isEmpty())
            continue;
        // A failing SQL task throws out of the loop, so the remaining tasks do not run; only the
        // paste tasks below catch their failures.
        switch (task.Type_) {
        case DB_ST_SQL:
            ExecuteNonQuery(task.Data);
            break;
        case DB_ST_SQLLIST:
            for (const QString &line : textLines(task.Data)) {
                // A line break at the end of the data leaves an empty last piece, which is no
                // statement.
                if (!line.isEmpty())
                    ExecuteNonQuery(line);
            }
            break;
        case DB_ST_VALUES:
        case DB_ST_RES_VALUES:
        case DB_ST_FILE_VALUES:
            // rows to paste: a failure is logged and the next task follows
            try {
                // The loading sits inside the try as well, so an exception from reading a resource
                // or file is logged like one from the paste itself.
                if (task.Type_ == DB_ST_VALUES)
                    PasteData(table, task.Data, tab);
                else
                    PasteData(table, task.Type_ == DB_ST_RES_VALUES ? LoadResourceText(task.Data) : LoadFileText(task.Data),
                              tab);
            } catch (const std::exception &e) {
                const QString where = task.Type_ == DB_ST_VALUES       ? QString()
                                      : task.Type_ == DB_ST_RES_VALUES ? u"从资源"_s + task.Data + u"中读入信息失败: "_s
                                                                       : u"从文件"_s + task.Data + u"中读入信息失败"_s;
                Log(where + ExceptionText(e));
            }
            break;
        }
    }
    Log(u"共%1个任务在用户表[%2]上被执行。"_s.arg(table.StartCount()).arg(table.Name));
}

// ---------------------------------------------------------------------------
// TDBDataWriter

int TDBDataWriter::AddRow(const TDBTable &table, const QStringList &values)
{
    // The two lists grow together: the literal at a position belongs to the column at the same
    // position.
    QStringList columns, literals;
    for (const TDBTableField &field : table.Fields) {
        if (isAutoIncrement(field))
            continue;
        columns.append(field.Name);
        // A missing value is passed on as empty text: an "integer" field with the default "0" gets
        // 0, a "varchar(50)" field gets '' and a "bool" field False.
        literals.append(TDBTableHelper::GetValueByField(field, findInfoValue(values, field.Name).value_or(QString())));
    }
    for (const QString &name : table.ExtFieldNames()) {
        // An extension column is named in the statement only when a value was given, and its value
        // is written as quoted text.
        if (const auto value = findInfoValue(values, name)) {
            columns.append(BracketedName(name));
            literals.append(QuotedStr(*value));
        }
    }
    ExecuteNonQuery(u"insert into "_s + table.Name + u'(' + columns.join(u", "_s) + u") values("_s +
                    literals.join(u", "_s) + u')');
    // Asked straight after the insert, before another insert on this connection can change the
    // answer.
    const int id = Engine()->GetLastRowId(table.Name);
    Log(u"添加数据: "_s + QString::number(id));
    return id;
}

int TDBDataWriter::UpdateRow(const TDBTable &table, const QString &filter, const QStringList &values)
{
    QStringList assignments;
    for (const TDBTableField &field : table.Fields) {
        if (isAutoIncrement(field))
            continue;
        // Unlike in AddRow, an absent name leaves the column untouched. A name with an empty value
        // is still written: "age=" sets an integer field to its default literal.
        if (const auto value = findInfoValue(values, field.Name))
            assignments.append(u' ' + field.Name + u" = "_s + TDBTableHelper::GetValueByField(field, *value));
    }
    for (const QString &name : table.ExtFieldNames()) {
        if (const auto value = findInfoValue(values, name))
            assignments.append(u' ' + BracketedName(name) + u" = "_s + QuotedStr(*value));
    }
    // The values must name at least one writable column, as the set list has no other source.
    QString sql = u"update "_s + table.Name + u" set "_s + assignments.join(u", "_s);
    if (!filter.isEmpty())
        sql += u" where "_s + filter;
    return ExecuteNonQuery(sql);
}

} // namespace vq::db
