// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "TreeDataObject.h"
#include "TreeHost.h"
#include "TreeOptions.h"
#include "TreeTypes.h"
#include "TreeModelEvents.h"
#include "TreeNodeEnumeration.h"
#include "TreeViewTriggers.h"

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

class TTreeViewHost;
class THeaderWidget;
struct TPaintInfo;

// The tree control: the node model with the scrolling widget around it, one
// class whose parts call each other both ways. Its events and their triggers
// are bases of their own: TTreeModelEvents (TreeModelEvents.h), and the
// widget's TTreeViewEvents (TreeViewEvents.h) fired through TTreeViewTriggers
// (TreeViewTriggers.h). The members below come in this order: the model's
// core, options and display values; the widget's (public, protected,
// private; each part names the file that defines it); then the rest of the
// model, from the node operations to its fields.
class TBaseTree : public QAbstractScrollArea, public TTreeModelEvents, public TTreeViewTriggers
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
    // Nodes made away from the window's thread: the shape of this tree's
    // nodes taken on it (NodeShape), the nodes made and their data written
    // on any thread (MakeLooseNode, LooseNodeData; a loose node is freed
    // with std::free), then linked in one go as the last children of
    // `parent` (AppendLooseNodes), which owns them from then on.
    struct TNodeShape
    {
        std::size_t size = 0;
        std::size_t dataOffset = 0;
        uint16_t height = 0;
    };
    TNodeShape NodeShape();
    static PNode MakeLooseNode(const TNodeShape &shape);
    static void *LooseNodeData(PNode node, const TNodeShape &shape);
    void AppendLooseNodes(PNode parent, const std::vector<PNode> &nodes);
    // The other way: Clear() whose nodes, every one down the tree, are handed
    // to the caller loose instead of freed, without a walk over them, so that
    // a tree of any size empties in a moment and its nodes go on any thread
    // (FreeLooseNodes). Returned: the first of the former top-level nodes,
    // the others linked after it as siblings, each with its children below
    // it as they were; null when there were none (or the tree is read-only,
    // which Clear() leaves as it is).
    PNode TakeAllNodes();
    // Frees a loose node, its data first through `freeData` when any was
    // written (as OnFreeNode is called), on any thread; its children are
    // its own to free.
    static void FreeLooseNode(PNode node, const TNodeShape &shape, void (*freeData)(void *data));
    // Frees what TakeAllNodes handed over, as FreeLooseNode frees each: the
    // node, its siblings after it and every node below them, on any thread.
    // Returns how many went.
    static std::size_t FreeLooseNodes(PNode first, const TNodeShape &shape, void (*freeData)(void *data));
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

    // ==== the widget: TreeView.cpp unless a part names its file ==================
    // (up to the model's node operations below)
    TVTHeader &Header() const { return *FHeader; }
    TNtColors &Colors() { return FColors; }
    const TNtColors &Colors() const { return FColors; }
    // The background colour (the palette's base colour unless set).
    QColor Color() const;
    void SetColor(const QColor &c);
    TImageList *Images() const { return FImages; }
    void SetImages(TImageList *list);
    TImageList *StateImages() const { return FStateImages; }
    void SetStateImages(TImageList *list);
    TCheckImageKind CheckImageKind() const { return FCheckImageKind; }
    void SetCheckImageKind(TCheckImageKind kind);
    TImageList *CustomCheckImages() const { return FCustomCheckImages; }
    void SetCustomCheckImages(TImageList *list);
    QString EmptyListMessage() const { return FEmptyListMessage; }
    void SetEmptyListMessage(const QString &text);
    TNtLineStyle LineStyle() const { return FLineStyle; }
    void SetLineStyle(TNtLineStyle style);
    TNtButtonStyle ButtonStyle() const { return FButtonStyle; }
    void SetButtonStyle(TNtButtonStyle style);
    TNtButtonFillMode ButtonFillMode() const { return FButtonFillMode; }
    void SetButtonFillMode(TNtButtonFillMode mode);
    TNtLineMode LineMode() const { return FLineMode; }
    void SetLineMode(TNtLineMode mode);
    TNtDrawSelectionMode DrawSelectionMode() const { return FDrawSelectionMode; }
    void SetDrawSelectionMode(TNtDrawSelectionMode mode);
    TNtNodeAlignment NodeAlignment() const { return FNodeAlignment; }
    void SetNodeAlignment(TNtNodeAlignment alignment);
    int SelectionBlendFactor() const { return FSelectionBlendFactor; }
    void SetSelectionBlendFactor(int factor);
    int SelectionCurveRadius() const { return FSelectionCurveRadius; }
    void SetSelectionCurveRadius(int r);
    const QPixmap &Background() const { return FBackground; }
    void SetBackground(const QPixmap &p);
    int BackgroundOffsetX() const { return FBackgroundOffsetX; }
    int BackgroundOffsetY() const { return FBackgroundOffsetY; }
    void SetBackgroundOffset(int x, int y);
    TNtIncrementalSearch IncrementalSearch() const { return FIncrementalSearch; }
    void SetIncrementalSearch(TNtIncrementalSearch v);
    TNtSearchDirection IncrementalSearchDirection() const { return FSearchDirection; }
    void SetIncrementalSearchDirection(TNtSearchDirection v) { FSearchDirection = v; }
    TNtSearchStart IncrementalSearchStart() const { return FSearchStart; }
    void SetIncrementalSearchStart(TNtSearchStart v) { FSearchStart = v; }
    int IncrementalSearchTimeout() const { return FSearchTimeout; }
    void SetIncrementalSearchTimeout(int ms) { FSearchTimeout = ms; }
    QString SearchBuffer() const { return FSearchBuffer; }
    int EditDelay() const { return FEditDelay; }
    void SetEditDelay(int ms) { FEditDelay = ms; }
    bool WantTabs() const { return FWantTabs; }
    void SetWantTabs(bool v) { FWantTabs = v; }
    TNtHintMode HintMode() const { return FHintMode; }
    void SetHintMode(TNtHintMode v) { FHintMode = v; }
    int AutoScrollDelay() const { return FAutoScrollDelay; }
    void SetAutoScrollDelay(int ms) { FAutoScrollDelay = ms; }
    int AutoScrollInterval() const { return FAutoScrollInterval; }
    void SetAutoScrollInterval(int ms) { FAutoScrollInterval = ms; }
    int DragThreshold() const { return FDragThreshold; }
    // While wheel panning: the indicator picture and the cursor by their names.
    QString PanningImage() const { return FPanningImage; }
    QString PanningCursor() const { return FPanningCursor; }
    // The tree's own help context and the one F1 found last.
    int HelpContext() const { return FHelpContext; }
    void SetHelpContext(int v) { FHelpContext = v; }
    // The pointer over a hot node with toHotTrack (the arrow: none).
    Qt::CursorShape HotCursor() const { return FHotCursor; }
    void SetHotCursor(Qt::CursorShape c) { FHotCursor = c; }
    int LastHelpContext() const { return FLastHelpContext; }
    void SetDragThreshold(int v) { FDragThreshold = v; }

    const TScrollBarOptions &ScrollBarOptions() const { return FScrollBarOptions; }
    void SetScrollBarOptions(const TScrollBarOptions &options);
    // Offsets are <= 0; setting one clamps it to the ranges and scrolls.
    void SetOffsetX(int value);
    // Sets the offset from the left end of the range (the scroll bar's
    // value) whichever the reading direction.
    void SetEffectiveOffsetX(int value);
    void SyncEffectiveOffsetX();
    // The scroll bar, the rows and the header shown at FEffectiveOffsetX.
    void ShowHorizontalOffset();
    void SetOffsetY(int value);
    // Scrolls by the given distance over the animation duration (a timer
    // moves it; with no duration at once).
    void SmoothScrollBy(int deltaX, int deltaY);
    // Runs callback(step, stepSize) from a timer until steps are used up
    // within duration milliseconds, then finished(); the step size follows
    // the time that passed. False (nothing runs) for a zero duration or while
    // another animation runs. A false answer of the callback ends it early.
    bool Animate(int steps, int duration, std::function<bool(int step, int stepSize)> callback,
                 std::function<void()> finished = {});
    bool AnimationRunning() const { return FStates.contains(tsInAnimation); }
    // Steps done so far by the running animation.
    int AnimationStep() const { return FAnimationDone; }
    // Ends a running animation at once (finished() runs).
    void StopAnimation();
    // Sets the column's width through SetWidth at once, then lets the window
    // show the change as a short animation of its previous picture (nothing
    // to show: no animation).
    void AnimateColumnResize(TColumnIndex column, int newWidth);
    // A column resize animation is on the screen.
    bool ColumnResizeAnimating() const { return !FResizeCanvas.isNull(); }
    // Milliseconds for the animations; tests set it, otherwise a monotonic clock.
    std::function<qint64()> AnimationClock;
    void UpdateHorizontalRange();
    void UpdateHorizontalScrollBar();
    // The widest row in view, indentation and images included.
    virtual int GetMaxRightExtend();
    // Scrolls horizontally until the column shows; false without columns.
    bool ScrollIntoView(TColumnIndex column, bool center);
    // The nodes at the client top and bottom (nullptr where no row lies).
    // Writing one expands its collapsed ancestors and scrolls so that its
    // row starts at the top or ends at the bottom.
    PNode TopNode();
    void SetTopNode(PNode node);
    PNode BottomNode();
    void SetBottomNode(PNode node);

    // Display rectangle of a node in client coordinates: the whole row, or
    // only the text (textOnly); unclipped keeps the full text width.
    QRect GetDisplayRect(PNode node, TColumnIndex column, bool textOnly, bool unclipped = false,
                         bool applyCellContentMargin = false);
    // From a cell's near edge (left, right to left its right) to where its
    // text may start: the margin, in the main column the indentation and
    // the check box, then the images.
    int TextIndent(PNode node, TColumnIndex column);
    void InvalidateChildren(PNode node, bool recursive);
    // Repaints the column's part of the window (a valid column only).
    void InvalidateColumn(TColumnIndex column);
    void RepaintNode(PNode node);
    int GetMaxColumnWidth(TColumnIndex column, bool useSmartColumnWidth = false);
    // One line-image entry per indentation level; selectLevel counts the
    // selected ancestors.
    TLineImage DetermineLineImageAndSelectLevel(PNode node, int &selectLevel);

    // Paints the part window of the tree (tree coordinates) at target.
    virtual void PaintTree(QPainter &target, const QRect &window, const QPoint &target_,
                           TNtInternalPaintOptions options);
    // The notice painted over the rows while the owner loads them.
    void PaintOverlayNotice(QPainter &painter, const QString &text);
    void SetOverlayNotice(const QString &text);
    QString OverlayNotice() const { return FOverlayNotice; }

    // Keyboard and mouse entry points used by the event handlers and tests.
    void HandleIncrementalSearch(const QString &text);
    bool CanEdit(PNode node, TColumnIndex column);
    // In-place editing (TreeEdit.cpp). The link owns the editor; the tree
    // decides when an edit starts, ends or is cancelled.
    bool EditNode(PNode node, TColumnIndex column);
    virtual bool CancelEditNode();
    virtual bool EndEditNode();
    virtual bool DoCancelEdit();
    virtual bool DoEndEdit();
    bool IsEditing() const { return FStates.contains(tsEditing); }
    TColumnIndex EditColumn() const { return FEditColumn; }
    const std::shared_ptr<INtEditLink> &EditLink() const { return FEditLink; }
    void UpdateEditBounds();
    virtual std::shared_ptr<INtEditLink> DoCreateEditor(PNode node, TColumnIndex column);
    std::function<void(TBaseTree *, PNode, TColumnIndex, std::shared_ptr<INtEditLink> &)> OnCreateEditor;
    bool ExecuteAction(int action);
    bool UpdateAction(int action) const;
    // The header, its columns or an option that shows changed.
    void HeaderChanged();
    virtual void DoColumnResize(TColumnIndex column);
    // A click on a header button: automatic sorting, then the click events.
    void HandleHeaderClick(const TNtHeaderHitInfo &info, bool dbl);
    QWidget *HeaderWidget() const;
    // The menu the handlers give for a node (asked up its ancestors).
    QMenu *DoGetPopupMenuFor(PNode node, TColumnIndex column = NoColumn) { return DoGetPopupMenu(node, column, {}); }
    // A right click at position gets a menu: the tree's own (a custom or an
    // action context menu) or one the handlers give for the node.
    bool HasPopupMenu(PNode node, TColumnIndex column, const QPoint &position);
    // What an image of the node means (OnGetImageText), for assistive technology.
    QString ImageText(PNode node, TNtImageKind kind, TColumnIndex column)
    {
        QString text;
        DoGetImageText(node, kind, column, text);
        return text;
    }
    // The tree's own accessible object (created on first request).
    QAccessibleInterface *Accessible();

    // ---- drag and drop (TreeDragDrop.cpp) ----------------------------------------------
    TDragType DragType() const { return FDragType; }
    void SetDragType(TDragType v) { FDragType = v; }
    TDragMode DragMode() const { return FDragMode; }
    void SetDragMode(TDragMode v) { FDragMode = v; }
    // Empty: copy, move and link are all allowed.
    TDragOperations DragOperations() const { return FDragOperations; }
    void SetDragOperations(TDragOperations v) { FDragOperations = v; }
    TDragImageKind DragImageKind() const { return FDragImageKind; }
    void SetDragImageKind(TDragImageKind v) { FDragImageKind = v; }
    int DragWidth() const { return FDragWidth; }
    void SetDragWidth(int v) { FDragWidth = v; }
    int DragHeight() const { return FDragHeight; }
    void SetDragHeight(int v) { FDragHeight = v; }
    int AutoExpandDelay() const { return FAutoExpandDelay; }
    void SetAutoExpandDelay(int ms) { FAutoExpandDelay = ms; }
    TDropMode LastDropMode() const { return FLastDropMode; }
    TNtDragImage &DragImage() { return *FDragImage; }
    // The selection in tree order while this tree's drag runs.
    const TNodeArray &DragSelection() const { return FDragSelection; }
    // Arms a drag (the mouse then starts it past the threshold; negative:
    // the system's) or, immediately, starts it now.
    void BeginDrag(bool immediate, int threshold = -1);
    bool Dragging() const;
    // Starts a drag of the selection from the client point p.
    virtual void DoDragging(const QPoint &p);
    // Runs the modal drag; answers the effect the drop had.
    virtual Qt::DropAction DragAndDrop(Qt::DropActions allowed, QMimeData *dataObject);
    // The picture of the selected rows around hotSpot (client coordinates).
    void PrepareDragImage(const QPoint &hotSpot);
    TDropMode DetermineDropMode(const QPoint &p, THitInfo &hitInfo, QRect &nodeRect);
    Qt::DropAction SuggestDropEffect(QObject *source, TShiftState shift, const QPoint &p,
                                     Qt::DropActions allowed) const;
    // Drop target side: source is the source tree, or the widget of a
    // drag started elsewhere in the program; data is null for such a drag.
    bool DragEnter(QObject *source, const QMimeData *data, TShiftState shift, const QPoint &p,
                   Qt::DropActions allowed, Qt::DropAction &effect);
    bool DragOver(QObject *source, TShiftState shift, TDragState state, const QPoint &p,
                  Qt::DropActions allowed, Qt::DropAction &effect);
    void DragLeave();
    Qt::DropAction DragDrop(QObject *source, const QMimeData *data, TShiftState shift, const QPoint &p,
                            Qt::DropActions allowed);
    virtual bool DoDragOver(QObject *source, TShiftState shift, TDragState state, const QPoint &p,
                            TDropMode mode, Qt::DropAction &effect);
    virtual void DoDragDrop(QObject *source, const QMimeData *data, const QStringList &formats,
                            TShiftState shift, const QPoint &p, TDropEffect &effect, TDropMode mode);
    void DoDragExpand();
    // True while a drag is over the tree.
    bool IsTargetOfDrag() const { return FIsDropTarget; }

    // ---- data transfer and clipboard (TreeClipboard.cpp) ---------------------------------
    // This tree's number in the registry of live trees.
    uint32_t TreeId() const { return FTreeId; }
    // Names of the formats the tree offers; only names registered for its
    // class are kept.
    QStringList ClipboardFormats() const { return FClipboardFormats; }
    void SetClipboardFormats(const QStringList &names);
    TNtNodeAttachMode DefaultPasteMode() const { return FDefaultPasteMode; }
    void SetDefaultPasteMode(TNtNodeAttachMode m) { FDefaultPasteMode = m; }
    // The MIME types the tree offers, in the order of offering.
    QStringList GetNativeClipboardFormats();
    // A new data object: OnCreateDataObject's or the tree's own.
    virtual QMimeData *DoCreateDataObject(bool forClipboard);
    // The bytes of one format: the node stream of the cut/copy set (for the
    // clipboard) or of the dragged nodes; others by OnRenderOLEData.
    virtual QByteArray RenderOLEData(const QString &mimeType, bool forClipboard);
    // The tree a data object came from, when it is a live tree of this process.
    static TBaseTree *GetTreeFromDataObject(const QMimeData *data);
    bool CopyToClipboard();
    bool CutToClipboard();
    // Pastes at the focused node with DefaultPasteMode; target (when given)
    // takes the focused node's place.
    bool PasteFromClipboard(PNode target = nullptr);
    void MarkCutCopyNodes();
    void CancelCutOrCopy();
    void FinishCutOrCopy();
    // Keeps the clipboard's data after this tree stops rendering it.
    void FlushClipboard();
    uint32_t CutCopyCount();
    // The clipboard holds a data object that this tree made.
    bool OwnsClipboard() const;
    bool ProcessDrop(const QMimeData *data, PNode targetNode, TDropEffect &effect, TNtNodeAttachMode mode);
    bool ProcessOLEData(TBaseTree *source, const QMimeData *data, PNode targetNode, TNtNodeAttachMode mode,
                        bool optimized);

    // ---- printing (TreePrint.cpp) ------------------------------------------------------------
    // Prints the whole tree (and the header) page by page.
    void Print(QPagedPaintDevice *printer, bool printHeader);
    // The part of the tree one page holds, in tree pixels.
    QSize PrintPageSize(QPagedPaintDevice *printer);
    QRect GetTreeRect() const;

