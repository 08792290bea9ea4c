// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The events of the tree that only the widget raises: painting, mouse and
// keyboard, hints, header, popup menus, drag and drop, editing requests.

#include "TreeHeader.h"
#include "TreeView.h"

#include <QPoint>
#include <QRect>
#include <QStringList>

#include <functional>

class QPainter;
class QMenu;
class QMimeData;

namespace vq {

class TBaseTree;

enum TNtCellPaintMode : uint8_t { cpmPaint, cpmGetContentMargin };
// Which margins DoGetCellContentMargin reports.
enum TNtCellContentMarginType : uint8_t { ccmtAllSides, ccmtTopLeftOnly, ccmtBottomRightOnly };
// What DoSetOffsetXY does besides storing the offsets; the offset writers
// pass all four.
enum TNtScrollUpdateOption : uint8_t { suoRepaintHeader, suoRepaintScrollBars, suoScrollClientArea, suoUpdateNCArea };
using TNtScrollUpdateOptions = TSet<TNtScrollUpdateOption, uint8_t>;
constexpr TNtScrollUpdateOptions DefaultScrollUpdateFlags{suoRepaintHeader, suoRepaintScrollBars,
                                                          suoScrollClientArea, suoUpdateNCArea};
enum TDragState : uint8_t { dsDragEnter, dsDragLeave, dsDragMove };
enum TDropMode : uint8_t { dmNowhere, dmAbove, dmOnNode, dmBelow };
// How a drag of the tree's nodes runs: with a data object the tree renders
// (dtOLE) or as a plain drag of the widget (dtToolkit).
enum TDragType : uint8_t { dtOLE, dtToolkit };
// Whether a press on a node arms a drag by itself.
enum TDragMode : uint8_t { dmManual, dmAutomatic };
enum TDragOperation : uint8_t { doCopy, doMove, doLink };
using TDragOperations = TSet<TDragOperation, uint8_t>;
enum TDragImageKind : uint8_t { diComplete, diMainColumnOnly, diNoImage };

// What a drop did, as the drag source learns it. Suggested is what the keys
// and the source propose; Result starts as none, so a drop that its handler
// leaves alone tells the source that nothing was moved (and nothing of the
// source is deleted).
struct TDropEffect
{
    Qt::DropAction Suggested = Qt::IgnoreAction;
    Qt::DropAction Result = Qt::IgnoreAction;
};

// Keyboard modifiers as the tree's events pass them.
enum TShiftStateItem : uint8_t { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TSet<TShiftStateItem, uint8_t>;
TShiftState ShiftStateFromModifiers(Qt::KeyboardModifiers modifiers);

struct TNtHeaderHitInfo
{
    int X = 0, Y = 0;
    Qt::MouseButton Button = Qt::NoButton;
    TShiftState Shift;
    TColumnIndex Column = NoColumn;
    bool OnIcon = false;
    bool OnCheckbox = false;
};

enum TNtInternalPaintOption : uint8_t {
    poBackground,
    poColumnColor,
    poDrawFocusRect,
    poDrawSelection,
    poDrawDropMark,
    poGridLines,
    poMainOnly,
    poSelectedOnly,
    poUnbuffered
};
using TNtInternalPaintOptions = TSet<TNtInternalPaintOption, uint16_t>;
constexpr TNtInternalPaintOptions WindowPaintOptions = TNtInternalPaintOptions::fromValue(63);

// One image of a cell: normal, state, check or overlay.
struct TNtImageInfo
{
    int Index = -1;
    int XPos = 0;
    int YPos = 0;
    bool Ghosted = false;
    TImageList *Images = nullptr;
};
enum TNtImageInfoIndex : uint8_t { iiNormal, iiState, iiCheck, iiOverlay };

// What painting one cell needs; rectangles are in row coordinates (top 0).
struct TPaintInfo
{
    QPainter *Canvas = nullptr;
    TNtInternalPaintOptions PaintOptions;
    PNode Node = nullptr;
    TColumnIndex Column = NoColumn;
    TColumnPosition Position = 0;
    QRect CellRect;
    QRect ContentRect;
    int NodeWidth = 0;
    TTreeAlignment Alignment = taLeftJustify;
    TTreeBiDiMode BidiMode = bdLeftToRight;
    QPoint BrushOrigin;
    TNtImageInfo ImageInfo[4];
};

using TNtPaintEvent = std::function<void(TBaseTree *, QPainter *)>;
using TNtBeforeItemEraseEvent = std::function<void(TBaseTree *, QPainter *, PNode, const QRect &,
                                                   QColor &itemColor, TItemEraseAction &)>;
using TNtAfterItemEraseEvent = std::function<void(TBaseTree *, QPainter *, PNode, const QRect &)>;
using TNtBeforeItemPaintEvent =
    std::function<void(TBaseTree *, QPainter *, PNode, const QRect &, bool &customDraw)>;
using TNtAfterItemPaintEvent = std::function<void(TBaseTree *, QPainter *, PNode, const QRect &)>;
using TNtBeforeCellPaintEvent = std::function<void(TBaseTree *, QPainter *, PNode, TColumnIndex,
                                                   TNtCellPaintMode, const QRect &cellRect,
                                                   QRect &contentRect)>;
using TNtAfterCellPaintEvent =
    std::function<void(TBaseTree *, QPainter *, PNode, TColumnIndex, const QRect &)>;
using TNtBackgroundPaintEvent =
    std::function<void(TBaseTree *, QPainter *, const QRect &, bool &handled)>;
using TNtBeforeDrawLineImageEvent =
    std::function<void(TBaseTree *, PNode, int level, int &posX)>;
using TNtGetImageExEvent = std::function<void(TBaseTree *, PNode, TNtImageKind, TColumnIndex,
                                              bool &ghosted, int &index, TImageList *&images)>;
using TNtGetLineStyleEvent = std::function<void(TBaseTree *, std::array<uint8_t, 8> &bits)>;
using TNtNodeClickEvent = std::function<void(TBaseTree *, const THitInfo &)>;
using TNtKeyActionEvent = std::function<void(TBaseTree *, int &key, TShiftState &, bool &doDefault)>;
using TNtGetHintEvent = std::function<void(TBaseTree *, PNode, TColumnIndex,
                                           TNtTooltipLineBreakStyle &lineBreakStyle, QString &hint)>;
using TNtIncrementalSearchEvent =
    std::function<void(TBaseTree *, PNode, const QString &, int &result)>;
using TNtPopupEvent = std::function<void(TBaseTree *, PNode, TColumnIndex, const QPoint &,
                                         bool &askParent, QMenu *&menu)>;
using TNtContextPopupEvent = std::function<void(TBaseTree *, const QPoint &, bool &handled)>;
using TNtEditChangingEvent =
    std::function<void(TBaseTree *, PNode, TColumnIndex, bool &allowed)>;
using TNtEditChangeEvent = std::function<void(TBaseTree *, PNode, TColumnIndex)>;
using TNtScrollEvent = std::function<void(TBaseTree *, int deltaX, int deltaY)>;
using TNtMouseWheelEvent =
    std::function<void(TBaseTree *, TShiftState, int delta, const QPoint &, bool &handled)>;
using TNtColumnClickEvent = std::function<void(TBaseTree *, TColumnIndex, TShiftState)>;
using TNtHeaderClickEvent = std::function<void(TVTHeader *, const TNtHeaderHitInfo &)>;
using TNtHeaderNotifyEvent = std::function<void(TVTHeader *, TColumnIndex)>;
using TNtHeaderDraggedEvent = std::function<void(TVTHeader *, TColumnIndex, int oldPosition)>;
// A drag over the tree: the handler accepts it and may change the effect
// that the keys and the source suggest.
using TNtDragOverEvent = std::function<void(TBaseTree *, QObject *source, TShiftState, TDragState,
                                            const QPoint &, TDropMode, Qt::DropAction &effect, bool &accept)>;
// A drop: the source tree (or, for a drag started by another widget of the
// program, that widget), the data object and its formats (none for such a
// widget drag), the keys, the client point, the effect, the drop mode.
using TNtDragDropEvent = std::function<void(TBaseTree *, QObject *source, const QMimeData *,
                                            const QStringList &formats, TShiftState, const QPoint &,
                                            TDropEffect &, TDropMode)>;
using TNtCreateDataObjectEvent = std::function<void(TBaseTree *, QMimeData *&dataObject)>;
using TNtGetUserClipboardFormatsEvent = std::function<void(TBaseTree *, QStringList &mimeTypes)>;
// Renders a format the tree does not render itself; handled false leaves it empty.
using TNtRenderOLEDataEvent = std::function<void(TBaseTree *, const QString &mimeType, bool forClipboard,
                                                 QByteArray &data, bool &handled)>;
using TNtCanSplitterResizeEvent = std::function<void(TVTHeader *, TColumnIndex, bool &allowed)>;
using TNtGetImageTextEvent =
    std::function<void(TBaseTree *, PNode, TNtImageKind, TColumnIndex, QString &imageText)>;
using TNtHelpContextEvent = std::function<void(TBaseTree *, PNode, TColumnIndex, int &helpContext)>;
using TNtCanSplitterResizeNodeEvent =
    std::function<void(TBaseTree *, const QPoint &, PNode, TColumnIndex, bool &allowed)>;
using TNtNodeHeightTrackingEvent = std::function<void(TBaseTree *, PNode, TColumnIndex, TShiftState,
                                                      QPoint &trackPoint, const QPoint &, bool &allowed)>;
using TNtNodeHeightDblClickResizeEvent =
    std::function<void(TBaseTree *, PNode, TColumnIndex, TShiftState, const QPoint &, bool &allowed)>;
using TNtDragAllowedEvent = std::function<void(TBaseTree *, PNode, TColumnIndex, bool &allowed)>;
using TNtGetCursorEvent = std::function<void(TBaseTree *, Qt::CursorShape &)>;
// A drag of this tree's rows starts, and ends with the pointer at (x, y)
// (client coordinates) over target (the tree itself).
using TNtStartDragEvent = std::function<void(TBaseTree *)>;
using TNtEndDragEvent = std::function<void(TBaseTree *, QWidget *target, int x, int y)>;
using TNtShowScrollbarEvent = std::function<void(TBaseTree *, Qt::Orientation, bool show)>;
using TNtHeaderMouseEvent =
    std::function<void(TVTHeader *, Qt::MouseButton, TShiftState, int x, int y)>;
using TNtHeaderMouseMoveEvent = std::function<void(TVTHeader *, TShiftState, int x, int y)>;
using TNtColumnTrackingEvent = std::function<void(TVTHeader *, TColumnIndex, TShiftState)>;
using TNtColumnWidthTrackingEvent = std::function<void(TVTHeader *, TColumnIndex, TShiftState,
                                                       QPoint &trackPoint, const QPoint &, bool &allowed)>;
using TNtColumnWidthDblClickResizeEvent =
    std::function<void(TVTHeader *, TColumnIndex, TShiftState, const QPoint &, bool &allowed)>;
using TNtHeaderDraggingEvent = std::function<void(TVTHeader *, TColumnIndex, bool &allowed)>;
using TNtHeaderDraggedOutEvent = std::function<void(TVTHeader *, TColumnIndex, const QPoint &)>;
using TNtHeaderHeightTrackingEvent =
    std::function<void(TVTHeader *, QPoint &, TShiftState, bool &allowed)>;
using TNtHeaderNotify = std::function<void(TVTHeader *)>;
using TNtBeforeHeaderHeightTrackingEvent = std::function<void(TVTHeader *, TShiftState)>;
using TNtCanSplitterResizeHeaderEvent = std::function<void(TVTHeader *, const QPoint &, bool &allowed)>;
// A changed type from OnBeforeAutoFitColumns counts for the whole fit; one
// changed in OnBeforeAutoFitColumn is ignored (only allowed counts).
using TNtBeforeAutoFitColumnsEvent = std::function<void(TVTHeader *, TSmartAutoFitType &)>;
using TNtBeforeAutoFitColumnEvent =
    std::function<void(TVTHeader *, TColumnIndex, TSmartAutoFitType &, bool &allowed)>;
using TNtMaxColumnWidthEvent = std::function<void(TVTHeader *, TColumnIndex, int &maxWidth)>;
using TNtBeforeMaxColumnWidthEvent = std::function<void(TVTHeader *, TColumnIndex, bool &useSmart)>;
using TNtHeaderPaintEvent = std::function<void(TVTHeader *, QPainter *, const TTreeColumn &, const QRect &,
                                               bool hover, bool pressed, bool &handled)>;
enum TNtExportType : uint8_t { etRTF, etHTML, etText, etExcel, etWord, etCustom };
// Advanced owner draw of the header: the handler names the parts of a
// button (or, without a column, of the whole bar) it paints itself; the
// header paints the rest and then hands over the requested parts.
enum THeaderPaintElement : uint8_t { hpeBackground, hpeDropMark, hpeHeaderGlyph, hpeSortGlyph, hpeText };
using THeaderPaintElements = TSet<THeaderPaintElement, uint8_t>;
enum TVTDropMarkMode : uint8_t { dmmNone, dmmLeft, dmmRight };
struct THeaderPaintInfo
{
    QPainter *TargetCanvas = nullptr;
    TTreeColumn *Column = nullptr; // none for the bar's background
    QRect PaintRectangle, TextRectangle;
    bool IsHoverIndex = false, IsDownIndex = false, IsEnabled = false;
    bool ShowHeaderGlyph = false, ShowSortGlyph = false, ShowRightBorder = false;
    TVTDropMarkMode DropMark = dmmNone;
    QPoint GlyphPos, SortGlyphPos;
};
using TNtHeaderPaintQueryElementsEvent =
    std::function<void(TVTHeader *, THeaderPaintInfo &, THeaderPaintElements &)>;
using TNtAdvancedHeaderPaintEvent =
    std::function<void(TVTHeader *, THeaderPaintInfo &, const THeaderPaintElements &)>;
using TNtGetHeaderCursorEvent = std::function<void(TVTHeader *, Qt::CursorShape &)>;
using TNtNodeExportEvent = std::function<void(TBaseTree *, TNtExportType, PNode, bool &result)>;
using TNtTreeExportEvent = std::function<void(TBaseTree *, TNtExportType)>;
using TNtColumnExportEvent = std::function<void(TBaseTree *, TNtExportType, const TTreeColumn &)>;

// The widget's events; TBaseTree inherits them.
struct TTreeViewEvents
{
    TNtPaintEvent OnBeforePaint, OnAfterPaint;
    TNtBeforeItemEraseEvent OnBeforeItemErase;
    TNtAfterItemEraseEvent OnAfterItemErase;
    TNtBeforeItemPaintEvent OnBeforeItemPaint;
    TNtAfterItemPaintEvent OnAfterItemPaint;
    TNtBeforeCellPaintEvent OnBeforeCellPaint;
    TNtAfterCellPaintEvent OnAfterCellPaint;
    TNtBackgroundPaintEvent OnPaintBackground;
    TNtBeforeDrawLineImageEvent OnBeforeDrawTreeLine;
    TNtGetImageExEvent OnGetImageIndexEx;
    TNtGetLineStyleEvent OnGetLineStyle;
    TNtNodeClickEvent OnNodeClick, OnNodeDblClick;
    TNtKeyActionEvent OnKeyAction;
    TNtIncrementalSearchEvent OnIncrementalSearch;
    TNtPopupEvent OnGetPopupMenu;
    TNtStartDragEvent OnStartDrag;
    TNtEndDragEvent OnEndDrag;
    TNtContextPopupEvent OnContextPopup;
    TNtEditChangingEvent OnEditing;
    TNtEditChangeEvent OnEdited, OnEditCancelled;
    // F2, a slow second click or a double click asked to edit this cell.
    TNtEditChangeEvent OnEditRequested;
    TNtScrollEvent OnScroll;
    TNtMouseWheelEvent OnMouseWheel;
    TNtColumnClickEvent OnColumnClick, OnColumnDblClick;
    TNtHeaderClickEvent OnHeaderClick, OnHeaderDblClick;
    TNtHeaderNotifyEvent OnColumnResize;
    TNtHeaderDraggedEvent OnHeaderDragged;
    TNtCanSplitterResizeEvent OnCanSplitterResizeColumn;
    TNtDragOverEvent OnDragOver;
    TNtDragDropEvent OnDragDrop;
    TNtDragAllowedEvent OnDragAllowed;
    TNtCreateDataObjectEvent OnCreateDataObject;
    TNtGetUserClipboardFormatsEvent OnGetUserClipboardFormats;
    TNtRenderOLEDataEvent OnRenderOLEData;
    TNtGetImageTextEvent OnGetImageText;
    TNtHelpContextEvent OnGetHelpContext;
    TNtCanSplitterResizeNodeEvent OnCanSplitterResizeNode;
    TNtNodeHeightTrackingEvent OnNodeHeightTracking;
    TNtNodeHeightDblClickResizeEvent OnNodeHeightDblClickResize;
    TNtGetCursorEvent OnGetCursor;
    TNtShowScrollbarEvent OnShowScrollbar;
    TNtHeaderMouseEvent OnHeaderMouseDown, OnHeaderMouseUp;
    TNtHeaderMouseMoveEvent OnHeaderMouseMove;
    TNtColumnTrackingEvent OnBeforeColumnWidthTracking;
    TNtHeaderNotifyEvent OnAfterColumnWidthTracking;
    TNtColumnWidthTrackingEvent OnColumnWidthTracking;
    TNtColumnWidthDblClickResizeEvent OnColumnWidthDblClickResize;
    TNtHeaderDraggingEvent OnHeaderDragging;
    TNtHeaderDraggedOutEvent OnHeaderDraggedOut;
    TNtBeforeHeaderHeightTrackingEvent OnBeforeHeaderHeightTracking;
    TNtHeaderNotify OnAfterHeaderHeightTracking;
    TNtHeaderHeightTrackingEvent OnHeaderHeightTracking, OnHeaderHeightDblClickResize;
    TNtCanSplitterResizeHeaderEvent OnCanSplitterResizeHeader;
    TNtBeforeAutoFitColumnsEvent OnBeforeAutoFitColumns;
    TNtHeaderNotify OnAfterAutoFitColumns;
    TNtBeforeAutoFitColumnEvent OnBeforeAutoFitColumn;
    TNtHeaderNotifyEvent OnAfterAutoFitColumn;
    TNtBeforeMaxColumnWidthEvent OnBeforeGetMaxColumnWidth;
    TNtMaxColumnWidthEvent OnAfterGetMaxColumnWidth;
    TNtHeaderPaintEvent OnHeaderDraw;
    TNtHeaderPaintQueryElementsEvent OnHeaderDrawQueryElements;
    TNtAdvancedHeaderPaintEvent OnAdvancedHeaderDraw;
    TNtGetHeaderCursorEvent OnGetHeaderCursor;
    TNtNodeExportEvent OnBeforeNodeExport;
    // For each node the export takes, before its cells are written.
    TNtNodeExportEvent OnNodeExport;
    TNtNodeExportEvent OnAfterNodeExport;
    TNtTreeExportEvent OnBeforeTreeExport, OnAfterTreeExport, OnBeforeHeaderExport, OnAfterHeaderExport;
    // Around each column of an exported header row; OnColumnExport once its
    // caption is written.
    TNtColumnExportEvent OnBeforeColumnExport, OnColumnExport, OnAfterColumnExport;
};

} // namespace vq
