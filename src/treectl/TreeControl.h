// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "TreeDataObject.h"
#include "TreeHost.h"
#include "TreeOptions.h"
#include "TreeTypes.h"
#include "TreeViewEvents.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QPointer>
#include <QString>

#include <map>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QIODevice;
class QPainter;
class QAccessibleInterface;
class QPagedPaintDevice;

namespace vq {

class TBaseTree;
class INtEditLink;

using TNtChangeEvent = std::function<void(TBaseTree *, PNode)>;
using TNtStructureChangeEvent = std::function<void(TBaseTree *, PNode, TChangeReason)>;
using TNtInitChildrenEvent = std::function<void(TBaseTree *, PNode, uint32_t &)>;
using TNtInitNodeEvent = std::function<void(TBaseTree *, PNode parent, PNode, TNodeInitStates &)>;
using TNtFreeNodeEvent = std::function<void(TBaseTree *, PNode)>;
using TNtChangingEvent = std::function<void(TBaseTree *, PNode, bool &allowed)>;
using TNtCheckChangingEvent = std::function<void(TBaseTree *, PNode, TCheckState &, bool &allowed)>;
using TNtNodeMovingEvent = std::function<void(TBaseTree *, PNode node, PNode target, bool &allowed)>;
using TNtNodeCopyingEvent = TNtNodeMovingEvent;
using TNtCompareEvent = std::function<void(TBaseTree *, PNode, PNode, TColumnIndex, int &)>;
using TNtSaveNodeEvent = std::function<void(TBaseTree *, PNode, QIODevice &)>;
using TNtSaveTreeEvent = std::function<void(TBaseTree *, QIODevice &)>;
using TNtStateChangeEvent = std::function<void(TBaseTree *, TTreeStates enter, TTreeStates leave)>;
using TNtUpdatingEvent = std::function<void(TBaseTree *, TNtUpdateState)>;
using TNtGetNodeDataSizeEvent = std::function<void(TBaseTree *, int &)>;
using TNtMeasureItemEvent = std::function<void(TBaseTree *, QPainter *, PNode, int &)>;
using TNtOperationEvent = std::function<void(TBaseTree *, TNtOperationKind)>;
using TNtFocusChangingEvent = std::function<void(TBaseTree *, PNode oldNode, PNode newNode,
                                                 TColumnIndex oldColumn, TColumnIndex newColumn,
                                                 bool &allowed)>;
using TNtFocusChangeEvent = std::function<void(TBaseTree *, PNode, TColumnIndex)>;
using TNtGetImageEvent = std::function<void(TBaseTree *, PNode, TNtImageKind, TColumnIndex,
                                            bool &ghosted, int &imageIndex)>;
using TNtHotNodeChangeEvent = std::function<void(TBaseTree *, PNode oldNode, PNode newNode)>;
using TNtGetCellIsEmptyEvent = std::function<void(TBaseTree *, PNode, TColumnIndex, bool &)>;
// IterateSubtree's callback.
using TNtGetNodeProc = std::function<void(TBaseTree *, PNode, void *data, bool &abort)>;

// A rectangle in tree coordinates; Right and Bottom lie outside it.
struct TTreeRect
{
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    friend bool operator==(const TTreeRect &, const TTreeRect &) = default;
};

struct TCacheEntry
{
    PNode Node;
    uint32_t AbsoluteTop;
};
using TCache = std::vector<TCacheEntry>;

// One slot of the selection store: kept sorted by the node's address taken as
// an unsigned integer; a bulk removal marks a slot and a pack drops it later.
struct TSelectionEntry
{
    PNode Node;
    bool Removed;
};

enum TNzNodeEnumerationMode : uint8_t {
    vneAll,
    vneChecked,
    vneChild,
    vneCutCopy,
    vneInitialized,
    vneLeaf,
    vneLevel,
    vneNoInit,
    vneSelected,
    vneVisible,
    vneVisibleChild,
    vneVisibleNoInitChild,
    vneVisibleNoInit
};

// A range for "for (PNode n : tree.Nodes())", walked with the iterator family
// that its mode names.
struct TNtNodeEnumeration
{
    TNzNodeEnumerationMode FMode = vneAll;
    TBaseTree *FTree = nullptr;
    bool FConsiderChildrenAbove = false;
    PNode FNode = nullptr;
    uint32_t FNodeLevel = 0;
    TCheckState FState = csCheckedNormal;
    bool FIncludeFiltered = false;

    class Iterator
    {
    public:
        Iterator(const TNtNodeEnumeration *e, PNode n) : m_e(e), m_node(n) {}
        PNode operator*() const { return m_node; }
        Iterator &operator++();
        bool operator!=(const Iterator &o) const { return m_node != o.m_node; }

