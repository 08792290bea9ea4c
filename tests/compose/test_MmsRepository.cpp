// SPDX-License-Identifier: GPL-3.0-or-later
#include "MmsFolders.h"
#include "MmsPackageTarget.h"
#include "MmsTestUtil.h"
#include "OutsideStarts.h"
#include "Screenshot.h"
#include "ui_AddGroup.h"
#include "ui_Base.h"
#include "ui_CxPreviewDlg.h"
#include "ui_FilesOperation.h"
#include "ui_FilesSelect.h"
#include "ui_MmsEditorDlg.h"
#include "ui_MmsGroupsDlg.h"
#include "ui_MmsNewDlg.h"
#include "ui_SettingTxtDlg.h"
#include "ui_MmsSrcDlg.h"
#include "ui_WareHouseDlg.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace vq::test;

namespace {

// Drives the depot dialogs through their own widgets and actions and then checks the files on
// disk. The helpers find the tree and the list by object name, so they work for the repository and
// for the picker alike.
class MmsRepositoryTest : public MmsWindowTest
{
protected:
    // The program registers the editor the lists open a package in.
    void SetUp() override
    {
        MmsWindowTest::SetUp();
        vq::mms::SetPackageEditor([](QWidget *parent, const QString &path) { TVqMmsEditorDlg::Open(parent, path); });
    }
    void TearDown() override
    {
        // The editor hook outlives the test, so it is emptied before the base class cleans up.
        vq::mms::SetPackageEditor({});
        MmsWindowTest::TearDown();
    }
    // Ends in a slash so that a file name can follow directly. Where a path without it is
    // expected, as with TreeDir(), the tests build it themselves or chop the last character.
    QString group(const QString &name) { return vq::mms::DepotRoot() + u'/' + name + u'/'; }
    static QTreeWidget *tree(QWidget *w) { return child<QTreeWidget>(w, u"treeviewRoot"_s); }
    static QTreeWidget *list(QWidget *w) { return child<QTreeWidget>(w, u"lv_ListViewRoot"_s); }
    // The root's text comes first, then the groups in the order shown, so comparing the list
    // checks the sorting as well.
    static QStringList groups(QWidget *w)
    {
        QStringList out;
        QTreeWidgetItem *top = tree(w)->topLevelItem(0);
        out << top->text(0);
        for (int i = 0; i < top->childCount(); ++i)
            out << top->child(i)->text(0);
        return out;
    }
    static QStringList files(QWidget *w)
    {
        QStringList out;
        for (int i = 0; i < list(w)->topLevelItemCount(); ++i)
            out << list(w)->topLevelItem(i)->text(0);
        return out;
    }
    // Groups sit below the root, hence the recursive search. ASSERT_EQ leaves only this helper,
    // not the calling test: after a failure the test goes on with the old selection.
    static void selectGroup(QWidget *w, const QString &name)
    {
        const auto found = tree(w)->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        tree(w)->setCurrentItem(found[0]);
    }
    static void selectFile(QWidget *w, const QString &name)
    {
        const auto found = list(w)->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        list(w)->setCurrentItem(found[0]);
    }
    // Takes the QAction by its name, so a menu command can be run without opening the menu.
    static void trigger(QWidget *w, const QString &action)
    {
        QAction *a = w->findChild<QAction *>(action);
        ASSERT_NE(a, nullptr) << action.toStdString();
        a->trigger();
    }
    // Makes the missing folders on the way, so a group comes into being with its first package.
    // Shells built before that don't list it until RefreshTree.
    QString package(const QString &path, const QString &text = u"内容"_s)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        return makePackage(path, {{5, Qt::red, text}});
    }

};

TEST_F(MmsRepositoryTest, TheDefaultGroupIsAlwaysThereAndGroupsListTheirFiles)
{
    package(group(u"节日"_s) + u"春节.tms"_s);
    package(group(u"节日"_s) + u"元宵.tms"_s);
    TVqFilesOperation shell;
    // Nothing in this test makes this group; building the shell does.
    EXPECT_TRUE(QDir(group(u"自定义"_s)).exists());
    EXPECT_EQ(groups(&shell), (QStringList{u"彩信仓库"_s, u"自定义"_s, u"节日"_s}));
    // With no group selected the directory is empty and no file is listed, although the depot has
    // two packages.
    EXPECT_TRUE(shell.TreeDir().isEmpty());
    EXPECT_TRUE(files(&shell).isEmpty());
    selectGroup(&shell, u"节日"_s);
    EXPECT_EQ(shell.TreeDir(), vq::mms::DepotRoot() + u"/节日"_s);
    // The order follows the characters' code points, 元 (U+5143) before 春 (U+6625), and not their
    // pronunciation.
    EXPECT_EQ(files(&shell), (QStringList{u"元宵.tms"_s, u"春节.tms"_s}));
}

