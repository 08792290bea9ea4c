// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: any statement text run by its shape (literals lifted and
// bound to a cached translation) must come out as its own translation, and
// neither the literal scanner nor the translator may crash on it. Built by
// tools/fuzz/build-shape-fuzz.sh.
#include "ShapeCheck.h"
#include "db_Base.h"

#include <cstdio>
#include <cstdlib>

namespace vq::db {
// The one piece of the engine registry the translator needs.
EDBError::EDBError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
}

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
