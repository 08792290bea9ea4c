// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

#include <utility>

namespace vq::shell {

// Fills every seam through which the main window, the sending pages and the
// record windows reach each other: the windows of the main window's
// commands, the address book, the SMS page's link for the browsers, the
// phrase, group and job-detail windows the pages open, the import chooser.
// main() calls it before the main window is made; calling it again changes
// nothing. In a debug build a seam still empty afterwards ends the start.
void RegisterRecordWindows();

// Every such seam by the name of its setter, with whether it is filled.
QList<std::pair<QString, bool>> ProgramSeams();

} // namespace vq::shell
