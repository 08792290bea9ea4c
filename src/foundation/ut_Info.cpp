// SPDX-License-Identifier: GPL-3.0-or-later
#include "ut_Info.h"

#include "ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

namespace vq {

void TInfo::InfoPush(const QString &ID, const QString &Mobile, const QString &Content, const QString &AtTime)
{
    QMutexLocker lock(&Cs);
    SmsRec.push_back(MsgInfo{ID, Mobile, Content, AtTime});
}

bool TInfo::InfoPop(MsgInfo &out)
{
    QMutexLocker lock(&Cs);
    if (SmsRec.empty())
        return false;
    out = std::move(SmsRec.front());
    SmsRec.pop_front();
    return true;
}

int TInfo::count() const
{
    QMutexLocker lock(&Cs);
    return int(SmsRec.size());
}

bool IsMobileNumber(const QString &text)
{
    if (text.size() < 11)
        return false;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    if (text.at(0) == u'0')
        return true;
    if (text.at(0) != u'1' || text.size() != 11)
        return false;
    switch (text.at(1).unicode()) {
    case u'3': case u'4': case u'5': case u'7': case u'8':
        return true;
    default:
        return false;
    }
}

QDateTime GetFileDateTime(const QString &fileName)
{
    const QString path = platform::nativePath(fileName);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) // the zero file time
        return QDateTime(QDate(1601, 1, 1), QTime(0, 0), Qt::UTC).toLocalTime();
    QFileInfo info(path);
    QDateTime t = info.birthTime();
    if (!t.isValid())
        t = info.metadataChangeTime();
    if (!t.isValid())
        t = info.lastModified();
    return t.toLocalTime();
}

bool ClearFolderFiles(const QString &folder)
{
    QDir dir(platform::nativePath(folder));
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        QFile::remove(entry.absoluteFilePath());
    }
    return true;
}

} // namespace vq
