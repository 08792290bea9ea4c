// SPDX-License-Identifier: GPL-3.0-or-later
// The string tree's cell content: the text (shortened with "..." when the
// cell is too narrow, or wrapped for multi-line nodes) and the static text.
#include "StringTree.h"

#include <QEvent>
#include <QPainter>

namespace vq {

void TCustomStringTree::changeEvent(QEvent *event)
{
    TBaseTree::changeEvent(event);
    if (event->type() == QEvent::FontChange && font() != FFont)
        SetFont(font());
}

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
    // The dots are measured anew in a font OnPaintText chose.
    if (!done) {
        const QFont font = painter.font();
        result = FTextWidths.Ellipsize(font, text, width, font == FFont ? FEllipsisWidth : 0);
    }
    return result;
}

bool TCustomStringTree::TakesSelectionText(PNode node) const
{
    const bool selected = node->States.contains(vsSelected);
    // The drop target is marked when the drop goes onto it or it is selected.
    if (node == DropTargetNode())
        return LastDropMode() == dmOnNode || selected;
    return selected && (hasFocus() || PaintOptions().contains(toPopupMode));
}

void TCustomStringTree::ApplyTextProperties(const TPaintInfo &info, QPainter &p)
{
    PNode node = info.Node;
    QFont font = FFont;
    QColor color = palette().color(QPalette::Text);
    if (PaintOptions().contains(toHotTrack) && node == HotNode()) {
        font.setUnderline(true);
        color = Colors().Color(clHot, palette());
    }
    const bool inSelection = info.PaintOptions.contains(poDrawSelection)
                             && (info.Column == FocusedColumn() || SelectionOptions().contains(toFullRowSelect)
                                 || !Header().UseColumns());
    if (inSelection && TakesSelectionText(node))
        color = Colors().Color(clSelectionText, palette());
    p.setFont(font);
    p.setPen(color);
}

void TCustomStringTree::DoPaintNode(TPaintInfo &info)
{
    // The text's font and colour stay on the painter until the cell's paint
    // restores it (PaintCell), as OnAfterCellPaint finds them.
    PNode node = info.Node;
    const QString text = Text(node, info.Column);
    if (!text.isEmpty())
        PaintNormalText(info, 0, text);
    // The font taken for this cell is used up (also when it had no text).
    FCellText = {};
    if (info.Alignment != taCenter && !node->States.contains(vsMultiline)
        && TreeOptions().StringOptions().contains(toShowStaticText)) {
        QString staticText;
        DoGetText(node, info.Column, ttStatic, staticText);
        if (!staticText.isEmpty())
            PaintStaticText(info, staticText);
    }
}

void TCustomStringTree::PaintNormalText(TPaintInfo &info, int, const QString &text)
{
    QPainter &p = *info.Canvas;
    PNode node = info.Node;
    const QRect r = info.ContentRect.adjusted(TextMargin(), 0, -TextMargin(), 0);
    bool fontChanged = false;
    if (FCellText.Taken && FCellText.Info == &info && FCellText.Node == node && FCellText.Column == info.Column) {
        // The text properties and what OnPaintText made of them when the
        // cell was measured.
        p.setFont(FCellText.Font);
        p.setPen(FCellText.Pen);
        fontChanged = FCellText.Font != FCellText.Before;
    } else {
        ApplyTextProperties(info, p);
        const QFont before = p.font();
        DoPaintText(node, p, info.Column, ttNormal);
        fontChanged = p.font() != before;
    }
    // A handler that changed the font changes the text's width too (laid
    // out at once when the text may be cut to r).
    if (fontChanged)
        info.NodeWidth = 2 * TextMargin() + FTextWidths.Width(p.font(), text, info.Column >= 0 ? r.width() : -1);
    if (node->States.contains(vsDisabled) || !Enabled())
        p.setPen(Colors().Color(clDisabled, palette()));
    if (r.width() <= 0)
        return;
    const TTreeAlignment align = info.BidiMode == bdLeftToRight     ? info.Alignment
                                 : info.Alignment == taLeftJustify  ? taRightJustify
                                 : info.Alignment == taRightJustify ? taLeftJustify
                                                                    : taCenter;
    const int alignFlag = align == taRightJustify ? Qt::AlignRight : align == taCenter ? Qt::AlignHCenter : Qt::AlignLeft;
    if (node->States.contains(vsMultiline)) {
        DoTextDrawing(p, node, info.Column, text, r, alignFlag | Qt::AlignTop | Qt::TextWordWrap);
        return;
    }
    QString shown = text;
    int flags = Qt::AlignVCenter | Qt::TextSingleLine;
    // Without columns the row is as wide as its text (the tree scrolls).
    if (info.Column >= 0 && r.width() < info.NodeWidth - 2 * TextMargin()) {
        shown = DoShortenString(p, node, info.Column, text, r.width());
        // A shortened text starts at the leading edge unless the cell is right-aligned.
        flags |= align == taRightJustify ? Qt::AlignRight : Qt::AlignLeft;
    } else {
        flags |= alignFlag;
    }
    // Left to right the text is drawn from the layout its measuring or its
    // cut made, when there was one.
    DoTextDrawing(p, node, info.Column, shown, r, flags, info.BidiMode == bdLeftToRight ? &text : nullptr);
}

