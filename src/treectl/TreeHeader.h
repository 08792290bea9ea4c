// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The columns of a tree and the header above them. The geometry here runs
// without a window; THeaderWidget (TreeHeaderView.cpp) paints and drives it.

#include "TreeTypes.h"

#include <QColor>
#include <QFont>
#include <QMenu>
#include <QPointer>
#include <QRect>
#include <QString>

#include <memory>
#include <vector>

class QIODevice;

namespace vq {

class TBaseTree;
class TNtDragImage;
class TVTHeader;
struct TImageList;

using TColumnPosition = uint32_t;

enum TNtColumnOption : uint8_t {
    coAllowClick,
    coDraggable,
    coEnabled,
    coParentBidiMode,
    coParentColor,
    coResizable,
    coShowDropMark,
    coVisible,
    coAutoSpring,
    coFixed,
    coSmartResize,
    coAllowFocus,
    coDisableAnimatedResize,
    coWrapCaption,
    coUseCaptionAlignment
};
using TNtColumnOptions = TSet<TNtColumnOption, uint16_t>;
constexpr TNtColumnOptions DefaultColumnOptions = TNtColumnOptions::fromValue(2303);

enum TNtHeaderOption : uint8_t {
    hoAutoResize,
    hoColumnResize,
    hoDblClickResize,
    hoDrag,
    hoHotTrack,
    hoOwnerDraw,
    hoRestrictDrag,
    hoShowHint,
    hoShowImages,
    hoShowSortGlyphs,
    hoVisible,
    hoAutoSpring,
    hoFullRepaintOnResize,
    hoDisableAnimatedResize,
    hoHeightResize,
    hoHeightDblClickResize,
    hoHeaderClickAutoSort
};
using TNtHeaderOptions = TSet<TNtHeaderOption, uint32_t>;

enum TNtHeaderState : uint8_t {
    hsAutoSizing,
    hsDragging,
    hsDragPending,
    hsLoading,
    hsColumnWidthTracking,
    hsColumnWidthTrackPending,
    hsHeightTracking,
    hsHeightTrackPending,
    hsResizing,
    hsScaling,
    hsNeedScaling
};
using TNtHeaderStates = TSet<TNtHeaderState, uint16_t>;

// A column's header button: painted by the header, or by OnHeaderDraw.
enum TTreeColumnStyle : uint8_t { vsText, vsOwnerDraw };
// Where the header glyph stands beside the caption.
enum TNtHeaderColumnLayout : uint8_t { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

// How the header draws its buttons: raised thick buttons, thin flat ones, or
// separate plates.
enum TNtHeaderStyle : uint8_t { hsThickButtons, hsFlatButtons, hsPlates };

// Which columns an automatic fit measures by their visible rows only.
enum TSmartAutoFitType : uint8_t { smaAllColumns, smaNoColumn, smaUseColumnOption };

namespace treegeom {

// What a header button holds, for its layout: the client (the cell less 2
// pixels on every side) and the sizes of the parts shown (empty: not shown).
struct THeaderLayoutInput
{
    QSize Client;
    QSize Glyph;
    QSize SortGlyph;
    QSize Text;
    TTreeAlignment Alignment = taLeftJustify; // the caption alignment in use
    TNtHeaderColumnLayout Layout = blGlyphLeft;
    int Margin = 4;
    int Spacing = 4;
    bool RightToLeft = false;
    int GlyphShift = 0; // a main column's check box moves this far left
};

struct THeaderLayout
{
    QPoint GlyphPos;
    QPoint SortGlyphPos;
    QRect TextBounds;
};

// Places glyph, sort glyph and caption in a header button, relative to
// the client: glyph left, right, above or below the caption; the sort glyph
// right after the rightmost part (left of the leftmost reading right to
// left); all pulled within the margins.
THeaderLayout ComputeHeaderLayout(const THeaderLayoutInput &in);

} // namespace treegeom

class TTreeColumn
{
public:
    TTreeColumn(TVTHeader *header, TColumnIndex index);

