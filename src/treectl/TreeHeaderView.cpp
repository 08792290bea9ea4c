// SPDX-License-Identifier: GPL-3.0-or-later
#include "TreeControl.h"
#include "TreeHeaderWidget.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionHeader>
#include <qdrawutil.h>

#include <algorithm>
#include <cstdlib>

namespace vq {

namespace {
// Paints the bar of column buttons over a tree and turns the mouse on it into clicks, sorting,
// resizing and column drags. Painting runs from PaintHeader through PaintColumn, which takes its
// places from ComputeHeaderLayout and records the glyph's rectangle for the click test. A press
// picks one gesture and notes it as a pending state in the header's FStates, moves turn it into a
// running one, and the release or CancelGesture ends it. The hover, pressed, tracked and dragged
// columns are kept as indices in the columns object, where painting and mouse handlers both read
// them. This constant is the height of the strip at the bottom edge that resizes the bar.
constexpr int SplitterZone = 3;
// The sort arrow's box.
constexpr int SortGlyphSize = 8;

TShiftState Shift(Qt::KeyboardModifiers m)
{
    return ShiftStateFromModifiers(m);
}
} // namespace

THeaderWidget::THeaderWidget(TBaseTree *tree) : QWidget(tree), FTree(tree)
{
    setObjectName(QStringLiteral("header"));
    // Moves must arrive with no button held as well, or neither the hover button nor the splitter
    // cursors would follow the pointer.
    setMouseTracking(true);
    setAutoFillBackground(false);
}

TVTHeader &THeaderWidget::Header() const
{
    return FTree->Header();
}

// Finds the visible column at a horizontal position, or InvalidColumn. The splitter is looked up
// separately, so close to a border both a column and a splitter may be reported and the caller
// decides which counts. Columns are half open: one at 100 with width 50 takes 100 to 149.
TColumnIndex THeaderWidget::ColumnAt(int x, TColumnIndex *splitColumn) const
{
    const TTreeColumns &columns = Header().Columns();
    if (splitColumn)
        *splitColumn = Header().DetermineSplitterIndex(x);
    for (TColumnIndex i : columns.GetVisibleColumns()) {
        const TTreeColumn &c = columns[i];
        // A scrolling column under the fixed area is hidden by it.
        if (x >= c.Left() && x < c.Left() + c.Width()
            && (c.Options().contains(coFixed) || !columns.OverFixedArea(x)))
            return i;
    }
    return InvalidColumn;
}

bool THeaderWidget::event(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    // Column hints, when the header shows them.
    auto *help = static_cast<QHelpEvent *>(event);
    const TColumnIndex column = ColumnAt(help->pos().x());
    // The column test has to stand before the hint is read, since the index is used on the columns
    // directly.
    const bool show = Header().Options().contains(hoShowHint) && column >= 0
                      && !(QGuiApplication::mouseButtons() & Qt::LeftButton)
                      && !Header().Columns()[column].Hint().isEmpty();
    if (show)
        QToolTip::showText(help->globalPos(), Header().Columns()[column].Hint(), this);
    else
        QToolTip::hideText();
    return true;
}

// Gives the button's rectangle over the full height of the bar, at the scrolled position or,
// inside PaintUnscrolled, at the absolute one. The index is not checked here, so callers pass one
// that is known to exist.
QRect THeaderWidget::ColumnRect(TColumnIndex column) const
{
    const TTreeColumn &c = Header().Columns()[column];
    int left = c.Left();
    if (FUnscrolled) {
        int right = 0;
        c.GetAbsoluteBounds(left, right);
    }
    return QRect(left, 0, c.Width(), height());
}

// An index that is not valid is passed over, so the old hover or drop column can be handed in
// without a test.
void THeaderWidget::InvalidateColumn(TColumnIndex column)
{
    if (Header().Columns().IsValidColumn(column))
        update(ColumnRect(column));
}

void THeaderWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // While a resize picture is set it stands in for the whole bar, and no column is painted or
    // has its glyph rectangle renewed.
    if (!FTree->FResizeHeaderCanvas.isNull()) {
        FTree->PaintResizePicture(p, FTree->FResizeHeaderCanvas, rect(), palette().color(QPalette::Button));
        return;
    }
    PaintHeader(p, rect());
}

// Paints the bar from its absolute start over the given width. The flag changes what ColumnRect
// answers, so it must be dropped on leaving or later repaints would invalidate and draw at
// unscrolled places.
void THeaderWidget::PaintUnscrolled(QPainter &p, int width)
{
    FUnscrolled = true;
    Finally leave{[this] { FUnscrolled = false; }};
    PaintHeader(p, QRect(0, 0, width, height()));
}

