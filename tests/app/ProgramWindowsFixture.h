// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The assembled program run inside a test: its main routine with what the
// program registers itself, the test's steps once the main window is on the
// screen, then the window closed as a user closes it; and the modal windows
// it opens, answered when they show. The service takes MMS too (by its
// dotted address) and the end of a send offers its details.

#include "AutoLoginProgramTest.h"

#include "../compose/MmsTestUtil.h"

#include "MainFormTimings.h"
#include "ShellMain.h"
#include "ShellParts.h"
#include "SmsPageServices.h"
#include "ui_CardListBrowser.h"
#include "ui_ListBrowser.h"
#include "ui_MainForm.h"
#include "ui_MmsSender.h"
#include "ui_Onetoone.h"
#include "ui_SmsSender.h"
#include "IniFile.h"
#include "db_Access.h"
#include "db_Vorqline.h"
#include "ut_Consts.h"
#include "ut_MmsClient.h"
#include "ut_Vorqline.h"
#include "ut_Vorqnet.h"
#include "Named.h"
#include "OutsideSql.h"
#include "WaitUntil.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QTabBar>
#include <QTest>
#include <QElapsedTimer>
#include <QTimer>
#include <QStackedWidget>
#include <QTabWidget>

#include <functional>
#include <map>
#include <memory>

#include <gtest/gtest.h>

namespace vq::test {

class ProgramWindowsFixture : public AutoLoginProgramTest
{
protected:
    void SetUp() override
    {
        AutoLoginProgramTest::SetUp();
        // the service by its dotted address, which the MMS web service's
        // address carries the port with
        vq::IniFile(folder.file(QStringLiteral("vorqline.ini")))
            .writeString(QStringLiteral("SMS"), QStringLiteral("USEIP"), QStringLiteral("1"));
        // the end of a send offers its details
        vq::IniFile(folder.file(QStringLiteral("vqSystem.Dat")))
            .writeString(QStringLiteral("System"), QStringLiteral("bAutoShowStats"), QStringLiteral("1"));
        InitSettings();
        vq::test::FakeAccount account = service.account(QStringLiteral("tester"));
        account.mmsBalance = 100;
        service.setAccount(QStringLiteral("tester"), account);
        m_timings = vq::shell::Timings();
        m_parts = vq::shell::SetShellParts({});
        vq::shell::SetShellParts(m_parts);
        m_smsPage = vq::VqSmsSenderPage();
    }
    void TearDown() override
    {
        vq::shell::Timings() = m_timings;
        ShellFixture::TearDown();
        vq::shell::SetShellParts(m_parts);
        vq::SetVqSmsSenderPage(m_smsPage);
    }

    // Runs `act` on the next modal window of class W (and, when given, of
    // that object name) once it shows. One that never shows fails the test;
    // a window left open by a failing `act` is closed, so nothing hangs.
    template<class W>
    static void whenModal(const QString &name, std::function<void(W *)> act)
    {
        auto *poll = new QTimer(qApp);
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        QObject::connect(poll, &QTimer::timeout, poll, [poll, name, act, clock] {
            auto *window = dynamic_cast<W *>(QApplication::activeModalWidget());
            const bool found = window && (name.isEmpty() || window->objectName() == name);
            if (!found && clock->elapsed() < vq::test::WaitCeilingMs)
                return;
            poll->stop();
            poll->deleteLater();
            if (!found) {
                ADD_FAILURE() << "no window " << name.toStdString() << " showed";
                return;
            }
            act(window);
            if (window->isVisible() && ::testing::Test::HasFailure())
                window->close();
        });
        poll->start(10);
    }

    // What a run's steps start with: no details box after a send, the
    // program's requests to `port` (the service's, or a forwarder's in front
    // of it), and, when `batch` is given, the SMS page's batches of that many;
    // kept in the settings files as the settings windows keep them, so the
    // next run starts with them too (but a batch under the 10 a user can
    // set, which a start reads as the default: each run's steps set it).
    static void prepare(int port, int batch = 0)
    {
        SystemConfig.bAutoShowStats = false;
        if (batch > 0) {
            SystemConfig.bSetSpeed = true;
            SystemConfig.SendSpeed = batch;
        }
        SaveSystemSettings();
        useService(port);
    }

