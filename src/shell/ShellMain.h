// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's main routine after the units' start-up steps: the shared
// image lists, the main window (login and after-login work run inside its
// creation), the download window, the splash and the message loop.

namespace vq::shell {

struct MainRoutineResult
{
    int exitCode = 0;
    // The window's closing asked for the power-off; run it after the
    // closing steps have saved the settings.
    bool powerOff = false;
};

MainRoutineResult RunMainRoutine();

} // namespace vq::shell