    TColumnIndex Index() const { return FIndex; }
    QString Text() const { return FText; }
    void SetText(const QString &v);
    QString Hint() const { return FHint; }
    void SetHint(const QString &v) { FHint = v; }
    // The left edge in client coordinates: scrolled with the tree unless the
    // column is a visible fixed one.
    int Left() const;
    int Width() const { return FWidth; }
    void SetWidth(int value);
    int MinWidth() const { return FMinWidth; }
    void SetMinWidth(int value);
    int MaxWidth() const { return FMaxWidth; }
    void SetMaxWidth(int value);
    TColumnPosition Position() const { return FPosition; }
    void SetPosition(TColumnPosition value);
    int Margin() const { return FMargin; }
    void SetMargin(int value) { FMargin = value < 0 ? 4 : value; Changed(); }
    int Spacing() const { return FSpacing; }
    void SetSpacing(int value) { FSpacing = value; Changed(); }
    TNtColumnOptions Options() const { return FOptions; }
    void SetOptions(TNtColumnOptions value);
    TTreeAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TTreeAlignment v) { FAlignment = v; Changed(); }
    // The caption's own alignment, used from the moment it is written
    // (coUseCaptionAlignment); CaptionAlignmentInUse tells which one holds.
    TTreeAlignment CaptionAlignment() const { return FCaptionAlignment; }
    void SetCaptionAlignment(TTreeAlignment v);
    TTreeAlignment CaptionAlignmentInUse() const
    {
        return FOptions.contains(coUseCaptionAlignment) ? FCaptionAlignment : FAlignment;
    }
    TTreeColumnStyle Style() const { return TTreeColumnStyle(FStyle); }
    void SetStyle(TTreeColumnStyle v);
    TNtHeaderColumnLayout Layout() const { return TNtHeaderColumnLayout(FLayout); }
    void SetLayout(TNtHeaderColumnLayout v);
    // Writing a mode stops following the tree (coParentBidiMode).
    TTreeBiDiMode BiDiMode() const { return FBiDiMode; }
    void SetBiDiMode(TTreeBiDiMode v);
    bool UseRightToLeftReading() const { return FBiDiMode != bdLeftToRight; }
    // The tree's mode taken over (for coParentBidiMode), without touching the options.
    void FollowTreeBiDiMode();
    // The caption as the last layout set it (wrapped with coWrapCaption).
    QString CaptionText() const { return FCaptionText; }
    // The text when it is all Latin-1, else "Column <index>".
    QString GetDisplayName() const;
    // Copies the other column's properties, its options last (through
    // SetOptions); Equals compares the same properties and the options.
    void Assign(const TTreeColumn &other);
    bool Equals(const TTreeColumn &other) const;
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int v) { FImageIndex = v; Changed(); }
    int Tag() const { return FTag; }
    void SetTag(int v) { FTag = v; }
    // A null colour follows the tree (coParentColor).
    QColor Color() const { return FColor; }
    void SetColor(const QColor &c);
    // The width before the last change; RestoreLastWidth goes back to it
    // (animated, see TTreeColumns::AnimatedResize).
    int LastWidth() const { return FLastWidth; }
    void RestoreLastWidth();
    // A check box in the header button instead of the image.
    bool CheckBox() const { return FCheckBox; }
    void SetCheckBox(bool v) { FCheckBox = v; Changed(); }
    TCheckType CheckType() const { return FCheckType; }
    void SetCheckType(TCheckType v) { FCheckType = v; Changed(); }
    TCheckState CheckState() const { return FCheckState; }
    void SetCheckState(TCheckState v) { FCheckState = v; Changed(); }
    // Where the last paint put the image or check box (empty: none).
    const QRect &ImageRect() const { return FImageRect; }
    TSortDirection DefaultSortDirection() const { return FDefaultSortDirection; }
    void SetDefaultSortDirection(TSortDirection d) { FDefaultSortDirection = d; }
    void GetAbsoluteBounds(int &left, int &right) const
    {
        left = FLeft;
        right = FLeft + FWidth;
    }
    bool Visible() const { return FOptions.contains(coVisible); }

private:
    friend class TTreeColumns;
    friend class TVTHeader;
    friend class THeaderWidget;
    void Changed();
    void SaveToStream(QIODevice &stream) const;
    void LoadFromStream(QIODevice &stream, int version);