    private:
        const TNtNodeEnumeration *m_e;
        PNode m_node;
    };
    Iterator begin() const;
    Iterator end() const { return Iterator(this, nullptr); }
};

class TTreeViewHost;
class THeaderWidget;
struct TPaintInfo;

// The tree control: the node model with the scrolling widget around it.
class TBaseTree : public QAbstractScrollArea, public TTreeViewEvents
{
    Q_OBJECT

public:
    explicit TBaseTree(QWidget *parent = nullptr);
    virtual ~TBaseTree();
    TBaseTree(const TBaseTree &) = delete;
    TBaseTree &operator=(const TBaseTree &) = delete;

    // ---- the widget around the model ---------------------------------------
    void SetHost(ITreeHost *host);
    ITreeHost *Host() const { return FHost; }
    bool HandleAllocated() const { return FHost->HandleAllocated(); }
    // Repaints (forwarded to the host).
    virtual void Invalidate();
    virtual void InvalidateNode(PNode node);
    virtual void InvalidateToBottom(PNode node);
    // Called by the view when one of the tree's timers fires.
    virtual void TimerEvent(TTreeTimer id);

    // ---- core (nodes, counts, heights) ---------------------------------------
    PNode RootNode() const { return FRoot; }
    uint32_t RootNodeCount() const { return FRoot->ChildCount; }
    void SetRootNodeCount(uint32_t value);
    int NodeDataSize() const { return FNodeDataSize; }
    void SetNodeDataSize(int value);
    uint32_t DefaultNodeHeight() const { return FDefaultNodeHeight; }
    void SetDefaultNodeHeight(uint32_t value);
    uint32_t TotalCount();
    uint32_t VisibleCount() const { return FVisibleCount; }
    uint32_t UpdateCount() const { return FUpdateCount; }
    TTreeStates TreeStates() const { return FStates; }
    void SetTreeStates(TTreeStates value) { FStates = value; }
    uint32_t ChildCount(PNode node) const;
    void SetChildCount(PNode node, uint32_t newCount);
    bool Expanded(PNode node) const;
    void SetExpanded(PNode node, bool value);
    bool HasChildren(PNode node) const;
    void SetHasChildren(PNode node, bool value);
    bool IsVisible(PNode node);
    bool FullyVisible(PNode node) const;
    bool VisiblePath(PNode node) const;
    int NodeHeight(PNode node) { return GetNodeHeight(node); }
    virtual int GetNodeHeight(PNode node);
    void SetNodeHeight(PNode node, uint32_t value);
    // The node's user data area (null for null and the root). Handing it out
    // makes OnFreeNode due for the node, so what the caller stores there can
    // be released even when the node is never initialised.
    void *GetNodeData(PNode node);
    template <typename T>
    T *GetNodeData(PNode node)
    {
        return static_cast<T *>(GetNodeData(node));
    }
    uint32_t GetNodeLevel(PNode node) const;
    bool HasAsParent(PNode node, PNode potentialParent) const;
    void ValidateNode(PNode node, bool recursive);
    void ValidateChildren(PNode node, bool recursive);
    void ToggleNode(PNode node);
    void MeasureItemHeight(QPainter *canvas, PNode node);
    bool GetEffectivelyFiltered(PNode node) const;
    bool GetEffectivelyVisible(PNode node) const;
    void BeginUpdate();
    void EndUpdate();
    void BeginSynch();
    void EndSynch();
    // The tree that holds a node (walks up to the root and reads its owner).
    static TBaseTree *OwnerTreeOfNode(PNode node);

    // Position cache (built on demand on the tree's own thread).
    const TCache &PositionCache() const { return FPositionCache; }
    // Builds the cache now when it is due; true when it is in use afterwards.
    bool EnsurePositionCache();
    int CompareNodePositions(PNode node1, PNode node2, bool considerChildrenAbove = false);

    // ---- options -------------------------------------------------------------
    TCustomTreeOptions &TreeOptions() const { return *FOptions; }
    TNtPaintOptions PaintOptions() const { return FOptions->PaintOptions(); }
    TNtAutoOptions AutoOptions() const { return FOptions->AutoOptions(); }
    TNtSelectionOptions SelectionOptions() const { return FOptions->SelectionOptions(); }
    TNtMiscOptions MiscOptions() const { return FOptions->MiscOptions(); }

