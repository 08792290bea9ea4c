// SPDX-License-Identifier: GPL-3.0-or-later
#include "ut_Regex.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using vq::ERegexError;
using vq::TRegexEngine;

namespace {

// One row of the matching table: a pattern, an input and what the search must find. The defaults
// let a row that must not match end after "false", since the fields behind it are read only when a
// match was expected and found.
struct MatchCase
{
    // Read with fromUtf16, which stops at the first zero, so neither a pattern nor an input can
    // hold a NUL character.
    const char16_t *pattern;
    const char16_t *input;
    bool matches;
    const char16_t *match = u""; // the whole match when it matches
    int at = -1;                 // where it starts, -1 to skip
    // Null and u"" differ: null says that group 1 took no part, as with "(a)|b" on "b", and u""
    // that it took part and matched nothing, as with "a(|b)c" on "ac". A row whose group 1 takes
    // part has to name its text.
    const char16_t *group1 = nullptr;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MatchCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const MatchCase &c, std::ostream *os)
{
    *os << QString::fromUtf16(c.pattern).toStdString() << " on \"" << QString::fromUtf16(c.input).toStdString()
        << '"';
}

class Matching : public ::testing::TestWithParam<MatchCase>
{
};

// Several rows hold rules that are easy to break. In "[a-c-e]+" the range ends at "c", so the
// second "-" is a plain character and "x-eb" gives "-eb" from 1. In "^\\d*-?\\d+$" on "1234" the
// star first takes all four digits and must give one back for the "\\d+".
const MatchCase matchCases[] = {
    // EXACTLY, literal runs
    {u"hello", u"say hello", true, u"hello", 4},
    {u"hello", u"say hell", false},
    {u"ab*", u"abbb", true, u"abbb", 0},      // the quantifier binds to "b" alone
    {u"abc+", u"xabcc", true, u"abcc", 1},
    // BOL, EOL
    {u"^ab", u"abab", true, u"ab", 0},
    {u"^b", u"ab", false},
    {u"b$", u"abab", true, u"b", 3},
    {u"a$", u"ab", false},
    {u"a$", u"a\n", false},                   // "$" is the end of the input only
    {u"$", u"ab", false},
    {u"x*$", u"ab", false},                   // can begin only at the end
    // ANY, with the default "s"
    {u"a.c", u"abc", true, u"abc", 0},
    {u"a.c", u"a\nc", true, u"a\nc", 0},
    {u"a.c", u"ac", false},
    // ANYOF, ANYBUT, ranges, escapes and classes inside sets
    {u"[0-9]", u"x5", true, u"5", 1},
    {u"[]a]", u"x]", true, u"]", 1},
    {u"[]a]+", u"a]a", true, u"a]a", 0},
    {u"[a-]", u"x-", true, u"-", 1},
    {u"[-a]", u"x-", true, u"-", 1},
    {u"[a-c-e]+", u"x-eb", true, u"-eb", 1},
    {u"[a-\\d]+", u"x-5a", true, u"-5a", 1},   // "-" before a class stands for itself
    {u"[\\d]+", u"ab42", true, u"42", 2},
    {u"[\\s]", u"a\tb", true, u"\t", 1},
    {u"[\\w]+", u"1ab_2", true, u"ab_", 1},
    {u"[\\x41-\\x43]+", u"zABCD", true, u"ABC", 1},
    {u"[a\\]]+", u"a]a", true, u"a]a", 0},
    {u"[\\t]", u"a\tb", true, u"\t", 1},
    {u"[^abc]", u"abcd", true, u"d", 3},
    {u"[^abc]", u"abc", false},
    {u"[^a]", u"", false},
    {u"[中-文]", u"x乐", true, u"乐", 1},
    {u"[中-文]", u"丫", false},
    // BRANCH, NOTHING
    {u"cat|dog", u"hotdog", true, u"dog", 3},
    {u"a(b|c)d", u"acd", true, u"acd", 0, u"c"},
    {u"a(|b)c", u"ac", true, u"ac", 0, u""},
    {u"|a", u"xa", true, u"", 0},
    // BACK loops for longer operands; the last round sets the group
    {u"(ab)*c", u"ababc", true, u"ababc", 0, u"ab"},
    {u"(ab)*c", u"c", true, u"c", 0},
    {u"(ab)+c", u"xabababc", true, u"abababc", 1, u"ab"},
    {u"(ab)+c", u"xc", false},
    {u"(ab)?c", u"abc", true, u"abc", 0, u"ab"},
    {u"(ab)?c", u"xc", true, u"c", 1},
    {u"x(a|bc)*y", u"xabcay", true, u"xabcay", 0, u"a"},
    // STAR, PLUS with backtracking and the next-literal shortcut
    {u"ab*c", u"ac", true, u"ac", 0},
    {u"ab*c", u"abbbc", true, u"abbbc", 0},
    {u"ab+c", u"ac", false},
    {u"a*ab", u"aaab", true, u"aaab", 0},
    {u"a.*b", u"aXbYbZ", true, u"aXbYb", 0},
    {u"\\d*5", u"12345", true, u"12345", 0},
    {u"[ab]*b", u"abab", true, u"abab", 0},
    {u"a?b", u"b", true, u"b", 0},
    {u"a?b", u"ab", true, u"ab", 0},
    // BRACES
    {u"a{2,3}", u"aaa", true, u"aaa", 0},
    {u"a{2,3}", u"aaaa", true, u"aaa", 0},
    {u"a{2,3}", u"a", false},
    {u"a{2}", u"aaaa", true, u"aa", 0},
    {u"a{2,}", u"aaaaa", true, u"aaaaa", 0},
    {u"ba{0}c", u"bc", true, u"bc", 0},
    {u"x{0,1}y", u"y", true, u"y", 0},
    {u"\\d{3}-\\d{2,4}", u"tel 010-1234", true, u"010-1234", 4},
    {u"[a-c]{2}a", u"cbca", true, u"bca", 1},
    // A "{" that starts no quantifier is a literal
    {u"a{b", u"xa{b", true, u"a{b", 1},
    {u"{x", u"{x", true, u"{x", 0},
    {u"a{1", u"a{1", true, u"a{1", 0},
    // ANYDIGIT, NOTDIGIT, ANYLETTER, NOTLETTER, ANYSPACE, NOTSPACE
    {u"\\d+", u"ab123c", true, u"123", 2},
    {u"\\D+", u"12ab3", true, u"ab", 2},
    {u"\\w+", u"12ab_c3", true, u"ab_c", 2}, // letters and "_", no digits
    {u"\\w", u"123", false},
    {u"\\W+", u"ab12 c", true, u"12 ", 2},
    {u"\\s", u"a\tb", true, u"\t", 1},
    {u"a\\sb", u"a b", true, u"a b", 0},
    {u"\\s", u"ab", false},
    {u"\\S+", u" \tab ", true, u"ab", 2},
    {u"\\S", u" \t\r\n\f", false},
    {u"a\\s*b", u"a \t b", true, u"a \t b", 0},
    {u"[^ab]+", u"abxyb", true, u"xy", 2},
    {u"(?i)[^a]+", u"Aaxy", true, u"xy", 2},
    // escapes
    {u"\\t", u"a\tb", true, u"\t", 1},
    {u"\\n\\r\\f\\a\\e", u"-\n\r\f\a\x1b", true, u"\n\r\f\a\x1b", 1},
    {u"\\x41\\x6a", u"zAj", true, u"Aj", 1},
    {u"\\.", u"a.b", true, u".", 1},
    {u"a\\+", u"aa+", true, u"a+", 1},
    {u"\\(\\)\\[\\]\\{\\}\\|\\^\\$\\*\\?\\\\", u"()[]{}|^$*?\\", true, u"()[]{}|^$*?\\", 0},
    // COMMENT and inline modifiers
    {u"a(?#note)b", u"ab", true, u"ab", 0},
    {u"(?i)abc", u"xABC", true, u"ABC", 1},
    {u"(?I)abc", u"xAbC", true, u"AbC", 1},
    {u"(?i)[a-c]+", u"xCAB", true, u"CAB", 1},
    {u"(?i)[^a-c]", u"ABCd", true, u"d", 3},
    {u"(?i)a{2}", u"aA", true, u"aA", 0},
    {u"(?i)a*b", u"AAB", true, u"AAB", 0},
    {u"((?i)a)A", u"aA", true, u"aA", 0, u"a"},
    {u"((?i)a)a", u"AA", false},             // the modifier ends with its group
    {u"(?i)a(?-i)a", u"Aa", true, u"Aa", 0},
    {u"(?i)a(?-i)a", u"AA", false},
    {u"(?-s).", u"\n", false},
    {u"(?-s).", u"\nx", true, u"x", 1},
    {u"(?r)a", u"a", true, u"a", 0},
    {u"(?i)中文", u"中文", true, u"中文", 0},
    {u"(?i)\uff41", u"\uff21", false},       // beyond 8363 nothing is inverted
    // OPEN, CLOSE
    {u"(a)(b)(c)", u"abc", true, u"abc", 0, u"a"},
    {u"(a)|b", u"b", true, u"b", 0, nullptr},
    {u"((a)b)", u"ab", true, u"ab", 0, u"ab"},
    // rules as stored for fields
    {u"^\\d{6}$", u"123456", true, u"123456", 0},
    {u"^\\d{6}$", u"12345", false},
    {u"^\\d{6}$", u"1234567", false},
    {u"^\\d{6}$", u"12345a", false},
    {u"^\\d*-?\\d+$", u"12-34", true, u"12-34", 0},
    {u"^\\d*-?\\d+$", u"1234", true, u"1234", 0},
    {u"^\\d*-?\\d+$", u"-12", true, u"-12", 0},
    {u"^\\d*-?\\d+$", u"12-", false},
    {u"^\\d*-?\\d+$", u"1-2-3", false},
    {u"^1[3-9]\\d{9}$", u"13800138000", true, u"13800138000", 0},
    {u"^[\\w.]+@[\\w]+\\.(com|cn)$", u"a.b@mail.cn", true, u"a.b@mail.cn", 0, u"cn"},
};

// The rows become tests numbered from 0 in table order, so a row put in the middle renumbers those
// after it.
INSTANTIATE_TEST_SUITE_P(Instructions, Matching, ::testing::ValuesIn(matchCases));

TEST_P(Matching, FindsWhatItShould)
{
    const MatchCase &c = GetParam();
    TRegexEngine engine(QString::fromUtf16(c.pattern));
    const QString input = QString::fromUtf16(c.input);
    // Exec raises 1005 on an empty input, so such a row goes through ExecValue, and only whether
    // it matched is compared.
    if (input.isEmpty()) {
        EXPECT_EQ(engine.ExecValue(input), c.matches);
        return;
    }
    // Fatal on a mismatch, because the checks below read the positions of a match that would not
    // be there.
    ASSERT_EQ(engine.Exec(input), c.matches);
    if (!c.matches)
        return;
    EXPECT_EQ(engine.Match(0), QString::fromUtf16(c.match));
    if (c.at >= 0) {
        EXPECT_EQ(engine.startp(0), c.at);
    }
    if (c.group1) {
        EXPECT_EQ(engine.Match(1), QString::fromUtf16(c.group1));
    } else {
        // A group that took no part starts at -1, and so does group 1 of a pattern that has no
        // groups.
        EXPECT_EQ(engine.startp(1), -1);
    }
}

// One pattern that must not compile. The position is a zero-based index into the pattern and often
// lies behind the cause: "[z-a]" is refused at 4, the "]", and "(a" at 2, the end of the text.
struct ErrorCase
{
    const char16_t *pattern;
    int code;
    int pos;
};

// Where two errors could apply, the row fixes which one wins. "(ab){2}" gives 126 for braces after
// a group, but "(?#c){2}" gives 106 at 5, because a comment is an operand that can be empty.
const ErrorCase errorCases[] = {
    {u"(ab){2}", 126, 7},
    {u"a**", 107, 2},
    {u"*a", 115, 0},
    {u"a|+", 115, 2},
    {u"{2}", 115, 0},
    {u"a{3,2}", 124, 5},
    {u"[z-a]", 109, 4},
    {u"[a", 113, 2},
    {u"[a\\", 110, 3},
    {u"(a", 103, 2},
    {u"(a(b)", 103, 5},
    {u"a)", 104, 1},
    {u"a\\", 116, 2},
    {u"\\x", 111, 2},
    {u"\\x4", 112, 3},
    {u"\\xg1", 108, 2},
    {u"\\x1g", 108, 3},
    {u"]", 119, 0},
    {u"a}", 119, 1},
    {u"a{,2}", 119, 4},      // the "{" is a literal, the "}" a lone one
    {u"(?#abc", 125, 6},
    {u"(?x)", 127, 3},
    {u"(?i", 127, 3},
    {u"()*", 106, 2},
    {u"(a?)+", 106, 4},
    {u"(?#c){2}", 106, 5},
    {u"a?*", 107, 2},
    {u"a{2}{3}", 107, 4},
    {u"a{123456789}", 122, 11},
    {u"(((((((((((((((a)))))))))))))))", 102, 15},
};

void PrintTo(const ErrorCase &c, std::ostream *os)
{
    *os << QString::fromUtf16(c.pattern).toStdString();
}

class CompileErrors : public ::testing::TestWithParam<ErrorCase>
{
};

INSTANTIATE_TEST_SUITE_P(Codes, CompileErrors, ::testing::ValuesIn(errorCases));

TEST_P(CompileErrors, RaiseTheirCodeAndPosition)
{
    const ErrorCase &c = GetParam();
    const QString pattern = QString::fromUtf16(c.pattern);
    try {
        // The constructor compiles at once, so the error has to come from here. If it does not,
        // FAIL records that and returns; it is no ERegexError, so the handler below cannot swallow
        // it.
        TRegexEngine engine(pattern);
        FAIL() << "compiled " << pattern.toStdString();
    } catch (const ERegexError &e) {
        EXPECT_EQ(e.ErrorCode, c.code) << pattern.toStdString() << ": " << e.what();
        EXPECT_EQ(e.CompilerErrorPos, c.pos) << pattern.toStdString() << ": " << e.what();
        // The same index is also part of the text, so "a**" ends in " (pos 2)".
        EXPECT_TRUE(e.message().endsWith(u" (pos %1)"_s.arg(c.pos))) << e.what();
        EXPECT_TRUE(e.message().startsWith(u"Regex compile error: "_s)) << e.what();
    }
}

} // namespace

