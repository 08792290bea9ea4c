// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <array>
#include <functional>
#include <stdexcept>
#include <vector>

namespace vq {

// A failure of the regular-expression engine: the engine's error code and,
// for compile errors, how many characters of the expression were parsed.
class ERegexError : public std::runtime_error
{
public:
    ERegexError(const QString &message, int code, int pos)
        : std::runtime_error(message.toStdString()), ErrorCode(code), CompilerErrorPos(pos), m_message(message) {}
    const QString &message() const { return m_message; }

    int ErrorCode;
    int CompilerErrorPos;

private:
    QString m_message;
};

// A small backtracking regular-expression engine over UTF-16 text. The
// expression compiles into a program of 16-bit units that a recursive
// matcher interprets. Its dialect is the one the stored field rules were
// written for, which is why the standard engines are not used: "\w" holds
// letters and "_" but no digits, "." matches a line feed unless the "s"
// modifier is off, and "$" matches at the very end of the input only.
class TRegexEngine
{
public:
    static constexpr int NSUBEXP = 15;      // group 0 (the match) and groups 1 to 14
    static constexpr int MaxBracesArg = 2147483646;

    enum Modifier { ModifierI = 1, ModifierR = 2, ModifierS = 4 };

    // Operation codes of the compiled program.
    enum Op : char16_t {
        END = 0, BOL = 1, EOL = 2, ANY = 3, ANYOF = 4, ANYBUT = 5, BRANCH = 6, BACK = 7, EXACTLY = 8,
        NOTHING = 9, STAR = 10, PLUS = 11, ANYDIGIT = 12, NOTDIGIT = 13, ANYLETTER = 14, NOTLETTER = 15,
        ANYSPACE = 16, NOTSPACE = 17, BRACES = 18, COMMENT = 19, EXACTLYCI = 20, ANYOFCI = 21, ANYBUTCI = 22,
        OPEN = 28,  // OPEN + n, n = 1 to 14
        CLOSE = 43, // CLOSE + n
    };
    static constexpr char16_t MAGIC = 216;

    explicit TRegexEngine(const QString &expression = {});
    virtual ~TRegexEngine() = default;
    TRegexEngine(const TRegexEngine &) = delete;
    TRegexEngine &operator=(const TRegexEngine &) = delete;

    const QString &Expression() const { return fExpression; }
    void SetExpression(const QString &expression);

    // index 1 "i", 2 "r", 3 "s"; any other index raises 1013.
    bool Modifier(int index) const;
    void SetModifier(int index, bool on);
    int Modifiers() const { return fModifiers; }

    const QString &SpaceChars() const { return fSpaceChars; }
    void SetSpaceChars(const QString &chars) { fSpaceChars = chars; }
    const QString &WordChars() const { return fWordChars; }
    void SetWordChars(const QString &chars) { fWordChars = chars; }
    void SetInvertCase(std::function<QChar(QChar)> invert) { fInvertCase = std::move(invert); }
    static QChar DefaultInvertCase(QChar c);

    // Copies the input and searches it from its first character.
    bool Exec(const QString &input);
    // Searches the last input from the 1-based offset.
    bool ExecPos(int offset);
    // Like Exec, but an empty input is searched as empty text instead of
    // raising "no input".
    bool ExecValue(const QString &input);

    // 0-based start and end of group n after a successful search, -1 when the
    // group took no part; group 0 is the whole match.
    qsizetype startp(int n) const { return n >= 0 && n < NSUBEXP ? m_startp[n] : -1; }
    qsizetype endp(int n) const { return n >= 0 && n < NSUBEXP ? m_endp[n] : -1; }
    QString Match(int n) const;
    const QString &InputString() const { return fInputString; }

    int LastError() const { return fLastError; }
    bool IsCompiled() const { return fExprIsCompiled; }
    const std::vector<char16_t> &Program() const { return programm; }

    virtual void RaiseError(int code);
    virtual QString ErrorMsg(int code) const;

private:
    enum Flags { HASWIDTH = 1, SIMPLE = 2, SPSTART = 4, WORST = 0 };

    // compiler
    void CompileRegExpr();
    int ParseReg(int paren, int &flagp);
    int ParseBranch(int &flagp);
    int ParsePiece(int &flagp);
    int ParseAtom(int &flagp);
    char16_t ParseEscape(); // after '\\': the character an escape stands for
    bool ParseModifiers(qsizetype from, qsizetype to, int &mods) const;
    bool BracesAt(qsizetype pos) const;
    bool QuantifierAt(qsizetype pos) const;
    int EmitNode(char16_t op);
    void EmitC(char16_t c);
    void InsertOperator(char16_t op, int opnd, int size);
    void Tail(int p, int val);
    void OpTail(int p, int val);
    char16_t PeekParse(qsizetype ahead = 0) const;

    // matcher
    bool TryAt(qsizetype pos);
    bool MatchPrim(int scan);
    qsizetype RegRepeat(int p, qsizetype max);
    static bool IsSingleChar(char16_t op);
    bool AcceptsChar(char16_t op, const char16_t *opnd, char16_t c) const;
    int RegNext(int p) const;
    bool InList(const char16_t *list, char16_t c) const;
    bool InListCI(const char16_t *list, char16_t c) const;
    bool IsSpace(char16_t c) const { return fSpaceChars.contains(QChar(c)); }
    char16_t Invert(char16_t c) const { return fInvertCase(QChar(c)).unicode(); }

    std::array<qsizetype, NSUBEXP> m_startp{};
    std::array<qsizetype, NSUBEXP> m_endp{};
    char16_t regstart = 0;
    char16_t reganch = 0;
    int regmust = -1; // program index of the literal run, -1 when none
    int regmlen = 0;
    qsizetype reginput = 0, regbol = 0, regeol = 0;

    qsizetype regparse = 0; // index into fExpression
    int regnpar = 0;
    bool regdummy = false;  // true while the first pass only counts units
    int regcode = 0;
    int regsize = 0;
    qsizetype regexpbeg = 0;
    bool m_compiling = false;
    bool m_compileFailed = false;
    int m_depth = 0;
    static constexpr int MaxMatchDepth = 10000;

    bool fExprIsCompiled = false;
    std::vector<char16_t> programm;
    QString fExpression;
    QString fInputString;
    bool m_hasInput = false;
    int fLastError = 0;
    int fModifiers = ModifierR | ModifierS;
    int fCompModifiers = 0;
    int fProgModifiers = 0;
    QString fSpaceChars = QStringLiteral(" \t\n\r\f");
    QString fWordChars = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_");
    std::function<QChar(QChar)> fInvertCase = &TRegexEngine::DefaultInvertCase;
};

// Compiles the expression and searches the text. Errors raise ERegexError,
// an empty text included (code 1005).
bool RegexMatches(const QString &expression, const QString &text);

// The same test for a stored field value, where an empty value is a value
// like any other: it is matched as empty text instead of raising.
bool RegexAcceptsValue(const QString &expression, const QString &value);

} // namespace vq
