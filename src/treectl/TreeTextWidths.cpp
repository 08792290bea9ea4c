// SPDX-License-Identifier: GPL-3.0-or-later
#include "TreeTextWidths.h"

#include "TreeView.h"

#include <QFontMetrics>
#include <QTextLine>

#include <algorithm>
#include <cmath>
#include <limits>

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

// Whether the caret positions of a left-to-right layout of text are the
// widths of its prefixes: not for right-to-left scripts (their prefixes run
// the other way), nor for controls, tabs and line or paragraph separators,
// which QFontMetrics measures in its own way.
bool layoutServes(const QString &text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029)
            return false;
        if (u < 0x0590)
            continue;
        char32_t code = u;
        if (QChar::isHighSurrogate(u) && i + 1 < n && text[i + 1].isLowSurrogate())
            code = QChar::surrogateToUcs4(u, text[++i].unicode());
        switch (QChar::direction(code)) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirRLI:
        case QChar::DirFSI:
            return false;
        default:
            break;
        }
    }
    return true;
}

} // namespace

struct TTextWidths::TFontTable
{
    explicit TFontTable(const QFont &font) : Font(font), Metrics(font), Plain(plainFont(font)) {}

    QFont Font;
    QFontMetricsF Metrics;
    // False when the font spaces or stretches what it sets: nothing is summed.
    bool Plain;
    // The width of "..."; negative: not measured yet.
    int Dots = -1;
    // Advances by the character's high byte, then its low byte; negative:
    // not measured yet.
    std::array<std::unique_ptr<std::array<float, 256>>, 256> Pages;
};

TTextWidths::TTextWidths()
{
    // Kept laid out until the next text: its caret positions are asked after
    // endLayout.
    FLayout.setCacheEnabled(true);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    FLayout.setTextOption(option);
}

TTextWidths::~TTextWidths() = default;

TTextWidths::TFontTable &TTextWidths::Use(const QFont &font)
{
    auto found = std::find_if(FTables.begin(), FTables.end(),
                              [&](const std::unique_ptr<TFontTable> &t) { return t && t->Font == font; });
    if (found == FTables.end()) {
        // The table used longest ago makes room.
        found = FTables.end() - 1;
        *found = std::make_unique<TFontTable>(font);
    }
    std::rotate(FTables.begin(), found, found + 1);
    return *FTables.front();
}

double TTextWidths::Advance(TFontTable &table, QChar c)
{
    const char16_t u = c.unicode();
    auto &page = table.Pages[u >> 8];
    if (!page) {
        page = std::make_unique<std::array<float, 256>>();
        page->fill(-1);
    }
    float &entry = (*page)[u & 0xFF];
    if (entry < 0)
        entry = float(table.Metrics.horizontalAdvance(c));
    return entry;
}

bool TTextWidths::PlainAdvance(TFontTable &table, QChar c, double &advance)
{
    if (!table.Plain || !unkerned(c.unicode()))
        return false;
    advance = Advance(table, c);
    return true;
}

bool TTextWidths::MayReach(TFontTable &table, const QString &text, qsizetype from, double width, int room)
{
    // Kerning and ligatures narrow a text, joining scripts may widen it:
    // an eighth and a few pixels of slack.
    for (qsizetype i = from; i < text.size(); ++i) {
        width += Advance(table, text[i]);
        if (width * 9 / 8 + 4 >= room)
            return true;
    }
    return false;
}

bool TTextWidths::IsShaped(const QFont &font, const QString &text) const
{
    return FShaped && FShapedText == text && FShapedFont == font;
}

bool TTextWidths::Shape(const QFont &font, const QString &text)
{
    if (IsShaped(font, text))
        return FShapedPlain;
    FShaped = true;
    FShapedFont = font;
    FShapedText = text;
    FShapedPlain = layoutServes(text);
    if (FShapedPlain) {
        FLayout.setFont(font);
        FLayout.setText(text);
        FLayout.beginLayout();
        QTextLine line = FLayout.createLine();
        line.setLineWidth(std::numeric_limits<int>::max() / 256);
        FLayout.endLayout();
    }
    return FShapedPlain;
}

double TTextWidths::PrefixWidth(int length) const
{
    return FLayout.lineAt(0).cursorToX(length);
}

int TTextWidths::Width(const QFont &font, const QString &text, int room)
{
    TFontTable &table = Use(font);
    const qsizetype length = text.size();
    double width = 0;
    qsizetype summed = 0;
    for (double advance = 0; summed < length && PlainAdvance(table, text[summed], advance); ++summed)
        width += advance;
    // Rounded once, as the shaped width is.
    if (summed == length)
        return int(std::lround(width));
    // A text that may be cut is laid out now, for the cut; one that surely
    // fits is measured by QFontMetrics, which lays out no lines.
    const bool mayBeCut = room >= 0 && MayReach(table, text, summed, width, room);
    if ((mayBeCut || IsShaped(font, text)) && Shape(font, text))
        return int(std::lround(PrefixWidth(int(length))));
    return QFontMetrics(font).horizontalAdvance(text);
}

QString TTextWidths::Ellipsize(const QFont &font, const QString &text, int width, int ellipsisWidth)
{
    TFontTable &table = Use(font);
    if (ellipsisWidth == 0) {
        if (table.Dots < 0)
            table.Dots = QFontMetrics(font).horizontalAdvance(QStringLiteral("..."));
        ellipsisWidth = table.Dots;
    }
    if (text.isEmpty() || width <= 0 || width <= ellipsisWidth)
        return {};
    const int last = int(text.size()) - 1;
    // At most all but the last character stay.
    double prefix = 0;
    int fits = 0;
    for (; fits < last; ++fits) {
        double advance = 0;
        if (!PlainAdvance(table, text[fits], advance))
            break;
        prefix += advance;
        if (ellipsisWidth + std::lround(prefix) > width)
            return text.left(fits) + QStringLiteral("...");
    }
    if (fits == last)
        return text.left(fits) + QStringLiteral("...");
    if (!Shape(font, text))
        return treegeom::EllipsizeText(QFontMetrics(font), text, width, ellipsisWidth);
    // The longest prefix that fits, from the caret positions of the one layout.
    int lo = 0, hi = last;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (ellipsisWidth + std::lround(PrefixWidth(mid)) > width)
            hi = mid - 1;
        else
            lo = mid;
    }
    // Inside the last character (a surrogate pair, a base and its marks):
    // the whole character goes.
    if (!FLayout.isValidCursorPosition(lo))
        lo = FLayout.previousCursorPosition(lo);
    return text.left(lo) + QStringLiteral("...");
}

} // namespace vq
