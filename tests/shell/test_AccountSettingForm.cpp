// SPDX-License-Identifier: GPL-3.0-or-later
// The network settings form: its rows, the reachability check that never
// holds the window, and saving, after which requests go to the new server.
#include "DialogFixture.h"
#include "Screenshot.h"
#include "WaitUntil.h"
#include "ui_AccountSettingForm.h"
#include "ui_ServiceWait.h"
#include "ut_Base.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// Drives the network settings form the way a user would: each test opens it, finds its widgets by
// object name, and types, chooses or clicks. The results are read outside the form, in the ini
// file, the global server settings and the count of requests that reached a local fake service.
// What a test wants the form to start with, the server rows or a stored index, is written to disk
// before open(), and the assertions follow the save, the cancel or the answer of a check.
class AccountSettingFormTest : public vq::test::DialogFixture
{
protected:
    std::unique_ptr<TVqAccountSettingForm> open()
    {
        auto form = std::make_unique<TVqAccountSettingForm>();
        form->show();
        // Mouse clicks and the isVisible() checks need a window that is really on screen. EXPECT
        // is used because ASSERT returns without a value, which a function returning the form
        // can't do.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return form;
    }
    QString row(int port) const { return u"127.0.0.1:"_s + QString::number(port); }
    // Lines end in CR LF, the last one too: the rows a and b become "a\r\nb\r\n".
    void serverFile(const QStringList &rows) { writeFile(u"server.txt"_s, rows.join(u"\r\n"_s).toUtf8() + "\r\n"); }
    QString status(QWidget *form) { return child<QLabel>(form, "p_NetStats")->text(); }
    void save(QWidget *form) { QTest::mouseClick(child<QPushButton>(form, "b_Save"), Qt::LeftButton); }
};

TEST_F(AccountSettingFormTest, RowsComeFromTheFilesOrTheBuiltInList)
{
    {
        // With neither server.txt nor IP.txt written yet, the rows come from the built-in list.
        // The inner block destroys this form before the files are made, so the second form starts
        // afresh.
        auto form = open();
        auto *servers = child<QComboBox>(form.get(), "cb_Server");
        ASSERT_EQ(servers->count(), 4);
        EXPECT_EQ(servers->itemText(0), HostPorts[0].Host + u':' + HostPorts[0].Port);
        EXPECT_EQ(servers->currentIndex(), 0);
        EXPECT_EQ(child<QComboBox>(form.get(), "cb_IP")->count(), 2);
        EXPECT_EQ(child<QLineEdit>(form.get(), "edt_ProxyPort")->text(), u"80"_s);
        EXPECT_EQ(child<QLineEdit>(form.get(), "edt_IPPort")->text(), u"9876"_s);
        // Showing the stored row checks nothing.
        EXPECT_TRUE(status(form.get()).isEmpty());
    }
    // The blank line gives no row, so three lines make two rows. The stored index counts the rows
    // that are left: index 1 is b.example:82, not the blank line.
    serverFile({u"a.example:81"_s, u""_s, u"b.example:82"_s});
    writeFile(u"IP.txt"_s, "192.0.2.1\r\n192.0.2.2\r\n192.0.2.3\r\n");
    vq::IniFile(ClientIniFileName()).writeString(u"SMS"_s, u"index"_s, u"1"_s);
    auto form = open();
    auto *servers = child<QComboBox>(form.get(), "cb_Server");
    EXPECT_EQ(servers->count(), 2);
    EXPECT_EQ(servers->currentText(), u"b.example:82"_s);
    EXPECT_EQ(child<QComboBox>(form.get(), "cb_IP")->count(), 3);
    EXPECT_EQ(service.requestCount(), 0);
}

