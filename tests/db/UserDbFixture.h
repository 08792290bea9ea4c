// SPDX-License-Identifier: GPL-3.0-or-later
// A program folder with a per-user folder, the engines registered and the
// data layer's information boxes recorded instead of shown.
#pragma once

#include "AdoHelper.h"
#include "DbTestUtil.h"
#include "TestProgramFolder.h"
#include "db_Ado.h"
#include "db_Base.h"
#include "db_Vorqline.h"
#include "ut_Vorqline.h"

#include <QDir>
#include <QMutex>

#include <gtest/gtest.h>

namespace vq::test {

struct ShownDBMessage
{
    QString text;
    QString caption;
};

// SetUp points the data layer's globals at this test's folder and records messages; TearDown puts
// the former handler back. A test opens files with userFile() and open(), then reads what would
// have been shown through messages().
class UserDbTest : public ProgramFolderTest
{
protected:
    void SetUp() override
    {
        using namespace Qt::StringLiterals;
        vq::db::RegisterEngines();
        selectUser(u"tester"_s);
        vq::db::SourceFileExt = QString();
        NormalSmsLength = u"70"_s;
        // The table lists are shared by the whole process, so extension fields left by an earlier
        // test are emptied here.
        for (const auto *db : {&vq::db::BaseDatabase, &vq::db::LogDatabase}) {
            for (const vq::db::TDBTable &table : db->Tables)
                table.ExtFields.set(QString());
        }
        // The handler holds `this`, so it must be taken out before the fixture is destroyed; the
        // one it replaces is kept for TearDown.
        m_previous = vq::db::SetDBMessageHandler([this](const QString &text, const QString &caption) {
            QMutexLocker lock(&m_lock);
            m_messages.append({text, caption});
        });
    }
    void TearDown() override { vq::db::SetDBMessageHandler(m_previous); }

    // Makes data/<user>/ the per-user folder.
    QString selectUser(const QString &user)
    {
        // The trailing slash matters: userFile() joins UserDataPath and the name without adding
        // one.
        const QString path = folder.path() + QStringLiteral("data/") + user + u'/';
        QDir().mkpath(path);
        UserDataPath = path;
        return path;
    }
    QString userFile(const QString &name) const { return QString(UserDataPath) + name; }

    QList<ShownDBMessage> messages() const
    {
        // A copy made under the handler's lock, so a message arriving on another thread cannot
        // change the list being read.
        QMutexLocker lock(&m_lock);
        return m_messages;
    }

    // A connection of the test's own to a database file.
    static std::unique_ptr<vq::db::AdoConnection> open(const QString &file)
    {
        auto c = vq::db::CreateAdoConnection();
        c->Open(vq::db::AccessConnectionString(file));
        return c;
    }
    static QStringList column(vq::db::AdoConnection &c, const QString &sql)
    {
        QStringList out;
        auto rs = c.Execute(sql);
        // Only the first column is read; a null recordset gives an empty list.
        for (; rs && !rs->Eof(); rs->MoveNext())
            out.append(rs->Text(0));
        return out;
    }

private:
    mutable QMutex m_lock;
    QList<ShownDBMessage> m_messages;
    vq::db::DBMessageHandler m_previous;
};

} // namespace vq::test
