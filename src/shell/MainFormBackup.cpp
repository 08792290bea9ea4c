// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's commands over the address-book file: backup and restore,
// compact and repair, upload to and download from the service.
#include "ui_MainForm.h"
#include "ui_ui_MainForm.h"

#include "AdoHelper.h"
#include "ProgramFolder.h"
#include "ZipOperate.h"
#include "db_Access.h"
#include "db_Ado.h"
#include "db_Base.h"
#include "db_Vorqline.h"
#include "ui_Base.h"
#include "ui_FileDownload.h"
#include "ui_ShowUpfile.h"
#include "ut_FileDownLoadThread.h"
#include "ut_Vorqline.h"
#include "WholeFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

QString addressBookFile()
{
    return UserDataPath() + u"data.mdb"_s;
}

QString stamp()
{
    return QDateTime::currentDateTime().toString(u"yyyyMMddHHmmss"_s);
}

// "vq_autobak_" + the time + ".bak" in the per-user folder; never the name
// of a file that exists (a restore from an automatic backup made in the same
// second would otherwise overwrite the very file it restores).
QString newAutoBackupName()
{
    const QString base = u"vq_autobak_"_s + stamp();
    QString name = base + u".bak"_s;
    for (int n = 2; QFileInfo::exists(vq::platform::nativePath(UserDataPath() + name)); ++n)
        name = base + u'_' + QString::number(n) + u".bak"_s;
    return name;
}

const QString BackupFilter = u"数据备份文件(*.bak)"_s;

// An empty file at `path` for a database copy to go into; throws EDBError
// naming `shown` when it cannot be made.
void makeEmptyFile(const QString &path, const QString &shown)
{
    QFile made(path);
    if (!made.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw vq::db::EDBError(u"无法写入文件 "_s + shown + u"："_s + made.errorString());
}

// Puts the address book `source` in place of the user's, after an automatic
// backup beside it; returns that backup's name. Throws EDBError, leaving the
// user's address book as it was when `source` is no database or the backup
// fails.
QString replaceAddressBook(const QString &source)
{
    vq::db::checkAccessFile(vq::platform::nativePath(source));
    const QString book = vq::platform::nativePath(addressBookFile());
    QString autoName;
    const QFileInfo before(book);
    const bool made = !before.exists();
    if (before.exists() && before.size() > 0) {
        autoName = newAutoBackupName();
        TVqMainForm::BackupAddressBook(UserDataPath() + autoName);
    } else {
        // The address book vanished or lost its bytes: there is nothing to
        // back up, and the backup goes in its place (no log of the old file
        // is applied to it).
        vq::db::removeDatabaseSideFiles(book);
        makeEmptyFile(book, addressBookFile());
    }
    // Through SQLite's locking: connections that hold the address book open
    // wait for the copy and then read the new content, and no log of theirs
    // is applied over it.
    try {
        vq::db::replaceDatabaseContent(book, vq::platform::nativePath(source));
    } catch (const vq::db::EDBError &) {
        // the empty file made for the copy goes again: left, the next start
        // would take it for an address book that lost its rows
        if (made && QFileInfo(book).size() == 0)
            QFile::remove(book);
        throw;
    }
    vq::db::TVqDBHelper::Instance()->Start(vq::db::TVqDBHelper::MissingFile::Refuse);
    return autoName;
}

bool online()
{
    return ConnectState == u"联机"_s;
}

} // namespace

void TVqMainForm::BackupAddressBook(const QString &file)
{
    // An address book that vanished or cannot be read is said before
    // anything is written.
    const QString source = vq::platform::nativePath(addressBookFile());
    vq::db::checkAccessFile(source);
    // A page-by-page copy through SQLite (what connections committed, also
    // what still sits in the write-ahead log, is in it) into a snapshot of
    // its own, which then replaces the target whole: a copy that fails
    // leaves an earlier file of that name as it was.
    QTemporaryDir snapshot(TempPath + u"backup-XXXXXX"_s);
    if (!snapshot.isValid())
        throw vq::db::EDBError(u"无法创建临时文件夹 "_s + TempPath);
    const QString copy = snapshot.filePath(u"data.mdb"_s);
    makeEmptyFile(copy, copy);
    vq::db::replaceDatabaseContent(copy, source);
    QFile taken(copy);
    if (!taken.open(QIODevice::ReadOnly))
        throw vq::db::EDBError(u"无法读取文件 "_s + copy + u"："_s + taken.errorString());
    const QByteArray bytes = taken.readAll();
    const QString target = vq::platform::nativePath(file);
    if (const QString cause = vq::platform::ReplaceFileWhole(target, bytes); !cause.isEmpty())
        throw vq::db::EDBError(u"无法写入文件 "_s + file + u"："_s + cause);
    // a log left beside the file it replaced is not applied to the backup
    vq::db::removeDatabaseSideFiles(target);
}

void TVqMainForm::ReloadAddressBook()
{
    if (m_defaultBrowser) {
        // the groups of the book that went are gone at once; the new book's
        // are counted on a worker
        m_defaultBrowser->LoadGroupTree(true, [](const QString &error) { ShowInfoBox(error); });
        m_defaultBrowser->Load(u"false"_s);
    }
}

// ---------------------------------------------------------------------------
// Backup and restore

void TVqMainForm::mi_CardsBackupClick()
{
    const QString file = vq::GetSaveFileName(this, u"备份当前数据文件"_s, u"vq_"_s + stamp() + u".bak"_s,
                                             BackupFilter);
    if (file.isEmpty())
        return;
    try {
        BackupAddressBook(file);
    } catch (const vq::db::EDBError &e) {
        ShowInfoBox(u"备份数据文件失败：\r"_s + e.message(), u"备份当前数据文件"_s);
        return;
    }
    ShowInfoBox(u"备份数据文件成功"_s);
}

