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
    // Another running copy holds the program folder, or the folder could not
    // be held: nothing ran (the exit code is NotRunExitCode), and the
    // closing steps must not run either (the settings are that copy's).
    bool anotherCopy = false;
    // The program folder's own folders could not be made, so nothing of
    // the folder was read (the exit code is 1): no closing steps either.
    bool folderRefused = false;
};

// A start of the program, as main runs it once the application exists and
// the program folder is known (vq::platform::initProgramFolder): the
// settings read afresh from the folder's files ("vorqline.ini",
// "vqSystem.Dat", the branding), as a new process reads them, whatever a
// run before left in memory; Qt's Chinese texts; the folder claimed (a
// start another copy holds it against says so, on stderr and, with
// `showWindows`, in a box, and runs nothing); the start notice; the
// database engines and the record windows; then, with `showWindows`, the
// main routine, else only the shared data (a start without a screen). The
// closing steps are the caller's (FinishMainRoutine, RunClosingSteps).
MainRoutineResult StartProgram(bool showWindows);

// Takes the program folder first (ProgramCopy.h): when another running copy
// holds it, or it cannot be held, says so and returns at once.
MainRoutineResult RunMainRoutine();

// Makes the program's default locale Chinese (QLocale::setDefault) and
// installs Qt's own Chinese translations ("qtbase_zh_CN.qm" of the Qt
// installation's translations folder), once per application (they go with
// it: a new application installs them anew); the main routine does it
// before its first window. False when the file cannot be read.
bool LoadQtTranslations();

// The closing steps: stop the workers and join them and the let-go threads
// (vq::HoldClosing), waiting at most `waitMs` in all; then save the recent
// user names and the system settings, when asked for the forced power-off,
// and let the program folder go. When something did not end in time,
// nothing of this is done: a line on stderr names what was left running,
// the folder stays held until the process ends, and the result is false.
bool RunClosingSteps(const MainRoutineResult &result, int waitMs = 5000);

// The exit code of a closing that left work running.
inline constexpr int AbandonedExitCode = 4;

// The closing steps, then the exit code for main to return. When something
// was left running the process ends here with AbandonedExitCode, before the
// statics and the application are torn down under it.
int FinishMainRoutine(const MainRoutineResult &result);

} // namespace vq::shell
