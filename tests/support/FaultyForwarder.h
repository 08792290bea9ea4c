// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A forwarder on 127.0.0.1 in front of a server on 127.0.0.1 (the fake
// service): point the program (or a proxy) at port() instead of the
// service's port, and it passes every HTTP request and its reply through,
// one request at a time per connection, counting them. Aimed at the nth
// request that matches, it can lose that request's reply, hold it past the
// client's read time-out, or, after it, refuse the next connection attempt
// and then listen again: the network blips the send paths must survive.

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace vq::test {

struct ForwarderFault
{
    enum Kind {
        // The request is passed on (the service has it) and its reply read,
        // then the client's connection is closed without a byte of it.
        LoseReply,
        // The reply is held holdMs before it is passed (a client whose read
        // time-out is shorter has given up by then), then the client's
        // connection is closed.
        HoldReply,
        // The request is answered as usual, its reply saying
        // "Connection: close"; the forwarder stops listening before that, so
        // the client's next connection attempt (whenever it comes) is refused
        // by the system, as on a port nothing listens on. It listens again a
        // moment after the refusal (it sees the system's reset on the
        // loopback device; without the right to watch it, 200 ms after it
        // stopped): attempts made in that moment are refused too, so a test
        // waits for refused() before its next request. nth 0: the next
        // attempt from now, without waiting for a request.
        RefuseNextConnection,
    };
    Kind kind = LoseReply;
    // The nth request (from when the fault is aimed) whose head contains
    // `match`, in any case: a page ("api/send.aspx"), a SOAP operation
    // ("SendMMS"); empty matches every request.
    int nth = 1;
    QByteArray match;
    int holdMs = 0;

    static ForwarderFault loseReply(int nth, const QByteArray &match = {}) { return {LoseReply, nth, match, 0}; }
    static ForwarderFault holdReply(int nth, int holdMs, const QByteArray &match = {})
    {
        return {HoldReply, nth, match, holdMs};
    }
    static ForwarderFault refuseAfter(int nth, const QByteArray &match = {})
    {
        return {RefuseNextConnection, nth, match, 0};
    }
    static ForwarderFault refuseNext() { return {RefuseNextConnection, 0, {}, 0}; }
};

class FaultyForwarder
{
public:
    explicit FaultyForwarder(int targetPort);
    ~FaultyForwarder(); // closes every connection; a held reply is dropped
    FaultyForwarder(const FaultyForwarder &) = delete;
    FaultyForwarder &operator=(const FaultyForwarder &) = delete;

    int port() const { return m_port; }

    // Faults wait side by side, each counting the matching requests from now on.
    void aim(const ForwarderFault &fault);
    // Faults aimed and not yet met.
    int pending() const;

    // Requests read whole from clients.
    int requests() const { return m_requests; }
    // Requests passed on to the server (a lost or held reply's too).
    int passed() const { return m_passed; }
    // Replies passed back to clients in time (a held one that got through counts).
    int answered() const { return m_answered; }
    // Replies lost or held on purpose.
    int withheld() const { return m_withheld; }
    int connections() const { return m_connections; }
    // Refusals over (each refused at least one attempt; the forwarder
    // listens again).
    int refused() const { return m_refused; }
    // Waits until `count` requests were read, or `timeoutMs` passed.
    bool waitForRequests(int count, int timeoutMs = 5000) const;
    // Waits until the refused attempts reach `count`.
    bool waitForRefused(int count, int timeoutMs = 5000) const;

private:
    struct Aimed
    {
        ForwarderFault fault;
        int seen = 0;
    };
    void acceptLoop();
    void serve(int client);
    void forget(int fd);
    void stopListening();
    void watchRefusal();
    // The fault a request of this head meets, if any (taken off the list).
    bool takeFault(const QByteArray &head, ForwarderFault &fault);
    void changed();

    int m_targetPort;
    int m_port = 0;
    int m_listen = -1;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_refusing{false};
    int m_watch = -1;
    std::chrono::steady_clock::time_point m_refusingSince;
    std::atomic<int> m_requests{0};
    std::atomic<int> m_passed{0};
    std::atomic<int> m_answered{0};
    std::atomic<int> m_withheld{0};
    std::atomic<int> m_connections{0};
    std::atomic<int> m_refused{0};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<Aimed> m_faults;
    std::vector<int> m_fds;
    std::vector<std::thread> m_workers;
    std::thread m_acceptor;
};

} // namespace vq::test
