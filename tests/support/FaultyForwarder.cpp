// SPDX-License-Identifier: GPL-3.0-or-later
#include "FaultyForwarder.h"

#include "RawServer.h"

#include <QList>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>

namespace vq::test {

namespace {

// Long enough for any test; the forwarder's stop ends every wait sooner.
constexpr int Forever = 10 * 60 * 1000;

// The value of a head's field, empty when absent.
QByteArray headField(const QByteArray &head, const QByteArray &name)
{
    for (const QByteArray &line : head.split('\n')) {
        // The first colon splits the line, so "Host: localhost:80" gives "localhost:80". The
        // carriage return left by the split goes with the trim.
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

// The head with "Connection: close" in place of whatever it said: the client
// opens a new connection for its next request.
QByteArray closingHead(const QByteArray &head)
{
    QByteArray out;
    for (const QByteArray &line : head.split('\n')) {
        const QByteArray bare = line.trimmed();
        // The blank line is dropped too, as the end of the head is written anew below. The length
        // fields stay, so the body behind it is still framed rightly.
        if (bare.isEmpty() || bare.toLower().startsWith("connection:"))
            continue;
        out += bare + "\r\n";
    }
    return out + "Connection: close\r\n\r\n";
}

// Both parts hold the bytes as they came, the blank line after the head and the chunk sizes
// included, so head + body can be sent on without framing it again.
struct Reply
{
    QByteArray head;
    QByteArray body;
    bool closes = false; // the server ends the connection after it
};

// One reply as the server writes it, framed by its length, its chunks or the close.
bool readReply(RawConnection &server, Reply &reply)
{
    reply.head = server.readUntil("\r\n\r\n", Forever);
    if (!reply.head.endsWith("\r\n\r\n"))
        return false;
    const QByteArray length = headField(reply.head, "Content-Length");
    // In "HTTP/1.1 204 No Content" the three characters from index 9 are "204".
    const int status = reply.head.mid(9, 3).toInt();
    // HTTP/1.1 keeps a connection open unless told to close, HTTP/1.0 closes it unless told to
    // keep it.
    reply.closes = headField(reply.head, "Connection").toLower().contains("close")
                   || (reply.head.startsWith("HTTP/1.0")
                       && !headField(reply.head, "Connection").toLower().contains("keep-alive"));
    // Tested before the length, because chunked framing overrides a Content-Length in HTTP.
    if (headField(reply.head, "Transfer-Encoding").toLower().contains("chunked")) {
        for (;;) {
            const QByteArray sizeLine = server.readUntil("\r\n", Forever);
            if (!sizeLine.endsWith("\r\n"))
                return false;
            reply.body += sizeLine;
            bool ok = false;
            const qsizetype size = sizeLine.left(sizeLine.indexOf(';')).trimmed().toLongLong(&ok, 16);
            if (!ok)
                return false;
            if (size == 0)
                break;
            // The line break after the chunk's data is read with it: a chunk of 26 bytes takes 28.
            const QByteArray chunk = server.readExact(size + 2, Forever);
            reply.body += chunk;
            if (chunk.size() < size + 2)
                return false;
        }
        for (;;) { // trailer up to its blank line
            const QByteArray line = server.readUntil("\r\n", Forever);
            reply.body += line;
            if (line == "\r\n" || !line.endsWith("\r\n"))
                break;
        }
    } else if (!length.isEmpty()) {
        // Exactly this many bytes and no more, since the server may keep the connection open and a
        // longer read would wait.
        reply.body = server.readExact(length.toLongLong(), Forever);
    } else if (status != 204 && status != 304) {
        // With neither length nor chunks the body runs to the close, seen as a block that comes
        // back short: 100000 bytes arrive as 65536 and then 34464, which ends the loop. 204 and
        // 304 have no body, so waiting for one could hang.
        for (;;) {
            const QByteArray block = server.readExact(64 * 1024, Forever);
            reply.body += block;
            if (block.size() < 64 * 1024)
                break;
        }
        // The close was the only mark of the body's end, so the client's connection must be closed
        // after it as well.
        reply.closes = true;
    }
    return true;
}

} // namespace

FaultyForwarder::FaultyForwarder(int targetPort) : m_targetPort(targetPort)
{
    // An explicit port stays this socket's while it stops listening for a
    // refusal and listens again.
    for (int attempt = 0; attempt < 20 && m_listen < 0; ++attempt)
        m_listen = listenOnLoopback(unusedPort(), m_port);
    // Never blocked in accept while the socket stops listening.
    ::fcntl(m_listen, F_SETFL, ::fcntl(m_listen, F_GETFL) | O_NONBLOCK);
    // Started last, as the thread uses the listening socket from its first step.
    m_acceptor = std::thread([this] { acceptLoop(); });
}

FaultyForwarder::~FaultyForwarder()
{
    {
        // Under the mutex, so that serve() has either listed its server socket before this and
        // gets it shut below, or sees m_stopping and closes it itself.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        ::shutdown(m_listen, SHUT_RDWR);
        // Shut but not closed: this ends the workers' blocked reads, and each worker still closes
        // its own sockets in forget().
        for (int fd : m_fds)
            ::shutdown(fd, SHUT_RDWR);
    }
    m_changed.notify_all();
    // The acceptor goes first because it alone adds to m_workers; after the join the list can be
    // walked without the lock.
    m_acceptor.join();
    for (std::thread &worker : m_workers)
        worker.join();
    ::close(m_listen);
}

void FaultyForwarder::aim(const ForwarderFault &fault)
{
    // "After no request" means now, so it takes effect at once and never shows in pending().
    if (fault.kind == ForwarderFault::RefuseAfter && fault.nth <= 0) {
        refuseConnections();
        return;
    }
    std::lock_guard lock(m_mutex);
    // The 0 counts the matching requests seen so far; those that passed before this call do not
    // count towards nth.
    m_faults.push_back({fault, 0});
}

// Faults that have not struck yet; takeFault() removes one when it does.
int FaultyForwarder::pending() const
{
    std::lock_guard lock(m_mutex);
    return int(m_faults.size());
}

void FaultyForwarder::refuseConnections()
{
    {
        std::lock_guard lock(m_mutex);
        // A repeated call changes nothing, so m_refusals counts the times refusing began, not the
        // calls.
        if (m_refusing || m_stopping)
            return;
        // A listening socket shut for reading stops listening (attempts are
        // refused, those waiting to be accepted reset) and keeps its port
        // for listening again.
        ::shutdown(m_listen, SHUT_RD);
        m_refusing = true;
        ++m_refusals;
    }
    m_changed.notify_all();
}

void FaultyForwarder::allowConnections()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_refusing || m_stopping)
            return;
        ::listen(m_listen, 16);
        // Set after the socket listens again; the acceptor waits for this flag and is woken by the
        // notify below.
        m_refusing = false;
    }
    m_changed.notify_all();
}