// ErrorMsg is asked on an engine without an expression: the text depends on the code alone and
// carries no position. Codes 103 and 104 share one text, so only the code tells a missing ")" from
// a stray one.
TEST(RegexEngine, ErrorTextsAreTheEnginesOwn)
{
    const TRegexEngine engine;
    struct Text { int code; QString text; };
    const Text texts[] = {
        {0, u"No errors"_s},
        {102, u"Regex compile error: ParseReg Too Many ()"_s},
        {103, u"Regex compile error: ParseReg Unmatched ()"_s},
        {104, u"Regex compile error: ParseReg Unmatched ()"_s},
        {110, u"Regex compile error: Parse Atom Trailing \\"_s},
        {111, u"Regex compile error: No Hex Code After \\x"_s},
        {115, u"Regex compile error: ?+*{ Follows Nothing"_s},
        {126, u"Regex compile error: Braces after a group are not supported"_s},
        {1005, u"Regex execution error: No input string specified"_s},
        {1012, u"Regex execution error: Exec After Compilation Error"_s},
        {1013, u"Unknown error"_s},
        {1015, u"Regex execution error: Loop Without LoopEntry !"_s},
        {117, u"Unknown error"_s},
    };
    for (const Text &t : texts)
        EXPECT_EQ(engine.ErrorMsg(t.code), t.text) << t.code;

    try {
        // A raised compile error is the plain text of its code with the position added behind it.
        TRegexEngine bad(u"((((((((((((((((a))))))))))))))))"_s);
        FAIL();
    } catch (const ERegexError &e) {
        EXPECT_EQ(e.message(), u"Regex compile error: ParseReg Too Many () (pos 15)"_s);
    }
}