TEST_F(AccountSettingFormTest, SavingWritesTheTwelveKeysAndTheNextRequestGoesToTheNewServer)
{
    // A second service with an account of its own. Which of the two services counts a request
    // shows where the client is pointed after the save.
    vq::test::FakeService other;
    other.addAccount(u"a"_s, u"pw"_s);
    serverFile({row(service.port()), row(other.port())});
    auto form = open();
    child<QComboBox>(form.get(), "cb_Server")->setCurrentIndex(1);
    auto *mode = child<QComboBox>(form.get(), "cb_Mode");
    mode->setCurrentIndex(1);
    // The spaces typed around the four proxy values must be gone once saved, from the password as
    // well: "pp " is stored as "pp".
    child<QLineEdit>(form.get(), "edt_ProxyHost")->setText(u" proxy.example "_s);
    child<QLineEdit>(form.get(), "edt_ProxyPort")->setText(u" 3128 "_s);
    child<QLineEdit>(form.get(), "edt_ProxyUser")->setText(u" pu "_s);
    child<QLineEdit>(form.get(), "edt_ProxyPass")->setText(u"pp "_s);
    // Typed, then switched off: stored, not applied.
    mode->setCurrentIndex(0);
    save(form.get());
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_TRUE(vq::TakeShownMessageBoxes().isEmpty());

    // USEIP is 1 because the chosen host is a dotted address. The IP row and its port were not
    // touched, so IPHOST, IPPORT and IPINDEX hold what the form opened with.
    const QList<std::pair<const char *, QString>> keys = {
        {"Host", u"127.0.0.1"_s},   {"Port", QString::number(other.port())}, {"index", u"1"_s},
        {"ProxyMode", u"0"_s},      {"ProxyHost", u"proxy.example"_s},      {"ProxyPort", u"3128"_s},
        {"ProxyUser", u"pu"_s},     {"ProxyPass", u"pp"_s},                 {"USEIP", u"1"_s},
        {"IPHOST", HostPorts[2].Host}, {"IPPORT", u"9876"_s},               {"IPINDEX", u"0"_s},
    };
    for (const auto &[key, value] : keys)
        EXPECT_EQ(ini(u"SMS"_s, QString::fromLatin1(key)), value) << key;
    EXPECT_TRUE(UseIP);
    EXPECT_EQ(ServerHost(), u"127.0.0.1"_s);
    EXPECT_EQ(ServerPort(), QString::number(other.port()));
    const TskNetProxy proxy = vq::NetProxyCopy();
    EXPECT_EQ(proxy.ProxyMode, 0);
    EXPECT_EQ(proxy.ProxyHost, u"proxy.example"_s);
    EXPECT_EQ(proxy.ProxyPort, 3128);
    EXPECT_EQ(proxy.Host, u"127.0.0.1"_s);
    EXPECT_EQ(proxy.Port, other.port());

    CurrentUser = u"a"_s;
    CurrentPassword = u"pw"_s;
    // A real request made after the save, with no restart in between: it must arrive at the other
    // service, while the first one still counts zero.
    const auto reply = vq::InvokeServiceWaiting(vq::pages::GetSettings, vq::requests::GetSettings());
    EXPECT_EQ(reply.value(u"result"_s), u"0"_s);
    EXPECT_EQ(other.requests(vq::pages::GetSettings).size(), 1);
    EXPECT_EQ(service.requestCount(), 0);

    // The settings read at the next start agree.
    LoadClientSettings();
    // These values have now been through the ini file and back, where the checks above looked at
    // what the save put in memory.
    EXPECT_EQ(vq::NetProxyCopy().Port, other.port());
    EXPECT_EQ(vq::NetProxyCopy().ProxyPort, 3128);
}

// A proxy port the transport can't use is refused before anything is written.
TEST_F(AccountSettingFormTest, BadProxyPortIsRefusedBeforeAnythingIsWritten)
{
    serverFile({row(service.port())});
    const TskNetProxy before = vq::NetProxyCopy();
    // One value for each way to fail: not wholly a number, empty, above 65535, and below 1.
    for (const QString &port : {u"80x"_s, u""_s, u"70000"_s, u"-1"_s}) {
        SCOPED_TRACE(port.toStdString());
        auto form = open();
        child<QComboBox>(form.get(), "cb_Mode")->setCurrentIndex(2);
        child<QLineEdit>(form.get(), "edt_ProxyHost")->setText(u"127.0.0.1"_s);
        child<QLineEdit>(form.get(), "edt_ProxyPort")->setText(port);
        save(form.get());
        // Taking the boxes also empties the list, so each pass counts its own message alone.
        const auto boxes = vq::TakeShownMessageBoxes();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].text, u"代理端口必须是1到65535之间的整数。"_s);
        EXPECT_TRUE(form->isVisible());
        EXPECT_NE(form->result(), QDialog::Accepted);
        // No pass may create the ini file, so its absence proves that not even one key was written
        // before the refusal.
        EXPECT_FALSE(QFile::exists(ClientIniFileName()));
        EXPECT_EQ(vq::NetProxyCopy().ProxyMode, before.ProxyMode);
        EXPECT_EQ(vq::NetProxyCopy().Port, before.Port);
    }
}

