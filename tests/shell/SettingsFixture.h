// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The shell's dialogs with a user's databases: DialogFixture plus a per-user
// folder whose "data.mdb" and "logs.mdb" are built, the autostart folder
// inside the program folder, and the modal dialogs a window opens answered
// by name once they show.

#include "DialogFixture.h"
#include "db_Access.h"
#include "db_Base.h"
#include "db_Vorqline.h"

#include <QTimer>

namespace vq::test {

class SettingsFixture : public DialogFixture
{
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        m_oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", folder.file(QStringLiteral("config")).toLocal8Bit());
        vq::db::TDBEngine::ClearRegistry();
        vq::db::RegisterEngines();
        CurrentUser = QStringLiteral("a");
        ASSERT_TRUE(SelectUserDataPath(QStringLiteral("a")));
        vq::db::TVqDBHelper::Instance()->Start();
    }
    void TearDown() override
    {
        qputenv("XDG_CONFIG_HOME", m_oldConfig);
        SystemConfig = TSystem{};
        DialogFixture::TearDown();
    }

    static int logsStatement(const QString &sql)
    {
        return vq::db::TVqDBHelper::Instance()->Logs()->CreateDatabaseAccess()->ExecuteNonQuery(sql);
    }
    static QStringList logsColumn(const QString &sql)
    {
        QStringList values;
        vq::db::TVqDBHelper::Instance()->Logs()->CreateDatabaseAccess()->ReadColumns(sql, {&values});
        return values;
    }
    static QStringList dataColumn(const QString &sql)
    {
        QStringList values;
        vq::db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess()->ReadColumns(sql, {&values});
        return values;
    }

    // Runs `act` on the next modal window named `name` once it shows.
    static void whenModalShows(const QString &name, std::function<void(QWidget *)> act)
    {
        auto *poll = new QTimer(qApp);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, name, act] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || modal->objectName() != name)
                return;
            poll->stop();
            poll->deleteLater();
            act(modal);
        });
        poll->start(10);
    }

    static QStringList boxTexts()
    {
        QStringList texts;
        for (const ShownMessageBox &box : TakeShownMessageBoxes())
            texts << box.text;
        return texts;
    }

private:
    QByteArray m_oldConfig;
};

} // namespace vq::test
