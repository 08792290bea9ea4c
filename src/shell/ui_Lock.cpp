// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_Lock.h"

#include "DialogLook.h"
#include "ui_Base.h"
#include "ui_ui_Lock.h"
#include "ut_Vorqline.h"

#include <QApplication>
#include <QPointer>
#include <QStyle>

using namespace Qt::StringLiterals;

namespace {

QPointer<TFormLock> g_showing;
vq::SharedText g_unlockPassword;

} // namespace

TFormLock::TFormLock(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::TFormLock>())
{
    ui->setupUi(this);
    vq::shell::SetFixedDialogLook(this, 277, 152, 12, QColor(213, 222, 242), Qt::WindowStaysOnTopHint);
    QPalette white = ui->Panel1->palette();
    white.setColor(QPalette::Window, Qt::white);
    ui->Panel1->setPalette(white);
    const QIcon icon = QIcon::fromTheme(u"system-lock-screen"_s, style()->standardIcon(QStyle::SP_MessageBoxWarning));
    ui->Image1->setPixmap(icon.pixmap(33, 33));
    connect(ui->btnUnLock, &QPushButton::clicked, this, &TFormLock::btnUnLockClick);
    connect(ui->edtPass, &QLineEdit::returnPressed, this, &TFormLock::btnUnLockClick);
}

TFormLock::~TFormLock() = default;

void TFormLock::SetUnlockPassword(const QString &password)
{
    g_unlockPassword = password;
}

QString TFormLock::UnlockPassword()
{
    // Before any login there is no other password than the current one.
    const QString last = g_unlockPassword();
    return last.isEmpty() ? CurrentPassword() : last;
}

TFormLock *TFormLock::Showing()
{
    return g_showing.data();
}

bool TFormLock::ShouldLock(qint64 idleMilliseconds)
{
    return SystemConfig.bAutoLock && idleMilliseconds >= qint64(SystemConfig.iLockWaitTime) * 60000 && !g_showing;
}

bool TFormLock::LockWhenIdle(QWidget *owner)
{
    return ShouldLock(IdleMilliseconds()) && ShowLock(owner);
}

bool TFormLock::ShowLock(QWidget *owner)
{
    if (g_showing)
        return false;
    TFormLock lock(owner);
    g_showing = &lock;
    lock.exec();
    g_showing = nullptr;
    return true;
}

void TFormLock::btnUnLockClick()
{
    done(Accepted);
}

void TFormLock::done(int result)
{
    if (result != Accepted)
        return; // the close button, Alt+F4 and Escape leave it locked
    if (ui->edtPass->text() != UnlockPassword()) {
        ShowInfoBox(u"密码错误!"_s, vq::ApplicationTitle());
        ui->edtPass->clear();
        ui->edtPass->setFocus();
        return;
    }
    QDialog::done(Accepted);
}

void TFormLock::reject()
{
    // Refused: only the password opens the lock.
}
