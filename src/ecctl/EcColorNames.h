// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The named colours a colour picker offers: the two special entries, the
// sixteen standard colours, the twenty-five system colours by index and the
// seventy colours of the picker's palette with their display names. Data
// only; no control of the library reads them.

#include "EcCommon.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <span>

namespace vq::ec {

struct TEcNamedColor {
    const char *name; // untranslated; for the palette a display name
    TColor color;
};

// "Default" and "Custom", both colour 0: the picker's own entries.
std::span<const TEcNamedColor> SpecialColorNames();
// "Black", "Maroon", … "White" with their usual RGB values.
std::span<const TEcNamedColor> StandardColorNames();
// "ScrollBar" (system colour 0) … "InfoBk" (system colour 24), in index order.
std::span<const TEcNamedColor> SystemColorNames();
// Forty palette colours ("Black", "Brown", … "Lavender", "White") followed
// by thirty system colours ("Scroll Bar" … "Menu Bar": indexes 0 to 24 and
// 26 to 30; index 25 has no colour).
std::span<const TEcNamedColor> PaletteColorNames();

// The colour of a name of the special, standard or system tables, ignoring
// letter case; an optional "cl" prefix is accepted ("clBtnFace").
std::optional<TColor> ColorOfName(QStringView name);
// The standard or system name of a colour; empty when it has none.
// Colour 0 is "Black", not one of the special entries.
QString NameOfColor(TColor color);

// The palette's display name of a colour, translated (context "EcColorNames");
// empty when the palette lacks it.
QString DisplayNameOfColor(TColor color);
// The colour of a palette display name (the untranslated or the translated
// text, ignoring letter case).
std::optional<TColor> ColorOfDisplayName(QStringView name);

} // namespace vq::ec