void THeaderWidget::PaintHeader(QPainter &p, const QRect &area)
{
    TTreeColumns &columns = Header().Columns();
    const bool ownerDrawOption = Header().Options().contains(hoOwnerDraw);
    // The advanced hooks only work as a pair; with them the plain owner
    // draw hook is not asked.
    const bool advanced = ownerDrawOption && FTree->OnAdvancedHeaderDraw && FTree->OnHeaderDrawQueryElements;
    const bool ownerDraw = ownerDrawOption && FTree->OnHeaderDraw && !advanced;
    THeaderPaintElements barElements;
    if (advanced) {
        THeaderPaintInfo info;
        info.TargetCanvas = &p;
        info.PaintRectangle = area;
        FTree->DoHeaderDrawQueryElements(info, barElements);
        // This first query carries no column: it concerns the bar behind the buttons, and a
        // handler that claims the background replaces the fill below.
        if (barElements.contains(hpeBackground))
            FTree->DoAdvancedHeaderDraw(info, THeaderPaintElements{hpeBackground});
    }
    if (!barElements.contains(hpeBackground))
        p.fillRect(area, Header().Background().isValid() ? Header().Background() : palette().color(QPalette::Button));
    // The font must be set before the columns are painted, because PaintColumn measures its
    // captions with the painter's font.
    p.setFont(Header().Font());
    // The partition below is stable, so both groups keep their order: with columns 0 and 3 fixed,
    // 0 1 2 3 is painted as 1 2 0 3.
    std::vector<TColumnIndex> order = columns.GetVisibleColumns();
    // The scrolling columns pass under the fixed ones: those are painted
    // last so that they stay on top.
    std::stable_partition(order.begin(), order.end(),
                          [&columns](TColumnIndex i) { return !columns[i].Options().contains(coFixed); });
    for (TColumnIndex i : order) {
        TTreeColumn &c = columns[i];
        const QRect cell = ColumnRect(i);
        // Buttons outside the area are left out, which lets PrepareDrag picture a single cell
        // through this same method.
        if (cell.right() < area.left() || cell.left() > area.right())
            continue;
        const bool handled = ownerDraw && FTree->DoHeaderDraw(&p, c, cell, columns.FHoverIndex == i, columns.FDownIndex == i);
        if (!handled) {
            // The clip keeps a column's parts inside its own cell, and the restore removes the
            // clip along with pens changed on the way.
            p.save();
            p.setClipRect(cell, Qt::IntersectClip);
            PaintColumn(p, c, cell, advanced);
            p.restore();
        }
    }
}

// Draws the empty button in the header's style. Whether it is pressed comes from the option's
// sunken state; hotPlate matters to the plates style alone.
void THeaderWidget::PaintButton(QPainter &p, const QStyleOptionHeader &opt, bool hotPlate)
{
    const bool down = opt.state & QStyle::State_Sunken;
    const QBrush fill = opt.palette.button();
    switch (Header().Style()) {
    case hsThickButtons:
        style()->drawControl(QStyle::CE_HeaderSection, &opt, &p, this);
        break;
    case hsFlatButtons:
        // A thin raised edge, sunk while pressed.
        qDrawShadePanel(&p, opt.rect, opt.palette, down, 1, &fill);
        break;
    case hsPlates:
        // Plates stand apart; the hot one is raised.
        p.fillRect(opt.rect, fill);
        // The inset of one pixel on every side leaves a strip of fill around each plate, so two
        // neighbours stand two pixels apart.
        if (down || hotPlate)
            qDrawShadePanel(&p, opt.rect.adjusted(1, 1, -1, -1), opt.palette, down, 1, &fill);
        else
            qDrawShadeRect(&p, opt.rect.adjusted(1, 1, -1, -1), opt.palette, false, 1, 0, &fill);
        break;
    }
}

