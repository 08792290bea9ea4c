// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_AboutDlg.h"

#include "DialogLook.h"
#include "ProgramFolder.h"
#include "ui_Base.h"
#include "ui_ui_AboutDlg.h"
#include "ut_Consts.h"
#include "ut_Vorqline.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QScreen>

using namespace Qt::StringLiterals;

// Shows the product texts and an optional picture, filled in anew at each show and with the
// picture dropped at each hide. The home page text is made clickable by an event filter, which
// sends a left-button release on it to CommentsClick; the OK button just accepts the dialog.
TAboutBox::TAboutBox(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::TAboutBox>())
{
    ui->setupUi(this);
    vq::shell::SetFixedDialogLook(this, 438, 309, 12, QColor::fromRgb(DialogColor));
    QFont title = ui->Version->font();
    title.setPixelSize(18);
    title.setBold(true);
    ui->Version->setFont(title);
    ui->Comments->setStyleSheet(u"color: blue; text-decoration: underline;"_s);
    ui->Comments->installEventFilter(this);
    connect(ui->b_Sure, &QPushButton::clicked, this, &QDialog::accept);
}

TAboutBox::~TAboutBox() = default;

void TAboutBox::showEvent(QShowEvent *event)
{
    // Filled before the base class handles the event, so the texts and picture are set by the time
    // the window appears.
    FormShow();
    QDialog::showEvent(event);
    // Centred on the screen, not on the window that opened it.
    if (QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

void TAboutBox::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    FormClose();
}

bool TAboutBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->Comments && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        CommentsClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TAboutBox::FormShow()
{
    ui->Version->setText(AboutTitle);
    ui->Comments->setText(AboutHomepage);
    ui->Copyright->setText(RightsText);
    ui->LabelVersion->setText(u"版本号："_s + SClientVersion);
    QPixmap picture;
    const QString file = vq::platform::nativePath(AppPath + u"images/about.bmp"_s);
    // A picture in memory wins over the file; with neither, the pixmap stays null and its label is
    // hidden.
    if (!AboutBitmapHandle.isNull())
        picture = QPixmap::fromImage(AboutBitmapHandle);
    else if (QFileInfo::exists(file))
        picture.load(file);
    ui->ProgramIcon->setPixmap(picture);
    ui->ProgramIcon->setVisible(!picture.isNull());
}

void TAboutBox::FormClose()
{
    // The branding picture is the program's; the window only shows a copy.
    ui->ProgramIcon->clear();
}

void TAboutBox::CommentsClick()
{
    OpenWithExplorer(HomepageUrl);
}
