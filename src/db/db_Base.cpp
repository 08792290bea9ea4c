// SPDX-License-Identifier: GPL-3.0-or-later
#include "db_Base.h"

#include "db_Ado.h"
#include "db_sqlite3.h"

#include <QFileInfo>

#include <utility>

using namespace Qt::StringLiterals;

namespace vq::db {

// Shared plumbing of the database engines: lookups in name=value lists, the plain-text insert
// statement, and two registries that map a name or extension to a routine making an engine or
// creating a file. FromFilename reduces a path to its extension and hands it to FromName, while
// NewDatabase picks a creator by the info's engine entry and passes it the whole list. Both
// registries fall back to their first entry for an unknown key, so the order of registration
// decides the default. RegisterEngines therefore has to run before the lookups, which until then
// give nullptr or false.
EDBError::EDBError(const QString &message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

std::optional<QString> findInfoValue(const QStringList &list, const QString &name)
{
    for (const QString &line : list) {
        const qsizetype eq = line.indexOf(u'=');
        // Only the first "=" splits the line, so a value may hold more of them:
        // "conn=Provider=x;Mode=y" gives "Provider=x;Mode=y". A line without "=" is passed over.
        if (eq >= 0 && QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return std::nullopt;
}

QString infoValue(const QStringList &list, const QString &name)
{
    return findInfoValue(list, name).value_or(QString());
}

void setInfoValue(QStringList &list, const QString &name, const QString &value)
{
    for (QString &line : list) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0 && QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0) {
            // Keeps the name as the line already spells it: setting "CONN" to b on "conn=a" gives
            // "conn=b".
            line = line.left(eq + 1) + value;
            return;
        }
    }
    list.append(name + u'=' + value);
}

namespace {

// Entries stay in a list because find falls back to the first one, so position carries meaning.
template<typename Routine>
struct Table
{
    QList<std::pair<QString, Routine>> entries;

    void add(const QString &name, Routine routine)
    {
        for (auto &entry : entries) {
            if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
                // Replaced in place, so registering the first name again leaves it the fallback.
                entry.second = std::move(routine);
                return;
            }
        }
        entries.append({name, std::move(routine)});
    }

    // The routine of the name, or of the first entry; nullptr when empty.
    const Routine *find(const QString &name) const
    {
        if (entries.isEmpty())
            return nullptr;
        for (const auto &entry : entries) {
            if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
                return &entry.second;
        }
        return &entries.first().second;
    }

    QStringList names() const
    {
        QStringList out;
        for (const auto &entry : entries)
            out.append(entry.first);
        return out;
    }
};

// Written only while the process starts, before other threads exist.
Table<TDBEngineFactory> &engineTable()
{
    // Built on the first call, so registration does not depend on the order in which static
    // objects are initialised.
    static Table<TDBEngineFactory> table;
    return table;
}

Table<TDBFileCreator> &fileEngineTable()
{
    static Table<TDBFileCreator> table;
    return table;
}

} // namespace

TDBEngine::~TDBEngine() = default;

int TDBEngine::InsertRows(const QString &table, const QStringList &columns, const QList<QVariantList> &rows)
{
    int total = 0;
    for (const QVariantList &row : rows)
        total += ExecuteNonQuery(InsertStatement(table, columns, row));
    return total;
}

QString InsertStatement(const QString &table, const QStringList &columns, const QVariantList &row)
{
    QStringList values;
    values.reserve(row.size());
    for (const QVariant &v : row) {
        // Text O'Neil becomes 'O''Neil', while the number 5 goes in bare.
        if (v.typeId() == QMetaType::QString)
            values.append(u'\'' + v.toString().replace(u'\'', u"''"_s) + u'\'');
        else
            values.append(QString::number(v.toLongLong()));
    }
    return u"insert into "_s + table + u'(' + columns.join(u", "_s) + u") values("_s + values.join(u", "_s) + u')';
}

void TDBEngine::AddEngine(const QString &name, TDBEngineFactory factory)
{
    engineTable().add(name, std::move(factory));
}

void TDBEngine::AddFileEngine(const QString &name, TDBFileCreator creator)
{
    fileEngineTable().add(name, std::move(creator));
}

std::unique_ptr<TDBEngine> TDBEngine::FromName(const QString &name)
{
    const TDBEngineFactory *factory = engineTable().find(name);
    // An entry may hold an empty std::function, and calling that would throw.
    if (!factory || !*factory)
        return nullptr;
    return (*factory)();
}

std::unique_ptr<TDBEngine> TDBEngine::FromFilename(const QString &fileName)
{
    const QString base = QFileInfo(fileName).fileName();
    // The folder is already gone, so its dots do not count: "D:/a.b/data.old.mdb" gives ".mdb".
    const qsizetype dot = base.lastIndexOf(u'.');
    return FromName(dot < 0 ? QString() : base.mid(dot));
}

bool TDBEngine::NewDatabase(const QStringList &info)
{
    const TDBFileCreator *creator = fileEngineTable().find(infoValue(info, QString::fromUtf16(DBINFO_ENGINE)));
    if (!creator || !*creator)
        return false;
    // The creator's own answer: a failed creation must not look like success.
    return (*creator)(info);
}

QStringList TDBEngine::EngineNames()
{
    return engineTable().names();
}

QStringList TDBEngine::FileEngineNames()
{
    return fileEngineTable().names();
}

void TDBEngine::ClearRegistry()
{
    engineTable().entries.clear();
    fileEngineTable().entries.clear();
}

void RegisterEngines()
{
    RegisterAdoEngines();
    RegisterSqlite3Engines();
}

} // namespace vq::db