// Paints one button from back to front: background, glyph, sort arrow, caption and drop mark. An
// advanced handler is first asked which elements it takes over; these are skipped here and, apart
// from the background, handed to it in one call at the end. The method also stores the glyph
// rectangle and the shortened caption in the column.
void THeaderWidget::PaintColumn(QPainter &p, TTreeColumn &column, const QRect &cell, bool advanced)
{
    TVTHeader &header = Header();
    const TTreeColumns &columns = header.Columns();
    QStyleOptionHeader opt;
    opt.initFrom(this);
    opt.rect = cell;
    opt.section = column.Index();
    opt.text = column.Text();
    opt.textAlignment = column.Alignment() == taRightJustify ? Qt::AlignRight | Qt::AlignVCenter
                        : column.Alignment() == taCenter      ? Qt::AlignCenter
                                                              : Qt::AlignLeft | Qt::AlignVCenter;
    opt.state = QStyle::State_Horizontal;
    if (column.Options().contains(coEnabled) && FTree->isEnabled())
        opt.state |= QStyle::State_Enabled;
    // Pressed goes before hot, so a button that is both is drawn sunken.
    if (columns.FDownIndex == column.Index())
        opt.state |= QStyle::State_Sunken;
    else if (header.Options().contains(hoHotTrack) && columns.FHoverIndex == column.Index())
        opt.state |= QStyle::State_MouseOver;
    // The style is told of no sort arrow, because the arrow is drawn further down at the place the
    // layout gives it.
    opt.sortIndicator = QStyleOptionHeader::None;
    const bool sorted = header.Options().contains(hoShowSortGlyphs) && header.SortColumn() == column.Index();
    const TImageList *images = header.Images();
    THeaderPaintInfo info;
    info.TargetCanvas = &p;
    info.Column = &column;
    info.PaintRectangle = cell;
    info.IsHoverIndex = header.Options().contains(hoHotTrack) && columns.FHoverIndex == column.Index()
                        && column.Options().contains(coEnabled);
    info.IsDownIndex = columns.FDownIndex == column.Index();
    info.IsEnabled = (opt.state & QStyle::State_Enabled) != 0;
    // A glyph without a check box implies an image list with a valid index, and the uses of images
    // below depend on that.
    info.ShowHeaderGlyph = header.Options().contains(hoShowImages)
                           && (column.CheckBox() || (images && images->Valid(column.ImageIndex())));
    info.ShowSortGlyph = sorted;
    info.ShowRightBorder = true;
    // The dragged column gets no mark on itself, as dropping it there moves nothing.
    if (columns.FDropTarget == column.Index() && columns.FDragIndex != column.Index()
        && column.Options().contains(coShowDropMark))
        info.DropMark = columns.FDropBefore ? dmmLeft : dmmRight;
    // Without the advanced hooks this set stays empty, so every part is painted here.
    THeaderPaintElements elements;
    if (advanced)
        FTree->DoHeaderDrawQueryElements(info, elements);
    // Draw the button and the caption ourselves so the caption gets the
    // tree's ellipsis and the parts their places.
    if (elements.contains(hpeBackground))
        FTree->DoAdvancedHeaderDraw(info, THeaderPaintElements{hpeBackground});
    else
        PaintButton(p, opt, info.IsHoverIndex && column.Options().contains(coAllowClick));
    const QFontMetrics fm(p.font());
    // A cell of 100 by 24 leaves 96 by 20 for the layout.
    const bool rtl = column.UseRightToLeftReading();
    // The layout works in the cell less two pixels on every side.
    const QRect client = cell.adjusted(2, 2, -2, -2);
    treegeom::THeaderLayoutInput in;
    in.Client = client.size();
    in.Alignment = column.CaptionAlignmentInUse();
    in.Layout = column.Layout();
    in.Margin = column.Margin();
    in.Spacing = column.Spacing();
    in.RightToLeft = rtl;
    if (info.ShowHeaderGlyph) {
        // A check box takes the place of the column's image, with a fixed size in place of the
        // image list's.
        in.Glyph = column.CheckBox() ? QSize(16, 16) : QSize(images->Width, images->Height);
        // A main column's check box stands where the rows' check boxes do.
        if (column.CheckBox() && column.Index() == FTree->MainColumn())
            in.GlyphShift = FTree->PaintOptions().contains(toShowRoot) ? 4 : 2;
    }
    if (sorted)
        in.SortGlyph = QSize(SortGlyphSize, SortGlyphSize);
    const bool wrap = column.Options().contains(coWrapCaption);
    if (!column.Text().isEmpty()) {
        // A wrapped caption asks for the whole client width and lets the layout cut it down beside
        // the glyphs; the tall box keeps the height from being limited while it is measured. An
        // unwrapped one asks for its own width and two pixels more.
        in.Text = wrap ? QSize(client.width(), fm.boundingRect(QRect(0, 0, client.width(), 10000),
                                                               Qt::TextWordWrap, column.Text()).height())
                       : QSize(fm.horizontalAdvance(column.Text()) + 2, fm.height());
    }
    const treegeom::THeaderLayout layout = treegeom::ComputeHeaderLayout(in);
    // Layout positions start at the client's corner, and a pressed button moves its contents one
    // pixel right and down. With the cell at 100, a glyph at 4 lands at 106, or at 107 while
    // pressed.
    const QPoint shift = client.topLeft() + (info.IsDownIndex ? QPoint(1, 1) : QPoint(0, 0));
    info.GlyphPos = layout.GlyphPos + shift;
    info.SortGlyphPos = layout.SortGlyphPos + shift;
    info.TextRectangle = layout.TextBounds.translated(shift);
    // Painting records where the glyph went, for the click that follows.
    column.FImageRect = QRect();
    // Left to right, a glyph that the sort arrow would cover is dropped: one at 4 with width 16
    // needs the arrow at 20 or later. Its rectangle then stays empty, so no click counts as being
    // on the icon.
    if (info.ShowHeaderGlyph && (!sorted || rtl || info.SortGlyphPos.x() >= info.GlyphPos.x() + in.Glyph.width())) {
        const QRect glyph(info.GlyphPos, in.Glyph);
        if (elements.contains(hpeHeaderGlyph)) {
            // The handler paints it; the click still finds it here.
        } else if (column.CheckBox()) {
            TNtImageInfo check;
            check.Index = FTree->GetCheckImage(nullptr, column.CheckType(), column.CheckState(),
                                               column.Options().contains(coEnabled));
            check.XPos = glyph.left();
            check.YPos = glyph.top();
            FTree->PaintCheckImage(p, check, false);
        } else {
            p.drawPixmap(glyph.topLeft(), images->Images[std::size_t(column.ImageIndex())]);
        }
        column.FImageRect = glyph;
    }
    if (sorted && !elements.contains(hpeSortGlyph)) {
        // The arrow fills the middle of its 8 pixel box: it starts 2 pixels down and is 5 high.
        // Ascending points up, descending down.
        const QRect mark(info.SortGlyphPos.x(), info.SortGlyphPos.y() + SortGlyphSize / 4, SortGlyphSize,
                         SortGlyphSize / 2 + 1);
        QPolygon tri;
        if (header.SortDirection() == sdAscending)
            tri << QPoint(mark.left(), mark.bottom()) << QPoint(mark.right(), mark.bottom())
                << QPoint(mark.center().x(), mark.top());
        else
            tri << QPoint(mark.left(), mark.top()) << QPoint(mark.right(), mark.top())
                << QPoint(mark.center().x(), mark.bottom());
        // Smoothing, pen and brush are set for the arrow alone and must not carry over to what is
        // painted next.
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(palette().color(QPalette::ButtonText));
        p.drawPolygon(tri);
        p.restore();
    }
    const QRect content = info.TextRectangle;
    // The layout has already aligned the rectangle, so the text is just put against the edge its
    // reading starts from.
    const int flags = (rtl ? int(Qt::AlignRight) : int(Qt::AlignLeft)) | Qt::AlignTop;
    QString caption = column.Text();
    if (wrap) {
        caption = treegeom::WrapTextLines(fm, column.Text(), content.width(), rtl);
    } else if (fm.horizontalAdvance(caption) > content.width()) {
        caption = treegeom::EllipsizeText(fm, caption, content.width());
    }
    // Kept as it was wrapped or shortened, and also when a handler paints the text itself.
    column.FCaptionText = caption;
    if (!elements.contains(hpeText) && !caption.isEmpty()) {
        const bool hot = info.IsHoverIndex;
        if (info.IsEnabled) {
            // The hot colour goes before the header's own font colour, and the palette is the last
            // resort.
            p.setPen(hot ? FTree->Colors().Color(clHeaderHot, palette())
                         : header.FontColor().isValid() ? header.FontColor()
                                                        : palette().color(QPalette::ButtonText));
            p.drawText(content, flags, caption);
        } else {
            // Disabled captions look embossed.
            p.setPen(palette().color(QPalette::Light));
            // The light copy goes first and one pixel off, so that the darker text drawn over it
            // leaves just a bright edge.
            p.drawText(content.translated(1, 1), flags, caption);
            p.setPen(palette().color(QPalette::Mid));
            p.drawText(content, flags, caption);
        }
    }
    if (info.DropMark != dmmNone && !elements.contains(hpeDropMark)) {
        // The mark is two pixels wide and has to stay inside the clipped cell. For a cell from 100
        // to 149 the right one starts at 148, as QRect's right edge is inclusive.
        const int x = info.DropMark == dmmLeft ? cell.left() : cell.right() - 1;
        p.fillRect(QRect(x, 0, 2, height()), FTree->Colors().Color(clDropMark, palette()));
    }
    // The background was painted by the handler before the contents; asking for it again here
    // would cover them.
    THeaderPaintElements rest = elements;
    rest.exclude(hpeBackground);
    if (!rest.empty()) {
        p.save();
        FTree->DoAdvancedHeaderDraw(info, rest);
        p.restore();
    }
}

