// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

namespace vq::db::accesssql {

enum class TokenType {
    Ident,    // bare name or keyword; value as written
    Bracket,  // [name]; value without the brackets
    String,   // 'text' or "text"; value unquoted
    Number,   // 12, 1.5, 1e3
    Date,     // #...#; value between the signs
    Op,       // punctuation and operators
    End,
};

struct Token
{
    TokenType type = TokenType::End;
    QString value;
    int pos = 0; // offset in the statement, for messages

    bool isOp(QStringView op) const { return type == TokenType::Op && value == op; }
    // A bare word equal to the keyword, without regard to case.
    bool isWord(QStringView word) const
    {
        return type == TokenType::Ident && value.compare(word, Qt::CaseInsensitive) == 0;
    }
    bool isName() const { return type == TokenType::Ident || type == TokenType::Bracket; }
};

// Splits an Access-dialect statement into tokens; the list always ends with
// an End token. Raises EDBError on an unterminated quote, bracket or date.
QList<Token> tokenize(const QString &sql);

// SQL quoting helpers shared by the translator and the layer.
QString quoteIdent(const QString &name);   // "name" with inner quotes doubled
QString quoteString(const QString &text);  // 'text' with inner quotes doubled

// A keyword of the statement reader's grammar (lower case).
bool isGrammarWord(const QString &lower);
// A word the dialect reads as part of a statement's grammar (select, from,
// order, like, null, true…) when it stands bare; compared without regard to
// case. Such a word can name a column only between brackets.
bool isReservedWord(const QString &word);

} // namespace vq::db::accesssql