// The steps share one engine and build on each other: a good program, then a failed compilation, a
// good one again and at last an empty expression. Their order decides which code is due.
TEST(RegexEngine, ExecutionErrors)
{
    // Gives the code of the ERegexError that the call raises, or 0 when it raises none; other
    // exceptions pass through. Both returns must deduce the same type, so ErrorCode has to stay an
    // int.
    auto codeOf = [](auto &&f) {
        try {
            f();
        } catch (const ERegexError &e) {
            return e.ErrorCode;
        }
        return 0;
    };
    TRegexEngine none;
    EXPECT_EQ(codeOf([&] { none.Exec(u"abc"_s); }), 1003);
    // The code stays readable on the engine after the exception has been handled.
    EXPECT_EQ(none.LastError(), 1003);

    TRegexEngine engine(u"a"_s);
    EXPECT_EQ(codeOf([&] { engine.Exec({}); }), 1005);
    // Modifiers are numbered from 1 to 3, so both neighbours of that range are refused.
    EXPECT_EQ(codeOf([&] { engine.SetModifier(4, true); }), 1013);
    EXPECT_EQ(codeOf([&] { engine.SetModifier(0, true); }), 1013);
    try {
        // The check for 1005 above already settles that this raises; here the text and the
        // position are read, which an execution error leaves at 0.
        engine.Exec(QString());
    } catch (const ERegexError &e) {
        EXPECT_EQ(e.message(), u"Regex execution error: No input string specified"_s); // no position
        EXPECT_EQ(e.CompilerErrorPos, 0);
    }
    // ExecPos takes no input of its own and searches the one given here. Its offsets count from 1,
    // so 0 is refused with 1006.
    ASSERT_TRUE(engine.Exec(u"ba"_s));
    EXPECT_EQ(codeOf([&] { engine.ExecPos(0); }), 1006);

    // A failed compilation leaves no program behind.
    EXPECT_EQ(codeOf([&] { engine.SetExpression(u"a**"_s); }), 107);
    EXPECT_FALSE(engine.IsCompiled());
    // 1012 tells an expression that failed to compile from none at all, which gives 1003. The
    // engine is not spoilt by it: the next valid expression works again.
    EXPECT_EQ(codeOf([&] { engine.Exec(u"aa"_s); }), 1012);
    engine.SetExpression(u"b"_s);
    EXPECT_TRUE(engine.Exec(u"ab"_s));

    // An empty expression leaves no program either.
    engine.SetExpression({});
    EXPECT_EQ(codeOf([&] { engine.Exec(u"ab"_s); }), 1003);

    // The free functions let the engine's errors through to their caller, those of compilation as
    // well as those of execution.
    EXPECT_EQ(codeOf([] { vq::RegexMatches(u"(ab){2}"_s, u"abab"_s); }), 126);
    EXPECT_EQ(codeOf([] { vq::RegexMatches(u"a"_s, {}); }), 1005);
}

