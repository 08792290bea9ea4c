// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The rows of the address book ("名片信息表") that both the sending pages and
// the address book write: the duplicate sweep and the save of numbers into a
// group. They live in the data layer, below both, so that the SMS page's
// "保存号码到通讯录" and the address book's imports, merges and commands run
// the one sweep (the address book reaches them through CardData.h).

#include "ut_Info.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace vq::db {
class TDBDatabaseAccess;
struct ReadControl;
}

namespace vq::cards {

// Removes duplicate contacts and returns how many rows went. Of each set of
// contacts with the same 手机号码 (and, with `perGroup`, the same 类别) the row
// with the lowest 记录编号 stays; contacts without a number are never merged.
// The key columns are compared as two columns, so no two different keys can
// meet; one statement, so the sweep is all or nothing, and it needs no
// scratch table that two sweeps could share. Numbers are compared as stored:
// every road that writes a contact stores a number that reads as a mobile
// number as read (vq::NormalizeMobile), so one number is one key.
int RemoveDuplicateCards(db::TDBDatabaseAccess &access, bool perGroup);

struct SavedNumbers
{
    int Written = 0; // contacts inserted
    int Removed = 0; // duplicates the sweep removed (this save's and others)
    int Read = 0;    // the numbers given, each once as stored
    int Added = 0;   // of these, the ones the group did not hold yet
    // What the user is told: LoadedNumbersText of these counts.
    QString Summary() const;
};
// Called after each run of rows written, and once at the end.
using SaveProgress = std::function<void(int written, int total)>;

// Saves numbers into a group of the address book ("保存号码到通讯录", "载入号码"):
// each becomes a new contact with 手机号码, 录入时间 and 修改时间 (both now,
// "yyyy-MM-dd HH:mm:ss") and 类别 = `group`; a number that reads as a mobile
// number is stored as read (vq::NormalizeMobile: "+86 138 0000 0005" is
// 13800000005), any other as written, an empty one not at all. Then the
// duplicates per number and group are swept (RemoveDuplicateCards(…, true),
// over the whole book). All in one transaction on `access`: on any failure
// the database's error is thrown with nothing written or removed. No file is
// written anywhere.
SavedNumbers SaveNumbersToGroup(db::TDBDatabaseAccess &access, const QStringList &numbers, const QString &group,
                                const SaveProgress &progress = {});

// A file's bytes as the text its numbers are read from: a text file as every
// text road reads it (a byte-order mark, UTF-8, else GBK: full-width digits
// are digits); any other file (it holds NUL bytes) byte by byte, for the
// digits written in it.
QString TextOfFile(const QByteArray &bytes);
// The numbers a file holds, sorted, and what it refuses, for every road that
// loads numbers from a file (the sending pages' "载入号码", the address book's
// "载入号码" and the any-file import): the text of every sheet of a workbook
// (cells by tabs, rows by lines), or of any other file (TextOfFile), read by
// vq::ReadMobiles. Throws with the reason, naming the file, when it cannot be
// read.
MobileReading FileNumbers(const QString &file);
// The same, read a piece at a time: `control` counts the rows (lines) read
// and stops the read, which then gives nothing. A read that ends leaves in
// `control->notes` what the sheet reader took other than a workbook holds
// (SheetSource::readNotes), a line per sheet, each named when several are
// read; empty for every other file.
MobileReading FileNumbers(const QString &file, db::ReadControl *control);

// What a save of numbers into groups ("保存号码到通讯录") and a contact import
// say they did: "读入N个号码,新增A个,B个已在组中" (B: numbers the group held
// already), and ",另删除C个重复号码" when the sweep also removed other
// duplicates (a number given twice, or duplicates the groups held before).
// A load of a file's numbers counts as the pages count a load
// (cards::FileNumbersTaken).
QString LoadedNumbersText(int read, int added, int inGroup, int otherDuplicatesRemoved);

} // namespace vq::cards
