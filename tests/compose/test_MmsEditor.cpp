// SPDX-License-Identifier: GPL-3.0-or-later
#include "MmsFolders.h"
#include "MmsPackageTarget.h"
#include "MmsTestUtil.h"
#include "PictureBox.h"
#include "Screenshot.h"
#include "TabKeys.h"
#include "ui_Base.h"
#include "ui_MmsEditorDlg.h"
#include "ui_MmsGroupsDlg.h"
#include "ui_MmsNewDlg.h"
#include "ui_MmsSrcDlg.h"
#include "ui_SettingTxtDlg.h"
#include "ui_SizeSettingDlg.h"

#include <QComboBox>
#include <QDate>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace vq::test;
using vq::tms::TCxFile;

namespace {

// Fixture that drives the editor the way a user does: it finds widgets by object name, clicks
// them, and reads the result back from the widgets, the work folder or the saved package. The
// helpers queue the answer to a dialog before the click that opens it, so a test reads as a plain
// list of steps.
class MmsEditorTest : public MmsWindowTest
{
protected:
    // An editor dialog on screen (not modal), optionally on a package.
    std::unique_ptr<TVqMmsEditorDlg> openEditor(const QString &path = {})
    {
        auto dialog = std::make_unique<TVqMmsEditorDlg>();
        // Path and edit flag are set before show(), so the dialog has them when it comes up; the
        // flag is true just when a path was given.
        dialog->FPath = path;
        dialog->FbEdit = !path.isEmpty();
        dialog->show();
        // EXPECT, not ASSERT: a gtest ASSERT returns without a value, which a function that
        // returns the dialog cannot do.
        EXPECT_NE(dialog->FMMS, nullptr);
        return dialog;
    }
    static QString text(QWidget *w, const QString &name)
    {
        // findChild gives null when the name belongs to another widget type, so the three types
        // are tried in turn. A name that fits none fails the test but returns an empty string, and
        // the test runs on.
        if (auto *label = w->findChild<QLabel *>(name))
            return label->text();
        if (auto *edit = w->findChild<QLineEdit *>(name))
            return edit->text();
        if (auto *memo = w->findChild<QPlainTextEdit *>(name))
            return memo->toPlainText();
        ADD_FAILURE() << name.toStdString();
        return {};
    }
    static void selectFrame(QWidget *w, int frame)
    {
        // Frame numbers here count from 1, as in img1; Frames() counts from 0, so frame 2 is
        // Frames()[1].
        QTest::mouseClick(child<TVqPictureBox>(w, u"img%1"_s.arg(frame)), Qt::LeftButton);
    }
    static void setPicture(QWidget *w, const QString &file)
    {
        // The answer must be waiting before the click, because the click itself asks for the file.
        vq::PushFileDialogAnswer(file);
        click(w, u"b_SettingPic"_s);
    }
    static void setText(QWidget *w, const QString &value)
    {
        // Set up before the click: the handler fills and closes the dialog while the click is
        // still running. The value is captured by copy, so it does not depend on the caller's
        // string.
        WhenModal<TVqSettingTxtDlg>([value](TVqSettingTxtDlg *d) {
            child<QPlainTextEdit>(d, u"m_CxContent"_s)->setPlainText(value);
            click(d, u"b_Save"_s);
        });
        click(w, u"b_SettingTxt"_s);
    }
    QStringList messages()
    {
        // Reading the messages also empties the list, so a second call returns just what was shown
        // since the first. A test that skips a check finds the older messages in its next one.
        QStringList out;
        for (const auto &box : vq::TakeShownMessageBoxes())
            out << box.text;
        return out;
    }
    QString datedFile(const QString &name)
    {
        // Gives a path such as TmsTemp/20260304/name and creates nothing; a test that wants a file
        // there must make the folder first.
        return folder.file(u"TmsTemp/"_s + QDate::currentDate().toString(u"yyyyMMdd"_s) + u'/' + name);
    }

};

TEST_F(MmsEditorTest, TwoFramesSavedIntoTheDatedFolder)
{
    auto dialog = openEditor();
    TVqMmsNewDlg *mms = dialog->FMMS;
    const QString work = mms->TmsFilePath();
    EXPECT_TRUE(work.startsWith(folder.file(u"TempView/"_s)));

    setPicture(mms, makeJpeg(folder.file(u"photo.JPG"_s), QSize(640, 480)));
    // The 4:3 photo comes out at exactly 220 by 160, which is 11:8, so the source's proportions do
    // not decide the size. The file is named after its frame, with the extension in lower case.
    EXPECT_EQ(QImageReader(work + u"1.jpg"_s).size(), QSize(220, 160));
    EXPECT_TRUE(child<TVqPictureBox>(mms, u"img1"_s)->HasPicture());
    EXPECT_TRUE(child<TVqPictureBox>(mms, u"img_Preview"_s)->HasPicture());
    setText(mms, u"第一帧的文字"_s);
    EXPECT_EQ(text(mms, u"m_Preview"_s), u"第一帧的文字"_s);
    // isVisibleTo asks whether the label would show when the editor does, so the answer does not
    // hang on the window's own state.
    EXPECT_TRUE(child<QLabel>(mms, u"labTxt1"_s)->isVisibleTo(mms));

    selectFrame(mms, 2);
    EXPECT_EQ(text(mms, u"labPage"_s), u"2"_s);
    EXPECT_EQ(child<QTabWidget>(mms, u"PageControl1"_s)->currentIndex(), 1);
    // Frame 2 is still empty, so the preview must not go on showing the picture of frame 1.
    EXPECT_FALSE(child<TVqPictureBox>(mms, u"img_Preview"_s)->HasPicture());
    // Changes frame 2 alone: the saved configuration below has 3 seconds for it and the untouched
    // 5 for frame 1.
    child<QLineEdit>(mms, u"edt_PlaySeconds"_s)->setText(u"3"_s);
    setPicture(mms, testData(u"mms/anim.gif"_s));
    setText(mms, u"Second"_s);

    // The blanks around the name are there to be trimmed; both the title and the file name are
    // checked without them.
    child<QLineEdit>(mms, u"edt_CxName"_s)->setText(u"  新年彩信 "_s);
    click(mms, u"b_save"_s);
    EXPECT_EQ(messages(), QStringList{u"保存成功！另存为可以保存到彩信库！"_s});
    EXPECT_EQ(mms->CxTitle(), u"新年彩信"_s);

    const QString saved = datedFile(u"新年彩信.tms"_s);
    const QString out = folder.file(u"out/"_s);
    QDir().mkpath(out);
    // The list is compared whole, so a stray work file packed along with the frames would fail
    // here too.
    EXPECT_EQ(vq::tms::UnpackFile(saved, out),
              (QStringList{u"1.jpg"_s, u"1.txt"_s, u"2.gif"_s, u"2.txt"_s, u"Config.ini"_s}));
    const auto frames = vq::tms::ReadConfig(out);
    EXPECT_EQ(frames[0], (TCxFile{0, 5, {}, u"1.jpg"_s, u"1.txt"_s}));
    EXPECT_EQ(frames[1], (TCxFile{0, 3, {}, u"2.gif"_s, u"2.txt"_s}));
    // The GIF must arrive byte for byte, since encoding it again could lose its animation; the
    // text is stored as GBK.
    EXPECT_EQ(readFile(out + u"2.gif"_s), readFile(testData(u"mms/anim.gif"_s)));
    EXPECT_EQ(readFile(out + u"1.txt"_s), vq::gbk::encode(u"第一帧的文字"_s));

    // The size labels follow the work folder and the current frame.
    const qint64 frameSize = QFileInfo(work + u"2.gif"_s).size() + 6;
    // Frame 2 is the current one. Its size is the GIF plus the 6 bytes of "Second", one byte for
    // each ASCII letter in GBK.
    EXPECT_EQ(text(mms, u"labCxCurrentSize"_s), QString::asprintf("%0.2f KB", frameSize / 1024.0));
    // The total covers the whole work folder, and this label ends in a space that the comparison
    // needs.
    EXPECT_EQ(text(mms, u"labCxSize"_s),
              QString::asprintf("%0.2f KB ", TVqMmsNewDlg::GetMMSSize(work) / 1024.0));
}

TEST_F(MmsEditorTest, SavingNeedsANameAndContent)
{
    auto dialog = openEditor();
    TVqMmsNewDlg *mms = dialog->FMMS;
    // Gives the frame content, so that the missing name is the one thing that can stop the save.
    setText(mms, u"只有文字"_s);
    click(mms, u"b_save"_s);
    EXPECT_EQ(messages(), QStringList{u"请输入彩信名称！"_s});
    // This is the path an empty name would have led to.
    EXPECT_FALSE(QFile::exists(datedFile(u".tms"_s)));

    // Each name holds a separator or is the parent folder itself, and would put the file somewhere
    // other than the dated folder. Each is refused with exactly one message.
    for (const QString &bad : {u"../逃出"_s, u"a/b"_s, u".."_s}) {
        child<QLineEdit>(mms, u"edt_CxName"_s)->setText(bad);
        click(mms, u"b_save"_s);
        EXPECT_EQ(messages().size(), 1);
    }
    // Not even the parent of the dated folder may exist: the name is checked before any folder is
    // made.
    EXPECT_FALSE(QDir(folder.file(u"TmsTemp"_s)).exists());

    // No frame content: nothing written, nothing said.
    click(mms, u"b_New"_s);
    // The name is a good one this time, so it is the lack of content that stops the save.
    child<QLineEdit>(mms, u"edt_CxName"_s)->setText(u"空"_s);
    click(mms, u"b_save"_s);
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_FALSE(QFile::exists(datedFile(u"空.tms"_s)));
}

TEST_F(MmsEditorTest, ApostropheKeepsTheDialogOpenWithTheText)
{
    auto dialog = openEditor();
    TVqMmsNewDlg *mms = dialog->FMMS;
    setText(mms, u"旧文字"_s);
    bool stillOpen = false;
    // The handler writes to locals by reference; that works because it runs inside the click
    // below, while they still exist.
    WhenModal<TVqSettingTxtDlg>([&](TVqSettingTxtDlg *d) {
        child<QPlainTextEdit>(d, u"m_CxContent"_s)->setPlainText(u"it's new"_s);
        click(d, u"b_Save"_s);
        // Read straight after the refused save: the dialog must stay up with the typed text, so
        // the user can correct it instead of typing it again.
        stillOpen = d->isVisible();
        EXPECT_EQ(d->Text(), u"it's new"_s);
        // The curly apostrophe is accepted. The single message expected below shows that this
        // second save raised no complaint.
        child<QPlainTextEdit>(d, u"m_CxContent"_s)->setPlainText(u"it’s new"_s);
        click(d, u"b_Save"_s);
    });
    click(mms, u"b_SettingTxt"_s);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(messages(), QStringList{u"发送内容中使用引号请使用中文输入法状态下的！"_s});
    EXPECT_EQ(text(mms, u"m_Preview"_s), u"it’s new"_s);
}

// A frame's text stops at the limit the dialog shows: a paste of 10,000
// characters keeps its first 1,000, some 2 KB in the frame.
TEST_F(MmsEditorTest, AFramesTextStopsAtTheLimitTheDialogShows)
{
    auto dialog = openEditor();
    TVqMmsNewDlg *mms = dialog->FMMS;
    QString shownBefore, shownAfter;
    // Starts at -1, a size no text can have, so a handler that never ran cannot pass for a result.
    int held = -1;
    WhenModal<TVqSettingTxtDlg>([&](TVqSettingTxtDlg *d) {
        shownBefore = child<QLabel>(d, u"lab_TxtLimit"_s)->text();
        auto *memo = child<QPlainTextEdit>(d, u"m_CxContent"_s);
        // Inserts 1 + 9999 = 10,000 characters at once, as a paste does. The different first
        // character shows that the beginning is kept and the end cut off.
        memo->insertPlainText(u"头"_s + QString(9999, u'字'));
        held = int(memo->toPlainText().size());
        shownAfter = child<QLabel>(d, u"lab_TxtLimit"_s)->text();
        click(d, u"b_Save"_s);
    });
    click(mms, u"b_SettingTxt"_s);
    EXPECT_EQ(shownBefore, u"已输入0字,最多可输入1000字"_s);
    EXPECT_EQ(shownAfter, u"已输入1000字,最多可输入1000字"_s);
    EXPECT_EQ(held, 1000);
    EXPECT_EQ(text(mms, u"m_Preview"_s), u"头"_s + QString(999, u'字'));
    // 1,000 Chinese characters take 2 bytes each in GBK: 2000 / 1024 = 1.953, shown as 1.95.
    EXPECT_EQ(text(mms, u"labCxCurrentSize"_s), u"1.95 KB"_s);
}

// Tab moves the focus out of 设置彩信文本内容's text and types nothing into
// the frame's text.
TEST_F(MmsEditorTest, TabLeavesTheFramesText)
{
    auto dialog = openEditor();
    TVqMmsNewDlg *mms = dialog->FMMS;
    WhenModal<TVqSettingTxtDlg>([](TVqSettingTxtDlg *d) {
        // Keyboard focus moves only within an active window, so the dialog is activated before Tab
        // is tried.
        vq::test::activate(d);
        auto *memo = child<QPlainTextEdit>(d, u"m_CxContent"_s);
        memo->setPlainText(u"新年快乐"_s);
        vq::test::expectTabMovesOn(memo);
        click(d, u"b_Save"_s);
    });
    click(mms, u"b_SettingTxt"_s);
    // An exact match: a tab character typed into the text would show up here.
    EXPECT_EQ(text(mms, u"m_Preview"_s), u"新年快乐"_s);
}

TEST_F(MmsEditorTest, PlayTimeZeroShowsAndStoresFive)
{
    auto dialog = openEditor();
    TVqMmsNewDlg *mms = dialog->FMMS;
    child<QLineEdit>(mms, u"edt_PlaySeconds"_s)->setText(u"0"_s);
    setText(mms, u"零秒"_s);
    // A typed 0 is stored as it is, and setting a text does not change it. Selecting the frame is
    // what turns it into 5, in the edit and in the frame alike.
    EXPECT_EQ(mms->Frames()[0].cxPlaySeconds, 0);
    selectFrame(mms, 1);
    EXPECT_EQ(text(mms, u"edt_PlaySeconds"_s), u"5"_s);
    EXPECT_EQ(mms->Frames()[0].cxPlaySeconds, 5);
    // Typing changes the current frame's time; the up-down follows.
    child<QLineEdit>(mms, u"edt_PlaySeconds"_s)->setText(u"12"_s);
    EXPECT_EQ(mms->Frames()[0].cxPlaySeconds, 12);
    EXPECT_EQ(child<QScrollBar>(mms, u"UP"_s)->value(), 12);
    // An empty edit or a number beyond any count is no play time: the frame
    // keeps its own, also for a text set meanwhile.
    for (const QString &notANumber : {QString(), u"99999999999"_s}) {
        // 99999999999 is above 2147483647, the largest 32-bit int, so it cannot be read as a count
        // any more than the empty string can.
        child<QLineEdit>(mms, u"edt_PlaySeconds"_s)->setText(notANumber);
        EXPECT_EQ(mms->Frames()[0].cxPlaySeconds, 12);
    }
    // The edit still holds the unusable number here, so storing a text must not take the play time
    // from the edit.
    setText(mms, u"十二秒"_s);
    EXPECT_EQ(mms->Frames()[0].cxPlaySeconds, 12);
}

TEST_F(MmsEditorTest, OpeningAPackageShowsItsFramesAndDeletingRemovesFiles)
{
    // Each frame is given as seconds, colour and text. The invalid QColor() makes frame 2 text
    // only, and the empty text makes frame 3 picture only.
    const QString package = makePackage(folder.file(u"旧彩信.tms"_s),
                                        {{4, Qt::red, u"图和字"_s}, {6, QColor(), u"只有字"_s}, {2, Qt::blue, {}}});
    auto dialog = openEditor(package);
    TVqMmsNewDlg *mms = dialog->FMMS;
    EXPECT_TRUE(mms->IsEditor());
    EXPECT_EQ(text(mms, u"edt_CxName"_s), u"旧彩信"_s);
    EXPECT_TRUE(child<TVqPictureBox>(mms, u"img1"_s)->HasPicture());
    EXPECT_TRUE(child<TVqPictureBox>(mms, u"img3"_s)->HasPicture());
    EXPECT_TRUE(child<QLabel>(mms, u"labTxt1"_s)->isVisibleTo(mms));
    // Only frames with a picture get their markers on loading.
    EXPECT_FALSE(child<QLabel>(mms, u"labTxt2"_s)->isVisibleTo(mms));
    EXPECT_EQ(text(mms, u"m_Preview"_s), u"图和字"_s);
    EXPECT_EQ(text(mms, u"edt_PlaySeconds"_s), u"4"_s);

    selectFrame(mms, 1);
    click(mms, u"b_DeletePic"_s);
    // Deleting must remove the file from the work folder as well as clear the frame; a file left
    // there would still count towards the folder's size.
    EXPECT_FALSE(QFile::exists(mms->TmsFilePath() + u"1.bmp"_s));
    EXPECT_FALSE(child<TVqPictureBox>(mms, u"img1"_s)->HasPicture());
    click(mms, u"b_DeleteTxt"_s);
    EXPECT_FALSE(QFile::exists(mms->TmsFilePath() + u"1.txt"_s));
    // A frame is empty only when both parts are gone, so this is checked after the second
    // deletion.
    EXPECT_FALSE(mms->Frames()[0].hasContent());
    EXPECT_FALSE(child<QLabel>(mms, u"labTxt1"_s)->isVisibleTo(mms));
}

TEST_F(MmsEditorTest, SaveAndQuitHandsThePackageToTheSendingPage)
{
    // Registered before any save, so that the target can record each package handed over.
    vq::mms::SetMmsPackageTarget(&target);
    // The package lies in today's folder under its own title, so saving it with the name unchanged
    // writes to the very path it was opened from.
    const QString dated = datedFile(u"通知.tms"_s);
    QDir().mkpath(QFileInfo(dated).absolutePath());
    makePackage(dated, {{5, Qt::green, u"通知内容"_s}});

    auto dialog = openEditor(dated);
    click(dialog->FMMS, u"b_SaveAndQuit"_s);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog->isVisible());
    ASSERT_EQ(target.calls.size(), 1);
    EXPECT_EQ(target.calls[0].path, dated);
    EXPECT_EQ(target.calls[0].title, u"通知"_s);
    EXPECT_TRUE(target.calls[0].refresh); // saved over the package being edited

