// SPDX-License-Identifier: GPL-3.0-or-later
// Data transfer, tree side: the formats the tree offers and renders, cut,
// copy and paste through the clipboard, and inserting dropped or pasted
// nodes.
#include "TreeControl.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QtEndian>

#include <algorithm>

namespace vq {

namespace {

constexpr int TreeStreamVersion = 2;

QClipboard *clipboard()
{
    return qGuiApp ? QGuiApplication::clipboard() : nullptr;
}

} // namespace

// ---- formats ---------------------------------------------------------------------------------

void TBaseTree::SetClipboardFormats(const QStringList &names)
{
    QStringList kept;
    for (const QString &name : names) {
        const QMetaObject *treeClass = TClipboardFormatList::Instance().FindFormat(name);
        if (treeClass && metaObject()->inherits(treeClass) && !kept.contains(name, Qt::CaseInsensitive))
            kept << name;
    }
    kept.sort(Qt::CaseInsensitive);
    FClipboardFormats = kept;
}

QStringList TBaseTree::GetNativeClipboardFormats()
{
    QStringList formats = TClipboardFormatList::Instance().EnumerateFormats(metaObject(), &FClipboardFormats);
    DoGetUserClipboardFormats(formats);
    return formats;
}

QMimeData *TBaseTree::DoCreateDataObject(bool forClipboard)
{
    QMimeData *data = nullptr;
    if (OnCreateDataObject)
        OnCreateDataObject(this, data);
    return data ? data : new TNtDataObject(this, forClipboard);
}

QByteArray TBaseTree::RenderOLEData(const QString &mimeType, bool forClipboard)
{
    if (mimeType == NodeTreeDataFormat()) {
        const TNodeArray nodes = forClipboard ? GetSortedCutCopySet(true) : FDragSelection;
        return nodes.empty() ? QByteArray() : NodeTreeData(nodes);
    }
    QByteArray data;
    return DoRenderOLEData(mimeType, forClipboard, data) ? data : QByteArray();
}

TBaseTree *TBaseTree::GetTreeFromDataObject(const QMimeData *data)
{
    return TreeFromReference(data);
}

// ---- clipboard -------------------------------------------------------------------------------

bool TBaseTree::OwnsClipboard() const
{
    QClipboard *cb = clipboard();
    const auto *data = cb ? qobject_cast<const TNtDataObject *>(cb->mimeData()) : nullptr;
    return data && data->ForClipboard() && data->Owner() == this;
}

bool TBaseTree::CopyToClipboard()
{
    if (SelectedCount() == 0)
        return false;
    QClipboard *cb = clipboard();
    if (!cb)
        return false;
    // Replacing a data object of ours ends its cut or copy first.
    cb->setMimeData(DoCreateDataObject(true));
    MarkCutCopyNodes();
    DoStateChange({tsCopyPending});
    Invalidate();
    return true;
}

bool TBaseTree::CutToClipboard()
{
    if (MiscOptions().contains(toReadOnly) || !CopyToClipboard())
        return false;
    DoStateChange({tsCutPending}, {tsCopyPending});
    Invalidate();
    return true;
}

bool TBaseTree::PasteFromClipboard(PNode target)
{
    if (MiscOptions().contains(toReadOnly))
        return false;
    QClipboard *cb = clipboard();
    const QMimeData *data = cb ? cb->mimeData() : nullptr;
    if (!data)
        throw ETreeError("Clipboard operation failed.", 2007);
    // A tree freed since the copy is not found: its data is read as bytes.
    TBaseTree *source = GetTreeFromDataObject(data);
    const bool move = source && source->FStates.contains(tsCutPending);
    const bool result = ProcessOLEData(source, data, target ? target : FFocusedNode, FDefaultPasteMode, move);
    // A cut of this process is pasted by moving its nodes: what moved has
    // left its tree, and what the paste did not take (no node data, a
    // refused move, nowhere to go) stays there. Deleting the cut set here
    // would lose those nodes.
    if (move)
        source->CancelCutOrCopy();
    return result;
}

void TBaseTree::MarkCutCopyNodes()
{
    for (PNode node = GetFirstSelected(); node; node = GetNextSelected(node))
        if (!node->States.contains(vsDisabled))
            node->States.include(vsCutOrCopy);
}

void TBaseTree::CancelCutOrCopy()
{
    if (!FStates.intersects(TTreeStates{tsCutPending, tsCopyPending}))
        return;
    for (PNode node = GetFirstCutCopy(); node; node = GetNextCutCopy(node))
        node->States.exclude(vsCutOrCopy);
    DoStateChange({}, {tsCutPending, tsCopyPending});
    Invalidate();
}

void TBaseTree::FinishCutOrCopy()
{
    if (!FStates.contains(tsCutPending))
        return;
    // Top-most marked nodes only: deleting one takes its subtree along.
    const TNodeArray nodes = GetSortedCutCopySet(true);
    BeginUpdate();
    Finally end{[this] { EndUpdate(); }};
    for (PNode node : nodes)
        DeleteNode(node);
    DoStateChange({}, {tsCutPending});
}

void TBaseTree::FlushClipboard()
{
    if (!FStates.intersects(TTreeStates{tsCutPending, tsCopyPending}))
        return;
    DoStateChange({tsClipboardFlushing});
    Finally end{[this] { DoStateChange({}, {tsClipboardFlushing}); }};
    QClipboard *cb = clipboard();
    if (auto *data = cb ? qobject_cast<TNtDataObject *>(const_cast<QMimeData *>(cb->mimeData())) : nullptr;
        data && data->Owner() == this)
        data->Flush();
    CancelCutOrCopy();
}

uint32_t TBaseTree::CutCopyCount()
{
    uint32_t count = 0;
    for (PNode node = GetFirstCutCopy(); node; node = GetNextCutCopy(node))
        ++count;
    return count;
}

// ---- inserting transferred nodes ---------------------------------------------------------------

bool TBaseTree::ProcessDrop(const QMimeData *data, PNode targetNode, TDropEffect &effect, TNtNodeAttachMode mode)
{
    effect.Result = Qt::IgnoreAction;
    if (mode == amNoWhere)
        return false;
    TBaseTree *source = qobject_cast<TBaseTree *>(FDropSource.data());
    if (!source)
        source = GetTreeFromDataObject(data);
    BeginUpdate();
    if (source && source != this)
        source->BeginUpdate();
    Finally end{[&] {
        if (source && source != this)
            source->EndUpdate();
        EndUpdate();
    }};
    if (effect.Suggested == Qt::MoveAction && source) {
        // Moved here directly: the source must not delete anything.
        return ProcessOLEData(source, data, targetNode, mode, true);
    }
    if (effect.Suggested == Qt::CopyAction || effect.Suggested == Qt::MoveAction) {
        const bool result = ProcessOLEData(source, data, targetNode, mode, false);
        if (result)
            effect.Result = effect.Suggested;
        return result;
    }
    return false;
}

bool TBaseTree::ProcessOLEData(TBaseTree *source, const QMimeData *data, PNode targetNode, TNtNodeAttachMode mode,
                               bool optimized)
{
    const bool result = data && data->hasFormat(NodeTreeDataFormat());
    if (!result || MiscOptions().contains(toReadOnly) || mode == amNoWhere)
        return result;
    BeginUpdate();
    Finally end{[this] { EndUpdate(); }};
    PNode target = targetNode ? targetNode : FRoot;
    if (target == FRoot) {
        if (mode == amInsertBefore)
            mode = amAddChildFirst;
        else if (mode == amInsertAfter)
            mode = amAddChildLast;
    }

    if (optimized && source) {
        // The dragged nodes while the source's drag runs, else its cut.
        const TNodeArray nodes = source->FStates.intersects(TTreeStates{tsOLEDragging, tsToolkitDragging})
                                     ? source->FDragSelection
                                     : source->GetSortedCutCopySet(true);
        // Each node lands at the same place, so the order of processing
        // decides the order of the result.
        const bool forward = mode == amInsertBefore || mode == amAddChildLast;
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            PNode node = nodes[forward ? i : nodes.size() - 1 - i];
            if (node != target && !HasAsParent(target, node))
                source->MoveTo(node, target, mode, false);
        }
        return true;
    }

