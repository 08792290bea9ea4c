// SPDX-License-Identifier: GPL-3.0-or-later
#include "CardImport.h"

#include "ReadWork.h"

#include "CardData.h"
#include "ReceiverList.h"
#include "SheetSource.h"
#include "db_Access.h"
#include "db_Base.h"
#include "db_Vorqline.h"
#include "ut_Info.h"
#include "ut_Vorqline.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSet>

using namespace Qt::StringLiterals;

namespace vq::cards {

namespace {

// Index 0 gives F1, as the names count from 1 and the indexes from 0.
QString ColumnName(int index)
{
    return u"F"_s + QString::number(index + 1);
}

// Gives 0 when the query returns no value. ImportRows calls it inside its transaction, where the
// highest id is that of the row just inserted.
qint64 maxId(db::TDBDatabaseAccess &access)
{
    QStringList id;
    access.ReadColumns(u"select max(记录编号) from 名片信息表"_s, {&id});
    return id.value(0).toLongLong();
}

} // namespace

// Only the list of tables is kept: the source is closed again on return, and Load opens the file
// anew by FileName. The results of an earlier sheet are dropped first, so a file that fails to
// open shows no sheets or columns of the one before.
bool ImportSource::Open(const QString &file, QString *error)
{
    FileName = file;
    Sheets.clear();
    Columns.clear();
    Rows.clear();
    ReadColumns.clear();
    Notes.clear();
    auto source = db::SheetSource::open(file, error);
    if (!source)
        return false;
    Sheets = source->tableNames();
    return true;
}

bool ImportSource::Load(const QString &sheet, bool header, QString *error, db::ReadControl *control)
{
    Columns.clear();
    Rows.clear();
    Read.clear();
    ReadColumns.clear();
    Notes.clear();
    auto source = db::SheetSource::open(FileName, error);
    if (!source)
        return false;
    // The read goes into locals and is moved into the members only once it has succeeded. A read
    // that fails or is stopped therefore leaves the object empty rather than half filled.
    db::SheetTable rows;
    QList<qsizetype> columns;
    if (!db::ReadTableRows(*source, sheet, &rows, error, control, &columns))
        return false;
    Read = std::move(rows);
    ReadColumns = std::move(columns);
    Notes = source->readNotes();
    // Read and ReadColumns must be in place by now, because Apply derives Columns and Rows from
    // them.
    Apply(header);
    return true;
}

// Works from Read and ReadColumns alone and changes neither, so it can be called again with the
// other setting.
void ImportSource::Apply(bool header)
{
    Columns.clear();
    // the columns that hold text, each named by its place in the sheet
    const int width = int(Read.width());
    // Turns a position in Read into the place in the sheet. If only the sheet's columns 0 and 3
    // hold text, ReadColumns is {0, 3} and the second column gets the name F4, not F2. Where
    // ReadColumns has no entry, the position itself is used.
    const auto sheetColumn = [this](int c) { return int(ReadColumns.value(c, c)); };
    if (header && !Read.isEmpty()) {
        const QStringList &first = Read.first();
        for (int c = 0; c < width; ++c) {
            const QString name = first.value(c).trimmed();
            // A repeat is looked for among the names given so far and without regard to case:
            // after "Name", a second header "name" falls back to its F name. Dialogs and
            // GuessColumn tell columns apart by these names.
            Columns.append(name.isEmpty() || Columns.contains(name, Qt::CaseInsensitive) ? ColumnName(sheetColumn(c))
                                                                                          : name);
        }
    } else {
        for (int c = 0; c < width; ++c)
            Columns.append(ColumnName(sheetColumn(c)));
    }
    // the rows share their cells with the rows read
    Rows = header ? Read.mid(1) : Read;
}

QString ImportSource::Extension() const
{
    // Only the part after the last dot counts: "list.2.XLSX" gives ".xlsx". A name without a
    // suffix gives an empty text, not a lone dot.
    const QString suffix = QFileInfo(FileName).suffix().toLower();
    return suffix.isEmpty() ? QString() : u"."_s + suffix;
}

const QList<std::pair<QString, QString>> &GuessKeywords()
{
    // The first text of a pair is the contact column, the second is searched for the header.
    // Several words are run together in one text because GuessColumn asks whether the text
    // contains the header, not the reverse.
    static const QList<std::pair<QString, QString>> keywords = {
        {u"姓名"_s, {}},                 {u"昵称"_s, {}},                 {u"职务"_s, {}},
        {u"类别"_s, u"组别组名分类"_s},   {u"单位"_s, {}},                 {u"备注信息"_s, u"备注"_s},
        {u"固定电话"_s, u"固话"_s},       {u"办公传真"_s, u"传真"_s},       {u"手机号码"_s, u"手机号码"_s},
        {u"联系邮箱"_s, u"邮箱"_s},       {u"邮政编码"_s, u"邮编"_s},       {u"联系地址"_s, u"地址"_s},
        {u"阳历生日"_s, {}},             {u"阴历生日"_s, u"农历生日"_s},
    };
    return keywords;
}

QString GuessColumn(const QString &contactColumn, const QStringList &sourceColumns)
{
    const auto &keywords = GuessKeywords();
    // Stays empty for a column that has no row in the table or no keyword text; then only an equal
    // name matches.
    QString keyword;
    for (const auto &[column, text] : keywords)
        if (column == contactColumn)
            keyword = text;
    // The source columns form the loop, so the sheet's order decides and not the quality of the
    // match: with "手机" before "手机号码", the contact column 手机号码 gets "手机".
    for (const QString &s : sourceColumns) {
        const QString name = s.trimmed();
        if (name.isEmpty())
            continue;
        // The result is the header as it stands in the list, untrimmed, so the caller can find it
        // there again.
        if (name.compare(contactColumn, Qt::CaseInsensitive) == 0 || (!keyword.isEmpty() && keyword.contains(name)))
            return s;
    }
    return {};
}

QString FixedFormatField(const QString &header)
{
    const QString h = header.trimmed();
    if (h.isEmpty())
        return {};
    // a solar-birthday header keeps its meaning; the rest of the birthday
    // headers are taken as the lunar one
    if (u"阳历生日"_s.contains(h) && !u"阴历生日"_s.contains(h))
        return u"阳历生日"_s;
    // The order of the rows matters, since the first text that contains the header wins: "名" lies
    // in the group text as well as in the name text and so means 类别, and "邮" means 邮政编码 rather
    // than 联系邮箱.
    static const QList<std::pair<QString, QString>> keywords = {
        {u"手机号码"_s, u"手机号码"_s},         {u"组别组名分类类别"_s, u"类别"_s}, {u"姓名名称名字"_s, u"姓名"_s},
        {u"备注"_s, u"备注信息"_s},             {u"阴历生日阳历生日"_s, u"阴历生日"_s}, {u"单位"_s, u"单位"_s},
        {u"职务职位"_s, u"职务"_s},             {u"昵称小名"_s, u"昵称"_s},     {u"固定电话固话"_s, u"固定电话"_s},
        {u"邮政编码邮编"_s, u"邮政编码"_s},     {u"传真"_s, u"办公传真"_s},     {u"邮箱"_s, u"联系邮箱"_s},
        {u"联系地址住址"_s, u"联系地址"_s},
    };
    // a header of a column's own name means that column ("备注信息" is
    // longer than its keyword text "备注", as a list exported here has it)
    for (const auto &[text, field] : keywords)
        if (field.compare(h, Qt::CaseInsensitive) == 0)
            return field;
    for (const auto &[text, field] : keywords)
        if (text.contains(h))
            return field;
    return {};
}

QList<std::pair<QString, int>> FixedFormatColumns(const QStringList &headers)
{
    QList<std::pair<QString, int>> map;
    for (int c = 0; c < headers.size(); ++c) {
        const QString field = FixedFormatField(headers.at(c));
        if (field.isEmpty())
            continue;
        // A repeated field keeps its first position in the list and only its index moves: the
        // headers "手机", "姓名", "手机号码" give 手机号码 with 2, then 姓名 with 1.
        auto it = std::find_if(map.begin(), map.end(), [&](const auto &p) { return p.first == field; });
        if (it != map.end())
            it->second = c;
        else
            map.append({field, c});
    }
    return map;
}

// The plan is first turned into one fixed statement head and a fixed tail of constant values; then
// each row adds only its own cells between them. A plan that lacks a number column or a group is
// refused before the transaction starts.
ImportResult ImportRows(db::TDBDatabaseAccess &access, const db::SheetTable &rows, const ImportPlan &plan,
                        const ImportProgress &progress)
{
    int mobile = -1, group = -1;
    QStringList columns;
    QList<int> sources;
    for (const auto &[column, source] : plan.Map) {
        // A negative index marks a contact column that has no source column.
        if (source < 0)
            continue;
        if (column == u"手机号码"_s)
            mobile = source;
        if (column == u"类别"_s) {
            // With a target group the sheet's group column is left out of the statement, and group
            // stays -1. That makes groupFixed true below, and 类别 is filled as a constant instead.
            if (!plan.TargetGroup.isEmpty())
                continue;
            group = source;
        }
        columns.append(column);
        sources.append(source);
    }
    if (mobile < 0)
        throw std::runtime_error("no number column");
    const bool groupFixed = group < 0;
    const QString fixedGroup = !plan.TargetGroup.trimmed().isEmpty() ? plan.TargetGroup.trimmed() : plan.FallbackGroup;
    if (groupFixed && fixedGroup.isEmpty())
        throw std::runtime_error("no group");
    const QString today = QDate::currentDate().toString(u"yyyy-MM-dd"_s);
    const QString now = QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);
    QStringList constants;
    QString constantValues;
    // Adds a column with the same value for every row, unless the plan already maps it: the
    // sheet's value then wins and the column is not named twice. The leading comma is right
    // because the number column is certain to be mapped, so a value always stands before it.
    auto constant = [&](const QString &column, const QString &value) {
        if (columns.contains(column))
            return;
        constants.append(column);
        constantValues += u", "_s + Q(value);
    };
    constant(u"录入时间"_s, today);
    constant(u"修改时间"_s, now);
    if (groupFixed)
        constant(u"类别"_s, fixedGroup);
    // a custom column may be named like an SQL word: every name bracketed
    QStringList names;
    // The names must keep the order of the values: the mapped columns first, as in sources, then
    // the constants, as in constantValues.
    for (const QString &c : columns + constants)
        names.append(db::BracketedName(c));
    const QString head = u"insert into 名片信息表("_s + names.join(u',') + u") values("_s;
    // With the parent "客户", a cell "北京" is stored as "客户\北京".
    const QString parent = plan.ParentGroup.trimmed().isEmpty() ? QString() : plan.ParentGroup.trimmed() + u'\\';

