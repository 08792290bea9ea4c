// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: any statement text run by its shape (literals lifted and
// bound to a cached translation) must come out as its own translation, and
// neither the literal scanner nor the translator may crash on it.
#include "ShapeCheck.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString sql = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString mismatch = vq::test::shapeMismatch(sql);
    if (!mismatch.isEmpty()) {
        std::fprintf(stderr, "%s\n%s\n", sql.toUtf8().constData(), mismatch.toUtf8().constData());
        std::abort();
    }
    // a second time through the cache
    if (!vq::test::shapeMismatch(sql).isEmpty())
        std::abort();
    return 0;
}