bool FaultyForwarder::refusing() const
{
    std::lock_guard lock(m_mutex);
    return m_refusing;
}

// A counter and not a flag, so one call frees the replies held now and not later ones: a reply
// held at count 0 goes at 1, and one held after that notes 1 and waits for 2.
void FaultyForwarder::releaseHeld()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_releases;
    }
    m_changed.notify_all();
}

bool FaultyForwarder::waitForHeld(int count, int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    // m_held counts all replies held so far and does not fall on release, so a second hold is
    // awaited with count 2. False means the time ran out.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_held >= count; });
}

// Counts requests read whole from clients; one may be counted before the server has received it.
bool FaultyForwarder::waitForRequests(int count, int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_requests >= count; });
}

// For counters raised without the mutex. Taking it once makes sure a waiter that has just tested
// its condition is asleep before the notify; without that the wake-up could be lost.
void FaultyForwarder::changed()
{
    { std::lock_guard lock(m_mutex); }
    m_changed.notify_all();
}

bool FaultyForwarder::takeFault(const QByteArray &head, ForwarderFault &fault)
{
    std::lock_guard lock(m_mutex);
    bool hit = false;
    for (auto it = m_faults.begin(); it != m_faults.end();) {
        // An empty match fits any request; otherwise the text may stand anywhere in the head, in
        // either case.
        const bool matches = it->fault.match.isEmpty()
                             || head.toLower().contains(it->fault.match.toLower());
        // The count is raised before `hit` is tested, so each matching fault counts the request
        // though one at most strikes. Two faults with nth 1: the first request takes the first
        // fault, and the second, now at 1, strikes on the next match as 2 >= 1.
        if (matches && ++it->seen >= it->fault.nth && !hit) {
            fault = it->fault;
            hit = true;
            it = m_faults.erase(it);
        } else {
            ++it;
        }
    }
    return hit;
}

