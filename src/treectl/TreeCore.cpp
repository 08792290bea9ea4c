// SPDX-License-Identifier: GPL-3.0-or-later
#include "TreeControl.h"
#include "TreeHeaderWidget.h"
#include "TreeViewHost.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace vq {

namespace {

// One shared host object stands in whenever no host is set, so FHost is never null and calls
// through it need no check.
ITreeHost &nullHost()
{
    static ITreeHost host;
    return host;
}

// The root carries its tree in a slot of its own in front of the header, so
// no link field has to hold something that is not a node.
constexpr std::size_t RootOwnerSlot = TreeAreaAlignment;
// The slot must be wide enough for the tree pointer. It is exactly one alignment unit wide, so the
// root behind it stays as aligned as the block.
static_assert(RootOwnerSlot >= sizeof(void *));

// Memory comes from calloc, so it must go back through std::free, not delete. Callers rely on the
// zeroing: links start null and counts start at 0.
void *allocZeroed(std::size_t size)
{
    void *p = std::calloc(1, size);
    if (!p)
        throw std::bad_alloc();
    return p;
}

} // namespace

TBaseTree::TBaseTree(QWidget *parent) : TBaseTree(nullptr, parent) {}

TBaseTree::TBaseTree(OptionsFactory factory, QWidget *parent)
    : QAbstractScrollArea(parent), FHost(&nullHost())
{
    // The factory receives a tree that is still being built: its root and view come only after the
    // options.
    FOptions = factory ? factory(this) : std::make_unique<TCustomTreeOptions>(this);
    InitRootNode();
    InitView();
}

TBaseTree::~TBaseTree()
{
    // Data on the clipboard that this tree still renders is rendered now;
    // after that the registry no longer knows the tree.
    if (OwnsClipboard())
        FlushClipboard();
    TTreeRegistry::Unregister(FTreeId);
    StopAnimation();
    FHost = &nullHost();
    FDestroying = true;
    // The image lists no longer tell this tree of their end.
    for (TImageList **slot : {&FImages, &FStateImages, &FCustomCheckImages})
        AttachImageList(*slot, nullptr, {});
    // The header bar reads the header, which goes before Qt frees the children.
    delete FHeaderWidget;
    FHeaderWidget = nullptr;
    StopWheelPanning();
    FOptions->FMiscOptions.exclude(toReadOnly);
    Clear();
    // The root goes last because Clear() still works on it and leaves it in place, as
    // SetNodeDataSize() also needs.
    FreeRoot();
}

void TBaseTree::SetHost(ITreeHost *host)
{
    FHost = host ? host : FViewHost ? static_cast<ITreeHost *>(FViewHost.get()) : &nullHost();
}

// FRoot points RootOwnerSlot bytes into its allocation, so the pointer is stepped back before
// freeing. Ordinary nodes have no such slot and are freed directly.
void TBaseTree::FreeRoot()
{
    if (FRoot)
        std::free(reinterpret_cast<char *>(FRoot) - RootOwnerSlot);
    FRoot = nullptr;
}

// Climbs to the node without a parent and reads the tree pointer stored in front of it. Only a
// root has itself as next sibling; a detached node fails that test and yields null, since it has
// no slot in front that could be read.
TBaseTree *TBaseTree::OwnerTreeOfNode(PNode node)
{
    if (!node)
        return nullptr;
    while (node->Parent)
        node = node->Parent;
    if (node->NextSibling != node)
        return nullptr;
    TBaseTree *tree;
    std::memcpy(&tree, reinterpret_cast<char *>(node) - RootOwnerSlot, sizeof(tree));
    return tree;
}

