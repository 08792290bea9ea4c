// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QString>
#include <QTextLayout>

#include <array>
#include <memory>

class QPainter;
class QRect;

namespace vq {

// Widths of texts, as QFontMetrics measures them, and their "..." shortening,
// with as little shaping as a text allows:
// - texts that only hold characters no font kerns (CJK ideographs and
//   punctuation, full-width forms, digits and the space) are summed from a
//   table of per-character advances, one table for each of the last few
//   fonts (the tree's own and those a paint handler sets);
// - any other text is shaped once: a painted cell's text is laid out, and
//   its width, the widths of its prefixes (where it may be cut) and its
//   drawing come from that one layout, kept until another text is laid out,
//   so measuring a cell, cutting it and drawing it shape its text once; a
//   text measured outside painting is measured by QFontMetrics, which lays
//   out no lines.
// Fonts with letter or word spacing or stretch are always shaped.
class TTextWidths
{
public:
    TTextWidths();
    ~TTextWidths();
    TTextWidths(const TTextWidths &) = delete;
    TTextWidths &operator=(const TTextWidths &) = delete;

    // The width of text in font. room: the width the text is cut to when it
    // is wider (a cell being painted: its text is laid out for the cut and
    // the drawing), negative when it is not cut.
    int Width(const QFont &font, const QString &text, int room = -1);
    // The longest prefix of text followed by "..." that fits width, or
    // empty when not even the dots fit; ellipsisWidth 0 measures the dots.
    // A prefix is measured as it stands in the shaped text, ends between
    // characters (never inside a surrogate pair or before a combining mark)
    // and leaves out at least the last character.
    QString Ellipsize(const QFont &font, const QString &text, int width, int ellipsisWidth);
    // Draws into r what p.drawText(r, flags, shown) draws, where shown is
    // text itself (kept < 0) or its first `kept` characters followed by
    // "...", from the layout Width or Ellipsize made of text in the painter's
    // font: the kept characters' glyphs as they stand in it, then the dots,
    // laid out once per font, where they follow the last kept character.
    // False, drawing nothing, when there is no such layout or drawText would
    // do more than the layout holds: flags other than one vertically centred
    // line, right-to-left painting, a device of another resolution, no pen,
    // a cut text in an underlined, overlined or struck-out font.
    bool Draw(QPainter &p, const QRect &r, int flags, const QString &text, qsizetype kept = -1);

private:
    struct TFontTable;
    TFontTable &Use(const QFont &font);
    // The advance of c set on its own.
    static double Advance(TFontTable &table, QChar c);
    // The advance of a character no font kerns; false for any other.
    static bool PlainAdvance(TFontTable &table, QChar c, double &advance);
    // The "..." laid out once in the table's font.
    static void ShapeDots(TFontTable &table);
    // How much wider the character (or surrogate pair) c is before "..."
    // than before next, by the kerning of each pair.
    static double DotsKerning(TFontTable &table, QStringView c, QStringView next);
    bool IsShaped(const QFont &font, const QString &text) const;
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
