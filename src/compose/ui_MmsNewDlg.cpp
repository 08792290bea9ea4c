// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_MmsNewDlg.h"

#include "Gbk.h"
#include "MmsPackageTarget.h"
#include "MmsPicture.h"
#include "PictureBox.h"
#include "ui_Base.h"
#include "ui_MmsGroupsDlg.h"
#include "ui_MmsSrcDlg.h"
#include "ui_SettingTxtDlg.h"
#include "ui_SizeSettingDlg.h"
#include "ui_ui_MmsNewDlg.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpressionValidator>

using namespace Qt::StringLiterals;
using namespace vq::tms;

namespace {
// Edits a message made of numbered frames, each with a picture, a text and a play time. The
// frames' files lie in a work folder and CxConfig holds their names; loading unpacks a package
// there and reads its settings, saving writes the settings and packs the folder. The current frame
// is kept in the page label, so handlers ask GetCurrentFrameIndex. Frame numbers start at 1 in the
// methods, while CxConfig and the widget arrays are indexed from 0.
enum { KindPicture = 0, KindText = 1 };
} // namespace

TVqMmsNewDlg::TVqMmsNewDlg(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::TVqMmsNewDlg>())
{
    ui->setupUi(this);
    FTmsFilePath = FWorkFolder.path();
    ArrImg = {ui->img1, ui->img2, ui->img3, ui->img4, ui->img5, ui->img6, ui->img7, ui->img8, ui->img9, ui->img10};
    ArrTxt = {ui->labTxt1, ui->labTxt2, ui->labTxt3, ui->labTxt4, ui->labTxt5,
              ui->labTxt6, ui->labTxt7, ui->labTxt8, ui->labTxt9, ui->labTxt10};
    for (int i = 0; i < FrameCount; ++i) {
        // The frame number comes from the box's tag at the time of the click, not from the loop
        // index; SelectFrame clamps it.
        ArrImg[i]->OnClick = [this, i] { SelectFrame(ArrImg[i]->property("tag").toInt()); };
        // The marker keeps its room while hidden, so the row does not jump.
        QSizePolicy keep = ArrTxt[i]->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        ArrTxt[i]->setSizePolicy(keep);
        ArrTxt[i]->hide();
    }
    // Digits only, but an empty edit still passes, which is why TakePlaySeconds checks the
    // conversion.
    ui->edt_PlaySeconds->setValidator(
        new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_s), ui->edt_PlaySeconds));

    connect(ui->b_New, &QPushButton::clicked, this, ShowingErrors([this] { b_NewClick(); }));
    connect(ui->b_Open, &QPushButton::clicked, this, ShowingErrors([this] { b_OpenClick(); }));
    connect(ui->b_save, &QPushButton::clicked, this, ShowingErrors([this] { b_saveClick(); }));
    connect(ui->b_SaveAs, &QPushButton::clicked, this, ShowingErrors([this] { b_SaveAsClick(); }));
    connect(ui->b_Settings, &QPushButton::clicked, this, [this] { b_SettingsClick(); });
    connect(ui->b_SaveAndQuit, &QPushButton::clicked, this, ShowingErrors([this] { b_SaveAndQuitClick(); }));
    connect(ui->b_Cancel, &QPushButton::clicked, this, [this] { b_CancelClick(); });
    connect(ui->b_SettingPic, &QPushButton::clicked, this, ShowingErrors([this] { b_SettingPicClick(); }));
    connect(ui->b_SettingTxt, &QPushButton::clicked, this, ShowingErrors([this] { b_SettingTxtClick(); }));
    connect(ui->b_DeletePic, &QPushButton::clicked, this, [this] {
        DelFrameFile(GetCurrentFrameIndex(), KindPicture);
        UpdateSizeLabels();
    });
    connect(ui->b_DeleteTxt, &QPushButton::clicked, this, [this] {
        DelFrameFile(GetCurrentFrameIndex(), KindText);
        UpdateSizeLabels();
    });
    connect(ui->edt_PlaySeconds, &QLineEdit::textChanged, this, [this] { edt_PlaySecondsChange(); });
    // Only the bar's own moves arrive here, as edt_PlaySecondsChange blocks its signals while
    // setting it. Otherwise a typed 90 on a bar ending at 60 would be rewritten to 60.
    connect(ui->UP, &QScrollBar::valueChanged, this, [this](int value) {
        if (ui->edt_PlaySeconds->text() != QString::number(value))
            ui->edt_PlaySeconds->setText(QString::number(value));
    });

    ClearTemp();
    ReadPictureSize();
    FEditorPath.clear();
    UpdateSizeLabels();
}

