// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the replies of the SOAP services: the envelope with
// its fault or result, then the result document the MMS and upload services
// return in it. The first byte picks the HTTP status the body came with
// (bit 0: 500, else 200) and whether the rest is a whole envelope (bit 1
// clear) or a result document alone.
#include "ut_Soap.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    QString result;
    if (data[0] & 2) {
        result = QString::fromUtf8(body);
    } else {
        try {
            result = vq::TSoapService::ParseReply(u"SendMMS"_s, (data[0] & 1) ? 500 : 200, body);
        } catch (const vq::ESoapError &) {
            return 0;
        }
    }
    try {
        (void)vq::ParseResultDocument(result);
    } catch (const vq::ESoapError &) {
    }
    return 0;
}