TEST_F(MmsRepositoryTest, ImportReplacesASameNamedFileAndWithoutGroupGoesToTheDefault)
{
    const QString outside = package(folder.file(u"外部/问候.tms"_s), u"新的"_s);
    TVqFilesOperation shell;
    // The answer is queued first, because the file dialog is asked for within the trigger call.
    vq::PushFileDialogAnswer(outside);
    trigger(&shell, u"mi_msImport"_s); // no group selected
    EXPECT_EQ(readFile(group(u"自定义"_s) + u"问候.tms"_s), readFile(outside));

    QDir().mkpath(group(u"节日"_s));
    writeFile(group(u"节日"_s) + u"问候.tms"_s, "old");
    // The group was made on disk after the shell had read the depot, so selectGroup would not find
    // it without this.
    shell.RefreshTree();
    selectGroup(&shell, u"节日"_s);
    vq::PushFileDialogAnswer(outside);
    click(&shell, u"b_MmsImport"_s);
    EXPECT_EQ(readFile(group(u"节日"_s) + u"问候.tms"_s), readFile(outside));
    EXPECT_EQ(files(&shell), QStringList{u"问候.tms"_s});
    EXPECT_TRUE(vq::TakeShownMessageBoxes().isEmpty()); // replaced without asking

    // A chosen file that is gone by the time it is copied replaces nothing.
    QFile::remove(outside);
    vq::PushFileDialogAnswer(outside);
    click(&shell, u"b_MmsImport"_s);
    // The source no longer exists, so the group's file is compared with the copy imported earlier
    // into the default group. An import that deleted the old file before copying would fail here.
    EXPECT_EQ(readFile(group(u"节日"_s) + u"问候.tms"_s), readFile(group(u"自定义"_s) + u"问候.tms"_s));
}

TEST_F(MmsRepositoryTest, ExportForcesThePackageExtension)
{
    const QString stored = package(group(u"自定义"_s) + u"样本.tms"_s);
    TVqFilesOperation shell;
    selectGroup(&shell, u"自定义"_s);
    // No file dialog answer is queued for this call, as with no file selected the command must end
    // before asking.
    trigger(&shell, u"mi_msExport"_s); // nothing selected: nothing asked
    selectFile(&shell, u"样本.tms"_s);
    // Only the last suffix is replaced: "a.b.c" becomes "a.b.tms", and a name without a suffix
    // gets one added.
    const struct
    {
        QString chosen, written;
    } cases[] = {
        {u"导出/无扩展名"_s, u"导出/无扩展名.tms"_s},
        {u"导出/别的.txt"_s, u"导出/别的.tms"_s},
        {u"导出/a.b.c"_s, u"导出/a.b.tms"_s},
    };
    QDir().mkpath(folder.file(u"导出"_s));
    for (const auto &c : cases) {
        vq::PushFileDialogAnswer(folder.file(c.chosen));
        click(&shell, u"b_MmsExport"_s);
        EXPECT_EQ(readFile(folder.file(c.written)), readFile(stored)) << c.written.toStdString();
    }
    EXPECT_FALSE(QFile::exists(folder.file(u"导出/无扩展名"_s)));
    EXPECT_TRUE(vq::TakeShownMessageBoxes().isEmpty());

    // An export that can't be written says so.
    vq::PushFileDialogAnswer(folder.file(u"没有的目录/样本"_s));
    click(&shell, u"b_MmsExport"_s);
    const auto boxes = vq::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.contains(u"样本.tms"_s)) << boxes[0].text.toStdString();
}

