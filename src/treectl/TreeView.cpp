// SPDX-License-Identifier: GPL-3.0-or-later
// The tree as a scrolling widget: the host the model talks to, scroll bars
// and offsets, display rectangles and invalidation, timers, the display
// properties.
#include "TreeControl.h"
#include "TreeHeaderWidget.h"
#include "TreeViewHost.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QCursor>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimerEvent>
#include <QToolTip>

#include <algorithm>

namespace vq {

// Runs once to wire the tree to its window. FHost is a plain pointer into FViewHost, so the host
// has to exist first. The header model is made before the header widget that shows it, and Qt's
// parent link owns that widget. The scroll bar connections come last and turn user scrolling into
// offset changes.
void TBaseTree::InitView()
{
    InstallTreeAccessibleFactory();
    FViewHost = std::make_unique<TTreeViewHost>(this);
    FHost = FViewHost.get();
    FTreeId = TTreeRegistry::Register(this);
    // The dragged rows fade out from the centre and show mostly opaque.
    FDragImage = std::make_unique<TNtDragImage>();
    FDragImage->SetFade(true);
    FDragImage->SetPreBlendBias(0);
    FDragImage->SetPostBlendBias(0);
    FDragImage->SetTransparency(200);
    FClipboardFormats = {QStringLiteral("Node Tree Data")};
    FHeader = std::make_unique<TVTHeader>(this);
    FHeaderWidget = new THeaderWidget(this);
    FHeaderWidget->hide();
    // A new colour shows at once: the frame's on the frame, the header's
    // hot colour on the bar, every other in the rows.
    FColors.OnChange = [this](TNtColorName name) {
        // clColorCount stands for a change of all colours at once, so it passes all three tests.
        // clBorder repaints the frame alone and clHeaderHot the header bar alone.
        if (name == clBorder || name == clColorCount)
            update();
        if ((name == clHeaderHot || name == clColorCount) && FHeaderWidget)
            FHeaderWidget->update();
        if (name != clBorder && name != clHeaderHot)
            viewport()->update();
    };
    // The system check images are 16 pixels square.
    FCheckImagesWidth = 16;
    setFocusPolicy(Qt::StrongFocus);
    // The tree mirrors itself by its own bidi mode: an application laid out
    // right to left must not mirror its header, bars or texts once more.
    setLayoutDirection(Qt::LeftToRight);
    resize(200, 100);
    viewport()->setAcceptDrops(MiscOptions().contains(toAcceptOLEDrop));
    setFrameShape(QFrame::StyledPanel);
    // Qt does not erase the viewport before a paint event under this attribute, so painting has to
    // cover every pixel of the exposed area or old content shows through.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    // Vertical offsets are zero or negative: bar value 120 means OffsetY -120. FSyncingScrollBars
    // is set whenever the code here moves a bar itself; without the check, valueChanged would feed
    // that value back as a second scroll.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        if (!FSyncingScrollBars)
            SetOffsetY(-v);
    });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        if (!FSyncingScrollBars)
            SetEffectiveOffsetX(v);
    });
}

int TBaseTree::ClientW() const
{
    return viewport()->width();
}

int TBaseTree::ClientH() const
{
    return viewport()->height();
}

QWidget *TBaseTree::HeaderWidget() const
{
    return FHeaderWidget;
}

// ---- scrolling ---------------------------------------------------------------------------

void TBaseTree::UpdateHorizontalRange()
{
    // With columns the range is the sum of the column widths. Without them it has to be measured
    // from the rows, so it can change with every vertical scroll.
    FRangeX = FHeader->UseColumns() ? FHeader->Columns().TotalWidth() : GetMaxRightExtend();
}

int TBaseTree::GetMaxRightExtend()
{
    // Only the rows in view count: the range follows what is on screen.
    int top = 0;
    // The walk starts at the first row in the client area, and top is advanced by each row's
    // height until it passes the lower edge.
    PNode run = GetNodeAt(0, 0, true, top);
    const bool showRoot = PaintOptions().contains(toShowRoot);
    const bool checks = MiscOptions().contains(toCheckSupport) && FCheckImagesWidth > 0;
    int result = 0;
    for (; run && top < ClientH(); run = GetNextVisible(run, true)) {
        // A row at level 2 with an indent of 18 starts at 54 when the root level is shown and at
        // 36 when it is not. Room for state and normal images is added to each row as soon as a
        // list is attached, without asking whether this node has an image.
        int width = (int(GetNodeLevel(run)) + (showRoot ? 1 : 0)) * FIndent;
        if (FStateImages)
            width += FStateImages->Width + 2;
        if (FImages)
            width += FImages->Width + 2;
        if (checks && run->CheckType != ctNone)
            width += FCheckImagesWidth + 2;
        width += DoGetNodeWidth(run, NoColumn);
        result = std::max(result, width);
        top += int(run->NodeHeight);
    }
    return result + FMargin;
}

