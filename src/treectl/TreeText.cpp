// SPDX-License-Identifier: GPL-3.0-or-later
// Text and colour helpers of the painting: word wrap, colour values.
#include "TreeView.h"

#include <QStringList>

#include <algorithm>

namespace vq::treegeom {

QString WrapTextLines(const QFontMetrics &fm, const QString &text, int width, bool rightToLeft)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    QStringList words = trimmed.split(u' ');
    if (rightToLeft)
        std::reverse(words.begin(), words.end());
    const auto fits = [&](const QString &s) { return fm.horizontalAdvance(s) <= width; };
    QStringList lines;
    QString line;
    bool started = false;
    for (qsizetype i = 0; i < words.size();) {
        const QString &word = words[i];
        if (!started) {
            if (fits(word) || word.size() <= 2) {
                line = word;
                started = true;
                ++i;
                continue;
            }
            // Too wide for a line of its own: the longest part that fits
            // (at least one character) goes on a line, the rest follows.
            qsizetype n = 1;
            while (n < word.size() && fits(rightToLeft ? word.right(n + 1) : word.left(n + 1)))
                ++n;
            lines << (rightToLeft ? word.right(n) : word.left(n));
            words[i] = rightToLeft ? word.left(word.size() - n) : word.mid(n);
            continue;
        }
        const QString candidate = rightToLeft ? word + u' ' + line : line + u' ' + word;
        if (fits(candidate)) {
            line = candidate;
            ++i;
        } else {
            lines << line;
            line.clear();
            started = false;
        }
    }
    if (started)
        lines << line;
    // Read from the end, the lines came last first.
    if (rightToLeft)
        std::reverse(lines.begin(), lines.end());
    return lines.join(u'\n');
}

QString BreakHintLines(const QString &text, TNtTooltipLineBreakStyle style)
{
    if (style == hlbForceSingleLine) {
        QString line = text;
        line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        line.replace(u'\r', u' ');
        line.replace(u'\n', u' ');
        return line;
    }
    if (style == hlbForceMultiLine)
        // Rich text is what the tooltip wraps at word boundaries.
        return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
    return text;
}

TLineImage BandImage(const TLineImage &lineImage, bool expanded)
{
    TLineImage bands(lineImage.size(), expanded ? ltLeft : ltNone);
    if (expanded)
        return bands;
    for (std::size_t i = lineImage.size(); i-- > 0;) {
        switch (lineImage[i]) {
        case ltNone:
        case ltTopDown:
            if (i + 1 < lineImage.size() && (lineImage[i + 1] == ltNone || lineImage[i + 1] == ltTopRight))
                bands[i] = bands[i + 1];
            else
                bands[i] = ltLeft;
            break;
        case ltBottomRight:
        case ltTopDownRight:
        case ltRight:
        case ltTopRight:
            bands[i] = ltLeftBottom;
            break;
        case ltLeft:
        case ltLeftBottom:
            bands[i] = ltNone;
            break;
        }
    }
    return bands;
}

int32_t ToRGBColor(const QColor &color)
{
    if (!color.isValid())
        return -1;
    return int32_t(color.red() | (color.green() << 8) | (color.blue() << 16));
}

} // namespace vq::treegeom
