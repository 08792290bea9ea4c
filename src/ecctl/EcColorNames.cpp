// SPDX-License-Identifier: GPL-3.0-or-later
#include "EcColorNames.h"

#include <QCoreApplication>

#include <array>

namespace vq::ec {

namespace {

// The colours below are written as the usual 0xRRGGBB and stored as
// 0x00BBGGRR.
constexpr TColor rgb(std::uint32_t rrggbb)
{
    // The shifted values are not masked: 0x993300 passes 0x99, 0x9933 and 0x993300, so this counts
    // on rgbColor using just the low byte of each argument.
    return rgbColor(int(rrggbb >> 16), int(rrggbb >> 8), int(rrggbb));
}

// The colour 0 is only a filler here: looking up either name gives 0, the same value as Black, so
// a caller that must tell them apart has to compare names.
constexpr std::array<TEcNamedColor, 2> specialColors{{{"Default", 0}, {"Custom", 0}}};

// These names differ in places from the palette's: Lime is 0x00FF00 here but 0x99CC00 there, and
// Aqua is 0x00FFFF here but 0x33CCCC there. The two sets therefore need separate lookups.
constexpr std::array<TEcNamedColor, 16> standardColors{{
    {"Black", rgb(0x000000)},  {"Maroon", rgb(0x800000)}, {"Green", rgb(0x008000)},   {"Olive", rgb(0x808000)},
    {"Navy", rgb(0x000080)},   {"Purple", rgb(0x800080)}, {"Teal", rgb(0x008080)},    {"Gray", rgb(0x808080)},
    {"Silver", rgb(0xC0C0C0)}, {"Red", rgb(0xFF0000)},    {"Lime", rgb(0x00FF00)},    {"Yellow", rgb(0xFFFF00)},
    {"Blue", rgb(0x0000FF)},   {"Fuchsia", rgb(0xFF00FF)}, {"Aqua", rgb(0x00FFFF)},   {"White", rgb(0xFFFFFF)},
}};

// The names are stored without the cl prefix, which ColorOfName strips from its input. The table
// ends at index 24, so the palette's system entries 26 to 30 have a display name but no name from
// NameOfColor.
constexpr std::array<TEcNamedColor, 25> systemColors{{
    {"ScrollBar", sysColor(0)},
    {"Background", sysColor(1)},
    {"ActiveCaption", sysColor(2)},
    {"InactiveCaption", sysColor(3)},
    {"Menu", sysColor(4)},
    {"Window", sysColor(5)},
    {"WindowFrame", sysColor(6)},
    {"MenuText", sysColor(7)},
    {"WindowText", sysColor(8)},
    {"CaptionText", sysColor(9)},
    {"ActiveBorder", sysColor(10)},
    {"InactiveBorder", sysColor(11)},
    {"AppWorkSpace", sysColor(12)},
    {"Highlight", sysColor(13)},
    {"HighlightText", sysColor(14)},
    {"BtnFace", sysColor(15)},
    {"BtnShadow", sysColor(16)},
    {"GrayText", sysColor(17)},
    {"BtnText", sysColor(18)},
    {"InactiveCaptionText", sysColor(19)},
    {"BtnHighlight", sysColor(20)},
    {"3DDkShadow", sysColor(21)},
    {"3DLight", sysColor(22)},
    {"InfoText", sysColor(23)},
    {"InfoBk", sysColor(24)},
}};

// The picker's palette: five rows of eight colours, then the system colours.
// QT_TRANSLATE_NOOP marks the display names for translation.
constexpr std::array<TEcNamedColor, 70> paletteColors{{
    {QT_TRANSLATE_NOOP("EcColorNames", "Black"), rgb(0x000000)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Brown"), rgb(0x993300)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Olive Green"), rgb(0x333300)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Dark Green"), rgb(0x003300)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Dark Teal"), rgb(0x003366)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Dark Blue"), rgb(0x000080)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Indigo"), rgb(0x333399)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Gray-80%"), rgb(0x333333)},