// Used after a vertical scroll in a tree without columns, where other rows give another range. The
// bar is changed under the syncing flag because a smaller maximum can move its value. SetOffsetX
// then brings the stored offset back into the new range, and SyncEffectiveOffsetX covers right to
// left, where the same offset now means another bar position.
void TBaseTree::UpdateHorizontalScrollBar()
{
    UpdateHorizontalRange();
    QScrollBar *h = horizontalScrollBar();
    FSyncingScrollBars = true;
    h->setRange(0, std::max(0, FRangeX - ClientW()));
    h->setPageStep(HorizontalPage());
    FSyncingScrollBars = false;
    SetOffsetX(FOffsetX);
    SyncEffectiveOffsetX();
}

int TBaseTree::HorizontalPage() const
{
    // The fixed columns stay; a page is what scrolls past them.
    return std::max(1, ClientW() - FHeader->Columns().GetVisibleFixedWidth());
}

void TBaseTree::SetScrollBarOptions(const TScrollBarOptions &options)
{
    FScrollBarOptions = options;
    FScrollBarOptions.IncrementX = std::clamp(options.IncrementX, 1, 10000);
    FScrollBarOptions.IncrementY = std::clamp(options.IncrementY, 1, 10000);
    // AlwaysVisible applies to the wanted directions alone; a direction left out of ScrollBars is
    // off whatever that option says.
    auto policy = [&](bool wanted) {
        return !wanted ? Qt::ScrollBarAlwaysOff : options.AlwaysVisible ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded;
    };
    setHorizontalScrollBarPolicy(policy(options.ScrollBars == ssHorizontal || options.ScrollBars == ssBoth));
    setVerticalScrollBarPolicy(policy(options.ScrollBars == ssVertical || options.ScrollBars == ssBoth));
    if (HandleAllocated())
        UpdateScrollBarsNow();
}

// Brings ranges, steps, offsets and bar values into agreement, and has to run after any change of
// content size or client size. The order matters: ranges first, then the offsets are fitted into
// them, then the bars are set from the fitted offsets.
void TBaseTree::UpdateScrollBarsNow()
{
    UpdateHorizontalRange();
    const int cw = ClientW(), ch = ClientH();
    FSyncingScrollBars = true;
    QScrollBar *v = verticalScrollBar();
    // The maximum is the content height less one client height: content of 1000 in a client of 200
    // gives 800, where the last row ends at the lower edge. Content that fits gives 0.
    v->setRange(0, std::max(0, FRangeY - ch));
    v->setPageStep(std::max(1, ch));
    v->setSingleStep(FScrollBarOptions.IncrementY);
    QScrollBar *h = horizontalScrollBar();
    h->setRange(0, std::max(0, FRangeX - cw));
    h->setPageStep(HorizontalPage());
    h->setSingleStep(FScrollBarOptions.IncrementX);
    FSyncingScrollBars = false;
    const bool horz = FRangeX > cw, vert = FRangeY > ch;
    // DoShowScrollbar runs only when the need for a bar changes, so the last state is kept in
    // FHorzBarShown and FVertBarShown.
    if (horz != FHorzBarShown)
        DoShowScrollbar(Qt::Horizontal, horz);
    if (vert != FVertBarShown)
        DoShowScrollbar(Qt::Vertical, vert);
    FHorzBarShown = horz;
    FVertBarShown = vert;
    // A shrunk range may leave the offsets outside it.
    SetOffsetY(FOffsetY);
    SetOffsetX(FOffsetX);
    SyncEffectiveOffsetX();
    // The flag has to be set again here, because DoSetOffsetXY, reached through the two setters
    // above, clears it when it has moved the bars.
    FSyncingScrollBars = true;
    v->setValue(-FOffsetY);
    h->setValue(FEffectiveOffsetX);
    FSyncingScrollBars = false;
}

void TBaseTree::SetOffsetY(int value)
{
    DoSetOffsetXY(QPoint(FOffsetX, value), DefaultScrollUpdateFlags);
}

void TBaseTree::SetOffsetX(int value)
{
    DoSetOffsetXY(QPoint(value, FOffsetY), DefaultScrollUpdateFlags);
}

void TBaseTree::SetOffsetXY(int x, int y)
{
    DoSetOffsetXY(QPoint(x, y), DefaultScrollUpdateFlags);
}