    ImportResult result;
    Transaction transaction(access);
    QString sql;
    for (int r = 0; r < rows.size(); ++r) {
        const db::SheetTable::Row row = rows.at(r);
        // This test comes before the one for the group, so a row that lacks both is counted once,
        // under NoNumber.
        if (row.value(mobile).trimmed().isEmpty()) {
            // a row of nothing at all is no row left out
            bool some = false;
            // The search stops at the first cell with text; the flag then adds 1 or 0 to the
            // count.
            for (qsizetype c = 0; c < row.filled() && !some; ++c)
                some = !row.textOf(c).toString().trimmed().isEmpty();
            result.NoNumber += some;
            continue;
        }
        if (!groupFixed && !plan.KeepEmptyGroup && row.value(group).trimmed().isEmpty()) {
            ++result.NoGroup;
            continue;
        }
        sql = head;
        for (int i = 0; i < sources.size(); ++i) {
            QString value = row.value(sources.at(i));
            // An empty group cell gets no parent in front, or the row would land in a group named
            // "客户\" with nothing after the separator.
            if (sources.at(i) == group && !groupFixed && !value.trimmed().isEmpty())
                value = parent + value.trimmed();
            // A mobile number is kept as read ("+86 138 0000 0005" is
            // 13800000005), so that one number is one contact number and
            // its duplicates are found; anything else stays as written.
            if (columns.at(i) == u"手机号码"_s) {
                const QString number = NormalizeMobile(value);
                if (!number.isEmpty())
                    value = number;
            }
            if (i)
                sql += u',';
            sql += Q(value);
        }
        sql += constantValues;
        sql += u')';
        access.ExecuteNonQuery(sql);
        // The count is raised after the comparison, so the id is read once, right after the first
        // insert.
        if (result.Inserted++ == 0)
            result.First = maxId(access);
        // Reports at rows 0, 1024, 2048 and so on, but a skipped row never gets here, so a step
        // may be missed. The closing call after the commit gives the full row count in any case.
        if (progress && (r & 1023) == 0)
            progress(r);
    }
    // Read before the commit, while the write lock is still held; afterwards another connection
    // could add a row and push Last beyond this import.
    if (result.Inserted)
        result.Last = maxId(access);
    transaction.Commit();
    if (progress)
        progress(int(rows.size()));
    // Looks at the groups of all contacts in the table, so NewGroups may include some that this
    // import did not bring.
    result.NewGroups = AddMissingGroups(access);
    return result;
}

