// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The receiver list of a sending page (the SMS page's and the MMS page's):
// its tree and the two job sections it keeps parallel ("号码列表" and
// "姓名列表"), and every road a number takes in or out: a group of the
// address book dropped on the tree, the numbers found in a free text (the
// clipboard) or in any file, the search for a number, and the removal of a
// node with the counts of the groups above it.
//
// The text and file roads scan on a worker and hand what they found to the
// main thread, where the tree and the sections change in one tree update.
//
// Every road reads a number as it is written (vq::NormalizeMobile: "+86",
// "0086" or "86" before a mobile number, blanks and dashes), and a road that
// leaves numbers out says so in one line: how many were loaded, how many
// were not and why (not a mobile number, in the group "黑名单").

#include "TreeControl.h"
#include "ut_Info.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <deque>
#include <functional>
#include <list>
#include <memory>

class QComboBox;
class QTimer;
class QTreeWidgetItem;

namespace vq::db {
struct ReadControl;
}

namespace vq {
class TStringTree;
class TVqJobSender;
} // namespace vq

namespace vq::compose {

// What a road of receivers left out.
struct LeftOut
{
    int notMobile = 0;
    int blacklisted = 0;
    QStringList named; // what was no mobile number, as written
    // Rows of a sheet whose number an earlier row already gave: only the
    // first row of a number is sent. `differing` names the numbers among
    // them whose later rows ask for another text than the first.
    int repeated = 0;
    QStringList differing;
    // Numbers the list held already ("N个已在列表中").
    int present = 0;
    // Numbers the address book's group loaded into held already ("N个已在组中").
    int inGroup = 0;
};
// How every box that loads numbers counts the load, a page's list or a group
// of the address book alike: "已载入N个号码" (the numbers added), then, when
// something was left out, ",M个未载入:X个不是手机号码,Y个在黑名单中,Z个重复号码,
// P个已在列表中" (or "P个已在组中") and under it the refused writings named
// with why, a few to a line, so the message reads whole in a box of its own
// width; then the repeated numbers whose later rows differ.
QString LoadedLine(int loaded, const LeftOut &leftOut);
// The same, empty when nothing was left out (a page's load says nothing then).
QString LeftOutLine(int loaded, const LeftOut &leftOut);
// The same from ",M个未载入:" on, for a message that says what was loaded
// in words of its own ("共N条数据被导入,M个未载入:…"). Empty when nothing
// was left out.
QString LeftOutTail(const LeftOut &leftOut);
// What a free text refuses, as a road tells it: the entries holding digits,
// or every one (`everyEntry`: a list pasted into the entry box).
LeftOut RefusedEntries(const QStringList &refused, bool everyEntry = false);
// Entries quoted ("“…”", a long one shortened), parted by "、", a few to a
// line; "等" after the last when there are more than the lines show.
QString QuotedLines(const QStringList &entries);
// The writings refused as no mobile number, each quoted with why
// ("“1391111000”(只有10位数字,手机号码是11位)"): those written as a number
// (digits, blanks, "+-()./") before any other cell, so a sheet's name cells
// never hide its refused numbers; ten at most, "等" after the last when there
// are more; parted by `separator`. `why` says why a writing was refused
// (vq::MobileRefusal unless given).
QString RefusedWritings(const QStringList &entries, const QString &separator = QStringLiteral("\n"),
                        const std::function<QString(const QString &)> &why = {});
// Shows the line in an information box when something was left out, or
// the reader's `notes` (cells it cut…) are not empty: they go below it.
void TellLeftOut(int loaded, const LeftOut &leftOut, const QString &notes = {});

// The numbers of the address book's group "黑名单" as read ("138-0013-8000"
// blocks 13800138000), from the contact table's number column. Every road
// that puts numbers on a page or into a send leaves them out and counts
// them ("N个在黑名单中"); a number typed alone is asked about. Any thread;
// throws what the database throws.
QSet<QString> ReadBlacklist(const QString &mobileField);
// Takes the blacklisted numbers out of `numbers`, counting them into
// `leftOut`.
void DropBlacklisted(const QSet<QString> &blacklist, QStringList &numbers, LeftOut &leftOut);
// The rows of a road that brings numbers of its own (a re-send, a reply)
// whose number, as read, is in the blacklist: taken out of `numbers` and of
// the lists kept parallel to it, and counted into `leftOut`. An address
// book that cannot be read takes nothing away; what to say about it is
// returned (empty when the blacklist was read).
QString DropBlacklistedRows(QStringList &numbers, std::initializer_list<QStringList *> parallel, LeftOut &leftOut);
// The numbers of the blacklist among `numbers` (as read), each once; an
// address book that cannot be read gives none.
QStringList BlacklistedAmong(const QStringList &numbers);
// The question about typed numbers of the blacklist ("“…”在黑名单中,…");
// the answer's default is 否.
bool ConfirmBlacklisted(const QStringList &numbers, const QString &caption);

class NumberEntry;

class ReceiverList
{
public:
    struct Hooks
    {
        // A number node "Id(name)" of the page's own kind (its check box).
        std::function<PNode(const QString &name, const QString &id, PNode parent)> addNumberNode;
        // The receivers changed: the page shows its counts again.
        std::function<void()> changed;
        // A scan started (true), or the last one running ended (false).
        std::function<void(bool)> scanning;
        // While it holds, nothing is added (a job is reading the sections).
        std::function<bool()> locked = [] { return false; };
        // While a scan runs: how far it is ("已读取N行", "已加入N/M个号码").
        std::function<void(const QString &figure)> progress = {};
    };