// Chooses the gesture that a left press starts. The bottom strip goes first, then a splitter, then
// the button itself, and the first that applies ends the method. Any other button is merely
// reported to the tree here and acted on at its release.
void THeaderWidget::mousePressEvent(QMouseEvent *event)
{
    TVTHeader &header = Header();
    TTreeColumns &columns = header.Columns();
    const QPoint pos = event->position().toPoint();
    FPressPos = pos;
    // What is pressed is the real button, not a moving picture of it.
    FTree->EndToggleAnimation();
    const TShiftState shift = Shift(event->modifiers());
    FTree->DoHeaderMouseDown(event->button(), shift, pos.x(), pos.y());
    TColumnIndex split = NoColumn;
    // Looked up after the mouse down event, so that columns changed by a handler are seen as they
    // are now.
    const TColumnIndex column = ColumnAt(pos.x(), &split);
    if (event->button() != Qt::LeftButton)
        return;
    // In a bar 24 high this covers rows 21 to 23. If the handler refuses, the press goes on to the
    // splitter and the button.
    if (header.Options().contains(hoHeightResize) && pos.y() >= height() - SplitterZone) {
        bool allowed = true;
        if (FTree->OnCanSplitterResizeHeader)
            FTree->OnCanSplitterResizeHeader(&header, pos, allowed);
        if (allowed) {
            if (FTree->OnBeforeHeaderHeightTracking)
                FTree->OnBeforeHeaderHeightTracking(&header, shift);
            header.FStates.include(hsHeightTrackPending);
            return;
        }
    }
    if (split >= 0 && header.Options().contains(hoColumnResize)) {
        columns.FTrackIndex = split;
        // Widths are measured from the edge opposite the splitter: the
        // left edge, or the right edge right to left.
        const TTreeColumn &c = columns[split];
        FTrackPoint = QPoint(FTree->UseRightToLeftReading() ? c.Left() + c.Width() : c.Left(), pos.y());
        if (FTree->OnBeforeColumnWidthTracking)
            FTree->OnBeforeColumnWidthTracking(&header, split, shift);
        header.FStates.include(hsColumnWidthTrackPending);
        return;
    }
    // A column must be both clickable and enabled to go down, and a drag can become pending just
    // for a button that did.
    if (column >= 0 && columns[column].Options().containsAll({coAllowClick, coEnabled})) {
        columns.FDownIndex = column;
        if (header.Options().contains(hoDrag) && columns[column].Options().contains(coDraggable))
            header.FStates.include(hsDragPending);
        update();
    }
}