int AddMissingGroups(db::TDBDatabaseAccess &access)
{
    QStringList used, known;
    access.ReadColumns(u"select distinct 类别 from 名片信息表 where not 类别 = ''"_s, {&used});
    access.ReadColumns(u"select 常量取值 from 常量信息表 where 隶属目录 = '类别'"_s, {&known});
    ExpandPathList(used);
    // Groups are compared in lower case, so "VIP" is not added when the list has "vip". Each path
    // added goes into the set too, which keeps two spellings among the contacts from both being
    // inserted.
    QSet<QString> have;
    for (const QString &k : std::as_const(known))
        have.insert(k.toLower());
    int added = 0;
    for (const QString &p : std::as_const(used)) {
        if (p.isEmpty() || have.contains(p.toLower()))
            continue;
        added += access.ExecuteNonQuery(u"insert into 常量信息表(隶属目录, 常量取值) values('类别', "_s + Q(p) + u')');
        have.insert(p.toLower());
    }
    // The order is taken from the row's own id, which exists only after the insert. The condition
    // leaves groups that already have a place where they are.
    if (added)
        access.ExecuteNonQuery(u"update 常量信息表 set 排列次序 = 记录编号 where 排列次序 = 0 and 隶属目录 = '类别'"_s);
    return added;
}

