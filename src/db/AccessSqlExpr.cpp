// SPDX-License-Identifier: GPL-3.0-or-later
// Expressions of the Access dialect. The operators keep Jet's precedence;
// where the two dialects differ in meaning ("+" on text, "/" on integers,
// case-blind comparison, the like wildcards) the output says so explicitly.
#include "AccessSqlParser.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace vq::db::accesssql {

using Expr = Parser::Expr;

namespace {

// Parses Access expressions by recursive descent and writes SQLite text as it goes. Each level,
// from orExpr() down to primary(), calls the next tighter one for its operands and wraps its own
// result in parentheses or a function call, so SQLite's different precedence cannot regroup it.
// Every result carries a kind, Number, Text or Unknown, that later steps use to choose between a
// native operator, a COLLATE clause and an acc_ function decided at run time. Select-list aliases
// are resolved through the scope stack in m_scopes by parsing the aliased item again in place.
Expr make(const QString &sql, Expr::Kind kind = Expr::Unknown)
{
    return Expr{sql, kind};
}

// Unknown is not text: a column has that kind, so operators on it must cope with either type at
// run time.
bool textual(const Expr &e)
{
    return e.kind == Expr::Text;
}

} // namespace

// Parentheses, function arguments, list values and re-read aliases come back through here, so
// m_depth counts their nesting; each successful return gives its level back.
Expr Parser::expr()
{
    // a statement nested beyond reason is refused rather than exhausting the stack
    if (++m_depth > 200)
        error(u"表达式嵌套太深"_s);
    Expr e = orExpr();
    --m_depth;
    return e;
}

namespace {

// The terms of a chain of one associative operator ("a or b or c ..."), as a
// balanced tree of parentheses: the output nests log2(n) deep however long
// the chain, so neither SQLite's parser stack nor its expression depth limit
// is reached by a condition of thousands of terms, and each term's text is
// copied log2(n) times, not n. Two terms read "(a OR b)", three
// "((a OR b) OR c)".
QString balancedChain(const QStringList &terms, qsizetype from, qsizetype count, QStringView op)
{
    if (count == 1)
        return terms.at(from);
    // The left half takes the odd term: five terms split into three and two, giving "(((a OR b) OR
    // c) OR (d OR e))".
    const qsizetype left = (count + 1) / 2;
    return u'(' + balancedChain(terms, from, left, op) + op.toString()
           + balancedChain(terms, from + left, count - left, op) + u')';
}

// A single term passes through with its kind and column flag intact, which cmpExpr() and addExpr()
// further out depend on. A real chain is a truth value and becomes a Number.
Expr chainOf(const Expr &first, const QStringList &terms, QStringView op)
{
    return terms.size() < 2 ? first : make(balancedChain(terms, 0, terms.size(), op), Expr::Number);
}

} // namespace

// OR and XOR share one level and group from the left. OR terms are collected and written at the
// end as a balanced tree; an XOR closes the chain so far and starts a new one with its own result
// as the first term.
Expr Parser::orExpr()
{
    Expr left = andExpr();
    QStringList terms{left.sql};
    for (;;) {
        if (acceptWord(u"or")) {
            terms.append(andExpr().sql);
        } else if (acceptWord(u"xor")) {
            // For "a or b xor c" the chain "(a OR b)" is closed here before c is read, so it
            // becomes the left side of the inequality.
            const Expr before = chainOf(left, terms, u" OR ");
            const Expr right = andExpr();
            left = make(u"((%1) <> (%2))"_s.arg(before.sql, right.sql), Expr::Number);
            terms = QStringList{left.sql};
        } else {
            return chainOf(left, terms, u" OR ");
        }
    }
}

Expr Parser::andExpr()
{
    const Expr first = notExpr();
    QStringList terms{first.sql};
    while (acceptWord(u"and"))
        terms.append(notExpr().sql);
    return chainOf(first, terms, u" AND ");
}

// NOT binds looser than comparison: "not a = b" negates the whole comparison. The recursion lets
// NOT be repeated.
Expr Parser::notExpr()
{
    if (acceptWord(u"not"))
        return make(u"(NOT %1)"_s.arg(notExpr().sql), Expr::Number);
    return cmpExpr();
}

