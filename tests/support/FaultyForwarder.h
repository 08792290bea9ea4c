// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A forwarder on 127.0.0.1 in front of a server on 127.0.0.1 (the fake
// service): point the program (or a proxy) at port() instead of the
// service's port, and it passes every HTTP request and its reply through,
// one request at a time per connection, counting them. Aimed at the nth
// request that matches, it can lose that request's reply, hold it until the
// test releases it, or, after it, stop listening until the test says: the
// network blips the send paths must survive. Every fault lasts until the
// test ends it; nothing here watches the clock.

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "WaitUntil.h"

namespace vq::test {

struct ForwarderFault
{
    enum Kind {
        // The request is passed on (the service has it) and its reply read,
        // then the client's connection is closed without a byte of it.
        LoseReply,
        // The request is passed on and its reply read, then held until the
        // test calls releaseHeld(): the test waits until the client has
        // shown its read time-out, then releases it. A released reply is
        // passed to the client (who has long closed its end), then the
        // connection is closed.
        HoldReply,
        // The request is answered as usual, its reply saying
        // "Connection: close"; the forwarder stops listening before that, so
        // every connection attempt from then on is refused by the system, as
        // on a port nothing listens on, until the test calls
        // allowConnections().
        RefuseAfter,
    };
    Kind kind = LoseReply;
    // The nth request (from when the fault is aimed) whose head contains
    // `match`, in any case: a page ("api/send.aspx"), a SOAP operation
    // ("SendMMS"); empty matches every request. A refusal aimed at the 0th
    // begins at once.
    int nth = 1;
    QByteArray match;

    static ForwarderFault loseReply(int nth, const QByteArray &match = {}) { return {LoseReply, nth, match}; }
    static ForwarderFault holdReply(int nth, const QByteArray &match = {}) { return {HoldReply, nth, match}; }
    static ForwarderFault refuseAfter(int nth, const QByteArray &match = {}) { return {RefuseAfter, nth, match}; }
    // Refused from now on, until allowConnections().
    static ForwarderFault refuseNext() { return {RefuseAfter, 0, {}}; }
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

    // Stops listening now: every connection attempt is refused by the system
    // until allowConnections(). Connections already open go on.
    void refuseConnections();
    // Listens again on the same port.
    void allowConnections();
    // Whether it is refusing connections now (refuseConnections() or a
    // refusal aimed with refuseAfter() met).
    bool refusing() const;
    // Times it began refusing.
    int refusals() const { return m_refusals; }

    // Passes every reply held so far to its client and closes its connection.
    void releaseHeld();
    // Replies held so far (released or not).
    int held() const { return m_held; }
    // Waits until `count` replies were held, or `timeoutMs` passed.
    bool waitForHeld(int count, int timeoutMs = vq::test::WaitCeilingMs) const;

    // Requests read whole from clients.
    int requests() const { return m_requests; }
    // Requests passed on to the server (a lost or held reply's too).
    int passed() const { return m_passed; }
    // Replies passed back to clients (a held one is not among them).
    int answered() const { return m_answered; }
    // Replies lost or held on purpose.
    int withheld() const { return m_withheld; }
    // Connections accepted.
    int connections() const { return m_connections; }
    // Waits until `count` requests were read, or `timeoutMs` passed.
    bool waitForRequests(int count, int timeoutMs = vq::test::WaitCeilingMs) const;

private:
    struct Aimed
    {
        ForwarderFault fault;
        int seen = 0;
    };
    void acceptLoop();
    void serve(int client);
    void forget(int fd);
    // The fault a request of this head meets, if any (taken off the list).
    bool takeFault(const QByteArray &head, ForwarderFault &fault);
    void changed();

    int m_targetPort;
    int m_port = 0;
    int m_listen = -1;
    std::atomic<bool> m_stopping{false};
    bool m_refusing = false;       // under m_mutex
    int m_releases = 0;            // releaseHeld() calls, under m_mutex
    std::atomic<int> m_refusals{0};
    std::atomic<int> m_held{0};
    std::atomic<int> m_requests{0};
    std::atomic<int> m_passed{0};
    std::atomic<int> m_answered{0};
    std::atomic<int> m_withheld{0};
    std::atomic<int> m_connections{0};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<Aimed> m_faults;
    std::vector<int> m_fds;
    std::vector<std::thread> m_workers;
    std::thread m_acceptor;
};

} // namespace vq::test
