// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The contact import shared by the import dialogs: a sheet or text source read
// through the sheet readers (no office program, no schema file written beside
// the user's data), the guesses that map its columns to contact columns, and
// one insert whose rows are known by id, so that the review of invalid
// numbers only ever touches rows of this import.

#include "SheetTable.h"
#include "ut_Info.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace vq::db {
class TDBDatabaseAccess;
struct ReadControl;
}

namespace vq::cards {

// A sheet of a workbook, CSV or text file as rows of text.
struct ImportSource
{
    QString FileName;
    QStringList Sheets;          // the tables of the file
    QStringList Columns;         // the chosen sheet's columns: F1… or its first row
    db::SheetTable Rows;         // data rows, each as long as its last cell with text
    db::SheetTable Read;         // the chosen sheet's rows as read, the first one too
    // The place in the sheet (from 0) of each column of Read: only the
    // columns that hold text are read; empty when each is its own.
    QList<qsizetype> ReadColumns;
    // what the read took other than the file holds, in words for the user
    // (SheetSource::readNotes: cells cut, shared strings missing)
    QString Notes;

    // Lists the sheets; false with a message naming the file.
    bool Open(const QString &file, QString *error);
    // Reads one sheet; with `header` its first row names the columns (an empty
    // or repeated header cell is named F<n> as the drivers do). `control`
    // counts the rows and stops the read (false with an empty `error`).
    bool Load(const QString &sheet, bool header, QString *error, db::ReadControl *control = nullptr);
    // Columns and Rows of the rows read, with or without a header row:
    // the header box changes this, and the file is not read again.
    void Apply(bool header);
    // The file's extension in lower case with its dot (".xls", ".csv"…).
    QString Extension() const;
};

// The source column the mapping dialog first proposes for a contact column:
// a column of the same name, or one whose whole name lies within the
// column's keyword text; of several, the earliest. Empty when none.
QString GuessColumn(const QString &contactColumn, const QStringList &sourceColumns);
// The mapping grid's keyword table: per contact column the text within which
// a source header's whole name means that column (empty: only a header of
// the column's own name does). Every column the editor carries has a row.
const QList<std::pair<QString, QString>> &GuessKeywords();

// The contact column a fixed-format header stands for (empty: none): a
// column's own name, or a header that lies wholly within one keyword text.
QString FixedFormatField(const QString &header);
// The column index per contact column of a fixed-format header row; a later
// column with the same field replaces an earlier one.
QList<std::pair<QString, int>> FixedFormatColumns(const QStringList &headers);

struct ImportPlan
{
    // contact column -> source column index, in the grid's order
    QList<std::pair<QString, int>> Map;
    QString TargetGroup;   // every row goes into it (the group column is ignored)
    QString ParentGroup;   // with a group column: its names become sub-groups of this
    QString FallbackGroup; // group of rows when neither group column nor target is given
    bool KeepEmptyGroup = false; // a row with an empty group cell comes in without a group
};

struct ImportResult
{
    // rows left out: without a number, without a group (none given)
    int NoNumber = 0;
    int NoGroup = 0;
    // the rows inserted hold the ids First…Last (none when Inserted is 0):
    // the insert holds the write lock throughout, so they are consecutive
    qint64 First = 0;
    qint64 Last = -1;
    int Inserted = 0;
    int NewGroups = 0;
};

using ImportProgress = std::function<void(int row)>;

// Inserts the rows in one transaction: a row without a number, or without a
// group when neither a target group nor a fallback is given, is skipped. A
// number that reads as a mobile number is stored as read
// (vq::NormalizeMobile), any other as written.
// Throws the database's error with nothing written.
ImportResult ImportRows(db::TDBDatabaseAccess &access, const db::SheetTable &rows, const ImportPlan &plan,
                        const ImportProgress &progress = {});

// Adds every group path the contacts use (and its parents) that the group
// list lacks; returns the rows added.
int AddMissingGroups(db::TDBDatabaseAccess &access);

struct InvalidNumber
{
    qint64 Id;
    QString Number;
};
// The rows of an import whose number reads as no mobile number
// (vq::NormalizeMobile, as every road reads a number).
QList<InvalidNumber> FindInvalidNumbers(db::TDBDatabaseAccess &access, const ImportResult &import);
// Deletes these rows (and only these); returns the rows deleted.
int DeleteRows(db::TDBDatabaseAccess &access, const QList<InvalidNumber> &rows);
// The rows of an import still in the table (after its review and the
// duplicate sweep): the contacts it added.
int KeptRows(db::TDBDatabaseAccess &access, const ImportResult &import);
// How many of the rows the import inserted are distinct by number and group:
// before the sweep, the rows beyond these repeat a number of the file.
int DistinctRows(db::TDBDatabaseAccess &access, const ImportResult &import);

struct SavedNumbers;

// What a load of a file's numbers into a group did, besides what its reading
// refused.
struct LoadedCounts
{
    int Added = 0;    // numbers the group did not hold yet
    int InGroup = 0;  // numbers the group held already
    int Repeated = 0; // numbers the file gave again
    // Duplicates per number and group the address book held before, which
    // the load's sweep removed too.
    int Swept = 0;
};
// The counts of a save of a file's numbers into a group (SaveNumbersToGroup),
// the file giving `repeats` numbers again.
LoadedCounts CountsOfSave(const SavedNumbers &saved, int repeats);
// What a load of a file's numbers into a group says, counted as the sending
// pages count a load (compose::LoadedLine): "已载入N个号码,M个未载入:X个不是手机号码,
// Z个重复号码,P个已在组中" with the refused writings named below with why;
// then "另删除了通讯录中原有的C个重复号码" on a line of its own. Without `named`,
// the writings are counted and not named, all on one line (a status line).
QString FileNumbersTaken(const LoadedCounts &counts, const MobileReading &reading, bool named = true);

} // namespace vq::cards
