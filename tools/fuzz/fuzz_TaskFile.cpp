// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the task files of "backup/skt/" (the resume offer's
// and those "加载任务" opens, any file the user picks): any bytes read as a
// task file, with its resume point from the file itself. The numbers still
// to send, their rows, (a one-to-one job's) their texts and (an MMS job's)
// their names come back parallel; a text read back is written and read
// again as itself.
#include "ut_SmsSender.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.path() + u"/发送任务_fuzz.skt"_s;
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            abort();
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    vq::TVqSmsLog log;
    log.SmsSktMobilePath = path;
    log.SmsSenderSktLoad();
    if (log.SmsSktNotSentRows.size() != log.SmsSktNotSent.size())
        abort();
    if (!log.SmsSktNotSentTexts.isEmpty() && log.SmsSktNotSentTexts.size() != log.SmsSktNotSent.size())
        abort();
    if (!log.SmsSktTexts.isEmpty() && log.SmsSktTexts.size() != log.SmsSktTotal)
        abort();
    if (!log.SmsSktNotSentNames.isEmpty() && log.SmsSktNotSentNames.size() != log.SmsSktNotSent.size())
        abort();
    if (!log.SmsSktNames.isEmpty() && log.SmsSktNames.size() != log.SmsSktTotal)
        abort();
    for (const QString &text : std::as_const(log.SmsSktNotSentTexts)) {
        QString stored = vq::TVqSmsLog::EscapeText(text);
        if (stored.size() >= 2 && stored.front() == u'"' && stored.back() == u'"')
            stored = stored.mid(1, stored.size() - 2);
        if (vq::TVqSmsLog::UnescapeText(stored) != text)
            abort();
    }
    return 0;
}
