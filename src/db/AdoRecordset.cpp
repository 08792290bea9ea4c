// SPDX-License-Identifier: GPL-3.0-or-later
#include "AdoHelper.h"
#include "SqliteErrors.h"

#include "db_Base.h"

#include <sqlite3.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace vq::db {

namespace {

// The type follows the storage class of this cell, not the declared type of the column, so one
// column can give an integer in one row and text in the next. Null becomes an invalid QVariant.
// Text is taken by its byte length, so an embedded zero character does not cut it short.
QVariant columnValue(sqlite3_stmt *stmt, int i)
{
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, i));
    case SQLITE_NULL:
        return {};
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, i)),
                                   sqlite3_column_bytes(stmt, i)));
    default:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)),
                                          sqlite3_column_bytes(stmt, i)));
    }
}

// The message is read from the connection behind the statement, so the statement must not be
// finalized before this call. The record set still owns it and finalizes it in Close.
[[noreturn]] void stepFailed(sqlite3_stmt *stmt)
{
    throw EDBError(SqliteErrorText(sqlite3_db_handle(stmt)));
}

} // namespace

QString adoValueText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (value.typeId() == QMetaType::Double) {
        const double d = value.toDouble();
        // Whole reals print without a fraction or exponent: 3.0 gives "3". The bound is tested
        // before the cast, which keeps the value well inside qint64. From 1e15 on the general
        // format takes over, so 1e15 itself gives "1e+15".
        if (d == std::floor(d) && std::fabs(d) < 1e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }
    if (value.typeId() == QMetaType::QByteArray)
        return QString::fromLatin1(value.toByteArray());
    return value.toString();
}

// Takes over the statement, which the caller has already stepped once; hasRow tells whether that
// step gave a row. With an owner the set enters its m_live list, so that the connection can detach
// it before a write.
std::unique_ptr<AdoRecordset> AdoRecordset::fromStatement(sqlite3_stmt *stmt, bool hasRow, AdoConnection *owner)
{
    std::unique_ptr<AdoRecordset> rs(new AdoRecordset);
    rs->m_stmt = stmt;
    rs->m_stepped = hasRow;
    rs->m_owner = owner;
    if (owner)
        owner->m_live.append(rs.get());
    const int n = sqlite3_column_count(stmt);
    for (int i = 0; i < n; ++i)
        rs->m_fields.append(QString::fromUtf8(sqlite3_column_name(stmt, i)));
    return rs;
}

std::unique_ptr<AdoRecordset> AdoRecordset::fromRows(const QStringList &fields, QList<QVariantList> rows)
{
    std::unique_ptr<AdoRecordset> rs(new AdoRecordset);
    rs->m_fields = fields;
    rs->m_all = std::move(rows);
    rs->m_materialized = true;
    // m_visible starts as the identity list, since every reader goes through it even when no
    // filter is set.
    for (int i = 0; i < rs->m_all.size(); ++i)
        rs->m_visible.append(i);
    return rs;
}

AdoRecordset::~AdoRecordset()
{
    Close();
}