// ExecPos counts from 1 while startp counts from 0. On "abab", ExecPos(3) begins at index 2, the
// second "a", and finds "b" with startp 3.
TEST(RegexEngine, Offsets)
{
    TRegexEngine engine(u"x*$"_s);
    // "x*$" could match the empty text at index 2, but a search from the start tries only the
    // places before the end, so it finds nothing.
    EXPECT_FALSE(engine.Exec(u"ab"_s));
    EXPECT_TRUE(engine.ExecPos(3)); // a search that starts at the end tries there
    EXPECT_EQ(engine.startp(0), 2);
    EXPECT_FALSE(engine.ExecPos(4)); // beyond the end plus one

    engine.SetExpression(u"b"_s);
    ASSERT_TRUE(engine.Exec(u"abab"_s));
    EXPECT_EQ(engine.startp(0), 1);
    ASSERT_TRUE(engine.ExecPos(3));
    EXPECT_EQ(engine.startp(0), 3);
    EXPECT_FALSE(engine.ExecPos(5));

    engine.SetExpression(u"^a"_s);
    // No Exec follows the new expression, so the input is still "abab". Index 2 does hold an "a",
    // yet "^" does not accept the offset as a start.
    EXPECT_FALSE(engine.ExecPos(3)); // anchored: only the start of the input
}

