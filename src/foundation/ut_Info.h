// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QMutex>
#include <QString>

#include <deque>

namespace vq {

// One queued scheduled message: a row of "SMS记录表" on its way to the
// automatic sender.
struct MsgInfo
{
    QString ID;      // 记录编号 of the row
    QString Mobile;
    QString Content;
    QString AtTime;  // scheduled time as stored, or empty
};

// The queue between the scheduled-message thread (producer) and the
// automatic sender (the one consumer). Every operation takes the lock once.
class TInfo
{
public:
    TInfo() = default;
    TInfo(const TInfo &) = delete;
    TInfo &operator=(const TInfo &) = delete;

    void InfoPush(const QString &ID, const QString &Mobile, const QString &Content, const QString &AtTime);
    // Takes the oldest record into `out`. Returns false, leaving `out` as it
    // was, when the queue is empty.
    bool InfoPop(MsgInfo &out);
    int count() const;

private:
    mutable QMutex Cs;
    std::deque<MsgInfo> SmsRec;
};

// The program-wide mobile-number rule: at least 11 characters, all digits,
// starting with "0" (any length) or "1" (exactly 11, second digit 3, 4, 5, 7
// or 8). The text is taken as it is, without any clean-up.
bool IsMobileNumber(const QString &text);

// The file's creation time in local time (the last status change where the
// file system keeps no creation time). A file that cannot be opened gives
// the zero file time, 1 January 1601 00:00 UTC, in local time.
QDateTime GetFileDateTime(const QString &fileName);

// Deletes every file directly in the folder ('\' or '/' separators);
// sub-folders and their contents stay. Failures are ignored; always true.
bool ClearFolderFiles(const QString &folder);

} // namespace vq
