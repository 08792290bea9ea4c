// SPDX-License-Identifier: GPL-3.0-or-later
#include "FaultyForwarder.h"

#include "RawServer.h"

#include <QList>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <set>

namespace vq::test {

namespace {

// Long enough for any test; the forwarder's stop ends every wait sooner.
constexpr int Forever = 10 * 60 * 1000;

using Clock = std::chrono::steady_clock;

// The value of a head's field, empty when absent.
QByteArray headField(const QByteArray &head, const QByteArray &name)
{
    for (const QByteArray &line : head.split('\n')) {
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
        if (bare.isEmpty() || bare.toLower().startsWith("connection:"))
            continue;
        out += bare + "\r\n";
    }
    return out + "Connection: close\r\n\r\n";
}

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
    const int status = reply.head.mid(9, 3).toInt();
    reply.closes = headField(reply.head, "Connection").toLower().contains("close")
                   || (reply.head.startsWith("HTTP/1.0")
                       && !headField(reply.head, "Connection").toLower().contains("keep-alive"));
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
        reply.body = server.readExact(length.toLongLong(), Forever);
    } else if (status != 204 && status != 304) {
        for (;;) {
            const QByteArray block = server.readExact(64 * 1024, Forever);
            reply.body += block;
            if (block.size() < 64 * 1024)
                break;
        }
        reply.closes = true;
    }
    return true;
}

// A packet socket on the loopback device: it shows the system's answer to a
// connection attempt on a port nothing listens on. Needs the right to open
// raw sockets (the tests run as root); without it the forwarder falls back to
// listening again after a short while.
int openLoopbackWatch(int port)
{
    const int fd = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_IP));
    if (fd < 0)
        return -1;
    // Only TCP segments from or to our port reach the socket, so the busy
    // loopback of a parallel test run neither fills its buffer nor keeps it
    // reading.
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_B | BPF_ABS, 9), // IP protocol
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, IPPROTO_TCP, 0, 6),
        BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0), // IP header length
        BPF_STMT(BPF_LD | BPF_H | BPF_IND, 0),  // source port
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, quint32(port), 2, 0),
        BPF_STMT(BPF_LD | BPF_H | BPF_IND, 2), // destination port
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, quint32(port), 0, 1),
        BPF_STMT(BPF_RET | BPF_K, 256),
        BPF_STMT(BPF_RET | BPF_K, 0),
    };
    sock_fprog program{sizeof code / sizeof code[0], code};
    ::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program);
    sockaddr_ll where{};
    where.sll_family = AF_PACKET;
    where.sll_protocol = htons(ETH_P_IP);
    where.sll_ifindex = int(::if_nametoindex("lo"));
    if (where.sll_ifindex == 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&where), sizeof where) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

constexpr int FallbackRefusalMs = 200;

} // namespace

FaultyForwarder::FaultyForwarder(int targetPort) : m_targetPort(targetPort)
{
    // An explicit port stays this socket's while it stops listening for a
    // refusal and listens again.
    for (int attempt = 0; attempt < 20 && m_listen < 0; ++attempt)
        m_listen = listenOnLoopback(unusedPort(), m_port);
    // Never blocked in accept while the socket stops listening.
    ::fcntl(m_listen, F_SETFL, ::fcntl(m_listen, F_GETFL) | O_NONBLOCK);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

FaultyForwarder::~FaultyForwarder()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        ::shutdown(m_listen, SHUT_RDWR);
        for (int fd : m_fds)
            ::shutdown(fd, SHUT_RDWR);
    }
    m_changed.notify_all();
    m_acceptor.join();
    for (std::thread &worker : m_workers)
        worker.join();
    ::close(m_listen);
    if (m_watch >= 0)
        ::close(m_watch);
}

void FaultyForwarder::aim(const ForwarderFault &fault)
{
    if (fault.kind == ForwarderFault::RefuseNextConnection && fault.nth <= 0) {
        stopListening();
        return;
    }
    std::lock_guard lock(m_mutex);
    m_faults.push_back({fault, 0});
}

int FaultyForwarder::pending() const
{
    std::lock_guard lock(m_mutex);
    return int(m_faults.size()) + (m_refusing ? 1 : 0);
}

bool FaultyForwarder::waitForRequests(int count, int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_requests >= count; });
}