// A modifier changed after the expression takes effect at the next Exec, without setting the
// expression again. The first three checks fix the defaults: 1 is off, 2 and 3 are on.
TEST(RegexEngine, ModifiersRecompile)
{
    TRegexEngine engine(u"a.b"_s);
    EXPECT_FALSE(engine.Modifier(1));
    EXPECT_TRUE(engine.Modifier(2));
    EXPECT_TRUE(engine.Modifier(3));
    EXPECT_TRUE(engine.Exec(u"a\nb"_s));
    // With 3 off, "." no longer takes a line feed but still takes "x".
    engine.SetModifier(3, false);
    EXPECT_FALSE(engine.Exec(u"a\nb"_s));
    EXPECT_TRUE(engine.Exec(u"axb"_s));
    EXPECT_FALSE(engine.Exec(u"AXB"_s));
    engine.SetModifier(1, true);
    EXPECT_TRUE(engine.Exec(u"AXB"_s));
    engine.SetModifier(2, false); // accepted and kept, changes nothing
    EXPECT_FALSE(engine.Modifier(2));
    EXPECT_TRUE(engine.Exec(u"AXB"_s));

    // Modifiers set before the expression apply to its compilation.
    TRegexEngine later;
    later.SetModifier(1, true);
    // Ignoring case has to reach both the range and the literal: "B" falls in "[a-c]" and "X"
    // equals "x".
    later.SetExpression(u"[a-c]x"_s);
    EXPECT_TRUE(later.Exec(u"BX"_s));
}

