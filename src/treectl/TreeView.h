// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the widget side of the tree shares between its files: colours, image
// lists, the platform metrics, and the pure geometry that tests call without
// painting.

#include "TreeTypes.h"

#include <QColor>
#include <QFontMetrics>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QString>

#include <array>
#include <functional>
#include <utility>
#include <vector>

namespace vq {

// One colour of the tree: either a fixed colour or a palette role that is
// looked up when painting, so a palette change shows without a rebuild.
struct TTreeColor
{
    QPalette::ColorRole Role = QPalette::NoRole;
    QColor Fixed;

    QColor resolve(const QPalette &palette) const
    {
        return Role == QPalette::NoRole ? Fixed : palette.color(Role);
    }
};

enum TNtColorName : uint8_t {
    clDisabled,
    clDropMark,
    clDropTarget,
    clFocusedSelection,
    clGridLine,
    clTreeLine,
    clUnfocusedSelection,
    clBorder,
    clHot,
    clFocusedSelectionBorder,
    clUnfocusedSelectionBorder,
    clDropTargetBorder,
    clSelectionRectangleBlend,
    clSelectionRectangleBorder,
    clHeaderHot,
    clSelectionText,
    clColorCount
};

// The sixteen colours of a tree. A changed colour is reported to the owner
// (OnChange: the colour's name, clColorCount for all of them), which
// repaints; assigning copies the colours only.
class TNtColors
{
public:
    TNtColors();
    TNtColors(const TNtColors &other) : FColors(other.FColors) {}
    TNtColors &operator=(const TNtColors &other)
    {
        FColors = other.FColors;
        if (OnChange)
            OnChange(clColorCount);
        return *this;
    }
    QColor Color(TNtColorName name, const QPalette &palette) const
    {
        return FColors[name].resolve(palette);
    }
    const TTreeColor &Get(TNtColorName name) const { return FColors[name]; }
    void Set(TNtColorName name, const QColor &fixed) { Store(name, TTreeColor{QPalette::NoRole, fixed}); }
    void Set(TNtColorName name, QPalette::ColorRole role) { Store(name, TTreeColor{role, {}}); }

    std::function<void(TNtColorName)> OnChange;

private:
    void Store(TNtColorName name, const TTreeColor &color)
    {
        if (FColors[name].Role == color.Role && FColors[name].Fixed == color.Fixed)
            return;
        FColors[name] = color;
        if (OnChange)
            OnChange(name);
    }

    std::array<TTreeColor, clColorCount> FColors;
};

// A list of equally sized images addressed by index. Whoever keeps a
// pointer to a list asks to hear of its end (FreeNotification) and forgets
// the list then; a copy has no such listeners.
struct TImageList
{
    int Width = 16;
    int Height = 16;
    std::vector<QPixmap> Images;

    TImageList() = default;
    TImageList(const TImageList &other) : Width(other.Width), Height(other.Height), Images(other.Images) {}
    TImageList &operator=(const TImageList &other)
    {
        Width = other.Width;
        Height = other.Height;
        Images = other.Images;
        return *this;
    }
    ~TImageList()
    {
        // A listener may ask to be removed while it hears of the end.
        const auto listeners = std::move(FListeners);
        FListeners.clear();
        for (const auto &l : listeners)
            l.second();
    }

    int Count() const { return int(Images.size()); }
    bool Valid(int index) const { return index >= 0 && index < Count(); }
    void Add(const QPixmap &p) { Images.push_back(p); }

