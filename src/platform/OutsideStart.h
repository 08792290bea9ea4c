// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

// The stand-in for the shell's "execute": everything the program starts
// outside itself (the desktop's calculator, web browser and document viewer,
// the system's power-off, the update program) goes through StartOutside, the
// one place a test replaces to record what would have been started.
namespace vq::platform {

// A program (a name looked up on PATH, or a path) with its arguments and
// working folder; or, without a program, an address or a file handed to the
// desktop's opener (its web browser, the viewer of the file's type).
struct OutsideStart
{
    QString program{};
    QStringList arguments{};
    QString folder{}; // working folder; empty: the program's own
    QUrl address{};   // opened when `program` is empty

    bool operator==(const OutsideStart &) const = default;
    // "program argument…", or the address.
    QString toString() const;
};

// Starts it detached and tells whether it started: false when the program is
// not installed or nothing opens the address. Any thread; addresses from the
// main thread.
bool StartOutside(const OutsideStart &what);

// Replaces what StartOutside does; returns the previous function. The
// default is StartOnTheDesktop. The tests' main replaces it for the whole
// run, so that no test starts anything.
using StartOutsideFunction = std::function<bool(const OutsideStart &)>;
StartOutsideFunction SetStartOutsideFunction(StartOutsideFunction function);

// The default: StartDetached, except on a headless platform (offscreen,
// minimal, or no GUI application), where there is no desktop to show what
// it would start.
bool StartOnTheDesktop(const OutsideStart &what);
// Starts it whatever the platform: the program found by its path or on PATH,
// detached, in its working folder; an address through QDesktopServices.
bool StartDetached(const OutsideStart &what);

} // namespace vq::platform