// The given characters replace the usual classes and are not added to them. In "a_zyx_ " the "_"
// counts as space and "zyx" as word characters, so the match is "_zyx_".
TEST(RegexEngine, CharacterClassesFollowTheEngineSettings)
{
    TRegexEngine engine;
    engine.SetSpaceChars(u"_"_s);
    engine.SetWordChars(u"xyz"_s);
    engine.SetExpression(u"\\s[\\w]+[\\s]"_s);
    ASSERT_TRUE(engine.Exec(u"a_zyx_ "_s));
    EXPECT_EQ(engine.Match(0), u"_zyx_"_s);
    // The blank is no longer a space character, so nothing here fits "\\s".
    EXPECT_FALSE(engine.Exec(u" x "_s));

    TRegexEngine inverted;
    // This function takes the place of the usual change of case: "a" now pairs with "b", and "A"
    // is left without a partner.
    inverted.SetInvertCase([](QChar c) { return c == u'a' ? QChar(u'b') : c; });
    inverted.SetModifier(1, true);
    inverted.SetExpression(u"a"_s);
    EXPECT_TRUE(inverted.Exec(u"b"_s));
    EXPECT_FALSE(inverted.Exec(u"A"_s));
}

// Pins the compiled words. Behind each instruction stand two words, low one first, with the
// distance to the next instruction, counted from the instruction itself. For "ab", BRANCH at index
// 1 plus 9 and EXACTLY at index 4 plus 6 both reach END at 10. In the braces, 70000 is split the
// same way, into 4464 and 1.
TEST(RegexEngine, CompiledProgramLayout)
{
    // magic; BRANCH to END; EXACTLY "ab"; END
    EXPECT_EQ(TRegexEngine(u"ab"_s).Program(),
              (std::vector<char16_t>{216, 6, 9, 0, 8, 6, 0, u'a', u'b', 0, 0, 0, 0}));
    // BRACES: min and max as 32-bit values, then the one-character operand
    EXPECT_EQ(TRegexEngine(u"a{2,70000}"_s).Program(),
              (std::vector<char16_t>{216, 6, 15, 0, 18, 12, 0, 2, 0, 70000 & 0xFFFF, 70000 >> 16,
                                     8, 0, 0, u'a', 0, 0, 0, 0}));
    // groups: OPEN 1 = 29, CLOSE 1 = 44; a loop links back through BACK = 7
    const std::vector<char16_t> loop = TRegexEngine(u"(a)*"_s).Program();
    // Only the presence of the three instructions is checked, not their places in the loop.
    EXPECT_NE(std::find(loop.begin(), loop.end(), char16_t(29)), loop.end());
    EXPECT_NE(std::find(loop.begin(), loop.end(), char16_t(44)), loop.end());
    EXPECT_NE(std::find(loop.begin(), loop.end(), char16_t(7)), loop.end());
    // "." without "s" is ANYBUT line feed
    TRegexEngine dot;
    // Has to come before the expression, as an engine built with "." would compile it with
    // modifier 3 on.
    dot.SetModifier(3, false);
    dot.SetExpression(u"."_s);
    // The set is the single character 10 closed by a 0. BRANCH at 1 plus 8 and ANYBUT at 4 plus 5
    // both lead to END at 9.
    EXPECT_EQ(dot.Program(), (std::vector<char16_t>{216, 6, 8, 0, 5, 5, 0, 10, 0, 0, 0, 0}));
}

