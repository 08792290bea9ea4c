// SPDX-License-Identifier: GPL-3.0-or-later
// Statements of the Access dialect and their SQLite counterparts.
#include "AccessSqlParser.h"

#include "db_Base.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace vq::db::accesssql {

// Turns one statement of the Access dialect into SQLite text by recursive descent, writing the SQL
// while it reads, with no syntax tree in between. The constructor splits the text into tokens,
// run() chooses a statement method by the first words, and those methods move the shared position
// m_p forward, return pieces of SQL and leave the result and its side data in m_out. A select list
// is scanned ahead before it is parsed, so its aliases are known early. A syntax error leaves as
// an EDBError. The index name and column type helpers need no parser.
Translation translate(const QString &sql)
{
    return Parser(sql).run();
}

QString physicalIndexName(const QString &table, const QString &index)
{
    // Jet names indexes per table, SQLite per database.
    return table + u'.' + index;
}

// Undoes physicalIndexName(): for table "Orders", "orders.ix" gives "ix", as the prefix matches
// without regard to case. A name without the prefix comes back unchanged.
QString logicalIndexName(const QString &table, const QString &physical)
{
    const QString prefix = table + u'.';
    if (physical.startsWith(prefix, Qt::CaseInsensitive))
        return physical.mid(prefix.size());
    return physical;
}

// The type name is matched without regard to case. Arguments count only for text, decimal and
// unknown types: "autoincrement(1,1)" becomes plain INTEGER with `counter` set.
ColumnType mapColumnType(const QString &typeName, const QStringList &args)
{
    const QString t = typeName.toLower();
    ColumnType c;
    if (t == u"autoincrement" || t == u"counter" || t == u"identity") {
        c.sqlType = u"INTEGER"_s;
        c.counter = true;
    } else if (t == u"varchar" || t == u"text" || t == u"char" || t == u"nvarchar" || t == u"nchar"
               || t == u"string" || t == u"alphanumeric" || t == u"character") {
        // Only the first argument is used as the length: "text" gives VARCHAR(255), "varchar" with
        // 50 gives VARCHAR(50).
        c.sqlType = u"VARCHAR(%1)"_s.arg(args.isEmpty() ? u"255"_s : args.first());
        c.text = true;
    } else if (t == u"memo" || t == u"longtext" || t == u"longchar" || t == u"note" || t == u"ntext") {
        c.sqlType = u"LONGTEXT"_s;
        c.text = true;
    } else if (t == u"integer" || t == u"long" || t == u"int" || t == u"integer4" || t == u"int4") {
        c.sqlType = u"INTEGER"_s;
    } else if (t == u"short" || t == u"smallint" || t == u"integer2" || t == u"byte" || t == u"tinyint"
               || t == u"integer1") {
        c.sqlType = u"SMALLINT"_s;
    } else if (t == u"yesno" || t == u"bit" || t == u"logical" || t == u"logical1" || t == u"boolean") {
        c.sqlType = u"BIT"_s;
    } else if (t == u"datetime" || t == u"date" || t == u"time" || t == u"timestamp") {
        c.sqlType = u"DATETIME"_s;
    } else if (t == u"single" || t == u"real" || t == u"float4" || t == u"ieeesingle") {
        c.sqlType = u"REAL"_s;
    } else if (t == u"double" || t == u"float" || t == u"float8" || t == u"ieeedouble" || t == u"number") {
        c.sqlType = u"DOUBLE"_s;
    } else if (t == u"currency" || t == u"money") {
        c.sqlType = u"CURRENCY"_s;
    } else if (t == u"decimal" || t == u"numeric" || t == u"dec") {
        c.sqlType = args.isEmpty() ? u"DECIMAL"_s : u"DECIMAL(%1)"_s.arg(args.join(u','));
    } else if (t == u"binary" || t == u"varbinary" || t == u"longbinary" || t == u"image" || t == u"general"
               || t == u"oleobject") {
        c.sqlType = u"BLOB"_s;
    } else {
        // An unknown type passes through in its own spelling, not the lower-cased one, with its
        // arguments put back.
        c.sqlType = args.isEmpty() ? typeName : u"%1(%2)"_s.arg(typeName, args.join(u','));
    }
    return c;
}