TVqMmsNewDlg::~TVqMmsNewDlg() = default;

// Joins without a separator, so FTmsFilePath has to end in one.
QString TVqMmsNewDlg::FramePath(const QString &name) const
{
    return FTmsFilePath + name;
}

void TVqMmsNewDlg::ReadPictureSize()
{
    const QSize size = vq::mms::ReadPictureSize();
    FPicWidth = size.width();
    FPicHeight = size.height();
}

int TVqMmsNewDlg::GetCurrentFrameIndex() const
{
    // A label that is no number reads as 0 and gives frame 1, so callers can index with the result
    // minus 1.
    return std::clamp(ui->labPage->text().toInt(), 1, FrameCount);
}

// ---------------------------------------------------------------------------
// Frames and their files

void TVqMmsNewDlg::AddFileToFrame(const QString &fileName, int frame, int kind)
{
    TCxFile &f = CxConfig[frame - 1];
    (kind == KindPicture ? f.cxPicFileName : f.cxTxtFileName) = fileName;
    // The play time is stored along with either kind of file, so callers run TakePlaySeconds first
    // to bring FPlaySeconds up to date with the edit.
    f.cxPlaySeconds = FPlaySeconds;
}

// FPlaySeconds keeps its last good value when the edit is empty or beyond an int, such as
// "99999999999". The result tells the caller whether the edit was taken.
bool TVqMmsNewDlg::TakePlaySeconds()
{
    bool ok = false;
    const int seconds = ui->edt_PlaySeconds->text().toInt(&ok);
    if (ok)
        FPlaySeconds = seconds;
    return ok;
}

void TVqMmsNewDlg::AddPlayseconds(int frame)
{
    // An emptied edit (or one past any count) is no play time: the frame
    // keeps the one it has rather than turning into a frame that never shows.
    if (TakePlaySeconds())
        CxConfig[frame - 1].cxPlaySeconds = FPlaySeconds;
}

void TVqMmsNewDlg::edt_PlaySecondsChange()
{
    // Runs on each change of the text, so the play time reaches CxConfig without a separate
    // confirm step.
    AddPlayseconds(GetCurrentFrameIndex());
    const QSignalBlocker block(ui->UP);
    ui->UP->setValue(std::clamp(FPlaySeconds, ui->UP->minimum(), ui->UP->maximum()));
}

void TVqMmsNewDlg::DelFrameFile(int frame, int kind)
{
    TCxFile &f = CxConfig[frame - 1];
    QString &name = kind == KindPicture ? f.cxPicFileName : f.cxTxtFileName;
    if (!name.isEmpty())
        QFile::remove(FramePath(name));
    if (kind == KindPicture) {
        // SetCurFrameShow empties only the large preview when a picture is gone, so the frame's
        // own thumbnail, like the text marker below, has to be reset here.
        ArrImg[frame - 1]->Clear();
        ui->img_Preview->Clear();
    } else {
        ArrTxt[frame - 1]->hide();
    }
    // This is a reference into CxConfig: it is cleared after the file is removed, since the path
    // is built from it, and before the redraw, which reads it.
    name.clear();
    SetCurFrameShow(frame);
}

void TVqMmsNewDlg::SetFrameText(const QString &text, int frame)
{
    // Frame 3 writes "3.txt" in GBK, the encoding SetCurFrameShow decodes. A failed write leaves
    // as an ETmsError for the caller to show.
    SaveWholeFile(FramePath(QString::number(frame) + u".txt"_s), vq::gbk::encode(text));
}