// RegexAcceptsValue judges an empty value by the pattern, where RegexMatches raises 1005: "^\\d*$"
// accepts it, "^\\d{6}$" does not.
TEST(RegexEngine, EmptyValuesThroughTheFieldCheck)
{
    EXPECT_TRUE(vq::RegexAcceptsValue(u"^\\d*$"_s, {}));
    EXPECT_FALSE(vq::RegexAcceptsValue(u"^\\d{6}$"_s, {}));
    EXPECT_TRUE(vq::RegexAcceptsValue(u"^\\d{6}$"_s, u"123456"_s));
    // A broken rule raises even for an empty value, so it cannot pass for a mere refusal.
    EXPECT_THROW(vq::RegexAcceptsValue(u"a{3,2}"_s, {}), ERegexError);
    EXPECT_TRUE(vq::RegexMatches(u"a{2,3}"_s, u"aaa"_s));
    EXPECT_FALSE(vq::RegexMatches(u"a{2,3}"_s, u"a"_s));
}

// Repeating a single character must not nest calls, or 100000 digits would hit the limit that the
// loop over a group meets at the end of this test.
TEST(RegexEngine, LongInputsDoNotBlowUp)
{
    const QString digits(100000, u'7');
    EXPECT_TRUE(vq::RegexMatches(u"^\\d+$"_s, digits));
    // The set takes all 100000 digits and must give one back for the "7".
    EXPECT_TRUE(vq::RegexMatches(u"^[0-9]*7$"_s, digits));
    // Here the star gives back digit after digit without ever meeting an "x", and the search must
    // still end with a plain "no".
    EXPECT_FALSE(vq::RegexMatches(u"^\\d*x$"_s, digits));

    // A loop over a group nests a call per round: bounded, and an error.
    EXPECT_TRUE(vq::RegexMatches(u"^(ab)*c$"_s, u"ab"_s.repeated(1000) + u'c'));
    try {
        // 1000 rounds pass above and 100000 must not, so the limit may lie anywhere between them.
        // It has to show as an error the caller can catch, not as an overflow of the program's own
        // stack.
        vq::RegexMatches(u"^(ab)*c$"_s, u"ab"_s.repeated(100000) + u'c');
        FAIL() << "no error";
    } catch (const ERegexError &e) {
        EXPECT_EQ(e.ErrorCode, 1014);
        EXPECT_EQ(e.message(), u"Regex execution error: Loop Stack Exceeded"_s);
    }
}