Parser::Parser(const QString &sql)
    : m_sql(sql)
    , m_t(tokenize(sql))
{
}

const Token &Parser::peek(int ahead) const
{
    // Clamped to the last token, so looking ahead near the end is harmless: with 5 tokens and m_p
    // at 4, peek(2) still reads index 4. The token list must not be empty.
    const int i = std::min(m_p + ahead, int(m_t.size()) - 1);
    return m_t.at(i);
}

Token Parser::next()
{
    // Returns a copy and never steps past the last token. At the end, repeated calls give the same
    // token again, so a loop over next() needs its own end test.
    const Token t = peek();
    if (m_p < m_t.size() - 1)
        ++m_p;
    return t;
}

bool Parser::atEnd() const
{
    // A semicolon counts as the end too; run() tests for the End token separately.
    return peek().type == TokenType::End || peek().isOp(u";");
}

bool Parser::acceptWord(QStringView word)
{
    // Moves on only when the word matches, so callers can try alternatives one after another
    // without stepping back.
    if (!peek().isWord(word))
        return false;
    next();
    return true;
}

void Parser::expectWord(QStringView word)
{
    if (!acceptWord(word))
        error(u"缺少 "_s + word.toString().toUpper());
}

bool Parser::acceptOp(QStringView op)
{
    if (!peek().isOp(op))
        return false;
    next();
    return true;
}

void Parser::expectOp(QStringView op)
{
    if (!acceptOp(op))
        error(u"缺少 "_s + op.toString());
}

void Parser::error(const QString &what) const
{
    // Always throws, so callers need no return after it. The position reported is that of the
    // current token, which is the following one if the caller has already taken the offending
    // token with next().
    const Token &t = peek();
    throw EDBError(u"SQL 语句语法错误 (%1, 位置 %2): %3"_s.arg(what, QString::number(t.pos), m_sql));
}

bool Parser::isKeyword(const Token &t) const
{
    // "left(" and "right(" are functions
    if (t.type != TokenType::Ident || t.value.size() > 11 || t.value.at(0).unicode() >= 0x80)
        return false;
    const QString lower = t.value.toLower();
    // peek(1) is the token after the current one, so the test means something only when `t` is the
    // current token itself; hence the comparison of addresses. A copy returned by next() never
    // matches, and "left" or "right" in it is judged as an ordinary word.
    if ((lower == u"left" || lower == u"right") && peek(1).isOp(u"(") && &t == &peek())
        return false;
    return isGrammarWord(lower);
}

QString Parser::name()
{
    // Keywords are not refused here. Where a keyword may follow instead of a name, the caller must
    // test isKeyword() first, as tableRef() does for an alias without AS.
    const Token t = next();
    if (!t.isName())
        error(u"缺少名称"_s);
    return quoteIdent(t.value);
}

Translation Parser::run()
{
    const Token &t = peek();
    if (t.isWord(u"select")) {
        m_out.sql = selectStatement(true);
        // An INTO met on the way has changed `kind`; such a select fills a target and returns no
        // rows, so isQuery stays false.
        if (m_out.kind == Translation::Plain)
            m_out.isQuery = true;
    } else if (t.isWord(u"insert")) {
        insertStatement();
    } else if (t.isWord(u"update")) {
        updateStatement();
    } else if (t.isWord(u"delete")) {
        deleteStatement();
    } else if (t.isWord(u"create")) {
        next();
        if (acceptWord(u"table"))
            createTable();
        else if (acceptWord(u"unique")) {
            expectWord(u"index");
            createIndex(true);
        } else if (acceptWord(u"index"))
            createIndex(false);
        else
            error(u"不支持的 CREATE 语句"_s);
    } else if (t.isWord(u"drop")) {
        dropStatement();
    } else if (t.isWord(u"alter")) {
        alterTable();
    } else {
        // not of the dialect (pragma, vacuum, transactions): SQLite's own
        m_out.sql = m_sql;
        // Returns before the check for trailing text, because none of the tokens of such a
        // statement have been consumed.
        return m_out;
    }
    // One closing semicolon is allowed. atEnd() would accept a second one, so the End token is
    // required as well, which also refuses a second statement.
    acceptOp(u";");
    if (!atEnd() || peek().type != TokenType::End)
        error(u"语句结尾有多余的内容"_s);
    return m_out;
}

