// SPDX-License-Identifier: GPL-3.0-or-later
#include "MmsFolders.h"

#include "IniFile.h"
#include "ut_Info.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace vq::mms {

namespace {
IniFile mmsIni()
{
    return IniFile(AppPath + MmsIni::FileName.toString());
}

int readPositive(const IniKey &key)
{
    const int def = key.defText().toInt();
    const int value = mmsIni().readInteger(key.sectionName(), key.keyName(), def);
    return value > 0 ? value : def;
}
} // namespace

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
}

TVqWorkFolder::~TVqWorkFolder() = default;

QString TVqWorkFolder::path() const
{
    return m_dir->path() + u'/';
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

QString PackageTitle(const QString &path)
{
    return QFileInfo(path).completeBaseName();
}

} // namespace vq::mms