// The one place where a scroll is carried out; SetOffsetX, SetOffsetY and SetOffsetXY end here. It
// fits the position into the ranges, stores it, moves the pixels and the bars, and then tells
// AfterScroll and DoScroll. It returns false, with no notification, when the fitted position is
// the current one. During an update lock the offsets are still stored and reported, but nothing is
// drawn and no bar moves.
bool TBaseTree::DoSetOffsetXY(QPoint value, TNtScrollUpdateOptions options, const QRect *clipRect)
{
    // Without a window the client area is empty: a tree scrolls as far as
    // its ranges go.
    const int x = treegeom::ClampOffset(value.x(), FRangeX, FHost->ClientWidth());
    const int y = treegeom::ClampOffset(value.y(), FRangeY, FHost->ClientHeight());
    if (x == FOffsetX && y == FOffsetY)
        return false;
    EndToggleAnimation();
    // Right to left OffsetX counts from the right end, so the content moves
    // the other way.
    const int dx = UseRightToLeftReading() ? FOffsetX - x : x - FOffsetX;
    const int dy = y - FOffsetY;
    StoreOffsets(x, y);
    if (FUpdateCount == 0 && HandleAllocated()) {
        if (options.contains(suoScrollClientArea) && !FStates.contains(tsToggling)) {
            // A horizontal move repaints all (the fixed columns stay), as does
            // a background picture, which moves with the rows.
            if (dx != 0 || (PaintOptions().contains(toShowBackground) && !FBackground.isNull()))
                viewport()->update();
            else if (clipRect)
                viewport()->scroll(0, dy, *clipRect);
            else
                viewport()->scroll(0, dy);
        }
        if (options.contains(suoUpdateNCArea)) {
            FSyncingScrollBars = true;
            if (dx != 0 && !FStates.contains(tsSizing))
                horizontalScrollBar()->setValue(FEffectiveOffsetX);
            // While the user drags the thumb the bar already stands where it should, so it is left
            // alone. During a resize UpdateScrollBarsNow sets both bars at its end.
            if (dy != 0 && !FStates.contains(tsSizing) && !FStates.contains(tsThumbTracking))
                verticalScrollBar()->setValue(-y);
            FSyncingScrollBars = false;
            if (dx != 0 && options.contains(suoRepaintHeader) && FHeaderWidget)
                FHeaderWidget->update();
            // Rows of other widths came into view.
            if (dy != 0 && !FHeader->UseColumns() && !FStates.contains(tsDrawSelecting)
                && !FStates.contains(tsSizing) && !FStates.contains(tsThumbTracking))
                UpdateHorizontalScrollBar();
        }
    }
    AfterScroll();
    DoScroll(dx, dy);
    return true;
}

// For a changed scroll position behind an unchanged FOffsetX. DoSetOffsetXY would see no
// difference and return early, so the bar, the rows and the header are refreshed directly.
void TBaseTree::ShowHorizontalOffset()
{
    FSyncingScrollBars = true;
    horizontalScrollBar()->setValue(FEffectiveOffsetX);
    FSyncingScrollBars = false;
    viewport()->update();
    if (FHeaderWidget)
        FHeaderWidget->update();
}

// Takes a scroll bar position, counted from the left end of the range in either direction of
// reading. Right to left, with a range of 500 and a client width of 200, position 300 (the right
// end) becomes OffsetX 0 and position 0 becomes -300. Left to right it is just negated.
void TBaseTree::SetEffectiveOffsetX(int value)
{
    SetOffsetX(UseRightToLeftReading() ? value + ClientW() - FRangeX : -value);
}

void TBaseTree::SyncEffectiveOffsetX()
{
    // Right to left the same OffsetX means another scroll position once the
    // range or the client width changed.
    if (!UseRightToLeftReading())
        return;
    const int before = FEffectiveOffsetX;
    // Storing the same offsets again recomputes FEffectiveOffsetX from the current range and
    // client width. With OffsetX 0 and a range of 500, growing the client from 200 to 250 moves
    // the position from 300 to 250.
    StoreOffsets(FOffsetX, FOffsetY);
    if (before != FEffectiveOffsetX)
        ShowHorizontalOffset();
}

int TBaseTree::RTLOffset() const
{
    if (!UseRightToLeftReading() || !FHeader->UseColumns())
        return 0;
    // The free space to the left of columns that do not fill the window: a client of 300 and a
    // range of 200 give 100. Columns wider than the window give 0.
    return std::max(0, ClientW() - FRangeX);
}

int TBaseTree::FixedOffset() const
{
    if (!FHeader->Columns().FixedAtRight())
        return RTLOffset();
    // Where they stand with the view at the right end of the range.
    return ClientW() - FRangeX;
}

void TBaseTree::SetBiDiMode(TTreeBiDiMode v)
{
    if (v == FBiDiMode)
        return;
    FBiDiMode = v;
    TTreeColumns &columns = FHeader->Columns();
    // Columns that take their direction from the tree have to follow before the reordering and the
    // new offsets, as alignment and layout are read from them.
    for (int i = 0; i < columns.Count(); ++i)
        if (columns[i].Options().contains(coParentBidiMode))
            columns[i].FollowTreeBiDiMode();
    if (AutoOptions().contains(toAutoBidiColumnOrdering))
        columns.ReorderColumns(UseRightToLeftReading());
    StoreOffsets(FOffsetX, FOffsetY);
    if (HandleAllocated())
        UpdateScrollBarsNow();
    viewport()->update();
    if (FHeaderWidget)
        FHeaderWidget->update();
}

void TBaseTree::AfterScroll()
{
    // The hint belonged to what was under the pointer before.
    if (FStates.contains(tsHint)) {
        DoStateChange({}, {tsHint});
        QToolTip::hideText();
    }
    // The pointer can rest while the rows move under it, and no mouse event comes then, so the hot
    // node is looked up again here.
    if (isVisible()) {
        const QPoint p = viewport()->mapFromGlobal(QCursor::pos());
        if (viewport()->rect().contains(p))
            HandleHotTrack(p.x(), p.y());
    }
    UpdateEditBounds();
}

// Left empty on purpose for Qt's call after a bar moved: DoSetOffsetXY shifts or repaints the
// viewport itself, and the base version would add a full update.
void TBaseTree::scrollContentsBy(int, int)
{
    // The offsets follow the scroll bars through their valueChanged.
}

