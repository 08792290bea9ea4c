// SPDX-License-Identifier: GPL-3.0-or-later
// vorqline-fake-service: the tests' stand-in for the messaging service, for
// trying the program by hand. Listens on 127.0.0.1 only.
//
//   vorqline-fake-service --port 8080 [--path plan/] [--folder DIR]
//                         [--user NAME --password PASS] [--balance N]
//
// Point the program's service address at 127.0.0.1 and the port (proxy mode
// 0); downloads are served from DIR (DIR/UserFile/..., DIR/download/update/...).
#include "FakeService.h"

#include <QCoreApplication>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <thread>

using namespace Qt::StringLiterals;

namespace {
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto option = [&](const QString &name, const QString &def) {
        const qsizetype i = args.indexOf(name);
        return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : def;
    };
    if (args.contains(u"--help"_s) || args.contains(u"-h"_s)) {
        std::cout << "usage: vorqline-fake-service --port N [--path plan/] [--folder DIR]"
                     " [--user NAME --password PASS] [--balance N]\n";
        return 0;
    }
    bool ok = false;
    const int port = option(u"--port"_s, u"0"_s).toInt(&ok);
    if (!ok || port < 0 || port > 65535) {
        std::cerr << "vorqline-fake-service: --port needs a number from 0 to 65535\n";
        return 2;
    }
    vq::test::FakeService service(port, option(u"--path"_s, u"plan/"_s));
    if (!service.isRunning()) {
        std::cerr << "vorqline-fake-service: cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    const QString user = option(u"--user"_s, u"test"_s);
    const QString password = option(u"--password"_s, u"test"_s);
    service.addAccount(user, password, option(u"--balance"_s, u"1000"_s).toInt());
    service.setDownloadFolder(option(u"--folder"_s, {}));
    // Handlers first: whoever waits for the line below may stop us at once.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::cout << "fake service on http://127.0.0.1:" << service.port() << "/" << service.servicePath().toStdString()
              << " (user " << user.toStdString() << ", password " << password.toStdString() << ")" << std::endl;

    while (!g_stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::cout << service.requestCount() << " requests served" << std::endl;
    return 0;
}