void TCustomStringTree::DoTextDrawing(QPainter &p, PNode node, TColumnIndex column, const QString &text,
                                      const QRect &r, int flags, const QString *whole)
{
    bool defaultDraw = true;
    if (OnDrawText)
        OnDrawText(this, &p, node, column, text, r, defaultDraw);
    if (!defaultDraw)
        return;
    // The whole text itself, or its prefix and "..." (whoever cut it).
    qsizetype kept = -2;
    if (whole) {
        const qsizetype n = text.size() - 3;
        if (text == *whole)
            kept = -1;
        else if (n >= 0 && n < whole->size() && text.endsWith(QLatin1StringView("..."))
                 && whole->startsWith(QStringView(text).first(n)))
            kept = n;
    }
    if (kept < -1 || !FTextWidths.Draw(p, r, flags, *whole, kept))
        p.drawText(r, flags, text);
}

void TCustomStringTree::PaintStaticText(TPaintInfo &info, const QString &text)
{
    QPainter &p = *info.Canvas;
    PNode node = info.Node;
    p.setFont(FFont);
    QColor color = palette().color(QPalette::Text);
    if (SelectionOptions().contains(toFullRowSelect) && TakesSelectionText(node))
        color = Colors().Color(clSelectionText, palette());
    p.setPen(color);
    DoPaintText(node, p, info.Column, ttStatic);
    if (node->States.contains(vsDisabled) || !Enabled())
        p.setPen(Colors().Color(clDisabled, palette()));
    QRect r = info.ContentRect;
    if (info.Alignment == taRightJustify)
        r.setRight(r.right() - info.NodeWidth - TextMargin());
    else
        r.setLeft(r.left() + info.NodeWidth + TextMargin());
    if (r.width() > 0)
        p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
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

QString TCustomStringTree::DoGetNodeHint(PNode node, TColumnIndex column, TNtTooltipLineBreakStyle &lineBreakStyle)
{
    QString hint = TBaseTree::DoGetNodeHint(node, column, lineBreakStyle);
    if (OnGetHint)
        OnGetHint(this, node, column, lineBreakStyle, hint);
    return hint;
}

QString TCustomStringTree::DoGetNodeTooltip(PNode node, TColumnIndex column,
                                            TNtTooltipLineBreakStyle &lineBreakStyle)
{
    QString tip = TBaseTree::DoGetNodeTooltip(node, column, lineBreakStyle);
    if (OnGetHint)
        OnGetHint(this, node, column, lineBreakStyle, tip);
    else
        tip = Text(node, column);
    return tip;
}

int TCustomStringTree::DoIncrementalSearchStep(PNode node, const QString &text)
{
    if (OnIncrementalSearch)
        return TBaseTree::DoIncrementalSearchStep(node, text);
    return DoIncrementalSearch(node, text);
}

} // namespace vq
