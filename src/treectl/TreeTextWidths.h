// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QString>
#include <QTextLayout>

#include <array>
#include <memory>

namespace vq {

// Widths of texts, as QFontMetrics measures them, and their "..." shortening,
// with as little shaping as a text allows:
// - texts that only hold characters no font kerns (CJK ideographs and
//   punctuation, full-width forms, digits and the space) are summed from a
//   table of per-character advances, one table for each of the last few
//   fonts (the tree's own and those a paint handler sets);
// - any other text is shaped once: its width and the widths of its prefixes
//   (where the text may be cut) come from that one layout, which is kept
//   until another text is shaped, so measuring a cell and cutting it shape
//   its text once.
// Fonts with letter or word spacing or stretch are always shaped.
class TTextWidths
{
public:
    TTextWidths();
    ~TTextWidths();
    TTextWidths(const TTextWidths &) = delete;
    TTextWidths &operator=(const TTextWidths &) = delete;

    // The width of text in font.
    int Width(const QFont &font, const QString &text);
    // The longest prefix of text followed by "..." that fits width, or
    // empty when not even the dots fit; ellipsisWidth 0 measures the dots.
    // A prefix is measured as it stands in the shaped text, ends between
    // characters (never inside a surrogate pair or before a combining mark)
    // and leaves out at least the last character.
    QString Ellipsize(const QFont &font, const QString &text, int width, int ellipsisWidth);

private:
    struct TFontTable;
    TFontTable &Use(const QFont &font);
    // The advance of a character no font kerns; false for any other.
    static bool PlainAdvance(TFontTable &table, QChar c, double &advance);
    // Lays text out in font unless it is the text laid out last; false when
    // the text holds characters the layout's positions do not serve
    // (right-to-left scripts, controls, line and paragraph separators),
    // which are measured by QFontMetrics instead.
    bool Shape(const QFont &font, const QString &text);
    // The x of the end of the first `length` characters of the shaped text
    // (the next character boundary when `length` falls inside a character).
    double PrefixWidth(int length) const;

    // The tables of the last fonts used, the latest first.
    static constexpr int FontTables = 4;
    std::array<std::unique_ptr<TFontTable>, FontTables> FTables;

    // The text shaped last, in its font.
    QTextLayout FLayout;
    QFont FShapedFont;
    QString FShapedText;
    bool FShaped = false;
    bool FShapedPlain = false; // its layout serves (see Shape)
};

} // namespace vq