void TBaseTree::SmoothScrollBy(int deltaX, int deltaY)
{
    if (FAnimationDuration <= 0) {
        SetOffsetX(FOffsetX + deltaX);
        SetOffsetY(FOffsetY + deltaY);
        return;
    }
    // A step every 10 ms until the duration is used up; never a busy loop.
    FScrollRestX += deltaX;
    FScrollRestY += deltaY;
    FScrollStepsLeft = std::max(1, FAnimationDuration / 10);
    FSmoothScrollTimer.start(10, this);
}

// Opens collapsed ancestors, then scrolls by the least distance that shows the row, or to about
// the middle with center. Returns false for nil, the root, a tree without a window, or a row that
// still has no rectangle, for instance because an ancestor did not open.
bool TBaseTree::ScrollIntoView(PNode node, bool center, bool horizontally)
{
    if (!node || node == FRoot || !HandleAllocated())
        return false;
    for (PNode run = node->Parent; run && run != FRoot; run = run->Parent)
        if (!run->States.contains(vsExpanded))
            ToggleNode(run);
    const QRect r = GetDisplayRect(node, NoColumn, false, true);
    if (!r.isValid())
        return false;
    const int ch = ClientH();
    bool result = false;
    if (r.top() < 0) {
        SetOffsetY(FOffsetY - r.top() + (center ? ch / 2 : 0));
        result = true;
    } else if (r.bottom() + 1 > ch || center) {
        // In a client of 100 a row from 110 to 130 moves the offset by 100 - 130 = -30, which puts
        // its lower edge on the client's. With center the target for that edge is 50 instead.
        SetOffsetY(FOffsetY + (center ? ch / 2 : ch) - (r.bottom() + 1));
        // Without columns the rows now in view may be wider than the window:
        // the horizontal bar is about to come and would cover the row.
        QScrollBar *h = horizontalScrollBar();
        if (!FHeader->UseColumns() && horizontalScrollBarPolicy() == Qt::ScrollBarAsNeeded
            && !h->isVisibleTo(this) && ClientW() < FRangeX) {
            const int before = ClientH();
            // Sending the event makes the scroll area lay out its bars now instead of later, so
            // the loss of client height is the height of the new bar. If the height drops from 200
            // to 185, the rows move up by a further 15.
            QEvent layout(QEvent::LayoutRequest);
            QCoreApplication::sendEvent(this, &layout);
            const int barHeight = before - ClientH();
            if (barHeight > 0)
                SetOffsetY(FOffsetY - barHeight);
        }
        result = true;
    }
    if (horizontally)
        result = ScrollIntoView(FFocusedColumn, center) || result;
    return result;
}

// Scrolls horizontally until the column lies between the fixed columns and the far edge. The
// result says that the column is valid, not that anything moved; false means no columns or an
// invalid index.
bool TBaseTree::ScrollIntoView(TColumnIndex column, bool center)
{
    const TTreeColumns &columns = FHeader->Columns();
    if (!FHeader->UseColumns() || !columns.IsValidColumn(column))
        return false;
    const TTreeColumn &c = columns[column];
    // A fixed column is always in view.
    if (c.Visible() && c.Options().contains(coFixed))
        return true;
    const int left = c.Left();
    const int width = c.Width();
    // The scrolling columns show between the fixed ones and the far edge.
    int viewLeft = columns.GetVisibleFixedWidth();
    int viewRight = ClientW();
    if (columns.FixedAtRight()) {
        int fixedLeft = 0, fixedRight = 0;
        columns.GetFixedArea(fixedLeft, fixedRight);
        viewLeft = 0;
        viewRight = fixedLeft;
    }
    int newOffset = FEffectiveOffsetX;
    if (center)
        newOffset = left + FEffectiveOffsetX + width / 2 - viewLeft / 2 - viewRight / 2;
    else if (left + width > viewRight)
        newOffset = FEffectiveOffsetX + left + width - viewRight;
    else if (left < viewLeft)
        newOffset = FEffectiveOffsetX + left - viewLeft;
    if (newOffset != FEffectiveOffsetX)
        SetEffectiveOffsetX(newOffset);
    return true;
}

PNode TBaseTree::TopNode()
{
    int top = 0;
    return GetNodeAt(0, 0, true, top);
}

PNode TBaseTree::BottomNode()
{
    int top = 0;
    return GetNodeAt(0, ClientH() - 1, true, top);
}

void TBaseTree::ExpandAncestors(PNode node)
{
    for (PNode run = node->Parent; run && run != FRoot; run = run->Parent)
        if (!run->States.contains(vsExpanded))
            ToggleNode(run);
}

void TBaseTree::SetTopNode(PNode node)
{
    if (!node)
        return;
    ExpandAncestors(node);
    // An ancestor may refuse to expand, or may be hidden; the row then has no position and the
    // offset stays as it is.
    if (!FullyVisible(node))
        return;
    const QRect r = GetDisplayRect(node, NoColumn, false, true);
    // A row at 40 with OffsetY -100 asks for -140. Near the end of the tree the range stops the
    // scroll earlier, and the row ends up below the top.
    if (r.isValid())
        SetOffsetY(FOffsetY - r.top());
}