protected:
    // Qt's entry points.
    bool viewportEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void changeEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent *event) override;

    // The one routine that scrolls, and the end of every drag of the rows;
    // the widget's event triggers are TTreeViewTriggers (TreeViewTriggers.h).
    // The one routine that scrolls: clamps the offsets to the ranges and, as
    // the options say, moves the window's content (only within clipRect when
    // given) and updates the header and the scroll bars; then the hint ends,
    // the hot node and the editor follow and DoScroll fires. False when
    // neither offset changed.
    virtual bool DoSetOffsetXY(QPoint value, TNtScrollUpdateOptions options, const QRect *clipRect = nullptr);
    // After a drag of the rows or its cancel: the drag states go and the
    // release that the drag took is handled as the tree's own.
    void DragFinished();

    // Painting steps (TreePaint.cpp).
    void PaintNodeRow(QPainter &painter, PNode node, int nodeTop, const QRect &window,
                      const QPoint &target, int targetTop, TNtInternalPaintOptions options);
    void PaintCell(TPaintInfo &info, const TLineImage &lineImage, int vAlign, int buttonX,
                   int buttonY);
    void EraseNodeBackground(TPaintInfo &info, const QRect &r);
    void PrepareCell(TPaintInfo &info);
    void PaintTreeLines(const TPaintInfo &info, int vAlign, int indentSize,
                        const TLineImage &lineImage);
    void DrawLineImage(const TPaintInfo &info, int x, int y, int h, int vAlign, TNtLineType style,
                       bool reverse);
    void DrawDottedHLine(const TPaintInfo &info, int left, int top, int right);
    void DrawDottedVLine(const TPaintInfo &info, int top, int bottom, int left);
    virtual void PaintNodeButton(QPainter &painter, PNode node, const QRect &r, int buttonX,
                                 int buttonY, TTreeBiDiMode bidi);
    virtual void PaintCheckImage(QPainter &painter, const TNtImageInfo &info, bool selected);
    virtual void PaintImage(TPaintInfo &info, TNtImageInfoIndex index, bool doOverlay);
    void TileBackground(QPainter &painter, const QRect &r, const QPoint &offset);
    void StaticBackground(QPainter &painter, const QRect &r);
    void PaintSelectionRectangle(QPainter &painter, const QRect &window, const QPoint &target);
    void PaintBelowLastNode(QPainter &painter, const QRect &area, int windowLeft);
    void PaintEmptyListMessage(QPainter &painter, const QRect &area);
    int DetermineNodeAlignment(PNode node);
    int GetImageIndex(TPaintInfo &info, TNtImageKind kind, TNtImageInfoIndex index,
                      TImageList *defaultImages);
    // Cell content; the string tree paints its text here.
    virtual void DoPaintNode(TPaintInfo &info);
    // The content width of the cell being painted (TPaintInfo::NodeWidth):
    // DoGetNodeWidth with the cell's painter.
    virtual int MeasureCell(TPaintInfo &info);
    virtual void AdjustPaintCellRect(TPaintInfo &info, TColumnIndex &nextNonEmpty);
    // The line pattern in the colour on the tree colour, tiled over at least
    // size plus one pattern, to copy dotted lines from in any phase.
    const QImage &LineTiles(const QColor &lineColor, QSize size) const;

    // Keyboard (TreeInput.cpp).
    virtual bool DoKeyAction(int &key, TShiftState &shift);
    void HandleNavigationKey(int key, TShiftState shift);
    // Shift+Alt+PgUp/PgDn: the column a window's width left or right of the
    // focused one (the first visible column when none is focused).
    TColumnIndex ColumnPageAway(bool left) const;
    // The pointer's shape over the rows: the row splitter with
    // toNodeHeightResize, HotCursor over a hot node with toHotTrack, else
    // the tree's own cursor; OnGetCursor has the last word.
    void UpdateCursor(const QPoint &pos);
    // Over the rows (viewport coordinates), the splitter between the last
    // fixed column and the scrolling ones, within the rows' height.
    TColumnIndex FixedSplitterAt(const QPoint &pos) const;
    // Hands a mouse event over the rows to the header bar, at its middle.
    void ForwardToHeader(QMouseEvent *event);
    virtual void DoEdit();
    virtual int DoIncrementalSearchStep(PNode node, const QString &text);
    void StopIncrementalSearch();

    // Mouse (TreeMouse.cpp).
    virtual void HandleMouseDown(QMouseEvent *event, THitInfo &hitInfo);
    virtual void HandleMouseUp(QMouseEvent *event, const THitInfo &hitInfo);
    virtual void HandleMouseDblClick(QMouseEvent *event, const THitInfo &hitInfo);
    void HandleHotTrack(int x, int y);
    bool CanSplitterResizeNode(const QPoint &p, PNode node, TColumnIndex column);
    bool CanAutoScroll() const;
    TScrollDirections DetermineScrollDirections(int x, int y);
    void DoAutoScroll(int x, int y);
    void DoTimerScroll();
    void StartWheelPanning(const QPoint &position);
    void StopWheelPanning();
    // The panning cursor for the pointer at (x, y): the direction from the
    // start point, or the directions the tree can scroll in near it.
    void AdjustPanningCursor(int x, int y);
    virtual void DoNodeClick(const THitInfo &info);
    virtual void DoNodeDblClick(const THitInfo &info);
    virtual bool DoPopupMenu(PNode node, TColumnIndex column, const QPoint &position);
    virtual QMenu *DoGetPopupMenu(PNode node, TColumnIndex column, const QPoint &position);
    // Opens the program's help for the context (nothing by default).
    virtual void DoShowHelp(int context);
    // The hint of a node (hint modes) and the tooltip of a cut-off label.
    virtual QString DoGetNodeHint(PNode node, TColumnIndex column, TNtTooltipLineBreakStyle &lineBreakStyle);
    virtual QString DoGetNodeTooltip(PNode node, TColumnIndex column, TNtTooltipLineBreakStyle &lineBreakStyle);
    void StartTimerFor(TTreeTimer id, int ms);
    void StopTimerFor(TTreeTimer id);
    TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers) const;

    // Accessibility notifications.
    void NotifyAccessible(int qtEvent, PNode node);
    // The focused row moved: location, name, value, state, selection, focus.
    void NotifyAccessibleFocus(PNode node);

