// SPDX-License-Identifier: GPL-3.0-or-later
// SQLite functions with Jet's semantics, called by translated statements.
#include "AccessSqlFunctions.h"

#include <QCollator>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace vq::db::accesssql {

namespace {

// Supplies the run-time half of the translation: the acc_ functions, the first and last aggregates
// and the ACC_TEXT collation that translated statements may call. registerAccessFunctions() binds
// them to a connection; from then on SQLite passes raw values to the callbacks, which convert them
// with the small helpers at the top and set one result or error. Most scalar callbacks answer Null
// when an argument is Null. accessLike() and accessFormat() hold the matching and formatting rules
// apart from SQLite, so C++ code can use them as well.
QVariant argValue(sqlite3_value *v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_value_int64(v)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_value_double(v));
    case SQLITE_NULL:
        return {};
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_value_blob(v)), sqlite3_value_bytes(v)));
    default:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(v)),
                                          sqlite3_value_bytes(v)));
    }
}

// SQLite converts a number to text here, so numeric arguments can be handled as strings too. The
// length comes from SQLite, so an embedded zero character does not cut the text short.
QString argText(sqlite3_value *v)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
}

void resultText(sqlite3_context *ctx, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is required because the array dies when
    // this function returns.
    sqlite3_result_text(ctx, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

bool anyNull(int argc, sqlite3_value **argv)
{
    for (int i = 0; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
            return true;
    }
    return false;
}

// A number read from text the way Jet converts a string operand.
bool textNumber(sqlite3_value *v, double *out)
{
    bool ok = false;
    const double d = argText(v).trimmed().toDouble(&ok);
    if (ok)
        *out = d;
    return ok;
}

bool isNumeric(sqlite3_value *v)
{
    const int t = sqlite3_value_type(v);
    return t == SQLITE_INTEGER || t == SQLITE_FLOAT;
}

// Serves the additions whose operand kinds the parser could not settle. Two numbers add, two texts
// join, and a mixed pair adds when the text is a number: '5' + 2 is 7, '5' + '2' is '52', 'a' + 1
// is 'a1'.
void accPlus(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_value *a = argv[0];
    sqlite3_value *b = argv[1];
    if (isNumeric(a) && isNumeric(b)) {
        // Two integers are added as integers, because a double cannot hold every whole number
        // above 2^53.
        if (sqlite3_value_type(a) == SQLITE_INTEGER && sqlite3_value_type(b) == SQLITE_INTEGER)
            sqlite3_result_int64(ctx, sqlite3_value_int64(a) + sqlite3_value_int64(b));
        else
            sqlite3_result_double(ctx, sqlite3_value_double(a) + sqlite3_value_double(b));
        return;
    }
    if (!isNumeric(a) && !isNumeric(b)) {
        resultText(ctx, argText(a) + argText(b));
        return;
    }
    // a number and a text: the text is read as a number when it is one
    double x = 0;
    double y = 0;
    const bool aOk = isNumeric(a) ? (x = sqlite3_value_double(a), true) : textNumber(a, &x);
    const bool bOk = isNumeric(b) ? (y = sqlite3_value_double(b), true) : textNumber(b, &y);
    if (aOk && bOk) {
        const double sum = x + y;
        // A whole sum is returned as an integer, so '5' + 2 reads 7 and not 7.0. The bound lies
        // just under 2^53, up to which doubles represent whole numbers exactly.
        if (sum == std::floor(sum) && std::fabs(sum) < 9e15)
            sqlite3_result_int64(ctx, qint64(sum));
        else
            sqlite3_result_double(ctx, sum);
        return;
    }
    resultText(ctx, argText(a) + argText(b));
}

// Matches s from si against p from pi and succeeds only if both end together. Case is not handled
// here; accessLike() lowers both texts first. Both wildcard sets are understood: "%" or "*" for
// any run, "_" or "?" for one character.
bool likeMatch(const QString &s, int si, const QString &p, int pi)
{
    while (pi < p.size()) {
        const QChar c = p.at(pi);
        if (c == u'%' || c == u'*') {
            // A run of stars counts as one, which saves a level of recursion for each extra star.
            while (pi < p.size() && (p.at(pi) == u'%' || p.at(pi) == u'*'))
                ++pi;
            if (pi == p.size())
                return true;
            // The rest of the pattern is tried at every remaining position. The end of the text is
            // included, so a star can match nothing, or everything up to the end.
            for (int k = si; k <= s.size(); ++k) {
                if (likeMatch(s, k, p, pi))
                    return true;
            }
            return false;
        }
        // Everything below needs a character to consume; an exhausted text fails here, before
        // s.at(si) is read.
        if (si >= s.size())
            return false;
        if (c == u'_' || c == u'?') {
            ++si;
            ++pi;
            continue;
        }
        if (c == u'[') {
            const int close = int(p.indexOf(u']', pi + 1));
            if (close < 0) { // a lone "[" stands for itself
                if (s.at(si) != c)
                    return false;
                ++si;
                ++pi;
                continue;
            }
            QString set = p.mid(pi + 1, close - pi - 1);
            bool negate = false;
            // "!" negates even when alone; "^" does so only with something after it, so "[^]"
            // matches the caret itself.
            if (set.startsWith(u'!') || (set.size() > 1 && set.startsWith(u'^'))) {
                negate = true;
                set.remove(0, 1);
            }
            bool found = false;
            const QChar ch = s.at(si);
            for (int k = 0; k < set.size(); ++k) {
                // A dash between two characters is a range. For "[a-c]" k is 0, the range a to c
                // is tested, and k moves past all three characters; a dash at either end of the
                // set is an ordinary character.
                if (k + 2 < set.size() && set.at(k + 1) == u'-') {
                    if (ch >= set.at(k) && ch <= set.at(k + 2))
                        found = true;
                    k += 2;
                } else if (set.at(k) == ch) {
                    found = true;
                }
            }
            // Fails when the character is outside a plain set or inside a negated one. An empty
            // "[]" therefore matches no character.
            if (found == negate)
                return false;
            ++si;
            pi = close + 1;
            continue;
        }
        if (s.at(si) != c)
            return false;
        ++si;
        ++pi;
    }
    return si == s.size();
}

void accLike(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_int(ctx, accessLike(argText(argv[0]), argText(argv[1])) ? 1 : 0);
}

void accRight(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString s = argText(argv[0]);
    // A negative count is treated as zero and gives empty text.
    const qint64 n = std::max<qint64>(0, sqlite3_value_int64(argv[1]));
    resultText(ctx, n >= s.size() ? s : s.right(n));
}

// A text of ASCII alone (numbers, most searches): its bytes are its
// characters, so it is compared and cased as it stands, without a copy.
// Any other text goes through QString, whose case and positions are Jet's.
bool asciiText(sqlite3_value *v, const char **text, qsizetype *size)
{
    // The text is requested before its length, so the length belongs to the UTF-8 form. The
    // pointer belongs to SQLite and is good only while the callback runs.
    const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
    const qsizetype n = sqlite3_value_bytes(v);
    for (qsizetype i = 0; i < n; ++i) {
        if (static_cast<unsigned char>(p[i]) >= 0x80)
            return false;
    }
    *text = p ? p : "";
    *size = n;
    return true;
}

// InStr([start,] s1, s2[, compare]); compare 0 is binary, else text (case-blind)
void accInstr(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    // With three or four arguments the first is the start position, which moves both texts one
    // place to the right.
    const int offset = argc >= 3 ? 1 : 0;
    if (sqlite3_value_type(argv[offset]) == SQLITE_NULL || sqlite3_value_type(argv[offset + 1]) == SQLITE_NULL
        || (offset && sqlite3_value_type(argv[0]) == SQLITE_NULL)) {
        sqlite3_result_null(ctx);
        return;
    }
    // Positions count from 1 as in Jet, while indexOf() counts from 0.
    const qint64 start = offset ? sqlite3_value_int64(argv[0]) : 1;
    if (start < 1) {
        sqlite3_result_error(ctx, "InStr: 起始位置无效", -1);
        return;
    }
    Qt::CaseSensitivity cs = Qt::CaseInsensitive;
    // Binary comparison needs an explicit 0 as the fourth argument; when it is Null or missing,
    // the search ignores case.
    if (argc == 4 && sqlite3_value_type(argv[3]) != SQLITE_NULL && sqlite3_value_int(argv[3]) == 0)
        cs = Qt::CaseSensitive;
    const char *a = nullptr;
    const char *b = nullptr;
    qsizetype aSize = 0;
    qsizetype bSize = 0;
    // The fast path and the QString path below must keep the same order of tests: a start beyond
    // the end gives 0 even for an empty search text, and an empty search text otherwise gives the
    // start position. InStr(3, 'banana', 'an') searches from index 2, finds index 3 and returns 4;
    // a miss is -1 + 1 = 0.
    if (asciiText(argv[offset], &a, &aSize) && asciiText(argv[offset + 1], &b, &bSize)) {
        if (start > aSize)
            sqlite3_result_int(ctx, 0);
        else if (bSize == 0)
            sqlite3_result_int64(ctx, start);
        else
            sqlite3_result_int64(ctx, QLatin1StringView(a, aSize).indexOf(QLatin1StringView(b, bSize), start - 1, cs) + 1);
        return;
    }
    // With other characters, byte offsets are no longer character positions, so both texts are
    // converted.
    const QString s1 = argText(argv[offset]);
    const QString s2 = argText(argv[offset + 1]);
    if (start > s1.size()) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    if (s2.isEmpty()) {
        sqlite3_result_int64(ctx, start);
        return;
    }
    sqlite3_result_int64(ctx, s1.indexOf(s2, start - 1, cs) + 1);
}

// Shared by acc_lcase and acc_ucase. ASCII text is changed byte by byte; anything else goes
// through Qt, which knows the case of other alphabets.
void accCase(sqlite3_context *ctx, int argc, sqlite3_value **argv, bool upper)
{
    if (argc < 1 || anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    const char *text = nullptr;
    qsizetype size = 0;
    if (asciiText(argv[0], &text, &size)) {
        const char from = upper ? 'a' : 'A';
        // Tests for a letter of the case to be changed: a to z when upper is wanted, A to Z
        // otherwise.
        const auto changes = [from](char c) { return c >= from && c <= from + 25; };
        const char *first = std::find_if(text, text + size, changes);
        if (first == text + size) { // nothing to change: the text as it is
            sqlite3_result_text(ctx, text, int(size), SQLITE_TRANSIENT);
            return;
        }
        QByteArray cased(text, size);
        // The bytes before first need no change, so the loop starts there. Flipping bit 0x20
        // switches the case of an ASCII letter: 'a' is 0x61 and 'A' is 0x41.
        for (qsizetype i = first - text; i < size; ++i) {
            if (changes(cased[i]))
                cased[i] = char(cased[i] ^ 0x20);
        }
        sqlite3_result_text(ctx, cased.constData(), int(size), SQLITE_TRANSIENT);
        return;
    }
    const QString s = argText(argv[0]);
    resultText(ctx, upper ? s.toUpper() : s.toLower());
}

// Accepts a stored number or a text that reads as one; out is written only when the result is
// true.
bool numberArg(sqlite3_value *v, double *out)
{
    if (isNumeric(v)) {
        *out = sqlite3_value_double(v);
        return true;
    }
    return textNumber(v, out);
}

// Shared by acc_int and acc_fix, which differ in fn: for -2.5 floor gives -3 and trunc gives -2.
void accRound(sqlite3_context *ctx, sqlite3_value *v, double (*fn)(double))
{
    if (sqlite3_value_type(v) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    if (sqlite3_value_type(v) == SQLITE_INTEGER) {
        // An integer is returned as it is; a detour through double could alter large values.
        sqlite3_result_int64(ctx, sqlite3_value_int64(v));
        return;
    }
    double d = 0;
    if (!numberArg(v, &d)) {
        sqlite3_result_error(ctx, "类型不匹配", -1);
        return;
    }
    const double r = fn(d);
    // The bound stays below 2^63, about 9.22e18, because converting a larger double to qint64 is
    // undefined. Such results stay real.
    if (std::fabs(r) < 9e18)
        sqlite3_result_int64(ctx, qint64(r));
    else
        sqlite3_result_double(ctx, r);
}

QString nowText(const QString &format)
{
    return QDateTime::currentDateTime().toString(format);
}

void accIdiv(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    double a = 0;
    double b = 0;
    if (!numberArg(argv[0], &a) || !numberArg(argv[1], &b)) {
        sqlite3_result_error(ctx, "类型不匹配", -1);
        return;
    }
    const qint64 x = qint64(std::nearbyint(a));
    const qint64 y = qint64(std::nearbyint(b));
    // Tested after rounding, because a divisor such as 0.4 becomes zero only there.
    if (y == 0) {
        sqlite3_result_error(ctx, "除数为零", -1);
        return;
    }
    sqlite3_result_int64(ctx, x / y);
}

void accPow(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    double a = 0;
    double b = 0;
    numberArg(argv[0], &a);
    numberArg(argv[1], &b);
    // The result is real even for whole operands, so 2^3 is 8.0.
    sqlite3_result_double(ctx, std::pow(a, b));
}

// Tries date with time, then date alone, then time alone, and returns an invalid QDateTime when
// nothing fits. hasTime is written only on success. An integer such as 20240315 is also read as a
// date, through its text.
QDateTime parseDate(const QVariant &value, bool *hasTime = nullptr)
{
    const QString text = value.toString().simplified();
    static const QStringList withTime = {u"yyyy-M-d H:m:s"_s, u"yyyy-M-d H:m"_s, u"yyyy/M/d H:m:s"_s,
                                         u"yyyy/M/d H:m"_s, u"yyyy-M-dTH:m:s"_s};
    static const QStringList dateOnly = {u"yyyy-M-d"_s, u"yyyy/M/d"_s, u"yyyyMMdd"_s};
    for (const QString &f : withTime) {
        const QDateTime dt = QDateTime::fromString(text, f);
        if (dt.isValid()) {
            if (hasTime)
                *hasTime = true;
            return dt;
        }
    }
    for (const QString &f : dateOnly) {
        const QDate d = QDate::fromString(text, f);
        if (d.isValid()) {
            if (hasTime)
                *hasTime = false;
            return QDateTime(d, QTime(0, 0));
        }
    }
    const QTime t = QTime::fromString(text, u"H:m:s"_s);
    if (t.isValid()) {
        if (hasTime)
            *hasTime = true;
        // A time without a date is placed on 30 December 1899, day zero of Jet's date type.
        return QDateTime(QDate(1899, 12, 30), t);
    }
    return {};
}

void accDatePart(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString part = argText(argv[0]);
    const QDateTime dt = parseDate(argValue(argv[1]));
    if (!dt.isValid()) {
        sqlite3_result_error(ctx, "类型不匹配", -1);
        return;
    }
    // A part name not listed below would report 0; the parser sends only these seven.
    int v = 0;
    if (part == u"year")
        v = dt.date().year();
    else if (part == u"month")
        v = dt.date().month();
    else if (part == u"day")
        v = dt.date().day();
    else if (part == u"hour")
        v = dt.time().hour();
    else if (part == u"minute")
        v = dt.time().minute();
    else if (part == u"second")
        v = dt.time().second();
    else if (part == u"weekday")
        v = dt.date().dayOfWeek() % 7 + 1; // Sunday is 1
    sqlite3_result_int(ctx, v);
}

void accCdate(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    bool hasTime = false;
    const QDateTime dt = parseDate(argValue(argv[0]), &hasTime);
    if (!dt.isValid()) {
        sqlite3_result_error(ctx, "类型不匹配", -1);
        return;
    }
    // The output keeps the precision of the input: a date alone gains no midnight, and a time
    // alone shows its day-zero date.
    resultText(ctx, dt.toString(hasTime ? u"yyyy-MM-dd HH:mm:ss"_s : u"yyyy-MM-dd"_s));
}

// Writes a real without noise: 3.0 becomes "3", and 15 significant digits turn 0.1 + 0.2 into
// "0.3". Other types use their usual text.
QString variantText(const QVariant &v)
{
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        if (d == std::floor(d) && std::fabs(d) < 1e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }
    return v.toString();
}

void accCstr(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    resultText(ctx, variantText(argValue(argv[0])));
}

void accFormat(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // A Null pattern counts as a missing one, whereas a Null value has already made the result
    // Null.
    const QString pattern = argc > 1 && sqlite3_value_type(argv[1]) != SQLITE_NULL ? argText(argv[1]) : QString();
    resultText(ctx, accessFormat(argValue(argv[0]), pattern));
}

// first() and last() keep the first and the last value of the group
struct Keeper
{
    // An owned copy from sqlite3_value_dup(), to be released with sqlite3_value_free().
    sqlite3_value *value;
    // Says that a row was seen; the value alone cannot, since the row kept may itself hold Null.
    bool set;
};

void firstStep(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // SQLite zeroes the context when it is first allocated, so set starts as false without a
    // constructor. It may be null when memory runs out.
    auto *k = static_cast<Keeper *>(sqlite3_aggregate_context(ctx, sizeof(Keeper)));
    if (k && !k->set) {
        // The argument is valid only during this call, so a copy is kept for the end of the group.
        k->value = sqlite3_value_dup(argv[0]);
        k->set = true;
    }
}

void lastStep(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    auto *k = static_cast<Keeper *>(sqlite3_aggregate_context(ctx, sizeof(Keeper)));
    if (k) {
        // The copy from the previous row is released before it is replaced.
        if (k->set)
            sqlite3_value_free(k->value);
        k->value = sqlite3_value_dup(argv[0]);
        k->set = true;
    }
}

void keeperFinal(sqlite3_context *ctx)
{
    // Size 0 asks for the existing context without allocating one, so a group without rows yields
    // null here and a Null result.
    auto *k = static_cast<Keeper *>(sqlite3_aggregate_context(ctx, 0));
    if (k && k->set) {
        // sqlite3_result_value() takes a copy, so the kept one can be freed right after.
        sqlite3_result_value(ctx, k->value);
        sqlite3_value_free(k->value);
    } else {
        sqlite3_result_null(ctx);
    }
}

// Handles Jet's named formats first, then patterns of 0, #, comma, point and a trailing percent
// sign. "#,##0.00" turns 1234.5 into "1,234.50".
QString formatNumber(double d, const QString &pattern)
{
    const QString p = pattern.toLower();
    if (p == u"percent")
        return QString::number(d * 100, 'f', 2) + u'%';
    if (p == u"fixed")
        return QString::number(d, 'f', 2);
    if (p == u"standard")
        return QLocale::c().toString(d, 'f', 2);
    if (p == u"general number" || pattern.isEmpty())
        return variantText(QVariant(d));
    QString core = pattern;
    QString suffix;
    const bool percent = core.endsWith(u'%');
    if (percent) {
        core.chop(1);
        suffix = u"%"_s;
        // Scaled before any digits are produced, so "0%" shows 0.25 as "25%".
        d *= 100;
    }
    const qsizetype dot = core.indexOf(u'.');
    const QString intPart = dot < 0 ? core : core.left(dot);
    const QString fracPart = dot < 0 ? QString() : core.mid(dot + 1);
    // Both 0 and # allow a decimal place, but only 0 forces one. "0.0#" writes 2.5 first as "2.50"
    // and then drops the last zero, leaving "2.5".
    const int decimals = int(fracPart.count(u'0') + fracPart.count(u'#'));
    const int minDecimals = int(fracPart.count(u'0'));
    const int minInt = int(intPart.count(u'0'));
    const bool grouping = intPart.contains(u',');
    // Digits come from the absolute value, so padding and grouping need not step around a sign;
    // the minus is added at the end.
    QString text = QString::number(std::fabs(d), 'f', decimals);
    QString ip = text.section(u'.', 0, 0);
    QString fp = text.section(u'.', 1);
    while (fp.size() > minDecimals && fp.endsWith(u'0'))
        fp.chop(1);
    // Without a 0 before the point, a zero whole part disappears: "#.00" shows 0.5 as ".50".
    if (ip == u"0" && minInt == 0)
        ip.clear();
    while (ip.size() < minInt)
        ip.prepend(u'0');
    if (grouping) {
        // Working from the right keeps the remaining positions valid: "1234567" gets a comma at 4,
        // then at 1.
        for (qsizetype i = ip.size() - 3; i > 0; i -= 3)
            ip.insert(i, u',');
    }
    QString out = ip;
    if (!fp.isEmpty())
        out += u'.' + fp;
    // A value rounded to zero gets no sign: -0.001 with "0.00" is "0.00".
    if (d < 0 && text.contains(QRegularExpression(u"[1-9]"_s)))
        out.prepend(u'-');
    return out + suffix;
}

// Handles the named formats first, then walks a custom pattern in runs of one letter, case
// ignored. Two or more letters pad a number to two digits.
QString formatDate(const QDateTime &dt, const QString &pattern)
{
    const QString lower = pattern.toLower();
    if (lower == u"short date")
        return dt.toString(u"yyyy-MM-dd"_s);
    if (lower == u"long date")
        return dt.toString(u"yyyy'年'M'月'd'日'"_s);
    if (lower == u"general date")
        return dt.time() == QTime(0, 0) ? dt.toString(u"yyyy-MM-dd"_s) : dt.toString(u"yyyy-MM-dd HH:mm:ss"_s);
    if (lower == u"long time")
        return dt.toString(u"HH:mm:ss"_s);
    if (lower == u"short time")
        return dt.toString(u"HH:mm"_s);
    QString out;
    // Tells the two meanings of m apart. In "yyyy-mm-dd hh:mm:ss" the first mm is the month; the
    // second follows hh and a colon and is the minute.
    bool afterHour = false;
    for (int i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i).toLower();
        int run = 1;
        while (i + run < pattern.size() && pattern.at(i + run).toLower() == c)
            ++run;
        auto pad = [&](int v) { return run >= 2 ? QString::number(v).rightJustified(2, u'0') : QString::number(v); };
        switch (c.unicode()) {
        case 'y':
            // Three or more letters give the full year, fewer give its last two digits.
            out += run >= 3 ? QString::number(dt.date().year()) : QString::number(dt.date().year() % 100).rightJustified(2, u'0');
            break;
        case 'm':
            out += afterHour ? pad(dt.time().minute()) : pad(dt.date().month());
            afterHour = false;
            break;
        case 'd':
            out += pad(dt.date().day());
            break;
        case 'h':
            out += pad(dt.time().hour());
            afterHour = true;
            i += run;
            // This skips the shared step after the switch, so i has to be advanced here.
            continue;
        case 'n':
            out += pad(dt.time().minute());
            break;
        case 's':
            out += pad(dt.time().second());
            break;
        case '"': {
            // Quoted text is copied without its quotes; an unclosed quote takes the rest of the
            // pattern.
            const int close = int(pattern.indexOf(u'"', i + 1));
            out += pattern.mid(i + 1, close < 0 ? -1 : close - i - 1);
            i = close < 0 ? int(pattern.size()) : close + 1;
            continue;
        }
        default:
            // Copied from the pattern and not from c, which has been lowered. A colon or a blank
            // after the hour keeps m meaning minutes; other characters end that.
            out += pattern.mid(i, run);
            if (c != u':')
                afterHour = afterHour && c.isSpace();
            i += run;
            continue;
        }
        i += run;
    }
    return out;
}

// Surrogates are included, so characters outside the basic plane sort with the Chinese ones.
bool isHan(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x3400 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF) || c.isSurrogate();
}

// Sorting text as the program's users expect it (the Chinese sort order of
// the Windows databases): letters and digits without regard to case before
// Chinese characters, and Chinese characters by their pinyin.
int textCollation(void *, int lengthA, const void *a, int lengthB, const void *b)
{
    // Creating a collator is costly and a comparison runs many times per sort, so each thread
    // keeps one of its own.
    thread_local QCollator collator = [] {
        QCollator c(QLocale(QLocale::Chinese, QLocale::China));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    // Lengths arrive in bytes, and a UTF-16 unit has two.
    const QStringView left(static_cast<const char16_t *>(a), lengthA / 2);
    const QStringView right(static_cast<const char16_t *>(b), lengthB / 2);
    const qsizetype n = std::min(left.size(), right.size());
    // The first position that differs beyond case decides. Differences in case alone are passed
    // over here and matter only if the texts are otherwise equal.
    for (qsizetype i = 0; i < n; ++i) {
        const QChar x = left.at(i);
        const QChar y = right.at(i);
        if (x == y)
            continue;
        const bool hx = isHan(x);
        const bool hy = isHan(y);
        if (hx && hy) {
            const int byPinyin = collator.compare(left.mid(i, 1), right.mid(i, 1));
            if (byPinyin != 0)
                return byPinyin;
            // Characters with the same pinyin are ordered by code, so different ones never compare
            // as equal.
            return x.unicode() < y.unicode() ? -1 : 1;
        }
        if (hx != hy)
            return hx ? 1 : -1;
        const char32_t fx = x.toCaseFolded().unicode();
        const char32_t fy = y.toCaseFolded().unicode();
        if (fx != fy)
            return fx < fy ? -1 : 1;
    }
    // When one text is the beginning of the other, the shorter comes first.
    if (left.size() != right.size())
        return left.size() < right.size() ? -1 : 1;
    // equal but for case: a fixed order still
    return left.compare(right);
}

} // namespace

bool accessLike(const QString &value, const QString &pattern)
{
    return likeMatch(value.toLower(), 0, pattern.toLower(), 0);
}

// Chooses between date and number formatting. A value that fits neither the pattern nor its type
// comes back as its plain text, without an error.
QString accessFormat(const QVariant &value, const QString &pattern)
{
    if (pattern.isEmpty())
        return variantText(value);
    static const QRegularExpression dateLetters(u"[yYdDhHnNsS]|^(short|long|general) (date|time)$"_s,
                                                QRegularExpression::CaseInsensitiveOption);
    // Stored numbers skip the date test, because names such as "standard" contain letters that
    // also occur in date patterns.
    const bool numeric = value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Double;
    if (!numeric && pattern.contains(dateLetters)) {
        const QDateTime dt = parseDate(value);
        if (dt.isValid())
            return formatDate(dt, pattern);
        return value.toString();
    }
    bool ok = numeric;
    const double d = numeric ? value.toDouble() : value.toString().trimmed().toDouble(&ok);
    if (!ok)
        return value.toString();
    return formatNumber(d, pattern);
}

// Functions and collations belong to one connection, so each connection has to be set up before it
// runs translated statements that use them.
void registerAccessFunctions(sqlite3 *db)
{
    // SQLITE_DETERMINISTIC promises the same result for the same arguments and lets SQLite reuse
    // it. The clock functions below leave it out, because their result changes between calls.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function(db, "acc_plus", 2, flags, nullptr, accPlus, nullptr, nullptr);
    sqlite3_create_function(db, "acc_like", 2, flags, nullptr, accLike, nullptr, nullptr);
    sqlite3_create_function(db, "acc_right", 2, flags, nullptr, accRight, nullptr, nullptr);
    // SQLite finds a function by name and argument count, so each allowed count is registered on
    // its own; acc_format is entered twice for the same reason.
    for (int n = 2; n <= 4; ++n)
        sqlite3_create_function(db, "acc_instr", n, flags, nullptr, accInstr, nullptr, nullptr);
    sqlite3_create_function(
        db, "acc_lcase", 1, flags, nullptr,
        [](sqlite3_context *c, int n, sqlite3_value **v) { accCase(c, n, v, false); }, nullptr, nullptr);
    sqlite3_create_function(
        db, "acc_ucase", 1, flags, nullptr,
        [](sqlite3_context *c, int n, sqlite3_value **v) { accCase(c, n, v, true); }, nullptr, nullptr);
    sqlite3_create_function(
        db, "acc_int", 1, flags, nullptr,
        [](sqlite3_context *c, int, sqlite3_value **v) { accRound(c, v[0], [](double d) { return std::floor(d); }); },
        nullptr, nullptr);
    sqlite3_create_function(
        db, "acc_fix", 1, flags, nullptr,
        [](sqlite3_context *c, int, sqlite3_value **v) { accRound(c, v[0], [](double d) { return std::trunc(d); }); },
        nullptr, nullptr);
    sqlite3_create_function(db, "acc_idiv", 2, flags, nullptr, accIdiv, nullptr, nullptr);
    sqlite3_create_function(db, "acc_pow", 2, flags, nullptr, accPow, nullptr, nullptr);
    sqlite3_create_function(db, "acc_datepart", 2, flags, nullptr, accDatePart, nullptr, nullptr);
    sqlite3_create_function(db, "acc_cdate", 1, flags, nullptr, accCdate, nullptr, nullptr);
    sqlite3_create_function(db, "acc_cstr", 1, flags, nullptr, accCstr, nullptr, nullptr);
    sqlite3_create_function(db, "acc_format", 1, flags, nullptr, accFormat, nullptr, nullptr);
    sqlite3_create_function(db, "acc_format", 2, flags, nullptr, accFormat, nullptr, nullptr);
    sqlite3_create_function(
        db, "acc_now", 0, SQLITE_UTF8, nullptr,
        [](sqlite3_context *c, int, sqlite3_value **) { resultText(c, nowText(u"yyyy-MM-dd HH:mm:ss"_s)); },
        nullptr, nullptr);
    sqlite3_create_function(
        db, "acc_date", 0, SQLITE_UTF8, nullptr,
        [](sqlite3_context *c, int, sqlite3_value **) { resultText(c, nowText(u"yyyy-MM-dd"_s)); }, nullptr,
        nullptr);
    sqlite3_create_function(
        db, "acc_time", 0, SQLITE_UTF8, nullptr,
        [](sqlite3_context *c, int, sqlite3_value **) { resultText(c, nowText(u"HH:mm:ss"_s)); }, nullptr, nullptr);
    // UTF-16 in native byte order lets textCollation() view the data directly as char16_t without
    // converting it.
    sqlite3_create_collation(db, "ACC_TEXT", SQLITE_UTF16, nullptr, textCollation);
    // Aggregates pass no scalar callback but a step and a final one; both share keeperFinal(),
    // which releases the kept value.
    sqlite3_create_function(db, "acc_first", 1, SQLITE_UTF8, nullptr, nullptr, firstStep, keeperFinal);
    sqlite3_create_function(db, "acc_last", 1, SQLITE_UTF8, nullptr, nullptr, lastStep, keeperFinal);
}

} // namespace vq::db::accesssql