void TBaseTree::SetBottomNode(PNode node)
{
    if (!node)
        return;
    ExpandAncestors(node);
    if (!FullyVisible(node))
        return;
    const QRect r = GetDisplayRect(node, NoColumn, false, true);
    // The lower edge of the row goes to the lower edge of the client: top 40, height 20 and a
    // client height of 200 move the offset by 140.
    if (r.isValid())
        SetOffsetY(FOffsetY + ClientH() - r.top() - int(node->NodeHeight));
}

// ---- display rectangles and invalidation ---------------------------------------------------

QRect TBaseTree::GetDisplayRect(PNode node, TColumnIndex column, bool textOnly, bool unclipped,
                                bool applyCellContentMargin)
{
    if (!node)
        throw ETreeAssertion("Node must not be nil.");
    AssertNotRoot(node);
    const bool useColumns = FHeader->UseColumns();
    InitIfNeeded(node);
    if (!GetEffectivelyVisible(node) || !FullyVisible(node))
        return {};
    // Row top in tree coordinates: from the nearest cached position above
    // the node (when the cache is valid), walking the visible rows.
    uint32_t current = 0;
    PNode run = nullptr;
    if (EnsurePositionCache())
        run = FindInPositionCache(node, current);
    if (!run) {
        run = GetFirstVisibleNoInit(nullptr, true);
        current = 0;
    }
    while (run && run != node) {
        current += run->NodeHeight;
        run = GetNextVisibleNoInit(run, true);
    }
    if (!run)
        return {};
    const int top = int(current) + FOffsetY;
    const int height = int(node->NodeHeight);
    // Rectangles here keep the exclusive right and bottom edges of the
    // platform's; QRect's are converted at the end.
    int left = 0, right = std::max(ClientW(), FRangeX);
    TTreeAlignment alignment = FAlignment;
    TTreeBiDiMode bidi = FBiDiMode;
    // An index that is no valid column falls through to the whole row instead of failing.
    if (column >= 0 && useColumns && FHeader->Columns().IsValidColumn(column)) {
        const TTreeColumn &c = FHeader->Columns()[column];
        left = c.Left();
        right = c.Left() + c.Width() - 1;
        alignment = c.Alignment();
        bidi = c.BiDiMode();
    } else {
        left -= FEffectiveOffsetX;
        right -= FEffectiveOffsetX;
    }
    auto toRect = [](int l, int t, int r, int b) { return QRect(QPoint(l, t), QPoint(r - 1, b - 1)); };
    if (!textOnly)
        return toRect(left, top, right, top + height);
    // The indent is taken from the side where reading starts: from the left edge, or from the
    // right one in a right-to-left cell.
    const int offset = TextIndent(node, column);
    const bool rtl = bidi != bdLeftToRight;
    if (rtl) {
        right -= offset;
        // Left and right justification swap in a right-to-left cell.
        if (alignment != taCenter)
            alignment = alignment == taLeftJustify ? taRightJustify : taLeftJustify;
    } else {
        left += offset;
    }
    const int textWidth = DoGetNodeWidth(node, column);
    QRect r = toRect(left, top, right, top + height);
    if (applyCellContentMargin) {
        QRect content = r;
        // Called without a painter: this pass asks for the margins alone, and the answer comes
        // back in content.
        DoBeforeCellPaint(nullptr, node, column, cpmGetContentMargin, r, content);
        r = content;
    }
    left = r.left();
    right = r.right() + 1;
    int textTop = r.top(), textBottom = r.bottom() + 1;
    if (unclipped) {
        // A content margin may leave less than a line: the text keeps its
        // height, around the middle of what is left.
        const int textHeight = std::min(QFontMetrics(font()).height(), height);
        if (const int d = textHeight - (textBottom - textTop); d > 0) {
            textTop -= (d + 1) / 2;
            textBottom += (d + 1) / 2;
        }
        // Text wider than its cell is put at the side where reading starts, whatever the column's
        // alignment, so that its beginning stays in view.
        if (right - left < textWidth - 1)
            alignment = rtl ? taRightJustify : taLeftJustify;
        switch (alignment) {
        case taLeftJustify: right = left + textWidth - 1; break;
        case taRightJustify: left = right - textWidth; break;
        case taCenter:
            left = (left + right - textWidth) / 2;
            right = left + textWidth;
            break;
        }
    } else if (textWidth < right - left) {
        switch (alignment) {
        case taLeftJustify: right = left + textWidth; break;
        case taRightJustify: left = right - textWidth; break;
        case taCenter:
            left = (left + right - textWidth) / 2;
            right = left + textWidth;
            break;
        }
    }
    return toRect(left, textTop, right, textBottom);
}

// The distance from the cell edge to the text. Level indent and check box count in the main column
// alone; images count where HasImage reports one for this cell. With margin 4, level 1, indent 18,
// the root level shown and no images the result is 4 + 18 + 18 = 40.
int TBaseTree::TextIndent(PNode node, TColumnIndex column)
{
    int offset = FMargin;
    if (column == NoColumn || column == FMainColumn) {
        offset += int(GetNodeLevel(node)) * FIndent;
        if (PaintOptions().contains(toShowRoot))
            offset += FIndent;
        if (MiscOptions().contains(toCheckSupport) && FCheckImagesWidth > 0 && node->CheckType != ctNone)
            offset += FCheckImagesWidth + 2;
    }
    if (FStateImages && HasImage(node, ikState, column))
        offset += FStateImages->Width + 2;
    if (FImages && HasImage(node, ikNormal, column))
        offset += FImages->Width + 2;
    return offset;
}