// Draws from the files in the work folder rather than from kept copies, so callers store the file
// and its name in CxConfig before calling it.
void TVqMmsNewDlg::SetCurFrameShow(int frame)
{
    const TCxFile &f = CxConfig[frame - 1];
    const QString picture = f.cxPicFileName.isEmpty() ? QString() : FramePath(f.cxPicFileName);
    if (!picture.isEmpty() && QFileInfo::exists(picture)) {
        const QImage image = vq::mms::LoadPicture(picture);
        ui->img_Preview->SetPicture(image);
        ArrImg[frame - 1]->SetPicture(image);
    } else {
        ui->img_Preview->Clear();
    }
    const QString text = f.cxTxtFileName.isEmpty() ? QString() : FramePath(f.cxTxtFileName);
    QFile file(text);
    if (!text.isEmpty() && file.open(QIODevice::ReadOnly)) {
        ui->m_Preview->setPlainText(vq::gbk::decode(file.readAll()));
        ArrTxt[frame - 1]->show();
    } else {
        ui->m_Preview->clear();
    }
}

void TVqMmsNewDlg::SetCurFramePlaySeconds(int frame)
{
    const int seconds = CxConfig[frame - 1].cxPlaySeconds;
    // A frame without a play time is shown with 5 seconds and also takes that value through the
    // change handler. Going from a frame showing 5 to one holding 0 leaves the text equal, and
    // setText would then emit no textChanged.
    const QString shown = seconds <= 0 ? u"5"_s : QString::number(seconds);
    if (ui->edt_PlaySeconds->text() == shown)
        edt_PlaySecondsChange(); // the frame takes the shown value also when the text stays
    else
        ui->edt_PlaySeconds->setText(shown);
}

// A named file that does not exist adds 0.
qint64 TVqMmsNewDlg::GetCurFrameSize(int frame) const
{
    const TCxFile &f = CxConfig[frame - 1];
    qint64 size = 0;
    for (const QString &name : {f.cxPicFileName, f.cxTxtFileName}) {
        if (!name.isEmpty())
            size += QFileInfo(FramePath(name)).size();
    }
    return size;
}

qint64 TVqMmsNewDlg::GetMMSSize(const QString &folder)
{
    qint64 size = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        size += it.nextFileInfo().size();
    return size;
}

void TVqMmsNewDlg::UpdateSizeLabels()
{
    // Covers the whole work folder, subfolders and hidden files included, so it can exceed the sum
    // of the frames; 1536 bytes show as 1.50 KB.
    ui->labCxSize->setText(QString::asprintf("%0.2f KB ", double(GetMMSSize(FTmsFilePath)) / 1024));
    ui->labCxCurrentSize->setText(
        QString::asprintf("%0.2f KB", double(GetCurFrameSize(GetCurrentFrameIndex())) / 1024));
}

// Widgets, CxConfig and work folder are reset together, so that no name in CxConfig outlives its
// file. The message name and the current page stay as they are.
void TVqMmsNewDlg::ClearTemp()
{
    for (int i = 0; i < FrameCount; ++i) {
        ArrImg[i]->Clear();
        ArrTxt[i]->hide();
    }
    CxConfig = TCxConfig{};
    ui->img_Preview->Clear();
    ui->m_Preview->clear();
    FWorkFolder.Clear();
}

void TVqMmsNewDlg::ShowEditState()
{
    for (int i = 0; i < FrameCount; ++i) {
        const TCxFile &f = CxConfig[i];
        if (f.cxPicFileName.isEmpty())
            continue;
        ArrImg[i]->SetPicture(vq::mms::LoadPicture(FramePath(f.cxPicFileName)));
        ArrTxt[i]->setVisible(!f.cxTxtFileName.isEmpty() && QFileInfo::exists(FramePath(f.cxTxtFileName)));
    }
}

void TVqMmsNewDlg::SelectFrame(int frame)
{
    frame = std::clamp(frame, 1, FrameCount);
    // The label has to change first: SetCurFramePlaySeconds triggers edt_PlaySecondsChange, which
    // writes to the frame the label names. In another order the new frame's seconds would
    // overwrite those of the frame being left.
    ui->labPage->setText(QString::number(frame));
    ui->PageControl1->setCurrentIndex(frame - 1);
    SetCurFrameShow(frame);
    SetCurFramePlaySeconds(frame);
    UpdateSizeLabels();
}