// ---------------------------------------------------------------- select

QList<Parser::Item> Parser::scanItems()
{
    // Looks ahead without moving m_p and records each item as a token range, `end` exclusive.
    // selectCore() needs all aliases before it parses the first expression.
    QList<Item> items;
    Item item;
    item.start = m_p;
    int depth = 0;
    int i = m_p;
    auto finish = [&](int end) {
        item.end = end;
        // For "a + b as c" the range shrinks from five tokens to three and the alias is "c". The
        // length test keeps end - 2 from reaching back before the item.
        if (end - item.start >= 2 && m_t.at(end - 2).isWord(u"as") && m_t.at(end - 1).isName()) {
            item.alias = m_t.at(end - 1).value;
            item.end = end - 2;
        }
        const int len = item.end - item.start;
        // A plain item alternates names (or "*") with dots, so its length is odd: "T.a" has three
        // tokens and passes, "a + 1" fails at the "+". Names starting with "@" are left out, so
        // they get a column name like other expressions.
        bool plain = len >= 1 && len % 2 == 1;
        for (int k = 0; plain && k < len; ++k) {
            const Token &tk = m_t.at(item.start + k);
            plain = k % 2 == 0 ? (tk.isName() && !isKeyword(tk) && !tk.value.startsWith(u'@'))
                                     || tk.isOp(u"*")
                               : tk.isOp(u".");
        }
        item.plain = plain;
        items.append(item);
    };
    // Commas and clause words count only outside parentheses: "iif(a,b,c), d" makes two items, and
    // the FROM of a nested select does not end the list. The loop relies on the End token to stop.
    for (;; ++i) {
        const Token &t = m_t.at(i);
        if (t.type == TokenType::End || (t.isOp(u";") && depth == 0))
            break;
        if (t.isOp(u"(")) {
            ++depth;
        } else if (t.isOp(u")")) {
            // A closing parenthesis that was not opened in the list belongs to the enclosing
            // statement, as in a subquery.
            if (depth == 0)
                break;
            --depth;
        } else if (depth == 0) {
            if (t.isOp(u",")) {
                finish(i);
                item = Item();
                item.start = i + 1;
                continue;
            }
            if (t.isWord(u"from") || t.isWord(u"into") || t.isWord(u"where") || t.isWord(u"union")
                || t.isWord(u"order") || t.isWord(u"group") || t.isWord(u"having"))
                break;
        }
    }
    // The last item has no comma after it and is closed here. An empty list therefore still gives
    // one item, with end equal to start, which selectCore() rejects.
    finish(i);
    return items;
}

QString Parser::selectStatement(bool allowInto)
{
    QString sql = selectCore(allowInto, false);
    bool compound = false;
    QStringList parts{sql};
    while (peek().isWord(u"union")) {
        next();
        const bool all = acceptWord(u"all");
        parts.append(all ? u"UNION ALL"_s : u"UNION"_s);
        if (acceptOp(u"(")) {
            parts.append(selectCore(false, true));
            expectOp(u")");
        } else {
            parts.append(selectCore(false, true));
        }
        compound = true;
    }
    // SQLite accepts no LIMIT in front of UNION, so a first select with TOP is wrapped: "SELECT a
    // FROM T LIMIT 3" becomes "SELECT * FROM (SELECT a FROM T LIMIT 3)" before the UNION is joined
    // on.
    if (compound && parts.first().contains(u" LIMIT "_s))
        parts.first() = u"SELECT * FROM ("_s + parts.first() + u')';
    sql = parts.join(u' ');
    // Sorts the whole result. After a single select with TOP nothing is left to do here, since
    // selectCore() has already taken the ORDER BY.
    if (acceptWord(u"order")) {
        expectWord(u"by");
        sql += u" ORDER BY "_s + orderList();
    }
    return sql;
}

