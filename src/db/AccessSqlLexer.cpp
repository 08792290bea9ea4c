// SPDX-License-Identifier: GPL-3.0-or-later
#include "AccessSqlLexer.h"

#include "db_Base.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace vq::db::accesssql {

namespace {

// Every code unit from 0x80 up counts, so Chinese names need no brackets, and both halves of a
// surrogate pair pass when tested one at a time.
bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'@' || c.unicode() >= 0x80;
}

// Throws instead of returning, so the scanning branches need no recovery path; pos is the
// zero-based offset shown in the message.
[[noreturn]] void fail(const QString &sql, int pos, const QString &what)
{
    throw EDBError(u"SQL 语句语法错误 (%1, 位置 %2): %3"_s.arg(what, QString::number(pos), sql));
}

} // namespace

// One pass from left to right: each branch reads a whole token and leaves i just past it. The
// order of the branches matters, since digits also satisfy isNameChar and must reach the number
// branch first.
QList<Token> tokenize(const QString &sql)
{
    QList<Token> tokens;
    const int n = int(sql.size());
    int i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        if (c.isSpace()) {
            ++i;
            continue;
        }
        Token t;
        t.pos = i;
        if (c == u'\'' || c == u'"') {
            QString value;
            int j = i + 1;
            for (;;) {
                if (j >= n)
                    fail(sql, i, u"字符串没有结束"_s);
                // Only the quote that opened the literal can close it, and a doubled one stands
                // for itself: 'it''s' gives it's, while "it's" needs no doubling.
                if (sql.at(j) == c) {
                    if (j + 1 < n && sql.at(j + 1) == c) {
                        value += c;
                        j += 2;
                        continue;
                    }
                    break;
                }
                value += sql.at(j++);
            }
            t.type = TokenType::String;
            t.value = value;
            i = j + 1;
        } else if (c == u'[') {
            // "]]" inside the brackets is one "]" of the name (a folder
            // "备份[2024]" of an outside source is written "备份[2024]]")
            QString value;
            int j = i + 1;
            for (;;) {
                // For [a]]b] the first pass finds the bracket at 2, adds "a" and "]" and resumes
                // at 4; the second finds the one at 5, adds "b" and leaves i at 6.
                const int close = int(sql.indexOf(u']', j));
                if (close < 0)
                    fail(sql, i, u"方括号没有结束"_s);
                value += QStringView(sql).mid(j, close - j);
                if (close + 1 < n && sql.at(close + 1) == u']') {
                    value += u']';
                    j = close + 2;
                    continue;
                }
                i = close + 1;
                break;
            }
            t.type = TokenType::Bracket;
            t.value = value;
        } else if (c == u'#') {
            const int close = int(sql.indexOf(u'#', i + 1));
            if (close < 0)
                fail(sql, i, u"日期没有结束"_s);
            t.type = TokenType::Date;
            // The date text is only trimmed here, not checked or converted.
            t.value = sql.mid(i + 1, close - i - 1).trimmed();
            i = close + 1;
        } else if (c.isDigit() || (c == u'.' && i + 1 < n && sql.at(i + 1).isDigit())) {
            int j = i;
            while (j < n && sql.at(j).isDigit())
                ++j;
            if (j < n && sql.at(j) == u'.') {
                ++j;
                while (j < n && sql.at(j).isDigit())
                    ++j;
            }
            if (j < n && (sql.at(j) == u'e' || sql.at(j) == u'E')) {
                // k looks ahead so that j moves only when a digit follows the exponent sign. In
                // "1e+2" all four characters are taken; in "1e+x" j stays after the 1, and the
                // name test below then yields the word "1e", leaving "+" as an operator.
                int k = j + 1;
                if (k < n && (sql.at(k) == u'+' || sql.at(k) == u'-'))
                    ++k;
                if (k < n && sql.at(k).isDigit()) {
                    while (k < n && sql.at(k).isDigit())
                        ++k;
                    j = k;
                }
            }
            // "1abc" is a name in the dialect (column names may start with digits)
            if (j < n && isNameChar(sql.at(j)) && !sql.at(j).isDigit()) {
                while (j < n && isNameChar(sql.at(j)))
                    ++j;
                t.type = TokenType::Ident;
            } else {
                t.type = TokenType::Number;
            }
            t.value = sql.mid(i, j - i);
            i = j;
        } else if (isNameChar(c)) {
            int j = i;
            while (j < n && isNameChar(sql.at(j)))
                ++j;
            // Keywords get no type of their own; Token::isWord tells them apart by value, while a
            // bracketed word can't match because its type is Bracket.
            t.type = TokenType::Ident;
            t.value = sql.mid(i, j - i);
            i = j;
        } else {
            static const QStringList twoChar = {u"<>"_s, u"<="_s, u">="_s, u"!="_s, u"=="_s};
            // Two characters are tried before one, or "<=" would split into "<" and "=". At the
            // end of the text mid returns a single character, which matches no pair.
            const QString two = sql.mid(i, 2);
            t.type = TokenType::Op;
            if (twoChar.contains(two)) {
                // Folds the alternative spellings, so later code has to test only for "<>" and
                // "=".
                t.value = two == u"!="_s ? u"<>"_s : two == u"=="_s ? u"="_s : two;
                i += 2;
            } else {
                static const QString single = u"(),.;+-*/\\&=<>^?:!]"_s;
                if (!single.contains(c))
                    fail(sql, i, u"无法识别的字符 "_s + c);
                t.value = QString(c);
                ++i;
            }
        }
        tokens.append(t);
    }
    // A default Token already has type End and an empty value, so a blank statement still yields
    // one token.
    Token end;
    end.pos = n;
    tokens.append(end);
    return tokens;
}