    auto other = openEditor(dated);
    // A new name means a new file beside the opened package, so the receiver is told of a
    // different package and not of a refresh.
    child<QLineEdit>(other->FMMS, u"edt_CxName"_s)->setText(u"另一个"_s);
    click(other->FMMS, u"b_SaveAndQuit"_s);
    ASSERT_EQ(target.calls.size(), 2);
    EXPECT_FALSE(target.calls[1].refresh);
    EXPECT_TRUE(QFile::exists(datedFile(u"另一个.tms"_s)));

    // An empty name keeps the editor open.
    auto empty = openEditor(dated);
    child<QLineEdit>(empty->FMMS, u"edt_CxName"_s)->clear();
    click(empty->FMMS, u"b_SaveAndQuit"_s);
    EXPECT_TRUE(empty->isVisible());
    // Still 2 calls: a refused save hands nothing over.
    EXPECT_EQ(target.calls.size(), 2);
}

TEST_F(MmsEditorTest, SaveAsWritesIntoTheChosenGroup)
{
    // Made before the save dialog opens, so that the dialog finds this group besides the default
    // one.
    QDir().mkpath(vq::mms::DepotRoot() + u"/节日"_s);
    auto dialog = openEditor();
    TVqMmsNewDlg *mms = dialog->FMMS;
    setText(mms, u"节日快乐"_s);
    WhenModal<TVqMmsGroupsDlg>([](TVqMmsGroupsDlg *d) {
        auto *groups = child<QComboBox>(d, u"cb_GroupsRoot"_s);
        EXPECT_EQ(groups->count(), 2); // "自定义" made when missing
        groups->setCurrentText(u"节日"_s);
        // Three tries in one dialog: a name that climbs out of the group, an empty one and a good
        // one. The first two must leave it open, or the third would have nothing to click. Their
        // messages are checked in this order below.
        child<QLineEdit>(d, u"edt_Name"_s)->setText(u"../../外面"_s);
        click(d, u"b_SaveAs"_s);
        child<QLineEdit>(d, u"edt_Name"_s)->clear();
        click(d, u"b_SaveAs"_s);
        child<QLineEdit>(d, u"edt_Name"_s)->setText(u" 春节 "_s);
        click(d, u"b_SaveAs"_s);
    });
    click(mms, u"b_SaveAs"_s);
    EXPECT_EQ(messages(), (QStringList{u"彩信名称不能含有 / \\ : 等字符！"_s, u"请输入彩信的名称！"_s,
                                       u"彩信另存到彩信库成功！"_s}));
    // The blanks around the typed name are gone from the file name.
    EXPECT_TRUE(QFile::exists(vq::mms::DepotRoot() + u"/节日/春节.tms"_s));
    EXPECT_FALSE(QFile::exists(folder.file(u"外面.tms"_s)));
}

