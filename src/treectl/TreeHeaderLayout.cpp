// SPDX-License-Identifier: GPL-3.0-or-later
// Where a header button's glyph, sort glyph and caption go.
#include "TreeHeader.h"

#include <algorithm>

namespace vq::treegeom {

// Places the glyph, sort glyph and caption of one button in a client area that starts at 0,0. The
// first pass puts the parts where alignment, layout and reading direction want them, as though
// there were room. The second pushes them back inside the margins in the order sort glyph, glyph,
// caption, so the caption gives way first. Left aligned and left to right, a client 60 wide with
// margin and spacing 4, glyph 16 on the left, caption 40 and sort glyph 8 puts them at 4, 24 and
// 48 and cuts the caption to 20.
THeaderLayout ComputeHeaderLayout(const THeaderLayoutInput &in)
{
    THeaderLayout out;
    const bool useText = !in.Text.isEmpty();
    const bool useGlyph = !in.Glyph.isEmpty();
    const bool useSort = !in.SortGlyph.isEmpty();
    if (!useText && !useGlyph && !useSort)
        return out;
    const int w = in.Client.width(), h = in.Client.height();
    // Right to left the alignment is mirrored.
    TTreeAlignment alignment = in.Alignment;
    if (in.RightToLeft && alignment != taCenter)
        alignment = alignment == taLeftJustify ? taRightJustify : taLeftJustify;
    const QSize glyph = useGlyph ? in.Glyph : QSize(0, 0);
    const QSize sort = useSort ? in.SortGlyph : QSize(0, 0);
    const QSize text = useText ? in.Text : QSize(0, 0);
    // Without a caption its gap goes too, so a left aligned glyph and a sort glyph stand one
    // Spacing apart: margin 4, glyph 16 and spacing 4 put the sort glyph at 24.
    const int textSpacing = useText ? in.Spacing : 0;
    // With no glyph there is nothing to stack, so a caption under a top or bottom layout is placed
    // as if side by side.
    const bool sideBySide = in.Layout == blGlyphLeft || in.Layout == blGlyphRight || !useGlyph;
    QPoint glyphPos, sortPos, textPos;
    sortPos.setY((h - sort.height()) / 2);

    // A sort glyph alone is centred whatever the alignment, though the margin limits further down
    // still apply to it.
    if (useSort && !useText && !useGlyph) {
        sortPos = QPoint((w - sort.width()) / 2, (h - sort.height()) / 2);
    } else {
        // Vertically.
        if (sideBySide) {
            glyphPos.setY((h - glyph.height()) / 2);
            // A caption taller than the client may start at most five pixels above it: 40 high in
            // 16 gives -12, which is held at -5, and the rest runs out at the bottom.
            textPos.setY(std::max(-5, (h - text.height()) / 2));
        } else if (in.Layout == blGlyphTop) {
            // Glyph, gap and caption are centred as one block: in a height of 40, glyph 16, gap 4
            // and caption 14 start at 3 and the caption follows at 23.
            glyphPos.setY((h - glyph.height() - text.height() - textSpacing) / 2);
            textPos.setY(glyphPos.y() + glyph.height() + textSpacing);
        } else {
            textPos.setY((h - glyph.height() - text.height() - textSpacing) / 2);
            glyphPos.setY(textPos.y() + text.height() + textSpacing);
        }
        // Horizontally.
        if (alignment == taLeftJustify) {
            int minLeft = in.Margin;
            if (in.RightToLeft && useSort) {
                sortPos.setX(minLeft);
                minLeft += sort.width() + in.Spacing;
            }
            if (sideBySide) {
                if (useGlyph && in.Layout == blGlyphLeft) {
                    glyphPos.setX(minLeft);
                    minLeft += glyph.width() + in.Spacing;
                }
                textPos.setX(minLeft);
                minLeft += text.width() + textSpacing;
                if (useGlyph && in.Layout == blGlyphRight) {
                    glyphPos.setX(minLeft);
                    minLeft += glyph.width() + in.Spacing;
                }
            } else {
                textPos.setX(minLeft);
                glyphPos.setX(std::max(minLeft, (w - glyph.width()) / 2));
                minLeft = std::max(textPos.x() + text.width() + textSpacing,
                                   glyphPos.x() + glyph.width() + in.Spacing);
            }
            if (!in.RightToLeft && useSort)
                sortPos.setX(minLeft);
        } else if (alignment == taCenter) {
            if (sideBySide) {
                // The sort glyph is left out of this sum: glyph and caption are centred by
                // themselves and the sort glyph is hung on their outer edge afterwards.
                int minLeft = (w - glyph.width() - textSpacing - text.width()) / 2;
                if (useGlyph && in.Layout == blGlyphLeft) {
                    glyphPos.setX(minLeft);
                    minLeft += glyph.width() + textSpacing;
                }
                textPos.setX(minLeft);
                minLeft += text.width() + textSpacing;
                if (useGlyph && in.Layout == blGlyphRight)
                    glyphPos.setX(minLeft);
            } else {
                const int shift = useSort ? sort.width() / 2 : 0;
                glyphPos.setX((w - glyph.width()) / 2 - shift);
                textPos.setX((w - text.width()) / 2 - shift);
            }
            if (useSort) {
                int left = textPos.x(), right = textPos.x() + text.width();
                if (useGlyph) {
                    left = std::min(left, glyphPos.x());
                    right = std::max(right, glyphPos.x() + glyph.width());
                }
                sortPos.setX(in.RightToLeft ? left - in.Spacing - sort.width() : right + in.Spacing);
            }
        } else {
            // Right alignment fills from the right edge inwards; maxRight is the first x that is
            // no longer free, so each part starts at maxRight less its width.
            int maxRight = w - in.Margin;
            if (!in.RightToLeft && useSort) {
                sortPos.setX(maxRight - sort.width());
                maxRight = sortPos.x() - in.Spacing;
            }
            if (sideBySide) {
                if (useGlyph && in.Layout == blGlyphRight) {
                    glyphPos.setX(maxRight - glyph.width());
                    maxRight = glyphPos.x() - in.Spacing;
                }
                textPos.setX(maxRight - text.width());
                maxRight = textPos.x() - textSpacing;
                if (useGlyph && in.Layout == blGlyphLeft) {
                    glyphPos.setX(maxRight - glyph.width());
                    maxRight = glyphPos.x() - in.Spacing;
                }
            } else {
                textPos.setX(maxRight - text.width());
                glyphPos.setX(std::min((w - glyph.width()) / 2, maxRight - in.Spacing - glyph.width()));
                maxRight = std::min(textPos.x() - textSpacing, glyphPos.x() - in.Spacing);
            }
            if (in.RightToLeft && useSort)
                sortPos.setX(maxRight - sort.width());
        }
    }

    // Fitting into the margins.
    int minLeft = in.Margin, maxRight = w - in.Margin;
    const QPoint origin(0, 0);
    if (useSort) {
        if (!in.RightToLeft) {
            sortPos.setX(std::min(sortPos.x(), maxRight - sort.width()));
            maxRight = sortPos.x() - in.Spacing;
        }
        // The left limit comes after the right one and so wins when the client is too narrow for
        // both.
        sortPos.setX(std::max(sortPos.x(), minLeft));
        if (in.RightToLeft)
            minLeft = sortPos.x() + sort.width() + in.Spacing;
    }
    if (useGlyph) {
        glyphPos.setX(std::min(glyphPos.x(), maxRight - glyph.width()));
        if (in.Layout == blGlyphRight)
            maxRight = glyphPos.x() - in.Spacing;
        glyphPos.setX(std::max(glyphPos.x(), minLeft));
        if (in.Layout == blGlyphLeft)
            minLeft = glyphPos.x() + glyph.width() + in.Spacing;
        // The shift comes after the limits and after minLeft was taken, so it moves the glyph
        // alone and leaves the caption where it is.
        glyphPos.rx() -= in.GlyphShift;
    }
    if (useText) {
        textPos.setX(std::max(textPos.x(), minLeft));
        QRect bounds(textPos, text);
        // QRect's right edge is inclusive, hence the 1 less. When no room is left the width comes
        // out zero or negative.
        bounds.setRight(std::min(bounds.right(), maxRight - 1));
        out.TextBounds = bounds;
    }
    out.GlyphPos = glyphPos + origin;
    out.SortGlyphPos = sortPos + origin;
    return out;
}

} // namespace vq::treegeom
