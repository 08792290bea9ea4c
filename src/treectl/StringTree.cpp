// SPDX-License-Identifier: GPL-3.0-or-later
#include "StringTree.h"

#include "TreeStreamIO.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QIODevice>
#include <QImage>
#include <QPainter>
#include <QtEndian>

#include <cstring>
#include <limits>

namespace vq {

namespace {

// Chunk type that marks a node's caption in a saved tree. WriteChunks and ReadChunk must agree on
// it, and captions in streams already saved are found by this value.
constexpr int CaptionChunk = 3;

// Restores the painter's state however the paint handler returns.
struct TSavedPainter
{
    explicit TSavedPainter(QPainter &painter) : Painter(painter) { Painter.save(); }
    ~TSavedPainter() { Painter.restore(); }
    // A copy would restore the painter a second time for a single save.
    TSavedPainter(const TSavedPainter &) = delete;
    TSavedPainter &operator=(const TSavedPainter &) = delete;
    QPainter &Painter;
};

// The options object is chosen by a factory handed up through the constructors. Each TreeOptions()
// casts FOptions to the type its factory made; a mismatch would make the reference cast throw
// std::bad_cast.
std::unique_ptr<TCustomTreeOptions> makeCustomStringOptions(TBaseTree *tree)
{
    return std::make_unique<TCustomStringTreeOptions>(tree);
}

std::unique_ptr<TCustomTreeOptions> makeStringOptions(TBaseTree *tree)
{
    return std::make_unique<TStringTreeOptions>(tree);
}

} // namespace

TCustomStringTree::TCustomStringTree(QWidget *parent) : TCustomStringTree(makeCustomStringOptions, parent) {}

TCustomStringTree::TCustomStringTree(OptionsFactory factory, QWidget *parent) : TBaseTree(factory, parent)
{
    // Reserves four bytes in each node for the main column's width. CachedWidth and SetCachedWidth
    // reach them by this offset from the node's start.
    FInternalDataOffset = AllocateInternalDataArea(sizeof(uint32_t));
}

TCustomStringTreeOptions &TCustomStringTree::TreeOptions() const
{
    return dynamic_cast<TCustomStringTreeOptions &>(*FOptions);
}

// Nil and the root give 0, the same value as a width not yet measured. The bytes are copied with
// memcpy because the slot is a raw offset into the node, not a declared field.
uint32_t TCustomStringTree::CachedWidth(PNode node) const
{
    if (!node || node == FRoot)
        return 0;
    uint32_t width;
    std::memcpy(&width, reinterpret_cast<const char *>(node) + FInternalDataOffset, sizeof(width));
    return width;
}

void TCustomStringTree::SetCachedWidth(PNode node, uint32_t width)
{
    if (node && node != FRoot)
        std::memcpy(reinterpret_cast<char *>(node) + FInternalDataOffset, &width, sizeof(width));
}

// Initialises the node before asking for its text, so even a plain read can run the node's
// initialisation. The handler receives the default text and may leave it, which is then the
// result. Nil throws; the root is asked without being initialised.
QString TCustomStringTree::Text(PNode node, TColumnIndex column)
{
    if (!node)
        throw ETreeAssertion("Node must not be nil.");
    if (node != FRoot && !node->States.contains(vsInitialized))
        InitNode(node);
    QString text = FDefaultText;
    DoGetText(node, column, ttNormal, text);
    return text;
}

// The text goes to OnNewText, which has to store it, since the tree keeps no copy. InvalidateNode
// then clears the cached width so that the next DoGetNodeWidth asks for the text and measures it
// again.
void TCustomStringTree::SetText(PNode node, TColumnIndex column, const QString &text)
{
    DoNewText(node, column, text);
    InvalidateNode(node);
}

void TCustomStringTree::SetDefaultText(const QString &value)
{
    if (value == FDefaultText)
        return;
    FDefaultText = value;
    if (HandleAllocated())
        Invalidate();
}

void TCustomStringTree::DoGetText(PNode node, TColumnIndex column, TVSTTextType textType, QString &text)
{
    if (OnGetText)
        OnGetText(this, node, column, textType, text);
}

void TCustomStringTree::DoNewText(PNode node, TColumnIndex column, const QString &text)
{
    if (OnNewText)
        OnNewText(this, node, column, text);
    // While an update is in progress the scroll bars are left alone, so a batch of text changes
    // does not recompute them each time.
    if (FUpdateCount == 0 && HandleAllocated())
        UpdateScrollBars(true);
}

void TCustomStringTree::InvalidateNode(PNode node)
{
    TBaseTree::InvalidateNode(node);
    if (node && node != FRoot) {
        // Both the width and the height mark depend on the text and its font, so they are dropped
        // together.
        SetCachedWidth(node, 0);
        node->States.exclude(vsHeightMeasured);
    }
}

void TCustomStringTree::MainColumnChanged()
{
    TBaseTree::MainColumnChanged();
    for (PNode n = GetFirstInitialized(); n; n = GetNextInitialized(n))
        SetCachedWidth(n, 0);
}

void TCustomStringTree::ReinitNode(PNode node, bool recursive)
{
    TBaseTree::ReinitNode(node, recursive);
    SetCachedWidth(node, 0);
}

// Text decides first; the base class is asked only about a cell whose text is empty.
bool TCustomStringTree::ColumnIsEmpty(PNode node, TColumnIndex column)
{
    if (!Text(node, column).isEmpty())
        return false;
    return TBaseTree::ColumnIsEmpty(node, column);
}

// Adds the caption after the base class's chunks. Nodes not yet initialised are skipped, since
// Text() would initialise them just for saving. An empty caption writes no chunk at all, so
// loading makes no SetText call for it.
void TCustomStringTree::WriteChunks(QIODevice &stream, PNode node)
{
    TBaseTree::WriteChunks(stream, node);
    if (!TreeOptions().StringOptions().contains(toSaveCaptions) || node == FRoot
        || !node->States.contains(vsInitialized))
        return;
    const QString text = Text(node, MainColumn());
    if (text.isEmpty())
        return;
    // The header is the chunk type and the length in bytes, two per UTF-16 unit, both
    // little-endian. "Node" gives 3 and 8, followed by 8 bytes of text.
    const qint32 header[2] = {qToLittleEndian<qint32>(CaptionChunk),
                              qToLittleEndian<qint32>(qint32(2 * text.size()))};
    stream.write(reinterpret_cast<const char *>(header), sizeof(header));
    for (QChar c : text) {
        const quint16 unit = qToLittleEndian<quint16>(c.unicode());
        stream.write(reinterpret_cast<const char *>(&unit), sizeof(unit));
    }
}

bool TCustomStringTree::ReadChunk(QIODevice &stream, int version, PNode node, int chunkType,
                                  int chunkSize)
{
    if (chunkType != CaptionChunk)
        return TBaseTree::ReadChunk(stream, version, node, chunkType, chunkSize);
    // Reads the units back in the byte order WriteChunks used. The length is halved, so 8 bytes
    // make 4 characters and an odd last byte is ignored.
    const QByteArray data = streamio::getBytes(stream, chunkSize);
    QString text(data.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(qFromLittleEndian<quint16>(data.constData() + 2 * i));
    // Loading takes the same path as an edit: the caption reaches the application through
    // OnNewText.
    SetText(node, MainColumn(), text);
    return true;
}

void TCustomStringTree::SetFont(const QFont &font)
{
    FFont = font;
    // Font metrics need the GUI application. Without one the font is kept, but the text height and
    // ellipsis width stay at their former values, 0 at the start.
    if (QGuiApplication::instance()) {
        const QFontMetrics metrics(FFont);
        FTextHeight = metrics.height();
        FEllipsisWidth = metrics.horizontalAdvance(QStringLiteral("..."));
    }
    // Every cached width was measured from the old font, including those where OnPaintText only
    // modifies it.
    for (PNode run = GetFirstNoInit(); run; run = GetNextNoInit(run))
        SetCachedWidth(run, 0);
    if (HandleAllocated())
        Invalidate();
}

// Answers in one of three ways: the tree's font when there is no OnPaintText, the font already
// taken while MeasureCell measures this very cell, or else the font the handler leaves on a
// scratch painter. The second way spares the handler a repeated call for each painted cell.
QFont TCustomStringTree::CellFont(PNode node, TColumnIndex column)
{
    if (!OnPaintText)
        return FFont;
    // The cell being painted has its font taken already.
    if (FCellText.Measuring && FCellText.Taken && FCellText.Node == node && FCellText.Column == column)
        return FCellText.Font;
    // The handler sets the font on a painter, as when the cell is painted;
    // one painter serves every measuring outside the painting.
    if (!FScratchPainter) {
        // The image must exist before its painter and outlive it; the members are declared in that
        // order, so the painter is destroyed first.
        FScratchImage = std::make_unique<QImage>(1, 1, QImage::Format_RGB32);
        FScratchPainter = std::make_unique<QPainter>(FScratchImage.get());
    }
    const TSavedPainter saved(*FScratchPainter);
    FScratchPainter->setFont(FFont);
    DoPaintText(node, *FScratchPainter, column, ttNormal);
    // The font is copied out before the saved state is restored, so the caller gets what the
    // handler set and the next call starts afresh.
    return FScratchPainter->font();
}

// Fills FCellText for the cell about to be painted, then measures it through DoGetNodeWidth. In
// columns the room is the cell width less the margins: a cell of 100 with FMargin 4 and
// FTextMargin 4 leaves 88. It is held at 0 or more because a negative room means the text is never
// cut.
int TCustomStringTree::MeasureCell(TPaintInfo &info)
{
    FCellText = {};
    FCellText.Info = &info;
    FCellText.Node = info.Node;
    FCellText.Column = info.Column;
    // Texts are cut in columns only, to the cell's width at most.
    if (info.Column >= 0 && Header().UseColumns())
        FCellText.Room = std::max(0, info.CellRect.width() - FMargin - 2 * FTextMargin);
    if (OnPaintText) {
        // The handler sees the text's own font and colour, as when the text
        // is drawn; what it leaves serves the measuring and the text.
        const TSavedPainter saved(*info.Canvas);
        ApplyTextProperties(info, *info.Canvas);
        // Before has to be read between the two steps, while the canvas holds the tree's own font
        // and not yet the handler's.
        FCellText.Before = info.Canvas->font();
        DoPaintText(info.Node, *info.Canvas, info.Column, ttNormal);
        FCellText.Font = info.Canvas->font();
        FCellText.Pen = info.Canvas->pen();
        FCellText.Taken = true;
    }
    FCellText.Measuring = true;
    // Clears the flag even when a text or measuring handler throws, so later calls to CellFont and
    // MeasureText do not take this cell's values. The font and pen stay in FCellText for the text.
    struct TEndMeasuring
    {
        bool &Measuring;
        ~TEndMeasuring() { Measuring = false; }
    } end{FCellText.Measuring};
    return DoGetNodeWidth(info.Node, info.Column, info.Canvas);
}

QSize TCustomStringTree::MeasureText(PNode node, TColumnIndex column, const QString &text)
{
    // Fonts need the GUI application; a model without one measures nothing.
    if (!QGuiApplication::instance())
        return {};
    const QFont font = CellFont(node, column);
    const QFontMetrics fm(font);
    // The room applies only to the cell being painted; any other request passes -1 and has no
    // limit.
    const bool painted = FCellText.Measuring && FCellText.Node == node && FCellText.Column == column;
    int width = FTextWidths.Width(font, text, painted ? FCellText.Room : -1);
    int height = fm.height();
    if (node && node != FRoot && node->States.contains(vsMultiline)) {
        const int align = Alignment() == taRightJustify ? Qt::AlignRight
                          : Alignment() == taCenter     ? Qt::AlignHCenter
                                                        : Qt::AlignLeft;
        // The height is practically unlimited, yet half the int range leaves space for the
        // rectangle arithmetic.
        const QRect r = fm.boundingRect(QRect(0, 0, std::max(width, 1), std::numeric_limits<int>::max() / 2),
                                        align | Qt::TextWordWrap, text);
        width = r.width();
        height = r.height();
    }
    // The handlers have the last word on each extent. They get a null painter here, so they must
    // not draw or measure through it.
    if (OnMeasureTextWidth)
        OnMeasureTextWidth(this, nullptr, node, column, text, width);
    if (OnMeasureTextHeight)
        OnMeasureTextHeight(this, nullptr, node, column, text, height);
    return {width, height};
}

int TCustomStringTree::DoTextMeasuring(PNode node, TColumnIndex column, const QString &text)
{
    return MeasureText(node, column, text).width();
}

void TCustomStringTree::GetTextInfo(PNode node, TColumnIndex column, QFont &font, QRect &r, QString &text)
{
    font = CellFont(node, column);
    // The height kept by SetFont serves unless OnPaintText changed the font.
    const int textHeight = font == FFont ? FTextHeight : QFontMetrics(font).height();
    text = Text(node, column);
    r = GetDisplayRect(node, column, true, !node->States.contains(vsMultiline));
    if (PaintOptions().contains(toShowHorzGridLines))
        r.setBottom(r.bottom() - 1);
    // One line stands in the middle of the row.
    const int grow = (r.top() + textHeight - (r.bottom() + 1)) / 2;
    // With top 100, a row of 20 and text 16 high, grow is (116 - 120) / 2 = -2, so the rectangle
    // shrinks to 102 through 117. For taller text grow is positive and the rectangle extends
    // beyond the row on both sides.
    r.adjust(0, -grow, 0, grow);
}

int TCustomStringTree::CalculateTextWidth(PNode node, const QString &text, TColumnIndex column)
{
    int width = 2 * FTextMargin;
    if (!text.isEmpty())
        width += DoTextMeasuring(node, column, text);
    return width;
}

// The canvas is not used, as the font comes from CellFont. A multi-line node in a valid column
// returns the column's width without asking for its text.
int TCustomStringTree::DoGetNodeWidth(PNode node, TColumnIndex column, QPainter *)
{
    if (!node || node == FRoot)
        return 0;
    // Several lines are wrapped into the column: they take all of it.
    if (node->States.contains(vsMultiline) && Header().Columns().IsValidColumn(column))
        return Header().Columns()[column].Width();
    // Only the main column has a cache slot; other columns ask for their text and measure it on
    // every call.
    if (column != MainColumn())
        return CalculateTextWidth(node, Text(node, column), column);
    uint32_t width = CachedWidth(node);
    // 0 stands for not measured. Whatever changes the text or font must therefore reset the slot
    // to 0, or the old width is returned.
    if (width == 0) {
        width = uint32_t(CalculateTextWidth(node, Text(node, column), column));
        SetCachedWidth(node, width);
    }
    return int(width);
}

// Returns 0 for a match, like a comparison, so it must not be read as a boolean. An empty search
// text matches every node.
int TCustomStringTree::DoIncrementalSearch(PNode node, const QString &text)
{
    return Text(node, FFocusedColumn).startsWith(text, Qt::CaseSensitive) ? 0 : 1;
}

// Passing makeStringOptions is what makes the cast in TreeOptions() below valid.
TStringTree::TStringTree(QWidget *parent) : TCustomStringTree(makeStringOptions, parent) {}

TStringTreeOptions &TStringTree::TreeOptions() const
{
    return dynamic_cast<TStringTreeOptions &>(*FOptions);
}

void TStringTree::SetTreeOptions(const TCustomTreeOptions &value)
{
    // Copies into the existing object instead of replacing it, so references obtained from
    // TreeOptions() remain valid.
    value.AssignTo(*FOptions);
}

} // namespace vq