TEST_F(MmsEditorTest, SizeDialogChangesTheNextPictureOnly)
{
    auto dialog = openEditor();
    TVqMmsNewDlg *mms = dialog->FMMS;
    const QString photo = makeJpeg(folder.file(u"p.jpg"_s), QSize(640, 480));
    setPicture(mms, photo);
    WhenModal<TVqSizeSettingDlg>([](TVqSizeSettingDlg *d) {
        // The dialog opens with the size in force, 220 by 160 until the user changes it.
        EXPECT_EQ(child<QLineEdit>(d, u"edt_Width"_s)->text(), u"220"_s);
        EXPECT_EQ(child<QLineEdit>(d, u"edt_Height"_s)->text(), u"160"_s);
        child<QLineEdit>(d, u"edt_Width"_s)->setText(u"300"_s);
        child<QLineEdit>(d, u"edt_Height"_s)->setText(u"200"_s);
        click(d, u"b_Save"_s);
    });
    click(mms, u"b_Settings"_s);
    EXPECT_EQ(vq::mms::ReadPictureSize(), QSize(300, 200));
    // Frame 1 was scaled when it was set, and its file stays at the old size; the new size counts
    // from the next picture on.
    EXPECT_EQ(QImageReader(mms->TmsFilePath() + u"1.jpg"_s).size(), QSize(220, 160));
    selectFrame(mms, 2);
    setPicture(mms, photo);
    EXPECT_EQ(QImageReader(mms->TmsFilePath() + u"2.jpg"_s).size(), QSize(300, 200));
}

