// SPDX-License-Identifier: GPL-3.0-or-later
#include "TreeControl.h"
#include "TreeHeaderWidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionHeader>

namespace vq {

namespace {
constexpr int SplitterZone = 3;
}

THeaderWidget::THeaderWidget(TBaseTree *tree) : QWidget(tree), FTree(tree)
{
    setObjectName(QStringLiteral("header"));
    setMouseTracking(true);
    setAutoFillBackground(false);
}

TVTHeader &THeaderWidget::Header() const
{
    return FTree->Header();
}

TColumnIndex THeaderWidget::ColumnAt(int x, TColumnIndex *splitColumn) const
{
    const TTreeColumns &columns = Header().Columns();
    const int fixedWidth = columns.GetVisibleFixedWidth();
    const int scroll = FTree->OffsetXEffective();
    if (splitColumn)
        *splitColumn = NoColumn;
    for (TColumnIndex i : columns.GetVisibleColumns()) {
        const TTreeColumn &c = columns[i];
        const int shift = c.Options().contains(coFixed) ? 0 : scroll;
        const int right = c.Left() + c.Width() - shift;
        if (splitColumn && std::abs(x - right) <= SplitterZone && c.Options().contains(coResizable)
            && x >= fixedWidth - SplitterZone)
            *splitColumn = i;
        if (x >= c.Left() - shift && x < right)
            return i;
    }
    return InvalidColumn;
}

void THeaderWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    const TTreeColumns &columns = Header().Columns();
    const int scroll = FTree->OffsetXEffective();
    for (TColumnIndex i : columns.GetVisibleColumns()) {
        const TTreeColumn &c = columns[i];
        const int shift = c.Options().contains(coFixed) ? 0 : scroll;
        const QRect cell(c.Left() - shift, 0, c.Width(), height());
        if (cell.right() < 0 || cell.left() > width())
            continue;
        PaintColumn(p, c, cell);
    }
}

void THeaderWidget::PaintColumn(QPainter &p, const TTreeColumn &column, const QRect &cell)
{
    const TVTHeader &header = Header();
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
    if (columns.FDownIndex == column.Index())
        opt.state |= QStyle::State_Sunken;
    else if (header.Options().contains(hoHotTrack) && columns.FHoverIndex == column.Index())
        opt.state |= QStyle::State_MouseOver;
    opt.sortIndicator = QStyleOptionHeader::None;
    const bool sorted = header.Options().contains(hoShowSortGlyphs) && header.SortColumn() == column.Index();
    // Draw the button and the caption ourselves so the caption gets the
    // tree's ellipsis and the sort mark its place at the right.
    style()->drawControl(QStyle::CE_HeaderSection, &opt, &p, this);
    const int margin = column.Margin();
    QRect content = cell.adjusted(margin, 0, -margin, 0);
    if (sorted) {
        const int glyph = 8;
        const QRect mark(content.right() - glyph, cell.center().y() - glyph / 4 - 1, glyph, glyph / 2 + 1);
        QPolygon tri;
        if (header.SortDirection() == sdAscending)
            tri << QPoint(mark.left(), mark.bottom()) << QPoint(mark.right(), mark.bottom())
                << QPoint(mark.center().x(), mark.top());
        else
            tri << QPoint(mark.left(), mark.top()) << QPoint(mark.right(), mark.top())
                << QPoint(mark.center().x(), mark.bottom());
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(palette().color(QPalette::ButtonText));
        p.drawPolygon(tri);
        p.restore();
        content.setRight(mark.left() - column.Spacing());
    }
    const QString text = treegeom::EllipsizeText(fontMetrics(), column.Text(), content.width());
    p.setPen(palette().color(opt.state & QStyle::State_Enabled ? QPalette::Active : QPalette::Disabled,
                             QPalette::ButtonText));
    const bool fits = fontMetrics().horizontalAdvance(column.Text()) <= content.width();
    p.drawText(content, int(opt.textAlignment), fits ? column.Text() : text);
    if (columns.FDropTarget == column.Index() && columns.FDragIndex != column.Index()
        && column.Options().contains(coShowDropMark)) {
        const int x = columns.FDropBefore ? cell.left() : cell.right() - 1;
        p.fillRect(QRect(x, 0, 2, height()), FTree->Colors().Color(clDropMark, palette()));
    }
}

