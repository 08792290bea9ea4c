// SPDX-License-Identifier: GPL-3.0-or-later
// A one-to-many SMS job in a process of its own, for the tests that kill a
// job mid-way: program folder, service port, count of numbers, batch size.
// Started where an interrupted job left its resume data, it does what the
// sending page does at its next start when the user takes the offer: it
// loads the text and the numbers not yet sent, removes the pointer file and
// sends them as a new job. A job that ends is marked finished, as the page
// marks it, which removes the pointer file.
#include "ProgramFolder.h"
#include "ut_Consts.h"
#include "ut_SmsSender.h"
#include "ut_Vorqline.h"
#include "ut_Vorqnet.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

#include <cstdio>
#include <exception>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 2;
    vq::platform::setProgramFolder(args[1]);
    TskNetProxy target;
    target.Host = u"127.0.0.1"_s;
    target.Port = args[2].toInt();
    vq::SetNetProxy(target);
    CurrentUser = u"tester"_s;
    CurrentPassword = u"secret"_s;

    QString text = u"会议通知 明天九点"_s;
    QStringList mobiles;
    const bool resumed = vq::TVqSmsLog::ISLogCatchExists();
    if (resumed) {
        vq::TVqSmsLog offered;
        offered.SmsSenderLogLoad();
        text = offered.SmsSktContent;
        mobiles = offered.SmsSktNotSent;
        QFile::remove(vq::TVqSmsLog::CatchFileName());
        std::printf("resumed %lld\n", static_cast<long long>(mobiles.size()));
        std::fflush(stdout);
    } else {
        for (int i = 0; i < args[3].toInt(); ++i)
            mobiles.append(QString::number(13800000000LL + i));
    }

    vq::TVqMessageSender sender;
    sender.SetSection(SSmsMobiles, mobiles);
    sender.SetSection(SSmsSettings, {SSmsContent + u'=' + text, SSmsMode + u"=0"_s, SSmsBatchSize + u'=' + args[4]});
    auto *log = new vq::TVqSmsLog;
    // A second after the interrupted job, so the two task files differ.
    log->BeginJob(mobiles, text, QDateTime::currentDateTime().addSecs(resumed ? 1 : 0));
    sender.SetSenderLog(log);
    sender.OnSent = [](vq::TVqMessageSender *s) {
        s->SenderLog()->smsSktStat = 2;
        s->SenderLog()->SmsSenderLogCatchSave();
    };
    try {
        sender.Send();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "send failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
