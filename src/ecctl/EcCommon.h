// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

#include <cstdint>

class QPainter;

// Colour arithmetic, platform facts and the shared enumerations of the
// extended controls. Everything here is a pure function of its arguments
// except the system-colour lookup, which reads the application palette.
namespace vq::ec {

// Colour values as the controls store them: 0x00BBGGRR for a plain colour,
// 0xFF0000nn for system colour number nn (resolved when drawn), clNone for
// "do not draw".
using TColor = std::uint32_t;

constexpr TColor sysColor(int index) { return 0xFF000000u | TColor(index); }
constexpr bool isSysColor(TColor c) { return (c & 0xFF000000u) == 0xFF000000u; }
constexpr TColor rgbColor(int r, int g, int b) { return TColor(r & 0xFF) | (TColor(g & 0xFF) << 8) | (TColor(b & 0xFF) << 16); }
constexpr int redOf(TColor c) { return int(c & 0xFF); }
constexpr int greenOf(TColor c) { return int((c >> 8) & 0xFF); }
constexpr int blueOf(TColor c) { return int((c >> 16) & 0xFF); }

constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clScrollBar = sysColor(0);
constexpr TColor clBackground = sysColor(1);
constexpr TColor clActiveCaption = sysColor(2);
constexpr TColor clInactiveCaption = sysColor(3);
constexpr TColor clMenu = sysColor(4);
constexpr TColor clWindow = sysColor(5);
constexpr TColor clWindowFrame = sysColor(6);
constexpr TColor clMenuText = sysColor(7);
constexpr TColor clWindowText = sysColor(8);
constexpr TColor clCaptionText = sysColor(9);
constexpr TColor clActiveBorder = sysColor(10);
constexpr TColor clInactiveBorder = sysColor(11);
constexpr TColor clAppWorkSpace = sysColor(12);
constexpr TColor clHighlight = sysColor(13);
constexpr TColor clHighlightText = sysColor(14);
constexpr TColor clBtnFace = sysColor(15);
constexpr TColor clBtnShadow = sysColor(16);
constexpr TColor clGrayText = sysColor(17);
constexpr TColor clBtnText = sysColor(18);
constexpr TColor clInactiveCaptionText = sysColor(19);
constexpr TColor clBtnHighlight = sysColor(20);
constexpr TColor cl3DDkShadow = sysColor(21);
constexpr TColor cl3DLight = sysColor(22);
constexpr TColor clInfoText = sysColor(23);
constexpr TColor clInfoBk = sysColor(24);

// The plain 0x00BBGGRR value of a colour; system colours come from the
// application palette (the classic values where the palette has no role).
TColor ColorToRGB(TColor c);
QColor toQColor(TColor c);
TColor fromQColor(const QColor &c);

// --- HSL on the 0..240 scale ----------------------------------------------
void SplitColorHsl(TColor c, std::uint8_t &hue, std::uint8_t &saturation, std::uint8_t &luminance);
TColor JoinColorHsl(std::uint8_t hue, std::uint8_t saturation, std::uint8_t luminance);
TColor DarkenByLum(TColor c, std::uint8_t amount);
TColor LightenByLum(TColor c, std::uint8_t amount);
TColor ShiftLum(TColor c, int amount);
bool ColorsNear(TColor a, TColor b);

// --- enumerations shared by the edits, panels and drawing routines ----------
enum TFrameStyleEx : std::uint8_t {
    fsNone, fsFlat, fsGroove, fsBump, fsLowered, fsButtonDown, fsRaised, fsButtonUp,
    fsStatus, fsPopup, fsFlatBold, fsFlatRounded
};
using TFrameStyle = TFrameStyleEx; // fsNone..fsFlatBold

enum TSide : std::uint8_t { sdLeft, sdTop, sdRight, sdBottom };
// A set of sides: bit n for side n.
using TSides = std::uint8_t;
constexpr TSides sideBit(TSide s) { return TSides(1u << s); }
constexpr TSides allSides = 0x0F;
constexpr bool hasSide(TSides set, TSide s) { return (set & sideBit(s)) != 0; }

enum TFramingPreference : std::uint8_t { fpCustomFraming, fpXPThemes };
enum TAlignment : std::uint8_t { taLeftJustify, taRightJustify, taCenter };
enum TGradientDirection : std::uint8_t {
    gdDiagonalUp, gdDiagonalDown, gdHorizontalEnd, gdHorizontalCenter, gdHorizontalBox,
    gdVerticalEnd, gdVerticalCenter, gdVerticalBox, gdSquareBox, gdBigSquareBox
};
enum TEcGradientColorStyle : std::uint8_t { gcsSystem, gcsMSOffice, gcsCustom };

// --- colour scheme and platform facts ----------------------------------------
// There are no visual-style themes to follow here: the controls always draw
// their own classic look, so every "theme active" branch stays closed.
bool ThemeServicesActive();
TColor ThemeElementColor(int kind);

// The XP colour scheme named by a "ColorName" value: 1 olive, 2 silver, else 0.
int DetectXPScheme(const QString &colorName);
int CurrentXPScheme();
void SetCurrentXPScheme(int scheme);
void SchemeFillColors(TEcGradientColorStyle style, TColor &color1, TColor &color2);
TColor SchemeFrameColor(TEcGradientColorStyle style);

// The platform facts the level test reads.
struct TPlatformVersion {
    bool nt = true;
    int major = 6;
    int minor = 1;
};
bool WindowsLevelAtLeast(int level, const TPlatformVersion &v);
// This platform counts as a current NT-family system (the modern arrow and
// text-hint behaviour applies).
bool WindowsLevelAtLeast(int level);

// The screen shows full colour: more than the 256 colours of a palette
// display. The first form asks about a colour depth in bits per pixel, the
// second about the primary screen.
bool HasTrueColorDisplay(int depth);
bool HasTrueColorDisplay();

// A font whose text runs at an angle: the font with the given one's height,
// weight (bold or normal), italic, underline, strike-out, pitch and family,
// and the escapement in tenths of a degree, counter-clockwise from the
// baseline. Qt fonts carry no angle, so DrawRotatedText turns the painter.
struct TRotatedFont {
    QFont font;
    int escapement = 0;
};
TRotatedFont CreateRotatedFont(const QFont &font, int angle);
// Draws text with its baseline starting at origin, turned by the font's angle.
void DrawRotatedText(QPainter &p, const TRotatedFont &font, QPointF origin, const QString &text);

// --- small text and number helpers -------------------------------------------
QChar FirstNonBlankChar(const QString &s);
QChar LastChar(const QString &s);
inline int SmallerOf(int a, int b) { return a < b ? a : b; }
inline int LargerOf(int a, int b) { return a > b ? a : b; }
int DrawTextInRect(QPainter &p, const QString &text, const QRect &r, int flags);
void DrawTextCentered(QPainter &p, const QString &text, const QRect &r);

} // namespace vq::ec