    // Display values the model's geometry needs (painting comes later).
    // These writers repaint (Indent: also the scroll range) at once.
    int Indent() const { return FIndent; }
    void SetIndent(int v);
    int Margin() const { return FMargin; }
    void SetMargin(int v);
    int TextMargin() const { return FTextMargin; }
    void SetTextMargin(int v);
    uint32_t BottomSpace() const { return FBottomSpace; }
    void SetBottomSpace(uint32_t v);
    TTreeAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TTreeAlignment v);
    TTreeBiDiMode BiDiMode() const { return FBiDiMode; }
    // Columns following the tree take the mode; with toAutoBidiColumnOrdering
    // their order is mirrored. The horizontal offset keeps its meaning:
    // OffsetX 0 shows the right end of a right-to-left tree.
    void SetBiDiMode(TTreeBiDiMode v);
    bool UseRightToLeftReading() const { return FBiDiMode != bdLeftToRight; }
    // How far a right-to-left tree's columns stand in from the left edge of
    // the client area when all of them fit: they end at its right edge.
    // 0 in a left-to-right tree and without columns.
    int RTLOffset() const;
    // A fixed column's client x is its unscrolled left edge plus this:
    // RTLOffset(), or, when the fixed columns stand at the window's right
    // edge (TTreeColumns::FixedAtRight), what puts them there.
    int FixedOffset() const;
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool v) { FEnabled = v; }
    int ChangeDelay() const { return FChangeDelay; }
    void SetChangeDelay(int v) { FChangeDelay = v; }
    int AnimationDuration() const { return FAnimationDuration; }
    void SetAnimationDuration(int v);
    // Widths of the image lists (0: no list); set by the view.
    int ImagesWidth() const { return FImagesWidth; }
    void SetImagesWidth(int v) { FImagesWidth = v; }
    int StateImagesWidth() const { return FStateImagesWidth; }
    void SetStateImagesWidth(int v) { FStateImagesWidth = v; }
    int CheckImagesWidth() const { return FCheckImagesWidth; }
    void SetCheckImagesWidth(int v) { FCheckImagesWidth = v; }
    int ButtonWidth() const { return FButtonWidth; }
    void SetButtonWidth(int v) { FButtonWidth = v; }
    int OffsetX() const { return FOffsetX; }
    int OffsetY() const { return FOffsetY; }
    // Scrolls to both offsets at once, clamped to the ranges (DoSetOffsetXY).
    void SetOffsetXY(int x, int y);
    int RangeX() const { return FRangeX; }
    void SetRangeX(int v) { FRangeX = v; }
    int RangeY() const { return FRangeY; }
    // Stand-ins for the header until it exists: sort column and direction,
    // main column (-1: no columns).
    TColumnIndex SortColumn() const { return FSortColumn; }
    void SetSortColumn(TColumnIndex c) { FSortColumn = c; }
    TSortDirection SortDirection() const { return FSortDirection; }
    void SetSortDirection(TSortDirection d) { FSortDirection = d; }
    TColumnIndex MainColumn() const { return FMainColumn; }
    // Limited to the columns; a change ends an edit (MainColumnChanged) and,
    // without toExtendedFocus, moves the focus to the new main column.
    void SetMainColumn(TColumnIndex value);
    virtual void MainColumnChanged();
    // Scrolls so that the node shows; true when it lay above or below the
    // window or centring was asked, and horizontally whenever the focused
    // column is a column of the header (as ScrollIntoView of the column).
    bool ScrollIntoView(PNode node, bool center, bool horizontally = false);
    int OffsetXEffective() const { return FEffectiveOffsetX; }