void TBaseTree::InvalidateChildren(PNode node, bool recursive)
{
    if (node) {
        InitIfNeeded(node);
        InvalidateNode(node);
        // Children announced but not made yet are made now.
        if (node->States.contains(vsHasChildren) && node->ChildCount == 0)
            InitChildren(node);
    } else {
        node = FRoot;
    }
    // Each node reached by the recursion is initialised and its announced children are made, so a
    // recursive call on nil builds the complete tree.
    for (PNode run = node->FirstChild; run; run = run->NextSibling) {
        if (recursive)
            InvalidateChildren(run, true);
        else
            InvalidateNode(run);
    }
}

void TBaseTree::InvalidateColumn(TColumnIndex column)
{
    if (FUpdateCount > 0 || !HandleAllocated() || !FHeader->Columns().IsValidColumn(column))
        return;
    int left = 0, right = 0;
    FHeader->Columns().GetColumnBounds(column, left, right);
    viewport()->update(QRect(left, 0, right - left, ClientH()));
}

void TBaseTree::RepaintNode(PNode node)
{
    if (!node || node == FRoot || !HandleAllocated())
        return;
    const QRect r = GetDisplayRect(node, NoColumn, false, true);
    // Painted at once, not queued as with update, and over the full client width whatever the
    // columns are.
    if (r.isValid())
        viewport()->repaint(QRect(0, r.top(), ClientW(), r.height()));
}

int TBaseTree::GetMaxColumnWidth(TColumnIndex column, bool useSmartColumnWidth)
{
    if (OnBeforeGetMaxColumnWidth)
        OnBeforeGetMaxColumnWidth(FHeader.get(), column, useSmartColumnWidth);
    StartOperation(okGetMaxColumnWidth);
    int result = 0;
    const bool main = column == FMainColumn || !FHeader->UseColumns();
    PNode run = useSmartColumnWidth ? TopNode() : GetFirstVisible(nullptr, true);
    const int bottom = -FOffsetY + ClientH();
    int y = 0;
    // A cancelled operation ends the walk early, and the result is then the widest row seen so
    // far. EndOperation still runs after the loop.
    for (; run && !OperationCanceled(); run = GetNextVisible(run, true)) {
        int width = DoGetNodeWidth(run, column) + FMargin;
        if (main) {
            int level = PaintOptions().contains(toFixedIndent) ? 1 : int(GetNodeLevel(run)) + 0;
            if (PaintOptions().contains(toShowRoot))
                ++level;
            width += level * FIndent;
            if (MiscOptions().contains(toCheckSupport) && run->CheckType != ctNone)
                width += FCheckImagesWidth + 2;
        }
        if (FStateImages && HasImage(run, ikState, column))
            width += FStateImages->Width + 2;
        if (FImages && HasImage(run, ikNormal, column))
            width += FImages->Width + 2;
        result = std::max(result, width);
        y += int(run->NodeHeight);
        if (useSmartColumnWidth && y > bottom)
            break;
    }
    EndOperation(okGetMaxColumnWidth);
    // With text 100, margin 4, level 1, the root level shown and indent 18 a row needs 100 + 4 +
    // 36 = 140, and the column gets 148.
    result += 2 * FMargin;
    if (OnAfterGetMaxColumnWidth)
        OnAfterGetMaxColumnWidth(FHeader.get(), column, result);
    return result;
}

// ---- properties --------------------------------------------------------------------------

QColor TBaseTree::Color() const
{
    return FColor.isValid() ? FColor : palette().color(QPalette::Base);
}

void TBaseTree::SetColor(const QColor &c)
{
    FColor = c;
    viewport()->update();
}

// Puts a list into a field of the tree and has the list report its end. The address of the slot is
// the key of that registration and is used by the callback, so the slot must stay in place as long
// as the list is attached.
void AttachImageList(TImageList *&slot, TImageList *list, std::function<void()> changed)
{
    if (slot)
        slot->RemoveFreeNotification(&slot);
    slot = list;
    if (list) {
        list->FreeNotification(&slot, [&slot, changed] {
            // Cleared before changed runs, because changed calls the setter with nil and that
            // comes back here: with an empty slot it does not touch the list that is going away.
            slot = nullptr;
            changed();
        });
    }
}

void TBaseTree::SetImages(TImageList *list)
{
    AttachImageList(FImages, list, [this] { SetImages(nullptr); });
    FImagesWidth = list ? list->Width : 0;
    viewport()->update();
}

void TBaseTree::SetStateImages(TImageList *list)
{
    AttachImageList(FStateImages, list, [this] { SetStateImages(nullptr); });
    FStateImagesWidth = list ? list->Width : 0;
    viewport()->update();
}

void TBaseTree::SetCheckImageKind(TCheckImageKind kind)
{
    FCheckImageKind = kind;
    // A custom kind without a list gives width 0, and TextIndent and GetMaxRightExtend then leave
    // no room for check boxes.
    FCheckImagesWidth = kind == ckCustom ? (FCustomCheckImages ? FCustomCheckImages->Width : 0) : 16;
    viewport()->update();
}