// A picture the editor cannot take leaves the frame as it was and says why:
// a file of another format names the formats it takes, a damaged one of a
// format it takes is unreadable.
TEST_F(MmsEditorTest, APictureItCannotTakeIsRefusedWithTheReason)
{
    // A real PNG that can be read, so the format alone is the reason for refusing it. ASSERT,
    // because without the file the editor would meet a different error.
    ASSERT_TRUE(solidImage(QSize(40, 30), Qt::red).save(folder.file(u"photo.png"_s), "PNG"));
    writeFile(folder.file(u"broken.jpg"_s), "not a picture at all");
    const struct
    {
        QString file, message;
    } cases[] = {
        {u"photo.png"_s, u"不能使用图片文件 \"%1\"：彩信图片只能是 JPG、GIF 或 BMP 格式！"_s},
        {u"broken.jpg"_s, u"无法读取图片文件 \"%1\"！"_s},
    };
    auto dialog = openEditor();
    TVqMmsNewDlg *mms = dialog->FMMS;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const QString file = folder.file(c.file);
        setPicture(mms, file);
        EXPECT_EQ(messages(), QStringList{c.message.arg(QDir::toNativeSeparators(file))});
        // A refusal must leave nothing behind: no file name in the frame, no picture on screen and
        // no file in the work folder, where it would otherwise count as content.
        EXPECT_TRUE(mms->Frames()[0].cxPicFileName.isEmpty());
        EXPECT_FALSE(child<TVqPictureBox>(mms, u"img1"_s)->HasPicture());
        EXPECT_TRUE(QDir(mms->TmsFilePath()).entryList(QDir::Files).isEmpty());
    }
}

