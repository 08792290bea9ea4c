// SPDX-License-Identifier: GPL-3.0-or-later
// The string tree's cell content: the text (shortened with "..." when the
// cell is too narrow, or wrapped for multi-line nodes) and the static text.
#include "StringTree.h"

#include <QPainter>

namespace vq {

void TCustomStringTree::DoPaintText(PNode node, QPainter &painter, TColumnIndex column, TVSTTextType type)
{
    if (OnPaintText)
        OnPaintText(this, &painter, node, column, type);
}

QString TCustomStringTree::DoShortenString(QPainter &painter, PNode node, TColumnIndex column,
                                           const QString &text, int width)
{
    QString result;
    bool done = false;
    if (OnShortenString)
        OnShortenString(this, &painter, node, column, text, width, result, done);
    if (!done)
        result = treegeom::EllipsizeText(painter.fontMetrics(), text, width);
    return result;
}

void TCustomStringTree::DoPaintNode(TPaintInfo &info)
{
    QPainter &p = *info.Canvas;
    PNode node = info.Node;
    const QString text = Text(node, info.Column);
    p.save();
    p.setFont(FFont);
    // The handler may change the font or colour for this one cell.
    const bool selected = node->States.contains(vsSelected);
    const bool active = hasFocus() || PaintOptions().contains(toPopupMode);
    const bool marked = selected && info.PaintOptions.contains(poDrawSelection)
                        && (info.Column == FocusedColumn() || SelectionOptions().contains(toFullRowSelect)
                            || !Header().UseColumns());
    QColor color = palette().color(QPalette::Text);
    if (node->States.contains(vsDisabled) || !Enabled())
        color = Colors().Color(clDisabled, palette());
    else if (marked && active)
        color = Colors().Color(clSelectionText, palette());
    else if (PaintOptions().contains(toHotTrack) && node == HotNode())
        color = Colors().Color(clHot, palette());
    p.setPen(color);
    DoPaintText(node, p, info.Column, ttNormal);
    PaintNormalText(info, 0, text);
    if (TreeOptions().StringOptions().contains(toShowStaticText)) {
        QString staticText;
        DoGetText(node, info.Column, ttStatic, staticText);
        if (!staticText.isEmpty()) {
            p.setPen(palette().color(QPalette::Disabled, QPalette::Text));
            DoPaintText(node, p, info.Column, ttStatic);
            PaintStaticText(info, staticText);
        }
    }
    p.restore();
}

void TCustomStringTree::PaintNormalText(TPaintInfo &info, int, const QString &text)
{
    QPainter &p = *info.Canvas;
    QRect r = info.ContentRect.adjusted(TextMargin(), 0, -TextMargin(), 0);
    if (r.width() <= 0 || text.isEmpty())
        return;
    const QFontMetrics fm = p.fontMetrics();
    int flags = Qt::AlignVCenter | Qt::TextSingleLine;
    const TTreeAlignment align = info.BidiMode == bdLeftToRight ? info.Alignment
                                 : info.Alignment == taLeftJustify ? taRightJustify
                                 : info.Alignment == taRightJustify ? taLeftJustify
                                                                     : taCenter;
    flags |= align == taRightJustify ? Qt::AlignRight : align == taCenter ? Qt::AlignHCenter : Qt::AlignLeft;
    if (info.Node->States.contains(vsMultiline)) {
        flags = (flags & ~(Qt::TextSingleLine | Qt::AlignVCenter)) | Qt::TextWordWrap | Qt::AlignTop;
        p.drawText(r, flags, text);
        return;
    }
    QString shown = text;
    if (fm.horizontalAdvance(text) > r.width())
        shown = DoShortenString(p, info.Node, info.Column, text, r.width());
    p.drawText(r, flags, shown);
}

void TCustomStringTree::PaintStaticText(TPaintInfo &info, const QString &text)
{
    QPainter &p = *info.Canvas;
    const int start = info.ContentRect.left() + TextMargin() + info.NodeWidth;
    QRect r(start, info.ContentRect.top(), info.ContentRect.right() - start, info.ContentRect.height());
    if (r.width() > 0)
        p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   treegeom::EllipsizeText(p.fontMetrics(), text, r.width()));
}

void TCustomStringTree::AdjustPaintCellRect(TPaintInfo &info, TColumnIndex &nextNonEmpty)
{
    nextNonEmpty = NoColumn;
    if (!Header().UseColumns() || !AutoOptions().contains(toAutoSpanColumns))
        return;
    // A text may run on over the empty cells to its right.
    const TTreeColumns &columns = Header().Columns();
    TColumnIndex next = columns.GetNextVisibleColumn(info.Column);
    while (next >= 0 && ColumnIsEmpty(info.Node, next)) {
        info.CellRect.setRight(info.CellRect.right() + columns[next].Width());
        next = columns.GetNextVisibleColumn(next);
    }
    nextNonEmpty = next;
}

int TCustomStringTree::DoIncrementalSearchStep(PNode node, const QString &text)
{
    if (OnIncrementalSearch)
        return TBaseTree::DoIncrementalSearchStep(node, text);
    return DoIncrementalSearch(node, text);
}

} // namespace vq