    TVTHeader *FHeader;
    TColumnIndex FIndex;
    QString FText, FHint;
    int FLeft = 0;
    int FWidth = 50;
    TColumnPosition FPosition = 0;
    int FMinWidth = 10;
    int FMaxWidth = 10000;
    int FStyle = 0;
    int FImageIndex = -1;
    int FLayout = 0;
    int FMargin = 4;
    int FSpacing = 4;
    TTreeBiDiMode FBiDiMode = bdLeftToRight;
    TNtColumnOptions FOptions = DefaultColumnOptions;
    int FTag = 0;
    TTreeAlignment FAlignment = taLeftJustify;
    TTreeAlignment FCaptionAlignment = taLeftJustify;
    int FLastWidth = 50;
    QColor FColor;
    bool FBonusPixel = false;
    float FSpringRest = 0;
    TSortDirection FDefaultSortDirection = sdAscending;
    QString FCaptionText;
    bool FCheckBox = false;
    TCheckType FCheckType = ctCheckBox;
    TCheckState FCheckState = csUncheckedNormal;
    QRect FImageRect;
};

class TTreeColumns
{
public:
    explicit TTreeColumns(TVTHeader *header) : FHeader(header) {}

    int Count() const { return int(FItems.size()); }
    TTreeColumn &operator[](TColumnIndex i) { return *FItems[std::size_t(i)]; }
    const TTreeColumn &operator[](TColumnIndex i) const { return *FItems[std::size_t(i)]; }
    TTreeColumn *Add();
    void Delete(TColumnIndex index);
    void Clear();
    bool IsValidColumn(TColumnIndex c) const { return c >= 0 && c < Count(); }
    int DefaultWidth() const { return FDefaultWidth; }
    void SetDefaultWidth(int v) { FDefaultWidth = v; }

    int TotalWidth() const;
    int GetVisibleFixedWidth() const;
    // The fixed columns keep the window's edge at their end of the column
    // order: the left edge when they open it, and in a right-to-left tree
    // the right edge when they close it (as toAutoBidiColumnOrdering puts
    // them); the scrolling columns pass under them.
    bool FixedAtRight() const;
    // The client x range [left, right) the visible fixed columns cover
    // (empty without them).
    void GetFixedArea(int &left, int &right) const;
    bool OverFixedArea(int x) const;
    // Horizontal scroll step: the average width of the visible non-fixed
    // columns, the tree's indent when there are none.
    int GetScrollWidth() const;
    std::vector<TColumnIndex> GetVisibleColumns() const;
    // Client coordinates (Left); no column spans the client width.
    void GetColumnBounds(TColumnIndex column, int &left, int &right) const;
    // x in tree coordinates when !relative, else client coordinates.
    TColumnIndex ColumnFromPosition(int x, bool relative = true) const;
    TColumnIndex ColumnFromPosition(TColumnPosition position) const;
    TColumnIndex GetFirstVisibleColumn(bool considerAllowFocus = false) const;
    TColumnIndex GetLastVisibleColumn(bool considerAllowFocus = false) const;
    // By position, visible or not; InvalidColumn at the ends and for a
    // negative column.
    TColumnIndex GetNextColumn(TColumnIndex column) const;
    TColumnIndex GetPreviousColumn(TColumnIndex column) const;
    TColumnIndex GetNextVisibleColumn(TColumnIndex column, bool considerAllowFocus = false) const;
    TColumnIndex GetPreviousVisibleColumn(TColumnIndex column, bool considerAllowFocus = false) const;
    // Sets the width (limited to the column's minimum and maximum) through
    // SetWidth at once; unless hoDisableAnimatedResize or
    // coDisableAnimatedResize is set, the window then shows the change as a
    // short animation (TBaseTree::AnimateColumnResize).
    void AnimatedResize(TColumnIndex column, int newWidth);
    const std::vector<TColumnIndex> &PositionToIndex() const { return FPositionToIndex; }
    // Positions reversed (position p holds index Count - 1 - p) when
    // rightToLeft, else positions equal to indexes.
    void ReorderColumns(bool rightToLeft);

