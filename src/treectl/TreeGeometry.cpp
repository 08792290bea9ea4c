// SPDX-License-Identifier: GPL-3.0-or-later
#include "TreeView.h"

#include <algorithm>
#include <cmath>

namespace vq {

// Supplies the shared metrics, the default colours and the arithmetic for laying out, scrolling
// and painting a tree. The treegeom functions keep no state: callers pass in sizes and offsets and
// use the result. Scroll offsets are zero or negative, and OffsetToShow may return one out of
// range, which ClampOffset can bring back. BlendRect alone changes an argument, the destination
// image.
TTreeMetrics &TTreeMetrics::Current()
{
    static TTreeMetrics metrics;
    return metrics;
}

TNtColors::TNtColors()
{
    // This one is a fixed grey; the entries below name palette roles instead.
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
    // Centres the button in one indent step: 18 and 9 give 4.5, rounded to 4. At three levels two
    // more steps are added, making 40, unless the indent is fixed.
    int x = RoundEven((indent - buttonWidth) / 2.0);
    if (!fixedIndent)
        x += (indentLevels - 1) * indent;
    return x;
}

int WheelDistance(int delta, int page, int scrollLines, int lineHeight, bool byPage)
{
    const double factor = delta / 120.0;
    // One wheel notch is 120. With three lines of 20 pixels, -120 gives -60. A line count of zero
    // or less scrolls by page.
    const double distance = byPage || scrollLines <= 0 ? factor * page
                                                       : factor * scrollLines * lineHeight;
    return int(std::trunc(distance));
}

int ClampOffset(int offset, int range, int client)
{
    // Content of 500 in a window of 200 allows -300 to 0. The min keeps the lower bound from
    // passing 0 when everything fits, as std::clamp requires.
    const int lowest = std::min(0, client - range);
    return std::clamp(offset, lowest, 0);
}

int OffsetToShow(int offset, int top, int height, int client, bool center)
{
    // top is in tree coordinates; the row shows at top + offset.
    const int shown = top + offset;
    // Centring applies even to a row already in view.
    if (center)
        return client / 2 - (top + height / 2);
    if (shown < 0)
        return -top;
    // A row at 300, 20 high, in a window of 200 gives -120, which puts it at the bottom. A row
    // taller than the window shows its top.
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
    // At least one character is always dropped, so call this only for text that doesn't fit.
    int lo = 0, hi = int(text.size()) - 1;
    while (lo < hi) {
        // Rounding up makes sure lo = mid moves on; rounding down would loop forever at lo = 0, hi
        // = 1.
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
    // Alpha counts to 256 for the full colour: 255 over 0 at 128 gives 127.
    auto mix = [alpha](int c, int d) { return std::clamp((c * alpha + d * (256 - alpha)) >> 8, 0, 255); };
    return qRgba(mix(qRed(color), qRed(dest)), mix(qGreen(color), qGreen(dest)),
                 mix(qBlue(color), qBlue(dest)), qAlpha(dest));
}

void BlendRect(const QImage *source, QImage &destination, const QRect &r, const QPoint &target,
               TBlendMode mode, int constantAlpha, int bias)
{
    if (r.isEmpty() || destination.isNull())
        return;
    // The loops below access pixels as 32-bit QRgb, so other formats are converted first,
    // replacing the caller's image.
    if (destination.format() != QImage::Format_ARGB32 && destination.format() != QImage::Format_RGB32)
        destination = destination.convertToFormat(QImage::Format_ARGB32);
    if (mode == bmConstantAlphaAndColor) {
        // Here r lies in destination coordinates, and source and target aren't used.
        const QRect area = r & destination.rect();
        // The colour comes as 0x00BBGGRR, as ToRGBColor gives it.
        const QRgb color = qRgb(bias & 0xFF, (bias >> 8) & 0xFF, (bias >> 16) & 0xFF);
        for (int y = area.top(); y <= area.bottom(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(destination.scanLine(y));
            for (int x = area.left(); x <= area.right(); ++x)
                row[x] = BlendConstantAlphaAndColor(row[x], color, constantAlpha);
        }
        return;
    }
    if (!source || source->isNull())
        return;
    const QImage src = source->convertToFormat(QImage::Format_ARGB32);
    // Only what lies inside both images.
    QRect from = r & src.rect();
    const QPoint shift = target - r.topLeft();
    // The destination's bounds are moved back into source coordinates. With r at (10, 10) and
    // target (30, 5), the shift is (20, -5).
    from &= destination.rect().translated(-shift);
    auto mix = [bias](int s, int d, int alpha) {
        // Example: 200 over 100 at alpha 128 gives 150, and bias is added after that.
        const int t = (d * 256 + (s - d) * alpha) >> 8;
        return std::clamp(t + bias, 0, 255);
    };
    for (int y = from.top(); y <= from.bottom(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        auto *out = reinterpret_cast<QRgb *>(destination.scanLine(y + shift.y()));
        for (int x = from.left(); x <= from.right(); ++x) {
            const QRgb s = in[x];
            QRgb &d = out[x + shift.x()];
            int alpha = constantAlpha;
            if (mode == bmPerPixelAlpha)
                alpha = qAlpha(s);
            else if (mode == bmMasterAlpha)
                alpha = (qAlpha(s) * constantAlpha) >> 8;
            d = qRgba(mix(qRed(s), qRed(d), alpha), mix(qGreen(s), qGreen(d), alpha),
                      mix(qBlue(s), qBlue(d), alpha), mix(qAlpha(s), qAlpha(d), alpha));
        }
    }
}

} // namespace treegeom
} // namespace vq
