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

#include <cerrno>
#include <memory>
#include <utility>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <unistd.h>
#endif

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

// The folder this process runs: the socket on which a second start asks
// for the window. Made and used on the main thread only; the folder itself
// is held by platform::HoldFolder, which names this process and machine in
// its lock file.
struct Claim
{
    platform::FolderIdentity identity;
    std::unique_ptr<QLocalServer> server;
};

std::unique_ptr<Claim> &claim()
{
    static std::unique_ptr<Claim> held;
    return held;
}

// Why the last start could not hold the folder (a system error number).
int g_holdError = 0;
// The last refused start: whether the running copy answered its request to
// come to the front, and the other machine it runs on (when it does).
bool g_copyAnswered = false;
bool g_onAnotherMachine = false;
QString g_otherMachine;
// What the start says once: its hold does not reach other machines.
QString g_localOnlyNotice;

// A request from a process of another user is none of ours: that user's
// program has a socket of its own name.
bool fromThisUser(QLocalSocket *socket)
{
#ifdef Q_OS_UNIX
    ucred peer{};
    socklen_t size = sizeof(peer);
    return ::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0
           && peer.uid == ::getuid();
#else
    Q_UNUSED(socket);
    return true;
#endif
}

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
            if (!fromThisUser(socket)) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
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
        if (held.sayLocalOnly)
            g_localOnlyNotice = LocalOnlyHoldText();
        claim().reset();
        auto c = std::make_unique<Claim>();
        c->identity = *identity;
        listen(*c);
        claim() = std::move(c);
        return FolderClaim::Ours;
    }
    claim().reset();
    if (held.hold == platform::FolderHold::Held) {
        g_onAnotherMachine = held.onAnotherMachine;
        g_otherMachine = held.otherMachine;
        // a copy on another machine cannot come to the front here
        g_copyAnswered = false;
        if (!held.onAnotherMachine) {
            if (const std::optional<platform::FolderIdentity> other = platform::IdentifyFolder(folder))
                g_copyAnswered = askForFront(*other);
        }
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
    const QString folder = platform::nativePath(canonicalFolder(platform::programFolder()));
    const QString rule = u"同一个程序文件夹只能运行一个%1，要同时使用另一份数据，请用另一个程序文件夹启动（--root 文件夹）。"_s.arg(AppTitle);
    if (g_onAnotherMachine) {
        const QString machine = g_otherMachine.isEmpty() ? u"另一台电脑"_s : u"另一台电脑 %1 "_s.arg(g_otherMachine);
        return u"%1已经在%2上运行，它正在使用程序文件夹 '%3'。\r\n%4"_s.arg(AppTitle, machine, folder, rule);
    }
    const QString switched = g_copyAnswered ? u"已切换到正在运行的%1；"_s.arg(AppTitle)
                                            : u"正在运行的%1没有应答，请在任务栏中找到它的窗口；"_s.arg(AppTitle);
    return u"%1已经在运行，它正在使用程序文件夹 '%2'。\r\n%3%4"_s.arg(AppTitle, folder, switched, rule);
}

QString CannotHoldFolderText()
{
    const QString cause = g_holdError == EPERM ? u"另一个用户帐户的程序占用了这个文件夹的标记"_s
                                               : platform::FileErrorCause(g_holdError);
    return u"无法确认程序文件夹 '%1' 没有被另一个正在运行的%2使用（%3），%2不能在这个文件夹运行，"
           u"以免同一批短信被发送两次。"_s.arg(platform::nativePath(canonicalFolder(platform::programFolder())),
                                                AppTitle, cause);
}

QString LocalOnlyHoldText()
{
    return u"程序文件夹 '%1' 所在的文件系统不能加锁，%2只能确认这台电脑上没有另一个%2在使用它；"
           u"其他电脑上的%2仍可能同时使用这个文件夹，并把同一批短信再发送一次。"
           u"请不要在其他电脑上同时使用这个程序文件夹。"_s.arg(
               platform::nativePath(canonicalFolder(platform::programFolder())), AppTitle);
}

QString TakeStartNotice()
{
    return std::exchange(g_localOnlyNotice, QString());
}

int FrontRequestsServed()
{
    return g_frontRequests;
}

} // namespace vq::shell