TEST_F(MmsEditorTest, OpenPicksFromTheRepositoryAndCancelKeepsTheFrames)
{
    // Makes the group 自定义, which the package below is put into.
    vq::mms::EnsureDefaultGroup();
    makePackage(vq::mms::DepotRoot() + u"/自定义/库中.tms"_s, {{7, Qt::red, u"库"_s}});
    auto dialog = openEditor();
    TVqMmsNewDlg *mms = dialog->FMMS;
    setText(mms, u"未保存"_s);

    WhenModal<TVqMmsSrcDlg>([](TVqMmsSrcDlg *d) { click(d, u"b_Cancel"_s); });
    click(mms, u"b_Open"_s);
    // The unsaved text is still in its frame after the cancel.
    EXPECT_EQ(mms->Frames()[0].cxTxtFileName, u"1.txt"_s);

    WhenModal<TVqMmsSrcDlg>([](TVqMmsSrcDlg *d) {
        auto *tree = child<QTreeWidget>(d, u"treeviewRoot"_s);
        // The group is selected before the list's first item is taken, since the list shows
        // packages of the selected group. There is one group and one package, so the first of each
        // is the right one.
        tree->setCurrentItem(tree->topLevelItem(0)->child(0));
        auto *list = child<QTreeWidget>(d, u"lv_ListViewRoot"_s);
        list->setCurrentItem(list->topLevelItem(0));
        click(d, u"b_Select"_s);
    });
    click(mms, u"b_Open"_s);
    EXPECT_EQ(text(mms, u"edt_CxName"_s), u"库中"_s);
    // The 7 seconds come from the package, so the frames were replaced and not just the name.
    EXPECT_EQ(mms->Frames()[0].cxPlaySeconds, 7);
    EXPECT_EQ(text(mms, u"m_Preview"_s), u"库"_s);
}

