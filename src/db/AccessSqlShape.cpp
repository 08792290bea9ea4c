// SPDX-License-Identifier: GPL-3.0-or-later
#include "AccessSqlShape.h"

#include "AccessSqlLexer.h"
#include "AccessSqlTranslator.h"

#include <QCache>

#include <atomic>
#include <mutex>

using namespace Qt::StringLiterals;

namespace vq::db::accesssql {

namespace {

// As the lexer reads names: a number followed by name characters is a name.
bool isShapeNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'@' || c.unicode() >= 0x80;
}

const QChar TextMark = QChar(0x01);
const QChar NumberMark = QChar(0x02);

// What the translation of one shape (or of one shape with the values of its
// literals that stay in it) is.
struct Entry
{
    int literals = 0;
    QList<bool> lifted;          // per literal
    bool complete = false;       // `translation` is the shape's (no literal stays)
    ShapeTranslation translation;
};

constexpr int Capacity = 512;

std::mutex g_lock;
QCache<QString, Entry> &cache()
{
    static auto *c = new QCache<QString, Entry>(Capacity);
    return *c;
}

bool isComparison(const Token &t)
{
    return t.type == TokenType::Op
           && (t.value == u"=" || t.value == u"<>" || t.value == u"<" || t.value == u">" || t.value == u"<="
               || t.value == u">=");
}

// Whether the translation takes the literal at token `k` through as it is,
// whatever its value: a whole value of a VALUES or IN list, or a whole
// operand of a comparison (also "set x = …"). Elsewhere (LIKE patterns, TOP,
// function arguments, defaults, parts of longer expressions) it stays in
// the shape.
QList<bool> liftableLiterals(const QList<Token> &tokens)
{
    QList<bool> lifted;
    // Statements not of the dialect go to SQLite as written (where a
    // double-quoted text may name a column): their literals stay.
    const Token &first = tokens.first();
    const bool dialect = first.isWord(u"select") || first.isWord(u"insert") || first.isWord(u"update")
                         || first.isWord(u"delete");
    QList<bool> listParens; // per open parenthesis: opened a VALUES or IN list
    for (qsizetype k = 0; k < tokens.size(); ++k) {
        const Token &t = tokens.at(k);
        if (t.isOp(u"(")) {
            listParens.append(k > 0 && (tokens.at(k - 1).isWord(u"values") || tokens.at(k - 1).isWord(u"in")));
            continue;
        }
        if (t.isOp(u")")) {
            if (!listParens.isEmpty())
                listParens.removeLast();
            continue;
        }
        if (t.type != TokenType::String && t.type != TokenType::Number)
            continue;
        const Token &prev = k > 0 ? tokens.at(k - 1) : tokens.last();
        const Token &next = tokens.at(k + 1);
        const bool inList = !listParens.isEmpty() && listParens.last() && (prev.isOp(u"(") || prev.isOp(u","));
        const bool ends = next.type == TokenType::End || next.isOp(u",") || next.isOp(u")") || next.isOp(u";")
                          || next.isWord(u"and") || next.isWord(u"or") || next.isWord(u"where")
                          || next.isWord(u"order") || next.isWord(u"group") || next.isWord(u"having")
                          || next.isWord(u"union");
        const bool ownsEnd = next.type == TokenType::End || next.isOp(u",") || next.isOp(u")");
        lifted.append(dialect && k > 0 && ((inList && ownsEnd) || (isComparison(prev) && ends)));
    }
    return lifted;
}

QString marker(const Literal &literal, int index)
{
    if (literal.text)
        return TextMark + u"vq"_s + QString::number(index) + TextMark;
    return u"735"_s + QString::number(index).rightJustified(12, u'0');
}

// Translates the statement with its lifted literals as markers and puts
// "?N" where each marker comes out. Not cacheable when the statement is no
// plain one or a marker does not come out exactly once.
ShapeTranslation translateLifted(const QString &sql, const Shape &shape, const QList<bool> &lifted)
{
    ShapeTranslation out;
    QString marked;
    int at = 0;
    QList<QString> markers;
    for (int i = 0; i < shape.literals.size(); ++i) {
        const Literal &l = shape.literals.at(i);
        if (!lifted.at(i))
            continue;
        const QString m = marker(l, i);
        marked += QStringView(sql).mid(at, l.start - at);
        marked += l.text ? quoteString(m) : m;
        at = l.end;
        markers.append(l.text ? quoteString(m) : m);
        out.bound.append(i);
    }
    marked += QStringView(sql).mid(at);

    Translation tr;
    try {
        tr = translate(marked);
    } catch (...) {
        return {};
    }
    if (tr.kind != Translation::Plain || !tr.sources.isEmpty())
        return {};
    QString result = tr.sql;
    for (int p = 0; p < markers.size(); ++p) {
        const QString &m = markers.at(p);
        const qsizetype first = result.indexOf(m);
        if (first < 0 || result.indexOf(m, first + 1) >= 0)
            return {};
        result.replace(first, m.size(), u'?' + QString::number(p + 1));
    }
    out.cacheable = true;
    out.sql = result;
    out.isQuery = tr.isQuery;
    return out;
}

QString withStayingValues(const Shape &shape, const QList<bool> &lifted)
{
    // Each value goes with its length: a value may hold any character, a
    // separator too, and two statements must not run together into one key.
    QString key = shape.key;
    key += QChar(0x1f);
    for (int i = 0; i < shape.literals.size(); ++i) {
        if (lifted.at(i))
            continue;
        const QString &value = shape.literals.at(i).value;
        key += QString::number(value.size());
        key += QChar(0x1e);
        key += value;
    }
    return key;
}

} // namespace

