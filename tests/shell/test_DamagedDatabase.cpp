// SPDX-License-Identifier: GPL-3.0-or-later
// The windows' commands that read or write the address book ("data.mdb")
// over a file that refuses them: a table missing, the file damaged. Each
// command shows the refusal in an error box; the program, the window the
// command came from and what the user had typed in it all go on.

#include "ShellFixture.h"

#include "Named.h"
#include "OutsideSql.h"
#include "PictureBox.h"
#include "RealWindows.h"
#include "StringTree.h"
#include "TestFiles.h"
#include "db_Vorqline.h"
#include "ui_MmsEditorDlg.h"
#include "ui_MmsNewDlg.h"
#include "ui_SettingTxtDlg.h"
#include "ui_SmsSender.h"
#include "ut_Base.h"
#include "WholeMessageBox.h"
#include "Screenshot.h"
#include "ShellParts.h"

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QTreeWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using vq::test::execSql;
using vq::test::named;

namespace {

class DamagedDatabaseTest : public vq::test::ShellFixture
{
protected:
    void SetUp() override
    {
        vq::platform::seedFolder(vq::test::sourceResources(), folder.path());
        ShellFixture::SetUp();
        windows = std::make_unique<vq::test::RealWindows>();
    }
    void TearDown() override
    {
        delete m_watch;
        ShellFixture::TearDown();
        windows.reset();
    }

    TVqMainForm *offline()
    {
        whenLoginDialogShows(useOffline);
        TVqMainForm *w = create();
        w->resize(1024, 700);
        w->show();
        EXPECT_TRUE(waitUntil([w] { return w->isVisible(); }));
        return w;
    }

public:
    // Runs `act` on the modal dialogs as they come up: it answers whether
    // it took the dialog. Every other modal dialog that comes up meanwhile
    // (a phrase window the refusing file should have kept away), also while
    // `act` runs, is counted and closed, so that a test fails instead of
    // waiting.
    void watchModals(std::function<bool(QDialog *)> act = {})
    {
        delete m_watch;
        m_watch = new QTimer;
        QObject::connect(m_watch, &QTimer::timeout, m_watch, [this, act, acting = std::make_shared<QDialog *>()] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog || dialog == *acting)
                return;
            if (!*acting && act) {
                *acting = dialog;
                const bool took = act(dialog);
                *acting = nullptr;
                if (took)
                    return;
            }
            unexpected.append(QString::fromLatin1(dialog->metaObject()->className()));
            dialog->reject();
        });
        m_watch->start(10);
    }

    std::unique_ptr<vq::test::RealWindows> windows;
    QStringList unexpected; // modal dialogs that came up and were closed
private:
    QTimer *m_watch = nullptr;
};

// The text shown by the MMS editor's preview of its current frame.
QString previewText(TVqMmsNewDlg *mms)
{
    return named<QPlainTextEdit>(mms, "m_Preview")->toPlainText();
}

// What the user was doing when the command failed, and how it must look
// afterwards.
struct WindowCommand
{
    const char *name;
    QString table; // the table it reads, for the damage "a missing table"
    // Opens what the command needs, damages the file (`damage`) when the
    // command's window is up, runs the command and checks that the window
    // goes on with the user's work (the error box is checked by the table).
    std::function<void(DamagedDatabaseTest &, TVqMainForm *, const std::function<void()> &damage)> run;
};

} // namespace

