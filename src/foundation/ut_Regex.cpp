// SPDX-License-Identifier: GPL-3.0-or-later
#include "ut_Regex.h"

#include <algorithm>
#include <cstring>
#include <limits>

using namespace Qt::StringLiterals;

namespace vq {
namespace {

// Error codes.
enum : int {
    // Codes below 1000 are raised while the expression is parsed and get the parse position added
    // to their text. Codes from 1000 up concern a search or a bad modifier index and carry no
    // position in the text. RaiseError tests that boundary, so a new code must go on the matching
    // side.
    reeOk = 0,
    reeCompNullArgument = 100,
    reeCompRegexpTooBig = 101,
    reeCompParseRegTooManyBrackets = 102,
    reeCompParseRegUnmatchedBrackets = 103,
    reeCompParseRegUnmatchedBrackets2 = 104,
    reeCompParseRegJunkOnEnd = 105,
    reePlusStarOperandCouldBeEmpty = 106,
    reeNestedSQP = 107,
    reeBadHexDigit = 108,
    reeInvalidRange = 109,
    reeParseAtomTrailingBackSlash = 110,
    reeNoHexCodeAfterBSlashX = 111,
    reeNoHexCodeAfterBSlashX2 = 112,
    reeUnmatchedSqBrackets = 113,
    reeInternalUrp = 114,
    reeQPSBFollowsNothing = 115,
    reeTrailingBackSlash = 116,
    reeRarseAtomInternalDisaster = 119,
    reeBRACESArgTooBig = 122,
    reeBracesMinParamGreaterMax = 124,
    reeUnclosedComment = 125,
    reeComplexBracesNotImplemented = 126,
    reeUrecognizedModifier = 127,
    reeRegRepeatCalledInappropriately = 1000,
    reeMatchPrimMemoryCorruption = 1001,
    reeMatchPrimCorruptedPointers = 1002,
    reeNoExpression = 1003,
    reeCorruptedProgram = 1004,
    reeNoInputStringSpecified = 1005,
    reeOffsetMustBeGreaterThen0 = 1006,
    reeModifierUnsupported = 1013,
    reeLoopStackExceeded = 1014,
    reeExecAfterCompErr = 1012,
};

// Every node of the program starts with one unit for the opcode and two for the distance to the
// next node, so an operand begins NodeSz = 3 units after its node. A BRACES node adds four units
// for its two counts, which puts its operand 7 units in.
constexpr int REOpSz = 1;
constexpr int RENextOffSz = 2;
constexpr int NodeSz = REOpSz + RENextOffSz;
constexpr int BracesSz = NodeSz + 4;
constexpr int MaxBracesDigits = 8;

// These characters end a literal run in ParseAtom. A '{' counts here although it may turn out to
// be literal; ParseAtom settles that with BracesAt when the next atom starts on it.
bool isMeta(char16_t c)
{
    switch (c) {
    case u'^': case u'$': case u'.': case u'[': case u'(': case u')': case u'|': case u'?': case u'+':
    case u'*': case u'\\': case u'{': case u']': case u'}':
        return true;
    default:
        return false;
    }
}

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool isLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'; }

// Gives 0 to 15, or -1 when the character is no hex digit; ParseEscape turns the -1 into an error.
int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Counts the units before the zero that ends a literal operand in the program. It has no bound of
// its own, so the zero ParseAtom emits after each literal is essential.
qsizetype unitLength(const char16_t *s)
{
    qsizetype n = 0;
    while (s[n])
        ++n;
    return n;
}

} // namespace

// ---------------------------------------------------------------- set-up

TRegexEngine::TRegexEngine(const QString &expression)
{
    // -1 marks a group without a match, so Match gives an empty string before the first search.
    // The expression is compiled right here, so a constructor call with a faulty one throws
    // ERegexError.
    m_startp.fill(-1);
    m_endp.fill(-1);
    SetExpression(expression);
}

// Gives the other case of a letter: 'a' becomes 'A', and 'A', being its own upper case, becomes
// 'a'. A character without case comes back unchanged, as does any code above 8363.
QChar TRegexEngine::DefaultInvertCase(QChar c)
{
    if (c.unicode() > 8363)
        return c;
    const QChar upper = c.toUpper();
    return upper == c ? c.toLower() : upper;
}

void TRegexEngine::SetExpression(const QString &expression)
{
    // Only a compiled expression is skipped. One that failed is parsed again when it is set again,
    // so the caller gets the error each time instead of silence.
    if (expression == fExpression && fExprIsCompiled)
        return;
    fExpression = expression;
    CompileRegExpr();
}

bool TRegexEngine::Modifier(int index) const
{
    if (index < 1 || index > 3) {
        // RaiseError records the code in fLastError and is therefore not const, hence the cast. It
        // always throws; the return after it only satisfies the compiler.
        const_cast<TRegexEngine *>(this)->RaiseError(reeModifierUnsupported);
        return false;
    }
    // Indices 1, 2 and 3 select the bits 1, 2 and 4.
    return fModifiers & (1 << (index - 1));
}

void TRegexEngine::SetModifier(int index, bool on)
{
    if (index < 1 || index > 3) {
        RaiseError(reeModifierUnsupported);
        return;
    }
    const int bit = 1 << (index - 1);
    fModifiers = on ? fModifiers | bit : fModifiers & ~bit;
    // Modifiers are built into the opcodes (a literal becomes EXACTLY or EXACTLYCI), so an
    // existing program is out of date once they differ. Without a program nothing is done now, and
    // the next compilation picks up the new value.
    if (!programm.empty() && fModifiers != fProgModifiers)
        CompileRegExpr();
}

// Group 0 is the whole match. A group that took no part in the match and one that matched nothing
// both give an empty string; only startp and endp tell them apart.
QString TRegexEngine::Match(int n) const
{
    if (startp(n) < 0 || endp(n) < 0)
        return {};
    return fInputString.mid(startp(n), endp(n) - startp(n));
}

// ---------------------------------------------------------------- errors

QString TRegexEngine::ErrorMsg(int code) const
{
    switch (code) {
    case reeOk: return u"No errors"_s;
    case reeCompNullArgument: return u"Regex compile error: Null Argument"_s;
    case reeCompRegexpTooBig: return u"Regex compile error: Regexp Too Big"_s;
    case reeCompParseRegTooManyBrackets: return u"Regex compile error: ParseReg Too Many ()"_s;
    case reeCompParseRegUnmatchedBrackets:
    case reeCompParseRegUnmatchedBrackets2: return u"Regex compile error: ParseReg Unmatched ()"_s;
    case reeCompParseRegJunkOnEnd: return u"Regex compile error: ParseReg Junk On End"_s;
    case reePlusStarOperandCouldBeEmpty: return u"Regex compile error: *+ Operand Could Be Empty"_s;
    case reeNestedSQP: return u"Regex compile error: Nested *?+"_s;
    case reeBadHexDigit: return u"Regex compile error: Bad Hex Digit"_s;
    case reeInvalidRange: return u"Regex compile error: Invalid [] Range"_s;
    case reeParseAtomTrailingBackSlash: return u"Regex compile error: Parse Atom Trailing \\"_s;
    case reeNoHexCodeAfterBSlashX:
    case reeNoHexCodeAfterBSlashX2: return u"Regex compile error: No Hex Code After \\x"_s;
    case reeUnmatchedSqBrackets: return u"Regex compile error: Unmatched []"_s;
    case reeInternalUrp: return u"Regex compile error: Internal parser error"_s;
    case reeQPSBFollowsNothing: return u"Regex compile error: ?+*{ Follows Nothing"_s;
    case reeTrailingBackSlash: return u"Regex compile error: Trailing \\"_s;
    case reeRarseAtomInternalDisaster: return u"Regex compile error: Internal atom parser error"_s;
    case reeBRACESArgTooBig: return u"Regex compile error: BRACES Argument Too Big"_s;
    case reeBracesMinParamGreaterMax: return u"Regex compile error: BRACE Min Param Greater than Max"_s;
    case reeUnclosedComment: return u"Regex compile error: Unclosed (?#Comment)"_s;
    case reeComplexBracesNotImplemented: return u"Regex compile error: Braces after a group are not supported"_s;
    case reeUrecognizedModifier: return u"Regex compile error: Unrecognized modifier"_s;
    case reeRegRepeatCalledInappropriately: return u"Regex execution error: RegRepeat Called Inappropriately"_s;
    case reeMatchPrimMemoryCorruption: return u"Regex execution error: MatchPrim Memory Corruption"_s;
    case reeMatchPrimCorruptedPointers: return u"Regex execution error: MatchPrim Corrupted Pointers"_s;
    case reeNoExpression: return u"Regex execution error: Not Assigned Expression Property"_s;
    case reeCorruptedProgram: return u"Regex execution error: Corrupted Program"_s;
    case reeNoInputStringSpecified: return u"Regex execution error: No input string specified"_s;
    case reeOffsetMustBeGreaterThen0: return u"Regex execution error: Offset Must Be Greater than 0"_s;
    case 1007: return u"Regex execution error: ExecNext Without Exec[Pos]"_s;
    case 1008: return u"Regex execution error: GetInputString Without InputString"_s;
    case 1011: return u"Regex dump error: Corrupted Opcode"_s;
    case reeExecAfterCompErr: return u"Regex execution error: Exec After Compilation Error"_s;
    case reeLoopStackExceeded: return u"Regex execution error: Loop Stack Exceeded"_s;
    case 1015: return u"Regex execution error: Loop Without LoopEntry !"_s;
    default: return u"Unknown error"_s;
    }
}

// Never returns normally, and the parser relies on that: many checks go straight on after the call
// as if the condition held. The position is the parser's index in the expression and is 0 outside
// a compilation.
void TRegexEngine::RaiseError(int code)
{
    fLastError = code;
    const int pos = m_compiling ? int(regparse - regexpbeg) : 0;
    QString message = ErrorMsg(code);
    if (code < 1000)
        message += u" (pos "_s + QString::number(pos) + u')';
    throw ERegexError(message, code, pos);
}

// ---------------------------------------------------------------- compiler

char16_t TRegexEngine::PeekParse(qsizetype ahead) const
{
    const qsizetype i = regparse + ahead;
    return i < fExpression.size() ? fExpression.at(i).unicode() : u'\0';
}

// Appends a node with an empty link and returns its position. In the counting pass it only adds to
// regsize and returns 0, so positions from that pass mean nothing and Tail and OpTail ignore them.
int TRegexEngine::EmitNode(char16_t op)
{
    if (regdummy) {
        regsize += NodeSz;
        return 0; // position 0 holds the magic and is never a node
    }
    const int ret = regcode;
    programm[regcode++] = op;
    programm[regcode++] = 0;
    programm[regcode++] = 0;
    return ret;
}

void TRegexEngine::EmitC(char16_t c)
{
    if (regdummy) {
        ++regsize;
        return;
    }
    programm[regcode++] = c;
}

// Puts an operator in front of an operand that has already been emitted, by moving everything from
// opnd onwards up by `size` units. The links inside the moved part stay right because they are
// distances, not positions. It must run before anything outside links into the operand, which is
// why ParseBranch chains a piece only after ParsePiece returns.
void TRegexEngine::InsertOperator(char16_t op, int opnd, int size)
{
    if (regdummy) {
        regsize += size;
        return;
    }
    std::memmove(&programm[opnd + size], &programm[opnd], size_t(regcode - opnd) * sizeof(char16_t));
    regcode += size;
    programm[opnd] = op;
    for (int i = 1; i < size; ++i)
        programm[opnd + i] = 0;
}

// Joins the two link units, low half first, into a distance; 0 means the chain ends here and gives
// -1. The distance counts forwards except for BACK, the one opcode that leads to an earlier node:
// with distance 9, BACK at 20 leads to 11 and any other node there to 29.
int TRegexEngine::RegNext(int p) const
{
    const quint32 offset = quint32(programm[p + 1]) | quint32(programm[p + 2]) << 16;
    if (offset == 0)
        return -1;
    return programm[p] == BACK ? p - int(offset) : p + int(offset);
}

// Walks from p to the last node of its chain and links that one to val, so it appends to a chain
// and never replaces a link. A chain ending at 4 and joined to 12 stores the distance 8. The
// counting pass must leave first, since there is no program to read yet.
void TRegexEngine::Tail(int p, int val)
{
    if (regdummy)
        return;
    int scan = p;
    for (int next = RegNext(scan); next >= 0; next = RegNext(scan))
        scan = next;
    const quint32 offset = quint32(programm[scan] == BACK ? scan - val : val - scan);
    programm[scan + 1] = char16_t(offset & 0xFFFF);
    programm[scan + 2] = char16_t(offset >> 16);
}

// Appends to the chain inside a BRANCH, which starts right after its header, rather than to the
// chain of alternatives. Nodes other than BRANCH are left alone, so ParseReg can call it for each
// node of a chain without checking.
void TRegexEngine::OpTail(int p, int val)
{
    if (regdummy || programm[p] != BRANCH)
        return;
    Tail(p + NodeSz, val);
}

// Parses the expression twice with the same functions: the first pass counts units, the second
// fills a program of just that size. Both passes must take the same decisions, so any new emission
// has to go through EmitNode, EmitC or InsertOperator, which serve both. Syntax errors surface in
// the first pass, before anything is allocated.
void TRegexEngine::CompileRegExpr()
{
    fExprIsCompiled = false;
    m_compileFailed = false;
    programm.clear();
    regstart = 0;
    reganch = 0;
    regmust = -1;
    regmlen = 0;
    if (fExpression.isEmpty())
        return; // no program; a search raises "not assigned"

    // RaiseError reads this flag to report a position, so it is cleared only after the error has
    // been built, in the handler or after the second pass.
    m_compiling = true;
    int flags = 0;
    try {
        // First pass: count the units.
        regexpbeg = 0;
        regparse = 0;
        regnpar = 1;
        regsize = 0;
        regdummy = true;
        fCompModifiers = fModifiers;
        EmitC(MAGIC);
        ParseReg(0, flags);

        // Second pass: emit.
        programm.assign(size_t(regsize), 0);
        regparse = 0;
        regnpar = 1;
        regcode = 0;
        regdummy = false;
        // Both passes must start from the same modifiers, otherwise they could choose different
        // opcodes.
        fCompModifiers = fModifiers;
        EmitC(MAGIC);
        ParseReg(0, flags);
    } catch (...) {
        // A failed compilation leaves no program, and m_compileFailed makes a later search report
        // "Exec After Compilation Error" instead of a missing expression.
        programm.clear();
        m_compileFailed = true;
        m_compiling = false;
        throw;
    }
    m_compiling = false;
    Q_ASSERT(regcode == regsize);

    // Hints for the search.
    int scan = 1;
    // Unit 0 holds MAGIC, so the first BRANCH is at 1. When its next node is END there is no
    // second alternative, and what stands first in it must stand first in every match. That
    // justifies regstart (the first character of a leading literal) and reganch (a leading '^').
    if (programm[RegNext(scan)] == END) { // one top-level alternative
        scan += NodeSz;                   // its first node
        if (programm[scan] == EXACTLY)
            regstart = programm[scan + NodeSz];
        else if (programm[scan] == BOL)
            reganch = 1;
        // When the expression starts with a repetition, a leading literal can't narrow the search,
        // so the longest literal on the top-level chain is noted as text that must occur: for
        // ".*foo" that is "foo". Repeated, optional and grouped parts hang below their operator
        // and are not on this chain, so only literals every match needs are found. On equal length
        // the later one wins.
        if (flags & SPSTART) {
            int longest = -1;
            int len = 0;
            for (; scan >= 0; scan = RegNext(scan)) {
                if (programm[scan] == EXACTLY) {
                    const int n = int(unitLength(&programm[scan + NodeSz]));
                    if (n >= len) {
                        longest = scan + NodeSz;
                        len = n;
                    }
                }
            }
            regmust = longest;
            regmlen = len;
        }
    }
    fProgModifiers = fModifiers;
    fExprIsCompiled = true;
}

// Reads letters such as "i-s": those before '-' are switched on, those after it off. `mods`
// changes only when every letter is known; otherwise it keeps its value and the caller raises the
// error.
bool TRegexEngine::ParseModifiers(qsizetype from, qsizetype to, int &mods) const
{
    bool on = true;
    int result = mods;
    for (qsizetype i = from; i < to; ++i) {
        int bit = 0;
        switch (fExpression.at(i).unicode()) {
        case u'-': on = false; continue;
        case u'i': case u'I': bit = ModifierI; break;
        case u'r': case u'R': bit = ModifierR; break;
        case u's': case u'S': bit = ModifierS; break;
        default: return false;
        }
        result = on ? result | bit : result & ~bit;
    }
    mods = result;
    return true;
}

// Parses alternatives up to a ')' or the end of the expression. The nodes form one chain: OPEN
// (for a group), each BRANCH, then CLOSE or END. Group numbers follow the order of the opening
// brackets, starting at 1 because 0 stands for the whole match. Modifiers changed inside are put
// back on leaving, so "(a(?i)b)c" ignores case for "b" only.
int TRegexEngine::ParseReg(int paren, int &flagp)
{
    const int savedModifiers = fCompModifiers;
    flagp = HASWIDTH;
    int ret = -1;
    int parno = 0;
    if (paren) {
        if (regnpar >= NSUBEXP)
            RaiseError(reeCompParseRegTooManyBrackets);
        parno = regnpar++;
        ret = EmitNode(char16_t(OPEN + parno));
    }

    int flags = 0;
    int br = ParseBranch(flags);
    if (ret >= 0)
        Tail(ret, br);
    else
        ret = br;
    // One alternative that can be empty makes the whole group possibly empty, so HASWIDTH survives
    // only if all of them have it. ParsePiece relies on this to reject "(a|)*".
    if (!(flags & HASWIDTH))
        flagp &= ~HASWIDTH;
    flagp |= flags & SPSTART;
    while (PeekParse() == u'|') {
        ++regparse;
        br = ParseBranch(flags);
        Tail(ret, br);
        if (!(flags & HASWIDTH))
            flagp &= ~HASWIDTH;
        flagp |= flags & SPSTART;
    }

    const int ender = EmitNode(paren ? char16_t(CLOSE + parno) : char16_t(END));
    Tail(ret, ender);
    if (!regdummy) {
        // The end of every alternative has to lead to the closing node too, since the matcher goes
        // on from inside an alternative straight to what follows the group.
        for (int b = ret; b >= 0; b = RegNext(b))
            OpTail(b, ender);
    }

    if (paren) {
        if (PeekParse() != u')')
            RaiseError(reeCompParseRegUnmatchedBrackets);
        ++regparse;
    } else if (regparse < fExpression.size()) {
        // ParseBranch stops only at '|', ')' or the end, and the loop above takes each '|', so a
        // ')' left here has no opening bracket.
        RaiseError(PeekParse() == u')' ? reeCompParseRegUnmatchedBrackets2 : reeCompParseRegJunkOnEnd);
    }
    fCompModifiers = savedModifiers;
    return ret;
}

// Chains pieces until '|', ')' or the end. One piece that must take a character gives the whole
// branch width, while SPSTART is taken from the first piece alone, because it says how the branch
// begins.
int TRegexEngine::ParseBranch(int &flagp)
{
    flagp = WORST;
    const int ret = EmitNode(BRANCH);
    int chain = -1;
    while (regparse < fExpression.size() && PeekParse() != u'|' && PeekParse() != u')') {
        int flags = 0;
        const int latest = ParsePiece(flags);
        flagp |= flags & HASWIDTH;
        if (chain < 0)
            flagp |= flags & SPSTART;
        else
            Tail(chain, latest);
        chain = latest;
    }
    // An empty alternative, as in "a|", still needs a node, because the matcher treats whatever
    // follows a BRANCH header as its content.
    if (chain < 0)
        EmitNode(NOTHING);
    return ret;
}

// "{n}", "{n,}" or "{n,m}" starts at pos.
bool TRegexEngine::BracesAt(qsizetype pos) const
{
    const QString &e = fExpression;
    if (pos >= e.size() || e.at(pos) != u'{')
        return false;
    qsizetype i = pos + 1;
    const qsizetype digits = i;
    while (i < e.size() && isDigit(e.at(i).unicode()))
        ++i;
    if (i == digits || i >= e.size())
        return false;
    if (e.at(i) == u'}')
        return true;
    if (e.at(i) != u',')
        return false;
    ++i;
    while (i < e.size() && isDigit(e.at(i).unicode()))
        ++i;
    return i < e.size() && e.at(i) == u'}';
}

bool TRegexEngine::QuantifierAt(qsizetype pos) const
{
    if (pos >= fExpression.size())
        return false;
    const char16_t c = fExpression.at(pos).unicode();
    return c == u'*' || c == u'+' || c == u'?' || (c == u'{' && BracesAt(pos));
}

// Parses an atom and the quantifier after it, if any. A SIMPLE atom always takes exactly one
// character, so RegRepeat can count it in a plain loop; anything else is rewritten as branches
// that lead back to themselves, which costs a nested MatchPrim call per round.
int TRegexEngine::ParsePiece(int &flagp)
{
    int flags = 0;
    const int ret = ParseAtom(flags);
    if (!QuantifierAt(regparse)) {
        flagp = flags;
        return ret;
    }
    const char16_t op = PeekParse();
    // A loop over something that can match nothing would go round without advancing, so "(a*)*" is
    // refused. '?' makes no loop and is allowed.
    if (!(flags & HASWIDTH) && op != u'?')
        RaiseError(reePlusStarOperandCouldBeEmpty);

    switch (op) {
    case u'*':
        flagp = WORST | SPSTART;
        if (flags & SIMPLE) {
            InsertOperator(STAR, ret, NodeSz);
        } else { // x* becomes (x&|): a loop back through BACK, or nothing
            // The atom is moved into a first alternative whose end leads through BACK to that same
            // BRANCH; the second alternative is NOTHING and leaves the loop. Because the looping
            // one comes first, the repetition takes as much as it can. The order of these calls
            // matters, since each one appends to the chain the previous one left.
            InsertOperator(BRANCH, ret, NodeSz);
            OpTail(ret, EmitNode(BACK));
            OpTail(ret, ret);
            Tail(ret, EmitNode(BRANCH));
            Tail(ret, EmitNode(NOTHING));
        }
        ++regparse;
        break;
    case u'+':
        flagp = WORST | SPSTART | HASWIDTH;
        if (flags & SIMPLE) {
            InsertOperator(PLUS, ret, NodeSz);
        } else { // x+ becomes x(&|)
            // The atom stays where it is and runs once unconditionally. After it comes a BRANCH
            // whose content is only BACK, leading to the atom again, and an empty alternative that
            // goes on.
            const int next = EmitNode(BRANCH);
            Tail(ret, next);
            Tail(EmitNode(BACK), ret);
            Tail(next, EmitNode(BRANCH));
            Tail(ret, EmitNode(NOTHING));
        }
        ++regparse;
        break;
    case u'?': {
        flagp = WORST;
        InsertOperator(BRANCH, ret, NodeSz); // x? becomes (x|)
        Tail(ret, EmitNode(BRANCH));
        const int next = EmitNode(NOTHING);
        Tail(ret, next);
        OpTail(ret, next);
        ++regparse;
        break;
    }
    default: { // braces
        ++regparse; // '{'
        // The eight-digit limit keeps the number far inside qint64, so the later comparison with
        // MaxBracesArg can't be fooled by an overflow.
        auto number = [this]() -> qint64 {
            const qsizetype begin = regparse;
            while (isDigit(PeekParse()))
                ++regparse;
            if (regparse - begin > MaxBracesDigits)
                RaiseError(reeBRACESArgTooBig);
            return fExpression.mid(begin, regparse - begin).toLongLong();
        };
        const qint64 min = number();
        // "{3}" gives min = max = 3, "{3,5}" gives 3 and 5, and "{3,}" takes MaxBracesArg as its
        // upper bound.
        qint64 max = min;
        if (PeekParse() == u',') {
            ++regparse;
            max = isDigit(PeekParse()) ? number() : qint64(MaxBracesArg);
        }
        if (min > MaxBracesArg || max > MaxBracesArg)
            RaiseError(reeBRACESArgTooBig);
        if (max < min)
            RaiseError(reeBracesMinParamGreaterMax);
        ++regparse; // '}'
        flagp = min > 0 ? WORST | SPSTART | HASWIDTH : WORST | SPSTART;
        if (!(flags & SIMPLE))
            RaiseError(reeComplexBracesNotImplemented);
        InsertOperator(BRACES, ret, BracesSz);
        if (!regdummy) {
            // Each count takes two units, low half first, in the order min, max. MatchPrim reads
            // them back the same way.
            programm[ret + NodeSz] = char16_t(min & 0xFFFF);
            programm[ret + NodeSz + 1] = char16_t(min >> 16);
            programm[ret + NodeSz + 2] = char16_t(max & 0xFFFF);
            programm[ret + NodeSz + 3] = char16_t(max >> 16);
        }
        break;
    }
    }
    // Two quantifiers in a row are an error. This covers "a*?" and "a+?" as well, so there are no
    // non-greedy repetitions.
    if (QuantifierAt(regparse))
        RaiseError(reeNestedSQP);
    return ret;
}

char16_t TRegexEngine::ParseEscape()
{
    // regparse is on the character after the backslash, which exists.
    const char16_t c = PeekParse();
    ++regparse;
    switch (c) {
    case u't': return 9;
    case u'n': return 10;
    case u'r': return 13;
    case u'f': return 12;
    case u'a': return 7;
    case u'e': return 27;
    // Takes exactly two hex digits: "\x41" gives 4 * 16 + 1 = 65, the letter 'A'. Fewer digits are
    // an error, and further ones are ordinary text.
    case u'x': {
        if (regparse >= fExpression.size())
            RaiseError(reeNoHexCodeAfterBSlashX);
        const int high = hexValue(PeekParse());
        if (high < 0)
            RaiseError(reeBadHexDigit);
        ++regparse;
        if (regparse >= fExpression.size())
            RaiseError(reeNoHexCodeAfterBSlashX2);
        const int low = hexValue(PeekParse());
        if (low < 0)
            RaiseError(reeBadHexDigit);
        ++regparse;
        return char16_t(high * 16 + low);
    }
    default:
        // Any other character stands for itself, which is how "\." and "\\" become literals.
        return c;
    }
}

// Parses the smallest unit: an anchor, a set, a group, an escape or a run of plain characters.
// HASWIDTH tells the caller the atom can't match nothing, SIMPLE that it takes exactly one
// character.
int TRegexEngine::ParseAtom(int &flagp)
{
    flagp = WORST;
    const bool ci = fCompModifiers & ModifierI;
    const char16_t c = PeekParse();
    if (regparse >= fExpression.size())
        RaiseError(reeInternalUrp);

    // A '{' that does not start a quantifier is an ordinary character.
    if (c == u'{' && !BracesAt(regparse)) {
        // fall through to the literal run below
    } else if (isMeta(c)) {
        ++regparse;
        switch (c) {
        case u'^':
            return EmitNode(BOL);
        case u'$':
            return EmitNode(EOL);
        case u'.': {
            flagp |= HASWIDTH | SIMPLE;
            if (fCompModifiers & ModifierS)
                return EmitNode(ANY);
            // Without ModifierS a dot is stored as "any character but a line feed", a negated set
            // with one member.
            const int ret = EmitNode(ANYBUT);
            EmitC(u'\n');
            EmitC(0);
            return ret;
        }
        case u'[': {
            int ret;
            if (PeekParse() == u'^') {
                ret = EmitNode(ci ? ANYBUTCI : ANYBUT);
                ++regparse;
            } else {
                ret = EmitNode(ci ? ANYOFCI : ANYOF);
            }
            bool canRange = false; // the last item was a single character
            char16_t last = 0;
            // A ']' or '-' right after the opening (or after '^') is a member of the set, so
            // "[]a]" holds ']' and 'a'.
            if (PeekParse() == u']' || PeekParse() == u'-') {
                last = PeekParse();
                EmitC(last);
                canRange = true;
                ++regparse;
            }
            while (regparse < fExpression.size() && PeekParse() != u']') {
                char16_t ch = PeekParse();
                if (ch == u'-' && canRange) {
                    const char16_t after = PeekParse(1);
                    // A '-' is literal when nothing can end the range: before the closing ']' or
                    // before a class such as "\d". So "[a-]" holds 'a' and '-'.
                    const bool classNext = after == u'\\'
                        && (PeekParse(2) == u'd' || PeekParse(2) == u's' || PeekParse(2) == u'w');
                    if (regparse + 1 >= fExpression.size() || after == u']' || classNext) {
                        EmitC(u'-');
                        ++regparse;
                        canRange = false;
                        continue;
                    }
                    ++regparse; // '-'
                    char16_t end;
                    if (PeekParse() == u'\\') {
                        ++regparse;
                        if (regparse >= fExpression.size())
                            RaiseError(reeParseAtomTrailingBackSlash);
                        end = ParseEscape();
                    } else {
                        end = PeekParse();
                        ++regparse;
                    }
                    if (end < last)
                        RaiseError(reeInvalidRange);
                    // The range is written out character by character; its first one was emitted
                    // earlier, so "a-e" adds only 'b' to 'e'. The counter is wider than char16_t
                    // because a range ending at 0xFFFF would otherwise wrap round and never
                    // finish.
                    for (char32_t r = char32_t(last) + 1; r <= end; ++r)
                        EmitC(char16_t(r));
                    canRange = false;
                    continue;
                }
                if (ch == u'\\') {
                    ++regparse;
                    if (regparse >= fExpression.size())
                        RaiseError(reeParseAtomTrailingBackSlash);
                    const char16_t e = PeekParse();
                    const QString *cls = nullptr;
                    static const QString digits = u"0123456789"_s;
                    if (e == u'd')
                        cls = &digits;
                    else if (e == u's')
                        cls = &fSpaceChars;
                    else if (e == u'w')
                        cls = &fWordChars;
                    if (cls) {
                        ++regparse;
                        for (QChar k : *cls)
                            EmitC(k.unicode());
                        // A class has no single last character, so a '-' after it can't open a
                        // range.
                        canRange = false;
                        continue;
                    }
                    ch = ParseEscape();
                } else {
                    ++regparse;
                }
                EmitC(ch);
                last = ch;
                canRange = true;
            }
            EmitC(0);
            if (PeekParse() != u']')
                RaiseError(reeUnmatchedSqBrackets);
            ++regparse;
            flagp |= HASWIDTH | SIMPLE;
            return ret;
        }
        case u'(': {
            if (PeekParse() == u'?') {
                if (PeekParse(1) == u'#') {
                    regparse += 2;
                    while (regparse < fExpression.size() && PeekParse() != u')')
                        ++regparse;
                    if (regparse >= fExpression.size())
                        RaiseError(reeUnclosedComment);
                    ++regparse;
                    // A comment still returns a node, since the caller needs something to chain.
                    // It has neither width nor SIMPLE, so "(?#x)*" is refused.
                    return EmitNode(COMMENT);
                }
                ++regparse; // '?'
                const qsizetype begin = regparse;
                while (regparse < fExpression.size() && PeekParse() != u')')
                    ++regparse;
                // The letters change fCompModifiers for the atoms that follow, up to the end of
                // the enclosing group, where ParseReg restores them. Anything else after "(?"
                // fails here, "(?:" and "(?=" included.
                if (regparse >= fExpression.size() || !ParseModifiers(begin, regparse, fCompModifiers))
                    RaiseError(reeUrecognizedModifier);
                ++regparse;
                return EmitNode(COMMENT);
            }
            int flags = 0;
            const int ret = ParseReg(1, flags);
            flagp |= flags & (HASWIDTH | SPSTART);
            return ret;
        }
        case u'|':
        case u')':
            // Stepping back makes the reported position point at the offending character; the
            // cases below do the same.
            --regparse;
            RaiseError(reeInternalUrp);
            break;
        case u'?':
        case u'+':
        case u'*':
        case u'{':
            --regparse;
            RaiseError(reeQPSBFollowsNothing);
            break;
        case u'\\': {
            if (regparse >= fExpression.size())
                RaiseError(reeTrailingBackSlash);
            char16_t op = 0;
            switch (PeekParse()) {
            case u'd': op = ANYDIGIT; break;
            case u'D': op = NOTDIGIT; break;
            case u'w': op = ANYLETTER; break;
            case u'W': op = NOTLETTER; break;
            case u's': op = ANYSPACE; break;
            case u'S': op = NOTSPACE; break;
            default: break;
            }
            flagp |= HASWIDTH | SIMPLE;
            if (op) {
                ++regparse;
                return EmitNode(op);
            }
            // An escaped character always gets a node of its own, so a quantifier after it binds
            // to it alone: "ab\.*" repeats just the dot.
            const int ret = EmitNode(ci ? EXACTLYCI : EXACTLY);
            EmitC(ParseEscape());
            EmitC(0);
            return ret;
        }
        default: // a lone ']' or '}'
            --regparse;
            RaiseError(reeRarseAtomInternalDisaster);
        }
    }

    // A literal run: up to the next metacharacter. When a quantifier follows
    // a run of several characters, the run stops short of its last one, so
    // that the quantifier binds to that character alone.
    qsizetype len = 1; // the first character, possibly a literal '{'
    // For "abc*" the run first covers "abc", then gives back the 'c', and the next call parses "c"
    // with its '*'. A run cut down to one character is SIMPLE.
    while (regparse + len < fExpression.size() && !isMeta(fExpression.at(regparse + len).unicode()))
        ++len;
    if (len > 1 && QuantifierAt(regparse + len))
        --len;
    flagp |= HASWIDTH;
    if (len == 1)
        flagp |= SIMPLE;
    const int ret = EmitNode(ci ? EXACTLYCI : EXACTLY);
    for (qsizetype i = 0; i < len; ++i)
        EmitC(fExpression.at(regparse + i).unicode());
    EmitC(0);
    regparse += len;
    return ret;
}

// ---------------------------------------------------------------- matcher

bool TRegexEngine::InList(const char16_t *list, char16_t c) const
{
    for (; *list; ++list) {
        if (*list == c)
            return true;
    }
    return false;
}

// The set keeps its characters as written and tries the other case of each at match time.
bool TRegexEngine::InListCI(const char16_t *list, char16_t c) const
{
    for (; *list; ++list) {
        if (*list == c || Invert(*list) == c)
            return true;
    }
    return false;
}

bool TRegexEngine::IsSingleChar(char16_t op)
{
    switch (op) {
    case ANY: case EXACTLY: case EXACTLYCI: case ANYDIGIT: case NOTDIGIT: case ANYLETTER: case NOTLETTER:
    case ANYSPACE: case NOTSPACE: case ANYOF: case ANYBUT: case ANYOFCI: case ANYBUTCI:
        return true;
    default:
        return false;
    }
}

// The one-character test behind both single steps in MatchPrim and counting in RegRepeat, so the
// two can't disagree. For a literal only its first unit is compared; longer literals are handled
// in MatchPrim.
bool TRegexEngine::AcceptsChar(char16_t op, const char16_t *opnd, char16_t c) const
{
    switch (op) {
    case ANY: return true;
    case EXACTLY: return c == opnd[0];
    case EXACTLYCI: return c == opnd[0] || c == Invert(opnd[0]);
    case ANYDIGIT: return isDigit(c);
    case NOTDIGIT: return !isDigit(c);
    case ANYLETTER: return isLetter(c);
    case NOTLETTER: return !isLetter(c);
    case ANYSPACE: return IsSpace(c);
    case NOTSPACE: return !IsSpace(c);
    case ANYOF: return InList(opnd, c);
    case ANYBUT: return !InList(opnd, c);
    case ANYOFCI: return InListCI(opnd, c);
    case ANYBUTCI: return !InListCI(opnd, c);
    default: return false;
    }
}

// Takes as many characters as the operand accepts, at most `max` and never past the end of the
// input, moves reginput behind them and returns the count. The caller gives characters back from
// there.
qsizetype TRegexEngine::RegRepeat(int p, qsizetype max)
{
    const char16_t op = programm[p];
    if (!IsSingleChar(op))
        RaiseError(reeRegRepeatCalledInappropriately);
    const qsizetype avail = std::min(max, regeol - reginput);
    const char16_t *s = reinterpret_cast<const char16_t *>(fInputString.constData()) + reginput;
    const char16_t *opnd = &programm[p + NodeSz];
    qsizetype n = 0;
    if (op == ANY) {
        n = avail;
    } else {
        while (n < avail && AcceptsChar(op, opnd, s[n]))
            ++n;
    }
    reginput += n;
    return n;
}

// Follows the chain from `prog` and returns true only when END is reached, so a nested call covers
// the rest of the whole expression, not just one part. On false, reginput may be left anywhere,
// and whoever tries another way must restore it first.
bool TRegexEngine::MatchPrim(int prog)
{
    // Every round of a loop over a group nests a call; a bound on the depth
    // turns a long input into an error instead of an overflowing stack.
    struct Depth
    {
        int &d;
        explicit Depth(int &depth) : d(++depth) {}
        // The destructor lowers the count on every way out, the many early returns and a thrown
        // error included.
        ~Depth() { --d; }
    } depth(m_depth);
    if (m_depth > MaxMatchDepth)
        RaiseError(reeLoopStackExceeded);
    const char16_t *in = reinterpret_cast<const char16_t *>(fInputString.constData());
    const int progSize = int(programm.size());
    int scan = prog;
    while (scan >= 0) {
        if (scan + NodeSz > progSize)
            RaiseError(reeMatchPrimCorruptedPointers);
        int next = RegNext(scan);
        const char16_t op = programm[scan];
        const char16_t *opnd = programm.data() + scan + NodeSz;
        const bool atEnd = reginput >= regeol;
        const char16_t ch = atEnd ? 0 : in[reginput];
        switch (op) {
        case BOL:
            if (reginput != regbol)
                return false;
            break;
        case EOL:
            if (!atEnd)
                return false;
            break;
        case EXACTLY: {
            const qsizetype len = unitLength(opnd);
            // Checking the remaining length first keeps the comparison inside the input.
            if (regeol - reginput < len || std::memcmp(opnd, in + reginput, size_t(len) * sizeof(char16_t)) != 0)
                return false;
            reginput += len;
            break;
        }
        case EXACTLYCI: {
            const qsizetype len = unitLength(opnd);
            if (regeol - reginput < len)
                return false;
            for (qsizetype i = 0; i < len; ++i) {
                const char16_t c = in[reginput + i];
                if (c != opnd[i] && c != Invert(opnd[i]))
                    return false;
            }
            reginput += len;
            break;
        }
        case ANY:
        case ANYDIGIT: case NOTDIGIT: case ANYLETTER: case NOTLETTER: case ANYSPACE: case NOTSPACE:
        case ANYOF: case ANYBUT: case ANYOFCI: case ANYBUTCI:
            if (atEnd || !AcceptsChar(op, opnd, ch))
                return false;
            ++reginput;
            break;
        case NOTHING:
        case COMMENT:
        case BACK:
            break;
        case BRANCH:
            if (next < 0 || programm[next] != BRANCH) {
                next = scan + NodeSz; // no choice: avoid recursion
            } else {
                // Alternatives are tried in written order, and the first with which the rest also
                // matches wins, not the longest: "a|ab" on "ab" matches just "a".
                do {
                    const qsizetype save = reginput;
                    if (MatchPrim(scan + NodeSz))
                        return true;
                    reginput = save;
                    scan = RegNext(scan);
                } while (scan >= 0 && programm[scan] == BRANCH);
                return false;
            }
            break;
        case STAR:
        case PLUS:
        case BRACES: {
            // Lookahead to skip counts after which the next literal can't match.
            const char16_t nextch = next >= 0 && programm[next] == EXACTLY ? programm[next + NodeSz] : 0;
            qint64 min = op == PLUS ? 1 : 0;
            qint64 max = std::numeric_limits<qsizetype>::max();
            int operand = scan + NodeSz;
            if (op == BRACES) {
                min = qint64(opnd[0]) | qint64(opnd[1]) << 16;
                max = qint64(opnd[2]) | qint64(opnd[3]) << 16;
                operand = scan + BracesSz;
            }
            const qsizetype save = reginput;
            qsizetype no = RegRepeat(operand, qsizetype(max));
            while (no >= min) {
                if (nextch == 0 || (reginput < regeol && in[reginput] == nextch)) {
                    if (MatchPrim(next))
                        return true;
                }
                // One character is given back per round until fewer than min remain; then no count
                // fits and the node fails.
                --no;
                reginput = save + no;
            }
            return false;
        }
        case END:
            return true;
        default:
            // OPEN and CLOSE carry the group number in the opcode itself, so each needs a free
            // range of NSUBEXP codes, with the OPEN range below CLOSE.
            if ((op > OPEN && op < OPEN + NSUBEXP) || (op > CLOSE && op < CLOSE + NSUBEXP)) {
                // The rest first: the last round of a loop records the group.
                const bool open = op < CLOSE;
                auto &slot = open ? m_startp[op - OPEN] : m_endp[op - CLOSE];
                const qsizetype save = reginput;
                if (!MatchPrim(next))
                    return false;
                // Positions are written while the calls return after success, innermost first, so
                // the last round gets there first and earlier ones find the slot filled. For
                // "(a|b)+" on "ab" group 1 becomes "b". Attempts that failed leave no trace.
                if (slot < 0)
                    slot = save;
                return true;
            }
            RaiseError(reeMatchPrimMemoryCorruption);
        }
        scan = next;
    }
    RaiseError(reeMatchPrimCorruptedPointers);
    return false;
}

// Tries a match starting at exactly this position. Groups and depth are reset for each attempt,
// because the slots are only filled while they are negative.
bool TRegexEngine::TryAt(qsizetype pos)
{
    m_startp.fill(-1);
    m_endp.fill(-1);
    reginput = pos;
    m_depth = 0;
    if (!MatchPrim(1))
        return false;
    m_startp[0] = pos;
    m_endp[0] = reginput;
    return true;
}

bool TRegexEngine::Exec(const QString &input)
{
    fInputString = input;
    // Here an empty text counts as no input, and ExecPos raises an error for it; ExecValue is the
    // way to test an empty value.
    m_hasInput = !input.isEmpty();
    return ExecPos(1);
}

bool TRegexEngine::ExecValue(const QString &input)
{
    fInputString = input;
    m_hasInput = true;
    return ExecPos(1);
}

// Searches from a 1-based offset and returns false when nothing matches; misuse (no expression, no
// input, offset below 1) raises ERegexError instead. The offset may be one past the last
// character, which starts the search at the very end of the text.
bool TRegexEngine::ExecPos(int offset)
{
    m_startp.fill(-1);
    m_endp.fill(-1);
    // Recompiles if the modifiers have changed since the program was built, so a search never runs
    // with outdated opcodes.
    if (fModifiers != fProgModifiers && fExprIsCompiled)
        CompileRegExpr();
    if (!fExprIsCompiled) {
        RaiseError(m_compileFailed ? reeExecAfterCompErr : reeNoExpression);
        return false;
    }
    if (programm.empty() || programm[0] != MAGIC) {
        RaiseError(reeCorruptedProgram);
        return false;
    }
    if (!m_hasInput) {
        RaiseError(reeNoInputStringSpecified);
        return false;
    }
    if (offset < 1) {
        RaiseError(reeOffsetMustBeGreaterThen0);
        return false;
    }
    const qsizetype len = fInputString.size();
    if (offset > len + 1)
        return false;
    const qsizetype from = offset - 1;
    // The start of the line is position 0 whatever the offset, so '^' does not match at the place
    // where a later search begins.
    regbol = 0;
    regeol = len;

    const QStringView input(fInputString);
    // A plain text search for the required literal rejects most hopeless inputs before any
    // matching. It starts at `from`, as the match has to lie behind it.
    if (regmust >= 0) {
        const QStringView must(&programm[regmust], regmlen);
        if (input.indexOf(must, from) < 0)
            return false;
    }
    // A leading '^' can hold at one position only, so further attempts would be wasted.
    if (reganch)
        return TryAt(from);
    if (regstart) {
        // Every match begins with regstart, so the search jumps from one occurrence to the next.
        for (qsizetype s = input.indexOf(QChar(regstart), from); s >= 0;
             s = input.indexOf(QChar(regstart), s + 1)) {
            if (TryAt(s))
                return true;
        }
        return false;
    }
    qsizetype s = from;
    // The test comes last so that an empty input still gets one attempt, which lets "^$" accept
    // it.
    do {
        if (TryAt(s))
            return true;
        ++s;
    } while (s < len);
    return false;
}

// True when the expression matches anywhere in the text; a test of the whole text needs '^' and
// '$' in the expression. A faulty or empty expression and an empty text raise ERegexError.
bool RegexMatches(const QString &expression, const QString &text)
{
    TRegexEngine engine(expression);
    return engine.Exec(text);
}

// Differs from RegexMatches only for an empty value, which is matched like any other instead of
// raising an error.
bool RegexAcceptsValue(const QString &expression, const QString &value)
{
    TRegexEngine engine(expression);
    return engine.ExecValue(value);
}

} // namespace vq
