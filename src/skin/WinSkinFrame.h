// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The skinned window frame as geometry: which skins give a frame a window can
// be moved and closed by, how wide its parts are, and which part of it a
// point is. What a TSkinForm does with the frame (its size, shape and
// painting) is in WinSkinFrame.cpp.

#include "SkinData.h"

#include <QMargins>
#include <QPoint>
#include <QSize>

namespace vq::skin {

// Answers of the frame hit test, numbered as the window system numbers them.
enum THitCode {
    HTNOWHERE = 0, HTCLIENT = 1, HTCAPTION = 2, HTMENU = 5, HTLEFT = 10, HTRIGHT = 11, HTTOP = 12,
    HTTOPLEFT = 13, HTTOPRIGHT = 14, HTBOTTOM = 15, HTBOTTOMLEFT = 16, HTBOTTOMRIGHT = 17, HTBORDER = 18
};

// Geometry the hit test needs; kept apart so that it can be asked of any size.
struct TFrameGeometry
{
    QSize size;
    QMargins bw;        // left, title height, right, bottom
    int MenuHeight = 0; // band under the title (the menu bar)
    bool sizeable = true;
    bool maximized = false;
};
// The hit code of a point in window coordinates. The system's own answer
// (edges of a sizeable window, the client area) comes first; the rest of the
// frame below the top four pixel rows is caption, the band the menu.
int FrameHitTest(const TFrameGeometry &g, QPoint p);
// Pixels from the window edge that resize a sizeable window, and how far the
// corner handles reach along an edge.
constexpr int ResizeEdge = 4;
constexpr int ResizeCorner = 16;

// The number of frames in an element's strip (a count below 1 is one frame).
inline int FrameOf(const TDataSkinObject &o) { return o.frame < 1 ? 1 : o.frame; }

// Whether the skin's frame leaves a window something to move and close it
// by: a title bar between MinCaptionHeight and MaxCaptionHeight pixels high
// with a close button inside it, and borders no wider than MaxBorderWidth.
// Windows under a skin without one keep the system's frame; only their
// controls and menus take the skin.
constexpr int MinCaptionHeight = 16;
constexpr int MaxCaptionHeight = 96;
constexpr int MaxBorderWidth = 64;
bool FrameUsable(const TSkinData &data);

// Whether the platform lets a program move, size and shape a frameless window.
bool PlatformCanSkinFrames();
// Decides the answer above instead of the platform's name (-1: the platform
// decides again), for a platform this engine does not know yet.
void SetPlatformFrameSupport(int support);

} // namespace vq::skin