    // The next runs log `user` in (the service knows him).
    void logInAs(const QString &user)
    {
        if (!service.hasAccount(user))
            service.addAccount(user, QStringLiteral("secret"), 1000000);
        vq::IniFile dat(folder.file(QStringLiteral("vqSystem.Dat")));
        dat.writeString(QStringLiteral("System"), QStringLiteral("sSoftUser"), user);
        vq::IniFile(folder.file(QStringLiteral("vorqline.ini")))
            .writeString(QStringLiteral("SMS"), QStringLiteral("Username"), user);
        InitSettings();
    }

    // "一对一短信文件发送" of the sheet `fileName`, written into the test's
    // folder with `rows` (number, name): each receiver's own text is
    // `before`, its name, then `after`. Returns once the dialog has given
    // the page its rows; the job runs on.
    void sheetJob(const QString &fileName, const QList<QStringList> &rows, const QString &before,
                  const QString &after)
    {
        const QString sheet = folder.file(fileName);
        QStringList lines;
        for (const QStringList &row : rows)
            lines << row.join(u',');
        QFile f(sheet);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
        f.close();
        whenModal<Tonetoone>({}, [sheet, before, after](Tonetoone *d) {
            vq::PushFileDialogAnswer(sheet);
            named<QPushButton>(d, "b_BrowseFile")->click();
            ASSERT_TRUE(waitUntil([d] { return !d->Reading(); }));
            named<QComboBox>(d, "cb_phone")->setCurrentText(QStringLiteral("F1"));
            auto *content = named<QPlainTextEdit>(d, "m_Content");
            content->setPlainText(before);
            named<QTreeWidget>(d, "lv_list")
                ->findItems(QStringLiteral("F2"), Qt::MatchExactly)
                .value(0)
                ->setCheckState(0, Qt::Checked);
            content->setPlainText(content->toPlainText() + after);
            named<QPushButton>(d, "btnok")->click();
        });
        named<QAction>(smsPage(), "mi_onetoone")->trigger();
    }

    // The program's requests to `port` on this machine (the service's, or a
    // forwarder's in front of it), without a proxy, as the network settings
    // set them: the record every request reads, and "vorqline.ini", which
    // the next run starts from; `route`, when given, changes the record
    // before it is set (a proxy's mode and account).
    static void useService(int port, const std::function<void(TskNetProxy &)> &route = {})
    {
        TskNetProxy p = vq::NetProxyCopy();
        p.ProxyMode = 0;
        p.Host = QStringLiteral("127.0.0.1");
        p.Port = port;
        if (route)
            route(p);
        vq::SetNetProxy(p);
        ServerPort = QString::number(port);
        vq::IniFile(ClientIniFileName()).update([&p](vq::IniDocument &ini) {
            const QString sms = QStringLiteral("SMS");
            ini.writeString(sms, QStringLiteral("Host"), p.Host);
            ini.writeString(sms, QStringLiteral("Port"), QString::number(p.Port));
            ini.writeString(sms, QStringLiteral("ProxyMode"), QString::number(p.ProxyMode));
            ini.writeString(sms, QStringLiteral("ProxyHost"), p.ProxyHost);
            ini.writeString(sms, QStringLiteral("ProxyPort"), QString::number(p.ProxyPort));
            ini.writeString(sms, QStringLiteral("ProxyUser"), p.ProxyUser);
            ini.writeString(sms, QStringLiteral("ProxyPass"), p.ProxyPass);
        });
    }

    // A sheet written into the test's folder as `name`: each receiver's
    // number and its own text (quoted as a csv file quotes it).
    QString textsSheet(const QString &name, const QStringList &numbers, const QStringList &texts) const
    {
        const QString path = folder.file(name);
        QStringList lines;
        for (qsizetype i = 0; i < numbers.size(); ++i)
            lines << numbers[i] + QStringLiteral(",\"") + QString(texts.value(i)).replace(u'"', QStringLiteral("\"\""))
                         + u'"';
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
        return path;
    }

