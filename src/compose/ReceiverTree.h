// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The receiver tree that both sending pages show: its node record, its
// set-up and pictures, and the contact look-ups the pages make for it.

#include "TreeControl.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

namespace vq {
class TImageList;
class TStringTree;
} // namespace vq

// The user data of every receiver node (SMS and MMS pages).
struct TMyRec
{
    QString Text;          // caption: ReceiverCaption, or "group(n)"
    int32_t ImageIndex = 0; // 0 number, 1 group
    QString Id;            // the number; "0" on groups
    uint8_t CheckType = 0;
    uint8_t CheckState = 0;
    // The receiver's own text (a one-to-one re-send gives each its own, shown
    // after its caption); empty when the page's text goes to it.
    QString Content;
};

namespace vq::compose {

// A receiver's caption in the trees: "number(name)", the number alone
// when it has no name.
QString ReceiverCaption(const QString &number, const QString &name);
// A value as an SQL string literal (single quotes, inner ones doubled).
QString SqlQuoted(const QString &value);
// The settings' column name, or the contact table's own when it has none.
QString ResolvedField(const QString &value, const QString &fallback);
// The receiver tree of the SMS and MMS pages: check boxes, drops, and a
// TMyRec per node that the tree frees.
void SetUpReceiverTree(vq::TStringTree *tree);
// The receiver trees' images: 0 a number node, 1 a group node.
vq::TImageList &ReceiverImages();

// A receiver tree's nodes taken whole (the tree is empty at once, whatever
// it held, without a walk over them), freed with their records when this
// goes, on whichever thread that is.
class TakenReceiverNodes
{
public:
    TakenReceiverNodes() = default;
    explicit TakenReceiverNodes(vq::TBaseTree &tree);
    ~TakenReceiverNodes();
    TakenReceiverNodes(const TakenReceiverNodes &) = delete;
    TakenReceiverNodes &operator=(const TakenReceiverNodes &) = delete;

private:
    vq::TBaseTree::TNodeShape m_shape;
    vq::PNode m_nodes = nullptr;
};

// What a page lets go of (a large list's nodes, numbers, names and sets
// take the window's thread a tenth of a second and more to free): `release`
// frees it on a worker, then the memory goes back to the system; here when
// no thread can start, or at once when `onWorker` is false.
void ReleaseReceivers(const std::function<void()> &release, bool onWorker);
// The name of a number in the contact table ("" without a card): the last
// of the display and name columns of its first card. A table that cannot be
// read gives "" and is shown in an error box (naming the number and the
// database's text) once the event that asked has ended: one box for the
// numbers of one edit, never one from inside the edit. Main thread only.
QString CardName(const QString &displayField, const QString &nameField, const QString &mobileField,
                 const QString &number);
// The names of numbers in the contact table, parallel to `numbers` (""
// without a card): the name column of each number's first card. Raises
// the database's error (EDBError) for the caller to show.
QStringList CardNames(const QString &nameField, const QString &mobileField, const QStringList &numbers);
// Asks whether to go on when some numbers are no mobile numbers; true when
// all are, or the user said Yes.
bool ConfirmInvalidNumbers(const QStringList &numbers);
// The service reads a text in the Chinese code page: a character outside it
// (an emoji) arrives as "?". Names such characters of `texts` and asks
// whether to go on; true when there are none, or the user said Yes.
bool ConfirmCodePage(const QStringList &texts, const QString &caption);

} // namespace vq::compose