// Comparisons group from the left, each finished one becoming the left operand of the next.
// Operands come from concatExpr(), so AND, OR and NOT stay with the outer levels.
Expr Parser::cmpExpr()
{
    Expr left = concatExpr();
    for (;;) {
        const Token &t = peek();
        if (t.type == TokenType::Op
            && (t.value == u"=" || t.value == u"<>" || t.value == u"<" || t.value == u">" || t.value == u"<="
                || t.value == u">=")) {
            const QString op = next().value;
            // The right side is parsed before the collation is chosen, because both kinds matter:
            // "Name = 'bob'" gets COLLATE NOCASE, "ID = 5" does not.
            const Expr right = concatExpr();
            // Jet compares text without regard to case; numbers ignore the collation.
            // Two columns compare by the collation of their own (text columns are
            // case-blind), so that an index on either side still serves the lookup.
            const bool numeric = left.kind == Expr::Number || right.kind == Expr::Number;
            const bool columns = left.column && right.column;
            left = make(numeric || columns ? u"(%1 %2 %3)"_s.arg(left.sql, op, right.sql)
                                : u"(%1 %2 %3 COLLATE NOCASE)"_s.arg(left.sql, op, right.sql),
                        Expr::Number);
            continue;
        }
        bool negate = false;
        // NOT is consumed only when the word after it shows that it belongs to LIKE, IN or
        // BETWEEN; otherwise it is left for another rule to read.
        if (t.isWord(u"not") && (peek(1).isWord(u"like") || peek(1).isWord(u"in") || peek(1).isWord(u"between"))) {
            next();
            negate = true;
        }
        const QString no = negate ? u"NOT "_s : QString();
        if (acceptWord(u"like")) {
            const Expr pattern = concatExpr();
            // Only a plain quoted literal can be checked for Jet's wildcards now. 'a%' goes to
            // SQLite's LIKE; 'a*', or a pattern built from a column, goes to acc_like(), which
            // understands both wildcard sets.
            const bool native = pattern.kind == Expr::Text && pattern.sql.startsWith(u'\'')
                                && !pattern.sql.contains(u'[') && !pattern.sql.contains(u'*')
                                && !pattern.sql.contains(u'?');
            if (native)
                left = make(u"(%1 %2LIKE %3)"_s.arg(left.sql, no, pattern.sql), Expr::Number);
            else
                left = make(u"(%1acc_like(%2, %3))"_s.arg(no, left.sql, pattern.sql), Expr::Number);
        } else if (acceptWord(u"in")) {
            bool text = false;
            const QString list = inList(&text);
            // case-blind for text values only: a key looked up by numbers keeps its index
            const QString coll = left.kind == Expr::Number || !text ? QString() : u" COLLATE NOCASE"_s;
            // SQLite takes the collation of IN from its left operand, so the clause is attached
            // there and not to the list.
            left = make(u"(%1%2 %3IN %4)"_s.arg(left.sql, coll, no, list), Expr::Number);
        } else if (acceptWord(u"between")) {
            // Reading the bounds at the concatExpr() level leaves the AND between them untouched;
            // a full expression would swallow it as a logical operator.
            const Expr low = concatExpr();
            expectWord(u"and");
            const Expr high = concatExpr();
            left = make(u"(%1 %2BETWEEN %3 AND %4)"_s.arg(left.sql, no, low.sql, high.sql), Expr::Number);
        } else if (acceptWord(u"is")) {
            const bool isNot = acceptWord(u"not");
            expectWord(u"null");
            left = make(u"(%1 IS %2NULL)"_s.arg(left.sql, isNot ? u"NOT "_s : QString()), Expr::Number);
        } else {
            if (negate)
                error(u"NOT 之后缺少 LIKE、IN 或 BETWEEN"_s);
            return left;
        }
    }
}

// Reports through text whether the values may need case-blind comparison. It is only ever raised
// here, so the caller has to start it at false.
QString Parser::inList(bool *text)
{
    expectOp(u"(");
    QString out;
    if (peek().isWord(u"select")) {
        *text = true;
        // The type of a subquery's column is not known, so it counts as text.
        out = u"("_s + subquery() + u')';
    } else {
        QStringList values;
        do {
            const Expr e = expr();
            *text = *text || e.kind != Expr::Number;
            values.append(e.sql);
        } while (acceptOp(u","));
        out = u"("_s + values.join(u", "_s) + u')';
    }
    expectOp(u")");
    return out;
}

