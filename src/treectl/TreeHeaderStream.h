// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The 32-bit little-endian values and UTF-16 texts of the column and header
// streams. Every length read is checked against the bytes that remain.

#include "TreeTypes.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QtEndian>

namespace vq::headerstream {

inline void putInt(QIODevice &stream, int32_t value)
{
    const int32_t le = qToLittleEndian(value);
    stream.write(reinterpret_cast<const char *>(&le), sizeof(le));
}

inline int32_t getInt(QIODevice &stream)
{
    char buf[4];
    if (stream.read(buf, 4) != 4)
        throw EStreamReadError();
    return qFromLittleEndian<int32_t>(buf);
}

// A length read from a stream is trusted only as far as the bytes that remain.
inline QByteArray getBytes(QIODevice &stream, int64_t length)
{
    if (length < 0 || length > stream.bytesAvailable())
        throw EStreamReadError();
    QByteArray data = stream.read(length);
    if (data.size() != length)
        throw EStreamReadError();
    return data;
}

inline void putText(QIODevice &stream, const QString &text)
{
    putInt(stream, int32_t(text.size()));
    for (QChar c : text) {
        const uint16_t le = qToLittleEndian(c.unicode());
        stream.write(reinterpret_cast<const char *>(&le), 2);
    }
}

inline QString getText(QIODevice &stream)
{
    const int64_t length = getInt(stream);
    const QByteArray data = getBytes(stream, length * 2);
    QString text(qsizetype(length), Qt::Uninitialized);
    for (qsizetype i = 0; i < length; ++i)
        text[i] = QChar(qFromLittleEndian<uint16_t>(data.constData() + 2 * i));
    return text;
}

} // namespace vq::headerstream
