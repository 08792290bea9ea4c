// SPDX-License-Identifier: GPL-3.0-or-later
// Hints and tooltips, popup menus.
#include "TreeControl.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QToolTip>

namespace vq {

// Returns the menu the handler supplies, or null when there is no handler or it supplies none. The
// walk up the ancestors ends at the first menu, when askParent is cleared, or just below FRoot,
// which is not asked itself.
QMenu *TBaseTree::DoGetPopupMenu(PNode node, TColumnIndex column, const QPoint &position)
{
    if (!OnGetPopupMenu)
        return nullptr;
    QMenu *menu = nullptr;
    bool askParent = true;
    // Without a node there is a single question, and the column passed in is replaced by NoColumn.
    if (!node) {
        OnGetPopupMenu(this, nullptr, NoColumn, position, askParent, menu);
        return menu;
    }
    // The node first, then its ancestors while the handler lets them answer.
    for (PNode run = node; run && run != FRoot && !menu && askParent; run = run->Parent)
        OnGetPopupMenu(this, run, column, position, askParent, menu);
    return menu;
}

bool TBaseTree::HasPopupMenu(PNode node, TColumnIndex column, const QPoint &position)
{
    // The tree's own menu: the owner's (a custom context menu) or its actions.
    if (contextMenuPolicy() == Qt::CustomContextMenu
        || (contextMenuPolicy() == Qt::ActionsContextMenu && !actions().isEmpty()))
        return true;
    // The answer comes from running the handler, so any work it does to supply a menu also happens
    // on this query.
    return DoGetPopupMenu(node, column, position) != nullptr;
}

bool TBaseTree::DoPopupMenu(PNode node, TColumnIndex column, const QPoint &position)
{
    QMenu *menu = DoGetPopupMenu(node, column, position);
    if (!menu)
        return false;
    // A pending edit must not start while the menu is open.
    StopTimerFor(EditTimer);
    DoStateChange({tsPopupMenuShown});
    // exec runs its own event loop until the menu closes, so tsPopupMenuShown is set for the whole
    // time the menu is visible.
    menu->exec(viewport()->mapToGlobal(position));
    DoStateChange({}, {tsPopupMenuShown});
    return true;
}

void TBaseTree::contextMenuEvent(QContextMenuEvent *event)
{
    const QPoint pos = viewport()->mapFromGlobal(event->globalPos());
    bool handled = false;
    if (OnContextPopup)
        OnContextPopup(this, pos, handled);
    if (handled)
        return;
    THitInfo hit;
    GetHitTestInfoAt(pos.x(), pos.y(), true, hit);
    // Ignoring the event lets Qt offer it to the parent widget, which may have a menu of its own.
    if (!DoPopupMenu(hit.HitNode, hit.HitColumn, pos))
        event->ignore();
}

bool TBaseTree::viewportEvent(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QAbstractScrollArea::viewportEvent(event);
    auto *help = static_cast<QHelpEvent *>(event);
    const QPoint pos = help->pos();
    if (QWidget::mouseGrabber() || FStates.intersects(TTreeStates{tsDrawSelecting, tsScrolling, tsOLEDragging})) {
        QToolTip::hideText();
        return true;
    }
    THitInfo hit;
    GetHitTestInfoAt(pos.x(), pos.y(), true, hit);
    QString text;
    TNtTooltipLineBreakStyle lineBreak = hlbDefault;
    QPoint where = help->globalPos();
    QRect area;
    if (FHintMode == hmDefault || !hit.HitNode || hit.HitColumn == InvalidColumn) {
        if (FHintMode == hmDefault || FHintMode == hmHintAndDefault)
            text = toolTip();
    } else if (FHintMode == hmTooltip) {
        // Only a label that the cell or the window cuts off gets its tooltip.
        const QRect full = GetDisplayRect(hit.HitNode, hit.HitColumn, true, true, true);
        int spanLeft = 0, spanRight = ClientW();
        if (FHeader->UseColumns()) {
            FHeader->Columns().GetColumnBounds(hit.HitColumn, spanLeft, spanRight);
        }
        const bool multiline = hit.HitNode->States.contains(vsMultiline);
        // QRect::right() is the last pixel inside, hence the + 1, and the column's last pixel
        // counts as outside. In a column from 0 to 100 in a wider window, a label at 10 with width
        // 89 ends at 99 and fits, while width 90 ends at 100 and is cut.
        const bool cut = full.right() + 1 > std::min(spanRight - 1, ClientW()) || full.left() < std::max(spanLeft, 0)
                         || full.bottom() + 1 > ClientH() || full.top() < 0;
        // A multiline label qualifies without being cut, while a single-line one needs both the
        // cut and the pointer inside its full rectangle.
        if ((multiline && hit.HitPositions.contains(hiOnItemLabel)) || (full.contains(pos) && cut)) {
            text = DoGetNodeTooltip(hit.HitNode, hit.HitColumn, lineBreak);
            if (lineBreak == hlbDefault)
                lineBreak = multiline ? hlbForceMultiLine : hlbForceSingleLine;
            where = viewport()->mapToGlobal(full.topLeft());
            area = full;
        }
    } else {
        text = DoGetNodeHint(hit.HitNode, hit.HitColumn, lineBreak);
        const QRect row = GetDisplayRect(hit.HitNode, hit.HitColumn, false);
        // The hint goes 2 pixels below the row or the pointer, whichever is lower: a row bottom of
        // 120 gives 122 with the pointer at 110, and 132 with it at 130.
        area = row;
        where.setY(std::max(viewport()->mapToGlobal(row.bottomLeft()).y(), where.y()) + 2);
    }
    if (text.isEmpty()) {
        DoStateChange({}, {tsHint});
        QToolTip::hideText();
    } else {
        DoStateChange({tsHint});
        QToolTip::showText(where, treegeom::BreakHintLines(text, lineBreak), viewport(), area);
    }
    // The event is consumed even without a text, so Qt's default tooltip handling does not run as
    // well.
    return true;
}

QString TBaseTree::DoGetNodeHint(PNode, TColumnIndex, TNtTooltipLineBreakStyle &lineBreakStyle)
{
    lineBreakStyle = hlbDefault;
    return toolTip();
}

QString TBaseTree::DoGetNodeTooltip(PNode, TColumnIndex, TNtTooltipLineBreakStyle &lineBreakStyle)
{
    lineBreakStyle = hlbDefault;
    return toolTip();
}

} // namespace vq