void FaultyForwarder::acceptLoop()
{
    while (!m_stopping) {
        {
            // While refusing there is nothing to accept: wait for the test.
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return m_stopping || !m_refusing; });
            if (m_stopping)
                break;
        }
        pollfd p{m_listen, POLLIN, 0};
        // The short timeout brings the loop back every 20 ms to look at m_stopping and m_refusing
        // again.
        if (::poll(&p, 1, 20) <= 0)
            continue;
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // The socket stopped listening under the poll, or the attempt
            // was reset before it was accepted.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        ++m_connections;
        std::lock_guard lock(m_mutex);
        // Listed before the worker starts and under the lock, so forget() cannot run before the
        // socket is in the list.
        m_fds.push_back(fd);
        m_workers.emplace_back([this, fd] { serve(fd); });
    }
}

// Unlisted and closed under one lock: otherwise the destructor could shut a descriptor number that
// the system had already given to something else.
void FaultyForwarder::forget(int fd)
{
    std::lock_guard lock(m_mutex);
    std::erase(m_fds, fd);
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

void FaultyForwarder::serve(int clientFd)
{
    RawConnection client(clientFd, m_stopping);
    int serverFd = -1;
    std::unique_ptr<RawConnection> server;
    for (;;) {
        const QByteArray head = client.readUntil("\r\n\r\n", Forever);
        if (!head.endsWith("\r\n\r\n"))
            break;
        // A request without the field gives 0 and so an empty body.
        const qsizetype length = headField(head, "Content-Length").toLongLong();
        const QByteArray body = client.readExact(length, Forever);
        if (body.size() < length)
            break;
        ++m_requests;
        changed();
        ForwarderFault fault;
        // Chosen before the request is sent on but acted on after the reply is in, so the server
        // has done its work under every kind of fault.
        const bool hit = takeFault(head, fault);

        // Connected at the client's first request and kept for its later ones, so one client
        // connection maps to one server connection.
        if (!server) {
            serverFd = connectToLoopback(m_targetPort);
            if (serverFd < 0)
                break;
            {
                std::lock_guard lock(m_mutex);
                if (m_stopping) {
                    ::close(serverFd);
                    serverFd = -1;
                    break;
                }
                m_fds.push_back(serverFd);
            }
            server = std::make_unique<RawConnection>(serverFd, m_stopping);
        }
        server->write(head + body);
        ++m_passed;
        Reply reply;
        if (!readReply(*server, reply))
            break;

        // The client sees its connection end without an answer, though the request was carried
        // out.
        if (hit && fault.kind == ForwarderFault::LoseReply) {
            ++m_withheld;
            changed();
            break;
        }
        if (hit && fault.kind == ForwarderFault::HoldReply) {
            std::unique_lock lock(m_mutex);
            // Noted before m_held is raised and under the same lock, so a test that wakes in
            // waitForHeld() and calls releaseHeld() is sure to pass this number.
            const int releases = m_releases;
            ++m_withheld;
            ++m_held;
            m_changed.notify_all();
            m_changed.wait(lock, [&] { return m_stopping || m_releases > releases; });
            if (m_stopping)
                break;
            // Written without the mutex, so a slow client does not hold up the other connections
            // or the test.
            lock.unlock();
            client.write(reply.head + reply.body);
            break;
        }
        if (hit && fault.kind == ForwarderFault::RefuseAfter) {
            // Stop listening before the client can see the end of this
            // connection, so its next attempt is refused.
            refuseConnections();
            ++m_answered;
            changed();
            client.write(closingHead(reply.head) + reply.body);
            break;
        }
        // Counted before the write, so a client that has its reply finds it in the count.
        ++m_answered;
        changed();
        client.write(reply.head + reply.body);
        if (reply.closes)
            break;
    }
    // Still -1 when no server connection was made, or when it was closed above because of the
    // stop.
    if (serverFd >= 0)
        forget(serverFd);
    forget(clientFd);
}

} // namespace vq::test