    // The column being dragged in the header lands here when dropped.
    TColumnPosition DropPosition(TColumnIndex dragged, TColumnIndex target, bool before) const;

    void SaveToStream(QIODevice &stream) const;
    void LoadFromStream(QIODevice &stream, int version);
    // The other collection's columns (each through TTreeColumn::Assign)
    // and their order; Equals: the same count, order and columns.
    void Assign(const TTreeColumns &other);
    bool Equals(const TTreeColumns &other) const;

    // Header interaction state.
    TColumnIndex FHoverIndex = NoColumn;
    TColumnIndex FDownIndex = NoColumn;
    TColumnIndex FTrackIndex = NoColumn;
    TColumnIndex FClickIndex = NoColumn;
    TColumnIndex FDragIndex = NoColumn;
    TColumnIndex FDropTarget = NoColumn;
    bool FDropBefore = false;

private:
    friend class TTreeColumn;
    friend class TVTHeader;
    void InitializePositionArray();
    void UpdatePositions(bool force = false);
    void AdjustPosition(TTreeColumn &column, TColumnPosition position);
    void IndexChanged(TColumnIndex oldIndex);

    TVTHeader *FHeader;
    std::vector<std::unique_ptr<TTreeColumn>> FItems;
    std::vector<TColumnIndex> FPositionToIndex;
    int FDefaultWidth = 50;
    int FUpdateCount = 0;
};

class TVTHeader
{
public:
    explicit TVTHeader(TBaseTree *tree);
    ~TVTHeader();

    TBaseTree *Tree() const { return FTree; }
    // The picture of the column button being dragged.
    TNtDragImage &DragImage() const { return *FDragImage; }
    TTreeColumns &Columns() { return FColumns; }
    const TTreeColumns &Columns() const { return FColumns; }
    bool UseColumns() const { return FColumns.Count() > 0; }

    int Height() const { return FHeight; }
    void SetHeight(int value);
    int DefaultHeight() const { return FDefaultHeight; }
    void SetDefaultHeight(int value);
    int MinHeight() const { return FMinHeight; }
    void SetMinHeight(int value);
    int MaxHeight() const { return FMaxHeight; }
    void SetMaxHeight(int value);
    TNtHeaderOptions Options() const { return FOptions; }
    void SetOptions(TNtHeaderOptions value);
    TNtHeaderStates States() const { return FStates; }
    // The captions' font: the tree's with ParentFont, else its own
    // (writing one ends ParentFont). A null FontColor is the palette's.
    QFont Font() const;
    void SetFont(const QFont &font);
    bool ParentFont() const { return FParentFont; }
    void SetParentFont(bool value);
    QColor FontColor() const { return FFontColor; }
    void SetFontColor(const QColor &c);
    TNtHeaderStyle Style() const { return FStyle; }
    void SetStyle(TNtHeaderStyle value);
    // The colour of the bar right of the last button (null: the palette's
    // button colour).
    QColor Background() const { return FBackground; }
    void SetBackground(const QColor &c);
    // The menu of a right click on the bar; without one OnGetPopupMenu is
    // asked. A menu destroyed elsewhere is dropped.
    QMenu *PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(QMenu *menu) { FPopupMenu = menu; }
    // Copies the other header's settings and columns (not the height
    // limits), then rescales.
    void Assign(const TVTHeader &other);
    // Images of the header buttons (shown with hoShowImages).
    TImageList *Images() const { return FImages; }
    void SetImages(TImageList *images);
    TColumnIndex AutoSizeIndex() const { return FAutoSizeIndex; }
    void SetAutoSizeIndex(TColumnIndex v);
    TColumnIndex MainColumn() const;
    void SetMainColumn(TColumnIndex value);
    TColumnIndex SortColumn() const;
    void SetSortColumn(TColumnIndex value);
    TSortDirection SortDirection() const;
    void SetSortDirection(TSortDirection value);