// Allocates the root on the first call and resizes it later. oldSize is the root's size before the
// call, without the owner slot; it matters only when a root already exists. A resize may move the
// root, so the owner pointer, FRoot and the self-links are all written again. Children would keep
// a stale Parent, which is why AllocateInternalDataArea() refuses once there are any.
void TBaseTree::InitRootNode(std::size_t oldSize)
{
    const std::size_t newSize = TreeNodeSize + FTotalInternalDataSize;
    char *block;
    if (!FRoot) {
        block = static_cast<char *>(allocZeroed(RootOwnerSlot + newSize));
    } else {
        block = static_cast<char *>(
            std::realloc(reinterpret_cast<char *>(FRoot) - RootOwnerSlot, RootOwnerSlot + newSize));
        // A failed realloc leaves the old block alone, and FRoot still points to it when the
        // exception leaves.
        if (!block)
            throw std::bad_alloc();
        // realloc does not clear what it adds. Growing from 100 to 116 bytes, for instance, zeroes
        // bytes 100 to 115 behind the slot.
        if (newSize > oldSize)
            std::memset(block + RootOwnerSlot + oldSize, 0, newSize - oldSize);
    }
    TBaseTree *self = this;
    std::memcpy(block, &self, sizeof(self));
    FRoot = reinterpret_cast<PNode>(block + RootOwnerSlot);
    FRootSize = newSize;
    FRoot->PrevSibling = FRoot;
    FRoot->NextSibling = FRoot;
    FRoot->Parent = nullptr;
    FRoot->States = TNodeStates{vsInitialized, vsExpanded, vsHasChildren, vsVisible};
    FRoot->TotalCount = 1;
    // The root counts itself and one default row in its totals. TotalCount() and
    // UpdateVerticalRange() take these shares out again.
    FRoot->TotalHeight = FDefaultNodeHeight;
    FRoot->NodeHeight = uint16_t(FDefaultNodeHeight);
    FRoot->Align = 50;
}

// Reserves size bytes in every node and returns their offset from the start of the node. The first
// area begins at TreeNodeSize, the next one behind the rounded-up size of the first, and the user
// data follows the last.
uint32_t TBaseTree::AllocateInternalDataArea(uint32_t size)
{
    // Nodes are allocated at a fixed size, so existing ones would have no room for the new area
    // and their user data would sit at the wrong offset.
    if (FRoot && FRoot->ChildCount > 0)
        throw ETreeAssertion("Internal data allocation must be done before any node is created.");
    const uint32_t offset = uint32_t(TreeNodeSize) + FTotalInternalDataSize;
    // Kept at the strictest alignment so the user data behind stays aligned.
    FTotalInternalDataSize += uint32_t(alignTreeSize(size));
    InitRootNode(FRootSize);
    return offset;
}

PNode TBaseTree::MakeNewNode()
{
    return MakeLooseNode(NodeShape());
}

TBaseTree::TNodeShape TBaseTree::NodeShape()
{
    // A size of -1 means the program has not been asked yet. It is set to 0 before the event, so
    // without a handler nodes carry no user data, and a negative answer is treated the same way.
    // Later calls reuse the stored size.
    if (FNodeDataSize == -1) {
        FNodeDataSize = 0;
        if (OnGetNodeDataSize)
            OnGetNodeDataSize(this, FNodeDataSize);
        if (FNodeDataSize < 0)
            FNodeDataSize = 0;
    }
    const std::size_t offset = TreeNodeSize + FTotalInternalDataSize;
    return {offset + std::size_t(FNodeDataSize), offset, uint16_t(FDefaultNodeHeight)};
}

// Builds a node from the shape alone, without linking it anywhere. Its totals cover just itself: a
// count of 1 and its own height. Everything not set here, user data included, is zero.
PNode TBaseTree::MakeLooseNode(const TNodeShape &shape)
{
    auto node = static_cast<PNode>(allocZeroed(shape.size));
    node->TotalCount = 1;
    node->TotalHeight = shape.height;
    node->NodeHeight = shape.height;
    node->States = TNodeStates(vsVisible);
    node->Align = 50;
    return node;
}

void *TBaseTree::LooseNodeData(PNode node, const TNodeShape &shape)
{
    // Marks that user data was handed out, so FreeLooseNode() calls freeData even if the node was
    // never initialized.
    node->States.include(vsInitialUserData);
    return reinterpret_cast<char *>(node) + shape.dataOffset;
}

// freeData runs only for nodes that were initialized or whose data was handed out; the memory is
// released in either case.
void TBaseTree::FreeLooseNode(PNode node, const TNodeShape &shape, void (*freeData)(void *data))
{
    if (freeData && node->States.intersects(TNodeStates{vsInitialized, vsInitialUserData}))
        freeData(reinterpret_cast<char *>(node) + shape.dataOffset);
    std::free(node);
}

