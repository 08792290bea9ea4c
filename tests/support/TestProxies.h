// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace vq::test {

// A real proxy server started for one test on a free port of 127.0.0.1, with
// its own temporary configuration; stopped when destroyed.
// tinyproxy adds no Via header to what it forwards.
inline constexpr const char *TinyproxyWithoutVia = "DisableViaHeader Yes\n";
// tinyproxy opens CONNECT tunnels to port 443 only: to any other port it
// answers 403, and requests go to it to be forwarded.
inline constexpr const char *TinyproxyTunnelsTo443 = "ConnectPort 443\n";

class TestProxy
{
public:
    enum Kind {
        Tinyproxy,  // HTTP proxy with CONNECT, optional Basic authorisation
        Microsocks, // SOCKS5, optional user/password
        Dante,      // SOCKS5 (danted), no authentication
    };
    // Starts one. When the program is not installed (its Debian package is
    // in tools/packages.txt, so a test fails then, never skips), or it did
    // not start, `error()` says why and port() is 0. `tinyproxyLines`: more
    // lines of tinyproxy's configuration (TinyproxyWithoutVia,
    // TinyproxyTunnelsTo443).
    static std::unique_ptr<TestProxy> start(Kind kind, const QString &user = {}, const QString &password = {},
                                            const QString &tinyproxyLines = {});
    ~TestProxy();

    int port() const { return m_port; }
    QString error() const { return m_error; }
    // The proxy's own log, for failure messages.
    QString log() const;

    // A restart, in two steps the test times: stop() ends the proxy (its
    // port refuses from then on, its connections are gone); start() runs it
    // again on the same port and returns once it listens (false, with
    // error(), when it does not).
    void stop();
    bool start();

private:
    TestProxy() = default;
    bool launch(const QString &program, const QStringList &arguments);
    bool waitUntilListening(int port);

    QString m_program;
    QStringList m_arguments;

    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    QString m_error;
    QString m_logFile;
};

} // namespace vq::test
