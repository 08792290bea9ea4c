// SPDX-License-Identifier: GPL-3.0-or-later
// Table and index definitions of the Access dialect.
#include "AccessSqlParser.h"

using namespace Qt::StringLiterals;

namespace vq::db::accesssql {

namespace {

// Translates Access table and index statements to SQLite, reading tokens forward and leaving the
// result in m_out. What SQLite can run directly becomes a finished statement in m_out.sql; other
// changes are described by a kind, a table, a column and a definition for the caller to carry out.
// columnDefinition() serves both CREATE TABLE and ALTER TABLE, and its callers search the returned
// text for PRIMARY KEY, UNIQUE, NOT NULL and a trailing counter marker. The exact spelling of
// these pieces is therefore a contract between the methods.
bool isAttributeWord(const Token &t)
{
    static const QStringList words = {u"not"_s,        u"null"_s, u"primary"_s, u"default"_s, u"unique"_s,
                                      u"constraint"_s, u"with"_s, u"references"_s};
    if (t.type != TokenType::Ident)
        return false;
    return words.contains(t.value.toLower());
}

} // namespace

// One column: name (unless nameGiven is false and the name was read before),
// type, attributes. Returns the SQLite definition.
QString Parser::columnDefinition(bool *hasAttributes, QString *columnName, bool nameGiven)
{
    if (nameGiven) {
        const Token n = next();
        if (!n.isName())
            error(u"缺少字段名"_s);
        *columnName = n.value;
    }
    QString typeName;
    QStringList typeArgs;
    // The type may be missing, as in "alter column X not null"; testing for attribute words keeps
    // "not" from being taken as a type name.
    if (peek().type == TokenType::Ident && !isAttributeWord(peek())) {
        typeName = next().value;
        // two-word types: "double precision", "long binary"
        if (peek().type == TokenType::Ident && !isAttributeWord(peek()))
            typeName += next().value;
        // Size arguments are collected as raw token text, so "(10, 2)" becomes the list "10", "2"
        // for mapColumnType().
        if (acceptOp(u"(")) {
            do {
                typeArgs.append(next().value);
            } while (acceptOp(u","));
            expectOp(u")");
        }
    }
    const ColumnType type = mapColumnType(typeName, typeArgs);
    bool primary = false;
    bool notNull = false;
    bool unique = false;
    QString defaultValue;
    *hasAttributes = false;
    // Attributes may come in any order; the loop ends at the first token that is none of them,
    // usually the comma or parenthesis the caller expects. A constraint name or an empty default
    // does not by itself count as an attribute.
    for (;;) {
        if (acceptWord(u"not")) {
            expectWord(u"null");
            notNull = true;
        } else if (acceptWord(u"null")) {
        } else if (acceptWord(u"primary")) {
            expectWord(u"key");
            primary = true;
        } else if (acceptWord(u"unique")) {
            unique = true;
        } else if (acceptWord(u"constraint")) {
            next(); // its name
            continue;
        } else if (acceptWord(u"default")) {
            // "default" followed by nothing (an empty default literal) sets none
            if (atEnd() || peek().isOp(u",") || peek().isOp(u")"))
                continue;
            // unaryExpr() reads one signed operand and leaves the attributes after it to the loop.
            const Expr e = unaryExpr();
            // SQLite wants a default that is an expression in parentheses. 0 stays "DEFAULT 0",
            // while now() is translated to acc_now(), contains a parenthesis and becomes "DEFAULT
            // (acc_now())".
            const bool literal = e.kind != Expr::Unknown && !e.sql.contains(u'(');
            defaultValue = literal ? e.sql : u"("_s + e.sql + u')';
        } else if (acceptWord(u"with")) {
            next(); // "with compression", "with comp"
        } else if (acceptWord(u"references")) {
            // The referenced table and its column list are read past and leave no trace in the
            // definition.
            name();
            if (acceptOp(u"(")) {
                while (!atEnd() && !acceptOp(u")"))
                    next();
            }
        } else {
            break;
        }
        *hasAttributes = true;
    }
    QString sql = quoteIdent(*columnName) + u' ' + type.sqlType;
    // SQLite accepts AUTOINCREMENT only on a column declared exactly INTEGER PRIMARY KEY, so the
    // mapped type is replaced here, not extended.
    if (type.counter && primary)
        sql = quoteIdent(*columnName) + u" INTEGER PRIMARY KEY AUTOINCREMENT"_s;
    else if (primary)
        sql += u" PRIMARY KEY"_s;
    if (notNull)
        sql += u" NOT NULL"_s;
    if (unique)
        sql += u" UNIQUE"_s;
    if (!defaultValue.isEmpty())
        sql += u" DEFAULT "_s + defaultValue;
    // The column's own collation gives case-blind comparison; cmpExpr() counts on it when it
    // compares two columns without adding COLLATE.
    if (type.text)
        sql += u" COLLATE NOCASE"_s;
    // A counter that is not declared as the key carries a marker comment for the caller. It has to
    // stay the last piece, because createTable() looks for it with endsWith() and cuts it off.
    if (type.counter && !primary)
        sql += u" /*counter*/"_s;
    return sql;
}

// Starts at the table name. Columns and table constraints are gathered in one list in source
// order, and a counter column may be turned into the key once the whole list is known.
void Parser::createTable()
{
    const Token table = next();
    if (!table.isName())
        error(u"缺少表名"_s);
    QStringList defs;
    bool havePrimary = false;
    int counterColumn = -1;
    if (acceptOp(u"(")) {
        do {
            if (peek().isWord(u"constraint") || peek().isWord(u"primary") || peek().isWord(u"unique")
                || peek().isWord(u"foreign")) {
                // A constraint's name is dropped; its content decides what is written.
                if (acceptWord(u"constraint"))
                    next();
                QString head;
                if (acceptWord(u"primary")) {
                    expectWord(u"key");
                    head = u"PRIMARY KEY"_s;
                    havePrimary = true;
                } else if (acceptWord(u"unique")) {
                    head = u"UNIQUE"_s;
                } else {
                    // foreign keys are not enforced by the program's databases
                    while (!atEnd() && !peek().isOp(u",") && !peek().isOp(u")")) {
                        // A parenthesised group is skipped whole, so the comma inside "foreign key
                        // (a, b)" does not end the constraint.
                        if (acceptOp(u"(")) {
                            while (!atEnd() && !acceptOp(u")"))
                                next();
                        } else {
                            next();
                        }
                    }
                    // In a do-while loop, continue jumps to the acceptOp() test, which consumes
                    // the comma before the next definition.
                    continue;
                }
                expectOp(u"(");
                QStringList cols;
                do {
                    cols.append(name());
                    // Sort directions inside a key are accepted and dropped.
                    acceptWord(u"asc");
                    acceptWord(u"desc");
                } while (acceptOp(u","));
                expectOp(u")");
                defs.append(head + u" ("_s + cols.join(u", "_s) + u')');
                continue;
            }
            bool attrs = false;
            QString column;
            QString def = columnDefinition(&attrs, &column, true);
            // A key declared on a column blocks the counter promotion below just as a table-level
            // key does, since SQLite allows one primary key per table.
            if (def.contains(u" PRIMARY KEY"_s))
                havePrimary = true;
            if (def.endsWith(u" /*counter*/"_s)) {
                // 12 is the length of the marker including its leading space.
                def.chop(12);
                // The size before the append is the index this column is about to get; the first
                // counter wins.
                if (counterColumn < 0)
                    counterColumn = int(defs.size());
            }
            defs.append(def);
        } while (acceptOp(u","));
        expectOp(u")");
    }
    if (counterColumn >= 0 && !havePrimary) {
        // SQLite numbers rows only through its integer primary key
        QString &def = defs[counterColumn];
        // Relies on the counter's type being written as INTEGER; 8 is the length of " INTEGER"
        // with its space. "ID INTEGER NOT NULL" becomes "ID INTEGER PRIMARY KEY AUTOINCREMENT NOT
        // NULL".
        const qsizetype sp = def.indexOf(u" INTEGER"_s);
        def = def.left(sp) + u" INTEGER PRIMARY KEY AUTOINCREMENT"_s + def.mid(sp + 8);
    }
    m_out.sql = u"CREATE TABLE "_s + quoteIdent(table.value) + u" ("_s + defs.join(u", "_s) + u')';
}

// The caller says whether UNIQUE was given; "with primary" turns it on as well, so a primary index
// is created as a unique one. Other options are read to the end of the statement and dropped.
void Parser::createIndex(bool unique)
{
    const Token index = next();
    if (!index.isName())
        error(u"缺少索引名"_s);
    expectWord(u"on");
    const Token table = next();
    if (!table.isName())
        error(u"缺少表名"_s);
    expectOp(u"(");
    QStringList cols;
    do {
        QString col = name();
        if (acceptWord(u"desc"))
            col += u" DESC"_s;
        else if (acceptWord(u"asc"))
            col += u" ASC"_s;
        cols.append(col);
    } while (acceptOp(u","));
    expectOp(u")");
    if (acceptWord(u"with")) {
        if (acceptWord(u"primary"))
            unique = true;
        else
            while (!atEnd())
                next(); // "disallow null", "ignore null"
    }
    // Index names share one namespace per SQLite database, so the physical name is built from the
    // table and the index together.
    m_out.sql = u"CREATE %1INDEX %2 ON %3 (%4)"_s.arg(unique ? u"UNIQUE "_s : QString(),
                                                      quoteIdent(physicalIndexName(table.value, index.value)),
                                                      quoteIdent(table.value), cols.join(u", "_s));
}

void Parser::dropStatement()
{
    expectWord(u"drop");
    if (acceptWord(u"table")) {
        m_out.sql = u"DROP TABLE "_s + name();
        return;
    }
    if (acceptWord(u"index")) {
        const Token index = next();
        if (!index.isName())
            error(u"缺少索引名"_s);
        // No SQL is written for an index: the physical name depends on the table, which the
        // statement may omit. The names go out with the DropIndex kind instead.
        m_out.indexName = index.value;
        if (acceptWord(u"on")) {
            const Token table = next();
            if (!table.isName())
                error(u"缺少表名"_s);
            m_out.table = table.value;
        }
        m_out.kind = Translation::DropIndex;
        return;
    }
    if (acceptWord(u"view")) {
        m_out.sql = u"DROP VIEW "_s + name();
        return;
    }
    error(u"不支持的 DROP 语句"_s);
}

// For an AlterRebuild result m_out.sql holds the word "add", "drop" or "alter", not a statement to
// run.
void Parser::alterTable()
{
    expectWord(u"alter");
    expectWord(u"table");
    const Token table = next();
    if (!table.isName())
        error(u"缺少表名"_s);
    m_out.table = table.value;
    if (acceptWord(u"add")) {
        if (peek().isWord(u"constraint") || peek().isWord(u"primary")) {
            error(u"不支持添加约束"_s);
        }
        acceptWord(u"column");
        bool attrs = false;
        QString column;
        QString def = columnDefinition(&attrs, &column, true);
        def.remove(u" /*counter*/"_s);
        // SQLite's ADD COLUMN refuses PRIMARY KEY and UNIQUE columns, so these go to a rebuild of
        // the table.
        if (def.contains(u" PRIMARY KEY"_s) || def.contains(u" UNIQUE"_s)) {
            m_out.kind = Translation::AlterRebuild;
            m_out.column = column;
            m_out.columnDef = def;
            m_out.columnDefHasAttributes = true;
            m_out.sql = u"add"_s;
            return;
        }
        if (def.contains(u" NOT NULL"_s) && !def.contains(u" DEFAULT "_s)) {
            // SQLite adds a not-null column to existing rows only with a value for them
            const bool text = def.contains(u"COLLATE NOCASE"_s);
            // "Age INTEGER NOT NULL" becomes "Age INTEGER NOT NULL DEFAULT 0"; a text column gets
            // '' instead.
            def.replace(u" NOT NULL"_s, text ? u" NOT NULL DEFAULT ''"_s : u" NOT NULL DEFAULT 0"_s);
        }
        m_out.sql = u"ALTER TABLE "_s + quoteIdent(table.value) + u" ADD COLUMN "_s + def;
        return;
    }
    if (acceptWord(u"drop")) {
        if (acceptWord(u"constraint")) {
            next();
            // Constraint names are not kept when tables are created, so there is nothing to drop
            // by name.
            m_out.kind = Translation::NoOp;
            return;
        }
        acceptWord(u"column");
        const Token col = next();
        if (!col.isName())
            error(u"缺少字段名"_s);
        m_out.kind = Translation::AlterRebuild;
        m_out.column = col.value;
        m_out.sql = u"drop"_s;
        return;
    }
    if (acceptWord(u"alter")) {
        acceptWord(u"column");
        const Token col = next();
        if (!col.isName())
            error(u"缺少字段名"_s);
        bool attrs = false;
        QString column = col.value;
        // The name is already consumed, so it is passed in and the definition starts at the type.
        QString def = columnDefinition(&attrs, &column, false);
        def.remove(u" /*counter*/"_s);
        m_out.kind = Translation::AlterRebuild;
        m_out.column = column;
        m_out.columnDef = def;
        // Tells a change of type alone from one that also states attributes.
        m_out.columnDefHasAttributes = attrs;
        m_out.sql = u"alter"_s;
        return;
    }
    error(u"不支持的 ALTER TABLE 语句"_s);
}

} // namespace vq::db::accesssql
