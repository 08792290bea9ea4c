// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "TreeHeader.h"

#include <QStyleOptionHeader>
#include <QWidget>

namespace vq {

class TBaseTree;

// The header bar above the rows: paints the column buttons and handles
// clicks, width splitters, the height splitter and dragging to reorder.
class THeaderWidget : public QWidget
{
public:
    explicit THeaderWidget(TBaseTree *tree);

    // The column under x (client coordinates) and whether x is on the
    // splitter at a column's right edge (its index in splitColumn).
    TColumnIndex ColumnAt(int x, TColumnIndex *splitColumn = nullptr) const;
    // Ends a column drag without dropping, or a width or height tracking
    // (reporting its end), on Escape or when the tree loses the focus.
    // False when no gesture was running.
    bool CancelGesture();
    // Paints every column of the bar from the tree's left edge, not
    // scrolled, at (0, 0) of p and width pixels wide (printing).
    void PaintUnscrolled(QPainter &p, int width);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // The button of a column in bar coordinates (scrolled unless fixed).
    QRect ColumnRect(TColumnIndex column) const;
    void InvalidateColumn(TColumnIndex column);
    // Paints the bar's background and the buttons within area.
    void PaintHeader(QPainter &p, const QRect &area);
    // Starts showing the pressed button's picture for a column drag with
    // the pointer at p (screen point).
    void PrepareDrag(const QPoint &p);
    // Moves the picture to p (screen point) and sets the drop target; true
    // when the picture moved or the drop mark changed.
    bool DragTo(const QPoint &p);
    void PaintColumn(QPainter &p, TTreeColumn &column, const QRect &cell, bool advanced);
    // The button's face in the header's Style (hot: a plate under the mouse).
    void PaintButton(QPainter &p, const QStyleOptionHeader &opt, bool hotPlate);
    TVTHeader &Header() const;
    // Width tracking to newWidth; with hoAutoResize the auto-size column's
    // neighbour gives or takes the difference.
    void TrackWidth(TColumnIndex column, int newWidth);

    TBaseTree *FTree;
    // Painting for the printer: the columns as if the tree were not scrolled.
    bool FUnscrolled = false;
    QPoint FPressPos;
    // The tracked column's left edge when the splitter was pressed.
    QPoint FTrackPoint;
};

} // namespace vq