bool liftLiterals(const QString &sql, Shape &shape)
{
    shape.key.clear();
    shape.literals.clear();
    shape.key.reserve(sql.size());
    const int n = int(sql.size());
    const QChar *s = sql.constData();
    int i = 0;
    while (i < n) {
        const QChar c = s[i];
        if (c == u'\'' || c == u'"') {
            Literal l;
            l.text = true;
            l.start = i;
            int j = i + 1;
            int from = j;
            for (;;) {
                if (j >= n)
                    return false;
                if (s[j] == c) {
                    if (j + 1 < n && s[j + 1] == c) {
                        l.value += QStringView(s + from, j + 1 - from);
                        j += 2;
                        from = j;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            l.value += QStringView(s + from, j - from);
            l.end = j + 1;
            shape.literals.append(l);
            shape.key += TextMark;
            i = j + 1;
        } else if (c == u'[' || c == u'#') {
            int close = int(sql.indexOf(c == u'[' ? u']' : u'#', i + 1));
            // as the lexer reads brackets: "]]" is a "]" of the name
            while (c == u'[' && close >= 0 && close + 1 < n && s[close + 1] == u']')
                close = int(sql.indexOf(u']', close + 2));
            if (close < 0)
                return false;
            shape.key += QStringView(s + i, close + 1 - i);
            i = close + 1;
        } else if (c.isDigit() || (c == u'.' && i + 1 < n && s[i + 1].isDigit())) {
            int j = i;
            while (j < n && s[j].isDigit())
                ++j;
            if (j < n && s[j] == u'.') {
                ++j;
                while (j < n && s[j].isDigit())
                    ++j;
            }
            if (j < n && (s[j] == u'e' || s[j] == u'E')) {
                int k = j + 1;
                if (k < n && (s[k] == u'+' || s[k] == u'-'))
                    ++k;
                if (k < n && s[k].isDigit()) {
                    while (k < n && s[k].isDigit())
                        ++k;
                    j = k;
                }
            }
            if (j < n && isShapeNameChar(s[j]) && !s[j].isDigit()) {
                while (j < n && isShapeNameChar(s[j]))
                    ++j;
                shape.key += QStringView(s + i, j - i);
            } else {
                shape.literals.append({false, QString(s + i, j - i), i, j});
                shape.key += NumberMark;
            }
            i = j;
        } else if (isShapeNameChar(c)) {
            int j = i;
            while (j < n && isShapeNameChar(s[j]))
                ++j;
            shape.key += QStringView(s + i, j - i);
            i = j;
        } else {
            // the marks must not stand for anything a statement could hold
            if (c.unicode() < 0x20 && !c.isSpace())
                return false;
            shape.key += c;
            ++i;
        }
    }
    return true;
}

ShapeTranslation translateShape(const QString &sql, const Shape &shape)
{
    const int literals = int(shape.literals.size());
    QList<bool> lifted;
    {
        std::lock_guard lock(g_lock);
        if (const Entry *e = cache().object(shape.key); e && e->literals == literals) {
            if (e->complete)
                return e->translation;
            lifted = e->lifted;
            if (const Entry *v = cache().object(withStayingValues(shape, lifted)))
                return v->translation;
        }
    }
    if (lifted.isEmpty() && literals > 0) {
        QList<Token> tokens;
        try {
            tokens = tokenize(sql);
        } catch (...) {
            return {};
        }
        lifted = liftableLiterals(tokens);
        if (lifted.size() != literals)
            return {};
    }
    const bool complete = !lifted.contains(false);
    // A statement with a parameter of its own ("?", "?1") would share it
    // with the bound literals: it goes its own way.
    const ShapeTranslation translation
        = shape.key.contains(u'?') ? ShapeTranslation() : translateLifted(sql, shape, lifted);

    std::lock_guard lock(g_lock);
    auto *entry = new Entry{literals, lifted, complete, complete ? translation : ShapeTranslation()};
    cache().insert(shape.key, entry);
    if (!complete)
        cache().insert(withStayingValues(shape, lifted), new Entry{literals, lifted, true, translation});
    return translation;
}

int shapeCacheCapacity()
{
    return Capacity;
}

namespace {
std::atomic<bool> g_enabled{true};
}

void setShapeCacheEnabled(bool enabled)
{
    g_enabled = enabled;
}

bool shapeCacheEnabled()
{
    return g_enabled;
}

void clearShapeCache()
{
    std::lock_guard lock(g_lock);
    cache().clear();
}

} // namespace vq::db::accesssql