// ---------------------------------------------------------------------------
// Packages

void TVqMmsNewDlg::SplitFiles(const QString &package, const QString &folder)
{
    UnpackFile(package, folder);
}

void TVqMmsNewDlg::ReadConfig()
{
    CxConfig = vq::tms::ReadConfig(FTmsFilePath);
}

void TVqMmsNewDlg::SaveConfig()
{
    vq::tms::SaveConfig(FTmsFilePath, CxConfig);
}

void TVqMmsNewDlg::LoadPackage(const QString &package)
{
    // Emptied before unpacking, or files of the previous message would mix with the new ones and
    // count in its size.
    ClearTemp();
    ui->edt_CxName->setText(vq::mms::PackageTitle(package));
    try {
        SplitFiles(package, FTmsFilePath);
    } catch (const ETmsError &) {
        // What was unpacked is shown.
    }
    // The settings come out of the package, so they can be read only after unpacking; the
    // thumbnails and the selected frame then follow from CxConfig.
    ReadConfig();
    ShowEditState();
    SelectFrame(GetCurrentFrameIndex());
}

void TVqMmsNewDlg::Editor()
{
    LoadPackage(FEditorPath);
}

// Returns the package bytes, or empty when there is nothing to write; callers stop on empty.
// SaveConfig comes first because the settings file is packed with the frames.
QByteArray TVqMmsNewDlg::PackFrames()
{
    try {
        SaveConfig();
        UpdateSizeLabels(); // the work folder now holds the settings too
        if (!QFileInfo::exists(FramePath(ConfigFileName.toString())))
            return {};
        return PackFolder(FTmsFilePath, CxConfig);
    } catch (const ETmsError &e) {
        ShowInfoBox(e.message());
        return {};
    }
}

// Gives the trimmed name, or empty after telling the user why it was refused, so callers just
// return on empty.
QString TVqMmsNewDlg::CheckedName()
{
    const QString name = ui->edt_CxName->text().trimmed();
    if (name.isEmpty()) {
        ShowInfoBox(u"请输入彩信名称！"_s);
        return {};
    }
    if (!IsPlainFileName(name)) {
        ShowInfoBox(u"彩信名称不能含有 / \\ : 等字符！"_s);
        return {};
    }
    return name;
}

// Turns a write error into a message box and false, which lets callers keep their state unchanged
// on failure.
bool TVqMmsNewDlg::WritePackage(const QByteArray &bytes, const QString &path)
{
    try {
        SaveWholeFile(path, bytes);
        return true;
    } catch (const ETmsError &e) {
        ShowInfoBox(e.message());
        return false;
    }
}

// Returns the path written, or empty when any step failed. The name is checked before the packing
// work, and FCxTitle changes only after the file is written.
QString TVqMmsNewDlg::SaveToDatedFolder()
{
    const QString name = CheckedName();
    if (name.isEmpty())
        return {};
    const QByteArray bytes = PackFrames();
    if (bytes.isEmpty())
        return {};
    const QString path = vq::mms::DatedSaveFolder() + name + u".tms"_s;
    if (!WritePackage(bytes, path))
        return {};
    FCxTitle = name;
    ShowInfoBox(u"保存成功！另存为可以保存到彩信库！"_s);
    return path;
}

void TVqMmsNewDlg::b_saveClick()
{
    SaveToDatedFolder();
}

void TVqMmsNewDlg::b_SaveAndQuitClick()
{
    const QString path = SaveToDatedFolder();
    if (path.isEmpty())
        return;
    // The receiving page may be absent, and then the editor just closes. The last argument is true
    // when the save went over the package that was opened, with "A.tms" and "a.tms" counting as
    // the same path.
    if (auto *page = vq::mms::MmsPackageTarget())
        page->SetMmsPackage(path, FCxTitle, path.compare(FEditorPath, Qt::CaseInsensitive) == 0);
    RequestClose();
}