// "&" binds looser than "+", so "a & b + c" joins a with the result of b + c.
Expr Parser::concatExpr()
{
    Expr left = addExpr();
    while (acceptOp(u"&")) {
        const Expr right = addExpr();
        // "&" joins as text and reads Null as empty text
        left = make(u"(ifnull(%1, '') || ifnull(%2, ''))"_s.arg(left.sql, right.sql), Expr::Text);
    }
    return left;
}

Expr Parser::addExpr()
{
    Expr left = modExpr();
    for (;;) {
        if (acceptOp(u"+")) {
            const Expr right = modExpr();
            // "+" is settled here when both kinds are known: 'a' + 'b' becomes a join and 1 + 2 an
            // addition. A column is Unknown, so Qty + 1 becomes acc_plus(Qty, 1).
            if (textual(left) && textual(right))
                left = make(u"(%1 || %2)"_s.arg(left.sql, right.sql), Expr::Text);
            else if (left.kind == Expr::Number && right.kind == Expr::Number)
                left = make(u"(%1 + %2)"_s.arg(left.sql, right.sql), Expr::Number);
            else // decided per row: text joins, numbers add, Null propagates
                left = make(u"acc_plus(%1, %2)"_s.arg(left.sql, right.sql),
                            textual(left) || textual(right) ? Expr::Text : Expr::Unknown);
        } else if (acceptOp(u"-")) {
            const Expr right = modExpr();
            left = make(u"(%1 - %2)"_s.arg(left.sql, right.sql), Expr::Number);
        } else {
            return left;
        }
    }
}

// MOD binds looser than "\": 10 mod 7\2 first makes 7\2 = 3, then 10 % 3 = 1.
Expr Parser::modExpr()
{
    Expr left = idivExpr();
    while (acceptWord(u"mod")) {
        const Expr right = idivExpr();
        // The lone percent sign survives as SQLite's operator, because arg() replaces only a
        // percent sign followed by a digit.
        left = make(u"(%1 % %2)"_s.arg(left.sql, right.sql), Expr::Number);
    }
    return left;
}

Expr Parser::idivExpr()
{
    Expr left = mulExpr();
    while (acceptOp(u"\\")) {
        const Expr right = mulExpr();
        // A function is needed because "\" rounds its operands to whole numbers first and reports
        // division by zero, where SQLite's "/" would give NULL.
        left = make(u"acc_idiv(%1, %2)"_s.arg(left.sql, right.sql), Expr::Number);
    }
    return left;
}

// "*" and "/" share one level and group from the left, so 8/4*2 is 4.
Expr Parser::mulExpr()
{
    Expr left = unaryExpr();
    for (;;) {
        if (acceptOp(u"*")) {
            const Expr right = unaryExpr();
            left = make(u"(%1 * %2)"_s.arg(left.sql, right.sql), Expr::Number);
        } else if (acceptOp(u"/")) {
            const Expr right = unaryExpr();
            // "/" always divides as real numbers in Jet (7/2 is 3.5)
            left = make(u"(CAST(%1 AS REAL) / %2)"_s.arg(left.sql, right.sql), Expr::Number);
        } else {
            return left;
        }
    }
}

// The sign binds looser than "^": -2^2 becomes (-acc_pow(2, 2)), that is -4. A plus sign is
// dropped and the operand keeps its kind.
Expr Parser::unaryExpr()
{
    if (acceptOp(u"-")) {
        const Expr e = unaryExpr();
        return make(u"(-%1)"_s.arg(e.sql), Expr::Number);
    }
    if (acceptOp(u"+"))
        return unaryExpr();
    return powExpr();
}

// Powers group from the left: 2^3^2 is acc_pow(acc_pow(2, 3), 2), that is 64.
Expr Parser::powExpr()
{
    Expr left = primary();
    while (acceptOp(u"^")) {
        const Expr right = primary();
        left = make(u"acc_pow(%1, %2)"_s.arg(left.sql, right.sql), Expr::Number);
    }
    return left;
}

// The caller reads the surrounding parentheses. The null scope pushed here makes nameRef() skip
// alias lookup until the inner statement puts something else on top, and popping it brings the
// outer scope back.
QString Parser::subquery()
{
    m_scopes.append(nullptr); // a subquery's aliases are its own
    const QString sql = selectStatement(false);
    m_scopes.removeLast();
    return sql;
}

