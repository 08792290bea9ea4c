// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the reading of numbers from a free text (a file
// loaded onto the receivers, the clipboard, a list pasted into the box):
// any bytes read as the file roads read them (as text: a byte-order mark,
// UTF-8 or GBK; byte by byte), every number
// found a number the rule takes, each once and read as itself, and every
// refused entry a piece of the text; a writing is refused with a reason
// exactly when it reads as no number.
#include "Gbk.h"
#include "ut_Info.h"

#include <QByteArray>
#include <QSet>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QString &text : {vq::gbk::decodeText(bytes), vq::gbk::decode(bytes), QString::fromLatin1(bytes)}) {
        const vq::MobileReading reading = vq::ReadMobiles(text);
        QSet<QString> seen;
        for (const QString &n : reading.numbers) {
            if (!vq::IsMobileNumber(n) || vq::NormalizeMobile(n) != n || seen.contains(n))
                abort();
            seen.insert(n);
        }
        for (const QString &r : reading.refused) {
            if (r.isEmpty() || !text.contains(r))
                abort();
            (void)vq::HoldsDigits(r);
        }
        if (reading.repeats < 0)
            abort();
        const QString whole = vq::NormalizeMobile(text);
        if (!whole.isEmpty() && !vq::IsMobileNumber(whole))
            abort();
        if (vq::MobileRefusal(text).isEmpty() != !whole.isEmpty())
            abort();
    }
    return 0;
}
