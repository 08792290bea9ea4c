// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The MMS editor frame: ten frames of picture, text and play time kept as
// loose files in a work folder of its own, packed into a ".tms" package on
// save (see TmsPackage.h).

#include "MmsFolders.h"
#include "TmsPackage.h"

#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QLabel;
class TVqPictureBox;

namespace Ui {
class TVqMmsNewDlg;
}

class TVqMmsNewDlg : public QWidget
{
public:
    explicit TVqMmsNewDlg(QWidget *parent = nullptr);
    ~TVqMmsNewDlg() override;

    QString TmsFilePath() const { return FTmsFilePath; }
    int PicWidth() const { return FPicWidth; }
    int PicHeight() const { return FPicHeight; }
    QString CxTitle() const { return FCxTitle; }
    int PlaySeconds() const { return FPlaySeconds; }
    QString EditorPath() const { return FEditorPath; }
    void SetEditorPath(const QString &path) { FEditorPath = path; }
    bool IsEditor() const { return FIsEditor; }
    void SetIsEditor(bool edit) { FIsEditor = edit; }
    int CurFrameIndex() const { return GetCurrentFrameIndex(); }
    const vq::tms::TCxConfig &Frames() const { return CxConfig; }
    bool ModalResult = false;
    // The repository group "另存为" offers first; empty: the first group.
    QString SaveAsGroup;
    // Asked when the editor wants its dialog closed.
    std::function<void()> OnCloseRequest;

    // Loads EditorPath.
    void Editor();
    // Unpacks a package into a folder; a broken package throws after the
    // entries before the break are written.
    void SplitFiles(const QString &package, const QString &folder);
    void ReadConfig();
    void SaveConfig();
    QString PicDeal(const QString &source, const QString &folder);
    void ClearTemp();
    void AddFileToFrame(const QString &fileName, int frame, int kind);
    void AddPlayseconds(int frame);
    void DelFrameFile(int frame, int kind);
    int GetCurrentFrameIndex() const;
    qint64 GetCurFrameSize(int frame) const;
    static qint64 GetMMSSize(const QString &folder);
    void SetCurFrameShow(int frame);
    void SetCurFramePlaySeconds(int frame);
    void SetFrameText(const QString &text, int frame);
    void ShowEditState();
    // Makes `frame` (1 to 10) the current frame, as a click on its thumbnail.
    void SelectFrame(int frame);

private:
    void b_NewClick();
    void b_OpenClick();
    void b_saveClick();
    void b_SaveAsClick();
    void b_SaveAndQuitClick();
    void b_SettingsClick();
    void b_SettingPicClick();
    void b_SettingTxtClick();
    void b_CancelClick();
    void edt_PlaySecondsChange();
    // FPlaySeconds := the play-time edit when it holds a number; false when not.
    bool TakePlaySeconds();
    void ReadPictureSize();
    void UpdateSizeLabels();
    void LoadPackage(const QString &package);
    // The package of the work folder; empty when no frame has content.
    // A file that can't be read shows its error and gives nothing.
    QByteArray PackFrames();
    // The trimmed name field when it is a usable package name; otherwise
    // says why and gives an empty string.
    QString CheckedName();
    bool WritePackage(const QByteArray &bytes, const QString &path);
    // "保存": the package into the dated folder; its path, or empty when
    // nothing was saved.
    QString SaveToDatedFolder();
    void RequestClose();
    QString FramePath(const QString &name) const;

    std::unique_ptr<Ui::TVqMmsNewDlg> ui;
    vq::mms::TVqWorkFolder FWorkFolder;
    QString FTmsFilePath;
    int FPicHeight = 160;
    int FPicWidth = 220;
    QString FCxTitle;
    int FPlaySeconds = 5;
    QString FEditorPath;
    bool FIsEditor = false;
    std::array<TVqPictureBox *, vq::tms::FrameCount> ArrImg{};
    std::array<QLabel *, vq::tms::FrameCount> ArrTxt{};
    vq::tms::TCxConfig CxConfig;
};
