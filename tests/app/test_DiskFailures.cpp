// SPDX-License-Identifier: GPL-3.0-or-later
// The program as a whole on a disk that fails: a full disk, database files
// the program may not write, and a table dropped from outside, each met at
// the start, in a one-to-many send, in a contact's save and at the quit. A
// table of cases; whatever fails, the process lives, nothing goes out
// without its record or without the user being told, the settings files keep
// every byte they had, and each message names the file and the cause.
// The faults come from tests/support's FailingDisk (an SQLite file layer and
// the settings' write seam), so no small file system or user is needed.

#include "AutoLoginProgramTest.h"
#include "OutsideSql.h"
#include "FailingDisk.h"
#include "Named.h"

#include "ui_CardEditor.h"
#include "ui_CardListBrowser.h"
#include "ui_SmsSender.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace Qt::StringLiterals;
using vq::test::DiskFault;
using vq::test::named;

namespace {

enum class Fault { Full, ReadOnly, MissingTable };
enum class Step { Start, Send, Save, Quit };

struct DiskCase
{
    const char *name;
    Fault fault;
    Step step;
};

const DiskCase Cases[] = {
    {"FullDiskAtStart", Fault::Full, Step::Start},
    {"ReadOnlyAtStart", Fault::ReadOnly, Step::Start},
    {"MissingTableAtStart", Fault::MissingTable, Step::Start},
    {"FullDiskOnASend", Fault::Full, Step::Send},
    {"ReadOnlyOnASend", Fault::ReadOnly, Step::Send},
    {"MissingTableOnASend", Fault::MissingTable, Step::Send},
    {"FullDiskOnContactSave", Fault::Full, Step::Save},
    {"ReadOnlyOnContactSave", Fault::ReadOnly, Step::Save},
    {"MissingTableOnContactSave", Fault::MissingTable, Step::Save},
    {"FullDiskAtQuit", Fault::Full, Step::Quit},
    {"ReadOnlyAtQuit", Fault::ReadOnly, Step::Quit},
    {"MissingTableAtQuit", Fault::MissingTable, Step::Quit},
};

void PrintTo(const DiskCase &c, std::ostream *os)
{
    *os << c.name;
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A table dropped from outside, as another program would.
void dropTable(const QString &database, const QString &table)
{
    vq::test::execSql(database, u"drop table [%1]"_s.arg(table));
}

class DiskFailures : public vq::test::AutoLoginProgramTest, public ::testing::WithParamInterface<DiskCase>
{
protected:
    static TVqCardListBrowser *book()
    {
        return VqMainForm->FDefaultBrowser()
                   ? dynamic_cast<TVqCardListBrowser *>(VqMainForm->FDefaultBrowser()->Widget())
                   : nullptr;
    }
    QString database(const QString &name) const { return UserDataPath() + name; }

    // The chosen fault on both database files and, for a failing disk, on
    // both settings files; a missing table is the given one dropped.
    void breakDisk(const QString &table)
    {
        const DiskCase &c = GetParam();
        if (c.fault == Fault::MissingTable) {
            dropTable(database(table == u"短信发送表"_s ? u"logs.mdb"_s : u"data.mdb"_s), table);
            return;
        }
        const DiskFault fault = c.fault == Fault::Full ? DiskFault::Full : DiskFault::ReadOnly;
        for (const QString &file : {u"data.mdb"_s, u"logs.mdb"_s, u"vorqline.ini"_s, u"vqSystem.Dat"_s})
            disk.fail(file, fault);
    }
    QString cause() const
    {
        switch (GetParam().fault) {
        case Fault::Full:
            return u"磁盘已满"_s;
        case Fault::ReadOnly:
            return u"没有写入权限"_s;
        default:
            return {};
        }
    }

    void collect() { for (const auto &b : vq::TakeShownMessageBoxes()) told.append(b.text); }

    // The page lies in the page area: nothing of the window lies over its
    // menu bar and its tool bar.
    static void expectLaidOut()
    {
        QMainWindow *w = VqMainForm;
        ASSERT_NE(w, nullptr);
        QApplication::processEvents();
        if (TVqCardListBrowser *page = book())
            EXPECT_EQ(page->parentWidget(), named<QStackedWidget>(w, "p_Pages"));
        QList<QWidget *> fixed{w->menuWidget()};
        for (QToolBar *bar : w->findChildren<QToolBar *>(Qt::FindDirectChildrenOnly))
            if (bar->isVisible())
                fixed << bar;
        for (QWidget *child : w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (!child->isVisible() || child->isWindow() || fixed.contains(child) || child == w->statusBar()
                || child == w->centralWidget())
                continue;
            for (QWidget *f : fixed)
                EXPECT_FALSE(f && child->geometry().intersects(f->geometry()))
                    << child->metaObject()->className() << " " << child->objectName().toStdString() << " lies over "
                    << f->objectName().toStdString();
        }
    }

    void saveContact()
    {
        bool shown = false;
        auto *poll = new QTimer(qApp);
        QElapsedTimer waited;
        waited.start();
        QObject::connect(poll, &QTimer::timeout, poll, [&, poll] {
            auto *editor = dynamic_cast<TVqCardEditor *>(QApplication::activeModalWidget());
            if (!editor && waited.elapsed() < 10000)
                return;
            poll->stop();
            poll->deleteLater();
            if (!editor)
                return;
            shown = true;
            named<QLineEdit>(editor, "e_Name")->setText(u"新客户"_s);
            named<QLineEdit>(editor, "e_mobile")->setText(u"13800000077"_s);
            QTest::mouseClick(named<QPushButton>(editor, "b_Save"), Qt::LeftButton);
            collect();
            // what was typed is still there to save again
            EXPECT_EQ(named<QLineEdit>(editor, "e_mobile")->text(), u"13800000077"_s);
            QTest::mouseClick(named<QPushButton>(editor, "b_Close"), Qt::LeftButton);
            if (editor->isVisible())
                editor->reject();
        });
        poll->start(10);
        named<QAction>(VqMainForm, "ActionNewCard")->trigger();
        EXPECT_TRUE(shown);
    }

    // A one-to-many send of one text to three typed numbers, to its end.
    void sendToThree()
    {
        TVqCardListBrowser *b = book();
        ASSERT_NE(b, nullptr);
        TVqSmsSender *page = b->MsgSender();
        ASSERT_NE(page, nullptr);
        auto *box = named<QComboBox>(page, "cb_NewReceiver");
        box->setFocus();
        for (const QString &number : {u"13800000001"_s, u"13800000002"_s, u"13800000003"_s}) {
            box->lineEdit()->clear();
            QTest::keyClicks(box, number);
            QTest::keyClick(box, Qt::Key_Return);
        }
        named<QPlainTextEdit>(page, "m_Content")->setPlainText(u"您好"_s);
        vq::PushMessageBoxAnswer(QMessageBox::Yes); // "是否确认要发送短信?"
        QTest::mouseClick(named<QPushButton>(page, "b_Send"), Qt::LeftButton);
        EXPECT_TRUE(vq::test::waitUntil(
            [page] { return named<QPushButton>(page, "b_Send")->isEnabled() && !page->JobRunning(); }, 30000));
        collect();
    }

    vq::test::FailingDisk disk;
    QStringList told;
};

TEST_P(DiskFailures, TheProgramLivesAndSaysWhichFileFailedAndWhy)
{
    const DiskCase &c = GetParam();
    runProgram([] {}); // the databases of a user who worked before
    ASSERT_TRUE(QFileInfo::exists(database(u"logs.mdb"_s))) << database(u"logs.mdb"_s).toStdString() << " " << vq::TakeShownMessageBoxes().value(0).text.toStdString();
    const QString settings[] = {ClientIniFileName(), SystemIniFileName()};
    const QByteArray before[] = {fileBytes(settings[0]), fileBytes(settings[1])};
    if (c.step == Step::Start)
        breakDisk(u"名片信息表"_s);

    runProgram([&] {
        collect();
        expectLaidOut();
        switch (c.step) {
        case Step::Start:
            break;
        case Step::Send:
            breakDisk(u"短信发送表"_s);
            sendToThree();
            break;
        case Step::Save:
            breakDisk(u"名片信息表"_s);
            saveContact();
            break;
        case Step::Quit:
            breakDisk(u"名片信息表"_s);
            break;
        }
        collect();
    });
    collect();
    // the closing steps, on the same disk
    EXPECT_TRUE(vq::shell::RunClosingSteps({}, 2000));
    vq::AllowWorkers();
    collect();

    for (const QString &text : std::as_const(told)) {
        // a sound file is never called broken
        EXPECT_FALSE(text.contains(u"不是有效的数据库文件"_s)) << text.toStdString();
        EXPECT_FALSE(text.contains(u"readonly database"_s) || text.contains(u"disk I/O"_s)
                     || text.contains(u"disk is full"_s))
            << text.toStdString();
    }
    auto saidWithCause = [&](const QStringList &files, const QString &why) {
        return std::any_of(told.begin(), told.end(), [&](const QString &text) {
            return text.contains(why) && std::any_of(files.begin(), files.end(), [&](const QString &f) {
                       return text.contains(QFileInfo(f).fileName());
                   });
        });
    };
    if (c.fault != Fault::MissingTable) {
        // every byte of the settings kept, and the quit said so once
        EXPECT_EQ(fileBytes(settings[0]), before[0]);
        EXPECT_EQ(fileBytes(settings[1]), before[1]);
        EXPECT_TRUE(saidWithCause({settings[0], settings[1]}, cause())) << told.join(u" | "_s).toStdString();
        // a write of a database file said with the file and the cause (at
        // the start only a read-only file is written: a full disk is met
        // later)
        if (c.step == Step::Save || c.step == Step::Send || (c.step == Step::Start && c.fault == Fault::ReadOnly))
            EXPECT_TRUE(saidWithCause({database(u"data.mdb"_s), database(u"logs.mdb"_s)}, cause()))
                << told.join(u" | "_s).toStdString();
    } else {
        // the settings written as usual: nothing of them lost
        const vq::IniDocument ini = vq::IniFile(settings[0]).load();
        EXPECT_EQ(ini.readString(u"SMS"_s, u"Host"_s), service.host());
        EXPECT_EQ(ini.readString(u"SMS"_s, u"Username"_s), u"tester"_s);
        EXPECT_EQ(vq::IniFile(settings[1]).readString(u"System"_s, u"sSoftUser"_s), u"tester"_s);
        // the missing table named: at the start (re-created empty), on the
        // save, on the send
        const QString table = c.step == Step::Send ? u"短信发送表"_s : u"名片信息表"_s;
        if (c.step != Step::Quit)
            EXPECT_TRUE(std::any_of(told.begin(), told.end(), [&](const QString &t) { return t.contains(table); }))
                << told.join(u" | "_s).toStdString();
    }
    // a send whose rows cannot be written stops before its first request
    EXPECT_TRUE(service.sentMessages().isEmpty()) << service.sentMessages().size();
}

INSTANTIATE_TEST_SUITE_P(Cases, DiskFailures, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<DiskCase> &info) { return std::string(info.param.name); });

} // namespace