void TVqMainForm::mi_CardsRestoreClick()
{
    const QString chosen = vq::GetOpenFileName(this, u"还原已备份的数据文件"_s, {}, BackupFilter);
    if (chosen.isEmpty() || !QFileInfo::exists(vq::platform::nativePath(chosen)))
        return;
    QString autoName;
    try {
        autoName = replaceAddressBook(chosen);
    } catch (const vq::db::EDBError &e) {
        ShowInfoBox(e.message());
        return;
    }
    if (autoName.isEmpty()) {
        ShowInfoBox(u"还原数据文件完毕"_s);
    } else {
        SetStatusPanelText(1, u"原数据文件已自动备份为"_s + autoName);
        ShowInfoBox(u"还原数据文件完毕,如果文件不能正常工作,请尝试恢复自动备份文件"_s + autoName);
    }
    ReloadAddressBook();
}

// ---------------------------------------------------------------------------
// Compact and repair

bool TVqMainForm::CompactDatabase(const QString &file, const QString &password, QString *failure)
{
    try {
        vq::db::TDBDatabaseAccess access({u"engine=.mdb"_s, u"filename="_s + file,
                                          u"conn="_s + vq::db::AccessConnectionString(file, password)});
        QStringList args{u"temppath="_s + TempPath + u"~CP"_s, u"filename="_s + file, u"password="_s + password};
        return access.Engine()->Invoke(u"Compact"_s, args);
    } catch (const std::exception &e) {
        if (failure)
            *failure = vq::db::ExceptionText(e);
        return false;
    } catch (...) {
        return false;
    }
}

void TVqMainForm::mi_CompactRepairClick()
{
    // A file that fails is named with the cause (a file that vanished is
    // not made again).
    auto line = [](const QString &file, const QString &done, const QString &failed) {
        QString why;
        if (CompactDatabase(UserDataPath() + file, {}, &why))
            return done;
        return why.isEmpty() ? failed : failed + u"\r"_s + why;
    };
    ShowInfoBox(line(u"data.mdb"_s, u"压缩修复客户资料成功！"_s, u"压缩修复客户资料失败！"_s) + u"\r\r"_s
                + line(u"logs.mdb"_s, u"压缩修复发送记录成功！"_s, u"压缩修复发送记录失败！"_s));
}

// ---------------------------------------------------------------------------
// Upload and download

void TVqMainForm::mi_CardsSyncClick()
{
    if (!online()) {
        ShowInfoBox(u"必须上线!"_s, u"上传通讯录"_s);
        return;
    }
    if (TFrmShowUpfile::Showing() || !ShowConfirmBox(u"是否上传通讯录？"_s, u"上传通讯录"_s))
        return;
    try {
        // Packed from a snapshot, so the container holds what is committed.
        QTemporaryDir snapshot(TempPath + u"upload-XXXXXX"_s);
        if (!snapshot.isValid())
            throw vq::db::EDBError(u"无法创建临时文件夹 "_s + TempPath);
        const QString copy = snapshot.filePath(u"data.mdb"_s);
        BackupAddressBook(copy);
        EnsureFolder(AppPath + u"data/"_s);
        vq::Tmyzip().ys_file(copy, TFrmShowUpfile::UploadFileName(), vq::Tmyzip::Default, true, CurrentUser());
    } catch (const vq::db::EDBError &e) {
        ShowInfoBox(e.message(), u"上传通讯录"_s);
        return;
    } catch (const vq::EZipError &e) {
        ShowInfoBox(e.message(), u"上传通讯录"_s);
        return;
    }
    TFrmShowUpfile form(this);
    form.exec();
}

void TVqMainForm::mi_DownloadClick()
{
    const QString caption = u"下载通讯录"_s;
    if (!online()) {
        ShowInfoBox(u"必须上线才能下载!"_s, caption);
        return;
    }
    if (!ShowConfirmBox(u" 是否马上下载??下载后将覆盖现有资料"_s, caption))
        return;
    const QString user = CurrentUser();
    const QString folder = AppPath + u"data/tempdata/"_s;
    if (!QDir().mkpath(vq::platform::nativePath(folder))) {
        ShowInfoBox(u"Cannot   create   tempdata"_s, caption);
        return;
    }
    const QString container = folder + user + u"data.txt"_s;
    std::unique_ptr<TFrmDownload> own;
    TFrmDownload *download = FrmDownload;
    if (!download) {
        own = std::make_unique<TFrmDownload>(this);
        download = own.get();
    }
    download->downurl = vq::WebHostUrl() + u"/UserFile/"_s + user + u"data.txt"_s;
    download->savepath = container;
    if (download->exec() != QDialog::Accepted) {
        ShowInfoBox(u"文件不存在!"_s, caption);
        return;
    }
    // Unpacked beside the download, never over the new-user template
    // "data/data.mdb".
    vq::Tmyzip unzip;
    unzip.setTargetFolder(folder);
    const bool unpacked = unzip.jy_file(container, user);
    QFile::remove(vq::platform::nativePath(container));
    if (!unpacked) {
        ShowInfoBox(unzip.lastError(), caption);
        return;
    }
    const QString downloaded = unzip.unpackedFile();
    QString autoName;
    try {
        // The previous address book is kept like a restore keeps it.
        autoName = replaceAddressBook(downloaded);
    } catch (const vq::db::EDBError &e) {
        QFile::remove(vq::platform::nativePath(downloaded));
        ShowInfoBox(e.message(), caption);
        return;
    }
    QFile::remove(vq::platform::nativePath(downloaded));
    SetStatusPanelText(1, u"原数据文件已自动备份为"_s + autoName);
    ReloadAddressBook();
}