void TVqMmsNewDlg::b_SaveAsClick()
{
    if (TVqMmsGroupsDlg::Instance())
        return;
    // Packed before the dialog opens, so the user is not asked for a group when packing fails.
    const QByteArray bytes = PackFrames();
    if (bytes.isEmpty())
        return;
    TVqMmsGroupsDlg dialog(this);
    dialog.SetName(ui->edt_CxName->text().trimmed());
    dialog.SetGroup(SaveAsGroup);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (!WritePackage(bytes, dialog.FPath + dialog.FName + u".tms"_s))
        return;
    FCxTitle = ui->edt_CxName->text().trimmed();
    ShowInfoBox(u"彩信另存到彩信库成功！"_s);
}

// ---------------------------------------------------------------------------
// Commands

void TVqMmsNewDlg::b_NewClick()
{
    ClearTemp();
    SelectFrame(GetCurrentFrameIndex());
}

void TVqMmsNewDlg::b_OpenClick()
{
    QString path, subject;
    if (!TVqMmsSrcDlg::Pick(this, &path, &subject))
        return; // the frames stay as they are
    LoadPackage(path);
}

QString TVqMmsNewDlg::PicDeal(const QString &source, const QString &folder)
{
    return vq::mms::PicDeal(source, folder, GetCurrentFrameIndex(), QSize(FPicWidth, FPicHeight));
}

void TVqMmsNewDlg::b_SettingPicClick()
{
    const QString source = vq::GetOpenFileName(this, u"选择图片文件"_s, QString(),
                                               u"图片 (*.jpg *.jpeg *.gif *.bmp)"_s);
    if (source.isEmpty())
        return;
    if (!vq::mms::IsFramePictureName(source)) {
        ShowInfoBox(u"不能使用图片文件 \"%1\"：彩信图片只能是 JPG、GIF 或 BMP 格式！"_s.arg(
            QDir::toNativeSeparators(source)));
        return;
    }
    // Read again just before use, because PicDeal passes FPicWidth and FPicHeight on for the new
    // picture.
    ReadPictureSize();
    const int frame = GetCurrentFrameIndex();
    QString name;
    try {
        name = PicDeal(source, FTmsFilePath);
    } catch (const ETmsError &e) {
        ShowInfoBox(e.message());
        return;
    }
    if (name.isEmpty()) {
        ShowInfoBox(u"无法读取图片文件 \"%1\"！"_s.arg(QDir::toNativeSeparators(source)));
        return;
    }
    const QString old = CxConfig[frame - 1].cxPicFileName;
    // The old file goes only after the new one was made, so a failed choice keeps the frame's
    // picture. With equal names the new file already lies at that path, and removing it would lose
    // the new picture.
    if (!old.isEmpty() && old != name)
        QFile::remove(FramePath(old)); // a picture of another type goes
    TakePlaySeconds();
    AddFileToFrame(name, frame, KindPicture);
    SetCurFrameShow(frame);
    UpdateSizeLabels();
}

void TVqMmsNewDlg::b_SettingTxtClick()
{
    if (TVqSettingTxtDlg::Instance())
        return;
    TVqSettingTxtDlg dialog(this);
    dialog.SetText(ui->m_Preview->toPlainText());
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString text = dialog.Text();
    // An emptied text changes nothing; taking a text off a frame is done by b_DeleteTxt.
    if (text.isEmpty())
        return;
    const int frame = GetCurrentFrameIndex();
    try {
        SetFrameText(text, frame);
    } catch (const ETmsError &e) {
        ShowInfoBox(e.message());
        return;
    }
    // Has to precede AddFileToFrame, which copies FPlaySeconds into the frame.
    TakePlaySeconds();
    AddFileToFrame(QString::number(frame) + u".txt"_s, frame, KindText);
    SetCurFrameShow(frame);
    UpdateSizeLabels();
}

void TVqMmsNewDlg::b_SettingsClick()
{
    if (TVqSizeSettingDlg::Instance())
        return;
    TVqSizeSettingDlg dialog(this);
    dialog.exec();
    // Done however the dialog ended, so the fields match the stored setting.
    ReadPictureSize();
}

void TVqMmsNewDlg::b_CancelClick()
{
    RequestClose();
}

void TVqMmsNewDlg::RequestClose()
{
    // Set before the callback, as the dialog around the frame closes only when it finds this true.
    // Cancel and save-and-quit both end here.
    ModalResult = true;
    if (OnCloseRequest)
        OnCloseRequest();
}