TEST_F(AccountSettingFormTest, HostNamesDottedAddressesAndRowsWithoutAPort)
{
    struct Case
    {
        QString row;
        QString host;
        QString port;
        QString useIP;
    };
    const QList<Case> cases = {
        {u"sms.example.com:8080"_s, u"sms.example.com"_s, u"8080"_s, u"0"_s},
        {u"192.0.2.7:9876"_s, u"192.0.2.7"_s, u"9876"_s, u"1"_s},
        {u"192.0.2.7:port"_s, u"192.0.2.7"_s, QString::number(service.port()), u"1"_s},
        {u"sms.example.com"_s, u"sms.example.com"_s, QString::number(service.port()), u"0"_s},
    };
    ::UseProxy = true; // no reachability check towards these names
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row.toStdString());
        // Each save changes the current server, for example to port 9876 in the second case. The
        // third and fourth cases expect the service's port as the fallback, so it is set again
        // before every pass.
        target(service.port());
        serverFile({c.row});
        auto form = open();
        save(form.get());
        ASSERT_EQ(form->result(), QDialog::Accepted);
        EXPECT_EQ(ini(u"SMS"_s, u"Host"_s), c.host);
        EXPECT_EQ(ini(u"SMS"_s, u"Port"_s), c.port);
        EXPECT_EQ(ini(u"SMS"_s, u"USEIP"_s), c.useIP);
        EXPECT_EQ(bool(UseIP), c.useIP == u"1"_s);
        EXPECT_EQ(vq::NetProxyCopy().Host, c.host);
    }
}

TEST_F(AccountSettingFormTest, NoServerRowSelectedSavesNothing)
{
    serverFile({row(service.port())});
    // Index 5 lies past the single row, which leaves the combo box with no selection (-1) instead
    // of falling back to row 0.
    vq::IniFile(ClientIniFileName()).writeString(u"SMS"_s, u"index"_s, u"5"_s);
    auto form = open();
    EXPECT_EQ(child<QComboBox>(form.get(), "cb_Server")->currentIndex(), -1);
    save(form.get());
    EXPECT_TRUE(form->isVisible());
    // The save wrote no host, so the key reads as the missing-key text.
    EXPECT_EQ(ini(u"SMS"_s, u"Host"_s), u"<none>"_s);
}

// The check runs on a worker: choosing a row returns at once, the answer
// arrives later, and only the last choice's answer is shown.
TEST_F(AccountSettingFormTest, ReachabilityCheckRunsWithoutHoldingTheWindow)
{
    // Row 0 is the unreachable one, with nothing expected to listen on port 1. The form opens on
    // it without a check, so choosing row 1 below is a real change.
    serverFile({u"127.0.0.1:1"_s, row(service.port())});
    auto form = open();
    auto *servers = child<QComboBox>(form.get(), "cb_Server");
    QElapsedTimer elapsed;
    elapsed.start();
    servers->setCurrentIndex(1);
    // A check run on the window's own thread would hold this call for at least the pause.
    EXPECT_LT(elapsed.elapsed(), TVqAccountSettingForm::CheckPauseMs);
    EXPECT_TRUE(status(form.get()).startsWith(u"正在检测"_s));
    ASSERT_TRUE(waitUntil([&] { return status(form.get()).endsWith(u"网络正常"_s); }));
    static const QRegularExpression reachable(u"^\\d+\\.\\d{3}秒,127\\.0\\.0\\.1:\\d+网络正常$"_s);
    EXPECT_TRUE(reachable.match(status(form.get())).hasMatch()) << status(form.get()).toStdString();
    EXPECT_TRUE(status(form.get()).contains(row(service.port())));

    servers->setCurrentIndex(0);
    ASSERT_TRUE(waitUntil([&] { return status(form.get()).endsWith(u"网络不通"_s); }));
    EXPECT_EQ(status(form.get()), u"127.0.0.1:1网络不通"_s);

    // A choice made before the earlier answer came wins.
    servers->setCurrentIndex(1);
    // No events are processed between the two choices, so the answer for row 1 can't have been
    // shown yet. When it does come, it must be dropped.
    servers->setCurrentIndex(0);
    // Every check that started has ended and handed its answer over.
    ASSERT_TRUE(waitUntil(
        [&] { return !status(form.get()).startsWith(u"正在检测"_s) && vq::RunningWorkers() == 0; }));
    // An answer may still be queued when its worker has ended. Delivering it now lets a stale
    // answer overwrite the label, if it can, before the final comparison.
    QCoreApplication::processEvents();
    EXPECT_EQ(status(form.get()), u"127.0.0.1:1网络不通"_s);

    // A window closed before its answer came is not touched by it. The check
    // is waited for to its end: a worker still asleep when the test program
    // ends would hand its answer to a main thread that no longer serves it.
    servers->setCurrentIndex(1);
    form.reset();
    EXPECT_TRUE(vq::WaitForWorkers(vq::test::WaitCeilingMs));
}