// Carries on whatever gesture the press began; with none running, it keeps the cursor and the
// hover button up to date. Each running gesture returns early, so hover does not change under it.
void THeaderWidget::mouseMoveEvent(QMouseEvent *event)
{
    TVTHeader &header = Header();
    TTreeColumns &columns = header.Columns();
    const QPoint pos = event->position().toPoint();
    // Resizing starts with the first move, however short, unlike a column drag, which waits for
    // the threshold.
    if (header.FStates.contains(hsColumnWidthTrackPending)) {
        header.FStates.exclude(hsColumnWidthTrackPending);
        header.FStates.include(hsColumnWidthTracking);
    }
    if (header.FStates.contains(hsHeightTrackPending)) {
        header.FStates.exclude(hsHeightTrackPending);
        header.FStates.include(hsHeightTracking);
    }
    const TShiftState shift = Shift(event->modifiers());
    FTree->DoHeaderMouseMove(shift, pos.x(), pos.y());
    // The index is tested again because the move event just before may have changed the columns.
    if (header.FStates.contains(hsColumnWidthTracking) && columns.IsValidColumn(columns.FTrackIndex)) {
        bool allowed = true;
        if (FTree->OnColumnWidthTracking)
            FTree->OnColumnWidthTracking(&header, columns.FTrackIndex, shift, FTrackPoint, pos, allowed);
        // The new width is the distance from the fixed edge: left to right, an edge at 100 and the
        // pointer at 180 give 80; right to left, an edge at 200 and the pointer at 130 give 70.
        if (allowed)
            TrackWidth(columns.FTrackIndex, FTree->UseRightToLeftReading() ? FTrackPoint.x() - pos.x()
                                                                           : pos.x() - FTrackPoint.x());
        return;
    }
    if (header.FStates.contains(hsHeightTracking)) {
        bool allowed = true;
        // The handler is given a copy of the point, and the y of that copy becomes the new height.
        QPoint p = pos;
        if (FTree->OnHeaderHeightTracking)
            FTree->OnHeaderHeightTracking(&header, p, shift, allowed);
        if (allowed)
            header.SetHeight(p.y());
        return;
    }
    // The drag starts once the pointer left the threshold in either
    // direction, as the rows' drags do.
    const int threshold = TTreeMetrics::Current().DragThreshold;
    if (header.FStates.contains(hsDragPending)
        && (std::abs(pos.x() - FPressPos.x()) > threshold || std::abs(pos.y() - FPressPos.y()) > threshold)) {
        const bool allowed = FTree->DoHeaderDragging(columns.FDownIndex);
        // The question is put once per press. After a refusal the column stays pressed, so
        // releasing over it still counts as a click.
        header.FStates.exclude(hsDragPending);
        if (allowed) {
            PrepareDrag(mapToGlobal(pos));
            header.FStates.include(hsDragging);
            return;
        }
    }
    if (header.FStates.contains(hsDragging)) {
        DragTo(mapToGlobal(pos));
        return;
    }
    TColumnIndex split = NoColumn;
    const TColumnIndex hover = ColumnAt(pos.x(), &split);
    Qt::CursorShape cursor = split >= 0 && header.Options().contains(hoColumnResize) ? Qt::SplitHCursor
                             : header.Options().contains(hoHeightResize) && pos.y() >= height() - SplitterZone
                                 ? Qt::SplitVCursor
                                 : Qt::ArrowCursor;
    // Only a splitter cursor is offered to the application to replace.
    if (cursor != Qt::ArrowCursor)
        FTree->DoGetHeaderCursor(cursor);
    setCursor(cursor);
    // ColumnAt's result for no column is stored as NoColumn, and just the buttons that lose or
    // gain the hover are repainted.
    if (hover != columns.FHoverIndex) {
        InvalidateColumn(columns.FHoverIndex);
        columns.FHoverIndex = hover >= 0 ? hover : NoColumn;
        InvalidateColumn(columns.FHoverIndex);
    }
}