TEST_F(DamagedDatabaseTest, WindowCommandsOverARefusingAddressBookShowTheErrorAndKeepTheWork)
{
    TVqMainForm *w = offline();
    const QString data = vq::db::TVqDBHelper::Instance()->Data()->FileName();
    const QByteArray pristine = vq::test::readFile(data);
    ASSERT_FALSE(pristine.isEmpty());

    // the SMS page's draft stays as typed
    auto smsCommand = [](const char *button) {
        return [button](DamagedDatabaseTest &test, TVqMainForm *, const std::function<void()> &damage) {
            TVqSmsSender *page = VqSmsSender.data();
            ASSERT_NE(page, nullptr);
            auto *content = named<QPlainTextEdit>(page, "m_Content");
            content->setPlainText(u"明天九点开会，请准时参加"_s);
            damage();
            test.watchModals();
            QTest::mouseClick(named<QPushButton>(page, button), Qt::LeftButton);
            EXPECT_EQ(VqSmsSender.data(), page);
            EXPECT_TRUE(page->isVisible());
            EXPECT_EQ(content->toPlainText(), u"明天九点开会，请准时参加"_s);
        };
    };
    const QString jpeg = folder.file(u"photo.jpg"_s);
    {
        QImage image(160, 120, QImage::Format_RGB32);
        image.fill(QColor(200, 60, 40));
        ASSERT_TRUE(image.save(jpeg, "JPG"));
    }
    const WindowCommand commands[] = {
        {"SMS page 短语选择", u"常量信息表"_s, smsCommand("b_select")},
        {"SMS page 保存短语", u"常量信息表"_s, smsCommand("b_Add")},
        {"MMS editor's text dialog 短语库中选择", u"常量信息表"_s,
         [&](DamagedDatabaseTest &test, TVqMainForm *main, const std::function<void()> &damage) {
             // an editor with a picture in its first frame; the text dialog
             // of that frame picks a phrase, fails, and saves what was typed
             TVqMmsEditorDlg editor(main);
             editor.show();
             TVqMmsNewDlg *mms = editor.FMMS;
             ASSERT_NE(mms, nullptr);
             vq::PushFileDialogAnswer(jpeg);
             QTest::mouseClick(named<QPushButton>(mms, "b_SettingPic"), Qt::LeftButton);
             ASSERT_TRUE(named<TVqPictureBox>(mms, "img1")->HasPicture());
             damage();
             bool dialogWentOn = false;
             test.watchModals([&](QDialog *modal) {
                 auto *dialog = dynamic_cast<TVqSettingTxtDlg *>(modal);
                 if (!dialog)
                     return false;
                 auto *text = named<QPlainTextEdit>(dialog, "m_CxContent");
                 text->setPlainText(u"第一帧的文字"_s);
                 QTest::mouseClick(named<QPushButton>(dialog, "b_Select"), Qt::LeftButton);
                 dialogWentOn = dialog->isVisible() && text->toPlainText() == u"第一帧的文字"_s;
                 QTest::mouseClick(named<QPushButton>(dialog, "b_Save"), Qt::LeftButton);
                 return true;
             });
             QTest::mouseClick(named<QPushButton>(mms, "b_SettingTxt"), Qt::LeftButton);
             EXPECT_TRUE(dialogWentOn);
             EXPECT_TRUE(editor.isVisible());
             EXPECT_EQ(editor.FMMS, mms);
             EXPECT_TRUE(named<TVqPictureBox>(mms, "img1")->HasPicture());
             EXPECT_EQ(previewText(mms), u"第一帧的文字"_s);
             editor.reject();
         }},
        {"phrase picker 删除", u"短语信息表"_s,
         [](DamagedDatabaseTest &test, TVqMainForm *, const std::function<void()> &damage) {
             // the picker is open on a sound file; the file goes bad while
             // it is up, and its own command fails inside its event loop
             TVqSmsSender *page = VqSmsSender.data();
             ASSERT_NE(page, nullptr);
             auto *content = named<QPlainTextEdit>(page, "m_Content");
             content->setPlainText(u"草稿"_s);
             bool pickerWentOn = false;
             test.watchModals([&](QDialog *picker) {
                 if (!QString::fromLatin1(picker->metaObject()->className()).contains(u"PhraseListSelector"_s))
                     return false;
                 auto *list = named<QTreeWidget>(picker, "lv_List");
                 if (list->topLevelItemCount() < 1) {
                     ADD_FAILURE() << "the picker lists no phrase";
                     picker->reject();
                     return true;
                 }
                 list->setCurrentItem(list->topLevelItem(0));
                 damage();
                 vq::PushMessageBoxAnswer(QMessageBox::Yes); // "真的要删除记录…吗?"
                 Q_EMIT named<QLabel>(picker, "labDel")->linkActivated(u"#"_s);
                 pickerWentOn = picker->isVisible() && list->topLevelItemCount() == 1;
                 picker->reject();
                 return true;
             });
             QTest::mouseClick(named<QPushButton>(page, "b_select"), Qt::LeftButton);
             EXPECT_TRUE(pickerWentOn);
             EXPECT_EQ(content->toPlainText(), u"草稿"_s);
         }},
        {"SMS page group dropped on the receivers", u"名片信息表"_s,
         [](DamagedDatabaseTest &test, TVqMainForm *main, const std::function<void()> &damage) {
             // the address book's whole group ("所有联系人") dropped on the
             // receivers, as the toolkit hands the page's drop handler a
             // group dragged from the tree
             auto *book = dynamic_cast<TVqCardListBrowser *>(main->FDefaultBrowser()->Widget());
             ASSERT_NE(book, nullptr);
             QTreeWidget *groups = book->GroupTree()->Tree();
             ASSERT_GE(groups->topLevelItemCount(), 1);
             groups->setCurrentItem(groups->topLevelItem(0));
             ASSERT_TRUE(vq::test::waitUntil([] { return vq::RunningWorkers() == 0; }));
             TVqSmsSender *page = VqSmsSender.data();
             ASSERT_NE(page, nullptr);
             auto *content = named<QPlainTextEdit>(page, "m_Content");
             content->setPlainText(u"草稿"_s);
             damage();
             test.watchModals();
             vq::TDropEffect effect{Qt::CopyAction, Qt::IgnoreAction};
             page->rcvtree->OnDragDrop(page->rcvtree, groups, nullptr, {}, {}, {}, effect, vq::dmOnNode);
             EXPECT_EQ(content->toPlainText(), u"草稿"_s);
             EXPECT_EQ(VqSmsSender.data(), page);
         }},
        {"address book list's menu", u"常量信息表"_s,
         [](DamagedDatabaseTest &test, TVqMainForm *main, const std::function<void()> &damage) {
             // the menu lists the groups to move or copy the contacts to as
             // it opens: the refusal is shown instead, and the list stays
             auto *book = dynamic_cast<TVqCardListBrowser *>(main->FDefaultBrowser()->Widget());
             ASSERT_NE(book, nullptr);
             ASSERT_TRUE(vq::test::waitUntil([] { return vq::RunningWorkers() == 0; }));
             auto *list = named<QTableView>(book, "lv_List");
             damage();
             test.watchModals();
             Q_EMIT list->customContextMenuRequested(QPoint(5, 5));
             if (QWidget *menu = QApplication::activePopupWidget())
                 menu->close();
             EXPECT_TRUE(book->isVisible());
             EXPECT_EQ(named<QStackedWidget>(main, "p_Pages")->currentWidget(), book);
         }},
        {"main window 新建短语", u"常量信息表"_s,
         [](DamagedDatabaseTest &test, TVqMainForm *main, const std::function<void()> &damage) {
             damage();
             test.watchModals();
             main->findChild<QAction *>(u"mi_PhraseNew"_s)->trigger();
         }},
        {"main window 常用短语", u"常量信息表"_s,
         [](DamagedDatabaseTest &test, TVqMainForm *main, const std::function<void()> &damage) {
             damage();
             test.watchModals();
             main->findChild<QAction *>(u"mi_PhraseBrowse"_s)->trigger();
             // the address book is still the page shown
             EXPECT_EQ(named<QStackedWidget>(main, "p_Pages")->currentWidget(), main->FDefaultBrowser()->Widget());
         }},
    };
    const struct
    {
        const char *name;
        std::function<void(const QString &table)> make;
        QString named; // in the error's text
    } damages[] = {
        {"a missing table", [&](const QString &table) { execSql(data, u"DROP TABLE "_s + table); }, {}},
        {"a damaged data.mdb", [&](const QString &) { vq::test::writeFile(data, QByteArray(4096, 'x')); }, u"data.mdb"_s},
    };

    for (const WindowCommand &command : commands) {
        for (const auto &damage : damages) {
            SCOPED_TRACE(std::string(command.name) + " over " + damage.name);
            // nothing of the window reads the file meanwhile (the address
            // book's list loads on a worker)
            ASSERT_TRUE(waitUntil([] { return vq::RunningWorkers() == 0; }));
            for (const char *suffix : {"-wal", "-shm", "-journal"})
                QFile::remove(data + QLatin1StringView(suffix));
            vq::test::writeFile(data, pristine);
            execSql(data, u"insert into 短语信息表(所属类别, 短语内容, 录入时间) values('祝福', '新年快乐', '2026-01-01 08:00:00')"_s);
            vq::TakeShownMessageBoxes();
            unexpected.clear();

            command.run(*this, w, [&] { damage.make(command.table); });

            QList<vq::ShownMessageBox> boxes;
            for (const vq::ShownMessageBox &box : vq::TakeShownMessageBoxes())
                if (box.icon != QMessageBox::Question)
                    boxes.append(box);
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
            const QString named = damage.named.isEmpty() ? command.table : damage.named;
            EXPECT_TRUE(boxes[0].text.contains(named)) << boxes[0].text.toStdString();
            EXPECT_TRUE(unexpected.isEmpty()) << unexpected.join(u", "_s).toStdString();
            // the program goes on: the main window is there and answers
            EXPECT_TRUE(w->isVisible());
            bool ticked = false;
            QTimer::singleShot(0, w, [&] { ticked = true; });
            EXPECT_TRUE(waitUntil([&] { return ticked; }));
        }
    }
    vq::test::writeFile(data, pristine);
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    w->close();
}