void THeaderWidget::mousePressEvent(QMouseEvent *event)
{
    TVTHeader &header = Header();
    TTreeColumns &columns = header.Columns();
    const QPoint pos = event->position().toPoint();
    FPressPos = pos;
    TColumnIndex split = NoColumn;
    const TColumnIndex column = ColumnAt(pos.x(), &split);
    if (event->button() != Qt::LeftButton)
        return;
    if (header.Options().contains(hoHeightResize) && pos.y() >= height() - SplitterZone) {
        header.FStates.include(hsHeightTrackPending);
        return;
    }
    if (split >= 0 && header.Options().contains(hoColumnResize)) {
        bool allowed = true;
        if (FTree->OnCanSplitterResizeColumn)
            FTree->OnCanSplitterResizeColumn(&header, split, allowed);
        if (allowed) {
            columns.FTrackIndex = split;
            FTrackStartWidth = columns[split].Width();
            header.FStates.include(hsColumnWidthTrackPending);
            return;
        }
    }
    if (column >= 0 && columns[column].Options().containsAll({coAllowClick, coEnabled})) {
        columns.FDownIndex = column;
        if (header.Options().contains(hoDrag) && columns[column].Options().contains(coDraggable))
            header.FStates.include(hsDragPending);
        update();
    }
}

void THeaderWidget::mouseMoveEvent(QMouseEvent *event)
{
    TVTHeader &header = Header();
    TTreeColumns &columns = header.Columns();
    const QPoint pos = event->position().toPoint();
    if (header.FStates.contains(hsColumnWidthTrackPending)) {
        header.FStates.exclude(hsColumnWidthTrackPending);
        header.FStates.include(hsColumnWidthTracking);
    }
    if (header.FStates.contains(hsHeightTrackPending)) {
        header.FStates.exclude(hsHeightTrackPending);
        header.FStates.include(hsHeightTracking);
    }
    if (header.FStates.contains(hsColumnWidthTracking) && columns.IsValidColumn(columns.FTrackIndex)) {
        columns[columns.FTrackIndex].SetWidth(FTrackStartWidth + pos.x() - FPressPos.x());
        return;
    }
    if (header.FStates.contains(hsHeightTracking)) {
        header.SetHeight(pos.y());
        return;
    }
    if (header.FStates.contains(hsDragPending)
        && (pos - FPressPos).manhattanLength() > TTreeMetrics::Current().DragThreshold) {
        header.FStates.exclude(hsDragPending);
        header.FStates.include(hsDragging);
        columns.FDragIndex = columns.FDownIndex;
        columns.FDownIndex = NoColumn;
    }
    if (header.FStates.contains(hsDragging)) {
        const TColumnIndex target = ColumnAt(pos.x());
        columns.FDropTarget = target >= 0 ? target : NoColumn;
        if (target >= 0) {
            const TTreeColumn &c = columns[target];
            const int shift = c.Options().contains(coFixed) ? 0 : FTree->OffsetXEffective();
            columns.FDropBefore = pos.x() < c.Left() - shift + c.Width() / 2;
        }
        update();
        return;
    }
    TColumnIndex split = NoColumn;
    const TColumnIndex hover = ColumnAt(pos.x(), &split);
    setCursor(split >= 0 && header.Options().contains(hoColumnResize) ? Qt::SplitHCursor
              : header.Options().contains(hoHeightResize) && pos.y() >= height() - SplitterZone
                  ? Qt::SplitVCursor
                  : Qt::ArrowCursor);
    if (hover != columns.FHoverIndex) {
        columns.FHoverIndex = hover >= 0 ? hover : NoColumn;
        update();
    }
}

