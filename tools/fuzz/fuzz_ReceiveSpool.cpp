// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the spool of received messages: whatever lies in
// "RecvSpool.json" (a damaged disk, another program, a hand edit) is read,
// and an entry read must be one the store can take: a number and a time of
// the receive format.
#include "ReceiveSpool.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.path() + u"/"_s;
    vq::shell::ReceiveSpool spool(path);
    {
        QFile file(spool.fileName());
        if (!file.open(QIODevice::WriteOnly))
            abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    const QList<vq::shell::ReceivedItem> items = spool.items();
    for (const vq::shell::ReceivedItem &item : items) {
        if (item.number.trimmed().isEmpty()
            || !QDateTime::fromString(item.time, u"yyyy-MM-dd hh:mm:ss"_s).isValid())
            abort();
        spool.update(item);
    }
    for (const vq::shell::ReceivedItem &item : items)
        spool.drop(item);
    // Leave a clean folder: every unreadable file set aside goes.
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return 0;
}