void TBaseTree::SetCustomCheckImages(TImageList *list)
{
    AttachImageList(FCustomCheckImages, list, [this] { SetCustomCheckImages(nullptr); });
    // Losing the custom list falls back to the system's look.
    if (!list && FCheckImageKind == ckCustom)
        FCheckImageKind = ckSystemDefault;
    // Goes through the kind setter even with an unchanged kind, since the width has to be taken
    // from the new list.
    SetCheckImageKind(FCheckImageKind);
}

void TBaseTree::SetEmptyListMessage(const QString &text)
{
    if (text != FEmptyListMessage) {
        FEmptyListMessage = text;
        viewport()->update();
    }
}

void TBaseTree::SetLineStyle(TNtLineStyle style)
{
    FLineStyle = style;
    // The cached line brush belongs to the old style and has to be made again before lines are
    // drawn.
    FLineBrushValid = false;
    viewport()->update();
}

void TBaseTree::SetButtonStyle(TNtButtonStyle style)
{
    FButtonStyle = style;
    viewport()->update();
}

void TBaseTree::SetButtonFillMode(TNtButtonFillMode mode)
{
    if (mode == FButtonFillMode)
        return;
    FButtonFillMode = mode;
    viewport()->update();
}

void TBaseTree::SetLineMode(TNtLineMode mode)
{
    if (mode == FLineMode)
        return;
    FLineMode = mode;
    viewport()->update();
}

void TBaseTree::SetDrawSelectionMode(TNtDrawSelectionMode mode)
{
    if (mode == FDrawSelectionMode)
        return;
    FDrawSelectionMode = mode;
    viewport()->update();
}

void TBaseTree::SetNodeAlignment(TNtNodeAlignment alignment)
{
    if (alignment == FNodeAlignment)
        return;
    FNodeAlignment = alignment;
    viewport()->update();
}

void TBaseTree::SetSelectionBlendFactor(int factor)
{
    // Limited before the comparison, so setting 300 when the factor is already 255 changes nothing
    // and causes no repaint.
    factor = std::clamp(factor, 0, 255);
    if (factor == FSelectionBlendFactor)
        return;
    FSelectionBlendFactor = factor;
    viewport()->update();
}

void TBaseTree::SetSelectionCurveRadius(int r)
{
    FSelectionCurveRadius = r;
    viewport()->update();
}

void TBaseTree::SetBackground(const QPixmap &p)
{
    FBackground = p;
    viewport()->update();
}

void TBaseTree::SetBackgroundOffset(int x, int y)
{
    FBackgroundOffsetX = x;
    FBackgroundOffsetY = y;
    viewport()->update();
}

void TBaseTree::SetIncrementalSearch(TNtIncrementalSearch v)
{
    if (v == FIncrementalSearch)
        return;
    FIncrementalSearch = v;
    if (v == isNone)
        StopIncrementalSearch();
}

void TBaseTree::SetOverlayNotice(const QString &text)
{
    FOverlayNotice = text;
    viewport()->update();
}

void TBaseTree::SetMainColumn(TColumnIndex value)
{
    if (FHeader && FHeader->UseColumns())
        value = std::clamp(value, 0, FHeader->Columns().Count() - 1);
    else
        value = NoColumn;
    if (value == FMainColumn)
        return;
    FMainColumn = value;
    MainColumnChanged();
    // Without extended focus the focused column is tied to the main column. With it the focus
    // keeps its own column, unless that one is no longer valid.
    if (!SelectionOptions().contains(toExtendedFocus)
        || (FHeader && FHeader->UseColumns() && !FHeader->Columns().IsValidColumn(FFocusedColumn)))
        FFocusedColumn = value;
    viewport()->update();
}

void TBaseTree::MainColumnChanged()
{
    CancelEditNode();
}

void TBaseTree::HeaderChanged()
{
    // FHeader is still null while the header's own constructor runs, so a notification from there
    // ends here.
    if (!FHeader)
        return;
    EndToggleAnimation();
    LayoutHeader();
    if (HandleAllocated())
        UpdateScrollBarsNow();
    viewport()->update();
}

void TBaseTree::DoColumnResize(TColumnIndex column)
{
    // Multi-line rows wrap anew in the new width.
    for (PNode n = GetFirstInitialized(); n; n = GetNextInitialized(n))
        if (n->States.contains(vsMultiline))
            n->States.exclude(vsHeightMeasured);
    HeaderChanged();
    UpdateEditBounds();
    // The event is held back while the header is in its resizing state.
    if (OnColumnResize && !FHeader->States().contains(hsResizing))
        OnColumnResize(FHeader.get(), column);
}

void TBaseTree::LayoutHeader()
{
    const bool visible = FHeader->Options().contains(hoVisible);
    const int h = visible ? FHeader->Height() : 0;
    // The margin is set before the geometry is read, because it moves the viewport down. With a
    // height of 20 and a frame of 1 the viewport starts at 21 and the header is placed at 1. A
    // hidden header takes no margin.
    setViewportMargins(0, h, 0, 0);
    if (!FHeaderWidget)
        return;
    FHeaderWidget->setVisible(visible);
    const QRect vp = viewport()->geometry();
    FHeaderWidget->setGeometry(vp.left(), vp.top() - h, vp.width(), h);
    FHeaderWidget->update();
}

