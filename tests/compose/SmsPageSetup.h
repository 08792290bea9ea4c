// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What both the page tests and the child process that sends a job need: the
// user's databases in the program folder, the transport pointed at the fake
// service, the user online with the account's limits.

#include "db_Base.h"
#include "db_Vorqline.h"
#include "ut_SmsClient.h"
#include "ut_Vorqline.h"
#include "ut_Vorqnet.h"

#include <QDir>
#include <QTreeWidget>
#include <QTreeWidgetItem>

namespace vq::test {

// The group "同事" of the address book's tree with its sub-group "一组",
// the group current, as a drag from that tree brings them; each item holds
// its full path.
inline void FillDraggedGroups(QTreeWidget &groups)
{
    using namespace Qt::StringLiterals;
    // captioned as the address book's group tree shows them, with counts
    auto *group = new QTreeWidgetItem(&groups, {u"同事[5]"_s});
    group->setData(0, Qt::UserRole, u"同事"_s);
    auto *sub = new QTreeWidgetItem(group, {u"一组[1]"_s});
    sub->setData(0, Qt::UserRole, u"同事\\一组"_s);
    groups.setCurrentItem(group);
}

inline void SetUpSmsPageWorld(const QString &programFolder, int servicePort)
{
    using namespace Qt::StringLiterals;
    vq::db::RegisterEngines();
    // Everything the pages write (layouts, previews, work folders) goes
    // below the program folder, never into the working folder.
    AppPath = programFolder;
    DataPath = programFolder + u"data/"_s;
    TempPath = programFolder + u"temp/"_s;
    QDir().mkpath(TempPath);
    const QString user = DataPath + u"tester/"_s;
    QDir().mkpath(user);
    UserDataPath = user;
    vq::db::TVqDBHelper::Instance()->Start();
    TskNetProxy target;
    target.Host = u"127.0.0.1"_s;
    target.Port = servicePort;
    vq::SetNetProxy(target);
    UseIP = true;
    CurrentUser = u"tester"_s;
    CurrentPassword = u"secret"_s;
    ConnectState = u"联机"_s;
    NormalSmsLength = u"70"_s;
    LongSmsLength = u"67"_s;
    MaxSmsLength = u"300"_s;
    ShowShortName = u"否"_s;
    SystemConfig.bSetSpeed = false;
    SystemConfig.bAutoShowStats = true;
    SystemConfig.bAutoClearMobile = false;
}

} // namespace vq::test