// Frees a whole chain of detached nodes with their subtrees and returns how many there were. It
// rewrites sibling links on the way, and LastChild must be valid wherever FirstChild is set.
std::size_t TBaseTree::FreeLooseNodes(PNode first, const TNodeShape &shape, void (*freeData)(void *data))
{
    std::size_t freed = 0;
    for (PNode node = first; node; ++freed) {
        // A node's children come next, before its siblings: the walk keeps
        // no list of where it is.
        if (node->FirstChild) {
            // Splices the children in behind their parent. If A has children B and C and the next
            // sibling D, C is linked to D and A to B, so the walk frees A, B, C, D and counts 4.
            node->LastChild->NextSibling = node->NextSibling;
            node->NextSibling = node->FirstChild;
        }
        // Read before the node is freed, as its memory is gone afterwards.
        const PNode next = node->NextSibling;
        FreeLooseNode(node, shape, freeData);
        node = next;
    }
    return freed;
}

void *TBaseTree::GetNodeData(PNode node)
{
    if (!node || node == FRoot)
        return nullptr;
    // This also throws while the size is still -1, that is, before NodeShape() has asked for it.
    if (FNodeDataSize <= 0)
        throw ETreeAssertion("NodeDataSize not initialized.");
    // From now on DoFreeNode() raises OnFreeNode for this node even if it was never initialized,
    // so the program can release what it stores here.
    node->States.include(vsInitialUserData);
    return reinterpret_cast<char *>(node) + TreeNodeSize + FTotalInternalDataSize;
}

// Node memory is sized at creation, so a new size means dropping every node. Only the number of
// top-level nodes is restored, not their content or children. Values below -1 become -1, which
// makes NodeShape() ask the program again.
void TBaseTree::SetNodeDataSize(int value)
{
    if (value < -1)
        value = -1;
    if (value == FNodeDataSize)
        return;
    FNodeDataSize = value;
    // Taken before Clear() removes the nodes it counts.
    const uint32_t count = FRoot->ChildCount;
    Clear();
    SetRootNodeCount(count);
}