QString Parser::orderList()
{
    QStringList keys;
    do {
        const Expr e = expr();
        // text sorts as Jet sorts it (Chinese by pinyin); numbers are not affected
        QString key = e.kind == Expr::Number || e.sql.contains(u"COLLATE"_s) ? e.sql : e.sql + u" COLLATE ACC_TEXT"_s;
        // The direction must come after the collation in SQLite, so it is added last.
        if (acceptWord(u"desc"))
            key += u" DESC"_s;
        else if (acceptWord(u"asc"))
            key += u" ASC"_s;
        keys.append(key);
    } while (acceptOp(u","));
    return keys.join(u", "_s);
}

QString Parser::selectCore(bool allowInto, bool compound)
{
    expectWord(u"select");
    QString head = u"SELECT "_s;
    if (acceptWord(u"distinct") || acceptWord(u"distinctrow"))
        head += u"DISTINCT "_s;
    else
        acceptWord(u"all");
    QString limit;
    bool percent = false;
    if (acceptWord(u"top")) {
        const Token n = next();
        if (n.type != TokenType::Number)
            error(u"TOP 之后缺少数字"_s);
        limit = n.value;
        percent = acceptWord(u"percent");
    }

    Scope scope;
    scope.items = scanItems();
    for (int i = 0; i < scope.items.size(); ++i) {
        if (!scope.items[i].alias.isEmpty())
            scope.aliases.insert(scope.items[i].alias.toLower(), i);
    }
    // m_scopes holds a pointer to this local object, so it must be popped before the function
    // returns. The clauses from INTO onwards are parsed after that, without this scope.
    m_scopes.append(&scope);
    QStringList columns;
    bool identityOnly = scope.items.size() == 1;
    for (int i = 0; i < scope.items.size(); ++i) {
        const Item &item = scope.items.at(i);
        if (item.end <= item.start)
            error(u"缺少选择列"_s);
        m_p = item.start;
        scope.current = i;
        scope.active.insert(i);
        const Expr e = expr();
        scope.active.remove(i);
        // The expression must stop exactly where scanItems() saw the item end. Anything left over,
        // such as a second name without AS, is an error and not silently dropped.
        if (m_p != item.end)
            error(u"此处不应有 "_s + peek().value);
        // An item that is neither aliased nor plain is named from its zero-based index: "a + 1" as
        // the second item becomes Expr1001.
        if (!item.alias.isEmpty())
            columns.append(e.sql + u" AS "_s + quoteIdent(item.alias));
        else if (item.plain)
            columns.append(e.sql);
        else // Jet names an unnamed expression by its position
            columns.append(e.sql + u" AS "_s + quoteIdent(u"Expr%1"_s.arg(1000 + i)));
        identityOnly = identityOnly && e.sql == u"last_insert_rowid()";
        // item.end lies before the alias, so two more tokens, AS and the name, are skipped.
        m_p = item.alias.isEmpty() ? item.end : item.end + 2;
        if (i + 1 < scope.items.size())
            expectOp(u",");
    }
    m_scopes.removeLast();

    QString intoTable;
    if (peek().isWord(u"into")) {
        if (!allowInto)
            error(u"此处不应有 INTO"_s);
        next();
        const Token target = next();
        if (!target.isName())
            error(u"INTO 之后缺少表名"_s);
        // A dotted target is an outside one: the first name is the connect text, the second its
        // table. A single name is a new table in the database.
        if (peek().isOp(u".") && peek(1).isName()) {
            next();
            m_out.kind = Translation::IntoExternal;
            m_out.into.connect = target.value;
            m_out.into.table = next().value;
        } else {
            m_out.kind = Translation::SelectInto;
            m_out.table = target.value;
            intoTable = target.value;
        }
    }

    QString sql = head + columns.join(u", "_s);
    if (acceptWord(u"from")) {
        // Parsed even when the text is not used: this moves past the clause and records its tables
        // and sources in m_out.
        const QString from = fromList();
        // "select @@identity from T" asks for one value, not one per row of T
        if (!identityOnly)
            sql += u" FROM "_s + from;
    }
    if (acceptWord(u"where"))
        sql += u" WHERE "_s + expr().sql;
    if (acceptWord(u"group")) {
        expectWord(u"by");
        QStringList keys;
        do {
            const Expr key = expr();
            // Jet groups text without regard to case; a column brings its own collation
            keys.append(key.column || key.kind == Expr::Number ? key.sql : key.sql + u" COLLATE NOCASE"_s);
        } while (acceptOp(u","));
        sql += u" GROUP BY "_s + keys.join(u", "_s);
    }
    if (acceptWord(u"having"))
        sql += u" HAVING "_s + expr().sql;
    // For 25 percent of 10 rows p is 2.5, so the limit is 2 + 1 = 3; for 8 rows p is 2.0 and the
    // limit 2. Dividing by 100.0 keeps the fraction. The count runs over the select before ORDER
    // BY and LIMIT are added. Both values go into one arg() call, so a "%1" inside the statement
    // is not replaced.
    if (!limit.isEmpty()) {
        // "top n percent" keeps n percent of the rows, a part of a row counting as one
        if (percent)
            limit = u"(SELECT CAST(p AS INTEGER) + (p > CAST(p AS INTEGER)) FROM "
                    u"(SELECT count(*) * %1 / 100.0 AS p FROM (%2)))"_s.arg(limit, sql);
        // TOP belongs to this select; an order by that follows still counts
        if (!compound && peek().isWord(u"order")) {
            // ORDER BY has to stand before LIMIT in SQLite. Left to selectStatement(), it would be
            // added after it.
            next();
            expectWord(u"by");
            sql += u" ORDER BY "_s + orderList();
        }
        sql += u" LIMIT "_s + limit;
    }
    if (!intoTable.isEmpty()) {
        if (peek().isWord(u"order")) {
            next();
            expectWord(u"by");
            sql += u" ORDER BY "_s + orderList();
        }
    }
    return sql;
}

