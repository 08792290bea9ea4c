// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestProxies.h"

#include "RawServer.h"
#include "WaitUntil.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace vq::test {

namespace {

// Runs a real proxy as a child process: the static start() takes a free port, prepares the
// configuration or arguments for the kind, launches the program and polls the port until a
// connection succeeds. A failure on the way leaves its reason in m_error and m_port at 0, and the
// caller still gets an object. launch() keeps the program and its arguments, from which the member
// start() runs the same proxy again on m_port.
bool accepts(int port)
{
    const int fd = connectToLoopback(port);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
}

QString findProgram(const QString &name)
{
    // Given directories, findExecutable searches these instead of PATH, so a daemon in an sbin
    // directory is found where a user's PATH leaves sbin out.
    return QStandardPaths::findExecutable(name, {u"/usr/sbin"_s, u"/usr/bin"_s, u"/usr/local/sbin"_s,
                                                  u"/usr/local/bin"_s, u"/sbin"_s, u"/bin"_s});
}

void writeFile(const QString &path, const QString &text)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text.toUtf8());
}

} // namespace

std::unique_ptr<TestProxy> TestProxy::start(Kind kind, const QString &user, const QString &password,
                                            const QString &tinyproxyLines)
{
    std::unique_ptr<TestProxy> proxy(new TestProxy);
    const int port = unusedPort();
    const QString dir = proxy->m_dir.path() + u'/';
    proxy->m_logFile = dir + u"proxy.log"_s;
    switch (kind) {
    case Tinyproxy: {
        QString conf = u"Port %1\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\nAllow 127.0.0.1\n"
                       "LogFile \"%2\"\nLogLevel Info\n"_s.arg(port).arg(proxy->m_logFile);
        if (!user.isEmpty())
            conf += u"BasicAuth %1 %2\n"_s.arg(user, password);
        conf += tinyproxyLines;
        writeFile(dir + u"tinyproxy.conf"_s, conf);
        if (!proxy->launch(u"tinyproxy"_s, {u"-d"_s, u"-c"_s, dir + u"tinyproxy.conf"_s}))
            return proxy;
        break;
    }
    case Microsocks: {
        QStringList args{u"-i"_s, u"127.0.0.1"_s, u"-p"_s, QString::number(port)};
        if (!user.isEmpty())
            args << u"-u"_s << user << u"-P"_s << password;
        if (!proxy->launch(u"microsocks"_s, args))
            return proxy;
        break;
    }
    case Dante: {
        QString conf = u"logoutput: %1\ninternal: 127.0.0.1 port = %2\nexternal: 127.0.0.1\n"
                       "socksmethod: none\nclientmethod: none\n"_s.arg(proxy->m_logFile).arg(port);
        if (::geteuid() == 0)
            conf += u"user.unprivileged: nobody\n"_s; // settings come before the rules
        conf += u"client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
                "socks pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"_s;
        writeFile(dir + u"danted.conf"_s, conf);
        if (!proxy->launch(u"danted"_s, {u"-f"_s, dir + u"danted.conf"_s, u"-N"_s, u"1"_s,
                                         u"-p"_s, dir + u"danted.pid"_s}))
            return proxy;
        break;
    }
    }
    // The port is published only once a connection to it has succeeded, so a non-zero port() means
    // the proxy has listened.
    if (proxy->waitUntilListening(port))
        proxy->m_port = port;
    return proxy;
}

bool TestProxy::waitUntilListening(int port)
{
    QElapsedTimer timer;
    timer.start();
    // The first attempt comes before any sleep; later ones follow about 20 ms apart, for up to 30
    // s.
    while (!accepts(port)) {
        if (timer.elapsed() > 30000 || m_process.state() == QProcess::NotRunning) {
            m_error = u"the proxy did not start listening on port %1: %2"_s.arg(port).arg(log());
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

void TestProxy::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    // Waiting reaps the process and brings the QProcess back to NotRunning, which it must be in
    // before start() can use it again.
    m_process.waitForFinished(5000);
}

bool TestProxy::start()
{
    // Relies on an earlier successful start: the program, arguments and port come from it, and its
    // configuration file still lies in m_dir.
    stop();
    if (!launch(m_program, m_arguments))
        return false;
    return waitUntilListening(m_port);
}

bool TestProxy::launch(const QString &program, const QStringList &arguments)
{
    const QString path = findProgram(program);
    if (path.isEmpty()) {
        // tools/packages.txt installs every one: a test that needs it fails
        const QString package = program == u"danted"_s ? u"dante-server"_s : program;
        m_error = program + u" is not installed: install the Debian package "_s + package
                  + u" (tools/packages.txt; bash tools/setup.sh test installs it)"_s;
        return false;
    }
    // On a restart the parameters refer to these very members, so they are assigned to themselves,
    // which Qt's types allow.
    m_program = program;
    m_arguments = arguments;
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // Appending keeps the output of the run before a restart; stderr lands here too, as the
    // channels are merged.
    m_process.setStandardOutputFile(m_dir.path() + u"/stdout.log"_s, QIODevice::Append);
    m_process.start(path, arguments);
    // Started means only that the program runs, not that it listens: callers poll the port
    // afterwards.
    if (!m_process.waitForStarted(vq::test::WaitCeilingMs)) {
        m_error = program + u" did not start: "_s + m_process.errorString();
        return false;
    }
    return true;
}

TestProxy::~TestProxy()
{
    // Asks for an orderly end first and kills after 3 s without one; m_dir is still there
    // meanwhile, as members go after this body.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
}

QString TestProxy::log() const
{
    QString text;
    // At most the last 2000 bytes of each file, so 4000 in all; Microsocks is given no log file,
    // so its text comes from stdout.log.
    for (const QString &name : {m_logFile, m_dir.path() + u"/stdout.log"_s}) {
        QFile file(name);
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll().right(2000));
    }
    return text;
}

} // namespace vq::test
