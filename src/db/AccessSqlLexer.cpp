// SPDX-License-Identifier: GPL-3.0-or-later
#include "AccessSqlLexer.h"

#include "db_Base.h"

using namespace Qt::StringLiterals;

namespace vq::db::accesssql {

namespace {

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'@' || c.unicode() >= 0x80;
}

[[noreturn]] void fail(const QString &sql, int pos, const QString &what)
{
    throw EDBError(u"SQL 语句语法错误 (%1, 位置 %2): %3"_s.arg(what, QString::number(pos), sql));
}

} // namespace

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
            t.type = TokenType::Ident;
            t.value = sql.mid(i, j - i);
            i = j;
        } else {
            static const QStringList twoChar = {u"<>"_s, u"<="_s, u">="_s, u"!="_s, u"=="_s};
            const QString two = sql.mid(i, 2);
            t.type = TokenType::Op;
            if (twoChar.contains(two)) {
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
    Token end;
    end.pos = n;
    tokens.append(end);
    return tokens;
}

QString quoteIdent(const QString &name)
{
    QString inner = name;
    inner.replace(u'"', u"\"\""_s);
    return u'"' + inner + u'"';
}

QString quoteString(const QString &text)
{
    QString inner = text;
    inner.replace(u'\'', u"''"_s);
    return u'\'' + inner + u'\'';
}

} // namespace vq::db::accesssql
