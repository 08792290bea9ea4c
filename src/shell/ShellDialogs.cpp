// SPDX-License-Identifier: GPL-3.0-or-later
#include "ShellDialogs.h"

#include <QDialog>

namespace vq::shell {

namespace {

// Until the windows of the login, lock, about box and pop-up are in place:
// the start-up dialog answers Cancel (the program ends) and the rest show
// nothing.
class NotifierStandIn : public INotifier
{
public:
    bool ShowPopUp(const PopUpInfo &) override { return true; }
};

} // namespace

int ExecLoginDialog(QWidget *)
{
    return QDialog::Rejected;
}

void ShowLock() {}

void ShowAbout(QWidget *) {}

std::unique_ptr<INotifier> CreateNotifier()
{
    return std::make_unique<NotifierStandIn>();
}

} // namespace vq::shell
