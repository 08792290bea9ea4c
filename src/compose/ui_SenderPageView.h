// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The MMS preview: a package unpacked into a work folder of its own and
// played frame by frame for the frames' play times, round after round. The
// player runs on the windows' clock (ui_Base's TUITimer) on the main thread:
// it only shows files and waits, so it needs no thread of its own.

#include "MmsFolders.h"
#include "TmsPackage.h"
#include "ui_Base.h"

#include <QWidget>

#include <memory>

class QPlainTextEdit;
class TVqPictureBox;

namespace Ui {
class TVqSenderPageView;
}

// The player of one preview. Made paused; Resume plays, Suspend holds the
// shown frame and the rest of its time.
class VqCxPageView
{
public:
    // A round in which no frame has a play time waits this long before the
    // next one, so an empty show idles instead of spinning.
    static constexpr int MinimumRoundMsecs = 1000;

    VqCxPageView(const vq::tms::TCxConfig &frames, TVqPictureBox *image, const QString &folder,
                 QPlainTextEdit *memo);

    void Resume();
    void Suspend();
    bool Suspended() const { return FSuspended; }
    // The frame index (0 to 9) shown last; -1 before the first.
    int ShownFrame() const { return FShown; }

private:
    void Step();
    void ShowFrame(int index);

    vq::tms::TCxConfig FCxConfigRec;
    TVqPictureBox *FImgPreview;
    QPlainTextEdit *FmPreview;
    QString FTmsPath;
    vq::TUITimer FTimer;
    bool FSuspended = true;
    int FNext = 0;       // the frame the next step shows
    int FShown = -1;
    int FRemaining = -1; // of the shown frame while paused; -1: not started
};

class TVqSenderPageView : public QWidget
{
public:
    explicit TVqSenderPageView(QWidget *parent = nullptr);
    ~TVqSenderPageView() override;

    QString TmsFile() const { return FTmsFileName; }
    void SetTmsFile(const QString &path) { FTmsFileName = path; }
    // The work folder, with a trailing '/'.
    QString FilePath() const { return FWorkFolder.path(); }

    // Shows TmsFile: unpacks it afresh and makes a new, paused player. A
    // broken package shows its error and plays what was unpacked.
    void ShowPreview();
    void SplitFiles(const QString &package, const QString &folder);
    void ReadConfig();
    // 3 without a player, 1 with one (playing or paused).
    int CheckThreadStat() const;
    VqCxPageView *CxPreview() const { return FCxPreview.get(); }
    const vq::tms::TCxConfig &Frames() const { return FCxConfig; }

    // For the sending page: the picture box's height, a still picture with
    // no text (the page's sample pictures), the play buttons' state.
    void SetPictureHeight(int height);
    void ShowPicture(const QString &file);
    void SetPlaying(bool playing);

private:
    void b_startClick();
    void b_stopClick();

    std::unique_ptr<Ui::TVqSenderPageView> ui;
    vq::mms::TVqWorkFolder FWorkFolder;
    QString FTmsFileName;
    vq::tms::TCxConfig FCxConfig;
    std::unique_ptr<VqCxPageView> FCxPreview;
};
