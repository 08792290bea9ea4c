// SPDX-License-Identifier: GPL-3.0-or-later
#include "Mime.h"

namespace vq {

// Turns bytes into Base64 text and back; decoding skips characters outside the alphabet instead of
// failing.
QString Base64Encode(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

QByteArray Base64Decode(const QString &text)
{
    return QByteArray::fromBase64(text.toLatin1());
}

} // namespace vq