#include "TreeViewMembers.inc"

    // ---- node operations -----------------------------------------------------
    virtual PNode AddChild(PNode parent, void *userData = nullptr);
    PNode InsertNode(PNode node, TNtNodeAttachMode mode, void *userData = nullptr);
    void DeleteNode(PNode node, bool reindex = true);
    void DeleteChildren(PNode node, bool resetHasChildren = false);
    virtual void DeleteSelectedNodes();
    virtual void Clear();
    PNode CopyTo(PNode source, TBaseTree *tree, TNtNodeAttachMode mode, bool childrenOnly);
    PNode CopyTo(PNode source, PNode target, TNtNodeAttachMode mode, bool childrenOnly);
    void MoveTo(PNode source, TBaseTree *tree, TNtNodeAttachMode mode, bool childrenOnly);
    void MoveTo(PNode source, PNode target, TNtNodeAttachMode mode, bool childrenOnly);
    virtual void ReinitNode(PNode node, bool recursive);
    virtual void ReinitChildren(PNode node, bool recursive);
    virtual void ResetNode(PNode node);
    virtual void FullExpand(PNode node = nullptr);
    virtual void FullCollapse(PNode node = nullptr);

    // ---- iteration and queries -----------------------------------------------
    PNode GetFirst(bool considerChildrenAbove = false);
    PNode GetFirstNoInit(bool considerChildrenAbove = false);
    PNode GetNext(PNode node, bool considerChildrenAbove = false);
    PNode GetNextNoInit(PNode node, bool considerChildrenAbove = false);
    PNode GetPrevious(PNode node, bool considerChildrenAbove = false);
    PNode GetPreviousNoInit(PNode node, bool considerChildrenAbove = false);
    PNode GetLast(PNode node = nullptr, bool considerChildrenAbove = false);
    PNode GetLastNoInit(PNode node = nullptr, bool considerChildrenAbove = false);
    PNode GetFirstChild(PNode node);
    PNode GetFirstChildNoInit(PNode node);
    PNode GetLastChild(PNode node);
    PNode GetLastChildNoInit(PNode node);
    PNode GetFirstInitialized(bool considerChildrenAbove = false);
    PNode GetNextInitialized(PNode node, bool considerChildrenAbove = false);
    PNode GetPreviousInitialized(PNode node, bool considerChildrenAbove = false);
    PNode GetLastInitialized(PNode node = nullptr, bool considerChildrenAbove = false);
    PNode GetFirstSelected(bool considerChildrenAbove = false);
    PNode GetNextSelected(PNode node, bool considerChildrenAbove = false);
    PNode GetPreviousSelected(PNode node, bool considerChildrenAbove = false);
    PNode GetFirstChecked(TCheckState state = csCheckedNormal, bool considerChildrenAbove = false);
    PNode GetNextChecked(PNode node, TCheckState state = csCheckedNormal,
                         bool considerChildrenAbove = false);
    PNode GetPreviousChecked(PNode node, TCheckState state = csCheckedNormal,
                             bool considerChildrenAbove = false);
    PNode GetFirstCutCopy(bool considerChildrenAbove = false);
    PNode GetNextCutCopy(PNode node, bool considerChildrenAbove = false);
    PNode GetPreviousCutCopy(PNode node, bool considerChildrenAbove = false);
    PNode GetFirstLeaf();
    PNode GetNextLeaf(PNode node);
    PNode GetPreviousLeaf(PNode node);
    PNode GetFirstLevel(uint32_t nodeLevel);
    PNode GetNextLevel(PNode node, uint32_t nodeLevel);
    PNode GetPreviousLevel(PNode node, uint32_t nodeLevel);
    PNode GetNextSibling(PNode node);
    PNode GetPreviousSibling(PNode node);
    PNode GetNextSiblingNoInit(PNode node) const { return node ? node->NextSibling : nullptr; }
    PNode GetPreviousSiblingNoInit(PNode node) const { return node ? node->PrevSibling : nullptr; }
    PNode GetNextVisibleSibling(PNode node, bool includeFiltered = false);
    PNode GetNextVisibleSiblingNoInit(PNode node, bool includeFiltered = false);
    PNode GetPreviousVisibleSibling(PNode node, bool includeFiltered = false);
    PNode GetPreviousVisibleSiblingNoInit(PNode node, bool includeFiltered = false);
    PNode GetFirstVisibleChild(PNode node, bool includeFiltered = false);
    PNode GetFirstVisibleChildNoInit(PNode node, bool includeFiltered = false);
    PNode GetLastVisibleChild(PNode node, bool includeFiltered = false);
    PNode GetLastVisibleChildNoInit(PNode node, bool includeFiltered = false);
    PNode GetFirstVisible(PNode node = nullptr, bool considerChildrenAbove = true,
                          bool includeFiltered = false);
    PNode GetFirstVisibleNoInit(PNode node = nullptr, bool considerChildrenAbove = true,
                                bool includeFiltered = false);
    PNode GetNextVisible(PNode node, bool considerChildrenAbove = true);
    PNode GetNextVisibleNoInit(PNode node, bool considerChildrenAbove = true);
    PNode GetPreviousVisible(PNode node, bool considerChildrenAbove = true);
    PNode GetPreviousVisibleNoInit(PNode node, bool considerChildrenAbove = true);
    PNode GetLastVisible(PNode node = nullptr, bool considerChildrenAbove = true,
                         bool includeFiltered = false);
    PNode GetLastVisibleNoInit(PNode node = nullptr, bool considerChildrenAbove = true,
                               bool includeFiltered = false);
    PNode GetNodeAt(int x, int y);
    PNode GetNodeAt(int x, int y, bool relative, int &nodeTop);
    uint32_t AbsoluteIndex(PNode node);
    PNode GetVisibleParent(PNode node, bool includeFiltered = false);
    TNodeArray GetSortedSelection(bool resolve);
    TNodeArray GetSortedCutCopySet(bool resolve);
    PNode IterateSubtree(PNode node, const TNtGetNodeProc &callback, void *data,
                         TNodeStates filter = {}, bool doInit = false,
                         bool childNodesOnly = false);
    TNtNodeEnumeration Nodes(bool considerChildrenAbove = false);
    TNtNodeEnumeration CheckedNodes(TCheckState state = csCheckedNormal,
                                    bool considerChildrenAbove = false);
    TNtNodeEnumeration ChildNodes(PNode node);
    TNtNodeEnumeration CutCopyNodes(bool considerChildrenAbove = false);
    TNtNodeEnumeration InitializedNodes(bool considerChildrenAbove = false);
    TNtNodeEnumeration LeafNodes();
    TNtNodeEnumeration LevelNodes(uint32_t nodeLevel);
    TNtNodeEnumeration NoInitNodes(bool considerChildrenAbove = false);
    TNtNodeEnumeration SelectedNodes(bool considerChildrenAbove = false);
    TNtNodeEnumeration VisibleNodes(PNode node = nullptr, bool considerChildrenAbove = true,
                                    bool includeFiltered = false);
    TNtNodeEnumeration VisibleChildNodes(PNode node, bool includeFiltered = false);
    TNtNodeEnumeration VisibleChildNoInitNodes(PNode node, bool includeFiltered = false);
    TNtNodeEnumeration VisibleNoInitNodes(PNode node = nullptr, bool considerChildrenAbove = true,
                                          bool includeFiltered = false);

    // ---- sorting ---------------------------------------------------------------
    virtual void Sort(PNode node, TColumnIndex column, TSortDirection direction, bool doInit = true);
    virtual void SortTree(TColumnIndex column, TSortDirection direction, bool doInit = true);

    // ---- selection and focus -------------------------------------------------
    bool Selected(PNode node) const { return node && node->States.contains(vsSelected); }
    void SetSelected(PNode node, bool value);
    int SelectedCount() const { return FSelectionCount - FMarkedSelectionCount; }
    bool SelectionLocked() const { return FSelectionLocked; }
    void SetSelectionLocked(bool v) { FSelectionLocked = v; }
    void AddToSelection(PNode node);
    void AddToSelection(TNodeArray &newItems, int newLength, bool forceInsert = false);
    void RemoveFromSelection(PNode node);
    void ClearSelection();
    void SelectAll(bool visibleOnly);
    void InvertSelection(bool visibleOnly);
    void SelectNodes(PNode startNode, PNode endNode, bool addOnly);
    void ToggleSelection(PNode startNode, PNode endNode);
    void UnselectNodes(PNode startNode, PNode endNode);
    bool FindNodeInSelection(PNode node, int &index, int lowBound = -1, int highBound = -1) const;
    void HandleClickSelection(PNode lastFocused, PNode newNode, bool shift, bool ctrl,
                              bool dragPending);
    bool IsMouseSelecting() const;
    // Rubber band: armed by a press at a client point (tsDrawSelPending), the
    // mouse handling enters tsDrawSelecting once it moves; each move calls
    // CalculateSelectionRect and, when that reports a change, HandleDrawSelection.
    void StartDrawSelection(int x, int y, bool ctrl);
    bool CalculateSelectionRect(int x, int y);
    void HandleDrawSelection(int x, int y);
    const TTreeRect &NewSelRect() const { return FNewSelRect; }
    PNode RangeAnchor() const { return FRangeAnchor; }
    const std::vector<TSelectionEntry> &SelectionStore() const { return FSelection; }
    // Drops the entries marked for removal; -1 for an empty array, the count
    // unchanged when nothing was marked (marked temporary entries are null).
    static int PackArray(TNodeArray &array, int count);
    static int PackArray(std::vector<TSelectionEntry> &array, int count);

    PNode FocusedNode() const { return FFocusedNode; }
    void SetFocusedNode(PNode value);
    TColumnIndex FocusedColumn() const { return FFocusedColumn; }
    void SetFocusedColumn(TColumnIndex value);
    void SetFocusedNodeAndColumn(PNode node, TColumnIndex column);
    // The columns report a column that has left (NoColumn: all of them),
    // with the focused column before the removal: the focus leaves a
    // removed column and stays on any other.
    void ColumnRemoved(TColumnIndex index, TColumnIndex focusedBefore);
    PNode HotNode() const { return FCurrentHotNode; }
    void SetHotNode(PNode node) { FCurrentHotNode = node; }
    PNode DropTargetNode() const { return FDropTargetNode; }
    void SetDropTargetNode(PNode node) { FDropTargetNode = node; }

    // ---- check states --------------------------------------------------------
    TCheckState CheckState(PNode node) const { return node->CheckState; }
    void SetCheckState(PNode node, TCheckState value);
    TCheckType CheckType(PNode node) const { return node->CheckType; }
    void SetCheckType(PNode node, TCheckType value);
    uint32_t CheckedCount();
    void ClearChecked();
    static TCheckState DetermineNextCheckState(TCheckType checkType, TCheckState checkState);
    int GetCheckImage(PNode node, TCheckType checkType = ctNone,
                      TCheckState checkState = csUncheckedNormal, bool enabled = true) const;
    // A check click held by the mouse or the space key, applied or undone on release.
    bool BeginCheckClick(PNode node, bool byMouse);
    void EndCheckClick(bool apply);
    PNode CheckNode() const { return FCheckNode; }

    // ---- events, operations, hit test --------------------------------------
    virtual void DoStateChange(TTreeStates enter, TTreeStates leave = {});
    void StartOperation(TNtOperationKind kind);
    void EndOperation(TNtOperationKind kind);
    void CancelOperation();
    bool OperationCanceled() const { return FOperationCanceled && FOperationCount > 0; }
    void GetHitTestInfoAt(int x, int y, bool relative, THitInfo &hitInfo);
    bool HasImage(PNode node, TNtImageKind kind, TColumnIndex column);

    // ---- streaming -----------------------------------------------------------
    virtual void SaveToStream(QIODevice &stream, PNode node = nullptr);
    void SaveToFile(const QString &fileName);
    virtual void LoadFromStream(QIODevice &stream);
    virtual void LoadFromFile(const QString &fileName);
    void AddFromStream(QIODevice &stream, PNode targetNode);
    // "Node Tree Data": a 32-bit little-endian count of nodes, then each
    // node (with its subtree) in the stream's chunk format.
    static QString NodeTreeDataMimeType();
    QByteArray NodeTreeData(const TNodeArray &nodes);

    // ---- events --------------------------------------------------------------
    TNtInitNodeEvent OnInitNode;
    TNtInitChildrenEvent OnInitChildren;
    TNtFreeNodeEvent OnFreeNode;
    TNtGetNodeDataSizeEvent OnGetNodeDataSize;
    TNtMeasureItemEvent OnMeasureItem;
    TNtChangingEvent OnExpanding, OnCollapsing;
    TNtChangeEvent OnExpanded, OnCollapsed;
    TNtChangeEvent OnChange;
    TNtStructureChangeEvent OnStructureChange;
    TNtStateChangeEvent OnStateChange;
    TNtUpdatingEvent OnUpdating;
    TNtChangeEvent OnResetNode;
    TNtNodeMovingEvent OnNodeMoving;
    TNtChangeEvent OnNodeMoved;
    TNtNodeCopyingEvent OnNodeCopying;
    TNtChangeEvent OnNodeCopied;
    TNtCompareEvent OnCompareNodes;
    TNtChangeEvent OnAddToSelection, OnRemoveFromSelection;
    TNtFocusChangingEvent OnFocusChanging;
    TNtFocusChangeEvent OnFocusChanged;
    TNtCheckChangingEvent OnChecking;
    TNtChangeEvent OnChecked;
    TNtOperationEvent OnStartOperation, OnEndOperation;
    TNtGetImageEvent OnGetImageIndex;
    TNtHotNodeChangeEvent OnHotChange;
    TNtGetCellIsEmptyEvent OnGetCellIsEmpty;
    TNtSaveNodeEvent OnSaveNode, OnLoadNode;
    TNtSaveTreeEvent OnSaveTree, OnLoadTree;