private:
    friend class TTreeViewHost;
    friend class THeaderWidget;
    friend class TTreeAccessible;
    friend class TTreeViewTriggers;
    void InitView();
    void LayoutHeader();
    void UpdateScrollBarsNow();
    // After the offsets changed: the hint ends, the hot node follows the
    // pointer and the editor its cell.
    void AfterScroll();
    // A horizontal page: the client width less the visible fixed columns.
    int HorizontalPage() const;
    int ClientW() const;
    int ClientH() const;

    std::unique_ptr<TTreeViewHost> FViewHost;
    std::unique_ptr<TVTHeader> FHeader;
    THeaderWidget *FHeaderWidget = nullptr;
    // A press on the fixed area's splitter over the rows is the header's
    // width tracking: the gesture goes to the header bar.
    bool FSplitterToHeader = false;
    TNtColors FColors;
    QColor FColor;
    Qt::CursorShape FHotCursor = Qt::ArrowCursor;
    TImageList *FImages = nullptr;
    TImageList *FStateImages = nullptr;
    TImageList *FCustomCheckImages = nullptr;
    TCheckImageKind FCheckImageKind = ckSystemDefault;
    QString FEmptyListMessage;
    TNtLineStyle FLineStyle = lsDotted;
    // The tiled tree-line pattern for the style and the colours it was built in.
    mutable QImage FLineTiles;
    mutable QRgb FLineBrushLine = 0, FLineBrushBack = 0;
    mutable bool FLineBrushValid = false;
    TNtButtonStyle FButtonStyle = bsRectangle;
    TNtButtonFillMode FButtonFillMode = fmTreeColor;
    TNtLineMode FLineMode = lmNormal;
    TNtDrawSelectionMode FDrawSelectionMode = smDottedRectangle;
    TNtNodeAlignment FNodeAlignment = naProportional;
    int FSelectionCurveRadius = 0;
    int FSelectionBlendFactor = 128;
    QPixmap FBackground;
    int FBackgroundOffsetX = 0;
    int FBackgroundOffsetY = 0;
    TNtIncrementalSearch FIncrementalSearch = isNone;
    TNtSearchDirection FSearchDirection = sdForward;
    TNtSearchStart FSearchStart = ssFocusedNode;
    int FSearchTimeout = 1000;
    QString FSearchBuffer;
    int FEditDelay = 1000;
    bool FWantTabs = false;
    TNtHintMode FHintMode = hmDefault;
    int FAutoScrollDelay = 1000;
    int FAutoScrollInterval = 1;
    int FDragThreshold = 5;
    TColumnIndex FEditColumn = NoColumn;
    std::shared_ptr<INtEditLink> FEditLink;
    TColumnIndex FCurrentHotColumn = NoColumn;
    bool FHotNodeButtonHit = false;
    QPoint FLastClickPos;
    QPoint FLastMovePos;
    TScrollDirections FScrollDirections;
    qint64 FDragScrollStart = 0;
    // The last directions were held back by the drag's scroll delay.
    bool FScrollDelayed = false;
    QString FOverlayNotice;
    std::map<int, QBasicTimer> FTimers;
    // Smooth scrolling: what is left to scroll and the step timer.
    int FScrollRestX = 0, FScrollRestY = 0, FScrollStepsLeft = 0;
    QBasicTimer FSmoothScrollTimer;
    // The running animation and, for a toggle, the picture it moves.
    QBasicTimer FAnimationTimer;
    qint64 FAnimationStart = 0;
    int FAnimationSteps = 0, FAnimationLength = 0, FAnimationDone = 0;
    std::function<bool(int, int)> FAnimationCallback;
    std::function<void()> FAnimationFinished;
    QImage FToggleCanvas;
    // The column resize animation: the pictures of the rows and of the header
    // bar before the change, the x where the part that moves begins, its
    // distance per step and the steps shown.
    QImage FResizeCanvas, FResizeHeaderCanvas;
    int FResizeEdge = 0, FResizeStep = 0, FResizeStepsShown = 0;
    // Paints a resize picture with the part right of the edge moved.
    void PaintResizePicture(QPainter &painter, const QImage &picture, const QRect &target,
                            const QColor &fill) const;
    treegeom::TTogglePlan FTogglePlan;
    double FToggleMissedSteps = 0;
    struct TToggleStart
    {
        QImage Picture;
        treegeom::TToggleGeometry Geometry;
        bool WasExpanded = false;
    };
    qint64 AnimationNow() const;
    void AnimationTick();
    // The node's row and the tree around it before a toggle, and the
    // window's picture when the toggle is to be animated.
    std::optional<TToggleStart> CaptureToggleStart(PNode node, bool nested);
    // Where the window goes after an expansion or collapse of a node with
    // children: the node keeps its place, or it and its children come into view.
    void ScrollAfterToggle(PNode node, const treegeom::TToggleGeometry &g);
    void StartToggleAnimation(PNode node, TToggleStart start);
    // Expands every collapsed ancestor of the node, nearest first.
    void ExpandAncestors(PNode node);
    void ToggleAnimationStep(int step, int stepSize);
    void EraseToggleStrip(int left, int top, int right, int bottom);
    // Any change of what the window shows ends the toggle or column resize
    // animation.
    void EndToggleAnimation();
    // A toggle often shows or hides a scroll bar and so resizes the window:
    // the moving picture keeps its place, new space shows the tree's colour.
    void FitToggleCanvas();
    bool FSyncingScrollBars = false;
    // Wheel panning: the indicator window at the start point, the names of
    // its picture and of the cursor shown.
    QWidget *FPanningWindow = nullptr;
    QString FPanningImage, FPanningCursor;
    // The list the last image query named (null: the default list).
    TImageList *FQueriedImages = nullptr;
    int FHelpContext = 0;
    int FLastHelpContext = 0;
    PNode FHeightTrackNode = nullptr;
    TColumnIndex FHeightTrackColumn = NoColumn;
    QPoint FHeightTrackPoint;
    bool FHorzBarShown = false, FVertBarShown = false;
    bool FHasFocus = false;
    TScrollBarOptions FScrollBarOptions;
    bool FAccessibleCreated = false;
    // Rows invalidated one by one since the last paint.
    int FRowInvalidations = 0;
    // Drag and drop, clipboard.
    void UpdateDropTarget(PNode node, TDropMode mode);
    void PaintDropMark(QPainter &painter, PNode node, const QRect &r);
    bool DragFromWidget(QObject *source, const QMimeData *data) const;
    QObject *DragSourceTree(QObject *source, const QMimeData *data) const;
    TDragType FDragType = dtOLE;
    TDragMode FDragMode = dmManual;
    TDragOperations FDragOperations{doCopy, doMove};
    TDragImageKind FDragImageKind = diComplete;
    int FDragWidth = 200;
    int FDragHeight = 350;
    int FAutoExpandDelay = 1000;
    TDropMode FLastDropMode = dmNowhere;
    std::unique_ptr<TNtDragImage> FDragImage;
    TNodeArray FDragSelection;
    bool FIsDropTarget = false;
    QPointer<QObject> FDropSource;
    uint32_t FTreeId = 0;
    QStringList FClipboardFormats;
    TNtNodeAttachMode FDefaultPasteMode = amAddChildLast;

public:
    // ==== the node model, continued ================================================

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
    // What Clear() and TakeAllNodes do before the nodes go: validation
    // and editing end, a cut or copy of ours is dropped.
    void BeginClearing();
    // Stores the offsets as they are (the scroll routine clamps them first).
    void StoreOffsets(int x, int y);
    void ApplyFilteredOptionChange(bool nowShown);
    void OptionsChanged(TNtSelectionOptions oldSel, TNtSelectionOptions newSel);
    void ApplyChildrenAboveChange();
    // The theme states as the paint options ask for them (with a window).
    void ApplyThemeStates();
    PNode MergeSortChildren(PNode &head, uint32_t count, TColumnIndex column,
                            TSortDirection direction, PNode &last);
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
