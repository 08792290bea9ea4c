// SPDX-License-Identifier: GPL-3.0-or-later
#include "TreeView.h"

#include <algorithm>
#include <cmath>

namespace vq {

TTreeMetrics &TTreeMetrics::Current()
{
    static TTreeMetrics metrics;
    return metrics;
}

TNtColors::TNtColors()
{
    Set(clDisabled, QColor(0x80, 0x80, 0x80));
    Set(clDropMark, QPalette::Highlight);
    Set(clDropTarget, QPalette::Highlight);
    Set(clFocusedSelection, QPalette::Highlight);
    Set(clGridLine, QPalette::Button);
    Set(clTreeLine, QPalette::Mid);
    Set(clUnfocusedSelection, QPalette::Button);
    Set(clBorder, QPalette::Button);
    Set(clHot, QPalette::WindowText);
    Set(clFocusedSelectionBorder, QPalette::Highlight);
    Set(clUnfocusedSelectionBorder, QPalette::Button);
    Set(clDropTargetBorder, QPalette::Highlight);
    Set(clSelectionRectangleBlend, QPalette::Highlight);
    Set(clSelectionRectangleBorder, QPalette::Highlight);
    Set(clHeaderHot, QPalette::Mid);
    Set(clSelectionText, QPalette::HighlightedText);
}

namespace treegeom {

int RoundEven(double value)
{
    return int(std::nearbyint(value)); // the default rounding mode rounds halves to even
}

int ButtonX(int indent, int buttonWidth, int indentLevels, bool fixedIndent)
{
    int x = RoundEven((indent - buttonWidth) / 2.0);
    if (!fixedIndent)
        x += (indentLevels - 1) * indent;
    return x;
}

int WheelDistance(int delta, int page, int scrollLines, int lineHeight, bool byPage)
{
    const double factor = delta / 120.0;
    const double distance = byPage || scrollLines <= 0 ? factor * page
                                                       : factor * scrollLines * lineHeight;
    return int(std::trunc(distance));
}

int ClampOffset(int offset, int range, int client)
{
    const int lowest = std::min(0, client - range);
    return std::clamp(offset, lowest, 0);
}

int OffsetToShow(int offset, int top, int height, int client, bool center)
{
    // top is in tree coordinates; the row shows at top + offset.
    const int shown = top + offset;
    if (center)
        return client / 2 - (top + height / 2);
    if (shown < 0)
        return -top;
    if (shown + height > client)
        return height > client ? -top : client - (top + height);
    return offset;
}

QString EllipsizeText(const QFontMetrics &fm, const QString &text, int width, int ellipsisWidth)
{
    if (text.isEmpty() || width <= 0)
        return {};
    const QString dots = QStringLiteral("...");
    if (ellipsisWidth == 0)
        ellipsisWidth = fm.horizontalAdvance(dots);
    if (width <= ellipsisWidth)
        return {};
    int lo = 0, hi = int(text.size()) - 1;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (ellipsisWidth + fm.horizontalAdvance(text.left(mid)) > width)
            hi = mid - 1;
        else
            lo = mid;
    }
    return text.left(lo) + dots;
}

std::array<uint8_t, 8> LinePattern(TNtLineStyle style)
{
    if (style == lsSolid)
        return {0, 0, 0, 0, 0, 0, 0, 0};
    return {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
}

QRgb BlendConstantAlphaAndColor(QRgb dest, QRgb color, int alpha)
{
    auto mix = [alpha](int c, int d) { return std::clamp((c * alpha + d * (256 - alpha)) >> 8, 0, 255); };
    return qRgba(mix(qRed(color), qRed(dest)), mix(qGreen(color), qGreen(dest)),
                 mix(qBlue(color), qBlue(dest)), qAlpha(dest));
}

} // namespace treegeom
} // namespace vq