QList<InvalidNumber> FindInvalidNumbers(db::TDBDatabaseAccess &access, const ImportResult &import)
{
    QList<InvalidNumber> invalid;
    if (import.Inserted == 0)
        return invalid;
    // Both ends belong to the range. Rows of it that were deleted meanwhile are simply not
    // returned.
    const qint64 low = import.First, high = import.Last;
    QStringList id, number;
    access.ReadColumns(u"select 记录编号, 手机号码 from 名片信息表 where 记录编号 >= %1 and 记录编号 <= %2 order by 记录编号"_s
                           .arg(low)
                           .arg(high),
                       {&id, &number});
    for (int i = 0; i < id.size(); ++i) {
        const qint64 n = id.at(i).toLongLong();
        // The same test as in ImportRows, where such a number was stored as written; the user
        // therefore sees the text of the file.
        if (NormalizeMobile(number.at(i)).isEmpty())
            invalid.append({n, number.at(i)});
    }
    return invalid;
}

// First and Last stay as the insert set them: if ids 101 to 110 came in and three were deleted
// since, the count is 7.
int KeptRows(db::TDBDatabaseAccess &access, const ImportResult &import)
{
    if (import.Inserted == 0)
        return 0;
    QStringList count;
    access.ReadColumns(u"select count(*) from 名片信息表 where 记录编号 >= %1 and 记录编号 <= %2"_s.arg(import.First).arg(
                           import.Last),
                       {&count});
    return count.value(0).toInt();
}

int DistinctRows(db::TDBDatabaseAccess &access, const ImportResult &import)
{
    if (import.Inserted == 0)
        return 0;
    QStringList numbers, groups;
    access.ReadColumns(u"select 手机号码, 类别 from 名片信息表 where 记录编号 >= %1 and 记录编号 <= %2"_s.arg(import.First).arg(
                           import.Last),
                       {&numbers, &groups});
    // One number in two groups counts as two. Three rows holding a number twice in group A and
    // once in group B give 2, so one row is a repeat.
    QSet<std::pair<QString, QString>> distinct;
    for (qsizetype i = 0; i < numbers.size(); ++i)
        distinct.insert({numbers.at(i), groups.value(i)});
    return int(distinct.size());
}

// The rows go in one transaction, by id, so a number that other contacts share is untouched there.
// A row already gone adds nothing to the result.
int DeleteRows(db::TDBDatabaseAccess &access, const QList<InvalidNumber> &rows)
{
    int deleted = 0;
    Transaction transaction(access);
    for (const InvalidNumber &r : rows)
        deleted += access.ExecuteNonQuery(u"delete from 名片信息表 where 记录编号 = "_s + QString::number(r.Id));
    transaction.Commit();
    return deleted;
}

LoadedCounts CountsOfSave(const SavedNumbers &saved, int repeats)
{
    // the rows of this save the sweep took are the numbers the group held
    const int inGroup = saved.Read - saved.Added;
    // With 10 read, 10 written, 7 added and 5 removed, 3 were in the group already. Those 3
    // account for 3 of the 5 removed, which leaves 2 older duplicates as Swept.
    return {saved.Added, inGroup, repeats, saved.Removed - (saved.Written - saved.Added)};
}

QString FileNumbersTaken(const LoadedCounts &counts, const MobileReading &reading, bool named)
{
    compose::LeftOut leftOut = compose::RefusedEntries(reading.refused);
    // Only the list of writings is emptied.
    if (!named)
        leftOut.named.clear();
    leftOut.repeated = counts.Repeated;
    leftOut.inGroup = counts.InGroup;
    QString text = compose::LoadedLine(counts.Added, leftOut);
    // The separator follows the layout: a new line below the named numbers, a comma where all must
    // stay on one line.
    if (counts.Swept > 0)
        text += (named ? u"\n"_s : u","_s) + u"另删除了通讯录中原有的%1个重复号码"_s.arg(counts.Swept);
    return text;
}

} // namespace vq::cards
