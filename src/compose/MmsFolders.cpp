// SPDX-License-Identifier: GPL-3.0-or-later
#include "MmsFolders.h"

#include "IniFile.h"
#include "ProgramFolder.h"
#include "WholeFile.h"
#include "ut_Info.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>

using namespace Qt::StringLiterals;

namespace vq::mms {

namespace {
// Builds the MMS side's paths below the program folder, reads and writes the picture size, and
// replaces files by whole copies. The settings object is made anew for each access, so nothing is
// cached between calls. A work folder picks its location once, in its constructor, and its path,
// clearing and removal all follow from that choice.
IniFile mmsIni()
{
    return IniFile(AppPath + MmsIni::FileName.toString());
}

int readPositive(const IniKey &key)
{
    const int def = key.defText().toInt();
    const int value = mmsIni().readInteger(key.sectionName(), key.keyName(), def);
    // A size of zero or less would be useless for scaling, so WIDTH=0 gives the default 220.
    return value > 0 ? value : def;
}
} // namespace

QString ArchivedPackagePath(const QString &storedPath)
{
    return platform::programFolder() + u"senderLog/"_s + platform::nativePath(storedPath);
}

QSize ReadPictureSize()
{
    return {readPositive(MmsIni::Width), readPositive(MmsIni::Height)};
}

void WritePictureSize(QSize size)
{
    IniFile ini = mmsIni();
    ini.writeInteger(MmsIni::Height.sectionName(), MmsIni::Height.keyName(), size.height());
    ini.writeInteger(MmsIni::Width.sectionName(), MmsIni::Width.keyName(), size.width());
}

TVqWorkFolder::TVqWorkFolder()
{
    const QString base = AppPath + u"TempView"_s;
    QDir().mkpath(base);
    m_dir = std::make_unique<QTemporaryDir>(base + u"/view-XXXXXX"_s);
    if (m_dir->isValid())
        return;
    static std::atomic<int> made{0};
    // The process id separates running programs and the counter separates objects within one:
    // process 500 gets view-500-1, then view-500-2.
    m_fallback = base + u"/view-%1-%2"_s.arg(QCoreApplication::applicationPid()).arg(++made);
    QDir().mkpath(m_fallback); // when this fails too, writing there fails and says so
}

TVqWorkFolder::~TVqWorkFolder()
{
    // Only the fallback is removed by hand; QTemporaryDir deletes its own folder when m_dir goes.
    if (!m_fallback.isEmpty())
        QDir(m_fallback).removeRecursively();
}

QString TVqWorkFolder::path() const
{
    return (m_fallback.isEmpty() ? m_dir->path() : m_fallback) + u'/';
}

void TVqWorkFolder::Clear() const
{
    ClearFolderFiles(path());
}

QString DatedSaveFolder()
{
    return AppPath + u"TmsTemp/"_s + QDate::currentDate().toString(u"yyyyMMdd"_s) + u'/';
}

QString DepotRoot()
{
    return AppPath + u"MmsDepot/彩信仓库"_s;
}

void EnsureDefaultGroup()
{
    QDir().mkpath(DepotRoot() + u'/' + DefaultGroup.toString());
}

QStringList DepotGroups()
{
    QStringList groups = QDir(DepotRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    return groups;
}

bool CopyReplacing(const QString &from, const QString &to)
{
    // A copy onto itself counts as success, and the target is not rewritten.
    if (QFileInfo(from).absoluteFilePath() == QFileInfo(to).absoluteFilePath())
        return true;
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = source.size();
    const QByteArray bytes = source.readAll();
    // readAll returns whatever it got before an error, so 900 bytes of a 1000-byte file must not
    // replace the target.
    if (source.error() != QFileDevice::NoError || bytes.size() != size)
        return false;
    return platform::ReplaceFileWhole(to, bytes).isEmpty();
}

QString PackageTitle(const QString &path)
{
    // Only the last extension goes: "a.b.tms" gives "a.b".
    return QFileInfo(path).completeBaseName();
}

} // namespace vq::mms
