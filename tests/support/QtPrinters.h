// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Readable GoogleTest output for Qt's text types: a failed comparison shows
// the texts themselves, not their bytes. Every test program is compiled with
// this header included first (tests/support/CMakeLists.txt), so each
// comparison of a QString, QStringList, QChar or QByteArray prints the same
// way in every program.
//
// Texts print as quoted UTF-8 with the characters one cannot see written
// out: \r, \n, \t, \" and \\, other control characters as \u00XX. Byte
// strings that are UTF-8 print the same way; any other byte (GBK, binary)
// prints as \xXX.

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <string>
#include <ostream>

namespace vq::test::printers {

inline void putEscaped(char32_t c, std::string &out)
{
    switch (c) {
    case U'\r': out += "\\r"; return;
    case U'\n': out += "\\n"; return;
    case U'\t': out += "\\t"; return;
    case U'"': out += "\\\""; return;
    case U'\\': out += "\\\\"; return;
    default: break;
    }
    if (c < 0x20 || c == 0x7f) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\u%04X", unsigned(c));
        out += hex;
        return;
    }
    out += QString::fromUcs4(&c, 1).toStdString();
}

inline std::string quoted(const QString &s)
{
    std::string out = "\"";
    for (char32_t c : s.toUcs4())
        putEscaped(c, out);
    return out + '"';
}

inline std::string quoted(const QByteArray &b)
{
    const QString text = QString::fromUtf8(b);
    if (text.toUtf8() == b && !text.contains(QChar::ReplacementCharacter))
        return quoted(text);
    std::string out = "\"";
    for (const char byte : b) {
        const auto u = static_cast<unsigned char>(byte);
        if (u >= 0x80) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", unsigned(u));
            out += hex;
        } else {
            putEscaped(char32_t(u), out);
        }
    }
    return out + '"';
}

} // namespace vq::test::printers

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << vq::test::printers::quoted(s);
}

inline void PrintTo(QChar c, std::ostream *os)
{
    std::string text = vq::test::printers::quoted(QString(c));
    text.front() = text.back() = '\'';
    *os << text;
}

inline void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << '{';
    for (qsizetype i = 0; i < list.size(); ++i)
        *os << (i ? ", " : "") << vq::test::printers::quoted(list[i]);
    *os << '}';
}

inline void PrintTo(const QByteArray &b, std::ostream *os)
{
    *os << vq::test::printers::quoted(b);
}