// The error box as the user sees it when "短语选择" on the SMS page meets a
// damaged data.mdb: it names the file, reads whole, and the draft stays.
TEST_F(DamagedDatabaseTest, ScreenshotDamagedDatabaseBoxNamesTheFileAndReadsWhole)
{
    TVqMainForm *w = offline();
    const QString data = vq::db::TVqDBHelper::Instance()->Data()->FileName();
    const QByteArray pristine = vq::test::readFile(data);
    ASSERT_TRUE(waitUntil([] { return vq::RunningWorkers() == 0; }));
    TVqSmsSender *page = VqSmsSender.data();
    ASSERT_NE(page, nullptr);
    auto *content = named<QPlainTextEdit>(page, "m_Content");
    content->setPlainText(u"明天九点开会，请准时参加"_s);
    for (const char *suffix : {"-wal", "-shm", "-journal"})
        QFile::remove(data + QLatin1StringView(suffix));
    vq::test::writeFile(data, QByteArray(4096, 'x'));
    vq::TakeShownMessageBoxes();
    // the error box is left to the watcher below; any other dialog is closed
    watchModals([](QDialog *dialog) { return qobject_cast<QMessageBox *>(dialog) != nullptr; });
    int shown = 0;
    vq::SetMessageBoxWatcher([&](QMessageBox &box) {
        ++shown;
        vq::test::ExpectReadsWhole(box);
        vq::test::screenshot(&box, u"damaged-database-box"_s);
        return QMessageBox::Ok;
    });
    QTest::mouseClick(named<QPushButton>(page, "b_select"), Qt::LeftButton);
    vq::SetMessageBoxWatcher({});
    EXPECT_EQ(shown, 1);
    const auto boxes = vq::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(boxes[0].text.contains(u"data.mdb"_s)) << boxes[0].text.toStdString();
    EXPECT_TRUE(unexpected.isEmpty()) << unexpected.join(u", "_s).toStdString();
    EXPECT_EQ(content->toPlainText(), u"明天九点开会，请准时参加"_s);
    vq::test::writeFile(data, pristine);
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    w->close();
}
