// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The screen lock "系统解锁": a window that stays on top and closes only with
// the password of the last login, shown modally by the main window's task
// timer once the user has been idle for the configured minutes. While it
// shows, every other window of the program is under a plain curtain, so none
// of the program's data can be read; the windows are back as they were when
// it is unlocked.

#include <QDialog>
#include <QPointer>

#include <memory>

namespace Ui {
class TFormLock;
}

class TFormLock : public QDialog
{
public:
    explicit TFormLock(QWidget *owner = nullptr);
    ~TFormLock() override;

    // The lock test of the task timer: bAutoLock set, idle at least
    // iLockWaitTime minutes and no lock window showing.
    static bool ShouldLock(qint64 idleMilliseconds);
    // When ShouldLock holds for the program's idle time: ShowLock.
    static bool LockWhenIdle(QWidget *owner);
    // Shows a lock window modally, centred on `owner`'s window, until it is
    // unlocked, then frees it; nothing when one shows already. True when one
    // was shown.
    static bool ShowLock(QWidget *owner);
    // The lock window showing now, or nullptr.
    static TFormLock *Showing();

    // The password that opens the lock: that of the last successful login,
    // kept also when going offline forgets CurrentPassword.
    static void SetUnlockPassword(const QString &password);
    static QString UnlockPassword();

    // Only the unlock button (or Enter) with the right password closes it.
    void done(int result) override;
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void btnUnLockClick();
    // Centred on the window it locks (ShowLock's owner), with whatever frame
    // it has now.
    void CentreOnOwner();

    std::unique_ptr<Ui::TFormLock> ui;
    QPointer<QWidget> FCentreOn;
};