TEST_F(MmsRepositoryTest, DeleteAsksOnceAndCancelKeepsTheFile)
{
    package(group(u"自定义"_s) + u"旧.tms"_s);
    TVqFilesOperation shell;
    selectGroup(&shell, u"自定义"_s);
    selectFile(&shell, u"旧.tms"_s);
    // Cancel is queued for the first attempt and Ok for the second, which goes through the menu,
    // so the button and the action are both shown to ask.
    vq::PushMessageBoxAnswer(QMessageBox::Cancel);
    click(&shell, u"b_DelMms"_s);
    auto boxes = vq::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, u"是否确定删除彩信模板！"_s);
    EXPECT_EQ(boxes[0].caption, u"提示"_s);
    EXPECT_EQ(boxes[0].icon, QMessageBox::Question);
    EXPECT_EQ(boxes[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_TRUE(QFile::exists(group(u"自定义"_s) + u"旧.tms"_s));

    vq::PushMessageBoxAnswer(QMessageBox::Ok);
    trigger(&shell, u"mi_msDel"_s);
    EXPECT_EQ(vq::TakeShownMessageBoxes().size(), 1);
    EXPECT_FALSE(QFile::exists(group(u"自定义"_s) + u"旧.tms"_s));
    EXPECT_TRUE(files(&shell).isEmpty());
}

TEST_F(MmsRepositoryTest, AddGroupMakesAPlainFolderOnly)
{
    TVqFilesOperation shell;
    // Opens the dialog, enters a name and presses Ok. WhenModal has to be set up before the click,
    // because the click returns only when the dialog is closed. A refused name leaves the dialog
    // open, so it is cancelled to let the call return.
    auto addGroup = [&](const QString &name) {
        WhenModal<TVqAddGroupDlg>([name](TVqAddGroupDlg *d) {
            child<QLineEdit>(d, u"edt_Group"_s)->setText(name);
            click(d, u"b_Ok"_s);
            if (d->isVisible())
                click(d, u"b_Cancel"_s);
        });
        click(&shell, u"b_AddGroup"_s);
    };
    // The spaces around the name are dropped before the folder is made.
    addGroup(u"  会员  "_s);
    EXPECT_EQ(groups(&shell), (QStringList{u"彩信仓库"_s, u"会员"_s, u"自定义"_s}));
    addGroup(u"会员"_s); // exists: nothing changes
    addGroup(QString());
    // The root, the default group and the one added: neither the duplicate nor the empty name has
    // made another.
    EXPECT_EQ(groups(&shell).size(), 3);
    for (const QString &bad : {u"../外面"_s, u"a/b"_s, u".."_s, u"c:d"_s})
        addGroup(bad);
    // One box for each of the four bad names. The boxes have not been taken before, so this also
    // shows that the duplicate and the empty name were passed over silently.
    EXPECT_EQ(vq::TakeShownMessageBoxes().size(), 4);
    // "../外面" would have made a folder beside MmsDepot, so MmsDepot must be the only one here.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{u"MmsDepot"_s});
    EXPECT_EQ(vq::mms::DepotGroups(), (QStringList{u"会员"_s, u"自定义"_s}));
}

TEST_F(MmsRepositoryTest, OpenFolderOpensTheSelectedGroupOnly)
{
    vq::test::OutsideStartRecorder outside;
    TVqFilesOperation shell;
    // Despite its name this button opens the group's folder and deletes nothing. That this first
    // click starts nothing is checked below, where the list must hold exactly one address.
    click(&shell, u"b_DelGroup"_s); // no group: nothing
    selectGroup(&shell, u"自定义"_s);
    click(&shell, u"b_DelGroup"_s);
    // chopped(1) takes off the trailing slash of group(), as the address is expected without it.
    EXPECT_EQ(outside.takeAddresses(), QList<QUrl>{QUrl::fromLocalFile(group(u"自定义"_s).chopped(1))});
}

TEST_F(MmsRepositoryTest, SendHandsThePackageToThePageAndClosesTheDialog)
{
    package(group(u"自定义"_s) + u"促销.tms"_s);
    TVqwareHouseDlg dialog;
    dialog.show();
    TVqFilesOperation *shell = dialog.Shell();
    selectGroup(shell, u"自定义"_s);
    selectFile(shell, u"促销.tms"_s);

    // Without a target the package has nowhere to go: the user gets one message and the dialog
    // stays open for another choice.
    trigger(shell, u"mi_msSent"_s); // no sending page yet
    const auto boxes = vq::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(dialog.isVisible());

    vq::mms::SetMmsPackageTarget(&target);
    trigger(shell, u"mi_msSent"_s);
    ASSERT_EQ(target.calls.size(), 1);
    EXPECT_EQ(target.calls[0].path, group(u"自定义"_s) + u"促销.tms"_s);
    // The title is the file name without its extension; the path is passed on in full.
    EXPECT_EQ(target.calls[0].title, u"促销"_s);
    EXPECT_FALSE(target.calls[0].refresh);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(MmsRepositoryTest, PreviewAndEditOpenTheirDialogsOnTheSelectedFile)
{
    package(group(u"自定义"_s) + u"看看.tms"_s, u"预览文字"_s);
    TVqFilesOperation shell;
    selectGroup(&shell, u"自定义"_s);
    selectFile(&shell, u"看看.tms"_s);
    QString title;
    // The callback reads the title and closes the dialog. Without accept() the double click below
    // would never return.
    WhenModal<TVqCxPreviewDlg>([&](TVqCxPreviewDlg *d) {
        title = d->windowTitle();
        d->accept();
    });
    // Emits the list's signal directly in place of a mouse double click, passing the selected
    // item.
    list(&shell)->itemDoubleClicked(list(&shell)->currentItem(), 0);
    EXPECT_EQ(title, u"看看"_s);

    QString edited;
    WhenModal<TVqMmsEditorDlg>([&](TVqMmsEditorDlg *d) {
        edited = d->findChild<QLineEdit *>(u"edt_CxName"_s)->text();
        d->reject();
    });
    click(&shell, u"b_MmsEditor"_s);
    EXPECT_EQ(edited, u"看看"_s);
}

// "新建": an empty editor, whose "另存为" offers the selected group (the
// first group without one); the group's list then shows the new package.
TEST_F(MmsRepositoryTest, NewOpensAnEmptyEditorWhoseSaveAsOffersTheSelectedGroup)
{
    QDir().mkpath(group(u"节日"_s));
    package(group(u"节日"_s) + u"旧的.tms"_s);
    // The second case selects nothing, so the group offered must be the first in sorted order:
    // 自定义, since 自 (U+81EA) comes before 节 (U+8282).
    const struct
    {
        QString selected, offered;
    } cases[] = {{u"节日"_s, u"节日"_s}, {QString(), u"自定义"_s}}; // the first of the list
    for (const auto &c : cases) {
        SCOPED_TRACE(c.selected.toStdString());
        TVqFilesOperation shell;
        if (!c.selected.isEmpty())
            selectGroup(&shell, c.selected);
        QString name, offered;
        // The callbacks are nested because the dialogs are: each is set up just before the click
        // that opens its dialog, and the innermost must close before the editor's code goes on.
        WhenModal<TVqMmsEditorDlg>([&](TVqMmsEditorDlg *d) {
            name = d->findChild<QLineEdit *>(u"edt_CxName"_s)->text();
            WhenModal<TVqSettingTxtDlg>([](TVqSettingTxtDlg *t) {
                child<QPlainTextEdit>(t, u"m_CxContent"_s)->setPlainText(u"新年好"_s);
                click(t, u"b_Save"_s);
            });
            click(d->FMMS, u"b_SettingTxt"_s);
            d->findChild<QLineEdit *>(u"edt_CxName"_s)->setText(u"新的"_s);
            WhenModal<TVqMmsGroupsDlg>([&](TVqMmsGroupsDlg *g) {
                offered = child<QComboBox>(g, u"cb_GroupsRoot"_s)->currentText();
                click(g, u"b_SaveAs"_s);
            });
            click(d->FMMS, u"b_SaveAs"_s);
            // Saving leaves the editor open, so it is closed here; only then does the click on
            // "b_MmsNew" return.
            d->reject();
        });
        click(&shell, u"b_MmsNew"_s);
        EXPECT_TRUE(name.isEmpty()) << "the editor starts empty";
        EXPECT_EQ(offered, c.offered);
        EXPECT_TRUE(QFile::exists(group(c.offered) + u"新的.tms"_s));
        // Without a selected group the list shows no files, so only the first case can check that
        // it was refreshed.
        if (!c.selected.isEmpty()) {
            EXPECT_EQ(files(&shell), (QStringList{u"新的.tms"_s, u"旧的.tms"_s}));
        }
        QFile::remove(group(c.offered) + u"新的.tms"_s);
    }
}

TEST_F(MmsRepositoryTest, PickerHandsBackThePathAndSubject)
{
    package(group(u"节日"_s) + u"中秋.tms"_s);
    {
        TVqMmsSrcDlg dialog;
        dialog.show();
        TVqFilesSelect *select = dialog.FilesSelect;
        // The picker only chooses a file, so every entry of the list's context menu is hidden in
        // it.
        for (QAction *action : select->findChildren<QMenu *>(u"pm_List"_s).value(0)->actions())
            EXPECT_FALSE(action->isVisible()) << action->objectName().toStdString();
        click(select, u"b_Select"_s); // nothing selected: stays
        EXPECT_TRUE(dialog.isVisible());
        selectGroup(select, u"节日"_s);
        selectFile(select, u"中秋.tms"_s);
        click(select, u"b_Select"_s);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.TmsFilePath, group(u"节日"_s) + u"中秋.tms"_s);
        EXPECT_EQ(dialog.TmsSubject, u"中秋"_s);
        // One picker at a time.
        EXPECT_FALSE(TVqMmsSrcDlg::Pick(nullptr, nullptr, nullptr));
    }

    QString path, subject;
    // Cancelling makes Pick return false. The first dialog is gone with its block, so Pick can
    // open a new one.
    WhenModal<TVqMmsSrcDlg>([](TVqMmsSrcDlg *d) { click(d, u"b_Cancel"_s); });
    EXPECT_FALSE(TVqMmsSrcDlg::Pick(nullptr, &path, &subject));
    WhenModal<TVqMmsSrcDlg>([this](TVqMmsSrcDlg *d) {
        selectGroup(d->FilesSelect, u"节日"_s);
        selectFile(d->FilesSelect, u"中秋.tms"_s);
        // The group must be selected before the file, because the list shows only the files of the
        // current group.
        click(d, u"b_Select"_s);
    });
    // On success Pick fills both strings: the full path, and the file name without extension as
    // the subject.
    EXPECT_TRUE(TVqMmsSrcDlg::Pick(nullptr, &path, &subject));
    EXPECT_EQ(path, group(u"节日"_s) + u"中秋.tms"_s);
    EXPECT_EQ(subject, u"中秋"_s);
}

// The tests that picture a window form the suite "Screenshot".
using MmsRepositoryScreenshot = MmsRepositoryTest;

VQ_SCREENSHOT_TEST(MmsRepositoryScreenshot, MmsRepository)
{
    for (const QString &name : {u"春节祝福"_s, u"元宵节快乐"_s, u"中秋佳节"_s})
        package(group(u"节日问候"_s) + name + u".tms"_s);
    package(group(u"会员活动"_s) + u"周年庆.tms"_s);
    package(group(u"自定义"_s) + u"新品上市.tms"_s);
    TVqwareHouseDlg dialog;
    // The selection is made before the dialog is shown, so the picture has a filled list with a
    // marked file.
    selectGroup(dialog.Shell(), u"节日问候"_s);
    selectFile(dialog.Shell(), u"春节祝福.tms"_s);
    dialog.resize(680, 420);
    screenshot(&dialog, u"mms-repository"_s);
    EXPECT_TRUE(dialog.isVisible());
}

} // namespace

namespace {

VQ_SCREENSHOT_TEST(MmsRepositoryScreenshot, MmsPicker)
{
    for (const QString &name : {u"春节祝福"_s, u"中秋佳节"_s})
        package(group(u"节日问候"_s) + name + u".tms"_s);
    // Built directly and not through Pick, which would run the dialog modally and hold up the
    // screenshot.
    TVqMmsSrcDlg dialog;
    selectGroup(dialog.FilesSelect, u"节日问候"_s);
    selectFile(dialog.FilesSelect, u"中秋佳节.tms"_s);
    screenshot(&dialog, u"mms-picker"_s);
    EXPECT_TRUE(dialog.isVisible());
}

VQ_SCREENSHOT_TEST(MmsRepositoryScreenshot, MmsAddGroup)
{
    // Opened by itself without a shell, and Ok is never pressed, so no group folder is made.
    TVqAddGroupDlg dialog;
    child<QLineEdit>(&dialog, u"edt_Group"_s)->setText(u"会员活动"_s);
    screenshot(&dialog, u"mms-add-group"_s);
    EXPECT_TRUE(dialog.isVisible());
}

} // namespace