    // The same on the SMS page switched to 一对一: returns once the page
    // holds the sheet's receivers.
    void oneToOneJob(const QString &fileName, const QList<QStringList> &rows, const QString &before,
                     const QString &after)
    {
        named<QRadioButton>(smsPage(), "rb_OneToOne")->click();
        ASSERT_NO_FATAL_FAILURE(sheetJob(fileName, rows, before, after));
        ASSERT_TRUE(waitUntil([&] { return pageNumbers().size() == rows.size(); })) << pageNumbers().size();
    }

public:
    // ---- the windows and the logs, for the steps of a test ---------------
    static TVqMainForm *main() { return ::VqMainForm; }
    static TVqCardListBrowser *book()
    {
        return dynamic_cast<TVqCardListBrowser *>(main()->FDefaultBrowser()->Widget());
    }
    static TVqSmsSender *smsPage() { return book()->MsgSender(); }
    // The SMS page's receivers; with their own texts, as "number text".
    static QStringList pageNumbers() { return *smsPage()->MsgSender()->GetSection(SSmsMobiles); }
    static QStringList pageTexts()
    {
        QStringList texts;
        const QStringList numbers = pageNumbers();
        for (qsizetype i = 0; i < numbers.size(); ++i)
            texts << numbers[i] + u' ' + smsPage()->ReceiverText(int(i));
        return texts;
    }
    static QWidget *currentPage() { return named<QStackedWidget>(main(), "p_Pages")->currentWidget(); }
    static bool loaded(TUIListBrowser *list) { return waitUntil([list] { return !list->IsLoading(); }); }
    static QStringList column(const TUIListBrowser &list, const QString &field)
    {
        QStringList values;
        for (const TVqListItem &row : list.QueryResults())
            values << row.Value(field);
        return values;
    }
    // The SMS page's receivers `numbers`, pasted on an emptied list, and
    // the text of the message.
    static void fillPage(const QStringList &numbers, const QString &text)
    {
        TVqSmsSender *page = smsPage();
        named<QAction>(page, "mi_ReceiversEmpty")->trigger();
        EXPECT_TRUE(waitUntil([] { return pageNumbers().isEmpty(); }));
        QGuiApplication::clipboard()->setText(numbers.join(QStringLiteral("\r\n")));
        named<QAction>(page, "N8")->trigger();
        EXPECT_TRUE(waitUntil([&] { return pageNumbers().size() == numbers.size(); }));
        named<QPlainTextEdit>(page, "m_Content")->setPlainText(text);
    }
    // 发送短信 with its confirmation answered 是, to the job's end; the
    // boxes shown after the confirmation.
    static QStringList send()
    {
        TVqSmsSender *page = smsPage();
        return pressedToTheEnd(named<QPushButton>(page, "b_Send"), [page] { return page->JobRunning(); });
    }
    // A page's send `button` pressed with its confirmation answered 是,
    // then `answers`, to the end of the job (`running` false); the boxes
    // shown after the confirmation.
    static QStringList pressedToTheEnd(QPushButton *button, const std::function<bool()> &running,
                                       const QList<QMessageBox::StandardButton> &answers = {})
    {
        shownTexts();
        vq::PushMessageBoxAnswer(QMessageBox::Yes);
        for (const QMessageBox::StandardButton answer : answers)
            vq::PushMessageBoxAnswer(answer);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return button->isEnabled() && !running(); }));
        QStringList boxes = shownTexts();
        if (!boxes.isEmpty())
            boxes.removeFirst(); // the confirmation
        return boxes;
    }
    // The offer shown at the page's creation, answered as pushed before the
    // run, once the page holds `count` receivers again.
    static QString takenOffer(int count)
    {
        EXPECT_TRUE(waitUntil([&] { return pageNumbers().size() == count; })) << pageNumbers().size();
        const QStringList boxes = shownTexts();
        EXPECT_EQ(boxes.size(), 1) << boxes.join(QStringLiteral(" | ")).toStdString();
        return boxes.value(0);
    }
    // The quit question as the user reads it, answered 否: the program
    // goes on.
    static QString quitQuestion()
    {
        shownTexts();
        vq::PushMessageBoxAnswer(QMessageBox::No);
        main()->close();
        const QStringList boxes = shownTexts();
        EXPECT_TRUE(main()->isVisible());
        return boxes.value(0);
    }
    // Why a job stopped when the service at `port` went away (the 0.3 s
    // wait of the tests' time-outs), and the next start's offer of the
    // `left` it did not send.
    static QString outageWords(int port)
    {
        return QStringLiteral("连续0.3秒无法连接：连接服务器(127.0.0.1:%1)失败：连接被拒绝").arg(port);
    }
    static QString outageOffer(int port, int left)
    {
        return QStringLiteral("上一次的发送任务因“") + outageWords(port)
               + QStringLiteral("”而中止,还有%1个号码没有发送,是否重新加载此项任务?").arg(left);
    }
    // The texts of the message boxes shown since the last look.
    static QStringList shownTexts()
    {
        QStringList texts;
        for (const auto &box : vq::TakeShownMessageBoxes())
            texts << box.text;
        return texts;
    }
    // The rows of "短信发送表" as "number text result", in their order.
    static QStringList sentRows()
    {
        return querySql(UserDataPath() + QStringLiteral("logs.mdb"),
                        QStringLiteral("select 手机号码 || ' ' || 发送内容 || ' ' || 发送结果 from 短信发送表 order by 记录编号"));
    }
    static void logs(const QString &sql)
    {
        vq::db::TVqDBHelper::Instance()->Logs()->CreateDatabaseAccess()->ExecuteNonQuery(sql);
    }
    static QString now() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }
    // The MMS tab of the SMS page, brought to the front by its tab.
    static TVqMmsSender *mmsPage()
    {
        TVqSmsSender *sms = smsPage();
        auto *pages = named<QTabWidget>(sms, "pg_Main");
        auto *mms = named<QWidget>(sms, "tab_Mms");
        QTabBar *tabs = pages->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(pages->indexOf(mms)).center());
        EXPECT_EQ(pages->currentWidget(), mms);
        return sms->MmsPage();
    }
    // The MMS tab with a one-frame package of `text` (made as `package`) to
    // `numbers`, pasted in over what it held.
    static TVqMmsSender *mmsPageWith(const QString &package, const QString &text, const QStringList &numbers)
    {
        TVqMmsSender *mms = mmsPage();
        makePackage(package, {{3, Qt::blue, text}});
        mms->SetMmsPackage(package, QFileInfo(package).completeBaseName(), false);
        named<QPushButton>(mms, "b_ClearMobile")->click();
        QGuiApplication::clipboard()->setText(numbers.join(QStringLiteral("\r\n")));
        named<QAction>(mms, "mi_MmsPast")->trigger();
        EXPECT_TRUE(waitUntil([&] { return mmsNumbers(mms).size() == numbers.size(); }))
            << mmsNumbers(mms).size();
        return mms;
    }
    static QStringList mmsNumbers(TVqMmsSender *mms) { return *mms->MmsSender()->GetSection(SMmsMobiles); }
    // The service took an MMS once for each of `numbers`, and for nobody else.
    void expectEachMmsTakenOnce(const QStringList &numbers) const
    {
        std::map<QString, int> once;
        for (const QString &m : numbers)
            once[m] = 1;
        EXPECT_EQ(service.timesTaken(true), once);
    }
    // 发送彩信 pressed to the job's end, 否 to its details.
    static QStringList sendMms(TVqMmsSender *mms)
    {
        return pressedToTheEnd(named<QPushButton>(mms, "b_MmsSender"), [mms] { return mms->JobRunning(); },
                               {QMessageBox::No});
    }

private:
    vq::shell::MainFormTimings m_timings;
    vq::shell::ShellParts m_parts;
    vq::ISmsSenderPage *m_smsPage = nullptr;
};

} // namespace vq::test