protected:
    using OptionsFactory = std::unique_ptr<TCustomTreeOptions> (*)(TBaseTree *);
    TBaseTree(OptionsFactory factory, QWidget *parent);

    // Core.
    uint32_t AllocateInternalDataArea(uint32_t size);
    void InitRootNode(std::size_t oldSize = 0);
    PNode MakeNewNode();
    virtual void InitNode(PNode node);
    virtual void InitChildren(PNode node);
    virtual void DoInitNode(PNode parent, PNode node, TNodeInitStates &initStates);
    virtual void DoInitChildren(PNode node, uint32_t &childCount);
    virtual void DoFreeNode(PNode node);
    virtual bool DoExpanding(PNode node);
    virtual bool DoCollapsing(PNode node);
    virtual void DoExpanded(PNode node);
    virtual void DoCollapsed(PNode node);
    virtual void DoUpdating(TNtUpdateState state);
    virtual void DoMeasureItem(QPainter *canvas, PNode node, int &nodeHeight);
    void InternalConnectNode(PNode node, PNode destination, TBaseTree *target,
                             TNtNodeAttachMode mode);
    void InternalDisconnectNode(PNode node, bool keepFocus, bool reindex = true);
    uint32_t CountVisibleChildren(PNode node) const;
    int CountLevelDifference(PNode node1, PNode node2) const;
    virtual void DetermineHiddenChildrenFlag(PNode node);
    virtual void DetermineHiddenChildrenFlagAllNodes();
    void AdjustTotalCount(PNode node, int64_t value, bool relative = false);
    void AdjustTotalHeight(PNode node, int64_t value, bool relative = false);
    void FixupTotalCount(PNode node);
    void FixupTotalHeight(PNode node);
    void UpdateVerticalRange();
    void SetUpdateState(bool updating);
    void InvalidateCache();
    void ValidateCache();
    void InterruptValidation();
    virtual bool DoValidateCache();
    PNode FindInPositionCache(PNode node, uint32_t &curPos);
    PNode FindInPositionCache(uint32_t position, uint32_t &curPos);
    bool IsDestroying() const { return FDestroying; }

    virtual void UpdateScrollBars(bool doRepaint);


    // Change notification.
    void AdviseChangeEvent(bool structureChange, PNode node, TChangeReason reason);
    void Change(PNode node);
    virtual void DoChange(PNode node);
    void StructureChange(PNode node, TChangeReason reason);
    virtual void DoStructureChange(PNode node, TChangeReason reason);
    virtual void DoStartOperation(TNtOperationKind kind);
    virtual void DoEndOperation(TNtOperationKind kind);

    // Node operations.
    virtual bool DoNodeMoving(PNode node, PNode target);
    virtual void DoNodeMoved(PNode node);
    virtual bool DoNodeCopying(PNode node, PNode target);
    virtual void DoNodeCopied(PNode node);
    virtual void DoReset(PNode node);

    // Sorting.
    virtual int DoCompare(PNode node1, PNode node2, TColumnIndex column);

    // Selection and focus.
    bool InternalAddToSelection(TNodeArray &newItems, int newLength, bool forceInsert);
    void InternalRemoveFromSelection(PNode node);
    void InternalClearSelection();
    void PackSelection();
    void ResetRangeAnchor();
    void InternalCacheNode(PNode node);
    void ClearTempCache();
    virtual void DoFocusNode(PNode node, bool ask);
    virtual bool DoFocusChanging(PNode oldNode, PNode newNode, TColumnIndex oldColumn,
                                 TColumnIndex newColumn);
    virtual void DoFocusChange(PNode node, TColumnIndex column);
    virtual void DoAddToSelection(PNode node);
    virtual void DoRemoveFromSelection(PNode node);
    virtual void DoHotChange(PNode oldNode, PNode newNode);

    // Check states.
    virtual bool DoChecking(PNode node, TCheckState &newState);
    virtual void DoCheckClick(PNode node, TCheckState newState);
    virtual void DoChecked(PNode node);
    bool ChangeCheckState(PNode node, TCheckState value);
    bool CheckParentCheckState(PNode node, TCheckState newCheckState);

    bool CollectSelectedNodesLTR(TColumnIndex mainColumn, int nodeLeft, const TTreeRect &newRect,
                                 const TTreeRect &oldRect, TTreeAlignment alignment, int nodeRight);
    bool CollectSelectedNodesRTL(TColumnIndex mainColumn, int nodeLeft, const TTreeRect &newRect,
                                 const TTreeRect &oldRect, TTreeAlignment alignment, int nodeRight);

    // Hit test.
    void DetermineHitPositionLTR(THitInfo &hitInfo, int offset, int right, TTreeAlignment alignment);
    void DetermineHitPositionRTL(THitInfo &hitInfo, int offset, int right, TTreeAlignment alignment);
    virtual int DoGetNodeWidth(PNode node, TColumnIndex column, QPainter *canvas = nullptr);
    virtual int DoGetImageIndex(PNode node, TNtImageKind kind, TColumnIndex column, bool &ghosted);
    virtual bool ColumnIsEmpty(PNode node, TColumnIndex column);

    // Streaming.
    virtual void WriteNode(QIODevice &stream, PNode node);
    virtual void WriteChunks(QIODevice &stream, PNode node);
    virtual void FinishChunkHeader(QIODevice &stream, qint64 startPos, qint64 endPos);
    virtual void ReadNode(QIODevice &stream, int version, PNode node);
    virtual bool ReadChunk(QIODevice &stream, int version, PNode node, int chunkType, int chunkSize);
    virtual void SkipNode(QIODevice &stream);
    virtual void InternalAddFromStream(QIODevice &stream, int version, PNode node);
    virtual void DoSaveUserData(PNode node, QIODevice &stream);
    virtual void DoLoadUserData(PNode node, QIODevice &stream);

    // Node fields.
    PNode FRoot = nullptr;
    uint32_t FDefaultNodeHeight = 18;
    int FNodeDataSize = -1;
    uint32_t FTotalInternalDataSize = 0;
    uint32_t FUpdateCount = 0;
    uint32_t FSynchUpdateCount = 0;
    TTreeStates FStates;
    uint32_t FVisibleCount = 0;
    TCache FPositionCache;
    uint32_t FStartIndex = 0;
    // The row the last lookup through the position cache found, with its
    // top: a lookup near it (the next page painted, the row under the
    // pointer) walks on from there. Dropped with the cache.
    TCacheEntry FLastFound{nullptr, 0};
    PNode FLastStructureChangeNode = nullptr;
    TChangeReason FLastStructureChangeReason = crIgnore;
    PNode FLastChangedNode = nullptr;
    int FChangeDelay = 0;
    TNodeArray FSingletonNodeArray{nullptr};

    // Selection, focus and checks.
    std::vector<TSelectionEntry> FSelection;
    int FSelectionCount = 0;
    int FMarkedSelectionCount = 0;
    bool FSelectionLocked = false;
    PNode FRangeAnchor = nullptr;
    int FLastSelectionLevel = -1;
    PNode FFocusedNode = nullptr;
    TColumnIndex FFocusedColumn = NoColumn;
    PNode FCheckNode = nullptr;
    TCheckState FPendingCheckState = csUncheckedNormal;
    uint32_t FCheckPropagationCount = 0;
    TNodeArray FTempNodeCache;
    uint32_t FTempNodeCount = 0;
    bool FDrawSelCtrl = false;
    TTreeRect FLastSelRect;
    TTreeRect FNewSelRect;
    PNode FCurrentHotNode = nullptr;
    PNode FDropTargetNode = nullptr;
    PNode FLastSearchNode = nullptr;

    // Geometry.
    int FIndent = 18;
    int FMargin = 4;
    int FTextMargin = 4;
    uint32_t FBottomSpace = 0;
    TTreeAlignment FAlignment = taLeftJustify;
    TTreeBiDiMode FBiDiMode = bdLeftToRight;
    bool FEnabled = true;
    int FAnimationDuration = 200;
    int FImagesWidth = 0;
    int FStateImagesWidth = 0;
    int FCheckImagesWidth = 0;
    int FButtonWidth = 9;
    int FOffsetX = 0;
    int FOffsetY = 0;
    int FEffectiveOffsetX = 0;
    int FRangeX = 0;
    int FRangeY = 0;
    TColumnIndex FSortColumn = NoColumn;
    TSortDirection FSortDirection = sdAscending;
    TColumnIndex FMainColumn = NoColumn;

    // Operations.
    uint32_t FOperationCount = 0;
    bool FOperationCanceled = false;
    // A comparison handler raised during a sort: the sort finishes without
    // further comparisons and rethrows once the child list is whole again.
    std::exception_ptr FSortException;
    // How deep the node being read from a stream lies.
    int FReadDepth = 0;

    bool FDestroying = false;
    std::unique_ptr<TCustomTreeOptions> FOptions;