void AdoRecordset::detach()
{
    if (m_materialized || !m_stmt)
        return;
    // the rows still to come, read on from the current one
    QList<QVariantList> rest;
    const int n = int(m_fields.size());
    // The current row is already in the statement, so it is read before the next step. A set
    // standing on row 3 of 5 keeps rows 3, 4 and 5, and position 0 is then row 3, so the caller's
    // place does not change.
    bool row = m_stepped;
    while (row) {
        QVariantList values;
        values.reserve(n);
        for (int i = 0; i < n; ++i)
            values.append(columnValue(m_stmt, i));
        rest.append(values);
        const int rc = sqlite3_step(m_stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            stepFailed(m_stmt);
        row = rc == SQLITE_ROW;
    }
    sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
    // The set takes itself out of the owner's list here, so code walking m_live must allow for the
    // list shrinking under it.
    if (m_owner)
        m_owner->m_live.removeAll(this);
    m_owner = nullptr;
    // rows already passed are not read again; MoveFirst starts at the first kept row
    m_all = std::move(rest);
    m_materialized = true;
    m_visible.clear();
    for (int i = 0; i < m_all.size(); ++i)
        m_visible.append(i);
    m_pos = 0;
}

// Unlike detach, this starts the statement again and reads from the first row, so a filter also
// covers rows the caller has already passed.
void AdoRecordset::materialize()
{
    if (m_materialized)
        return;
    if (m_owner)
        m_owner->m_live.removeAll(this);
    m_owner = nullptr;
    sqlite3_reset(m_stmt);
    const int n = int(m_fields.size());
    for (;;) {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            stepFailed(m_stmt);
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row.append(columnValue(m_stmt, i));
        m_all.append(row);
    }
    sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
    m_materialized = true;
    m_visible.clear();
    for (int i = 0; i < m_all.size(); ++i)
        m_visible.append(i);
    m_pos = 0;
}

bool AdoRecordset::Eof() const
{
    if (!m_open)
        throw EDBError(u"记录集已经关闭"_s);
    // m_stepped is false once a step has answered SQLITE_DONE, or when the statement had no row to
    // begin with.
    if (!m_materialized)
        return !m_stepped;
    return m_pos >= m_visible.size();
}

bool AdoRecordset::Bof() const
{
    if (!m_open)
        throw EDBError(u"记录集已经关闭"_s);
    if (!m_materialized)
        return !m_stepped;
    return m_visible.isEmpty();
}

void AdoRecordset::MoveFirst()
{
    if (!m_open)
        throw EDBError(u"记录集已经关闭"_s);
    if (m_materialized) {
        m_pos = 0;
        return;
    }
    // A live set goes back by running its query again from the start. A detached set only returns
    // to the first row it kept.
    sqlite3_reset(m_stmt);
    const int rc = sqlite3_step(m_stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        stepFailed(m_stmt);
    m_stepped = rc == SQLITE_ROW;
}

void AdoRecordset::MoveNext()
{
    // Eof also raises for a closed set, so no separate check is needed before the statement or the
    // row list is touched.
    if (Eof())
        throw EDBError(u"BOF 或 EOF 中有一个是“真”，或者当前记录已被删除"_s);
    if (m_materialized) {
        ++m_pos;
        return;
    }
    const int rc = sqlite3_step(m_stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        stepFailed(m_stmt);
    m_stepped = rc == SQLITE_ROW;
}

int AdoRecordset::FieldCount() const
{
    return int(m_fields.size());
}

QString AdoRecordset::FieldName(int index) const
{
    return m_fields.value(index);
}

// When two fields share a name the first one wins; the later one can be reached by index only.
int AdoRecordset::FieldIndex(const QString &name) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariant AdoRecordset::Value(int index) const
{
    if (Eof())
        throw EDBError(u"BOF 或 EOF 中有一个是“真”，或者当前记录已被删除"_s);
    if (index < 0 || index >= m_fields.size())
        throw EDBError(u"在对应所需名称或序数的集合中，未找到项目: %1"_s.arg(index));
    // The position counts visible rows, not stored ones. If a filter left the stored rows 1 and 4,
    // position 1 reads stored row 4.
    if (m_materialized)
        return m_all.at(m_visible.at(m_pos)).at(index);
    return columnValue(m_stmt, index);
}

QVariant AdoRecordset::Value(const QString &name) const
{
    const int i = FieldIndex(name);
    if (i < 0)
        throw EDBError(u"在对应所需名称或序数的集合中，未找到项目: "_s + name);
    return Value(i);
}

QString AdoRecordset::Text(int index) const
{
    // Rows in memory and every case that must raise go through Value, so the direct read below
    // meets only an open set with a current row and a valid index.
    if (m_materialized || !m_open || !m_stepped || index < 0 || index >= m_fields.size())
        return adoValueText(Value(index)); // and its checks
    // A live row: the cell's text straight from the statement, as
    // adoValueText would give its value. The cell is read through its value
    // object, which takes the connection's lock once instead of per call;
    // the connection belongs to this thread alone.
    sqlite3_value *cell = sqlite3_column_value(m_stmt, index);
    switch (sqlite3_value_type(cell)) {
    case SQLITE_INTEGER:
        return QString::number(sqlite3_value_int64(cell));
    case SQLITE_NULL:
        return {};
    case SQLITE_TEXT: {
        const char *text = reinterpret_cast<const char *>(sqlite3_value_text(cell));
        return QString::fromUtf8(text, sqlite3_value_bytes(cell));
    }
    default:
        return adoValueText(columnValue(m_stmt, index));
    }
}

QString AdoRecordset::Text(const QString &name) const
{
    return adoValueText(Value(name));
}

// All conditions are parsed before m_visible is touched, so an invalid filter raises with the
// former selection in place. The text NAME = 'O''Brien' AND ID = 3 gives two conditions: NAME with
// O'Brien, and ID with 3.
void AdoRecordset::SetFilter(const QString &filter)
{
    if (!m_open)
        throw EDBError(u"记录集已经关闭"_s);
    materialize();
    QList<std::pair<int, QString>> conditions;
    const QString trimmed = filter.trimmed();
    if (!trimmed.isEmpty()) {
        // FIELD = 'value' [AND ...]; the value is an SQL literal
        int i = 0;
        const int n = int(trimmed.size());
        while (i < n) {
            const int eq = int(trimmed.indexOf(u'=', i));
            if (eq < 0)
                throw EDBError(u"筛选条件无效: "_s + filter);
            const QString field = trimmed.mid(i, eq - i).trimmed();
            int j = eq + 1;
            while (j < n && trimmed.at(j).isSpace())
                ++j;
            QString value;
            if (j < n && trimmed.at(j) == u'\'') {
                ++j;
                while (j < n) {
                    if (trimmed.at(j) == u'\'') {
                        // A doubled quote inside the literal stands for one quote; a single one
                        // ends the value.
                        if (j + 1 < n && trimmed.at(j + 1) == u'\'') {
                            value += u'\'';
                            j += 2;
                            continue;
                        }
                        break;
                    }
                    value += trimmed.at(j++);
                }
                ++j;
            } else {
                // A value without quotes runs to the next space or to the end of the text, so it
                // cannot contain spaces.
                const int end = int(trimmed.indexOf(u' ', j));
                value = trimmed.mid(j, end < 0 ? -1 : end - j);
                j = end < 0 ? n : end;
            }
            const int index = FieldIndex(field);
            if (index < 0)
                throw EDBError(u"筛选条件无效: "_s + filter);
            conditions.append({index, value});
            while (j < n && trimmed.at(j).isSpace())
                ++j;
            // After a value only the end of the text or AND, in either case of letters, is
            // accepted.
            if (j < n) {
                if (trimmed.mid(j, 3).compare(u"and", Qt::CaseInsensitive) != 0)
                    throw EDBError(u"筛选条件无效: "_s + filter);
                j += 3;
            }
            i = j;
        }
    }
    // The selection is built again from all stored rows, so a new filter replaces the former one
    // instead of narrowing it. Without conditions every row is kept.
    m_visible.clear();
    for (int r = 0; r < m_all.size(); ++r) {
        bool keep = true;
        for (const auto &[index, value] : std::as_const(conditions)) {
            // Both sides are compared as text: a stored 3.0 matches '3', and Null matches the
            // empty value.
            if (adoValueText(m_all.at(r).at(index)).compare(value, Qt::CaseInsensitive) != 0) {
                keep = false;
                break;
            }
        }
        if (keep)
            m_visible.append(r);
    }
    m_pos = 0;
}

// May be called more than once, as the destructor calls it again. The set leaves the owner's list
// before its statement goes, so the connection keeps no pointer to a closed set.
void AdoRecordset::Close()
{
    if (m_owner)
        m_owner->m_live.removeAll(this);
    m_owner = nullptr;
    if (m_stmt) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
    m_open = false;
}

int AdoRecordset::State() const
{
    return m_open ? adStateOpen : adStateClosed;
}

} // namespace vq::db
