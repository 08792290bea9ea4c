// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AdoHelper.h"
#include "db_Base.h"

namespace vq::db {

// The engine over one connection of the ADO-like layer: Access databases,
// workbooks and text folders, chosen by the "conn" connection string.
class TDBAdoEngine : public TDBEngine
{
public:
    TDBAdoEngine();
    ~TDBAdoEngine() override;

    void Open(const QStringList &info) override;
    int ExecuteNonQuery(const QString &sql) override;
    int ExecuteQuery(const QString &sql, const TDBQueryNotify &notify = {}, void *sender = nullptr) override;
    int GetLastRowId(const QString &table) override;
    void Close() override;
    void LoadTables(const QStringList &types, const QList<QStringList *> &lists) override;
    void GetTableFields(const QString &table, QStringList &list) override;
    void GetTableIndexes(const QString &table, QStringList &names, QStringList &columns) override;
    bool GetTablePrimaryKey(const QString &table, QString &pkColumn, QString &pkName) override;
    void GetTables(const QString &type, QStringList &list) override;
    QString StrJoinOp() const override;
    QString StrLengthFunc() const override;
    QString StrSubstrFunc() const override;
    bool Invoke(const QString &action, QStringList &args) override;
    int InsertRows(const QString &table, const QStringList &columns, const QList<QVariantList> &rows) override;
    QString ClassName() const override { return QStringLiteral("TDBAdoEngine"); }

    // The connection (nullptr before Open or after Close).
    AdoConnection *Connection() const { return m_connection.get(); }

protected:
    AdoConnection &connection() const;
    void schemaListing(const QString &filter, int kind, const QList<QStringList *> &lists,
                       const QStringList &columns, const QString &table = {});

    std::unique_ptr<AdoConnection> m_connection;
};

// The Access files' engine: the ADO engine with the maintenance actions
// "Compact" and "Encrypt".
class TDBAccessEngine : public TDBAdoEngine
{
public:
    bool Invoke(const QString &action, QStringList &args) override;
    QString ClassName() const override { return QStringLiteral("TDBAccessEngine"); }

private:
    void compact(QStringList &args, bool encrypt);
};

// The Access file creator: ADOX create with the info's "conn". True on
// success; failures (an existing file, a missing folder) raise EDBError.
bool AccessFileCreator(const QStringList &info);

// The OLE DB connection string of an Access file, as the program writes it.
QString AccessConnectionString(const QString &fileName, const QString &password = {}, bool ace = false);

// An outside table as a statement names it: `source` the kind of source
// ("Text", "Excel 8.0;HDR=YES"), `database` its folder or workbook, `table`
// the file or sheet. The path is quoted (its quotes doubled) and every "]"
// doubled, so a folder or file named with "]", "[", "'", ";" or '"' stays
// one name: "[Text;Database=\"D:/备份[2024]]\"].[查询结果.txt]".
QString OutsideTable(const QString &source, const QString &database, const QString &table);

// Registers "ado", ".mdb", ".xls", ".xlsx" and the Access file creator.
void RegisterAdoEngines();

} // namespace vq::db
