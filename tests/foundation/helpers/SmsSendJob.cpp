// SPDX-License-Identifier: GPL-3.0-or-later
// A one-to-many SMS job in a process of its own, for the test that kills a
// job mid-way: program folder, service port, count of numbers, batch size.
#include "ProgramFolder.h"
#include "ut_Consts.h"
#include "ut_SmsSender.h"
#include "ut_Vorqline.h"
#include "ut_Vorqnet.h"

#include <QCoreApplication>
#include <QDateTime>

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

    QStringList mobiles;
    for (int i = 0; i < args[3].toInt(); ++i)
        mobiles.append(QString::number(13800000000LL + i));

    vq::TVqMessageSender sender;
    sender.SetSection(SSmsMobiles, mobiles);
    sender.SetSection(SSmsSettings, {SSmsContent + u"=会议通知 明天九点"_s, SSmsMode + u"=0"_s,
                                     SSmsBatchSize + u'=' + args[4]});
    auto *log = new vq::TVqSmsLog;
    log->BeginJob(mobiles, u"会议通知 明天九点"_s, QDateTime::currentDateTime());
    sender.SetSenderLog(log);
    sender.Send();
    return 0;
}