    // Fixed-area constraints (0: none).
    int MaxHeightPercent() const { return FMaxHeightPercent; }
    void SetMaxHeightPercent(int v);
    int MinHeightPercent() const { return FMinHeightPercent; }
    void SetMinHeightPercent(int v);
    int MaxWidthPercent() const { return FMaxWidthPercent; }
    void SetMaxWidthPercent(int v);
    int MinWidthPercent() const { return FMinWidthPercent; }
    void SetMinWidthPercent(int v);

    int ResizeColumns(int changeBy, TColumnIndex rangeStart, TColumnIndex rangeEnd,
                      TNtColumnOptions options);
    void RestoreColumns();
    // Gives the auto-size column what the other visible columns leave.
    void AdjustAutoSize();
    // Fits the columns at the positions rangeStartCol..rangeEndCol (-1: to
    // the last) to their widest content, inside the okAutoFitColumns
    // operation; cancelling it stops before the next column.
    void AutoFitColumns(bool animated = true, TSmartAutoFitType smartAutoFitType = smaUseColumnOption,
                        int rangeStartCol = 0, int rangeEndCol = -1);
    void RescaleHeader();
    void UpdateSpringColumns();
    // The column whose splitter (right edge) lies at x (client coordinates):
    // hit from 3 pixels left of the edge to 5 pixels right of it, the last
    // column first; right to left the splitter is the left edge, hit from 5
    // pixels left of it to 3 right of it, the first column first. A
    // scrolling column's splitter only counts right of the fixed area. Only resizable columns that OnCanSplitterResizeColumn allows
    // count; NoColumn when none.
    TColumnIndex DetermineSplitterIndex(int x) const;

    void SaveToStream(QIODevice &stream) const;
    void LoadFromStream(QIODevice &stream);

    // Called by the columns when something that shows changed.
    void ColumnsChanged();
    void ColumnResized(TColumnIndex column);

    int TreeClientHeight() const;
    int TreeClientWidth() const;

protected:
    // True when the column may be fitted (OnBeforeAutoFitColumn).
    bool DoBeforeAutoFitColumn(TColumnIndex column, TSmartAutoFitType smartAutoFitType);
    void DoAfterAutoFitColumn(TColumnIndex column);

private:
    // With automatic sorting a new sort column or direction sorts the tree.
    void AutoSort();
    friend class THeaderWidget;
    friend class TTreeColumns;

    TBaseTree *FTree;
    TTreeColumns FColumns;
    int FHeight = 17;
    int FDefaultHeight = 17;
    int FMinHeight = 10;
    int FMaxHeight = 10000;
    TNtHeaderOptions FOptions{hoColumnResize, hoDrag, hoShowSortGlyphs};
    TNtHeaderStates FStates;
    TColumnIndex FAutoSizeIndex = 0;
    int FMaxHeightPercent = 0, FMinHeightPercent = 0, FMaxWidthPercent = 0, FMinWidthPercent = 0;
    int FLastWidth = 0;
    TImageList *FImages = nullptr;
    std::unique_ptr<TNtDragImage> FDragImage;
    QFont FFont;
    bool FParentFont = false;
    QColor FFontColor;
    TNtHeaderStyle FStyle = hsThickButtons;
    QColor FBackground;
    QPointer<QMenu> FPopupMenu;
};

} // namespace vq
