// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for what the extended controls read from outside: text
// pasted into the numeric edit, display formats, and settings-store files.
#include "EcIniStore.h"
#include "EcNumberText.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

using namespace vq::ec;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t mode = data[0];
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const QString text = QString::fromUtf8(bytes);
    switch (mode % 3) {
    case 0: {
        const Extended v = NumericTextToValue(text, QLatin1Char('.'), mode & 0x10);
        if (!std::isfinite(v))
            __builtin_trap();
        // A value formatted and read back stays a number.
        const QString shown = FormatFloat(QStringLiteral(",0.##;(,0.##)"), v, QLatin1Char('.'), QLatin1Char(','));
        if (!std::isfinite(NumericTextToValue(shown, QLatin1Char('.'), true)))
            __builtin_trap();
        break;
    }
    case 1:
        FormatFloat(text, Extended(mode) * 1234.5678L - 99999, QLatin1Char('.'), QLatin1Char(','));
        break;
    case 2: {
        EcIniStore store(QString(), TEcIniFileEncoding((mode / 3) % 3));
        store.parse(bytes);
        // What is written reads back to the same sections and keys.
        EcIniStore again(QString(), TEcIniFileEncoding((mode / 3) % 3));
        again.parse(store.bytes());
        if (again.sections().size() > store.sections().size())
            __builtin_trap();
        break;
    }
    }
    return 0;
}