// Ends the gesture in progress, or completes a click. A finished drag or resize returns before the
// click part, so neither also sorts or clicks a column.
void THeaderWidget::mouseReleaseEvent(QMouseEvent *event)
{
    TVTHeader &header = Header();
    TTreeColumns &columns = header.Columns();
    const QPoint pos = event->position().toPoint();
    FTree->DoHeaderMouseUp(event->button(), Shift(event->modifiers()), pos.x(), pos.y());
    if (header.FStates.contains(hsDragging)) {
        header.FStates.exclude(hsDragging);
        header.DragImage().EndDrag();
        const TColumnIndex dragged = columns.FDragIndex;
        // A drop counts anywhere over the tree's window, not only the bar.
        const bool inTree = FTree->rect().contains(FTree->mapFromGlobal(mapToGlobal(pos)));
        if (!inTree && columns.IsValidColumn(dragged))
            FTree->DoHeaderDraggedOut(dragged, mapToGlobal(pos));
        else if (columns.IsValidColumn(dragged) && columns.IsValidColumn(columns.FDropTarget)
            && columns.FDropTarget != dragged) {
            // The old position has to be read before the move, since the dragged event reports it
            // afterwards.
            const int old = int(columns[dragged].Position());
            columns[dragged].SetPosition(
                columns.DropPosition(dragged, columns.FDropTarget, columns.FDropBefore));
            FTree->DoHeaderDragged(dragged, old);
        }
        columns.FDragIndex = columns.FDropTarget = NoColumn;
        update();
        FTree->viewport()->update();
        return;
    }
    // Pending counts as tracked too: the event before tracking was already raised at the press, so
    // the one after is due even if the mouse never moved.
    const bool widthTracked = header.FStates.contains(hsColumnWidthTracking)
                              || header.FStates.contains(hsColumnWidthTrackPending);
    const bool heightTracked = header.FStates.contains(hsHeightTracking)
                               || header.FStates.contains(hsHeightTrackPending);
    const bool tracked = widthTracked || heightTracked;
    if (widthTracked && FTree->OnAfterColumnWidthTracking)
        FTree->OnAfterColumnWidthTracking(&header, columns.FTrackIndex);
    if (heightTracked && FTree->OnAfterHeaderHeightTracking)
        FTree->OnAfterHeaderHeightTracking(&header);
    header.FStates -= {hsColumnWidthTracking, hsColumnWidthTrackPending, hsHeightTracking,
                       hsHeightTrackPending, hsDragPending};
    // Cleared after the event above, which still needs to name the tracked column.
    columns.FTrackIndex = NoColumn;
    if (tracked)
        return;
    const TColumnIndex column = ColumnAt(pos.x());
    // A right or middle click needs no pressed button: it counts wherever
    // it ends.
    const bool forced = (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton)
                        && column >= 0 && columns[column].Options().contains(coAllowClick);
    // A left click counts when it ends on the column that was pressed. PrepareDrag and
    // CancelGesture clear the pressed index, which is how they keep a release from becoming a
    // click.
    if (column >= 0 && (column == columns.FDownIndex || forced)) {
        TNtHeaderHitInfo info;
        info.X = pos.x();
        info.Y = pos.y();
        info.Button = event->button();
        info.Column = column;
        TTreeColumn &c = columns[column];
        // Tested against the rectangle recorded by the last painting; a glyph that was not shown
        // left it empty.
        info.OnIcon = c.ImageRect().contains(pos);
        info.OnCheckbox = info.OnIcon && c.CheckBox();
        // The box changes before the click is passed on, so handlers find the new state.
        if (info.OnCheckbox && event->button() == Qt::LeftButton)
            c.SetCheckState(TBaseTree::DetermineNextCheckState(c.CheckType(), c.CheckState()));
        FTree->HandleHeaderClick(info, false);
    }
    columns.FDownIndex = NoColumn;
    update();
}

