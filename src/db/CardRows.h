// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The rows of the address book ("名片信息表") that both the sending pages and
// the address book write: the duplicate sweep and the save of numbers into a
// group. They live in the data layer, below both, so that the SMS page's
// "保存号码到通讯录" and the address book's imports, merges and commands run
// the one sweep (the address book reaches them through CardData.h).

#include <QString>
#include <QStringList>

#include <functional>

namespace vq::db {
class TDBDatabaseAccess;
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
    int Removed = 0; // duplicates the sweep removed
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

} // namespace vq::cards