// Reads one operand and decides by its first token. Bracketed names go straight to nameRef(), so a
// reserved word in brackets works as a name.
Expr Parser::primary()
{
    const Token &t = peek();
    switch (t.type) {
    case TokenType::Number:
        return make(next().value, Expr::Number);
    case TokenType::String:
        return make(quoteString(next().value), Expr::Text);
    case TokenType::Date:
        return dateLiteral(next().value);
    case TokenType::Bracket:
        return nameRef();
    case TokenType::Ident: {
        if (t.isWord(u"null")) {
            next();
            // NULL keeps the Unknown kind, so an addition with it goes to acc_plus(), which
            // returns NULL.
            return make(u"NULL"_s);
        }
        if (t.isWord(u"true")) {
            next();
            // Jet's True is -1, not SQLite's 1.
            return make(u"-1"_s, Expr::Number);
        }
        if (t.isWord(u"false")) {
            next();
            return make(u"0"_s, Expr::Number);
        }
        if (t.value.compare(u"@@identity", Qt::CaseInsensitive) == 0) {
            next();
            return make(u"last_insert_rowid()"_s, Expr::Number);
        }
        // Tested before the function call below, since "exists (" would otherwise have the shape
        // of a call.
        if (t.isWord(u"exists")) {
            next();
            expectOp(u"(");
            const QString sub = subquery();
            expectOp(u")");
            return make(u"EXISTS ("_s + sub + u')', Expr::Number);
        }
        if (peek(1).isOp(u"(") && !isKeyword(t)) {
            const QString fn = next().value;
            return functionCall(fn);
        }
        if (isKeyword(t))
            error(u"此处不应有 "_s + t.value);
        return nameRef();
    }
    case TokenType::Op:
        if (t.isOp(u"(")) {
            next();
            if (peek().isWord(u"select")) {
                const QString sub = subquery();
                expectOp(u")");
                // The kind stays Unknown because the subquery's result type is not visible here.
                return make(u"("_s + sub + u')');
            }
            const Expr inner = expr();
            expectOp(u")");
            // Parentheses keep the kind, so ('a') + 'b' is still a join of texts.
            return make(u"("_s + inner.sql + u')', inner.kind);
        }
        if (t.isOp(u"*")) {
            // A star in operand position stands for itself, as in count(*).
            next();
            return make(u"*"_s);
        }
        break;
    case TokenType::End:
        break;
    }
    error(t.type == TokenType::End ? u"语句不完整"_s : u"此处不应有 "_s + t.value);
}

// Reads a name with its dotted qualifiers, then decides whether it is an alias of the current
// select list or a real column. A qualified name is always a column.
Expr Parser::nameRef()
{
    const Token first = next();
    QStringList parts{first.value};
    // The dot is taken only when a name or a star follows, so a stray one is left for the caller
    // to reject.
    while (peek().isOp(u".") && (peek(1).isName() || peek(1).isOp(u"*"))) {
        next();
        parts.append(next().value);
    }
    if (parts.size() == 1 && !m_scopes.isEmpty() && m_scopes.last()) {
        // a select-list alias used by another item of the same list
        Scope &scope = *m_scopes.last();
        // Aliases are matched without regard to case.
        const auto it = scope.aliases.constFind(parts.first().toLower());
        // An item's own alias means the column underneath, as in "trim(Name) as Name". An item
        // already being expanded is not entered again, so two aliases that refer to each other end
        // as column names instead of recursing forever.
        if (it != scope.aliases.constEnd() && *it != scope.current && !scope.active.contains(*it))
            return itemExpr(scope, *it);
    }
    QStringList quoted;
    for (const QString &part : std::as_const(parts))
        quoted.append(part == u"*" ? part : quoteIdent(part));
    Expr column = make(quoted.join(u'.'));
    // The flag marks a bare column whose own collation cmpExpr() may rely on; a star is no single
    // value.
    column.column = !parts.contains(u"*"_s);
    return column;
}

// SQLite has no access to an alias from the same select list, so the item's expression is repeated
// in place of its name. In "Price*2 as D, D+1 as E" the D in the second item becomes the
// translation of Price*2 in parentheses.
Expr Parser::itemExpr(Scope &scope, int index)
{
    // The token position and the current item are saved because parsing jumps back to the item's
    // start; without restoring them the outer expression would not go on after the alias.
    const int savedPos = m_p;
    const int savedCurrent = scope.current;
    scope.active.insert(index);
    scope.current = index;
    m_p = scope.items.at(index).start;
    Expr e = expr();
    m_p = savedPos;
    scope.current = savedCurrent;
    scope.active.remove(index);
    return make(u"("_s + e.sql + u')', e.kind);
}