    // A copy of this process's nodes is reported as one; bytes without a
    // tree behind them as added nodes.
    const TChangeReason reason = source ? crNodeCopied : crNodeAdded;
    QByteArray bytes = data->data(NodeTreeDataFormat());
    if (bytes.size() < 4)
        return result;
    // The node stream is the count's bytes after it, or what there is of
    // them when the data is shorter.
    const uint32_t size = qFromLittleEndian<uint32_t>(bytes.constData());
    QByteArray nodes = bytes.mid(4, int(std::min<qint64>(size, bytes.size() - 4)));
    QBuffer stream(&nodes);
    stream.open(QIODevice::ReadOnly);
    while (stream.pos() < stream.size()) {
        PNode node = MakeNewNode();
        InternalConnectNode(node, target, this, mode);
        try {
            InternalAddFromStream(stream, TreeStreamVersion, node);
        } catch (const std::runtime_error &) {
            // Damaged data (a read error or a broken chunk): what could not
            // be read whole is not kept, and nothing after it is read.
            DeleteNode(node);
            break;
        }
        PNode reported = target == FRoot ? nullptr : target;
        if (!DoNodeCopying(node, reported)) {
            DeleteNode(node);
            continue;
        }
        DoNodeCopied(node);
        StructureChange(node, reason);
        // The next node follows this one, so several nodes keep their order
        // also when they go in front of the target's children.
        if (mode == amInsertAfter || mode == amAddChildFirst) {
            target = node;
            mode = amInsertAfter;
        }
    }
    return result;
}

} // namespace vq
