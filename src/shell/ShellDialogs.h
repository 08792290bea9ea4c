// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The shell's small windows as the main window opens them: the login dialog,
// the screen lock, the about box and the notification pop-up. The main
// window reaches them only through these calls.

#include <QString>

#include <memory>

class QWidget;

namespace vq::shell {

// Shows the login dialog modally (owner may be null) and frees it. Accepted
// after a successful login ("联机") or offline use ("脱机"; ConnectState
// tells which), Rejected otherwise.
int ExecLoginDialog(QWidget *owner);

// The screen lock (top-most; only the current password opens it).
void ShowLock();
// The about box, modal.
void ShowAbout(QWidget *owner);

// One notification as the main window asks for it.
struct PopUpInfo
{
    QString title;
    QString text;
    int timeOut = 10; // seconds
    int width = 200;
    int height = 130;
    unsigned color1 = 16764057; // gradient colours, 0x00BBGGRR
    unsigned color2 = 16777215;
    QString backgroundFile;
};

// The notification component the main window owns (FNotifier).
class INotifier
{
public:
    virtual ~INotifier() = default;
    // False when the stack has no room left.
    virtual bool ShowPopUp(const PopUpInfo &info) = 0;
};
std::unique_ptr<INotifier> CreateNotifier();

} // namespace vq::shell
