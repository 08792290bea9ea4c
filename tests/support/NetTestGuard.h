// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// For tests of the service clients (they link vq_foundation): keeps the
// process-wide proxy record and network time-outs as they were, and points
// the record at a server on 127.0.0.1.
#include "ut_Vorqnet.h"

#include <QString>

namespace vq::test {

class NetTestGuard
{
public:
    NetTestGuard() : m_proxy(vq::NetProxyCopy()), m_timeouts(vq::netTimeouts()) {}
    ~NetTestGuard()
    {
        vq::SetNetProxy(m_proxy);
        vq::setNetTimeouts(m_timeouts);
    }
    NetTestGuard(const NetTestGuard &) = delete;
    NetTestGuard &operator=(const NetTestGuard &) = delete;

    // Requests go to 127.0.0.1:port, in the given proxy mode, with no proxy set.
    static void target(int port, int mode = 0)
    {
        TskNetProxy p = route(mode, 0, QStringLiteral("127.0.0.1"), port);
        p.ProxyHost.clear();
        vq::SetNetProxy(p);
    }

    // A record for requests to host:port through the proxy on
    // 127.0.0.1:proxyPort, in the given proxy mode.
    static TskNetProxy route(int mode, int proxyPort, const QString &host, int port, const QString &user = {},
                             const QString &pass = {})
    {
        TskNetProxy p;
        p.ProxyMode = mode;
        p.ProxyHost = QStringLiteral("127.0.0.1");
        p.ProxyPort = proxyPort;
        p.ProxyUser = user;
        p.ProxyPass = pass;
        p.Host = host;
        p.Port = port;
        return p;
    }

private:
    TskNetProxy m_proxy;
    vq::NetTimeouts m_timeouts;
};

} // namespace vq::test