TEST_F(MmsEditorTest, EachEditorHasItsOwnWorkFolderRemovedWithIt)
{
    // Declared outside the block, so that the path can still be checked after both editors are
    // destroyed.
    QString first;
    {
        auto a = openEditor();
        auto b = std::make_unique<TVqMmsNewDlg>();
        first = a->FMMS->TmsFilePath();
        EXPECT_NE(first, b->TmsFilePath());
        setText(a->FMMS, u"甲"_s);
        // Clearing one editor's folder must not touch the text file of the other.
        b->ClearTemp();
        EXPECT_TRUE(QFile::exists(first + u"1.txt"_s));
    }
    EXPECT_FALSE(QDir(first).exists());
}

TEST_F(MmsEditorTest, OnlyOneEditorAtATime)
{
    auto dialog = openEditor();
    TVqMmsEditorDlg::Open(nullptr, {}); // returns at once: one is open
    // The helper builds the dialog directly and not through Open, so an editor counts as open
    // however it was made.
    EXPECT_EQ(TVqMmsEditorDlg::Instance(), dialog.get());
}

// The tests that picture a window form the suite "Screenshot".
using MmsEditorScreenshot = MmsEditorTest;

VQ_SCREENSHOT_TEST(MmsEditorScreenshot, MmsEditor)
{
    const QString package = makePackage(folder.file(u"春节问候.tms"_s), {{5, QColor(), u"x"_s}});
    auto dialog = openEditor();
    TVqMmsNewDlg *mms = dialog->FMMS;
    QImage red(640, 480, QImage::Format_RGB32);
    red.fill(QColor(200, 30, 40));
    QPainter p(&red);
    p.setPen(QPen(QColor(255, 220, 0), 12));
    p.drawEllipse(QPoint(320, 240), 160, 160);
    p.setFont(QFont(u"WenQuanYi Micro Hei"_s, 90));
    p.drawText(red.rect(), Qt::AlignCenter, u"福"_s);
    // The painter has to finish with the image before the image is saved.
    p.end();
    red.save(folder.file(u"fu.jpg"_s), "JPG", 90);
    setPicture(mms, folder.file(u"fu.jpg"_s));
    setText(mms, u"新春快乐，万事如意！恭祝您和家人在新的一年里身体健康、阖家幸福。"_s);
    selectFrame(mms, 2);
    child<QLineEdit>(mms, u"edt_PlaySeconds"_s)->setText(u"8"_s);
    setPicture(mms, testData(u"mms/big.gif"_s));
    setText(mms, u"本店春节期间正常营业，欢迎光临。"_s);
    child<QLineEdit>(mms, u"edt_CxName"_s)->setText(u"春节问候"_s);
    // Back to frame 1, so that the window is pictured with the drawn photo and its greeting.
    selectFrame(mms, 1);
    Q_UNUSED(package);
    dialog->resize(680, 520);
    screenshot(dialog.get(), u"mms-editor"_s);
    EXPECT_TRUE(dialog->isVisible());
}

} // namespace

namespace {

VQ_SCREENSHOT_TEST(MmsEditorScreenshot, MmsEditorDialogs)
{
    // Gives the save-as dialog a group with a realistic name to show.
    QDir().mkpath(vq::mms::DepotRoot() + u"/节日问候"_s);
    TVqSettingTxtDlg text;
    text.SetText(u"新春快乐，万事如意！"_s);
    screenshot(&text, u"mms-frame-text"_s);
    // The test never calls show() itself; screenshot() brings the dialog up and leaves it visible.
    EXPECT_TRUE(text.isVisible());
    TVqSizeSettingDlg size;
    screenshot(&size, u"mms-picture-size"_s);
    EXPECT_TRUE(size.isVisible());
    TVqMmsGroupsDlg groups;
    groups.SetName(u"春节问候"_s);
    screenshot(&groups, u"mms-save-as"_s);
    EXPECT_TRUE(groups.isVisible());
}

} // namespace
