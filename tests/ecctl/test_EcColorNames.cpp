// SPDX-License-Identifier: GPL-3.0-or-later
// The named colour tables and their lookups: sizes and order, the values a
// picker shows, and the names that share one colour.
#include "EcColorNames.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace vq::ec;
using namespace Qt::StringLiterals;

namespace {

// Pins each table's size together with its first and last entries, so an entry added, dropped or
// moved shows up here. The sizes are asserted rather than expected, because the fixed indexes that
// follow would read past the end of a shorter table.
TEST(EcColorNames, TablesHoldTheirEntriesInOrder)
{
    ASSERT_EQ(SpecialColorNames().size(), 2u);
    EXPECT_STREQ(SpecialColorNames()[0].name, "Default");
    EXPECT_STREQ(SpecialColorNames()[1].name, "Custom");
    for (const TEcNamedColor &c : SpecialColorNames())
        EXPECT_EQ(c.color, 0u) << c.name;

    ASSERT_EQ(StandardColorNames().size(), 16u);
    EXPECT_STREQ(StandardColorNames().front().name, "Black");
    EXPECT_STREQ(StandardColorNames().back().name, "White");

    // the system colours are named after their index, 0 to 24
    ASSERT_EQ(SystemColorNames().size(), 25u);
    for (std::size_t i = 0; i < SystemColorNames().size(); ++i)
        EXPECT_EQ(SystemColorNames()[i].color, sysColor(int(i))) << SystemColorNames()[i].name;
    EXPECT_STREQ(SystemColorNames().front().name, "ScrollBar");
    EXPECT_STREQ(SystemColorNames()[15].name, "BtnFace");
    EXPECT_STREQ(SystemColorNames().back().name, "InfoBk");

    // forty palette colours, then thirty system colours skipping index 25
    const auto palette = PaletteColorNames();
    ASSERT_EQ(palette.size(), 70u);
    // A set drops duplicates, so a size of 40 after forty inserts proves that the palette colours
    // differ from one another. DisplayNameOfColor could not give a single answer for a value
    // listed twice.
    QSet<TColor> colours;
    for (std::size_t i = 0; i < 40; ++i) {
        EXPECT_FALSE(isSysColor(palette[i].color)) << palette[i].name;
        colours.insert(palette[i].color);
    }
    EXPECT_EQ(colours.size(), 40) << "a palette colour twice";
    QList<int> indexes;
    for (std::size_t i = 40; i < 70; ++i) {
        ASSERT_TRUE(isSysColor(palette[i].color)) << palette[i].name;
        // The low byte of a system colour is its index. Collecting the bytes in table order checks
        // both which indexes are present and their sequence.
        indexes.append(int(palette[i].color & 0xFF));
    }
    QList<int> expected;
    for (int i = 0; i <= 30; ++i)
        if (i != 25)
            expected.append(i);
    EXPECT_EQ(indexes, expected);
    // Position and index part company after the gap: entry 40 is index 0, entry 64 is index 24,
    // entry 65 is index 26 and entry 69 is index 30.
    EXPECT_STREQ(palette[40].name, "Scroll Bar");
    EXPECT_STREQ(palette[69].name, "Menu Bar");
}

TEST(EcColorNames, ValuesAreStoredBlueGreenRed)
{
    // Red sits in the lowest byte. Brown, 0x003399, is therefore red 0x99, green 0x33, blue 0x00,
    // and Navy, 0x800000, has only its blue byte set.
    struct Case {
        const char *name;
        TColor color;
    };
    // display names of the palette with their stored values
    const Case palette[] = {
        {"Black", 0x000000}, {"Brown", 0x003399},    {"Olive Green", 0x003333},
        {"Lavender", 0xFF99CC}, {"White", 0xFFFFFF}, {"Orange", 0x0066FF},
    };
    for (const Case &c : palette) {
        // Each pair is looked up both ways, so a name and its value have to lead back to one
        // another.
        EXPECT_EQ(ColorOfDisplayName(QString::fromLatin1(c.name)), std::optional<TColor>(c.color)) << c.name;
        EXPECT_EQ(DisplayNameOfColor(c.color), QLatin1StringView(c.name)) << c.name;
    }
    EXPECT_EQ(PaletteColorNames()[1].color, TColor(0x003399));
    EXPECT_EQ(PaletteColorNames()[38].color, TColor(0xFF99CC));

    const Case standard[] = {
        {"Maroon", 0x000080}, {"Navy", 0x800000},    {"Olive", 0x008080}, {"Silver", 0xC0C0C0},
        {"Red", 0x0000FF},    {"Blue", 0xFF0000},    {"Aqua", 0xFFFF00},  {"Fuchsia", 0xFF00FF},
        {"BtnFace", clBtnFace}, {"InfoBk", clInfoBk}, {"Window", clWindow},
    };
    for (const Case &c : standard) {
        EXPECT_EQ(ColorOfName(QString::fromLatin1(c.name)), std::optional<TColor>(c.color)) << c.name;
        EXPECT_EQ(NameOfColor(c.color), QLatin1StringView(c.name)) << c.name;
    }
}

TEST(EcColorNames, LookupsIgnoreCaseAndTellUnknownNames)
{
    // A leading "cl" is optional, surrounding blanks are ignored and case does not matter.
    EXPECT_EQ(ColorOfName(u"clBtnFace"), std::optional<TColor>(clBtnFace));
    EXPECT_EQ(ColorOfName(u" teal "), std::optional<TColor>(0x808000));
    EXPECT_EQ(ColorOfName(u"3ddkshadow"), std::optional<TColor>(cl3DDkShadow));
    // Zero is a real answer here, which is why the lookup returns an optional: nullopt alone means
    // an unknown name.
    EXPECT_EQ(ColorOfName(u"custom"), std::optional<TColor>(0));
    EXPECT_EQ(ColorOfName(u"Scroll Bar"), std::nullopt); // a display name, not a colour name
    EXPECT_EQ(ColorOfName(u""), std::nullopt);
    // The prefix with nothing after it names no colour.
    EXPECT_EQ(ColorOfName(u"cl"), std::nullopt);

    EXPECT_EQ(ColorOfDisplayName(u"menu bar"), std::optional<TColor>(sysColor(30)));
    EXPECT_EQ(ColorOfDisplayName(u"Gray-25%"), std::optional<TColor>(0xC0C0C0));
    EXPECT_EQ(ColorOfDisplayName(u"Maroon"), std::nullopt); // not in the palette

    // colour 0 is black, not one of the picker's special entries
    EXPECT_EQ(NameOfColor(0), u"Black"_s);
    EXPECT_EQ(NameOfColor(0x123456), QString());
    EXPECT_EQ(NameOfColor(clNone), QString());
    // index 25 has no colour of its own
    EXPECT_EQ(DisplayNameOfColor(sysColor(25)), QString());
    EXPECT_EQ(DisplayNameOfColor(sysColor(26)), u"Hot Light"_s);
}

} // namespace