    // `page` owns the list; the columns are the contact table's number and
    // name columns.
    ReceiverList(QWidget *page, vq::TStringTree *tree, vq::TVqJobSender *sender, QString mobileField,
                 QString nameField, Hooks hooks);
    // A read still running stops with the page.
    ~ReceiverList();

    // Takes the groups dragged from the address book's group tree.
    void AcceptGroupDrops();
    // Takes the numbers typed or pasted into the page's entry box
    // (NumberEntry): `add` adds one number read and says whether it was no
    // receiver before; taking back, showing and the list road are this
    // list's. `hint` stands in the empty box.
    void TakeTypedNumbers(QComboBox *box, const QString &hint, std::function<bool(const QString &number)> add);
    // A dragged group of the address book's tree (its current item).
    void DropFromTree(QObject *source);
    // A group with its sub-groups under `parent`; the numbers added.
    int AddMobilesFromTree(QTreeWidgetItem *groupNode, PNode parent, LeftOut *leftOut = nullptr);
    // The numbers of the contact rows that pass the filter.
    void LoadMoblileFields(const QString &filter, QStringList &list) const;
    // The numbers of the contact rows that pass the filter, as read, each
    // once, neither present nor in the blacklist group: into the sections
    // and the lists given. What is no number or blacklisted is counted into
    // `leftOut` when given.
    void LoadFields(const QString &filter, QStringList &numbers, QStringList &names, LeftOut *leftOut = nullptr);
    // Numbers with their names appended, skipping the present ones and those
    // `accept` refuses.
    void AddReceivers(const QStringList &numbers, const QStringList &names,
                      const std::function<bool(const QString &)> &accept);

    // Focuses, checks and selects the first node of the number.
    bool FindNodeByMobile(const QString &number);
    // The "接收号码查询" dialog; `notFound` is told when the number is absent.
    void FindWithDialog(const QString &notFound);
    // Removes the node with the numbers below it, lowering the counts of the
    // groups above.
    void DeleteReceiveNode(PNode node);
    // Removes the first node of the number.
    void RemoveNumber(const QString &number);
    // Removes, in one pass, a node for each number listed (as many nodes of
    // a number as it is listed, the first ones held), lowering the counts of
    // the groups above.
    void RemoveNumbers(const QStringList &numbers);

    // Which entries a scan that refuses some tells of: those holding digits
    // (a file, the clipboard, where words are no refusal), or every one (a
    // list pasted into the entry box).
    enum class Tell { Numbers, Everything };
    // The numbers found in the text or the file, on a worker; nothing while
    // the list is locked. The end tells what was left out.
    void ExtractFromText(const QString &text, Tell tell = Tell::Numbers);
    void ExtractFromFile(const QString &file);
    // What a scan found, on the main thread: the numbers not present yet.
    void AppendFound(const QStringList &found);
    bool Scanning() const { return m_scans > 0; }
    // Ends every scan running within a second: a read stops, a list being
    // filled loses what the scan added; nothing of them is kept or told.
    void StopScans();

private:
    struct Fill;
    struct Scan;
    // The next run of the fill in hand, in short runs so that the window
    // answers between them.
    void FillSome();
    void ScanFinished();
    void ShowProgress();
    // The groups above `node` count `c` numbers fewer.
    void LowerGroupCounts(PNode node, int c);
    // `file`: the file read, named by what a failure says.
    bool StartScan(std::function<MobileReading(db::ReadControl *)> read, Tell tell, const QString &file);
    // The end of a read on the main thread: the numbers found go onto the
    // list (a run at a time), then the refused ones are told; a failure is
    // said and adds nothing.
    void ReadEnded(const std::shared_ptr<Scan> &scan, QStringList found, const LeftOut &leftOut,
                   const QString &failure);
    // The numbers of the blacklist group as read.
    QSet<QString> Blacklist() const;
    // A typed number of the blacklist waits for its question, asked after
    // the edit that brought it; taken back before that, it is not asked.
    void AskTypedBlacklisted();
    QStringList m_typedBlacklisted;
    // A typed number the list holds already: said after the edit, unless
    // a digit typed after it takes it back.
    void TellTypedPresent();
    QStringList m_typedPresent;
    std::function<bool(const QString &)> m_addTyped;
    QPointer<NumberEntry> m_entry;

    QPointer<QWidget> m_page;
    vq::TStringTree *m_tree;
    vq::TVqJobSender *m_sender;
    QString m_mobileField;
    QString m_nameField;
    Hooks m_hooks;
    int m_scans = 0;
    // the reads running and the fills waiting, oldest first
    std::list<std::shared_ptr<Scan>> m_reads;
    std::deque<std::shared_ptr<Fill>> m_fills;
    QTimer *m_figure = nullptr;
};

} // namespace vq::compose
