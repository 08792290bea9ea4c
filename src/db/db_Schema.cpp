// SPDX-License-Identifier: GPL-3.0-or-later
#include "db_Schema.h"

#include "AccessSqlLexer.h"

#include <QDebug>
#include <QRegularExpression>

#include <mutex>

using namespace Qt::StringLiterals;

namespace vq::db {

// Turns schema records and user input into pieces of SQL and parsed values: literals by field
// type, bracketed names, LIKE patterns and the split lines of pasted rows. Quoting and the
// reserved words come from the accesssql lexer, and the literals follow the Access dialect, with
// "#" around dates and True/False. The log list and the process-wide message handler are the
// shared, changing state, each behind its own mutex. Both release the lock before they call out.
QStringList TDBTable::ExtFieldNames() const
{
    QStringList names;
    const QStringList lines = ExtFields.get().split(QRegularExpression(u"\r\n|\r|\n"_s), Qt::SkipEmptyParts);
    for (const QString &line : lines)
        names.append(ExtFieldName(line));
    return names;
}

QStringList TDBTable::FieldNames() const
{
    QStringList names;
    for (const TDBTableField &field : Fields)
        names.append(field.Name);
    return names;
}

QString ExtFieldName(const QString &line)
{
    if (!line.startsWith(u'['))
        return line;
    // "[部门]" has four characters, so mid(1, 2) gives "部门"; "[部门" without its closing bracket has
    // three, and mid(1, 2) gives the same.
    return line.mid(1, line.size() - (line.endsWith(u']') ? 2 : 1));
}

// The pointer leads into Tables and stays valid only while that list is not changed.
const TDBTable *TDBDatabase::TableByName(const QString &name) const
{
    for (const TDBTable &table : Tables) {
        if (table.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &table;
    }
    return nullptr;
}

QString QuotedStr(const QString &text)
{
    return accesssql::quoteString(text);
}

QString BracketedName(const QString &name)
{
    return u'[' + name + u']';
}

bool IsReservedColumnName(const QString &name)
{
    static const QStringList rowKeys = {u"rowid"_s, u"oid"_s, u"_rowid_"_s};
    return accesssql::isReservedWord(name) || rowKeys.contains(name, Qt::CaseInsensitive);
}

QString LikeLiteral(const QString &text)
{
    QString pattern;
    pattern.reserve(text.size());
    for (const QChar c : text) {
        // "50%_a" becomes "50[%][_]a". A "]" needs no brackets, since outside a class it stands
        // for itself.
        if (c == u'[' || c == u'%' || c == u'_' || c == u'*' || c == u'?' || c == u'#')
            pattern += u'[' + QString(c) + u']';
        else
            pattern += c;
    }
    return pattern;
}

QString RecordIdLiteral(const QString &id)
{
    bool ok = false;
    // The conversion ignores blanks around the number, hence the trim: " 42 " gives 42. "12a", or
    // a number beyond 64 bits, fails and is quoted.
    id.toLongLong(&ok);
    return ok ? id.trimmed() : QuotedStr(id);
}

static bool startsWithAny(const QString &text, std::initializer_list<const char16_t *> prefixes,
                          Qt::CaseSensitivity cs)
{
    for (const char16_t *prefix : prefixes) {
        if (text.startsWith(QString::fromUtf16(prefix), cs))
            return true;
    }
    return false;
}

QString TDBTableHelper::GetValueByField(const TDBTableField &field, const QString &value)
{
    const QString &type = field.Type_;
    // Types are matched by lower-case prefix, whereas IsDigit and IsDate ignore case. For
    // "integer" with the default "0", an empty value gives 0; for "date", 2024-01-05 gives
    // #2024-01-05#.
    if (startsWithAny(type, {u"integer", u"double", u"num", u"float", u"tinyint", u"currency"}, Qt::CaseSensitive))
        return value.isEmpty() ? field.Value : value;
    if (startsWithAny(type, {u"date", u"time", u"filetime"}, Qt::CaseSensitive))
        return value.isEmpty() ? field.Value : u'#' + value + u'#';
    // Any text but "是", the empty one included, gives False; the field's default is not consulted.
    if (type.startsWith(u"bool"_s))
        return value == u"是"_s ? u"True"_s : u"False"_s;
    return QuotedStr(value);
}

bool TDBTableHelper::IsDigit(const TDBTableField &field)
{
    return startsWithAny(field.Type_, {u"int", u"autoinc", u"double", u"num", u"float", u"tinyint"},
                         Qt::CaseInsensitive);
}

bool TDBTableHelper::IsDate(const TDBTableField &field)
{
    return startsWithAny(field.Type_, {u"date", u"time", u"filetime"}, Qt::CaseInsensitive);
}

const TDBTableField *TDBTableHelper::GetFieldByName(const TDBTable &table, const QString &name)
{
    for (const TDBTableField &field : table.Fields) {
        if (field.Name == name)
            return &field;
    }
    return nullptr;
}

QStringList SplitDelimitedLine(const QString &line, QChar delimiter)
{
    // Characters from code 1 to the blank separate values just as the
    // delimiter does; runs of them count as one separator.
    auto isBlank = [](QChar c) { return c.unicode() >= 1 && c.unicode() <= 32; };
    QStringList values;
    const qsizetype n = line.size();
    qsizetype i = 0;
    while (i < n && isBlank(line.at(i)))
        ++i;
    while (i < n) {
        QString value;
        if (line.at(i) == u'"') {
            ++i;
            while (i < n) {
                if (line.at(i) == u'"') {
                    // A doubled quote is tested before the closing one: "a ""b""" yields a "b".
                    // Without a closing quote the value runs to the end of the line.
                    if (i + 1 < n && line.at(i + 1) == u'"') {
                        value += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += line.at(i++);
            }
        } else {
            while (i < n && line.at(i) != delimiter && !isBlank(line.at(i)))
                value += line.at(i++);
        }
        values.append(value);
        // With a comma, "a,,b" gives a, an empty value and b. A tab counts as a blank and is
        // consumed here, so "a", two tabs and "b" give only two values; an empty value there must
        // be written as "".
        while (i < n && isBlank(line.at(i)))
            ++i;
        if (i < n && line.at(i) == delimiter) {
            ++i;
            while (i < n && isBlank(line.at(i)))
                ++i;
            // a delimiter that closes the line stands for one more, empty value
            if (i >= n && !isBlank(delimiter))
                values.append(QString());
        }
    }
    return values;
}

void TDBLogList::append(const QString &line)
{
    {
        // QMutex is not recursive, so a lineAdded that reads lines() would hang if this lock were
        // still held.
        QMutexLocker lock(&m_lock);
        m_lines.append(line);
    }
    // Outside the lock, callbacks of two threads may come in another order than their lines stand
    // in the list.
    if (lineAdded)
        lineAdded(line);
}

QStringList TDBLogList::lines() const
{
    QMutexLocker lock(&m_lock);
    return m_lines;
}

qsizetype TDBLogList::count() const
{
    QMutexLocker lock(&m_lock);
    return m_lines.size();
}

void TDBLogList::clear()
{
    QMutexLocker lock(&m_lock);
    m_lines.clear();
}

namespace {
std::mutex g_messageLock;
DBMessageHandler g_messageHandler;
} // namespace

DBMessageHandler SetDBMessageHandler(DBMessageHandler handler)
{
    std::lock_guard lock(g_messageLock);
    // The swap leaves the previous handler in the parameter, ready to be returned and later
    // restored.
    std::swap(g_messageHandler, handler);
    return handler;
}

bool HasDBMessageHandler()
{
    std::lock_guard lock(g_messageLock);
    return bool(g_messageHandler);
}

void ShowDBMessage(const QString &text, const QString &caption)
{
    DBMessageHandler handler;
    {
        std::lock_guard lock(g_messageLock);
        // Calls a copy, so the handler may itself install another. A thread holding such a copy
        // can still call a handler just replaced, so whatever it captures must outlive the
        // replacement.
        handler = g_messageHandler;
    }
    if (handler)
        handler(text, caption);
    else
        qWarning().noquote() << caption << text;
}

} // namespace vq::db