// The lookup is exact, so the caller must lower the word first; "SELECT" isn't found.
bool isGrammarWord(const QString &lower)
{
    static const QSet<QString> words = {
        u"select"_s, u"from"_s,   u"where"_s,  u"group"_s,    u"by"_s,     u"having"_s,   u"order"_s,
        u"union"_s,  u"all"_s,    u"distinct"_s, u"distinctrow"_s, u"top"_s, u"percent"_s, u"as"_s,
        u"into"_s,   u"on"_s,     u"inner"_s,  u"left"_s,     u"right"_s,  u"outer"_s,    u"join"_s,
        u"and"_s,    u"or"_s,     u"xor"_s,    u"not"_s,      u"like"_s,   u"in"_s,       u"between"_s,
        u"is"_s,     u"null"_s,   u"asc"_s,    u"desc"_s,     u"set"_s,    u"values"_s,   u"mod"_s,
        u"exists"_s, u"insert"_s, u"update"_s, u"delete"_s,
    };
    return words.contains(lower);
}

bool isReservedWord(const QString &word)
{
    // besides the grammar: the words of the table statements and the
    // constants a bare word is read as
    static const QSet<QString> more = {
        u"create"_s, u"alter"_s,  u"drop"_s,    u"table"_s,      u"column"_s, u"add"_s,   u"index"_s,
        u"constraint"_s, u"primary"_s, u"key"_s, u"unique"_s,   u"foreign"_s, u"references"_s,
        u"default"_s, u"true"_s,  u"false"_s,   u"case"_s,       u"when"_s,   u"then"_s,  u"else"_s, u"end"_s,
    };
    // Lowered once for both sets, so callers may pass the word as written.
    const QString lower = word.toLower();
    return isGrammarWord(lower) || more.contains(lower);
}

QString quoteIdent(const QString &name)
{
    // Inner quotes are doubled before the outer pair is added, or the delimiters would be doubled
    // too: a"b becomes "a""b".
    QString inner = name;
    inner.replace(u'"', u"\"\""_s);
    return u'"' + inner + u'"';
}

QString quoteString(const QString &text)
{
    // Only single quotes change; double quotes and backslashes pass through as they are.
    QString inner = text;
    inner.replace(u'\'', u"''"_s);
    return u'\'' + inner + u'\'';
}

} // namespace vq::db::accesssql
