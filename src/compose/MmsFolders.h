// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where the MMS side keeps its files: the picture size of "MMS.ini", the
// private work folders of the editor and the previews, the editor's dated
// saves and the repository of group folders.

#include "ut_Vorqline.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>

class QTemporaryDir;

namespace vq::mms {

namespace MmsIni {
inline constexpr QStringView FileName = u"MMS.ini";
inline constexpr IniKey Width{u"MMS", u"WIDTH", u"220"};
inline constexpr IniKey Height{u"MMS", u"HEIGHT", u"160"};
} // namespace MmsIni

// The file of a package path as "彩信发送表" stores it (彩信路径, relative
// to the send archive "senderLog/", with "\" separators).
QString ArchivedPackagePath(const QString &storedPath);

// The size pictures are prepared to (WIDTH x HEIGHT of "MMS.ini").
QSize ReadPictureSize();
// Writes HEIGHT, then WIDTH.
void WritePictureSize(QSize size);

// A work folder of its own below the program folder's "TempView", removed
// with everything in it when the object goes. Each editor and each preview
// has one, so no window empties the files another one shows.
class TVqWorkFolder
{
public:
    TVqWorkFolder();
    ~TVqWorkFolder();
    // With a trailing '/'.
    QString path() const;
    // Deletes the folder's files (sub-folders stay).
    void Clear() const;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // Used when the temporary folder can't be made: a folder name of this
    // object's own all the same, never an empty one (which would make the
    // file system's root the folder that Clear empties).
    QString m_fallback;
};

// The editor's dated save folder: program folder + "TmsTemp/yyyymmdd/".
QString DatedSaveFolder();

// The repository root, program folder + "MmsDepot/彩信仓库" (no trailing '/').
QString DepotRoot();
// The group always present.
inline constexpr QStringView DefaultGroup = u"自定义";
// Creates the root and "自定义" when missing.
void EnsureDefaultGroup();
// The group folders' names, sorted.
QStringList DepotGroups();

// Copies a file over another (imports, exports, pictures taken as they are).
// The target is replaced only by a whole copy: a source that can't be read
// or a disk that fails leaves the old target untouched. A copy onto itself
// does nothing. False when nothing was copied.
bool CopyReplacing(const QString &from, const QString &to);

// The file name without its extension, as a package's title.
QString PackageTitle(const QString &path);

} // namespace vq::mms