// Every accepted spelling is rewritten in year-first, zero-padded form, so that comparing the
// texts also compares the dates.
Expr Parser::dateLiteral(const QString &text) const
{
    static const QStringList formats = {
        u"yyyy-M-d H:m:s"_s, u"yyyy-M-d H:m"_s, u"yyyy-M-d"_s, u"yyyy/M/d H:m:s"_s, u"yyyy/M/d H:m"_s,
        u"yyyy/M/d"_s,       u"M/d/yyyy H:m:s"_s, u"M/d/yyyy H:m"_s, u"M/d/yyyy"_s, u"H:m:s"_s, u"H:m"_s,
    };
    const QString simplified = text.simplified();
    // The first format that fits wins. #3/4/2024# does not fit the year-first forms and is read as
    // month/day, giving '2024-03-04'; #8:30# gives '08:30:00'.
    for (const QString &format : formats) {
        const QDateTime dt = QDateTime::fromString(simplified, format);
        if (dt.isValid()) {
            if (!format.contains(u'd'))
                return make(quoteString(dt.time().toString(u"HH:mm:ss"_s)), Expr::Text);
            if (!format.contains(u'H'))
                return make(quoteString(dt.date().toString(u"yyyy-MM-dd"_s)), Expr::Text);
            return make(quoteString(dt.toString(u"yyyy-MM-dd HH:mm:ss"_s)), Expr::Text);
        }
        const QDate d = QDate::fromString(simplified, format);
        if (d.isValid() && !format.contains(u'H'))
            return make(quoteString(d.toString(u"yyyy-MM-dd"_s)), Expr::Text);
    }
    error(u"无法识别的日期 #"_s + text + u'#');
}