private:
    friend class TCustomTreeOptions;
    friend struct TNtNodeEnumeration;
    void FreeRoot();
    // Stores the offsets as they are (the scroll routine clamps them first).
    void StoreOffsets(int x, int y);
    void ApplyFilteredOptionChange(bool nowShown);
    void OptionsChanged(TNtSelectionOptions oldSel, TNtSelectionOptions newSel);
    void ApplyChildrenAboveChange();
    // The theme states as the paint options ask for them (with a window).
    void ApplyThemeStates();
    PNode MergeSortChildren(PNode &head, uint32_t count, TColumnIndex column,
                            TSortDirection direction);
    int SafeCompare(PNode a, PNode b, TColumnIndex column);
    void SortRecursive(PNode node, TColumnIndex column, TSortDirection direction, bool doInit);
    // The automatic sort after one addition outside an update bracket.
    void SortAfterAddition(PNode parent, PNode added);
    PNode NextAfterSubtree(PNode node) const;
    void InitIfNeeded(PNode node)
    {
        if (node && node != FRoot && !node->States.contains(vsInitialized))
            InitNode(node);
    }
    bool ChildrenAboveOrder(bool considerChildrenAbove) const
    {
        return considerChildrenAbove && PaintOptions().contains(toChildrenAbove);
    }
    PNode NextImpl(PNode node, bool considerChildrenAbove, bool init);
    PNode PreviousImpl(PNode node, bool considerChildrenAbove, bool init);
    PNode LastImpl(PNode node, bool considerChildrenAbove, bool init);
    PNode ChildImpl(PNode node, bool init, bool last);
    PNode LastChildImpl(PNode node, bool init) { return ChildImpl(node, init, true); }
    PNode FirstChildImpl(PNode node, bool init) { return ChildImpl(node, init, false); }
    void AssertNotRoot(PNode node) const
    {
        if (node == FRoot)
            throw ETreeAssertion("Node must not be the hidden root node.");
    }
    template <typename Handler, typename... Args>
    static bool AskAllowed(const Handler &handler, Args... args)
    {
        bool allowed = true;
        if (handler)
            handler(args..., allowed);
        return allowed;
    }
    template <typename Before>
    PNode SearchPositionCache(Before before, uint32_t &curPos);
    int HitIndent(PNode node, bool mainColumnHit) const;
    void ReadTopLevelNodes(QIODevice &stream, int version, int64_t count, PNode parent);
    void WriteForTransfer(QIODevice &stream, PNode source, bool childrenOnly);
    TNtNodeEnumeration MakeEnumeration(TNzNodeEnumerationMode mode, PNode node = nullptr,
                                       bool considerChildrenAbove = false,
                                       bool includeFiltered = false);
    template <typename F>
    void ForEachNode(bool visibleOnly, bool init, F f);
    template <typename Span>
    bool CollectSelectedNodes(const TTreeRect &newRect, const TTreeRect &oldRect, int levelSign,
                              int nodeEdge, Span textSpan);
    bool AcceptVisible(PNode node, bool includeFiltered, bool init);
    PNode NextVisibleImpl(PNode node, bool considerChildrenAbove, bool init, bool includeFiltered);
    PNode PreviousVisibleImpl(PNode node, bool considerChildrenAbove, bool init,
                              bool includeFiltered);
    PNode FirstVisibleImpl(PNode node, bool considerChildrenAbove, bool init, bool includeFiltered);
    PNode LastVisibleImpl(PNode node, bool considerChildrenAbove, bool init, bool includeFiltered);
    PNode VisibleSiblingImpl(PNode node, bool forward, bool init, bool includeFiltered);
    template <typename Pred>
    PNode FindForward(PNode start, bool inclusive, bool considerChildrenAbove, Pred pred);
    template <typename Pred>
    PNode FindBackward(PNode start, bool inclusive, bool considerChildrenAbove, Pred pred);

    std::size_t FRootSize = 0;
    ITreeHost *FHost;
};

} // namespace vq
