// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_SenderPageView.h"

#include "Gbk.h"
#include "MmsPicture.h"
#include "PictureBox.h"
#include "ui_ui_SenderPageView.h"

#include <QFile>
#include <QStyle>

#include <limits>

using namespace Qt::StringLiterals;
using namespace vq::tms;

// ---------------------------------------------------------------------------
// VqCxPageView

VqCxPageView::VqCxPageView(const TCxConfig &frames, TVqPictureBox *image, const QString &folder,
                           QPlainTextEdit *memo)
    : FCxConfigRec(frames), FImgPreview(image), FmPreview(memo), FTmsPath(folder), FTimer([this] { Step(); })
{
}

// Does nothing while playing, so a second call cannot restart the shown frame's time. The first
// call finds FRemaining at -1 and steps to frame 0; later ones wait out what Suspend saved: a
// 5-second frame paused after 2 seconds stays about 3 more.
void VqCxPageView::Resume()
{
    if (!FSuspended)
        return;
    FSuspended = false;
    if (FRemaining < 0)
        Step();
    else
        FTimer.Start(FRemaining);
}

void VqCxPageView::Suspend()
{
    if (FSuspended)
        return;
    FSuspended = true;
    // Read before Stop, while the timer still knows its rest. With no timer running the rest is 0,
    // and Resume then goes on to the next frame without a wait.
    FRemaining = FTimer.IsActive() ? FTimer.RemainingMsecs() : 0;
    FTimer.Stop();
}

// Runs from Resume and then from the timer, which it starts again on both ways out, so the show
// goes round until Suspend. With play times 0, 3, 0, frame 0 is shown and passed, frame 1 stays 3
// seconds and FNext is left at 2.
void VqCxPageView::Step()
{
    // Frames of no play time pass at once; the first with one is shown for
    // that long.
    for (int passed = 0; passed < FrameCount; ++passed) {
        const int index = FNext;
        FNext = (FNext + 1) % FrameCount;
        ShowFrame(index);
        const int seconds = FCxConfigRec[index].cxPlaySeconds;
        if (seconds > 0) {
            FRemaining = 0;
            // Multiplied in 64 bits and capped: 2147484 seconds would be 2147484000 ms, just over
            // what an int holds.
            FTimer.Start(int(std::min<qint64>(qint64(seconds) * 1000, std::numeric_limits<int>::max())));
            return;
        }
    }
    // Reached when a whole round had no play time; FNext is then back where this step began.
    FRemaining = 0;
    FTimer.Start(MinimumRoundMsecs);
}

void VqCxPageView::ShowFrame(int index)
{
    FShown = index;
    const TCxFile &frame = FCxConfigRec[index];
    // Joined without a separator, so FTmsPath must end in '/'.
    const QString picture = frame.cxPicFileName.isEmpty() ? QString() : FTmsPath + frame.cxPicFileName;
    if (!picture.isEmpty() && QFile::exists(picture))
        FImgPreview->SetPicture(vq::mms::LoadPicture(picture)); // a GIF shows its first picture
    else
        FImgPreview->Clear();
    QFile text(frame.cxTxtFileName.isEmpty() ? QString() : FTmsPath + frame.cxTxtFileName);
    // A frame without a readable text empties the box, else the previous frame's words would stand
    // beside this picture.
    if (!frame.cxTxtFileName.isEmpty() && text.open(QIODevice::ReadOnly))
        FmPreview->setPlainText(vq::gbk::decode(text.readAll()));
    else
        FmPreview->clear();
}

// ---------------------------------------------------------------------------
// TVqSenderPageView

TVqSenderPageView::TVqSenderPageView(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::TVqSenderPageView>())
{
    ui->setupUi(this);
    ui->b_start->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    ui->b_stop->setIcon(style()->standardIcon(QStyle::SP_MediaPause));
    connect(ui->b_start, &QToolButton::clicked, this, [this] { b_startClick(); });
    connect(ui->b_stop, &QToolButton::clicked, this, [this] { b_stopClick(); });
}

// Defined here, where the Ui class is complete, as the unique_ptr needs to delete it.
TVqSenderPageView::~TVqSenderPageView() = default;

void TVqSenderPageView::SplitFiles(const QString &package, const QString &folder)
{
    UnpackFile(package, folder);
}

void TVqSenderPageView::ReadConfig()
{
    FCxConfig = vq::tms::ReadConfig(FilePath());
}

void TVqSenderPageView::ShowPreview()
{
    FCxPreview.reset(); // the old player stops before its files go
    FWorkFolder.Clear();
    // What of the package unpacks plays; what the send would refuse (a
    // file that is no package, a frame that lacks its picture) is said now,
    // when the package is chosen.
    try {
        SplitFiles(FTmsFileName, FilePath());
        // Skipped when unpacking throws, so one package gives at most one message.
        CheckPackageFile(FTmsFileName);
    } catch (const ETmsError &e) {
        ShowInfoBox(e.message());
    }
    // Outside the try, so a refused package still gets a player for what was unpacked.
    ReadConfig();
    FCxPreview = std::make_unique<VqCxPageView>(FCxConfig, ui->img_Preview, FilePath(), ui->m_Preview);
}

int TVqSenderPageView::CheckThreadStat() const
{
    return FCxPreview ? 1 : 3; // a player lives until it is replaced or the preview goes
}

void TVqSenderPageView::b_startClick()
{
    if (FCxPreview)
        FCxPreview->Resume();
    SetPlaying(true);
}

void TVqSenderPageView::b_stopClick()
{
    if (FCxPreview)
        FCxPreview->Suspend();
    SetPlaying(false);
}

void TVqSenderPageView::SetPlaying(bool playing)
{
    ui->b_stop->setEnabled(playing);
    ui->b_start->setEnabled(!playing);
}

void TVqSenderPageView::SetPictureHeight(int height)
{
    ui->img_Preview->setMinimumHeight(height);
    // Equal limits fix the height, while the width stays with the layout.
    ui->img_Preview->setMaximumHeight(height);
}

void TVqSenderPageView::ShowPicture(const QString &file)
{
    ui->img_Preview->SetPicture(vq::mms::LoadPicture(file));
    ui->m_Preview->clear();
}
