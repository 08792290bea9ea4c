// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QStringList>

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
// starting with "0" (any length) or "1" (exactly 11, second digit 3 to 9:
// 13x to 19x). The text is taken as it is, without any clean-up.
bool IsMobileNumber(const QString &text);

// A number as people write it, read by the rule above: full-width forms
// ("１３８…", "＋86") are their plain ones; blanks, dashes, dots and brackets
// are dropped ("138 0000 0003", "138-0000-0002", "138.0000.0004",
// "(020)77596132"); "+86", "0086", "086" or "86" before an eleven-digit
// mobile number goes ("+86 138 0000 0005" and "086-13800000005" are
// 13800000005), and so does a "(0)" after it ("+86 (0)138 0000 0005"); a
// country code before a "1" that does not begin an eleven-digit mobile number
// makes no number ("(0086)139888800", "086-139888800"), although "0…" of any
// length passes the rule; a leading "01" (not "010") loses its "0". Other numbers from "0" on stay
// whole, at any length ("0085261234567"). The result is the number every receiver list and the address book
// keep, or an empty text when the writing is no mobile number. Every place
// that reads a written number calls this, so one writing is one number
// everywhere.
QString NormalizeMobile(const QString &written);
// Why a writing is no mobile number by the rule above, in words for the
// user ("只有10位数字,手机号码是11位", "含有“a”"); empty when it is one.
QString MobileRefusal(const QString &written);

// What a free text (a file, the clipboard, a pasted list) holds in numbers.
// The text is read entry by entry, entries parted by line breaks, tabs,
// commas, semicolons, "，", "；", "、" and "|": an entry that reads as a
// number as a whole (NormalizeMobile) is that number; in any other entry
// each run of digits (blanks, dashes, dots and brackets between them, a "+"
// before) gives the eleven-digit mobile numbers written in it, so a line of
// several writings ("13800000001 138.0000.0006", "13800000001
// (138)0000-0007") gives each of them. A run of digits inside a
// longer one is no number: "139111100049" holds none.
struct MobileReading
{
    QStringList numbers; // each once, in the order of the text
    // What gave no number, as written: an entry that gave none (or only its
    // runs of eleven digits or more, when it has such runs); beside the
    // numbers of an entry, each writing of seven digits or more that gave
    // none, whole with its brackets ("13800000001 (138)0000-000" refuses
    // "(138)0000-000").
    QStringList refused;
    // The writings of a number the text gave before ("13800000001" twice,
    // or once as "+86 138 0000 0001"): each is a number read, and dropped.
    int repeats = 0;
};
MobileReading ReadMobiles(const QString &text);
// Whether a refused entry holds digits (full-width ones too): an entry with
// digits that a road does not take is named in what it says it left out;
// words without digits may go unnamed.
bool HoldsDigits(const QString &entry);

// The file's creation time in local time (the last status change where the
// file system keeps no creation time). A file that cannot be opened gives
// the zero file time, 1 January 1601 00:00 UTC, in local time.
QDateTime GetFileDateTime(const QString &fileName);

// Deletes every file directly in the folder ('\' or '/' separators);
// sub-folders and their contents stay. Failures are ignored; always true.
bool ClearFolderFiles(const QString &folder);

} // namespace vq
