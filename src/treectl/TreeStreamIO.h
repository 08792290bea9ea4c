// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reading the tree's binary streams: 32-bit little-endian values, UTF-16
// texts, and byte runs whose length the stream itself names. Such a length
// is trusted only as far as the bytes that remain, so a hostile stream is
// refused before anything is allocated for it.

#include "TreeTypes.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QtEndian>

#include <algorithm>

namespace vq::streamio {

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
    if (length < 0)
        throw EStreamReadError();
    if (!stream.isSequential()) {
        if (length > stream.bytesAvailable())
            throw EStreamReadError();
        QByteArray data = stream.read(length);
        if (data.size() != length)
            throw EStreamReadError();
        return data;
    }
    // A pipe or socket tells no size: read in pieces until it runs dry.
    QByteArray data;
    while (data.size() < length) {
        const QByteArray piece = stream.read(std::min<int64_t>(length - data.size(), 1 << 16));
        if (piece.isEmpty() && !stream.waitForReadyRead(1000))
            throw EStreamReadError();
        data += piece;
    }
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

} // namespace vq::streamio