void TBaseTree::SetRootNodeCount(uint32_t value)
{
    if (value == FRoot->ChildCount)
        return;
    BeginUpdate();
    // EndUpdate() must run on the failing path too, or the tree would stay locked in an update.
    try {
        InterruptValidation();
        SetChildCount(FRoot, value);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// Initializes every node in the tree first, since children exist only once asked for; on a large
// tree this is expensive. The root's own share is subtracted from the result.
uint32_t TBaseTree::TotalCount()
{
    // The counter is raised directly, without BeginUpdate() and EndUpdate(). While it is above
    // zero, steps that test for 0, such as the repaint in SetNodeHeight(), are skipped.
    ++FUpdateCount;
    try {
        ValidateNode(FRoot, true);
    } catch (...) {
        --FUpdateCount;
        throw;
    }
    --FUpdateCount;
    return FRoot->TotalCount - 1;
}

uint32_t TBaseTree::ChildCount(PNode node) const
{
    return (node ? node : FRoot)->ChildCount;
}

bool TBaseTree::Expanded(PNode node) const
{
    return node && node->States.contains(vsExpanded);
}

void TBaseTree::SetExpanded(PNode node, bool value)
{
    if (node && node != FRoot && value != node->States.contains(vsExpanded))
        ToggleNode(node);
}

bool TBaseTree::HasChildren(PNode node) const
{
    return (node ? node : FRoot)->States.contains(vsHasChildren);
}

// Clearing the flag also deletes existing children, so a node without it never keeps any. The root
// is left alone.
void TBaseTree::SetHasChildren(PNode node, bool value)
{
    if (!node || node == FRoot)
        return;
    if (value) {
        node->States.include(vsHasChildren);
    } else {
        node->States.exclude(vsHasChildren);
        if (node->ChildCount)
            DeleteChildren(node);
    }
    InvalidateNode(node);
}

// Initializes the node first, because the program's handler may change its state. Only the node's
// own flag is tested; FullyVisible() also looks at the ancestors.
bool TBaseTree::IsVisible(PNode node)
{
    if (!node)
        node = FRoot;
    if (!node->States.contains(vsInitialized))
        InitNode(node);
    return node->States.contains(vsVisible);
}

// The filtered flag has an effect only while toShowFilteredNodes is off.
bool TBaseTree::GetEffectivelyFiltered(PNode node) const
{
    return node && node->States.contains(vsFiltered) && !PaintOptions().contains(toShowFilteredNodes);
}

bool TBaseTree::GetEffectivelyVisible(PNode node) const
{
    return node->States.contains(vsVisible) && !GetEffectivelyFiltered(node);
}

// Tests the ancestors below the root, not the node itself, so a top-level node always passes.
// Filtered ancestors do not break the path.
bool TBaseTree::VisiblePath(PNode node) const
{
    if (!node || node == FRoot)
        throw ETreeAssertion("Invalid parameters.");
    for (PNode run = node->Parent; run && run != FRoot; run = run->Parent) {
        if (!run->States.containsAll(TNodeStates{vsExpanded, vsVisible}))
            return false;
    }
    return true;
}

bool TBaseTree::FullyVisible(PNode node) const
{
    if (!node)
        throw ETreeAssertion("Invalid parameter.");
    return node->States.contains(vsVisible) && (node == FRoot || VisiblePath(node));
}

// Top-level nodes are at level 0 and their children at level 1. Null and the root also give 0.
uint32_t TBaseTree::GetNodeLevel(PNode node) const
{
    uint32_t level = 0;
    if (node && node != FRoot) {
        for (PNode run = node->Parent; run && run != FRoot; run = run->Parent)
            ++level;
    }
    return level;
}

bool TBaseTree::HasAsParent(PNode node, PNode potentialParent) const
{
    if (!node || !potentialParent || node == potentialParent)
        return false;
    for (PNode run = node->Parent; run; run = run->Parent) {
        // Tested before the stop at the root, so the root counts as an ancestor of its nodes.
        if (run == potentialParent)
            return true;
        if (run == FRoot)
            break;
    }
    return false;
}

int TBaseTree::CountLevelDifference(PNode node1, PNode node2) const
{
    if (!node1 || !node2)
        throw ETreeAssertion("Both nodes must be Assigned.");
    // Positive if node2 lies deeper: levels 1 and 3 give 2.
    return int(GetNodeLevel(node2)) - int(GetNodeLevel(node1));
}

uint32_t TBaseTree::CountVisibleChildren(PNode node) const
{
    if (!node->States.contains(vsExpanded))
        return 0;
    uint32_t result = 0;
    for (PNode child = node->FirstChild; child; child = child->NextSibling) {
        if (child->States.contains(vsVisible)) {
            // Descendants are counted before the filter is looked at, so a filtered child drops
            // out but its visible children stay. Three children, one of them filtered and expanded
            // with two plain children, give 2 + 2 = 4.
            result += CountVisibleChildren(child);
            if (GetEffectivelyVisible(child))
                ++result;
        }
    }
    return result;
}

void TBaseTree::DetermineHiddenChildrenFlag(PNode node)
{
    if (!node || node == FRoot)
        return;
    bool hidden;
    if (node->ChildCount == 0) {
        // A node that claims children but has none yet is not marked, since they may still be
        // created on demand.
        hidden = !node->States.contains(vsHasChildren);
    } else {
        hidden = true;
        for (PNode run = node->FirstChild; run; run = run->NextSibling) {
            if (GetEffectivelyVisible(run)) {
                hidden = false;
                break;
            }
        }
    }
    if (hidden)
        node->States.include(vsAllChildrenHidden);
    else
        node->States.exclude(vsAllChildrenHidden);
}

void TBaseTree::DetermineHiddenChildrenFlagAllNodes()
{
    for (PNode run = GetFirstNoInit(false); run; run = GetNextNoInit(run, false))
        DetermineHiddenChildrenFlag(run);
}

// With relative off, value is the node's new total. Going from 5 to 8 gives a difference of 3,
// which is added to the node and each ancestor up to the root. The signed 64-bit arithmetic lets
// the difference be negative.
void TBaseTree::AdjustTotalCount(PNode node, int64_t value, bool relative)
{
    const int64_t diff = relative ? value : value - int64_t(node->TotalCount);
    if (diff == 0)
        return;
    for (PNode run = node; run; run = run->Parent)
        run->TotalCount = uint32_t(int64_t(run->TotalCount) + diff);
}

// Applies the change to the node and passes it up only as far as it shows. It stops at a hidden
// node or below a collapsed parent, because a parent's total includes just visible children while
// it is expanded. If a row under a collapsed parent grows by 10, only its own total changes.
void TBaseTree::AdjustTotalHeight(PNode node, int64_t value, bool relative)
{
    const int64_t diff = relative ? value : value - int64_t(node->TotalHeight);
    if (diff != 0) {
        for (PNode run = node;;) {
            run->TotalHeight = uint32_t(int64_t(run->TotalHeight) + diff);
            if (!run->States.contains(vsVisible) || run == FRoot || !run->Parent
                || !run->Parent->States.contains(vsExpanded))
                break;
            run = run->Parent;
        }
    }
    UpdateVerticalRange();
}

// Expects each node's total to cover just itself, as MakeLooseNode() leaves it; a second run would
// count children twice. A node with three leaves goes from 1 to 4.
void TBaseTree::FixupTotalCount(PNode node)
{
    for (PNode child = node->FirstChild; child; child = child->NextSibling) {
        FixupTotalCount(child);
        node->TotalCount += child->TotalCount;
    }
}

void TBaseTree::FixupTotalHeight(PNode node)
{
    for (PNode child = node->FirstChild; child; child = child->NextSibling) {
        // Done for collapsed and hidden branches as well, so their own totals are right when they
        // are shown later.
        FixupTotalHeight(child);
        if (node->States.contains(vsExpanded) && child->States.contains(vsVisible))
            node->TotalHeight += child->TotalHeight;
    }
}

// The root's own height is no row, so it is taken out. With three rows of 18 and a root of 18, the
// total is 72; a bottom space of 10 gives a range of 72 - 18 + 10 = 64.
void TBaseTree::UpdateVerticalRange()
{
    if (FRoot->TotalHeight < FDefaultNodeHeight)
        FRoot->TotalHeight = FDefaultNodeHeight;
    FRangeY = int(int64_t(FRoot->TotalHeight) - FRoot->NodeHeight + FBottomSpace);
}

void TBaseTree::SetBottomSpace(uint32_t v)
{
    if (v == FBottomSpace)
        return;
    FBottomSpace = v;
    UpdateVerticalRange();
    if (FUpdateCount == 0)
        UpdateScrollBars(true);
}

int TBaseTree::GetNodeHeight(PNode node)
{
    if (!node || node == FRoot)
        return 0;
    // With variable heights, a row is measured the first time its height is asked for. It is
    // initialized beforehand so that the handler sees a prepared node, and the handler gets a null
    // painter on this path.
    if (MiscOptions().contains(toVariableNodeHeight) && !node->States.contains(vsHeightMeasured)) {
        if (!node->States.contains(vsInitialized))
            InitNode(node);
        MeasureItemHeight(nullptr, node);
    }
    return node->NodeHeight;
}

void TBaseTree::SetNodeHeight(PNode node, uint32_t value)
{
    if (!node || node == FRoot || node->NodeHeight == uint16_t(value)
        || MiscOptions().contains(toReadOnly))
        return;
    // Heights are stored in 16 bits, so the difference is taken from the value as it will be
    // stored. From 18 to 30 it is 12.
    const int64_t diff = int64_t(uint16_t(value)) - node->NodeHeight;
    node->NodeHeight = uint16_t(value);
    // A filtered row's height is not part of the totals, so only the stored height changes.
    if (GetEffectivelyFiltered(node))
        return;
    AdjustTotalHeight(node, diff, true);
    if (!FStates.contains(tsValidating) && FullyVisible(node)) {
        InvalidateCache();
        if (FUpdateCount == 0) {
            ValidateCache();
            InvalidateToBottom(node);
            UpdateScrollBars(true);
            // A row above the edited one moves it.
            UpdateEditBounds();
        }
    }
}

void TBaseTree::SetDefaultNodeHeight(uint32_t value)
{
    if (value == 0)
        value = 18;
    if (value == FDefaultNodeHeight)
        return;
    DoStateChange(tsNeedScale);
    const int64_t diff = int64_t(value) - FDefaultNodeHeight;
    // Both root heights move by the same difference, so the scroll range stays the same. Existing
    // nodes keep their heights; the new default applies to nodes created later.
    FRoot->TotalHeight = uint32_t(int64_t(FRoot->TotalHeight) + diff);
    FRoot->NodeHeight = uint16_t(int64_t(FRoot->NodeHeight) + diff);
    FDefaultNodeHeight = value;
    InvalidateCache();
    if (FUpdateCount == 0 && HandleAllocated()) {
        ValidateCache();
        UpdateScrollBars(true);
        ScrollIntoView(FFocusedNode, SelectionOptions().contains(toCenterScrollIntoView), true);
        Invalidate();
    }
}

void TBaseTree::SetAnimationDuration(int v)
{
    FAnimationDuration = v;
    auto anim = FOptions->AnimationOptions();
    if (v)
        anim.include(toAnimatedToggle);
    else
        anim.exclude(toAnimatedToggle);
    FOptions->SetAnimationOptions(anim);
}

void TBaseTree::StoreOffsets(int x, int y)
{
    FOffsetX = x;
    // Right to left the offset counts from the right end of the range.
    FEffectiveOffsetX = UseRightToLeftReading() ? std::max(0, FRangeX + x - ClientW()) : -x;
    FOffsetY = y;
}

void TBaseTree::MeasureItemHeight(QPainter *canvas, PNode node)
{
    if (node->States.contains(vsHeightMeasured))
        return;
    // Set before the handler runs, so a handler asking for this node's height does not start
    // another measurement.
    node->States.include(vsHeightMeasured);
    int height = node->NodeHeight;
    DoMeasureItem(canvas, node, height);
    if (height != node->NodeHeight)
        SetNodeHeight(node, uint32_t(height));
}

void TBaseTree::DoMeasureItem(QPainter *canvas, PNode node, int &nodeHeight)
{
    if (OnMeasureItem)
        OnMeasureItem(this, canvas, node, nodeHeight);
}

// ---- lazy initialisation -------------------------------------------------------

void TBaseTree::ValidateNode(PNode node, bool recursive)
{
    if (!node)
        node = FRoot;
    // Must come before the children are looked at, since initializing a node is what may give it
    // vsHasChildren.
    if (node != FRoot && !node->States.contains(vsInitialized))
        InitNode(node);
    if (recursive) {
        if (node->States.contains(vsHasChildren) && node->ChildCount == 0)
            InitChildren(node);
        for (PNode child = node->FirstChild; child; child = child->NextSibling)
            ValidateNode(child, true);
    }
}

// Unlike ValidateNode(), this does not initialize the node itself. Its direct children are
// initialized even without recursive.
void TBaseTree::ValidateChildren(PNode node, bool recursive)
{
    if (!node)
        node = FRoot;
    if (node->States.contains(vsHasChildren) && node->ChildCount == 0)
        InitChildren(node);
    for (PNode child = node->FirstChild; child; child = child->NextSibling)
        ValidateNode(child, recursive);
}

void TBaseTree::InitNode(PNode node)
{
    TNodeInitStates states;
    if (node->States.contains(vsInitialized))
        states.include(ivsReInit);
    // Set before the handler is called, so that calls it makes back into the tree, such as
    // IsVisible(), do not initialize the node again.
    node->States.include(vsInitialized);
    DoInitNode(node->Parent == FRoot ? nullptr : node->Parent, node, states);
    if (states.contains(ivsDisabled))
        node->States.include(vsDisabled);
    if (states.contains(ivsHasChildren))
        node->States.include(vsHasChildren);
    if (states.contains(ivsSelected)) {
        FSingletonNodeArray.assign(1, node);
        InternalAddToSelection(FSingletonNodeArray, 1, false);
    }
    if (states.contains(ivsMultiline))
        node->States.include(vsMultiline);
    if (states.contains(ivsFiltered)) {
        const bool wasFiltered = GetEffectivelyFiltered(node);
        node->States.include(vsFiltered);
        // Only the node's own row leaves the totals; its children's heights stay. The wasFiltered
        // test keeps a repeated initialization from subtracting the row twice.
        if (!PaintOptions().contains(toShowFilteredNodes) && !wasFiltered) {
            AdjustTotalHeight(node, -int64_t(node->NodeHeight), true);
            if (FullyVisible(node))
                --FVisibleCount;
            UpdateScrollBars(true);
        }
    }
    if (node->States.contains(vsExpanded) != states.contains(ivsExpanded)) {
        if (states.contains(ivsExpanded))
            ToggleNode(node);
        else if (node->States.contains(vsHasChildren))
            InitChildren(node);
    }
}

void TBaseTree::InitChildren(PNode node)
{
    if (!node || node == FRoot || !node->States.contains(vsHasChildren))
        return;
    uint32_t count = node->ChildCount;
    DoInitChildren(node, count);
    // An answer of 0 also drops vsHasChildren. Otherwise ValidateNode() would ask again on every
    // pass, as it does for each node with the flag and no children.
    if (count == 0) {
        DeleteChildren(node);
        node->States.exclude(vsHasChildren);
    } else {
        SetChildCount(node, count);
    }
}

void TBaseTree::DoInitNode(PNode parent, PNode node, TNodeInitStates &initStates)
{
    if (OnInitNode)
        OnInitNode(this, parent, node, initStates);
}

void TBaseTree::DoInitChildren(PNode node, uint32_t &childCount)
{
    if (OnInitChildren)
        OnInitChildren(this, node, childCount);
}

// Clears the tree's stored pointers to the node before the handler runs and the memory goes. Links
// and totals are not touched here.
void TBaseTree::DoFreeNode(PNode node)
{
    if (node == FLastChangedNode)
        FLastChangedNode = nullptr;
    if (node == FCurrentHotNode)
        FCurrentHotNode = nullptr;
    if (node == FDropTargetNode)
        FDropTargetNode = nullptr;
    if (node == FLastStructureChangeNode)
        FLastStructureChangeNode = nullptr;
    if (node == FLastSearchNode)
        FLastSearchNode = nullptr;
    // The drag's event loop lets the program change the tree; a dragged node
    // it frees is neither rendered nor moved when the drop comes.
    if (!FDragSelection.empty())
        std::erase(FDragSelection, node);
    // A row whose edge is being dragged may go while the mouse is still down.
    if (node == FHeightTrackNode) {
        FHeightTrackNode = nullptr;
        DoStateChange({}, TTreeStates{tsNodeHeightTracking, tsNodeHeightTrackPending});
    }
    if (node == FCheckNode) {
        FCheckNode = nullptr;
        DoStateChange({}, TTreeStates{tsMouseCheckPending, tsKeyCheckPending});
    }
    if (OnFreeNode && node->States.intersects(TNodeStates{vsInitialized, vsInitialUserData})) {
        // If the handler throws, the node is still freed before the exception travels on, as
        // nothing here would release it later.
        try {
            OnFreeNode(this, node);
        } catch (...) {
            std::free(node);
            throw;
        }
    }
    std::free(node);
}

bool TBaseTree::DoExpanding(PNode node)
{
    return AskAllowed(OnExpanding, this, node);
}

bool TBaseTree::DoCollapsing(PNode node)
{
    return AskAllowed(OnCollapsing, this, node);
}

void TBaseTree::DoExpanded(PNode node)
{
    if (OnExpanded)
        OnExpanded(this, node);
    // Sent whether or not the program handles OnExpanded.
    FHost->NotifyAccessibleStateChange();
}

void TBaseTree::DoCollapsed(PNode node)
{
    if (OnCollapsed)
        OnCollapsed(this, node);
    FHost->NotifyAccessibleStateChange();
}

void TBaseTree::DoUpdating(TNtUpdateState state)
{
    if (OnUpdating)
        OnUpdating(this, state);
}

} // namespace vq