    // gone runs when the list is destroyed; one listener per key.
    void FreeNotification(const void *key, std::function<void()> gone)
    {
        RemoveFreeNotification(key);
        FListeners.emplace_back(key, std::move(gone));
    }
    void RemoveFreeNotification(const void *key)
    {
        std::erase_if(FListeners, [key](const auto &l) { return l.first == key; });
    }

private:
    std::vector<std::pair<const void *, std::function<void()>>> FListeners;
};

// Points at the list through slot and hears of its end: the slot is set to
// nullptr and then changed() runs. Null drops the notice of the former list.
void AttachImageList(TImageList *&slot, TImageList *list, std::function<void()> changed);

enum TCheckImageKind : uint8_t {
    ckLightCheck,
    ckDarkCheck,
    ckLightTick,
    ckDarkTick,
    ckFlat,
    ckXP,
    ckCustom,
    ckSystemFlat,
    ckSystemDefault
};

// The strip of check images (25 of 16 x 16) of a kind, built on first use;
// none for ckCustom.
const TImageList *CheckImageListFor(TCheckImageKind kind);

enum TNtLineType : uint8_t {
    ltNone,
    ltBottomRight,
    ltTopDown,
    ltTopDownRight,
    ltRight,
    ltTopRight,
    ltLeft,
    ltLeftBottom
};
using TLineImage = std::vector<TNtLineType>;

enum TNtLineStyle : uint8_t { lsCustomStyle, lsDotted, lsSolid };
enum TNtButtonStyle : uint8_t { bsRectangle, bsTriangle };
enum TNtButtonFillMode : uint8_t { fmTreeColor, fmWindowColor, fmShaded, fmTransparent };
enum TNtLineMode : uint8_t { lmNormal, lmBands };
// The rubber band: a dotted frame, or a blended fill with a border.
enum TNtDrawSelectionMode : uint8_t { smDottedRectangle, smBlendedRectangle };
enum TNtNodeAlignment : uint8_t { naFromBottom, naFromTop, naProportional };
enum TNtIncrementalSearch : uint8_t { isAll, isNone, isInitializedOnly, isVisibleOnly };
enum TNtSearchDirection : uint8_t { sdForward, sdBackward };
enum TNtSearchStart : uint8_t { ssAlwaysStartOver, ssLastHit, ssFocusedNode };
enum TNtHintMode : uint8_t { hmDefault, hmHint, hmHintAndDefault, hmTooltip };
// How a node's hint or tooltip breaks its lines: as the node does (a
// tooltip of a multi-line node wraps), on one line, or wrapped.
enum TNtTooltipLineBreakStyle : uint8_t { hlbDefault, hlbForceSingleLine, hlbForceMultiLine };
enum TItemEraseAction : uint8_t { eaColor, eaDefault, eaNone };
enum TScrollDirection : uint8_t { sdLeft, sdUp, sdRight, sdDown };
using TScrollDirections = TSet<TScrollDirection, uint8_t>;

enum TScrollBarStyle : uint8_t { ssNone, ssHorizontal, ssVertical, ssBoth };

// Which scroll bars a tree has and how far one line step moves.
struct TScrollBarOptions
{
    TScrollBarStyle ScrollBars = ssBoth;
    bool AlwaysVisible = false;
    int IncrementX = 20;
    int IncrementY = 20;
};

// What the platform would report. One process-wide provider that tests set.
struct TTreeMetrics
{
    int DragThreshold = 4;
    int WheelScrollLines = 3; // 0: one page per notch
    int Dpi = 96;
    int DoubleClickTime = 500;

