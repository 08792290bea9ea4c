// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace vq::shell {

// Registers the contact import and phrase windows with the main window's
// commands, the address book and the SMS page. Called once before the main
// window is made; calling it again changes nothing.
void RegisterRecordWindows();

} // namespace vq::shell
