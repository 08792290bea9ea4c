// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgramCopy.h"

#include "ProgramFolder.h"
#include "WholeFile.h"
#include "ui_MainForm.h"
#include "ut_Vorqline.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDialog>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#include <memory>

using namespace Qt::StringLiterals;

namespace vq::shell {

namespace {

QString canonicalFolder(const QString &folder)
{
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

// The window a user means: the dialog the copy waits on (the login, a
// question), else its main window.
void bringWindowToFront()
{
    QWidget *window = QApplication::activeModalWidget();
    if (!window)
        window = ::VqMainForm;
    if (!window)
        return;
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
}

int g_frontRequests = 0;

// The folder this process runs: its lock, and the socket on which a second
// start asks for the window. Made and used on the main thread only.
struct Claim
{
    QString folder;
    std::unique_ptr<QLockFile> lock;
    std::unique_ptr<QLocalServer> server;
};

std::unique_ptr<Claim> &claim()
{
    static std::unique_ptr<Claim> held;
    return held;
}

void listen(Claim &c)
{
    const QString name = ProgramCopyServerName(c.folder);
    // We hold the lock: a socket of that name is what a killed copy left.
    QLocalServer::removeServer(name);
    c.server = std::make_unique<QLocalServer>();
    c.server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer *server = c.server.get();
    QObject::connect(server, &QLocalServer::newConnection, server, [server] {
        while (QLocalSocket *socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            auto pending = std::make_shared<QByteArray>();
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, pending] {
                if (const int asked = TakeFrontRequests(*pending, socket->readAll()); asked > 0) {
                    g_frontRequests += asked;
                    bringWindowToFront();
                }
            });
        }
    });
    // Without its socket the copy still runs the folder alone; a second
    // start then only says so.
    server->listen(name);
}

// Asks the copy that holds `folder` to show its window. False when no copy
// answered on the folder's socket.
bool askForFront(const QString &folder)
{
    QLocalSocket socket;
    socket.connectToServer(ProgramCopyServerName(folder));
    if (!socket.waitForConnected(2000))
        return false;
    socket.write(FrontRequest, qsizetype(sizeof(FrontRequest) - 1));
    socket.waitForBytesWritten(2000);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(2000);
    return true;
}

// A lock Qt does not take as stale although no process holds it: one whose
// number is now another running program's of the same name (this one's
// own, after a restart), or one cut empty by a copy killed while it made it
// (which no age makes stale). A running copy holds the system's lock on its
// file, and Qt removes the file only while no process does. A file still
// without its holder's number is left alone for a moment: its maker may be
// about to write it.
bool takeOverUnheldLock(QLockFile &lock, const QString &path)
{
    qint64 pid = 0;
    QString host, app;
    if (!lock.getLockInfo(&pid, &host, &app)) {
        const QDateTime made = QFileInfo(path).lastModified();
        if (made.isValid() && qAbs(made.secsTo(QDateTime::currentDateTime())) < 5)
            return false;
    }
    return lock.removeStaleLockFile() && lock.tryLock(0);
}

// Whether the program may write in the folder: on a read-only mount, or in a
// folder it may not write, a lock left there cannot be taken over.
bool folderWritable(const QString &folder)
{
    return QFileInfo(folder).isWritable() && !platform::OnReadOnlyFileSystem(folder + u"vorqline.lock"_s);
}

} // namespace

QString ProgramCopyServerName(const QString &folder)
{
    const QByteArray hash =
        QCryptographicHash::hash(canonicalFolder(folder).toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    return u"vorqline-"_s + QString::fromLatin1(hash);
}

FolderClaim ClaimProgramFolder()
{
    const QString folder = canonicalFolder(platform::programFolder());
    if (claim() && claim()->folder == folder)
        return FolderClaim::Ours;
    ReleaseProgramFolder();
    auto c = std::make_unique<Claim>();
    c->folder = folder;
    const QString lockPath = platform::programFolder() + u"vorqline.lock"_s;
    c->lock = std::make_unique<QLockFile>(lockPath);
    // A live copy's lock is never stale, however old; a dead one's is (its
    // process is gone, or its number now belongs to another program).
    c->lock->setStaleLockTime(0);
    if (!c->lock->tryLock(0)) {
        if (c->lock->error() != QLockFile::LockFailedError)
            return FolderClaim::Unguarded;
        // A lock left in a folder that cannot be written any more (a disk
        // remounted read-only after a crash) cannot be taken over: it is no
        // running copy's unless one answers, and the program runs there as
        // it can.
        if (!folderWritable(platform::programFolder()))
            return askForFront(folder) ? FolderClaim::HeldByAnother : FolderClaim::Unguarded;
        if (!takeOverUnheldLock(*c->lock, lockPath)) {
            askForFront(folder);
            return FolderClaim::HeldByAnother;
        }
    }
    listen(*c);
    claim() = std::move(c);
    return FolderClaim::Ours;
}

void ReleaseProgramFolder()
{
    claim().reset();
}

QString AnotherCopyRunsText()
{
    return u"%1已经在运行，它正在使用程序文件夹 '%2'。\r\n已切换到正在运行的%1；同一个程序文件夹只能运行一个%1，"
           u"要同时使用另一份数据，请用另一个程序文件夹启动（--root 文件夹）。"_s.arg(
               AppTitle, platform::nativePath(canonicalFolder(platform::programFolder())));
}

int FrontRequestsServed()
{
    return g_frontRequests;
}

} // namespace vq::shell