TEST_F(AccountSettingFormTest, ModeDecidesWhichProxyFieldsShowAndTakeInput)
{
    auto form = open();
    auto *mode = child<QComboBox>(form.get(), "cb_Mode");
    struct Row
    {
        int mode;
        bool hostShown, hostEnabled, userEnabled;
    };
    // The order matters: mode 3 hides the host and port fields, and mode 2 after it must bring
    // them back. Mode 0 comes last and keeps them visible but disabled, together with the user and
    // password.
    for (const Row &r : {Row{1, true, true, true}, Row{3, false, false, true}, Row{2, true, true, true},
                         Row{0, true, false, false}}) {
        SCOPED_TRACE(r.mode);
        mode->setCurrentIndex(r.mode);
        for (const char *name : {"lab_ProxyHost", "edt_ProxyHost", "lab_ProxyPort", "edt_ProxyPort"})
            EXPECT_EQ(child<QWidget>(form.get(), name)->isVisible(), r.hostShown) << name;
        EXPECT_EQ(child<QLineEdit>(form.get(), "edt_ProxyHost")->isEnabled(), r.hostEnabled);
        EXPECT_EQ(child<QLineEdit>(form.get(), "edt_ProxyPort")->isEnabled(), r.hostEnabled);
        EXPECT_EQ(child<QLineEdit>(form.get(), "edt_ProxyUser")->isEnabled(), r.userEnabled);
        EXPECT_EQ(child<QLineEdit>(form.get(), "edt_ProxyPass")->isEnabled(), r.userEnabled);
    }
}

TEST_F(AccountSettingFormTest, CancelChangesNothing)
{
    serverFile({row(service.port()), u"127.0.0.1:1"_s});
    auto form = open();
    // A choice that differs from the one in force, so that a cancel which saved it would show in
    // the port below.
    child<QComboBox>(form.get(), "cb_Server")->setCurrentIndex(1);
    QTest::mouseClick(child<QPushButton>(form.get(), "b_Cancel"), Qt::LeftButton);
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_FALSE(QFile::exists(ClientIniFileName()));
    EXPECT_EQ(vq::NetProxyCopy().Port, service.port());
}

} // namespace

namespace {
// Adds nothing to the fixture; it gives the screenshot a suite name apart from the behaviour
// tests.
class AccountSettingFormScreenshot : public vq::test::DialogFixture
{
};
} // namespace

VQ_SCREENSHOT_TEST(AccountSettingFormScreenshot, NetworkSettings)
{
    writeFile(u"server.txt"_s, (u"127.0.0.1:"_s + QString::number(service.port()) + u"\r\nsms2.example.com:80\r\n"_s).toUtf8());
    // The form opens on row 1, so selecting row 0 is a change. QComboBox emits no change signal
    // for the row it already shows, and without one no check would start.
    vq::IniFile(ClientIniFileName()).writeString(u"SMS"_s, u"index"_s, u"1"_s);
    TVqAccountSettingForm form;
    form.show();
    child<QComboBox>(&form, "cb_Server")->setCurrentIndex(0);
    auto *status = child<QLabel>(&form, "p_NetStats");
    // The picture is taken after the answer has arrived, so it shows the finished status and not
    // the one of a check still running.
    ASSERT_TRUE(waitUntil([&] { return status->text().endsWith(u"网络正常"_s); }));
    vq::test::screenshot(&form, u"network-settings"_s);
}
