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

#include "TreeControl.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QTreeWidgetItem;

namespace vq {
class TStringTree;
class TVqJobSender;
} // namespace vq

namespace vq::compose {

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
    };

    // `page` owns the list; the columns are the contact table's number and
    // name columns.
    ReceiverList(QWidget *page, vq::TStringTree *tree, vq::TVqJobSender *sender, QString mobileField,
                 QString nameField, Hooks hooks);

    // Takes the groups dragged from the address book's group tree.
    void AcceptGroupDrops();
    // A dragged group of the address book's tree (its current item).
    void DropFromTree(QObject *source);
    // A group with its sub-groups under `parent`; the numbers added.
    int AddMobilesFromTree(QTreeWidgetItem *groupNode, PNode parent);
    // The numbers of the contact rows that pass the filter.
    void LoadMoblileFields(const QString &filter, QStringList &list) const;
    // The valid numbers of the contact rows that pass the filter, each once,
    // neither present nor in the blacklist group: into the sections and the
    // lists given.
    void LoadFields(const QString &filter, QStringList &numbers, QStringList &names);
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

    // The numbers found in the text or the file, on a worker; nothing while
    // the list is locked.
    void ExtractFromText(const QString &text);
    void ExtractFromFile(const QString &file);
    // What a scan found, on the main thread: the numbers not present yet.
    void AppendFound(const QStringList &found);
    bool Scanning() const { return m_scans > 0; }

private:
    bool StartScan(std::function<QString()> read);

    QPointer<QWidget> m_page;
    vq::TStringTree *m_tree;
    vq::TVqJobSender *m_sender;
    QString m_mobileField;
    QString m_nameField;
    Hooks m_hooks;
    int m_scans = 0;
};

// "01…" but not "010…" loses its leading "0".
QString DropLeadingZero(QString number);

} // namespace vq::compose
