// SPDX-License-Identifier: GPL-3.0-or-later
#include "TreeTextWidths.h"

#include "TreeView.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPaintDevice>
#include <QTextLine>

#include <algorithm>
#include <cmath>
#include <limits>

// The resolution fonts are laid out in when no device is given.
Q_GUI_EXPORT int qt_defaultDpiX();
Q_GUI_EXPORT int qt_defaultDpiY();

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

// One left-to-right line, laid out as drawText lays out a single line.
QTextOption oneLine()
{
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    return option;
}

void layOutLine(QTextLayout &layout)
{
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(std::numeric_limits<int>::max() / 256);
    layout.endLayout();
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
    // "..." laid out: its glyphs with the baseline at y 0, and its advance;
    // not yet when DotsAdvance is negative.
    QList<QGlyphRun> DotsRuns;
    double DotsAdvance = -1;
    // How much wider a character is before "..." than before the character
    // that follows it, by the two.
    QHash<QString, double> DotsKerning;
};

TTextWidths::TTextWidths()
{
    // Kept laid out until the next text: its caret positions are asked after
    // endLayout.
    FLayout.setCacheEnabled(true);
    FLayout.setTextOption(oneLine());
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
        layOutLine(FLayout);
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
    // A painted cell's text is laid out now, for its cut and its drawing;
    // one measured outside painting by QFontMetrics, which lays out no lines.
    if ((room >= 0 || IsShaped(font, text)) && Shape(font, text))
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

void TTextWidths::ShapeDots(TFontTable &table)
{
    QTextLayout layout(QStringLiteral("..."), table.Font);
    layout.setTextOption(oneLine());
    layOutLine(layout);
    const QTextLine line = layout.lineAt(0);
    table.DotsRuns = layout.glyphRuns();
    // The baseline at y 0.
    for (QGlyphRun &run : table.DotsRuns) {
        QList<QPointF> positions = run.positions();
        for (QPointF &position : positions)
            position.ry() -= line.ascent();
        run.setPositions(positions);
    }
    table.DotsAdvance = line.horizontalAdvance();
}

double TTextWidths::DotsKerning(TFontTable &table, QStringView c, QStringView next)
{
    // A character no font kerns keeps its advance before anything.
    if (c.size() == 1 && table.Plain && unkerned(c[0].unicode()))
        return 0;
    QString key = c.toString();
    key += QChar(0xFFFF);
    key += next;
    auto found = table.DotsKerning.constFind(key);
    if (found == table.DotsKerning.constEnd()) {
        if (table.DotsKerning.size() >= 4096)
            table.DotsKerning.clear();
        const QFontMetricsF &fm = table.Metrics;
        const QString dots = QStringLiteral("...");
        const QString before = c.toString(), following = next.toString();
        found = table.DotsKerning.insert(key, (fm.horizontalAdvance(before + dots) - fm.horizontalAdvance(dots))
                                                  - (fm.horizontalAdvance(before + following)
                                                     - fm.horizontalAdvance(following)));
    }
    return *found;
}

bool TTextWidths::Draw(QPainter &p, const QRect &r, int flags, const QString &text, qsizetype kept)
{
    constexpr int horizontal = Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter;
    if ((flags & ~(horizontal | Qt::AlignVCenter | Qt::TextSingleLine)) != 0 || !(flags & Qt::AlignVCenter)
        || p.layoutDirection() == Qt::RightToLeft || p.pen().style() == Qt::NoPen)
        return false;
    const QFont &font = p.font();
    if (!IsShaped(font, text) || !FShapedPlain)
        return false;
    const QPaintDevice *device = p.device();
    // The layout is made for the screen's resolution (a printer's differs).
    if (!device || device->logicalDpiX() != qt_defaultDpiX() || device->logicalDpiY() != qt_defaultDpiY())
        return false;
    const bool cut = kept >= 0 && kept < text.size();
    if (cut && (font.underline() || font.overline() || font.strikeOut()))
        return false;
    const QTextLine line = FLayout.lineAt(0);
    // Where the dots start, and the advance and the inked width of what is drawn.
    double dotsX = 0, advance = 0, natural = 0;
    TFontTable *table = nullptr;
    QList<QGlyphRun> runs;
    if (cut) {
        table = &Use(font);
        if (table->DotsAdvance < 0)
            ShapeDots(*table);
        if (kept > 0) {
            const int last = FLayout.previousCursorPosition(int(kept));
            const int end = FLayout.nextCursorPosition(int(kept));
            // Characters of more than a surrogate pair (a base and its marks)
            // beside the cut are drawn by drawText.
            auto single = [&](int from, int to) {
                return to - from == 1 || (to - from == 2 && text[from].isHighSurrogate());
            };
            if (!single(last, int(kept)) || !single(int(kept), end))
                return false;
            runs = FLayout.glyphRuns(0, int(kept));
            // So is a cut through a ligature: drawText sets the kept part alone.
            const QList<QGlyphRun> next = FLayout.glyphRuns(int(kept), 1);
            if (!runs.isEmpty() && !next.isEmpty() && !runs.last().glyphIndexes().isEmpty()
                && !next.first().glyphIndexes().isEmpty()
                && runs.last().glyphIndexes().last() == next.first().glyphIndexes().first()
                && runs.last().positions().last() == next.first().positions().first())
                return false;
            // The dots follow the kept glyphs, kerned against the last of
            // them as the next character was.
            const QStringView view(text);
            dotsX = line.cursorToX(int(kept))
                    + DotsKerning(*table, view.sliced(last, kept - last), view.sliced(kept, end - kept));
        }
        advance = natural = dotsX + table->DotsAdvance;
    } else {
        advance = line.horizontalAdvance();
        natural = line.naturalTextWidth();
    }
    // As drawText places one line: centred vertically, aligned by its inked
    // width for the clip and by its advance for the glyphs, clipped to r
    // when it does not fit.
    const double height = line.ascent() + line.descent();
    const double yoff = (r.height() - height) / 2;
    auto offset = [&](double width) {
        return (flags & Qt::AlignRight) ? r.width() - width : (flags & Qt::AlignHCenter) ? (r.width() - width) / 2 : 0;
    };
    const bool clip = !QRectF(r).contains(QRectF(r.x() + offset(natural), r.y() + yoff, natural, height));
    if (clip) {
        p.save();
        p.setClipRect(r, Qt::IntersectClip);
    }
    const QPointF origin(r.x() + offset(advance), r.y() + yoff);
    if (!cut) {
        FLayout.draw(&p, origin);
    } else {
        for (const QGlyphRun &run : runs)
            p.drawGlyphRun(origin, run);
        const QPointF dots(origin.x() + dotsX, origin.y() + line.ascent());
        for (const QGlyphRun &run : table->DotsRuns)
            p.drawGlyphRun(dots, run);
    }
    if (clip)
        p.restore();
    return true;
}

} // namespace vq
