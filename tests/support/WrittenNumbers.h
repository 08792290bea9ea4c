// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Numbers as people write them, each with what it reads as: the eleven
// digits of the mobile number, or nothing when the writing is no mobile
// number. Every road a number takes into the program (the contact import,
// the receivers typed, pasted, loaded from a file, dropped as a group, a
// sheet's number column, the inbox's reply) must read each the same, and
// name each writing with digits that it does not take. Each readable form
// stands for a number of its own, so lists of them can be compared.

#include <QList>
#include <QString>
#include <QStringList>

namespace vq::test {

struct WrittenNumber
{
    QString written;
    QString reads; // empty: no mobile number
};

inline const QList<WrittenNumber> &WrittenNumbers()
{
    using namespace Qt::StringLiterals;
    static const QList<WrittenNumber> forms{
        {u"13800000001"_s, u"13800000001"_s},
        {u"+86 138 0000 0002"_s, u"13800000002"_s},
        {u"+8613800000003"_s, u"13800000003"_s},
        {u"8613800000004"_s, u"13800000004"_s},
        {u"86 138 0000 0005"_s, u"13800000005"_s},
        {u"0086 13800000006"_s, u"13800000006"_s},
        {u"008613800000007"_s, u"13800000007"_s},
        {u"138-0000-0008"_s, u"13800000008"_s},
        {u"138 0000 0009"_s, u"13800000009"_s},
        {u"+86-138-0000-0010"_s, u"13800000010"_s},
        {u"013800000011"_s, u"13800000011"_s}, // a leading "0"
        {u" 13800000012 "_s, u"13800000012"_s},
        {u"１３８００００００１９"_s, u"13800000019"_s}, // full-width digits
        {u"＋86 13800000020"_s, u"13800000020"_s},       // a full-width plus
        {u"138.0000.0021"_s, u"13800000021"_s},
        {u"+86 (138) 0000-0022"_s, u"13800000022"_s},
        {u"(0)13800000023"_s, u"13800000023"_s},
        {u"+86 (0)138 0000 0024"_s, u"13800000024"_s},
        {u"086-13800000026"_s, u"13800000026"_s}, // "086", as "0086" and "+86"
        {u"08613800000027"_s, u"13800000027"_s},
        {u"(0086)13800000028"_s, u"13800000028"_s},
        {u"＋８６ １３８ ００００ ００２９"_s, u"13800000029"_s}, // full-width, in parts
        {u"00852 6123 4567"_s, u"0085261234567"_s},   // abroad: the rule's "0…" of any length
        {u"16800000030"_s, u"16800000030"_s},   // 13x to 19x: the numbers in use today
        {u"+86 199 0000 0031"_s, u"19900000031"_s},
        {u"086 16600000032"_s, u"16600000032"_s},
        {u"(020)77596132"_s, u"02077596132"_s},         // a landline with its area code
        {u"020-7759 6133"_s, u"02077596133"_s},         // (the rule takes "0…" from eleven digits)
        {u"7759 6134"_s, {}},                          // a landline without its area code
        {u"1380000001"_s, {}},                 // a digit short
        {u"１３８０００００２５"_s, {}},       // full-width, a digit short
        {u"138000000133"_s, {}},               // a digit too many
        {u"12800000014"_s, {}},                // 12 is no mobile prefix
        {u"+1 415 555 0115"_s, {}},            // another country
        {u"86 1380000016"_s, {}},              // "86" before ten digits
        {u"(0086)138000017"_s, {}},            // "0086" before nine digits: never kept as "0…"
        {u"abc123"_s, {}},
    };
    return forms;
}

// Lines of several writings, as a file or a pasted list holds them: a free
// text gives each number of the line, and names whole each writing of it
// that gives none. (A road of one number a cell takes such a line as one
// writing.)
struct WrittenLine
{
    QString written;
    QStringList reads;
    QStringList refused; // as written
};

inline const QList<WrittenLine> &WrittenLines()
{
    using namespace Qt::StringLiterals;
    static const QList<WrittenLine> lines{
        {u"13800000031 138.0000.0032"_s, {u"13800000031"_s, u"13800000032"_s}, {}},
        {u"13800000033 (138)0000-0034"_s, {u"13800000033"_s, u"13800000034"_s}, {}},
        {u"13800000035\u3000１３８．００００．００３６"_s, {u"13800000035"_s, u"13800000036"_s}, {}}, // full-width dots
        {u"+86 138 0000 0037 / (138)0000-003"_s, {u"13800000037"_s}, {u"(138)0000-003"_s}},
        {u"号码测试：086-13800000038"_s, {u"13800000038"_s}, {}},
    };
    return lines;
}

// The numbers the readable forms read as, in table order.
inline QStringList ReadableNumbers()
{
    QStringList out;
    for (const WrittenNumber &f : WrittenNumbers())
        if (!f.reads.isEmpty())
            out.append(f.reads);
    return out;
}

// The forms that are no mobile number, as written.
inline QStringList UnreadableForms()
{
    QStringList out;
    for (const WrittenNumber &f : WrittenNumbers())
        if (f.reads.isEmpty())
            out.append(f.written);
    return out;
}

} // namespace vq::test