QString Parser::fromList()
{
    QStringList refs;
    do {
        // Each entry may itself be a chain of joins. After the last one a closing parenthesis is
        // accepted too, because this select may be a subquery.
        refs.append(joinExpr());
    } while (acceptOp(u","));
    // Jet's wording, which the import recognises (a file name with brackets)
    if (!atEnd() && !peek().isOp(u")") && !peek().isWord(u"where") && !peek().isWord(u"group")
        && !peek().isWord(u"order") && !peek().isWord(u"having") && !peek().isWord(u"union"))
        error(u"FROM 子句语法错误"_s);
    return refs.join(u", "_s);
}

QString Parser::joinExpr()
{
    QString sql = tableRef();
    for (;;) {
        QString kind;
        // Looks ahead before taking anything, so a word that starts no join is left for the
        // caller.
        if (peek().isWord(u"inner") && peek(1).isWord(u"join")) {
            next();
            kind = u"INNER JOIN"_s;
        } else if ((peek().isWord(u"left") || peek().isWord(u"right"))
                   && (peek(1).isWord(u"join") || (peek(1).isWord(u"outer") && peek(2).isWord(u"join")))) {
            // OUTER is read and dropped: "left outer join" becomes LEFT JOIN. The word JOIN itself
            // is taken below for all forms.
            kind = next().value.toUpper() + u" JOIN"_s;
            acceptWord(u"outer");
        } else if (peek().isWord(u"join")) {
            kind = u"JOIN"_s;
        } else {
            return sql;
        }
        expectWord(u"join");
        sql += u' ' + kind + u' ' + tableRef();
        if (acceptWord(u"on"))
            sql += u" ON "_s + expr().sql;
    }
}

