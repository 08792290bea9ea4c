// SPDX-License-Identifier: GPL-3.0-or-later
#include "MmsTestUtil.h"
#include "PictureBox.h"
#include "Screenshot.h"
#include "ui_Base.h"
#include "ui_CxPreviewDlg.h"
#include "ui_SenderPageView.h"

#include <QPainter>
#include <QPlainTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace vq::test;

namespace {

class MmsPreviewTest : public MmsTest
{
protected:
    void SetUp() override
    {
        // The base class comes first, then the manual clock, so that from here time moves only
        // through AdvanceClock. Taking the message boxes empties the list, so a test counts only
        // its own.
        MmsTest::SetUp();
        vq::SetManualClock(true);
        vq::TakeShownMessageBoxes();
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the real clock must be back for tests that don't
        // use this fixture.
        vq::SetManualClock(false);
        MmsTest::TearDown();
    }

    // What the preview shows: the picture's colour (invalid for none) and the text.
    struct Shown
    {
        QColor picture;
        QString text;
        bool operator==(const Shown &) const = default;
    };
    // Reads what the widgets hold, not the player's state. One pixel stands for the whole picture,
    // and an empty picture yields an invalid QColor, which compares equal to the default one in
    // the expected values.
    static Shown shown(TVqSenderPageView &view)
    {
        const QImage &image = child<TVqPictureBox>(&view, u"img_Preview"_s)->Picture();
        return {image.isNull() ? QColor() : image.pixelColor(1, 1),
                child<QPlainTextEdit>(&view, u"m_Preview"_s)->toPlainText()};
    }
    // The play times are in seconds, so one round lasts 5000 + 3000 = 8000 ms. The boundaries in
    // the tests below are worked out from that.
    QString twoFrames()
    {
        return makePackage(folder.file(u"两帧.tms"_s), {{5, Qt::red, u"第一帧"_s}, {3, Qt::blue, u"第二帧"_s}});
    }
};

TEST_F(MmsPreviewTest, FramesShowForTheirPlayTimesAndLoop)
{
    TVqSenderPageView view;
    view.SetTmsFile(twoFrames());
    view.ShowPreview();
    const Shown none{QColor(), QString()};
    const Shown first{QColor(Qt::red), u"第一帧"_s};
    const Shown second{QColor(Qt::blue), u"第二帧"_s};

    // A new player waits for the play button.
    vq::AdvanceClock(10000);
    // Ten seconds is more than a full round, so a player that had started by itself would have
    // shown a frame by now.
    EXPECT_EQ(shown(view), none);
    EXPECT_EQ(view.CheckThreadStat(), 1);

    click(&view, u"b_start"_s);
    EXPECT_FALSE(child<QToolButton>(&view, u"b_start"_s)->isEnabled());
    EXPECT_TRUE(child<QToolButton>(&view, u"b_stop"_s)->isEnabled());
    EXPECT_EQ(shown(view), first);
    // The pair 4999 and 1 pins the change to exactly 5000 ms: one millisecond earlier the first
    // frame must still be there. The same is done for the second frame with 2999 and 1.
    vq::AdvanceClock(4999);
    EXPECT_EQ(shown(view), first);
    vq::AdvanceClock(1);
    EXPECT_EQ(shown(view), second);
    vq::AdvanceClock(2999);
    EXPECT_EQ(shown(view), second);
    vq::AdvanceClock(1); // frames 3 to 10 have no time and pass at once
    EXPECT_EQ(shown(view), first);
    // A whole round of 8000 ms in a single step leads back to the start of frame 1, so the frame
    // changes in between must all be handled within one AdvanceClock call.
    vq::AdvanceClock(5000 + 3000);
    EXPECT_EQ(shown(view), first);
}

TEST_F(MmsPreviewTest, PauseKeepsTheFrameAndItsRemainingTime)
{
    TVqSenderPageView view;
    view.SetTmsFile(twoFrames());
    view.ShowPreview();
    click(&view, u"b_start"_s);
    vq::AdvanceClock(5000 + 1000); // one second into frame 2
    click(&view, u"b_stop"_s);
    EXPECT_TRUE(child<QToolButton>(&view, u"b_start"_s)->isEnabled());
    EXPECT_FALSE(child<QToolButton>(&view, u"b_stop"_s)->isEnabled());
    // A minute on pause must not count. Frame 2 had used 1000 of its 3000 ms, so 2000 ms remain,
    // and after the restart it changes at 1999 + 1.
    vq::AdvanceClock(60000);
    EXPECT_EQ(shown(view).text, u"第二帧"_s);
    click(&view, u"b_start"_s);
    vq::AdvanceClock(1999);
    EXPECT_EQ(shown(view).text, u"第二帧"_s);
    vq::AdvanceClock(1);
    EXPECT_EQ(shown(view).text, u"第一帧"_s);
}

TEST_F(MmsPreviewTest, ANewPackageGetsANewPausedPlayerAndLeavesTheButtons)
{
    TVqSenderPageView view;
    view.SetTmsFile(twoFrames());
    view.ShowPreview();
    click(&view, u"b_start"_s);
    // Loaded while the first player is running. The new player starts paused, but the buttons keep
    // their state, so "b_stop" is still the enabled one and has to be clicked before "b_start" can
    // be.
    view.SetTmsFile(makePackage(folder.file(u"另一个.tms"_s), {{2, Qt::green, u"新"_s}}));
    view.ShowPreview();
    EXPECT_TRUE(view.CxPreview()->Suspended());
    EXPECT_TRUE(child<QToolButton>(&view, u"b_stop"_s)->isEnabled());
    vq::AdvanceClock(20000);
    EXPECT_EQ(shown(view).text, u"第一帧"_s); // nothing new shown while paused
    click(&view, u"b_stop"_s);
    click(&view, u"b_start"_s);
    EXPECT_EQ(shown(view), (Shown{QColor(Qt::green), u"新"_s}));
    // The old package's files are gone from the work folder.
    EXPECT_FALSE(QFile::exists(view.FilePath() + u"2.txt"_s));
}

TEST_F(MmsPreviewTest, ShowsWithoutPlayTimeIdleInsteadOfSpinning)
{
    TVqSenderPageView view;
    writeFile(folder.file(u"无配置.tms"_s), QByteArray()); // no entries at all
    view.SetTmsFile(folder.file(u"无配置.tms"_s));
    view.ShowPreview();
    click(&view, u"b_start"_s);
    // A player that did not wait would never let the clock reach the end.
    vq::AdvanceClock(5 * VqCxPageView::MinimumRoundMsecs);
    // ShownFrame counts from 0, so 9 is the last of the ten frames: the player rests at the end of
    // a round.
    EXPECT_EQ(view.CxPreview()->ShownFrame(), 9);

    makePackage(folder.file(u"零秒.tms"_s), {{0, Qt::red, u"零"_s}});
    view.SetTmsFile(folder.file(u"零秒.tms"_s));
    view.ShowPreview();
    click(&view, u"b_start"_s);
    // The text of frame 1 is shown and replaced within the same instant, because its time is 0
    // too. What stays visible is the empty last frame.
    vq::AdvanceClock(3 * VqCxPageView::MinimumRoundMsecs);
    EXPECT_EQ(shown(view).text, QString()); // frames 2 to 10 are empty and pass as well
}

TEST_F(MmsPreviewTest, PlayTimesBeyondTheTimerRangeAreTheLongestWait)
{
    TVqSenderPageView view;
    // 2147483647 seconds in milliseconds doesn't fit an int. The wait is cut to the largest int,
    // 2147483647 ms or nearly 25 days, so the frame changes then and not at once.
    view.SetTmsFile(makePackage(folder.file(u"长.tms"_s),
                                {{2147483647, QColor(), u"很久"_s}, {-3, QColor(), u"负"_s}, {1, QColor(), u"短"_s}}));
    view.ShowPreview();
    click(&view, u"b_start"_s);
    // Widened to qint64 before the subtraction, so the sum of the clock steps is not worked out in
    // int. One millisecond before the limit the first frame must still be showing.
    vq::AdvanceClock(qint64(std::numeric_limits<int>::max()) - 1);
    EXPECT_EQ(shown(view).text, u"很久"_s);
    vq::AdvanceClock(1); // the negative time passes at once
    EXPECT_EQ(shown(view).text, u"短"_s);
}

TEST_F(MmsPreviewTest, BrokenPackageSaysSoAndPlaysWhatWasUnpacked)
{
    const QByteArray whole = readFile(twoFrames());
    // Cut inside the last entry ("Config.ini"): the frames' files are there,
    // the settings are not, so every frame reads empty.
    writeFile(folder.file(u"断.tms"_s), whole.left(whole.size() - 5));
    TVqSenderPageView view;
    view.SetTmsFile(folder.file(u"断.tms"_s));
    view.ShowPreview();
    const auto boxes = vq::TakeShownMessageBoxes();
    // Exactly one box for the whole package, naming the entry that failed. The entries unpacked
    // before it stay in the work folder.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.contains(u"Config.ini"_s)) << boxes[0].text.toStdString();
    EXPECT_TRUE(QFile::exists(view.FilePath() + u"2.txt"_s));
    EXPECT_FALSE(QFile::exists(view.FilePath() + u"Config.ini"_s));
    click(&view, u"b_start"_s);
    vq::AdvanceClock(5000);
    EXPECT_EQ(shown(view), (Shown{QColor(), QString()}));
}

TEST_F(MmsPreviewTest, AnimatedGifShowsItsFirstPicture)
{
    const QString work = folder.file(u"gifwork/"_s);
    QDir().mkpath(work);
    // The package is put together by hand, so that the picture inside is the GIF file itself and
    // not a bitmap of one colour.
    QFile::copy(testData(u"mms/anim.gif"_s), work + u"1.gif"_s);
    vq::tms::TCxConfig frames;
    frames[0] = {0, 4, {}, u"1.gif"_s, {}};
    vq::tms::SaveConfig(work, frames);
    writeFile(folder.file(u"动图.tms"_s), vq::tms::PackFolder(work, frames));

    TVqSenderPageView view;
    view.SetTmsFile(folder.file(u"动图.tms"_s));
    view.ShowPreview();
    click(&view, u"b_start"_s);
    EXPECT_EQ(shown(view).picture, QColor(Qt::red));
    // Two seconds later the picture is still the first one, so the preview doesn't run the
    // animation.
    vq::AdvanceClock(2000);
    EXPECT_EQ(shown(view).picture, QColor(Qt::red));
}

TEST_F(MmsPreviewTest, EachPreviewHasItsOwnWorkFolder)
{
    TVqSenderPageView a, b;
    EXPECT_NE(a.FilePath(), b.FilePath());
    a.SetTmsFile(twoFrames());
    a.ShowPreview();
    // Showing b clears and fills a work folder while a is still in use. If the two shared one, the
    // files of a would be lost; 2.bmp and the text of frame 1 show that they are not.
    b.SetTmsFile(makePackage(folder.file(u"乙.tms"_s), {{1, QColor(), u"乙"_s}}));
    b.ShowPreview();
    EXPECT_TRUE(QFile::exists(a.FilePath() + u"2.bmp"_s));
    click(&a, u"b_start"_s);
    EXPECT_EQ(shown(a).text, u"第一帧"_s);
}

TEST_F(MmsPreviewTest, AWorkFolderThatCannotBeMadeStaysInsideTheProgramFolder)
{
    const QString package = twoFrames();
    // A plain file takes the name TempView, so no folder can be made below it. The path must still
    // point inside TempView, because the preview clears whatever folder it is given.
    writeFile(folder.file(u"TempView"_s), "a file where the folder should be");
    vq::mms::TVqWorkFolder work;
    // Checked before anything clears it: a folder of no name would be "/".
    ASSERT_TRUE(work.path().startsWith(folder.file(u"TempView/"_s))) << work.path().toStdString();
    ASSERT_FALSE(QFileInfo::exists(work.path()));

    writeFile(folder.file(u"keep.txt"_s), "keep");
    TVqSenderPageView view;
    ASSERT_TRUE(view.FilePath().startsWith(folder.file(u"TempView/"_s)));
    view.SetTmsFile(package);
    view.ShowPreview(); // clears, unpacks and fails to write: says so
    EXPECT_EQ(vq::TakeShownMessageBoxes().size(), 1);
    // Neither the file next to TempView nor TempView itself may be touched by the clearing.
    EXPECT_EQ(readFile(folder.file(u"keep.txt"_s)), QByteArray("keep"));
    EXPECT_EQ(readFile(folder.file(u"TempView"_s)), QByteArray("a file where the folder should be"));
}

TEST_F(MmsPreviewTest, PreviewDialogIsTitledByThePackageAndStartsPaused)
{
    TVqCxPreviewDlg dialog;
    // The path must be set before show(), where the title is taken from the file name without its
    // extension.
    dialog.FTmsPath = twoFrames();
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), u"两帧"_s);
    ASSERT_NE(dialog.PageView(), nullptr);
    EXPECT_EQ(dialog.PageView()->parentWidget()->objectName(), u"p_MainPreview"_s);
    EXPECT_TRUE(dialog.PageView()->CxPreview()->Suspended());
    // Preview would otherwise run a second modal dialog and block the test here; with one already
    // open it comes back without showing anything.
    TVqCxPreviewDlg::Preview(nullptr, dialog.FTmsPath); // one at a time: returns at once
    click(dialog.PageView(), u"b_start"_s);
    EXPECT_EQ(shown(*dialog.PageView()).text, u"第一帧"_s);
}

} // namespace