    static TTreeMetrics &Current();
};

// Makes trees answer assistive technology with their rows (once per process).
void InstallTreeAccessibleFactory();

namespace treegeom {

// Rounds halves to the even neighbour, as the platform's Round does.
int RoundEven(double value);
// Left edge of the expand button inside the row (before any scrolling).
int ButtonX(int indent, int buttonWidth, int indentLevels, bool fixedIndent);
// Distance the wheel scrolls for one notification, truncated toward zero.
int WheelDistance(int delta, int page, int scrollLines, int lineHeight, bool byPage);
// The offset (<= 0) that keeps content of the given range inside the client.
int ClampOffset(int offset, int range, int client);
// The offset that brings [top, top+height) into a client of the given height;
// centred when asked, unchanged when the row is already fully visible.
int OffsetToShow(int offset, int top, int height, int client, bool center);
// The longest prefix of text that fits width together with "...".
QString EllipsizeText(const QFontMetrics &fm, const QString &text, int width,
                      int ellipsisWidth = 0);
// The 8x8 pattern of the line style: bit set = background, clear = line.
std::array<uint8_t, 8> LinePattern(TNtLineStyle style);
// Mixes colour into dest with the constant alpha (0..256), per channel.
QRgb BlendConstantAlphaAndColor(QRgb dest, QRgb color, int alpha);

enum TBlendMode : uint8_t { bmConstantAlpha, bmPerPixelAlpha, bmMasterAlpha, bmConstantAlphaAndColor };
// Blends the rectangle r of source onto destination at target, every byte
// of every pixel (alpha included): constant alpha, the source's own alpha,
// both multiplied, or (without a source) a colour mixed into r of the
// destination. bias is added to the result (for the colour mode it is the
// colour as 0x00BBGGRR, see ToRGBColor). Parts outside either image are left out.
void BlendRect(const QImage *source, QImage &destination, const QRect &r, const QPoint &target,
               TBlendMode mode, int constantAlpha, int bias);

// The expand/collapse animation moves up to two bands of the window's last
// picture. Edges are exclusive on the right and bottom.
enum TToggleScrollMode : uint8_t { tmUp, tmDown, tmNone };
struct TToggleRegion
{
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    TToggleScrollMode Mode = tmNone;
    int Steps = 0;
};
// The toggled node's row before the toggle and the tree around it.
struct TToggleGeometry
{
    bool Collapse = false;
    bool ChildrenAbove = false;
    bool Advanced = false;
    bool AutoScrollOnExpand = false;
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int NodeHeight = 0;
    int64_t TotalHeight = 0; // the node's, before the toggle
    int ClientHeight = 0;
    int OffsetY = 0;
    int64_t RangeY = 0;
    int64_t HeightDelta = 0; // change of the node's total height
};
struct TTogglePlan
{
    TToggleRegion R1, R2;
    // Pixels R2 moves per pixel of R1 (R1 always moves the farther).
    double ScaleFactor = 0;
    // Steps of the whole animation; 0: nothing moves.
    int Steps = 0;
};
// What fits after an expansion (HeightDelta > 0), judged on the rows before
// it: the children in the window, the node's place kept, the node (with its
// children below it, or above it) still in view, its bottom in view.
struct TToggleFlags
{
    bool ChildrenInView = false;
    bool PosHoldable = false;
    bool NodeInView = false;
    bool BottomInView = false;
};
TToggleFlags ExpansionFlags(const TToggleGeometry &g);
// Which bands move how far for this toggle; Steps 0 when none.
TTogglePlan PlanToggleAnimation(const TToggleGeometry &g);
// Pixels the second band moves for stepSize pixels of the first; missed
// carries the rounding remainder so that the planned distance is kept.
int ScaledStep(int stepSize, double scale, double &missed);

// The text broken into lines (joined by line feeds) that fit width: words
// split at spaces fill each line, read from the end right to left; a word
// wider than a line is cut (at least one character a line), unless it has
// two characters or fewer.
QString WrapTextLines(const QFontMetrics &fm, const QString &text, int width, bool rightToLeft = false);

// 0x00BBGGRR; an invalid colour ("none") gives -1.
int32_t ToRGBColor(const QColor &color);
// The band image of a row under lmBands, from its line image: an expanded
// node (with children showing) bands every level; otherwise a level with a
// line to the node closes with a bottom edge, an open level (none or a
// straight line) takes the band of the level to its right when that one is
// empty or a last child's corner, and is a plain band otherwise. A level with
// nothing to its right counts as a plain band.
TLineImage BandImage(const TLineImage &lineImage, bool expanded);
// The hint text as the tooltip shows it: on one line (line breaks become
// spaces), wrapped at word boundaries, or as given.
QString BreakHintLines(const QString &text, TNtTooltipLineBreakStyle style);

} // namespace treegeom

} // namespace vq