QString Parser::tableRef()
{
    QString sql;
    if (acceptOp(u"(")) {
        if (peek().isWord(u"select"))
            sql = u"("_s + subquery() + u')';
        else
            sql = u"("_s + joinExpr() + u')';
        expectOp(u")");
    } else {
        const Token first = next();
        if (!first.isName() || isKeyword(first))
            error(u"缺少表名"_s);
        if (peek().isOp(u".") && peek(1).isName()) {
            next();
            const Token second = next();
            // A semicolon inside the first brackets marks a connect text; any other dotted name is
            // an ordinary qualified table.
            if (first.type == TokenType::Bracket && first.value.contains(u';')) {
                // an outside source: loaded into a table of its own before the statement runs
                ExternalRef ref;
                ref.connect = first.value;
                ref.table = second.value;
                // Every reference gets its own number, so a source named twice in a statement is
                // listed twice under different names.
                ref.tempName = u"vq_src_%1"_s.arg(++m_sourceCount);
                m_out.sources.append(ref);
                sql = u"temp."_s + quoteIdent(ref.tempName);
                // Without an alias in the statement, the table takes its original name as alias,
                // so columns qualified with that name still resolve. If an alias follows, the code
                // below adds it, and a second AS would be invalid.
                if (!peek().isWord(u"as") && !(peek().isName() && !isKeyword(peek())))
                    sql += u" AS "_s + quoteIdent(ref.table);
            } else {
                sql = quoteIdent(first.value) + u'.' + quoteIdent(second.value);
                m_out.tables.append(second.value);
            }
        } else {
            sql = quoteIdent(first.value);
            m_out.tables.append(first.value);
        }
    }
    // An alias without AS must not be a keyword, or "from T where" would read "where" as the alias
    // of T.
    if (acceptWord(u"as"))
        sql += u" AS "_s + name();
    else if (peek().isName() && !isKeyword(peek()) && !peek().isWord(u"join"))
        sql += u" AS "_s + name();
    return sql;
}

// ---------------------------------------------------------------- data changes

void Parser::insertStatement()
{
    expectWord(u"insert");
    expectWord(u"into");
    // name() does not record the table, so the target is missing from m_out.tables; only tables
    // read by a select are added there.
    QString sql = u"INSERT INTO "_s + name();
    // A parenthesis after the table opens either a column list or a select. The token behind it
    // decides, before anything is consumed.
    if (peek().isOp(u"(") && !peek(1).isWord(u"select")) {
        next();
        QStringList cols;
        do {
            cols.append(name());
        } while (acceptOp(u","));
        expectOp(u")");
        sql += u" ("_s + cols.join(u", "_s) + u')';
    }
    if (acceptWord(u"values")) {
        expectOp(u"(");
        QStringList values;
        do {
            values.append(expr().sql);
        } while (acceptOp(u","));
        expectOp(u")");
        sql += u" VALUES ("_s + values.join(u", "_s) + u')';
    } else if (peek().isWord(u"select")) {
        sql += u' ' + selectStatement(false);
    } else if (acceptOp(u"(")) {
        sql += u' ' + selectStatement(false);
        expectOp(u")");
    } else {
        error(u"缺少 VALUES 或 SELECT"_s);
    }
    m_out.sql = sql;
}

void Parser::updateStatement()
{
    expectWord(u"update");
    // The target is read like a FROM entry, so joins and aliases are accepted and its tables are
    // recorded in m_out.tables.
    const QString table = joinExpr();
    expectWord(u"set");
    QStringList sets;
    do {
        Token col = next();
        if (!col.isName())
            error(u"缺少字段名"_s);
        while (acceptOp(u".")) // SQLite names the column alone
            col = next();
        // The "=" is taken here, so expr() sees only the new value and not a comparison.
        expectOp(u"=");
        sets.append(quoteIdent(col.value) + u" = "_s + expr().sql);
    } while (acceptOp(u","));
    QString sql = u"UPDATE "_s + table + u" SET "_s + sets.join(u", "_s);
    if (acceptWord(u"where"))
        sql += u" WHERE "_s + expr().sql;
    m_out.sql = sql;
}

void Parser::deleteStatement()
{
    expectWord(u"delete");
    // "delete * from T", "delete T.* from T"
    if (!peek().isWord(u"from")) {
        // What stands between DELETE and FROM is skipped unread. The atEnd() test is needed
        // because next() stays on the last token: without FROM the loop would never finish,
        // whereas now expectWord() reports it.
        while (!atEnd() && !peek().isWord(u"from"))
            next();
    }
    expectWord(u"from");
    QString sql = u"DELETE FROM "_s + name();
    if (acceptWord(u"where"))
        sql += u" WHERE "_s + expr().sql;
    m_out.sql = sql;
}

} // namespace vq::db::accesssql