    {QT_TRANSLATE_NOOP("EcColorNames", "Dark Red"), rgb(0x800000)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Orange"), rgb(0xFF6600)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Dark Yellow"), rgb(0x808000)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Green"), rgb(0x008000)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Teal"), rgb(0x008080)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Blue"), rgb(0x0000FF)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Blue-Gray"), rgb(0x666699)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Gray-50%"), rgb(0x808080)},

    {QT_TRANSLATE_NOOP("EcColorNames", "Red"), rgb(0xFF0000)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Light Orange"), rgb(0xFF9900)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Lime"), rgb(0x99CC00)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Sea Green"), rgb(0x339966)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Aqua"), rgb(0x33CCCC)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Light Blue"), rgb(0x3366FF)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Violet"), rgb(0x800080)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Gray-40%"), rgb(0x969696)},

    {QT_TRANSLATE_NOOP("EcColorNames", "Pink"), rgb(0xFF00FF)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Gold"), rgb(0xFFCC00)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Yellow"), rgb(0xFFFF00)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Bright Green"), rgb(0x00FF00)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Turquoise"), rgb(0x00FFFF)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Sky Blue"), rgb(0x00CCFF)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Plum"), rgb(0x993366)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Gray-25%"), rgb(0xC0C0C0)},

    {QT_TRANSLATE_NOOP("EcColorNames", "Rose"), rgb(0xFF99CC)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Tan"), rgb(0xFFCC99)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Light Yellow"), rgb(0xFFFF99)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Light Green"), rgb(0xCCFFCC)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Light Turquoise"), rgb(0xCCFFFF)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Pale Blue"), rgb(0x99CCFF)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Lavender"), rgb(0xCC99FF)},
    {QT_TRANSLATE_NOOP("EcColorNames", "White"), rgb(0xFFFFFF)},

    {QT_TRANSLATE_NOOP("EcColorNames", "Scroll Bar"), sysColor(0)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Background"), sysColor(1)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Active Caption"), sysColor(2)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Inactive Caption"), sysColor(3)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Menu"), sysColor(4)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Window"), sysColor(5)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Window Frame"), sysColor(6)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Menu Text"), sysColor(7)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Window Text"), sysColor(8)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Caption Text"), sysColor(9)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Active Border"), sysColor(10)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Inactive Border"), sysColor(11)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Application Workspace"), sysColor(12)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Highlight"), sysColor(13)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Highlight Text"), sysColor(14)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Button Face"), sysColor(15)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Button Shadow"), sysColor(16)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Gray Text"), sysColor(17)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Button Text"), sysColor(18)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Inactive Caption Text"), sysColor(19)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Button Highlight"), sysColor(20)},
    {QT_TRANSLATE_NOOP("EcColorNames", "3D Dark Shadow"), sysColor(21)},
    {QT_TRANSLATE_NOOP("EcColorNames", "3D Light"), sysColor(22)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Info Text"), sysColor(23)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Info Background"), sysColor(24)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Hot Light"), sysColor(26)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Gradient Active Caption"), sysColor(27)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Gradient Inactive Caption"), sysColor(28)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Menu Highlight"), sysColor(29)},
    {QT_TRANSLATE_NOOP("EcColorNames", "Menu Bar"), sysColor(30)},
}};

// The context string must match the one in the QT_TRANSLATE_NOOP marks, or no translation is found
// and the English name comes back. The lookup happens at each call, so a translator installed
// later takes effect without rebuilding the table.
QString translated(const char *name)
{
    return QCoreApplication::translate("EcColorNames", name);
}

// The table names are plain ASCII, so they can be viewed as Latin-1 and compared without building
// a QString for each entry.
bool sameName(QStringView a, const char *b)
{
    return a.compare(QLatin1StringView(b), Qt::CaseInsensitive) == 0;
}

} // namespace

// These four return views of constant tables with static lifetime: the caller owns nothing, and
// the spans stay valid while the program runs.
std::span<const TEcNamedColor> SpecialColorNames() { return specialColors; }
std::span<const TEcNamedColor> StandardColorNames() { return standardColors; }
std::span<const TEcNamedColor> SystemColorNames() { return systemColors; }
std::span<const TEcNamedColor> PaletteColorNames() { return paletteColors; }

// Searches the special, standard and system names, never the palette's display names. Case and
// surrounding spaces do not matter, so " clred " and "Red" both give 0xFF0000 in the usual
// notation.
std::optional<TColor> ColorOfName(QStringView name)
{
    name = name.trimmed();
    // A bare "cl" is left whole. Stripping the prefix hides no entry, since no name in the three
    // tables begins with those letters; a new one that did would no longer be found.
    if (name.size() > 2 && name.startsWith(u"cl", Qt::CaseInsensitive))
        name = name.mid(2);
    for (auto table : {SpecialColorNames(), StandardColorNames(), SystemColorNames()})
        for (const TEcNamedColor &c : table)
            if (sameName(name, c.name))
                return c.color;
    // An empty optional is needed because 0 is a real colour, black, and could not signal a failed
    // lookup.
    return std::nullopt;
}

// Compares stored values and does not resolve system colours: sysColor(5) is named Window whatever
// shade it currently shows. The name comes back without the cl prefix, and ColorOfName accepts it
// in that form.
QString NameOfColor(TColor color)
{
    // the special entries share colour 0 with "Black" and are not its name
    for (auto table : {StandardColorNames(), SystemColorNames()})
        for (const TEcNamedColor &c : table)
            if (c.color == color)
                return QString::fromLatin1(c.name);
    // An empty string means the colour has no name in either table, as with the palette's Orange.
    return {};
}

// Answers from the palette alone, in the user's language, so the text can differ from NameOfColor:
// 0x800000 is Maroon there and Dark Red here before translation. It is meant for showing, and
// ColorOfDisplayName turns it back into a colour.
QString DisplayNameOfColor(TColor color)
{
    for (const TEcNamedColor &c : paletteColors)
        if (c.color == color)
            return translated(c.name);
    // Empty for a colour outside the palette, so the caller has to supply its own text for it.
    return {};
}

// Unlike ColorOfName this strips no cl prefix and knows nothing of Default or Custom. "Lime" gives
// 0x99CC00 here, in the usual notation, against 0x00FF00 there.
std::optional<TColor> ColorOfDisplayName(QStringView name)
{
    name = name.trimmed();
    // The English name is accepted beside the translated one, so text written under another
    // language setting still works if it is English. Entries are tried in palette order, so if a
    // translation gives two colours the same name, the earlier one wins.
    for (const TEcNamedColor &c : paletteColors)
        if (sameName(name, c.name) || name.compare(translated(c.name), Qt::CaseInsensitive) == 0)
            return c.color;
    return std::nullopt;
}

} // namespace vq::ec
