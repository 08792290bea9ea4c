// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vq::test {

// One accepted connection of a RawServer, as its script sees it.
class RawConnection
{
public:
    RawConnection(int fd, const std::atomic<bool> &stopping) : m_fd(fd), m_stopping(stopping) {}

    // A read waits for the peer: its bytes, its close, or the server being
    // destroyed (UntilStopped), never a clock of its own. A connection the
    // client opened early and writes to only later (the one to a proxy
    // that forwards, held while the service is heard) stays read however
    // long a busy machine keeps the client; a script that gave up on it
    // would leave it open and unread, and the client's request would wait
    // out its sending and reading time-outs. A time in milliseconds
    // (timeoutMs >= 0) is for a script that reads what may never come.
    static constexpr int UntilStopped = -1;
    // What arrives up to and including `terminator` (less when the peer closes).
    QByteArray readUntil(const QByteArray &terminator, int timeoutMs = UntilStopped);
    QByteArray readExact(qsizetype count, int timeoutMs = UntilStopped);
    // One HTTP request: the head and a body of Content-Length bytes.
    QByteArray readHttpRequest(int timeoutMs = UntilStopped);
    void write(const QByteArray &data);
    // Closes the connection now (the peer sees it end).
    void close();
    // Closes it, then waits until the peer's end, when a socket of this
    // process (a client under test), has the close waiting to be read: what
    // the peer does next knows of it. False when that did not come in time.
    bool closeSeenByPeerHere(int timeoutMs = 10000);
    // Aborts the connection now: the peer gets a reset, not an orderly end.
    void reset();
    // Blocks until the server is being destroyed: a peer that never answers.
    void waitForStop();

private:
    bool waitReadable(int timeoutMs);

    int m_fd;
    const std::atomic<bool> &m_stopping;
    QByteArray m_pending;
};

// A TCP server on 127.0.0.1 (a free port) that hands every connection to a
// script running on a thread of its own: for replies no real server would
// give (split heads, broken status lines, odd proxy answers). The destructor
// stops it and waits for the scripts.
class RawServer
{
public:
    using Script = std::function<void(RawConnection &)>;
    explicit RawServer(Script script);
    ~RawServer();
    RawServer(const RawServer &) = delete;
    RawServer &operator=(const RawServer &) = delete;

    int port() const { return m_port; }
    int connections() const { return m_connections; }

    // Until allowConnections() every connection attempt to the port is
    // refused by the system, as on a port nothing listens on: the socket
    // stays bound to it without listening. Both wait for nothing.
    void refuseConnections();
    void allowConnections();

private:
    void acceptLoop();

    Script m_script;
    std::mutex m_listenLock; // m_listen changes while the acceptor polls it
    std::atomic<bool> m_refusing{false};
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_connections{0};
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<int> m_fds;
    std::vector<std::thread> m_workers;
};

// What a stand-in service answers to the program's hearing through a proxy
// that forwards (the balance query, or a SOAP envelope that calls nothing),
// as the real service would; empty when `request` (head and body, as
// readHttpRequest gives it) is no hearing.
QByteArray AnswerToHearing(const QByteArray &request);

// A listening socket on 127.0.0.1:port (0: a free port, put in boundPort), or -1.
int listenOnLoopback(int port, int &boundPort);

// A blocking connection to 127.0.0.1:port, or -1.
int connectToLoopback(int port);

// A port on 127.0.0.1 that nothing listens on (bound, then released).
int unusedPort();

// The built vorqline-fake-service program.
QString fakeServiceProgram();

} // namespace vq::test
