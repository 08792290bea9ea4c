// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target of the text-table reader (CSV, tab-separated text) behind
// the imports: any bytes under a .csv or .txt name are read into rows or
// refused with a message, never a crash or a hang.
#include "SheetSource.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString folder = [] {
        QString dir = QDir::tempPath() + QStringLiteral("/fuzz-textsource-%1").arg(QCoreApplication::applicationPid());
        QDir().mkpath(dir);
        return dir;
    }();
    if (size == 0)
        return 0;
    // the first byte picks the name: comma or tab separated
    const QString path = folder + ((data[0] & 1) ? QStringLiteral("/t.csv") : QStringLiteral("/t.txt"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return 0;
        f.write(reinterpret_cast<const char *>(data + 1), qint64(size - 1));
    }
    QString error;
    auto source = vq::db::SheetSource::open(path, &error);
    if (!source)
        return 0;
    QList<QStringList> rows;
    const QStringList tables = source->tableNames();
    if (!tables.isEmpty() && source->readTable(tables.first(), &rows, &error)) {
        // rows are padded to one width
        for (const QStringList &r : rows)
            if (r.size() != rows.first().size())
                std::abort();
    } else if (error.isEmpty()) {
        std::abort(); // a refusal always says why
    }
    return 0;
}
