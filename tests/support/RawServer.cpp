// SPDX-License-Identifier: GPL-3.0-or-later
#include "RawServer.h"

#include <QDir>
#include <QList>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <utility>

namespace vq::test {

// A socket bound to the port on 127.0.0.1 (0: any free one), not yet
// listening: connections to it are refused; -1 when the port is taken.
int bindLoopback(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Allows binding a port whose earlier connections have not fully died away;
    // refuseConnections() needs this to take its own port again at once.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int listenOnLoopback(int port, int &boundPort)
{
    const int fd = bindLoopback(port);
    if (fd < 0)
        return -1;
    if (::listen(fd, 16) != 0) {
        ::close(fd);
        return -1;
    }
    // With port 0 the system chose the number, so it is read back from the socket. boundPort is
    // left untouched on failure.
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    boundPort = ntohs(address.sin_port);
    return fd;
}

int connectToLoopback(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The port is released before it is returned, so nothing reserves it for the caller.
int unusedPort()
{
    int port = 0;
    const int fd = listenOnLoopback(0, port);
    ::close(fd);
    return port;
}

QString fakeServiceProgram()
{
    return QString::fromUtf8(VQ_FAKE_SERVICE_EXE);
}

// Waits in slices of 50 ms so that a stop is noticed soon. The deadline is checked after a slice:
// 120 ms gives up after the third, at about 150 ms. A negative time-out waits until data or a
// stop. True can also mean that the peer closed, which the recv() after it reports.
bool RawConnection::waitReadable(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!m_stopping) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0)
            return true;
        if (timeoutMs >= 0 && std::chrono::steady_clock::now() > deadline)
            return false;
    }
    return false;
}

// Returns the bytes up to and including the terminator and keeps the rest for the next read: of
// "a\r\n\r\nbc" the first 5 bytes are returned and "bc" stays in m_pending. The time-out applies
// to each wait for more bytes, not to the whole read.
QByteArray RawConnection::readUntil(const QByteArray &terminator, int timeoutMs)
{
    for (;;) {
        const qsizetype at = m_pending.indexOf(terminator);
        if (at >= 0) {
            const QByteArray result = m_pending.left(at + terminator.size());
            m_pending.remove(0, result.size());
            return result;
        }
        if (!waitReadable(timeoutMs))
            break;
        char buffer[4096];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        m_pending.append(buffer, n);
    }
    // On a time-out, close or stop the caller gets what had arrived, so a result without the
    // terminator means the read was cut short.
    return std::exchange(m_pending, {});
}

QByteArray RawConnection::readExact(qsizetype count, int timeoutMs)
{
    while (m_pending.size() < count && waitReadable(timeoutMs)) {
        char buffer[4096];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        m_pending.append(buffer, n);
    }
    // Shorter than count when the wait or the connection ended early; bytes beyond count stay
    // pending.
    const QByteArray result = m_pending.left(count);
    m_pending.remove(0, result.size());
    return result;
}

QByteArray RawConnection::readHttpRequest(int timeoutMs)
{
    const QByteArray head = readUntil("\r\n\r\n", timeoutMs);
    qsizetype length = 0;
    // Splitting at "\n" leaves a "\r" on each line, which trimmed() removes: "Content-Length:
    // 12\r" gives 12. Without this header the length stays 0 and no body is read.
    for (const QByteArray &line : head.split('\n')) {
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toLongLong();
    }
    return head + readExact(length, timeoutMs);
}

void RawConnection::write(const QByteArray &data)
{
    qsizetype sent = 0;
    while (sent < data.size()) {
        // send() may take only part of the data, hence the loop. MSG_NOSIGNAL turns a vanished
        // peer into an error return, where SIGPIPE would end the test program.
        const ssize_t n = ::send(m_fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += n;
    }
}

// Only shuts the connection down. The descriptor stays open because ~RawServer() closes every
// accepted one; closing it here would free the number for another socket, which would then be
// closed by mistake.
void RawConnection::close()
{
    ::shutdown(m_fd, SHUT_RDWR);
}

// Works only when the client lives in this same process, as its socket is looked up among the
// process's own descriptors. False when none is found or the close has not reached it in time.
bool RawConnection::closeSeenByPeerHere(int timeoutMs)
{
    // Both addresses are read before the shutdown, after which the socket may no longer be able to
    // name its peer.
    sockaddr_in here{}, peer{};
    socklen_t length = sizeof here;
    ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&here), &length);
    length = sizeof peer;
    ::getpeername(m_fd, reinterpret_cast<sockaddr *>(&peer), &length);
    close();
    // The peer's socket: bound to the peer's port, connected to ours.
    QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &name : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        const int fd = name.toInt();
        sockaddr_in bound{}, connected{};
        socklen_t size = sizeof bound;
        // Descriptors that are not sockets fail getsockname() and are skipped. With the server on
        // port 5000 and the client on 40000, the match is the socket bound to 40000 and connected
        // to 5000.
        if (fd == m_fd || ::getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &size) != 0
            || bound.sin_family != AF_INET || bound.sin_port != peer.sin_port)
            continue;
        size = sizeof connected;
        if (::getpeername(fd, reinterpret_cast<sockaddr *>(&connected), &size) != 0
            || connected.sin_port != here.sin_port)
            continue;
        pollfd p{fd, POLLRDHUP, 0};
        int n = 0;
        do
            n = ::poll(&p, 1, timeoutMs);
        while (n < 0 && errno == EINTR);
        return n > 0;
    }
    return false;
}

