// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The update check: the description "update.ini" of the web host, the
// question it leads to, and the start of the update program. Downloads run on
// the calling thread (a worker, or the work of RunWithoutFreezing).

#include <QString>

#include <functional>

namespace vq::shell {

// Blocking download of an address to a file (whole or not at all); true
// when the file arrived.
bool DownloadToFile(const QString &url, const QString &fileName);

struct UpdateOffer
{
    int current = 1;    // this program's version
    int newest = 0;     // `Version` `Last`
    QString section;    // "v" + newest
    QString publishDate; // default "未知"
    QString description; // default "升级注意："
    bool Newer() const { return current < newest; }
};

// Reads an "update.ini" already fetched.
UpdateOffer ReadUpdateOffer(const QString &iniFile);
// Fetches temp folder + "update.ini" from the web host; false when it did
// not arrive.
bool FetchUpdateDescription(UpdateOffer &offer);

// The question; the automatic check runs the description on, the menu puts
// CR LF before it.
QString UpdateQuestion(const UpdateOffer &offer, bool fromMenu);

// Fetches the update program afresh (a stale copy could be older than the
// version offered), makes it runnable and starts it with "-v<N> -p<pid>".
// True only when it was fetched and started.
bool FetchAndStartUpdater(const UpdateOffer &offer);

// What ends the program after the update program was started: the message
// loop's end (never the close question). Tests replace it.
using QuitFunction = std::function<void()>;
QuitFunction SetQuitFunction(QuitFunction function);
void RequestQuit();

} // namespace vq::shell
