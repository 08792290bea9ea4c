// SPDX-License-Identifier: GPL-3.0-or-later
#include "EcCommon.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QScreen>

#include <array>
#include <cmath>
#include <cstdlib>

namespace vq::ec {

namespace {

// The classic values of the platform colour indexes 0 to 30, for the
// indexes the application palette has no role for.
constexpr std::array<TColor, 31> classicColors = {
    rgbColor(212, 208, 200), rgbColor(58, 110, 165), rgbColor(10, 36, 106),   rgbColor(128, 128, 128),
    rgbColor(212, 208, 200), rgbColor(255, 255, 255), rgbColor(0, 0, 0),       rgbColor(0, 0, 0),
    rgbColor(0, 0, 0),       rgbColor(255, 255, 255), rgbColor(212, 208, 200), rgbColor(212, 208, 200),
    rgbColor(128, 128, 128), rgbColor(10, 36, 106),   rgbColor(255, 255, 255), rgbColor(212, 208, 200),
    rgbColor(128, 128, 128), rgbColor(128, 128, 128), rgbColor(0, 0, 0),       rgbColor(212, 208, 200),
    rgbColor(255, 255, 255), rgbColor(64, 64, 64),    rgbColor(212, 208, 200), rgbColor(0, 0, 0),
    rgbColor(255, 255, 225), rgbColor(181, 181, 181), rgbColor(0, 0, 128),     rgbColor(166, 202, 240),
    rgbColor(192, 192, 192), rgbColor(49, 106, 197),  rgbColor(236, 233, 216)};

// Tells through its result whether the application palette has a role for this system colour
// index; on false, out is left untouched and ColorToRGB goes on to the classic table.
bool paletteColor(int index, QColor &out)
{
    // Without a GUI application object, such as in a console tool, the palette is not consulted
    // and the classic values serve instead.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    const QPalette pal = QGuiApplication::palette();
    switch (index) {
    case 4: out = pal.color(QPalette::Window); return true;
    case 5: out = pal.color(QPalette::Base); return true;
    case 7: out = pal.color(QPalette::WindowText); return true;
    case 8: out = pal.color(QPalette::Text); return true;
    case 13: out = pal.color(QPalette::Highlight); return true;
    case 14: out = pal.color(QPalette::HighlightedText); return true;
    case 15: out = pal.color(QPalette::Button); return true;
    case 16: out = pal.color(QPalette::Dark); return true;
    case 17: out = pal.color(QPalette::Disabled, QPalette::Text); return true;
    case 18: out = pal.color(QPalette::ButtonText); return true;
    case 20: out = pal.color(QPalette::Light); return true;
    case 21: out = pal.color(QPalette::Shadow); return true;
    case 22: out = pal.color(QPalette::Midlight); return true;
    case 23: out = pal.color(QPalette::ToolTipText); return true;
    case 24: out = pal.color(QPalette::ToolTipBase); return true;
    default: return false;
    }
}

// One value for the whole process. It indexes schemes without a further check, so it has to stay
// within 0 to 2; SetCurrentXPScheme sees to that.
int xpScheme = 0;

double roundHalfEven(double v) { return std::nearbyint(v); }

} // namespace

TColor ColorToRGB(TColor c)
{
    // clNone has 0x1F in its top byte, so it counts as a plain colour here and comes out as
    // 0xFFFFFF, white. Callers that mean "do not draw" must test for clNone before resolving.
    if (!isSysColor(c))
        return c & 0x00FFFFFFu;
    const int index = int(c & 0xFF);
    QColor q;
    if (paletteColor(index, q))
        return rgbColor(q.red(), q.green(), q.blue());
    // Reached when the palette has no role for the index: system colour 2 gives rgb(10, 36, 106).
    // Indexes above 30 fall through to black.
    if (index >= 0 && index < int(classicColors.size()))
        return classicColors[size_t(index)];
    return clBlack;
}

// A system colour is resolved at the moment of the call, so the QColor does not follow a later
// palette change.
QColor toQColor(TColor c)
{
    const TColor rgb = ColorToRGB(c);
    return QColor(redOf(rgb), greenOf(rgb), blueOf(rgb));
}

// The alpha value is dropped, and the result is a plain colour even if the QColor once came from a
// system colour.
TColor fromQColor(const QColor &c) { return rgbColor(c.red(), c.green(), c.blue()); }

// Works on the resolved colour. Pure blue has l = 0.5, s = 1 and h = 4 / 6, which gives hue 160,
// saturation 240, luminance 120.
void SplitColorHsl(TColor c, std::uint8_t &hue, std::uint8_t &saturation, std::uint8_t &luminance)
{
    const TColor rgb = ColorToRGB(c);
    const double r = redOf(rgb) / 255.0, g = greenOf(rgb) / 255.0, b = blueOf(rgb) / 255.0;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const double l = (mx + mn) / 2;
    double h = 0, s = 0;
    // Greys skip this block and keep hue 0 and saturation 0; for them d is 0 and the divisions
    // below would fail.
    if (mx != mn) {
        const double d = mx - mn;
        s = l < 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
        if (r == mx)
            h = (g - b) / d;
        else if (g == mx)
            h = 2 + (b - r) / d;
        else
            h = 4 + (r - g) / d;
        h /= 6;
        // Reds leaning towards blue come out negative and wrap round: rgb(255, 0, 128) has h of
        // about -0.084, becomes 0.916 and ends as hue 220.
        if (h < 0)
            h += 1;
    }
    hue = std::uint8_t(roundHalfEven(h * 240));
    saturation = std::uint8_t(roundHalfEven(s * 240));
    luminance = std::uint8_t(roundHalfEven(l * 240));
}

TColor JoinColorHsl(std::uint8_t hue, std::uint8_t saturation, std::uint8_t luminance)
{
    // Hue is divided by 239, so hue 160 is not quite pure blue; stored
    // colours depend on that.
    const double h = hue / 239.0, s = saturation / 240.0, l = luminance / 240.0;
    const double v = l < 0.5 ? l * (1 + s) : l + s - l * s;
    // Happens only for luminance 0, and keeps the division by v below from dividing by zero.
    if (v <= 0)
        return clBlack;
    const double m = 2 * l - v;
    const double sv = (v - m) / v;
    const double h6 = h * 6;
    // Hues of 239 and more give sextant 6, which the default case treats as red like sextant 0.
    // Hue 160 gives h6 = 4.017, so sextant 4 with a small fraction: at full saturation and
    // luminance 120 the result is rgb(4, 0, 255).
    const int sextant = int(h6);
    const double fract = h6 - sextant;
    const double vsf = v * sv * fract;
    const double mid1 = m + vsf, mid2 = v - vsf;
    double r, g, b;
    switch (sextant) {
    case 1: r = mid2; g = v; b = m; break;
    case 2: r = m; g = v; b = mid1; break;
    case 3: r = m; g = mid2; b = v; break;
    case 4: r = mid1; g = m; b = v; break;
    case 5: r = v; g = m; b = mid2; break;
    default: r = v; g = mid1; b = m; break;
    }
    // Luminance above 240 makes l exceed 1. Without the cap a grey of luminance 255 would reach
    // 271, and rgbColor keeps only the low byte, 15, turning it nearly black.
    auto byte = [](double x) { return int(roundHalfEven(std::min(x, 1.0) * 255)); };
    return rgbColor(byte(r), byte(g), byte(b));
}

// The amount counts in steps of the 0..240 scale and stops at 0. White has luminance 240, so an
// amount of 10 leaves 230 and gives rgb(244, 244, 244). A system colour comes back as a plain one.
TColor DarkenByLum(TColor c, std::uint8_t amount)
{
    std::uint8_t h, s, l;
    SplitColorHsl(c, h, s, l);
    return JoinColorHsl(h, s, std::uint8_t(std::max(0, int(l) - amount)));
}

TColor LightenByLum(TColor c, std::uint8_t amount)
{
    std::uint8_t h, s, l;
    SplitColorHsl(c, h, s, l);
    // Capped at 255, not 240: shades above 240 come out brighter, up to white.
    return JoinColorHsl(h, s, std::uint8_t(std::min(255, int(l) + amount)));
}

// Negative amounts darken, positive ones lighten. Only the low eight bits of the size count, so
// the useful range is -255 to 255. Zero returns c as it is, which keeps a system colour
// unresolved, whereas the other two paths return a plain colour.
TColor ShiftLum(TColor c, int amount)
{
    if (amount < 0)
        return DarkenByLum(c, std::uint8_t(std::abs(amount) & 0xFF));
    if (amount == 0)
        return c;
    return LightenByLum(c, std::uint8_t(amount & 0xFF));
}

// Both limits are exclusive and saturation plays no part. A grey enters the comparison with hue 0.
bool ColorsNear(TColor a, TColor b)
{
    std::uint8_t ha, sa, la, hb, sb, lb;
    SplitColorHsl(a, ha, sa, la);
    SplitColorHsl(b, hb, sb, lb);
    return std::abs(int(ha) - int(hb)) < 20 && std::abs(int(la) - int(lb)) < 60;
}

bool ThemeServicesActive() { return false; }

TColor ThemeElementColor(int kind)
{
    if (!ThemeServicesActive())
        return clBtnFace;
    return kind >= 0 && kind <= 7 ? clBtnShadow : clWhite;
}

int DetectXPScheme(const QString &colorName)
{
    const QString name = colorName.toUpper();
    if (name == QLatin1String("HOMESTEAD"))
        return 1;
    if (name == QLatin1String("METALLIC"))
        return 2;
    return 0;
}

int CurrentXPScheme() { return xpScheme; }
// A scheme number outside 0 to 2 selects 0, which keeps the index into schemes valid.
void SetCurrentXPScheme(int scheme) { xpScheme = (scheme >= 0 && scheme <= 2) ? scheme : 0; }

namespace {
struct SchemeColors {
    TColor fill1, fill2, frame;
};
// Indexed by the numbers DetectXPScheme returns. The values are in TColor order, blue first:
// 0xFFEFE3 is red 0xE3, green 0xEF, blue 0xFF.
constexpr std::array<SchemeColors, 3> schemes = {{{0xFFEFE3, 0xEABB99, 0xBF7F57},
                                                  {0xEDFFFF, 0x92C7B8, 0x77A17F},
                                                  {0xFFF9F9, 0xD0BCBD, 0xB19F9F}}};
} // namespace

void SchemeFillColors(TEcGradientColorStyle style, TColor &color1, TColor &color2)
{
    if (style == gcsMSOffice && ThemeServicesActive()) {
        color1 = schemes[size_t(xpScheme)].fill1;
        color2 = schemes[size_t(xpScheme)].fill2;
        return;
    }
    // clWindow is handed out unresolved and follows the palette when drawn, while color2 is
    // computed from the button face now and stays fixed.
    color1 = clWindow;
    color2 = DarkenByLum(clBtnFace, 10);
}

TColor SchemeFrameColor(TEcGradientColorStyle style)
{
    if (style == gcsMSOffice && ThemeServicesActive())
        return schemes[size_t(xpScheme)].frame;
    return LightenByLum(clBtnShadow, 30);
}

bool WindowsLevelAtLeast(int level, const TPlatformVersion &v)
{
    const int mj = v.major, mn = v.minor;
    switch (level) {
    case 0: return mj >= 4;
    case 1: return v.nt && mj > 3;
    case 2: return mj >= 4 && mn >= 10;
    case 3: return (mj >= 4 && mn >= 90) || mj > 4;
    case 4: return v.nt && mj > 4;
    // Version 5.0 fails this level; 5.1 and 6.0 pass.
    case 5: return v.nt && ((mj == 5 && mn > 0) || mj > 5);
    case 6: return v.nt && ((mj > 4 && mn > 1) || mj > 5);
    case 7: return v.nt && mj > 5;
    case 8: return v.nt && mj > 5 && mn > 0;
    default: return false;
    }
}

// Tests the default values of TPlatformVersion, NT 6.1, so the answer for a level does not depend
// on the host system.
bool WindowsLevelAtLeast(int level) { return WindowsLevelAtLeast(level, TPlatformVersion{}); }

bool HasTrueColorDisplay(int depth) { return depth > 8; }

bool HasTrueColorDisplay()
{
    // Without a GUI application or a screen the answer is false.
    const QScreen *screen = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
                                ? QGuiApplication::primaryScreen()
                                : nullptr;
    return screen && HasTrueColorDisplay(screen->depth());
}

TRotatedFont CreateRotatedFont(const QFont &font, int angle)
{
    // Starts from the family alone, so attributes not copied below, such as stretch or letter
    // spacing, are left behind.
    QFont f(font.family());
    if (font.pixelSize() > 0)
        f.setPixelSize(font.pixelSize());
    else
        f.setPointSizeF(font.pointSizeF());
    // Reduces the weight to two steps: a demi-bold font reports bold() and becomes Bold, a medium
    // one becomes Normal.
    f.setWeight(font.bold() ? QFont::Bold : QFont::Normal);
    f.setItalic(font.italic());
    f.setUnderline(font.underline());
    f.setStrikeOut(font.strikeOut());
    f.setFixedPitch(font.fixedPitch());
    if (font.fixedPitch())
        f.setStyleHint(QFont::TypeWriter);
    // The angle comes in whole degrees: 45 is stored as 450, and DrawRotatedText divides by 10
    // again.
    return {f, angle * 10};
}

void DrawRotatedText(QPainter &p, const TRotatedFont &font, QPointF origin, const QString &text)
{
    p.save();
    p.setFont(font.font);
    // Moving before turning makes origin the pivot; the text then starts at (0, 0) of the turned
    // system.
    p.translate(origin);
    // counter-clockwise on screen, where y grows downwards
    p.rotate(-font.escapement / 10.0);
    p.drawText(QPointF(0, 0), text);
    p.restore();
}

// Only the space character counts as blank, so a leading tab is returned. An empty or all-blank
// string gives the null character.
QChar FirstNonBlankChar(const QString &s)
{
    for (QChar c : s)
        if (c != QLatin1Char(' '))
            return c;
    return QChar(0);
}

QChar LastChar(const QString &s) { return s.isEmpty() ? QChar(0) : s.back(); }

// Returns the height the whole text needs under these flags, which can be more than the height of
// r.
int DrawTextInRect(QPainter &p, const QString &text, const QRect &r, int flags)
{
    QRect bound;
    p.drawText(r, flags, text, &bound);
    return bound.height();
}

void DrawTextCentered(QPainter &p, const QString &text, const QRect &r)
{
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, text);
}

} // namespace vq::ec
