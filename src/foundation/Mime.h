// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

namespace vq {

// Base64 in the standard alphabet ("+", "/", "=" padding), no line breaks.
// Proxy credentials and the MMS user name and subject travel this way.
QString Base64Encode(const QByteArray &bytes);
QByteArray Base64Decode(const QString &text);

} // namespace vq