void THeaderWidget::mouseReleaseEvent(QMouseEvent *event)
{
    TVTHeader &header = Header();
    TTreeColumns &columns = header.Columns();
    const QPoint pos = event->position().toPoint();
    if (header.FStates.contains(hsDragging)) {
        header.FStates.exclude(hsDragging);
        const TColumnIndex dragged = columns.FDragIndex;
        if (columns.IsValidColumn(dragged) && columns.IsValidColumn(columns.FDropTarget)
            && columns.FDropTarget != dragged) {
            const int old = int(columns[dragged].Position());
            columns[dragged].SetPosition(
                columns.DropPosition(dragged, columns.FDropTarget, columns.FDropBefore));
            if (FTree->OnHeaderDragged)
                FTree->OnHeaderDragged(&header, dragged, old);
        }
        columns.FDragIndex = columns.FDropTarget = NoColumn;
        update();
        FTree->viewport()->update();
        return;
    }
    const bool tracked = header.FStates.contains(hsColumnWidthTracking)
                         || header.FStates.contains(hsColumnWidthTrackPending)
                         || header.FStates.contains(hsHeightTracking)
                         || header.FStates.contains(hsHeightTrackPending);
    header.FStates -= {hsColumnWidthTracking, hsColumnWidthTrackPending, hsHeightTracking,
                       hsHeightTrackPending, hsDragPending};
    columns.FTrackIndex = NoColumn;
    if (tracked)
        return;
    const TColumnIndex column = ColumnAt(pos.x());
    if (column >= 0 && column == columns.FDownIndex) {
        TNtHeaderHitInfo info;
        info.X = pos.x();
        info.Y = pos.y();
        info.Button = event->button();
        info.Column = column;
        FTree->DoHeaderClick(info, false);
    }
    columns.FDownIndex = NoColumn;
    update();
}

void THeaderWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    TVTHeader &header = Header();
    const QPoint pos = event->position().toPoint();
    if (header.Options().contains(hoHeightDblClickResize) && pos.y() >= height() - SplitterZone) {
        header.SetHeight(header.MinHeight());
        return;
    }
    TColumnIndex split = NoColumn;
    const TColumnIndex column = ColumnAt(pos.x(), &split);
    if (split >= 0 && header.Options().contains(hoDblClickResize)) {
        header.AutoFitColumns(split, split);
        return;
    }
    if (column >= 0) {
        TNtHeaderHitInfo info;
        info.X = pos.x();
        info.Y = pos.y();
        info.Button = event->button();
        info.Column = column;
        info.Shift.include(ssDouble);
        FTree->DoHeaderClick(info, true);
    }
}

void THeaderWidget::leaveEvent(QEvent *)
{
    Header().Columns().FHoverIndex = NoColumn;
    update();
}

void TBaseTree::DoHeaderClick(const TNtHeaderHitInfo &info, bool dbl)
{
    TTreeColumns &columns = FHeader->Columns();
    columns.FClickIndex = info.Column;
    if (FHeader->Options().contains(hoHeaderClickAutoSort) && info.Button == Qt::LeftButton && !dbl
        && columns.IsValidColumn(info.Column)) {
        if (info.Column == FSortColumn) {
            FHeader->SetSortDirection(FSortDirection == sdDescending ? sdAscending : sdDescending);
        } else {
            FHeader->SetSortColumn(info.Column);
            FHeader->SetSortDirection(columns[info.Column].DefaultSortDirection());
        }
    }
    if (dbl) {
        if (OnHeaderDblClick)
            OnHeaderDblClick(FHeader.get(), info);
        if (OnColumnDblClick)
            OnColumnDblClick(this, info.Column, info.Shift);
    } else {
        if (OnHeaderClick)
            OnHeaderClick(FHeader.get(), info);
        if (OnColumnClick)
            OnColumnClick(this, info.Column, info.Shift);
    }
    if (FHeaderWidget)
        FHeaderWidget->update();
}

} // namespace vq