namespace {

using MmsPreviewScreenshot = MmsPreviewTest;

VQ_SCREENSHOT_TEST(MmsPreviewScreenshot, MmsPreview)
{
    QImage picture(220, 160, QImage::Format_RGB32);
    picture.fill(QColor(30, 110, 190));
    {
        QPainter p(&picture);
        p.setPen(Qt::white);
        p.setFont(QFont(u"WenQuanYi Micro Hei"_s, 40));
        p.drawText(picture.rect(), Qt::AlignCenter, u"中秋"_s);
    }
    const QString work = folder.file(u"shot/"_s);
    QDir().mkpath(work);
    picture.save(work + u"1.jpg"_s, "JPG", 90);
    // The frame's text goes into the package GBK encoded, not as UTF-8.
    writeFile(work + u"1.txt"_s, vq::gbk::encode(u"花好月圆，人月两团圆。祝您中秋快乐！"_s));
    vq::tms::TCxConfig frames;
    frames[0] = {0, 5, {}, u"1.jpg"_s, u"1.txt"_s};
    vq::tms::SaveConfig(work, frames);
    writeFile(folder.file(u"中秋祝福.tms"_s), vq::tms::PackFolder(work, frames));

    TVqCxPreviewDlg dialog;
    dialog.FTmsPath = folder.file(u"中秋祝福.tms"_s);
    dialog.show();
    // A new player is paused and shows nothing, so without this click the screenshot would have an
    // empty frame.
    click(dialog.PageView(), u"b_start"_s);
    screenshot(&dialog, u"mms-preview"_s);
    EXPECT_TRUE(dialog.isVisible());
}

} // namespace