// Afterwards m_fd is no longer a socket: recv() and send() on it fail at once, so reads return
// only what was pending and write() sends nothing.
void RawConnection::reset()
{
    const linger abort{1, 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    // The socket's last descriptor closes with no linger, which resets it;
    // the number stays taken (by /dev/null) until the server closes it.
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::dup2(null, m_fd);
    ::close(null);
}

void RawConnection::waitForStop()
{
    while (!m_stopping)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

RawServer::RawServer(Script script) : m_script(std::move(script))
{
    // The socket and port must be set before the acceptor thread starts, since it reads m_listen.
    m_listen = listenOnLoopback(0, m_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

RawServer::~RawServer()
{
    m_stopping = true;
    ::shutdown(m_listen, SHUT_RDWR);
    // Only the acceptor adds to m_fds and m_workers, so both lists are final once it has ended.
    m_acceptor.join();
    ::close(m_listen);
    {
        std::lock_guard lock(m_mutex);
        // Wakes scripts blocked on their sockets. The descriptors are closed only after the
        // workers have joined, so no script can meet a reused number. A script that never returns
        // would hold up the destructor here.
        for (int fd : m_fds)
            ::shutdown(fd, SHUT_RDWR);
    }
    for (std::thread &worker : m_workers)
        worker.join();
    for (int fd : m_fds)
        ::close(fd);
}

void RawServer::refuseConnections()
{
    // acceptLoop() holds the same lock while it uses m_listen, so the descriptor is never swapped
    // under its poll. Connections already accepted go on.
    std::lock_guard lock(m_listenLock);
    if (m_refusing)
        return;
    // A socket that has listened cannot stop: a new one takes the port,
    // bound and silent.
    ::close(m_listen);
    m_listen = bindLoopback(m_port);
    m_refusing = true;
}

void RawServer::allowConnections()
{
    std::lock_guard lock(m_listenLock);
    if (m_refusing)
        ::listen(m_listen, 16);
    m_refusing = false;
}

void RawServer::acceptLoop()
{
    while (!m_stopping) {
        int fd = -1;
        {
            std::lock_guard lock(m_listenLock);
            if (!m_refusing) {
                // Polled without waiting, because a blocking accept would keep the lock and stall
                // refuseConnections() and allowConnections().
                pollfd p{m_listen, POLLIN, 0};
                if (::poll(&p, 1, 0) > 0)
                    fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            }
        }
        if (fd < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        ++m_connections;
        std::lock_guard lock(m_mutex);
        m_fds.push_back(fd);
        // Each connection runs the one shared script on its own thread, so anything the script
        // captures may be used by several threads at once.
        m_workers.emplace_back([this, fd] {
            RawConnection connection(fd, m_stopping);
            m_script(connection);
        });
    }
}

QByteArray AnswerToHearing(const QByteArray &request)
{
    const QByteArray line = request.left(request.indexOf("\r\n"));
    // The space after the page name ends the request target, so "GET /api/query.aspx HTTP/1.1"
    // matches but "/api/query.aspx?a=1" does not. The length of 29 counts the body below and must
    // change with it.
    if (line.contains("/api/query.aspx "))
        return "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 29\r\n\r\n"
               "result=0&description=&balance";
    // Matches an envelope with an empty body at the very end, so the request must have been read
    // whole.
    if (request.endsWith("<soap:Body/></soap:Envelope>")) {
        const QByteArray fault = "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
                                 "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><soap:Fault>"
                                 "<faultcode>soap:Client</faultcode><faultstring>The body names no operation"
                                 "</faultstring></soap:Fault></soap:Body></soap:Envelope>";
        return "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/xml; charset=utf-8\r\nConnection: close\r\n"
               "Content-Length: "
               + QByteArray::number(fault.size()) + "\r\n\r\n" + fault;
    }
    // Empty tells the caller that the request is neither of these two.
    return {};
}

} // namespace vq::test