// Qt sends this in place of the second press, so no button is down when the release follows, and a
// left double click adds no further single click.
void THeaderWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    TVTHeader &header = Header();
    const QPoint pos = event->position().toPoint();
    const TShiftState shift = Shift(event->modifiers());
    // The strip is used up even when the handler refuses; the double click does not go on to the
    // column.
    if (header.Options().contains(hoHeightDblClickResize) && pos.y() >= height() - SplitterZone) {
        bool allowed = true;
        QPoint p = pos;
        if (FTree->OnHeaderHeightDblClickResize)
            FTree->OnHeaderHeightDblClickResize(&header, p, shift, allowed);
        if (allowed)
            header.SetHeight(header.MinHeight());
        return;
    }
    TColumnIndex split = NoColumn;
    const TColumnIndex column = ColumnAt(pos.x(), &split);
    if (split >= 0 && header.Options().contains(hoDblClickResize)) {
        bool allowed = true;
        if (FTree->OnColumnWidthDblClickResize)
            FTree->OnColumnWidthDblClickResize(&header, split, shift, pos, allowed);
        // The handler may have removed the column.
        if (allowed && header.Columns().IsValidColumn(split)) {
            // The fitting works on a range of positions, not indices; the same position at both
            // ends limits it to this column.
            const int position = int(header.Columns()[split].Position());
            header.AutoFitColumns(true, smaUseColumnOption, position, position);
        }
        return;
    }
    if (column >= 0) {
        TNtHeaderHitInfo info;
        info.X = pos.x();
        info.Y = pos.y();
        info.Button = event->button();
        info.Column = column;
        info.Shift.include(ssDouble);
        FTree->HandleHeaderClick(info, true);
    }
}

// Applies a width from tracking, directly or by way of the next visible column. With the filling
// column at 100, its neighbour at 80 and a wanted width of 110, the neighbour is set to 70.
void THeaderWidget::TrackWidth(TColumnIndex column, int newWidth)
{
    TVTHeader &header = Header();
    TTreeColumns &columns = header.Columns();
    TTreeColumn &c = columns[column];
    // The column that fills the rest keeps the edge under the pointer by
    // taking the width from the column right of it.
    const TColumnIndex neighbour = columns.GetNextVisibleColumn(column);
    // The trade needs a resizable neighbour and a width strictly between the column's limits;
    // otherwise the column's own width is set.
    if (header.Options().contains(hoAutoResize) && column == header.AutoSizeIndex() && neighbour >= 0
        && columns[neighbour].Options().contains(coResizable) && newWidth > c.MinWidth()
        && newWidth < c.MaxWidth())
        columns[neighbour].SetWidth(columns[neighbour].Width() + c.Width() - newWidth);
    else
        c.SetWidth(newWidth);
}

// Ends a pending or running gesture without a release and tells whether there was one. Widths and
// heights reached so far are kept and their closing events are raised; a column drag is dropped
// with no move and no event.
bool THeaderWidget::CancelGesture()
{
    TVTHeader &header = Header();
    TTreeColumns &columns = header.Columns();
    const bool dragging = header.FStates.contains(hsDragging) || header.FStates.contains(hsDragPending);
    const bool widthTracked = header.FStates.contains(hsColumnWidthTracking)
                              || header.FStates.contains(hsColumnWidthTrackPending);
    const bool heightTracked = header.FStates.contains(hsHeightTracking)
                               || header.FStates.contains(hsHeightTrackPending);
    if (!dragging && !widthTracked && !heightTracked)
        return false;
    if (dragging) {
        header.DragImage().EndDrag();
        // The drop target goes, so the release that follows reorders nothing
        // and the press is not taken for a click either.
        columns.FDragIndex = columns.FDropTarget = columns.FDownIndex = NoColumn;
    } else if (widthTracked) {
        if (FTree->OnAfterColumnWidthTracking)
            FTree->OnAfterColumnWidthTracking(&header, columns.FTrackIndex);
    } else if (FTree->OnAfterHeaderHeightTracking) {
        FTree->OnAfterHeaderHeightTracking(&header);
    }
    // With these states gone, the release that still follows finds no drag or resize to finish.
    header.FStates -= {hsDragging, hsDragPending, hsColumnWidthTracking, hsColumnWidthTrackPending,
                       hsHeightTracking, hsHeightTrackPending};
    columns.FTrackIndex = NoColumn;
    update();
    FTree->viewport()->update();
    return true;
}

