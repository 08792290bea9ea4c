// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgramCopy.h"

#include "FolderGuard.h"
#include "ProgramFolder.h"
#include "WholeFile.h"
#include "ui_MainForm.h"
#include "ut_Vorqline.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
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

// The folder this process runs: the hint that names its process, and the
// socket on which a second start asks for the window. Made and used on the
// main thread only; the folder itself is held by platform::HoldFolder.
struct Claim
{
    platform::FolderIdentity identity;
    std::unique_ptr<QLockFile> hint;
    std::unique_ptr<QLocalServer> server;
};

std::unique_ptr<Claim> &claim()
{
    static std::unique_ptr<Claim> held;
    return held;
}

// Why the last start could not hold the folder (a system error number).
int g_holdError = 0;

void listen(Claim &c)
{
    c.server = std::make_unique<QLocalServer>();
    // A name in the abstract namespace leaves no file behind: a killed
    // copy's name goes with it, and the copy that takes over listens at once.
    c.server->setSocketOptions(QLocalServer::AbstractNamespaceOption);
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
    server->listen(platform::FolderIdentityName(c.identity, u"vorqline"_s));
}

// Asks the copy that holds the folder to show its window. False when no
// copy answered on the folder's socket.
bool askForFront(const platform::FolderIdentity &identity)
{
    QLocalSocket socket;
    socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    socket.connectToServer(platform::FolderIdentityName(identity, u"vorqline"_s));
    if (!socket.waitForConnected(2000))
        return false;
    socket.write(FrontRequest, qsizetype(sizeof(FrontRequest) - 1));
    socket.waitForBytesWritten(2000);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(2000);
    return true;
}

// Names this process in "vorqline.lock" where the folder can be written.
// Whatever a file there says is a copy's gone (this process holds the
// folder): it is replaced. Nothing follows from a hint that cannot be
// written (a full disk, a read-only mount).
std::unique_ptr<QLockFile> writeHint(const QString &folder)
{
    const QString path = folder + u"vorqline.lock"_s;
    QFile::remove(path);
    auto hint = std::make_unique<QLockFile>(path);
    hint->setStaleLockTime(0);
    if (!hint->tryLock(0))
        return nullptr;
    return hint;
}

} // namespace

QString ProgramCopyServerName(const QString &folder)
{
    const std::optional<platform::FolderIdentity> identity = platform::IdentifyFolder(folder);
    return identity ? platform::FolderIdentityName(*identity, u"vorqline"_s) : QString();
}

FolderClaim ClaimProgramFolder()
{
    const QString folder = platform::programFolder();
    const platform::FolderHoldResult held = platform::HoldFolder(folder);
    const std::optional<platform::FolderIdentity> identity = platform::HeldFolder();
    if (held.hold == platform::FolderHold::Taken && identity) {
        if (claim() && claim()->identity == *identity)
            return FolderClaim::Ours;
        claim().reset();
        auto c = std::make_unique<Claim>();
        c->identity = *identity;
        c->hint = writeHint(folder);
        listen(*c);
        claim() = std::move(c);
        return FolderClaim::Ours;
    }
    claim().reset();
    if (held.hold == platform::FolderHold::Held) {
        if (const std::optional<platform::FolderIdentity> other = platform::IdentifyFolder(folder))
            askForFront(*other);
        return FolderClaim::HeldByAnother;
    }
    g_holdError = held.systemError;
    return FolderClaim::Unheld;
}

void ReleaseProgramFolder()
{
    claim().reset();
    platform::ReleaseHeldFolder();
}

QString AnotherCopyRunsText()
{
    return u"%1已经在运行，它正在使用程序文件夹 '%2'。\r\n已切换到正在运行的%1；同一个程序文件夹只能运行一个%1，"
           u"要同时使用另一份数据，请用另一个程序文件夹启动（--root 文件夹）。"_s.arg(
               AppTitle, platform::nativePath(canonicalFolder(platform::programFolder())));
}

QString CannotHoldFolderText()
{
    return u"无法确认程序文件夹 '%1' 没有被另一个正在运行的%2使用（%3），%2不能在这个文件夹运行，"
           u"以免同一批短信被发送两次。"_s.arg(platform::nativePath(canonicalFolder(platform::programFolder())),
                                                AppTitle, platform::FileErrorCause(g_holdError));
}

int FrontRequestsServed()
{
    return g_frontRequests;
}

} // namespace vq::shell
