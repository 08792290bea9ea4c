// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// The program folder: the folder of the executable when it is writable (a
// portable install), else $XDG_DATA_HOME/vorqline/ seeded from the shipped
// resources. "--root DIR" on the command line chooses another one; tests
// always set a temporary one.
namespace vq::platform {

// Chooses the program folder from the command line and the install layout.
// Returns the arguments with "--root DIR" removed.
QStringList initProgramFolder(const QStringList &arguments);

// Sets the program folder outright (tests, tools). The folder is created.
void setProgramFolder(const QString &folder);

// The program folder with a trailing '/'.
QString programFolder();

// The file name of the running program (no folder), as the service's
// User-Agent and the autostart entry use it.
QString programFileName();

// Folder of the shipped read-only resources (images, sounds, templates).
QString resourceFolder();

// Turns a path written with '\' separators into one the file system takes.
QString nativePath(const QString &path);

// Copies every file of `from` that `to` lacks, keeping sub-folders.
void seedFolder(const QString &from, const QString &to);

} // namespace vq::platform