// Maps a Jet function to a native SQLite one where the meaning agrees and to an acc_ function
// otherwise. Arguments arrive already translated, and the kind given to the result steers the
// operators around the call.
Expr Parser::functionCall(const QString &fn)
{
    expectOp(u"(");
    QList<Expr> args;
    if (!acceptOp(u")")) {
        acceptWord(u"distinct"); // count(distinct x) is not Jet, but harmless to accept
        do {
            args.append(expr());
        } while (acceptOp(u","));
        expectOp(u")");
    }
    const QString name = fn.toLower();
    auto arg = [&](int i) { return i < args.size() ? args.at(i).sql : u"NULL"_s; };
    auto joined = [&]() {
        QStringList all;
        for (const Expr &e : std::as_const(args))
            all.append(e.sql);
        return all.join(u", "_s);
    };
    // Checks the count before the arguments are used by index; args[2] below would be out of range
    // otherwise.
    auto need = [&](int min, int max) {
        if (args.size() < min || args.size() > max)
            error(u"函数 %1 的参数个数不对"_s.arg(fn));
    };

    if (name == u"iif") {
        need(3, 3);
        // The kind is known only when both branches agree, since the branch is chosen for each
        // row.
        const Expr::Kind kind = args[1].kind == args[2].kind ? args[1].kind : Expr::Unknown;
        return make(u"(CASE WHEN %1 THEN %2 ELSE %3 END)"_s.arg(arg(0), arg(1), arg(2)), kind);
    }
    if (name == u"isnull") {
        need(1, 2);
        // Two arguments mean replacement of a Null; one argument is a test, answered with Jet's -1
        // for true.
        if (args.size() == 2)
            return make(u"ifnull(%1, %2)"_s.arg(arg(0), arg(1)));
        return make(u"(CASE WHEN %1 IS NULL THEN -1 ELSE 0 END)"_s.arg(arg(0)), Expr::Number);
    }
    if (name == u"nz") {
        need(1, 2);
        // Without a replacement value Null becomes empty text.
        return make(u"ifnull(%1, %2)"_s.arg(arg(0), args.size() == 2 ? arg(1) : u"''"_s));
    }
    if (name == u"mid" || name == u"substr" || name == u"substring") {
        need(2, 3);
        return make(u"substr(%1)"_s.arg(joined()), Expr::Text);
    }
    if (name == u"left") {
        need(2, 2);
        return make(u"substr(%1, 1, %2)"_s.arg(arg(0), arg(1)), Expr::Text);
    }
    if (name == u"right") {
        need(2, 2);
        // acc_right() limits the count at zero and returns the whole text when the count exceeds
        // its length.
        return make(u"acc_right(%1, %2)"_s.arg(arg(0), arg(1)), Expr::Text);
    }
    if (name == u"len" || name == u"length") {
        need(1, 1);
        return make(u"length(%1)"_s.arg(arg(0)), Expr::Number);
    }
    if (name == u"instr") {
        need(2, 4);
        return make(u"acc_instr(%1)"_s.arg(joined()), Expr::Number);
    }
    if (name == u"lcase" || name == u"lower")
        return make(u"acc_lcase(%1)"_s.arg(joined()), Expr::Text);
    if (name == u"ucase" || name == u"upper")
        return make(u"acc_ucase(%1)"_s.arg(joined()), Expr::Text);
    if (name == u"trim" || name == u"ltrim" || name == u"rtrim") {
        need(1, 1);
        return make(u"%1(%2)"_s.arg(name, arg(0)), Expr::Text);
    }
    if (name == u"int" || name == u"fix") {
        need(1, 1);
        return make(u"acc_%1(%2)"_s.arg(name, arg(0)), Expr::Number);
    }
    if (name == u"first" || name == u"last") {
        need(1, 1);
        // These become aggregates that keep a value of the group, so the kind of the argument is
        // also the kind of the result.
        return make(u"acc_%1(%2)"_s.arg(name, arg(0)), args[0].kind);
    }
    if (name == u"now" || name == u"date" || name == u"time") {
        need(0, 0);
        return make(u"acc_%1()"_s.arg(name), Expr::Text);
    }
    if (name == u"format") {
        need(1, 2);
        return make(u"acc_format(%1)"_s.arg(joined()), Expr::Text);
    }
    if (name == u"count" || name == u"sum" || name == u"avg") {
        need(1, 1);
        return make(u"%1(%2)"_s.arg(name, arg(0)), Expr::Number);
    }
    if (name == u"min" || name == u"max") {
        need(1, 1);
        return make(u"%1(%2)"_s.arg(name, arg(0)), args[0].kind);
    }
    if (name == u"cstr") {
        need(1, 1);
        return make(u"acc_cstr(%1)"_s.arg(arg(0)), Expr::Text);
    }
    if (name == u"clng" || name == u"cint") {
        need(1, 1);
        // Rounding comes first because CAST alone cuts the fraction: 2.6 gives 3, not 2.
        return make(u"CAST(round(%1) AS INTEGER)"_s.arg(arg(0)), Expr::Number);
    }
    if (name == u"cdbl" || name == u"csng" || name == u"val") {
        need(1, 1);
        // CAST reads the leading number of a text, so '12abc' gives 12.0.
        return make(u"CAST(%1 AS REAL)"_s.arg(arg(0)), Expr::Number);
    }
    if (name == u"abs" || name == u"round" || name == u"sgn") {
        return make(u"%1(%2)"_s.arg(name == u"sgn" ? u"sign"_s : name, joined()), Expr::Number);
    }
    if (name == u"year" || name == u"month" || name == u"day" || name == u"hour" || name == u"minute"
        || name == u"second" || name == u"weekday") {
        need(1, 1);
        // The function's name itself is passed as the part, so it must be one of the names
        // accDatePart() compares with.
        return make(u"acc_datepart('%1', %2)"_s.arg(name, arg(0)), Expr::Number);
    }
    if (name == u"datevalue" || name == u"cdate") {
        need(1, 1);
        return make(u"acc_cdate(%1)"_s.arg(arg(0)), Expr::Text);
    }
    if (name == u"chr") {
        need(1, 1);
        return make(u"char(%1)"_s.arg(arg(0)), Expr::Text);
    }
    if (name == u"asc") {
        need(1, 1);
        return make(u"unicode(%1)"_s.arg(arg(0)), Expr::Number);
    }
    if (name == u"space") {
        need(1, 1);
        // printf pads an empty text to the requested width, and substr holds the result to that
        // length; %1 is filled in at both places.
        return make(u"substr(printf('%*s', %1, ''), 1, %1)"_s.arg(arg(0)), Expr::Text);
    }
    if (name == u"replace")
        return make(u"replace(%1)"_s.arg(joined()), Expr::Text);
    // anything else keeps its name (engine functions such as iff and eval)
    return make(u"%1(%2)"_s.arg(fn, joined()));
}

} // namespace vq::db::accesssql