void TBaseTree::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    FitToggleCanvas();
    // tsSizing keeps DoSetOffsetXY from moving the bars while widths and ranges are in between two
    // states. It is taken back after UpdateScrollBarsNow has set them.
    DoStateChange({tsSizing});
    FHeader->RescaleHeader();
    // Column widths are settled first, since the header layout and the horizontal range below
    // depend on them.
    FHeader->UpdateSpringColumns();
    if (FHeader->Options().contains(hoAutoResize))
        FHeader->AdjustAutoSize();
    LayoutHeader();
    if (HandleAllocated())
        UpdateScrollBarsNow();
    DoStateChange({}, {tsSizing});
    UpdateEditBounds();
}

void TBaseTree::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    // The window exists now: the states that paint options set only with a
    // window follow them.
    ApplyThemeStates();
}

void TBaseTree::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        viewport()->update();
    if (event->type() == QEvent::EnabledChange)
        SetEnabled(isEnabled());
}

// ---- timers --------------------------------------------------------------------------------

void TBaseTree::StartTimerFor(TTreeTimer id, int ms)
{
    // Makes the timer on first use; starting one that runs begins its interval anew. A negative
    // time counts as 0.
    FTimers[id].start(std::max(ms, 0), this);
}

void TBaseTree::StopTimerFor(TTreeTimer id)
{
    auto it = FTimers.find(id);
    if (it != FTimers.end())
        it->second.stop();
}

// Looks first for the two animation timers, then for the named ones, and passes an unknown id to
// the base class. The loop over FTimers is left right after the handler, which may itself start a
// timer and so change the container.
void TBaseTree::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == FAnimationTimer.timerId()) {
        AnimationTick();
        return;
    }
    if (event->timerId() == FSmoothScrollTimer.timerId()) {
        const int steps = std::max(FScrollStepsLeft, 1);
        // What is left is divided by the steps left, so rounding is made up for on the way: 100 in
        // 3 steps moves 33, 33 and 34.
        const int dx = FScrollRestX / steps, dy = FScrollRestY / steps;
        FScrollRestX -= dx;
        FScrollRestY -= dy;
        SetOffsetX(FOffsetX + dx);
        SetOffsetY(FOffsetY + dy);
        if (--FScrollStepsLeft <= 0) {
            SetOffsetX(FOffsetX + FScrollRestX);
            SetOffsetY(FOffsetY + FScrollRestY);
            FScrollRestX = FScrollRestY = 0;
            FSmoothScrollTimer.stop();
        }
        return;
    }
    for (auto &[id, timer] : FTimers) {
        if (timer.timerId() != event->timerId())
            continue;
        switch (TTreeTimer(id)) {
        case SearchTimer:
            StopIncrementalSearch();
            break;
        case ScrollTimer:
            // The first tick ends the waiting time: the state changes from pending to scrolling,
            // and the timer goes on with the auto-scroll interval. That tick scrolls already.
            if (FStates.contains(tsScrollPending)) {
                DoStateChange({tsScrolling}, {tsScrollPending});
                StartTimerFor(ScrollTimer, FAutoScrollInterval);
            }
            DoTimerScroll();
            break;
        case EditTimer:
            // Stopped before DoEdit because a running timer repeats, and one request must open the
            // editor once.
            StopTimerFor(EditTimer);
            DoStateChange({}, {tsEditPending});
            DoEdit();
            break;
        case ExpandTimer:
            DoDragExpand();
            break;
        case HeaderTimer:
            StopTimerFor(TTreeTimer(id));
            break;
        default:
            TimerEvent(TTreeTimer(id));
            break;
        }
        return;
    }
    QAbstractScrollArea::timerEvent(event);
}

// ---- actions -------------------------------------------------------------------------------

// The standard edit actions a window may route to the focused control.
enum TTreeAction { taCopy = 1, taCut = 2, taPaste = 3, taSelectAll = 4, taDelete = 5 };

// Tells whether an action can be offered now. Copy and cut need a selection and at least one
// clipboard format; select all needs multiple selection and a tree that is not read-only.
bool TBaseTree::UpdateAction(int action) const
{
    switch (action) {
    case taSelectAll:
        return MiscOptions().contains(toReadOnly) ? false : SelectionOptions().contains(toMultiSelect);
    case taCopy:
    case taCut:
        return SelectedCount() > 0 && !FClipboardFormats.isEmpty();
    case taDelete:
        return SelectedCount() > 0;
    case taPaste:
        return true;
    default:
        return false;
    }
}

bool TBaseTree::ExecuteAction(int action)
{
    // The same test as for offering the action, so a call made without asking first does nothing.
    // Cut and paste check read-only below, since UpdateAction does not look at it for them.
    if (!UpdateAction(action))
        return false;
    switch (action) {
    case taSelectAll:
        SelectAll(true);
        return true;
    case taCopy:
        return CopyToClipboard();
    case taCut:
        return !MiscOptions().contains(toReadOnly) && CutToClipboard();
    case taPaste:
        return !MiscOptions().contains(toReadOnly) && PasteFromClipboard();
    case taDelete:
        DeleteSelectedNodes();
        return true;
    default:
        return false;
    }
}

} // namespace vq
