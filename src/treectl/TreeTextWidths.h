// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QString>

#include <array>
#include <memory>
#include <optional>

namespace vq {

// Widths of texts in one font, as QFontMetrics measures them, but without
// shaping the texts that only hold characters no font kerns (CJK ideographs
// and punctuation, full-width forms, digits and the space): their widths are
// sums of per-character advances kept in a table. Names of receivers are
// such texts; any other text, and any text in a font with letter or word
// spacing or stretch, is shaped as usual.
class TTextWidths
{
public:
    // The width of text in font (the table follows the last font asked for).
    int Width(const QFont &font, const QString &text);
    // The longest prefix of text followed by "..." that fits width, or
    // empty when not even the dots fit; ellipsisWidth 0 measures the dots.
    QString Ellipsize(const QFont &font, const QString &text, int width, int ellipsisWidth);

private:
    void Use(const QFont &font);
    // The advance of a character no font kerns; false for any other.
    bool PlainAdvance(QChar c, double &advance);

    std::optional<QFont> FFont;
    std::optional<QFontMetricsF> FMetrics;
    // False when the font spaces or stretches what it sets: nothing is summed.
    bool FPlainFont = true;
    // Advances by the character's high byte, then its low byte; negative:
    // not measured yet.
    std::array<std::unique_ptr<std::array<float, 256>>, 256> FPages;
};

} // namespace vq