// Turns the pressed column into the dragged one and starts its moving picture; p is in global
// coordinates. It takes the column from FDownIndex, so that must still be set when the method is
// called.
void THeaderWidget::PrepareDrag(const QPoint &p)
{
    TTreeColumns &columns = Header().Columns();
    // The pressed button comes up, and is pictured so, before the drag.
    const TColumnIndex dragged = columns.FDownIndex;
    InvalidateColumn(columns.FDownIndex);
    InvalidateColumn(columns.FHoverIndex);
    // These are cleared before the picture is made, as painting reads them and would otherwise
    // show the button sunken or hot.
    columns.FDownIndex = columns.FHoverIndex = columns.FDropTarget = NoColumn;
    columns.FDragIndex = dragged;
    TNtDragImage &image = Header().DragImage();
    image.EndDrag();
    if (!columns.IsValidColumn(dragged))
        return;
    const QRect cell = ColumnRect(dragged);
    QImage picture(cell.size(), QImage::Format_RGB32);
    picture.fill(palette().color(QPalette::Button));
    {
        // The inner block ends the painter before the picture is handed on. The translation moves
        // the cell to the picture's corner, so PaintHeader can work with the header's usual
        // coordinates.
        QPainter painter(&picture);
        painter.translate(-cell.topLeft());
        PaintHeader(painter, cell);
    }
    image.SetMoveRestriction(Header().Options().contains(hoRestrictDrag) ? dmrHorizontalOnly : dmrNone);
    image.PrepareDrag(picture, mapToGlobal(cell.topLeft()), p);
    image.ShowDragImage();
}

// Follows the pointer, given in global coordinates, and works out the drop column and side. Only
// the horizontal position counts, so the target holds while the pointer is above or below the bar.
bool THeaderWidget::DragTo(const QPoint &p)
{
    TTreeColumns &columns = Header().Columns();
    const QPoint pos = mapFromGlobal(p);
    const TColumnIndex column = ColumnAt(pos.x());
    const TColumnIndex target = column >= 0 ? column : NoColumn;
    bool before = columns.FDropBefore;
    if (target >= 0) {
        const QRect cell = ColumnRect(target);
        // The left half means before: a cell at 100 with width 51 gives before up to 124 and after
        // from 125.
        before = pos.x() < cell.left() + cell.width() / 2;
    }
    // The picture moves by itself; the header repaints only the buttons
    // whose drop mark comes or goes.
    const bool repaint = target != columns.FDropTarget || (target >= 0 && before != columns.FDropBefore);
    if (repaint) {
        // The old target must be invalidated before it is overwritten, or its mark would stay on
        // screen.
        InvalidateColumn(columns.FDropTarget);
        columns.FDropTarget = target;
        columns.FDropBefore = before;
        InvalidateColumn(target);
    }
    return Header().DragImage().DragTo(p, repaint);
}

void THeaderWidget::hideEvent(QHideEvent *)
{
    // A bar that goes away gets no release: its gesture ends here.
    CancelGesture();
}

void THeaderWidget::contextMenuEvent(QContextMenuEvent *event)
{
    // The header's menu is asked for with no node and the column under the
    // point; the tree's own menu is never offered here.
    event->accept();
    const QPoint pos = event->pos();
    QMenu *menu = Header().PopupMenu();
    bool askParent = true;
    // The application is asked just when the header has no menu of its own; without a menu from
    // either, nothing is shown.
    if (!menu && FTree->OnGetPopupMenu)
        FTree->OnGetPopupMenu(FTree, nullptr, ColumnAt(pos.x()), pos, askParent, menu);
    if (!menu)
        return;
    // Cleared ahead of the menu, which holds this method until it closes, so that no button stays
    // hot beneath it.
    Header().Columns().FHoverIndex = NoColumn;
    update();
    menu->exec(event->globalPos());
}

// No more moves arrive once the pointer is outside, so the hot button has to be released here.
void THeaderWidget::leaveEvent(QEvent *)
{
    TTreeColumns &columns = Header().Columns();
    InvalidateColumn(columns.FHoverIndex);
    columns.FHoverIndex = NoColumn;
}

// Takes a finished single or double click: it notes the column, sorts if the header does so by
// itself, then raises the header's event and the column's. Sorting goes first, so handlers already
// see the new sort column and direction.
void TBaseTree::HandleHeaderClick(const TNtHeaderHitInfo &info, bool dbl)
{
    TTreeColumns &columns = FHeader->Columns();
    columns.FClickIndex = info.Column;
    if (FHeader->Options().contains(hoHeaderClickAutoSort) && info.Button == Qt::LeftButton && !dbl
        && columns.IsValidColumn(info.Column)) {
        if (info.Column == FSortColumn) {
            // A click on the sorted column reverses it, while a newly chosen column starts in its
            // own default direction.
            FHeader->SetSortDirection(FSortDirection == sdDescending ? sdAscending : sdDescending);
        } else {
            FHeader->SetSortColumn(info.Column);
            FHeader->SetSortDirection(columns[info.Column].DefaultSortDirection());
        }
    }
    if (dbl) {
        DoHeaderDblClick(info);
        DoColumnDblClick(info.Column, info.Shift);
    } else {
        DoHeaderClick(info);
        DoColumnClick(info.Column, info.Shift);
    }
    if (FHeaderWidget)
        FHeaderWidget->update();
}

} // namespace vq