bool FaultyForwarder::waitForRefused(int count, int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_refused >= count; });
}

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
        const bool matches = it->fault.match.isEmpty()
                             || head.toLower().contains(it->fault.match.toLower());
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

void FaultyForwarder::stopListening()
{
    std::lock_guard lock(m_mutex);
    if (m_refusing || m_stopping)
        return;
    // The watch opens first, so the attempt cannot slip past it.
    m_watch = openLoopbackWatch(m_port);
    // A listening socket shut for reading stops listening (attempts are
    // refused) and keeps its port for listening again.
    ::shutdown(m_listen, SHUT_RD);
    m_refusing = true;
    m_refusingSince = Clock::now();
}

void FaultyForwarder::watchRefusal()
{
    // Connection attempts to our port seen so far (their source ports); the
    // system's reset to one of them is the refusal.
    std::set<quint16> attempts;
    bool refusedOne = false;
    // Should the system's answer to an attempt seen slip past the watch, the
    // forwarder listens again a moment after the attempt all the same.
    std::optional<Clock::time_point> attemptSeen;
    while (!m_stopping && !refusedOne) {
        if (attemptSeen && Clock::now() - *attemptSeen > std::chrono::milliseconds(50)) {
            refusedOne = true;
            break;
        }
        if (m_watch < 0) {
            if (Clock::now() - m_refusingSince > std::chrono::milliseconds(FallbackRefusalMs))
                refusedOne = true;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        pollfd p{m_watch, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0)
            continue;
        unsigned char packet[256];
        const ssize_t n = ::recv(m_watch, packet, sizeof packet, 0);
        if (n < 20 || (packet[0] >> 4) != 4 || packet[9] != IPPROTO_TCP)
            continue;
        const int ihl = (packet[0] & 0x0f) * 4;
        if (n < ihl + 14)
            continue;
        const unsigned char *tcp = packet + ihl;
        const quint16 source = quint16(tcp[0] << 8 | tcp[1]);
        const quint16 target = quint16(tcp[2] << 8 | tcp[3]);
        const unsigned char flags = tcp[13];
        constexpr unsigned char Syn = 0x02, Rst = 0x04, Ack = 0x10;
        if (target == m_port && (flags & Syn) && !(flags & Ack)) {
            attempts.insert(source);
            if (!attemptSeen)
                attemptSeen = Clock::now();
        }
        else if (source == m_port && (flags & Rst) && attempts.count(target))
            refusedOne = true;
    }
    {
        std::lock_guard lock(m_mutex);
        if (m_watch >= 0)
            ::close(m_watch);
        m_watch = -1;
        if (!m_stopping)
            ::listen(m_listen, 16);
        m_refusing = false;
        if (refusedOne)
            ++m_refused;
    }
    m_changed.notify_all();
}

void FaultyForwarder::acceptLoop()
{
    while (!m_stopping) {
        if (m_refusing) {
            watchRefusal();
            continue;
        }
        pollfd p{m_listen, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            continue;
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        ++m_connections;
        std::lock_guard lock(m_mutex);
        m_fds.push_back(fd);
        m_workers.emplace_back([this, fd] { serve(fd); });
    }
}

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
        const qsizetype length = headField(head, "Content-Length").toLongLong();
        const QByteArray body = client.readExact(length, Forever);
        if (body.size() < length)
            break;
        ++m_requests;
        changed();
        ForwarderFault fault;
        const bool hit = takeFault(head, fault);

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

        if (hit && fault.kind == ForwarderFault::LoseReply) {
            ++m_withheld;
            changed();
            break;
        }
        if (hit && fault.kind == ForwarderFault::HoldReply) {
            ++m_withheld;
            changed();
            const auto until = Clock::now() + std::chrono::milliseconds(fault.holdMs);
            while (!m_stopping && Clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            client.write(reply.head + reply.body);
            break;
        }
        if (hit && fault.kind == ForwarderFault::RefuseNextConnection) {
            // Stop listening before the client can see the end of this
            // connection, so its next attempt is the refused one.
            stopListening();
            ++m_answered;
            changed();
            client.write(closingHead(reply.head) + reply.body);
            break;
        }
        ++m_answered;
        changed();
        client.write(reply.head + reply.body);
        if (reply.closes)
            break;
    }
    if (serverFd >= 0)
        forget(serverFd);
    forget(clientFd);
}

} // namespace vq::test
