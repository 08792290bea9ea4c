// SPDX-License-Identifier: GPL-3.0-or-later
#include "TreeTextWidths.h"

#include "TreeView.h"

#include <QFontMetrics>

#include <cmath>

namespace vq {

namespace {

// Characters that fonts set at their own advance whatever stands beside them:
// digits, the space, CJK symbols and punctuation without the tone marks
// (U+302A..U+302F sit on the character before), ideographs, full-width forms
// and half-width CJK punctuation, full-width signs. Half-width kana and
// Hangul are shaped: their width depends on their neighbours.
bool unkerned(char16_t u)
{
    return (u >= u'0' && u <= u'9') || u == u' ' || (u >= 0x3000 && u <= 0x3029) || (u >= 0x3030 && u <= 0x303F)
           || (u >= 0x3400 && u <= 0x4DBF) || (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xFF01 && u <= 0xFF65)
           || (u >= 0xFFE0 && u <= 0xFFE6);
}

// Letter and word spacing and stretching are added by shaping, not by the
// glyphs' own advances.
bool plainFont(const QFont &font)
{
    const bool unspaced = font.letterSpacing() == 0
                          || (font.letterSpacingType() == QFont::PercentageSpacing && font.letterSpacing() == 100);
    const int stretch = font.stretch();
    return unspaced && font.wordSpacing() == 0 && (stretch == QFont::AnyStretch || stretch == QFont::Unstretched);
}

} // namespace

void TTextWidths::Use(const QFont &font)
{
    if (FFont && *FFont == font)
        return;
    FFont = font;
    FMetrics.emplace(font);
    FPlainFont = plainFont(font);
    for (auto &page : FPages)
        page.reset();
}

bool TTextWidths::PlainAdvance(QChar c, double &advance)
{
    const char16_t u = c.unicode();
    if (!FPlainFont || !unkerned(u))
        return false;
    auto &page = FPages[u >> 8];
    if (!page) {
        page = std::make_unique<std::array<float, 256>>();
        page->fill(-1);
    }
    float &entry = (*page)[u & 0xFF];
    if (entry < 0)
        entry = float(FMetrics->horizontalAdvance(c));
    advance = entry;
    return true;
}

int TTextWidths::Width(const QFont &font, const QString &text)
{
    Use(font);
    double width = 0;
    for (const QChar c : text) {
        double advance = 0;
        if (!PlainAdvance(c, advance))
            return QFontMetrics(font).horizontalAdvance(text);
        width += advance;
    }
    // Rounded once, as the shaped width is.
    return int(std::lround(width));
}

QString TTextWidths::Ellipsize(const QFont &font, const QString &text, int width, int ellipsisWidth)
{
    Use(font);
    if (ellipsisWidth == 0)
        ellipsisWidth = QFontMetrics(font).horizontalAdvance(QStringLiteral("..."));
    if (text.isEmpty() || width <= 0 || width <= ellipsisWidth)
        return {};
    // As the binary search of EllipsizeText: at most all but the last
    // character stay.
    double prefix = 0;
    qsizetype fits = 0;
    for (; fits < text.size() - 1; ++fits) {
        double advance = 0;
        if (!PlainAdvance(text[fits], advance))
            return treegeom::EllipsizeText(QFontMetrics(font), text, width, ellipsisWidth);
        prefix += advance;
        if (ellipsisWidth + std::lround(prefix) > width)
            break;
    }
    return text.left(fits) + QStringLiteral("...");
}

} // namespace vq
