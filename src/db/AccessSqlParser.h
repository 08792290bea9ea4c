// SPDX-License-Identifier: GPL-3.0-or-later
// The recursive-descent reader behind accesssql::translate (private).
#pragma once

#include "AccessSqlLexer.h"
#include "AccessSqlTranslator.h"

#include <QHash>
#include <QSet>

namespace vq::db::accesssql {

class Parser
{
public:
    explicit Parser(const QString &sql);
    Translation run();

    struct Expr
    {
        enum Kind { Unknown, Text, Number };
        QString sql;
        Kind kind = Unknown;
        bool column = false; // a plain column reference
    };

private:
    // tokens
    const Token &peek(int ahead = 0) const;
    Token next();
    bool atEnd() const;
    bool acceptWord(QStringView word);
    void expectWord(QStringView word);
    bool acceptOp(QStringView op);
    void expectOp(QStringView op);
    [[noreturn]] void error(const QString &what) const;
    bool isKeyword(const Token &t) const;
    QString name(); // a bare or bracketed name, quoted for SQLite

    // expressions (AccessSqlExpr.cpp)
    Expr expr();
    Expr orExpr();
    Expr andExpr();
    Expr notExpr();
    Expr cmpExpr();
    Expr concatExpr();
    Expr addExpr();
    Expr modExpr();
    Expr idivExpr();
    Expr mulExpr();
    Expr unaryExpr();
    Expr powExpr();
    Expr primary();
    Expr nameRef();
    Expr functionCall(const QString &name);
    Expr dateLiteral(const QString &text) const;
    QString subquery(); // after "(" at a select: the select, leaves ")" unread
    QString inList(bool *text); // *text: a value of the list is not a number

    // statements (AccessSqlTranslator.cpp)
    QString selectStatement(bool allowInto);
    QString selectCore(bool allowInto, bool compound);
    QString fromList();
    QString joinExpr();
    QString tableRef();
    QString orderList();
    QString columnDefinition(bool *hasAttributes, QString *columnName, bool nameGiven);
    void createTable();
    void createIndex(bool unique);
    void dropStatement();
    void alterTable();
    void insertStatement();
    void updateStatement();
    void deleteStatement();

    struct Item
    {
        int start = 0;
        int end = 0; // expression end (before "as alias")
        QString alias;
        bool plain = false;
    };
    struct Scope
    {
        QList<Item> items;
        QHash<QString, int> aliases; // lower-case alias -> item
        int current = -1;
        QSet<int> active;
    };
    QList<Item> scanItems();
    Expr itemExpr(Scope &scope, int index);

    QString m_sql;
    QList<Token> m_t;
    int m_p = 0;
    Translation m_out;
    QList<Scope *> m_scopes;
    int m_sourceCount = 0;
    int m_depth = 0;
};

} // namespace vq::db::accesssql
